// The board's records, its column texts and which line a click selects.
#include "launcher/Board.h"

#include "common/core/TarnStr.h"

#include <gtest/gtest.h>

namespace {

TEST(BoardRecord, Bytes) {
    hv::board::T_SListStruct r;
    r.Name = "Bob";
    r.Time = 0x0102;
    r.Tasks = 0x0304;
    std::string b = hv::board::ToBytes(r);
    std::string want(142, '\0');
    // Online 0, Icon 0, ID 0 (offsets 0..8), Name: length 3 and "Bob" at 9
    want[9] = 3;
    want.replace(10, 3, "Bob");
    // Time at 138, Tasks at 140
    want[138] = 0x02, want[139] = 0x01, want[140] = 0x04, want[141] = 0x03;
    EXPECT_EQ(b, want);
    hv::board::T_SListStruct back;
    ASSERT_TRUE(hv::board::FromBytes(b, back));
    EXPECT_EQ(back.Name, "Bob");
    EXPECT_EQ(back.Time, 0x0102);
    EXPECT_EQ(back.Tasks, 0x0304);
    EXPECT_FALSE(hv::board::FromBytes(b.substr(1), back));
    // A damaged length byte reads as 128 characters.
    want[9] = char(200);
    ASSERT_TRUE(hv::board::FromBytes(want, back));
    EXPECT_EQ(back.Name.size(), 128u);
}

TEST(BoardList, ThirtyTwoZeroLines) {
    hv::BoardList b;
    EXPECT_EQ(b.ListSize, 32);
    EXPECT_EQ(b.ListName.substr(0, 3), "DIS");
    EXPECT_EQ(b.ListFile->Contents(), std::string(32 * 142, '\0'));
    hv::board::T_SListStruct r;
    r.Name = "x";
    b.SetBlock(31, r);
    b.SetBlock(32, r); // no line 33
    EXPECT_EQ(b.ListFile->RF_FileSize(), 32);
    ASSERT_TRUE(b.GetBlock(31, r));
    EXPECT_EQ(r.Name, "x");
    EXPECT_FALSE(b.GetBlock(32, r));
    EXPECT_TRUE(r.Name.empty());
}

TEST(BoardColumns, ANodeWithoutCaption) {
    auto c = hv::BoardColumnTexts(3, hv::board::T_SListStruct{});
    EXPECT_EQ(c[0], "\x01" "3");
    EXPECT_EQ(c[1], "");
    EXPECT_EQ(c[2], "\x01" "0 mins");
    EXPECT_EQ(c[3], "\x01" "0");
    // Cleaning keeps the marker, which drawing removes.
    EXPECT_EQ(hv::String_Clean(c[2]), "\x01" "0 mins");
}

struct ClickCase {
    int scroll, y, listSpace, listSize, line;
};
class BoardClicks : public ::testing::TestWithParam<ClickCase> {};
TEST_P(BoardClicks, LineHit) {
    const ClickCase& c = GetParam();
    EXPECT_EQ(hv::BoardLineAt(c.scroll, c.y, c.listSpace, c.listSize), c.line);
}
// scroll position, y, ListSpace, ListSize, the line selected
INSTANTIATE_TEST_SUITE_P(Lines, BoardClicks,
                         ::testing::Values(ClickCase{0, 1, 19, 32, 1}, ClickCase{0, 19, 19, 32, 2},
                                           ClickCase{0, 270, 19, 32, 15}, ClickCase{0, 270, 17, 32, 16},
                                           ClickCase{15, 1, 19, 32, 16}, ClickCase{18, 270, 19, 32, 32},
                                           ClickCase{16, 270, 17, 32, 32}, ClickCase{15, 5000, 17, 32, 32},
                                           ClickCase{0, 5000, 17, 16, 16}));

} // namespace
