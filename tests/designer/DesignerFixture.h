// The designer on the headless platform: a configuration home of the test's
// own (the menu file of the demo in HVICONDIR, a pictures folder, ICONBASE
// with icons of the test's choosing), the drawing engine over it, and the
// main window as the program opens it.
#pragma once

#include "common/core/IconLib.h"
#include "common/core/Palette.h"
#include "common/gui/W_Bcon.h"
#include "common/gui/W_Draw.h"
#include "designer/HvIcon.h"
#include "platform/Testing.h"
#include "tests/manager/ConfigHome.h"
#include "tests/support/DialogReading.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace hvtest {

inline std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(HV_SOURCE_DIR) + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DesignerTest : public ::testing::Test, protected DialogReading {
protected:
    DesignerTest() : home("HVICONDIR=@HOME@DESIGN/\r\nBITMAPSDIR=@HOME@BITMAPS/\r\n", "") {}

    void SetUp() override {
        hv::harness::Start();
        char buf[4096];
        oldCwd_ = getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(chdir(home.dir().c_str()), 0);
        home.write("Pal.dat", hv::FormatPalette(hv::DefaultPalette()));
        home.write("DESIGN/HVI_MENU.DAT", ReadSource("demo/home/DESIGN/HVI_MENU.DAT"));
        home.write("BITMAPS/.keep", "");
        hv::Border = 1;
        hv::Interior = 15;
        hv::GridLock = 4;
        hv::Preview = false;
        hv::W_RealScreenBPP = 24;
    }
    void TearDown() override {
        hv::harness::Reset();
        if (engine_)
            hv::StopProgramEngine(hv::DesignerStart());
        hv::SetDC(hv::HDC{});
        hv::LibDir.clear();
        hv::Sysdir.clear();
        hv::harness::Reset();
        (void)chdir(oldCwd_.c_str());
    }

    // ICONBASE with icons given as (id, 256-colour fill, 16-colour fill).
    void Library(std::initializer_list<std::tuple<int32_t, uint8_t, uint8_t>> icons) {
        hv::IconLibrary lib;
        ASSERT_TRUE(lib.Open(home.dir(), "ICONBASE"));
        for (const auto& [id, deep, sixteen] : icons) {
            hv::T_IconDat d;
            d.Idata4.fill(deep);
            d.Idata8.fill(sixteen);
            ASSERT_TRUE(lib.Append(id, d));
        }
    }

    // The program's start-up up to its message loop, and the main window.
    hv::TWin* Open() {
        home.Load();
        hv::StartProgramEngine(hv::DesignerStart());
        engine_ = true;
        auto* w = static_cast<hv::TWin*>(hv::DesignerStart().mainWindow());
        EXPECT_TRUE(w->Create());
        w->Show(hv::SW_SHOWNORMAL);
        hv::harness::RunUntilIdle();
        return w;
    }
    void Command(hv::TWin* w, hv::UINT id) {
        hv::SendMessage(w->HWindow, hv::WM_COMMAND, hv::WPARAM(id), 0);
        hv::harness::RunUntilIdle();
    }
    void Message(hv::TWin* w, hv::UINT msg, hv::WPARAM wp = 0, hv::LPARAM lp = 0) {
        hv::SendMessage(w->HWindow, msg, wp, lp);
        hv::harness::RunUntilIdle();
    }
    static bool Checked(hv::TWin* w, hv::UINT id) {
        return (hv::GetMenuState(hv::GetMenu(w->HWindow), id, hv::MF_BYCOMMAND) & hv::MF_CHECKED) != 0;
    }
    // The centre of cell (row, column) of the easel lies off its diagonals.
    static hv::COLORREF CellColour(hv::TWin* w, int row, int col) {
        return hv::harness::Pixel(w->Easle->HWindow, 11 * col + 1, 11 * row + 5);
    }
    static hv::COLORREF PreviewPixel(hv::TWin* w, int row, int col) {
        return hv::harness::Pixel(w->HWindow, 417 + col, 152 + row);
    }

    ConfigHome home;
    bool engine_ = false;
    std::string oldCwd_;
};

} // namespace hvtest
