// The stand-in's reading of lent Python containers through the element
// accessors that Python registered (GenericCallbacks), as a .NET member
// taking an array, list or enumerable parameter reads them.
//
// Control surface (tests, through ctypes.PyDLL):
//   int standin_read_element(int entry, PyObject* object, int index)
//          calls accessor `entry` on the object (index ignored by the
//          iterator steps) with a cleared value record and answers its code;
//          the object slot's reference (if any) is kept until
//          standin_release_slot, the temporary of a Type record released.
//   const char* standin_element_value()   the value record read, as text:
//          "handle:null", "handle:<.NET type>", "int:<n>", "double:<x>",
//          "datetime:<word>", "ref:<kind>:<null|set>", "str:<text>" or
//          "str:None", "type:null" or "type:<described type>"
//   int standin_release_slot()            releases the kept slot object; 1 if there was one
//   int standin_read_lent(int element, PyObject* object, int how)
//          reads a whole container of the element type of list entry
//          `element` as a .NET member taking an array or enumerable does:
//          how 2 a list through the list items, 3 another sequence through
//          the sequence items, 4 any iterable through an iterator and the
//          iterator steps (Person and str); the count read, or -1 (the
//          accessor's error pending) or -100 (no such entry)
//   const char* standin_lent_read()
//          what the last standin_read_lent or DocumentBuilder.InsertGroupShape
//          read: "list:", "sequence:", "iterable:" or "array:" and the values
//          joined by '|', or "failed:" and the values read before the failure
//
// InsertGroupShape reads its shapes this way (entries 4 and 25, a bound
// array as itself) and answers with no group.

#include <cstdio>
#include <cstring>
#include <string>

#include <vector>

#include "collections.h"
#include "inkmere/contract/exchange.h"
#include "inkmere/contract/static_callbacks.h"
#include "interop.h"
#include "model/model.h"
#include "lent_access.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop {
namespace {

namespace c = inkmere::contract;

enum class Record { kHandle, kInt32, kDouble, kDateTime, kRef, kStr, kType };

// The value records of entries 1 to 21 (list items; 0 and 20 iterator steps),
// which entries 22 to 41 repeat for the element types of 1 to 19 and 21.
constexpr Record kRecords[22] = {
    Record::kHandle,                                                                      // 0 Person
    Record::kHandle, Record::kHandle, Record::kHandle, Record::kHandle, Record::kHandle,  // 1-5
    Record::kInt32,  Record::kHandle, Record::kHandle, Record::kHandle, Record::kInt32,   // 6-10
    Record::kHandle, Record::kHandle, Record::kInt32,  Record::kDateTime, Record::kDouble,  // 11-15
    Record::kInt32,  Record::kRef,    Record::kRef,    Record::kStr,    Record::kStr,     // 16-20
    Record::kType,                                                                        // 21
};

Record record_of(int entry) {
    if (entry <= 21) return kRecords[entry];
    const int list_entry = entry - 21;  // 22 -> 1, ..., 40 -> 19
    return list_entry <= 19 ? kRecords[list_entry] : Record::kType;
}

enum class Shape { kNext, kList, kSequence };
Shape shape_of(int entry) {
    if (entry == 0 || entry == 20) return Shape::kNext;
    return entry <= 21 ? Shape::kList : Shape::kSequence;
}

struct alignas(16) ValueRecord {
    unsigned char bytes[32];
};

std::string last_value;
PyObject* kept_slot = nullptr;

struct TypeRecord {
    NetHandle handle;
    PyObject* replacement;
};

std::string describe(Record record, ValueRecord& v) {
    char text[96];
    switch (record) {
        case Record::kHandle: {
            NetHandle handle;
            std::memcpy(&handle, v.bytes, sizeof handle);
            ObjectPtr object = object_of(handle);
            return handle == nullptr ? "handle:null" : "handle:" + (object ? object->type_name() : std::string("?"));
        }
        case Record::kInt32: {
            int32_t n;
            std::memcpy(&n, v.bytes, sizeof n);
            std::snprintf(text, sizeof text, "int:%d", n);
            return text;
        }
        case Record::kDouble: {
            double d;
            std::memcpy(&d, v.bytes, sizeof d);
            std::snprintf(text, sizeof text, "double:%g", d);
            return text;
        }
        case Record::kDateTime: {
            int64_t w;
            std::memcpy(&w, v.bytes, sizeof w);
            std::snprintf(text, sizeof text, "datetime:%lld", static_cast<long long>(w));
            return text;
        }
        case Record::kRef: {
            ObjectRef ref;
            std::memcpy(&ref, v.bytes, sizeof ref);
            std::snprintf(text, sizeof text, "ref:%d:%s", ref.kind, ref.value == nullptr ? "null" : "set");
            return text;
        }
        case Record::kStr: {
            c::PyStrView view;
            std::memcpy(&view, v.bytes, sizeof view);
            if (view.length < 0) return "str:None";
            std::string out = "str:";
            for (int32_t i = 0; i < view.length; ++i) append_utf8(out, code_point_at(view, i));
            return out;
        }
        case Record::kType: {
            TypeRecord t;
            std::memcpy(&t, v.bytes, sizeof t);
            auto type = std::dynamic_pointer_cast<TypeObject>(object_of(t.handle));
            // The conversion's temporary (which the handle may belong to) is the reader's to release.
            if (t.replacement != nullptr) release(t.replacement);
            if (t.handle == nullptr) return "type:null";
            return "type:" + (type ? type->described() : std::string("?"));
        }
    }
    return "?";
}

// ---- whole containers ------------------------------------------------------------

std::string last_read;

// The entries of element type `element` (a list entry, 1 to 19 or 21).
int sequence_entry_of(int element) { return element == 21 ? 41 : element + 21; }
int next_entry_of(int element) { return element == 1 ? 0 : element == 19 ? 20 : -1; }

ValueRecord cleared_record(Record record) {
    ValueRecord value{};
    if (record == Record::kStr) {
        const c::PyStrView none{-1, 0, nullptr};
        std::memcpy(value.bytes, &none, sizeof none);
    }
    return value;
}

enum class How { kList = 2, kSequence = 3, kIterable = 4 };

// Reads every element, describing each while its slot still holds it (a
// string view points into the element) and releasing the slot after; the
// count read, -1 when an accessor failed (its error left pending), -100
// when the element type has no entry of that shape.
int read_container(int element, How how, PyObject* object, std::vector<std::string>& items) {
    if (element < 1 || element > 21 || element == 20) return -100;
    const Record record = record_of(element);
    using ListFn = int32_t (*)(PyObject*, int32_t, void*);
    using SequenceFn = int32_t (*)(PyObject*, int32_t, PyObject**, void*);
    using NextFn = int32_t (*)(PyObject*, PyObject**, void*);
    if (how == How::kIterable) {
        const void* next = element_accessor(next_entry_of(element));
        const auto* statics = callbacks().static_callbacks;
        auto get_iterator = statics == nullptr || statics->sub_tables[c::kSizes] == nullptr
                                ? nullptr
                                : c::static_entry<c::GetIteratorFn>(statics, c::kSizes, c::kGetIterator);
        if (next == nullptr || get_iterator == nullptr) return -100;
        PyObject* iterator = get_iterator(object);
        if (iterator == nullptr) return -1;
        int count = 0;
        for (;; ++count) {
            ValueRecord value = cleared_record(record);
            PyObject* slot = nullptr;
            const int32_t code = reinterpret_cast<NextFn>(const_cast<void*>(next))(iterator, &slot, value.bytes);
            if (code == 0) items.push_back(describe(record, value));
            if (slot != nullptr) release(slot);
            if (code != 0) {
                release(iterator);
                return code == 1 ? count : -1;
            }
        }
    }
    const bool list = how == How::kList;
    const void* entry = element_accessor(list ? element : sequence_entry_of(element));
    if (entry == nullptr) return -100;
    for (int32_t i = 0;; ++i) {
        ValueRecord value = cleared_record(record);
        PyObject* slot = nullptr;
        const int32_t code = list ? reinterpret_cast<ListFn>(const_cast<void*>(entry))(object, i, value.bytes)
                                  : reinterpret_cast<SequenceFn>(const_cast<void*>(entry))(object, i, &slot,
                                                                                           value.bytes);
        if (code == 0) items.push_back(describe(record, value));
        if (slot != nullptr) release(slot);
        if (code == -2) {
            clear_pending_error();
            return i;
        }
        if (code != 0) return -1;
    }
}

void note_read(const char* how, int count, const std::vector<std::string>& items) {
    std::string text = count < 0 ? "failed:" : how;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? "|" : "") + items[i];
    last_read = std::move(text);
}

constexpr int kShapeBase = 4;

// A shapes parameter: lent (kind 2 or 3) read through the accessors, a
// bound array by the types of its elements.
const model::Impls insert_group_shape{
    {"DocumentBuilder::call_000_InsertGroupShape", "DocumentBuilder::call_001_InsertGroupShape"},
    [](const Call& call) {
        const ObjectRef* ref = call.count > 0 ? call[call.count - 1].ref : nullptr;
        try {
            std::vector<std::string> items;
            if (ref != nullptr && (ref->kind == c::kRefLentObject || ref->kind == c::kRefLentSequence)) {
                const bool list = ref->kind == c::kRefLentObject;
                const int count = read_container(kShapeBase, list ? How::kList : How::kSequence,
                                                 static_cast<PyObject*>(ref->value), items);
                note_read(list ? "list:" : "sequence:", count, items);
            } else {
                if (ref != nullptr && ref->value != nullptr) {
                    if (auto array = std::dynamic_pointer_cast<Collection>(object_of(ref->value))) {
                        for (const Element& e : array->items)
                            items.push_back(e.object() ? "handle:" + e.object()->type_name() : "handle:null");
                    }
                }
                note_read(ref != nullptr && ref->value != nullptr ? "array:" : "null:", 0, items);
            }
        } catch (...) {
            model::raise_out_of_memory();
        }
        return model::neutral_result(call.member);
    }};

}  // namespace
}  // namespace standin::interop

using namespace standin::interop;

STANDIN_EXPORT int standin_read_lent(int element, PyObject* object, int how) {
    if (how < 2 || how > 4) return -100;
    std::vector<std::string> items;
    int count = -100;
    try {
        count = read_container(element, static_cast<How>(how), object, items);
        if (count != -100) note_read(how == 2 ? "list:" : how == 3 ? "sequence:" : "iterable:", count, items);
    } catch (...) {
        last_read.clear();
    }
    return count;
}

STANDIN_EXPORT const char* standin_lent_read() { return last_read.c_str(); }

STANDIN_EXPORT int standin_read_element(int entry, PyObject* object, int index) {
    namespace c = inkmere::contract;
    const auto* table = callbacks().generic_callbacks;
    if (table == nullptr || entry < 0 || entry >= c::kGenericCallbackCount) return -100;
    const void* accessor = *static_cast<const void* const*>(table->element_records[entry]);
    ValueRecord value{};
    const Record record = record_of(entry);
    if (record == Record::kStr) {
        const c::PyStrView none{-1, 0, nullptr};
        std::memcpy(value.bytes, &none, sizeof none);
    }
    PyObject* slot = nullptr;
    int32_t code = 0;
    switch (shape_of(entry)) {
        case Shape::kNext:
            code = reinterpret_cast<int32_t (*)(PyObject*, PyObject**, void*)>(const_cast<void*>(accessor))(
                object, &slot, value.bytes);
            break;
        case Shape::kList:
            code = reinterpret_cast<int32_t (*)(PyObject*, int32_t, void*)>(const_cast<void*>(accessor))(
                object, index, value.bytes);
            break;
        case Shape::kSequence:
            code = reinterpret_cast<int32_t (*)(PyObject*, int32_t, PyObject**, void*)>(const_cast<void*>(accessor))(
                object, index, &slot, value.bytes);
            break;
    }
    try {
        // A Type record's temporary is released whatever the code.
        last_value = code == 0 || record == Record::kType ? describe(record, value) : "";
        if (code != 0) last_value.clear();
    } catch (...) {
        last_value.clear();
    }
    if (kept_slot != nullptr) release(kept_slot);
    kept_slot = slot;
    return code;
}

STANDIN_EXPORT const char* standin_element_value() { return last_value.c_str(); }

STANDIN_EXPORT int standin_release_slot() {
    if (kept_slot == nullptr) return 0;
    release(kept_slot);
    kept_slot = nullptr;
    return 1;
}
