// The callback tables. ObjApiCallbacks is complete; the entries of the other
// tables are stand-ins until their owners land: each fails cleanly with a
// RuntimeError naming the missing callback and returns its entry's failure
// value. They are called by .NET with the entry's real arguments, which a
// stand-in ignores; the failure value is returned in the full integer
// register, so it reads right as int32, int64, bool or pointer.
#include "runtime/callbacks/tables.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "runtime/callbacks/builders.h"
#include "runtime/core/python.h"

namespace inkmere::runtime {
namespace {

using contract::CallbackEntry;

struct MissingEntry {
    const char* name;
    int64_t failure;
};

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

constexpr MissingEntry kUnboxing[] = {
    {"StaticCallbacks[0][0] unbox_str", 0},        {"StaticCallbacks[0][1] unbox_bool", -1},
    {"StaticCallbacks[0][2] unbox_int", 0},        {"StaticCallbacks[0][3] unbox_double", 0},
    {"StaticCallbacks[0][4] unbox_decimal", 0},    {"StaticCallbacks[0][5] unbox_decimal_tuple", 0},
    {"StaticCallbacks[0][6] unbox_datetime", 0},   {"StaticCallbacks[0][7] unbox_date", 0},
    {"StaticCallbacks[0][8] unbox_time", 0},       {"StaticCallbacks[0][9] unbox_timedelta", 0},
    {"StaticCallbacks[0][10] unbox_uuid", 0},
};
constexpr MissingEntry kBoxing[] = {
    {"StaticCallbacks[1][0] box_Object", 0},          {"StaticCallbacks[1][1] box_bool", 0},
    {"StaticCallbacks[1][2] box_int32", 0},           {"StaticCallbacks[1][3] box_uint32", 0},
    {"StaticCallbacks[1][4] box_int64", 0},           {"StaticCallbacks[1][5] box_uint64", 0},
    {"StaticCallbacks[1][6] box_double", 0},          {"StaticCallbacks[1][7] box_decimal", 0},
    {"StaticCallbacks[1][8] box_datetime", 0},        {"StaticCallbacks[1][9] box_datetime_offset", 0},
    {"StaticCallbacks[1][10] box_timespan", 0},       {"StaticCallbacks[1][11] box_timezone", 0},
    {"StaticCallbacks[1][12] box_guid", 0},           {"StaticCallbacks[1][13] box_char", 0},
    {"StaticCallbacks[1][14] box_int32_array", 0},
};
constexpr MissingEntry kBuffers[] = {
    {"StaticCallbacks[2][0] buffer_size", 0},
    {"StaticCallbacks[2][1] buffer_zero", 0},
    {"StaticCallbacks[2][2] buffer_acquire", 0},
    {"StaticCallbacks[2][3] buffer_release", 0},
};
constexpr MissingEntry kIteration[] = {
    {"StaticCallbacks[3][0] iterator_next", 2},
};
constexpr MissingEntry kSizes[] = {
    {"StaticCallbacks[4][0] list_size", -1},    {"StaticCallbacks[4][1] list_pop", -1},
    {"StaticCallbacks[4][2] list_clear", -1},   {"StaticCallbacks[4][3] sequence_size", -1},
    {"StaticCallbacks[4][4] get_iterator", 0},  {"StaticCallbacks[4][5] object_size", -1},
    {"StaticCallbacks[4][6] utf16_of_str", 0},
};
constexpr MissingEntry kListItems[] = {
    {"StaticCallbacks[5][0] list_get_item", -1}, {"StaticCallbacks[5][1] list_set_item", -1},
    {"StaticCallbacks[5][2] list_append", -1},   {"StaticCallbacks[5][3] list_insert", -1},
    {"StaticCallbacks[5][4] list_remove", -1},   {"StaticCallbacks[5][5] list_contains", -1},
    {"StaticCallbacks[5][6] list_index", -2},
};
constexpr MissingEntry kSequenceItems[] = {
    {"StaticCallbacks[6][0] sequence_get_item", -1},
    {"StaticCallbacks[6][1] sequence_contains", -1},
    {"StaticCallbacks[6][2] sequence_index", -2},
};
constexpr MissingEntry kFileObject[] = {
    {"StaticCallbacks[7][0] file_stream_write", -1},      {"StaticCallbacks[7][1] file_stream_write_byte", -1},
    {"StaticCallbacks[7][2] file_stream_read", -1},       {"StaticCallbacks[7][3] file_stream_read_byte", -2},
    {"StaticCallbacks[7][4] file_stream_seek", -1},       {"StaticCallbacks[7][5] file_stream_set_length", -1},
    {"StaticCallbacks[7][6] file_stream_flush", -1},      {"StaticCallbacks[7][7] file_stream_close", 0},
    {"StaticCallbacks[7][8] file_stream_can_read", -1},   {"StaticCallbacks[7][9] file_stream_can_write", -1},
    {"StaticCallbacks[7][10] file_stream_can_seek", -1},  {"StaticCallbacks[7][11] file_stream_position", -1},
    {"StaticCallbacks[7][12] file_stream_length", -1},
};
constexpr MissingEntry kSiblingTypes[] = {
    {"StaticCallbacks[8][0] extra_bind_handle", 0},
    {"StaticCallbacks[8][1] extra_tie_handle", 0},
    {"StaticCallbacks[8][2] ref_to_imported_type", 0},
    {"StaticCallbacks[8][3] call_imported_type", 0},
};

template <std::size_t N>
constexpr bool sized(const MissingEntry (&)[N], int expected) {
    return static_cast<int>(N) == expected;
}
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
    {"GenericCallbacks[18] variant list item", -1},  // replaced by StaticCallbacks[5][0] below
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
static_assert(sized(kElementAccessors, contract::kGenericCallbackCount));

// A record of the generic containers starts with its element accessor.
struct ElementRecord {
    CallbackEntry accessor;
};

// The variant list item is the runtime's own StaticCallbacks[5][0].
constexpr std::size_t kVariantListItem = 18;

template <class Indexes>
struct ElementRecords;

template <std::size_t... I>
struct ElementRecords<std::index_sequence<I...>> {
    static inline const ElementRecord records[sizeof...(I)] = {
        {I == kVariantListItem ? reinterpret_cast<CallbackEntry>(&missing_entry<kListItems, 0>)
                               : reinterpret_cast<CallbackEntry>(&missing_entry<kElementAccessors, I>)}...};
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
static_assert(sized(kDispatchers, contract::kDispatchEntryCount));

template <class Indexes>
struct Dispatchers;

template <std::size_t... I>
struct Dispatchers<std::index_sequence<I...>> {
    static inline const contract::PyToCsDispatchTable table = {
        {reinterpret_cast<CallbackEntry>(&missing_entry<kDispatchers, I>)...}};
};
using DispatchTable = Dispatchers<std::make_index_sequence<contract::kDispatchEntryCount>>;

const contract::ObjApiCallbacks kObjApiCallbacks = {
    obj_api_none,
    obj_api_incref,
    release_object,
    obj_api_intern,
};

const contract::StaticCallbacks kStaticCallbacks = {{
    missing_table<kUnboxing>(kUnboxing),
    missing_table<kBoxing>(kBoxing),
    missing_table<kBuffers>(kBuffers),
    missing_table<kIteration>(kIteration),
    missing_table<kSizes>(kSizes),
    missing_table<kListItems>(kListItems),
    missing_table<kSequenceItems>(kSequenceItems),
    missing_table<kFileObject>(kFileObject),
    missing_table<kSiblingTypes>(kSiblingTypes),
}};

}  // namespace

const contract::ObjApiCallbacks* obj_api_callbacks() noexcept { return &kObjApiCallbacks; }
const contract::StaticCallbacks* static_callbacks() noexcept { return &kStaticCallbacks; }
const contract::GenericCallbacks* generic_callbacks() noexcept { return &GenericTable::table; }
const contract::PyToCsDispatchTable* py_to_cs_dispatch_table() noexcept { return &DispatchTable::table; }

}  // namespace inkmere::runtime
