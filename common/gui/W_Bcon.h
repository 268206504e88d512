// The suite's own drawn controls: child windows that paint themselves with
// the drawing engine. Every button has a short text handle; a completed
// click posts WM_USER + 1 with the handle's StringCRC to the parent (the
// picture button posts WM_USER plus its number). Also the icon chooser
// strip and the progress bar.
//
// Corners are inclusive client coordinates of the parent: a control made
// with (X1, Y1, X2, Y2) sits at (X1, Y1) and is X2 - X1 + 1 wide and
// Y2 - Y1 + 1 high. A control made in its parent's constructor is created
// with the parent; one made later is created with Create().
#pragma once

#include "common/core/TarnTool.h"
#include "common/gui/W_Draw.h"
#include "platform/OWL.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

// Notifications to the parent (all posted).
inline constexpr UINT WM_BUTTONCLICK = WM_USER + 1; // lParam: StringCRC(BHandle)
inline constexpr UINT WM_ICONCHOSEN = WM_USER + 3;  // wParam: Select48, lParam: Selected

// Keyboard navigation codes of FeedText.
inline constexpr int kFeedNext = 6;     // Tab or Down
inline constexpr int kFeedPrevious = 7; // Shift+Tab or Up

// The plate control, base of every button: a handle, a style letter, the
// focus mark and a flag.
class TPlateCon : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(TPlateCon);

public:
    TPlateCon(TWindow* parent, std::string_view title, std::string_view handle, int X1, int Y1, int X2, int Y2);

    bool Scanned = false;
    std::string BHandle; // identifies the control to its parent by StringCRC
    char BStyle = 'B';
    bool BoxActive = false; // the keyboard focus mark (drawn by text buttons)
    bool Flagged = false;

    virtual void MakeActive() {}
    virtual void MakeDosile() {}
    virtual void SetFlag(bool b) { Flagged = b; }
    // kFeedNext for Tab (class 0, character 9) and Down (class 1, code 80),
    // kFeedPrevious for Shift+Tab (class 1, code 15) and Up (class 1, code
    // 72), 0 for any other key.
    virtual int FeedText(uint8_t ch, int keyClass);
    virtual void GetData() {}

    // A plain plate posts WM_BUTTONCLICK on every left-button release.
    virtual void WMLButtonUp(TMessage& msg);

protected:
    int Width() const;
    int Height() const;
    // 0 < x < width and 0 < y < height: the outermost pixels count as outside.
    bool Inside(LPARAM point) const;
};

// The push button: pressed on left-button-down (mouse captured), shown
// pressed while the pointer is over it, a click when released in the pressed
// look. The pressed look moves the face's own pixels 2 right and 2 down.
class IconButtonObj : public TPlateCon {
    HV_DECLARE_RESPONSE_TABLE(IconButtonObj);

public:
    IconButtonObj(TWindow* parent, std::string_view handle, std::string_view caption, int32_t icon, int shiftX,
                  int shiftY, int X1, int Y1, int X2, int Y2);

    std::string IconLib;     // LibName when the button was made
    EventTimer ClickTimer;   // restarted when made and after every click
    std::string Caption;     // at most 32 characters are shown
    int32_t Icon;            // icon id in "ICONSYS", 0 for none
    bool Down = false;       // pressed here and not released yet
    bool Hot = false;        // shown pressed
    int ShiftX, ShiftY;      // given at creation, not used by the drawing

    std::string GetClassName() override { return "ICONBUTWINDOW"; }
    void GetWindowClass(WNDCLASS& wc) override;
    void Paint(HDC dc, PAINTSTRUCT& ps) override;

    virtual void DrawFrames(HDC dc);
    virtual void DrawIt(HDC dc);
    virtual void ShiftUp(HDC dc);
    virtual void ShiftDown(HDC dc);

    void WMLButtonDown(TMessage& msg);
    void WMMouseMove(TMessage& msg);
    void WMLButtonUp(TMessage& msg) override;
    // The notification of a completed click.
    virtual void Clicked();
};

// A text button (the launcher's): the caption centred on a grey face; the
// focus mark is a black ring in place of the outer bevel.
class TextButtonObj : public IconButtonObj {
public:
    TextButtonObj(TWindow* parent, std::string_view handle, std::string_view caption, int X1, int Y1, int X2,
                  int Y2);
    void DrawFrames(HDC dc) override;
    void DrawIt(HDC dc) override;
    void MakeActive() override;
    void MakeDosile() override;
};

// An icon beside a text (the manager's): icon Icon of "ICONSYS" at (5, 4),
// the caption from x 39.
class BesideButtonObj : public IconButtonObj {
public:
    BesideButtonObj(TWindow* parent, int32_t icon, std::string_view handle, std::string_view caption, int X1,
                    int Y1, int X2, int Y2);
    void DrawIt(HDC dc) override;
    void MakeActive() override;
    void MakeDosile() override;
};

// The picture button (the designer's nudge buttons): one icon of "ICONSYS"
// while released, another while pressed, at (ShiftX, ShiftY); no frame. A
// click posts WM_USER + IHandle.
class BitButtonObj : public TPlateCon {
    HV_DECLARE_RESPONSE_TABLE(BitButtonObj);

public:
    BitButtonObj(TWindow* parent, int number, int32_t releasedIcon, int32_t pressedIcon, int iconX, int iconY,
                 int X1, int Y1, int X2, int Y2);

    std::string Caption; // not set
    int IHandle;         // the button's number
    int32_t I_Icon;      // shown while pressed
    int32_t O_Icon;      // shown otherwise
    bool Down = false;
    bool Hot = false;
    int ShiftX, ShiftY; // where the icon sits in the button

    std::string GetClassName() override { return "BITBUTWINDOW"; }
    void GetWindowClass(WNDCLASS& wc) override;
    void Paint(HDC dc, PAINTSTRUCT& ps) override;

    virtual void DrawFrames(HDC dc);
    virtual void DrawIt(HDC dc);
    // The picture button swaps icons instead of moving pixels.
    virtual void ShiftUp(HDC) {}
    virtual void ShiftDown(HDC) {}

    void WMLButtonDown(TMessage& msg);
    void WMMouseMove(TMessage& msg);
    void WMLButtonUp(TMessage& msg) override;
    void Clicked();
};

// The icon chooser strip (the designer's "Icon Selection"): one column of
// 75 pixels per icon of a library, its 256-colour form in the upper row and
// its 16-colour form in the lower row, whatever the screen's depth. A click
// chooses an icon and a form, a double click posts WM_ICONCHOSEN.
class GetIconSplitObj : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(GetIconSplitObj);

public:
    // Select48 values: which form is chosen.
    static constexpr WORD kSelect256 = 8; // the upper row, bytes 0 to 1023
    static constexpr WORD kSelect16 = 4;  // the lower row, bytes 1024 to 2047
    static constexpr int kColumn = 75;
    static constexpr int kUnit = 15;

    // At (X, Y - 2) of the parent, `width` wide and 110 high.
    GetIconSplitObj(TWindow* parent, std::string_view iconLibName, int X, int Y, int width);

    WORD Select48 = kSelect256;
    WORD Selected = 0;
    TWindow* ParentWin;
    std::string IconLibName;

    std::string GetClassName() override { return "ICONSELWINDOW"; }
    void GetWindowClass(WNDCLASS& wc) override;
    void Paint(HDC dc, PAINTSTRUCT& ps) override;

    // The horizontal scroll range for the library's icon count: (icons x 75
    // - (width div 75) x 75) div 15 units, never below 0 and never wrapped
    // (libraries of more than 873 icons overflowed 16 bits once). The
    // designer calls it after adding or deleting icons.
    void SetIconRange();
    // The form a Select48 value names.
    static IconForm FormOf(WORD select48) { return select48 == kSelect16 ? IconForm::Colour16 : IconForm::Deep; }

    void WMLButtonDown(TMessage& msg);
    void WMLButtonDblClk(TMessage& msg);

private:
    void DrawColumn(int i);
    int stripWidth_;
};

// The progress bar (the importer's): a red bar on grey in a sunken frame,
// the percentage in white over it.
class StatBar : public TWindow {
public:
    StatBar(TWindow* parent, int32_t start, int32_t maximum, int X, int Y, int width, int height);

    int32_t Percent;   // shown percentage
    int32_t Max;       // the position that means 100 %
    WORD KTot;         // Max div 1024, at least 1; 65000 for a bar without text
    WORD KProg;        // last position div 1024

    std::string GetClassName() override { return "STATBARBOX"; }
    void GetWindowClass(WNDCLASS& wc) override;
    void Paint(HDC dc, PAINTSTRUCT& ps) override;

    // Shows the position: nothing happens while the rounded percentage stays
    // the same; else only the part of the bar that changed and the text are
    // repainted.
    void SetProg(int32_t position);
    // A bar made with the maximum 65000 never shows its percentage.
    bool ShowsText() const { return Max != 65000; }

private:
    static int32_t PercentOf(int32_t position, int32_t maximum);
    RECT TextRect(int32_t percent);
};

} // namespace hv
