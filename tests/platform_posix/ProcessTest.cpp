#include "platform/posix/NodeChannel.h"
#include "platform/posix/Process.h"
#include "tests/platform_posix/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace {

using hv::SplitCommandLine;
using hv::WinExec;
using Words = std::vector<std::string>;

struct SplitCase {
    const char* line;
    Words words;
};

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, GivesTheWords) { EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().words); }

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSplit,
    ::testing::Values(
        SplitCase{"/host/HVSRV 3=NODE3 LINK=1A2C CFG=/host/", {"/host/HVSRV", "3=NODE3", "LINK=1A2C", "CFG=/host/"}},
        SplitCase{"  a   b\tc  ", {"a", "b", "c"}},
        SplitCase{"prog CFG=\"/srv/my host/\"", {"prog", "CFG=/srv/my host/"}},
        SplitCase{"\"/my dir/prog\" x", {"/my dir/prog", "x"}},
        SplitCase{"a\"b c\"d e", {"ab cd", "e"}},
        SplitCase{"a \"\" b", {"a", "", "b"}},
        SplitCase{"prog \"open to the end", {"prog", "open to the end"}},
        SplitCase{"C:\\HOST\\HVSRV x", {"C:\\HOST\\HVSRV", "x"}}, // a backslash is no escape
        SplitCase{"   ", {}}));

TEST(CommandLine, QuotesOnlyAPathWithABlank) {
    EXPECT_EQ("CFG=" + hv::QuoteForCommandLine("/srv/my host/"), "CFG=\"/srv/my host/\"");
    EXPECT_EQ(hv::QuoteForCommandLine("/srv/host/"), "/srv/host/");
    EXPECT_EQ(SplitCommandLine("x CFG=" + hv::QuoteForCommandLine("/srv/my host/")), (Words{"x", "CFG=/srv/my host/"}));
}

class WinExecTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr); }
    void TearDown() override { ASSERT_EQ(chdir(cwd_), 0); }

    char cwd_[4096];
    hvtest::TempDir dir;
    std::string out = dir / "out.txt";

    // A program that writes its arguments, HV_SHOW, its working directory,
    // its open descriptors and its signal state to out.txt, the last line
    // "done". The signal state is read first, by the shell itself: while the
    // shell waits for a command it blocks every signal, and once it has
    // waited it clears its mask, so a command reading it later would see
    // either.
    std::string MakeReporter(const std::string& name) {
        std::string path = dir / name;
        hvtest::WriteFile(path,
                          "#!/bin/sh\n"
                          "while read -r k v; do case \"$k\" in SigBlk:) blk=$v;; SigIgn:) ign=$v;; esac; done "
                          "< /proc/$$/status\n"
                          "out=\"" + out + "\"\n"
                          "for a in \"$@\"; do echo \"arg:$a\"; done > \"$out.tmp\"\n"
                          "echo \"show:${HV_SHOW-unset}\" >> \"$out.tmp\"\n"
                          "echo \"cwd:$(pwd)\" >> \"$out.tmp\"\n"
                          "ls -l /proc/$$/fd | grep -c -e socket: -e '\\.lock' | sed 's/^/inherited:/' >> \"$out.tmp\"\n"
                          "printf 'SigBlk:\\t%s\\nSigIgn:\\t%s\\n' \"$blk\" \"$ign\" >> \"$out.tmp\"\n"
                          "echo done >> \"$out.tmp\"\n"
                          "mv \"$out.tmp\" \"$out\"\n",
                          0755);
        return path;
    }
    std::string WaitForReport() {
        EXPECT_TRUE(hvtest::WaitFor([&] { return hvtest::FileExists(out); })) << "the program never ran";
        return hvtest::ReadFile(out);
    }
};

TEST_F(WinExecTest, StartsTheProgramWithItsWordsHiddenAndReturnsAtOnce) {
    MakeReporter("Reporter");
    std::string sub = dir / "my dir";
    mkdir(sub.c_str(), 0755);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    pid_t pid = 0;
    // Found without regard to case, quoted words kept whole.
    uint16_t r = WinExec(dir.path() + "/REPORTER 3=NODE3 LINK=1A2C CFG=" + hv::QuoteForCommandLine(sub + "/"), hv::SW_HIDE, &pid);
    EXPECT_GE(r, 32);
    EXPECT_GT(pid, 0);
    std::string report = WaitForReport();
    EXPECT_EQ(report, "arg:3=NODE3\narg:LINK=1A2C\narg:CFG=" + sub + "/\nshow:hidden\ncwd:" + dir.path() +
                          "\ninherited:0\nSigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\ndone\n");
}

TEST_F(WinExecTest, LeavesNoZombieAndNoChildBehind) {
    MakeReporter("reporter");
    ASSERT_GE(WinExec(dir / "reporter", hv::SW_SHOWNORMAL), 32);
    WaitForReport();
    // The started program is not this process's child: there is nothing to
    // reap now or later.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(WinExecTest, ANormalStartDropsAnInheritedHiddenShowState) {
    MakeReporter("reporter");
    hvtest::ScopedEnv env("HV_SHOW", "hidden");
    ASSERT_GE(WinExec(dir / "reporter", hv::SW_SHOWNORMAL), 32);
    EXPECT_NE(WaitForReport().find("show:unset\n"), std::string::npos);
}

TEST_F(WinExecTest, NoSocketOrLockReachesTheStartedProgram) {
    MakeReporter("reporter");
    hv::NodeChannel channel;
    ASSERT_NE(channel.OpenEndpoint(), 0);
    ASSERT_TRUE(channel.Reachable(channel.Endpoints()[0]));
    ASSERT_GE(WinExec(dir / "reporter", hv::SW_HIDE), 32);
    EXPECT_NE(WaitForReport().find("inherited:0\n"), std::string::npos);
}

// What the caller got from its own parent or set for itself stays with it:
// a descriptor without close-on-exec, an ignored signal, a blocked one and a
// handler (which must never run in the started processes) are none of the
// program's.
TEST_F(WinExecTest, TheProgramStartsWithFreshSignalsAndNoInheritedDescriptor) {
    MakeReporter("reporter");
    const int held = open((dir / "held.lock").c_str(), O_RDWR | O_CREAT, 0600); // no close-on-exec
    ASSERT_GE(held, 0);
    ASSERT_GE(dup2(held, 40), 0);
    struct sigaction ignore {}, catcher {}, oldInt {}, oldUsr {};
    ignore.sa_handler = SIG_IGN;
    catcher.sa_handler = [](int) { ::write(2, "handler ran\n", 12); };
    ASSERT_EQ(sigaction(SIGINT, &ignore, &oldInt), 0);
    ASSERT_EQ(sigaction(SIGUSR1, &catcher, &oldUsr), 0);
    sigset_t term, oldMask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &oldMask), 0);
    const uint16_t r = WinExec(dir / "reporter", hv::SW_HIDE);
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGUSR1, &oldUsr, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    close(40);
    close(held);
    ASSERT_GE(r, 32);
    const std::string report = WaitForReport();
    EXPECT_NE(report.find("inherited:0\nSigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"), std::string::npos)
        << report;
}

// Several threads starting programs at once, while others go on with their
// work in the same memory: every start succeeds and leaves nothing to reap.
TEST_F(WinExecTest, StartsFromManyThreadsAtOnce) {
    std::atomic<int> started{0};
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop) {
            std::vector<std::string> churn(64, std::string(100, 'x'));
        }
    });
    std::vector<std::thread> starters;
    for (int t = 0; t < 4; ++t)
        starters.emplace_back([&] {
            for (int i = 0; i < 8; ++i)
                started += WinExec("true", hv::SW_HIDE) >= 32;
        });
    for (auto& t : starters)
        t.join();
    stop = true;
    busy.join();
    EXPECT_EQ(started, 32);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(WinExecTest, FindsAnOldExeNameAndBareNamesInTheWorkingDirectoryAndPath) {
    mkdir((dir / "Host").c_str(), 0755);
    MakeReporter("Host/hvsrv");
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_GE(WinExec("HOST\\HVSRV.EXE one", hv::SW_HIDE), 32); // every component in another case
    EXPECT_NE(WaitForReport().find("arg:one\n"), std::string::npos);
    unlink(out.c_str());
    ASSERT_EQ(chdir((dir / "Host").c_str()), 0);
    EXPECT_GE(WinExec("HvSrv two", hv::SW_HIDE), 32); // a bare name: the working directory first
    EXPECT_NE(WaitForReport().find("arg:two\n"), std::string::npos);
    EXPECT_GE(WinExec("true", hv::SW_HIDE), 32); // then along PATH
}

TEST_F(WinExecTest, ReportsWhyAProgramCannotStart) {
    hvtest::WriteFile(dir / "plain.txt", "not a program", 0644);
    hvtest::WriteFile(dir / "noformat", "neither a script nor a binary", 0755);
    mkdir((dir / "folder").c_str(), 0755);
    EXPECT_EQ(WinExec(dir / "missing", hv::SW_HIDE), hv::WINEXEC_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec(dir / "nowhere/prog", hv::SW_HIDE), hv::WINEXEC_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec("", hv::SW_HIDE), hv::WINEXEC_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec("no-such-program-anywhere", hv::SW_HIDE), hv::WINEXEC_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec(dir / "plain.txt", hv::SW_HIDE), hv::WINEXEC_NOT_EXECUTABLE);
    EXPECT_EQ(WinExec(dir / "folder", hv::SW_HIDE), hv::WINEXEC_NOT_EXECUTABLE);
    // Only the attempt to load it tells that this one is no program.
    EXPECT_EQ(WinExec(dir / "noformat", hv::SW_HIDE), hv::WINEXEC_NOT_EXECUTABLE);
}

} // namespace
