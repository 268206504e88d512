// DISCFEED's window from the picker to the end of the import.
#include "importer/DiscFeedWindow.h"

#include "common/core/GoFile.h"
#include "common/core/HvIni.h"
#include "common/gui/W_Draw.h"
#include "platform/Testing.h"

#include "../common/core/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Each test gets its own temporary home with one area in FILELIST.DAT and 40 files that a
// FILES.BBS describes. The files and the command line are in place before StartFileAreaUnits, and
// the harness starts last, so a window opened by a test finds all of them ready.
class DiscFeedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        t.write("home/HV_DIRS.INI", "HVLAUNCHDIR=" + t.dir() + "home/\r\nINDEXDIR=" + t.dir() + "home/\r\n");
        t.write("home/FILELIST.DAT", "0000ABCD," + t.dir() + "files/," + t.dir() + "db/AREA1,Harbour Texts\r\n");
        std::string list;
        // Each entry takes two lines, the name line and an indented continuation, and its file has
        // some text. An import of this list therefore leaves nothing out: 40 written, and 0 in the
        // other three counts of the summary.
        for (int i = 0; i < 40; ++i) {
            std::string name = "F" + std::to_string(i) + ".TXT";
            t.write("files/" + name, "text of " + name);
            list += name + "  File number " + std::to_string(i) + "\r\n  | more about it\r\n";
        }
        t.write("files/FILES.BBS", list);
        hv::SetCommandLine({"DISCFEED", "CFG=" + (t / "home")});
        hv::StartFileAreaUnits();
        hv::harness::Start();
    }
    // The windows go first, with Reset, while the units are still running; this is SetUp's order
    // backwards.
    void TearDown() override {
        hv::harness::Reset();
        hv::StopFileAreaUnits();
    }
    // The dialogs' answers, one a dialog, as the lines of an
    // HV_DIALOG_ANSWERS file give them.
    void Answers(std::vector<std::string> lines) { hv::harness::SetDialogAnswers(std::move(lines)); }
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this method
    // returns the window. The tests read the object's fields after the import has ended, so
    // nothing here deletes it.
    hv::DiscFeedWin* Open() {
        auto* w = new hv::DiscFeedWin;
        EXPECT_TRUE(w->Create());
        hv::harness::RunUntilIdle();
        return w;
    }
    hvtest::TempDir t;
};

TEST_F(DiscFeedWindow, ImportsTheChosenListAndEndsByItself) {
    Answers({t / "files/FILES.BBS"});
    hv::DiscFeedWin* w = Open();
    ASSERT_TRUE(w->PickerOpen());
    // Kept now, because the picker's window is gone once an area is chosen and its handle is
    // checked afterwards.
    const hv::HWND picker = w->MoveBox->HWindow;
    EXPECT_EQ(hv::GetWindowText(w->HWindow), "Harborvue CD-ROM Importer");
    hv::RECT c;
    hv::GetClientRect(w->HWindow, &c);
    EXPECT_EQ(c.right, 398); // 400 outside, a border on each side
    EXPECT_EQ(c.bottom, 205 - 2 + 0);

    hv::harness::StartMessageLog({hv::WM_PAINT});
    hv::harness::DoubleClick(picker, 40, 5);
    hv::harness::RunUntilIdle();
    std::vector<hv::harness::MsgRecord> log = hv::harness::StopMessageLog();

    EXPECT_FALSE(hv::IsWindow(picker));
    EXPECT_EQ(w->BaseName, "Harbour Texts");
    EXPECT_EQ(w->FilePath, t.dir() + "files/");
    EXPECT_EQ(w->BaseFile, t.dir() + "db/AREA1");
    EXPECT_EQ(w->ImpName, t / "files/FILES.BBS");
    ASSERT_EQ(hv::harness::DialogLog().size(), 1u);
    EXPECT_NE(hv::harness::DialogLog()[0].find("File to Import"), std::string::npos);
    // The status bar moved: repainted as the import went, and full at its end.
    EXPECT_EQ(w->Bar->Percent, 100);
    // Paint messages to other windows are in the log too, so they are told apart by handle. One
    // repaint at the end would count 1; at least 3 shows that the bar was drawn during the work.
    int barPaints = 0;
    for (const auto& m : log)
        barPaints += m.hwnd == w->Bar->HWindow;
    EXPECT_GE(barPaints, 3);
    int quitCode = -1;
    EXPECT_TRUE(hv::harness::QuitSeen(&quitCode));
    EXPECT_EQ(quitCode, 0);
    EXPECT_EQ(t.read("db/AREA1.IDX").size(), 40u * hv::FBASEIDX::Size);
    // Nothing was left out: the summary stands under the bar, and no box
    // waits for the operator.
    EXPECT_EQ(w->Summary, "Written: 40   Missing: 0   Refused: 0   Dropped: 0");
}

TEST_F(DiscFeedWindow, AnImportThatLeftAnythingOutShowsTheSummaryAndWaitsForOK) {
    // One line for each count: the indented line comes before any entry it could continue
    // (dropped), F1.TXT is on the disk (written), GONE.TXT is not (missing), and ../X has a path
    // in it (refused).
    t.write("files/SOME.BBS", "  before any entry\r\nF1.TXT one\r\nGONE.TXT not on the disk\r\n../X not a plain name\r\n");
    Answers({t / "files/SOME.BBS", "OK"});
    hv::DiscFeedWin* w = Open();
    hv::harness::DoubleClick(w->MoveBox->HWindow, 40, 5);
    hv::harness::RunUntilIdle();
    const auto& dialogs = hv::harness::DialogLog();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1], "MessageBox \"Harborvue CD-ROM Importer\": Entries written: 1 / "
                          "Entries skipped (file missing or empty): 1 / "
                          "Entries skipped (not a plain file name, longer than 200 characters, or 2 GB or larger): 1 / "
                          "Continuation lines dropped: 1 -> OK");
    EXPECT_EQ(w->Summary, "Written: 1   Missing: 1   Refused: 1   Dropped: 1");
    EXPECT_TRUE(hv::harness::QuitSeen());
    // The summary line is drawn under the status bar.
    const hv::harness::Image shot = hv::harness::SurfaceImage(w->HWindow);
    // Black pixels are counted in a band of 14 rows and 289 columns, 4046 in all. More than 100 of
    // them means text was drawn there, without tying the test to its exact shape.
    int ink = 0;
    for (int y = 187; y < 201; ++y)
        for (int x = 11; x < 300; ++x)
            ink += shot.At(x, y) == hv::RGB(0, 0, 0);
    EXPECT_GT(ink, 100);
}

// One record file of the area with every identifier (the first four bytes
// of each record) zeroed: identifiers come from the clock and a random
// step, so they differ from one run to the next.
std::string WithoutIds(const hvtest::TempDir& t, const std::string& name, size_t size) {
    std::string bytes = t.read(name);
    // A size that is no multiple of the record would leave a partial record at the end, which the
    // loop below skips with its identifier still in it.
    EXPECT_EQ(bytes.size() % size, 0u) << name;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        std::memset(bytes.data() + at, 0, 4);
    return bytes;
}

// Where two byte strings first differ ("" when they are equal).
std::string FirstDifference(const std::string& a, const std::string& b) {
    if (a == b)
        return {};
    size_t i = 0;
    // Stops at the end of the shorter string: "abc" and "abd" differ at byte 2, and so do "ab" and
    // "abc", where the sizes tell the two cases apart.
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(i);
}

// The window's import runs first and its files are copied into memory, because the batch run then
// fills the same area again. Only the identifiers are masked; a difference in any other byte fails
// the test.
TEST_F(DiscFeedWindow, TheWindowAndTheBatchFormWriteTheSameRecords) {
    Answers({t / "files/FILES.BBS"});
    hv::DiscFeedWin* w = Open();
    hv::harness::DoubleClick(w->MoveBox->HWindow, 40, 5);
    hv::harness::RunUntilIdle();
    ASSERT_TRUE(hv::harness::QuitSeen());
    // The history has to stay last: the comparison below takes the first three files as replaced
    // by the second run and treats files[3] on its own.
    const std::pair<std::string, size_t> files[] = {{"db/AREA1.IDX", hv::FBASEIDX::Size},
                                                    {"db/AREA1.HDR", hv::FBASEHDR::Size},
                                                    {"db/AREA1.TXT", hv::FBASETXT::Size},
                                                    {"db/AREA1.HIS", hv::FBASEHIS::Size}};
    std::vector<std::string> byWindow;
    for (const auto& [name, size] : files)
        byWindow.push_back(WithoutIds(t, name, size));
    ASSERT_EQ(byWindow[0].size(), 40u * hv::FBASEIDX::Size);

    const std::string cmd = std::string(HV_BIN_DIR) + "/DISCFEED CFG=" + (t / "home") +
                            " AREA=0000ABCD LIST=" + (t / "files/FILES.BBS") + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(FirstDifference(WithoutIds(t, files[i].first, files[i].second), byWindow[i]), "") << files[i].first;
    // The history is never emptied: the second import adds its own records
    // after the first one's, the same ones.
    const std::string his = WithoutIds(t, files[3].first, files[3].second);
    ASSERT_EQ(his.size(), 2 * byWindow[3].size());
    // The first run's bytes end at byWindow[3].size(), so the tail from there on is what the
    // second run added.
    EXPECT_EQ(FirstDifference(his.substr(byWindow[3].size()), byWindow[3]), "");
}

TEST_F(DiscFeedWindow, ACancelledDialogShowsTheImportError) {
    Answers({"", "OK"}); // an empty line cancels the file dialog
    hv::DiscFeedWin* w = Open();
    hv::harness::DoubleClick(w->MoveBox->HWindow, 40, 5);
    hv::harness::RunUntilIdle();
    EXPECT_EQ(w->ImpName, "N/A");
    const auto& dialogs = hv::harness::DialogLog();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_NE(dialogs[1].find("Sorry, Import file could not be opened."), std::string::npos) << dialogs[1];
    EXPECT_NE(dialogs[1].find("Import Error"), std::string::npos) << dialogs[1];
    EXPECT_TRUE(hv::harness::QuitSeen());
}

TEST_F(DiscFeedWindow, AnAreaOfLongPathsIsChosenAndFilled) {
    // Paths and a name far beyond the host's 64 and 128 characters, as a
    // Linux home gives them.
    const std::string deep = "home/operator/harborvue/areas/cdrom-collections/harbour-authority-1995/";
    // 24 + 120 + 25 characters make 169. The name also has a comma in it, and BaseName must equal
    // all of it, so the last field of a FILELIST.DAT line runs to the end of the line.
    const std::string name = "Harbour Authority 1995: " + std::string(120, 'n') + ", tide tables and notices";
    t.write(deep + "FILES/TIDES.TXT", "tide tables");
    t.write(deep + "FILES/FILES.BBS", "TIDES.TXT Tide tables for the year\r\n");
    t.write("home/FILELIST.DAT", "2F432612," + t.dir() + deep + "FILES/," + t.dir() + deep + "DB/TEXTS," + name + "\r\n");
    // SetUp started the units with the first FILELIST.DAT, so they are restarted to take up the
    // new one.
    hv::StopFileAreaUnits();
    hv::StartFileAreaUnits();
    Answers({t / (deep + "FILES/FILES.BBS")});
    hv::DiscFeedWin* w = Open();
    hv::harness::DoubleClick(w->MoveBox->HWindow, 40, 5);
    hv::harness::RunUntilIdle();
    EXPECT_FALSE(w->PickerOpen());
    EXPECT_EQ(w->BaseName, name);
    EXPECT_EQ(w->FilePath, t.dir() + deep + "FILES/");
    EXPECT_EQ(w->BaseFile, t.dir() + deep + "DB/TEXTS");
    EXPECT_TRUE(hv::harness::QuitSeen());
    EXPECT_EQ(t.read(deep + "DB/TEXTS.IDX").size(), hv::FBASEIDX::Size);
}

TEST_F(DiscFeedWindow, AnAreaWhoseFilesCannotBeOpenedSaysWhyAndIsLeftAlone) {
    t.write("db/AREA1.IDX", std::string(hv::FBASEIDX::Size, '\x01'));
    t.write("db/AREA1.TXT", "");
    std::filesystem::create_directories(t / "db/AREA1.HDR"); // a folder of the header file's name
    hv::DiscFeedWin* w = Open();
    hv::harness::DoubleClick(w->MoveBox->HWindow, 40, 5);
    hv::harness::RunUntilIdle();
    EXPECT_TRUE(w->PickerOpen());
    ASSERT_EQ(hv::harness::DialogLog().size(), 1u);
    EXPECT_NE(hv::harness::DialogLog()[0].find("The area \"Harbour Texts\" cannot be used: " + t.dir() +
                                               "db/AREA1.HDR: Is a directory"),
              std::string::npos)
        << hv::harness::DialogLog()[0];
    EXPECT_FALSE(hv::harness::QuitSeen());
    EXPECT_EQ(t.read("db/AREA1.IDX"), std::string(hv::FBASEIDX::Size, '\x01'));
}

// Whoever posts WM_GOT_DATA gives the memory block away: the window copies up to six bytes and
// frees it. "ABCDEFGH" leaves "ABCDEF", and "XY", shorter than six, leaves just "XY".
TEST_F(DiscFeedWindow, GotDataKeepsSixBytesAndFreesTheBlock) {
    hv::DiscFeedWin* w = Open();
    // Counted after the window is open, so blocks of its own do not show up as a leak.
    const hv::UINT before = hv::GlobalBlockCount();
    for (std::string data : {std::string("ABCDEFGH"), std::string("XY")}) {
        hv::HGLOBAL block = hv::GlobalAlloc(hv::GMEM_MOVEABLE, hv::DWORD(data.size()));
        std::memcpy(hv::GlobalLock(block), data.data(), data.size());
        hv::GlobalUnlock(block);
        hv::PostMessage(w->HWindow, hv::WM_GOT_DATA, hv::WPARAM(block), 0);
        hv::harness::RunUntilIdle();
        EXPECT_EQ(w->BigString, data.substr(0, 6));
    }
    EXPECT_EQ(hv::GlobalBlockCount(), before);
}

} // namespace
