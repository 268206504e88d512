// The designer's main window and icon editor on the headless platform: the
// window's geometry, the easel's painting with the mouse, the popups, the
// commands on the icon library, the tools, the modes and New.
#include "tests/designer/DesignerFixture.h"

#include "common/core/TarnTool.h"

#include <cctype>
#include <cstdlib>

namespace hv {
namespace {

using hvtest::DesignerTest;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrey = RGB(192, 192, 192);

TEST(MainWindowGeometry, CentredFortyPixelsLeftOfTheMiddle) {
    const RECT r = MainWindowRect(640, 480, 18, 19);
    EXPECT_EQ(r.left, 36);
    EXPECT_EQ(r.top, 23);
    EXPECT_EQ(r.right - r.left, 489);
    EXPECT_EQ(r.bottom - r.top, 434);
}

TEST(MainWindowGeometry, IconSelectionOpensBesideTheMainWindowInsideTheScreen) {
    const RECT main = MainWindowRect(1024, 768, 18, 19); // (228, 167) .. (717, 601)
    const RECT pal{main.right - 20, main.top - 7, main.right + 81, main.top + 440};
    EXPECT_EQ(IconSelectPlace(main, pal, 313, 140, 1024, 768).y, 601); // below it
    EXPECT_EQ(IconSelectPlace(main, pal, 313, 140, 1024, 768).x, 228);
    // On a small screen there is no room beside it: it stays inside.
    const RECT small = MainWindowRect(640, 480, 18, 19);
    const POINT p = IconSelectPlace(small, pal, 313, 140, 640, 480);
    EXPECT_GE(p.x, 0);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.x + 313, 640);
    EXPECT_LE(p.y + 140, 480);
}

TEST_F(DesignerTest, WindowClassLayoutAndMenuAsTheProgramOpensThem) {
    ::setenv("HV_SCREEN_SIZE", "640x480", 1);
    TWin* w = Open();
    ::unsetenv("HV_SCREEN_SIZE");
    RECT outer;
    ASSERT_TRUE(GetWindowRect(w->HWindow, &outer));
    EXPECT_EQ(outer.left, 36);
    EXPECT_EQ(outer.top, 23);
    EXPECT_EQ(outer.right - outer.left, 489);
    EXPECT_EQ(outer.bottom - outer.top, 434);
    EXPECT_EQ(GetWindowText(w->HWindow), "Harborvue Icon v1.00a");
    EXPECT_EQ(w->GetClassName(), "HV_UTILWIN");
    EXPECT_EQ(MasterWin, w->HWindow);
    EXPECT_EQ(EasleWin, w->Easle->HWindow);
    EXPECT_EQ(w->Easle->GetClassName(), "FRAMEBOXWIN");
    RECT easel;
    ASSERT_TRUE(GetClientRect(w->Easle->HWindow, &easel));
    EXPECT_EQ(easel.right, 351); // 353 with its thin border
    EXPECT_EQ(GetWindowText(w->ColPal->HWindow), "Color");
    EXPECT_EQ(GetWindowText(w->IconSelect->HWindow), "Icon Selection");
    RECT pal;
    ASSERT_TRUE(GetWindowRect(w->ColPal->HWindow, &pal));
    EXPECT_EQ(pal.left, 36 + 489 - 20);
    EXPECT_EQ(pal.top, 23 - 7);
    EXPECT_EQ(pal.right - pal.left, 101);
    EXPECT_EQ(pal.bottom - pal.top, 19 + 428);

    // The menu from HVI_MENU.DAT, with the modes' marks.
    const auto bar = harness::ToolkitMenuBar(w->HWindow);
    ASSERT_EQ(bar.size(), 4u);
    EXPECT_EQ(bar[0].title, "&File");
    EXPECT_EQ(bar[3].title, "&Icon");
    EXPECT_TRUE(Checked(w, CM_SETGRID));
    EXPECT_FALSE(Checked(w, CM_SETEDIT));
    // Every item of a popup has an access key of its own.
    for (int popup = 0; popup < 4; ++popup) {
        std::string keys;
        for (const harness::MenuEntry& e : harness::ToolkitMenu(w->HWindow, {popup})) {
            const size_t amp = e.text.find('&');
            if (e.separator || amp == std::string::npos || amp + 1 >= e.text.size())
                continue;
            const char key = char(std::tolower(static_cast<unsigned char>(e.text[amp + 1])));
            EXPECT_EQ(keys.find(key), std::string::npos) << bar[size_t(popup)].title << ": " << e.text;
            keys += key;
        }
    }

    // The design: its frame in slot 1 and a fresh line to place.
    ASSERT_EQ(ListCount(), 1u);
    EXPECT_EQ(EntList[0]->GetType(), kDesFrame);
    EXPECT_EQ(EntList[0]->X2, 252);
    EXPECT_EQ(EntList[0]->Y2, 312);
    ASSERT_NE(w->Easle->ActiveDes, nullptr);
    EXPECT_EQ(w->Easle->ActiveDes->GetType(), kDesLine);
    EXPECT_EQ(w->DrawMode, 205);
}

TEST_F(DesignerTest, AFreshEaselIsTransparentAndItsPreviewGrey) {
    TWin* w = Open();
    const HWND e = w->Easle->HWindow;
    for (int cell : {0, 5, 31}) {
        EXPECT_EQ(CellColour(w, cell, cell), kWhite);
        EXPECT_EQ(harness::Pixel(e, 11 * cell + 4, 11 * cell + 4), kBlack); // the X
        EXPECT_EQ(harness::Pixel(e, 11 * cell + 6, 11 * cell + 3), kBlack);
        EXPECT_EQ(PreviewPixel(w, cell, cell), kGrey);
    }
    EXPECT_EQ(harness::Pixel(e, 10, 5), kBlack); // cell outlines every 11 pixels
    // The centre marks: white between two black lines.
    EXPECT_EQ(harness::Pixel(e, 175, 60), kWhite);
    EXPECT_EQ(harness::Pixel(e, 174, 60), kBlack);
    EXPECT_EQ(harness::Pixel(e, 176, 60), kBlack);
    // The preview box: sunken, with a black outline inside.
    EXPECT_EQ(harness::Pixel(w->HWindow, 413, 160), kBlack);
    EXPECT_EQ(harness::Pixel(w->HWindow, 412, 160), GetPalRGB(8));
    EXPECT_EQ(harness::Pixel(w->HWindow, 453, 160), kWhite);
}

TEST_F(DesignerTest, PaintingAcrossTheCentreKeepsTheCentreMarks) {
    TWin* w = Open();
    Border = 4;
    const HWND e = w->Easle->HWindow;
    harness::MouseDown(e, 11 * 12 + 3, 11 * 15 + 3);
    for (int c = 13; c <= 20; ++c) {
        harness::MouseMove(e, 11 * c + 3, 11 * 15 + 3);
        harness::RunUntilIdle(); // moves that wait together coalesce
    }
    harness::MouseUp(e, 11 * 20 + 3, 11 * 15 + 3);
    harness::RunUntilIdle();
    for (int c = 12; c <= 20; ++c) {
        EXPECT_EQ(w->Easle->IconGrid[size_t(15 * 32 + c)], 4) << c;
        EXPECT_EQ(CellColour(w, 15, c), GetPalRGB(4)) << c;
        EXPECT_EQ(PreviewPixel(w, 15, c), GetPalRGB(4)) << c;
    }
    EXPECT_EQ(harness::Pixel(e, 175, 11 * 15 + 3), kWhite);
    EXPECT_EQ(harness::Pixel(e, 174, 11 * 15 + 3), kBlack);
    EXPECT_EQ(harness::Pixel(e, 100, 175), kWhite);
    EXPECT_EQ(harness::Pixel(e, 100, 176), kBlack);
}

TEST_F(DesignerTest, DraggingOutsideTheEaselPaintsTheNearestEdgeCell) {
    TWin* w = Open();
    Border = 9;
    const HWND e = w->Easle->HWindow;
    harness::MouseDown(e, 20, 20);
    harness::MouseMove(e, -50, 400); // captured: left of and below the easel
    harness::RunUntilIdle();
    harness::MouseMove(e, 900, -30);
    harness::RunUntilIdle();
    harness::MouseUp(e, 900, -30);
    harness::RunUntilIdle();
    const GridMap& g = w->Easle->IconGrid;
    EXPECT_EQ(g[size_t(1 * 32 + 1)], 9);
    EXPECT_EQ(g[size_t(31 * 32 + 0)], 9);
    EXPECT_EQ(g[size_t(0 * 32 + 31)], 9);
    EXPECT_EQ(GetCapture(), 0);
    int painted = 0;
    for (uint8_t v : g)
        painted += v == 9;
    EXPECT_EQ(painted, 3);
    // A move without the button held paints nothing.
    harness::MouseMove(e, 60, 60);
    harness::RunUntilIdle();
    EXPECT_EQ(g[size_t(5 * 32 + 5)], kTransparent);
}

TEST_F(DesignerTest, Swatch255PaintsTransparencyAndShowsAnX) {
    TWin* w = Open();
    const HWND pal = w->ColPal->HWindow;
    // Swatch 255 is the last of row 32, column 8.
    harness::Click(pal, 7 * 11 + 5 + 4, 31 * 11 + 5 + 4);
    harness::RunUntilIdle();
    EXPECT_EQ(Border, 255);
    EXPECT_EQ(harness::Pixel(pal, 40, 375), kWhite);    // the current-colour box
    EXPECT_EQ(harness::Pixel(pal, 21, 369), kBlack);    // its X from the corner
    EXPECT_EQ(ColPalObj::SwatchAt(5, 5), 0);
    EXPECT_EQ(ColPalObj::SwatchAt(16, 5), 1);
    EXPECT_EQ(ColPalObj::SwatchAt(100, 5), 7);          // up to 23 pixels right of the last column
    EXPECT_EQ(ColPalObj::SwatchAt(2, 5), -1);

    w->Easle->IconGrid[0] = 12;
    harness::Click(w->Easle->HWindow, 3, 3);
    harness::RunUntilIdle();
    EXPECT_EQ(w->Easle->IconGrid[0], kTransparent);
    EXPECT_EQ(CellColour(w, 0, 0), kWhite);
    EXPECT_EQ(PreviewPixel(w, 0, 0), kGrey);
}

TEST_F(DesignerTest, ShiftLeftThenRightLeavesColumnZeroTransparent) {
    TWin* w = Open();
    w->Easle->IconGrid.fill(3);
    Message(w, WM_SHIFTLEFT);
    EXPECT_EQ(w->Easle->IconGrid[31], kTransparent);
    Message(w, WM_SHIFTRIGHT);
    for (int y = 0; y < 32; ++y) {
        EXPECT_EQ(w->Easle->IconGrid[size_t(y * 32)], kTransparent);
        EXPECT_EQ(w->Easle->IconGrid[size_t(y * 32 + 31)], 3);
    }
    EXPECT_EQ(CellColour(w, 4, 0), kWhite);
    EXPECT_EQ(CellColour(w, 4, 1), GetPalRGB(3));
    EXPECT_EQ(PreviewPixel(w, 4, 0), kGrey);
    EXPECT_EQ(PreviewPixel(w, 4, 1), GetPalRGB(3));
    // The nudge buttons send the same.
    harness::Click(w->DownNudge->HWindow, 10, 6);
    harness::RunUntilIdle();
    EXPECT_EQ(w->Easle->IconGrid[1], kTransparent);
    EXPECT_EQ(w->Easle->IconGrid[33], 3);
}

class IconLibraryCommands : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        Library({{0x1000, 10, 20}, {0x2000, 11, 21}, {0x3000, 12, 22}});
    }
    std::string Dat() const { return home.read("ICONBASE.DAT"); }
    std::string Ndx() const { return home.read("ICONBASE.NDX"); }
    GetIconSplitObj* Picker(TWin* w) { return w->IconSelect->IconBox; }
};

TEST_F(IconLibraryCommands, TheStripShowsICONBASEAndADoubleClickLoadsTheChosenForm) {
    TWin* w = Open();
    EXPECT_EQ(Picker(w)->IconLibName, "ICONBASE");
    // Column 1, lower row: the 16-colour form of the second icon.
    harness::DoubleClick(Picker(w)->HWindow, 75 + 30, 60);
    harness::RunUntilIdle();
    EXPECT_EQ(Picker(w)->Selected, 1);
    EXPECT_EQ(Picker(w)->Select48, 4);
    EXPECT_EQ(w->Easle->IconGrid[0], 21);
    EXPECT_EQ(CellColour(w, 3, 3), GetPalRGB(21));
    EXPECT_EQ(PreviewPixel(w, 3, 3), GetPalRGB(21));

    Picker(w)->Selected = 2;
    Picker(w)->Select48 = 8;
    Command(w, CM_OPENFILE);
    EXPECT_EQ(w->Easle->IconGrid[1023], 12);
}

TEST_F(IconLibraryCommands, SaveOfThe16ColourFormChangesOnlyItsHalfAndDropsBothCachedForms) {
    TWin* w = Open();
    // The strip has drawn every icon in both forms.
    T_IconCacheRec rec;
    ASSERT_TRUE(IconFromCache(0x2000, IconForm::Deep, rec));
    ASSERT_TRUE(IconFromCache(0x2000, IconForm::Colour16, rec));
    const std::string before = Dat();
    Picker(w)->Selected = 1;
    Picker(w)->Select48 = 4;
    w->Easle->IconGrid.fill(5);
    SendMessage(w->HWindow, WM_COMMAND, CM_SAVEFILE, 0);
    EXPECT_FALSE(IconFromCache(0x2000, IconForm::Deep, rec));
    EXPECT_FALSE(IconFromCache(0x2000, IconForm::Colour16, rec));
    EXPECT_TRUE(IconFromCache(0x1000, IconForm::Deep, rec)); // the others stay
    harness::RunUntilIdle();
    const std::string after = Dat();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        if (i >= 2048 + 1024 && i < 4096)
            ASSERT_EQ(after[i], 5) << i;
        else
            ASSERT_EQ(after[i], before[i]) << i;
    // Both forms were dropped; the strip's repaint caches them afresh.
    T_ChangeLib("ICONBASE");
    harness::RunUntilIdle();
    ASSERT_TRUE(IconFromCache(0x2000, IconForm::Colour16, rec));
    EXPECT_EQ(harness::Pixel(Picker(w)->HWindow, 75 + 22 + 10, 2 + 48 + 10), GetPalRGB(5));
}

TEST_F(IconLibraryCommands, SaveAsAddsBothFormsUnderTheCurrentTimeAsTheNextEntry) {
    SetClockForTesting([] { return int32_t(0x61000000); });
    TWin* w = Open();
    w->Easle->IconGrid.fill(7);
    w->Easle->IconGrid[0] = 1;
    Command(w, CM_SAVEASFILE);
    Command(w, CM_SAVEASFILE); // within the same second
    SetClockForTesting(nullptr);
    IconLibrary& lib = T_OpenLibrary();
    ASSERT_EQ(lib.TotalIcons(), 5);
    T_IconIdx idx;
    ASSERT_TRUE(lib.ReadIndex(3, idx));
    EXPECT_EQ(idx.IconID, 0x61000000);
    EXPECT_EQ(idx.IconPtr, 3);
    ASSERT_TRUE(lib.ReadIndex(4, idx));
    EXPECT_EQ(idx.IconID, 0x61000001); // the next free id, not a second 0x61000000
    T_IconDat d;
    ASSERT_TRUE(lib.ReadData(3, d));
    EXPECT_EQ(GridMap(d.Idata4), w->Easle->IconGrid);
    EXPECT_EQ(GridMap(d.Idata8), w->Easle->IconGrid);
    EXPECT_EQ(Picker(w)->Selected, 4);
    ASSERT_TRUE(Picker(w)->Scroller);
    EXPECT_EQ(Picker(w)->Scroller->XRange, 10); // 5 icons x 5 units - 15 in view
}

TEST_F(IconLibraryCommands, DeleteClearsTheEaselAndPacksTheLibrary) {
    TWin* w = Open();
    w->Easle->IconGrid.fill(2);
    Picker(w)->Selected = 0;
    Command(w, CM_DELETEICON);
    EXPECT_EQ(w->Easle->IconGrid, ClearGrid());
    IconLibrary& lib = T_OpenLibrary();
    ASSERT_EQ(lib.TotalIcons(), 2);
    ASSERT_EQ(lib.DataRecords(), 2);
    EXPECT_EQ(lib.IDXHandle(0), 0x2000);
    EXPECT_EQ(lib.IDXHandle(1), 0x3000);
    T_IconDat d;
    ASSERT_TRUE(lib.ReadData(1, d));
    EXPECT_EQ(d.Idata4[0], 12);

    // The Delete key in pixel mode deletes too, and leaves the easel alone.
    w->Easle->IconGrid.fill(2);
    Picker(w)->Selected = 1;
    harness::PressKey(w->HWindow, VK_DELETE);
    harness::RunUntilIdle();
    EXPECT_EQ(lib.TotalIcons(), 1);
    EXPECT_EQ(lib.IDXHandle(0), 0x2000);
    EXPECT_EQ(w->Easle->IconGrid[0], 2);
}

// After the Delete key has taken an icon out, "Icon Selection" shows what a
// full repaint would: nothing of the icon that went stays drawn.
TEST_F(IconLibraryCommands, TheDeleteKeyLeavesNothingOfTheIconDrawn) {
    TWin* w = Open();
    harness::RunUntilIdle();
    Picker(w)->Selected = 0;
    harness::PressKey(w->HWindow, VK_DELETE);
    harness::RunUntilIdle();
    ASSERT_EQ(T_OpenLibrary().TotalIcons(), 2);
    const harness::Image after = harness::Composed(w->IconSelect->HWindow);
    InvalidateRect(w->IconSelect->HWindow, nullptr, TRUE);
    InvalidateRect(Picker(w)->HWindow, nullptr, TRUE);
    harness::RunUntilIdle();
    EXPECT_TRUE(after == harness::Composed(w->IconSelect->HWindow));
}

TEST_F(DesignerTest, NoIconToOpenSaveOrDeleteLeavesTheFilesAlone) {
    TWin* w = Open();
    home.write("ICONBASE.NDX", ""); // an empty library
    home.write("ICONBASE.DAT", "");
    w->Easle->IconGrid.fill(6);
    Dialogs();
    Command(w, CM_OPENFILE);
    Command(w, CM_SAVEFILE);
    Command(w, CM_DELETEICON);
    harness::PressKey(w->HWindow, VK_DELETE);
    harness::RunUntilIdle();
    const auto log = Dialogs();
    EXPECT_TRUE(Has(log, "There is no icon to open."));
    EXPECT_TRUE(Has(log, "There is no icon to save."));
    EXPECT_TRUE(Has(log, "There is no icon to delete."));
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(home.read("ICONBASE.NDX"), "");
    EXPECT_EQ(home.read("ICONBASE.DAT"), "");
    EXPECT_EQ(w->Easle->IconGrid[0], 6);
}

TEST_F(DesignerTest, ClearMakesTheEaselTransparentAndLeavesTheLibrary) {
    Library({{0x1000, 10, 20}});
    TWin* w = Open();
    const std::string dat = home.read("ICONBASE.DAT");
    w->Easle->IconGrid.fill(9);
    Command(w, CM_CLEARICON);
    EXPECT_EQ(w->Easle->IconGrid, ClearGrid());
    EXPECT_EQ(CellColour(w, 7, 7), kWhite);
    EXPECT_EQ(PreviewPixel(w, 7, 7), kGrey);
    EXPECT_EQ(home.read("ICONBASE.DAT"), dat);
}

TEST_F(DesignerTest, NewAsksAndOnlyYesResetsTheDesign) {
    TWin* w = Open();
    Command(w, kDesEllipse);
    harness::SetDialogAnswers({"No", "Yes"});
    Dialogs();
    Command(w, CM_NEWFILE);
    auto log = Dialogs();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Has(log, "\"New Design\": Abandon current graphic? -> No"));
    EXPECT_EQ(w->Easle->ActiveDes->GetType(), kDesEllipse);

    w->Easle->IconGrid.fill(3);
    Command(w, CM_NEWFILE);
    ASSERT_EQ(ListCount(), 1u);
    EXPECT_EQ(EntList[0]->GetType(), kDesFrame);
    EXPECT_TRUE(EntList[0]->Added && EntList[0]->Planted && EntList[0]->Active);
    EXPECT_FALSE(EntList[0]->Selected);
    EXPECT_EQ(EntList[0]->FC, 7);
    EXPECT_EQ(w->DrawMode, 205);
    EXPECT_EQ(w->Easle->ActiveDes->GetType(), kDesLine);
    EXPECT_EQ(w->Easle->IconGrid[0], 3); // the icon is not the design's

    // A changed design is offered for saving in place of that question: No
    // is the abandoning, and nothing is asked twice.
    auto box = std::make_unique<DesRect>(w->Easle->HWindow);
    ASSERT_TRUE(AppendList(box.release()));
    harness::SetDialogAnswers({"No"});
    Dialogs();
    Command(w, CM_NEWFILE);
    log = Dialogs();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Has(log, "\"Harborvue Designer\": Save changes to the new design? -> No")) << log[0];
    EXPECT_EQ(ListCount(), 1u);
}

TEST_F(DesignerTest, ToolsDestroyAnUnplantedObjectAndKeepAListedOne) {
    TWin* w = Open();
    Command(w, kDesRect);
    EXPECT_EQ(w->DrawMode, 210);
    EXPECT_TRUE(Checked(w, CM_SETDRAW));
    EXPECT_FALSE(Checked(w, CM_SETEDIT));
    EXPECT_FALSE(w->EditMode);
    DesProto* fresh = w->Easle->ActiveDes;
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetType(), kDesRect);

    // A box placed with the mouse is listed and stays the active object...
    const HWND e = w->Easle->HWindow;
    harness::MouseDown(e, 40, 40);
    harness::MouseMove(e, 80, 70);
    harness::MouseUp(e, 80, 70);
    harness::RunUntilIdle();
    ASSERT_EQ(ListCount(), 2u);
    DesProto* placed = EntList[1];
    EXPECT_EQ(w->Easle->ActiveDes, placed);

    // ...and the next tool only deselects it; the new one is fresh.
    Border = 12;
    Command(w, kDesFillEllipse);
    EXPECT_EQ(ListCount(), 2u);
    EXPECT_EQ(EntList[1], placed);
    EXPECT_FALSE(placed->Selected);
    EXPECT_EQ(placed->FC, 12);
    EXPECT_EQ(w->Easle->ActiveDes->GetType(), kDesFillEllipse);
    EXPECT_FALSE(w->Easle->ActiveDes->Planted);
    // An object that was never planted is destroyed by the next tool (its
    // token goes with it).
    const LPARAM unplanted = PtrToParam(w->Easle->ActiveDes);
    Command(w, kDesRect);
    EXPECT_EQ(ParamTo<DesProto>(unplanted), nullptr);
    EXPECT_EQ(ParamTo<DesProto>(PtrToParam(placed)), placed);

    // Every tool makes its kind.
    for (UINT id : {205u, 210u, 215u, 220u, 225u, 230u, 232u, 238u, 240u, 245u, 250u, 255u, 270u}) {
        Command(w, id);
        ASSERT_NE(w->Easle->ActiveDes, nullptr) << id;
        EXPECT_EQ(UINT(w->Easle->ActiveDes->GetType()), id);
    }
}

TEST_F(DesignerTest, GridAlternatesItsMarkAndTheModesKeepOneMark) {
    TWin* w = Open();
    EXPECT_TRUE(Checked(w, CM_SETGRID));
    EXPECT_EQ(GridLock, 4);
    Command(w, CM_SETGRID);
    EXPECT_FALSE(Checked(w, CM_SETGRID));
    EXPECT_EQ(GridLock, 1);
    Command(w, CM_SETGRID);
    EXPECT_TRUE(Checked(w, CM_SETGRID));
    EXPECT_EQ(GridLock, 4);

    auto marks = [&] {
        return std::string(Checked(w, CM_PAINTPIXELS) ? "P" : "") + (Checked(w, CM_SETDRAW) ? "D" : "") +
               (Checked(w, CM_SETEDIT) ? "E" : "");
    };
    EXPECT_EQ(marks(), "P");
    Command(w, CM_SETEDIT);
    EXPECT_EQ(marks(), "E");
    EXPECT_TRUE(w->EditMode);
    EXPECT_EQ(w->Easle->ActiveDes, nullptr);
    // Draw after Edit re-issues the last tool: a fresh line on a fresh start.
    Command(w, CM_SETDRAW);
    EXPECT_EQ(marks(), "D");
    ASSERT_NE(w->Easle->ActiveDes, nullptr);
    EXPECT_EQ(w->Easle->ActiveDes->GetType(), kDesLine);
    Command(w, CM_PAINTPIXELS);
    EXPECT_EQ(marks(), "P");
    EXPECT_TRUE(w->PaintPixels);
}

TEST_F(DesignerTest, PreviewShowsTheDesignWhileItsMessageIsOpen) {
    TWin* w = Open();
    harness::SetDialogAnswers({"OK"});
    Dialogs();
    Command(w, CM_SETPREVIEW);
    auto log = Dialogs();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Has(log, "\"Harborvue\": Preview Mode"));
    EXPECT_FALSE(Preview);
    // Back in pixel mode the easel shows the icon again.
    EXPECT_EQ(CellColour(w, 2, 2), kWhite);
}

TEST_F(DesignerTest, ExitPostsTheQuitAtOnce) {
    TWin* w = Open();
    Dialogs();
    PostMessage(w->HWindow, WM_COMMAND, CM_EXITPROG, 0);
    harness::RunUntilIdle();
    EXPECT_TRUE(harness::QuitSeen());
    EXPECT_TRUE(Dialogs().empty());
}

} // namespace
} // namespace hv

namespace hv {
namespace {

// The operator's round: an icon chosen by double click, painted, shifted
// and saved; hvlib reads the saved pixels back.
TEST_F(IconLibraryCommands, AnEditedIconIsWhatHvlibExports) {
    TWin* w = Open();
    harness::DoubleClick(Picker(w)->HWindow, 2 * 75 + 30, 20); // the third icon, 256 colours
    harness::RunUntilIdle();
    ASSERT_EQ(w->Easle->IconGrid[0], 12);
    Border = 255;
    harness::AdvanceClock(1000);
    harness::Click(w->Easle->HWindow, 11 * 4 + 3, 11 * 6 + 3); // row 6, column 4: transparent
    harness::RunUntilIdle();
    harness::Click(w->RightNudge->HWindow, 6, 10);
    harness::RunUntilIdle();
    EXPECT_EQ(w->Easle->IconGrid[size_t(6 * 32 + 5)], kTransparent);
    Command(w, CM_SAVEFILE);

    const std::string png = home.path("out.png");
    const std::string cmd = std::string(HV_BIN_DIR) + "/hvlib export " + home.path("ICONBASE") + " 3000 " + png +
                            " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const harness::Image out = harness::LoadPng(png);
    ASSERT_EQ(out.width, 32);
    EXPECT_EQ(out.At(1, 0), GetPalRGB(12));
    EXPECT_EQ(out.At(31, 31), GetPalRGB(12));
    // The pixel painted transparent, and column 0 that the shift left empty.
    EXPECT_NE(out.At(5, 6), GetPalRGB(12));
    EXPECT_EQ(out.At(0, 9), out.At(5, 6));
}

} // namespace
} // namespace hv
