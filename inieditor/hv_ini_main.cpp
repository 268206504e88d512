// HV_INI, the INI editor. Several copies may run at once.
#include "common/core/HvIni.h"
#include "common/core/ProgramOptions.h"
#include "common/core/TarnStr.h"
#include "common/gui/ProgramStart.h"
#include "inieditor/IniWin.h"

namespace {

const hv::ProgramUsage kUsage{
    .name = "HV_INI",
    .text = "Usage: HV_INI [CFG=DIR] [FILE]\n"
            "The INI editor: a plain text editor for the host's INI files, its menus read\n"
            "from INIPULL.DEF in HVUtilDir. Several copies may run at once.\n"
            "Arguments:\n"
            "  CFG=DIR              the configuration home, which holds HV_DIRS.INI and\n"
            "                       HV_CFG.INI (default: the program's own directory)\n"
            "  FILE                 a file to open at the start\n",
};

// The first argument that is neither CFG= nor an option names a file to open.
std::string FileArgument() {
    for (const std::string& a : hv::CommandLineArgs()) {
        if (a.rfind("--", 0) == 0 || hv::String_UpCase(a).find("CFG=") != std::string::npos)
            continue;
        return a;
    }
    return {};
}

// Several copies may run; the editor draws without the engine or the icon
// libraries.
const hv::ProgramStart kStart{
    .name = "HV_INI",
    .libraries = false,
    .engine = false,
    .mainWindow =
        [] {
            auto* w = new hv::ini::TWin(nullptr);
            w->OpenAtStart = FileArgument();
            return w;
        },
};

} // namespace

int main(int argc, char** argv) { return hv::RunProgram(argc, argv, kUsage, kStart); }
