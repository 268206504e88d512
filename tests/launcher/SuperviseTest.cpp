// When a node that keeps ending is started again, and when it is given up on.
#include "launcher/Supervise.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct EndsCase {
    const char* name;
    std::vector<uint32_t> ends;  // the times of the ends, in ms
    std::vector<int32_t> waits;  // the wait after each end; -1: given up
};

class RestartWaits : public ::testing::TestWithParam<EndsCase> {};

TEST_P(RestartWaits, FollowTheEnds) {
    hv::RestartPolicy p;
    std::vector<int32_t> got;
    for (uint32_t t : GetParam().ends)
        got.push_back(p.OnEnd(t));
    EXPECT_EQ(got, GetParam().waits);
}

// A node that ends at once after every start: 1, 2, 4, 8 s, then the fifth end
// within the minute gives up. Ends a minute or more apart start again at 1 s;
// ends that keep coming but never five in a minute double up to 60 s. The
// clock may wrap.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestartWaits,
    ::testing::Values(
        EndsCase{"EndsAtOnce", {0, 1100, 3200, 7300, 15400}, {1000, 2000, 4000, 8000, -1}},
        EndsCase{"EndsAMinuteApart", {0, 60000, 120000, 180000, 240000, 300000}, {1000, 1000, 1000, 1000, 1000, 1000}},
        EndsCase{"EndsEvery20Seconds",
                 {0, 20000, 40000, 60000, 80000, 100000, 120000, 140000, 160000},
                 {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}},
        EndsCase{"AcrossTheClocksWrap", {0xFFFFF000u, 0x00000400u, 0x00001000u, 0x00002000u, 0x00003000u},
                 {1000, 2000, 4000, 8000, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RestartPolicy, StartingByHandForgetsTheEnds) {
    hv::RestartPolicy p;
    for (uint32_t t : {0u, 1000u, 3000u, 7000u})
        p.OnEnd(t);
    p.Reset();
    EXPECT_EQ(p.OnEnd(8000), 1000);
    EXPECT_EQ(p.OnEnd(9000), 2000);
}

} // namespace
