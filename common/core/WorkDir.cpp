#include "common/core/WorkDir.h"

#include "common/core/Console.h"
#include "common/core/Leftovers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace hv {

namespace {

std::mutex g_lock;
std::string g_dir;
int g_dirFd = -1; // held open, and locked, while the directory lives
bool g_atexit = false;

void RemoveAtExit() { RemoveRunWorkDir(); }

} // namespace

Result<std::string> RunWorkDir() {
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_dir.empty())
        return g_dir;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    if (base.back() != '/')
        base += '/';
    std::string name = ProgramName().empty() ? std::string("hv") : ProgramName();
    for (char& c : name)
        if (c == '/' || c == ' ')
            c = '_';
    // Named after this process and locked by it for the run: one left by a
    // run that was killed is removed at the next start (Leftovers.h).
    std::string tmpl = WorkDirTemplate(base, name);
    // mkdtemp makes the directory with mode 0700 and a name nobody else has.
    if (!::mkdtemp(tmpl.data())) {
        const int err = errno;
        return Status::Failure("cannot make a work directory in " + base + ": " + std::strerror(err), err);
    }
    g_dirFd = ::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_dirFd >= 0)
        HoldAsLive(g_dirFd);
    g_dir = tmpl + "/";
    if (!g_atexit) {
        g_atexit = true;
        std::atexit(RemoveAtExit);
    }
    return g_dir;
}

std::string WorkFile(std::string_view name) {
    Result<std::string> dir = RunWorkDir();
    return dir ? dir.value() + std::string(name) : std::string();
}

void RemoveRunWorkDir() {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_dir.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    g_dir.clear();
    if (g_dirFd >= 0)
        ::close(g_dirFd);
    g_dirFd = -1;
}

} // namespace hv
