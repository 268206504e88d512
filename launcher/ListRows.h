// The rows of the launcher's two lists, the board and the log viewer's list
// area, drawn alike: rows of ListSpace pixels from the first line in view;
// a row without a record filled white; the others text 0 on background 15,
// the selected line text 15 on background 0 (through Prime).
#pragma once

#include <cstdint>
#include <functional>

namespace hv {

// Draws `rows` rows of a list `width` pixels wide scrolled to scrollPos and
// returns the first line in view (ScrollFrom, from 1). `load` fetches the
// record of an index (from 0) and says whether it exists; `drawRow` draws
// the fetched record's texts at y in the text colour, over its background.
int16_t DrawListRows(long scrollPos, int rows, int width, int selected, const std::function<bool(int index)>& load,
                     const std::function<void(int y, int line, int32_t text)>& drawRow);

// The rectangle of line LineNum (from 1) at scroll position scrollPos,
// invalidated without erasing so that the next paint redraws it.
void InvalidateListLine(uint16_t hwnd, int LineNum, long scrollPos);

} // namespace hv
