// What a run leaves behind when it ends without its exit steps (a kill, a
// crash, a power cut): its private work directory and the temporary file of
// a whole-file save that was under way. Both are named after the process
// that made them and locked (flock) by it while it lives:
//   <TMPDIR>/<PROGRAM>-work-<pid>-XXXXXX        the run's work directory
//   <dir>/.<NAME>.hvsave-<pid>-XXXXXX           a save of <dir>/<NAME>
// At its start every program removes those of its user whose process is
// gone: the process id no longer runs, and nothing holds the lock (a
// process of that id in another process namespace, or one that reused it,
// still holds it only if it is the maker).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hv {

// mkdtemp template of the run's work directory in `base` (ending in '/').
std::string WorkDirTemplate(std::string_view base, std::string_view program);
// mkstemp template of the temporary file of a save of `name` in `dir`
// (ending in '/', or empty for the working directory).
std::string SaveTempTemplate(std::string_view dir, std::string_view name);

// Locks a work directory or temporary file just made, for as long as `fd`
// stays open (the caller keeps it). False when it could not.
bool HoldAsLive(int fd);

// Removes, in `dir`, the work directories and temporary save files whose
// process is gone; the paths removed.
std::vector<std::string> RemoveLeftoversIn(std::string_view dir);

// At a program's start (after the configuration is loaded): in the
// temporary directory, the configuration home and the directories of keys
// HVLAUNCHDIR and HVICONDIR. One console line when anything was removed.
void RemoveStartLeftovers();

} // namespace hv
