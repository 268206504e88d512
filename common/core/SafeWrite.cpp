#include "common/core/SafeWrite.h"

#include "common/core/Leftovers.h"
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

Status Failed(int err) {
    errno = err;
    return Status::FromErrno(err);
}
} // namespace

Status RewriteInPlace(int fd, std::string_view data) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return Failed(errno);
    const std::string old = ReadWhole(fd, st.st_size);
    int err = WriteAllAt(fd, data.data(), data.size(), 0, off_t(old.size()));
    if (err != 0) {
        // Put the old bytes back: they fit where they were.
        WriteAllAt(fd, old.data(), old.size(), 0, off_t(old.size()) + off_t(data.size()));
        (void)::ftruncate(fd, off_t(old.size()));
        return Failed(err);
    }
    if (::ftruncate(fd, off_t(data.size())) != 0)
        return Failed(errno);
    return {};
}

Status RewriteFileInPlace(std::string_view path, std::string_view data) {
    int fd = ::open(CreationPath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return Failed(errno);
    Status done = RewriteInPlace(fd, data);
    if (::close(fd) != 0 && done)
        return Failed(errno);
    return done;
}

Status AppendWhole(int fd, std::string_view data) {
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0)
        return Failed(errno);
    int err = WriteAllAt(fd, data.data(), data.size(), end, end);
    if (err != 0) {
        (void)::ftruncate(fd, end);
        return Failed(err);
    }
    return {};
}

Status AppendFileWhole(std::string_view path, std::string_view data) {
    int fd = ::open(CreationPath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return Failed(errno);
    Status done = AppendWhole(fd, data);
    if (::close(fd) != 0 && done)
        return Failed(errno);
    return done;
}

namespace {
// The new contents through a temporary file in the target's directory,
// renamed over the old file, which keeps its owner, group and mode. 0, or
// the errno of the step that failed (the temporary file is then gone and
// the old file untouched).
int ReplaceThroughTemp(const std::string& target, std::string_view data, const struct stat* old) {
    std::string dir = DirectoryOf(target);
    // Named after this process and locked by it: a run killed mid-save
    // leaves a file the next start knows to remove (Leftovers.h).
    std::string tmp = SaveTempTemplate(dir, BaseNameOf(target));
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    HoldAsLive(fd);
    auto fail = [&](int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tmp.c_str());
        return err;
    };

    mode_t mode;
    if (old) {
        // A file that is not ours must stay so: where the owner or group
        // cannot be given to the new file, it is not replaced by one.
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0)
            return fail(errno);
        mode = old->st_mode & 07777;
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
                return fail(ENOSPC);
            chunk = std::min<size_t>(chunk, size_t(g_faultAfter - static_cast<long long>(done)));
        }
        ssize_t w = ::write(fd, data.data() + done, chunk);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return fail(w < 0 ? errno : ENOSPC);
        done += size_t(w);
    }
    // The mode after the owner: a change of owner clears set-id bits.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    int err = ::close(fd) != 0 ? errno : 0;
    fd = -1;
    if (err != 0)
        return fail(err);
    if (::rename(tmp.c_str(), target.c_str()) != 0)
        return fail(errno);
    return 0;
}
} // namespace

Status WriteFileAtomically(std::string_view pathIn, std::string_view data) {
    const std::string target = FinalTarget(CreationPath(pathIn));
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // The rename is safe for a plain file of one link that this program may
    // write: the new file then takes its place whole. Another link would
    // keep the old contents, and a file the program may not write is not
    // replaced behind its back.
    const bool renameSafe =
        !exists || (S_ISREG(old.st_mode) && old.st_nlink == 1 && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0);
    if (renameSafe) {
        const int err = ReplaceThroughTemp(target, data, exists ? &old : nullptr);
        if (err == 0)
            return {};
        if (!exists) // a file that cannot be made beside the others cannot be made in place either
            return Failed(err);
    }
    // In place, whole or nothing: a directory the program may not write, a
    // file with other links or owned by someone else, a disk too full for a
    // second copy.
    return RewriteFileInPlace(target, data);
}

} // namespace hv
