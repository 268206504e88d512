// The suite's writers on a full disk: a real file system (a small tmpfs)
// filled to its last block while the launcher saves its call counters and
// node logs, the designer adds an icon, and the importer writes an area.
// Whatever was on disk stays whole, or the new contents are complete; never
// a truncated mix; and the program says which file failed and why.
#include "FullDisk.h"

#include "common/core/GoFile.h"
#include "common/core/HvIni.h"
#include "common/core/IconLib.h"
#include "common/core/RamFile.h"
#include "designer/IconEdit.h"
#include "launcher/CallStat.h"
#include "launcher/Nodes.h"
#include "tests/common/core/TempDir.h"
#include "tools/gifgen/GifWriter.h"
#include "tools/gifgen/Scenes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using hvtest::ChildChecks;
using hvtest::FileBytes;

constexpr char kNoSpace[] = "No space left on device";

// Standard error of the child, collected in a file outside the small disk.
class Console {
public:
    explicit Console(std::string path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~Console() { Restore(); }
    // What was written since it began; the console goes back to the test.
    std::string Take() {
        Restore();
        return FileBytes(path_);
    }

private:
    void Restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

class FullDisk : public ::testing::Test {
protected:
    // Runs the scenario on a small disk at disk(); skips the test where the
    // machine lets no test mount one.
    void OnSmallDisk(size_t bytes, const std::function<int()>& scenario) {
        std::string why;
        const int r = hvtest::RunOnSmallDisk(disk(), bytes, scenario, why);
        if (r < 0)
            GTEST_SKIP() << "no small disk on this machine (" << why << ")";
        EXPECT_EQ(r, 0) << "the checks above failed on the full disk";
    }
    std::string disk() const { return t / "disk"; }
    // A configuration home outside the small disk whose HVLAUNCHDIR is on it.
    void LoadHome(const std::string& extra = {}) const {
        t.write("home/HV_DIRS.INI", "HVLAUNCHDIR=" + disk() + "/\r\n" + extra);
        t.write("home/HV_CFG.INI", "[LOAD]\r\n");
        hv::SetCommandLine({"CFG=" + t.dir() + "home/"});
        hv::Load_HV_INI();
    }

    hvtest::TempDir t;
};

TEST_F(FullDisk, CallStatisticsAreStillCountedOnAFullDisk) {
    OnSmallDisk(64 * 1024, [this] {
        ChildChecks c;
        LoadHome();
        const std::string file = disk() + "/CALLSTAT.INI";
        std::ofstream(file, std::ios::binary) << "TotalCalls=10\r\nCallsToday=4\r\nUnixStamp=00000000\r\n";
        hv::CountNewCall();
        const std::string before = FileBytes(file);
        c.ExpectHas(before, "TotalCalls=11\r\n", "the call on a disk with room");
        const std::string filler = hvtest::FillDisk(disk());
        // No room for a second copy of the file: the counters are written
        // in place, where the old ones were.
        Console console(t / "console.txt");
        hv::CountNewCall();
        const std::string said = console.Take();
        c.ExpectHas(FileBytes(file), "TotalCalls=12\r\n", "CALLSTAT.INI after the call on the full disk");
        c.Expect(said.find("Could not write") == std::string::npos, "nothing on the console: " + said);
        c.Expect(hv::Calls_Total == 12, "the count in memory");
        ::unlink(filler.c_str());
        hv::CountNewCall();
        c.ExpectHas(FileBytes(file), "TotalCalls=13\r\n", "the next call, with room again");
        return c.Failures();
    });
}

TEST_F(FullDisk, ANodeLogIsAppendedWholeOrNotAtAllAndNoLineIsLost) {
    OnSmallDisk(64 * 1024, [this] {
        ChildChecks c;
        LoadHome();
        if (::chdir(disk().c_str()) != 0)
            return 1;
        hv::InitNodeTables();
        for (int i = 0; i < 20; ++i)
            hv::NodeLogLine(3, "line " + std::to_string(i) + " of the first call");
        c.Expect(hv::WriteNodeLog(3), "the first append, with room");
        const std::string before = FileBytes("NODE3.LOG");
        // Two hundred lines more than the room left in the file's last block.
        for (int i = 0; i < 200; ++i)
            hv::NodeLogLine(3, "line " + std::to_string(i) + " of the second call, long enough to need blocks");
        const std::string pending(hv::NodeLogs[3]->Contents());
        const std::string filler = hvtest::FillDisk(disk());
        Console console(t / "console.txt");
        c.Expect(!hv::WriteNodeLog(3), "the append on the full disk fails");
        const std::string said = console.Take();
        c.ExpectEq(FileBytes("NODE3.LOG"), before, "NODE3.LOG after the failed append");
        c.ExpectHas(said, std::string("Could not write NODE3.LOG: ") + kNoSpace, "the console");
        c.ExpectEq(std::string(hv::NodeLogs[3]->Contents()), pending, "the log kept in memory");
        ::unlink(filler.c_str());
        c.Expect(hv::WriteNodeLog(3), "the append with room again");
        c.ExpectEq(FileBytes("NODE3.LOG"), before + pending, "NODE3.LOG: every line once, in order");
        hv::DoneNodeTables();
        return c.Failures();
    });
}

TEST_F(FullDisk, AnIconThatDoesNotFitLeavesTheLibraryAsItWas) {
    OnSmallDisk(64 * 1024, [this] {
        ChildChecks c;
        hv::IconLibrary lib;
        c.Expect(lib.Open(disk() + "/", "ICONBASE"), "the library opens");
        hv::T_IconDat icon;
        icon.Idata4.fill(40);
        icon.Idata8.fill(4);
        // Two icons fill the data file's blocks exactly, so a third needs a new one.
        c.Expect(lib.Append(1000, icon) && lib.Append(1001, icon), "two icons, with room");
        const std::string ndx = FileBytes(lib.IndexPath()), dat = FileBytes(lib.DataPath());
        const std::string filler = hvtest::FillDisk(disk());
        hv::GridMap grid;
        grid.fill(7);
        std::string error;
        int32_t entry = -1, id = 0;
        c.Expect(hv::SaveIconAsNew(lib, grid, 1002, &entry, &id, &error) == hv::IconResult::Failed,
                 "the new icon on the full disk is refused");
        c.ExpectHas(error, kNoSpace, "the reason");
        c.ExpectEq(FileBytes(lib.IndexPath()), ndx, "ICONBASE.NDX");
        c.ExpectEq(FileBytes(lib.DataPath()), dat, "ICONBASE.DAT");
        c.Expect(lib.TotalIcons() == 2 && lib.DataRecords() == 2, "two icons, as before");
        ::unlink(filler.c_str());
        c.Expect(hv::SaveIconAsNew(lib, grid, 1002, &entry, &id, &error) == hv::IconResult::Done && entry == 2,
                 "the icon is added with room again");
        return c.Failures();
    });
}

// Runs a program of the suite with these arguments, its standard error in
// `err`, TMPDIR in `tmp` (work files stay off the small disk); its exit code.
int RunProgram(const std::string& name, std::vector<std::string> args, const std::string& err, const std::string& tmp) {
    return hvtest::RunAndWait([&] {
        int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        std::vector<std::string> words = {std::string(HV_BIN_DIR) + "/" + name};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    });
}

template <class Rec>
std::vector<Rec> Records(const std::string& bytes) {
    std::vector<Rec> out;
    for (size_t at = 0; at + Rec::Size <= bytes.size(); at += Rec::Size) {
        Rec r;
        hv::FromBytes(std::span<const uint8_t, Rec::Size>(reinterpret_cast<const uint8_t*>(bytes.data()) + at, Rec::Size),
                      r);
        out.push_back(r);
    }
    return out;
}

// DISCFEED's batch form importing 1,500 files into an area whose database
// lies on a disk that holds the first group of 1,000 entries and not the
// second: the program stops naming the file and the reason, and the files
// hold exactly the entries of the first group, each whole.
TEST_F(FullDisk, AnImportStopsWithTheAreaWholeAndSaysWhy) {
    std::string list;
    for (int i = 0; i < 1500; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        t.write("files/" + name, "x");
        list += name + " A description of file " + std::to_string(i) + "\r\n";
    }
    t.write("list.bbs", list);
    t.write("home/HV_DIRS.INI", "INDEXDIR=" + t.dir() + "home/\r\n");
    t.write("home/FILELIST.DAT", "0000ABCD," + t.dir() + "files/," + disk() + "/AREA1,Full disk area\r\n");
    OnSmallDisk(650 * 1024, [this] {
        ChildChecks c;
        const std::string err = t / "stderr.txt";
        const int code = RunProgram("DISCFEED", {"CFG=" + t.dir() + "home/", "AREA=0000ABCD", "LIST=" + (t / "list.bbs")},
                                    err, t.dir());
        const std::string said = FileBytes(err);
        c.Expect(code == ENOSPC, "DISCFEED ends with the error's number, not " + std::to_string(code));
        c.ExpectHas(said, std::string("AREA1.HDR: ") + kNoSpace, "what DISCFEED says");
        auto records = [&](const char* ext, size_t size) {
            const std::string bytes = FileBytes(disk() + "/AREA1" + ext);
            c.Expect(bytes.size() == 1000 * size, std::string(ext) + " holds the first group's 1,000 records, not " +
                                                      std::to_string(double(bytes.size()) / double(size)));
            return bytes;
        };
        const std::string idx = records(".IDX", hv::FBASEIDX::Size);
        const std::string hdr = records(".HDR", hv::FBASEHDR::Size);
        records(".TXT", hv::FBASETXT::Size);
        records(".HIS", hv::FBASEHIS::Size);
        const std::vector<hv::FBASEIDX> index = Records<hv::FBASEIDX>(idx);
        const std::vector<hv::FBASEHDR> headers = Records<hv::FBASEHDR>(hdr);
        for (size_t i = 0; i < index.size(); i += 111) {
            const size_t h = size_t(index[i].HEAD_LOC);
            c.Expect(h < headers.size(), "entry " + std::to_string(i) + " has its header");
            if (h < headers.size())
                c.ExpectEq(headers[h].FIL_NAME, "F" + std::to_string(i) + ".TXT", "the name of entry " + std::to_string(i));
        }
        return c.Failures();
    });
}

// HV_PREV's batch form compiling an area whose preview file lies on a full
// disk: it stops at the first preview, naming the file and the reason; the
// preview file holds no part of a preview, and no index record points at
// bytes it does not hold.
TEST_F(FullDisk, APreviewThatDoesNotFitStopsThePhotoCompilerWithTheAreaWhole) {
    for (int i = 0; i < 6; ++i)
        t.write("files/P" + std::to_string(i) + ".GIF", gifgen::EncodeGif(gifgen::PhotoPicture(160, 120, uint32_t(i + 1))));
    t.write("home/HV_DIRS.INI", "INDEXDIR=" + t.dir() + "home/\r\n");
    t.write("home/FILELIST.DAT", "0000ABCD," + t.dir() + "files/," + disk() + "/AREA1,Pictures\r\n");
    OnSmallDisk(128 * 1024, [this] {
        ChildChecks c;
        {
            hv::GoFObj area(t / "home/FILELIST.DAT");
            area.SetBaseIndex("0000ABCD");
            for (int i = 0; i < 6; ++i) {
                hv::FileObj text = hv::RamOpenFile("FILE.TEXT.TMP", 512, 1, 8192);
                text->RF_Write("picture " + std::to_string(i));
                hv::FBASEIDX idx;
                idx.FIL_CLASS = 2;
                hv::FBASEHDR hdr;
                hdr.FIL_NAME = "P" + std::to_string(i) + ".GIF";
                area.CreateFILE(idx, hdr, text);
                hv::RamCloseObject(text);
            }
            area.CloseBase();
        }
        const std::string hdr = FileBytes(disk() + "/AREA1.HDR"), txt = FileBytes(disk() + "/AREA1.TXT");
        const std::string filler = hvtest::FillDisk(disk());
        const std::string err = t / "stderr.txt";
        const int code = RunProgram("HV_PREV", {"CFG=" + t.dir() + "home/", "AREA=0000ABCD"}, err, t.dir());
        const std::string said = FileBytes(err);
        c.Expect(code == ENOSPC, "HV_PREV ends with the error's number, not " + std::to_string(code));
        c.ExpectHas(said, std::string("AREA1.PRV: ") + kNoSpace, "what HV_PREV says");
        const std::string prv = FileBytes(disk() + "/AREA1.PRV");
        c.Expect(prv.empty(), "the preview file holds no part of a preview: " + std::to_string(prv.size()) + " bytes");
        for (const hv::FBASEIDX& r : Records<hv::FBASEIDX>(FileBytes(disk() + "/AREA1.IDX")))
            c.Expect(r.PREV_LEN == 0 || int64_t(r.PREV_LOC) + r.PREV_LEN <= int64_t(prv.size()),
                     "an index record points at " + std::to_string(r.PREV_LEN) + " preview bytes at " +
                         std::to_string(r.PREV_LOC));
        c.ExpectEq(FileBytes(disk() + "/AREA1.HDR"), hdr, "the headers");
        c.ExpectEq(FileBytes(disk() + "/AREA1.TXT"), txt, "the descriptions");
        ::unlink(filler.c_str());
        return c.Failures();
    });
}

} // namespace
