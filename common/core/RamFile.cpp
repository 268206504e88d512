#include "common/core/RamFile.h"

#include "common/core/Console.h"
#include "common/core/Paths.h"
#include "common/core/SafeWrite.h"
#include "common/core/TarnStr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

namespace hv {

namespace {

constexpr int32_t kMaxLine = 200;
// Error code reported when a block cannot grow: the memory service's
// "insufficient memory".
constexpr int kGrowErrorCode = 8;

std::array<std::unique_ptr<RamFileObj>, FileMax + 1>& Registry() {
    static std::array<std::unique_ptr<RamFileObj>, FileMax + 1> slots;
    return slots;
}

// The registry's slots by name: every slot holding a file of that name, in
// ascending order (the lowest is the one a look-up finds). Kept with the
// slots by RamOpenFile, the closes and RamRenameFile, so a look-up costs one
// hash instead of a pass over all 256 slots.
std::unordered_map<std::string, std::vector<uint16_t>>& ByName() {
    static std::unordered_map<std::string, std::vector<uint16_t>> index;
    return index;
}

void IndexAdd(const std::string& name, uint16_t slot) {
    std::vector<uint16_t>& slots = ByName()[name];
    slots.insert(std::lower_bound(slots.begin(), slots.end(), slot), slot);
}

void IndexRemove(const std::string& name, uint16_t slot) {
    auto it = ByName().find(name);
    if (it == ByName().end())
        return;
    std::vector<uint16_t>& slots = it->second;
    slots.erase(std::remove(slots.begin(), slots.end(), slot), slots.end());
    if (slots.empty())
        ByName().erase(it);
}

// Empties a slot, and its name's entry with it.
void ClearSlot(uint16_t slot) {
    IndexRemove(Registry()[slot]->Name, slot);
    Registry()[slot].reset();
}

std::string RegistryName(std::string_view s) {
    std::string n = String_UpCase(s);
    if (n.size() > 64)
        n.resize(64);
    return n;
}

[[noreturn]] void DumpRegistryAndEnd() {
    if (FILE* f = std::fopen("FASTDUMP.TXT", "wbe")) {
        for (int i = 1; i <= FileMax; ++i) {
            if (!Registry()[size_t(i)])
                continue;
            std::fprintf(f, "@%3d \"%s\"\r\n", i, Registry()[size_t(i)]->Name.c_str());
        }
        std::fclose(f);
    }
    ConsoleLine("Dumping");
    // Too many open RAM files is a failure, not a normal end.
    std::exit(1);
}

} // namespace

RamFileObj::RamFileObj(std::string_view FName, int32_t DataBytes, int32_t ElementBytes, int32_t MaxSize) {
    Name = RegistryName(FName);
    PageSize = 12000;
    DataSize = std::max<int32_t>(DataBytes, 0);
    ElementSize = ElementBytes > 0 ? ElementBytes : 1;
    ActiveSize = 0;
    SeekPos = 0;
    if (MaxSize < DataSize)
        MaxSize = DataSize;
    TopSize = MaxSize > INT32_MAX - 2048 ? INT32_MAX : MaxSize + 2048;
    Reserve(size_t(DataSize));
}

bool RamFileObj::Reserve(size_t bytes) {
    if (bytes <= cap_ && block_)
        return true;
    // The host's capacity (DataSize) is exact; the memory underneath grows
    // by doubling so that many small appends stay linear. Bytes beyond
    // ActiveSize are undefined, so only the used part is carried over.
    // realloc lets large blocks grow where they lie instead of being copied.
    size_t want = std::max(bytes, cap_ * 2);
    want = std::min(want, std::max(bytes, size_t(TopSize)));
    void* grown = std::realloc(block_.get(), std::max<size_t>(want, 1));
    if (!grown)
        return false;
    (void)block_.release();
    block_.reset(static_cast<uint8_t*>(grown));
    cap_ = want;
    return true;
}

RamFileObj::~RamFileObj() { EndWindow(); }

void RamFileObj::EndWindow() {
    if (windowFd_ >= 0)
        ::close(windowFd_);
    windowFd_ = -1;
}

void RamFileObj::RF_Seek(int32_t Loc) { SeekPos = int32_t(int64_t(Loc) * ElementSize); }

int32_t RamFileObj::RF_FileSize() const { return ActiveSize / ElementSize; }

bool RamFileObj::RF_EOF() const { return SeekPos >= ActiveSize; }

std::string_view RamFileObj::Contents() const {
    return std::string_view(reinterpret_cast<const char*>(block_.get()), size_t(ActiveSize));
}

bool RamFileObj::RF_NewBlock(int32_t FromPos) {
    int64_t size = int64_t(DataSize) - FromPos;
    if (size > PageSize)
        size = PageSize;
    if (size <= 0 || FromPos < 0) {
        Data = nullptr;
        GlobSize = 0;
        return false;
    }
    Data = block_.get() + FromPos;
    GlobSize = int32_t(size);
    return true;
}

void RamFileObj::RF_FreeBlock() {
    Data = nullptr;
    GlobSize = 0;
}

bool RamFileObj::RF_Grow(int32_t NewSize) {
    if (NewSize < 0 || NewSize > TopSize || !Reserve(size_t(NewSize))) {
        ConsoleLine("--------------- ERROR ---");
        ConsoleLine(std::to_string(kGrowErrorCode));
        ConsoleLine("-------------------------");
        return false;
    }
    DataSize = NewSize;
    return true;
}

bool RamFileObj::RF_Validate(int32_t BlockSize) {
    int64_t free = int64_t(DataSize) - ActiveSize;
    if (free > BlockSize)
        return true;
    int64_t want = int64_t(ActiveSize) + BlockSize;
    if (want > INT32_MAX)
        want = INT32_MAX; // beyond any growth limit: RF_Grow reports it
    return RF_Grow(int32_t(want));
}

int32_t RamFileObj::RF_ReadLn(std::string& TString) {
    const int32_t start = SeekPos;
    TString.clear();
    if (SeekPos >= ActiveSize || SeekPos < 0)
        return start;
    const uint8_t* p = block_.get() + SeekPos;
    const int32_t avail = ActiveSize - SeekPos;
    // Offset 0 is never tested for CR: in a CR LF file it holds the LF that
    // ended the previous line (or a line's first character).
    const int32_t scan = std::min(avail, kMaxLine);
    const void* cr = scan > 1 ? std::memchr(p + 1, '\r', size_t(scan - 1)) : nullptr;
    const int32_t L = cr ? int32_t(static_cast<const uint8_t*>(cr) - p) : scan;
    // Every CR and LF goes from the line; the LF that ended the previous
    // line is usually its first byte, anything else is rare.
    const int32_t skip = (L > 0 && p[0] == '\n') ? 1 : 0;
    TString.assign(reinterpret_cast<const char*>(p + skip), size_t(L - skip));
    if (std::memchr(TString.data(), '\n', TString.size()) || std::memchr(TString.data(), '\r', TString.size()))
        TString.erase(std::remove_if(TString.begin(), TString.end(), [](char c) { return c == '\r' || c == '\n'; }),
                      TString.end());
    if (cr || L >= avail)
        // Steps over the CR; after a last line without one, SeekPos lies
        // one beyond the end of the data.
        SeekPos = int32_t(std::min<int64_t>(INT32_MAX, int64_t(SeekPos) + L + 1));
    else if (p[L] == '\r')
        SeekPos += L + 1; // a line of exactly 200 characters
    else
        SeekPos += L; // a longer line: the rest comes on the next read
    return start;
}

bool RamFileObj::RF_LineEnded() const {
    return SeekPos >= ActiveSize || SeekPos <= 0 || block_.get()[size_t(SeekPos - 1)] == '\r';
}

int32_t RamFileObj::RF_ReadWholeLn(std::string& TString) {
    const int32_t start = RF_ReadLn(TString);
    std::string rest;
    while (!RF_LineEnded()) {
        RF_ReadLn(rest);
        TString += rest;
    }
    return start;
}

bool RamFileObj::Put(const void* a, int32_t alen, const void* b, int32_t blen, int32_t validate) {
    RF_Validate(validate);
    const int64_t len = int64_t(alen) + blen;
    if (SeekPos < 0 || int64_t(SeekPos) + len > DataSize)
        return false;
    if (SeekPos > ActiveSize) // a gap left by seeking past the end reads as zeros
        std::memset(block_.get() + ActiveSize, 0, size_t(SeekPos - ActiveSize));
    if (alen > 0)
        std::memcpy(block_.get() + SeekPos, a, size_t(alen));
    if (blen > 0)
        std::memcpy(block_.get() + SeekPos + alen, b, size_t(blen));
    SeekPos += int32_t(len);
    if (SeekPos > ActiveSize)
        ActiveSize = SeekPos;
    return true;
}

bool RamFileObj::RF_Write(std::string_view Tstring) {
    const int32_t len = int32_t(Tstring.size());
    return Put(Tstring.data(), len, nullptr, 0, len + 5);
}

bool RamFileObj::RF_WriteLn(std::string_view Tstring) {
    const int32_t len = int32_t(Tstring.size());
    return Put(Tstring.data(), len, "\r\n", 2, len + 2 + 5);
}

bool RamFileObj::RF_BlockWrite(const void* Buffer, int32_t Size) {
    if (Size <= 0)
        return true;
    int64_t bytes = int64_t(Size) * ElementSize;
    if (bytes > INT32_MAX)
        return false;
    return Put(Buffer, int32_t(bytes), nullptr, 0, int32_t(bytes));
}

int32_t RamFileObj::RF_BlockRead(void* Buffer, int32_t Size) {
    if (Size <= 0 || SeekPos < 0 || SeekPos >= ActiveSize)
        return 0;
    int64_t bytes = int64_t(Size) * ElementSize;
    if (int64_t(SeekPos) + bytes > ActiveSize)
        bytes = ActiveSize - SeekPos;
    std::memcpy(Buffer, block_.get() + SeekPos, size_t(bytes));
    SeekPos += int32_t(bytes);
    return int32_t(bytes / ElementSize);
}

bool RamFileObj::RF_LoadFile(std::string_view Tname) {
    EndWindow();
    windowStart_ = 0;
    ActiveSize = 0;
    SeekPos = 0;
    const std::string path = ResolvePath(Tname);
    // Not blocking: a pipe under the file's name would wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL; // no plain file
        return false;
    }
    // The growth error alone does not say which file it was.
    auto tooLarge = [&](int64_t size, const char* atLeast = "") {
        RF_Grow(size > INT32_MAX ? INT32_MAX : int32_t(size));
        ConsoleLine(path + " is " + atLeast + std::to_string(size) + " bytes, larger than the " +
                    std::to_string(TopSize) + " bytes it may have here; not loaded");
        errno = EFBIG;
        return false;
    };
    // Others may be writing the file: read until its end rather than
    // trusting the size seen a moment ago.
    int64_t expect = st.st_size;
    if (expect > TopSize) {
        ::close(fd);
        return tooLarge(expect);
    }
    if (expect > DataSize && !RF_Grow(int32_t(expect))) {
        ::close(fd);
        return false;
    }
    int64_t have = 0;
    bool ok = true;
    for (;;) {
        if (have == DataSize) {
            uint8_t probe;
            ssize_t n = ::read(fd, &probe, 1);
            if (n <= 0)
                break;
            if (have >= TopSize) {
                ::close(fd);
                ActiveSize = 0;
                return tooLarge(int64_t(have) + 1, "at least ");
            }
            if (!RF_Grow(int32_t(std::min<int64_t>(int64_t(DataSize) + 10000, TopSize))) || have >= DataSize) {
                ok = false;
                have = 0;
                break;
            }
            block_.get()[size_t(have++)] = probe;
            continue;
        }
        ssize_t n = ::read(fd, block_.get() + have, size_t(DataSize - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            have = 0;
            break;
        }
        if (n == 0)
            break;
        have += n;
    }
    ::close(fd);
    ActiveSize = int32_t(have);
    SeekPos = 0;
    return ok;
}

bool RamFileObj::RF_LoadWindow(std::string_view Tname, int32_t window) {
    EndWindow();
    ActiveSize = 0;
    SeekPos = 0;
    windowStart_ = 0;
    sourceSize_ = 0;
    windowError_ = 0;
    window_ = std::clamp<int32_t>(window, 2, std::max<int32_t>(TopSize, 2));
    const std::string path = ResolvePath(Tname);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    sourceSize_ = int64_t(st.st_size);
    windowFd_ = fd;
    RF_NextWindow();
    SeekPos = 0;
    return windowError_ == 0;
}

bool RamFileObj::RF_NextWindow() {
    if (windowFd_ < 0)
        return false;
    // Keep the byte before SeekPos and everything after it.
    const int32_t from = std::clamp<int32_t>(SeekPos - 1, 0, ActiveSize);
    const int32_t kept = ActiveSize - from;
    if (from > 0)
        std::memmove(block_.get(), block_.get() + from, size_t(kept));
    ActiveSize = kept;
    SeekPos -= from;
    windowStart_ += from;
    if (kept >= window_)
        window_ = int32_t(std::min<int64_t>(2 * int64_t(window_), TopSize));
    if (window_ > DataSize && !RF_Grow(window_))
        window_ = DataSize;
    int32_t have = ActiveSize;
    while (have < window_) {
        ssize_t n = ::read(windowFd_, block_.get() + have, size_t(window_ - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            windowError_ = n < 0 ? errno : 0;
            EndWindow();
            break;
        }
        have += int32_t(n);
    }
    const bool read = have > ActiveSize;
    ActiveSize = have;
    return read;
}

bool RamFileObj::RF_WriteFile(std::string_view Tname) {
    SeekPos = ActiveSize;
    return RewriteFileInPlace(Tname, Contents()).ok();
}

bool RamFileObj::RF_WriteFileAppend(std::string_view Tname) {
    SeekPos = ActiveSize;
    return AppendFileWhole(Tname, Contents()).ok();
}

int32_t RamFileObj::RF_LineCount() const {
    return 1 + int32_t(std::count(block_.get(), block_.get() + ActiveSize, uint8_t('\r')));
}

int32_t RamFileObj::RF_GetCurLine() const {
    if (SeekPos >= ActiveSize || SeekPos < 0)
        return 1;
    return 1 + int32_t(std::count(block_.get(), block_.get() + SeekPos + 1, uint8_t('\r')));
}

void RamFileObj::RF_SeekLine(int32_t Lnum) {
    SeekPos = 0;
    if (Lnum <= 1)
        return;
    int32_t count = 1;
    const uint8_t* base = block_.get();
    const uint8_t* p = base;
    const uint8_t* end = base + ActiveSize;
    while (p < end) {
        const void* cr = std::memchr(p, '\r', size_t(end - p));
        if (!cr)
            return; // fewer lines: stay at 0
        p = static_cast<const uint8_t*>(cr) + 1;
        if (++count == Lnum) {
            SeekPos = int32_t(p - base);
            return;
        }
    }
}

bool RamFileObj::RF_SeekText(std::string_view FindString) {
    const std::string needle = String_UpCase(String_Clean(FindString));
    int32_t N = RF_GetCurLine();
    RF_SeekLine(N);
    if (needle.empty())
        return false;
    std::string line;
    while (!RF_EOF()) {
        RF_ReadLn(line);
        if (String_UpCase(line).find(needle) != std::string::npos) {
            RF_SeekLine(N);
            return true;
        }
        // A line longer than 200 characters comes in pieces; only the piece
        // that ends at its CR ends the line, so N keeps naming the line the
        // next piece belongs to.
        if (RF_LineEnded())
            ++N;
    }
    return false;
}

uint16_t FindFile(std::string_view FileName) {
    auto it = ByName().find(String_UpCase(FileName));
    return it == ByName().end() ? kNotRegistered : it->second.front();
}

uint16_t FindFree() {
    for (int i = 1; i <= FileMax; ++i)
        if (!Registry()[size_t(i)])
            return uint16_t(i);
    return uint16_t(FileMax + 1);
}

FileObj GetFileHandle(std::string_view FileName) {
    uint16_t slot = FindFile(FileName);
    return slot == kNotRegistered ? nullptr : Registry()[slot].get();
}

FileObj RamOpenFile(std::string_view FileName, int32_t FileSize, int32_t ElementSize, int32_t MaxSize) {
    const std::string name = String_UpCase(FileName);
    if (FindFile(name) != kNotRegistered)
        ConsoleLine("FILE ALREADY LOADED " + name);
    if (FileSize < 128)
        FileSize = 128;
    auto obj = std::make_unique<RamFileObj>(name, FileSize, ElementSize, MaxSize);
    uint16_t slot = FindFree();
    if (slot > kMaxOpenRamFiles)
        DumpRegistryAndEnd();
    IndexAdd(obj->Name, slot);
    Registry()[slot] = std::move(obj);
    return Registry()[slot].get();
}

void RamCloseFile(std::string_view FileName) {
    uint16_t slot = FindFile(FileName);
    if (slot != kNotRegistered)
        ClearSlot(slot);
}

void RamCloseObject(FileObj File) {
    for (int i = 1; i <= FileMax; ++i)
        if (File && Registry()[size_t(i)].get() == File) {
            ClearSlot(uint16_t(i));
            return;
        }
}

void RamRenameFile(FileObj File, std::string_view NewName) {
    for (int i = 1; i <= FileMax; ++i)
        if (File && Registry()[size_t(i)].get() == File) {
            IndexRemove(File->Name, uint16_t(i));
            File->Name = RegistryName(NewName);
            IndexAdd(File->Name, uint16_t(i));
            return;
        }
    if (File)
        File->Name = RegistryName(NewName); // not registered: nothing to keep
}

std::string UniqueRamFileName(std::string_view prefix, int range) {
    static std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<int> dist(0, std::max(range, 1) - 1);
    for (;;) {
        std::string name = std::string(prefix) + std::to_string(dist(rng));
        if (FindFile(name) == kNotRegistered)
            return name;
    }
}

} // namespace hv
