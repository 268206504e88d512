/*
 * Turns the bytes of a bitmap file into a DibImage and back. ParseDib checks the headers step by
 * step, each check making the arithmetic after it valid, and ReadDibFile only fetches the bytes
 * for it. DibFileBytes builds the whole file in memory, and WriteDibFile stores it in one write.
 * Faults come back as values with a reason, not as exceptions.
 */
#include "common/core/BmpFile.h"

#include "common/core/Paths.h"
#include "common/core/Records.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace hv {

namespace {

DibReadResult Fault(DibFault f, std::string why) { return DibReadResult{f, std::move(why)}; }

bool KnownDepth(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

// The picture is built in a local DibImage and moved to `out` at the very end, so on any fault
// `out` keeps what it held.
DibReadResult ParseDib(std::span<const uint8_t> file, DibImage& out) {
    const uint8_t* p = file.data();
    const uint64_t size = file.size();
    // 14 + 4 = 18 bytes are the least that hold the size field of the information header, which is
    // read before the rest.
    if (size < kBmpFileHeaderSize + 4)
        return Fault(DibFault::Truncated, "shorter than a bitmap file header");
    constexpr record::Span infoSizeField = record::FieldOf(kBmpHeadersLayout, &BmpHeaders::biSize);
    static_assert(infoSizeField.offset + infoSizeField.width == kBmpFileHeaderSize + 4);
    uint32_t infoSize = le::u32(p + infoSizeField.offset);
    if (infoSize != kBmpInfoHeaderSize)
        return Fault(DibFault::HeaderSize, "information header of " + std::to_string(infoSize) +
                                               " bytes (only 40-byte headers are read)");
    const uint32_t headers = kBmpFileHeaderSize + kBmpInfoHeaderSize;
    if (size < headers)
        return Fault(DibFault::Truncated, "the information header is cut short");

    BmpHeaders h;
    record::Read(kBmpHeadersLayout, p, h);
    int32_t width = h.biWidth;
    int32_t height = h.biHeight;
    uint32_t bits = h.biBitCount;
    uint32_t compression = h.biCompression;
    uint32_t colorsUsed = h.biClrUsed;
    uint32_t pixelOffset = h.bfOffBits;

    if (!KnownDepth(bits))
        return Fault(DibFault::Depth, std::to_string(bits) + " bits per pixel");
    if (compression != 0)
        return Fault(DibFault::Compressed, compression == 1 || compression == 2
                                               ? "run-length compressed rows"
                                               : "compressed rows (method " + std::to_string(compression) + ")");
    bool topDown = height < 0;
    // Negated in 64 bits, because the lowest 32-bit height has no positive counterpart in 32 bits.
    // A height of -200 gives 200 rows, top down.
    int64_t rows = topDown ? -int64_t(height) : int64_t(height);
    if (width <= 0 || width > kBmpMaxSide || rows == 0 || rows > kBmpMaxSide)
        return Fault(DibFault::Size, "a picture of " + std::to_string(width) + " x " + std::to_string(height));

    // The colour table: as many entries as the header says are used (all of
    // them when it says 0). Tables of deeper pictures only help palette
    // screens and are passed over.
    uint64_t tableEntries = colorsUsed;
    if (bits <= 8 && tableEntries == 0)
        tableEntries = 1u << bits;
    // Counted in 64 bits, since the colour count comes straight from the file. For 8 bits and a
    // count of 0 the table ends at 54 + 256 x 4 = 1078.
    uint64_t tableEnd = headers + tableEntries * 4;
    if (pixelOffset == 0)
        pixelOffset = uint32_t(std::min<uint64_t>(tableEnd, UINT32_MAX));
    // Also keeps the subtraction of `headers` below from wrapping round.
    if (pixelOffset < headers)
        return Fault(DibFault::Layout, "pixel offset " + std::to_string(pixelOffset) + " lies inside the headers");

    DibImage dib;
    dib.Width = int16_t(width);
    dib.Height = int16_t(rows);
    dib.TopDown = topDown;
    dib.BitsPerPixel = uint16_t(bits);
    if (bits <= 8) {
        // The table always has its full size, so every index a pixel can hold has an entry. With 8
        // bits and a pixel offset of 118, (118 - 54) / 4 = 16 entries are read and 240 keep their
        // default.
        dib.Colors.assign(size_t(1) << bits, PalRGB{});
        // A table that claims more room than there is before the rows ends
        // where the rows begin.
        uint64_t readable = std::min<uint64_t>({tableEntries, uint64_t(1) << bits, (pixelOffset - headers) / 4});
        if (headers + readable * 4 > size)
            return Fault(DibFault::Truncated, "the colour table is cut short");
        for (uint64_t i = 0; i < readable; ++i) {
            const uint8_t* e = p + headers + i * 4;
            dib.Colors[size_t(i)] = PalRGB{e[2], e[1], e[0]};
        }
    }
    // The largest picture, 32767 x 32767 at 32 bits, takes 131,068 x 32,767 = 4,294,705,156 bytes.
    // That just fits 32 bits, but adding an offset from the file may not, so the end is worked out
    // in 64.
    uint64_t imageBytes = uint64_t(dib.RowBytes()) * uint64_t(rows);
    if (uint64_t(pixelOffset) + imageBytes > size)
        return Fault(DibFault::Truncated, "the file ends before its pixel rows do (" + std::to_string(imageBytes) +
                                              " bytes from offset " + std::to_string(pixelOffset) + ")");
    dib.Bits.assign(p + pixelOffset, p + pixelOffset + imageBytes);
    out = std::move(dib);
    return {};
}

DibReadResult ReadDibFile(std::string_view path, DibImage& out) {
    std::string real = ResolvePath(path);
    std::ifstream in(real, std::ios::binary);
    if (!in)
        return Fault(DibFault::Unreadable, std::strerror(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return Fault(DibFault::Unreadable, "read error");
    return ParseDib(bytes, out);
}

// The table is written in full whatever dib.Colors holds: missing entries get the default colour,
// surplus ones are left out.
std::string DibFileBytes(const DibImage& dib) {
    const uint32_t rowBytes = dib.RowBytes();
    const uint32_t tableEntries = dib.BitsPerPixel <= 8 ? (1u << dib.BitsPerPixel) : 0;
    const uint32_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize + tableEntries * 4;
    const uint32_t imageBytes = rowBytes * uint32_t(dib.Height);
    if (dib.Width <= 0 || dib.Height <= 0 || dib.Bits.size() < imageBytes)
        return {};
    std::string out(size_t(offset) + imageBytes, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(out.data());

    BmpHeaders h;
    h.bfSize = offset + imageBytes;
    h.bfOffBits = offset;
    h.biWidth = dib.Width;
    h.biHeight = dib.Height;
    h.biBitCount = dib.BitsPerPixel;
    h.biSizeImage = imageBytes;
    // Resolution, colours used (0: the full table) and important stay 0.
    record::Write(kBmpHeadersLayout, h, p);
    for (uint32_t i = 0; i < tableEntries; ++i) {
        PalRGB c = i < dib.Colors.size() ? dib.Colors[i] : PalRGB{};
        uint8_t* e = p + kBmpFileHeaderSize + kBmpInfoHeaderSize + i * 4;
        e[0] = c.b;
        e[1] = c.g;
        e[2] = c.r;
    }
    // TopRow hides the stored order. In a picture of 3 rows, file row 0 is TopRow(2), which is
    // stored row 2 when TopDown is set and stored row 0 otherwise.
    for (int32_t y = 0; y < dib.Height; ++y) {
        // File row 0 is the bottom row of the picture.
        const uint8_t* src = dib.TopRow(dib.Height - 1 - y);
        std::memcpy(p + offset + size_t(y) * rowBytes, src, rowBytes);
    }
    return out;
}

Status WriteDibFile(std::string_view path, const DibImage& dib) {
    std::string real = CreationPath(path);
    std::string bytes = DibFileBytes(dib);
    // Tested before the stream is opened, because opening truncates a file that is already there.
    if (bytes.empty())
        return Status::Failure(real + ": no picture to write");
    std::ofstream out(real, std::ios::binary | std::ios::trunc);
    if (!out) {
        // Kept first, as building the message may change errno.
        const int err = errno;
        return Status::Failure(real + ": " + std::strerror(err), err);
    }
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the stream, so a write that fails only then is still seen by the test below.
    out.close();
    if (!out)
        return Status::Failure(real + ": write error");
    return {};
}

} // namespace hv
