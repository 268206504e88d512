// The dispatch of the messages nodes send, and the per-node state it keeps.
#include "launcher/Nodes.h"

#include "common/core/NodeTalkRec.h"
#include "launcher/CallStat.h"
#include "tests/launcher/LaunchHome.h"

#include <gtest/gtest.h>

namespace {

using hvtest::LaunchHome;

// 8 March 2024, 14:02:07 on the local clock.
const int32_t kNow = hv::DTToUnixDate(hv::TDateTime{2024, 3, 8, 14, 2, 7});

// Feeds messages to DispatchNodeTalk as if nodes had sent them and looks at what they leave
// behind: board lines, logs, handles, clocks and the call counter. The node tables are globals,
// set up and taken down around each test, with a home directory of its own. Time stands still
// unless a test changes now or ms, so stamps and minutes can be compared exactly.
class NodeMessages : public ::testing::Test {
protected:
    NodeMessages() : home("[LOAD]\r\n") {
        // The clock functions read the members on every call, so a test moves time just by
        // changing them. They are in place before the tables are set up.
        hv::SetClockForTesting([this] { return now; }, [this] { return ms; });
        hv::InitNodeTables();
    }
    ~NodeMessages() override { hv::DoneNodeTables(); }

    std::string Log(int n) const { return std::string(hv::NodeLogs[size_t(n)]->Contents()); }
    hv::board::T_SListStruct Line(int n) const {
        hv::board::T_SListStruct r;
        // Nodes count from 1, board blocks from 0.
        board.GetBlock(n - 1, r);
        return r;
    }
    // Everything a message could change, as one text.
    std::string State() const {
        // Covers memory only; a file written by mistake has to be checked separately.
        std::string s(board.ListFile->Contents());
        for (int n = 1; n <= hv::kMaxNodes; ++n)
            s += Log(n) + "|" + std::to_string(hv::NodeHands[size_t(n)]) + "|" +
                 std::to_string(hv::NodeTimers[size_t(n)].StartTics) + "|";
        return s + std::to_string(hv::Calls_Total);
    }
    hv::NodeTalkEffect Send(uint16_t id, uint16_t node, std::string_view text) {
        return hv::DispatchNodeTalk(id, node, text, &board);
    }

    LaunchHome home;
    int32_t now = kNow;
    uint32_t ms = 1000000;
    hv::BoardList board;
};

TEST_F(NodeMessages, LogLines) {
    Send(hv::NT_Log, 3, "USER ON");
    Send(hv::NT_Log, 3, "");
    Send(hv::NT_Log, 3, "*");
    // An empty text still gets its time stamp, while "*" alone writes a blank line and a date row
    // in place of a stamped line.
    EXPECT_EQ(Log(3), "> 14:02:07  USER ON\r\n"
                      "> 14:02:07  \r\n"
                      " \r\n"
                      "----------  2:02pm Mar 8, 2024.\r\n");
    EXPECT_EQ(Log(2), "");
}

// Control characters from a node become blanks: a CR LF in a log text
// would write a forged line, time stamp and all, into the node's log.
TEST_F(NodeMessages, ControlCharactersInLogAndCaptionTextsBecomeBlanks) {
    Send(hv::NT_Log, 3, "caller\r\n> 00:00:00  SYSOP logged on\tnow\x7f");
    // One blank for each character, so CR LF leaves two. In the caption only the escape byte goes;
    // the harmless "[2J" behind it stays.
    EXPECT_EQ(Log(3), "> 14:02:07  caller  > 00:00:00  SYSOP logged on now \r\n");
    Send(hv::NT_Caption, 4, "Bob\r\nEve\x1b[2J");
    EXPECT_EQ(Line(4).Name, "Bob  Eve [2J");
}

TEST_F(NodeMessages, ALongLogTextIsCutTo255Characters) {
    Send(hv::NT_Log, 1, std::string(255, 'x'));
    // The limit of 255 holds for the whole line: the stamp "> 14:02:07  " takes 12, which leaves
    // 243 for the text. CR LF comes on top.
    EXPECT_EQ(Log(1), "> 14:02:07  " + std::string(255 - 12, 'x') + "\r\n");
}

TEST_F(NodeMessages, CaptionAndTasksChangeTheBoardLine) {
    hv::NodeTalkEffect e = Send(hv::NT_Caption, 17, std::string(200, 'c'));
    EXPECT_EQ(e.boardLine, 17);
    EXPECT_EQ(Line(17).Name, std::string(128, 'c'));
    e = Send(hv::NT_Tasks, 17, "001A");
    EXPECT_EQ(e.boardLine, 17);
    // The count is read as hexadecimal: "001A" is 26. The caption set before it stays.
    EXPECT_EQ(Line(17).Tasks, 0x1A);
    EXPECT_EQ(Line(17).Name, std::string(128, 'c'));
    // Node 32 has its line too.
    Send(hv::NT_Caption, 32, "Bob: Reading mail");
    EXPECT_EQ(Line(32).Name, "Bob: Reading mail");
}

TEST_F(NodeMessages, RegistrationKeepsAHandleOtherProgramsCanHave) {
    Send(hv::NT_Register, 4, "2F41");
    EXPECT_EQ(hv::NodeHands[4], 0x2F41);
    Send(hv::NT_Register, 5, "0005"); // a window inside the launcher: not a node's
    EXPECT_EQ(hv::NodeHands[5], 0);
    Send(hv::NT_Register, 5, "FFFF");
    EXPECT_EQ(hv::NodeHands[5], 0);
    Send(hv::NT_Register, 4, "0000"); // registers nothing
    // Unlike a handle never stored, this one was 2F41 before: a zero removes it.
    EXPECT_EQ(hv::NodeHands[4], 0);
}

TEST_F(NodeMessages, ClockRestartsOnStartAndStopTime) {
    Send(hv::NT_Caption, 2, "Alice");
    // 180500 ms are 3 whole minutes; the odd half second is dropped.
    ms += 3 * 60 * 1000 + 500;
    EXPECT_EQ(hv::NodeMinutes(2), 3);
    EXPECT_EQ(hv::UpdateBoardMinutes(board), std::vector<int>{2}); // node 1 has no caption
    EXPECT_EQ(Line(2).Time, 3);
    // Only nodes whose minutes differ from those on the board are returned, so a second call at
    // the same time has nothing to redraw.
    EXPECT_TRUE(hv::UpdateBoardMinutes(board).empty());
    Send(hv::NT_StartTime, 2, "");
    EXPECT_EQ(hv::NodeMinutes(2), 0);
    ms += 61 * 1000;
    Send(hv::NT_StopTime, 2, "");
    EXPECT_EQ(hv::NodeMinutes(2), 0);
    // The two restarts left the board line at 3; it drops to 0 only with this update, and that
    // counts as a change.
    EXPECT_EQ(hv::UpdateBoardMinutes(board), std::vector<int>{2});
    EXPECT_EQ(Line(2).Time, 0);
}

TEST_F(NodeMessages, NewCallCountsAndAsksForTheCounters) {
    // Calls_Total is a global, so it is first brought in line with this test's home, which has no
    // CALLSTAT.INI. One call then makes it 1.
    hv::GetCalls();
    hv::NodeTalkEffect e = Send(hv::NT_NewCall, 9, "");
    EXPECT_TRUE(e.counters);
    EXPECT_EQ(e.boardLine, 0);
    EXPECT_EQ(hv::Calls_Total, 1);
}

TEST_F(NodeMessages, IgnoredIdsAndForeignNodesChangeNothing) {
    Send(hv::NT_Caption, 1, "Alice");
    Send(hv::NT_Log, 1, "hello");
    Send(hv::NT_Register, 1, "2F41");
    const std::string before = State();
    // Two minutes pass so that a clock restarted by mistake would get another start value and show
    // up in State. The handle sent below, 2F42, differs from the registered 2F41 for the same
    // reason.
    ms += 120000;
    for (uint16_t id : std::initializer_list<uint16_t>{hv::NT_CloseNode, hv::NT_LinkTo, hv::NT_StartLog, hv::NT_StopLog, hv::NT_Beat, uint16_t(12),
                        uint16_t(0xFFFF)}) {
        hv::NodeTalkEffect e = Send(id, 1, "2F42");
        EXPECT_EQ(e.boardLine, 0) << id;
        EXPECT_FALSE(e.counters) << id;
    }
    for (uint16_t node : std::initializer_list<uint16_t>{0, 33, 0xFFFF})
        for (uint16_t id : std::initializer_list<uint16_t>{hv::NT_Log, hv::NT_Caption, hv::NT_Tasks, hv::NT_StartTime, hv::NT_NewCall, hv::NT_Register}) {
            hv::NodeTalkEffect e = Send(id, node, "*0001");
            EXPECT_EQ(e.boardLine, 0);
            EXPECT_FALSE(e.counters);
        }
    EXPECT_EQ(State(), before);
    // A call from a node number outside 1 to 32 must not be counted on disk either.
    EXPECT_FALSE(home.exists("CALLSTAT.INI"));
}

TEST_F(NodeMessages, NodeLogsAreAppendedToTheirFiles) {
    home.write("NODE2.LOG", "old\r\n");
    Send(hv::NT_Log, 2, "one");
    EXPECT_TRUE(hv::WriteNodeLog(2));
    EXPECT_TRUE(hv::WriteNodeLog(3)); // empty: no file
    EXPECT_EQ(home.read("NODE2.LOG"), "old\r\n> 14:02:07  one\r\n");
    EXPECT_FALSE(home.exists("NODE3.LOG"));
    // Writing empties the log in memory, so the next write does not append the same lines again.
    EXPECT_EQ(Log(2), "");
}

TEST_F(NodeMessages, ALogAtItsLimitGoesToItsFileAndNoLineIsLost) {
    std::string want;
    const std::string text(200, 'y');
    int lines = 0;
    // Each line has 12 + 200 + 2 = 214 bytes. Three times the limit makes the log spill to its
    // file more than once along the way.
    while (want.size() < 3 * size_t(hv::kNodeLogLimit)) {
        Send(hv::NT_Log, 6, text);
        want += "> 14:02:07  " + text + "\r\n";
        ++lines;
        ASSERT_LE(hv::NodeLogs[6]->ActiveSize, hv::kNodeLogLimit);
    }
    // At least three limits were sent and at most one is still in memory, so more than two must be
    // in the file before the last write. That write adds the rest, and the comparison shows that
    // order and line ends survived each spill.
    EXPECT_GT(home.read("NODE6.LOG").size(), 2 * size_t(hv::kNodeLogLimit));
    EXPECT_TRUE(hv::WriteNodeLog(6));
    EXPECT_EQ(home.read("NODE6.LOG"), want) << lines << " lines";
}

} // namespace
