// Stop requests and --snapshot. SIGINT, SIGTERM and SIGHUP (the terminal the
// program was started from has gone) reach the loop through a pipe: the
// first closes the main window from the program's own loop, after
// what was queued before it and never from inside a dialog's loop (the
// window going would take the dialog with it while its wait loop runs); a
// second ends the loop. Open dialogs end as cancelled first.
#include "platform/win/Stop.h"

#include "common/core/Console.h"
#include "platform/posix/StopSignal.h"
#include "platform/win/Host.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <utility>

namespace hv::win {

namespace {

int g_sigPipe[2] = {-1, -1};
int g_signalsSeen = 0;
bool g_stopClose = false; // a stop request waits to close the main window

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

// The handler is in place from the program's start (see kSignalsFromTheStart):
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
    CatchStopSignals(OnSignal, SA_RESTART);
}

[[maybe_unused]] const bool kSignalsFromTheStart = (InstallSignalHandlers(), true);

bool g_watchingSignals = false;

void CloseMainOnStop() {
    TWindow* main = Application ? Application->MainWindow : nullptr;
    if (main && main->HWindow)
        SendMessage(main->HWindow, WM_CLOSE, 0, 0);
    else
        PostRaw(0, WM_QUIT, 0, 0);
}

std::function<void()>& DisplayLostStepsStore() {
    static std::function<void()> steps;
    return steps;
}

// The queued close of a stop request, once no dialog's wait loop runs.
void TryStopClose() {
    if (!g_stopClose)
        return;
    if (ModalDepth() > 0) {
        WhenNoModalLoop(TryStopClose); // again when the dialogs' loops have unwound
        return;
    }
    g_stopClose = false;
    CloseMainOnStop();
}

} // namespace

void DisplayLost() {
    // Taken out first: a step that meets the broken display again (and so
    // comes back here) finds nothing more to run.
    std::function<void()> steps = std::exchange(DisplayLostStepsStore(), nullptr);
    if (!steps)
        return;
    ConsoleLine("the display has gone: saving what the program holds before it ends");
    steps();
}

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
                const std::string name = buf[i] == SIGINT ? "SIGINT" : buf[i] == SIGHUP ? "SIGHUP" : "SIGTERM";
                if (g_signalsSeen == 1 && main && main->HWindow) {
                    ConsoleLine("closing on " + name);
                    g_stopClose = true;
                    PostInternal(TryStopClose);
                } else {
                    if (g_signalsSeen == 1)
                        ConsoleLine("ending on " + name);
                    PostRaw(0, WM_QUIT, 0, 0);
                }
                CancelModalLoops();
            }
        }
    });
}

bool StopCancelsDialogs() { return g_stopClose || g_signalsSeen > 1; }

void ResetStopRequests() {
    g_signalsSeen = 0;
    g_stopClose = false;
}

// --- --snapshot ----------------------------------------------------------------------------------

namespace {

std::string g_snapPath;
double g_snapStart = 0;

std::string NumberedPath(const std::string& path, int n) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + "-" + std::to_string(n);
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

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

void TakeSnapshotNow() {
    SetIdleWatch(nullptr);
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
    for (WindowRec* r : shots) {
        std::string path = n == 1 ? g_snapPath : NumberedPath(g_snapPath, n);
        if (TheHost().WriteSnapshot(r, path)) {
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

// Settled: nothing left to do right now; or 2 seconds have passed (a
// program that never settles).
void SnapshotIdleCheck(bool idle) {
    static const double minWait = SnapshotMinWait();
    const double waited = NowMs() - g_snapStart;
    if (waited < minWait)
        return;
    if (!idle && waited < std::max(2000.0, minWait))
        return;
    TakeSnapshotNow();
}

} // namespace

void SetSnapshotPath(std::string path) {
    g_snapPath = std::move(path);
    g_snapStart = NowMs();
    SetIdleWatch(g_snapPath.empty() ? std::function<void(bool)>() : SnapshotIdleCheck);
}

} // namespace hv::win

namespace hv {

void SetDisplayLostSteps(std::function<void()> steps) { win::DisplayLostStepsStore() = std::move(steps); }

} // namespace hv
