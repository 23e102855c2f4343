/*
 * Prepares the wrapper types of the interop submodule and adds them to the module, driven by one
 * table of rows. Each type is readied first, then marked if its row asks for it, and only then
 * made visible under its name. The first failure ends the run with an error code that belongs to
 * the failed step.
 */
#include "runtime/interop/registration.h"

#include "runtime/errors/errors.h"
#include "runtime/interop/enumerators.h"
#include "runtime/interop/lists.h"
#include "runtime/interop/readonly.h"
#include "runtime/interop/streams.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::runtime::interop {

namespace {

constexpr const char* kModuleName = "ardvel.inkmere._wrpgen._interop";

struct Row {
    const char* name;
    PyTypeObject* type;
    bool marked;  // the buffer view holds no handle and gets no markers
};

int register_type(PyObject* module, const Row& row) noexcept {
    PyTypeObject* type = row.type;
    if (PyType_Ready(type) < 0) {
        raise_type_init_error(-1015, type->tp_name);
        return -1;
    }
    // Marking comes after PyType_Ready, which fills in the type's dictionary and inherited slots,
    // and before the type can be reached from Python.
    if (row.marked) {
        if (!mark_clr_host_type(type)) {
            raise_type_init_error(-1016, type->tp_name);
            return -1;
        }
        if (!mark_inline_handle_type(type)) {
            raise_type_init_error(-1022, type->tp_name);
            return -1;
        }
    }
    // PyModule_AddObject takes over this reference only when it succeeds, so the failure path has
    // to give it back itself.
    PyObject* object = new_ref(reinterpret_cast<PyObject*>(type));
    if (PyModule_AddObject(module, row.name, object) < 0) {
        raise_type_init_error_at(-1014, kModuleName, type->tp_name);
        Py_DECREF(object);
        return -1;
    }
    return 0;
}

}  // namespace

int register_interop_types(PyObject* module) noexcept {
    const Row rows[] = {
        {"_IDisposableWrapper", &IDisposableWrapperType, true},
        {"_IterWrapper", &IterWrapperType, true},
        {"_IterableWrapper", &IterableWrapperType, true},
        {"_IColWrapper", &IColWrapperType, true},
        {"_IListWrapper", &IListWrapperType, true},
        {"_RoColBaseWrapper", &RoColBaseWrapperType, true},
        {"_ColBaseWrapper", &ColBaseWrapperType, true},
        {"_ArrayWrapper", &ArrayWrapperType, true},
        {"_ArrListWrapper", &ArrListWrapperType, true},
        {"_ShlBufferView", &ShlBufferViewType, false},
        {"_StreamWrapper", &StreamWrapperType, true},
    };
    // Nothing is rolled back on failure: if the third row fails, the first two types remain in the
    // module.
    for (const Row& row : rows) {
        if (register_type(module, row) < 0) return -1;
    }
    return 0;
}

}  // namespace inkmere::runtime::interop
