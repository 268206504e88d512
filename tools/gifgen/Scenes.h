// The pictures the generator draws: a few demo scenes of different sizes
// and depths, and photograph-like pictures for the benchmark.
#pragma once

#include "tools/gifgen/GifWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gifgen {

struct NamedPicture {
    std::string name; // upper-case file name, as the host's file lists carry them
    std::string description;
    GifPicture picture;
};

// The demo file area's pictures.
std::vector<NamedPicture> DemoPictures();

// A photograph-like picture (soft shapes, a grain of noise, 256 colours
// with ordered dithering), different for every seed.
GifPicture PhotoPicture(int width, int height, uint32_t seed);

// A picture of two colour bands, `top` above `bottom`, for checks that a
// preview is upright; two frames when `secondFrame` (the second all `bottom`).
GifPicture BandsPicture(int width, int height, Rgb top, Rgb bottom, bool secondFrame = false);

} // namespace gifgen
