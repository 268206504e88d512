// The dialogs a person answers, on the toolkit: message box, one-line
// input, file open and save, and the font dialog. Each is modal for the
// operator but keeps the window system's queue flowing (a non-blocking
// toolkit dialog with the window system's wait loop around it).
#include "platform/qt/QtHost.h"

#include "common/core/Paths.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Loop.h"
#include "platform/win/Stop.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace hv::qt {

using namespace hv::win;

namespace {

// The widget a dialog is parented to: the owner's top window, or the application's main window
// when the handle has no record. Null leaves the dialog without a parent.
QWidget* OwnerWidget(HWND owner) {
    WindowRec* r = TopOf(FindRec(owner));
    if (!r)
        if (Application && Application->MainWindow)
            r = FindRec(Application->MainWindow->HWindow);
    QWidget* c = CanvasOf(r);
    return c ? c->window() : nullptr;
}

// The toolkit dialogs whose wait loops run, innermost last.
struct OpenDialog {
    QDialog* dlg = nullptr;
    // Set by DetachDialogsFrom while the nested loop runs; RunDialog's wait condition reads it.
    bool cancelled = false;
};
// The entries point into the stack frames of running RunDialog calls, so each must leave the list
// before its frame ends.
std::vector<OpenDialog*>& OpenDialogs() {
    static std::vector<OpenDialog*> v;
    return v;
}

// Runs the loop for a toolkit dialog (already opened) until `done`; false
// when it ended otherwise: cancelled (a stop request, its owner going) or
// the quit request. The dialog is then hidden.
bool RunDialog(QDialog& dlg, const std::function<bool()>& done) {
    // A dialog that waits again after a question of its own (a file dialog
    // after its "File not found." box) when a stop request came meanwhile.
    if (StopCancelsDialogs()) {
        dlg.hide();
        return false;
    }
    OpenDialog open{&dlg};
    OpenDialogs().push_back(&open);
    // Takes the entry out on every way out of this function, an exception included. It searches by
    // pointer, so it does not depend on the entry being last.
    struct Unlist {
        OpenDialog* o;
        ~Unlist() {
            auto& v = OpenDialogs();
            v.erase(std::remove(v.begin(), v.end(), o), v.end());
        }
    } unlist{&open};
    // Cancellation also satisfies the wait condition, so the loop can end as Done for a cancelled
    // dialog; hence the second look at `cancelled` below.
    const ModalEnd end = RunModal([&] { return open.cancelled || done(); });
    if (end != ModalEnd::Done || open.cancelled) {
        dlg.hide();
        return false;
    }
    return true;
}

// Opens a toolkit dialog and runs it until it finishes; false when it was
// cancelled from outside or the quit request came meanwhile.
bool WaitForDialog(QDialog& dlg, bool& finished) {
    // Connected before open() so that the signal cannot be missed. It comes for acceptance and
    // rejection alike, so `finished` says only that the dialog closed; the callers ask the dialog
    // how.
    QObject::connect(&dlg, &QDialog::finished, [&finished](int) { finished = true; });
    dlg.open();
    return RunDialog(dlg, [&] { return finished; });
}

// One matching pattern is enough; an empty list matches nothing.
bool Matches(const std::vector<std::string>& patterns, const std::string& name) {
    for (const std::string& p : patterns)
        if (DosWildMatch(p, name))
            return true;
    return false;
}

// Read in both directions by AskMessageBox: from button ids to toolkit buttons when the box is
// built, and back from the clicked button to the id it returns.
const struct {
    int id;
    QMessageBox::StandardButton qt;
} kButtons[] = {{IDOK, QMessageBox::Ok},         {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort},
                {IDRETRY, QMessageBox::Retry},   {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
                {IDNO, QMessageBox::No}};

// Its buttons never close it: they record the operator's wish in `pending`, which ends AskFile's
// wait. AskFile then decides whether the dialog is hidden or waits again, so a refused name keeps
// the folder, filter and typed text.
class FileDialog : public QDialog {
public:
    enum Pending { None, Accept, Cancel };
    Pending pending = None;
    // The folder shown; a typed name without a leading slash is joined to it.
    std::string dir;
    std::vector<FileFilter> filters;
    int filterIndex = 0;
    // While this is not empty it replaces the selected filter's patterns; choosing a file type
    // clears it.
    std::vector<std::string> typed; // patterns typed into the name field
    // Set before `pending` becomes Accept. It is a path that is not a folder; whether it will do
    // is for AskFile's `accept` to say.
    std::string candidate;

    FileDialog(QWidget* parent, const std::string& title, const std::string& startDir, std::vector<FileFilter> f,
               int index, const std::string& preset)
        : QDialog(parent), dir(startDir), filters(std::move(f)), filterIndex(index) {
        setWindowTitle(FromCp1252(title));
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QStringLiteral("File name:")), 0, 0);
        name_ = new QLineEdit(FromCp1252(preset));
        grid->addWidget(name_, 1, 0);
        grid->addWidget(new QLabel(QStringLiteral("Folder:")), 0, 1);
        dirLabel_ = new QLabel;
        grid->addWidget(dirLabel_, 1, 1);
        list_ = new QListWidget;
        list_->setMinimumSize(420, 260);
        grid->addWidget(list_, 2, 0, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("List files of type:")), 3, 0);
        types_ = new QComboBox;
        for (const FileFilter& x : filters) {
            std::string label = x.name;
            types_->addItem(FromCp1252(label));
        }
        // Done before the change signal is connected, so it triggers no Refresh; the constructor
        // calls that once at its end.
        types_->setCurrentIndex(filterIndex);
        grid->addWidget(types_, 4, 0, 1, 2);
        auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        grid->addWidget(bb, 5, 0, 1, 2);
        connect(bb, &QDialogButtonBox::accepted, this, [this] { OnOk(); });
        connect(bb, &QDialogButtonBox::rejected, this, [this] { pending = Cancel; });
        connect(types_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
            // The combo box reports -1 when nothing is selected, which must not reach Refresh as
            // an index into `filters`.
            filterIndex = std::max(0, i);
            typed.clear();
            Refresh();
        });
        // Qt::UserRole is true on folder rows only. File rows never set it and read as false, so a
        // single click copies only file names into the name field.
        connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
            if (!it->data(Qt::UserRole).toBool())
                name_->setText(it->text());
        });
        connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
            if (it->data(Qt::UserRole).toBool()) {
                Enter(ToCp1252(it->text()));
            } else {
                name_->setText(it->text());
                OnOk();
            }
        });
        setWindowModality(Qt::ApplicationModal);
        Refresh();
    }

    // Escape and the window's close button arrive here. The base class is not called, so the
    // dialog stays up until AskFile hides it.
    void reject() override { pending = Cancel; }

private:
    // Moves to a subfolder or, for "..", to the parent. From "/a/b/" the trailing slash goes
    // first, then "/b", giving "/a"; from "/a" the last slash is at 0 and the result is "/". A
    // relative path without a slash stays as it is.
    void Enter(const std::string& sub) {
        std::string d = dir;
        if (sub == "..") {
            while (d.size() > 1 && d.back() == '/')
                d.pop_back();
            size_t s = d.find_last_of('/');
            d = s == 0 ? "/" : (s == std::string::npos ? d : d.substr(0, s));
        } else {
            d = (d.empty() || d.back() == '/' ? d : d + "/") + sub;
        }
        // The folder changes only if the new path is one, so a folder that has meanwhile gone
        // leaves the list as it was.
        if (IsDir(d)) {
            dir = d;
            Refresh();
        }
    }

    void Refresh() {
        dirLabel_->setText(FromCp1252(dir));
        list_->clear();
        std::vector<std::string> dirs, files;
        // With no typed patterns the current filter is indexed unchecked, so `filters` must not be
        // empty and `filterIndex` must lie within it.
        const std::vector<std::string>& pats = typed.empty() ? filters[size_t(filterIndex)].patterns : typed;
        // Everything is listed and the patterns are applied below to files alone, so folders stay
        // reachable whatever the filter.
        for (const DirEntry& e : ListMatching((dir.empty() || dir.back() == '/' ? dir : dir + "/") + "*")) {
            // Drops hidden names along with "." and ".."; the way up is added by hand below.
            if (e.name.empty() || e.name[0] == '.')
                continue;
            if (e.isDir)
                dirs.push_back(e.name);
            else if (Matches(pats, e.name))
                files.push_back(e.name);
        }
        auto ci = [](const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) < 0; };
        std::sort(dirs.begin(), dirs.end(), ci);
        std::sort(files.begin(), files.end(), ci);
        // The root has no parent to offer. Elsewhere this row comes first and is marked as a
        // folder, so a double click hands ".." to Enter.
        if (dir != "/") {
            auto* up = new QListWidgetItem(QStringLiteral(".."), list_);
            up->setData(Qt::UserRole, true);
        }
        for (const std::string& d : dirs) {
            auto* it = new QListWidgetItem(FromCp1252(d) + QLatin1Char('/'), list_);
            // The row must show the bare name, because a double click passes its text to Enter as
            // the folder to open.
            it->setText(FromCp1252(d));
            it->setData(Qt::UserRole, true);
            QFont f = it->font();
            f.setBold(true);
            it->setFont(f);
        }
        // Constructing an item with the list as parent appends it and gives the list ownership.
        for (const std::string& f : files)
            new QListWidgetItem(FromCp1252(f), list_);
    }

    // Tries the text in order: wildcards change the listing, a folder is entered, and only what
    // remains becomes the candidate. Empty text does nothing.
    void OnOk() {
        std::string text = Trim(ToCp1252(name_->text()));
        if (text.empty())
            return;
        if (HasWildcards(text)) {
            typed.clear();
            size_t s = 0;
            // Runs one step past the end so that the last pattern is taken without a closing
            // semicolon. "*.bmp; *.gif" is cut at 5 and at 12 and trimmed to two patterns. If only
            // semicolons and blanks surround no pattern, `typed` stays empty and the selected
            // filter applies again.
            for (size_t k = 0; k <= text.size(); ++k)
                if (k == text.size() || text[k] == ';') {
                    std::string one = Trim(text.substr(s, k - s));
                    if (!one.empty())
                        typed.push_back(one);
                    s = k + 1;
                }
            Refresh();
            return;
        }
        std::string path = NativePath(text);
        if (path[0] != '/')
            path = (dir.empty() || dir.back() == '/' ? dir : dir + "/") + path;
        // The resolved path serves the folder test and becomes the new folder; a file candidate
        // keeps the path as joined.
        if (IsDir(ResolvePath(path))) {
            dir = ResolvePath(path);
            name_->clear();
            Refresh();
            return;
        }
        candidate = path;
        pending = Accept;
    }

    // The layout makes these widgets children of the dialog, which deletes them.
    QLineEdit* name_;
    QLabel* dirLabel_;
    QListWidget* list_;
    QComboBox* types_;
};

// The face name a font dialog's family is stored as: the name of the
// design's own faces that the toolkit draws with that family (the
// metric-equal stand-ins of the old faces), else the family itself.
std::string FaceNameFor(const QString& family) {
    // QFontInfo tells the family really used for a request. If "Arial" is drawn with the chosen
    // family, "Arial" is stored; the first of the three that fits wins.
    for (const char* face : {"Arial", "Times New Roman", "Courier New"})
        if (QFontInfo(QFont(QString::fromLatin1(face))).family() == family)
            return face;
    return ToCp1252(family);
}

} // namespace

// For a window about to go. The dialogs are local variables of the Ask functions, so Qt must not
// delete them as children of their parent: each is cancelled, hidden and unparented. The list
// entries stay until the RunDialog calls unwind.
void DetachDialogsFrom(QWidget* window) {
    for (OpenDialog* o : OpenDialogs()) {
        QWidget* parent = o->dlg->parentWidget();
        if (!parent || parent->window() != window)
            continue;
        o->cancelled = true;
        o->dlg->hide();
        // Passing the flags keeps the dialog a window of the same kind; setParent with a parent
        // alone resets them.
        o->dlg->setParent(nullptr, o->dlg->windowFlags());
    }
}

// Returns the id of the button pressed, or nothing when the box was cancelled from outside or the
// quit request came.
std::optional<int> QtHost::AskMessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type) {
    QMessageBox box(OwnerWidget(owner));
    box.setWindowTitle(FromCp1252(caption));
    // Without this, text that looks like markup would be rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(FromCp1252(text));
    switch (type & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    const std::vector<int> buttons = win::BoxButtons(type);
    QMessageBox::StandardButtons qb;
    for (int id : buttons)
        for (const auto& b : kButtons)
            if (b.id == id)
                qb |= b.qt;
    box.setStandardButtons(qb);
    // The default button is set after the standard buttons, since it must be one the box already
    // has.
    if ((type & MB_DEFBUTTON2) && buttons.size() > 1)
        for (const auto& b : kButtons)
            if (b.id == buttons[1])
                box.setDefaultButton(b.qt);
    box.setWindowModality(Qt::ApplicationModal);
    bool finished = false;
    if (!WaitForDialog(box, finished))
        return std::nullopt;
    // Stands as the answer when the box closed with no button clicked.
    int result = win::CancelResult(type);
    QAbstractButton* clicked = box.clickedButton();
    QMessageBox::StandardButton sb = clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    for (const auto& b : kButtons)
        if (b.qt == sb)
            result = b.id;
    return result;
}

// An empty string is a real answer, given with OK on an empty field; no value means cancelled, by
// the operator or from outside.
std::optional<std::string> QtHost::AskInput(HWND owner, std::string_view caption, std::string_view prompt,
                                            std::string_view text, size_t maxChars) {
    QDialog dlg(OwnerWidget(owner));
    dlg.setWindowTitle(FromCp1252(caption));
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel(FromCp1252(prompt)));
    auto* edit = new QLineEdit(FromCp1252(text));
    // This also cuts an initial text that is longer than the limit.
    edit->setMaxLength(int(maxChars));
    edit->setMinimumWidth(QFontMetrics(edit->font()).averageCharWidth() * 40);
    layout->addWidget(edit);
    auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(bb);
    QObject::connect(bb, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    dlg.setWindowModality(Qt::ApplicationModal);
    edit->selectAll();
    bool finished = false;
    if (WaitForDialog(dlg, finished) && dlg.result() == QDialog::Accepted)
        return ToCp1252(edit->text());
    return std::nullopt;
}

// Shows the dialog until `accept` takes a name and fills in the path to return. `filterIndex` is
// written back only then; a cancelled dialog leaves it alone.
std::optional<std::string> QtHost::AskFile(HWND owner, const std::string& title, const std::string& startDir,
                                           const std::vector<FileFilter>& filters, int& filterIndex,
                                           const std::string& preset,
                                           const std::function<bool(const std::string&, std::string&)>& accept) {
    FileDialog dlg(OwnerWidget(owner), title, startDir, filters, filterIndex, preset);
    bool finished = false;
    // Connected and opened once, outside the loop, because the same open dialog may be waited on
    // several times; WaitForDialog would connect and open it anew.
    QObject::connect(&dlg, &QDialog::finished, [&finished](int) { finished = true; });
    dlg.open();
    for (;;) {
        if (!RunDialog(dlg, [&] { return dlg.pending != FileDialog::None || finished; }))
            return std::nullopt;
        // Covers Cancel and also a dialog that finished with nothing pending.
        if (dlg.pending != FileDialog::Accept) {
            dlg.hide();
            return std::nullopt;
        }
        const std::string typed = dlg.candidate;
        // Cleared before `accept` runs: left at Accept, it would end the next wait at once, and
        // cleared afterwards, it could wipe out a cancel made in the meantime.
        dlg.pending = FileDialog::None;
        std::string chosen;
        if (!accept(typed, chosen))
            continue;
        dlg.hide();
        filterIndex = dlg.filterIndex;
        return chosen;
    }
}

// On false, `lf` and `pointSize` are untouched. Without `fromFont` there is nothing to preserve,
// so every field is taken from the choice.
bool QtHost::AskFont(HWND owner, LOGFONT& lf, bool fromFont, int& pointSize) {
    // The dialog speaks the faces and point sizes the toolkit has: it opens
    // on the face the drawing engine really draws the font with, at its
    // size, and what the operator leaves as it was stays as the font had it
    // (a design's "Times New Roman" is not turned into its stand-in).
    const QFont drawn = QFontOf(RealizeFont(lf));
    const double dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchY() : 96.0;
    QFont initial;
    if (fromFont) {
        initial = QFont(QFontInfo(drawn).family());
        // Pixels to points, rounded to tenths: at 96 dpi, 16 pixels give 12.0 and 15 give 11.25,
        // shown as 11.3.
        initial.setPointSizeF(std::round(drawn.pixelSize() * 72.0 / dpi * 10.0) / 10.0);
        initial.setWeight(drawn.weight());
        initial.setItalic(drawn.italic());
    }
    QFontDialog dlg(initial, OwnerWidget(owner));
    dlg.setOption(QFontDialog::DontUseNativeDialog);
    dlg.setWindowModality(Qt::ApplicationModal);
    bool finished = false;
    if (!WaitForDialog(dlg, finished) || dlg.result() != QDialog::Accepted)
        return false;
    const QFont f = dlg.selectedFont();
    const bool sameFace = fromFont && f.family() == initial.family();
    // Half of the tenth that the opening size was rounded to, so floating-point noise does not
    // count as a change.
    const bool sameSize = fromFont && std::abs(f.pointSizeF() - initial.pointSizeF()) < 0.05;
    if (!sameFace)
        lf.lfFaceName = FaceNameFor(f.family());
    if (!sameSize) {
        // The cell height of the chosen size, as the engine measures fonts.
        QFont cell(f.family());
        // Back from points to pixels, 12 points at 96 dpi being 16; setPixelSize needs a value
        // above zero.
        cell.setPixelSize(std::max(1, int(std::lround(f.pointSizeF() * dpi / 72.0))));
        cell.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
        cell.setHintingPreference(QFont::PreferFullHinting);
        // Weight and slant can alter the metrics, so the measured font must carry the chosen ones.
        cell.setWeight(f.weight());
        cell.setItalic(f.italic());
        QFontMetrics fm(cell);
        lf.lfHeight = fm.ascent() + fm.descent();
    }
    if (!fromFont || f.weight() != initial.weight())
        lf.lfWeight = f.weight();
    if (!fromFont || f.italic() != initial.italic())
        lf.lfItalic = BYTE(f.italic());
    // In tenths of a point: 12 points give 120. A font sized in pixels reports -1, and the cell
    // height is converted at 96 dpi instead, 16 also giving 120.
    pointSize = f.pointSizeF() > 0 ? int(f.pointSizeF() * 10) : lf.lfHeight * 720 / 96;
    return true;
}

} // namespace hv::qt
