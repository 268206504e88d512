// Node definitions of [LOAD] and the command lines the launcher starts.
#include "launcher/Spawn.h"

#include "tests/launcher/LaunchHome.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using hvtest::LaunchHome;

// What the spawn unit did, in order: "box: <text>" or "start: <command line>".
class Recorder {
public:
    Recorder() {
        hv::SetSpawnHooks({[this](std::string_view t) { events.push_back("box: " + std::string(t)); },
                           [this](std::string_view c) {
                               events.push_back("start: " + std::string(c));
                               return result;
                           }});
    }
    ~Recorder() { hv::SetSpawnHooks({}); }
    std::vector<std::string> events;
    uint16_t result = 33;
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

struct SpawnCase {
    const char* name;
    std::string load;                 // body of [LOAD]
    int16_t setNum;                   // 0: SpawnNodes, else SpawnNode(setNum)
    std::vector<std::string> events;  // @H@ stands for the home, LINK is 1A2C
};

class SpawnDefinitions : public ::testing::TestWithParam<SpawnCase> {};

TEST_P(SpawnDefinitions, StartOrReport) {
    const SpawnCase& c = GetParam();
    LaunchHome home("[LOAD]\r\n" + c.load +
                    "\r\n[NODE1]\r\n[NODE2A]\r\n[NODE2B]\r\n[NODE3]\r\n[NODE4]\r\nTasks=2\r\n");
    Recorder r;
    if (c.setNum == 0)
        hv::SpawnNodes(0x1A2C);
    else
        hv::SpawnNode(c.setNum, 0x1A2C);
    std::vector<std::string> want;
    for (const std::string& e : c.events)
        want.push_back(Replace(e, "@H@", home.dir()));
    EXPECT_EQ(r.events, want);
}

// The one box of a reading: what is wrong, then each line (the section's
// first line is line 2 of HV_CFG.INI) with its text.
const std::string kInvalid = "box: Invalid node definition in HV_CFG.INI";
std::string Lines(std::vector<std::pair<int, std::string>> lines) {
    std::string s;
    for (const auto& [n, text] : lines)
        s += "\nline " + std::to_string(n) + ": " + text;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Load, SpawnDefinitions,
    ::testing::Values(
        SpawnCase{"ExactCommandLine", "3=NODE3", 0, {"start: @H@HVSRV 3=NODE3 LINK=1A2C CFG=@H@"}},
        SpawnCase{"BlanksAroundBothParts", "  03 = node3  ", 0, {"start: @H@HVSRV 03=NODE3 LINK=1A2C CFG=@H@"}},
        SpawnCase{"NumberAloneHasAnEmptySection", "3", 0,
                  {"box: Could not open node 3. INI file section [] missing." + Lines({{2, "3"}})}},
        SpawnCase{"MissingSection", "4=NODE9", 0,
                  {"box: Could not open node 4. INI file section [NODE9] missing." + Lines({{2, "4=NODE9"}})}},
        SpawnCase{"InvalidNumbersInOneBox", "abc=NODE1\r\n0=NODE0\r\n=NODE1\r\n33=NODE3\r\n-1=NODE1\r\n65537=NODE1\r\n; 1=NODE1", 0,
                  {kInvalid + Lines({{2, "abc=NODE1"}, {3, "0=NODE0"}, {4, "=NODE1"}, {5, "33=NODE3"}, {6, "-1=NODE1"},
                                     {7, "65537=NODE1"}, {8, "; 1=NODE1"}})}},
        // Nodes read their number as decimal digits; other number texts
        // would start a node that cannot tell its number.
        SpawnCase{"NumbersAreDecimalDigitsOnly", "$1=NODE1\r\n+1=NODE1\r\n1x=NODE1\r\n", 0,
                  {kInvalid + Lines({{2, "$1=NODE1"}, {3, "+1=NODE1"}, {4, "1x=NODE1"}})}},
        // A double quote cannot travel inside a command-line word.
        SpawnCase{"AQuoteInTheSectionNameIsRefused", "1=NO\"DE\r\n", 0, {kInvalid + Lines({{2, "1=NO\"DE"}})}},
        // A long line is one definition, however long its section name.
        SpawnCase{"ALongLineIsOneDefinition", "1=" + std::string(250, 'Q') + "\r\n", 0,
                  {"box: Could not open node 1. INI file section [" + std::string(250, 'Q') + "] missing." +
                   Lines({{2, "1=" + std::string(250, 'Q')}})}},
        SpawnCase{"BlankLinesSkipped", "\r\n   \r\n1=NODE1\r\n\t\r\n", 0, {"start: @H@HVSRV 1=NODE1 LINK=1A2C CFG=@H@"}},
        // Blank lines count for the line numbers; both kinds of bad line
        // share the box, each under what is wrong with it.
        SpawnCase{"BothKindsInOneBoxAfterTheStarts", "\r\nx=NODE1\r\n1=NODE1\r\n5=NODE5\r\n\r\n0=NODE1", 0,
                  {"start: @H@HVSRV 1=NODE1 LINK=1A2C CFG=@H@",
                   kInvalid + Lines({{3, "x=NODE1"}, {7, "0=NODE1"}}) +
                       "\n\nCould not open node 5. INI file section [NODE5] missing." + Lines({{5, "5=NODE5"}})}},
        SpawnCase{"FileOrderAndTwoDefinitionsOfOneNode", "2=NODE2A\r\n1=NODE1\r\n2=NODE2B", 0,
                  {"start: @H@HVSRV 2=NODE2A LINK=1A2C CFG=@H@", "start: @H@HVSRV 1=NODE1 LINK=1A2C CFG=@H@",
                   "start: @H@HVSRV 2=NODE2B LINK=1A2C CFG=@H@"}},
        SpawnCase{"OpenNodeStartsEveryDefinitionOfItsNumber", "2=NODE2A\r\n1=NODE1\r\n02=NODE2B", 2,
                  {"start: @H@HVSRV 2=NODE2A LINK=1A2C CFG=@H@", "start: @H@HVSRV 02=NODE2B LINK=1A2C CFG=@H@"}},
        // Invalid lines are reported on every reading, also for one node.
        SpawnCase{"OpenNodeStillReportsInvalidLines", "x=NODE1\r\n1=NODE1\r\n3=NODE3", 1,
                  {"start: @H@HVSRV 1=NODE1 LINK=1A2C CFG=@H@", kInvalid + Lines({{2, "x=NODE1"}})}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Spawn, TheSectionsLineNumbersCountFromTheTopOfTheFileAndALongListIsCut) {
    std::string load;
    for (int i = 0; i < 25; ++i)
        load += "x" + std::to_string(i) + "=NODE1\r\n";
    LaunchHome home("; the host's nodes\r\n[GENERAL]\r\nAutoLaunch=N\r\n\r\n[LOAD]\r\n" + load + "[NODE1]\r\n");
    Recorder r;
    testing::internal::CaptureStderr();
    hv::SpawnNodes(0x1A2C);
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.events.size(), 1u);
    const std::string& box = r.events[0];
    EXPECT_EQ(box.rfind(kInvalid + "\nline 6: x0=NODE1\nline 7: x1=NODE1\n", 0), 0u) << box;
    EXPECT_NE(box.find("\nline 25: x19=NODE1\n\n... and 5 more lines (each is on the console)."), std::string::npos)
        << box;
    EXPECT_EQ(box.find("x20="), std::string::npos);
    EXPECT_NE(console.find("HV_CFG.INI line 30: x24=NODE1: Invalid node definition in HV_CFG.INI\n"), std::string::npos)
        << console;
}

TEST(Spawn, NoLoadSectionStartsNothing) {
    LaunchHome home("[GENERAL]\r\nAutoLaunch=N\r\n");
    Recorder r;
    hv::SpawnNodes(0x1A2C);
    EXPECT_TRUE(r.events.empty());
}

TEST(Spawn, PathsWithBlanksAreQuoted) {
    LaunchHome home("[LOAD]\r\n3=NODE3\r\n[NODE3]\r\n", "my host");
    Recorder r;
    hv::SpawnNodes(0x00FF);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0], "start: \"" + home.dir() + "HVSRV\" 3=NODE3 LINK=00FF CFG=\"" + home.dir() + "\"");
}

// A double quote in the launcher directory would end the program's word on
// every node's command line and make arguments of the rest of the path.
TEST(Spawn, ALauncherDirectoryWithADoubleQuoteStartsNoNode) {
    LaunchHome home("[LOAD]\r\n3=NODE3\r\n[NODE3]\r\n", "x\" --evil \"y");
    Recorder r;
    testing::internal::CaptureStderr();
    hv::SpawnNodes(0x00FF);
    std::string console = testing::internal::GetCapturedStderr();
    const std::string why = "The value of HVLaunchDir in HV_DIRS.INI holds a double quote, which cannot stand in a "
                            "command line, so no node is started with it: " +
                            home.dir();
    EXPECT_EQ(r.events, std::vector<std::string>{"box: " + why});
    EXPECT_NE(console.find(why), std::string::npos) << console;
}

TEST(Spawn, FailuresAreReportedOnTheConsoleAndKept) {
    LaunchHome home("[LOAD]\r\n3=NODE3\r\n5=NODE3\r\n[NODE3]\r\n");
    Recorder r;
    r.result = 2;
    testing::internal::CaptureStderr();
    hv::SpawnNodes(0x1A2C);
    std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("Error#2 with Node#3\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Error#2 with Node#5\n"), std::string::npos) << console;
    EXPECT_EQ(hv::NodeList[3], 2);
    r.result = 40;
    hv::SpawnNode(3, 0x1A2C);
    EXPECT_EQ(hv::NodeList[3], 40);
}

TEST(Spawn, StartsTheRealProgramHidden) {
    // HVSRV here is a script that records its arguments and environment.
    LaunchHome home("[LOAD]\r\n7=NODE7\r\n[NODE7]\r\n");
    home.write("HVSRV", "#!/bin/sh\nprintf '%s|' \"$@\" \"$HV_SHOW\" > args.txt\n");
    ::chmod(home.path("HVSRV").c_str(), 0755);
    hv::SpawnNodes(0x1A2C);
    ASSERT_GE(hv::NodeList[7], 32);
    for (int i = 0; i < 500 && home.read("args.txt").empty(); ++i)
        ::usleep(10000);
    EXPECT_EQ(home.read("args.txt"), "7=NODE7|LINK=1A2C|CFG=" + home.dir() + "|hidden|");
}

} // namespace
