// The INI editor's main window: one multi-line text area in Courier New and
// a menu bar read from "INIPULL.DEF" in the folder of key HVUtilDir, so an
// operator can rearrange or translate the menus.
#pragma once

#include "platform/CommDlg.h"
#include "platform/OWL.h"

#include <string>

namespace hv {

// The menu commands of the window (the numbers INIPULL.DEF uses). The class
// library's own commands work too: 24340 closes the window, and the edit
// commands 24320..24325 reach the text area while it has the focus.
inline constexpr UINT CM_INI_NEW = 101;
inline constexpr UINT CM_INI_OPEN = 102;
inline constexpr UINT CM_INI_SAVE = 103;
inline constexpr UINT CM_INI_SAVEAS = 104;
inline constexpr UINT CM_INI_EXIT = 124;

inline constexpr int kIniTextAreaId = 999;
inline constexpr int kIniWinWidth = 635;
inline constexpr int kIniWinHeight = 460;
inline constexpr std::string_view kIniMenuFile = "INIPULL.DEF";
// The dialogs' filter, "|" standing for the ends of its strings.
inline constexpr std::string_view kIniFilter = "Init Files|*.ini|";
inline constexpr std::string_view kIniOpenTitle = "Open Folder File";
inline constexpr std::string_view kIniSaveTitle = "Save Folder File";

// The main window object, TWin as the editor's programmers named it; its
// own namespace keeps it apart from the other programs' TWin.
namespace ini {

class TWin : public TWindow {
    HV_DECLARE_RESPONSE_TABLE(TWin);

public:
    explicit TWin(TWindow* parent);
    ~TWin() override;

    std::string GetClassName() override { return "HV_UTILWIN"; }
    void GetWindowClass(WNDCLASS& wc) override;
    void SetupWindow() override;
    void WMSize(TMessage& msg) override;
    // Closing the window (and so the program) first offers to save changed
    // text; false when the operator keeps the window open.
    bool CanClose() override;

    void NewFile(TMessage& msg);
    void OpenFile(TMessage& msg);
    void SaveFile(TMessage& msg);
    void SaveAs(TMessage& msg);
    void DoExit(TMessage& msg);

    // Opens a file as a confirmed open dialog does. False, with the text and
    // the file name unchanged and the reason shown, when it cannot be read.
    bool LoadFile(const std::string& path);
    // Saves the text to FileName. False, with the file on disk unchanged and
    // the reason shown, when it cannot be saved whole.
    bool SaveIt();
    // True when the text differs from the text as it was last opened, saved
    // or started anew.
    bool TextChanged() const;

    // A file named on the command line, opened once the window is set up
    // (HV_INI [CFG=home] [file]).
    std::string OpenAtStart;

    TEdit* ScrollArea = nullptr; // the text area
    HFONT FontHandle;            // Courier New, owned by the window
    std::string FileName;        // full path; empty for a new file
    // The text came from a file the text area cannot hold whole; it is shown
    // for reading and never saved.
    bool ReadOnly = false;
    std::string ReadOnlyWhy;

private:
    // Before an action that replaces the text or ends the program: changed
    // text gives the question "Save changes to NAME?". Yes saves first (a
    // save that fails, or whose name dialog is cancelled, stops the action),
    // No drops the changes, Cancel stops the action. True when the action
    // may go on; unchanged text asks nothing.
    bool SaveChangesFirst();
    // Save (to FileName, or under a name asked for) and Save As; true when
    // the text was saved.
    bool SaveToName();
    bool SaveUnderNewName();
    void TextIsSaved() { SavedText_ = ScrollArea->GetText(); }

    std::string SavedText_; // the text as last opened, saved or started anew
    // Both dialogs: filter, start folder (always the launcher directory),
    // buffer and title.
    OPENFILENAME DialogSetup(std::string_view title) const;
    void ShowMessage(const std::string& text) const;
    // Puts a text area for `readOnly` in place, keeping font and size; the
    // control's read-only style is fixed when it is created.
    void MakeTextArea(bool readOnly, std::string_view text);
    void FitTextArea();
};

} // namespace ini
} // namespace hv
