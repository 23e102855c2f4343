/*
 * Implements a Python value, read-only from Python, that holds four version numbers and a text,
 * and compares such values with each other or with a required version. Ordering, equality and
 * compare_version share one field-by-field comparison, and the hash covers the same four numbers;
 * the text takes no part, so equal versions hash alike. as_version_record checks the type of a
 * foreign object before its memory is read through the same layout.
 */
#include "runtime/version/module_version.h"

#include <cstring>

namespace inkmere::runtime {
namespace {

VersionRecord* record(PyObject* self) { return reinterpret_cast<VersionRecord*>(self); }

void version_dealloc(PyObject* self) {
    // Copes with a null text, which an instance has when its creation failed halfway.
    Py_CLEAR(record(self)->text);
    Py_TYPE(self)->tp_free(self);
}

PyObject* version_str(PyObject* self) { return new_ref(record(self)->text); }

PyObject* version_repr(PyObject* self) {
    return PyUnicode_FromFormat("<%s: %U>", Py_TYPE(self)->tp_name, record(self)->text);
}

// 32-bit FNV-1a over the four fields' little-endian bytes.
Py_hash_t version_hash(PyObject* self) {
    const VersionRecord* v = record(self);
    uint32_t hash = 2166136261u;
    for (int32_t field : {v->major, v->minor, v->patch, v->sub}) {
        auto bits = static_cast<uint32_t>(field);
        for (int byte = 0; byte < 4; ++byte) {
            // Shifting takes the lowest byte first on any machine: 0x0102 is hashed as 2, 1, 0, 0.
            hash ^= (bits >> (8 * byte)) & 0xFFu;
            hash *= 16777619u;
        }
    }
    auto result = static_cast<Py_hash_t>(static_cast<int32_t>(hash));
    // Python reserves -1 as the error result of a hash function, so a hash of 0xFFFFFFFF, which is
    // -1 as a signed number, becomes -2.
    return result == -1 ? -2 : result;
}

int compare_fields(const VersionRecord& a, const VersionRecord& b) {
    for (auto field : {&VersionRecord::major, &VersionRecord::minor, &VersionRecord::patch, &VersionRecord::sub}) {
        if (a.*field != b.*field) return a.*field < b.*field ? -1 : 1;
    }
    return 0;
}

PyObject* version_richcompare(PyObject* a, PyObject* b, int op) {
    // NotImplemented lets Python try the other operand, and in the end fall back to identity for
    // == and !=.
    if (Py_TYPE(a) != &ModuleVersionType || Py_TYPE(b) != &ModuleVersionType) Py_RETURN_NOTIMPLEMENTED;
    int c = compare_fields(*record(a), *record(b));
    Py_RETURN_RICHCOMPARE(c, 0, op);
}

template <int32_t VersionRecord::*Field>
PyObject* version_field(PyObject* self, void*) {
    return PyLong_FromLong(record(self)->*Field);
}

PyObject* version_view(PyObject* self, void*) { return version_str(self); }

PyGetSetDef version_getset[] = {
    {"major", version_field<&VersionRecord::major>, nullptr, nullptr, nullptr},
    {"minor", version_field<&VersionRecord::minor>, nullptr, nullptr, nullptr},
    {"patch", version_field<&VersionRecord::patch>, nullptr, nullptr, nullptr},
    {"sub", version_field<&VersionRecord::sub>, nullptr, nullptr, nullptr},
    {"view", version_view, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

bool has_version_type_name(const char* name) {
    static constexpr char kSuffix[] = "._ModuleVersionType";
    constexpr size_t suffix_length = sizeof kSuffix - 1;
    if (std::strcmp(name, kSuffix + 1) == 0) return true;
    size_t length = std::strlen(name);
    // The suffix has 19 characters, so "ardvel.inkmere._ModuleVersionType", with 33, is compared
    // from offset 14. The leading dot keeps out names such as "My_ModuleVersionType"; the bare
    // name was accepted above.
    return length > suffix_length && std::strcmp(name + length - suffix_length, kSuffix) == 0;
}

}  // namespace

// No tp_new: a static type without one cannot be instantiated from Python,
// and without Py_TPFLAGS_BASETYPE it cannot be subclassed.
PyTypeObject ModuleVersionType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0)
    .tp_name = "ardvel.inkmere._ModuleVersionType",
    .tp_basicsize = sizeof(VersionRecord),
    .tp_itemsize = 0,
    .tp_dealloc = version_dealloc,
    .tp_repr = version_repr,
    .tp_hash = version_hash,
    .tp_str = version_str,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_richcompare = version_richcompare,
    .tp_getset = version_getset,
};

PyObject* new_module_version(int32_t major, int32_t minor, int32_t patch, int32_t sub, const char* text) noexcept {
    // Must come before the allocation, since it fills in the inherited slots such as tp_alloc;
    // repeating it on a ready type does nothing.
    if (PyType_Ready(&ModuleVersionType) < 0) return nullptr;
    Ref self(PyType_GenericNew(&ModuleVersionType, nullptr, nullptr));
    if (!self) return nullptr;
    VersionRecord* v = record(self.get());
    v->major = major;
    v->minor = minor;
    v->patch = patch;
    v->sub = sub;
    v->text = PyUnicode_FromString(text);
    if (v->text == nullptr) return nullptr;  // dealloc copes with the missing text
    return self.release();
}

int compare_version(const RequiredVersion& required, const VersionRecord& found) noexcept {
    // Only a carrier for the four numbers: its object header is zero, so it must not be passed to
    // Python.
    VersionRecord wanted{};
    wanted.major = required[0];
    wanted.minor = required[1];
    wanted.patch = required[2];
    wanted.sub = required[3];
    return compare_fields(wanted, found);
}

const VersionRecord* as_version_record(PyObject* object) noexcept {
    PyTypeObject* type = Py_TYPE(object);
    if (type != &ModuleVersionType) {
        // The record may be read only after these tests: a smaller object would be read past its
        // end.
        if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE) || type->tp_name == nullptr ||
            !has_version_type_name(type->tp_name) ||
            type->tp_basicsize < static_cast<Py_ssize_t>(sizeof(VersionRecord)) || type->tp_itemsize != 0) {
            return nullptr;
        }
    }
    const VersionRecord* v = record(object);
    if (v->text == nullptr || !PyUnicode_Check(v->text)) return nullptr;
    return v;
}

}  // namespace inkmere::runtime
