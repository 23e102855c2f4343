// The dispatchers through which .NET calls a Python implementation of a
// callback interface: each builds the Python arguments from the .NET ones,
// calls the method by its interned name with them by position, and leaves
// every reference it made (arguments, then the return value) in the
// caller's DispatchOut for .NET to release. What converting the values it
// hands back kept (the owner of a handle read out of a safe handle) joins
// the return value in its slot, so that it lives as long as the record.
//
// One template serves every entry: Dispatcher<Name, R, A...> over argument
// kinds A (how a .NET argument becomes a Python object, and how it is
// released when an earlier one failed) and a result kind R.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "bindings/interfaces/interface_type.h"
#include "bindings/templates/kinds.h"
#include "inkmere/contract/dispatch.h"
#include "module/startup/enum_bindings.h"
#include "module/names/generated_names.h"
#include "runtime/callbacks/value_callbacks.h"
#include "runtime/interop/streams.h"
#include "runtime/wrappers/call_keep.h"

namespace inkmere::bindings {

using contract::PyStrView;

// ---- argument kinds ----------------------------------------------------------------
// build takes the argument over (and releases it itself when it fails: null
// with the error set); release drops an argument that no step has taken.

// A stream: the lent Python object itself, the owned one as it is, None for
// a null handle, a stream wrapper over any other handle. .NET always passes
// a record: None is a null handle in it, so a missing record is an error.
struct StreamArg {
    using Native = const ObjectRef*;
    static PyObject* build(Native ref) noexcept {
        if (ref == nullptr) {
            if (PyErr_Occurred() == nullptr) {
                PyErr_SetString(PyExc_RuntimeError, "a stream argument of the callback is missing");
            }
            return nullptr;
        }
        return runtime::stream_ref_to_object(*ref);
    }
    static void release(Native ref) noexcept {
        if (ref != nullptr) runtime::release_object_ref(*ref);
    }
};

// A class or array handle, wrapped by Build (None for a null handle).
template <PyObject* (*Build)(NetHandle) noexcept>
struct HandleArg {
    using Native = NetHandle;
    static PyObject* build(Native handle) noexcept { return Build(handle); }
    static void release(Native handle) noexcept { runtime::release_handle(handle); }
};

// A str that .NET built; its reference passes on. Null means .NET failed to
// build it, which must have left an error.
struct TextArg {
    using Native = PyObject*;
    static PyObject* build(Native text) noexcept {
        if (text == nullptr && PyErr_Occurred() == nullptr) {
            PyErr_SetString(PyExc_RuntimeError, "a text argument of the callback is missing");
        }
        return text;
    }
    static void release(Native text) noexcept { Py_XDECREF(text); }
};

// A bytes-like object that .NET built (font data); as a text.
struct BlobArg {
    using Native = PyObject*;
    static PyObject* build(Native blob) noexcept {
        if (blob == nullptr && PyErr_Occurred() == nullptr) {
            PyErr_SetString(PyExc_RuntimeError, "a bytes argument of the callback is missing");
        }
        return blob;
    }
    static void release(Native blob) noexcept { Py_XDECREF(blob); }
};

struct IntArg {
    using Native = int32_t;
    static PyObject* build(Native value) noexcept { return PyLong_FromLong(value); }
    static void release(Native) noexcept {}
};

struct DoubleArg {
    using Native = double;
    static PyObject* build(Native value) noexcept { return PyFloat_FromDouble(value); }
    static void release(Native) noexcept {}
};

// A datetime.datetime that .NET built: handled as a text is.
struct DateTimeArg {
    using Native = PyObject*;
    static PyObject* build(Native value) noexcept {
        if (value == nullptr && PyErr_Occurred() == nullptr) {
            PyErr_SetString(PyExc_RuntimeError, "a date-time argument of the callback is missing");
        }
        return value;
    }
    static void release(Native value) noexcept { Py_XDECREF(value); }
};

// A 32-bit flag that becomes a bool.
struct BoolArg {
    using Native = int32_t;
    static PyObject* build(Native value) noexcept { return runtime::new_ref(value != 0 ? Py_True : Py_False); }
    static void release(Native) noexcept {}
};

// A 32-bit value that becomes the member of enumeration E.
template <module::EnumIndex E>
struct EnumArg {
    using Native = int32_t;
    static PyObject* build(Native value) noexcept { return module::enum_member(E, value); }
    static void release(Native) noexcept {}
};

// An out-parameter list: the dispatcher makes a one-element list holding
// None for the implementation to fill; after the call its element 0 goes
// into .NET's value record as a variant. The list in its slot keeps the
// element alive while .NET reads it, so the conversion (which can run
// Python code) must leave it there. An emptied list fails with IndexError.
struct OutListArg {
    using Native = ObjectRef*;
    static PyObject* build(Native location) noexcept {
        if (location == nullptr) {
            if (PyErr_Occurred() == nullptr) {
                PyErr_SetString(PyExc_RuntimeError, "a value record of the callback is missing");
            }
            return nullptr;
        }
        PyObject* list = PyList_New(1);
        if (list != nullptr) PyList_SET_ITEM(list, 0, runtime::new_ref(Py_None));
        return list;
    }
    static void release(Native) noexcept {}
    static bool after(PyObject* list, Native location) noexcept {
        runtime::Ref element = runtime::Ref::borrow(PyList_GetItem(list, 0));  // IndexError when emptied
        if (!element || runtime::convert_variant(element.get(), location) == 0) return false;
        return runtime::list_still_holds(list, 0, element.get());
    }
};

// ---- result kinds -------------------------------------------------------------------
// A kind with a Location converts the returned object into it.

struct NoResult {};

template <class L, int (*Convert)(PyObject*, void*) noexcept>
struct ConvertedResult {
    using Location = L;
    static int convert(PyObject* result, Location* location) noexcept { return Convert(result, location); }
};

using BoolResult = ConvertedResult<int32_t, runtime::convert_bool>;
// A view into the returned str (None: the null string), valid while the
// result stays in its DispatchOut slot.
using TextResult = ConvertedResult<PyStrView, runtime::convert_string>;
// The returned stream: a lent Python object or the handle of a bound one.
using StreamResult = ConvertedResult<ObjectRef, runtime::convert_stream>;
template <int (*Convert)(PyObject*, void*) noexcept>
using ArrayResult = ConvertedResult<ObjectRef, Convert>;
template <class T>
using ClassResult = ConvertedResult<NetHandle, convert_class<T>>;
using IntResult = ConvertedResult<int32_t, runtime::convert_int32>;
// The drawing sibling's Color (None refused), as its reference.
using ColorResult = ConvertedResult<ObjectRef, runtime::convert_Color>;

// An implementation of interface I (None: a null reference; a Python one
// lent), by the interface's converter.
template <class I>
struct InterfaceResult {
    using Location = ObjectRef;
    static int convert(PyObject* result, Location* location) noexcept { return convert_interface<I>(result, location); }
};

// A member of enumeration E (or of a subclass), written as its 32-bit value.
template <module::EnumIndex E>
struct EnumResult {
    using Location = int32_t;
    static int convert(PyObject* result, Location* location) noexcept {
        return module::convert_enum_arg<E>(result, location);
    }
};

// ---- the dispatcher -------------------------------------------------------------------

template <module::GeneratedName Name, class R, class... A>
struct Dispatcher {
    static constexpr std::size_t kArgs = sizeof...(A);
    using Out = contract::DispatchOut<kArgs + 1>;

    // Builds the arguments into their slots, in order; after a failed one
    // the later arguments are released and false is returned.
    template <std::size_t... I>
    static bool build([[maybe_unused]] Out* out, std::index_sequence<I...>, typename A::Native... args) noexcept {
        bool failed = false;
        (
            [&] {
                if (failed) {
                    A::release(args);
                    return;
                }
                PyObject* object = A::build(args);
                if (object == nullptr) failed = true;
                else out->slots[I] = object;
            }(),
            ...);
        return !failed;
    }

    // The method called with the built arguments; its result stored in the
    // last slot (before anything converts it). Null when the call failed.
    template <std::size_t... I>
    static PyObject* call(PyObject* impl, Out* out, std::index_sequence<I...>) noexcept {
        PyObject* result = PyObject_CallMethodObjArgs(impl, module::generated_names[Name], out->slots[I]..., nullptr);
        if (result != nullptr) out->slots[kArgs] = result;
        return result;
    }

    // The argument kinds that read back what the implementation left in
    // their object (an out-parameter list), in order.
    template <class K>
    static bool after_one(PyObject* object, typename K::Native native) noexcept {
        if constexpr (requires { K::after(object, native); }) return K::after(object, native);
        else return true;
    }
    template <std::size_t... I>
    static bool after([[maybe_unused]] Out* out, std::index_sequence<I...>, typename A::Native... args) noexcept {
        return (after_one<A>(out->slots[I], args) && ...);
    }

    static int32_t without_result(PyObject* impl, typename A::Native... args, Out* out) noexcept {
        constexpr auto indexes = std::index_sequence_for<A...>{};
        if (!build(out, indexes, args...)) return 0;
        return call(impl, out, indexes) != nullptr ? 1 : 0;
    }

    template <class Q = R>
    static int32_t with_result(PyObject* impl, typename A::Native... args, typename Q::Location* location,
                               Out* out) noexcept {
        constexpr auto indexes = std::index_sequence_for<A...>{};
        runtime::EntryKeep keep;  // what converting the results keeps goes with the record
        if (!build(out, indexes, args...)) return 0;
        PyObject* result = call(impl, out, indexes);
        if (result == nullptr) return 0;
        if (!after(out, indexes, args...)) return 0;
        if (Q::convert(result, location) == 0) return 0;
        return keep.hold_with(out->slots[kArgs]) ? 1 : 0;
    }
};

// The entry's function, by whether the method has a result.
template <module::GeneratedName Name, class R, class... A>
constexpr contract::CallbackEntry dispatcher_entry() noexcept {
    if constexpr (std::is_same_v<R, NoResult>) {
        return reinterpret_cast<contract::CallbackEntry>(&Dispatcher<Name, R, A...>::without_result);
    } else {
        return reinterpret_cast<contract::CallbackEntry>(&Dispatcher<Name, R, A...>::template with_result<R>);
    }
}

// ---- attribute dispatchers ------------------------------------------------------------
// A property of a Python implementation: the getter's entry reads the
// attribute of the interned name and converts it into .NET's location, the
// setter's builds the value and sets the attribute. Either leaves the value
// in the one slot of its DispatchOut.

template <module::GeneratedName Name, class R>
struct AttributeGet {
    using Out = contract::DispatchOut<1>;
    static int32_t get(PyObject* impl, typename R::Location* location, Out* out) noexcept {
        runtime::EntryKeep keep;
        PyObject* value = PyObject_GetAttr(impl, module::generated_names[Name]);
        if (value == nullptr) return 0;
        out->slots[0] = value;
        if (R::convert(value, location) == 0) return 0;
        return keep.hold_with(out->slots[0]) ? 1 : 0;
    }
};

template <module::GeneratedName Name, class A>
struct AttributeSet {
    using Out = contract::DispatchOut<1>;
    // A missing value (a text .NET did not build) fails: it never reaches
    // the attribute as a deletion.
    static int32_t set(PyObject* impl, typename A::Native native, Out* out) noexcept {
        PyObject* value = A::build(native);
        if (value == nullptr) return 0;
        out->slots[0] = value;
        return PyObject_SetAttr(impl, module::generated_names[Name], value) == 0 ? 1 : 0;
    }
};

template <module::GeneratedName Name, class R>
constexpr contract::CallbackEntry attribute_get_entry() noexcept {
    return reinterpret_cast<contract::CallbackEntry>(&AttributeGet<Name, R>::get);
}

template <module::GeneratedName Name, class A>
constexpr contract::CallbackEntry attribute_set_entry() noexcept {
    return reinterpret_cast<contract::CallbackEntry>(&AttributeSet<Name, A>::set);
}

}  // namespace inkmere::bindings
