/*
 * Fills arrays of delegate slots from lists of member names, asking the host wrapper for one
 * delegate per name and wording the error when one is refused. build_binding_table takes the
 * process-wide host, wraps it in a creator and hands that down through bind_members and
 * bind_member to create_delegate. It does not start the host: without a bound wrapper entry the
 * first member already fails with kNoCreateDelegateEntry.
 */
#include <string>

#include "binding.h"
#include "clr_host.h"

namespace inkmere::host {

int32_t create_delegate(ClrHost& host, const char* assembly, const char* class_name, const char* member,
                        void** slot) {
    if (host.create_delegate == nullptr) return kNoCreateDelegateEntry;
    return host.create_delegate(assembly, class_name, member, slot);
}

std::string format_binding_error(const char* assembly, const char* class_name, const char* member,
                                 int32_t code) {
    // Appending a null char pointer to a std::string is undefined, so a null name becomes empty
    // text.
    auto text_of = [](const char* s) { return s != nullptr ? s : ""; };
    std::string text = "While initializing the host for the '";
    text += text_of(class_name);
    text += " (Assembly=";
    text += text_of(assembly);
    text += ")' type, an error occurred - Method '";
    text += text_of(member);
    text += "' not found (error=";
    text += std::to_string(code);
    text += ")";
    return text;
}

// The returned creator holds a reference to the host, not a copy, so it must not outlive it.
DelegateCreator host_delegate_creator(ClrHost& host) {
    return [&host](const char* assembly, const char* class_name, const char* member, void** slot) {
        return create_delegate(host, assembly, class_name, member, slot);
    };
}

bool bind_member(const DelegateCreator& create, const char* assembly, const char* class_name,
                 const char* member, void** slot, std::string& failure_text) {
    const int32_t code = create(assembly, class_name, member, slot);
    if (code == 0) return true;
    failure_text = format_binding_error(assembly, class_name, member, code);
    return false;
}

bool bind_members(const DelegateCreator& create, const char* assembly, const char* class_name,
                  const char* const* members, std::size_t count, void** slots, std::string& failure_text) {
    for (std::size_t i = 0; i < count; ++i)
        if (!bind_member(create, assembly, class_name, members[i], &slots[i], failure_text)) return false;
    return true;
}

void build_binding_table(const char* class_name, const char* const* members, std::size_t count,
                         const char*& assembly_name, bool& failed, std::string& failure_text, void** slots) {
    failure_text.clear();
    failed = false;
    assembly_name = binding_assembly_name();
    ClrHost& host = get_host();
    // Slots bound before a failure keep their delegates: if the second of three members is
    // refused, slots[0] stays filled while failed is true. A count of 0 succeeds.
    failed = !bind_members(host_delegate_creator(host), assembly_name, class_name, members, count, slots,
                           failure_text);
}

}  // namespace inkmere::host
