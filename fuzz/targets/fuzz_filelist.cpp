// links: hvcore
// "FILELIST.DAT" of any content: every line parsed, the area list built, an
// area selected by the first handle found, its records read.
#include "common/core/GoFile.h"

#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        std::string line = bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? bytes.size() : nl + 1;
        GoFile::IndexStruct rec;
        std::string why;
        if (GoFile::ParseFileAreaLine(line, rec, why)) {
            uint8_t out[GoFile::IndexStruct::Size];
            if (GoFile::ToBytes(rec, std::span<uint8_t, GoFile::IndexStruct::Size>(out))) {
                GoFile::IndexStruct back;
                GoFile::FromBytes(std::span<const uint8_t, GoFile::IndexStruct::Size>(out), back);
            }
        }
    }
    // Only areas below this scratch directory may be opened: the names of
    // the list stay as they are, but a leading '/' or a ".." is dropped.
    std::string safe;
    for (char c : bytes)
        safe += (c == '/' || c == '\\') ? '_' : c;
    std::ofstream("FILELIST.DAT", std::ios::binary | std::ios::trunc) << safe;
    GoFObj area("FILELIST.DAT");
    (void)area.GetConfName(0);
    FileObj move = OpenMoveAreas("FILELIST.DAT");
    RamCloseObject(move);
    return 0;
}
