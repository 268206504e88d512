// What runs leave when they are killed: their work directories and the
// temporary files of saves under way, removed once their process is gone,
// and nothing else.
#include "TempDir.h"
#include "WaitingChild.h"

#include "common/core/Console.h"
#include "common/core/Leftovers.h"
#include "common/core/SafeWrite.h"
#include "common/core/WorkDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace hv;
using hvtest::TempDir;

namespace {

// A process that makes a work directory and starts a save in `t`, as a
// program killed in the middle of both would have them, and then waits.
pid_t MidRun(const TempDir& t) {
    return hvtest::WaitingChild([&] {
        ::setenv("TMPDIR", t.dir().c_str(), 1);
        SetProgramName("HV_PREV");
        const std::string work = RunWorkDir().value_or("");
        std::FILE* f = std::fopen((work + "TEMP.GIF").c_str(), "wb");
        if (f)
            std::fclose(f);
        std::string tmpl = SaveTempTemplate(t.dir(), "CALLSTAT.INI");
        const int fd = ::mkstemp(tmpl.data());
        return !work.empty() && fd >= 0 && HoldAsLive(fd);
    });
}

std::vector<std::string> Names(const TempDir& t) {
    std::vector<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(t.dir()))
        n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

TEST(Leftovers, ARunsWorkFolderAndSaveGoOnlyOnceItIsGone) {
    TempDir t;
    // Look-alikes that are not leftovers: an operator's files, our own.
    t.write(".CALLSTAT.INI.bak", "keep");
    t.write(".CALLSTAT.INI.hvsave-12x-abcdef", "keep");
    std::filesystem::create_directory(t / "NOTES-work-old");
    std::string own = SaveTempTemplate(t.dir(), "OWN.INI");
    const int ownFd = ::mkstemp(own.data());
    ASSERT_GE(ownFd, 0);

    const pid_t pid = MidRun(t);
    const std::vector<std::string> before = Names(t);
    ASSERT_EQ(before.size(), 6u);
    EXPECT_TRUE(RemoveLeftoversIn(t.dir()).empty()) << "its process still runs";
    hvtest::KillChild(pid);
    const std::vector<std::string> gone = RemoveLeftoversIn(t.dir());
    EXPECT_EQ(gone.size(), 2u);
    for (const std::string& g : gone) {
        const std::string name = std::filesystem::path(g).filename().string();
        EXPECT_TRUE(name.rfind("HV_PREV-work-" + std::to_string(pid) + "-", 0) == 0 ||
                    name.rfind(".CALLSTAT.INI.hvsave-" + std::to_string(pid) + "-", 0) == 0)
            << name;
    }
    EXPECT_EQ(Names(t), (std::vector<std::string>{".CALLSTAT.INI.bak", ".CALLSTAT.INI.hvsave-12x-abcdef",
                                                  std::filesystem::path(own).filename().string(), "NOTES-work-old"}));
    ::close(ownFd);
}

TEST(Leftovers, ASaveInProgressIsNamedAfterItsProcessAndLeavesNothing) {
    TempDir t;
    t.write("CALLSTAT.INI", "old");
    ASSERT_TRUE(WriteFileAtomically(t / "CALLSTAT.INI", "new"));
    EXPECT_EQ(Names(t), std::vector<std::string>{"CALLSTAT.INI"});
    EXPECT_EQ(SaveTempTemplate(t.dir(), "CALLSTAT.INI"),
              t.dir() + ".CALLSTAT.INI.hvsave-" + std::to_string(::getpid()) + "-XXXXXX");
}

} // namespace
