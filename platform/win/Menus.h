// Menus: the old menu objects (a menu bar and popups with text items,
// separators, greyed and checked items), kept here and shown through the
// host's menu bar of the window they are attached to. Not for use outside
// platform/.
#pragma once

#include "platform/Windows.h"

namespace hv::win {

void MenuAttachChanged(HWND hwnd);
void MenusDirty(); // the check marks shown are ours, not the host's: shown again
// Hands every top-level window's changed menu bar to the host.
void RebuildMenuBars();
void DestroyWindowMenu(HWND hwnd);
void MenuRekey(HWND from, HWND to);

} // namespace hv::win
