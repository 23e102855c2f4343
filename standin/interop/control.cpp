// Control surface of the stand-in interop assembly, for tests (C++ through
// dlsym, Python through ctypes.PyDLL so that the interpreter lock stays held
// while callbacks run). Not part of the contract.
//
//   int64_t standin_live_handles()        handles handed out and not yet freed
//   int64_t standin_bad_frees()           FreeInstance calls on null, unknown or freed handles
//   int64_t standin_bad_uses()            members called with a handle that is not live
//   void* standin_new_handle(const char* type_name)
//                                         a new live handle to a fresh object of that .NET type
//                                         (null: "System.Object"); release it through FreeInstance
//   int32_t standin_is_live_handle(void* handle)   1 when live
//   int32_t standin_set_hash(void* handle, int32_t hash)
//                                         the object's GetHashCode answers hash from now on
//   const char* standin_registration_order()
//                                         ExchangeHost slots of the Set... calls in call order,
//                                         then "InitServices", joined by ',' ("" before any)
//   const void* standin_registered_callback(int32_t slot)
//                                         what the ExchangeHost slot 1..10 registered, or null
//   void standin_raise_net_exception(const char* type_name, const char* message)
//                                         raises a .NET exception into Python through the
//                                         exception callback (nulls pass null references)
//   int32_t standin_format_pending_error(char* buffer, int32_t size)
//                                         calls the catch-and-clear callback; on 0 writes its
//                                         text as NUL-terminated UTF-8 (cut to size - 1 bytes at
//                                         a character boundary), releases the owner and returns
//                                         0; otherwise returns the callback's result, or -2 when
//                                         none is registered
//
// The document model and its callbacks into Python:
//   int64_t standin_model_objects()       model objects alive (nodes, builders, fonts, ...)
//   int64_t standin_model_python_refs()   references to Python objects the model keeps
//                                         (callbacks set on documents, values of properties)
//   int64_t standin_dispatch_count(int32_t entry)
//                                         dispatch-table calls of that entry made so far
//   int32_t standin_call_warning(PyObject* impl, int32_t warning_type, int32_t source,
//                                const char* description)
//                                         calls entry 18 (IWarningCallback.warning) on impl with a
//                                         new WarningInfo (description UTF-8, null for none)
//   int32_t standin_call_node_changing(PyObject* impl, int32_t entry, void* node,
//                                      void* old_parent, void* new_parent, int32_t action)
//                                         calls entry 13 to 16 on impl with a new NodeChangingArgs
//                                         over the objects of the (borrowed) handles; -100 for
//                                         another entry or a handle that is not live
//   int32_t standin_call_is_match(PyObject* impl, void* revision, int32_t* result)
//                                         calls entry 17 (IRevisionCriteria.is_match) with a new
//                                         handle to the revision's object (null: a fresh
//                                         Ardvel.Inkmere.Revision); its bool in *result
//                                         Each returns the dispatcher's status: 1 done, 0 with the
//                                         Python error left pending (so ctypes raises it), -1 with
//                                         a .NET exception when no dispatch table is registered.
//                                         Every reference left in the out-record is released.
//
// For C++ tests, which have no generated classes: the model's member entry
// and the class records it judges is-a by.
//   void standin_model_invoke(const MemberInfo* member, void* self, const Arg* args,
//                             size_t count, Result* out)
//   void standin_model_register_classes(const ClassInfo* const* infos, size_t count)

#include <string>

#include "inkmere/contract/dispatch.h"

#include "classes.h"
#include "interop.h"
#include "model/callbacks.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop {

namespace {

// A view of a Python string as UTF-8: one code point per unit of its width.
std::string view_to_utf8(const inkmere::contract::PyStrView& view) {
    std::string out;
    if (view.length <= 0 || view.data == nullptr) return out;
    if (view.width != 1 && view.width != 2 && view.width != 4) return out;
    for (int32_t i = 0; i < view.length; ++i) {
        const uint32_t cp = code_point_at(view, i);
        append_utf8(out, cp > 0x10FFFF ? 0xFFFD : cp);  // lone surrogates included: text crosses intact
    }
    return out;
}

void copy_cut(const std::string& text, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return;
    size_t n = text.size();
    if (n > static_cast<size_t>(size - 1)) {
        n = static_cast<size_t>(size - 1);
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    text.copy(buffer, n);
    buffer[n] = '\0';
}

}  // namespace

}  // namespace standin::interop

using namespace standin::interop;

STANDIN_EXPORT int64_t standin_live_handles() { return live_handle_count(); }
STANDIN_EXPORT int64_t standin_bad_frees() { return bad_free_count(); }
STANDIN_EXPORT int64_t standin_bad_uses() { return bad_use_count(); }

// Makes the object behind a live handle answer GetHashCode with `hash`; 0 for a
// handle that is not live.
STANDIN_EXPORT int standin_set_hash(NetHandle handle, int32_t hash) {
    ObjectPtr object = object_of(handle);
    if (!object) return 0;
    object->set_hash(hash);
    return 1;
}

STANDIN_EXPORT void* standin_new_handle(const char* type_name) {
    try {
        return new_handle(std::make_shared<NetObject>(type_name ? type_name : "System.Object"));
    } catch (...) {
        return nullptr;
    }
}

STANDIN_EXPORT int32_t standin_is_live_handle(void* handle) { return object_of(handle) ? 1 : 0; }

STANDIN_EXPORT const char* standin_registration_order() { return registration_order(); }

STANDIN_EXPORT const void* standin_registered_callback(int32_t slot) {
    const auto& r = callbacks();
    switch (slot) {
        case 1: return reinterpret_cast<const void*>(r.raise_proxy_error);
        case 2: return reinterpret_cast<const void*>(r.format_pending_error);
        case 3: return reinterpret_cast<const void*>(r.new_u16_string);
        case 4: return reinterpret_cast<const void*>(r.new_str_from_utf16);
        case 5: return reinterpret_cast<const void*>(r.new_str_from_utf16_unraisable);
        case 6: return reinterpret_cast<const void*>(r.new_bytearray);
        case 7: return r.obj_api;
        case 8: return r.static_callbacks;
        case 9: return r.generic_callbacks;
        case 10: return r.dispatch_table;
        default: return nullptr;
    }
}

STANDIN_EXPORT void standin_raise_net_exception(const char* type_name, const char* message) {
    raise_exception(type_name, message);
}

STANDIN_EXPORT int32_t standin_format_pending_error(char* buffer, int32_t size) {
    auto format = callbacks().format_pending_error;
    if (format == nullptr) return -2;
    PyObject* owner = nullptr;
    inkmere::contract::PyStrView view{-1, 1, nullptr};
    int32_t result = format(&owner, &view);
    if (result != 0) return result;
    try {
        copy_cut(view_to_utf8(view), buffer, size);
    } catch (...) {
        copy_cut(std::string(), buffer, size);
    }
    release(owner);
    return 0;
}

STANDIN_EXPORT int64_t standin_model_objects() { return model::ModelObject::live(); }
STANDIN_EXPORT int64_t standin_model_python_refs() { return model::PyRef::live(); }
STANDIN_EXPORT int64_t standin_dispatch_count(int32_t entry) { return model::dispatch_count(entry); }

STANDIN_EXPORT int32_t standin_call_warning(PyObject* impl, int32_t warning_type, int32_t source,
                                            const char* description) {
    try {
        auto info = model::new_warning_info(warning_type, source,
                                            description != nullptr ? model::utf16_of_utf8(description) : u"");
        return model::call_dispatcher(inkmere::contract::kDispatchWarning, impl, info);
    } catch (...) {
        model::raise_out_of_memory();
        return -1;
    }
}

STANDIN_EXPORT int32_t standin_call_node_changing(PyObject* impl, int32_t entry, void* node, void* old_parent,
                                                  void* new_parent, int32_t action) {
    namespace c = inkmere::contract;
    if (entry < c::kDispatchNodeInserting || entry > c::kDispatchNodeRemoved) return -100;
    ObjectPtr objects[3];
    void* handles[3] = {node, old_parent, new_parent};
    for (int i = 0; i < 3; ++i) {
        if (handles[i] != nullptr && !(objects[i] = object_of(handles[i]))) return -100;
    }
    try {
        return model::call_dispatcher(entry, impl,
                                      model::new_node_changing_args(objects[0], objects[1], objects[2], action));
    } catch (...) {
        model::raise_out_of_memory();
        return -1;
    }
}

STANDIN_EXPORT int32_t standin_call_is_match(PyObject* impl, void* revision, int32_t* result) {
    namespace c = inkmere::contract;
    if (result != nullptr) *result = 0;
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[c::kDispatchIsMatch] == nullptr) {
        raise_exception("System.InvalidOperationException", "the callback table is not registered");
        return -1;
    }
    NetHandle handle = nullptr;
    try {
        ObjectPtr object = revision != nullptr ? object_of(revision)
                                               : std::make_shared<model::ModelObject>("Ardvel.Inkmere.Revision");
        if (!object) return -100;
        handle = new_handle(std::move(object));
    } catch (...) {
    }
    if (handle == nullptr) {
        model::raise_out_of_memory();
        return -1;
    }
    auto dispatcher = reinterpret_cast<c::DispatchHandleToBoolFn>(table->entries[c::kDispatchIsMatch]);
    c::DispatchOut<2> out{};
    int32_t value = 0;
    const int32_t done = dispatcher(impl, handle, &value, &out);  // takes the handle over
    for (PyObject* slot : out.slots) release(slot);
    if (result != nullptr) *result = value;
    return done;
}

STANDIN_EXPORT void standin_model_invoke(const MemberInfo* member, void* self, const Arg* args, size_t count,
                                         Result* out) {
    if (member == nullptr || out == nullptr) return;
    *out = invoke(*member, self, args, count);
}

STANDIN_EXPORT void standin_model_register_classes(const ClassInfo* const* infos, size_t count) {
    if (infos != nullptr) ClassInfoRegistration(infos, count);
}
