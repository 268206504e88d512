// links: hvman_lib hvgui hvplatform hvchannel hvcore
// fuzz-options: -max_len=70000 -len_control=20
// "HV_MAN.CFG" of any content: the buttons read, their command lines split
// into the words a start would use, and the panel made from them and
// painted (icons from a small ICONSYS, captions through the engine's text).
#include "common/core/HvIni.h"
#include "common/core/IconLib.h"
#include "common/core/RamFile.h"
#include "common/gui/W_Draw.h"
#include "manager/ManCfg.h"
#include "manager/ManWin.h"
#include "platform/Testing.h"
#include "platform/posix/Process.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace {

void Setup() {
    using namespace hv;
    harness::Start();
    {
        IconLibrary lib;
        lib.Open("", "ICONSYS");
        T_IconDat pixels;
        for (size_t i = 0; i < pixels.Idata4.size(); ++i)
            pixels.Idata4[i] = pixels.Idata8[i] = uint8_t(i % 256);
        lib.Append(0x66320490, pixels);
        lib.Append(0x0000000A, pixels);
    }
    std::ofstream("HV_DIRS.INI", std::ios::binary)
        << "HVLAUNCHDIR=./\r\nHVLaunchName=HVLAUNCH\r\nHVUtilDir=./util dir/\r\nHVIconName=HV_ICON\r\n";
    std::ofstream("HV_CFG.INI", std::ios::binary) << "[LOAD]\r\n";
    SetCommandLine({"CFG=./"});
    Load_HV_INI();
    LibDir = Sysdir = "./";
    T_EngineInit();
    T_SetWork();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    static bool ready = (Setup(), true);
    (void)ready;
    std::ofstream("HV_MAN.CFG", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    for (const ManButtonDef& b : ReadManButtons())
        (void)SplitCommandLine(b.ComLine);
    auto* panel = new TManWin();
    if (panel->Create()) {
        harness::RunUntilIdle(1000);
        DestroyWindow(panel->HWindow);
    }
    harness::RunUntilIdle(1000);
    return 0;
}
