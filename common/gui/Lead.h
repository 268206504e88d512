// The suite's imaging library: the operations through which the photo
// compiler and the designer read, convert, scale, compress, dither and save
// pictures, called in this order for one picture:
//
//   L_FILEINFO         what the file is: width, height, bits per pixel
//   L_INITBITMAP       an empty bitmap of that size and depth
//   L_LOADBITMAP       the picture into the bitmap (GIF: its first frame;
//                      JPEG, TIFF, BMP, PNG)
//   L_COLORRESOLUTION  to 24 bits per pixel
//   L_SIZEBITMAP       resampled (the toolkit's smooth transformation)
//   L_COMPRESSBITMAP   written as the compressed preview format: baseline JPEG
//   L_FLIPBITMAP       its rows turned over into the bottom-up order of
//                      the window system's bitmaps
//   L_DITHERBITMAP     Burkes dithering to the screen's 4 or 8 bits
//   L_SAVEBMPBITMAP    a Windows bitmap file with a 40-byte header
//   L_FREEBITMAP       its storage released
//
// Pictures stay upright through every step. A bitmap knows the order in
// which it holds its rows (ViewPerspective); L_FLIPBITMAP turns that order
// over and the BMP writer writes the bottom row first from either order, so
// the file shows the same picture whether the bitmap was flipped (the photo
// compiler) or not (the designer).
//
// Results: SUCCESS, or one of the negative error codes below.
#pragma once

#include "common/core/Palette.h"
#include "common/core/PixelImage.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hv {

inline constexpr int SUCCESS = 1;
inline constexpr int ERROR_NO_MEMORY = -1;
inline constexpr int ERROR_NO_BITMAP = -2;      // the bitmap holds no picture
inline constexpr int ERROR_FILE_NOT_FOUND = -3; // the file could not be opened
inline constexpr int ERROR_FILE_FORMAT = -4;    // not a picture this library reads
inline constexpr int ERROR_FILE_WRITE = -5;
inline constexpr int ERROR_INV_PARAMETER = -6;  // a size, depth or method this library has not
inline constexpr int ERROR_FILE_READ = -7;      // the picture is damaged or cut short

inline constexpr int ORDER_BGR = 1;
inline constexpr int BURKES_DITHERING = 3;
inline constexpr int TOP_LEFT = 1;    // rows held from the top
inline constexpr int BOTTOM_LEFT = 4; // rows held from the bottom

// What a picture file is.
struct FILEINFO {
    std::string Format;       // "GIF", "JPEG", "TIFF", "BMP", "PNG"
    int16_t Width = 0;
    int16_t Height = 0;
    int16_t BitsPerPixel = 0; // 1..8 palette pictures, 24 true colour
    int32_t SizeDisk = 0;     // bytes of the file
};

// A picture in memory. Callers keep the record and pass it by address; its
// fields are the library's business.
struct BITMAPHANDLE {
    bool Allocated = false;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPerPixel = 0;           // 24, or 1..8 after dithering
    int32_t Order = ORDER_BGR;
    int32_t ViewPerspective = TOP_LEFT; // the order in which the rows are held
    PixelImage Pixels;                  // true colour, rows in ViewPerspective order
    std::vector<uint8_t> Indices;       // after dithering: one palette index a pixel
    std::vector<PalRGB> Palette;        // after dithering: the colours of the indices
};

// L_FILEINFO and L_LOADBITMAP also tell why they failed, in `why` when
// given: the file and what is wrong with it.
int L_FILEINFO(const std::string& fileName, FILEINFO* info, std::string* why = nullptr);
// The same from a file's bytes already in memory (a caller that has just
// copied the file); `why` then gives the reason alone.
int L_FILEINFOMEMORY(std::span<const uint8_t> bytes, FILEINFO* info, std::string* why = nullptr);
int L_INITBITMAP(BITMAPHANDLE* bitmap, int width, int height, int bitsPerPixel);
// The picture of the file, in true colour whatever `bitsPerPixel` asks
// (deeper conversions come from L_COLORRESOLUTION); `order` must be ORDER_BGR.
// A picture whose data ends early or is damaged is not loaded
// (ERROR_FILE_READ): no part of a picture is made up.
int L_LOADBITMAP(const std::string& fileName, BITMAPHANDLE* bitmap, int bitsPerPixel, int order,
                 std::string* why = nullptr);
// The same load from a file's bytes already in memory (a caller that has
// just copied the file); `why` then gives the reason alone.
int L_LOADBITMAPMEMORY(std::span<const uint8_t> bytes, BITMAPHANDLE* bitmap, int bitsPerPixel, int order,
                       std::string* why = nullptr);
// To 24 bits per pixel (`bitsPerPixel` 24).
int L_COLORRESOLUTION(BITMAPHANDLE* bitmap, int bitsPerPixel);
int L_SIZEBITMAP(BITMAPHANDLE* bitmap, int width, int height);
// Writes the bitmap as a baseline JPEG of the quality.
int L_COMPRESSBITMAP(BITMAPHANDLE* bitmap, const std::string& fileName, int quality);
int L_FLIPBITMAP(BITMAPHANDLE* bitmap);
// To 4 bits (the engine's sixteen fixed colours) or 8 bits (the engine's
// 256-colour palette) with `method` BURKES_DITHERING; 24 leaves the bitmap.
int L_DITHERBITMAP(BITMAPHANDLE* bitmap, int method, int bitsPerPixel);
// A BMP file with the 40-byte header at 4, 8 or 24 bits per pixel; a
// true-colour bitmap saved at 4 or 8 bits is dithered on the way.
int L_SAVEBMPBITMAP(const std::string& fileName, BITMAPHANDLE* bitmap, int bitsPerPixel);
int L_FREEBITMAP(BITMAPHANDLE* bitmap);

// The same compression into memory, for callers that keep the bytes.
int L_COMPRESSBITMAPMEMORY(BITMAPHANDLE* bitmap, std::string& bytes, int quality);

// The 256 colours that 8-bit dithering uses: the engine's palette, which
// the drawing engine sets when it loads "Pal.dat" (the suite's default
// palette until then).
void L_SetScreenPalette(const Palette256& palette);
Palette256 L_ScreenPalette();

} // namespace hv
