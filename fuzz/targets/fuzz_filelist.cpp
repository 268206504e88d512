// links: hvcore
// fuzz-options: -max_len=70000 -len_control=20
// "FILELIST.DAT" and "MSGLIST.DAT" of any content: every line parsed, both
// area lists built, the picker's copy of the file areas made.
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
        if (Result<GoFile::IndexStruct> parsed = GoFile::ParseFileAreaLine(line)) {
            const GoFile::IndexStruct& rec = parsed.value();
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
    for (size_t at = 0; at < bytes.size();) {
        size_t nl = bytes.find('\n', at);
        std::string line = bytes.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? bytes.size() : nl + 1;
        if (Result<GoStruct::IndexStruct> parsed = GoStruct::ParseMsgAreaLine(line)) {
            const GoStruct::IndexStruct& rec = parsed.value();
            uint8_t out[GoStruct::IndexStruct::Size];
            if (GoStruct::ToBytes(rec, std::span<uint8_t, GoStruct::IndexStruct::Size>(out))) {
                GoStruct::IndexStruct back;
                GoStruct::FromBytes(std::span<const uint8_t, GoStruct::IndexStruct::Size>(out), back);
            }
        }
    }
    std::ofstream("MSGLIST.DAT", std::ios::binary | std::ios::trunc) << bytes;
    MessageObj messages("MSGLIST.DAT");
    return 0;
}
