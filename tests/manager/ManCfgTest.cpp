/*
 * Checks how the lines of HV_MAN.CFG become buttons, how a folder key and a file key of
 * HV_DIRS.INI become a command line, and how that line is started. Where a test needs
 * configuration, it writes its files into a ConfigHome of its own and then calls Load, which puts
 * them in the open files behind hv::DirFile and hv::CfgFile that the functions under test share.
 * Programs are played by recorder scripts, so a start is proved by the arguments found in the
 * script's .args file.
 */
#include "manager/ManCfg.h"

#include "common/core/W_Vars.h"
#include "tests/manager/ConfigHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using hv::ManButtonDef;
using hv::ReadManButtons;

// Folders of the programs the tests' buttons start, as HV_DIRS.INI names them.
std::string Dirs(const std::string& edit) {
    // HVLAUNCHDIR is not among these keys because ConfigHome writes it itself, as the first line.
    return "HVLaunchName=HVLAUNCH\r\n"
           "EDITDIR=" + edit + "\r\n"
           "EDITFILE=HV_INI\r\n";
}

TEST(ManButtons, ABlankLineMakesNoButtonAndTheNextOneFollows) {
    hvtest::ConfigHome h(Dirs(""), "");
    // The home's path is known only once `h` exists, so HV_DIRS.INI is written again with an
    // EDITDIR below it. HVLAUNCHDIR has to be repeated, as this text takes the place of what the
    // constructor wrote.
    h.write("HV_DIRS.INI", "HVLAUNCHDIR=" + h.dir() + "\r\n" + Dirs(h.dir() + "EDIT"));
    h.write("HV_MAN.CFG", "0000000A,Node Launcher,HVLaunchDir,HVLaunchName\r\n"
                          "   \r\n"
                          "0000000B,Editor,EDITDIR,EDITFILE\r\n");
    h.Load();
    std::vector<ManButtonDef> b = ReadManButtons();
    ASSERT_EQ(b.size(), 2u);

    EXPECT_EQ(b[0].Icon, 0x0A);
    EXPECT_EQ(b[0].Caption, "Node Launcher");
    EXPECT_EQ(b[0].Handle, "0");
    // Button n reaches from 7 + 40n to 47 + 40n. The blank line uses up no place: Editor, on the
    // third line, is number 1 and starts at 47, not at 87.
    EXPECT_EQ((std::array{b[0].X1, b[0].Y1, b[0].X2, b[0].Y2}), (std::array{7, 7, 173, 47}));
    // The home already ends in a slash, so none is added here; EDITDIR below has none and gets
    // one.
    EXPECT_EQ(b[0].ComLine, h.dir() + "HVLAUNCH CFG=" + h.dir());

    EXPECT_EQ(b[1].Icon, 0x0B);
    EXPECT_EQ(b[1].Caption, "Editor");
    EXPECT_EQ(b[1].Handle, "1");
    EXPECT_EQ((std::array{b[1].X1, b[1].Y1, b[1].X2, b[1].Y2}), (std::array{7, 47, 173, 87}));
    // The key's folder with its separator, the file key's value, then CFG=.
    EXPECT_EQ(b[1].ComLine, h.dir() + "EDIT/HV_INI CFG=" + h.dir());
    EXPECT_TRUE(std::filesystem::is_directory(h.dir() + "EDIT")) << "the folder is made when missing";
}

TEST(ManButtons, TwelveLinesGiveElevenButtons) {
    hvtest::ConfigHome h(Dirs("/tmp"), "");
    std::string cfg;
    for (int i = 0; i < 12; ++i)
        cfg += "0000000" + std::string(1, char('0' + i % 10)) + ",Button " + std::to_string(i) +
               ",HVLaunchDir,HVLaunchName\r\n";
    h.write("HV_MAN.CFG", cfg);
    h.Load();
    std::vector<ManButtonDef> b = ReadManButtons();
    // The first eleven lines are kept, numbers 0 to 10, and the twelfth, "Button 11", is dropped.
    ASSERT_EQ(b.size(), 11u);
    EXPECT_EQ(b[10].Caption, "Button 10");
    EXPECT_EQ(b[10].Handle, "10");
    EXPECT_EQ(b[10].Y1, 7 + 400);
    EXPECT_EQ(b[10].Y2, 47 + 400);
}

TEST(ManButtons, FieldsAreCleanedAndTheCaptionKeepsSixtyFourCharacters) {
    hvtest::ConfigHome h(Dirs("/tmp"), "");
    const std::string longCaption(70, 'c');
    // Blanks stand around the fields, the hex digits are in lower case, and the last line has no
    // line end, yet it must still count. Its eight F digits come back as -1.
    h.write("HV_MAN.CFG", "  1a2b3c4d ,  " + longCaption + "  ,  EDITDIR , EDITFILE  \r\n"
                          "FFFFFFFF,Last");
    h.Load();
    std::vector<ManButtonDef> b = ReadManButtons();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].Icon, 0x1A2B3C4D);
    EXPECT_EQ(b[0].Caption, std::string(64, 'c'));
    EXPECT_EQ(b[0].ComLine, "/tmp/HV_INI CFG=" + h.dir());
    // A line without its keys: a button whose command line lacks the program.
    EXPECT_EQ(b[1].Icon, -1);
    EXPECT_EQ(b[1].Caption, "Last");
    // The leading blank is the one that separates the program from CFG=; with both keys missing
    // nothing stands before it.
    EXPECT_EQ(b[1].ComLine, " CFG=" + h.dir());
}

TEST(ManButtons, NoConfigurationFileGivesNoButtons) {
    hvtest::ConfigHome h(Dirs("/tmp"), "");
    h.Load();
    EXPECT_TRUE(ReadManButtons().empty());
    // The work file must be closed on this path too, where there was nothing to read.
    EXPECT_EQ(hv::GetFileHandle("INIT.TEMP"), nullptr) << "the work file is closed";
}

TEST(ManButtons, ALineLongerThanALineReadIsOneButton) {
    hvtest::ConfigHome h(Dirs("/tmp"), "");
    const std::string caption(240, 'c');
    // The first line is 9 + 240 + 17 = 266 characters long, with its keys after character 249.
    // Were the tail taken for a line of its own, there would be three buttons and the first would
    // lack its program.
    h.write("HV_MAN.CFG", "0000000A," + caption + ",EDITDIR,EDITFILE\r\n0000000B,Next,EDITDIR,EDITFILE\r\n");
    h.Load();
    std::vector<ManButtonDef> b = ReadManButtons();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].Caption, std::string(64, 'c'));
    EXPECT_EQ(b[0].ComLine, "/tmp/HV_INI CFG=" + h.dir());
    EXPECT_EQ(b[1].Caption, "Next");
}

// A file of the demo's sources.
std::string DemoFile(const std::string& name) {
    // A file that cannot be opened gives "", so a wrong name shows up as a failed check in the
    // test that uses it.
    std::ifstream in(std::string(HV_SOURCE_DIR) + "/demo/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ManButtons, TheDemoHomesButtonsEachStartOneProgramOfTheSuite) {
    hvtest::ConfigHome h(DemoFile("home/HV_DIRS.INI"), DemoFile("home/HV_CFG.INI"));
    const std::vector<std::string> suite = {"HVLAUNCH", "HV_ICON", "DISCFEED", "HV_PREV", "HV_INI"};
    for (const std::string& p : suite)
        h.writeRecorder(p);
    h.write("HV_MAN.CFG", DemoFile("home/HV_MAN.CFG"));
    h.Load();
    std::vector<ManButtonDef> b = ReadManButtons();
    ASSERT_EQ(b.size(), suite.size());
    // Every button's icon is one of the demo's ICONSYS icons.
    const std::string icons = DemoFile("icons/icons.list");
    for (const ManButtonDef& button : b) {
        // The blank after the number makes the match end where the number ends in the list.
        EXPECT_NE(icons.find(hv::Long2Hex(button.Icon) + " "), std::string::npos) << button.Caption;
        ASSERT_TRUE(hv::StartManProgram(button.ComLine)) << button.ComLine;
    }
    // Five buttons were started and five different programs must each leave a record, so no two
    // buttons can start the same one.
    for (const std::string& p : suite)
        EXPECT_EQ(h.waitForRecord(p), "CFG=" + h.dir() + "\n") << p;
}

TEST(ManButtons, TheFileIsFoundWhateverItsLetterCase) {
    hvtest::ConfigHome h(Dirs("/tmp"), "");
    h.write("hv_man.cfg", "0000000A,One,EDITDIR,EDITFILE\r\n");
    h.Load();
    EXPECT_EQ(ReadManButtons().size(), 1u);
}

TEST(ManCommandLine, PathsWithABlankAreQuoted) {
    // Both the program's folder and the home hold a blank. The program's path is quoted as a
    // whole, but for CFG= only the value after the equals sign is.
    hvtest::ConfigHome h("PROGDIR=" + std::string("/tmp/hv test prog") + "\r\nPROGFILE=My Tool\r\n", "",
                      "my home");
    h.Load();
    EXPECT_EQ(hv::ManCommandLine("PROGDIR", "PROGFILE"),
              "\"/tmp/hv test prog/My Tool\" CFG=\"" + h.dir() + "\"");
    // This folder lies outside the test's home and would outlive `h` if building the command line
    // made it; remove_all accepts a folder that is not there.
    std::filesystem::remove_all("/tmp/hv test prog");
}

TEST(ManCommandLine, UndefinedKeysContributeNothing) {
    hvtest::ConfigHome h(Dirs("/tmp"), "");
    h.Load();
    // Without a folder not even a separator is written, which leaves the bare file name; without a
    // file name the folder keeps its separator.
    EXPECT_EQ(hv::ManCommandLine("NOSUCHDIR", "EDITFILE"), "HV_INI CFG=" + h.dir());
    EXPECT_EQ(hv::ManCommandLine("EDITDIR", "NOSUCHFILE"), "/tmp/ CFG=" + h.dir());
    EXPECT_EQ(hv::AutoLaunchCommandLine(), h.dir() + "HVLAUNCH CFG=" + h.dir());
}

// A double quote in a value would end the quoted path early and make the
// rest arguments of their own: such a value starts nothing, and says why.
TEST(ManCommandLine, AValueWithADoubleQuoteStartsNothing) {
    // Put between quotes unchecked, the value would read "<home>TOOL" --delete-all "x", which is a
    // program and two arguments. TOOLFILE takes it through a button, HVLaunchName through
    // AutoLaunch, and GOODFILE is the sound value to compare with.
    hvtest::ConfigHome h("TOOLFILE=TOOL\" --delete-all \"x\r\nGOODFILE=TOOL\r\n"
                         "HVLaunchName=TOOL\" --delete-all \"x\r\n",
                         "[GENERAL]\r\nAutoLaunch=yes\r\n", "a home");
    h.writeRecorder("TOOL");
    h.write("HV_MAN.CFG", "0000000A,Tool,HVLaunchDir,TOOLFILE\r\n0000000B,Good,HVLaunchDir,GOODFILE\r\n");
    h.Load();
    std::string refusal;
    EXPECT_EQ(hv::ManCommandLine("HVLaunchDir", "TOOLFILE", &refusal), "");
    EXPECT_NE(refusal.find("The value of TOOLFILE in HV_DIRS.INI holds a double quote"), std::string::npos)
        << refusal;
    ::testing::internal::CaptureStderr();
    std::vector<ManButtonDef> b = ReadManButtons();
    std::string failure;
    EXPECT_FALSE(hv::AutoLaunchIfSet(&failure));
    const std::string console = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(b.size(), 2u);
    // The refused line still makes a button, with an empty command line and the reason, so the
    // button after it keeps its number.
    EXPECT_EQ(b[0].ComLine, "");
    EXPECT_EQ(b[0].Refusal, refusal);
    EXPECT_NE(console.find(refusal), std::string::npos) << console;
    EXPECT_NE(failure.find("The value of HVLaunchName"), std::string::npos) << failure;
    // This has to come before the other button is pressed into service, because that one starts
    // the same TOOL and creates the file.
    EXPECT_FALSE(h.exists("TOOL.args")) << "nothing was started";
    // The other button is as it was.
    EXPECT_EQ(b[1].Refusal, "");
    ASSERT_TRUE(hv::StartManProgram(b[1].ComLine));
    EXPECT_EQ(h.waitForRecord("TOOL"), "CFG=" + h.dir() + "\n");
}

TEST(ManButtonPress, TheMessageNamesTheButtonByTheCRCOfItsNumber) {
    for (int i = 0; i < hv::kMaxManButtons; ++i)
        EXPECT_EQ(hv::ManButtonFromCRC(hv::StringCRC(std::to_string(i)), hv::kMaxManButtons), i);
    EXPECT_EQ(hv::ManButtonFromCRC(hv::StringCRC("11"), hv::kMaxManButtons), -1);
    // With three buttons the valid numbers are 0 to 2.
    EXPECT_EQ(hv::ManButtonFromCRC(hv::StringCRC("3"), 3), -1) << "only buttons that exist";
    EXPECT_EQ(hv::ManButtonFromCRC(0, hv::kMaxManButtons), -1);
}

// AutoLaunch value in HV_CFG.INI (nullptr: no such key), and whether the
// launcher starts.
struct AutoCase {
    // "" writes the key with nothing after the equals sign, while nullptr leaves HV_CFG.INI empty.
    const char* value;
    bool starts;
};

class AutoLaunch : public ::testing::TestWithParam<AutoCase> {};

TEST_P(AutoLaunch, StartsTheLauncherOnlyWhenSwitchedOn) {
    const AutoCase& c = GetParam();
    hvtest::ConfigHome h(Dirs("/tmp"), c.value ? "[GENERAL]\r\nAutoLaunch=" + std::string(c.value) + "\r\n" : "");
    h.writeRecorder("HVLAUNCH");
    h.Load();
    EXPECT_EQ(hv::AutoLaunchIfSet(), c.starts);
    if (c.starts)
        EXPECT_EQ(h.waitForRecord("HVLAUNCH"), "CFG=" + h.dir() + "\n");
    else
        EXPECT_FALSE(h.exists("HVLAUNCH.args")) << "nothing was started";
}

INSTANTIATE_TEST_SUITE_P(Values, AutoLaunch,
                         ::testing::Values(AutoCase{"yes", true}, AutoCase{"True", true}, AutoCase{"1", true},
                                           AutoCase{"Y", true}, AutoCase{"on", false}, AutoCase{"N", false},
                                           AutoCase{"", false}, AutoCase{nullptr, false}));

TEST(StartManProgram, AProgramThatCannotStartGivesOneConsoleLine) {
    hvtest::ConfigHome h(Dirs("/tmp"), "");
    h.Load();
    const std::string cmd = h.dir() + "NOSUCHPROG CFG=" + h.dir();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(hv::StartManProgram(cmd));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Cannot start " + cmd + ": program not found (error 2)\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    // A file written this way is not given the execute permission that writeRecorder sets, so it
    // is found but cannot be run: error 5 instead of 2.
    h.write("NOTEXEC", "not a program\n");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(hv::StartManProgram(h.dir() + "NOTEXEC"));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("not executable (error 5)"), std::string::npos);
}

TEST(StartManProgram, StartsAProgramInAFolderWithABlank) {
    hvtest::ConfigHome h("TOOLFILE=TOOL\r\n", "", "a home");
    h.writeRecorder("TOOL");
    h.Load();
    EXPECT_TRUE(hv::StartManProgram(hv::ManCommandLine("HVLaunchDir", "TOOLFILE")));
    // The quotes are gone by the time the program sees its arguments, and the home with its blank
    // arrives as one argument.
    EXPECT_EQ(h.waitForRecord("TOOL"), "CFG=" + h.dir() + "\n");
}

} // namespace
