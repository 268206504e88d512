// The multi-line edit control: line ends, the text limit, the edit
// commands routed from the window's menu, the clipboard; and menus.
#include "Fixture.h"

#include "platform/qt/QtHost.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QWidget>

namespace hv::test {
namespace {

// A window whose menu commands 101 and cut are its own too.
class EditorWin : public ScriptWindow {
    // Pairs with the table after the class, which sends the two command numbers to the two members
    // below.
    HV_DECLARE_RESPONSE_TABLE(EditorWin);

public:
    using ScriptWindow::ScriptWindow;
    // Each counter tells whether a command got as far as the window or was taken by the edit
    // control before it.
    int cuts = 0, news = 0;
    void CmCut(TMessage&) { ++cuts; }
    void CmNew(TMessage&) { ++news; }
};
HV_BEGIN_RESPONSE_TABLE(EditorWin, ScriptWindow)
    HV_COMMAND(CM_EDITCUT, CmCut)
    HV_COMMAND(101, CmNew)
HV_END_RESPONSE_TABLE;

// Opens an editor window with the edit control as its child and gives the control the focus, as
// the command tests depend on where the focus is.
class EditTest : public HarnessTest {
protected:
    void SetUp() override {
        HarnessTest::SetUp();
        win = new EditorWin(nullptr, "Harborvue INI Editor - NEW FILE", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0,
                            635, 460);
        // Made before the window is created, so that win->Create() creates the control along with
        // it and edit->HWindow is ready for SetFocus.
        edit = new TEdit(win, 999, "", 0, 0, 535, 325, 32000, true);
        ASSERT_TRUE(win->Create());
        SetFocus(edit->HWindow);
        harness::RunUntilIdle();
    }
    // Posts the command as a menu choice would arrive and drains the queue, so the effect can be
    // checked as soon as this returns.
    void Command(UINT id) {
        PostMessage(win->HWindow, WM_COMMAND, WPARAM(id), 0);
        harness::RunUntilIdle();
    }
    EditorWin* win;
    TEdit* edit;
};

TEST_F(EditTest, TextComesOutWithCrLfAndLineEndsCountTwice) {
    // One line end is a bare LF and the other a CR LF; both must come out as CR LF.
    edit->SetText("[LOAD]\nNODE1=HVSRV\r\nlast");
    EXPECT_EQ(edit->GetText(), "[LOAD]\r\nNODE1=HVSRV\r\nlast");
    // Each line end counts as two characters, which makes 25 in all, the length of the string
    // GetText returns.
    EXPECT_EQ(edit->GetTextLen(), 6 + 2 + 11 + 2 + 4);
    EXPECT_EQ(edit->GetNumLines(), 3);
    // Bytes of code page 1252 and a CR that ends no line come back unchanged;
    // the text ends at a zero byte.
    const std::string bytes = std::string("a\x80\x81\xE9\rb\r\n") + std::string(1, '\0') + "gone";
    edit->SetText(bytes);
    EXPECT_EQ(edit->GetText(), std::string("a\x80\x81\xE9\rb\r\n"));
    EXPECT_EQ(GetWindowText(edit->HWindow), edit->GetText());
    // Covers the bytes 0x81 and 0xE9, so positions count one for each byte of the text that was
    // set.
    edit->SetSelection(2, 4);
    int s = 0, e = 0;
    edit->GetSelection(s, e);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 4);
}

TEST_F(EditTest, EveryByteButZeroComesBackAsItWasSet) {
    std::string bytes;
    // The counter is an int, because an unsigned char would wrap from 255 to 0 and the loop would
    // not end. CR and LF are left out, since a bare LF would come back as CR LF; the pair is added
    // after the loop instead.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            bytes += char(b);
    bytes += "\r\nend";
    edit->SetText(bytes);
    EXPECT_EQ(edit->GetText(), bytes);
}

TEST_F(EditTest, TypingAndPastingStopAtTheLimit) {
    edit->SetTextLimit(10);
    // 14 characters are typed against a limit of 10, and the first 9 are kept.
    harness::TypeIntoEdit(edit, "abcdefghijklmn");
    EXPECT_EQ(edit->GetText(), "abcdefghi"); // limit less one
    // Two of the 9 places are taken, so 7 are left for the paste: "1" takes one, the line end two
    // and "2345" four, and "67" is dropped.
    edit->SetText("ab");
    edit->SetSelection(2, 2);
    harness::SetClipboardText("1\r\n234567");
    edit->Paste();
    EXPECT_EQ(edit->GetText(), "ab1\r\n2345"); // the line end counts two
    // Text set by the program is not limited.
    edit->SetText(std::string(40, 'z'));
    // 40 characters stay although the limit is still 10.
    EXPECT_EQ(edit->GetTextLen(), 40);
}

TEST_F(EditTest, EditCommandsFromTheMenuReachTheFocusedControlFirst) {
    edit->SetText("Harborvue");
    edit->SetSelection(0, 5);
    Command(CM_EDITCUT);
    // The cut takes positions 0 to 5, "Harbo", and leaves the other four characters.
    EXPECT_EQ(edit->GetText(), "rvue");
    EXPECT_EQ(harness::ClipboardText(), "Harbo");
    // Undo brings the text back but leaves the clipboard as it is, so the paste below still has
    // "Harbo" to insert.
    Command(CM_EDITUNDO);
    EXPECT_EQ(edit->GetText(), "Harborvue");
    // An empty selection at the end of the nine characters, so the paste appends and replaces
    // nothing.
    edit->SetSelection(9, 9);
    Command(CM_EDITPASTE);
    EXPECT_EQ(edit->GetText(), "HarborvueHarbo");
    edit->SetSelection(0, 6);
    Command(CM_EDITCOPY);
    // Removes the six selected characters without touching the clipboard, which keeps "Harbor"
    // from the copy before.
    Command(CM_EDITDELETE);
    EXPECT_EQ(edit->GetText(), "vueHarbo");
    EXPECT_EQ(harness::ClipboardText(), "Harbor");
    // Nothing is selected at this point, so clear empties the whole text where delete takes out a
    // selection.
    Command(CM_EDITCLEAR);
    EXPECT_EQ(edit->GetText(), "");
    EXPECT_EQ(win->cuts, 0); // the control took it
    Command(101);
    EXPECT_EQ(win->news, 1); // other numbers go on to the window
    // Moving the focus off the control is what changes the route: the same cut command now ends in
    // the window's own response table.
    SetFocus(win->HWindow);
    Command(CM_EDITCUT);
    EXPECT_EQ(win->cuts, 1); // without the focus the window has it
}

TEST_F(EditTest, ControlFollowsMoveWindowAndShowsInTheSnapshot) {
    edit->SetText("KEY=VALUE");
    RECT c;
    GetClientRect(win->HWindow, &c);
    // One pixel further out on each side, so that the control's border falls outside the client
    // area and its inside fills it.
    MoveWindow(edit->HWindow, -1, -1, c.right + 2, c.bottom + 2, TRUE);
    RECT r;
    GetClientRect(edit->HWindow, &r);
    // The control was made 535 wide, so a width above 600 shows that the move reached it.
    EXPECT_GT(r.right, 600);
    harness::Image img = harness::Composed(win->HWindow);
    // Just pure black counts. Smoothed edges of letters come out grey, so the check asks for a few
    // dark pixels in the top left corner and not for an exact number.
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            dark += img.At(x, y) == RGB(0, 0, 0);
    EXPECT_GT(dark, 10); // the text is in the picture
}

// The lines of the edit control are as far apart as its font's cell: the
// INI editor's Courier New of 18 pixels shows 23 lines in its window.
TEST_F(EditTest, LinesAreTheFontsCellApart) {
    HFONT cour = CreateFont(18, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, "Courier New");
    edit->SetFont(cour);
    std::string text;
    // 40 lines are more than the window can show, so the count of visible lines is set by the
    // height and not by the text.
    for (int i = 1; i <= 40; ++i)
        text += "Line" + std::to_string(i) + "=" + std::to_string(i * 7) + "\r\n";
    edit->SetText(text);
    MoveWindow(edit->HWindow, -1, -1, 627 + 2, 415 + 2, TRUE); // the INI editor's client area
    harness::RunUntilIdle();
    // Line positions are read from the Qt widget behind the control, reached through the engine's
    // record of the window handle.
    auto* w = qobject_cast<QPlainTextEdit*>(qt::ControlWidget(win::FindRec(edit->HWindow)->control.get()));
    ASSERT_NE(w, nullptr);
    QTextCursor c(w->document());
    std::vector<int> tops;
    for (QTextBlock b = w->document()->begin(); b.isValid(); b = b.next()) {
        c.setPosition(b.position());
        // The top is in viewport coordinates, so it can be compared with the viewport's height
        // further down.
        tops.push_back(w->cursorRect(c).top());
    }
    // The text ends with a line end, so there is an empty block after the 40 lines; hence at least
    // 40 and not exactly 40.
    ASSERT_GE(tops.size(), 40u);
    for (size_t i = 1; i < 40; ++i)
        EXPECT_EQ(tops[i] - tops[i - 1], 18) << i;
    int shown = 0;
    // A line counts as soon as its top is inside, even if its foot is cut off. 23 lines of 18
    // pixels take 414 of the 415 pixels of the client area.
    for (int top : tops)
        shown += top < w->viewport()->height();
    EXPECT_EQ(shown, 23);
    DeleteObject(cour);
}

class MenuTest : public HarnessTest {};

// The toolkit's menu bar is the design's 18 pixels, and its titles show.
TEST_F(MenuTest, TheMenuBarIsEighteenPixelsHighWithEveryTitleShown) {
    auto* w = new ScriptWindow(nullptr, "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    HMENU bar = CreateMenu();
    for (const char* title : {"&File", "&Tools", "&Mode", "&Icon"}) {
        HMENU pop = CreatePopupMenu();
        AppendMenu(pop, MF_STRING, 101, "&New");
        AppendMenu(bar, MF_POPUP, pop, title);
    }
    // The menu is complete before it is attached, and it is attached before Create, so the window
    // comes up with its bar.
    w->Attr.Menu = bar;
    ASSERT_TRUE(w->Create());
    harness::RunUntilIdle();
    RECT r;
    GetClientRect(w->HWindow, &r);
    QWidget* top = qt::CanvasOf(win::FindRec(w->HWindow))->window();
    // The toolkit's window is the client area plus the menu bar and nothing else; the caption is
    // no part of this height.
    EXPECT_EQ(top->height(), r.bottom + 18);
    auto* qbar = top->findChild<QMenuBar*>();
    ASSERT_NE(qbar, nullptr);
    EXPECT_EQ(qbar->height(), 18);
    ASSERT_EQ(qbar->actions().size(), 4);
    for (QAction* a : qbar->actions()) {
        const QRect g = qbar->actionGeometry(a);
        EXPECT_FALSE(g.isEmpty()) << a->text().toStdString();
        // QRect::bottom() is the last row inside the rectangle, so a title that fills the 18 rows
        // from 0 to 17 gives 17.
        EXPECT_LE(g.bottom(), 17) << a->text().toStdString();
    }
}

TEST_F(MenuTest, ChecksGreysAndDeletesByCommandOrPosition) {
    HMENU bar = CreateMenu();
    HMENU draw = CreatePopupMenu();
    HMENU frames = CreatePopupMenu();
    // Builds three levels, bar, draw and frames, so that the calls on the bar below have to search
    // downwards for 400 and 250.
    AppendMenu(frames, MF_STRING, 250, "&Bevel");
    AppendMenu(draw, MF_STRING | MF_CHECKED, 400, "&Draw");
    AppendMenu(draw, MF_STRING, 405, "&Edit");
    AppendMenu(draw, MF_SEPARATOR, 0, "");
    AppendMenu(draw, MF_POPUP, frames, "&Frames");
    AppendMenu(bar, MF_POPUP, draw, "&Modes");
    // The separator and the popup count as items like the two commands.
    EXPECT_EQ(GetMenuItemCount(draw), 4);
    EXPECT_EQ(GetMenuItemID(draw, 0), 400u);
    // An item that opens a popup has no command number, and 0xFFFF says so.
    EXPECT_EQ(GetMenuItemID(draw, 3), 0xFFFFu);
    EXPECT_EQ(GetSubMenu(draw, 3), frames);
    // The return value is the state before the call: 400 was appended checked, so clearing it
    // returns MF_CHECKED.
    EXPECT_EQ(CheckMenuItem(bar, 400, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(bar, 250, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED); // found in a cascade
    EXPECT_TRUE(GetMenuState(frames, 250, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(draw, 400, MF_BYCOMMAND) & MF_CHECKED);
    // No item has this number at any level, and all bits set tells that apart from an unchecked
    // item, which gives 0.
    EXPECT_EQ(CheckMenuItem(bar, 999, MF_BYCOMMAND), 0xFFFFFFFFu);
    EnableMenuItem(bar, 405, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_TRUE(GetMenuState(draw, 405, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(GetMenuString(draw, 1, MF_BYPOSITION), "&Edit");
    EXPECT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION)); // the popup and its cascade go with it
    EXPECT_EQ(GetMenuItemCount(bar), 0);
    // -1 means the handle is no longer a menu, while the 0 above means a live menu with no items.
    EXPECT_EQ(GetMenuItemCount(draw), -1);
    EXPECT_EQ(GetMenuItemCount(frames), -1);
    // This bar was not attached to a window, so the test has to destroy it itself.
    DestroyMenu(bar);
}

TEST_F(MenuTest, AttachingAMenuBarShrinksTheClientArea) {
    auto* w = new ScriptWindow(nullptr, "m", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300, 200);
    ASSERT_TRUE(w->Create());
    RECT r;
    GetClientRect(w->HWindow, &r);
    // The window is 200 high with 19 for the caption and 2 for the border, which leaves 179; the
    // menu bar later takes 18 more, down to 161.
    EXPECT_EQ(r.bottom, 200 - 19 - 2);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING | MF_CHECKED, 410, "&Grid");
    AppendMenu(bar, MF_POPUP, file, "&File");
    ASSERT_TRUE(SetMenu(w->HWindow, bar));
    GetClientRect(w->HWindow, &r);
    EXPECT_EQ(r.bottom, 200 - 19 - 18 - 2);
    EXPECT_EQ(GetMenu(w->HWindow), bar);
    // The path {0} picks the first popup of the bar as the toolkit shows it, so this reads the Qt
    // menu and not the HMENU.
    std::vector<harness::MenuEntry> items = harness::ToolkitMenu(w->HWindow, {0});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].checked);
    // The change is made on the menu handle, and the toolkit's copy must follow without another
    // SetMenu.
    CheckMenuItem(bar, 410, MF_BYCOMMAND | MF_UNCHECKED);
    EXPECT_FALSE(harness::ToolkitMenu(w->HWindow, {0})[0].checked);
    DestroyWindow(w->HWindow); // the menu goes with the window
    EXPECT_EQ(GetMenuItemCount(bar), -1);
}

// The toolkit menus that exist for the program's windows, open or not.
size_t ToolkitMenuObjects() {
    // The search goes down through all levels, and a menu that is a window itself is counted too,
    // so one menu can count twice. The number is meant for comparing before and after, not as an
    // exact count.
    size_t n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += size_t(w->findChildren<QMenu*>().size()) + (qobject_cast<QMenu*>(w) ? 1 : 0);
    return n;
}

TEST_F(MenuTest, RebuildingTheMenuBarKeepsOneSetOfToolkitMenus) {
    auto* w = new ScriptWindow(nullptr, "menus", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300, 200);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU frames = CreatePopupMenu();
    AppendMenu(frames, MF_STRING, 250, "Bevel");
    AppendMenu(file, MF_STRING, 101, "&New");
    AppendMenu(file, MF_STRING | MF_POPUP, frames, "Frames");
    AppendMenu(bar, MF_STRING | MF_POPUP, file, "&File");
    HMENU help = CreatePopupMenu();
    AppendMenu(help, MF_STRING, 900, "&About");
    AppendMenu(bar, MF_STRING | MF_POPUP | MF_HELP, help, "&Help");
    w->Attr.Menu = bar;
    ASSERT_TRUE(w->Create());
    harness::RunUntilIdle();
    // Stops the test early if the menu was not built, so that the count taken next is a real
    // starting point.
    ASSERT_EQ(harness::ToolkitMenu(w->HWindow, {0}).size(), 2u);
    const size_t menus = ToolkitMenuObjects();
    // The bar has three popups, file, frames and help, so fewer than three objects would mean that
    // they are not being found.
    ASSERT_GE(menus, 3u);
    for (int i = 0; i < 50; ++i) {
        // Neither call names MF_BYPOSITION, so the numbers are command numbers, and 250 is found
        // inside the cascade. In the last round i is 49, which is odd, so 101 ends up checked.
        CheckMenuItem(bar, 101, (i % 2) ? MF_CHECKED : MF_UNCHECKED);
        EnableMenuItem(bar, 250, (i % 3) ? MF_GRAYED : MF_ENABLED);
        // Drained in each round, so that the menu is brought up to date 50 times and not once for
        // all the changes together.
        harness::RunUntilIdle();
    }
    EXPECT_EQ(ToolkitMenuObjects(), menus);
    std::vector<harness::MenuEntry> items = harness::ToolkitMenu(w->HWindow, {0});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].checked);
    EXPECT_TRUE(items[1].submenu);
    // Has to be an ASSERT, as the next line indexes the second entry, the help menu appended with
    // MF_HELP.
    ASSERT_EQ(harness::ToolkitMenuBar(w->HWindow).size(), 2u);
    EXPECT_TRUE(harness::ToolkitMenuBar(w->HWindow)[1].rightAligned);
}

} // namespace
} // namespace hv::test
