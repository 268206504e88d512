// DISCFEED's batch form, for operators who script the import:
//
//   DISCFEED [CFG=home] AREA=XXXXXXXX LIST=path [--dry-run] [--quiet]
//
// selects the area by its handle, imports the list with no picker and no
// dialog, prints a closing summary on standard output and ends with 0.
// While it works, a terminal on standard error shows a progress line
// (TermProgress); --quiet leaves it out. --dry-run reads the list and the
// disk as the import would and lists the entries it would store, then the
// summary, writing nothing at all: the area's files are not even opened. Anything that stops the import is one line on standard error and a
// non-zero exit code (2 for a wrong command line, 1 for an unknown area, a
// bad list or a full area, the error number for an I/O failure, 130 when
// interrupted). The list is checked before the area is touched, so a bad
// list never empties an area.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hv {

inline constexpr std::string_view kDiscFeedBatchUsage =
    "DISCFEED [CFG=home] AREA=XXXXXXXX LIST=path [--dry-run] [--quiet]";

// True when the arguments ask for the batch form (an AREA= or LIST= argument).
bool IsBatchCommandLine(const std::vector<std::string>& args);

// Runs the batch form over the program's arguments; returns the exit code.
int RunBatch(const std::vector<std::string>& args);

} // namespace hv
