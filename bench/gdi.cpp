// The platform layer's hot paths: the designer's easel paint (1024 cells,
// a brush per colour change), icons drawn through their transparency
// region, text, lines, and posting and dispatching messages.
#include "platform/Testing.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace hv;

namespace {

// An off-screen drawing surface: a memory device context with its own bitmap selected. The bitmap
// selected before is kept in old, because the destructor must put it back before it deletes the
// context and then the bitmap; a bitmap still selected can't be deleted.
struct Board {
    HDC dc;
    HBITMAP bmp, old;
    Board(int w, int h) {
        dc = CreateCompatibleDC(HDC{});
        bmp = CreateCompatibleBitmap(dc, w, h);
        old = SelectObject(dc, bmp);
    }
    ~Board() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
};

// Each benchmark calls this first, since BENCHMARK_MAIN supplies main. The static's initializer
// runs once, on the first call, and sets the platform before the harness starts; a QT_QPA_PLATFORM
// already in the environment is kept.
void Start() {
    static bool started = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        harness::Start();
        return true;
    }();
    (void)started;
}

// 32 x 32 cells of 11 pixels, each a pen-outlined rectangle filled with its
// colour; a new brush only when the colour changes from the last cell.
void BM_EaselPaint(benchmark::State& state) {
    Start();
    Board b(353, 353);
    uint8_t grid[1024];
    // Runs of seven cells of 255 alternate with 28 cells whose value changes at each step: cells 0
    // to 6 are 255, cell 7 is 259 % 256 = 3, cell 8 is 40. So both the kept brush and the new one
    // get exercised.
    for (int i = 0; i < 1024; ++i)
        grid[i] = uint8_t((i / 7) % 5 == 0 ? 255 : (i * 37) % 256);
    for (auto _ : state) {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HPEN oldPen = SelectObject(b.dc, pen);
        // -1 equals no cell value, so the first cell always makes a brush.
        int last = -1;
        HBRUSH brush, oldBrush = HBRUSH::From(GetStockObject(WHITE_BRUSH));
        bool have = false;
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c) {
                int v = grid[r * 32 + c];
                if (v != last) {
                    if (have) {
                        // The brush must leave the context before it is deleted. This also makes
                        // the next SelectObject return the board's original brush again, so
                        // oldBrush never holds a deleted one.
                        SelectObject(b.dc, oldBrush);
                        DeleteObject(brush);
                    }
                    brush = CreateSolidBrush(v == 255 ? RGB(255, 255, 255) : RGB(BYTE(v), BYTE(255 - v), 64));
                    oldBrush = SelectObject(b.dc, brush);
                    have = true;
                    last = v;
                }
                // Right and bottom edges are exclusive, so neighbours share a border line: column
                // 0 covers pixels -1 to 10, column 1 covers 10 to 21.
                Rectangle(b.dc, 11 * c - 1, 11 * r - 1, 11 * c + 11, 11 * r + 11);
                // Cells of 255 are white and crossed by two diagonals.
                if (v == 255) {
                    MoveTo(b.dc, 11 * c - 1, 11 * r - 1);
                    LineTo(b.dc, 11 * c + 10, 11 * r + 10);
                    MoveTo(b.dc, 11 * c + 10, 11 * r - 1);
                    LineTo(b.dc, 11 * c - 1, 11 * r + 10);
                }
            }
        if (have) {
            SelectObject(b.dc, oldBrush);
            DeleteObject(brush);
        }
        SelectObject(b.dc, oldPen);
        DeleteObject(pen);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_EaselPaint);

// An icon: a 32 x 32 bitmap copied through its transparency region, moved
// to the icon's place (viewport origin included) and back.
void BM_IconThroughRegion(benchmark::State& state) {
    Start();
    Board screen(640, 480);
    Board work(32, 32);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    for (int y = 0; y < 32; ++y) {
        // One-pixel rows with ragged ends, so they don't merge into one rectangle: row 7 runs from
        // 6 to 27. The ellipse taken out below splits the middle rows in two.
        HRGN row = CreateRectRgn(4 + y % 5, y, 28 - y % 3, y + 1);
        CombineRgn(rgn, rgn, row, RGN_OR);
        DeleteObject(row);
    }
    HRGN hole = CreateEllipticRgn(10, 10, 22, 22);
    CombineRgn(rgn, rgn, hole, RGN_DIFF);
    DeleteObject(hole);
    int i = 0;
    for (auto _ : state) {
        // x stays below 600 and y below 440, so the whole icon fits on the 640 x 480 board.
        int x = (i * 37) % 600, y = (i * 53) % 440;
        ++i;
        OffsetRgn(rgn, x, y);
        SelectClipRgn(screen.dc, rgn);
        BitBlt(screen.dc, x, y, 32, 32, work.dc, 0, 0, SRCCOPY);
        // OffsetRgn changes the region itself; without the way back the offsets would add up from
        // one pass to the next.
        OffsetRgn(rgn, -x, -y);
        SelectClipRgn(screen.dc, nullptr);
    }
    DeleteObject(rgn);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_IconThroughRegion);

void BM_TextOut(benchmark::State& state) {
    Start();
    Board b(400, 40);
    // Font and background mode are set up once, outside the timed loop, which leaves the text
    // drawing alone to be measured.
    HFONT f = CreateFont(16, 0, 0, 0, FW_LIGHT, 0, 0, 0, ANSI_CHARSET, 0, 0, PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS,
                         "Arial");
    HFONT old = SelectObject(b.dc, f);
    SetBkMode(b.dc, TRANSPARENT);
    for (auto _ : state)
        TextOut(b.dc, 4, 4, "Harborvue Node Launcher v1.00a");
    SelectObject(b.dc, old);
    DeleteObject(f);
}
BENCHMARK(BM_TextOut);

void BM_LineTo(benchmark::State& state) {
    Start();
    Board b(400, 400);
    int i = 0;
    for (auto _ : state) {
        MoveTo(b.dc, i % 400, 0);
        // The slope changes with each pass: i = 0 gives the full diagonal, i = 200 a nearly
        // upright line from x 200 to 199.
        LineTo(b.dc, 399 - i % 400, 399);
        ++i;
    }
}
BENCHMARK(BM_LineTo);

void BM_PostAndDispatch(benchmark::State& state) {
    Start();
    auto* w = new TWindow(nullptr, "bench");
    w->Attr.Style = WS_POPUP;
    w->Attr.W = w->Attr.H = 10;
    w->Create();
    for (auto _ : state) {
        // A thousand messages queue up before any is dispatched; RunUntilIdle then drains them, so
        // each pass starts with an empty queue and an item is one post plus its dispatch.
        for (int k = 0; k < 1000; ++k)
            PostMessage(w->HWindow, WM_USER + 1, WPARAM(k), 0);
        harness::RunUntilIdle();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    DestroyWindow(w->HWindow);
}
BENCHMARK(BM_PostAndDispatch);

} // namespace

BENCHMARK_MAIN();
