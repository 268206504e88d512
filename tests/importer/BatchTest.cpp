// DISCFEED's batch form, run as a program on a scratch home.
#include "ImportFixture.h"
#include "../common/core/Pty.h"
#include "tests/support/BatchRun.h"

#include "common/core/TarnTool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using hvtest::AreaHome;
using hvtest::Entry;

namespace {

using Outcome = hvtest::BatchOutcome;

// Each test gets a scratch home of its own. The program runs apart from the test, so all that can
// be checked is its exit code, its two output streams and the files it leaves.
class Batch : public ::testing::Test, public AreaHome {
protected:
    // Runs DISCFEED with the arguments; a file size limit (bytes) when given;
    // standard error on `errFd` (a terminal, a pipe) when given, else a file.
    Outcome Run(std::vector<std::string> args, long fileSizeLimit = 0, int errFd = -1) {
        return hvtest::RunBatch("DISCFEED", args, io.dir(), {fileSizeLimit, errFd, 0, ""});
    }
    // Overwrites list.bbs in the scratch home, where it stays for later runs in the same test. The
    // default handle is in lower case while other tests write 0000ABCD, so both spellings have to
    // find the area.
    Outcome Import(const std::string& list, const std::string& handle = "0000abcd", long limit = 0) {
        t.write("list.bbs", list);
        return Run({"CFG=" + home(), "AREA=" + handle, "LIST=" + (t / "list.bbs")}, limit);
    }
    // Where the program's output goes, apart from the home.
    hvtest::TempDir io;
    // The area's five files, to see that they were left alone.
    std::string Snapshot() const {
        std::string s;
        for (const char* ext : {".IDX", ".HDR", ".TXT", ".PRV", ".HIS"})
            s += std::string(ext) + "=" + db(ext) + ";";
        return s;
    }
};

} // namespace

TEST_F(Batch, ImportsAndSummarises) {
    file("A.TXT");
    file("B.GIF");
    Outcome r = Import(" orphan\r\nA.TXT First\r\n  | more\r\nGONE.ZIP missing\r\n../X bad\r\nB.GIF [3] Second\r\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "DISCFEED: import list line 5: \"../X\" is not a plain file name; the entry is skipped\n");
    std::istringstream lines(r.out);
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first, "Importing " + (t / "list.bbs") + " into \"Test area, with commas\" (" + t.dir() + "db/AREA1)");
    // Nothing else: standard output has the results only.
    const std::string summary =
        "Entries written: 2\n"
        "Entries skipped (file missing or empty): 1\n"
        "Entries skipped (not a plain file name, longer than 200 characters, or 2 GB or larger): 1\n"
        "Continuation lines dropped: 1\n";
    EXPECT_EQ(r.out, first + "\n" + summary);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"A.TXT", "First more"}, {"B.GIF", "Second"}}));
}

TEST_F(Batch, ListWithoutValidEntriesStillEmptiesTheArea) {
    file("A.TXT");
    // One entry has to be there first; otherwise the empty index at the end would prove nothing.
    ASSERT_EQ(Import("A.TXT first import\r\n").code, 0);
    ASSERT_EQ(Entries().size(), 1u);
    Outcome r = Import("NOTHERE.TXT gone\r\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(db(".IDX"), "");
    EXPECT_NE(r.out.find("Entries written: 0\n"), std::string::npos);
}

TEST_F(Batch, FailuresLeaveTheAreaAsItWas) {
    file("A.TXT");
    // This import also leaves a good list.bbs behind. The cases with a wrong handle use it, so the
    // handle is the only thing wrong with them.
    ASSERT_EQ(Import("A.TXT kept\r\n").code, 0);
    const std::string before = Snapshot();
    struct Case {
        const char* label;
        std::vector<std::string> args;
        // 1 is for a run that could not be carried out, 2 for arguments that are wrong in
        // themselves. "ABCD" falls under 2 because handles are not padded with zeros, while
        // 12345678 is well formed and merely unknown.
        int code;
        const char* says;
    } cases[] = {
        {"missing list", {"CFG=" + home(), "AREA=0000ABCD", "LIST=" + (t / "none.bbs")}, 1, "could not be opened"},
        {"empty list", {"CFG=" + home(), "AREA=0000ABCD", "LIST=" + (t / "empty.bbs")}, 1, "the list is empty"},
        {"unknown area", {"CFG=" + home(), "AREA=12345678", "LIST=" + (t / "list.bbs")}, 1, "is not in"},
        {"not a handle", {"CFG=" + home(), "AREA=ABCD", "LIST=" + (t / "list.bbs")}, 2, "eight hexadecimal"},
        {"no list", {"CFG=" + home(), "AREA=0000ABCD"}, 2, "no LIST="},
        {"stray argument", {"CFG=" + home(), "AREA=0000ABCD", "LIST=x", "FAST"}, 2, "unknown argument"},
    };
    t.write("empty.bbs", "");
    for (const Case& c : cases) {
        Outcome r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.label;
        EXPECT_EQ(r.errLines(), 1) << c.label << ": " << r.err;
        EXPECT_EQ(r.err.rfind("DISCFEED: ", 0), 0u) << c.label;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.label << ": " << r.err;
        EXPECT_EQ(Snapshot(), before) << c.label;
    }
}

TEST_F(Batch, AreaFilesThatCannotBeCreated) {
    file("A.TXT");
    // A plain file takes the directory's name, so opening anything below it fails with "Not a
    // directory", whatever rights the user running the test has.
    t.write("db", "a file where the database directory should be");
    Outcome r = Import("A.TXT text\r\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.errLines(), 1) << r.err;
    EXPECT_NE(r.err.find("the area's files could not be opened: " + t.dir() +
                         "db/AREA1.IDX: Not a directory; nothing was imported"),
              std::string::npos)
        << r.err;
}

TEST_F(Batch, AnIoFailureStopsWithTheFilesWhole) {
    std::string list;
    for (int i = 0; i < 1500; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        file(name, "x");
        list += name + " A description of file " + std::to_string(i) + "\r\n";
    }
    // Each file may grow to 300,000 bytes: the headers of the 1,091st entry
    // do not fit.
    Outcome r = Import(list, "0000ABCD", 300000);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.errLines(), 1) << r.err;
    EXPECT_NE(r.err.find("AREA1.HDR: File too large"), std::string::npos) << r.err;
    // What is there is whole and consistent: every index record has its
    // header, description and history record.
    const size_t n = db(".IDX").size() / hv::FBASEIDX::Size;
    // The index gives the count and the other files must hold exactly that many records, so a
    // half-written record or one without its partners fails. One text record per entry is enough
    // because these descriptions are short; longer ones are split.
    EXPECT_EQ(db(".IDX").size(), n * hv::FBASEIDX::Size);
    EXPECT_EQ(db(".HDR").size(), n * hv::FBASEHDR::Size);
    EXPECT_EQ(db(".TXT").size(), n * hv::FBASETXT::Size);
    EXPECT_EQ(db(".HIS").size(), n * hv::FBASEHIS::Size);
    EXPECT_LT(n, 1091u);
    auto e = Entries();
    ASSERT_EQ(e.size(), n);
    // The names must be the first n of the list in its order, so the run stopped at the failure
    // and did not skip past it.
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(e[i].name, "F" + std::to_string(i) + ".TXT");
}

namespace {

// Every file under `dir` with its size, time and bytes.
std::map<std::string, std::string> Tree(const std::string& dir) {
    // Keyed by path and sorted, so two snapshots compare equal whatever order the directories are
    // read in. The starting directory itself is not among the entries.
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        struct stat st;
        ::lstat(e.path().c_str(), &st);
        // The time is kept to the nanosecond, so a file rewritten with the same bytes still shows.
        // For a directory it reveals entries created and removed again in between.
        std::string what = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                           std::to_string(st.st_size);
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            what += " " + std::string(std::istreambuf_iterator<char>(in), {});
        }
        out[e.path().string()] = what;
    }
    return out;
}

} // namespace

TEST_F(Batch, ADryRunListsWhatTheImportWouldStoreAndChangesNoFile) {
    file("A.TXT");
    file("B.GIF", std::string(400, 'g'));
    const std::string longText(250, 'w');
    t.write("list.bbs", "A.TXT First\r\n  | more\r\nGONE.ZIP missing\r\nB.GIF [3] " + longText + "\r\n");
    const std::vector<std::string> args = {"CFG=" + home(), "AREA=0000ABCD", "LIST=" + (t / "list.bbs"), "--dry-run"};

    // An area never imported into: not even its database directory appears.
    const auto before = Tree(t.dir());
    // The program's output goes to a directory outside the one compared, so running it does not
    // disturb the snapshot.
    Outcome dry = Run(args);
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(Tree(t.dir()), before);
    EXPECT_FALSE(t.exists("db"));

    // The same list imported, then run dry over the full area: every file
    // and its time stay as they were, and the listing is what was stored.
    ASSERT_EQ(Import(t.read("list.bbs")).code, 0);
    const std::vector<Entry> stored = Entries();
    ASSERT_EQ(stored.size(), 2u);
    // Taken after the import, which also wrote list.bbs again; an earlier snapshot would differ by
    // that file's time.
    const auto imported = Tree(t.dir());
    dry = Run(args);
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(Tree(t.dir()), imported);
    EXPECT_EQ(dry.err, "");
    // The dates come from the entries the real import stored, which ties the listing to the result
    // of an import rather than to the clock. The 250 characters split into 195 and 55.
    const std::string want =
        "Dry run: " + (t / "list.bbs") + " into \"Test area, with commas\" (" + t.dir() + "db/AREA1); nothing is written\n" +
        "A.TXT   7 bytes   " + hv::UnixToString(stored[0].date) + "   class 3 (text)\n" +
        "    First more\n" +
        "B.GIF   400 bytes   " + hv::UnixToString(stored[1].date) + "   class 2 (pictures)\n" +
        // 250 characters in the description records' pieces of 195.
        "    " + longText.substr(0, 195) + "\n    " + longText.substr(195) + "\n" +
        "Entries that would be written: 2\n"
        "Entries skipped (file missing or empty): 1\n"
        "Entries skipped (not a plain file name, longer than 200 characters, or 2 GB or larger): 0\n"
        "Continuation lines dropped: 0\n";
    EXPECT_EQ(dry.out, want);
    // The two pieces are stored as separate records but read back as one text, with nothing added
    // where they meet.
    EXPECT_EQ(stored[1].text, longText);
}

// The progress line goes to standard error when it is a terminal, and only
// then; --quiet leaves it out. The summary is there every time.
TEST_F(Batch, TheProgressLineShowsOnATerminalOnly) {
    std::string list;
    for (int i = 0; i < 300; ++i) {
        file("F" + std::to_string(i) + ".TXT");
        list += "F" + std::to_string(i) + ".TXT file " + std::to_string(i) + "\r\n";
    }
    t.write("list.bbs", list);
    const std::vector<std::string> args = {"CFG=" + home(), "AREA=0000ABCD", "LIST=" + (t / "list.bbs")};
    const std::string summary = "Entries written: 300\n";

    {
        hvtest::Pty pty;
        ASSERT_TRUE(pty.ok());
        Outcome r = Run(args, 0, pty.slave());
        // While this process holds the terminal's slave end open, the master sees no end of
        // output, so it is closed before reading.
        pty.CloseSlave();
        const std::string shown = pty.Read();
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find(summary), std::string::npos);
        EXPECT_EQ(shown.rfind("\r", 0), 0u) << shown;
        EXPECT_NE(shown.find("/300 lines"), std::string::npos) << shown;
        EXPECT_NE(shown.find("\r300/300 lines   "), std::string::npos) << shown;
        EXPECT_NE(shown.find(" done in 0:0"), std::string::npos) << shown;
        EXPECT_TRUE(shown.ends_with("\n")) << shown;
        // Every update returns to the margin with "\r" and overwrites the last one; the single
        // line break comes when the run is done.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
    }
    {
        hvtest::Pty pty;
        ASSERT_TRUE(pty.ok());
        std::vector<std::string> quiet = args;
        quiet.push_back("--quiet");
        Outcome r = Run(quiet, 0, pty.slave());
        pty.CloseSlave();
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(pty.Read(300), "");
        EXPECT_NE(r.out.find(summary), std::string::npos);
    }
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        Outcome r = Run(args, 0, fds[1]);
        ::close(fds[1]);
        // With the write end closed here and the program finished, a read of 0 bytes means the
        // pipe ended without anything in it. If the write end were still open, the read would wait
        // forever.
        char buf[64];
        EXPECT_EQ(::read(fds[0], buf, sizeof buf), 0) << "the pipe got something";
        ::close(fds[0]);
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find(summary), std::string::npos);
    }
}

TEST_F(Batch, AConsoleLineDuringTheRunClearsTheProgressLineFirst) {
    std::string list = "../X bad name\r\n";
    for (int i = 0; i < 50; ++i) {
        file("F" + std::to_string(i) + ".TXT");
        list += "F" + std::to_string(i) + ".TXT file\r\n";
    }
    list += "../Y another\r\n";
    t.write("list.bbs", list);
    hvtest::Pty pty;
    ASSERT_TRUE(pty.ok());
    Outcome r = Run({"CFG=" + home(), "AREA=0000ABCD", "LIST=" + (t / "list.bbs")}, 0, pty.slave());
    pty.CloseSlave();
    const std::string shown = pty.Read();
    EXPECT_EQ(r.code, 0);
    // Each console line starts at the margin, after the line was wiped.
    const size_t at = shown.find("DISCFEED: import list line 52:");
    ASSERT_NE(at, std::string::npos) << shown;
    EXPECT_TRUE(shown[at - 1] == '\r' || shown[at - 1] == '\n') << shown;
}
