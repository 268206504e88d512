#include "platform/posix/NodeChannel.h"
#include "platform/posix/RuntimeDir.h"
#include "tests/platform_posix/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <barrier>
#include <cstring>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;
using hv::Frame;
using hv::NodeChannel;
using hv::SendStatus;
using hvtest::ThreadedReceiver;

constexpr uint16_t kMsg = 0x0BD0;

// A socket file left behind by a program that is gone.
void MakeStaleSocket(const std::string& path) {
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    unlink(path.c_str());
    hv::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
}

TEST(RuntimeDir, IsMadePrivateUnderXdgRuntimeDir) {
    hvtest::TempDir base;
    hvtest::ScopedEnv env("XDG_RUNTIME_DIR", base.path().c_str());
    hv::RuntimeDirResult r = hv::RuntimeDir();
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.path, base.path() + "/harborvue");
    struct stat st {};
    ASSERT_EQ(stat(r.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    EXPECT_EQ(hv::EndpointPath(r.path, 0x1a2c), r.path + "/win-1A2C.sock");
}

// Made anew under any umask, it has mode 0700; found with another mode, it
// is refused (others may have put something there), and left as it is.
TEST(RuntimeDir, IsMadeWith0700AndRefusedWithAnotherMode) {
    hvtest::TempDir base;
    hvtest::ScopedEnv env("XDG_RUNTIME_DIR", base.path().c_str());
    mode_t old = umask(0277);
    hv::RuntimeDirResult r = hv::RuntimeDir();
    umask(old);
    ASSERT_TRUE(r.ok()) << r.error;
    struct stat st {};
    ASSERT_EQ(stat(r.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (mode_t mode : {0755, 0770, 0500}) {
        chmod(r.path.c_str(), mode);
        hv::RuntimeDirResult again = hv::RuntimeDir();
        EXPECT_FALSE(again.ok()) << std::oct << mode;
        EXPECT_EQ(again.dir, r.path);
        char text[8];
        std::snprintf(text, sizeof text, "%04o", unsigned(mode));
        EXPECT_EQ(again.error, "the runtime directory " + r.path + " has mode " + text + ", not 0700");
        ASSERT_EQ(stat(r.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

TEST(RuntimeDir, FallsBackToTmpWithTheUid) {
    hv::RuntimeDirResult r;
    {
        hvtest::ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
        r = hv::RuntimeDir();
    }
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.path, "/tmp/harborvue-" + std::to_string(geteuid()));
}

TEST(RuntimeDir, RefusesWhatIsNotTheUsersOwnDirectory) {
    hvtest::TempDir base;
    hvtest::ScopedEnv env("XDG_RUNTIME_DIR", base.path().c_str());
    hvtest::WriteFile(base / "harborvue", "not a directory");
    EXPECT_FALSE(hv::RuntimeDir().ok());

    unlink((base / "harborvue").c_str());
    mkdir((base / "elsewhere").c_str(), 0700);
    ASSERT_EQ(symlink((base / "elsewhere").c_str(), (base / "harborvue").c_str()), 0);
    EXPECT_FALSE(hv::RuntimeDir().ok());

    if (geteuid() != 0) GTEST_SKIP() << "another user's directory needs root to make";
    unlink((base / "harborvue").c_str());
    mkdir((base / "harborvue").c_str(), 0700);
    ASSERT_EQ(chown((base / "harborvue").c_str(), 65534, 65534), 0);
    hv::RuntimeDirResult r = hv::RuntimeDir();
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("another user"), std::string::npos) << r.error;
}

TEST(PeerCredentials, OnlyTheSameUserIsServed) {
    EXPECT_TRUE(hv::PeerAllowed(1000, 1000));
    EXPECT_FALSE(hv::PeerAllowed(1001, 1000));
    EXPECT_FALSE(hv::PeerAllowed(0, 1000)); // not even root's programs
}

TEST(NodeChannel, CarriesFramesAndAnswersOverOneKeptConnection) {
    ThreadedReceiver rx(42);
    rx.channel().AcceptMessage(kMsg);
    uint16_t h = rx.channel().OpenEndpoint();
    ASSERT_GE(h, hv::kFirstEndpointHandle) << rx.channel().LastError();
    EXPECT_TRUE(hvtest::FileExists(hv::EndpointPath(hvtest::RuntimePath(), h)));
    rx.Start();

    NodeChannel tx;
    for (int i = 0; i < 20; ++i) {
        hv::SendResult r = tx.Send(h, Frame{kMsg, uint16_t(i), 0x00050000, "text " + std::to_string(i)});
        ASSERT_EQ(r.status, SendStatus::Answered) << tx.LastError();
        EXPECT_EQ(r.answer, 42);
    }
    rx.Stop();
    auto got = rx.Received();
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(got[7].toHandle, h);
    EXPECT_EQ(got[7].frame.wParam, 7);
    EXPECT_EQ(got[7].frame.lParam, 0x00050000u);
    EXPECT_EQ(got[19].frame.data, "text 19");
}

TEST(NodeChannel, KeepsOneConnectionBetweenSends) {
    hvtest::RawListener peer(0x2001);
    std::thread server([&] {
        hv::UniqueFd c = peer.Accept();
        std::string in;
        char buf[512];
        int answered = 0;
        while (answered < 3) {
            ssize_t n = recv(c.get(), buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, size_t(n));
            while (in.size() >= 14 + 3) { // each frame carries 3 bytes
                in.erase(0, 17);
                hvtest::WriteAll(c.get(), hv::EncodeAnswer(++answered));
            }
        }
        // A second connection would mean the first was not kept.
        EXPECT_FALSE(peer.Accept(200ms));
    });
    NodeChannel tx;
    for (int i = 1; i <= 3; ++i) {
        hv::SendResult r = tx.Send(0x2001, Frame{kMsg, 0, 0, "abc"});
        EXPECT_EQ(r.status, SendStatus::Answered);
        EXPECT_EQ(r.answer, i);
    }
    server.join();
}

TEST(NodeChannel, DropsBadFramesAndKeepsTheConnection) {
    ThreadedReceiver rx(7);
    rx.channel().AcceptMessage(kMsg, 2, 2); // NodeTalk-like: exactly 2 data bytes
    uint16_t h = rx.channel().OpenEndpoint();
    ASSERT_NE(h, 0);
    rx.Start();
    hv::UniqueFd c = hvtest::RawConnect(h);
    ASSERT_TRUE(c);

    // Stray bytes before a frame: discarded, the frame still arrives.
    ASSERT_TRUE(hvtest::WriteAll(c.get(), "garbage!HVW" + hvtest::FrameBytes(kMsg, 1, 0, "ok")));
    EXPECT_EQ(hvtest::ReadAnswer(c.get()), 7);
    // An unknown message number, and a known one with the wrong data length:
    // dropped, answered 0 so the sender does not wait.
    ASSERT_TRUE(hvtest::WriteAll(c.get(), hvtest::FrameBytes(0x0401, 2, 0, "ok")));
    EXPECT_EQ(hvtest::ReadAnswer(c.get()), 0);
    ASSERT_TRUE(hvtest::WriteAll(c.get(), hvtest::FrameBytes(kMsg, 3, 0, "too long")));
    EXPECT_EQ(hvtest::ReadAnswer(c.get()), 0);
    // A header announcing more than 4096 bytes: it and its data are skipped.
    std::string head = hvtest::FrameBytes(kMsg, 4, 0, "");
    head[12] = char(0x88);
    head[13] = char(0x13); // N = 5000
    ASSERT_TRUE(hvtest::WriteAll(c.get(), head + std::string(5000, 'H')));
    EXPECT_EQ(hvtest::ReadAnswer(c.get()), 0);
    // The connection still carries frames, also one written a byte at a time.
    std::string last = hvtest::FrameBytes(kMsg, 5, 0, "go");
    for (char b : last) {
        ASSERT_TRUE(hvtest::WriteAll(c.get(), std::string(1, b)));
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(hvtest::ReadAnswer(c.get()), 7);

    rx.Stop();
    auto got = rx.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].frame.wParam, 1);
    EXPECT_EQ(got[1].frame.wParam, 5);
    EXPECT_EQ(rx.channel().DroppedFrames(), 4u);
}

TEST(NodeChannel, APeerThatStallsOrDiesMidFrameHoldsNothingUp) {
    ThreadedReceiver rx(1);
    rx.channel().AcceptMessage(kMsg);
    uint16_t h = rx.channel().OpenEndpoint();
    ASSERT_NE(h, 0);
    rx.Start();
    std::string frame = hvtest::FrameBytes(kMsg, 9, 0, "half of me");
    hv::UniqueFd stalled = hvtest::RawConnect(h);
    ASSERT_TRUE(hvtest::WriteAll(stalled.get(), frame.substr(0, 10)));
    {
        hv::UniqueFd dies = hvtest::RawConnect(h);
        ASSERT_TRUE(hvtest::WriteAll(dies.get(), frame.substr(0, 17)));
    }
    NodeChannel tx;
    hv::SendResult r = tx.Send(h, Frame{kMsg, 1, 0, ""});
    EXPECT_EQ(r.status, SendStatus::Answered);
    // The stalled peer finishes its frame later and is served then.
    ASSERT_TRUE(hvtest::WriteAll(stalled.get(), frame.substr(10)));
    EXPECT_EQ(hvtest::ReadAnswer(stalled.get()), 1);
    rx.Stop();
    auto got = rx.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].frame.data, "half of me");
}

TEST(NodeChannel, SendToAMissingOrStaleSocketFailsAtOnce) {
    NodeChannel tx;
    tx.SetAnswerTimeout(60s); // a wait of any length would show
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tx.Send(0x3000, Frame{kMsg, 0, 0, ""}).status, SendStatus::NoEndpoint);
    MakeStaleSocket(hv::EndpointPath(hvtest::RuntimePath(), 0x3001));
    EXPECT_EQ(tx.Send(0x3001, Frame{kMsg, 0, 0, ""}).status, SendStatus::NoEndpoint);
    EXPECT_FALSE(tx.Reachable(0x3001));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(NodeChannel, GivesUpWhenNoAnswerComesInTimeAndDropsTheConnection) {
    hvtest::RawListener silent(0x2002);
    NodeChannel tx;
    tx.SetAnswerTimeout(100ms);
    hv::SendResult r = tx.Send(0x2002, Frame{kMsg, 0, 0, "hello"});
    EXPECT_EQ(r.status, SendStatus::TimedOut);
    EXPECT_FALSE(r.ok());
    // The connection is dropped, so a late answer can never pass for the
    // answer to a later frame.
    hv::UniqueFd first = silent.Accept();
    ASSERT_TRUE(first);
    char buf[64];
    ASSERT_EQ(recv(first.get(), buf, sizeof buf, 0), 19);
    EXPECT_TRUE(hvtest::ReadsEof(first.get()));
    std::thread server([&] {
        hv::UniqueFd second = silent.Accept();
        ASSERT_TRUE(second);
        char b[64];
        ASSERT_EQ(recv(second.get(), b, sizeof b, 0), 19);
        hvtest::WriteAll(second.get(), hv::EncodeAnswer(5));
    });
    tx.SetAnswerTimeout(10s);
    r = tx.Send(0x2002, Frame{kMsg, 0, 0, "again"});
    server.join();
    EXPECT_EQ(r.status, SendStatus::Answered);
    EXPECT_EQ(r.answer, 5);
}

TEST(NodeChannel, AConnectionClosedInsteadOfAnsweredIsNoAnswer) {
    hvtest::RawListener closer(0x2003);
    std::thread server([&] {
        hv::UniqueFd c = closer.Accept();
        char buf[64];
        recv(c.get(), buf, sizeof buf, 0); // reads the frame, then ends
    });
    NodeChannel tx;
    hv::SendResult r = tx.Send(0x2003, Frame{kMsg, 0, 0, ""});
    server.join();
    EXPECT_EQ(r.status, SendStatus::Closed);
    EXPECT_FALSE(r.ok()); // the frame may not have been handled
}

// A query is answered with a text of any length up to the limit; a
// receiver that does not know it answers 0, an empty text.
TEST(NodeChannel, QueriesAreAnsweredWithTheirText) {
    constexpr uint16_t kQuery = 0x0BD1;
    ThreadedReceiver rx;
    rx.channel().AcceptMessage(kMsg);
    rx.channel().AcceptQuery(kQuery, [](uint16_t, const Frame& f) {
        if (f.wParam == 2) return std::string(hv::kMaxQueryReply + 1, 'x'); // too long: refused
        return std::string(f.wParam == 1 ? 20000 : 3, 'a' + char(f.wParam));
    });
    uint16_t h = rx.channel().OpenEndpoint();
    ASSERT_NE(h, 0);
    rx.Start();
    NodeChannel tx;
    std::string reply;
    hv::SendResult r = tx.Query(h, Frame{kQuery, 0, 0, ""}, reply);
    EXPECT_EQ(r.status, SendStatus::Answered);
    EXPECT_EQ(reply, "aaa");
    EXPECT_EQ(tx.Query(h, Frame{kQuery, 1, 0, ""}, reply).answer, 20000);
    EXPECT_EQ(reply, std::string(20000, 'b'));
    EXPECT_EQ(tx.Query(h, Frame{kQuery, 2, 0, ""}, reply).status, SendStatus::Answered);
    EXPECT_EQ(reply, "");
    // Data beyond what the query takes: not a query, answered 0.
    EXPECT_EQ(tx.Query(h, Frame{kQuery, 0, 0, "data"}, reply).status, SendStatus::Answered);
    EXPECT_EQ(reply, "");
    // Ordinary frames still get their 4 bytes.
    EXPECT_EQ(tx.Send(h, Frame{kMsg, 0, 0, ""}).status, SendStatus::Answered);
    rx.Stop();

    ThreadedReceiver unaware;
    unaware.channel().AcceptMessage(kMsg);
    h = unaware.channel().OpenEndpoint();
    unaware.Start();
    r = tx.Query(h, Frame{kQuery, 0, 0, ""}, reply);
    EXPECT_EQ(r.status, SendStatus::Answered);
    EXPECT_EQ(reply, "");
    unaware.Stop();
}

TEST(NodeChannel, TwoProgramsSendingToEachOtherAtOnceDoNotDeadlock) {
    NodeChannel a, b;
    for (NodeChannel* c : {&a, &b}) {
        c->AcceptMessage(kMsg);
        c->SetAnswerTimeout(20s);
    }
    uint16_t ha = a.OpenEndpoint(), hb = b.OpenEndpoint();
    ASSERT_NE(ha, 0);
    ASSERT_NE(hb, 0);
    int aGot = 0, bGot = 0;
    a.SetHandler([&](uint16_t, const Frame&) { return ++aGot; });
    // B answers A's frame only after it has itself sent to A, from inside
    // its handler: A must serve that while it waits.
    b.SetHandler([&](uint16_t, const Frame& f) {
        ++bGot;
        if (f.wParam == 1) {
            hv::SendResult inner = b.Send(ha, Frame{kMsg, 2, 0, "nested"});
            EXPECT_EQ(inner.status, SendStatus::Answered);
        }
        return 100;
    });
    std::barrier sync(2);
    hv::SendResult ra, rb;
    std::thread ta([&] {
        sync.arrive_and_wait();
        ra = a.Send(hb, Frame{kMsg, 1, 0, "from a"});
        // Keep serving until B's own send has come through.
        while (aGot < 2) a.Poll(10);
    });
    std::thread tb([&] {
        sync.arrive_and_wait();
        rb = b.Send(ha, Frame{kMsg, 3, 0, "from b"});
        while (bGot < 1) b.Poll(10);
    });
    ta.join();
    tb.join();
    EXPECT_EQ(ra.status, SendStatus::Answered);
    EXPECT_EQ(ra.answer, 100);
    EXPECT_EQ(rb.status, SendStatus::Answered);
    EXPECT_EQ(aGot, 2);
    EXPECT_EQ(bGot, 1);
}

TEST(NodeChannel, AHandlerMayCloseItsOwnEndpoint) {
    ThreadedReceiver rx;
    rx.channel().AcceptMessage(kMsg);
    uint16_t h = rx.channel().OpenEndpoint();
    ASSERT_NE(h, 0);
    rx.SetHandler([&](uint16_t to, const Frame&) {
        rx.channel().CloseEndpoint(to); // a node ending on its close request
        return 3;
    });
    rx.Start();
    NodeChannel tx;
    hv::SendResult r = tx.Send(h, Frame{kMsg, 0, 0, ""});
    EXPECT_EQ(r.status, SendStatus::Answered);
    EXPECT_EQ(r.answer, 3);
    EXPECT_FALSE(hvtest::FileExists(hv::EndpointPath(hvtest::RuntimePath(), h)));
    // The kept connection ends a moment after the answer.
    EXPECT_TRUE(hvtest::WaitFor([&] { return !tx.Reachable(h); }));
    EXPECT_EQ(tx.Send(h, Frame{kMsg, 0, 0, ""}).status, SendStatus::NoEndpoint);
}

TEST(NodeChannel, ReusesAStaleSocketButNeverALiveOne) {
    std::string stale = hv::EndpointPath(hvtest::RuntimePath(), 0x1234);
    MakeStaleSocket(stale);
    NodeChannel a;
    ASSERT_TRUE(a.OpenEndpointAt(0x1234)) << a.LastError();
    EXPECT_TRUE(a.HasEndpoint(0x1234));

    NodeChannel b;
    EXPECT_FALSE(b.OpenEndpointAt(0x1234));
    EXPECT_TRUE(hvtest::FileExists(stale)); // a's socket is untouched
    EXPECT_TRUE(b.Reachable(0x1234));
    EXPECT_FALSE(b.OpenEndpointAt(0x0FFF)); // local handles are not addressable
    EXPECT_FALSE(b.OpenEndpointAt(0xFFFF));

    // Closing removes the socket, and the channel going away removes the rest.
    a.CloseEndpoint(0x1234);
    EXPECT_FALSE(hvtest::FileExists(stale));
    {
        NodeChannel c;
        ASSERT_TRUE(c.OpenEndpointAt(0x1234));
        EXPECT_TRUE(hvtest::FileExists(stale));
    }
    EXPECT_FALSE(hvtest::FileExists(stale));
}

// A file or a dangling link under an endpoint's name is no endpoint: the
// search takes the next free handle and leaves them alone.
TEST(NodeChannel, AFileOrDanglingLinkInTheWayIsPassedOver) {
    auto next = [](uint16_t h) { return h == hv::kLastEndpointHandle ? hv::kFirstEndpointHandle : uint16_t(h + 1); };
    uint16_t first;
    {
        NodeChannel probe; // the first handle a channel of this process tries
        first = probe.OpenEndpoint();
        ASSERT_NE(first, 0) << probe.LastError();
    }
    const std::string file = hv::EndpointPath(hvtest::RuntimePath(), first);
    const std::string link = hv::EndpointPath(hvtest::RuntimePath(), next(first));
    hvtest::WriteFile(file, "not a socket");
    ASSERT_EQ(symlink("/nonexistent/target", link.c_str()), 0);
    NodeChannel c;
    EXPECT_EQ(c.OpenEndpoint(), next(next(first))) << c.LastError();
    EXPECT_FALSE(c.OpenEndpointAt(first)) << "a given handle is not made free by force";
    EXPECT_EQ(hvtest::ReadFile(file), "not a socket");
    struct stat st {};
    EXPECT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    unlink(file.c_str());
    unlink(link.c_str());
}

TEST(NodeChannel, PicksDistinctFreeHandles) {
    NodeChannel a, b;
    std::vector<uint16_t> handles;
    for (NodeChannel* c : {&a, &b, &a, &b}) {
        uint16_t h = c->OpenEndpoint();
        ASSERT_GE(h, hv::kFirstEndpointHandle);
        ASSERT_LE(h, hv::kLastEndpointHandle);
        handles.push_back(h);
    }
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::unique(handles.begin(), handles.end()), handles.end());
}

TEST(NodeChannel, RefusesDataOver4096BytesBeforeConnecting) {
    NodeChannel tx;
    hv::SendResult r = tx.Send(0x3002, Frame{kMsg, 0, 0, std::string(4097, 'x')});
    EXPECT_EQ(r.status, SendStatus::Failed);
}

} // namespace
