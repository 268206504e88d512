// Menu bars built at run time from menu definition files ("HVI_MENU.DAT",
// "INIPULL.DEF"): text files in the layout of a menu resource script, read
// into a RAM file and turned into the window system's menus. Each item's
// command number reaches the owning window as an ordinary menu command.
// The file format is described for operators in docs/menu-files.md.
#pragma once

#include "common/core/RamFile.h"
#include "platform/WinDef.h"

#include <string_view>

namespace hv {

// The RAM file being read while a menu bar is built.
extern FileObj MenuFile;

// Loads the definition file (found without regard to letter case) into a
// RAM file and builds the menu bar from it. A missing or unreadable file
// gives a menu bar without entries; nothing is reported.
void MenuFromFile(HMENU Menu, std::string_view FileName);
// Builds the menu bar from the RAM file registered under Name (after
// ClearMenu), then closes that RAM file.
void MenuFromRam(HMENU Menu, std::string_view Name);
// Deletes the first 26 entries of the menu bar, popups included; entries
// beyond the 26th stay.
void ClearMenu(HMENU Menu);

} // namespace hv
