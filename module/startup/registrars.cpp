/*
 * Adds static properties and mixed methods to a type by making one descriptor per row and storing
 * it in the type's dictionary, which must already exist. Both loops stop at the first failure with
 * -1, and the entries stored before it stay in place.
 */
#include "module/startup/registrars.h"

#include "runtime/descriptors/descriptors.h"
#include "runtime/errors/errors.h"

namespace inkmere::module {
namespace {

// Writes the type's own dictionary directly: attribute assignment on a static
// type is refused. The dictionary keeps the only reference.
int store(PyTypeObject* type, const char* name, runtime::Ref descriptor) noexcept {
    if (!descriptor) return -1;
    if (PyDict_SetItemString(type->tp_dict, name, descriptor.get()) < 0) {
        runtime::raise_type_init_error_at(-1020, type->tp_name, name);
        return -1;
    }
    // Attribute lookups are cached per type; without this, a name looked up earlier could still
    // give its old result.
    PyType_Modified(type);
    return 0;
}

}  // namespace

int register_static_properties(PyTypeObject* type, const PyGetSetDef* rows, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (store(type, rows[i].name, runtime::Ref(runtime::new_field_descr(type, &rows[i]))) < 0) return -1;
    }
    return 0;
}

int register_mixed_methods(PyTypeObject* type, const MixedMethod* methods, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const MixedMethod& m = methods[i];
        runtime::Ref descriptor(runtime::new_mix_method_descr(type, m.static_row, m.instance_row));
        // The instance row's name is the key for both forms.
        if (store(type, m.instance_row->ml_name, std::move(descriptor)) < 0) return -1;
    }
    return 0;
}

}  // namespace inkmere::module
