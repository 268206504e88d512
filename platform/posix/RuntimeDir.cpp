/*
 * Derives a per-user directory name from the environment, creates the directory if absent, then
 * checks what is really on disk, whether new or found. The first failed check returns with its
 * reason in error and path still empty. EndpointPath only formats a name and checks nothing.
 */
#include "platform/posix/RuntimeDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hv {

namespace {

std::string RuntimeDirName() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is ignored, as the base-directory rules say.
    if (xdg && xdg[0] == '/') {
        // Trailing slashes go, so "/run/u//" gives "/run/u/harborvue"; a lone "/" is kept.
        std::string base(xdg);
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        return base + "/harborvue";
    }
    return "/tmp/harborvue-" + std::to_string(geteuid());
}

} // namespace

RuntimeDirResult RuntimeDir() {
    RuntimeDirResult r;
    std::string dir = RuntimeDirName();
    r.dir = dir;
    // Parents are not created: a missing one fails here with ENOENT. EEXIST may mean any kind of
    // file, so the checks below decide.
    const bool made = mkdir(dir.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        r.error = "cannot create the runtime directory " + dir + ": " + std::strerror(errno);
        return r;
    }
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and the symbolic link test could never
    // match.
    if (lstat(dir.c_str(), &st) != 0) {
        r.error = "cannot read the runtime directory " + dir + ": " + std::strerror(errno);
        return r;
    }
    if (S_ISLNK(st.st_mode)) {
        r.error = "the runtime directory " + dir + " is a symbolic link";
        return r;
    }
    if (!S_ISDIR(st.st_mode)) {
        r.error = "the runtime directory " + dir + " is not a directory";
        return r;
    }
    if (st.st_uid != geteuid()) {
        r.error = "the runtime directory " + dir + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
        return r;
    }
    if ((st.st_mode & 0777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 0777));
        // One just made may have lost bits to the umask; one found open to
        // others may hold what others put there.
        if (!made) {
            r.error = "the runtime directory " + dir + " has mode " + mode + ", not 0700";
            return r;
        }
        // Reached only for a directory made by this call: a umask of 0200 leaves 0500, put back to
        // 0700 here.
        if (chmod(dir.c_str(), 0700) != 0) {
            r.error = "cannot restrict the runtime directory " + dir + ": " + std::strerror(errno);
            return r;
        }
    }
    r.path = dir;
    return r;
}

std::string EndpointPath(const std::string& runtimeDir, uint16_t handle) {
    char name[16];
    // Handle 0x2A gives "win-002A.sock", 13 characters and the terminator, within the 16 bytes.
    std::snprintf(name, sizeof name, "win-%04X.sock", unsigned(handle));
    return runtimeDir + "/" + name;
}

} // namespace hv
