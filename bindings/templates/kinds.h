// Value kinds: how one Python argument becomes the native value a delegate
// takes, and how a delegate's native result becomes a Python object.
//
// A parameter kind P has
//   Storage                what its "O&" converter writes (zero-initialised per attempt)
//   convert(obj, void*)    the converter, 1 or 0 with an error set
//   quiet                  null, or the converter's quiet form: 1 converted, 0 when the
//                          value is not of the kind (no error set, nothing acquired),
//                          -1 with an error set; overload attempts refuse with it cheaply
//   pass(Storage&)         the native argument
//   release(Storage&)      frees what the converter acquired (buffers, replacement objects)
// A result kind R has
//   Native                 what the delegate returns (void for out-record results)
//   build(Native)          a new reference, or null with an error set
//   kOutRecord             true when the result comes back in an ObjectRef passed last
#pragma once

#include <cstdint>

#include "inkmere/contract/buffers.h"
#include "inkmere/contract/dates.h"
#include "inkmere/contract/values.h"
#include "module/startup/enum_bindings.h"
#include "runtime/convert/datetime.h"
#include "runtime/convert/scalars.h"
#include "runtime/convert/sequences.h"
#include "runtime/convert/variant.h"
#include "runtime/core/python.h"
#include "runtime/interop/lists.h"
#include "runtime/interop/streams.h"
#include "runtime/names/interned_names.h"
#include "runtime/siblings/marshal.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::bindings {

using contract::NetHandle;
using contract::ObjectRef;
using Converter = int (*)(PyObject*, void*) noexcept;

// Whether a kind's quiet converter Q is given (told by the template
// argument itself, not by comparing a function's address).
template <Converter Q>
inline constexpr bool kHasQuiet = true;
template <>
inline constexpr bool kHasQuiet<nullptr> = false;

// ---- parameters ----------------------------------------------------------------

// A kind whose converter writes its native value directly.
template <class T, Converter C, Converter Q = nullptr>
struct ByValue {
    using Storage = T;
    using Native = T;
    static constexpr Converter convert = C;
    static constexpr Converter quiet = Q;
    static constexpr bool has_quiet = kHasQuiet<Q>;
    static Native pass(Storage& s) noexcept { return s; }
    static void release(Storage&) noexcept {}
};

// A kind handed to .NET by the address of what the converter wrote.
template <class T, Converter C, Converter Q = nullptr>
struct ByAddress {
    using Storage = T;
    using Native = const T*;
    static constexpr Converter convert = C;
    static constexpr Converter quiet = Q;
    static constexpr bool has_quiet = kHasQuiet<Q>;
    static Native pass(Storage& s) noexcept { return &s; }
    static void release(Storage&) noexcept {}
};

// Quiet forms of the converters that refuse by the value's type alone.
inline int quiet_bool(PyObject* object, void* out) noexcept {
    if (!PyBool_Check(object)) return 0;
    *static_cast<int32_t*>(out) = object == Py_True ? 1 : 0;
    return 1;
}
inline int quiet_string(PyObject* object, void* out) noexcept {
    if (object != Py_None && !PyUnicode_Check(object)) return 0;
    return runtime::convert_string(object, out) != 0 ? 1 : -1;
}

// The plain built-in values (exactly these types): never a stream, a file
// object, a buffer of bytes, a list to lend or a bound object, so every
// converter below refuses them by their type alone.
inline bool plain_value(PyObject* object) noexcept {
    return PyUnicode_CheckExact(object) || PyLong_CheckExact(object) || PyBool_Check(object) ||
           PyFloat_CheckExact(object) || PyList_CheckExact(object) || PyTuple_CheckExact(object) ||
           PyDict_CheckExact(object) || PyBytes_CheckExact(object) || PyByteArray_CheckExact(object);
}
inline int quiet_stream(PyObject* object, void* out) noexcept {
    if (plain_value(object)) return 0;
    return runtime::convert_stream(object, out) != 0 ? 1 : -1;
}
// Texts and numbers are no list or enumerable to lend (a str never splits).
template <Converter C>
int quiet_array(PyObject* object, void* out) noexcept {
    if (PyUnicode_CheckExact(object) || PyLong_CheckExact(object) || PyBool_Check(object) ||
        PyFloat_CheckExact(object) || PyBytes_CheckExact(object) || PyByteArray_CheckExact(object))
        return 0;
    return C(object, out) != 0 ? 1 : -1;
}

using BoolP = ByValue<int32_t, runtime::convert_bool, quiet_bool>;
using IntP = ByValue<int32_t, runtime::convert_int32>;
using Int16P = ByValue<int16_t, runtime::convert_int16>;
using Int64P = ByValue<int64_t, runtime::convert_int64>;
using ByteP = ByValue<uint8_t, runtime::convert_uint8>;
using DoubleP = ByValue<double, runtime::convert_double>;
using FloatP = ByValue<float, runtime::convert_float>;
using CharP = ByValue<uint16_t, runtime::convert_char>;
using DateTimeP = ByValue<contract::NetDateTime, runtime::convert_datetime>;
using TimeSpanP = ByValue<contract::NetTimeSpan, runtime::convert_timespan>;
using StrP = ByAddress<contract::PyStrView, runtime::convert_string, quiet_string>;
using GuidP = ByAddress<contract::NetGuid, runtime::convert_guid>;
using StreamP = ByAddress<ObjectRef, runtime::convert_stream, quiet_stream>;
using ObjectP = ByAddress<ObjectRef, runtime::convert_variant>;
using ColorP = ByAddress<ObjectRef, runtime::convert_Color>;
using SizeP = ByAddress<ObjectRef, runtime::convert_Size>;
using PointP = ByAddress<ObjectRef, runtime::convert_Point>;
using PointFP = ByAddress<ObjectRef, runtime::convert_PointF>;
using RectangleFP = ByAddress<ObjectRef, runtime::convert_RectangleF>;
template <Converter C>
using ArrayP = ByAddress<ObjectRef, C, quiet_array<C>>;

struct BytesP {
    struct Storage {
        Py_buffer buffer;
        contract::BytesView view;
    };
    using Native = const contract::BytesView*;
    static int convert(PyObject* object, void* out) noexcept {
        auto* s = static_cast<Storage*>(out);
        s->view.buffer = &s->buffer;
        return runtime::convert_bytes(object, &s->view);
    }
    // bytes and bytearray export a buffer; the other plain values do not.
    static int quiet(PyObject* object, void* out) noexcept {
        if (plain_value(object) && !PyBytes_CheckExact(object) && !PyByteArray_CheckExact(object)) return 0;
        return convert(object, out) != 0 ? 1 : -1;
    }
    static constexpr bool has_quiet = true;
    static Native pass(Storage& s) noexcept { return &s.view; }
    static void release(Storage& s) noexcept { runtime::release_bytes_view(&s.view); }
};

// An out-parameter list (exactly a list): .NET fills the value slot; after
// a call that succeeded the value goes into the list (element 0 replaced,
// else appended), and a value left by a failed call is dropped.
struct OutListP {
    struct Storage {
        PyObject* list;   // borrowed: the argument
        PyObject* value;  // what .NET delivered, owned
    };
    using Native = PyObject**;
    static constexpr Converter quiet = nullptr;
    static constexpr bool has_quiet = false;
    static int convert(PyObject* object, void* out) noexcept {
        return runtime::convert_out_list(object, &static_cast<Storage*>(out)->list);
    }
    static Native pass(Storage& s) noexcept { return &s.value; }
    static bool finish(Storage& s) noexcept {
        PyObject* value = s.value != nullptr ? s.value : runtime::new_ref(Py_None);
        s.value = nullptr;
        return runtime::set_out_list_value(s.list, value) == 0;
    }
    static void release(Storage& s) noexcept { Py_CLEAR(s.value); }
};

struct TypeP {
    using Storage = runtime::TypeArg;
    using Native = NetHandle;
    static constexpr Converter convert = runtime::convert_Type;
    static constexpr Converter quiet = nullptr;
    static constexpr bool has_quiet = false;
    static Native pass(Storage& s) noexcept { return s.handle; }
    static void release(Storage& s) noexcept { Py_CLEAR(s.replacement); }
};

template <module::EnumIndex E>
using EnumP = ByValue<int32_t, module::convert_enum_arg<E>, module::quiet_enum_arg<E>>;

// Class parameters: T is the class's traits (see classes.h).
template <class T>
int convert_class(PyObject* object, void* out) noexcept;
template <class T>
int quiet_class(PyObject* object, void* out) noexcept;
template <class T>
using ClassP = ByValue<NetHandle, convert_class<T>, quiet_class<T>>;

// Interface parameters: the converter is the interface's own.
template <Converter C>
using InterfaceP = ByAddress<ObjectRef, C>;

// ---- results ----------------------------------------------------------------------

struct VoidR {
    using Native = void;
    static constexpr bool kOutRecord = false;
};

template <class T, PyObject* (*Build)(T) noexcept>
struct ValueR {
    using Native = T;
    static constexpr bool kOutRecord = false;
    static PyObject* build(T value) noexcept { return Build(value); }
};

inline PyObject* build_bool(int32_t v) noexcept { return runtime::new_ref(v != 0 ? Py_True : Py_False); }
inline PyObject* build_int(int32_t v) noexcept { return PyLong_FromLong(v); }
inline PyObject* build_int16(int16_t v) noexcept { return PyLong_FromLong(v); }
inline PyObject* build_int64(int64_t v) noexcept { return PyLong_FromLongLong(v); }
inline PyObject* build_byte(uint8_t v) noexcept { return PyLong_FromUnsignedLong(v); }
inline PyObject* build_double(double v) noexcept { return PyFloat_FromDouble(v); }
inline PyObject* build_float(float v) noexcept { return PyFloat_FromDouble(static_cast<double>(v)); }
// A ready object is the Python value .NET built itself.
inline PyObject* build_ready(PyObject* v) noexcept { return v; }

using BoolR = ValueR<int32_t, build_bool>;
using IntR = ValueR<int32_t, build_int>;
using Int16R = ValueR<int16_t, build_int16>;
using Int64R = ValueR<int64_t, build_int64>;
using ByteR = ValueR<uint8_t, build_byte>;
using DoubleR = ValueR<double, build_double>;
using FloatR = ValueR<float, build_float>;
using ReadyR = ValueR<PyObject*, build_ready>;

// A handle result turned into a Python object by a builder that owns it.
template <PyObject* (*Build)(NetHandle) noexcept>
using HandleR = ValueR<NetHandle, Build>;

template <module::EnumIndex E>
PyObject* build_enum(int32_t v) noexcept {
    return module::enum_member(E, v);
}
template <module::EnumIndex E>
using EnumR = ValueR<int32_t, build_enum<E>>;
// An enumeration whose values .NET hands as unsigned bytes.
template <module::EnumIndex E>
PyObject* build_enum_u8(uint8_t v) noexcept {
    return module::enum_member(E, v);
}
template <module::EnumIndex E>
using EnumU8R = ValueR<uint8_t, build_enum_u8<E>>;

// Out-record results: the delegate fills an ObjectRef the caller zeroed.
template <PyObject* (*Build)(const ObjectRef&) noexcept>
struct OutRefR {
    using Native = void;
    static constexpr bool kOutRecord = true;
    static PyObject* build(const ObjectRef& ref) noexcept { return Build(ref); }
};
using StreamR = OutRefR<runtime::stream_ref_to_object>;

// A result's native value that is not built because an error is pending.
template <class T>
void drop_unbuilt(T value) noexcept {
    if constexpr (std::is_same_v<T, NetHandle>) {
        runtime::release_handle(value);
    } else if constexpr (std::is_same_v<T, PyObject*>) {
        Py_XDECREF(value);
    } else {
        (void)value;
    }
}

}  // namespace inkmere::bindings
