/*
 * Holds the area list, the picker window over it, and the names and paths of the area in use. The
 * constructor opens the list and the destructor releases it, so the picker only borrows it and
 * must not be used after this window has gone. SetupWindow creates the picker, ChooseArea fills
 * the names and closes it, and PaintHeading draws what it is given from those names.
 */
#include "common/gui/AreaWin.h"

#include "common/core/GoFile.h"
#include "common/core/HvIni.h"
#include "common/core/W_Vars.h"
#include "common/gui/W_Draw.h"
#include "platform/WinBase.h"

#include <algorithm>
#include <cstring>

namespace hv {

HV_BEGIN_RESPONSE_TABLE(TAreaWin, TWindow)
HV_MESSAGE(WM_GOT_DATA, GotData)
HV_END_RESPONSE_TABLE;

TAreaWin::TAreaWin(std::string_view title, int clientHeight, std::string_view pickerTitle)
    : TWindow(nullptr, title), pickerTitle_(pickerTitle) {
    Attr.Style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
    Attr.W = 400;
    Attr.H = clientHeight + GetSystemMetrics(SM_CYCAPTION);
    MoveAreaFile = OpenMoveAreas(HV_GetDir("INDEXDIR") + "FILELIST.DAT");
}

TAreaWin::~TAreaWin() {
    if (MoveAreaFile)
        RamCloseObject(MoveAreaFile);
}

void TAreaWin::SetupWindow() {
    TWindow::SetupWindow();
    auto* box = new MoveScrollAreaObj(this, MoveAreaFile, "", pickerTitle_);
    if (TApplication* app = GetApplication()) {
        // With an application, MakeWindow's result decides what is kept. Without one, the box is
        // created directly and deleted here if that fails.
        MoveBox = static_cast<MoveScrollAreaObj*>(app->MakeWindow(box));
    } else if (box->Create()) {
        MoveBox = box;
    } else {
        delete box;
        MoveBox = nullptr;
    }
    pickerWnd_ = MoveBox ? MoveBox->HWindow : HWND(0);
}

// MoveBox may point at a picker that has already gone, so it is only compared, never followed: the
// handle kept by SetupWindow is looked up and must still lead to the same object.
bool TAreaWin::PickerOpen() const { return MoveBox && pickerWnd_ && TWindow::FromHandle(pickerWnd_) == MoveBox; }

bool TAreaWin::ChooseArea(int32_t handle) {
    GoFObj& area = *FGoPtr;
    GoFile::IndexStruct rec;
    if (!area.FindArea(handle, rec)) {
        MessageBox(HWindow,
                   "The area " + Long2Hex(handle) + " is not in the area list FILELIST.DAT, so it cannot be chosen.",
                   GetWindowText(HWindow), MB_OK);
        return false;
    }
    // FindArea only shows that the list knows the handle; BaseOpen then tells whether the files
    // opened. The names below are set past both checks, so a refused area leaves this window's
    // names as they were.
    area.SetBaseIndex(Long2Hex(handle));
    if (!area.BaseOpen) {
        // Its files are there but cannot be used: nothing is changed, and
        // the operator may choose another area.
        MessageBox(HWindow, "The area \"" + rec.BaseName + "\" cannot be used: " + area.LastError,
                   GetWindowText(HWindow), MB_OK);
        return false;
    }
    FilePath = area.Base_Files;
    if (!FilePath.empty() && FilePath.back() != '/')
        FilePath += '/';
    BaseFile = area.Base_Path + area.Base_Name;
    BaseName = area.GetConfName(handle);
    RECT r{5, 50, 390, 150};
    ::hv::InvalidateRect(HWindow, &r, FALSE);
    if (PickerOpen())
        MoveBox->Destroy();
    // Cleared even when the operator had already closed the picker, so no stale pointer stays
    // behind.
    MoveBox = nullptr;
    pickerWnd_ = 0;
    return true;
}

// This window owns the block, so it is freed even when it cannot be locked; BigString then keeps
// its old bytes. A block of 3 bytes gives a BigString of 3.
void TAreaWin::GotData(TMessage& msg) {
    const HGLOBAL block = HGLOBAL(msg.WParam);
    if (const void* p = GlobalLock(block)) {
        const size_t n = std::min<size_t>(6, GlobalSize(block));
        BigString.assign(static_cast<const char*>(p), n);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    Invalidate(true);
}

void TAreaWin::PaintHeading(int32_t icon, std::string_view title,
                            const std::vector<std::pair<std::string_view, std::string>>& labels) {
    RECT c;
    GetClientRect(HWindow, &c);
    const int w = c.right - c.left, h = c.bottom - c.top;
    T_FBox(0, 0, w - 1, h - 1, 7, 7);
    T_SBox(0, 0, w - 1, h - 1, -1, 8, -1);
    T_SBox(1, 1, w - 1, h - 1, 15, -1, -1);
    T_ChangeLib("ICONSYS");
    T_Icon(10, 10, icon);

    T_CustomFont("Times New Roman", 40, true, 700);
    // The order matters: the light copy up and to the left and the dark one down and to the right
    // go first, and the face between them goes last, over both.
    T_Write(44, 0, 15, title);
    T_Write(46, 2, 8, title);
    T_Write(45, 1, 4, title);
    DisposeFont();

    T_SetFont(2);
    T_Write(44, 37, 15, kProductNotice);
    T_Write(46, 39, 8, kProductNotice);
    T_Write(45, 38, 0, kProductNotice);
    DisposeFont();

    T_SetFont(1);
    int y = 58;
    for (const auto& [label, value] : labels) {
        T_WriteRight(100, y, 0, label);
        T_Write(110, y, 8, value);
        y += 20;
    }
    DisposeFont();
}

} // namespace hv
