// INI files held in RAM files: find a section, copy a section out, read a
// key, rewrite a key, load and save the whole file.
//
// Reading is a case-insensitive text search from the top of the file:
// sections and comments play no part in a key look-up. Writing rewrites the
// whole file into a new RAM file. Nothing reaches the disk before INI_Close,
// which replaces the disk file safely (never leaving a truncated file).
#pragma once

#include "common/core/RamFile.h"
#include "common/core/Status.h"

#include <string>
#include <string_view>

namespace hv {

// Opens "INI.TEMP.0" and loads FileName into it (empty when missing). A
// failure, with the RAM file closed again, when the file exists but could
// not be read whole (unreadable, or larger than the RAM file may grow); it
// carries the errno, which errno holds too.
Result<FileObj> INI_Load(std::string_view FileName);

// Writes FileVar over FileName through a temporary file renamed into place,
// then closes FileVar. A failure (the old file untouched, the reason also on
// the console) when the file could not be written; FileVar is closed either
// way.
Status INI_Close(FileObj FileVar, std::string_view FileName);

// True when some line contains "[" + Section + "]" (case ignored).
bool INI_IsSection(FileObj& FileVar, std::string_view Section);

// A new RAM file ("EXTRACT." + a free random number) holding the body lines
// of Section, positioned at its end. The caller closes it.
FileObj INI_ExtractSection(FileObj& FileVar, std::string_view Section);

// The cleaned text after the first "=" of the first line that contains
// Token (cleaned, case ignored); empty when there is none.
std::string INI_GetString(FileObj FileVar, std::string_view Token);

// Rewrites the file with every line whose key is Token set to Value, or the
// key appended at the end when absent. FileVar then refers to the new RAM
// file (same name); other handles to the old one are no longer valid.
void INI_SetString(FileObj& FileVar, std::string_view Token, std::string_view Value);

} // namespace hv
