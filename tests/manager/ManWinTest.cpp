// The manager's panel on the headless platform: its window, its buttons'
// command lines, and what a press starts.
#include "manager/ManWin.h"

#include "common/core/W_Vars.h"
#include "common/gui/W_Bcon.h"
#include "common/gui/W_Draw.h"
#include "platform/Testing.h"
#include "tests/manager/ConfigHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace hv {
namespace {

// Starts the headless platform for each test and resets it afterwards. The drawing engine is left
// to the tests that call StartEngine; `engine_` remembers that, so that TearDown ends it only when
// it was started, and after the platform's reset.
class ManWinTest : public ::testing::Test {
protected:
    // GONEFILE names a program that no test creates. HV_CFG.INI starts out empty, so AutoLaunch is
    // off unless a test writes the file anew.
    ManWinTest()
        : home("EDITDIR=@HOME@EDIT\r\nEDITFILE=EDITOR\r\nGONEFILE=NOSUCHPROGRAM\r\nHVLaunchName=HVLAUNCH\r\n", "") {}
    void SetUp() override { harness::Start(); }
    void TearDown() override {
        harness::Reset();
        if (engine_)
            T_EngineDone();
    }
    void StartEngine() {
        // Both directories are set before T_EngineInit runs, and the engine is started before the
        // panel is opened.
        LibDir = Sysdir = home.dir();
        T_EngineInit();
        T_SetWork();
        engine_ = true;
    }

    // Loads the configuration and then creates the panel from it, so a test must write HV_MAN.CFG,
    // HV_CFG.INI and its recorders before calling this. Running until idle lets the first
    // painting, an AutoLaunch start and the box about a failed start happen before the caller
    // looks.
    TManWin* Open() {
        home.Load();
        auto* w = new TManWin();
        EXPECT_TRUE(w->Create());
        harness::RunUntilIdle();
        return w;
    }
    // Sends the panel the message of a pressed button directly, with the CRC of the button's
    // handle as the last parameter. It needs no button window, so it also works in tests that do
    // not start the engine, and it can name buttons that do not exist.
    void Press(TManWin* w, const std::string& handle) {
        SendMessage(w->HWindow, WM_USER + 1, 0, StringCRC(handle));
        harness::RunUntilIdle();
    }

    hvtest::ConfigHome home;
    bool engine_ = false;
};

TEST_F(ManWinTest, PaintsItsFramesAndTheButtonColumnOutline) {
    StartEngine();
    for (int bpp : {24, 8, 4}) {
        // The depth must be set before Open, since the panel is painted while Open runs. 24 and 8
        // share the two-frame look; 4 has a single frame.
        W_RealScreenBPP = bpp;
        TManWin* w = Open();
        const HWND h = w->HWindow;
        auto at = [&](int x, int y) { return harness::Pixel(h, x, y); };
        EXPECT_EQ(at(90, 3), GetPalRGB(7)) << bpp;        // the fill
        EXPECT_EQ(at(7, 100), GetPalRGB(0)) << bpp;       // the column outline (7, 7)..(173, 447)
        EXPECT_EQ(at(173, 447), GetPalRGB(0)) << bpp;
        // The outline's corners are inclusive: (173, 447) is its last pixel and one step further
        // is fill again.
        EXPECT_EQ(at(174, 448), GetPalRGB(7)) << bpp;
        if (bpp > 4) {
            EXPECT_EQ(at(0, 0), GetPalRGB(15)) << bpp;    // outer raised frame
            // The client area is 182 by 454, so (181, 453) is its very last pixel.
            EXPECT_EQ(at(181, 453), GetPalRGB(103)) << bpp;
            EXPECT_EQ(at(1, 1), GetPalRGB(213)) << bpp;   // inner frame
            EXPECT_EQ(at(180, 452), GetPalRGB(16)) << bpp;
        } else {
            // The single frame leaves the outermost pixel at the top left in the fill colour.
            EXPECT_EQ(at(0, 0), GetPalRGB(7)) << bpp;     // one frame from (1, 1)
            EXPECT_EQ(at(1, 1), GetPalRGB(15)) << bpp;
            EXPECT_EQ(at(181, 453), GetPalRGB(8)) << bpp;
        }
        // Each depth gets a panel of its own, so this one has to go before the next is opened.
        DestroyWindow(h);
    }
}

TEST_F(ManWinTest, IsANarrowFixedPanelUnderItsCaption) {
    TManWin* w = Open();
    EXPECT_EQ(w->GetClassName(), "HV_UTILWIN");
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue");
    RECT outer, client;
    GetWindowRect(w->HWindow, &outer);
    GetClientRect(w->HWindow, &client);
    EXPECT_EQ(outer.right - outer.left, 184);
    // Apart from the caption, the window is 2 larger than its client area each way: 182 + 2 = 184
    // and 454 + 2 = 456.
    EXPECT_EQ(outer.bottom - outer.top, GetSystemMetrics(SM_CYCAPTION) + 456);
    EXPECT_EQ(client, (RECT{0, 0, 182, 454}));
    EXPECT_FALSE(w->Attr.Style & (WS_THICKFRAME | WS_MAXIMIZEBOX));
    EXPECT_TRUE(IsWindowVisible(w->HWindow));
}

// The panel's buttons, top to bottom.
std::vector<BesideButtonObj*> Buttons(TManWin* w) {
    std::vector<BesideButtonObj*> out;
    for (TWindow* c : w->Children())
        if (auto* b = dynamic_cast<BesideButtonObj*>(c))
            out.push_back(b);
    return out;
}

// GetWindowRect gives screen coordinates; converting them with the parent's window takes out the
// panel's position and its caption, so the result compares directly with the button corners.
POINT PlaceIn(TWindow* child, HWND parent) {
    RECT r;
    GetWindowRect(child->HWindow, &r);
    POINT p{r.left, r.top};
    ScreenToClient(parent, &p);
    return p;
}

TEST_F(ManWinTest, OneButtonPerLineDownTheColumn) {
    StartEngine();
    home.write("HV_MAN.CFG", "0000000A,Node Launcher,HVLaunchDir,HVLaunchName\r\n"
                             "\r\n"
                             "0000000B,Editor,EDITDIR,EDITFILE\r\n");
    TManWin* w = Open();
    std::vector<BesideButtonObj*> b = Buttons(w);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(PlaceIn(b[0], w->HWindow), (POINT{7, 7}));
    EXPECT_EQ(PlaceIn(b[1], w->HWindow), (POINT{7, 47}));
    RECT r;
    GetClientRect(b[1]->HWindow, &r);
    // Inclusive corners make the size 173 - 7 + 1 = 167 by 87 - 47 + 1 = 41. Row 47 therefore
    // belongs to both the first and the second button.
    EXPECT_EQ(r, (RECT{0, 0, 167, 41})) << "corners (7, 47) and (173, 87), both inclusive";
    EXPECT_EQ(b[0]->BHandle, "0");
    EXPECT_EQ(b[1]->BHandle, "1");
    EXPECT_EQ(b[0]->Caption, "Node Launcher");
    EXPECT_EQ(b[1]->Icon, 0x0B);
}

TEST_F(ManWinTest, TwelveLinesGiveElevenButtons) {
    StartEngine();
    std::string cfg;
    for (int i = 0; i < 12; ++i)
        cfg += "00000001,Button " + std::to_string(i) + ",EDITDIR,EDITFILE\r\n";
    home.write("HV_MAN.CFG", cfg);
    TManWin* w = Open();
    std::vector<BesideButtonObj*> b = Buttons(w);
    ASSERT_EQ(b.size(), 11u);
    EXPECT_EQ(w->ButtonCount, 11);
    EXPECT_EQ(b[10]->Caption, "Button 10");
    // 7 + 10 * 40 = 407 for the eleventh button.
    EXPECT_EQ(PlaceIn(b[10], w->HWindow), (POINT{7, 407}));
}

TEST_F(ManWinTest, ClickingAButtonStartsItsProgram) {
    StartEngine();
    home.write("HV_MAN.CFG", "0000000A,Node Launcher,HVLaunchDir,HVLaunchName\r\n"
                             "0000000B,Editor,EDITDIR,EDITFILE\r\n");
    home.writeRecorder("EDIT/EDITOR");
    TManWin* w = Open();
    std::vector<BesideButtonObj*> b = Buttons(w);
    ASSERT_EQ(b.size(), 2u);
    // The point is inside the 167 by 41 button. Unlike Press, this goes the whole way from the
    // mouse through the button's own message to the panel.
    harness::Click(b[1]->HWindow, 80, 20);
    harness::RunUntilIdle();
    EXPECT_EQ(home.waitForRecord("EDIT/EDITOR"), "CFG=" + home.dir() + "\n");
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
    // Checked before handle "0" is pressed below, as that press creates this very file.
    EXPECT_FALSE(home.exists("HVLAUNCH.args")) << "AutoLaunch is off; only the pressed button starts";

    // A message that names no button does nothing.
    Press(w, "2");
    Press(w, "x");
    // A valid press last shows that the two unknown handles left the panel able to start programs.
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
    const std::string failure =
        "Cannot start " + home.dir() + "NOSUCHPROGRAM CFG=" + home.dir() + ": program not found (error 2)";
    // rfind with position 0 matches only at the start of the text, so anything printed for the box
    // has to come after this line.
    EXPECT_EQ(err.rfind("HV: " + failure + "\n", 0), 0u) << "the console line comes first: " << err;
    ASSERT_EQ(harness::DialogLog().size(), 1u);
    EXPECT_EQ(harness::DialogLog()[0], "MessageBox \"Harborvue Manager\": " + failure + " -> cancelled (OK)");
    EXPECT_TRUE(IsWindow(w->HWindow));
    // The failed start must affect neither the panel nor its other button.
    Press(w, "1");
    EXPECT_EQ(home.waitForRecord("EDIT/EDITOR"), "CFG=" + home.dir() + "\n");
}

TEST_F(ManWinTest, AutoLaunchStartsTheLauncherWhenThePanelIsSetUp) {
    home.write("HV_CFG.INI", "[GENERAL]\r\nAutoLaunch=yes\r\n");
    home.writeRecorder("HVLAUNCH");
    Open();
    EXPECT_EQ(home.waitForRecord("HVLAUNCH"), "CFG=" + home.dir() + "\n");
}

// A start that cannot give the panel its buttons says why, in one box once
// the panel is up.
struct StartCase {
    // It becomes the end of the test's name, so it may hold only letters, digits and underscores,
    // and must be unique.
    const char* name;
    const char* cfg;      // HV_MAN.CFG, or nullptr for none
    const char* autoLaunch; // HV_CFG.INI's AutoLaunch
    std::string box;      // the box's text, "@H@" the home; "" for no box
};

// The fixture already derives from Test, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ManStartProblems : public ManWinTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ManStartProblems, OneBoxNamesTheFileAndWhatIsWrong) {
    const StartCase& c = GetParam();
    if (c.cfg)
        home.write("HV_MAN.CFG", c.cfg);
    home.write("HV_CFG.INI", std::string("[GENERAL]\r\nAutoLaunch=") + c.autoLaunch + "\r\n");
    TManWin* w = Open();
    EXPECT_TRUE(IsWindow(w->HWindow));
    std::string want = c.box;
    // The loop ends because the home's path does not itself contain "@H@".
    for (size_t at; (at = want.find("@H@")) != std::string::npos;)
        want.replace(at, 3, home.dir());
    if (want.empty())
        EXPECT_TRUE(harness::DialogLog().empty());
    else
        EXPECT_EQ(harness::DialogLog(), std::vector<std::string>{"MessageBox \"Harborvue Manager\": " + want +
                                                                  " -> cancelled (OK)"});
}

// "AllWell" expects no box although EDITOR is never created: a button's program is first looked
// for when it is pressed. The launcher has no recorder here either, so "Y" makes its start fail
// with error 2, and that text is joined to the first problem in the one box.
INSTANTIATE_TEST_SUITE_P(
    Home, ManStartProblems,
    ::testing::Values(
        StartCase{"AllWell", "0000000B,Editor,EDITDIR,EDITFILE\r\n", "N", ""},
        StartCase{"NoFile", nullptr, "N", "@H@HV_MAN.CFG does not exist: the panel has no buttons."},
        StartCase{"EmptyFile", "", "N", "@H@HV_MAN.CFG is empty: the panel has no buttons."},
        StartCase{"OnlyBlankLines", "\r\n  \r\n", "N", "@H@HV_MAN.CFG holds no button line: the panel has no buttons."},
        // The launcher that AutoLaunch starts is named too, in the same box.
        StartCase{"NoFileAndNoLauncher", nullptr, "Y",
                  "@H@HV_MAN.CFG does not exist: the panel has no buttons. /  / Cannot start @H@HVLAUNCH CFG=@H@: "
                  "program not found (error 2)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManWinTest, AHomeThatDoesNotExistIsNamed) {
    // An empty working directory keeps a stray HV_MAN.CFG from being found when the panel falls
    // back to looking there.
    hvtest::TempDir cwd;
    const std::string gone = cwd.dir() + "gone/";
    char was[4096];
    ASSERT_NE(::getcwd(was, sizeof was), nullptr);
    ASSERT_EQ(::chdir(cwd.dir().c_str()), 0);
    // home.Load would name a home that exists, so the command line is set and loaded by hand.
    SetCommandLine({"CFG=" + gone});
    Load_HV_INI();
    auto* w = new TManWin();
    EXPECT_TRUE(w->Create());
    harness::RunUntilIdle();
    // The old directory is restored before the checks and before `cwd` is removed at the end of
    // the test.
    ASSERT_EQ(::chdir(was), 0);
    const std::string box = "MessageBox \"Harborvue Manager\": The configuration home " + gone +
                            " does not exist, so HV_DIRS.INI and HV_CFG.INI cannot be read. /  / " + cwd.dir() +
                            "HV_MAN.CFG does not exist (HV_DIRS.INI names no HVLaunchDir, so it is looked for in the "
                            "working directory): the panel has no buttons. -> cancelled (OK)";
    EXPECT_EQ(harness::DialogLog(), std::vector<std::string>{box});
    EXPECT_FALSE(std::filesystem::exists(gone)) << "the home is not made up";
    // Clears the CFG= and the files this test loaded without going through home.Load.
    home.Unload();
}

} // namespace
} // namespace hv
