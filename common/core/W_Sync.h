// Unique registry names for the RAM files that belong to one window.
#pragma once

#include <cstdint>
#include <string>

namespace hv {

extern int32_t PHandleRoll;

// "PKT" and the last four hexadecimal digits of a counter: PKT0001, PKT0002,
// ... PKTFFFF, PKT0000, ...
std::string MakePktHandle();

} // namespace hv
