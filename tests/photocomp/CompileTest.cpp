// The compile over a scratch area, in-process.
#include "PictureArea.h"

#include "common/core/BmpFile.h"
#include "common/core/Paths.h"
#include "common/core/WorkDir.h"
#include "photocomp/Compile.h"
#include "platform/Image.h"

#include "common/core/Console.h"
#include "common/core/WriterLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using hvtest::PictureArea;

namespace {

// Records what the compile reported, in its order.
class Recorder : public hv::CompileObserver {
public:
    bool display = false;
    int bits = 24;
    std::vector<hv::PictureReport> done;
    std::vector<hv::DibImage> shown;
    std::vector<std::string> shownPaths;
    void LetMessagesRun() override {}
    bool WantsDisplay() const override { return display; }
    int ScreenBits() const override { return bits; }
    void ShowPreview(const std::string& file, const hv::PictureReport&) override {
        shownPaths.push_back(file);
        hv::DibImage d;
        EXPECT_TRUE(hv::ReadDibFile(file, d)) << file;
        shown.push_back(d);
    }
    void PictureDone(const hv::PictureReport& r) override { done.push_back(r); }
};

class CompileArea : public ::testing::Test, public PictureArea {
protected:
    hv::CompileResult Run(Recorder& rec, hv::CompileOptions options = {}) {
        hv::GoFObj area(list());
        area.SetBaseIndex("0000ABCD");
        hv::CompileResult result;
        std::string why;
        EXPECT_TRUE(hv::Compile(area, rec, result, why, options)) << why;
        return result;
    }
    // The preview of a record, decoded.
    hv::PixelImage Preview(const hv::FBASEIDX& r) const {
        std::string prv = db(".PRV");
        hv::PixelImage p;
        std::string why;
        EXPECT_LE(size_t(r.PREV_LOC) + r.PREV_LEN, prv.size());
        EXPECT_TRUE(hv::DecodeImageBytes(
            {reinterpret_cast<const uint8_t*>(prv.data()) + r.PREV_LOC, r.PREV_LEN}, p, why))
            << why;
        return p;
    }
};

void ExpectRedOverBlue(const hv::PixelImage& p, const std::string& what) {
    ASSERT_FALSE(p.empty()) << what;
    const uint8_t* top = p.row(0) + (p.width / 2) * 4;
    const uint8_t* bottom = p.row(p.height - 1) + (p.width / 2) * 4;
    EXPECT_GT(top[2], 200) << what << ": the top row is red";
    EXPECT_LT(top[0], 60) << what;
    EXPECT_GT(bottom[0], 200) << what << ": the bottom row is blue";
    EXPECT_LT(bottom[2], 60) << what;
}

class CompileWithWorkers : public CompileArea, public ::testing::WithParamInterface<int> {};

TEST_P(CompileWithWorkers, StoresAJpegForEveryGifInIndexOrder) {
    Gif("WIDE.GIF", 64, 48);
    Gif("TALL.GIF", 30, 60);
    Gif("A.B.GIF", 1000, 100);
    Gif("SMALL.GIF", 32, 32);
    t.write("files/DAMAGED.GIF", "GIF89a\x08\x00\x06\x00\x80\x00\x00garbage");
    t.write("files/NOTES.TXT", "text");
    // GONE.GIF is listed but not on the disk; it follows a good picture, so
    // the work file of that one must not become its preview.
    Entries({"WIDE.GIF", "GONE.GIF", "NOTES.TXT", "TALL.GIF", "DAMAGED.GIF", "A.B.GIF", "lower.gif", "SMALL.GIF"});
    OldPreview(2, 0, 100); // the text file had a preview in an earlier run

    Recorder rec;
    hv::CompileOptions options;
    options.workers = GetParam();
    hv::CompileResult result = Run(rec, options);

    EXPECT_EQ(result.pictures, 6);
    EXPECT_EQ(result.stored, 4);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(result.resetRecords, 1);
    // name, stored, preview width, height
    struct Want {
        const char* name;
        bool stored;
        int w, h;
    };
    const Want want[] = {{"WIDE.GIF", true, 240, 180},   {"GONE.GIF", false, 0, 0},   {"TALL.GIF", true, 90, 180},
                         {"DAMAGED.GIF", false, 0, 0},   {"A.B.GIF", true, 240, 24}, {"SMALL.GIF", true, 180, 180}};
    ASSERT_EQ(rec.done.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rec.done[i].name, want[i].name);
        EXPECT_EQ(rec.done[i].stored, want[i].stored) << want[i].name << ": " << rec.done[i].why;
    }
    EXPECT_NE(rec.done[3].infoError, 0);
    EXPECT_NE(rec.done[3].why.find("ERROR = "), std::string::npos);
    EXPECT_EQ(rec.done[0].fullWidth, 64);
    EXPECT_EQ(rec.done[0].fullHeight, 48);

    // Every record against the preview file: the stored previews lie one
    // after the other in index order and fill it exactly.
    std::vector<hv::FBASEIDX> idx = Index();
    ASSERT_EQ(idx.size(), 8u);
    const int previewOf[] = {0, -1, -1, 2, -1, 4, -1, 5}; // record -> entry of `want`
    int64_t at = 0;
    for (size_t i = 0; i < idx.size(); ++i) {
        if (previewOf[i] < 0) {
            EXPECT_EQ(idx[i].PREV_LOC, hv::kNoPreview) << "record " << i;
            EXPECT_EQ(idx[i].PREV_LEN, 0) << "record " << i;
            continue;
        }
        const Want& w = want[previewOf[i]];
        EXPECT_EQ(idx[i].PREV_LOC, at) << w.name;
        EXPECT_EQ(idx[i].PREV_LEN, rec.done[size_t(previewOf[i])].bytes) << w.name;
        at += idx[i].PREV_LEN;
        hv::PixelImage p = Preview(idx[i]);
        EXPECT_EQ(p.width, w.w) << w.name;
        EXPECT_EQ(p.height, w.h) << w.name;
        ExpectRedOverBlue(p, w.name);
    }
    EXPECT_EQ(int64_t(db(".PRV").size()), at);
    EXPECT_EQ(result.bytes, at);
}

INSTANTIATE_TEST_SUITE_P(Workers, CompileWithWorkers, ::testing::Values(1, 4));

TEST_F(CompileArea, WorkersChangeNoByteOfTheFiles) {
    for (int i = 0; i < 12; ++i)
        Gif("P" + std::to_string(i) + ".GIF", 40 + i * 13, 30 + i * 7);
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back("P" + std::to_string(i) + ".GIF");
    Entries(names);
    Recorder one, many;
    hv::CompileOptions options;
    options.workers = 1;
    Run(one, options);
    const std::string idx1 = db(".IDX"), prv1 = db(".PRV");
    options.workers = 5;
    Run(many, options);
    EXPECT_EQ(db(".IDX"), idx1);
    EXPECT_EQ(db(".PRV"), prv1);
}

TEST_F(CompileArea, ClearsRecordsOutsideTheIndexWindow) {
    // 890 records: the two oldest lie before the window of the newest 888.
    std::vector<std::string> names(890, "OLD.TXT");
    names.back() = "NEW.GIF";
    Gif("NEW.GIF", 24, 18);
    Entries(names);
    OldPreview(0, 0, 500);
    OldPreview(1, 500, 500);
    OldPreview(600, 1000, 77);
    Recorder rec;
    hv::CompileResult result = Run(rec);
    EXPECT_EQ(result.resetRecords, 3);
    std::vector<hv::FBASEIDX> idx = Index();
    for (size_t i = 0; i + 1 < idx.size(); ++i)
        ASSERT_TRUE(idx[i].PREV_LOC == hv::kNoPreview && idx[i].PREV_LEN == 0) << "record " << i;
    EXPECT_EQ(idx.back().PREV_LOC, 0);
    EXPECT_GT(idx.back().PREV_LEN, 0);
}

TEST_F(CompileArea, AHeaderNumberBeyond65535IsReadWhole) {
    // Record 1's header lies at record 65536, as in an area of more files
    // than that; read in 16 bits it would be record 0's header, A.GIF.
    Gif("A.GIF", 40, 30);
    Gif("B.GIF", 64, 16);
    Entries({"A.GIF", "B.GIF"});
    const std::string b = db(".HDR").substr(hv::FBASEHDR::Size, hv::FBASEHDR::Size);
    {
        std::fstream f(t / "db/AREA1.HDR", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(65536 * hv::FBASEHDR::Size)); // the records between are a hole
        f.write(b.data(), std::streamsize(b.size()));
        f.seekp(std::streamoff(hv::FBASEHDR::Size));
        f.write(std::string(hv::FBASEHDR::Size, '\0').data(), std::streamsize(hv::FBASEHDR::Size));
    }
    HeadLoc(1, 65536);
    Recorder rec;
    hv::CompileResult result = Run(rec);
    EXPECT_EQ(result.pictures, 2);
    EXPECT_EQ(result.stored, 2);
    std::vector<hv::FBASEIDX> idx = Index();
    ASSERT_GT(idx[1].PREV_LEN, 0);
    const std::string prv = db(".PRV");
    EXPECT_NE(prv.substr(size_t(idx[1].PREV_LOC), idx[1].PREV_LEN), prv.substr(size_t(idx[0].PREV_LOC), idx[0].PREV_LEN))
        << "B.GIF's own preview";
}

TEST_F(CompileArea, EmptiesThePreviewFileWhenNoGifFollows) {
    Entries({"ONLY.TXT"});
    t.write("db/AREA1.PRV", std::string(1000, 'x'));
    OldPreview(0, 0, 1000);
    Recorder rec;
    hv::CompileResult result = Run(rec);
    EXPECT_EQ(result.pictures, 0);
    EXPECT_EQ(db(".PRV"), "");
    EXPECT_EQ(Index()[0].PREV_LOC, hv::kNoPreview);
}

TEST_F(CompileArea, CompressesAgainOrStoresNoneWhenAPreviewIsTooLarge) {
    Gif("BIG.GIF", 640, 480);
    Entries({"BIG.GIF"});
    Recorder first;
    Run(first);
    ASSERT_TRUE(first.done.at(0).stored);
    const int32_t normal = first.done[0].bytes;

    Recorder smaller;
    hv::CompileOptions options;
    options.maxPreviewBytes = normal - 1;
    Run(smaller, options);
    ASSERT_TRUE(smaller.done.at(0).stored) << smaller.done[0].why;
    EXPECT_LT(smaller.done[0].quality, hv::kPreviewQuality);
    EXPECT_LE(smaller.done[0].bytes, normal - 1);
    EXPECT_EQ(Index()[0].PREV_LEN, smaller.done[0].bytes);
    // The smaller JPEG whole and nothing of the longer one written before it
    // in the same compressed file: it ends with its end-of-picture mark.
    const std::string prv = db(".PRV");
    ASSERT_EQ(prv.size(), size_t(smaller.done[0].bytes));
    EXPECT_EQ(prv.substr(prv.size() - 2), "\xFF\xD9");

    Recorder none;
    options.maxPreviewBytes = 40; // no JPEG is this small
    hv::CompileResult r = Run(none, options);
    EXPECT_FALSE(none.done.at(0).stored);
    EXPECT_NE(none.done[0].why.find("none is stored"), std::string::npos) << none.done[0].why;
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(Index()[0].PREV_LOC, hv::kNoPreview);
    EXPECT_EQ(db(".PRV"), "");
}

TEST_F(CompileArea, ShowsEachPreviewFromThePrivateWorkDirectory) {
    Gif("ONE.GIF", 64, 48);
    Gif("TWO.GIF", 48, 64);
    Entries({"ONE.GIF", "TWO.GIF"});
    for (int bits : {8, 24}) {
        Recorder rec;
        rec.display = true;
        rec.bits = bits;
        Run(rec);
        ASSERT_EQ(rec.shown.size(), 2u);
        const std::string work = hv::RunWorkDir().value();
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(rec.shownPaths[i].rfind(work, 0), 0u) << rec.shownPaths[i];
            EXPECT_EQ(hv::BaseNameOf(rec.shownPaths[i]), "TEMPDRAW.BMP");
            const hv::DibImage& d = rec.shown[i];
            EXPECT_EQ(d.BitsPerPixel, bits);
            EXPECT_EQ(d.Width, i == 0 ? 240 : 135);
            EXPECT_EQ(d.Height, 180);
            // Upright: red at the top of the picture.
            hv::PalRGB top = bits == 24 ? hv::PalRGB{d.TopRow(0)[2], d.TopRow(0)[1], d.TopRow(0)[0]}
                                        : d.Colors[d.TopRow(0)[0]];
            EXPECT_EQ(top, (hv::PalRGB{255, 0, 0})) << bits;
        }
        // The copies of the pictures and the compressed files are gone.
        for (const auto& e : std::filesystem::recursive_directory_iterator(work)) {
            std::string n = e.path().filename().string();
            EXPECT_TRUE(e.is_directory() || n == "TEMPDRAW.BMP") << e.path();
        }
    }
}

// A reader of the area while a compile runs (a node showing previews):
// every pointer it meets lies within the preview file it sees. The records
// are cleared before the file goes; the other way round, a reader met
// 30,000 pointers into a file that was gone for the whole of the clearing.
TEST_F(CompileArea, AReaderNeverMeetsAPointerPastTheEndOfThePreviewFile) {
    constexpr int kRecords = 30000;
    Entries(std::vector<std::string>(kRecords, "OLD.TXT"));
    {
        std::string idx = db(".IDX");
        for (int i = 0; i < kRecords; ++i) {
            const int32_t loc = i * 10;
            const uint16_t len = 10;
            std::memcpy(&idx[size_t(i) * hv::FBASEIDX::Size + 28], &loc, 4);
            std::memcpy(&idx[size_t(i) * hv::FBASEIDX::Size + 32], &len, 2);
        }
        t.write("db/AREA1.IDX", idx);
        t.write("db/AREA1.PRV", std::string(size_t(kRecords) * 10, 'p'));
    }
    std::atomic<bool> done{false};
    std::atomic<int> looks{0}, pastTheEnd{0};
    std::thread reader([&] {
        auto prvSize = [&] {
            struct stat st;
            return ::stat((t / "db/AREA1.PRV").c_str(), &st) == 0 ? int64_t(st.st_size) : int64_t(0);
        };
        while (!done) {
            const int64_t before = prvSize();
            std::string idx(size_t(kRecords) * hv::FBASEIDX::Size, '\0');
            const int fd = ::open((t / "db/AREA1.IDX").c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t n = fd >= 0 ? ::pread(fd, idx.data(), idx.size(), 0) : 0;
            if (fd >= 0)
                ::close(fd);
            idx.resize(n > 0 ? size_t(n) : 0);
            const int64_t size = std::max(before, prvSize());
            for (size_t at = 0; at + hv::FBASEIDX::Size <= idx.size(); at += hv::FBASEIDX::Size) {
                int32_t loc;
                uint16_t len;
                std::memcpy(&loc, &idx[at + 28], 4);
                std::memcpy(&len, &idx[at + 32], 2);
                if (len > 0 && int64_t(loc) + len > size)
                    ++pastTheEnd;
            }
            ++looks;
        }
    });
    Recorder rec;
    hv::CompileResult result = Run(rec);
    done = true;
    reader.join();
    EXPECT_EQ(result.resetRecords, kRecords);
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(pastTheEnd.load(), 0) << "in " << looks.load() << " looks";
    EXPECT_EQ(db(".PRV"), "");
}

// Another writer of the area (DISCFEED rebuilding it) holds its lock: the
// compile waits for it, then gives up naming it, with nothing changed.
TEST_F(CompileArea, AnAreaAnotherWriterHoldsIsLeftAlone) {
    Gif("A.GIF", 40, 30);
    Entries({"A.GIF"});
    OldPreview(0, 0, 4);
    t.write("db/AREA1.PRV", "prev");
    const std::string idx = db(".IDX");
    const std::string name = hv::ProgramName();
    hv::SetProgramName("DISCFEED");
    hv::WriterLock held;
    ASSERT_TRUE(held.Take(t / "db/AREA1.LCK", "AREA1", 0));
    hv::SetProgramName(name);
    hv::WriterLock::SetWaitForTesting(100);
    hv::GoFObj area(list());
    area.SetBaseIndex("0000ABCD");
    Recorder rec;
    hv::CompileResult result;
    std::string why;
    EXPECT_FALSE(hv::Compile(area, rec, result, why));
    hv::WriterLock::SetWaitForTesting(-1);
    EXPECT_NE(why.find("is being changed by DISCFEED (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << why;
    EXPECT_NE(why.find("no preview was changed"), std::string::npos) << why;
    EXPECT_EQ(db(".IDX"), idx);
    EXPECT_EQ(db(".PRV"), "prev");
}

// The pixels in flight are bounded: with room for one large picture at a
// time, four workers make every preview one after the other; a picture
// larger than the whole budget is skipped, and the message names it.
TEST_F(CompileArea, APixelBudgetSharedByTheWorkers) {
    Gif("A.GIF", 400, 300);
    Gif("B.GIF", 300, 400);
    Gif("C.GIF", 400, 300);
    Gif("HUGE.GIF", 600, 500);
    Entries({"A.GIF", "B.GIF", "HUGE.GIF", "C.GIF"});
    Recorder rec;
    hv::CompileOptions options;
    options.workers = 4;
    options.pixelBudget = 200000;
    testing::internal::CaptureStderr();
    hv::CompileResult result = Run(rec, options);
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.stored, 3);
    ASSERT_EQ(rec.done.size(), 4u);
    EXPECT_FALSE(rec.done[2].stored);
    EXPECT_NE(console.find("HUGE.GIF skipped: it is 600 x 500 pixels, more than the 200000 pixels the compile may "
                           "hold in memory at once"),
              std::string::npos)
        << console;
}

} // namespace
