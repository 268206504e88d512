#include "common/core/WorkDir.h"

#include "common/core/Console.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace hv {

namespace {

std::mutex g_lock;
std::string g_dir;
bool g_atexit = false;

void RemoveAtExit() { RemoveRunWorkDir(); }

} // namespace

std::string RunWorkDir(std::string* why) {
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
    std::string tmpl = base + name + "-work-XXXXXX";
    // mkdtemp makes the directory with mode 0700 and a name nobody else has.
    if (!::mkdtemp(tmpl.data())) {
        std::string reason = "cannot make a work directory in " + base + ": " + std::strerror(errno);
        if (why)
            *why = reason;
        return {};
    }
    g_dir = tmpl + "/";
    if (!g_atexit) {
        g_atexit = true;
        std::atexit(RemoveAtExit);
    }
    return g_dir;
}

std::string WorkFile(std::string_view name) {
    std::string dir = RunWorkDir();
    return dir.empty() ? std::string() : dir + std::string(name);
}

void RemoveRunWorkDir() {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_dir.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    g_dir.clear();
}

} // namespace hv
