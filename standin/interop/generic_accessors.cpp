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

#include <cstdio>
#include <cstring>
#include <string>

#include "inkmere/contract/exchange.h"
#include "interop.h"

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

}  // namespace
}  // namespace standin::interop

using namespace standin::interop;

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
