// DISCFEED's batch form, run as a program on a scratch home.
#include "ImportFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <sstream>

using hvtest::AreaHome;
using hvtest::Entry;

namespace {

struct Outcome {
    int code = -1;
    std::string out, err;
    int errLines() const { return int(std::count(err.begin(), err.end(), '\n')); }
};

class Batch : public ::testing::Test, public AreaHome {
protected:
    // Runs DISCFEED with the arguments; a file size limit (bytes) when given.
    Outcome Run(std::vector<std::string> args, long fileSizeLimit = 0) {
        std::vector<std::string> argv = {std::string(HV_BIN_DIR) + "/DISCFEED"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const std::string out = t / "stdout.txt", err = t / "stderr.txt";
        pid_t pid = ::fork();
        if (pid == 0) {
            int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(o, 1);
            ::dup2(e, 2);
            if (fileSizeLimit) {
                std::signal(SIGXFSZ, SIG_IGN);
                struct rlimit lim;
                lim.rlim_cur = lim.rlim_max = rlim_t(fileSizeLimit);
                ::setrlimit(RLIMIT_FSIZE, &lim);
            }
            ::execv(cargv[0], cargv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        Outcome r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = t.read("stdout.txt");
        r.err = t.read("stderr.txt");
        return r;
    }
    Outcome Import(const std::string& list, const std::string& handle = "0000abcd", long limit = 0) {
        t.write("list.bbs", list);
        return Run({"CFG=" + home(), "AREA=" + handle, "LIST=" + (t / "list.bbs")}, limit);
    }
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
    EXPECT_NE(r.out.find("\n100%\n"), std::string::npos);
    const std::string summary = "Entries written: 2\n"
                                "Entries skipped (file missing or empty): 1\n"
                                "Entries skipped (not a plain file name, or 2 GB or larger): 1\n"
                                "Continuation lines dropped: 1\n";
    ASSERT_GE(r.out.size(), summary.size());
    EXPECT_EQ(r.out.substr(r.out.size() - summary.size()), summary);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"A.TXT", "First more"}, {"B.GIF", "Second"}}));
}

TEST_F(Batch, ListWithoutValidEntriesStillEmptiesTheArea) {
    file("A.TXT");
    ASSERT_EQ(Import("A.TXT first import\r\n").code, 0);
    ASSERT_EQ(Entries().size(), 1u);
    Outcome r = Import("NOTHERE.TXT gone\r\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(db(".IDX"), "");
    EXPECT_NE(r.out.find("Entries written: 0\n"), std::string::npos);
}

TEST_F(Batch, FailuresLeaveTheAreaAsItWas) {
    file("A.TXT");
    ASSERT_EQ(Import("A.TXT kept\r\n").code, 0);
    const std::string before = Snapshot();
    struct Case {
        const char* label;
        std::vector<std::string> args;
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
    t.write("db", "a file where the database directory should be");
    Outcome r = Import("A.TXT text\r\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.errLines(), 1) << r.err;
    EXPECT_NE(r.err.find(t.dir() + "db/AREA1.LCK: Not a directory; nothing was imported"), std::string::npos)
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
    EXPECT_EQ(db(".IDX").size(), n * hv::FBASEIDX::Size);
    EXPECT_EQ(db(".HDR").size(), n * hv::FBASEHDR::Size);
    EXPECT_EQ(db(".TXT").size(), n * hv::FBASETXT::Size);
    EXPECT_EQ(db(".HIS").size(), n * hv::FBASEHIS::Size);
    EXPECT_LT(n, 1091u);
    auto e = Entries();
    ASSERT_EQ(e.size(), n);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(e[i].name, "F" + std::to_string(i) + ".TXT");
}
