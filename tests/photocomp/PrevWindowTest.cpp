// HV_PREV's window from the picker to the last preview on show.
#include "PictureArea.h"

#include "common/core/HvIni.h"
#include "photocomp/PrevWindow.h"
#include "common/core/Pump.h"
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
        hv::ProgShutDown = false; // a quit met by a test is that test's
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
    EXPECT_TRUE(hv::harness::DialogLog().empty()) << "every picture got its preview: no box";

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

namespace {

TEST_F(PrevWindow, WritesTheSameRecordsAsTheBatchForm) {
    auto* w = new hv::PrevWin;
    ASSERT_TRUE(w->Create());
    hv::harness::RunUntilIdle();
    hv::harness::DoubleClick(w->MoveBox->HWindow, 40, 5);
    hv::harness::RunUntilIdle();
    const std::string idx = db(".IDX"), prv = db(".PRV");

    class Quiet : public hv::CompileObserver {} batch; // what the batch form runs
    hv::CompileResult result;
    std::string why;
    ASSERT_TRUE(hv::Compile(*hv::FGoPtr, batch, result, why)) << why;
    EXPECT_EQ(db(".IDX"), idx);
    EXPECT_EQ(db(".PRV"), prv);
}

TEST_F(PrevWindow, ThePicturesLeftWithoutAPreviewAreNamedInOneBoxAtTheEnd) {
    t.write("files/BAD.GIF", "GIF89a");
    Entries({"BAD.GIF", "GONE.GIF"});
    auto* w = new hv::PrevWin;
    ASSERT_TRUE(w->Create());
    hv::harness::RunUntilIdle();
    hv::harness::SetDialogAnswers({"OK"});
    hv::harness::DoubleClick(w->MoveBox->HWindow, 40, 5);
    hv::harness::RunUntilIdle();
    EXPECT_EQ(w->LastRun.stored, 2);
    const auto& dialogs = hv::harness::DialogLog();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].rfind("MessageBox \"Harborvue Photo Compiler\": 2 pictures got no preview: / BAD.GIF: ERROR = ", 0),
              0u)
        << dialogs[0];
    EXPECT_NE(dialogs[0].find(" / GONE.GIF: missing from " + t.dir() + "files/ -> OK"), std::string::npos) << dialogs[0];
}

TEST_F(PrevWindow, AQuitDuringTheCompileEndsItWithWholeRecords) {
    for (int i = 0; i < 12; ++i)
        Gif("P" + std::to_string(i) + ".GIF", 200, 150);
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back("P" + std::to_string(i) + ".GIF");
    Entries(names);
    auto* w = new hv::PrevWin;
    ASSERT_TRUE(w->Create());
    hv::harness::RunUntilIdle();
    hv::harness::DoubleClick(w->MoveBox->HWindow, 40, 5);
    // What closing the main window leads to; met by the first picture's
    // pending messages.
    hv::PostQuitMessage(0);
    bool unwound = false;
    try {
        hv::harness::RunUntilIdle();
    } catch (const hv::QuitRequested&) {
        unwound = true; // out to where the message loop would catch it
    }
    EXPECT_TRUE(unwound);
    // The previews stored before the close are whole and pointed at; the
    // rest have none.
    std::vector<hv::FBASEIDX> idx = Index();
    ASSERT_EQ(db(".IDX").size() % hv::FBASEIDX::Size, 0u);
    int64_t at = 0;
    int stored = 0;
    for (const hv::FBASEIDX& r : idx)
        if (r.PREV_LEN) {
            EXPECT_EQ(r.PREV_LOC, at);
            at += r.PREV_LEN;
            ++stored;
        } else {
            EXPECT_EQ(r.PREV_LOC, hv::kNoPreview);
        }
    EXPECT_EQ(int64_t(db(".PRV").size()), at);
    EXPECT_LT(stored, 14) << "the compile stopped at the quit";
}

} // namespace
