// The import's line rules and the import loop over real files.
#include "ImportFixture.h"

#include "common/core/Pump.h"
#include "common/core/RamFile.h"
#include "common/core/TarnTool.h"
#include "importer/Import.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <ctime>

using namespace hv;
using hvtest::AreaHome;
using hvtest::Entry;

namespace {
// Columns: 1-12 name, 13 space, then a size column and an MM-DD-YY date
// column in either of the two alignments some lists use.
const std::string kSizeDate23 = "HARBOUR.TXT      12345 03-15-95 Tide tables"; // space 23, dashes 26 and 29
// The dashes sit one column further left than above and two blanks follow the date.
// ListFormatsOfRealLists reuses this line from offset 12 behind the 12 characters "ferry.txt" and
// three blanks, so moving a column here moves it there too.
const std::string kSizeDate22 = "HARBOUR.TXT     12345 03-15-95  Tide tables"; // space 22, dashes 25 and 28
} // namespace

// One list line with the name and text expected from it. The name is given in upper case whatever
// the line's own spelling.
struct EntryCase {
    const char* label;
    std::string line;
    std::string name;
    std::string text;
};
// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// EntryCase. It makes a failing case show its label rather than the bytes of the struct.
inline void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.label; }
class EntryLines : public ::testing::TestWithParam<EntryCase> {};
TEST_P(EntryLines, Split) {
    EntryLine e = SplitEntryLine(GetParam().line);
    EXPECT_EQ(e.name, GetParam().name);
    EXPECT_EQ(e.text, GetParam().text);
}
// The cases count columns from 1. In "size, date and counter", 5 + 16 characters put the size at
// 22, the space at 23 and the dashes at 26 and 29. The short line has its dashes there too, but is
// 30 characters long, so nothing is taken out. Tabs count as one character each: after two tabs
// the dashes land on 22 and 25, and size and date stay in the text.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryLines,
    ::testing::Values(
        EntryCase{"counter", "harbour.txt   [5] Tide tables", "HARBOUR.TXT", "Tide tables"},
        EntryCase{"size and date at 23", kSizeDate23, "HARBOUR.TXT", "Tide tables"},
        EntryCase{"size and date at 22", kSizeDate22, "HARBOUR.TXT", "Tide tables"},
        EntryCase{"size, date and counter", "A.ZIP" + std::string(16, ' ') + "1 01-02-95 [7] Text", "A.ZIP", "Text"},
        // 30 characters are not enough for the columns to be taken out.
        EntryCase{"short line keeps its dashes", "A.ZIP        123456789 01-02-9", "A.ZIP", "123456789 01-02-9"},
        EntryCase{"dashes elsewhere", "A.ZIP This is - not - a date column", "A.ZIP",
                  "This is - not - a date column"},
        // The name is the whole first word, however long.
        EntryCase{"long name", "harbour-authority-tide-tables-1995.txt The text",
                  "HARBOUR-AUTHORITY-TIDE-TABLES-1995.TXT", "The text"},
        EntryCase{"name alone", "SOLO.TXT", "SOLO.TXT", ""},
        EntryCase{"name alone, long", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", ""},
        // A name too long for the columns' place keeps its line whole: taking
        // the columns out would cut the name.
        EntryCase{"long name, dashes where columns would be", "HARBOUR-AUTHORIT Y-NOTES x-y-z and more",
                  "HARBOUR-AUTHORIT", "Y-NOTES x-y-z and more"},
        // Tabs separate and are trimmed as blanks are.
        EntryCase{"tab after the name", "HARBOUR.TXT\tTide tables\t\t", "HARBOUR.TXT", "Tide tables"},
        EntryCase{"tabs and a counter", "harbour.txt\t[5]\tTide\ttables", "HARBOUR.TXT", "Tide\ttables"},
        EntryCase{"size and date after tabs", "HARBOUR.TXT\t\t12345\t03-15-95\tTide tables", "HARBOUR.TXT",
                  "12345\t03-15-95\tTide tables"},
        EntryCase{"bytes above 127 kept", "caf\xe9.txt Men\xfc", "CAF\xe9.TXT", "Men\xfc"}));

// One continuation line and the text it should add to its entry, before the import joins the two.
struct ContinuationCase {
    const char* label;
    std::string line;
    std::string text;
};
inline void PrintTo(const ContinuationCase& c, std::ostream* os) { *os << c.label; }
class ContinuationLines : public ::testing::TestWithParam<ContinuationCase> {};
TEST_P(ContinuationLines, Text) { EXPECT_EQ(ContinuationText(GetParam().line), GetParam().text); }
// A counter is removed first and the bar after it, so "  [3] | both" gives "both". Blanks are
// trimmed before the bar but not after the one character that goes with it: "|  two" keeps its
// second blank.
INSTANTIATE_TEST_SUITE_P(
    Table, ContinuationLines,
    ::testing::Values(ContinuationCase{"plain", "      more text  ", "more text"},
                      ContinuationCase{"bar and space", "                  | and more", "and more"},
                      // The bar and the character after it go, whatever it is.
                      ContinuationCase{"bar and letter", "   |x", ""},
                      ContinuationCase{"bar, two spaces", "   |  two", " two"},
                      ContinuationCase{"counter", "  [3] counted", "counted"},
                      ContinuationCase{"counter and bar", "  [3] | both", "both"},
                      ContinuationCase{"tabs", "\t\t| more text\t", "more text"},
                      ContinuationCase{"tab and counter", "\t[3]\tcounted\t ", "counted"}));

// A file name and the class expected for it. The name is also printed on a failure, since the
// number alone would not tell which row went wrong.
struct ClassCase {
    const char* name;
    uint16_t cls;
};
class FileClasses : public ::testing::TestWithParam<ClassCase> {};
TEST_P(FileClasses, FromName) { EXPECT_EQ(FileClass(GetParam().name), GetParam().cls) << GetParam().name; }
// The extension is looked for anywhere in the name, and the order of the tests decides when
// several match: A.TXT.GIF and A.GIF.TXT both give 2, so .GIF wins over .TXT wherever it stands.
// The dot is part of the match, which is why a bare "TXT" falls through to 8, as NOEXT does.
INSTANTIATE_TEST_SUITE_P(Table, FileClasses,
                         ::testing::Values(ClassCase{"HARBOUR.GIF", 2}, ClassCase{"SPIN.FLI", 0},
                                           ClassCase{"README.TXT", 3}, ClassCase{"TOOLS.ZIP", 8},
                                           ClassCase{"NOEXT", 8}, ClassCase{"SCENE.GLX", 0}, // contains ".GL"
                                           ClassCase{"A.TXT.GIF", 2}, ClassCase{"A.GIF.TXT", 2},
                                           ClassCase{"ANIM.AAX", 0}, ClassCase{"PHOTO.JFF", 2},
                                           ClassCase{"ICON.ICO", 2}, ClassCase{"TXT", 8}));

namespace {

// Progress as the window would see it.
class Recorder : public ImportProgress {
public:
    void SetProg(int percent) override { seen.push_back(percent); }
    // Counts the call first and then throws, so quitAt = 3 lets two calls return and ends the
    // import inside the third.
    void LetMessagesRun() override {
        ++slices;
        if (quitAt && slices == quitAt)
            throw QuitRequested{};
    }
    // Percentages in the order they were reported, repeats included.
    std::vector<int> seen;
    int slices = 0;
    // The call of LetMessagesRun that throws, counted from 1; 0 lets the import run to its end.
    int quitAt = 0;
};

// Googletest builds a new fixture for each test, so each one starts with its own scratch home,
// empty file directory and fresh Recorder.
class Import : public ::testing::Test, public AreaHome {
protected:
    // Imports the list into the emptied area, the progress told to `with`.
    ImportResult Run(const std::string& list, Recorder& with) {
        t.write("list.bbs", list);
        GoFObj area(home() + "/FILELIST.DAT");
        // The number must be the one AreaHome wrote to FILELIST.DAT; it selects the area whose
        // database the import fills.
        area.SetBaseIndex("0000ABCD");
        std::string why;
        FileObj f = OpenImportFile(t / "list.bbs", why);
        ImportResult r;
        // ADD_FAILURE and a plain return are used because the ASSERT macros return without a
        // value, which does not compile in a function returning ImportResult.
        if (!f) {
            ADD_FAILURE() << why;
            return r;
        }
        EXPECT_TRUE(ImportList(area, f, with, r));
        // These checks run after every import made through Run: the database is closed, and
        // neither working object can still be found by its name.
        EXPECT_FALSE(area.BaseOpen);
        EXPECT_EQ(GetFileHandle("IMPORT.TMP"), nullptr);
        EXPECT_EQ(GetFileHandle("FILE.TEXT.TMP"), nullptr);
        return r;
    }
    ImportResult Run(const std::string& list) { return Run(list, progress); }
    Recorder progress;
};

} // namespace

// One list mixes the line forms: an orphan continuation, a blank line, both column alignments, a
// counter, continuations with and without a bar, an entry with no file, a name without text and a
// last line without a line end.
TEST_F(Import, ListFormatsOfRealLists) {
    for (const char* name : {"HARBOUR.TXT", "LIGHT.GIF", "README", "LOG.TXT"})
        file(name);
    file("ferry.txt"); // the disk's spelling differs from the list's
    ImportResult r = Run(" an orphan before the first entry\r\n"
                         "\r\n" +
                         kSizeDate23 +
                         "\r\n"
                         "                                | for the summer season\r\n"
                         "                                |x\r\n"
                         "light.gif   [3] The lighthouse at dusk\r\n"
                         "   without a bar\r\n"
                         "MISSING.ZIP   Not on the disk\r\n"
                         "   | dropped with its entry\r\n"
                         "README\r\n"
                         "ferry.txt   " + kSizeDate22.substr(12) + "\r\n"
                         "LOG.TXT  Last entry\r\n"
                         "  | its continuation at the very end");
    // Continuations are joined with one blank. "|x" yields an empty text but is still joined,
    // which leaves the blank at the end of the first entry. Names are stored in upper case,
    // although ferry.txt is lower case on disk. Entry's comparison looks at name and text only.
    EXPECT_EQ(AreaHome::Entries(), (std::vector<Entry>{
                                       {"HARBOUR.TXT", "Tide tables for the summer season "},
                                       {"LIGHT.GIF", "The lighthouse at dusk without a bar"},
                                       {"README", ""},
                                       {"FERRY.TXT", "Tide tables"},
                                       {"LOG.TXT", "Last entry its continuation at the very end"},
                                   }));
    EXPECT_EQ(r.written, 5);
    EXPECT_EQ(r.skippedMissing, 1);
    EXPECT_EQ(r.skippedRefused, 0);
    // Only the orphan counts. The blank line does not, nor does the continuation under
    // MISSING.ZIP, which goes with its skipped entry.
    EXPECT_EQ(r.droppedLines, 1);
    EXPECT_EQ(r.refusal, "");
    auto e = AreaHome::Entries();
    EXPECT_EQ(e[0].cls, 3);
    EXPECT_EQ(e[1].cls, 2);
    EXPECT_EQ(e[2].cls, 8);
}

// The limit holds per entry: of A.TXT's twelve continuations c11 and c12 are dropped and counted,
// and B.TXT then starts again and gets its own b1.
TEST_F(Import, TenContinuationsAtMost) {
    file("A.TXT");
    file("B.TXT");
    std::string list = "A.TXT first\r\n";
    for (int i = 1; i <= 12; ++i)
        list += "  | c" + std::to_string(i) + "\r\n";
    list += "B.TXT second\r\n  | b1\r\n";
    ImportResult r = Run(list);
    EXPECT_EQ(AreaHome::Entries(), (std::vector<Entry>{{"A.TXT", "first c1 c2 c3 c4 c5 c6 c7 c8 c9 c10"},
                                                       {"B.TXT", "second b1"}}));
    EXPECT_EQ(r.droppedLines, 2);
}

TEST_F(Import, SizesAndDatesComeFromTheDisk) {
    file("SEVEN.TXT", "1234567");
    // The file exists but has no bytes; the import treats it as missing, like the directory made
    // next, so skippedMissing ends at 2.
    file("EMPTY.TXT", "");
    std::filesystem::create_directories(t / "files/DIR.TXT");
    struct timespec times[2] = {{795225601, 0}, {795225601, 0}}; // an odd second
    ASSERT_EQ(::utimensat(AT_FDCWD, (t / "files/SEVEN.TXT").c_str(), times, 0), 0);
    ImportResult r = Run("EMPTY.TXT zero bytes\r\nDIR.TXT a directory\r\nSEVEN.TXT  [1]   seven bytes\r\n");
    auto e = AreaHome::Entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].size, 7);
    // The expected date comes from the same routine that reads a file's time, not from a constant.
    // The check for an even value below stands apart from it: the odd second set above must not
    // survive.
    int32_t expected = 0;
    fcheck_and_Unix(t / "files/SEVEN.TXT", expected);
    EXPECT_EQ(e[0].date, expected);
    EXPECT_EQ(e[0].date % 2, 0);
    EXPECT_EQ(r.skippedMissing, 2);
    auto his = db(".HIS");
    // Exactly one history record: the two skipped entries leave none. The assertion also guards
    // the read below, which takes a full record from the string.
    ASSERT_EQ(his.size(), FBASEHIS::Size);
    FBASEHIS h;
    // The span has a fixed extent, so the count 13 must equal FBASEHIS::Size; any other count is
    // undefined behaviour.
    FromBytes(std::span<const uint8_t, FBASEHIS::Size>(reinterpret_cast<const uint8_t*>(his.data()), 13), h);
    EXPECT_EQ(h.HIS_TIME, expected);
    EXPECT_EQ(h.HIS_WHAT, 0);
}

TEST_F(Import, DatesAndNamesThatDoNotFitAreSaidAndTheImportGoesOn) {
    // A file dated 2040-01-01 (local time), past what FIL_DT holds.
    file("FUTURE.TXT");
    struct tm when {};
    when.tm_year = 2040 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 1;
    // A negative value makes mktime work out for itself whether daylight saving time applies on
    // that date.
    when.tm_isdst = -1;
    const time_t t2040 = std::mktime(&when);
    // Makes sure the time really lies beyond 32 bits; a failed mktime, which returns -1, stops the
    // test here as well.
    ASSERT_GT(int64_t(t2040), int64_t(INT32_MAX));
    struct timespec times[2] = {{t2040, 0}, {t2040, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (t / "files/FUTURE.TXT").c_str(), times, 0), 0);
    // A name longer than the 200 characters of a header's FIL_NAME, and one
    // that fits just so.
    const std::string tooLong = std::string(197, 'L') + ".TXT", justSo = std::string(196, 'J') + ".TXT";
    // The file is created although its name is refused, so the entry is skipped for its 197 + 4 =
    // 201 characters and not because the file is absent. The other name has 196 + 4 = 200 and
    // passes.
    file(tooLong);
    file(justSo);
    file("AFTER.TXT");
    // Capturing starts just before the import and must be ended by GetCapturedStderr, since
    // googletest allows one capture of a stream at a time.
    testing::internal::CaptureStderr();
    ImportResult r = Run("FUTURE.TXT from the future\r\n" + tooLong + " too long\r\n  | its line\r\n" + justSo +
                         " fits\r\nAFTER.TXT the rest goes on\r\n");
    const std::string console = testing::internal::GetCapturedStderr();
    auto e = AreaHome::Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].name, "FUTURE.TXT");
    EXPECT_EQ(e[0].date, INT32_MAX); // the latest time the field holds, never a wrapped 1903
    EXPECT_EQ(e[1].name, justSo);
    EXPECT_EQ(e[2].name, "AFTER.TXT");
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(r.skippedRefused, 1);
    // A skipped entry is counted and reported on the console, but refusal stays empty because the
    // import as a whole went through.
    EXPECT_EQ(r.refusal, "");
    EXPECT_NE(console.find("import list line 1: " + (t / "files/FUTURE.TXT") +
                           " is dated 2040-01-01 00:00:00, later than a file area records; it is imported with the "
                           "latest date it can hold, 2038-01-19 03:14:07"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("import list line 2: the name \"" + tooLong +
                           "\" is longer than the 200 characters a file area records; the entry is skipped"),
              std::string::npos)
        << console;
    auto his = db(".HIS");
    FBASEHIS h;
    FromBytes(std::span<const uint8_t, FBASEHIS::Size>(reinterpret_cast<const uint8_t*>(his.data()), 13), h);
    // The first history record belongs to FUTURE.TXT and carries the same limited time as its
    // index entry.
    EXPECT_EQ(h.HIS_TIME, INT32_MAX);
}

// The tab after each name ends it as a blank would, tabs before a bar or a text are dropped, and
// trailing ones are trimmed. "README" with a lone tab therefore gets an empty text.
TEST_F(Import, AListWithTabsForBlanks) {
    for (const char* n : {"HARBOUR.TXT", "LIGHT.GIF", "README"})
        file(n);
    ImportResult r = Run("HARBOUR.TXT\tTide tables\t\r\n"
                         "\t| for the summer season\r\n"
                         "light.gif\t[3]\tThe lighthouse at dusk\r\n"
                         "\t\twithout a bar\t\r\n"
                         "README\t\r\n");
    EXPECT_EQ(AreaHome::Entries(), (std::vector<Entry>{{"HARBOUR.TXT", "Tide tables for the summer season"},
                                                       {"LIGHT.GIF", "The lighthouse at dusk without a bar"},
                                                       {"README", ""}}));
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(r.skippedMissing, 0);
}

TEST_F(Import, NamesNeverReachOutsideTheFileDirectory) {
    t.write("SECRET.TXT", "outside");
    // This file really exists, so SUB/A.TXT is refused for the slash in its name and not for want
    // of a file.
    t.write("files/SUB/A.TXT", "in a subdirectory");
    file("OK.TXT");
    ImportResult r = Run("../SECRET.TX outside\r\n"
                         "  | its line\r\n"
                         "SUB/A.TXT below\r\n"
                         "*.TXT every text\r\n"
                         "OK?TXT a pattern\r\n"
                         "..  dots\r\n"
                         "OK.TXT fine\r\n");
    EXPECT_EQ(AreaHome::Entries(), (std::vector<Entry>{{"OK.TXT", "fine"}}));
    // The names with a path, the two patterns and ".." are refused. OK?TXT would match OK.TXT if
    // it were expanded, so a second entry for that file would show up here.
    EXPECT_EQ(r.skippedRefused, 5);
    // The continuation under the first refused name is passed over with it and not counted as
    // dropped.
    EXPECT_EQ(r.droppedLines, 0);
}

// A zero byte in a name: the line is skipped like any other bad name (the
// system would have found B.TXT, and the header field cannot hold it), and
// the rest of the list is imported.
TEST_F(Import, ANameWithAZeroByteIsSkippedAndTheRestImported) {
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"})
        file(n);
    testing::internal::CaptureStderr();
    // The length is given because a string built from the literal alone would end at the zero
    // byte. The lines take 11 + 16 + 14 + 13 + 12 = 66 bytes; change it with the text.
    ImportResult r = Run(std::string("A.TXT one\r\nB.TXT\0junk two\r\n  | its line\r\nC.TXT three\r\nD.TXT four\r\n", 66));
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(AreaHome::Entries(), (std::vector<Entry>{{"A.TXT", "one"}, {"C.TXT", "three"}, {"D.TXT", "four"}}));
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(r.skippedRefused, 1);
    EXPECT_EQ(r.refusal, "");
    // The console message shows the name in upper case, with the zero byte written out as \x00 so
    // that it stays visible.
    EXPECT_NE(console.find("import list line 2: \"B.TXT\\x00JUNK\" is not a plain file name"), std::string::npos)
        << console;
}

TEST_F(Import, LongLinesAndLinuxLineEnds) {
    file("A.TXT");
    file("B.TXT");
    // Long enough to show that a text is not cut at some line length; the continuation is still
    // joined to its end.
    const std::string longText(450, 'w');
    ImportResult r = Run("A.TXT " + longText + "\n  | tail\nB.TXT second\n");
    EXPECT_EQ(AreaHome::Entries(), (std::vector<Entry>{{"A.TXT", longText + " tail"}, {"B.TXT", "second"}}));
    EXPECT_EQ(r.written, 2);
}

TEST_F(Import, ProgressAfterEveryLine) {
    file("A.TXT");
    // 43 bytes; each line's share is taken just after its CR (9, 19, 21,
    // 31, 42), and the LF left after the last line makes one more step, to
    // 100 percent.
    Run("A.TXT  x\r\n  |  yyy\r\n\r\n        \r\nMISSING z\r\n");
    // The shares are rounded to the nearest percent: 9 of 43 bytes is 20.9 and gives 21, 19 of 43
    // is 44.2 and gives 44. Blank lines and entries without a file move the progress on as well.
    EXPECT_EQ(progress.seen, (std::vector<int>{21, 44, 49, 72, 98, 100}));
    EXPECT_EQ(progress.slices, 6);
}

TEST_F(Import, QuitRequestKeepsWhatWasWritten) {
    file("A.TXT");
    file("B.TXT");
    file("C.TXT");
    t.write("list.bbs", "A.TXT one\r\nB.TXT two\r\nC.TXT three\r\n");
    // An entry is held back until the next one shows that no continuation follows, which is why B
    // is still pending when the third line is read.
    progress.quitAt = 3; // while reading the third line: A is written, B pending
    {
        GoFObj area(home() + "/FILELIST.DAT");
        area.SetBaseIndex("0000ABCD");
        std::string why;
        FileObj f = OpenImportFile(t / "list.bbs", why);
        // MakeDB is called directly, not through ImportList, so the database has to be created
        // here first.
        ASSERT_TRUE(area.CreateBase());
        ImportResult r;
        // The exception must pass through MakeDB to the caller, with the database closed and the
        // count in r already up to date on the way out.
        EXPECT_THROW(MakeDB(area, f, progress, r), QuitRequested);
        EXPECT_EQ(r.written, 1);
        EXPECT_FALSE(area.BaseOpen);
    }
    EXPECT_EQ(GetFileHandle("IMPORT.TMP"), nullptr);
    EXPECT_EQ(GetFileHandle("FILE.TEXT.TMP"), nullptr);
    // A.TXT is complete on disk, and the pending B.TXT has left no part of an entry in the index.
    EXPECT_EQ(AreaHome::Entries(), (std::vector<Entry>{{"A.TXT", "one"}}));
}

TEST_F(Import, AnAreaGoesOnPast65536Entries) {
    file("A.TXT");
    file("B.TXT");
    {
        // Selecting the area once leaves its database files on disk. resize_file needs that, as it
        // throws for a file that does not exist, and the block lets go of the area before the
        // header file is stretched.
        GoFObj area(home() + "/FILELIST.DAT");
        area.SetBaseIndex("0000ABCD");
    }
    // 65,535 entries' headers already (sparse, so the test stays small).
    std::filesystem::resize_file(t / "db/AREA1.HDR", 65535 * FBASEHDR::Size);
    t.write("list.bbs", "A.TXT the 65,536th\r\nB.TXT and one more\r\n");
    GoFObj area(home() + "/FILELIST.DAT");
    area.SetBaseIndex("0000ABCD");
    std::string why;
    FileObj f = OpenImportFile(t / "list.bbs", why);
    ImportResult r;
    // No CreateBase comes before this: the import must add to the headers already there, giving
    // 65,535 + 2 = 65,537.
    MakeDB(area, f, progress, r);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.refusal, "");
    EXPECT_EQ(std::filesystem::file_size(t / "db/AREA1.HDR"), 65537 * FBASEHDR::Size);
    const std::string idx = db(".IDX");
    // Only the header file was stretched, so the index holds just the two new entries.
    ASSERT_EQ(idx.size(), 2 * FBASEIDX::Size);
    FBASEIDX last;
    FromBytes(std::span<const uint8_t, FBASEIDX::Size>(reinterpret_cast<const uint8_t*>(idx.data()) + FBASEIDX::Size,
                                                       FBASEIDX::Size),
              last);
    // Headers count from 0, so the new ones are 65,535 and 65,536. The second no longer fits in 16
    // bits, where it would wrap to 0 and point at the first header.
    EXPECT_EQ(last.HEAD_LOC, 65536);
}

TEST_F(Import, AListOfManyMegabytesIsReadAWindowAtATime) {
    // 600 entries of 4 KB texts with CR LF, LF and CR ends, then one line of
    // 1.5 MB, longer than a window of the list: every line whole, every
    // entry written, and the list held a megabyte at a time until that line.
    std::string list;
    std::vector<Entry> want;
    const char* ends[] = {"\r\n", "\n", "\r"};
    for (int i = 0; i < 600; ++i) {
        const std::string name = "E" + std::to_string(i) + ".TXT";
        file(name);
        const std::string text = std::to_string(i) + std::string(4000, char('a' + i % 26));
        // The three line ends take turns, so each kind comes up 200 times at shifting distances
        // from the window's edges.
        list += name + " " + text + ends[i % 3];
        want.push_back({name, text});
    }
    file("LONG.TXT");
    const std::string longText(1'500'000, 'L');
    list += "LONG.TXT " + longText + "\r\n";
    want.push_back({"LONG.TXT", longText});

    struct Watch : Recorder {
        void SetProg(int percent) override {
            Recorder::SetProg(percent);
            // The 600 short entries make up about 2.4 of the list's 3.9 MB, so below 50 percent
            // the long line, which needs a larger window, has not been reached.
            if (percent < 50)
                if (FileObj f = GetFileHandle("IMPORT.TMP"))
                    largest = std::max(largest, f->DataSize);
        }
        // Stays 0 if IMPORT.TMP is never found during the run; the check that it is above 0 keeps
        // the size limit from passing without a measurement.
        int32_t largest = 0;
    } watch;
    const ImportResult r = Run(list, watch);
    EXPECT_EQ(r.written, 601);
    EXPECT_EQ(r.refusal, "");
    EXPECT_EQ(Entries(), want);
    EXPECT_GT(watch.largest, 0);
    EXPECT_LE(watch.largest, 1 << 20);
    EXPECT_EQ(watch.seen.back(), 100);
}

// Each failure returns a null object; for the missing and the empty list the reason in why is
// checked too. A directory is refused like a file that cannot be read.
TEST(ImportFile, MissingEmptyAndLarge) {
    hvtest::TempDir t;
    std::string why;
    EXPECT_EQ(OpenImportFile(t / "none.bbs", why), nullptr);
    EXPECT_NE(why.find("none.bbs"), std::string::npos);
    t.write("empty.bbs", "");
    EXPECT_EQ(OpenImportFile(t / "empty.bbs", why), nullptr);
    EXPECT_NE(why.find("empty"), std::string::npos);
    EXPECT_EQ(OpenImportFile(t.dir(), why), nullptr);
    // A list far beyond the old 130,048-byte limit is loaded whole.
    std::string big;
    // Each line has 44 bytes, so the loop stops at 1,000,032, still below the 1 << 20 bytes held
    // at a time in the test above; that is why Contents can equal the whole list.
    while (big.size() < 1'000'000)
        big += "FILE.ZIP  A description line of a big list\r\n";
    t.write("BIG.BBS", big);
    FileObj f = OpenImportFile(t / "big.bbs", why); // found in any case
    ASSERT_NE(f, nullptr) << why;
    EXPECT_EQ(f->Name, "IMPORT.TMP");
    EXPECT_EQ(std::string(f->Contents()), big);
    EXPECT_EQ(f->SeekPos, 0);
    // No import runs here to close IMPORT.TMP, so the test does it itself; otherwise the object
    // could still be found by name in later tests.
    RamCloseObject(f);
}
