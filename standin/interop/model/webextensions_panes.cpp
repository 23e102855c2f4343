// Task panes and web extensions: a new task pane holds a web extension with
// a reference and three empty lists (bindings, alternate references,
// properties); the four collections share the list members.

#include <initializer_list>

#include "model/model.h"
#include "model/nodes.h"
#include "model/object_lists.h"

namespace standin::interop::model {
namespace {

// A constructor whose arguments are the object's first property values.
Result made_with(const Call& call, std::initializer_list<const char*> properties) {
    // The type name comes from the class that owns the called constructor, so the same code makes
    // properties and bindings.
    auto object = std::make_shared<ModelObject>(call.member.owner->net_name);
    std::size_t i = 0;
    for (const char* name : properties) {
        // Names and arguments are paired by position. A binding made with 2 arguments gets "Id"
        // and "BindingType" but no "AppRef" entry, and the test also keeps the loop from reading
        // past the arguments given.
        if (i < call.count) object->bag().set(name, Value::of_arg(call[i]));
        ++i;
    }
    return handle_result(std::move(object));
}

// The names must stand in the order of the constructor's parameters, since made_with has nothing
// else to match them by.
const Impls new_property{{"WebExtensionProperty::ctor_000_WebExtensionProperty"},
                         [](const Call& call) { return made_with(call, {"Name", "Value"}); }};
const Impls new_binding{{"WebExtensionBinding::ctor_000_WebExtensionBinding"},
                        [](const Call& call) { return made_with(call, {"Id", "BindingType", "AppRef"}); }};

const Impls task_pane{{"TaskPane::ctor_000_TaskPane"}, [](const Call&) {
                          auto extension = std::make_shared<ModelObject>("Ardvel.Inkmere.WebExtensions.WebExtension");
                          // Refers to the bag inside the extension object. Moving the shared
                          // pointer into the pane later does not move that object.
                          PropertyBag& bag = extension->bag();
                          bag.set("Reference", Value::of_object(std::make_shared<ModelObject>(
                                                   "Ardvel.Inkmere.WebExtensions.WebExtensionReference")));
                          // The lists are made now, so that reading one from a new pane finds a
                          // collection that can be added to.
                          bag.set("Bindings", Value::of_object(new_object_list(
                                                  "Ardvel.Inkmere.WebExtensions.WebExtensionBindingCollection")));
                          bag.set("AlternateReferences", Value::of_object(new_object_list(
                                                             "Ardvel.Inkmere.WebExtensions.WebExtensionReferenceCollection")));
                          bag.set("Properties", Value::of_object(new_object_list(
                                                    "Ardvel.Inkmere.WebExtensions.WebExtensionPropertyCollection")));
                          auto pane = std::make_shared<ModelObject>("Ardvel.Inkmere.WebExtensions.TaskPane");
                          // The pane takes over the extension, and the local pointer is empty
                          // afterwards.
                          pane->bag().set("WebExtension", Value::of_object(std::move(extension)));
                          return handle_result(std::move(pane));
                      }};

// A document's task panes, made on first read.
const Impls document_panes{{"Document::get_WebExtensionTaskPanes"}, [](const Call& call) {
                               auto doc = self_model<DocumentNode>(call);
                               if (!doc) return neutral(call);
                               // Tests the object as well as the entry, so an entry without an
                               // object is treated like a missing one and gets a new list below.
                               if (const Value* v = doc->bag().find("WebExtensionTaskPanes"); v && v->object)
                                   return handle_result(v->object);
                               auto panes = new_object_list("Ardvel.Inkmere.WebExtensions.TaskPaneCollection");
                               // Stored before the move in the return. The other way round, the
                               // bag would get an empty pointer and the next read would make
                               // another list.
                               doc->bag().set("WebExtensionTaskPanes", Value::of_object(panes));
                               return handle_result(std::move(panes));
                           }};

// Expands to the full names of one member in the four collections. It relies on neighbouring
// string literals being joined, "TaskPaneCollection::" and "get_Count" to
// "TaskPaneCollection::get_Count", so the argument has to be a literal.
#define INKMERE_PANE_LISTS(member)                                                                            \
    {"TaskPaneCollection::" member, "WebExtensionBindingCollection::" member,                                 \
     "WebExtensionPropertyCollection::" member, "WebExtensionReferenceCollection::" member}

const Impls add{INKMERE_PANE_LISTS("call_000_Add"), object_list_add};
const Impls clear{INKMERE_PANE_LISTS("call_000_Clear"), object_list_clear};
// Remove is tied to the function that removes by position, unlike Remove of the VBA collections,
// which takes the object.
const Impls remove{INKMERE_PANE_LISTS("call_000_Remove"), object_list_remove_at};
const Impls count{INKMERE_PANE_LISTS("get_Count"), object_list_count};
const Impls get_item{INKMERE_PANE_LISTS("btp_SqGetItem"), object_list_item};
// These collections can be written by position as well as read; the two VBA collections have no
// such member here.
const Impls set_item{INKMERE_PANE_LISTS("btp_SqSetItem"), object_list_set_item};

#undef INKMERE_PANE_LISTS

}  // namespace
}  // namespace standin::interop::model
