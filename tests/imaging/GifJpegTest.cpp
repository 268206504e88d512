// The direct GIF and JPEG paths of the imaging layer: the same pixels and
// previews as the toolkit's readers and writer, and pictures cut short or
// damaged refused where the toolkit would hand back a made-up remainder.
#include "common/core/BmpFile.h"
#include "common/gui/Lead.h"
#include "platform/Image.h"
#include "platform/qt/Codecs.h"
#include "tools/gifgen/Scenes.h"

#include "../common/core/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

const std::string kData = std::string(HV_SOURCE_DIR) + "/tests/imaging/data/";

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// A file that cannot be opened gives an empty string rather than a failure, so a missing sample
// shows up only in what is done with its bytes.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A GIF laid out by hand, for the parts the generator does not write.
struct GifLayout {
    int screenW = 16, screenH = 12;
    int left = 0, top = 0, w = 16, h = 12;
    int bits = 8;
    bool globalTable = true, localTable = false, interlaced = false;
    // A negative value writes no graphic control block; any other is the table entry to treat as
    // transparent.
    int transparent = -1;
};

// The blocks go out in the order GIF requires, from the screen size to the trailer. The pixels are
// noise drawn from the seed and stored in file order even when the interlace flag is set, because
// the test compares two readers of the same bytes and needs no expected picture.
std::string BuildGif(const GifLayout& g, uint32_t seed) {
    // Low byte first, as GIF stores its 16-bit numbers: 37 becomes 25 00 in hexadecimal.
    auto put16 = [](std::string& s, int v) {
        s += char(v & 0xFF);
        s += char(v >> 8);
    };
    const int colours = 1 << g.bits;
    // The sums wrap to one byte: entry 7 has red 270 - 256 = 14, green 164 and blue 714 - 512 =
    // 202. Since 37 is odd, no two of up to 256 entries share a red value, so a wrongly decoded
    // index also shows as a wrong colour.
    auto table = [&](std::string& s) {
        for (int i = 0; i < colours; ++i) {
            s += char(i * 37 + 11);
            s += char(255 - i * 13);
            s += char(i * 101 + 7);
        }
    };
    std::string s = "GIF89a";
    put16(s, g.screenW);
    put16(s, g.screenH);
    // The top bit announces a global table and the low three bits hold its depth less one, so 256
    // colours give 0x87.
    s += char(g.globalTable ? 0x80 | (g.bits - 1) : 0);
    s += char(0);
    s += char(0);
    if (g.globalTable)
        table(s);
    if (g.transparent >= 0) {
        s += "\x21\xF9\x04";
        s += char(1);
        put16(s, 0);
        s += char(g.transparent);
        s += char(0);
    }
    s += char(0x2C);
    put16(s, g.left);
    put16(s, g.top);
    put16(s, g.w);
    put16(s, g.h);
    s += char((g.localTable ? 0x80 | (g.bits - 1) : 0) | (g.interlaced ? 0x40 : 0));
    if (g.localTable)
        table(s);
    std::vector<uint8_t> idx(size_t(g.w) * size_t(g.h));
    uint32_t r = seed;
    for (auto& v : idx) {
        r = r * 1103515245u + 12345u;
        v = uint8_t((r >> 16) % uint32_t(colours));
    }
    // GIF allows no code size below 2, so a two-colour picture is still compressed with 2.
    const int minCode = std::max(2, g.bits);
    s += char(minCode);
    std::vector<uint8_t> data = gifgen::LzwCompress(idx, minCode);
    // The compressed data is cut into blocks of a length byte and at most 255 bytes: 600 bytes
    // would become 255, 255 and 90. The zero length added after the loop ends them.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        s += char(n);
        s.append(reinterpret_cast<const char*>(data.data() + at), n);
    }
    s += char(0);
    s += char(0x3B);
    return s;
}

TEST(GifReader, GivesThePixelsTheToolkitGives) {
    struct Case {
        const char* what;
        std::string gif;
    };
    std::vector<Case> cases;
    cases.push_back({"photograph 640x480", gifgen::EncodeGif(gifgen::PhotoPicture(640, 480, 7))});
    for (int bits : {1, 2, 4, 8}) {
        gifgen::GifPicture p = gifgen::BandsPicture(10, 4, {255, 0, 0}, {0, 0, 255}, /*secondFrame=*/true);
        p.bits = bits;
        cases.push_back({"bands, two frames", gifgen::EncodeGif(p)});
    }
    GifLayout plain;
    cases.push_back({"noise", BuildGif(plain, 1)});
    GifLayout interlaced;
    interlaced.interlaced = true;
    // 37 is no multiple of 8, so the last group of rows is incomplete. The four interlace passes
    // hold 5, 5, 9 and 18 rows, and a reader that miscounts any of them puts rows in the wrong
    // place.
    interlaced.screenH = interlaced.h = 37;
    cases.push_back({"interlaced", BuildGif(interlaced, 2)});
    GifLayout transparent;
    transparent.transparent = 5;
    cases.push_back({"a transparent colour", BuildGif(transparent, 3)});
    GifLayout local;
    local.globalTable = false;
    local.localTable = true;
    local.bits = 3;
    cases.push_back({"a local table of 8 colours", BuildGif(local, 4)});
    GifLayout inset;
    inset.left = 3;
    inset.top = 2;
    inset.w = 9;
    inset.h = 7;
    cases.push_back({"an image inside its screen", BuildGif(inset, 5)});
    GifLayout noTable;
    // There is no local table either, so the pixels are indices without colours. The test asks
    // only that both readers treat them alike.
    noTable.globalTable = false;
    cases.push_back({"no colour table", BuildGif(noTable, 6)});

    for (const Case& c : cases) {
        hv::PixelImage direct, toolkit;
        std::string why;
        const bool a = hv::DecodeImageBytes(Bytes(c.gif), direct, why);
        const bool b = hv::qt::ToolkitDecode(Bytes(c.gif), toolkit, why);
        // Refusing a picture is a valid result as long as both readers refuse it; there are no
        // pixels to compare then.
        ASSERT_EQ(a, b) << c.what << ": " << why;
        if (!a)
            continue;
        EXPECT_EQ(direct.width, toolkit.width) << c.what;
        EXPECT_EQ(direct.height, toolkit.height) << c.what;
        EXPECT_TRUE(direct.bytes == toolkit.bytes) << c.what;
    }
}

TEST(GifReader, RefusesCodesOutOfPlace) {
    struct Case {
        const char* what;
        // For example 0xCC, 0x01 is 11001100 and 00000001 in binary. Read from the low end it
        // gives 100, 001 and 111: a clear, the colour 1, then code 7 while entry 6 is still to be
        // made. 0x34 gives a clear and code 6 at once, and 0x4C, 0x01 gives a clear, the colour 1
        // and the end code.
        std::vector<uint8_t> data; // 3-bit codes, lowest bits first
        const char* says;
    };
    // Codes of a 2-bit picture: 4 clears, 5 ends, 6 is the first free entry.
    const Case cases[] = {
        {"a code beyond the next free entry", {0xCC, 0x01}, "code 7 before its table entry 6"},
        {"a string code right after a clear", {0x34}, "starts with code 6"},
        {"too few pixels before the end code", {0x4C, 0x01}, "ends after 1 of 4 pixels"},
        {"no data at all", {}, "ends after 0 of 4 pixels"},
    };
    for (const Case& c : cases) {
        uint8_t out[4 + 16];
        std::string why;
        EXPECT_FALSE(hv::qt::DecodeGifLzw(c.data, 2, out, 4, why)) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
}

// Pictures cut short: the first 60 % of a 640 x 480 photograph, and the GIF
// cut at 800 and 900 bytes, in the middle of its first rows. Their headers
// read; their pixels do not, and nothing is loaded.
TEST(ImageFiles, APictureCutShortIsNotLoaded) {
    hvtest::TempDir tmp;
    const std::string gif = gifgen::EncodeGif(gifgen::PhotoPicture(640, 480, 11));
    hv::PixelImage photo;
    std::string why;
    ASSERT_TRUE(hv::DecodeImageBytes(Bytes(gif), photo, why)) << why;
    std::string jpeg;
    ASSERT_TRUE(hv::EncodeJpeg(photo, 90, jpeg, why));
    hv::DibImage dib;
    dib.Width = 64;
    dib.Height = 48;
    dib.BitsPerPixel = 24;
    dib.Bits.assign(size_t(dib.RowBytes()) * 48, 0x80);
    ASSERT_TRUE(hv::WriteDibFile(tmp / "WHOLE.BMP", dib));
    const std::string bmp = tmp.read("WHOLE.BMP");
    const std::string png = ReadFile(kData + "BANDS.PNG");
    const std::string cmyk = ReadFile(kData + "CMYK.JPG");
    // A header that claims 2^31 - 1 rows of 2^31 - 1 pixels (found by
    // fuzz_image): the size it gives overflows 64 bits.
    std::string huge = bmp.substr(0, 54);
    for (size_t at : {size_t(18), size_t(22)})
        huge.replace(at, 4, std::string("\xff\xff\xff\x7f", 4));
    // At 32 bits a pixel the rows take 4 x (2^31 - 1)^2 = 2^64 - 2^34 + 4 bytes, more than a
    // signed 64-bit number holds. Only the 54 header bytes are present, so a size that wrapped
    // round could pass for one that fits.
    huge[28] = 32;

    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"CUT60.GIF", gif.substr(0, gif.size() * 6 / 10), "damaged GIF: the file ends early"},
        {"CUT800.GIF", gif.substr(0, 800), "damaged GIF: the file ends early"},
        {"CUT900.GIF", gif.substr(0, 900), "damaged GIF: the file ends early"},
        {"CUT60.JPG", jpeg.substr(0, jpeg.size() * 6 / 10), "damaged JPEG: Premature end of JPEG file"},
        {"CUT60.BMP", bmp.substr(0, bmp.size() * 6 / 10), "damaged BMP: its pixels end at byte"},
        {"HUGE.BMP", huge, "damaged BMP: its pixels end at byte"},
        {"CUT60.PNG", png.substr(0, png.size() * 6 / 10), "damaged PNG"},
        {"CMYK60.JPG", cmyk.substr(0, cmyk.size() * 6 / 10), "damaged JPEG: Premature end of JPEG file"},
    };
    for (const Case& c : cases) {
        tmp.write(c.name, c.bytes);
        hv::FILEINFO info;
        std::string reason;
        if (std::string(c.name).find(".GIF") != std::string::npos) {
            ASSERT_EQ(hv::L_FILEINFO(tmp / c.name, &info, &reason), hv::SUCCESS) << c.name << ": " << reason;
            EXPECT_EQ(info.Width, 640);
        }
        hv::BITMAPHANDLE bmpHandle;
        EXPECT_EQ(hv::L_LOADBITMAP(tmp / c.name, &bmpHandle, 8, hv::ORDER_BGR, &reason), hv::ERROR_FILE_READ)
            << c.name;
        EXPECT_FALSE(bmpHandle.Allocated) << c.name;
        EXPECT_EQ(reason.rfind(tmp / c.name, 0), 0u) << reason; // names the file
        EXPECT_NE(reason.find(c.says), std::string::npos) << c.name << ": " << reason;
    }
    // Whole, each of them loads.
    tmp.write("WHOLE.GIF", gif);
    tmp.write("WHOLE.JPG", jpeg);
    tmp.write("CMYK.JPG", cmyk);
    for (const char* name : {"WHOLE.GIF", "WHOLE.JPG", "WHOLE.BMP", "CMYK.JPG"}) {
        hv::BITMAPHANDLE b;
        EXPECT_EQ(hv::L_LOADBITMAP(tmp / name, &b, 8, hv::ORDER_BGR), hv::SUCCESS) << name;
    }
}

// The likeness of two pictures in decibels, over three of every four bytes; the fourth is no
// colour. If every colour byte differs by 2, the mean square is 4 and the result about 42 dB; the
// limit of 40 dB allows a mean square of 6.5. Equal pictures give 99, which avoids dividing by
// zero. The second picture must hold at least as many bytes as the first.
double Psnr(const hv::PixelImage& a, const hv::PixelImage& b) {
    double sum = 0;
    for (size_t i = 0; i < a.bytes.size(); ++i)
        if (i % 4 != 3)
            sum += (double(a.bytes[i]) - b.bytes[i]) * (double(a.bytes[i]) - b.bytes[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.bytes.size()) * 3 / 4 / sum);
}

// A preview's JPEG: the toolkit's picture (PSNR of at least 40 dB), and the
// same header bytes on every screen: 96 dots per inch written, whatever
// density the display reports.
TEST(JpegWriter, WritesTheToolkitsPictureWithOneFixedDensity) {
    hv::PixelImage full;
    std::string why;
    ASSERT_TRUE(hv::DecodeImageBytes(Bytes(gifgen::EncodeGif(gifgen::PhotoPicture(640, 480, 3))), full, why));
    const hv::PixelImage small = hv::SmoothScale(full, 240, 180);
    std::string direct, toolkit;
    ASSERT_TRUE(hv::EncodeJpeg(small, 45, direct, why)) << why;
    ASSERT_TRUE(hv::qt::ToolkitEncodeJpeg(small, 45, toolkit, why)) << why;
    hv::PixelImage a, b;
    // One reader decodes both files, so what differs between them comes from the writers alone.
    ASSERT_TRUE(hv::qt::ToolkitDecode(Bytes(direct), a, why));
    ASSERT_TRUE(hv::qt::ToolkitDecode(Bytes(toolkit), b, why));
    ASSERT_EQ(a.width, 240);
    ASSERT_EQ(a.height, 180);
    EXPECT_GE(Psnr(a, b), 40.0);

    // JFIF: "JFIF\0", version, units 1 (per inch), 96 across, 96 down.
    ASSERT_GE(direct.size(), 18u);
    // The start marker, the segment marker and the segment length take two bytes each, which puts
    // the name at byte 6. Two version bytes follow its five, so the units are at 13. The lengths
    // are given explicitly because the strings contain zero bytes.
    EXPECT_EQ(direct.substr(6, 5), std::string("JFIF\0", 5));
    EXPECT_EQ(direct.substr(13, 5), std::string("\x01\x00\x60\x00\x60", 5));
    EXPECT_EQ(toolkit.substr(13, 5), direct.substr(13, 5));
    // The imaging library's compression writes the same bytes.
    hv::BITMAPHANDLE bmp;
    bmp.Allocated = true;
    bmp.Width = 240;
    bmp.Height = 180;
    bmp.BitsPerPixel = 24;
    bmp.Pixels = small;
    std::string viaLibrary;
    ASSERT_EQ(hv::L_COMPRESSBITMAPMEMORY(&bmp, viaLibrary, 45), hv::SUCCESS);
    EXPECT_EQ(viaLibrary, direct);
}

} // namespace
