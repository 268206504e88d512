// HV_PREV, the photo compiler.
#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "photocomp/Batch.h"
#include "photocomp/PrevWindow.h"

#include <malloc.h>

int main(int argc, char** argv) {
    // Every picture needs a few buffers of a megabyte or more. Kept in the
    // heap once they are freed, the next picture reuses pages already mapped
    // instead of having fresh ones faulted in and cleared by the system.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    hv::SetProgramName("HV_PREV");
    hv::SetCommandLine(argc, argv);
    if (hv::IsPrevBatchCommandLine(hv::CommandLineArgs()))
        return hv::RunPrevBatch(hv::CommandLineArgs());
    return hv::RunPrevWindow(argc, argv);
}
