/*
 * Turns the lines of HV_MAN.CFG into button definitions, builds the command line behind each one
 * and starts programs through WinExec. ReadManButtons splits a line and hands its two keys to
 * ManCommandLine, which gives either a command line or a refusal text. A pressed button comes back
 * as a CRC, and ManButtonFromCRC turns that into the index the button was made under.
 * AutoLaunchIfSet goes the same way for the launcher, with fixed keys.
 */
#include "manager/ManCfg.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/RamFile.h"
#include "common/core/TarnStr.h"
#include "common/core/W_Vars.h"
#include "platform/posix/Process.h"

#include <utility>

namespace hv {

std::vector<ManButtonDef> ReadManButtons() {
    std::vector<ManButtonDef> buttons;
    FileObj cfg = RamOpenFile("INIT.TEMP", 2048, 1, 8192);
    cfg->RF_LoadFile(HV_GetDir("HVLAUNCHDIR") + std::string(kManCfgName));
    cfg->RF_Seek(0);
    std::string line;
    while (!cfg->RF_EOF() && int(buttons.size()) < kMaxManButtons) {
        cfg->RF_ReadWholeLn(line); // a long line is one button, not two
        if (String_Clean(line).empty())
            continue;
        // Taken after blank lines are skipped, so these use up no number and leave no gap in the
        // column.
        const int i = int(buttons.size());
        ManButtonDef b;
        b.Icon = Hex2Long(RipString(line));
        b.Caption = String_Clean(RipString(line)).substr(0, kManCaptionMax);
        const std::string dirKey = RipString(line);
        const std::string fileKey = RipString(line);
        b.Handle = IToA(int16_t(i));
        b.X1 = 7;
        // Rows are 40 pixels apart: button 0 spans 7 to 47 and button 10 spans 407 to 447, the
        // lower edge of the frame TManWin::Paint draws.
        b.Y1 = 7 + 40 * i;
        b.X2 = 173;
        b.Y2 = 47 + 40 * i;
        b.ComLine = ManCommandLine(dirKey, fileKey, &b.Refusal);
        if (!b.Refusal.empty())
            ConsoleLine(b.Refusal);
        // A refused button is kept, with an empty ComLine, so the operator still sees it and can
        // press it to read the reason.
        buttons.push_back(std::move(b));
    }
    RamCloseObject(cfg);
    return buttons;
}

// The command line is not cut to 128 characters: a cut would break the
// CFG= path at its end. An empty key (a line that lacks its fields) names no
// key at all; looked up, its search text "=" would match the first line of
// HV_DIRS.INI whatever it is.
std::string ManCommandLine(std::string_view DirKey, std::string_view FileKey, std::string* refusal) {
    const std::string dir = DirKey.empty() ? std::string() : HV_GetDir(DirKey);
    const std::string file = FileKey.empty() ? std::string() : HV_GetFile(FileKey);
    const std::string home = HV_GetDir("HVLaunchDir");
    for (const auto& [key, value] : {std::pair{DirKey, &dir}, {FileKey, &file}, {std::string_view("HVLaunchDir"), &home}}) {
        std::string why = CommandLineValueRefusal(key, *value, "nothing is started with it");
        if (why.empty())
            continue;
        if (refusal)
            *refusal = std::move(why);
        return {};
    }
    if (refusal)
        refusal->clear();
    // Folder and file are joined as they come, so the folder's value must already end in its
    // separator. They are quoted as one path.
    return QuoteForCommandLine(dir + file) + " CFG=" + QuoteForCommandLine(home);
}

std::string AutoLaunchCommandLine(std::string* refusal) {
    return ManCommandLine("HVLaunchDir", "HVLaunchName", refusal);
}

int ManButtonFromCRC(int32_t lParam, int count) {
    // Hashes the same IToA text that ReadManButtons stored as Handle; changing one without the
    // other would leave every press unmatched.
    for (int i = 0; i < count && i < kMaxManButtons; ++i)
        if (StringCRC(IToA(int16_t(i))) == lParam)
            return i;
    return -1;
}

std::string WinExecReason(uint16_t code) {
    switch (code) {
    case WINEXEC_FILE_NOT_FOUND:
        return "program not found";
    case WINEXEC_NOT_EXECUTABLE:
        return "not executable";
    case WINEXEC_OUT_OF_RESOURCES:
        return "out of resources";
    default:
        return "cannot start";
    }
}

bool StartManProgram(std::string_view cmdLine, std::string* failure) {
    const uint16_t result = WinExec(cmdLine, SW_SHOWNORMAL);
    // WinExec reports success as 32 or more; smaller values are error codes.
    if (result >= 32)
        return true;
    const std::string text = "Cannot start " + std::string(cmdLine) + ": " + WinExecReason(result) + " (error " +
                             std::to_string(result) + ")";
    ConsoleLine(text);
    if (failure)
        *failure = text;
    return false;
}

bool AutoLaunchIfSet(std::string* failure) {
    // Leaves `failure` untouched, which is how a caller tells "switched off" from "could not
    // start".
    if (!HV_GetVarBool("AutoLaunch"))
        return false;
    std::string refusal;
    const std::string cmd = AutoLaunchCommandLine(&refusal);
    if (!refusal.empty()) {
        ConsoleLine(refusal);
        if (failure)
            *failure = refusal;
        return false;
    }
    return StartManProgram(cmd, failure);
}

} // namespace hv
