// The run's private directory for work files with fixed names ("TEMP.GIF",
// the ".CMP" file, "TEMPDRAW.BMP"). Two programs that ran in one shared
// directory would overwrite each other's pictures there, so each run gets
// its own: made on first use under $TMPDIR (or /tmp) with mode 0700, and
// removed with everything in it when the program ends.
#pragma once

#include "common/core/Status.h"

#include <string>
#include <string_view>

namespace hv {

// The directory, ending in '/'; a failure saying why when it could not be
// made. Safe to call from any thread.
Result<std::string> RunWorkDir();

// RunWorkDir() + name; empty when there is no work directory.
std::string WorkFile(std::string_view name);

// Removes the directory now (it is also removed when the program exits
// normally or through RunError). A later RunWorkDir makes a new one.
void RemoveRunWorkDir();

} // namespace hv
