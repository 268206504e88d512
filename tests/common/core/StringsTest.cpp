/*
 * Checks the string helpers on literal inputs: trimming, upper case, taking fields off lists,
 * number and hex conversion, a CRC and one-based substring work. The field takers and Delete
 * change the string they are given, so the lines of those tests build on one another and their
 * order matters. The number conversions run from a table, one row to a test.
 */
#include "common/core/Strg.h"
#include "common/core/TarnStr.h"
#include "common/core/W_Vars.h"

#include <gtest/gtest.h>

using namespace hv;

TEST(StringClean, TrimsLeadingControlsAndTrailingSpacesOnly) {
    EXPECT_EQ(String_Clean("\tA\t"), "A\t");
    EXPECT_EQ(String_Clean("  x y  "), "x y");
    // A leading \x01 stops the trimming, so it stays along with the blanks behind it. Only the
    // last blank goes, and five bytes become four.
    EXPECT_EQ(String_Clean(std::string("\x01  A ", 5)), std::string("\x01  A", 4));
    // The length is given because the text starts with a NUL, at which a plain literal would end.
    EXPECT_EQ(String_Clean(std::string("\0\x02 z", 4)), "z");
    EXPECT_EQ(String_Clean("   "), "");
}

TEST(StringUpCase, OnlyAsciiLettersChange) {
    // The byte 0xE9 is a lower-case letter in Latin-1 and still passes through unchanged.
    EXPECT_EQ(String_UpCase("abc\xe9z1"), "ABC\xe9Z1");
}

// Each call cuts one field and its separator off the front of the string and trims the field. The
// empty field between two commas counts as a field, and a used-up string gives "" as well, so the
// result alone does not tell a caller that the list has ended.
TEST(Fields, RipStringTakesListsApart) {
    std::string s = "A, B,,C";
    EXPECT_EQ(RipString(s), "A");
    EXPECT_EQ(RipString(s), "B");
    EXPECT_EQ(RipString(s), "");
    EXPECT_EQ(RipString(s), "C");
    EXPECT_EQ(RipString(s), "");
    EXPECT_EQ(s, "");

    std::string cfg = "CFG=C:\\HOST";
    EXPECT_EQ(RipStringX(cfg, '='), "CFG");
    EXPECT_EQ(cfg, "C:\\HOST");

    std::string n = "  12 , X";
    EXPECT_EQ(RipString(n), "12");
    // Only the field returned is trimmed; the rest keeps its leading blank.
    EXPECT_EQ(n, " X");

    std::string bad = "abc,5";
    EXPECT_EQ(RipNum(bad), 0);
    // A field that is no number is still taken off, so the next call goes on with "5".
    EXPECT_EQ(bad, "5");
}

// With true the value ends before the closing parenthesis, with false at a blank or the end of the
// text. A key with nothing behind it and a missing key both give "".
TEST(Fields, ExtractToken) {
    EXPECT_EQ(ExtractToken("NODE=3 USER=JOE", "USER=", false), "JOE");
    EXPECT_EQ(ExtractToken("NODE=3 USER=JOE", "NODE=", false), "3");
    EXPECT_EQ(ExtractToken("ICON(123) NAME(X)", "NAME(", true), "X");
    EXPECT_EQ(ExtractToken("ICON(123) NAME(X)", "ICON(", true), "123");
    EXPECT_EQ(ExtractToken("A=1 USER=", "USER=", false), "");
    EXPECT_EQ(ExtractToken("A=1", "USER=", false), "");
}

// One text and what both conversions make of it. For example 70000 - 65536 = 4464, and 2147483647
// is 0x7FFFFFFF, whose low half 0xFFFF reads as -1. A value outside 32 bits gives 0 and is not
// clamped.
struct NumberCase {
    const char* text;
    int32_t asLong;
    int16_t asInt;
};
// googletest finds this by argument type and names a failing row by its text instead of its raw
// bytes.
inline void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
class Numbers : public ::testing::TestWithParam<NumberCase> {};
TEST_P(Numbers, Convert) {
    EXPECT_EQ(AToL(GetParam().text), GetParam().asLong) << GetParam().text;
    EXPECT_EQ(AToI(GetParam().text), GetParam().asInt) << GetParam().text;
}
// text, AToL, AToI (the low 16 bits)
INSTANTIATE_TEST_SUITE_P(Table, Numbers,
                         ::testing::Values(NumberCase{"$FF", 255, 255}, NumberCase{"70000", 70000, 4464},
                                           NumberCase{"12x", 0, 0}, NumberCase{"", 0, 0},
                                           NumberCase{"  -42 ", -42, -42}, NumberCase{"+7", 7, 7},
                                           NumberCase{"2147483647", 2147483647, -1},
                                           NumberCase{"2147483648", 0, 0},
                                           NumberCase{"-2147483648", INT32_MIN, 0},
                                           NumberCase{"99999999999", 0, 0}, NumberCase{"$", 0, 0},
                                           NumberCase{"$1F", 31, 31}, NumberCase{"-", 0, 0}));

// LToA keeps eight characters, the sign included, and drops the digits behind them: -12345678
// loses its 8, while -9999999 just fits.
TEST(Numbers, DecimalText) {
    EXPECT_EQ(PIToA(5), "05");
    EXPECT_EQ(PIToA(12), "12");
    EXPECT_EQ(IToA(-3), "-3");
    EXPECT_EQ(LToA(123456789), "12345678");
    EXPECT_EQ(LToA(-9999999), "-9999999");
    EXPECT_EQ(LToA(-12345678), "-1234567");
}

TEST(Hex, FormsAndReadings) {
    EXPECT_EQ(Long2Hex(305419896), "12345678");
    EXPECT_EQ(Long2Hex(-1), "FFFFFFFF");
    EXPECT_EQ(Word2Hex(4660), "1234");
    EXPECT_EQ(Byte2Hex(0xAB), "AB");
    EXPECT_EQ(Hex2Long("12345678"), 305419896);
    EXPECT_EQ(Hex2Long("1234abcd"), 305441741);
    EXPECT_EQ(Hex2Long("2DFD73E0"), 0x2DFD73E0);
    EXPECT_EQ(Hex2Word("1a2c"), 0x1A2C);
    EXPECT_EQ(Hex2Byte("FF"), 255);
    // Each 'f' counts as -1, so the sum is -17 and its low byte 239. Hex2Long and Hex2Word above
    // do take lower case.
    EXPECT_EQ(Hex2Byte("ff"), uint8_t((16 * -1 + -1) & 0xFF)); // lower case is not a digit here
    EXPECT_EQ(Hex2Long(""), 0);                                  // a missing stamp is never today
}

// The usual CRC-32 inverts at the start and at the end and gives 0x352441C2 for "abc". The result
// here is signed: 0xCA6598D0 and -899311408 are the same 32 bits.
TEST(Crc, StringCrcHasNoInversions) {
    EXPECT_EQ(uint32_t(StringCRC("abc")), 0xCA6598D0u);
    EXPECT_EQ(StringCRC("abc"), -899311408);
    EXPECT_EQ(StringCRC(""), 0);
    EXPECT_EQ(crc_32_tab[1], 0x77073096u);
    EXPECT_EQ(crc_32_tab[255], 0x2D02EF8Du);
}

TEST(Integers, WithinTakesCornersInEitherOrder) {
    EXPECT_TRUE(Within(5, 5, 10, 10, 0, 0));
    // A point on the edge counts as inside.
    EXPECT_TRUE(Within(0, 10, 0, 0, 10, 10));
    EXPECT_FALSE(Within(11, 5, 0, 0, 10, 10));
    int16_t a = 1, b = 2;
    SwapInt(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

// Positions count from 1, and 0 means not found. Copy treats a start of 0 as 1 and cuts a count
// that runs past the end.
TEST(Primitives, CopyDeletePos) {
    EXPECT_EQ(Copy("HELLO", 2, 3), "ELL");
    EXPECT_EQ(Copy("HELLO", 0, 2), "HE");
    EXPECT_EQ(Copy("HELLO", 6, 2), "");
    EXPECT_EQ(Copy("HELLO", 4, 99), "LO");
    std::string s = "HELLO";
    Delete(s, 2, 2);
    EXPECT_EQ(s, "HLO");
    EXPECT_EQ(Pos("LL", "HELLO"), 3);
    EXPECT_EQ(Pos("", "HELLO"), 0);
    EXPECT_EQ(Pos("Z", "HELLO"), 0);
    EXPECT_EQ(FindRight('\\', "C:\\A\\B"), 5);
}
