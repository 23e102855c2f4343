// Calling a bound .NET member from Python: argument parsing with the "O&"
// converters, overload dispatch, the delegate call and the result.
//
// An overload is a type Overload<Slot, Keywords, R, P...>: the delegate slot,
// the keyword list (parameter names, null-terminated), the result kind and
// the parameter kinds. A generated entry point names its overloads and hands
// them to one of the templates below.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "bindings/templates/kinds.h"
#include "bindings/templates/tables.h"
#include "runtime/interop/common.h"
#include "runtime/wrappers/call_keep.h"

namespace inkmere::bindings {

template <std::size_t Slot, const char* const* Keywords, class R, class... P>
struct Overload {
    static constexpr std::size_t slot = Slot;
    static constexpr std::size_t arity = sizeof...(P);
    using Result = R;
    using Storage = std::tuple<typename P::Storage...>;

    // The delegate's shape: the handle of self first for instance members,
    // the out-record last for out-record results.
    template <bool Instance>
    struct Delegate;
    template <bool Instance>
    using Fn = typename Delegate<Instance>::type;
};

template <std::size_t Slot, const char* const* Keywords, class R, class... P>
template <bool Instance>
struct Overload<Slot, Keywords, R, P...>::Delegate {
    using Ret = typename R::Native;
    template <class... A>
    using Pick = std::conditional_t<R::kOutRecord, Ret (*)(A..., ObjectRef*), Ret (*)(A...)>;
    using type = std::conditional_t<Instance, Pick<NetHandle, typename P::Native...>, Pick<typename P::Native...>>;
};

// How an attempt's arguments parsed: converted; refused quietly (a value not
// of its kind, no error set: the message is made only if every overload
// fails); failed with an error set.
enum class Parse { kParsed, kRefused, kFailed };

namespace detail {

template <class... P, std::size_t... I>
void release_all(std::tuple<typename P::Storage...>& storage, std::index_sequence<I...>) noexcept {
    (P::release(std::get<I>(storage)), ...);
}

// After a call that succeeded: the kinds that hand back what .NET filled in
// (an out-parameter list) finish, in order; false with an error set.
template <class P>
bool finish_one(typename P::Storage& storage) noexcept {
    if constexpr (requires { P::finish(storage); }) return P::finish(storage);
    else return true;
}
template <class... P, std::size_t... I>
bool finish_all(std::tuple<typename P::Storage...>& storage, std::index_sequence<I...>) noexcept {
    return (finish_one<P>(std::get<I>(storage)) && ...);
}

// Positional arguments in the exact number, no keywords: the converters run
// directly, in order, exactly as the parser would run them.
template <class... P, std::size_t... I>
bool convert_positional(PyObject* args, std::tuple<typename P::Storage...>& storage,
                        std::index_sequence<I...>) noexcept {
    return ((P::convert(PyTuple_GET_ITEM(args, I), &std::get<I>(storage)) != 0) && ...);
}

// The quiet form of a kind's converter, or its converter (-1 for a refusal).
template <class P>
int convert_quietly(PyObject* object, void* storage) noexcept {
    if constexpr (P::has_quiet) {
        return P::quiet(object, storage);
    } else {
        return P::convert(object, storage) != 0 ? 1 : -1;
    }
}

// Positional arguments in the exact number, as an array: the quiet
// converters, in order, up to the first that does not convert.
template <class... P, std::size_t... I>
Parse convert_array_quietly(PyObject* const* args, std::tuple<typename P::Storage...>& storage,
                            std::index_sequence<I...>) noexcept {
    int converted = 1;
    static_cast<void>((((converted = convert_quietly<P>(args[I], &std::get<I>(storage))) == 1) && ...));
    return converted == 1 ? Parse::kParsed : converted == 0 ? Parse::kRefused : Parse::kFailed;
}

template <class... P, std::size_t... I>
bool convert_array(PyObject* const* args, std::tuple<typename P::Storage...>& storage,
                   std::index_sequence<I...>) noexcept {
    return ((P::convert(args[I], &std::get<I>(storage)) != 0) && ...);
}

// The arguments of a vectorcall as the argument parser takes them: a new
// tuple of the positional ones and a new dictionary of the keywords (null
// when there are none); false with an error set.
inline bool pack_arguments(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject*& tuple,
                           PyObject*& dict) noexcept {
    tuple = PyTuple_New(nargs);
    dict = nullptr;
    if (tuple == nullptr) return false;
    for (Py_ssize_t i = 0; i < nargs; ++i) PyTuple_SET_ITEM(tuple, i, runtime::new_ref(args[i]));
    if (kwnames == nullptr || PyTuple_GET_SIZE(kwnames) == 0) return true;
    dict = PyDict_New();
    if (dict == nullptr) return false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kwnames); ++i) {
        if (PyDict_SetItem(dict, PyTuple_GET_ITEM(kwnames, i), args[nargs + i]) != 0) return false;
    }
    return true;
}

template <std::size_t N>
struct Format {
    char text[2 * N + 1];
    constexpr Format() : text{} {
        for (std::size_t i = 0; i < N; ++i) {
            text[2 * i] = 'O';
            text[2 * i + 1] = '&';
        }
        text[2 * N] = '\0';
    }
};
template <std::size_t N>
inline constexpr Format<N> kFormat{};

}  // namespace detail

// One attempt of one overload: parse, then call.
template <class O, class... P>
struct Attempt;

template <std::size_t Slot, const char* const* Keywords, class R, class... P>
struct Attempt<Overload<Slot, Keywords, R, P...>> {
    using O = Overload<Slot, Keywords, R, P...>;
    using Seq = std::index_sequence_for<P...>;
    // What the converters kept for the call (owners of the handles they
    // passed), released with the storage.
    runtime::CallKeep keep;
    typename O::Storage storage{};

    Attempt() = default;
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    ~Attempt() { detail::release_all<P...>(storage, Seq{}); }

    bool parse(PyObject* args, PyObject* kwargs) noexcept {
        if constexpr (sizeof...(P) == 0) {
            if (kwargs == nullptr && (args == nullptr || PyTuple_GET_SIZE(args) == 0)) return true;
            static const char* const no_keywords[] = {nullptr};
            return PyArg_ParseTupleAndKeywords(args, kwargs, "", const_cast<char**>(no_keywords)) != 0;
        } else {
            if (kwargs == nullptr && PyTuple_GET_SIZE(args) == static_cast<Py_ssize_t>(sizeof...(P)))
                return detail::convert_positional<P...>(args, storage, Seq{});
            return parse_with_parser(args, kwargs, Seq{});
        }
    }

    // As parse, but a positional value not of its kind refuses quietly.
    Parse try_parse(PyObject* args, PyObject* kwargs) noexcept {
        if constexpr (sizeof...(P) > 0) {
            if (kwargs == nullptr && PyTuple_GET_SIZE(args) == static_cast<Py_ssize_t>(sizeof...(P)))
                return detail::convert_array_quietly<P...>(&PyTuple_GET_ITEM(args, 0), storage, Seq{});
        }
        return parse(args, kwargs) ? Parse::kParsed : Parse::kFailed;
    }

    // The positional arguments of a vectorcall, in the exact number.
    Parse try_parse_array(PyObject* const* args) noexcept {
        return detail::convert_array_quietly<P...>(args, storage, Seq{});
    }
    bool parse_array(PyObject* const* args) noexcept { return detail::convert_array<P...>(args, storage, Seq{}); }

    // The parser's own messages for arity and keyword errors; its keyword
    // parameter is not const before 3.13.
    template <std::size_t... I>
    bool parse_with_parser(PyObject* args, PyObject* kwargs, std::index_sequence<I...>) noexcept {
        auto units = std::tuple_cat(std::make_tuple(P::convert, static_cast<void*>(&std::get<I>(storage)))...);
        return std::apply(
                   [&](auto... unit) {
                       return PyArg_ParseTupleAndKeywords(args, kwargs, detail::kFormat<sizeof...(P)>.text,
                                                          const_cast<char**>(Keywords), unit...);
                   },
                   units) != 0;
    }

    // Frees what the converters acquired, before the next attempt or after the call.
    void release() noexcept {
        detail::release_all<P...>(storage, Seq{});
        storage = {};
        keep.release();
    }

    // Calls the delegate of T's table and builds the result; null when .NET
    // raised, or (naming the member) when it answered without a value.
    template <bool Instance, class T, class Table>
    PyObject* call(const Table& table, NetHandle self) noexcept {
        return invoke<Instance, T>(table, self, Seq{});
    }

    template <bool Instance, class T, class Table, std::size_t... I>
    PyObject* invoke(const Table& table, NetHandle self, std::index_sequence<I...>) noexcept {
        auto fn = table.template slot<typename O::template Fn<Instance>>(Slot);
        auto args = [&](auto... extra) {
            if constexpr (Instance)
                return fn(self, P::pass(std::get<I>(storage))..., extra...);
            else
                return fn(P::pass(std::get<I>(storage))..., extra...);
        };
        if constexpr (R::kOutRecord) {
            ObjectRef out{0, nullptr};
            args(&out);
            if (PyErr_Occurred() != nullptr) {
                runtime::release_object_ref(out);
                return nullptr;
            }
            return R::build(out);
        } else if constexpr (std::is_void_v<typename R::Native>) {
            args();
            if (PyErr_Occurred() != nullptr) return nullptr;
            if (!detail::finish_all<P...>(storage, Seq{})) return nullptr;
            Py_RETURN_NONE;
        } else {
            auto value = args();
            if (PyErr_Occurred() != nullptr) {
                drop_unbuilt(value);
                return nullptr;
            }
            if constexpr (std::is_same_v<decltype(value), PyObject*>) {
                if (value == nullptr) [[unlikely]]
                    return runtime::interop::fail_without_error(T::members[Slot]);
            }
            if (!detail::finish_all<P...>(storage, Seq{})) {
                drop_unbuilt(value);
                return nullptr;
            }
            return R::build(value);
        }
    }

    // Constructors: the delegate returns the new object's handle.
    template <class Table>
    NetHandle construct(const Table& table) noexcept {
        return construct(table, Seq{});
    }
    template <class Table, std::size_t... I>
    NetHandle construct(const Table& table, std::index_sequence<I...>) noexcept {
        using Fn = NetHandle (*)(typename P::Native...);
        return table.template slot<Fn>(Slot)(P::pass(std::get<I>(storage))...);
    }
};

// The slot of a member in a traits struct's member list (compile time).
template <class T>
consteval std::size_t member_slot(std::string_view name) {
    for (std::size_t i = 0; i < T::members.size(); ++i)
        if (std::string_view(T::members[i]) == name) return i;
    throw "unknown member";
}

// ---- overload dispatch -----------------------------------------------------------

// The exception values of failed attempts, kept until the dispatch ends.
template <std::size_t N>
struct FailedAttempts {
    PyObject* values[N] = {};
    std::size_t count = 0;
    bool deferred = false;  // some attempts wait for their message

    ~FailedAttempts() {
        for (std::size_t i = 0; i < count; ++i) Py_XDECREF(values[i]);
    }
    // Takes the pending exception, keeping only its value.
    void keep() noexcept { keep_at(count++); }
    void keep_at(std::size_t index) noexcept {
        PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        Py_XDECREF(type);
        Py_XDECREF(traceback);
        values[index] = value;
    }
    // An attempt whose message is made later, if at all.
    void defer() noexcept {
        values[count++] = nullptr;
        deferred = true;
    }
    // A refused attempt waits for its message; a failed one keeps its error.
    void note(Parse parsed) noexcept {
        if (parsed == Parse::kRefused) {
            defer();
        } else {
            keep();
        }
    }
    // TypeError whose value is the list of the attempts' messages.
    void raise() noexcept {
        PyObject* messages = PyList_New(static_cast<Py_ssize_t>(count));
        if (messages == nullptr) return;
        for (std::size_t i = 0; i < count; ++i) {
            PyObject* text = values[i] != nullptr ? PyObject_Str(values[i]) : PyUnicode_FromString("");
            if (text == nullptr) {
                Py_DECREF(messages);
                return;
            }
            PyList_SET_ITEM(messages, static_cast<Py_ssize_t>(i), text);
        }
        PyErr_SetObject(PyExc_TypeError, messages);
        Py_DECREF(messages);
    }
};

// Raises the TypeError of a class whose table failed (an instance of it can
// exist only when it was made before the failure was known elsewhere).
template <class T>
[[gnu::cold]] PyObject* table_failed_error() noexcept {
    check_type_state<T>();
    return nullptr;
}

// Positional arguments only, in another number than O takes: the parser
// would refuse them, so the attempt is left for the message until every
// other overload has failed.
template <class O>
bool cannot_match(PyObject* args, PyObject* kwargs) noexcept {
    return kwargs == nullptr && args != nullptr && PyTuple_GET_SIZE(args) != static_cast<Py_ssize_t>(O::arity);
}

template <class O, bool Instance, class T, class Table, std::size_t N>
bool try_overload(const Table& table, NetHandle handle, PyObject* args, PyObject* kwargs, FailedAttempts<N>& failed,
                  PyObject*& result) noexcept {
    if (cannot_match<O>(args, kwargs)) {
        failed.defer();
        return false;
    }
    Attempt<O> attempt;
    const Parse parsed = attempt.try_parse(args, kwargs);
    if (parsed != Parse::kParsed) {
        attempt.release();  // what the converters acquired goes before the next attempt
        failed.note(parsed);
        return false;
    }
    result = attempt.template call<Instance, T>(table, handle);
    return true;
}

// The message of a deferred attempt, parsed now that every overload failed
// (with the converters that raise).
template <class O, std::size_t N>
void keep_deferred(PyObject* args, PyObject* kwargs, FailedAttempts<N>& failed, std::size_t index) noexcept {
    if (failed.values[index] != nullptr) return;
    Attempt<O> attempt;
    attempt.parse(args, kwargs);  // fails: the number of arguments differs
    attempt.release();
    failed.keep_at(index);
}

template <class... O, std::size_t N, std::size_t... I>
void keep_all_deferred(PyObject* args, PyObject* kwargs, FailedAttempts<N>& failed, std::index_sequence<I...>) noexcept {
    (keep_deferred<O>(args, kwargs, failed, I), ...);
}

// Instance or static method with one or more overloads.
template <class T, bool Instance, class... O>
PyObject* call_method(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    if constexpr (!Instance) {
        if (check_type_state<T>()) return nullptr;
    }
    const auto& table = bindings<T>();
    if (table.failed) [[unlikely]]
        return table_failed_error<T>();
    const NetHandle handle = Instance ? runtime::as_wrapper(self)->handle : nullptr;
    if constexpr (sizeof...(O) == 1) {
        Attempt<O...> attempt;
        if (!attempt.parse(args, kwargs)) return nullptr;
        return attempt.template call<Instance, T>(table, handle);
    } else {
        FailedAttempts<sizeof...(O)> failed;
        PyObject* result = nullptr;
        const bool called = (try_overload<O, Instance, T>(table, handle, args, kwargs, failed, result) || ...);
        if (!called) {
            if (failed.deferred) keep_all_deferred<O...>(args, kwargs, failed, std::index_sequence_for<O...>{});
            failed.raise();
        }
        return result;
    }
}

// A vectorcall made into the argument tuple and dictionary of call_method.
template <class T, bool Instance, class... O>
[[gnu::noinline]] PyObject* call_method_packed(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames) noexcept {
    PyObject *tuple = nullptr, *dict = nullptr;
    PyObject* result = nullptr;
    if (detail::pack_arguments(args, nargs, kwnames, tuple, dict)) result = call_method<T, Instance, O...>(self, tuple, dict);
    Py_XDECREF(tuple);
    Py_XDECREF(dict);
    return result;
}

// The vectorcall form of call_method (METH_FASTCALL | METH_KEYWORDS): with
// positional arguments only, the overloads of their number convert them
// from the array; keywords, and the messages of an overload set that every
// attempt refused, go through the argument tuple and dictionary as above.
template <class T, bool Instance, class... O>
PyObject* call_method_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0)
        return call_method_packed<T, Instance, O...>(self, args, nargs, kwnames);
    if constexpr (!Instance) {
        if (check_type_state<T>()) return nullptr;
    }
    const auto& table = bindings<T>();
    if (table.failed) [[unlikely]]
        return table_failed_error<T>();
    const NetHandle handle = Instance ? runtime::as_wrapper(self)->handle : nullptr;
    if constexpr (sizeof...(O) == 1) {
        using Only = std::tuple_element_t<0, std::tuple<O...>>;
        if (nargs != static_cast<Py_ssize_t>(Only::arity)) return call_method_packed<T, Instance, O...>(self, args, nargs, kwnames);
        Attempt<O...> attempt;
        if (!attempt.parse_array(args)) return nullptr;
        return attempt.template call<Instance, T>(table, handle);
    } else {
        FailedAttempts<sizeof...(O)> failed;
        PyObject* result = nullptr;
        const bool called = ([&]<class One>(One*) {
            if (nargs != static_cast<Py_ssize_t>(One::arity)) {
                failed.defer();
                return false;
            }
            Attempt<One> attempt;
            const Parse parsed = attempt.try_parse_array(args);
            if (parsed == Parse::kParsed) {
                result = attempt.template call<Instance, T>(table, handle);
                return true;
            }
            attempt.release();
            failed.note(parsed);
            return false;
        }(static_cast<O*>(nullptr)) || ...);
        if (!called) {
            PyObject *tuple = nullptr, *dict = nullptr;
            if (detail::pack_arguments(args, nargs, nullptr, tuple, dict)) {
                keep_all_deferred<O...>(tuple, nullptr, failed, std::index_sequence_for<O...>{});
                failed.raise();
            }
            Py_XDECREF(tuple);
        }
        return result;
    }
}

// An overload bound on the table of T (a base class's, where a .NET class
// overloads a method its base declares).
template <class T, class O>
struct On {};

// Instance method whose overloads are bound on several tables.
template <class... OnTable>
PyObject* call_method_on(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    FailedAttempts<sizeof...(OnTable)> failed;
    PyObject* result = nullptr;
    const NetHandle handle = runtime::as_wrapper(self)->handle;
    const bool called = ([&]<class T, class O>(On<T, O>) {
        return try_overload<O, true, T>(bindings<T>(), handle, args, kwargs, failed, result);
    }(OnTable{}) || ...);
    if (!called) {
        if (failed.deferred) {
            std::size_t index = 0;
            ([&]<class T, class O>(On<T, O>) { keep_deferred<O>(args, kwargs, failed, index++); }(OnTable{}), ...);
        }
        failed.raise();
    }
    return result;
}

// A method whose only overload has no parameters (METH_NOARGS).
template <class T, bool Instance, std::size_t Slot, class R>
PyObject* call_noargs(PyObject* self, PyObject*) noexcept {
    if constexpr (!Instance) {
        if (check_type_state<T>()) return nullptr;
    }
    const auto& table = bindings<T>();
    if (table.failed) [[unlikely]]
        return table_failed_error<T>();
    static constexpr const char* const none[] = {nullptr};
    Attempt<Overload<Slot, none, R>> attempt;
    return attempt.template call<Instance, T>(table, Instance ? runtime::as_wrapper(self)->handle : nullptr);
}

// ---- constructors ----------------------------------------------------------------

template <class O, class Table, std::size_t N>
bool try_constructor(const Table& table, PyObject* self, PyObject* args, PyObject* kwargs, FailedAttempts<N>* failed,
                     bool& constructed) noexcept {
    if (failed != nullptr && cannot_match<O>(args, kwargs)) {
        failed->defer();
        return false;
    }
    Attempt<O> attempt;
    const Parse parsed = failed != nullptr ? attempt.try_parse(args, kwargs)
                                           : attempt.parse(args, kwargs) ? Parse::kParsed : Parse::kFailed;
    if (parsed != Parse::kParsed) {
        if (failed != nullptr) {
            attempt.release();
            failed->note(parsed);
        }
        return false;
    }
    NetHandle handle = attempt.construct(table);
    auto* wrapper = runtime::as_wrapper(self);
    NetHandle previous = wrapper->handle;
    wrapper->handle = handle;
    wrapper->kind = 0;
    runtime::release_handle(previous);
    constructed = PyErr_Occurred() == nullptr;
    return true;
}

template <class T, class... O>
int construct(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    const auto& table = bindings<T>();
    if (table.failed) [[unlikely]] {
        table_failed_error<T>();
        return -1;
    }
    bool constructed = false;
    if constexpr (sizeof...(O) == 1) {
        if (!try_constructor<O...>(table, self, args, kwargs, static_cast<FailedAttempts<1>*>(nullptr), constructed))
            return -1;
    } else {
        FailedAttempts<sizeof...(O)> failed;
        if (!(try_constructor<O>(table, self, args, kwargs, &failed, constructed) || ...)) {
            if (failed.deferred) keep_all_deferred<O...>(args, kwargs, failed, std::index_sequence_for<O...>{});
            failed.raise();
            return -1;
        }
    }
    return constructed ? 0 : -1;
}

// ---- properties on a handle ----------------------------------------------------------
// A property's getter and setter once the object's handle is known: the class
// properties and the interface objects' abstract ones share them.

template <class T, std::size_t Slot, class R>
PyObject* get_on_handle(NetHandle handle) noexcept {
    const auto& table = bindings<T>();
    if (table.failed) [[unlikely]]
        return table_failed_error<T>();
    static constexpr const char* const none[] = {nullptr};
    Attempt<Overload<Slot, none, R>> attempt;
    return attempt.template call<true, T>(table, handle);
}

// A deleted property is refused as the interpreter refuses it elsewhere.
[[gnu::cold]] inline int refuse_deletion(PyObject* self, const char* name) noexcept {
    PyErr_Format(PyExc_AttributeError, "'%.100s' object does not support deletion of '%s' property",
                 Py_TYPE(self)->tp_name, name);
    return -1;
}

template <class T, std::size_t Slot, class P>
int set_on_handle(NetHandle handle, PyObject* value) noexcept {
    const auto& table = bindings<T>();
    if (table.failed) [[unlikely]] {
        table_failed_error<T>();
        return -1;
    }
    runtime::CallKeep keep;
    typename P::Storage storage{};
    if (!P::convert(value, &storage)) {
        P::release(storage);
        return -1;
    }
    using Fn = void (*)(NetHandle, typename P::Native);
    table.template slot<Fn>(Slot)(handle, P::pass(storage));
    P::release(storage);
    return PyErr_Occurred() != nullptr ? -1 : 0;
}

}  // namespace inkmere::bindings
