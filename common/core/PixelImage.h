// A true-colour picture in memory, the form in which pictures pass between
// the imaging library, the platform's decoders and encoders and the suite's
// own BMP writer and dithering.
//
// Four bytes a pixel in the order blue, green, red and one unused byte (set
// to 255), rows from the top, no padding between rows. The byte order is the
// one the window system's device-independent bitmaps use ("BGR"), and four
// bytes a pixel let the toolkit scale the rows without converting them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hv {

struct PixelImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes; // width * height * 4

    static constexpr int kBytesPerPixel = 4;

    bool empty() const { return width <= 0 || height <= 0; }
    size_t stride() const { return size_t(width) * kBytesPerPixel; }
    uint8_t* row(int32_t y) { return bytes.data() + size_t(y) * stride(); }
    const uint8_t* row(int32_t y) const { return bytes.data() + size_t(y) * stride(); }

    // A picture of the given size, every pixel black.
    static PixelImage Blank(int32_t w, int32_t h) {
        PixelImage p;
        p.width = w;
        p.height = h;
        p.bytes.assign(size_t(w) * size_t(h) * kBytesPerPixel, 0);
        for (size_t i = 3; i < p.bytes.size(); i += kBytesPerPixel)
            p.bytes[i] = 255;
        return p;
    }
};

} // namespace hv
