/*
 * Imports the sibling modules, each checked against the same required version, and copies three
 * function pointers from sindle's capsule into the shared runtime::sindle_api. The first import
 * that fails ends its step with -1, so a later sibling is not tried.
 */
#include "module/names/generated_names.h"
#include "module/startup/startup.h"
#include "runtime/errors/errors.h"
#include "runtime/imports/imports.h"
#include "runtime/siblings/sindle_api.h"

namespace inkmere::module {
namespace {

using runtime::Ref;

constexpr runtime::RequiredVersion kRequiredSiblingVersion = {25, 8, 0, 0};

template <class Fn>
Fn capsule_entry(void* const* table, int index) {
    // The table holds untyped pointers, so nothing checks that Fn is the signature of this index;
    // the caller pairs the two.
    return reinterpret_cast<Fn>(table[index]);
}

}  // namespace

int import_sibling_modules() noexcept {
    for (GeneratedName name : {kName_ardvel_tolvane, kName_ardvel_pravik}) {
        Ref module(runtime::import_checked(generated_names[name], kRequiredSiblingVersion));
        if (!module) return -1;
    }
    return 0;
}

int import_sindle() noexcept {
    Ref module(runtime::import_checked(generated_names[kName_ardvel_sindle], kRequiredSiblingVersion));
    if (!module) return -1;
    auto* table = static_cast<void* const*>(PyCapsule_Import(contract::kSindleCapsule, 0));
    if (table == nullptr) {
        runtime::raise_capsule_import_error(contract::kSindleCapsule);
        return -1;
    }
    // Reached only when both the module and the capsule are there, so a failure leaves sindle_api
    // as it was.
    runtime::sindle_api.cast_result = capsule_entry<contract::SindleCastResultFn>(table, contract::kSindleCastResult);
    runtime::sindle_api.new_safe_handle =
        capsule_entry<contract::SindleNewSafeHandleFn>(table, contract::kSindleNewSafeHandle);
    runtime::sindle_api.is_safe_handle =
        capsule_entry<contract::SindleIsSafeHandleFn>(table, contract::kSindleIsSafeHandle);
    return 0;
}

}  // namespace inkmere::module
