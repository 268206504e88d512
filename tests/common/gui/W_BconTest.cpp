// The drawn controls: buttons (mouse behaviour, notifications, the pressed
// look, frames), the picture button, the icon chooser strip and the
// progress bar.
#include "EngineFixture.h"

#include "common/core/W_Vars.h"
#include "common/gui/W_Bcon.h"

using namespace hv;
using hvtest::EngineTest;
using hvtest::MakeLibrary;

namespace {

// A top-level window that keeps what reaches it from WM_USER on.
class ParentWin : public hvtest::TopLevel {
public:
    ParentWin() : TopLevel("Parent", 420, 300) {}
    // Copies taken in order of arrival, so a test can check how many notifications came and what
    // they carried after they have been handled.
    std::vector<TMessage> got;
    void WndProc(TMessage& m) override {
        // Paint, mouse and other system messages lie below WM_USER and are left out, so an empty
        // list means that no control has reported anything.
        if (m.Message >= WM_USER)
            got.push_back(m);
        TWindow::WndProc(m);
    }
};

// Each test starts with a running engine and a created parent window. It then builds its control
// through Make, drives it with simulated mouse input, lets the queue run dry and checks pixels,
// fields or the parent's messages.
class ControlTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        parent = new ParentWin;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no control is built on
        // a parent that has no window.
        ASSERT_TRUE(parent->Create());
    }
    template <class T>
    T* Make(T* control) {
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_TRUE(control->Create());
        // Creation leaves messages in the queue. Running them here gets the first paint done, so
        // the caller can read pixels at once and finds no update region left over.
        harness::RunUntilIdle();
        return control;
    }
    COLORREF At(TWindow* w, int x, int y) { return harness::Pixel(w->HWindow, x, y); }
    ParentWin* parent = nullptr;
};

} // namespace

// --- push buttons ---------------------------------------------------------------------------

TEST_F(ControlTest, ButtonsAreChildWindowsOfTheirClassesAndPlaces) {
    auto* text = Make(new TextButtonObj(parent, "LOG", "Node Log", 436, 62, 538, 90));
    auto* beside = Make(new BesideButtonObj(parent, 0x0A, "0", "Node Launcher", 7, 7, 173, 47));
    auto* bit = Make(new BitButtonObj(parent, 103, 1, 2, -5, -5, 186, 5, 211, 20));
    EXPECT_EQ(text->GetClassName(), "ICONBUTWINDOW");
    EXPECT_EQ(beside->GetClassName(), "ICONBUTWINDOW");
    EXPECT_EQ(bit->GetClassName(), "BITBUTWINDOW");
    EXPECT_EQ(GetWindowText(text->HWindow), "BABY WINDOW");
    EXPECT_EQ(text->Attr.Style, WS_CHILD | WS_VISIBLE | WS_SYSMENU);
    EXPECT_EQ(text->Attr.ExStyle, WS_EX_TRANSPARENT);
    // A picture button's handle is its number written as text: 103 becomes "103".
    EXPECT_EQ(bit->BHandle, "103");
    EXPECT_EQ(text->BStyle, 'B');
    RECT r;
    GetClientRect(text->HWindow, &r);
    // The last four arguments are corners and both count as inside: 538 - 436 + 1 = 103 wide and
    // 90 - 62 + 1 = 29 high.
    EXPECT_EQ(r.right, 103);
    EXPECT_EQ(r.bottom, 29);
    GetWindowRect(text->HWindow, &r);
    POINT p{r.left, r.top};
    // GetWindowRect answers in screen coordinates. The place given to the constructor is relative
    // to the parent's client area, so the point is converted before the comparison.
    ScreenToClient(parent->HWindow, &p);
    EXPECT_EQ(p, (POINT{436, 62}));
    WNDCLASS wc;
    text->GetWindowClass(wc);
    // Without CS_DBLCLKS Windows sends no double-click messages to the window. The missing
    // background brush means that Windows does not erase the button before it paints itself.
    EXPECT_EQ(wc.style, CS_DBLCLKS);
    EXPECT_FALSE(wc.hbrBackground);
}

TEST_F(ControlTest, PressDragOutDragInReleaseGivesOneClick) {
    auto* b = Make(new TextButtonObj(parent, "CLOSE1", "Close Node", 10, 10, 112, 38));
    // Only this message is logged, so the log's length further down is the number of clicks.
    harness::StartMessageLog({WM_BUTTONCLICK});
    harness::MouseDown(b->HWindow, 50, 14);
    harness::RunUntilIdle();
    EXPECT_TRUE(b->Down);
    EXPECT_TRUE(b->Hot);
    // With the capture held, the button also receives the moves and the release that happen
    // outside its window.
    EXPECT_EQ(GetCapture(), b->HWindow);
    EXPECT_EQ(At(b, 1, 1), GetPalRGB(8)) << "pressed: dark top-left";
    // The outermost pixel column counts as outside.
    harness::MouseMove(b->HWindow, 0, 14);
    harness::RunUntilIdle();
    EXPECT_FALSE(b->Hot);
    EXPECT_EQ(At(b, 1, 1), GetPalRGB(15)) << "the face springs back";
    // Point (1, 1) is the first one that counts as inside, directly next to the column tried
    // above.
    harness::MouseMove(b->HWindow, 1, 1);
    harness::RunUntilIdle();
    EXPECT_TRUE(b->Hot);
    EXPECT_EQ(At(b, 1, 1), GetPalRGB(8));
    // The pointer goes far outside and comes back before the release. Only the place of the
    // release decides, so this is still a click.
    harness::MouseMove(b->HWindow, 300, 200);
    harness::MouseMove(b->HWindow, 60, 20);
    harness::MouseUp(b->HWindow, 60, 20);
    harness::RunUntilIdle();
    EXPECT_FALSE(b->Down);
    EXPECT_FALSE(b->Hot);
    EXPECT_EQ(GetCapture(), 0);
    std::vector<harness::MsgRecord> log = harness::StopMessageLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].hwnd, parent->HWindow);
    EXPECT_EQ(log[0].wParam, 0);
    // The parent tells its buttons apart by the checksum of the handle string, here "CLOSE1", and
    // not by the caption "Close Node".
    EXPECT_EQ(log[0].lParam, StringCRC("CLOSE1"));
    EXPECT_FALSE(log[0].sent) << "posted";
    EXPECT_EQ(At(b, 1, 1), GetPalRGB(15));
}

TEST_F(ControlTest, ReleaseOutsideIsNoClickAndADoubleClickIsOne) {
    auto* b = Make(new BesideButtonObj(parent, 0, "3", "Editor", 7, 7, 173, 47));
    harness::MouseDown(b->HWindow, 20, 20);
    harness::MouseMove(b->HWindow, 167, 20); // x = width: outside
    harness::MouseUp(b->HWindow, 167, 20);
    harness::RunUntilIdle();
    // The press began inside, but the release at column 167 of a button 173 - 7 + 1 = 167 wide is
    // outside, so the parent hears nothing.
    EXPECT_TRUE(parent->got.empty());
    EXPECT_FALSE(b->Down);
    harness::DoubleClick(b->HWindow, 20, 20);
    harness::RunUntilIdle();
    // Because of CS_DBLCLKS the second press arrives as WM_LBUTTONDBLCLK and not as another
    // WM_LBUTTONDOWN. Both presses together must leave one notification.
    ASSERT_EQ(parent->got.size(), 1u);
    EXPECT_EQ(parent->got[0].Message, WM_BUTTONCLICK);
    EXPECT_EQ(parent->got[0].LParam, StringCRC("3"));
}

TEST_F(ControlTest, ThePressedLookMovesTheFacesPixelsTwoRightAndDown) {
    auto* b = Make(new TextButtonObj(parent, "OPEN1", "Open Node", 10, 10, 112, 38));
    // This picture of the released button is the reference for the shifted face below and for the
    // restored face at the end.
    const harness::Image up = harness::SurfaceImage(b->HWindow);
    harness::MouseDown(b->HWindow, 50, 14);
    harness::RunUntilIdle();
    const harness::Image down = harness::SurfaceImage(b->HWindow);
    const int W = up.width, H = up.height;
    int text = 0;
    // The button is 103 by 29, so x runs from 5 to 100 and y from 5 to 26, compared with columns 3
    // to 98 and rows 3 to 24 of the released face. The bounds keep the frame rings out on both
    // sides, as those change colour instead of moving.
    for (int y = 5; y <= H - 3; ++y)
        for (int x = 5; x <= W - 3; ++x) {
            ASSERT_EQ(down.At(x, y), up.At(x - 2, y - 2)) << x << "," << y;
            // Counts the black caption pixels in the part compared. On a face without a caption
            // the shift test would pass and prove little.
            text += up.At(x, y) == GetPalRGB(0);
        }
    EXPECT_GT(text, 20) << "the caption is there to move";
    // The pressed bevel: dark and light outer ring, light top-left inner rings.
    EXPECT_EQ(down.At(1, 10), GetPalRGB(8));
    EXPECT_EQ(down.At(W - 2, 10), GetPalRGB(7));
    EXPECT_EQ(down.At(2, 10), GetPalRGB(7));
    harness::MouseUp(b->HWindow, 50, 14);
    harness::RunUntilIdle();
    const harness::Image back = harness::SurfaceImage(b->HWindow);
    // These are the same source pixels, columns 3 to 98 and rows 3 to 24, so the release has to
    // bring back all that the press moved.
    for (int y = 3; y <= H - 5; ++y)
        for (int x = 3; x <= W - 5; ++x)
            ASSERT_EQ(back.At(x, y), up.At(x, y)) << x << "," << y;
}

TEST_F(ControlTest, ReleasedFramesFollowTheScreenDepth) {
    // depth, outer top-left, outer bottom-right, inner top-left, inner bottom-right
    const int table[][5] = {{24, 15, 103, 213, 16}, {8, 15, 103, 213, 16}, {4, 15, 8, 15, 8}};
    for (const auto& row : table) {
        // Set before Make, because the first paint happens there and picks the frame colours by
        // this depth. Depths 24 and 8 share one set, while 4 uses only colours below 16.
        W_RealScreenBPP = row[0];
        auto* b = Make(new BesideButtonObj(parent, 0, "1", "Designer", 7, 47, 173, 87));
        // 173 - 7 + 1 = 167 and 87 - 47 + 1 = 41, with both corners counted.
        const int W = 167, H = 41;
        EXPECT_EQ(At(b, 0, 10), GetPalRGB(0)) << "outline";
        EXPECT_EQ(At(b, 10, H - 1), GetPalRGB(0));
        EXPECT_EQ(At(b, 1, 10), GetPalRGB(row[1])) << row[0];
        EXPECT_EQ(At(b, W - 2, 10), GetPalRGB(row[2])) << row[0];
        EXPECT_EQ(At(b, 2, 10), GetPalRGB(row[3])) << row[0];
        EXPECT_EQ(At(b, 10, H - 3), GetPalRGB(row[4])) << row[0];
        EXPECT_EQ(At(b, 3, 10), GetPalRGB(7)) << "face";
        // Takes the window away, so that the next depth gets a new button in the same place.
        b->Destroy();
    }
    // The depth is a global variable, so it is put back for whatever runs next.
    W_RealScreenBPP = 24;
}

TEST_F(ControlTest, AnActiveTextButtonShowsABlackRingInBothStates) {
    auto* b = Make(new TextButtonObj(parent, "HALT", "Close All", 10, 10, 112, 38));
    b->MakeActive(); // drawn at once, without a paint
    EXPECT_TRUE(b->BoxActive);
    EXPECT_EQ(At(b, 1, 10), GetPalRGB(0));
    // The button is 103 wide: column 102 is the outline, 101 the outer ring and 100 the inner
    // ring.
    EXPECT_EQ(At(b, 101, 10), GetPalRGB(0));
    EXPECT_EQ(At(b, 2, 10), GetPalRGB(213)) << "the inner ring stays";
    harness::MouseDown(b->HWindow, 50, 14);
    harness::RunUntilIdle();
    // Pressed but not active, column 1 would have colour 8. The black ring takes that place, and
    // the dark edge moves one ring inwards to column 2.
    EXPECT_EQ(At(b, 1, 10), GetPalRGB(0));
    EXPECT_EQ(At(b, 2, 10), GetPalRGB(8)) << "pressed and active: dark inner top-left";
    EXPECT_EQ(At(b, 100, 10), GetPalRGB(7));
    harness::MouseUp(b->HWindow, 50, 14);
    harness::RunUntilIdle();
    b->MakeDosile();
    EXPECT_FALSE(b->BoxActive);
    // Read without running the message queue first, so MakeDosile, like MakeActive, has to draw at
    // once.
    EXPECT_EQ(At(b, 1, 10), GetPalRGB(15));
}

TEST(PlateKeys, FeedTextGivesTheNavigationCodes) {
    // The plate has no parent and is never created. FeedText and SetFlag are used here without a
    // window, so the engine fixture is not needed.
    TPlateCon plate(nullptr, "P", "P", 0, 0, 9, 9);
    // character, key class, code
    const int table[][3] = {{9, 0, kFeedNext}, {80, 1, kFeedNext}, {15, 1, kFeedPrevious}, {72, 1, kFeedPrevious},
                            {9, 1, 0},         {80, 0, 0},         {13, 0, 0},             {75, 1, 0}};
    // The same character means different things in the two key classes: 9 gives kFeedNext in class
    // 0 but nothing in class 1, and 80 the other way round. Pairs that are not in the list give 0.
    for (const auto& row : table)
        EXPECT_EQ(plate.FeedText(uint8_t(row[0]), row[1]), row[2]) << row[0] << "/" << row[1];
    plate.SetFlag(true);
    EXPECT_TRUE(plate.Flagged);
}

TEST_F(ControlTest, APlainPlatePostsOnEveryRelease) {
    auto* p = Make(new TPlateCon(parent, "PLATE", "PLATE", 5, 5, 30, 30));
    harness::Click(p->HWindow, 3, 3);
    harness::RunUntilIdle();
    ASSERT_EQ(parent->got.size(), 1u);
    EXPECT_EQ(parent->got[0].LParam, StringCRC("PLATE"));
}

// --- picture buttons -------------------------------------------------------------------------

TEST_F(ControlTest, PictureButtonSwapsIconsAndPostsItsNumber) {
    // Both forms of each icon have the same colour, 12 for the released and 9 for the pressed
    // icon, so the checks do not depend on which form is drawn.
    MakeLibrary(tmp_, "ICONSYS", {{0x2DFD8211, 12, 12}, {0x2DFD89F6, 9, 9}});
    auto* b = Make(new BitButtonObj(parent, 103, 0x2DFD8211, 0x2DFD89F6, -5, -5, 186, 5, 211, 20));
    // The pressed icon is first painted after this switch, so the button cannot count on ICONSYS
    // still being the open library.
    T_ChangeLib("ICONBASE"); // another library open meanwhile
    EXPECT_EQ(At(b, 10, 10), GetPalRGB(12));
    harness::MouseDown(b->HWindow, 10, 10);
    harness::RunUntilIdle();
    EXPECT_EQ(At(b, 10, 10), GetPalRGB(9)) << "the pressed icon, not moved";
    EXPECT_EQ(At(b, 0, 0), GetPalRGB(9)) << "no frame";
    harness::MouseUp(b->HWindow, 10, 10);
    harness::RunUntilIdle();
    EXPECT_EQ(At(b, 10, 10), GetPalRGB(12));
    ASSERT_EQ(parent->got.size(), 1u);
    // Unlike the text buttons, this one puts its number into the message itself: WM_USER + 103,
    // with both parameters 0.
    EXPECT_EQ(parent->got[0].Message, UINT(WM_USER + 103));
    EXPECT_EQ(parent->got[0].WParam, 0);
    EXPECT_EQ(parent->got[0].LParam, 0);
}

// --- the icon chooser strip -----------------------------------------------------------------------

namespace {
constexpr int32_t kIcon0 = 0x30000000, kIcon1 = 0x30000100;
} // namespace

TEST_F(ControlTest, StripShowsTheDeepFormAboveAndThe16ColourFormBelowAtEveryDepth) {
    MakeLibrary(tmp_, "ICONBASE", {{kIcon0, 12, 9}, {kIcon1, 2, 10}});
    for (int depth : {24, 8, 4}) {
        W_RealScreenBPP = depth;
        // Starting each depth with a new cache means that the two hits checked below come from
        // this round's strip and not from the one before.
        FreeIconCache();
        AllocIconCache();
        auto* s = Make(new GetIconSplitObj(parent, "ICONBASE", 50, 5, 256));
        // Columns are 75 pixels wide, so x = 30 lies in the first icon and x = 105, which is 75 +
        // 30, at the same spot in the second.
        EXPECT_EQ(At(s, 30, 10), GetPalRGB(12)) << depth << ": bytes 0 to 1023 above";
        EXPECT_EQ(At(s, 30, 60), GetPalRGB(9)) << depth << ": bytes 1024 to 2047 below";
        EXPECT_EQ(At(s, 105, 10), GetPalRGB(2));
        EXPECT_EQ(At(s, 105, 60), GetPalRGB(10));
        EXPECT_EQ(At(s, 74, 50), GetPalRGB(8)) << "the column line";
        T_IconCacheRec rec;
        // Painting the strip leaves both forms of an icon in the cache, whatever the screen depth
        // is.
        EXPECT_TRUE(IconFromCache(kIcon0, IconForm::Deep, rec));
        EXPECT_TRUE(IconFromCache(kIcon0, IconForm::Colour16, rec));
        s->Destroy();
    }
    W_RealScreenBPP = 24;
}

TEST_F(ControlTest, StripArrowheadsAndHandleBoxMarkTheChoice) {
    MakeLibrary(tmp_, "ICONBASE", {{kIcon0, 12, 9}, {kIcon1, 2, 10}});
    auto* s = Make(new GetIconSplitObj(parent, "ICONBASE", 50, 5, 256));
    EXPECT_EQ(GetWindowText(s->HWindow), "ICON WINDOW");
    EXPECT_EQ(s->Select48, GetIconSplitObj::kSelect256);
    EXPECT_EQ(s->Selected, 0);
    // Column 0: x0 = 22, y0 = 2. The right-pointing arrowhead's base is at
    // x 15, its widest row (5 pixels) at y 16; the left-pointing one's base
    // at x 61.
    auto arrow = [&](int column, int widest, COLORREF c) {
        const int base = 75 * column + 15, back = 75 * column + 61;
        for (int k = -4; k <= 4; ++k) {
            // Row k of an arrowhead is 5 - |k| pixels long: 5 at k = 0, and 1 at k = -4 and k = 4.
            // With the widest row at y 16 the head covers rows 12 to 20.
            const int len = 5 - std::abs(k);
            for (int x = 0; x < len; ++x) {
                EXPECT_EQ(At(s, base + x, widest + k), c) << column << " row " << widest + k;
                EXPECT_EQ(At(s, back - x, widest + k), c) << column << " row " << widest + k;
            }
        }
    };
    // The upper pair belongs to the deep form and the lower pair to the 16-colour form. Only the
    // pair beside the chosen form of the chosen icon is black.
    arrow(0, 16, GetPalRGB(0));
    arrow(0, 62, GetPalRGB(15));
    arrow(1, 16, GetPalRGB(15));
    EXPECT_EQ(At(s, 15 + 5, 16), GetPalRGB(15)) << "the widest row is 5 long";
    // The handle's box: black under the chosen icon, white under the others.
    EXPECT_EQ(At(s, 37, 37), GetPalRGB(0));
    EXPECT_EQ(At(s, 37, 47), GetPalRGB(0));
    EXPECT_EQ(At(s, 37, 48), RGB(255, 255, 255));
    int white = 0;
    // Rows 38 to 46 leave out the box's first and last row, 37 and 47, which were checked above.
    for (int x = 0; x < 75; ++x)
        for (int y = 38; y < 47; ++y)
            white += At(s, x, y) == GetPalRGB(15);
    EXPECT_GT(white, 10) << "the handle's digits in white on black";
    EXPECT_EQ(At(s, 112, 37), GetPalRGB(15));

    // A click in the lower half chooses the 16-colour form of that icon.
    harness::Click(s->HWindow, 80, 46);
    // x = 80 gives column 80 / 75 = 1. Row 46 already belongs to the lower half, while row 45,
    // clicked further down, still belongs to the upper one.
    harness::RunUntilIdle();
    EXPECT_EQ(s->Selected, 1);
    EXPECT_EQ(s->Select48, GetIconSplitObj::kSelect16);
    arrow(1, 62, GetPalRGB(0));
    arrow(1, 16, GetPalRGB(15));
    arrow(0, 16, GetPalRGB(15));
    harness::Click(s->HWindow, 10, 45);
    harness::RunUntilIdle();
    EXPECT_EQ(s->Selected, 0);
    EXPECT_EQ(s->Select48, GetIconSplitObj::kSelect256);
    // A single click only moves the choice inside the strip. The parent is told on a double click.
    EXPECT_TRUE(parent->got.empty());
}

TEST_F(ControlTest, StripDoubleClickReportsFormAndIndex) {
    MakeLibrary(tmp_, "ICONBASE", {{kIcon0, 12, 9}, {kIcon1, 2, 10}});
    auto* s = Make(new GetIconSplitObj(parent, "ICONBASE", 50, 5, 256));
    // Opens a different library, so that the strip has to bring back its own before the parent
    // gets the message.
    T_ChangeLib("ICONSYS");
    harness::StartMessageLog({WM_ICONCHOSEN});
    harness::DoubleClick(s->HWindow, 100, 70);
    harness::RunUntilIdle();
    std::vector<harness::MsgRecord> log = harness::StopMessageLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].hwnd, parent->HWindow);
    // The point (100, 70) lies in column 100 / 75 = 1 and in the lower half, hence the 16-colour
    // form and index 1.
    EXPECT_EQ(log[0].wParam, GetIconSplitObj::kSelect16);
    EXPECT_EQ(log[0].lParam, 1);
    EXPECT_FALSE(log[0].sent);
    EXPECT_EQ(LibName, "ICONBASE") << "the strip's library is the open one for the parent";
}

TEST_F(ControlTest, StripSelectionIsClampedAndTheScrollRangeDoesNotWrap) {
    MakeLibrary(tmp_, "ICONBASE", {{kIcon0, 12, 9}, {kIcon1, 2, 10}});
    auto* s = Make(new GetIconSplitObj(parent, "ICONBASE", 50, 5, 256));
    EXPECT_EQ(s->Scroller->XRange, 0) << "two icons fit";
    // Set directly to an icon that does not exist. With two icons the highest index is 1, and the
    // repaint brings the value down to it.
    s->Selected = 7;
    s->Invalidate(false);
    harness::RunUntilIdle();
    EXPECT_EQ(s->Selected, 1);
    // 1000 icons: 75,000 pixels of strip, beyond 16 bits.
    IconLibrary lib;
    ASSERT_TRUE(lib.Open(tmp_.dir(), "BIG"));
    T_IconDat d;
    d.Idata4.fill(1);
    d.Idata8.fill(1);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(lib.Append(0x40000000 + i, d));
    // Closed before the strip opens the same library by its name.
    lib.Close();
    auto* big = Make(new GetIconSplitObj(parent, "BIG", 50, 120, 256));
    // One scroll step is 15 pixels, and a strip 256 wide shows three whole columns of 75. That
    // gives (75000 - 225) / 15 = 4985 steps.
    EXPECT_EQ(big->Scroller->XRange, (1000 * 75 - 3 * 75) / 15);
    int lo = 0, hi = 0;
    GetScrollRange(big->HWindow, SB_HORZ, &lo, &hi);
    EXPECT_EQ(hi, 4985);
    big->Scroller->ScrollTo(4985, 0);
    harness::RunUntilIdle();
    harness::Click(big->HWindow, 10, 10);
    harness::RunUntilIdle();
    // Step 4985 starts at pixel 74775, and 10 more make 74785. Divided by 75 that is icon 997, the
    // first of the last three.
    EXPECT_EQ(big->Selected, (4985 * 15 + 10) / 75);
}

// --- the progress bar --------------------------------------------------------------------------------

TEST_F(ControlTest, ProgressBarPaintsFrameBarAndText) {
    auto* bar = Make(new StatBar(parent, 50, 100, 11, 150, 376, 35));
    EXPECT_EQ(bar->GetClassName(), "STATBARBOX");
    EXPECT_EQ(GetWindowText(bar->HWindow), "StatWin");
    EXPECT_EQ(bar->Percent, 50);
    EXPECT_EQ(bar->KTot, 1);
    // 376 and 35 are a width and a height here, not a corner as for the buttons, so the last
    // column is 375 and the last row 34. The length is f = 50 * 371 / 100 = 185: the done part
    // ends at column 186, two lines follow at 187 and 188, and the rest begins at 189.
    const int X2 = 375, Y2 = 34, f = 50 * (X2 - 4) / 100;
    EXPECT_EQ(At(bar, 0, 10), GetPalRGB(16)) << "sunken frame";
    EXPECT_EQ(At(bar, X2, 10), GetPalRGB(221));
    EXPECT_EQ(At(bar, 10, Y2), GetPalRGB(221));
    EXPECT_EQ(At(bar, 1, 10), GetPalRGB(0)) << "black outline";
    EXPECT_EQ(At(bar, X2 - 1, 10), GetPalRGB(0));
    EXPECT_EQ(At(bar, 10, 5), GetPalRGB(4)) << "the done part";
    EXPECT_EQ(At(bar, f + 1, 5), GetPalRGB(4));
    EXPECT_EQ(At(bar, f + 2, 5), GetPalRGB(0));
    EXPECT_EQ(At(bar, f + 3, 5), GetPalRGB(8));
    EXPECT_EQ(At(bar, f + 4, 5), GetPalRGB(7)) << "the rest";
    EXPECT_EQ(At(bar, X2 - 2, 5), GetPalRGB(7));
    int white = 0;
    for (int y = 2; y < Y2 - 1; ++y)
        for (int x = 2; x < X2 - 1; ++x)
            white += At(bar, x, y) == GetPalRGB(15);
    EXPECT_GT(white, 10) << "50% in white";
    W_RealScreenBPP = 4;
    // The bar already exists when the depth changes, so its frame colours must be chosen at each
    // paint and not once at creation.
    bar->Invalidate(false);
    harness::RunUntilIdle();
    EXPECT_EQ(At(bar, 0, 10), GetPalRGB(8));
    EXPECT_EQ(At(bar, X2, 10), GetPalRGB(15));
    W_RealScreenBPP = 24;
}

TEST_F(ControlTest, SetProgRepaintsOnlyWhenTheRoundedPercentageChanges) {
    auto* bar = Make(new StatBar(parent, 0, 1000, 11, 150, 376, 35));
    RECT r;
    // Nothing is waiting to be painted after Make, so an update region found later was caused by
    // SetProg.
    EXPECT_FALSE(GetUpdateRect(bar->HWindow, &r, FALSE));
    bar->SetProg(500);
    EXPECT_EQ(bar->Percent, 50);
    EXPECT_TRUE(GetUpdateRect(bar->HWindow, &r, FALSE));
    // The new end lies at f = 185, and the right side of a rectangle is exclusive. Reaching 189
    // therefore covers both lines at 187 and 188; a larger region is accepted too.
    EXPECT_LE(r.left, 185);
    EXPECT_GE(r.right, 189) << "the bar's new end and its two lines";
    harness::RunUntilIdle();
    bar->SetProg(504); // still 50 %
    // 504 of 1000 is 50.4 %, which still comes out as 50, so there is nothing new to show.
    EXPECT_FALSE(GetUpdateRect(bar->HWindow, &r, FALSE));
    EXPECT_EQ(bar->KProg, 0) << "nothing changes at all";
    bar->SetProg(2048);
    // KProg comes out as 2048 / 1024 = 2, although the maximum is only 1000.
    EXPECT_EQ(bar->KProg, 2);
    harness::RunUntilIdle();
    EXPECT_EQ(At(bar, 300, 5), GetPalRGB(4)) << "beyond the maximum the bar is full, not past its frame";
    EXPECT_EQ(At(bar, 375, 5), GetPalRGB(221));
}

TEST_F(ControlTest, SetProgZeroShowsZeroPercentAndAnEmptyBar) {
    auto* bar = Make(new StatBar(parent, 70, 100, 11, 150, 376, 35));
    bar->SetProg(0);
    harness::RunUntilIdle();
    // With a length of 0 the two lines move to columns 2 and 3, directly inside the black outline.
    EXPECT_EQ(At(bar, 2, 5), GetPalRGB(0));
    EXPECT_EQ(At(bar, 3, 5), GetPalRGB(8));
    // At 70 % the bar reached 70 * 371 / 100 = 259, so column 250 was in the done part before.
    EXPECT_EQ(At(bar, 250, 5), GetPalRGB(7)) << "the old bar is gone";
    int white = 0;
    for (int y = 2; y < 33; ++y)
        for (int x = 150; x < 230; ++x)
            white += At(bar, x, y) == GetPalRGB(15);
    EXPECT_GT(white, 5) << "0%";
}

TEST_F(ControlTest, ABarMadeWithMaximum65000ShowsNoText) {
    auto* bar = Make(new StatBar(parent, 32500, 65000, 11, 150, 376, 35));
    // The maximum 65000 is kept as it is, whereas the bar made with 100 above holds 1 here.
    EXPECT_EQ(bar->KTot, 65000);
    // Goes from 50 % to above 60 %, so the bar is really painted again before the search for text.
    bar->SetProg(40000);
    harness::RunUntilIdle();
    // Covers all that lies inside the frame and the outline. Colour 15 is the text's colour, so a
    // single such pixel would be part of a caption.
    for (int y = 2; y < 33; ++y)
        for (int x = 2; x < 374; ++x)
            ASSERT_NE(At(bar, x, y), GetPalRGB(15)) << x << "," << y;
    // Nothing to do: an empty bar, not a division by zero.
    auto* none = Make(new StatBar(parent, 0, 0, 11, 190, 376, 35));
    EXPECT_EQ(none->Percent, 0);
    none->SetProg(10);
    EXPECT_EQ(none->Percent, 0);
}
