// What Python registered with the ExchangeHost, and the ways the assembly
// uses it: strings through the object callbacks, exceptions through the
// exception callback.

#include <mutex>

#include "interop.h"

namespace standin::interop {

namespace {

// Keeps the callbacks registered from Python in one process-wide record and turns native text and
// errors into calls on them. A mutex-guarded log notes the order of registrations. The string and
// exception helpers read the record at each call and test the callback they need, so before
// registration they return null or false or do nothing. The code point helpers convert a Python
// string view to UTF-16, and single code points to UTF-8.
struct RegistrationLog {
    std::mutex lock;
    std::string text;
};

RegistrationLog& registration_log() {
    static RegistrationLog* log = new RegistrationLog();
    return *log;
}

}  // namespace

// Hands out the shared record itself, without a lock; registrations and readers use the same
// object.
Callbacks& callbacks() {
    static Callbacks registered;
    return registered;
}

// Joins entries with commas: "a" then "b" gives "a,b". An entry that finds no memory is dropped,
// as nothing may leave a noexcept function.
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

// Accepts null and a missing callback, so cleanup paths need no test of their own.
void release(PyObject* object) noexcept {
    const auto* api = callbacks().obj_api;
    if (object != nullptr && api != nullptr && api->decref != nullptr) api->decref(object);
}

// False means no callback took the error, so no Python error was raised.
bool raise_exception(const char* type_name, const char* message) noexcept {
    auto raise = callbacks().raise_proxy_error;
    if (raise == nullptr) return false;
    raise(new_str(type_name), new_str(message));  // consumes both
    return true;
}

bool raise_exception(const char* type_name, std::u16string_view message) noexcept {
    const auto& registered = callbacks();
    if (registered.raise_proxy_error == nullptr) return false;
    PyObject* text = nullptr;  // the callback says "<unknown>" for a text it did not get
    // The size test keeps the narrowing to int32 below from overflowing.
    if (registered.new_str_from_utf16 != nullptr && message.size() <= INT32_MAX) {
        text = registered.new_str_from_utf16(message.data(), static_cast<int32_t>(message.size()));
    }
    registered.raise_proxy_error(new_str(type_name), text);  // consumes both
    return true;
}

// Width is the bytes per stored unit: 1, 2, otherwise 4. The index is not checked; callers stay
// below view.length.
uint32_t code_point_at(const inkmere::contract::PyStrView& view, int32_t i) {
    switch (view.width) {
        case 1: return static_cast<const uint8_t*>(view.data)[i];
        case 2: return static_cast<const uint16_t*>(view.data)[i];
        default: return static_cast<const uint32_t*>(view.data)[i];
    }
}

// Example: 0x20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Example: 0x1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
void append_utf16(std::u16string& out, uint32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

std::u16string utf16_of(const inkmere::contract::PyStrView& view) {
    std::u16string out;
    out.reserve(static_cast<size_t>(view.length));
    // Code points from 0x10000 up add two units, so the result can outgrow the reserved length.
    for (int32_t i = 0; i < view.length; ++i) append_utf16(out, code_point_at(view, i));
    return out;
}

}  // namespace standin::interop
