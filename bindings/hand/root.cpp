/*
 * Defines the two clone entry points over one template, which hands call_method_on a single
 * overload list whose entries name different type tables: T's own and Node_T's.
 */
#include "bindgen/classes.h"
#include "bindings/hand/hand.h"
#include "bindings/templates/calls.h"
#include "bindings/templates/classes.h"

namespace inkmere::bindings::hand {
namespace {

constexpr const char* kNoKeywords[] = {nullptr};
constexpr const char* kCloneKeywords[] = {"is_clone_children", nullptr};

template <class T>
PyObject* clone(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    // The T entry accepts no keywords and wraps its result as a T; the Node_T entry takes
    // is_clone_children as a BoolP and wraps its result as a Node_T.
    return call_method_on<
        On<T, Overload<member_slot<T>("call_000_Clone"), kNoKeywords, HandleR<wrap_class<T>>>>,
        On<Node_T, Overload<member_slot<Node_T>("call_000_Clone"), kCloneKeywords, HandleR<wrap_class<Node_T>>, BoolP>>>(
        self, args, kwargs);
}

}  // namespace

PyObject* hand_Document_clone(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    return clone<Document_T>(self, args, kwargs);
}

PyObject* hand_Section_clone(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    return clone<Section_T>(self, args, kwargs);
}

}  // namespace inkmere::bindings::hand
