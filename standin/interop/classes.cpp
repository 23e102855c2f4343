// The generated wrapper classes' way into the model: `invoke` runs the
// model's implementation of a member, or the generic one (btp_ helpers,
// constructors, property bags), or answers with the neutral result.

#include "classes.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/model.h"

namespace standin::interop {

namespace {

namespace c = inkmere::contract;
using model::PropertyBag;
using model::Value;

// Filled by the static registrations at load, read-only afterwards.
std::unordered_map<std::string, Impl>& impls() {
    static auto* table = new std::unordered_map<std::string, Impl>();
    return *table;
}

std::map<std::string, const ClassInfo*, std::less<>>& class_infos() {
    static auto* table = new std::map<std::string, const ClassInfo*, std::less<>>();
    return *table;
}

Impl lookup_impl(const MemberInfo& member) {
    if (member.owner == nullptr || member.owner->python_name == nullptr || member.name == nullptr) return nullptr;
    std::string key = member.owner->python_name;
    key += "::";
    key += member.name;
    auto it = impls().find(key);
    return it == impls().end() ? nullptr : it->second;
}

// The generated member table and its implementations by position, resolved
// on the first call, once every implementation has registered.
struct MemberTable {
    const MemberInfo* members = nullptr;
    std::size_t count = 0;
    std::vector<Impl> resolved;
    std::once_flag once;
};

MemberTable& member_table() {
    static MemberTable table;
    return table;
}

Impl find_impl(const MemberInfo& member) {
    MemberTable& table = member_table();
    std::call_once(table.once, [&table] {
        table.resolved.resize(table.count);
        for (std::size_t i = 0; i < table.count; ++i) table.resolved[i] = lookup_impl(table.members[i]);
    });
    if (table.members != nullptr && &member >= table.members && &member < table.members + table.count)
        return table.resolved[static_cast<std::size_t>(&member - table.members)];
    return lookup_impl(member);  // records made elsewhere (tests)
}

bool starts_with(const char* text, std::string_view prefix) {
    return text != nullptr && std::string_view(text).substr(0, prefix.size()) == prefix;
}

// What the handle or reference input of a btp_ member refers to.
struct Target {
    bool lent = false;  // a Python object (kind 2 and the others): never a .NET object here
    NetHandle handle = nullptr;
    ObjectPtr object;
    bool dead() const { return handle != nullptr && !object; }
};

Target target_of(const Call& call) {
    Target t;
    if (call.count == 0) {
        t.handle = call.self;
    } else if (call[0].kind == ArgKind::kHandle) {
        t.handle = call[0].handle;
    } else if (call[0].kind == ArgKind::kRef && call[0].ref != nullptr) {
        const ObjectRef& ref = *call[0].ref;
        if (ref.kind == c::kRefHandle || ref.kind == c::kRefInlineSibling) {
            t.handle = ref.value;
        } else {
            t.lent = ref.value != nullptr;
        }
    }
    t.object = object_of(t.handle);
    return t;
}

void raise_disposed() { raise_exception("System.ObjectDisposedException", "Cannot access a disposed object."); }

bool is_a(const ObjectPtr& object, const ClassInfo& target) {
    return object && net_type_is(object->type_name().c_str(), target);
}

Result type_result(std::string_view described) {
    Result r;
    r.kind = ResultKind::kI32;
    r.out_handle = new_handle(type_object(described));
    if (r.out_handle == nullptr) model::raise_out_of_memory();
    r.i32 = r.out_handle != nullptr ? 1 : 0;
    return r;
}

Result status(int32_t value, ObjectPtr object = nullptr) {
    Result r;
    r.kind = ResultKind::kI32;
    r.i32 = value;
    if (object) {
        r.out_handle = new_handle(std::move(object));
        if (r.out_handle == nullptr) {
            model::raise_out_of_memory();
            r.i32 = -1;
        }
    }
    return r;
}

// The helper members of every class and interface, over the is-a of the
// object's .NET type name.
Result generic_btp(const Call& call) {
    const MemberInfo& member = call.member;
    const ClassInfo& owner = *member.owner;
    const std::string_view name = member.name;
    if (name == "btp_TypeOf") return type_result(owner.net_name);
    if (name == "btp_GetTpExtraBind") {
        Result r;
        r.kind = ResultKind::kHandle;
        r.handle = new_handle(type_object(owner.net_name));
        return r;
    }
    if (name == "btp_SqGetItem" || name == "btp_SqSetItem") {
        // Only the model's collections have items.
        return self_object(call.self) ? model::neutral_result(member) : status(-1);
    }
    const Target t = target_of(call);
    if (name == "btp_CastTo" || name == "btp_CastAs") {
        if (t.lent) return status(0);
        if (t.dead()) return raise_disposed(), status(-1);
        if (t.handle == nullptr) return status(name == "btp_CastTo" ? 1 : 0);  // (T)null is null; null as T is nothing
        return is_a(t.object, owner) ? status(1, t.object) : status(0);
    }
    if (name == "btp_IsAssignable") {
        if (t.dead()) return raise_disposed(), status(0);
        return status(!t.lent && is_a(t.object, owner) ? 1 : 0);
    }
    if (name == "btp_ReInterpretObj") {
        if (t.dead()) return raise_disposed(), status(0);
        return status(1, t.object);
    }
    if (name == "btp_GetType") {
        if (!self_object(t.handle)) return status(0);
        return type_result(t.object->type_name());
    }
    return model::neutral_result(member);
}

// A constructor the model does not implement makes a plain object of the
// class, whose properties keep what is set.
Result generic_constructor(const Call& call) {
    if (call.member.result != ResultKind::kHandle) return model::neutral_result(call.member);
    return model::handle_result(std::make_shared<model::ModelObject>(call.member.owner->net_name));
}

Result run(const Call& call) {
    const MemberInfo& member = call.member;
    if (Impl impl = find_impl(member)) return impl(call);
    if (starts_with(member.name, "btp_")) return generic_btp(call);
    if (starts_with(member.name, "ctor_")) return generic_constructor(call);
    if (member.is_static) return model::neutral_result(member);
    ObjectPtr self = self_object(call.self);
    if (!self) return model::neutral_result(member);
    const bool getter = starts_with(member.name, "get_") && call.count == 0;
    const bool setter = starts_with(member.name, "set_") && call.count == 1;
    if (getter || setter) {
        if (PropertyBag* bag = model::properties_of(self)) {
            const std::string_view property = std::string_view(member.name).substr(4);
            if (setter) {
                bag->set(property, Value::of_arg(call[0]));
                return model::void_result();
            }
            if (const Value* value = bag->find(property)) return model::value_result(member, *value);
        }
    }
    return model::neutral_result(member);
}

}  // namespace

// The member that ran last (a diagnostic for tests).
std::atomic<const MemberInfo*> last_member{nullptr};

Result invoke(const MemberInfo& member, NetHandle self, const Arg* args, std::size_t count) noexcept {
    last_member.store(&member, std::memory_order_relaxed);
    Result failed;
    failed.kind = member.result;
    // Casts and item access report failure by -1, the others by 0.
    failed.i32 = starts_with(member.name, "btp_Cast") || starts_with(member.name, "btp_Sq") ? -1 : 0;
    if (member.owner == nullptr || member.name == nullptr) return failed;
    try {
        return run(Call{member, self, args, count});
    } catch (const std::bad_alloc&) {
        model::raise_out_of_memory();
    } catch (...) {
        raise_exception("System.InvalidOperationException", "The stand-in document model failed.");
    }
    return failed;
}

ImplRegistration::ImplRegistration(const char* key, Impl impl) { impls()[key] = impl; }

MemberTableRegistration::MemberTableRegistration(const MemberInfo* members, std::size_t count) {
    member_table().members = members;
    member_table().count = count;
}

ClassInfoRegistration::ClassInfoRegistration(const ClassInfo* const* infos, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (infos[i] != nullptr && infos[i]->net_name != nullptr) class_infos().emplace(infos[i]->net_name, infos[i]);
    }
}

bool net_type_is(const char* object_type_name, const ClassInfo& target) noexcept {
    if (object_type_name == nullptr || target.net_name == nullptr) return false;
    if (std::strcmp(object_type_name, target.net_name) == 0) return true;
    for (const ClassInfo* cls = class_of_net_name(object_type_name); cls != nullptr; cls = cls->base) {
        if (cls == &target || std::strcmp(cls->net_name, target.net_name) == 0) return true;
    }
    return false;
}

const ClassInfo* class_of_net_name(const char* net_name) noexcept {
    if (net_name == nullptr) return nullptr;
    auto it = class_infos().find(std::string_view(net_name));
    return it == class_infos().end() ? nullptr : it->second;
}

}  // namespace standin::interop

// "<Class>::<member>" of the generated member that ran last, "" before the
// first; the text lives until the next call.
extern "C" __attribute__((visibility("default"))) const char* standin_last_member() {
    static std::string text;
    const standin::interop::MemberInfo* member = standin::interop::last_member.load(std::memory_order_relaxed);
    try {
        text = member == nullptr ? std::string() : std::string(member->owner->python_name) + "::" + member->name;
    } catch (...) {
        text.clear();
    }
    return text.c_str();
}
