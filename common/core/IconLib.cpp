/*
 * Keeps an icon library as two open files of fixed-size records, where an index record gives an
 * icon's id and the number of its pixel record. Open must succeed before records can be read or
 * written. The record methods turn a position into a byte offset and go through ReadAt and
 * WriteAt, which leave the descriptors' file offsets alone. Append adds at the end of both files,
 * while Pack rebuilds both in memory and then writes them back over the open files.
 */
#include "common/core/IconLib.h"

#include "common/core/Paths.h"
#include "common/core/SafeWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace hv {

// The conversions do not check a length: p must cover kSize bytes, 8 for an index record and 2048
// for a data record.
T_IconIdx T_IconIdx::FromBytes(const uint8_t* p) {
    T_IconIdx r;
    record::Read(kIconIdxLayout, p, r);
    return r;
}

void T_IconIdx::ToBytes(uint8_t* p) const { record::Write(kIconIdxLayout, *this, p); }

T_IconDat T_IconDat::FromBytes(const uint8_t* p) {
    T_IconDat r;
    record::Read(kIconDatLayout, p, r);
    return r;
}

void T_IconDat::ToBytes(uint8_t* p) const { record::Write(kIconDatLayout, *this, p); }

namespace {
// Neither call truncates or demands a new file, so if another program creates the file between the
// two, its contents are kept.
int OpenShared(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return fd;
}

// A closed or unreadable file counts as 0 bytes, which makes the record counts 0 as well.
int64_t FileSize(int fd) {
    struct stat st;
    return (fd >= 0 && ::fstat(fd, &st) == 0) ? int64_t(st.st_size) : 0;
}

// Succeeds only with all n bytes. Short reads are continued and interrupted ones repeated; the end
// of the file gives 0 and so fails, which means a cut-off record is never taken for a whole one.
bool ReadAt(int fd, void* buf, size_t n, int64_t off) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, off + int64_t(done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += size_t(r);
    }
    return true;
}

// On failure some of the bytes may already be in the file. An offset past the end makes the file
// grow.
bool WriteAt(int fd, const void* buf, size_t n, int64_t off) {
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done, off + int64_t(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += size_t(w);
    }
    return true;
}

} // namespace

IconLibrary::~IconLibrary() { Close(); }

bool IconLibrary::Open(std::string_view dir, std::string_view name) {
    // Frees the descriptors of a library opened earlier, which would leak when they are
    // overwritten below.
    Close();
    std::string base = std::string(dir) + std::string(name);
    ndxPath_ = CreationPath(base + ".NDX");
    datPath_ = CreationPath(base + ".DAT");
    ndx_ = OpenShared(ndxPath_);
    dat_ = OpenShared(datPath_);
    if (!IsOpen()) {
        Close();
        return false;
    }
    return true;
}

void IconLibrary::Close() {
    if (ndx_ >= 0)
        ::close(ndx_);
    if (dat_ >= 0)
        ::close(dat_);
    // The -1 makes a second Close, such as the destructor's, do nothing.
    ndx_ = dat_ = -1;
}

// The division drops an incomplete last record: an index of 20 bytes holds 2 icons.
int32_t IconLibrary::TotalIcons() const { return int32_t(FileSize(ndx_) / int64_t(T_IconIdx::kSize)); }
int32_t IconLibrary::DataRecords() const { return int32_t(FileSize(dat_) / int64_t(T_IconDat::kSize)); }

bool IconLibrary::ReadIndex(int32_t pos, T_IconIdx& rec) const {
    uint8_t b[T_IconIdx::kSize];
    // No upper bound is needed, since a position past the end fails in ReadAt. rec is changed only
    // on success.
    if (pos < 0 || !ReadAt(ndx_, b, sizeof b, int64_t(pos) * int64_t(sizeof b)))
        return false;
    rec = T_IconIdx::FromBytes(b);
    return true;
}

bool IconLibrary::WriteIndex(int32_t pos, const T_IconIdx& rec) {
    uint8_t b[T_IconIdx::kSize];
    rec.ToBytes(b);
    return pos >= 0 && WriteAt(ndx_, b, sizeof b, int64_t(pos) * int64_t(sizeof b));
}

bool IconLibrary::ReadData(int32_t recno, T_IconDat& rec) const {
    std::vector<uint8_t> b(T_IconDat::kSize);
    if (recno < 0 || recno >= DataRecords() ||
        !ReadAt(dat_, b.data(), b.size(), int64_t(recno) * int64_t(T_IconDat::kSize)))
        return false;
    rec = T_IconDat::FromBytes(b.data());
    return true;
}

bool IconLibrary::WriteData(int32_t recno, const T_IconDat& rec) {
    std::vector<uint8_t> b(T_IconDat::kSize);
    rec.ToBytes(b.data());
    return recno >= 0 && WriteAt(dat_, b.data(), b.size(), int64_t(recno) * int64_t(T_IconDat::kSize));
}

int32_t IconLibrary::IDXHandle(int32_t pos) const {
    T_IconIdx r;
    return ReadIndex(pos, r) ? r.IconID : 0;
}

std::optional<T_IconDat> IconLibrary::Find(int32_t id) const {
    const int32_t total = TotalIcons();
    std::vector<uint8_t> block(size_t(2048) * T_IconIdx::kSize);
    for (int32_t first = 0; first < total; first += 2048) {
        // The last block may be short: 5000 index records are read as 2048, 2048 and 904.
        int32_t n = std::min<int32_t>(2048, total - first);
        if (!ReadAt(ndx_, block.data(), size_t(n) * T_IconIdx::kSize, int64_t(first) * 8))
            return std::nullopt;
        for (int32_t i = 0; i < n; ++i) {
            T_IconIdx r = T_IconIdx::FromBytes(block.data() + size_t(i) * 8);
            if (r.IconID != id)
                continue;
            T_IconDat d;
            // The search ends at the first match even if its pixels cannot be read; a later record
            // with the same id is not tried.
            if (!ReadData(r.IconPtr, d))
                return std::nullopt;
            return d;
        }
    }
    return std::nullopt;
}

int32_t IconLibrary::FreeIdFrom(int32_t wanted) const {
    std::unordered_set<int32_t> used;
    const int32_t total = TotalIcons();
    for (int32_t i = 0; i < total; ++i)
        used.insert(IDXHandle(i));
    int32_t id = wanted;
    // With 100 and 101 in use, a wish for 100 gives 102. 0 is skipped because IDXHandle returns it
    // for an unreadable record. The unsigned addition lets the largest id wrap to the smallest
    // without signed overflow.
    while (used.count(id) || id == 0)
        id = int32_t(uint32_t(id) + 1);
    return id;
}

bool IconLibrary::Append(int32_t id, const T_IconDat& pixels) {
    const int32_t pos = TotalIcons();
    // Data records beyond the last index record belong to an add that was
    // stopped after its pixels, and keeping them would give the new icon a
    // data pointer other than its position: they go, as far as no index
    // record points at them (a library written by other tools may keep an
    // icon's pixels there).
    const int32_t records = DataRecords();
    int32_t keep = pos;
    // With 3 icons and 5 data records, pointers 0, 1, 2 leave keep at 3 and records 3 and 4 are
    // cut; if one icon points at record 3, keep becomes 4 and only record 4 goes. Pointers outside
    // the data file do not count.
    for (int32_t i = 0; i < pos && records > pos; ++i) {
        T_IconIdx r;
        if (!ReadIndex(i, r))
            return false;
        if (r.IconPtr >= keep && r.IconPtr < records)
            keep = r.IconPtr + 1;
    }
    if (records > keep && ::ftruncate(dat_, off_t(keep) * off_t(T_IconDat::kSize)) != 0)
        return false;
    // Counted again because the cut above may have shortened the file.
    const int32_t m = DataRecords();
    if (m > INT16_MAX)
        return false; // IconPtr holds 16 bits
    T_IconIdx rec;
    rec.IconID = id;
    rec.IconUse = 0;
    rec.IconPtr = int16_t(m);
    // The data record first: an index record never points past the data.
    uint8_t idx[T_IconIdx::kSize];
    rec.ToBytes(idx);
    std::vector<uint8_t> dat(T_IconDat::kSize);
    pixels.ToBytes(dat.data());
    const off_t end = off_t(m) * off_t(T_IconDat::kSize);
    // Cuts off the bytes of an incomplete last record, so that the new one starts at a multiple of
    // 2048.
    if (::lseek(dat_, end, SEEK_SET) < 0 || ::ftruncate(dat_, end) != 0)
        return false;
    if (!AppendWhole(dat_, std::string_view(reinterpret_cast<const char*>(dat.data()), dat.size())))
        return false;
    if (::ftruncate(ndx_, off_t(pos) * off_t(T_IconIdx::kSize)) != 0 ||
        !AppendWhole(ndx_, std::string_view(reinterpret_cast<const char*>(idx), sizeof idx))) {
        (void)::ftruncate(dat_, end); // take the data record back
        return false;
    }
    return true;
}

Status IconLibrary::Pack(int32_t pos) {
    const int32_t total = TotalIcons();
    std::vector<uint8_t> ndx, dat;
    ndx.reserve(size_t(total) * T_IconIdx::kSize);
    dat.reserve(size_t(total) * T_IconDat::kSize);
    for (int32_t i = 0; i < total; ++i) {
        // A position equal to or above total matches no entry, so like a negative one it removes
        // nothing.
        if (i == pos)
            continue;
        T_IconIdx r;
        T_IconDat d;
        if (!ReadIndex(i, r) || !ReadData(r.IconPtr, d))
            return Status::Failure("icon " + std::to_string(i) + " of " + ndxPath_ + " has no readable data record");
        // The new pointer is the number of records packed so far: without entry 1 of 3, the old
        // entries 0 and 2 get pointers 0 and 1. Entries that shared one data record each get their
        // own copy.
        r.IconPtr = int16_t(dat.size() / T_IconDat::kSize);
        size_t at = dat.size();
        dat.resize(at + T_IconDat::kSize);
        d.ToBytes(dat.data() + at);
        at = ndx.size();
        ndx.resize(at + T_IconIdx::kSize);
        r.ToBytes(ndx.data() + at);
    }
    const std::string_view datBytes(reinterpret_cast<const char*>(dat.data()), dat.size());
    const std::string_view ndxBytes(reinterpret_cast<const char*>(ndx.data()), ndx.size());
    int done = 0;
    auto stopped = [] { return Status::Failure("stopped"); };
    // done counts the rewrites of this call: a test stop of 0 ends it before either file changes,
    // a stop of 1 after the data file and before the index.
    if (!WriteStep(done))
        return stopped();
    if (Status written = RewriteInPlace(dat_, datBytes); !written)
        return written;
    if (!WriteStep(done))
        return stopped();
    return RewriteInPlace(ndx_, ndxBytes);
}

} // namespace hv
