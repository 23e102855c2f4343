// Object layouts shared with the sibling packages. Include after Python.h.
#pragma once

#include <Python.h>

#include <cstdint>

namespace inkmere::contract {

// Instance record of every static wrapper type, and of the sibling packages'
// drawing and reflection types.
struct WrapperObject {
    PyObject_HEAD
    void* handle;  // .NET handle, owned; null while unbound
    int32_t kind;  // reference kind of the handle, 0 for every instance the module creates
};

// A version record: the module's _ModuleVersionType, and the VERSION and
// _BACKWARD_COMPATIBILITY_THRESHOLD attributes of the sibling packages.
struct VersionRecord {
    PyObject_HEAD
    int32_t major;
    int32_t minor;
    int32_t patch;
    int32_t sub;
    PyObject* text;  // owned str
};

// The sibling package ardvel.sindle exports a table of functions through
// this capsule; the module keeps entries 0, 2 and 3.
inline constexpr const char* kSindleCapsule = "ardvel.sindle._C_APIF";
extern "C" {
using SindleCastResultFn = PyObject* (*)(int32_t status, PyObject* object);  // entry 0
using SindleNewSafeHandleFn = PyObject* (*)(void* handle);                    // entry 2
using SindleIsSafeHandleFn = int (*)(PyObject* object);                       // entry 3
}
inline constexpr int kSindleCastResult = 0;
inline constexpr int kSindleNewSafeHandle = 2;
inline constexpr int kSindleIsSafeHandle = 3;

// A safe-handle object keeps its handle where WrapperObject keeps its own.
struct SafeHandleObject {
    PyObject_HEAD
    void* handle;
};

}  // namespace inkmere::contract
