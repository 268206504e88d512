/*
 * Checks the file helpers that let DOS-style paths work on a case-sensitive file system: wildcard
 * matching, path resolution, sizes and times, creating, deleting and copying, and writes that must
 * not damage the old file. Nearly all of the tests that touch the disk build a small tree in a
 * TempDir, call a helper with another spelling or a failing condition, and look at what is on disk
 * afterwards. The write tests simulate a full disk through a process-wide fault setting, which
 * must be switched off again before the test ends.
 */
#include "TempDir.h"

#include "common/core/Paths.h"
#include "common/core/SafeWrite.h"
#include "common/core/TarnTool.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace hv;
using hvtest::TempDir;

struct WildCase {
    const char* pattern;
    const char* name;
    bool match;
};
// Shows a case as pattern and name when it fails; without it GoogleTest would print the raw bytes
// of the struct.
inline void PrintTo(const WildCase& c, std::ostream* os) { *os << c.pattern << " ~ " << c.name; }
class Wildcards : public ::testing::TestWithParam<WildCase> {};
TEST_P(Wildcards, DosMeaning) {
    EXPECT_EQ(DosWildMatch(GetParam().pattern, GetParam().name), GetParam().match)
        << GetParam().pattern << " ~ " << GetParam().name;
}
// A star also spans dots, so *.txt takes my.file.txt. A pattern ending in a dot asks for no
// extension: *. takes README but not README.TXT. The other way round, *.* also takes a name
// without a dot. No name generator is given, so the tests are numbered by position in this list.
INSTANTIATE_TEST_SUITE_P(
    Table, Wildcards,
    ::testing::Values(WildCase{"*.bbs", "FILES.BBS", true}, WildCase{"*.bbs", "files.txt", false},
                      WildCase{"*.", "README", true}, WildCase{"*.", "README.TXT", false},
                      WildCase{"*.*", "anything", true}, WildCase{"*", "a.b.c", true},
                      WildCase{"AREA1.*", "area1.idx", true}, WildCase{"AREA1.*", "AREA10.IDX", false},
                      WildCase{"A?EA.PRV", "AREA.prv", true}, WildCase{"A?EA.PRV", "AEA.PRV", false},
                      WildCase{"*.ini", "HV_CFG.INI", true}, WildCase{"my.*", "my.file.txt", true},
                      WildCase{"NODE?.LOG", "NODE3.LOG", true}, WildCase{"x*", "X", true}, WildCase{"*.txt", "my.file.txt", true},
                      WildCase{"README.", "readme", true}));

TEST(Paths, ResolvesEachComponentWithoutRegardToCase) {
    TempDir t;
    t.write("Areas/Demo/FILES.BBS", "x");
    // Directories are corrected as well as the file name, and the result has the spelling stored
    // on disk.
    EXPECT_EQ(ResolvePath(t / "areas/DEMO/files.bbs"), t / "Areas/Demo/FILES.BBS");
    EXPECT_EQ(ResolvePath(t / "AREAS\\demo\\Files.Bbs"), t / "Areas/Demo/FILES.BBS");
    // Nothing matches: the path comes back as given (native form).
    EXPECT_EQ(ResolvePath(t / "areas\\none.txt"), t / "areas/none.txt");
    // A file added later is found: the listing follows the directory.
    t.write("Areas/Demo/NEW.GIF", "y");
    EXPECT_EQ(ResolvePath(t / "areas/demo/new.gif"), t / "Areas/Demo/NEW.GIF");
}

TEST(Paths, CreationReusesAnExistingSpelling) {
    TempDir t;
    t.write("Home/callstat.ini", "x");
    // For an existing file the stored spelling wins, so a save does not create a second file that
    // differs only in case.
    EXPECT_EQ(CreationPath(t / "HOME/CALLSTAT.INI"), t / "Home/callstat.ini");
    // For a new file only the directory part is adapted; the file name stays as the caller gave
    // it.
    EXPECT_EQ(CreationPath(t / "home/NODE3.LOG"), t / "Home/NODE3.LOG");
}

TEST(Paths, NameChecks) {
    EXPECT_TRUE(IsBareFileName("A.GIF"));
    EXPECT_FALSE(IsBareFileName("../A.GIF"));
    // A backslash counts as a separator even though the system would allow it inside a name.
    EXPECT_FALSE(IsBareFileName("x\\A.GIF"));
    EXPECT_FALSE(IsBareFileName(".."));
    EXPECT_TRUE(HasParentReference("a/../b"));
    EXPECT_TRUE(HasParentReference("..\\b"));
    // Only a whole component of two dots is a parent reference; a name that merely begins with
    // them is not.
    EXPECT_FALSE(HasParentReference("a/..b/c"));
    EXPECT_FALSE(ProgramPath().empty());
}

TEST(Files, FcheckSizesAndTimes) {
    TempDir t;
    t.write("DATA/Pic.GIF", "12345");
    t.write("DATA/empty.txt", "");
    EXPECT_EQ(fcheck(t / "data/pic.gif"), 5);
    EXPECT_EQ(fcheck(t / "DATA/*.GIF"), 5);
    // Zero is ambiguous: an empty file, a missing one and a directory all give it, so it cannot
    // serve as a test for existence.
    EXPECT_EQ(fcheck(t / "DATA/EMPTY.TXT"), 0);
    EXPECT_EQ(fcheck(t / "DATA/missing"), 0);
    EXPECT_EQ(fcheck(t / "DATA"), 0); // a directory counts as size 0

    // Access time, then modification time. The odd second is deliberate, to show the rounding to
    // even seconds below.
    struct timespec times[2] = {{1000000001, 0}, {1000000001, 0}};
    // A direct system call needs the exact spelling on disk, unlike the helpers under test.
    ASSERT_EQ(::utimensat(AT_FDCWD, (t / "DATA/Pic.GIF").c_str(), times, 0), 0);
    int32_t stamp = -1;
    int32_t got = fcheck_and_Unix(t / "data/PIC.gif", stamp);
    EXPECT_EQ(got, stamp);
    EXPECT_EQ(got % 2, 0);
    struct tm tm;
    // The expected stamp is built from the local clock fields, since the helper returns local time
    // counted as a Unix time. Clearing the lowest bit then drops the odd second.
    time_t tt = 1000000001;
    localtime_r(&tt, &tm);
    TDateTime dt{uint16_t(tm.tm_year + 1900), uint16_t(tm.tm_mon + 1), uint16_t(tm.tm_mday),
                 uint16_t(tm.tm_hour),        uint16_t(tm.tm_min),     uint16_t(tm.tm_sec)};
    EXPECT_EQ(got, DTToUnixDate(dt) & ~1);
    int32_t untouched = 7;
    // A missing file returns 0 and leaves the output argument alone, so the caller's 7 survives.
    EXPECT_EQ(fcheck_and_Unix(t / "DATA/none", untouched), 0);
    EXPECT_EQ(untouched, 7);
}

// A file time a signed 32-bit Unix time cannot hold is the nearest one it
// can: a file written in 2040 is not dated 1904.
TEST(Files, FileTimesBeyond2038AreTheLatestUnixTime) {
    // The first two lie 2208988800 seconds either side of 1970, just outside the signed 32-bit
    // range that ends at 2147483647; the third fits.
    const time_t in2040 = 2208988800, in1900 = -2208988800, in2001 = 1000000001;
    struct tm tm;
    time_t t = in2001;
    // Needed for tm_gmtoff, so that the expected value holds in whatever time zone the test runs.
    // At two hours east, 1000000001 + 7200 = 1000007201, which becomes 1000007200.
    ASSERT_TRUE(localtime_r(&t, &tm));
    const struct {
        time_t t;
        int32_t date;
        bool held;
    } cases[] = {{in2040, INT32_MAX, false},
                 {in1900, INT32_MIN, false},
                 {in2001, int32_t((int64_t(in2001) + tm.tm_gmtoff) & ~int64_t(1)), true}};
    for (const auto& c : cases) {
        int32_t date = 0;
        // The return value tells whether the time fitted; the date is set in either case, to the
        // nearest limit when it did not.
        EXPECT_EQ(FileUnixTime(c.t, date), c.held) << c.t;
        EXPECT_EQ(date, c.date) << c.t;
    }

    TempDir dir;
    dir.write("FUTURE.TXT", "x");
    struct timespec times[2] = {{in2040, 0}, {in2040, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "FUTURE.TXT").c_str(), times, 0), 0);
    int32_t stamp = 0;
    // The limited time has to come through as a real stamp, not as the 0 that stands for a missing
    // file.
    EXPECT_EQ(fcheck_and_Unix(dir / "future.txt", stamp), INT32_MAX);
    EXPECT_EQ(stamp, INT32_MAX);
}

TEST(Files, CreatePathMakesEveryMissingLevel) {
    TempDir t;
    CreatePath(t / "A/B/C/");
    EXPECT_TRUE(std::filesystem::is_directory(t / "A/B/C"));
    // Without a trailing separator the last part is taken as a file name, so only the directories
    // above it are made.
    CreatePath(t / "X\\Y\\FILE.TXT");
    EXPECT_TRUE(std::filesystem::is_directory(t / "X/Y"));
    EXPECT_FALSE(std::filesystem::exists(t / "X/Y/FILE.TXT"));
    // The slash binds tighter than the plus, so the blanks end up at both ends of the full path;
    // they must be trimmed rather than become part of a directory name.
    CreatePath("  " + t / "S/ ");
    EXPECT_TRUE(std::filesystem::is_directory(t / "S"));
}

TEST(Files, SplitFileName) {
    std::string name, dir;
    SplitFileName("C:\\HOST\\ICONS\\A.BMP", name, dir);
    EXPECT_EQ(name, "A.BMP");
    // The directory keeps its last separator, so directory plus name gives the original path back.
    EXPECT_EQ(dir, "C:\\HOST\\ICONS\\");
    SplitFileName("/srv/a/b.gif", name, dir);
    EXPECT_EQ(name, "b.gif");
    EXPECT_EQ(dir, "/srv/a/");
    // Both outputs still hold the previous result here; a path without a separator must clear the
    // directory, not leave it standing.
    SplitFileName("PLAIN", name, dir);
    EXPECT_EQ(name, "PLAIN");
    EXPECT_EQ(dir, "");
}

TEST(Files, FileDeleteStaysInThePatternsDirectory) {
    TempDir t;
    t.write("area/AREA.PRV", "p");
    t.write("area/other.prv", "q");
    t.write("area/keep.idx", "k");
    t.write("outside.prv", "o");
    // One pattern removes both files despite their different case, and nothing outside its
    // directory.
    FileDelete(t / "area/*.PRV");
    EXPECT_FALSE(t.exists("area/AREA.PRV"));
    EXPECT_FALSE(t.exists("area/other.prv"));
    EXPECT_TRUE(t.exists("area/keep.idx"));
    EXPECT_TRUE(t.exists("outside.prv"));
    // The pattern would match outside.prv one level up; with a parent reference in it, nothing is
    // deleted.
    FileDelete(t / "area/../*.prv");
    EXPECT_TRUE(t.exists("outside.prv"));
}

TEST(Files, CopyFilesCopiesWholeAndFailsCleanly) {
    TempDir t;
    std::string big(200000, 'z');
    // A single differing byte deep inside shows up a block that is lost, repeated or out of place,
    // which a uniform filling would hide.
    big[123456] = 'Q';
    t.write("src.gif", big);
    EXPECT_TRUE(CopyFiles(t / "SRC.GIF", t / "TEMP.GIF"));
    EXPECT_EQ(t.read("TEMP.GIF"), big);
    // A missing source must fail before the target is created, or an empty OUT.GIF would be left
    // behind.
    EXPECT_FALSE(CopyFiles(t / "missing.gif", t / "OUT.GIF"));
    EXPECT_FALSE(t.exists("OUT.GIF"));
}

TEST(SafeWrite, ReplacesWholeKeepsModeAndFollowsLinks) {
    TempDir t;
    t.write("real/CALLSTAT.INI", "old");
    ::chmod((t / "real/CALLSTAT.INI").c_str(), 0640);
    ASSERT_EQ(::symlink((t / "real/CALLSTAT.INI").c_str(), (t / "link.ini").c_str()), 0);
    // Writing through the link must change the file it points to. Replacing the link itself would
    // leave the real file with its old contents and turn the link into a plain file.
    EXPECT_TRUE(WriteFileAtomically(t / "link.ini", "new contents"));
    EXPECT_EQ(t.read("real/CALLSTAT.INI"), "new contents");
    EXPECT_TRUE(std::filesystem::is_symlink(t / "link.ini"));
    struct stat st;
    ::stat((t / "real/CALLSTAT.INI").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SafeWrite, AFullDiskLeavesTheOldFileWhole) {
    TempDir t;
    t.write("HV_CFG.INI", "old file");
    // The simulated disk takes 3 bytes and then fails, so the write breaks off in the middle of
    // the new text.
    SetWriteFaultForTesting(3);
    const Status written = WriteFileAtomically(t / "HV_CFG.INI", "a much longer new file");
    // A negative value switches the fault off; it is global and would otherwise hit later writes.
    SetWriteFaultForTesting(-1);
    EXPECT_FALSE(written);
    EXPECT_EQ(t.read("HV_CFG.INI"), "old file");
    EXPECT_FALSE(written.why().empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.dir()), {}), 1); // no temporary left
}

TEST(SafeWrite, InPlaceRewritesAndAppendsAreWholeOrNothing) {
    TempDir t;
    t.write("NODE3.LOG", "old line\r\n");
    SetWriteFaultForTesting(4); // the disk fills 4 bytes past the old end
    // The old text has 10 bytes, so there is room up to 14, while the appended line needs 30 more.
    // The part that did fit must be taken back.
    EXPECT_FALSE(AppendFileWhole(t / "NODE3.LOG", "a new line that does not fit\r\n"));
    EXPECT_EQ(t.read("NODE3.LOG"), "old line\r\n");
    // The new text has 30 bytes and room ends at 14, so the failure must show before any old byte
    // is lost.
    EXPECT_FALSE(RewriteFileInPlace(t / "NODE3.LOG", "a longer text than the old one"));
    EXPECT_EQ(t.read("NODE3.LOG"), "old line\r\n");
    // A shorter text needs no new room and goes through.
    EXPECT_TRUE(RewriteFileInPlace(t / "NODE3.LOG", "short"));
    // The new text has 5 bytes against 10, so the rest of the old text has to be cut off.
    EXPECT_EQ(t.read("NODE3.LOG"), "short");
    SetWriteFaultForTesting(-1);
    EXPECT_TRUE(AppendFileWhole(t / "NODE3.LOG", "+more"));
    EXPECT_EQ(t.read("NODE3.LOG"), "short+more");
}
