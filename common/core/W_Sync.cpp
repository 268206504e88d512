/*
 * Builds numbered handle names from a shared counter; names repeat after 65536 calls.
 */
#include "common/core/W_Sync.h"

#include "common/core/W_Vars.h"

namespace hv {

int32_t PHandleRoll = 0;

std::string MakePktHandle() {
    PHandleRoll = int32_t(uint32_t(PHandleRoll) + 1);
    return "PKT" + Word2Hex(uint16_t(uint32_t(PHandleRoll) & 0xFFFF));
}

} // namespace hv
