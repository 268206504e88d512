// The edit control over the toolkit's plain-text editor. Text leaves it
// with CR LF line ends; lengths count a line end as two characters, as the
// old control did, and the text limit is kept while typing and pasting.
#include "platform/qt/QtHost.h"

#include "platform/win/Input.h"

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

using namespace hv::win;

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


// The editor as the window system's edit control.
class QtEdit final : public EditControl {
public:
    explicit QtEdit(EditWidget* w) : w_(w) {}
    ~QtEdit() override { delete w_; }
    EditWidget* Widget() const { return w_; }

    void Place(const RECT& r, bool visible) override {
        w_->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        w_->setVisible(visible);
    }
    void Focus() override { w_->setFocus(Qt::OtherFocusReason); }
    std::string Text() const override { return FromEditorText(RawText(w_)); }
    int Length() const override { return OldLength(w_->toPlainText()); }
    void SetText(std::string_view text) override { w_->setPlainText(ToEditorText(text)); }
    void Insert(std::string_view text) override { w_->textCursor().insertText(ToEditorText(text)); }
    void GetSelection(int& start, int& end) const override {
        QString t = w_->toPlainText();
        QTextCursor c = w_->textCursor();
        start = ToOldPos(t, c.selectionStart());
        end = ToOldPos(t, c.selectionEnd());
    }
    void SetSelection(int start, int end) override {
        QString t = w_->toPlainText();
        QTextCursor c = w_->textCursor();
        c.setPosition(ToQtPos(t, start));
        c.setPosition(ToQtPos(t, end), QTextCursor::KeepAnchor);
        w_->setTextCursor(c);
    }
    int Lines() const override { return w_->document()->blockCount(); }
    bool Modified() const override { return w_->document()->isModified(); }
    void ClearModified() override { w_->document()->setModified(false); }
    bool CanUndo() const override { return w_->document()->isUndoAvailable(); }
    void Do(Command command) override {
        switch (command) {
        case Command::Undo: w_->undo(); break;
        case Command::Cut: w_->cut(); break;
        case Command::Copy: w_->copy(); break;
        case Command::Paste: w_->paste(); break;
        case Command::DeleteSelection:
        case Command::Clear: {
            QTextCursor c = w_->textCursor();
            if (command == Command::Clear)
                c.select(QTextCursor::Document);
            c.removeSelectedText();
            w_->setTextCursor(c);
            break;
        }
        }
    }
    void SetFont(const LOGFONT& lf) override {
        const win::Font* f = TheHost().RealizeFont(lf);
        w_->layout_->cell = f->Cell();
        w_->setFont(QFontOf(f));
    }

private:
    EditWidget* w_;
};

} // namespace

std::unique_ptr<EditControl> QtHost::CreateEdit(WindowRec* r, TEdit* owner, bool readOnly, bool multiline) {
    QWidget* canvas = CanvasOf(TopOf(r));
    if (!canvas)
        return nullptr;
    auto* w = new EditWidget(owner, canvas);
    w->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (!multiline)
        w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setReadOnly(readOnly);
    return std::make_unique<QtEdit>(w);
}

QWidget* ControlWidget(const Control* control) {
    // Every control of this host is an editor.
    return control ? static_cast<const QtEdit*>(control)->Widget() : nullptr;
}

} // namespace hv::qt
