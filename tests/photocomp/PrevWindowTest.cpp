// HV_PREV's window from the picker to the last preview on show.
#include "PictureArea.h"

#include "common/core/HvIni.h"
#include "photocomp/PrevWindow.h"
#include "platform/Testing.h"

#include <gtest/gtest.h>

using hvtest::PictureArea;

namespace {

class PrevWindow : public ::testing::Test, public PictureArea {
protected:
    void SetUp() override {
        t.write("home/HV_DIRS.INI", "HVLAUNCHDIR=" + t.dir() + "home/\r\nINDEXDIR=" + t.dir() + "\r\n");
        Gif("FIRST.GIF", 64, 48);
        Gif("LAST.GIF", 120, 60);
        Entries({"FIRST.GIF", "NOTES.TXT", "LAST.GIF"});
        hv::SetCommandLine({"HV_PREV", "CFG=" + (t / "home")});
        hv::StartFileAreaUnits();
        hv::harness::Start();
    }
    void TearDown() override {
        hv::harness::Reset();
        hv::StopFileAreaUnits();
    }
};

TEST_F(PrevWindow, CompilesTheChosenAreaAndShowsEachPreview) {
    auto* w = new hv::PrevWin;
    ASSERT_TRUE(w->Create());
    hv::harness::RunUntilIdle();
    EXPECT_EQ(hv::GetWindowText(w->HWindow), "Harborvue Photo Compiler");
    ASSERT_TRUE(w->PickerOpen());
    const hv::HWND picker = w->MoveBox->HWindow;
    EXPECT_EQ(hv::GetWindowText(picker), "Select File Folder to Compile:");

    hv::harness::DoubleClick(picker, 40, 5);
    hv::harness::RunUntilIdle();
    EXPECT_FALSE(hv::IsWindow(picker));
    EXPECT_EQ(w->BaseName, "Pictures");
    EXPECT_EQ(w->LastRun.stored, 2);
    EXPECT_FALSE(hv::harness::QuitSeen()); // it stays open with the last preview

    // The last preview, 240 x 120, is on show at (82, 133), red above blue.
    EXPECT_EQ(hv::harness::Pixel(w->HWindow, 82 + 120, 134), hv::RGB(255, 0, 0));
    EXPECT_EQ(hv::harness::Pixel(w->HWindow, 82 + 120, 133 + 118), hv::RGB(0, 0, 255));
    // Below it the frame's grey: the preview is drawn at its own size.
    EXPECT_EQ(hv::harness::Pixel(w->HWindow, 82 + 120, 133 + 125), hv::RGB(192, 192, 192));

    std::vector<hv::FBASEIDX> idx = Index();
    EXPECT_GT(idx[0].PREV_LEN, 0);
    EXPECT_EQ(idx[1].PREV_LOC, hv::kNoPreview);
    EXPECT_EQ(idx[2].PREV_LOC, idx[0].PREV_LEN);
}

} // namespace
