// The standard dialogs: message box, one-line input, file open and save,
// and the font dialog. Each is modal for the operator but keeps our queue
// flowing (a non-blocking toolkit dialog with our own loop around it), and
// each can be answered without a person from HV_DIALOG_ANSWERS.
#include "platform/qt/Internal.h"

#include "common/core/Console.h"
#include "common/core/Paths.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv::qt {

namespace {

struct AnswerState {
    bool loaded = false;
    bool active = false; // answers come from a file or a test, never from a person
    std::vector<std::string> lines;
    size_t next = 0;
    bool test = false;
} g_answers;
bool g_interactiveTest = false;

void LoadAnswers() {
    if (g_answers.loaded)
        return;
    g_answers.loaded = true;
    const char* path = std::getenv("HV_DIALOG_ANSWERS");
    if (!path || !*path)
        return;
    g_answers.active = true;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ConsoleLine(std::string("cannot read the dialog answers ") + path + ": " + std::strerror(errno) +
                    "; every dialog is cancelled");
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        g_answers.lines.push_back(line);
    }
}

std::string Flat(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += " / ";
        else
            out.push_back(c);
    }
    return out;
}

bool IsCancelToken(const std::string& s) { return ::strcasecmp(s.c_str(), "<cancel>") == 0; }

QWidget* OwnerWidget(HWND owner) {
    WindowRec* r = TopOf(FindRec(owner));
    if (!r)
        if (Application && Application->MainWindow)
            r = FindRec(Application->MainWindow->HWindow);
    QWidget* c = HostCanvas(r);
    return c ? c->window() : nullptr;
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.erase(s.begin());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

bool IsDir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool IsFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string Cwd() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// The toolkit dialogs whose wait loops run, innermost last.
struct OpenDialog {
    QDialog* dlg = nullptr;
    bool cancelled = false;
};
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
    struct Unlist {
        OpenDialog* o;
        ~Unlist() {
            auto& v = OpenDialogs();
            v.erase(std::remove(v.begin(), v.end(), o), v.end());
        }
    } unlist{&open};
    const bool quit = RunModal([&] { return open.cancelled || done(); });
    if (quit || open.cancelled) {
        dlg.hide();
        return false;
    }
    return true;
}

// Opens a toolkit dialog and runs it until it finishes; false when it was
// cancelled from outside or the quit request came meanwhile.
bool WaitForDialog(QDialog& dlg, bool& finished) {
    QObject::connect(&dlg, &QDialog::finished, [&finished](int) { finished = true; });
    dlg.open();
    return RunDialog(dlg, [&] { return finished; });
}

} // namespace

Answer NextAnswer() {
    LoadAnswers();
    Answer a;
    if (StopCancelsDialogs()) {
        // The program is being stopped: nobody is to be asked any more.
        a.automated = true;
        return a;
    }
    if (g_interactiveTest)
        return a;
    if (g_answers.active) {
        a.automated = true;
        if (g_answers.next < g_answers.lines.size()) {
            a.have = true;
            a.text = g_answers.lines[g_answers.next++];
        }
        return a;
    }
    if (IsOffscreen())
        a.automated = true; // nobody to ask: cancelled
    return a;
}

void LogDialog(std::string_view kind, std::string_view caption, std::string_view text, std::string_view answer) {
    std::string line = std::string(kind) + " \"" + Flat(caption) + "\": " + Flat(text) + " -> " + std::string(answer);
    DialogLogLines().push_back(line);
    ConsoleLine(line);
}

std::vector<std::string>& DialogLogLines() {
    static std::vector<std::string> v;
    return v;
}

void SetTestAnswers(std::vector<std::string> answers) {
    g_answers = AnswerState{};
    g_answers.loaded = true;
    g_answers.active = true;
    g_answers.test = true;
    g_answers.lines = std::move(answers);
}

void ClearTestAnswers() { g_answers = AnswerState{}; }

void SetInteractiveTest(bool on) { g_interactiveTest = on; }

void CancelOpenDialogs() {
    for (OpenDialog* o : OpenDialogs())
        o->cancelled = true;
}

void DetachDialogsFrom(QWidget* window) {
    for (OpenDialog* o : OpenDialogs()) {
        QWidget* parent = o->dlg->parentWidget();
        if (!parent || parent->window() != window)
            continue;
        o->cancelled = true;
        o->dlg->hide();
        o->dlg->setParent(nullptr, o->dlg->windowFlags());
    }
}

} // namespace hv::qt

namespace hv {

using namespace hv::qt;

namespace {

struct ButtonName {
    const char* name;
    int id;
    QMessageBox::StandardButton qt;
};
const ButtonName kButtons[] = {{"OK", IDOK, QMessageBox::Ok},           {"Cancel", IDCANCEL, QMessageBox::Cancel},
                               {"Abort", IDABORT, QMessageBox::Abort},  {"Retry", IDRETRY, QMessageBox::Retry},
                               {"Ignore", IDIGNORE, QMessageBox::Ignore}, {"Yes", IDYES, QMessageBox::Yes},
                               {"No", IDNO, QMessageBox::No}};

std::vector<int> BoxButtons(UINT type) {
    switch (type & 0x0F) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int CancelResult(UINT type) {
    std::vector<int> b = BoxButtons(type);
    if (std::find(b.begin(), b.end(), IDCANCEL) != b.end())
        return IDCANCEL;
    switch (type & 0x0F) {
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
    }
}

const char* NameOf(int id) {
    for (const ButtonName& b : kButtons)
        if (b.id == id)
            return b.name;
    return "?";
}

} // namespace

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type) {
    EnsureQt();
    std::vector<int> buttons = BoxButtons(type);
    Answer a = NextAnswer();
    if (a.automated) {
        int result = CancelResult(type);
        std::string how = "cancelled";
        if (a.have) {
            std::string want = Trim(a.text);
            bool found = false;
            for (const ButtonName& b : kButtons)
                if (::strcasecmp(b.name, want.c_str()) == 0 &&
                    std::find(buttons.begin(), buttons.end(), b.id) != buttons.end()) {
                    result = b.id;
                    found = true;
                }
            how = found ? NameOf(result) : "no button \"" + want + "\": cancelled";
        }
        if (how == "cancelled")
            how = std::string("cancelled (") + NameOf(result) + ")";
        LogDialog("MessageBox", caption, text, how);
        return result;
    }
    QMessageBox box(OwnerWidget(owner));
    box.setWindowTitle(FromCp1252(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(FromCp1252(text));
    switch (type & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    QMessageBox::StandardButtons qb;
    for (int id : buttons)
        for (const ButtonName& b : kButtons)
            if (b.id == id)
                qb |= b.qt;
    box.setStandardButtons(qb);
    if ((type & MB_DEFBUTTON2) && buttons.size() > 1)
        for (const ButtonName& b : kButtons)
            if (b.id == buttons[1])
                box.setDefaultButton(b.qt);
    box.setWindowModality(Qt::ApplicationModal);
    bool finished = false;
    int result = CancelResult(type);
    if (!WaitForDialog(box, finished)) {
        LogDialog("MessageBox", caption, text, std::string("cancelled (") + NameOf(result) + ")");
        return result;
    }
    QAbstractButton* clicked = box.clickedButton();
    QMessageBox::StandardButton sb = clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    for (const ButtonName& b : kButtons)
        if (b.qt == sb)
            result = b.id;
    LogDialog("MessageBox", caption, text, NameOf(result));
    return result;
}

void MessageBeep(UINT) { QApplication::beep(); }

// --- input dialog -------------------------------------------------------------------------

TInputDialog::TInputDialog(TWindow* parent, std::string_view caption, std::string_view prompt, std::string& buffer,
                           size_t maxChars)
    : Parent(parent), Caption(caption), Prompt(prompt), Buffer(buffer), MaxChars(maxChars) {}

int TInputDialog::Execute() {
    EnsureQt();
    Answer a = NextAnswer();
    if (a.automated) {
        if (!a.have || IsCancelToken(a.text)) {
            LogDialog("InputDialog", Caption, Prompt + " [" + Buffer + "]", "cancelled");
            return IDCANCEL;
        }
        std::string text = a.text;
        std::string how = "\"" + text + "\"";
        if (text.size() > MaxChars) {
            text.resize(MaxChars);
            how = "\"" + text + "\" (cut to " + std::to_string(MaxChars) + " characters, as the field allows)";
        }
        LogDialog("InputDialog", Caption, Prompt + " [" + Buffer + "]", how);
        Buffer = text;
        return IDOK;
    }
    QDialog dlg(OwnerWidget(Parent ? Parent->HWindow : 0));
    dlg.setWindowTitle(FromCp1252(Caption));
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel(FromCp1252(Prompt)));
    auto* edit = new QLineEdit(FromCp1252(Buffer));
    edit->setMaxLength(int(MaxChars));
    edit->setMinimumWidth(QFontMetrics(edit->font()).averageCharWidth() * 40);
    layout->addWidget(edit);
    auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(bb);
    QObject::connect(bb, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    dlg.setWindowModality(Qt::ApplicationModal);
    edit->selectAll();
    bool finished = false;
    int result = IDCANCEL;
    if (WaitForDialog(dlg, finished) && dlg.result() == QDialog::Accepted) {
        Buffer = ToCp1252(edit->text());
        result = IDOK;
    }
    LogDialog("InputDialog", Caption, Prompt, result == IDOK ? "\"" + Buffer + "\"" : std::string("cancelled"));
    return result;
}

// --- file dialogs ---------------------------------------------------------------------------

namespace {

struct Filter {
    std::string name;
    std::vector<std::string> patterns;
};

std::vector<Filter> ParseFilters(const std::string& spec) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= spec.size(); ++i) {
        if (i == spec.size() || spec[i] == '\0') {
            if (i == start)
                break; // the empty string that ends the list
            parts.push_back(spec.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<Filter> out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        Filter f{parts[i], {}};
        std::string p = parts[i + 1];
        size_t s = 0;
        for (size_t k = 0; k <= p.size(); ++k)
            if (k == p.size() || p[k] == ';') {
                std::string one = Trim(p.substr(s, k - s));
                if (!one.empty())
                    f.patterns.push_back(one);
                s = k + 1;
            }
        out.push_back(f);
    }
    if (out.empty())
        out.push_back(Filter{"All Files", {"*.*"}});
    return out;
}

bool Matches(const std::vector<std::string>& patterns, const std::string& name) {
    for (const std::string& p : patterns)
        if (DosWildMatch(p, name))
            return true;
    return false;
}

struct Choice {
    bool ok = false;
    std::string path;
    std::string error;
    bool askOverwrite = false;
};

Choice Validate(const OPENFILENAME& ofn, std::string path, bool save) {
    Choice c;
    path = NativePath(path);
    std::string base = BaseNameOf(path);
    if (!ofn.lpstrDefExt.empty() && base.find('.') == std::string::npos && !IsFile(ResolvePath(path)))
        path += "." + ofn.lpstrDefExt;
    std::string resolved = ResolvePath(path);
    std::string dir = DirectoryOf(resolved);
    bool dirOk = dir.empty() || IsDir(dir);
    bool exists = IsFile(resolved);
    if (IsDir(resolved)) {
        c.error = resolved + "\nThis is a folder, not a file.";
        return c;
    }
    if ((ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !dirOk) {
        c.error = path + "\nPath does not exist.\nPlease verify the correct path was given.";
        return c;
    }
    if ((ofn.Flags & OFN_FILEMUSTEXIST) && !exists) {
        c.error = path + "\nFile not found.\nPlease verify the correct filename was given.";
        return c;
    }
    c.ok = true;
    c.path = exists ? resolved : CreationPath(path);
    c.askOverwrite = save && exists && (ofn.Flags & OFN_OVERWRITEPROMPT);
    return c;
}

void FillResult(OPENFILENAME* ofn, const std::string& path) {
    ofn->lpstrFile = path;
    size_t slash = path.find_last_of('/');
    size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    ofn->lpstrFileTitle = path.substr(nameAt);
    ofn->nFileOffset = WORD(std::min<size_t>(nameAt, 0xFFFF));
    size_t dot = ofn->lpstrFileTitle.find_last_of('.');
    ofn->nFileExtension = dot == std::string::npos ? 0 : WORD(std::min<size_t>(nameAt + dot + 1, 0xFFFF));
    // The working directory never changes: the suite finds its work files,
    // fonts and logs through it.
}

class FileDialog : public QDialog {
public:
    enum Pending { None, Accept, Cancel };
    Pending pending = None;
    std::string dir;
    std::vector<Filter> filters;
    int filterIndex = 0;
    std::vector<std::string> typed; // patterns typed into the name field
    std::string candidate;

    FileDialog(QWidget* parent, const std::string& title, const std::string& startDir, std::vector<Filter> f,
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
        for (const Filter& x : filters) {
            std::string label = x.name;
            types_->addItem(FromCp1252(label));
        }
        types_->setCurrentIndex(filterIndex);
        grid->addWidget(types_, 4, 0, 1, 2);
        auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        grid->addWidget(bb, 5, 0, 1, 2);
        connect(bb, &QDialogButtonBox::accepted, this, [this] { OnOk(); });
        connect(bb, &QDialogButtonBox::rejected, this, [this] { pending = Cancel; });
        connect(types_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
            filterIndex = std::max(0, i);
            typed.clear();
            Refresh();
        });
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

    void reject() override { pending = Cancel; }

private:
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
        if (IsDir(d)) {
            dir = d;
            Refresh();
        }
    }

    void Refresh() {
        dirLabel_->setText(FromCp1252(dir));
        list_->clear();
        std::vector<std::string> dirs, files;
        const std::vector<std::string>& pats = typed.empty() ? filters[size_t(filterIndex)].patterns : typed;
        for (const DirEntry& e : ListMatching((dir.empty() || dir.back() == '/' ? dir : dir + "/") + "*")) {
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
        if (dir != "/") {
            auto* up = new QListWidgetItem(QStringLiteral(".."), list_);
            up->setData(Qt::UserRole, true);
        }
        for (const std::string& d : dirs) {
            auto* it = new QListWidgetItem(FromCp1252(d) + QLatin1Char('/'), list_);
            it->setText(FromCp1252(d));
            it->setData(Qt::UserRole, true);
            QFont f = it->font();
            f.setBold(true);
            it->setFont(f);
        }
        for (const std::string& f : files)
            new QListWidgetItem(FromCp1252(f), list_);
    }

    void OnOk() {
        std::string text = Trim(ToCp1252(name_->text()));
        if (text.empty())
            return;
        if (HasWildcards(text)) {
            typed.clear();
            size_t s = 0;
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
        if (IsDir(ResolvePath(path))) {
            dir = ResolvePath(path);
            name_->clear();
            Refresh();
            return;
        }
        candidate = path;
        pending = Accept;
    }

    QLineEdit* name_;
    QLabel* dirLabel_;
    QListWidget* list_;
    QComboBox* types_;
};

BOOL RunFileDialog(OPENFILENAME* ofn, bool save) {
    if (!ofn)
        return FALSE;
    EnsureQt();
    const char* kind = save ? "GetSaveFileName" : "GetOpenFileName";
    std::string title = ofn->lpstrTitle.empty() ? (save ? "Save As" : "Open") : ofn->lpstrTitle;
    std::string start = ofn->lpstrInitialDir.empty() ? Cwd() : ResolvePath(ofn->lpstrInitialDir);
    if (!IsDir(start))
        start = Cwd();
    std::vector<Filter> filters = ParseFilters(ofn->lpstrFilter);
    int index = std::clamp(int(ofn->nFilterIndex == 0 ? 1 : ofn->nFilterIndex) - 1, 0, int(filters.size()) - 1);
    std::string where = "in " + start + " [" + filters[size_t(index)].name + "]";

    Answer a = NextAnswer();
    if (a.automated) {
        if (!a.have || Trim(a.text).empty() || IsCancelToken(Trim(a.text))) {
            LogDialog(kind, title, where, "cancelled");
            return FALSE;
        }
        std::string path = NativePath(Trim(a.text));
        if (path[0] != '/')
            path = start + (start.back() == '/' ? "" : "/") + path;
        Choice c = Validate(*ofn, path, save);
        if (!c.ok) {
            LogDialog(kind, title, where, Flat(c.error) + ": cancelled");
            return FALSE;
        }
        if (c.askOverwrite &&
            MessageBox(ofn->hwndOwner, c.path + " already exists.\nDo you want to replace it?", title,
                       MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
            LogDialog(kind, title, where, "cancelled");
            return FALSE;
        }
        LogDialog(kind, title, where, c.path);
        FillResult(ofn, c.path);
        return TRUE;
    }

    std::string preset = ofn->lpstrFile;
    FileDialog dlg(OwnerWidget(ofn->hwndOwner), title, start, filters, index, preset);
    bool finished = false;
    QObject::connect(&dlg, &QDialog::finished, [&finished](int) { finished = true; });
    dlg.open();
    for (;;) {
        if (!RunDialog(dlg, [&] { return dlg.pending != FileDialog::None || finished; })) {
            LogDialog(kind, title, where, "cancelled");
            return FALSE;
        }
        if (dlg.pending != FileDialog::Accept) {
            dlg.hide();
            LogDialog(kind, title, where, "cancelled");
            return FALSE;
        }
        Choice c = Validate(*ofn, dlg.candidate, save);
        dlg.pending = FileDialog::None;
        if (!c.ok) {
            MessageBox(ofn->hwndOwner, c.error, title, MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        if (c.askOverwrite && MessageBox(ofn->hwndOwner, c.path + " already exists.\nDo you want to replace it?",
                                         title, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            continue;
        dlg.hide();
        ofn->nFilterIndex = DWORD(dlg.filterIndex + 1);
        LogDialog(kind, title, where, c.path);
        FillResult(ofn, c.path);
        return TRUE;
    }
}

bool ParseFontAnswer(const std::string& text, LOGFONT& lf) {
    std::vector<std::string> f;
    size_t s = 0;
    for (size_t k = 0; k <= text.size(); ++k)
        if (k == text.size() || text[k] == ',') {
            f.push_back(Trim(text.substr(s, k - s)));
            s = k + 1;
        }
    if (f.size() != 4 || f[0].empty())
        return false;
    char* end = nullptr;
    long height = std::strtol(f[1].c_str(), &end, 10);
    if (*end || f[1].empty())
        return false;
    long weight = std::strtol(f[2].c_str(), &end, 10);
    if (*end || f[2].empty() || weight < 0 || weight > 1000)
        return false;
    std::string it = f[3];
    bool italic;
    if (it == "1" || !::strcasecmp(it.c_str(), "y") || !::strcasecmp(it.c_str(), "yes") ||
        !::strcasecmp(it.c_str(), "true") || !::strcasecmp(it.c_str(), "italic"))
        italic = true;
    else if (it == "0" || !::strcasecmp(it.c_str(), "n") || !::strcasecmp(it.c_str(), "no") ||
             !::strcasecmp(it.c_str(), "false"))
        italic = false;
    else
        return false;
    lf.lfFaceName = f[0];
    lf.lfHeight = int(height);
    lf.lfWeight = int(weight);
    lf.lfItalic = BYTE(italic);
    return true;
}

std::string FontText(const LOGFONT& lf) {
    return lf.lfFaceName + "," + std::to_string(lf.lfHeight) + "," + std::to_string(lf.lfWeight) + "," +
           (lf.lfItalic ? "1" : "0");
}

// The face name a font dialog's family is stored as: the name of the
// design's own faces that the toolkit draws with that family (the
// metric-equal stand-ins of the old faces), else the family itself.
std::string FaceNameFor(const QString& family) {
    for (const char* face : {"Arial", "Times New Roman", "Courier New"})
        if (QFontInfo(QFont(QString::fromLatin1(face))).family() == family)
            return face;
    return ToCp1252(family);
}

} // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, true); }

BOOL ChooseFont(CHOOSEFONT* cf) {
    if (!cf || !cf->lpLogFont)
        return FALSE;
    EnsureQt();
    LOGFONT& lf = *cf->lpLogFont;
    std::string before = FontText(lf);
    Answer a = NextAnswer();
    if (a.automated) {
        if (!a.have || Trim(a.text).empty() || IsCancelToken(Trim(a.text))) {
            LogDialog("ChooseFont", "Font", before, "cancelled");
            return FALSE;
        }
        LOGFONT chosen = lf;
        if (!ParseFontAnswer(a.text, chosen)) {
            LogDialog("ChooseFont", "Font", before,
                      "\"" + a.text + "\" is not Face,Height,Weight,Italic: cancelled");
            return FALSE;
        }
        lf = chosen;
        cf->iPointSize = std::abs(lf.lfHeight) * 720 / 96;
        LogDialog("ChooseFont", "Font", before, FontText(lf));
        return TRUE;
    }
    // The dialog speaks the faces and point sizes the toolkit has: it opens
    // on the face the drawing engine really draws the font with, at its
    // size, and what the operator leaves as it was stays as the font had it
    // (a design's "Times New Roman" is not turned into its stand-in).
    const bool fromFont = (cf->Flags & CF_INITTOLOGFONTSTRUCT) != 0;
    const QFont drawn = FontQFont(RealizeFont(lf));
    const double dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchY() : 96.0;
    QFont initial;
    if (fromFont) {
        initial = QFont(QFontInfo(drawn).family());
        initial.setPointSizeF(std::round(drawn.pixelSize() * 72.0 / dpi * 10.0) / 10.0);
        initial.setWeight(drawn.weight());
        initial.setItalic(drawn.italic());
    }
    QFontDialog dlg(initial, OwnerWidget(cf->hwndOwner));
    dlg.setOption(QFontDialog::DontUseNativeDialog);
    dlg.setWindowModality(Qt::ApplicationModal);
    bool finished = false;
    if (!WaitForDialog(dlg, finished) || dlg.result() != QDialog::Accepted) {
        LogDialog("ChooseFont", "Font", before, "cancelled");
        return FALSE;
    }
    const QFont f = dlg.selectedFont();
    const bool sameFace = fromFont && f.family() == initial.family();
    const bool sameSize = fromFont && std::abs(f.pointSizeF() - initial.pointSizeF()) < 0.05;
    if (!sameFace)
        lf.lfFaceName = FaceNameFor(f.family());
    if (!sameSize) {
        // The cell height of the chosen size, as the engine measures fonts.
        QFont cell(f.family());
        cell.setPixelSize(std::max(1, int(std::lround(f.pointSizeF() * dpi / 72.0))));
        cell.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
        cell.setHintingPreference(QFont::PreferFullHinting);
        cell.setWeight(f.weight());
        cell.setItalic(f.italic());
        QFontMetrics fm(cell);
        lf.lfHeight = fm.ascent() + fm.descent();
    }
    if (!fromFont || f.weight() != initial.weight())
        lf.lfWeight = f.weight();
    if (!fromFont || f.italic() != initial.italic())
        lf.lfItalic = BYTE(f.italic());
    cf->iPointSize = f.pointSizeF() > 0 ? int(f.pointSizeF() * 10) : lf.lfHeight * 720 / 96;
    LogDialog("ChooseFont", "Font", before, FontText(lf));
    return TRUE;
}

} // namespace hv
