// Control surface of the stand-in interop assembly, for tests (C++ through
// dlsym, Python through ctypes.PyDLL so that the interpreter lock stays held
// while callbacks run). Not part of the contract.
//
//   int64_t standin_live_handles()        handles handed out and not yet freed
//   int64_t standin_bad_frees()           FreeInstance calls on null, unknown or freed handles
//   int64_t standin_bad_uses()            members called with a handle that is not live
//   void* standin_new_handle(const char* type_name)
//                                         a new live handle to a fresh object of that .NET type
//                                         (null: "System.Object"); release it through FreeInstance
//   int32_t standin_is_live_handle(void* handle)   1 when live
//   const char* standin_registration_order()
//                                         ExchangeHost slots of the Set... calls in call order,
//                                         then "InitServices", joined by ',' ("" before any)
//   const void* standin_registered_callback(int32_t slot)
//                                         what the ExchangeHost slot 1..10 registered, or null
//   void standin_raise_net_exception(const char* type_name, const char* message)
//                                         raises a .NET exception into Python through the
//                                         exception callback (nulls pass null references)
//   int32_t standin_format_pending_error(char* buffer, int32_t size)
//                                         calls the catch-and-clear callback; on 0 writes its
//                                         text as NUL-terminated UTF-8 (cut to size - 1 bytes at
//                                         a character boundary), releases the owner and returns
//                                         0; otherwise returns the callback's result, or -2 when
//                                         none is registered

#include <string>

#include "interop.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop {

namespace {

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {  // lone surrogates included: text crosses intact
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

// A view of a Python string as UTF-8: one code point per unit of its width.
std::string view_to_utf8(const inkmere::contract::PyStrView& view) {
    std::string out;
    if (view.length <= 0 || view.data == nullptr) return out;
    for (int32_t i = 0; i < view.length; ++i) {
        uint32_t cp = 0;
        switch (view.width) {
            case 1: cp = static_cast<const uint8_t*>(view.data)[i]; break;
            case 2: cp = static_cast<const uint16_t*>(view.data)[i]; break;
            case 4: cp = static_cast<const uint32_t*>(view.data)[i]; break;
            default: return out;
        }
        append_utf8(out, cp > 0x10FFFF ? 0xFFFD : cp);
    }
    return out;
}

void copy_cut(const std::string& text, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return;
    size_t n = text.size();
    if (n > static_cast<size_t>(size - 1)) {
        n = static_cast<size_t>(size - 1);
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    text.copy(buffer, n);
    buffer[n] = '\0';
}

}  // namespace

}  // namespace standin::interop

using namespace standin::interop;

STANDIN_EXPORT int64_t standin_live_handles() { return live_handle_count(); }
STANDIN_EXPORT int64_t standin_bad_frees() { return bad_free_count(); }
STANDIN_EXPORT int64_t standin_bad_uses() { return bad_use_count(); }

STANDIN_EXPORT void* standin_new_handle(const char* type_name) {
    try {
        return new_handle(std::make_shared<NetObject>(type_name ? type_name : "System.Object"));
    } catch (...) {
        return nullptr;
    }
}

STANDIN_EXPORT int32_t standin_is_live_handle(void* handle) { return object_of(handle) ? 1 : 0; }

STANDIN_EXPORT const char* standin_registration_order() { return registration_order(); }

STANDIN_EXPORT const void* standin_registered_callback(int32_t slot) {
    const auto& r = callbacks();
    switch (slot) {
        case 1: return reinterpret_cast<const void*>(r.raise_proxy_error);
        case 2: return reinterpret_cast<const void*>(r.format_pending_error);
        case 3: return reinterpret_cast<const void*>(r.new_u16_string);
        case 4: return reinterpret_cast<const void*>(r.new_str_from_utf16);
        case 5: return reinterpret_cast<const void*>(r.new_str_from_utf16_unraisable);
        case 6: return reinterpret_cast<const void*>(r.new_bytearray);
        case 7: return r.obj_api;
        case 8: return r.static_callbacks;
        case 9: return r.generic_callbacks;
        case 10: return r.dispatch_table;
        default: return nullptr;
    }
}

STANDIN_EXPORT void standin_raise_net_exception(const char* type_name, const char* message) {
    raise_exception(type_name, message);
}

STANDIN_EXPORT int32_t standin_format_pending_error(char* buffer, int32_t size) {
    auto format = callbacks().format_pending_error;
    if (format == nullptr) return -2;
    PyObject* owner = nullptr;
    inkmere::contract::PyStrView view{-1, 1, nullptr};
    int32_t result = format(&owner, &view);
    if (result != 0) return result;
    try {
        copy_cut(view_to_utf8(view), buffer, size);
    } catch (...) {
        copy_cut(std::string(), buffer, size);
    }
    release(owner);
    return 0;
}
