/*
 * Maps paths with backslashes or differing letter case to the names that exist on a case-sensitive
 * file system, and lists files by DOS-style patterns. Paths are first put into slash form. An
 * exact match is tried before a search of the directory listings, which are cached and shared
 * under g_mutex. ResolvePath and CreationPath both go through ResolveExisting and Walk, while
 * ListMatching resolves the directory part first and then reads its listing. FlushPathCache
 * empties the cache.
 */
#include "common/core/Paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <unordered_map>

namespace hv {

namespace {

// Changes only ASCII letters, whatever the locale, so the bytes of other characters must match
// exactly.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = Upper(c);
    return r;
}

// Follows symbolic links, so a link whose target is gone counts as not existing.
bool StatOk(const std::string& p, struct stat& st) { return ::stat(p.c_str(), &st) == 0; }

// One directory's listing: upper-cased name -> the first entry of that name
// in directory order, plus the order itself for wildcard listings.
struct Listing {
    // Time, device and inode together tell whether the cached listing still describes the
    // directory found at this path.
    struct timespec mtime {};
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<std::pair<std::string, bool>> entries; // name, is directory
    // The value is an index into entries, so the two must be filled together.
    std::unordered_map<std::string, size_t> byUpper;
};

// Guards g_cache and the listings in it. It is not recursive, so a function that holds it must not
// call one that locks it.
std::mutex g_mutex;
std::unordered_map<std::string, Listing> g_cache;

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The cached listing of directory `dir` ("" is the current directory),
// read again when the directory's modification time or identity changed.
const Listing* GetListing(const std::string& dir) {
    // The caller must hold g_mutex, and go on holding it while it uses the returned pointer,
    // because a later reload or flush destroys the listing's contents.
    const std::string key = dir.empty() ? "." : dir;
    struct stat st;
    if (!StatOk(key, st) || !S_ISDIR(st.st_mode))
        return nullptr;
    auto it = g_cache.find(key);
    if (it != g_cache.end() && SameTime(it->second.mtime, st.st_mtim) && it->second.dev == st.st_dev &&
        it->second.ino == st.st_ino)
        return &it->second;
    Listing l;
    // The time comes from the stat made before the directory is read, so a change during the
    // reading leaves an older time here and leads to a fresh read.
    l.mtime = st.st_mtim;
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    DIR* d = ::opendir(key.c_str());
    if (!d)
        return nullptr;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        bool isDir = false;
        if (e->d_type == DT_DIR) {
            isDir = true;
        } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            // The entry type alone does not settle these cases. The stat follows a link, so a link
            // to a directory is listed as a directory.
            struct stat es;
            isDir = StatOk(key + "/" + name, es) && S_ISDIR(es.st_mode);
        }
        // emplace keeps the first entry when names differ only in case. It must come before the
        // next line, which moves the name away and makes the list longer.
        l.byUpper.emplace(UpperAscii(name), l.entries.size());
        l.entries.emplace_back(std::move(name), isDir);
    }
    ::closedir(d);
    auto& slot = g_cache[key];
    slot = std::move(l);
    return &slot;
}

// Splits a native path into its directory prefix ("" or ending in '/') and
// the components after it.
std::vector<std::string> Components(const std::string& p, std::string& root) {
    std::vector<std::string> parts;
    size_t i = 0;
    root.clear();
    if (!p.empty() && p[0] == '/') {
        root = "/";
        i = 1;
    }
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos)
            j = p.size();
        // Empty components are skipped: "/a//b/" gives the root "/" and the parts "a" and "b".
        // Walk puts the final slash back.
        if (j > i)
            parts.emplace_back(p.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// The case-insensitive walk shared by ResolvePath and CreationPath. Resolves
// every component that exists in some case; `resolvedAll` tells whether all
// of them did.
std::string Walk(const std::string& native, bool& resolvedAll) {
    std::string root;
    std::vector<std::string> parts = Components(native, root);
    std::string cur = root;
    resolvedAll = true;
    // Held for the whole walk, since found points into a cached listing.
    std::lock_guard<std::mutex> lock(g_mutex);
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        std::string candidate = cur + part;
        struct stat st;
        // An exact spelling wins over other cases, so with both "Data" and "data" on disk each can
        // still be reached.
        if (part == "." || part == ".." || StatOk(candidate, st)) {
            cur = candidate;
        } else {
            // After the first missing component there is no directory left to search, so the rest
            // is added as spelled.
            const Listing* l = resolvedAll ? GetListing(cur) : nullptr;
            const std::string* found = nullptr;
            if (l) {
                auto hit = l->byUpper.find(UpperAscii(part));
                if (hit != l->byUpper.end())
                    found = &l->entries[hit->second].first;
            }
            if (found) {
                // The spelling on disk replaces the one given: "/DATA/pal.dat" becomes
                // "/data/PAL.DAT" if those are the real names.
                cur += *found;
            } else {
                resolvedAll = false;
                cur = candidate;
            }
        }
        if (k + 1 < parts.size())
            cur += '/';
    }
    if (!native.empty() && native.back() == '/' && (cur.empty() || cur.back() != '/'))
        cur += '/';
    return cur;
}

bool GlobMatch(std::string_view p, std::string_view s) {
    // Iterative '*' / '?' matcher without regard to case.
    size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    // On a mismatch the latest star takes one more character and matching resumes after it. For
    // "*AB" and "aab", the first "a" matches A, the second fails against B, so the star takes the
    // first "a" and "ab" then matches.
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || Upper(p[pi]) == Upper(s[si]))) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    // The name is used up here, so stars left in the pattern match nothing and are skipped.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

} // namespace

std::string NativePath(std::string_view path) {
    std::string r(path);
    for (char& c : r)
        if (c == '\\')
            c = '/';
    return r;
}

namespace {
// The existing path `native` names in some letter case; false (with
// `native` unchanged) when some component exists in no case.
bool ResolveExisting(std::string& native) {
    struct stat st;
    // A path that exists as spelled needs neither the lock nor a listing. An empty path also
    // counts as resolved.
    if (native.empty() || StatOk(native, st))
        return true;
    bool all = false;
    std::string r = Walk(native, all);
    if (all)
        native = std::move(r);
    return all;
}
} // namespace

std::string ResolvePath(std::string_view path) {
    std::string native = NativePath(path);
    // The result is ignored on purpose: a path that does not fully resolve comes back in slash
    // form with its spelling as given.
    ResolveExisting(native);
    return native;
}

std::string CreationPath(std::string_view path) {
    std::string native = NativePath(path);
    if (ResolveExisting(native))
        return native;
    // The name itself is new: keep the resolved directory and the spelling given.
    std::string dir = DirectoryOf(native);
    // With "data" on disk, "DATA\New.txt" becomes "data/New.txt". If the directory does not
    // resolve either, its given spelling is kept.
    std::string rdir = dir.empty() ? std::string() : ResolvePath(dir);
    if (!rdir.empty() && rdir.back() != '/')
        rdir += '/';
    return rdir + BaseNameOf(native);
}

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool DosWildMatch(std::string_view pattern, std::string_view name) {
    // Whole-name matching, as long file names are matched, with the two DOS
    // forms kept: "NAME.*" also matches a name without an extension, and a
    // pattern ending in "." matches only names without one.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return GlobMatch(pattern, name) || GlobMatch(pattern.substr(0, pattern.size() - 2), name);
    // "*." therefore matches "Makefile" but not "a.txt".
    if (!pattern.empty() && pattern.back() == '.')
        return name.find('.') == std::string_view::npos && GlobMatch(pattern.substr(0, pattern.size() - 1), name);
    return GlobMatch(pattern, name);
}

std::string DirectoryOf(std::string_view path) {
    std::string n = NativePath(path);
    size_t p = n.rfind('/');
    // The slash stays on the directory, so adding the base name gives the whole path again: "a\b"
    // splits into "a/" and "b".
    return p == std::string::npos ? std::string() : n.substr(0, p + 1);
}

std::string BaseNameOf(std::string_view path) {
    size_t p = path.find_last_of("/\\");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::vector<DirEntry> ListMatching(std::string_view pattern) {
    std::vector<DirEntry> out;
    std::string native = NativePath(pattern);
    std::string dir = DirectoryOf(native);
    std::string mask = BaseNameOf(native);
    if (mask.empty())
        return out;
    std::string rdir = dir.empty() ? std::string() : ResolvePath(dir);
    if (!rdir.empty() && rdir.back() != '/')
        rdir += '/';
    // A plain name is tried as spelled first, which avoids reading the directory.
    if (!HasWildcards(mask)) {
        struct stat st;
        std::string exact = rdir + mask;
        if (StatOk(exact, st)) {
            out.push_back({mask, exact, S_ISDIR(st.st_mode)});
            return out;
        }
    }
    // Locked only after ResolvePath has returned, because Walk takes the same mutex and would
    // otherwise deadlock.
    std::lock_guard<std::mutex> lock(g_mutex);
    const Listing* l = GetListing(rdir);
    if (!l)
        return out;
    if (!HasWildcards(mask)) {
        // No exact match was found, so the name is looked up without regard to case, which gives
        // one entry at most.
        auto hit = l->byUpper.find(UpperAscii(mask));
        if (hit != l->byUpper.end()) {
            const auto& e = l->entries[hit->second];
            out.push_back({e.first, rdir + e.first, e.second});
        }
        return out;
    }
    // Matches come in directory order, unsorted, and include subdirectories.
    for (const auto& e : l->entries)
        if (DosWildMatch(mask, e.first))
            out.push_back({e.first, rdir + e.first, e.second});
    return out;
}

bool IsBareFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

bool HasParentReference(std::string_view path) {
    std::string n = NativePath(path);
    std::string root;
    // Whole components are compared, so "x/../y" is reported but "a..b" is not.
    for (const auto& c : Components(n, root))
        if (c == "..")
            return true;
    return false;
}

std::string ProgramPath() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure gives an empty path.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, size_t(n));
}

void FlushPathCache() {
    // The lock keeps the listings from being cleared while another thread still reads one.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cache.clear();
}

} // namespace hv
