// hv_gifgen: writes GIF pictures for the demo file area and the benchmarks.
//
//   hv_gifgen demo DIR                      the demo's pictures
//   hv_gifgen photos DIR COUNT WxH [LIST]   COUNT photograph-like pictures
//                                           PH000001.GIF ..., and a file
//                                           list naming them (CR LF lines)
//   hv_gifgen list DIR                      the demo pictures' list lines
//                                           on standard output
#include "tools/gifgen/GifWriter.h"
#include "tools/gifgen/Scenes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "hv_gifgen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

std::string Dir(std::string d) {
    if (!d.empty() && d.back() != '/')
        d += '/';
    return d;
}

int Usage() {
    std::fprintf(stderr, "usage: hv_gifgen demo DIR | photos DIR COUNT WxH [LIST] | list\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    std::string mode = argv[1];
    if (mode == "demo" && argc == 3) {
        for (const auto& p : gifgen::DemoPictures())
            if (!WriteFile(Dir(argv[2]) + p.name, gifgen::EncodeGif(p.picture)))
                return 1;
        return 0;
    }
    if (mode == "list" && argc == 2) {
        for (const auto& p : gifgen::DemoPictures())
            std::cout << p.name << std::string(p.name.size() < 13 ? 13 - p.name.size() : 1, ' ') << p.description
                      << "\r\n";
        return 0;
    }
    if (mode == "photos" && (argc == 5 || argc == 6)) {
        int count = std::atoi(argv[3]);
        int w = 0, h = 0;
        if (count < 1 || count > 99999 || std::sscanf(argv[4], "%dx%d", &w, &h) != 2 || w < 1 || h < 1)
            return Usage();
        std::string list;
        for (int i = 1; i <= count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "PH%06d.GIF", i);
            if (!WriteFile(Dir(argv[2]) + name, gifgen::EncodeGif(gifgen::PhotoPicture(w, h, uint32_t(i)))))
                return 1;
            list += std::string(name) + "  Photograph number " + std::to_string(i) + "\r\n";
        }
        if (argc == 6 && !WriteFile(argv[5], list))
            return 1;
        return 0;
    }
    return Usage();
}
