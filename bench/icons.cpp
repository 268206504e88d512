// The drawing engine's icons: 10,000 icons drawn from the cache (what a
// screen full of lists and buttons costs), and T_GetIcon misses on a
// library of 2,048 icons (a scan of the index in 2048-record blocks, one
// 2048-byte read, and the bitmap and region built).
#include "common/core/IconLib.h"
#include "common/gui/W_Draw.h"
#include "platform/Testing.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace hv;

namespace {

// One scratch directory for the run: "Pal.dat" and the libraries.
const std::string& Dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/hvbench-icons-XXXXXX";
        std::string d = ::mkdtemp(tmpl);
        return d + "/";
    }();
    return dir;
}

// A library of n icons: a disc of colours on transparency, each icon a
// little different, ids one second apart from 0x30000000.
void MakeLibrary(const std::string& name, int n) {
    IconLibrary lib;
    lib.Open(Dir(), name);
    if (lib.TotalIcons() == n)
        return;
    for (int i = 0; i < n; ++i) {
        T_IconDat d;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int dx = x - 16, dy = y - 16;
                const bool in = dx * dx + dy * dy < 15 * 15;
                d.Idata4[size_t(y * 32 + x)] = in ? uint8_t(16 + (x + y + i) % 200) : 255;
                d.Idata8[size_t(y * 32 + x)] = in ? uint8_t((x + i) % 16) : 255;
            }
        lib.Append(0x30000000 + i, d);
    }
}

struct Engine {
    Engine() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        harness::Start();
        (void)chdir(Dir().c_str());
        std::filesystem::remove(Dir() + "Pal.dat");
        FILE* f = std::fopen((Dir() + "Pal.dat").c_str(), "wb");
        const std::string text = FormatPalette(DefaultPalette());
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        Sysdir = LibDir = Dir();
        MakeLibrary("CACHED", 60);
        MakeLibrary("MISSES", 2048);
        T_EngineInit();
        T_SetWork();
    }
    // The scratch directory goes with the run (the open library files with it).
    ~Engine() {
        std::error_code ec;
        std::filesystem::remove_all(Dir(), ec);
    }
};

void Start() { static Engine engine; }

// 10,000 icons of 60 different ones, all in the cache, over a 1024 x 768
// device: the clip test, the cache look-up, the region moved into place
// and one block copy each.
void BM_DrawCachedIcons(benchmark::State& state) {
    Start();
    T_ChangeLib("CACHED");
    HDC dc = CreateCompatibleDC(HDC{});
    HBITMAP bmp = CreateCompatibleBitmap(dc, 1024, 768);
    HBITMAP old = SelectObject(dc, bmp);
    SetDC(dc);
    for (int i = 0; i < 60; ++i)
        T_Icon(0, 0, 0x30000000 + i);
    for (auto _ : state) {
        for (int k = 0; k < 10000; ++k)
            T_Icon((k * 37) % 992, (k * 53) % 736, 0x30000000 + k % 60);
        benchmark::ClobberMemory();
    }
    SetDC(HDC{});
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DrawCachedIcons)->Unit(benchmark::kMillisecond);

// Every look-up a miss: the ids of a 2,048-icon library in turn (more than
// the cache's 75 slots ever hold), so each finds its index record and its
// pixels on disk and builds its bitmap and region.
void BM_GetIconMisses(benchmark::State& state) {
    Start();
    T_ChangeLib("MISSES");
    int next = 0;
    T_IconCacheRec rec;
    for (auto _ : state) {
        if (!T_GetIcon(0x30000000 + next, rec))
            state.SkipWithError("icon not found");
        next = (next + 1) % 2048;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetIconMisses)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
