// Window objects in the style of the old window class library: a window
// object per window with a message-response table, the application object
// with the message loop, scrollers, the multi-line edit control and the
// one-line input dialog.
//
// A window object is made with `new`, given its attributes, and created with
// Create() (or the application's MakeWindow). Children made in a parent's
// constructor are created with the parent, in SetupWindow. The layer deletes
// a window object when its window is destroyed (after any handler of it has
// returned); set AutoDelete to false to keep an object alive past its window.
// Deleting a window object whose window exists destroys the window first.
//
// A response table, in the window's source file:
//
//   class TWin : public TWindow {
//       HV_DECLARE_RESPONSE_TABLE(TWin);
//       void ButtonPressed(TMessage& msg);
//       void NewFile(TMessage& msg);
//   };
//   HV_BEGIN_RESPONSE_TABLE(TWin, TWindow)
//       HV_MESSAGE(WM_USER + 1, ButtonPressed)
//       HV_COMMAND(101, NewFile)
//   HV_END_RESPONSE_TABLE;
//
// A message found in no table of the class chain goes to DefaultProcessing,
// the built-in behaviour (painting through Paint, closing, scrolling through
// the scroller, routing menu commands). A handler may call
// DefaultProcessing(msg) itself to add to the built-in behaviour.
#pragma once

#include "platform/WinDef.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

struct TMessage {
    HWND Receiver = 0;
    UINT Message = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
    WORD LParamLo() const { return LOWORD(DWORD(LParam)); }
    WORD LParamHi() const { return HIWORD(DWORD(LParam)); }
};

class TWindow;
class TApplication;
namespace win {
struct WindowInternals;
struct EditInternals;
} // namespace win

// --- response tables ---------------------------------------------------------
struct TResponseEntry {
    enum Kind : uint8_t {
        End,
        Message,   // a message number
        Command,   // WM_COMMAND from a menu (low word of lParam 0)
        ChildNotify, // WM_COMMAND from a child control with this id
    };
    Kind kind;
    UINT number;
    void (*handler)(TWindow*, TMessage&);
};

struct TResponseTable {
    const TResponseTable* base;
    const TResponseEntry* entries; // ends with an End entry
};

namespace detail {
template <class T, void (T::*F)(TMessage&)>
void ResponseThunk(TWindow* w, TMessage& m) {
    (static_cast<T*>(w)->*F)(m);
}
} // namespace detail

#define HV_DECLARE_RESPONSE_TABLE(cls)                                                                               \
public:                                                                                                              \
    const ::hv::TResponseTable* GetResponseTable() const override;                                                   \
    static const ::hv::TResponseTable& ResponseTable()

#define HV_BEGIN_RESPONSE_TABLE(cls, base)                                                                           \
    const ::hv::TResponseTable* cls::GetResponseTable() const { return &cls::ResponseTable(); }                      \
    const ::hv::TResponseTable& cls::ResponseTable() {                                                               \
        using ThisClass = cls;                                                                                       \
        using BaseClass = base;                                                                                      \
        static const ::hv::TResponseEntry entries[] = {
#define HV_MESSAGE(num, fn)                                                                                          \
    {::hv::TResponseEntry::Message, UINT(num), &::hv::detail::ResponseThunk<ThisClass, &ThisClass::fn>},
#define HV_COMMAND(id, fn)                                                                                           \
    {::hv::TResponseEntry::Command, UINT(id), &::hv::detail::ResponseThunk<ThisClass, &ThisClass::fn>},
#define HV_CHILD_NOTIFY(id, fn)                                                                                      \
    {::hv::TResponseEntry::ChildNotify, UINT(id), &::hv::detail::ResponseThunk<ThisClass, &ThisClass::fn>},
#define HV_END_RESPONSE_TABLE                                                                                        \
    {::hv::TResponseEntry::End, 0, nullptr}};                                                                        \
    static const ::hv::TResponseTable table{&BaseClass::ResponseTable(), entries};                                   \
    return table;                                                                                                    \
    }                                                                                                                \
    static_assert(true)

// Command ids of the class library's standard menu commands. The edit
// commands reach a focused edit control first.
inline constexpr UINT CM_EDITCUT = 24320;
inline constexpr UINT CM_EDITCOPY = 24321;
inline constexpr UINT CM_EDITPASTE = 24322;
inline constexpr UINT CM_EDITDELETE = 24323;
inline constexpr UINT CM_EDITCLEAR = 24324;
inline constexpr UINT CM_EDITUNDO = 24325;
inline constexpr UINT CM_EXIT = 24340; // closes the main window

// --- scroller ---------------------------------------------------------------------
// Scrolls a window's contents in units. With AutoOrg the drawing origin of
// the paint follows the position (the window draws in document
// coordinates); without it the window works out what is in view from XPos
// and YPos and draws in window coordinates.
class TScroller {
public:
    TScroller(TWindow* window, int xUnit, int yUnit, long xRange, long yRange);
    virtual ~TScroller() = default;

    TWindow* Window;
    long XPos = 0, YPos = 0;     // position in units, 0..XRange / 0..YRange
    long XRange, YRange;         // largest position
    int XUnit, YUnit;            // pixels per unit
    int XLine = 1, YLine = 1;    // units per line step
    int XPage = 1, YPage = 1;    // units per page step (from the client size)
    bool AutoMode = false;       // scroll while dragging outside (not used by the suite)
    bool TrackMode = true;       // follow the thumb while it is dragged
    bool AutoOrg = true;
    bool HasHScrollBar, HasVScrollBar;

    virtual void SetUnits(int xUnit, int yUnit);
    virtual void SetRange(long xRange, long yRange);
    // From the window's client size (called on WM_SIZE).
    virtual void SetPageSize();
    // Gives the window's scroll bars the ranges and positions.
    virtual void SetSBarRange();
    // Moves to the position (clamped to the ranges): the window's pixels are
    // moved and the uncovered part repainted, or the whole window repainted
    // for a jump of a page or more.
    virtual void ScrollTo(long x, long y);
    void ScrollBy(long dx, long dy) { ScrollTo(XPos + dx, YPos + dy); }
    virtual void HScroll(WPARAM code, int thumbPos);
    virtual void VScroll(WPARAM code, int thumbPos);
    virtual void BeginView(HDC dc, PAINTSTRUCT& ps);
    virtual void EndView() {}
    bool IsVisibleRect(long x, long y, long width, long height) const;
};

// --- window ---------------------------------------------------------------------------
struct TWindowAttr {
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = CW_USEDEFAULT, Y = CW_USEDEFAULT; // outer position (parent's client area, or screen)
    int W = CW_USEDEFAULT, H = CW_USEDEFAULT; // outer size
    int Id = 0;
    HMENU Menu;
};

class TWindow {
public:
    // A top-level window (no parent) gets WS_OVERLAPPEDWINDOW and default
    // position and size; a child gets WS_CHILD | WS_VISIBLE at 0, 0, 0 x 0.
    // A window with a parent and WS_POPUP is a pop-up owned by the parent.
    explicit TWindow(TWindow* parent, std::string_view title = {});
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    HWND HWindow = 0; // 0 until created and after destruction
    TWindow* Parent;
    TWindowAttr Attr;
    std::string Title;
    std::unique_ptr<TScroller> Scroller;
    bool AutoDelete = true;
    // A handle the window is to be created with (an addressable one of
    // Platform.h, for windows other programs address); 0 picks a local one.
    HWND WantedHandle = 0;

    virtual std::string GetClassName();
    // Default: CS_HREDRAW | CS_VREDRAW, arrow cursor, white background.
    virtual void GetWindowClass(WNDCLASS& wc);
    virtual const TResponseTable* GetResponseTable() const;
    static const TResponseTable& ResponseTable();

    // Creates the window (and so its children); false when it could not be.
    bool Create();
    // Runs after the window exists, before it is shown: creates the children
    // not yet created and sets the scroll bars from the scroller.
    virtual void SetupWindow();
    // Draws the window; dc is clipped to what needs painting.
    virtual void Paint(HDC dc, PAINTSTRUCT& ps);
    // Asked before the window closes; default: every child can close.
    virtual bool CanClose();
    // Closes the window as the operator's close does: asks CanClose (for the
    // main window, the application's CanClose) and destroys it.
    virtual void CloseWindow();
    // Destroys the window (the object goes when its handlers have returned).
    void Destroy();

    // Dispatch: the response tables, then DefaultProcessing.
    virtual void WndProc(TMessage& msg);
    virtual void DefaultProcessing(TMessage& msg);
    // Built-in handlers DefaultProcessing calls; a derived class may override them.
    virtual void WMPaint(TMessage& msg);
    virtual void WMEraseBkgnd(TMessage& msg);
    virtual void WMSize(TMessage& msg);
    virtual void WMClose(TMessage& msg);
    virtual void WMDestroy(TMessage& msg);
    virtual void WMHScroll(TMessage& msg);
    virtual void WMVScroll(TMessage& msg);
    virtual void WMCommand(TMessage& msg);
    // A menu command no table of this window handles (CM_EXIT closes the main window).
    virtual void DefCommandProc(TMessage& msg);

    // Tries the tables of this window for a menu command; true when handled.
    bool DispatchCommand(UINT id, TMessage& msg);

    void Show(int cmdShow);
    LRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    BOOL PostMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void Invalidate(bool erase = true);
    void InvalidateRect(const RECT& rect, bool erase = true);
    void UpdateWindow();
    void SetCaption(std::string_view title);
    int GetId() const { return Attr.Id; }
    TWindow* ChildWithId(int id) const;
    const std::vector<TWindow*>& Children() const { return children_; }
    TApplication* GetApplication() const;

    // The object of a window of this program, or nullptr.
    static TWindow* FromHandle(HWND hwnd);

private:
    friend struct win::WindowInternals;
    std::vector<TWindow*> children_;
    int dispatchDepth_ = 0;
    bool deletePending_ = false;
    bool inDestructor_ = false;
};

// --- edit control -------------------------------------------------------------------------
// The multi-line edit control, on the toolkit's plain-text editor. Its text
// reaches the program with CR LF line ends (each counting two characters,
// as in the old control); text set into it may hold CR LF or LF. Typing and
// pasting stop at the text limit less one; SetText is not limited.
class TEdit : public TWindow {
public:
    TEdit(TWindow* parent, int id, std::string_view text, int x, int y, int w, int h, UINT textLimit,
          bool multiline);
    ~TEdit() override;

    std::string GetClassName() override { return "EDIT"; }
    void SetupWindow() override;
    void DefaultProcessing(TMessage& msg) override;

    std::string GetText() const;
    int GetTextLen() const;
    void SetText(std::string_view text);
    void Insert(std::string_view text); // replaces the selection
    void SetTextLimit(UINT limit);
    UINT GetTextLimit() const { return textLimit_; }
    void GetSelection(int& start, int& end) const;
    void SetSelection(int start, int end);
    int GetNumLines() const;
    bool IsModified() const;
    void ClearModify();
    bool CanUndo() const;
    void Undo();
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelection();
    void Clear();
    void SetFont(HFONT font);
    HFONT GetFont() const { return font_; }

    // Command ids 24320..24325 (CM_EDITCUT ... CM_EDITUNDO); true when handled.
    bool HandleEditCommand(UINT id);

private:
    friend struct win::EditInternals;
    std::string initial_;
    UINT textLimit_;
    bool multiline_;
    HFONT font_;
    void* impl_ = nullptr; // the toolkit's editor, owned by the layer
};

// --- input dialog -------------------------------------------------------------------------------
// The one-line input dialog: caption, prompt, an edit field pre-filled with
// the buffer and limited to maxChars characters, OK and Cancel.
class TInputDialog {
public:
    TInputDialog(TWindow* parent, std::string_view caption, std::string_view prompt, std::string& buffer,
                 size_t maxChars = 80);
    virtual ~TInputDialog() = default;
    // IDOK (the buffer holds the text entered) or IDCANCEL (unchanged).
    int Execute();

    TWindow* Parent;
    std::string Caption;
    std::string Prompt;
    std::string& Buffer;
    size_t MaxChars;
};

// --- application --------------------------------------------------------------------------------
class TApplication {
public:
    explicit TApplication(std::string_view name);
    virtual ~TApplication(); // destroys the windows that are left
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    std::string Name;
    TWindow* MainWindow = nullptr;
    int nCmdShow; // SW_HIDE when started hidden (HV_SHOW=hidden), else SW_SHOWNORMAL
    int Status = 0;

    virtual void InitApplication() {}
    // InitMainWindow, then creates and shows the main window.
    virtual void InitInstance();
    // Makes MainWindow; default: a plain window with the application's name.
    virtual void InitMainWindow();
    // Creates the window of the object; the object, or nullptr (and the object
    // deleted) when it could not be created.
    TWindow* MakeWindow(TWindow* window);
    // Runs the dialog and deletes it; IDOK or IDCANCEL.
    int ExecDialog(TInputDialog* dialog);
    virtual bool CanClose();
    // InitApplication, InitInstance, then the message loop until the main
    // window is closed or the quit message comes; returns the exit code.
    // A quit met inside WinSlice/WinDelay ends here too, so the program's
    // own exit steps after Run still run. SIGINT, SIGTERM and SIGHUP close
    // the main window as the operator would (a second signal quits). With
    // --snapshot=FILE.png on the command line, the windows are written to
    // FILE.png (and FILE-2.png ... for other top-level windows) once the
    // start-up has settled, and the program quits.
    virtual int Run();
    virtual void MessageLoop();
};

// The running application object (set by its constructor).
extern TApplication* Application;

// When the display the windows are on goes away (the X server ended with
// the desktop session), the window system ends the program at once with
// exit code 1: no window can be closed and no exit step after Run runs.
// `steps` run first, once, on the program's thread: what must not be lost
// then and needs no window (the launcher's node logs). Empty: none.
void SetDisplayLostSteps(std::function<void()> steps);

} // namespace hv
