// Global memory blocks named by 16-bit handles, and pointer tokens for
// message parameters.
#include "platform/WinBase.h"
#include "platform/Platform.h"

#include <vector>

#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

namespace hv {

namespace {

// Hands out memory under small handles that index a table, and numbers that stand for pointers in
// message parameters. GlobalAlloc reuses a freed slot or grows the table, Get turns a handle back
// into its slot, and GlobalFree returns the slot for reuse. Slot 0 stays unused so that handle 0
// can mean failure. The tokens live in two maps, one for each direction, which PtrToParam and
// ReleasePtrParam change together.
struct Block {
    bool used = false;
    std::unique_ptr<uint8_t[]> data;
    DWORD size = 0;
    UINT flags = 0;
    int locks = 0;
};

std::vector<Block>& Blocks() {
    static std::vector<Block> b(1);
    return b;
}
std::vector<HGLOBAL>& FreeBlocks() {
    static std::vector<HGLOBAL> f;
    return f;
}
UINT g_count = 0;

// The pointer is good only until the table grows in GlobalAlloc.
Block* Get(HGLOBAL h) {
    auto& b = Blocks();
    if (h == 0 || h >= b.size() || !b[h].used)
        return nullptr;
    return &b[h];
}

constexpr DWORD kLargest = 256u << 20;

std::unique_ptr<uint8_t[]> Alloc(DWORD bytes, bool zero) {
    // An empty block still gets one byte, so its address is not null and null can only mean that
    // memory ran out.
    std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[bytes ? bytes : 1]);
    if (p && zero)
        std::memset(p.get(), 0, bytes ? bytes : 1);
    return p;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    if (bytes > kLargest)
        return 0;
    auto& b = Blocks();
    HGLOBAL h;
    if (!FreeBlocks().empty()) {
        h = FreeBlocks().back();
        FreeBlocks().pop_back();
    } else {
        // The last handle given out is 0xFFFF; one more would not fit in 16 bits.
        if (b.size() > 0xFFFF)
            return 0;
        h = HGLOBAL(b.size());
        b.emplace_back();
    }
    auto data = Alloc(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!data) {
        // Keeps the slot for a later call, also when it was only just added.
        FreeBlocks().push_back(h);
        return 0;
    }
    b[h] = Block{true, std::move(data), bytes, flags, 0};
    ++g_count;
    return h;
}

void* GlobalLock(HGLOBAL mem) {
    Block* b = Get(mem);
    if (!b)
        return nullptr;
    ++b->locks;
    return b->data.get();
}

BOOL GlobalUnlock(HGLOBAL mem) {
    Block* b = Get(mem);
    if (!b)
        return FALSE;
    if (b->locks > 0)
        --b->locks;
    // True while locks remain: after two locks, the first unlock returns TRUE and the second
    // FALSE.
    return b->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    Block* b = Get(mem);
    // The handle itself means failure here, and 0 success.
    if (!b)
        return mem;
    *b = Block{};
    FreeBlocks().push_back(mem);
    --g_count;
    return 0;
}

DWORD GlobalSize(HGLOBAL mem) {
    Block* b = Get(mem);
    return b ? b->size : 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags) {
    Block* b = Get(mem);
    if (!b || bytes > kLargest)
        return 0;
    // With this flag the contents and size stay as they are, and only the discardable bit changes.
    if (flags & GMEM_MODIFY) {
        b->flags = (b->flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE);
        return mem;
    }
    auto data = Alloc(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!data)
        return 0;
    std::memcpy(data.get(), b->data.get(), std::min(bytes, b->size));
    // The old bytes are freed here, so an address from an earlier GlobalLock must be fetched
    // again.
    b->data = std::move(data);
    b->size = bytes;
    return mem;
}

UINT GlobalBlockCount() { return g_count; }

// --- pointer tokens -------------------------------------------------------------------------

namespace {
std::unordered_map<void*, LPARAM>& TokenOf() {
    static std::unordered_map<void*, LPARAM> m;
    return m;
}
std::unordered_map<LPARAM, void*>& PtrOf() {
    static std::unordered_map<LPARAM, void*> m;
    return m;
}
LPARAM g_nextToken = 1;
} // namespace

LPARAM PtrToParam(void* p) {
    if (!p)
        return 0;
    // A pointer keeps one token until it is released, however often it is passed; a single release
    // ends it.
    auto it = TokenOf().find(p);
    if (it != TokenOf().end())
        return it->second;
    LPARAM t = g_nextToken++;
    if (g_nextToken <= 0)
        g_nextToken = 1;
    TokenOf()[p] = t;
    PtrOf()[t] = p;
    return t;
}

void* ParamToPtr(LPARAM token) {
    auto it = PtrOf().find(token);
    return it == PtrOf().end() ? nullptr : it->second;
}

void ReleasePtrParam(void* p) {
    auto it = TokenOf().find(p);
    if (it == TokenOf().end())
        return;
    PtrOf().erase(it->second);
    TokenOf().erase(it);
}

} // namespace hv
