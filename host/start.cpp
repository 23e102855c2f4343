#include <exception>
#include <new>

#include "binding.h"
#include "clr_host.h"

namespace inkmere::host {

namespace {
// A host start that failed once is not tried again: the host may be half
// started, and binding against it is never safe. Every later call gets the
// first failure's text.
std::optional<std::string>& failed_start() {
    static std::optional<std::string> text;
    return text;
}

std::string text_of_current_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error while starting the .NET Core host";
    }
}
}  // namespace

std::optional<std::string> start_and_register(const char* assembly_name, bool debug,
                                              const NativeString& vendor_suffix,
                                              const CallbackRegistration& callbacks) {
    try {
        auto& remembered = failed_start();
        if (remembered) return remembered;
        try {
            get_host(debug, vendor_suffix);
        } catch (...) {
            remembered = text_of_current_exception();
            return remembered;
        }

        ExchangeHostRecord& exchange = exchange_host();
        if (!bind_exchange_host(exchange, assembly_name)) return exchange.failure_text;
        register_callbacks(exchange, callbacks);
        init_services();  // its status is not part of the start

        const ObjectHostRecord& objects = object_host();
        if (objects.failed) return objects.failure_text;
        return std::nullopt;
    } catch (...) {
        try {
            return text_of_current_exception();
        } catch (...) {
            return std::string();  // still a failure, even without its text
        }
    }
}

}  // namespace inkmere::host
