// Dialogs answered without a person: message boxes, the input dialog, the
// file dialogs with their filters and checks, the font dialog.
#include "Fixture.h"

#include "tests/common/core/TempDir.h"

#include <unistd.h>

namespace hv::test {
namespace {

// Drives dialogs in two ways and checks what each returns, what it stores and what it logs. In the
// tests up to the second include block, answers are queued with SetDialogAnswers before the dialog
// call, since the call itself takes the next answer and returns with the outcome. The later tests
// switch interactive dialogs on, post a message first and then open the dialog, so that the
// handler finds a real Qt widget and works it. The harness is started and reset around each test,
// so queued answers, the log and the interactive switch are set up anew in each one.
class DialogTest : public HarnessTest {};

// Columns: box type, the answer line (none: the answers are exhausted), the result.
struct BoxCase {
    // Just the button set; the test adds the icon flag itself, so a case need not carry it.
    UINT type;
    std::vector<std::string> answers;
    int result;
};
// Goes through DialogTest so that the harness starts and resets around each parameter set as well
// as around plain tests.
class BoxTest : public DialogTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxTest, AnswerBecomesTheButton) {
    // Queued before the call, because MessageBox does not return until it has its outcome.
    harness::SetDialogAnswers(GetParam().answers);
    EXPECT_EQ(MessageBox(0, "Abandon current graphic?", "New Design", GetParam().type | MB_ICONEXCLAMATION),
              GetParam().result);
    // Has to be an ASSERT, as the next line indexes the first entry. It also shows that a box is
    // logged when no answer was left for it.
    ASSERT_EQ(harness::DialogLog().size(), 1u);
    EXPECT_NE(harness::DialogLog()[0].find("MessageBox \"New Design\": Abandon current graphic?"), std::string::npos);
}

// "no" and " ok " show that case and outer blanks do not matter when an answer is matched to a
// button. With no answer the result depends on the button set: IDCANCEL where there is a Cancel
// button, IDNO for Yes/No, and IDOK where OK is the sole button.
INSTANTIATE_TEST_SUITE_P(Boxes, BoxTest,
                         ::testing::Values(BoxCase{MB_YESNO, {"Yes"}, IDYES}, BoxCase{MB_YESNO, {"no"}, IDNO},
                                           BoxCase{MB_YESNO, {"Cancel"}, IDNO}, // no such button: cancelled
                                           BoxCase{MB_YESNO, {}, IDNO}, BoxCase{MB_OK, {}, IDOK},
                                           BoxCase{MB_OKCANCEL, {}, IDCANCEL}, BoxCase{MB_OKCANCEL, {" ok "}, IDOK},
                                           BoxCase{MB_YESNOCANCEL, {"Cancel"}, IDCANCEL},
                                           BoxCase{MB_RETRYCANCEL, {"Retry"}, IDRETRY}));

TEST_F(DialogTest, AnswersAreTakenInOrderOnePerDialog) {
    harness::SetDialogAnswers({"No", "Yes"});
    EXPECT_EQ(MessageBox(0, "first", "A", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(0, "second", "B", MB_YESNO), IDYES);
    // The two answers are used up by now, so this box falls back to IDNO, yet it still adds the
    // third log entry.
    EXPECT_EQ(MessageBox(0, "third", "C", MB_YESNO), IDNO);
    EXPECT_EQ(harness::DialogLog().size(), 3u);
}

TEST_F(DialogTest, InputDialog) {
    auto* owner = MakeTop();
    // One answer for each of the four dialogs below, in order: a plain text, a cancel, a text 10
    // characters too long for the field, and an empty text.
    harness::SetDialogAnswers({"Welcome to the host", "<cancel>", std::string(90, 'x'), ""});
    std::string text = "old";
    EXPECT_EQ(TInputDialog(owner, "Harborvue Designer - Caption", "Display Text:", text).Execute(), IDOK);
    EXPECT_EQ(text, "Welcome to the host");
    // A cancel must leave the caller's string alone, so the text of the first dialog is still
    // there afterwards.
    EXPECT_EQ(TInputDialog(owner, "Harborvue Designer - Caption", "Display Text:", text).Execute(), IDCANCEL);
    EXPECT_EQ(text, "Welcome to the host");
    // The two dialogs above ran through Execute with no application object; the two below go
    // through ExecDialog of one.
    EXPECT_EQ(Application, nullptr);
    TApplication app("C_test");
    EXPECT_EQ(app.ExecDialog(new TInputDialog(owner, "C", "P", text, 80)), IDOK);
    EXPECT_EQ(text, std::string(80, 'x')); // the field takes 80 characters
    // The queue still holds the empty string here, which counts as OK with an empty text, unlike
    // the file dialogs, where an empty answer gives FALSE.
    EXPECT_EQ(app.ExecDialog(new TInputDialog(owner, "C", "P", text, 80)), IDOK);
    EXPECT_EQ(text, ""); // an empty text is an answer too
    EXPECT_NE(harness::DialogLog()[0].find("InputDialog \"Harborvue Designer - Caption\": Display Text:"),
              std::string::npos);
}

// Gives each test a folder of its own with three names: one with an upper-case extension, one
// without an extension, and one that the first filter leaves out.
class FileDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        dir.write("LIST.BBS", "a");
        dir.write("Files", "b");
        dir.write("other.txt", "c");
        char buf[4096];
        // Noted before a dialog runs, both to check that opening a file leaves the folder alone
        // and to go back to it in TearDown.
        cwd = ::getcwd(buf, sizeof buf);
    }
    // The working directory belongs to the whole process, so it is put back here in case a dialog
    // moved it; otherwise the tests that follow would start elsewhere.
    void TearDown() override {
        EXPECT_EQ(::chdir(cwd.c_str()), 0);
        DialogTest::TearDown();
    }
    // Builds a fresh structure on each call, so that a result left by one dialog cannot pass for
    // the result of the next.
    OPENFILENAME Open() {
        OPENFILENAME ofn;
        // The bars stand in for zero bytes, because a literal with zeros in it would be cut at the
        // first one when turned into a std::string. The loop makes two pairs of it: "Standard
        // Import" with "*.bbs;*." and "All" with "*.*", each part ended by a zero.
        std::string filter = "Standard Import|*.bbs;*.|All|*.*|";
        for (char& c : filter)
            if (c == '|')
                c = '\0';
        ofn.lpstrFilter = filter;
        ofn.lpstrInitialDir = dir.dir();
        ofn.lpstrTitle = "File to Import";
        ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
        return ofn;
    }
    hvtest::TempDir dir;
    std::string cwd;
};

TEST_F(FileDialogTest, OpenFindsTheFileWithoutRegardToCase) {
    harness::SetDialogAnswers({"list.bbs"});
    OPENFILENAME ofn = Open();
    ASSERT_TRUE(GetOpenFileName(&ofn));
    // The answer was "list.bbs", so the path must be built from the name found in the folder and
    // not from the answer.
    EXPECT_EQ(ofn.lpstrFile, dir / "LIST.BBS");
    EXPECT_EQ(ofn.lpstrFileTitle, "LIST.BBS");
    // Both offsets count from the start of the full path: nFileOffset is where the name begins,
    // and nFileExtension is the character after the dot, here five further on.
    EXPECT_EQ(ofn.lpstrFile.substr(ofn.nFileOffset), "LIST.BBS");
    EXPECT_EQ(ofn.lpstrFile.substr(ofn.nFileExtension), "BBS");
    char buf[4096];
    EXPECT_EQ(std::string(::getcwd(buf, sizeof buf)), cwd); // the working directory stays
    EXPECT_NE(harness::DialogLog()[0].find("GetOpenFileName \"File to Import\""), std::string::npos);
}

TEST_F(FileDialogTest, MissingFilesAndCancelsReturnFalse) {
    // Four ways to fail: a missing file, an empty answer, a cancel and a missing folder. The call
    // after the loop is the fifth, with nothing left in the queue.
    harness::SetDialogAnswers({"NOSUCH.BBS", "", "<cancel>", "nodir/x.bbs"});
    for (int i = 0; i < 4; ++i) {
        OPENFILENAME ofn = Open();
        EXPECT_FALSE(GetOpenFileName(&ofn)) << i;
        EXPECT_TRUE(ofn.lpstrFile.empty());
    }
    OPENFILENAME ofn = Open();
    EXPECT_FALSE(GetOpenFileName(&ofn)); // answers exhausted
    EXPECT_NE(harness::DialogLog()[0].find("File not found"), std::string::npos);
}

TEST_F(FileDialogTest, SaveAsksBeforeReplacingAnExistingFile) {
    // Each question takes the next answer.
    harness::SetDialogAnswers({"other.txt", "No", dir / "OTHER.TXT", "Yes", "new.ini"});
    OPENFILENAME ofn = Open();
    // OFN_FILEMUSTEXIST is left out so that a new name can be chosen, and OFN_OVERWRITEPROMPT
    // brings up the question about an existing one.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // Takes two answers, "other.txt" and then "No" to the question, and the refusal makes the
    // whole call fail.
    EXPECT_FALSE(GetSaveFileName(&ofn));
    // Takes the full path in capitals and then "Yes". The question comes up because the name
    // matches other.txt whatever its case.
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(ofn.lpstrFile, dir / "other.txt"); // the spelling on disk
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(ofn.lpstrFile, dir / "new.ini");
    int boxes = 0;
    // Each comparison adds 1 or 0. The first two calls ask and the third does not, since new.ini
    // is not there yet, which makes 2.
    for (const std::string& line : harness::DialogLog())
        boxes += line.find("already exists") != std::string::npos;
    EXPECT_EQ(boxes, 2);
}

TEST_F(DialogTest, FontDialog) {
    harness::SetDialogAnswers({"Arial, 20, 700, 1", "Arial,big,700,0", "<cancel>"});
    LOGFONT lf;
    lf.lfFaceName = "Times New Roman";
    lf.lfHeight = 16;
    CHOOSEFONT cf;
    // The same structure goes in as the starting font and comes back as the choice, so lf can be
    // read directly after each call.
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    ASSERT_TRUE(ChooseFont(&cf));
    EXPECT_EQ(lf.lfFaceName, "Arial");
    EXPECT_EQ(lf.lfHeight, 20);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    // "big" is no number, so the answer as a whole is refused and the dialog ends as if cancelled.
    EXPECT_FALSE(ChooseFont(&cf)); // not Face,Height,Weight,Italic
    EXPECT_FALSE(ChooseFont(&cf));
    EXPECT_EQ(lf.lfFaceName, "Arial");
}

// No answers are queued at all, so this pins the state the harness starts in: a dialog returns its
// cancel result at once instead of waiting for someone.
TEST_F(DialogTest, WithoutAnswersOffscreenDialogsAreCancelled) {
    EXPECT_EQ(MessageBox(0, "text", "caption", MB_YESNO), IDNO);
    std::string text = "keep";
    EXPECT_EQ(TInputDialog(nullptr, "c", "p", text).Execute(), IDCANCEL);
    EXPECT_EQ(text, "keep");
}

} // namespace
} // namespace hv::test

// The dialogs a person sees: worked from a handler that runs while the
// dialog is open, which shows that the queue keeps flowing meanwhile.
#include <QApplication>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace hv::test {
namespace {

class PersonTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        harness::SetInteractiveDialogs(true);
        win = MakeTop();
        // Lets the messages of the window's creation run out first, before a test hangs its
        // handler on the window.
        harness::RunUntilIdle();
    }
    // While the dialog is open, `work` runs from a posted message.
    void WhileOpen(std::function<void(QWidget*)> work) {
        // The handler keeps its own copy of the work, so a lambda passed in as a temporary is
        // still there when the message arrives. A later call replaces the handler.
        win->onMessage = [this, work](TMessage& m) {
            if (m.Message != WM_USER + 9)
                return false;
            // True just when a modal dialog was up as the message arrived, which proves that the
            // dialog's own loop delivered it.
            ranInside = QApplication::activeModalWidget() != nullptr;
            work(QApplication::activeModalWidget());
            return true;
        };
        // Posted and not sent: a sent message would run the handler right here, before the test
        // has opened its dialog. The posted one waits until the dialog's loop fetches it.
        PostMessage(win->HWindow, WM_USER + 9, 0, 0);
    }
    ScriptWindow* win = nullptr;
    bool ranInside = false;
};

TEST_F(PersonTest, MessageBoxKeepsTheQueueFlowing) {
    WhileOpen([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // The cast gives null both for no dialog and for one of another class, so this one check
        // covers both. A failed ASSERT leaves the lambda, not the test.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("New Design"));
        EXPECT_EQ(box->text(), QStringLiteral("Abandon current graphic?"));
        // The click ends the box, which lets the MessageBox call below return IDYES.
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(MessageBox(win->HWindow, "Abandon current graphic?", "New Design", MB_YESNO | MB_ICONEXCLAMATION), IDYES);
    EXPECT_TRUE(ranInside);
}

TEST_F(PersonTest, InputDialogTakesWhatIsTypedUpToItsLength) {
    WhileOpen([](QWidget* w) {
        ASSERT_NE(w, nullptr);
        auto* edit = w->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("old"));
        // The dialog below is given no length, so 80 is what it uses by default.
        EXPECT_EQ(edit->maxLength(), 80);
        edit->setText(QStringLiteral("Caf\u00e9"));
        // The button is found by part of its text, so a mnemonic mark in front of "OK" does no
        // harm.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text().contains(QStringLiteral("OK")))
                b->click();
    });
    std::string text = "old";
    EXPECT_EQ(TInputDialog(win, "Caption", "Display Text:", text).Execute(), IDOK);
    EXPECT_EQ(text, "Caf\xE9"); // code page 1252
}

TEST_F(PersonTest, FileDialogListsByItsFilterAndChecksTheChoice) {
    hvtest::TempDir dir;
    dir.write("LIST.BBS", "a");
    dir.write("Files", "b");
    dir.write("other.txt", "c");
    // Puts a folder next to the files, so that the list has one to show.
    dir.write("sub/x", "d");
    std::vector<std::string> listed;
    WhileOpen([&](QWidget* w) {
        ASSERT_NE(w, nullptr);
        auto* list = w->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        // The list is read before OK is clicked, while the widget still exists.
        for (int i = 0; i < list->count(); ++i)
            listed.push_back(list->item(i)->text().toStdString());
        w->findChild<QLineEdit*>()->setText(QStringLiteral("list.bbs"));
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text().contains(QStringLiteral("OK")))
                b->click();
    });
    OPENFILENAME ofn;
    // The length is given because the text holds zeros: 15+1 and 8+1 for the first pair, 3+1 and
    // 3+2 for the second, and 1 for the literal's own end make 35.
    ofn.lpstrFilter = std::string("Standard Import\0*.bbs;*.\0All\0*.*\0\0", 35);
    ofn.lpstrInitialDir = dir.dir();
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(ofn.lpstrFile, dir / "LIST.BBS");
    // Folders first, then "*.bbs" and names without an extension, any case.
    EXPECT_EQ(listed, (std::vector<std::string>{"..", "sub", "Files", "LIST.BBS"}));
    EXPECT_TRUE(ranInside);
}

// The font dialog opens on the font's own face (the face the engine draws
// it with), size, weight and italic; OK without a change leaves the font as
// it was, and a change is stored under the design's face names.
TEST_F(PersonTest, FontDialogOpensOnTheFontAndKeepsWhatIsNotChanged) {
    struct Case {
        std::function<void(QFontDialog*)> change;
        std::string face;
        int height; // 0: taller than 16; -1: whatever the new face's size is
        int weight;
    };
    // The machine may draw these faces with substitutes, so the dialog is compared with the family
    // Qt really picks and not with the name asked for.
    const QString serif = QFontInfo(QFont(QStringLiteral("Times New Roman"))).family();
    const QString sans = QFontInfo(QFont(QStringLiteral("Arial"))).family();
    // Nothing changed, size alone changed, family alone changed; in each case the parts not
    // touched must come back as they went in.
    const Case cases[] = {
        {[](QFontDialog*) {}, "Times New Roman", 16, 700},
        {[](QFontDialog* d) {
             QFont f = d->currentFont();
             f.setPointSizeF(f.pointSizeF() + 6);
             d->setCurrentFont(f);
         },
         "Times New Roman", 0, 700},
        {[&](QFontDialog* d) {
             QFont f = d->currentFont();
             f.setFamily(sans);
             d->setCurrentFont(f);
         },
         "Arial", -1, 700},
    };
    for (const Case& c : cases) {
        LOGFONT lf;
        lf.lfFaceName = "Times New Roman";
        lf.lfHeight = 16;
        lf.lfWeight = 700;
        // Filled in by the handler, because the dialog is gone once ChooseFont has returned.
        QFont shown;
        WhileOpen([&](QWidget* w) {
            auto* d = qobject_cast<QFontDialog*>(w);
            ASSERT_NE(d, nullptr);
            // Must be read before the change is made, or it would show the changed font.
            shown = d->currentFont();
            c.change(d);
            d->accept();
        });
        CHOOSEFONT cf;
        cf.hwndOwner = win->HWindow;
        cf.lpLogFont = &lf;
        cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
        ASSERT_TRUE(ChooseFont(&cf));
        EXPECT_EQ(shown.family(), serif);
        EXPECT_TRUE(shown.bold());
        EXPECT_FALSE(shown.italic());
        // A range, since points depend on the face and the screen: 16 pixels are 12 points at 96
        // dots per inch, and less once the cell's leading is taken off.
        EXPECT_GT(shown.pointSizeF(), 8);
        EXPECT_LT(shown.pointSizeF(), 13);
        EXPECT_EQ(lf.lfFaceName, c.face);
        if (c.height > 0) {
            EXPECT_EQ(lf.lfHeight, c.height);
        } else if (c.height == 0) {
            // At 96 dots per inch the added 6 points are 8 pixels, so a height of 16 should end
            // near 24; 20 leaves room for rounding.
            EXPECT_GT(lf.lfHeight, 20);
        }
        EXPECT_EQ(lf.lfWeight, c.weight);
        EXPECT_EQ(lf.lfItalic, 0);
    }
}

} // namespace
} // namespace hv::test
