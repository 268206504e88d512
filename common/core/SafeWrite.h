// Whole-file rewrites that never leave a truncated file: the new contents go
// to a temporary file in the same directory, which is then renamed over the
// old one. The old file's mode is kept; through a symbolic link the link's
// target is replaced. Used for configuration and statistics files and saved
// texts; files that other programs keep open are written in place instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hv {

// True when the file now holds exactly `data`. On failure the old file is
// untouched and `error` (when given) says why, for example
// "No space left on device".
bool WriteFileAtomically(std::string_view path, std::string_view data, std::string* error = nullptr);

// Makes the next atomic writes fail as a full disk would (after `bytes`
// bytes of the temporary file); -1 turns it off. For fault tests.
void SetWriteFaultForTesting(long long bytes);

} // namespace hv
