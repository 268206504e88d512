// HV_ICON, the designer. Only one copy runs at a time.
#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/ProgramOptions.h"
#include "common/gui/W_Draw.h"
#include "designer/HvIcon.h"
#include "platform/posix/Instance.h"

namespace {

const hv::ProgramUsage kUsage{
    .name = "HV_ICON",
    .text = "Usage: HV_ICON [CFG=DIR]\n"
            "The designer: edits the 32 x 32 icons of the icon library ICONBASE (both their\n"
            "256-colour and 16-colour forms) and lays out screen designs (.HVD files in\n"
            "HVICONDIR). Only one copy runs at a time.\n"
            "Arguments:\n"
            "  CFG=DIR              the configuration home, which holds HV_DIRS.INI and\n"
            "                       HV_CFG.INI (default: the program's own directory)\n",
};

} // namespace

int main(int argc, char** argv) {
    if (int rc = hv::CheckProgramOptions(argc, argv, kUsage); rc >= 0)
        return rc;
    hv::SetProgramName("HV_ICON");
    hv::SetCommandLine(argc, argv);
    hv::InstanceLock lock("HV_ICON");
    if (lock.state() == hv::InstanceLock::HeldElsewhere) {
        hv::MessageBox(0, hv::kAlreadyLoaded, hv::kIconCaption, hv::MB_OK);
        return 0;
    }
    if (lock.state() == hv::InstanceLock::Failed)
        hv::ConsoleLine("cannot tell whether another designer runs: " + lock.error());
    hv::Load_HV_INI();
    hv::LibDir = hv::Sysdir = hv::HV_GetDir("HVLAUNCHDIR");
    hv::Icon4bitAdd = 4;
    hv::T_EngineInit();
    hv::T_SetWork();
    int status = 0;
    {
        hv::TApp app;
        status = app.Run();
    }
    hv::T_CloseWork();
    hv::T_EngineDone();
    return status;
}
