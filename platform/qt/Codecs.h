// The picture formats the imaging layer reads and writes itself instead of
// through the toolkit's plug-ins: GIF (the structure through giflib, the
// pixel data through a decoder of our own, several times as fast as either
// the toolkit's or giflib's) and JPEG (libjpeg-turbo directly: the same
// codec the toolkit uses, without its conversions, and with its warnings
// about damaged data heard). Both refuse a picture whose data ends early or
// is damaged, where the toolkit's readers hand back a partly grey or black
// picture as if it were whole. No toolkit type appears here.
#pragma once

#include "common/core/PixelImage.h"

#include <cstdint>
#include <span>
#include <string>

namespace hv::qt {

enum class Decoded {
    Done,    // `out` holds the picture
    Damaged, // refused; `why` says what is wrong
    Toolkit, // sound, but of a kind left to the toolkit's reader (for example
             // a GIF whose first frame does not cover its screen)
};

// A GIF's screen size and colour depth (of its global colour table, or of
// its first image's own), read up to the first image's descriptor.
bool ReadGifInfo(const std::string& path, int& width, int& height, int& bits, std::string& why);
bool ReadGifInfo(std::span<const uint8_t> bytes, int& width, int& height, int& bits, std::string& why);

// The first frame in true colour, transparent pixels white.
Decoded DecodeGif(std::span<const uint8_t> bytes, PixelImage& out, std::string& why);

// The whole picture in true colour (grey and colour pictures; CMYK ones are
// read here for damage only, then left to the toolkit).
Decoded DecodeJpeg(std::span<const uint8_t> bytes, PixelImage& out, std::string& why);

// Uncompressed BMP pixels that the file's headers place beyond its end.
bool BmpPixelsFit(std::span<const uint8_t> bytes, std::string& why);

// The JFIF pixel density every JPEG written here carries, whatever screen
// the program runs on: the bytes of a stored preview never depend on it.
inline constexpr int kJpegDotsPerInch = 96;

// A baseline JPEG of the quality, as the toolkit's writer would make it
// (4:2:0, standard tables, no optimised Huffman codes).
bool EncodeJpegDirect(const PixelImage& in, int quality, std::string& out, std::string& why);

// The same pictures through the toolkit alone, for comparison with the
// direct paths (tests and benchmarks).
bool ToolkitDecode(std::span<const uint8_t> bytes, PixelImage& out, std::string& why);
bool ToolkitEncodeJpeg(const PixelImage& in, int quality, std::string& out, std::string& why);

// The LZW pixel data of one GIF image (its sub-blocks joined) into exactly
// `count` palette indices; `out` has room for 16 bytes more, which the
// decoder may scribble on. False, with `why`, when a code is out of place or
// the data ends before the last pixel.
bool DecodeGifLzw(std::span<const uint8_t> data, int minCodeSize, uint8_t* out, size_t count, std::string& why);

} // namespace hv::qt
