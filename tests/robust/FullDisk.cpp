/*
 * Gives a test a tiny file system it can really fill, without touching the machine's own mounts.
 * The parent forks a child, which enters its own mount namespace, mounts a tmpfs and reports over
 * a pipe whether that worked. Only then does the scenario run, still in the child, and its result
 * comes back as the exit status. So memory the scenario changes is the child's copy, and the
 * parent sees nothing of it but that number and whatever was written to files or standard error.
 */
#include "FullDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace hvtest {

namespace {

// The text goes out in a single write because the kernel takes an id map in one piece; a short
// count is a failure.
bool WriteProc(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of this process's own: directly with the right to
// mount, else inside a user namespace that maps this user onto itself.
std::string OwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) == 0)
        return {};
    // Both ids are read before unshare: inside a new, still unmapped user namespace they would
    // read as the overflow id.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("no mount namespace: ") + std::strerror(errno);
    // Order matters: without privilege the kernel refuses gid_map until setgroups is denied. For
    // uid 1000 the map is "1000 1000 1", one id mapped to itself.
    if (!WriteProc("/proc/self/setgroups", "deny") ||
        !WriteProc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteProc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
        return std::string("no user namespace mapping: ") + std::strerror(errno);
    return {};
}

// Sets up the small disk in this (child) process; empty or why not.
std::string MountSmallDisk(const std::string& dir, size_t bytes) {
    std::string why = OwnMountNamespace();
    if (!why.empty())
        return why;
    // Nothing mounted here may reach the namespace the test came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    std::error_code ec;
    // The error code isn't checked here; if the directory is missing, the mount below fails and
    // gives the reason.
    std::filesystem::create_directories(dir, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return {};
}

} // namespace

int RunOnSmallDisk(const std::string& dir, size_t bytes, const std::function<int()>& scenario, std::string& why) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        return -1;
    }
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        ::close(report[0]);
        const std::string failed = MountSmallDisk(dir, bytes);
        // One byte says whether the disk is there, then the reason if not.
        const char ready = failed.empty() ? 1 : 0;
        (void)!::write(report[1], &ready, 1);
        if (!failed.empty()) {
            (void)!::write(report[1], failed.data(), failed.size());
            ::_exit(0);
        }
        ::close(report[1]);
        // An exit status keeps eight bits, so 256 failures would read as 0; the cap at 125 also
        // stays clear of the 128 + signal range.
        const int result = scenario();
        std::fflush(nullptr);
        ::_exit(result > 125 ? 125 : result);
    }
    ::close(report[1]);
    // Stays 0 if the child dies before reporting, since read then returns 0 at end of file.
    char ready = 0;
    std::string reason;
    if (::read(report[0], &ready, 1) == 1 && !ready) {
        char buf[256];
        for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;)
            reason.append(buf, size_t(n));
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!ready) {
        why = reason.empty() ? "the child ended before its disk was made" : reason;
        return -1;
    }
    // A scenario killed by signal 9 gives 137, so a crash is never mistaken for -1, the skip
    // result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string FillDisk(const std::string& dir) {
    const std::string path = dir + "/FILLER";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return path;
    std::vector<char> block(4096, 'f');
    // Whole blocks first, then byte by byte into the last one.
    while (::write(fd, block.data(), block.size()) == ssize_t(block.size())) {
    }
    while (::write(fd, block.data(), 1) == 1) {
    }
    ::close(fd);
    return path;
}

void ChildChecks::Expect(bool ok, const std::string& what) {
    if (ok)
        return;
    ++failures_;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
}

void ChildChecks::ExpectEq(const std::string& got, const std::string& want, const std::string& what) {
    // Excerpts stop at 200 bytes, but the sizes are those of the whole strings.
    Expect(got == want, what + ": got " + std::to_string(got.size()) + " bytes \"" + got.substr(0, 200) +
                            "\", want " + std::to_string(want.size()) + " bytes \"" + want.substr(0, 200) + "\"");
}

void ChildChecks::ExpectHas(const std::string& text, const std::string& part, const std::string& what) {
    Expect(text.find(part) != std::string::npos, what + ": \"" + part + "\" not in \"" + text + "\"");
}

int RunAndWait(const std::function<void()>& fn) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // If `fn` replaces the process with execv, nothing below runs and the status is the new
        // program's.
        fn();
        std::fflush(nullptr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace hvtest
