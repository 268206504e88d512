// The host: what the window system asks of the desktop it runs on. The
// window system keeps every window, message, surface, menu and timer itself
// and draws every pixel of a client area; a host shows the top-level windows
// (their pictures composed from the surfaces), hands the operator's input to
// the window system (platform/win/Input.h), draws glyphs, asks the operator
// in dialogs and waits for events and descriptors. A host may read the
// window records (platform/win/Window.h) it is handed.
//
// Two hosts: the desktop toolkit's (platform/qt/) and one without a desktop
// (platform/headless/: no window shows, text has metrics but no pixels,
// every dialog is cancelled), which HV_HOST=headless chooses.
#pragma once

#include "platform/WinGdi.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hv {
class TEdit;
}

namespace hv::win {

struct WindowRec;
struct Surface;

// A font as the host draws it: one LOGFONT realized, kept for the program's
// life (a font resource added or removed realizes new ones).
class Font {
public:
    virtual ~Font() = default;
    virtual const LOGFONT& Logical() const = 0; // what it was realized from
    virtual int Cell() const = 0;               // ascent plus descent
    virtual void Metrics(TEXTMETRIC* tm) const = 0;
    virtual int Width(std::string_view text) const = 0;
    // The glyph pixels of the text with the cell's top left at (x, y), row by row as spans.
    virtual void Glyphs(int x, int y, std::string_view text, const std::function<void(int y, int x0, int x1)>& span) const = 0;
};

// The host's window of a top-level window (it goes with the window).
class HostWindow {
public:
    virtual ~HostWindow() = default;
};

// A toolkit control that stands for a child window (the edit control).
class Control {
public:
    virtual ~Control() = default;
    virtual void Place(const RECT& inCanvas, bool visible) = 0; // in its top-level window's canvas
    virtual void Focus() = 0;
};

// The edit control; positions and lengths count a line end as two characters.
class EditControl : public Control {
public:
    enum class Command { Undo, Cut, Copy, Paste, DeleteSelection, Clear };
    virtual std::string Text() const = 0; // with CR LF line ends
    virtual int Length() const = 0;
    virtual void SetText(std::string_view text) = 0;
    virtual void Insert(std::string_view text) = 0; // replaces the selection
    virtual void GetSelection(int& start, int& end) const = 0;
    virtual void SetSelection(int start, int end) = 0;
    virtual int Lines() const = 0;
    virtual bool Modified() const = 0;
    virtual void ClearModified() = 0;
    virtual bool CanUndo() const = 0;
    virtual void Do(Command command) = 0;
    virtual void SetFont(const LOGFONT& lf) = 0;
};

// One entry of a menu bar as the host shows it (the window system keeps the menus).
struct MenuView {
    std::string text; // code page 1252; a backspace starts the shortcut column
    UINT id = 0;
    bool separator = false, popup = false, enabled = true, checked = false;
    bool rightAligned = false;  // on the menu bar: at its right end
    std::vector<MenuView> items; // a popup's
};

struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
};

class Host {
public:
    virtual ~Host() = default;

    // --- start-up, the screen, waiting ---------------------------------------------------
    virtual void Start() = 0; // once, before anything else is asked of it
    virtual bool Offscreen() const = 0; // nobody sees the windows (tests, runs without a display)
    virtual SIZE ScreenSize() const = 0; // {0, 0} when the host cannot tell
    virtual void Beep() = 0;
    // What the desktop has for us now (input, window manager events), without waiting.
    virtual void ProcessEvents() = 0;
    // The same, waiting for the first event or watched descriptor, at most timeoutMs (-1: no bound).
    virtual void WaitForEvents(int timeoutMs) = 0;
    // The next time fd is readable the host calls FdReadable(fd) once (platform/win/Loop.h).
    virtual void WatchFd(int fd) = 0;
    virtual void UnwatchFd(int fd) = 0;

    // --- top-level windows -------------------------------------------------------------------
    virtual std::unique_ptr<HostWindow> CreateWindow(WindowRec* r) = 0;
    virtual void ShowWindow(WindowRec* r, bool show) = 0;
    virtual void PlaceWindow(WindowRec* r) = 0; // after its outer size, frame or menu bar changed
    virtual void SetTitle(WindowRec* r) = 0;
    virtual void Present(WindowRec* r) = 0; // its surfaces, frames or scroll bars show new pixels
    virtual void Activate(WindowRec* r) = 0;
    virtual void Raise(WindowRec* r) = 0;
    virtual void Focus(WindowRec* r) = 0; // the keyboard to the window (or to its control)
    // The menu bar of a top-level window; nullptr: none.
    virtual void SetMenuBar(WindowRec* r, const std::vector<MenuView>* bar) = 0;
    virtual void SetWaitCursor(bool wait) = 0;
    // The client area of a top-level window as it shows, child windows and controls composed in.
    virtual bool Compose(WindowRec* top, std::vector<uint32_t>& pixels, int& width, int& height) = 0;
    virtual bool WriteSnapshot(WindowRec* top, const std::string& path) = 0; // a PNG file
    virtual uint16_t LoadIcon(std::string_view name) = 0; // 0: the program has no such picture
    virtual std::unique_ptr<EditControl> CreateEdit(WindowRec* r, TEdit* owner, bool readOnly, bool multiline) = 0;

    // --- glyphs --------------------------------------------------------------------------------
    virtual const Font* RealizeFont(const LOGFONT& lf) = 0;
    virtual int FontGeneration() const = 0; // changes when a font resource is added or removed
    virtual int AddFont(const std::string& path) = 0; // the faces added, 0 for none
    virtual bool RemoveFont(const std::string& path) = 0;

    // --- dialogs a person answers (nothing: cancelled, or ended from outside) --------------------
    virtual std::optional<int> AskMessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type) = 0;
    virtual std::optional<std::string> AskInput(HWND owner, std::string_view caption, std::string_view prompt,
                                                std::string_view text, size_t maxChars) = 0;
    // `accept` takes a typed path (true: `chosen` is the file; false: the dialog goes on).
    virtual std::optional<std::string> AskFile(HWND owner, const std::string& title, const std::string& startDir,
                                               const std::vector<FileFilter>& filters, int& filterIndex,
                                               const std::string& preset,
                                               const std::function<bool(const std::string& typed, std::string& chosen)>& accept) = 0;
    // `lf` changed to the operator's choice; `fromFont`: the dialog opens on it.
    virtual bool AskFont(HWND owner, LOGFONT& lf, bool fromFont, int& pointSize) = 0;
};

// The host of this program, chosen at first use (HV_HOST=headless: the one without a desktop).
Host& TheHost();
Host& DesktopHost();
Host& HeadlessHost();

} // namespace hv::win
