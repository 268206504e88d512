#include "common/core/PreviewRule.h"

#include <gtest/gtest.h>

namespace {

using hv::PreviewSize;

// full width, full height, preview width, preview height
struct SizeCase {
    int w, h, pw, ph;
};

class PreviewSizeRule : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PreviewSizeRule, GivesTheSizeOfThePreview) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(hv::PreviewSizeFor(c.w, c.h), (PreviewSize{c.pw, c.ph})) << c.w << "x" << c.h;
}

INSTANTIATE_TEST_SUITE_P(Pictures, PreviewSizeRule,
                         ::testing::Values(SizeCase{640, 480, 240, 180}, // landscape at 4:3
                                           SizeCase{300, 600, 90, 180},  // portrait: height rules
                                           SizeCase{1000, 100, 240, 24}, // banner: width rules
                                           SizeCase{32, 32, 180, 180},   // small pictures are enlarged
                                           SizeCase{240, 180, 240, 180}, // already the size
                                           SizeCase{5, 360, 2, 180},     // 2.5 rounds to the even 2
                                           SizeCase{7, 360, 4, 180},     // 3.5 rounds to the even 4
                                           SizeCase{960, 2, 240, 1}  , // 0.5 would round to 0: 1 pixel
                                           SizeCase{1, 1000, 1, 180}));  // 0.18 wide: 1 pixel

TEST(CmpFileName, DeletesFourCharactersFromTheFirstDot) {
    EXPECT_EQ(hv::CmpFileName("SUNSET.GIF"), "SUNSET.CMP");
    EXPECT_EQ(hv::CmpFileName("/area/files/SUNSET.GIF"), "SUNSET.CMP");
    EXPECT_EQ(hv::CmpFileName("A.B.GIF"), "AIF.CMP");       // ".B.G" goes
    EXPECT_EQ(hv::CmpFileName("MY.PICTURE.GIF"), "MYTURE.GIF.CMP");
    EXPECT_EQ(hv::CmpFileName("NODOT"), "NODOT.CMP");
}

} // namespace
