// Menu definition files: what menu bar a definition gives, as a dump of the
// menu objects, and how the toolkit shows it.
#include "common/gui/PullMan.h"

#include "platform/Testing.h"
#include "tests/common/core/TempDir.h"

#include <gtest/gtest.h>

namespace hv {
namespace {

// Makes control characters visible in a dump. A backslash is doubled so that a real tab, shown as
// \t, differs from a backslash followed by the letter t, shown as \\t. The cases on replaced
// escapes depend on this difference.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\b')
            out += "\\b";
        else if (c == '\t')
            out += "\\t";
        else
            out.push_back(c);
    }
    return out;
}

// One line per entry: POPUP "title" / ITEM id "text" [GRAYED] / SEPARATOR,
// popups' contents indented.
void Dump(HMENU m, int depth, std::string& out) {
    for (int i = 0; i < GetMenuItemCount(m); ++i) {
        out += std::string(size_t(depth) * 2, ' ');
        // Entries are looked up by position, because separators and popups have no command number
        // of their own to ask for.
        UINT state = GetMenuState(m, UINT(i), MF_BYPOSITION);
        std::string text = Escape(GetMenuString(m, UINT(i), MF_BYPOSITION));
        if (state & MF_SEPARATOR) {
            out += "SEPARATOR\n";
        } else if (state & MF_POPUP) {
            out += "POPUP \"" + text + "\"\n";
            // Each level of nesting adds two spaces, so an item in a popup within a popup is
            // indented by four.
            Dump(GetSubMenu(m, i), depth + 1, out);
        } else {
            out += "ITEM " + std::to_string(GetMenuItemID(m, i)) + " \"" + text + "\"" +
                   ((state & MF_GRAYED) ? " GRAYED" : "") + "\n";
        }
    }
}

std::string Dump(HMENU m) {
    std::string out;
    Dump(m, 0, out);
    return out;
}

// Starts the headless window system for each test and resets it afterwards. Build is the short way
// from definition text to dump; tests that need an existing bar or a window call MenuFromFile or
// MenuFromRam themselves.
class PullManTest : public ::testing::Test {
protected:
    void SetUp() override { harness::Start(); }
    void TearDown() override { harness::Reset(); }

    // Builds a fresh menu bar from a definition given in the file's bytes.
    std::string Build(const std::string& definition) {
        dir.write("MENU.DEF", definition);
        HMENU bar = CreateMenu();
        MenuFromFile(bar, dir / "MENU.DEF");
        // The dump is taken before DestroyMenu, which also destroys the popups in the bar and
        // leaves their handles invalid.
        std::string d = Dump(bar);
        DestroyMenu(bar);
        return d;
    }
    hvtest::TempDir dir;
};

// Columns: the definition's lines, the menu bar they give.
struct DefinitionCase {
    // Becomes part of the test's name through the lambda at the end of the list, so it must be
    // unique and hold only letters and digits.
    const char* name;
    std::string definition;
    std::string expected;
};

class DefinitionTest : public PullManTest, public ::testing::WithParamInterface<DefinitionCase> {};

TEST_P(DefinitionTest, GivesTheMenuBar) { EXPECT_EQ(Build(GetParam().definition), GetParam().expected); }

// Keywords count in upper case and anywhere in a line: the END inside SEND closes its popup, and
// the item after it, now outside any popup, is dropped. An item's text comes from the first quotes
// on its line and its number from after the first comma, so the line with popup B and item x gives
// number 9 with the text B. A $ marks hexadecimal: $1F is 16 + 15 = 31. In an item only the first
// \a and the first \t are replaced, by backspace and tab; in a popup title neither is.
INSTANTIATE_TEST_SUITE_P(
    Files, DefinitionTest,
    ::testing::Values(
        DefinitionCase{"TwoPopupsTabHelpAndGreyed",
                       "MAINMENU MENU\r\nBEGIN\r\n"
                       "  POPUP \"&File\"\r\n  BEGIN\r\n"
                       "    MENUITEM \"&Open\\tCtrl+O\", 102\r\n"
                       "    MENUITEM SEPARATOR\r\n"
                       "    MENUITEM \"E&xit\", 124\r\n"
                       "  END\r\n"
                       "  POPUP \"&Help\" HELP\r\n  BEGIN\r\n"
                       "    MENUITEM \"&About\", 900, GRAYED\r\n"
                       "  END\r\nEND\r\n",
                       "POPUP \"&File\"\n  ITEM 102 \"&Open\\tCtrl+O\"\n  SEPARATOR\n  ITEM 124 \"E&xit\"\n"
                       "POPUP \"\\b&Help\"\n  ITEM 900 \"&About\" GRAYED\n"},
        DefinitionCase{"SendEndsThePopup",
                       "POPUP \"Mail\"\r\n MENUITEM \"SEND\", 5\r\n MENUITEM \"After\", 6\r\nEND\r\n",
                       "POPUP \"Mail\"\n"},
        DefinitionCase{"SeparatorInUpperCaseOnly",
                       "POPUP \"P\"\r\n MENUITEM \"NO SEPARATOR HERE\", 1\r\n MENUITEM \"Separator\", 2\r\n"
                       " MENUITEM \"separator\", 3\r\nEND\r\n",
                       "POPUP \"P\"\n  SEPARATOR\n  ITEM 2 \"Separator\"\n  ITEM 3 \"separator\"\n"},
        DefinitionCase{"HexadecimalNumber", "POPUP \"P\"\r\n MENUITEM \"Hex\", $1F\r\nEND\r\n",
                       "POPUP \"P\"\n  ITEM 31 \"Hex\"\n"},
        DefinitionCase{"CommaInTheQuotesShiftsTheFields",
                       "POPUP \"P\"\r\n MENUITEM \"Save, as\", 104\r\nEND\r\n",
                       // The number field is ' as"', which is 0; then " 104" greys it.
                       "POPUP \"P\"\n  ITEM 0 \"Save, as\" GRAYED\n"},
        DefinitionCase{"CascadingPopup",
                       "POPUP \"Draw\"\r\n MENUITEM \"Lines\", 205\r\n POPUP \"Frames\"\r\n"
                       "  MENUITEM \"Bevel\", 250\r\n END\r\n MENUITEM \"Grid\", 410\r\nEND\r\n",
                       "POPUP \"Draw\"\n  ITEM 205 \"Lines\"\n  POPUP \"Frames\"\n    ITEM 250 \"Bevel\"\n"
                       "  ITEM 410 \"Grid\"\n"},
        DefinitionCase{"OnlyFirstEscapesAreReplaced",
                       "POPUP \"P\\t\"\r\n MENUITEM \"A\\aB\\tC\\tD\\aE\", 7\r\nEND\r\n",
                       "POPUP \"P\\\\t\"\n  ITEM 7 \"A\\bB\\tC\\\\tD\\\\aE\"\n"},
        DefinitionCase{"ItemWithoutQuoteAddsNothing",
                       "POPUP \"P\"\r\n MENUITEM 5\r\n MENUITEM \"Ok\", 6\r\nEND\r\n", "POPUP \"P\"\n  ITEM 6 \"Ok\"\n"},
        DefinitionCase{"TextWithoutClosingQuoteIsKept",
                       "POPUP \"P\"\r\n MENUITEM \"Open, 102\r\nEND\r\n", "POPUP \"P\"\n  ITEM 102 \"Open, 102\"\n"},
        DefinitionCase{"MissingEndClosesAtTheEnd",
                       "POPUP \"A\"\r\n MENUITEM \"One\", 1\r\n POPUP \"B\"\r\n MENUITEM \"Two\", 2\r\n",
                       "POPUP \"A\"\n  ITEM 1 \"One\"\n  POPUP \"B\"\n    ITEM 2 \"Two\"\n"},
        DefinitionCase{"LastLineWithoutLineEndIsRead",
                       "POPUP \"A\"\r\n MENUITEM \"One\", 1\r\n MENUITEM \"Two\", 2",
                       "POPUP \"A\"\n  ITEM 1 \"One\"\n  ITEM 2 \"Two\"\n"},
        DefinitionCase{"CommentsNeedNoMarker",
                       "// designer menus\r\nsome text begin\r\nPOPUP \"A\"\r\n a comment\r\n MENUITEM \"One\", 1\r\nEND\r\n"
                       "Popup \"not upper case\"\r\n",
                       "POPUP \"A\"\n  ITEM 1 \"One\"\n"},
        DefinitionCase{"PopupAndItemOnOneLine",
                       "POPUP \"A\"\r\n POPUP \"B\" MENUITEM \"x\", 9\r\n END\r\nEND\r\n",
                       // The nested popup reads to its END; then the same line adds the item.
                       "POPUP \"A\"\n  POPUP \"B\"\n  ITEM 9 \"B\"\n"},
        DefinitionCase{"EmptyFile", "", ""}),
    [](const ::testing::TestParamInfo<DefinitionCase>& i) { return i.param.name; });

TEST_F(PullManTest, MissingFileGivesAnEmptyMenuBar) {
    HMENU bar = CreateMenu();
    // The old entry shows that the bar is cleared even when there is no file to fill it from.
    AppendMenu(bar, MF_STRING, 1, "old");
    MenuFromFile(bar, dir / "NOSUCH.DEF");
    EXPECT_EQ(GetMenuItemCount(bar), 0);
    DestroyMenu(bar);
}

TEST_F(PullManTest, FileIsFoundCaseInsensitivelyAndItsRamFileClosed) {
    // The file is stored in lower case and asked for in upper case; the deeper one below is the
    // other way round.
    dir.write("inipull.def", "POPUP \"&File\"\r\n MENUITEM \"&Open\", 102\r\nEND\r\n");
    HMENU bar = CreateMenu();
    // A path longer than a registry name (64 characters) still works.
    std::string deep = dir.dir() + std::string(70, 'd');
    dir.write(std::string(70, 'd') + "/INIPULL.DEF", "POPUP \"Deep\"\r\nEND\r\n");
    MenuFromFile(bar, dir / "INIPULL.DEF");
    EXPECT_EQ(Dump(bar), "POPUP \"&File\"\n  ITEM 102 \"&Open\"\n");
    MenuFromFile(bar, deep + "/inipull.def");
    // The same bar is filled a second time, and only the new popup is left: each load replaces the
    // entries of the one before.
    EXPECT_EQ(Dump(bar), "POPUP \"Deep\"\n");
    EXPECT_EQ(MenuFile, nullptr);
    DestroyMenu(bar);
}

TEST_F(PullManTest, FromRamClosesTheRamFileAndClearReplacesOnly26Entries) {
    HMENU bar = CreateMenu();
    // Each entry's number equals its position from 0, so the dump shows which ones were cleared: 0
    // to 25 go, 26 and 27 stay.
    for (int i = 0; i < 28; ++i)
        AppendMenu(bar, MF_STRING, UINT(i), "E" + std::to_string(i));
    FileObj f = RamOpenFile("MY.MENU", 256, 1, 1000);
    f->RF_WriteLn("POPUP \"Own\"");
    f->RF_WriteLn(" MENUITEM \"One\", 1");
    f->RF_WriteLn("END");
    MenuFromRam(bar, "MY.MENU");
    // The test never closes the RAM file itself. MenuFromRam does, and the name is then no longer
    // registered, so f is not used after that call.
    EXPECT_EQ(FindFile("MY.MENU"), kNotRegistered);
    // Entries 27 and 28 were beyond the cleared ones and stay before the new popup.
    EXPECT_EQ(Dump(bar), "ITEM 26 \"E26\"\nITEM 27 \"E27\"\nPOPUP \"Own\"\n  ITEM 1 \"One\"\n");
    DestroyMenu(bar);
}

TEST_F(PullManTest, ToolkitMenuBarRightAlignsHelpAndShowsTheShortcutColumn) {
    dir.write("M.DEF", "POPUP \"&File\"\r\n MENUITEM \"&Open\\tCtrl+O\", 102\r\n MENUITEM SEPARATOR\r\n"
                       " MENUITEM \"&Print\", 103, GRAYED\r\nEND\r\nPOPUP \"&Help\" HELP\r\n"
                       " MENUITEM \"&About\\aF1\", 900\r\nEND\r\n");
    auto* w = new TWindow(nullptr, "menus");
    w->Attr.Style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    w->Attr.W = 300;
    w->Attr.H = 200;
    w->Attr.Menu = CreateMenu();
    // The menu is filled before Create, so the window comes up with its bar complete.
    MenuFromFile(w->Attr.Menu, dir / "M.DEF");
    ASSERT_TRUE(w->Create());
    std::vector<harness::MenuBarEntry> bar = harness::ToolkitMenuBar(w->HWindow);
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_EQ(bar[0].title, "&File");
    EXPECT_FALSE(bar[0].rightAligned);
    // In the menu object this title begins with a backspace character, which HELP put there. The
    // toolkit turns it into right alignment and leaves it out of the title shown.
    EXPECT_EQ(bar[1].title, "&Help");
    EXPECT_TRUE(bar[1].rightAligned);
    // The list gives the popup's position in the bar: 0 is File, 1 is Help.
    std::vector<harness::MenuEntry> file = harness::ToolkitMenu(w->HWindow, {0});
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[0].text, "&Open");
    EXPECT_EQ(file[0].shortcut, "Ctrl+O");
    EXPECT_TRUE(file[1].separator);
    EXPECT_FALSE(file[2].enabled);
    std::vector<harness::MenuEntry> help = harness::ToolkitMenu(w->HWindow, {1});
    ASSERT_EQ(help.size(), 1u);
    // The \a in the definition became a backspace character, and the toolkit splits off the
    // shortcut there just as it does at the tab in Open.
    EXPECT_EQ(help[0].shortcut, "F1");
    // Choosing delivers the command number; a greyed item cannot be chosen.
    EXPECT_TRUE(harness::ChooseMenuItem(w->HWindow, 900));
    EXPECT_FALSE(harness::ChooseMenuItem(w->HWindow, 103));
    // The log starts after the choice and still catches the command, because the message is only
    // delivered while RunUntilIdle runs. A single record also shows that the greyed item sent
    // nothing.
    harness::StartMessageLog({WM_COMMAND});
    harness::RunUntilIdle();
    std::vector<harness::MsgRecord> log = harness::StopMessageLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].wParam, 900);
    EXPECT_EQ(log[0].hwnd, w->HWindow);
}

} // namespace
} // namespace hv
