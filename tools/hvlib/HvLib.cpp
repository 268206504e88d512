/*
 * Carries out one icon-library command line: Run picks the command, Parse sorts the words and
 * options into Args, and one function per command does the work. A refusal at any depth is a
 * thrown Failure, which Run turns into a message and an exit code. The list, export and check
 * commands read both library files whole into a LoadedLib and do not open them for writing. The
 * add and delete commands take the library's writer lock before they open the files through
 * IconLibrary. Pixel values are made by MapForm and turned back into colours by FormPicture, both
 * through a palette from ShownColours.
 */
#include "tools/hvlib/HvLib.h"

#include "common/core/Paths.h"
#include "common/core/TarnTool.h"
#include "common/core/W_Vars.h"
#include "common/core/WriterLock.h"
#include "platform/PngImage.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unordered_map>

namespace hv::hvlib {

namespace {

const char* const kUsageText = "usage:\n"
                               "  hvlib list LIB\n"
                               "  hvlib add LIB IMAGE.png [--id HEX] [--form16 IMAGE16.png] [--palette Pal.dat]\n"
                               "  hvlib export LIB ID OUT.png [--form16] [--palette Pal.dat]\n"
                               "  hvlib delete LIB ENTRY\n"
                               "  hvlib check LIB\n"
                               "  hvlib --help | --version\n"
                               "LIB is the library's path without .NDX or .DAT.\n";

// A failure the operator is told about: its exit code and its message.
struct Failure {
    // With kUsage, Run prints the usage text after the message; with kFailed, the message alone.
    int code;
    // Holds neither the program's name nor a line end; Run adds both.
    std::string message;
};

// Usage and Failed only build the Failure; the caller has to throw it, or nothing happens.
Failure Usage(const std::string& why) { return {kUsage, why}; }
Failure Failed(const std::string& why) { return {kFailed, why}; }

std::string Hex(int32_t id) { return Long2Hex(id); }

// The command line: positional words and the options of the command.
struct Args {
    // The command itself is not among them: for "export LIB ID OUT.png", words[0] is LIB.
    std::vector<std::string> words;
    // Keyed by the option with its dashes; a missing key means the option was not given.
    std::map<std::string, std::string> values; // --id, --form16 (add), --palette
    bool form16Flag = false;                    // --form16 of export
};

// Starts at in[1] because in[0] is the command. Options may stand before, between or after the
// words.
Args Parse(const std::vector<std::string>& in, const std::string& command) {
    Args a;
    for (size_t i = 1; i < in.size(); ++i) {
        const std::string& w = in[i];
        // rfind with position 0 can match only at the start, so this is a prefix test; a word with
        // a single dash counts as positional.
        if (w.rfind("--", 0) != 0) {
            a.words.push_back(w);
            continue;
        }
        // --form16 has two meanings: add reads a second picture's path after it, while export
        // takes it as a bare flag.
        const bool takesValue = w == "--id" || w == "--palette" || (w == "--form16" && command == "add");
        const bool known = takesValue || (w == "--form16" && command == "export");
        // "known" accepts --id and --palette for every command, so the rest of the test narrows
        // them: --id to add, --palette to add and export.
        if (!known || (w == "--id" && command != "add") ||
            (w == "--palette" && command != "add" && command != "export"))
            throw Usage("unknown option " + w + " for " + command);
        if (!takesValue) {
            a.form16Flag = true;
            continue;
        }
        if (i + 1 >= in.size())
            throw Usage(w + " needs a value");
        if (a.values.count(w))
            throw Usage(w + " is given twice");
        // ++i steps over the value, so the loop does not read it again as a word. The value is
        // taken as it stands, even if it begins with "--".
        a.values[w] = in[++i];
    }
    return a;
}

// Each command calls this before it indexes words, which is what makes words[0] to words[n - 1]
// valid there.
void NeedWords(const Args& a, size_t n, const std::string& command) {
    if (a.words.size() != n)
        throw Usage(command + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s") + ", not " +
                    std::to_string(a.words.size()));
}

// 1 to 8 hexadecimal digits, either case; 0 is no icon id.
int32_t ParseId(const std::string& text) {
    // Checked before converting, so that stoul cannot throw an exception that Run does not catch.
    // It also refuses the signs, blanks and "0x" that stoul itself would accept.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw Usage("\"" + text + "\" is not an icon id (1 to 8 hexadecimal digits)");
    // Eight digits fill all 32 bits, so ids from 80000000 up become negative: FFFFFFFF is stored
    // as -1.
    const int32_t id = int32_t(std::stoul(text, nullptr, 16));
    if (id == 0)
        throw Usage("0 is not an icon id (the programs read it as \"no icon\")");
    return id;
}

int32_t ParseEntry(const std::string& text) {
    // Nine digits give at most 999999999, which fits an int32_t. With no sign allowed the result
    // is never negative, so Delete tests only the upper end.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        throw Usage("\"" + text + "\" is not an entry number (0, 1, 2 ... as list shows)");
    return int32_t(std::stol(text));
}

// LIB without a .NDX or .DAT ending, split into directory and name.
struct LibPath {
    // base() puts no separator between the two, so dir must end in its own. Add treats an empty
    // dir as the current directory.
    std::string dir, name;
    std::string base() const { return dir + name; }
};

LibPath SplitLib(const std::string& given) {
    std::string p = NativePath(given);
    // "Main.ndx" becomes "Main". A path of just four characters, such as ".NDX", is left as it is,
    // so that cutting cannot empty it.
    if (p.size() > 4) {
        std::string ext = p.substr(p.size() - 4);
        for (char& c : ext)
            c = char(std::toupper(uint8_t(c)));
        if (ext == ".NDX" || ext == ".DAT")
            p.resize(p.size() - 4);
    }
    LibPath l{DirectoryOf(p), BaseNameOf(p)};
    if (l.name.empty() || l.name == "." || l.name == "..")
        throw Usage("\"" + given + "\" does not name a library");
    return l;
}

// One writer at a time: the library's lock, taken before its files are
// read for a change and held until the change is written.
void LockLibrary(WriterLock& lock, const LibPath& lib) {
    // The lock is kept in the caller's object, so it outlasts this call. Add and Delete both
    // derive its path from the .NDX name and so compete for the same lock.
    if (const Status taken = lock.Take(WriterLock::PathBeside(CreationPath(lib.base() + ".NDX")), lib.name); !taken)
        throw Failed(taken.why() + "; nothing changed");
}

// Follows symbolic links. A directory, a missing path and any other failure of stat all count as
// not existing.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream need not set errno when opening fails, hence the ENOENT to fall back on.
    if (!in)
        throw Failed("cannot read " + path + ": " + std::strerror(errno ? errno : ENOENT));
    std::ostringstream s;
    s << in.rdbuf();
    // Only a read error counts. Copying an empty file sets the fail state of s, not of in, so an
    // empty file comes back as an empty string.
    if (in.bad())
        throw Failed("cannot read " + path);
    return s.str();
}

// Both files of an existing library, whole, without opening them for writing.
struct LoadedLib {
    std::string ndxPath, datPath, ndx, dat;
    // The division drops an incomplete record at the end, so index() cannot run into it;
    // CheckLibrary reports such leftover bytes.
    int32_t icons() const { return int32_t(ndx.size() / T_IconIdx::kSize); }
    int32_t records() const { return int32_t(dat.size() / T_IconDat::kSize); }
    // Does not check i, which must lie in 0 to icons() - 1.
    T_IconIdx index(int32_t i) const {
        return T_IconIdx::FromBytes(reinterpret_cast<const uint8_t*>(ndx.data()) + size_t(i) * T_IconIdx::kSize);
    }
};

LoadedLib LoadExisting(const LibPath& lib) {
    LoadedLib l;
    l.ndxPath = ResolvePath(lib.base() + ".NDX");
    l.datPath = ResolvePath(lib.base() + ".DAT");
    // One file without the other counts as no library.
    if (!Exists(l.ndxPath) || !Exists(l.datPath))
        throw Failed("no icon library " + lib.base() + " (" + lib.name + ".NDX and " + lib.name + ".DAT)");
    l.ndx = ReadWhole(l.ndxPath);
    l.dat = ReadWhole(l.datPath);
    return l;
}

// "r,g,b" as the programs read it: digits, blanks only around the last
// number, each at most 255.
bool IsPaletteLine(const std::string& line) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, ','))
        f.push_back(part);
    if (f.size() != 3)
        return false;
    // A last field of blanks alone becomes empty and is refused below. "12,0, 7" passes, while
    // "12, 0,7" fails because the middle field keeps its blank.
    const size_t a = f[2].find_first_not_of(" \t"), e = f[2].find_last_not_of(" \t");
    f[2] = a == std::string::npos ? "" : f[2].substr(a, e - a + 1);
    // The length and digit tests come before stoi, so it sees one to three digits and cannot
    // throw.
    for (const std::string& v : f)
        if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) > 255)
            return false;
    return true;
}

// The palette: the one named, else "Pal.dat" of the working directory,
// else the suite's default. A named or present file must hold "r,g,b" lines.
Palette256 LoadPalette(const Args& a, std::ostream& err) {
    auto it = a.values.find("--palette");
    std::string path;
    if (it != a.values.end()) {
        path = ResolvePath(it->second);
        if (!Exists(path))
            throw Failed("no palette file " + it->second);
    } else {
        path = ResolvePath("Pal.dat");
        if (!Exists(path)) {
            err << "hvlib: no Pal.dat here; using the suite's default palette\n";
            return DefaultPalette();
        }
    }
    const std::string text = ReadWhole(path);
    std::istringstream lines(text);
    std::string line;
    // Checks the first 256 lines only. Empty lines count in n too, so the message gives the line
    // number as an editor shows it.
    for (int n = 1; n <= 256 && std::getline(lines, line); ++n) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty())
            continue;
        if (!IsPaletteLine(line))
            throw Failed(path + " line " + std::to_string(n) + ": \"" + line +
                         "\" is not red,green,blue (0 to 255 each)");
    }
    // The parser gets the text as read; the trimming above served only the check.
    return ParsePalette(text);
}

PixelImage ReadIconPicture(const std::string& path) {
    PixelImage img;
    std::string why;
    if (!ReadRgbaImage(path, img, why))
        throw Failed("cannot read " + path + ": " + why);
    // MapForm walks 32 rows of 32 pixels without asking for the size, so any other size has to be
    // stopped here.
    if (img.width != 32 || img.height != 32)
        throw Failed(path + " is " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                     " pixels; an icon is 32 x 32");
    return img;
}

// --- the commands ---------------------------------------------------------------------------

int List(const Args& a, std::ostream& out) {
    NeedWords(a, 1, "list");
    const LoadedLib l = LoadExisting(SplitLib(a.words[0]));
    out << "entry  id        data\n";
    // The first column is the number delete takes, the second the id export takes.
    for (int32_t i = 0; i < l.icons(); ++i) {
        const T_IconIdx r = l.index(i);
        char line[64];
        std::snprintf(line, sizeof line, "%5d  %s  %5d\n", i, Hex(r.IconID).c_str(), int(r.IconPtr));
        out << line;
    }
    return kOk;
}

int Add(const Args& a, std::ostream& out, std::ostream& err) {
    NeedWords(a, 2, "add");
    const LibPath lib = SplitLib(a.words[0]);
    // Stays empty without --id; an id is then chosen under the lock.
    std::optional<int32_t> wanted;
    if (auto it = a.values.find("--id"); it != a.values.end())
        wanted = ParseId(it->second);
    // Every input first: nothing is written before all of them are good.
    const PixelImage picture = ReadIconPicture(a.words[1]);
    std::optional<PixelImage> picture16;
    if (auto it = a.values.find("--form16"); it != a.values.end())
        picture16 = ReadIconPicture(it->second);
    const Palette256 shown = ShownColours(LoadPalette(a, err));
    T_IconDat rec;
    // Despite the digits in the names, Idata4 holds the 256-colour form and Idata8 the 16-colour
    // one. The range stops at 254 because 255 marks a transparent pixel.
    rec.Idata4 = MapForm(picture, shown, 0, 254);
    // Values 0 to 15 show fixed colours, so this form does not depend on the palette file. Without
    // --form16 the main picture serves for both forms.
    rec.Idata8 = MapForm(picture16 ? *picture16 : picture, shown, 0, 15);

    // Tested ahead of the lock and of Open, so that a missing directory is reported as just that.
    const std::string dir = lib.dir.empty() ? "." : lib.dir;
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Failed("no directory " + dir + " for the library " + lib.name);
    WriterLock lock; // the id is chosen and written under it
    LockLibrary(lock, lib);
    IconLibrary files;
    if (!files.Open(lib.dir, lib.name))
        throw Failed("cannot open or create " + lib.base() + ".NDX and .DAT: " + std::strerror(errno));
    int32_t id;
    // FreeIdFrom gives back the id it was asked about when that id is free; another answer means
    // it is taken. A wanted id is refused then, while one started from the clock may move on.
    if (wanted) {
        if (files.FreeIdFrom(*wanted) != *wanted)
            throw Failed(lib.name + " has an icon " + Hex(*wanted) + " already");
        id = *wanted;
    } else {
        id = files.FreeIdFrom(UnixNow());
    }
    // With 32767 records one more is accepted, which makes 32768; the next add is refused.
    if (files.DataRecords() > INT16_MAX)
        throw Failed(lib.name + " is full: a library holds at most 32768 icons");
    // Read before Append, because the count so far is the new entry's number: after entries 0 to 4
    // comes entry 5.
    const int32_t entry = files.TotalIcons();
    if (!files.Append(id, rec))
        throw Failed("cannot write " + lib.base() + ": " + std::strerror(errno ? errno : EIO));
    out << "added icon " << Hex(id) << " as entry " << entry << " of " << lib.name << "\n";
    return kOk;
}

int Export(const Args& a, std::ostream& out, std::ostream& err) {
    NeedWords(a, 3, "export");
    const LibPath lib = SplitLib(a.words[0]);
    const int32_t id = ParseId(a.words[1]);
    const LoadedLib l = LoadExisting(lib);
    const Palette256 shown = ShownColours(LoadPalette(a, err));
    for (int32_t i = 0; i < l.icons(); ++i) {
        const T_IconIdx r = l.index(i);
        if (r.IconID != id)
            continue; // the first record with the id is the icon
        // The record number comes from the file, so it is tested before it is used as an offset. A
        // bad one ends the export; a later entry with the same id is not tried.
        if (r.IconPtr < 0 || r.IconPtr >= l.records())
            throw Failed("icon " + Hex(id) + " (entry " + std::to_string(i) + ") points past the end of " +
                         l.datPath);
        const T_IconDat d =
            T_IconDat::FromBytes(reinterpret_cast<const uint8_t*>(l.dat.data()) + size_t(r.IconPtr) * T_IconDat::kSize);
        std::string why;
        if (!WritePngRgba(FormPicture(a.form16Flag ? d.Idata8 : d.Idata4, shown), a.words[2], why))
            throw Failed("cannot write " + a.words[2] + ": " + why);
        out << "wrote the " << (a.form16Flag ? "16-colour" : "256-colour") << " form of icon " << Hex(id) << " to "
            << a.words[2] << "\n";
        return kOk;
    }
    // Reached only when no index record carries the id.
    throw Failed(lib.name + " has no icon " + Hex(id));
}

int Delete(const Args& a, std::ostream& out) {
    NeedWords(a, 2, "delete");
    const LibPath lib = SplitLib(a.words[0]);
    const int32_t entry = ParseEntry(a.words[1]);
    LoadExisting(lib); // a library that is not there is not created
    WriterLock lock;
    LockLibrary(lock, lib);
    // Read again under the lock, since another writer may have changed the library after the first
    // look. This copy gives the range check its count and is what a failed removal is compared
    // with.
    const LoadedLib l = LoadExisting(lib);
    if (entry >= l.icons())
        throw Failed(lib.name + " has " + std::to_string(l.icons()) + " icons; there is no entry " +
                     std::to_string(entry));
    IconLibrary files;
    if (!files.Open(lib.dir, lib.name))
        throw Failed("cannot open " + lib.base() + " for writing: " + std::strerror(errno));
    // Fetched before the removal, after which this entry number may belong to another icon or to
    // none.
    const int32_t id = files.IDXHandle(entry);
    // Record by record, each write leaving every icon with its own pixels:
    // a deletion stopped at any point (a kill, a full disk) leaves a library
    // that the programs show rightly, at worst with one icon listed twice.
    if (const Status removed = files.Remove(entry); !removed) {
        // Equal bytes in both files show that the failed removal changed nothing. If either file
        // cannot be read again, ReadWhole's own failure is reported instead.
        if (l.ndx == ReadWhole(l.ndxPath) && l.dat == ReadWhole(l.datPath))
            throw Failed("nothing deleted: " + removed.why());
        throw Failed("the deletion of entry " + std::to_string(entry) + " stopped halfway: " + removed.why() +
                     "; every icon still has its own pixels, but entries may have moved: see hvlib list and "
                     "hvlib check before deleting again");
    }
    out << "deleted entry " << entry << " (icon " << Hex(id) << "); " << files.TotalIcons() << " icons left\n";
    return kOk;
}

int Check(const Args& a, std::ostream& out) {
    NeedWords(a, 1, "check");
    const LibPath lib = SplitLib(a.words[0]);
    const LoadedLib l = LoadExisting(lib);
    const std::vector<std::string> problems = CheckLibrary(l.ndx, l.dat, lib.name);
    // The findings are this command's result, so they go to out, and the exit code tells a script
    // whether there were any.
    for (const std::string& p : problems)
        out << p << "\n";
    out << lib.name << ": " << l.icons() << " icons, " << l.records() << " data records, " << problems.size()
        << (problems.size() == 1 ? " problem\n" : " problems\n");
    return problems.empty() ? kOk : kFailed;
}

} // namespace

// Changes a copy and leaves entries 16 to 255 alone. Both add and export pass their palette
// through here, so with the same palette a value is shown in the colour it was matched against.
Palette256 ShownColours(const Palette256& pal) {
    Palette256 shown = pal;
    for (size_t i = 0; i < 16; ++i)
        shown[i] = Rgb16[i];
    return shown;
}

// The picture must be at least 32 x 32, and last must stay below 255, or an opaque pixel could get
// the value for transparent.
std::array<uint8_t, 1024> MapForm(const PixelImage& picture, const Palette256& shown, int first, int last) {
    // Left uninitialised because the loops set every element: y * 32 + x runs from 0 to 1023.
    std::array<uint8_t, 1024> form;
    for (int y = 0; y < 32; ++y) {
        const uint8_t* p = picture.row(y);
        // A pixel is four bytes: blue, green, red, alpha. Alpha 127 gives 255, alpha 128 a palette
        // value, so partial transparency is lost.
        for (int x = 0; x < 32; ++x, p += 4)
            form[size_t(y * 32 + x)] =
                p[3] < 128 ? 255 : uint8_t(NearestPaletteIndex(shown, p[2], p[1], p[0], first, last));
    }
    return form;
}

PixelImage FormPicture(const std::array<uint8_t, 1024>& form, const Palette256& shown) {
    PixelImage img = PixelImage::Blank(32, 32);
    for (int y = 0; y < 32; ++y) {
        uint8_t* p = img.row(y);
        for (int x = 0; x < 32; ++x, p += 4) {
            const uint8_t v = form[size_t(y * 32 + x)];
            // Tested before the lookup, since the palette also has an entry 255, which must not
            // show.
            if (v == 255) {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            p[0] = shown[v].b;
            p[1] = shown[v].g;
            p[2] = shown[v].r;
            p[3] = 255;
        }
    }
    return img;
}

// Goes on after a finding, so one entry can add several lines.
std::vector<std::string> CheckLibrary(const std::string& ndx, const std::string& dat, const std::string& name) {
    std::vector<std::string> problems;
    if (ndx.size() % T_IconIdx::kSize)
        problems.push_back(name + ".NDX ends in " + std::to_string(ndx.size() % T_IconIdx::kSize) +
                           " bytes that are no whole index record");
    if (dat.size() % T_IconDat::kSize)
        problems.push_back(name + ".DAT ends in " + std::to_string(dat.size() % T_IconDat::kSize) +
                           " bytes that are no whole data record");
    const int32_t icons = int32_t(ndx.size() / T_IconIdx::kSize);
    const int32_t records = int32_t(dat.size() / T_IconDat::kSize);
    // Maps each id to the first entry that has it, the one Export would pick.
    std::unordered_map<int32_t, int32_t> firstEntry;
    for (int32_t i = 0; i < icons; ++i) {
        const T_IconIdx r =
            T_IconIdx::FromBytes(reinterpret_cast<const uint8_t*>(ndx.data()) + size_t(i) * T_IconIdx::kSize);
        const std::string what = "entry " + std::to_string(i) + " (icon " + Hex(r.IconID) + ")";
        // At most one of these two findings applies to an entry. With 3 records, entry 1 pointing
        // to 5 is outside, pointing to 2 is out of position, and pointing to 1 is in order.
        if (r.IconPtr < 0 || r.IconPtr >= records)
            problems.push_back(what + ": data record " + std::to_string(r.IconPtr) + " is outside " + name +
                               ".DAT, which has " + std::to_string(records));
        else if (r.IconPtr != i)
            problems.push_back(what + ": data record " + std::to_string(r.IconPtr) +
                               " is not its own position (the designer edits record " + std::to_string(i) + ")");
        if (r.IconID == 0)
            problems.push_back(what + ": id 0 is read as \"no icon\"");
        // emplace keeps the pair already there, so if entries 0, 2 and 4 share an id, both 2 and 4
        // are reported against 0.
        auto [it, fresh] = firstEntry.emplace(r.IconID, i);
        if (!fresh)
            problems.push_back(what + ": the same id as entry " + std::to_string(it->second) +
                               ", which hides it");
    }
    return problems;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        // Help that was asked for goes to out with kOk; an empty command line gets the same text
        // on err with kUsage.
        if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
            (args.empty() ? err : out) << kUsageText;
            return args.empty() ? kUsage : kOk;
        }
        const std::string& command = args[0];
        // Must come before Parse, which judges options by the command, and it lets the last return
        // below stand for check without a test.
        if (command != "list" && command != "add" && command != "export" && command != "delete" &&
            command != "check")
            throw Usage("unknown command \"" + command + "\"");
        const Args a = Parse(args, command);
        if (command == "list")
            return List(a, out);
        if (command == "add")
            return Add(a, out, err);
        if (command == "export")
            return Export(a, out, err);
        if (command == "delete")
            return Delete(a, out);
        return Check(a, out);
    } catch (const Failure& f) {
        // Only a Failure is handled here; any other exception passes on to the caller.
        err << "hvlib: " << f.message << "\n";
        if (f.code == kUsage)
            err << kUsageText;
        return f.code;
    }
}

} // namespace hv::hvlib
