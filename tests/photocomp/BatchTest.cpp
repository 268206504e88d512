// HV_PREV's batch form, run as a program on a scratch home.
#include "PictureArea.h"

#include "../manager/ProgramRun.h"
#include "../common/core/Pty.h"
#include "tests/support/BatchRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

using hvtest::PictureArea;

namespace {

using Outcome = hvtest::BatchOutcome;

class PrevBatch : public ::testing::Test, public PictureArea {
protected:
    PrevBatch() {
        t.write("home/HV_DIRS.INI", "INDEXDIR=" + t.dir() + "\r\n");
        std::filesystem::create_directories(t / "tmp");
    }

    // Runs HV_PREV; a file size limit (bytes) and an address-space limit
    // when given; standard error on `errFd` (a terminal, a pipe) when given,
    // else a file. A run that has not ended after two minutes is stopped and
    // reported as hanging.
    Outcome Run(std::vector<std::string> args, long fileSizeLimit = 0, int errFd = -1, long addressSpace = 0) {
        return hvtest::RunBatch("HV_PREV", args, t.dir(), {fileSizeLimit, errFd, addressSpace, t / "tmp"});
    }
    std::string cfg() const { return "CFG=" + (t / "home"); }
};

TEST_F(PrevBatch, PrintsALinePerPictureAndASummary) {
    Gif("SEA.GIF", 640, 480);
    Gif("MAST.GIF", 300, 600);
    t.write("files/BAD.GIF", "GIF89a");
    Entries({"SEA.GIF", "README.TXT", "MAST.GIF", "BAD.GIF", "GONE.GIF"});
    Outcome r = Run({cfg(), "AREA=0000abcd"});
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<hv::FBASEIDX> idx = Index();
    const std::string expected =
        "Compiling \"Pictures\" (" + t.dir() + "db/AREA1)\n"
        "SEA.GIF 640x480 -> 240x180, " + std::to_string(idx[0].PREV_LEN) + " bytes\n"
        "MAST.GIF 300x600 -> 90x180, " + std::to_string(idx[2].PREV_LEN) + " bytes\n";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    EXPECT_NE(r.out.find("BAD.GIF skipped: ERROR = "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GONE.GIF skipped: missing from " + t.dir() + "files/"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Pictures: 4, previews stored: 2 (" + std::to_string(idx[0].PREV_LEN + idx[2].PREV_LEN) +
                         " bytes), skipped: 2; records cleared: 0\n"),
              std::string::npos)
        << r.out;
    // The console names each picture with its reason.
    EXPECT_NE(r.err.find("HV_PREV: BAD.GIF skipped: ERROR = "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("HV_PREV: GONE.GIF skipped: missing from " + t.dir() + "files/\n"), std::string::npos) << r.err;
    // The run's work directory is gone with the run.
    EXPECT_TRUE(std::filesystem::is_empty(t / "tmp"));
}

// Pictures whose data ends early (the first 60 % of a 640 x 480 photograph,
// and the same GIF cut at 800 and 900 bytes) get no preview; the run goes
// on, and each console line names the picture and the reason.
TEST_F(PrevBatch, APictureCutShortIsSkippedWithItsReason) {
    const std::string gif = gifgen::EncodeGif(gifgen::PhotoPicture(640, 480, 5));
    t.write("files/WHOLE.GIF", gif);
    t.write("files/CUT60.GIF", gif.substr(0, gif.size() * 6 / 10));
    t.write("files/CUT800.GIF", gif.substr(0, 800));
    t.write("files/CUT900.GIF", gif.substr(0, 900));
    Gif("LAST.GIF", 64, 48);
    Entries({"CUT60.GIF", "WHOLE.GIF", "CUT800.GIF", "CUT900.GIF", "LAST.GIF"});
    Outcome r = Run({cfg(), "AREA=0000ABCD"});
    EXPECT_EQ(r.code, 0) << r.err;
    for (const char* name : {"CUT60.GIF", "CUT800.GIF", "CUT900.GIF"}) {
        const std::string line =
            std::string(name) + " skipped: the picture cannot be loaded: damaged GIF: the file ends early\n";
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("HV_PREV: " + line), std::string::npos) << r.err;
    }
    std::vector<hv::FBASEIDX> idx = Index();
    ASSERT_EQ(idx.size(), 5u);
    for (size_t i : {0, 2, 3}) {
        EXPECT_EQ(idx[i].PREV_LOC, hv::kNoPreview) << i;
        EXPECT_EQ(idx[i].PREV_LEN, 0) << i;
    }
    EXPECT_EQ(idx[1].PREV_LOC, 0);
    EXPECT_GT(idx[4].PREV_LEN, 0);
    EXPECT_NE(r.out.find("Pictures: 5, previews stored: 2 ("), std::string::npos) << r.out;
}

// The progress line: on a terminal only, pictures done of all; --quiet
// leaves it out, and the summary is there every time.
TEST_F(PrevBatch, TheProgressLineShowsOnATerminalOnly) {
    Gif("A.GIF", 64, 48);
    Gif("B.GIF", 64, 48);
    Gif("C.GIF", 64, 48);
    Entries({"A.GIF", "NOTES.TXT", "B.GIF", "C.GIF"});
    const std::string summary = "Pictures: 3, previews stored: 3 (";
    {
        hvtest::Pty pty;
        ASSERT_TRUE(pty.ok());
        Outcome r = Run({cfg(), "AREA=0000ABCD"}, 0, pty.slave());
        pty.CloseSlave();
        const std::string shown = pty.Read();
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find(summary), std::string::npos) << r.out;
        EXPECT_EQ(shown.rfind("\r0/3 pictures", 0), 0u) << shown;
        EXPECT_NE(shown.find("\r3/3 pictures   "), std::string::npos) << shown;
        EXPECT_NE(shown.find(" done in 0:0"), std::string::npos) << shown;
        EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
    }
    {
        hvtest::Pty pty;
        ASSERT_TRUE(pty.ok());
        Outcome r = Run({cfg(), "AREA=0000ABCD", "--quiet"}, 0, pty.slave());
        pty.CloseSlave();
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(pty.Read(300), "");
        EXPECT_NE(r.out.find(summary), std::string::npos) << r.out;
    }
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        Outcome r = Run({cfg(), "AREA=0000ABCD"}, 0, fds[1]);
        ::close(fds[1]);
        char buf[64];
        EXPECT_EQ(::read(fds[0], buf, sizeof buf), 0) << "the pipe got something";
        ::close(fds[0]);
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find(summary), std::string::npos) << r.out;
    }
}

TEST_F(PrevBatch, ExitCodes) {
    Entries({"A.TXT"});
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err; // part of the one line on standard error
    };
    const Case cases[] = {
        {{cfg(), "AREA=0000ABCD"}, 0, ""},
        {{cfg(), "AREA=12"}, 2, "is not an area handle"},
        {{cfg(), "AREA=0000ABCD", "LOUD"}, 2, "unknown argument \"LOUD\""},
        {{cfg(), "AREA=0000ABCE"}, 1, "area 0000ABCE is not in"},
    };
    std::filesystem::remove(t / "tmp");
    Outcome noTmp = Run({cfg(), "AREA=0000ABCD"});
    EXPECT_EQ(noTmp.code, 1);
    EXPECT_NE(noTmp.err.find("cannot make a work directory in " + (t / "tmp")), std::string::npos) << noTmp.err;
    std::filesystem::create_directories(t / "tmp");
    for (const Case& c : cases) {
        Outcome r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.code != 0) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

// The preview file may not grow past 4,000 bytes: the run stops at the
// preview that does not fit, with the error's number and one line naming
// the file. The worker threads are stopped before the program's exit steps
// run (with them still running, the end could hang), and those steps still
// remove the run's work directory.
TEST_F(PrevBatch, AnIoFailureOnThePreviewFileEndsTheRunWithItsWorkersStopped) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("P" + std::to_string(i) + ".GIF");
        Gif(names.back(), 320, 240);
    }
    Entries(names);
    Outcome r = Run({cfg(), "AREA=0000ABCD"}, 4000);
    EXPECT_EQ(r.code, EFBIG) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("AREA1.PRV: File too large"), std::string::npos) << r.err;
    EXPECT_LE(db(".PRV").size(), 4000u);
    for (const hv::FBASEIDX& idx : Index())
        EXPECT_LE(int64_t(idx.PREV_LOC) * (idx.PREV_LEN != 0) + idx.PREV_LEN, int64_t(db(".PRV").size()));
    EXPECT_TRUE(std::filesystem::is_empty(t / "tmp"));
}

TEST_F(PrevBatch, AnAreaWhoseFilesCannotBeOpenedFails) {
    // The database's directory is a plain file: nothing can be created there.
    t.write("FILELIST.DAT", "0000ABCD," + t.dir() + "files/," + t.dir() + "blocked/AREA1,Pictures\r\n");
    t.write("blocked", "not a directory");
    Outcome r = Run({cfg(), "AREA=0000ABCD"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the area's files could not be opened: " + t.dir() + "blocked/AREA1.IDX"), std::string::npos)
        << r.err;
}

// Large pictures in small files (11 KB for 4000 x 4000) under a memory
// limit, as prlimit --as sets it: the pixels being worked on stay within
// what the limit leaves, so every picture that fits gets its preview, the
// workers taking turns, where before some failed at random for want of
// memory (or the scaling waited for a thread that could not start); and
// one too large for the limit on its own is skipped with a line naming it.
TEST_F(PrevBatch, UnderAMemoryLimitLargePicturesTakeTurns) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#endif
    const std::string big = gifgen::EncodeGif(gifgen::BandsPicture(4000, 4000, hvtest::kRed, hvtest::kBlue));
    std::vector<std::string> names;
    for (int i = 1; i <= 8; ++i) {
        names.push_back("BIG" + std::to_string(i) + ".GIF");
        t.write("files/" + names.back(), big);
    }
    t.write("files/HUGE.GIF", gifgen::EncodeGif(gifgen::BandsPicture(8000, 8000, hvtest::kRed, hvtest::kBlue)));
    names.insert(names.begin() + 3, "HUGE.GIF");
    Entries(names);
    Outcome r = Run({cfg(), "AREA=0000ABCD"}, 0, -1, 1000L * 1000 * 1000);
    EXPECT_EQ(r.code, 0) << r.err;
    for (const std::string& n : names) {
        if (n == "HUGE.GIF")
            continue;
        EXPECT_NE(r.out.find(n + " 4000x4000 -> 180x180, "), std::string::npos) << n << "\n" << r.out;
    }
    EXPECT_NE(r.err.find("HV_PREV: HUGE.GIF skipped: it is 8000 x 8000 pixels, more than the "), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Pictures: 9, previews stored: 8 ("), std::string::npos) << r.out;
}

// A compile killed with SIGKILL leaves its work folder (and the copies of
// the pictures in it); the next run removes it, and says so.
TEST_F(PrevBatch, AKilledRunsWorkFolderIsRemovedByTheNextStart) {
    std::vector<std::string> names;
    const std::string gif = gifgen::EncodeGif(gifgen::PhotoPicture(1200, 900, 3));
    for (int i = 0; i < 40; ++i) {
        names.push_back("P" + std::to_string(i) + ".GIF");
        t.write("files/" + names.back(), gif);
    }
    Entries(names);
    auto workFolders = [&] {
        std::vector<std::string> w;
        for (const auto& e : std::filesystem::directory_iterator(t / "tmp"))
            if (e.path().filename().string().rfind("HV_PREV-work-", 0) == 0)
                w.push_back(e.path().string());
        return w;
    };
    ::setenv("TMPDIR", (t / "tmp").c_str(), 1);
    {
        hvtest::Program run("HV_PREV", {cfg(), "AREA=0000ABCD"});
        ::unsetenv("TMPDIR");
        ASSERT_TRUE(hvtest::WaitUntil([&] {
            return !workFolders().empty() && std::filesystem::exists(workFolders()[0] + "/w1/TEMP.GIF");
        })) << run.Stderr();
        ::kill(run.pid(), SIGKILL);
        EXPECT_EQ(run.Wait(), -1);
    }
    ASSERT_EQ(workFolders().size(), 1u) << "a killed run leaves its folder";
    Outcome r = Run({cfg(), "AREA=0000ABCD"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(workFolders().empty());
    EXPECT_NE(r.err.find("HV_PREV: removed 1 work folder and temporary files left by runs that were stopped (in " +
                         t.dir() + "tmp/)"),
              std::string::npos)
        << r.err;
}

} // namespace
