// The manager's panel on the headless platform: its window, its buttons'
// command lines, and what a press starts.
#include "manager/ManWin.h"

#include "common/core/W_Vars.h"
#include "platform/Testing.h"
#include "tests/manager/ConfigHome.h"

#include <gtest/gtest.h>

namespace hv {
namespace {

class ManWinTest : public ::testing::Test {
protected:
    ManWinTest()
        : home("EDITDIR=@HOME@EDIT\r\nEDITFILE=EDITOR\r\nGONEFILE=NOSUCHPROGRAM\r\nHVLaunchName=HVLAUNCH\r\n", "") {}
    void SetUp() override { harness::Start(); }
    void TearDown() override { harness::Reset(); }

    TManWin* Open() {
        home.Load();
        auto* w = new TManWin();
        EXPECT_TRUE(w->Create());
        harness::RunUntilIdle();
        return w;
    }
    void Press(TManWin* w, const std::string& handle) {
        SendMessage(w->HWindow, WM_USER + 1, 0, StringCRC(handle));
        harness::RunUntilIdle();
    }

    hvtest::ConfigHome home;
};

TEST_F(ManWinTest, IsANarrowFixedPanelUnderItsCaption) {
    TManWin* w = Open();
    EXPECT_EQ(w->GetClassName(), "HV_UTILWIN");
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue");
    RECT outer, client;
    GetWindowRect(w->HWindow, &outer);
    GetClientRect(w->HWindow, &client);
    EXPECT_EQ(outer.right - outer.left, 184);
    EXPECT_EQ(outer.bottom - outer.top, GetSystemMetrics(SM_CYCAPTION) + 456);
    EXPECT_EQ(client, (RECT{0, 0, 182, 454}));
    EXPECT_FALSE(w->Attr.Style & (WS_THICKFRAME | WS_MAXIMIZEBOX));
    EXPECT_TRUE(IsWindowVisible(w->HWindow));
}

TEST_F(ManWinTest, APressStartsThatButtonsProgram) {
    home.write("HV_MAN.CFG", "0000000A,Node Launcher,HVLaunchDir,HVLaunchName\r\n"
                             "\r\n"
                             "0000000B,Editor,EDITDIR,EDITFILE\r\n");
    home.writeRecorder("EDIT/EDITOR");
    home.writeRecorder("HVLAUNCH");
    TManWin* w = Open();
    ASSERT_EQ(w->ButtonCount, 2);
    EXPECT_EQ(w->ComList[1], home.dir() + "EDIT/EDITOR CFG=" + home.dir());

    Press(w, "1");
    EXPECT_EQ(home.waitForRecord("EDIT/EDITOR"), "CFG=" + home.dir() + "\n");
    EXPECT_FALSE(home.exists("HVLAUNCH.args")) << "AutoLaunch is off; only the pressed button starts";

    // A message that names no button does nothing.
    Press(w, "2");
    Press(w, "x");
    Press(w, "0");
    EXPECT_EQ(home.waitForRecord("HVLAUNCH"), "CFG=" + home.dir() + "\n");
}

TEST_F(ManWinTest, AProgramThatCannotStartLeavesThePanelWorking) {
    home.write("HV_MAN.CFG", "0000000A,Gone,HVLaunchDir,GONEFILE\r\n"
                             "0000000B,Editor,EDITDIR,EDITFILE\r\n");
    home.writeRecorder("EDIT/EDITOR");
    TManWin* w = Open();
    ::testing::internal::CaptureStderr();
    Press(w, "0");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "HV: Cannot start " + home.dir() + "NOSUCHPROGRAM CFG=" + home.dir() +
                       ": program not found (error 2)\n");
    EXPECT_TRUE(IsWindow(w->HWindow));
    Press(w, "1");
    EXPECT_EQ(home.waitForRecord("EDIT/EDITOR"), "CFG=" + home.dir() + "\n");
}

TEST_F(ManWinTest, AutoLaunchStartsTheLauncherWhenThePanelIsSetUp) {
    home.write("HV_CFG.INI", "[GENERAL]\r\nAutoLaunch=yes\r\n");
    home.writeRecorder("HVLAUNCH");
    Open();
    EXPECT_EQ(home.waitForRecord("HVLAUNCH"), "CFG=" + home.dir() + "\n");
}

} // namespace
} // namespace hv
