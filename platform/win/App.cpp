// The application object: start-up, the message loop, the quit request and
// --snapshot; the fatal-error hook, which shows a run-time error in a message
// box while the program has windows.
#include "common/core/Console.h"
#include "common/core/Pump.h"
#include "platform/win/Loop.h"
#include "platform/win/Start.h"
#include "platform/win/Stop.h"
#include "platform/win/Window.h"

#include <cstdlib>
#include <strings.h>

namespace hv {

using namespace hv::win;

TApplication::TApplication(std::string_view name) : Name(name) {
    Application = this;
    const char* show = std::getenv("HV_SHOW");
    nCmdShow = (show && ::strcasecmp(show, "hidden") == 0) ? SW_HIDE : SW_SHOWNORMAL;
    StartWindowSystem();
    // Once: a unit that put a step of its own in front of the hook since
    // keeps it.
    static const bool hooked = (SetFatalErrorHook([](std::string_view text) {
                                    if (!TopLevels().empty())
                                        MessageBox(0, text, ProgramName(), MB_OK | MB_ICONHAND);
                                }),
                                true);
    (void)hooked;
}

TApplication::~TApplication() {
    DestroyAllTopLevels();
    if (MainWindow && !MainWindow->HWindow)
        delete MainWindow; // made but never created
    MainWindow = nullptr;
    if (Application == this)
        Application = nullptr;
}

void TApplication::InitMainWindow() { MainWindow = new TWindow(nullptr, Name); }

void TApplication::InitInstance() {
    InitMainWindow();
    if (!MainWindow)
        return;
    if (nCmdShow == SW_HIDE)
        MainWindow->Attr.Style &= ~WS_VISIBLE;
    MainWindow = MakeWindow(MainWindow);
    if (MainWindow)
        ShowWindow(MainWindow->HWindow, nCmdShow);
    else
        Status = 1;
}

TWindow* TApplication::MakeWindow(TWindow* window) {
    if (!window)
        return nullptr;
    if (window->Create())
        return window;
    if (!window->HWindow)
        delete window;
    return nullptr;
}

int TApplication::ExecDialog(TInputDialog* dialog) {
    if (!dialog)
        return IDCANCEL;
    int r = dialog->Execute();
    delete dialog;
    return r;
}

bool TApplication::CanClose() { return !MainWindow || MainWindow->CanClose(); }

int TApplication::Run() {
    WatchStopSignals();
    for (const std::string& a : ProgramArgs())
        if (a.rfind("--snapshot=", 0) == 0)
            SetSnapshotPath(a.substr(11));
    try {
        InitApplication();
        InitInstance();
        if (MainWindow)
            MessageLoop();
    } catch (const QuitRequested&) {
        // The quit request met inside WinSlice or WinDelay ends the loop here.
    }
    return Status;
}

void TApplication::MessageLoop() {
    while (Step(true) != StepResult::Quit) {
    }
    Status = QuitCode();
}

} // namespace hv
