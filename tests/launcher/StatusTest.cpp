// The launcher's status for scripts: the JSON and text forms, byte for
// byte, and the status query answered at the launcher's own endpoint.
#include "launcher/Status.h"

#include "common/core/NodeTalkRec.h"
#include "launcher/CallStat.h"
#include "launcher/HvLaunch.h"
#include "launcher/NodeTalk.h"
#include "common/core/W_Vars.h"
#include "launcher/Nodes.h"
#include "launcher/Spawn.h"
#include "platform/Testing.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/platform_posix/TestSupport.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using hv::NodeRunState;

// Both form tests print this one status, so a change here changes both expected texts. Node 1 has
// every field filled in. Node 12 leaves minutes, tasks, handle and pid at their defaults, which
// shows how a node without a process is printed.
hv::LauncherStatus Sample() {
    hv::LauncherStatus s;
    s.pid = 4242;
    s.link = 0x1A2C;
    s.callsTotal = 1234;
    s.callsToday = 17;
    // Both forms print one decimal, so 2.45 comes out as 2.5.
    s.load = 2.45;
    hv::NodeStatus a;
    a.node = 1;
    // A quote, a backslash, a bell, and code page 1252's euro sign and e acute.
    a.caption = "Alice \"Al\" \\ \x07 \x80 caf\xE9";
    a.minutes = 3;
    a.tasks = 2;
    a.state = NodeRunState::Running;
    a.handle = 0x2F41;
    a.pid = 4250;
    hv::NodeStatus b;
    b.node = 12;
    b.caption = "(not running)";
    b.state = NodeRunState::GivenUp;
    b.restarts = 4;
    s.nodes = {a, b};
    return s;
}

TEST(LauncherStatus, JsonForm) {
    EXPECT_EQ(hv::StatusJson(Sample()),
              "{\n"
              "  \"version\": 1,\n"
              "  \"launcher\": {\"pid\": 4242, \"link\": \"1A2C\"},\n"
              "  \"nodes\": [\n"
              "    {\"node\": 1, \"caption\": \"Alice \\\"Al\\\" \\\\ \\u0007 \xE2\x82\xAC caf\xC3\xA9\", \"minutes\": 3, "
              "\"tasks\": 2, \"running\": true, \"state\": \"running\", \"restarts\": 0, \"handle\": \"2F41\", \"pid\": 4250},\n"
              "    {\"node\": 12, \"caption\": \"(not running)\", \"minutes\": 0, \"tasks\": 0, \"running\": false, "
              "\"state\": \"given up\", \"restarts\": 4, \"handle\": null, \"pid\": null}\n"
              "  ],\n"
              "  \"calls\": {\"total\": 1234, \"today\": 17},\n"
              "  \"load\": 2.5\n"
              "}\n");
    // Without nodes the list closes on its own line as [], with no line break inside.
    hv::LauncherStatus none;
    none.link = 0x1000;
    EXPECT_NE(hv::StatusJson(none).find("\"nodes\": [],\n"), std::string::npos) << hv::StatusJson(none);
}

// Here the quote and the backslash stay as they are and the bell turns into a question mark. The
// caption column is padded by characters, not by UTF-8 bytes, so the times of both rows line up.
TEST(LauncherStatus, TextForm) {
    EXPECT_EQ(hv::StatusText(Sample()),
              "Harborvue Node Launcher v1.00a, process 4242, LINK=1A2C\n"
              "\n"
              "Node  User/Activity                                 Time  Tasks  State       Restarts\n"
              "   1  Alice \"Al\" \\ ? \xE2\x82\xAC caf\xC3\xA9                       3 mins      2  running            0\n"
              "  12  (not running)                               0 mins      0  given up           4\n"
              "\n"
              "Total Calls : 1234\n"
              "Calls Today : 17\n"
              "Average Load is 2.5%\n");
}

// The launcher's window in-process; a script's query from another thread
// is answered from the board as it stands.
using LauncherStatusWindow = hvtest::LauncherTest;

TEST_F(LauncherStatusWindow, TheLauncherAnswersTheQueryFromItsBoard) {
    MakeHome("[LOAD]\r\n2=NODE2\r\n[NODE2]\r\n");
    hv::NodeList.fill(0); // starts of earlier tests in this process
    // The start hook runs no program. Its result of 33 counts as a successful start, which puts
    // node 2 on the status.
    OpenWindow({[](std::string_view) {}, [](std::string_view) { return uint16_t(33); }});
    ASSERT_FALSE(HasFatalFailure());
    // The sender is taken from the global NodeNum, so it is set for one message and then put back
    // to the launcher's own number.
    auto fromNode = [&](uint16_t node, uint16_t id, const std::string& text) {
        hv::NodeNum = node;
        hv::NT_SendMsg(win->HWindow, id, text);
        hv::NodeNum = hv::NT_LauncherNode;
    };
    fromNode(5, hv::NT_Register, "2F41");
    fromNode(5, hv::NT_Caption, "Bert Jansen: Reading mail");
    fromNode(5, hv::NT_Tasks, "0002");
    fromNode(5, hv::NT_NewCall, "");

    // The query waits for its reply, and the window is served by the test's thread, so the query
    // runs on a second thread.
    auto ask = [&](uint16_t form) {
        auto reply = std::async(std::launch::async, [&] {
            hv::NodeChannel script;
            std::string text;
            hv::Frame q{hv::kStatusQuery, form, hv::NodeTalkLParam(hv::NT_LauncherNode), ""};
            script.Query(win->HWindow, q, text);
            return text;
        });
        // Messages are pumped until the reply is there; calling get() straight away would block
        // the thread that has to answer.
        while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            hv::harness::RunUntilIdle();
        return reply.get();
    };
    const std::string json = ask(hv::kStatusJson);
    EXPECT_NE(json.find("\"link\": \"" + hv::Word2Hex(win->HWindow) + "\""), std::string::npos) << json;
    // Node 2 was started and has not registered; node 5 registered.
    EXPECT_NE(json.find("{\"node\": 2, \"caption\": \"\", \"minutes\": 0, \"tasks\": 0, \"running\": false"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"node\": 5, \"caption\": \"Bert Jansen: Reading mail\", \"minutes\": 0, \"tasks\": 2, "
                        "\"running\": true, \"state\": \"running\", \"restarts\": 0, \"handle\": \"2F41\""),
              std::string::npos)
        << json;
    // Node 1 is neither in [LOAD] nor heard from, so it is left out. The comma keeps numbers such
    // as 12 from matching.
    EXPECT_EQ(json.find("\"node\": 1,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"calls\": {\"total\": " + std::to_string(hv::Calls_Total) + ", \"today\": "),
              std::string::npos)
        << json;
    const std::string text = ask(hv::kStatusText);
    EXPECT_NE(text.find("   5  Bert Jansen: Reading mail"), std::string::npos) << text;
}

} // namespace
