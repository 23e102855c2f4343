// What every enumeration wrapper class answers. A value crosses as a plain
// int32; a .NET enumeration object is an EnumValue. Casts succeed (status 1)
// for a value of the wrapper's own enumeration and give status 0 otherwise;
// a re-interpretation takes any boxed enumeration value. Control surface:
//
//   void* standin_new_enum_value(const char* wrapper_class, int32_t value)
//          a new live handle to a boxed value of that wrapper class's
//          enumeration; null for an unknown class
//   const char* standin_describe(void* handle)
//          "Type:<name>" for a Type, "<enumeration>=<value>" for a boxed
//          value, the type name otherwise; "" for a handle that is not live
//          (the text lives until the next call)
//   void standin_enum_check_fails(int32_t fails)
//          while set, every btp_IsAssignable of an enumeration raises a .NET
//          InvalidOperationException and still answers 1, as a failing .NET
//          member may leave its result

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "enum_values.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop {
namespace {

const EnumValue* enum_value(const ObjectPtr& object) noexcept {
    return dynamic_cast<const EnumValue*>(object.get());
}

int32_t hand_out(ObjectPtr object, NetHandle* out) noexcept {
    *out = new_handle(std::move(object));
    if (*out != nullptr) return 1;
    raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
    return 0;
}

int32_t type_handle(const EnumClass& of, NetHandle* out) noexcept {
    try {
        return hand_out(type_object(of.net_name), out);
    } catch (const std::bad_alloc&) {
        return hand_out(nullptr, out);
    }
}

// A cast of the object behind `handle` to the enumeration `of`.
int32_t cast(const EnumClass& of, NetHandle handle, int32_t* out) noexcept {
    const ObjectPtr object = object_of(handle);
    const EnumValue* value = enum_value(object);
    if (value == nullptr || &value->of() != &of) return 0;
    *out = value->value();
    return 1;
}

}  // namespace

int32_t enum_type_of(const EnumClass& of, NetHandle* out) noexcept { return type_handle(of, out); }

int32_t enum_cast_to(const EnumClass& of, const ObjectRef* obj, int32_t* out) noexcept {
    // A bound object or a sibling object: either way the value is its handle.
    if (obj == nullptr || (obj->kind != inkmere::contract::kRefHandle &&
                           obj->kind != inkmere::contract::kRefInlineSibling)) {
        return 0;
    }
    return cast(of, obj->value, out);
}

int32_t enum_cast_as(const EnumClass& of, NetHandle obj, int32_t* out) noexcept { return cast(of, obj, out); }

int32_t enum_reinterpret(const EnumClass&, NetHandle obj, int32_t* out) noexcept {
    const ObjectPtr object = self_object(obj);  // raises for null or stale handles
    if (!object) return 0;
    const EnumValue* value = enum_value(object);
    if (value == nullptr) {
        raise_exception("System.InvalidCastException", "Specified cast is not valid.");
        return 0;
    }
    *out = value->value();
    return 1;
}

int32_t enum_as_uni_enum(const EnumClass& of, int32_t value, NetHandle* out) noexcept {
    try {
        return hand_out(std::make_shared<EnumValue>(of, value), out);
    } catch (const std::bad_alloc&) {
        return hand_out(nullptr, out);
    }
}

namespace {
std::atomic<bool> is_assignable_fails{false};  // standin_enum_check_fails
}  // namespace

int32_t enum_is_assignable(const EnumClass& of, NetHandle obj) noexcept {
    if (is_assignable_fails.load(std::memory_order_relaxed)) {
        raise_exception("System.InvalidOperationException", "The type check failed.");
        return 1;
    }
    const EnumValue* value = enum_value(object_of(obj));
    return value != nullptr && &value->of() == &of ? 1 : 0;
}

int32_t enum_get_type(const EnumClass& of, int32_t, NetHandle* out) noexcept { return type_handle(of, out); }

}  // namespace standin::interop

using namespace standin::interop;

STANDIN_EXPORT void* standin_new_enum_value(const char* wrapper_class, int32_t value) {
    if (wrapper_class == nullptr) return nullptr;
    for (std::size_t i = 0; i < kEnumClassCount; ++i) {
        if (std::strcmp(kEnumClasses[i].wrapper_class, wrapper_class) != 0) continue;
        try {
            return new_handle(std::make_shared<EnumValue>(kEnumClasses[i], value));
        } catch (...) {
            return nullptr;
        }
    }
    return nullptr;
}

STANDIN_EXPORT const char* standin_describe(void* handle) {
    static std::string text;
    try {
        const ObjectPtr object = object_of(handle);
        if (!object) {
            text.clear();
        } else if (const auto* type = dynamic_cast<const TypeObject*>(object.get())) {
            text = "Type:" + type->described();
        } else if (const EnumValue* value = enum_value(object)) {
            text = object->type_name() + "=" + std::to_string(value->value());
        } else {
            text = object->type_name();
        }
    } catch (...) {
        text.clear();
    }
    return text.c_str();
}

STANDIN_EXPORT void standin_enum_check_fails(int32_t fails) { is_assignable_fails.store(fails != 0); }
