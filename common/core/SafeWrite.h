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
// "No space left on device"; errno holds the reason too, for callers that
// only get a false (every function here does the same).
bool WriteFileAtomically(std::string_view path, std::string_view data, std::string* error = nullptr);

// Rewrites an open file in place (other programs that keep it open see the
// new contents): the new bytes over the old ones, then the file cut to
// length. When a write fails (a full disk while the file grows), the old
// contents are written back, so the file is either wholly old or wholly new.
bool RewriteInPlace(int fd, std::string_view data, std::string* error = nullptr);
// The same on a file by name (created when missing).
bool RewriteFileInPlace(std::string_view path, std::string_view data, std::string* error = nullptr);

// Appends `data` to a file (created when missing); when the append cannot be
// written whole, the file is cut back to its old length.
bool AppendWhole(int fd, std::string_view data, std::string* error = nullptr);
bool AppendFileWhole(std::string_view path, std::string_view data, std::string* error = nullptr);

// Makes every write through these functions fail as a full disk would once
// `bytes` bytes of it are written (a temporary file, or the growth of a file
// beyond its old length); -1 turns it off. For fault tests.
void SetWriteFaultForTesting(long long bytes);

} // namespace hv
