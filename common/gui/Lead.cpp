/*
 * Reads picture files into bitmaps, converts them in place and writes them out as JPEG or BMP. A
 * loaded picture starts as true colour in Pixels; dithering adds Indices and Palette, and from
 * then on the indices are the picture and Pixels is out of date. Operations that need true colour
 * therefore go through L_COLORRESOLUTION first, which rebuilds Pixels and empties the indices.
 * ViewPerspective must change together with the stored rows, since the encoders and the ditherer
 * rely on it to find the top. The screen palette is the one state shared between calls, and a
 * mutex guards it.
 */
#include "common/gui/Lead.h"

#include "common/core/BmpFile.h"
#include "common/core/Dither.h"
#include "common/core/Paths.h"
#include "platform/Image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace hv {

namespace {

// Guards screenPalette. Both accessors copy the whole palette under it, so a dither works on one
// consistent set of colours even if another thread sets a new palette meanwhile.
std::mutex paletteLock;
Palette256 screenPalette = DefaultPalette();

// Declared early because the load functions call it before its definition further down.
void TakePixels(BITMAPHANDLE* bitmap, PixelImage pixels, int bitsPerPixel);

// True only after a load: TakePixels alone sets Allocated, so a null, freed or merely initialised
// bitmap is refused.
bool Holds(const BITMAPHANDLE* b) { return b && b->Allocated && b->Width > 0 && b->Height > 0; }

// Rows are held in the bitmap's own order; callers that need them from the
// top ask through these.
int32_t StoredRow(const BITMAPHANDLE& b, int32_t topRow) {
    // In a bottom-up bitmap of 100 rows, top row 0 is stored as row 99 and top row 99 as row 0.
    // The mapping is its own inverse.
    return b.ViewPerspective == BOTTOM_LEFT ? b.Height - 1 - topRow : topRow;
}

// The picture with its rows from the top, whatever order the bitmap holds.
PixelImage Upright(const BITMAPHANDLE& b) {
    if (b.ViewPerspective == TOP_LEFT)
        return b.Pixels;
    PixelImage p = PixelImage::Blank(b.Width, b.Height);
    for (int32_t y = 0; y < b.Height; ++y)
        std::memcpy(p.row(y), b.Pixels.row(StoredRow(b, y)), p.stride());
    return p;
}

// Swaps rows from the outside inwards, using one spare row. Of 5 rows, 0 and 4 change places, then
// 1 and 3, and row 2 stays; with one row or none nothing moves.
void ReverseRows(std::vector<uint8_t>& bytes, size_t stride, int32_t rows) {
    std::vector<uint8_t> tmp(stride);
    for (int32_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = bytes.data() + size_t(top) * stride;
        uint8_t* b = bytes.data() + size_t(bottom) * stride;
        std::memcpy(tmp.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, tmp.data(), stride);
    }
}

// Palette indices of a true-colour bitmap at 4 or 8 bits, rows in the
// bitmap's order.
void Dither(BITMAPHANDLE& b, int bits) {
    Palette256 pal = L_ScreenPalette();
    // The highest palette index the ditherer may use: 16 colours at 4 bits, 256 at 8.
    const int last = bits == 4 ? 15 : 255;
    // Dithering runs down the picture as it is seen, so the error flows the
    // same way whichever order the rows are held in.
    PixelImage upright = Upright(b);
    std::vector<uint8_t> idx = BurkesDither(upright, pal, 0, last);
    // The indices come back from the top, so they are turned over to match the order that
    // ViewPerspective still states.
    if (b.ViewPerspective == BOTTOM_LEFT)
        ReverseRows(idx, size_t(b.Width), b.Height);
    b.Indices = std::move(idx);
    // Only the entries from 0 to last are kept, so the palette has exactly as many colours as the
    // depth can address.
    b.Palette.assign(pal.begin(), pal.begin() + last + 1);
    b.BitsPerPixel = bits;
}

bool WriteWhole(const std::string& fileName, const std::string& bytes) {
    std::string real = CreationPath(fileName);
    std::ofstream out(real, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closed before the test, because a full disk may show only when the buffered bytes are
    // flushed. A file that could not be opened also ends up here as a failed stream.
    out.close();
    return bool(out);
}

} // namespace

void L_SetScreenPalette(const Palette256& palette) {
    std::lock_guard<std::mutex> g(paletteLock);
    screenPalette = palette;
}

Palette256 L_ScreenPalette() {
    std::lock_guard<std::mutex> g(paletteLock);
    return screenPalette;
}

namespace {

// The error code, with its reason for a caller that asked for one.
int Fail(std::string* why, int code, std::string text) {
    if (why)
        *why = std::move(text);
    return code;
}

// The file information from what the picture's header said.
int TakeInfo(const ImageFileInfo& fi, int64_t size, const std::string& name, FILEINFO* info, std::string* why) {
    // Checked before the narrowing below: a width of 40000 would not fit the 16-bit field. On this
    // failure info is left untouched.
    if (fi.width > INT16_MAX || fi.height > INT16_MAX)
        return Fail(why, ERROR_INV_PARAMETER,
                    name + std::to_string(fi.width) + " x " + std::to_string(fi.height) +
                        " pixels, more than 32767 on a side");
    info->Format = fi.format;
    info->Width = int16_t(fi.width);
    info->Height = int16_t(fi.height);
    // Depths above 24, such as 32 bits with an alpha channel, are reported as 24; a size beyond 32
    // bits is reported as the largest value the field holds.
    info->BitsPerPixel = int16_t(std::min(fi.bitsPerPixel, 24));
    info->SizeDisk = int32_t(std::min<int64_t>(size, INT32_MAX));
    return SUCCESS;
}

} // namespace

int L_FILEINFO(const std::string& fileName, FILEINFO* info, std::string* why) {
    if (!info)
        return ERROR_INV_PARAMETER;
    std::string real = ResolvePath(fileName);
    struct stat st;
    // A directory or a device counts as not found too, since only a regular file can be a picture
    // here.
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(why, ERROR_FILE_NOT_FOUND, real + ": no such file");
    ImageFileInfo fi;
    std::string text;
    if (!ReadImageInfo(real, fi, text))
        return Fail(why, ERROR_FILE_FORMAT, std::move(text));
    return TakeInfo(fi, st.st_size, real + ": ", info, why);
}

int L_FILEINFOMEMORY(std::span<const uint8_t> bytes, FILEINFO* info, std::string* why) {
    if (!info)
        return ERROR_INV_PARAMETER;
    ImageFileInfo fi;
    std::string text;
    if (!ReadImageInfoBytes(bytes, fi, text))
        return Fail(why, ERROR_FILE_FORMAT, std::move(text));
    return TakeInfo(fi, int64_t(bytes.size()), "", info, why);
}

int L_INITBITMAP(BITMAPHANDLE* bitmap, int width, int height, int bitsPerPixel) {
    if (!bitmap)
        return ERROR_NO_BITMAP;
    *bitmap = BITMAPHANDLE{};
    // Allocated stays false, so the other operations refuse this bitmap until a load fills it. The
    // load replaces the whole record, including the size and depth set here.
    bitmap->Width = width;
    bitmap->Height = height;
    bitmap->BitsPerPixel = bitsPerPixel;
    return SUCCESS;
}

int L_LOADBITMAP(const std::string& fileName, BITMAPHANDLE* bitmap, int bitsPerPixel, int order, std::string* why) {
    if (!bitmap)
        return ERROR_NO_BITMAP;
    if (order != ORDER_BGR)
        return ERROR_INV_PARAMETER;
    std::string real = ResolvePath(fileName);
    // Tested apart from the decoding so that a missing or unreadable file gets its own code and
    // the system's reason. On any failure the caller's bitmap keeps what it held.
    if (::access(real.c_str(), R_OK) != 0)
        return Fail(why, ERROR_FILE_NOT_FOUND, real + ": " + std::strerror(errno));
    PixelImage pixels;
    std::string text;
    if (!DecodeImageFile(real, pixels, text))
        return Fail(why, ERROR_FILE_READ, std::move(text));
    TakePixels(bitmap, std::move(pixels), bitsPerPixel);
    return SUCCESS;
}

int L_LOADBITMAPMEMORY(std::span<const uint8_t> bytes, BITMAPHANDLE* bitmap, int bitsPerPixel, int order,
                       std::string* why) {
    if (!bitmap)
        return ERROR_NO_BITMAP;
    if (order != ORDER_BGR)
        return ERROR_INV_PARAMETER;
    PixelImage pixels;
    std::string text;
    if (!DecodeImageBytes(bytes, pixels, text))
        return Fail(why, ERROR_FILE_READ, std::move(text));
    TakePixels(bitmap, std::move(pixels), bitsPerPixel);
    return SUCCESS;
}

namespace {
void TakePixels(BITMAPHANDLE* bitmap, PixelImage pixels, int bitsPerPixel) {
    *bitmap = BITMAPHANDLE{};
    bitmap->Allocated = true;
    // The size is read before the pixels are moved away at the end.
    bitmap->Width = pixels.width;
    bitmap->Height = pixels.height;
    // A depth of 1 to 8 is only noted, as the pixels stay true colour; 0, 16 or 32 becomes 24. A
    // depth of 8 therefore does not prove that there are indices, and code that needs them must
    // look at Indices.
    bitmap->BitsPerPixel = bitsPerPixel > 0 && bitsPerPixel <= 8 ? bitsPerPixel : 24;
    bitmap->Pixels = std::move(pixels);
}
} // namespace

int L_COLORRESOLUTION(BITMAPHANDLE* bitmap, int bitsPerPixel) {
    if (!Holds(bitmap))
        return ERROR_NO_BITMAP;
    if (bitsPerPixel != 24)
        return ERROR_INV_PARAMETER;
    if (!bitmap->Indices.empty()) {
        // Back from palette indices to their colours.
        PixelImage p = PixelImage::Blank(bitmap->Width, bitmap->Height);
        // Each pixel takes four bytes, blue first, and i runs straight through the whole picture,
        // which relies on rows without padding. The row order is carried over, so ViewPerspective
        // stays right.
        for (size_t i = 0; i < bitmap->Indices.size(); ++i) {
            uint8_t k = bitmap->Indices[i];
            // An index beyond the palette takes the default colour instead of reading past the
            // end.
            PalRGB c = k < bitmap->Palette.size() ? bitmap->Palette[k] : PalRGB{};
            p.bytes[i * 4] = c.b;
            p.bytes[i * 4 + 1] = c.g;
            p.bytes[i * 4 + 2] = c.r;
        }
        bitmap->Pixels = std::move(p);
        // Emptying the indices is what makes Pixels the picture again for the other operations.
        bitmap->Indices.clear();
        bitmap->Palette.clear();
    }
    bitmap->BitsPerPixel = 24;
    return SUCCESS;
}

int L_SIZEBITMAP(BITMAPHANDLE* bitmap, int width, int height) {
    if (!Holds(bitmap))
        return ERROR_NO_BITMAP;
    if (width <= 0 || height <= 0 || width > kBmpMaxSide || height > kBmpMaxSide)
        return ERROR_INV_PARAMETER;
    // Done before the size comparison, so even a call with the present size leaves a dithered
    // bitmap at 24 bits.
    if (!bitmap->Indices.empty())
        L_COLORRESOLUTION(bitmap, 24);
    if (width == bitmap->Width && height == bitmap->Height)
        return SUCCESS;
    // Scaling works on the picture as seen; a bottom-up bitmap scales the
    // same, since the transformation treats rows symmetrically.
    PixelImage scaled = SmoothScale(bitmap->Pixels, width, height);
    // The bitmap is changed only once scaling has succeeded, so a failure leaves its pixels and
    // size in step.
    if (scaled.empty())
        return ERROR_NO_MEMORY;
    bitmap->Pixels = std::move(scaled);
    bitmap->Width = width;
    bitmap->Height = height;
    return SUCCESS;
}

int L_COMPRESSBITMAPMEMORY(BITMAPHANDLE* bitmap, std::string& bytes, int quality) {
    if (!Holds(bitmap))
        return ERROR_NO_BITMAP;
    if (quality < 1 || quality > 100)
        return ERROR_INV_PARAMETER;
    if (!bitmap->Indices.empty())
        L_COLORRESOLUTION(bitmap, 24);
    std::string why;
    // JPEG rows run from the top, so only a bottom-up bitmap pays for an upright copy.
    bool ok = bitmap->ViewPerspective == TOP_LEFT ? EncodeJpeg(bitmap->Pixels, quality, bytes, why)
                                                  : EncodeJpeg(Upright(*bitmap), quality, bytes, why);
    return ok ? SUCCESS : ERROR_NO_MEMORY;
}

int L_COMPRESSBITMAP(BITMAPHANDLE* bitmap, const std::string& fileName, int quality) {
    // Compressed in memory first: a failed compression returns before WriteWhole empties an
    // existing file.
    std::string bytes;
    int r = L_COMPRESSBITMAPMEMORY(bitmap, bytes, quality);
    if (r != SUCCESS)
        return r;
    return WriteWhole(fileName, bytes) ? SUCCESS : ERROR_FILE_WRITE;
}

int L_FLIPBITMAP(BITMAPHANDLE* bitmap) {
    if (!Holds(bitmap))
        return ERROR_NO_BITMAP;
    // Only the storage that is the picture now is turned over. While there are indices, Pixels can
    // stay as it is, because L_COLORRESOLUTION replaces it before it is used again.
    if (!bitmap->Indices.empty())
        ReverseRows(bitmap->Indices, size_t(bitmap->Width), bitmap->Height);
    else
        ReverseRows(bitmap->Pixels.bytes, bitmap->Pixels.stride(), bitmap->Height);
    // Rows and flag change together, so the picture looks the same and a second flip restores the
    // first state.
    bitmap->ViewPerspective = bitmap->ViewPerspective == TOP_LEFT ? BOTTOM_LEFT : TOP_LEFT;
    return SUCCESS;
}

int L_DITHERBITMAP(BITMAPHANDLE* bitmap, int method, int bitsPerPixel) {
    if (!Holds(bitmap))
        return ERROR_NO_BITMAP;
    if (method != BURKES_DITHERING)
        return ERROR_INV_PARAMETER;
    if (bitsPerPixel >= 24)
        return L_COLORRESOLUTION(bitmap, 24);
    if (bitsPerPixel != 4 && bitsPerPixel != 8)
        return ERROR_INV_PARAMETER;
    // A second dithering starts from the colours of the first one's indices, not from the pixels
    // as loaded.
    if (!bitmap->Indices.empty())
        L_COLORRESOLUTION(bitmap, 24);
    Dither(*bitmap, bitsPerPixel);
    return SUCCESS;
}

int L_SAVEBMPBITMAP(const std::string& fileName, BITMAPHANDLE* bitmap, int bitsPerPixel) {
    if (!Holds(bitmap))
        return ERROR_NO_BITMAP;
    if (bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24)
        return ERROR_INV_PARAMETER;
    if (bitmap->Width > kBmpMaxSide || bitmap->Height > kBmpMaxSide)
        return ERROR_INV_PARAMETER;
    if (bitsPerPixel == 24 && !bitmap->Indices.empty())
        L_COLORRESOLUTION(bitmap, 24);
    // Indices of the wanted depth are used as they are; otherwise the picture is dithered now.
    // Saving can thus change the caller's bitmap: after a save at 8 bits it holds indices, and a
    // later save at 24 bits writes the dithered colours.
    if (bitsPerPixel != 24 && (bitmap->Indices.empty() || bitmap->BitsPerPixel != bitsPerPixel))
        L_DITHERBITMAP(bitmap, BURKES_DITHERING, bitsPerPixel);

    DibImage dib;
    dib.Width = int16_t(bitmap->Width);
    dib.Height = int16_t(bitmap->Height);
    dib.BitsPerPixel = uint16_t(bitsPerPixel);
    // Rows are copied below in the order they are held, and this flag tells the writer which order
    // that is.
    dib.TopDown = bitmap->ViewPerspective == TOP_LEFT;
    const uint32_t rowBytes = dib.RowBytes();
    // The zero fill matters: it clears the padding at the row ends, and the 4-bit packing only ORs
    // its values in.
    dib.Bits.assign(size_t(rowBytes) * size_t(dib.Height), 0);
    for (int32_t y = 0; y < bitmap->Height; ++y) {
        uint8_t* dst = dib.Bits.data() + size_t(y) * rowBytes;
        if (bitsPerPixel == 24) {
            const uint8_t* src = bitmap->Pixels.row(y);
            for (int32_t x = 0; x < bitmap->Width; ++x) {
                dst[x * 3] = src[x * 4];
                dst[x * 3 + 1] = src[x * 4 + 1];
                dst[x * 3 + 2] = src[x * 4 + 2];
            }
        } else {
            const uint8_t* src = bitmap->Indices.data() + size_t(y) * size_t(bitmap->Width);
            if (bitsPerPixel == 8) {
                std::memcpy(dst, src, size_t(bitmap->Width));
            } else {
                // Two pixels share a byte, the left one in the high half: indices 3 and 10 give
                // 0x3A. With an odd width the last low half stays zero.
                for (int32_t x = 0; x < bitmap->Width; ++x)
                    dst[x / 2] |= uint8_t((src[x] & 0x0F) << (x % 2 ? 0 : 4));
            }
        }
    }
    // Empty at 24 bits, as Palette is filled only together with Indices.
    dib.Colors = bitmap->Palette;
    return WriteDibFile(fileName, dib) ? SUCCESS : ERROR_FILE_WRITE;
}

// Overwriting the record drops its pixels, indices and palette. A second call finds an empty
// record and succeeds as well.
int L_FREEBITMAP(BITMAPHANDLE* bitmap) {
    if (!bitmap)
        return ERROR_NO_BITMAP;
    *bitmap = BITMAPHANDLE{};
    return SUCCESS;
}

} // namespace hv
