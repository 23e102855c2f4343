// Hyphenation (the process-wide dictionary registry and its two callbacks),
// the .NET implementations of the plug-in, hyphenation and index-filter
// interfaces, and the control surface that drives their dispatch entries
// (0 to 12) with chosen arguments:
//
//   int32_t standin_request_hyphenation(const char* language, int32_t* registered)
//       what hyphenating text of `language` asks: nothing when a dictionary is
//       registered; else the hyphenation callback is asked for one (a Python
//       implementation through entry 11, a .NET one directly), and when there
//       still is none the hyphenation warning callback hears of it. *registered
//       tells whether a dictionary is registered at the end. Returns 1, or 0
//       with the Python error pending (the callback failed).
//   void* standin_new_plugin(const char* interface_name)
//       a handle to a new .NET implementation of the root interface
//       ("IDocumentMergerPlugin", ...); each of its methods records its call
//   const char* standin_plugin_record(void* handle)
//       the last call of the implementation, as "Merge(k2,k3,null)": per
//       argument a stream or array reference by its kind ("k0:null" for a null
//       handle), a handle "h" or "null", a text in quotes or "null", an int
//   int32_t standin_call_dispatcher(int32_t entry, PyObject* impl, const DriveArg* args,
//                                   int32_t count, DriveResult* result)
//       calls dispatch entry 0 to 12 on impl with the arguments described
//       (their kinds must fit the entry, else -100); releases every reference
//       the dispatcher left in the out-record. A handle or lent object in the
//       result location belongs to the object in the record's last slot, so
//       it is looked at before the record is released. Returns the dispatcher's status: 1, or 0 with the Python error
//       pending; -1 with a .NET exception when there is no dispatcher.

#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "inkmere/contract/dispatch.h"
#include "model/callbacks.h"
#include "model/model.h"
#include "model/nodes.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop::model {

// A .NET implementation of a root interface, which records its last call.
class Plugin : public ModelObject {
public:
    explicit Plugin(std::string type_name) : ModelObject(std::move(type_name)) {}
    std::string record;
};

namespace {

// ---- Hyphenation -------------------------------------------------------------------------

struct Hyphenation {
    std::set<std::u16string> dictionaries;
    Value callback;
    Value warning_callback;
};

// Never destroyed: the process may end with callbacks set, after the
// interpreter that their Python objects belong to is gone.
Hyphenation& hyphenation() {
    static Hyphenation* registry = new Hyphenation();
    return *registry;
}

bool language_of(const Arg& arg, std::u16string& out) {
    if (is_null(arg.str)) {
        raise_null_argument("language");
        return false;
    }
    out = text_of(arg.str);
    return true;
}

const Impls register_from_stream{{"Hyphenation::call_000_RegisterDictionary"}, [](const Call& call) {
                                     std::u16string language;
                                     if (!language_of(call[0], language)) return void_result();
                                     if (call[1].ref == nullptr || call[1].ref->value == nullptr) {
                                         raise_null_argument("stream");
                                         return void_result();
                                     }
                                     hyphenation().dictionaries.insert(language);
                                     return void_result();
                                 }};

const Impls register_from_file{{"Hyphenation::call_001_RegisterDictionary"}, [](const Call& call) {
                                   std::u16string language;
                                   if (!language_of(call[0], language)) return void_result();
                                   if (is_null(call[1].str)) {
                                       raise_null_argument("fileName");
                                       return void_result();
                                   }
                                   const std::string path = path_of(call[1].str);
                                   if (!std::ifstream(path, std::ios::binary)) {
                                       raise("System.IO.FileNotFoundException", "Could not find file '" + path + "'.");
                                       return void_result();
                                   }
                                   hyphenation().dictionaries.insert(language);
                                   return void_result();
                               }};

const Impls unregister{{"Hyphenation::call_000_UnregisterDictionary"}, [](const Call& call) {
                           std::u16string language;
                           if (language_of(call[0], language)) hyphenation().dictionaries.erase(language);
                           return void_result();
                       }};

const Impls is_registered{{"Hyphenation::call_000_IsDictionaryRegistered"}, [](const Call& call) {
                              std::u16string language;
                              if (!language_of(call[0], language)) return int_result(0);
                              return int_result(hyphenation().dictionaries.count(language) != 0 ? 1 : 0);
                          }};

const Impls get_callback{{"Hyphenation::getsa_Callback"},
                         [](const Call& call) { return value_result(call.member, hyphenation().callback); }};
const Impls get_warning_callback{{"Hyphenation::getsa_WarningCallback"}, [](const Call& call) {
                                     return value_result(call.member, hyphenation().warning_callback);
                                 }};
const Impls set_callback{{"Hyphenation::setsa_Callback"}, [](const Call& call) {
                             hyphenation().callback = Value::of_arg(call[0]);
                             return void_result();
                         }};
const Impls set_warning_callback{{"Hyphenation::setsa_WarningCallback"}, [](const Call& call) {
                                     hyphenation().warning_callback = Value::of_arg(call[0]);
                                     return void_result();
                                 }};

// ---- .NET implementations of the interfaces --------------------------------------------------

std::string describe(const Arg& arg) {
    switch (arg.kind) {
        case ArgKind::kRef:
        case ArgKind::kVariant:
            if (arg.ref == nullptr) return "-";
            return "k" + std::to_string(arg.ref->kind) + (arg.ref->value == nullptr ? ":null" : "");
        case ArgKind::kHandle:
            return arg.handle == nullptr ? "null" : "h";
        case ArgKind::kStr:
            return is_null(arg.str) ? "null" : "\"" + utf8_of(text_of(arg.str)) + "\"";
        case ArgKind::kI32:
            return std::to_string(arg.i32);
        default:
            return "?";
    }
}

// Records the call on the implementation; false (with the exception raised)
// when self is not one.
bool record(const Call& call, const char* method) {
    ObjectPtr object = self_object(call.self);
    if (!object) return false;
    auto plugin = std::dynamic_pointer_cast<Plugin>(object);
    if (!plugin) return true;
    std::string text = std::string(method) + "(";
    for (std::size_t i = 0; i < call.count; ++i) text += (i ? "," : "") + describe(call[i]);
    plugin->record = text + ")";
    return true;
}

Result recorded_void(const Call& call, const char* method) {
    record(call, method);
    return void_result();
}

const Impls convert{{"IDocumentConverterPlugin::call_000_Convert"},
                    [](const Call& call) { return recorded_void(call, "Convert"); }};
const Impls convert_to_images{{"IDocumentConverterPlugin::call_000_ConvertToImages"}, [](const Call& call) {
                                  if (!record(call, "ConvertToImages")) return neutral(call);
                                  return neutral(call);  // no pages: a null array
                              }};
const Impls merge{{"IDocumentMergerPlugin::call_000_Merge"},
                  [](const Call& call) { return recorded_void(call, "Merge"); }};
const Impls load{{"IDocumentProcessorPlugin::call_000_Load"},
                 [](const Call& call) { return recorded_void(call, "Load"); }};
const Impls append{{"IDocumentProcessorPlugin::call_000_Append"},
                   [](const Call& call) { return recorded_void(call, "Append"); }};
const Impls save{{"IDocumentProcessorPlugin::call_000_Save"},
                 [](const Call& call) { return recorded_void(call, "Save"); }};
const Impls to_pages{{"IDocumentProcessorPlugin::call_000_ToPages"}, [](const Call& call) {
                         record(call, "ToPages");
                         return neutral(call);
                     }};
const Impls text_watermark{{"IDocumentProcessorPlugin::call_000_SetTextWatermark"},
                           [](const Call& call) { return recorded_void(call, "SetTextWatermark"); }};
const Impls image_watermark{{"IDocumentProcessorPlugin::call_000_SetImageWatermark"},
                            [](const Call& call) { return recorded_void(call, "SetImageWatermark"); }};
const Impls to_document{{"IDocumentProcessorPlugin::call_000_ToDocument"}, [](const Call& call) {
                            if (!record(call, "ToDocument")) return neutral(call);
                            return handle_result(DocumentNode::create());
                        }};
const Impls read{{"IDocumentReaderPlugin::call_000_Read"},
                 [](const Call& call) { return recorded_void(call, "Read"); }};
// The .NET hyphenation callback registers the dictionary it is asked for.
const Impls request_dictionary{{"IHyphenationCallback::call_000_RequestDictionary"}, [](const Call& call) {
                                   if (!record(call, "RequestDictionary")) return void_result();
                                   std::u16string language;
                                   if (language_of(call[0], language)) hyphenation().dictionaries.insert(language);
                                   return void_result();
                               }};
// Skips the odd indexes.
const Impls should_skip_index{{"IIndexFilter::call_000_ShouldSkipIndex"}, [](const Call& call) {
                                  if (!record(call, "ShouldSkipIndex")) return int_result(0);
                                  return int_result(call[0].i32 % 2 != 0 ? 1 : 0);
                              }};

}  // namespace

// Asks the hyphenation callback for a dictionary of language; see the
// control entry below. Returns 1, or 0 with the Python error pending.
int32_t request_hyphenation(const std::u16string& language, bool& registered) noexcept {
    Hyphenation& h = hyphenation();
    registered = h.dictionaries.count(language) != 0;
    if (registered) return 1;
    // The callbacks stay alive for the call even if they are replaced meanwhile.
    const Value callback = h.callback;
    if (callback.kind == Value::Kind::kPython) {
        PyObject* text = new_text(language);  // the dispatcher takes it over
        if (text == nullptr) return 0;
        const auto* table = callbacks().dispatch_table;
        if (table == nullptr || table->entries[c::kDispatchRequestDictionary] == nullptr) {
            release(text);
            raise_exception("System.InvalidOperationException", "the callback table is not registered");
            return 0;
        }
        count_dispatch(c::kDispatchRequestDictionary);
        auto dispatcher = reinterpret_cast<c::DispatchTextFn>(table->entries[c::kDispatchRequestDictionary]);
        c::DispatchOut<2> out{};
        const int32_t done = dispatcher(callback.python.get(), text, &out);
        for (PyObject* slot : out.slots) release(slot);
        if (done != 1) return 0;
    } else if (callback.kind == Value::Kind::kObject) {
        h.dictionaries.insert(language);  // the model's .NET callback registers what it is asked for
    }
    registered = h.dictionaries.count(language) != 0;
    if (registered) return 1;
    const Value warnings = h.warning_callback;
    const std::u16string text = u"Hyphenation dictionary for '" + language + u"' is not registered.";
    if (warnings.kind == Value::Kind::kPython) {
        // WarningType.MINOR_FORMATTING_LOSS from WarningSource.LAYOUT.
        ObjectPtr info = new_warning_info(0x10000, 1, text);
        if (call_dispatcher(c::kDispatchWarning, warnings.python.get(), info) != 1) return 0;
    } else if (auto list = std::dynamic_pointer_cast<WarningList>(warnings.object)) {
        list->items.push_back(new_warning_info(0x10000, 1, text));
    }
    return 1;
}

}  // namespace standin::interop::model

namespace {

using namespace standin::interop;
namespace c = inkmere::contract;

// One argument of a driven call.
struct DriveArg {
    int32_t kind;  // 0 stream handle, 1 no stream record at all, 2 lent Python stream,
                   // 6 owned Python stream, 10 object handle,
                   // 11 text (null value: .NET failed to build it, a .NET exception raised),
                   // 12 null text with no error pending, 13 int
    int32_t pad;
    void* value;   // the live handle (a fresh one is passed), the Python object, the UTF-8 text
    int64_t number;
};

struct DriveResult {
    int32_t kind;     // the kind of the returned reference (arrays), 0 for a handle
    int32_t in_slot;  // 1 when a lent reference is the object in the return value's slot
    int64_t value;    // nonzero for a non-null reference or handle; the bool of entry 12
};

enum class Want { kStream, kHandle, kText, kInt };

// The parameters of entries 0 to 12, by what .NET passes.
const std::vector<Want>& wants(int entry) {
    using W = Want;
    static const std::vector<Want> table[13] = {
        {W::kStream, W::kHandle, W::kStream, W::kHandle},  // convert
        {W::kStream, W::kHandle, W::kHandle},              // convert_to_images
        {W::kStream, W::kHandle, W::kHandle},              // merge
        {W::kStream, W::kHandle},                          // load
        {W::kStream, W::kHandle},                          // append
        {W::kStream, W::kHandle},                          // save
        {W::kHandle},                                      // to_pages
        {W::kText, W::kHandle},                            // set_text_watermark
        {W::kStream, W::kHandle},                          // set_image_watermark
        {},                                                // to_document
        {W::kStream, W::kHandle, W::kHandle},              // read
        {W::kText},                                        // request_dictionary
        {W::kInt},                                         // should_skip_index
    };
    return table[entry];
}

Want want_of(int32_t kind) {
    switch (kind) {
        case 0: case 1: case 2: case 6: return Want::kStream;
        case 10: return Want::kHandle;
        case 11: case 12: return Want::kText;
        default: return Want::kInt;
    }
}

// The native arguments, made from the descriptions; owns what the
// dispatcher does not take over (nothing, once it was called).
struct Natives {
    ObjectRef refs[4]{};
    bool missing[4]{};
    NetHandle handles[4]{};
    PyObject* text = nullptr;
    int32_t number = 0;
    int next_ref = 0, next_handle = 0;

    const ObjectRef* ref(int i) const noexcept { return missing[i] ? nullptr : &refs[i]; }

    // Releases what was made when the call never happens.
    void discard() noexcept {
        for (int i = 0; i < next_ref; ++i) {
            if (refs[i].kind == c::kRefHandle && refs[i].value != nullptr) free_handle(refs[i].value);
            else if (refs[i].kind == c::kRefOwnedObject) release(static_cast<PyObject*>(refs[i].value));
        }
        for (int i = 0; i < next_handle; ++i) {
            if (handles[i] != nullptr) free_handle(handles[i]);
        }
        release(text);
        next_ref = next_handle = 0;
        text = nullptr;
    }

    bool add(const DriveArg& a) {
        switch (a.kind) {
            case 0:
                refs[next_ref++] = ObjectRef{c::kRefHandle, a.value != nullptr ? new_handle(object_of(a.value)) : nullptr};
                return true;
            case 1:
                missing[next_ref++] = true;
                return true;
            case 2:
                refs[next_ref++] = ObjectRef{c::kRefLentObject, a.value};
                return true;
            case 6: {
                auto* object = static_cast<PyObject*>(a.value);
                const auto* api = callbacks().obj_api;
                if (api == nullptr || api->incref == nullptr) return false;
                api->incref(object);  // its reference passes with it
                refs[next_ref++] = ObjectRef{c::kRefOwnedObject, object};
                return true;
            }
            case 10:
                handles[next_handle++] = a.value != nullptr ? new_handle(object_of(a.value)) : nullptr;
                return true;
            case 11:
                if (a.value != nullptr) {
                    text = new_str(static_cast<const char*>(a.value));
                    return text != nullptr;
                }
                raise_exception("System.OutOfMemoryException", "the text could not be built");
                return true;
            case 12:
                return true;
            default:
                number = static_cast<int32_t>(a.number);
                return true;
        }
    }
};

template <int N>
int32_t finish(int32_t done, c::DispatchOut<N>& out) {
    for (PyObject* slot : out.slots) release(slot);
    return done;
}

int32_t drive(int entry, PyObject* impl, Natives& n, DriveResult* result) {
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[entry] == nullptr) {
        raise_exception("System.InvalidOperationException", "the callback table is not registered");
        return -1;
    }
    model::count_dispatch(entry);
    const c::CallbackEntry fn = table->entries[entry];
    NetHandle* h = n.handles;
    switch (entry) {
        case c::kDispatchConvert: {
            c::DispatchOut<5> out{};
            return finish(reinterpret_cast<c::DispatchConvertFn>(fn)(impl, n.ref(0), h[0], n.ref(1), h[1], &out), out);
        }
        case c::kDispatchConvertToImages:
        case c::kDispatchToPages: {
            ObjectRef array{c::kRefHandle, nullptr};
            int32_t done = 0;
            PyObject* kept = nullptr;
            if (entry == c::kDispatchToPages) {
                c::DispatchOut<2> out{};
                done = reinterpret_cast<c::DispatchToPagesFn>(fn)(impl, h[0], &array, &out);
                kept = out.slots[1];
                result->in_slot = kept != nullptr && array.value == kept;
                finish(done, out);
            } else {
                c::DispatchOut<4> out{};
                done = reinterpret_cast<c::DispatchConvertToImagesFn>(fn)(impl, n.ref(0), h[0], h[1], &array, &out);
                kept = out.slots[3];
                result->in_slot = kept != nullptr && array.value == kept;
                finish(done, out);
            }
            result->kind = array.kind;
            result->value = array.value != nullptr;
            return done;
        }
        case c::kDispatchMerge:
        case c::kDispatchRead: {
            c::DispatchOut<4> out{};
            return finish(reinterpret_cast<c::DispatchStreamHandleHandleFn>(fn)(impl, n.ref(0), h[0], h[1], &out), out);
        }
        case c::kDispatchLoad:
        case c::kDispatchAppend:
        case c::kDispatchSave:
        case c::kDispatchSetImageWatermark: {
            c::DispatchOut<3> out{};
            return finish(reinterpret_cast<c::DispatchStreamHandleFn>(fn)(impl, n.ref(0), h[0], &out), out);
        }
        case c::kDispatchSetTextWatermark: {
            c::DispatchOut<3> out{};
            return finish(reinterpret_cast<c::DispatchTextHandleFn>(fn)(impl, n.text, h[0], &out), out);
        }
        case c::kDispatchToDocument: {
            c::DispatchOut<1> out{};
            NetHandle document = nullptr;
            const int32_t done = reinterpret_cast<c::DispatchToDocumentFn>(fn)(impl, &document, &out);
            ObjectPtr object = object_of(document);
            result->value = object ? (std::dynamic_pointer_cast<model::DocumentNode>(object) ? 2 : 1) : 0;
            finish(done, out);
            return done;
        }
        case c::kDispatchRequestDictionary: {
            c::DispatchOut<2> out{};
            return finish(reinterpret_cast<c::DispatchTextFn>(fn)(impl, n.text, &out), out);
        }
        default: {  // should_skip_index
            c::DispatchOut<2> out{};
            int32_t skip = -1;
            const int32_t done = reinterpret_cast<c::DispatchIntToBoolFn>(fn)(impl, n.number, &skip, &out);
            result->value = skip;
            return finish(done, out);
        }
    }
}

}  // namespace

STANDIN_EXPORT int32_t standin_request_hyphenation(const char* language, int32_t* registered) {
    bool answer = false;
    int32_t done = 0;
    try {
        done = model::request_hyphenation(model::utf16_of_utf8(language != nullptr ? language : ""), answer);
    } catch (...) {
        model::raise_out_of_memory();
    }
    if (registered != nullptr) *registered = answer ? 1 : 0;
    return done;
}

STANDIN_EXPORT void* standin_new_plugin(const char* interface_name) {
    if (interface_name == nullptr) return nullptr;
    try {
        return new_handle(std::make_shared<model::Plugin>(std::string("Ardvel.Inkmere.") + interface_name));
    } catch (...) {
        return nullptr;
    }
}

STANDIN_EXPORT const char* standin_plugin_record(void* handle) {
    static thread_local std::string last;
    auto plugin = std::dynamic_pointer_cast<model::Plugin>(object_of(handle));
    last = plugin ? plugin->record : std::string();
    return last.c_str();
}

STANDIN_EXPORT int32_t standin_call_dispatcher(int32_t entry, PyObject* impl, const DriveArg* args, int32_t count,
                                               DriveResult* result) {
    if (entry < 0 || entry > c::kDispatchShouldSkipIndex || count < 0 || (count > 0 && args == nullptr) ||
        result == nullptr) {
        return -100;
    }
    const auto& expected = wants(entry);
    if (static_cast<std::size_t>(count) != expected.size()) return -100;
    for (int32_t i = 0; i < count; ++i) {
        if (want_of(args[i].kind) != expected[static_cast<std::size_t>(i)]) return -100;
        if ((args[i].kind == 0 || args[i].kind == 10) && args[i].value != nullptr && !object_of(args[i].value))
            return -100;
    }
    *result = DriveResult{0, 0, 0};
    Natives natives;
    try {
        for (int32_t i = 0; i < count; ++i) {
            if (!natives.add(args[i])) {
                natives.discard();
                model::raise_out_of_memory();
                return -1;
            }
        }
        return drive(entry, impl, natives, result);
    } catch (...) {
        natives.discard();
        model::raise_out_of_memory();
        return -1;
    }
}
