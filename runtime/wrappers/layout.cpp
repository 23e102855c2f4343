// Which types have the WrapperObject layout. Reading a handle out of an
// object of any other type would read memory that is not a handle, so the
// markers alone never decide it.
#include "runtime/wrappers/wrapper.h"

#include <cstddef>
#include <unordered_set>

#include "module/names/generated_names.h"
#include "runtime/names/interned_names.h"

namespace inkmere::runtime {
namespace {

using module::GeneratedName;

// The types are kept with a reference of their own, so an address in the set
// never comes to stand for another type.
std::unordered_set<PyTypeObject*>& layout_types() {
    static auto* types = new std::unordered_set<PyTypeObject*>();  // used until the process ends
    return *types;
}

struct SiblingType {
    GeneratedName package;
    GeneratedName name;
    bool resolved;
};

SiblingType sibling_types[] = {
    {module::kName_ardvel_tolvane, module::kName_Type, false},
    {module::kName_ardvel_tolvane, module::kName_Object, false},
    {module::kName_ardvel_tolvane, module::kName_Enum, false},
    {module::kName_ardvel_pravik, module::kName_Color, false},
    {module::kName_ardvel_pravik, module::kName_Size, false},
    {module::kName_ardvel_pravik, module::kName_SizeF, false},
    {module::kName_ardvel_pravik, module::kName_Point, false},
    {module::kName_ardvel_pravik, module::kName_PointF, false},
    {module::kName_ardvel_pravik, module::kName_Rectangle, false},
    {module::kName_ardvel_pravik, module::kName_RectangleF, false},
};

bool insert(PyTypeObject* type) noexcept {
    try {
        if (layout_types().insert(type).second) Py_INCREF(type);
        return true;
    } catch (...) {
        PyErr_NoMemory();
        return false;
    }
}

// What a sibling type must look like before its instances are read as
// wrapper records: a static type of exactly that size, marked Ellipsis.
bool looks_like_sibling_type(PyObject* candidate) noexcept {
    if (candidate == nullptr || !PyType_Check(candidate)) return false;
    auto* type = reinterpret_cast<PyTypeObject*>(candidate);
    if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE) || type->tp_basicsize != sizeof(WrapperObject) ||
        type->tp_itemsize != 0 || type->tp_dict == nullptr) {
        return false;
    }
    return PyDict_GetItem(type->tp_dict, interned.ardvel_clr_host) == Py_Ellipsis;
}

// Takes the sibling types from the packages already imported (nothing is
// imported here); a type not found, or not yet as expected, is tried again
// on a later miss. True when a type was added.
bool resolve_sibling_types() noexcept {
    if (interned.ardvel_clr_host == nullptr) return false;
    bool added = false;
    PendingError saved;
    saved.fetch();
    for (SiblingType& sibling : sibling_types) {
        if (sibling.resolved) continue;
        PyObject* package = module::generated_names[sibling.package];
        PyObject* name = module::generated_names[sibling.name];
        if (package == nullptr || name == nullptr) continue;
        Ref imported(PyImport_GetModule(package));
        Ref type(imported && PyModule_Check(imported.get()) ? PyObject_GetAttr(imported.get(), name) : nullptr);
        PyErr_Clear();
        if (looks_like_sibling_type(type.get()) && insert(reinterpret_cast<PyTypeObject*>(type.get()))) {
            sibling.resolved = true;
            added = true;
        }
    }
    PyErr_Clear();
    saved.restore();
    return added;
}

bool known(PyTypeObject* type) noexcept {
    const auto& types = layout_types();
    for (PyTypeObject* t = type; t != nullptr; t = t->tp_base) {
        if (types.count(t) != 0) return true;
    }
    return false;
}

}  // namespace

bool has_wrapper_layout(PyTypeObject* type) noexcept {
    if (type == nullptr) return false;
    // The common case, a type of this module: its deallocation reads the
    // record, so it has the layout. Others are looked up.
    if (type->tp_dealloc == wrapper_dealloc) return true;
    if (known(type)) return true;
    return resolve_sibling_types() && known(type);
}

bool note_wrapper_layout_type(PyTypeObject* type) noexcept { return insert(type); }

}  // namespace inkmere::runtime
