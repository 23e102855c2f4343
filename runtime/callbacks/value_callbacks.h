// The value callbacks of StaticCallbacks sub-tables [0] to [6] that are not
// date, time or decimal operations (those are in runtime/convert/). Shapes and
// ownership as contract/static_callbacks.h gives them.
#pragma once

#include "runtime/core/python.h"

#include <cstdint>

#include "inkmere/contract/static_callbacks.h"

namespace inkmere::runtime {

// [0] unboxing
int32_t unbox_str(PyObject* str, contract::PyStrView* out) noexcept;
int32_t unbox_bool(PyObject* object) noexcept;
int32_t unbox_int(PyObject* object, int64_t* out) noexcept;
int32_t unbox_double(PyObject* object, double* out) noexcept;
void unbox_uuid(PyObject* uuid, contract::NetGuid* out) noexcept;

// [1] boxing
PyObject* box_bool(int32_t value) noexcept;
PyObject* box_int32(int32_t value) noexcept;
PyObject* box_uint32(uint32_t value) noexcept;
PyObject* box_int64(int64_t value) noexcept;
PyObject* box_uint64(uint64_t value) noexcept;
PyObject* box_double(double value) noexcept;
PyObject* box_guid(const uint8_t* bytes_le) noexcept;
PyObject* box_char(uint16_t code_unit) noexcept;  // a lone surrogate stays a code point
PyObject* box_int32_array(const int32_t* count_then_values) noexcept;

// [2] byte buffers
int32_t buffer_size() noexcept;
void buffer_zero(void* record) noexcept;
int32_t buffer_acquire(PyObject* object, contract::BytesView* view) noexcept;
void buffer_release(void* record) noexcept;

// [3] iteration
int32_t iterator_next(PyObject* iterator, PyObject** item, contract::ObjectRef* out) noexcept;

// [4] sizes and whole-list operations
int32_t list_size(PyObject* list) noexcept;
int32_t list_pop(PyObject* object, int32_t index) noexcept;
int32_t list_clear(PyObject* object) noexcept;
int32_t sequence_size(PyObject* object) noexcept;
PyObject* get_iterator(PyObject* object) noexcept;
int32_t object_size(PyObject* object) noexcept;
int32_t utf16_of_str(PyObject* str, PyObject** owner, int32_t* count, const char16_t** units) noexcept;

// [5] list items; `value` is consumed on every path
int32_t list_get_item(PyObject* list, int32_t index, contract::ObjectRef* out) noexcept;
// After an item of a list lent to .NET was converted without a reference
// passing on: true when the list still holds it at the index (keeping it
// alive while .NET reads it), else false with RuntimeError "list changed
// while its item was read".
bool list_still_holds(PyObject* list, Py_ssize_t index, PyObject* item) noexcept;
int32_t list_set_item(PyObject* list, int32_t index, PyObject* value) noexcept;
int32_t list_append(PyObject* list, PyObject* value) noexcept;
int32_t list_insert(PyObject* list, int32_t index, PyObject* value) noexcept;
int32_t list_remove(PyObject* object, PyObject* value) noexcept;
int32_t list_contains(PyObject* object, PyObject* value) noexcept;
int32_t list_index(PyObject* object, PyObject* value) noexcept;

// [6] sequence items; `value` is consumed on every path
int32_t sequence_get_item(PyObject* sequence, int32_t index, contract::ObjectRef* out) noexcept;
int32_t sequence_contains(PyObject* sequence, PyObject* value) noexcept;
int32_t sequence_index(PyObject* sequence, PyObject* value) noexcept;

}  // namespace inkmere::runtime
