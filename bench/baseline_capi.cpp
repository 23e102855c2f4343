// _bench_capi: the call shapes of bench_calls.py written by hand with the
// plain C-API, each converting its arguments and calling the same interop
// member the bound entry point calls (see call_stubs.h). Also times the
// members alone and the steps of a failed overload attempt, in C loops.
//
//   setup(assembly_path, Document, DocumentBuilderOptions)
//   Builder(), Builder(options), Builder(doc), Builder(doc, options)
//       .pop_font()  .write(text)  .bold (rw)  .document  .font
//       .write_varargs(text)  .write_fastcall(text)
//                                   write through METH_VARARGS | METH_KEYWORDS, METH_FASTCALL | METH_KEYWORDS
//       .document_bound             the document made as a bound Document, through its tp_new
//   Font: .name
//   PdfOptions(): .embed_full_fonts (rw)
//   Iterable(bound_collection[, item_type]): iterates as Handle objects, or as
//       instances of the bound item_type made through its tp_new
//   stub_ns(shape, target, n[, arg])   ns for n calls of the member(s) alone
//   step_ns(step, doc, n)              ns for n runs of one step of a failed attempt
//   method_ns(impl, name, arg, result_type, n)
//                                      ns for n C-API calls of a Python method (bench_dispatch.py)
#include <chrono>
#include <string_view>

#include "call_stubs.h"

namespace {

using namespace bench;

// Every object here owns one handle (or none), freed on deallocation.
struct Owner {
    // The handle sits straight after the object head. wrap(), self_handle() and owner_dealloc()
    // reach it by casting to Owner, so any type passed through them must start with these two
    // fields.
    PyObject_HEAD
    NetHandle handle;
};

// Not an Owner for deallocation purposes: the handle belongs to the collection, so
// iterable_dealloc drops references and leaves the handle alone.
struct IterableObject {
    PyObject_HEAD
    NetHandle handle;      // borrowed from `collection`
    PyObject* collection;  // the bound collection, kept alive
    PyObject* item_type;   // a bound type for the items, or null
};

// Starts with the same fields as Owner, which lets wrap() create it and owner_dealloc() free its
// enumerator. Extra fields must go after the handle.
struct IteratorObject {
    PyObject_HEAD
    NetHandle handle;     // the enumerator, owned
    PyObject* item_type;  // as the iterable's
};

void owner_dealloc(PyObject* self) {
    auto* o = reinterpret_cast<Owner*>(self);
    if (o->handle != nullptr) {
        // Deallocation may run while an exception propagates.
        PyObject *type, *value, *traceback;
        // Fetching clears the error indicator, so the .NET call starts with no exception pending.
        PyErr_Fetch(&type, &value, &traceback);
        stubs.free_instance(o->handle);
        o->handle = nullptr;
        // Puts back the exception that was pending on entry and replaces any that the free call
        // may have set, so deallocation can't change which error the caller sees.
        PyErr_Restore(type, value, traceback);
    }
    Py_TYPE(self)->tp_free(self);
}

// The types are static and start out empty. PyInit__bench_capi fills in their slots and readies
// them before any instance can exist.
PyTypeObject HandleType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject BuilderType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject FontType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject PdfOptionsType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject IterableType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyTypeObject IteratorType = {PyVarObject_HEAD_INIT(nullptr, 0)};

// A new owner of `handle` (None for null); the handle is freed on failure.
PyObject* wrap(NetHandle handle, PyTypeObject* type) {
    if (handle == nullptr) Py_RETURN_NONE;
    // tp_alloc zero-fills the object and runs no tp_init. An Iterator made here therefore has a
    // null item_type until iterable_iter sets it.
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) {
        // The caller has already given the handle away, so it must be released here or it would
        // leak.
        free_handle(handle);
        return nullptr;
    }
    reinterpret_cast<Owner*>(self)->handle = handle;
    return self;
}

// A handle result: wrapped, or freed when .NET raised.
PyObject* handle_result(NetHandle handle, PyTypeObject* type) {
    // The interop call runs while the arguments of handle_result() are evaluated, so an exception
    // it raised is already pending at this test.
    if (PyErr_Occurred() != nullptr) {
        free_handle(handle);
        return nullptr;
    }
    return wrap(handle, type);
}

NetHandle self_handle(PyObject* self) { return reinterpret_cast<Owner*>(self)->handle; }

// ---- Builder -----------------------------------------------------------------------------

// The four constructors, told apart by arity and argument types.
int builder_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    // CPython passes null or possibly an empty dict when no keywords are given, and both are
    // accepted.
    if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0) {
        PyErr_SetString(PyExc_TypeError, "Builder() takes no keyword arguments");
        return -1;
    }
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    NetHandle made = nullptr;
    if (nargs == 0) {
        made = stubs.builder_new();
    } else if (nargs == 1) {
        PyObject* a = PyTuple_GET_ITEM(args, 0);
        // The checks pick the member by argument type: Builder(options) goes to
        // builder_with_options, Builder(doc) to builder_over, and anything else gets a TypeError
        // before any interop call.
        if (is_instance_of(a, options_type)) {
            made = stubs.builder_with_options(handle_in(a));
        } else if (is_instance_of(a, document_type)) {
            made = stubs.builder_over(handle_in(a));
        } else {
            PyErr_Format(PyExc_TypeError, "Builder() takes a Document or options, not '%s'", Py_TYPE(a)->tp_name);
            return -1;
        }
    } else if (nargs == 2) {
        PyObject* doc = PyTuple_GET_ITEM(args, 0);
        PyObject* options = PyTuple_GET_ITEM(args, 1);
        if (!is_instance_of(doc, document_type) || !is_instance_of(options, options_type)) {
            PyErr_SetString(PyExc_TypeError, "Builder() takes a Document and options");
            return -1;
        }
        made = stubs.builder_over_with_options(handle_in(doc), handle_in(options));
    } else {
        PyErr_Format(PyExc_TypeError, "Builder() takes at most 2 arguments (%zd given)", nargs);
        return -1;
    }
    // One test serves all four constructors. The error indicator decides whether construction
    // failed, not the returned handle, so whatever came back is released first.
    if (PyErr_Occurred() != nullptr) {
        free_handle(made);
        return -1;
    }
    auto* o = reinterpret_cast<Owner*>(self);
    // Python code may call __init__ again on a live object. The old handle is released only after
    // the new one was made, so a failed second call leaves the object with its former handle.
    free_handle(o->handle);
    o->handle = made;
    return 0;
}

PyObject* builder_pop_font(PyObject* self, PyObject*) {
    // The call reports failure only through the error indicator, so the test has to follow it
    // directly, before any other C-API call.
    stubs.pop_font(self_handle(self));
    if (PyErr_Occurred() != nullptr) return nullptr;
    Py_RETURN_NONE;
}

PyObject* builder_write(PyObject* self, PyObject* text) {
    PyStrView view{-1, 1, nullptr};
    // A false return is passed on as null, which relies on str_view() having set the exception.
    if (!str_view(text, &view)) return nullptr;
    // The member gets the address of a local view, so that pointer is valid only until this
    // function returns.
    stubs.write(self_handle(self), &view);
    if (PyErr_Occurred() != nullptr) return nullptr;
    Py_RETURN_NONE;
}

// The same through the argument tuple, as METH_VARARGS entry points get it.
PyObject* builder_write_varargs(PyObject* self, PyObject* args, PyObject* kwargs) {
    PyObject* text = nullptr;
    // The common call, one positional argument, skips the parser. Everything else goes through it:
    // write_varargs(text="a") has an empty tuple and a keyword dict, and write_varargs() gets the
    // parser's TypeError. Both paths yield a borrowed reference, so nothing is released here.
    if (kwargs == nullptr && PyTuple_GET_SIZE(args) == 1) {
        text = PyTuple_GET_ITEM(args, 0);
    } else {
        static const char* keywords[] = {"text", nullptr};
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", const_cast<char**>(keywords), &text)) return nullptr;
    }
    return builder_write(self, text);
}

// The same through the vector of arguments, keywords by name.
PyObject* builder_write_fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // nargs counts positional arguments only. Keyword values follow them in the same array, with
    // their names in kwnames, which is null when there are none.
    PyObject* text = nargs == 1 ? args[0] : nullptr;
    const Py_ssize_t nkw = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
    // With no positional argument the first keyword value is args[0]. For write_fastcall(text="a")
    // nargs is 0 and nkw is 1, so text becomes "a".
    if (nargs == 0 && nkw == 1 && PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(kwnames, 0), "text") == 0)
        text = args[0];
    // The sum catches an argument given twice: write_fastcall("a", text="b") sets text from
    // args[0], but 1 + 1 is not 1, so it fails. A misspelt keyword leaves text null and fails as
    // well.
    if (text == nullptr || nargs + nkw != 1) {
        PyErr_SetString(PyExc_TypeError, "write() takes exactly one argument (text)");
        return nullptr;
    }
    return builder_write(self, text);
}

PyObject* builder_get_bold(PyObject* self, void*) {
    // The returned integer has no value reserved for failure, so the error indicator must be
    // tested before the number is used.
    const int32_t value = stubs.get_bold(self_handle(self));
    if (PyErr_Occurred() != nullptr) return nullptr;
    return PyBool_FromLong(value != 0);
}

int builder_set_bold(PyObject* self, PyObject* value, void*) {
    // value is null when Python runs "del builder.bold". Integers such as 1 are refused too, and
    // because bool can't be subclassed, comparing with Py_True below is enough to read the value.
    if (value == nullptr || !PyBool_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "bold takes a bool");
        return -1;
    }
    stubs.set_bold(self_handle(self), value == Py_True ? 1 : 0);
    return PyErr_Occurred() != nullptr ? -1 : 0;
}

PyObject* builder_get_document(PyObject* self, void*) {
    // Every read of the property calls the member again and wraps the result in a new Handle with
    // its own handle to free.
    return handle_result(stubs.get_document(self_handle(self)), &HandleType);
}

// A bound instance made as the bound entry points make their results.
PyObject* wrap_bound(NetHandle handle, PyTypeObject* type) {
    if (handle == nullptr) Py_RETURN_NONE;
    // Calling the slot directly skips tp_init, so no constructor logic runs. The type's tp_new has
    // to accept null for both args and kwargs, and its instances must be laid out as WrapperObject
    // for the handle store below.
    PyObject* self = type->tp_new(type, nullptr, nullptr);
    if (self == nullptr) {
        free_handle(handle);
        return nullptr;
    }
    reinterpret_cast<inkmere::contract::WrapperObject*>(self)->handle = handle;
    return self;
}

PyObject* builder_get_document_bound(PyObject* self, void*) {
    // Does the work of handle_result(), but ends in wrap_bound(), so the difference between
    // document and document_bound is the cost of creating the Python object.
    NetHandle handle = stubs.get_document(self_handle(self));
    if (PyErr_Occurred() != nullptr) {
        free_handle(handle);
        return nullptr;
    }
    return wrap_bound(handle, document_type);
}

PyObject* builder_get_font(PyObject* self, void*) {
    return handle_result(stubs.get_font(self_handle(self)), &FontType);
}

// The flags tell CPython which signature to call, so a flag and its function must change together.
// The intermediate cast to void (*)() avoids compiler warnings about incompatible function types.
PyMethodDef builder_methods[] = {
    {"pop_font", builder_pop_font, METH_NOARGS, nullptr},
    {"write", builder_write, METH_O, nullptr},
    {"write_varargs", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(builder_write_varargs)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"write_fastcall", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(builder_write_fastcall)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// A null setter makes the attribute read-only, and assigning to it raises AttributeError.
PyGetSetDef builder_getset[] = {
    {"bold", builder_get_bold, builder_set_bold, nullptr, nullptr},
    {"document", builder_get_document, nullptr, nullptr, nullptr},
    {"document_bound", builder_get_document_bound, nullptr, nullptr, nullptr},
    {"font", builder_get_font, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Font ----------------------------------------------------------------------------------

PyObject* font_get_name(PyObject* self, void*) {
    PyObject* name = stubs.get_font_name(self_handle(self));
    if (PyErr_Occurred() != nullptr) {
        // A string may have been returned even though an exception is pending. It is a new
        // reference and has to be dropped before the error is passed on.
        Py_XDECREF(name);
        return nullptr;
    }
    // Returning null with no exception set would surface in Python as a SystemError, so a null
    // name gets an explicit error.
    if (name == nullptr) PyErr_SetString(PyExc_RuntimeError, "get_Name returned null");
    return name;
}

PyGetSetDef font_getset[] = {
    {"name", font_get_name, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- PdfOptions ------------------------------------------------------------------------------

int pdf_options_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    // Rejects arguments before anything is created, so this path has no handle to release.
    if (PyTuple_GET_SIZE(args) != 0 || (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0)) {
        PyErr_SetString(PyExc_TypeError, "PdfOptions() takes no arguments");
        return -1;
    }
    NetHandle made = stubs.pdf_options_new();
    if (PyErr_Occurred() != nullptr) {
        free_handle(made);
        return -1;
    }
    auto* o = reinterpret_cast<Owner*>(self);
    // As in builder_init, a repeated __init__ swaps handles only after the new options object
    // exists.
    free_handle(o->handle);
    o->handle = made;
    return 0;
}

PyObject* pdf_get_embed_full_fonts(PyObject* self, void*) {
    const int32_t value = stubs.get_embed_full_fonts(self_handle(self));
    if (PyErr_Occurred() != nullptr) return nullptr;
    return PyBool_FromLong(value != 0);
}

int pdf_set_embed_full_fonts(PyObject* self, PyObject* value, void*) {
    // Covers deletion of the attribute (null) and any value that isn't a real bool.
    if (value == nullptr || !PyBool_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "embed_full_fonts takes a bool");
        return -1;
    }
    stubs.set_embed_full_fonts(self_handle(self), value == Py_True ? 1 : 0);
    return PyErr_Occurred() != nullptr ? -1 : 0;
}

PyGetSetDef pdf_options_getset[] = {
    {"embed_full_fonts", pdf_get_embed_full_fonts, pdf_set_embed_full_fonts, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- iteration ---------------------------------------------------------------------------

// Only instances of the bound classes (their deallocator is the bound
// Document's) have a handle to borrow.
bool is_bound_instance(PyObject* object) {
    // Compares the deallocator slot rather than the inheritance chain, so a bound collection
    // qualifies without deriving from Document. Before setup() has supplied the types the answer
    // is false.
    return document_type != nullptr && Py_TYPE(object)->tp_dealloc == document_type->tp_dealloc;
}

PyObject* iterable_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    PyObject* collection = nullptr;
    PyObject* item_type = nullptr;
    static const char* keywords[] = {"collection", "item_type", nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O", const_cast<char**>(keywords), &collection, &item_type))
        return nullptr;
    // An explicit None means the same as leaving item_type out: items come back as Handle objects.
    if (item_type == Py_None) item_type = nullptr;
    // The order of the tests matters. is_bound_instance() is false while document_type is null, so
    // the later read of document_type->tp_dealloc is reached only after that pointer is known to
    // be set. PyType_Check likewise comes before the cast to PyTypeObject.
    if (!is_bound_instance(collection) ||
        (item_type != nullptr && (!PyType_Check(item_type) ||
                                  reinterpret_cast<PyTypeObject*>(item_type)->tp_dealloc != document_type->tp_dealloc))) {
        PyErr_SetString(PyExc_TypeError, "Iterable() takes a bound collection and a bound type (call setup() first)");
        return nullptr;
    }
    // Allocation comes before the reference counts are raised, so a failure here has nothing to
    // undo.
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    auto* it = reinterpret_cast<IterableObject*>(self);
    // The parser returned borrowed references. The object needs its own, because the copied handle
    // stays valid only as long as the collection lives.
    Py_INCREF(collection);
    Py_XINCREF(item_type);
    it->collection = collection;
    it->item_type = item_type;
    it->handle = handle_in(collection);
    return self;
}

void iterable_dealloc(PyObject* self) {
    auto* it = reinterpret_cast<IterableObject*>(self);
    Py_XDECREF(it->collection);
    Py_XDECREF(it->item_type);
    Py_TYPE(self)->tp_free(self);
}

PyObject* iterable_iter(PyObject* self) {
    auto* it = reinterpret_cast<IterableObject*>(self);
    // Each iter() call asks for a fresh enumerator, so several iterations over one Iterable keep
    // separate positions.
    ObjectRef out{0, nullptr};
    const int32_t status = stubs.get_enumerator(it->handle, &out);
    // Any one of three signs means failure: a negative status, a pending exception, or a null
    // enumerator.
    if (status < 0 || PyErr_Occurred() != nullptr || out.value == nullptr) {
        // The kind says what value holds. It is released only when marked as a handle, since
        // freeing another kind of reference as a handle would be wrong.
        if (out.kind == inkmere::contract::kRefHandle) free_handle(out.value);
        if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_RuntimeError, "GetEnumerator failed");
        return nullptr;
    }
    // Ownership of the enumerator passes to wrap(), which frees it if allocation fails, so this
    // function must not free it again.
    PyObject* iterator = wrap(out.value, &IteratorType);
    if (iterator != nullptr) {
        // The iterator can outlive the Iterable, as in it = iter(Iterable(c, T)), so it takes its
        // own reference to the item type.
        Py_XINCREF(it->item_type);
        reinterpret_cast<IteratorObject*>(iterator)->item_type = it->item_type;
    }
    return iterator;
}

void iterator_dealloc(PyObject* self) {
    // Must come before owner_dealloc(), which frees the object's memory. Py_CLEAR also copes with
    // a null item_type.
    Py_CLEAR(reinterpret_cast<IteratorObject*>(self)->item_type);
    owner_dealloc(self);
}

PyObject* iterator_next(PyObject* self) {
    auto* it = reinterpret_cast<IteratorObject*>(self);
    NetHandle item = nullptr;
    const int32_t status = stubs.move_next(it->handle, &item);
    // Status 0 means an item was produced and 1 means the end; any other value is a failure. A
    // null item at status 0 is yielded as None by either wrapper and doesn't end the loop.
    if (status == 0 && PyErr_Occurred() == nullptr) {
        if (it->item_type != nullptr) return wrap_bound(item, reinterpret_cast<PyTypeObject*>(it->item_type));
        return wrap(item, &HandleType);
    }
    // From here on no item will be handed out, so whatever the call stored is released before the
    // cause is sorted out.
    free_handle(item);
    // For tp_iternext, null with no exception set is the normal end signal, so StopIteration
    // needn't be raised.
    if (status == 1 && PyErr_Occurred() == nullptr) return nullptr;  // the end
    if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_RuntimeError, "MoveNext failed");
    return nullptr;
}

// ---- the members alone ------------------------------------------------------------------------

double elapsed_ns(std::chrono::steady_clock::time_point start) {
    // steady_clock is monotonic, so adjusting the system time during a run can't distort the
    // difference.
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

NetHandle handle_of_target(PyObject* target, PyTypeObject* type) {
    // The type test has to precede the cast in self_handle(), which would otherwise read a handle
    // from an object with another layout.
    if (!PyObject_TypeCheck(target, type)) {
        PyErr_Format(PyExc_TypeError, "this shape needs a %s target", type->tp_name);
        return nullptr;
    }
    return self_handle(target);
}

// Works in two passes over the shape name. The first checks the target and extracts its handle and
// argument, the second runs the loop, so neither conversion nor wrapping of results falls inside
// the timed part.
PyObject* stub_ns(PyObject*, PyObject* args) {
    const char* shape = nullptr;
    PyObject* target = nullptr;
    long long n = 0;
    PyObject* arg = Py_None;
    if (!PyArg_ParseTuple(args, "sOL|O", &shape, &target, &n, &arg)) return nullptr;
    // A null free_instance serves as the sign that the interop members haven't been resolved yet.
    if (stubs.free_instance == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "call setup() first");
        return nullptr;
    }
    const std::string_view s = shape;
    NetHandle self = nullptr;
    PyStrView view{-1, 1, nullptr};
    if (s == "get_str") {
        self = handle_of_target(target, &FontType);
    } else if (s == "ctor") {
        if (!is_instance_of(target, document_type)) {
            PyErr_SetString(PyExc_TypeError, "ctor needs a Document target");
            return nullptr;
        }
        self = handle_in(target);
    } else if (s == "pdf_get" || s == "pdf_set") {
        self = handle_of_target(target, &PdfOptionsType);
    } else if (s == "iter") {
        if (!PyObject_TypeCheck(target, &IterableType)) {
            PyErr_SetString(PyExc_TypeError, "iter needs an Iterable target");
            return nullptr;
        }
        self = reinterpret_cast<IterableObject*>(target)->handle;
    } else {
        // Takes the shapes that need a Builder, and also unknown names. An unknown shape with a
        // Builder target is refused by the second chain with ValueError, while one with another
        // target fails here with TypeError.
        self = handle_of_target(target, &BuilderType);
        if (s == "str" && self != nullptr && !str_view(arg, &view)) return nullptr;
    }
    if (self == nullptr) return nullptr;

    // The name comparisons after this point happen once per run, not once per call. Each loop does
    // include a PyErr_Occurred() test per pass, which also stops it at the first exception.
    const auto start = std::chrono::steady_clock::now();
    if (s == "noargs") {
        for (long long i = 0; i < n && !PyErr_Occurred(); ++i) stubs.pop_font(self);
    } else if (s == "str") {
        for (long long i = 0; i < n && !PyErr_Occurred(); ++i) stubs.write(self, &view);
    } else if (s == "get_bool") {
        for (long long i = 0; i < n && !PyErr_Occurred(); ++i) (void)stubs.get_bold(self);
    } else if (s == "get_str") {
        // The returned string is a new reference, so dropping it is part of the measured time.
        for (long long i = 0; i < n && !PyErr_Occurred(); ++i) Py_XDECREF(stubs.get_font_name(self));
    } else if (s == "get_class") {
        // Includes freeing the returned handle, as the ctor shape does. Without that, n passes
        // would leave n handles behind.
        for (long long i = 0; i < n && !PyErr_Occurred(); ++i) free_handle(stubs.get_document(self));
    } else if (s == "set") {
        for (long long i = 0; i < n && !PyErr_Occurred(); ++i) stubs.set_bold(self, 1);
    } else if (s == "pdf_get") {
        for (long long i = 0; i < n && !PyErr_Occurred(); ++i) (void)stubs.get_embed_full_fonts(self);
    } else if (s == "pdf_set") {
        for (long long i = 0; i < n && !PyErr_Occurred(); ++i) stubs.set_embed_full_fonts(self, 1);
    } else if (s == "ctor") {
        for (long long i = 0; i < n && !PyErr_Occurred(); ++i) free_handle(stubs.builder_over(self));
    } else if (s == "iter") {
        for (long long i = 0; i < n && !PyErr_Occurred(); ++i) {
            // One pass here is a whole walk over the collection, not a single call. For 3 items it
            // makes one get_enumerator call, four move_next calls (the last reports the end),
            // three item frees and one enumerator free.
            ObjectRef out{0, nullptr};
            if (stubs.get_enumerator(self, &out) < 0) break;
            NetHandle item = nullptr;
            while (stubs.move_next(out.value, &item) == 0) free_handle(item);
            free_handle(out.value);
        }
    } else {
        PyErr_Format(PyExc_ValueError, "unknown shape '%s'", shape);
        return nullptr;
    }
    // The clock is read before the error test and before the float is created. The result is the
    // total for all n passes, not divided by n.
    const double ns = elapsed_ns(start);
    if (PyErr_Occurred() != nullptr) return nullptr;
    return PyFloat_FromDouble(ns);
}

// ---- the steps of a failed overload attempt ------------------------------------------------------

// Takes the pending exception as a failed attempt does: its value, normalised.
void keep_and_drop() {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    // Fetching hands over the references and clears the indicator, so the next pass of the loop
    // starts without a pending error.
    PyErr_Fetch(&type, &value, &traceback);
    // Where the interpreter stores an exception lazily as a type and a message, this builds the
    // actual exception object, and that cost belongs to a failed attempt.
    PyErr_NormalizeException(&type, &value, &traceback);
    // The X forms are needed because the traceback can be null: the exception was raised in C with
    // no Python frame unwound.
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

PyObject* step_ns(PyObject*, PyObject* args) {
    const char* step = nullptr;
    PyObject* doc = nullptr;
    long long n = 0;
    if (!PyArg_ParseTuple(args, "sOL", &step, &doc, &n)) return nullptr;
    if (stubs.free_instance == nullptr || !is_instance_of(doc, document_type)) {
        PyErr_SetString(PyExc_TypeError, "step_ns() needs setup() and a Document");
        return nullptr;
    }
    const std::string_view s = step;
    // Everything the steps reuse is made before the clock starts. The two names are interned, so
    // the attribute and dict lookups can match keys by identity.
    PyObject* one = PyTuple_Pack(1, doc);
    PyObject* marker_name = PyUnicode_InternFromString("_ardvel_clr_host");
    PyObject* handle_name = PyUnicode_InternFromString("_mirvex_handle");
    // The three results are tested together, and the X forms release whichever of them were made.
    if (one == nullptr || marker_name == nullptr || handle_name == nullptr) {
        Py_XDECREF(one);
        Py_XDECREF(marker_name);
        Py_XDECREF(handle_name);
        return nullptr;
    }
    static const char* no_keywords[] = {nullptr};
    const NetHandle handle = handle_in(doc);
    PyTypeObject* type = Py_TYPE(doc);
    bool known = true;
    // Writes to a volatile can't be removed by the optimiser, so the results stored here count as
    // used and their computations stay in the loops.
    volatile int32_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    if (s == "arity") {
        // The no-argument overload given one argument: the parser's TypeError.
        for (long long i = 0; i < n; ++i) {
            // An empty format with a one-element tuple fails in the parser, which sets the
            // TypeError that keep_and_drop() consumes. If parsing succeeded there would be nothing
            // to consume, so the loop stops.
            if (PyArg_ParseTupleAndKeywords(one, nullptr, "", const_cast<char**>(no_keywords))) break;
            keep_and_drop();
        }
    } else if (s == "class") {
        // A Document for a DocumentBuilderOptions parameter: the subtype
        // test, the handle probes, the .NET is-a question, the TypeError.
        for (long long i = 0; i < n; ++i) {
            sink = PyType_IsSubtype(type, options_type);
            PyObject* attribute = nullptr;
#if PY_VERSION_HEX >= 0x030D0000
            // Python 3.13 made this lookup public, and earlier versions have it under the
            // underscore name. A missing attribute gives 0 and a null pointer without raising
            // AttributeError, so the probe doesn't pay for an exception.
            if (PyObject_GetOptionalAttr(doc, handle_name, &attribute) < 0) PyErr_Clear();
#else
            if (_PyObject_LookupAttr(doc, handle_name, &attribute) < 0) PyErr_Clear();
#endif
            Py_XDECREF(attribute);
            // PyDict_GetItem returns a borrowed reference, or null if the key is absent, so there
            // is nothing to release.
            sink = PyDict_GetItem(type->tp_dict, marker_name) == Py_None;
            sink = stubs.options_is_assignable(handle);
            PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", "DocumentBuilderOptions", type->tp_name);
            keep_and_drop();
        }
    } else if (s == "is_assignable") {
        for (long long i = 0; i < n; ++i) sink = stubs.options_is_assignable(handle);
    } else if (s == "raise") {
        // Measures creating and discarding the TypeError alone, with the same message as in the
        // class step, so the two figures can be compared.
        for (long long i = 0; i < n; ++i) {
            PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", "DocumentBuilderOptions", type->tp_name);
            keep_and_drop();
        }
    } else if (s == "tuple") {
        // The argument tuple a METH_VARARGS call makes.
        for (long long i = 0; i < n; ++i) Py_XDECREF(PyTuple_Pack(1, doc));
    } else {
        // Recorded in a flag instead of returning at once, so the three references are released in
        // one place below.
        known = false;
    }
    const double ns = elapsed_ns(start);
    (void)sink;
    Py_DECREF(one);
    Py_DECREF(marker_name);
    Py_DECREF(handle_name);
    if (!known) {
        PyErr_Format(PyExc_ValueError, "unknown step '%s'", step);
        return nullptr;
    }
    if (PyErr_Occurred() != nullptr) return nullptr;
    return PyFloat_FromDouble(ns);
}

// n calls of impl.<name>(arg) through the C-API, as a C extension calls a
// Python method: the interned name, one positional argument; elapsed ns.
PyObject* call_method_ns(PyObject*, PyObject* args) {
    PyObject* impl = nullptr;
    PyObject* name = nullptr;
    PyObject* arg = nullptr;
    long long n = 0;
    if (!PyArg_ParseTuple(args, "OUOL", &impl, &name, &arg, &n)) return nullptr;
    // The parsed name is borrowed, but PyUnicode_InternInPlace may drop the reference it is given
    // and replace the pointer with an existing interned string. Taking a reference first keeps the
    // counts right, and every exit below releases it.
    Py_INCREF(name);
    PyUnicode_InternInPlace(&name);
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < n; ++i) {
        // The trailing null marks the end of the arguments and can't be left out.
        PyObject* result = PyObject_CallMethodObjArgs(impl, name, arg, nullptr);
        // An exception from the Python method ends the run and is passed to the caller, so no
        // partial time is returned.
        if (result == nullptr) {
            Py_DECREF(name);
            return nullptr;
        }
        Py_DECREF(result);
    }
    const double ns = elapsed_ns(start);
    Py_DECREF(name);
    return PyFloat_FromDouble(ns);
}

// n calls of impl.<name>(a, b) through the C-API: the interned name, two
// positional arguments; elapsed ns.
PyObject* call_method2_ns(PyObject*, PyObject* args) {
    // Same procedure as call_method_ns, so the difference between the two figures is the cost of a
    // second argument.
    PyObject *impl = nullptr, *name = nullptr, *a = nullptr, *b = nullptr;
    long long n = 0;
    if (!PyArg_ParseTuple(args, "OUOOL", &impl, &name, &a, &b, &n)) return nullptr;
    Py_INCREF(name);
    PyUnicode_InternInPlace(&name);
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < n; ++i) {
        PyObject* result = PyObject_CallMethodObjArgs(impl, name, a, b, nullptr);
        if (result == nullptr) {
            Py_DECREF(name);
            return nullptr;
        }
        Py_DECREF(result);
    }
    const double ns = elapsed_ns(start);
    Py_DECREF(name);
    return PyFloat_FromDouble(ns);
}

// ---- ReportBuilder.build_report with lists ----------------------------------------------------

// A list or another sized sequence lent as it is, as the array converter lends it.
bool lent_sequence(PyObject* object, ObjectRef* ref) {
    // Lists are tested first because they get a kind of their own. A tuple falls through to the
    // general sequence kind. Neither branch takes a reference, so the caller must keep the object
    // alive while the ObjectRef is in use.
    if (PyList_Check(object)) {
        *ref = ObjectRef{inkmere::contract::kRefLentObject, object};
        return true;
    }
    // str, bytes and bytearray also pass PySequence_Check and must be excluded by name. The size
    // test drops objects that support indexing but have no usable length.
    if (PySequence_Check(object) && !PyUnicode_Check(object) && !PyBytes_Check(object) &&
        !PyByteArray_Check(object) && PySequence_Size(object) >= 0) {
        *ref = ObjectRef{inkmere::contract::kRefLentSequence, object};
        return true;
    }
    // PySequence_Size may have left its own exception. Clearing it gives all rejected objects the
    // same TypeError.
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "expected a sequence, got '%s'", Py_TYPE(object)->tp_name);
    return false;
}

// build_report(input, output, data, names): the one form it knows, converted as
// the twentieth overload is and called through the same member.
PyObject* build_report(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 4) {
        PyErr_SetString(PyExc_TypeError, "build_report() takes 4 arguments");
        return nullptr;
    }
    PyStrView input{-1, 1, nullptr}, output{-1, 1, nullptr};
    ObjectRef data{0, nullptr}, names{0, nullptr};
    // Conversion runs left to right and stops at the first failure, so the exception reported
    // belongs to the first bad argument and the member isn't called.
    if (!str_view(args[0], &input) || !str_view(args[1], &output) || !lent_sequence(args[2], &data) ||
        !lent_sequence(args[3], &names))
        return nullptr;
    stubs.build_report_lists(&input, &output, &data, &names);
    if (PyErr_Occurred() != nullptr) return nullptr;
    Py_RETURN_NONE;
}

// build_report_ns(input, output, data, names, n): ns for n calls of the member
// alone, from C (the .NET side).
PyObject* build_report_ns(PyObject*, PyObject* args) {
    PyObject *in = nullptr, *out = nullptr, *data_object = nullptr, *names_object = nullptr;
    long long n = 0;
    // O! with PyList_Type refuses anything but lists, which is why both refs below can be given
    // the list kind without calling lent_sequence().
    if (!PyArg_ParseTuple(args, "UUO!O!L", &in, &out, &PyList_Type, &data_object, &PyList_Type, &names_object, &n))
        return nullptr;
    PyStrView input{-1, 1, nullptr}, output{-1, 1, nullptr};
    // The strings are converted once, outside the timed loop. The views and refs are then reused
    // for all n calls, while args keeps the objects alive.
    if (!str_view(in, &input) || !str_view(out, &output)) return nullptr;
    const ObjectRef data{inkmere::contract::kRefLentObject, data_object};
    const ObjectRef names{inkmere::contract::kRefLentObject, names_object};
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < n; ++i) {
        stubs.build_report_lists(&input, &output, &data, &names);
        if (PyErr_Occurred() != nullptr) return nullptr;
    }
    const std::chrono::duration<double, std::nano> ns = std::chrono::steady_clock::now() - start;
    return PyFloat_FromDouble(ns.count());
}

PyObject* setup(PyObject*, PyObject* args) {
    const char* path = nullptr;
    PyObject* document = nullptr;
    PyObject* options = nullptr;
    if (!PyArg_ParseTuple(args, "sOO", &path, &document, &options)) return nullptr;
    // The types are set first, and the members are resolved only if that worked. Both helpers
    // report failure as false with the exception already set.
    if (!set_types(document, options) || !resolve_stubs(path)) return nullptr;
    Py_RETURN_NONE;
}

// method_ns(impl, name, arg, result_type, n): ns for n calls of impl.<name>(arg)
// through the C-API, each result tested as an instance of result_type and
// read as a C long, as a dispatcher does with a callback's result.
PyObject* method_ns(PyObject*, PyObject* args) {
    PyObject *impl = nullptr, *name = nullptr, *arg = nullptr, *result_type = nullptr;
    long long n = 0;
    // O! with PyType_Type guarantees that result_type is a type object, which makes the cast in
    // the loop valid.
    if (!PyArg_ParseTuple(args, "OUOO!L", &impl, &name, &arg, &PyType_Type, &result_type, &n)) return nullptr;
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < n; ++i) {
        PyObject* result = PyObject_CallMethodObjArgs(impl, name, arg, nullptr);
        if (result == nullptr) return nullptr;
        // PyLong_AsLong returns -1 both for the number -1 and for failure. A result of -1 passes
        // because no exception is pending, while an integer too large for a C long gives -1 with
        // OverflowError and fails. The type test comes first, so a wrong type isn't converted at
        // all.
        const bool ok = PyObject_TypeCheck(result, reinterpret_cast<PyTypeObject*>(result_type)) &&
                        (PyLong_AsLong(result) != -1 || PyErr_Occurred() == nullptr);
        // Released before ok is examined, so the success and failure paths share one release.
        Py_DECREF(result);
        if (!ok) {
            // A conversion error keeps its own exception. A result of the wrong type has set none,
            // so it gets one here.
            if (PyErr_Occurred() == nullptr) PyErr_SetString(PyExc_TypeError, "unexpected result");
            return nullptr;
        }
    }
    const std::chrono::duration<double, std::nano> ns = std::chrono::steady_clock::now() - start;
    return PyFloat_FromDouble(ns.count());
}

PyMethodDef module_methods[] = {
    {"setup", setup, METH_VARARGS, nullptr},
    {"method_ns", method_ns, METH_VARARGS, nullptr},
    {"stub_ns", stub_ns, METH_VARARGS, nullptr},
    {"step_ns", step_ns, METH_VARARGS, nullptr},
    {"call_method_ns", call_method_ns, METH_VARARGS, nullptr},
    {"call_method2_ns", call_method2_ns, METH_VARARGS, nullptr},
    {"build_report", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(build_report)), METH_FASTCALL, nullptr},
    {"build_report_ns", build_report_ns, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The size -1 declares that the module keeps its state in globals, as the static types and the
// shared stubs do, and doesn't support sub-interpreters.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_bench_capi", nullptr, -1, module_methods};

// Fills the slots the owner types share and leaves those set earlier, such as tp_init, untouched.
// PyType_Ready builds the type's dict from the method and getset tables, so these must be in place
// before this call.
bool ready_owner_type(PyTypeObject& type, const char* name) {
    type.tp_name = name;
    type.tp_basicsize = sizeof(Owner);
    type.tp_dealloc = owner_dealloc;
    // Without Py_TPFLAGS_BASETYPE Python code can't subclass these types.
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    return PyType_Ready(&type) == 0;
}

bool add_type(PyObject* module, PyTypeObject& type, const char* name) {
    // PyModule_AddObject takes over a reference only when it succeeds. The extra one is for the
    // module, and on failure it has to be dropped here.
    Py_INCREF(&type);
    if (PyModule_AddObject(module, name, reinterpret_cast<PyObject*>(&type)) < 0) {
        Py_DECREF(&type);
        return false;
    }
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__bench_capi() {
    BuilderType.tp_methods = builder_methods;
    BuilderType.tp_getset = builder_getset;
    BuilderType.tp_init = builder_init;
    BuilderType.tp_new = PyType_GenericNew;
    // Font, Handle and Iterator get no tp_new, so Python code can't instantiate them. They come
    // into being through wrap().
    FontType.tp_getset = font_getset;
    PdfOptionsType.tp_getset = pdf_options_getset;
    PdfOptionsType.tp_init = pdf_options_init;
    PdfOptionsType.tp_new = PyType_GenericNew;
    // An iterator has to return itself from iter() to be usable in a for loop.
    IteratorType.tp_iter = PyObject_SelfIter;
    IteratorType.tp_iternext = iterator_next;
    if (!ready_owner_type(HandleType, "_bench_capi.Handle") || !ready_owner_type(BuilderType, "_bench_capi.Builder") ||
        !ready_owner_type(FontType, "_bench_capi.Font") || !ready_owner_type(PdfOptionsType, "_bench_capi.PdfOptions"))
        return nullptr;
    // Set up by hand because an Iterator is larger than an Owner and has its own deallocator. With
    // the size of Owner, writing item_type would run past the allocation.
    IteratorType.tp_name = "_bench_capi.Iterator";
    IteratorType.tp_basicsize = sizeof(IteratorObject);
    IteratorType.tp_dealloc = iterator_dealloc;
    IteratorType.tp_flags = Py_TPFLAGS_DEFAULT;
    if (PyType_Ready(&IteratorType) < 0) return nullptr;
    IterableType.tp_name = "_bench_capi.Iterable";
    IterableType.tp_basicsize = sizeof(IterableObject);
    IterableType.tp_dealloc = iterable_dealloc;
    IterableType.tp_flags = Py_TPFLAGS_DEFAULT;
    IterableType.tp_iter = iterable_iter;
    IterableType.tp_new = iterable_new;
    if (PyType_Ready(&IterableType) < 0) return nullptr;
    PyObject* module = PyModule_Create(&module_def);
    if (module == nullptr) return nullptr;
    if (!add_type(module, HandleType, "Handle") || !add_type(module, BuilderType, "Builder") ||
        !add_type(module, FontType, "Font") || !add_type(module, PdfOptionsType, "PdfOptions") || !add_type(module, IterableType, "Iterable") ||
        !add_type(module, IteratorType, "Iterator")) {
        // Dropping the module also releases the types already added to it.
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
