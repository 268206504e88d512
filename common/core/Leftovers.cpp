/*
 * Names, locks and later clears away work directories and temporary save files. The two template
 * functions put the maker's process id into the name, HoldAsLive locks the opened entry, and
 * RemoveLeftoversIn reads the id back from the name on a later run. An entry is removed only when
 * that id is not running, the entry belongs to the effective user and has the expected type, and
 * its lock can be taken. RemoveStartLeftovers applies this to a list of directories.
 */
#include "common/core/Leftovers.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/Paths.h"
#include "common/core/TarnStr.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace hv {

namespace {

constexpr std::string_view kWorkMark = "-work-";
constexpr std::string_view kSaveMark = ".hvsave-";

// The process id of a name "...<mark><pid>-XXXXXX", or 0 when it is none.
pid_t MakerOf(std::string_view name, std::string_view mark) {
    // The last seven characters are the dash and the six that replace XXXXXX.
    if (name.size() < 7 || name[name.size() - 7] != '-')
        return 0;
    const size_t at = name.rfind(mark, name.size() - 7);
    if (at == std::string_view::npos)
        return 0;
    // In "HV-work-123-abcdef" the final dash is at 11 and the mark at 2, so the digits start at 8
    // and number 11 - 2 - 6 = 3, giving "123".
    const std::string_view digits = name.substr(at + mark.size(), name.size() - 7 - at - mark.size());
    // Nine digits at most keep the number within a 32-bit process id.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    return pid_t(std::atol(std::string(digits).c_str()));
}

// Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but may not
// be signalled, so it counts as running.
bool Runs(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

// True when nobody holds the lock of the entry (opened without following a
// link in its place).
bool Unheld(int dirFd, const char* name, bool directory) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (directory ? O_DIRECTORY : 0));
    // An entry that cannot be opened counts as held and is left alone.
    if (fd < 0)
        return false;
    // The lock is taken only as a test, and closing the descriptor gives it up again.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

std::string WithSlash(std::string dir) {
    // An empty name stays empty, since adding a slash would turn it into the root directory.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

} // namespace

std::string WorkDirTemplate(std::string_view base, std::string_view program) {
    return std::string(base) + std::string(program) + std::string(kWorkMark) + std::to_string(::getpid()) + "-XXXXXX";
}

std::string SaveTempTemplate(std::string_view dir, std::string_view name) {
    return std::string(dir) + "." + std::string(name) + std::string(kSaveMark) + std::to_string(::getpid()) +
           "-XXXXXX";
}

bool HoldAsLive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

std::vector<std::string> RemoveLeftoversIn(std::string_view dirIn) {
    std::vector<std::string> removed;
    const std::string dir = WithSlash(dirIn.empty() ? std::string(".") : std::string(dirIn));
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return removed;
    // The stream gets a duplicate because closedir closes its descriptor, while dirFd is still
    // needed for the calls relative to the directory.
    DIR* d = ::fdopendir(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    if (!d) {
        ::close(dirFd);
        return removed;
    }
    const uid_t me = ::geteuid();
    while (dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        const bool save = name.size() > 1 && name[0] == '.' && MakerOf(name, kSaveMark) != 0;
        const pid_t pid = save ? MakerOf(name, kSaveMark) : MakerOf(name, kWorkMark);
        if (pid <= 0 || Runs(pid))
            continue;
        struct stat st;
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != me)
            continue;
        if (save ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))
            continue;
        if (!Unheld(dirFd, e->d_name, !save))
            continue;
        std::error_code ec;
        const std::string path = dir + e->d_name;
        if (save ? ::unlinkat(dirFd, e->d_name, 0) == 0 : std::filesystem::remove_all(path, ec) > 0)
            removed.push_back(path);
    }
    ::closedir(d);
    ::close(dirFd);
    return removed;
}

void RemoveStartLeftovers() {
    const char* tmp = std::getenv("TMPDIR");
    std::vector<std::string> dirs = {WithSlash(tmp && *tmp ? tmp : "/tmp"), WithSlash(HV_HomeDir())};
    // The keys as written, without making their directories.
    for (const char* key : {"HVLAUNCHDIR", "HVICONDIR"}) {
        const std::string v = String_Clean(HV_GetFile(key));
        if (!v.empty())
            dirs.push_back(WithSlash(ResolvePath(NativePath(v))));
    }
    // Sorting puts equal names side by side, which unique needs, so a directory named twice is
    // scanned once.
    std::sort(dirs.begin(), dirs.end());
    dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
    size_t count = 0;
    std::string where;
    for (const std::string& d : dirs) {
        const std::vector<std::string> gone = RemoveLeftoversIn(d);
        if (gone.empty())
            continue;
        count += gone.size();
        where += (where.empty() ? "" : ", ") + d;
    }
    if (count)
        ConsoleLine("removed " + std::to_string(count) + " work folder" + (count == 1 ? "" : "s") +
                    " and temporary files left by runs that were stopped (in " + where + ")");
}

} // namespace hv
