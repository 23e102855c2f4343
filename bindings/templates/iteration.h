// Iteration of the collections and composite nodes: one .NET enumerator per
// loop, wrapped as the iterator type of the element suffix, whose items are
// built as exactly the element class. A generated traits struct per suffix:
//
//   struct Iter_9F81C906 {
//       struct Enumerable { wrapper = "Ardvel.WrpGen.Generic.SiApiEnumerable_9F81C906"; members = {"GetEnumerator"}; deps = {}; };
//       struct Enumerator { wrapper = "Ardvel.WrpGen.Generic.SiApiEnumerator_9F81C906"; members = {"MoveNext"}; deps = {}; };
//       static PyTypeObject type;                      // _IterWrapper_9F81C906
//       static PyObject* build(NetHandle) noexcept;    // the element's result builder
//   };
#pragma once

#include <cstdint>

#include "bindings/templates/tables.h"
#include "runtime/interop/common.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::bindings {

using GetEnumeratorFn = int32_t (*)(NetHandle self, ObjectRef* out);
using MoveNextFn = int32_t (*)(NetHandle enumerator, NetHandle* out);

template <class It>
PyObject* new_iter(PyObject* self) noexcept {
    const auto& table = bindings<typename It::Enumerable>();
    if (runtime::interop::table_failed(table.failed, table.failure_text)) return nullptr;
    ObjectRef out{0, nullptr};
    const int32_t status = table.template slot<GetEnumeratorFn>(0)(runtime::as_wrapper(self)->handle, &out);
    if (status < 0 || PyErr_Occurred() != nullptr) {
        runtime::release_object_ref(out);
        return runtime::interop::fail_without_error("GetEnumerator");
    }
    if (out.value == nullptr) return runtime::interop::fail_without_error("GetEnumerator");
    PyObject* iterator = runtime::interop::alloc_unbound(&It::type);
    if (iterator == nullptr) {
        runtime::release_handle(out.value);
        return nullptr;
    }
    runtime::as_wrapper(iterator)->handle = out.value;
    return iterator;
}

template <class It>
PyObject* iter_next(PyObject* self) noexcept {
    const auto& table = bindings<typename It::Enumerator>();
    if (runtime::interop::table_failed(table.failed, table.failure_text)) return nullptr;
    NetHandle item = nullptr;
    const int32_t status = table.template slot<MoveNextFn>(0)(runtime::as_wrapper(self)->handle, &item);
    if (status == 0 && PyErr_Occurred() == nullptr) return It::build(item);
    runtime::release_handle(item);
    if (status == 1 && PyErr_Occurred() == nullptr) return nullptr;  // the end: StopIteration
    // A failed step raises; it never ends the iteration quietly.
    return runtime::interop::fail_without_error("MoveNext");
}

PyObject* iter_self(PyObject* self) noexcept;

}  // namespace inkmere::bindings
