// HV_MAN as a whole program: one copy at a time, and the launcher started
// with it when AutoLaunch is on.
#include "platform/posix/RuntimeDir.h"
#include "tests/manager/ConfigHome.h"
#include "tests/manager/ProgramRun.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The programs started here meet only each other: the test process has a
// runtime directory of its own.
class OwnRuntimeDir : public ::testing::Environment {
public:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", dir_.dir().c_str(), 1); }

private:
    hvtest::TempDir dir_;
};
[[maybe_unused]] ::testing::Environment* const kRuntimeEnv =
    ::testing::AddGlobalTestEnvironment(new OwnRuntimeDir);

std::string LockHolder(const std::string& program) {
    std::ifstream in(hv::RuntimeDir().path + "/" + program + ".lock");
    std::string pid;
    std::getline(in, pid);
    return pid;
}

TEST(ManProgram, ASecondManagerIsRefusedAndTheFirstGoesOn) {
    hvtest::ConfigHome home("", "");
    hvtest::Program first("HV_MAN", {"CFG=" + home.dir()});
    ASSERT_TRUE(hvtest::WaitUntil([&] { return LockHolder("HV_MAN") == std::to_string(first.pid()); }))
        << first.Stderr();

    hvtest::Program second("HV_MAN", {"CFG=" + home.dir()});
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_NE(second.Stderr().find("MessageBox \"Harborvue Manager\": The Harborvue Manager is Already Loaded. ->"),
              std::string::npos)
        << second.Stderr();

    EXPECT_TRUE(first.Running()) << "the first manager is left alone";
    first.Terminate();
    EXPECT_EQ(first.Wait(), 0) << first.Stderr();
}

TEST(ManProgram, StartsTheLauncherWithItsConfigurationWhenAutoLaunchIsOn) {
    hvtest::ConfigHome home("HVLaunchName=HVLAUNCH\r\n", "[GENERAL]\r\nAutoLaunch=Y\r\n", "my home");
    home.writeRecorder("HVLAUNCH");
    const std::string shot = home.path("panel.png");
    hvtest::Program man("HV_MAN", {"CFG=" + home.dir(), "--snapshot=" + shot});
    EXPECT_EQ(man.Wait(), 0) << man.Stderr();
    EXPECT_EQ(home.waitForRecord("HVLAUNCH"), "CFG=" + home.dir() + "\n");
    EXPECT_TRUE(home.exists("panel.png"));
}

} // namespace
