// HV_INI, the INI editor. Several copies may run at once.
#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/gui/W_Draw.h"
#include "inieditor/IniWin.h"

namespace {

class TIniApp : public hv::TApplication {
public:
    TIniApp() : hv::TApplication("C_test") {}
    void InitMainWindow() override { MainWindow = new hv::ini::TWin(nullptr); }
};

} // namespace

int main(int argc, char** argv) {
    hv::SetProgramName("HV_INI");
    hv::SetCommandLine(argc, argv);
    hv::Load_HV_INI();
    // The editor draws without the engine; its font follows the screen size.
    hv::SetResSize();
    TIniApp app;
    app.Run();
    return 0;
}
