#include "importer/DiscFeedWindow.h"

#include "common/core/Console.h"

namespace hv {

// FIXME: the window form (picker, file dialog, status bar) comes with the
// platform layer; until then DISCFEED runs in its batch form only.
int RunDiscFeedWindow(int, char**) {
    ConsoleLine("the window form is not available yet; usage: DISCFEED [CFG=home] AREA=XXXXXXXX LIST=path");
    return 2;
}

} // namespace hv
