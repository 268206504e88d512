/*
 * Draws the rows of a list that are in view and invalidates single lines. Scroll positions and
 * record indexes count from 0, line numbers from 1.
 */
#include "launcher/ListRows.h"

#include "common/gui/W_Draw.h"

namespace hv {

int16_t DrawListRows(long scrollPos, int rows, int width, int selected, const std::function<bool(int index)>& load,
                     const std::function<void(int y, int line, int32_t text)>& drawRow) {
    const int16_t scrollFrom = int16_t(scrollPos + 1 < 1 ? 1 : scrollPos + 1);
    for (int k = 1; k <= rows; ++k) {
        const int y = (k - 1) * ListSpace;
        const int bottom = y + ListSpace - 1;
        if (!load(scrollFrom + k - 2)) {
            T_FBox(0, y, width, bottom, 15, 15);
            continue;
        }
        const int line = scrollFrom + k - 1;
        const bool sel = line == selected;
        const int32_t back = Prime[sel ? 0 : 15];
        T_FBox(0, y, width, bottom, back, back);
        drawRow(y, line, Prime[sel ? 15 : 0]);
    }
    return scrollFrom;
}

void InvalidateListLine(uint16_t hwnd, int LineNum, long scrollPos) {
    const int top = ListSpace * (LineNum - int(scrollPos) - 1);
    const RECT r{0, top, 1280, top + ListSpace};
    InvalidateRect(hwnd, &r, FALSE);
}

} // namespace hv
