// HV_MAN, the manager panel. Only one copy runs at a time.
#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/gui/W_Draw.h"
#include "manager/ManWin.h"
#include "platform/posix/Instance.h"

namespace {

class TManApp : public hv::TApplication {
public:
    TManApp() : hv::TApplication("C_test") {}
    void InitMainWindow() override { MainWindow = new hv::TManWin(); }
};

} // namespace

int main(int argc, char** argv) {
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
