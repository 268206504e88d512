#include "common/core/BatchForm.h"

#include "common/core/TarnStr.h"


namespace hv {

bool BatchArgValue(const std::string& arg, std::string_view key, std::string& out) {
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

} // namespace hv
