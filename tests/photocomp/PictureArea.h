// A scratch file area of pictures, built record by record, and its preview
// fields and preview bytes read back.
#pragma once

#include "../common/core/TempDir.h"

#include "common/core/GoFile.h"
#include "common/core/RamFile.h"
#include "tools/gifgen/GifWriter.h"
#include "tools/gifgen/Scenes.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace hvtest {

inline constexpr gifgen::Rgb kRed{255, 0, 0};
inline constexpr gifgen::Rgb kBlue{0, 0, 255};

// FILELIST.DAT with area 0000ABCD: files in files/, database db/AREA1.
class PictureArea {
public:
    PictureArea() {
        t.write("FILELIST.DAT", "0000ABCD," + t.dir() + "files/," + t.dir() + "db/AREA1,Pictures\r\n");
        std::filesystem::create_directories(t / "files");
    }
    std::string list() const { return t / "FILELIST.DAT"; }
    std::string db(const char* ext) const { return t.read(std::string("db/AREA1") + ext); }

    // A picture red above blue in files/.
    void Gif(const std::string& name, int w, int h) const {
        t.write("files/" + name, gifgen::EncodeGif(gifgen::BandsPicture(w, h, kRed, kBlue)));
    }

    // Appends index entries for the names (the files need not exist).
    void Entries(const std::vector<std::string>& names) {
        hv::GoFObj area(list());
        area.SetBaseIndex("0000ABCD");
        for (const std::string& n : names) {
            hv::FileObj text = hv::RamOpenFile("FILE.TEXT.TMP", 512, 1, 8192);
            text->RF_Write("about " + n);
            hv::FBASEIDX idx;
            idx.FIL_CLASS = 2;
            hv::FBASEHDR hdr;
            hdr.FIL_NAME = n;
            area.CreateFILE(idx, hdr, text);
            hv::RamCloseObject(text);
        }
        area.CloseBase();
    }

    // Index records of the area, in file order.
    std::vector<hv::FBASEIDX> Index() const {
        std::string raw = db(".IDX");
        std::vector<hv::FBASEIDX> out;
        for (size_t at = 0; at + hv::FBASEIDX::Size <= raw.size(); at += hv::FBASEIDX::Size) {
            hv::FBASEIDX r;
            hv::FromBytes(std::span<const uint8_t, hv::FBASEIDX::Size>(
                              reinterpret_cast<const uint8_t*>(raw.data()) + at, hv::FBASEIDX::Size),
                          r);
            out.push_back(r);
        }
        return out;
    }

    // Points record i at an old preview, as an earlier run left it.
    void OldPreview(size_t i, int32_t loc, uint16_t len) const {
        std::fstream f(t / "db/AREA1.IDX", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(i * hv::FBASEIDX::Size + 28));
        f.write(reinterpret_cast<const char*>(&loc), 4);
        f.write(reinterpret_cast<const char*>(&len), 2);
    }

    // Points record i at header record n.
    void HeadLoc(size_t i, int32_t n) const {
        std::fstream f(t / "db/AREA1.IDX", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(i * hv::FBASEIDX::Size + 20));
        f.write(reinterpret_cast<const char*>(&n), 4);
    }

    TempDir t;
};

} // namespace hvtest
