// Ardvel.StandIn.Values, variant members: a .NET Object parameter arrives as
// a variant-tagged reference, is unboxed by its tag through the registered
// StaticCallbacks ([0], [2], [4], [5], [6], [3]) into a .NET-side value, and
// is boxed back through [1] into a new Python object, so that a value goes
// Python -> convert_variant -> .NET -> box -> Python. Not a class of the
// platform; a test fixture of the stand-in.
//
// A failing callback leaves a Python error; like .NET, the members collect
// it with the catch-and-clear callback and throw it back into Python as the
// .NET exception "Ardvel.StandIn.PythonException" whose message is the
// formatted text (traceback included).
//
// Members (static), also exported for ctypes as standin_<name in snake case>:
//   PyObject* EchoVariant(const ObjectRef*)    unboxed and boxed back: a str, bytes-like (as a
//             bytearray), bool, int, float, Decimal and DecimalTuple (as a Decimal), datetime,
//             date (as a naive datetime at midnight), time (naive: a timedelta since midnight;
//             aware: a datetime of 0001-01-01 with its offset), timedelta, UUID, list and tuple
//             (item by item, through the list or sequence callbacks), None; a .NET handle comes
//             back as a tolvane Object (box_Object) holding a new handle to the same object
//   PyObject* EchoIterated(const ObjectRef*)   a list of the items of a list or tuple taken
//             through get_iterator and iterator_next, each unboxed and boxed back
//   int32_t KeepVariant(const ObjectRef*)      keeps the value beyond the call: a copy, or for a
//             list or tuple the Python object itself, with a reference of its own (1; 0 failed)
//   PyObject* KeptVariant()                    the kept value boxed now (a kept list read as it is now)
//   void DropKept()                            drops what is kept (the reference of a kept list)
//   int32_t IndexOf(const ObjectRef* sequence, const ObjectRef* value)
//             [5][6] list_index for a list, [6][2] sequence_index for a tuple; the value is
//             passed with a reference of its own (-1 not found; -2 with the Python error set)
//   PyObject* Throw(const PyStrView* type_name, const PyStrView* message)
//             throws that .NET exception through the exception callback; null

#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <mutex>
#include <string>
#include <vector>

#include "inkmere/contract/sibling_callbacks.h"
#include "inkmere/contract/static_callbacks.h"
#include "lent_access.h"
#include "interop.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

constexpr int32_t kHandleValue = -1;  // a .NET object, not a variant tag

// A .NET-side value; lists and tuples are copied item by item.
struct NetValue {
    int32_t tag = c::kVariantNone;
    std::u16string text;
    std::vector<uint8_t> bytes;
    int64_t integer = 0;
    int32_t width = 0;  // unbox_int's answer: 1 int32, 2 int64, 3 uint64
    bool boolean = false;
    double real = 0;
    c::NetDecimal decimal{};
    c::NetDateTimeOffset moment{};
    bool aware = false;
    c::NetGuid guid{};
    std::vector<NetValue> items;
    ObjectPtr object;
};

PyObject* new_text(const std::u16string& text) noexcept {
    return callbacks().new_str_from_utf16(text.data(), static_cast<int32_t>(text.size()));
}

std::u16string ascii16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Inside the members a failure is thrown: a .NET exception of our own, or a
// Python error that a callback left pending. The members catch both.
struct NetException {
    std::u16string type_name;
    std::u16string message;
};
struct PythonFailure {};

// Throws a .NET exception into Python; always null.
PyObject* throw_net(const std::u16string& type_name, const std::u16string& message) noexcept {
    auto raise = callbacks().raise_proxy_error;
    if (raise != nullptr) raise(new_text(type_name), new_text(message));  // consumes both
    return nullptr;
}

// The pending Python error collected and cleared as .NET does, or nothing.
bool take_python_error(std::u16string& text) noexcept {
    PyObject* owner = nullptr;
    c::PyStrView view{-1, 1, nullptr};
    if (callbacks().format_pending_error(&owner, &view) != 0) return false;
    try {
        text = utf16_of(view);
    } catch (...) {
        text.clear();  // out of memory: the exception goes without its text
    }
    release(owner);
    return true;
}

constexpr const char16_t* kPythonException = u"Ardvel.StandIn.PythonException";

// What a member does with a failure: a Python error goes back into Python as
// the .NET exception that carries its text. Always null.
PyObject* report(std::exception_ptr failure) noexcept {
    try {
        std::rethrow_exception(failure);
    } catch (const NetException& e) {
        return throw_net(e.type_name, e.message);
    } catch (const PythonFailure&) {
        std::u16string text = u"<no error pending>";
        take_python_error(text);
        return throw_net(kPythonException, text);
    } catch (...) {
        return throw_net(u"System.OutOfMemoryException", u"Insufficient memory to continue the execution.");
    }
}

void check(bool succeeded) {
    if (!succeeded) throw PythonFailure{};
}

PyObject* checked(PyObject* result) {
    check(result != nullptr);
    return result;
}

void unbox(const ObjectRef& ref, NetValue& out);

// The items of a lent list through [4][0] and [5][0]: lent, not released.
void unbox_list(PyObject* list, NetValue& out) {
    int32_t size = static_callback<c::ListSizeFn>(c::kSizes, c::kListSize)(list);
    check(size >= 0);
    auto get = static_callback<c::ListGetItemFn>(c::kListItems, c::kListGetItem);
    for (int32_t i = 0; i < size; ++i) {
        ObjectRef item{};
        check(get(list, i, &item) == 0);
        out.items.emplace_back();
        unbox(item, out.items.back());
    }
}

// The items of a lent sequence through [4][3] and [6][0]: a value-tagged
// item comes with a reference, released once it is unboxed.
struct Released {
    PyObject* object;
    ~Released() { release(object); }
};

void unbox_sequence(PyObject* sequence, NetValue& out) {
    int32_t size = static_callback<c::SequenceSizeFn>(c::kSizes, c::kSequenceSize)(sequence);
    check(size >= 0);
    auto get = static_callback<c::SequenceGetItemFn>(c::kSequenceItems, c::kSequenceGetItem);
    for (int32_t i = 0; i < size; ++i) {
        ObjectRef item{};
        check(get(sequence, i, &item) == 0);
        Released owned{item.kind >= c::kVariantStr ? static_cast<PyObject*>(item.value) : nullptr};
        out.items.emplace_back();
        unbox(item, out.items.back());
    }
}

void unbox_bytes(PyObject* object, NetValue& out) {
    std::vector<uint8_t> record(static_cast<size_t>(static_callback<c::BufferSizeFn>(c::kBuffers, c::kBufferSize)()));
    static_callback<c::BufferZeroFn>(c::kBuffers, c::kBufferZero)(record.data());
    c::BytesView view{0, record.data(), nullptr, 0};
    bool ok = static_callback<c::BufferAcquireFn>(c::kBuffers, c::kBufferAcquire)(object, &view) == 1;
    bool no_memory = false;
    if (ok) {
        try {
            out.bytes.assign(view.data, view.data + view.length);  // copied: the view is lent for the call
        } catch (...) {
            no_memory = true;
        }
    }
    if (view.acquired == 1) static_callback<c::BufferReleaseFn>(c::kBuffers, c::kBufferRelease)(view.buffer);
    if (no_memory) throw std::bad_alloc();
    check(ok);
}

void unbox(const ObjectRef& ref, NetValue& out) {
    auto* object = static_cast<PyObject*>(ref.value);
    out.tag = ref.kind;
    if (ref.kind == c::kRefInlineSibling || (ref.kind == c::kVariantNone && object != nullptr)) {
        out.tag = kHandleValue;
        out.object = object_of(ref.value);
        if (!out.object) throw NetException{u"System.ObjectDisposedException", u"Cannot access a disposed object."};
        return;
    }
    switch (ref.kind) {
        case c::kVariantNone:
            return;
        case c::kVariantStr: {
            c::PyStrView view{-1, 1, nullptr};
            check(static_callback<c::UnboxStrFn>(c::kUnboxing, c::kUnboxStr)(object, &view) == 1);
            out.text = utf16_of(view);
            return;
        }
        case c::kVariantBytes:
            return unbox_bytes(object, out);
        case c::kVariantBool: {
            int32_t truth = static_callback<c::UnboxBoolFn>(c::kUnboxing, c::kUnboxBool)(object);
            check(truth >= 0);
            out.boolean = truth == 1;
            return;
        }
        case c::kVariantInt:
            out.width = static_callback<c::UnboxIntFn>(c::kUnboxing, c::kUnboxInt)(object, &out.integer);
            return check(out.width != 0);
        case c::kVariantFloat:
            return check(static_callback<c::UnboxDoubleFn>(c::kUnboxing, c::kUnboxDouble)(object, &out.real) == 1);
        case c::kVariantDecimal:
            return check(static_callback<c::UnboxDecimalFn>(c::kUnboxing, c::kUnboxDecimal)(object, &out.decimal) == 1);
        case c::kVariantDecimalTuple:
            return check(static_callback<c::UnboxDecimalTupleFn>(c::kUnboxing, c::kUnboxDecimalTuple)(object, &out.decimal) ==
                         1);
        case c::kVariantDateTime:
        case c::kVariantTime: {
            int32_t result = ref.kind == c::kVariantDateTime
                                 ? static_callback<c::UnboxDateTimeFn>(c::kUnboxing, c::kUnboxDateTime)(object, &out.moment)
                                 : static_callback<c::UnboxTimeFn>(c::kUnboxing, c::kUnboxTime)(object, &out.moment);
            check(result != 0);
            out.aware = result == 2;
            return;
        }
        case c::kVariantDate:
            return check(static_callback<c::UnboxDateFn>(c::kUnboxing, c::kUnboxDate)(object, &out.moment.clock_ticks) == 1);
        case c::kVariantTimeDelta:
            return check(static_callback<c::UnboxTimeDeltaFn>(c::kUnboxing, c::kUnboxTimeDelta)(object, &out.integer) == 1);
        case c::kVariantUuid: {
            // No result: a failure shows as a pending error.
            static_callback<c::UnboxUuidFn>(c::kUnboxing, c::kUnboxUuid)(object, &out.guid);
            std::u16string text;
            if (take_python_error(text)) throw NetException{kPythonException, text};
            return;
        }
        case c::kVariantList:
            return unbox_list(object, out);
        case c::kVariantTuple:
            return unbox_sequence(object, out);
        default:
            throw NetException{u"System.ArgumentException", u"unknown variant tag " + ascii16(std::to_string(ref.kind))};
    }
}

PyObject* box(const NetValue& value);

// A new empty list or, from a list, a tuple: the builtin types called
// through [8][3]; the empty tuple to start from is made by [1][14].
PyObject* call_builtin(const char* type_name, PyObject* argument) {
    const auto* api = callbacks().obj_api;
    Released module{api->intern_utf8("builtins")}, type{api->intern_utf8(type_name)};
    check(module.object != nullptr && type.object != nullptr);
    PyObject* path[3] = {module.object, type.object, nullptr};
    return checked(static_callback<c::CallImportedTypeFn>(c::kSiblingTypeSubTable, c::kCallImportedType)(path, argument));
}

PyObject* box_items(const NetValue& value) {
    const int32_t no_items[1] = {0};
    Released empty{checked(static_callback<c::BoxInt32ArrayFn>(c::kBoxing, c::kBoxInt32Array)(no_items))};
    Released list{call_builtin("list", empty.object)};
    auto append = static_callback<c::ListAppendFn>(c::kListItems, c::kListAppend);
    for (const NetValue& item : value.items) check(append(list.object, box(item)) >= 0);  // consumes the item
    if (value.tag == c::kVariantTuple) return call_builtin("tuple", list.object);
    return std::exchange(list.object, nullptr);
}

PyObject* box(const NetValue& value) {
    switch (value.tag) {
        case kHandleValue:
            // box_Object owns the new handle, and frees it if it fails.
            return checked(static_callback<c::BoxObjectFn>(c::kBoxSubTable, c::kBoxObjectEntry)(new_handle(value.object)));
        case c::kVariantNone:
            return checked(callbacks().obj_api->new_none());
        case c::kVariantStr:
            return checked(new_text(value.text));
        case c::kVariantBytes:
            return checked(
                callbacks().new_bytearray(value.bytes.data(), static_cast<int32_t>(value.bytes.size())));
        case c::kVariantBool:
            return checked(static_callback<c::BoxBoolFn>(c::kBoxing, c::kBoxBool)(value.boolean ? 1 : 0));
        case c::kVariantInt:
            switch (value.width) {
                case 1:
                    return checked(
                        static_callback<c::BoxInt32Fn>(c::kBoxing, c::kBoxInt32)(static_cast<int32_t>(value.integer)));
                case 2:
                    return checked(static_callback<c::BoxInt64Fn>(c::kBoxing, c::kBoxInt64)(value.integer));
                default:
                    return checked(
                        static_callback<c::BoxUInt64Fn>(c::kBoxing, c::kBoxUInt64)(static_cast<uint64_t>(value.integer)));
            }
        case c::kVariantFloat:
            return checked(static_callback<c::BoxDoubleFn>(c::kBoxing, c::kBoxDouble)(value.real));
        case c::kVariantDecimal:
        case c::kVariantDecimalTuple: {
            c::NetDecimal scratch = value.decimal;  // box_decimal works in the record
            return checked(static_callback<c::BoxDecimalFn>(c::kBoxing, c::kBoxDecimal)(&scratch));
        }
        case c::kVariantDateTime:
        case c::kVariantDate: {
            if (value.aware) {
                return checked(static_callback<c::BoxDateTimeOffsetFn>(c::kBoxing, c::kBoxDateTimeOffset)(&value.moment));
            }
            c::NetDateTimeAndOffset local{value.moment.clock_ticks, 0};
            return checked(static_callback<c::BoxDateTimeFn>(c::kBoxing, c::kBoxDateTime)(&local));
        }
        case c::kVariantTime:
            if (value.aware) {
                return checked(static_callback<c::BoxDateTimeOffsetFn>(c::kBoxing, c::kBoxDateTimeOffset)(&value.moment));
            }
            return checked(static_callback<c::BoxTimeSpanFn>(c::kBoxing, c::kBoxTimeSpan)(value.moment.clock_ticks));
        case c::kVariantTimeDelta:
            return checked(static_callback<c::BoxTimeSpanFn>(c::kBoxing, c::kBoxTimeSpan)(value.integer));
        case c::kVariantUuid:
            return checked(static_callback<c::BoxGuidFn>(c::kBoxing, c::kBoxGuid)(value.guid.bytes));
        default:
            return box_items(value);
    }
}

PyObject* echo_variant(const ObjectRef* ref) noexcept {
    try {
        NetValue value;
        unbox(*ref, value);
        return box(value);
    } catch (...) {
        return report(std::current_exception());
    }
}

PyObject* echo_iterated(const ObjectRef* ref) noexcept {
    try {
        if (ref->kind != c::kVariantList && ref->kind != c::kVariantTuple) {
            throw NetException{u"System.ArgumentException", u"not a list or tuple"};
        }
        Released iterator{
            checked(static_callback<c::GetIteratorFn>(c::kSizes, c::kGetIterator)(static_cast<PyObject*>(ref->value)))};
        auto next = static_callback<c::IteratorNextFn>(c::kIteration, c::kIteratorNext);
        NetValue all;
        all.tag = c::kVariantList;
        for (;;) {
            PyObject* item = nullptr;
            ObjectRef item_ref{};
            int32_t step = next(iterator.object, &item, &item_ref);
            if (step == 1) break;
            check(step == 0);
            Released owned{item};  // ours since the step succeeded
            all.items.emplace_back();
            unbox(item_ref, all.items.back());
        }
        return box(all);
    } catch (...) {
        return report(std::current_exception());
    }
}

// What KeepVariant keeps: a copy, or a list or tuple by reference.
struct Kept {
    std::mutex lock;
    std::unique_ptr<NetValue> copy;
    PyObject* python = nullptr;  // a reference of our own
    int32_t python_tag = 0;
};
Kept& kept() {
    static Kept* k = new Kept();
    return *k;
}

void drop_kept() noexcept {
    PyObject* python = nullptr;
    {
        std::lock_guard guard(kept().lock);
        kept().copy.reset();
        python = std::exchange(kept().python, nullptr);
    }
    release(python);
}

int32_t keep_variant(const ObjectRef* ref) noexcept {
    drop_kept();
    try {
        if (ref->kind == c::kVariantList || ref->kind == c::kVariantTuple) {
            auto* object = static_cast<PyObject*>(ref->value);
            callbacks().obj_api->incref(object);  // lent for the call: kept with a reference of our own
            std::lock_guard guard(kept().lock);
            kept().python = object;
            kept().python_tag = ref->kind;
            return 1;
        }
        auto copy = std::make_unique<NetValue>();
        unbox(*ref, *copy);
        std::lock_guard guard(kept().lock);
        kept().copy = std::move(copy);
        return 1;
    } catch (...) {
        report(std::current_exception());
        return 0;
    }
}

PyObject* kept_variant() noexcept {
    try {
        NetValue copy;
        ObjectRef ref{c::kVariantNone, nullptr};
        {
            std::lock_guard guard(kept().lock);
            if (kept().copy) copy = *kept().copy;
            ref = ObjectRef{kept().python_tag, kept().python};
        }
        if (ref.value != nullptr) {
            unbox(ref, copy);  // a kept list is read as it is now
        }
        return box(copy);
    } catch (...) {
        return report(std::current_exception());
    }
}

int32_t index_of(const ObjectRef* sequence, const ObjectRef* value) noexcept {
    if (value->value == nullptr) {
        throw_net(u"System.ArgumentNullException", u"Value cannot be null.");
        return -2;
    }
    auto* target = static_cast<PyObject*>(sequence->value);
    auto* needle = static_cast<PyObject*>(value->value);
    callbacks().obj_api->incref(needle);  // the callback consumes a reference
    int32_t found = sequence->kind == c::kVariantList
                        ? static_callback<c::ListIndexFn>(c::kListItems, c::kListIndex)(target, needle)
                        : static_callback<c::SequenceIndexFn>(c::kSequenceItems, c::kSequenceIndex)(target, needle);
    if (found == -2) report(std::make_exception_ptr(PythonFailure{}));
    return found;
}

PyObject* throw_member(const c::PyStrView* type_name, const c::PyStrView* message) noexcept {
    try {
        return throw_net(utf16_of(*type_name), utf16_of(*message));
    } catch (...) {
        return report(std::current_exception());
    }
}

const ClassRegistration variant_members(
    "Ardvel.StandIn.Values",
    {
        member<PyObject* (*)(const ObjectRef*)>("EchoVariant", &echo_variant),
        member<PyObject* (*)(const ObjectRef*)>("EchoIterated", &echo_iterated),
        member<int32_t (*)(const ObjectRef*)>("KeepVariant", &keep_variant),
        member<PyObject* (*)()>("KeptVariant", &kept_variant),
        member<void (*)()>("DropKept", &drop_kept),
        member<int32_t (*)(const ObjectRef*, const ObjectRef*)>("IndexOf", &index_of),
        member<PyObject* (*)(const c::PyStrView*, const c::PyStrView*)>("Throw", &throw_member),
    });

}  // namespace

}  // namespace standin::interop

using namespace standin::interop;

STANDIN_EXPORT PyObject* standin_echo_variant(const ObjectRef* ref) { return echo_variant(ref); }
STANDIN_EXPORT PyObject* standin_echo_iterated(const ObjectRef* ref) { return echo_iterated(ref); }
STANDIN_EXPORT int32_t standin_keep_variant(const ObjectRef* ref) { return keep_variant(ref); }
STANDIN_EXPORT PyObject* standin_kept_variant() { return kept_variant(); }
STANDIN_EXPORT void standin_drop_kept() { drop_kept(); }
STANDIN_EXPORT int32_t standin_index_of(const ObjectRef* sequence, const ObjectRef* value) {
    return index_of(sequence, value);
}
