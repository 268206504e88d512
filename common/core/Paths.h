// Paths on Linux for a suite whose files were named without regard to
// letter case and with backslashes.
//
// - NativePath turns every backslash into '/'.
// - ResolvePath finds a file the suite reads: when the exact spelling does
//   not exist, each component is looked up case-insensitively in its
//   directory. Listings are cached per directory and refreshed when the
//   directory changes, so a look-up costs about one stat.
// - CreationPath names a file the suite creates: the given spelling, unless a
//   file of the same name in another case already exists, which is reused.
// - DosWildMatch is the one wildcard matcher of the suite (DOS meaning,
//   without regard to case).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

std::string NativePath(std::string_view path);

// The existing path that `path` names, looked up case-insensitively
// component by component; `path` itself (native) when nothing matches.
std::string ResolvePath(std::string_view path);

// The path to create `path` under: its directory resolved as ResolvePath
// does, and an existing entry of the same name in another case reused.
std::string CreationPath(std::string_view path);

// DOS wildcards without regard to case: '*' and '?' match within the whole
// name; "NAME.*" also matches NAME without an extension, "*." matches only
// names without an extension, "*.*" and "*" match everything.
bool DosWildMatch(std::string_view pattern, std::string_view name);
bool HasWildcards(std::string_view s);

// One directory entry found by a pattern.
struct DirEntry {
    std::string name;  // as it is on disk
    std::string path;  // directory of the pattern + name
    bool isDir = false;
};

// Every entry (files, directories, hidden ones) of the pattern's directory
// whose name matches the pattern's last component, in directory order. A
// pattern without wildcards finds the one entry of that name (any case).
std::vector<DirEntry> ListMatching(std::string_view pattern);

// Directory part of a path including its final '/', or "" (native form).
std::string DirectoryOf(std::string_view path);
// Everything after the last '/' or '\'.
std::string BaseNameOf(std::string_view path);

// True for a bare file name the suite may create in a directory it chose:
// not empty, no separator, not "." or "..".
bool IsBareFileName(std::string_view name);
// True when a path has a ".." component.
bool HasParentReference(std::string_view path);

// Full path of the running program's executable.
std::string ProgramPath();

// Forgets every cached directory listing (tests that rename behind the
// cache's back).
void FlushPathCache();

} // namespace hv
