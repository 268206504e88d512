/*
 * Finds the configuration home, loads its two INI files into RAM and answers look-ups from them.
 * SetCommandLine must come before Load_HV_INI, because HV_HomeDir searches the stored arguments,
 * and Load_HV_INI before any look-up, because DirFile and CfgFile are null until then. Directory
 * and file keys are read from DirFile, switches from CfgFile.
 */
#include "common/core/HvIni.h"

#include "common/core/Initools.h"
#include "common/core/Leftovers.h"
#include "common/core/Paths.h"
#include "common/core/TarnStr.h"
#include "common/core/TarnTool.h"

namespace hv {

FileObj DirFile = nullptr;
FileObj CfgFile = nullptr;

namespace {
std::vector<std::string>& Args() {
    // Built on the first call, so the list exists even for a caller that runs during static
    // initialization.
    static std::vector<std::string> args;
    return args;
}

bool EndsInSeparator(std::string_view s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

// The value of a key: the text after the first "=" of the first line that
// contains KEY= (case ignored), cleaned.
std::string LookUp(FileObj file, std::string_view Token) {
    return String_Clean(INI_GetString(file, String_UpCase(Token) + "="));
}
} // namespace

void SetCommandLine(int argc, char** argv) {
    std::vector<std::string> a;
    for (int i = 1; i < argc; ++i)
        a.emplace_back(argv[i]);
    SetCommandLine(std::move(a));
}

void SetCommandLine(std::vector<std::string> args) { Args() = std::move(args); }

const std::vector<std::string>& CommandLineArgs() { return Args(); }

std::string HomeDirFrom(std::string_view programPath, const std::vector<std::string>& args) {
    std::string prog = NativePath(programPath);
    size_t slash = prog.rfind('/');
    std::string home = slash == std::string::npos ? std::string() : prog.substr(0, slash + 1);
    // The loop does not stop at a match, so a later CFG= replaces an earlier one. With the program
    // /opt/hv/tool and the argument cfg=/srv/hv, home goes from /opt/hv/ to /srv/hv/.
    for (const std::string& raw : args) {
        std::string arg = String_Clean(raw);
        if (String_UpCase(arg).find("CFG=") == std::string::npos)
            continue;
        home = NativePath(arg.substr(arg.find('=') + 1));
        if (!EndsInSeparator(home))
            home += '/';
    }
    return home;
}

std::string HV_HomeDir() { return HomeDirFrom(ProgramPath(), Args()); }

void Load_HV_INI() {
    const std::string home = HV_HomeDir();
    DirFile = RamOpenFile("DIR.INI", 16000, 1, 64000);
    DirFile->RF_LoadFile(home + "HV_DIRS.INI");
    CfgFile = RamOpenFile("CFG.INI", 16000, 1, 64000);
    CfgFile->RF_LoadFile(home + "HV_CFG.INI");
    // Every program starts here: what runs of it or of the others left when
    // they were killed goes now.
    RemoveStartLeftovers();
}

std::string HV_GetDir(std::string_view Token) {
    std::string v = String_Clean(LookUp(DirFile, Token));
    // An empty value must leave here: the code below would turn it into "/".
    if (v.empty())
        return {};
    v = NativePath(v);
    if (!EndsInSeparator(v))
        v += '/';
    CreatePath(v);
    return v;
}

std::string HV_GetFile(std::string_view Token) { return LookUp(DirFile, Token); }

bool HV_GetVarBool(std::string_view Token) {
    std::string v = String_UpCase(LookUp(CfgFile, Token));
    // Only the first character counts: "Yes" and "10" are true, "On" is false, and so is a missing
    // key.
    return !v.empty() && (v[0] == 'Y' || v[0] == 'T' || v[0] == '1');
}

std::string CommandLineValueRefusal(std::string_view key, std::string_view value, std::string_view notDone) {
    // An empty result means the value may be used; callers test for text, not for a flag.
    if (value.find('"') == std::string_view::npos)
        return {};
    return "The value of " + std::string(key) + " in HV_DIRS.INI holds a double quote, which cannot stand in a " +
           "command line, so " + std::string(notDone) + ": " + std::string(value);
}

} // namespace hv
