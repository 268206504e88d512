/*
 * Checks that one process at a time holds a program's instance lock, and that the lock ends with
 * its holder. Rivals run in forked children. Their results come back as exit codes or through a
 * pipe.
 */
#include "platform/posix/Instance.h"
#include "tests/platform_posix/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

using hv::InstanceLock;

// Runs `body` in a child process and returns its exit code.
int InChild(const std::function<int()>& body) {
    pid_t pid = fork();
    // _exit skips the exit handlers and unflushed output copied from the parent; the result must
    // fit in 8 bits.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int StateInChild(const char* program) {
    return InChild([program] { return InstanceLock(program).state(); });
}

TEST(InstanceLock, ASecondCopySeesTheLockUntilTheFirstEnds) {
    {
        InstanceLock first("HVLAUNCH");
        ASSERT_TRUE(first.acquired()) << first.error();
        EXPECT_EQ(first.path(), hvtest::RuntimePath() + "/HVLAUNCH.lock");
        EXPECT_EQ(StateInChild("HVLAUNCH"), InstanceLock::HeldElsewhere);
        EXPECT_EQ(StateInChild("HV_MAN"), InstanceLock::Acquired); // each program has its own
    }
    EXPECT_EQ(StateInChild("HVLAUNCH"), InstanceLock::Acquired);
}

TEST(InstanceLock, ALockLeftByADeadProcessIsNotHeld) {
    // The holder is killed, so nothing of it can let the lock go.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t holder = fork();
    if (holder == 0) {
        InstanceLock lock("HV_MAN");
        char ok = lock.acquired() ? 'y' : 'n';
        (void)!write(pipeFds[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    // Blocks until the holder has tried for the lock, so the attempt below cannot come first.
    ASSERT_EQ(read(pipeFds[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_FALSE(InstanceLock("HV_MAN").acquired());
    kill(holder, SIGKILL);
    // kill only sends the signal; without this wait the holder might still have the lock below.
    waitpid(holder, nullptr, 0);
    // The file outlives its holder, so its presence alone does not mean a held lock.
    EXPECT_TRUE(hvtest::FileExists(hvtest::RuntimePath() + "/HV_MAN.lock"));
    EXPECT_TRUE(InstanceLock("HV_MAN").acquired());
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(InstanceLock, RefusesANameThatIsNoBareFileName) {
    // This name would lead out of the runtime directory.
    InstanceLock lock("../HVLAUNCH");
    EXPECT_EQ(lock.state(), InstanceLock::Failed);
    EXPECT_FALSE(lock.error().empty());
}

} // namespace
