// The generic container classes of Ardvel.WrpGen.Generic over the stand-in
// collections: SiApiEnumerable_<S> and SiApiEnumerator_<S> of every element
// suffix. The suffixes come from the API catalogue (standin_generic.cpp in
// the build tree); the behaviour is shared.
//
// An element crosses in the form of its suffix: a new handle (null for
// None), a 32-bit integer, a double, a new Python object built from the
// element, or an ObjectRef (kind 0 with a new handle, or kind 2 lending a
// Python object the collection keeps).
//
// Control surface (tests, through ctypes.PyDLL):
//   void* standin_new_generic(PyObject* items, const char* suffix, const char* family)
//          a live handle to a new collection of the items (read through the
//          registered iteration callbacks) whose .NET type is the family's
//          generic type over the suffix's element: family "array"
//          (<element>[]), "list" (List`1), "ilist" (IList`1), "enumerable"
//          (IEnumerable`1), or "enumerator" (a handle to an enumerator over
//          the items); null with a Python error set. The collection faults
//          and calls of collections.h apply to it.
//   int standin_generic_append_object(void* handle, PyObject* object)
//          appends the Python object itself (kept), as .NET keeps a lent
//          stream or interface implementation; -1 when not a collection
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "collections.h"
#include "interop.h"

namespace standin::interop {

enum class ElementForm : int32_t { kHandle, kInt32, kDouble, kObject, kRef };

// Bits of GenericSuffix::families.
inline constexpr int kFamilyIterable = 1;   // SiApiEnumerable_<S> has the helper members
inline constexpr int kFamilyJudging = 2;    // SiApiEnumerable_<S> judges parameters (elsewhere)

struct GenericSuffix {
    const char* suffix;
    const char* element;  // the .NET element type
    ElementForm form;
    int families;
};
extern const GenericSuffix kGenericSuffixes[];
extern const std::size_t kGenericSuffixCount;

// The shared bodies; `of` says which suffix.
int32_t generic_get_enumerator(const GenericSuffix& of, NetHandle self, ObjectRef* out) noexcept;
int32_t generic_move_next(const GenericSuffix& of, NetHandle self, void* out) noexcept;
int32_t generic_type_of(const GenericSuffix& of, bool enumerator, NetHandle* out) noexcept;
int32_t generic_cast(const GenericSuffix& of, bool enumerator, const ObjectRef* obj, NetHandle* out) noexcept;
int32_t generic_is_assignable(const GenericSuffix& of, bool enumerator, const ObjectRef* obj) noexcept;
bool generic_left_unbound(const char* family, const GenericSuffix& of);

template <std::size_t I>
struct GenericMembers {
    static const GenericSuffix& of() noexcept { return kGenericSuffixes[I]; }
    static int32_t get_enumerator(NetHandle self, ObjectRef* out) noexcept {
        return generic_get_enumerator(of(), self, out);
    }
    static int32_t move_next(NetHandle self, void* out) noexcept { return generic_move_next(of(), self, out); }
    template <bool Enumerator>
    static int32_t type_of(NetHandle* out) noexcept {
        return generic_type_of(of(), Enumerator, out);
    }
    template <bool Enumerator>
    static int32_t cast(const ObjectRef* obj, NetHandle* out) noexcept {
        return generic_cast(of(), Enumerator, obj, out);
    }
    template <bool Enumerator>
    static int32_t is_assignable(const ObjectRef* obj) noexcept {
        return generic_is_assignable(of(), Enumerator, obj);
    }

    static void register_classes() {
        using TypeOfFn = int32_t (*)(NetHandle*);
        using CastFn = int32_t (*)(const ObjectRef*, NetHandle*);
        using IsAssignableFn = int32_t (*)(const ObjectRef*);
        const std::string suffix = of().suffix;
        const std::string enumerable = "Ardvel.WrpGen.Generic.SiApiEnumerable_" + suffix;
        const std::string enumerator = "Ardvel.WrpGen.Generic.SiApiEnumerator_" + suffix;
        if (!generic_left_unbound("SiApiEnumerable", of())) {
            ClassRegistration(enumerable.c_str(),
                              {member<int32_t (*)(NetHandle, ObjectRef*)>("GetEnumerator", get_enumerator)});
            if (of().families & kFamilyIterable) {
                ClassRegistration(enumerable.c_str(), {
                    member<TypeOfFn>("btp_TypeOf", type_of<false>),
                    member<CastFn>("btp_CastTo", cast<false>),
                    member<CastFn>("btp_CastAs", cast<false>),
                });
            }
        }
        if (!generic_left_unbound("SiApiEnumerator", of())) {
            ClassRegistration(enumerator.c_str(), {
                member<int32_t (*)(NetHandle, void*)>("MoveNext", move_next),
                member<TypeOfFn>("btp_TypeOf", type_of<true>),
                member<CastFn>("btp_CastTo", cast<true>),
                member<CastFn>("btp_CastAs", cast<true>),
                member<IsAssignableFn>("btp_IsAssignable", is_assignable<true>),
            });
        }
    }
};

template <std::size_t... I>
void register_generic_suffixes(std::index_sequence<I...>) {
    (GenericMembers<I>::register_classes(), ...);
}

template <std::size_t N>
void register_generic_suffixes() {
    register_generic_suffixes(std::make_index_sequence<N>());
}

}  // namespace standin::interop
