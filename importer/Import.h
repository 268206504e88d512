// DISCFEED's import: a file list (such as the one that comes with a CD-ROM)
// turned into the entries of a file area, one per listed file that exists
// in the area's file directory, with the description from the list and the
// size and date from the disk.
//
// The window form and the batch form run the same loop, MakeDB; they differ
// only in how they show progress.
#pragma once

#include "common/core/GoFile.h"
#include "common/core/RamFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

// How the import shows that it is alive. SetProg gets the share of the list
// read so far, in whole percent, after every line; LetMessagesRun follows it
// (the window form lets one pending window message run; a quit request met
// there unwinds out of MakeDB, with the entries written so far kept).
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    virtual void SetProg(int percent) = 0;
    // The number (from 1) of the list line just read, before SetProg.
    virtual void LineRead(int /*lineNo*/) {}
    virtual void LetMessagesRun();
};

// Where the import loop's entries go: into the area (MakeDB), or onto the
// dry run's listing. The description text is the entry's RAM file, which
// the loop closes afterwards.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    // False, with `why` set, when the entry is refused: the import stops
    // there, with what was stored before kept.
    virtual bool Store(const FBASEIDX& idx, const FBASEHDR& hdr, FileObj text, std::string& why) = 0;
};

// What an import did.
struct ImportResult {
    int32_t written = 0;        // entries added to the area
    int32_t skippedMissing = 0; // listed files missing or empty in the area's directory
    int32_t skippedRefused = 0; // names that are not plain file names or too long, files of 2 GB or more
    int32_t droppedLines = 0;   // continuation lines beyond the tenth, or before the first entry
    // Set when the area could take no more entries (a full header or
    // description file), or the list could not be read to its end: the
    // import stopped there, with what was written kept.
    std::string refusal;
};

// FIL_CLASS of a file: 0 animations, 2 pictures, 3 text, 8 other, by the
// first row of the class table with a substring found anywhere in the
// upper-cased name (so "X.GLX" is an animation, "A.TXT.GIF" a picture).
uint16_t FileClass(std::string_view upperName);

// An entry line taken apart: the size and date columns some lists carry
// removed, the name (first word, cut to 12 characters, upper case) and the
// text after it, without a bracketed download counter.
struct EntryLine {
    std::string name;
    std::string text;
};
EntryLine SplitEntryLine(std::string line);

// The text a continuation line adds (after the one space put before it):
// trimmed, a bracketed counter and then a bar with the character after it
// removed.
std::string ContinuationText(std::string_view line);

// The file list in the RAM file "IMPORT.TMP", rewound: a list of up to a
// megabyte whole, a longer one a megabyte at a time as MakeDB reads on, so
// an import holds the same memory for a list of any length. nullptr, with
// `why` set, when the list is missing, empty, larger than 2 GB or
// unreadable.
FileObj OpenImportFile(std::string_view listPath, std::string& why);

// The import loop over the list in `importFile`: every entry whose file
// exists, non-empty, in `filesDir` goes to `sink`, in list order. Counts go
// to `result` as the loop runs; a refusal of the sink ends it. `importFile`
// is closed at the end, also when a quit request unwinds the loop.
void ScanImportList(const std::string& filesDir, FileObj importFile, EntrySink& sink, ImportProgress& progress,
                    ImportResult& result);

// The import loop over the list in `importFile`, into the selected area of
// `area` (whose files the caller has just made empty with CreateBase).
// Counts go to `result` as the import runs, so a caller that is unwound by a
// quit request still knows them. At the end the last entry is written,
// `importFile` is closed and the area's files are closed (CloseBase).
void MakeDB(GoFObj& area, FileObj importFile, ImportProgress& progress, ImportResult& result);

// The import proper, as both forms run it once the area is selected and the
// list loaded: the area's writer lock is taken (another DISCFEED or HV_PREV
// may be writing the area: the import waits a few seconds for it, letting
// messages run), the area's database is made empty (CreateBase), then
// MakeDB. False, with `importFile` closed, nothing changed and
// area.LastError saying why (for the operator as it stands), when the lock
// stayed taken or the area's files could not be made empty.
bool ImportList(GoFObj& area, FileObj importFile, ImportProgress& progress, ImportResult& result);

} // namespace hv
