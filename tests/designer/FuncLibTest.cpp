// The line geometry: directions on screen axes and rounded polar points.
#include "designer/FuncLib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace hv {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(FuncLib, DegreesToRadians) {
    EXPECT_DOUBLE_EQ(dtr(180), kPi);
    EXPECT_DOUBLE_EQ(dtr(-90), -kPi / 2);
    EXPECT_DOUBLE_EQ(dtr(0), 0);
}

struct AngleCase {
    int x2, y2;      // from (0, 0)
    double expected; // radians, screen axes
};
class NewAng : public ::testing::TestWithParam<AngleCase> {};

TEST_P(NewAng, PointsAlongTheVectorInZeroToTwoPi) {
    const AngleCase c = GetParam();
    const double a = newang(0, 0, c.x2, c.y2);
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 2 * kPi);
    EXPECT_NEAR(a, c.expected, 1e-3);
}

// A zero component counts as 0.001, so the axes lean a hair off exact.
INSTANTIATE_TEST_SUITE_P(Directions, NewAng,
                         ::testing::Values(AngleCase{10, 0, 0.0001}, AngleCase{0, 10, kPi / 2},
                                           AngleCase{-10, 0, kPi}, AngleCase{0, -10, 3 * kPi / 2},
                                           AngleCase{10, 10, kPi / 4}, AngleCase{-10, -10, 5 * kPi / 4},
                                           AngleCase{0, 0, kPi / 4}));

TEST(FuncLib, NewPolRoundsToTheNearestPixel) {
    EXPECT_EQ(newpol(10, 10, 0, 5), (FPoint{15, 10}));
    EXPECT_EQ(newpol(10, 10, kPi / 2, 5), (FPoint{10, 15}));
    EXPECT_EQ(newpol(10, 10, kPi, 5), (FPoint{5, 10}));
    EXPECT_EQ(newpol(0, 0, kPi / 4, 5), (FPoint{4, 4})); // 3.54 each way
    EXPECT_EQ(newpol(0, 0, dtr(60), 4), (FPoint{2, 3})); // 2.00, 3.46
}

} // namespace
} // namespace hv
