/*
 * Takes apart the arguments of a batch run and looks up the area they name; BatchUsage and
 * FindBatchArea report on the console and leave ending the program to their caller.
 */
#include "common/core/BatchForm.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/TarnStr.h"
#include "common/core/W_Vars.h"


namespace hv {

bool BatchArgValue(const std::string& arg, std::string_view key, std::string& out) {
    // Only the argument is upper-cased, so `key` has to be given in capitals. An argument shorter
    // than the key cannot match.
    if (String_UpCase(arg.substr(0, key.size())) != key)
        return false;
    out = arg.substr(key.size());
    return true;
}

bool IsAreaHandle(std::string_view s) {
    if (s.size() != 8)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

int BatchUsage(const std::string& why, std::string_view usage) {
    ConsoleLine(why + "; usage: " + std::string(usage));
    return kBatchExitUsage;
}

bool FindBatchArea(const GoFObj& area, const std::string& handle, GoFile::IndexStruct& rec) {
    if (area.FindArea(Hex2Long(handle), rec))
        return true;
    ConsoleLine("area " + String_UpCase(handle) + " is not in " + HV_GetDir("INDEXDIR") + "FILELIST.DAT");
    return false;
}

} // namespace hv
