#include "module/startup/startup.h"

namespace inkmere::module {

// The submodules and the bound classes, interfaces and enumerations are not
// part of this build yet; the package carries its runtime types only.
int register_submodules_and_types(PyObject*) noexcept { return 0; }

}  // namespace inkmere::module
