// Control surface for the drawing tests: the .NET stand-in's colours carry
// no value of their own, so a test marks one with a hash (standin_set_hash)
// and reads the mark back from the colour a getter returned.

#include "interop.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

// The hash of the object behind a live handle; 0 for a handle that is not live.
STANDIN_EXPORT int32_t standin_object_hash(void* handle) {
    standin::interop::ObjectPtr object = standin::interop::object_of(handle);
    return object ? object->identity_hash() : 0;
}
