// Pictures with transparency, as the icon tool reads and writes them: the
// pixels of a PixelImage whose fourth byte is the pixel's alpha (0 fully
// transparent, 255 opaque) instead of an unused byte.
#pragma once

#include "common/core/PixelImage.h"

#include <string>
#include <string_view>

namespace hv {

// Any picture the toolkit reads (PNG above all) with its alpha channel;
// pictures without one come out opaque. False, with `why` set, when the
// file is missing or not a picture.
bool ReadRgbaImage(std::string_view path, PixelImage& out, std::string& why);

// A PNG file with an alpha channel. The file is written under a temporary
// name and renamed into place, so a failed write leaves no half picture.
bool WritePngRgba(const PixelImage& image, std::string_view path, std::string& why);

} // namespace hv
