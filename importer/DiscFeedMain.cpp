// DISCFEED, the CD-ROM importer.
#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "importer/Batch.h"
#include "importer/DiscFeedWindow.h"

int main(int argc, char** argv) {
    hv::SetProgramName("DISCFEED");
    hv::SetCommandLine(argc, argv);
    if (hv::IsBatchCommandLine(hv::CommandLineArgs()))
        return hv::RunBatch(hv::CommandLineArgs());
    return hv::RunDiscFeedWindow(argc, argv);
}
