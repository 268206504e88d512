#include "common/core/WriterLock.h"

#include "common/core/Console.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace hv {

namespace {

int g_waitForTesting = -1;

// Opens the lock file without following a link planted in its place (the
// holder's name is written into it) and only when it is a plain file.
int OpenLockFile(const std::string& path, int& err) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EACCES) // another user's lock file: locking needs no write access
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        err = EINVAL;
        return -1;
    }
    return fd;
}

// True while `fd` is still the file at `path`: a holder removes the lock file
// as it lets go, and a writer that got the lock of the removed file must try
// again on the new one.
bool StillAtPath(int fd, const std::string& path) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

void WriterLock::SetWaitForTesting(int ms) { g_waitForTesting = ms; }

std::string WriterLock::PathBeside(std::string_view file) {
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1))
        file = file.substr(0, dot);
    return std::string(file) + ".LCK";
}

std::string WriterLock::HolderOf(int fd) {
    char buf[128];
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    std::string text = n > 0 ? std::string(buf, size_t(n)) : std::string();
    // "PROGRAM PID\n"
    const size_t nl = text.find('\n');
    if (nl != std::string::npos)
        text.resize(nl);
    const size_t sp = text.rfind(' ');
    if (sp == std::string::npos || sp == 0 || sp + 1 >= text.size() ||
        text.find_first_not_of("0123456789", sp + 1) != std::string::npos)
        return "another program";
    std::string program = text.substr(0, sp);
    for (char& c : program)
        if (uint8_t(c) < 32 || uint8_t(c) == 127)
            c = ' ';
    return program + " (process " + text.substr(sp + 1) + ")";
}

Status WriterLock::Take(const std::string& lockPath, std::string_view what, int waitMs,
                        const std::function<void()>& whileWaiting) {
    Release();
    if (g_waitForTesting >= 0)
        waitMs = g_waitForTesting;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
    std::string holder;
    for (;;) {
        int err = 0;
        int fd = OpenLockFile(lockPath, err);
        if (fd < 0)
            return Status::Failure("cannot use the lock file " + lockPath + ": " + std::strerror(err), err);
        int r;
        do
            r = ::flock(fd, LOCK_EX | LOCK_NB);
        while (r != 0 && errno == EINTR);
        if (r == 0) {
            if (!StillAtPath(fd, lockPath)) {
                ::close(fd); // the holder removed it as it let go: take the new one
                continue;
            }
            fd_ = fd;
            path_ = lockPath;
            const std::string me =
                (ProgramName().empty() ? std::string("a program") : ProgramName()) + " " + std::to_string(::getpid()) +
                "\n";
            if (::ftruncate(fd, 0) == 0) {
                ssize_t w = ::pwrite(fd, me.data(), me.size(), 0);
                (void)w; // the name is a courtesy; the lock holds without it
            }
            return {};
        }
        if (errno != EWOULDBLOCK) {
            const int e = errno;
            ::close(fd);
            return Status::Failure("cannot lock " + lockPath + ": " + std::strerror(e), e);
        }
        holder = HolderOf(fd);
        ::close(fd);
        if (Clock::now() >= deadline)
            break;
        if (whileWaiting)
            whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Status::Failure(std::string(what) + " is being changed by " + holder + "; gave up after waiting " +
                           (waitMs >= 1000 ? std::to_string((waitMs + 500) / 1000) + " seconds"
                                           : std::to_string(waitMs) + " ms"));
}

void WriterLock::Release() {
    if (fd_ < 0)
        return;
    // Removed while still held, so nobody takes the lock of a file that is
    // about to vanish without noticing (StillAtPath).
    if (StillAtPath(fd_, path_))
        ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

} // namespace hv
