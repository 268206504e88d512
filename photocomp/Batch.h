// HV_PREV's batch form, for operators who script it:
//
//   HV_PREV [CFG=home] AREA=XXXXXXXX [--quiet]
//
// compiles the area of that handle with no picker, printing one line per
// picture (its name, full size, preview size and the bytes stored, or why it
// was skipped) and a summary on standard output, and ends with 0. While it
// works, a terminal on standard error shows a progress line (pictures done
// of all, the rate, the time left; TermProgress); --quiet leaves it out. A wrong
// command line ends with 2; an unknown area or an area whose files cannot
// be opened with one line on standard error and 1; an I/O failure on the
// area's files with its error number; an interrupt with 130.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hv {

inline constexpr std::string_view kPrevBatchUsage = "HV_PREV [CFG=home] AREA=XXXXXXXX [--quiet]";

// True when the arguments ask for the batch form (an AREA= argument).
bool IsPrevBatchCommandLine(const std::vector<std::string>& args);

// Runs the batch form over the program's arguments; returns the exit code.
int RunPrevBatch(const std::vector<std::string>& args);

} // namespace hv
