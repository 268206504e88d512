// The call counters and CALLSTAT.INI, on an injected clock. The tests run
// with TZ=UTC, so file times and the local clock agree.
#include "launcher/CallStat.h"

#include "common/core/SafeWrite.h"
#include "common/core/W_Vars.h"
#include "tests/launcher/LaunchHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using hvtest::LaunchHome;

int32_t At(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 12) {
    return hv::DTToUnixDate(hv::TDateTime{year, month, day, hour, 0, 0});
}

class CallStats : public ::testing::Test {
protected:
    CallStats() : home("[LOAD]\r\n") { hv::SetClockForTesting([this] { return now; }); }
    // CALLSTAT.INI with these lines, last written at `written`.
    void File(const std::string& text, int32_t written) {
        home.write("CALLSTAT.INI", text);
        Touch(written);
    }
    // The file's time as the injected clock would have made it.
    void Touch(int32_t written) {
        timespec times[2] = {{written, 0}, {written, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, home.path("CALLSTAT.INI").c_str(), times, 0), 0);
    }
    void Call() {
        hv::CountNewCall();
        Touch(now);
    }
    LaunchHome home;
    int32_t now = At(2024, 3, 5);
};

TEST_F(CallStats, NoFileAtStartUpThenTheFirstCall) {
    hv::GetCalls();
    EXPECT_EQ(hv::Calls_Total, 0);
    EXPECT_EQ(hv::Calls_Today, 0);
    EXPECT_EQ(home.read("CALLSTAT.INI"), "UNIXSTAMP=" + hv::Long2Hex(now) + "\r\nCALLSTODAY=0\r\n");
    hv::CountNewCall();
    EXPECT_EQ(hv::Calls_Total, 1);
    EXPECT_EQ(hv::Calls_Today, 1);
    EXPECT_EQ(home.read("CALLSTAT.INI"),
              "UNIXSTAMP=" + hv::Long2Hex(now) + "\r\nCALLSTODAY=1\r\nTOTALCALLS=1\r\n");
}

TEST_F(CallStats, CallsOfOneDayAddUp) {
    File("TotalCalls=10\r\nCallsToday=4\r\nUnixStamp=" + hv::Long2Hex(At(2024, 3, 5, 1)) + "\r\n", At(2024, 3, 5, 9));
    hv::GetCalls();
    Touch(now);
    EXPECT_EQ(hv::Calls_Today, 4);
    Call();
    Call();
    EXPECT_EQ(hv::Calls_Total, 12);
    EXPECT_EQ(hv::Calls_Today, 6);
    EXPECT_EQ(home.read("CALLSTAT.INI"),
              "TotalCalls=12\r\nCallsToday=6\r\nUnixStamp=" + hv::Long2Hex(At(2024, 3, 5, 1)) + "\r\n");
}

TEST_F(CallStats, CountersStopAtTheLargestValue) {
    File("TotalCalls=2147483647\r\nCallsToday=2147483647\r\nUnixStamp=" + hv::Long2Hex(now) + "\r\n", now);
    hv::CountNewCall();
    EXPECT_EQ(hv::Calls_Total, 2147483647);
    EXPECT_EQ(hv::Calls_Today, 2147483647);
    EXPECT_NE(home.read("CALLSTAT.INI").find("TotalCalls=2147483647\r\n"), std::string::npos);
}

TEST_F(CallStats, ACallOnANewDay) {
    File("TotalCalls=10\r\nCallsToday=4\r\nUnixStamp=" + hv::Long2Hex(At(2024, 3, 4, 1)) + "\r\n", At(2024, 3, 4, 23));
    hv::CountNewCall();
    EXPECT_EQ(hv::Calls_Total, 11);
    EXPECT_EQ(hv::Calls_Today, 1);
    EXPECT_EQ(home.read("CALLSTAT.INI"),
              "TotalCalls=11\r\nCallsToday=1\r\nUnixStamp=" + hv::Long2Hex(now) + "\r\n");
}

// The file's own time is compared by the day of the month only.
TEST_F(CallStats, TheDayOfMonthQuirk) {
    // Stamp of today, file of the 5th of an earlier month: no reset.
    File("TotalCalls=10\r\nCallsToday=4\r\nUnixStamp=" + hv::Long2Hex(At(2024, 3, 5, 1)) + "\r\n", At(2024, 2, 5));
    hv::CountNewCall();
    EXPECT_EQ(hv::Calls_Today, 5);
    // Stamp of today, file of another day of the month: reset.
    File("TotalCalls=10\r\nCallsToday=4\r\nUnixStamp=" + hv::Long2Hex(At(2024, 3, 5, 1)) + "\r\n", At(2024, 3, 4));
    hv::CountNewCall();
    EXPECT_EQ(hv::Calls_Today, 1);
    EXPECT_EQ(hv::Calls_Total, 11);
    // File and stamp of the 5th of February: the stamp resets all the same.
    File("TotalCalls=10\r\nCallsToday=4\r\nUnixStamp=" + hv::Long2Hex(At(2024, 2, 5)) + "\r\n", At(2024, 2, 5));
    hv::CountNewCall();
    EXPECT_EQ(hv::Calls_Today, 1);
}

TEST_F(CallStats, MissingKeysReadAsZero) {
    File("junk\r\n", now);
    hv::GetCalls();
    EXPECT_EQ(hv::Calls_Total, 0);
    EXPECT_EQ(hv::Calls_Today, 0);
}

TEST_F(CallStats, AFailedWriteKeepsTheOldFile) {
    // The new count needs one byte more than the old file, on a disk
    // without a byte to spare.
    File("TotalCalls=99\r\nCallsToday=4\r\nUnixStamp=" + hv::Long2Hex(now) + "\r\n", now);
    const std::string before = home.read("CALLSTAT.INI");
    hv::SetWriteFaultForTesting(0);
    testing::internal::CaptureStderr();
    hv::CountNewCall();
    std::string console = testing::internal::GetCapturedStderr();
    hv::SetWriteFaultForTesting(-1);
    EXPECT_NE(console.find("CALLSTAT.INI"), std::string::npos) << console;
    EXPECT_EQ(home.read("CALLSTAT.INI"), before);
    // The next call counts from the file again.
    hv::CountNewCall();
    EXPECT_EQ(hv::Calls_Total, 100);
    EXPECT_NE(home.read("CALLSTAT.INI").find("TotalCalls=100\r\n"), std::string::npos);
}

} // namespace
