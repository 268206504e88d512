/*
 * Drives the INI helpers on texts held in RAM files and compares the whole resulting bytes, line
 * ends included. The first tests cover rewriting, reading and extracting in memory. Later ones go
 * through the disk with INI_Load and INI_Close, and then through the configuration lookups, whose
 * home directory comes from the CFG= argument. RAM files live in a registry shared by the whole
 * process, so a test closes what it opens, and the last one also resets the command line.
 */
#include "LabelName.h"
#include "TempDir.h"

#include "common/core/HvIni.h"
#include "common/core/Initools.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace hv;
using hvtest::TempDir;

namespace {
// An INI file in a RAM file, closed at the end of the test.
struct Ini {
    explicit Ini(const std::string& bytes) {
        f = RamOpenFile("TEST.INI", 0, 1, 100000);
        // The write leaves SeekPos at the end of the data and nothing rewinds it, so the INI
        // functions under test have to find their lines from any position.
        f->RF_Write(bytes);
    }
    // Closing by handle matters: two Ini objects can be alive at once under the same name, as in
    // the long line test, and closing by name would take whichever holds the lower slot.
    ~Ini() { RamCloseObject(f); }
    std::string text() const { return std::string(f->Contents()); }
    FileObj f;
};
} // namespace

struct SetCase {
    const char* label;
    std::string before;
    const char* token;
    const char* value;
    std::string after;
};
// GoogleTest finds this by argument-dependent lookup and prints the label where it would otherwise
// dump the bytes of the struct.
inline void PrintTo(const SetCase& c, std::ostream* os) { *os << c.label; }
class SetString : public ::testing::TestWithParam<SetCase> {};
TEST_P(SetString, Rewrites) {
    Ini ini(GetParam().before);
    FileObj before = ini.f;
    // The call may put a new RAM file in place of the old one, so ini.f is read afresh afterwards.
    // The checks below require that the result carries the old name, is the one registered under
    // it, and that no work file stays registered.
    INI_SetString(ini.f, GetParam().token, GetParam().value);
    EXPECT_EQ(ini.text(), GetParam().after) << GetParam().label;
    EXPECT_EQ(ini.f->Name, "TEST.INI");
    EXPECT_EQ(GetFileHandle("TEST.INI"), ini.f);
    EXPECT_EQ(GetFileHandle("INI.TEMP.WRK"), nullptr);
    (void)before;
}
// LabelName turns the labels into test names, so two labels must still differ once their
// punctuation and spaces have become underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SetString,
    ::testing::Values(
        SetCase{"spaces around the key go", "TotalCalls = 5\r\n", "TotalCalls", "6", "TotalCalls=6\r\n"},
        SetCase{"every matching line", "A=1\r\nB=2\r\na=3\r\n", "a", "9", "A=9\r\nB=2\r\na=9\r\n"},
        SetCase{"absent key appended upper-case", "TotalCalls=1\r\n", "UnixStamp", "00000000",
                "TotalCalls=1\r\nUNIXSTAMP=00000000\r\n"},
        SetCase{"empty file", "", "TotalCalls", "1", "TOTALCALLS=1\r\n"},
        SetCase{"blank lines inside stay", "A=1\r\n\r\nB=2\r\n", "B", "3", "A=1\r\n\r\nB=3\r\n"},
        SetCase{"a final blank line stays, the new key after it", "A=1\r\n\r\n", "C", "x",
                "A=1\r\n\r\nC=x\r\n"},
        SetCase{"no final line end", "A=1\r\nB=2", "C", "3", "A=1\r\nB=2\r\nC=3\r\n"},
        SetCase{"value kept as given", "K=old\r\n", "k", " spaced value ", "K= spaced value \r\n"},
        SetCase{"key longer than 32 is compared cut", std::string(40, 'K') + "=1\r\n",
                "KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK", "2", std::string(32, 'K') + "=2\r\n"}),
    hvtest::LabelName());

TEST(LongLines, AreOneLineWhetherReadRewrittenOrExtracted) {
    // Lines longer than the 200 characters a read takes stay whole.
    const std::string comment = std::string(450, ';');
    const std::string longValue = std::string(230, 'v');
    // The final comment has no line end on purpose: appending a key later must first finish that
    // line.
    Ini ini("[LOAD]\r\n" + comment + "\r\n1=NODE1\r\nPath=" + longValue + "\r\n[NEXT]\r\nB=2\r\n" + comment);
    EXPECT_EQ(INI_GetString(ini.f, "Path="), longValue);

    // The section runs from the line after its header up to the next header; neither header is
    // part of the result.
    FileObj ex = INI_ExtractSection(ini.f, "LOAD");
    EXPECT_EQ(ex->Contents(), comment + "\r\n1=NODE1\r\nPath=" + longValue + "\r\n");
    RamCloseObject(ex);

    // A long value is replaced whole, a long comment copied whole, and a key
    // is appended after a long last line.
    INI_SetString(ini.f, "Path", "/short");
    // A new key goes to the end of the file whatever section is there, so this one lands below
    // [NEXT].
    INI_SetString(ini.f, "New", "1");
    EXPECT_EQ(ini.text(), "[LOAD]\r\n" + comment + "\r\n1=NODE1\r\nPath=/short\r\n[NEXT]\r\nB=2\r\n" + comment +
                              "\r\nNEW=1\r\n");

    // Text that follows the 200th character is no key of its own.
    Ini tricky(std::string(200, 'x') + "Path=old\r\n");
    // If the 200-character pieces of a read were taken for lines, the second piece would look like
    // the line Path=old and be rewritten. As one line its key starts with x, so nothing matches
    // and PATH is appended.
    INI_SetString(tricky.f, "Path", "new");
    EXPECT_EQ(tricky.text(), std::string(200, 'x') + "Path=old\r\nPATH=new\r\n");
}

TEST(SetString, RepeatedRewritesAddNoBlankLines) {
    Ini ini("TotalCalls=1\r\nCallsToday=1\r\n");
    // Reading past the last CR LF yields one more empty line. Were it copied out each time, the
    // ten rewrites would leave ten blank lines. UnixStamp is appended in the first pass and must
    // be found again in the other four.
    for (int i = 0; i < 5; ++i) {
        INI_SetString(ini.f, "TotalCalls", std::to_string(i));
        INI_SetString(ini.f, "UnixStamp", "0");
    }
    EXPECT_EQ(ini.text(), "TotalCalls=4\r\nCallsToday=1\r\nUNIXSTAMP=0\r\n");
}

TEST(GetString, FirstLineContainingTheTokenWins) {
    Ini ini("TotalCalls=5\r\nCALLS=7\r\nKEY\r\n;INDEXDIR=C:\\OLD\r\nINDEXDIR=C:\\NEW\r\n");
    // The token may stand anywhere in a line, so CALLS is found inside TotalCalls and gives 5, not
    // 7. Comment lines are not skipped either, which is why INDEXDIR= below gives the old path.
    EXPECT_EQ(INI_GetString(ini.f, "CALLS"), "5");
    // The line is found but has no equals sign, which gives the same empty result as a missing
    // key.
    EXPECT_EQ(INI_GetString(ini.f, "KEY"), "");
    EXPECT_EQ(INI_GetString(ini.f, "INDEXDIR="), "C:\\OLD");
    EXPECT_EQ(INI_GetString(ini.f, "missing"), "");
}

TEST(Sections, IsSectionAndExtract) {
    Ini ini("[LOAD]\r\n1=NODE1\r\n [x] stays\r\n[NEXT]\r\nA=1\r\n[LAST]\r\nz=9\r\n");
    EXPECT_TRUE(INI_IsSection(ini.f, "load"));
    // The indented [x] counts as a section here, yet it does not end the extraction of LOAD below,
    // where only a bracket in the first column does.
    EXPECT_TRUE(INI_IsSection(ini.f, "x"));
    EXPECT_FALSE(INI_IsSection(ini.f, "none"));

    FileObj ex = INI_ExtractSection(ini.f, "load");
    EXPECT_EQ(ex->Contents(), "1=NODE1\r\n [x] stays\r\n");
    // The extract is handed over positioned at its end; a caller that wants to read its lines must
    // seek to 0 first.
    EXPECT_EQ(ex->SeekPos, ex->ActiveSize);
    EXPECT_EQ(ex->Name.rfind("EXTRACT.", 0), 0u);
    RamCloseObject(ex);

    FileObj last = INI_ExtractSection(ini.f, "LAST");
    EXPECT_EQ(last->Contents(), "z=9\r\n\r\n"); // the empty line read after the final CR LF
    RamCloseObject(last);

    // An unknown section still yields a registered file, only an empty one, so the caller has to
    // close it like the others.
    FileObj none = INI_ExtractSection(ini.f, "NONE");
    EXPECT_EQ(none->ActiveSize, 0);
    RamCloseObject(none);
}

TEST(LoadClose, RoundTripThroughTheDisk) {
    TempDir t;
    t.write("CALLSTAT.INI", "TotalCalls=1\r\n");
    // The lower-case path must find the upper-case file, and the close below must write back to
    // that same file.
    FileObj f = INI_Load(t / "callstat.ini").value();
    EXPECT_EQ(f->Name, "INI.TEMP.0");
    INI_SetString(f, "TotalCalls", "2");
    EXPECT_EQ(t.read("CALLSTAT.INI"), "TotalCalls=1\r\n"); // nothing on disk before the close
    EXPECT_TRUE(INI_Close(f, t / "callstat.ini"));
    EXPECT_EQ(t.read("CALLSTAT.INI"), "TotalCalls=2\r\n");
    EXPECT_FALSE(t.exists("callstat.ini") && !t.exists("CALLSTAT.INI"));
    EXPECT_EQ(GetFileHandle("INI.TEMP.0"), nullptr);

    // A missing file is not a load failure: value() holds a file that can be closed as usual.
    FileObj e = INI_Load(t / "none.ini").value();
    EXPECT_TRUE(INI_Close(e, t / "none.ini"));
    EXPECT_EQ(t.read("none.ini"), "");
}

struct HomeCase {
    const char* label;
    std::vector<std::string> args;
    const char* home;
};
inline void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.label; }
class HomeDir : public ::testing::TestWithParam<HomeCase> {};
TEST_P(HomeDir, FromArguments) {
    // Without a CFG= argument the home is the directory part of the program path. The result ends
    // in a separator, added where the value has none, so CFG=/a followed by CFG=/b gives /b/.
    EXPECT_EQ(HomeDirFrom("/opt/Host/HV_MAN", GetParam().args), GetParam().home) << GetParam().label;
}
INSTANTIATE_TEST_SUITE_P(
    Table, HomeDir,
    ::testing::Values(HomeCase{"none", {}, "/opt/Host/"},
                      HomeCase{"lower case key, case of the value kept", {"cfg=/srv/Host"}, "/srv/Host/"},
                      HomeCase{"text before CFG= ignored", {"/CFG=/srv/host/"}, "/srv/host/"},
                      HomeCase{"last one wins", {"CFG=/a", "x", "CFG=/b"}, "/b/"},
                      HomeCase{"backslashes become separators", {"CFG=C:\\HOST\\"}, "C:/HOST/"},
                      HomeCase{"spaces inside a quoted value", {"CFG=/srv/my host/"}, "/srv/my host/"},
                      HomeCase{"other arguments", {"3=NODE3", "LINK=1A2C"}, "/opt/Host/"}));

TEST(Configuration, LookupsOfTheHome) {
    TempDir t;
    // A launch directory far beyond the 64 characters of the host's LibDir,
    // in a line longer than a line read: kept whole.
    std::string launch = "harborvue";
    // Each level is named after the length so far: 9 characters become 25, then 42, and the loop
    // stops at 308. No single name exceeds 18 characters, so the path is long without breaking the
    // limit on one file name.
    while (launch.size() < 300)
        launch += "/operator-home-" + std::to_string(launch.size());
    // XINDEXDIR stands first so that a search for INDEXDIR= meets it before the real key. The
    // blanks around the DATADIR value must be dropped, while the blank before the equals sign
    // makes SPACED count as absent.
    t.write("HV_DIRS.INI", "XINDEXDIR=" + (t / "old") + "\r\nINDEXDIR=" + (t / "new") +
                               "\r\nSPACED = x\r\nDATADIR=  " + (t / "data/deep") + "  \r\nHVLaunchName=HVLAUNCH\r\n"
                               "HVLAUNCHDIR=" + (t / launch) + "\r\n");
    t.write("HV_CFG.INI", "[GENERAL]\r\nAutoLaunch=yes\r\nB1=True\r\nB2=1\r\nB3=on\r\nB4=N\r\n");
    // Must come before Load_HV_INI, since CFG= decides which directory the two files are read
    // from.
    SetCommandLine({"CFG=" + t.dir()});
    Load_HV_INI();
    EXPECT_EQ(HV_GetDir("INDEXDIR"), t / "old/"); // the first line containing the key wins
    // The test never makes this directory itself; the configuration code has to create it.
    EXPECT_TRUE(std::filesystem::is_directory(t / "old"));
    EXPECT_EQ(HV_GetDir("SPACED"), "");
    EXPECT_EQ(HV_GetDir("datadir"), t / "data/deep/");
    EXPECT_TRUE(std::filesystem::is_directory(t / "data/deep"));
    // Unlike a directory, a file value comes back without an added separator.
    EXPECT_EQ(HV_GetFile("HVLAUNCHNAME"), "HVLAUNCH");
    EXPECT_EQ(HV_GetDir("HVLAUNCHDIR"), t / (launch + "/"));
    EXPECT_TRUE(std::filesystem::is_directory(t / launch));
    EXPECT_EQ(HV_GetFile("missing"), "");
    EXPECT_TRUE(HV_GetVarBool("AutoLaunch"));
    EXPECT_TRUE(HV_GetVarBool("b1"));
    EXPECT_TRUE(HV_GetVarBool("B2"));
    // Of the values tried, yes, True and 1 count as true; on, N and an absent key count as false.
    EXPECT_FALSE(HV_GetVarBool("B3"));
    EXPECT_FALSE(HV_GetVarBool("B4"));
    EXPECT_FALSE(HV_GetVarBool("B5"));
    // Loading leaves both files open in globals, so they are closed here to free their registry
    // slots.
    RamCloseObject(DirFile);
    RamCloseObject(CfgFile);
    // The command line is process-wide; without this, later tests would still see this CFG=
    // directory.
    SetCommandLine(std::vector<std::string>{});
}
