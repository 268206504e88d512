#include "common/core/Pump.h"

#include <chrono>
#include <thread>

namespace hv {

bool ProgShutDown = false;

namespace {
MessagePump* g_pump = nullptr;

// The real clock, also while a test runs the suite's clock by hand: a delay
// is measured in the time that really passes.
uint32_t NowMs() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

void SetMessagePump(MessagePump* pump) { g_pump = pump; }
MessagePump* GetMessagePump() { return g_pump; }

bool WinSlice() {
    if (ProgShutDown || !g_pump)
        return false;
    g_pump->DispatchOne();
    return false;
}

void WinDelay(int16_t Msecs) {
    if (ProgShutDown)
        return;
    const uint32_t start = NowMs();
    const uint32_t wanted = Msecs < 0 ? 0u : uint32_t(Msecs);
    // One message per pass, and the clock compared on the 1st, 21st, 41st
    // ... pass only, as the host's delay did. With no window to serve, the
    // loop sleeps instead of spinning.
    for (uint32_t pass = 0;; ++pass) {
        if (!g_pump)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else if (!g_pump->DispatchOne())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (ProgShutDown)
            return;
        if (pass % 20 == 0 && NowMs() - start >= wanted)
            return;
    }
}

} // namespace hv
