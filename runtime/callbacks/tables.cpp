// The callback tables. ObjApiCallbacks, StaticCallbacks sub-tables [0] to [8]
// and the variant list item of GenericCallbacks hold the real functions; the
// other entries (element accessors, dispatchers) are installed by start-up
// from the bindings, and until then (or when a binding has none) are stand-ins: each fails cleanly with a
// RuntimeError naming the missing callback and returns its entry's failure
// value. They are called by
// .NET with the entry's real arguments, which a stand-in ignores; the failure
// value is returned in the full integer register, so it reads right as
// int32, int64, bool or pointer.
#include "runtime/callbacks/tables.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "inkmere/contract/sibling_callbacks.h"
#include "inkmere/contract/static_callbacks.h"
#include "runtime/callbacks/builders.h"
#include "runtime/callbacks/file_objects.h"
#include "runtime/callbacks/value_callbacks.h"
#include "runtime/convert/datetime.h"
#include "runtime/convert/decimal.h"
#include "runtime/core/python.h"
#include "runtime/siblings/marshal.h"

namespace inkmere::runtime {
namespace {

using contract::CallbackEntry;

struct MissingEntry {
    const char* name;
    // Chosen per row, because the entries do not agree on what failure looks like: iterator steps
    // use 2, list and sequence items -1, dispatchers 0.
    int64_t failure;
};

// Each pair of table and index becomes a function of its own. .NET passes only the callback's own
// arguments, so the index has to be part of the function itself. With kElementAccessors and index
// 20, for example, the function names the string iterator step and returns 2.
template <const MissingEntry* Table, std::size_t Index>
int64_t missing_entry() noexcept {
    PyErr_Format(PyExc_RuntimeError, "the callback '%s' is not available", Table[Index].name);
    return Table[Index].failure;
}

// Every table below is one aggregate of function addresses; none reads
// another table while it is initialised.
template <const MissingEntry* Table, class Indexes>
struct MissingEntries;

template <const MissingEntry* Table, std::size_t... I>
struct MissingEntries<Table, std::index_sequence<I...>> {
    static inline const CallbackEntry entries[sizeof...(I)] = {
        reinterpret_cast<CallbackEntry>(&missing_entry<Table, I>)...};
};

template <const MissingEntry* Table, std::size_t N>
constexpr const CallbackEntry* missing_table(const MissingEntry (&)[N]) {
    return MissingEntries<Table, std::make_index_sequence<N>>::entries;
}

// ---- StaticCallbacks sub-tables -------------------------------------------

// An entry checked against its contract shape, kept an address constant so
// that every table stays constant-initialised data.
#define INKMERE_ENTRY(Shape, function) \
    reinterpret_cast<CallbackEntry>(static_cast<contract::Shape>(&function))

// The position of a function is its index in the sub-table, so a new one goes where the contract
// puts it. The cast to the contract shape rejects a wrong signature, but two functions of the same
// shape could change places without a compile error.
const CallbackEntry kUnboxing[] = {
    INKMERE_ENTRY(UnboxStrFn, unbox_str),
    INKMERE_ENTRY(UnboxBoolFn, unbox_bool),
    INKMERE_ENTRY(UnboxIntFn, unbox_int),
    INKMERE_ENTRY(UnboxDoubleFn, unbox_double),
    INKMERE_ENTRY(UnboxDecimalFn, unbox_decimal),
    INKMERE_ENTRY(UnboxDecimalTupleFn, unbox_decimal_tuple),
    INKMERE_ENTRY(UnboxDateTimeFn, unbox_datetime),
    INKMERE_ENTRY(UnboxDateFn, unbox_date),
    INKMERE_ENTRY(UnboxTimeFn, unbox_time),
    INKMERE_ENTRY(UnboxTimeDeltaFn, unbox_timedelta),
    INKMERE_ENTRY(UnboxUuidFn, unbox_uuid),
};
// The order is not that of kUnboxing: decimal is entry 4 there and entry 7 here, so an index from
// one table means nothing in the other.
const CallbackEntry kBoxing[] = {
    INKMERE_ENTRY(BoxObjectFn, box_Object),
    INKMERE_ENTRY(BoxBoolFn, box_bool),
    INKMERE_ENTRY(BoxInt32Fn, box_int32),
    INKMERE_ENTRY(BoxUInt32Fn, box_uint32),
    INKMERE_ENTRY(BoxInt64Fn, box_int64),
    INKMERE_ENTRY(BoxUInt64Fn, box_uint64),
    INKMERE_ENTRY(BoxDoubleFn, box_double),
    INKMERE_ENTRY(BoxDecimalFn, box_decimal),
    INKMERE_ENTRY(BoxDateTimeFn, box_datetime),
    INKMERE_ENTRY(BoxDateTimeOffsetFn, box_datetime_offset),
    INKMERE_ENTRY(BoxTimeSpanFn, box_timespan),
    INKMERE_ENTRY(BoxTimezoneFn, box_timezone),
    INKMERE_ENTRY(BoxGuidFn, box_guid),
    INKMERE_ENTRY(BoxCharFn, box_char),
    INKMERE_ENTRY(BoxInt32ArrayFn, box_int32_array),
};
const CallbackEntry kBuffers[] = {
    INKMERE_ENTRY(BufferSizeFn, buffer_size),
    INKMERE_ENTRY(BufferZeroFn, buffer_zero),
    INKMERE_ENTRY(BufferAcquireFn, buffer_acquire),
    INKMERE_ENTRY(BufferReleaseFn, buffer_release),
};
// A table even for a single function, because StaticCallbacks holds pointers to tables and not to
// functions. The function is reached as [3][0].
const CallbackEntry kIteration[] = {
    INKMERE_ENTRY(IteratorNextFn, iterator_next),
};
// Holds more than sizes: list_pop, list_clear, get_iterator and utf16_of_str are entries 1, 2, 4
// and 6.
const CallbackEntry kSizes[] = {
    INKMERE_ENTRY(ListSizeFn, list_size),
    INKMERE_ENTRY(ListPopFn, list_pop),
    INKMERE_ENTRY(ListClearFn, list_clear),
    INKMERE_ENTRY(SequenceSizeFn, sequence_size),
    INKMERE_ENTRY(GetIteratorFn, get_iterator),
    INKMERE_ENTRY(ObjectSizeFn, object_size),
    INKMERE_ENTRY(Utf16OfStrFn, utf16_of_str),
};
// Entry 0 is also put into GenericCallbacks[18], so a change to what list_get_item does or returns
// is felt through both tables.
const CallbackEntry kListItems[] = {
    INKMERE_ENTRY(ListGetItemFn, list_get_item),
    INKMERE_ENTRY(ListSetItemFn, list_set_item),
    INKMERE_ENTRY(ListAppendFn, list_append),
    INKMERE_ENTRY(ListInsertFn, list_insert),
    INKMERE_ENTRY(ListRemoveFn, list_remove),
    INKMERE_ENTRY(ListContainsFn, list_contains),
    INKMERE_ENTRY(ListIndexFn, list_index),
};
// A shorter list with its own numbering: the contains function is entry 5 in kListItems but entry
// 1 here.
const CallbackEntry kSequenceItems[] = {
    INKMERE_ENTRY(SequenceGetItemFn, sequence_get_item),
    INKMERE_ENTRY(SequenceContainsFn, sequence_contains),
    INKMERE_ENTRY(SequenceIndexFn, sequence_index),
};
// Defined before kFileObject but placed after it: this is sub-table 8 and the file object is 7.
// The number comes from the order inside kStaticCallbacks, not from the order of these
// definitions.
const CallbackEntry kSiblingTypes[] = {
    INKMERE_ENTRY(ExtraBindHandleFn, extra_bind_handle),
    INKMERE_ENTRY(ExtraTieHandleFn, extra_tie_handle),
    INKMERE_ENTRY(RefToImportedTypeFn, ref_to_imported_type),
    INKMERE_ENTRY(CallImportedTypeFn, call_imported_type),
};
// The three "can" functions share one shape, so the compiler cannot tell them apart. Entries 8, 9
// and 10 must stay in the order read, write, seek, or .NET would get the answer to a different
// question.
const CallbackEntry kFileObject[] = {
    INKMERE_ENTRY(FileStreamWriteFn, file_stream_write),
    INKMERE_ENTRY(FileStreamWriteByteFn, file_stream_write_byte),
    INKMERE_ENTRY(FileStreamReadFn, file_stream_read),
    INKMERE_ENTRY(FileStreamReadByteFn, file_stream_read_byte),
    INKMERE_ENTRY(FileStreamSeekFn, file_stream_seek),
    INKMERE_ENTRY(FileStreamSetLengthFn, file_stream_set_length),
    INKMERE_ENTRY(FileStreamFlushFn, file_stream_flush),
    INKMERE_ENTRY(FileStreamCloseFn, file_stream_close),
    INKMERE_ENTRY(FileStreamCanFn, file_stream_can_read),
    INKMERE_ENTRY(FileStreamCanFn, file_stream_can_write),
    INKMERE_ENTRY(FileStreamCanFn, file_stream_can_seek),
    INKMERE_ENTRY(FileStreamPositionFn, file_stream_position),
    INKMERE_ENTRY(FileStreamLengthFn, file_stream_length),
};
#undef INKMERE_ENTRY

// Takes the array by reference because only then is its length part of the deduced type; as a
// pointer argument it would be lost. The result is a constant, so the checks below cost nothing at
// run time.
template <class Entry, std::size_t N>
constexpr bool sized(const Entry (&)[N], int expected) {
    return static_cast<int>(N) == expected;
}
// A missing or surplus entry stops the build here instead of shifting the entries after it at run
// time. Only lengths are compared; the order within each list is not. The size indexes follow
// kStaticCallbacks, so kFileObject is held against 7 and kSiblingTypes against 8.
static_assert(sized(kUnboxing, contract::kStaticSubTableSizes[0]) && sized(kBoxing, contract::kStaticSubTableSizes[1]) &&
              sized(kBuffers, contract::kStaticSubTableSizes[2]) && sized(kIteration, contract::kStaticSubTableSizes[3]) &&
              sized(kSizes, contract::kStaticSubTableSizes[4]) && sized(kListItems, contract::kStaticSubTableSizes[5]) &&
              sized(kSequenceItems, contract::kStaticSubTableSizes[6]) &&
              sized(kFileObject, contract::kStaticSubTableSizes[7]) &&
              sized(kSiblingTypes, contract::kStaticSubTableSizes[8]),
              "StaticCallbacks sub-tables have their fixed sizes");

// ---- GenericCallbacks: one element record per element type ----------------

constexpr MissingEntry kElementAccessors[] = {
    {"GenericCallbacks[0] Person iterator step", 2},
    {"GenericCallbacks[1] Person list item", -1},
    {"GenericCallbacks[2] Document list item", -1},
    {"GenericCallbacks[3] ChartMultilevelValue list item", -1},
    {"GenericCallbacks[4] ShapeBase list item", -1},
    {"GenericCallbacks[5] FontSourceBase list item", -1},
    {"GenericCallbacks[6] EditingLanguage list item", -1},
    {"GenericCallbacks[7] LoadOptions list item", -1},
    {"GenericCallbacks[8] PageRange list item", -1},
    {"GenericCallbacks[9] Cluster list item", -1},
    {"GenericCallbacks[10] FontFeature list item", -1},
    {"GenericCallbacks[11] Glyph list item", -1},
    {"GenericCallbacks[12] VariationAxisCoordinate list item", -1},
    {"GenericCallbacks[13] bool list item", -1},
    {"GenericCallbacks[14] date-time list item", -1},
    {"GenericCallbacks[15] double list item", -1},
    {"GenericCallbacks[16] int32 list item", -1},
    {"GenericCallbacks[17] stream list item", -1},
    {"GenericCallbacks[18] variant list item", -1},  // StaticCallbacks[5][0] in its place, below
    {"GenericCallbacks[19] string list item", -1},
    {"GenericCallbacks[20] string iterator step", 2},
    {"GenericCallbacks[21] Type list item", -1},
    {"GenericCallbacks[22] Person sequence item", -1},
    {"GenericCallbacks[23] Document sequence item", -1},
    {"GenericCallbacks[24] ChartMultilevelValue sequence item", -1},
    {"GenericCallbacks[25] ShapeBase sequence item", -1},
    {"GenericCallbacks[26] FontSourceBase sequence item", -1},
    {"GenericCallbacks[27] EditingLanguage sequence item", -1},
    {"GenericCallbacks[28] LoadOptions sequence item", -1},
    {"GenericCallbacks[29] PageRange sequence item", -1},
    {"GenericCallbacks[30] Cluster sequence item", -1},
    {"GenericCallbacks[31] FontFeature sequence item", -1},
    {"GenericCallbacks[32] Glyph sequence item", -1},
    {"GenericCallbacks[33] VariationAxisCoordinate sequence item", -1},
    {"GenericCallbacks[34] bool sequence item", -1},
    {"GenericCallbacks[35] date-time sequence item", -1},
    {"GenericCallbacks[36] double sequence item", -1},
    {"GenericCallbacks[37] int32 sequence item", -1},
    {"GenericCallbacks[38] stream sequence item", -1},
    {"GenericCallbacks[39] variant sequence item", -1},
    {"GenericCallbacks[40] string sequence item", -1},
    {"GenericCallbacks[41] Type sequence item", -1},
};
// The rows run from 0 to 41. The index inside each name is plain text, so it has to be kept equal
// to the row's position, or the error would name another callback. Rows 0 and 20, the iterator
// steps, fail with 2; the item rows fail with -1.
static_assert(sized(kElementAccessors, contract::kGenericCallbackCount));

// A record of the generic containers starts with its element accessor.
struct ElementRecord {
    CallbackEntry accessor;
};

// The variant list item is the runtime's own StaticCallbacks[5][0].
constexpr std::size_t kVariantListItem = 18;

// Left undefined, so that only the index-sequence form below can be used; any other argument is a
// compile error.
template <class Indexes>
struct ElementRecords;

// The records are written only by install_element_accessors, before the
// table is handed to .NET.
template <std::size_t... I>
struct ElementRecords<std::index_sequence<I...>> {
    static inline ElementRecord records[sizeof...(I)] = {
        {I == kVariantListItem ? reinterpret_cast<CallbackEntry>(static_cast<contract::ListGetItemFn>(&list_get_item))
                               : reinterpret_cast<CallbackEntry>(&missing_entry<kElementAccessors, I>)}...};
    // Holds the addresses of the records and not the functions, so the table can be const while
    // the accessors behind it change. Entry 5, for example, points to records[5] both before and
    // after an install, and only the accessor in that record differs.
    static inline const contract::GenericCallbacks table = {{&records[I]...}};
};
using GenericTable = ElementRecords<std::make_index_sequence<contract::kGenericCallbackCount>>;

// ---- PyToCsDispatchTable ----------------------------------------------------

constexpr MissingEntry kDispatchers[] = {
    {"PyToCsDispatchTable[0] IDocumentConverterPlugin.convert", 0},
    {"PyToCsDispatchTable[1] IDocumentConverterPlugin.convert_to_images", 0},
    {"PyToCsDispatchTable[2] IDocumentMergerPlugin.merge", 0},
    {"PyToCsDispatchTable[3] IDocumentProcessorPlugin.load", 0},
    {"PyToCsDispatchTable[4] IDocumentProcessorPlugin.append", 0},
    {"PyToCsDispatchTable[5] IDocumentProcessorPlugin.save", 0},
    {"PyToCsDispatchTable[6] IDocumentProcessorPlugin.to_pages", 0},
    {"PyToCsDispatchTable[7] IDocumentProcessorPlugin.set_text_watermark", 0},
    {"PyToCsDispatchTable[8] IDocumentProcessorPlugin.set_image_watermark", 0},
    {"PyToCsDispatchTable[9] IDocumentProcessorPlugin.to_document", 0},
    {"PyToCsDispatchTable[10] IDocumentReaderPlugin.read", 0},
    {"PyToCsDispatchTable[11] IHyphenationCallback.request_dictionary", 0},
    {"PyToCsDispatchTable[12] IIndexFilter.should_skip_index", 0},
    {"PyToCsDispatchTable[13] INodeChangingCallback.node_inserting", 0},
    {"PyToCsDispatchTable[14] INodeChangingCallback.node_inserted", 0},
    {"PyToCsDispatchTable[15] INodeChangingCallback.node_removing", 0},
    {"PyToCsDispatchTable[16] INodeChangingCallback.node_removed", 0},
    {"PyToCsDispatchTable[17] IRevisionCriteria.is_match", 0},
    {"PyToCsDispatchTable[18] IWarningCallback.warning", 0},
    {"PyToCsDispatchTable[19] IChartDataPoint.explosion (get)", 0},
    {"PyToCsDispatchTable[20] IChartDataPoint.explosion (set)", 0},
    {"PyToCsDispatchTable[21] IChartDataPoint.invert_if_negative (get)", 0},
    {"PyToCsDispatchTable[22] IChartDataPoint.invert_if_negative (set)", 0},
    {"PyToCsDispatchTable[23] IChartDataPoint.marker (get)", 0},
    {"PyToCsDispatchTable[24] IChartDataPoint.bubble_3d (get)", 0},
    {"PyToCsDispatchTable[25] IChartDataPoint.bubble_3d (set)", 0},
    {"PyToCsDispatchTable[26] IBarcodeGenerator.get_barcode_image", 0},
    {"PyToCsDispatchTable[27] IBarcodeGenerator.get_old_barcode_image", 0},
    {"PyToCsDispatchTable[28] IBibliographyStylesProvider.get_style", 0},
    {"PyToCsDispatchTable[29] IComparisonExpressionEvaluator.evaluate", 0},
    {"PyToCsDispatchTable[30] IFieldDatabaseProvider.get_query_result", 0},
    {"PyToCsDispatchTable[31] IFieldResultFormatter.format_numeric", 0},
    {"PyToCsDispatchTable[32] IFieldResultFormatter.format_date_time", 0},
    {"PyToCsDispatchTable[33] IFieldResultFormatter.format (first overload)", 0},
    {"PyToCsDispatchTable[34] IFieldResultFormatter.format (second overload)", 0},
    {"PyToCsDispatchTable[35] IFieldUpdatingCallback.field_updating", 0},
    {"PyToCsDispatchTable[36] IFieldUpdatingCallback.field_updated", 0},
    {"PyToCsDispatchTable[37] IFieldUpdatingProgressCallback.notify", 0},
    {"PyToCsDispatchTable[38] IFieldUserPromptRespondent.respond", 0},
    {"PyToCsDispatchTable[39] IPageLayoutCallback.notify", 0},
    {"PyToCsDispatchTable[40] IDocumentLoadingCallback.notify", 0},
    {"PyToCsDispatchTable[41] IResourceLoadingCallback.resource_loading", 0},
    {"PyToCsDispatchTable[42] IFieldMergingCallback.field_merging", 0},
    {"PyToCsDispatchTable[43] IFieldMergingCallback.image_field_merging", 0},
    {"PyToCsDispatchTable[44] IMailMergeCallback.tags_replaced", 0},
    {"PyToCsDispatchTable[45] IMailMergeDataSource.move_next", 0},
    {"PyToCsDispatchTable[46] IMailMergeDataSource.get_value", 0},
    {"PyToCsDispatchTable[47] IMailMergeDataSource.get_child_data_source", 0},
    {"PyToCsDispatchTable[48] IMailMergeDataSource.table_name (get)", 0},
    {"PyToCsDispatchTable[49] IMailMergeDataSourceRoot.get_data_source", 0},
    {"PyToCsDispatchTable[50] IStructuredDocumentTag.remove_self_only", 0},
    {"PyToCsDispatchTable[51] IStructuredDocumentTag.get_child_nodes", 0},
    {"PyToCsDispatchTable[52] IStructuredDocumentTag.is_multi_section (get)", 0},
    {"PyToCsDispatchTable[53] IStructuredDocumentTag.node (get)", 0},
    {"PyToCsDispatchTable[54] IStructuredDocumentTag.id (get)", 0},
    {"PyToCsDispatchTable[55] IStructuredDocumentTag.tag (get)", 0},
    {"PyToCsDispatchTable[56] IStructuredDocumentTag.tag (set)", 0},
    {"PyToCsDispatchTable[57] IStructuredDocumentTag.title (get)", 0},
    {"PyToCsDispatchTable[58] IStructuredDocumentTag.title (set)", 0},
    {"PyToCsDispatchTable[59] IStructuredDocumentTag.placeholder (get)", 0},
    {"PyToCsDispatchTable[60] IStructuredDocumentTag.placeholder_name (get)", 0},
    {"PyToCsDispatchTable[61] IStructuredDocumentTag.placeholder_name (set)", 0},
    {"PyToCsDispatchTable[62] IStructuredDocumentTag.appearance (get)", 0},
    {"PyToCsDispatchTable[63] IStructuredDocumentTag.appearance (set)", 0},
    {"PyToCsDispatchTable[64] IStructuredDocumentTag.is_showing_placeholder_text (get)", 0},
    {"PyToCsDispatchTable[65] IStructuredDocumentTag.is_showing_placeholder_text (set)", 0},
    {"PyToCsDispatchTable[66] IStructuredDocumentTag.level (get)", 0},
    {"PyToCsDispatchTable[67] IStructuredDocumentTag.sdt_type (get)", 0},
    {"PyToCsDispatchTable[68] IStructuredDocumentTag.lock_content_control (get)", 0},
    {"PyToCsDispatchTable[69] IStructuredDocumentTag.lock_content_control (set)", 0},
    {"PyToCsDispatchTable[70] IStructuredDocumentTag.lock_contents (get)", 0},
    {"PyToCsDispatchTable[71] IStructuredDocumentTag.lock_contents (set)", 0},
    {"PyToCsDispatchTable[72] IStructuredDocumentTag.color (get)", 0},
    {"PyToCsDispatchTable[73] IStructuredDocumentTag.color (set)", 0},
    {"PyToCsDispatchTable[74] IStructuredDocumentTag.xml_mapping (get)", 0},
    {"PyToCsDispatchTable[75] IStructuredDocumentTag.word_open_xml (get)", 0},
    {"PyToCsDispatchTable[76] IReplacingCallback.replacing", 0},
    {"PyToCsDispatchTable[77] ICssSavingCallback.css_saving", 0},
    {"PyToCsDispatchTable[78] IDocumentPartSavingCallback.document_part_saving", 0},
    {"PyToCsDispatchTable[79] IDocumentSavingCallback.notify", 0},
    {"PyToCsDispatchTable[80] IFontSavingCallback.font_saving", 0},
    {"PyToCsDispatchTable[81] IImageSavingCallback.image_saving", 0},
    {"PyToCsDispatchTable[82] IPageSavingCallback.page_saving", 0},
    {"PyToCsDispatchTable[83] IResourceSavingCallback.resource_saving", 0},
    {"PyToCsDispatchTable[84] ITextShaperFactory.get_text_shaper (first overload)", 0},
    {"PyToCsDispatchTable[85] ITextShaperFactory.get_text_shaper (second overload)", 0},
};
// The rows run from 0 to 85, and every one fails with 0, which reads as null, false or zero. A
// property that can be read and set takes two rows, such as 19 and 20 for explosion, and so does a
// method with two overloads, such as 33 and 34.
static_assert(sized(kDispatchers, contract::kDispatchEntryCount));

// The same pattern as ElementRecords, but with no record in between: the table holds the functions
// themselves.
template <class Indexes>
struct Dispatchers;

// Written only by install_dispatchers, before the table is handed to .NET.
template <std::size_t... I>
struct Dispatchers<std::index_sequence<I...>> {
    static inline contract::PyToCsDispatchTable table = {
        {reinterpret_cast<CallbackEntry>(&missing_entry<kDispatchers, I>)...}};
};
using DispatchTable = Dispatchers<std::make_index_sequence<contract::kDispatchEntryCount>>;

// Filled by position. obj_api_incref and release_object have the same signature, so swapping them
// would compile and turn every retain into a release.
const contract::ObjApiCallbacks kObjApiCallbacks = {
    obj_api_none,
    obj_api_incref,
    release_object,
    obj_api_intern,
};

// The order here is what numbers the sub-tables 0 to 8. Each array decays to a plain pointer, so
// its length is no longer known to the reader; the contract sizes asserted above stand in for it.
// The pointers all have the same type, so a wrong order would go unnoticed by the compiler.
const contract::StaticCallbacks kStaticCallbacks = {{
    kUnboxing,
    kBoxing,
    kBuffers,
    kIteration,
    kSizes,
    kListItems,
    kSequenceItems,
    kFileObject,
    kSiblingTypes,
}};

}  // namespace

// This and the next three return the address of static data: the same pointer on every call, valid
// as long as the module is loaded, and not to be freed.
const contract::ObjApiCallbacks* obj_api_callbacks() noexcept { return &kObjApiCallbacks; }
const contract::StaticCallbacks* static_callbacks() noexcept { return &kStaticCallbacks; }
// Const reaches only as far as the table of addresses; install_element_accessors still writes to
// the records it points to.
const contract::GenericCallbacks* generic_callbacks() noexcept { return &GenericTable::table; }
// Const for the receiver only. install_dispatchers writes to this same object, so the pointer
// shows whatever has been installed, whether it was taken before or after.
const contract::PyToCsDispatchTable* py_to_cs_dispatch_table() noexcept { return &DispatchTable::table; }

void install_dispatchers(const DispatcherRow* rows, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) DispatchTable::table.entries[rows[i].entry] = rows[i].dispatcher;
}

contract::CallbackEntry missing_dispatcher(int entry) noexcept { return missing_table<kDispatchers>(kDispatchers)[entry]; }

// Writes into the records, since the table itself is const. As with the dispatchers, an entry
// without a row keeps what it has, and the entry must be a valid index, here 0 to 41.
void install_element_accessors(const AccessorRow* rows, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        // A row for entry 18 is passed over without an error, so the variant list item stays
        // list_get_item whatever the bindings supply. Its sequence counterpart, entry 39, is
        // installed like the others. The cast is there because the entry is compared as an int.
        if (rows[i].entry != static_cast<int>(kVariantListItem))
            GenericTable::records[rows[i].entry].accessor = rows[i].accessor;
    }
}

}  // namespace inkmere::runtime
