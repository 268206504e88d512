// IconLibrary::Remove: deleting one icon in steps that each leave the
// library whole.
//
// With n icons, removing entry p goes:
//   1. entries p+1 .. n-1 move down one place, their pointers unchanged, and
//      the index is cut to n-1 entries. Until the cut the last entry is
//      listed twice; both copies point at its pixels.
// When the pointers followed the index (entry i's pixels in record i):
//   2. for j = p .. n-2: record j+1 is copied to record j, then entry j is
//      pointed at record j. Record j is pointed at by nobody when it is
//      overwritten (entry j-1 already points at j-1, entry j still at j+1),
//      and after the copy records j and j+1 hold the same pixels.
// When they did not (a library written by other tools):
//   2a. the pixels of every entry that is not at its own record are copied
//       to fresh records past the end of the data file, and the entry is
//       pointed at its copy;
//   2b. for each such entry, in index order, the copy goes to the entry's
//       own record, and the entry is pointed there. Nobody points at that
//       record when it is overwritten: the entries in place point at their
//       own records, the others past the end.
//   3. the data file is cut to n-1 records; the records past them are
//      pointed at by nobody.
// Every write is one record; a program stopped between any two of them
// leaves every listed icon with its own pixels.
#include "common/core/IconLib.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace hv {

namespace {
int gStopAfter = -1;
} // namespace

bool IconLibrary::WriteStep(int& done) {
    if (gStopAfter >= 0 && done >= gStopAfter)
        return false;
    ++done;
    return true;
}

void IconLibrary::StopWritesForTesting(int writes) { gStopAfter = writes; }

Status IconLibrary::Remove(int32_t pos) {
    auto fail = [](std::string why) { return Status::Failure(std::move(why)); };
    auto ioFail = [&](const char* what) {
        const int err = errno ? errno : EIO;
        return Status::Failure(std::string(what) + " " + ndxPath_ + ": " + std::strerror(err), err);
    };
    const int32_t n = TotalIcons();
    const int32_t m = DataRecords();
    if (pos < 0 || pos >= n)
        return fail("there is no icon " + std::to_string(pos) + " in " + ndxPath_);

    std::vector<T_IconIdx> idx(size_t(n), T_IconIdx{});
    bool ordered = m >= n;
    for (int32_t i = 0; i < n; ++i) {
        if (!ReadIndex(i, idx[size_t(i)]))
            return ioFail("cannot read the index");
        const int32_t ptr = idx[size_t(i)].IconPtr;
        if (i != pos && (ptr < 0 || ptr >= m))
            return fail("icon " + std::to_string(i) + " of " + ndxPath_ + " has no readable data record");
        ordered = ordered && ptr == i;
    }
    idx.erase(idx.begin() + pos);
    const int32_t left = n - 1;

    // The entries that are not at their own record, and the first record
    // past the end where their copies go.
    std::vector<int32_t> misplaced;
    for (int32_t k = 0; k < left && !ordered; ++k)
        if (idx[size_t(k)].IconPtr != k)
            misplaced.push_back(k);
    const int32_t spare = std::max(m, left);
    if (!ordered && spare + int32_t(misplaced.size()) - 1 > INT16_MAX)
        return fail(ndxPath_ + ": the icons' data pointers are out of order and the library is too large to be "
                               "reordered in place (a data pointer holds 16 bits)");

    int done = 0;
    for (int32_t j = pos; j < left; ++j) {
        errno = 0;
        if (!WriteStep(done))
            return fail("stopped");
        if (!WriteIndex(j, idx[size_t(j)]))
            return ioFail("cannot write the index");
    }
    if (!WriteStep(done))
        return fail("stopped");
    if (::ftruncate(ndx_, off_t(left) * off_t(T_IconIdx::kSize)) != 0)
        return ioFail("cannot shorten the index");

    // Copies the pixels of record `from` to record `to` and points entry k
    // at `to`: two writes.
    auto move = [&](int32_t k, int32_t from, int32_t to) -> Status {
        T_IconDat d;
        errno = 0;
        if (!ReadData(from, d))
            return ioFail("cannot read the pixels of");
        if (!WriteStep(done))
            return fail("stopped");
        if (!WriteData(to, d))
            return ioFail("cannot write the pixels of");
        idx[size_t(k)].IconPtr = int16_t(to);
        if (!WriteStep(done))
            return fail("stopped");
        if (!WriteIndex(k, idx[size_t(k)]))
            return ioFail("cannot write the index");
        return {};
    };
    if (ordered) {
        for (int32_t j = pos; j < left; ++j)
            if (Status moved = move(j, j + 1, j); !moved)
                return moved;
    } else {
        for (size_t a = 0; a < misplaced.size(); ++a)
            if (Status moved = move(misplaced[a], idx[size_t(misplaced[a])].IconPtr, spare + int32_t(a)); !moved)
                return moved;
        for (int32_t k : misplaced)
            if (Status moved = move(k, idx[size_t(k)].IconPtr, k); !moved)
                return moved;
    }
    if (!WriteStep(done))
        return fail("stopped");
    if (::ftruncate(dat_, off_t(left) * off_t(T_IconDat::kSize)) != 0)
        return ioFail("cannot shorten the pixels of");
    return {};
}

} // namespace hv
