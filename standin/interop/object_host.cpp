// Ardvel.WrpGen.Interop.ObjectHost: the object services of every wrapper
// object, answered from the object's identity and type name.

#include "collections.h"
#include "interop.h"

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

// The object an ObjectRef refers to, when it refers to a .NET object.
ObjectPtr object_of_ref(const ObjectRef* ref) noexcept {
    if (ref == nullptr || (ref->kind != c::kRefHandle && ref->kind != c::kRefInlineSibling)) return nullptr;
    return object_of(ref->value);
}

// Object.ToString(): the type's full name, as .NET's default does.
int32_t to_string_of_obj(NetHandle handle, PyObject** text) noexcept {
    if (text == nullptr) return 0;
    *text = nullptr;
    auto object = self_object(handle);
    if (!object) return 0;
    *text = new_str(object->type_name().c_str());
    return *text != nullptr ? 1 : 0;
}

int32_t to_string_of_stc(PyObject** text) noexcept {
    if (text == nullptr) return 0;
    *text = new_str("Ardvel.WrpGen.Interop.ObjectHost");
    return *text != nullptr ? 1 : 0;
}

int32_t get_hash_of_obj(NetHandle handle) noexcept {
    auto object = self_object(handle);
    return object ? object->hash_code() : 0;
}

int32_t get_hash_of_stc() noexcept { return 0; }

bool is_equals_of_obj(NetHandle handle, const ObjectRef* other) noexcept {
    auto object = self_object(handle);
    auto that = object_of_ref(other);
    return object && that && object->equals(*that);
}

bool is_equals_of_stc(const ObjectRef*) noexcept { return false; }

bool is_type_of(NetHandle handle, NetHandle type) noexcept {
    auto object = self_object(handle);
    if (!object) return false;
    auto type_object = std::dynamic_pointer_cast<TypeObject>(object_of(type));
    return type_object && type_object->described() == object->type_name();
}

int32_t get_type_name(NetHandle handle, PyObject** name) noexcept { return to_string_of_obj(handle, name); }

// The System.Type of the object as a new handle; 1 when given, 0 on failure.
int32_t get_obj_type(NetHandle handle, NetHandle* type) noexcept {
    if (type == nullptr) return 0;
    *type = nullptr;
    auto object = self_object(handle);
    if (!object) return 0;
    try {
        *type = new_handle(type_object(object->type_name()));
    } catch (...) {
    }
    if (*type == nullptr) {
        raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        return 0;
    }
    return 1;
}

int32_t get_stc_type(NetHandle* type) noexcept {
    if (type == nullptr) return 0;
    *type = nullptr;
    try {
        *type = new_handle(type_object("Ardvel.WrpGen.Interop.ObjectHost"));
    } catch (...) {
    }
    return *type != nullptr ? 1 : 0;
}

// A collection or disposable counts its disposals, an enumerator those of
// the collection it enumerates; the object stays usable.
int32_t dispose(NetHandle handle) noexcept {
    count_call("Dispose");
    auto object = self_object(handle);
    if (!object) return -1;
    if (auto collection = std::dynamic_pointer_cast<Collection>(object)) ++collection->disposed;
    if (auto enumerator = std::dynamic_pointer_cast<Enumerator>(object)) ++enumerator->source->disposed;
    return 0;
}

const ClassRegistration object_host{
    c::kObjectHostClass,
    {
        member<c::ToStringOfObjFn>("ToStringOfObj", to_string_of_obj),
        member<c::ToStringOfStcFn>("ToStringOfStc", to_string_of_stc),
        member<c::GetHashOfObjFn>("GetHashOfObj", get_hash_of_obj),
        member<c::GetHashOfStcFn>("GetHashOfStc", get_hash_of_stc),
        member<c::IsEqualsOfObjFn>("IsEqualsOfObj", is_equals_of_obj),
        member<c::IsEqualsOfStcFn>("IsEqualsOfStc", is_equals_of_stc),
        member<c::IsTypeOfFn>("IsTypeOf", is_type_of),
        member<c::ObjectGetTypeNameFn>("GetTypeName", get_type_name),
        member<c::GetObjTypeFn>("GetObjType", get_obj_type),
        member<c::GetStcTypeFn>("GetStcType", get_stc_type),
        member<c::DisposeFn>("Dispose", dispose),
    }};

}  // namespace

}  // namespace standin::interop
