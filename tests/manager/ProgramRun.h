// Running one of the suite's programs from a test: a child process with the
// test's own environment (offscreen, the test process's runtime directory),
// its standard error kept. Used for what only a whole program shows: the
// single-instance refusal, start-up with AutoLaunch, --snapshot.
#pragma once

#include "platform/posix/RuntimeDir.h"
#include "tests/common/core/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace hvtest {

class Program {
public:
    // Starts HV_BIN_DIR/<name> with the arguments; its standard error goes
    // to a file read by Stderr().
    Program(const std::string& name, const std::vector<std::string>& args) {
        char tmpl[] = "/tmp/hvtest-stderr-XXXXXX";
        int fd = ::mkstemp(tmpl);
        errPath_ = tmpl;
        std::vector<std::string> argv{std::string(HV_BIN_DIR) + "/" + name};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fd, 2);
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            std::vector<char*> av;
            for (std::string& a : argv)
                av.push_back(a.data());
            av.push_back(nullptr);
            ::execv(av[0], av.data());
            ::_exit(127);
        }
        ::close(fd);
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove(errPath_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    bool Running() {
        if (exited_)
            return false;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) == pid_) {
            exited_ = true;
            status_ = st;
        }
        return !exited_;
    }
    // The exit code once the program ended (within `limit`), or -1 when it
    // did not end or was ended by a signal.
    int Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!exited_)
            return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    void Terminate() {
        if (Running())
            ::kill(pid_, SIGTERM);
    }
    std::string Stderr() const {
        std::string s;
        if (FILE* f = std::fopen(errPath_.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                s.append(buf, n);
            std::fclose(f);
        }
        return s;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::string errPath_;
};

// The programs a test program starts meet only each other when it gives
// itself a runtime directory of its own:
//   ::testing::AddGlobalTestEnvironment(new hvtest::OwnRuntimeDir);
class OwnRuntimeDir : public ::testing::Environment {
public:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", dir_.dir().c_str(), 1); }

private:
    TempDir dir_;
};

// The process id the single-copy lock of `program` names (empty: none).
inline std::string LockHolder(const std::string& program) {
    std::ifstream in(hv::RuntimeDir().path + "/" + program + ".lock");
    std::string pid;
    std::getline(in, pid);
    return pid;
}

// Waits until `done` holds, checking every 10 ms, at most `limit`.
template <class F>
bool WaitUntil(F done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace hvtest
