#include "common/gui/PullMan.h"

#include "common/core/TarnStr.h"
#include "platform/WinUser.h"

#include <string>

namespace hv {

FileObj MenuFile = nullptr;

namespace {

// The four words are found anywhere in a line, in upper case only.
bool Has(const std::string& line, std::string_view word) { return line.find(word) != std::string::npos; }

// From the character after the first double quote, at most 128 characters,
// cut at the first double quote among them. A text whose closing quote is
// missing keeps all of those characters.
std::string Quoted(const std::string& line) {
    size_t q = line.find('"');
    if (q == std::string::npos)
        return {};
    std::string t = line.substr(q + 1, 128);
    size_t e = t.find('"');
    if (e != std::string::npos)
        t.resize(e);
    return t;
}

void ReplaceFirst(std::string& s, std::string_view what, std::string_view with) {
    size_t p = s.find(what);
    if (p != std::string::npos)
        s.replace(p, what.size(), with);
}

void AddItem(HMENU popup, const std::string& line) {
    std::string text = Quoted(line);
    // "\a" is the right-alignment mark inside an item, "\t" starts the
    // column of shortcut text; only the first of each is replaced.
    ReplaceFirst(text, "\\a", "\b");
    ReplaceFirst(text, "\\t", "\t");
    // The number is the field after the line's first comma (a comma inside
    // the quotes shifts it); anything but spaces after the next comma greys
    // the item.
    size_t comma = line.find(',');
    std::string rest = comma == std::string::npos ? std::string() : line.substr(comma + 1);
    UINT id = uint16_t(RipNum(rest));
    bool greyed = rest.find_first_not_of(' ') != std::string::npos;
    AppendMenu(popup, MF_STRING | (greyed ? MF_GRAYED : 0), id, text);
}

void BuildPopup(HMENU parent, const std::string& title, bool help) {
    HMENU popup = CreatePopupMenu();
    AppendMenu(parent, MF_STRING | MF_POPUP, popup, help ? "\b" + title : title);
    std::string line;
    // Up to the END of this popup, or the end of the file; the last line is
    // read too when the file does not end with a line break.
    for (;;) {
        MenuFile->RF_ReadLn(line);
        if (Has(line, "END"))
            return;
        if (Has(line, "POPUP"))
            BuildPopup(popup, Quoted(line), Has(line, "HELP"));
        if (Has(line, "MENUITEM")) {
            if (Has(line, "SEPARATOR"))
                AppendMenu(popup, MF_SEPARATOR, 0, "");
            else if (line.find('"') != std::string::npos)
                AddItem(popup, line);
        }
        if (MenuFile->RF_EOF())
            return;
    }
}

} // namespace

void ClearMenu(HMENU Menu) {
    for (int i = 0; i < 26; ++i)
        DeleteMenu(Menu, 0, MF_BYPOSITION);
}

void MenuFromRam(HMENU Menu, std::string_view Name) {
    ClearMenu(Menu);
    MenuFile = GetFileHandle(Name);
    if (!MenuFile)
        return;
    MenuFile->RF_Seek(0);
    std::string line;
    while (!MenuFile->RF_EOF()) {
        MenuFile->RF_ReadLn(line);
        if (Has(line, "POPUP"))
            BuildPopup(Menu, Quoted(line), Has(line, "HELP"));
    }
    RamCloseFile(Name);
    MenuFile = nullptr;
}

void MenuFromFile(HMENU Menu, std::string_view FileName) {
    // Registered under a short name of its own: a registry name holds 64
    // characters, and a path may be longer.
    std::string name = UniqueRamFileName("MENU.DEF.", 100000);
    FileObj f = RamOpenFile(name, 32000, 1, 32000);
    f->RF_LoadFile(FileName);
    MenuFromRam(Menu, name);
}

} // namespace hv
