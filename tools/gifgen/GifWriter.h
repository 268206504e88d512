// A small writer of GIF pictures (GIF89a, LZW-compressed, one global colour
// table), for the demo's pictures, the benchmark's inputs and test fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gifgen {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

struct GifPicture {
    int width = 0;
    int height = 0;
    int bits = 8;              // 1..8: the colour table holds 2^bits entries
    std::vector<Rgb> palette;  // padded with black to 2^bits entries
    // One or more frames of width x height palette indices, rows from the
    // top; every frame covers the whole picture and shows for 1/10 s.
    std::vector<std::vector<uint8_t>> frames;
    std::string comment;       // written as a comment extension when set
};

// The file's bytes.
std::string EncodeGif(const GifPicture& picture);

// LZW data of one frame as a GIF stores it (without the sub-block framing),
// for tests of decoders.
std::vector<uint8_t> LzwCompress(const std::vector<uint8_t>& indices, int minCodeSize);

} // namespace gifgen
