/*
 * Builds the Python strings that the shared `interned` record holds, and separately stores results
 * in out-argument lists. A constant table pairs a text with the record field it fills; the fill
 * loop walks that table and writes through the field pointers. Filling needs an initialised
 * interpreter, since it creates Python objects.
 */
#include "runtime/names/interned_names.h"

#include <iterator>

namespace inkmere::runtime {
namespace {

struct NameRow {
    const char* text;
    // A pointer to member rather than an address, so a row names a field without an object and the
    // loop applies it to `interned`.
    PyObject* InternedNames::*slot;
};

using N = InternedNames;
constexpr NameRow kRuntimeNames[] = {
    {"write", &N::write},
    {"readinto", &N::readinto},
    {"seek", &N::seek},
    {"flush", &N::flush},
    {"close", &N::close},
    {"closed", &N::closed},
    {"readable", &N::readable},
    {"writable", &N::writable},
    {"seekable", &N::seekable},
    {"tell", &N::tell},
    {"truncate", &N::truncate},
    {"_ardvel_clr_host", &N::ardvel_clr_host},
    {"_mirvex_handle", &N::mirvex_handle},
    {"_ardvel_clr_castable_obj", &N::ardvel_clr_castable_obj},
    {"_type_of", &N::type_of},
    {"_mirvex_asserttp", &N::mirvex_asserttp},
    {"_mirvex_gettpextrabind", &N::mirvex_gettpextrabind},
    {"_mirvex_gettpextratie", &N::mirvex_gettpextratie},
    {"enum", &N::enum_module},
    {"uuid", &N::uuid_module},
    {"decimal", &N::decimal_module},
    {"io", &N::io_module},
    {"datetime", &N::datetime_module},
    {"os.path", &N::os_path_module},
    {"builtins", &N::builtins_module},
    {"ardvel.velmor", &N::velmor_module},
    {"EnumType", &N::EnumType},
    {"IntEnum", &N::IntEnum},
    {"IntFlag", &N::IntFlag},
    {"UUID", &N::UUID},
    {"Decimal", &N::Decimal},
    {"DecimalTuple", &N::DecimalTuple},
    {"datetime", &N::datetime_type},
    {"timezone", &N::timezone},
    {"RawIOBase", &N::RawIOBase},
    {"BufferedIOBase", &N::BufferedIOBase},
    {"BytesAsStream", &N::BytesAsStream},
    {"super", &N::super_name},
    {"bytes_le", &N::bytes_le},
    {"exponent", &N::exponent},
    {"sign", &N::sign},
    {"digits", &N::digits},
    {"as_tuple", &N::as_tuple},
    {"tzinfo", &N::tzinfo},
    {"utcoffset", &N::utcoffset},
    {"utc", &N::utc},
    {"extend", &N::extend},
    {"pop", &N::pop},
    {"clear", &N::clear},
    {"remove", &N::remove},
    {"index", &N::index},
    {"dirname", &N::dirname},
    {"join", &N::join},
    {"format_exception", &N::format_exception},
    {"format_exception_only", &N::format_exception_only},
    {"FormatCallbackException", &N::FormatCallbackException},
    {"<unknown>", &N::unknown},
    {"__qualname__", &N::qualname},
    {"", &N::empty},
    {"VERSION", &N::VERSION},
    {"_BACKWARD_COMPATIBILITY_THRESHOLD", &N::BACKWARD_COMPATIBILITY_THRESHOLD},
    {"__repr__", &N::repr},
    {"__hash__", &N::hash},
    {"__lt__", &N::lt},
    {"__le__", &N::le},
    {"__eq__", &N::eq},
    {"__ne__", &N::ne},
    {"__gt__", &N::gt},
    {"__ge__", &N::ge},
    {"__init__", &N::init},
};
// Compares sizes, so a field added without a row, or a row without a field, stops the build. This
// works only while InternedNames holds nothing but PyObject* fields.
static_assert(std::size(kRuntimeNames) * sizeof(PyObject*) == sizeof(InternedNames),
              "every slot of InternedNames has exactly one row");

}  // namespace

bool intern_runtime_names() noexcept {
    for (const NameRow& row : kRuntimeNames) {
        PyObject*& slot = interned.*row.slot;
        // Overwriting a filled slot would leak the reference it owns.
        if (slot != nullptr) continue;
        slot = PyUnicode_InternFromString(row.text);
        // The failed slot stays null, which is how a later call finds it again.
        if (slot == nullptr) return false;
    }
    return true;
}

// Returns 0, or -1 with an exception set. For example, [a, b] becomes [value, b], and [] becomes
// [value].
int set_out_list_value(PyObject* list, PyObject* value) noexcept {
    Ref owned(value);
    // The type test must come first, because PyList_GET_SIZE does not check its argument.
    if (PyList_Check(list) && PyList_GET_SIZE(list) > 0) {
        return PyList_SetItem(list, 0, owned.release());  // steals, also on failure
    }
    // PyList_Append takes its own reference, so `owned` keeps ours and drops it on return;
    // release() here would leak it.
    return PyList_Append(list, owned.get());  // a non-list fails with SystemError here
}

}  // namespace inkmere::runtime
