/*
 * Picks the host from the HV_HOST environment variable at the first call of TheHost, starts it
 * once and hands out that same host from then on.
 */
#include "platform/win/Host.h"

#include "common/core/Console.h"

#include <cstdlib>
#include <string_view>

namespace hv::win {

namespace {

Host& ChooseHost() {
    const char* wanted = std::getenv("HV_HOST");
    if (wanted && std::string_view(wanted) == "headless")
        return HeadlessHost();
    // An empty value counts as unset and brings no message.
    if (wanted && *wanted && std::string_view(wanted) != "desktop")
        ConsoleLine(std::string("HV_HOST=") + wanted + " is neither desktop nor headless; the desktop is used");
    return DesktopHost();
}

} // namespace

Host& TheHost() {
    static Host& host = [] () -> Host& {
        Host& chosen = ChooseHost();
        chosen.Start();
        return chosen;
    }();
    return host;
}

} // namespace hv::win
