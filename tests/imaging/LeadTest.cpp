/*
 * Drives the imaging library's calls over small pictures, most of them red above blue, so that a
 * flipped picture or swapped colour channels show at once. A picture goes from a file into a
 * BITMAPHANDLE, which the later calls change in place: depth, size, flip and dithering, then out
 * again as a JPEG or a BMP. The results are decoded afresh and checked pixel by pixel. Samples
 * come from the data directory or are generated into a temporary one, and refusals are checked by
 * their error codes as well as by the handle staying unallocated.
 */
#include "common/gui/Lead.h"

#include "common/core/BmpFile.h"
#include "platform/Image.h"
#include "tools/gifgen/Scenes.h"

#include "../common/core/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const std::string kData = std::string(HV_SOURCE_DIR) + "/tests/imaging/data/";

// The stream is a temporary that closes at the end of the statement, so the file is complete when
// the function returns.
void WriteGif(const std::string& path, const gifgen::GifPicture& p) {
    std::ofstream(path, std::ios::binary) << gifgen::EncodeGif(p);
}

// Red, green, blue of a pixel of a true-colour picture.
std::array<int, 3> At(const hv::PixelImage& p, int x, int y) {
    // Pixels take four bytes, stored blue, green, red and a fourth that is left out here. Nothing
    // checks x and y, so they must lie inside the picture.
    const uint8_t* px = p.row(y) + x * 4;
    return {px[2], px[1], px[0]};
}

// A tolerance of 0 asks for the exact colour. Each channel is reported on its own, so one failure
// does not hide the others.
void ExpectNear(std::array<int, 3> got, std::array<int, 3> want, int tolerance, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[size_t(i)], want[size_t(i)], tolerance) << what << " channel " << i;
}

TEST(ImageFiles, ReadsEveryFormatUpright) {
    // file, format, tolerance of the colours (JPEG is lossy)
    struct Case {
        const char* file;
        const char* format;
        int tolerance;
    };
    for (Case c : {Case{"BANDS.PNG", "PNG", 0}, Case{"BANDS.TIF", "TIFF", 0}, Case{"BANDS.JPG", "JPEG", 8},
                   Case{"BANDS.BMP", "BMP", 0}}) {
        hv::FILEINFO info;
        ASSERT_EQ(hv::L_FILEINFO(kData + c.file, &info), hv::SUCCESS) << c.file;
        EXPECT_EQ(info.Format, c.format);
        EXPECT_EQ(info.Width, 8);
        EXPECT_EQ(info.Height, 6);
        EXPECT_EQ(info.BitsPerPixel, 24) << c.file;
        hv::BITMAPHANDLE bmp;
        ASSERT_EQ(hv::L_LOADBITMAP(kData + c.file, &bmp, info.BitsPerPixel, hv::ORDER_BGR), hv::SUCCESS) << c.file;
        // The first and the last pixel of the 8 x 6 picture are compared, so a reader that
        // delivers rows bottom-up fails on both.
        ExpectNear(At(bmp.Pixels, 0, 0), {255, 0, 0}, c.tolerance, std::string(c.file) + " top");
        ExpectNear(At(bmp.Pixels, 7, 5), {0, 0, 255}, c.tolerance, std::string(c.file) + " bottom");
    }
}

TEST(ImageFiles, GifGivesItsDepthAndItsFirstFrame) {
    hvtest::TempDir tmp;
    for (int bits : {1, 2, 4, 8}) {
        gifgen::GifPicture p = gifgen::BandsPicture(10, 4, {255, 0, 0}, {0, 0, 255}, /*secondFrame=*/true);
        p.bits = bits; // the same two colours in a larger table
        const std::string path = tmp / ("B" + std::to_string(bits) + ".GIF");
        WriteGif(path, p);
        hv::FILEINFO info;
        ASSERT_EQ(hv::L_FILEINFO(path, &info), hv::SUCCESS);
        EXPECT_EQ(info.Format, "GIF");
        // The depth reported follows the size of the colour table, not the number of colours in
        // use: the picture has two in every round, yet a table of 16 entries has to report 4.
        EXPECT_EQ(info.BitsPerPixel, bits);
        EXPECT_EQ(info.Width, 10);
        EXPECT_EQ(info.Height, 4);
        hv::PixelImage px;
        std::string why;
        ASSERT_TRUE(hv::DecodeImageFile(path, px, why)) << why;
        // The second frame is all blue; the first has red on top.
        EXPECT_EQ(At(px, 3, 0), (std::array<int, 3>{255, 0, 0}));
        EXPECT_EQ(At(px, 3, 3), (std::array<int, 3>{0, 0, 255}));
    }
}

TEST(ImageFiles, FindsTheFormatFromTheContents) {
    hvtest::TempDir tmp;
    // A PNG under a GIF's name, as "TEMP.GIF" may be.
    std::ifstream in(kData + "BANDS.PNG", std::ios::binary);
    tmp.write("TEMP.GIF", std::string(std::istreambuf_iterator<char>(in), {}));
    hv::FILEINFO info;
    ASSERT_EQ(hv::L_FILEINFO(tmp / "TEMP.GIF", &info), hv::SUCCESS);
    EXPECT_EQ(info.Format, "PNG");
}

TEST(ImageFiles, ReportsFilesItCannotRead) {
    hvtest::TempDir tmp;
    hv::FILEINFO info;
    EXPECT_EQ(hv::L_FILEINFO(tmp / "MISSING.GIF", &info), hv::ERROR_FILE_NOT_FOUND);
    // The damaged sample only has to fail, with whatever code; the missing file and the text file
    // each have to give their particular one.
    EXPECT_NE(hv::L_FILEINFO(kData + "DAMAGED.GIF", &info), hv::SUCCESS);
    tmp.write("TEXT.GIF", "this is not a picture\r\n");
    EXPECT_EQ(hv::L_FILEINFO(tmp / "TEXT.GIF", &info), hv::ERROR_FILE_FORMAT);
    hv::BITMAPHANDLE bmp;
    EXPECT_NE(hv::L_LOADBITMAP(kData + "DAMAGED.GIF", &bmp, 8, hv::ORDER_BGR), hv::SUCCESS);
    EXPECT_FALSE(bmp.Allocated);
    EXPECT_EQ(hv::L_LOADBITMAP(tmp / "MISSING.GIF", &bmp, 8, hv::ORDER_BGR), hv::ERROR_FILE_NOT_FOUND);
}

// The information read from a file's bytes in memory is the file's own, for
// every format, and so is the refusal of what is no picture.
TEST(ImageFiles, InformationFromMemoryIsTheFilesOwn) {
    hvtest::TempDir tmp;
    tmp.write("TEXT.GIF", "this is not a picture\r\n");
    tmp.write("HEAD.GIF", "GIF89a\x0a\x00"); // a GIF's first bytes, then nothing
    gifgen::GifPicture local = gifgen::BandsPicture(10, 4, {255, 0, 0}, {0, 0, 255}, /*secondFrame=*/false);
    local.bits = 2;
    WriteGif(tmp / "B2.GIF", local);
    std::vector<std::string> paths = {kData + "BANDS.PNG", kData + "BANDS.TIF", kData + "BANDS.JPG",
                                      kData + "BANDS.BMP", kData + "CMYK.JPG",  kData + "DAMAGED.GIF",
                                      tmp / "TEXT.GIF",    tmp / "HEAD.GIF",    tmp / "B2.GIF"};
    for (const auto& e : std::filesystem::directory_iterator(kData + "malformed"))
        paths.push_back(e.path().string());
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(in)), {});
        const std::vector<uint8_t> bytes(raw.begin(), raw.end());
        // Fresh records in every round: the fields are compared after a refusal too, and values
        // left from the file before would blur that comparison.
        hv::FILEINFO fromFile, fromMemory;
        // The answer for the file is the yardstick, so no code is written down here. A file that
        // is refused must be refused with the same code from memory.
        const int fileCode = hv::L_FILEINFO(path, &fromFile);
        EXPECT_EQ(hv::L_FILEINFOMEMORY(bytes, &fromMemory), fileCode) << path;
        EXPECT_EQ(fromMemory.Format, fromFile.Format) << path;
        EXPECT_EQ(fromMemory.Width, fromFile.Width) << path;
        EXPECT_EQ(fromMemory.Height, fromFile.Height) << path;
        EXPECT_EQ(fromMemory.BitsPerPixel, fromFile.BitsPerPixel) << path;
        EXPECT_EQ(fromMemory.SizeDisk, fromFile.SizeDisk) << path;
    }
}

// Files the fuzzing of the imaging library found (data/malformed/): each is
// refused or read, without the program falling over.
TEST(ImageFiles, MalformedFilesAreRefusedOrRead) {
    for (const auto& e : std::filesystem::directory_iterator(kData + "malformed")) {
        const std::string path = e.path().string();
        hv::FILEINFO info;
        if (hv::L_FILEINFO(path, &info) == hv::SUCCESS) {
            hv::BITMAPHANDLE bmp;
            if (hv::L_LOADBITMAP(path, &bmp, info.BitsPerPixel, hv::ORDER_BGR) == hv::SUCCESS) {
                // A refusal at either step passes. Once a picture is loaded, its buffer must match
                // its stated size, four bytes a pixel: 8 x 6 would need 192. The factors are
                // widened before multiplying, so a huge claimed size does not overflow an int.
                EXPECT_EQ(bmp.Pixels.bytes.size(), size_t(bmp.Width) * size_t(bmp.Height) * 4) << path;
            }
        }
    }
}

// A PNG of a few hundred bytes whose text part after the pixels claims
// 1.8 GB: refused as damaged before the PNG library sets that memory aside.
// Its file information, which comes from the parts before the pixels, reads.
TEST(ImageFiles, APngWhosePartClaimsMoreThanTheFileIsRefusedAsDamaged) {
    const std::string path = kData + "malformed/TEXT2GB.PNG";
    hv::PixelImage px;
    std::string why;
    EXPECT_FALSE(hv::DecodeImageFile(path, px, why));
    // The exact wording is checked because it shows which test refused the file: the one that
    // compares the length a part claims, not a later failure while decoding.
    EXPECT_NE(why.find("damaged PNG: its part \"tEXt\" at byte 165 claims 1885667365 bytes"), std::string::npos)
        << why;
    hv::FILEINFO info;
    EXPECT_EQ(hv::L_FILEINFO(path, &info), hv::SUCCESS);
    EXPECT_EQ(info.Width, 3);
    hv::BITMAPHANDLE bmp;
    EXPECT_EQ(hv::L_LOADBITMAP(path, &bmp, info.BitsPerPixel, hv::ORDER_BGR), hv::ERROR_FILE_READ);
}

// The photo compiler's calls, in its order, over a picture red above blue.
class PreviewCalls : public ::testing::TestWithParam<int> {};

TEST_P(PreviewCalls, KeepThePreviewAndTheScreenBitmapUpright) {
    // The depth of the screen, 4, 8 or 24 bits. It decides whether the bitmap is dithered and how
    // its saved pixels are read back below.
    const int screenBits = GetParam();
    hvtest::TempDir tmp;
    WriteGif(tmp / "TEMP.GIF", gifgen::BandsPicture(64, 48, {255, 0, 0}, {0, 0, 255}));

    hv::FILEINFO info;
    ASSERT_EQ(hv::L_FILEINFO(tmp / "TEMP.GIF", &info), hv::SUCCESS);
    hv::BITMAPHANDLE bmp;
    hv::L_INITBITMAP(&bmp, info.Width, info.Height, info.BitsPerPixel);
    ASSERT_EQ(hv::L_LOADBITMAP(tmp / "TEMP.GIF", &bmp, info.BitsPerPixel, hv::ORDER_BGR), hv::SUCCESS);
    ASSERT_EQ(hv::L_COLORRESOLUTION(&bmp, 24), hv::SUCCESS);
    ASSERT_EQ(hv::L_SIZEBITMAP(&bmp, 240, 180), hv::SUCCESS);
    // The preview is written before the flip and the screen's bitmap after it, yet both must come
    // out red on top. Moving the flip above this line would test a different sequence.
    ASSERT_EQ(hv::L_COMPRESSBITMAP(&bmp, tmp / "TEMP.CMP", 45), hv::SUCCESS);
    ASSERT_EQ(hv::L_FLIPBITMAP(&bmp), hv::SUCCESS);
    // Depths of up to 8 bits need the colours reduced to a table first; at 24 bits the bitmap is
    // saved as it stands.
    if (screenBits <= 8) {
        ASSERT_EQ(hv::L_DITHERBITMAP(&bmp, hv::BURKES_DITHERING, screenBits), hv::SUCCESS);
    }
    ASSERT_EQ(hv::L_SAVEBMPBITMAP(tmp / "TEMPDRAW.BMP", &bmp, screenBits), hv::SUCCESS);
    ASSERT_EQ(hv::L_FREEBITMAP(&bmp), hv::SUCCESS);
    EXPECT_FALSE(bmp.Allocated);

    // The compressed preview: a JPEG of the preview size, red on top.
    hv::PixelImage jpeg;
    std::string bytes = tmp.read("TEMP.CMP");
    // These three bytes open every JPEG, so the preview is one whatever its extension says.
    ASSERT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");
    std::string why;
    ASSERT_TRUE(hv::DecodeImageBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, jpeg, why));
    EXPECT_EQ(jpeg.width, 240);
    EXPECT_EQ(jpeg.height, 180);
    // Rows 2 and 177 both lie two rows in from an edge, far from the middle where red meets blue.
    // The wide tolerance makes room for the loss at quality 45.
    ExpectNear(At(jpeg, 120, 2), {255, 0, 0}, 40, "JPEG top");
    ExpectNear(At(jpeg, 120, 177), {0, 0, 255}, 40, "JPEG bottom");

    // The screen's bitmap: red on top at the screen's depth.
    hv::DibImage dib;
    ASSERT_TRUE(hv::ReadDibFile(tmp / "TEMPDRAW.BMP", dib));
    EXPECT_EQ(dib.BitsPerPixel, screenBits);
    EXPECT_EQ(dib.Width, 240);
    EXPECT_EQ(dib.Height, 180);
    auto colourAt = [&](int x, int y) -> hv::PalRGB {
        const uint8_t* row = dib.TopRow(y);
        if (screenBits == 24)
            return {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]};
        // At 4 bits two pixels share a byte, the left one in the upper half: a byte 0x12 means
        // entry 1 for an even x and entry 2 for an odd one. At 8 bits the byte is the entry
        // itself.
        int k = screenBits == 8 ? row[x] : (x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
        return dib.Colors[size_t(k)];
    };
    // Exact here, unlike in the JPEG: pure red and pure blue have to come through the dithering
    // and the colour table unchanged.
    EXPECT_EQ(colourAt(120, 0), (hv::PalRGB{255, 0, 0}));
    EXPECT_EQ(colourAt(120, 179), (hv::PalRGB{0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(ScreenDepths, PreviewCalls, ::testing::Values(4, 8, 24));

TEST(PreviewCalls, AnUnflippedBitmapIsSavedUprightToo) {
    // The designer shows pictures without flipping them.
    hvtest::TempDir tmp;
    WriteGif(tmp / "P.GIF", gifgen::BandsPicture(8, 6, {255, 0, 0}, {0, 0, 255}));
    hv::BITMAPHANDLE bmp;
    ASSERT_EQ(hv::L_LOADBITMAP(tmp / "P.GIF", &bmp, 1, hv::ORDER_BGR), hv::SUCCESS);
    hv::L_COLORRESOLUTION(&bmp, 24);
    ASSERT_EQ(hv::L_SAVEBMPBITMAP(tmp / "TEMPDRAW.BMP", &bmp, 24), hv::SUCCESS);
    hv::DibImage dib;
    ASSERT_TRUE(hv::ReadDibFile(tmp / "TEMPDRAW.BMP", dib));
    EXPECT_FALSE(dib.TopDown); // stored bottom-up, as every reader expects
    // Rows are stored blue first, so byte 2 is the red of the top row's first pixel, and byte 0 in
    // the last row is its blue.
    EXPECT_EQ(dib.TopRow(0)[2], 255);
    EXPECT_EQ(dib.TopRow(5)[0], 255);
}

TEST(PreviewCalls, RefuseWhatTheyCannotDo) {
    hv::BITMAPHANDLE empty;
    // A handle that never received a picture is refused by each call with the same code, before
    // its other arguments matter.
    EXPECT_EQ(hv::L_SIZEBITMAP(&empty, 10, 10), hv::ERROR_NO_BITMAP);
    EXPECT_EQ(hv::L_FLIPBITMAP(&empty), hv::ERROR_NO_BITMAP);
    EXPECT_EQ(hv::L_SAVEBMPBITMAP("X.BMP", &empty, 24), hv::ERROR_NO_BITMAP);
    hv::BITMAPHANDLE bmp;
    ASSERT_EQ(hv::L_LOADBITMAP(kData + "BANDS.PNG", &bmp, 24, hv::ORDER_BGR), hv::SUCCESS);
    EXPECT_EQ(hv::L_SIZEBITMAP(&bmp, 0, 10), hv::ERROR_INV_PARAMETER);
    // The depth of 8 is one the preview calls dither to with the Burkes method, so what differs
    // here is the method, 1.
    EXPECT_EQ(hv::L_DITHERBITMAP(&bmp, 1, 8), hv::ERROR_INV_PARAMETER);
    EXPECT_EQ(hv::L_SAVEBMPBITMAP("/no/such/dir/X.BMP", &bmp, 24), hv::ERROR_FILE_WRITE);
}

TEST(PreviewCalls, LowerQualityMakesSmallerFiles) {
    hv::BITMAPHANDLE bmp;
    bmp.Allocated = true;
    bmp.Width = 240;
    bmp.Height = 180;
    bmp.BitsPerPixel = 24;
    bmp.Pixels = hv::PixelImage::Blank(240, 180);
    // The fixed seed gives the same noise on every run, so the two sizes compared at the end do
    // not vary.
    uint32_t s = 1;
    for (auto& b : bmp.Pixels.bytes) { // noise: the worst case for the size
        s = s * 1103515245u + 12345u;
        b = uint8_t(s >> 16);
    }
    std::string q45, q10;
    ASSERT_EQ(hv::L_COMPRESSBITMAPMEMORY(&bmp, q45, 45), hv::SUCCESS);
    ASSERT_EQ(hv::L_COMPRESSBITMAPMEMORY(&bmp, q10, 10), hv::SUCCESS);
    EXPECT_LT(q10.size(), q45.size());
}

} // namespace
