// The calling shapes of the dispatch table entries through which .NET calls
// a Python implementation of a callback interface. Every dispatcher takes
// the implementation first, then the method's .NET arguments in declaration
// order, then (for methods with a result) the result location, and last the
// caller's DispatchOut record; it returns 1 when done and 0 with a Python
// error pending. Every reference the dispatcher makes (arguments, then the
// return value) is left in the record's slots, in order, for .NET to release.
// The return value's slot may hold it in a tuple, beside what keeps the
// handles handed back alive; either way the slot keeps both until released.
#pragma once

#include <cstdint>

#include "inkmere/contract/values.h"

namespace inkmere::contract {

// One slot per argument, then one for the return value. .NET zeroes the
// record before the call; unwritten slots stay null.
template <int N>
struct DispatchOut {
    PyObject* slots[N];
};

// What .NET passes, by the kind of the argument: a stream as the address of
// its ObjectRef (kind 0 a .NET stream handle, kind 2 a lent Python object,
// kind 6 a Python reference handed over with it); a class or array as its
// handle; a text as a new str reference (null with a Python error pending
// when .NET could not build it); an int by value. The dispatcher takes every
// argument over, the ones it never got to included.

// Entry 0 (IDocumentConverterPlugin.convert).
using DispatchConvertFn = int32_t (*)(PyObject* impl, const ObjectRef* input_stream, NetHandle load_options,
                                      const ObjectRef* output_stream, NetHandle save_options, DispatchOut<5>* out);
// Entry 1 (IDocumentConverterPlugin.convert_to_images): the array of streams
// into *result.
using DispatchConvertToImagesFn = int32_t (*)(PyObject* impl, const ObjectRef* input_stream, NetHandle load_options,
                                              NetHandle save_options, ObjectRef* result, DispatchOut<4>* out);
// Entries 2 (IDocumentMergerPlugin.merge: the output stream and two arrays)
// and 10 (IDocumentReaderPlugin.read: the source, load options, document).
using DispatchStreamHandleHandleFn = int32_t (*)(PyObject* impl, const ObjectRef* stream, NetHandle first,
                                                 NetHandle second, DispatchOut<4>* out);
// Entries 3 to 5 and 8 (IDocumentProcessorPlugin.load, append, save,
// set_image_watermark): a stream and an options object.
using DispatchStreamHandleFn = int32_t (*)(PyObject* impl, const ObjectRef* stream, NetHandle options,
                                           DispatchOut<3>* out);
// Entry 6 (IDocumentProcessorPlugin.to_pages): the array of streams into *result.
using DispatchToPagesFn = int32_t (*)(PyObject* impl, NetHandle save_options, ObjectRef* result, DispatchOut<2>* out);
// Entry 7 (IDocumentProcessorPlugin.set_text_watermark).
using DispatchTextHandleFn = int32_t (*)(PyObject* impl, PyObject* text, NetHandle options, DispatchOut<3>* out);
// Entry 9 (IDocumentProcessorPlugin.to_document): the document handle into *result.
using DispatchToDocumentFn = int32_t (*)(PyObject* impl, NetHandle* result, DispatchOut<1>* out);
// Entry 11 (IHyphenationCallback.request_dictionary).
using DispatchTextFn = int32_t (*)(PyObject* impl, PyObject* text, DispatchOut<2>* out);
// Entry 12 (IIndexFilter.should_skip_index): 0 or 1 into *result.
using DispatchIntToBoolFn = int32_t (*)(PyObject* impl, int32_t index, int32_t* result, DispatchOut<2>* out);

// Entries 13 to 16 (INodeChangingCallback) and 18 (IWarningCallback): one
// object argument, no result.
using DispatchHandleFn = int32_t (*)(PyObject* impl, NetHandle arg, DispatchOut<2>* out);
// Entry 17 (IRevisionCriteria.is_match): one object argument, a bool result.
using DispatchHandleToBoolFn = int32_t (*)(PyObject* impl, NetHandle arg, int32_t* result, DispatchOut<2>* out);
// Entry 41 (IResourceLoadingCallback.resource_loading): one object argument,
// an enumeration result written as its 32-bit value. Entry 40
// (IDocumentLoadingCallback.notify) and entry 39 (IPageLayoutCallback.notify)
// have the shape of DispatchHandleFn.
using DispatchHandleToInt32Fn = int32_t (*)(PyObject* impl, NetHandle arg, int32_t* result, DispatchOut<2>* out);
// Entries 77 to 83 (the saving callbacks: css_saving, document_part_saving,
// notify, font_saving, image_saving, page_saving, resource_saving) have the
// shape of DispatchHandleFn.

// Entries 84 and 85 (ITextShaperFactory.get_text_shaper): a font path, or a
// font id and its data (a bytes object), and a face index; the shaper into
// *result as a reference.
using DispatchTextShaperByPathFn = int32_t (*)(PyObject* impl, PyObject* font_path, int32_t face_index,
                                               ObjectRef* result, DispatchOut<3>* out);
using DispatchTextShaperByDataFn = int32_t (*)(PyObject* impl, PyObject* font_id, PyObject* font_data,
                                               int32_t face_index, ObjectRef* result, DispatchOut<4>* out);

// The field callbacks. A double and an enumeration come by value, a
// date-time as a new datetime.datetime reference (as a text is); a stream
// result is written to an ObjectRef, a text result to a PyStrView that
// points into the result kept in the last slot.
// Entries 26 and 27 (IBarcodeGenerator.get_barcode_image, get_old_barcode_image).
using DispatchHandleToStreamFn = int32_t (*)(PyObject* impl, NetHandle parameters, ObjectRef* result,
                                             DispatchOut<2>* out);
// Entry 28 (IBibliographyStylesProvider.get_style).
using DispatchTextToStreamFn = int32_t (*)(PyObject* impl, PyObject* style_file_name, ObjectRef* result,
                                           DispatchOut<2>* out);
// Entry 29 (IComparisonExpressionEvaluator.evaluate): the result's handle into *result.
using DispatchEvaluateFn = int32_t (*)(PyObject* impl, NetHandle field, NetHandle expression, NetHandle* result,
                                       DispatchOut<3>* out);
// Entry 30 (IFieldDatabaseProvider.get_query_result): the table's handle into *result.
using DispatchQueryResultFn = int32_t (*)(PyObject* impl, PyObject* file_name, PyObject* connection, PyObject* query,
                                          NetHandle field, NetHandle* result, DispatchOut<5>* out);
// Entry 31 (IFieldResultFormatter.format_numeric).
using DispatchFormatNumericFn = int32_t (*)(PyObject* impl, double value, PyObject* format, PyStrView* result,
                                            DispatchOut<3>* out);
// Entry 32 (IFieldResultFormatter.format_date_time).
using DispatchFormatDateTimeFn = int32_t (*)(PyObject* impl, PyObject* value, PyObject* format, int32_t calendar_type,
                                             PyStrView* result, DispatchOut<4>* out);
// Entry 33 (IFieldResultFormatter.format with a text value).
using DispatchFormatTextFn = int32_t (*)(PyObject* impl, PyObject* value, int32_t format, PyStrView* result,
                                         DispatchOut<3>* out);
// Entry 34 (IFieldResultFormatter.format with a number).
using DispatchFormatNumberFn = int32_t (*)(PyObject* impl, double value, int32_t format, PyStrView* result,
                                           DispatchOut<3>* out);
// Entries 35 to 37 (IFieldUpdatingCallback.field_updating, field_updated;
// IFieldUpdatingProgressCallback.notify) have the shape of DispatchHandleFn.
// Entry 38 (IFieldUserPromptRespondent.respond).
using DispatchRespondFn = int32_t (*)(PyObject* impl, PyObject* prompt_text, PyObject* default_response,
                                      PyStrView* result, DispatchOut<3>* out);

// The mail-merge callbacks. Entries 42 and 43 (IFieldMergingCallback.field_merging,
// image_field_merging) have the shape of DispatchHandleFn.
// Entry 44 (IMailMergeCallback.tags_replaced).
using DispatchNoArgsFn = int32_t (*)(PyObject* impl, DispatchOut<1>* out);
// Entry 45 (IMailMergeDataSource.move_next): 0 or 1 into *result.
using DispatchToBoolFn = int32_t (*)(PyObject* impl, int32_t* result, DispatchOut<1>* out);
// Entry 46 (IMailMergeDataSource.get_value): the field name; the value the
// implementation left in element 0 of its list into *value as a variant
// (kept alive by the list in slot 1), then the found flag into *result.
using DispatchGetValueFn = int32_t (*)(PyObject* impl, PyObject* field_name, ObjectRef* value, int32_t* result,
                                       DispatchOut<3>* out);
// Entries 47 and 49 (IMailMergeDataSource.get_child_data_source,
// IMailMergeDataSourceRoot.get_data_source): a table name; the data source
// into *result as a reference (a Python one lent, null for None).
using DispatchTextToRefFn = int32_t (*)(PyObject* impl, PyObject* table_name, ObjectRef* result, DispatchOut<2>* out);
// Entry 48 (IMailMergeDataSource.table_name): a view into the str kept in
// the slot, as DispatchGetTextFn.
// Entry 76 (IReplacingCallback.replacing): the ReplacingArgs handle; the
// ReplaceAction into *result, as DispatchHandleToInt32Fn.

// Entries 50 and 51 (IStructuredDocumentTag's methods). Each record has
// one slot per argument and one for the result.
// Entry 50 (remove_self_only).
using DispatchSdtRemoveSelfOnlyFn = int32_t (*)(PyObject* impl, DispatchOut<1>* out);
// Entry 51 (get_child_nodes): a node type and a flag; the collection's handle into *result.
using DispatchSdtGetChildNodesFn = int32_t (*)(PyObject* impl, int32_t node_type, int32_t is_deep, NetHandle* result,
                                               DispatchOut<3>* out);

// The abstract properties of callback interfaces: entries 19 to 25
// (IChartDataPoint) and 52 to 75 (IStructuredDocumentTag). A getter's entry
// reads the attribute into *result, a setter's builds the Python value from
// .NET's and assigns it; the one slot holds the value read or built.
// A flag, an int or an enumeration value into *result: entries 19, 21, 24,
// 52, 54, 62, 64, 66, 67, 68 and 70.
using DispatchGetInt32Fn = int32_t (*)(PyObject* impl, int32_t* result, DispatchOut<1>* out);
// A handle into *result, valid while the slot's object lives: entries 23
// (marker), 53, 59 and 74 (node, placeholder, xml_mapping).
using DispatchGetHandleFn = int32_t (*)(PyObject* impl, NetHandle* result, DispatchOut<1>* out);
// A view into the str kept in the slot: entries 55, 57, 60 and 75 (tag,
// title, placeholder_name, word_open_xml).
using DispatchGetTextFn = int32_t (*)(PyObject* impl, PyStrView* result, DispatchOut<1>* out);
// The sibling Color as a reference: entry 72 (color).
using DispatchGetRefFn = int32_t (*)(PyObject* impl, ObjectRef* result, DispatchOut<1>* out);
// The new text as a str .NET built (None for a null .NET string; null only
// with a Python error pending): entries 56, 58 and 61.
using DispatchSetTextFn = int32_t (*)(PyObject* impl, PyObject* value, DispatchOut<1>* out);
// An enumeration value or a flag: entries 20, 22, 25, 63, 65, 69 and 71.
using DispatchSetInt32Fn = int32_t (*)(PyObject* impl, int32_t value, DispatchOut<1>* out);
// The Color's handle, taken over: entry 73 (color).
using DispatchSetHandleFn = int32_t (*)(PyObject* impl, NetHandle value, DispatchOut<1>* out);

enum DispatchEntry : int {
    kDispatchConvert = 0,
    kDispatchConvertToImages = 1,
    kDispatchMerge = 2,
    kDispatchLoad = 3,
    kDispatchAppend = 4,
    kDispatchSave = 5,
    kDispatchToPages = 6,
    kDispatchSetTextWatermark = 7,
    kDispatchSetImageWatermark = 8,
    kDispatchToDocument = 9,
    kDispatchRead = 10,
    kDispatchRequestDictionary = 11,
    kDispatchShouldSkipIndex = 12,
    kDispatchNodeInserting = 13,
    kDispatchNodeInserted = 14,
    kDispatchNodeRemoving = 15,
    kDispatchNodeRemoved = 16,
    kDispatchIsMatch = 17,
    kDispatchWarning = 18,
    kDispatchGetExplosion = 19,
    kDispatchSetExplosion = 20,
    kDispatchGetInvertIfNegative = 21,
    kDispatchSetInvertIfNegative = 22,
    kDispatchGetMarker = 23,
    kDispatchGetBubble3D = 24,
    kDispatchSetBubble3D = 25,
    kDispatchGetBarcodeImage = 26,
    kDispatchGetOldBarcodeImage = 27,
    kDispatchGetStyle = 28,
    kDispatchEvaluate = 29,
    kDispatchGetQueryResult = 30,
    kDispatchFormatNumeric = 31,
    kDispatchFormatDateTime = 32,
    kDispatchFormatText = 33,
    kDispatchFormatNumber = 34,
    kDispatchFieldUpdating = 35,
    kDispatchFieldUpdated = 36,
    kDispatchFieldUpdatingProgress = 37,
    kDispatchRespond = 38,
    kDispatchPageLayout = 39,
    kDispatchDocumentLoading = 40,
    kDispatchResourceLoading = 41,
    kDispatchFieldMerging = 42,
    kDispatchImageFieldMerging = 43,
    kDispatchTagsReplaced = 44,
    kDispatchMoveNext = 45,
    kDispatchGetValue = 46,
    kDispatchGetChildDataSource = 47,
    kDispatchGetTableName = 48,
    kDispatchGetDataSource = 49,
    kDispatchSdtRemoveSelfOnly = 50,
    kDispatchSdtGetChildNodes = 51,
    kDispatchSdtGetWordOpenXml = 75,
    kDispatchReplacing = 76,
    kDispatchCssSaving = 77,
    kDispatchDocumentPartSaving = 78,
    kDispatchDocumentSaving = 79,
    kDispatchFontSaving = 80,
    kDispatchImageSaving = 81,
    kDispatchPageSaving = 82,
    kDispatchResourceSaving = 83,
    kDispatchTextShaperByPath = 84,
    kDispatchTextShaperByData = 85,
};

}  // namespace inkmere::contract
