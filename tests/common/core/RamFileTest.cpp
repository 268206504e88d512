#include "LabelName.h"
#include "TempDir.h"

#include "common/core/Initools.h"
#include "common/core/RamFile.h"

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>

#include <cerrno>

using namespace hv;
using hvtest::TempDir;

namespace {
// A registered RAM file holding `bytes`, closed again at the end of the test.
struct Ram {
    explicit Ram(const std::string& bytes, const std::string& name = "TEST.RAM", int32_t max = 100000)
        : name_(name) {
        f = RamOpenFile(name, 0, 1, max);
        f->RF_Write(bytes);
        f->RF_Seek(0);
    }
    ~Ram() { RamCloseFile(name_); }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::string l;
        while (!f->RF_EOF()) {
            f->RF_ReadLn(l);
            out.push_back(l);
        }
        return out;
    }
    FileObj f;
    std::string name_;
};
using Lines = std::vector<std::string>;
} // namespace

struct LineCase {
    const char* label;
    std::string bytes;
    Lines expected;
};
inline void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }
class ReadLines : public ::testing::TestWithParam<LineCase> {};
TEST_P(ReadLines, UntilEof) {
    Ram r(GetParam().bytes);
    EXPECT_EQ(r.lines(), GetParam().expected) << GetParam().label;
}
INSTANTIATE_TEST_SUITE_P(
    Table, ReadLines,
    ::testing::Values(
        LineCase{"crlf", "A\r\n\r\nB\r\n", {"A", "", "B", ""}},
        // The CR at position 0 is never tested, so the first read returns the second line.
        LineCase{"leading crlf", "\r\nX\r\nY", {"X", "Y"}},
        LineCase{"lf only", "one\ntwo\nthree", {"onetwothree"}},
        LineCase{"no final end", "A\r\nB", {"A", "B"}},
        LineCase{"empty", "", {}},
        // A line of exactly 200 characters steps over its CR as any other.
        LineCase{"200 chars", std::string(200, 'a') + "\r\nB\r\n", {std::string(200, 'a'), "B", ""}},
        // Longer lines come in pieces of 200 without losing a byte.
        LineCase{"450 chars",
                 std::string(200, 'a') + std::string(200, 'b') + std::string(50, 'c') + "\r\nZ",
                 {std::string(200, 'a'), std::string(200, 'b'), std::string(50, 'c'), "Z"}}),
    hvtest::LabelName());

TEST(RamFile, ReadLnReturnsLineStartAndEmptyAtEnd) {
    Ram r("AB\r\nCD\r\n");
    std::string l;
    EXPECT_EQ(r.f->RF_ReadLn(l), 0);
    EXPECT_EQ(r.f->RF_ReadLn(l), 3);
    EXPECT_EQ(l, "CD");
    r.f->RF_Seek(100);
    EXPECT_EQ(r.f->RF_ReadLn(l), 100);
    EXPECT_EQ(l, "");
    EXPECT_EQ(r.f->SeekPos, 100);
}

TEST(RamFile, ReadLnStepsOverTheLineAndOneMore) {
    // bytes, SeekPos after each read until the end
    struct Case {
        std::string bytes;
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        {"AB\r\nCD", {3, 7}},                 // the last line, without CR: L + 1 past its start
        {"AB\r\nCD\r\n", {3, 7, 9}},          // the LF after the last CR reads as one more empty line
        {"X", {2}},                           // a single byte
        {std::string(200, 'a'), {201}},       // a last line of exactly 200 characters
        {"one\ntwo", {8}},                    // LF-only ends: one line
    };
    for (const Case& c : cases) {
        Ram r(c.bytes);
        std::vector<int32_t> got;
        std::string l;
        while (!r.f->RF_EOF()) {
            r.f->RF_ReadLn(l);
            got.push_back(r.f->SeekPos);
        }
        EXPECT_EQ(got, c.after) << c.bytes;
        EXPECT_TRUE(r.f->RF_LineEnded());
        EXPECT_EQ(r.f->RF_GetCurLine(), 1); // at the end of the data
        const int32_t end = r.f->SeekPos;
        EXPECT_EQ(r.f->RF_ReadLn(l), end); // nothing more: empty, SeekPos stays
        EXPECT_EQ(l, "");
        EXPECT_EQ(r.f->SeekPos, end);
    }
}

TEST(RamFile, LineNumbers) {
    Ram r("\r\nX\r\nY\r\n");
    EXPECT_EQ(r.f->RF_LineCount(), 4);
    r.f->RF_SeekLine(0);
    EXPECT_EQ(r.f->SeekPos, 0);
    r.f->RF_SeekLine(99);
    EXPECT_EQ(r.f->SeekPos, 0);
    r.f->RF_SeekLine(3);
    EXPECT_EQ(r.f->SeekPos, 4); // just after the second CR
    EXPECT_EQ(r.f->RF_GetCurLine(), 3);
    r.f->RF_Seek(r.f->ActiveSize);
    EXPECT_EQ(r.f->RF_GetCurLine(), 1);
}

TEST(RamFile, SeekTextFindsFromTheCurrentLine) {
    Ram r("[LOAD]\r\n1=NODE1\r\n[NODE1]\r\nCallEvery=5\r\n");
    EXPECT_TRUE(r.f->RF_SeekText("  callevery "));
    std::string l;
    r.f->RF_ReadLn(l);
    EXPECT_EQ(l, "CallEvery=5");
    r.f->RF_Seek(0);
    EXPECT_FALSE(r.f->RF_SeekText("   "));
    EXPECT_FALSE(r.f->RF_SeekText("absent"));
    // From the middle of line 3 the search starts at line 3's beginning.
    r.f->RF_SeekLine(3);
    r.f->SeekPos += 2;
    EXPECT_TRUE(r.f->RF_SeekText("[node1]"));
    EXPECT_EQ(r.f->RF_GetCurLine(), 3);
    r.f->RF_SeekLine(4);
    EXPECT_FALSE(r.f->RF_SeekText("[LOAD]"));
}

TEST(RamFile, SeekTextLandsOnTheMatchingLineAfterALongOne) {
    // A comment line of 450 characters is read in three pieces, but is one line.
    Ram r(std::string(450, ';') + "\r\nINDEXDIR=/srv/index\r\n" + std::string(230, 'x') + "KEY=1\r\n");
    EXPECT_TRUE(r.f->RF_SeekText("INDEXDIR="));
    EXPECT_EQ(r.f->RF_GetCurLine(), 2);
    std::string l;
    r.f->RF_ReadLn(l);
    EXPECT_EQ(l, "INDEXDIR=/srv/index");
    // A match in a later piece of a long line finds the line's start.
    r.f->RF_Seek(0);
    EXPECT_TRUE(r.f->RF_SeekText("KEY=1"));
    EXPECT_EQ(r.f->SeekPos, 451 + 21); // just after the CR that ends line 2
}

TEST(RamFile, RecordsByElement) {
    FileObj f = RamOpenFile("RECS", 0, 8, 1000);
    EXPECT_EQ(f->DataSize, 128);
    uint8_t rec[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 3; ++i) {
        rec[0] = uint8_t(i);
        ASSERT_TRUE(f->RF_BlockWrite(rec, 1));
    }
    EXPECT_EQ(f->RF_FileSize(), 3);
    f->RF_Seek(1);
    uint8_t back[16] = {};
    EXPECT_EQ(f->RF_BlockRead(back, 2), 2);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[8], 2);
    EXPECT_EQ(f->RF_BlockRead(back, 1), 0);
    RamCloseFile("recs");
}

TEST(RamFile, GrowthIsExactAndStopsAtTheLimitWithoutHalfWrites) {
    FileObj f = RamOpenFile("GROW", 128, 1, 200); // TopSize 2248
    EXPECT_EQ(f->TopSize, 2248);
    f->RF_Write(std::string(126, 'x'));
    EXPECT_EQ(f->DataSize, 131); // ActiveSize 0 + 126 + 5
    f->RF_Write("ab");
    EXPECT_EQ(f->DataSize, 133); // 126 + 2 + 5
    ASSERT_EQ(f->ActiveSize, 128);
    std::string big(3000, 'y');
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f->RF_Write(big));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("--------------- ERROR ---"), std::string::npos);
    EXPECT_EQ(f->ActiveSize, 128);
    EXPECT_EQ(f->DataSize, 133);
    EXPECT_EQ(f->SeekPos, 128);
    EXPECT_EQ(f->Contents(), std::string(126, 'x') + "ab");
    RamCloseFile("GROW");
}

TEST(Registry, DuplicatesCutNamesAndClosing) {
    testing::internal::CaptureStderr();
    FileObj a = RamOpenFile("dup.name", 0, 1, 0);
    FileObj b = RamOpenFile("DUP.NAME", 0, 1, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("FILE ALREADY LOADED DUP.NAME"), std::string::npos);
    EXPECT_EQ(GetFileHandle("Dup.Name"), a);
    RamCloseFile("DUP.NAME");
    EXPECT_EQ(GetFileHandle("DUP.NAME"), b);
    RamCloseFile("DUP.NAME");
    EXPECT_EQ(GetFileHandle("DUP.NAME"), nullptr);
    RamCloseFile("never.opened");

    std::string longName(70, 'q');
    RamOpenFile(longName, 0, 1, 0);
    EXPECT_EQ(FindFile(longName), kNotRegistered);
    EXPECT_NE(FindFile(std::string(64, 'Q')), kNotRegistered);
    RamCloseFile(std::string(64, 'Q'));
}

TEST(Registry, ARenamedFileIsFoundByItsNewNameOnly) {
    FileObj a = RamOpenFile("FIRST", 0, 1, 0);
    FileObj b = RamOpenFile("SECOND", 0, 1, 0);
    RamRenameFile(b, "first");
    EXPECT_EQ(b->Name, "FIRST");
    EXPECT_EQ(FindFile("SECOND"), kNotRegistered);
    EXPECT_EQ(GetFileHandle("FIRST"), a); // the lower slot of the two
    RamCloseObject(a);
    EXPECT_EQ(GetFileHandle("FIRST"), b);
    RamCloseFile("FIRST");
    EXPECT_EQ(FindFile("FIRST"), kNotRegistered);

    // INI_SetString puts a new file in place of the old under its name.
    FileObj ini = RamOpenFile("SOME.INI", 0, 1, 10000);
    ini->RF_Write("A=1\r\n");
    INI_SetString(ini, "B", "2");
    EXPECT_EQ(GetFileHandle("SOME.INI"), ini);
    EXPECT_EQ(FindFile("INI.TEMP.WRK"), kNotRegistered);
    RamCloseObject(ini);
    EXPECT_EQ(FindFile("SOME.INI"), kNotRegistered);
}

TEST(Registry, UniqueNamesNeverCollide) {
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        names.push_back(UniqueRamFileName("EXTRACT.", 5));
        RamOpenFile(names.back(), 0, 1, 0);
    }
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            EXPECT_NE(names[size_t(i)], names[size_t(j)]);
    for (auto& n : names)
        RamCloseFile(n);
}

TEST(RegistryDeathTest, The251stFileDumpsTheRegistryAndFails) {
    TempDir t;
    EXPECT_EXIT(
        {
            if (::chdir(t.dir().c_str()) != 0)
                std::exit(99);
            for (int i = 0; i < 251; ++i)
                RamOpenFile("F" + std::to_string(i), 0, 1, 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Dumping");
    std::string dump = t.read("FASTDUMP.TXT");
    EXPECT_NE(dump.find("@  1 \"F0\"\r\n"), std::string::npos);
    EXPECT_NE(dump.find("@250 \"F249\"\r\n"), std::string::npos);
}

TEST(DiskFiles, LoadWriteAppend) {
    TempDir t;
    t.write("In.Txt", "line1\r\nline2\r\n");
    FileObj f = RamOpenFile("DISK", 0, 4, 100000);
    EXPECT_TRUE(f->RF_LoadFile(t / "IN.TXT"));
    EXPECT_EQ(f->ElementSize, 4);
    EXPECT_EQ(f->Contents(), "line1\r\nline2\r\n");
    EXPECT_TRUE(f->RF_WriteFile(t / "out.txt"));
    EXPECT_EQ(t.read("out.txt"), "line1\r\nline2\r\n");
    EXPECT_TRUE(f->RF_WriteFileAppend(t / "out.txt"));
    EXPECT_EQ(t.read("out.txt"), "line1\r\nline2\r\nline1\r\nline2\r\n");

    EXPECT_TRUE(f->RF_LoadFile(t / "missing.txt"));
    EXPECT_EQ(f->ActiveSize, 0);
    EXPECT_EQ(f->ElementSize, 4);
    EXPECT_TRUE(f->RF_WriteFileAppend(t / "out.txt"));
    EXPECT_EQ(t.read("out.txt").size(), 28u);
    EXPECT_TRUE(f->RF_WriteFile(t / "out.txt"));
    EXPECT_EQ(t.read("out.txt"), "");
    RamCloseFile("DISK");
}

TEST(DiskFiles, AWindowReadsOnKeepingTheByteBeforeSeekPos) {
    TempDir t;
    // Offsets: ONE 0, TWO 5, THREE 10, A-LONGER-LINE 17; 32 bytes.
    t.write("List.Bbs", "ONE\r\nTWO\r\nTHREE\r\nA-LONGER-LINE\r\n");
    FileObj f = RamOpenFile("WINDOW", 0, 1, 1000);
    ASSERT_TRUE(f->RF_LoadWindow(t / "LIST.BBS", 8));
    EXPECT_EQ(f->RF_SourceSize(), 32);
    // start in the disk file, SeekPos before reading on, the window after it
    struct Step {
        int64_t start;
        int32_t seekBefore, seekAfter;
        std::string window;
        bool read, more;
    };
    const Step steps[] = {
        {3, 4, 1, "\r\nTWO\r\nT", true, true},        // the CR before the LF stays
        {10, 8, 1, "THREE\r\nA", true, true},           // all read: one byte kept
        {10, 1, 1, "THREE\r\nA-LONGER-", true, true},   // nothing read: the window doubles
        {25, 16, 1, "-LINE\r\n", true, false},          // the end of the file
        {25, 1, 1, "-LINE\r\n", false, false},
    };
    EXPECT_EQ(f->Contents(), "ONE\r\nTWO");
    EXPECT_TRUE(f->RF_MoreToRead());
    for (const Step& s : steps) {
        f->SeekPos = s.seekBefore;
        EXPECT_EQ(f->RF_NextWindow(), s.read) << s.window;
        EXPECT_EQ(f->RF_WindowStart(), s.start) << s.window;
        EXPECT_EQ(f->SeekPos, s.seekAfter) << s.window;
        EXPECT_EQ(f->Contents(), s.window);
        EXPECT_EQ(f->RF_MoreToRead(), s.more) << s.window;
    }
    EXPECT_EQ(f->RF_WindowError(), 0);
    // Loading the file whole ends the window.
    EXPECT_TRUE(f->RF_LoadFile(t / "List.Bbs"));
    EXPECT_EQ(f->RF_WindowStart(), 0);
    EXPECT_FALSE(f->RF_MoreToRead());
    EXPECT_EQ(f->ActiveSize, 32);
    RamCloseObject(f);
}

TEST(DiskFiles, LoadingBeyondTheGrowthLimitIsRefusedNotCut) {
    TempDir t;
    t.write("big.lst", std::string(5000, 'b'));
    FileObj f = RamOpenFile("SMALL", 128, 1, 1000); // TopSize 3048
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f->RF_LoadFile(t / "big.lst"));
    EXPECT_EQ(errno, EFBIG);
    // The growth error alone would not say which file or what limit.
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  t / "big.lst" + " is 5000 bytes, larger than the 3048 bytes it may have here; not loaded"),
              std::string::npos);
    EXPECT_EQ(f->ActiveSize, 0);
    // Nor does a pipe in the file's place keep the load waiting.
    ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(f->RF_LoadFile(t / "pipe"));
    RamCloseFile("SMALL");

    FileObj g = RamOpenFile("SIZED", 5000, 1, 5000);
    EXPECT_TRUE(g->RF_LoadFile(t / "big.lst"));
    EXPECT_EQ(g->ActiveSize, 5000);
    RamCloseFile("SIZED");
}
