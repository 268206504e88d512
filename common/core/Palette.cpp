/*
 * Builds the default 256-colour palette, converts palettes to and from text, and finds the entry
 * closest to a colour. FormatPalette writes the line form that ParsePalette reads, so a palette
 * survives the round trip. DefaultPalette takes its first sixteen entries from Rgb16.
 */
#include "common/core/Palette.h"

#include "common/core/TarnStr.h"

#include <string>

namespace hv {

const std::array<PalRGB, 16> Rgb16 = {{{0, 0, 0},
                                        {0, 0, 128},
                                        {0, 128, 0},
                                        {0, 128, 128},
                                        {128, 0, 0},
                                        {128, 0, 128},
                                        {128, 0, 0},
                                        {192, 192, 192},
                                        {128, 128, 128},
                                        {0, 0, 255},
                                        {0, 255, 0},
                                        {0, 255, 255},
                                        {255, 0, 0},
                                        {255, 0, 255},
                                        {255, 255, 0},
                                        {255, 255, 255}}};

const Palette256& DefaultPalette() {
    // Built on the first call and shared from then on, so the returned reference stays valid
    // between calls.
    static const Palette256 pal = [] {
        Palette256 p{};
        for (int i = 0; i < 16; ++i)
            p[size_t(i)] = Rgb16[size_t(i)];
        p[kPalDarkGrey] = {64, 64, 64};
        p[kPalMidGrey] = {112, 112, 112};
        p[kPalLightGrey] = {224, 224, 224};
        p[kPalLightestGrey] = {240, 240, 240};
        // The free entries take the 216 colours of a 6x6x6 cube, then a ramp
        // of greys for what is left.
        const uint8_t level[6] = {0, 51, 102, 153, 204, 255};
        // Of the 240 entries from 16 up, four are the bevel greys, which leaves 236: 216 for the
        // cube and 20 for the ramp.
        int cube = 0, ramp = 0;
        for (int i = 16; i < 256; ++i) {
            if (i == kPalDarkGrey || i == kPalMidGrey || i == kPalLightGrey || i == kPalLightestGrey)
                continue;
            if (cube < 216) {
                // The counter is read as three base-6 digits, red the highest. Cube 45 has the
                // digits 1, 1, 3 and gives {51, 51, 153}, at entry 62.
                p[size_t(i)] = {level[cube / 36], level[(cube / 6) % 6], level[cube % 6]};
                ++cube;
            } else {
                // The ramp counter runs from 0 to 19, so the greys go from 8 to 236 and fit in 8
                // bits.
                uint8_t v = uint8_t(8 + ramp * 12);
                p[size_t(i)] = {v, v, v};
                ++ramp;
            }
        }
        return p;
    }();
    return pal;
}

Palette256 ParsePalette(std::string_view text) {
    Palette256 p{};
    size_t pos = 0;
    for (int i = 0; i < 256 && pos < text.size(); ++i) {
        size_t end = text.find('\n', pos);
        std::string line(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        // Without a final line feed the rest of the text is the last line, and pos moves to the
        // end to stop the loop.
        pos = end == std::string_view::npos ? text.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        // The three reads share the line, so their order decides which number becomes which
        // colour. The cast keeps the low 8 bits: 300 becomes 44.
        uint8_t r = uint8_t(RipNum(line));
        uint8_t g = uint8_t(RipNum(line));
        uint8_t b = uint8_t(AToI(String_Clean(line)));
        p[size_t(i)] = {r, g, b};
    }
    return p;
}

std::string FormatPalette(const Palette256& pal) {
    std::string out;
    for (const auto& c : pal)
        out += std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "\r\n";
    return out;
}

int NearestPaletteIndex(const Palette256& pal, uint8_t r, uint8_t g, uint8_t b, int first, int last) {
    int best = first;
    // A negative distance means that no entry has been compared yet. If the range is empty, first
    // is returned unchecked.
    long bestD = -1;
    for (int i = first; i <= last && i < 256; ++i) {
        const PalRGB& c = pal[size_t(i)];
        long dr = long(c.r) - r, dg = long(c.g) - g, db = long(c.b) - b;
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earlier entry on a tie: {128, 0, 0} in the default
        // palette gives 4, not 6.
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

} // namespace hv
