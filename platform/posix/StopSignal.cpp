/*
 * Keeps one flag that a signal handler can set and waiting code can poll, and installs the
 * process's signal actions.
 */
#include "platform/posix/StopSignal.h"

#include <csignal>

namespace hv {

namespace {
volatile std::sig_atomic_t g_stop = 0;
}

void NoteStopSignal() { g_stop = 1; }
bool StopSignalled() { return g_stop != 0; }

void CatchStopSignals(void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A null new action only queries, so an inherited SIG_IGN for SIGHUP stays in force.
    struct sigaction hup {};
    if (sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = SIG_IGN;
    sa.sa_flags = 0;
    sigaction(SIGPIPE, &sa, nullptr);
}

} // namespace hv
