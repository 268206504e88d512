// Input: capture across a drag, double clicks, key state, scan codes, child
// windows, scroll bars, and the toolkit's events turned into messages.
#include "Fixture.h"

#include "platform/qt/QtHost.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

namespace hv::test {
namespace {

class InputTest : public HarnessTest {
protected:
    // A top-level window with two children side by side: a (10,10) 50x50
    // and b (70,10) 50x50, both with a thin border.
    void SetUp() override {
        HarnessTest::SetUp();
        top = new ScriptWindow(nullptr, "top", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
        a = new ScriptWindow(top, "a", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 50, 50, CS_DBLCLKS);
        b = new ScriptWindow(top, "b", WS_CHILD | WS_VISIBLE | WS_BORDER, 70, 10, 50, 50, 0);
        ASSERT_TRUE(top->Create());
        harness::RunUntilIdle();
        for (ScriptWindow* w : {top, a, b})
            w->seen.clear();
    }
    std::vector<TMessage> Mouse(ScriptWindow* w) {
        std::vector<TMessage> out;
        for (const TMessage& m : w->seen)
            if (m.Message >= WM_MOUSEMOVE && m.Message <= WM_MBUTTONDBLCLK)
                out.push_back(m);
        return out;
    }
    ScriptWindow *top, *a, *b;
};

TEST_F(InputTest, CaptureHoldsTheMouseAcrossADrag) {
    a->onMessage = [&](TMessage& m) {
        if (m.Message == WM_LBUTTONDOWN)
            SetCapture(a->HWindow);
        if (m.Message == WM_LBUTTONUP)
            ReleaseCapture();
        return false;
    };
    // All queued before the loop runs: the capture set by the button-down's
    // handler still decides where the moves go.
    harness::MouseDown(a->HWindow, 5, 5);
    harness::MouseMove(b->HWindow, 10, 20); // over the other child
    harness::MouseUp(b->HWindow, 10, 20);
    harness::MouseMove(b->HWindow, 12, 20); // after the release: to b again
    harness::RunUntilIdle();
    std::vector<TMessage> ma = Mouse(a);
    ASSERT_EQ(ma.size(), 3u);
    EXPECT_EQ(ma[0].Message, WM_LBUTTONDOWN);
    EXPECT_EQ(ma[1].Message, WM_MOUSEMOVE);
    EXPECT_EQ(ma[1].WParam, MK_LBUTTON);
    // b's client (10, 20) in a's client coordinates: 60 to the right.
    EXPECT_EQ(MAKEPOINT(ma[1].LParam), (POINT{70, 20}));
    EXPECT_EQ(ma[2].Message, WM_LBUTTONUP);
    EXPECT_EQ(ma[2].WParam, 0);
    std::vector<TMessage> mb = Mouse(b);
    ASSERT_EQ(mb.size(), 1u);
    EXPECT_EQ(mb[0].Message, WM_MOUSEMOVE);
    EXPECT_EQ(GetCapture(), 0);
}

TEST_F(InputTest, DoubleClicksOnlyForClassesThatAskForThem) {
    harness::DoubleClick(a->HWindow, 5, 5);
    harness::DoubleClick(b->HWindow, 5, 5);
    harness::RunUntilIdle();
    auto kinds = [&](ScriptWindow* w) {
        std::vector<UINT> k;
        for (const TMessage& m : Mouse(w))
            k.push_back(m.Message);
        return k;
    };
    EXPECT_EQ(kinds(a), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    EXPECT_EQ(kinds(b), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    a->seen.clear();
    // A third quick click starts over; a slow second click is a plain press.
    harness::Click(a->HWindow, 5, 5);
    harness::AdvanceClock(GetDoubleClickTime() + 1);
    harness::Click(a->HWindow, 5, 5);
    harness::RunUntilIdle();
    EXPECT_EQ(kinds(a), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(InputTest, KeyStateOfMouseMessages) {
    harness::MouseDown(a->HWindow, 5, 5, harness::Button::Right);
    harness::MouseMove(a->HWindow, 6, 6);
    harness::MouseUp(a->HWindow, 6, 6, harness::Button::Right);
    harness::MouseDown(a->HWindow, 5, 5, harness::Button::Left, MK_SHIFT);
    harness::MouseMove(a->HWindow, 7, 7, MK_SHIFT);
    harness::RunUntilIdle();
    std::vector<TMessage> m = Mouse(a);
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].Message, WM_RBUTTONDOWN);
    EXPECT_EQ(m[0].WParam, MK_RBUTTON);
    EXPECT_EQ(m[1].WParam, MK_RBUTTON);
    EXPECT_EQ(m[2].Message, WM_RBUTTONUP);
    EXPECT_EQ(m[3].WParam, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(m[4].WParam, MK_LBUTTON | MK_SHIFT);
}

TEST_F(InputTest, ClicksGoToTheChildUnderThePointerButNotToItsBorder) {
    harness::Click(top->HWindow, 11, 11); // a's client (0, 0)
    harness::Click(top->HWindow, 10, 10); // a's border
    harness::Click(top->HWindow, 65, 30); // between the children
    harness::RunUntilIdle();
    std::vector<TMessage> ma = Mouse(a);
    ASSERT_EQ(ma.size(), 2u);
    EXPECT_EQ(MAKEPOINT(ma[0].LParam), (POINT{0, 0}));
    std::vector<TMessage> mt = Mouse(top);
    ASSERT_EQ(mt.size(), 2u);
    EXPECT_EQ(MAKEPOINT(mt[0].LParam), (POINT{65, 30}));
}

// Columns: key, from the number pad, the high word of lParam, the character typed.
struct KeyCase {
    int vk;
    bool keypad;
    WORD high;
    int ch; // -1: none
};
class KeyTest : public InputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, KeyDownCarriesTheOldScanCode) {
    const KeyCase& c = GetParam();
    std::string chars = c.ch >= 0 ? std::string(1, char(c.ch)) : std::string();
    harness::PressKey(top->HWindow, c.vk, c.keypad, chars);
    harness::RunUntilIdle();
    std::vector<TMessage> keys;
    for (const TMessage& m : top->seen)
        if (m.Message == WM_KEYDOWN || m.Message == WM_CHAR || m.Message == WM_KEYUP)
            keys.push_back(m);
    ASSERT_EQ(keys.size(), c.ch >= 0 ? 3u : 2u);
    EXPECT_EQ(keys[0].Message, WM_KEYDOWN);
    EXPECT_EQ(keys[0].WParam, c.vk);
    EXPECT_EQ(keys[0].LParamHi(), c.high); // no context, previous-state or transition bits
    EXPECT_EQ(keys[0].LParamLo(), 1);
    if (c.ch >= 0) {
        EXPECT_EQ(keys[1].Message, WM_CHAR);
        EXPECT_EQ(keys[1].WParam, c.ch);
    }
    EXPECT_EQ(keys.back().Message, WM_KEYUP);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTest,
                         ::testing::Values(KeyCase{VK_DELETE, false, 0x153, -1}, KeyCase{VK_UP, false, 0x148, -1},
                                           KeyCase{VK_DOWN, false, 0x150, -1}, KeyCase{VK_DOWN, true, 0x050, -1},
                                           KeyCase{'A', false, 0x01E, 'a'}, KeyCase{VK_RETURN, false, 0x01C, 13},
                                           KeyCase{VK_F1, false, 0x03B, -1}));

TEST_F(InputTest, KeysGoToTheFocusWindow) {
    SetFocus(a->HWindow);
    harness::PressKey(top->HWindow, 'X', false, "x");
    harness::RunUntilIdle();
    EXPECT_EQ(a->Count(WM_CHAR), 1);
    EXPECT_EQ(top->Count(WM_CHAR), 0);
    EXPECT_EQ(a->Count(WM_SETFOCUS), 1);
    EXPECT_EQ(GetFocus(), a->HWindow);
}

TEST_F(InputTest, ScrollBarClicksAndThumbDragsBecomeScrollMessages) {
    auto* list = new ScriptWindow(top, "list", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 130, 0, 60, 100);
    ASSERT_TRUE(list->Create());
    SetScrollRange(list->HWindow, SB_VERT, 0, 10, TRUE);
    harness::RunUntilIdle();
    list->seen.clear();
    // The down arrow is the bar's last 17 pixels: x 43..59 of the window, y 83..99.
    harness::Click(top->HWindow, 130 + 50, 90);
    // Drag the thumb (just below the up arrow) to the bottom.
    harness::MouseDown(top->HWindow, 130 + 50, 20);
    harness::MouseMove(top->HWindow, 130 + 50, 95);
    harness::MouseUp(top->HWindow, 130 + 50, 95);
    harness::RunUntilIdle();
    std::vector<std::pair<WPARAM, int>> scrolls;
    for (const TMessage& m : list->seen)
        if (m.Message == WM_VSCROLL)
            scrolls.push_back({m.WParam, int16_t(m.LParamLo())});
    ASSERT_GE(scrolls.size(), 5u);
    EXPECT_EQ(scrolls[0].first, SB_LINEDOWN);
    EXPECT_EQ(scrolls[1].first, SB_ENDSCROLL);
    EXPECT_EQ(scrolls[2], std::make_pair(WPARAM(SB_THUMBTRACK), 10));
    EXPECT_EQ(scrolls[3], std::make_pair(WPARAM(SB_THUMBPOSITION), 10));
    EXPECT_EQ(scrolls[4].first, SB_ENDSCROLL);
    EXPECT_EQ(Mouse(list).size(), 0u); // the bar keeps its clicks
}

TEST_F(InputTest, DisabledWindowsTakeNoInput) {
    EnableWindow(a->HWindow, FALSE);
    harness::Click(a->HWindow, 5, 5);
    harness::RunUntilIdle();
    EXPECT_TRUE(Mouse(a).empty());
}

TEST_F(InputTest, ToolkitEventsBecomeMessages) {
    QWidget* canvas = qt::CanvasOf(win::FindRec(top->HWindow));
    ASSERT_NE(canvas, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(11 + 4, 11 + 6), QPointF(15, 17), Qt::LeftButton,
                      Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(canvas, &press);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &del);
    QKeyEvent q(QEvent::KeyPress, Qt::Key_Q, Qt::ShiftModifier, QStringLiteral("Q"));
    QCoreApplication::sendEvent(canvas, &q);
    harness::RunUntilIdle();
    std::vector<TMessage> ma = Mouse(a);
    ASSERT_EQ(ma.size(), 1u);
    EXPECT_EQ(ma[0].Message, WM_LBUTTONDOWN);
    EXPECT_EQ(ma[0].WParam, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(MAKEPOINT(ma[0].LParam), (POINT{4, 6}));
    std::vector<TMessage> keys;
    for (const TMessage& m : top->seen)
        if (m.Message == WM_KEYDOWN || m.Message == WM_CHAR)
            keys.push_back(m);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].WParam, VK_DELETE);
    EXPECT_EQ(keys[0].LParamHi(), 0x153);
    EXPECT_EQ(keys[1].WParam, 'Q');
    EXPECT_EQ(keys[1].LParamHi(), 0x10);
    EXPECT_EQ(keys[2].Message, WM_CHAR);
    EXPECT_EQ(keys[2].WParam, 'Q');
}

// The key state follows the real keyboard: a key-up that a menu or another
// widget took, a menu taking the keyboard, and the modifiers each key
// carries. After Alt+F and Escape the next Delete is a plain key again.
TEST_F(InputTest, KeyStateFollowsTheKeyboardAfterAMenuTookIt) {
    QWidget* canvas = qt::CanvasOf(win::FindRec(top->HWindow));
    ASSERT_NE(canvas, nullptr);
    auto send = [](QObject* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, key, mods);
        QCoreApplication::sendEvent(to, &e);
        harness::RunUntilIdle();
    };
    auto lastKey = [&] {
        for (auto it = top->seen.rbegin(); it != top->seen.rend(); ++it)
            if (it->Message == WM_KEYDOWN || it->Message == WM_SYSKEYDOWN)
                return it->Message;
        return UINT(0);
    };
    // Alt held: a system key.
    send(canvas, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_LT(GetKeyState(VK_MENU), 0);
    send(canvas, QEvent::KeyPress, Qt::Key_Delete, Qt::AltModifier);
    EXPECT_EQ(lastKey(), WM_SYSKEYDOWN);
    // A menu takes the keyboard and has Alt's key-up.
    QMenu menu;
    menu.addAction(QStringLiteral("New"));
    menu.popup(QPoint(0, 0));
    harness::RunUntilIdle();
    send(&menu, QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    menu.hide();
    EXPECT_EQ(GetKeyState(VK_MENU), 0);
    send(canvas, QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(lastKey(), WM_KEYDOWN);
    // A key whose key-up another widget had is up; a key's modifiers say
    // which are held even when their own key-downs never came.
    send(canvas, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_LT(GetKeyState('A'), 0);
    send(&menu, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(GetKeyState('A'), 0);
    send(canvas, QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_MENU), 0);
    EXPECT_EQ(lastKey(), WM_SYSKEYDOWN);
    send(canvas, QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(lastKey(), WM_KEYDOWN);
}

} // namespace
} // namespace hv::test
