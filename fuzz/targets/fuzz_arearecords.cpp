// links: hvcore
// An area's record files of any content: the first three bytes split the
// input into .IDX, .HDR and the rest (.TXT); the index window is loaded and
// searched and every header read.
#include "common/core/GoFile.h"

#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    if (size < 3)
        return 0;
    size_t a = std::min<size_t>(size - 3, size_t(data[0]) * 36 + data[1] % 36);
    size_t b = std::min<size_t>(size - 3 - a, size_t(data[2]) * 11);
    const char* p = reinterpret_cast<const char*>(data + 3);
    std::ofstream("AREA9.IDX", std::ios::binary | std::ios::trunc).write(p, std::streamsize(a));
    std::ofstream("AREA9.HDR", std::ios::binary | std::ios::trunc).write(p + a, std::streamsize(b));
    std::ofstream("AREA9.TXT", std::ios::binary | std::ios::trunc).write(p + a + b, std::streamsize(size - 3 - a - b));
    std::ofstream("FILELIST.DAT", std::ios::trunc) << "00000009,files/,AREA9,Records\r\n";
    GoFObj area("FILELIST.DAT");
    area.SetBase("AREA9", "", "files/");
    if (!area.OpenBase())
        return 0;
    area.LoadIDX();
    for (int i = area.IDX_FindFirst(); i >= 0; i = area.IDX_FindNext()) {
        FBASEIDX rec;
        area.IDX_GetRecord(i, rec);
        FBASEHDR hdr;
        area.HDR_GetRecord(rec.HEAD_LOC, hdr);
        (void)area.IDX_FindID(rec.FIL_ID);
    }
    area.CloseBase();
    return 0;
}
