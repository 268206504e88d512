// The application object: start-up, the message loop, the quit request,
// closing on SIGINT/SIGTERM, and --snapshot.
#include "platform/qt/Internal.h"

#include "common/core/Console.h"
#include "common/core/Pump.h"
#include "platform/posix/StopSignal.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace hv::qt {

namespace {

int g_sigPipe[2] = {-1, -1};
int g_signalsSeen = 0;

void OnSignal(int sig) {
    int saved = errno;
    NoteStopSignal(); // ends a wait of the start-up that would outlast it
    unsigned char b = static_cast<unsigned char>(sig);
    if (g_sigPipe[1] >= 0) {
        ssize_t n = ::write(g_sigPipe[1], &b, 1);
        (void)n;
    }
    errno = saved;
}

// SIGINT and SIGTERM close the main window as the operator's close does, so
// the program's exit steps run; a second signal asks the loop to end. Open
// dialogs end as cancelled first, and the close waits until their wait loops
// have unwound (see RequestStopClose). The
// handler is in place from the program's start (see kSignalsFromTheStart):
// a signal that comes while the program is still starting waits in the pipe
// until the message loop reads it, instead of ending the program before its
// exit steps can run.
void InstallSignalHandlers() {
    if (g_sigPipe[0] >= 0)
        return;
    if (::pipe2(g_sigPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_sigPipe[0] = g_sigPipe[1] = -1;
        return;
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

[[maybe_unused]] const bool kSignalsFromTheStart = (InstallSignalHandlers(), true);

bool g_watchingSignals = false;

} // namespace

// Watched from the moment the window system is up, not only once the
// application runs: a message box shown before it (a second copy's "Only
// one copy ...") must end on a stop request too.
void WatchStopSignals() {
    InstallSignalHandlers();
    if (g_sigPipe[0] < 0) {
        ConsoleLine(std::string("cannot watch for signals: ") + std::strerror(errno));
        return;
    }
    if (g_watchingSignals)
        return;
    g_watchingSignals = true;
    WatchFd(g_sigPipe[0], [] {
        unsigned char buf[16];
        ssize_t n;
        while ((n = ::read(g_sigPipe[0], buf, sizeof buf)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                ++g_signalsSeen;
                TWindow* main = Application ? Application->MainWindow : nullptr;
                const std::string name = buf[i] == SIGINT ? "SIGINT" : "SIGTERM";
                if (g_signalsSeen == 1 && main && main->HWindow) {
                    ConsoleLine("closing on " + name);
                    RequestStopClose();
                } else {
                    if (g_signalsSeen == 1)
                        ConsoleLine("ending on " + name);
                    PostRaw(0, WM_QUIT, 0, 0);
                }
                CancelOpenDialogs();
            }
        }
    });
}

namespace {

} // namespace

void CloseMainOnStop() {
    TWindow* main = Application ? Application->MainWindow : nullptr;
    if (main && main->HWindow)
        SendMessage(main->HWindow, WM_CLOSE, 0, 0);
    else
        PostRaw(0, WM_QUIT, 0, 0);
}

bool StopCancelsDialogs() { return StopClosePending() || g_signalsSeen > 1; }

void ResetSignalCount() { g_signalsSeen = 0; }

namespace {

std::string g_snapPath;
bool g_snapPending = false;
double g_snapStart = 0;

std::string NumberedPath(const std::string& path, int n) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + "-" + std::to_string(n);
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

} // namespace

// HV_SNAPSHOT_WAIT (milliseconds) holds the snapshot back for that long at
// least, while the program runs on, so pictures of a program at work (the
// launcher's board with its callers) can be made for the documentation.
double SnapshotMinWait() {
    const char* v = std::getenv("HV_SNAPSHOT_WAIT");
    if (!v || !*v)
        return 0;
    char* end = nullptr;
    double ms = std::strtod(v, &end);
    return (end && *end == '\0' && ms > 0 && ms < 600000) ? ms : 0;
}

void SetSnapshotPath(std::string path) {
    g_snapPath = std::move(path);
    g_snapPending = !g_snapPath.empty();
    g_snapStart = NowMs();
}

bool SnapshotPending() { return g_snapPending; }

void SnapshotIdleCheck(bool idle) {
    if (!g_snapPending)
        return;
    // Settled: nothing left to do right now; or 2 seconds have passed.
    static const double minWait = SnapshotMinWait();
    const double waited = NowMs() - g_snapStart;
    if (waited < minWait)
        return;
    if (!idle && waited < std::max(2000.0, minWait))
        return;
    TakeSnapshotNow();
}

void TakeSnapshotNow() {
    g_snapPending = false;
    WindowRec* main = nullptr;
    if (Application && Application->MainWindow)
        main = FindRec(Application->MainWindow->HWindow);
    std::vector<WindowRec*> shots;
    if (main)
        shots.push_back(main);
    for (WindowRec* r : TopLevels())
        if (r != main && IsShowing(r))
            shots.push_back(r);
    int n = 1;
    bool written = !shots.empty();
    // One pixel for each of the window's, whatever the window scale, unless
    // HV_SNAPSHOT_SCALE asks for blocks.
    static const int scale = ScaleSetting("HV_SNAPSHOT_SCALE").value_or(1);
    for (WindowRec* r : shots) {
        std::string path = n == 1 ? g_snapPath : NumberedPath(g_snapPath, n);
        QImage img = Enlarge(ComposeClient(r), scale);
        if (img.save(QString::fromStdString(path), "PNG")) {
            ConsoleLine("snapshot written to " + path);
        } else {
            ConsoleLine("cannot write the snapshot " + path);
            written = false;
        }
        ++n;
    }
    if (shots.empty())
        ConsoleLine("no window to take a snapshot of");
    // A quit in the queue ends even a program that keeps posting to itself;
    // a snapshot that is missing makes the run end with exit code 1, so a
    // script that asked for it learns so.
    PostRaw(0, WM_QUIT, written ? 0 : 1, 0);
}

} // namespace hv::qt

namespace hv {

using namespace hv::qt;

TApplication::TApplication(std::string_view name) : Name(name) {
    Application = this;
    const char* show = std::getenv("HV_SHOW");
    nCmdShow = (show && ::strcasecmp(show, "hidden") == 0) ? SW_HIDE : SW_SHOWNORMAL;
    EnsureQt();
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
    for (const QString& a : QCoreApplication::arguments())
        if (a.startsWith(QLatin1String("--snapshot=")))
            SetSnapshotPath(a.mid(11).toStdString());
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
