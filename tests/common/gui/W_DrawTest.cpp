// The drawing engine: shapes and frames to the pixel, clip tests, text,
// palette, fonts, the screen-size rule and the engine's life.
#include "EngineFixture.h"

#include <filesystem>

using namespace hv;
using hvtest::Canvas;
using hvtest::EngineTest;

namespace {
// Colour names of the pictures below.
const std::map<char, int> kNames = {{'.', 15}, {'k', 0}, {'d', 8}, {'l', 7}, {'r', 12}, {'m', 5}};
} // namespace

using DrawTest = EngineTest;

// A raised frame draws its bottom-right edges first, then its top-left ones,
// so the top-left colour owns the top-right and bottom-left corners; a
// sunken frame the other way round.
struct FrameCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. They draw on
    // whatever device SetDC has set before the call.
    void (*draw)();
    // One character per pixel, taken from kNames, and a line break after each row, the last one
    // included.
    const char* picture;
};

// Joins the engine fixture with the table of cases, so the engine is set up anew for each frame.
class Frames : public EngineTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Frames, DrawEachEdgeInItsOrder) {
    Canvas c(8, 7);
    SetDC(c.dc());
    GetParam().draw();
    // Picture takes inclusive corners: 0 to 7 and 0 to 6 are the whole canvas of 8 by 7, so a
    // pixel drawn outside the frame would show as well.
    EXPECT_EQ(c.Picture(0, 0, 7, 6, kNames), GetParam().picture);
}

// Both cases cover columns 1 to 6 and rows 1 to 5. The pixels (6, 1) and (1, 5) belong to two
// edges each: the raised frame gives them its top-left colour 12, the sunken one its bottom-right
// colour, also 12.
INSTANTIATE_TEST_SUITE_P(RaisedAndSunken, Frames,
                         ::testing::Values(FrameCase{"Raised", [] { T_SBox(1, 1, 6, 5, 12, 0, 7); },
                                                     "........\n"
                                                     ".rrrrrr.\n"
                                                     ".rllllk.\n"
                                                     ".rllllk.\n"
                                                     ".rllllk.\n"
                                                     ".rkkkkk.\n"
                                                     "........\n"},
                                           FrameCase{"Sunken", [] { T_ISBox(1, 1, 6, 5, 0, 12, 7); },
                                                     "........\n"
                                                     ".kkkkkr.\n"
                                                     ".kllllr.\n"
                                                     ".kllllr.\n"
                                                     ".kllllr.\n"
                                                     ".rrrrrr.\n"
                                                     "........\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawTest, FramePartsOfMinusOneAreLeftOut) {
    Canvas c(12, 12);
    SetDC(c.dc());
    // A copy of the untouched canvas. With all three parts left out, neither call may change a
    // pixel.
    const auto blank = c.All();
    T_SBox(1, 1, 9, 9, -1, -1, -1);
    T_ISBox(1, 1, 9, 9, -1, -1, -1);
    EXPECT_EQ(c.All(), blank);
    // Only the fill; then only the edges.
    T_SBox(1, 1, 5, 4, -1, -1, 12);
    // The fill stays one pixel inside the corners (1, 1) and (5, 4), on columns 2 to 4 and rows 2
    // and 3. It does not grow into the place of the missing edges.
    EXPECT_EQ(c.Picture(0, 0, 6, 5, kNames), ".......\n"
                                              ".......\n"
                                              "..rrr..\n"
                                              "..rrr..\n"
                                              ".......\n"
                                              ".......\n");
    // A frame too thin to have an inside is not filled.
    T_SBox(8, 1, 9, 9, 0, 0, 12);
    std::string thin;
    // Nine rows for y 1 to 9, each with two black pixels. Columns 8 and 9 are both edges, so the
    // fill colour 12 must not appear.
    for (int i = 0; i < 9; ++i)
        thin += "kk\n";
    EXPECT_EQ(c.Picture(8, 1, 9, 9, kNames), thin);
}

TEST_F(DrawTest, SwappedCornersDrawTheSameFrame) {
    Canvas a(20, 20), b(20, 20);
    SetDC(a.dc());
    T_SBox(3, 4, 15, 12, 12, 0, 7);
    T_ISBox(2, 14, 10, 18, 0, 12, 5);
    SetDC(b.dc());
    // The same frames as on the first canvas with both corners exchanged. The colours keep their
    // order, so 12 must still end up at the top left and not follow the first corner given.
    T_SBox(15, 12, 3, 4, 12, 0, 7);
    T_ISBox(10, 18, 2, 14, 0, 12, 5);
    EXPECT_EQ(a.All(), b.All());
}

TEST_F(DrawTest, BoxesCoverTheirCornersInclusive) {
    Canvas c(8, 6);
    SetDC(c.dc());
    T_FBox(3, 3, 3, 3, 12, 12);
    EXPECT_EQ(c.At(3, 3), GetPalRGB(12));
    // Counts over the whole canvas, because the check at (3, 3) alone would not notice a box that
    // is too large.
    int red = 0;
    for (COLORREF p : c.All())
        red += p == GetPalRGB(12);
    EXPECT_EQ(red, 1) << "a box with both corners at one point is one pixel";

    Canvas d(8, 6);
    SetDC(d.dc());
    T_FBox(1, 1, 5, 4, 0, 7);
    T_Line(1, 5, 5, 5, 12); // the end point stays out
    // The line from x 1 to x 5 covers only columns 1 to 4, while the box above it, with the same x
    // values, includes column 5.
    EXPECT_EQ(d.Picture(0, 0, 6, 5, kNames), ".......\n"
                                              ".kkkkk.\n"
                                              ".klllk.\n"
                                              ".klllk.\n"
                                              ".kkkkk.\n"
                                              ".rrrr..\n");
    Canvas e(6, 5);
    SetDC(e.dc());
    T_Box(1, 1, 4, 3, 12);
    // T_Box draws only the outline. The two pixels inside keep the canvas colour.
    EXPECT_EQ(e.Picture(0, 0, 5, 4, kNames), "......\n"
                                              ".rrrr.\n"
                                              ".r..r.\n"
                                              ".rrrr.\n"
                                              "......\n");
}

TEST_F(DrawTest, ColoursFrom1024GiveNoOutline) {
    Canvas c(16, 8);
    SetDC(c.dc());
    // No outline: the rectangle fills one pixel less to the right and below.
    T_FBox(1, 1, 5, 4, 1024 + 5, 12);
    // T_RCBox fills exactly its corners with its one colour.
    T_RCBox(8, 1, 12, 4, 5);
    // With the corners (1, 1) and (5, 4) and no outline, T_FBox fills columns 1 to 4 and rows 1 to
    // 3. T_RCBox includes its far corner and so reaches column 12 and row 4.
    EXPECT_EQ(c.Picture(0, 0, 13, 5, kNames), "..............\n"
                                               ".rrrr...mmmmm.\n"
                                               ".rrrr...mmmmm.\n"
                                               ".rrrr...mmmmm.\n"
                                               "........mmmmm.\n"
                                               "..............\n");
    // A pen of 1024 + 5 draws nothing at all.
    const auto before = c.All();
    // The line below is drawn with the pen chosen here, and DisposePen gives that pen back
    // afterwards.
    PenColor(1024 + 5);
    T_FastLine(0, 7, 15, 7);
    DisposePen();
    EXPECT_EQ(c.All(), before);
}

TEST_F(DrawTest, ShapesOutsideTheVisibleAreaDrawNothing) {
    Canvas c(20, 20);
    SetDC(c.dc());
    // From here on only columns and rows 10 to 19 are visible.
    IntersectClipRect(c.dc(), 10, 10, 20, 20);
    // Both corners belong to the shape: ending at 9 it misses the visible part by one pixel, and
    // ending at 10 it touches it.
    EXPECT_TRUE(IsClipped(0, 0, 9, 9));
    EXPECT_FALSE(IsClipped(0, 0, 10, 10));
    EXPECT_FALSE(IsClipped(10, 10, 0, 0)) << "corners in either order";
    T_FBox(0, 0, 9, 9, 0, 0);
    T_FBox(8, 8, 12, 12, 12, 12); // partly visible: drawn where visible
    // Selecting an empty region handle lifts the clip again before the pixels on both sides of its
    // edge are read.
    SelectClipRgn(c.dc(), HRGN{});
    EXPECT_EQ(c.At(5, 5), RGB(255, 255, 255));
    EXPECT_EQ(c.At(9, 9), RGB(255, 255, 255));
    EXPECT_EQ(c.At(11, 11), GetPalRGB(12));
    SetDC(HDC{});
    EXPECT_TRUE(IsClipped(0, 0, 5, 5)) << "no device, nothing visible";
}

TEST_F(DrawTest, EllipsesLieInsideTheirBox) {
    Canvas c(12, 12);
    SetDC(c.dc());
    // Set to the opposite on purpose, so that the check below proves that T_FEllipse switches the
    // mode itself.
    SetBkMode(c.dc(), OPAQUE);
    T_FEllipse(0, 0, 10, 10, 0, 12);
    EXPECT_EQ(GetBkMode(c.dc()), TRANSPARENT);
    EXPECT_EQ(c.At(0, 5), RGB(255, 255, 255)) << "the box starts one pixel in";
    EXPECT_EQ(c.At(1, 5), GetPalRGB(0));
    EXPECT_EQ(c.At(5, 5), GetPalRGB(12));
    // The corners 0 and 10 give an ellipse on columns 1 to 9, so one column stays free on each
    // side.
    EXPECT_EQ(c.At(10, 5), RGB(255, 255, 255));
    Canvas d(12, 12);
    SetDC(d.dc());
    T_Ellipse(0, 0, 10, 10, 0);
    EXPECT_EQ(d.At(5, 5), RGB(255, 255, 255)) << "hollow inside";
    EXPECT_EQ(d.At(1, 5), GetPalRGB(0));
}

TEST_F(DrawTest, WriteRightEndsAtXAndAnEmptyTextDrawsNothing) {
    Canvas c(120, 30);
    SetDC(c.dc());
    T_SetFont(T_Fnt_SYS);
    SetBkMode(c.dc(), OPAQUE);
    const auto blank = c.All();
    T_WriteRight(60, 5, 0, "");
    EXPECT_EQ(c.All(), blank);
    // Even with nothing to draw, the call leaves the background mode transparent.
    EXPECT_EQ(GetBkMode(c.dc()), TRANSPARENT);

    T_WriteRight(60, 5, 0, "WM");
    // Both values start outside the canvas. If no text were drawn, right would stay at -1 and the
    // last check would fail.
    int left = 999, right = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            if (c.At(x, y) == GetPalRGB(0)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // x = 60 is the first column after the text. The text must lie between there and one text
    // width further left, and must come close to the right end.
    EXPECT_LT(right, 60);
    EXPECT_GE(left, 60 - T_StringWidth("WM"));
    EXPECT_GT(right, 50);
    DisposeFont();
}

TEST_F(DrawTest, WriteWithBackgroundFillsTheCellAndStaysOpaque) {
    Canvas c(120, 30);
    SetDC(c.dc());
    T_SetFont(T_Fnt_TINY);
    T_WriteBC(2, 2, 15, 4, "Load");
    // T_WriteBC needs the opaque mode to fill the cell and does not switch it back. The next
    // T_Write sets the transparent mode for itself.
    EXPECT_EQ(GetBkMode(c.dc()), OPAQUE);
    EXPECT_EQ(c.At(2, 2), GetPalRGB(4)) << "the cell's top left";
    T_Write(2, 20, 0, "x");
    EXPECT_EQ(GetBkMode(c.dc()), TRANSPARENT);
    DisposeFont();
}

TEST_F(DrawTest, FontTableHeightsFollowTheScreen) {
    Canvas c(10, 10);
    SetDC(c.dc());
    // id, height on a narrow screen, height on a wide one
    const int table[][3] = {{T_Fnt_SYSF, 14, 14}, {T_Fnt_SYS, 16, 16},    {T_Fnt_TINY, 14, 15}, {T_Fnt_Roman16, 16, 18},
                            {T_Fnt_ArialBold, 18, 20}, {T_Fnt_Spacer, 18, 18}, {T_Fnt_Mini, 14, 14}};
    for (bool wide : {false, true}) {
        // Must come before T_SetFont, which chooses the height by the screen width in force at
        // that moment.
        SetResSize(wide ? 1024 : 800, 600);
        for (const auto& row : table) {
            T_SetFont(row[0]);
            // Column 1 of the row holds the narrow height and column 2 the wide one: T_Fnt_TINY is
            // 14 high at 800 and 15 at 1024.
            EXPECT_EQ(T_StringHieght("Xg"), row[wide ? 2 : 1]) << "font " << row[0] << (wide ? " wide" : "");
            DisposeFont();
        }
    }
    // Ids 5 to 8 and unknown ones leave the current font in place.
    T_SetFont(T_Fnt_ArialBold);
    HFONT bold = GlobFont;
    for (int id : {5, 6, 7, 8, 11, -1}) {
        T_SetFont(id);
        // The same handle must still be there, so an id without a font neither replaces nor
        // releases the current one.
        EXPECT_EQ(GlobFont, bold);
    }
    DisposeFont();
    EXPECT_FALSE(GlobFont);
    T_CustomFont("New Roman", 43, false, 900);
    EXPECT_EQ(T_StringHieght("Harborvue"), 43);
    DisposeFont();
    HFONT cour = GetFontHandleCour();
    LOGFONT lf;
    ASSERT_TRUE(GetObject(cour, &lf));
    EXPECT_EQ(lf.lfFaceName, "Courier New");
    EXPECT_EQ(lf.lfHeight, 18) << "BigFonts is on after the last SetResSize";
    // This handle was returned to the caller and is not GlobFont, so it is deleted here and not
    // through DisposeFont.
    DeleteObject(cour);
}

TEST(ScreenSize, ListSpaceAndPlateStepsByWidth) {
    struct Row {
        int width;
        bool big;
        int list, xmul, ymul;
    };
    for (const Row& r : {Row{640, false, 17, 7, 14}, Row{800, false, 17, 7, 14}, Row{801, true, 19, 8, 16},
                         Row{1024, true, 19, 8, 16}}) {
        // 800 and 801 stand on both sides of the limit: up to 800 the small steps apply, from 801
        // on the big ones. The height is the same in all rows and plays no part.
        SetResSize(r.width, 600);
        EXPECT_EQ(ScrWidth, r.width);
        EXPECT_EQ(ScrHieght, 600);
        EXPECT_EQ(BigFonts, r.big) << r.width;
        EXPECT_EQ(ListSpace, r.list) << r.width;
        EXPECT_EQ(PlateXMul, r.xmul) << r.width;
        EXPECT_EQ(PlateYMul, r.ymul) << r.width;
    }
}

TEST_F(DrawTest, ColourValuesMapThroughRgb16AndThePalette) {
    EXPECT_EQ(GetPalRGB(6), GetPalRGB(4)) << "6 is the same dark red as 4";
    EXPECT_EQ(GetPalRGB(7), RGB(192, 192, 192));
    // 0x10000 + 7 has 7 in its low 16 bits and so gives the same grey as 7.
    EXPECT_EQ(GetPalRGB(0x10000 + 7), RGB(192, 192, 192)) << "only the low 16 bits count";
    const PalRGB g = DefaultPalette()[103];
    EXPECT_EQ(GetPalRGB(103), RGB(g.r, g.g, g.b));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Prime[size_t(i)], i);
}

// The palette file of the working directory, or the default palette.
class PaletteFileTest : public EngineTest {
protected:
    // Replaces the fixture's palette file. The first line is entry 0, the loop writes entries 1 to
    // 102, and the last line is therefore entry 103.
    void WritePalette() override {
        std::string text = "1,2,3\r\n";
        for (int i = 1; i < 103; ++i)
            text += "0,0,0\r\n";
        text += "10,20, 30 \r\n"; // blanks around the last number are ignored
        tmp_.write("PAL.DAT", text); // found without regard to case
    }
};

TEST_F(PaletteFileTest, EntriesComeFromPalDat) {
    EXPECT_EQ(GetPalRGB(103), RGB(10, 20, 30));
    EXPECT_EQ(GetPalRGB(104), RGB(0, 0, 0)) << "missing lines are black";
    // The file says 1,2,3 for entry 0, and that must have no effect.
    EXPECT_EQ(GetPalRGB(0), RGB(0, 0, 0)) << "0 to 15 are always Rgb16";
    PALETTEENTRY e;
    // Asks the GDI palette itself, so the file's values must have arrived there as well as in the
    // GetPalRGB lookup.
    ASSERT_EQ(GetPaletteEntries(AppPal, 103, 1, &e), 1u);
    EXPECT_EQ(e.peRed, 10);
    EXPECT_EQ(e.peBlue, 30);
    EXPECT_EQ(e.peFlags, 0);
}

class NoPaletteTest : public EngineTest {
protected:
    // Writes nothing, so the engine starts without a Pal.dat unless a test creates one.
    void WritePalette() override {}
};

TEST_F(NoPaletteTest, MissingPalDatGivesTheDefaultPaletteAndOneConsoleLine) {
    // The fixture has already started the engine. It is stopped here and started again with stderr
    // captured, because the message appears during the start.
    T_EngineDone();
    testing::internal::CaptureStderr();
    T_EngineInit();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("Pal.dat"), std::string::npos) << err;
    EXPECT_EQ(AppPalette(), DefaultPalette());
    // An empty file also leads to the default palette but is reported in different words. It is
    // written before the restart, which is when the file is read.
    tmp_.write("Pal.dat", "");
    T_EngineDone();
    testing::internal::CaptureStderr();
    T_EngineInit();
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("empty"), std::string::npos) << err;
    EXPECT_EQ(AppPalette(), DefaultPalette());
}

// A palette of the wrong size says so; one far too large is not read.
TEST_F(NoPaletteTest, APalDatOfTheWrongSizeSaysSo) {
    const std::string line = "1,2,3\r\n";
    // One file content, a part of the message expected for it, and whether the engine falls back
    // to the default palette.
    struct Case {
        std::string text, says;
        bool defaultPalette;
    } cases[] = {
        {[&] { std::string t; for (int i = 0; i < 100; ++i) t += line; return t; }(),
         "Pal.dat has 100 lines, not 256: entries 100 to 255 are black", false},
        {[&] { std::string t; for (int i = 0; i < 300; ++i) t += line; return t; }(),
         "Pal.dat has 300 lines, not 256: the lines after the 256th are not used", false},
        {std::string(200000, '7'), "Pal.dat: is 200000 bytes, far more than 256 lines", true},
    };
    for (const Case& c : cases) {
        tmp_.write("Pal.dat", c.text);
        T_EngineDone();
        testing::internal::CaptureStderr();
        T_EngineInit();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // Checked in both directions: a file of 100 or 300 lines is reported but still used, and
        // only the far too large one is replaced by the default palette.
        EXPECT_EQ(AppPalette() == DefaultPalette(), c.defaultPalette) << c.says;
    }
    // 256 lines and a blank line at the end: nothing to say.
    std::string full;
    for (int i = 0; i < 256; ++i)
        full += line;
    // The extra line break after the 256th line must not be counted as a 257th line.
    tmp_.write("Pal.dat", full + "\r\n");
    T_EngineDone();
    testing::internal::CaptureStderr();
    T_EngineInit();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Pal.dat"), std::string::npos);
}

TEST_F(DrawTest, EngineLifeOpensIconsysAndReleasesTheWorkDeviceOnce) {
    EXPECT_TRUE(std::filesystem::exists(tmp_ / "ICONSYS.NDX")) << "created empty in Sysdir";
    EXPECT_TRUE(std::filesystem::exists(tmp_ / "ICONSYS.DAT"));
    EXPECT_EQ(LibName, "ICONSYS");
    EXPECT_TRUE(WorkDC);
    // One call releases both the work device and the palette. The calls after it find nothing left
    // and must do no harm, in whatever order they come.
    T_EngineDone();
    EXPECT_FALSE(WorkDC);
    EXPECT_FALSE(AppPal);
    T_CloseWork(); // after T_EngineDone: nothing left to release
    T_CloseWork();
    T_EngineDone();
    // With the engine stopped no library is open, and the count is 0.
    EXPECT_EQ(T_TotalIcons(), 0);
    // A stopped engine can be started again, and the work device and palette are then there once
    // more.
    T_EngineInit();
    T_SetWork();
    EXPECT_TRUE(WorkDC);
    EXPECT_TRUE(AppPal);
}

TEST_F(DrawTest, TheFontDialogChangesTheFourValuesOnlyWhenConfirmed) {
    std::string face = "Times New Roman";
    int points = 40, weight = 700;
    bool italic = true;
    // The answers are used in order, one for each dialog: first the cancelled one, then the
    // confirmed one. The text gives the weight before the italic flag, the reverse of
    // T_SelectFace's parameters.
    harness::SetDialogAnswers({"<cancel>", "Arial,20,300,0"});
    EXPECT_FALSE(T_SelectFace(0, face, points, italic, weight));
    EXPECT_EQ(face, "Times New Roman");
    EXPECT_EQ(points, 40);
    EXPECT_TRUE(T_SelectFace(0, face, points, italic, weight));
    EXPECT_EQ(face, "Arial");
    EXPECT_EQ(points, 20);
    EXPECT_EQ(weight, 300);
    EXPECT_FALSE(italic);
}

TEST_F(DrawTest, PointerAndHourglass) {
    T_SetHour();
    // SetCursor returns the cursor that was set before, so this one call shows what T_SetHour
    // chose and puts the arrow in its place.
    EXPECT_EQ(SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW)), LoadCursor(HINSTANCE{}, IDC_WAIT));
    T_SetPointer();
    EXPECT_EQ(SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT)), LoadCursor(HINSTANCE{}, IDC_ARROW));
}
