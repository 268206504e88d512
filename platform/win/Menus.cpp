// Menus: the old menu objects (a menu bar and popups with text items,
// separators, greyed and checked items) kept here, and shown through the
// host's menu bar of the window they are attached to. Choosing an item
// queues WM_COMMAND with its id for the window.
#include "platform/win/Menus.h"

#include "platform/win/Host.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace hv::win {

namespace {

// Stores menus in a table indexed by handle, with slot 0 unused as the null menu, and builds from
// it the views that the host shows. Calls that change a menu only alter the table and set g_dirty;
// RebuildMenuBars, run by the loop when it is idle or by DrawMenuBar at once, then hands the host
// a fresh bar for each top-level window that has or had one. A popup belongs to the item that
// holds it and is destroyed with it. A window and its menu refer to each other, through the
// window's menu and the attached handle, and both sides must change together.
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
    // The window that has this menu as its bar, 0 for none; DestroyMenu uses it to clear the
    // window's side.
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

// The pointer is good only until NewMenu enlarges the table or the menu is destroyed.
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
        // Handles have 16 bits, so 0xFFFF is the last one.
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
    // A position counts from 0 in this menu alone, so 2 is its third item and popups are not
    // searched.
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
        // Searches depth first and returns the first match. A popup item itself is not matched by
        // id, only what is inside it. owner then names the menu that directly holds the match,
        // which can be a nested one.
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

bool Greyed(const MenuItem& it) { return (it.flags & (MF_GRAYED | MF_DISABLED)) != 0; }

void Fill(std::vector<MenuView>& out, HMENU m, int depth) {
    MenuRec* r = Get(m);
    // The limit on depth ends the walk when popups contain one another.
    if (!r || depth > 16)
        return;
    std::vector<MenuItem> items = r->items;
    for (const MenuItem& it : items) {
        MenuView v;
        if (it.flags & MF_SEPARATOR) {
            v.separator = true;
        } else if (it.flags & MF_POPUP) {
            v.popup = true;
            v.text = it.text;
            v.enabled = !Greyed(it);
            Fill(v.items, it.sub, depth + 1);
        } else {
            v.text = it.text;
            v.id = it.id;
            v.enabled = !Greyed(it);
            v.checked = (it.flags & MF_CHECKED) != 0;
        }
        out.push_back(std::move(v));
    }
}

void Build(WindowRec* win) {
    MenuRec* r = Get(win->menu);
    if (!r) {
        // The host is told to remove the bar only if it was given one, and only once.
        if (win->menuBarShown) {
            win->menuBarShown = false;
            TheHost().SetMenuBar(win, nullptr);
        }
        return;
    }
    std::vector<MenuView> bar;
    std::vector<MenuItem> items = r->items;
    for (const MenuItem& it : items) {
        if (it.flags & MF_SEPARATOR)
            continue;
        MenuView v;
        v.text = it.text;
        v.rightAligned = (it.flags & MF_HELP) != 0;
        // A leading backspace character asks for the right side just as MF_HELP does, and is not
        // part of the label: "\bHelp" shows as "Help".
        if (!v.text.empty() && v.text[0] == '\b') {
            v.rightAligned = true;
            v.text.erase(0, 1);
        }
        v.enabled = !Greyed(it);
        if (it.flags & MF_POPUP) {
            v.popup = true;
            Fill(v.items, it.sub, 1);
        } else {
            v.id = it.id;
        }
        bar.push_back(std::move(v));
    }
    win->menuBarShown = true;
    TheHost().SetMenuBar(win, &bar);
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
    // Cleared before the work, so that a change made during the rebuild causes another one.
    g_dirty = false;
    for (WindowRec* r : TopLevels())
        if (r->menu || r->menuBarShown)
            Build(r);
}

void DestroyWindowMenu(HWND hwnd) {
    WindowRec* r = FindRec(hwnd);
    if (r && r->menu) {
        HMENU m = r->menu;
        // Cleared first, so that the window does not hold a dead handle even if the menu's
        // attached entry names another window.
        r->menu = nullptr;
        DestroyMenu(m);
    }
}

void MenuRekey(HWND from, HWND to) {
    for (MenuRec& m : Menus())
        if (m.used && m.attached == from)
            m.attached = to;
}

} // namespace hv::win

namespace hv {

using namespace hv::win;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
    MenuRec* r = Get(menu);
    if (!r)
        return FALSE;
    // The items are moved out and the slot is freed before the popups are destroyed: a popup that
    // leads back to this menu then finds an unused slot, and the recursion ends.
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
    // An item added here has no popup, so the bit is dropped; other code would take it as a sign
    // that sub is set.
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
    // A menu placed directly inside itself would send Find round without end.
    if (!r || !Get(popup) || popup == menu)
        return FALSE;
    MenuItem it;
    it.flags = (flags | MF_POPUP) & ~UINT(MF_SEPARATOR);
    // The same value that GetMenuItemID returns for a popup or a bad position.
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
    // A copy, because erasing the item invalidates the pointer that Find returned.
    MenuItem gone = *it;
    MenuRec* r = Get(owner);
    r->items.erase(r->items.begin() + ptrdiff_t(index));
    // The popup goes with its item, so a handle to it kept by the caller is no longer valid.
    if (gone.flags & MF_POPUP)
        DestroyMenu(gone.sub);
    g_dirty = true;
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    MenuRec* r = Get(menu);
    // -1 tells a bad handle from a menu that exists but is empty, which gives 0.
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
    // All bits set means that the item was not found, as 0 is a valid state.
    return it ? it->flags : 0xFFFFFFFFu;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = Find(menu, item, flags);
    if (!it)
        return 0xFFFFFFFFu;
    // The state before the change is returned: MF_CHECKED if the item was checked, otherwise 0.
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
    // Both bits are replaced by what flags holds, so flags with neither of them enable the item;
    // enabling a greyed one returns MF_GRAYED.
    it->flags = (it->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    g_dirty = true;
    return prev;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    WindowRec* r = FindRec(hwnd);
    // A null menu is accepted and takes the bar away, but a handle that names no menu is refused,
    // as is a child window.
    if (!r || r->IsChild() || (menu && !Get(menu)))
        return FALSE;
    // The old menu is only detached, not destroyed; it stays valid and the caller has to destroy
    // it or attach it again.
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
    // Shows the changes now instead of at the loop's next idle moment, and does so for every
    // top-level window, not just this one.
    if (FindRec(hwnd))
        RebuildMenuBars();
}

} // namespace hv
