// SiApiEnumerable_<S> and SiApiEnumerator_<S> over the stand-in collections,
// and the control function standin_new_generic (generic_containers.h).

#include "generic_containers.h"

#include <string>
#include <string_view>

#include "model/model.h"
#include "model/nodes.h"

// C linkage keeps the plain function name, by which ctypes looks it up, and default visibility
// exports it even when the build hides symbols.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

bool raise_no_memory() noexcept {
    raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
    return false;
}

// The model's own collections of a suffix, enumerated by the model.
struct ModelEnumeration {
    // Compared as a whole with GenericSuffix::suffix, including letter case.
    std::string_view suffix;
    int32_t (*get_enumerator)(NetHandle, ObjectRef*) noexcept;
};
// A suffix missing here has no model enumerator: generic_get_enumerator then treats an object that
// is not a Collection as empty, and generic_move_next refuses an enumerator it did not create.
constexpr ModelEnumeration kModelEnumerations[] = {
    {"9F81C906", model::node_get_enumerator},
    {"B396D7F1", model::warnings_get_enumerator},
    // Borders, revisions, styles, bookmarks, revision groups, conditional styles.
    {"5BBED5DC", model::items_get_enumerator}, {"249BB844", model::items_get_enumerator},
    {"E82AFBB9", model::items_get_enumerator}, {"C38E70EB", model::items_get_enumerator},
    {"BBF62DE8", model::items_get_enumerator}, {"6628DEBE", model::items_get_enumerator},
    // Font infos, lists, list levels, frame sets.
    {"F44D02D0", model::items_get_enumerator}, {"42966F65", model::items_get_enumerator},
    {"E4036182", model::items_get_enumerator}, {"42D95082", model::items_get_enumerator},
    {"7F1E89F8", model::items_get_enumerator},  // gradient stops
    // Signatures, persons, contributors, VBA modules and references, task panes and web-extension items.
    {"62464FBB", model::items_get_enumerator}, {"D2C4D2BE", model::items_get_enumerator},
    {"64500DB6", model::items_get_enumerator},
    {"DB1EE40F", model::items_get_enumerator}, {"82BE5CC2", model::items_get_enumerator},
    {"54650F09", model::items_get_enumerator}, {"33C79F28", model::items_get_enumerator},
    {"FDB53BF5", model::items_get_enumerator}, {"A1733932", model::items_get_enumerator},
    {"9ADA0D0F", model::items_get_enumerator}, {"FCE1AFD6", model::items_get_enumerator},  // fields, form fields
    // Content-control list items, custom XML parts and properties, custom parts.
    {"9D360B78", model::items_get_enumerator}, {"3C961627", model::items_get_enumerator},
    {"9C2D1641", model::items_get_enumerator}, {"958D88C9", model::items_get_enumerator},
    {"54B1B9AB", model::items_get_enumerator},  // the tags of a range, as interface references
    // Document properties, office data-source field maps and recipients.
    {"28B3770E", model::items_get_enumerator}, {"05E096EE", model::items_get_enumerator},
    {"E83CFD12", model::items_get_enumerator},
    // Chart series, values, points, labels, axes, legend entries and series groups.
    {"AF4AB271", model::items_get_enumerator}, {"470B13AB", model::items_get_enumerator},
    {"2651BCAD", model::items_get_enumerator}, {"58CB60F3", model::items_get_enumerator},
    {"4AE9F987", model::items_get_enumerator}, {"F7904F53", model::items_get_enumerator},
    {"913D9E6A", model::items_get_enumerator}, {"A85B20FD", model::items_get_enumerator},
    {"23DE84C0", model::bubbles_get_enumerator},
};

auto model_enumeration(const GenericSuffix& of) noexcept -> decltype(&model::node_get_enumerator) {
    for (const auto& row : kModelEnumerations)
        if (row.suffix == of.suffix) return row.get_enumerator;
    return nullptr;
}

// For the element System.Int32, the family "list" gives
// System.Collections.Generic.List`1[System.Int32]. An unknown family gives an empty string, which
// standin_new_generic uses as its error test.
std::string generic_type(std::string_view family, const GenericSuffix& of) {
    std::string element = of.element;
    if (family == "array") return element + "[]";
    if (family == "list") return "System.Collections.Generic.List`1[" + element + "]";
    if (family == "ilist") return "System.Collections.Generic.IList`1[" + element + "]";
    if (family == "enumerable") return "System.Collections.Generic.IEnumerable`1[" + element + "]";
    if (family == "enumerator") return "System.Collections.Generic.IEnumerator`1[" + element + "]";
    return {};
}

// An enumerator of the generic classes: which suffix it hands out.
class GenericEnumerator : public Enumerator {
public:
    // Only the address of the suffix entry is kept, so the entry must outlive the enumerator;
    // generic_is_assignable also relies on that address as the identity of the suffix.
    GenericEnumerator(CollectionPtr source, const GenericSuffix& of) : Enumerator(std::move(source)), of(&of) {}
    const GenericSuffix* of;
};

bool wrong_element() noexcept {
    raise_exception("System.InvalidCastException", "The element is not of the collection's element type.");
    return false;
}

}  // namespace

// Element -> the suffix's form, written to out.
bool write_element_out(const Element& e, ElementForm form, void* out) noexcept {
    using K = Element::Kind;
    switch (form) {
        case ElementForm::kHandle: {
            auto* handle = static_cast<NetHandle*>(out);
            // None writes nothing and relies on the null that clear_element_out stored, so callers
            // must clear the output first.
            if (e.kind() == K::kNone) return true;
            if (e.kind() != K::kObject) return wrong_element();
            *handle = new_handle(e.object());
            return *handle != nullptr || raise_no_memory();
        }
        case ElementForm::kInt32:
            // Booleans pass as integers here, while the double form below refuses them.
            if (e.kind() != K::kInt && e.kind() != K::kBool) return wrong_element();
            *static_cast<int32_t*>(out) = static_cast<int32_t>(e.integer());
            return true;
        case ElementForm::kDouble:
            // Integers are widened, so 3 leaves as 3.0.
            if (e.kind() == K::kFloat) {
                *static_cast<double*>(out) = e.real();
            } else if (e.kind() == K::kInt) {
                *static_cast<double*>(out) = static_cast<double>(e.integer());
            } else {
                return wrong_element();
            }
            return true;
        case ElementForm::kObject: {
            PyObject* object = e.to_python();
            *static_cast<PyObject**>(out) = object;
            return object != nullptr;
        }
        case ElementForm::kRef: {
            auto* ref = static_cast<ObjectRef*>(out);
            if (e.kind() == K::kNone) return true;
            // The pointer is handed out without taking a reference, so it is good only while
            // something else, normally the collection's element, keeps the object alive.
            if (e.kind() == K::kPython) {
                *ref = ObjectRef{c::kRefLentObject, e.python()};
                return true;
            }
            if (e.kind() != K::kObject) return wrong_element();
            // Only the value is set; the handle kind comes from the earlier clear_element_out
            // call.
            ref->value = new_handle(e.object());
            return ref->value != nullptr || raise_no_memory();
        }
    }
    return wrong_element();
}

// Each form writes a different width, so the form must match the storage behind the pointer.
void clear_element_out(ElementForm form, void* out) noexcept {
    switch (form) {
        case ElementForm::kHandle: *static_cast<NetHandle*>(out) = nullptr; break;
        case ElementForm::kInt32: *static_cast<int32_t*>(out) = 0; break;
        case ElementForm::kDouble: *static_cast<double*>(out) = 0; break;
        case ElementForm::kObject: *static_cast<PyObject**>(out) = nullptr; break;
        case ElementForm::kRef: *static_cast<ObjectRef*>(out) = ObjectRef{c::kRefHandle, nullptr}; break;
    }
}

// The lookup key joins the two with an underscore, as in SiApiEnumerable_9F81C906.
bool generic_left_unbound(const char* family, const GenericSuffix& of) {
    return model::left_unbound(std::string(family) + "_" + of.suffix);
}

int32_t generic_get_enumerator(const GenericSuffix& of, NetHandle self, ObjectRef* out) noexcept {
    count_call("GetEnumerator");
    if (out == nullptr) return -1;
    *out = ObjectRef{c::kRefHandle, nullptr};
    ObjectPtr object = self_object(self);
    if (!object) return -1;
    auto collection = std::dynamic_pointer_cast<Collection>(object);
    if (!collection) {
        // The model is asked only when the object is not a Collection, so a test collection with
        // the same suffix still takes the shared path below.
        if (auto model_own = model_enumeration(of)) return model_own(self, out);
    }
    try {
        // Any other object enumerates as an empty collection.
        if (!collection) collection = std::make_shared<Collection>(generic_type("enumerable", of));
        int32_t status = 0;
        // A configured fault is answered before the items are refreshed, and its status is
        // returned unchanged.
        if (enumerator_fault(*collection, out, &status)) return status;
        // The refresh comes before the enumerator is built, so that the enumerator starts from the
        // refreshed items.
        if (!collection->refresh_items()) return -1;
        out->value = new_handle(std::make_shared<GenericEnumerator>(collection, of));
    } catch (...) {
    }
    // The || binds tighter than the conditional, so a non-null handle gives 0, and a null one
    // raises the memory exception and gives -1. An exception swallowed above ends here too, as the
    // value is still null.
    return out->value != nullptr || raise_no_memory() ? 0 : -1;
}

// Returns 0 with an element written, 1 at the end and -1 on failure. The output is cleared up
// front, so it holds a neutral value at the end as well.
int32_t generic_move_next(const GenericSuffix& of, NetHandle self, void* out) noexcept {
    count_call("MoveNext");
    if (out == nullptr) return -1;
    clear_element_out(of.form, out);
    ObjectPtr object = self_object(self);
    if (!object) return -1;
    auto e = std::dynamic_pointer_cast<GenericEnumerator>(object);
    if (!e) {
        // An enumerator of the model is not a GenericEnumerator, so it is forwarded. Only the
        // handle and reference forms can carry its elements; the other forms end in the cast
        // exception.
        if (of.form == ElementForm::kHandle && model_enumeration(of) != nullptr)
            return model::model_move_next(self, static_cast<NetHandle*>(out));
        if (of.form == ElementForm::kRef && model_enumeration(of) != nullptr) {
            // Interface elements of the model's own lists leave as references to their handles.
            NetHandle handle = nullptr;
            const int32_t status = model::model_move_next(self, &handle);
            *static_cast<ObjectRef*>(out) = ObjectRef{c::kRefHandle, handle};
            return status;
        }
        raise_exception("System.InvalidCastException", "Specified cast is not valid.");
        return -1;
    }
    const auto& faults = e->source->faults;
    // This precedes the end test, so a change made after the last element was read still raises
    // instead of reporting the end.
    if (e->version != e->source->version) {
        raise_exception("System.InvalidOperationException",
                        "Collection was modified; enumeration operation may not execute.");
        return -1;
    }
    // A negative setting turns the fault off. With 2, the elements at positions 0 and 1 are
    // delivered and the third call fails; the position does not move, so later calls fail again.
    // The silent variant returns -1 with no exception raised.
    if (faults.fail_move_next_at >= 0 && e->position == static_cast<std::size_t>(faults.fail_move_next_at)) {
        if (!faults.fail_silently) raise_exception("System.InvalidOperationException", "MoveNext failed.");
        return -1;
    }
    if (e->position >= e->source->items.size()) return 1;
    if (!write_element_out(e->source->items[e->position], of.form, out)) return -1;
    // The position advances only after the element was written, so a failed conversion is tried
    // again on the next call.
    ++e->position;
    return 0;
}

int32_t generic_type_of(const GenericSuffix& of, const char* family, NetHandle* out) noexcept {
    if (out == nullptr) return 0;
    try {
        *out = new_handle(type_object(generic_type(family, of)));
    } catch (...) {
        *out = nullptr;
    }
    // Success is 1 here, unlike the enumerator functions, where it is 0.
    return *out != nullptr || raise_no_memory() ? 1 : 0;
}

// A lent Python object has no handle and also yields null, which generic_cast then takes as None.
NetHandle handle_in_ref(const ObjectRef* obj) noexcept {
    if (obj == nullptr || (obj->kind != c::kRefHandle && obj->kind != c::kRefInlineSibling)) return nullptr;
    return obj->value;
}

int32_t generic_is_assignable(const GenericSuffix& of, const char* family, NetHandle obj) noexcept {
    const std::string_view wanted = family;
    if (wanted == "array") return judge_assignable(obj, of.element, kJudgeArray);
    if (wanted == "list") return judge_assignable(obj, of.element, kJudgeList);
    if (wanted == "ilist") {
        ObjectPtr target = object_of(obj);
        // The exact interface name is accepted first because the list judgement covers only
        // List`1; a collection made with the family "ilist" carries this name.
        if (target && target->type_name() == generic_type("ilist", of)) return 1;
        return judge_assignable(obj, of.element, kJudgeList);
    }
    ObjectPtr object = object_of(obj);
    if (!object) return 0;
    if (wanted == "enumerator") {
        auto e = std::dynamic_pointer_cast<GenericEnumerator>(object);
        // The suffix entries are compared by address, so enumerators of two suffixes do not match
        // even if their element types are the same.
        return e && e->of == &of ? 1 : 0;
    }
    // The mask 7 contains the array bit 1 and the list bit 2, so arrays and lists of the element
    // type count as enumerable too.
    return judge_assignable(obj, of.element, kJudgeEnumerable);
}

// btp_CastTo, btp_CastAs and btp_ReInterpretObj: status 1 with a new handle
// to the same object when it is assignable, 1 with none for None, 0 otherwise.
int32_t generic_cast(const GenericSuffix& of, const char* family, NetHandle obj, NetHandle* out) noexcept {
    if (out == nullptr) return -1;
    *out = nullptr;
    if (obj == nullptr) return 1;
    // A type mismatch is a normal answer, not an error: the output stays null and nothing is
    // raised here.
    if (!generic_is_assignable(of, family, obj)) return 0;
    *out = new_handle(object_of(obj));
    return *out != nullptr || raise_no_memory() ? 1 : -1;
}

}  // namespace standin::interop

using namespace standin::interop;

STANDIN_EXPORT void* standin_new_generic(PyObject* items, const char* suffix, const char* family) {
    const GenericSuffix* of = nullptr;
    // A null suffix skips the search and leaves the entry null, which ends in the same argument
    // exception as an unknown one.
    for (std::size_t i = 0; i < kGenericSuffixCount && suffix != nullptr; ++i)
        if (std::string_view(kGenericSuffixes[i].suffix) == suffix) of = &kGenericSuffixes[i];
    const std::string_view wanted = family != nullptr ? family : "";
    std::string type;
    try {
        // An enumerator needs a collection to walk, so the collection gets the enumerable type and
        // the enumerator is wrapped around it further down. The type stays empty when the suffix
        // or the family is unknown.
        if (of != nullptr) type = generic_type(wanted == "enumerator" ? "enumerable" : wanted, *of);
    } catch (...) {
        return nullptr;
    }
    if (type.empty()) {
        raise_exception("System.ArgumentException", "unknown suffix or family");
        return nullptr;
    }
    CollectionPtr collection = collection_of_items(items, type);
    if (!collection) return nullptr;
    if (wanted == "enumerator") {
        // This function is called through a C interface, so an exception from the allocation must
        // not leave it.
        try {
            return new_handle(std::make_shared<GenericEnumerator>(collection, *of));
        } catch (...) {
            return nullptr;
        }
    }
    return new_handle(collection);
}

STANDIN_EXPORT int standin_generic_append_object(void* handle, PyObject* object) {
    ObjectPtr target = object_of(handle);
    CollectionPtr collection = std::dynamic_pointer_cast<Collection>(target);
    if (!collection) {
        // A handle to an enumerator is accepted as well: the object then goes into the collection
        // that the enumerator reads from.
        if (auto e = std::dynamic_pointer_cast<Enumerator>(target)) collection = e->source;
    }
    if (!collection) return -1;
    try {
        collection->items.push_back(Element::of_python(object));
    } catch (...) {
        return -1;
    }
    return 0;
}
