#include "common/core/Dither.h"

#include <gtest/gtest.h>

namespace {

hv::PixelImage Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    hv::PixelImage p = hv::PixelImage::Blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.row(y) + x * 4;
            px[0] = b;
            px[1] = g;
            px[2] = r;
        }
    return p;
}

TEST(BurkesDither, SpreadsTheErrorWithTheBurkesWeights) {
    // Grey 100 on a black-and-white palette. Worked by hand: the error of
    // each pixel goes 8/32 and 4/32 to the right, 2 4 8 4 2 /32 below.
    hv::Palette256 pal{};
    pal[1] = {255, 255, 255};
    std::vector<uint8_t> got = hv::BurkesDither(Flat(4, 2, 100, 100, 100), pal, 0, 1);
    std::vector<uint8_t> want = {0, 0, 1, 0,  // 100, 125, 144 -> white, then 88
                                 1, 0, 0, 1}; // 134 -> white, 105, 116, 158 -> white
    EXPECT_EQ(got, want);
}

TEST(BurkesDither, ColoursOfThePaletteStayExact) {
    // Every one of the sixteen fixed colours maps to itself with no error
    // left over to disturb its neighbours (6 is the same red as 4, so the
    // lower index wins).
    const hv::Palette256& pal = hv::DefaultPalette();
    hv::PixelImage p = hv::PixelImage::Blank(16, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* px = p.row(y) + x * 4;
            px[0] = pal[size_t(x)].b;
            px[1] = pal[size_t(x)].g;
            px[2] = pal[size_t(x)].r;
        }
    std::vector<uint8_t> got = hv::BurkesDither(p, pal, 0, 15);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(got[size_t(y * 16 + x)], x == 6 ? 4 : x) << x << "," << y;
}

TEST(BurkesDither, KeepsTheMeanOfAFlatColour) {
    // Over a larger area the diffusion keeps the average brightness.
    hv::Palette256 pal{};
    pal[1] = {255, 255, 255};
    std::vector<uint8_t> got = hv::BurkesDither(Flat(64, 64, 64, 64, 64), pal, 0, 1);
    double mean = 0;
    for (uint8_t v : got)
        mean += v * 255.0;
    mean /= double(got.size());
    EXPECT_NEAR(mean, 64.0, 3.0);
}

} // namespace
