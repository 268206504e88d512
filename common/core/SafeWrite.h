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

#include "common/core/Status.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace hv {

// Success when the file now holds exactly `data`. On failure the old file is
// whole and the failure says why, for example "No space left on device",
// with its errno; errno holds it too (every function here does the same).
Status WriteFileAtomically(std::string_view path, std::string_view data);

// Rewrites an open file in place (other programs that keep it open see the
// new contents): the new bytes over the old ones, then the file cut to
// length. When a write fails (a full disk while the file grows), the old
// contents are written back, so the file is either wholly old or wholly new.
Status RewriteInPlace(int fd, std::string_view data);
// The same on a file by name (created when missing).
Status RewriteFileInPlace(std::string_view path, std::string_view data);

// Appends `data` to a file (created when missing); when the append cannot be
// written whole, the file is cut back to its old length.
Status AppendWhole(int fd, std::string_view data);
Status AppendFileWhole(std::string_view path, std::string_view data);

// Makes every write through these functions fail as a full disk would once
// `bytes` bytes of it are written (a temporary file, or the growth of a file
// beyond its old length); -1 turns it off. For fault tests.
void SetWriteFaultForTesting(long long bytes);

} // namespace hv
