// DISCFEED, the CD-ROM importer.
#include "common/core/HvIni.h"
#include "common/core/ProgramOptions.h"
#include "common/gui/ProgramStart.h"
#include "importer/Batch.h"
#include "importer/DiscFeedWindow.h"

namespace {

// The spellings in .options are the ones RunBatch compares exactly, so a new switch has to be
// added here and in its argument loop. The exit codes in the text restate what RunBatch returns,
// such as 130 after an interrupt, and must change together with it.
const hv::ProgramUsage kUsage{
    .name = "DISCFEED",
    .text = "Usage: DISCFEED [CFG=DIR]\n"
            "       DISCFEED [CFG=DIR] AREA=XXXXXXXX LIST=FILE [--dry-run] [--quiet]\n"
            "The CD-ROM importer: rebuilds a file area's database from a file list (such as\n"
            "a CD-ROM's FILES.BBS), the descriptions from the list, sizes and dates from the\n"
            "disk. Without AREA= it asks for the area and the list in its windows; with\n"
            "AREA= and LIST= it imports in batch: a progress line on a terminal (standard\n"
            "error), the summary on standard output.\n"
            "Arguments:\n"
            "  CFG=DIR              the configuration home, which holds HV_DIRS.INI and\n"
            "                       HV_CFG.INI (default: the program's own directory)\n"
            "  AREA=XXXXXXXX        the area's handle, as FILELIST.DAT in INDEXDIR gives it\n"
            "  LIST=FILE            the file list to import\n"
            "Exit codes of the batch form: 0 imported; 1 an unknown area, a bad list or a\n"
            "full area; 2 a wrong command line; 130 interrupted; any other: the number of\n"
            "the input/output error that stopped it.\n",
    .options = {"--dry-run", "--quiet"},
    .optionText = "  --dry-run            list the entries the import would store and the summary,\n"
                  "                       writing nothing (the area's files are not even opened)\n"
                  "  --quiet              no progress line on the terminal\n",
};

// With AREA= or LIST= the batch form, which needs no window.
const hv::ProgramStart kStart{
    .name = "DISCFEED",
    .early = [](const std::vector<std::string>& args) {
        // The value -1 stands for arguments that are not the batch form; it must stay apart from
        // the exit codes RunBatch returns. A lone --dry-run counts as batch and ends in the usage
        // error "no AREA= given", while a lone --quiet does not and gives -1.
        return hv::IsBatchCommandLine(args) ? hv::RunBatch(args) : -1;
    },
    .fileAreas = true,
    .mainWindow = [] { return new hv::DiscFeedWin; },
};

} // namespace

// Both tables are constants of this file, built before main runs, so RunProgram can read them for
// as long as the program lasts.
int main(int argc, char** argv) { return hv::RunProgram(argc, argv, kUsage, kStart); }
