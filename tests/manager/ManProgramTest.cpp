// HV_MAN as a whole program: one copy at a time, and the launcher started
// with it when AutoLaunch is on.
#include "tests/manager/ConfigHome.h"
#include "tests/manager/ProgramRun.h"

#include <gtest/gtest.h>

namespace {

// The programs started here meet only each other.
[[maybe_unused]] ::testing::Environment* const kRuntimeEnv =
    ::testing::AddGlobalTestEnvironment(new hvtest::OwnRuntimeDir);

TEST(ManProgram, ASecondManagerIsRefusedAndTheFirstGoesOn) {
    hvtest::ConfigHome home("", "");
    hvtest::Program first("HV_MAN", {"CFG=" + home.dir()});
    // The second copy may start only when the lock names the first one's process; started earlier,
    // it could take the lock itself.
    ASSERT_TRUE(hvtest::WaitUntil([&] { return hvtest::LockHolder("HV_MAN") == std::to_string(first.pid()); }))
        << first.Stderr();

    hvtest::Program second("HV_MAN", {"CFG=" + home.dir()});
    // Being refused is not a failure: the second copy shows its message and ends with code 0.
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_NE(second.Stderr().find("MessageBox \"Harborvue Manager\": The Harborvue Manager is Already Loaded. ->"),
              std::string::npos)
        << second.Stderr();

    EXPECT_TRUE(first.Running()) << "the first manager is left alone";
    first.Terminate();
    // Wait gives -1 for a process killed by a signal, so 0 shows that the manager handled SIGTERM
    // and ended by itself.
    EXPECT_EQ(first.Wait(), 0) << first.Stderr();
}

TEST(ManProgram, StartsTheLauncherWithItsConfigurationWhenAutoLaunchIsOn) {
    hvtest::ConfigHome home("HVLaunchName=HVLAUNCH\r\n", "[GENERAL]\r\nAutoLaunch=Y\r\n", "my home");
    home.writeRecorder("HVLAUNCH");
    const std::string shot = home.path("panel.png");
    hvtest::Program man("HV_MAN", {"CFG=" + home.dir(), "--snapshot=" + shot});
    // With --snapshot the manager writes its picture and ends unasked, so no Terminate is needed.
    EXPECT_EQ(man.Wait(), 0) << man.Stderr();
    EXPECT_EQ(home.waitForRecord("HVLAUNCH"), "CFG=" + home.dir() + "\n");
    EXPECT_TRUE(home.exists("panel.png"));
}

} // namespace
