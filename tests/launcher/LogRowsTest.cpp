// The node log viewer's rows.
#include "launcher/LogRows.h"

#include <gtest/gtest.h>

namespace {

// Checks the way from a node's log text to the viewer's two columns. LogRows splits a log into
// lines and gives rows in the form LogLineToRow makes, with a comma between time and text;
// RowColumns then takes such a row apart. The byte layout of the viewer's record and the splitting
// of its column settings are checked at the end.
struct RowCase {
    const char* name;
    std::string line;
    std::string row;
    std::vector<std::string> columns;
};

class LogRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(LogRow, Transform) {
    const RowCase& c = GetParam();
    std::string row = hv::LogLineToRow(c.line);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(hv::RowColumns(row, 2), c.columns);
}

// The two characters in front go and a comma takes the place of the first blank after the time, or
// is added at the end when the line is too short. Dashes of a date row become an empty time column
// and "Date:". Splitting into two columns stops at the first comma, so later ones stay in the
// text. The cut to 128 counts the whole row: 8 for the time, 2 for comma and blank, 118 of text.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogRow,
    ::testing::Values(RowCase{"TimeColumn", "> 14:02:07  USER ON", "14:02:07, USER ON", {"14:02:07", "USER ON"}},
                      RowCase{"EmptyText", "> 14:02:07  ", "14:02:07, ", {"14:02:07", ""}},
                      RowCase{"CommasInTheText", "> 14:02:07  Files: a, b, c", "14:02:07, Files: a, b, c",
                              {"14:02:07", "Files: a, b, c"}},
                      RowCase{"DateRow", "----------  2:02pm Mar 8, 2024.", ",Date:  2:02pm Mar 8, 2024.",
                              {"", "Date:  2:02pm Mar 8, 2024."}},
                      RowCase{"BlankBeforeADate", " ", ",", {"", ""}},
                      RowCase{"ShortLineGetsItsCommaAtTheEnd", "> 1:2", "1:2,", {"1:2", ""}},
                      RowCase{"EightCharacters", "> 14:02:07", "14:02:07,", {"14:02:07", ""}},
                      RowCase{"Empty", "", ",", {"", ""}},
                      RowCase{"CutTo128", "> 14:02:07  " + std::string(300, 'z'), "14:02:07, " + std::string(118, 'z'),
                              {"14:02:07", std::string(118, 'z')}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogRows, TheFirstLineIsSkipped) {
    EXPECT_TRUE(hv::LogRows("> 10:00:00  first\r\n").empty());
    EXPECT_TRUE(hv::LogRows("").empty());
    EXPECT_EQ(hv::LogRows("> 10:00:00  first\r\n> 10:00:01  second\r\n \r\n"),
              (std::vector<std::string>{"10:00:01, second", ","}));
}

TEST(LogRows, AtMost4000Rows) {
    std::string log = "> 00:00:00  first\r\n";
    for (int i = 0; i < 5000; ++i)
        log += "> 00:00:00  line " + std::to_string(i) + "\r\n";
    std::vector<std::string> rows = hv::LogRows(log);
    ASSERT_EQ(rows.size(), 4000u);
    EXPECT_EQ(rows.front(), "00:00:00, line 0");
    EXPECT_EQ(rows.back(), "00:00:00, line 3999");
}

TEST(LogRows, LongLinesAreOneRow) {
    // The middle line is 12 + 243 = 255 characters long. Its tail must not turn up as a second
    // row, so the next row comes from "last", which loses its first two characters like any other
    // line.
    std::string log = "first\r\n> 00:00:00  " + std::string(243, 'q') + "\r\nlast\r\n";
    std::vector<std::string> rows = hv::LogRows(log);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "00:00:00, " + std::string(118, 'q'));
    EXPECT_EQ(rows[1], "st,");
}

TEST(ViewerRecord, Bytes) {
    hv::lnchbox::T_SListStruct r;
    r.Icon = 0x01020304;
    r.ID = -2;
    r.Disp = "a,b";
    std::string b = hv::lnchbox::ToBytes(r);
    // 137 bytes are 4 for Icon, 4 for ID, 1 for the length of Disp and 128 for its text,
    // zero-filled. Both numbers are stored low byte first.
    std::string want(137, '\0');
    want[0] = 4, want[1] = 3, want[2] = 2, want[3] = 1;                          // Icon
    want[4] = char(0xFE), want[5] = char(0xFF), want[6] = char(0xFF), want[7] = char(0xFF); // ID -2
    want[8] = 3;                                                                  // Disp length
    want.replace(9, 3, "a,b");
    EXPECT_EQ(b, want);
    hv::lnchbox::T_SListStruct back;
    ASSERT_TRUE(hv::lnchbox::FromBytes(b, back));
    EXPECT_EQ(back.ID, -2);
    EXPECT_EQ(back.Disp, "a,b");
}

TEST(ViewerColumns, HeadsAndPositions) {
    EXPECT_EQ(hv::SplitCommaList("Time, Activity"), (std::vector<std::string>{"Time", "Activity"}));
    EXPECT_EQ(hv::SplitCommaList("8,100"), (std::vector<std::string>{"8", "100"}));
}

} // namespace
