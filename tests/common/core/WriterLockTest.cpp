// WriterLock: one writer at a time, a bounded wait, a refusal that names the
// holder, and no lock left behind by a writer that was killed.
#include "TempDir.h"
#include "WaitingChild.h"

#include "common/core/Console.h"
#include "common/core/WriterLock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace hv;
using hvtest::TempDir;

namespace {

// A child process that takes the lock and holds it until it is killed.
pid_t HoldInChild(const std::string& path) {
    return hvtest::WaitingChild([&] {
        SetProgramName("HOLDER");
        auto* lock = new WriterLock; // held for the child's life
        return lock->Take(path, "X", 0).ok();
    });
}

TEST(WriterLock, ASecondWriterWaitsThenGivesUpNamingTheHolder) {
    TempDir t;
    const std::string path = t / "AREA.LCK";
    const pid_t holder = HoldInChild(path);
    WriterLock second;
    int waits = 0;
    const auto start = std::chrono::steady_clock::now();
    const Status refused = second.Take(path, "FILES", 300, [&] { ++waits; });
    EXPECT_FALSE(refused);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_GT(waits, 0) << "the caller's step runs while it waits";
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(refused.why(), "FILES is being changed by HOLDER (process " + std::to_string(holder) +
                                 "); gave up after waiting 300 ms");

    // Killed, the holder leaves its file behind, but not its lock.
    hvtest::KillChild(holder);
    EXPECT_TRUE(t.exists("AREA.LCK"));
    const Status taken = second.Take(path, "FILES", 0);
    EXPECT_TRUE(taken) << taken.why();
    second.Release();
    EXPECT_FALSE(t.exists("AREA.LCK")) << "a writer that lets go removes the lock file";
}

TEST(WriterLock, TheWaitEndsWhenTheHolderLetsGoOrTheCallerStops) {
    TempDir t;
    const std::string path = t / "LIB.LCK";
    const pid_t holder = HoldInChild(path);
    WriterLock lock;
    // The caller's step may give up (a program asked to stop).
    struct Stop {};
    EXPECT_THROW((void)lock.Take(path, "LIB", 5000, [] { throw Stop{}; }), Stop);
    EXPECT_FALSE(lock.Held());
    // The holder ends during the wait: the lock is taken then.
    int waits = 0;
    const Status taken = lock.Take(path, "LIB", 10000, [&] {
        if (++waits == 3)
            hvtest::KillChild(holder);
    });
    EXPECT_TRUE(taken) << taken.why();
    EXPECT_TRUE(lock.Held());
    // The lock file names its holder.
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, ProgramName() + " " + std::to_string(::getpid()));
}

TEST(WriterLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    TempDir t;
    t.write("precious", "keep me");
    std::filesystem::create_symlink(t / "precious", t / "LIB.LCK");
    WriterLock lock;
    const Status refused = lock.Take(t / "LIB.LCK", "LIB", 0);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.why().find("cannot use the lock file"), std::string::npos) << refused.why();
    EXPECT_EQ(t.read("precious"), "keep me");
}

TEST(WriterLock, TheLockFileSitsBesideTheFileInAnySpelling) {
    EXPECT_EQ(WriterLock::PathBeside("/srv/area/FILES.IDX"), "/srv/area/FILES.LCK");
    EXPECT_EQ(WriterLock::PathBeside("/srv/icons/iconbase.ndx"), "/srv/icons/iconbase.LCK");
    EXPECT_EQ(WriterLock::PathBeside("/srv/v1.2/NOEXT"), "/srv/v1.2/NOEXT.LCK");
}

} // namespace
