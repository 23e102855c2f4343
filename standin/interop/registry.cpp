// Objects, handles and the class table of the stand-in interop assembly.

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interop.h"
#include "standin_clr.h"

namespace standin::interop {

namespace {

std::atomic<uint64_t> next_serial{1};

// Handle values are ids in a non-canonical address range: unique for the
// life of the process, and a crash if anything dereferences one.
constexpr uintptr_t kHandleBase = 0x4e45000000000000ull;

struct HandleRegistry {
    std::mutex lock;
    uint64_t next_id = 1;
    std::unordered_map<uintptr_t, ObjectPtr> live;
    int64_t bad_frees = 0;
    int64_t bad_uses = 0;
};

HandleRegistry& handles() {
    static HandleRegistry* registry = new HandleRegistry();  // handles may be freed from any static destructor
    return *registry;
}

struct TypeTable {
    std::mutex lock;
    std::map<std::string, ObjectPtr, std::less<>> types;
};

TypeTable& type_table() {
    static TypeTable* table = new TypeTable();
    return *table;
}

// Thousands of members register while the assembly loads, and only the
// classes that are bound are ever looked up: a registration keeps a view of
// its member table (generated tables are static; a listed one is copied
// once), and a class's member index is made on its first lookup.
struct ClassMembers {
    std::vector<std::span<const Member>> tables;      // in registration order
    std::vector<std::unique_ptr<Member[]>> copies;    // the listed registrations' own tables
    std::unordered_map<std::string_view, void*> index;  // empty until looked up
};

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

struct ClassTable {
    std::mutex lock;
    std::unordered_map<std::string, ClassMembers, NameHash, std::equal_to<>> classes;
};

ClassTable& classes() {
    static ClassTable table;  // filled by the static ClassRegistrations at load
    return table;
}

}  // namespace

NetObject::NetObject(std::string type_name) : type_name_(std::move(type_name)), serial_(next_serial++) {}
NetObject::~NetObject() = default;

int32_t NetObject::identity_hash() const {
    if (has_hash_) return hash_;
    uint64_t h = serial_ * 0x9E3779B97F4A7C15ull;
    return static_cast<int32_t>(static_cast<uint32_t>(h >> 32));
}

TypeObject::TypeObject(std::string described) : NetObject("System.RuntimeType"), described_(std::move(described)) {}

ObjectPtr type_object(std::string_view type_name) {
    auto& table = type_table();
    std::lock_guard guard(table.lock);
    if (auto it = table.types.find(type_name); it != table.types.end()) return it->second;
    auto type = std::make_shared<TypeObject>(std::string(type_name));
    table.types.emplace(std::string(type_name), type);
    return type;
}

NetHandle new_handle(ObjectPtr object) noexcept {
    if (!object) return nullptr;
    auto& reg = handles();
    std::lock_guard guard(reg.lock);
    try {
        uintptr_t value = kHandleBase | (reg.next_id << 4);
        reg.live.emplace(value, std::move(object));
        ++reg.next_id;
        return reinterpret_cast<NetHandle>(value);
    } catch (...) {
        return nullptr;
    }
}

ObjectPtr object_of(NetHandle handle) noexcept {
    if (handle == nullptr) return nullptr;
    auto& reg = handles();
    std::lock_guard guard(reg.lock);
    auto it = reg.live.find(reinterpret_cast<uintptr_t>(handle));
    return it == reg.live.end() ? nullptr : it->second;
}

bool free_handle(NetHandle handle) noexcept {
    ObjectPtr released;  // the object may die here, outside the lock
    auto& reg = handles();
    std::lock_guard guard(reg.lock);
    auto it = reg.live.find(reinterpret_cast<uintptr_t>(handle));
    if (it == reg.live.end()) {
        ++reg.bad_frees;
        return false;
    }
    released = std::move(it->second);
    reg.live.erase(it);
    return true;
}

int64_t live_handle_count() noexcept {
    auto& reg = handles();
    std::lock_guard guard(reg.lock);
    return static_cast<int64_t>(reg.live.size());
}

int64_t bad_free_count() noexcept {
    auto& reg = handles();
    std::lock_guard guard(reg.lock);
    return reg.bad_frees;
}

int64_t bad_use_count() noexcept {
    auto& reg = handles();
    std::lock_guard guard(reg.lock);
    return reg.bad_uses;
}

ObjectPtr self_object(NetHandle self) noexcept {
    if (self == nullptr) {
        raise_exception("System.NullReferenceException", "Object reference not set to an instance of an object.");
        return nullptr;
    }
    if (auto object = object_of(self)) return object;
    {
        auto& reg = handles();
        std::lock_guard guard(reg.lock);
        ++reg.bad_uses;
    }
    raise_exception("System.ObjectDisposedException", "Cannot access a disposed object.");
    return nullptr;
}

namespace {

ClassMembers& class_members(ClassTable& table, const char* class_name) {
    auto found = table.classes.find(std::string_view(class_name));
    if (found == table.classes.end()) found = table.classes.emplace(class_name, ClassMembers{}).first;
    return found->second;
}

}  // namespace

ClassRegistration::ClassRegistration(const char* class_name, std::span<const Member> members) {
    auto& table = classes();
    std::lock_guard guard(table.lock);
    ClassMembers& cls = class_members(table, class_name);
    cls.index.clear();  // made again, with these members, on the next lookup
    cls.tables.push_back(members);
}

ClassRegistration::ClassRegistration(const char* class_name, std::initializer_list<Member> members) {
    auto& table = classes();
    std::lock_guard guard(table.lock);
    ClassMembers& cls = class_members(table, class_name);
    cls.index.clear();
    auto& copy = cls.copies.emplace_back(std::make_unique<Member[]>(members.size()));
    std::copy(members.begin(), members.end(), copy.get());
    cls.tables.emplace_back(copy.get(), members.size());
}

namespace {

// False when the class has no such member; a later registration of a name
// replaces an earlier one.
bool find_member(ClassMembers& cls, std::string_view member, void** entry) {
    if (cls.index.empty()) {
        for (const auto& members : cls.tables) {
            for (const auto& m : members) cls.index[std::string_view(m.name)] = m.entry;
        }
    }
    auto found = cls.index.find(member);
    if (found == cls.index.end()) return false;
    *entry = found->second;
    return true;
}

}  // namespace

}  // namespace standin::interop

// The runtime's way into the assembly.
extern "C" __attribute__((visibility("default"))) int32_t standin_assembly_resolve(const char* class_name,
                                                                                   const char* member,
                                                                                   void** entry) {
    using standin::interop::classes;
    if (class_name == nullptr || member == nullptr || entry == nullptr) return standin::kResolveNoMember;
    auto& table = classes();
    std::lock_guard guard(table.lock);
    auto cls = table.classes.find(std::string_view(class_name));
    if (cls == table.classes.end()) return standin::kResolveNoClass;
    if (!standin::interop::find_member(cls->second, member, entry)) return standin::kResolveNoMember;
    return standin::kResolveFound;
}

static_assert(std::is_same_v<decltype(&standin_assembly_resolve), standin::AssemblyResolveFn>);
