// The processor chain of Ardvel.Inkmere.LowCode and the operation contexts.
//
// Every link (FromFile, FromStream, ToFile, ToStream, ToStreams) answers a
// new Processor that holds what the links before it were given plus its own
// argument: texts copied, streams and lent lists kept with a reference of
// their own, options objects shared. Execute opens the inputs (with their
// load options or, without, with the context's warning callback, which
// hears the load warnings through entry 18), does the operation of the class
// whose create began the chain, and writes every output:
//   Converter, Splitter, ReportBuilder, MailMerger: the first input as it is
//   Merger: the inputs joined in order
//   Comparer: the first input against the second, after the comparison
//             marker, by the context's author
//   Replacer: the context's replacement (set_replacement or
//             set_replacement_regex) applied
//   Watermarker: the context's text watermark, else its image watermark,
//             as a marker paragraph
// ToStreams appends one new memory stream to the list it was given: a lent
// Python list or a .NET list (a lent tuple is of a fixed size and refused).
//
// Contexts are plain model objects whose settings the generic setters keep;
// their read-only option objects are made on the first read and kept.
// MailMergerContext.SetSimpleDataSource reads both lists whole at the call.

#include <string>
#include <vector>

#include "inkmere/contract/static_callbacks.h"
#include "model/lowcode.h"

namespace standin::interop::model::lowcode {

namespace {

constexpr const char* kLoadOptionsName = "Ardvel.Inkmere.Loading.LoadOptions";

// An argument as a link keeps it: a text, or a stream or list with the
// ObjectRef kind it came with.
struct Kept {
    Value value;
    int32_t ref_kind = c::kRefHandle;
    bool text = false;

    static Kept of(const Arg& arg) {
        Kept k;
        k.value = Value::of_arg(arg);
        k.text = arg.kind == ArgKind::kStr;
        if (arg.kind == ArgKind::kRef && arg.ref != nullptr) k.ref_kind = arg.ref->kind;
        return k;
    }
};

// A kept argument as an argument again, for the length of one call.
class HeldArg {
public:
    explicit HeldArg(const Kept& kept) {
        if (kept.text) {
            view_ = kept.value.kind == Value::Kind::kText ? view_of(kept.value.text) : c::PyStrView{-1, 0, nullptr};
            arg_ = Arg{ArgKind::kStr, {.str = &view_}};
            return;
        }
        if (kept.value.kind == Value::Kind::kPython) {
            ref_ = ObjectRef{kept.ref_kind == c::kRefLentSequence ? c::kRefLentSequence : c::kRefLentObject,
                             kept.value.python.get()};
        } else if (kept.value.kind == Value::Kind::kObject) {
            handle_ = new_handle(kept.value.object);
            ref_ = ObjectRef{c::kRefHandle, handle_};
        }
        arg_ = Arg{ArgKind::kRef, {.ref = &ref_}};
    }
    HeldArg(const HeldArg&) = delete;
    HeldArg& operator=(const HeldArg&) = delete;
    ~HeldArg() {
        if (handle_ != nullptr) free_handle(handle_);
    }
    const Arg& arg() const { return arg_; }

private:
    Arg arg_{ArgKind::kRef, {.ref = nullptr}};
    c::PyStrView view_{-1, 0, nullptr};
    ObjectRef ref_{c::kRefHandle, nullptr};
    NetHandle handle_ = nullptr;
};

// A handle argument for an object, for the length of one call.
class HandleArg {
public:
    explicit HandleArg(const ObjectPtr& object)
        : handle_(object ? new_handle(object) : nullptr), arg_{ArgKind::kHandle, {.handle = handle_}} {}
    HandleArg(const HandleArg&) = delete;
    HandleArg& operator=(const HandleArg&) = delete;
    ~HandleArg() {
        if (handle_ != nullptr) free_handle(handle_);
    }
    const Arg& arg() const { return arg_; }

private:
    NetHandle handle_;
    Arg arg_;
};

enum class Sink { kFile, kStream, kStreams };

struct Output {
    Sink sink;
    Kept where;
    Value target;  // an int (format), an object (save options), or none
};

struct Input {
    Kept source;
    ObjectPtr load_options;
};

class Chain : public ModelObject {
public:
    explicit Chain(std::string type_name) : ModelObject(std::move(type_name)) {}
    std::string operation;  // the class whose create began the chain
    ObjectPtr context;
    std::vector<Input> inputs;
    std::vector<Output> outputs;

    std::shared_ptr<Chain> link(const char* type_name) const {
        auto next = std::make_shared<Chain>(type_name);
        next->operation = operation;
        next->context = context;
        next->inputs = inputs;
        next->outputs = outputs;
        return next;
    }
};

const Impls create{{"Converter::call_000_Create", "Converter::call_001_Create", "Merger::call_000_Create",
                    "Merger::call_001_Create", "Comparer::call_000_Create", "Comparer::call_001_Create",
                    "ReportBuilder::call_000_Create", "ReportBuilder::call_001_Create", "Splitter::call_000_Create",
                    "Replacer::call_000_Create", "Watermarker::call_000_Create", "MailMerger::call_000_Create"},
                   [](const Call& call) {
                       auto chain = std::make_shared<Chain>(call.member.owner->net_name);
                       chain->operation = call.member.owner->python_name;
                       if (call.count > 0 && !arg_object(call[0], chain->context)) return neutral(call);
                       return handle_result(std::move(chain));
                   }};

// A new link of the chain of `self`, or null (answer neutrally).
std::shared_ptr<Chain> next_link(const Call& call) {
    auto self = self_model<Chain>(call);
    return self ? self->link(call.member.result_class->net_name) : nullptr;
}

const Impls from{{"Processor::call_000_FromFile", "Processor::call_001_FromFile", "Processor::call_000_FromStream",
                  "Processor::call_001_FromStream"},
                 [](const Call& call) {
                     auto next = next_link(call);
                     if (!next) return neutral(call);
                     Input input{Kept::of(call[0]), nullptr};
                     if (call.count > 1 && !arg_object(call[1], input.load_options)) return neutral(call);
                     next->inputs.push_back(std::move(input));
                     return handle_result(std::move(next));
                 }};

const Impls to{{"Processor::call_000_ToFile", "Processor::call_001_ToFile", "Processor::call_002_ToFile",
                "Processor::call_000_ToStream", "Processor::call_001_ToStream", "Processor::call_000_ToStreams",
                "Processor::call_001_ToStreams"},
               [](const Call& call) {
                   auto next = next_link(call);
                   if (!next) return neutral(call);
                   const std::string_view name(call.member.name);
                   const Sink sink = name.ends_with("ToFile")    ? Sink::kFile
                                     : name.ends_with("Streams") ? Sink::kStreams
                                                                 : Sink::kStream;
                   Output output{sink, Kept::of(call[0]), Value()};
                   if (call.count > 1) {
                       if (call[1].kind == ArgKind::kI32) {
                           output.target = Value::of_int(call[1].i32);
                       } else {
                           ObjectPtr options;
                           if (!arg_object(call[1], options)) return neutral(call);
                           output.target = Value::of_object(std::move(options));
                       }
                   }
                   next->outputs.push_back(std::move(output));
                   return handle_result(std::move(next));
               }};

// ---- Execute -------------------------------------------------------------------------------------

// A setting of the chain's context, or null.
const Value* setting(const Chain& chain, const char* name) {
    PropertyBag* bag = chain.context ? properties_of(chain.context) : nullptr;
    return bag != nullptr ? bag->find(name) : nullptr;
}

DocumentPtr open(const Chain& chain, const Input& input) {
    HeldArg source(input.source);
    ObjectPtr options = input.load_options;
    if (!options) {
        // The context's warning callback hears what loading warns of.
        const Value* callback = setting(chain, "WarningCallback");
        if (callback != nullptr && callback->kind != Value::Kind::kNone) {
            auto made = std::make_shared<ModelObject>(kLoadOptionsName);
            made->bag().set("WarningCallback", *callback);
            options = std::move(made);
        }
    }
    HandleArg load_options(options);
    return open_input(source.arg(), options ? &load_options.arg() : nullptr);
}

std::u16string context_text(const Chain& chain, const char* name) {
    const Value* value = setting(chain, name);
    return value != nullptr && value->kind == Value::Kind::kText ? value->text : std::u16string();
}

// The document the chain's operation makes of its inputs; null with the exception raised.
DocumentPtr operate(const Chain& chain) {
    if (chain.inputs.empty()) {
        raise("System.InvalidOperationException", "The processor has no input.");
        return nullptr;
    }
    std::vector<DocumentPtr> docs;
    for (const Input& input : chain.inputs) {
        DocumentPtr doc = open(chain, input);
        if (!doc) return nullptr;
        docs.push_back(std::move(doc));
    }
    if (chain.operation == "Merger") return joined(docs);
    if (chain.operation == "Comparer") {
        if (docs.size() < 2) {
            raise("System.InvalidOperationException", "The comparison needs two inputs.");
            return nullptr;
        }
        return marked(comparison_marker(docs[0], docs[1], context_text(chain, "Author")), docs[0]);
    }
    DocumentPtr doc = docs[0];
    if (chain.operation == "Replacer") {
        const Value* pattern = setting(chain, "Pattern");
        if (pattern != nullptr && pattern->kind == Value::Kind::kText) {
            const Value* regex = setting(chain, "PatternIsRegex");
            const bool is_regex = regex != nullptr && regex->as_int() != 0;
            if (replace_text(doc, pattern->text, context_text(chain, "Replacement"), is_regex) < 0) return nullptr;
        }
    }
    if (chain.operation == "Watermarker") {
        const std::u16string text = context_text(chain, "TextWatermark");
        const Value* image = setting(chain, "ImageWatermark");
        if (!text.empty()) {
            doc = marked(u"[watermark: " + text + u"]", doc);
        } else if (image != nullptr && image->kind == Value::Kind::kBytes) {
            doc = marked(u"[image watermark: " + utf16_of_ascii(std::to_string(image->bytes.size())) + u" bytes]", doc);
        }
    }
    return doc;
}

using ListAppendFn = inkmere::contract::ListAppendFn;

bool append_stream(const Output& output, const std::string& data) {
    ObjectPtr stream = memory_stream_of(data);
    const Value& list = output.where.value;
    if (list.kind == Value::Kind::kObject) {
        auto collection = std::dynamic_pointer_cast<Collection>(list.object);
        if (!collection) {
            raise_argument("The value is not a list of streams.");
            return false;
        }
        collection->items.push_back(Element::of_object(std::move(stream)));
        return true;
    }
    if (list.kind != Value::Kind::kPython) {
        raise_null_argument("streams");
        return false;
    }
    if (output.where.ref_kind == c::kRefLentSequence) {
        raise("System.NotSupportedException", "Collection was of a fixed size.");
        return false;
    }
    const auto* table = callbacks().static_callbacks;
    auto append = table != nullptr ? inkmere::contract::static_entry<ListAppendFn>(table, inkmere::contract::kListItems,
                                                                                  inkmere::contract::kListAppend)
                                   : nullptr;
    if (append == nullptr) {
        raise("System.InvalidOperationException", "The list callbacks are not registered.");
        return false;
    }
    PyObject* item = Element::of_object(std::move(stream)).to_python();
    if (item == nullptr) return false;
    return append(list.python.get(), item) >= 0;  // consumes the item
}

bool write(const DocumentPtr& doc, const Output& output) {
    const Arg target_arg = output.target.kind == Value::Kind::kInt
                               ? Arg{ArgKind::kI32, {.i32 = static_cast<int32_t>(output.target.integer)}}
                               : Arg{ArgKind::kHandle, {.handle = nullptr}};
    HandleArg options(output.target.kind == Value::Kind::kObject ? output.target.object : nullptr);
    const Arg* target = output.target.kind == Value::Kind::kInt      ? &target_arg
                        : output.target.kind == Value::Kind::kObject ? &options.arg()
                                                                     : nullptr;
    if (output.sink != Sink::kStreams) {
        HeldArg where(output.where);
        return write_output(doc, where.arg(), target);
    }
    int32_t format = -1;
    ObjectPtr save_options;
    if (target != nullptr && target->kind == ArgKind::kI32) format = target->i32;
    else if (target != nullptr && !arg_object(*target, save_options)) return false;
    std::string data;
    return saved_bytes(doc, format, save_options, nullptr, data) && append_stream(output, data);
}

const Impls execute{{"Processor::call_000_Execute"}, [](const Call& call) {
                        auto chain = self_model<Chain>(call);
                        if (!chain) return neutral(call);
                        DocumentPtr doc = operate(*chain);
                        if (!doc) return neutral(call);
                        if (chain->outputs.empty()) {
                            raise("System.InvalidOperationException", "The processor has no output.");
                            return neutral(call);
                        }
                        for (const Output& output : chain->outputs) {
                            if (!write(doc, output)) return neutral(call);
                        }
                        return void_result();
                    }};

// ---- contexts ------------------------------------------------------------------------------------

// A read-only options object of a context, made on the first read and kept.
const Impls kept_options{{"ProcessorContext::get_LayoutOptions", "ComparerContext::get_CompareOptions",
                          "ReplacerContext::get_FindReplaceOptions", "WatermarkerContext::get_ImageWatermarkOptions",
                          "WatermarkerContext::get_TextWatermarkOptions", "SplitterContext::get_SplitOptions",
                          "ReportBuilderContext::get_ReportBuilderOptions", "MailMergerContext::get_MailMergeOptions",
                          "ReportBuilderOptions::get_KnownTypes"},
                         [](const Call& call) {
                             auto owner = self_model<ModelObject>(call);
                             if (!owner) return neutral(call);
                             const char* name = call.member.name + 4;  // after "get_"
                             if (const Value* kept = owner->bag().find(name); kept != nullptr && kept->object)
                                 return handle_result(kept->object);
                             ObjectPtr made = std::make_shared<ModelObject>(call.member.result_class->net_name);
                             owner->bag().set(name, Value::of_object(made));
                             return handle_result(std::move(made));
                         }};

const Impls set_replacement{{"ReplacerContext::call_000_SetReplacement", "ReplacerContext::call_000_SetReplacementRegex"},
                            [](const Call& call) {
                                auto context = self_model<ModelObject>(call);
                                if (!context) return neutral(call);
                                if (is_null(call[0].str)) {
                                    raise_null_argument("pattern");
                                    return neutral(call);
                                }
                                context->bag().set("Pattern", Value::of_arg(call[0]));
                                context->bag().set("Replacement", Value::of_arg(call[1]));
                                const bool regex = std::string_view(call.member.name).ends_with("Regex");
                                context->bag().set("PatternIsRegex", Value::of_int(regex ? 1 : 0));
                                return void_result();
                            }};

const Impls simple_data_source{{"MailMergerContext::call_000_SetSimpleDataSource"}, [](const Call& call) {
                                   auto context = self_model<ModelObject>(call);
                                   if (!context) return neutral(call);
                                   std::vector<std::u16string> names;
                                   std::vector<Element> values;
                                   if (!read_texts(call[0], names) || !read_values(call[1], values)) return neutral(call);
                                   context->bag().set("FieldCount", Value::of_int(static_cast<int64_t>(names.size())));
                                   return void_result();
                               }};

}  // namespace
}  // namespace standin::interop::model::lowcode
