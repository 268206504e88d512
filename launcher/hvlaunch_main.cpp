// HVLAUNCH: starts the host's node programs and watches them.
#include "common/core/ProgramOptions.h"
#include "launcher/HvLaunch.h"

namespace {

// An option's name stands twice, in .options as a string of its own and in .optionText as the help
// for it, so adding or renaming one means changing both. Adjacent literals join into one text,
// which is why each line of it has to end with its own \n.
const hv::ProgramUsage kUsage{
    .name = "HVLAUNCH",
    .text = "Usage: HVLAUNCH [CFG=DIR]\n"
            "       HVLAUNCH --status [--json]\n"
            "The node launcher: starts one node program per line of [LOAD] in HV_CFG.INI\n"
            "(HVSRV of HVLAUNCHDIR by default), counts their calls in CALLSTAT.INI, shows a\n"
            "live board of the nodes and, when it ends, closes them and appends each node's\n"
            "log to NODEn.LOG. Only one copy runs at a time.\n"
            "Arguments:\n"
            "  CFG=DIR              the configuration home, which holds HV_DIRS.INI and\n"
            "                       HV_CFG.INI (default: the program's own directory)\n",
    .options = {"--status", "--json"},
    .optionText =
            "  --status             ask the running launcher for its board, counters and load\n"
            "                       and print them (exit code 0; 3 when no launcher runs,\n"
            "                       1 when it could not be asked)\n"
            "  --json               with --status: the answer as JSON\n",
};

} // namespace

// The result of RunProgram becomes the exit code, which is where the 0, 3 and 1 that the --status
// help names have to come from.
int main(int argc, char** argv) { return hv::RunProgram(argc, argv, kUsage, hv::LauncherStart()); }
