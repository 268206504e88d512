// RunProgram: the steps of every program with windows, in their order, and
// the ways a run ends before its message loop.
#include "common/gui/ProgramStart.h"

#include "common/core/Console.h"
#include "common/gui/W_Draw.h"
#include "platform/OWL.h"
#include "platform/Testing.h"
#include "platform/WinUser.h"
#include "platform/posix/Instance.h"
#include "tests/manager/ConfigHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

// Calls RunProgram inside the test process, with a scratch runtime directory and a scratch home. A
// run touches state that belongs to the whole process, so SetUp saves the environment variable,
// program name and working directory, and TearDown puts them back and clears LibDir and Sysdir.
// Otherwise one test's state would reach the next.
class RunProgramTest : public ::testing::Test {
protected:
    RunProgramTest() : home("", "") {}
    void SetUp() override {
        // The value is copied into a string because setenv may overwrite what getenv returned. An
        // empty oldRuntime_ means the variable was not set, and TearDown then unsets it.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            oldRuntime_ = old;
        ::setenv("XDG_RUNTIME_DIR", runtime.dir().c_str(), 1);
        oldName_ = hv::ProgramName();
        hv::harness::Start();
        char buf[4096];
        oldCwd_ = getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(chdir(home.dir().c_str()), 0);
    }
    void TearDown() override {
        hv::harness::Reset();
        hv::LibDir.clear();
        hv::Sysdir.clear();
        home.Unload();
        hv::SetProgramName(oldName_);
        if (oldRuntime_)
            ::setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        (void)chdir(oldCwd_.c_str());
    }

    // The program with the test's steps; each step notes itself in `steps`.
    int Run(hv::ProgramStart start) {
        start.name = "HVSTARTTEST";
        start.mainWindow = [this] {
            steps.push_back("main window");
            return new hv::TWindow(nullptr, "Start test");
        };
        start.beforeLoop = [this] {
            steps.push_back(std::string("before the loop") + (hv::WorkDC ? ", engine running" : "") +
                            (hv::ProgramLock() ? ", one copy" : ""));
            // The quit message is queued before the loop starts, so the loop ends by itself and 7
            // becomes the result of Run. Without it a test would wait in the loop.
            hv::PostQuitMessage(7);
        };
        start.afterRun = [this] {
            const bool clean = !hv::WorkDC && hv::harness::TopLevelWindows().empty();
            steps.push_back(std::string("after the run") + (clean ? ", engine and windows gone" : ""));
        };
        // argv needs writable characters, hence the named strings, which live until RunProgram
        // returns. The count of 2 leaves out the closing null.
        std::string cfg = "CFG=" + home.dir();
        std::string prog = "HVSTARTTEST";
        char* argv[] = {prog.data(), cfg.data(), nullptr};
        return hv::RunProgram(2, argv, kUsage, start);
    }

    static constexpr hv::ProgramUsage kUsage{.name = "HVSTARTTEST", .text = "Usage: HVSTARTTEST\n"};
    hvtest::TempDir runtime;
    hvtest::ConfigHome home;
    std::vector<std::string> steps;
    std::string oldCwd_, oldName_;
    std::optional<std::string> oldRuntime_;
};

TEST_F(RunProgramTest, TakesItsStepsInOrderAndEndsWithTheLoopsCode) {
    hv::ProgramStart start{.early = [this](const std::vector<std::string>& args) {
        steps.push_back("early " + args.at(0));
        // A result of -1 lets the run go on, where the 5 in the next test ends it.
        return -1;
    }};
    EXPECT_EQ(Run(start), 7);
    // The expected order has beforeLoop ahead of mainWindow: the window is still made although the
    // quit is already queued. No "one copy" appears, because this start sets no alreadyLoaded
    // text.
    EXPECT_EQ(steps, (std::vector<std::string>{"early CFG=" + home.dir(), "before the loop, engine running",
                                               "main window", "after the run, engine and windows gone"}));
    EXPECT_EQ(hv::LibDir, home.dir()) << "the icon libraries are HVLAUNCHDIR's";
}

TEST_F(RunProgramTest, AnEarlyExitCodeEndsTheRunBeforeAnythingLoads) {
    hv::ProgramStart start{.early = [](const std::vector<std::string>&) { return 5; }};
    EXPECT_EQ(Run(start), 5);
    // Not even afterRun is called after an early exit.
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(hv::LibDir, "");
}

TEST_F(RunProgramTest, ASecondCopyShowsItsBoxAndEndsWithZero) {
    // The test itself plays the first copy by holding the lock under the name that Run uses.
    hv::InstanceLock first("HVSTARTTEST");
    ASSERT_TRUE(first.acquired()) << first.error();
    hv::ProgramStart start{.alreadyLoaded = "Loaded already.", .caption = "Start test"};
    EXPECT_EQ(Run(start), 0);
    EXPECT_TRUE(steps.empty());
    ASSERT_EQ(hv::harness::DialogLog().size(), 1u);
    EXPECT_NE(hv::harness::DialogLog()[0].find("Loaded already."), std::string::npos) << hv::harness::DialogLog()[0];
}

TEST_F(RunProgramTest, TheOnlyCopyHoldsTheLockWhileItRuns) {
    EXPECT_EQ(Run({.alreadyLoaded = "Loaded already.", .caption = "Start test"}), 7);
    EXPECT_EQ(steps.at(0), "before the loop, engine running, one copy");
    EXPECT_EQ(hv::ProgramLock(), nullptr);
    // Taking the lock again proves the release; the null ProgramLock alone would only show that
    // the pointer was reset.
    hv::InstanceLock after("HVSTARTTEST");
    EXPECT_TRUE(after.acquired()) << "released at the end of the run";
}

} // namespace
