#include "platform/posix/Instance.h"

#include "platform/posix/RuntimeDir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hv {

InstanceLock::InstanceLock(std::string_view program) {
    if (program.empty() || program.find('/') != std::string_view::npos || program == "." || program == "..") {
        error_ = "not a program name: " + std::string(program);
        return;
    }
    RuntimeDirResult dir = RuntimeDir();
    if (!dir.ok()) {
        error_ = dir.error;
        return;
    }
    path_ = dir.path + "/" + std::string(program) + ".lock";
    fd_.reset(open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_) {
        error_ = "cannot open " + path_ + ": " + std::strerror(errno);
        return;
    }
    int r;
    do {
        r = flock(fd_.get(), LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        if (errno == EWOULDBLOCK) {
            state_ = HeldElsewhere;
        } else {
            error_ = "cannot lock " + path_ + ": " + std::strerror(errno);
        }
        fd_.reset();
        return;
    }
    // The holder's process id, for an operator who wonders which copy runs.
    std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd_.get(), 0) == 0) {
        ssize_t w = pwrite(fd_.get(), pid.data(), pid.size(), 0);
        (void)w;
    }
    state_ = Acquired;
}

} // namespace hv
