// Member binding, the two host tables, callback registration and type states,
// with delegate creation and binding tables replaced by fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "binding.h"
#include "inkmere/contract/exchange.h"
#include "interop_tables.h"

namespace inkmere::host {
namespace {

// Fills each requested slot with a distinct non-null value and records the
// request; fails for the members listed.
struct FakeCreator {
    // Matched against the bare member name, without the class, so a name listed here fails for
    // whichever class asks for it.
    std::set<std::string> missing;
    int32_t code = -7;
    std::vector<std::string> requests;  // "class::member"
    // Advances only when a slot is filled, so the values number the successful requests: the first
    // gets 0x1000, the second 0x1001.
    std::uintptr_t next = 0x1000;

    // The returned callable captures this, so the fake must outlive each use of it. That capture
    // is also what lets a test read the requests afterwards.
    DelegateCreator creator() {
        return [this](const char* assembly, const char* cls, const char* member, void** slot) -> int32_t {
            EXPECT_STREQ(assembly, "Asm");
            // Recorded before the missing check, so a refused member is the last entry in requests
            // and its slot is left as it was.
            requests.push_back(std::string(cls) + "::" + member);
            if (missing.count(member)) return code;
            *slot = reinterpret_cast<void*>(next++);
            return 0;
        };
    }
};

TEST(HostBinding, StopsAtTheFirstMissingMember) {
    const char* members[] = {"m0", "m1", "m2", "m3"};
    void* slots[4] = {};
    std::string text = "earlier text";

    FakeCreator fake;
    // Two members are missing, but m2 must never be asked for: the requests end with m1 and the
    // text names m1 alone.
    fake.missing = {"m1", "m2"};
    EXPECT_FALSE(bind_members(fake.creator(), "Asm", "Cls", members, 4, slots, text));
    EXPECT_EQ(fake.requests, (std::vector<std::string>{"Cls::m0", "Cls::m1"}));
    EXPECT_NE(slots[0], nullptr);
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_EQ(slots[2], nullptr);
    EXPECT_EQ(slots[3], nullptr);
    EXPECT_EQ(text, format_binding_error("Asm", "Cls", "m1", -7));

    // The last member missing: every other slot is filled, still a failure.
    FakeCreator last;
    last.missing = {"m3"};
    void* slots2[4] = {};
    EXPECT_FALSE(bind_members(last.creator(), "Asm", "Cls", members, 4, slots2, text));
    EXPECT_NE(slots2[2], nullptr);
    EXPECT_EQ(slots2[3], nullptr);
    EXPECT_EQ(text, format_binding_error("Asm", "Cls", "m3", -7));

    FakeCreator all;
    void* slots3[4] = {};
    // A full success must leave the caller's text alone. In the failing calls above, the same
    // parameter has its earlier contents replaced.
    std::string untouched = "kept";
    EXPECT_TRUE(bind_members(all.creator(), "Asm", "Cls", members, 4, slots3, untouched));
    EXPECT_EQ(untouched, "kept");
    for (void* s : slots3) EXPECT_NE(s, nullptr);
}

std::vector<std::string> exchange_requests() {
    std::vector<std::string> names;
    // The literal order is the expected binding order. SetPyUnraisableStrBuilderCallback stands
    // before SetPyStrBuilderCallback, and FreeInstance is listed twice because two slots are
    // filled from the same member.
    for (const char* m : {"GetTypeName", "SetExceptionCallback", "SetCatchAndClearErrorCallback",
                          "SetU16StrBuilderCallback", "SetPyUnraisableStrBuilderCallback", "SetPyStrBuilderCallback",
                          "SetPyBytesBuilderCallback", "SetPyObjApiCallbacks", "SetPyStaticCallbacks",
                          "SetPyGenericCallbacks", "SetPyToCsReglTpFx", "FreeInstance", "FreeInstance",
                          "InitServices", "BoxStcTarget"})
        names.push_back(std::string("Ardvel.WrpGen.Interop.ExchangeHost::") + m);
    return names;
}

TEST(HostExchangeHost, BindsInItsOrderIntoItsSlots) {
    FakeCreator fake;
    ExchangeHostRecord record;
    ASSERT_TRUE(bind_exchange_host(record, "Asm", fake.creator()));
    EXPECT_STREQ(record.assembly_name, "Asm");
    EXPECT_EQ(fake.requests, exchange_requests());
    // Values were handed out in request order: slot 5 is bound before slot 4,
    // FreeInstance twice into slots 11 and 12.
    const std::uintptr_t order[15] = {0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    // order[i] is the slot that request i fills. Request 4 is handed 0x1004 and must land in slot
    // 5, then request 5 puts 0x1005 into slot 4. From request 6 on, the slot and request numbers
    // agree again.
    for (std::size_t i = 0; i < 15; ++i)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record.slots[order[i]]), 0x1000 + i) << "request " << i;
}

TEST(HostExchangeHost, FailureKeepsLaterSlotsAsTheyWere) {
    // The last, a middle and the first member in binding order, so the failure is tried with
    // nearly all, some and none of the slots already bound.
    for (const char* member : {"BoxStcTarget", "SetPyUnraisableStrBuilderCallback", "GetTypeName"}) {
        FakeCreator fake;
        fake.missing = {member};
        fake.code = -2146233581;
        ExchangeHostRecord record;
        // A non-null marker tells a slot that was never written from one that was reset to null,
        // which a default record could not show.
        void* const sentinel = reinterpret_cast<void*>(0xBEEF);
        record.slots.fill(sentinel);
        ASSERT_FALSE(bind_exchange_host(record, "Asm", fake.creator()));
        EXPECT_EQ(record.failure_text,
                  format_binding_error("Asm", "Ardvel.WrpGen.Interop.ExchangeHost", member, -2146233581));
        EXPECT_EQ(fake.requests.back(), std::string("Ardvel.WrpGen.Interop.ExchangeHost::") + member);
        // Requests 0 to 3 have filled slots 0 to 3 when request 4 fails, so slot 3 has lost the
        // marker while slots 4 and 14 still hold it.
        if (std::string(member) == "SetPyUnraisableStrBuilderCallback") {
            EXPECT_EQ(record.slots[4], sentinel);  // bound after slot 5, never reached
            EXPECT_EQ(record.slots[14], sentinel);
            EXPECT_NE(record.slots[3], sentinel);
        }
    }
}

TEST(HostObjectHost, StopsAtTheMissingMember) {
    FakeCreator fake;
    fake.missing = {"GetStcType"};
    ObjectHostRecord record;
    // Old text must be replaced by the new failure, not kept or appended to.
    record.failure_text = "stale";
    bind_object_host(record, "Asm", fake.creator());
    EXPECT_TRUE(record.failed);
    EXPECT_STREQ(record.assembly_name, "Asm");
    EXPECT_EQ(record.failure_text, format_binding_error("Asm", "Ardvel.WrpGen.Interop.ObjectHost", "GetStcType", -7));
    // Ten requests are nine filled slots plus the refused GetStcType. The slot before it is
    // therefore set, while its own slot and kDispose stay null.
    EXPECT_EQ(fake.requests.size(), 10u);
    EXPECT_EQ(fake.requests.front(), "Ardvel.WrpGen.Interop.ObjectHost::ToStringOfObj");
    EXPECT_NE(record.slots[kGetObjType], nullptr);
    EXPECT_EQ(record.slots[kGetStcType], nullptr);
    EXPECT_EQ(record.slots[kDispose], nullptr);

    FakeCreator all;
    ObjectHostRecord bound;
    bind_object_host(bound, "Asm", all.creator());
    EXPECT_FALSE(bound.failed);
    EXPECT_TRUE(bound.failure_text.empty());
    for (void* s : bound.slots) EXPECT_NE(s, nullptr);
}

// ---- registration order ----------------------------------------------------

std::vector<std::pair<int, const void*>> g_registered;

// The slot number is a template argument because a plain function pointer carries no state. Each
// instantiation knows which slot it stands for and logs that number with the address it was given.
template <int Slot, typename Arg>
void record_registration(Arg arg) {
    g_registered.emplace_back(Slot, reinterpret_cast<const void*>(arg));
}

// Erases the recorder's type so that it fits a void* slot. Arg has to match the function type
// through which register_callbacks calls the slot, since a call through a different function type
// is undefined.
template <int Slot, typename Arg>
void* setter() {
    return reinterpret_cast<void*>(&record_registration<Slot, Arg>);
}

// Distinct addresses to hand over; never called.
void fake_raise(PyObject*, PyObject*) {}
int32_t fake_format(PyObject**, contract::PyStrView*) { return 0; }
PyObject* fake_u16(const char16_t*, int32_t) { return nullptr; }
PyObject* fake_str(const char16_t*, int32_t) { return nullptr; }
PyObject* fake_unraisable(const char16_t*, int32_t) { return nullptr; }
PyObject* fake_bytes(const uint8_t*, int32_t) { return nullptr; }

TEST(HostExchangeHost, RegistersInItsFixedOrder) {
    using namespace contract;
    ExchangeHostRecord record;
    // Setters are placed in slots 1 to 10 only. Slots 0 and 11 to 14 belong to members that take
    // no callback, and the expected list has no entry for them.
    record.slots[1] = setter<1, RaiseProxyErrorFn>();
    record.slots[2] = setter<2, FormatPendingErrorFn>();
    record.slots[3] = setter<3, NewU16StringFn>();
    record.slots[4] = setter<4, NewStrFromUtf16Fn>();
    record.slots[5] = setter<5, NewStrFromUtf16Fn>();
    record.slots[6] = setter<6, NewByteArrayFn>();
    record.slots[7] = setter<7, const ObjApiCallbacks*>();
    record.slots[8] = setter<8, const StaticCallbacks*>();
    record.slots[9] = setter<9, const GenericCallbacks*>();
    record.slots[10] = setter<10, const PyToCsDispatchTable*>();

    // Only the addresses of these tables matter: the recorders log the pointers and never read the
    // contents.
    static const ObjApiCallbacks obj_api{};
    static const StaticCallbacks statics{};
    static const GenericCallbacks generics{};
    static const PyToCsDispatchTable dispatch{};
    const CallbackRegistration callbacks{&fake_raise, &fake_format, &fake_u16, &fake_str, &fake_unraisable,
                                         &fake_bytes, &obj_api,    &statics,  &generics, &dispatch};
    // The log is a global, so entries from an earlier run in the same process would otherwise
    // spoil the comparison.
    g_registered.clear();
    register_callbacks(record, callbacks);
    // Registration follows neither slot order nor binding order. Slot 4 comes before slot 5 here,
    // although binding fills 5 first, and the bytes builder in slot 6 is registered last, after
    // the dispatch table in slot 10.
    const std::vector<std::pair<int, const void*>> expected = {
        {1, reinterpret_cast<const void*>(&fake_raise)},
        {2, reinterpret_cast<const void*>(&fake_format)},
        {3, reinterpret_cast<const void*>(&fake_u16)},
        {4, reinterpret_cast<const void*>(&fake_str)},
        {5, reinterpret_cast<const void*>(&fake_unraisable)},
        {7, &obj_api},
        {8, &statics},
        {9, &generics},
        {10, &dispatch},
        {6, reinterpret_cast<const void*>(&fake_bytes)},
    };
    EXPECT_EQ(g_registered, expected);
}

// ---- type states -------------------------------------------------------------

std::vector<char> g_probed;
// Inputs for the probes. A TableProbe is a bare function pointer here, so a case can pass its
// flags only through globals.
bool g_failed[3];
// TableStatus carries a pointer to the text, so the strings need static lifetime to be valid after
// the probe returns.
const std::string g_texts[3] = {"own text", "ref1 text", "ref2 text"};

// Logs its own digit before answering, so g_probed shows both which tables were looked at and in
// what order.
template <int I>
TableStatus probe() {
    g_probed.push_back(static_cast<char>('0' + I));
    return {g_failed[I], &g_texts[I]};
}

TEST(HostTypeState, OwnTableThenReferencedInOrder) {
    const TableProbe refs[] = {&probe<1>, &probe<2>};
    // The failed flags are given for the own table, then the two referenced ones. The last column
    // is the expected probe log, which shows where the search stopped.
    const struct {
        bool failed[3];
        bool state_failed, referenced;
        std::string text, probed;
    } cases[] = {
        {{false, false, false}, false, false, "", "012"},
        {{true, true, true}, true, false, "own text", "0"},
        {{false, true, true}, true, true, "ref1 text", "01"},
        {{false, false, true}, true, true, "ref2 text", "012"},
    };
    for (const auto& c : cases) {
        std::copy(std::begin(c.failed), std::end(c.failed), g_failed);
        g_probed.clear();
        // For {false, true, true}, probe 0 passes, probe 1 fails and probe 2 is not run. The log
        // is "01", the text is that of the first referenced table, and referenced_failed is set.
        // When the own table fails, that flag stays false.
        const TypeState s = build_type_state(&probe<0>, refs, 2);
        EXPECT_EQ(s.failed, c.state_failed);
        EXPECT_EQ(s.referenced_failed, c.referenced);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(std::string(g_probed.begin(), g_probed.end()), c.probed);
    }
    // A type without referenced tables passes a null list with a count of 0, and its own failure
    // must still be reported.
    g_failed[0] = true;
    g_probed.clear();
    EXPECT_EQ(build_type_state(&probe<0>, nullptr, 0).text, "own text");
}

}  // namespace
}  // namespace inkmere::host
