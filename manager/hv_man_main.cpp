// HV_MAN, the manager panel. Only one copy runs at a time.
#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/ProgramOptions.h"
#include "common/gui/W_Draw.h"
#include "manager/ManWin.h"
#include "platform/posix/Instance.h"

namespace {

const hv::ProgramUsage kUsage{
    .name = "HV_MAN",
    .text = "Usage: HV_MAN [CFG=DIR]\n"
            "The manager: a panel of buttons that start the suite's programs (HV_MAN.CFG in\n"
            "HVLAUNCHDIR), every one on the same configuration home; with AutoLaunch=Y in\n"
            "HV_CFG.INI it starts the launcher as well. Only one copy runs at a time.\n"
            "Arguments:\n"
            "  CFG=DIR              the configuration home, which holds HV_DIRS.INI and\n"
            "                       HV_CFG.INI (default: the program's own directory)\n",
};

class TManApp : public hv::TApplication {
public:
    TManApp() : hv::TApplication("C_test") {}
    void InitMainWindow() override { MainWindow = new hv::TManWin(); }
};

} // namespace

int main(int argc, char** argv) {
    if (int rc = hv::CheckProgramOptions(argc, argv, kUsage); rc >= 0)
        return rc;
    hv::SetProgramName("HV_MAN");
    hv::SetCommandLine(argc, argv);
    hv::InstanceLock lock("HV_MAN");
    if (lock.state() == hv::InstanceLock::HeldElsewhere) {
        hv::MessageBox(0, hv::kManAlreadyLoaded, hv::kManCaption, hv::MB_OK);
        return 0;
    }
    if (lock.state() == hv::InstanceLock::Failed)
        hv::ConsoleLine("cannot tell whether another manager runs: " + lock.error());
    hv::Load_HV_INI();
    hv::LibDir = hv::Sysdir = hv::HV_GetDir("HVLAUNCHDIR");
    hv::T_EngineInit();
    hv::T_SetWork();
    hv::BigFonts = false;
    int status = 0;
    {
        TManApp app;
        status = app.Run();
    }
    hv::T_EngineDone();
    return status;
}
