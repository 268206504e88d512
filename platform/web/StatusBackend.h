// Between StatusServer (in the program) and its server on the toolkit's
// HTTP server, which is a module of its own (modules/libhvstatus.so in the
// program's directory) loaded when a status page is started: the toolkit's network,
// HTTP server and web socket libraries then load only for a launcher that
// has a status page, not on every start.
#pragma once

#include "platform/StatusServer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace hv {

class StatusBackend {
public:
    virtual ~StatusBackend() = default;
    virtual bool Listen(const std::string& address, uint16_t port, std::string* why) = 0;
    virtual uint16_t Port() const = 0;
    virtual std::string Url() const = 0;
    virtual int Connections() const = 0;
};

// The module's entry point: a server of the page and the status, which
// writes its console lines through `console`.
using ConsoleLineFn = void (*)(const std::string&);
using MakeStatusBackendFn = StatusBackend* (*)(std::string page, std::function<std::string()> status,
                                               StatusServerLimits limits, ConsoleLineFn console);
inline constexpr const char* kStatusModule = "modules/libhvstatus.so"; // in the program's directory
inline constexpr const char* kMakeStatusBackend = "hv_make_status_backend";

} // namespace hv
