/*
 * Checks how the INI editor turns a file into text and back, without any window. ReadIniFile fills
 * an IniFileText, whose ReadOnly and Why tell that the text must not be saved and for what reason,
 * or it returns false with the reason in err. WriteIniFile saves the whole text, with a bare LF as
 * CR LF, or leaves the old file alone. The size limit counts the bytes as saved, so line ends can
 * push a text over it. The write fault set by one test outlasts it unless it is put back to -1.
 */
#include "inieditor/IniText.h"

#include "common/core/SafeWrite.h"
#include "tests/common/core/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using hv::IniFileText;
using hv::ReadIniFile;
using hv::WriteIniFile;

// Every byte but 0, CR and LF, in lines of 60 with CR LF ends; the last
// line has no line end.
std::string EveryByteFile() {
    std::string s = "[SECTION]\r\n";
    int col = 0;
    // Starts at 1, as a zero byte would make the file read-only. 253 bytes are left without CR and
    // LF: four full lines of 60 and 13 on a fifth.
    for (int b = 1; b < 256; ++b) {
        if (b == '\r' || b == '\n')
            continue;
        s += char(b);
        if (++col % 60 == 0)
            s += "\r\n";
    }
    return s + "\r\nLast=\xE9t\xE9";
}

TEST(IniText, AnUnchangedFileIsSavedBackByteForByte) {
    hvtest::TempDir d;
    const std::string bytes = EveryByteFile();
    d.write("HV_CFG.INI", bytes);
    IniFileText f;
    std::string err;
    ASSERT_TRUE(ReadIniFile(d / "HV_CFG.INI", f, err)) << err;
    EXPECT_FALSE(f.ReadOnly);
    EXPECT_EQ(f.Text, bytes);
    ASSERT_TRUE(WriteIniFile(d / "HV_CFG.INI", f.Text, err)) << err;
    EXPECT_EQ(d.read("HV_CFG.INI"), bytes);
}

// Text of the text area, and the bytes it is saved as.
struct LineEndCase {
    const char* text;
    const char* saved;
};
class IniLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(IniLineEnds, AreSavedAsCRLF) {
    EXPECT_EQ(hv::IniFileBytes(GetParam().text), GetParam().saved);
    EXPECT_EQ(hv::IniTextFits(GetParam().text), true);
}

// The last three cases hold the rule: an LF gets a CR unless one stands before it, so CR LF LF
// gains one byte and not two, and a CR alone is kept as it is.
INSTANTIATE_TEST_SUITE_P(Cases, IniLineEnds,
                         ::testing::Values(LineEndCase{"", ""}, LineEndCase{"A=1", "A=1"},
                                           LineEndCase{"A=1\r\nB=2\r\n", "A=1\r\nB=2\r\n"},
                                           LineEndCase{"A=1\nB=2\n", "A=1\r\nB=2\r\n"},
                                           LineEndCase{"\n\n", "\r\n\r\n"},
                                           LineEndCase{"A=1\r\n\nB", "A=1\r\n\r\nB"},
                                           LineEndCase{"A=1\rB=2", "A=1\rB=2"}));

TEST(IniText, AFileTheTextAreaHoldsIsOpenedForEditing) {
    hvtest::TempDir d;
    // 31997 characters and a CR LF make 31999, the longest text that can still be saved: the limit
    // itself is allowed.
    d.write("FULL.INI", std::string(hv::kIniMaxText - 2, 'x') + "\r\n");
    IniFileText f;
    std::string err;
    ASSERT_TRUE(ReadIniFile(d / "FULL.INI", f, err));
    EXPECT_FALSE(f.ReadOnly);
    EXPECT_EQ(f.Text.size(), hv::kIniMaxText);
    EXPECT_TRUE(f.Why.empty());
}

// File contents, and what the editor makes of them.
struct LongCase {
    const char* what;
    std::string bytes;
    size_t textSize;
};
class IniLongFile : public ::testing::TestWithParam<LongCase> {};

TEST_P(IniLongFile, IsOpenedForReadingOnlyAndNeverSavedCut) {
    const LongCase& c = GetParam();
    hvtest::TempDir d;
    d.write("BIG.INI", c.bytes);
    IniFileText f;
    std::string err;
    ASSERT_TRUE(ReadIniFile(d / "BIG.INI", f, err)) << err;
    EXPECT_TRUE(f.ReadOnly) << c.what;
    EXPECT_EQ(f.Text.size(), c.textSize) << c.what;
    EXPECT_TRUE(f.Text == c.bytes.substr(0, c.textSize)) << c.what; // (not printed: too long)
    EXPECT_NE(hv::IniReadOnlyMessage(d / "BIG.INI", f.Why).find("cannot be saved from this editor"),
              std::string::npos);
}

TEST(IniText, ATextLongerThanTheAreaHoldsIsNeverWrittenInPart) {
    hvtest::TempDir d;
    d.write("BIG.INI", "A=1\r\n");
    std::string err;
    EXPECT_FALSE(WriteIniFile(d / "BIG.INI", std::string(hv::kIniMaxText + 1, 'x'), err));
    EXPECT_EQ(err, "The text is longer than 31999 characters");
    // This text is 31999 characters long, but its LF has no CR and would be saved as two bytes,
    // 32000 in all. One character less, as below, comes to exactly 31999 and is written.
    EXPECT_FALSE(WriteIniFile(d / "BIG.INI", std::string(hv::kIniMaxText - 1, 'x') + "\n", err))
        << "the LF gets its CR";
    EXPECT_EQ(d.read("BIG.INI"), "A=1\r\n");
    EXPECT_TRUE(WriteIniFile(d / "BIG.INI", std::string(hv::kIniMaxText - 2, 'x') + "\n", err));
    EXPECT_EQ(d.read("BIG.INI").size(), hv::kIniMaxText);
}

std::string LfLines(size_t bytes) { // lines "x\n": each grows by one byte once saved
    std::string s;
    // Stops at the first length of at least `bytes`: 30000 gives 15000 lines, which would be saved
    // as 45000 bytes, over the limit though the file itself is under it.
    while (s.size() < bytes)
        s += "x\n";
    return s;
}

// The zero byte case gives its length, 11, because a string built from the literal alone would end
// at the zero. The text shown is the 5 bytes before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniLongFile,
    ::testing::Values(LongCase{"one byte over", std::string(hv::kIniMaxText + 1, 'x'), hv::kIniMaxText + 1},
                      LongCase{"short, but long with CR LF", LfLines(30000), 30000},
                      LongCase{"the buffer exactly", std::string(hv::kIniReadBuffer, 'y'), hv::kIniReadBuffer},
                      LongCase{"beyond the buffer", std::string(hv::kIniReadBuffer + 5000, 'z'), hv::kIniReadBuffer},
                      LongCase{"a zero byte", std::string("A=1\r\n\0B=2\r\n", 11), 5}));

TEST(IniText, AZeroByteIsNamedAsTheReason) {
    hvtest::TempDir d;
    d.write("Z.INI", std::string("A=1\0", 4));
    IniFileText f;
    std::string err;
    ASSERT_TRUE(ReadIniFile(d / "Z.INI", f, err));
    EXPECT_TRUE(f.ReadOnly);
    EXPECT_EQ(f.Why, "it holds a zero byte, which the text area cannot show");
}

TEST(IniText, AnUnreadableFileGivesTheReasonAndLeavesTheTextAlone) {
    hvtest::TempDir d;
    // The text starts as "kept" and one object goes through all the failed reads, so a read that
    // touched it before failing would show at the end.
    IniFileText f{"kept", false, {}};
    std::string err;
    EXPECT_FALSE(ReadIniFile(d / "MISSING.INI", f, err));
    EXPECT_EQ(err, "No such file or directory");
    EXPECT_FALSE(ReadIniFile(d.dir(), f, err));
    EXPECT_EQ(err, "Is a directory");
    // Opening a pipe for reading normally waits for a writer, and none comes here: without the
    // check of the file's kind the test would hang.
    const std::string fifo = d / "PIPE.INI";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadIniFile(fifo, f, err)) << "a pipe is refused, not waited on";
    EXPECT_EQ(err, "Not a regular file");
    // Root reads a file whatever its mode, so the refusal can be tested only as another user.
    if (::geteuid() != 0) {
        d.write("LOCKED.INI", "A=1\r\n");
        ::chmod((d / "LOCKED.INI").c_str(), 0);
        EXPECT_FALSE(ReadIniFile(d / "LOCKED.INI", f, err));
        EXPECT_EQ(err, "Permission denied");
    }
    EXPECT_EQ(f.Text, "kept");
    EXPECT_EQ(hv::IniOpenErrorMessage("/h/X.INI", "Permission denied"), "Cannot open /h/X.INI\nPermission denied");
}

TEST(IniText, AFileIsFoundWhateverItsLetterCase) {
    hvtest::TempDir d;
    d.write("hv_cfg.ini", "A=1\r\n");
    IniFileText f;
    std::string err;
    ASSERT_TRUE(ReadIniFile(d / "HV_CFG.INI", f, err)) << err;
    EXPECT_EQ(f.Text, "A=1\r\n");
    // Saved under the name in another case, the existing file is replaced.
    ASSERT_TRUE(WriteIniFile(d / "HV_CFG.INI", "A=2\r\n", err)) << err;
    EXPECT_EQ(d.read("hv_cfg.ini"), "A=2\r\n");
    EXPECT_FALSE(d.exists("HV_CFG.INI"));
}

TEST(IniText, AFailedSaveLeavesTheOldFile) {
    hvtest::TempDir d;
    d.write("HV_CFG.INI", "A=1\r\n");
    std::string err;
    hv::SetWriteFaultForTesting(2);
    EXPECT_FALSE(WriteIniFile(d / "HV_CFG.INI", "A=2\r\nB=3\r\n", err));
    // Switched off before the next save, which must fail for its missing folder and not for the
    // fault.
    hv::SetWriteFaultForTesting(-1);
    EXPECT_EQ(err, "No space left on device");
    EXPECT_EQ(d.read("HV_CFG.INI"), "A=1\r\n");
    EXPECT_FALSE(WriteIniFile(d / "NODIR/X.INI", "A=1", err));
    EXPECT_EQ(err, "No such file or directory");
    EXPECT_EQ(hv::IniSaveErrorMessage("/h/X.INI", "Disk full"),
              "Cannot save /h/X.INI\nDisk full\nThe file was left as it was.");
}

TEST(IniText, CaptionsAndThePresetName) {
    EXPECT_EQ(hv::IniCaption(""), "Harborvue INI Editor - NEW FILE");
    EXPECT_EQ(hv::IniCaption("/srv/Host/hv_cfg.ini"), "Harborvue INI Editor - HV_CFG.INI");
    EXPECT_EQ(hv::IniCaption("C:\\HOST\\HV_CFG.INI"), "Harborvue INI Editor - HV_CFG.INI");
    // The directory keeps its letter case: only the name is upper-cased.
    EXPECT_EQ(hv::IniPresetName("/srv/Host/hv_cfg.ini"), "/srv/Host/HV_CFG.INI");
    EXPECT_EQ(hv::IniPresetName(""), "");
}

} // namespace
