#include "common/core/BmpFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using hv::DibFault;
using hv::DibImage;

// A bitmap file put together field by field, the way other programs write
// them: `colors` table entries, the rows at `offset` (0: right after the
// table), each row given top first and padded here.
struct BmpSpec {
    uint32_t infoSize = 40;
    int32_t width = 0, height = 0;
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;     // header field
    std::vector<hv::PalRGB> colors; // entries actually written
    uint32_t offset = 0;         // 0: computed
    std::vector<std::vector<uint8_t>> topRows;
};

// A spec of the usual 40-byte header: width x height at `bits`, the rows
// top first, and the colour table written.
BmpSpec Spec(int32_t width, int32_t height, uint16_t bits, std::vector<std::vector<uint8_t>> topRows,
             std::vector<hv::PalRGB> colors = {}) {
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.bits = bits;
    s.colors = std::move(colors);
    s.topRows = std::move(topRows);
    return s;
}

std::vector<uint8_t> Build(const BmpSpec& s) {
    std::vector<uint8_t> f(14 + s.infoSize, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
    f[0] = 'B';
    f[1] = 'M';
    put32(14, s.infoSize);
    if (s.infoSize >= 40) {
        put32(18, uint32_t(s.width));
        put32(22, uint32_t(s.height));
        put16(26, 1);
        put16(28, s.bits);
        put32(30, s.compression);
        put32(46, s.colorsUsed);
    } else {
        // The older 12-byte header: 16-bit width, height, planes and bits.
        put16(18, uint16_t(s.width));
        put16(20, uint16_t(s.height));
        put16(22, 1);
        put16(24, s.bits);
    }
    for (const hv::PalRGB& c : s.colors) {
        f.push_back(c.b);
        f.push_back(c.g);
        f.push_back(c.r);
        f.push_back(0);
    }
    uint32_t offset = s.offset ? s.offset : uint32_t(f.size());
    if (offset > f.size())
        f.resize(offset, 0xEE); // a gap some writers leave before the rows
    put32(10, s.offset);
    uint32_t rowBytes = DibImage::DibRowBytes(s.width, s.bits);
    for (size_t i = s.topRows.size(); i-- > 0;) { // bottom row first
        std::vector<uint8_t> row = s.topRows[i];
        row.resize(rowBytes, 0);
        f.insert(f.end(), row.begin(), row.end());
    }
    put32(2, uint32_t(f.size()));
    return f;
}

TEST(ParseDib, ReadsOneBitWithItsTwoColours) {
    const BmpSpec s = Spec(10, 2, 1, {{0b10100000, 0b01000000}, {0xFF, 0xC0}}, {{0, 0, 0}, {255, 255, 255}});
    DibImage d;
    ASSERT_TRUE(hv::ParseDib(Build(s), d));
    EXPECT_EQ(d.Width, 10);
    EXPECT_EQ(d.Height, 2);
    EXPECT_EQ(d.BitsPerPixel, 1);
    EXPECT_EQ(d.RowBytes(), 4u);
    ASSERT_EQ(d.Colors.size(), 2u);
    EXPECT_EQ(d.Colors[1], (hv::PalRGB{255, 255, 255}));
    EXPECT_EQ(d.TopRow(0)[0], 0b10100000);
    EXPECT_EQ(d.TopRow(1)[1], 0xC0);
}

TEST(ParseDib, ReadsFourBitsWithAShortColourTable) {
    // Three colours used: the table is 12 bytes and the rows follow it.
    BmpSpec s = Spec(3, 1, 4, {{0x01, 0x20}}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    s.colorsUsed = 3;
    DibImage d;
    ASSERT_TRUE(hv::ParseDib(Build(s), d));
    ASSERT_EQ(d.Colors.size(), 16u); // the rest of the table is black
    EXPECT_EQ(d.Colors[2], (hv::PalRGB{7, 8, 9}));
    EXPECT_EQ(d.Colors[3], (hv::PalRGB{}));
    EXPECT_EQ(d.TopRow(0)[0], 0x01);
    EXPECT_EQ(d.TopRow(0)[1], 0x20);
}

TEST(ParseDib, ReadsEightBitsFromThePixelOffset) {
    // A full table, then a gap of 6 bytes before the rows; the file
    // header's offset says where they are.
    BmpSpec s = Spec(2, 2, 8, {{7, 0}, {0, 7}}, std::vector<hv::PalRGB>(256));
    s.colors[7] = {70, 80, 90};
    s.offset = 14 + 40 + 1024 + 6;
    DibImage d;
    ASSERT_TRUE(hv::ParseDib(Build(s), d));
    EXPECT_EQ(d.Colors[7], (hv::PalRGB{70, 80, 90}));
    EXPECT_EQ(d.TopRow(0)[0], 7);
    EXPECT_EQ(d.TopRow(1)[1], 7);
    EXPECT_EQ(d.TopRow(1)[0], 0);
}

TEST(ParseDib, ReadsEightBitsWithAShortTableAndNoOffset) {
    BmpSpec s = Spec(1, 1, 8, {{1}}, {{0, 0, 0}, {10, 20, 30}});
    s.colorsUsed = 2;
    DibImage d;
    ASSERT_TRUE(hv::ParseDib(Build(s), d));
    EXPECT_EQ(d.Colors[1], (hv::PalRGB{10, 20, 30}));
    EXPECT_EQ(d.TopRow(0)[0], 1);
}

TEST(ParseDib, ReadsTwentyFourBitsBottomUpAndTopDown) {
    const BmpSpec s = Spec(2, 2, 24, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}); // rows of 6 bytes, padded to 8
    DibImage d;
    ASSERT_TRUE(hv::ParseDib(Build(s), d));
    EXPECT_EQ(d.RowBytes(), 8u);
    EXPECT_TRUE(d.Colors.empty());
    EXPECT_EQ(d.TopRow(0)[0], 1);
    EXPECT_EQ(d.TopRow(1)[5], 12);

    // A negative height: the rows are stored from the top.
    std::vector<uint8_t> f = Build(s);
    int32_t neg = -2;
    std::memcpy(&f[22], &neg, 4);
    ASSERT_TRUE(hv::ParseDib(f, d));
    EXPECT_TRUE(d.TopDown);
    EXPECT_EQ(d.Height, 2);
    EXPECT_EQ(d.TopRow(0)[0], 7); // the file's first row is now the top
}

TEST(ParseDib, RefusesWhatItCannotShow) {
    const BmpSpec good = Spec(4, 1, 8, {{1, 2, 3, 4}}, std::vector<hv::PalRGB>(256));

    // Each a change of the good file.
    struct Bad {
        const char* what;
        void (*change)(BmpSpec&);
        DibFault fault;
    };
    const Bad cases[] = {
        {"12-byte header", [](BmpSpec& s) { s.infoSize = 12; }, DibFault::HeaderSize}, // the older header
        {"RLE8", [](BmpSpec& s) { s.compression = 1; }, DibFault::Compressed},
        {"RLE4", [](BmpSpec& s) { s.bits = 4, s.compression = 2; }, DibFault::Compressed},
        {"7 bits", [](BmpSpec& s) { s.bits = 7; }, DibFault::Depth},
        {"no width", [](BmpSpec& s) { s.width = 0; }, DibFault::Size},
        {"offset in header", [](BmpSpec& s) { s.offset = 20; }, DibFault::Layout},
    };

    for (const Bad& c : cases) {
        BmpSpec spec = good;
        c.change(spec);
        DibImage d;
        d.Width = 99;
        hv::DibReadResult r = hv::ParseDib(Build(spec), d);
        EXPECT_EQ(r.fault, c.fault) << c.what;
        EXPECT_FALSE(r.why.empty()) << c.what;
        EXPECT_EQ(d.Width, 99) << c.what << ": the target is left alone";
    }

    std::vector<uint8_t> cut = Build(good);
    cut.resize(cut.size() - 1);
    DibImage d;
    EXPECT_EQ(hv::ParseDib(cut, d).fault, DibFault::Truncated);
    cut.resize(30);
    EXPECT_EQ(hv::ParseDib(cut, d).fault, DibFault::Truncated);
}

TEST(DibFileBytes, WritesAFullTableAndBottomUpRowsAtEveryDepth) {
    for (uint16_t bits : {uint16_t(1), uint16_t(4), uint16_t(8), uint16_t(24)}) {
        DibImage d;
        d.Width = 5;
        d.Height = 3;
        d.BitsPerPixel = bits;
        d.TopDown = true; // written bottom-up all the same
        if (bits <= 8) {
            d.Colors.assign(size_t(1) << bits, hv::PalRGB{});
            d.Colors[1] = {200, 100, 50};
        }
        d.Bits.resize(size_t(d.RowBytes()) * 3);
        for (size_t i = 0; i < d.Bits.size(); ++i)
            d.Bits[i] = uint8_t(i * 7 + 1);
        std::string bytes = hv::DibFileBytes(d);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
        uint32_t table = bits <= 8 ? (4u << bits) : 0;
        uint32_t offset;
        std::memcpy(&offset, p + 10, 4);
        EXPECT_EQ(offset, 54 + table) << bits;
        EXPECT_EQ(bytes.size(), 54 + table + d.RowBytes() * 3) << bits;
        EXPECT_EQ(std::memcmp(p + offset, d.TopRow(2), d.RowBytes()), 0) << bits << ": bottom row first";

        DibImage back;
        ASSERT_TRUE(hv::ParseDib({p, bytes.size()}, back)) << bits;
        EXPECT_FALSE(back.TopDown);
        EXPECT_EQ(back.BitsPerPixel, bits);
        EXPECT_EQ(back.Colors, d.Colors);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(std::memcmp(back.TopRow(y), d.TopRow(y), d.RowBytes()), 0) << bits << " row " << y;
    }
}

TEST(DibFile, WritesAndReadsAFile) {
    hvtest::TempDir tmp;
    DibImage d;
    d.Width = 1;
    d.Height = 1;
    d.BitsPerPixel = 24;
    d.Bits = {9, 8, 7, 0};
    const hv::Status written = hv::WriteDibFile(tmp / "TEMPDRAW.BMP", d);
    ASSERT_TRUE(written) << written.why();
    DibImage back;
    ASSERT_TRUE(hv::ReadDibFile(tmp / "tempdraw.bmp", back)); // found in any case
    EXPECT_EQ(back.Bits, d.Bits);
    EXPECT_EQ(hv::ReadDibFile(tmp / "MISSING.BMP", back).fault, DibFault::Unreadable);
    EXPECT_FALSE(hv::WriteDibFile(tmp / "NO/SUCH/DIR.BMP", d));
}

} // namespace
