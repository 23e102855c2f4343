// Borders, tab stops, text columns and page setups of the model: objects
// that a formatting bag (a paragraph format, a page setup, a style) owns as
// parts, under a key that begins with '~'.
#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "model/items.h"

namespace standin::interop::model {

inline constexpr const char* kBorderName = "Ardvel.Inkmere.Border";
inline constexpr const char* kBorderCollectionName = "Ardvel.Inkmere.BorderCollection";
inline constexpr const char* kShadingName = "Ardvel.Inkmere.Shading";

// An object that one bag owns. A bag copied from another shares its parts
// until it reads one: then it gets a copy of its own (part_of).
class Part {
public:
    virtual ~Part() = default;
    virtual std::shared_ptr<Part> copy_part() const = 0;
    const PropertyBag* owner = nullptr;
};

// The part of `bag` under `key`, made by `make` when there is none.
template <typename T, typename Make>
std::shared_ptr<T> part_of(PropertyBag& bag, std::string_view key, Make make) {
    if (const Value* v = bag.find(key); v != nullptr && v->kind == Value::Kind::kObject) {
        if (auto part = std::dynamic_pointer_cast<T>(v->object)) {
            if (part->owner == &bag) return part;
            auto copy = std::dynamic_pointer_cast<T>(part->copy_part());
            copy->owner = &bag;
            bag.set(key, Value::of_object(copy));
            return copy;
        }
    }
    std::shared_ptr<T> part = make();
    part->owner = &bag;
    bag.set(key, Value::of_object(part));
    return part;
}

// One border: its properties are its bag.
class BorderObject : public ModelObject {
public:
    BorderObject();
};

// The borders of a paragraph format, page setup or style, one per
// BorderType; the collection shows the six sides in BorderType order.
class BorderList : public ItemList, public Part {
public:
    BorderList();
    std::vector<ObjectPtr> items() const override;
    std::size_t size() const override;
    ObjectPtr item(std::size_t index) const override;
    std::shared_ptr<Part> copy_part() const override;
    // The border of a BorderType (the diagonals included), or null.
    std::shared_ptr<BorderObject> by_type(int32_t type) const;

private:
    std::array<std::shared_ptr<BorderObject>, 8> borders_;
};

// A shading: its properties are its bag.
class ShadingObject : public ModelObject, public Part {
public:
    ShadingObject() : ModelObject(kShadingName) {}
    std::shared_ptr<Part> copy_part() const override;
};

// Two bags agree on every property either of them knows, parts aside.
bool same_values(const PropertyBag& a, const PropertyBag& b);

// The borders and shading that a formatting bag owns.
std::shared_ptr<BorderList> borders_of(PropertyBag& bag);
std::shared_ptr<ShadingObject> shading_of(PropertyBag& bag);

}  // namespace standin::interop::model
