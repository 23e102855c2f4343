/*
 * Builds the delegate tables of the interop classes on first use and derives from them whether
 * each wrapper type is ready. An accessor keeps its table in a function-local static, and a probe
 * reduces that table to a flag and a text. build_type_state runs the probes that kTypeStates lists
 * for a type, and the outcome is cached per type. Failures are cached like successes, so a table
 * that failed to bind is not built again.
 */
#include "interop_tables.h"

#include <array>

#include "inkmere/contract/interop_classes.h"

namespace inkmere::host {

TypeState build_type_state(TableProbe own, const TableProbe* referenced, std::size_t count) {
    TypeState state;
    // A failure of the type's own table leaves referenced_failed false, which lets a caller tell
    // it from a failure in a table the type merely depends on.
    if (const TableStatus s = own(); s.failed) {
        state.failed = true;
        state.text = *s.text;
        return state;
    }
    // For _ColBaseWrapper with SiApiCntList bound and SiApiCntCollection failed, the loop stops at
    // i = 1 with that table's text, and SiApiEnumerable is not probed. With count 0 the pointer is
    // never read.
    for (std::size_t i = 0; i < count; ++i) {
        if (const TableStatus s = referenced[i](); s.failed) {
            state.failed = true;
            state.referenced_failed = true;
            state.text = *s.text;
            return state;
        }
    }
    return state;
}

namespace {

// The size of each table follows from its member list: a list that does not
// match the declared table does not compile.
template <typename Table, std::size_t N>
Table build_interop_table(const char* class_name, const char* const (&members)[N]) {
    static_assert(std::tuple_size_v<decltype(Table::slots)> == N);
    Table table;
    // Nothing is returned or thrown here for a failed bind; it travels inside the table as its
    // flag and text.
    build_binding_table(class_name, members, N, table.assembly_name, table.failed, table.failure_text,
                        table.slots.data());
    return table;
}

// The accessor is a template argument, not a parameter, so each instantiation is a plain function
// whose address fits TableProbe.
template <typename Table, const Table& (*Accessor)()>
TableStatus status_of() {
    const Table& table = Accessor();
    // The status points into the table instead of copying the text; this holds because the
    // accessors return static objects.
    return {table.failed, &table.failure_text};
}

}  // namespace

// For SiApiStream this defines bindings_SiApiStream, filled from contract::kSiApiStreamClass and
// contract::kSiApiStreamMembers. Initialisation of the static makes concurrent first callers wait
// for a single build.
#define INKMERE_INTEROP_ACCESSOR(name)                                                                       \
    const name##Table& bindings_##name() {                                                                   \
        static const name##Table table =                                                                     \
            build_interop_table<name##Table>(contract::k##name##Class, contract::k##name##Members);          \
        return table;                                                                                        \
    }
INKMERE_INTEROP_ACCESSOR(SiApiArrayList)
INKMERE_INTEROP_ACCESSOR(SiApiArray)
INKMERE_INTEROP_ACCESSOR(SiApiCollectionBase)
INKMERE_INTEROP_ACCESSOR(SiApiDisposable)
INKMERE_INTEROP_ACCESSOR(SiApiCntCollection)
INKMERE_INTEROP_ACCESSOR(SiApiCntList)
INKMERE_INTEROP_ACCESSOR(SiApiEnumerator)
INKMERE_INTEROP_ACCESSOR(SiApiEnumerable)
INKMERE_INTEROP_ACCESSOR(SiApiReadOnlyCollectionBase)
INKMERE_INTEROP_ACCESSOR(SiApiStream)
#undef INKMERE_INTEROP_ACCESSOR

namespace {

// Takes only the address of the probe, so these constants bind nothing until a probe is called.
#define INKMERE_STATUS(name) &status_of<name##Table, &bindings_##name>
constexpr TableProbe kArray = INKMERE_STATUS(SiApiArray);
constexpr TableProbe kArrayList = INKMERE_STATUS(SiApiArrayList);
constexpr TableProbe kCollectionBase = INKMERE_STATUS(SiApiCollectionBase);
constexpr TableProbe kDisposable = INKMERE_STATUS(SiApiDisposable);
constexpr TableProbe kCntCollection = INKMERE_STATUS(SiApiCntCollection);
constexpr TableProbe kCntList = INKMERE_STATUS(SiApiCntList);
constexpr TableProbe kEnumerator = INKMERE_STATUS(SiApiEnumerator);
constexpr TableProbe kEnumerable = INKMERE_STATUS(SiApiEnumerable);
constexpr TableProbe kReadOnlyCollectionBase = INKMERE_STATUS(SiApiReadOnlyCollectionBase);
constexpr TableProbe kStream = INKMERE_STATUS(SiApiStream);
#undef INKMERE_STATUS

// Entries of referenced beyond count are null and must not be called.
struct TypeStateSpec {
    TableProbe own;
    std::array<TableProbe, 3> referenced;  // in the order they are tested
    std::size_t count;
};

// The values index kTypeStates, so both must keep the same order: kIListWrapper is 5 and picks the
// sixth row.
enum InteropType : std::size_t {
    kArrayWrapper, kArrListWrapper, kColBaseWrapper, kIColWrapper, kIDisposableWrapper,
    kIListWrapper, kIterWrapper, kIterableWrapper, kRoColBaseWrapper, kStreamWrapper,
};

// When several referenced tables have failed, the order within a row decides whose text is
// reported.
constexpr TypeStateSpec kTypeStates[] = {
    /* _ArrayWrapper        */ {kArray, {kEnumerable}, 1},
    /* _ArrListWrapper      */ {kArrayList, {kEnumerable}, 1},
    /* _ColBaseWrapper      */ {kCollectionBase, {kCntList, kCntCollection, kEnumerable}, 3},
    /* _IColWrapper         */ {kCntCollection, {kEnumerable}, 1},
    /* _IDisposableWrapper  */ {kDisposable, {}, 0},
    /* _IListWrapper        */ {kCntList, {kCntCollection, kEnumerable}, 2},
    /* _IterWrapper         */ {kEnumerator, {}, 0},
    /* _IterableWrapper     */ {kEnumerable, {}, 0},
    /* _RoColBaseWrapper    */ {kReadOnlyCollectionBase, {kCntCollection, kEnumerable}, 2},
    /* _StreamWrapper       */ {kStream, {}, 0},
};

template <InteropType T>
const TypeState& state() {
    // Each T has its own static, so the probes of a type run once and later calls return the
    // stored state.
    static const TypeState s = [] {
        const TypeStateSpec& spec = kTypeStates[T];
        return build_type_state(spec.own, spec.referenced.data(), spec.count);
    }();
    return s;
}

// Leaves text untouched when nothing failed, so callers must go by the return value.
bool report(bool failed, const std::string& failure_text, std::string& text) {
    if (!failed) return false;
    text = failure_text;
    return true;
}

}  // namespace

const TypeState& type_state_ArrayWrapper() { return state<kArrayWrapper>(); }
const TypeState& type_state_ArrListWrapper() { return state<kArrListWrapper>(); }
const TypeState& type_state_ColBaseWrapper() { return state<kColBaseWrapper>(); }
const TypeState& type_state_IColWrapper() { return state<kIColWrapper>(); }
const TypeState& type_state_IDisposableWrapper() { return state<kIDisposableWrapper>(); }
const TypeState& type_state_IListWrapper() { return state<kIListWrapper>(); }
const TypeState& type_state_IterWrapper() { return state<kIterWrapper>(); }
const TypeState& type_state_IterableWrapper() { return state<kIterableWrapper>(); }
const TypeState& type_state_RoColBaseWrapper() { return state<kRoColBaseWrapper>(); }
const TypeState& type_state_StreamWrapper() { return state<kStreamWrapper>(); }

// Also true when only SiApiEnumerable failed, because the row for this type references that table.
bool type_state_failed_ArrayWrapper(std::string& text) {
    const TypeState& s = type_state_ArrayWrapper();
    return report(s.failed, s.text, text);
}

// Looks at this one table and no type state; the first call builds the table.
bool bindings_failed_SiApiDisposable(std::string& text) {
    const auto& t = bindings_SiApiDisposable();
    return report(t.failed, t.failure_text, text);
}

bool bindings_failed_SiApiEnumerable(std::string& text) {
    const auto& t = bindings_SiApiEnumerable();
    return report(t.failed, t.failure_text, text);
}

}  // namespace inkmere::host
