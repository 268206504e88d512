// Design files: the exact text written, every kind through a round trip,
// and the refusals with the line they name.
#include "designer/DesignFile.h"

#include <gtest/gtest.h>

namespace hv {
namespace {

// Checks WriteDesign and ParseDesign against each other and against fixed text. Items built in
// memory by Item and EveryKind go through the writer, and the result is either compared byte for
// byte or parsed back and compared with the input. Hand-written text goes straight to the parser,
// both for what it accepts and for what it refuses. A refusal is checked by its line number and a
// fragment of its message. The tests share no state, only these builders and the FRAME text.
DesignItem Item(int kind, int x1, int y1, int x2, int y2) {
    DesignItem it;
    it.Kind = kind;
    // The casts wrap silently, so pass coordinates from -32768 to 32767.
    it.X1 = int16_t(x1);
    it.Y1 = int16_t(y1);
    it.X2 = int16_t(x2);
    it.Y2 = int16_t(y2);
    // Matches what the parser gives a Frame that names no colours, so a parsed frame can be
    // compared with Item(kDesFrame, ...) directly. The other kinds keep the defaults of
    // DesignItem, written as FC=1 BC=15.
    if (kind == kDesFrame)
        it.FC = it.BC = 7;
    return it;
}

// One object of every kind, with the texts each needs.
std::vector<DesignItem> EveryKind() {
    // The frame has to come first, since the parser refuses a design whose first object is
    // something else, and refuses a second Frame.
    std::vector<DesignItem> v{Item(kDesFrame, 100, 40, 252, 312)};
    // The right edge depends on the kind, so a mix-up between neighbouring objects tends to show:
    // 210 % 7 = 0 gives X2=150, while 205 % 7 = 2 gives 152.
    for (int k : {kDesLine, kDesRect, kDesFillRect, kDesEllipse, kDesFillEllipse, kDesIndent, kDesExtrude,
                  kDesBevel})
        v.push_back(Item(k, 110, 50, 150 + k % 7, 90));
    // X2 lies left of X1 here (80 against 120). The round trip must return the corners as given,
    // not sorted.
    DesignItem t = Item(kDesTBox, 120, 60, 80, 76);
    // Quotes and a backslash need escaping, and the last byte lies outside ASCII. All must come
    // back as the same bytes.
    t.Text = "Name: \"Quay\" \\ caf\xE9";
    t.FC = 0;
    v.push_back(t);
    DesignItem b = Item(kDesLBox, 120, 100, 200, 125);
    b.Text = "Harbour\tView";
    // This face and the size and weight below differ from the Banner defaults (Times New Roman,
    // 16, 400), so a field lost in writing or reading breaks the comparison.
    b.Face = "Courier New";
    b.Points = 24;
    b.Weight = 700;
    b.Italic = 1;
    v.push_back(b);
    DesignItem i = Item(kDesIBox, 120, 130, 200, 154);
    // Upper case already, because reading turns control names and button ids into upper case. A
    // lower-case name would come back different and fail the round trip.
    i.Text = "USERNAME";
    v.push_back(i);
    DesignItem p = Item(kDesPlainButton, 120, 160, 180, 180);
    p.Text = "OK";
    p.ButtonID = "BTN_OK";
    p.FC = 0;
    v.push_back(p);
    // Keep the picture last: WritesNothingForAnObjectItCouldNotReadBack spoils v.back().File and
    // expects the file name to be the reason.
    DesignItem pic = Item(kDesBitMap, 130, 200, 170, 240);
    pic.File = "LOGO.GIF";
    v.push_back(pic);
    return v;
}

TEST(DesignFile, WritesOneObjectALineWithFieldsByName) {
    std::vector<DesignItem> v{Item(kDesFrame, 100, 40, 252, 312), Item(kDesRect, 120, 80, 180, 120)};
    DesignItem t = Item(kDesTBox, 120, 140, 170, 156);
    t.Text = "Say \"hi\"\x01";
    v.push_back(t);
    std::string text;
    ASSERT_TRUE(WriteDesign(v, text));
    // Fixes the order of the fields, the CR LF ends and the escapes: a quote becomes \" and the
    // control byte 1 becomes \x01. Box has no Text field, so none is written for it.
    EXPECT_EQ(text, "HVDESIGN 1\r\n"
                    "Frame X1=100 Y1=40 X2=252 Y2=312 FC=7 BC=7\r\n"
                    "Box X1=120 Y1=80 X2=180 Y2=120 FC=1 BC=15\r\n"
                    "TextRegion X1=120 Y1=140 X2=170 Y2=156 FC=1 BC=15 Text=\"Say \\\"hi\\\"\\x01\"\r\n");
}

TEST(DesignFile, EveryKindSurvivesARoundTrip) {
    const std::vector<DesignItem> v = EveryKind();
    std::string text;
    ASSERT_TRUE(WriteDesign(v, text));
    DesignParse p = ParseDesign(text);
    ASSERT_TRUE(p.ok) << p.line << ": " << p.error;
    // Compares whole items in order, so a field added to DesignItem and its comparison is covered
    // here once EveryKind gives it a value other than the default.
    EXPECT_EQ(p.items, v);
    for (const DesignItem& it : v)
        EXPECT_EQ(DesKindFromName(DesKindName(it.Kind)), it.Kind);
}

TEST(DesignFile, ReadsByHandWrittenFiles) {
    // Any case for kinds and fields, blanks and comments, LF ends, fields in
    // any order, the defaults of fields left out.
    DesignParse p = ParseDesign("; my screen\n"
                                "hvdesign 1\n"
                                "\n"
                                "  frame x2=252 y2=312 x1=100 y1=40\n"
                                "\t; a comment inside\n"
                                "INPUTBOX X1=1 Y1=2 X2=40 Y2=26 TEXT=\"user name\"\n"
                                "PlainButton X1=-5 Y1=0 X2=30 Y2=20 Text=\"Go\" ButtonID=\"  go \"\n"
                                "Banner X1=0 Y1=0 X2=9 Y2=20 Text=\"Hi\"\n");
    ASSERT_TRUE(p.ok) << p.line << ": " << p.error;
    // Eight lines give four objects: the header, the empty line and the two comments yield none.
    // The check stops the test before the indexing below could run past the end.
    ASSERT_EQ(p.items.size(), 4u);
    EXPECT_EQ(p.items[0], Item(kDesFrame, 100, 40, 252, 312));
    EXPECT_EQ(p.items[1].Text, "USER NAME");   // control names are upper case
    EXPECT_EQ(p.items[2].ButtonID, "GO");      // button ids cleaned and upper case
    EXPECT_EQ(p.items[2].X1, -5);
    EXPECT_EQ(p.items[3].Face, "Times New Roman");
    EXPECT_EQ(p.items[3].Points, 16);
    EXPECT_EQ(p.items[3].Weight, 400);
    EXPECT_EQ(p.items[3].FC, 1);
}

struct BadCase {
    const char* text;
    int line;
    const char* says;
};
class DesignFileRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(DesignFileRefuses, NamesTheLineAndTheReasonAndKeepsNothing) {
    const BadCase c = GetParam();
    DesignParse p = ParseDesign(c.text);
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.items.empty());
    EXPECT_EQ(p.line, c.line);
    EXPECT_NE(p.error.find(c.says), std::string::npos) << p.error;
}

#define FRAME "HVDESIGN 1\nFrame X1=100 Y1=40 X2=252 Y2=312\n"
INSTANTIATE_TEST_SUITE_P(
    Cases, DesignFileRefuses,
    ::testing::Values(
        BadCase{"", 1, "not a design file"}, BadCase{"Frame X1=1 Y1=1 X2=9 Y2=9\n", 1, "not a design file"},
        BadCase{"HVDESIGN 2\n", 1, "version 2"}, BadCase{FRAME "Boks X1=1 Y1=1 X2=9 Y2=9\n", 3, "unknown kind"},
        BadCase{FRAME "Box X1=1 Y1=1 X2=9\n", 3, "Y2 is missing"},
        BadCase{FRAME "Box X1=1 Y1=1 X2=9 Y2=9 Colour=3\n", 3, "unknown field"},
        BadCase{FRAME "Box X1=1 Y1=1 X2=9 Y2=9 Text=\"a\"\n", 3, "no field Text"},
        BadCase{FRAME "Box X1=1 X1=1 Y1=1 X2=9 Y2=9\n", 3, "twice"},
        BadCase{FRAME "Box X1=40000 Y1=1 X2=9 Y2=9\n", 3, "-32768 to 32767"},
        BadCase{FRAME "Box X1=1 Y1=1 X2=9 Y2=9 FC=256\n", 3, "0 to 255"},
        BadCase{FRAME "Box X1=1 Y1=1 X2=9 Y2=9 FC=1x\n", 3, "0 to 255"},
        BadCase{FRAME "Box X1 Y1=1\n", 3, "Name=Value"},
        BadCase{FRAME "TextRegion X1=1 Y1=1 X2=9 Y2=9 Text=\"open\n", 3, "closing quote"},
        BadCase{FRAME "TextRegion X1=1 Y1=1 X2=9 Y2=9 Text=\"bad \\q\"\n", 3, "escape"},
        BadCase{FRAME "TextRegion X1=1 Y1=1 X2=9 Y2=9 Text=plain\n", 3, "double quotes"},
        BadCase{FRAME "TextRegion X1=1 Y1=1 X2=9 Y2=9 Text=\"  \"\n", 3, "needs a Text"},
        BadCase{FRAME "TextRegion X1=1 Y1=1 X2=9 Y2=9 Text=\""
                      "123456789012345678901234567890123456789012345678901234567890123456789012345678901\"\n",
                3, "at most 80"},
        BadCase{FRAME "PlainButton X1=1 Y1=1 X2=9 Y2=9 Text=\"OK\" ButtonID=\""
                      "123456789012345678901234567890123456789012345678901234567890123456789012345678901\"\n",
                3, "at most 80"},
        BadCase{FRAME "Banner X1=1 Y1=1 X2=9 Y2=9 Text=\"a\" Italic=2\n", 3, "Italic"},
        BadCase{FRAME "Banner X1=1 Y1=1 X2=9 Y2=9 Text=\"a\" Points=0\n", 3, "Points"},
        BadCase{FRAME "Picture X1=1 Y1=1 X2=9 Y2=9 File=\"../../etc/passwd\"\n", 3, "bare file name"},
        BadCase{FRAME "Picture X1=1 Y1=1 X2=9 Y2=9 File=\"/etc/passwd\"\n", 3, "bare file name"},
        BadCase{FRAME "Picture X1=1 Y1=1 X2=9 Y2=9 File=\"..\"\n", 3, "bare file name"},
        BadCase{FRAME "Picture X1=1 Y1=1 X2=9 Y2=9 File=\"SUB\\\\LOGO.GIF\"\n", 3, "bare file name"},
        BadCase{FRAME "Picture X1=1 Y1=1 X2=9 Y2=9\n", 3, "bare file name"},
        BadCase{"HVDESIGN 1\nBox X1=1 Y1=1 X2=9 Y2=9\n", 2, "first object"},
        BadCase{"HVDESIGN 1\n", 1, "first object"},
        BadCase{FRAME "Frame X1=1 Y1=1 X2=9 Y2=9\n", 3, "only one Frame"}));

TEST(DesignFile, HoldsAThousandObjectsAndNoMore) {
    std::vector<DesignItem> v{Item(kDesFrame, 100, 40, 252, 312)};
    // The frame counts towards the limit: one frame and 999 lines make 1000.
    while (v.size() < kDesignMaxObjects)
        v.push_back(Item(kDesLine, 1, 2, 3, 4));
    std::string text;
    ASSERT_TRUE(WriteDesign(v, text));
    EXPECT_TRUE(ParseDesign(text).ok);

    text += "Line X1=1 Y1=2 X2=3 Y2=4\r\n";
    DesignParse p = ParseDesign(text);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.line, 1002);
    EXPECT_NE(p.error.find("at most 1000"), std::string::npos);

    // The writer keeps the same limit as the parser, so it cannot produce a file that would be
    // refused on opening.
    v.push_back(Item(kDesLine, 1, 2, 3, 4));
    std::string error;
    EXPECT_FALSE(WriteDesign(v, text, &error));
    EXPECT_NE(error.find("at most 1000"), std::string::npos);
}

TEST(DesignFile, WritesNothingForAnObjectItCouldNotReadBack) {
    std::vector<DesignItem> v = EveryKind();
    v.back().File = "../LOGO.GIF";
    // The old content shows that a refused write leaves the caller's string alone, rather than
    // emptying it or leaving half a design in it.
    std::string text = "old", error;
    EXPECT_FALSE(WriteDesign(v, text, &error));
    EXPECT_EQ(text, "old");
    EXPECT_NE(error.find("bare file name"), std::string::npos);
}

// One line of megabytes (a file that is no design, or a damaged one): the
// error quotes a short excerpt of it, whatever part of the line is bad.
TEST(DesignFile, AVeryLongBadLineIsQuotedAsAShortExcerpt) {
    // 5 * 1024 * 1024 = 5242880, the length the first case expects in the message. The last case
    // expects its two control bytes to be quoted as blanks.
    const std::string huge(5 * 1024 * 1024, 'A');
    struct Case {
        std::string line, says;
    } cases[] = {
        {huge, "unknown kind \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA...\" (5242880 characters)"},
        {"Box " + huge, "expected Name=Value, found \"AAAAAAAAAAAA"},
        {"Box " + huge + "=1", "unknown field \"AAAAAAAAAAAA"},
        {"Box X1=" + huge, "the value of X1 is a number"},
        {"TextRegion X1=1 Y1=1 X2=9 Y2=9 Text=\"" + huge + "\"", "a text holds at most 80 characters"},
        {"TextRegion X1=1 Y1=1 X2=9 Y2=9 Text=\"" + huge, "a text has no closing quote"},
        {"Box \x01\x02" + huge, "expected Name=Value, found \"  AAAA"},
    };
    for (const Case& c : cases) {
        DesignParse p = ParseDesign(FRAME + c.line + "\n");
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.line, 3);
        // The message is cut before printing, so a failure here cannot flood the test log with
        // megabytes.
        EXPECT_NE(p.error.find(c.says), std::string::npos) << p.error.substr(0, 200);
        EXPECT_LT(p.error.size(), 200u);
    }
}

} // namespace
} // namespace hv
