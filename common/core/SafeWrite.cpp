#include "common/core/SafeWrite.h"

#include "common/core/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace hv {

namespace {
long long g_faultAfter = -1;

// The file a write to `path` replaces: the link's target when `path` is a
// symbolic link (followed to its end), else `path` itself.
std::string FinalTarget(const std::string& path) {
    std::string cur = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return cur;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(cur.c_str(), buf, sizeof buf - 1);
        if (n <= 0)
            return cur;
        std::string target(buf, size_t(n));
        if (target[0] != '/')
            target = DirectoryOf(cur) + target;
        cur = target;
    }
    return cur;
}

bool Fail(std::string* error, int err, int fd, const std::string& tmp) {
    if (error)
        *error = std::strerror(err);
    if (fd >= 0)
        ::close(fd);
    if (!tmp.empty())
        ::unlink(tmp.c_str());
    errno = err;
    return false;
}
} // namespace

void SetWriteFaultForTesting(long long bytes) { g_faultAfter = bytes; }

namespace {
// pwrite of all bytes at `off`; the injected fault counts the bytes written
// beyond `limit` (the length the file had, for in-place writes).
int WriteAllAt(int fd, const char* p, size_t n, off_t off, off_t limit) {
    size_t done = 0;
    while (done < n) {
        size_t chunk = n - done;
        off_t at = off + off_t(done);
        if (g_faultAfter >= 0) {
            const long long allowedEnd = (long long)limit + g_faultAfter;
            if ((long long)at >= allowedEnd)
                return ENOSPC;
            chunk = std::min<size_t>(chunk, size_t(allowedEnd - (long long)at));
        }
        ssize_t w = ::pwrite(fd, p + done, chunk, at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return w < 0 ? errno : ENOSPC;
        done += size_t(w);
    }
    return 0;
}

std::string ReadWhole(int fd, off_t size) {
    std::string old(size_t(size), '\0');
    size_t done = 0;
    while (done < old.size()) {
        ssize_t r = ::pread(fd, old.data() + done, old.size() - done, off_t(done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += size_t(r);
    }
    old.resize(done);
    return old;
}

bool SetError(std::string* error, int err) {
    if (error)
        *error = std::strerror(err);
    errno = err;
    return false;
}
} // namespace

bool RewriteInPlace(int fd, std::string_view data, std::string* error) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return SetError(error, errno);
    const std::string old = ReadWhole(fd, st.st_size);
    int err = WriteAllAt(fd, data.data(), data.size(), 0, off_t(old.size()));
    if (err != 0) {
        // Put the old bytes back: they fit where they were.
        WriteAllAt(fd, old.data(), old.size(), 0, off_t(old.size()) + off_t(data.size()));
        (void)::ftruncate(fd, off_t(old.size()));
        return SetError(error, err);
    }
    if (::ftruncate(fd, off_t(data.size())) != 0)
        return SetError(error, errno);
    return true;
}

bool RewriteFileInPlace(std::string_view path, std::string_view data, std::string* error) {
    int fd = ::open(CreationPath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return SetError(error, errno);
    bool ok = RewriteInPlace(fd, data, error);
    if (::close(fd) != 0 && ok)
        return SetError(error, errno);
    return ok;
}

bool AppendWhole(int fd, std::string_view data, std::string* error) {
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0)
        return SetError(error, errno);
    int err = WriteAllAt(fd, data.data(), data.size(), end, end);
    if (err != 0) {
        (void)::ftruncate(fd, end);
        return SetError(error, err);
    }
    return true;
}

bool AppendFileWhole(std::string_view path, std::string_view data, std::string* error) {
    int fd = ::open(CreationPath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return SetError(error, errno);
    bool ok = AppendWhole(fd, data, error);
    if (::close(fd) != 0 && ok)
        return SetError(error, errno);
    return ok;
}

bool WriteFileAtomically(std::string_view pathIn, std::string_view data, std::string* error) {
    const std::string target = FinalTarget(CreationPath(pathIn));
    std::string dir = DirectoryOf(target);
    std::string tmp = (dir.empty() ? std::string() : dir) + "." + BaseNameOf(target) + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return Fail(error, errno, -1, {});
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);

    struct stat old;
    mode_t mode;
    if (::stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    size_t done = 0;
    while (done < data.size()) {
        size_t chunk = data.size() - done;
        if (g_faultAfter >= 0) {
            if (static_cast<long long>(done) >= g_faultAfter)
                return Fail(error, ENOSPC, fd, tmp);
            chunk = std::min<size_t>(chunk, size_t(g_faultAfter - static_cast<long long>(done)));
        }
        ssize_t w = ::write(fd, data.data() + done, chunk);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return Fail(error, w < 0 ? errno : ENOSPC, fd, tmp);
        done += size_t(w);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return Fail(error, errno, fd, tmp);
    if (::close(fd) != 0)
        return Fail(error, errno, -1, tmp);
    if (::rename(tmp.c_str(), target.c_str()) != 0)
        return Fail(error, errno, -1, tmp);
    return true;
}

} // namespace hv
