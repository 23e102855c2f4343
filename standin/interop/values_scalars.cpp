// Ardvel.StandIn.Values: static members that take the native encodings of
// scalars, strings, byte buffers, Guids and lent collections, and answer
// through the builders Python registered, so that a value can go Python ->
// converter -> .NET -> builder -> Python. Not a class of the platform; a
// test fixture of the stand-in.
//
// Members (all static):
//   PyObject* FormatBool(int32_t) / FormatInt16(int16_t) / FormatInt32(int32_t) /
//             FormatInt64(int64_t) / FormatUInt8(uint8_t)    the decimal text ("True"/"False" for bool)
//   PyObject* FormatDouble(double) / FormatSingle(float)     "%.17g" / "%.9g" ("inf", "-inf", "nan")
//   PyObject* EchoChar(uint16_t)                              a str of that one code unit
//   PyObject* EchoString(const PyStrView*)                    the same text (None for length -1)
//   PyObject* EchoBytes(const uint8_t*, int32_t)              a bytearray of the bytes (None for null data)
//   PyObject* EchoGuid(const NetGuid*)                        a bytearray of the 16 bytes
//   void KeepString(const PyStrView*), KeepBytes(const uint8_t*, int32_t)   copies kept after the call
//   PyObject* KeptString(), KeptBytes()                       the kept copies
//   PyObject* JoinItems(const ObjectRef*)                     a lent list (kind 2, list-item callbacks) or
//             sequence (kind 3, sequence-item callbacks) of str joined with '|'; None for a null
//             reference, "<handle TYPE>" for a .NET handle, "<kind N>" for other kinds
//   PyObject* JoinIterated(const ObjectRef*)                  the same through the iteration callbacks
//             (kind 2 only)
// A text that cannot be built, or a failing callback, gives null with the
// Python error set.

#include <cstdio>
#include <mutex>
#include <string>

#include "inkmere/contract/buffers.h"
#include "inkmere/contract/static_callbacks.h"
#include "lent_access.h"
#include "interop.h"

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

PyObject* none() noexcept { return callbacks().obj_api->new_none(); }

PyObject* utf16_str(const std::u16string& text) noexcept {
    return callbacks().new_str_from_utf16(text.data(), static_cast<int32_t>(text.size()));
}

PyObject* ascii_str(const char* text) noexcept {
    std::u16string units;
    try {
        for (const char* p = text; *p != '\0'; ++p) units += static_cast<char16_t>(*p);
    } catch (...) {
        return nullptr;
    }
    return utf16_str(units);
}

template <typename T>
PyObject* format_value(const char* format, T value) noexcept {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return ascii_str(text);
}

PyObject* format_bool(int32_t value) noexcept { return ascii_str(value != 0 ? "True" : "False"); }
PyObject* format_int16(int16_t value) noexcept { return format_value("%d", static_cast<int>(value)); }
PyObject* format_int32(int32_t value) noexcept { return format_value("%d", static_cast<int>(value)); }
PyObject* format_int64(int64_t value) noexcept { return format_value("%lld", static_cast<long long>(value)); }
PyObject* format_uint8(uint8_t value) noexcept { return format_value("%u", static_cast<unsigned>(value)); }
PyObject* format_double(double value) noexcept { return format_value("%.17g", value); }
PyObject* format_single(float value) noexcept { return format_value("%.9g", static_cast<double>(value)); }

PyObject* echo_char(uint16_t unit) noexcept {
    char16_t u = static_cast<char16_t>(unit);
    return callbacks().new_str_from_utf16(&u, 1);
}

PyObject* echo_string(const c::PyStrView* view) noexcept {
    if (view->length < 0) return none();
    try {
        return utf16_str(utf16_of(*view));
    } catch (...) {
        return nullptr;
    }
}

PyObject* echo_bytes(const uint8_t* data, int32_t length) noexcept {
    if (data == nullptr) return none();
    return callbacks().new_bytearray(data, length);
}

PyObject* echo_guid(const c::NetGuid* guid) noexcept { return callbacks().new_bytearray(guid->bytes, 16); }

struct Kept {
    std::mutex lock;
    std::u16string text;
    std::string bytes;
};
Kept& kept() {
    static Kept* k = new Kept();
    return *k;
}

void keep_string(const c::PyStrView* view) noexcept {
    try {
        std::u16string copy = view->length < 0 ? std::u16string() : utf16_of(*view);
        std::lock_guard guard(kept().lock);
        kept().text = std::move(copy);
    } catch (...) {
    }
}

void keep_bytes(const uint8_t* data, int32_t length) noexcept {
    try {
        std::string copy = data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), length);
        std::lock_guard guard(kept().lock);
        kept().bytes = std::move(copy);
    } catch (...) {
    }
}

PyObject* kept_string() noexcept {
    std::lock_guard guard(kept().lock);
    return utf16_str(kept().text);
}

PyObject* kept_bytes() noexcept {
    std::lock_guard guard(kept().lock);
    return callbacks().new_bytearray(reinterpret_cast<const uint8_t*>(kept().bytes.data()),
                                     static_cast<int32_t>(kept().bytes.size()));
}

// Appends one variant-tagged item: a str through the str unboxing entry.
bool append_item(std::u16string& out, const ObjectRef& item) {
    if (!out.empty()) out += u'|';
    if (item.kind != c::kVariantStr) {
        out += u'?';
        return true;
    }
    c::PyStrView view{-1, 1, nullptr};
    if (static_callback<c::UnboxStrFn>(c::kUnboxing, c::kUnboxStr)(static_cast<PyObject*>(item.value), &view) != 1) {
        return false;
    }
    out += utf16_of(view);
    return true;
}

PyObject* describe_other(const ObjectRef* ref) noexcept {
    if (ref->kind == c::kRefHandle) {
        if (ref->value == nullptr) return none();
        ObjectPtr object = object_of(ref->value);
        std::string text = "<handle " + (object ? object->type_name() : std::string("?")) + ">";
        return ascii_str(text.c_str());
    }
    std::string text = "<kind " + std::to_string(ref->kind) + ">";
    return ascii_str(text.c_str());
}

PyObject* join_items(const ObjectRef* ref) noexcept {
    try {
        auto* lent = static_cast<PyObject*>(ref->value);
        std::u16string out;
        if (ref->kind == c::kRefLentObject) {
            int32_t size = static_callback<c::ListSizeFn>(c::kSizes, c::kListSize)(lent);
            if (size < 0) return nullptr;
            auto get = static_callback<c::ListGetItemFn>(c::kListItems, c::kListGetItem);
            for (int32_t i = 0; i < size; ++i) {
                ObjectRef item{};
                if (get(lent, i, &item) != 0 || !append_item(out, item)) return nullptr;  // lent: not released
            }
            return utf16_str(out);
        }
        if (ref->kind == c::kRefLentSequence) {
            int32_t size = static_callback<c::SequenceSizeFn>(c::kSizes, c::kSequenceSize)(lent);
            if (size < 0) return nullptr;
            auto get = static_callback<c::SequenceGetItemFn>(c::kSequenceItems, c::kSequenceGetItem);
            for (int32_t i = 0; i < size; ++i) {
                ObjectRef item{};
                if (get(lent, i, &item) != 0) return nullptr;
                bool ok = append_item(out, item);
                if (item.kind >= c::kVariantStr) release(static_cast<PyObject*>(item.value));  // value-tagged: ours
                if (!ok) return nullptr;
            }
            return utf16_str(out);
        }
        return describe_other(ref);
    } catch (...) {
        return nullptr;
    }
}

PyObject* join_iterated(const ObjectRef* ref) noexcept {
    if (ref->kind != c::kRefLentObject) return describe_other(ref);
    try {
        PyObject* iterator = static_callback<c::GetIteratorFn>(c::kSizes, c::kGetIterator)(static_cast<PyObject*>(ref->value));
        if (iterator == nullptr) return nullptr;
        auto next = static_callback<c::IteratorNextFn>(c::kIteration, c::kIteratorNext);
        std::u16string out;
        PyObject* result = nullptr;
        for (;;) {
            PyObject* item = nullptr;
            ObjectRef value{};
            int32_t step = next(iterator, &item, &value);
            if (step == 1) {
                result = utf16_str(out);
                break;
            }
            if (step != 0) break;
            bool ok = append_item(out, value);
            release(item);
            if (!ok) break;
        }
        release(iterator);
        return result;
    } catch (...) {
        return nullptr;
    }
}

const ClassRegistration values_class(
    "Ardvel.StandIn.Values",
    {
        member<PyObject* (*)(int32_t)>("FormatBool", &format_bool),
        member<PyObject* (*)(int16_t)>("FormatInt16", &format_int16),
        member<PyObject* (*)(int32_t)>("FormatInt32", &format_int32),
        member<PyObject* (*)(int64_t)>("FormatInt64", &format_int64),
        member<PyObject* (*)(uint8_t)>("FormatUInt8", &format_uint8),
        member<PyObject* (*)(double)>("FormatDouble", &format_double),
        member<PyObject* (*)(float)>("FormatSingle", &format_single),
        member<PyObject* (*)(uint16_t)>("EchoChar", &echo_char),
        member<PyObject* (*)(const c::PyStrView*)>("EchoString", &echo_string),
        member<PyObject* (*)(const uint8_t*, int32_t)>("EchoBytes", &echo_bytes),
        member<PyObject* (*)(const c::NetGuid*)>("EchoGuid", &echo_guid),
        member<void (*)(const c::PyStrView*)>("KeepString", &keep_string),
        member<void (*)(const uint8_t*, int32_t)>("KeepBytes", &keep_bytes),
        member<PyObject* (*)()>("KeptString", &kept_string),
        member<PyObject* (*)()>("KeptBytes", &kept_bytes),
        member<PyObject* (*)(const ObjectRef*)>("JoinItems", &join_items),
        member<PyObject* (*)(const ObjectRef*)>("JoinIterated", &join_iterated),
    });

}  // namespace

}  // namespace standin::interop
