#include "common/core/BatchForm.h"

#include "common/core/TarnStr.h"

#include <csignal>

namespace hv {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
void OnSignal(int) { g_interrupted = 1; }

} // namespace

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

void CatchBatchInterrupts(bool (*askedBefore)()) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // Asked only now that every later request comes here, so none falls
    // between the two handlers.
    if (askedBefore && askedBefore())
        g_interrupted = 1;
}

bool BatchInterrupted() { return g_interrupted != 0; }

} // namespace hv
