// links: hvgui hvplatform hvcore
// fuzz-options: -detect_leaks=0 -max_len=70000 -len_control=20
// Menu definition files of any content ("HVI_MENU.DAT", "INIPULL.DEF"):
// the menu bar is built from the RAM file, handed to a window so the
// toolkit's menus are made from it, and taken down again.
#include "common/gui/PullMan.h"
#include "platform/Testing.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    static TWindow* win = [] {
        harness::Start();
        auto* w = new TWindow(nullptr, "menus");
        w->Attr.Style = WS_POPUP | WS_CAPTION;
        w->Attr.W = 300;
        w->Attr.H = 200;
        w->AutoDelete = false;
        w->Create();
        return w;
    }();
    // The programs load the file into a RAM file of at most 32000 bytes.
    FileObj f = RamOpenFile("FUZZ.MENU", 32000, 1, 32000);
    if (!f->RF_Write(std::string_view(reinterpret_cast<const char*>(data), size))) {
        RamCloseObject(f);
        return 0;
    }
    HMENU bar = CreateMenu();
    MenuFromRam(bar, "FUZZ.MENU");
    SetMenu(win->HWindow, bar);
    DrawMenuBar(win->HWindow);
    (void)harness::ToolkitMenuBar(win->HWindow);
    if (GetMenuItemCount(bar) > 0)
        (void)harness::ToolkitMenu(win->HWindow, {0});
    harness::RunUntilIdle(1000);
    SetMenu(win->HWindow, HMENU{});
    DestroyMenu(bar);
    return 0;
}
