// Picture files: what a picture file is, its pixels in true colour, smooth
// scaling and JPEG writing. GIF and JPEG go through decoders and an encoder
// of their own (giflib, libjpeg-turbo), everything else and the scaling
// through the desktop toolkit. The imaging library (common/gui/Lead.h) is
// built on these; they hold no state, so they may run on any thread, several
// at once.
//
// Pictures in memory are PixelImage (common/core/PixelImage.h): four bytes a
// pixel, blue, green, red, unused; rows from the top.
#pragma once

#include "common/core/PixelImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace hv {

// What a picture file is, read from its header.
struct ImageFileInfo {
    std::string format;       // "GIF", "JPEG", "TIFF", "BMP", "PNG", ... (upper case)
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0; // 1 to 8 for palette pictures, 24 for true colour, 32 with transparency
};

// The format is found from the file's contents, whatever its name says.
// False, with `why` set, when the file is missing or not a picture the
// toolkit reads.
bool ReadImageInfo(std::string_view path, ImageFileInfo& info, std::string& why);
// The same from a file's bytes already in memory; `why` then gives the
// reason alone.
bool ReadImageInfoBytes(std::span<const uint8_t> bytes, ImageFileInfo& info, std::string& why);

// The whole picture in true colour (the first frame of an animated GIF);
// transparent parts come out white. Pictures of more than 256 MB of pixels
// are refused, and so is every picture whose data ends early or that its
// decoder finds damaged: no part of a picture is ever made up.
bool DecodeImageFile(std::string_view path, PixelImage& out, std::string& why);
bool DecodeImageBytes(std::span<const uint8_t> bytes, PixelImage& out, std::string& why);

// The picture resampled to width x height with the toolkit's smooth
// transformation (area averaging when it shrinks, bilinear when it grows).
PixelImage SmoothScale(const PixelImage& in, int32_t width, int32_t height);

// A baseline JPEG of the picture at the quality (1 to 100), in `out`, with
// the same pixel density (96 dots per inch) on every screen.
bool EncodeJpeg(const PixelImage& in, int quality, std::string& out, std::string& why);

// Threads for a program that works on several pictures at once. The
// toolkit's smooth scaling spreads a large picture over the threads of its
// own pool and waits for them, unless it is called on one of those threads,
// where it scales inline; beside workers of the program's own, that is only
// hand-overs (six or seven wake-ups a picture, from core to core). So the
// workers run on that pool: body(0) .. body(n-1) all start at once, each on
// a thread of its own there, and the pool grows by n while they run, so that
// whatever else uses it keeps the threads it had. The destructor waits until
// every body has returned. The pool has no word for a thread it cannot
// start (no address space left): that body then never runs, so a program
// under a memory limit keeps threads of its own.
class PictureThreads {
public:
    PictureThreads(int n, std::function<void(int)> body);
    ~PictureThreads();
    PictureThreads(const PictureThreads&) = delete;
    PictureThreads& operator=(const PictureThreads&) = delete;

private:
    struct Running;
    std::unique_ptr<Running> running_;
};

} // namespace hv
