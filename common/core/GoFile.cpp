/*
 * Keeps the database of a file area: index, headers, descriptions, history and previews, each in a
 * file named after the area. SetBaseIndex finds the area in the list, opens or creates its files
 * and loads the newest index records into IDX_Buff. CreateFILE only collects records in group_;
 * FlushAppends writes them, and LoadIDX, HDR_GetRecord, LoadHIS, His_Append, Prev_AddImage and
 * CloseBase call it before their own work. A failed write of a group ends the program, while a
 * refused entry or a record file that does not open leaves its reason in LastError.
 */
#include "common/core/GoFile.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/Paths.h"
#include "common/core/Records.h"
#include "common/core/TarnStr.h"
#include "common/core/TarnTool.h"
#include "common/core/UserUnit.h"
#include "common/core/W_Vars.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

namespace hv {

// Made by StartFileAreaUnits, deleted and set back to null by StopFileAreaUnits.
GoFObj* FGoPtr = nullptr;
// The last number drawn for a file; CreateFILE moves it on by a random step for each call.
int32_t BaseID = 0;

// The steps shrink so that the numbers do not come round to the start too early. At most 32,768 x
// 63,999 + 1,048,576 x 2,047 = 4,243,554,304 is used up by the random steps, which leaves over 51
// million single steps before 2^32 is reached.
uint32_t IdStepLimit(int64_t n) {
    constexpr int64_t kWideSteps = 32768, kNarrowSteps = 1048576;
    return n < kWideSteps ? 63999 : n < kWideSteps + kNarrowSteps ? 2047 : 1;
}

// ---------------------------------------------------------------------------
// Records

void FromBytes(std::span<const uint8_t, FBASEIDX::Size> b, FBASEIDX& r) { record::Read(kFBASEIDXLayout, b.data(), r); }

void ToBytes(const FBASEIDX& r, std::span<uint8_t, FBASEIDX::Size> b) { record::Write(kFBASEIDXLayout, r, b.data()); }

// Each text needs one byte of its field to spare, and a zero byte inside it is refused as well.
// Gives the reason for the first field that fails, or an empty string when all fit.
std::string FBASEHDR::Misfit() const {
    auto bad = [](const std::string& s, size_t field) {
        return s.size() > field - 1 || s.find('\0') != std::string::npos;
    };
    if (bad(FIL_FROM, FromField))
        return "the uploader's name \"" + FIL_FROM + "\" does not fit its 32 characters";
    if (bad(FIL_NAME, NameField))
        return "the file name \"" + FIL_NAME + "\" does not fit its 200 characters";
    if (bad(FIL_PASS, PassField))
        return "the download password does not fit its 32 characters";
    return {};
}

void FromBytes(std::span<const uint8_t, FBASEHDR::Size> b, FBASEHDR& r) { record::Read(kFBASEHDRLayout, b.data(), r); }

// Nothing is written to `b` when a field does not fit.
bool ToBytes(const FBASEHDR& r, std::span<uint8_t, FBASEHDR::Size> b) {
    if (!r.Misfit().empty())
        return false;
    record::Write(kFBASEHDRLayout, r, b.data());
    return true;
}

// The stored length is cut to the size of the data field, so a damaged record cannot make this
// read past it.
std::string FBASETXT::Text() const {
    return std::string(reinterpret_cast<const char*>(TXT_DATA.data()), std::min<size_t>(TXT_LEN, DataField));
}

void FromBytes(std::span<const uint8_t, FBASETXT::Size> b, FBASETXT& r) { record::Read(kFBASETXTLayout, b.data(), r); }

void ToBytes(const FBASETXT& r, std::span<uint8_t, FBASETXT::Size> b) { record::Write(kFBASETXTLayout, r, b.data()); }

void FromBytes(std::span<const uint8_t, FBASEHIS::Size> b, FBASEHIS& r) { record::Read(kFBASEHISLayout, b.data(), r); }

void ToBytes(const FBASEHIS& r, std::span<uint8_t, FBASEHIS::Size> b) { record::Write(kFBASEHISLayout, r, b.data()); }

namespace GoFile {

void FromBytes(std::span<const uint8_t, IndexStruct::Size> b, IndexStruct& r) {
    record::Read(kIndexLayout, b.data(), r);
}

bool ToBytes(const IndexStruct& r, std::span<uint8_t, IndexStruct::Size> b) {
    if (r.FilePath.size() > kAreaFieldMax || r.BasePath.size() > kAreaFieldMax || r.BaseName.size() > kAreaFieldMax)
        return false;
    record::Write(kIndexLayout, r, b.data());
    return true;
}

// The fields are taken off the front of the line in order: handle, file path, database path. What
// remains is the name, which may therefore contain blanks. `line` is a copy because it is used up
// on the way.
Result<IndexStruct> ParseFileAreaLine(std::string line) {
    IndexStruct rec;
    rec.Handle = Hex2Long(RipString(line));
    rec.FilePath = RipString(line);
    rec.BasePath = RipString(line);
    rec.BaseName = String_Clean(line);
    const std::string limit = " is longer than the system's limit of " + std::to_string(kAreaPathMax) + " characters";
    if (rec.FilePath.size() > kAreaPathMax)
        return Status::Failure("the file path" + limit);
    if (rec.BasePath.size() > kAreaPathMax)
        return Status::Failure("the database path" + limit);
    return rec;
}

} // namespace GoFile

// ---------------------------------------------------------------------------
// Descriptors

namespace {

constexpr int kNotOpen = 103; // the host's "file not open"

std::mt19937& Rng() {
    static std::mt19937 rng{std::random_device{}()};
    return rng;
}

// handedOut counts over the whole run, not per area, as BaseID is shared by all areas. The count
// before this call picks the limit, so the first 32,768 steps are the wide ones.
uint32_t NextIdStep() {
    static int64_t handedOut = 0;
    const uint32_t top = IdStepLimit(handedOut++);
    return top <= 1 ? 1 : std::uniform_int_distribution<uint32_t>(1, top)(Rng());
}

// May be called on a file that is already closed. Path is kept, so messages can still name the
// file.
void CloseFile(AreaFile& f) {
    if (f.fd >= 0)
        ::close(f.fd);
    f.fd = -1;
}

// Opens an existing file (found in any letter case) for shared reading and
// writing; 0 or the errno.
int OpenExisting(AreaFile& f, const std::string& path) {
    // Whatever `f` had open is closed first, or its descriptor would be lost. Path is set even
    // when the open fails, and the callers' messages rely on that.
    CloseFile(f);
    f.Path = ResolvePath(path);
    f.fd = ::open(f.Path.c_str(), O_RDWR | O_CLOEXEC);
    return f.fd >= 0 ? 0 : errno;
}

// Creates the file empty (an existing one, in any letter case, is truncated).
int CreateEmpty(AreaFile& f, const std::string& path) {
    CloseFile(f);
    f.Path = CreationPath(path);
    f.fd = ::open(f.Path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return f.fd >= 0 ? 0 : errno;
}

// The file's length in bytes, or -1 with errno set.
int64_t Length(const AreaFile& f) {
    if (f.fd < 0) {
        errno = EBADF;
        return -1;
    }
    struct stat st;
    if (::fstat(f.fd, &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

// Writes all bytes at the offset; 0 or the errno (ENOSPC for a write that
// made no progress).
int WriteAt(const AreaFile& f, const uint8_t* p, size_t n, int64_t at) {
    size_t done = 0;
    while (done < n) {
        // pwrite may take only part of the bytes; the loop goes on from there. It leaves the
        // descriptor's file position alone, so the offset alone decides where the bytes go.
        ssize_t w = ::pwrite(f.fd, p + done, n - done, off_t(at + int64_t(done)));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return errno;
        if (w == 0)
            return ENOSPC;
        done += size_t(w);
    }
    return 0;
}

// Reads up to n bytes at the offset; the count, or -1 with errno set.
ssize_t ReadAt(const AreaFile& f, uint8_t* p, size_t n, int64_t at) {
    // A count below n means the file ended there; it is not an error, and callers compare the
    // count with what they asked for.
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(f.fd, p + done, n - done, off_t(at + int64_t(done)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += size_t(r);
    }
    return ssize_t(done);
}

[[noreturn]] void Fatal(int err, const std::string& path) {
    RunError(err, path + ": " + std::strerror(err));
}

// A file that was never opened has no Path yet, so the caller passes the name to report.
int64_t LengthOrDie(const AreaFile& f, const std::string& nameIfClosed) {
    if (!f.IsOpen())
        RunError(kNotOpen, nameIfClosed + ": file not open");
    int64_t n = Length(f);
    if (n < 0)
        Fatal(errno, f.Path);
    return n;
}

// A file's length before a group of appends, to cut it back to should one
// of the group's writes fail.
struct Mark {
    const AreaFile* file;
    int64_t length;
};
// The result of ftruncate is ignored: the callers already hold the error of the failed write, and
// that is the one reported.
void TakeBack(std::initializer_list<Mark> marks) {
    for (const Mark& m : marks)
        if (m.file->IsOpen())
            (void)::ftruncate(m.file->fd, off_t(m.length));
}

} // namespace

// ---------------------------------------------------------------------------
// The area database object

GoFObj::GoFObj() : GoFObj(HV_GetDir("INDEXDIR") + "FILELIST.DAT") {}

// The list is read once, here; later changes to the list file are not seen by this object.
GoFObj::GoFObj(std::string_view listFile)
    : IndexList(ReadAreaList<GoFile::IndexStruct>(listFile, "FILE.AREA.TEMP.", GoFile::ParseFileAreaLine)),
      IDX_Buff(std::make_unique<std::array<FBASEIDX, IDXrecs + 1>>()) {}

// CloseBase does nothing when no area is open, so a preview or history that is open on its own
// needs the two calls after it.
GoFObj::~GoFObj() {
    CloseBase();
    ClosePreview();
    DestroyHIS();
}

std::string GoFObj::BaseFile(std::string_view ext) const { return Base_Path + Base_Name + std::string(ext); }

// The first area with the handle wins when the list holds it twice. `rec` is left as it was when
// there is none.
bool GoFObj::FindArea(int32_t handle, GoFile::IndexStruct& rec) const {
    for (const GoFile::IndexStruct& area : IndexList)
        if (area.Handle == handle) {
            rec = area;
            return true;
        }
    return false;
}

// An unknown handle changes nothing: the area selected before stays open.
void GoFObj::SetBaseIndex(std::string_view hexHandle) {
    const int32_t H = Hex2Long(hexHandle);
    // The selected area is already open. (Only while one is selected: with
    // none, ActiveBaseCRC is 0, which is also a valid handle.)
    if (!Base_Name.empty() && H == ActiveBaseCRC)
        return;
    GoFile::IndexStruct rec;
    if (!FindArea(H, rec))
        return;
    // Must come before SetBase. Closing flushes the waiting entries, and their history goes to a
    // file named from Base_Path and Base_Name, which by then would name the new area.
    CloseBase();
    std::string name, dir;
    SplitFileName(rec.BasePath, name, dir);
    SetBase(name, dir, rec.FilePath);
    // Files that are missing are made (all three, empty); files that are
    // there but cannot be opened (no right to them, a folder of that name)
    // are left as they are, and the area is not open, LastError saying why.
    if (!OpenBase() && openErr_ == ENOENT)
        CreateBase();
    // LoadIDX ends the program when the index is not open, hence the test.
    if (BaseOpen)
        LoadIDX();
}

std::string GoFObj::GetConfName(int32_t handle) const {
    GoFile::IndexStruct rec;
    return FindArea(handle, rec) ? rec.BaseName : std::string("Mail");
}

// Only names the area and makes its directory; no file is opened here. The upper-case name becomes
// part of every file name BaseFile gives.
void GoFObj::SetBase(std::string_view name, std::string_view directory, std::string_view files) {
    Base_Name = String_UpCase(String_Clean(name));
    Base_Path = NativePath(String_Clean(directory));
    Base_Files = NativePath(String_Clean(files));
    if (!Base_Path.empty())
        CreatePath(Base_Path);
    // The value SetBaseIndex compares with a handle to see whether the area is already selected.
    ActiveBaseCRC = StringCRC(String_Clean(String_UpCase(Base_Name)));
}

// One table for opening and creating, so both go through the same three files in the same order.
std::array<std::pair<AreaFile*, const char*>, 3> GoFObj::RecordFiles() {
    return {{{&IDX_File, ".IDX"}, {&HDR_File, ".HDR"}, {&TXT_File, ".TXT"}}};
}

// All three record files open or none: the first failure closes those already open and keeps its
// errno in openErr_, from which SetBaseIndex decides whether to create the area.
bool GoFObj::OpenBase() {
    if (BaseOpen)
        CloseBase();
    if (PrevOpen)
        ClosePreview();
    BaseOpen = false;
    LastError.clear();
    openErr_ = 0;
    for (auto [file, ext] : RecordFiles()) {
        if (int err = OpenExisting(*file, BaseFile(ext))) {
            openErr_ = err;
            LastError = file->Path + ": " + std::strerror(err);
            CloseFile(IDX_File);
            CloseFile(HDR_File);
            CloseFile(TXT_File);
            return false;
        }
    }
    BaseOpen = true;
    OpenPreview();
    return true;
}

// Empties whatever is there under the three names. The preview file is not made here;
// Prev_AddImage opens it when the first preview arrives.
bool GoFObj::CreateBase() {
    if (BaseOpen)
        CloseBase();
    ClosePreview();
    LastError.clear();
    // The previews go with the records that point at them. The one file of
    // that name is removed (in whatever case it exists), nothing else.
    const std::string prv = ResolvePath(BaseFile(".PRV"));
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link of that name is removed and its target
    // stays.
    if (::lstat(prv.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        ::unlink(prv.c_str());
    for (auto [file, ext] : RecordFiles()) {
        if (int err = CreateEmpty(*file, BaseFile(ext))) {
            LastError = file->Path + ": " + std::strerror(err);
            CloseFile(IDX_File);
            CloseFile(HDR_File);
            CloseFile(TXT_File);
            return false;
        }
    }
    BaseOpen = true;
    return true;
}

void GoFObj::CloseBase() {
    if (!BaseOpen)
        return;
    // First, while the files are still open and BaseFile still names this area. A loaded history
    // also receives the entries before it is destroyed below.
    FlushAppends();
    CloseFile(IDX_File);
    CloseFile(HDR_File);
    CloseFile(TXT_File);
    DestroyHIS();
    BaseOpen = false;
    ClosePreview();
}

void GoFObj::OpenPreview() {
    ClosePreview();
    // Set even if the file cannot be opened. Prev_AddImage then finds a closed descriptor, and
    // LengthOrDie ends the program with the file's name.
    PrevOpen = true;
    if (OpenExisting(PREV_File, BaseFile(".PRV")) != 0) {
        PREV_File.Path = CreationPath(BaseFile(".PRV"));
        // No O_TRUNC here: a file that has appeared since the first attempt keeps its contents.
        PREV_File.fd = ::open(PREV_File.Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }
}

void GoFObj::ClosePreview() {
    if (!PrevOpen)
        return;
    PrevOpen = false;
    CloseFile(PREV_File);
}

// Only the last IDXrecs records are held. With 10 more than that in the file, IDX_Start is 10 and
// slot 0 holds file record 10, so a slot's place in the file is IDX_Start plus the slot.
void GoFObj::LoadIDX() {
    FlushAppends();
    const int64_t bytes = LengthOrDie(IDX_File, BaseFile(".IDX"));
    const int64_t N = bytes / int64_t(FBASEIDX::Size);
    const int64_t start = N > IDXrecs ? N - IDXrecs : 0;
    const int64_t want = std::min<int64_t>(N, IDXrecs);
    std::vector<uint8_t> raw(size_t(want) * FBASEIDX::Size);
    ssize_t got = ReadAt(IDX_File, raw.data(), raw.size(), start * int64_t(FBASEIDX::Size));
    if (got < 0)
        Fatal(errno, IDX_File.Path);
    IDX_Start = int32_t(start);
    // Counted from the bytes really read, so a file that became shorter after it was measured
    // leaves no stale slots in use.
    IDX_Size = uint16_t(size_t(got) / FBASEIDX::Size);
    for (size_t i = 0; i < IDX_Size; ++i)
        FromBytes(std::span<const uint8_t, FBASEIDX::Size>(raw.data() + i * FBASEIDX::Size, FBASEIDX::Size),
                  (*IDX_Buff)[i]);
}

// Records whose FIL_ATTR is not 0 are passed over. The slot found is remembered in IDX_Loc for
// IDX_FindNext; a search that finds nothing leaves IDX_Loc alone.
int GoFObj::IDX_FindFirst() {
    for (int i = 0; i < IDX_Size; ++i)
        if ((*IDX_Buff)[size_t(i)].FIL_ATTR == 0) {
            IDX_Loc = uint16_t(i);
            return i;
        }
    return -1;
}

int GoFObj::IDX_FindNext() {
    for (int i = IDX_Loc + 1; i < IDX_Size; ++i)
        if ((*IDX_Buff)[size_t(i)].FIL_ATTR == 0) {
            IDX_Loc = uint16_t(i);
            return i;
        }
    return -1;
}

// Uses the same cursor as a caller's own FindFirst/FindNext loop, so IDX_Loc is put back and the
// call can be made inside such a loop. Only loaded records are searched.
int GoFObj::IDX_FindID(int32_t id) {
    const uint16_t kept = IDX_Loc;
    int found = -1;
    for (int i = IDX_FindFirst(); i != -1; i = IDX_FindNext())
        if ((*IDX_Buff)[size_t(i)].FIL_ID == id) {
            found = i;
            break;
        }
    IDX_Loc = kept;
    return found;
}

void GoFObj::IDX_GetRecord(int i, FBASEIDX& rec) const {
    if (i >= 0 && i < IDX_Size)
        rec = (*IDX_Buff)[size_t(i)];
}

// The header may still be waiting in group_, hence the flush. `rec` is unchanged when the number
// is negative, the file is closed or the record is not there in full.
void GoFObj::HDR_GetRecord(int32_t n, FBASEHDR& rec) {
    FlushAppends();
    if (!HDR_File.IsOpen() || n < 0)
        return;
    std::array<uint8_t, FBASEHDR::Size> raw;
    if (ReadAt(HDR_File, raw.data(), raw.size(), int64_t(n) * int64_t(FBASEHDR::Size)) == ssize_t(raw.size()))
        FromBytes(raw, rec);
}

// Adds one file and returns its identifier, or 0 when it is refused. Nothing here puts the new
// record into IDX_Buff, so LoadIDX has to run before IDX_FindID or Prev_AddImage can find it.
int32_t GoFObj::CreateFILE(FBASEIDX idx, FBASEHDR hdr, FileObj text) {
    LastError.clear();
    // Added as unsigned, where wrapping is defined. A step is taken even when the caller brings an
    // identifier of its own or the entry is refused.
    BaseID = int32_t(uint32_t(BaseID) + NextIdStep());
    if (idx.FIL_ID == 0)
        idx.FIL_ID = BaseID;
    hdr.FIL_ID = idx.FIL_ID;

    auto refuse = [this](std::string why) {
        LastError = BaseFile("") + ": " + why;
        ConsoleLine(LastError);
        return 0;
    };
    // The refusals come before any buffer grows, so a refused entry leaves the group as it was.
    if (std::string why = hdr.Misfit(); !why.empty())
        return refuse(why + "; the file is not added");

    AppendGroup& g = group_;
    if (g.entries == 0) {
        // Appends go after the last whole record; a torn record at the end
        // (a writer that died mid-record) is written over.
        g.hdrLen = LengthOrDie(HDR_File, BaseFile(".HDR"));
        g.txtLen = LengthOrDie(TXT_File, BaseFile(".TXT"));
        g.idxLen = LengthOrDie(IDX_File, BaseFile(".IDX"));
        g.hdrAt = g.hdrLen / int64_t(FBASEHDR::Size) * int64_t(FBASEHDR::Size);
        g.txtAt = g.txtLen / int64_t(FBASETXT::Size) * int64_t(FBASETXT::Size);
        g.idxAt = g.idxLen / int64_t(FBASEIDX::Size) * int64_t(FBASEIDX::Size);
        g.hdr.reserve(size_t(kAppendGroup) * FBASEHDR::Size);
        g.txt.reserve(size_t(kAppendGroup) * FBASETXT::Size);
        g.idx.reserve(size_t(kAppendGroup) * FBASEIDX::Size);
        g.his.reserve(size_t(kAppendGroup) * FBASEHIS::Size);
    }
    // The number the record will have in the file: with 100 whole records on disk and 3 waiting in
    // the group, the new header is number 103.
    const int64_t HeadPos = (g.hdrAt + int64_t(g.hdr.size())) / int64_t(FBASEHDR::Size);
    const int64_t TextPos = (g.txtAt + int64_t(g.txt.size())) / int64_t(FBASETXT::Size);
    std::string_view body = text ? text->Contents() : std::string_view();
    // There is always at least one record. An empty description gives one of length 0, and one of
    // exactly kTextChunk bytes gives two, the second empty and marked as the last.
    const int64_t Count = int64_t(body.size()) / kTextChunk + 1;
    // Record numbers are taken whole, in 32 bits, as HEAD_LOC and TEXT_LOC
    // store them.
    if (HeadPos > kMaxRecordNumber)
        return refuse("the header file is full (2,147,483,648 records); the file is not added");
    if (TextPos + Count - 1 > kMaxRecordNumber)
        return refuse("the description file is full (2,147,483,648 records); the file is not added");

    const size_t hdrAt = g.hdr.size();
    g.hdr.resize(hdrAt + FBASEHDR::Size);
    ToBytes(hdr, std::span<uint8_t, FBASEHDR::Size>(g.hdr.data() + hdrAt, FBASEHDR::Size));

    const size_t txtAt = g.txt.size();
    g.txt.resize(txtAt + size_t(Count) * FBASETXT::Size);
    for (int64_t k = 0; k < Count; ++k) {
        // Cleared each time, or the tail of a longer chunk written before would end up in the file
        // behind a shorter one.
        TXT_Buff.TXT_DATA.fill(0);
        const size_t from = size_t(k * kTextChunk);
        const size_t len = std::min<size_t>(kTextChunk, body.size() - std::min(from, body.size()));
        std::memcpy(TXT_Buff.TXT_DATA.data(), body.data() + from, len);
        TXT_Buff.TXT_LEN = uint8_t(len);
        TXT_Buff.TXT_Last = k == Count - 1;
        TXT_Buff.FIL_ID = idx.FIL_ID;
        ToBytes(TXT_Buff, std::span<uint8_t, FBASETXT::Size>(g.txt.data() + txtAt + size_t(k) * FBASETXT::Size,
                                                             FBASETXT::Size));
    }
    if (text)
        text->SeekPos = text->ActiveSize; // read to its end

    // The places and the state are set here whatever the caller passed in. The checksum is taken
    // over the upper-case name, so letter case makes no difference to it.
    idx.FIL_CRC = StringCRC(String_UpCase(hdr.FIL_NAME));
    idx.HEAD_LOC = int32_t(HeadPos);
    idx.TEXT_LOC = int32_t(TextPos);
    idx.PREV_LOC = kNoPreview;
    idx.PREV_LEN = 0;
    idx.FIL_ATTR = 0;
    const size_t idxAt = g.idx.size();
    g.idx.resize(idxAt + FBASEIDX::Size);
    ToBytes(idx, std::span<uint8_t, FBASEIDX::Size>(g.idx.data() + idxAt, FBASEIDX::Size));

    // The history entry carries the file's own date from the index record, not the time of the
    // call, and the checksum of the uploader's name.
    FBASEHIS his;
    his.FIL_ID = idx.FIL_ID;
    his.HIS_TIME = idx.FIL_DT;
    his.HIS_WHAT = GetNameCRC(hdr.FIL_FROM);
    his.HIS_ACTN = FHis_Created;
    const size_t hisAt = g.his.size();
    g.his.resize(hisAt + FBASEHIS::Size);
    ToBytes(his, std::span<uint8_t, FBASEHIS::Size>(g.his.data() + hisAt, FBASEHIS::Size));

    // A full group is written at once; a smaller one waits for the next method that flushes.
    if (++g.entries >= kAppendGroup)
        FlushAppends();
    return idx.FIL_ID;
}

void GoFObj::FlushAppends() {
    if (group_.entries == 0)
        return;
    AppendGroup& g = group_;
    // The lengths are those measured when the group began. Cutting the files back to them takes
    // off every record of the group, including those of files whose write had succeeded.
    const std::initializer_list<Mark> marks = {{&HDR_File, g.hdrLen}, {&TXT_File, g.txtLen}, {&IDX_File, g.idxLen}};
    auto write = [&marks](const AreaFile& f, const std::vector<uint8_t>& bytes, int64_t at) {
        if (!f.IsOpen())
            RunError(kNotOpen, f.Path + ": file not open");
        if (int err = WriteAt(f, bytes.data(), bytes.size(), at)) {
            TakeBack(marks);
            Fatal(err, f.Path);
        }
    };
    // In the order readers follow the records: a header and its description
    // exist before the index record that points at them.
    write(HDR_File, g.hdr, g.hdrAt);
    write(TXT_File, g.txt, g.txtAt);
    write(IDX_File, g.idx, g.idxAt);
    // The history is kept in step when it is loaded, and not loaded for the
    // appends: an import holds its group of entries, not the area's history.
    std::string hisPath;
    if (int err = HisWrite(g.his.data(), g.his.size(), hisPath, false)) {
        TakeBack(marks);
        Fatal(err, hisPath);
    }
    // The buffers keep their memory for the next group.
    g.entries = 0;
    // With entries at 0, the next CreateFILE measures the files afresh and sees what has been
    // appended since.
    g.hdr.clear();
    g.txt.clear();
    g.idx.clear();
    g.his.clear();
}

// Appends to the history file, which is open only during the call. `path` is set before the first
// return, so the caller can name the file in its message. With `load` false, the history in memory
// is brought up to date only if it is already loaded.
int GoFObj::HisWrite(const uint8_t* records, size_t bytes, std::string& path, bool load) {
    const std::string name = BaseFile(".HIS");
    int openErr = OpenExisting(HIS_DFile, name);
    if (openErr != 0) {
        HIS_DFile.Path = CreationPath(name);
        HIS_DFile.fd = ::open(HIS_DFile.Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        openErr = HIS_DFile.fd < 0 ? errno : 0;
    }
    path = HIS_DFile.Path;
    if (openErr != 0)
        return openErr;
    const int64_t before = Length(HIS_DFile);
    int err = before < 0 ? errno : 0;
    if (!err) {
        // Rounded down to a whole record, so an incomplete one at the end is written over, as in
        // the other files.
        err = WriteAt(HIS_DFile, records, bytes, before / int64_t(FBASEHIS::Size) * int64_t(FBASEHIS::Size));
        if (err)
            TakeBack({{&HIS_DFile, before}});
    }
    CloseFile(HIS_DFile);
    if (load || HisOpen)
        AfterHisAppend(err ? -1 : before, records, bytes);
    return err;
}

void GoFObj::AfterHisAppend(int64_t bytesBefore, const uint8_t* records, size_t bytes) {
    // The loaded history follows the file. When it held the whole file up to
    // this append, the new records are added to it; otherwise (nothing
    // loaded, another writer appended meanwhile, a torn record, a failed
    // append) the file is loaded again. An import of N files so costs O(N).
    const int64_t after = bytesBefore + int64_t(bytes);
    // The bound on `after` leaves room for the limit set below: 325 + 2048 = 2373 is less than the
    // 4096 held back, so the sum stays within 32 bits.
    if (HisOpen && HIS_File && bytesBefore >= 0 && bytesBefore % int64_t(FBASEHIS::Size) == 0 &&
        int64_t(HIS_File->ActiveSize) == bytesBefore && after < INT32_MAX - 4096) {
        // The growth limit LoadHIS gives a history of the new size.
        HIS_File->TopSize = std::max(HIS_File->TopSize, int32_t(after) + 325 + 2048);
        HIS_File->SeekPos = HIS_File->ActiveSize;
        if (HIS_File->RF_BlockWrite(records, int32_t(bytes / FBASEHIS::Size))) {
            HIS_File->RF_Seek(0);
            return;
        }
    }
    ReloadHistory();
}

// Waiting entries go first, so the history keeps the order in which things happened. The history
// is loaded afterwards even if it was not before.
void GoFObj::His_Append(int32_t id, int32_t what, int32_t time, uint8_t action) {
    FlushAppends();
    FBASEHIS rec;
    rec.FIL_ID = id;
    rec.HIS_TIME = time;
    rec.HIS_WHAT = what;
    rec.HIS_ACTN = action;
    std::array<uint8_t, FBASEHIS::Size> raw;
    ToBytes(rec, raw);
    std::string path;
    (void)HisWrite(raw.data(), raw.size(), path, true);
}

void GoFObj::LoadHIS() {
    FlushAppends();
    ReloadHistory();
}

// Does not flush, unlike LoadHIS. It is reached from FlushAppends while group_.entries is still
// above 0, and a flush here would write the same group again without end.
void GoFObj::ReloadHistory() {
    DestroyHIS();
    HisOpen = true;
    const std::string path = ResolvePath(BaseFile(".HIS"));
    struct stat st;
    // A missing file, or something of that name that is not a regular file, counts as an empty
    // history, which is still marked as loaded.
    const int64_t size = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
    const int32_t cap = size > INT32_MAX - 4096 ? INT32_MAX - 4096 : int32_t(size);
    HIS_Name = UniqueRamFileName("HISTORY.", 64000);
    HIS_File = RamOpenFile(HIS_Name, cap, int32_t(FBASEHIS::Size), cap + 325);
    if (size > 0)
        HIS_File->RF_LoadFile(path);
}

void GoFObj::DestroyHIS() {
    if (!HisOpen)
        return;
    RamCloseObject(HIS_File);
    HIS_File = nullptr;
    HisOpen = false;
}

// Appends the image to the preview file and points the index record at it. False with an empty
// LastError means that there is no image or that the identifier is not among the loaded records.
bool GoFObj::Prev_AddImage(FileObj image, int32_t id) {
    FlushAppends();
    LastError.clear();
    if (!PrevOpen)
        OpenPreview();
    const int k = IDX_FindID(id);
    if (k == -1 || !image)
        return false;
    // A copy: the record in IDX_Buff keeps its old preview fields until LoadIDX reads the file
    // again.
    FBASEIDX rec = (*IDX_Buff)[size_t(k)];
    const int64_t size = image->ActiveSize;
    if (size > kMaxPreviewBytes) {
        LastError = BaseFile(".PRV") + ": the preview of " + std::to_string(size) +
                    " bytes is larger than 65535 bytes; it is not stored";
        ConsoleLine(LastError);
        return false;
    }
    const int64_t prvLen = LengthOrDie(PREV_File, BaseFile(".PRV"));
    // Written as a subtraction so that nothing overflows; the size is already known to be small.
    // The end of the preview must fit 32 bits, not just its start.
    if (prvLen > INT32_MAX - size) {
        LastError = BaseFile(".PRV") + ": the preview file is full (2 GB); the preview is not stored";
        ConsoleLine(LastError);
        return false;
    }
    rec.PREV_LOC = int32_t(prvLen);
    rec.PREV_LEN = uint16_t(size);
    // Checked before the preview is written, so that a closed index leaves no preview without a
    // record.
    if (!IDX_File.IsOpen())
        RunError(kNotOpen, BaseFile(".IDX") + ": file not open");

    // The preview in one write, before the record that points to it; the
    // image's RAM file is left at its end.
    std::string_view body = image->Contents();
    if (int err = WriteAt(PREV_File, reinterpret_cast<const uint8_t*>(body.data()), body.size(), prvLen)) {
        TakeBack({{&PREV_File, prvLen}});
        Fatal(err, PREV_File.Path);
    }
    image->SeekPos = image->ActiveSize;
    std::array<uint8_t, FBASEIDX::Size> raw;
    ToBytes(rec, raw);
    // The slot is turned into a file position: slot 3 with IDX_Start at 500 is record 503. The
    // flush above only added records at the end, so existing ones have not moved.
    if (int err = WriteAt(IDX_File, raw.data(), raw.size(), (int64_t(IDX_Start) + k) * int64_t(FBASEIDX::Size))) {
        TakeBack({{&PREV_File, prvLen}});
        Fatal(err, IDX_File.Path);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Start-up and the picker's copy of the list

void StartFileAreaUnits() {
    // The order matters: the GoFObj constructor asks for INDEXDIR to find its list, so the
    // settings are loaded first.
    Load_HV_INI();
    BaseID = GetMSTime();
    GoPtr = new MessageObj();
    FGoPtr = new GoFObj();
}

void StopFileAreaUnits() {
    // Deleting the object closes its area, which writes the entries still waiting in the group.
    // Objects go in the reverse of the order they were made.
    delete FGoPtr;
    FGoPtr = nullptr;
    delete GoPtr;
    GoPtr = nullptr;
}

// Copies the list line by line, so every line in the copy ends in CR LF. The copy is returned
// open, at its start, and the caller has to close it.
FileObj OpenMoveAreas(std::string_view listFile) {
    const int32_t bytes = fcheck(listFile);
    // Each line gains at most a CR, and the copy an empty last line.
    const int64_t limit = std::max<int64_t>(128000, 2 * int64_t(bytes) + 2);
    // The worst case is a list of bare line feeds: 100,000 bytes become 100,000 lines of 2 bytes,
    // and the empty last line adds 2, which gives 200,002.
    FileObj moveAreas = RamOpenFile("MOVE.AREAS", std::max<int32_t>(250, bytes),
                                    1, limit > INT32_MAX - 4096 ? INT32_MAX - 4096 : int32_t(limit));
    FileObj temp = RamOpenFile("MOVE.TEMP", std::max<int32_t>(250, bytes), 1, std::max<int32_t>(256000, bytes));
    if (!temp->RF_LoadFile(listFile))
        ConsoleLine(std::string(listFile) + ": could not be read whole; no areas are listed from it");
    std::string line;
    temp->RF_Seek(0);
    while (ReadListLine(*temp, line))
        moveAreas->RF_WriteLn(line);
    // A list that ends in a line end gives an empty last line, as the host's
    // copy has it (the picker's rows are the area lines, blank ones aside).
    std::string_view all = temp->Contents();
    if (!all.empty() && all.back() == '\n')
        moveAreas->RF_WriteLn("");
    RamCloseObject(temp);
    moveAreas->RF_Seek(0);
    return moveAreas;
}

} // namespace hv
