// The area picker: its rows, selection by click and drag, and the
// notification of a double click.
#include "common/gui/ManBox.h"

#include "common/core/GoFile.h"
#include "common/gui/W_Draw.h"
#include "platform/Testing.h"

#include "../common/core/TempDir.h"

#include <gtest/gtest.h>

namespace {

using hv::COLORREF;
using hv::LPARAM;
using hv::UINT; // the response-table macros name it unqualified

// A parent that records the picker's notifications and, like the
// programs, destroys the picker while it handles one.
class Parent : public hv::TWindow {
    HV_DECLARE_RESPONSE_TABLE(Parent);

public:
    Parent() : TWindow(nullptr, "parent") {
        Attr.W = 400;
        Attr.H = 300;
    }
    void Chosen(hv::TMessage& msg) {
        wParams.push_back(msg.WParam);
        chosen.push_back(msg.LParam);
        if (destroyPicker && picker)
            picker->Destroy();
    }
    hv::MoveScrollAreaObj* picker = nullptr;
    bool destroyPicker = false;
    std::vector<LPARAM> chosen;
    std::vector<hv::WPARAM> wParams;
};

HV_BEGIN_RESPONSE_TABLE(Parent, hv::TWindow)
HV_MESSAGE(hv::WM_USER + 403, Chosen)
HV_END_RESPONSE_TABLE;

class Picker : public ::testing::Test {
protected:
    void SetUp() override { hv::harness::Start(); }
    void TearDown() override {
        hv::harness::Reset();
        if (moveAreas)
            hv::RamCloseObject(moveAreas);
    }

    // The programs' way: FILELIST.DAT copied into "MOVE.AREAS", then the
    // picker over it.
    void Open(const std::string& list) {
        tmp.write("FILELIST.DAT", list);
        moveAreas = hv::OpenMoveAreas(tmp / "FILELIST.DAT");
        parent = new Parent;
        ASSERT_TRUE(parent->Create());
        parent->picker = new hv::MoveScrollAreaObj(parent, moveAreas, "", "Select File Folder to Compile:");
        ASSERT_TRUE(parent->picker->Create());
        hwnd = parent->picker->HWindow;
        hv::harness::RunUntilIdle();
    }
    static std::string Lines(int n, bool finalLineEnd = true) {
        std::string s;
        for (int i = 1; i <= n; ++i) {
            char handle[9];
            std::snprintf(handle, sizeof handle, "%08X", 0x1000 + i);
            s += std::string(handle) + ",/f/,/db/A" + std::to_string(i) + ",Area " + std::to_string(i);
            if (i < n || finalLineEnd)
                s += "\r\n";
        }
        return s;
    }
    int RowY(int row) const { return (row - 1) * hv::ListSpace + hv::ListSpace / 2; } // row from 1, in view

    hvtest::TempDir tmp;
    hv::FileObj moveAreas = nullptr;
    Parent* parent = nullptr;
    hv::HWND hwnd = 0;
};

TEST_F(Picker, ShowsOneRowPerAreaWithItsFullName) {
    const std::string longName = "Harbour Authority 1995: " + std::string(150, 'n') + " and the notices";
    const std::string longDir = "/home/operator/harborvue/areas/cdrom-collections/harbour-authority-1995/";
    Open("0000ABCD,/f/,/db/A,Harbour Texts, Notes and Logs\r\n"
         "\r\n"
         "   \r\n"
         "2C6D6CE5," + longDir + "FILES/," + longDir + "DB/PICTURES," + longName + "\r\n"
         // A path beyond the system's limit: the area list leaves the line
         // out, and so does the picker.
         "00000003,/" + std::string(4096, 'x') + "/,/db/C,Never listed\r\n");
    hv::MoveScrollAreaObj& p = *parent->picker;
    EXPECT_EQ(p.ListSize, 2); // blank lines are no rows
    EXPECT_EQ(p.Selected, 1);
    hv::T_SListStruct rec;
    p.GetBlock(0, rec);
    EXPECT_EQ(rec.ID, 0x0000ABCD);
    EXPECT_EQ(rec.Disp, "Harbour Texts, Notes and Logs");
    EXPECT_EQ(rec.Icon, 0);
    p.GetBlock(1, rec);
    EXPECT_EQ(rec.ID, 0x2C6D6CE5);
    EXPECT_EQ(rec.Disp, longName); // whole, cut only where it is drawn
    EXPECT_EQ(p.GetClassName(), "MNOREDRAWSCROLL");
    EXPECT_EQ(hv::GetWindowText(hwnd), "Select File Folder to Compile:");
}

TEST_F(Picker, WithoutAFinalLineEndTheLastAreaCanBeChosenToo) {
    Open(Lines(3, /*finalLineEnd=*/false));
    hv::MoveScrollAreaObj& p = *parent->picker;
    EXPECT_EQ(p.ListSize, 3);
    parent->destroyPicker = true;
    hv::harness::DoubleClick(hwnd, 50, RowY(3));
    hv::harness::RunUntilIdle();
    ASSERT_EQ(parent->chosen.size(), 1u);
    EXPECT_EQ(parent->chosen[0], 0x1003);
}

TEST_F(Picker, ARowWithAnEarlierRowsHandleSaysWhyAndChoosesNothing) {
    Open("0000ABCD,/f/,/db/A,Harbour Texts\r\n"
         "0000ABCD,/g/,/db/B,Harbour Pictures\r\n");
    hv::harness::DoubleClick(hwnd, 50, RowY(2));
    hv::harness::RunUntilIdle();
    EXPECT_TRUE(parent->chosen.empty()) << "it would choose Harbour Texts";
    ASSERT_EQ(hv::harness::DialogLog().size(), 1u);
    EXPECT_NE(hv::harness::DialogLog()[0].find("The area \"Harbour Pictures\" has the handle 0000ABCD of the area "
                                               "\"Harbour Texts\" listed before it"),
              std::string::npos)
        << hv::harness::DialogLog()[0];
    EXPECT_TRUE(hv::IsWindow(hwnd));
    // The first of the two is chosen as any other.
    parent->destroyPicker = true;
    hv::harness::AdvanceClock(1000);
    hv::harness::DoubleClick(hwnd, 50, RowY(1));
    hv::harness::RunUntilIdle();
    ASSERT_EQ(parent->chosen.size(), 1u);
    EXPECT_EQ(parent->chosen[0], 0x0000ABCD);
}

TEST_F(Picker, ClickAndDragSelect) {
    Open(Lines(5));
    hv::MoveScrollAreaObj& p = *parent->picker;
    // x, y of the click (in the window), the row selected after it
    struct Case {
        int x, y, selected;
    };
    const Case cases[] = {
        {50, RowY(2), 2},
        {50, RowY(4), 4},
        {0, RowY(1), 4},   // on the left edge: not inside, nothing happens
        {50, 0, 4},        // on the top edge: nothing
        {50, RowY(1), 1},
        {50, RowY(9), 5},  // below the last row: the last row
    };
    for (const Case& c : cases) {
        hv::harness::Click(hwnd, c.x, c.y);
        hv::harness::AdvanceClock(1000); // no double clicks
        hv::harness::RunUntilIdle();
        EXPECT_EQ(p.Selected, c.selected) << c.x << "," << c.y;
    }

    hv::harness::MouseDown(hwnd, 50, RowY(1));
    hv::harness::MouseMove(hwnd, 50, RowY(3));
    hv::harness::RunUntilIdle();
    EXPECT_EQ(p.Selected, 3) << "dragging with the left button moves the selection";
    hv::harness::MouseMove(hwnd, 50, RowY(4), hv::MK_SHIFT);
    hv::harness::RunUntilIdle();
    EXPECT_EQ(p.Selected, 3) << "with another key held as well it does not";
    hv::harness::MouseUp(hwnd, 50, RowY(4));
    hv::harness::MouseMove(hwnd, 50, RowY(5), 0);
    hv::harness::RunUntilIdle();
    EXPECT_EQ(p.Selected, 3) << "nor with no button held";
    EXPECT_TRUE(parent->chosen.empty());
}

TEST_F(Picker, ADoubleClickSendsTheRowUnderThePointer) {
    Open(Lines(4));
    parent->destroyPicker = true;
    hv::harness::DoubleClick(hwnd, 60, RowY(3));
    hv::harness::RunUntilIdle();
    ASSERT_EQ(parent->chosen.size(), 1u);
    EXPECT_EQ(parent->chosen[0], 0x1003);
    EXPECT_EQ(parent->wParams[0], 0);
    EXPECT_FALSE(hv::IsWindow(hwnd)); // destroyed inside its own notification
}

TEST_F(Picker, AnEmptyListSendsNothing) {
    Open("");
    EXPECT_EQ(parent->picker->ListSize, 0);
    hv::harness::DoubleClick(hwnd, 60, RowY(1));
    hv::harness::RunUntilIdle();
    EXPECT_TRUE(parent->chosen.empty());
}

// The rows are read in one pass: a line longer than a line read (200
// characters) is one row with its whole name, and the rows after it stay
// with their lines.
TEST_F(Picker, ALongLineKeepsTheRowsAfterItInPlace) {
    Open("00000001,/f/,/db/A,First\r\n"
         "00000002,/f/,/db/B," + std::string(450, 'L') + "\r\n"
         "\r\n"
         "00000004,/f/,/db/D,Fourth\r\n");
    hv::MoveScrollAreaObj& p = *parent->picker;
    EXPECT_EQ(p.ListSize, 3);
    hv::T_SListStruct rec;
    p.GetBlock(1, rec);
    EXPECT_EQ(rec.ID, 2);
    EXPECT_EQ(rec.Disp, std::string(450, 'L'));
    p.GetBlock(2, rec);
    EXPECT_EQ(rec.ID, 4);
    EXPECT_EQ(rec.Disp, "Fourth");
}

TEST_F(Picker, EveryAreaOfALongListIsSelectable) {
    const int n = 2500; // beyond the 1000 rows the picker was planned for
    Open(Lines(n));
    hv::MoveScrollAreaObj& p = *parent->picker;
    EXPECT_EQ(p.ListSize, n);
    ASSERT_TRUE(p.Scroller);
    EXPECT_EQ(p.Scroller->YRange, n - 1);
    hv::T_SListStruct rec;
    p.GetBlock(n - 1, rec);
    EXPECT_EQ(rec.ID, 0x1000 + n);
    EXPECT_EQ(rec.Disp, "Area " + std::to_string(n));

    p.Scroller->ScrollTo(0, n - 1);
    hv::harness::RunUntilIdle();
    hv::harness::DoubleClick(hwnd, 60, RowY(1));
    hv::harness::RunUntilIdle();
    EXPECT_EQ(p.Selected, n);
    ASSERT_EQ(parent->chosen.size(), 1u);
    EXPECT_EQ(parent->chosen[0], 0x1000 + n);
}

} // namespace

namespace {

TEST_F(Picker, PaintsTheSelectedRowInverted) {
    Open(Lines(3));
    hv::MoveScrollAreaObj& p = *parent->picker;
    // Row 1 is selected: black behind white text; the others white behind
    // black text; below the last row, white.
    const int ls = hv::ListSpace;
    EXPECT_EQ(hv::harness::Pixel(hwnd, 2, 1), hv::RGB(0, 0, 0));
    EXPECT_EQ(hv::harness::Pixel(hwnd, 2, ls + 1), hv::RGB(255, 255, 255));
    EXPECT_EQ(hv::harness::Pixel(hwnd, 2, 3 * ls + 1), hv::RGB(255, 255, 255));
    auto inkIn = [&](int row, COLORREF ink) {
        int n = 0;
        for (int y = (row - 1) * ls; y < row * ls; ++y)
            for (int x = 15; x < 120; ++x)
                n += hv::harness::Pixel(hwnd, x, y) == ink;
        return n;
    };
    EXPECT_GT(inkIn(1, hv::RGB(255, 255, 255)), 20) << "the selected row's text";
    EXPECT_GT(inkIn(2, hv::RGB(0, 0, 0)), 20) << "another row's text";
    EXPECT_EQ(inkIn(4, hv::RGB(0, 0, 0)), 0) << "no text below the last row";

    hv::harness::Click(hwnd, 50, RowY(2));
    hv::harness::RunUntilIdle();
    EXPECT_EQ(p.Selected, 2);
    EXPECT_EQ(hv::harness::Pixel(hwnd, 2, 1), hv::RGB(255, 255, 255));
    EXPECT_EQ(hv::harness::Pixel(hwnd, 2, ls + 1), hv::RGB(0, 0, 0));
}

} // namespace
