// The launcher's board as a web page: with "StatusPort=" set in
// "HV_CFG.INI" the launcher serves the page (web/board.html, built into the
// program) at "/" and its status, the JSON of `HVLAUNCH --status --json`, at
// "/status.json", on its own message loop. "StatusAddress=" is where it
// listens, 127.0.0.1 unless the operator says otherwise. Off by default.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hv {

struct StatusPageConfig {
    bool on = false;
    std::string address = "127.0.0.1";
    uint16_t port = 0;
    std::string error; // why a StatusPort= that is set cannot be used
};

// The keys as "HV_CFG.INI" (CfgFile) has them. An empty or missing
// StatusPort, or 0, is off; anything but a number from 1 to 65535 is off
// with the reason in error.
StatusPageConfig ReadStatusPageConfig();

// The page's HTML.
std::string_view BoardPageHtml();

// Starts serving when the configuration asks for it: one console line
// with the address it serves at, or one that says why it does not (the
// launcher runs on either way). status gives the JSON at the moment it is
// asked for. True when serving.
bool StartStatusPage(std::function<std::string()> status);
// Stops serving (before the board goes).
void StopStatusPage();

} // namespace hv
