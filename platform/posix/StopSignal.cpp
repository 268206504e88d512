#include "platform/posix/StopSignal.h"

#include <csignal>

namespace hv {

namespace {
volatile std::sig_atomic_t g_stop = 0;
}

void NoteStopSignal() { g_stop = 1; }
bool StopSignalled() { return g_stop != 0; }

} // namespace hv
