// HV_ICON's windows: the main window TWin with its menu, nudge buttons,
// easel and preview, and the two popups "Color" and "Icon Selection".
//
// The easel shows the icon being edited, magnified eleven times, and is
// also the canvas of the screen design. It starts in pixel mode (the mouse
// paints icon pixels, command 415 "Paint Pixels" returns to it); a tool
// command (205 to 270) or Draw (400) makes the mouse place design objects
// of the chosen tool, Edit (405) makes a click pick a placed object and
// drag it by its nodes. Exactly one of 415, 400 and 405 is checked.
#pragma once

#include "common/gui/ProgramStart.h"
#include "designer/DesTool.h"
#include "designer/IconEdit.h"
#include "platform/CommDlg.h"
#include "platform/OWL.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

class BitButtonObj;
class GetIconSplitObj;

// --- command ids (the numbers HVI_MENU.DAT uses) -----------------------------------------
inline constexpr UINT CM_NEWFILE = 101;    // new design
inline constexpr UINT CM_OPENFILE = 102;   // the picker's icon into the easel
inline constexpr UINT CM_SAVEFILE = 103;   // the easel over the picker's icon
inline constexpr UINT CM_SAVEASFILE = 104; // the easel as a new icon
inline constexpr UINT CM_OPENDESIGN = 106; // a design file
inline constexpr UINT CM_SAVEDESIGN = 107;
inline constexpr UINT CM_EXITPROG = 124;
inline constexpr UINT CM_FIRSTTOOL = 205; // 205 .. 270: the tools, each the kind it makes
inline constexpr UINT CM_LASTTOOL = 270;
inline constexpr UINT CM_SETPREVIEW = 399;
inline constexpr UINT CM_SETDRAW = 400;
inline constexpr UINT CM_SETEDIT = 405;
inline constexpr UINT CM_SETGRID = 410;
inline constexpr UINT CM_PAINTPIXELS = 415;
inline constexpr UINT CM_CLEARICON = 1200;
inline constexpr UINT CM_DELETEICON = 1205;

// Messages of the nudge buttons (WM_USER + their number).
inline constexpr UINT WM_SHIFTLEFT = WM_USER + 101;
inline constexpr UINT WM_SHIFTRIGHT = WM_USER + 102;
inline constexpr UINT WM_SHIFTUP = WM_USER + 103;
inline constexpr UINT WM_SHIFTDOWN = WM_USER + 104;

// --- texts -----------------------------------------------------------------------------------
inline constexpr std::string_view kIconTitle = "Harborvue Icon v1.00a";
inline constexpr std::string_view kIconCaption = "Harborvue Icon";
inline constexpr std::string_view kAlreadyLoaded = "Only one copy of this program can be loaded at a time.";
inline constexpr std::string_view kAbandonText = "Abandon current graphic?";
inline constexpr std::string_view kNewDesignCaption = "New Design";
inline constexpr std::string_view kPreviewText = "Preview Mode";
inline constexpr std::string_view kPreviewCaption = "Harborvue";
inline constexpr std::string_view kNoIconToOpen = "There is no icon to open.";
inline constexpr std::string_view kNoIconToSave = "There is no icon to save.";
inline constexpr std::string_view kNoIconToDelete = "There is no icon to delete.";
inline constexpr std::string_view kDesignFull = "The design is full: it holds 1000 objects.";
inline constexpr std::string_view kIconLibName = "ICONBASE";
inline constexpr std::string_view kMenuFileName = "HVI_MENU.DAT";
inline constexpr std::string_view kDesignFilter = "Harborvue Design|*.hvd|All Files|*.*|";
inline constexpr std::string_view kOpenDesignTitle = "Open Design";
inline constexpr std::string_view kSaveDesignTitle = "Save Design";
inline constexpr std::string_view kDesignCaption = "Harborvue Designer";

// The key routing's last key (class 0: a character; class 1: a scan code).
extern int T_KeyClass;
extern uint8_t T_KeyChar;

// --- the easel -----------------------------------------------------------------------------------
class EasleObj : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(EasleObj);

public:
    explicit EasleObj(TWindow* parent);
    ~EasleObj() override;

    std::string GetClassName() override { return "FRAMEBOXWIN"; }
    void GetWindowClass(WNDCLASS& wc) override;
    void SetupWindow() override;
    void Paint(HDC dc, PAINTSTRUCT& ps) override;

    // One pixel: column X, row Y. Redraws its cell (when it changed), the
    // centre marks (on the middle rows and columns) and its preview pixel.
    void SetPix(int X, int Y, int Colour);
    // Keys from the main window's routing.
    void ProcessKey(uint8_t Code, int Class);

    void WMLButtonDown(TMessage& msg);
    void WMMouseMove(TMessage& msg);
    void WMLButtonUp(TMessage& msg);
    void WMLButtonDblClk(TMessage& msg);

    // The design's frame, as New and the start make it.
    void MakeFrame();
    // The active object: owned by the easel while it is not in the design
    // list. Release takes it away (DeSelect first when `deselect` and it is
    // planted), destroying it unless it is listed.
    void SetActive(std::unique_ptr<DesProto> obj);
    void ReleaseActive(bool deselect);

    GridMap IconGrid;
    bool BDown = false;
    DesProto* ActiveDes = nullptr;

private:
    // Runs an operation of the active object with the engine drawing on the
    // easel, releasing whatever context is current afterwards.
    template <class F>
    void OnEasel(F f);
    POINT Snap(POINT p) const;
    void PaintGrid(HDC dc);
    void PaintDesign(HDC dc);
    void DrawCell(HDC dc, int X, int Y, int v);
    void DrawCentreMarks(HDC dc);
    POINT PixelPoint(LPARAM lParam) const;
    void PickAt(POINT raw, POINT snapped);
};

// --- the popups ------------------------------------------------------------------------------------
// "Color": 256 swatches and the current colour.
class ColPalObj : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(ColPalObj);

public:
    explicit ColPalObj(TWindow* parent);
    void Paint(HDC dc, PAINTSTRUCT& ps) override;
    void WMLButtonDown(TMessage& msg);
    // The swatch a click at (px, py) chooses, or -1.
    static int SwatchAt(int px, int py);
};

// "Icon Selection": the icons of ICONBASE in their two forms.
class IconSelectObj : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(IconSelectObj);

public:
    explicit IconSelectObj(TWindow* parent);
    void Paint(HDC dc, PAINTSTRUCT& ps) override;
    void LoadIcon(TMessage& msg);

    GetIconSplitObj* IconBox;
};

// --- the main window -------------------------------------------------------------------------------
class TWin : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(TWin);

public:
    TWin(TWindow* parent, std::string_view title);
    ~TWin() override;

    std::string GetClassName() override { return "HV_UTILWIN"; }
    void GetWindowClass(WNDCLASS& wc) override;
    void SetupWindow() override;
    void Paint(HDC dc, PAINTSTRUCT& ps) override;
    // Closing the window (and Exit) first offers to save a changed icon and
    // a changed design; false when the operator keeps the window open.
    bool CanClose() override;

    void NewFile(TMessage& msg);
    void OpenFile(TMessage& msg);
    void SaveFile(TMessage& msg);
    void SaveAsFile(TMessage& msg);
    void OpenDesign(TMessage& msg);
    void SaveDesign(TMessage& msg);
    void ExitProg(TMessage& msg);
    void SetTool(TMessage& msg); // 205 .. 270
    void SetPreview(TMessage& msg);
    void SetDraw(TMessage& msg);
    void SetEdit(TMessage& msg);
    void SetGrid(TMessage& msg);
    void SetPixels(TMessage& msg);
    void ClearIcon(TMessage& msg);
    void DeleteIcon(TMessage& msg);
    void LoadIconImg(TMessage& msg);
    void ShiftLeftMsg(TMessage& msg);
    void ShiftRightMsg(TMessage& msg);
    void ShiftUpMsg(TMessage& msg);
    void ShiftDownMsg(TMessage& msg);
    void StoreEntMsg(TMessage& msg);
    void DeleteEntMsg(TMessage& msg);
    void WMExt(TMessage& msg);
    void WMChar(TMessage& msg);

    // The Delete key in pixel mode: the picker's icon leaves the library.
    void DeleteKeyIcon();
    // Reads a design file into the design list (replacing it); false, with
    // the design unchanged and *why set, when the file cannot be used.
    bool LoadDesign(const std::string& path, std::string* why);
    // Writes the design list; false (the file untouched) with *why set.
    bool WriteDesignFile(const std::string& path, std::string* why);
    // Objects removed from the list wait here until the operation that
    // removed them has returned.
    void BuryRemoved();

    // The easel's icon differs from the icon as it was last opened or saved
    // (a fresh easel: all transparent); the design list differs from the
    // design as it was last opened, saved or started anew.
    bool IconChanged() const;
    bool DesignChanged() const;
    // The design list as a design file stores it.
    std::vector<DesignItem> DesignItems() const;

    BitButtonObj* UpNudge;
    BitButtonObj* LeftNudge;
    BitButtonObj* RightNudge;
    BitButtonObj* DownNudge;
    EasleObj* Easle;
    ColPalObj* ColPal;
    IconSelectObj* IconSelect;
    uint16_t DrawMode = CM_FIRSTTOOL; // the tool last chosen
    bool EditMode = false;
    bool PaintPixels = true; // the easel's mouse paints icon pixels
    std::vector<std::unique_ptr<DesProto>> Removed;

    // The icon as last opened or saved, and the library icon it belongs to
    // (its id and form), which a Yes to "Save changes" writes back to even
    // when the picker has moved on; without one, or once that icon has been
    // deleted, it is added as a new icon.
    GridMap SavedIcon = ClearGrid();
    bool HasIconOrigin = false;
    int32_t IconOriginId = 0;
    int IconOriginForm = kForm256;
    // The design as last opened, saved or started anew, and its file (empty
    // for a design never saved).
    std::vector<DesignItem> SavedDesign;
    std::string DesignPath;

private:
    // Before an action that would lose them: a changed icon or design gives
    // the question "Save changes to NAME?". Yes saves first (a save that
    // fails, or whose dialog is cancelled, stops the action), No drops the
    // changes, Cancel stops the action. True when the action may go on;
    // nothing changed asks nothing.
    bool SaveIconFirst();
    bool SaveDesignFirst();
    std::string IconName() const;
    // Open and the picker's double click: the form of the icon at `entry`
    // into the easel, once a changed icon has been offered for saving.
    bool OpenIcon(int32_t entry, int form);
    // The easel's icon written back where it came from, or added as new;
    // the design written to its file, or under a name asked for. True when
    // saved; a failure has been shown.
    bool SaveIconBack();
    bool AddIconAsNew();
    bool SaveDesignToName();
    bool SaveDesignUnderNewName();
    void IconIsSaved(int32_t id, int form);
    void DesignIsSaved(const std::string& path);
    void ShowNote(std::string_view text, UINT icon = MB_ICONINFORMATION);
    void CheckModes(UINT checked);
    void InvalidatePreview();
    // The icon moved by one pixel, the easel and the preview shown again.
    void ApplyShift(GridMap (*shift)(const GridMap&));
    void InvalidateIcon(bool erase);
    // The picker's library, opened in the engine; its selection.
    IconLibrary& PickerLibrary();
    bool PickerHasIcon(std::string_view noIconText);
    OPENFILENAME DesignDialog(std::string_view title) const;
};

// How HV_ICON starts and ends: one copy at a time, the icon libraries in
// HVLAUNCHDIR, the engine, the application "RARUVI" with the main window.
const ProgramStart& DesignerStart();

// The outer geometry of the main window for a screen and the frame metrics:
// 489 wide, the menu bar and caption plus 397 high, 40 pixels left of centre.
RECT MainWindowRect(int screenW, int screenH, int menuH, int captionH);
// Where "Icon Selection" (w x h) opens: beside the main window (below it,
// above it, left of it, or right of the colour popup), inside the screen.
POINT IconSelectPlace(const RECT& mainWin, const RECT& colPal, int w, int h, int screenW, int screenH);

} // namespace hv
