#include "platform/posix/Process.h"

#include "platform/posix/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace hv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The name of the entry of directory `dir` that is `name` in any letter
// case (the exact spelling first); empty when there is none.
std::string FindInDir(const std::string& dir, const std::string& name) {
    std::string exact = dir + "/" + name;
    struct stat st {};
    if (lstat(exact.c_str(), &st) == 0) return name;
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

// `path` with each component found without regard to case; empty when some
// component does not exist.
std::string ResolveCaseless(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) return path;
    // What is resolved so far, without a trailing '/' ("" is the root).
    std::string cur = path[0] == '/' ? "" : ".";
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        std::string hit = part == ".." ? part : FindInDir(cur, part);
        if (hit.empty()) return {};
        cur += "/" + hit;
    }
    return cur;
}

bool EndsWithExe(const std::string& s) {
    return s.size() > 4 && strcasecmp(s.c_str() + s.size() - 4, ".exe") == 0;
}

// The file the program word names, or empty.
std::string FindProgram(std::string word) {
    for (char& c : word)
        if (c == '\\') c = '/';
    std::vector<std::string> names{word};
    if (EndsWithExe(word)) names.push_back(word.substr(0, word.size() - 4));
    for (const std::string& name : names) {
        if (name.find('/') != std::string::npos) {
            std::string p = ResolveCaseless(name);
            if (!p.empty()) return p;
            continue;
        }
        std::string p = FindInDir(".", name);
        if (!p.empty()) return "./" + p;
    }
    const char* pathVar = std::getenv("PATH");
    std::string path = pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
    if (word.find('/') != std::string::npos) return {};
    for (const std::string& name : names) {
        size_t i = 0;
        while (i <= path.size()) {
            size_t j = path.find(':', i);
            if (j == std::string::npos) j = path.size();
            std::string dir = path.substr(i, j - i);
            if (!dir.empty()) {
                std::string p = dir + "/" + name;
                if (access(p.c_str(), F_OK) == 0) return p;
            }
            i = j + 1;
        }
    }
    return {};
}

uint16_t CodeForErrno(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return WINEXEC_FILE_NOT_FOUND;
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
    case EMFILE:
    case ENFILE: return WINEXEC_OUT_OF_RESOURCES;
    default: return WINEXEC_NOT_EXECUTABLE;
    }
}

// What the two forked processes report back: the started program's id, or
// why it could not start. Each report is one small write, so reports never
// mix.
struct Report {
    int32_t kind; // 'P' process id, 'E' errno
    int32_t value;
};

void WriteReport(int fd, int32_t kind, int32_t value) {
    Report r{kind, value};
    ssize_t w;
    do {
        w = write(fd, &r, sizeof r);
    } while (w < 0 && errno == EINTR);
}

// In the started program, before its image is loaded: signals as a fresh
// program expects them (the starter may block or ignore some).
void ResetSignals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) sigaction(s, &dfl, nullptr);
    }
}

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view cmdLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : cmdLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (IsBlank(c) && !quoted) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string QuoteForCommandLine(std::string_view path) {
    bool blank = false;
    for (char c : path) blank = blank || IsBlank(c);
    if (!blank) return std::string(path);
    return "\"" + std::string(path) + "\"";
}

uint16_t WinExec(std::string_view cmdLine, int show, pid_t* pidOut) {
    std::vector<std::string> words = SplitCommandLine(cmdLine);
    if (words.empty() || words[0].empty()) return WINEXEC_FILE_NOT_FOUND;
    std::string program = FindProgram(words[0]);
    if (program.empty()) return WINEXEC_FILE_NOT_FOUND;
    struct stat st {};
    if (stat(program.c_str(), &st) != 0) return WINEXEC_FILE_NOT_FOUND;
    if (!S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) return WINEXEC_NOT_EXECUTABLE;

    // Everything the forked processes need is made here: after a fork only
    // plain system calls are safe.
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (size_t i = 1; i < words.size(); ++i) argv.push_back(words[i].data());
    argv.push_back(nullptr);
    std::string hidden = "HV_SHOW=hidden";
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "HV_SHOW=", 8) != 0) envp.push_back(*e);
    }
    if (show == SW_HIDE) envp.push_back(hidden.data());
    envp.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return WINEXEC_OUT_OF_RESOURCES;
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);

    // Fork twice: the middle process ends at once and is reaped here, so the
    // program belongs to the system, which reaps it when it ends. The pipe is
    // closed on exec, so its end tells that the program was loaded.
    pid_t middle = fork();
    if (middle < 0) return WINEXEC_OUT_OF_RESOURCES;
    if (middle == 0) {
        close(fds[0]);
        pid_t child = fork();
        if (child < 0) {
            WriteReport(fds[1], 'E', errno);
            _exit(0);
        }
        if (child == 0) {
            ResetSignals();
            execve(argv[0], argv.data(), envp.data());
            WriteReport(fds[1], 'E', errno);
            _exit(127);
        }
        WriteReport(fds[1], 'P', child);
        _exit(0);
    }
    writeEnd.reset();
    int status;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }

    pid_t child = 0;
    int error = 0;
    Report r;
    for (;;) {
        ssize_t n = read(readEnd.get(), &r, sizeof r);
        if (n < 0 && errno == EINTR) continue;
        if (n != ssize_t(sizeof r)) break;
        if (r.kind == 'P') child = r.value;
        if (r.kind == 'E') error = r.value;
    }
    if (error != 0) return CodeForErrno(error);
    if (child <= 0) return WINEXEC_OUT_OF_RESOURCES;
    if (pidOut) *pidOut = child;
    // A 16-bit start result of 32 or more, as callers that keep it expect.
    return uint16_t(32 + uint32_t(child) % (0x10000 - 32));
}

} // namespace hv
