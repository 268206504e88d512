// hvlib: pictures into libraries and back, the files it writes byte for
// byte, ids, deletion, the check, and its errors.
#include "../../common/core/TempDir.h"

#include "common/core/IconLib.h"
#include "common/core/TarnTool.h"
#include "platform/PngImage.h"
#include "tools/hvlib/HvLib.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <unistd.h>

using namespace hv;
using hvtest::TempDir;

namespace {

// What one hvlib command gave back. Refusals and usage messages are looked for in `err`, while the
// findings of `check` are looked for in `out`, even when its code is 1.
struct Outcome {
    int code;
    std::string out, err;
};

// Each test works in a temporary directory of its own, which is also the process's current
// directory. The tool takes Pal.dat from there when no --palette is given, so the colours the
// tests expect rest on the file SetUp writes.
class HvLibTest : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        // If the old directory can't be read, "." makes the chdir in TearDown stay where it is.
        oldCwd_ = getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(chdir(tmp.dir().c_str()), 0);
        tmp.write("Pal.dat", FormatPalette(DefaultPalette()));
    }
    // The directory is left before the member `tmp` is destroyed, since gtest destroys the fixture
    // only after TearDown.
    void TearDown() override {
        // The clock is shared by the whole process. Without this reset, the fixed time set in
        // IdsComeFromTheClockAndStayUnique would last into later tests.
        SetClockForTesting({}, {});
        (void)chdir(oldCwd_.c_str());
    }
    // Calls the tool's entry point in this process, so hooks such as the test clock and the write
    // stop act on it. The arguments begin with the command and hold no program name.
    Outcome Run(std::vector<std::string> args) {
        std::ostringstream out, err;
        int code = hvlib::Run(args, out, err);
        return {code, out.str(), err.str()};
    }
    // A 32 x 32 picture: `fill` everywhere, a transparent top row and a
    // few pixels of other colours.
    std::string Picture(const std::string& name, PalRGB fill, int size = 32) {
        PixelImage img = PixelImage::Blank(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Four bytes a pixel. The two odd pixels lie in row 5, clear of the transparent
                // row 0, so each of them stays visible in the picture.
                uint8_t* p = img.row(y) + x * 4;
                PalRGB c = fill;
                if (x == 5 && y == 5)
                    c = DefaultPalette()[103];
                if (x == 6 && y == 5)
                    c = {250, 10, 10}; // nearest: 12, bright red
                // The image holds blue, green, red, alpha in that order, the reverse of how PalRGB
                // is written.
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
                p[3] = y == 0 ? 0 : 255;
            }
        std::string why;
        EXPECT_TRUE(WritePngRgba(img, tmp / name, why)) << why;
        return tmp / name;
    }
    TempDir tmp;
    std::string oldCwd_;
};

// The palette index stored for one pixel. A record is 2048 bytes: half 0 is the full-palette form
// and half 1 the 16-colour form, each 32 x 32 bytes. Record 0, half 1, x 6, y 5 is byte 1024 + 160
// + 6 = 1190. The cast matters where char is signed: 255 would otherwise read as -1.
uint8_t At(const std::string& dat, int record, int half, int x, int y) {
    return uint8_t(dat[size_t(record) * 2048 + size_t(half) * 1024 + size_t(y) * 32 + size_t(x)]);
}

} // namespace

TEST_F(HvLibTest, AddWritesOneIndexAndOneDataRecord) {
    const std::string png = Picture("a.png", {0, 51, 102});
    // The id is read as hexadecimal in either case, and the output shows it in capitals.
    Outcome o = Run({"add", tmp / "LIB", png, "--id", "2dfd73e0"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("2DFD73E0"), std::string::npos) << o.out;
    // IconID 0x2DFD73E0, IconUse 0, IconPtr 0
    EXPECT_EQ(tmp.read("LIB.NDX"), std::string("\xE0\x73\xFD\x2D\x00\x00\x00\x00", 8));
    const std::string dat = tmp.read("LIB.DAT");
    ASSERT_EQ(dat.size(), 2048u);
    // The expected index is worked out from the palette instead of being written down. The search
    // ends at 254 because 255 marks a transparent pixel and must not be chosen as a colour.
    const int deep = NearestPaletteIndex(hvlib::ShownColours(DefaultPalette()), 0, 51, 102, 0, 254);
    EXPECT_GE(deep, 16) << "a colour of the palette's cube";
    EXPECT_EQ(At(dat, 0, 0, 0, 0), 255) << "transparent";
    EXPECT_EQ(At(dat, 0, 0, 10, 10), deep);
    EXPECT_EQ(At(dat, 0, 0, 5, 5), 103);
    EXPECT_EQ(At(dat, 0, 0, 6, 5), 12);
    // The 16-colour half: the same picture in colours 0 to 15.
    EXPECT_EQ(At(dat, 0, 1, 0, 0), 255);
    EXPECT_EQ(At(dat, 0, 1, 10, 10), 1) << "dark blue is the nearest fixed colour";
    EXPECT_EQ(At(dat, 0, 1, 5, 5), 8);
    EXPECT_EQ(At(dat, 0, 1, 6, 5), 12);
    // Bytes 1024 to 2047 are the 16-colour half. No index from 16 to 254 may slip in there,
    // whichever pixel it belongs to.
    for (size_t i = 1024; i < 2048; ++i)
        ASSERT_TRUE(uint8_t(dat[i]) < 16 || uint8_t(dat[i]) == 255) << i;
}

TEST_F(HvLibTest, PictureToLibraryToPictureRoundTrip) {
    const std::string png = Picture("a.png", {204, 102, 0});
    const std::string png16 = Picture("a16.png", {0, 128, 128});
    // With --form16 the second half comes from a picture of its own. The two fills differ, so an
    // export that took the wrong half would show.
    ASSERT_EQ(Run({"add", tmp / "LIB", png, "--id", "100", "--form16", png16}).code, 0);
    // The library is named once with .NDX and once without; both must lead to the same pair of
    // files. For export, --form16 is a bare switch, whereas for add it takes a picture.
    ASSERT_EQ(Run({"export", tmp / "LIB.NDX", "100", tmp / "out.png"}).code, 0);
    ASSERT_EQ(Run({"export", tmp / "LIB", "100", tmp / "out16.png", "--form16"}).code, 0);
    PixelImage in, out, in16, out16;
    std::string why;
    ASSERT_TRUE(ReadRgbaImage(png, in, why));
    ASSERT_TRUE(ReadRgbaImage(tmp / "out.png", out, why)) << why;
    ASSERT_TRUE(ReadRgbaImage(png16, in16, why));
    ASSERT_TRUE(ReadRgbaImage(tmp / "out16.png", out16, why));
    ASSERT_EQ(out.width, 32);
    ASSERT_EQ(out.height, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint8_t* a = in.row(y) + x * 4;
            const uint8_t* b = out.row(y) + x * 4;
            const uint8_t* a16 = in16.row(y) + x * 4;
            const uint8_t* b16 = out16.row(y) + x * 4;
            // Transparency must survive at every pixel, so this stands before the skip of the odd
            // one.
            ASSERT_EQ(b[3], a[3]) << x << "," << y;
            if (x == 6 && y == 5)
                continue; // not a palette colour: it comes back as the nearest
            // Colours are compared only where the source is opaque: a transparent pixel is stored
            // as index 255, which keeps nothing of the colour beneath it.
            if (a[3]) {
                ASSERT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3)) << x << "," << y;
            }
            // Pixel 5,5 is left out here because palette colour 103 is not among the sixteen and
            // can't come back unchanged.
            if (a16[3] && !(x == 5 && y == 5)) {
                ASSERT_EQ(std::vector<uint8_t>(a16, a16 + 3), std::vector<uint8_t>(b16, b16 + 3)) << x << "," << y;
            }
        }
    // The skipped pixel went in as 250, 10, 10 and comes back as palette colour 12, which is 255,
    // 0, 0. The bytes are read backwards to give red, green, blue.
    const uint8_t* red = out.row(5) + 6 * 4;
    EXPECT_EQ((std::vector<uint8_t>{red[2], red[1], red[0]}), (std::vector<uint8_t>{255, 0, 0}));
}

TEST_F(HvLibTest, IdsComeFromTheClockAndStayUnique) {
    // The clock stands still, so both adds see the same time. The second must move on by one, from
    // 2E317993 to 2E317994.
    SetClockForTesting([] { return int32_t(0x2E317993); });
    const std::string png = Picture("a.png", {0, 0, 0});
    ASSERT_EQ(Run({"add", tmp / "LIB", png}).code, 0);
    ASSERT_EQ(Run({"add", tmp / "LIB", png}).code, 0);
    // Asks for the very id the second add was given. An id named by hand is refused when taken,
    // not moved on to the next free one.
    Outcome taken = Run({"add", tmp / "LIB", png, "--id", "2E317994"});
    EXPECT_EQ(taken.code, 1);
    EXPECT_NE(taken.err.find("already"), std::string::npos) << taken.err;
    Outcome list = Run({"list", tmp / "LIB"});
    ASSERT_EQ(list.code, 0);
    EXPECT_EQ(list.out, "entry  id        data\n"
                        "    0  2E317993      0\n"
                        "    1  2E317994      1\n");
}

TEST_F(HvLibTest, DeletePacksAndCheckFindsNothingWrong) {
    const std::string png = Picture("a.png", {0, 0, 0});
    for (const char* id : {"1", "2", "3"})
        ASSERT_EQ(Run({"add", tmp / "LIB", png, "--id", id}).code, 0);
    // The argument is an entry number, not an id: entry 0 holds icon 1. The icons left then move
    // up to entries 0 and 1, and their data records are renumbered to match.
    Outcome del = Run({"delete", tmp / "LIB", "0"});
    ASSERT_EQ(del.code, 0) << del.err;
    EXPECT_NE(del.out.find("2 icons left"), std::string::npos) << del.out;
    EXPECT_EQ(Run({"list", tmp / "LIB"}).out, "entry  id        data\n"
                                                "    0  00000002      0\n"
                                                "    1  00000003      1\n");
    Outcome check = Run({"check", tmp / "LIB"});
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_EQ(check.out, "LIB: 2 icons, 2 data records, 0 problems\n");
}

// A deletion stopped after any one of its writes, as a kill would stop it:
// every icon still listed shows its own pixels, none but the deleted one is
// lost, and the finished deletion leaves a library check finds sound. Both
// for a library whose pointers follow the index and for one whose do not.
TEST_F(HvLibTest, ADeleteStoppedAtAnyWriteLeavesEveryIconWithItsOwnPixels) {
    // Each icon has a fill of its own, so a pointer to the wrong record shows up as different
    // pixels.
    const PalRGB colours[] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(Run({"add", tmp / "LIB", Picture("p.png", colours[i]), "--id", std::to_string(i + 1)}).code, 0);
    const std::string ndx = tmp.read("LIB.NDX"), dat = tmp.read("LIB.DAT");
    // The same icons with their pixels in the records 2, 0, 1, 5, 3, 4.
    std::string ndx2 = ndx, dat2(dat.size(), '\0');
    // This has to be a permutation of 0 to 5: each record of `dat2` is then filled exactly once.
    const int moved[6] = {2, 0, 1, 5, 3, 4};
    for (int i = 0; i < 6; ++i) {
        // An index entry is 8 bytes: id in 0 to 3, use in 4 and 5, data pointer in 6 and 7, low
        // byte first. With numbers this small, the low byte is enough. For i = 0, icon 1's pointer
        // becomes 2 and its pixels go to offset 4096.
        ndx2[size_t(i) * 8 + 6] = char(moved[i]);
        dat2.replace(size_t(moved[i]) * 2048, 2048, dat, size_t(i) * 2048, 2048);
    }
    struct Layout {
        std::string ndx, dat;
    };
    for (const Layout& layout : {Layout{ndx, dat}, Layout{ndx2, dat2}}) {
        // Has no end condition of its own: `stop` rises until a deletion gets through with code 0.
        // Both files are put back each round, because the round before may have left them half
        // changed.
        for (int stop = 0;; ++stop) {
            tmp.write("LIB.NDX", layout.ndx);
            tmp.write("LIB.DAT", layout.dat);
            IconLibrary::StopWritesForTesting(stop);
            Outcome del = Run({"delete", tmp / "LIB", "1"});
            // The stop is lifted at once, so that it can't reach the `check` below or a later
            // test.
            IconLibrary::StopWritesForTesting(-1);
            const std::string n = tmp.read("LIB.NDX"), d = tmp.read("LIB.DAT");
            std::set<int> listed;
            // Only whole entries are read; the ids are 1 to 6, so their lowest byte tells them
            // apart.
            for (size_t e = 0; e + 8 <= n.size(); e += 8) {
                const int id = uint8_t(n[e]);
                const int ptr = uint8_t(n[e + 6]);
                ASSERT_TRUE(id >= 1 && id <= 6) << "stop " << stop;
                ASSERT_LE(size_t(ptr + 1) * 2048, d.size()) << "stop " << stop << ": entry " << e / 8;
                // The yardstick is the first layout's data for both layouts, because there icon
                // `id` lies in record `id` - 1.
                EXPECT_EQ(d.compare(size_t(ptr) * 2048, 2048, dat, size_t(id - 1) * 2048, 2048), 0)
                    << "stop " << stop << ": entry " << e / 8 << " shows another icon's pixels";
                listed.insert(id);
            }
            // Icon 2, in entry 1, is the one being deleted. After a stop it may be listed or gone,
            // so it is not asked for. As `listed` is a set, an icon that stands twice in the index
            // for a while is also accepted.
            for (int id : {1, 3, 4, 5, 6})
                EXPECT_TRUE(listed.count(id)) << "stop " << stop << " lost icon " << id;
            if (del.code != 0) {
                EXPECT_EQ(del.code, 1);
                continue;
            }
            EXPECT_FALSE(listed.count(2));
            Outcome check = Run({"check", tmp / "LIB"});
            EXPECT_EQ(check.code, 0) << check.out;
            // Stops 0 to 3 must each have cut a deletion short. If the hook had no effect, the
            // first round would succeed and the loop would have proved nothing.
            EXPECT_GE(stop, 4);
            break;
        }
    }
}

TEST_F(HvLibTest, CheckReportsPointersPastTheDataAndDuplicateIds) {
    // entry 0: id 5, data 0; entry 1: id 5 again, data 1; entry 2: id 6, data 9
    tmp.write("BAD.NDX", std::string("\x05\0\0\0\0\0\0\0"
                                     "\x05\0\0\0\0\0\x01\0"
                                     "\x06\0\0\0\0\0\x09\0",
                                     24));
    // Two whole records and 7 bytes over. The three problems counted below are the repeated id,
    // the pointer to record 9 and these odd bytes.
    tmp.write("BAD.DAT", std::string(2 * 2048 + 7, '\x01'));
    Outcome o = Run({"check", tmp / "BAD"});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.out.find("entry 1 (icon 00000005): the same id as entry 0"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("entry 2 (icon 00000006): data record 9 is outside BAD.DAT, which has 2"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("7 bytes"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("3 problems"), std::string::npos) << o.out;
    // Export of a duplicate id gives the first icon; delete refuses to pack
    // a library whose index points past its data, and writes nothing.
    EXPECT_EQ(Run({"export", tmp / "BAD", "5", tmp / "x.png"}).code, 0);
    Outcome del = Run({"delete", tmp / "BAD", "0"});
    EXPECT_EQ(del.code, 1);
    EXPECT_EQ(tmp.read("BAD.DAT").size(), 2u * 2048 + 7);
}

TEST_F(HvLibTest, BadCommandLinesAndInputsFailClearlyAndWriteNothing) {
    const std::string png = Picture("a.png", {0, 0, 0});
    Picture("small.png", {0, 0, 0}, 16);
    tmp.write("notpng.png", "GIF89a? no");
    tmp.write("badpal.dat", "1,2,3\r\n4,5\r\n");
    ASSERT_EQ(Run({"add", tmp / "GOOD", png, "--id", "7"}).code, 0);
    // Kept to compare after the whole table has run: the cases share this library, so a write by
    // any of them would show at the end.
    const std::string ndx = tmp.read("GOOD.NDX"), dat = tmp.read("GOOD.DAT");
    // arguments, exit code, a part of the message
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    // Code 2 is for a command line that is wrong in itself, code 1 for a proper one that fails on
    // its files or on what the library holds. So "--id 0" gives 2, but "--id 7" gives 1, as that
    // id is taken.
    const std::vector<Case> cases = {
        {{}, 2, "usage"},
        {{"frob", "X"}, 2, "unknown command"},
        {{"list"}, 2, "list takes 1 argument"},
        {{"list", tmp / "NONE"}, 1, "no icon library"},
        {{"add", tmp / "GOOD", tmp / "missing.png"}, 1, "cannot read"},
        {{"add", tmp / "GOOD", tmp / "notpng.png"}, 1, "cannot read"},
        // A part that claims 1.8 GB: refused before any memory is set aside for it.
        {{"add", tmp / "GOOD", std::string(HV_SOURCE_DIR) + "/tests/imaging/data/malformed/TEXT2GB.PNG"}, 1,
         "damaged PNG"},
        {{"add", tmp / "GOOD", tmp / "small.png"}, 1, "16 x 16 pixels; an icon is 32 x 32"},
        {{"add", tmp / "GOOD", png, "--id", "XYZ"}, 2, "not an icon id"},
        {{"add", tmp / "GOOD", png, "--id", "123456789"}, 2, "not an icon id"},
        {{"add", tmp / "GOOD", png, "--id", "0"}, 2, "no icon"},
        {{"add", tmp / "GOOD", png, "--id"}, 2, "needs a value"},
        {{"add", tmp / "GOOD", png, "--id", "7"}, 1, "already"},
        {{"add", tmp / "GOOD", png, "--form16", tmp / "small.png"}, 1, "32 x 32"},
        {{"add", tmp / "GOOD", png, "--palette", tmp / "nopal.dat"}, 1, "no palette file"},
        {{"add", tmp / "GOOD", png, "--palette", tmp / "badpal.dat"}, 1, "line 2"},
        {{"add", tmp / "nodir/LIB", png}, 1, "no directory"},
        {{"add", tmp / "GOOD", png, "--frob"}, 2, "unknown option --frob"},
        {{"export", tmp / "GOOD", "8", tmp / "x.png"}, 1, "has no icon 00000008"},
        {{"export", tmp / "GOOD", "7", tmp / "nodir/x.png"}, 1, "cannot write"},
        {{"delete", tmp / "GOOD", "1"}, 1, "there is no entry 1"},
        {{"delete", tmp / "GOOD", "-1"}, 2, "not an entry number"},
        {{"check", tmp / "GOOD", "--id", "5"}, 2, "unknown option --id"},
    };
    for (const Case& c : cases) {
        Outcome o = Run(c.args);
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        EXPECT_EQ(o.code, c.code) << line << "\n" << o.err;
        // The text is sought in the error stream only, so a message sent to standard output would
        // fail the case.
        EXPECT_NE(o.err.find(c.says), std::string::npos) << line << "\n" << o.err;
    }
    EXPECT_EQ(tmp.read("GOOD.NDX"), ndx);
    EXPECT_EQ(tmp.read("GOOD.DAT"), dat);
    EXPECT_FALSE(tmp.exists("NONE.NDX")) << "a look at a missing library creates nothing";
    EXPECT_FALSE(tmp.exists("x.png"));
}

TEST_F(HvLibTest, WithoutPalDatTheDefaultPaletteIsUsed) {
    const std::string png = Picture("a.png", {64, 64, 64});
    // Removes the file SetUp wrote; otherwise the tool would find it and the fallback would not be
    // tested.
    ASSERT_EQ(::unlink((tmp / "Pal.dat").c_str()), 0);
    Outcome o = Run({"add", tmp / "LIB", png, "--id", "9"});
    ASSERT_EQ(o.code, 0);
    // Falling back is no failure: the code stays 0 and the notice goes to the error stream.
    EXPECT_NE(o.err.find("default palette"), std::string::npos) << o.err;
    EXPECT_EQ(At(tmp.read("LIB.DAT"), 0, 0, 10, 10), 16) << "the dark bevel grey";
}
