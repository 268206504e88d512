// File areas: the list "FILELIST.DAT" and the five database files of each
// area, which the host's node programs read and write at the same time as
// the suite (docs/file-area.md describes every byte of them).
//
// An area's files are named Base_Path + Base_Name + extension:
//   .IDX  index records (FBASEIDX, 36 bytes), one per file, in the order added
//   .HDR  header records (FBASEHDR, 275 bytes)
//   .TXT  description records (FBASETXT, 207 bytes), runs of consecutive records
//   .PRV  preview images, one byte stream addressed from the index records
//   .HIS  history records (FBASEHIS, 13 bytes)
//
// The files are opened with plain descriptors and no locks, so that other
// processes keep reading and writing them; records are only ever appended,
// except the preview fields of an index record, rewritten in place.
// Appends keep each file a whole number of its records: an entry whose
// writes fail part way is taken back before the program stops.
#pragma once

#include "common/core/GoStruct.h"
#include "common/core/RamFile.h"
#include "common/core/Records.h"

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hv {

inline constexpr int IDXrecs = 888; // the index window: the newest 888 records
inline constexpr uint8_t FHis_Created = 0;
inline constexpr uint8_t FHis_DLed = 1;
inline constexpr uint8_t FHis_Viewed = 2;
inline constexpr int32_t kTextChunk = 195;        // description bytes per record
inline constexpr int32_t kNoPreview = 65535;      // PREV_LOC of a file without preview
inline constexpr int32_t kMaxRecordNumber = INT32_MAX; // HEAD_LOC and TEXT_LOC are Longints
inline constexpr int32_t kMaxPreviewBytes = 65535; // PREV_LEN is a Word
inline constexpr int32_t kAppendGroup = 1000;     // entries CreateFILE gathers before writing

// Index record, one per file of the area.
struct FBASEIDX {
    static constexpr size_t Size = 36;
    int32_t FIL_ID = 0;     // identifier of the file within the area
    int32_t FIL_DT = 0;     // file date, Unix time
    int32_t FIL_SIZE = 0;   // file size in bytes
    int32_t FIL_CRC = 0;    // StringCRC of the upper-cased file name
    int32_t FIL_ATTR = 0;   // 0 for an ordinary, listed file; others are skipped by the searches
    int32_t HEAD_LOC = 0;   // record number in .HDR
    int32_t TEXT_LOC = 0;   // first description record in .TXT
    int32_t PREV_LOC = 0;   // byte offset in .PRV; 65535 when there is no preview
    uint16_t PREV_LEN = 0;  // preview length in bytes; 0 when none
    uint16_t FIL_CLASS = 0; // kind of file
};

inline constexpr auto kFBASEIDXLayout = record::MakeLayout<FBASEIDX>(
    FBASEIDX::Size,
    record::Number("FIL_ID", 0, 4, &FBASEIDX::FIL_ID),
    record::Number("FIL_DT", 4, 4, &FBASEIDX::FIL_DT),
    record::Number("FIL_SIZE", 8, 4, &FBASEIDX::FIL_SIZE),
    record::Number("FIL_CRC", 12, 4, &FBASEIDX::FIL_CRC),
    record::Number("FIL_ATTR", 16, 4, &FBASEIDX::FIL_ATTR),
    record::Number("HEAD_LOC", 20, 4, &FBASEIDX::HEAD_LOC),
    record::Number("TEXT_LOC", 24, 4, &FBASEIDX::TEXT_LOC),
    record::Number("PREV_LOC", 28, 4, &FBASEIDX::PREV_LOC),
    record::Number("PREV_LEN", 32, 2, &FBASEIDX::PREV_LEN),
    record::Number("FIL_CLASS", 34, 2, &FBASEIDX::FIL_CLASS));
static_assert(record::Packed(kFBASEIDXLayout));

// Header record.
struct FBASEHDR {
    static constexpr size_t Size = 275;
    static constexpr size_t FromField = 33, NameField = 201, PassField = 33;
    int32_t FIL_ID = 0;    // same identifier as the index record
    std::string FIL_FROM;  // the uploader
    std::string FIL_NAME;  // the file name
    std::string FIL_PASS;  // the download password
    uint16_t FIL_DLED = 0; // downloads
    uint16_t FIL_VIEW = 0; // views

    // Why the record cannot be stored (a text too long for its field, or one
    // holding a zero byte); empty when it can.
    std::string Misfit() const;
};

// The texts are zero-terminated, the rest of their fields zero.
inline constexpr auto kFBASEHDRLayout = record::MakeLayout<FBASEHDR>(
    FBASEHDR::Size,
    record::Number("FIL_ID", 0, 4, &FBASEHDR::FIL_ID),
    record::ZeroText("FIL_FROM", 4, FBASEHDR::FromField, &FBASEHDR::FIL_FROM),
    record::ZeroText("FIL_NAME", 37, FBASEHDR::NameField, &FBASEHDR::FIL_NAME),
    record::ZeroText("FIL_PASS", 238, FBASEHDR::PassField, &FBASEHDR::FIL_PASS),
    record::Number("FIL_DLED", 271, 2, &FBASEHDR::FIL_DLED),
    record::Number("FIL_VIEW", 273, 2, &FBASEHDR::FIL_VIEW));
static_assert(record::Packed(kFBASEHDRLayout));

// Description record; a description is a run of these from TEXT_LOC, the
// last one marked by TXT_Last.
struct FBASETXT {
    static constexpr size_t Size = 207;
    static constexpr size_t DataField = 201;
    int32_t FIL_ID = 0;                        // identifier of the file
    uint8_t TXT_LEN = 0;                       // text bytes used in TXT_DATA (0..195)
    bool TXT_Last = false;                     // 1 on the last record of the run
    std::array<uint8_t, DataField> TXT_DATA{}; // the text, the rest zero

    // The used text (TXT_LEN bytes, at most the field).
    std::string Text() const;
};

inline constexpr auto kFBASETXTLayout = record::MakeLayout<FBASETXT>(
    FBASETXT::Size,
    record::Number("FIL_ID", 0, 4, &FBASETXT::FIL_ID),
    record::Number("TXT_LEN", 4, 1, &FBASETXT::TXT_LEN),
    record::Number("TXT_Last", 5, 1, &FBASETXT::TXT_Last),
    record::Bytes("TXT_DATA", 6, FBASETXT::DataField, &FBASETXT::TXT_DATA));
static_assert(record::Packed(kFBASETXTLayout));

// History record.
struct FBASEHIS {
    static constexpr size_t Size = 13;
    int32_t FIL_ID = 0;   // the file
    int32_t HIS_TIME = 0; // Unix time of the event
    int32_t HIS_WHAT = 0; // GetNameCRC of the user concerned
    uint8_t HIS_ACTN = 0; // FHis_Created, FHis_DLed or FHis_Viewed
};

inline constexpr auto kFBASEHISLayout = record::MakeLayout<FBASEHIS>(
    FBASEHIS::Size,
    record::Number("FIL_ID", 0, 4, &FBASEHIS::FIL_ID),
    record::Number("HIS_TIME", 4, 4, &FBASEHIS::HIS_TIME),
    record::Number("HIS_WHAT", 8, 4, &FBASEHIS::HIS_WHAT),
    record::Number("HIS_ACTN", 12, 1, &FBASEHIS::HIS_ACTN));
static_assert(record::Packed(kFBASEHISLayout));

void FromBytes(std::span<const uint8_t, FBASEIDX::Size> bytes, FBASEIDX& rec);
void ToBytes(const FBASEIDX& rec, std::span<uint8_t, FBASEIDX::Size> bytes);
void FromBytes(std::span<const uint8_t, FBASEHDR::Size> bytes, FBASEHDR& rec);
// False (bytes untouched) when rec.Misfit() is not empty.
bool ToBytes(const FBASEHDR& rec, std::span<uint8_t, FBASEHDR::Size> bytes);
void FromBytes(std::span<const uint8_t, FBASETXT::Size> bytes, FBASETXT& rec);
void ToBytes(const FBASETXT& rec, std::span<uint8_t, FBASETXT::Size> bytes);
void FromBytes(std::span<const uint8_t, FBASEHIS::Size> bytes, FBASEHIS& rec);
void ToBytes(const FBASEHIS& rec, std::span<uint8_t, FBASEHIS::Size> bytes);

namespace GoFile {

// File-area index record, one per non-blank line of "FILELIST.DAT".
struct IndexStruct {
    static constexpr size_t Size = 199;
    int32_t Handle = 0;   // area handle (eight hexadecimal digits in the list)
    std::string FilePath; // the directory of the area's files
    std::string BasePath; // directory + base name of the database files
    std::string BaseName; // the display name
};

// The texts are short strings of 64.
inline constexpr auto kIndexLayout = record::MakeLayout<IndexStruct>(
    IndexStruct::Size,
    record::Number("Handle", 0, 4, &IndexStruct::Handle),
    record::ShortString("FilePath", 4, 1 + kAreaFieldMax, &IndexStruct::FilePath),
    record::ShortString("BasePath", 69, 1 + kAreaFieldMax, &IndexStruct::BasePath),
    record::ShortString("BaseName", 134, 1 + kAreaFieldMax, &IndexStruct::BaseName));
static_assert(record::Packed(kIndexLayout));

void FromBytes(std::span<const uint8_t, IndexStruct::Size> bytes, IndexStruct& rec);
// False (bytes untouched) when a text is longer than 64 characters.
bool ToBytes(const IndexStruct& rec, std::span<uint8_t, IndexStruct::Size> bytes);

// One line of "FILELIST.DAT": handle, file path, base path and the rest of
// the line as the display name (commas included), each whole; missing
// fields are empty. Directories keep their letter case. A failure saying
// why when a path is longer than the system's path limit (the line is left
// out rather than cut).
Result<IndexStruct> ParseFileAreaLine(std::string line);

} // namespace GoFile

// One of an area's files: a plain descriptor, shared with other processes.
struct AreaFile {
    int fd = -1;
    std::string Path; // as opened (native, resolved)
    bool IsOpen() const { return fd >= 0; }
};

// The area database object of DISCFEED and HV_PREV.
class GoFObj {
public:
    // Init over INDEXDIR + "FILELIST.DAT" (the configuration must be loaded).
    GoFObj();
    // Init over the given list file.
    explicit GoFObj(std::string_view listFile);
    ~GoFObj(); // closes the area
    GoFObj(const GoFObj&) = delete;
    GoFObj& operator=(const GoFObj&) = delete;

    // Fields, in the host's order.
    std::vector<GoFile::IndexStruct> IndexList; // one per line of the list, fields whole
    std::string Base_Files;      // the selected area's FilePath (native, case kept)
    std::string Base_Name;       // base name of its database files, upper case
    std::string Base_Path;       // their directory, ending in '/', or empty
    AreaFile PREV_File;
    std::unique_ptr<std::array<FBASEIDX, IDXrecs + 1>> IDX_Buff; // the index window
    AreaFile IDX_File;
    uint16_t IDX_Size = 0; // records in the window
    uint16_t IDX_Loc = 0;  // search cursor: window index of the last record returned
    uint16_t HIS_Size = 0, HIS_Loc = 0;
    int32_t HIS_Filt = 0;
    AreaFile HDR_File;
    uint16_t HDR_Size = 0, HDR_Head = 0;
    FBASETXT TXT_Buff;
    AreaFile TXT_File;
    uint16_t TXT_Size = 0, TXT_Head = 0;
    AreaFile HIS_DFile;       // open only while appending
    std::string HIS_Name;     // name of the RAM file of the loaded history
    FileObj HIS_File = nullptr; // the loaded history, 13-byte elements
    int32_t ActiveBaseCRC = 0;  // StringCRC of Base_Name; 0 when none
    uint16_t* ResWord = nullptr;
    bool PrevOpen = false;
    bool BaseOpen = false;
    bool HisOpen = false;

    // File record that window index 0 stands for (set by LoadIDX).
    int32_t IDX_Start = 0;
    // Why the last OpenBase or CreateBase failed, or the last CreateFILE or
    // Prev_AddImage refused; empty otherwise.
    std::string LastError;

    // The first record of the list with this handle; false when none.
    bool FindArea(int32_t handle, GoFile::IndexStruct& rec) const;

    // Selects the area of the handle (eight hexadecimal digits) and opens its
    // files, creating them empty when one is missing, then loads the index
    // window. Files that exist but cannot be opened are left as they are:
    // BaseOpen stays false and LastError says why. An unknown handle changes
    // nothing.
    void SetBaseIndex(std::string_view hexHandle);
    // The area's display name, "Mail" when the handle is not in the list.
    std::string GetConfName(int32_t handle) const;
    // Sets the names without opening anything; creates the directory.
    void SetBase(std::string_view name, std::string_view directory, std::string_view files);

    bool OpenBase();   // the three record files, as existing files
    bool CreateBase(); // the three record files made empty; the .PRV deleted
    void CloseBase();
    void OpenPreview();
    void ClosePreview();

    // Refills the window with the newest 888 index records. Stops the
    // program on an I/O failure.
    void LoadIDX();
    int IDX_FindFirst();
    int IDX_FindNext();
    int IDX_FindID(int32_t id); // the cursor is kept
    void IDX_GetRecord(int i, FBASEIDX& rec) const;
    // Header record n (a HEAD_LOC). An I/O failure, or a record that is not
    // there, leaves rec as it was.
    void HDR_GetRecord(int32_t n, FBASEHDR& rec);

    // Appends one file: header, description (from `text`, rewound first),
    // index record and the history's creation record (a loaded history
    // follows; one that is not loaded is not loaded for it). Returns the
    // file's identifier. Refuses, with nothing written, a LastError set and 0 as the
    // result, an entry whose header texts do not fit, or whose header or
    // description records would lie beyond the reach of a Longint record
    // number.
    //
    // The records of successive calls are gathered and written together:
    // they reach the files when kAppendGroup entries are gathered, and before
    // anything of the area is read, closed or reopened (every other
    // operation that touches the files writes them first), or on
    // FlushAppends. An I/O failure takes the gathered entries back, cutting
    // every file to its length before them, and stops the program.
    int32_t CreateFILE(FBASEIDX idx, FBASEHDR hdr, FileObj text);
    // Writes the entries gathered by CreateFILE.
    void FlushAppends();

    // Appends a history record (errors are ignored, a failed append is cut
    // back). Afterwards the loaded history equals the file.
    void His_Append(int32_t id, int32_t what, int32_t time, uint8_t action);
    void LoadHIS();
    void DestroyHIS();

    // Appends the image to .PRV and points the index record of file `id`
    // (found in the window) at it. False when nothing was stored: the id is
    // not in the window, or the image is larger than 65535 bytes (refused
    // with LastError set). An I/O failure takes the image back and stops the
    // program.
    bool Prev_AddImage(FileObj image, int32_t id);

    // Base_Path + Base_Name + ext.
    std::string BaseFile(std::string_view ext) const;

private:
    std::array<std::pair<AreaFile*, const char*>, 3> RecordFiles();
    // Appends whole history records; 0 or the errno of a failure, after
    // which the file is cut back. `path` names the file for a message. A
    // loaded history follows the file; with `load`, one that is not loaded
    // is loaded.
    int HisWrite(const uint8_t* records, size_t bytes, std::string& path, bool load);
    void AfterHisAppend(int64_t bytesBefore, const uint8_t* records, size_t bytes);
    void ReloadHistory();

    // Entries gathered by CreateFILE and not yet written.
    struct AppendGroup {
        int32_t entries = 0;
        int64_t hdrLen = 0, txtLen = 0, idxLen = 0; // the files' lengths before the group
        int64_t hdrAt = 0, txtAt = 0, idxAt = 0;    // where the group's records go
        std::vector<uint8_t> hdr, txt, idx, his;
    };
    AppendGroup group_;
    int openErr_ = 0; // errno of the last OpenBase that failed
};

extern GoFObj* FGoPtr;
// The last identifier handed out; seeded from the millisecond clock.
extern int32_t BaseID;

// The largest step from one identifier to the next for the n-th file (from
// 0) a run adds: 63999 (steps are 1..63999, the host's 0..63999 without 0,
// so that two files never share one) for the first 32,768 files, then 2047
// for the next 1,048,576, then 1. Whole 1..63999 steps would take the
// 32-bit counter once round after about 134,000 files; these take it round
// only after the first 52 million, so the identifiers of one run never
// repeat in an area of a million files and more.
uint32_t IdStepLimit(int64_t n);

// Start-up of the area units: loads the configuration (Load_HV_INI), seeds
// BaseID, creates GoPtr and then FGoPtr from the area lists. Call once,
// before the main window.
void StartFileAreaUnits();
// Closes the selected area and frees both objects.
void StopFileAreaUnits();

// Opens "MOVE.AREAS", the copy of "FILELIST.DAT" the area picker shows: one
// CR LF line per line of the list (plus an empty last line when the list
// ends in a line end), sized to the list so every area is listed.
FileObj OpenMoveAreas(std::string_view listFile);

} // namespace hv
