// The runtime's interned names: created once at start-up, never released,
// read as borrowed references. Readers may rely on every slot being filled:
// start-up ends with an ImportError before anything reads an empty slot.
#pragma once

#include "runtime/core/python.h"

namespace inkmere::runtime {

struct InternedNames {
    // Python file objects used as .NET streams.
    PyObject* write;
    PyObject* readinto;
    PyObject* seek;
    PyObject* flush;
    PyObject* close;
    PyObject* closed;
    PyObject* readable;
    PyObject* writable;
    PyObject* seekable;
    PyObject* tell;
    PyObject* truncate;
    // Type markers and the attributes .NET asks classes for.
    PyObject* ardvel_clr_host;
    PyObject* mirvex_handle;
    PyObject* ardvel_clr_castable_obj;
    PyObject* type_of;
    PyObject* mirvex_asserttp;
    PyObject* mirvex_gettpextrabind;
    PyObject* mirvex_gettpextratie;
    // Modules imported by name.
    PyObject* enum_module;
    PyObject* uuid_module;
    PyObject* decimal_module;
    PyObject* io_module;
    PyObject* datetime_module;
    PyObject* os_path_module;
    PyObject* builtins_module;
    PyObject* velmor_module;
    // Standard types and functions.
    PyObject* EnumType;
    PyObject* IntEnum;
    PyObject* IntFlag;
    PyObject* UUID;
    PyObject* Decimal;
    PyObject* DecimalTuple;
    PyObject* datetime_type;
    PyObject* timezone;
    PyObject* RawIOBase;
    PyObject* BufferedIOBase;
    PyObject* BytesAsStream;
    PyObject* super_name;
    // Attributes of standard values.
    PyObject* bytes_le;
    PyObject* exponent;
    PyObject* sign;
    PyObject* digits;
    PyObject* as_tuple;
    PyObject* tzinfo;
    PyObject* utcoffset;
    PyObject* utc;
    // List methods.
    PyObject* extend;
    PyObject* pop;
    PyObject* clear;
    PyObject* remove;
    PyObject* index;
    // os.path functions.
    PyObject* dirname;
    PyObject* join;
    // Error formatting.
    PyObject* format_exception;
    PyObject* format_exception_only;
    PyObject* FormatCallbackException;
    PyObject* unknown;
    PyObject* qualname;
    PyObject* empty;
    // Version attributes.
    PyObject* VERSION;
    PyObject* BACKWARD_COMPATIBILITY_THRESHOLD;
    // Special methods forwarded to super.
    PyObject* repr;
    PyObject* hash;
    PyObject* lt;
    PyObject* le;
    PyObject* eq;
    PyObject* ne;
    PyObject* gt;
    PyObject* ge;
    PyObject* init;
};

inline InternedNames interned{};

// Fills every empty slot of `interned`. False with the error set when a
// name cannot be created; the slots filled so far stay, and a later call
// fills the rest.
bool intern_runtime_names() noexcept;

// Stores `value` (a new reference, consumed on every path) as the result of
// an out-argument list: replaces item 0, or appends to an empty list.
int set_out_list_value(PyObject* list, PyObject* value) noexcept;

}  // namespace inkmere::runtime
