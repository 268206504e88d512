// The per-user runtime directory of the suite: the node channel's sockets,
// the instance locks and the endpoint lock live there.
//
//   $XDG_RUNTIME_DIR/harborvue   when XDG_RUNTIME_DIR is set (an absolute path)
//   /tmp/harborvue-<uid>         otherwise
//
// It is created with mode 0700 and refused when it is not a directory of the
// user's own with exactly that mode (a symbolic link, a file, another user's
// directory, one that others may read or write).
#pragma once

#include <cstdint>
#include <string>

namespace hv {

struct RuntimeDirResult {
    std::string path;   // without a trailing '/'; set when ok
    std::string dir;    // the directory looked at, also when it is refused
    std::string error;  // why the directory cannot be used (naming it); empty when ok
    bool ok() const { return error.empty(); }
};

// Creates (when needed) and checks the runtime directory.
RuntimeDirResult RuntimeDir();

// The socket of an addressable window: <dir>/win-XXXX.sock, XXXX the handle in
// four upper-case hexadecimal digits.
std::string EndpointPath(const std::string& runtimeDir, uint16_t handle);

} // namespace hv
