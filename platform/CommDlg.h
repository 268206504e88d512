// The common dialogs: file open and save, and the font dialog.
//
// Strings are whole std::strings (a path is never cut to a buffer size). The
// filter list is the old form: pairs of a display name and its patterns,
// each ended by a zero byte, the list ended by an extra zero byte
// ("Standard Import\0*.bbs;*.\0All\0*.*\0\0"; a std::string holds the zero
// bytes when built with its length, or by turning '|' into '\0' as the
// programs do). Patterns have DOS meaning without regard to letter case:
// "*." is a name without an extension.
//
// When HV_DIALOG_ANSWERS names a file, the dialog takes its answer from the
// next line instead of asking a person: a path for a file dialog (relative
// to the initial directory), "Face,Height,Weight,Italic" for the font dialog;
// an empty line, the line "<cancel>", an exhausted file, or no file on the
// offscreen platform cancel it. Every dialog is also written to standard
// error.
#pragma once

#include "platform/WinDef.h"
#include "platform/WinGdi.h"

#include <string>

namespace hv {

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_NOVALIDATE = 0x00000100;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
inline constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;

struct OPENFILENAME {
    HWND hwndOwner = 0;
    std::string lpstrFilter;     // "Name\0pat;pat\0...\0"
    DWORD nFilterIndex = 1;      // 1-based; the chosen one on return
    std::string lpstrFile;       // in: preset name; out: the chosen full path
    std::string lpstrFileTitle;  // out: the chosen name without its directory
    std::string lpstrInitialDir; // empty: the working directory
    std::string lpstrTitle;      // empty: "Open" or "Save As"
    DWORD Flags = 0;
    std::string lpstrDefExt;     // added to a name typed without an extension
    WORD nFileOffset = 0;        // out: where the name starts in lpstrFile
    WORD nFileExtension = 0;     // out: where its extension starts (0: none)
};

// TRUE with the chosen file, FALSE when cancelled. OFN_FILEMUSTEXIST and
// OFN_PATHMUSTEXIST refuse names that do not exist (found case-insensitively,
// and returned in their spelling on disk); OFN_OVERWRITEPROMPT asks before an
// existing file is chosen for saving (the question is a message box, which
// takes the next answer). The working directory never changes, with or
// without OFN_NOCHANGEDIR.
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);

inline constexpr DWORD CF_SCREENFONTS = 0x00000001;
inline constexpr DWORD CF_PRINTERFONTS = 0x00000002;
inline constexpr DWORD CF_BOTH = 0x00000003;
inline constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
inline constexpr DWORD CF_EFFECTS = 0x00000100;
inline constexpr DWORD CF_FORCEFONTEXIST = 0x00010000;

struct CHOOSEFONT {
    HWND hwndOwner = 0;
    LOGFONT* lpLogFont = nullptr; // in (with CF_INITTOLOGFONTSTRUCT) and out
    int iPointSize = 0;           // out: tenths of a point (at 96 pixels per inch)
    DWORD Flags = 0;
    COLORREF rgbColors = 0;
};

// TRUE when a font was chosen: lfFaceName, lfHeight (cell height in
// pixels), lfWeight and lfItalic of *lpLogFont are replaced by the choice.
BOOL ChooseFont(CHOOSEFONT* cf);

} // namespace hv
