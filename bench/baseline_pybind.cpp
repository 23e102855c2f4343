// _bench_pybind: the call shapes of bench_calls.py as pybind11 bindings,
// each converting its arguments as the bound entry point does (type casters
// for the bound Document and options and for a str view) and calling the
// same interop member (see call_stubs.h). The names and shapes are those of
// _bench_capi: Builder (four constructors), Font, Handle, Iterable.
#include "call_stubs.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <utility>

namespace py = pybind11;

namespace {

using namespace bench;

// DocArg, OptionsArg and StrArg are separate types so that each selects its own caster below. The
// handles are borrowed from the Python arguments and remain usable for the length of the call.
struct DocArg {
    NetHandle handle = nullptr;
};
struct OptionsArg {
    NetHandle handle = nullptr;
};
struct StrArg {
    PyStrView view{-1, 1, nullptr};
};

}  // namespace

namespace pybind11::detail {

template <>
struct type_caster<DocArg> {
    // The macro declares the member "value" that load() fills, which requires a
    // default-constructible type, and supplies the name shown in signatures.
    PYBIND11_TYPE_CASTER(DocArg, const_name("Document"));
    // Returning false means "no match", and pybind11 goes on to the next overload. The second
    // parameter, which permits implicit conversion, is ignored, so the result is the same whether
    // or not conversion is allowed.
    bool load(handle src, bool) {
        if (document_type == nullptr || !is_instance_of(src.ptr(), document_type)) return false;
        value.handle = handle_in(src.ptr());
        return true;
    }
};

template <>
struct type_caster<OptionsArg> {
    PYBIND11_TYPE_CASTER(OptionsArg, const_name("DocumentBuilderOptions"));
    bool load(handle src, bool) {
        // The null test covers calls made before setup() has supplied the types.
        if (options_type == nullptr || !is_instance_of(src.ptr(), options_type)) return false;
        value.handle = handle_in(src.ptr());
        return true;
    }
};

template <>
struct type_caster<StrArg> {
    PYBIND11_TYPE_CASTER(StrArg, const_name("str"));
    bool load(handle src, bool) {
        if (!PyUnicode_Check(src.ptr())) return false;
        if (str_view(src.ptr(), &value.view)) return true;
        // A false return must leave no exception pending, since pybind11 may still try other
        // overloads and raises its own TypeError if none fits.
        PyErr_Clear();
        return false;
    }
};

}  // namespace pybind11::detail

namespace {

// Owns one handle, freed on destruction.
struct Owned {
    NetHandle handle = nullptr;
    explicit Owned(NetHandle h) : handle(h) {}
    // A copy would free the same handle twice. Declaring these and the destructor also rules out
    // moves, so owners are passed around by unique_ptr.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (handle != nullptr) {
            py::error_scope keep;  // deallocation may run while an exception propagates
            stubs.free_instance(handle);
        }
    }
};
// The derived types add nothing but identity: py::class_ needs a distinct C++ type for each Python
// class.
struct Handle : Owned {
    using Owned::Owned;
};
struct Builder : Owned {
    using Owned::Owned;
};
struct Font : Owned {
    using Owned::Owned;
};
struct Iterator : Owned {
    using Owned::Owned;
};
// Not derived from Owned, because the collection keeps ownership of the handle.
struct Iterable {
    py::object collection;  // the bound collection, kept alive
    NetHandle handle;       // borrowed from it
};

void raise_if_error() {
    // error_already_set takes over the pending Python exception, and pybind11 restores it when the
    // C++ exception reaches the binding layer.
    if (PyErr_Occurred() != nullptr) throw py::error_already_set();
}

// A handle result as a new owner (None for null); freed when .NET raised.
template <class T>
std::unique_ptr<T> owned(NetHandle handle) {
    // The interop call is evaluated as the argument, so its exception, if any, is already pending
    // here.
    if (PyErr_Occurred() != nullptr) {
        free_handle(handle);
        throw py::error_already_set();
    }
    // pybind11 converts a null unique_ptr to None.
    return handle != nullptr ? std::make_unique<T>(handle) : nullptr;
}

std::unique_ptr<Builder> new_builder(NetHandle handle) {
    auto made = owned<Builder>(handle);
    // A constructor can't yield None, so a null handle without an exception becomes a ValueError.
    if (!made) throw py::value_error("no builder");
    return made;
}

}  // namespace

PYBIND11_MODULE(_bench_pybind, m) {
    m.def("setup", [](const char* path, py::object document, py::object options) {
        // The helpers leave a Python exception set when they fail, which error_already_set needs.
        if (!set_types(document.ptr(), options.ptr()) || !resolve_stubs(path)) throw py::error_already_set();
    });

    // Registered without py::init, so Python can't construct one, and it must be known before the
    // document property can return it.
    py::class_<Handle>(m, "Handle");

    // Overloads are tried in the order given here. For Builder(doc) the options caster returns
    // false, then the document caster accepts. Builder("x") matches none and gets pybind11's
    // TypeError.
    py::class_<Builder>(m, "Builder")
        .def(py::init([] { return new_builder(stubs.builder_new()); }))
        .def(py::init([](OptionsArg options) { return new_builder(stubs.builder_with_options(options.handle)); }),
             py::arg("options"))
        .def(py::init([](DocArg doc) { return new_builder(stubs.builder_over(doc.handle)); }), py::arg("doc"))
        .def(py::init([](DocArg doc, OptionsArg options) {
                 return new_builder(stubs.builder_over_with_options(doc.handle, options.handle));
             }),
             py::arg("doc"), py::arg("options"))
        .def("pop_font",
             [](Builder& self) {
                 stubs.pop_font(self.handle);
                 raise_if_error();
             })
        .def(
            "write",
            [](Builder& self, StrArg text) {
                // text is the lambda's own copy, so the view's address holds until the call
                // returns.
                stubs.write(self.handle, &text.view);
                raise_if_error();
            },
            py::arg("text"))
        .def_property(
            "bold",
            [](Builder& self) {
                const int32_t value = stubs.get_bold(self.handle);
                raise_if_error();
                return value != 0;
            },
            [](Builder& self, bool value) {
                // The argument passes through pybind11's bool caster, which can accept other
                // objects by their truth value, unlike the strict bool check in _bench_capi.
                stubs.set_bold(self.handle, value ? 1 : 0);
                raise_if_error();
            })
        .def_property_readonly("document",
                               [](Builder& self) { return owned<Handle>(stubs.get_document(self.handle)); })
        .def_property_readonly("font", [](Builder& self) { return owned<Font>(stubs.get_font(self.handle)); });

    py::class_<Font>(m, "Font").def_property_readonly("name", [](Font& self) {
        PyObject* name = stubs.get_font_name(self.handle);
        if (PyErr_Occurred() != nullptr) {
            Py_XDECREF(name);
            throw py::error_already_set();
        }
        if (name == nullptr) throw std::runtime_error("get_Name returned null");
        // The name is already a new reference, so it is adopted without raising the count.
        return py::reinterpret_steal<py::object>(name);
    });

    py::class_<Iterator>(m, "Iterator")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", [](Iterator& self) -> std::unique_ptr<Handle> {
            NetHandle item = nullptr;
            const int32_t status = stubs.move_next(self.handle, &item);
            // Status 0 with a null item yields None and iteration goes on.
            if (status == 0 && PyErr_Occurred() == nullptr) return item != nullptr ? std::make_unique<Handle>(item) : nullptr;
            // Every path below throws, so the item is released first.
            free_handle(item);
            if (status == 1 && PyErr_Occurred() == nullptr) throw py::stop_iteration();
            // Throws if an exception is pending. Otherwise the status was neither 0 nor 1, and the
            // generic error follows.
            raise_if_error();
            throw std::runtime_error("MoveNext failed");
        });

    py::class_<Iterable>(m, "Iterable")
        .def(py::init([](py::object collection) {
                 // Only instances of the bound classes (their deallocator is
                 // the bound Document's) have a handle to borrow.
                 if (document_type == nullptr || Py_TYPE(collection.ptr())->tp_dealloc != document_type->tp_dealloc)
                     throw py::type_error("Iterable() takes a bound collection (call setup() first)");
                 // Read before std::move empties collection. The handle stays valid because the
                 // Iterable then holds the reference.
                 NetHandle handle = handle_in(collection.ptr());
                 return Iterable{std::move(collection), handle};
             }),
             py::arg("collection"))
        .def("__iter__", [](Iterable& self) {
            ObjectRef out{0, nullptr};
            const int32_t status = stubs.get_enumerator(self.handle, &out);
            if (status < 0 || PyErr_Occurred() != nullptr || out.value == nullptr) {
                // value is freed only if its kind marks it as a handle, and before either throw
                // can leave the function.
                if (out.kind == inkmere::contract::kRefHandle) free_handle(out.value);
                raise_if_error();
                throw std::runtime_error("GetEnumerator failed");
            }
            return std::make_unique<Iterator>(out.value);
        });
}
