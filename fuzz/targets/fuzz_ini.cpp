// links: hvcore
// fuzz-options: -max_len=70000 -len_control=20
// INI files and the RAM file line tools under any bytes: reads, searches,
// section extracts and key rewrites.
#include "common/core/Initools.h"
#include "common/core/RamFile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The first line names what to look for; the rest is the file.
    size_t nl = bytes.find('\n');
    std::string token = nl == std::string::npos ? bytes : bytes.substr(0, nl);
    std::string body = nl == std::string::npos ? std::string() : bytes.substr(nl + 1);

    FileObj f = RamOpenFile("FUZZ.INI", int32_t(body.size()), 1, 200000);
    f->RF_Write(body);
    f->RF_Seek(0);
    std::string line;
    while (!f->RF_EOF())
        f->RF_ReadLn(line);
    (void)f->RF_LineCount();
    f->RF_SeekLine(3);
    (void)f->RF_GetCurLine();
    (void)INI_GetString(f, token);
    (void)INI_IsSection(f, token);
    FileObj ex = INI_ExtractSection(f, token);
    RamCloseObject(ex);
    INI_SetString(f, token, "value");
    INI_SetString(f, "TotalCalls", token.substr(0, 40));
    (void)INI_GetString(f, "TotalCalls");
    RamCloseObject(f);
    return 0;
}
