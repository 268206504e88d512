/*
 * Checks date conversion, the display forms of a time, the clock and tick timer, packet handles
 * and the message pump. Clock, handle counter, pump and shutdown flag are shared by the whole
 * process. Tests that replace the clock or the pump therefore put the real one back before they
 * end, or later tests would run on a leftover.
 */
#include "common/core/Pump.h"
#include "common/core/TarnTool.h"
#include "common/core/W_Sync.h"

#include <gtest/gtest.h>

using namespace hv;

namespace {
TDateTime Date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    TDateTime dt;
    dt.Year = uint16_t(y);
    dt.Month = uint16_t(m);
    dt.Day = uint16_t(d);
    dt.Hour = uint16_t(hh);
    dt.Min = uint16_t(mm);
    dt.Sec = uint16_t(ss);
    return dt;
}

// Stops the clock at `now` for one scope. The destructor hands over an empty function, which
// brings the real clock back even when an assertion leaves the test early.
struct FixedClock {
    explicit FixedClock(int32_t now) { SetClockForTesting([now] { return now; }); }
    ~FixedClock() { SetClockForTesting({}); }
};
} // namespace

// `jd` is counted up by the loop itself, apart from the code under test, so a gap or a repeated
// number at a month's or year's end shows at once. The range holds both century cases: 2000 has a
// February 29, 2100 has none.
TEST(Calendar, EveryDayFrom1970To2100RoundTripsAndAdvancesByOne) {
    int32_t jd = GregorianToJulian(Date(1970, 1, 1));
    ASSERT_EQ(jd, C1970);
    const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int y = 1970; y <= 2100; ++y) {
        for (int m = 1; m <= 12; ++m) {
            bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            int days = monthDays[m - 1] + (m == 2 && leap ? 1 : 0);
            for (int d = 1; d <= days; ++d, ++jd) {
                ASSERT_EQ(GregorianToJulian(Date(y, m, d)), jd) << y << "-" << m << "-" << d;
                int16_t yy, mm, dd;
                JulianToGregorian(jd, yy, mm, dd);
                ASSERT_EQ(yy, y);
                ASSERT_EQ(mm, m);
                ASSERT_EQ(dd, d);
            }
        }
    }
}

TEST(Calendar, UnixDates) {
    EXPECT_EQ(DTToUnixDate(Date(1970, 1, 1)), 0);
    // 30 years of 365 days, 7 leap days and 59 days of 2000 make 11016 days of 86400 seconds.
    EXPECT_EQ(DTToUnixDate(Date(2000, 2, 29)), 951782400);
    TDateTime dt;
    UnixToDt(86399, dt);
    EXPECT_EQ(dt.Year, 1970);
    EXPECT_EQ(dt.Day, 1);
    EXPECT_EQ(dt.Hour, 23);
    EXPECT_EQ(dt.Min, 59);
    EXPECT_EQ(dt.Sec, 59);
    // This moment is 2147483647, the largest value the signed 32-bit seconds can hold.
    UnixToDt(DTToUnixDate(Date(2038, 1, 19, 3, 14, 7)), dt);
    EXPECT_EQ(dt.Year, 2038);
    EXPECT_EQ(dt.Sec, 7);
}

struct FormCase {
    int32_t secs;
    const char* longForm;
    const char* shortForm;
};
inline void PrintTo(const FormCase& c, std::ostream* os) { *os << c.secs; }
class DisplayForms : public ::testing::TestWithParam<FormCase> {};
// The long form drops the seconds and the hour's leading zero, the short one keeps both and counts
// to 24: 3661 is 1:01am and 01:01:01.
TEST_P(DisplayForms, LongAndShort) {
    EXPECT_EQ(UnixToString(GetParam().secs), GetParam().longForm);
    EXPECT_EQ(UnixToShortTimeString(GetParam().secs), GetParam().shortForm);
}
// Hours 0 to 12 carry "am": half past noon is 12:30am.
INSTANTIATE_TEST_SUITE_P(Table, DisplayForms,
                         ::testing::Values(FormCase{0, "0:00am Jan 1, 1970.", "00:00:00"},
                                           FormCase{794646000, "7:00am Mar 8, 1995.", "07:00:00"},
                                           FormCase{45000, "12:30am Jan 1, 1970.", "12:30:00"},
                                           FormCase{46800, "1:00pm Jan 1, 1970.", "13:00:00"},
                                           FormCase{3661, "1:01am Jan 1, 1970.", "01:01:01"},
                                           FormCase{86399 + 86400 * 365, "11:59pm Jan 1, 1971.", "23:59:59"}));

// The day number decides, not the distance: 23:59:59 the evening before is only ten hours away and
// is another day, while 23:59:59 today is nearly fourteen hours away and is the same one.
TEST(Clock, SameDayUsesWholeDays) {
    const int32_t today = DTToUnixDate(Date(2026, 12, 22, 10, 0, 0));
    FixedClock clock(today);
    EXPECT_EQ(UnixNow(), today);
    EXPECT_FALSE(SameDay(DTToUnixDate(Date(2026, 12, 21, 23, 59, 59))));
    EXPECT_TRUE(SameDay(DTToUnixDate(Date(2026, 12, 22, 0, 0, 0))));
    EXPECT_TRUE(SameDay(DTToUnixDate(Date(2026, 12, 22, 23, 59, 59))));
}

// UnixNow counts local time as if it were UTC, so the expected value is built from the local
// calendar fields and not from `t`. The two seconds allow for the clock being read twice.
TEST(Clock, RealClockIsLocalWallTime) {
    time_t t = ::time(nullptr);
    struct tm tm;
    localtime_r(&t, &tm);
    int32_t expected = DTToUnixDate(
        Date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
    EXPECT_NEAR(UnixNow(), expected, 2);
}

TEST(Timers, ElapsedCountsAcrossTheDailyWrap) {
    // A tick is 55 ms, and this is ten ticks before the day's count starts over. After 25 more the
    // count stands at 15, and the timer must still give 10 + 15.
    uint32_t ms = 55u * (kTicsPerDay - 10);
    SetClockForTesting({}, [&ms] { return ms; });
    EventTimer et;
    NewTimer(et, 0);
    ms += 55u * 25; // 25 ticks later, past midnight
    EXPECT_EQ(ElapsedTime(et), 25);
    // The installed function refers to the local `ms`, so it has to go before the test returns.
    SetClockForTesting({});
}

// The counter goes up before it is used, so a start of 0 gives 0001; the digits are hexadecimal.
TEST(PacketHandles, CountUpAndWrapAtFourDigits) {
    PHandleRoll = 0;
    EXPECT_EQ(MakePktHandle(), "PKT0001");
    PHandleRoll = 0xFFFE;
    EXPECT_EQ(MakePktHandle(), "PKTFFFF");
    EXPECT_EQ(MakePktHandle(), "PKT0000");
}

namespace {
// A queue of `pending` messages; dispatching one counts it.
struct CountingPump : MessagePump {
    int pending = 0, dispatched = 0;
    bool DispatchOne() override {
        if (pending == 0)
            return false;
        --pending;
        ++dispatched;
        return true;
    }
};
// Declared after the pump it installs, so it is destroyed first and takes the pump out while that
// still exists. It also clears the shutdown flag the test sets.
struct InstalledPump {
    explicit InstalledPump(MessagePump* p) { SetMessagePump(p); }
    ~InstalledPump() {
        SetMessagePump(nullptr);
        ProgShutDown = false;
    }
};
} // namespace

// Of the five messages WinSlice runs one, the delay of 0 one and the delay of 20 the other three.
// The total therefore stands at 5 and must stay there after shutdown, with three new ones waiting.
TEST(Pump, WinSliceRunsOneMessageAndWinDelayPumpsBeforeItLooksAtTheClock) {
    CountingPump pump;
    InstalledPump installed(&pump);
    pump.pending = 5;
    EXPECT_FALSE(WinSlice());
    EXPECT_EQ(pump.dispatched, 1);
    // Even a delay of nothing lets one message run.
    WinDelay(0);
    EXPECT_EQ(pump.dispatched, 2);
    // A delay runs what is pending meanwhile.
    WinDelay(20);
    EXPECT_EQ(pump.pending, 0);
    // Once the program is shutting down, nothing more runs.
    pump.pending = 3;
    ProgShutDown = true;
    EXPECT_FALSE(WinSlice());
    WinDelay(50);
    EXPECT_EQ(pump.dispatched, 5);
}
