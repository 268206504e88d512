// The launcher under node programs that misbehave: one that dies in the
// middle of a message, one that floods it, one that sends frames of the
// wrong length, number and sender. The launcher runs in-process (its board
// can be read), the nodes are real processes (tests/robust/badnode.py) on
// real sockets. Afterwards the launcher still answers, its board shows
// exactly what the well-formed messages said, and no memory block is left.
#include "common/core/NodeTalkRec.h"
#include "launcher/HvLaunch.h"
#include "launcher/Nodes.h"
#include "launcher/Spawn.h"
#include "common/core/W_Vars.h"
#include "platform/NodeWindows.h"
#include "platform/posix/NodeChannel.h"
#include "platform/Testing.h"
#include "platform/posix/RuntimeDir.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/platform_posix/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using hv::harness::RunUntilIdle;

// A node program started from badnode.py, its standard output read by the test.
struct BadNode {
    pid_t pid = -1;
    int out = -1;
    std::string said;
    ~BadNode() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
    }
};

class LauncherUnderFire : public hvtest::LauncherTest {
protected:
    void SetUp() override {
        MakeHome("[LOAD]\r\n");
        OpenWindow({[](std::string_view) {}, [](std::string_view) { return uint16_t(33); }});
        if (HasFatalFailure())
            return;
        ASSERT_GE(win->HWindow, hv::kFirstAddressableHandle);
        blocks = hv::GlobalBlockCount();
    }
    void TearDown() override {
        RunUntilIdle();
        EXPECT_EQ(hv::GlobalBlockCount(), blocks) << "memory blocks left over";
        LauncherTest::TearDown();
    }

    std::unique_ptr<BadNode> Start(int node, const std::string& mode, int count = 0) {
        auto n = std::make_unique<BadNode>();
        int pipe[2];
        EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, pipe[1], 1);
        std::string script = HV_SOURCE_DIR "/tests/robust/badnode.py";
        std::string socket = hv::EndpointPath(hvtest::RuntimePath(), win->HWindow);
        std::string number = std::to_string(node), countText = std::to_string(count);
        std::string python = "python3";
        char* argv[] = {python.data(), script.data(), socket.data(), number.data(), const_cast<char*>(mode.c_str()),
                        countText.data(), nullptr};
        EXPECT_EQ(::posix_spawnp(&n->pid, "python3", &fa, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(pipe[1]);
        n->out = pipe[0];
        ::fcntl(n->out, F_SETFL, O_NONBLOCK);
        return n;
    }
    // Runs the launcher's message loop until the node has said `line` (or
    // ended), at most a minute.
    bool LoopUntilSaid(BadNode& n, const std::string& line) {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            RunUntilIdle();
            char buf[256];
            ssize_t k = ::read(n.out, buf, sizeof buf);
            if (k > 0)
                n.said.append(buf, size_t(k));
            if (n.said.find(line + "\n") != std::string::npos)
                return true;
            if (k == 0)
                return false; // it ended without saying it
            ::usleep(500);
        }
        return false;
    }
    // Runs the loop until `done` holds, at most a minute.
    bool LoopUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            RunUntilIdle();
            if (done())
                return true;
            ::usleep(500);
        }
        return false;
    }
    // A well-formed message from a node of the test's own, over a fresh
    // connection; true when the launcher answered it.
    bool StillAnswers(uint16_t node, const std::string& caption) {
        hv::UniqueFd fd = hvtest::RawConnect(win->HWindow);
        std::string rec;
        hv::ToBytes(hv::NodeTalkRec{hv::NT_Caption, caption}, rec);
        if (!fd || !hvtest::WriteAll(fd.get(), hvtest::FrameBytes(hv::WM_NODETALK, hv::NT_Caption,
                                                                  hv::NodeTalkLParam(node), rec)))
            return false;
        std::optional<int32_t> answer;
        LoopUntil([&] {
            pollfd p{fd.get(), POLLIN, 0};
            if (::poll(&p, 1, 0) > 0)
                answer = hvtest::ReadAnswer(fd.get(), 1s);
            return answer.has_value() || (p.revents & (POLLHUP | POLLERR));
        });
        return answer == 0 && Line(node).Name == caption;
    }
    // Every board line but these is as it started: no caption, no tasks.
    void ExpectOtherLinesUntouched(std::initializer_list<int> lines) {
        for (int n = 1; n <= hv::kMaxNodes; ++n) {
            if (std::find(lines.begin(), lines.end(), n) != lines.end())
                continue;
            EXPECT_EQ(Line(n).Name, "") << "line " << n;
            EXPECT_EQ(Line(n).Tasks, 0) << "line " << n;
        }
    }

    unsigned blocks = 0;
};

TEST_F(LauncherUnderFire, ANodeThatDiesInTheMiddleOfAMessage) {
    std::unique_ptr<BadNode> n = Start(5, "diehalf");
    ASSERT_TRUE(LoopUntilSaid(*n, "ready")) << n->said;
    ::kill(n->pid, SIGKILL);
    ::waitpid(n->pid, nullptr, 0);
    n->pid = -1;
    RunUntilIdle();
    EXPECT_EQ(Line(5).Name, "alive"); // the half message never arrived
    EXPECT_TRUE(StillAnswers(6, "served after the death"));
    ExpectOtherLinesUntouched({5, 6});
}

TEST_F(LauncherUnderFire, ANodeThatFloodsTheLauncher) {
    std::unique_ptr<BadNode> n = Start(7, "flood", 5000);
    ASSERT_TRUE(LoopUntilSaid(*n, "done")) << n->said;
    EXPECT_TRUE(LoopUntil([&] { return Line(7).Name == "flood done"; }));
    EXPECT_EQ(Line(7).Tasks, 7);
    // Every line of the flood reached node 7's log, once each and in order
    // of their connections' arrival; the log only grows by whole lines.
    const std::string log(hv::NodeLogs[7]->Contents());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 100);
    EXPECT_TRUE(StillAnswers(8, "served after the flood"));
    ExpectOtherLinesUntouched({7, 8});
}

TEST_F(LauncherUnderFire, ANodeThatSendsFramesOfTheWrongLengthNumberAndSender) {
    std::unique_ptr<BadNode> n = Start(9, "wrong");
    ASSERT_TRUE(LoopUntilSaid(*n, "done")) << n->said;
    EXPECT_EQ(Line(9).Name, "after the garbage");
    EXPECT_EQ(Line(9).Tasks, 0);
    for (int node = 1; node <= hv::kMaxNodes; ++node)
        EXPECT_EQ(hv::NodeLogs[size_t(node)]->ActiveSize, 0) << "node " << node;
    EXPECT_TRUE(StillAnswers(10, "served after the garbage"));
    ExpectOtherLinesUntouched({9, 10});
}

// The end of the launcher: frames that wait unread in a connection, or in a
// connection not even accepted yet, are handled and answered before the
// connections close; after that nothing is taken.
TEST_F(LauncherUnderFire, AtTheEndEveryFrameAlreadySentIsHandledAndAnswered) {
    auto talk = [](const std::string& text) {
        std::string rec;
        hv::ToBytes(hv::NodeTalkRec{hv::NT_Log, text}, rec);
        return hvtest::FrameBytes(hv::WM_NODETALK, hv::NT_Log, hv::NodeTalkLParam(11), rec);
    };
    hv::UniqueFd served = hvtest::RawConnect(win->HWindow);
    ASSERT_TRUE(hvtest::WriteAll(served.get(), talk("first")));
    ASSERT_TRUE(LoopUntil([&] { return hv::NodeLogs[11]->ActiveSize > 0; }));
    EXPECT_EQ(hvtest::ReadAnswer(served.get()), 0);
    // Written, never read by the launcher: two frames on a connection it
    // has, one on a connection still waiting to be accepted.
    ASSERT_TRUE(hvtest::WriteAll(served.get(), talk("unread 1") + talk("unread 2")));
    hv::UniqueFd waiting = hvtest::RawConnect(win->HWindow);
    ASSERT_TRUE(hvtest::WriteAll(waiting.get(), talk("not accepted yet")));
    const hv::HWND launcher = win->HWindow;
    const std::string socket = hv::EndpointPath(hvtest::RuntimePath(), launcher);
    hv::DestroyWindow(launcher);
    app->MainWindow = nullptr;
    win = nullptr;
    EXPECT_EQ(hvtest::ReadAnswer(served.get()), 0);
    EXPECT_EQ(hvtest::ReadAnswer(served.get()), 0);
    EXPECT_EQ(hvtest::ReadAnswer(waiting.get()), 0);
    EXPECT_TRUE(hvtest::ReadsEof(served.get()));
    EXPECT_TRUE(hvtest::ReadsEof(waiting.get()));
    const std::string log(hv::NodeLogs[11]->Contents());
    EXPECT_TRUE(std::regex_match(log, std::regex("> \\d\\d:\\d\\d:\\d\\d  first\r\n"
                                                 "> \\d\\d:\\d\\d:\\d\\d  unread 1\r\n"
                                                 "> \\d\\d:\\d\\d:\\d\\d  unread 2\r\n"
                                                 "> \\d\\d:\\d\\d:\\d\\d  not accepted yet\r\n")))
        << log;
    EXPECT_FALSE(hvtest::FileExists(socket));
    EXPECT_FALSE(hvtest::RawConnect(launcher));
}

// Close All on nodes that never answer: every one has its request at once,
// nobody waits for an answer, and the board goes on taking messages.
TEST_F(LauncherUnderFire, CloseAllAsksEveryNodeAtOnceAndTheBoardStaysResponsive) {
    std::vector<std::unique_ptr<hvtest::RawListener>> hung;
    for (uint16_t n = 1; n <= 4; ++n) {
        const uint16_t handle = uint16_t(0x2100 + n);
        hung.push_back(std::make_unique<hvtest::RawListener>(handle)); // accepts nothing, answers nothing
        hv::UniqueFd fd = hvtest::RawConnect(win->HWindow);
        std::string rec;
        hv::ToBytes(hv::NodeTalkRec{hv::NT_Register, hv::Word2Hex(handle)}, rec);
        ASSERT_TRUE(hvtest::WriteAll(fd.get(), hvtest::FrameBytes(hv::WM_NODETALK, hv::NT_Register,
                                                                  hv::NodeTalkLParam(n), rec)));
        ASSERT_TRUE(LoopUntil([&] { return hv::NodeHands[n] == handle; }));
    }
    const auto t0 = std::chrono::steady_clock::now();
    hv::SendMessage(win->HWindow, hv::WM_USER + 1, 0, hv::LPARAM(hv::StringCRC("HALT")));
    // Four nodes of 5 seconds each would be 20 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(hv::NodeHands[size_t(n)], 0) << n;
    EXPECT_TRUE(StillAnswers(9, "served while four nodes hang"));
    for (auto& l : hung) {
        hv::UniqueFd c = l->Accept(1s);
        ASSERT_TRUE(c);
        std::string got(272, '\0');
        ASSERT_EQ(::recv(c.get(), got.data(), got.size(), MSG_WAITALL), 272);
        EXPECT_EQ(got.substr(0, 12), std::string("HVWM\xD0\x0B\x00\x00\x00\x00\xFF\xFF", 12));
    }
}

} // namespace
