// The host's 256-colour application palette and the sixteen fixed colours.
//
// Colour values throughout the suite are palette indices: 0 to 15 the fixed
// colours of Rgb16, 16 to 255 entries of the palette read from "Pal.dat".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

struct PalRGB {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const PalRGB&, const PalRGB&) = default;
};

using Palette256 = std::array<PalRGB, 256>;

// The sixteen fixed colours. 6 is the same dark red as 4.
extern const std::array<PalRGB, 16> Rgb16;

// The bevel greys the frames are drawn with.
inline constexpr int kPalDarkGrey = 16;
inline constexpr int kPalMidGrey = 103;
inline constexpr int kPalLightGrey = 213;
inline constexpr int kPalLightestGrey = 221;

// The suite's own palette: entries 0 to 15 are Rgb16, the bevel greys sit at
// 16, 103, 213 and 221, and the rest is a 6x6x6 colour cube followed by a
// grey ramp. Used when "Pal.dat" is missing or unreadable, and written as
// the demo home's "Pal.dat".
const Palette256& DefaultPalette();

// Parses the text of "Pal.dat": line i is entry i as "red,green,blue" in
// decimal (blanks around the last number ignored, each number kept in 8
// bits); missing lines are black.
Palette256 ParsePalette(std::string_view text);

// The text of a palette file: 256 lines "r,g,b" with CR LF.
std::string FormatPalette(const Palette256& pal);

// Index of the entry nearest to (r, g, b) among [first, last] (squared
// distance; the lowest index wins a tie).
int NearestPaletteIndex(const Palette256& pal, uint8_t r, uint8_t g, uint8_t b, int first = 0, int last = 254);

} // namespace hv
