// HVLAUNCH as the operator runs it, for tests: a child process on a home of
// its own (with a blank in its name), headless, its console in a file, ended
// by SIGTERM. HVSRV in the home is a script the test writes, so each test
// picks the node programs it needs.
#pragma once

#include "platform/posix/RuntimeDir.h"
#include "tests/platform_posix/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace hvtest {

class LauncherProcess : public ::testing::Test {
protected:
    LauncherProcess() : home(tmp / "my home" + "/") {
        std::filesystem::create_directories(home);
        WriteFile(home + "HV_DIRS.INI", "HVLAUNCHDIR=" + home + "\r\n");
    }
    ~LauncherProcess() override {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // Node programs that never end by themselves.
        for (pid_t p : NodePids())
            kill(p, SIGKILL);
    }

    // HVSRV: a shell script whose body is `body` ("$@" are the node's words).
    void NodeScript(const std::string& body) { WriteFile(home + "HVSRV", "#!/bin/sh\n" + body + "\n", 0755); }

    struct Options {
        std::vector<std::string> before; // words before the program (a wrapper such as prlimit)
        std::vector<std::string> env;    // NAME=VALUE set for the launcher
        int keepFd = -1;                 // a descriptor of the test's that the launcher inherits
        int consoleFd = -1;              // its standard error instead of console.txt
    };
    void Start(const std::string& cfg) { Start(cfg, Options{}); }
    void Start(const std::string& cfg, const Options& o) {
        WriteFile(home + "HV_CFG.INI", cfg);
        before = Sockets();
        std::vector<std::string> words = o.before;
        words.push_back(HV_BIN_DIR "/HVLAUNCH");
        words.push_back("CFG=" + home);
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        // The launcher shares the test's own runtime directory unless told.
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0)
                env.push_back(*e);
        for (const std::string& v : o.env) {
            std::string name = v.substr(0, v.find('=') + 1);
            env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
                      env.end());
            env.push_back(v);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, home.c_str());
        if (o.consoleFd >= 0)
            posix_spawn_file_actions_adddup2(&fa, o.consoleFd, 2);
        else
            posix_spawn_file_actions_addopen(&fa, 2, (tmp / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o.keepFd >= 0)
            posix_spawn_file_actions_adddup2(&fa, o.keepFd, o.keepFd); // clears close-on-exec
        ASSERT_EQ(posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        started = std::chrono::steady_clock::now();
    }

    // SIGTERM, then the exit code (-1 when it did not end in `limit`).
    int Stop(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        kill(pid, SIGTERM);
        return Wait(limit);
    }
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        int status = 0;
        bool gone = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
        ended = gone;
        EXPECT_TRUE(gone) << "the launcher did not end";
        return gone && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Once the launcher holds its lock and listens: its own endpoint, which
    // the lock file names.
    uint16_t Launcher() {
        uint16_t h = 0;
        const std::string lockPath = RuntimePath() + "/HVLAUNCH.lock";
        bool up = WaitFor([&] {
            std::string lock = FileExists(lockPath) ? ReadFile(lockPath) : "";
            std::smatch m;
            if (!std::regex_match(lock, m, std::regex(std::to_string(pid) + "\nLINK=([0-9A-F]{4})\n")))
                return false;
            h = uint16_t(std::stoul(m[1].str(), nullptr, 16));
            return FileExists(hv::EndpointPath(RuntimePath(), h));
        }, std::chrono::seconds(30));
        EXPECT_TRUE(up) << "the launcher did not come up: " << Console();
        return h;
    }

    // HVLAUNCH run with `args`, as a script runs it: its exit code, and its
    // standard output in `out`.
    int RunLauncher(const std::string& args, std::string& out) {
        std::string cmd = "timeout 60 " HV_BIN_DIR "/HVLAUNCH " + args + " 2>>'" + (tmp / "console.txt") + "'";
        FILE* p = popen(cmd.c_str(), "r");
        EXPECT_TRUE(p);
        out.clear();
        char buf[4096];
        while (size_t k = fread(buf, 1, sizeof buf, p))
            out.append(buf, k);
        int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The running launcher's status as JSON (empty when it gives none).
    std::string StatusJson() {
        std::string out;
        return RunLauncher("--status --json", out) == 0 ? out : std::string();
    }

    std::string Read(const std::string& name) const { return FileExists(home + name) ? ReadFile(home + name) : ""; }
    std::string Console() const { return FileExists(tmp / "console.txt") ? ReadFile(tmp / "console.txt") : ""; }
    std::vector<std::string> SocketList() const {
        std::vector<std::string> s;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(RuntimePath(), ec))
            if (e.path().filename().string().rfind("win-", 0) == 0)
                s.push_back(e.path().filename().string());
        return s;
    }
    // The sockets that came since the launcher was started.
    std::string Sockets() const {
        std::string s;
        for (const std::string& n : SocketList())
            if (before.find(n) == std::string::npos)
                s += n + " ";
        return s;
    }
    // Processes whose command line names this home: the launcher's nodes.
    int ProgramsOfTheHome() const {
        int count = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
            std::string cmd = FileExists(e.path() / "cmdline") ? ReadFile(e.path() / "cmdline") : "";
            std::replace(cmd.begin(), cmd.end(), '\0', ' ');
            if (cmd.find("CFG=" + home) != std::string::npos && e.path().filename() != std::to_string(pid))
                ++count;
        }
        return count;
    }
    // The process ids the test's node programs wrote to pid-<n> in the home.
    std::vector<pid_t> NodePids() const {
        std::vector<pid_t> pids;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(home, ec))
            if (e.path().filename().string().rfind("pid-", 0) == 0)
                pids.push_back(pid_t(std::atol(ReadFile(e.path()).c_str())));
        return pids;
    }

    TempDir tmp;
    std::string home;
    std::string before; // the sockets there were before the launcher started
    pid_t pid = -1;
    bool ended = false;
    std::chrono::steady_clock::time_point started{};
};

} // namespace hvtest
