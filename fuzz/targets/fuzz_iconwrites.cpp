// links: hvicon_core hvcore
// The designer's writes to an icon library of any content: the first two
// bytes give the length of the index part, then that many bytes of index,
// then 2048 bytes a data record for as many whole records as follow; what
// is left is a list of operations (a byte each, an icon's pixels taken from
// the data): save as new (append), save a form (replace) and delete
// (removal). After each the outcome is checked against what was there:
// every icon keeps its pixels but the one written or removed, and a write
// that is refused changes no byte.
#include "designer/IconEdit.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Icon {
    int32_t id = 0;
    bool hasPixels = false;
    hv::T_IconDat pixels;
};

// Every entry as the programs see it: its id and, when its pointer lies in
// the data file, its pixels.
std::vector<Icon> Listed(const hv::IconLibrary& lib) {
    std::vector<Icon> out;
    for (int32_t i = 0; i < lib.TotalIcons(); ++i) {
        hv::T_IconIdx r;
        if (!lib.ReadIndex(i, r))
            std::abort();
        Icon ic;
        ic.id = r.IconID;
        ic.hasPixels = lib.ReadData(r.IconPtr, ic.pixels);
        out.push_back(ic);
    }
    return out;
}

bool Same(const Icon& a, const Icon& b) {
    return a.id == b.id && a.hasPixels == b.hasPixels &&
           (!a.hasPixels || (a.pixels.Idata4 == b.pixels.Idata4 && a.pixels.Idata8 == b.pixels.Idata8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    if (size < 2)
        return 0;
    const size_t ndxLen = std::min<size_t>(size - 2, size_t(data[0] | (data[1] << 8)));
    const size_t rest = size - 2 - ndxLen;
    const size_t records = std::min<size_t>(rest / 2048, 8);
    std::ofstream("FUZZLIB.NDX", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 2), std::streamsize(ndxLen));
    std::ofstream("FUZZLIB.DAT", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 2 + ndxLen), std::streamsize(records * 2048));
    const uint8_t* ops = data + 2 + ndxLen + records * 2048;
    const size_t opCount = std::min<size_t>(size - 2 - ndxLen - records * 2048, 16);

    IconLibrary lib;
    if (!lib.Open("", "FUZZLIB") || lib.TotalIcons() > 256)
        return 0;
    for (size_t k = 0; k < opCount; ++k) {
        const uint8_t op = ops[k];
        const std::vector<Icon> before = Listed(lib);
        const std::string ndx = Read("FUZZLIB.NDX"), dat = Read("FUZZLIB.DAT");
        const int32_t n = int32_t(before.size());
        GridMap grid;
        for (size_t i = 0; i < grid.size(); ++i)
            grid[i] = uint8_t(op * 31 + i);
        std::string error;
        switch (op % 3) {
        case 0: { // save as new
            int32_t entry = -1, id = 0;
            if (SaveIconAsNew(lib, grid, 0x2E000000 + op, &entry, &id, &error) != IconResult::Done) {
                if (Read("FUZZLIB.NDX") != ndx)
                    std::abort();
                break;
            }
            const std::vector<Icon> after = Listed(lib);
            if (entry != n || after.size() != before.size() + 1)
                std::abort();
            // (An entry that pointed past the data file may come to point
            // at the new record: a damaged library, which check reports.)
            for (int32_t i = 0; i < n; ++i)
                if (after[size_t(i)].id != before[size_t(i)].id ||
                    (before[size_t(i)].hasPixels && !Same(after[size_t(i)], before[size_t(i)])))
                    std::abort(); // an older icon lost or changed its pixels
            for (const Icon& b : before)
                if (b.id == id)
                    std::abort(); // the new icon would hide behind an older one
            if (after.back().id != id || !after.back().hasPixels || GridMap(after.back().pixels.Idata4) != grid ||
                GridMap(after.back().pixels.Idata8) != grid)
                std::abort();
            break;
        }
        case 1: { // save a form of an existing icon
            const int32_t entry = n > 0 ? int32_t(op / 3) % n : 0;
            const int form = (op & 8) ? kForm256 : kForm16;
            const IconResult r = SaveIconForm(lib, entry, form, grid, nullptr, &error);
            if (r != IconResult::Done) {
                if (Read("FUZZLIB.NDX") != ndx || Read("FUZZLIB.DAT") != dat)
                    std::abort();
                break;
            }
            const std::vector<Icon> after = Listed(lib);
            if (after.size() != before.size() || Read("FUZZLIB.NDX") != ndx)
                std::abort();
            const T_IconDat& p = after[size_t(entry)].pixels;
            if (GridMap(form == kForm256 ? p.Idata4 : p.Idata8) != grid ||
                GridMap(form == kForm256 ? p.Idata8 : p.Idata4) !=
                    GridMap(form == kForm256 ? before[size_t(entry)].pixels.Idata8 : before[size_t(entry)].pixels.Idata4))
                std::abort();
            break;
        }
        default: { // delete
            const int32_t entry = n > 0 ? int32_t(op / 3) % (n + 1) : 0;
            if (!RemoveIcon(lib, entry, &error)) {
                if (Read("FUZZLIB.NDX") != ndx || Read("FUZZLIB.DAT") != dat)
                    std::abort();
                break;
            }
            const std::vector<Icon> after = Listed(lib);
            if (after.size() + 1 != before.size())
                std::abort();
            for (size_t i = 0; i < after.size(); ++i)
                if (!Same(after[i], before[i < size_t(entry) ? i : i + 1]) || !after[i].hasPixels)
                    std::abort();
            if (lib.DataRecords() != int32_t(after.size()))
                std::abort();
            break;
        }
        }
    }
    return 0;
}
