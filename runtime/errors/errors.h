// Chained errors, the start-up ImportErrors, the arity check and the two
// exception bridges that .NET calls.
#pragma once

#include "runtime/core/python.h"

#include <cstdarg>
#include <cstdint>

#include "inkmere/contract/values.h"

namespace inkmere::runtime {

// Sets `type` with a PyErr_Format message; a pending exception becomes its
// __cause__ and __context__ (with its traceback attached). With nothing
// pending the new exception stands alone.
void raise_chained(PyObject* type, const char* format, ...) noexcept;
void raise_chained_v(PyObject* type, const char* format, va_list args) noexcept;

// The start-up and registration errors. Each chains onto a pending error.
void raise_module_init_error(int32_t code, const char* name) noexcept;
void raise_module_init_error_at(int32_t code, const char* name1, const char* name2) noexcept;
void raise_module_load_error(const char* module_name, int32_t code) noexcept;
void raise_type_init_error(int32_t code, const char* type_name) noexcept;
void raise_type_init_error_at(int32_t code, const char* name1, const char* name2) noexcept;
void raise_capsule_import_error(const char* capsule_name) noexcept;

// True (TypeError set) when `given` lies outside [minimum, maximum].
bool check_arg_count(Py_ssize_t given, const char* name, Py_ssize_t minimum, Py_ssize_t maximum) noexcept;

// Called by .NET only. Both references are consumed; null means "<unknown>".
void raise_proxy_error(PyObject* type_name, PyObject* message) noexcept;

// Called by .NET only: formats and clears the pending exception. 0 with the
// text's owner in *owner and its view in *view; -1 otherwise. The indicator
// is clear on return.
int32_t format_pending_error(PyObject** owner, contract::PyStrView* view) noexcept;

// Sets `type` with a host text (UTF-8; undecodable bytes replaced).
void set_error_from_text(PyObject* type, const char* text, size_t length) noexcept;

}  // namespace inkmere::runtime
