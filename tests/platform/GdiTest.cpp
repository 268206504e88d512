// The rasteriser: exact pixels of lines, boxes, ellipses, regions, block
// copies, bitmaps and text on a memory device context.
#include "Fixture.h"

#include "platform/qt/QtHost.h"

#include <QFontInfo>

#include <set>

namespace hv::test {
namespace {

// Checks drawing calls pixel by pixel on small in-memory surfaces, so a change in rounding, edge
// rules or clipping shows up as a named pixel. Most tests build a Board, draw with a selected pen,
// brush or font, then read the surface back through GetPixel and compare it with a literal set, a
// region or an earlier snapshot. Parameterised suites run one body over tables of lines, ellipse
// boxes and region operations. GDI objects are shared by handle, so each test selects the previous
// object back before deleting its own. Boxes are half-open throughout: left and top belong to
// them, right and bottom do not.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A white memory surface to draw on.
struct Board {
    // Board owns dc and bmp; old is the bitmap the new context came with, kept only so that the
    // destructor can put it back.
    HDC dc;
    HBITMAP bmp;
    HBITMAP old;
    int w, h;
    Board(int width, int height) : w(width), h(height) {
        dc = CreateCompatibleDC(HDC{});
        bmp = CreateCompatibleBitmap(dc, w, h);
        old = SelectObject(dc, bmp);
        RECT all{0, 0, w, h};
        // A new bitmap's contents are not to be relied on, so everything is painted white first;
        // the tests then take any pixel that is not white as drawn.
        FillRect(dc, &all, HBRUSH::From(GetStockObject(WHITE_BRUSH)));
    }
    ~Board() {
        // The order matters: a bitmap still selected into a context is refused by DeleteObject, so
        // the old one goes back first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    // GetPixel takes logical coordinates, so a viewport origin or clip left on dc would change
    // what At, Pixels and All read; tests that set one reset it before reading.
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    // Matches the colour exactly, and as a set it ignores drawing order, so a missing pixel and a
    // stray one both make a comparison fail.
    std::set<std::pair<int, int>> Pixels(COLORREF c) const {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) == c)
                    out.insert({x, y});
        return out;
    }
    // Row by row from the top, so two snapshots of one board are equal only if every pixel is.
    std::vector<COLORREF> All() const {
        std::vector<COLORREF> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v.push_back(At(x, y));
        return v;
    }
};

class GdiTest : public HarnessTest {};

// Columns: from, to, the pixels a one-pixel black pen sets.
struct LineCase {
    POINT a, b;
    std::set<std::pair<int, int>> pixels;
};

class LineTest : public GdiTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTest, EndPointIsNotDrawn) {
    const LineCase& c = GetParam();
    Board b(12, 12);
    MoveTo(b.dc, c.a.x, c.a.y);
    LineTo(b.dc, c.b.x, c.b.y);
    EXPECT_EQ(b.Pixels(kBlack), c.pixels);
    POINT cur;
    GetCurrentPositionEx(b.dc, &cur);
    // The position moves to the end point although that pixel stays unset. A following LineTo
    // starts there and sets it, so joined segments leave no gap and touch no corner twice.
    EXPECT_EQ(cur, c.b);
}

// The same segment drawn backwards sets different pixels: 1 to 5 gives 1..4, but 5 to 1 gives
// 5..2. The sloped case rounds y = 2x/5 to the nearest row: 0, 0.4, 0.8, 1.2, 1.6 become 0, 0, 1,
// 1, 2. Equal end points set nothing.
INSTANTIATE_TEST_SUITE_P(Lines, LineTest,
                         ::testing::Values(LineCase{{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
                                           LineCase{{5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
                                           LineCase{{2, 2}, {2, 5}, {{2, 2}, {2, 3}, {2, 4}}},
                                           LineCase{{2, 5}, {2, 2}, {{2, 5}, {2, 4}, {2, 3}}},
                                           LineCase{{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
                                           LineCase{{0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
                                           LineCase{{4, 4}, {4, 4}, {}}));

TEST_F(GdiTest, InvertingTwiceRestoresTheSurface) {
    Board b(40, 40);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT r{5, 5, 30, 20};
    FillRect(b.dc, &r, red);
    // A colour that is neither black, white nor pure red shows that inversion restores exact
    // channel values.
    SetPixel(b.dc, 7, 25, RGB(1, 2, 3));
    const std::vector<COLORREF> before = b.All();
    // R2_NOT flips the pixel beneath and ignores the pen colour. A pixel touched n times in one
    // pass is touched 2n times in two, an even number, so it returns to its start as long as both
    // passes touch the same pixels.
    SetROP2(b.dc, R2_NOT);
    // With the hollow brush only outlines are drawn, so the shapes' interiors are not inverted.
    HBRUSH oldBrush = SelectObject(b.dc, HBRUSH::From(GetStockObject(HOLLOW_BRUSH)));
    auto draw = [&] {
        MoveTo(b.dc, 0, 0);
        LineTo(b.dc, 39, 17);
        Rectangle(b.dc, 3, 3, 33, 28);
        Ellipse(b.dc, 2, 10, 37, 38);
        POINT tri[] = {{20, 1}, {38, 30}, {1, 36}};
        Polygon(b.dc, tri, 3);
    };
    draw();
    // Without this, a draw that did nothing would pass the final comparison.
    EXPECT_NE(b.All(), before);
    draw();
    EXPECT_EQ(b.All(), before);
    SelectObject(b.dc, oldBrush);
    DeleteObject(red);
}

TEST_F(GdiTest, RectangleCoversLeftToRightLessOne) {
    Board b(12, 12);
    HBRUSH red = CreateSolidBrush(kRed);
    HBRUSH old = SelectObject(b.dc, red);
    Rectangle(b.dc, 2, 2, 6, 5);
    // Outline on the outermost pixels, brush inside, nothing at right/bottom.
    EXPECT_EQ(b.Pixels(kBlack), (std::set<std::pair<int, int>>{
                                    {2, 2}, {3, 2}, {4, 2}, {5, 2}, {2, 3}, {5, 3}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}));
    // The box spans columns 2..5 and rows 2..4, 12 pixels: 10 go to the outline, which leaves just
    // these two for the brush.
    EXPECT_EQ(b.Pixels(kRed), (std::set<std::pair<int, int>>{{3, 3}, {4, 3}}));
    // One pixel wide and high: the pen alone.
    Rectangle(b.dc, 9, 9, 10, 10);
    EXPECT_EQ(b.At(9, 9), kBlack);
    EXPECT_EQ(b.At(10, 10), kWhite);
    SelectObject(b.dc, old);
    DeleteObject(red);
}

TEST_F(GdiTest, NullPenFillsOnePixelLess) {
    Board b(12, 12);
    HBRUSH red = CreateSolidBrush(kRed);
    HBRUSH oldB = SelectObject(b.dc, red);
    HPEN oldP = SelectObject(b.dc, HPEN::From(GetStockObject(NULL_PEN)));
    Rectangle(b.dc, 2, 2, 6, 5);
    // Without a pen the last column and row of the outline are not filled by the brush either:
    // columns 2..4 and rows 2..3, six pixels instead of the twelve the outlined box covers.
    std::set<std::pair<int, int>> want;
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 5; ++x)
            want.insert({x, y});
    EXPECT_EQ(b.Pixels(kRed), want);
    // (x, y)-(x + 2, y + 2) without outline is exactly one pixel.
    Rectangle(b.dc, 8, 8, 10, 10);
    EXPECT_EQ(b.At(8, 8), kRed);
    EXPECT_EQ(b.At(9, 8), kWhite);
    EXPECT_EQ(b.At(8, 9), kWhite);
    SelectObject(b.dc, oldP);
    SelectObject(b.dc, oldB);
    DeleteObject(red);
}

// Boxes of odd and even sizes, thin and round.
class EllipseTest : public GdiTest, public ::testing::WithParamInterface<RECT> {};

TEST_P(EllipseTest, DrawnAreaIsTheEllipticRegion) {
    const RECT box = GetParam();
    Board b(40, 40);
    HBRUSH red = CreateSolidBrush(kRed);
    HBRUSH old = SelectObject(b.dc, red);
    Ellipse(b.dc, box.left, box.top, box.right, box.bottom);
    // Built from the same four numbers as the drawn ellipse, so hit tests against the region and
    // the visible shape must agree at every pixel.
    HRGN rgn = CreateEllipticRgn(box.left, box.top, box.right, box.bottom);
    int inside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // Black outline and red filling both count as drawn.
            bool drawn = b.At(x, y) != kWhite;
            EXPECT_EQ(drawn, bool(PtInRegion(rgn, x, y))) << x << "," << y;
            inside += drawn;
        }
    // An empty drawing and an empty region would agree everywhere; this rules that out.
    EXPECT_GT(inside, 0);
    // The outline is closed: every brush pixel has only drawn 4-neighbours.
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 39; ++x)
            if (b.At(x, y) == kRed) {
                // A red pixel beside a white one would mean a gap in the outline. The loops stop
                // one pixel short of the surface's edge so that every neighbour can be read.
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    EXPECT_NE(b.At(x + dx, y + dy), kWhite) << x << "," << y;
            }
    // Left-right and top-bottom symmetric.
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            // The mirror of x is left + right - 1 - x, because right is excluded: for the box
            // 2..13, column 2 pairs with 12, the last one drawn.
            EXPECT_EQ(b.At(x, y), b.At(box.left + box.right - 1 - x, y));
            EXPECT_EQ(b.At(x, y), b.At(x, box.top + box.bottom - 1 - y));
        }
    DeleteObject(rgn);
    SelectObject(b.dc, old);
    DeleteObject(red);
}

// The sizes are 11x11, 30x12, 1x8, 4x4, 40x40 and 11x33: odd and even axes, a single column, and
// one that fills the whole board.
INSTANTIATE_TEST_SUITE_P(Boxes, EllipseTest,
                         ::testing::Values(RECT{2, 2, 13, 13}, RECT{3, 5, 33, 17}, RECT{1, 1, 2, 9}, RECT{5, 5, 9, 9},
                                           RECT{0, 0, 40, 40}, RECT{10, 4, 21, 37}));

TEST_F(GdiTest, ClipRegionIsInDeviceCoordinatesAndMovesWithOffset) {
    // The icon drawing pattern: a cached region is moved to the icon's place
    // (viewport origin included), made the clip, used, and moved back.
    Board b(20, 20);
    Board src(4, 4);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT all{0, 0, 4, 4};
    FillRect(src.dc, &all, red);
    HRGN shape = CreateRectRgn(0, 0, 4, 1);
    HRGN stem = CreateRectRgn(1, 0, 2, 4);
    CombineRgn(shape, shape, stem, RGN_OR); // a T
    // CombineRgn writes into an existing region, so an empty one is made first to receive the
    // copy.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, shape, nullptr, RGN_COPY);
    SetViewportOrg(b.dc, 3, 0);
    const int x1 = 5, y1 = 6;
    // Clip regions ignore the viewport origin while BitBlt's target obeys it, so the origin's 3 is
    // added by hand: logical x 5 is device x 8. Without it the clip would lie 3 pixels left of the
    // picture.
    OffsetRgn(shape, 3 + x1, y1);
    SelectClipRgn(b.dc, shape);
    BitBlt(b.dc, x1, y1, 4, 4, src.dc, 0, 0, SRCCOPY);
    OffsetRgn(shape, -(3 + x1), -y1);
    SelectClipRgn(b.dc, nullptr);
    // Pixels reads in logical coordinates, so the origin must be back at 0 for the device
    // positions below to match.
    SetViewportOrg(b.dc, 0, 0);
    // The T's bar is row 6, columns 8..11; its stem is column 9 down to row 9. The other pixels of
    // the 4x4 source are clipped away.
    std::set<std::pair<int, int>> want{{8, 6}, {9, 6}, {10, 6}, {11, 6}, {9, 7}, {9, 8}, {9, 9}};
    EXPECT_EQ(b.Pixels(kRed), want);
    // The cached shape must come back exactly, or it would drift with each use.
    EXPECT_TRUE(EqualRgn(shape, copy));
    for (HRGN r : {shape, stem, copy})
        DeleteObject(r);
    DeleteObject(red);
}

TEST_F(GdiTest, BlockCopyWithinOneSurfaceMovesOverlappingPixels) {
    // A button presses its face by moving its own pixels 2 right and down,
    // and releases it by moving them back.
    const int w = 10, h = 8;
    Board b(w, h);
    // Neither product exceeds 255 on this board (at most 180 and 210), so each pixel has its own
    // colour and a wrong source is recognisable.
    auto colour = [](int x, int y) { return RGB(BYTE(x * 20), BYTE(y * 30), 7); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel(b.dc, x, y, colour(x, y));
    // Source and target overlap, so the copy must act as if the source were read first. Pixel (7,
    // 7) must get the old colour of (5, 5); a plain forward copy would give it that of (3, 3),
    // written there moments before. The 9x7 block also runs past the surface, and only the part
    // inside is copied.
    BitBlt(b.dc, 5, 5, w - 1, h - 1, b.dc, 3, 3, SRCCOPY);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool moved = x >= 5 && y >= 5;
            EXPECT_EQ(b.At(x, y), moved ? colour(x - 2, y - 2) : colour(x, y)) << x << "," << y;
        }
    BitBlt(b.dc, 3, 3, w - 1, h - 1, b.dc, 5, 5, SRCCOPY);
    for (int y = 3; y < h; ++y)
        for (int x = 3; x < w; ++x) {
            int sx = x + 2, sy = y + 2; // read from the pressed image
            // The source of (3, 3) is (5, 5), which holds colour(3, 3) from the first copy, so the
            // face is restored. For x of 8 or more, or y of 6 or more, the source lies off the
            // surface; CLR_INVALID marks those pixels as not checked.
            COLORREF pressed = (sx < w && sy < h) ? (sx >= 5 && sy >= 5 ? colour(sx - 2, sy - 2) : colour(sx, sy))
                                                  : CLR_INVALID;
            if (pressed != CLR_INVALID) {
                EXPECT_EQ(b.At(x, y), pressed) << x << "," << y;
            }
        }
}

TEST_F(GdiTest, DeviceIndependentBitmapsFromRows) {
    // 3 x 2 at 4 bits: rows bottom-up, each padded to 4 bytes.
    const BYTE bits4[] = {0x12, 0x00, 0x00, 0x00,  // bottom row: 1, 2, 0
                          0x30, 0x10, 0x00, 0x00}; // top row: 3, 0, 1
    const RGBQUAD table[] = {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    BITMAPINFOHEADER h4;
    h4.biWidth = 3;
    h4.biHeight = 2;
    h4.biBitCount = 4;
    HBITMAP b4 = CreateDIBitmap(HDC{}, h4, CBM_INIT, bits4, sizeof bits4, table, 4);
    ASSERT_TRUE(b4);
    HDC dc = CreateCompatibleDC(HDC{});
    HBITMAP old = SelectObject(dc, b4);
    // The table holds blue, green, red: 1 is red, 2 green, 3 blue.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 0, 0));

    // 2 x 1 at 24 bits (blue, green, red bytes), and an 8-bit index beyond
    // a short colour table, which reads as black.
    const BYTE bits24[] = {0x10, 0x20, 0x30, 0xFF, 0x00, 0x00, 0, 0};
    BITMAPINFOHEADER h24 = h4;
    h24.biWidth = 2;
    h24.biHeight = 1;
    h24.biBitCount = 24;
    HBITMAP b24 = CreateDIBitmap(HDC{}, h24, CBM_INIT, bits24, sizeof bits24, nullptr, 0);
    // Selecting b24 also releases b4, as selecting b8 later releases b24, which is why both can be
    // deleted at the end.
    SelectObject(dc, b24);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0xFF));
    // Index 1 is the table's red; 200 lies far beyond its four entries.
    const BYTE bits8[] = {1, 200, 0, 0};
    BITMAPINFOHEADER h8 = h24;
    h8.biBitCount = 8;
    HBITMAP b8 = CreateDIBitmap(HDC{}, h8, CBM_INIT, bits8, sizeof bits8, table, 4);
    SelectObject(dc, b8);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));

    // Refused: rows longer than the buffer, run-length compression.
    EXPECT_FALSE(CreateDIBitmap(HDC{}, h24, CBM_INIT, bits24, 5, nullptr, 0));
    BITMAPINFOHEADER rle = h8;
    rle.biCompression = BI_RLE8;
    // Same bits and table as b8, which was accepted, so the compression field alone causes the
    // refusal.
    EXPECT_FALSE(CreateDIBitmap(HDC{}, rle, CBM_INIT, bits8, sizeof bits8, table, 4));

    // A bitmap still selected is not deleted.
    EXPECT_FALSE(DeleteObject(b8));
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(b8));
    DeleteDC(dc);
    DeleteObject(b4);
    DeleteObject(b24);
}

// Columns: operation, points inside, points outside.
struct CombineCase {
    int op;
    std::vector<POINT> in, out;
};
class CombineTest : public GdiTest, public ::testing::WithParamInterface<CombineCase> {};

// Each operation is judged by hit tests at chosen points rather than by the region's internal
// rectangles, so the way a region is stored may change freely.
TEST_P(CombineTest, PointTestsFollowTheOperation) {
    // A = (0,0)-(10,10), B = (5,5)-(15,15)
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    EXPECT_NE(CombineRgn(r, a, b, GetParam().op), RGN_ERROR);
    for (POINT p : GetParam().in)
        EXPECT_TRUE(PtInRegion(r, p.x, p.y)) << p.x << "," << p.y;
    for (POINT p : GetParam().out)
        EXPECT_FALSE(PtInRegion(r, p.x, p.y)) << p.x << "," << p.y;
    for (HRGN h : {a, b, r})
        DeleteObject(h);
}

// Points sit on the edges where operations differ: (10, 0) is just past A's excluded right side,
// and (9, 4) is in A one row above B. (0, 12) lies in the union's bounding box but in neither
// square, so a union kept only as a box would fail.
INSTANTIATE_TEST_SUITE_P(Ops, CombineTest,
                         ::testing::Values(CombineCase{RGN_OR, {{0, 0}, {9, 9}, {14, 14}, {12, 6}}, {{10, 0}, {15, 15}, {0, 12}}},
                                           CombineCase{RGN_AND, {{5, 5}, {9, 9}}, {{4, 4}, {10, 10}, {0, 0}}},
                                           CombineCase{RGN_DIFF, {{0, 0}, {9, 4}, {4, 9}}, {{5, 5}, {9, 9}, {12, 12}}},
                                           CombineCase{RGN_XOR, {{0, 0}, {14, 14}}, {{7, 7}, {20, 20}}}));

TEST_F(GdiTest, RegionsOfDesignObjectHitTests) {
    // A rectangle's ring: outer box less the inner one (right/bottom excluded).
    HRGN ring = CreateRectRgn(6, 6, 44, 34);
    HRGN inner = CreateRectRgn(14, 14, 36, 26);
    CombineRgn(ring, ring, inner, RGN_DIFF);
    EXPECT_TRUE(PtInRegion(ring, 6, 6));
    EXPECT_FALSE(PtInRegion(ring, 44, 10));
    EXPECT_FALSE(PtInRegion(ring, 20, 20));
    // The hole starts at column 14, so 13 is the ring's last column on the left.
    EXPECT_TRUE(PtInRegion(ring, 13, 20));
    RECT box;
    // A region with a hole is no single rectangle, hence COMPLEXREGION, while its bounding box is
    // still the outer one.
    EXPECT_EQ(GetRgnBox(ring, &box), COMPLEXREGION);
    EXPECT_EQ(box, (RECT{6, 6, 44, 34}));
    // A line's band: the quadrilateral 5 pixels to either side.
    POINT band[] = {{10, 5}, {10, 15}, {50, 15}, {50, 5}};
    HRGN line = CreatePolygonRgn(band, 4, ALTERNATE);
    EXPECT_TRUE(PtInRegion(line, 10, 5));
    EXPECT_TRUE(PtInRegion(line, 49, 14));
    EXPECT_FALSE(PtInRegion(line, 50, 10));
    EXPECT_FALSE(PtInRegion(line, 30, 15));
    EXPECT_FALSE(PtInRegion(line, 9, 10));
    for (HRGN h : {ring, inner, line})
        DeleteObject(h);
}

TEST_F(GdiTest, OpaqueTextFillsTheCellAndNothingIsAntiAliased) {
    Board b(120, 40);
    // A positive height asks for the whole cell, ascent plus descent; a negative one would ask for
    // the character height instead.
    HFONT f = CreateFont(18, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS,
                         "Arial");
    HFONT old = SelectObject(b.dc, f);
    SIZE sz;
    ASSERT_TRUE(GetTextExtentPoint(b.dc, "Harborvue", &sz));
    EXPECT_EQ(sz.cy, 18); // the cell height asked for
    TEXTMETRIC tm;
    GetTextMetrics(b.dc, &tm);
    EXPECT_EQ(tm.tmHeight, 18);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, 18);
    SetBkMode(b.dc, OPAQUE);
    SetBkColor(b.dc, kRed);
    SetTextColor(b.dc, kBlack);
    TextOut(b.dc, 4, 3, "Harborvue");
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            bool cell = x >= 4 && x < 4 + sz.cx && y >= 3 && y < 3 + 18;
            COLORREF c = b.At(x, y);
            if (cell) {
                // Anti-aliasing would leave blends of red and black at glyph edges, so exactly two
                // colours may appear.
                EXPECT_TRUE(c == kRed || c == kBlack) << x << "," << y;
            } else {
                EXPECT_EQ(c, kWhite) << x << "," << y;
            }
        }
    // A cell filled with red and no glyphs would pass the loop above; this demands visible
    // letters.
    EXPECT_GT(b.Pixels(kBlack).size(), 30u);
    // Transparent text leaves the background alone.
    Board t(120, 40);
    SelectObject(t.dc, f);
    SetBkMode(t.dc, TRANSPARENT);
    // Spaces have no ink, so any pixel changed here would come from a background fill.
    TextOut(t.dc, 4, 3, "   ");
    EXPECT_EQ(t.Pixels(kWhite).size(), size_t(120 * 40));
    // The font must leave both contexts before it is deleted; a stock font takes its place here
    // because the previous one was not kept.
    SelectObject(t.dc, HFONT::From(GetStockObject(SYSTEM_FONT)));
    SelectObject(b.dc, old);
    DeleteObject(f);
}

TEST_F(GdiTest, MissingFaceFallsBackByFamily) {
    LOGFONT roman;
    roman.lfHeight = 43;
    roman.lfWeight = 900;
    roman.lfPitchAndFamily = VARIABLE_PITCH | FF_ROMAN;
    roman.lfFaceName = "New Roman";
    LOGFONT serif = roman;
    serif.lfFaceName = "serif";
    LOGFONT swiss = roman;
    // Only the family bits differ from roman, so a different result below must come from them and
    // not from the face name.
    swiss.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // QFontInfo reports the font actually matched, whereas QFont would repeat the name requested.
    auto family = [](const LOGFONT& lf) { return QFontInfo(qt::QFontOf(win::TheHost().RealizeFont(lf))).family(); };
    EXPECT_EQ(family(roman), family(serif));
    EXPECT_NE(family(roman), family(swiss));
}

// A font is realized at the largest pixel size whose ascent plus descent
// fits its cell; the size found from a measurement or two is the one trying
// every size from twice the cell down finds.
TEST_F(GdiTest, TheSizeForAFontsCellIsTheOneEverySizeWouldGive) {
    // Every small cell, where one pixel of rounding matters most, then a few larger ones; with
    // three faces and two styles that makes 174 comparisons.
    std::vector<int> cells;
    for (int c = 1; c <= 24; ++c)
        cells.push_back(c);
    for (int c : {30, 36, 43, 48, 60})
        cells.push_back(c);
    for (const char* face : {"Liberation Sans", "Liberation Serif", "Liberation Mono"}) {
        for (bool heavy : {false, true}) {
            LOGFONT lf;
            lf.lfFaceName = face;
            lf.lfWeight = heavy ? 700 : 400;
            lf.lfItalic = heavy ? 1 : 0;
            for (int cell : cells) {
                const QString family = QString::fromLatin1(face);
                // Compares the quick search with the exhaustive one on the same font, so no
                // expected size is written down and the test holds whatever font the system
                // supplies for a face.
                EXPECT_EQ(qt::PixelSizeForCell(family, cell, lf), qt::PixelSizeForCellByScan(family, cell, lf))
                    << face << (heavy ? " bold italic" : "") << ", cell " << cell;
            }
        }
    }
}

TEST_F(GdiTest, PixelsOutsideTheClipAreNotSet) {
    Board b(10, 10);
    IntersectClipRect(b.dc, 2, 2, 5, 5);
    // SetPixel reports a clipped pixel as CLR_INVALID and otherwise returns the colour set. The
    // clip covers 2..4 on both axes, so (5, 4) below is already outside.
    EXPECT_EQ(SetPixel(b.dc, 1, 1, kRed), CLR_INVALID);
    EXPECT_EQ(SetPixel(b.dc, 3, 3, kRed), kRed);
    EXPECT_TRUE(PtVisible(b.dc, 4, 4));
    EXPECT_FALSE(PtVisible(b.dc, 5, 4));
    // r shares only pixel (4, 4) with the clip, which is enough to be visible.
    RECT r{4, 4, 9, 9}, outside{6, 6, 9, 9};
    EXPECT_TRUE(RectVisible(b.dc, &r));
    EXPECT_FALSE(RectVisible(b.dc, &outside));
    RECT box;
    EXPECT_EQ(GetClipBox(b.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{2, 2, 5, 5}));
    // GetPixel also yields CLR_INVALID outside the clip, so the clip is removed before (1, 1) is
    // read back.
    SelectClipRgn(b.dc, nullptr);
    EXPECT_EQ(b.At(1, 1), kWhite);
    EXPECT_EQ(b.At(3, 3), kRed);
}

} // namespace
} // namespace hv::test
