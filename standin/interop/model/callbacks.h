// .NET calling the Python implementations of callback interfaces through
// the dispatch table, and the objects it hands them.
#pragma once

#include <string>
#include <vector>

#include "model/nodes.h"

namespace standin::interop::model {

inline constexpr const char* kWarningInfoName = "Ardvel.Inkmere.WarningInfo";
inline constexpr const char* kWarningInfoCollectionName = "Ardvel.Inkmere.WarningInfoCollection";
inline constexpr const char* kNodeChangingArgsName = "Ardvel.Inkmere.NodeChangingArgs";

// Calls the dispatcher of `entry` (one object argument, no result) with a
// new handle to arg, and releases every reference it left in the out-record.
// Returns its status: 1 done, 0 with the Python error pending; -1 with a
// .NET exception raised when there is no dispatcher.
int32_t call_dispatcher(int entry, PyObject* impl, const ObjectPtr& arg) noexcept;
// The same, with a Python error turned into a .NET exception carrying its
// text (taken and cleared with the catch-and-clear callback); false then.
bool dispatch(int entry, PyObject* impl, const ObjectPtr& arg) noexcept;
// Takes the pending Python error as a .NET exception of type_name; false
// when no text could be taken.
bool raise_pending_python_error(const char* type_name) noexcept;

// A new WarningInfo, with its properties in its bag.
ObjectPtr new_warning_info(int32_t warning_type, int32_t source, std::u16string description);
// A new NodeChangingArgs.
ObjectPtr new_node_changing_args(ObjectPtr node, ObjectPtr old_parent, ObjectPtr new_parent, int32_t action);

// Tells the warning callback of the document of each font of its runs that
// a save would have to replace; false when the callback failed.
bool warn_of_missing_fonts(const DocumentPtr& doc);
// Counts a dispatcher call made elsewhere.
void count_dispatch(int entry) noexcept;
// Dispatcher calls made since start, per entry (tests).
int64_t dispatch_count(int entry) noexcept;

// WarningInfoCollection: the .NET warning callback that collects.
class WarningList : public ModelObject {
public:
    WarningList() : ModelObject(kWarningInfoCollectionName) {}
    std::vector<ObjectPtr> items;
};

}  // namespace standin::interop::model
