// The multi-line edit control over the toolkit's plain-text editor. Text
// leaves it with CR LF line ends; lengths count a line end as two
// characters, as the old control did, and the text limit is kept while
// typing and pasting.
#include "platform/qt/Internal.h"

#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace hv::qt {

namespace {

// A CR that ends no line stands in the editor as this symbol, so that it
// comes out again as the CR it was.
constexpr char16_t kLoneCr = 0x240D;

// Our length of a toolkit text: a line end counts twice.
int OldLength(const QString& t) { return int(t.size() + t.count(QLatin1Char('\n'))); }

QString ToEditorText(std::string_view bytes) {
    size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    std::string s;
    s.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue; // CR LF: the LF is the line end
        s.push_back(c);
    }
    QString q = FromCp1252(s);
    q.replace(QLatin1Char('\r'), QChar(kLoneCr));
    return q;
}

// The editor's text as it holds it: toPlainText() would turn every
// no-break space (byte 0xA0) into a plain one.
QString RawText(const QPlainTextEdit* w) {
    QString t = w->document()->toRawText();
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    t.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return t;
}

std::string FromEditorText(const QString& t) {
    QString q = t;
    q.replace(QChar(kLoneCr), QLatin1Char('\r'));
    std::string s = ToCp1252(q);
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (char c : s) {
        if (c == '\n')
            out += "\r\n";
        else
            out.push_back(c);
    }
    return out;
}

// Lays the editor's lines out the font's cell apart. The toolkit places
// them on the font's unrounded ascent plus descent, which can be a fraction
// of a pixel more than the cell the engine measures (Courier New in an
// 18-pixel cell comes 18.14 apart, so the lines drift to 19 pixels and a
// window shows a line less than it should).
class CellLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
    int cell = 0;
    QRectF blockBoundingRect(const QTextBlock& block) const override {
        QRectF r = QPlainTextDocumentLayout::blockBoundingRect(block);
        if (cell <= 0 || !block.isVisible() || !block.layout() || block.layout()->lineCount() == 0)
            return r;
        const qreal margin = block.next().isValid() ? 0 : document()->documentMargin();
        r.setHeight(qreal(block.layout()->lineCount() * cell) + margin);
        return r;
    }
};

class EditWidget : public QPlainTextEdit {
public:
    EditWidget(TEdit* owner, QWidget* parent) : QPlainTextEdit(parent), owner_(owner) {
        auto* doc = new QTextDocument(this);
        layout_ = new CellLayout(doc);
        doc->setDocumentLayout(layout_);
        setDocument(doc);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        setTabChangesFocus(false);
    }
    TEdit* owner_;
    CellLayout* layout_;

    // How many more characters (old counting) may be typed or pasted.
    int Room() const {
        int limit = int(owner_->GetTextLimit());
        if (limit <= 0)
            return INT32_MAX;
        int len = OldLength(toPlainText());
        int sel = OldLength(textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n')));
        return (limit - 1) - (len - sel);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        QString t = e->text();
        bool inserts = !t.isEmpty() && (t[0].isPrint() || t[0] == QLatin1Char('\r') || t[0] == QLatin1Char('\t'));
        if (inserts && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            int need = (t[0] == QLatin1Char('\r')) ? 2 : int(t.size());
            if (Room() < need) {
                QApplication::beep();
                return;
            }
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void insertFromMimeData(const QMimeData* src) override {
        if (!src || !src->hasText())
            return;
        QString t = src->text();
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        t.replace(QLatin1Char('\r'), QChar(kLoneCr));
        int room = Room();
        // Paste what fits.
        int used = 0, n = 0;
        while (n < t.size()) {
            int c = t[n] == QLatin1Char('\n') ? 2 : 1;
            if (used + c > room)
                break;
            used += c;
            ++n;
        }
        if (n < t.size())
            QApplication::beep();
        if (n > 0)
            insertPlainText(t.left(n));
    }
    void focusInEvent(QFocusEvent* e) override {
        if (owner_->HWindow)
            NoteFocus(owner_->HWindow);
        QPlainTextEdit::focusInEvent(e);
    }
};

// Old counting (CR LF = 2) to the toolkit's position, and back.
int ToQtPos(const QString& t, int oldPos) {
    int q = 0, o = 0;
    while (q < t.size() && o < oldPos) {
        o += t[q] == QLatin1Char('\n') ? 2 : 1;
        ++q;
    }
    return q;
}
int ToOldPos(const QString& t, int qtPos) {
    int o = 0;
    for (int q = 0; q < qtPos && q < t.size(); ++q)
        o += t[q] == QLatin1Char('\n') ? 2 : 1;
    return o;
}

} // namespace

struct EditInternals {
    static EditWidget* W(const TEdit* e) { return static_cast<EditWidget*>(e->impl_); }
    static void Set(TEdit* e, EditWidget* w) { e->impl_ = w; }
};

} // namespace hv::qt

namespace hv {

using namespace hv::qt;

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
    QWidget* canvas = HostCanvas(TopOf(r));
    if (!r || !canvas)
        return;
    auto* w = new EditWidget(this, canvas);
    if (!multiline_) {
        w->setLineWrapMode(QPlainTextEdit::NoWrap);
        w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        w->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    w->setReadOnly(Attr.Style & ES_READONLY);
    r->widget = w;
    EditInternals::Set(this, w);
    if (!font_)
        font_ = HFONT::From(GetStockObject(SYSTEM_FONT));
    SetFont(font_);
    w->setPlainText(ToEditorText(initial_));
    w->document()->setModified(false);
    PlaceWidget(r);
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
        if (EditWidget* w = EditInternals::W(this))
            initial_ = FromEditorText(RawText(w));
        EditInternals::Set(this, nullptr); // the widget goes with the window
        break;
    default:
        TWindow::DefaultProcessing(msg);
        break;
    }
}

std::string TEdit::GetText() const {
    if (EditWidget* w = EditInternals::W(this))
        return FromEditorText(RawText(w));
    return FromEditorText(ToEditorText(initial_));
}

int TEdit::GetTextLen() const {
    if (EditWidget* w = EditInternals::W(this))
        return OldLength(w->toPlainText());
    return int(GetText().size());
}

void TEdit::SetText(std::string_view text) {
    if (EditWidget* w = EditInternals::W(this)) {
        w->setPlainText(ToEditorText(text));
        w->document()->setModified(false);
    } else {
        initial_ = std::string(text);
    }
}

void TEdit::Insert(std::string_view text) {
    if (EditWidget* w = EditInternals::W(this))
        w->textCursor().insertText(ToEditorText(text));
}

void TEdit::SetTextLimit(UINT limit) { textLimit_ = limit; }

void TEdit::GetSelection(int& start, int& end) const {
    start = end = 0;
    if (EditWidget* w = EditInternals::W(this)) {
        QString t = w->toPlainText();
        QTextCursor c = w->textCursor();
        start = ToOldPos(t, c.selectionStart());
        end = ToOldPos(t, c.selectionEnd());
    }
}

void TEdit::SetSelection(int start, int end) {
    if (EditWidget* w = EditInternals::W(this)) {
        QString t = w->toPlainText();
        QTextCursor c = w->textCursor();
        c.setPosition(ToQtPos(t, std::max(0, start)));
        c.setPosition(ToQtPos(t, std::max(0, end)), QTextCursor::KeepAnchor);
        w->setTextCursor(c);
    }
}

int TEdit::GetNumLines() const {
    EditWidget* w = EditInternals::W(this);
    return w ? w->document()->blockCount() : 1;
}

bool TEdit::IsModified() const {
    EditWidget* w = EditInternals::W(this);
    return w && w->document()->isModified();
}

void TEdit::ClearModify() {
    if (EditWidget* w = EditInternals::W(this))
        w->document()->setModified(false);
}

bool TEdit::CanUndo() const {
    EditWidget* w = EditInternals::W(this);
    return w && w->document()->isUndoAvailable();
}

void TEdit::Undo() {
    if (EditWidget* w = EditInternals::W(this))
        w->undo();
}

void TEdit::Cut() {
    if (EditWidget* w = EditInternals::W(this))
        w->cut();
}

void TEdit::Copy() {
    if (EditWidget* w = EditInternals::W(this))
        w->copy();
}

void TEdit::Paste() {
    if (EditWidget* w = EditInternals::W(this))
        w->paste();
}

void TEdit::DeleteSelection() {
    if (EditWidget* w = EditInternals::W(this)) {
        QTextCursor c = w->textCursor();
        c.removeSelectedText();
        w->setTextCursor(c);
    }
}

void TEdit::Clear() {
    if (EditWidget* w = EditInternals::W(this)) {
        QTextCursor c = w->textCursor();
        c.select(QTextCursor::Document);
        c.removeSelectedText();
        w->setTextCursor(c);
    }
}

void TEdit::SetFont(HFONT font) {
    font_ = font;
    EditWidget* w = EditInternals::W(this);
    LOGFONT lf;
    if (!w || !GetObject(font, &lf))
        return;
    FontRec* rec = RealizeFont(lf);
    w->layout_->cell = FontCellHeight(rec);
    w->setFont(FontQFont(rec));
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
