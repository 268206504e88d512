// The icon grid and the library operations of the icon editor, on library
// files of the test's own.
#include "designer/IconEdit.h"

#include "common/core/Console.h"
#include "common/core/WriterLock.h"
#include "tests/common/core/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace hv {
namespace {

using hvtest::TempDir;

// Tests the 32 x 32 icon grid in two layers: the pure functions that shift a grid or move it in
// and out of a record, and the operations that load, save, append and remove icons in a library on
// disk. Pixels lie row by row, so (x, y) is at y * 32 + x. The library tests start from three
// known icons in a temporary directory and compare the raw index and data files before and after,
// which shows both what changed and what did not.
GridMap Numbered() {
    GridMap g;
    // Values run from 0 to 249 and start again, so none equals the transparent value 255.
    // Neighbours across and down always differ, so a grid moved by one pixel cannot pass for the
    // original.
    for (size_t i = 0; i < g.size(); ++i)
        g[i] = uint8_t(i % 250);
    return g;
}

TEST(IconGrid, ShiftLeftThenRightLosesColumnZero) {
    const GridMap g = Numbered();
    // The left shift drops column 0 and fills column 31 with transparency. The right shift pushes
    // that filler out again and leaves column 0 transparent, so only column 0 is lost.
    const GridMap back = ShiftRight(ShiftLeft(g));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(back[size_t(y * 32 + x)], x == 0 ? kTransparent : g[size_t(y * 32 + x)]) << x << "," << y;
}

TEST(IconGrid, EachShiftMovesOnePixelAndLeavesTransparency) {
    GridMap g = ClearGrid();
    g[size_t(10 * 32 + 10)] = 4;
    g[0] = 9; // pushed over the edge by left and up
    // x and y tell where the pixel from (10, 10) must land. The corner pixel survives only when
    // moved inwards, to (1, 0) by right or (0, 1) by down.
    struct {
        GridMap (*shift)(const GridMap&);
        int x, y;
        bool cornerKept;
    } cases[] = {{ShiftLeft, 9, 10, false}, {ShiftRight, 11, 10, true}, {ShiftUp, 10, 9, false},
                 {ShiftDown, 10, 11, true}};
    for (const auto& c : cases) {
        const GridMap s = c.shift(g);
        EXPECT_EQ(s[size_t(c.y * 32 + c.x)], 4);
        // Counting the coloured pixels catches a corner that wraps round to the opposite edge, or
        // a moved pixel that also stays behind.
        int coloured = 0;
        for (uint8_t v : s)
            coloured += v != kTransparent;
        EXPECT_EQ(coloured, c.cornerKept ? 2 : 1);
    }
}

// Idata4 holds the 256-colour form and Idata8 the 16-colour form. Writing one form must leave the
// other half of the record as it was.
TEST(IconGrid, TheFormSelectorPicksTheHalfOfTheRecord) {
    T_IconDat rec;
    rec.Idata4.fill(1);
    rec.Idata8.fill(2);
    EXPECT_EQ(GridFromRecord(rec, kForm256)[0], 1);
    EXPECT_EQ(GridFromRecord(rec, kForm16)[0], 2);
    GridToRecord(ClearGrid(), kForm16, rec);
    EXPECT_EQ(rec.Idata4[5], 1);
    EXPECT_EQ(rec.Idata8[5], kTransparent);
}

class IconLibraryEdit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.Open(dir.dir(), "ICONBASE"));
        // Entry i gets id 1000 + i, with 10 + i in its 256-colour half and 20 + i in its 16-colour
        // half, so one pixel tells both entry and form: 21 is entry 1 in 16 colours.
        for (int i = 0; i < 3; ++i) {
            T_IconDat rec;
            rec.Idata4.fill(uint8_t(10 + i));
            rec.Idata8.fill(uint8_t(20 + i));
            ASSERT_TRUE(lib.Append(1000 + i, rec));
        }
    }
    std::string Dat() const { return dir.read("ICONBASE.DAT"); }
    std::string Ndx() const { return dir.read("ICONBASE.NDX"); }

    // Declared before lib, so the library object is destroyed first.
    TempDir dir;
    IconLibrary lib;
};

TEST_F(IconLibraryEdit, OpenReadsTheFormOfTheEntry) {
    GridMap g = ClearGrid();
    ASSERT_EQ(LoadIconForm(lib, 1, kForm16, g), IconResult::Done);
    EXPECT_EQ(g[0], 21);
    ASSERT_EQ(LoadIconForm(lib, 2, kForm256, g), IconResult::Done);
    EXPECT_EQ(g[1023], 12);
}

TEST_F(IconLibraryEdit, SaveOfThe16ColourFormChangesOnlyTheSecondHalf) {
    const std::string before = Dat();
    GridMap g = Numbered();
    int32_t id = 0;
    ASSERT_EQ(SaveIconForm(lib, 1, kForm16, g, &id), IconResult::Done);
    EXPECT_EQ(id, 1001);
    const std::string after = Dat();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        // A record is 2048 bytes, 1024 for each form. Entry 1 starts at 2048 and its 16-colour
        // half fills bytes 3072 to 4095, hence g[i - 3072].
        if (i >= 2048 + 1024 && i < 4096)
            EXPECT_EQ(uint8_t(after[i]), g[i - 3072]);
        else
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
}

TEST_F(IconLibraryEdit, SaveAsAppendsBothFormsAsTheNextEntry) {
    const GridMap g = Numbered();
    int32_t entry = -1, id = 0;
    ASSERT_EQ(SaveIconAsNew(lib, g, 0x5F000000, &entry, &id), IconResult::Done);
    EXPECT_EQ(entry, 3);
    EXPECT_EQ(id, 0x5F000000);
    T_IconIdx idx;
    ASSERT_TRUE(lib.ReadIndex(3, idx));
    EXPECT_EQ(idx.IconID, 0x5F000000);
    EXPECT_EQ(idx.IconUse, 0);
    // The index points to a record number, not a byte offset: the new data is record 3, after
    // records 0 to 2.
    EXPECT_EQ(idx.IconPtr, 3);
    T_IconDat rec;
    ASSERT_TRUE(lib.ReadData(3, rec));
    EXPECT_EQ(GridMap(rec.Idata4), g);
    EXPECT_EQ(GridMap(rec.Idata8), g);

    // A second icon in the same second takes the next free id instead of
    // hiding behind the first.
    ASSERT_EQ(SaveIconAsNew(lib, ClearGrid(), 0x5F000000, &entry, &id), IconResult::Done);
    EXPECT_EQ(entry, 4);
    EXPECT_EQ(id, 0x5F000001);
    EXPECT_EQ(lib.Find(0x5F000001)->Idata4[0], kTransparent);
}

TEST_F(IconLibraryEdit, NoIconLeavesTheFilesUntouched) {
    // An entry beyond the index, and one whose pointer is past the data.
    dir.write("ICONBASE.NDX", Ndx() + std::string("\x07\x00\x00\x00\x00\x00\x09\x00", 8));
    const std::string ndx = Ndx(), dat = Dat();
    GridMap g = Numbered();
    int32_t id = 0;
    // Entry 3 is the one added above: id 7, pointing to record 9 where only records 0 to 2 exist.
    // The others lie outside the index.
    for (int entry : {-1, 3, 4, 70000}) {
        EXPECT_EQ(LoadIconForm(lib, entry, kForm256, g), IconResult::NoIcon) << entry;
        EXPECT_EQ(SaveIconForm(lib, entry, kForm256, g, &id), IconResult::NoIcon) << entry;
    }
    // A failed load must not touch the caller's grid, or the icon being edited would be lost.
    EXPECT_EQ(g, Numbered());
    EXPECT_EQ(Ndx(), ndx);
    EXPECT_EQ(Dat(), dat);

    TempDir empty;
    IconLibrary none;
    ASSERT_TRUE(none.Open(empty.dir(), "ICONBASE"));
    EXPECT_EQ(LoadIconForm(none, 0, kForm256, g), IconResult::NoIcon);
    EXPECT_EQ(SaveIconForm(none, 0, kForm16, g, &id), IconResult::NoIcon);
    EXPECT_EQ(empty.read("ICONBASE.DAT"), "");
}

// Another writer (hvlib, a second designer) holds the library: each write
// waits for it, then gives up naming it, and the files stay as they were.
TEST_F(IconLibraryEdit, AWriteWhileAnotherWriterHoldsTheLibraryChangesNothing) {
    const std::string ndx = Ndx(), dat = Dat();
    const std::string name = ProgramName();
    // The lock is taken under the name hvlib and the real name is put back afterwards, so the
    // messages below must name the holder and not the program that asks. The process number is
    // this one's, as both writers run here.
    SetProgramName("hvlib");
    WriterLock other;
    ASSERT_TRUE(other.Take(dir / "ICONBASE.LCK", "ICONBASE", 0));
    SetProgramName(name);
    WriterLock::SetWaitForTesting(100);
    const std::string says = "ICONBASE is being changed by hvlib (process " + std::to_string(::getpid()) + ")";
    std::string error;
    int32_t entry = 0, id = 0;
    EXPECT_EQ(SaveIconForm(lib, 1, kForm256, Numbered(), &id, &error), IconResult::Failed);
    EXPECT_NE(error.find(says), std::string::npos) << error;
    // Cleared between the calls so that an old message cannot satisfy the next check.
    error.clear();
    EXPECT_EQ(SaveIconAsNew(lib, Numbered(), 77, &entry, &id, &error), IconResult::Failed);
    EXPECT_NE(error.find(says), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(RemoveIcon(lib, 0, &error));
    EXPECT_NE(error.find(says), std::string::npos) << error;
    EXPECT_EQ(Ndx(), ndx);
    EXPECT_EQ(Dat(), dat);

    // Free again: the writes go ahead.
    other.Release();
    EXPECT_TRUE(RemoveIcon(lib, 0, &error)) << error;
    EXPECT_EQ(SaveIconAsNew(lib, Numbered(), 77, &entry, &id, &error), IconResult::Done) << error;
    WriterLock::SetWaitForTesting(-1);
    // Three icons, less the one removed, plus the one appended.
    EXPECT_EQ(lib.TotalIcons(), 3);
    EXPECT_FALSE(dir.exists("ICONBASE.LCK"));
}

} // namespace
} // namespace hv
