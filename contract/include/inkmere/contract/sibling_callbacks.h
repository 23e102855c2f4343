// The callbacks through which .NET reaches the sibling packages' types
// (sub-table [8] of StaticCallbacks, and box_Object, entry 0 of sub-table
// [1]), and the .NET classes that tell whether an object fits a sibling type.
// Shared by the system and by any implementation of the interop assembly.
#pragma once

#include <cstdint>

#include "inkmere/contract/values.h"

namespace inkmere::contract {

// A type path: the address of a null-terminated array of str references
// (package name, type name, then nested type names). The strings are
// borrowed for the call.
using TypePath = PyObject* const*;

extern "C" {
// StaticCallbacks[1][0]: the handle (owned by the callback, may be null)
// boxed as the reflection Object of ardvel.tolvane; a new reference, None for
// a null handle, or null with an error set (the handle is then freed).
using BoxObjectFn = PyObject* (*)(NetHandle handle);

// StaticCallbacks[8][0]: the binding handle of the pravik drawing type with
// this index (0 Color, 1 RectangleF, 2 Size, 3 Rectangle, 4 SizeF, 5 PointF,
// 6 Point), read from the safe handle that the type's _mirvex_gettpextrabind
// returns. *holder receives that result (a new reference, or null): the
// caller keeps it while it uses the handle and then releases it. Null on
// failure; with quiet 0 the error stays pending, with quiet non-zero it is
// cleared (except the ValueError for a safe handle holding null, which only
// the quiet form raises). An index outside 0..6 fails like an import.
using ExtraBindHandleFn = NetHandle (*)(int32_t index, int32_t quiet, PyObject** holder);

// StaticCallbacks[8][1]: the same for the type at `path` and its
// _mirvex_gettpextratie.
using ExtraTieHandleFn = NetHandle (*)(TypePath path, int32_t quiet, PyObject** holder);

// StaticCallbacks[8][2]: a new reference built from the reference as the
// type at `path`:
//   kind 0: the handle (owned by the callback) wrapped as an instance of the
//           type (None for null); freed when the type cannot be resolved or
//           the instance cannot be made;
//   kind 2, 3: the lent Python object itself, with a new reference;
//   kind 6: the owned Python object itself (the reference is taken over,
//           also on failure).
// Any other kind is refused with TypeError. Null with an error set on failure.
using RefToImportedTypeFn = PyObject* (*)(TypePath path, const ObjectRef* ref);

// StaticCallbacks[8][3]: the type at `path` called with `object` as its only
// argument. `object` is borrowed on every path: the caller keeps its
// reference and releases it itself. A null object fails (with the pending
// error, or RuntimeError when none is pending).
using CallImportedTypeFn = PyObject* (*)(TypePath path, PyObject* object);
}

// Sub-table [8] in entry order: four entries, cast to CallbackEntry in the
// sub-table array; this struct has the same layout.
struct SiblingTypeCallbacks {
    ExtraBindHandleFn extra_bind_handle;        // [8][0]
    ExtraTieHandleFn extra_tie_handle;          // [8][1]
    RefToImportedTypeFn ref_to_imported_type;   // [8][2]
    CallImportedTypeFn call_imported_type;      // [8][3]
};
enum SiblingTypeEntry : int {
    kExtraBindHandle = 0,
    kExtraTieHandle = 1,
    kRefToImportedType = 2,
    kCallImportedType = 3,
    kSiblingTypeEntryCount = 4,
};
inline constexpr int kSiblingTypeSubTable = 8;
inline constexpr int kBoxSubTable = 1;
inline constexpr int kBoxObjectEntry = 0;

// The WrpQr classes: each binds the one member btp_IsAssignable, non-zero
// when the referenced .NET object can be assigned to the class's type.
inline constexpr const char* kWrpQrColorClass = "Ardvel.WrpGen.Generic.WrpQr_Color_18668428";
inline constexpr const char* kWrpQrSizeClass = "Ardvel.WrpGen.Generic.WrpQr_Size_20104D6C";
inline constexpr const char* kWrpQrPointFClass = "Ardvel.WrpGen.Generic.WrpQr_PointF_27BDE7CF";
inline constexpr const char* kWrpQrPointClass = "Ardvel.WrpGen.Generic.WrpQr_Point_49E9716C";
inline constexpr const char* kWrpQrRectangleFClass = "Ardvel.WrpGen.Generic.WrpQr_Rectangl_7A8BAB0F";
inline constexpr const char* kWrpQrTypeClass = "Ardvel.WrpGen.Generic.WrpQr_Type_1DFEF1EF";
inline constexpr const char* kWrpQrMembers[1] = {"btp_IsAssignable"};

extern "C" {
// btp_IsAssignable of the drawing classes takes the address of the
// ObjectRef (BtpIsAssignableFn of interop_classes.h); that of the Type class
// takes the handle itself.
using BtpIsAssignableHandleFn = int32_t (*)(NetHandle handle);
}

}  // namespace inkmere::contract
