// Tracked revisions of the model (revisions.cpp).
#pragma once

#include "model/nodes.h"

namespace standin::interop::model {

// Records the insertion of a run into a document that tracks revisions,
// unless the run has one there already (it moved).
void record_insertion(const NodePtr& node);

}  // namespace standin::interop::model
