/*
 * Computes a name checksum that ignores ASCII letter case; cutting at 255 lets the length fit its
 * single byte.
 */
#include "common/core/UserUnit.h"

#include "common/core/TarnStr.h"
#include "common/core/W_Vars.h"

namespace hv {

int32_t GetNameCRC(std::string_view name) {
    std::string s = String_Clean(String_UpCase(name));
    if (s.size() > kMaxString)
        s.resize(kMaxString);
    int32_t crc = Add_CRC_32(uint8_t(s.size()), 0);
    for (unsigned char c : s)
        crc = Add_CRC_32(c, crc);
    return crc;
}

} // namespace hv
