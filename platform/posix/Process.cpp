#include "platform/posix/Process.h"

#include "common/core/Paths.h"
#include "platform/posix/UniqueFd.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/resource.h>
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

bool EndsWithExe(const std::string& s) {
    return s.size() > 4 && strcasecmp(s.c_str() + s.size() - 4, ".exe") == 0;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The file the program word names, or empty.
std::string FindProgram(const std::string& word) {
    std::string native = NativePath(word);
    std::vector<std::string> names{native};
    if (EndsWithExe(native)) names.push_back(native.substr(0, native.size() - 4));
    bool isPath = native.find('/') != std::string::npos;
    for (const std::string& name : names) {
        std::string p = ResolvePath(isPath ? name : "./" + name);
        if (Exists(p)) return p;
    }
    if (isPath) return {};
    const char* pathVar = std::getenv("PATH");
    std::string path = pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
    for (const std::string& name : names) {
        size_t i = 0;
        while (i <= path.size()) {
            size_t j = path.find(':', i);
            if (j == std::string::npos) j = path.size();
            std::string dir = path.substr(i, j - i);
            i = j + 1;
            if (dir.empty()) continue;
            std::string p = dir + "/" + name;
            if (Exists(p)) return p;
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

// What the two started processes report back: the program's id, or why it
// could not start. Each report is one small write, so reports never mix.
struct Report {
    int32_t kind; // 'P' process id, 'E' errno
    int32_t value;
};

// The code that runs in the started processes shares the caller's memory
// (see WinExec): it must neither poison the sanitizer's shadow of the
// borrowed stack nor call anything but plain system calls.
#if defined(__clang__) || defined(__GNUC__)
#define HV_CHILD_CODE __attribute__((no_sanitize_address, noinline))
#else
#define HV_CHILD_CODE
#endif

HV_CHILD_CODE void WriteReport(int fd, int32_t kind, int32_t value) {
    Report r{kind, value};
    ssize_t w;
    do {
        w = write(fd, &r, sizeof r);
    } while (w < 0 && errno == EINTR);
}

// Closes the descriptors from..to; only plain system calls.
HV_CHILD_CODE void CloseRange(unsigned from, unsigned to) {
    if (close_range(from, to, 0) == 0)
        return;
    // A kernel without close_range: one by one, up to the descriptor limit.
    rlimit lim {};
    unsigned end = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 1u << 20 ? unsigned(lim.rlim_cur) : 1u << 20;
    for (unsigned fd = from; fd <= to && fd < end; ++fd)
        close(int(fd));
}

// Everything the started processes need, made before they start.
struct Start {
    const char* path;
    char* const* argv;
    char* const* envp;
    int report; // the report pipe's write end, closed on exec
    char* programStack; // top of the program's stack until its exec
};

constexpr int kStartFlags = CLONE_VM | CLONE_VFORK | SIGCHLD;

// The program's process, before its image is loaded: signals as a fresh
// program expects them (the caller may catch, ignore or block some), and no
// descriptor but the standard three and the report pipe.
HV_CHILD_CODE int StartProgram(void* arg) {
    const Start& s = *static_cast<const Start*>(arg);
    // Every signal is still blocked here (as the caller blocked them for the
    // start): the caller's handlers are put aside before any is let through,
    // so none can run in this borrowed memory.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Descriptors the caller got without close-on-exec from its own parent
    // (a lock file held by a script, say) must not reach the program either.
    if (s.report > 3)
        CloseRange(3, unsigned(s.report) - 1);
    CloseRange(unsigned(s.report) + 1, ~0U);
    execve(s.path, s.argv, s.envp);
    WriteReport(s.report, 'E', errno);
    _exit(127);
}

// The middle process: starts the program and ends at once, so the program
// is left to the system, which reaps it when it ends. It runs while the
// caller waits; it waits in turn until the program has been loaded.
HV_CHILD_CODE int StartDetached(void* arg) {
    const Start& s = *static_cast<const Start*>(arg);
    const pid_t program = clone(StartProgram, s.programStack, kStartFlags, arg);
    if (program < 0)
        WriteReport(s.report, 'E', errno);
    else
        WriteReport(s.report, 'P', program);
    _exit(0);
}

// The two small stacks the started processes run on until the program's
// exec, in one mapping of their own.
class StartStacks {
public:
    static constexpr size_t kEach = 64 * 1024;
    StartStacks() {
        void* p = mmap(nullptr, 2 * kEach, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    }
    ~StartStacks() {
        if (base_)
            munmap(base_, 2 * kEach);
    }
    StartStacks(const StartStacks&) = delete;
    StartStacks& operator=(const StartStacks&) = delete;
    bool Ok() const { return base_ != nullptr; }
    // Stacks grow down: each is handed over at its top.
    char* Middle() const { return base_ + kEach; }
    char* Program() const { return base_ + 2 * kEach; }

private:
    char* base_ = nullptr;
};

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

    // Everything the started processes need is made here: they run in this
    // process's memory, where only plain system calls are safe.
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
    StartStacks stacks;
    if (!stacks.Ok()) return WINEXEC_OUT_OF_RESOURCES;
    Start start{argv[0], argv.data(), envp.data(), fds[1], stacks.Program()};

    // Two processes, as a fork would make them, but sharing this process's
    // memory until the program's exec instead of copying its page tables
    // (the launcher's, with the whole toolkit mapped, for every node): this
    // thread waits until the middle process has ended, and that one until
    // the program has been loaded. The middle one is reaped here; the
    // program is left to the system. Every signal stays blocked meanwhile,
    // so no handler of this process runs in the started ones.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t middle = clone(StartDetached, stacks.Middle(), kStartFlags, &start);
    const int cloneError = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (middle < 0) {
        errno = cloneError;
        return WINEXEC_OUT_OF_RESOURCES;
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
