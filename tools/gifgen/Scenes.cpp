/*
 * Draws pictures by formula and returns them as palettes and indices for the GIF writer. A scene
 * is a function from a position in 0..1 to a colour; RenderPhoto or RenderFlat samples it at each
 * pixel and turns the colour into an index, and Picture joins the result with its palette. The
 * renderer and the palette have to match: RenderPhoto computes indices from the layout of
 * PhotoPalette, while RenderFlat searches the palette it is given. BandsPicture fills in its
 * indices directly, and PhotoPicture makes up a scene from a seed.
 */
#include "tools/gifgen/Scenes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <functional>

namespace gifgen {

namespace {

using Shader = std::function<std::array<double, 3>(double x, double y)>; // x, y in 0..1; r, g, b in 0..255

// A colour cube of 6 x 7 x 6 and four greys: 256 colours for photographs.
std::vector<Rgb> PhotoPalette() {
    // The order of the loops is a contract with RenderPhoto, which finds a colour at (r * 7 + g) *
    // 6 + b. The brightest, 5, 6, 5, is at 251, and the greys follow from 252.
    std::vector<Rgb> pal;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                pal.push_back(Rgb{uint8_t(r * 51), uint8_t(g * 255 / 6), uint8_t(b * 51)});
    // 26, 77, 128 and 179: greys about halfway between the cube's steps of 51.
    for (int i = 1; i <= 4; ++i)
        pal.push_back(Rgb{uint8_t(i * 51 - 25), uint8_t(i * 51 - 25), uint8_t(i * 51 - 25)});
    return pal;
}

// The sixteen colours of a classic 16-colour screen.
std::vector<Rgb> SixteenColours() {
    return {{0, 0, 0},     {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
            {128, 128, 0}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
            {255, 0, 0},   {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
}

// Holds each number from 0 to 15 once, so a 4 x 4 tile has sixteen evenly spaced thresholds.
const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Draws the shader into the photo palette with a 4 x 4 ordered dither.
std::vector<uint8_t> RenderPhoto(int w, int h, const Shader& shade) {
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Sampling at pixel centres keeps x and y strictly between 0 and 1.
            auto c = shade((x + 0.5) / w, (y + 0.5) / h);
            double t = (kBayer[y & 3][x & 3] + 0.5) / 16.0;
            auto level = [&](double v, int steps) {
                // The clamp lets a shader overshoot 0..255, as the grain of PhotoPicture can.
                double s = std::clamp(v, 0.0, 255.0) / 255.0 * (steps - 1);
                int base = int(s);
                return std::min(steps - 1, base + (s - base > t ? 1 : 0));
            };
            out[size_t(y) * size_t(w) + size_t(x)] = uint8_t((level(c[0], 6) * 7 + level(c[1], 7)) * 6 + level(c[2], 6));
        }
    return out;
}

// Nearest colour of a small palette, no dithering (posters, icons).
std::vector<uint8_t> RenderFlat(int w, int h, const std::vector<Rgb>& pal, const Shader& shade) {
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto c = shade((x + 0.5) / w, (y + 0.5) / h);
            int best = 0;
            double bestD = 1e18;
            for (size_t i = 0; i < pal.size(); ++i) {
                double dr = c[0] - pal[i].r, dg = c[1] - pal[i].g, db = c[2] - pal[i].b;
                double d = dr * dr + dg * dg + db * db;
                if (d < bestD) {
                    bestD = d;
                    best = int(i);
                }
            }
            out[size_t(y) * size_t(w) + size_t(x)] = uint8_t(best);
        }
    return out;
}

// Checks nothing: the frame must be w x h long, which EncodeGif insists on, and its indices must
// fit the palette.
GifPicture Picture(int w, int h, int bits, std::vector<Rgb> pal, std::vector<uint8_t> frame) {
    GifPicture p;
    p.width = w;
    p.height = h;
    p.bits = bits;
    p.palette = std::move(pal);
    p.frames.push_back(std::move(frame));
    return p;
}

// A t outside 0..1 gives the nearer end, so Mix(0, 10, 2) is 10.
double Mix(double a, double b, double t) { return a + (b - a) * std::clamp(t, 0.0, 1.0); }

// A small deterministic random number generator (xorshift).
struct Random {
    uint32_t s;
    explicit Random(uint32_t seed) : s(seed * 2654435761u + 0x9E3779B9u) {
        // Xorshift never leaves a state of 0, so that one is replaced.
        if (s == 0)
            s = 1;
    }
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Takes the low 24 bits, giving 0 up to but not including 1.
    double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
};

std::array<double, 3> Sunset(double x, double y) {
    // Sky from deep red at the top to orange at the horizon, a sun, the sea below.
    double horizon = 0.62;
    if (y < horizon) {
        double t = y / horizon;
        std::array<double, 3> c = {Mix(120, 255, t), Mix(20, 160, t), Mix(60, 40, t)};
        double dx = x - 0.5, dy = y - 0.5;
        // The weight on dy flattens the sun: it reaches 0.11 to each side but only about 0.087 up
        // and down.
        double d = std::sqrt(dx * dx + dy * dy * 1.6);
        // The disc is tested before the halo, which fades from full at 0.11 to nothing at 0.16; at
        // 0.135 it is mixed in by half.
        if (d < 0.11)
            c = {255, 230, 120};
        else if (d < 0.16)
            for (auto& v : c)
                v = Mix(v, 250, (0.16 - d) / 0.05);
        return c;
    }
    // Runs from 0 at the horizon to 1 at the bottom edge, so the factor 1 - t below calms the
    // waves towards the viewer.
    double t = (y - horizon) / (1 - horizon);
    double wave = 0.5 + 0.5 * std::sin(x * 60 + t * t * 90);
    return {Mix(60, 10, t) + 40 * wave * (1 - t), Mix(60, 30, t) + 20 * wave * (1 - t), Mix(120, 80, t)};
}

std::array<double, 3> Harbor(double x, double y) {
    // Sky, hills, a pier and water with reflections.
    if (y < 0.45) {
        // The sines keep this line between 0.26 and 0.44, so there are hills above the pier at
        // every x.
        double hill = 0.35 + 0.06 * std::sin(x * 9) + 0.03 * std::sin(x * 23);
        if (y > hill)
            return {Mix(40, 70, y), Mix(90, 120, y), 50};
        return {Mix(90, 200, y * 2), Mix(140, 220, y * 2), 255};
    }
    // Tested before the pier and the water, so the post stands in front of both; its top is at
    // 0.45, where the sky branch ends.
    if (x > 0.55 && x < 0.6 && y < 0.8)
        return {110, 80, 50}; // a post of the pier
    if (y < 0.5)
        return {140, 100, 60}; // the pier
    double ripple = 0.5 + 0.5 * std::sin(y * 120 + std::sin(x * 17) * 3);
    return {20 + 30 * ripple, 60 + 40 * ripple, 110 + 60 * ripple};
}

std::array<double, 3> Tower(double x, double y) {
    // A lighthouse against the sky: red and white bands, a lamp at the top.
    double half = 0.12 - 0.04 * (1 - y);
    if (std::fabs(x - 0.5) < half && y > 0.15) {
        // One band per tenth of the height, odd ones red: y = 0.35 is band 3.
        int band = int(y * 10);
        return band % 2 ? std::array<double, 3>{220, 30, 30} : std::array<double, 3>{240, 240, 240};
    }
    if (std::fabs(x - 0.5) < 0.09 && y > 0.08 && y <= 0.15)
        return {255, 240, 80};
    if (y > 0.9)
        return {90, 80, 60};
    return {Mix(30, 150, y), Mix(60, 190, y), Mix(140, 255, y)};
}

std::array<double, 3> Banner(double x, double y) {
    // Stripes of the sixteen colours with a bar across.
    if (y > 0.4 && y < 0.6)
        return {255, 255, 255};
    // x has to stay below 1, as it does at pixel centres; x = 1 would give stripe 16, past the
    // last colour.
    int stripe = int(x * 16);
    // A copy, since the vector it comes from is gone after this statement.
    const auto c = SixteenColours()[size_t(stripe)];
    return {double(c.r), double(c.g), double(c.b)};
}

std::array<double, 3> Anchor(double x, double y) {
    // A small anchor on blue, an icon-sized picture.
    double dx = x - 0.5;
    bool shaft = std::fabs(dx) < 0.07 && y > 0.15 && y < 0.8;
    bool bar = std::fabs(y - 0.28) < 0.05 && std::fabs(dx) < 0.25;
    // Distance from the ring's centre within 0.03 of 0.07, which leaves a hole in the middle.
    bool ring = std::fabs(std::hypot(dx, y - 0.12) - 0.07) < 0.03;
    double r = std::hypot(dx, y - 0.45);
    // A circle around (0.5, 0.45), cut off above 0.55 so that just the curved arms remain.
    bool arc = std::fabs(r - 0.33) < 0.06 && y > 0.55;
    if (shaft || bar || ring || arc)
        return {255, 255, 0};
    return {0, 0, 128};
}

std::array<double, 3> Compass(double x, double y) {
    // A compass rose in four colours.
    double dx = x - 0.5, dy = y - 0.5;
    double r = std::hypot(dx, dy);
    double a = std::atan2(dy, dx);
    // cos(2a) is 1 or -1 along the two axes, and the eighth power drops off quickly beside them.
    // This makes four thin points reaching 0.42, with a radius of 0.12 between them.
    double star = 0.12 + 0.3 * std::pow(std::fabs(std::cos(2 * a)), 8);
    // y grows downwards, so dy < 0 picks the upper point, the one drawn in red.
    if (r < star)
        return std::fabs(std::cos(2 * a)) > 0.9 && dy < 0 && std::fabs(dx) < std::fabs(dy) ? std::array<double, 3>{200, 0, 0}
                                                                                           : std::array<double, 3>{0, 0, 0};
    if (std::fabs(r - 0.45) < 0.02)
        return {0, 0, 0};
    return r < 0.45 ? std::array<double, 3>{240, 230, 200} : std::array<double, 3>{255, 255, 255};
}

} // namespace

// Rows above height / 2 get index 0 and the rest 1, so an odd height gives the bottom band the
// extra row: 5 rows split into 2 and 3. The second frame is all bottom colour.
GifPicture BandsPicture(int width, int height, Rgb top, Rgb bottom, bool secondFrame) {
    std::vector<uint8_t> frame(size_t(width) * size_t(height), 1);
    std::fill(frame.begin(), frame.begin() + std::ptrdiff_t(size_t(width) * size_t(height / 2)), 0);
    GifPicture p = Picture(width, height, 1, {top, bottom}, std::move(frame));
    if (secondFrame)
        p.frames.push_back(std::vector<uint8_t>(size_t(width) * size_t(height), 1));
    return p;
}

GifPicture PhotoPicture(int width, int height, uint32_t seed) {
    Random rnd(seed);
    struct Blob {
        double x, y, r;
        std::array<double, 3> c;
    };
    // The picture depends on the order of the draws, which braces fix from left to right. One more
    // draw here would change everything after it for every seed.
    std::array<double, 3> top = {rnd.Unit() * 255, rnd.Unit() * 255, rnd.Unit() * 255};
    std::array<double, 3> bottom = {rnd.Unit() * 255, rnd.Unit() * 255, rnd.Unit() * 255};
    std::vector<Blob> blobs;
    for (int i = 0; i < 7; ++i)
        blobs.push_back({rnd.Unit(), rnd.Unit(), 0.05 + rnd.Unit() * 0.25,
                         {rnd.Unit() * 255, rnd.Unit() * 255, rnd.Unit() * 255}});
    // Grain: a fixed table of noise, looked up by position and seed.
    std::vector<int8_t> grain(size_t(width) * size_t(height));
    for (auto& g : grain)
        g = int8_t(int(rnd.Next() % 25) - 12);
    std::vector<uint8_t> frame = RenderPhoto(width, height, [&](double x, double y) {
        std::array<double, 3> c;
        for (int k = 0; k < 3; ++k)
            c[size_t(k)] = Mix(top[size_t(k)], bottom[size_t(k)], y);
        for (const Blob& b : blobs) {
            // Worked from the left this stays in doubles; height / width by itself would be an
            // integer division, 0 for 640x480.
            double d = std::hypot(x - b.x, (y - b.y) * height / width * 1.33) / b.r;
            if (d < 1) {
                // Full strength at the centre and none at the rim, so blobs have no hard edge;
                // later ones cover earlier ones.
                double t = (1 - d * d);
                for (int k = 0; k < 3; ++k)
                    c[size_t(k)] = Mix(c[size_t(k)], b.c[size_t(k)], t);
            }
        }
        // Turns the position back into its pixel: column 3 of 640 arrives as 3.5 / 640 and gives 3
        // again.
        int px = std::min(width - 1, int(x * width)), py = std::min(height - 1, int(y * height));
        // The same amount goes to all three channels, so the grain changes brightness rather than
        // hue.
        double n = grain[size_t(py) * size_t(width) + size_t(px)];
        for (auto& v : c)
            v += n;
        return c;
    });
    return Picture(width, height, 8, PhotoPalette(), std::move(frame));
}

std::vector<NamedPicture> DemoPictures() {
    std::vector<NamedPicture> out;
    out.push_back({"SUNSET.GIF", "Sunset over the bay, 640x480, 256 colours", Picture(640, 480, 8, PhotoPalette(), RenderPhoto(640, 480, Sunset))});
    out.push_back({"HARBOR.GIF", "The harbour at noon, 1024x768, 256 colours", Picture(1024, 768, 8, PhotoPalette(), RenderPhoto(1024, 768, Harbor))});
    out.push_back({"TOWER.GIF", "The lighthouse, 300x600, 256 colours", Picture(300, 600, 8, PhotoPalette(), RenderPhoto(300, 600, Tower))});
    // The palette given to RenderFlat has to equal the one stored, as the indices mean nothing
    // with another.
    out.push_back({"BANNER.GIF", "Signal flags banner, 1000x100, 16 colours", Picture(1000, 100, 4, SixteenColours(), RenderFlat(1000, 100, SixteenColours(), Banner))});
    out.push_back({"ANCHOR.GIF", "Anchor icon, 32x32, 16 colours", Picture(32, 32, 4, SixteenColours(), RenderFlat(32, 32, SixteenColours(), Anchor))});
    std::vector<Rgb> four = {{0, 0, 0}, {200, 0, 0}, {240, 230, 200}, {255, 255, 255}};
    out.push_back({"COMPASS.GIF", "Compass rose, 240x240, 4 colours", Picture(240, 240, 2, four, RenderFlat(240, 240, four, Compass))});
    std::vector<Rgb> two = {{0, 0, 0}, {255, 255, 255}};
    out.push_back({"CHECKERS.GIF", "Checker board, 320x200, black and white",
                   Picture(320, 200, 1, two, RenderFlat(320, 200, two, [](double x, double y) {
                               // Eight columns by five rows make squares of 40 x 40 pixels.
                               bool on = (int(x * 8) + int(y * 5)) % 2 == 0;
                               double v = on ? 255 : 0;
                               return std::array<double, 3>{v, v, v};
                           }))});
    NamedPicture beacon{"BEACON.GIF", "Flashing beacon, 160x120, two frames",
                        Picture(160, 120, 8, PhotoPalette(), RenderPhoto(160, 120, Tower))};
    // The same view at 40 % brightness; swapping it with the first frame makes the flashing.
    beacon.picture.frames.push_back(RenderPhoto(160, 120, [](double x, double y) {
        auto c = Tower(x, y);
        return std::array<double, 3>{c[0] * 0.4, c[1] * 0.4, c[2] * 0.4};
    }));
    out.push_back(std::move(beacon));
    // A comment also makes EncodeGif choose GIF89a for the single-frame pictures.
    for (auto& p : out)
        p.picture.comment = "Harborvue demo picture";
    return out;
}

} // namespace gifgen
