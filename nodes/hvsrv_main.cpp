// HVSRV, the demo node program the launcher starts for every node.
#include "common/core/ProgramOptions.h"
#include "nodes/DemoNode.h"

namespace {

// Text only: nothing here parses the arguments, which HvsrvMain gets untouched, so a changed
// argument has to be changed in this table by hand as well.
const hv::ProgramUsage kUsage{
    .name = "HVSRV",
    .text = "Usage: HVSRV N=SECTION LINK=XXXX CFG=DIR\n"
            "The demo node program: the launcher HVLAUNCH starts one for node N (1 to 32) with\n"
            "these arguments. It plays callers at the pace its section [SECTION] of HV_CFG.INI\n"
            "sets (CallEvery=, StepEvery=, Tasks=, Seed=) and reports them to the launcher's\n"
            "window LINK= over the node channel; it ends when the launcher closes the node.\n"
            "Arguments:\n"
            "  N=SECTION            the node's number and its section of HV_CFG.INI\n"
            "  LINK=XXXX            the launcher's window handle, four hexadecimal digits\n"
            "  CFG=DIR              the configuration home\n",
    .windows = false,
    .more = "Environment:\n"
            "  XDG_RUNTIME_DIR      holds harborvue/, where the launcher's window listens\n",
};

} // namespace

int main(int argc, char** argv) {
    // A negative result means the program goes on. Zero or more is an exit code, so a result of 0
    // also ends the program here, before HvsrvMain has started any of the node's work.
    if (int rc = hv::CheckProgramOptions(argc, argv, kUsage); rc >= 0)
        return rc;
    return hv::HvsrvMain(argc, argv);
}
