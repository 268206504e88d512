// The headless harness's dialog log read a piece at a time, for fixtures of
// programs driven through their windows: what was shown or asked since the
// last look, and whether any of it holds a text.
#pragma once

#include "platform/Testing.h"

#include <cstddef>
#include <string>
#include <vector>

namespace hvtest {

class DialogReading {
protected:
    // The dialog log since the last call.
    std::vector<std::string> Dialogs() {
        const auto& log = hv::harness::DialogLog();
        std::vector<std::string> out(log.begin() + long(seen_), log.end());
        seen_ = log.size();
        return out;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    size_t seen_ = 0;
};

} // namespace hvtest
