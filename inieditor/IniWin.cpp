/*
 * Runs the editor window: menu commands load, save or clear the one text area, and the window
 * keeps the file name, the read-only state and a copy of the text as last saved. Comparing that
 * copy with the control tells whether there are changes to ask about, and each command that would
 * lose them asks first. Both ways of saving end in SaveIt, which writes to FileName. Whatever
 * replaces the text must then call TextIsSaved, or the new text would count as changed.
 */
#include "inieditor/IniWin.h"

#include "common/core/HvIni.h"
#include "common/gui/PullMan.h"
#include "common/gui/W_Draw.h"
#include "inieditor/IniText.h"

namespace hv::ini {

HV_BEGIN_RESPONSE_TABLE(TWin, TWindow)
    HV_COMMAND(CM_INI_NEW, NewFile)
    HV_COMMAND(CM_INI_OPEN, OpenFile)
    HV_COMMAND(CM_INI_SAVE, SaveFile)
    HV_COMMAND(CM_INI_SAVEAS, SaveAs)
    HV_COMMAND(CM_INI_EXIT, DoExit)
HV_END_RESPONSE_TABLE;

namespace {
std::string WithoutTrailingSeparator(std::string dir) {
    // A lone "/" stays, since without it the root directory would become an empty name.
    if (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    return dir;
}
} // namespace

TWin::TWin(TWindow* parent) : TWindow(parent, kIniNewCaption) {
    Attr.W = kIniWinWidth;
    Attr.H = kIniWinHeight;
    ScrollArea = new TEdit(this, kIniTextAreaId, "", 0, 0, 535, 325, kIniTextLimit, true);
    Attr.Menu = CreateMenu();
    MenuFromFile(Attr.Menu, HV_GetDir("HVUtilDir") + std::string(kIniMenuFile));
}

TWin::~TWin() {
    if (FontHandle)
        DeleteObject(FontHandle);
}

void TWin::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    wc.style = CS_BYTEALIGNWINDOW | CS_BYTEALIGNCLIENT | CS_DBLCLKS;
    wc.hbrBackground = HBRUSH{};
    wc.hCursor = HCURSOR{};
    wc.hIcon = LoadIcon(HINSTANCE{}, "ICON_HVLOGO");
}

void TWin::SetupWindow() {
    TWindow::SetupWindow();
    // The font must be there before OpenAtStart is loaded, because a file that opens for reading
    // only gets a new control, which is given this font.
    FontHandle = GetFontHandleCour();
    ScrollArea->SetFont(FontHandle);
    FitTextArea();
    SetFocus(ScrollArea->HWindow);
    // The empty text becomes the saved one first, so a start file that cannot be read leaves
    // nothing to ask about.
    TextIsSaved();
    if (!OpenAtStart.empty())
        LoadFile(OpenAtStart);
}

bool TWin::CanClose() { return TWindow::CanClose() && SaveChangesFirst(); }

// Compares whole texts, so an edit typed and then taken back counts as no change.
bool TWin::TextChanged() const { return ScrollArea && ScrollArea->GetText() != SavedText_; }

bool TWin::SaveChangesFirst() {
    if (!TextChanged())
        return true;
    // Any answer but Yes or No stops the action and keeps the text. After Yes, the result of the
    // save decides.
    switch (MessageBox(HWindow, IniSaveChangesQuestion(FileName), kIniEditorTitle, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: return SaveToName();
    case IDNO: return true;
    default: return false;
    }
}

void TWin::WMSize(TMessage& msg) {
    TWindow::WMSize(msg);
    FitTextArea();
}

// The text area fills the client area with its own border just outside it.
void TWin::FitTextArea() {
    RECT rc;
    // A size message may come before the text area has a window, hence the checks. A client area
    // of 600 by 400 gives a control of 602 by 402 placed at -1, -1.
    if (ScrollArea && ScrollArea->HWindow && GetClientRect(HWindow, &rc))
        MoveWindow(ScrollArea->HWindow, -1, -1, rc.right + 2, rc.bottom + 2, TRUE);
}

void TWin::MakeTextArea(bool readOnly, std::string_view text) {
    // ReadOnly still describes the control in place, so callers must set it only after this call.
    // Set earlier, it would match the argument and the old control would stay with the wrong
    // style.
    if (readOnly == ReadOnly && ScrollArea) {
        ScrollArea->SetText(text);
        return;
    }
    if (ScrollArea)
        ScrollArea->Destroy();
    ScrollArea = new TEdit(this, kIniTextAreaId, text, 0, 0, 535, 325, kIniTextLimit, true);
    if (readOnly)
        ScrollArea->Attr.Style |= ES_READONLY;
    ScrollArea->Create();
    ScrollArea->SetFont(FontHandle);
    FitTextArea();
}

void TWin::ShowMessage(const std::string& text) const {
    MessageBox(HWindow, text, kIniEditorTitle, MB_OK | MB_ICONEXCLAMATION);
}

OPENFILENAME TWin::DialogSetup(std::string_view title) const {
    OPENFILENAME ofn;
    ofn.hwndOwner = HWindow;
    ofn.lpstrFilter = std::string(kIniFilter);
    for (char& c : ofn.lpstrFilter)
        if (c == '|')
            c = '\0';
    ofn.nFilterIndex = 1;
    ofn.lpstrInitialDir = WithoutTrailingSeparator(HV_GetDir("HVLAUNCHDIR"));
    ofn.lpstrTitle = std::string(title);
    return ofn;
}

void TWin::NewFile(TMessage&) {
    if (!SaveChangesFirst())
        return;
    FileName.clear();
    MakeTextArea(false, "");
    ReadOnly = false;
    ReadOnlyWhy.clear();
    SetCaption(kIniNewCaption);
    SetFocus(ScrollArea->HWindow);
    TextIsSaved();
}

void TWin::OpenFile(TMessage&) {
    if (!SaveChangesFirst())
        return;
    OPENFILENAME ofn = DialogSetup(kIniOpenTitle);
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (GetOpenFileName(&ofn))
        LoadFile(ofn.lpstrFile);
}

bool TWin::LoadFile(const std::string& path) {
    IniFileText file;
    std::string error;
    if (!ReadIniFile(path, file, error)) {
        ShowMessage(IniOpenErrorMessage(path, error));
        return false;
    }
    FileName = path;
    MakeTextArea(file.ReadOnly, file.Text);
    ReadOnly = file.ReadOnly;
    ReadOnlyWhy = file.Why;
    // Takes the text back from the control rather than from file.Text, so a difference made by the
    // control itself does not count as an edit.
    TextIsSaved();
    SetFocus(ScrollArea->HWindow);
    SetCaption(IniCaption(FileName));
    if (ReadOnly)
        ShowMessage(IniReadOnlyMessage(FileName, ReadOnlyWhy));
    return true;
}

bool TWin::SaveIt() {
    if (ReadOnly) {
        ShowMessage(IniReadOnlyMessage(FileName, ReadOnlyWhy));
        return false;
    }
    std::string error;
    if (!WriteIniFile(FileName, ScrollArea->GetText(), error)) {
        ShowMessage(IniSaveErrorMessage(FileName, error));
        return false;
    }
    TextIsSaved();
    SetFocus(ScrollArea->HWindow);
    SetCaption(IniCaption(FileName));
    return true;
}

void TWin::SaveFile(TMessage&) { SaveToName(); }

void TWin::SaveAs(TMessage&) { SaveUnderNewName(); }

bool TWin::SaveToName() { return FileName.empty() ? SaveUnderNewName() : SaveIt(); }

bool TWin::SaveUnderNewName() {
    // A text that cannot be saved is refused before a name is asked for.
    if (ReadOnly) {
        ShowMessage(IniReadOnlyMessage(FileName, ReadOnlyWhy));
        return false;
    }
    OPENFILENAME ofn = DialogSetup(kIniSaveTitle);
    ofn.lpstrFile = IniPresetName(FileName);
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetSaveFileName(&ofn))
        return false;
    // A failed save keeps the name the text had, so caption and name agree.
    const std::string previous = FileName;
    // SaveIt writes to FileName and names it in its messages, so the new name has to be in place
    // before the call.
    FileName = ofn.lpstrFile;
    if (SaveIt())
        return true;
    FileName = previous;
    return false;
}

void TWin::DoExit(TMessage&) {
    // PostQuitMessage ends the message loop without asking the window to close, so the question is
    // put here and not left to CanClose.
    if (SaveChangesFirst())
        PostQuitMessage(0);
}

} // namespace hv::ini
