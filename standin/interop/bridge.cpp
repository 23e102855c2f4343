// What Python registered with the ExchangeHost, and the ways the assembly
// uses it: strings through the object callbacks, exceptions through the
// exception callback.

#include <mutex>

#include "interop.h"

namespace standin::interop {

namespace {

struct RegistrationLog {
    std::mutex lock;
    std::string text;
};

RegistrationLog& registration_log() {
    static RegistrationLog* log = new RegistrationLog();
    return *log;
}

}  // namespace

Callbacks& callbacks() {
    static Callbacks registered;
    return registered;
}

void record_registration(std::string_view entry) noexcept {
    auto& log = registration_log();
    std::lock_guard guard(log.lock);
    try {
        if (!log.text.empty()) log.text += ',';
        log.text += entry;
    } catch (...) {
    }
}

const char* registration_order() noexcept {
    auto& log = registration_log();
    std::lock_guard guard(log.lock);
    return log.text.c_str();
}

PyObject* new_str(const char* utf8) noexcept {
    const auto* api = callbacks().obj_api;
    if (utf8 == nullptr || api == nullptr || api->intern_utf8 == nullptr) return nullptr;
    return api->intern_utf8(utf8);
}

void release(PyObject* object) noexcept {
    const auto* api = callbacks().obj_api;
    if (object != nullptr && api != nullptr && api->decref != nullptr) api->decref(object);
}

bool raise_exception(const char* type_name, const char* message) noexcept {
    auto raise = callbacks().raise_proxy_error;
    if (raise == nullptr) return false;
    raise(new_str(type_name), new_str(message));  // consumes both
    return true;
}

}  // namespace standin::interop
