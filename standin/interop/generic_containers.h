// The generic container classes of Ardvel.WrpGen.Generic over the stand-in
// collections: SiApiEnumerable_<S> and SiApiEnumerator_<S> of every element
// suffix, and SiApiArray_<S> with the sequence members. The suffixes come
// from the API catalogue (standin_generic.cpp in the build tree); the
// behaviour is shared.
//
// An element leaves in the form of its suffix: a new handle (null for
// None), a 32-bit integer, a double, a new Python object built from the
// element, or an ObjectRef (kind 0 with a new handle, or kind 2 lending a
// Python object the collection keeps). A value arrives as a handle, a
// 32-bit integer, a PyStrView, a variant ObjectRef, or an ObjectRef of a
// handle or a lent Python object (streams, nested arrays).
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
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "collections.h"
#include "interop.h"

namespace standin::interop {

enum class ElementForm : int32_t { kHandle, kInt32, kDouble, kObject, kRef };
enum class ValueForm : int32_t { kNone, kHandle, kInt32, kStr, kVariant, kRef };

// Bits of GenericSuffix::families.
inline constexpr int kFamilyEnumerable = 1;  // SiApiEnumerable_<S>, SiApiEnumerator_<S>
inline constexpr int kFamilyIterable = 2;    // SiApiEnumerable_<S> has the helper members
inline constexpr int kFamilyArray = 4;       // SiApiArray_<S> with the sequence members
inline constexpr int kFamilyIList = 8;       // SiApiCntCollection_<S> and SiApiCntList_<S>
inline constexpr int kFamilyList = 16;       // SiApiList_<S> with the list members

struct GenericSuffix {
    const char* suffix;
    const char* element;  // the .NET element type
    ElementForm form;
    ValueForm value_form;
    int families;
};
extern const GenericSuffix kGenericSuffixes[];
extern const std::size_t kGenericSuffixCount;

// What an element leaves as, by form.
template <ElementForm F> struct OutOf { using Type = NetHandle; };
template <> struct OutOf<ElementForm::kInt32> { using Type = int32_t; };
template <> struct OutOf<ElementForm::kDouble> { using Type = double; };
template <> struct OutOf<ElementForm::kObject> { using Type = PyObject*; };
template <> struct OutOf<ElementForm::kRef> { using Type = ObjectRef; };
// What a value arrives as, by form.
template <ValueForm F> struct ValueOf { using Type = NetHandle; };
template <> struct ValueOf<ValueForm::kInt32> { using Type = int32_t; };
template <> struct ValueOf<ValueForm::kStr> { using Type = const inkmere::contract::PyStrView*; };
template <> struct ValueOf<ValueForm::kVariant> { using Type = const ObjectRef*; };
template <> struct ValueOf<ValueForm::kRef> { using Type = const ObjectRef*; };

// The element as the suffix's form into *out (cleared first); false with
// the .NET exception raised.
void clear_element_out(ElementForm form, void* out) noexcept;
bool write_element_out(const Element& e, ElementForm form, void* out) noexcept;
// A value of the form at `value` as an element; false with the exception raised.
bool element_from_value(ValueForm form, const void* value, Element& out) noexcept;

// The shared bodies; `of` says which suffix.
int32_t generic_get_enumerator(const GenericSuffix& of, NetHandle self, ObjectRef* out) noexcept;
int32_t generic_move_next(const GenericSuffix& of, NetHandle self, void* out) noexcept;
// btp_ members of the enumerable ("enumerable"), enumerator ("enumerator")
// and array ("array") classes of the suffix.
int32_t generic_type_of(const GenericSuffix& of, const char* family, NetHandle* out) noexcept;
int32_t generic_cast(const GenericSuffix& of, const char* family, NetHandle obj, NetHandle* out) noexcept;
int32_t generic_is_assignable(const GenericSuffix& of, const char* family, NetHandle obj) noexcept;
bool generic_left_unbound(const char* family, const GenericSuffix& of);
NetHandle handle_in_ref(const ObjectRef* obj) noexcept;  // a handle kind's handle, else null

int32_t array_length(NetHandle self) noexcept;
int32_t array_get_item(const GenericSuffix& of, NetHandle self, int32_t index, void* out) noexcept;
bool array_get_item_no_check(const GenericSuffix& of, NetHandle self, int32_t index, void* out) noexcept;
int32_t array_set_item(const GenericSuffix& of, NetHandle self, int32_t index, const void* value, bool checked) noexcept;
// The first equal element in [first, last) (clamped), -1 when none; the
// number of equal ones in *count; -2 with the exception raised.
int32_t array_find(const GenericSuffix& of, NetHandle self, const void* value, int32_t* count, int64_t first,
                   int64_t last) noexcept;
// MpSetItems of the interop lists (lists_members.cpp): 1 after storing the
// elements of a bound collection of exactly `count`, 0 to leave it to Python.
int32_t list_set_items(NetHandle self, const ObjectRef* source, int32_t start, int32_t count, int32_t step) noexcept;
void array_reverse(NetHandle self) noexcept;
void array_sort(NetHandle self, int32_t descending) noexcept;

// btp_IsAssignable of the generic classes (generic_sequences.cpp): whether
// the object's .NET type is an array (kJudgeArray), a List`1 (kJudgeList), or
// either or an IEnumerable`1 (kJudgeEnumerable) of the element type.
inline constexpr int kJudgeArray = 1, kJudgeList = 2, kJudgeEnumerable = 7;
int32_t judge_assignable(NetHandle handle, const char* element, int shapes) noexcept;

// The members that change a list's length (generic_lists.cpp).
int32_t list_add(const GenericSuffix& of, NetHandle self, const void* value) noexcept;
int32_t list_remove(const GenericSuffix& of, NetHandle self, const void* value) noexcept;
void list_clear(NetHandle self) noexcept;
void list_insert(const GenericSuffix& of, NetHandle self, int32_t index, const void* value) noexcept;
int32_t list_remove_at(NetHandle self, int32_t index) noexcept;
int32_t list_pop(const GenericSuffix& of, NetHandle self, int32_t given, int32_t index, void* out) noexcept;
int32_t list_inplace_concat(NetHandle self, const ObjectRef* other) noexcept;
void list_inplace_repeat(NetHandle self, int32_t count) noexcept;
void list_remove_items(NetHandle self, int32_t start, int32_t count, int32_t step, bool concrete) noexcept;
void list_ensure_capacity(NetHandle self, int32_t count) noexcept;
void note_index_by(int32_t start_given, int32_t start, int32_t stop_given, int32_t stop) noexcept;

// Comparer.Default's order of the elements, in place (lists_members.cpp);
// -1 with the exception raised when two cannot be compared.
int32_t sort_elements(Collection& collection, int32_t descending) noexcept;

template <std::size_t I, ElementForm F, ValueForm V>
struct GenericMembers {
    using Out = typename OutOf<F>::Type;
    using Value = typename ValueOf<V>::Type;
    static const GenericSuffix& of() noexcept { return kGenericSuffixes[I]; }

    static int32_t get_enumerator(NetHandle self, ObjectRef* out) noexcept {
        return generic_get_enumerator(of(), self, out);
    }
    static int32_t move_next(NetHandle self, Out* out) noexcept { return generic_move_next(of(), self, out); }
    template <const char* Family>
    static int32_t type_of(NetHandle* out) noexcept {
        return generic_type_of(of(), Family, out);
    }
    template <const char* Family>
    static int32_t cast_ref(const ObjectRef* obj, NetHandle* out) noexcept {
        return generic_cast(of(), Family, handle_in_ref(obj), out);
    }
    template <const char* Family>
    static int32_t cast_handle(NetHandle obj, NetHandle* out) noexcept {
        return generic_cast(of(), Family, obj, out);
    }
    template <const char* Family>
    static int32_t is_assignable_ref(const ObjectRef* obj) noexcept {
        return generic_is_assignable(of(), Family, handle_in_ref(obj));
    }
    template <const char* Family>
    static int32_t is_assignable_handle(NetHandle obj) noexcept {
        return generic_is_assignable(of(), Family, obj);
    }

    // Array members.
    static int32_t get_item(NetHandle self, int32_t index, Out* out) noexcept {
        return array_get_item(of(), self, index, out);
    }
    static Out get_item_no_check(NetHandle self, int32_t index) noexcept {
        Out out{};
        array_get_item_no_check(of(), self, index, &out);
        return out;
    }
    static void get_item_no_check_ref(NetHandle self, int32_t index, ObjectRef* out) noexcept {
        array_get_item_no_check(of(), self, index, out);
    }
    static int32_t set_item(NetHandle self, int32_t index, Value value) noexcept {
        return array_set_item(of(), self, index, &value, true);
    }
    static void set_item_no_check(NetHandle self, int32_t index, Value value) noexcept {
        array_set_item(of(), self, index, &value, false);
    }
    static int32_t contains(NetHandle self, Value value) noexcept {
        count_call("SqContains");
        int32_t count = 0;
        return array_find(of(), self, &value, &count, 0, INT64_MAX) >= 0 ? 1 : 0;
    }
    static int32_t count_of(NetHandle self, Value value) noexcept {
        count_call("CountOf");
        int32_t count = 0;
        return array_find(of(), self, &value, &count, 0, INT64_MAX) == -2 ? 0 : count;
    }
    static int32_t index_by(NetHandle self, int32_t start_given, int32_t start, int32_t stop_given, int32_t stop,
                            Value value) noexcept {
        count_call("IndexBy");
        note_index_by(start_given, start, stop_given, stop);
        int32_t count = 0;
        const int32_t found = array_find(of(), self, &value, &count, start_given != 0 ? start : 0,
                                         stop_given != 0 ? stop : INT64_MAX);
        return found < 0 ? -1 : found;
    }

    // List members.
    static void add(NetHandle self, Value value) noexcept { list_add(of(), self, &value); }
    static int32_t remove(NetHandle self, Value value) noexcept { return list_remove(of(), self, &value); }
    static void insert(NetHandle self, int32_t index, Value value) noexcept { list_insert(of(), self, index, &value); }
    static int32_t pop(NetHandle self, int32_t given, int32_t index, Out* out) noexcept {
        return list_pop(of(), self, given, index, out);
    }
    static void remove_items_of_interface(NetHandle self, int32_t start, int32_t count, int32_t step) noexcept {
        list_remove_items(self, start, count, step, false);
    }
    static void remove_items_of_list(NetHandle self, int32_t start, int32_t count, int32_t step) noexcept {
        list_remove_items(self, start, count, step, true);
    }

    // The members the array, list-interface and list classes share, by name.
    static Member shared(const char* name) {
        const std::string_view n = name;
        if (n == "SqLength") return member<int32_t (*)(NetHandle)>(name, array_length);
        if (n == "SqContains") return member<int32_t (*)(NetHandle, Value)>(name, contains);
        if (n == "SqGetItem") return member<int32_t (*)(NetHandle, int32_t, Out*)>(name, get_item);
        if (n == "SqGetItemNoCheck") {
            return F == ElementForm::kRef ? member<void (*)(NetHandle, int32_t, ObjectRef*)>(name, get_item_no_check_ref)
                                          : member<Out (*)(NetHandle, int32_t)>(name, get_item_no_check);
        }
        if (n == "SqSetItem") return member<int32_t (*)(NetHandle, int32_t, Value)>(name, set_item);
        if (n == "SqSetItemNoChek") return member<void (*)(NetHandle, int32_t, Value)>(name, set_item_no_check);
        if (n == "MpSetItems")
            return member<int32_t (*)(NetHandle, const ObjectRef*, int32_t, int32_t, int32_t)>(name, list_set_items);
        if (n == "Reverse") return member<void (*)(NetHandle)>(name, array_reverse);
        if (n == "Sort") return member<void (*)(NetHandle, int32_t)>(name, array_sort);
        if (n == "IndexBy") return member<int32_t (*)(NetHandle, int32_t, int32_t, int32_t, int32_t, Value)>(name, index_by);
        if (n == "CountOf") return member<int32_t (*)(NetHandle, Value)>(name, count_of);
        if (n == "Add") return member<void (*)(NetHandle, Value)>(name, add);
        if (n == "Remove") return member<int32_t (*)(NetHandle, Value)>(name, remove);
        if (n == "Clear") return member<void (*)(NetHandle)>(name, list_clear);
        if (n == "Insert") return member<void (*)(NetHandle, int32_t, Value)>(name, insert);
        if (n == "RemoveAt") return member<int32_t (*)(NetHandle, int32_t)>(name, list_remove_at);
        if (n == "Pop") return member<int32_t (*)(NetHandle, int32_t, int32_t, Out*)>(name, pop);
        if (n == "SqInplaceConcat") return member<int32_t (*)(NetHandle, const ObjectRef*)>(name, list_inplace_concat);
        if (n == "SqInplaceRepeat") return member<void (*)(NetHandle, int32_t)>(name, list_inplace_repeat);
        return member<void (*)(NetHandle, int32_t)>(name, list_ensure_capacity);  // EnsureCapacity
    }

    static void register_sequence(const std::string& name, std::initializer_list<const char*> names,
                                  std::initializer_list<Member> helpers) {
        for (const char* n : names) ClassRegistration(name.c_str(), {shared(n)});
        ClassRegistration(name.c_str(), helpers);
    }

    static void register_classes() {
        using TypeOfFn = int32_t (*)(NetHandle*);
        using CastRefFn = int32_t (*)(const ObjectRef*, NetHandle*);
        const std::string suffix = of().suffix;
        const std::string prefix = "Ardvel.WrpGen.Generic.";
        if ((of().families & kFamilyEnumerable) != 0 && !generic_left_unbound("SiApiEnumerable", of())) {
            const std::string name = prefix + "SiApiEnumerable_" + suffix;
            ClassRegistration(name.c_str(),
                              {member<int32_t (*)(NetHandle, ObjectRef*)>("GetEnumerator", get_enumerator)});
            if ((of().families & kFamilyIterable) != 0) {
                ClassRegistration(name.c_str(), {
                    member<TypeOfFn>("btp_TypeOf", type_of<kEnumerable>),
                    member<CastRefFn>("btp_CastTo", cast_ref<kEnumerable>),
                    member<CastRefFn>("btp_CastAs", cast_ref<kEnumerable>),
                });
            }
        }
        if ((of().families & kFamilyEnumerable) != 0 && !generic_left_unbound("SiApiEnumerator", of())) {
            ClassRegistration((prefix + "SiApiEnumerator_" + suffix).c_str(), {
                member<int32_t (*)(NetHandle, Out*)>("MoveNext", move_next),
                member<TypeOfFn>("btp_TypeOf", type_of<kEnumerator>),
                member<CastRefFn>("btp_CastTo", cast_ref<kEnumerator>),
                member<CastRefFn>("btp_CastAs", cast_ref<kEnumerator>),
                member<int32_t (*)(const ObjectRef*)>("btp_IsAssignable", is_assignable_ref<kEnumerator>),
            });
        }
        if constexpr (V != ValueForm::kNone) {
            using HandleCastFn = int32_t (*)(NetHandle, NetHandle*);
            if ((of().families & kFamilyArray) != 0 && !generic_left_unbound("SiApiArray", of())) {
                register_sequence(prefix + "SiApiArray_" + suffix,
                                  {"SqLength", "SqContains", "SqGetItem", "SqGetItemNoCheck", "SqSetItem",
                                   "SqSetItemNoChek", "MpSetItems", "Reverse", "Sort", "IndexBy", "CountOf"},
                                  {member<TypeOfFn>("btp_TypeOf", type_of<kArray>),
                                   member<CastRefFn>("btp_CastTo", cast_ref<kArray>),
                                   member<HandleCastFn>("btp_ReInterpretObj", cast_handle<kArray>),
                                   member<HandleCastFn>("btp_CastAs", cast_handle<kArray>),
                                   member<int32_t (*)(NetHandle)>("btp_IsAssignable", is_assignable_handle<kArray>)});
            }
            if ((of().families & kFamilyIList) != 0 && !generic_left_unbound("SiApiCntCollection", of())) {
                register_sequence(prefix + "SiApiCntCollection_" + suffix,
                                  {"SqLength", "Add", "Remove", "Clear", "SqInplaceConcat", "SqInplaceRepeat",
                                   "SqContains", "CountOf"},
                                  {});
            }
            if ((of().families & kFamilyIList) != 0 && !generic_left_unbound("SiApiCntList", of())) {
                const std::string name = prefix + "SiApiCntList_" + suffix;
                register_sequence(name,
                                  {"SqGetItem", "SqGetItemNoCheck", "SqSetItem", "SqSetItemNoChek", "Insert",
                                   "RemoveAt", "Pop", "SqInplaceConcat", "SqInplaceRepeat", "MpSetItems", "Reverse",
                                   "Sort", "IndexBy", "CountOf"},
                                  {member<void (*)(NetHandle, int32_t, int32_t, int32_t)>("MpRemoveItems",
                                                                                         remove_items_of_interface),
                                   member<TypeOfFn>("btp_TypeOf", type_of<kIList>),
                                   member<CastRefFn>("btp_CastTo", cast_ref<kIList>),
                                   member<CastRefFn>("btp_CastAs", cast_ref<kIList>),
                                   member<int32_t (*)(const ObjectRef*)>("btp_IsAssignable", is_assignable_ref<kIList>)});
            }
            if ((of().families & kFamilyList) != 0 && !generic_left_unbound("SiApiList", of())) {
                register_sequence(prefix + "SiApiList_" + suffix,
                                  {"SqLength", "Add", "Remove", "Clear", "SqContains", "SqGetItem", "SqGetItemNoCheck",
                                   "SqSetItem", "SqSetItemNoChek", "Insert", "RemoveAt", "Pop", "SqInplaceConcat",
                                   "SqInplaceRepeat", "MpSetItems", "Reverse", "Sort", "IndexBy", "CountOf",
                                   "EnsureCapacity"},
                                  {member<void (*)(NetHandle, int32_t, int32_t, int32_t)>("MpRemoveItems",
                                                                                         remove_items_of_list),
                                   member<TypeOfFn>("btp_TypeOf", type_of<kList>),
                                   member<CastRefFn>("btp_CastTo", cast_ref<kList>),
                                   member<HandleCastFn>("btp_ReInterpretObj", cast_handle<kList>),
                                   member<HandleCastFn>("btp_CastAs", cast_handle<kList>),
                                   member<int32_t (*)(NetHandle)>("btp_IsAssignable", is_assignable_handle<kList>)});
            }
        }
    }

    static constexpr char kEnumerable[] = "enumerable";
    static constexpr char kEnumerator[] = "enumerator";
    static constexpr char kArray[] = "array";
    static constexpr char kIList[] = "ilist";
    static constexpr char kList[] = "list";
};

}  // namespace standin::interop
