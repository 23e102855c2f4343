// Cost of the argument converters per conversion, as a ratio to plain
// C-API calls doing the same parsing in the same run (PyLong_AsLong,
// PyUnicode_AsUTF8AndSize, PyObject_GetBuffer ...). Runs in an embedded
// interpreter with the runtime's names interned; no host is needed.
//
// Usage: bench_convert [iterations per round, default 2000000]
// Prints one line per kind: its ratio (converter / baseline), best of the
// rounds for each side.
#include "runtime/core/python.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inkmere/contract/buffers.h"
#include "inkmere/contract/values.h"
#include "runtime/convert/scalars.h"
#include "runtime/convert/sequences.h"
#include "runtime/names/interned_names.h"

namespace {

using namespace inkmere::runtime;
namespace contract = inkmere::contract;

volatile int64_t sink;  // keeps every result alive

// Nanoseconds for `iterations` calls of `body`.
template <typename Body>
double time_of(long iterations, Body&& body) {
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < iterations; ++i) body();
    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

struct Kind {
    const char* name;
    const char* value;  // a Python expression
    void (*converter)(PyObject*);
    void (*baseline)(PyObject*);
};

void fail(const char* what) {
    std::fprintf(stderr, "bench_convert: %s failed\n", what);
    if (PyErr_Occurred()) PyErr_Print();
    std::exit(1);
}

template <typename T, int (*Convert)(PyObject*, void*)>
void scalar(PyObject* o) {
    T slot{};
    if (Convert(o, &slot) != 1) fail("a conversion");
    sink = static_cast<int64_t>(slot);
}

void base_long(PyObject* o) {
    long v = PyLong_AsLong(o);
    if (v == -1 && PyErr_Occurred()) fail("PyLong_AsLong");
    sink = v;
}
void base_long_long(PyObject* o) {
    long long v = PyLong_AsLongLong(o);
    if (v == -1 && PyErr_Occurred()) fail("PyLong_AsLongLong");
    sink = v;
}
void base_double(PyObject* o) {
    double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) fail("PyFloat_AsDouble");
    sink = static_cast<int64_t>(v);
}
void base_bool(PyObject* o) {
    int v = PyObject_IsTrue(o);
    if (v < 0) fail("PyObject_IsTrue");
    sink = v;
}

void string(PyObject* o) {
    contract::PyStrView view{-1, 0, nullptr};
    if (convert_string(o, &view) != 1) fail("convert_string");
    sink = view.length;
}
void base_string(PyObject* o) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(o, &size);
    if (utf8 == nullptr) fail("PyUnicode_AsUTF8AndSize");
    sink = size;
}

void bytes(PyObject* o) {
    BytesArgument lent;
    if (convert_bytes(o, lent.view()) != 1) fail("convert_bytes");
    sink = lent.length();
}
void base_bytes(PyObject* o) {
    Py_buffer buffer;
    if (PyObject_GetBuffer(o, &buffer, PyBUF_SIMPLE) < 0) fail("PyObject_GetBuffer");
    sink = buffer.len;
    PyBuffer_Release(&buffer);
}

void guid(PyObject* o) {
    contract::NetGuid slot;
    if (convert_guid(o, &slot) != 1) fail("convert_guid");
    sink = slot.bytes[0];
}
// Reading bytes_le alone: the part no implementation can avoid.
void base_guid(PyObject* o) {
    Ref b(PyObject_GetAttr(o, interned.bytes_le));
    if (!b || PyBytes_GET_SIZE(b.get()) != 16) fail("bytes_le");
    contract::NetGuid slot;
    std::memcpy(slot.bytes, PyBytes_AS_STRING(b.get()), 16);
    sink = slot.bytes[0];
}

void array_of_strings(PyObject* o) {
    contract::ObjectRef ref{};
    if (convert_SiApiArray_B3A70401(o, &ref) != 1) fail("convert_SiApiArray_B3A70401");
    sink = ref.kind;
}
void base_sequence(PyObject* o) {
    Py_ssize_t size = PySequence_Size(o);
    if (size < 0) fail("PySequence_Size");
    sink = size;
}

const Kind kKinds[] = {
    {"int32", "123456", scalar<int32_t, convert_int32>, base_long},
    {"int64", "2**40 + 1", scalar<int64_t, convert_int64>, base_long_long},
    {"double", "2.5", scalar<double, convert_double>, base_double},
    {"bool", "True", scalar<int32_t, convert_bool>, base_bool},
    {"str latin-1", "'caf\\xe9 ' * 4", string, base_string},
    {"str ucs-2", "'\\u20ac uro ' * 4", string, base_string},
    {"str ucs-4", "'\\U0001f600 ' * 4", string, base_string},
    {"bytes", "b'x' * 64", bytes, base_bytes},
    {"bytearray", "bytearray(64)", bytes, base_bytes},
    {"Guid", "__import__('uuid').UUID(int=2**100)", guid, base_guid},
    {"str[] (tuple)", "('a', 'b', 'c')", array_of_strings, base_sequence},
};

}  // namespace

int main(int argc, char** argv) {
    long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000000;
    if (iterations <= 0) iterations = 2000000;
    constexpr int kRounds = 5;
    Py_Initialize();
    if (!intern_runtime_names()) fail("interning the names");
    PyObject* main_dict = PyModule_GetDict(PyImport_AddModule("__main__"));
    std::printf("%-14s %8s   (converter / plain C-API baseline, best of %d rounds of %ld calls)\n", "kind", "ratio",
                kRounds, iterations);
    for (const Kind& kind : kKinds) {
        Ref value(PyRun_String(kind.value, Py_eval_input, main_dict, main_dict));
        if (!value) fail(kind.value);
        PyObject* o = value.get();
        // Guid conversions allocate and import: a tenth of the calls is enough.
        long n = std::strcmp(kind.name, "Guid") == 0 ? iterations / 10 : iterations;
        kind.converter(o);  // warm caches (UTF-8 of the strings, the uuid module)
        kind.baseline(o);
        // Rounds alternate between the two sides, so that a drift of the
        // machine's speed touches both; each side keeps its best round.
        double converter = 1e300, baseline = 1e300;
        for (int round = 0; round < kRounds; ++round) {
            converter = std::min(converter, time_of(n, [&] { kind.converter(o); }));
            baseline = std::min(baseline, time_of(n, [&] { kind.baseline(o); }));
        }
        std::printf("%-14s %8.2f\n", kind.name, converter / baseline);
    }
    std::fflush(stdout);
    return 0;
}
