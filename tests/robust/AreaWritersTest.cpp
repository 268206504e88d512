// The two writers of a file area, DISCFEED and HV_PREV, started together on
// one area as real programs: one waits for the other, and the area ends up
// whole, every index record with its own header and description and every
// preview pointer inside the preview file.
#include "common/core/GoFile.h"
#include "tests/common/core/TempDir.h"
#include "tests/manager/ProgramRun.h"
#include "tools/gifgen/GifWriter.h"
#include "tools/gifgen/Scenes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hvtest::Program;

template <size_t N>
std::span<const uint8_t, N> At(const std::string& s, size_t at) {
    return std::span<const uint8_t, N>(reinterpret_cast<const uint8_t*>(s.data()) + at, N);
}

// Without the lock HV_PREV cleared and rewrote preview fields of records
// that DISCFEED was truncating and writing anew: records of zeros, and
// pointers into a preview file of the area's old contents.
TEST(AreaWriters, APreviewCompileDuringARebuildWaitsForIt) {
    hvtest::TempDir t;
    t.write("home/HV_DIRS.INI", "INDEXDIR=" + t.dir() + "home/\r\n");
    t.write("home/FILELIST.DAT", "0000ABCD," + t.dir() + "files/," + t.dir() + "db/AREA1,Pictures\r\n");
    const std::string gif = gifgen::EncodeGif(gifgen::BandsPicture(64, 48, {255, 0, 0}, {0, 0, 255}));
    std::string list;
    constexpr int kFiles = 6000, kFirstGif = kFiles - 40;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = (i < kFirstGif ? "T" : "P") + std::to_string(i) + (i < kFirstGif ? ".TXT" : ".GIF");
        t.write("files/" + name, i < kFirstGif ? std::string("text") : gif);
        list += name + " file number " + std::to_string(i) + "\r\n";
    }
    t.write("list.bbs", list);
    const std::string cfg = "CFG=" + t.dir() + "home";
    Program feed("DISCFEED", {cfg, "AREA=0000ABCD", "LIST=" + (t / "list.bbs")});
    // HV_PREV once the rebuild is under way: the first entries are written.
    ASSERT_TRUE(hvtest::WaitUntil([&] { return !t.read("db/AREA1.IDX").empty() || !feed.Running(); }));
    Program prev("HV_PREV", {cfg, "AREA=0000ABCD"});
    EXPECT_EQ(feed.Wait(), 0) << feed.Stderr();
    EXPECT_EQ(prev.Wait(), 0) << prev.Stderr();

    const std::string idx = t.read("db/AREA1.IDX"), hdr = t.read("db/AREA1.HDR"), txt = t.read("db/AREA1.TXT"),
                      prv = t.read("db/AREA1.PRV");
    ASSERT_EQ(idx.size(), size_t(kFiles) * hv::FBASEIDX::Size);
    int previews = 0;
    for (int i = 0; i < kFiles; ++i) {
        hv::FBASEIDX r;
        hv::FromBytes(At<hv::FBASEIDX::Size>(idx, size_t(i) * hv::FBASEIDX::Size), r);
        ASSERT_NE(r.FIL_ID, 0) << "record " << i << " is zeros";
        hv::FBASEHDR h;
        hv::FromBytes(At<hv::FBASEHDR::Size>(hdr, size_t(r.HEAD_LOC) * hv::FBASEHDR::Size), h);
        ASSERT_EQ(h.FIL_ID, r.FIL_ID) << i;
        hv::FBASETXT d;
        hv::FromBytes(At<hv::FBASETXT::Size>(txt, size_t(r.TEXT_LOC) * hv::FBASETXT::Size), d);
        ASSERT_EQ(d.Text(), "file number " + std::to_string(i)) << i;
        if (r.PREV_LEN == 0)
            continue;
        ++previews;
        ASSERT_LE(size_t(r.PREV_LOC) + r.PREV_LEN, prv.size()) << "record " << i << " points past the previews";
        ASSERT_GE(i, kFirstGif) << "a preview on a text file";
    }
    EXPECT_EQ(previews, kFiles - kFirstGif) << "the compile ran on the rebuilt area";
}

} // namespace
