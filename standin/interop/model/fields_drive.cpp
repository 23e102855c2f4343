// Control entry for tests: drives the field callback entries 26 to 38 with
// chosen arguments, nulls included, as .NET would call them.
//
//   int32_t standin_call_field_dispatcher(int32_t entry, PyObject* impl, const FieldDriveArg* args,
//                                         int32_t count, FieldDriveResult* result)
//       argument kinds: 0 a Python object passed as a new reference (null
//       stays null: a text .NET failed to build), 1 a double, 2 a 32-bit
//       value, 3 a handle of a live object (a new handle of it is passed;
//       null stays null). They must fit the entry, else -100. The result
//       location is read before the out-record is released: a text as UTF-8
//       (length -1 for the null string), a stream's ObjectRef kind and
//       whether it is the object in the last slot, whether a handle is set
//       (and, as the kind, whether it is live while the record holds it).
//       Returns the dispatcher's status: 1, or 0 with the Python error
//       pending.

#include <cstring>
#include <string>
#include <vector>

#include "inkmere/contract/dispatch.h"
#include "model/callbacks.h"
#include "model/model.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop::model {

namespace {

namespace c = inkmere::contract;

struct FieldDriveArg {
    int32_t kind;
    int32_t i32;
    double f64;
    PyObject* object;
    void* handle;
};

struct FieldDriveResult {
    int32_t kind;     // a stream's ObjectRef kind; a handle: 1 when live
    int32_t in_slot;  // the stream is the object in the last slot
    int64_t length;   // a text's length (-1 null), else whether something was set
    char text[256];
};

enum Want : int32_t { kObject = 0, kDouble = 1, kInt = 2, kHandle = 3 };

const std::vector<int32_t>& wants(int32_t entry) {
    static const std::vector<int32_t> none;
    static const std::vector<int32_t> table[] = {
        {kHandle},                            // 26 get_barcode_image
        {kHandle},                            // 27 get_old_barcode_image
        {kObject},                            // 28 get_style
        {kHandle, kHandle},                   // 29 evaluate
        {kObject, kObject, kObject, kHandle},  // 30 get_query_result
        {kDouble, kObject},                   // 31 format_numeric
        {kObject, kObject, kInt},             // 32 format_date_time
        {kObject, kInt},                      // 33 format (text)
        {kDouble, kInt},                      // 34 format (number)
        {kHandle},                            // 35 field_updating
        {kHandle},                            // 36 field_updated
        {kHandle},                            // 37 notify
        {kObject, kObject},                   // 38 respond
    };
    if (entry < c::kDispatchGetBarcodeImage || entry > c::kDispatchRespond) return none;
    return table[entry - c::kDispatchGetBarcodeImage];
}

template <int N>
int32_t finish(int32_t done, c::DispatchOut<N>& out) noexcept {
    for (PyObject* slot : out.slots) release(slot);
    return done;
}

void put_text(const c::PyStrView& view, FieldDriveResult* result) {
    result->length = view.length;
    if (view.length < 0) return;
    const std::string utf8 = utf8_of(text_of(&view));
    std::strncpy(result->text, utf8.c_str(), sizeof result->text - 1);
}

void put_stream(const ObjectRef& ref, PyObject* last, FieldDriveResult* result) {
    result->kind = ref.kind;
    result->in_slot = last != nullptr && ref.value == last;
    result->length = ref.value != nullptr;
}

void put_handle(NetHandle answer, FieldDriveResult* result) {
    result->length = answer != nullptr;
    result->kind = answer != nullptr && object_of(answer) ? 1 : 0;
}

int32_t drive(int32_t entry, PyObject* impl, PyObject** o, double* d, int32_t* i, NetHandle* h,
              FieldDriveResult* result) {
    const c::CallbackEntry fn = callbacks().dispatch_table->entries[entry];
    count_dispatch(entry);
    switch (entry) {
        case c::kDispatchGetBarcodeImage:
        case c::kDispatchGetOldBarcodeImage: {
            c::DispatchOut<2> out{};
            ObjectRef ref{c::kRefHandle, nullptr};
            const int32_t done = reinterpret_cast<c::DispatchHandleToStreamFn>(fn)(impl, h[0], &ref, &out);
            if (done == 1) put_stream(ref, out.slots[1], result);
            return finish(done, out);
        }
        case c::kDispatchGetStyle: {
            c::DispatchOut<2> out{};
            ObjectRef ref{c::kRefHandle, nullptr};
            const int32_t done = reinterpret_cast<c::DispatchTextToStreamFn>(fn)(impl, o[0], &ref, &out);
            if (done == 1) put_stream(ref, out.slots[1], result);
            return finish(done, out);
        }
        case c::kDispatchEvaluate: {
            c::DispatchOut<3> out{};
            NetHandle answer = nullptr;
            const int32_t done = reinterpret_cast<c::DispatchEvaluateFn>(fn)(impl, h[0], h[1], &answer, &out);
            put_handle(answer, result);
            return finish(done, out);
        }
        case c::kDispatchGetQueryResult: {
            c::DispatchOut<5> out{};
            NetHandle answer = nullptr;
            const int32_t done =
                reinterpret_cast<c::DispatchQueryResultFn>(fn)(impl, o[0], o[1], o[2], h[0], &answer, &out);
            put_handle(answer, result);
            return finish(done, out);
        }
        case c::kDispatchFormatNumeric:
        case c::kDispatchFormatDateTime:
        case c::kDispatchFormatText:
        case c::kDispatchFormatNumber:
        case c::kDispatchRespond: {
            c::PyStrView view{-1, 1, nullptr};
            int32_t done = 0;
            if (entry == c::kDispatchFormatDateTime) {
                c::DispatchOut<4> out{};
                done = reinterpret_cast<c::DispatchFormatDateTimeFn>(fn)(impl, o[0], o[1], i[0], &view, &out);
                if (done == 1) put_text(view, result);
                return finish(done, out);
            }
            c::DispatchOut<3> out{};
            if (entry == c::kDispatchFormatNumeric) {
                done = reinterpret_cast<c::DispatchFormatNumericFn>(fn)(impl, d[0], o[0], &view, &out);
            } else if (entry == c::kDispatchFormatText) {
                done = reinterpret_cast<c::DispatchFormatTextFn>(fn)(impl, o[0], i[0], &view, &out);
            } else if (entry == c::kDispatchFormatNumber) {
                done = reinterpret_cast<c::DispatchFormatNumberFn>(fn)(impl, d[0], i[0], &view, &out);
            } else {
                done = reinterpret_cast<c::DispatchRespondFn>(fn)(impl, o[0], o[1], &view, &out);
            }
            if (done == 1) put_text(view, result);
            return finish(done, out);
        }
        default: {  // 35 to 37: one object, no result
            c::DispatchOut<2> out{};
            return finish(reinterpret_cast<c::DispatchHandleFn>(fn)(impl, h[0], &out), out);
        }
    }
}

}  // namespace

}  // namespace standin::interop::model

using namespace standin::interop;

STANDIN_EXPORT int32_t standin_call_field_dispatcher(int32_t entry, PyObject* impl, const model::FieldDriveArg* args,
                                                     int32_t count, model::FieldDriveResult* result) {
    const auto& expected = model::wants(entry);
    if (expected.empty() || result == nullptr || count != static_cast<int32_t>(expected.size()) ||
        (count > 0 && args == nullptr)) {
        return -100;
    }
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[entry] == nullptr) return -100;
    for (int32_t k = 0; k < count; ++k) {
        if (args[k].kind != expected[static_cast<std::size_t>(k)]) return -100;
        if (args[k].kind == model::kHandle && args[k].handle != nullptr && !object_of(args[k].handle)) return -100;
    }
    const auto* api = callbacks().obj_api;
    if (api == nullptr || api->incref == nullptr) return -100;
    *result = model::FieldDriveResult{};
    PyObject* objects[4]{};
    double doubles[4]{};
    int32_t ints[4]{};
    NetHandle handles[4]{};
    int no = 0, nd = 0, ni = 0, nh = 0;
    for (int32_t k = 0; k < count; ++k) {
        const model::FieldDriveArg& a = args[k];
        switch (a.kind) {
            case model::kObject:
                if (a.object != nullptr) api->incref(a.object);  // the dispatcher takes this reference
                objects[no++] = a.object;
                break;
            case model::kDouble: doubles[nd++] = a.f64; break;
            case model::kInt: ints[ni++] = a.i32; break;
            default: {
                NetHandle handle = nullptr;
                if (a.handle != nullptr) {
                    handle = new_handle(object_of(a.handle));
                    if (handle == nullptr) {
                        for (int j = 0; j < no; ++j) release(objects[j]);
                        for (int j = 0; j < nh; ++j) free_handle(handles[j]);
                        model::raise_out_of_memory();
                        return -1;
                    }
                }
                handles[nh++] = handle;
            }
        }
    }
    return model::drive(entry, impl, objects, doubles, ints, handles, result);
}
