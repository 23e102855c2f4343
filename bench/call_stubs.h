// What the baselines of bench_calls.py share: the interop assembly's members
// that the measured bound entry points call, resolved by name from the
// assembly the host has loaded (so they are the very function pointers the
// binding tables hold), and the argument conversions written with the plain
// C-API.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <dlfcn.h>

#include <cstdint>

#include "inkmere/contract/python_layouts.h"
#include "inkmere/contract/values.h"

namespace bench {

using inkmere::contract::NetHandle;
using inkmere::contract::ObjectRef;
using inkmere::contract::PyStrView;

// The wrapper classes of the catalogue whose members are measured.
inline constexpr const char* kBuilderClass = "WrpNs_Ardvel.WrpNs_Inkmere.WrpCs_Document_5B42CCD0";
inline constexpr const char* kOptionsClass = "WrpNs_Ardvel.WrpNs_Inkmere.WrpCs_Document_1B7C45A7";
inline constexpr const char* kPdfOptionsClass = "WrpNs_Ardvel.WrpNs_Inkmere.WrpNs_Saving.WrpCs_PdfSaveO_06C05D7F";
inline constexpr const char* kFontClass = "WrpNs_Ardvel.WrpNs_Inkmere.WrpCs_Font_8ED31EB6";
inline constexpr const char* kNodeEnumerableClass = "Ardvel.WrpGen.Generic.SiApiEnumerable_9F81C906";
inline constexpr const char* kNodeEnumeratorClass = "Ardvel.WrpGen.Generic.SiApiEnumerator_9F81C906";
inline constexpr const char* kExchangeHostClass = "Ardvel.WrpGen.Interop.ExchangeHost";
inline constexpr const char* kReportBuilderClass = "WrpNs_Ardvel.WrpNs_Inkmere.WrpNs_LowCode.WrpCs_ReportBu_4A8F703A";

struct Stubs {
    NetHandle (*builder_new)();
    NetHandle (*builder_with_options)(NetHandle options);
    NetHandle (*builder_over)(NetHandle doc);
    NetHandle (*builder_over_with_options)(NetHandle doc, NetHandle options);
    void (*pop_font)(NetHandle self);
    void (*write)(NetHandle self, const PyStrView* text);
    int32_t (*get_bold)(NetHandle self);
    void (*set_bold)(NetHandle self, int32_t value);
    NetHandle (*get_document)(NetHandle self);
    NetHandle (*get_font)(NetHandle self);
    PyObject* (*get_font_name)(NetHandle self);         // a new str
    NetHandle (*pdf_options_new)();
    int32_t (*get_embed_full_fonts)(NetHandle self);
    void (*set_embed_full_fonts)(NetHandle self, int32_t value);
    int32_t (*options_is_assignable)(NetHandle object);  // what a failed class conversion asks
    int32_t (*get_enumerator)(NetHandle self, ObjectRef* out);
    int32_t (*move_next)(NetHandle enumerator, NetHandle* item);  // 0 item, 1 end
    void (*free_instance)(NetHandle handle);
    // build_report(input_file_name, output_file_name, data list, name list)
    void (*build_report_lists)(const PyStrView* input, const PyStrView* output, const ObjectRef* data,
                               const ObjectRef* names);
};
inline Stubs stubs{};

// The bound types whose instances the baselines take as arguments.
inline PyTypeObject* document_type = nullptr;
inline PyTypeObject* options_type = nullptr;

namespace detail {
using Resolve = int32_t (*)(const char* class_name, const char* member, void** entry);

template <class Fn>
bool resolve_one(Resolve resolve, const char* class_name, const char* member, Fn& out) {
    void* entry = nullptr;
    if (resolve(class_name, member, &entry) != 0 || entry == nullptr) {
        PyErr_Format(PyExc_RuntimeError, "the interop assembly has no %s.%s", class_name, member);
        return false;
    }
    out = reinterpret_cast<Fn>(entry);
    return true;
}
}  // namespace detail

// Resolves every member from the assembly at `path`, which the host must
// have loaded already (one copy of it, one handle registry); false with an
// error set.
inline bool resolve_stubs(const char* path) {
    void* assembly = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (assembly == nullptr) {
        PyErr_Format(PyExc_RuntimeError, "%s is not loaded (import ardvel.inkmere and make a Document first)", path);
        return false;
    }
    auto resolve = reinterpret_cast<detail::Resolve>(::dlsym(assembly, "standin_assembly_resolve"));
    // The host keeps the assembly loaded; this reference only balances dlopen.
    ::dlclose(assembly);
    if (resolve == nullptr) {
        PyErr_Format(PyExc_RuntimeError, "%s exports no standin_assembly_resolve", path);
        return false;
    }
    using detail::resolve_one;
    Stubs s{};
    bool ok = resolve_one(resolve, kBuilderClass, "ctor_000_DocumentBuilder", s.builder_new) &&
              resolve_one(resolve, kBuilderClass, "ctor_001_DocumentBuilder", s.builder_with_options) &&
              resolve_one(resolve, kBuilderClass, "ctor_002_DocumentBuilder", s.builder_over) &&
              resolve_one(resolve, kBuilderClass, "ctor_003_DocumentBuilder", s.builder_over_with_options) &&
              resolve_one(resolve, kBuilderClass, "call_000_PopFont", s.pop_font) &&
              resolve_one(resolve, kBuilderClass, "call_000_Write", s.write) &&
              resolve_one(resolve, kBuilderClass, "get_Bold", s.get_bold) &&
              resolve_one(resolve, kBuilderClass, "set_Bold", s.set_bold) &&
              resolve_one(resolve, kBuilderClass, "get_Document", s.get_document) &&
              resolve_one(resolve, kBuilderClass, "get_Font", s.get_font) &&
              resolve_one(resolve, kFontClass, "get_Name", s.get_font_name) &&
              resolve_one(resolve, kPdfOptionsClass, "ctor_000_PdfSaveOptions", s.pdf_options_new) &&
              resolve_one(resolve, kPdfOptionsClass, "get_EmbedFullFonts", s.get_embed_full_fonts) &&
              resolve_one(resolve, kPdfOptionsClass, "set_EmbedFullFonts", s.set_embed_full_fonts) &&
              resolve_one(resolve, kOptionsClass, "btp_IsAssignable", s.options_is_assignable) &&
              resolve_one(resolve, kNodeEnumerableClass, "GetEnumerator", s.get_enumerator) &&
              resolve_one(resolve, kNodeEnumeratorClass, "MoveNext", s.move_next) &&
              resolve_one(resolve, kExchangeHostClass, "FreeInstance", s.free_instance) &&
              resolve_one(resolve, kReportBuilderClass, "call_020_BuildReport", s.build_report_lists);
    if (ok) stubs = s;
    return ok;
}

// Records the bound types; false with an error set.
inline bool set_types(PyObject* document, PyObject* options) {
    if (!PyType_Check(document) || !PyType_Check(options)) {
        PyErr_SetString(PyExc_TypeError, "setup() takes the Document and DocumentBuilderOptions types");
        return false;
    }
    Py_INCREF(document);
    Py_INCREF(options);
    Py_XDECREF(reinterpret_cast<PyObject*>(document_type));
    Py_XDECREF(reinterpret_cast<PyObject*>(options_type));
    document_type = reinterpret_cast<PyTypeObject*>(document);
    options_type = reinterpret_cast<PyTypeObject*>(options);
    return true;
}

// ---- conversions, as a hand-written extension does them ------------------------------

inline bool is_instance_of(PyObject* object, PyTypeObject* type) {
    return Py_TYPE(object) == type || PyType_IsSubtype(Py_TYPE(object), type);
}

// The handle inside a bound instance (right after the object header).
inline NetHandle handle_in(PyObject* bound) {
    return reinterpret_cast<inkmere::contract::WrapperObject*>(bound)->handle;
}

// A view of a str without copying; false with an error set.
inline bool str_view(PyObject* object, PyStrView* view) {
    if (!PyUnicode_Check(object)) {
        PyErr_Format(PyExc_TypeError, "expected str, got '%s'", Py_TYPE(object)->tp_name);
        return false;
    }
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(object) < 0) return false;
#endif
    const Py_ssize_t length = PyUnicode_GET_LENGTH(object);
    if (length > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "str too long");
        return false;
    }
    view->length = static_cast<int32_t>(length);
    view->width = static_cast<int32_t>(PyUnicode_KIND(object));
    view->data = PyUnicode_DATA(object);
    return true;
}

inline void free_handle(NetHandle handle) {
    if (handle != nullptr) stubs.free_instance(handle);
}

}  // namespace bench
