// The icon editor's work on a 32 x 32 grid and on the library files, apart
// from any window: shifting, the two forms of a record, and reading and
// writing one form of a library icon.
#pragma once

#include "common/core/IconLib.h"

#include <array>
#include <cstdint>
#include <string>

namespace hv {

// 32 rows of 32 palette indices, row-major; 255 is transparent.
using GridMap = std::array<uint8_t, 1024>;
inline constexpr uint8_t kTransparent = 255;

// The picker's form selector: the 256-colour form is the record's first
// half, the 16-colour form its second half.
inline constexpr int kForm256 = 8;
inline constexpr int kForm16 = 4;

GridMap ClearGrid();

// The whole picture moved by one pixel; what leaves the grid is lost and
// the row or column left behind is transparent.
GridMap ShiftLeft(const GridMap& g);
GridMap ShiftRight(const GridMap& g);
GridMap ShiftUp(const GridMap& g);
GridMap ShiftDown(const GridMap& g);

// One form of a record (kForm256 the first half, anything else the second).
GridMap GridFromRecord(const T_IconDat& rec, int form);
void GridToRecord(const GridMap& g, int form, T_IconDat& rec);

enum class IconResult {
    Done,
    NoIcon, // the entry does not exist or has no pixels: nothing was read or written
    Failed, // the files refused a read or write; `error` says why
};

// The writes below take the library's writer lock first (hvlib and other
// copies of the designer write the same files), letting window messages run
// while they wait for another writer; when it does not come free they fail
// with `error` naming the writer that holds it, and change nothing.

// Entry `entry` of the index and the data record its pointer names. NoIcon
// when either is missing.
IconResult IconRecordOf(const IconLibrary& lib, int32_t entry, T_IconIdx& idx);

// The form of the icon at `entry` into `grid`.
IconResult LoadIconForm(const IconLibrary& lib, int32_t entry, int form, GridMap& grid);

// Writes `grid` over the form of the icon at `entry`; the other form stays.
// *id is the icon's id, for dropping its cached pictures.
IconResult SaveIconForm(IconLibrary& lib, int32_t entry, int form, const GridMap& grid, int32_t* id,
                        std::string* error = nullptr);

// Appends `grid` as a new icon with both forms alike. Its id is `wantedId`
// (the current Unix time), or the next free id when an icon already has
// that one, so the new icon never hides behind an older one. *entry is the
// new icon's entry number (the previous icon count).
IconResult SaveIconAsNew(IconLibrary& lib, const GridMap& grid, int32_t wantedId, int32_t* entry, int32_t* id,
                         std::string* error = nullptr);

// Removes the icon at `entry` (IconLibrary::Remove: whole after every write).
bool RemoveIcon(IconLibrary& lib, int32_t entry, std::string* error = nullptr);

} // namespace hv
