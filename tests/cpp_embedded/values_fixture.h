// What the converter tests share: the package imported (so the stand-in host
// runs), a namespace of helper classes to evaluate arguments in, delegates of
// the stand-in's Ardvel.StandIn.Values class and its control functions.
#pragma once

#include "tests/cpp_embedded/embedded.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "inkmere/contract/exchange.h"
#include "inkmere/host/host_api.h"
#include "runtime/callbacks/registration.h"

namespace inkmere::testing {

inline constexpr const char* kValueHelpers = R"(
import array, enum, struct, uuid
def f32(x): return struct.unpack('f', struct.pack('f', x))[0]
class Color(enum.IntEnum):
    RED = 7
    BIG = 2**40
class Perm(enum.IntFlag):
    R = 4
class IntSub(int): pass
class FloatSub(float): pass
class StrSub(str): pass
class ListSub(list): pass
class UUIDSub(uuid.UUID): pass
class Index:
    def __index__(self): return 5
class Sized:
    def __len__(self): return 2
    def __getitem__(self, i):
        if i >= 2: raise IndexError(i)
        return 'xy'[i]
class GetItemOnly:
    def __getitem__(self, i): raise IndexError(i)
def gen():
    yield 'g1'
    yield 'g2'
GUID = uuid.UUID('00112233-4455-6677-8899-aabbccddeeff')
)";

class ValuesTest : public Embedded {
protected:
    void SetUp() override {
        Ref package(PyImport_ImportModule("ardvel.inkmere"));
        ASSERT_TRUE(package) << take_error();
        namespace_ = run(kValueHelpers);
        ASSERT_TRUE(namespace_);
        const char* root = std::getenv("INKMERE_STANDIN_ROOT");
        ASSERT_NE(root, nullptr);
        std::string path = std::string(root) + "/assemblies/inkmere/WrpInterop.Ardvel.Inkmere.so";
        assembly_ = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(assembly_, nullptr) << "the host loaded the interop assembly: " << dlerror();
    }
    void TearDown() override {
        if (assembly_ != nullptr) dlclose(assembly_);
        Embedded::TearDown();
    }

    // Evaluates an expression among the helpers; null (with the error printed) when it raises.
    Ref value(const std::string& expression) {
        Ref result(PyRun_String(expression.c_str(), Py_eval_input, namespace_.get(), namespace_.get()));
        if (!result) PyErr_Print();
        return result;
    }

    template <typename Fn>
    Fn control(const char* name) {
        return reinterpret_cast<Fn>(dlsym(assembly_, name));
    }

    // A member of Ardvel.StandIn.Values as a delegate of the given shape.
    template <typename Fn>
    Fn values_member(const char* member) {
        void* slot = nullptr;
        int32_t code = host::create_delegate(host::get_host(), host::binding_assembly_name(), "Ardvel.StandIn.Values",
                                             member, &slot);
        EXPECT_EQ(code, 0) << member;
        return reinterpret_cast<Fn>(slot);
    }

    Ref namespace_;
    void* assembly_ = nullptr;
};

}  // namespace inkmere::testing
