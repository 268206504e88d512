/*
 * Moves INI text between disk and RAM files and edits it there. INI_Load fills a RAM file, the
 * look-up and rewriting functions work on that handle, and INI_Close writes the contents out and
 * gives the handle up. The look-ups and the rewriter seek to the top first, so they do not depend
 * on where an earlier call left the position. INI_SetString replaces the handle with that of a new
 * file, so a caller must go on with the updated reference.
 */
#include "common/core/Initools.h"

#include "common/core/Console.h"
#include "common/core/SafeWrite.h"
#include "common/core/TarnStr.h"

#include <cerrno>

namespace hv {

Result<FileObj> INI_Load(std::string_view FileName) {
    FileObj f = RamOpenFile("INI.TEMP.0", 8192, 1, 128000);
    if (f->RF_LoadFile(FileName))
        return f;
    // Closing the RAM file may change errno, so the reason for the failed load is saved first and
    // put back afterwards.
    const int err = errno;
    RamCloseObject(f);
    errno = err;
    return Status::FromErrno(err);
}

Status INI_Close(FileObj FileVar, std::string_view FileName) {
    if (!FileVar)
        return Status::Failure("no INI file is open");
    const Status written = WriteFileAtomically(FileName, FileVar->Contents());
    if (!written)
        ConsoleLine("Could not write " + std::string(FileName) + ": " + written.why());
    RamCloseObject(FileVar);
    return written;
}

bool INI_IsSection(FileObj& FileVar, std::string_view Section) {
    FileVar->RF_Seek(0);
    return FileVar->RF_SeekText("[" + String_UpCase(Section) + "]");
}

FileObj INI_ExtractSection(FileObj& FileVar, std::string_view Section) {
    FileObj out = RamOpenFile(UniqueRamFileName("EXTRACT.", 32000), 8192, 1, FileVar->RF_FileSize() + 1024);
    FileVar->RF_Seek(0);
    if (!FileVar->RF_SeekText("[" + String_UpCase(Section) + "]"))
        return out;
    std::string line;
    // The header itself, with the rest of it should it be a long line.
    do
        FileVar->RF_ReadLn(line);
    while (!FileVar->RF_LineEnded());
    bool lineStart = true;
    while (!FileVar->RF_EOF()) {
        FileVar->RF_ReadLn(line);
        // A line longer than 200 characters is read in pieces: only its
        // start can begin the next section, and it is copied whole.
        if (lineStart && !line.empty() && line[0] == '[')
            break;
        lineStart = FileVar->RF_LineEnded();
        if (lineStart)
            out->RF_WriteLn(line);
        else
            out->RF_Write(line);
    }
    return out;
}

std::string INI_GetString(FileObj FileVar, std::string_view Token) {
    if (!FileVar)
        return {};
    FileVar->RF_Seek(0);
    if (!FileVar->RF_SeekText(Token))
        return {};
    std::string line;
    FileVar->RF_ReadWholeLn(line); // a value longer than a line read is kept whole
    // Only the first equals sign splits the line, so "A=b=c" gives "b=c".
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return {};
    return String_Clean(std::string_view(line).substr(eq + 1));
}

void INI_SetString(FileObj& FileVar, std::string_view TokenIn, std::string_view Value) {
    const std::string Token = String_UpCase(String_Clean(TokenIn));
    // Copied now because FileVar is closed before the rename that needs its name.
    const std::string oldName = FileVar->Name;
    FileObj work = RamOpenFile("INI.TEMP.WRK", FileVar->ActiveSize, 1, 500000);
    bool WasSet = false;
    FileVar->RF_Seek(0);
    std::string line;
    // A line longer than 200 characters is read in pieces: it is one line,
    // judged by its start and copied whole, never split in two.
    bool lineStart = true, dropRest = false;
    while (!FileVar->RF_EOF()) {
        FileVar->RF_ReadLn(line);
        const bool ended = FileVar->RF_LineEnded();
        // Asked after the read, so it is true while the final piece is being handled, the last
        // chance in the loop to append a missing key.
        const bool last = FileVar->RF_EOF();
        if (!lineStart) {
            lineStart = ended;
            if (!dropRest) {
                if (ended)
                    work->RF_WriteLn(line);
                else
                    work->RF_Write(line);
            }
            if (last && !WasSet) {
                WasSet = true;
                work->RF_WriteLn(Token + "=" + std::string(Value));
            }
            continue;
        }
        lineStart = ended;
        dropRest = false;
        // A line without an equals sign counts as all key: setting PORT to 5 turns a bare "PORT"
        // line into "PORT=5".
        size_t eq = line.find('=');
        std::string key = String_Clean(eq == std::string::npos ? std::string_view(line)
                                                               : std::string_view(line).substr(0, eq));
        if (key.size() > 32)
            key.resize(32);
        if (String_UpCase(String_Clean(key)) == Token) {
            // The key keeps the file's letter case, as only the comparison is in upper case. The
            // loop goes on after a match, so later lines with the same key are rewritten too.
            work->RF_WriteLn(key + "=" + std::string(Value));
            WasSet = true;
            dropRest = !ended; // the old value's rest goes with it
        } else if (last && !WasSet) {
            WasSet = true;
            // A blank final line is left out, so the new key directly follows the text before it.
            if (!String_Clean(line).empty())
                work->RF_WriteLn(line);
            work->RF_WriteLn(Token + "=" + std::string(Value));
        } else if (last) {
            if (!String_Clean(line).empty())
                work->RF_WriteLn(line);
        } else if (ended) {
            work->RF_WriteLn(line);
        } else {
            work->RF_Write(line);
        }
    }
    // An empty file never enters the loop, so its first key is written here.
    if (!WasSet)
        work->RF_WriteLn(Token + "=" + std::string(Value));
    // The old file is closed before the rename so that its name is free for the work file.
    RamCloseObject(FileVar);
    RamRenameFile(work, oldName);
    FileVar = work;
}

} // namespace hv
