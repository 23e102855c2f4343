// A VBA project: its properties, a list of modules and a list of references.
// Modules are found by name; clones copy the properties (a project's clone
// has lists of its own, holding the same modules and references).

#include <string>

#include "model/model.h"
#include "model/object_lists.h"

namespace standin::interop::model {
namespace {

// Makes VBA projects and clones of projects and modules, and serves the members of the module and
// reference collections. A project's state lies in its property bag, with the two collections as
// object lists under "Modules" and "References"; new_project puts them there for the constructor
// and for Clone alike. Most collection members go straight to the shared object list functions,
// while GetByName searches the modules here by their "Name" property.
constexpr const char* kProjectName = "Ardvel.Inkmere.Vba.VbaProject";
constexpr const char* kModuleName = "Ardvel.Inkmere.Vba.VbaModule";
constexpr const char* kModulesName = "Ardvel.Inkmere.Vba.VbaModuleCollection";
constexpr const char* kReferencesName = "Ardvel.Inkmere.Vba.VbaReferenceCollection";

// Both lists are in the bag before anyone sees the project, so project_clone can fill the lists of
// its copy without making them.
std::shared_ptr<ModelObject> new_project() {
    auto project = std::make_shared<ModelObject>(kProjectName);
    project->bag().set("Modules", Value::of_object(new_object_list(kModulesName)));
    project->bag().set("References", Value::of_object(new_object_list(kReferencesName)));
    return project;
}

const Impls project{{"VbaProject::ctor_000_VbaProject"}, [](const Call&) { return handle_result(new_project()); }};

const Impls project_clone{{"VbaProject::call_000_Clone"}, [](const Call& call) {
                              auto self = self_model<ModelObject>(call);
                              if (!self) return neutral(call);
                              // Starts with empty lists of its own. Copying the bag value by value
                              // instead would put the same two list objects into both projects,
                              // and adding to one would show in the other.
                              auto copy = new_project();
                              for (const auto& [name, value] : self->bag().values()) {
                                  if (name == "Modules" || name == "References") {
                                      auto from = std::dynamic_pointer_cast<ObjectList>(value.object);
                                      auto to = std::dynamic_pointer_cast<ObjectList>(copy->bag().get(name).object);
                                      // Copies the pointers, not the modules. After cloning a
                                      // project with 2 modules, adding a third to the clone leaves
                                      // the original at 2, but renaming one of the first 2 shows
                                      // in both. If either side is not an object list, the clone's
                                      // list stays empty.
                                      if (from && to) to->objects = from->objects;
                                  } else {
                                      copy->bag().set(name, value);
                                  }
                              }
                              return handle_result(std::move(copy));
                          }};

const Impls module_clone{{"VbaModule::call_000_Clone"}, [](const Call& call) {
                             auto self = self_model<ModelObject>(call);
                             if (!self) return neutral(call);
                             auto copy = std::make_shared<ModelObject>(kModuleName);
                             // No property is treated apart here, unlike in the project's Clone: a
                             // value that holds an object leads to the same object in both
                             // modules.
                             for (const auto& [name, value] : self->bag().values()) copy->bag().set(name, value);
                             return handle_result(std::move(copy));
                         }};

const Impls modules_add{{"VbaModuleCollection::call_000_Add"}, object_list_add};
// Wrapped because the member returns nothing, so the result of the shared function is dropped. It
// takes the module itself, not a position.
const Impls modules_remove{{"VbaModuleCollection::call_000_Remove"}, [](const Call& call) {
                               object_list_remove_object(call);
                               return void_result();
                           }};
const Impls modules_by_name{{"VbaModuleCollection::call_000_GetByName"}, [](const Call& call) {
                                auto list = self_model<ObjectList>(call);
                                if (!list) return neutral(call);
                                const std::u16string name = text_of(call[0].str);
                                // Goes in list order, so the first of two modules with the same
                                // name is returned. No match gives a null handle and raises
                                // nothing.
                                for (const ObjectPtr& module : list->objects) {
                                    PropertyBag* bag = properties_of(module);
                                    const Value* v = bag != nullptr ? bag->find("Name") : nullptr;
                                    // An element without a bag, without a "Name", or with one that
                                    // is not text is passed over; the kind is tested before the
                                    // text is read.
                                    if (v != nullptr && v->kind == Value::Kind::kText && same_name(v->text, name))
                                        return handle_result(module);
                                }
                                return handle_result(nullptr);
                            }};
const Impls references_remove{{"VbaReferenceCollection::call_000_Remove"}, [](const Call& call) {
                                  object_list_remove_object(call);
                                  return void_result();
                              }};
// Takes a position, where Remove above takes the reference object.
const Impls references_remove_at{{"VbaReferenceCollection::call_000_RemoveAt"}, object_list_remove_at};
// One function can serve both collections, since each is an object list and differs just in its
// type name.
const Impls counts{{"VbaModuleCollection::get_Count", "VbaReferenceCollection::get_Count"}, object_list_count};
const Impls items{{"VbaModuleCollection::btp_SqGetItem", "VbaReferenceCollection::btp_SqGetItem"}, object_list_item};

}  // namespace
}  // namespace standin::interop::model
