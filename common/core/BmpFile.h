// Windows bitmap files (".BMP") with the 40-byte information header: the
// pictures the imaging library hands to the bitmap manager ("TEMPDRAW.BMP")
// and the bitmaps a design places on screen.
//
// Layout (little-endian):
//   0   14 bytes  file header, then
//   14  40 bytes  information header (BmpHeaders below)
//   54  4 n       colour table of n entries (blue, green, red, 0) for 1, 4 and
//                 8 bits per pixel; n is the colours-used field, or 2^bits
//                 when that is 0
//   pixel offset  rows, each padded to a multiple of 4 bytes
#pragma once

#include "common/core/Palette.h"
#include "common/core/Records.h"
#include "common/core/Status.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

inline constexpr uint32_t kBmpFileHeaderSize = 14;
inline constexpr uint32_t kBmpInfoHeaderSize = 40;
inline constexpr int32_t kBmpMaxSide = 32767; // the sides are kept in 16 bits

// The file header and the 40-byte information header, as the file holds them.
struct BmpHeaders {
    uint16_t bfType = 0x4D42; // "BM"
    uint32_t bfSize = 0;      // bytes of the file
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;   // where the rows begin
    uint32_t biSize = kBmpInfoHeaderSize;
    int32_t biWidth = 0;
    int32_t biHeight = 0;     // positive: rows stored bottom-up
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;   // colour table entries; 0: 2^bits
    uint32_t biClrImportant = 0;
};

inline constexpr auto kBmpHeadersLayout = record::MakeLayout<BmpHeaders>(
    kBmpFileHeaderSize + kBmpInfoHeaderSize,
    record::Number("bfType", 0, 2, &BmpHeaders::bfType),
    record::Number("bfSize", 2, 4, &BmpHeaders::bfSize),
    record::Number("bfReserved1", 6, 2, &BmpHeaders::bfReserved1),
    record::Number("bfReserved2", 8, 2, &BmpHeaders::bfReserved2),
    record::Number("bfOffBits", 10, 4, &BmpHeaders::bfOffBits),
    record::Number("biSize", 14, 4, &BmpHeaders::biSize),
    record::Number("biWidth", 18, 4, &BmpHeaders::biWidth),
    record::Number("biHeight", 22, 4, &BmpHeaders::biHeight),
    record::Number("biPlanes", 26, 2, &BmpHeaders::biPlanes),
    record::Number("biBitCount", 28, 2, &BmpHeaders::biBitCount),
    record::Number("biCompression", 30, 4, &BmpHeaders::biCompression),
    record::Number("biSizeImage", 34, 4, &BmpHeaders::biSizeImage),
    record::Number("biXPelsPerMeter", 38, 4, &BmpHeaders::biXPelsPerMeter),
    record::Number("biYPelsPerMeter", 42, 4, &BmpHeaders::biYPelsPerMeter),
    record::Number("biClrUsed", 46, 4, &BmpHeaders::biClrUsed),
    record::Number("biClrImportant", 50, 4, &BmpHeaders::biClrImportant));
static_assert(record::Packed(kBmpHeadersLayout));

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
// Writes the file; a failure naming the file and the reason when it could
// not be written.
Status WriteDibFile(std::string_view path, const DibImage& dib);

} // namespace hv
