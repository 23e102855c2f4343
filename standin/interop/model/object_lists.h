// A collection of model objects that iterates through the generic
// enumerables (ItemList): digital signatures, persons, VBA modules and
// references, task panes and the web-extension collections.
#pragma once

#include <string>
#include <vector>

#include "model/items.h"

namespace standin::interop::model {

class ObjectList : public ItemList {
public:
    using ItemList::ItemList;
    std::vector<ObjectPtr> items() const override { return objects; }
    std::vector<ObjectPtr> objects;
};
using ObjectListPtr = std::shared_ptr<ObjectList>;

}  // namespace standin::interop::model
