#include "importer/Import.h"

#include "common/core/Console.h"
#include "common/core/Paths.h"
#include "common/core/Pump.h"
#include "common/core/Strg.h"
#include "common/core/TarnStr.h"
#include "common/core/TarnTool.h"
#include "common/core/WriterLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstring>
#include <initializer_list>

namespace hv {

void ImportProgress::LetMessagesRun() { WinSlice(); }

namespace {

constexpr int kMaxContinuations = 10;
// The longest name a header's FIL_NAME holds.
constexpr size_t kNameMax = FBASEHDR::NameField - 1;
// The list is read a window at a time, so an import of a million entries
// holds a megabyte of it, not the whole list; the window is read on when
// less than kReadOnBelow bytes of it are left.
constexpr int32_t kListWindow = 1 << 20;
constexpr int32_t kReadOnBelow = 64 << 10;

struct ClassRow {
    std::initializer_list<std::string_view> parts;
    uint16_t cls;
};
const std::array<ClassRow, 3> kClasses = {{
    {{".FLI", ".GL", ".ANI", ".AA"}, 0},
    {{".GIF", ".PCX", ".TGA", ".ICO", ".BMP", ".JPG", ".JFF"}, 2},
    {{".TXT"}, 3},
}};
constexpr uint16_t kOtherClass = 8;

// A tab separates and is trimmed as a space does: lists are saved with either.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool CharAt(const std::string& s, size_t pos1, char c) { return pos1 >= 1 && pos1 <= s.size() && s[pos1 - 1] == c; }
bool BlankAt(const std::string& s, size_t pos1) { return pos1 >= 1 && pos1 <= s.size() && IsBlank(s[pos1 - 1]); }

// String_Clean, with trailing tabs going as trailing spaces do.
std::string Trim(std::string_view s) {
    std::string t = String_Clean(s);
    while (!t.empty() && IsBlank(t.back()))
        t.pop_back();
    return t;
}

// Whole percent of the list read, rounded to the nearest.
int Percent(int64_t pos, int64_t size) { return size <= 0 ? 100 : int((200 * pos + size) / (2 * size)); }

// A name from the list names a file in the area's directory only: no
// directory part, no "..", no wildcard (which would find some other file),
// and no zero byte (the system would read the name only up to it, and the
// area's header field cannot hold it).
bool IsPlainName(const std::string& name) {
    return IsBareFileName(name) && !HasWildcards(name) && name.find('\0') == std::string::npos;
}

// A name as the console shows it: a control character as \xHH.
std::string Shown(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The area's file directory joined with a name from the list.
std::string InFileDirectory(const std::string& files, const std::string& name) {
    if (files.empty() || files.back() == '/')
        return files + name;
    return files + "/" + name;
}

// The listed file's directory entry: the exact spelling first, then any
// letter case. False when there is none.
// `dir` is the file directory opened, or -1: a look-up in it by the bare
// name spares walking the directory's path once more for every entry.
bool StatListed(int dir, const std::string& name, const std::string& path, struct stat& st, std::string& found) {
    found = path;
    if (dir >= 0 ? ::fstatat(dir, name.c_str(), &st, 0) == 0 : ::stat(found.c_str(), &st) == 0)
        return true;
    if (errno != ENOENT && errno != ENOTDIR)
        return false;
    found = ResolvePath(path);
    return found != path && ::stat(found.c_str(), &st) == 0;
}

// A Unix time of the local clock as "YYYY-MM-DD HH:MM:SS".
std::string DateText(int64_t u) {
    struct tm tm;
    const time_t t = time_t(u);
    char buf[64];
    if (!::gmtime_r(&t, &tm) || std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm) == 0)
        return std::to_string(u);
    return buf;
}

// The next line of the list, whole, read on from the disk file as the
// window runs out. False at the end of the list.
bool NextListLine(RamFileObj& list, std::string& line) {
    for (;;) {
        if (list.RF_MoreToRead() && list.ActiveSize - list.SeekPos < kReadOnBelow)
            list.RF_NextWindow();
        const int32_t start = list.SeekPos;
        const bool got = ReadListLine(list, line);
        // A line that runs to the end of the window may go on in the file.
        const bool cut = list.SeekPos >= list.ActiveSize &&
                         (list.ActiveSize == 0 || (list.Contents().back() != '\r' && list.Contents().back() != '\n'));
        if (list.RF_MoreToRead() && (!got || cut)) {
            list.SeekPos = start;
            if (list.RF_NextWindow())
                continue;
            return ReadListLine(list, line);
        }
        return got;
    }
}

// The entry being gathered from the list.
struct Pending {
    bool skip = true;
    std::string name;
    int32_t size = 0;
    int32_t date = 0;
    int continuations = 0;
    FileObj text = nullptr;
};

// Closes what the loop holds open, also when a quit request unwinds it.
struct LoopGuard {
    FileObj& importFile;
    Pending& entry;
    ~LoopGuard() {
        if (entry.text)
            RamCloseObject(entry.text);
        entry.text = nullptr;
        if (importFile)
            RamCloseObject(importFile);
        importFile = nullptr;
    }
};

// Hands the pending entry to the sink; false when it refused it.
bool WriteEntry(EntrySink& sink, Pending& entry, ImportResult& result) {
    FBASEHDR hdr;
    hdr.FIL_NAME = entry.name;
    FBASEIDX idx;
    idx.FIL_ID = 0;
    idx.FIL_DT = entry.date;
    idx.FIL_SIZE = entry.size;
    idx.FIL_CLASS = FileClass(entry.name);
    std::string why;
    const bool stored = sink.Store(idx, hdr, entry.text, why);
    if (!stored) {
        result.refusal = why;
        return false;
    }
    ++result.written;
    return true;
}

// The area's own files take the entries.
class AreaSink : public EntrySink {
public:
    explicit AreaSink(GoFObj& area) : area_(area) {}
    bool Store(const FBASEIDX& idx, const FBASEHDR& hdr, FileObj text, std::string& why) override {
        area_.CreateFILE(idx, hdr, text);
        why = area_.LastError;
        return why.empty();
    }

private:
    GoFObj& area_;
};

} // namespace

uint16_t FileClass(std::string_view upperName) {
    for (const ClassRow& row : kClasses)
        for (std::string_view part : row.parts)
            if (upperName.find(part) != std::string_view::npos)
                return row.cls;
    return kOtherClass;
}

EntryLine SplitEntryLine(std::string line) {
    // Some lists carry a size column and a date column (MM-DD-YY) between the
    // name and the text, in one of two alignments. They start at column 14,
    // after a name of at most 13 characters; a longer name would be cut by
    // taking them out, so its line has no such columns.
    size_t k = line.find_first_of(" \t");
    if (line.size() > 30 && (k == std::string::npos || k <= 13) &&
        ((BlankAt(line, 23) && CharAt(line, 26, '-') && CharAt(line, 29, '-')) ||
         (BlankAt(line, 22) && CharAt(line, 25, '-') && CharAt(line, 28, '-')))) {
        Delete(line, 14, 19);
        k = line.find_first_of(" \t");
    }
    // The name is the whole first word, however long.
    k = k == std::string::npos ? line.size() : k + 1;
    EntryLine e;
    e.name = String_UpCase(Trim(line.substr(0, k)));
    line.erase(0, k);
    e.text = Trim(line);
    if (!e.text.empty() && e.text[0] == '[') // a download counter, "[12]"
        e.text = Trim(std::string_view(e.text).substr(std::min<size_t>(3, e.text.size())));
    return e;
}

std::string ContinuationText(std::string_view raw) {
    std::string line = Trim(raw);
    if (!line.empty() && line[0] == '[')
        line = Trim(std::string_view(line).substr(std::min<size_t>(3, line.size())));
    if (!line.empty() && line[0] == '|')
        line.erase(0, std::min<size_t>(2, line.size()));
    return line;
}

FileObj OpenImportFile(std::string_view listPath, std::string& why) {
    const std::string path = ResolvePath(listPath);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        why = std::string(listPath) + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode) || st.st_size == 0) {
        why = std::string(listPath) + (S_ISREG(st.st_mode) ? ": the list is empty" : ": not a file");
        return nullptr;
    }
    if (st.st_size > INT32_MAX - 4096) {
        why = std::string(listPath) + ": the list is larger than 2 GB";
        return nullptr;
    }
    // A window of the list; it may grow to the whole list for a line as
    // long as that, so that every line is read whole.
    const int32_t bytes = int32_t(st.st_size);
    FileObj f = RamOpenFile("IMPORT.TMP", std::clamp<int32_t>(bytes, 32000, kListWindow), 1,
                            std::max<int32_t>(128000, bytes));
    if (!f->RF_LoadWindow(path, kListWindow) || f->ActiveSize == 0) {
        why = std::string(listPath) + ": the list could not be read";
        RamCloseObject(f);
        return nullptr;
    }
    f->RF_Seek(0);
    return f;
}

void MakeDB(GoFObj& area, FileObj importFile, ImportProgress& progress, ImportResult& result) {
    struct CloseArea {
        GoFObj& area;
        ~CloseArea() { area.CloseBase(); }
    } closer{area};
    AreaSink sink(area);
    ScanImportList(area.Base_Files, importFile, sink, progress, result);
}

void ScanImportList(const std::string& filesDir, FileObj importFile, EntrySink& sink, ImportProgress& progress,
                    ImportResult& result) {
    Pending entry;
    LoopGuard guard{importFile, entry};
    struct Dir {
        int fd;
        ~Dir() {
            if (fd >= 0)
                ::close(fd);
        }
    } dir{::open(filesDir.empty() ? "." : filesDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const int64_t listBytes = importFile->RF_SourceSize();
    // The description holds at most the list's own text.
    const int32_t textLimit = int32_t(std::clamp<int64_t>(listBytes, 8192, INT32_MAX - 4096));
    bool sawEntry = false;
    int lineNo = 0;
    int64_t lastPos = 0;
    std::string line;
    importFile->RF_Seek(0);
    while (NextListLine(*importFile, line)) {
        ++lineNo;
        lastPos = importFile->RF_WindowStart() + importFile->SeekPos;
        progress.LineRead(lineNo);
        progress.SetProg(Percent(lastPos, listBytes));
        progress.LetMessagesRun();
        if (String_Clean(line).empty())
            continue;

        if (IsBlank(line[0])) {
            if (entry.skip) {
                if (!sawEntry)
                    ++result.droppedLines;
                continue;
            }
            std::string add = ContinuationText(line);
            if (++entry.continuations > kMaxContinuations) {
                ++result.droppedLines;
                continue;
            }
            entry.text->RF_Write(" " + add);
            continue;
        }

        sawEntry = true;
        if (!entry.skip && !WriteEntry(sink, entry, result))
            return;
        entry.skip = false;
        EntryLine e = SplitEntryLine(line);
        if (!IsPlainName(e.name)) {
            ConsoleLine("import list line " + std::to_string(lineNo) + ": \"" + Shown(e.name) +
                        "\" is not a plain file name; the entry is skipped");
            ++result.skippedRefused;
            entry.skip = true;
            continue;
        }
        if (e.name.size() > kNameMax) {
            ConsoleLine("import list line " + std::to_string(lineNo) + ": the name \"" + Shown(e.name) +
                        "\" is longer than the " + std::to_string(kNameMax) +
                        " characters a file area records; the entry is skipped");
            ++result.skippedRefused;
            entry.skip = true;
            continue;
        }
        struct stat st;
        std::string found;
        if (!StatListed(dir.fd, e.name, InFileDirectory(filesDir, e.name), st, found) || !S_ISREG(st.st_mode) ||
            st.st_size == 0) {
            ++result.skippedMissing;
            entry.skip = true;
            continue;
        }
        if (st.st_size > INT32_MAX) {
            ConsoleLine("import list line " + std::to_string(lineNo) + ": " + found +
                        " is 2 GB or larger, more than a file area records; the entry is skipped");
            ++result.skippedRefused;
            entry.skip = true;
            continue;
        }
        entry.name = e.name;
        entry.continuations = 0;
        entry.size = int32_t(st.st_size);
        if (!FileUnixTime(st.st_mtime, entry.date)) {
            struct tm tm;
            const time_t t = st.st_mtime;
            const int64_t local = ::localtime_r(&t, &tm) ? int64_t(t) + tm.tm_gmtoff : int64_t(t);
            const bool late = entry.date == INT32_MAX;
            ConsoleLine("import list line " + std::to_string(lineNo) + ": " + found + " is dated " + DateText(local) +
                        ", " + (late ? "later" : "earlier") + " than a file area records; it is imported with the " +
                        (late ? "latest" : "earliest") + " date it can hold, " + DateText(entry.date));
        }
        // One description file serves every entry in turn, emptied for each.
        if (!entry.text)
            entry.text = RamOpenFile("FILE.TEXT.TMP", 512, 1, textLimit);
        entry.text->ActiveSize = 0;
        entry.text->SeekPos = 0;
        entry.text->RF_Write(e.text);
    }
    // A list that ends in CR LF has its LF still to read: the last step,
    // which brings the bar to 100 percent.
    if (lastPos < listBytes) {
        progress.SetProg(Percent(listBytes, listBytes));
        progress.LetMessagesRun();
    }
    if (!entry.skip)
        WriteEntry(sink, entry, result);
    if (const int err = importFile->RF_WindowError(); err != 0 && result.refusal.empty()) {
        result.refusal = "the import list could not be read on after line " + std::to_string(lineNo) + ": " +
                         std::strerror(err) + "; the entries before it are written";
        ConsoleLine(result.refusal);
    }
}

bool ImportList(GoFObj& area, FileObj importFile, ImportProgress& progress, ImportResult& result) {
    // One writer of the area at a time (another DISCFEED, HV_PREV), held
    // from before the area is emptied until its last entry is written.
    WriterLock lock;
    Status locked;
    try {
        locked = lock.Take(WriterLock::PathBeside(area.BaseFile(".IDX")), "The area " + area.BaseFile(""),
                           kWriterLockWaitMs, [&] { progress.LetMessagesRun(); });
    } catch (...) {
        RamCloseObject(importFile); // asked to stop while waiting
        throw;
    }
    if (!locked) {
        area.LastError = locked.why() + "; nothing was imported";
        RamCloseObject(importFile);
        return false;
    }
    if (!area.CreateBase()) {
        area.LastError = "The area's files could not be created: " + area.LastError;
        RamCloseObject(importFile);
        return false;
    }
    MakeDB(area, importFile, progress, result);
    return true;
}

} // namespace hv
