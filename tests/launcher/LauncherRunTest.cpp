// HVLAUNCH as the operator runs it: a child process on a home of its own
// with two demo nodes and the Python node, ended by SIGTERM; and asked for
// its status by a script.
#include "common/core/NodeTalkRec.h"
#include "tests/launcher/LauncherProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// HVSRV starts the Python node for node 3 and the demo node for the others.
class LauncherRun : public hvtest::LauncherProcess {
protected:
    LauncherRun() {
        NodeScript("case \"$1\" in\n  3=*) exec python3 " HV_SOURCE_DIR "/tests/nodes/pynode.py \"$@\" ;;\n"
                   "  *) exec " HV_BIN_DIR "/HVSRV \"$@\" ;;\nesac");
    }
};

std::string Hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(v));
    return buf;
}

std::string Key(const std::string& ini, const std::string& key) {
    std::smatch m;
    return std::regex_search(ini, m, std::regex(key + "=([^\r]*)\r\n", std::regex::icase)) ? m[1].str() : "";
}

TEST_F(LauncherRun, NodesReportCloseAndLeaveTheirLogs) {
    Options o;
    o.env = {"PYNODE_COMMANDS=" + tmp.path()};
    Start("[LOAD]\r\n1=NODE1\r\n2=NODE2\r\n3=NODE3\r\n40=NODE1\r\n\r\n"
          "[NODE1]\r\nCallEvery=0.1\r\nStepEvery=0.02\r\nCalls=2\r\n"
          "[NODE2]\r\nCallEvery=0.15\r\nStepEvery=0.02\r\nCalls=2\r\nSeed=9\r\n"
          "[NODE3]\r\n",
          o);
    // Two calls of each demo node and the Python node's one.
    ASSERT_TRUE(hvtest::WaitFor([&] { return Key(Read("CALLSTAT.INI"), "TotalCalls") == "5"; }, 60s))
        << Read("CALLSTAT.INI") << Console();
    // The second call's NT_NewCall comes after the whole first call. The
    // Python node's call is followed by its log lines: a caption it is told
    // to show after them says they have been handled.
    hvtest::WriteFile(tmp / "node3", "caption settled\n");
    ASSERT_TRUE(hvtest::WaitFor([&] { return StatusJson().find("\"caption\": \"settled\"") != std::string::npos; }, 60s))
        << Console();
    EXPECT_EQ(Stop(), 0) << Console();
    EXPECT_EQ(Key(Read("CALLSTAT.INI"), "CallsToday"), "5");
    // The message box of the bad definition, answered by nobody, on the console.
    EXPECT_NE(Console().find("MessageBox \"Harborvue Launcher\": Invalid node definition in HV_CFG.INI / line 5: 40=NODE1 ->"),
              std::string::npos)
        << Console();
    for (int n : {1, 2}) {
        std::string log = Read("NODE" + std::to_string(n) + ".LOG");
        EXPECT_TRUE(std::regex_search(log, std::regex("^> \\d\\d:\\d\\d:\\d\\d  Node up, waiting for a caller\r\n")))
            << n << ": " << log;
        EXPECT_TRUE(std::regex_search(log, std::regex("\n> \\d\\d:\\d\\d:\\d\\d  .+ logged on\r\n")))
            << n << ": " << log;
        EXPECT_TRUE(std::regex_search(log, std::regex("logged off\r\n \r\n----------  \\d+:\\d\\d[ap]m [A-Z][a-z]+ \\d+, \\d{4}\\.\r\n")))
            << n << ": " << log;
    }
    EXPECT_NE(Read("NODE3.LOG").find("  hello from python, section NODE3, home " + home + "\r\n"), std::string::npos)
        << Read("NODE3.LOG");
    EXPECT_FALSE(hvtest::FileExists(home + "NODE4.LOG"));
    // Every node program ends, its socket gone with it.
    EXPECT_TRUE(hvtest::WaitFor([&] { return ProgramsOfTheHome() == 0 && Sockets().empty(); }, 20s))
        << ProgramsOfTheHome() << " programs left, sockets: " << Sockets();
}

// The ends an operator's terminal gives a launcher started from it: the
// terminal closed (SIGHUP), and Ctrl+C with the console piped to a tee that
// the same Ctrl+C ended first (the close's console line meets a pipe with no
// reader). Each still closes the launcher its own way, with the node logs
// written; under nohup a hangup leaves it running.
struct TerminalEnd {
    const char* name;
    int signal;
    bool consoleToAClosedPipe;
    bool underNohup;
};

class LauncherTerminalEnd : public LauncherRun, public ::testing::WithParamInterface<TerminalEnd> {};

TEST_P(LauncherTerminalEnd, TheLauncherClosesItsWayAndWritesTheNodeLogs) {
    const TerminalEnd& c = GetParam();
    Options o;
    o.env = {"PYNODE_COMMANDS=" + tmp.path()};
    if (c.underNohup)
        o.before = {"nohup"};
    int pipeFds[2] = {-1, -1};
    if (c.consoleToAClosedPipe) {
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        o.consoleFd = pipeFds[1];
        // The node keeps a console of its own: this is about the launcher.
        NodeScript("exec python3 " HV_SOURCE_DIR "/tests/nodes/pynode.py \"$@\" 2>>'" + (tmp / "node.txt") + "'");
    }
    Start("[LOAD]\r\n3=NODE3\r\n\r\n[NODE3]\r\n", o);
    if (c.consoleToAClosedPipe) {
        ::close(pipeFds[1]);
        ::close(pipeFds[0]); // the reader is gone
    }
    // The node's first log line has been handled once the caption it is told
    // to show after it is on the board.
    hvtest::WriteFile(tmp / "node3", "caption settled\n");
    ASSERT_TRUE(hvtest::WaitFor([&] { return StatusJson().find("\"caption\": \"settled\"") != std::string::npos; }, 60s))
        << Console();
    kill(pid, c.signal);
    if (c.underNohup) {
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "a hangup ended the launcher under nohup";
        EXPECT_EQ(Stop(), 0) << Console();
    } else {
        EXPECT_EQ(Wait(), 0) << Console();
    }
    EXPECT_NE(Read("NODE3.LOG").find("  hello from python, section NODE3"), std::string::npos) << Read("NODE3.LOG");
    if (!c.consoleToAClosedPipe) {
        EXPECT_NE(Console().find(c.underNohup ? "closing on SIGTERM" : "closing on SIGHUP"), std::string::npos)
            << Console();
    }
    EXPECT_TRUE(hvtest::WaitFor([&] { return ProgramsOfTheHome() == 0; }, 20s)) << ProgramsOfTheHome();
}

INSTANTIATE_TEST_SUITE_P(Ends, LauncherTerminalEnd,
                         ::testing::Values(TerminalEnd{"TerminalClosed", SIGHUP, false, false},
                                           TerminalEnd{"CtrlCWithTheTeeGone", SIGINT, true, false},
                                           TerminalEnd{"TerminalClosedUnderNohup", SIGHUP, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second copy says so and ends; the first goes on.
TEST_F(LauncherRun, OneCopyOnly) {
    Start("[LOAD]\r\n");
    ASSERT_NE(Launcher(), 0);
    std::string second = "timeout 60 " HV_BIN_DIR "/HVLAUNCH 'CFG=" + home + "' 2>&1";
    FILE* p = popen(second.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[512];
    while (size_t k = fread(buf, 1, sizeof buf, p))
        out.append(buf, k);
    EXPECT_EQ(WEXITSTATUS(pclose(p)), 0);
    EXPECT_NE(out.find("The Harborvue Launcher is already loaded."), std::string::npos) << out;
    EXPECT_EQ(Stop(), 0);
}

// Frames a node could never send right hold nothing up, and reach no node's
// state; the launcher goes on with the next good one.
TEST_F(LauncherRun, GarbageFromANodeNeverStopsTheLauncher) {
    Start("[LOAD]\r\n");
    const uint16_t launcher = Launcher();
    ASSERT_NE(launcher, 0);
    auto talk = [](uint16_t id, uint16_t node, const std::string& text) {
        std::string rec;
        hv::ToBytes(hv::NodeTalkRec{id, text}, rec);
        return hvtest::FrameBytes(hv::WM_NODETALK, id, hv::NodeTalkLParam(node), rec);
    };
    hv::UniqueFd fd = hvtest::RawConnect(launcher);
    ASSERT_TRUE(fd);
    ASSERT_TRUE(hvtest::WriteAll(fd.get(), "\x01\x02 no frame at all HVW"));
    // answered and dropped: wrong length, node 0, node 33, the launcher's own number, an unknown id
    for (const std::string& f : {hvtest::FrameBytes(hv::WM_NODETALK, hv::NT_Log, hv::NodeTalkLParam(5), "short"),
                                 talk(hv::NT_Log, 0, "node 0"), talk(hv::NT_Log, 33, "node 33"),
                                 talk(hv::NT_Log, 0xFFFF, "launcher"), talk(99, 5, "unknown id")}) {
        ASSERT_TRUE(hvtest::WriteAll(fd.get(), f));
        EXPECT_EQ(hvtest::ReadAnswer(fd.get()), 0);
    }
    // A header that announces more than 4096 bytes: its data is skipped.
    std::string longFrame = hvtest::FrameBytes(hv::WM_NODETALK, hv::NT_Log, hv::NodeTalkLParam(5), "");
    longFrame[12] = char(5000 & 0xFF), longFrame[13] = char(5000 >> 8); // N = 5000
    ASSERT_TRUE(hvtest::WriteAll(fd.get(), longFrame + std::string(5000, 'g')));
    EXPECT_EQ(hvtest::ReadAnswer(fd.get()), 0);
    ASSERT_TRUE(hvtest::WriteAll(fd.get(), talk(hv::NT_Log, 5, "after the garbage")));
    EXPECT_EQ(hvtest::ReadAnswer(fd.get()), 0);
    // A peer that stops in the middle of a frame holds nothing up either.
    hv::UniqueFd half = hvtest::RawConnect(launcher);
    ASSERT_TRUE(hvtest::WriteAll(half.get(), talk(hv::NT_Log, 6, "half").substr(0, 100)));
    ASSERT_TRUE(hvtest::WriteAll(fd.get(), talk(hv::NT_Log, 7, "still served")));
    EXPECT_EQ(hvtest::ReadAnswer(fd.get()), 0);
    EXPECT_EQ(Stop(), 0) << Console();
    EXPECT_TRUE(std::regex_match(Read("NODE5.LOG"), std::regex("> \\d\\d:\\d\\d:\\d\\d  after the garbage\r\n")))
        << Read("NODE5.LOG");
    EXPECT_NE(Read("NODE7.LOG").find("  still served\r\n"), std::string::npos);
    EXPECT_FALSE(hvtest::FileExists(home + "NODE6.LOG"));
    EXPECT_FALSE(hvtest::FileExists(home + "NODE0.LOG"));
    EXPECT_FALSE(hvtest::FileExists(home + "NODE33.LOG"));
}

// A script asks the running launcher for its board; with none running the
// answer is exit code 3.
TEST_F(LauncherRun, StatusAsksTheRunningLauncher) {
    std::string out;
    EXPECT_EQ(RunLauncher("--status", out), 3);
    EXPECT_EQ(out, "");
    EXPECT_EQ(RunLauncher("--json", out), 2);
    Start("[LOAD]\r\n3=NODE3\r\n[NODE3]\r\n");
    const uint16_t launcher = Launcher();
    ASSERT_NE(launcher, 0);
    // The Python node registers and shows its caller.
    ASSERT_TRUE(hvtest::WaitFor([&] {
        return RunLauncher("--status --json", out) == 0 && out.find("\"caption\": \"Python caller\"") != std::string::npos;
    }, 30s)) << out << Console();
    EXPECT_NE(out.find("\"launcher\": {\"pid\": " + std::to_string(pid) + ", \"link\": \"" + Hex4(launcher) + "\"}"),
              std::string::npos)
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\\{\"node\": 3, \"caption\": \"Python caller\", \"minutes\": 0, "
                                                  "\"tasks\": 1, \"running\": true, \"state\": \"running\", "
                                                  "\"restarts\": 0, \"handle\": \"[0-9A-F]{4}\"")))
        << out;
    EXPECT_NE(out.find("\"calls\": {\"total\": 1, \"today\": 1}"), std::string::npos) << out;
    EXPECT_EQ(RunLauncher("--status", out), 0);
    EXPECT_TRUE(std::regex_search(out, std::regex("\n   3  Python caller +0 mins +1  running +0\n"))) << out;
    EXPECT_NE(out.find("\nTotal Calls : 1\nCalls Today : 1\nAverage Load is "), std::string::npos) << out;
    EXPECT_EQ(Stop(), 0) << Console();
    EXPECT_EQ(RunLauncher("--status --json", out), 3);
}

// Another program holding the endpoint lock (stopped while making its
// socket) holds the launcher up for a few seconds at most, and a SIGTERM
// during the wait ends it at once, with no node started.
TEST_F(LauncherRun, AnEndpointLockHeldElsewhereHoldsTheStartUpForAFewSecondsOnly) {
    const std::string lockPath = hvtest::RuntimePath() + "/endpoints.lock";
    hv::UniqueFd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(lock);
    ASSERT_EQ(flock(lock.get(), LOCK_EX), 0);
    const std::string me = std::to_string(getpid()) + "\n";
    ASSERT_EQ(pwrite(lock.get(), me.data(), me.size(), 0), ssize_t(me.size()));

    Start("[LOAD]\r\n1=NODE1\r\n[NODE1]\r\n");
    std::this_thread::sleep_for(1s);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Stop(), 0) << Console();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
    EXPECT_EQ(ProgramsOfTheHome(), 0) << "a node was started";

    // Not asked to stop: after the wait the launcher has no handle nodes
    // could reach; it says why, starts no node and ends.
    ended = false;
    Start("[LOAD]\r\n1=NODE1\r\n[NODE1]\r\n");
    EXPECT_EQ(Wait(), 1) << Console();
    EXPECT_NE(Console().find("The launcher cannot start: its window has no handle that node programs can reach (" +
                             lockPath + " is held by process " + std::to_string(getpid()) +
                             " for more than 5 seconds). No node was started."),
              std::string::npos)
        << Console();
    EXPECT_EQ(ProgramsOfTheHome(), 0) << "a node was started";
}

} // namespace
