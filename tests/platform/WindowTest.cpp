// Windows, messages and painting: order of sent and posted messages, the
// update region and erasing, destruction inside a handler, handles,
// geometry, scrolling, timers, memory blocks and descriptors.
#include "Fixture.h"

#include "common/core/Pump.h"

#include <unistd.h>

namespace hv::test {
namespace {

// Adds nothing to HarnessTest but a suite name of its own, and serves as the base to which
// FrameTest adds its parameters.
class WindowTest : public HarnessTest {};

// Message sequences as data: number and whether it was sent.
struct Expected {
    // The number alone would not tell a sent message from a posted one, and several tests here
    // turn on just that difference.
    UINT msg;
    bool sent;
};

// Compares the log with the wanted list entry by entry. The size check is an ASSERT, so a short
// log ends this helper before the loop could index past it; the calling test goes on all the same.
void ExpectSequence(const std::vector<harness::MsgRecord>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].msg, want[i].msg) << "message " << i;
        EXPECT_EQ(got[i].sent, want[i].sent) << "message " << i;
    }
}

TEST_F(WindowTest, PostedMessagesComeAfterSentOnes) {
    ScriptWindow* w = MakeTop();
    harness::RunUntilIdle();
    w->onMessage = [w](TMessage& m) {
        if (m.Message == WM_USER) {
            // Posted before the send on the next line, yet logged after it: the post only joins
            // the queue, while the send runs its handler at once, inside this one.
            PostMessage(w->HWindow, WM_USER + 2, 0, 0);
            m.Result = LRESULT(SendMessage(w->HWindow, WM_USER + 1, 7, 0));
            return true;
        }
        if (m.Message == WM_USER + 1) {
            m.Result = m.WParam * 6;
            return true;
        }
        return m.Message == WM_USER + 2;
    };
    harness::StartMessageLog({WM_USER, WM_USER + 1, WM_USER + 2});
    PostMessage(w->HWindow, WM_USER, 0, 0);
    // Overtakes the WM_USER already waiting in the queue, which is why the log opens with a sent
    // WM_USER + 1. The handler gives 2 * 6 = 12.
    EXPECT_EQ(SendMessage(w->HWindow, WM_USER + 1, 2, 0), 12); // runs before returning
    harness::RunUntilIdle();
    ExpectSequence(harness::StopMessageLog(), {{WM_USER + 1, true}, {WM_USER, false}, {WM_USER + 1, true},
                                              {WM_USER + 2, false}});
    // With no window behind the handle a send yields 0, which a handler could also have answered;
    // only the post reports the failure.
    EXPECT_EQ(SendMessage(0x0ABC, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(0x0ABC, WM_USER, 0, 0));
}

TEST_F(WindowTest, PaintComesOnlyWhenTheQueueIsEmpty) {
    ScriptWindow* w = MakeTop();
    harness::RunUntilIdle();
    harness::StartMessageLog({WM_PAINT, WM_USER});
    // Invalidated before either message is posted, so the paint's last place in the log comes from
    // its rank and not from the order of the calls.
    InvalidateRect(w->HWindow, nullptr, FALSE);
    PostMessage(w->HWindow, WM_USER, 0, 0);
    PostMessage(w->HWindow, WM_USER, 0, 0);
    harness::RunUntilIdle();
    ExpectSequence(harness::StopMessageLog(), {{WM_USER, false}, {WM_USER, false}, {WM_PAINT, false}});
}

TEST_F(WindowTest, InvalidateWithoutErasingKeepsThePixels) {
    const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255);
    ScriptWindow* w = MakeTop(100, 80, 0, /*background=*/true);
    // The first paint fills the window red; once this is false the handler draws nothing, and any
    // later change of a pixel can only come from erasing.
    bool fill = true;
    w->onPaint = [&](HDC dc, PAINTSTRUCT&) {
        if (!fill)
            return;
        HBRUSH b = CreateSolidBrush(red);
        RECT all{0, 0, 100, 80};
        FillRect(dc, &all, b);
        DeleteObject(b);
    };
    harness::RunUntilIdle();
    EXPECT_EQ(harness::Pixel(w->HWindow, 50, 40), red);
    fill = false;
    // Covers x and y from 10 to 29, as right and bottom are exclusive: pixel 20,20 lies in it and
    // pixel 40,40 does not.
    RECT part{10, 10, 30, 30};
    InvalidateRect(w->HWindow, &part, FALSE);
    harness::RunUntilIdle();
    EXPECT_EQ(harness::Pixel(w->HWindow, 20, 20), red);
    InvalidateRect(w->HWindow, &part, TRUE);
    harness::RunUntilIdle();
    EXPECT_EQ(harness::Pixel(w->HWindow, 20, 20), white); // erased to the class background
    EXPECT_EQ(harness::Pixel(w->HWindow, 40, 40), red);   // outside the update region

    // A class without a background brush leaves the pixels as they are.
    ScriptWindow* bare = MakeTop(50, 50, 0, false);
    bare->onPaint = [&](HDC dc, PAINTSTRUCT&) {
        SetPixel(dc, 5, 5, red);
    };
    harness::RunUntilIdle();
    // With no handler left to draw the pixel again, red at 5,5 proves that it outlived an
    // invalidation that asked for erasing.
    bare->onPaint = nullptr;
    InvalidateRect(bare->HWindow, nullptr, TRUE);
    harness::RunUntilIdle();
    EXPECT_EQ(harness::Pixel(bare->HWindow, 5, 5), red);
}

TEST_F(WindowTest, ATransparentChildShowsItsParentWhereItPaintsNothing) {
    const COLORREF green = RGB(0, 128, 0), blue = RGB(0, 0, 255);
    ScriptWindow* parent = MakeTop(100, 80);
    parent->onPaint = [&](HDC dc, PAINTSTRUCT&) {
        HBRUSH b = CreateSolidBrush(green);
        RECT all{0, 0, 100, 80};
        FillRect(dc, &all, b);
        DeleteObject(b);
        SetPixel(dc, 20, 10, blue); // the child's corner lies on it
    };
    // A button's way: no class background, every pixel but its corners painted.
    auto* child = new ScriptWindow(parent, "child", WS_CHILD | WS_VISIBLE, 20, 10, 30, 20);
    child->Attr.ExStyle = WS_EX_TRANSPARENT;
    child->onPaint = [](HDC dc, PAINTSTRUCT&) {
        HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
        // Leaves a ring one pixel wide unpainted in the 30 by 20 child. The checks below look at
        // two corners of that ring.
        RECT inside{1, 1, 29, 19};
        FillRect(dc, &inside, b);
        DeleteObject(b);
    };
    ASSERT_TRUE(child->Create());
    // Without the transparent style the unpainted pixels stay the surface's own.
    auto* plain = new ScriptWindow(parent, "plain", WS_CHILD | WS_VISIBLE, 60, 10, 30, 20);
    ASSERT_TRUE(plain->Create());
    harness::RunUntilIdle();
    // Taken from the composed picture, since a child's see-through pixels show only once it is
    // laid over its parent.
    const harness::Image shot = harness::Composed(parent->HWindow);
    // The child's own 0,0 is the parent's 20,10, the blue pixel. Its last corner 29,19 is the
    // parent's 49,29, plain green, and its 5,5 is the parent's 25,15, inside the red fill.
    EXPECT_EQ(shot.At(20, 10), blue);
    EXPECT_EQ(shot.At(49, 29), green);
    EXPECT_EQ(shot.At(25, 15), RGB(255, 0, 0));
    // The plain child paints nothing either, yet shows white and not the parent's green.
    EXPECT_EQ(shot.At(60, 10), RGB(255, 255, 255));
}

TEST_F(WindowTest, PaintIsClippedToTheUpdateRegion) {
    ScriptWindow* w = MakeTop(100, 80);
    harness::RunUntilIdle();
    PAINTSTRUCT seen{};
    // Both start as the opposite of what is expected, so the test also fails if the paint handler
    // never runs.
    bool visibleIn = false, visibleOut = true;
    RECT clip{};
    w->onPaint = [&](HDC dc, PAINTSTRUCT& ps) {
        seen = ps;
        visibleIn = PtVisible(dc, 12, 12);
        visibleOut = PtVisible(dc, 40, 12);
        GetClipBox(dc, &clip);
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        RECT all{0, 0, 100, 80};
        FillRect(dc, &all, b);
        DeleteObject(b);
    };
    // Two separate squares: the update region is their union, while rcPaint and the clip box are
    // the one rectangle around both, 10,10 to 70,60. Point 40,12 is inside that box but in neither
    // square, so it tells clipping to the region from clipping to the box.
    RECT a{10, 10, 20, 20}, b{60, 50, 70, 60};
    InvalidateRect(w->HWindow, &a, FALSE);
    InvalidateRect(w->HWindow, &b, FALSE);
    harness::RunUntilIdle();
    EXPECT_EQ(seen.rcPaint, (RECT{10, 10, 70, 60}));
    EXPECT_EQ(clip, (RECT{10, 10, 70, 60}));
    EXPECT_TRUE(visibleIn);
    EXPECT_FALSE(visibleOut);
    const COLORREF blue = RGB(0, 0, 255);
    EXPECT_EQ(harness::Pixel(w->HWindow, 15, 15), blue);
    EXPECT_EQ(harness::Pixel(w->HWindow, 65, 55), blue);
    EXPECT_NE(harness::Pixel(w->HWindow, 40, 40), blue);
    // The first square ends before 20, as right and bottom are exclusive, so this pixel stays
    // untouched even though it touches the square's corner.
    EXPECT_NE(harness::Pixel(w->HWindow, 20, 20), blue);
}

// A child that tells its parent about a double click by a sent message; the
// parent destroys it while the child's handler is still running.
class Picker : public ScriptWindow {
public:
    using ScriptWindow::ScriptWindow;
    // Counted up by the test after construction and down by the destructor, so 0 at the end means
    // that the one object was really deleted.
    static int alive;
    // Points to the object itself until the destructor clears it, which lets the handler check
    // after the send that it has not been destroyed yet.
    Picker* self = this;
    ~Picker() override {
        --alive;
        self = nullptr;
    }
};
int Picker::alive = 0;

TEST_F(WindowTest, DestroyInsideTheWindowsOwnHandlerIsSafe) {
    ScriptWindow* parent = MakeTop(200, 200);
    auto* picker = new Picker(parent, "pick", WS_POPUP | WS_CAPTION | WS_VISIBLE, 8, 75, 100, 100);
    ++Picker::alive;
    ASSERT_TRUE(picker->Create());
    // Kept apart because the object's HWindow turns 0 when the window is destroyed, and the handle
    // is still needed for IsWindow.
    const HWND ph = picker->HWindow;
    bool afterSend = false;
    parent->onMessage = [&](TMessage& m) {
        if (m.Message != WM_USER + 403)
            return false;
        DestroyWindow(ph);
        return true;
    };
    picker->onMessage = [&](TMessage& m) {
        if (m.Message != WM_LBUTTONDBLCLK)
            return false;
        // Runs the parent's handler, and with it DestroyWindow, before returning here. This
        // handler then goes on inside an object whose window has gone, so the deletion has to wait
        // until it unwinds.
        SendMessage(parent->HWindow, WM_USER + 403, 0, 42);
        // The window is gone but the object lives until this handler returns.
        afterSend = picker->self == picker && picker->HWindow == 0 && !IsWindow(ph);
        return true;
    };
    PostMessage(ph, WM_LBUTTONDBLCLK, 0, 0);
    harness::RunUntilIdle();
    EXPECT_TRUE(afterSend);
    // Checked after the loop has run dry: the object has outlived its handler but not the test.
    EXPECT_EQ(Picker::alive, 0);
    EXPECT_TRUE(IsWindow(parent->HWindow));
}

TEST_F(WindowTest, AnOwnedWindowIsNoPartOfItsOwnersClientArea) {
    // The area picker's case: an owned window (no WS_CHILD) placed over its
    // owner, then destroyed. Clicks on the owner reach the owner, before and
    // after, and the owner composes without it.
    ScriptWindow* owner = MakeTop(300, 300);
    auto* owned = new ScriptWindow(owner, "owned", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 8, 75, 100, 100);
    ASSERT_TRUE(owned->Create());
    harness::RunUntilIdle();
    // Read as client coordinates, the owned window's numbers span 8 to 108 across and 75 to 175
    // down, which holds 40,120. Were it treated as a child, it would take this click from its
    // owner.
    harness::Click(owner->HWindow, 40, 120);
    harness::RunUntilIdle();
    EXPECT_EQ(owner->Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(owned->Count(WM_LBUTTONDOWN), 0);
    DestroyWindow(owned->HWindow);
    harness::RunUntilIdle();
    // Moves the clock on so that a second click on the same spot does not pair with the first as a
    // double click.
    harness::AdvanceClock(1000);
    harness::Click(owner->HWindow, 40, 120);
    harness::RunUntilIdle();
    EXPECT_EQ(owner->Count(WM_LBUTTONDOWN), 2);
    EXPECT_FALSE(harness::Composed(owner->HWindow).Empty());
}

TEST_F(WindowTest, HandlesAreLocalAndCanBeMadeAddressable) {
    ScriptWindow* a = MakeTop();
    ScriptWindow* b = MakeTop();
    EXPECT_GE(a->HWindow, kFirstLocalHandle);
    EXPECT_LE(b->HWindow, kLastLocalHandle);
    EXPECT_NE(a->HWindow, b->HWindow);
    harness::RunUntilIdle();
    const HWND local = a->HWindow;
    // Queued under the old number on purpose: the handle changes before the loop gets to deliver
    // it.
    PostMessage(local, WM_USER + 5, 1, 2);
    ASSERT_TRUE(ChangeWindowHandle(local, 0x1A2B));
    EXPECT_FALSE(ChangeWindowHandle(b->HWindow, 0x1A2B)); // taken
    EXPECT_FALSE(ChangeWindowHandle(b->HWindow, 0x0800)); // not an addressable handle
    EXPECT_EQ(a->HWindow, 0x1A2B);
    EXPECT_FALSE(IsWindow(local));
    harness::RunUntilIdle();
    EXPECT_EQ(a->Count(WM_USER + 5), 1); // the queued message followed the window

    // A window made with a handle of its own.
    auto* c = new ScriptWindow(nullptr, "c", WS_POPUP, 0, 0, 10, 10);
    // Must be set before Create, which is when the window gets its handle.
    c->WantedHandle = 0x2000;
    ASSERT_TRUE(c->Create());
    EXPECT_EQ(c->HWindow, 0x2000);

    // Messages to handles of other programs go to the router.
    std::vector<std::pair<HWND, bool>> routed;
    // The return value says whether the router took the message, and result carries the answer for
    // a send. So the send to 0x3000 gives 99, and the post to 0x3001 fails because the router
    // turns it down.
    SetRemoteRouter([&](HWND to, UINT, WPARAM, LPARAM, bool posted, LRESULT* result) {
        routed.push_back({to, posted});
        *result = 99;
        return to == 0x3000;
    });
    EXPECT_EQ(SendMessage(0x3000, WM_USER, 0, 0), 99);
    EXPECT_TRUE(PostMessage(0x3000, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessage(0x3001, WM_USER, 0, 0));
    // The router holds a reference to the local routed, so it must be taken out before this test
    // returns.
    SetRemoteRouter(nullptr);
    // Three and not two: the refused post to 0x3001 reached the router as well.
    ASSERT_EQ(routed.size(), 3u);
    EXPECT_EQ(routed[0], std::make_pair(HWND(0x3000), false));
    EXPECT_EQ(routed[1], std::make_pair(HWND(0x3000), true));
}

TEST_F(WindowTest, LocalHandlesComeBackOnlyAfterAllOthers) {
    ScriptWindow* w = MakeTop();
    const HWND first = w->HWindow;
    DestroyWindow(first);
    // The number just freed is not handed out again at once, so a handle still kept somewhere does
    // not suddenly name a different window.
    ScriptWindow* next = MakeTop();
    EXPECT_NE(next->HWindow, first);
}

// Columns: style, outer size, whether a menu is attached, the client size.
struct FrameCase {
    // The outer size w by h goes in, and cw by ch is what GetClientRect must give back for that
    // style.
    DWORD style;
    int w, h;
    bool menu;
    int cw, ch;
};
class FrameTest : public WindowTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTest, ClientAreaIsTheOuterSizeLessTheFrame) {
    const FrameCase& c = GetParam();
    auto* w = new ScriptWindow(nullptr, "f", c.style, 10, 10, c.w, c.h);
    // The menu is attached before Create so that its row is already counted in the first client
    // size.
    if (c.menu) {
        w->Attr.Menu = CreateMenu();
        AppendMenu(w->Attr.Menu, MF_STRING, 1, "&File");
    }
    ASSERT_TRUE(w->Create());
    RECT r;
    GetClientRect(w->HWindow, &r);
    EXPECT_EQ(r.right, c.cw);
    EXPECT_EQ(r.bottom, c.ch);
    // The frame is taken from the inside: whatever the style, the outer rectangle stays as asked
    // for.
    GetWindowRect(w->HWindow, &r);
    EXPECT_EQ(r, (RECT{10, 10, 10 + c.w, 10 + c.h}));
}

// Worked through with a caption of 19, a menu of 18 and a scroll bar of 17: the first row loses a
// border of 1 on each side, 550 - 2 = 548 and 419 - 2 - 19 = 398. The sizing frame takes 4 on each
// side, 550 - 8 = 542 and 400 - 8 - 19 = 373. The designer also loses its menu, 434 - 2 - 19 - 18
// = 395. The last row gives 100 - 2 - 17 = 81.
INSTANTIATE_TEST_SUITE_P(
    Styles, FrameTest,
    ::testing::Values(FrameCase{0x10CA0000, 550, 400 + 19, false, 548, 398},  // launcher main window
                      FrameCase{0x92CC0000, 550, 400, false, 542, 373},       // node log viewer (sizing frame)
                      FrameCase{0x00CA0000, 489, 18 + 19 + 397, true, 487, 395}, // designer, with its menu bar
                      FrameCase{WS_POPUP | WS_VISIBLE, 100, 50, false, 100, 50},
                      FrameCase{WS_POPUP | WS_BORDER | WS_VSCROLL, 100, 50, false, 81, 48}));

TEST_F(WindowTest, ChildWindowsSitInTheParentsClientArea) {
    auto* top = new ScriptWindow(nullptr, "t", 0x10CA0000, 100, 50, 550, 419);
    auto* easel = new ScriptWindow(top, "e", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 20, 353, 353);
    auto* board = new ScriptWindow(top, "b", 0x50A00000, 8, 60, 422, 274);
    ASSERT_TRUE(top->Create()); // children are created with it
    ASSERT_TRUE(easel->HWindow && board->HWindow);
    RECT r;
    GetClientRect(easel->HWindow, &r);
    EXPECT_EQ(r, (RECT{0, 0, 351, 351}));
    GetClientRect(board->HWindow, &r);
    // The border takes one pixel from each side; the vertical scroll bar takes its 17 from the
    // width only.
    EXPECT_EQ(r, (RECT{0, 0, 422 - 2 - 17, 274 - 2}));
    POINT p{0, 0};
    ClientToScreen(easel->HWindow, &p);
    POINT t{0, 0};
    ClientToScreen(top->HWindow, &t);
    // The easel is placed at 20,20 in the parent's client area, and its own border of 1 moves its
    // client origin to 21,21. With the parent's origin at 101,70 that is 122,91 on the screen.
    EXPECT_EQ(p, (POINT{t.x + 21, t.y + 21}));
    EXPECT_EQ(t, (POINT{101, 50 + 19 + 1}));
    EXPECT_EQ(GetParent(easel->HWindow), top->HWindow);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 18);
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetDeviceCaps(HDC{}, BITSPIXEL), 24);
}

TEST_F(WindowTest, EmptyScrollRangeHidesTheBarAndTheClientGrows) {
    auto* w = new ScriptWindow(nullptr, "s", WS_POPUP | WS_BORDER | WS_VSCROLL | WS_VISIBLE, 0, 0, 100, 50);
    ASSERT_TRUE(w->Create());
    harness::RunUntilIdle();
    // Creating the window may already have sent sizes, so the check further down counts from here.
    int sizes = w->Count(WM_SIZE);
    // An empty range, minimum equal to maximum, takes the bar away: the client width goes from 100
    // - 2 - 17 = 81 to 98, and the window hears of it by one WM_SIZE. A real range brings the bar
    // back.
    SetScrollRange(w->HWindow, SB_VERT, 0, 0, TRUE);
    RECT r;
    GetClientRect(w->HWindow, &r);
    EXPECT_EQ(r.right, 98);
    EXPECT_EQ(w->Count(WM_SIZE), sizes + 1);
    SetScrollRange(w->HWindow, SB_VERT, 0, 15, TRUE);
    GetClientRect(w->HWindow, &r);
    EXPECT_EQ(r.right, 81);
    // The return value is the position before the call, not the new one.
    EXPECT_EQ(SetScrollPos(w->HWindow, SB_VERT, 40, TRUE), 0);
    EXPECT_EQ(GetScrollPos(w->HWindow, SB_VERT), 15); // clamped to the range
}

TEST_F(WindowTest, ScrollerWithoutAutoOriginMovesPixelsAndRepaintsTheUncoveredBand) {
    // A list of 10-pixel rows that draws in window coordinates from YPos.
    auto* w = new ScriptWindow(nullptr, "list", WS_POPUP | WS_VSCROLL | WS_VISIBLE, 0, 0, 67, 50);
    w->Scroller = std::make_unique<TScroller>(w, 10, 10, 0, 20);
    // The drawing origin now stays at the window's corner, so the paint handler has to add YPos
    // itself to find the row to draw.
    w->Scroller->AutoOrg = false;
    std::vector<RECT> painted;
    w->onPaint = [&](HDC dc, PAINTSTRUCT& ps) {
        painted.push_back(ps.rcPaint);
        // Draws six rows although only five fit in the height of 50; the sixth is clipped away.
        for (int k = 0; k < 6; ++k) {
            long row = w->Scroller->YPos + k;
            HBRUSH b = CreateSolidBrush(RGB(BYTE(row * 10), 0, 0));
            RECT r{0, k * 10, 50, k * 10 + 10};
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
    };
    ASSERT_TRUE(w->Create());
    harness::RunUntilIdle();
    // Drops the first full paint, so that the list holds only what scrolling causes.
    painted.clear();
    SendMessage(w->HWindow, WM_VSCROLL, SB_LINEDOWN, 0);
    harness::RunUntilIdle();
    EXPECT_EQ(w->Scroller->YPos, 1);
    ASSERT_EQ(painted.size(), 1u);
    // One line is 10 pixels: the old picture moves up by 10, and only y from 40 to 50 is left to
    // draw. The width of 50 is 67 less the bar's 17.
    EXPECT_EQ(painted[0], (RECT{0, 40, 50, 50})); // only the band that scrolled in
    // Each row now shows the next one's shade, 10 at the top to 50 at the bottom. The upper four
    // can only be moved pixels, as the repaint was confined to the last band.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(harness::Pixel(w->HWindow, 5, k * 10 + 5), RGB(BYTE((k + 1) * 10), 0, 0)) << k;
    EXPECT_EQ(GetScrollPos(w->HWindow, SB_VERT), 1);
}

TEST_F(WindowTest, ScrollerWithAutoOriginMovesTheDrawingOrigin) {
    auto* w = new ScriptWindow(nullptr, "strip", WS_POPUP | WS_HSCROLL | WS_VISIBLE, 0, 0, 100, 57);
    w->Scroller = std::make_unique<TScroller>(w, 15, 15, 10, 0);
    w->onPaint = [&](HDC dc, PAINTSTRUCT&) {
        POINT org;
        GetViewportOrgEx(dc, &org);
        SetPixel(dc, 45, 5, RGB(0, 255, 0)); // document coordinates
        // Checked during each paint: the origin moves left by 15 pixels for each unit of XPos.
        EXPECT_EQ(org.x, -15 * w->Scroller->XPos);
    };
    ASSERT_TRUE(w->Create());
    harness::RunUntilIdle();
    EXPECT_EQ(harness::Pixel(w->HWindow, 45, 5), RGB(0, 255, 0));
    w->Scroller->ScrollTo(2, 0);
    harness::RunUntilIdle();
    // Two units of 15 put the origin at -30, so the dot drawn at 45 lands on 45 - 30 = 15 though
    // the handler still uses the same coordinates.
    EXPECT_EQ(harness::Pixel(w->HWindow, 15, 5), RGB(0, 255, 0));
}

TEST_F(WindowTest, TimersFireOnWholeTicksOfTheOldClock) {
    ScriptWindow* w = MakeTop();
    harness::RunUntilIdle();
    // 200 ms is four ticks of 54.925 ms: every 219.7 ms.
    EXPECT_NE(SetTimer(w->HWindow, 0, 200, nullptr), 0u);
    harness::AdvanceClock(219);
    harness::RunUntilIdle();
    EXPECT_EQ(w->Count(WM_TIMER), 0);
    // One more millisecond makes 220, just past the 219.7 of four ticks.
    harness::AdvanceClock(1);
    harness::RunUntilIdle();
    EXPECT_EQ(w->Count(WM_TIMER), 1);
    // Ticks missed while busy come as one.
    harness::AdvanceClock(1000);
    harness::RunUntilIdle();
    // By 1220 ms the periods ending near 439, 659, 879 and 1099 have all passed, yet the count
    // goes up by one only.
    EXPECT_EQ(w->Count(WM_TIMER), 2);
    EXPECT_TRUE(KillTimer(w->HWindow, 0));
    harness::AdvanceClock(1000);
    harness::RunUntilIdle();
    EXPECT_EQ(w->Count(WM_TIMER), 2);

    // A callback runs instead of the window's handler.
    std::vector<UINT> calls;
    SetTimer(w->HWindow, 3, 55, [&](HWND h, UINT msg, UINT id, DWORD) {
        EXPECT_EQ(h, w->HWindow);
        EXPECT_EQ(msg, WM_TIMER);
        calls.push_back(id);
    });
    // Without a window the id asked for does not count: the call returns one of its own, which the
    // callback receives and KillTimer needs.
    UINT own = SetTimer(0, 0, 100, [&](HWND, UINT, UINT id, DWORD) { calls.push_back(1000 + id); });
    EXPECT_NE(own, 0u);
    // The 100 ms timer rounds to two ticks, about 109.85 ms, so 110 is just enough for it as well
    // as for the shorter one.
    harness::AdvanceClock(110);
    harness::RunUntilIdle();
    EXPECT_EQ(calls, (std::vector<UINT>{3, 1000 + own}));
    EXPECT_EQ(w->Count(WM_TIMER), 2);
    KillTimer(0, own);
}

TEST_F(WindowTest, QuitComesAfterPostedMessagesAndUnwindsWinSlice) {
    ScriptWindow* w = MakeTop();
    harness::RunUntilIdle();
    // Asked for before the message is posted, yet the message is still handled: the quit waits
    // until the queue has run empty.
    PostQuitMessage(3);
    PostMessage(w->HWindow, WM_USER, 0, 0);
    harness::RunUntilIdle();
    int code = 0;
    EXPECT_TRUE(harness::QuitSeen(&code));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(w->Count(WM_USER), 1);
    PostQuitMessage(0);
    // Code that calls WinSlice from inside a long task is left by this exception, so it has to
    // hold its resources in a way that survives unwinding.
    EXPECT_THROW(WinSlice(), QuitRequested);
    EXPECT_TRUE(ProgShutDown);
}

TEST_F(WindowTest, GlobalMemoryBlocks) {
    HGLOBAL h = GlobalAlloc(GHND | GMEM_DDESHARE, 258);
    ASSERT_NE(h, 0);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    // The last byte of the 258, zero because GHND includes zero filling.
    EXPECT_EQ(p[257], 0);
    p[0] = 42;
    // False is no failure here: it says that the lock count is back at 0.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalSize(h), 258u);
    // Growing keeps both the handle and the old contents, so the 42 is still there. The block is
    // locked anew below because the earlier pointer may no longer hold.
    ASSERT_EQ(GlobalReAlloc(h, 600, GMEM_ZEROINIT), h);
    EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(h))[0], 42);
    GlobalUnlock(h);
    UINT before = GlobalBlockCount();
    EXPECT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(GlobalBlockCount(), before - 1);
    // GlobalFree answers 0 for success and gives the handle back for failure, so a second free
    // returns h.
    EXPECT_EQ(GlobalFree(h), h); // no longer a block
    EXPECT_EQ(GlobalLock(h), nullptr);
    // 300 shifted by 20 is 314,572,800 bytes, more than one block may have; the call returns 0.
    EXPECT_EQ(GlobalAlloc(0, 300u << 20), 0);
}

TEST_F(WindowTest, WatchedDescriptorsAreServedFromTheLoop) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int reads = 0;
    WatchFd(fds[0], [&] {
        char buf[8];
        // Counts only reads that brought data, so an end of file or an error would not pass for
        // the byte.
        reads += int(::read(fds[0], buf, sizeof buf) > 0);
    });
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    // One pass may come before the descriptor is seen as ready, so the loop tries again, but at
    // most 100 times so that a failure cannot hang the test.
    for (int i = 0; i < 100 && reads == 0; ++i)
        harness::RunUntilIdle();
    EXPECT_EQ(reads, 1);
    UnwatchFd(fds[0]);
    // This byte stays unread in the pipe; the count stays at 1 because the descriptor is no longer
    // watched.
    ASSERT_EQ(::write(fds[1], "y", 1), 1);
    harness::RunUntilIdle();
    EXPECT_EQ(reads, 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(WindowTest, PointersTravelAsTokens) {
    int object = 0;
    // A pointer keeps one token until it is released, so asking twice gives the same value. After
    // the release the token resolves to null, and since a null pointer travels as 0, no object's
    // token may be 0.
    LPARAM t = PtrToParam(&object);
    EXPECT_NE(t, 0);
    EXPECT_EQ(PtrToParam(&object), t);
    EXPECT_EQ(ParamTo<int>(t), &object);
    ReleasePtrParam(&object);
    EXPECT_EQ(ParamToPtr(t), nullptr);
    EXPECT_EQ(PtrToParam(nullptr), 0);
}

} // namespace
} // namespace hv::test
