/*
 * Reads the status page settings and owns the single server that serves the page. StartStatusPage
 * replaces a running server, and the status callback it is given must stay usable until
 * StopStatusPage.
 */
#include "launcher/StatusPage.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/Initools.h"
#include "platform/StatusServer.h"

#include <memory>

namespace hv {

namespace {

std::unique_ptr<StatusServer> g_server;

} // namespace

StatusPageConfig ReadStatusPageConfig() {
    StatusPageConfig c;
    const std::string port = INI_GetString(CfgFile, "STATUSPORT=");
    const std::string address = INI_GetString(CfgFile, "STATUSADDRESS=");
    if (!address.empty())
        c.address = address;
    if (port.empty())
        return c;
    unsigned long value = 0;
    // The limit of five digits keeps std::stoul from throwing on overflow; 70000 passes here and
    // is refused by the range check below.
    bool digits = port.size() <= 5;
    for (char ch : port)
        digits = digits && ch >= '0' && ch <= '9';
    if (digits)
        value = std::stoul(port);
    if (!digits || value > 65535) {
        c.error = "StatusPort=" + port + " in HV_CFG.INI is not a port (1 to 65535)";
        return c;
    }
    c.port = uint16_t(value);
    c.on = value != 0;
    return c;
}

bool StartStatusPage(std::function<std::string()> status) {
    // The old server goes first, so that it no longer holds the port the new one may want.
    StopStatusPage();
    const StatusPageConfig c = ReadStatusPageConfig();
    if (!c.error.empty()) {
        ConsoleLine("No status page: " + c.error);
        return false;
    }
    if (!c.on)
        return false;
    auto server = std::make_unique<StatusServer>(std::string(BoardPageHtml()), std::move(status));
    std::string why;
    if (!server->Listen(c.address, c.port, &why)) {
        ConsoleLine("No status page: cannot listen at " + c.address + " port " + std::to_string(c.port) + ": " + why);
        return false;
    }
    ConsoleLine("Status page at " + server->Url());
    // Stored only once listening has succeeded, so after a failure no server is left.
    g_server = std::move(server);
    return true;
}

void StopStatusPage() { g_server.reset(); }

} // namespace hv
