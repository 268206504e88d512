// The launcher's windows in-process on the headless harness: the main
// window's set-up, its buttons, node messages on the board, the board's
// selection, the load timer and the node log viewer.
#include "launcher/HvLaunch.h"

#include "common/core/W_Vars.h"
#include "common/gui/W_Draw.h"
#include "launcher/CallStat.h"
#include "launcher/LnchBox.h"
#include "launcher/NodeTalk.h"
#include "launcher/Nodes.h"
#include "launcher/Spawn.h"
#include "platform/Testing.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/platform_posix/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using hv::harness::Click;
using hv::harness::RunUntilIdle;

// The middle of each button, in the main window's client area.
constexpr int kButtonX = 487;
constexpr int kLog = 76, kHalt = 110, kClose = 144, kOpen = 178;

class LauncherWindow : public hvtest::LauncherTest {
protected:
    void Open(const std::string& cfg = "[LOAD]\r\n") {
        MakeHome(cfg);
        hv::SetClockForTesting({}, [this] { return ms; });
        OpenWindow({[this](std::string_view t) { boxes.emplace_back(t); },
                    [this](std::string_view c) {
                        starts.emplace_back(c);
                        return uint16_t(33);
                    }});
    }
    hv::ManScrollAreaObj& board() { return *win->NodeScroll; }
    // A message from node `node`, as its program sends it.
    void FromNode(uint16_t node, uint16_t id, const std::string& text) {
        hv::NodeNum = node;
        hv::NT_SendMsg(win->HWindow, id, text);
        hv::NodeNum = hv::NT_LauncherNode;
    }
    void SelectLine(int line) {
        board().Scroller->ScrollTo(0, 0);
        Click(board().HWindow, 10, (line - 1) * hv::ListSpace + 2);
        RunUntilIdle();
        ASSERT_EQ(board().Selected, line);
    }
    void Press(int y) {
        hv::harness::AdvanceClock(1000); // no double click with the press before
        Click(win->HWindow, kButtonX, y);
        RunUntilIdle();
    }
    std::vector<hv::ListBoxObj*> Viewers() {
        std::vector<hv::ListBoxObj*> v;
        for (hv::HWND h : hv::harness::TopLevelWindows())
            if (auto* b = dynamic_cast<hv::ListBoxObj*>(hv::TWindow::FromHandle(h)))
                v.push_back(b);
        return v;
    }
    // A node program: an endpoint served by a thread, registered as node n.
    std::unique_ptr<hvtest::ThreadedReceiver> RegisteredNode(int n) {
        auto r = std::make_unique<hvtest::ThreadedReceiver>();
        r->channel().AcceptMessage(hv::WM_NODETALK, 258, 258);
        uint16_t h = r->channel().OpenEndpoint();
        r->Start();
        FromNode(uint16_t(n), hv::NT_Register, hv::Word2Hex(h));
        EXPECT_EQ(hv::NodeHands[size_t(n)], h);
        return r;
    }

    std::vector<std::string> boxes, starts;
    uint32_t ms = 1000;
};

TEST_F(LauncherWindow, SetUpStartsTheNodesWithTheMachineWideHandle) {
    Open("[LOAD]\r\n3=NODE3\r\nx=NODE1\r\n[NODE3]\r\n");
    EXPECT_GE(win->HWindow, hv::kFirstAddressableHandle);
    EXPECT_EQ(hv::GetWindowText(win->HWindow), "Harborvue Node Launcher v1.00a");
    hv::RECT r;
    hv::GetClientRect(win->HWindow, &r);
    EXPECT_EQ(r.right, 548);
    EXPECT_EQ(r.bottom, 398);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], home->dir() + "HVSRV 3=NODE3 LINK=" + hv::Word2Hex(win->HWindow) + " CFG=" + home->dir());
    EXPECT_EQ(boxes, std::vector<std::string>{"Invalid node definition in HV_CFG.INI\nline 3: x=NODE1"});
    EXPECT_TRUE(home->exists("CALLSTAT.INI")); // read before the nodes start
}

TEST_F(LauncherWindow, NodeMessagesReachTheBoardAndTheCounters) {
    Open();
    FromNode(3, hv::NT_Caption, "Alice Moreau: Reading mail");
    FromNode(3, hv::NT_Tasks, "0002");
    FromNode(17, hv::NT_Caption, std::string(200, 'c'));
    FromNode(33, hv::NT_Caption, "nobody");
    FromNode(3, hv::NT_NewCall, "");
    RunUntilIdle();
    EXPECT_EQ(Line(3).Name, "Alice Moreau: Reading mail");
    EXPECT_EQ(Line(3).Tasks, 2);
    EXPECT_EQ(Line(17).Name, std::string(128, 'c'));
    EXPECT_EQ(hv::Calls_Total, 1);
    EXPECT_EQ(hv::GlobalBlockCount(), 0u);
}

TEST_F(LauncherWindow, BoardClicksSelectEveryNode) {
    Open();
    SelectLine(3);
    Click(board().HWindow, 10, 2 * hv::ListSpace + 2); // the selected line again
    EXPECT_EQ(board().Selected, 3);
    // Scrolled to its end, the board shows its last line, node 32.
    board().Scroller->ScrollTo(0, 1000);
    RunUntilIdle();
    hv::RECT r;
    hv::GetClientRect(board().HWindow, &r);
    Click(board().HWindow, 10, r.bottom - 2);
    RunUntilIdle();
    EXPECT_EQ(board().Selected, 32);
    EXPECT_GE(board().Scroller->YRange, 15);
    Click(board().HWindow, 10, hv::ListSpace + 2);
    RunUntilIdle();
    EXPECT_EQ(board().Selected, int(board().Scroller->YPos) + 2);
    EXPECT_GE(board().Selected, 17);
}

TEST_F(LauncherWindow, CloseNodeAndCloseAll) {
    Open();
    auto n1 = RegisteredNode(1);
    auto n2 = RegisteredNode(2);
    SelectLine(1);
    // The requests are posted: each node has its own when its thread has
    // served it.
    Press(kClose);
    EXPECT_TRUE(hvtest::WaitFor([&] { return n1->Count() == 1; }));
    EXPECT_EQ(hv::NodeHands[1], 0);
    Press(kClose); // no longer registered: nothing
    Press(kHalt);
    EXPECT_TRUE(hvtest::WaitFor([&] { return n2->Count() == 1; }));
    EXPECT_EQ(hv::NodeHands[2], 0);
    Press(kHalt);
    EXPECT_TRUE(hv::WaitForCloseRequests(std::chrono::seconds(10)));
    EXPECT_EQ(n1->Count() + n2->Count(), 2u);
}

TEST_F(LauncherWindow, OpenNodeStartsOnlyAnUnregisteredNode) {
    Open("[LOAD]\r\n3=NODE3\r\n1=NODE3\r\n03=NODE3\r\n[NODE3]\r\n");
    starts.clear();
    SelectLine(3);
    Press(kOpen);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NE(starts[1].find("HVSRV 03=NODE3 LINK="), std::string::npos);
    FromNode(3, hv::NT_Register, "2F41");
    Press(kOpen);
    EXPECT_EQ(starts.size(), 2u);
}

TEST_F(LauncherWindow, NodeLogOpensOneMoreViewerPerPress) {
    Open();
    FromNode(4, hv::NT_Log, "first line, skipped");
    FromNode(4, hv::NT_Log, "USER ON");
    FromNode(4, hv::NT_Log, "*");
    SelectLine(4);
    Press(kLog);
    ASSERT_EQ(Viewers().size(), 1u);
    // Out of the way of the button, as the operator would move it.
    hv::MoveWindow(Viewers()[0]->HWindow, 700, 0, 550, 400, hv::TRUE);
    Press(kLog);
    std::vector<hv::ListBoxObj*> v = Viewers();
    ASSERT_EQ(v.size(), 2u);
    for (hv::ListBoxObj* b : v) {
        EXPECT_EQ(hv::GetWindowText(b->HWindow), "Log Entries for Node #4");
        EXPECT_EQ(b->ListSize, 3);
        hv::lnchbox::T_SListStruct rec;
        ASSERT_TRUE(b->ScrollArea->GetBlock(0, rec));
        EXPECT_EQ(rec.Disp.substr(8), ", USER ON");
        ASSERT_TRUE(b->ScrollArea->GetBlock(2, rec));
        EXPECT_EQ(rec.Disp.substr(0, 7), ",Date: ");
        EXPECT_EQ(rec.ID, 2);
    }
    // A snapshot: later lines do not reach an open viewer.
    FromNode(4, hv::NT_Log, "later");
    EXPECT_EQ(v[0]->ListSize, 3);
}

TEST_F(LauncherWindow, TheViewerOfALogWithOnlyItsFirstLineShowsTwoEmptyRows) {
    Open();
    FromNode(2, hv::NT_Log, "only");
    SelectLine(2);
    Press(kLog);
    ASSERT_EQ(Viewers().size(), 1u);
    hv::ListBoxObj* b = Viewers()[0];
    EXPECT_EQ(b->ListSize, 2);
    hv::lnchbox::T_SListStruct rec;
    ASSERT_TRUE(b->ScrollArea->GetBlock(1, rec));
    EXPECT_EQ(rec.Disp, "");
}

TEST_F(LauncherWindow, TheViewerTakesAtMost4000RowsAndTheKeysStopBeforeTheLast) {
    Open();
    for (int i = 0; i <= 5000; ++i)
        hv::NodeLogLine(5, "line " + std::to_string(i));
    SelectLine(5);
    Press(kLog);
    ASSERT_EQ(Viewers().size(), 1u);
    hv::ListBoxObj* b = Viewers()[0];
    ASSERT_EQ(b->ListSize, 4000);
    hv::lnchbox::T_SListStruct rec;
    ASSERT_TRUE(b->ScrollArea->GetBlock(3999, rec));
    EXPECT_EQ(rec.Disp.substr(8), ", line 4000");
    // A click below the last row in view selects the row there; the arrow
    // keys move one row and stop at row ListSize - 1.
    hv::ScrollAreaObj& list = *b->ScrollArea;
    list.Scroller->ScrollTo(0, 4000);
    RunUntilIdle();
    hv::RECT r;
    hv::GetClientRect(list.HWindow, &r);
    Click(list.HWindow, 20, r.bottom - 2);
    RunUntilIdle();
    EXPECT_EQ(list.Selected, 4000);
    hv::harness::PressKey(b->HWindow, hv::VK_UP);
    RunUntilIdle();
    EXPECT_EQ(list.Selected, 3999);
    hv::SetFocus(list.HWindow); // the keys count wherever the viewer's focus is
    hv::harness::PressKey(b->HWindow, hv::VK_UP);
    RunUntilIdle();
    EXPECT_EQ(list.Selected, 3998);
    hv::harness::PressKey(b->HWindow, hv::VK_DOWN);
    hv::harness::PressKey(b->HWindow, hv::VK_DOWN);
    RunUntilIdle();
    EXPECT_EQ(list.Selected, 3999);
    hv::harness::PressKey(b->HWindow, hv::VK_DOWN, true); // the keypad's arrow is no extended key
    hv::harness::PressKey(b->HWindow, hv::VK_UP, true);
    RunUntilIdle();
    EXPECT_EQ(list.Selected, 3999);
    list.Scroller->ScrollTo(0, 0);
    hv::harness::PressKey(b->HWindow, hv::VK_UP); // scrolls the selection into view
    RunUntilIdle();
    EXPECT_EQ(list.Selected, 3998);
    EXPECT_EQ(list.Scroller->YPos + r.bottom / hv::ListSpace, 3998);
}

TEST_F(LauncherWindow, TheTimerMeasuresAndCountsMinutes) {
    Open();
    FromNode(6, hv::NT_Caption, "Bob");
    FromNode(6, hv::NT_StartTime, "");
    hv::Load.LastMsTime = int32_t(ms);
    for (int tick = 1; tick <= 21; ++tick) {
        ms += tick <= 20 ? 300 : 125000; // then two minutes and more at once
        hv::harness::AdvanceClock(220);
        RunUntilIdle();
        ASSERT_EQ(hv::Load.BeatCount, uint32_t(tick));
    }
    EXPECT_EQ(hv::Load.BeatList[1], 37);
    EXPECT_EQ(hv::Load.BeatList[0], 100);
    EXPECT_EQ(Line(6).Time, hv::NodeMinutes(6));
    EXPECT_GE(Line(6).Time, 2);
    EXPECT_EQ(Line(7).Time, 0); // no caption: no minutes
}

// A few pixels of each part of the main window's paint, in its order.
TEST_F(LauncherWindow, PaintsTheMainWindowAndTheBoard) {
    Open();
    FromNode(2, hv::NT_Caption, "Alice");
    RunUntilIdle();
    const hv::COLORREF grey = hv::RGB(192, 192, 192), dark = hv::RGB(128, 128, 128), white = hv::RGB(255, 255, 255),
                       black = hv::RGB(0, 0, 0);
    const hv::HWND w = win->HWindow;
    EXPECT_EQ(hv::harness::Pixel(w, 3, 50), grey);           // the fill, colour 7
    EXPECT_EQ(hv::harness::Pixel(w, 0, 200), white);         // the outer raised frame's light edge
    EXPECT_EQ(hv::harness::Pixel(w, 1, 200), hv::GetPalRGB(213)); // the inner frame's
    EXPECT_EQ(hv::harness::Pixel(w, 200, 39), dark);         // the etched rule
    EXPECT_EQ(hv::harness::Pixel(w, 200, 40), white);
    EXPECT_EQ(hv::harness::Pixel(w, 7, 200), dark);          // the sunken box around the board
    EXPECT_EQ(hv::harness::Pixel(w, 430, 200), white);
    // Line 1 is selected (white on black), line 2 is not.
    const hv::HWND b = board().HWindow;
    EXPECT_EQ(hv::harness::Pixel(b, 200, 2), black);
    EXPECT_EQ(hv::harness::Pixel(b, 200, hv::ListSpace + 2), white);
    SelectLine(2);
    EXPECT_EQ(hv::harness::Pixel(b, 200, 2), white);
    EXPECT_EQ(hv::harness::Pixel(b, 200, hv::ListSpace + 2), black);
    // The caption is drawn from x 56 on the line of node 2, in white now.
    bool text = false;
    for (int x = 56; x < 100 && !text; ++x)
        for (int y = hv::ListSpace; y < 2 * hv::ListSpace && !text; ++y)
            text = hv::harness::Pixel(b, x, y) == white;
    EXPECT_TRUE(text);
}

TEST_F(LauncherWindow, ALongActivityStopsShortOfTheMinutes) {
    Open();
    FromNode(2, hv::NT_Caption, std::string(120, 'W'));
    RunUntilIdle();
    const hv::HWND b = board().HWindow;
    const hv::COLORREF white = hv::RGB(255, 255, 255);
    const int y2 = hv::ListSpace, y3 = 2 * hv::ListSpace; // nodes 2 and 3, neither selected
    // Node 3 has no caption: the first ink right of x 56 on its line is
    // where its minutes begin.
    int minutes = 0;
    for (int x = 56; x < 316 && !minutes; ++x)
        for (int dy = 0; dy < hv::ListSpace && !minutes; ++dy)
            if (hv::harness::Pixel(b, x, y3 + dy) != white)
                minutes = x;
    ASSERT_GT(minutes, 200);
    // Node 2's line is the same from a little before its minutes on, with
    // a white gap between, and its activity is drawn up to that gap.
    bool ink = false;
    for (int dy = 0; dy < hv::ListSpace; ++dy) {
        for (int x = minutes - 4; x < 380; ++x)
            ASSERT_EQ(hv::harness::Pixel(b, x, y2 + dy), hv::harness::Pixel(b, x, y3 + dy)) << x << "," << dy;
        for (int x = minutes - 40; x < minutes - 12; ++x)
            ink = ink || hv::harness::Pixel(b, x, y2 + dy) != white;
    }
    EXPECT_TRUE(ink);
}

TEST_F(LauncherWindow, PaintsTheViewersColumnHeads) {
    Open();
    FromNode(1, hv::NT_Log, "first");
    FromNode(1, hv::NT_Log, "second");
    Press(kLog);
    ASSERT_EQ(Viewers().size(), 1u);
    const hv::HWND v = Viewers()[0]->HWindow;
    RunUntilIdle();
    EXPECT_EQ(hv::harness::Pixel(v, 3, 3), hv::RGB(192, 192, 192)); // the band, colour 7
    EXPECT_EQ(hv::harness::Pixel(v, 300, 18), hv::RGB(128, 128, 128)); // its line at TopSize - 1
    bool head = false; // "Time" at x 9, in colour 8
    for (int x = 9; x < 40 && !head; ++x)
        for (int y = 1; y < 17 && !head; ++y)
            head = hv::harness::Pixel(v, x, y) == hv::RGB(128, 128, 128);
    EXPECT_TRUE(head);
}

} // namespace
