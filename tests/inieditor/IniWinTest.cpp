// The INI editor's window, driven through its menu commands on the headless
// platform: dialogs answered from a list, message boxes read from the log.
#include "inieditor/IniWin.h"

#include "common/core/HvIni.h"
#include "common/core/Initools.h"
#include "common/core/SafeWrite.h"
#include "inieditor/IniText.h"
#include "platform/Testing.h"
#include "tests/manager/ConfigHome.h"
#include "tests/support/DialogReading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace hv {
namespace {

// A source file that cannot be opened gives an empty string and no failure, so a test that depends
// on the content checks it first. Binary mode keeps the bytes as they are.
std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(HV_SOURCE_DIR) + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Drives the window as the menu would, with no screen. Answers are queued with SetDialogAnswers
// before the command that opens the dialogs; what the dialogs showed is then read with Dialogs(),
// which returns those since its last call, so a bare call clears the record. Has() looks for a
// text in such a list.
class IniWinTest : public ::testing::Test, protected hvtest::DialogReading {
protected:
    IniWinTest() : home("HVUtilDir=@HOME@UTIL\r\n", "") {}
    void SetUp() override { harness::Start(); }
    void TearDown() override {
        harness::Reset();
        // A test that stops at an ASSERT does not reach its own reset of the write fault, and the
        // fault would then break saves in the next test.
        SetWriteFaultForTesting(-1);
    }

    // The editor as it starts; with `menu`, the demo's INIPULL.DEF is in the
    // folder of HVUtilDir.
    ini::TWin* Open(bool menu = true) {
        // INIPULL.DEF is written before the window is made, since the menu is built from it as the
        // window starts.
        if (menu)
            home.write("UTIL/INIPULL.DEF", ReadSource("demo/home/INIPULL.DEF"));
        home.Load();
        auto* w = new ini::TWin(nullptr);
        EXPECT_TRUE(w->Create());
        w->Show(SW_SHOWNORMAL);
        harness::RunUntilIdle();
        return w;
    }
    // The editor with GOOD.INI ("A=1") loaded and its text changed to
    // "A=22", the dialogs so far read; nullptr when the file did not load.
    ini::TWin* OpenChanged() {
        home.write("GOOD.INI", "A=1\r\n");
        ini::TWin* w = Open();
        if (!w->LoadFile(home.path("GOOD.INI"))) {
            ADD_FAILURE() << "GOOD.INI did not load";
            return nullptr;
        }
        // Goes past the keyboard, yet counts as a change: the text differs from the one loaded.
        w->ScrollArea->SetText("A=22\r\n");
        Dialogs();
        return w;
    }

    void Command(ini::TWin* w, UINT id) {
        // SendMessage returns after the command has run, dialogs included; what the command posted
        // is handled in RunUntilIdle.
        SendMessage(w->HWindow, WM_COMMAND, WPARAM(id), 0);
        harness::RunUntilIdle();
    }

    hvtest::ConfigHome home;
};

TEST_F(IniWinTest, StartsAsANewFileWithItsTextAreaFillingTheWindow) {
    ini::TWin* w = Open();
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue INI Editor - NEW FILE");
    EXPECT_EQ(w->GetClassName(), "HV_UTILWIN");
    RECT outer;
    ASSERT_TRUE(GetWindowRect(w->HWindow, &outer));
    EXPECT_EQ(outer.right - outer.left, 635);
    EXPECT_EQ(outer.bottom - outer.top, 460);

    ASSERT_NE(w->ScrollArea, nullptr);
    EXPECT_EQ(w->ScrollArea->GetId(), 999);
    EXPECT_EQ(w->ScrollArea->GetTextLimit(), 32000u);
    EXPECT_EQ(GetFocus(), w->ScrollArea->HWindow);
    LOGFONT lf;
    ASSERT_TRUE(GetObject(w->ScrollArea->GetFont(), &lf));
    EXPECT_EQ(lf.lfFaceName, "Courier New");

    // The text area sits at (-1, -1), client size + 2, after every resize.
    for (auto [cw, ch] : {std::pair{635, 460}, std::pair{400, 300}}) {
        MoveWindow(w->HWindow, 0, 0, cw, ch, TRUE);
        harness::RunUntilIdle();
        RECT client, area;
        GetClientRect(w->HWindow, &client);
        GetWindowRect(w->ScrollArea->HWindow, &area);
        // GetWindowRect gives screen coordinates, so the corner is brought into the client area's
        // own before it is compared.
        POINT at{area.left, area.top};
        ScreenToClient(w->HWindow, &at);
        EXPECT_EQ(at, (POINT{-1, -1}));
        // One pixel more on each side: with a client width of 398 the area runs from -1 to 399,
        // 400 wide, and its outermost pixels fall outside what is seen.
        EXPECT_EQ(area.right - area.left, client.right + 2);
        EXPECT_EQ(area.bottom - area.top, client.bottom + 2);
    }
}

TEST_F(IniWinTest, TheMenuBarComesFromINIPULLDEFWithEveryCommand) {
    ini::TWin* w = Open();
    std::vector<harness::MenuBarEntry> bar = harness::ToolkitMenuBar(w->HWindow);
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_EQ(bar[0].title, "&File");
    EXPECT_EQ(bar[1].title, "&Edit");
    std::vector<UINT> ids;
    for (int p = 0; p < 2; ++p)
        for (const harness::MenuEntry& e : harness::ToolkitMenu(w->HWindow, {p}))
            if (!e.separator)
                ids.push_back(e.id);
    // Sorted, so the test holds the set of commands and not their order in the menus; a missing,
    // added or doubled number still fails.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<UINT>{101, 102, 103, 104, 124, 24320, 24321, 24322, 24323, 24324, 24325, 24340}));
}

TEST_F(IniWinTest, WithoutINIPULLDEFTheWindowHasNoMenuEntries) {
    ini::TWin* w = Open(false);
    EXPECT_EQ(GetMenuItemCount(GetMenu(w->HWindow)), 0);
    EXPECT_TRUE(harness::ToolkitMenuBar(w->HWindow).empty());
    EXPECT_TRUE(IsWindow(w->ScrollArea->HWindow));
}

TEST_F(IniWinTest, OpenThenNewEmptiesTheTextAndSaveAsksForAName) {
    home.write("HV_CFG.INI", std::string(98, 'x') + "\r\n");
    ini::TWin* w = Open();
    harness::SetDialogAnswers({"HV_CFG.INI"});
    Command(w, CM_INI_OPEN);
    std::vector<std::string> d = Dialogs();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(Has(d, "GetOpenFileName \"Open Folder File\": in " + home.dir().substr(0, home.dir().size() - 1) +
                           " [Init Files] -> " + home.path("HV_CFG.INI")))
        << d[0];
    EXPECT_EQ(w->ScrollArea->GetTextLen(), 100);
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue INI Editor - HV_CFG.INI");
    EXPECT_EQ(GetFocus(), w->ScrollArea->HWindow);

    Command(w, CM_INI_NEW);
    EXPECT_EQ(w->ScrollArea->GetText(), "");
    EXPECT_EQ(w->FileName, "");
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue INI Editor - NEW FILE");
    EXPECT_TRUE(Dialogs().empty()) << "nothing is asked about the text that went";

    Command(w, CM_INI_SAVE); // no answer: the dialog is cancelled
    d = Dialogs();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(Has(d, "GetSaveFileName \"Save Folder File\"")) << d[0];
    EXPECT_TRUE(Has(d, "-> cancelled"));
    EXPECT_EQ(home.read("HV_CFG.INI").size(), 100u) << "cancelling changes nothing";
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue INI Editor - NEW FILE");
}

TEST_F(IniWinTest, TheDialogsAlwaysStartInTheLauncherDirectory) {
    hvtest::TempDir other;
    other.write("other.ini", "A=1\r\n");
    ini::TWin* w = Open();
    // One real answer, from another folder, and two empty ones that cancel. The two later dialogs
    // would start in that other folder if the last one used were remembered.
    harness::SetDialogAnswers({other / "other.ini", "", ""});
    Command(w, CM_INI_OPEN);
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue INI Editor - OTHER.INI");
    Command(w, CM_INI_OPEN);
    Command(w, CM_INI_SAVEAS);
    const std::string start = "in " + home.dir().substr(0, home.dir().size() - 1) + " [Init Files]";
    std::vector<std::string> d = Dialogs();
    ASSERT_EQ(d.size(), 3u);
    for (const std::string& line : d)
        EXPECT_NE(line.find(start), std::string::npos) << line;
}

TEST_F(IniWinTest, SavingUnderAnExistingNameAsksBeforeReplacingIt) {
    home.write("NODES.INI", "old\r\n");
    ini::TWin* w = Open();
    w->ScrollArea->SetText("new\r\n");
    // Two answers for each Save As, the name and then the question about replacing: No leaves file
    // and caption, Yes replaces the file.
    harness::SetDialogAnswers({"NODES.INI", "No", "nodes.ini", "Yes"});
    Command(w, CM_INI_SAVEAS);
    EXPECT_EQ(home.read("NODES.INI"), "old\r\n");
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue INI Editor - NEW FILE");
    Command(w, CM_INI_SAVEAS);
    EXPECT_EQ(home.read("NODES.INI"), "new\r\n") << "the name in another case is the same file";
    // On a disk where letter case counts, a second file nodes.ini could stand beside the first;
    // the save has to find the existing name.
    EXPECT_FALSE(std::filesystem::exists(home.path("nodes.ini")));
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue INI Editor - NODES.INI");
    std::vector<std::string> d = Dialogs();
    EXPECT_TRUE(Has(d, "already exists.")) << d.size();

    // Save now writes to the named file without asking.
    w->ScrollArea->SetText("newer\r\n");
    Command(w, CM_INI_SAVE);
    EXPECT_EQ(home.read("NODES.INI"), "newer\r\n");
    EXPECT_TRUE(Dialogs().empty());
}

TEST_F(IniWinTest, AnUnchangedFileIsSavedBackByteForByte) {
    std::string bytes = "[GENERAL]\r\nAutoLaunch=Y\r\n";
    // The 128 high bytes go out in four lines of 32, since b % 32 is 31 at 159, 191, 223 and 255.
    for (int b = 128; b < 256; ++b) {
        bytes += char(b);
        if (b % 32 == 31)
            bytes += "\r\n";
    }
    // Ends that an editor might tidy up: empty lines, a CR without LF, and a last line without an
    // end. Bytes 81, 8D, 8F, 90 and 9D have no character in Windows code page 1252, so they are
    // lost if the text is converted strictly on the way.
    bytes += "\r\n\r\nName=Caf\xE9 \x80\x81\x8D\x8F\x90\x9D\x9F\r\nA lone CR\rstays\r\nLast line without an end";
    home.write("HV_CFG.INI", bytes);
    ini::TWin* w = Open();
    harness::SetDialogAnswers({"HV_CFG.INI"});
    Command(w, CM_INI_OPEN);
    Command(w, CM_INI_SAVE);
    EXPECT_TRUE(Dialogs().size() == 1u) << "only the open dialog";
    EXPECT_EQ(home.read("HV_CFG.INI"), bytes);
}

TEST_F(IniWinTest, AFileNamedOnTheCommandLineOpensAtStart) {
    home.write("HV_CFG.INI", "[GENERAL]\r\nAutoLaunch=Y\r\n");
    home.Load();
    auto* w = new ini::TWin(nullptr);
    // Set between construction and Create, so Open() is of no use here: it would have started the
    // window without a name.
    w->OpenAtStart = home.path("HV_CFG.INI");
    ASSERT_TRUE(w->Create());
    harness::RunUntilIdle();
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue INI Editor - HV_CFG.INI");
    EXPECT_EQ(w->FileName, home.path("HV_CFG.INI"));
    EXPECT_EQ(w->ScrollArea->GetText(), "[GENERAL]\r\nAutoLaunch=Y\r\n");
}

TEST_F(IniWinTest, TheDemosConfigurationIsEditedAndStillReadsAsBefore) {
    const std::string demo = ReadSource("demo/home/HV_CFG.INI");
    ASSERT_NE(demo.find("AutoLaunch=Y\r\n"), std::string::npos);
    home.write("HV_CFG.INI", demo);
    ini::TWin* w = Open();
    harness::SetDialogAnswers({"HV_CFG.INI"});
    Command(w, CM_INI_OPEN);
    TEdit* e = w->ScrollArea;
    // The caret goes to the end first, so the typed text is added there and the demo's own bytes
    // stay a prefix of what is saved.
    e->SetSelection(e->GetTextLen(), e->GetTextLen());
    harness::TypeIntoEdit(e, "\n[EXTRA]\nNote=typed");
    Command(w, CM_INI_SAVE);
    const std::string saved = home.read("HV_CFG.INI");
    // The demo ends with a line end of its own, so the typed LF makes an empty line before
    // [EXTRA].
    ASSERT_TRUE(demo.ends_with("\r\n"));
    EXPECT_EQ(saved, demo + "\r\n[EXTRA]\r\nNote=typed") << "the typed line ends are CR LF too";
    // The programs read it as before.
    home.Load();
    EXPECT_TRUE(HV_GetVarBool("AutoLaunch"));
    FileObj cfg = INI_Load(home.path("HV_CFG.INI")).value();
    EXPECT_TRUE(INI_IsSection(cfg, "LOAD"));
    // Asked for as NOTE= and written as Note=: the key is found whatever its letter case.
    EXPECT_EQ(INI_GetString(cfg, "NOTE="), "typed");
    RamCloseObject(cfg);
}

TEST_F(IniWinTest, TheEditCommandsWorkThroughTheirMenuNumbers) {
    ini::TWin* w = Open();
    TEdit* e = w->ScrollArea;
    e->SetText("alpha beta");
    harness::SetClipboardText("");
    e->SetSelection(0, 6);
    ASSERT_TRUE(harness::ChooseMenuItem(w->HWindow, CM_EDITCOPY));
    harness::RunUntilIdle();
    EXPECT_EQ(harness::ClipboardText(), "alpha ");
    EXPECT_EQ(e->GetText(), "alpha beta");

    // The copy left the selection standing, so the cut takes the same six characters, "alpha ",
    // and the paste puts them after "beta".
    Command(w, CM_EDITCUT);
    EXPECT_EQ(e->GetText(), "beta");
    e->SetSelection(4, 4);
    Command(w, CM_EDITPASTE);
    EXPECT_EQ(e->GetText(), "betaalpha ");
    Command(w, CM_EDITUNDO);
    EXPECT_EQ(e->GetText(), "beta");
    e->SetSelection(0, 1);
    // Delete takes the selection, the b of beta, while Clear below empties the whole text with
    // nothing selected.
    Command(w, CM_EDITDELETE);
    EXPECT_EQ(e->GetText(), "eta");
    Command(w, CM_EDITCLEAR);
    EXPECT_EQ(e->GetText(), "");
}

TEST_F(IniWinTest, ExitAndCloseEndTheProgram) {
    ini::TWin* w = Open();
    Command(w, CM_INI_EXIT);
    EXPECT_TRUE(harness::QuitSeen());
    harness::Reset();
    harness::Start();
    TApplication app("C_test");
    app.MainWindow = w = Open();
    // Copied, because w may be gone once the window is closed; the handle can still be asked
    // about.
    const HWND h = w->HWindow;
    Command(w, CM_EXIT);
    EXPECT_FALSE(IsWindow(h));
    // app goes out of scope next and must not hold a pointer to a window that is gone.
    app.MainWindow = nullptr;
}

TEST_F(IniWinTest, ALongFileOpensForReadingOnlyAndIsNeverSavedCut) {
    // 40002 bytes: over the 31999 that can be saved and over the text limit of 32000 a new window
    // starts with, yet the loaded text is not cut.
    const std::string big = std::string(40000, 'x') + "\r\n";
    home.write("BIG.INI", big);
    ini::TWin* w = Open();
    harness::SetDialogAnswers({"BIG.INI"});
    Command(w, CM_INI_OPEN);
    std::vector<std::string> d = Dialogs();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(Has(d, "MessageBox \"Harborvue INI Editor\": " + home.path("BIG.INI") +
                           " / cannot be saved from this editor: it is longer than 31999 characters."))
        << d[1];
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue INI Editor - BIG.INI");
    EXPECT_EQ(w->ScrollArea->GetTextLen(), 40002) << "the whole file is shown";
    harness::TypeIntoEdit(w->ScrollArea, "typed");
    EXPECT_EQ(w->ScrollArea->GetTextLen(), 40002) << "the text cannot be changed";

    Command(w, CM_INI_SAVE);
    Command(w, CM_INI_SAVEAS);
    d = Dialogs();
    ASSERT_EQ(d.size(), 2u) << "each refused with the message, no name asked";
    // Each entry is looked at by itself; Has() over the whole list would pass with the message in
    // one of the two.
    EXPECT_TRUE(Has({d[0]}, "cannot be saved from this editor"));
    EXPECT_TRUE(Has({d[1]}, "cannot be saved from this editor"));
    EXPECT_TRUE(home.read("BIG.INI") == big);

    // A new file is editable again.
    Command(w, CM_INI_NEW);
    harness::TypeIntoEdit(w->ScrollArea, "A=1");
    EXPECT_EQ(w->ScrollArea->GetText(), "A=1");
    EXPECT_EQ(GetFocus(), w->ScrollArea->HWindow);
}

TEST_F(IniWinTest, AnUnreadableFileGivesAMessageAndLeavesTheText) {
    home.write("GOOD.INI", "A=1\r\n");
    ini::TWin* w = Open();
    ASSERT_TRUE(w->LoadFile(home.path("GOOD.INI")));
    Dialogs();
    // UTIL is a folder, there since Open() put INIPULL.DEF in it. The refused load has to leave
    // text, name and caption together, or a later save would write one file's text under another's
    // name.
    EXPECT_FALSE(w->LoadFile(home.dir() + "UTIL"));
    std::vector<std::string> d = Dialogs();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(Has(d, "Cannot open " + home.dir() + "UTIL / Is a directory")) << d[0];
    EXPECT_EQ(w->ScrollArea->GetText(), "A=1\r\n");
    EXPECT_EQ(w->FileName, home.path("GOOD.INI"));
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue INI Editor - GOOD.INI");
}

TEST_F(IniWinTest, AnUnwritableFileGivesAMessageAndLeavesFileAndText) {
    ini::TWin* w = OpenChanged();
    ASSERT_NE(w, nullptr);
    // A longer text than the file's, on a disk without a byte to spare.
    SetWriteFaultForTesting(0);
    Command(w, CM_INI_SAVE);
    std::vector<std::string> d = Dialogs();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(Has(d, "Cannot save " + home.path("GOOD.INI") + " / No space left on device")) << d[0];
    EXPECT_EQ(home.read("GOOD.INI"), "A=1\r\n");
    EXPECT_EQ(w->ScrollArea->GetText(), "A=22\r\n");

    // Save As to a new name that fails keeps the old name.
    harness::SetDialogAnswers({"OTHER.INI"});
    Command(w, CM_INI_SAVEAS);
    // The name changes only after a save under it has succeeded. Otherwise the Save below would go
    // to OTHER.INI.
    EXPECT_EQ(w->FileName, home.path("GOOD.INI"));
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue INI Editor - GOOD.INI");
    EXPECT_FALSE(home.exists("OTHER.INI"));
    SetWriteFaultForTesting(-1);
    Command(w, CM_INI_SAVE);
    EXPECT_EQ(home.read("GOOD.INI"), "A=22\r\n");
}

// The actions that replace the text or end the program, each tried with the
// text unchanged and with it changed and each answer to the question.
enum class IniAction { Close, Exit, New, Open };
// One action with one answer. `answer` says two things: nullptr also means that the test types
// nothing before the action.
struct SaveChangesCase {
    IniAction action;
    const char* answer; // nullptr: the text is left unchanged
};

class IniSaveChangesTest : public IniWinTest, public ::testing::WithParamInterface<SaveChangesCase> {};

TEST_P(IniSaveChangesTest, ChangedTextIsOfferedForSavingFirst) {
    const SaveChangesCase c = GetParam();
    home.write("NODES.INI", "A=1\r\n");
    home.write("OTHER.INI", "B=2\r\n");
    TApplication app("C_test");
    ini::TWin* w = Open();
    app.MainWindow = w;
    const HWND h = w->HWindow;
    ASSERT_TRUE(w->LoadFile(home.path("NODES.INI")));
    // The caret is at the start after a load, so the X goes in front: A=1 becomes XA=1.
    if (c.answer)
        harness::TypeIntoEdit(w->ScrollArea, "X");
    EXPECT_EQ(w->TextChanged(), c.answer != nullptr);
    std::vector<std::string> answers;
    if (c.answer)
        answers.push_back(c.answer);
    // Queued after the answer to the question, the order in which the dialogs come. After a Cancel
    // the file dialog never opens and this answer is left over.
    if (c.action == IniAction::Open)
        answers.push_back("OTHER.INI");
    harness::SetDialogAnswers(answers);
    Dialogs();

    switch (c.action) {
    case IniAction::Close: SendMessage(h, WM_CLOSE, 0, 0); harness::RunUntilIdle(); break;
    case IniAction::Exit: Command(w, CM_INI_EXIT); break;
    case IniAction::New: Command(w, CM_INI_NEW); break;
    case IniAction::Open: Command(w, CM_INI_OPEN); break;
    }

    std::vector<std::string> d = Dialogs();
    const std::string question = "MessageBox \"Harborvue INI Editor\": Save changes to NODES.INI? -> ";
    if (!c.answer) {
        EXPECT_FALSE(Has(d, "Save changes")) << "unchanged text asks nothing";
    } else {
        ASSERT_FALSE(d.empty());
        EXPECT_EQ(d[0], question + c.answer);
    }
    const bool cancelled = c.answer && std::string(c.answer) == "Cancel";
    EXPECT_EQ(home.read("NODES.INI"), c.answer && std::string(c.answer) == "Yes" ? "XA=1\r\n" : "A=1\r\n");
    bool done = false;
    switch (c.action) {
    case IniAction::Close: done = !IsWindow(h); break;
    case IniAction::Exit: done = harness::QuitSeen(); break;
    case IniAction::New: done = w->FileName.empty() && w->ScrollArea->GetText().empty(); break;
    case IniAction::Open: done = w->FileName == home.path("OTHER.INI"); break;
    }
    EXPECT_EQ(done, !cancelled);
    if (cancelled) {
        // w is read here because a cancelled action leaves the window open; after Close it may be
        // gone.
        EXPECT_EQ(w->ScrollArea->GetText(), "XA=1\r\n") << "the changed text is still there";
        EXPECT_TRUE(w->TextChanged());
    }
    app.MainWindow = nullptr; // a window left open goes with the harness's Reset
}

// Four actions with four answers make 16 cases. The cast gives the list one element type, which
// the compiler could not deduce from nullptr beside string literals.
std::vector<SaveChangesCase> SaveChangesCases() {
    std::vector<SaveChangesCase> v;
    for (IniAction a : {IniAction::Close, IniAction::Exit, IniAction::New, IniAction::Open})
        for (const char* answer : {static_cast<const char*>(nullptr), "Yes", "No", "Cancel"})
            v.push_back({a, answer});
    return v;
}

std::string SaveChangesName(const ::testing::TestParamInfo<SaveChangesCase>& info) {
    // In the order of IniAction, whose value is the index; a new action needs a name here as well.
    // The results are names such as CloseUnchanged and ExitYes, letters only, which gtest accepts
    // as test names.
    static const char* names[] = {"Close", "Exit", "New", "Open"};
    return std::string(names[int(info.param.action)]) + (info.param.answer ? info.param.answer : "Unchanged");
}

INSTANTIATE_TEST_SUITE_P(Actions, IniSaveChangesTest, ::testing::ValuesIn(SaveChangesCases()), SaveChangesName);

TEST_F(IniWinTest, AYesWhoseSaveFailsOrIsCancelledKeepsTheTextAndStopsTheAction) {
    ini::TWin* w = OpenChanged();
    ASSERT_NE(w, nullptr);
    // The file cannot be written (a longer text than the file's, on a disk
    // without a byte to spare): the message says so and the new file waits.
    SetWriteFaultForTesting(0);
    harness::SetDialogAnswers({"Yes"});
    Command(w, CM_INI_NEW);
    std::vector<std::string> d = Dialogs();
    // Two dialogs, the question and the failed save's message. Had New gone on regardless, the
    // text would be lost with the file still old.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(Has({d[1]}, "Cannot save " + home.path("GOOD.INI"))) << d[1];
    EXPECT_EQ(w->ScrollArea->GetText(), "A=22\r\n");
    EXPECT_EQ(w->FileName, home.path("GOOD.INI"));
    SetWriteFaultForTesting(-1);

    // A text without a name asks for one; cancelling that dialog cancels the exit.
    Command(w, CM_INI_NEW); // no answer: the question is cancelled
    EXPECT_EQ(w->FileName, home.path("GOOD.INI"));
    // No throws the changed text away, which leaves the window with no name and an empty text for
    // the next part.
    harness::SetDialogAnswers({"No"});
    Command(w, CM_INI_NEW);
    harness::TypeIntoEdit(w->ScrollArea, "C=3");
    // Yes to the question, then an empty line that cancels the name dialog: a save that did not
    // happen must not let the program end.
    harness::SetDialogAnswers({"Yes", ""});
    Dialogs();
    Command(w, CM_INI_EXIT);
    d = Dialogs();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(Has({d[0]}, "Save changes to the new file? -> Yes")) << d[0];
    EXPECT_TRUE(Has({d[1]}, "GetSaveFileName \"Save Folder File\"")) << d[1];
    EXPECT_FALSE(harness::QuitSeen());
    // Named in the dialog, the text is saved and the program ends.
    harness::SetDialogAnswers({"Yes", "NEW.INI"});
    Command(w, CM_INI_EXIT);
    EXPECT_EQ(home.read("NEW.INI"), "C=3");
    EXPECT_TRUE(harness::QuitSeen());
}

TEST_F(IniWinTest, TextChangedAndChangedBackAsksNothing) {
    ini::TWin* w = Open();
    harness::TypeIntoEdit(w->ScrollArea, "AB");
    // Back to the empty text the window started with. SetText counts as a change elsewhere, so
    // what decides is the comparison with the starting text, not whether something was ever typed.
    w->ScrollArea->SetText("");
    Dialogs();
    Command(w, CM_INI_EXIT);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_TRUE(harness::QuitSeen());
}

} // namespace
} // namespace hv
