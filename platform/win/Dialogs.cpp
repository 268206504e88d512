// The standard dialogs: message box, one-line input, file open and save,
// and the font dialog. Each is answered without a person when
// HV_DIALOG_ANSWERS is set, a test gave answers or nobody can answer
// (offscreen: cancelled), and otherwise asked of a person through the host,
// whose dialog keeps our queue flowing; every dialog is logged.
#include "platform/win/Dialogs.h"

#include "common/core/Console.h"
#include "platform/Windows.h"
#include "common/core/Paths.h"
#include "platform/win/Host.h"
#include "platform/win/Start.h"
#include "platform/win/Stop.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv::win {

namespace {

// Runs the standard dialogs and decides for each one who answers it. A dialog calls NextAnswer
// first: an automated result is checked and applied here, and otherwise TheHost asks a person.
// Answers are consumed in order, one line for each dialog shown, including the message boxes that
// a file dialog opens. The state below holds these lines, from the file or from a test, and is
// shared by all dialogs. Whatever the outcome, LogDialog records it, and a cancelled dialog leaves
// the caller's data as it was.
struct AnswerState {
    bool loaded = false;
    bool active = false; // answers come from a file or a test, never from a person
    std::vector<std::string> lines;
    size_t next = 0;
    bool test = false;
} g_answers;
// Sends dialogs to the host even when answers are set or the program runs offscreen; a stop of the
// program still cancels them.
bool g_interactiveTest = false;

void LoadAnswers() {
    if (g_answers.loaded)
        return;
    // Set before anything can fail, so the file is tried and a failure reported just once.
    g_answers.loaded = true;
    const char* path = std::getenv("HV_DIALOG_ANSWERS");
    if (!path || !*path)
        return;
    // Set before the file is opened: when it cannot be read, dialogs are cancelled instead of
    // waiting for a person.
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
        // Empty lines are kept, because each line belongs to one dialog: for an input dialog an
        // empty line is an empty text, for a file dialog a cancel.
        g_answers.lines.push_back(line);
    }
}

// Puts a text on one line for the log: "a\r\nb" becomes "a / b".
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

// Whatever exists and is not a folder counts, so a device or a pipe does too.
bool IsFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string Cwd() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

} // namespace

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

// Three outcomes: `automated` with `have` brings a text, `automated` alone means cancel, and
// neither means that a person is to be asked. The order of the tests matters: a stop comes before
// everything and uses up no answer, and the interactive test comes before stored answers and the
// offscreen rule.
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
        // When the lines have run out, further dialogs are cancelled; they are not passed on to a
        // person.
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
    // Caption and text are flattened so that a dialog normally takes one line; the answer goes in
    // as it is.
    std::string line = std::string(kind) + " \"" + Flat(caption) + "\": " + Flat(text) + " -> " + std::string(answer);
    DialogLogLines().push_back(line);
    ConsoleLine(line);
}

std::vector<std::string>& DialogLogLines() {
    static std::vector<std::string> v;
    return v;
}

void SetTestAnswers(std::vector<std::string> answers) {
    // Starts from a fresh state, so lines left from earlier are dropped. `loaded` keeps
    // LoadAnswers from adding the file's lines to the test's.
    g_answers = AnswerState{};
    g_answers.loaded = true;
    g_answers.active = true;
    g_answers.test = true;
    g_answers.lines = std::move(answers);
}

// `loaded` is false again, so the next dialog reads the answers file anew, from its first line.
void ClearTestAnswers() { g_answers = AnswerState{}; }

void SetInteractiveTest(bool on) { g_interactiveTest = on; }

std::vector<int> BoxButtons(UINT type) {
    // The low four bits name the set of buttons; icon flags lie above them, so MB_YESNO |
    // MB_ICONEXCLAMATION still gives Yes and No.
    switch (type & 0x0F) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

// The button that stands for closing the box: Cancel where there is one, otherwise the refusing
// choice, and OK for a box with nothing else.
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

} // namespace hv::win

namespace hv {

using namespace hv::win;

namespace {

struct ButtonName {
    const char* name;
    int id;
};
const ButtonName kButtons[] = {{"OK", IDOK},       {"Cancel", IDCANCEL}, {"Abort", IDABORT}, {"Retry", IDRETRY},
                               {"Ignore", IDIGNORE}, {"Yes", IDYES},       {"No", IDNO}};

const char* NameOf(int id) {
    for (const ButtonName& b : kButtons)
        if (b.id == id)
            return b.name;
    return "?";
}

} // namespace

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type) {
    StartWindowSystem();
    std::vector<int> buttons = BoxButtons(type);
    Answer a = NextAnswer();
    if (a.automated) {
        // Cancel is the starting point, and just an answer naming a button of this very box
        // replaces it: "yes" for an OK and Cancel box is logged as having no such button and
        // returns IDCANCEL.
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
    std::optional<int> chosen = TheHost().AskMessageBox(owner, text, caption, type);
    // The host came back without a choice, which counts as cancelling, with the same result as an
    // automated cancel.
    if (!chosen) {
        const int result = CancelResult(type);
        LogDialog("MessageBox", caption, text, std::string("cancelled (") + NameOf(result) + ")");
        return result;
    }
    LogDialog("MessageBox", caption, text, NameOf(*chosen));
    return *chosen;
}

void MessageBeep(UINT) { TheHost().Beep(); }

// --- input dialog -------------------------------------------------------------------------

TInputDialog::TInputDialog(TWindow* parent, std::string_view caption, std::string_view prompt, std::string& buffer,
                           size_t maxChars)
    : Parent(parent), Caption(caption), Prompt(prompt), Buffer(buffer), MaxChars(maxChars) {}

int TInputDialog::Execute() {
    StartWindowSystem();
    Answer a = NextAnswer();
    if (a.automated) {
        // The text is used untrimmed, so spaces around an answer reach the buffer.
        if (!a.have || IsCancelToken(a.text)) {
            LogDialog("InputDialog", Caption, Prompt + " [" + Buffer + "]", "cancelled");
            return IDCANCEL;
        }
        std::string text = a.text;
        std::string how = "\"" + text + "\"";
        // An automated answer obeys the same limit as the field: with MaxChars 3, "abcd" becomes
        // "abc", and the log says so.
        if (text.size() > MaxChars) {
            text.resize(MaxChars);
            how = "\"" + text + "\" (cut to " + std::to_string(MaxChars) + " characters, as the field allows)";
        }
        LogDialog("InputDialog", Caption, Prompt + " [" + Buffer + "]", how);
        Buffer = text;
        return IDOK;
    }
    std::optional<std::string> typed = TheHost().AskInput(Parent ? Parent->HWindow : 0, Caption, Prompt, Buffer, MaxChars);
    // Buffer changes only when a text came back, so a cancelled dialog keeps the old one.
    if (typed)
        Buffer = *typed;
    LogDialog("InputDialog", Caption, Prompt, typed ? "\"" + Buffer + "\"" : std::string("cancelled"));
    return typed ? IDOK : IDCANCEL;
}

// --- file dialogs ---------------------------------------------------------------------------

namespace {

using Filter = FileFilter;

// Reads pairs of name and patterns, each ended by a zero character: "Text", "*.txt;*.log" gives
// one filter named Text with two patterns.
std::vector<Filter> ParseFilters(const std::string& spec) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs one step past the end so that a last part without its zero character is taken as well.
    for (size_t i = 0; i <= spec.size(); ++i) {
        if (i == spec.size() || spec[i] == '\0') {
            if (i == start)
                break; // the empty string that ends the list
            parts.push_back(spec.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<Filter> out;
    // A name at the end without patterns is dropped.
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
    // The list is never empty on return, which RunFileDialog relies on when it clamps its index
    // and reads the filter's name.
    if (out.empty())
        out.push_back(Filter{"All Files", {"*.*"}});
    return out;
}

struct Choice {
    bool ok = false;
    std::string path;
    std::string error;
    bool askOverwrite = false;
};

// Checks a path against the dialog's flags for both automated and typed names. It shows nothing
// itself: an error text or the wish to ask about overwriting goes back in the Choice, and the
// caller acts on it.
Choice Validate(const OPENFILENAME& ofn, std::string path, bool save) {
    Choice c;
    path = NativePath(path);
    std::string base = BaseNameOf(path);
    // "report" becomes "report.txt" when the default extension is txt, but not when a file named
    // plain "report" is there or the name already has a dot.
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
    // Either flag requires the folder to exist, since a file cannot exist without it.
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

// Fills in the path and the offsets within it: for "/home/a/x.txt" the name starts at 8 and the
// extension at 10. Without a dot the extension offset is 0, and offsets are capped at 65535 to fit
// their fields.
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

BOOL RunFileDialog(OPENFILENAME* ofn, bool save) {
    if (!ofn)
        return FALSE;
    StartWindowSystem();
    const char* kind = save ? "GetSaveFileName" : "GetOpenFileName";
    std::string title = ofn->lpstrTitle.empty() ? (save ? "Save As" : "Open") : ofn->lpstrTitle;
    std::string start = ofn->lpstrInitialDir.empty() ? Cwd() : ResolvePath(ofn->lpstrInitialDir);
    if (!IsDir(start))
        start = Cwd();
    std::vector<Filter> filters = ParseFilters(ofn->lpstrFilter);
    // The caller's index starts at 1, and 0 is taken as 1. Too large a value picks the last
    // filter: 9 with two filters gives 1 here.
    int index = std::clamp(int(ofn->nFilterIndex == 0 ? 1 : ofn->nFilterIndex) - 1, 0, int(filters.size()) - 1);
    std::string where = "in " + start + " [" + filters[size_t(index)].name + "]";

    Answer a = NextAnswer();
    if (a.automated) {
        if (!a.have || Trim(a.text).empty() || IsCancelToken(Trim(a.text))) {
            LogDialog(kind, title, where, "cancelled");
            return FALSE;
        }
        std::string path = NativePath(Trim(a.text));
        // A relative answer is meant from the dialog's starting folder, not from the working
        // directory; the slash is left out when that folder is the root.
        if (path[0] != '/')
            path = start + (start.back() == '/' ? "" : "/") + path;
        Choice c = Validate(*ofn, path, save);
        if (!c.ok) {
            LogDialog(kind, title, where, Flat(c.error) + ": cancelled");
            return FALSE;
        }
        // This question takes an answer of its own, so replacing a file needs two lines: the path
        // and then "Yes". Without the second, the box gives No and the whole dialog is cancelled.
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

    std::optional<std::string> chosen = TheHost().AskFile(
        ofn->hwndOwner, title, start, filters, index, ofn->lpstrFile,
        [&](const std::string& typed, std::string& path) {
            // The host calls this with the name a person entered. False refuses the name, after an
            // error box or a No to replacing; true hands the checked path back in `path`.
            Choice c = Validate(*ofn, typed, save);
            if (!c.ok) {
                MessageBox(ofn->hwndOwner, c.error, title, MB_OK | MB_ICONEXCLAMATION);
                return false;
            }
            if (c.askOverwrite && MessageBox(ofn->hwndOwner, c.path + " already exists.\nDo you want to replace it?",
                                             title, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                return false;
            path = c.path;
            return true;
        });
    if (!chosen) {
        LogDialog(kind, title, where, "cancelled");
        return FALSE;
    }
    // `index` is read again after the host's dialog and turned back into a number starting at 1.
    ofn->nFilterIndex = DWORD(index + 1);
    LogDialog(kind, title, where, *chosen);
    FillResult(ofn, *chosen);
    return TRUE;
}

// Reads "Face,Height,Weight,Italic", such as "Sans,-13,700,yes". `lf` is written only after all
// four fields have passed, so a bad answer changes nothing.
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
    // Characters after the number, as in "12pt", are refused. An empty field needs its own test,
    // because strtol stops right at its end and leaves nothing over.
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

// Writes the form that ParseFontAnswer reads, so a logged font can serve as an answer.
std::string FontText(const LOGFONT& lf) {
    return lf.lfFaceName + "," + std::to_string(lf.lfHeight) + "," + std::to_string(lf.lfWeight) + "," +
           (lf.lfItalic ? "1" : "0");
}

} // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, true); }

BOOL ChooseFont(CHOOSEFONT* cf) {
    if (!cf || !cf->lpLogFont)
        return FALSE;
    StartWindowSystem();
    LOGFONT& lf = *cf->lpLogFont;
    // Taken before anything is asked, because the chosen font is later stored in the same `lf`.
    std::string before = FontText(lf);
    Answer a = NextAnswer();
    if (a.automated) {
        if (!a.have || Trim(a.text).empty() || IsCancelToken(Trim(a.text))) {
            LogDialog("ChooseFont", "Font", before, "cancelled");
            return FALSE;
        }
        // Starts as a copy of the caller's font, so fields that the answer does not name keep
        // their values.
        LOGFONT chosen = lf;
        if (!ParseFontAnswer(a.text, chosen)) {
            LogDialog("ChooseFont", "Font", before,
                      "\"" + a.text + "\" is not Face,Height,Weight,Italic: cancelled");
            return FALSE;
        }
        lf = chosen;
        // Tenths of a point at 96 pixels to the inch: height -16 gives 120, that is 12 points. The
        // sign is dropped, and the division rounds down.
        cf->iPointSize = std::abs(lf.lfHeight) * 720 / 96;
        LogDialog("ChooseFont", "Font", before, FontText(lf));
        return TRUE;
    }
    if (!TheHost().AskFont(cf->hwndOwner, lf, (cf->Flags & CF_INITTOLOGFONTSTRUCT) != 0, cf->iPointSize)) {
        LogDialog("ChooseFont", "Font", before, "cancelled");
        return FALSE;
    }
    LogDialog("ChooseFont", "Font", before, FontText(lf));
    return TRUE;
}

} // namespace hv
