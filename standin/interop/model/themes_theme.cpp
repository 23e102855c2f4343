// A new theme holds its colour scheme and its two font schemes, whose
// properties keep what is set.

#include "model/model.h"
#include "model/nodes.h"

namespace standin::interop::model {
namespace {

// Builds a theme as a ModelObject whose property bag holds one colour object and two separate font
// objects, so a change to the major fonts leaves the minor ones alone. The constructor
// implementation returns a fresh theme per call, while the document getter stores the theme it
// builds in the document's own bag.
std::shared_ptr<ModelObject> make_theme() {
                          auto theme = std::make_shared<ModelObject>("Ardvel.Inkmere.Themes.Theme");
                          PropertyBag& bag = theme->bag();
                          bag.set("Colors", Value::of_object(std::make_shared<ModelObject>("Ardvel.Inkmere.Themes.ThemeColors")));
                          bag.set("MajorFonts", Value::of_object(std::make_shared<ModelObject>("Ardvel.Inkmere.Themes.ThemeFonts")));
                          bag.set("MinorFonts", Value::of_object(std::make_shared<ModelObject>("Ardvel.Inkmere.Themes.ThemeFonts")));
                          return theme;
}

const Impls new_theme{{"Theme::ctor_000_Theme"}, [](const Call&) { return handle_result(make_theme()); }};

// A document's theme, made on first read.
const Impls document_theme{{"Document::get_Theme"}, [](const Call& call) {
                               auto doc = self_model<DocumentNode>(call);
                               if (!doc) return neutral(call);
                               // A theme already in the bag is returned as the same object, so
                               // changes made through an earlier read stay visible. An entry
                               // without an object counts as missing and is replaced below.
                               if (const Value* v = doc->bag().find("Theme"); v && v->object) return handle_result(v->object);
                               auto theme = make_theme();
                               doc->bag().set("Theme", Value::of_object(theme));
                               return handle_result(std::move(theme));
                           }};

}  // namespace
}  // namespace standin::interop::model
