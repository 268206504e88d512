// hvlib, the command-line tool for icon libraries (docs/icon-library.md):
//
//   hvlib list LIB
//   hvlib add LIB IMAGE.png [--id HEX] [--form16 IMAGE16.png] [--palette Pal.dat]
//   hvlib export LIB ID OUT.png [--form16] [--palette Pal.dat]
//   hvlib delete LIB ENTRY
//   hvlib check LIB
//
// LIB is the library's path without its extension. Every input is read and
// checked before a library file is touched.
#pragma once

#include "common/core/IconLib.h"
#include "common/core/Palette.h"
#include "common/core/PixelImage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace hv::hvlib {

// Exit codes.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1; // the work failed, or check found problems
inline constexpr int kUsage = 2;  // a wrong command line

// Runs one command line (without the program name); messages for the
// operator go to `err`, listings to `out`.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The colours an icon's pixel values show: the palette with entries 0 to
// 15 replaced by the fixed colours, as the drawing engine shows them.
Palette256 ShownColours(const Palette256& pal);

// A 32 x 32 picture as one form of an icon: pixels with an alpha below 128
// are transparent (255), the others the nearest colour among values
// first..last of `shown`.
std::array<uint8_t, 1024> MapForm(const PixelImage& picture, const Palette256& shown, int first, int last);
// One form of an icon as a picture: 255 fully transparent, the others
// their colour, opaque.
PixelImage FormPicture(const std::array<uint8_t, 1024>& form, const Palette256& shown);

// The problems `check` reports, one line each; empty for a sound library.
std::vector<std::string> CheckLibrary(const std::string& ndxBytes, const std::string& datBytes,
                                      const std::string& name);

} // namespace hv::hvlib
