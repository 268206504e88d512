// HV_PREV, the photo compiler.
#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "photocomp/Batch.h"

int main(int argc, char** argv) {
    hv::SetProgramName("HV_PREV");
    hv::SetCommandLine(argc, argv);
    if (hv::IsPrevBatchCommandLine(hv::CommandLineArgs()))
        return hv::RunPrevBatch(hv::CommandLineArgs());
    // FIXME: the window form comes with the window layer.
    hv::ConsoleLine("the window form is not available yet; usage: HV_PREV [CFG=home] AREA=XXXXXXXX");
    return 2;
}
