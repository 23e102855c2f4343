// SiApiArray_<S> over the stand-in collections: the sequence members of the
// array classes, in the element forms of their suffix (generic_containers.h).

#include <algorithm>
#include <string>

#include "generic_containers.h"

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

// Only the unchecked accessors raise this pair; the checked ones report a bad index as status 2
// and raise nothing.
constexpr const char* kOutOfRange = "System.IndexOutOfRangeException";
constexpr const char* kOutOfRangeText = "Index was outside the bounds of the array.";

bool raise_no_memory() noexcept {
    raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
    return false;
}

}  // namespace

// The value parameter points at the slot holding the argument, so for the string, variant and
// reference forms it is a pointer to a pointer. The output is reset first, which is why a null
// handle, string or reference can return true at once and leave a default element.
bool element_from_value(ValueForm form, const void* value, Element& out) noexcept {
    out = Element();
    switch (form) {
        case ValueForm::kNone:
            // Only the enumerable classes have this form, and they take no values.
            raise_exception("System.NotSupportedException", "The collection takes no values.");
            return false;
        case ValueForm::kHandle: {
            auto handle = *static_cast<const NetHandle*>(value);
            if (handle == nullptr) return true;
            ObjectPtr object = object_of(handle);
            if (!object) {
                raise_exception("System.ObjectDisposedException", "Cannot access a disposed object.");
                return false;
            }
            out = Element::of_object(std::move(object));
            return true;
        }
        case ValueForm::kInt32:
            out = Element::of_int(*static_cast<const int32_t*>(value));
            return true;
        case ValueForm::kStr: {
            const auto* view = *static_cast<const c::PyStrView* const*>(value);
            // A negative length counts as no string, just like a null view, while a length of 0
            // goes on and becomes an empty text element.
            if (view == nullptr || view->length < 0) return true;
            // The conversion may throw, and an exception leaving this noexcept function would end
            // the process, so it becomes a .NET memory exception here.
            try {
                out = Element::of_text(utf16_of(*view));
            } catch (...) {
                return raise_no_memory();
            }
            return true;
        }
        case ValueForm::kVariant: {
            const auto* ref = *static_cast<const ObjectRef* const*>(value);
            return ref != nullptr && Element::from_ref(*ref, out);
        }
        case ValueForm::kRef: {
            const auto* ref = *static_cast<const ObjectRef* const*>(value);
            if (ref == nullptr || ref->value == nullptr) return true;
            if (ref->kind == c::kRefHandle || ref->kind == c::kRefInlineSibling) {
                ObjectPtr object = object_of(ref->value);
                if (!object) {
                    raise_exception("System.ObjectDisposedException", "Cannot access a disposed object.");
                    return false;
                }
                out = Element::of_object(std::move(object));
            } else {
                out = Element::of_python(static_cast<PyObject*>(ref->value));  // a lent list or sequence
            }
            return true;
        }
    }
    return false;
}

// ---- the members ----------------------------------------------------------------------

int32_t array_length(NetHandle self) noexcept {
    // The fault delta makes the reported length differ from the stored one without touching the
    // items: 5 items with a delta of 2 report 7. Item access still checks against the real 5.
    count_call("SqLength");
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    return static_cast<int32_t>(s->items.size()) + s->faults.count_delta;
}

// Returns 0 with the element written, 2 for an index out of range with no exception raised, and -1
// for other failures. The output is cleared before the collection is looked up, so a failed lookup
// leaves a neutral value.
int32_t array_get_item(const GenericSuffix& of, NetHandle self, int32_t index, void* out) noexcept {
    count_call("SqGetItem");
    if (out == nullptr) return -1;
    clear_element_out(of.form, out);
    CollectionPtr s = self_collection(self);
    if (!s) return -1;
    if (index < 0 || static_cast<std::size_t>(index) >= s->items.size()) return 2;
    return write_element_out(s->items[static_cast<std::size_t>(index)], of.form, out) ? 0 : -1;
}

bool array_get_item_no_check(const GenericSuffix& of, NetHandle self, int32_t index, void* out) noexcept {
    count_call("SqGetItemNoCheck");
    clear_element_out(of.form, out);
    CollectionPtr s = self_collection(self);
    if (!s) return false;
    // Negative indexes are not counted from the end: with 3 items, 0 to 2 pass while -1 and 3
    // raise. The by-value wrapper in GenericMembers drops the false result, so there the raised
    // exception is the only sign of failure.
    if (index < 0 || static_cast<std::size_t>(index) >= s->items.size()) {
        raise_exception(kOutOfRange, kOutOfRangeText);
        return false;
    }
    return write_element_out(s->items[static_cast<std::size_t>(index)], of.form, out);
}

int32_t array_set_item(const GenericSuffix& of, NetHandle self, int32_t index, const void* value,
                       bool checked) noexcept {
    count_call(checked ? "SqSetItem" : "SqSetItemNoChek");
    CollectionPtr s = self_collection(self);
    Element e;
    // The value is converted before the index is checked, so a value that cannot be converted is
    // reported even when the index is out of range too.
    if (!s || !element_from_value(of.value_form, value, e)) return -1;
    if (index < 0 || static_cast<std::size_t>(index) >= s->items.size()) {
        if (checked) return 2;
        raise_exception(kOutOfRange, kOutOfRangeText);
        return -1;
    }
    s->items[static_cast<std::size_t>(index)] = std::move(e);
    // Enumerators compare this counter with the one they hold, so replacing an item makes their
    // next generic_move_next raise.
    ++s->version;
    return 0;
}

int32_t array_find(const GenericSuffix& of, NetHandle self, const void* value, int32_t* count, int64_t first,
                   int64_t last) noexcept {
    CollectionPtr s = self_collection(self);
    Element e;
    // This return leaves the count unwritten, so callers set it to 0 beforehand.
    if (!s || !element_from_value(of.value_form, value, e)) return -2;
    const int64_t n = static_cast<int64_t>(s->items.size());
    // With 4 items, a range of -3 to INT64_MAX becomes 0 to 4. A start at or past the end skips
    // the loop and gives -1 with a count of 0.
    first = std::clamp<int64_t>(first, 0, n);
    last = std::clamp<int64_t>(last, 0, n);
    int32_t found = -1;
    *count = 0;
    for (int64_t i = first; i < last; ++i) {
        if (!s->items[static_cast<std::size_t>(i)].equals(e)) continue;
        // The scan goes on after the first match because the count needs the rest of the range:
        // looking for 7 in 7, 3, 7 returns 0 with a count of 2.
        if (found < 0) found = static_cast<int32_t>(i);
        ++*count;
    }
    return found;
}

void array_reverse(NetHandle self) noexcept {
    count_call("Reverse");
    CollectionPtr s = self_collection(self);
    if (!s) return;
    std::reverse(s->items.begin(), s->items.end());
    ++s->version;
}

void array_sort(NetHandle self, int32_t descending) noexcept {
    count_call("Sort");
    CollectionPtr s = self_collection(self);
    if (s) sort_elements(*s, descending);
}

}  // namespace standin::interop
