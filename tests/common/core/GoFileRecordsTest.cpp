// The file-area records byte for byte, against hand-made bytes.
#include "common/core/GoFile.h"
#include "common/core/GoStruct.h"
#include "common/core/UserUnit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hv;

namespace {
using Bytes = std::vector<uint8_t>;

// Little-endian pieces for building expected records by hand.
void Le32(Bytes& b, uint32_t v) {
    // Shifting takes the lowest byte first on any host, so 0x11223344 is appended as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Le16(Bytes& b, uint16_t v) {
    // The cast keeps only the low eight bits; 0x0102 goes in as 02 01.
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// A text field of `width` bytes: the characters, then zeros.
void Text(Bytes& b, const std::string& s, size_t width) {
    // Exactly `width` bytes are appended whatever the length of the text, so the offsets of the
    // fields after it hold. "pw" in 33 bytes gives two characters and 31 zeros; a longer text
    // would be cut without notice.
    for (size_t i = 0; i < width; ++i)
        b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}
// A short string of n: length byte, characters, zeros.
void Short(Bytes& b, const std::string& s, size_t n) {
    // The field takes n + 1 bytes: with n = 64 it fills 65, which is why a field at 4 is followed
    // by one at 69.
    b.push_back(uint8_t(s.size()));
    Text(b, s, n);
}
} // namespace

// Each field gets a different value or a telling bit pattern, so that swapped fields or a wrong
// byte order show in the comparison. Eight 32-bit fields and two 16-bit ones make 36 bytes.
TEST(FileAreaRecords, IndexRecord) {
    FBASEIDX r;
    r.FIL_ID = 0x11223344;
    r.FIL_DT = 795225600;
    r.FIL_SIZE = 12345;
    // Above the largest int32_t, so the value turns negative while its bits stay; it must still be
    // written as EF BE AD DE.
    r.FIL_CRC = int32_t(0xDEADBEEF);
    r.FIL_ATTR = 0;
    r.HEAD_LOC = 7;
    r.TEXT_LOC = 9;
    r.PREV_LOC = 65535;
    r.PREV_LEN = 0x0102;
    r.FIL_CLASS = 3;
    Bytes want;
    Le32(want, 0x11223344); // 0  FIL_ID
    Le32(want, 795225600);  // 4  FIL_DT
    Le32(want, 12345);      // 8  FIL_SIZE
    Le32(want, 0xDEADBEEF); // 12 FIL_CRC
    Le32(want, 0);          // 16 FIL_ATTR
    Le32(want, 7);          // 20 HEAD_LOC
    Le32(want, 9);          // 24 TEXT_LOC
    Le32(want, 0x0000FFFF); // 28 PREV_LOC: 65535, not -1
    Le16(want, 0x0102);     // 32 PREV_LEN
    Le16(want, 3);          // 34 FIL_CLASS
    // Checks the hand-made layout against the constant that sizes the buffer; if they differ,
    // comparing the bytes would tell nothing useful.
    ASSERT_EQ(want.size(), FBASEIDX::Size);
    std::array<uint8_t, FBASEIDX::Size> got{};
    ToBytes(r, got);
    EXPECT_EQ(Bytes(got.begin(), got.end()), want);
    FBASEIDX back;
    FromBytes(got, back);
    EXPECT_EQ(back.FIL_CRC, r.FIL_CRC);
    EXPECT_EQ(back.PREV_LEN, 0x0102);
    EXPECT_EQ(back.FIL_CLASS, 3);
    EXPECT_EQ(back.TEXT_LOC, 9);
}

// The fields follow each other without padding: 4 + 33 + 201 + 33 puts FIL_DLED at the odd offset
// 271, and the record ends at 275. Copying an ordinarily aligned struct would not give these
// bytes.
TEST(FileAreaRecords, HeaderRecord) {
    FBASEHDR r;
    r.FIL_ID = -2;
    r.FIL_FROM = "Jane Doe";
    r.FIL_NAME = "HARBOUR.ZIP";
    r.FIL_PASS = "pw";
    r.FIL_DLED = 4;
    r.FIL_VIEW = 0x0305;
    Bytes want;
    Le32(want, 0xFFFFFFFE);         // 0   FIL_ID
    Text(want, "Jane Doe", 33);     // 4   FIL_FROM
    Text(want, "HARBOUR.ZIP", 201); // 37  FIL_NAME
    Text(want, "pw", 33);           // 238 FIL_PASS
    Le16(want, 4);                  // 271 FIL_DLED
    Le16(want, 0x0305);             // 273 FIL_VIEW
    ASSERT_EQ(want.size(), FBASEHDR::Size);
    std::array<uint8_t, FBASEHDR::Size> got{};
    ASSERT_TRUE(ToBytes(r, got));
    EXPECT_EQ(Bytes(got.begin(), got.end()), want);
    FBASEHDR back;
    FromBytes(got, back);
    EXPECT_EQ(back.FIL_FROM, "Jane Doe");
    EXPECT_EQ(back.FIL_NAME, "HARBOUR.ZIP");
    EXPECT_EQ(back.FIL_PASS, "pw");
    EXPECT_EQ(back.FIL_VIEW, 0x0305);
}

TEST(FileAreaRecords, HeaderTextsMustFitTheirFields) {
    std::array<uint8_t, FBASEHDR::Size> b{};
    // Filled with a non-zero value first, so the zero found at 37 + 200, the last byte of
    // FIL_NAME, must have been written by ToBytes.
    b.fill(0xAA);
    FBASEHDR r;
    r.FIL_NAME = std::string(200, 'N'); // the most that fits with its zero byte
    r.FIL_FROM = std::string(32, 'F');
    EXPECT_EQ(r.Misfit(), "");
    ASSERT_TRUE(ToBytes(r, b));
    EXPECT_EQ(b[37 + 200], 0);
    // Pointers to members let one loop overfill a single text at a time while the other two still
    // fit. 201 characters are too many even for the widest field, whose 201 bytes include the
    // terminator.
    for (auto bad : {&FBASEHDR::FIL_FROM, &FBASEHDR::FIL_NAME, &FBASEHDR::FIL_PASS}) {
        FBASEHDR t = r;
        t.*bad = std::string(201, 'X');
        EXPECT_NE(t.Misfit(), "");
        // Starts as zeros and must end as zeros: a refused record may not leave some of its fields
        // in the target.
        std::array<uint8_t, FBASEHDR::Size> untouched{};
        EXPECT_FALSE(ToBytes(t, untouched));
        EXPECT_EQ(untouched, (std::array<uint8_t, FBASEHDR::Size>{}));
    }
    FBASEHDR z;
    // The explicit length keeps the characters after the zero; built from the literal alone the
    // string would end at A. Three characters fit easily, so it is the zero inside that is
    // refused.
    z.FIL_NAME = std::string("A\0B", 3);
    EXPECT_NE(z.Misfit(), "");
    // A field without a terminator (written by someone else) reads whole.
    std::array<uint8_t, FBASEHDR::Size> full{};
    std::fill(full.begin() + 4, full.begin() + 37, uint8_t('Q'));
    FBASEHDR back;
    FromBytes(full, back);
    EXPECT_EQ(back.FIL_FROM, std::string(33, 'Q'));
}

TEST(FileAreaRecords, DescriptionRecord) {
    FBASETXT r;
    r.FIL_ID = 0x01020304;
    r.TXT_LEN = 3;
    r.TXT_Last = true;
    r.TXT_DATA[0] = 'a';
    r.TXT_DATA[1] = 0xE9; // bytes above 127 are kept as they are
    r.TXT_DATA[2] = 'c';
    Bytes want;
    Le32(want, 0x01020304);           // 0 FIL_ID
    want.push_back(3);                // 4 TXT_LEN
    want.push_back(1);                // 5 TXT_Last
    // The literal is split because a hex escape takes in every hex digit after it, and c is one.
    Text(want, "a\xE9" "c", 201);     // 6 TXT_DATA
    ASSERT_EQ(want.size(), FBASETXT::Size);
    std::array<uint8_t, FBASETXT::Size> got{};
    ToBytes(r, got);
    EXPECT_EQ(Bytes(got.begin(), got.end()), want);
    FBASETXT back;
    FromBytes(got, back);
    EXPECT_EQ(back.Text(), "a\xE9" "c");
    EXPECT_TRUE(back.TXT_Last);
    // A damaged length never reads beyond the field.
    got[4] = 250;
    // The length byte now claims 250 characters where TXT_DATA has 201, so the text must come back
    // limited to the field.
    FromBytes(got, back);
    EXPECT_EQ(back.Text().size(), 201u);
}

TEST(FileAreaRecords, HistoryRecord) {
    FBASEHIS r;
    r.FIL_ID = 5;
    r.HIS_TIME = 0x7FFFFFFF;
    r.HIS_WHAT = 0x4E7775B4;
    r.HIS_ACTN = FHis_Viewed;
    Bytes want;
    Le32(want, 5);          // 0  FIL_ID
    Le32(want, 0x7FFFFFFF); // 4  HIS_TIME
    Le32(want, 0x4E7775B4); // 8  HIS_WHAT
    // Pins the number stored for FHis_Viewed; renumbering the constants would change the meaning
    // of records already on disk.
    want.push_back(2);      // 12 HIS_ACTN
    ASSERT_EQ(want.size(), FBASEHIS::Size);
    std::array<uint8_t, FBASEHIS::Size> got{};
    ToBytes(r, got);
    EXPECT_EQ(Bytes(got.begin(), got.end()), want);
    FBASEHIS back;
    FromBytes(got, back);
    EXPECT_EQ(back.HIS_WHAT, 0x4E7775B4);
    EXPECT_EQ(back.HIS_ACTN, FHis_Viewed);
}

TEST(FileAreaRecords, AreaIndexRecords) {
    GoFile::IndexStruct f;
    f.Handle = int32_t(0x8F3A2C11);
    f.FilePath = "/srv/files/";
    f.BasePath = "/srv/db/AREA1";
    f.BaseName = "Texts, notes";
    Bytes want;
    Le32(want, 0x8F3A2C11);          // 0   Handle
    Short(want, "/srv/files/", 64);  // 4   FilePath
    Short(want, "/srv/db/AREA1", 64); // 69  BasePath
    Short(want, "Texts, notes", 64); // 134 BaseName
    ASSERT_EQ(want.size(), GoFile::IndexStruct::Size);
    std::array<uint8_t, GoFile::IndexStruct::Size> got{};
    ASSERT_TRUE(GoFile::ToBytes(f, got));
    EXPECT_EQ(Bytes(got.begin(), got.end()), want);
    GoFile::IndexStruct fb;
    GoFile::FromBytes(got, fb);
    EXPECT_EQ(fb.BasePath, "/srv/db/AREA1");
    EXPECT_EQ(fb.BaseName, "Texts, notes");
    // One more than the 64 characters the field holds, though a length byte could count up to 255.
    f.BaseName = std::string(65, 'x');
    EXPECT_FALSE(GoFile::ToBytes(f, got));

    // This index has no FilePath, so BasePath follows the handle directly and the record is 4 + 65
    // + 65 = 134 bytes, against 199 for the one above.
    GoStruct::IndexStruct m;
    m.Handle = 1;
    m.BasePath = "/srv/msgs/GENERAL";
    m.BaseName = "General";
    Bytes mwant;
    Le32(mwant, 1);                         // 0  Handle
    Short(mwant, "/srv/msgs/GENERAL", 64); // 4  BasePath
    Short(mwant, "General", 64);           // 69 BaseName
    ASSERT_EQ(mwant.size(), GoStruct::IndexStruct::Size);
    std::array<uint8_t, GoStruct::IndexStruct::Size> mgot{};
    ASSERT_TRUE(GoStruct::ToBytes(m, mgot));
    EXPECT_EQ(Bytes(mgot.begin(), mgot.end()), mwant);
    GoStruct::IndexStruct mb;
    GoStruct::FromBytes(mgot, mb);
    EXPECT_EQ(mb.BaseName, "General");
}

struct NameCrcCase {
    const char* name;
    uint32_t crc;
};
class NameCrc : public ::testing::TestWithParam<NameCrcCase> {};
// The result is cast to unsigned to compare with the table's hex values, and the name is printed
// because the numbers alone would not tell which case failed.
TEST_P(NameCrc, Value) { EXPECT_EQ(uint32_t(GetNameCRC(GetParam().name)), GetParam().crc) << GetParam().name; }
// The first three names share a value because letter case and outer spaces do not count: "  abc  "
// is reduced to ABC with length 3, not 7. By the same trimming three spaces equal the empty name.
INSTANTIATE_TEST_SUITE_P(Table, NameCrc,
                         ::testing::Values(
                             // The length byte counts: bytes 03 41 42 43.
                             NameCrcCase{"abc", 0x4E7775B4}, NameCrcCase{"ABC", 0x4E7775B4},
                             NameCrcCase{"  abc  ", 0x4E7775B4},
                             // The empty uploader of imported files.
                             NameCrcCase{"", 0}, NameCrcCase{"   ", 0}));
