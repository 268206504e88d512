#include "common/core/Dither.h"

#include <algorithm>
#include <array>

namespace hv {

namespace {

// The nearest colour of the range, remembered for the colours met recently:
// dithered pictures repeat a few thousand colours over and over.
class NearestCache {
public:
    NearestCache(const Palette256& pal, int first, int last) : pal_(pal), first_(first), last_(last) {
        keys_.fill(0xFFFFFFFFu);
    }
    int operator()(uint8_t r, uint8_t g, uint8_t b) {
        uint32_t key = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        uint32_t slot = (key * 2654435761u) >> (32 - kBits);
        if (keys_[slot] != key) {
            keys_[slot] = key;
            values_[slot] = uint8_t(NearestPaletteIndex(pal_, r, g, b, first_, last_));
        }
        return values_[slot];
    }

private:
    static constexpr int kBits = 12;
    const Palette256& pal_;
    int first_, last_;
    std::array<uint32_t, 1u << kBits> keys_;
    std::array<uint8_t, 1u << kBits> values_{};
};

// Error is carried in 32nds of a colour step.
int Corrected(uint8_t value, int32_t error32) {
    int32_t e = error32 >= 0 ? (error32 + 16) / 32 : -((-error32 + 16) / 32);
    return std::clamp(int32_t(value) + e, 0, 255);
}

} // namespace

std::vector<uint8_t> BurkesDither(const PixelImage& picture, const Palette256& pal, int first, int last) {
    const int w = picture.width, h = picture.height;
    std::vector<uint8_t> out(size_t(std::max(w, 0)) * size_t(std::max(h, 0)));
    if (w <= 0 || h <= 0)
        return out;
    first = std::clamp(first, 0, 255);
    last = std::clamp(last, first, 255);
    NearestCache nearest(pal, first, last);

    // Two rows of error per channel with two cells of margin on each side,
    // so the weights never need a bounds test.
    const size_t span = size_t(w) + 4;
    std::vector<int32_t> cur(span * 3), next(span * 3);
    for (int y = 0; y < h; ++y) {
        std::fill(next.begin(), next.end(), 0);
        const uint8_t* src = picture.row(y);
        uint8_t* dst = out.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const size_t c = size_t(x) + 2;
            int want[3];
            for (int ch = 0; ch < 3; ++ch) // red, green, blue
                want[ch] = Corrected(src[x * 4 + 2 - ch], cur[c * 3 + size_t(ch)]);
            int idx = nearest(uint8_t(want[0]), uint8_t(want[1]), uint8_t(want[2]));
            dst[x] = uint8_t(idx);
            const PalRGB& got = pal[size_t(idx)];
            const int have[3] = {got.r, got.g, got.b};
            for (int ch = 0; ch < 3; ++ch) {
                int32_t err = want[ch] - have[ch];
                cur[(c + 1) * 3 + size_t(ch)] += err * 8;
                cur[(c + 2) * 3 + size_t(ch)] += err * 4;
                next[(c - 2) * 3 + size_t(ch)] += err * 2;
                next[(c - 1) * 3 + size_t(ch)] += err * 4;
                next[c * 3 + size_t(ch)] += err * 8;
                next[(c + 1) * 3 + size_t(ch)] += err * 4;
                next[(c + 2) * 3 + size_t(ch)] += err * 2;
            }
        }
        std::swap(cur, next);
    }
    return out;
}

} // namespace hv
