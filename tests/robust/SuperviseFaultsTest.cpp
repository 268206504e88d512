// The launcher watches its nodes' programs: the launcher's window in-process,
// its nodes real programs (tests/robust/faultnode.py) that it starts itself
// and that are killed, crash, or end before they register.
#include "common/core/NodeTalkRec.h"
#include "common/core/W_Vars.h"
#include "launcher/HvLaunch.h"
#include "launcher/Nodes.h"
#include "launcher/Spawn.h"
#include "launcher/Supervise.h"
#include "platform/Testing.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/platform_posix/TestSupport.h"
#include "tests/support/Occurrences.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>

namespace {

using hvtest::Occurrences;

using namespace std::chrono_literals;
using hv::NodeRunState;
using hv::harness::RunUntilIdle;

class WatchedNodes : public hvtest::LauncherTest {
protected:
    // HVSRV starts faultnode.py: node 1 crashes after registering, node 4
    // ends before it registers, the others run as the Python node does.
    void Open(const std::string& cfg) {
        MakeHome(cfg);
        hvtest::WriteFile(home->path("HVSRV"),
                          "#!/bin/sh\nnode=" HV_SOURCE_DIR "/tests/robust/faultnode.py\ncase \"$1\" in\n"
                          "  1=*) exec python3 \"$node\" crash \"$@\" ;;\n"
                          "  4=*) exec python3 \"$node\" early \"$@\" ;;\n"
                          "  *) exec python3 \"$node\" normal \"$@\" ;;\nesac\n",
                          0755);
        OpenWindow({[](std::string_view) {}, {}, hv::NodeStarted});
    }
    void TearDown() override {
        if (home) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(home->dir(), ec))
                if (e.path().filename().string().rfind("starts-", 0) == 0) {
                    std::istringstream in(hvtest::ReadFile(e.path()));
                    for (pid_t p; in >> p;)
                        ::kill(p, SIGKILL);
                }
        }
        CloseWindow();
        hv::StopSupervising();
        RemoveHome();
    }
    // Runs the message loop, its timers on the wall clock, until `done`.
    bool LoopUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        auto last = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            const auto now = std::chrono::steady_clock::now();
            hv::harness::AdvanceClock(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            RunUntilIdle();
            if (done())
                return true;
            ::usleep(2000);
        }
        return false;
    }
    std::string Log(int n) { return std::string(hv::NodeLogs[size_t(n)]->Contents()); }
    // The programs started for node n so far.
    size_t Starts(int n) { return Occurrences(home->read("starts-" + std::to_string(n)), "\n"); }
    void Press(int line, const char* button) {
        win->NodeScroll->Selected = int16_t(line);
        hv::SendMessage(win->HWindow, hv::WM_USER + 1, 0, hv::LPARAM(hv::StringCRC(button)));
    }
};

// A node killed from outside is forgotten at once: its line and its log say
// so, and "Open Node" starts it again; after "Close Node" the line says the
// same, and the node's end is logged.
TEST_F(WatchedNodes, ANodeKilledFromOutsideIsForgottenAndOpenNodeStartsItAgain) {
    Open("[LOAD]\r\n3=NODE3\r\n[NODE3]\r\n");
    ASSERT_TRUE(LoopUntil([&] { return Line(3).Name == "Python caller"; })) << Line(3).Name;
    const pid_t first = hv::NodeRunOf(3).pid;
    ASSERT_GT(first, 0);
    EXPECT_EQ(home->read("pid-3"), std::to_string(first) + "\n");
    EXPECT_EQ(hv::NodeRunOf(3).state, NodeRunState::Running);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(LoopUntil([&] { return Line(3).Name == std::string(hv::kNotRunning); })) << Line(3).Name;
    EXPECT_EQ(Line(3).Tasks, 0);
    EXPECT_EQ(hv::NodeHands[3], 0);
    EXPECT_EQ(hv::NodeRunOf(3).state, NodeRunState::Stopped);
    const std::string ended = "  The node program ended without being closed (process " + std::to_string(first) + ")\r\n";
    EXPECT_EQ(Occurrences(Log(3), ended), 1u) << Log(3);

    Press(3, "OPEN1");
    ASSERT_TRUE(LoopUntil([&] { return Line(3).Name == "Python caller" && hv::NodeRunOf(3).pid != first; }))
        << Line(3).Name;
    const pid_t second = hv::NodeRunOf(3).pid;
    EXPECT_EQ(Starts(3), 2u);

    Press(3, "CLOSE1");
    EXPECT_EQ(Line(3).Name, hv::kNotRunning);
    EXPECT_EQ(hv::NodeHands[3], 0);
    ASSERT_TRUE(LoopUntil([&] {
        return Log(3).find("  The node program ended after its close request (process " + std::to_string(second) +
                           ")\r\n") != std::string::npos;
    })) << Log(3);
    EXPECT_EQ(Line(3).Name, hv::kNotRunning);
    EXPECT_EQ(Starts(3), 2u);
}

// With RestartNodes=Y a node that keeps crashing is started again after 1,
// 2, 4 and 8 seconds and given up on at its fifth end within the minute; one
// that ends before it registers likewise; one closed by hand never.
TEST_F(WatchedNodes, RestartNodesBacksOffAndGivesUp) {
    Open("RestartNodes=Y\r\n[LOAD]\r\n1=NODE\r\n2=NODE\r\n4=NODE\r\n[NODE]\r\n");
    ASSERT_TRUE(LoopUntil([&] { return Line(2).Name == "Python caller"; })) << Line(2).Name;
    Press(2, "CLOSE1");
    ASSERT_TRUE(LoopUntil([&] {
        return hv::NodeRunOf(1).state == NodeRunState::GivenUp && hv::NodeRunOf(4).state == NodeRunState::GivenUp;
    }, 120s)) << Log(1) << Log(4);
    for (int n : {1, 4}) {
        const std::string what = n == 1 ? "ended without being closed" : "ended before it registered";
        EXPECT_TRUE(std::regex_search(Log(n), std::regex(
            "  The node program " + what + " \\(process \\d+\\); starting it again in 1 s\r\n"
            ".*  The node program " + what + " \\(process \\d+\\); starting it again in 2 s\r\n"
            ".*  The node program " + what + " \\(process \\d+\\); starting it again in 4 s\r\n"
            ".*  The node program " + what + " \\(process \\d+\\); starting it again in 8 s\r\n"
            ".*  The node program " + what + " \\(process \\d+\\); it ended 5 times within a minute and is not "
            "started again\r\n$")))
            << n << ": " << Log(n);
        EXPECT_EQ(Line(n).Name, hv::kGivenUp) << n;
        EXPECT_EQ(hv::NodeRunOf(n).restarts, 4u) << n;
        EXPECT_EQ(Starts(n), 5u) << n;
    }
    EXPECT_EQ(Starts(2), 1u);
    EXPECT_EQ(Line(2).Name, hv::kNotRunning);
    EXPECT_NE(Log(2).find("  The node program ended after its close request"), std::string::npos) << Log(2);
    EXPECT_EQ(hv::NodeRunOf(2).state, NodeRunState::Stopped);

    // "Open Node" on a node given up on: started, and its ends counted afresh.
    Press(1, "OPEN1");
    ASSERT_TRUE(LoopUntil([&] { return hv::NodeRunOf(1).state == NodeRunState::Restarting; })) << Log(1);
    EXPECT_EQ(Starts(1), 6u);
    EXPECT_TRUE(std::regex_search(Log(1), std::regex("starting it again in 1 s\r\n$"))) << Log(1);
    // "Close Node" on a node about to be started again: it is not.
    Press(1, "CLOSE1");
    EXPECT_EQ(hv::NodeRunOf(1).state, NodeRunState::Stopped);
    EXPECT_EQ(Line(1).Name, hv::kNotRunning);
    LoopUntil([] { return false; }, 2s);
    EXPECT_EQ(Starts(1), 6u);
}

} // namespace
