// Shared pieces of the stand-in sibling packages: the fault-injection knobs,
// the version record type and the wrapper-layout types. Each package compiles
// its own copy, so every package has its own type objects.
#pragma once

#include <Python.h>

#include <dlfcn.h>
#include <link.h>

#include "inkmere/contract/python_layouts.h"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// PyMODINIT_FUNC carries no visibility before 3.9, and everything here is
// built with hidden visibility.
#define STANDIN_MODINIT extern "C" __attribute__((visibility("default"))) PyObject*

namespace ardvel_standin {

using inkmere::contract::VersionRecord;
using inkmere::contract::WrapperObject;

template <class F>
inline PyCFunction as_cfunction(F* fn) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

// --- knobs ---------------------------------------------------------------

inline constexpr const char* kKnobVariable = "INKMERE_STANDIN_SIBLINGS";

// The items of INKMERE_STANDIN_SIBLINGS ("package.knob=value,...") that
// belong to one package. Items of other packages are left to them.
class Knobs {
public:
    // False with ValueError set when an item of this package is malformed or
    // names a knob the package does not know.
    bool load(std::string_view package, std::initializer_list<std::string_view> known) {
        const char* env = std::getenv(kKnobVariable);
        if (env == nullptr) return true;
        std::string_view rest(env);
        while (!rest.empty()) {
            auto comma = rest.find(',');
            std::string_view item = trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (item.empty()) continue;
            auto dot = item.find('.');
            auto eq = item.find('=');
            if (dot == std::string_view::npos || eq == std::string_view::npos || dot > eq) {
                // Items that do not even name a package are everybody's fault;
                // each package refuses them.
                return bad_item(item, "expected package.knob=value");
            }
            if (trim(item.substr(0, dot)) != package) continue;
            std::string_view knob = trim(item.substr(dot + 1, eq - dot - 1));
            std::string_view value = trim(item.substr(eq + 1));
            bool found = false;
            for (auto k : known) found = found || k == knob;
            if (!found) return bad_item(item, "unknown knob");
            items_.emplace_back(std::string(knob), std::string(value));
        }
        return true;
    }

    // The last value given for the knob.
    std::optional<std::string> get(std::string_view knob) const {
        std::optional<std::string> value;
        for (const auto& [k, v] : items_) {
            if (k == knob) value = v;
        }
        return value;
    }

    static bool bad_item(std::string_view item, const char* why) {
        PyErr_Format(PyExc_ValueError, "%s: bad item '%.*s' (%s)", kKnobVariable,
                     static_cast<int>(item.size()), item.data(), why);
        return false;
    }

private:
    static std::string_view trim(std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    }

    std::vector<std::pair<std::string, std::string>> items_;
};

// A knob that only accepts the listed values (or is absent). False with
// ValueError set otherwise.
inline bool knob_choice(const Knobs& knobs, const char* package, const char* knob,
                        std::initializer_list<std::string_view> allowed, std::string& out) {
    out.clear();
    auto value = knobs.get(knob);
    if (!value) return true;
    for (auto a : allowed) {
        if (*value == a) {
            out = *value;
            return true;
        }
    }
    std::string item = std::string(package) + "." + knob + "=" + *value;
    return Knobs::bad_item(item, "value not allowed");
}

// --- version records -----------------------------------------------------

using Version = std::array<int32_t, 4>;

// Four dot-separated integers, each within 32 bits.
inline bool parse_version(std::string_view text, Version& out) {
    size_t field = 0;
    while (field < 4) {
        auto dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 11) return false;
        size_t i = 0;
        bool negative = part[0] == '-';
        if (negative) i = 1;
        if (i == part.size()) return false;
        int64_t n = 0;
        for (; i < part.size(); ++i) {
            if (part[i] < '0' || part[i] > '9') return false;
            n = n * 10 + (part[i] - '0');
        }
        if (negative) n = -n;
        if (n < INT32_MIN || n > INT32_MAX) return false;
        out[field++] = static_cast<int32_t>(n);
        if (dot == std::string_view::npos) break;
        text = text.substr(dot + 1);
    }
    return field == 4 && text.find('.') == std::string_view::npos;
}

inline std::string version_text(const Version& v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%" PRId32 ".%" PRId32 ".%" PRId32 ".%" PRId32, v[0], v[1], v[2], v[3]);
    return buf;
}

inline void version_dealloc(PyObject* self) {
    Py_CLEAR(reinterpret_cast<VersionRecord*>(self)->text);
    Py_TYPE(self)->tp_free(self);
}

inline PyObject* version_str(PyObject* self) {
    PyObject* text = reinterpret_cast<VersionRecord*>(self)->text;
    Py_INCREF(text);
    return text;
}

template <int32_t VersionRecord::*Field>
PyObject* version_field(PyObject* self, void*) {
    return PyLong_FromLong(reinterpret_cast<VersionRecord*>(self)->*Field);
}

inline PyGetSetDef version_getset[] = {
    {"major", version_field<&VersionRecord::major>, nullptr, nullptr, nullptr},
    {"minor", version_field<&VersionRecord::minor>, nullptr, nullptr, nullptr},
    {"patch", version_field<&VersionRecord::patch>, nullptr, nullptr, nullptr},
    {"sub", version_field<&VersionRecord::sub>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Fills and readies a version record type (no constructor from Python).
inline int ready_version_type(PyTypeObject& type, const char* name) {
    type.tp_name = name;
    type.tp_basicsize = sizeof(VersionRecord);
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_dealloc = version_dealloc;
    type.tp_repr = version_str;
    type.tp_str = version_str;
    type.tp_getset = version_getset;
    return PyType_Ready(&type);
}

inline PyObject* new_version(PyTypeObject& type, const Version& v) {
    PyObject* text = PyUnicode_FromString(version_text(v).c_str());
    if (text == nullptr) return nullptr;
    PyObject* self = type.tp_alloc(&type, 0);
    if (self == nullptr) {
        Py_DECREF(text);
        return nullptr;
    }
    auto* record = reinterpret_cast<VersionRecord*>(self);
    record->major = v[0];
    record->minor = v[1];
    record->patch = v[2];
    record->sub = v[3];
    record->text = text;
    return self;
}

// PyModule_AddObject steals only on success.
inline int add_owned(PyObject* module, const char* name, PyObject* value) {
    if (value == nullptr) return -1;
    if (PyModule_AddObject(module, name, value) < 0) {
        Py_DECREF(value);
        return -1;
    }
    return 0;
}

inline int add_type(PyObject* module, const char* name, PyTypeObject& type) {
    Py_INCREF(&type);
    return add_owned(module, name, reinterpret_cast<PyObject*>(&type));
}

// Adds one version attribute as the knob asks: a record (default or the
// knob's four numbers), "missing" (no attribute) or "malformed" (a str).
inline int add_version_attr(PyObject* module, PyTypeObject& type, const Knobs& knobs,
                            const char* package, const char* knob, const char* attr,
                            const Version& fallback) {
    Version v = fallback;
    if (auto value = knobs.get(knob)) {
        if (*value == "missing") return 0;
        if (*value == "malformed") {
            return add_owned(module, attr, PyUnicode_FromString(version_text(fallback).c_str()));
        }
        if (!parse_version(*value, v)) {
            std::string item = std::string(package) + "." + knob + "=" + *value;
            Knobs::bad_item(item, "expected four dot-separated integers, missing or malformed");
            return -1;
        }
    }
    return add_owned(module, attr, new_version(type, v));
}

inline constexpr Version kDefaultVersion{25, 8, 0, 0};
inline constexpr Version kDefaultThreshold{22, 6, 0, 0};

// Readies the package's version type, adds it as _ModuleVersionType and adds
// VERSION and _BACKWARD_COMPATIBILITY_THRESHOLD.
inline int add_versions(PyObject* module, PyTypeObject& type, const char* type_name,
                        const Knobs& knobs, const char* package) {
    if (ready_version_type(type, type_name) < 0) return -1;
    if (add_type(module, "_ModuleVersionType", type) < 0) return -1;
    if (add_version_attr(module, type, knobs, package, "version", "VERSION", kDefaultVersion) < 0) return -1;
    return add_version_attr(module, type, knobs, package, "threshold", "_BACKWARD_COMPATIBILITY_THRESHOLD",
                            kDefaultThreshold);
}

// --- handles of the runtime ----------------------------------------------
//
// Objects of these packages own the .NET handles they hold and free them
// when they go, as the real packages do. The stand-in runtime's handles are
// freed through the loaded stand-in interop assembly, whose
// standin_release_owned leaves alone values that are no handles of that
// runtime at all (pravik's tokens, values tests write in).

using ReleaseOwnedFn = void (*)(void*);

inline ReleaseOwnedFn find_release_owned() {
    std::string path;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            constexpr std::string_view kFile = "/WrpInterop.Ardvel.Inkmere.so";
            std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.size() < kFile.size() || name.substr(name.size() - kFile.size()) != kFile) return 0;
            *static_cast<std::string*>(data) = std::string(name);
            return 1;
        },
        &path);
    if (path.empty()) return nullptr;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);  // kept: the assembly is never unloaded
    return library != nullptr ? reinterpret_cast<ReleaseOwnedFn>(dlsym(library, "standin_release_owned")) : nullptr;
}

// Without the interop assembly loaded no runtime handle exists to free.
inline void release_owned_handle(void* handle) {
    static ReleaseOwnedFn release = nullptr;
    if (handle == nullptr) return;
    if (release == nullptr) release = find_release_owned();
    if (release != nullptr) release(handle);
}

// --- types with the wrapper-object layout --------------------------------

// The instance owns its handle: deallocation frees it, then the memory.
inline void wrapper_dealloc(PyObject* self) {
    release_owned_handle(reinterpret_cast<WrapperObject*>(self)->handle);
    Py_TYPE(self)->tp_free(self);
}

inline PyObject* pointer_int(void* p) { return PyLong_FromUnsignedLongLong(reinterpret_cast<uintptr_t>(p)); }

inline std::string hex_pointer(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
    return buf;
}

inline PyObject* wrapper_repr(PyObject* self) {
    auto* w = reinterpret_cast<WrapperObject*>(self);
    return PyUnicode_FromFormat("<%s object at %s, handle %s>", Py_TYPE(self)->tp_name,
                                hex_pointer(self).c_str(), hex_pointer(w->handle).c_str());
}

inline PyObject* wrapper_get_handle(PyObject* self, void*) {
    return pointer_int(reinterpret_cast<WrapperObject*>(self)->handle);
}

inline PyObject* wrapper_get_kind(PyObject* self, void*) {
    return PyLong_FromLong(reinterpret_cast<WrapperObject*>(self)->kind);
}

inline PyGetSetDef wrapper_getset[] = {
    {"_handle", wrapper_get_handle, nullptr, nullptr, nullptr},
    {"_kind", wrapper_get_kind, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Fills and readies a sibling type whose instances have the WrapperObject
// layout: created unbound by its own tp_new (arguments ignored), open to
// subclassing, and marked in its own dictionary with _ardvel_clr_host =
// Ellipsis, the marker of sibling-package objects.
inline int ready_wrapper_type(PyTypeObject& type, const char* name, PyMethodDef* methods) {
    type.tp_name = name;
    type.tp_basicsize = sizeof(WrapperObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_new = PyType_GenericNew;
    type.tp_dealloc = wrapper_dealloc;
    type.tp_repr = wrapper_repr;
    type.tp_getset = wrapper_getset;
    type.tp_methods = methods;
    if (PyType_Ready(&type) < 0) return -1;
    if (PyDict_SetItemString(type.tp_dict, "_ardvel_clr_host", Py_Ellipsis) < 0) return -1;
    PyType_Modified(&type);
    return 0;
}

// Runs a module initialiser body; no C++ exception leaves it.
template <class Body>
PyObject* guarded_init(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown error");
    }
    return nullptr;
}

inline bool import_fails(const Knobs& knobs, const char* package) {
    std::string mode;
    if (!knob_choice(knobs, package, "import", {"fail"}, mode)) return true;
    if (mode == "fail") {
        PyErr_Format(PyExc_ImportError, "ardvel.%s: import refused (%s=%s.import=fail)", package, kKnobVariable,
                     package);
        return true;
    }
    return false;
}

}  // namespace ardvel_standin
