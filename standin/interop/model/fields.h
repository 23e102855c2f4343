// What the field kinds need of a field of the document: its code, read and
// written, its removal, and the options' callbacks of its document.

#pragma once

#include <string>
#include <string_view>

#include "model/model.h"

namespace standin::interop::model {

// The code of a field in a document; false when the object is no such field.
bool field_code_of(const ObjectPtr& object, std::u16string& code);
// Replaces the field's code by one run of text; false with a .NET exception raised.
bool set_field_code(const ObjectPtr& object, std::u16string code);
// Takes the field out of its paragraph, telling the node that followed it;
// false when the object is no such field or the removal failed.
bool remove_field_of(const ObjectPtr& object, ObjectPtr& after);
// The Python object set for a callback property of the field's document's
// options, or null.
PyObject* field_option_callback(const ObjectPtr& object, std::string_view name);

}  // namespace standin::interop::model
