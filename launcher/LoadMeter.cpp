#include "launcher/LoadMeter.h"

#include <cmath>
#include <cstdlib>

namespace hv {

uint16_t LoadSample(int32_t intervalMs) {
    // N rounds half to even, as the host's Round does.
    double n = std::nearbyint(double(std::llabs(int64_t(intervalMs) + 1)) / 218.0 * 100.0);
    int64_t v = int64_t(n) - 1;
    int64_t sample = v < 100 ? 100 - v : v - 100;
    if (sample < 0)
        sample = 0;
    if (sample > 100)
        sample = 100;
    return uint16_t(sample);
}

LoadMeter::Tick LoadMeter::OnTick(int32_t nowMs) {
    Tick t;
    ++BeatCount;
    int32_t interval = int32_t(uint32_t(nowMs) - uint32_t(LastMsTime));
    LastMsTime = nowMs;
    for (size_t i = BeatList.size() - 1; i > 0; --i)
        BeatList[i] = BeatList[i - 1];
    uint16_t sample = LoadSample(interval);
    if (BeatCount < 5)
        return t;
    BeatList[0] = sample;
    t.drawLoad = BeatCount % 10 == 1;
    t.loadToDraw = LoadPercent;
    t.updateMinutes = BeatCount % 20 == 1;
    uint32_t sum = 0;
    for (size_t i = 0; i < 20; ++i)
        sum += BeatList[i];
    LoadPercent = sum / 20.0;
    return t;
}

std::string LoadLineText(double loadPercent) {
    // The average is a multiple of 0.05: halves round up, whatever the
    // binary form of the value.
    long long tenths = std::llround(loadPercent * 10);
    return "   Average Load is " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%   ";
}

} // namespace hv
