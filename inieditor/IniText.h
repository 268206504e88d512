// What the INI editor puts into its text area from a file's bytes, and what
// it writes back.
//
// The host's INI files are CR LF text, one byte per character; every program
// reads them line by line. The editor keeps every byte as it was (128 to 255
// included) and saves with CR LF line ends, so an unchanged file comes back
// byte for byte. The text area holds at most 31999 characters (a CR LF
// counts two); a file that it cannot hold whole is opened for reading only
// and is never saved cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hv {

inline constexpr unsigned kIniTextLimit = 32000;   // the text area's limit
inline constexpr size_t kIniMaxText = kIniTextLimit - 1; // characters it holds
inline constexpr size_t kIniReadBuffer = 48000;    // most bytes ever read of a file

inline constexpr std::string_view kIniEditorTitle = "Harborvue INI Editor";
inline constexpr std::string_view kIniCaptionPrefix = "Harborvue INI Editor - ";
inline constexpr std::string_view kIniNewCaption = "Harborvue INI Editor - NEW FILE";

// A file as opened for the text area.
struct IniFileText {
    std::string Text;      // what goes into the text area
    bool ReadOnly = false; // the file cannot be saved whole from this editor
    std::string Why;       // why not ("it is longer than 31999 characters")
};

// Reads at most kIniReadBuffer bytes of the file (found without regard to
// letter case). The text ends before a zero byte. ReadOnly is set when the
// text is not the whole file, or when it is longer than the text area holds
// once saved with CR LF line ends. False, with `error` saying why ("No such
// file or directory"), when the file cannot be read; `out` is then untouched.
bool ReadIniFile(std::string_view path, IniFileText& out, std::string& error);

// The bytes the text area's text is saved as: every line end becomes CR LF
// (an LF alone gets its CR; a CR already followed by LF, or a CR alone,
// stays as it is); every other byte is kept.
std::string IniFileBytes(std::string_view text);

// True when the text can be saved whole (at most kIniMaxText bytes once
// saved).
bool IniTextFits(std::string_view text);

// Writes the text's bytes over the file through a temporary file renamed
// into place, so a failed save leaves the old file as it was. False, with
// `error` saying why, when it could not be written; a text that does not fit
// is refused and nothing is written.
bool WriteIniFile(std::string_view path, std::string_view text, std::string& error);

// "Harborvue INI Editor - " and the file's name without its directory, in
// upper case; the new-file caption for an empty name.
std::string IniCaption(std::string_view fileName);

// The file name as offered again by the save dialog: its directory as it is,
// its name in upper case.
std::string IniPresetName(std::string_view fileName);

// Message box texts, naming the file.
// "Save changes to HV_CFG.INI?" (the name as the caption shows it), or to
// "the new file" when it has no name yet.
std::string IniSaveChangesQuestion(std::string_view fileName);
std::string IniReadOnlyMessage(std::string_view fileName, std::string_view why);
std::string IniOpenErrorMessage(std::string_view fileName, std::string_view reason);
std::string IniSaveErrorMessage(std::string_view fileName, std::string_view reason);

} // namespace hv
