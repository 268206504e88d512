// The handles other programs address. A window that other programs send to
// owns an endpoint of the node channel, the socket named after its handle
// (RuntimeDir.h), and only these handles can have one; the window system
// keeps the handles below them for windows local to a program (Platform.h).
#pragma once

#include <cstdint>

namespace hv {

inline constexpr uint16_t kFirstEndpointHandle = 0x1000;
inline constexpr uint16_t kLastEndpointHandle = 0xFFFE;

// True for a handle an endpoint can have (a wider value, as read from a
// text, is no handle at all).
constexpr bool IsEndpointHandle(uint64_t handle) {
    return handle >= kFirstEndpointHandle && handle <= kLastEndpointHandle;
}

} // namespace hv
