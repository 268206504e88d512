// links: hvcore discfeed_lib
// File lists of any content through the whole import into a scratch area.
#include "common/core/GoFile.h"
#include "importer/Import.h"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {
struct Quiet : hv::ImportProgress {
    void SetProg(int) override {}
    void LetMessagesRun() override {}
};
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
    std::ofstream("LIST.BBS", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    GoFObj area("FILELIST.DAT");
    area.SetBaseIndex("00000001");
    std::string why;
    FileObj list = OpenImportFile("LIST.BBS", why);
    if (!list)
        return 0;
    Quiet progress;
    ImportResult result;
    (void)ImportList(area, list, progress, result);
    return 0;
}
