// The control surface that drives the content-control interface's dispatch
// entries (50 to 75) on a Python implementation, as .NET would:
//
//   int32_t standin_call_sdt_dispatcher(int32_t entry, PyObject* impl, int64_t value, const char* text,
//                                       int32_t mode, int64_t* result, int32_t* slots)
//       value: the node type of entry 51, the 32-bit value of a setter;
//       mode: the flag of entry 51; for the text setters (56, 58, 61) 0
//       passes `text` as a new str, 1 a null .NET string (None), 2 no object
//       at all with no error pending. *result gets what the getter handed
//       back: the 32-bit value, 1/0 for a handle or reference that is (not)
//       null, the length of a text view (-1 for the null string). *slots
//       gets the number of references left in the out-record, each released
//       once afterwards. Returns the dispatcher's status (1, or 0 with the
//       Python error pending); -100 for an entry outside 50 to 75; -1 with a
//       .NET exception when there is no dispatch table.

#include <cstdint>

#include "inkmere/contract/dispatch.h"
#include "model/callbacks.h"
#include "model/model.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop::model {

namespace {

template <int N>
int32_t finish(int32_t done, c::DispatchOut<N>& out, int32_t* slots) {
    int32_t kept = 0;
    for (PyObject* slot : out.slots) {
        if (slot != nullptr) {
            ++kept;
            release(slot);
        }
    }
    if (slots != nullptr) *slots = kept;
    return done;
}

enum class Shape { kRemove, kChildNodes, kGetInt, kGetHandle, kGetText, kGetRef, kSetText, kSetInt, kSetHandle };

Shape shape_of(int32_t entry) {
    switch (entry) {
        case 50: return Shape::kRemove;
        case 51: return Shape::kChildNodes;
        case 53: case 59: case 74: return Shape::kGetHandle;
        case 55: case 57: case 60: case 75: return Shape::kGetText;
        case 56: case 58: case 61: return Shape::kSetText;
        case 63: case 65: case 69: case 71: return Shape::kSetInt;
        case 72: return Shape::kGetRef;
        case 73: return Shape::kSetHandle;
        default: return Shape::kGetInt;  // 52, 54, 62, 64, 66, 67, 68, 70
    }
}

int32_t drive(int32_t entry, PyObject* impl, int64_t value, const char* text, int32_t mode, int64_t* result,
              int32_t* slots) {
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[entry] == nullptr) {
        raise_exception("System.InvalidOperationException", "the callback table is not registered");
        return -1;
    }
    count_dispatch(entry);
    const c::CallbackEntry fn = table->entries[entry];
    switch (shape_of(entry)) {
        case Shape::kRemove: {
            c::DispatchOut<1> out{};
            return finish(reinterpret_cast<c::DispatchSdtRemoveSelfOnlyFn>(fn)(impl, &out), out, slots);
        }
        case Shape::kChildNodes: {
            c::DispatchOut<3> out{};
            NetHandle nodes = nullptr;
            const int32_t done = reinterpret_cast<c::DispatchSdtGetChildNodesFn>(fn)(
                impl, static_cast<int32_t>(value), mode, &nodes, &out);
            *result = nodes != nullptr ? 1 : 0;  // borrowed from the collection in the record
            return finish(done, out, slots);
        }
        case Shape::kGetInt: {
            c::DispatchOut<1> out{};
            int32_t got = -1;
            const int32_t done = reinterpret_cast<c::DispatchGetInt32Fn>(fn)(impl, &got, &out);
            *result = got;
            return finish(done, out, slots);
        }
        case Shape::kGetHandle: {
            c::DispatchOut<1> out{};
            NetHandle got = nullptr;
            const int32_t done = reinterpret_cast<c::DispatchGetHandleFn>(fn)(impl, &got, &out);
            *result = got != nullptr ? 1 : 0;
            return finish(done, out, slots);
        }
        case Shape::kGetText: {
            c::DispatchOut<1> out{};
            c::PyStrView view{-2, 1, nullptr};
            const int32_t done = reinterpret_cast<c::DispatchGetTextFn>(fn)(impl, &view, &out);
            *result = view.length;  // read while the str is still in the record
            return finish(done, out, slots);
        }
        case Shape::kGetRef: {
            c::DispatchOut<1> out{};
            ObjectRef got{c::kRefHandle, nullptr};
            const int32_t done = reinterpret_cast<c::DispatchGetRefFn>(fn)(impl, &got, &out);
            *result = got.value != nullptr ? 1 : 0;
            return finish(done, out, slots);
        }
        case Shape::kSetText: {
            c::DispatchOut<1> out{};
            PyObject* object = nullptr;
            if (mode == 0) {
                object = new_str(text != nullptr ? text : "");
                if (object == nullptr) {
                    raise_out_of_memory();
                    return -1;
                }
            } else if (mode == 1) {
                const auto* api = callbacks().obj_api;
                object = api != nullptr && api->new_none != nullptr ? api->new_none() : nullptr;
            }
            return finish(reinterpret_cast<c::DispatchSetTextFn>(fn)(impl, object, &out), out, slots);
        }
        case Shape::kSetInt: {
            c::DispatchOut<1> out{};
            return finish(
                reinterpret_cast<c::DispatchSetInt32Fn>(fn)(impl, static_cast<int32_t>(value), &out), out, slots);
        }
        case Shape::kSetHandle: {
            c::DispatchOut<1> out{};
            return finish(reinterpret_cast<c::DispatchSetHandleFn>(fn)(impl, nullptr, &out), out, slots);
        }
    }
    return -100;
}

}  // namespace

}  // namespace standin::interop::model

STANDIN_EXPORT int32_t standin_call_sdt_dispatcher(int32_t entry, PyObject* impl, int64_t value, const char* text,
                                                   int32_t mode, int64_t* result, int32_t* slots) {
    if (entry < 50 || entry > 75 || result == nullptr || slots == nullptr) return -100;
    *result = 0;
    *slots = 0;
    try {
        return standin::interop::model::drive(entry, impl, value, text, mode, result, slots);
    } catch (...) {
        standin::interop::model::raise_out_of_memory();
        return -1;
    }
}
