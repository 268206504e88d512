// Menus: the old menu objects (a menu bar and popups with text items,
// separators, greyed and checked items) kept here, and shown through the
// toolkit's menu bar of the window they are attached to. Choosing an item
// queues WM_COMMAND with its id for the window.
#include "platform/qt/Internal.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace hv::qt {

namespace {

struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    std::string text;
    HMENU sub;
};

struct MenuRec {
    bool used = false;
    bool popup = false;
    std::vector<MenuItem> items;
    HWND attached = 0;
};

std::vector<MenuRec>& Menus() {
    static std::vector<MenuRec> m(1);
    return m;
}
std::vector<uint16_t>& FreeMenus() {
    static std::vector<uint16_t> f;
    return f;
}
bool g_dirty = false;

MenuRec* Get(HMENU m) {
    auto& v = Menus();
    if (m.h == 0 || m.h >= v.size() || !v[m.h].used)
        return nullptr;
    return &v[m.h];
}

HMENU NewMenu(bool popup) {
    auto& v = Menus();
    uint16_t h;
    if (!FreeMenus().empty()) {
        h = FreeMenus().back();
        FreeMenus().pop_back();
    } else {
        if (v.size() > 0xFFFF)
            return HMENU{};
        h = uint16_t(v.size());
        v.emplace_back();
    }
    v[h] = MenuRec{};
    v[h].used = true;
    v[h].popup = popup;
    return HMENU(h);
}

// The item of a menu by position, or by command id anywhere in its popups.
MenuItem* Find(HMENU m, UINT item, UINT flags, HMENU* owner = nullptr, size_t* index = nullptr) {
    MenuRec* r = Get(m);
    if (!r)
        return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= r->items.size())
            return nullptr;
        if (owner)
            *owner = m;
        if (index)
            *index = item;
        return &r->items[item];
    }
    for (size_t i = 0; i < r->items.size(); ++i) {
        MenuItem& it = r->items[i];
        if (it.flags & MF_POPUP) {
            if (MenuItem* inner = Find(it.sub, item, flags, owner, index))
                return inner;
            r = Get(m); // the table may have moved
            continue;
        }
        if (!(it.flags & MF_SEPARATOR) && it.id == item) {
            if (owner)
                *owner = m;
            if (index)
                *index = i;
            return &r->items[i];
        }
    }
    return nullptr;
}

QString ItemText(const std::string& text) {
    QString t = FromCp1252(text);
    // The old right-alignment mark inside an item starts the shortcut column.
    int mark = t.indexOf(QChar(8));
    if (mark >= 0)
        t[mark] = QLatin1Char('\t');
    return t;
}

void Fill(QMenu* qm, HMENU m, WindowRec* win, int depth) {
    MenuRec* r = Get(m);
    if (!r || depth > 16)
        return;
    std::vector<MenuItem> items = r->items;
    for (const MenuItem& it : items) {
        if (it.flags & MF_SEPARATOR) {
            qm->addSeparator();
        } else if (it.flags & MF_POPUP) {
            QMenu* sub = qm->addMenu(ItemText(it.text));
            sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            Fill(sub, it.sub, win, depth + 1);
        } else {
            QAction* a = qm->addAction(ItemText(it.text));
            a->setData(int(it.id));
            a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            if (it.flags & MF_CHECKED) {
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

void Build(WindowRec* win) {
    MenuRec* r = Get(win->menu);
    if (!r) {
        HostRemoveMenuBar(win);
        return;
    }
    QMenuBar* bar = HostMenuBar(win, true);
    if (!bar)
        return;
    DropMenus(bar);
    if (QWidget* old = bar->cornerWidget(Qt::TopRightCorner)) {
        bar->setCornerWidget(nullptr, Qt::TopRightCorner);
        delete old;
    }
    QMenuBar* right = nullptr;
    std::vector<MenuItem> items = r->items;
    for (const MenuItem& it : items) {
        if (it.flags & MF_SEPARATOR)
            continue;
        std::string text = it.text;
        bool alignRight = (it.flags & MF_HELP) != 0;
        if (!text.empty() && text[0] == '\b') {
            alignRight = true;
            text.erase(0, 1);
        }
        QMenuBar* target = bar;
        if (alignRight) {
            if (!right) {
                right = new QMenuBar(bar);
                right->setNativeMenuBar(false);
                bar->setCornerWidget(right, Qt::TopRightCorner);
            }
            target = right;
        }
        if (it.flags & MF_POPUP) {
            QMenu* qm = target->addMenu(ItemText(text));
            qm->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            Fill(qm, it.sub, win, 1);
        } else {
            QAction* a = target->addAction(ItemText(text));
            a->setData(int(it.id));
            a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            UINT id = it.id;
            QObject::connect(a, &QAction::triggered, [win, id] { PostInput(win->hwnd, WM_COMMAND, WPARAM(id), 0); });
        }
    }
    if (right)
        right->adjustSize();
    HostGeometry(win);
}

} // namespace

void MenusDirty() { g_dirty = true; }

void MenuAttachChanged(HWND hwnd) {
    if (WindowRec* r = FindRec(hwnd))
        if (MenuRec* m = Get(r->menu))
            m->attached = hwnd;
    g_dirty = true;
}

void RebuildMenuBars() {
    if (!g_dirty)
        return;
    g_dirty = false;
    for (WindowRec* r : TopLevels())
        if (r->menu || HostMenuBar(r, false))
            Build(r);
}

void DestroyWindowMenu(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    if (r && r->menu) {
        HMENU m = r->menu;
        r->menu = nullptr;
        DestroyMenu(m);
    }
}

void MenuRekey(HWND from, HWND to) {
    for (MenuRec& m : Menus())
        if (m.used && m.attached == from)
            m.attached = to;
}

} // namespace hv::qt

namespace hv {

using namespace hv::qt;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
    MenuRec* r = Get(menu);
    if (!r)
        return FALSE;
    std::vector<MenuItem> items = std::move(r->items);
    HWND attached = r->attached;
    Menus()[menu.h] = MenuRec{};
    FreeMenus().push_back(menu.h);
    for (const MenuItem& it : items)
        if (it.flags & MF_POPUP)
            DestroyMenu(it.sub);
    if (WindowRec* w = FindRec(attached))
        if (w->menu == menu)
            w->menu = nullptr;
    g_dirty = true;
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT idItem, std::string_view text) {
    MenuRec* r = Get(menu);
    if (!r)
        return FALSE;
    MenuItem it;
    it.flags = flags & ~UINT(MF_POPUP);
    it.id = (flags & MF_SEPARATOR) ? 0 : idItem;
    if (!(flags & MF_SEPARATOR))
        it.text = std::string(text);
    r->items.push_back(std::move(it));
    g_dirty = true;
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, HMENU popup, std::string_view text) {
    MenuRec* r = Get(menu);
    if (!r || !Get(popup) || popup == menu)
        return FALSE;
    MenuItem it;
    it.flags = (flags | MF_POPUP) & ~UINT(MF_SEPARATOR);
    it.id = 0xFFFF;
    it.text = std::string(text);
    it.sub = popup;
    r = Get(menu);
    r->items.push_back(std::move(it));
    g_dirty = true;
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
    HMENU owner;
    size_t index = 0;
    MenuItem* it = Find(menu, item, flags, &owner, &index);
    if (!it)
        return FALSE;
    MenuItem gone = *it;
    MenuRec* r = Get(owner);
    r->items.erase(r->items.begin() + ptrdiff_t(index));
    if (gone.flags & MF_POPUP)
        DestroyMenu(gone.sub);
    g_dirty = true;
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    MenuRec* r = Get(menu);
    return r ? int(r->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
    MenuRec* r = Get(menu);
    if (!r || pos < 0 || size_t(pos) >= r->items.size())
        return 0xFFFF;
    const MenuItem& it = r->items[size_t(pos)];
    if (it.flags & MF_POPUP)
        return 0xFFFF;
    return it.id;
}

HMENU GetSubMenu(HMENU menu, int pos) {
    MenuRec* r = Get(menu);
    if (!r || pos < 0 || size_t(pos) >= r->items.size())
        return HMENU{};
    const MenuItem& it = r->items[size_t(pos)];
    return (it.flags & MF_POPUP) ? it.sub : HMENU{};
}

std::string GetMenuString(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = Find(menu, item, flags);
    return it ? it->text : std::string();
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = Find(menu, item, flags);
    return it ? it->flags : 0xFFFFFFFFu;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = Find(menu, item, flags);
    if (!it)
        return 0xFFFFFFFFu;
    DWORD prev = it->flags & MF_CHECKED;
    if (flags & MF_CHECKED)
        it->flags |= MF_CHECKED;
    else
        it->flags &= ~UINT(MF_CHECKED);
    g_dirty = true;
    return prev;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = Find(menu, item, flags);
    if (!it)
        return 0xFFFFFFFFu;
    UINT prev = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    g_dirty = true;
    return prev;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    WindowRec* r = FindRec(hwnd);
    if (!r || r->IsChild() || (menu && !Get(menu)))
        return FALSE;
    if (MenuRec* old = Get(r->menu))
        old->attached = 0;
    r->menu = menu;
    if (r->obj)
        r->obj->Attr.Menu = menu;
    if (MenuRec* m = Get(menu))
        m->attached = hwnd;
    g_dirty = true;
    ApplyGeometry(r, true);
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    return r ? r->menu : HMENU{};
}

void DrawMenuBar(HWND hwnd) {
    g_dirty = true;
    if (FindRec(hwnd))
        RebuildMenuBars();
}

} // namespace hv
