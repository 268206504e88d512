// IconLibrary::Remove: the same result as packing, and a library that is
// whole wherever the deletion is stopped.
#include "TempDir.h"

#include "common/core/IconLib.h"

#include <gtest/gtest.h>

#include <map>

using namespace hv;
using hvtest::TempDir;

namespace {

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

class IconLibRemove : public ::testing::Test {
protected:
    void TearDown() override { IconLibrary::StopRemoveForTesting(-1); }
};

TEST_F(IconLibRemove, GivesTheFilesPackingGives) {
    for (int pos : {0, 2, 4}) {
        TempDir a, b;
        IconLibrary la, lb;
        ASSERT_TRUE(la.Open(a.dir(), "LIB"));
        ASSERT_TRUE(lb.Open(b.dir(), "LIB"));
        Fill(la);
        Fill(lb);
        ASSERT_TRUE(la.Remove(pos));
        ASSERT_TRUE(lb.Pack(pos));
        EXPECT_EQ(a.read("LIB.NDX"), b.read("LIB.NDX")) << pos;
        EXPECT_EQ(a.read("LIB.DAT"), b.read("LIB.DAT")) << pos;
        EXPECT_EQ(la.TotalIcons(), 4);
        EXPECT_EQ(la.DataRecords(), 4);
    }
}

TEST_F(IconLibRemove, EveryStopLeavesEachIconWithItsOwnPixels) {
    for (int stop = 0;; ++stop) {
        TempDir t;
        {
            IconLibrary lib;
            ASSERT_TRUE(lib.Open(t.dir(), "LIB"));
            Fill(lib);
            IconLibrary::StopRemoveForTesting(stop);
            const bool finished = lib.Remove(1);
            IconLibrary::StopRemoveForTesting(-1);

            // Open afresh, as the next program would.
            IconLibrary seen;
            ASSERT_TRUE(seen.Open(t.dir(), "LIB"));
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
            for (int32_t id : {501, 503, 504, 505})
                EXPECT_GE(listed[id], 1) << "stop " << stop << " lost icon " << id;
            if (!finished)
                continue;
            EXPECT_EQ(listed.count(502), 0u);
            EXPECT_EQ(seen.TotalIcons(), 4);
            EXPECT_EQ(seen.DataRecords(), 4);
            for (int32_t e = 0; e < 4; ++e) {
                T_IconIdx r;
                ASSERT_TRUE(seen.ReadIndex(e, r));
                EXPECT_EQ(r.IconPtr, e);
            }
            EXPECT_GT(stop, 5);
            break;
        }
    }
}

TEST_F(IconLibRemove, RefusesAPositionThatIsNoIcon) {
    TempDir t;
    IconLibrary lib;
    ASSERT_TRUE(lib.Open(t.dir(), "LIB"));
    std::string error;
    EXPECT_FALSE(lib.Remove(0, &error));
    EXPECT_NE(error.find("no icon 0"), std::string::npos);
    Fill(lib);
    EXPECT_FALSE(lib.Remove(5));
    EXPECT_FALSE(lib.Remove(-1));
    EXPECT_EQ(lib.TotalIcons(), 5);
}

} // namespace
