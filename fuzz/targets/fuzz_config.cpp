// links: hvcore
// fuzz-options: -max_len=70000 -len_control=20
// Look-ups in "HV_DIRS.INI" and "HV_CFG.INI" of any content. (Directory
// look-ups create directories, so only file and switch look-ups run here.)
#include "common/core/HvIni.h"
#include "common/core/RamFile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    DirFile = RamOpenFile("DIR.INI", 16000, 1, 64000);
    DirFile->RF_Write(bytes);
    CfgFile = RamOpenFile("CFG.INI", 16000, 1, 64000);
    CfgFile->RF_Write(bytes);
    for (const char* key : {"HVLAUNCHDIR", "HVLaunchName", "INDEXDIR", "HVUtilDir", "BITMAPSDIR"})
        (void)HV_GetFile(key);
    (void)HV_GetVarBool("AutoLaunch");
    (void)HomeDirFrom("/opt/host/HV_MAN", {bytes.substr(0, 300)});
    RamCloseObject(DirFile);
    RamCloseObject(CfgFile);
    DirFile = CfgFile = nullptr;
    return 0;
}
