// Iterators over .NET enumerators, enumerables, disposables, and the
// iteration and context-manager functions that many bound types share.
#pragma once

#include "runtime/core/python.h"

namespace inkmere::runtime::interop {

extern PyTypeObject IterWrapperType;        // _IterWrapper
extern PyTypeObject IterableWrapperType;    // _IterableWrapper
extern PyTypeObject IDisposableWrapperType; // _IDisposableWrapper

// tp_iter of every enumerable wrapper: asks .NET (SiApiEnumerable
// GetEnumerator, whatever the object's own type) for an enumerator and wraps
// it as an _IterWrapper; a Python iterator that .NET lends comes back as
// itself; a null enumerator gives None.
PyObject* wrapper_iter(PyObject* self) noexcept;
// tp_iter of iterators: self.
PyObject* iter_self(PyObject* self) noexcept;
// __enter__ (METH_NOARGS): self.
PyObject* enter_context(PyObject* self, PyObject* unused) noexcept;
// __exit__ (METH_VARARGS, arguments ignored): ObjectHost.Dispose; None.
PyObject* exit_context(PyObject* self, PyObject* args) noexcept;

inline constexpr PyMethodDef kEnterMethod = {"__enter__", enter_context, METH_NOARGS, nullptr};
inline constexpr PyMethodDef kExitMethod = {"__exit__", exit_context, METH_VARARGS, nullptr};

}  // namespace inkmere::runtime::interop
