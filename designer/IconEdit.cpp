/*
 * Moves 32 x 32 pixel grids between the editor and the icon library, and shifts them by one pixel.
 * Loading and saving one form both go through IconRecordOf, which checks an entry and its data
 * pointer before any pixels are touched. The three operations that change the library first take
 * its writer lock through LockLibrary, and work out positions and ids only once they hold it.
 * Results come back as codes, with text in `error` for a failure; NoIcon leaves `error` as it was.
 */
#include "designer/IconEdit.h"

#include "common/core/Paths.h"
#include "common/core/Pump.h"
#include "common/core/WriterLock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hv {

namespace {
// Copies each pixel to its target in a grid that starts transparent, so cells no pixel reaches
// stay transparent. With dx = -1, x = 0 maps to -1 and is dropped, while column 31 receives
// nothing.
GridMap Shifted(const GridMap& g, int dx, int dy) {
    GridMap out = ClearGrid();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int tx = x + dx, ty = y + dy;
            if (tx >= 0 && tx < 32 && ty >= 0 && ty < 32)
                out[size_t(ty * 32 + tx)] = g[size_t(y * 32 + x)];
        }
    return out;
}

// Reads errno, so callers set it to 0 before the library call; otherwise an older error would be
// reported in place of the fallback.
void SetError(std::string* error, const char* fallback) {
    if (error)
        *error = errno ? std::strerror(errno) : fallback;
}

// The library's writer lock; the window keeps answering while it waits.
bool LockLibrary(const IconLibrary& lib, WriterLock& lock, std::string* error) {
    std::string name = BaseNameOf(lib.IndexPath());
    // Cuts the extension: "LIB.NDX" gives "LIB". Without a dot, rfind returns npos and the whole
    // name stays.
    name = name.substr(0, name.rfind('.'));
    const Status taken = lock.Take(WriterLock::PathBeside(lib.IndexPath()), name, kWriterLockWaitMs, [] { WinSlice(); });
    if (!taken && error)
        *error = taken.why();
    return taken.ok();
}
} // namespace

GridMap ClearGrid() {
    GridMap g;
    g.fill(kTransparent);
    return g;
}

GridMap ShiftLeft(const GridMap& g) { return Shifted(g, -1, 0); }
GridMap ShiftRight(const GridMap& g) { return Shifted(g, 1, 0); }
GridMap ShiftUp(const GridMap& g) { return Shifted(g, 0, -1); }
GridMap ShiftDown(const GridMap& g) { return Shifted(g, 0, 1); }

GridMap GridFromRecord(const T_IconDat& rec, int form) {
    return form == kForm256 ? GridMap(rec.Idata4) : GridMap(rec.Idata8);
}

void GridToRecord(const GridMap& g, int form, T_IconDat& rec) {
    if (form == kForm256)
        rec.Idata4 = g;
    else
        rec.Idata8 = g;
}

IconResult IconRecordOf(const IconLibrary& lib, int32_t entry, T_IconIdx& idx) {
    // The tests run left to right, so ReadIndex sees only an entry within 0 to TotalIcons() - 1.
    if (!lib.IsOpen() || entry < 0 || entry >= lib.TotalIcons() || !lib.ReadIndex(entry, idx))
        return IconResult::NoIcon;
    if (idx.IconPtr < 0 || idx.IconPtr >= lib.DataRecords())
        return IconResult::NoIcon;
    return IconResult::Done;
}

IconResult LoadIconForm(const IconLibrary& lib, int32_t entry, int form, GridMap& grid) {
    T_IconIdx idx;
    if (IconResult r = IconRecordOf(lib, entry, idx); r != IconResult::Done)
        return r;
    T_IconDat rec;
    if (!lib.ReadData(idx.IconPtr, rec))
        return IconResult::NoIcon;
    grid = GridFromRecord(rec, form);
    return IconResult::Done;
}

IconResult SaveIconForm(IconLibrary& lib, int32_t entry, int form, const GridMap& grid, int32_t* id,
                        std::string* error) {
    T_IconIdx idx;
    // A missing entry is turned away here, before any wait for the lock.
    if (IconResult r = IconRecordOf(lib, entry, idx); r != IconResult::Done)
        return r;
    WriterLock lock;
    if (!LockLibrary(lib, lock, error))
        return IconResult::Failed;
    // Read again under the lock: another writer may have changed the entry.
    if (IconResult r = IconRecordOf(lib, entry, idx); r != IconResult::Done)
        return r;
    T_IconDat rec;
    // The whole record is read first because WriteData takes both forms; the one not being edited
    // goes back as it was read.
    if (!lib.ReadData(idx.IconPtr, rec))
        return IconResult::NoIcon;
    GridToRecord(grid, form, rec);
    errno = 0;
    if (!lib.WriteData(idx.IconPtr, rec)) {
        SetError(error, "the icon could not be written");
        return IconResult::Failed;
    }
    if (id)
        *id = idx.IconID;
    return IconResult::Done;
}

IconResult SaveIconAsNew(IconLibrary& lib, const GridMap& grid, int32_t wantedId, int32_t* entry, int32_t* id,
                         std::string* error) {
    if (!lib.IsOpen()) {
        if (error)
            *error = "the library is not open";
        return IconResult::Failed;
    }
    T_IconDat rec;
    rec.Idata4 = grid;
    rec.Idata8 = grid;
    WriterLock lock; // the free id is chosen and written under it
    if (!LockLibrary(lib, lock, error))
        return IconResult::Failed;
    // Taken before Append raises the count: with 12 icons, numbered 0 to 11, the new one is entry
    // 12.
    const int32_t newEntry = lib.TotalIcons();
    const int32_t newId = lib.FreeIdFrom(wantedId);
    errno = 0;
    if (!lib.Append(newId, rec)) {
        SetError(error, "the icon could not be written");
        return IconResult::Failed;
    }
    if (entry)
        *entry = newEntry;
    if (id)
        *id = newId;
    return IconResult::Done;
}

bool RemoveIcon(IconLibrary& lib, int32_t entry, std::string* error) {
    WriterLock lock;
    if (!LockLibrary(lib, lock, error))
        return false;
    const Status removed = lib.Remove(entry);
    if (!removed && error)
        *error = removed.why();
    return removed.ok();
}

} // namespace hv
