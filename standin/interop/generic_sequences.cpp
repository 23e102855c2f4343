// The generic collection classes of Ardvel.WrpGen.Generic that judge
// array, IEnumerable<T> and List<T> arguments: btp_IsAssignable only. An
// object is assignable when its .NET type is an array of the element type
// (arrays), a List`1 of it (lists), or either or an IEnumerable`1 of it
// (enumerables).
//
// An object of the .NET type "Ardvel.StandIn.Unjudgeable" makes every
// btp_IsAssignable throw System.InvalidOperationException (and answer 1).
//
// INKMERE_STANDIN_UNBOUND, read at load: comma-separated short class names
// (e.g. "SiApiArray_D110326F") left without members, so that binding them
// fails as it does for a class the platform lacks.

#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "generic_containers.h"
#include "interop.h"

namespace standin::interop {

namespace {

namespace c = inkmere::contract;

struct ElementClass {
    const char* suffix;
    const char* element;  // the .NET element type
};

// The element types behind the suffixes whose array class only judges
// parameters (the others are generic_containers.h's).
constexpr ElementClass kArrays[] = {
    {"23DE84C0", "System.Double"},
    {"422E2CC8", "System.Boolean"},
    {"4CCBB53E", "Ardvel.Inkmere.Shaping.FontFeature"},
    {"67DCD58E", "System.DateTime"},
    {"689AE97B", "Ardvel.Inkmere.Document"},
    {"6B72DD57", "Ardvel.Inkmere.Shaping.VariationAxisCoordinate"},
    {"79B3C85D", "Ardvel.Inkmere.Loading.EditingLanguage"},
    {"8332C14F", "Ardvel.Inkmere.Drawing.ShapeBase"},
    {"C0191022", "Ardvel.Inkmere.Drawing.Charts.ChartMultilevelValue"},
    {"D110326F", "Ardvel.Inkmere.Saving.PageRange"},
    {"D2C4D2BE", "Ardvel.Inkmere.Bibliography.Person"},
};
constexpr ElementClass kEnumerables[] = {
    {"B3A70401", "System.String"},
    {"D2C4D2BE", "Ardvel.Inkmere.Bibliography.Person"},
};
constexpr ElementClass kLists[] = {
    {"8A537DD9", "System.IO.Stream"},
};

constexpr int kArrayShape = kJudgeArray, kListShape = kJudgeList, kEnumerableShape = kJudgeEnumerable;

}  // namespace

int32_t judge_assignable(NetHandle handle, const char* element, int shapes) noexcept {
    ObjectPtr object = object_of(handle);
    if (!object) return 0;
    std::string_view type = object->type_name();
    if (type == "Ardvel.StandIn.Unjudgeable") {
        raise_exception("System.InvalidOperationException", "The object cannot be judged.");
        return 1;
    }
    std::string_view e = element;
    auto generic = [&](std::string_view prefix) {
        return type.size() == prefix.size() + e.size() + 1 && type.substr(0, prefix.size()) == prefix &&
               type.substr(prefix.size(), e.size()) == e && type.back() == ']';
    };
    if ((shapes & kArrayShape) && type.size() == e.size() + 2 && type.substr(0, e.size()) == e &&
        type.substr(e.size()) == "[]") {
        return 1;
    }
    if ((shapes & kListShape) && generic("System.Collections.Generic.List`1[")) return 1;
    return (shapes & 4) && generic("System.Collections.Generic.IEnumerable`1[") ? 1 : 0;
}

namespace {

template <const ElementClass* Table, std::size_t I>
int32_t array_is_assignable(NetHandle handle) noexcept {
    return judge_assignable(handle, Table[I].element, Table == kLists ? kListShape : kArrayShape);
}

template <std::size_t I>
int32_t enumerable_is_assignable(const ObjectRef* ref) noexcept {
    if (ref == nullptr || ref->kind != c::kRefHandle) return 0;
    return judge_assignable(ref->value, kEnumerables[I].element, kEnumerableShape);
}

bool left_unbound(std::string_view short_name) {
    const char* listed = std::getenv("INKMERE_STANDIN_UNBOUND");
    if (listed == nullptr) return false;
    std::string_view rest = listed;
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == short_name) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

void register_class(const char* family, const char* suffix, Member is_assignable) {
    std::string short_name = std::string(family) + "_" + suffix;
    std::string name = "Ardvel.WrpGen.Generic." + short_name;
    if (left_unbound(short_name)) {
        ClassRegistration(name.c_str(), {});
    } else {
        ClassRegistration(name.c_str(), {is_assignable});
    }
}

template <std::size_t... I>
void register_arrays(std::index_sequence<I...>) {
    (register_class("SiApiArray", kArrays[I].suffix,
                    member<int32_t (*)(NetHandle)>("btp_IsAssignable", &array_is_assignable<kArrays, I>)),
     ...);
}

struct Registration {
    Registration() {
        register_arrays(std::make_index_sequence<std::size(kArrays)>());
        register_class("SiApiEnumerable", kEnumerables[0].suffix,
                       member<int32_t (*)(const ObjectRef*)>("btp_IsAssignable", &enumerable_is_assignable<0>));
        register_class("SiApiEnumerable", kEnumerables[1].suffix,
                       member<int32_t (*)(const ObjectRef*)>("btp_IsAssignable", &enumerable_is_assignable<1>));
        register_class("SiApiList", kLists[0].suffix,
                       member<int32_t (*)(NetHandle)>("btp_IsAssignable", &array_is_assignable<kLists, 0>));
    }
};
const Registration registration;

}  // namespace

}  // namespace standin::interop
