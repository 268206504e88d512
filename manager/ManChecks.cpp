/*
 * Finds out why the panel has no buttons or its configuration cannot be read. ManStartProblems
 * checks the configuration home first and then, only when no button was made, looks up HV_MAN.CFG
 * again and tests the path until one reason fits. It only returns texts; TManWin::SetupWindow
 * collects them for its message box.
 */
#include "manager/ManChecks.h"

#include "common/core/HvIni.h"
#include "common/core/Paths.h"
#include "manager/ManCfg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace hv {

namespace {

std::string WorkingDirectory() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) + "/" : std::string("./");
}

} // namespace

std::vector<std::string> ManStartProblems(int buttons) {
    std::vector<std::string> problems;
    const std::string home = HV_HomeDir();
    struct stat st;
    if (::stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        problems.push_back("The configuration home " + home + " does not exist, so HV_DIRS.INI and HV_CFG.INI " +
                           "cannot be read.");
    // One button is proof enough that HV_MAN.CFG was read, so only a problem with the home can be
    // left to report.
    if (buttons > 0)
        return problems;

    // Where the buttons were looked for: the launch directory, or the
    // working directory when HV_DIRS.INI names none.
    std::string dir = HV_GetDir("HVLAUNCHDIR");
    std::string note;
    if (dir.empty()) {
        dir = WorkingDirectory();
        note = " (HV_DIRS.INI names no HVLaunchDir, so it is looked for in the working directory)";
    }
    const std::string path = ResolvePath(dir + std::string(kManCfgName));
    std::string what;
    // ENOTDIR means that a folder in the middle of the path is really something else, so the file
    // cannot exist either. Other errors keep the system's own wording.
    if (::stat(path.c_str(), &st) != 0)
        what = errno == ENOENT || errno == ENOTDIR ? "does not exist" : std::string("cannot be read: ") + std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        what = "is not a file";
    else if (std::ifstream probe(path, std::ios::binary); !probe)
        what = std::string("cannot be read: ") + std::strerror(errno);
    else
        what = st.st_size == 0 ? "is empty" : "holds no button line";
    problems.push_back(path + " " + what + note + ": the panel has no buttons.");
    return problems;
}

} // namespace hv
