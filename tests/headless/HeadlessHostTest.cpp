// The window system on the host without a desktop: windows are made,
// painted and given input as on the toolkit's host, the loop waits on the
// watched descriptors, text has metrics and no pixels, a dialog a person
// would answer is cancelled, and the toolkit never starts.
#include "platform/Testing.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

namespace hv {
namespace {

class Painted : public TWindow {
public:
    Painted() : TWindow(nullptr, "Painted") {
        Attr.Style = WS_POPUP | WS_VISIBLE;
        Attr.X = Attr.Y = 0;
        Attr.W = 40;
        Attr.H = 30;
    }
    int clicks = 0;
    std::string GetClassName() override { return "HEADLESS"; }
    void Paint(HDC dc, PAINTSTRUCT&) override {
        RECT r{5, 5, 15, 15};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &r, red);
        DeleteObject(red);
        SetBkMode(dc, TRANSPARENT);
        TextOut(dc, 20, 5, "abc");
    }
    void WndProc(TMessage& msg) override {
        if (msg.Message == WM_LBUTTONDOWN)
            ++clicks;
        TWindow::WndProc(msg);
    }
};

class HeadlessHost : public ::testing::Test {
protected:
    void SetUp() override { harness::Start(); }
    void TearDown() override { harness::Reset(); }
};

TEST_F(HeadlessHost, WindowsArePaintedAndTakeInputWithoutTheToolkit) {
    auto* w = new Painted;
    ASSERT_TRUE(w->Create());
    harness::RunUntilIdle();
    EXPECT_TRUE(IsOffscreen());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(harness::Pixel(w->HWindow, 10, 10), RGB(255, 0, 0));
    // Text has no pixels here: the white around the box stays white.
    for (int x = 20; x < 40; ++x)
        EXPECT_EQ(harness::Pixel(w->HWindow, x, 10), RGB(255, 255, 255)) << x;
    harness::Click(w->HWindow, 3, 3);
    harness::RunUntilIdle();
    EXPECT_EQ(w->clicks, 1);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST_F(HeadlessHost, TextHasACellAndHalfAsWideCharacters) {
    HDC dc = CreateCompatibleDC(HDC{});
    LOGFONT lf;
    lf.lfHeight = 20;
    lf.lfFaceName = "Arial";
    HFONT font = CreateFontIndirect(&lf);
    HFONT old = SelectObject(dc, font);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint(dc, "four", &size));
    EXPECT_EQ(size.cx, 40);
    EXPECT_EQ(size.cy, 20);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, 20);
    EXPECT_EQ(GetTextFace(dc), "Arial");
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST_F(HeadlessHost, TheLoopRunsWhatAWatchedDescriptorBrings) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int reads = 0;
    WatchFd(fds[0], [&] {
        char c;
        if (::read(fds[0], &c, 1) == 1)
            ++reads;
    });
    harness::RunUntilIdle();
    EXPECT_EQ(reads, 0);
    ASSERT_EQ(::write(fds[1], "xy", 2), 2);
    harness::RunUntilIdle();
    EXPECT_EQ(reads, 2); // the descriptor is watched again after each callback
    UnwatchFd(fds[0]);
    ASSERT_EQ(::write(fds[1], "z", 1), 1);
    harness::RunUntilIdle();
    EXPECT_EQ(reads, 2);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(HeadlessHost, ADialogForAPersonIsCancelled) {
    harness::SetInteractiveDialogs(true); // not answered from a list: a person would be asked
    EXPECT_EQ(MessageBox(0, "Save the changes?", "Question", MB_YESNOCANCEL), IDCANCEL);
    ASSERT_EQ(harness::DialogLog().size(), 1u);
    EXPECT_EQ(harness::DialogLog()[0], "MessageBox \"Question\": Save the changes? -> cancelled (Cancel)");
}

} // namespace
} // namespace hv
