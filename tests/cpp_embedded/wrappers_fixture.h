// What the wrapper and sibling tests share: the package imported (so the
// stand-in host runs and the siblings are loaded), the stand-in's handle
// control functions, and a small static type with the wrapper layout and the
// shared slots, registered as the module registers its own types.
#pragma once

#include "tests/cpp_embedded/embedded.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "inkmere/host/host_api.h"
#include "inkmere/contract/exchange.h"
#include "module/startup/startup.h"
#include "runtime/callbacks/registration.h"
#include "runtime/siblings/sindle_api.h"
#include "runtime/wrappers/wrapper.h"

namespace inkmere::testing {

using runtime::as_wrapper;
using runtime::NetHandle;
using runtime::ObjectRef;

// A static wrapper type as the module's generated classes are: own tp_new
// allocating unbound instances, the shared slots and methods.
inline PyMethodDef wrapped_methods[] = {runtime::kGetTypeMethod, runtime::kMirvexAssertTpMethod,
                                        {nullptr, nullptr, 0, nullptr}};
inline PyTypeObject WrappedType = {PyVarObject_HEAD_INIT(nullptr, 0)};
// The same layout, but its tp_new fails as a type whose bindings failed.
inline PyTypeObject UnboundType = {PyVarObject_HEAD_INIT(nullptr, 0)};

inline PyObject* unbound_new(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_TypeError, "the bindings of this type failed");
    return nullptr;
}

inline bool ready_wrapper_test_types() {
    if (PyType_HasFeature(&WrappedType, Py_TPFLAGS_READY)) return true;
    for (PyTypeObject* type : {&WrappedType, &UnboundType}) {
        type->tp_basicsize = sizeof(runtime::WrapperObject);
        type->tp_flags = Py_TPFLAGS_DEFAULT;
        type->tp_dealloc = runtime::wrapper_dealloc;
        type->tp_richcompare = runtime::wrapper_richcompare;
        type->tp_hash = runtime::wrapper_hash;
        type->tp_init = runtime::wrapper_init;
        type->tp_repr = runtime::wrapper_repr;
        type->tp_methods = wrapped_methods;
    }
    WrappedType.tp_name = "inkmere_test.Wrapped";
    WrappedType.tp_new = PyType_GenericNew;
    UnboundType.tp_name = "inkmere_test.Unbound";
    UnboundType.tp_new = unbound_new;
    for (PyTypeObject* type : {&WrappedType, &UnboundType}) {
        if (PyType_Ready(type) < 0 || !runtime::mark_clr_host_type(type) || !runtime::mark_inline_handle_type(type)) {
            return false;
        }
    }
    return true;
}

class WrapperFixture : public Embedded {
protected:
    void SetUp() override {
        Ref package(PyImport_ImportModule("ardvel.inkmere"));
        ASSERT_TRUE(package) << take_error();
        ASSERT_TRUE(ready_wrapper_test_types()) << take_error();
        const char* root = std::getenv("INKMERE_STANDIN_ROOT");
        ASSERT_NE(root, nullptr);
        std::string path = std::string(root) + "/assemblies/inkmere/WrpInterop.Ardvel.Inkmere.so";
        assembly_ = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(assembly_, nullptr) << "the host loaded the interop assembly: " << dlerror();
        new_handle_ = control<void* (*)(const char*)>("standin_new_handle");
        live_handles_ = control<int64_t (*)()>("standin_live_handles");
        bad_frees_ = control<int64_t (*)()>("standin_bad_frees");
        is_live_ = control<int32_t (*)(void*)>("standin_is_live_handle");
        ASSERT_TRUE(new_handle_ && live_handles_ && bad_frees_ && is_live_);
        live_at_start_ = live_handles_();
        bad_at_start_ = bad_frees_();
    }
    void TearDown() override {
        if (assembly_ != nullptr) {
            EXPECT_EQ(live_handles_(), live_at_start_) << "every handle of the test is freed";
            EXPECT_EQ(bad_frees_(), bad_at_start_) << "no handle is freed twice";
            dlclose(assembly_);
        }
        Embedded::TearDown();
    }

    template <typename Fn>
    Fn control(const char* name) {
        return reinterpret_cast<Fn>(dlsym(assembly_, name));
    }

    NetHandle new_handle(const char* type_name = "Ardvel.Test.Thing") { return new_handle_(type_name); }
    bool is_live(NetHandle handle) { return is_live_(handle) != 0; }

    // A new bound instance of the test type.
    Ref wrapped(NetHandle handle) {
        return Ref(runtime::wrap_handle(handle, &WrappedType));
    }
    static Ref unbound() { return Ref(WrappedType.tp_new(&WrappedType, nullptr, nullptr)); }

    void* assembly_ = nullptr;
    void* (*new_handle_)(const char*) = nullptr;
    int64_t (*live_handles_)() = nullptr;
    int64_t (*bad_frees_)() = nullptr;
    int32_t (*is_live_)(void*) = nullptr;
    int64_t live_at_start_ = 0;
    int64_t bad_at_start_ = 0;
};

}  // namespace inkmere::testing
