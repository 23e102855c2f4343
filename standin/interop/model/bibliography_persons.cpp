// Person lists: made empty, from any iterable that Python lends (read item
// by item through the Person element accessors during the call), or from a
// lent list or sequence; then the list members. A person is a plain object
// whose names are its properties.

#include <string>

#include "../collections.h"
#include "inkmere/contract/static_callbacks.h"
#include "model/model.h"
#include "model/nodes.h"
#include "model/object_lists.h"
#include "../lent_access.h"

namespace standin::interop::model {
namespace {

constexpr const char* kPersonsName = "Ardvel.Inkmere.Bibliography.PersonCollection";

// GenericCallbacks entries of Person elements.
constexpr int kPersonNext = 0, kPersonListItem = 1, kPersonSequenceItem = 22;

using NextItemFn = int32_t (*)(PyObject* iterator, PyObject** slot, void* value);
using ListItemFn = int32_t (*)(PyObject* list, int32_t index, void* value);
using SequenceItemFn = int32_t (*)(PyObject* sequence, int32_t index, PyObject** slot, void* value);

bool unregistered() {
    raise("System.InvalidOperationException", std::string("the callback tables are not registered"));
    return false;
}

// Appends the person of an element handle that an accessor gave (null: a null element).
bool append(ObjectList& list, NetHandle handle) {
    ObjectPtr person;
    if (handle != nullptr && !(person = object_of(handle))) {
        raise("System.ObjectDisposedException", std::string("Cannot access a disposed object."));
        return false;
    }
    list.objects.push_back(std::move(person));
    return true;
}

// Any iterable: its iterator, stepped until the accessor reports the end.
bool read_iterable(PyObject* iterable, ObjectList& list) {
    const auto* table = callbacks().static_callbacks;
    auto next = element_accessor<NextItemFn>(kPersonNext);
    if (table == nullptr || next == nullptr) return unregistered();
    auto get_iterator = c::static_entry<c::GetIteratorFn>(table, c::kSizes, c::kGetIterator);
    PyObject* iterator = get_iterator(iterable);
    if (iterator == nullptr) return false;
    bool ok = true;
    for (;;) {
        PyObject* item = nullptr;
        NetHandle handle = nullptr;
        const int32_t status = next(iterator, &item, &handle);
        if (status == 1) break;
        if (status != 0) {
            ok = false;  // the Python error stays pending
            break;
        }
        ok = append(list, handle);
        release(item);
        if (!ok) break;
    }
    release(iterator);
    return ok;
}

// A lent list (kind 2) or sized sequence (kind 3), by index until IndexError.
bool read_indexed(const ObjectRef& ref, ObjectList& list) {
    auto* object = static_cast<PyObject*>(ref.value);
    for (int32_t i = 0;; ++i) {
        NetHandle handle = nullptr;
        int32_t status;
        if (ref.kind == c::kRefLentObject) {
            auto item = element_accessor<ListItemFn>(kPersonListItem);
            if (item == nullptr) return unregistered();
            status = item(object, i, &handle);
        } else {
            auto item = element_accessor<SequenceItemFn>(kPersonSequenceItem);
            if (item == nullptr) return unregistered();
            PyObject* slot = nullptr;
            status = item(object, i, &slot, &handle);
            if (status == 0) release(slot);
        }
        if (status == -2) return clear_pending_error();
        if (status != 0 || !append(list, handle)) return false;
    }
}

const ObjectRef* persons_ref(const Call& call) {
    const ObjectRef* ref = call[0].ref;
    if (ref == nullptr || ref->value == nullptr) {
        raise_null_argument("persons");
        return nullptr;
    }
    return ref;
}

// A constructor whose arguments are the object's first property values.
Result made_with(const Call& call, std::initializer_list<const char*> properties) {
    auto object = std::make_shared<ModelObject>(call.member.owner->net_name);
    std::size_t i = 0;
    for (const char* name : properties) {
        if (i < call.count) object->bag().set(name, Value::of_arg(call[i]));
        ++i;
    }
    return handle_result(std::move(object));
}

const Impls new_person{{"Person::ctor_000_Person"},
                       [](const Call& call) { return made_with(call, {"Last", "First", "Middle"}); }};
const Impls new_corporate{{"Corporate::ctor_000_Corporate"}, [](const Call& call) { return made_with(call, {"Name"}); }};
// The contributor roles of a source: properties, iterated in role order
// (the roles that hold a contributor).
class ContributorRoles : public ItemList {
public:
    ContributorRoles() : ItemList("Ardvel.Inkmere.Bibliography.ContributorCollection") {}
    std::vector<ObjectPtr> items() const override {
        static const char* const roles[] = {"Artist",      "Author",      "BookAuthor", "Compiler",  "Composer", "Conductor",
                                            "Counsel",     "Director",    "Editor",     "Interviewee", "Interviewer",
                                            "Inventor",    "Performer",   "Producer",   "Translator", "Writer"};
        std::vector<ObjectPtr> out;
        for (const char* role : roles) {
            const Value* v = bag().find(role);
            if (v != nullptr && v->object) out.push_back(v->object);
        }
        return out;
    }
};

// A source starts with an empty set of contributor roles.
const Impls new_source{{"Source::ctor_000_Source"}, [](const Call& call) {
                           Result r = made_with(call, {"Tag", "SourceType"});
                           if (auto source = std::dynamic_pointer_cast<ModelObject>(object_of(r.handle))) {
                               source->bag().set("Contributors", Value::of_object(std::make_shared<ContributorRoles>()));
                           }
                           return r;
                       }};

// A document's bibliography, made on first read: its sources are a .NET list.
const Impls document_bibliography{{"Document::get_Bibliography"}, [](const Call& call) {
                                      auto doc = self_model<DocumentNode>(call);
                                      if (!doc) return neutral(call);
                                      if (const Value* v = doc->bag().find("Bibliography"); v && v->object)
                                          return handle_result(v->object);
                                      auto bibliography =
                                          std::make_shared<ModelObject>("Ardvel.Inkmere.Bibliography.Bibliography");
                                      bibliography->bag().set(
                                          "Sources", Value::of_object(std::make_shared<Collection>(
                                                         "System.Collections.Generic.IList`1[Ardvel.Inkmere.Bibliography.Source]")));
                                      doc->bag().set("Bibliography", Value::of_object(bibliography));
                                      return handle_result(std::move(bibliography));
                                  }};

const Impls new_empty{{"PersonCollection::ctor_000_PersonCollection"},
                      [](const Call&) { return handle_result(new_object_list(kPersonsName)); }};

// From an enumerable: a lent iterable, or a bound enumerable of persons.
const Impls new_of_iterable{{"PersonCollection::ctor_001_PersonCollection"}, [](const Call& call) {
                                const ObjectRef* ref = persons_ref(call);
                                if (ref == nullptr) return handle_result(nullptr);
                                auto list = new_object_list(kPersonsName);
                                if (ref->kind == c::kRefLentObject || ref->kind == c::kRefLentSequence) {
                                    if (!read_iterable(static_cast<PyObject*>(ref->value), *list)) {
                                        return handle_result(nullptr);
                                    }
                                } else if (auto source = std::dynamic_pointer_cast<ItemList>(object_of(ref->value))) {
                                    list->objects = source->items();
                                }
                                return handle_result(std::move(list));
                            }};

// From an array: a lent list or sequence, or a bound array.
const Impls new_of_array{{"PersonCollection::ctor_002_PersonCollection"}, [](const Call& call) {
                             const ObjectRef* ref = persons_ref(call);
                             if (ref == nullptr) return handle_result(nullptr);
                             auto list = new_object_list(kPersonsName);
                             if (ref->kind == c::kRefLentObject || ref->kind == c::kRefLentSequence) {
                                 if (!read_indexed(*ref, *list)) return handle_result(nullptr);
                             }
                             return handle_result(std::move(list));
                         }};

// The derived shapes of a contributor: the object itself when it has that shape.
Result as_shape(const Call& call, const char* type_name) {
    ObjectPtr self = self_object(call.self);
    if (!self) return handle_result(nullptr);
    return handle_result(self->type_name() == type_name ? self : nullptr);
}

const Impls as_persons{{"Contributor::call_000_AsPersonCollection"},
                       [](const Call& call) { return as_shape(call, kPersonsName); }};
const Impls as_corporate{{"Contributor::call_000_AsCorporate"},
                         [](const Call& call) { return as_shape(call, "Ardvel.Inkmere.Bibliography.Corporate"); }};

const Impls add{{"PersonCollection::call_000_Add"}, object_list_add};
const Impls remove{{"PersonCollection::call_000_Remove"},
                   [](const Call& call) { return int_result(object_list_remove_object(call) ? 1 : 0); }};
const Impls remove_at{{"PersonCollection::call_000_RemoveAt"}, object_list_remove_at};
const Impls clear{{"PersonCollection::call_000_Clear"}, object_list_clear};
const Impls contains{{"PersonCollection::call_000_Contains"}, object_list_contains};
const Impls count{{"PersonCollection::get_Count"}, object_list_count};
const Impls get_item{{"PersonCollection::btp_SqGetItem"}, object_list_item};
const Impls set_item{{"PersonCollection::btp_SqSetItem"}, object_list_set_item};

}  // namespace
}  // namespace standin::interop::model
