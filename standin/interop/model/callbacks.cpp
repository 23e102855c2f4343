// Callbacks into Python (dispatch entries 13 to 18), the node-changing
// notifications of the tree, and WarningInfo / WarningInfoCollection.

#include "model/callbacks.h"

#include <array>
#include <atomic>

#include "inkmere/contract/dispatch.h"
#include "model/nodes.h"
#include "model/revisions.h"

namespace standin::interop::model {

namespace {

// Carries calls from the model to Python through a table of function pointers, and turns failures
// into .NET exceptions. notify_node_changing packs its arguments into an object and goes through
// dispatch, which relies on call_dispatcher for the call itself and on raise_pending_python_error
// when the Python side failed. The counters here are shared by the dispatch functions and are
// atomic, so they can be raised from several threads. The second half implements the warning list:
// its members, the casts to its interface and its enumerator.
std::array<std::atomic<int64_t>, c::kDispatchEntryCount> dispatches{};

// The backtick and 1 are .NET notation for a generic type with one type argument, here
// WarningInfo.
constexpr const char* kWarningEnumeratorName = "System.Collections.Generic.IEnumerator`1[Ardvel.Inkmere.WarningInfo]";
constexpr const char* kCallbackFailed = "System.InvalidOperationException";

}  // namespace

// Returns the dispatcher's own result, or -1 with an exception already raised when the call could
// not be made. The table is checked before a handle is created, so no handle is left without a
// receiver when the entry is missing. A null arg is passed on as a null handle.
int32_t call_dispatcher(int entry, PyObject* impl, const ObjectPtr& arg) noexcept {
    const auto* table = callbacks().dispatch_table;
    if (entry < 0 || entry >= c::kDispatchEntryCount || table == nullptr || table->entries[entry] == nullptr) {
        raise_exception(kCallbackFailed, "the callback table is not registered");
        return -1;
    }
    NetHandle handle = nullptr;
    if (arg) {
        handle = new_handle(arg);
        if (handle == nullptr) {
            raise_out_of_memory();
            return -1;
        }
    }
    // Counted just before the call, so a callback that fails counts too, while a missing table or
    // a failed handle does not.
    ++dispatches[static_cast<std::size_t>(entry)];
    auto dispatcher = reinterpret_cast<c::DispatchHandleFn>(table->entries[entry]);
    c::DispatchOut<2> out{};
    const int32_t done = dispatcher(impl, handle, &out);  // takes the handle over
    // Whatever the callback returned is not used; the references in the slots are given back here.
    // The slots start out null because out is value-initialized.
    for (PyObject* slot : out.slots) release(slot);
    return done;
}

// True means an exception has been raised; false means that there was nothing to format and the
// caller must raise its own.
bool raise_pending_python_error(const char* type_name) noexcept {
    auto format = callbacks().format_pending_error;
    if (format == nullptr) return false;
    PyObject* owner = nullptr;
    c::PyStrView view{-1, 1, nullptr};
    if (format(&owner, &view) != 0) return false;
    std::u16string text;  // as Python gave it: NULs and lone surrogates included
    // A failed copy leaves the text empty and the exception is still raised, only without its
    // message. The text is taken into a string of its own before owner is released, so nothing is
    // read through the view afterwards.
    try {
        text = text_of(&view);
    } catch (...) {
    }
    release(owner);
    raise(type_name, text);
    return true;
}

// True only for a result of 1. For 0 the pending Python error is raised, or a general message if
// there is none. Other results raise nothing here: the -1 that call_dispatcher returns itself
// comes with its exception already raised, and a second one must not replace it.
bool dispatch(int entry, PyObject* impl, const ObjectPtr& arg) noexcept {
    // The Python object stays alive for the call even if it is replaced meanwhile.
    PyRef keep = PyRef::keep(impl);
    const int32_t done = call_dispatcher(entry, impl, arg);
    if (done == 1) return true;
    if (done == 0 && !raise_pending_python_error(kCallbackFailed)) {
        raise_exception(kCallbackFailed, "The callback failed.");
    }
    return false;
}

// Only counts, without calling. call_dispatcher counts for itself, so using this for the same call
// would count it twice. An entry out of range is ignored, and dispatch_count answers 0 for it.
void count_dispatch(int entry) noexcept {
    if (entry >= 0 && entry < c::kDispatchEntryCount) ++dispatches[static_cast<std::size_t>(entry)];
}

int64_t dispatch_count(int entry) noexcept {
    return entry >= 0 && entry < c::kDispatchEntryCount ? dispatches[static_cast<std::size_t>(entry)].load() : 0;
}

// The description is taken by value and moved into the bag, so a caller that is done with its
// string can move it in without a copy.
ObjectPtr new_warning_info(int32_t warning_type, int32_t source, std::u16string description) {
    auto info = std::make_shared<ModelObject>(kWarningInfoName);
    info->bag().set("WarningType", Value::of_int(warning_type));
    info->bag().set("Source", Value::of_int(source));
    info->bag().set("Description", Value::of_text(std::move(description)));
    return info;
}

ObjectPtr new_node_changing_args(ObjectPtr node, ObjectPtr old_parent, ObjectPtr new_parent, int32_t action) {
    auto args = std::make_shared<ModelObject>(kNodeChangingArgsName);
    args->bag().set("Node", Value::of_object(std::move(node)));
    args->bag().set("OldParent", Value::of_object(std::move(old_parent)));
    args->bag().set("NewParent", Value::of_object(std::move(new_parent)));
    args->bag().set("Action", Value::of_int(action));
    return args;
}

// Returns true when there is nobody to notify, so false means that a callback was tried and
// failed. The insertion is recorded before the early returns, and so also for a node without a
// document or a callback.
bool notify_node_changing(int entry, const NodePtr& node, const NodePtr& old_parent, const NodePtr& new_parent,
                          int32_t action) {
    if (entry == c::kDispatchNodeInserted) record_insertion(node);  // every insertion into a tree passes here
    DocumentPtr doc = node->document();
    if (!doc) return true;
    const Value* callback = doc->bag().find("NodeChangingCallback");
    if (callback == nullptr || callback->kind != Value::Kind::kPython) return true;
    // A reference of its own, since callback points into the document's bag and the Python code
    // may replace that entry while it runs.
    PyRef impl = callback->python;
    return dispatch(entry, impl.get(), new_node_changing_args(node, old_parent, new_parent, action));
}

namespace {

// ---- WarningInfoCollection -------------------------------------------------------------

// A WarningInfoCollection is the .NET implementation of IWarningCallback
// that the model knows.
bool is_warning_callback(const ObjectPtr& object, const ClassInfo& interface) {
    // A null object is no callback: the cast gives null and the second test checks the object
    // before asking for its type name.
    return std::dynamic_pointer_cast<WarningList>(object) != nullptr ||
           (object && net_type_is(object->type_name().c_str(), interface));
}

const Impls warnings_ctor{{"WarningInfoCollection::ctor_000_WarningInfoCollection"},
                          [](const Call&) { return handle_result(std::make_shared<WarningList>()); }};

const Impls warnings_clear{{"WarningInfoCollection::call_000_Clear"}, [](const Call& call) {
                               if (auto list = self_model<WarningList>(call)) list->items.clear();
                               return void_result();
                           }};

// The class and the interface share this body. A null info raises and is not stored; a self that
// is not a WarningList is left alone without an error.
const Impls warnings_add{{"WarningInfoCollection::call_000_Warning", "IWarningCallback::call_000_Warning"},
                         [](const Call& call) {
                             auto list = self_model<WarningList>(call);
                             ObjectPtr info;
                             if (!list || !arg_object(call[0], info)) return void_result();
                             if (!info) {
                                 raise_null_argument("info");
                                 return void_result();
                             }
                             list->items.push_back(std::move(info));
                             return void_result();
                         }};

const Impls warnings_count{{"WarningInfoCollection::get_Count"}, [](const Call& call) {
                               auto list = self_model<WarningList>(call);
                               return list ? int_result(static_cast<int32_t>(list->items.size())) : neutral(call);
                           }};

// The outcome is told by the status and the handle. A live object that is not a WarningList gives
// 0 without a handle, and no object at all gives -1.
const Impls warnings_item{{"WarningInfoCollection::btp_SqGetItem"}, [](const Call& call) {
                              Result r;
                              r.kind = ResultKind::kI32;
                              auto list = self_model<WarningList>(call);
                              if (!list) {
                                  r.i32 = self_object(call.self) ? 0 : -1;
                                  return r;
                              }
                              const int32_t index = call[0].i32;
                              // Negative indexes are not counted from the end: with two items, 0
                              // and 1 are valid, while 2 and -1 both give the out-of-range status,
                              // which is returned and not raised here.
                              if (index < 0 || static_cast<std::size_t>(index) >= list->items.size()) {
                                  r.i32 = c::kStatusIndexOutOfRange;
                                  return r;
                              }
                              r.out_handle = new_handle(list->items[static_cast<std::size_t>(index)]);
                              return r;
                          }};

// An argument that cannot be read and a null object both answer 0.
const Impls warning_callback_assignable{{"IWarningCallback::btp_IsAssignable"}, [](const Call& call) {
                                            ObjectPtr object;
                                            if (!arg_object(call[0], object)) return int_result(0);
                                            return int_result(is_warning_callback(object, *call.member.owner) ? 1 : 0);
                                        }};

// A handle and 1 mean that the cast worked; -1 means that the argument could not be read. An
// object that does not implement the interface gets neither a handle nor 1, and no exception is
// raised here.
const Impls warning_callback_cast{
    {"IWarningCallback::btp_CastTo", "IWarningCallback::btp_CastAs"}, [](const Call& call) {
        Result r;
        r.kind = ResultKind::kI32;
        const ObjectRef* ref = call[0].ref;
        if (ref != nullptr && ref->kind != c::kRefHandle && ref->kind != c::kRefInlineSibling) {
            return r;  // a Python object: nothing to cast here
        }
        ObjectPtr object;
        if (!arg_object(call[0], object)) {
            r.i32 = -1;
            return r;
        }
        if (!object) {
            // As in .NET, casting null succeeds, so btp_CastTo answers 1 without a handle, while
            // btp_CastAs answers 0. The two members share this lambda, and only the name tells
            // them apart.
            r.i32 = std::string_view(call.member.name) == "btp_CastTo" ? 1 : 0;
            return r;
        }
        if (is_warning_callback(object, *call.member.owner)) {
            r.out_handle = new_handle(object);
            r.i32 = 1;
        }
        return r;
    }};

// The null handle is written to out before anything else can fail, so a caller that gets -1 finds
// no stale value there. An object that is not a WarningList gets an enumerator over nothing.
int32_t warnings_enumerator(NetHandle self, ObjectRef* out) noexcept {
    if (out == nullptr) return -1;
    *out = ObjectRef{c::kRefHandle, nullptr};
    ObjectPtr object = self_object(self);
    if (!object) return -1;
    try {
        std::vector<ObjectPtr> items;
        // The items are copied, so the enumerator is independent of later changes: if a list of
        // two is cleared during the loop, both warnings still come out.
        if (auto list = std::dynamic_pointer_cast<WarningList>(object)) items = list->items;
        out->value = new_handle(std::make_shared<EnumeratorObject>(kWarningEnumeratorName, std::move(items)));
    } catch (...) {
    }
    if (out->value == nullptr) {
        raise_out_of_memory();
        return -1;
    }
    return 0;
}

}  // namespace

// Has external linkage so that other source files can call it; the work is done by the function in
// the unnamed namespace.
int32_t warnings_get_enumerator(NetHandle self, ObjectRef* out) noexcept { return warnings_enumerator(self, out); }

}  // namespace standin::interop::model
