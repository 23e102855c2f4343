/*
 * Starts the host with the runtime's builders and callback tables and turns whatever goes wrong
 * into a Python error. A failure the host reports comes back as text, while an exception is caught
 * here because the function is noexcept. Dispatchers and element accessors have to be installed
 * before this call, since it hands their tables over.
 */
#include "runtime/callbacks/registration.h"

#include <optional>
#include <string>

#include "inkmere/host/host_api.h"
#include "runtime/callbacks/builders.h"
#include "runtime/callbacks/tables.h"
#include "runtime/errors/errors.h"

namespace inkmere::runtime {

int start_host_and_register(const char* assembly_name, bool debug, const char* vendor_suffix) noexcept {
    try {
        // Filled by position, so the order here must be the member order of CallbackRegistration.
        const host::CallbackRegistration callbacks = {
            raise_proxy_error,
            format_pending_error,
            new_u16_string,
            new_str_from_utf16,
            new_str_from_utf16_unraisable,
            new_bytearray,
            obj_api_callbacks(),
            static_callbacks(),
            generic_callbacks(),
            py_to_cs_dispatch_table(),
        };
        std::optional<std::string> failure =
            host::start_and_register(assembly_name, debug, host::NativeString(vendor_suffix), callbacks);
        if (!failure) return 0;
        set_error_from_text(PyExc_TypeError, failure->data(), failure->size());
        return -1;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        // The host reports its failures as text; anything thrown anyway is
        // still a failed start.
        PyErr_SetString(PyExc_TypeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_TypeError, "the host start failed");
    }
    return -1;
}

}  // namespace inkmere::runtime
