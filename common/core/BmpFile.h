// Windows bitmap files (".BMP") with the 40-byte information header: the
// pictures the imaging library hands to the bitmap manager ("TEMPDRAW.BMP")
// and the bitmaps a design places on screen.
//
// Layout (little-endian):
//   0   14 bytes  file header: "BM", file size, two reserved words, pixel offset
//   14  40 bytes  information header: its size (40), width, height (positive:
//                 rows stored bottom-up), planes, bits per pixel,
//                 compression, image size, resolution, colours used, important
//   54  4 n       colour table of n entries (blue, green, red, 0) for 1, 4 and
//                 8 bits per pixel; n is the colours-used field, or 2^bits
//                 when that is 0
//   pixel offset  rows, each padded to a multiple of 4 bytes
#pragma once

#include "common/core/Palette.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

inline constexpr uint32_t kBmpFileHeaderSize = 14;
inline constexpr uint32_t kBmpInfoHeaderSize = 40;
inline constexpr int32_t kBmpMaxSide = 32767; // the sides are kept in 16 bits

// A bitmap as the window system takes it: the colour table and the pixel
// rows exactly as the file stores them.
struct DibImage {
    int16_t Width = 0;
    int16_t Height = 0;            // always positive here
    bool TopDown = false;          // rows stored from the top (a negative height in the file)
    uint16_t BitsPerPixel = 0;     // 1, 4, 8, 16, 24 or 32
    std::vector<PalRGB> Colors;    // 2^bits entries for 1, 4 and 8 bits (missing ones black)
    std::vector<uint8_t> Bits;     // Height rows of RowBytes() bytes, in file order

    // ((Width x bits + 31) div 32) x 4
    uint32_t RowBytes() const { return DibRowBytes(Width, BitsPerPixel); }
    static uint32_t DibRowBytes(int32_t width, uint32_t bits) { return ((uint32_t(width) * bits + 31) / 32) * 4; }

    // Row y counted from the top of the picture.
    const uint8_t* TopRow(int32_t y) const {
        int32_t stored = TopDown ? y : Height - 1 - y;
        return Bits.data() + size_t(stored) * RowBytes();
    }
};

// Why a bitmap file was not read.
enum class DibFault {
    None,
    Unreadable,  // the file could not be opened or read
    HeaderSize,  // not a 40-byte information header (such as the older 12-byte one)
    Compressed,  // run-length or bit-field data
    Depth,       // bits per pixel other than 1, 4, 8, 16, 24 or 32
    Size,        // width or height 0 or beyond 32767
    Layout,      // a pixel offset that points into the headers
    Truncated,   // the file ends before its header, colour table or rows do
};

struct DibReadResult {
    DibFault fault = DibFault::None;
    std::string why; // one line naming the reason, empty on success
    explicit operator bool() const { return fault == DibFault::None; }
};

// Reads a bitmap file's bytes. The rows are taken from the file header's
// pixel offset (from right after the colour table when that offset is 0),
// and the colour table holds the information header's count of colours.
DibReadResult ParseDib(std::span<const uint8_t> file, DibImage& out);
DibReadResult ReadDibFile(std::string_view path, DibImage& out);

// The file bytes of a bitmap: rows written bottom-up whatever the order
// they are held in, a full colour table of 2^bits entries for 1, 4 and 8
// bits, no compression. Empty when `dib` holds no picture (no size, or
// fewer bytes than its rows need).
std::string DibFileBytes(const DibImage& dib);
// Writes the file; false with `why` set when it could not be written.
bool WriteDibFile(std::string_view path, const DibImage& dib, std::string& why);

} // namespace hv
