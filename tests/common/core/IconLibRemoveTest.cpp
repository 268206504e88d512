// IconLibrary::Remove: the same result as packing, and a library that is
// whole wherever the deletion is stopped.
#include "TempDir.h"

#include "common/core/IconLib.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

using namespace hv;
using hvtest::TempDir;

namespace {

// For the five icons the two fills are 10 to 14 and 100 to 104, so no value is shared and wrong
// pixels can be traced to their icon.
T_IconDat Pixels(int i) {
    T_IconDat d;
    d.Idata4.fill(uint8_t(10 + i));
    d.Idata8.fill(uint8_t(100 + i));
    return d;
}

// Five icons, ids 501..505, each with its own pixels.
void Fill(IconLibrary& lib) {
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(lib.Append(501 + i, Pixels(i)));
}

// The same five icons as another tool may leave them: their pixels in
// records 3, 0, 5, 1, 2 of six (record 4 pointed at by nobody).
void FillOutOfOrder(IconLibrary& lib) {
    // Entry i has its pixels in record ptr[i]: icon 503 is entry 2 and uses record 5. Positions
    // and pointers differ for all five entries except none by chance of order, so code that mixes
    // them up is caught.
    const int16_t ptr[5] = {3, 0, 5, 1, 2};
    T_IconDat unused;
    unused.Idata4.fill(7);
    ASSERT_TRUE(lib.WriteData(4, unused));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(lib.WriteData(ptr[i], Pixels(i)));
        T_IconIdx r;
        r.IconID = 501 + i;
        r.IconPtr = ptr[i];
        ASSERT_TRUE(lib.WriteIndex(i, r));
    }
}

using Layout = void (*)(IconLibrary&);

class IconLibRemove : public ::testing::Test {
protected:
    // The stop is static and outlives the library. A failed ASSERT leaves a test before its own
    // reset, so it is cleared here as well.
    void TearDown() override { IconLibrary::StopWritesForTesting(-1); }
};

TEST_F(IconLibRemove, GivesTheFilesPackingGives) {
    for (auto [fill, pos] : {std::pair<Layout, int>{Fill, 0}, {Fill, 2}, {Fill, 4}, {FillOutOfOrder, 0},
                             {FillOutOfOrder, 2}, {FillOutOfOrder, 4}}) {
        TempDir a, b;
        IconLibrary la, lb;
        ASSERT_TRUE(la.Open(a.dir(), "LIB"));
        ASSERT_TRUE(lb.Open(b.dir(), "LIB"));
        fill(la);
        fill(lb);
        ASSERT_TRUE(la.Remove(pos));
        // Pack serves as the reference: both libraries start with the same contents, and the files
        // must come out equal byte for byte.
        ASSERT_TRUE(lb.Pack(pos));
        EXPECT_EQ(a.read("LIB.NDX"), b.read("LIB.NDX")) << pos;
        EXPECT_EQ(a.read("LIB.DAT"), b.read("LIB.DAT")) << pos;
        EXPECT_EQ(la.TotalIcons(), 4);
        // The out-of-order library starts with six data records. Four remain, so the record
        // without an icon is dropped along with the removed one.
        EXPECT_EQ(la.DataRecords(), 4);
    }
}

// Whether the pointers followed the index or not, and whichever icon goes.
TEST_F(IconLibRemove, EveryStopLeavesEachIconWithItsOwnPixels) {
    for (auto [fill, pos] : {std::pair<Layout, int>{Fill, 1}, {Fill, 4}, {FillOutOfOrder, 1}, {FillOutOfOrder, 0}})
    for (int stop = 0;; ++stop) {
        TempDir t;
        {
            IconLibrary lib;
            ASSERT_TRUE(lib.Open(t.dir(), "LIB"));
            fill(lib);
            IconLibrary::StopWritesForTesting(stop);
            const bool finished = lib.Remove(pos).ok();
            IconLibrary::StopWritesForTesting(-1);

            // Open afresh, as the next program would.
            IconLibrary seen;
            ASSERT_TRUE(seen.Open(t.dir(), "LIB"));
            // Entries are counted per identifier because a stopped deletion may list an icon
            // twice. That is accepted as long as both entries lead to the right pixels; a missing
            // icon is not.
            std::map<int32_t, int> listed;
            for (int32_t e = 0; e < seen.TotalIcons(); ++e) {
                T_IconIdx r;
                ASSERT_TRUE(seen.ReadIndex(e, r));
                ASSERT_GE(r.IconID, 501);
                ASSERT_LE(r.IconID, 505);
                ++listed[r.IconID];
                T_IconDat d;
                ASSERT_TRUE(seen.ReadData(r.IconPtr, d)) << "stop " << stop << " entry " << e;
                EXPECT_EQ(d.Idata4, Pixels(r.IconID - 501).Idata4) << "stop " << stop << " entry " << e;
                EXPECT_EQ(d.Idata8, Pixels(r.IconID - 501).Idata8);
            }
            for (int32_t id = 501; id <= 505; ++id) {
                // After a stop the icon being deleted may be there or gone, so neither is checked
                // until the deletion has finished.
                if (id == 501 + pos)
                    continue;
                EXPECT_GE(listed[id], 1) << "stop " << stop << " lost icon " << id;
            }
            if (!finished)
                continue;
            EXPECT_EQ(listed.count(501 + pos), 0u);
            EXPECT_EQ(seen.TotalIcons(), 4);
            EXPECT_EQ(seen.DataRecords(), 4);
            for (int32_t e = 0; e < 4; ++e) {
                T_IconIdx r;
                ASSERT_TRUE(seen.ReadIndex(e, r));
                // A finished deletion leaves the pointers equal to the positions, even when the
                // library started out of order.
                EXPECT_EQ(r.IconPtr, e);
            }
            EXPECT_GE(stop, 2) << "every deletion cuts both files";
            break;
        }
    }
}

TEST_F(IconLibRemove, RefusesAPositionThatIsNoIcon) {
    TempDir t;
    IconLibrary lib;
    ASSERT_TRUE(lib.Open(t.dir(), "LIB"));
    const Status none = lib.Remove(0);
    EXPECT_FALSE(none);
    EXPECT_NE(none.why().find("no icon 0"), std::string::npos);
    Fill(lib);
    // With five icons the valid positions are 0 to 4, so 5 is the first one past the end.
    EXPECT_FALSE(lib.Remove(5));
    EXPECT_FALSE(lib.Remove(-1));
    EXPECT_EQ(lib.TotalIcons(), 5);

    // An icon whose pointer is outside the data file: refused before a write.
    T_IconIdx r;
    ASSERT_TRUE(lib.ReadIndex(3, r));
    // The data file has records 0 to 4. Icon 3 is not the one being removed, yet its pointer stops
    // the deletion, so the pointers of the other icons are checked too.
    r.IconPtr = 9;
    ASSERT_TRUE(lib.WriteIndex(3, r));
    const std::string ndx = t.read("LIB.NDX"), dat = t.read("LIB.DAT");
    const Status outside = lib.Remove(0);
    EXPECT_FALSE(outside);
    EXPECT_NE(outside.why().find("icon 3"), std::string::npos) << outside.why();
    EXPECT_EQ(t.read("LIB.NDX"), ndx);
    EXPECT_EQ(t.read("LIB.DAT"), dat);
}

} // namespace
