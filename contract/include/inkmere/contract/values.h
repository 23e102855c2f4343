// Value encodings that cross the bridge. Plain layouts, no Python headers:
// Python objects are opaque pointers here.
#pragma once

#include <cstdint>

extern "C" {
typedef struct _object PyObject;  // the interpreter's object, opaque on this side
}

namespace inkmere::contract {

using NetHandle = void*;  // opaque .NET object handle, owned by whoever receives it

// A Python string lent without copying: length in code points (-1 for None),
// code-unit width 1, 2 or 4, and the string's own storage.
struct PyStrView {
    int32_t length;
    int32_t width;
    const void* data;
};

// Tagged object reference passed by address.
struct ObjectRef {
    int32_t kind;
    void* value;
};

enum ObjectRefKind : int32_t {
    kRefHandle = 0,          // .NET handle (null for None)
    kRefInlineSibling = 1,   // inline handle of a sibling-package object
    kRefLentObject = 2,      // Python object lent for the call
    kRefLentSequence = 3,    // sized Python sequence lent for the call
    kRefOwnedObject = 6,     // Python object reference handed over with ownership
};

// Status of the collection members of the interop classes.
enum CollectionStatus : int32_t {
    kStatusOk = 0,
    kStatusIndexOutOfRange = 2,  // any other value: a Python error is already set
};

}  // namespace inkmere::contract
