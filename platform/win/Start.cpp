/*
 * Brings the window system up on the first call and binds its loop to the calling thread, so that
 * call belongs on the thread that will run the loop.
 */
#include "platform/win/Start.h"

#include "common/core/Pump.h"
#include "platform/Platform.h"
#include "platform/win/Host.h"
#include "platform/win/Loop.h"
#include "platform/win/Stop.h"

namespace hv::win {

void StartWindowSystem() {
    static bool started = false;
    if (started)
        return;
    // Set before the steps, so a nested call returns at once.
    started = true;
    TheHost();
    BindLoopToThisThread();
    SetMessagePump(&LoopPump());
    WatchStopSignals();
}

} // namespace hv::win

namespace hv {

void EnsureWindowSystem() { win::StartWindowSystem(); }

bool IsOffscreen() {
    win::StartWindowSystem();
    return win::TheHost().Offscreen();
}

} // namespace hv
