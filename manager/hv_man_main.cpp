// HV_MAN, the manager panel. Only one copy runs at a time.
#include "common/core/Console.h"
#include "common/core/ProgramOptions.h"
#include "common/gui/ProgramStart.h"
#include "common/gui/W_Draw.h"
#include "manager/ManWin.h"

namespace {

// Names no .options or .optionText, so both keep their defaults: CFG= is the one argument
// described here.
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

// The panel writes in the smaller fonts on a wide screen too.
const hv::ProgramStart kStart{
    .name = "HV_MAN",
    .alreadyLoaded = hv::kManAlreadyLoaded,
    .caption = hv::kManCaption,
    .lockUnsure =
        [](const std::string& why) {
            // The reason goes to the console alone, without a message box, and -1 is handed back
            // as this hook's result.
            hv::ConsoleLine("cannot tell whether another manager runs: " + why);
            return -1;
        },
    .beforeLoop = [] { hv::BigFonts = false; },
    .mainWindow = [] { return new hv::TManWin(); },
};

} // namespace

// The hooks in kStart run from inside this call, so RunProgram decides when BigFonts is cleared
// and the panel created, not the order of the fields. They capture nothing and depend only on
// globals and their argument.
int main(int argc, char** argv) { return hv::RunProgram(argc, argv, kUsage, kStart); }
