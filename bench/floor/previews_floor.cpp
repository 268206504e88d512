// The floor of making previews: the picture code alone, without the photo
// compiler around it. Every file is read into memory first; then, timed,
// each is decoded, scaled by the preview rule and encoded as a JPEG of
// quality 45, on one thread, one after the other. Two paths:
//
//   direct   the imaging layer as HV_PREV uses it (platform/Image.h)
//   toolkit  the same steps through the desktop toolkit's reader and writer
//
//   hv_previews_floor direct|toolkit ROUNDS FILE...   prints "seconds N" (the
//                                                       best round)
//   hv_previews_floor psnr FILE...                      prints the lowest
//       PSNR of a direct preview against the toolkit's, and how many decoded
//       pictures differed in any pixel
#include "common/core/PreviewRule.h"
#include "platform/Image.h"
#include "platform/qt/Codecs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

// The whole file in one read of its size: the program is also timed as a
// whole process, where reading the pictures in counts.
std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

bool Preview(bool direct, const std::vector<uint8_t>& bytes, std::string& jpeg, hv::PixelImage* decoded) {
    hv::PixelImage full;
    std::string why;
    const bool ok = direct ? hv::DecodeImageBytes(bytes, full, why) : hv::qt::ToolkitDecode(bytes, full, why);
    if (!ok) {
        std::fprintf(stderr, "hv_previews_floor: %s\n", why.c_str());
        return false;
    }
    const hv::PreviewSize size = hv::PreviewSizeFor(full.width, full.height);
    hv::PixelImage small = hv::SmoothScale(full, size.width, size.height);
    if (decoded)
        *decoded = std::move(full);
    return direct ? hv::EncodeJpeg(small, 45, jpeg, why) : hv::qt::ToolkitEncodeJpeg(small, 45, jpeg, why);
}

double Psnr(const hv::PixelImage& a, const hv::PixelImage& b) {
    if (a.width != b.width || a.height != b.height)
        return 0;
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.bytes.size(); ++i) {
        if (i % 4 == 3)
            continue;
        const double d = double(a.bytes[i]) - double(b.bytes[i]);
        sum += d * d;
        ++n;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

} // namespace

int main(int argc, char** argv) {
    // The photo compiler's own setting: the pictures' buffers stay in the
    // heap between pictures, so no round pays for fresh pages.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    if (argc < 3) {
        std::fprintf(stderr, "usage: hv_previews_floor direct|toolkit ROUNDS FILE... | psnr FILE...\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "psnr") {
        double lowest = 99;
        int differ = 0;
        for (int i = 2; i < argc; ++i) {
            const std::vector<uint8_t> bytes = ReadFile(argv[i]);
            std::string a, b;
            hv::PixelImage fa, fb;
            if (!Preview(true, bytes, a, &fa) || !Preview(false, bytes, b, &fb))
                return 1;
            differ += fa.bytes != fb.bytes;
            hv::PixelImage pa, pb;
            std::string why;
            if (!hv::qt::ToolkitDecode({reinterpret_cast<const uint8_t*>(a.data()), a.size()}, pa, why) ||
                !hv::qt::ToolkitDecode({reinterpret_cast<const uint8_t*>(b.data()), b.size()}, pb, why))
                return 1;
            lowest = std::min(lowest, Psnr(pa, pb));
        }
        std::printf("psnr %.2f\ndiffering %d\n", lowest, differ);
        return 0;
    }
    const bool direct = mode == "direct";
    if (!direct && mode != "toolkit")
        return 2;
    const int rounds = std::max(1, std::atoi(argv[2]));
    std::vector<std::vector<uint8_t>> files;
    for (int i = 3; i < argc; ++i)
        files.push_back(ReadFile(argv[i]));
    double best = 1e9;
    size_t bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto& f : files) {
            std::string jpeg;
            if (!Preview(direct, f, jpeg, nullptr))
                return 1;
            bytes += jpeg.size();
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("seconds %.6f\njpeg_bytes %zu\n", best, bytes / size_t(rounds));
    return 0;
}
