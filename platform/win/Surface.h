// A surface: the 32-bit pixels (0xFFRRGGBB) a window's client area or a
// bitmap is drawn into, row by row.
#pragma once

#include "platform/WinDef.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hv::win {

struct Surface {
    int w = 0, h = 0;
    uint32_t* bits = nullptr; // at least one pixel once sized
    int stride = 0;           // in pixels
    // A new size, filled with `fill`; with keepContents the pixels that both
    // sizes hold stay.
    void Resize(int width, int height, uint32_t fill, bool keepContents);
    void Release(); // no pixels at all (a bitmap deleted)
    uint32_t* Row(int y) { return bits + ptrdiff_t(y) * stride; }
    const uint32_t* Row(int y) const { return bits + ptrdiff_t(y) * stride; }
    uint32_t Get(int x, int y) const { return bits[ptrdiff_t(y) * stride + x]; }

private:
    std::vector<uint32_t> pixels_;
};

constexpr uint32_t Pix(COLORREF c) {
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
constexpr COLORREF ColorOf(uint32_t pix) { return RGB(BYTE(pix >> 16), BYTE(pix >> 8), BYTE(pix)); }

} // namespace hv::win
