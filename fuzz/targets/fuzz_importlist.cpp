// links: hvcore discfeed_lib
// fuzz-options: -max_len=70000 -len_control=20
// File lists of any content through the whole import into a scratch area,
// with the outcome checked: a well-formed entry after whatever the list
// holds (a bad name, a zero byte, a line of any length) is imported, with
// its description, as the area's last entry.
#include "common/core/GoFile.h"
#include "importer/Import.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

namespace {
struct Quiet : hv::ImportProgress {
    void SetProg(int) override {}
    void LetMessagesRun() override {}
};

std::string Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <size_t N>
std::span<const uint8_t, N> At(const std::string& s, size_t at) {
    if (at + N > s.size())
        std::abort(); // a record pointing past its file
    return std::span<const uint8_t, N>(reinterpret_cast<const uint8_t*>(s.data()) + at, N);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    static bool ready = [] {
        ::mkdir("files", 0700);
        ::mkdir("base", 0700);
        std::ofstream("files/README.TXT") << "readme";
        std::ofstream("files/HARBOUR.GIF") << "GIF89a";
        std::ofstream("files/tool.zip") << "PK";
        std::ofstream("FILELIST.DAT") << "00000001,files/,base/AREA1,Fuzz Area\r\n";
        return true;
    }();
    (void)ready;
    std::string list(reinterpret_cast<const char*>(data), size);
    list += "\r\nREADME.TXT the last entry\r\n";
    std::ofstream("LIST.BBS", std::ios::binary | std::ios::trunc).write(list.data(), std::streamsize(list.size()));
    GoFObj area("FILELIST.DAT");
    area.SetBaseIndex("00000001");
    std::string why;
    FileObj file = OpenImportFile("LIST.BBS", why);
    if (!file)
        std::abort(); // the list is never empty
    Quiet progress;
    ImportResult result;
    if (!ImportList(area, file, progress, result) || !result.refusal.empty())
        std::abort();

    const std::string idx = Read("base/AREA1.IDX"), hdr = Read("base/AREA1.HDR"), txt = Read("base/AREA1.TXT");
    if (result.written < 1 || idx.size() != size_t(result.written) * FBASEIDX::Size)
        std::abort();
    FBASEIDX last;
    FromBytes(At<FBASEIDX::Size>(idx, idx.size() - FBASEIDX::Size), last);
    FBASEHDR h;
    FromBytes(At<FBASEHDR::Size>(hdr, size_t(last.HEAD_LOC) * FBASEHDR::Size), h);
    FBASETXT d;
    FromBytes(At<FBASETXT::Size>(txt, size_t(last.TEXT_LOC) * FBASETXT::Size), d);
    if (h.FIL_NAME != "README.TXT" || d.Text() != "the last entry" || !d.TXT_Last || last.FIL_SIZE != 6)
        std::abort();
    return 0;
}
