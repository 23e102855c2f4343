// Control surface (tests, through ctypes):
//   int32_t standin_last_documents_kind()
//          the reference kind of the document list that summarize last read
//          (2 a lent list, 3 a lent sequence, 0 a handle), -1 before the first
//
// AI models without a network: a model is an object of its class whose
// properties keep what is set; its operations make a new document from
// their input (a summary is the first paragraph of each source, a
// translation and a grammar check are copies). API keys are lent for the
// call and never kept.

#include <string>

#include "model/model.h"
#include "model/nodes.h"
#include "model/sources.h"
#include "../lent_access.h"

// Binds the members of the AI model classes to handlers that take a call and answer with a handle.
// The summarizing handlers first resolve their documents, from one argument or a whole lent list,
// then cut out the paragraphs and wrap them in a new document. Creation stores a class name chosen
// by the model number, and the conversions later compare against that same name. The one shared
// state is the reference kind, written while a document list is read and exported at the end.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop::model {
namespace {

// Keeps its value between calls. A null document argument leaves it as it was, because the null
// check comes before the write.
int32_t last_documents_kind = -1;

// Creation and the conversions share these three constants, so a changed name stays in step on
// both sides.
constexpr const char* kOpenAi = "Ardvel.Inkmere.AI.OpenAiModel";
constexpr const char* kGoogleAi = "Ardvel.Inkmere.AI.GoogleAiModel";
constexpr const char* kAnthropicAi = "Ardvel.Inkmere.AI.AnthropicAiModel";

// True means that out holds a document, so callers may dereference it. A null that arg_as lets
// through is refused here.
bool source_document(const Arg& arg, DocumentPtr& out) {
    if (!arg_as(arg, out, kDocumentName)) return false;
    if (!out) {
        raise_null_argument("sourceDocument");
        return false;
    }
    return true;
}

std::u16string first_paragraph(const DocumentNode& doc) {
    const std::u16string text = plain_text(doc);
    // Without a break this is npos and substr keeps the whole text. "One\rTwo" gives "One", and a
    // text that begins with a break gives an empty string.
    const std::size_t end = text.find_first_of(u"\r\n\f");
    return text.substr(0, end);
}

// GenericCallbacks entries of Document elements.
constexpr int kDocumentListItem = 2, kDocumentSequenceItem = 23;
using ListItemFn = int32_t (*)(PyObject* list, int32_t index, void* value);
using SequenceItemFn = int32_t (*)(PyObject* sequence, int32_t index, PyObject** slot, void* value);

// The documents of a lent list or sequence, read during the call.
bool source_documents(const Arg& arg, std::vector<DocumentPtr>& out) {
    const ObjectRef* ref = arg.ref;
    if (ref == nullptr || ref->value == nullptr) {
        raise_null_argument("sourceDocuments");
        return false;
    }
    last_documents_kind = static_cast<int32_t>(ref->kind);
    // Other kinds add no documents and still succeed; their kind is already recorded by then.
    if (ref->kind != c::kRefLentObject && ref->kind != c::kRefLentSequence) return true;
    auto* object = static_cast<PyObject*>(ref->value);
    // The length is never asked for: the accessor's status ends the loop.
    for (int32_t i = 0;; ++i) {
        NetHandle handle = nullptr;
        int32_t status;
        if (ref->kind == c::kRefLentObject) {
            auto item = element_accessor<ListItemFn>(kDocumentListItem);
            if (item == nullptr) return false;
            status = item(object, i, &handle);
        } else {
            auto item = element_accessor<SequenceItemFn>(kDocumentSequenceItem);
            if (item == nullptr) return false;
            PyObject* slot = nullptr;
            status = item(object, i, &slot, &handle);
            // A successful read leaves a reference in slot that this loop has to give back; after
            // a failure there is none to release.
            if (status == 0) release(slot);
        }
        // Status -2 is the ordinary end of the list, so the error left pending by the accessor is
        // cleared instead of reaching the caller.
        if (status == -2) return clear_pending_error();
        if (status != 0) return false;
        auto doc = std::dynamic_pointer_cast<DocumentNode>(object_of(handle));
        if (doc) out.push_back(std::move(doc));
    }
}

// Neighbouring string literals join, so the member "call_000_Summarize" becomes
// "AiModel::call_000_Summarize", and likewise for the other four classes.
#define INKMERE_MODELS(member)                                                                                \
    {"AiModel::" member, "AnthropicAiModel::" member, "ArdvelLlmModel::" member, "GoogleAiModel::" member,    \
     "OpenAiModel::" member}

const Impls summarize{INKMERE_MODELS("call_000_Summarize"), [](const Call& call) {
                          DocumentPtr doc;
                          if (!source_document(call[0], doc)) return handle_result(nullptr);
                          return handle_result(document_of_utf16(first_paragraph(*doc)));
                      }};

const Impls summarize_many{INKMERE_MODELS("call_001_Summarize"), [](const Call& call) {
                               std::vector<DocumentPtr> docs;
                               if (!source_documents(call[0], docs)) return handle_result(nullptr);
                               std::u16string text;
                               // The line feed follows the last summary too: sources "A\rB" and
                               // "C" give "A\nC\n". An empty list gives an empty text.
                               for (const DocumentPtr& doc : docs) text += first_paragraph(*doc) + u"\n";
                               return handle_result(document_of_utf16(text));
                           }};

const Impls copies{{"AiModel::call_000_CheckGrammar", "AiModel::call_000_Translate", "AnthropicAiModel::call_000_Translate",
                    "ArdvelLlmModel::call_000_Translate", "GoogleAiModel::call_000_Translate",
                    "OpenAiModel::call_000_Translate"},
                   [](const Call& call) {
                       DocumentPtr doc;
                       if (!source_document(call[0], doc)) return handle_result(nullptr);
                       return handle_result(doc->clone_document());
                   }};

#undef INKMERE_MODELS

// Numbers up to 3 take the first class, 4 to 6 the second and the rest the third. There is no
// range check here, so create must refuse bad numbers first.
const char* model_class(int32_t model_type) {
    if (model_type <= 3) return kOpenAi;
    if (model_type <= 6) return kGoogleAi;
    return kAnthropicAi;
}

const Impls create{{"AiModel::call_000_Create"}, [](const Call& call) {
                       if (call[0].i32 < 0 || call[0].i32 > 11 || call[0].i32 == 5) {
                           raise("System.ArgumentOutOfRangeException", std::string("Unknown model type. (Parameter 'modelType')"));
                           return handle_result(nullptr);
                       }
                       auto model = std::make_shared<ModelObject>(model_class(call[0].i32));
                       model->bag().set("ModelType", Value::of_int(call[0].i32));
                       return handle_result(std::move(model));
                   }};

// The key is only lent: the model answers with itself.
const Impls with_self{{"AiModel::call_000_WithApiKey", "OpenAiModel::call_000_WithOrganization",
                       "OpenAiModel::call_000_WithProject"},
                      [](const Call& call) {
                          ObjectPtr self = self_object(call.self);
                          return self ? handle_result(self) : handle_result(nullptr);
                      }};

// The match is on the exact type name. Another class gives a null handle and no error, so a caller
// can probe one conversion after another.
Result as(const Call& call, const char* type_name) {
    ObjectPtr self = self_object(call.self);
    if (!self) return handle_result(nullptr);
    return handle_result(self->type_name() == type_name ? self : nullptr);
}

const Impls as_open_ai{{"AiModel::call_000_AsOpenAiModel"}, [](const Call& call) { return as(call, kOpenAi); }};
const Impls as_google_ai{{"AiModel::call_000_AsGoogleAiModel"}, [](const Call& call) { return as(call, kGoogleAi); }};
const Impls as_anthropic_ai{{"AiModel::call_000_AsAnthropicAiModel"},
                            [](const Call& call) { return as(call, kAnthropicAi); }};

}  // namespace
}  // namespace standin::interop::model

STANDIN_EXPORT int32_t standin_last_documents_kind() { return standin::interop::model::last_documents_kind; }
