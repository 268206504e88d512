/*
 * Takes an exclusive lock on a per-program file without waiting, and keeps a note about the holder
 * in that file. The constructor settles the state for good. Describe and the destructor change the
 * file only when the lock was acquired, so a copy that lost leaves the holder's note alone.
 */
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
    // Opened without truncation, since the file may hold the note of a running copy.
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
    state_ = Acquired;
    // The holder's process id, for an operator who wonders which copy runs.
    Describe({});
}

InstanceLock::~InstanceLock() {
    // The descriptor is closed only after this body, so the file is emptied while still locked.
    if (state_ == Acquired && ftruncate(fd_.get(), 0) != 0) {
        // Nothing to do: the lock goes with the descriptor all the same.
    }
}

void InstanceLock::Describe(std::string_view line) {
    if (state_ != Acquired) return;
    std::string text = std::to_string(getpid()) + "\n";
    if (!line.empty()) text += std::string(line) + "\n";
    if (ftruncate(fd_.get(), 0) == 0) {
        ssize_t w = pwrite(fd_.get(), text.data(), text.size(), 0);
        (void)w;
    }
}

} // namespace hv
