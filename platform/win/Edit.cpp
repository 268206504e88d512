// The edit control: a child window the host stands a control of its own in
// for (the toolkit's plain-text editor), which holds the text while the
// window exists. Before the window is made, after it is gone, and on a host
// without one, the text is kept here. Text leaves it with CR LF line ends.
#include "platform/win/Host.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace hv::win {

struct EditInternals {
    static EditControl* Control(const TEdit* e) { return static_cast<EditControl*>(e->impl_); }
    static void Set(TEdit* e, EditControl* c) { e->impl_ = c; }
};

namespace {

// The text as the control would give it back: up to a zero byte, every line
// end (CR LF or LF) a CR LF, a CR that ends no line kept.
std::string AsControlText(std::string_view bytes) {
    size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue; // CR LF: the LF is the line end
        if (c == '\n')
            out += "\r\n";
        else
            out.push_back(c);
    }
    return out;
}

} // namespace

} // namespace hv::win

namespace hv {

using namespace hv::win;

TEdit::TEdit(TWindow* parent, int id, std::string_view text, int x, int y, int w, int h, UINT textLimit,
             bool multiline)
    : TWindow(parent, text), initial_(text), textLimit_(textLimit), multiline_(multiline) {
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP |
                 (multiline ? (ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL)
                            : ES_AUTOHSCROLL);
    Attr.X = x;
    Attr.Y = y;
    Attr.W = w;
    Attr.H = h;
    Attr.Id = id;
}

TEdit::~TEdit() = default;

void TEdit::SetupWindow() {
    TWindow::SetupWindow();
    WindowRec* r = FindRec(HWindow);
    if (!r)
        return;
    std::unique_ptr<EditControl> control =
        TheHost().CreateEdit(r, this, (Attr.Style & ES_READONLY) != 0, multiline_);
    if (!control)
        return;
    EditControl* c = control.get();
    r->control = std::move(control);
    EditInternals::Set(this, c);
    if (!font_)
        font_ = HFONT::From(GetStockObject(SYSTEM_FONT));
    SetFont(font_);
    c->SetText(initial_);
    c->ClearModified();
    PlaceControls(r);
}

void TEdit::DefaultProcessing(TMessage& msg) {
    switch (msg.Message) {
    case WM_SETFONT:
        SetFont(HFONT(msg.WParam));
        break;
    case WM_GETFONT:
        msg.Result = font_.h;
        break;
    case WM_GETTEXTLENGTH:
        msg.Result = GetTextLen();
        break;
    case WM_NCDESTROY:
        if (EditControl* c = EditInternals::Control(this))
            initial_ = c->Text();
        EditInternals::Set(this, nullptr); // the control goes with the window
        break;
    default:
        TWindow::DefaultProcessing(msg);
        break;
    }
}

std::string TEdit::GetText() const {
    if (EditControl* c = EditInternals::Control(this))
        return c->Text();
    return AsControlText(initial_);
}

int TEdit::GetTextLen() const {
    if (EditControl* c = EditInternals::Control(this))
        return c->Length();
    return int(GetText().size());
}

void TEdit::SetText(std::string_view text) {
    if (EditControl* c = EditInternals::Control(this)) {
        c->SetText(text);
        c->ClearModified();
    } else {
        initial_ = std::string(text);
    }
}

void TEdit::Insert(std::string_view text) {
    if (EditControl* c = EditInternals::Control(this))
        c->Insert(text);
}

void TEdit::SetTextLimit(UINT limit) { textLimit_ = limit; }

void TEdit::GetSelection(int& start, int& end) const {
    start = end = 0;
    if (EditControl* c = EditInternals::Control(this))
        c->GetSelection(start, end);
}

void TEdit::SetSelection(int start, int end) {
    if (EditControl* c = EditInternals::Control(this))
        c->SetSelection(std::max(0, start), std::max(0, end));
}

int TEdit::GetNumLines() const {
    EditControl* c = EditInternals::Control(this);
    return c ? c->Lines() : 1;
}

bool TEdit::IsModified() const {
    EditControl* c = EditInternals::Control(this);
    return c && c->Modified();
}

void TEdit::ClearModify() {
    if (EditControl* c = EditInternals::Control(this))
        c->ClearModified();
}

bool TEdit::CanUndo() const {
    EditControl* c = EditInternals::Control(this);
    return c && c->CanUndo();
}

namespace {
void Run(const TEdit* e, EditControl::Command command) {
    if (EditControl* c = EditInternals::Control(e))
        c->Do(command);
}
} // namespace

void TEdit::Undo() { Run(this, EditControl::Command::Undo); }
void TEdit::Cut() { Run(this, EditControl::Command::Cut); }
void TEdit::Copy() { Run(this, EditControl::Command::Copy); }
void TEdit::Paste() { Run(this, EditControl::Command::Paste); }
void TEdit::DeleteSelection() { Run(this, EditControl::Command::DeleteSelection); }
void TEdit::Clear() { Run(this, EditControl::Command::Clear); }

void TEdit::SetFont(HFONT font) {
    font_ = font;
    EditControl* c = EditInternals::Control(this);
    LOGFONT lf;
    if (!c || !GetObject(font, &lf))
        return;
    c->SetFont(lf);
}

bool TEdit::HandleEditCommand(UINT id) {
    switch (id) {
    case CM_EDITCUT: Cut(); return true;
    case CM_EDITCOPY: Copy(); return true;
    case CM_EDITPASTE: Paste(); return true;
    case CM_EDITDELETE: DeleteSelection(); return true;
    case CM_EDITCLEAR: Clear(); return true;
    case CM_EDITUNDO: Undo(); return true;
    default: return false;
    }
}

} // namespace hv
