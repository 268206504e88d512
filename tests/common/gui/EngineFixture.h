// Shared setup of the drawing engine's tests: the headless window system,
// a scratch directory that is the working directory (for "Pal.dat") and the
// library directory, the engine started over it, and a canvas to draw on.
#pragma once

#include "../core/TempDir.h"

#include "common/core/IconLib.h"
#include "common/gui/W_Draw.h"
#include "platform/OWL.h"
#include "platform/Testing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unistd.h>

namespace hvtest {

// A memory device with a w x h bitmap, white to start with.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h) {
        dc_ = hv::CreateCompatibleDC(hv::HDC{});
        bmp_ = hv::CreateCompatibleBitmap(dc_, w, h);
        old_ = hv::SelectObject(dc_, bmp_);
        hv::PatBlt(dc_, 0, 0, w, h, hv::WHITENESS);
    }
    ~Canvas() {
        hv::SelectObject(dc_, old_);
        hv::DeleteObject(bmp_);
        hv::DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    hv::HDC dc() const { return dc_; }
    hv::COLORREF At(int x, int y) const { return hv::GetPixel(dc_, x, y); }
    // Rows of the area (x0..x1, y0..y1 inclusive), one character a pixel:
    // the name in `names` of the engine colour value it shows, '?' for a
    // colour none of them has.
    std::string Picture(int x0, int y0, int x1, int y1, const std::map<char, int>& names) const {
        std::string out;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                hv::COLORREF c = At(x, y);
                char ch = '?';
                for (const auto& [k, v] : names)
                    if (hv::GetPalRGB(v) == c)
                        ch = k;
                out += ch;
            }
            out += '\n';
        }
        return out;
    }
    // Every pixel of the canvas, to compare two scenes.
    std::vector<hv::COLORREF> All() const {
        std::vector<hv::COLORREF> v;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                v.push_back(At(x, y));
        return v;
    }

private:
    int w_, h_;
    hv::HDC dc_;
    hv::HBITMAP bmp_, old_;
};

// A top-level window of w x h at the screen's origin, without a frame, for
// controls to be placed on.
class TopLevel : public hv::TWindow {
public:
    TopLevel(const char* title, int w, int h) : TWindow(nullptr, title) {
        Attr.Style = hv::WS_POPUP | hv::WS_VISIBLE;
        Attr.X = 0;
        Attr.Y = 0;
        Attr.W = w;
        Attr.H = h;
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        hv::harness::Start();
        char buf[4096];
        oldCwd_ = getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(chdir(tmp_.dir().c_str()), 0);
        WritePalette();
        hv::Sysdir = tmp_.dir();
        hv::LibDir = tmp_.dir();
        hv::W_RealScreenBPP = 24;
        hv::T_EngineInit();
        hv::T_SetWork();
    }
    void TearDown() override {
        hv::T_EngineDone();
        hv::T_CloseWork();
        hv::SetDC(hv::HDC{});
        hv::Sysdir.clear();
        hv::LibDir.clear();
        hv::harness::Reset();
        (void)chdir(oldCwd_.c_str());
    }
    // The palette the engine reads at start: the default one, which a test
    // may replace before starting the engine again.
    virtual void WritePalette() { tmp_.write("Pal.dat", hv::FormatPalette(hv::DefaultPalette())); }

    TempDir tmp_;
    std::string oldCwd_;
};

// A library's files from icons given as (id, 256-colour fill, 16-colour fill).
inline void MakeLibrary(const TempDir& dir, const std::string& name,
                        std::initializer_list<std::tuple<int32_t, uint8_t, uint8_t>> icons) {
    hv::IconLibrary lib;
    ASSERT_TRUE(lib.Open(dir.dir(), name));
    for (const auto& [id, deep, sixteen] : icons) {
        hv::T_IconDat d;
        d.Idata4.fill(deep);
        d.Idata8.fill(sixteen);
        ASSERT_TRUE(lib.Append(id, d));
    }
}

} // namespace hvtest
