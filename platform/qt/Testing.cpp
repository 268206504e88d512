#include "platform/Testing.h"

#include "platform/qt/Internal.h"

#include "common/core/Pump.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdlib>

namespace hv::harness {

using namespace hv::qt;

namespace {
WPARAM g_held = 0;
bool g_quitSeen = false;
int g_quitCode = 0;
std::vector<MsgRecord> g_log;
std::vector<UINT> g_only;

WPARAM Bit(Button b) { return b == Button::Right ? MK_RBUTTON : b == Button::Middle ? MK_MBUTTON : MK_LBUTTON; }

// hwnd's client point in its top-level window's canvas.
bool ToCanvas(HWND hwnd, int x, int y, WindowRec*& top, POINT& canvas) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return false;
    top = TopOf(r);
    POINT o = ClientOriginOnScreen(r), to = ClientOriginOnScreen(top), c = ClientOriginInCanvas(top);
    canvas = POINT{o.x + x - to.x + c.x, o.y + y - to.y + c.y};
    return true;
}

void Mouse(HWND hwnd, int x, int y, MouseKind kind, Button b, WPARAM keys) {
    WindowRec* top;
    POINT p;
    if (!ToCanvas(hwnd, x, y, top, p))
        return;
    if (kind == MouseKind::Down)
        g_held |= Bit(b);
    else if (kind == MouseKind::Up)
        g_held &= ~Bit(b);
    InputMouse(top, p, kind, int(b), g_held, keys, NowMs());
}

QMenuBar* BarOf(HWND hwnd) {
    RebuildMenuBars();
    WindowRec* r = FindRec(hwnd);
    return r ? HostMenuBar(TopOf(r), false) : nullptr;
}

std::vector<QAction*> BarActions(QMenuBar* bar) {
    std::vector<QAction*> out;
    for (QAction* a : bar->actions())
        out.push_back(a);
    if (auto* right = qobject_cast<QMenuBar*>(bar->cornerWidget(Qt::TopRightCorner)))
        for (QAction* a : right->actions())
            out.push_back(a);
    return out;
}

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
} // namespace

void Start() {
    EnsureQt();
    SetTestClock(true);
    ClearTestAnswers();
    SetTestAnswers({});
    DialogLogLines().clear();
    g_quitSeen = false;
}

void Reset() {
    DestroyAllTopLevels();
    ResetLoop();
    ResetSignalCount();
    ResetInputState();
    SetTestAnswers({});
    SetInteractiveTest(false);
    DialogLogLines().clear();
    SetSpy(nullptr);
    g_held = 0;
    g_quitSeen = false;
    ProgShutDown = false;
    SetSnapshotPath({});
}

int RunUntilIdle(int maxSteps) {
    int n = 0;
    while (n < maxSteps) {
        StepResult r = Step(false);
        if (r == StepResult::Nothing)
            break;
        if (r == StepResult::Quit) {
            g_quitSeen = true;
            g_quitCode = QuitCode();
            break;
        }
        ++n;
    }
    return n;
}

bool QuitSeen(int* exitCode) {
    if (exitCode)
        *exitCode = g_quitCode;
    return g_quitSeen;
}

void AdvanceClock(double ms) { AdvanceTestClock(ms); }
DWORD Now() { return GetTickCount(); }

void MouseDown(HWND hwnd, int x, int y, Button b, WPARAM keys) { Mouse(hwnd, x, y, MouseKind::Down, b, keys); }
void MouseUp(HWND hwnd, int x, int y, Button b, WPARAM keys) { Mouse(hwnd, x, y, MouseKind::Up, b, keys); }
void MouseMove(HWND hwnd, int x, int y, WPARAM keys) { Mouse(hwnd, x, y, MouseKind::Move, Button::Left, keys); }

void Click(HWND hwnd, int x, int y, Button b, WPARAM keys) {
    MouseDown(hwnd, x, y, b, keys);
    MouseUp(hwnd, x, y, b, keys);
}

void DoubleClick(HWND hwnd, int x, int y, Button b) {
    Click(hwnd, x, y, b);
    AdvanceTestClock(50);
    Click(hwnd, x, y, b);
}

void KeyDown(HWND hwnd, int vk, bool keypad, std::string_view chars) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return;
    int scan = 0;
    bool ext = false;
    ScanForVk(vk, keypad, scan, ext);
    InputKey(TopOf(r), vk, scan, ext, true, std::string(chars));
}

void KeyUp(HWND hwnd, int vk, bool keypad) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return;
    int scan = 0;
    bool ext = false;
    ScanForVk(vk, keypad, scan, ext);
    InputKey(TopOf(r), vk, scan, ext, false, {});
}

void PressKey(HWND hwnd, int vk, bool keypad, std::string_view chars) {
    KeyDown(hwnd, vk, keypad, chars);
    KeyUp(hwnd, vk, keypad);
}

void TypeText(HWND hwnd, std::string_view text) {
    for (char c : text) {
        int vk = 0;
        if (c >= 'a' && c <= 'z')
            vk = c - 'a' + 'A';
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            vk = c;
        else if (c == ' ')
            vk = VK_SPACE;
        else if (c == '\r' || c == '\n')
            vk = VK_RETURN;
        PressKey(hwnd, vk, false, std::string(1, c == '\n' ? '\r' : c));
    }
}

COLORREF Image::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return CLR_INVALID;
    return ColorOf(pixels[size_t(y) * size_t(width) + size_t(x)]);
}

namespace {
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

COLORREF Pixel(HWND hwnd, int x, int y) {
    WindowRec* r = FindRec(hwnd);
    if (!r || x < 0 || y < 0 || x >= r->surface.w || y >= r->surface.h)
        return CLR_INVALID;
    return ColorOf(r->surface.Get(x, y));
}

Image SurfaceImage(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    if (!r)
        return Image{};
    return FromQImage(r->surface.img, r->surface.w, r->surface.h);
}

Image Composed(HWND topLevel) {
    WindowRec* r = TopOf(FindRec(topLevel));
    if (!r)
        return Image{};
    QImage img = ComposeClient(r);
    return FromQImage(img, r->ClientW(), r->ClientH());
}

bool SavePng(const Image& image, const std::string& path) {
    if (image.Empty())
        return false;
    QImage img(image.width, image.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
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

void SetDialogAnswers(std::vector<std::string> answers) { SetTestAnswers(std::move(answers)); }
void SetInteractiveDialogs(bool on) { SetInteractiveTest(on); }
const std::vector<std::string>& DialogLog() { return DialogLogLines(); }

void StartMessageLog(std::vector<UINT> only) {
    g_log.clear();
    g_only = std::move(only);
    SetSpy([](HWND h, UINT m, WPARAM w, LPARAM l, bool sent) {
        if (!g_only.empty() && std::find(g_only.begin(), g_only.end(), m) == g_only.end())
            return;
        g_log.push_back(MsgRecord{h, m, w, l, sent});
    });
}

std::vector<MsgRecord> StopMessageLog() {
    SetSpy(nullptr);
    return std::move(g_log);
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
        int tab = t.indexOf(QLatin1Char('\t'));
        e.text = ToCp1252(tab >= 0 ? t.left(tab) : t);
        e.shortcut = tab >= 0 ? ToCp1252(t.mid(tab + 1)) : std::string();
        e.enabled = a->isEnabled() && (!a->menu() || a->menu()->isEnabled());
        e.checked = a->isCheckable() && a->isChecked();
        e.submenu = a->menu() != nullptr;
        e.id = a->data().isValid() ? UINT(a->data().toInt()) : 0;
        out.push_back(e);
    }
    return out;
}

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
    for (QObject* o : a->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isEnabled())
            return false;
    a->trigger();
    return true;
}

void TypeIntoEdit(TEdit* edit, std::string_view text) {
    WindowRec* r = edit ? FindRec(edit->HWindow) : nullptr;
    if (!r || !r->widget)
        return;
    for (char c : text) {
        QString s = FromCp1252(std::string_view(&c, 1));
        int key = 0;
        if (c == '\n' || c == '\r') {
            key = Qt::Key_Return;
            s = QStringLiteral("\r");
        } else if (c >= 'a' && c <= 'z') {
            key = Qt::Key_A + (c - 'a');
        } else if (c >= 'A' && c <= 'Z') {
            key = Qt::Key_A + (c - 'A');
        } else {
            key = s[0].unicode();
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, s);
        QCoreApplication::sendEvent(r->widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, s);
        QCoreApplication::sendEvent(r->widget, &release);
    }
}

std::string ClipboardText() { return ToCp1252(QGuiApplication::clipboard()->text()); }
void SetClipboardText(std::string_view text) { QGuiApplication::clipboard()->setText(FromCp1252(text)); }

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> out;
    for (WindowRec* r : TopLevels())
        out.push_back(r->hwnd);
    return out;
}

} // namespace hv::harness
