// The stand-in's document model: what the wrapper classes' members work on.
// Small but real on the main road (a tree of sections, bodies, paragraphs
// and runs, a builder, plain-text load and save, callbacks into Python);
// every other member answers through `invoke` with a neutral result.
//
// Every model object keeps the values its setters received (a property bag):
// a setter that has no implementation of its own stores the value under the
// property's .NET name, and the getter gives it back in the form of its
// result kind. Model code reads the same bag ("Bold", "WarningCallback").
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classes.h"
#include "interop.h"

namespace standin::interop::model {

namespace c = inkmere::contract;

// ---- Python references ----------------------------------------------------------

// One reference to a Python object that the model keeps beyond a call,
// released through the registered object callbacks.
class PyRef {
public:
    PyRef() noexcept = default;
    static PyRef keep(PyObject* object) noexcept;   // takes a new reference
    static PyRef adopt(PyObject* object) noexcept;  // takes over a reference given with ownership
    PyRef(const PyRef& other) noexcept;
    PyRef& operator=(const PyRef& other) noexcept;
    PyRef(PyRef&& other) noexcept;
    PyRef& operator=(PyRef&& other) noexcept;
    ~PyRef();

    PyObject* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    void reset() noexcept;

    static int64_t live() noexcept;  // references the model holds now

private:
    PyObject* object_ = nullptr;
};

// ---- values ---------------------------------------------------------------------------

// A value as a setter received it: a number, a copied text or byte string,
// a .NET object, or a Python object kept with a reference of its own.
struct Value {
    enum class Kind : uint8_t { kNone, kInt, kReal, kText, kBytes, kObject, kPython };
    Kind kind = Kind::kNone;
    int64_t integer = 0;
    double real = 0;
    std::u16string text;
    std::vector<uint8_t> bytes;
    ObjectPtr object;
    PyRef python;

    static Value of_int(int64_t v) {
        Value x;
        x.kind = Kind::kInt;
        x.integer = v;
        return x;
    }
    static Value of_real(double v) {
        Value x;
        x.kind = Kind::kReal;
        x.real = v;
        return x;
    }
    static Value of_text(std::u16string v) {
        Value x;
        x.kind = Kind::kText;
        x.text = std::move(v);
        return x;
    }
    static Value of_object(ObjectPtr v) {
        Value x;
        x.kind = v ? Kind::kObject : Kind::kNone;
        x.object = std::move(v);
        return x;
    }

    // The argument as a value; a Python object lent for the call is kept.
    static Value of_arg(const Arg& arg);
    bool equals(const Value& other) const noexcept;
    int64_t as_int() const noexcept;
    double as_real() const noexcept;
};

// Defaults of the properties that nobody set, by .NET property name.
using DefaultsFn = bool (*)(std::string_view name, Value& out);

class PropertyBag {
public:
    explicit PropertyBag(DefaultsFn defaults = nullptr) : defaults_(defaults) {}

    void set(std::string_view name, Value value);
    // The value set, else the default; null when there is neither.
    const Value* find(std::string_view name) const;
    Value get(std::string_view name) const;  // a copy; kNone when nothing is known
    void clear() { values_.clear(); }
    // True when every value set equals its default (or is neutral without one).
    bool at_defaults() const;
    const std::map<std::string, Value, std::less<>>& values() const { return values_; }

private:
    std::map<std::string, Value, std::less<>> values_;
    DefaultsFn defaults_;
    mutable Value default_;  // what find hands out for a default
};
using BagPtr = std::shared_ptr<PropertyBag>;

// ---- model objects ----------------------------------------------------------------------

class ModelObject : public NetObject, public std::enable_shared_from_this<ModelObject> {
public:
    explicit ModelObject(std::string type_name);
    ~ModelObject() override;

    // The bag that the generic getters and setters use; a view object (a
    // font over a run's formatting) answers with the bag it shows.
    virtual PropertyBag* properties() { return &bag_; }
    PropertyBag& bag() { return bag_; }
    const PropertyBag& bag() const { return bag_; }

    template <typename T>
    std::shared_ptr<T> self() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

    static int64_t live() noexcept;  // model objects alive now

private:
    PropertyBag bag_;
};

// ---- text ---------------------------------------------------------------------------------------

bool is_null(const c::PyStrView* view) noexcept;
std::u16string text_of(const c::PyStrView* view);      // "" for a null string
std::string utf8_of(std::u16string_view text);         // lone surrogates become U+FFFD
std::u16string utf16_of_utf8(std::string_view bytes);  // invalid bytes become U+FFFD
std::u16string utf16_of_ascii(std::string_view text);
// A file name as the file system wants it: the surrogate escapes that Python
// uses for undecodable bytes become those bytes again.
std::string path_of(const c::PyStrView* view);
// A new str from UTF-16 (callback slot 4); null when none is registered.
PyObject* new_text(std::u16string_view text) noexcept;

// ---- members ---------------------------------------------------------------------------------------

// .NET exceptions into Python. Messages are .NET strings; one composed of
// UTF-8 parts is converted once, whole.
void raise(const char* type_name, std::u16string_view message) noexcept;
void raise(const char* type_name, const std::string& message) noexcept;
void raise_null_argument(const char* parameter) noexcept;
void raise_argument(const std::string& message) noexcept;
void raise_out_of_memory() noexcept;

// The object of a handle argument: null for a null handle; a handle that is
// not live raises System.ObjectDisposedException and gives false.
bool arg_object(const Arg& arg, ObjectPtr& out) noexcept;
template <typename T>
bool arg_as(const Arg& arg, std::shared_ptr<T>& out, const char* expected) {
    ObjectPtr object;
    out = nullptr;
    if (!arg_object(arg, object)) return false;
    if (!object) return true;
    out = std::dynamic_pointer_cast<T>(object);
    if (out) return true;
    raise("System.InvalidCastException",
          "Unable to cast object of type '" + object->type_name() + "' to type '" + expected + "'.");
    return false;
}

// The instance a member runs on, as the model class T. A null or dead
// handle raises (self_object); an object that the model does not implement
// as a T gives null without an error, and the member answers neutrally.
template <typename T>
std::shared_ptr<T> self_model(const Call& call) noexcept {
    ObjectPtr object = self_object(call.self);
    return object ? std::dynamic_pointer_cast<T>(object) : nullptr;
}

// Results of the member's own kind.
Result void_result();
Result int_result(int32_t value);  // also the status of the btp_ members
Result bool_result(bool value);    // 1 or 0
Result real_result(double value);
Result handle_result(ObjectPtr object);  // a new handle; null for no object
Result text_result(std::u16string_view text);
// The neutral result of the member's kind (0, null, "", None, ...).
Result neutral_result(const MemberInfo& member) noexcept;
inline Result neutral(const Call& call) noexcept { return neutral_result(call.member); }
// A stored value in the member's result form.
Result value_result(const MemberInfo& member, const Value& value);

// Registers one implementation under several "<Class>::<member>" keys.
struct Impls {
    Impls(std::initializer_list<const char*> keys, Impl impl);
};

// True when INKMERE_STANDIN_UNBOUND (comma-separated short class names, read
// by the generic classes at load) lists the class: it is then registered
// without members, as a class the platform lacks.
bool left_unbound(std::string_view short_name);

// The enumerators of the model's own collections, which the generic
// enumerable classes of their suffixes hand out (generic_containers.cpp):
// the children of a node or the items of a node collection (9F81C906), the
// warnings of a warning list (B396D7F1), the items of an item list
// (model/items.h: borders, revisions, styles, bookmarks, revision groups,
// conditional styles). MoveNext of such an enumerator is
// enumerator_move_next_handle (nodes.h).
int32_t node_get_enumerator(NetHandle self, ObjectRef* out) noexcept;
int32_t warnings_get_enumerator(NetHandle self, ObjectRef* out) noexcept;
int32_t items_get_enumerator(NetHandle self, ObjectRef* out) noexcept;
int32_t bubbles_get_enumerator(NetHandle self, ObjectRef* out) noexcept;  // a chart series' bubble sizes
int32_t model_move_next(NetHandle self, NetHandle* out) noexcept;

// The implementation hook of classes.cpp for the generic members: the bag of
// a model object, or null.
PropertyBag* properties_of(const ObjectPtr& object) noexcept;

}  // namespace standin::interop::model
