// Icon library files: an index (name + ".NDX") of 8-byte records and a pixel
// store (name + ".DAT") of 2048-byte records, no headers, little-endian.
//
// Node programs keep these files open while the suite changes them, so they
// are always opened for shared reading and writing and rewritten in place.
#pragma once

#include "common/core/Records.h"
#include "common/core/Status.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hv {

// Index record.
struct T_IconIdx {
    int32_t IconID = 0;   // the icon's id (the Unix time it was added)
    uint16_t IconUse = 0; // written as 0, not read; it holds its two bytes of the stored record
    int16_t IconPtr = 0;  // record number of its pixels in the data file
    static constexpr size_t kSize = 8;
    static T_IconIdx FromBytes(const uint8_t* p);
    void ToBytes(uint8_t* p) const;
};

inline constexpr auto kIconIdxLayout = record::MakeLayout<T_IconIdx>(
    T_IconIdx::kSize,
    record::Number("IconID", 0, 4, &T_IconIdx::IconID),
    record::Number("IconUse", 4, 2, &T_IconIdx::IconUse),
    record::Number("IconPtr", 6, 2, &T_IconIdx::IconPtr));
static_assert(record::Packed(kIconIdxLayout));

// Data record: two 32x32 images, top row first, one palette index a pixel,
// 255 transparent. The names do not follow the use: Idata4 is the image for
// deeper screens, Idata8 the one for 16-colour screens.
struct T_IconDat {
    std::array<uint8_t, 1024> Idata4{}; // the 256-colour form
    std::array<uint8_t, 1024> Idata8{}; // the 16-colour form
    static constexpr size_t kSize = 2048;
    static T_IconDat FromBytes(const uint8_t* p);
    void ToBytes(uint8_t* p) const;
};

inline constexpr auto kIconDatLayout = record::MakeLayout<T_IconDat>(
    T_IconDat::kSize,
    record::Bytes("Idata4", 0, 1024, &T_IconDat::Idata4),
    record::Bytes("Idata8", 1024, 1024, &T_IconDat::Idata8));
static_assert(record::Packed(kIconDatLayout));

// One open library: both files, opened for shared reading and writing and
// created empty when they cannot be opened.
class IconLibrary {
public:
    IconLibrary() = default;
    ~IconLibrary();
    IconLibrary(const IconLibrary&) = delete;
    IconLibrary& operator=(const IconLibrary&) = delete;

    // Opens dir + name + ".NDX" / ".DAT" (found case-insensitively; created
    // under that spelling when missing). False when either cannot be opened
    // or created; the library then has no icons.
    bool Open(std::string_view dir, std::string_view name);
    void Close();
    bool IsOpen() const { return ndx_ >= 0 && dat_ >= 0; }
    const std::string& IndexPath() const { return ndxPath_; }
    const std::string& DataPath() const { return datPath_; }

    int32_t TotalIcons() const;  // index records
    int32_t DataRecords() const; // data records
    bool ReadIndex(int32_t pos, T_IconIdx& rec) const;
    bool WriteIndex(int32_t pos, const T_IconIdx& rec);
    bool ReadData(int32_t recno, T_IconDat& rec) const;
    bool WriteData(int32_t recno, const T_IconDat& rec);

    // The id at index position pos; 0 when it cannot be read.
    int32_t IDXHandle(int32_t pos) const;

    // The data record of the first index record whose id is `id`, read in
    // blocks of 2048 index records; nothing when absent or unreadable.
    std::optional<T_IconDat> Find(int32_t id) const;

    // The first free id at or after `wanted` (ids must stay unique: the
    // first of two equal ids would hide the other for ever).
    int32_t FreeIdFrom(int32_t wanted) const;

    // Appends an icon as the next index and data record (IconPtr = the data
    // record count); the data record is written before the index record, so
    // an interrupted add never leaves an index pointing past the data.
    bool Append(int32_t id, const T_IconDat& pixels);

    // Removes the icon at index position `pos` (a negative position removes
    // nothing) and packs both files: every remaining icon's pixels follow in
    // index order and IconPtr equals the index position. The packed files
    // are built whole in memory first; only then are the library files
    // rewritten in place. A failure saying why (files untouched) when a
    // record cannot be read.
    Status Pack(int32_t pos);

    // Removes the icon at index position `pos` in place, as Pack(pos) does,
    // but in single record writes ordered so that the library is whole
    // after every one of them: were the program stopped halfway, every
    // index record would still point at its own pixels (at worst one icon
    // is listed twice). Used by the designer and hvlib, whose deletions
    // must survive being stopped; node programs keep the files open, so
    // they are never replaced. A library whose pointers do not follow the
    // index order is put in order on the way, in the same kind of steps,
    // through spare records past the end of the data file. A failure saying
    // why, the files untouched, when `pos` is no icon, an icon's pointer is
    // outside the data file or the spare records would not fit a 16-bit
    // pointer; a failure saying why when a record cannot be read or written.
    Status Remove(int32_t pos);
    // Makes Remove and Pack stop, as if the program ended, after `writes`
    // writes of the library's files (-1: never). For tests of what a
    // stopped deletion leaves.
    static void StopWritesForTesting(int writes);

private:
    // One write of a deletion; false once the test's stop is reached.
    static bool WriteStep(int& done);

    int ndx_ = -1, dat_ = -1;
    std::string ndxPath_, datPath_;
};

} // namespace hv
