// The parts of the harness (platform/Testing.h) that read the toolkit: its
// menu bar, its editor's key events, its clipboard, PNG files.
#include "platform/Testing.h"

#include "platform/qt/QtHost.h"
#include "platform/win/Menus.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace hv::harness {

using namespace hv::win;
using hv::qt::FromCp1252;
using hv::qt::ToCp1252;

namespace {
// The rebuild comes before the lookup, since rebuilding deletes the old menus and their actions. A
// child window's handle leads to the bar of its top-level window; an unknown handle gives nullptr.
QMenuBar* BarOf(HWND hwnd) {
    RebuildMenuBars();
    WindowRec* r = FindRec(hwnd);
    return r ? qt::MenuBarOf(TopOf(r)) : nullptr;
}

// Right-aligned titles sit in a second menu bar in the corner, so they are appended after the
// others. The first index of a ToolkitMenu path counts in this order.
std::vector<QAction*> BarActions(QMenuBar* bar) {
    std::vector<QAction*> out;
    for (QAction* a : bar->actions())
        out.push_back(a);
    if (auto* right = qobject_cast<QMenuBar*>(bar->cornerWidget(Qt::TopRightCorner)))
        for (QAction* a : right->actions())
            out.push_back(a);
    return out;
}

// Searches depth first and matches only items without a popup. The isValid test matters because an
// item with no id would read as 0 and match a search for 0.
QAction* FindAction(const QList<QAction*>& actions, UINT id) {
    for (QAction* a : actions) {
        if (a->menu()) {
            if (QAction* inner = FindAction(a->menu()->actions(), id))
                return inner;
        } else if (!a->isSeparator() && a->data().isValid() && UINT(a->data().toInt()) == id) {
            return a;
        }
    }
    return nullptr;
}
// Copies at most w x h pixels from the top left and clears the top byte, so 0xFFFF8000 becomes
// 0x00FF8000 and pictures compare by colour alone.
Image FromQImage(const QImage& src, int w, int h) {
    Image out;
    QImage img = src.convertToFormat(QImage::Format_RGB32);
    out.width = std::min(w, img.width());
    out.height = std::min(h, img.height());
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < out.width; ++x)
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = row[x] & 0xFFFFFF;
    }
    return out;
}
} // namespace

bool SavePng(const Image& image, const std::string& path) {
    if (image.Empty())
        return false;
    QImage img(image.width, image.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        // Format_RGB32 expects the top byte to be 0xFF, while Image keeps it zero.
        for (int x = 0; x < image.width; ++x)
            row[x] = 0xFF000000u | image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
    }
    return img.save(QString::fromStdString(path), "PNG");
}

Image LoadPng(const std::string& path) {
    QImage img(QString::fromStdString(path));
    if (img.isNull())
        return Image{};
    return FromQImage(img, img.width(), img.height());
}

std::vector<MenuBarEntry> ToolkitMenuBar(HWND hwnd) {
    std::vector<MenuBarEntry> out;
    QMenuBar* bar = BarOf(hwnd);
    if (!bar)
        return out;
    QWidget* right = bar->cornerWidget(Qt::TopRightCorner);
    for (QAction* a : BarActions(bar)) {
        MenuBarEntry e;
        e.title = ToCp1252(a->text());
        e.rightAligned = right && a->associatedObjects().contains(right);
        e.enabled = a->isEnabled() && (!a->menu() || a->menu()->isEnabled());
        out.push_back(e);
    }
    return out;
}

// Each index after the first is a position inside the popup reached so far, separators counted:
// {1, 2} lists the submenu of the third item in the second menu. A path that is empty, out of
// range or meets an item without a popup gives an empty list.
std::vector<MenuEntry> ToolkitMenu(HWND hwnd, const std::vector<int>& path) {
    std::vector<MenuEntry> out;
    QMenuBar* bar = BarOf(hwnd);
    if (!bar || path.empty())
        return out;
    std::vector<QAction*> top = BarActions(bar);
    if (path[0] < 0 || size_t(path[0]) >= top.size() || !top[size_t(path[0])]->menu())
        return out;
    QMenu* m = top[size_t(path[0])]->menu();
    for (size_t i = 1; i < path.size(); ++i) {
        QList<QAction*> acts = m->actions();
        if (path[i] < 0 || path[i] >= acts.size() || !acts[path[i]]->menu())
            return out;
        m = acts[path[i]]->menu();
    }
    for (QAction* a : m->actions()) {
        MenuEntry e;
        e.separator = a->isSeparator();
        QString t = a->text();
        // ItemText has put a tab before the shortcut: "Open\tCtrl+O" splits into "Open" and
        // "Ctrl+O".
        int tab = t.indexOf(QLatin1Char('\t'));
        e.text = ToCp1252(tab >= 0 ? t.left(tab) : t);
        e.shortcut = tab >= 0 ? ToCp1252(t.mid(tab + 1)) : std::string();
        e.enabled = a->isEnabled() && (!a->menu() || a->menu()->isEnabled());
        e.checked = a->isCheckable() && a->isChecked();
        e.submenu = a->menu() != nullptr;
        // Fill stores an id on plain items only, so separators and submenus report 0.
        e.id = a->data().isValid() ? UINT(a->data().toInt()) : 0;
        out.push_back(e);
    }
    return out;
}

// Triggering the action only queues WM_COMMAND; the window's handler has not run when this returns
// true.
bool ChooseMenuItem(HWND hwnd, UINT id) {
    QMenuBar* bar = BarOf(hwnd);
    if (!bar)
        return false;
    QList<QAction*> all;
    for (QAction* a : BarActions(bar))
        all.append(a);
    QAction* a = FindAction(all, id);
    if (!a || !a->isEnabled())
        return false;
    // A greyed menu need not grey the actions inside it, so the widgets that hold the action are
    // asked too.
    for (QObject* o : a->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isEnabled())
            return false;
    a->trigger();
    return true;
}

// The events go straight to the editor's widget and are handled before sendEvent returns, so the
// edit need not have the keyboard focus. Without an editor widget nothing is typed.
void TypeIntoEdit(TEdit* edit, std::string_view text) {
    WindowRec* r = edit ? FindRec(edit->HWindow) : nullptr;
    QWidget* widget = r ? qt::ControlWidget(r->control.get()) : nullptr;
    if (!widget)
        return;
    for (char c : text) {
        QString s = FromCp1252(std::string_view(&c, 1));
        int key = 0;
        // Each of the two characters is a Return of its own, so "\r\n" types two.
        if (c == '\n' || c == '\r') {
            key = Qt::Key_Return;
            s = QStringLiteral("\r");
        } else if (c >= 'a' && c <= 'z') {
            // Qt has one key code per letter; the case travels in the event's text. Both 'c' and
            // 'C' give Key_A + 2, which is Key_C, and no Shift is reported.
            key = Qt::Key_A + (c - 'a');
        } else if (c >= 'A' && c <= 'Z') {
            key = Qt::Key_A + (c - 'A');
        } else {
            // For digits and ASCII punctuation Qt's key code equals the character code: '5' gives
            // 0x35, which is Key_5.
            key = s[0].unicode();
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, s);
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, s);
        QCoreApplication::sendEvent(widget, &release);
    }
}

std::string ClipboardText() { return ToCp1252(QGuiApplication::clipboard()->text()); }
void SetClipboardText(std::string_view text) { QGuiApplication::clipboard()->setText(FromCp1252(text)); }

} // namespace hv::harness
