// How often a text stands in another (overlapping ones counted), for tests
// that read consoles, logs and status texts.
#pragma once

#include <cstddef>
#include <string>

namespace hvtest {

inline size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace hvtest
