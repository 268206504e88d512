// links: hvprev_lib hvgui hvplatform hvcore
// HV_PREV's compile over a scratch area whose pictures are the input: the
// first byte picks the workers and the pixel budget, the rest is a picture
// (of any format and content) filed under two GIF names among text files.
// The outcome is checked: only the GIF records get previews, every preview
// lies inside ".PRV", the previews follow one another in index order and
// fill it exactly, and each one is a JPEG of the preview size.
#include "common/core/GoFile.h"
#include "common/core/PreviewRule.h"
#include "common/core/RamFile.h"
#include "common/core/Records.h"
#include "photocomp/Compile.h"
#include "platform/Image.h"
#include "platform/Testing.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace {
struct Quiet : hv::CompileObserver {
    void LetMessagesRun() override {}
};

std::string Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* const kNames[] = {"A.TXT", "ONE.GIF", "B.TXT", "TWO.GIF", "C.TXT"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    static bool ready = [] {
        harness::Start();
        ::mkdir("files", 0700);
        ::mkdir("base", 0700);
        std::ofstream("FILELIST.DAT") << "00000001,files/,base/AREA1,Fuzz Area\r\n";
        GoFObj area("FILELIST.DAT");
        area.SetBaseIndex("00000001");
        for (const char* n : kNames) {
            FileObj text = RamOpenFile("FILE.TEXT.TMP", 512, 1, 8192);
            text->RF_Write(std::string("about ") + n);
            FBASEIDX idx;
            FBASEHDR hdr;
            hdr.FIL_NAME = n;
            area.CreateFILE(idx, hdr, text);
            RamCloseObject(text);
        }
        area.CloseBase();
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    for (const char* n : {"files/ONE.GIF", "files/TWO.GIF"})
        std::ofstream(n, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    CompileOptions options;
    options.workers = 1 + (data[0] & 3);
    options.pixelBudget = (data[0] & 4) ? 250000 : 4000000; // a picture of any claimed size stays small
    GoFObj area("FILELIST.DAT");
    area.SetBaseIndex("00000001");
    Quiet observer;
    CompileResult result;
    std::string why;
    if (!Compile(area, observer, result, why, options))
        std::abort();
    area.CloseBase();
    if (result.pictures != 2 || result.stored + result.skipped != 2)
        std::abort();

    const std::string idx = Read("base/AREA1.IDX"), prv = Read("base/AREA1.PRV");
    if (idx.size() != std::size(kNames) * FBASEIDX::Size)
        std::abort();
    int64_t at = 0;
    int stored = 0;
    for (size_t i = 0; i < std::size(kNames); ++i) {
        const uint8_t* r = reinterpret_cast<const uint8_t*>(idx.data()) + i * FBASEIDX::Size;
        const int32_t loc = le::i32(r + 28);
        const uint16_t len = le::u16(r + 32);
        if (len == 0) {
            if (loc != kNoPreview)
                std::abort();
            continue;
        }
        if (std::string(kNames[i]).find(".GIF") == std::string::npos || loc != at ||
            int64_t(loc) + len > int64_t(prv.size()))
            std::abort();
        PixelImage p;
        std::string bad;
        if (!DecodeImageBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(prv.data()) + loc, len), p, bad) ||
            p.width < 1 || p.height < 1 || p.width > 240 || p.height > 180)
            std::abort();
        at += len;
        ++stored;
    }
    if (at != int64_t(prv.size()) || stored != result.stored)
        std::abort();
    return 0;
}
