// Owned windows (a main window's pop-ups): the window manager's transient
// windows of their owner, on screen with it, and without a close when their
// style has no system menu.
#include "Fixture.h"

#include "platform/qt/QtHost.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>

namespace hv::test {
namespace {

QWidget* Toolkit(HWND h) { return qt::CanvasOf(win::FindRec(h))->window(); }

class OwnedTest : public HarnessTest {
protected:
    void SetUp() override {
        HarnessTest::SetUp();
        // As the designer makes them: the pop-ups are made, visible, while
        // the main window is set up, before it is shown.
        main = new ScriptWindow(nullptr, "Main", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200);
        palette = new ScriptWindow(main, "Color", WS_POPUP | WS_VISIBLE | WS_CAPTION, 320, 10, 101, 19 + 120);
        picker = new ScriptWindow(main, "Pick", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 10, 230, 200, 100);
        ASSERT_TRUE(main->Create());
        harness::RunUntilIdle();
    }
    ScriptWindow *main, *palette, *picker;
};

TEST_F(OwnedTest, OwnedWindowsComeOnScreenWithTheirOwnerAsItsTransients) {
    // Visible as far as the program is concerned, but not on screen before
    // their owner: a window manager would not take them as its transients.
    EXPECT_TRUE(IsWindowVisible(palette->HWindow));
    EXPECT_FALSE(Toolkit(palette->HWindow)->isVisible());
    EXPECT_FALSE(Toolkit(picker->HWindow)->isVisible());
    ShowWindow(main->HWindow, SW_SHOWNORMAL);
    for (ScriptWindow* owned : {palette, picker}) {
        QWidget* w = Toolkit(owned->HWindow);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowType(), Qt::Dialog); // the type that carries the transient hint
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(), Toolkit(main->HWindow)->windowHandle());
    }
    EXPECT_EQ(Toolkit(main->HWindow)->windowType(), Qt::Window);
}

// Without a system menu there is no close: the window manager draws no frame
// (it would give a close button), the layer draws the border and caption,
// and a close request is refused. With a system menu the window manager's
// frame and close stay.
TEST_F(OwnedTest, AWindowWithoutASystemMenuHasNoClose) {
    ShowWindow(main->HWindow, SW_SHOWNORMAL);
    harness::RunUntilIdle();
    QWidget* pal = Toolkit(palette->HWindow);
    EXPECT_TRUE(pal->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(pal->size(), QSize(101, 19 + 120)); // the outer size, frame and caption drawn in it
    QImage shown = pal->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(QColor(shown.pixel(0, 0)), QColor(Qt::black));            // the border
    EXPECT_EQ(QColor(shown.pixel(3, 10)), QColor(0, 0, 128));            // the caption
    EXPECT_EQ(win::ColorOf(shown.pixel(1 + 5, 20 + 5)), harness::Composed(palette->HWindow).At(5, 5));
    QCloseEvent close;
    QCoreApplication::sendEvent(pal, &close);
    harness::RunUntilIdle();
    EXPECT_TRUE(IsWindow(palette->HWindow));
    EXPECT_EQ(palette->Count(WM_CLOSE), 0);

    const HWND pickHandle = picker->HWindow; // the window object goes with its window
    QWidget* pick = Toolkit(pickHandle);
    EXPECT_FALSE(pick->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(pick->windowFlags() & Qt::WindowCloseButtonHint);
    QCloseEvent close2;
    QCoreApplication::sendEvent(pick, &close2);
    harness::RunUntilIdle();
    EXPECT_FALSE(IsWindow(pickHandle));
}

} // namespace
} // namespace hv::test
