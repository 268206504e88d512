// The toolkit's side of a top-level window: a Qt window that shows the
// composed surfaces (the window's own, its children's, their borders and
// scroll bars), with the menu bar above, and hands the toolkit's input to the
// window system's queue. Nothing here runs a handler.
#include "platform/qt/QtHost.h"

#include "platform/win/Input.h"
#include "platform/win/Loop.h"
#include "platform/win/Menus.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace hv::qt {

using namespace hv::win;

namespace {

const QColor kFace(192, 192, 192);
const QColor kShadow(128, 128, 128);

void Bevel(QPainter& p, const QRect& r, bool raised) {
    p.fillRect(r, kFace);
    p.setPen(raised ? Qt::white : kShadow);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(raised ? kShadow : Qt::white);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

void Arrow(QPainter& p, const QRect& r, int dir) { // 0 up, 1 down, 2 left, 3 right
    QPoint c = r.center();
    p.setPen(Qt::black);
    for (int i = 0; i < 4; ++i) {
        switch (dir) {
        case 0: p.drawLine(c.x() - i, c.y() - 2 + i, c.x() + i, c.y() - 2 + i); break;
        case 1: p.drawLine(c.x() - i, c.y() + 1 - i, c.x() + i, c.y() + 1 - i); break;
        case 2: p.drawLine(c.x() - 2 + i, c.y() - i, c.x() - 2 + i, c.y() + i); break;
        default: p.drawLine(c.x() + 1 - i, c.y() - i, c.x() + 1 - i, c.y() + i); break;
        }
    }
}

// A scroll bar of the old look: two arrow buttons, a light track and a
// square thumb; `r` is its rectangle in canvas coordinates.
void DrawBar(QPainter& p, const QRect& r, bool vertical, const win::ScrollBar& s) {
    p.fillRect(r, QColor(224, 224, 224));
    p.setPen(Qt::black);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    int len = vertical ? r.height() : r.width();
    QRect a1 = vertical ? QRect(r.left(), r.top(), r.width(), 17) : QRect(r.left(), r.top(), 17, r.height());
    QRect a2 = vertical ? QRect(r.left(), r.bottom() - 16, r.width(), 17) : QRect(r.right() - 16, r.top(), 17, r.height());
    Bevel(p, a1.adjusted(1, 1, -1, -1), true);
    Bevel(p, a2.adjusted(1, 1, -1, -1), true);
    p.setPen(Qt::black);
    p.drawRect(a1.adjusted(0, 0, -1, -1));
    p.drawRect(a2.adjusted(0, 0, -1, -1));
    Arrow(p, a1, vertical ? 0 : 2);
    Arrow(p, a2, vertical ? 1 : 3);
    int track = len - 34 - 17;
    if (s.max == s.min || track <= 0)
        return;
    int pos = s.tracking ? s.trackPos : s.pos;
    int t = 17 + int(int64_t(pos - s.min) * track / (s.max - s.min));
    QRect th = vertical ? QRect(r.left(), r.top() + t, r.width(), 17) : QRect(r.left() + t, r.top(), 17, r.height());
    Bevel(p, th.adjusted(1, 1, -1, -1), true);
    p.setPen(Qt::black);
    p.drawRect(th.adjusted(0, 0, -1, -1));
}

// Border, caption and scroll bars of a window whose outer rectangle starts
// at `o` (canvas coordinates). The caption and border of a top-level window
// with a caption are the window manager's.
void DrawNonClient(QPainter& p, WindowRec* w, QPoint o, bool frame) {
    if (frame && w->ncl > 0) {
        QRect outer(o.x(), o.y(), w->w, w->h);
        if (w->ncl >= 4) {
            p.fillRect(outer, kFace);
            p.setPen(Qt::black);
            p.drawRect(outer.adjusted(0, 0, -1, -1));
            p.drawRect(outer.adjusted(w->ncl - 1, w->ncl - 1, -w->ncl, -w->ncl));
        } else {
            p.setPen(Qt::black);
            p.drawRect(outer.adjusted(0, 0, -1, -1));
        }
        if ((w->style & WS_CAPTION) == WS_CAPTION) {
            QRect cap(o.x() + w->ncl, o.y() + w->ncl, w->w - 2 * w->ncl, 19);
            p.fillRect(cap, QColor(0, 0, 128));
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setPixelSize(13);
            f.setBold(true);
            f.setStyleStrategy(QFont::NoAntialias);
            p.setFont(f);
            p.setRenderHint(QPainter::TextAntialiasing, false);
            p.drawText(cap, Qt::AlignCenter, w->obj ? FromCp1252(w->obj->Title) : QString());
        }
    }
    if (w->vbar.visible)
        DrawBar(p, QRect(o.x() + w->w - w->ncr - 17, o.y() + w->nct, 17, w->ClientH()), true, w->vbar);
    if (w->hbar.visible)
        DrawBar(p, QRect(o.x() + w->ncl, o.y() + w->h - w->ncb - 17, w->ClientW(), 17), false, w->hbar);
    if (w->vbar.visible && w->hbar.visible)
        p.fillRect(QRect(o.x() + w->w - w->ncr - 17, o.y() + w->h - w->ncb - 17, 17, 17), kFace);
}

// The window's client surface at `c`, then its children, clipped to `clip`.
void ComposeWindow(QPainter& p, WindowRec* w, QPoint c, QRect clip) {
    QRect client(c.x(), c.y(), w->ClientW(), w->ClientH());
    QRect visible = clip.intersected(client);
    if (visible.isEmpty())
        return;
    p.setClipRect(visible);
    p.drawImage(c, ImageOf(w->surface), QRect(0, 0, w->ClientW(), w->ClientH()));
    for (WindowRec* ch : w->children) {
        if (!ch->visible || ch->control)
            continue;
        QPoint o(c.x() + ch->x, c.y() + ch->y);
        p.setClipRect(visible);
        DrawNonClient(p, ch, o, true);
        ComposeWindow(p, ch, QPoint(o.x() + ch->ncl, o.y() + ch->nct), visible);
    }
}

void RenderWidgets(QPainter& p, WindowRec* w, QPoint shift) {
    for (WindowRec* ch : w->children) {
        if (!ch->visible)
            continue;
        if (QWidget* widget = ControlWidget(ch->control.get())) {
            p.setClipping(false);
            widget->render(&p, widget->pos() + shift, QRegion(), QWidget::DrawChildren);
        }
        RenderWidgets(p, ch, shift);
    }
}

int VkFromQt(int key, bool keypad) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : '8';
    case Qt::Key_Plus: return keypad ? VK_ADD : 0xBB;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : 0xBE;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : 0xBF;
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 0xBC;
    case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 0xDE;
    default: return 0;
    }
}

WPARAM Mods(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? MK_SHIFT : 0) | (m & Qt::ControlModifier ? MK_CONTROL : 0);
}

int KeyMods(Qt::KeyboardModifiers m) {
    return int(Mods(m) | (m & Qt::AltModifier ? MK_ALT : 0));
}

WPARAM Buttons(Qt::MouseButtons b) {
    return (b & Qt::LeftButton ? MK_LBUTTON : 0) | (b & Qt::RightButton ? MK_RBUTTON : 0) |
           (b & Qt::MiddleButton ? MK_MBUTTON : 0);
}

int ButtonNo(Qt::MouseButton b) { return b == Qt::RightButton ? 2 : b == Qt::MiddleButton ? 3 : 1; }

// The canvas pixel under the pointer of an event. In a scaled window each
// screen pixel lies at a fraction of one of the window's; the toolkit keeps
// that fraction only in the position within the whole window (it rounds the
// one it maps to the canvas), so the pixel is worked out from that, rounded
// down, also left of or above the window (with a capture).
POINT PixelAt(const QWidget* canvas, const QSinglePointEvent* e) {
    const QPointF p = e->scenePosition() - QPointF(canvas->mapTo(canvas->window(), QPoint(0, 0)));
    return POINT{int(std::floor(p.x())), int(std::floor(p.y()))};
}

} // namespace

class Canvas : public QWidget {
public:
    Canvas(WindowRec* rec, QWidget* parent) : QWidget(parent), rec_(rec) {
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    WindowRec* rec_;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const double ratio = devicePixelRatioF();
        if (ratio == 1) {
            Compose(p);
            return;
        }
        // A scaled window: composed one pixel for one, then every pixel a
        // block of screen pixels (the toolkit would draw the lines and the
        // text of the frames finer, and so unlike the surfaces).
        QImage canvas(width(), height(), QImage::Format_RGB32);
        {
            QPainter q(&canvas);
            Compose(q);
        }
        if (int n = WholeScale(ratio)) {
            QImage big = Enlarge(canvas, n);
            big.setDevicePixelRatio(n);
            p.drawImage(QPoint(0, 0), big);
        } else {
            p.drawImage(QRectF(rect()), canvas);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The caption the layer draws moves the window, as the window
        // manager's would.
        const POINT p = PixelAt(this, e);
        if (rec_->OwnCaption() && e->button() == Qt::LeftButton && p.y >= rec_->ncl &&
            p.y < rec_->ncl + GetSystemMetrics(SM_CYCAPTION) && window()->windowHandle()) {
            window()->windowHandle()->startSystemMove();
            return;
        }
        Mouse(e, MouseKind::Down);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e, MouseKind::Down); }
    void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, MouseKind::Up); }
    void mouseMoveEvent(QMouseEvent* e) override { Mouse(e, MouseKind::Move); }
    void wheelEvent(QWheelEvent* e) override {
        int steps = e->angleDelta().y() / 120;
        if (steps != 0)
            InputWheel(rec_, PixelAt(this, e), steps);
    }
    void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override {
        if (!e->isAutoRepeat()) // a held key repeats its key-down only
            Key(e, false);
    }
    bool focusNextPrevChild(bool) override { return false; }
    void focusInEvent(QFocusEvent*) override {
        HWND f = GetFocus();
        WindowRec* fr = FindRec(f);
        if (!fr || TopOf(fr) != rec_ || fr->control)
            NoteFocus(rec_->hwnd);
    }
private:
    void Compose(QPainter& p) {
        DrawNonClient(p, rec_, QPoint(-rec_->CanvasInOuter().left, -rec_->CanvasInOuter().top), !rec_->WmFrame());
        POINT c = ClientOriginInCanvas(rec_);
        ComposeWindow(p, rec_, QPoint(c.x, c.y), rect());
    }
    void Mouse(QMouseEvent* e, MouseKind kind) {
        InputMouse(rec_, PixelAt(this, e), kind, ButtonNo(e->button()), Buttons(e->buttons()),
                   Mods(e->modifiers()), double(e->timestamp()));
    }
    void Key(QKeyEvent* e, bool down) {
        bool keypad = e->modifiers() & Qt::KeypadModifier;
        int vk = VkFromQt(e->key(), keypad);
        if (vk == 0 && e->text().isEmpty())
            return;
        int scan = 0;
        bool ext = false;
        ScanForVk(vk, keypad, scan, ext);
        std::string chars = ToCp1252(e->text());
        chars.erase(std::remove(chars.begin(), chars.end(), '\x7f'), chars.end());
        if (e->key() == Qt::Key_Backtab && chars.empty())
            chars = "\t";
        if ((e->modifiers() & Qt::ControlModifier) && chars.empty() && vk >= 'A' && vk <= 'Z')
            chars = std::string(1, char(vk - 'A' + 1));
        InputKey(rec_, vk, scan, ext, down, chars, KeyMods(e->modifiers()));
    }
};

// Sees the keyboard where our windows do not: a key that goes up in a menu
// or a dialog, a menu that takes the keyboard, the focus moving. Without it
// the Alt of Alt+F would stay down for ever after the menu had its key-up,
// and every later key would come as a system key.
class KeyWatcher : public QObject {
public:
    KeyWatcher() : QObject(QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            connect(app, &QApplication::focusChanged, this, [] { InputModifiersGone(); });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyRelease && !dynamic_cast<Canvas*>(o)) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (!k->isAutoRepeat())
                if (int vk = VkFromQt(k->key(), k->modifiers() & Qt::KeypadModifier))
                    InputKeyGone(vk);
        } else if (e->type() == QEvent::Show && qobject_cast<QMenu*>(o)) {
            InputModifiersGone();
        }
        return false;
    }
};

class TopWindow;
namespace {
TopWindow* Top(WindowRec* r);
} // namespace

class TopWindow final : public QWidget, public win::HostWindow {
public:
    explicit TopWindow(WindowRec* rec) : QWidget(nullptr, Qt::Window), rec_(rec) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
        canvas_ = new Canvas(rec, this);
        layout_->addWidget(canvas_);
        setAttribute(Qt::WA_DeleteOnClose, false);
        // An owned window is the window manager's transient window of its
        // owner (it stays above it and is minimised with it): the toolkit
        // writes that hint for its dialog type only.
        Qt::WindowFlags f = rec->owner ? Qt::Dialog : Qt::Window;
        DWORD s = rec->style;
        if (rec->WmFrame()) {
            f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (s & WS_SYSMENU)
                f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (s & WS_MINIMIZEBOX)
                f |= Qt::WindowMinimizeButtonHint;
            if (s & WS_MAXIMIZEBOX)
                f |= Qt::WindowMaximizeButtonHint;
        } else {
            f |= Qt::FramelessWindowHint;
        }
        setWindowFlags(f);
    }
    ~TopWindow() override {
        // A dialog shown over the window is the toolkit window's child: it
        // would go with it while its wait loop still runs.
        DetachDialogsFrom(this);
    }
    Canvas* canvas_;
    QVBoxLayout* layout_;
    QMenuBar* menuBar_ = nullptr;
    WindowRec* rec_;

protected:
    void closeEvent(QCloseEvent* e) override {
        // The operator's close goes through the window's own close handling.
        // A window without a system menu has no close; and while a dialog is
        // up the close is refused, also when it waited in the queue for the
        // dialog's loop.
        e->ignore();
        if (!(rec_->style & WS_SYSMENU) || ModalDepth() > 0)
            return;
        const HWND h = rec_->hwnd;
        PostInternal([h] {
            if (ModalDepth() == 0)
                if (WindowRec* r = FindRec(h))
                    Dispatch(r, WM_CLOSE, 0, 0, false);
        });
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
            HWND h = rec_->hwnd;
            PostInternal([h] {
                // Only while the window still is the active one: a notice
                // that waited in the queue behind a newer activation must
                // not pull the activation back to its window. Asking the
                // window manager again here would start the next round of
                // a ping-pong between the program's windows, at whose end
                // the toolkit could send the keys to another window than the
                // one the window manager shows as active.
                TopWindow* top = Top(FindRec(h));
                if (top && top->isActiveWindow() && GetActiveWindow() != h)
                    InputWindowActivated(h);
            });
        }
        QWidget::changeEvent(e);
    }
    // The operator (or the window manager) resized the window: the outer
    // size follows. Judged here, on the top-level widget less its menu bar,
    // and not on the canvas, which the layout resizes on its own schedule
    // (while a menu bar is put in it briefly has that room too).
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        RECT c = rec_->CanvasInOuter();
        int w = width(), h = height() - (menuBar_ ? GetSystemMetrics(SM_CYMENU) : 0);
        if (w == c.right - c.left && h == c.bottom - c.top)
            return;
        HWND hwnd = rec_->hwnd;
        int dw = w - (c.right - c.left), dh = h - (c.bottom - c.top);
        PostInternal([hwnd, dw, dh] {
            if (WindowRec* x = FindRec(hwnd))
                MoveWindow(hwnd, x->x, x->y, x->w + dw, x->h + dh, TRUE);
        });
    }
    void moveEvent(QMoveEvent* e) override {
        QWidget::moveEvent(e);
        if (IsOffscreen() || !isVisible())
            return;
        QPoint p = frameGeometry().topLeft();
        rec_->x = p.x();
        rec_->y = p.y();
    }
};

namespace {

TopWindow* Top(WindowRec* r) { return r ? static_cast<TopWindow*>(r->host.get()) : nullptr; }

void PlaceTop(WindowRec* r, TopWindow* h) {
    RECT c = r->CanvasInOuter();
    QSize want(std::max(1, int(c.right - c.left)), std::max(1, int(c.bottom - c.top)));
    int menuH = h->menuBar_ ? GetSystemMetrics(SM_CYMENU) : 0;
    if (r->style & WS_THICKFRAME) {
        h->canvas_->setMinimumSize(1, 1);
        h->canvas_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        h->setMinimumSize(1, 1);
        h->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        h->canvas_->resize(want);
        h->resize(want.width(), want.height() + menuH);
    } else {
        h->canvas_->setFixedSize(want);
        h->setFixedSize(want.width(), want.height() + menuH);
    }
    if (!r->defaultPos)
        h->move(r->x, r->y);
    h->canvas_->update();
}


// --- the menu bar ---------------------------------------------------------------------------------

QString ItemText(const std::string& text) {
    QString t = FromCp1252(text);
    // The old right-alignment mark inside an item starts the shortcut column.
    int mark = t.indexOf(QChar(8));
    if (mark >= 0)
        t[mark] = QLatin1Char('\t');
    return t;
}

// Choosing an item queues WM_COMMAND for the window (whatever its handle is by then).
void Fill(QMenu* qm, const std::vector<MenuView>& items, WindowRec* win) {
    for (const MenuView& it : items) {
        if (it.separator) {
            qm->addSeparator();
        } else if (it.popup) {
            QMenu* sub = qm->addMenu(ItemText(it.text));
            sub->setEnabled(it.enabled);
            Fill(sub, it.items, win);
        } else {
            QAction* a = qm->addAction(ItemText(it.text));
            a->setData(int(it.id));
            a->setEnabled(it.enabled);
            if (it.checked) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            UINT id = it.id;
            QObject::connect(a, &QAction::triggered, [win, id] {
                PostInput(win->hwnd, WM_COMMAND, WPARAM(id), 0);
                MenusDirty(); // the check marks are ours, not the toolkit's
            });
        }
    }
}

// Takes the toolkit menus of the last build off the bar and deletes them.
// clear() alone only removes the actions: the menus addMenu made stay
// children of the bar, so every rebuild (a check mark set, an item greyed)
// would keep another copy of the whole menu tree for the window's life.
void DropMenus(QMenuBar* bar) {
    std::vector<QMenu*> old;
    for (QAction* a : bar->actions())
        if (QMenu* m = a->menu(); m && m->parent() == bar)
            old.push_back(m);
    bar->clear();
    for (QMenu* m : old) {
        // A popup that is open goes once the toolkit is done with it.
        if (m->isVisible())
            m->deleteLater();
        else
            delete m;
    }
}

QMenuBar* MakeMenuBar(WindowRec* r) {
    TopWindow* h = Top(r);
    if (!h)
        return nullptr;
    if (!h->menuBar_) {
        h->menuBar_ = new QMenuBar(h);
        h->menuBar_->setNativeMenuBar(false);
        // The menu bar is as high as the design's metrics say (the toolkit's
        // own would be a pixel or more higher, and the window with it).
        h->menuBar_->setFixedHeight(GetSystemMetrics(SM_CYMENU));
        // Its titles fit that height (with the toolkit's padding they would
        // not, and it would hide them all behind its extension button).
        h->menuBar_->setStyleSheet(QStringLiteral("QMenuBar { padding: 0px; } "
                                                  "QMenuBar::item { padding: 0px 6px; margin: 0px; }"));
        h->layout_->setMenuBar(h->menuBar_);
        PlaceTop(r, h);
    }
    return h->menuBar_;
}

void RemoveMenuBar(WindowRec* r) {
    TopWindow* h = Top(r);
    if (!h || !h->menuBar_)
        return;
    h->layout_->setMenuBar(nullptr);
    delete h->menuBar_;
    h->menuBar_ = nullptr;
    PlaceTop(r, h);
}

// Icon resources live in the program's resources as :/icons/NAME.png; a
// handle is the position in this list plus one, the same for every load.
struct IconRes {
    std::string name;
    QIcon icon;
};
std::vector<IconRes>& IconTable() {
    static std::vector<IconRes> table;
    return table;
}

// The picture of an icon handle from LoadIcon; a null icon for 0.
QIcon IconOf(HICON icon) {
    const auto& t = IconTable();
    return icon.h >= 1 && icon.h <= t.size() ? t[icon.h - 1].icon : QIcon();
}

} // namespace

std::unique_ptr<win::HostWindow> QtHost::CreateWindow(WindowRec* r) {
    static KeyWatcher* watcher = new KeyWatcher;
    (void)watcher;
    auto top = std::make_unique<TopWindow>(r);
    if (r->cls && r->cls->icon)
        top->setWindowIcon(IconOf(r->cls->icon));
    top->setWindowTitle(r->obj ? FromCp1252(r->obj->Title) : QString());
    PlaceTop(r, top.get());
    return top;
}

void QtHost::PlaceWindow(WindowRec* r) {
    if (TopWindow* h = Top(r))
        PlaceTop(r, h);
}

void QtHost::ShowWindow(WindowRec* r, bool show) {
    TopWindow* h = Top(r);
    if (!h)
        return;
    if (show) {
        TopWindow* owner = r->owner ? Top(r->owner) : nullptr;
        if (owner && !owner->isVisible()) {
            // An owned window comes on screen with its owner: a window
            // manager takes it as the owner's transient window only when the
            // owner is there first (the designer's popups are made before
            // the main window is shown).
            r->hostShowPending = true;
            return;
        }
        r->hostShowPending = false;
        // The menu bar is there before the window first comes on screen, so
        // that it does not come up a menu bar's height short and then grow.
        if (r->menu)
            RebuildMenuBars();
        PlaceWindow(r);
        if (owner) {
            // An owned window stays above its owner.
            h->winId();
            owner->winId();
            if (h->windowHandle() && owner->windowHandle())
                h->windowHandle()->setTransientParent(owner->windowHandle());
        }
        h->show();
        if (r->defaultPos && !Offscreen()) {
            QPoint p = h->frameGeometry().topLeft();
            r->x = p.x();
            r->y = p.y();
        }
        for (WindowRec* o : TopLevels())
            if (o->owner == r && o->hostShowPending)
                ShowWindow(o, true);
    } else {
        r->hostShowPending = false;
        h->hide();
    }
}

void QtHost::SetTitle(WindowRec* r) {
    if (TopWindow* h = Top(r))
        h->setWindowTitle(r->obj ? FromCp1252(r->obj->Title) : QString());
}

void QtHost::Present(WindowRec* r) {
    if (TopWindow* h = Top(r))
        h->canvas_->update();
}

namespace {

// The window the program last asked to make active before it was on the
// screen. The toolkit would keep every such request and carry them out in
// the order the windows come on screen, and it takes each request for a
// change of its keyboard focus at once, granted by the window manager or
// not. The owned windows come on screen after their owner, so they took the
// activation (and the toolkit's keyboard focus) from the window the program
// asked for last, while the window manager kept the owner active: the keys
// then went to another window than the one shown as active. Only the last
// request is carried out, once its window is on the screen.
QPointer<QWidget> g_activateWhenShown;

class ActivateWhenShown final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = static_cast<QWindow*>(o);
        if (e->type() == QEvent::Expose && w->isExposed()) {
            w->removeEventFilter(this);
            if (QWidget* h = g_activateWhenShown; h && h->windowHandle() == w) {
                g_activateWhenShown = nullptr;
                if (!h->isActiveWindow())
                    h->activateWindow();
            }
        }
        return false;
    }
};

} // namespace

void QtHost::Activate(WindowRec* r) {
    TopWindow* h = Top(r);
    if (!h || Offscreen())
        return;
    QWindow* w = h->windowHandle();
    if (w && !w->isExposed()) {
        static QPointer<ActivateWhenShown> waiter;
        if (!waiter)
            waiter = new ActivateWhenShown(QCoreApplication::instance());
        g_activateWhenShown = h;
        w->installEventFilter(waiter);
        return;
    }
    g_activateWhenShown = nullptr; // a newer request than the one waiting
    if (!h->isActiveWindow())
        h->activateWindow();
}

void QtHost::Raise(WindowRec* r) {
    if (TopWindow* h = Top(r))
        h->raise();
}

void QtHost::Focus(WindowRec* r) {
    if (QWidget* w = ControlWidget(r->control.get()))
        w->setFocus(Qt::OtherFocusReason);
    else if (QWidget* c = CanvasOf(TopOf(r)))
        c->setFocus(Qt::OtherFocusReason);
}

void QtHost::SetMenuBar(WindowRec* win, const std::vector<MenuView>* items) {
    if (!items) {
        RemoveMenuBar(win);
        return;
    }
    QMenuBar* bar = MakeMenuBar(win);
    if (!bar)
        return;
    DropMenus(bar);
    if (QWidget* old = bar->cornerWidget(Qt::TopRightCorner)) {
        bar->setCornerWidget(nullptr, Qt::TopRightCorner);
        delete old;
    }
    QMenuBar* right = nullptr;
    for (const MenuView& it : *items) {
        QMenuBar* target = bar;
        if (it.rightAligned) {
            if (!right) {
                right = new QMenuBar(bar);
                right->setNativeMenuBar(false);
                bar->setCornerWidget(right, Qt::TopRightCorner);
            }
            target = right;
        }
        if (it.popup) {
            QMenu* qm = target->addMenu(ItemText(it.text));
            qm->setEnabled(it.enabled);
            Fill(qm, it.items, win);
        } else {
            QAction* a = target->addAction(ItemText(it.text));
            a->setData(int(it.id));
            a->setEnabled(it.enabled);
            UINT id = it.id;
            QObject::connect(a, &QAction::triggered, [win, id] { PostInput(win->hwnd, WM_COMMAND, WPARAM(id), 0); });
        }
    }
    if (right)
        right->adjustSize();
    PlaceWindow(win);
}

QImage ImageOf(const win::Surface& s) {
    if (!s.bits)
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(s.bits), std::max(s.w, 1), std::max(s.h, 1),
                  qsizetype(s.stride) * 4, QImage::Format_RGB32);
}

QWidget* CanvasOf(WindowRec* top) {
    TopWindow* h = Top(top);
    return h ? h->canvas_ : nullptr;
}

QMenuBar* MenuBarOf(WindowRec* top) {
    TopWindow* h = Top(top);
    return h ? h->menuBar_ : nullptr;
}

QImage ComposeClient(WindowRec* top) {
    QImage img(std::max(1, top->ClientW()), std::max(1, top->ClientH()), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    ComposeWindow(p, top, QPoint(0, 0), QRect(0, 0, top->ClientW(), top->ClientH()));
    POINT c = ClientOriginInCanvas(top);
    RenderWidgets(p, top, QPoint(-c.x, -c.y));
    return img;
}

bool QtHost::Compose(WindowRec* top, std::vector<uint32_t>& pixels, int& width, int& height) {
    const QImage img = ComposeClient(top);
    width = std::min(top->ClientW(), img.width());
    height = std::min(top->ClientH(), img.height());
    pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        std::copy(row, row + width, pixels.begin() + ptrdiff_t(y) * width);
    }
    return true;
}

bool QtHost::WriteSnapshot(WindowRec* top, const std::string& path) {
    // One pixel for each of the window's, whatever the window scale, unless
    // HV_SNAPSHOT_SCALE asks for blocks.
    static const int scale = ScaleSetting("HV_SNAPSHOT_SCALE").value_or(1);
    return Enlarge(ComposeClient(top), scale).save(QString::fromStdString(path), "PNG");
}

uint16_t QtHost::LoadIcon(std::string_view name) {
    auto& t = IconTable();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].name == name)
            return uint16_t(i + 1);
    if (t.size() >= 0xFFFE)
        return 0;
    // A name the program holds no picture for gives a null pixmap.
    const QPixmap picture(QStringLiteral(":/icons/") + QString::fromLatin1(name.data(), qsizetype(name.size())) +
                          QStringLiteral(".png"));
    if (picture.isNull())
        return 0;
    t.push_back(IconRes{std::string(name), QIcon(picture)});
    return uint16_t(t.size());
}

} // namespace hv::qt
