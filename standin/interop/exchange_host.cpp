// Ardvel.WrpGen.Interop.ExchangeHost: receives the callback tables, starts
// the services and releases handles.

#include "interop.h"

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

// Each setter stores its pointer unchecked, so a null or a second call simply replaces what was
// there. The text it records is the slot number that standin_registered_callback switches on, so
// "1" and case 1 must stay in step.
void set_exception_callback(c::RaiseProxyErrorFn fn) noexcept {
    callbacks().raise_proxy_error = fn;
    record_registration("1");
}
// While this slot is null, standin_format_pending_error answers -2 without calling anything.
void set_catch_and_clear_error_callback(c::FormatPendingErrorFn fn) noexcept {
    callbacks().format_pending_error = fn;
    record_registration("2");
}
void set_u16_str_builder_callback(c::NewU16StringFn fn) noexcept {
    callbacks().new_u16_string = fn;
    record_registration("3");
}
void set_py_str_builder_callback(c::NewStrFromUtf16Fn fn) noexcept {
    callbacks().new_str_from_utf16 = fn;
    record_registration("4");
}
// Shares its function type with slot 4, so the compiler would not notice the two being swapped;
// only the field and the "5" keep them apart.
void set_py_unraisable_str_builder_callback(c::NewStrFromUtf16Fn fn) noexcept {
    callbacks().new_str_from_utf16_unraisable = fn;
    record_registration("5");
}
void set_py_bytes_builder_callback(c::NewByteArrayFn fn) noexcept {
    callbacks().new_bytearray = fn;
    record_registration("6");
}
// Only the table's address is kept, here and in the three setters below, so the caller's table
// must stay valid for as long as callbacks can be read.
void set_py_obj_api_callbacks(const c::ObjApiCallbacks* table) noexcept {
    callbacks().obj_api = table;
    record_registration("7");
}
// Reading a lent iterable takes its get-iterator function from this table; without it
// read_container gives -100.
void set_py_static_callbacks(const c::StaticCallbacks* table) noexcept {
    callbacks().static_callbacks = table;
    record_registration("8");
}
void set_py_generic_callbacks(const c::GenericCallbacks* table) noexcept {
    callbacks().generic_callbacks = table;
    record_registration("9");
}
// Looked up at call time: with no table, standin_call_is_match raises InvalidOperationException
// and returns -1.
void set_py_to_cs_regl_tp_fx(const c::PyToCsDispatchTable* table) noexcept {
    callbacks().dispatch_table = table;
    record_registration("10");
}

void free_instance(NetHandle handle) noexcept { free_handle(handle); }

// Starts nothing; it only adds its name to the recorded order, as in "1,2,InitServices" after two
// setters.
int32_t init_services() noexcept {
    record_registration("InitServices");
    return 0;
}

// The type name of the object as a new str; 1 when filled.
int32_t get_type_name(NetHandle handle, PyObject** name) noexcept {
    if (name == nullptr) return 0;
    *name = nullptr;
    // Raises for a null or stale handle, so the 0 below comes with a .NET exception, unlike the 0
    // for a null `name`.
    auto object = self_object(handle);
    if (!object) return 0;
    *name = new_str(object->type_name().c_str());
    return *name != nullptr ? 1 : 0;
}

// No static targets are boxed by this assembly: a null reference.
int32_t box_stc_target(NetHandle, ObjectRef* out) noexcept {
    // Overwrites the caller's record, so no stale reference is read from it.
    if (out != nullptr) *out = ObjectRef{c::kRefHandle, nullptr};
    return 0;
}

// Constructed during static initialization, which makes these file-local functions reachable by
// name without an explicit call.
const ClassRegistration exchange_host{
    c::kExchangeHostClass,
    {
        member<c::GetTypeNameFn>("GetTypeName", get_type_name),
        member<c::SetExceptionCallbackFn>("SetExceptionCallback", set_exception_callback),
        member<c::SetCatchAndClearErrorCallbackFn>("SetCatchAndClearErrorCallback",
                                                   set_catch_and_clear_error_callback),
        member<c::SetU16StrBuilderCallbackFn>("SetU16StrBuilderCallback", set_u16_str_builder_callback),
        member<c::SetPyStrBuilderCallbackFn>("SetPyStrBuilderCallback", set_py_str_builder_callback),
        member<c::SetPyUnraisableStrBuilderCallbackFn>("SetPyUnraisableStrBuilderCallback",
                                                       set_py_unraisable_str_builder_callback),
        member<c::SetPyBytesBuilderCallbackFn>("SetPyBytesBuilderCallback", set_py_bytes_builder_callback),
        member<c::SetPyObjApiCallbacksFn>("SetPyObjApiCallbacks", set_py_obj_api_callbacks),
        member<c::SetPyStaticCallbacksFn>("SetPyStaticCallbacks", set_py_static_callbacks),
        member<c::SetPyGenericCallbacksFn>("SetPyGenericCallbacks", set_py_generic_callbacks),
        member<c::SetPyToCsReglTpFxFn>("SetPyToCsReglTpFx", set_py_to_cs_regl_tp_fx),
        member<c::FreeInstanceFn>("FreeInstance", free_instance),
        member<c::InitServicesFn>("InitServices", init_services),
        member<c::BoxStcTargetFn>("BoxStcTarget", box_stc_target),
    }};

}  // namespace

}  // namespace standin::interop
