// What the targets that talk to a program over its node channel socket
// share: a runtime directory of the run's own, and a connection to an
// endpoint in it.
#pragma once

#include "platform/posix/RuntimeDir.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzzpeer {

// The sockets lie in a runtime directory of this run, in the scratch
// directory the target runs in.
inline void UseRuntimeDirHere() {
    char cwd[256];
    if (!::getcwd(cwd, sizeof cwd))
        std::abort();
    const std::string run = std::string(cwd) + "/run";
    ::mkdir(run.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
}

// A connection to the endpoint of `handle`; one that is gone aborts.
inline int Connect(uint16_t handle) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = hv::EndpointPath(hv::RuntimeDir().path, handle);
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        std::abort();
    return fd;
}

} // namespace fuzzpeer
