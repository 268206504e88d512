/*
 * Turns 1-based byte positions into the 0-based ones the standard string calls take, and back.
 */
#include "common/core/Strg.h"

namespace hv {

std::string Copy(std::string_view S, int Index, int Count) {
    if (Index < 1)
        Index = 1;
    if (Count <= 0 || size_t(Index) > S.size())
        return {};
    // substr stops at the end of S: "abcd", 3, 9 gives "cd".
    return std::string(S.substr(size_t(Index - 1), size_t(Count)));
}

void Delete(std::string& S, int Index, int Count) {
    if (Index < 1)
        Index = 1;
    if (Count <= 0 || size_t(Index) > S.size())
        return;
    S.erase(size_t(Index - 1), size_t(Count));
}

int Pos(std::string_view Sub, std::string_view S) {
    // Without this, find would match an empty Sub at 0, giving 1.
    if (Sub.empty())
        return 0;
    size_t p = S.find(Sub);
    return p == std::string_view::npos ? 0 : int(p) + 1;
}

} // namespace hv
