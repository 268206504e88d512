/*
 * Exercises an icon library stored as two files, an index of 8-byte records and a data file of
 * 2048-byte pixel records, together with the palette text format. Library tests open a pair in a
 * scratch directory, change it through Append, Pack or direct record writes, and compare the
 * results with the bytes on disk. An index record's pointer selects its pixels, so much of the
 * checking is about pointers staying right when records are added or moved. The write fault is
 * shared by the process and has to be cleared after use.
 */
#include "TempDir.h"

#include "common/core/IconLib.h"
#include "common/core/Palette.h"
#include "common/core/SafeWrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace hv;
using hvtest::TempDir;

namespace {
T_IconDat Filled(uint8_t deep, uint8_t sixteen) {
    T_IconDat d;
    d.Idata4.fill(deep);
    d.Idata8.fill(sixteen);
    return d;
}
// Bytes 0 to 3 are the identifier, 4 and 5 IconUse, 6 and 7 the pointer, with the low byte first.
// This lets a test write out the expected index by hand.
std::string IndexBytes(std::initializer_list<std::array<uint8_t, 8>> recs) {
    std::string s;
    for (const auto& r : recs)
        s.append(reinterpret_cast<const char*>(r.data()), 8);
    return s;
}
} // namespace

TEST(IconRecords, IndexRecordBytes) {
    // IconID 0x2DFD73E0, IconUse 0, IconPtr 3
    const uint8_t bytes[8] = {0xE0, 0x73, 0xFD, 0x2D, 0x00, 0x00, 0x03, 0x00};
    T_IconIdx r = T_IconIdx::FromBytes(bytes);
    EXPECT_EQ(r.IconID, 0x2DFD73E0);
    EXPECT_EQ(r.IconUse, 0);
    EXPECT_EQ(r.IconPtr, 3);
    uint8_t out[8];
    r.ToBytes(out);
    EXPECT_EQ(std::memcmp(out, bytes, 8), 0);
}

TEST(IconLibrary, FindsTheFirstOfTwoEqualIdsAndOpensAnyCase) {
    TempDir t;
    t.write("iconbase.ndx", IndexBytes({{7, 0, 0, 0, 0, 0, 1, 0}, {7, 0, 0, 0, 0, 0, 0, 0}}));
    std::string dat;
    T_IconDat a = Filled(1, 2), b = Filled(3, 4);
    dat.resize(4096);
    a.ToBytes(reinterpret_cast<uint8_t*>(dat.data()));
    b.ToBytes(reinterpret_cast<uint8_t*>(dat.data()) + 2048);
    t.write("ICONBASE.dat", dat);
    IconLibrary lib;
    // The two files are spelled differently from the name given and from each other, so each has
    // to be looked up without regard to case.
    ASSERT_TRUE(lib.Open(t.dir(), "ICONBASE"));
    EXPECT_EQ(lib.IndexPath(), t / "iconbase.ndx");
    EXPECT_EQ(lib.TotalIcons(), 2);
    auto found = lib.Find(7);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Idata4[0], 3); // the first index record points at data record 1
    EXPECT_FALSE(lib.Find(8));
    // A position past the last entry gives 0 and not an error.
    EXPECT_EQ(lib.IDXHandle(5), 0);
}

TEST(IconLibrary, MissingFilesAreCreatedEmptyUnderTheGivenSpelling) {
    TempDir t;
    IconLibrary lib;
    ASSERT_TRUE(lib.Open(t.dir(), "ICONSYS"));
    EXPECT_TRUE(t.exists("ICONSYS.NDX"));
    EXPECT_TRUE(t.exists("ICONSYS.DAT"));
    EXPECT_EQ(lib.TotalIcons(), 0);
    EXPECT_FALSE(lib.Find(1));
}

TEST(IconLibrary, AppendThenPackAwayEntryZeroOfThree) {
    TempDir t;
    IconLibrary lib;
    ASSERT_TRUE(lib.Open(t.dir(), "LIB"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(lib.Append(100 + i, Filled(uint8_t(i), uint8_t(16 + i))));
    // The search starts at the given number: 101 and 102 are taken, so 103 is the first free one.
    EXPECT_EQ(lib.FreeIdFrom(101), 103);
    ASSERT_TRUE(lib.Pack(0));
    ASSERT_EQ(lib.TotalIcons(), 2);
    EXPECT_EQ(lib.DataRecords(), 2);
    std::string ndx = t.read("LIB.NDX");
    ASSERT_EQ(ndx.size(), 16u);
    // Packing also renumbers: the pointers were 1 and 2 and become 0 and 1, matching the data
    // records that moved down.
    EXPECT_EQ(ndx, IndexBytes({{101, 0, 0, 0, 0, 0, 0, 0}, {102, 0, 0, 0, 0, 0, 1, 0}}));
    EXPECT_EQ(lib.Find(102)->Idata8[0], 18);
    // A negative position packs without removing.
    ASSERT_TRUE(lib.Pack(-1));
    EXPECT_EQ(lib.TotalIcons(), 2);
}

TEST(IconLibrary, PackRefusesAnIndexPointingPastTheDataAndChangesNothing) {
    TempDir t;
    // The data file holds one record, so pointer 9 of the second entry leads nowhere. Pack refuses
    // even though the entry to be removed is the other one.
    t.write("BAD.NDX", IndexBytes({{1, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 9, 0}}));
    t.write("BAD.DAT", std::string(2048, '\x05'));
    IconLibrary lib;
    ASSERT_TRUE(lib.Open(t.dir(), "BAD"));
    const Status packed = lib.Pack(0);
    EXPECT_FALSE(packed);
    EXPECT_NE(packed.why().find("icon 1"), std::string::npos);
    EXPECT_EQ(t.read("BAD.NDX").size(), 16u);
}

TEST(Palette, FileParsingAndTheDefault) {
    Palette256 p = ParsePalette("255,0,0\r\n0, 128 , 7 \r\n300,1,2\r\n");
    EXPECT_EQ(p[0], (PalRGB{255, 0, 0}));
    EXPECT_EQ(p[1], (PalRGB{0, 128, 7}));
    // 300 - 256 = 44: a number that is too large wraps and is not held at 255.
    EXPECT_EQ(p[2], (PalRGB{44, 1, 2})); // each number kept in 8 bits
    EXPECT_EQ(p[3], (PalRGB{0, 0, 0}));  // missing lines are black

    const Palette256& d = DefaultPalette();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(d[size_t(i)], Rgb16[size_t(i)]);
    EXPECT_EQ(Rgb16[6], Rgb16[4]);
    auto grey = [&](int i) { return d[size_t(i)].r == d[size_t(i)].g && d[size_t(i)].g == d[size_t(i)].b; };
    EXPECT_TRUE(grey(kPalDarkGrey) && grey(kPalMidGrey) && grey(kPalLightGrey) && grey(kPalLightestGrey));
    EXPECT_LT(d[kPalDarkGrey].r, d[kPalMidGrey].r);
    EXPECT_LT(d[kPalMidGrey].r, d[kPalLightGrey].r);
    EXPECT_LT(d[kPalLightGrey].r, d[kPalLightestGrey].r);
    // Writing a palette as text and reading it back must lose nothing.
    EXPECT_EQ(ParsePalette(FormatPalette(d)), d);
    EXPECT_EQ(NearestPaletteIndex(d, 250, 5, 5, 0, 15), 12);
}

TEST(Palette, TheDemoHomesPaletteIsTheDefault) {
    std::ifstream in(std::string(HV_SOURCE_DIR) + "/demo/Pal.dat", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // A file that could not be opened also gives an empty text, and this check reports that before
    // the comparison does.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(ParsePalette(text), DefaultPalette());
}

TEST(IconLibrary, AnAppendThatDoesNotFitLeavesBothFilesAsTheyWere) {
    TempDir t;
    IconLibrary lib;
    ASSERT_TRUE(lib.Open(t.dir(), "LIB"));
    ASSERT_TRUE(lib.Append(1, Filled(1, 1)));
    // The fault stays set until it is given -1, so it is cleared before the append that has to
    // succeed.
    SetWriteFaultForTesting(100);
    EXPECT_FALSE(lib.Append(2, Filled(2, 2)));
    SetWriteFaultForTesting(-1);
    // The sizes are those of one icon, 2048 bytes of pixels and 8 of index, so nothing of the
    // failed append remains in either file.
    EXPECT_EQ(t.read("LIB.DAT").size(), 2048u);
    EXPECT_EQ(t.read("LIB.NDX").size(), 8u);
    EXPECT_TRUE(lib.Append(2, Filled(2, 2)));
    EXPECT_EQ(lib.TotalIcons(), 2);
}

TEST(IconLibrary, AnAddAfterAnInterruptedOneKeepsPointersEqualToPositions) {
    TempDir t;
    IconLibrary lib;
    ASSERT_TRUE(lib.Open(t.dir(), "LIB"));
    ASSERT_TRUE(lib.Append(1, Filled(1, 1)));
    // An add stopped after its pixels: one data record nothing points at.
    std::string dat = t.read("LIB.DAT") + std::string(2048, '\x07');
    t.write("LIB.DAT", dat);
    ASSERT_EQ(lib.DataRecords(), 2);
    ASSERT_TRUE(lib.Append(2, Filled(2, 2)));
    T_IconIdx r;
    ASSERT_TRUE(lib.ReadIndex(1, r));
    EXPECT_EQ(r.IconPtr, 1);
    // The new icon took over the unused record 1. Placed after it, the pixels would be in record 2
    // while the entry is at position 1.
    EXPECT_EQ(lib.DataRecords(), 2);
    EXPECT_EQ(lib.Find(2)->Idata4[0], 2);

    // Records past the last entry that an entry does point at (a library
    // of other tools) are an icon's pixels: they stay.
    r.IconPtr = 3;
    ASSERT_TRUE(lib.WriteIndex(1, r));
    ASSERT_TRUE(lib.WriteData(3, Filled(9, 9)));
    ASSERT_TRUE(lib.Append(3, Filled(3, 3)));
    EXPECT_EQ(lib.Find(2)->Idata4[0], 9) << "icon 2 keeps its pixels";
    EXPECT_EQ(lib.Find(3)->Idata4[0], 3);
    ASSERT_TRUE(lib.ReadIndex(2, r));
    // Entry 1 points at record 3, so the new pixels go behind it to record 4, although the new
    // entry is at position 2. Keeping an icon's pixels comes before keeping pointers equal to
    // positions.
    EXPECT_EQ(r.IconPtr, 4);
}
