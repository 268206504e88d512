// A scratch configuration home with one file area, and the area's entries
// read back from its files.
#pragma once

#include "../common/core/TempDir.h"

#include "common/core/GoFile.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace hvtest {

// One entry of an area as its files hold it.
struct Entry {
    std::string name;
    std::string text;
    int32_t size = 0;
    int32_t date = 0;
    uint16_t cls = 0;
    bool operator==(const Entry& o) const { return name == o.name && text == o.text; }
};

inline std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << e.name << ": \"" << e.text << '"'; }

// home/HV_DIRS.INI with INDEXDIR=home/, home/FILELIST.DAT listing area
// 0000ABCD with its files in files/ and its database in db/AREA1.
class AreaHome {
public:
    AreaHome() {
        t.write("home/HV_DIRS.INI", "INDEXDIR=" + t.dir() + "home/\r\n");
        t.write("home/FILELIST.DAT", "0000ABCD," + t.dir() + "files/," + t.dir() + "db/AREA1,Test area, with commas\r\n");
        std::filesystem::create_directories(t / "files");
    }
    std::string home() const { return t / "home"; }
    std::string db(const char* ext) const { return t.read(std::string("db/AREA1") + ext); }
    void file(const std::string& name, const std::string& bytes = "content") const { t.write("files/" + name, bytes); }

    // Every entry of the area, in index order.
    std::vector<Entry> Entries() const {
        const std::string idx = db(".IDX"), hdr = db(".HDR"), txt = db(".TXT");
        std::vector<Entry> out;
        for (size_t at = 0; at + hv::FBASEIDX::Size <= idx.size(); at += hv::FBASEIDX::Size) {
            hv::FBASEIDX i;
            hv::FromBytes(Span<hv::FBASEIDX::Size>(idx, at), i);
            hv::FBASEHDR h;
            hv::FromBytes(Span<hv::FBASEHDR::Size>(hdr, size_t(i.HEAD_LOC) * hv::FBASEHDR::Size), h);
            Entry e;
            e.name = h.FIL_NAME;
            e.size = i.FIL_SIZE;
            e.date = i.FIL_DT;
            e.cls = i.FIL_CLASS;
            for (size_t k = size_t(i.TEXT_LOC);; ++k) {
                hv::FBASETXT r;
                hv::FromBytes(Span<hv::FBASETXT::Size>(txt, k * hv::FBASETXT::Size), r);
                e.text += r.Text();
                if (r.TXT_Last)
                    break;
            }
            out.push_back(e);
        }
        return out;
    }

    TempDir t;

private:
    template <size_t N>
    static std::span<const uint8_t, N> Span(const std::string& s, size_t at) {
        if (at + N > s.size())
            throw std::out_of_range("record beyond the end of its file");
        return std::span<const uint8_t, N>(reinterpret_cast<const uint8_t*>(s.data()) + at, N);
    }
};

} // namespace hvtest
