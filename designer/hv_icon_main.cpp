// HV_ICON, the designer. Only one copy runs at a time.
#include "common/core/ProgramOptions.h"
#include "designer/HvIcon.h"

namespace {

// Neighbouring literals join into one string, so each line of the help text must carry its own
// "\n".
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

// The process exit code is whatever RunProgram returns; the designer itself is handed over as the
// result of DesignerStart().
int main(int argc, char** argv) { return hv::RunProgram(argc, argv, kUsage, hv::DesignerStart()); }
