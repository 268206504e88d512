// HVLAUNCH as a program under faults, with real node programs
// (tests/robust/faultnode.py) and real senders on real sockets: a flood of
// log lines at its end, nodes that never answer their close request, the
// descriptor limit, a runtime directory it must refuse, a descriptor it
// inherited, and sockets left by programs that were killed.
#include "common/core/NodeTalkRec.h"
#include "nodes/hvnode.h"
#include "platform/posix/NodeChannel.h"
#include "tests/launcher/LauncherProcess.h"
#include "tests/support/Occurrences.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using hvtest::Occurrences;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kFaultNode = HV_SOURCE_DIR "/tests/robust/faultnode.py";

std::string NodeTalkFrame(uint16_t id, uint16_t node, const std::string& text) {
    std::string rec;
    hv::ToBytes(hv::NodeTalkRec{id, text}, rec);
    return hvtest::FrameBytes(hv::WM_NODETALK, id, hv::NodeTalkLParam(node), rec);
}

// The texts of a node log's lines ("> HH:MM:SS  text").
std::vector<std::string> LogTexts(const std::string& log) {
    std::vector<std::string> texts;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 12 && line.rfind("> ", 0) == 0)
            texts.push_back(line.substr(12));
    }
    return texts;
}

// The CPU seconds a process has used (user and system).
double CpuSeconds(pid_t pid) {
    std::string stat = hvtest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

class LauncherFaults : public hvtest::LauncherProcess {
protected:
    // HVSRV runs faultnode.py in `mode` for every node.
    void FaultNodes(const std::string& mode) { NodeScript("exec python3 " + std::string(kFaultNode) + " " + mode + " \"$@\""); }
    // Waits until the launcher's status shows `count` registered nodes.
    bool Registered(size_t count) {
        return hvtest::WaitFor([&] { return Occurrences(StatusJson(), "\"state\": \"running\"") == count; },
                               60s);
    }
};

// Senders stream NT_Log lines, each waiting for its answer as a node does,
// while the launcher is told to end. Every line answered is in its node's
// log; a line that met a close instead of an answer was reported to its
// sender as possibly not handled; no line is in a log that was not sent.
TEST_F(LauncherFaults, TheExitFloodLosesNoAnsweredLine) {
    NodeScript("exit 0");
    Start("[LOAD]\r\n");
    const uint16_t launcher = Launcher();
    ASSERT_NE(launcher, 0);
    constexpr int kSenders = 8;
    struct Sender {
        std::vector<int> answered;
        int notHandled = -1; // the line that met a close or a broken connection
    };
    std::vector<Sender> senders(kSenders);
    std::atomic<int> answeredLines{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kSenders; ++i) {
        threads.emplace_back([&, i] {
            // Each sender a node on the node client library.
            char err[256];
            hvnode* node = hvnode_open(launcher, uint16_t(i + 1), err, sizeof err);
            ASSERT_NE(node, nullptr) << err;
            hvnode_set_timeout(node, 30000);
            for (int k = 0;; ++k) {
                int r = hvnode_send(node, HVNODE_LOG, ("line " + std::to_string(k)).c_str());
                if (r == HVNODE_OK) {
                    senders[size_t(i)].answered.push_back(k);
                    ++answeredLines;
                    continue;
                }
                EXPECT_NE(r, HVNODE_ETIMEDOUT);
                if (r != HVNODE_ENOLINK) // ENOLINK: the launcher had gone; nothing was sent
                    senders[size_t(i)].notHandled = k;
                break;
            }
            hvnode_close(node);
        });
    }
    ASSERT_TRUE(hvtest::WaitFor([&] { return answeredLines >= 2000; }, 60s));
    EXPECT_EQ(Stop(), 0) << Console();
    for (std::thread& t : threads)
        t.join();
    int metAClose = 0;
    for (int i = 0; i < kSenders; ++i) {
        const Sender& s = senders[size_t(i)];
        std::vector<std::string> expected;
        for (int k : s.answered)
            expected.push_back("line " + std::to_string(k));
        std::vector<std::string> logged = LogTexts(Read("NODE" + std::to_string(i + 1) + ".LOG"));
        // The line reported as not handled may have been handled all the same.
        if (s.notHandled >= 0) {
            ++metAClose;
            if (logged.size() == expected.size() + 1)
                expected.push_back("line " + std::to_string(s.notHandled));
        }
        EXPECT_EQ(logged, expected) << "sender " << i + 1 << ", not handled: line " << s.notHandled;
    }
    RecordProperty("senders_that_met_a_close", metAClose);
}

// Four nodes that never answer their close request: they all get it at
// once, and the launcher ends within the one bound for all of them.
TEST_F(LauncherFaults, FourNodesThatNeverAnswerTheirCloseHoldUpTheExitFiveSecondsInAll) {
    FaultNodes("hung");
    Start("[LOAD]\r\n1=NODE\r\n2=NODE\r\n3=NODE\r\n4=NODE\r\n[NODE]\r\n");
    ASSERT_NE(Launcher(), 0);
    ASSERT_TRUE(Registered(4)) << StatusJson() << Console();
    const auto t0 = Clock::now();
    EXPECT_EQ(Stop(), 0) << Console();
    const auto took = Clock::now() - t0;
    EXPECT_LT(took, 6s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(Read("closed-" + std::to_string(n)), "close request from FFFF\n") << "node " << n;
}

// With its descriptors used up by connections, the launcher neither spins
// nor stops: it says so once, answers the connections it has, and takes the
// waiting ones as descriptors come free.
TEST_F(LauncherFaults, AtTheDescriptorLimitItWaitsIdleAndGoesOnAnswering) {
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checks of polymorphic calls open a pipe to
    // probe memory; without a free descriptor they report every such call
    // as a fault of the program.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    NodeScript("exit 0");
    Options o;
    o.before = {"prlimit", "--nofile=96:96", "--"};
    Start("[LOAD]\r\n", o);
    const uint16_t launcher = Launcher();
    ASSERT_NE(launcher, 0);
    // More connections than it has descriptors, every one sending a line.
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, hv::EndpointPath(hvtest::RuntimePath(), launcher).c_str());
    std::vector<hv::UniqueFd> conns;
    auto lastTaken = Clock::now();
    while (conns.size() < 200 && Clock::now() - lastTaken < 2s) {
        hv::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            std::this_thread::sleep_for(5ms); // its backlog is full: it may take some yet
            continue;
        }
        lastTaken = Clock::now();
        ASSERT_TRUE(hvtest::WriteAll(fd.get(), NodeTalkFrame(hv::NT_Log, 5, "line " + std::to_string(conns.size()))));
        conns.push_back(std::move(fd));
    }
    ASSERT_TRUE(hvtest::WaitFor([&] { return Console().find("Out of file descriptors") != std::string::npos; }, 30s))
        << conns.size() << " connections; " << Console();
    std::vector<bool> answered(conns.size());
    auto collect = [&] {
        for (size_t i = 0; i < conns.size(); ++i) {
            pollfd p{conns[i].get(), POLLIN, 0};
            if (!answered[i] && conns[i] && ::poll(&p, 1, 0) > 0)
                answered[i] = hvtest::ReadAnswer(conns[i].get(), 1s) == 0;
        }
        return size_t(std::count(answered.begin(), answered.end(), true));
    };
    // Two seconds at the limit: the connections it holds are answered, and
    // it uses next to no processor time meanwhile.
    const double cpu0 = CpuSeconds(pid);
    const auto t0 = Clock::now();
    while (Clock::now() - t0 < 2s) {
        collect();
        std::this_thread::sleep_for(20ms);
    }
    const double cpu = CpuSeconds(pid) - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const size_t first = collect();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, conns.size()) << "none had to wait";
    EXPECT_LT(cpu / wall, 0.25) << cpu << " s of processor time in " << wall << " s";
    RecordProperty("cpu_share_at_the_limit", std::to_string(cpu / wall));
    // The answered ones close: the waiting ones are taken and answered.
    auto closeAnswered = [&] {
        for (size_t i = 0; i < conns.size(); ++i)
            if (answered[i])
                conns[i].reset();
    };
    closeAnswered();
    EXPECT_TRUE(hvtest::WaitFor([&] {
        size_t n = collect();
        closeAnswered();
        return n == conns.size();
    }, 30s)) << collect() << " of " << conns.size() << " answered";
    EXPECT_EQ(Occurrences(Console(), "Out of file descriptors"), 1u) << Console();
    conns.clear();
    EXPECT_EQ(Stop(), 0) << Console();
    EXPECT_EQ(LogTexts(Read("NODE5.LOG")).size(), answered.size());
}

struct RefusedDir {
    const char* name;
    void (*make)(const std::string& base); // makes <base>/harborvue
    const char* why;                       // the reason the message gives
    bool needsRoot;
};

class RefusedRuntimeDir : public LauncherFaults, public ::testing::WithParamInterface<RefusedDir> {};

// The launcher names the directory and the reason in a message box, starts
// no node and ends with exit code 1.
TEST_P(RefusedRuntimeDir, EndsTheLauncherWithAMessageAndNoNode) {
    if (GetParam().needsRoot && geteuid() != 0)
        GTEST_SKIP() << "another user's directory needs root to make";
    hvtest::TempDir base;
    GetParam().make(base.path());
    NodeScript("touch \"" + home + "started\"");
    Options o;
    o.env = {"XDG_RUNTIME_DIR=" + base.path()};
    Start("[LOAD]\r\n1=NODE1\r\n[NODE1]\r\n", o);
    EXPECT_EQ(Wait(), 1) << Console();
    EXPECT_NE(Console().find("The launcher cannot start: the runtime directory " + base.path() + "/harborvue " +
                             GetParam().why + ". No node was started."),
              std::string::npos)
        << Console();
    EXPECT_FALSE(hvtest::FileExists(home + "started"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRuntimeDir,
    ::testing::Values(
        RefusedDir{"SymbolicLink",
                   [](const std::string& b) {
                       ::mkdir((b + "/elsewhere").c_str(), 0700);
                       ASSERT_EQ(::symlink((b + "/elsewhere").c_str(), (b + "/harborvue").c_str()), 0);
                   },
                   "is a symbolic link", false},
        RefusedDir{"OpenToOthers",
                   [](const std::string& b) {
                       ::mkdir((b + "/harborvue").c_str(), 0700);
                       ::chmod((b + "/harborvue").c_str(), 0755);
                   },
                   "has mode 0755, not 0700", false},
        RefusedDir{"AnotherUsers",
                   [](const std::string& b) {
                       ::mkdir((b + "/harborvue").c_str(), 0700);
                       ASSERT_EQ(::chown((b + "/harborvue").c_str(), 65534, 65534), 0);
                   },
                   "belongs to another user (uid 65534)", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A descriptor the launcher got without close-on-exec reaches no node; nor
// does any of its own.
TEST_F(LauncherFaults, NodesGetNoDescriptorButTheStandardThree) {
    hvtest::WriteFile(tmp / "inherited", "a file the launcher's parent left open");
    hv::UniqueFd inherited(::open((tmp / "inherited").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(inherited);
    FaultNodes("fds");
    Options o;
    o.keepFd = inherited.get();
    Start("[LOAD]\r\n1=NODE1\r\n[NODE1]\r\n", o);
    ASSERT_NE(Launcher(), 0);
    ASSERT_TRUE(hvtest::WaitFor([&] { return hvtest::FileExists(home + "fds-1"); }, 60s)) << Console();
    char target[4096] = {};
    ASSERT_GT(::readlink(("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(inherited.get())).c_str(), target,
                         sizeof target - 1),
              0)
        << "the launcher did not get the descriptor";
    EXPECT_EQ(std::string(target), tmp / "inherited");
    EXPECT_EQ(Read("fds-1"), "[]\n");
    EXPECT_EQ(Stop(), 0) << Console();
}

// Sockets whose programs were killed go when the launcher starts; one that
// answers stays, and so does a file that is no socket.
TEST_F(LauncherFaults, StaleSocketsGoAtStartLiveOnesStay) {
    const std::string stale = hv::EndpointPath(hvtest::RuntimePath(), 0x2F01);
    {
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, stale.c_str());
        hv::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(fd.get(), 4), 0);
    } // its owner is gone: the file stays behind
    hvtest::RawListener live(0x2F02);
    const std::string notASocket = hv::EndpointPath(hvtest::RuntimePath(), 0x2F03);
    hvtest::WriteFile(notASocket, "");
    NodeScript("exit 0");
    Start("[LOAD]\r\n");
    ASSERT_NE(Launcher(), 0);
    EXPECT_FALSE(hvtest::FileExists(stale));
    EXPECT_TRUE(hvtest::FileExists(hv::EndpointPath(hvtest::RuntimePath(), 0x2F02)));
    EXPECT_TRUE(hvtest::FileExists(notASocket));
    EXPECT_EQ(Stop(), 0) << Console();
    ::unlink(notASocket.c_str());
}

} // namespace
