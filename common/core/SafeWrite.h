// Whole-file rewrites that never leave a truncated file. Where it is safe
// (a plain file of one link, in a directory the program may write) the new
// contents go to a temporary file beside the old one, which is then renamed
// over it, keeping the old file's owner, group and mode; through a symbolic
// link the link's target is replaced. Otherwise (a read-only directory, a
// hard link, a file whose owner the program cannot give away, no room for a
// second copy) the file is rewritten in place, whole or not at all, so a
// save fails only where writing the file in place fails too. Used for
// configuration and statistics files, designs and saved texts; files that
// other programs keep open are written in place always.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hv {

// True when the file now holds exactly `data`. On failure the old file is
// whole and `error` (when given) says why, for example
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
