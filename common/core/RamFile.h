// RAM files: a program's working files held in memory, found by name in a
// program-wide registry. A RAM file is at once a text file (lines ended by
// CR LF; reading drops every CR and LF of a line) and a record file
// (elements of ElementSize bytes addressed by number), loaded from disk and
// written back in one go.
//
// Capacity follows the host's rules exactly (DataSize grows to what a write
// needs, never beyond TopSize = MaxSize + 2048), while the memory underneath
// grows geometrically, so many small appends cost linear time.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace hv {

class RamFileObj {
public:
    // Init: FName is upper-cased and cut to 64 characters; MaxSize is raised
    // to DataBytes when smaller.
    RamFileObj(std::string_view FName, int32_t DataBytes, int32_t ElementBytes, int32_t MaxSize);
    ~RamFileObj(); // Done
    RamFileObj(const RamFileObj&) = delete;
    RamFileObj& operator=(const RamFileObj&) = delete;

    // Fields, in the host's order.
    uint8_t* Data = nullptr;  // the open view, between RF_NewBlock and RF_FreeBlock
    int32_t PageSize = 12000; // largest view
    int32_t GlobSize = 0;     // length of the open view
    int32_t DataSize = 0;     // capacity
    int32_t ElementSize = 1;  // bytes per element
    int32_t ActiveSize = 0;   // used length (the file's size)
    int32_t TopSize = 0;      // largest capacity ever allowed
    int32_t SeekPos = 0;      // position in bytes
    std::string Name;         // registry key, upper case, at most 64 characters;
                              // a registered file is renamed through RamRenameFile
    uint16_t Selector = 0;    // kept for the record; the block is a plain buffer

    void RF_Seek(int32_t Loc); // SeekPos := Loc * ElementSize
    int32_t RF_FileSize() const;
    bool RF_EOF() const;

    // Reads the line at SeekPos (at most 200 characters; a longer line comes
    // in pieces on the following reads, without losing a byte). SeekPos
    // moves past the line and the CR that ends it; a last line without a CR
    // leaves it one beyond the end of the data. Returns the position at
    // which the line started.
    int32_t RF_ReadLn(std::string& TString);
    // After RF_ReadLn: true when that read reached the end of its line (its
    // CR, or the end of the data), false when it stopped inside a line
    // longer than 200 characters whose rest comes next.
    bool RF_LineEnded() const;
    // RF_ReadLn, and the rest of a line longer than 200 characters with it.
    int32_t RF_ReadWholeLn(std::string& TString);

    // Writes at SeekPos (overwriting, never inserting). False, with nothing
    // written, when the capacity could not grow enough.
    bool RF_Write(std::string_view Tstring);
    bool RF_WriteLn(std::string_view Tstring);
    bool RF_BlockWrite(const void* Buffer, int32_t Size);
    // Reads up to Size elements at SeekPos; returns how many were read.
    int32_t RF_BlockRead(void* Buffer, int32_t Size);

    // Replaces the contents with the disk file (found case-insensitively); a
    // missing or unreadable file gives an empty RAM file. False when the file
    // could not be read, or is larger than the growth limit (then the RAM
    // file is left empty and the growth error is on the console, followed
    // by a line naming the file and the limit); errno says why.
    bool RF_LoadFile(std::string_view Tname);
    // Writes the used bytes over the disk file, in place (programs that keep
    // it open see the new contents). False on failure, with the old contents
    // left whole.
    bool RF_WriteFile(std::string_view Tname);
    // Appends the used bytes to the disk file (created when missing); a
    // failed append is cut back, so the file never ends in a partial write.
    bool RF_WriteFileAppend(std::string_view Tname);

    // A disk file read a window at a time, for files too long to hold whole
    // (an import's list of a million lines). RF_LoadWindow is RF_LoadFile of
    // the first `window` bytes only (all of a shorter file), the file kept
    // open. RF_NextWindow drops the bytes before SeekPos but the last of them
    // (so a CR LF pair is never parted), moves the rest to the front and reads
    // on to fill the window; when what is kept fills it (a line longer than
    // the window) the window doubles, up to the growth limit. False when
    // nothing more could be read: the end of the file, or a read error
    // (RF_WindowError: its errno, else 0). RF_LoadFile, or closing the RAM file, ends it.
    bool RF_LoadWindow(std::string_view Tname, int32_t window);
    bool RF_NextWindow();
    bool RF_MoreToRead() const { return windowFd_ >= 0; }
    int RF_WindowError() const { return windowError_; }
    int64_t RF_WindowStart() const { return windowStart_; } // where byte 0 lies in the disk file
    int64_t RF_SourceSize() const { return sourceSize_; }   // the disk file's size when it was opened

    // Line numbers count CR bytes from the start, 1-based.
    int32_t RF_LineCount() const;
    int32_t RF_GetCurLine() const;
    void RF_SeekLine(int32_t Lnum);
    // Case-insensitive search from the start of the current line; on a match
    // SeekPos is at the start of the matching line.
    bool RF_SeekText(std::string_view FindString);

    bool RF_NewBlock(int32_t FromPos);
    void RF_FreeBlock();
    // Makes room for BlockSize more bytes beyond ActiveSize; false when the
    // capacity could not grow.
    bool RF_Validate(int32_t BlockSize);
    bool RF_Grow(int32_t NewSize);

    // The used bytes, for callers that want them whole (no view needed).
    std::string_view Contents() const;

private:
    // Copies `len` bytes to SeekPos after making room as the host does;
    // false (nothing written) when the capacity could not grow enough.
    bool Put(const void* a, int32_t alen, const void* b, int32_t blen, int32_t validate);
    bool Reserve(size_t bytes);
    void EndWindow();

    struct FreeBlock {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, FreeBlock> block_; // the memory block (malloc'd, so it can grow in place)
    size_t cap_ = 0;                   // its size, at least DataSize
    int windowFd_ = -1;                // the disk file read a window at a time, while more is to come
    int32_t window_ = 0;
    int64_t windowStart_ = 0, sourceSize_ = 0;
    int windowError_ = 0;
};

using FileObj = RamFileObj*;

inline constexpr int FileMax = 256;           // registry slots 1..256
inline constexpr int kMaxOpenRamFiles = 250; // slots 251..256 are never used
inline constexpr uint16_t kNotRegistered = 65535;

// Opens a new, empty RAM file under FileName (capacity at least 128 bytes).
// The 251st open RAM file writes the registry to "FASTDUMP.TXT" in the
// current directory, says "Dumping" and ends the program with exit code 1.
FileObj RamOpenFile(std::string_view FileName, int32_t FileSize, int32_t ElementSize, int32_t MaxSize);
FileObj GetFileHandle(std::string_view FileName);
void RamCloseFile(std::string_view FileName);
// Closes exactly this RAM file, whatever other files share its name.
void RamCloseObject(FileObj File);
// The lowest slot holding a RAM file of that name (found through an index by
// name, not a pass over the slots), or kNotRegistered.
uint16_t FindFile(std::string_view FileName);
// Gives an open RAM file another name, in the registry too.
void RamRenameFile(FileObj File, std::string_view NewName);
uint16_t FindFree();

// prefix + a random decimal number below `range` that no open RAM file uses
// ("EXTRACT.1234"); drawn again while the name is taken.
std::string UniqueRamFileName(std::string_view prefix, int range);

} // namespace hv
