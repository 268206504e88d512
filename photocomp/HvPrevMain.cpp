// HV_PREV, the photo compiler.
#include "common/core/HvIni.h"
#include "common/core/ProgramOptions.h"
#include "common/core/WorkDir.h"
#include "common/gui/Lead.h"
#include "common/gui/ProgramStart.h"
#include "common/gui/W_Draw.h"
#include "photocomp/Batch.h"
#include "photocomp/PrevWindow.h"

#include <malloc.h>

namespace {

const hv::ProgramUsage kUsage{
    .name = "HV_PREV",
    .text = "Usage: HV_PREV [CFG=DIR]\n"
            "       HV_PREV [CFG=DIR] AREA=XXXXXXXX [--quiet]\n"
            "The photo compiler: makes a small JPEG preview of every GIF picture of a file\n"
            "area and records it in the area's database. Without AREA= it asks for the area\n"
            "in its window; with AREA= it compiles in batch, one line per picture and a\n"
            "summary on standard output.\n"
            "Arguments:\n"
            "  CFG=DIR              the configuration home, which holds HV_DIRS.INI and\n"
            "                       HV_CFG.INI (default: the program's own directory)\n"
            "  AREA=XXXXXXXX        the area's handle, as FILELIST.DAT in INDEXDIR gives it\n"
            "Exit codes of the batch form: 0 compiled; 1 an unknown area or one whose files\n"
            "cannot be opened; 2 a wrong command line; 130 interrupted; any other: the number\n"
            "of the input/output error that stopped it.\n",
    .options = {"--quiet"},
    .optionText = "  --quiet              no progress line on the terminal\n",
};

// With AREA= the batch form, which needs no window.
int Batch(const std::vector<std::string>& args) {
    // Every picture needs a few buffers of a megabyte or more. Kept in the
    // heap once they are freed, the next picture reuses pages already mapped
    // instead of having fresh ones faulted in and cleared by the system.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return hv::IsPrevBatchCommandLine(args) ? hv::RunPrevBatch(args) : -1;
}

// The previews are made for the screen's palette.
const hv::ProgramStart kStart{
    .name = "HV_PREV",
    .early = Batch,
    .fileAreas = true,
    .beforeLoop = [] { hv::L_SetScreenPalette(hv::AppPalette()); },
    .mainWindow = [] { return new hv::PrevWin; },
    .afterRun = hv::RemoveRunWorkDir,
};

} // namespace

int main(int argc, char** argv) { return hv::RunProgram(argc, argv, kUsage, kStart); }
