// Lists of the model, as other model files need them: the list formatting
// of the paragraph format that a builder writes with.
#pragma once

#include <functional>

#include "model/nodes.h"

namespace standin::interop::model {

// A ListFormat over the paragraph format that format_of names when a member
// runs (null: no paragraph, the member answers neutrally); new lists that it
// applies go to the lists of doc.
ObjectPtr new_list_format(std::function<BagPtr()> format_of, const DocumentPtr& doc);

}  // namespace standin::interop::model
