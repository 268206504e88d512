// The load measurement: how late the 200 ms timer's ticks arrive. Each tick
// compares its interval with the nominal 218 ms; the load shown is the mean
// deviation over the last 20 ticks (about four seconds), in percent, each
// sample capped at 100.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace hv {

// The sample of one interval: its distance in percent from 218 ms, 0 to 100.
uint16_t LoadSample(int32_t intervalMs);

struct LoadMeter {
    std::array<uint16_t, 240> BeatList{}; // newest at 0
    uint32_t BeatCount = 0;
    int32_t LastMsTime = 0;
    double LoadPercent = 0;

    // What a tick asks of the window.
    struct Tick {
        bool drawLoad = false;      // redraw the load line (every 10 ticks) ...
        double loadToDraw = 0;      // ... with the average as it stood before this tick
        bool updateMinutes = false; // refresh the board's minutes (every 20 ticks)
    };
    // One timer tick at millisecond time nowMs (GetMSTime). The first four
    // ticks only measure.
    Tick OnTick(int32_t nowMs);
};

// "   Average Load is 12.3%   ".
std::string LoadLineText(double loadPercent);

} // namespace hv
