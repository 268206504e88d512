// StatusServer in the program: the server on the toolkit's HTTP server is
// the module modules/libhvstatus.so in the program's directory, loaded by the
// first Listen (see StatusBackend.h).
#include "platform/StatusServer.h"

#include "common/core/Console.h"
#include "platform/Platform.h"
#include "platform/web/StatusBackend.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace hv {

namespace {

void WriteConsoleLine(const std::string& text) { ConsoleLine(text); }

// The module's entry point, loaded once for the program's life (the module
// is never unloaded: the toolkit keeps things of it until the exit); null,
// with the reason in `why`, when it cannot be loaded.
MakeStatusBackendFn LoadModule(std::string& why) {
    static std::once_flag once;
    static MakeStatusBackendFn make = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        // In the directory of the program's own file, whatever directory it
        // was started from and whatever link led to it.
        char self[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) {
            failure = "the program's own directory is not known";
            return;
        }
        std::string path(self, size_t(n));
        path = path.substr(0, path.rfind('/') + 1) + kStatusModule;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* e = ::dlerror();
            failure = e ? e : path + ": cannot be loaded";
            return;
        }
        make = reinterpret_cast<MakeStatusBackendFn>(::dlsym(module, kMakeStatusBackend));
        if (!make)
            failure = path + ": no " + kMakeStatusBackend;
    });
    why = failure;
    return make;
}

} // namespace

struct StatusServer::Impl {
    std::string page;
    std::function<std::string()> status;
    StatusServerLimits limits;
    std::unique_ptr<StatusBackend> backend; // once listening
};

StatusServer::StatusServer(std::string page, std::function<std::string()> status, StatusServerLimits limits)
    : impl_(std::make_unique<Impl>()) {
    EnsureWindowSystem();
    impl_->page = std::move(page);
    impl_->status = std::move(status);
    impl_->limits = limits;
}

StatusServer::~StatusServer() = default;

bool StatusServer::Listen(const std::string& address, uint16_t port, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    if (impl_->backend)
        return impl_->backend->Listen(address, port, why); // says it is listening already
    std::string reason;
    MakeStatusBackendFn make = LoadModule(reason);
    if (!make)
        return fail("the status server cannot be loaded: " + reason);
    std::unique_ptr<StatusBackend> backend(make(impl_->page, impl_->status, impl_->limits, &WriteConsoleLine));
    if (!backend->Listen(address, port, why))
        return false;
    impl_->backend = std::move(backend);
    return true;
}

uint16_t StatusServer::Port() const { return impl_->backend ? impl_->backend->Port() : 0; }

std::string StatusServer::Url() const { return impl_->backend ? impl_->backend->Url() : std::string(); }

int StatusServer::Connections() const { return impl_->backend ? impl_->backend->Connections() : 0; }

} // namespace hv
