// What the designer asks before an icon changed on the easel, or a design
// changed since it was opened or saved, would be lost: closing, Exit, and
// the commands that replace them.
#include "tests/designer/DesignerFixture.h"

#include "common/core/Console.h"
#include "common/core/WriterLock.h"

namespace hv {
namespace {

using hvtest::DesignerTest;

enum class Act { Close, Exit, Open, Load, New, OpenDesign };
struct UnsavedCase {
    Act act;
    const char* answer; // nullptr: nothing is changed
};

std::string CaseName(const ::testing::TestParamInfo<UnsavedCase>& info) {
    static const char* names[] = {"Close", "Exit", "Open", "Load", "New", "OpenDesign"};
    return std::string(names[int(info.param.act)]) + (info.param.answer ? info.param.answer : "Unchanged");
}

std::vector<UnsavedCase> Cases(std::initializer_list<Act> acts) {
    std::vector<UnsavedCase> v;
    for (Act a : acts)
        for (const char* answer : {static_cast<const char*>(nullptr), "Yes", "No", "Cancel"})
            v.push_back({a, answer});
    return v;
}

class Unsaved : public DesignerTest, public ::testing::WithParamInterface<UnsavedCase> {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        Library({{0x1000, 10, 20}, {0x2000, 11, 21}, {0x3000, 12, 22}});
        home.write("DESIGN/ONE.HVD", kOne);
        home.write("DESIGN/TWO.HVD", "HVDESIGN 1\r\nFrame X1=100 Y1=40 X2=252 Y2=312 FC=7 BC=7\r\n");
    }
    TWin* OpenMain() {
        TWin* w = Open();
        app_.MainWindow = w;
        h_ = w->HWindow;
        return w;
    }
    void TearDown() override {
        app_.MainWindow = nullptr;
        DesignerTest::TearDown();
    }
    // Runs the action; true when it went through.
    bool Run(TWin* w, Act act) {
        switch (act) {
        case Act::Close:
            SendMessage(h_, WM_CLOSE, 0, 0);
            harness::RunUntilIdle();
            return !IsWindow(h_);
        case Act::Exit: Command(w, CM_EXITPROG); return harness::QuitSeen();
        case Act::Open:
            Command(w, CM_OPENFILE); // the picker's selection: the third icon
            return w->Easle->IconGrid[0] == 12;
        case Act::Load:
            Message(w, WM_ICONCHOSEN, kForm16, 0); // a double click on the first icon's lower row
            return w->Easle->IconGrid[0] == 20;
        case Act::New: Command(w, CM_NEWFILE); return ListCount() == 1 && w->DesignPath.empty();
        case Act::OpenDesign: Command(w, CM_OPENDESIGN); return w->DesignPath == home.path("DESIGN/TWO.HVD");
        }
        return false;
    }
    struct Outcome {
        bool done;                        // the action went through
        std::vector<std::string> dialogs; // what was asked and answered
        bool yes, cancel;                 // the case's answer
    };
    // Runs the case's action with the dialogs answered from `answers`.
    Outcome RunAnswering(TWin* w, const UnsavedCase& c, const std::vector<std::string>& answers) {
        harness::SetDialogAnswers(answers);
        Dialogs();
        const bool done = Run(w, c.act);
        return {done, Dialogs(), c.answer && std::string(c.answer) == "Yes",
                c.answer && std::string(c.answer) == "Cancel"};
    }
    T_IconDat Record(int n) {
        T_IconDat d;
        EXPECT_TRUE(T_OpenLibrary().ReadData(n, d));
        return d;
    }

    static constexpr const char* kOne = "HVDESIGN 1\r\nFrame X1=100 Y1=40 X2=252 Y2=312 FC=7 BC=7\r\n"
                                        "Box X1=120 Y1=80 X2=180 Y2=120 FC=1 BC=15\r\n";
    TApplication app_{"RARUVI"};
    HWND h_ = 0;
};

// The icon: the second icon's 256-colour form opened, a pixel painted, and
// the picker moved on to the third icon before the action.
class UnsavedIcon : public Unsaved {};

TEST_P(UnsavedIcon, AChangedIconIsOfferedForSavingWhereItCameFrom) {
    const UnsavedCase c = GetParam();
    TWin* w = OpenMain();
    GetIconSplitObj* picker = w->IconSelect->IconBox;
    picker->Selected = 1;
    picker->Select48 = kForm256;
    Command(w, CM_OPENFILE);
    ASSERT_EQ(w->Easle->IconGrid[0], 11);
    EXPECT_FALSE(w->IconChanged());
    if (c.answer) {
        Border = 3;
        harness::Click(w->Easle->HWindow, 5, 5); // row 0, column 0
        harness::RunUntilIdle();
        ASSERT_EQ(w->Easle->IconGrid[0], 3);
    }
    EXPECT_EQ(w->IconChanged(), c.answer != nullptr);
    picker->Selected = 2;
    const std::string dat = home.read("ICONBASE.DAT");

    const auto [done, d, yes, cancel] =
        RunAnswering(w, c, c.answer ? std::vector<std::string>{c.answer} : std::vector<std::string>{});

    if (c.answer)
        EXPECT_EQ(d, std::vector<std::string>{"MessageBox \"Harborvue Icon\": Save changes to icon 00002000 (256 colours)? -> " +
                                              std::string(c.answer)});
    else
        EXPECT_TRUE(d.empty()) << d[0];
    EXPECT_EQ(done, !cancel);
    if (yes) {
        // Written over the form it came from; the other form and the icon
        // the picker shows now stay as they were.
        T_ChangeLib("ICONBASE");
        const T_IconDat second = Record(1);
        EXPECT_EQ(second.Idata4[0], 3);
        EXPECT_EQ(second.Idata4[1], 11);
        EXPECT_EQ(second.Idata8[0], 21);
        EXPECT_EQ(Record(2).Idata4[0], 12);
    } else {
        EXPECT_EQ(home.read("ICONBASE.DAT"), dat);
    }
    if (cancel) {
        EXPECT_EQ(w->Easle->IconGrid[0], 3) << "the changed icon is still on the easel";
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, UnsavedIcon, ::testing::ValuesIn(Cases({Act::Close, Act::Exit, Act::Open, Act::Load})),
                         CaseName);

// The design: ONE.HVD opened and a box added before the action.
class UnsavedDesign : public Unsaved {};

TEST_P(UnsavedDesign, AChangedDesignIsOfferedForSavingToItsFile) {
    const UnsavedCase c = GetParam();
    TWin* w = OpenMain();
    std::string why;
    ASSERT_TRUE(w->LoadDesign(home.path("DESIGN/ONE.HVD"), &why)) << why;
    EXPECT_FALSE(w->DesignChanged());
    if (c.answer) {
        auto box = std::make_unique<DesRect>(w->Easle->HWindow);
        box->X1 = 130, box->Y1 = 200, box->X2 = 170, box->Y2 = 240;
        box->Planted = box->Active = box->Added = true;
        ASSERT_TRUE(AppendList(box.release()));
    }
    EXPECT_EQ(w->DesignChanged(), c.answer != nullptr);
    std::vector<std::string> answers;
    if (c.answer)
        answers.push_back(c.answer);
    else if (c.act == Act::New)
        answers.push_back("Yes"); // New's own question about an unchanged design
    if (c.act == Act::OpenDesign)
        answers.push_back(home.path("DESIGN/TWO.HVD"));

    const auto [done, d, yes, cancel] = RunAnswering(w, c, answers);

    if (c.answer) {
        ASSERT_FALSE(d.empty());
        EXPECT_EQ(d[0], "MessageBox \"Harborvue Designer\": Save changes to ONE.HVD? -> " + std::string(c.answer));
    }
    EXPECT_FALSE(Has(d, "Save changes") && !c.answer) << "an unchanged design asks nothing";
    EXPECT_EQ(Has(d, "Abandon current graphic?"), c.act == Act::New && !c.answer)
        << "New asks its own question only about an unchanged design";
    EXPECT_EQ(done, !cancel);
    // Yes writes to the design's file at once, without a dialog.
    EXPECT_FALSE(Has(d, "Save Design"));
    const std::string one = home.read("DESIGN/ONE.HVD");
    EXPECT_EQ(one, yes ? std::string(kOne) + "Box X1=130 Y1=200 X2=170 Y2=240 FC=1 BC=15\r\n" : std::string(kOne));
}

INSTANTIATE_TEST_SUITE_P(Actions, UnsavedDesign,
                         ::testing::ValuesIn(Cases({Act::Close, Act::Exit, Act::New, Act::OpenDesign})), CaseName);

TEST_F(Unsaved, ASaveThatFailsOrIsCancelledStopsTheActionAndKeepsTheWork) {
    TWin* w = OpenMain();
    // A painted icon of its own and a design never saved: Exit asks about
    // both, the icon first.
    Border = 4;
    harness::Click(w->Easle->HWindow, 5, 5);
    harness::RunUntilIdle();
    auto box = std::make_unique<DesRect>(w->Easle->HWindow);
    box->Planted = box->Active = box->Added = true;
    ASSERT_TRUE(AppendList(box.release()));

    // The library is held by another writer: the icon cannot be added.
    const std::string name = ProgramName();
    SetProgramName("hvlib");
    WriterLock other;
    ASSERT_TRUE(other.Take(home.path("ICONBASE.LCK"), "ICONBASE", 0));
    SetProgramName(name);
    WriterLock::SetWaitForTesting(100);
    harness::SetDialogAnswers({"Yes"});
    Dialogs();
    Command(w, CM_EXITPROG);
    std::vector<std::string> d = Dialogs();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0], "MessageBox \"Harborvue Icon\": Save changes to the new icon? -> Yes");
    EXPECT_TRUE(Has({d[1]}, "The icon could not be added to")) << d[1];
    EXPECT_FALSE(harness::QuitSeen());
    other.Release();
    WriterLock::SetWaitForTesting(-1);

    // No for the icon; Yes for the design, whose name dialog is cancelled.
    harness::SetDialogAnswers({"No", "Yes", ""});
    Command(w, CM_EXITPROG);
    d = Dialogs();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[1], "MessageBox \"Harborvue Designer\": Save changes to the new design? -> Yes");
    EXPECT_TRUE(Has({d[2]}, "GetSaveFileName \"Save Design\"")) << d[2];
    EXPECT_FALSE(harness::QuitSeen());
    EXPECT_TRUE(w->IconChanged());
    EXPECT_TRUE(w->DesignChanged());

    // Both saved: the icon as a new icon, the design under the name given;
    // then the program ends, and nothing is asked again.
    T_ChangeLib("ICONBASE");
    const int32_t before = T_OpenLibrary().TotalIcons();
    harness::SetDialogAnswers({"Yes", "Yes", home.path("DESIGN/NEW.HVD")});
    Command(w, CM_EXITPROG);
    EXPECT_TRUE(harness::QuitSeen());
    EXPECT_EQ(T_OpenLibrary().TotalIcons(), before + 1);
    EXPECT_EQ(Record(before).Idata4[0], 4);
    EXPECT_TRUE(home.read("DESIGN/NEW.HVD").find("Box X1=0") != std::string::npos) << home.read("DESIGN/NEW.HVD");
    EXPECT_FALSE(w->IconChanged());
    EXPECT_FALSE(w->DesignChanged());
    EXPECT_EQ(w->DesignPath, home.path("DESIGN/NEW.HVD"));
}

TEST_F(Unsaved, DeleteLeavesNothingToAskAndAnIconDeletedMeanwhileIsAddedAnew) {
    TWin* w = OpenMain();
    GetIconSplitObj* picker = w->IconSelect->IconBox;
    // Delete (the command) clears the easel along with the icon it deletes.
    Border = 5;
    harness::Click(w->Easle->HWindow, 5, 5);
    harness::RunUntilIdle();
    ASSERT_TRUE(w->IconChanged());
    picker->Selected = 2;
    Command(w, CM_DELETEICON);
    EXPECT_FALSE(w->IconChanged());

    // The Delete key takes the opened icon from the library and leaves the
    // easel as it is; changed, it can only be added as a new icon.
    picker->Selected = 0;
    picker->Select48 = kForm16;
    Command(w, CM_OPENFILE);
    harness::PressKey(w->HWindow, VK_DELETE);
    harness::RunUntilIdle();
    T_ChangeLib("ICONBASE");
    ASSERT_EQ(T_OpenLibrary().TotalIcons(), 1);
    harness::AdvanceClock(1000);
    harness::Click(w->Easle->HWindow, 5, 5);
    harness::RunUntilIdle();
    harness::SetDialogAnswers({"Yes"});
    Dialogs();
    Command(w, CM_EXITPROG);
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"MessageBox \"Harborvue Icon\": Save changes to the new icon? -> Yes"});
    EXPECT_TRUE(harness::QuitSeen());
    ASSERT_EQ(T_OpenLibrary().TotalIcons(), 2);
    EXPECT_EQ(Record(1).Idata4[0], 5);
    EXPECT_EQ(Record(1).Idata4[1], 20);
}

} // namespace
} // namespace hv
