#include "common/core/SafeWrite.h"

#include "common/core/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return false;
}
} // namespace

void SetWriteFaultForTesting(long long bytes) { g_faultAfter = bytes; }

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
