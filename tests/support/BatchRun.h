// A program's batch form run from a test: a child process with its standard
// output and standard error in files, the limits the test asks for, and at
// most two minutes to end.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hvtest {

struct BatchOutcome {
    int code = -1; // the exit code, or 128 + the signal that ended the run
    std::string out, err;
    int errLines() const { return int(std::count(err.begin(), err.end(), '\n')); }
};

struct BatchOptions {
    long fileSizeLimit = 0; // bytes a file may grow to (RLIMIT_FSIZE); 0: no limit
    int errFd = -1;         // standard error there (a terminal, a pipe) instead of the file
    long addressSpace = 0;  // bytes (RLIMIT_AS, as prlimit --as gives it); 0: no limit
    std::string tmpDir;     // TMPDIR of the run, when given
};

// Runs HV_BIN_DIR/<name> with the arguments, its standard output and error
// in stdout.txt and stderr.txt of `dir` (ending in '/'). A run that has
// not ended after two minutes is stopped and reported as hanging.
inline BatchOutcome RunBatch(const std::string& name, const std::vector<std::string>& args, const std::string& dir,
                             const BatchOptions& o = {}) {
    std::vector<std::string> argv = {std::string(HV_BIN_DIR) + "/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const std::string out = dir + "stdout.txt", err = dir + "stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(o.errFd >= 0 ? o.errFd : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        if (!o.tmpDir.empty())
            ::setenv("TMPDIR", o.tmpDir.c_str(), 1);
        if (o.fileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim;
            lim.rlim_cur = lim.rlim_max = rlim_t(o.fileSizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (o.addressSpace) {
            struct rlimit lim;
            lim.rlim_cur = lim.rlim_max = rlim_t(o.addressSpace);
            ::setrlimit(RLIMIT_AS, &lim);
        }
        ::execv(cargv[0], cargv.data());
        ::_exit(127);
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << name << " did not end";
            break;
        }
        ::usleep(2000);
    }
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    BatchOutcome r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read(out);
    r.err = read(err);
    return r;
}

} // namespace hvtest
