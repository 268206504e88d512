// Burkes error diffusion: a true-colour picture turned into palette indices
// for a 16- or 256-colour screen. Each pixel takes the nearest colour of the
// palette (squared distance, lowest index on a tie); what it misses by is
// passed on to the pixels not yet done, in 32nds:
//
//              X   8   4
//      2   4   8   4   2
//
// Rows run left to right, top to bottom; error that would fall outside the
// picture is dropped.
#pragma once

#include "common/core/Palette.h"
#include "common/core/PixelImage.h"

#include <cstdint>
#include <vector>

namespace hv {

// Indices into pal[first .. last], one byte a pixel, rows from the top.
std::vector<uint8_t> BurkesDither(const PixelImage& picture, const Palette256& pal, int first, int last);

} // namespace hv
