// IconLibrary::Remove: deleting one icon in steps that each leave the
// library whole.
//
// With n icons whose pointers follow the index (entry i's pixels in record
// i), removing entry p goes:
//   1. entries p+1 .. n-1 move down one place, their pointers unchanged, and
//      the index is cut to n-1 entries. Until the cut the last entry is
//      listed twice; both copies point at its pixels.
//   2. for j = p .. n-2: record j+1 is copied to record j, then entry j is
//      pointed at record j. Record j is pointed at by nobody when it is
//      overwritten (entry j-1 already points at j-1, entry j still at j+1),
//      and after the copy records j and j+1 hold the same pixels.
//   3. the data file is cut to n-1 records; the last one is pointed at by
//      nobody.
#include "common/core/IconLib.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace hv {

namespace {
int gStopAfter = -1;

// One write step; false once the test's stop is reached.
bool Step(int& done) {
    if (gStopAfter >= 0 && done >= gStopAfter)
        return false;
    ++done;
    return true;
}
} // namespace

void IconLibrary::StopRemoveForTesting(int writes) { gStopAfter = writes; }

bool IconLibrary::Remove(int32_t pos, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    auto ioFail = [&](const char* what) {
        return fail(std::string(what) + " " + ndxPath_ + ": " + std::strerror(errno ? errno : EIO));
    };
    const int32_t n = TotalIcons();
    if (pos < 0 || pos >= n)
        return fail("there is no icon " + std::to_string(pos) + " in " + ndxPath_);

    std::vector<T_IconIdx> idx(size_t(n), T_IconIdx{});
    bool ordered = DataRecords() >= n;
    for (int32_t i = 0; i < n; ++i) {
        if (!ReadIndex(i, idx[size_t(i)]))
            return ioFail("cannot read the index");
        ordered = ordered && idx[size_t(i)].IconPtr == i;
    }
    if (!ordered)
        return Pack(pos, error);

    int done = 0;
    for (int32_t j = pos; j + 1 < n; ++j) {
        errno = 0;
        if (!Step(done))
            return fail("stopped");
        if (!WriteIndex(j, idx[size_t(j) + 1]))
            return ioFail("cannot write the index");
    }
    if (!Step(done))
        return fail("stopped");
    if (::ftruncate(ndx_, off_t(n - 1) * off_t(T_IconIdx::kSize)) != 0)
        return ioFail("cannot shorten the index");

    for (int32_t j = pos; j + 1 < n; ++j) {
        T_IconDat d;
        errno = 0;
        if (!ReadData(j + 1, d))
            return ioFail("cannot read the pixels of");
        if (!Step(done))
            return fail("stopped");
        if (!WriteData(j, d))
            return ioFail("cannot write the pixels of");
        T_IconIdx moved = idx[size_t(j) + 1];
        moved.IconPtr = int16_t(j);
        if (!Step(done))
            return fail("stopped");
        if (!WriteIndex(j, moved))
            return ioFail("cannot write the index");
    }
    if (!Step(done))
        return fail("stopped");
    if (::ftruncate(dat_, off_t(n - 1) * off_t(T_IconDat::kSize)) != 0)
        return ioFail("cannot shorten the pixels of");
    return true;
}

} // namespace hv
