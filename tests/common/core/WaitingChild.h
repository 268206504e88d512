// A child process that gets into a state the test needs (holding a lock, in
// the middle of a run) and stays there until it is killed.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace hvtest {

// Forks a child that runs `ready` (false: it could not, and it exits with
// 3), tells the parent through a pipe and then waits; returns once the
// child has told. What `ready` sets up must outlive it.
inline pid_t WaitingChild(const std::function<bool()>& ready) {
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(p[0]);
        if (!ready())
            ::_exit(3);
        char c = 'x';
        (void)!::write(p[1], &c, 1);
        for (;;)
            ::pause();
    }
    ::close(p[1]);
    char c;
    EXPECT_EQ(::read(p[0], &c, 1), 1) << "the child did not get ready";
    ::close(p[0]);
    return pid;
}

// Kills the child and reaps it.
inline void KillChild(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace hvtest
