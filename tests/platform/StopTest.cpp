// A stop request (SIGTERM) while a dialog a person sees is open: the dialog
// ends as cancelled, its wait loop unwinds, and only then does the main
// window close through its normal path; the program's run ends with 0.
#include "Fixture.h"

#include "platform/qt/QtHost.h"
#include "tests/common/core/TempDir.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

#include <csignal>
#include <functional>
#include <unistd.h>

namespace hv::test {
namespace {

enum class Kind { Box, Input, Open, Save, Font };

// Runs one dialog of the kind, owned by `owner`; true when it was confirmed.
bool RunDialogOf(Kind kind, TWindow* owner, const std::string& dir) {
    switch (kind) {
    case Kind::Box:
        return MessageBox(owner->HWindow, "Abandon current graphic?", "New Design", MB_YESNO) == IDYES;
    case Kind::Input: {
        std::string text = "old";
        return TInputDialog(owner, "Harborvue Designer - Caption", "Display Text:", text).Execute() == IDOK;
    }
    case Kind::Open:
    case Kind::Save: {
        OPENFILENAME ofn;
        ofn.hwndOwner = owner->HWindow;
        ofn.lpstrFilter = std::string("Init Files\0*.ini\0\0", 19);
        ofn.lpstrInitialDir = dir;
        return kind == Kind::Open ? GetOpenFileName(&ofn) : GetSaveFileName(&ofn);
    }
    case Kind::Font: {
        LOGFONT lf;
        lf.lfFaceName = "Times New Roman";
        lf.lfHeight = 16;
        CHOOSEFONT cf;
        cf.hwndOwner = owner->HWindow;
        cf.lpLogFont = &lf;
        cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
        return ChooseFont(&cf);
    }
    }
    return false;
}

// An application whose main window, on a message it posts itself at the
// start, sends itself a stop request (SIGTERM) and then runs `step`; the
// window's destruction is noted in `events`.
class StopApp : public TApplication {
public:
    StopApp(std::vector<std::string>& events, std::function<void(ScriptWindow*)> step)
        : TApplication("C_test"), events_(events), step_(std::move(step)) {}
    void InitMainWindow() override {
        auto* w = new ScriptWindow(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
        w->onMessage = [this, w](TMessage& m) {
            if (m.Message == WM_USER + 1) {
                ::raise(SIGTERM);
                step_(w);
                return true;
            }
            if (m.Message == WM_DESTROY)
                events_.push_back("destroyed");
            return false;
        };
        MainWindow = w;
    }
    void InitInstance() override {
        TApplication::InitInstance();
        PostMessage(MainWindow->HWindow, WM_USER + 1, 0, 0);
    }

private:
    std::vector<std::string>& events_;
    std::function<void(ScriptWindow*)> step_;
};

class StopInDialogTest : public HarnessTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(StopInDialogTest, TheDialogEndsCancelledThenTheMainWindowCloses) {
    harness::SetInteractiveDialogs(true);
    hvtest::TempDir dir;
    std::vector<std::string> events;
    int status = -1;
    {
        // The dialog opened with the stop request already on its way.
        StopApp app(events, [&](ScriptWindow* w) {
            events.push_back(RunDialogOf(GetParam(), w, dir.dir()) ? "confirmed" : "cancelled");
            // The program goes on after the dialog: a further one is not
            // shown any more, and the window is still there.
            events.push_back(MessageBox(w->HWindow, "Another?", "Next", MB_OKCANCEL) == IDCANCEL ? "next cancelled"
                                                                                               : "next shown");
            events.push_back(IsWindow(w->HWindow) ? "window kept" : "window gone");
        });
        status = app.Run();
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"cancelled", "next cancelled", "window kept", "destroyed"}));
    const auto& log = harness::DialogLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("cancel"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("MessageBox \"Next\": Another? -> cancelled"), std::string::npos) << log[1];
}

INSTANTIATE_TEST_SUITE_P(EveryKind, StopInDialogTest,
                         ::testing::Values(Kind::Box, Kind::Input, Kind::Open, Kind::Save, Kind::Font));

// What came in with the stop request (a node's message on its channel, say)
// is handled before the close, so the exit steps see it.
TEST_F(HarnessTest, WhatArrivedWithTheStopRequestIsHandledBeforeTheClose) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    std::vector<std::string> events;
    WatchFd(p[0], [&] {
        char b;
        if (::read(p[0], &b, 1) == 1)
            events.push_back("arrived");
    });
    {
        StopApp app(events, [&](ScriptWindow*) {
            const char byte = 'x';
            EXPECT_EQ(::write(p[1], &byte, 1), 1);
        });
        EXPECT_EQ(app.Run(), 0);
    }
    UnwatchFd(p[0]);
    ::close(p[0]);
    ::close(p[1]);
    EXPECT_EQ(events, (std::vector<std::string>{"arrived", "destroyed"}));
}

// The window manager's close of the main window while a dialog is up is
// refused; the dialog goes on and the window stays.
TEST_F(HarnessTest, TheWindowManagersCloseWaitsForNoDialog) {
    harness::SetInteractiveDialogs(true);
    auto* w = new ScriptWindow(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
    ASSERT_TRUE(w->Create());
    const HWND h = w->HWindow;
    QWidget* host = qt::CanvasOf(win::FindRec(h))->window();
    bool stillThere = false;
    w->onMessage = [&](TMessage& m) {
        if (m.Message != WM_USER + 2)
            return false;
        QCloseEvent close;
        QCoreApplication::sendEvent(host, &close);
        harness::RunUntilIdle();
        stillThere = IsWindow(h) && QApplication::activeModalWidget() != nullptr;
        QApplication::activeModalWidget()->close();
        return true;
    };
    PostMessage(h, WM_USER + 2, 0, 0);
    EXPECT_EQ(MessageBox(h, "Abandon current graphic?", "New Design", MB_YESNO), IDNO);
    EXPECT_TRUE(stillThere);
    harness::RunUntilIdle();
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(w->Count(WM_CLOSE), 0);
    // Without a dialog the same close goes through the window's own handling.
    QCloseEvent close;
    QCoreApplication::sendEvent(host, &close);
    harness::RunUntilIdle();
    EXPECT_FALSE(IsWindow(h));
}

// A window whose owner goes while a dialog is shown over it: the dialog is
// taken off the window and ends as cancelled.
TEST_F(HarnessTest, ADialogOverAWindowThatGoesEndsCancelled) {
    harness::SetInteractiveDialogs(true);
    auto* w = new ScriptWindow(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
    ASSERT_TRUE(w->Create());
    const HWND h = w->HWindow;
    w->onMessage = [&](TMessage& m) {
        if (m.Message != WM_USER + 3)
            return false;
        DestroyWindow(h);
        return true;
    };
    PostMessage(h, WM_USER + 3, 0, 0);
    std::string text = "old";
    EXPECT_EQ(TInputDialog(w, "Caption", "Display Text:", text).Execute(), IDCANCEL);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(text, "old");
}

} // namespace
} // namespace hv::test
