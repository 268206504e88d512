// The bitmap manager over files of every depth, painted on a window.
#include "common/gui/W_Photo.h"

#include "common/core/BmpFile.h"
#include "platform/Testing.h"

#include "../common/core/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using hv::COLORREF;
using hv::HBITMAP;
using hv::HDC;

class BmpManPaint : public ::testing::Test {
protected:
    void SetUp() override {
        hv::harness::Start();
        win = new hv::TWindow(nullptr, "pictures");
        win->Attr.W = 200;
        win->Attr.H = 150;
        ASSERT_TRUE(win->Create());
        hv::harness::RunUntilIdle();
    }
    void TearDown() override { hv::harness::Reset(); }

    // Paints the manager's picture at (x, y) of the window.
    void PaintAt(hv::BMPMan& m, int x, int y) {
        HDC dc = hv::GetDC(win->HWindow);
        m.Paint(dc, x, y);
        hv::ReleaseDC(win->HWindow, dc);
    }
    COLORREF At(int x, int y) { return hv::harness::Pixel(win->HWindow, x, y); }

    // A 4 x 2 picture at the depth: the top row colour 1 of the table, the
    // bottom row colour 2; at 24 bits red over blue.
    std::string Write(const std::string& name, uint16_t bits, uint32_t colorsUsed = 0) {
        hv::DibImage d;
        d.Width = 4;
        d.Height = 2;
        d.BitsPerPixel = bits;
        d.Bits.assign(size_t(d.RowBytes()) * 2, 0);
        uint8_t* top = d.Bits.data() + d.RowBytes(); // stored bottom-up
        uint8_t* bottom = d.Bits.data();
        for (int x = 0; x < 4; ++x) {
            switch (bits) {
            case 1:
                top[0] |= uint8_t(0x80 >> x);
                break;
            case 4:
                top[x / 2] |= uint8_t(1 << (x % 2 ? 0 : 4));
                bottom[x / 2] |= uint8_t(2 << (x % 2 ? 0 : 4));
                break;
            case 8:
                top[x] = 1;
                bottom[x] = 2;
                break;
            default:
                top[x * 3 + 2] = 255;
                bottom[x * 3] = 255;
            }
        }
        if (bits <= 8) {
            d.Colors.assign(size_t(1) << bits, hv::PalRGB{});
            d.Colors[0] = {0, 0, 255};
            d.Colors[1] = {255, 0, 0};
            if (bits > 1)
                d.Colors[2] = {0, 0, 255};
        }
        std::string bytes = hv::DibFileBytes(d);
        if (colorsUsed) {
            // A short colour table: the header says how many entries there
            // are, and the rows follow them at the file header's offset.
            const uint32_t full = 4u << bits, kept = colorsUsed * 4;
            bytes.erase(54 + kept, full - kept);
            uint32_t offset = 54 + kept, size = uint32_t(bytes.size());
            std::memcpy(&bytes[10], &offset, 4);
            std::memcpy(&bytes[2], &size, 4);
            std::memcpy(&bytes[46], &colorsUsed, 4);
        }
        tmp.write(name, bytes);
        return tmp / name;
    }

    hvtest::TempDir tmp;
    hv::TWindow* win = nullptr;
};

TEST_F(BmpManPaint, PaintsEveryDepthUpright) {
    // bits, colours used (0: the full table)
    const std::pair<uint16_t, uint32_t> cases[] = {{1, 0}, {1, 2}, {4, 0}, {4, 3}, {8, 0}, {8, 3}, {24, 0}};
    int x = 10;
    for (auto [bits, used] : cases) {
        hv::BMPMan m;
        std::string path = Write("P" + std::to_string(bits) + "_" + std::to_string(used) + ".BMP", bits, used);
        ASSERT_TRUE(m.LoadBitmapFile(path)) << bits << "/" << used;
        EXPECT_EQ(m.PixelWidth, 4);
        EXPECT_EQ(m.PixelHeight, 2);
        PaintAt(m, x, 20);
        EXPECT_EQ(At(x, 20), hv::RGB(255, 0, 0)) << bits << "/" << used << ": top row";
        EXPECT_EQ(At(x + 3, 20), hv::RGB(255, 0, 0)) << bits << "/" << used;
        EXPECT_EQ(At(x, 21), hv::RGB(0, 0, 255)) << bits << "/" << used << ": bottom row";
        x += 10;
    }
}

TEST_F(BmpManPaint, PaintsNothingBeforeALoad) {
    hv::BMPMan m;
    COLORREF before = At(5, 5);
    PaintAt(m, 0, 0);
    EXPECT_EQ(At(5, 5), before);
    EXPECT_FALSE(m.BitmapHandle);
}

TEST_F(BmpManPaint, ASecondLoadReplacesTheFirstOnlyWhenItSucceeds) {
    hv::BMPMan m;
    ASSERT_TRUE(m.LoadBitmapFile(Write("FIRST.BMP", 24)));
    HBITMAP first = m.BitmapHandle;

    // A 12-byte header, run-length rows and a missing file all leave the
    // first picture in place.
    std::string os2 = tmp.read("FIRST.BMP");
    uint32_t twelve = 12;
    std::memcpy(&os2[14], &twelve, 4);
    tmp.write("OS2.BMP", os2);
    std::string rle = tmp.read("FIRST.BMP");
    uint32_t rle8 = 1;
    std::memcpy(&rle[30], &rle8, 4);
    tmp.write("RLE.BMP", rle);
    for (const char* bad : {"OS2.BMP", "RLE.BMP", "MISSING.BMP"}) {
        EXPECT_FALSE(m.LoadBitmapFile(tmp / bad)) << bad;
        EXPECT_EQ(m.BitmapHandle, first) << bad;
        EXPECT_EQ(m.PixelWidth, 4) << bad;
        PaintAt(m, 0, 0);
        EXPECT_EQ(At(0, 0), hv::RGB(255, 0, 0)) << bad;
    }

    // A good second picture replaces it.
    hv::DibImage wide;
    wide.Width = 6;
    wide.Height = 1;
    wide.BitsPerPixel = 24;
    wide.Bits.assign(wide.RowBytes(), 0);
    for (int i = 0; i < 6; ++i)
        wide.Bits[size_t(i * 3 + 1)] = 255; // green
    ASSERT_TRUE(hv::WriteDibFile(tmp / "SECOND.BMP", wide));
    ASSERT_TRUE(m.LoadBitmapFile(tmp / "SECOND.BMP"));
    EXPECT_NE(m.BitmapHandle, first);
    EXPECT_EQ(m.PixelWidth, 6);
    EXPECT_EQ(m.PixelHeight, 1);
    PaintAt(m, 50, 50);
    EXPECT_EQ(At(55, 50), hv::RGB(0, 255, 0));
}

} // namespace
