// The call counters and CALLSTAT.INI, on an injected clock. The tests run
// with TZ=UTC, so file times and the local clock agree.
#include "launcher/CallStat.h"

#include "common/core/Leftovers.h"
#include "common/core/SafeWrite.h"
#include "common/core/W_Vars.h"
#include "tests/launcher/LaunchHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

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

// A file that exists but cannot be read whole is never written over: the
// calls are counted in memory, the console says so on each call and the
// alarm (the window's message box) once; once the file can be read again,
// the calls counted meanwhile are added to it.
TEST_F(CallStats, AFileThatCannotBeReadWholeIsNeverOverwritten) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says;
    };
    const std::string notes(165000, 'n');
    std::vector<Case> cases = {
        {"over the load limit",
         [&] { File("TotalCalls=5000\r\nCallsToday=4\r\nUnixStamp=" + hv::Long2Hex(now) + "\r\n; " + notes, now); },
         "File too large"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(home.path("CALLSTAT.INI").c_str(), 0600), 0); }, "Invalid argument"},
    };
    if (::geteuid() != 0) // root reads a file of mode 000
        cases.push_back({"no read access", [&] {
                             File("TotalCalls=5000\r\n", now);
                             ::chmod(home.path("CALLSTAT.INI").c_str(), 0);
                         },
                         "Permission denied"});
    for (const Case& c : cases) {
        std::filesystem::remove(home.path("CALLSTAT.INI"));
        c.make();
        struct stat before {};
        ASSERT_EQ(::lstat(home.path("CALLSTAT.INI").c_str(), &before), 0);
        const bool plain = S_ISREG(before.st_mode) && (before.st_mode & 0444);
        const std::string bytes = plain ? home.read("CALLSTAT.INI") : "";
        std::vector<std::string> alarms;
        hv::SetCallStatAlarm([&](std::string_view t) { alarms.emplace_back(t); });
        hv::Calls_Total = hv::Calls_Today = 0; // as a launcher starts
        testing::internal::CaptureStderr();
        hv::GetCalls();
        hv::CountNewCall();
        hv::CountNewCall();
        const std::string console = testing::internal::GetCapturedStderr();
        EXPECT_EQ(hv::Calls_Total, 2) << c.what;
        EXPECT_EQ(hv::Calls_Today, 2) << c.what;
        EXPECT_NE(console.find(home.path("CALLSTAT.INI") + " cannot be read (" + c.says + ")"), std::string::npos)
            << c.what << "\n" << console;
        ASSERT_EQ(alarms.size(), 1u) << c.what;
        EXPECT_NE(alarms[0].find("left as it is"), std::string::npos) << alarms[0];
        struct stat after {};
        ASSERT_EQ(::lstat(home.path("CALLSTAT.INI").c_str(), &after), 0) << c.what;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": replaced";
        EXPECT_EQ(after.st_mtime, before.st_mtime) << c.what << ": written";
        EXPECT_EQ(plain ? home.read("CALLSTAT.INI") : "", bytes) << c.what;

        // Mended by the operator: the calls counted meanwhile are added.
        std::filesystem::remove(home.path("CALLSTAT.INI"));
        File("TotalCalls=10\r\nCallsToday=4\r\nUnixStamp=" + hv::Long2Hex(now) + "\r\n", now);
        Call();
        EXPECT_EQ(hv::Calls_Total, 13) << c.what;
        EXPECT_EQ(hv::Calls_Today, 7) << c.what;
        EXPECT_EQ(home.read("CALLSTAT.INI"),
                  "TotalCalls=13\r\nCallsToday=7\r\nUnixStamp=" + hv::Long2Hex(now) + "\r\n");
        EXPECT_FALSE(hv::CallStatUnreadable());
        hv::SetCallStatAlarm({});
    }
}

// The temporary file of a save the launcher was killed in the middle of
// goes at the next start; the counters are the file's as it was.
TEST_F(CallStats, ASaveCutShortByAKillIsCleanedUpAtTheNextStart) {
    File("TotalCalls=10\r\n", now);
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string left = ".CALLSTAT.INI.hvsave-" + std::to_string(dead) + "-Ab12Cd";
    home.write(left, "TotalCalls=1");
    testing::internal::CaptureStderr();
    hv::RemoveStartLeftovers();
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(home.path(left)));
    EXPECT_NE(console.find("removed 1 work folder and temporary files left by runs that were stopped"),
              std::string::npos)
        << console;
    hv::GetCalls();
    EXPECT_EQ(hv::Calls_Total, 10);
}

} // namespace
