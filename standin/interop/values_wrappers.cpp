// The WrpQr classes that tell whether an object fits a drawing type or
// System.Type, and the ways this assembly reaches the sibling types through
// the callbacks Python registered (StaticCallbacks[1][0] and [8]).
//
// Control surface (tests, through dlsym or ctypes.PyDLL):
//   void standin_release_owned(void* handle)
//                          frees a handle that a sibling-package object owned: a live
//                          handle is freed, a stale one counts as a bad free, and a value
//                          that was never a handle of this runtime (a token) is left alone
//   void* standin_new_error_reading_handle()
//                          a handle to an object whose release asks Python for its pending
//                          error (the catch-and-clear callback), as .NET code run while a
//                          handle is freed may do
//   PyObject* standin_box_object(const char* type_name)
//                          a fresh object of that .NET type boxed through [1][0]
//   void* standin_extra_bind_handle(int32_t index, int32_t quiet)
//   void* standin_extra_tie_handle(const char* package, const char* type, int32_t quiet)
//                          [8][0] / [8][1]; the holder is released after the call, as
//                          .NET does once it is done with the handle
//   PyObject* standin_ref_to_imported_type(const char* package, const char* type,
//                                          int32_t kind, void* value)
//                          [8][2] with that reference (kind 0: a handle this call
//                          hands over; kind 6: a reference it hands over)
//   PyObject* standin_call_imported_type(const char* package, const char* type,
//                                        PyObject* object)
//                          [8][3]; the object stays the caller's
// A package or type of null gives a null path. The PyObject* results are new
// references, or null with the Python error pending (a .NET exception when
// Python registered no callback table).

#include "inkmere/contract/interop_classes.h"
#include "inkmere/contract/sibling_callbacks.h"

#include "interop.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

// ---- WrpQr classes ------------------------------------------------------------------

// The .NET object a reference designates, for kinds that carry a handle.
ObjectPtr referenced(const ObjectRef* ref) noexcept {
    if (ref == nullptr || (ref->kind != c::kRefHandle && ref->kind != c::kRefInlineSibling)) return nullptr;
    return object_of(ref->value);
}

template <const char* TypeName>
int32_t drawing_is_assignable(const ObjectRef* ref) noexcept {
    auto object = referenced(ref);
    return object && object->type_name() == TypeName ? 1 : 0;
}

int32_t type_is_assignable(NetHandle handle) noexcept {
    return std::dynamic_pointer_cast<TypeObject>(object_of(handle)) ? 1 : 0;
}

constexpr char kColor[] = "System.Drawing.Color";
constexpr char kSize[] = "System.Drawing.Size";
constexpr char kPointF[] = "System.Drawing.PointF";
constexpr char kPoint[] = "System.Drawing.Point";
constexpr char kRectangleF[] = "System.Drawing.RectangleF";

#define STANDIN_WRPQR(name, type)                                                         \
    const ClassRegistration wrpqr_##name{                                                 \
        c::kWrpQr##name##Class,                                                           \
        {member<c::BtpIsAssignableFn>("btp_IsAssignable", drawing_is_assignable<type>)}};
STANDIN_WRPQR(Color, kColor)
STANDIN_WRPQR(Size, kSize)
STANDIN_WRPQR(PointF, kPointF)
STANDIN_WRPQR(Point, kPoint)
STANDIN_WRPQR(RectangleF, kRectangleF)
#undef STANDIN_WRPQR

const ClassRegistration wrpqr_type{
    c::kWrpQrTypeClass, {member<c::BtpIsAssignableHandleFn>("btp_IsAssignable", type_is_assignable)}};

// An object whose finaliser reads and clears the pending Python error.
class ErrorReadingObject : public NetObject {
public:
    ErrorReadingObject() : NetObject("Ardvel.StandIn.ErrorReading") {}
    ~ErrorReadingObject() override {
        auto format = callbacks().format_pending_error;
        if (format == nullptr) return;
        PyObject* owner = nullptr;
        c::PyStrView view{-1, 1, nullptr};
        if (format(&owner, &view) == 0) release(owner);
    }
};

// ---- reaching the registered callbacks -------------------------------------------------

template <typename Fn>
Fn static_entry(int sub_table, int entry) noexcept {
    const auto* table = callbacks().static_callbacks;
    if (table == nullptr || table->sub_tables[sub_table] == nullptr) {
        raise_exception("System.InvalidOperationException", "the callback table is not registered");
        return nullptr;
    }
    return reinterpret_cast<Fn>(table->sub_tables[sub_table][entry]);
}

// A one-step type path built from interned strings; released with it.
class Path {
public:
    Path(const char* package, const char* type) noexcept {
        if (package == nullptr || type == nullptr) return;
        names_[0] = new_str(package);
        names_[1] = new_str(type);
        valid_ = names_[0] != nullptr && names_[1] != nullptr;
    }
    ~Path() {
        release(names_[0]);
        release(names_[1]);
    }
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    c::TypePath get() const noexcept { return valid_ ? names_ : nullptr; }

private:
    PyObject* names_[3] = {nullptr, nullptr, nullptr};
    bool valid_ = false;
};

}  // namespace

}  // namespace standin::interop

using namespace standin::interop;

// Handle values carry the registry's tag in their top 16 bits (registry.cpp).
STANDIN_EXPORT void standin_release_owned(void* handle) {
    if ((reinterpret_cast<uintptr_t>(handle) >> 48) == 0x4e45) free_handle(handle);
}

STANDIN_EXPORT void* standin_new_error_reading_handle() {
    try {
        return new_handle(std::make_shared<ErrorReadingObject>());
    } catch (...) {
        return nullptr;
    }
}

STANDIN_EXPORT PyObject* standin_box_object(const char* type_name) {
    auto box = static_entry<c::BoxObjectFn>(c::kBoxSubTable, c::kBoxObjectEntry);
    if (box == nullptr) return nullptr;
    NetHandle handle = nullptr;
    try {
        handle = new_handle(std::make_shared<NetObject>(type_name != nullptr ? type_name : "System.Object"));
    } catch (...) {
    }
    return box(handle);  // hands the handle over
}

STANDIN_EXPORT void* standin_extra_bind_handle(int32_t index, int32_t quiet) {
    auto bind = static_entry<c::ExtraBindHandleFn>(c::kSiblingTypeSubTable, c::kExtraBindHandle);
    if (bind == nullptr) return nullptr;
    PyObject* holder = nullptr;
    void* handle = bind(index, quiet, &holder);
    release(holder);
    return handle;
}

STANDIN_EXPORT void* standin_extra_tie_handle(const char* package, const char* type, int32_t quiet) {
    auto tie = static_entry<c::ExtraTieHandleFn>(c::kSiblingTypeSubTable, c::kExtraTieHandle);
    if (tie == nullptr) return nullptr;
    Path path(package, type);
    PyObject* holder = nullptr;
    void* handle = tie(path.get(), quiet, &holder);
    release(holder);
    return handle;
}

STANDIN_EXPORT PyObject* standin_ref_to_imported_type(const char* package, const char* type, int32_t kind,
                                                      void* value) {
    auto build = static_entry<c::RefToImportedTypeFn>(c::kSiblingTypeSubTable, c::kRefToImportedType);
    if (build == nullptr) return nullptr;
    Path path(package, type);
    const ObjectRef ref{kind, value};
    return build(path.get(), &ref);
}

STANDIN_EXPORT PyObject* standin_call_imported_type(const char* package, const char* type, PyObject* object) {
    auto call = static_entry<c::CallImportedTypeFn>(c::kSiblingTypeSubTable, c::kCallImportedType);
    if (call == nullptr) return nullptr;
    Path path(package, type);
    return call(path.get(), object);
}
