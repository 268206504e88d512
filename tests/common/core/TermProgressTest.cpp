// The batch forms' progress line: what it says, how often it is drawn on a
// terminal, and that nothing of it reaches a pipe or a quiet run.
#include "common/core/TermProgress.h"

#include "tests/common/core/Pty.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using hv::TermProgress;

// A progress state and the exact text expected for it. A total of 0 stands for an unknown one: the
// line then has the count and the rate but no time left.
struct LineCase {
    int64_t done, total;
    double seconds;
    bool finished;
    const char* line;
};

class ProgressLine : public ::testing::TestWithParam<LineCase> {};

// The rate is done over seconds and the time left is the remainder over that rate: 312 in 3 s is
// 104 a second, and the 888 still to do take 8.5 s, shown as 0:09. At zero seconds there is no
// rate, so only the count appears.
TEST_P(ProgressLine, SaysDoneOfTotalTheRateAndTheTimeLeft) {
    const LineCase& c = GetParam();
    EXPECT_EQ(TermProgress::Line("lines", c.done, c.total, c.seconds, c.finished), c.line);
}

// done, total, seconds, finished: the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLine,
    ::testing::Values(LineCase{0, 1200, 0.0, false, "0/1200 lines"},
                      LineCase{312, 1200, 3.0, false, "312/1200 lines   104 lines/s   0:09 left"},
                      LineCase{5, 100, 2.0, false, "5/100 lines   2.5 lines/s   0:38 left"},
                      LineCase{1, 7200, 1.0, false, "1/7200 lines   1 lines/s   1:59:59 left"},
                      LineCase{40, 0, 4.0, false, "40 lines   10 lines/s"},
                      LineCase{1200, 1200, 75.0, true, "1200/1200 lines   16 lines/s   done in 1:15"}));

// The clock is the local `now`, moved by hand, so the number of draws does not depend on how fast
// the test runs. Each draw starts with '\r', which is what gets counted.
TEST(TermProgress, OnATerminalItRedrawsInPlaceAtMostTenTimesASecondAndEndsTheLine) {
    hvtest::Pty pty;
    ASSERT_TRUE(pty.ok());
    double now = 100.0;
    {
        TermProgress p("lines", 1000, false, pty.slave(), [&] { return now; });
        ASSERT_TRUE(p.Shown());
        for (int i = 1; i <= 1000; ++i) { // one a millisecond, for a second
            now += 0.001;
            p.Update(i);
        }
        p.Finish();
        p.Update(1000); // after the end: nothing more
    }
    const std::string out = pty.Read();
    const auto draws = std::count(out.begin(), out.end(), '\r');
    EXPECT_GE(draws, 10);
    EXPECT_LE(draws, 12) << out; // ten a second, and the last state
    // The first line end is also the last character, so neither the late Update nor the destructor
    // added another.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line, ended once";
    EXPECT_TRUE(out.ends_with("\r1000/1000 lines   1000 lines/s   done in 0:01\n")) << out;
    EXPECT_EQ(out.rfind("\r1/1000 lines", 0), 0u) << "the first update is drawn at once: " << out;
}

TEST(TermProgress, AShorterLineIsPaddedOverTheLongerOne) {
    hvtest::Pty pty;
    ASSERT_TRUE(pty.ok());
    double now = 0;
    TermProgress p("files", 0, false, pty.slave(), [&] { return now; });
    now = 1;
    p.Update(123456); // "123456 files   123456 files/s"
    now = 100;
    p.Update(123457); // "123457 files   1235 files/s"
    const std::string out = pty.Read();
    // The second line is two characters shorter, so two blanks wipe out the old tail. It is then
    // drawn again without them, which leaves the cursor right behind the text.
    EXPECT_EQ(out, "\r123456 files   123456 files/s\r123457 files   1235 files/s  \r123457 files   1235 files/s");
}

TEST(TermProgress, NothingReachesAPipeOrAQuietTerminal) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        TermProgress p("lines", 10, false, fds[1]);
        EXPECT_FALSE(p.Shown());
        for (int i = 1; i <= 10; ++i)
            p.Update(i);
    }
    ::close(fds[1]);
    char c;
    // With the write end closed an empty pipe reads as end of file; were it still open, this read
    // would block.
    EXPECT_EQ(::read(fds[0], &c, 1), 0) << "the pipe got something";
    ::close(fds[0]);

    hvtest::Pty pty;
    ASSERT_TRUE(pty.ok());
    {
        // The third argument asks for quiet, which wins even on a terminal.
        TermProgress p("lines", 10, true, pty.slave());
        EXPECT_FALSE(p.Shown());
        p.Update(5);
    }
    EXPECT_EQ(pty.Read(300), "");
}

} // namespace
