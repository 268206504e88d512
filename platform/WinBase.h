// Global memory blocks and the millisecond clock of the old kernel.
//
// A global memory block is named by a 16-bit handle, so it can travel in a
// message's wParam or in the low word of its lParam (the node channel and
// the programs' data messages pass blocks that way; the receiver frees
// them). Blocks live in this process.
#pragma once

#include "platform/WinDef.h"

namespace hv {

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_NOCOMPACT = 0x0010;
inline constexpr UINT GMEM_NODISCARD = 0x0020;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_MODIFY = 0x0080;
inline constexpr UINT GMEM_DISCARDABLE = 0x0100;
inline constexpr UINT GMEM_SHARE = 0x2000;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// 0 when the block cannot be had (no free handle, no memory, or more than
// 256 MB asked for). Contents are zero with GMEM_ZEROINIT, else unspecified.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
// The block's memory (valid until the block is freed or resized); nullptr
// for a handle that names no block. Locks nest.
void* GlobalLock(HGLOBAL mem);
// TRUE while the block is still locked after this unlock.
BOOL GlobalUnlock(HGLOBAL mem);
// 0 on success, the handle itself when it names no block.
HGLOBAL GlobalFree(HGLOBAL mem);
DWORD GlobalSize(HGLOBAL mem);
// A new size (contents kept; grown bytes zero with GMEM_ZEROINIT). 0 on failure,
// the block unchanged.
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags);
// The number of blocks allocated and not yet freed.
UINT GlobalBlockCount();

// Milliseconds since the program's window system started (wraps at 32 bits).
DWORD GetTickCount();
inline DWORD GetCurrentTime() { return GetTickCount(); }

} // namespace hv
