// The stand-in's .NET collections: a vector of elements, each a copied value,
// a .NET object, or a Python object kept with a reference of its own, and
// enumerators over any such collection. The interop class members of the
// collection, list, array and enumerator classes work on these objects.
//
// Control surface (tests, through ctypes.PyDLL; collections.cpp):
//   void* standin_new_collection(PyObject* iterable, const char* kind)
//          a live handle to a new collection of the iterable's items (taken
//          through the registered iteration callbacks); kind "collection"
//          (ICollection), "list" (IList), "arraylist", "array", "collectionbase",
//          "readonlycollectionbase", "enumerable", "disposable", or
//          "enumerator" (a handle to an enumerator over the items); null with
//          a Python error set
//   int standin_collection_faults(void* handle, int count_delta, int fail_move_next_at, int flags)
//          flags: 1 MoveNext fails silently (no error set), 2 null enumerator,
//          4 lend the Python iterator given by standin_lend_iterator
//   int standin_lend_iterator(void* handle, PyObject* iterable)
//          GetEnumerator lends (kind 2) an iterator of the iterable from now on
//   void* standin_new_handle_to(void* handle)   a second live handle to the same object
//   int standin_collection_size(void* handle)   the true element count (-1 not a collection)
//   PyObject* standin_collection_item(void* handle, int index)   the element now, a new reference
//   int standin_collection_disposed(void* handle)      times Dispose reached it (-1 not a collection)
// A handle to an enumerator stands for the collection it enumerates.
//   long long standin_call_count(const char* member)   see call_count
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interop.h"

namespace standin::interop {

// One element. Texts and bytes are copied; a Python object that is stored is
// kept with its own reference (released with the element).
class Element {
public:
    enum class Kind { kNone, kBool, kInt, kFloat, kStr, kBytes, kObject, kPython };

    Element() noexcept = default;
    Element(const Element& other) noexcept;
    Element& operator=(const Element& other) noexcept;
    Element(Element&& other) noexcept;
    Element& operator=(Element&& other) noexcept;
    ~Element();

    // From a variant reference (what convert_variant built, or a handle kind):
    // None, bool, int (64-bit), float, str and bytes-like are copied, a handle
    // becomes its .NET object, anything else is kept as the Python object.
    // False with a Python error set when a callback failed.
    static bool from_ref(const ObjectRef& ref, Element& out) noexcept;
    static Element of_object(ObjectPtr object) noexcept;
    static Element of_int(int64_t value) noexcept;
    static Element of_text(std::u16string text) noexcept;
    static Element of_bool(bool value) noexcept;
    static Element of_real(double value) noexcept;
    static Element of_bytes(const uint8_t* data, std::size_t length);  // throws std::bad_alloc
    // The Python object itself, kept with a reference of its own (None for null).
    static Element of_python(PyObject* object) noexcept;

    // A new Python object for the element (a .NET object boxed through
    // [1][0] with a new handle); null with a Python error set.
    PyObject* to_python() const noexcept;

    // .NET Equals: values by value (int and float numerically, bool only with
    // bool), objects and kept Python objects by identity.
    bool equals(const Element& other) const noexcept;

    Kind kind() const noexcept { return kind_; }
    int64_t integer() const noexcept { return integer_; }  // kBool, kInt
    double real() const noexcept { return real_; }         // kFloat
    const std::u16string& text() const noexcept { return text_; }  // kStr
    const ObjectPtr& object() const noexcept { return object_; }
    PyObject* python() const noexcept { return python_; }

private:
    Kind kind_ = Kind::kNone;
    int64_t integer_ = 0;
    double real_ = 0;
    std::u16string text_;
    std::vector<uint8_t> bytes_;
    ObjectPtr object_;
    PyObject* python_ = nullptr;  // kPython: owned
};

// Test faults a collection can be made with.
struct CollectionFaults {
    int32_t count_delta = 0;            // SqLength reports the true count plus this
    int32_t fail_move_next_at = -1;     // MoveNext at this position raises (no item)
    bool fail_silently = false;         // ... with status -1 and no error set
    bool null_enumerator = false;       // GetEnumerator hands out a null handle
    bool lend_python_iterator = false;  // GetEnumerator lends a Python iterator (kind 2)
};

// A .NET collection (ICollection, IList, ArrayList, Array, IEnumerable,
// IDisposable all share it; the type name says which).
class Collection : public NetObject {
public:
    explicit Collection(std::string type_name) : NetObject(std::move(type_name)) {}
    ~Collection() override;

    // Brings `items` up to date before they are read (an enumerator made now,
    // SqLength, SqContains, CountOf, the control functions), for a collection
    // that keeps its entries in a form of its own and makes the elements only
    // when they are read. False with the .NET exception raised.
    virtual bool refresh_items() noexcept { return true; }

    std::vector<Element> items;
    CollectionFaults faults;
    uint64_t version = 0;    // bumped by every change; enumerators check it
    int32_t disposed = 0;    // times ObjectHost.Dispose reached it
    PyObject* lent_iterator = nullptr;  // owned; what lend_python_iterator lends
};
using CollectionPtr = std::shared_ptr<Collection>;

// The collection behind a member's instance handle; null (with the .NET
// exception raised, as self_object) for a null, dead or foreign handle.
CollectionPtr self_collection(NetHandle self) noexcept;

// An enumerator over a collection: position before the first element.
class Enumerator : public NetObject {
public:
    explicit Enumerator(CollectionPtr source);
    CollectionPtr source;
    std::size_t position = 0;
    uint64_t version;
};

// The GetEnumerator faults of a collection: true when one applies, with
// *out left null or lending the Python iterator and *status the answer.
bool enumerator_fault(const Collection& collection, ObjectRef* out, int32_t* status) noexcept;

// MoveNext on an enumerator object: 0 with a new reference in *item, 1 at
// the end, -1 with a Python error set (also for a changed collection).
int32_t enumerator_move_next(Enumerator& enumerator, PyObject** item) noexcept;

// A new collection of the type named, holding the items of the iterable
// (taken through the registered iteration callbacks; none for null); null
// with a Python error set.
CollectionPtr collection_of_items(PyObject* iterable, const std::string& type_name) noexcept;

// Counters of the members called since start, by name ("GetEnumerator",
// "MoveNext", "Dispose", "SqGetItem", ...), for tests that check which path ran.
void count_call(const char* member) noexcept;
int64_t call_count(const char* member) noexcept;


}  // namespace standin::interop
