// The host on the desktop toolkit: what its files share. The window system
// reaches it only through platform/win/Host.h; these are for the files of
// this folder and the tests of the platform.
#pragma once

#include "platform/win/Host.h"
#include "platform/win/Window.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

class QMenuBar;
class QWidget;

namespace hv::qt {

using win::WindowRec;

class QtHost final : public win::Host {
public:
    void Start() override;
    bool Offscreen() const override;
    SIZE ScreenSize() const override;
    void Beep() override;
    void ProcessEvents() override;
    void WaitForEvents(int timeoutMs) override;
    void WatchFd(int fd) override;
    void UnwatchFd(int fd) override;

    std::unique_ptr<win::HostWindow> CreateWindow(WindowRec* r) override;
    void ShowWindow(WindowRec* r, bool show) override;
    void PlaceWindow(WindowRec* r) override;
    void SetTitle(WindowRec* r) override;
    void Present(WindowRec* r) override;
    void Activate(WindowRec* r) override;
    void Raise(WindowRec* r) override;
    void Focus(WindowRec* r) override;
    void SetMenuBar(WindowRec* r, const std::vector<win::MenuView>* bar) override;
    void SetWaitCursor(bool wait) override;
    bool Compose(WindowRec* top, std::vector<uint32_t>& pixels, int& width, int& height) override;
    bool WriteSnapshot(WindowRec* top, const std::string& path) override;
    uint16_t LoadIcon(std::string_view name) override;
    std::unique_ptr<win::EditControl> CreateEdit(WindowRec* r, TEdit* owner, bool readOnly, bool multiline) override;

    const win::Font* RealizeFont(const LOGFONT& lf) override;
    int FontGeneration() const override;
    int AddFont(const std::string& path) override;
    bool RemoveFont(const std::string& path) override;

    std::optional<int> AskMessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type) override;
    std::optional<std::string> AskInput(HWND owner, std::string_view caption, std::string_view prompt,
                                        std::string_view text, size_t maxChars) override;
    std::optional<std::string> AskFile(HWND owner, const std::string& title, const std::string& startDir,
                                       const std::vector<win::FileFilter>& filters, int& filterIndex,
                                       const std::string& preset,
                                       const std::function<bool(const std::string&, std::string&)>& accept) override;
    bool AskFont(HWND owner, LOGFONT& lf, bool fromFont, int& pointSize) override;
};

bool Started(); // the toolkit's application object exists

// --- text in code page 1252 ---------------------------------------------------
QString FromCp1252(std::string_view bytes);
std::string ToCp1252(const QString& text); // characters outside the code page become '?'

// --- fonts (Glyphs.cpp) ------------------------------------------------------------
// The toolkit's font a LOGFONT is drawn with.
const QFont& QFontOf(const win::Font* f);
// The pixel size a face is realized at for a cell of `cell` pixels (ascent
// plus descent): found from a measurement or two and kept; and the same by
// trying every size from twice the cell down, for comparison in tests.
int PixelSizeForCell(const QString& family, int cell, const LOGFONT& lf);
int PixelSizeForCellByScan(const QString& family, int cell, const LOGFONT& lf);

// --- top-level windows (TopWindow.cpp) ------------------------------------------------
// The toolkit widget that shows a top-level window's canvas (nullptr: none).
QWidget* CanvasOf(WindowRec* top);
QMenuBar* MenuBarOf(WindowRec* top);
// The toolkit widget of a control (the edit control's editor).
QWidget* ControlWidget(const win::Control* control);
QImage ComposeClient(WindowRec* top);

// --- dialogs (Dialogs.cpp) ------------------------------------------------------------
// The dialogs shown over a toolkit window that is about to go are cancelled
// and taken off it, so they are not destroyed under their wait loops.
void DetachDialogsFrom(QWidget* window);

// --- the window scale (Scale.cpp) ------------------------------------------------------
// Before the application object is made: the screen's ratio in whole steps,
// or HV_SCALE in its place; after it: the toolkit's settings as they were.
void PrepareWindowScale();
void FinishWindowScale();
// A setting that must be a whole number from 1 to 10; a console line says
// when it is not (and it is not used).
std::optional<int> ScaleSetting(const char* name);
// The ratio as a whole number, or 0 when it is none.
int WholeScale(double ratio);
// Every pixel an n x n block.
QImage Enlarge(const QImage& img, int n);
// A surface's pixels as the toolkit's image (no copy: valid while the surface keeps its size).
QImage ImageOf(const win::Surface& s);

} // namespace hv::qt
