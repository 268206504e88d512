// The load measurement of the 200 ms timer.
#include "launcher/LoadMeter.h"

#include <gtest/gtest.h>

namespace {

// Checks how a timer interval becomes a load sample from 0 to 100, how LoadMeter averages the
// samples over 20 slots, and how the average is worded. OnTick is fed made-up clock readings, so
// nothing here waits for a timer; the Tick it returns says which parts of the display are due.
struct SampleCase {
    int32_t interval;
    uint16_t sample;
};

class LoadSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(LoadSamples, DistanceFrom218ms) { EXPECT_EQ(hv::LoadSample(GetParam().interval), GetParam().sample); }

// 219 and 220 give 0, but 218 already gives 1. Above that the percentage is cut down: for 300, 82
// * 100 / 218 = 37.6 gives 37. Far-off values, the int32_t extremes included, stop at 100.
INSTANTIATE_TEST_SUITE_P(Intervals, LoadSamples,
                         ::testing::Values(SampleCase{219, 0}, SampleCase{220, 0}, SampleCase{218, 1},
                                           SampleCase{300, 37}, SampleCase{437, 100}, SampleCase{10000, 100},
                                           SampleCase{0, 100}, SampleCase{109, 51},
                                           SampleCase{INT32_MAX, 100}, SampleCase{INT32_MIN, 100}));

TEST(LoadMeter, FirstFourTicksOnlyMeasure) {
    hv::LoadMeter m;
    m.LastMsTime = 5000;
    int32_t t = 5000;
    for (int i = 1; i <= 4; ++i) {
        t += 300;
        hv::LoadMeter::Tick k = m.OnTick(t);
        EXPECT_FALSE(k.drawLoad);
        EXPECT_FALSE(k.updateMinutes);
    }
    EXPECT_EQ(m.BeatList[0], 0);
    EXPECT_EQ(m.LoadPercent, 0);
    t += 300;
    m.OnTick(t); // tick 5: the first sample
    EXPECT_EQ(m.BeatList[0], 37);
    EXPECT_EQ(m.BeatList[1], 0);
    // The average counts the 19 slots still empty: 37 / 20 = 1.85.
    EXPECT_DOUBLE_EQ(m.LoadPercent, 37 / 20.0);
}

TEST(LoadMeter, DrawsEveryTenAndCountsMinutesEveryTwentyTicks) {
    hv::LoadMeter m;
    int32_t t = 0;
    std::vector<uint32_t> draws, minutes;
    double drawnAt11 = -1;
    for (uint32_t i = 1; i <= 41; ++i) {
        t += 437;
        hv::LoadMeter::Tick k = m.OnTick(t);
        if (k.drawLoad)
            draws.push_back(i);
        if (k.updateMinutes)
            minutes.push_back(i);
        if (i == 10) {
            EXPECT_DOUBLE_EQ(m.LoadPercent, 6 * 100 / 20.0); // ticks 5 to 10, zeros for the rest
        }
        if (i == 11)
            drawnAt11 = k.loadToDraw;
    }
    EXPECT_EQ(draws, (std::vector<uint32_t>{11, 21, 31, 41}));
    EXPECT_EQ(minutes, (std::vector<uint32_t>{21, 41}));
    EXPECT_DOUBLE_EQ(drawnAt11, 30.0); // the average before tick 11's own sample
    // Sampling starts at tick 5, so by tick 24 all 20 slots hold 100.
    EXPECT_DOUBLE_EQ(m.LoadPercent, 100.0);
}

TEST(LoadMeter, TheMillisecondClockMayWrap) {
    hv::LoadMeter m;
    m.BeatCount = 10;
    m.LastMsTime = int32_t(0xFFFFFF00u);
    m.OnTick(int32_t(0xFFFFFF00u + 219u));
    EXPECT_EQ(m.BeatList[0], 0);
}

TEST(LoadMeter, LoadLine) {
    EXPECT_EQ(hv::LoadLineText(0), "   Average Load is 0.0%   ");
    // 37.25 is an exact tie in binary, which rounding half to even would show as 37.2; the line
    // rounds it up.
    EXPECT_EQ(hv::LoadLineText(37.25), "   Average Load is 37.3%   ");
    EXPECT_EQ(hv::LoadLineText(12.15), "   Average Load is 12.2%   ");
    EXPECT_EQ(hv::LoadLineText(100), "   Average Load is 100.0%   ");
}

} // namespace
