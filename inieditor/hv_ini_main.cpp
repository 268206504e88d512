// HV_INI, the INI editor. Several copies may run at once.
#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/TarnStr.h"
#include "common/gui/W_Draw.h"
#include "inieditor/IniWin.h"

namespace {

// The first argument that is neither CFG= nor an option names a file to open.
std::string FileArgument() {
    for (const std::string& a : hv::CommandLineArgs()) {
        if (a.rfind("--", 0) == 0 || hv::String_UpCase(a).find("CFG=") != std::string::npos)
            continue;
        return a;
    }
    return {};
}

class TIniApp : public hv::TApplication {
public:
    TIniApp() : hv::TApplication("C_test") {}
    void InitMainWindow() override {
        auto* w = new hv::ini::TWin(nullptr);
        w->OpenAtStart = FileArgument();
        MainWindow = w;
    }
};

} // namespace

int main(int argc, char** argv) {
    hv::SetProgramName("HV_INI");
    hv::SetCommandLine(argc, argv);
    hv::Load_HV_INI();
    // The editor draws without the engine; its font follows the screen size.
    hv::SetResSize();
    TIniApp app;
    return app.Run();
}
