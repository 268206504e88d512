// Every control on one window with a row of the demo's own ICONSYS icons,
// built by hvlib from demo/icons/, composed as --snapshot writes it, and
// checked at the points the controls' drawing defines.
#include "EngineFixture.h"

#include "common/core/W_Vars.h"
#include "common/gui/W_Bcon.h"
#include "tools/hvlib/HvLib.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace hv;

namespace {

const std::string kIcons = std::string(HV_SOURCE_DIR) + "/demo/icons/";

// Where the row of every ICONSYS icon puts icon i: fifteen to a row.
int IconX(int i) { return 8 + 36 * (i % 15); }
int IconY(int i) { return 240 + 36 * (i / 15); }

class Gallery : public hvtest::TopLevel {
public:
    Gallery() : TopLevel("Gallery", 560, 362) {
        released = new TextButtonObj(this, "OPEN2", "Open Node", 8, 8, 110, 36);
        active = new TextButtonObj(this, "HALT", "Close All", 8, 44, 110, 72);
        pressed = new TextButtonObj(this, "OPEN1", "Open Node", 8, 80, 110, 108);
        beside = new BesideButtonObj(this, 0x2DFD73E0, "0", "Node Launcher", 8, 120, 174, 160);
        up = new BitButtonObj(this, 103, 0x2DFD8211, 0x2DFD89F6, -5, -5, 186, 8, 211, 23);
        // The pressed face, shown by a button whose released icon it is.
        upPressed = new BitButtonObj(this, 105, 0x2DFD89F6, 0x2DFD89F6, -5, -5, 220, 8, 245, 23);
        left = new BitButtonObj(this, 101, 0x2DFD871E, 0x2DFD8A19, -5, -5, 186, 30, 201, 55);
        strip = new GetIconSplitObj(this, "ICONSYS", 290, 10, 256);
        bar = new StatBar(this, 50, 100, 186, 170, 366, 35);
    }
    std::string GetClassName() override { return "GALLERYWIN"; }
    void GetWindowClass(WNDCLASS& wc) override {
        TWindow::GetWindowClass(wc);
        wc.hbrBackground = nullptr;
    }
    void Paint(HDC dc, PAINTSTRUCT&) override {
        UseDC use(dc);
        T_FBox(0, 0, 559, 361, 7, 7);
        T_ChangeLib("ICONSYS");
        for (int i = 0; i < T_TotalIcons(); ++i)
            T_Icon(IconX(i), IconY(i), T_IconIDXHandle(i));
    }
    TextButtonObj *released, *active, *pressed;
    BesideButtonObj* beside;
    BitButtonObj *up, *upPressed, *left;
    GetIconSplitObj* strip;
    StatBar* bar;
};

class GalleryTest : public hvtest::EngineTest {
protected:
    void WritePalette() override {
        std::ifstream in(std::string(HV_SOURCE_DIR) + "/demo/Pal.dat", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        tmp_.write("Pal.dat", s.str());
        // ICONSYS as the demo home gets it: every line of the icon list
        // added with hvlib under its fixed id.
        std::ifstream list(kIcons + "icons.list");
        std::string line;
        while (std::getline(list, line)) {
            std::istringstream words(line);
            std::string id, picture, picture16;
            if (line.empty() || line[0] == '#' || !(words >> id >> picture >> picture16))
                continue;
            std::ostringstream out, err;
            ASSERT_EQ(hvlib::Run({"add", tmp_ / "ICONSYS", kIcons + picture, "--id", id, "--form16",
                                  kIcons + picture16},
                                 out, err),
                      0)
                << err.str();
            ids.push_back(Hex2Long(id));
        }
        ASSERT_GE(ids.size(), 14u);
    }
    std::vector<int32_t> ids;
};

} // namespace

TEST_F(GalleryTest, EveryControlAndTheDemoIconsAsTheSnapshotShowsThem) {
    auto* g = new Gallery;
    ASSERT_TRUE(g->Create());
    harness::RunUntilIdle();
    harness::MouseDown(g->pressed->HWindow, 50, 14);
    g->active->MakeActive();
    harness::RunUntilIdle();
    const harness::Image shot = harness::Composed(g->HWindow);
    ASSERT_EQ(shot.width, 560);
    harness::SavePng(shot, std::string(HV_BIN_DIR) + "/gallery.png"); // to look at
    auto at = [&](int x, int y) { return shot.At(x, y); };
    auto colour = [](int v) { return GetPalRGB(v); };

    // The window itself, and the text button's open-cornered black outline
    // with its two released rings (W = 103, H = 29, at 8, 8).
    EXPECT_EQ(at(2, 2), colour(7));
    EXPECT_EQ(at(8, 8), colour(7)) << "open corner: the window beneath shows through";
    EXPECT_EQ(at(9, 8), colour(0));
    EXPECT_EQ(at(8, 18), colour(0));
    EXPECT_EQ(at(9, 18), colour(15));
    EXPECT_EQ(at(8 + 101, 18), colour(kPalMidGrey));
    EXPECT_EQ(at(10, 18), colour(kPalLightGrey));
    EXPECT_EQ(at(8 + 100, 18), colour(kPalDarkGrey));
    EXPECT_EQ(at(20, 8 + 27), colour(kPalMidGrey));
    EXPECT_EQ(at(20, 20), colour(7)) << "the face";
    // The active one: a black ring in place of the outer bevel.
    EXPECT_EQ(at(9, 54), colour(0));
    EXPECT_EQ(at(8 + 101, 54), colour(0));
    EXPECT_EQ(at(10, 54), colour(kPalLightGrey));
    // The pressed one: dark and light outer ring, the face 2 right and down
    // of the released twin's.
    EXPECT_EQ(at(9, 90), colour(8));
    EXPECT_EQ(at(8 + 101, 90), colour(7));
    for (int y = 5; y <= 26; ++y)
        for (int x = 5; x <= 100; ++x)
            ASSERT_EQ(at(8 + x, 80 + y), at(8 + x - 2, 8 + y - 2)) << x << "," << y;

    // The icon-beside-text button: the logo at (5, 4), exactly its pixels.
    auto expectIcon = [&](int x0, int y0, int32_t id, int fromX, int fromY, int w, int h) {
        std::optional<T_IconDat> rec = T_OpenLibrary().Find(id);
        ASSERT_TRUE(rec) << Long2Hex(id);
        int opaque = 0;
        for (int y = fromY; y < fromY + h; ++y)
            for (int x = fromX; x < fromX + w; ++x) {
                const uint8_t v = rec->Idata4[size_t(y * 32 + x)];
                if (v == 255)
                    continue;
                ++opaque;
                ASSERT_EQ(at(x0 + x - fromX, y0 + y - fromY), colour(v)) << Long2Hex(id) << " " << x << "," << y;
            }
        EXPECT_GT(opaque, 0) << Long2Hex(id);
    };
    T_ChangeLib("ICONSYS");
    expectIcon(8 + 5, 120 + 4, 0x2DFD73E0, 0, 0, 32, 32);
    // The picture buttons: the visible part of their icons, and nothing else.
    expectIcon(186, 8, 0x2DFD8211, 5, 5, 26, 16);
    expectIcon(220, 8, 0x2DFD89F6, 5, 5, 26, 16);
    expectIcon(186, 30, 0x2DFD871E, 5, 5, 16, 26);
    EXPECT_NE(at(186 + 10, 8 + 8), at(220 + 10, 8 + 8)) << "released and pressed faces differ";

    // The strip over ICONSYS (client at 291, 9): entry 0 chosen in its upper
    // row; black arrowheads beside it, the handle on a black box.
    const int sx = 291, sy = 9;
    EXPECT_EQ(at(sx + 15, sy + 16), colour(0));
    EXPECT_EQ(at(sx + 19, sy + 16), colour(0));
    EXPECT_EQ(at(sx + 61, sy + 16), colour(0));
    EXPECT_EQ(at(sx + 15, sy + 62), colour(15));
    EXPECT_EQ(at(sx + 75 + 15, sy + 16), colour(15));
    EXPECT_EQ(at(sx + 37, sy + 37), colour(0));
    EXPECT_EQ(at(sx + 75 + 37, sy + 37), colour(15));
    EXPECT_EQ(at(sx + 74, sy + 50), colour(8)) << "the line between columns";
    const int32_t first = T_IconIDXHandle(0);
    expectIcon(sx + 22, sy + 4, first, 0, 0, 32, 32);

    // The progress bar at 50 % (client 366 x 35 at 186, 170).
    const int f = 50 * (365 - 4) / 100;
    EXPECT_EQ(at(186, 180), colour(kPalDarkGrey));
    EXPECT_EQ(at(186 + 365, 180), colour(kPalLightestGrey));
    EXPECT_EQ(at(187, 180), colour(0));
    EXPECT_EQ(at(186 + 10, 175), colour(4));
    EXPECT_EQ(at(186 + f + 2, 175), colour(0));
    EXPECT_EQ(at(186 + f + 3, 175), colour(8));
    EXPECT_EQ(at(186 + 300, 175), colour(7));

    // The row of every ICONSYS icon, pixel for pixel.
    for (int i = 0; i < T_TotalIcons(); ++i)
        expectIcon(IconX(i), IconY(i), T_IconIDXHandle(i), 0, 0, 32, 32);
    harness::MouseUp(g->pressed->HWindow, 50, 14);
}

TEST_F(GalleryTest, TheDemoIconsHaveA16ColourFormOfTheFixedColours) {
    for (int32_t id : ids) {
        std::optional<T_IconDat> rec = T_OpenLibrary().Find(id);
        ASSERT_TRUE(rec);
        int opaque = 0;
        for (uint8_t v : rec->Idata8) {
            ASSERT_TRUE(v < 16 || v == 255) << Long2Hex(id);
            opaque += v != 255;
        }
        EXPECT_GT(opaque, 100) << Long2Hex(id);
    }
}
