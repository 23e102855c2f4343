// A new theme holds its colour scheme and its two font schemes, whose
// properties keep what is set.

#include "model/model.h"

namespace standin::interop::model {
namespace {

const Impls new_theme{{"Theme::ctor_000_Theme"}, [](const Call&) {
                          auto theme = std::make_shared<ModelObject>("Ardvel.Inkmere.Themes.Theme");
                          PropertyBag& bag = theme->bag();
                          bag.set("Colors", Value::of_object(std::make_shared<ModelObject>("Ardvel.Inkmere.Themes.ThemeColors")));
                          bag.set("MajorFonts", Value::of_object(std::make_shared<ModelObject>("Ardvel.Inkmere.Themes.ThemeFonts")));
                          bag.set("MinorFonts", Value::of_object(std::make_shared<ModelObject>("Ardvel.Inkmere.Themes.ThemeFonts")));
                          return handle_result(std::move(theme));
                      }};

}  // namespace
}  // namespace standin::interop::model
