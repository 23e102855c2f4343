// Values, property bags, Python references, texts and member results of the
// stand-in's document model.

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "inkmere/contract/dates.h"
#include "inkmere/contract/sibling_callbacks.h"
#include "inkmere/contract/static_callbacks.h"
#include "lent_access.h"
#include "model/model.h"

namespace standin::interop::model {

namespace {

// Carries data between the calls Python makes and the model: arguments become Values, Values rest
// in PropertyBags, and value_result turns them into what a member returns. PyRef owns the Python
// references that Values carry, and an atomic counter follows them; ModelObject keeps a similar
// count of its instances. The text helpers convert between lent string views, UTF-16 and UTF-8 for
// both directions. The raise functions report failures as .NET exceptions, and the Python object
// builders give null when the callback they need is absent.
std::atomic<int64_t> live_refs{0};
std::atomic<int64_t> live_objects{0};

// Both the table and its entry are tested, so an absent callback gives a null object instead of a
// call through null.
PyObject* new_none() noexcept {
    const auto* api = callbacks().obj_api;
    return api != nullptr && api->new_none != nullptr ? api->new_none() : nullptr;
}

void incref(PyObject* object) noexcept {
    const auto* api = callbacks().obj_api;
    if (object != nullptr && api != nullptr && api->incref != nullptr) api->incref(object);
}

// A .NET object as a Python object: a new handle boxed through [1][0].
PyObject* box_object(const ObjectPtr& object) noexcept {
    // The boxer is looked up before the handle is made, so a missing boxer leaves no handle behind
    // without an owner.
    auto box = static_callback<c::BoxObjectFn>(c::kBoxing, c::kBoxObject);
    if (box == nullptr) return nullptr;
    NetHandle handle = new_handle(object);
    if (handle == nullptr) return nullptr;
    return box(handle);  // hands the handle over
}

// Tells whether a value is the zero or empty form of its kind, for names that have no declared
// default. .NET objects and Python references fall to the default case and count as set.
bool is_neutral(const Value& v) {
    switch (v.kind) {
        case Value::Kind::kNone:
            return true;
        case Value::Kind::kInt:
            return v.integer == 0;
        case Value::Kind::kReal:
            return v.real == 0;
        case Value::Kind::kText:
            return v.text.empty();
        case Value::Kind::kBytes:
            return v.bytes.empty();
        default:
            return false;
    }
}

}  // namespace

// ---- Python references --------------------------------------------------------------

PyRef PyRef::keep(PyObject* object) noexcept {
    // The added reference belongs to the new PyRef; adopt then counts it without adding another.
    incref(object);
    return adopt(object);
}

// Takes over a reference the caller already owns, so there is no incref here. Null is not counted,
// which matches reset, where null returns before the counter is lowered.
PyRef PyRef::adopt(PyObject* object) noexcept {
    PyRef ref;
    ref.object_ = object;
    if (object != nullptr) ++live_refs;
    return ref;
}

PyRef::PyRef(const PyRef& other) noexcept { *this = other; }

// The new reference is taken into a local copy before the old one is released by the move, so the
// incoming object has an extra reference while the old object's release runs.
PyRef& PyRef::operator=(const PyRef& other) noexcept {
    if (this != &other) {
        PyRef copy = keep(other.object_);
        *this = std::move(copy);
    }
    return *this;
}

// A move leaves live_refs alone, since the reference merely changes holder; the source is nulled
// so that its destructor releases nothing.
PyRef::PyRef(PyRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }

PyRef& PyRef::operator=(PyRef&& other) noexcept {
    if (this != &other) {
        reset();
        object_ = other.object_;
        other.object_ = nullptr;
    }
    return *this;
}

PyRef::~PyRef() { reset(); }

void PyRef::reset() noexcept {
    if (object_ == nullptr) return;
    PyObject* object = object_;
    // Cleared before the release, so a nested reset of this same PyRef finds null and cannot
    // release the object twice.
    object_ = nullptr;
    --live_refs;
    release(object);  // may run Python code that reaches the model again
}

int64_t PyRef::live() noexcept { return live_refs.load(); }

// ---- values ----------------------------------------------------------------------------

namespace {

// An argument of .NET type object, read by its variant tag: None, a .NET
// object, a float as the double it holds; any other tagged value is a Python
// object lent for the call, kept with a reference of its own. Tag 6 is the
// float's tag here, never the object-reference kind that hands ownership over.
Value of_variant(const ObjectRef* ref) {
    // A missing reference or a null pointer inside it reads as None, which also keeps null out of
    // the unboxing and the PyRef below.
    if (ref == nullptr || ref->value == nullptr) return Value();
    if (ref->kind == c::kVariantNone || ref->kind == c::kRefInlineSibling) return Value::of_object(object_of(ref->value));
    auto* object = static_cast<PyObject*>(ref->value);
    if (ref->kind == c::kVariantFloat) {
        double real = 0;
        auto unbox = static_callback<c::UnboxDoubleFn>(c::kUnboxing, c::kUnboxDouble);
        if (unbox != nullptr && unbox(object, &real) == 1) return Value::of_real(real);
        clear_pending_error();  // not unboxed: the float itself is kept below
    }
    Value v;
    v.kind = Value::Kind::kPython;
    v.python = PyRef::keep(object);
    return v;
}

}  // namespace

// Turns a call argument into a Value that can outlive the call: strings and byte views are copied,
// and lent Python objects get a reference of their own. Integer widths share one kind and floats
// another, so a 16-bit 5 and a 64-bit 5 compare equal later.
Value Value::of_arg(const Arg& arg) {
    switch (arg.kind) {
        case ArgKind::kI32:
            return of_int(arg.i32);
        case ArgKind::kI16:
            return of_int(arg.i16);
        case ArgKind::kI64:
            return of_int(arg.i64);
        case ArgKind::kU8:
            return of_int(arg.u8);
        case ArgKind::kU16:
            return of_int(arg.u16);
        case ArgKind::kF64:
            return of_real(arg.f64);
        case ArgKind::kF32:
            return of_real(arg.f32);
        case ArgKind::kStr:
            // A null string becomes None while an empty one stays text. The two are unequal in
            // Value::equals, though is_neutral accepts both.
            return is_null(arg.str) ? Value() : of_text(text_of(arg.str));
        case ArgKind::kBytes: {
            Value v;
            if (arg.bytes == nullptr || arg.bytes->data == nullptr) return v;
            v.kind = Kind::kBytes;
            v.bytes.assign(arg.bytes->data, arg.bytes->data + arg.bytes->length);  // the view is only lent
            return v;
        }
        case ArgKind::kRef: {
            // An object reference: a handle, or a Python object lent for the
            // call (kept) or handed over with its ownership (adopted).
            const ObjectRef* ref = arg.ref;
            if (ref == nullptr || ref->value == nullptr) return Value();
            if (ref->kind == c::kRefHandle || ref->kind == c::kRefInlineSibling)
                return of_object(object_of(ref->value));
            Value v;
            v.kind = Kind::kPython;
            auto* object = static_cast<PyObject*>(ref->value);
            // An owned object arrives with a reference to give away, so adding one would leak it.
            // A lent object brings none, so adopting it would later release a reference that
            // belongs to the caller.
            v.python = ref->kind == c::kRefOwnedObject ? PyRef::adopt(object) : PyRef::keep(object);
            return v;
        }
        case ArgKind::kVariant:
            return of_variant(arg.ref);
        case ArgKind::kHandle:
            return of_object(object_of(arg.handle));
        case ArgKind::kOutObject:
            return Value();  // an out-parameter brings nothing in
        // The 16 bytes are kept as plain bytes; value_result boxes them as a Guid again when the
        // member's result type is UUID.
        case ArgKind::kGuid: {
            Value v;
            if (arg.guid == nullptr) return v;
            v.kind = Kind::kBytes;
            v.bytes.assign(arg.guid->bytes, arg.guid->bytes + 16);
            return v;
        }
    }
    return Value();
}

// Kinds must match first, so integer 0 and real 0.0 are different. .NET objects and Python
// references compare by identity, not content, which means no Python comparison code runs here.
bool Value::equals(const Value& other) const noexcept {
    if (kind != other.kind) return false;
    switch (kind) {
        case Kind::kNone:
            return true;
        case Kind::kInt:
            return integer == other.integer;
        case Kind::kReal:
            return real == other.real;
        case Kind::kText:
            return text == other.text;
        case Kind::kBytes:
            return bytes == other.bytes;
        case Kind::kObject:
            return object == other.object;
        case Kind::kPython:
            return python.get() == other.python.get();
    }
    return false;
}

// A real is cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Kinds that are not numbers give 0
// instead of failing.
int64_t Value::as_int() const noexcept {
    if (kind == Kind::kInt) return integer;
    if (kind == Kind::kReal) return static_cast<int64_t>(real);
    return 0;
}

double Value::as_real() const noexcept {
    if (kind == Kind::kReal) return real;
    if (kind == Kind::kInt) return static_cast<double>(integer);
    return 0;
}

// Replaces or inserts a value; the key string is built just for an insert. Releasing an old Python
// reference can run code that reaches this bag again, hence the move into a local that dies after
// the new value is in place.
void PropertyBag::set(std::string_view name, Value value) {
    auto it = values_.find(name);
    if (it == values_.end()) {
        values_.emplace(std::string(name), std::move(value));
    } else {
        Value old = std::move(it->second);  // released after the bag is consistent again
        it->second = std::move(value);
    }
}

// Looks up a stored value first, then the declared default. A default is returned through the
// single slot default_, so that pointer holds its value until the next lookup that misses: two
// defaulted names looked up in turn give the same address. Copy the value, or use get, to keep it
// longer.
const Value* PropertyBag::find(std::string_view name) const {
    if (auto it = values_.find(name); it != values_.end()) return &it->second;
    // Emptied first, so nothing from the previous default remains when defaults_ fills the slot.
    default_ = Value();
    if (defaults_ != nullptr && defaults_(name, default_)) return &default_;
    return nullptr;
}

// Returns a copy, which later lookups and sets cannot change; an unknown name gives None.
Value PropertyBag::get(std::string_view name) const {
    const Value* v = find(name);
    return v != nullptr ? *v : Value();
}

// True when the stored values match what an untouched bag would report, so an empty bag passes.
// With a declared default of 12, a stored 12 passes and a stored 0 does not; without a declared
// default, 0 passes because it is neutral.
bool PropertyBag::at_defaults() const {
    for (const auto& [name, value] : values_) {
        if (!name.empty() && name[0] == '~') continue;  // a part (a border, a tab stop list) is not a value
        // A local is used instead of default_, so pointers that find handed out keep their value
        // during this scan.
        Value d;
        if (defaults_ != nullptr && defaults_(name, d)) {
            if (!value.equals(d)) return false;
        } else if (!is_neutral(value)) {
            return false;
        }
    }
    return true;
}

// ---- model objects -----------------------------------------------------------------------

ModelObject::ModelObject(std::string type_name) : NetObject(std::move(type_name)) { ++live_objects; }
ModelObject::~ModelObject() { --live_objects; }
int64_t ModelObject::live() noexcept { return live_objects.load(); }

// A null pointer, or an object that is not a ModelObject, fails the cast and gives null, so
// callers must test the result.
PropertyBag* properties_of(const ObjectPtr& object) noexcept {
    auto* model = dynamic_cast<ModelObject*>(object.get());
    return model != nullptr ? model->properties() : nullptr;
}

// ---- text -----------------------------------------------------------------------------------

bool is_null(const c::PyStrView* view) noexcept {
    // Null data with length 0 is an empty string, not a null one; with a positive length it counts
    // as null because there is nothing to read.
    return view == nullptr || view->length < 0 || (view->data == nullptr && view->length > 0);
}

// Null and empty both come out as an empty string. Callers that must tell them apart ask is_null
// first, as Value::of_arg does.
std::u16string text_of(const c::PyStrView* view) {
    if (is_null(view) || view->length == 0) return std::u16string();
    return utf16_of(*view);
}

std::string utf8_of(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra step of i below skips the low half, which would otherwise be read again as
            // a lone surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // A surrogate without its partner has no valid UTF-8 form, so the replacement
            // character stands in for it.
            cp = 0xFFFD;
        }
        append_utf8(out, cp);
    }
    return out;
}

// Decodes UTF-8 strictly: truncated, overlong, surrogate and out-of-range sequences become U+FFFD,
// and decoding goes on after them, so malformed input does not make the conversion fail.
std::u16string utf16_of_utf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The number of continuation bytes the lead byte announces. A stray continuation byte, or
        // a lead of 0xF8 and above, gives -1 and is rejected below.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // The last byte of the sequence must lie inside the input, which keeps the loop below from
        // reading past the end.
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < bytes.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) ok = false;
            // Six bits are appended per continuation byte: E2 82 AC starts at 2, becomes 0x82,
            // then 0x20AC.
            cp = (cp << 6) | (next & 0x3F);
        }
        // The smallest code point that needs each length. C0 80 decodes to 0, below 0x80, and is
        // refused as overlong. Testing ok first matters, because extra may be -1 and must not
        // index this table.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) ok = false;
        if (!ok) {
            out += u'\uFFFD';
            // Steps over one byte, not the whole announced sequence, so that valid text after a
            // bad lead survives: C3 41 gives U+FFFD and then A.
            ++i;
            continue;
        }
        append_utf16(out, cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::u16string utf16_of_ascii(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // The detour through unsigned char stops sign extension where char is signed: byte 0xE9
    // becomes 0x00E9, not 0xFFE9.
    for (char ch : text) out += static_cast<char16_t>(static_cast<unsigned char>(ch));
    return out;
}

std::string path_of(const c::PyStrView* view) {
    std::string out;
    if (is_null(view)) return out;
    for (int32_t i = 0; i < view->length; ++i) {
        const uint32_t cp = code_point_at(*view, i);
        // Python's surrogateescape convention carries undecodable path bytes as U+DC80 to U+DCFF.
        // They turn back into the raw byte, so U+DCE9 gives 0xE9 and the path keeps its original
        // bytes.
        if (cp >= 0xDC80 && cp <= 0xDCFF) {
            out += static_cast<char>(cp - 0xDC00);
        } else {
            append_utf8(out, cp > 0x10FFFF ? 0xFFFD : cp);
        }
    }
    return out;
}

// The length passed on counts UTF-16 units, so a surrogate pair counts as 2. Null comes back when
// the callback is absent.
PyObject* new_text(std::u16string_view text) noexcept {
    auto build = callbacks().new_str_from_utf16;
    if (build == nullptr) return nullptr;
    return build(text.data(), static_cast<int32_t>(text.size()));
}

// ---- exceptions ---------------------------------------------------------------------------

void raise(const char* type_name, std::u16string_view message) noexcept { raise_exception(type_name, message); }

// Converting the message can run out of memory, and an exception leaving a noexcept function would
// end the process, so that failure is raised as out of memory instead.
void raise(const char* type_name, const std::string& message) noexcept {
    try {
        raise_exception(type_name, utf16_of_utf8(message));
    } catch (...) {
        raise_out_of_memory();
    }
}

void raise_null_argument(const char* parameter) noexcept {
    try {
        // Joining the message allocates too, before raise is entered, so this function needs a try
        // block of its own.
        raise("System.ArgumentNullException", std::string("Value cannot be null. (Parameter '") + parameter + "')");
    } catch (...) {
        raise_out_of_memory();
    }
}

void raise_argument(const std::string& message) noexcept { raise("System.ArgumentException", message); }

// Passes literals, so no message string has to be built here when memory is already short.
void raise_out_of_memory() noexcept {
    raise_exception("System.OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
}

// Resolves an argument to its .NET object. True with an empty out means no object was passed,
// which includes a plain Python object; false means a handle was given but no longer resolves, and
// an exception has been raised. Callers should return at once on false and test out for null on
// true.
bool arg_object(const Arg& arg, ObjectPtr& out) noexcept {
    out = nullptr;
    NetHandle handle = nullptr;
    if (arg.kind == ArgKind::kHandle) {
        handle = arg.handle;
    } else if ((arg.kind == ArgKind::kRef || arg.kind == ArgKind::kVariant) && arg.ref != nullptr &&
               (arg.ref->kind == c::kRefHandle || arg.ref->kind == c::kRefInlineSibling)) {
        handle = arg.ref->value;
    }
    if (handle == nullptr) return true;
    out = object_of(handle);
    if (out) return true;
    raise_exception("System.ObjectDisposedException", "Cannot access a disposed object.");
    return false;
}

// ---- results ------------------------------------------------------------------------------------

Result void_result() { return Result{}; }

Result int_result(int32_t value) {
    Result r;
    r.kind = ResultKind::kI32;
    r.i32 = value;
    return r;
}

// Booleans travel as 32-bit integers, 1 or 0, so a member returning one has the kI32 result kind.
Result bool_result(bool value) { return int_result(value ? 1 : 0); }

Result real_result(double value) {
    Result r;
    r.kind = ResultKind::kF64;
    r.f64 = value;
    return r;
}

// An empty object is a valid null result and raises nothing. A null handle for a real object means
// the handle could not be made, and then an out-of-memory exception is raised as well.
Result handle_result(ObjectPtr object) {
    Result r;
    r.kind = ResultKind::kHandle;
    if (object) {
        r.handle = new_handle(std::move(object));
        if (r.handle == nullptr) raise_out_of_memory();
    }
    return r;
}

Result text_result(std::u16string_view text) {
    Result r;
    r.kind = ResultKind::kObject;
    r.object = new_text(text);
    return r;
}

// Builds the answer of a member that has no value to report, from its declared result kind and
// type. Text members get an empty string, bytes members an empty bytearray and other object
// members None, so the caller receives the type it expects.
Result neutral_result(const MemberInfo& member) noexcept {
    Result r;
    r.kind = member.result;
    if (member.result == ResultKind::kI32) r.i32 = member.neutral;
    if (member.result == ResultKind::kU8) r.u8 = static_cast<uint8_t>(member.neutral);
    if (member.result == ResultKind::kObject) {
        // The result type may be null, and a string_view must not be built from a null pointer.
        const std::string_view type = member.result_type != nullptr ? member.result_type : "";
        if (type == "str" || type == "char") {
            r.object = new_str("");
        } else if (type == "bytes") {
            // Gives the callback a real address to point at, even though it copies 0 bytes.
            static const uint8_t nothing = 0;
            auto build = callbacks().new_bytearray;
            r.object = build != nullptr ? build(&nothing, 0) : nullptr;
        } else {
            r.object = new_none();
        }
    }
    return r;
}

Result value_result(const MemberInfo& member, const Value& v) {
    Result r;
    r.kind = member.result;
    switch (member.result) {
        case ResultKind::kVoid:
            break;
        case ResultKind::kI32:
            r.i32 = static_cast<int32_t>(v.as_int());
            break;
        case ResultKind::kI64:
            r.i64 = v.as_int();
            break;
        case ResultKind::kU8:
            r.u8 = static_cast<uint8_t>(v.as_int());
            break;
        case ResultKind::kF64:
            r.f64 = v.as_real();
            break;
        case ResultKind::kF32:
            r.f32 = static_cast<float>(v.as_real());
            break;
        case ResultKind::kHandle:
            if (v.kind == Value::Kind::kObject) return handle_result(v.object);
            break;
        case ResultKind::kOutRef:
            if (v.kind == Value::Kind::kObject) {
                r.ref = ObjectRef{c::kRefHandle, new_handle(v.object)};
            } else if (v.kind == Value::Kind::kPython) {
                r.ref = ObjectRef{c::kRefLentObject, v.python.get()};  // lent: the reader takes its own reference
            }
            break;
        case ResultKind::kObject: {
            const std::string_view type = member.result_type != nullptr ? member.result_type : "";
            switch (v.kind) {
                case Value::Kind::kNone:
                    r.object = new_none();
                    break;
                case Value::Kind::kText:
                    r.object = new_text(v.text);
                    break;
                case Value::Kind::kBytes: {
                    // The boxer receives a bare pointer without a length, so the size is checked
                    // here; bytes of another length fall through to the bytearray.
                    if (type == "UUID" && v.bytes.size() == 16) {  // a Guid a setter kept
                        if (auto box = static_callback<c::BoxGuidFn>(c::kBoxing, c::kBoxGuid)) r.object = box(v.bytes.data());
                        break;
                    }
                    auto build = callbacks().new_bytearray;
                    if (build != nullptr) r.object = build(v.bytes.data(), static_cast<int32_t>(v.bytes.size()));
                    break;
                }
                case Value::Kind::kPython:
                    // The result gives a reference away while the value keeps its own. Without the
                    // incref, both holders would release the same one.
                    incref(v.python.get());
                    r.object = v.python.get();
                    break;
                case Value::Kind::kObject:
                    r.object = box_object(v.object);
                    break;
                case Value::Kind::kInt:
                    // An integer does not record what it stands for, so the member's declared type
                    // picks the Python form: one UTF-16 unit for char, a date or a time span for
                    // those types, and a plain integer otherwise.
                    if (type == "char") {
                        const char16_t unit = static_cast<char16_t>(v.integer);
                        r.object = new_text(std::u16string_view(&unit, 1));
                    } else if (type == "datetime") {
                        c::NetDateTimeAndOffset value{v.integer, 0};
                        if (auto box = static_callback<c::BoxDateTimeFn>(c::kBoxing, c::kBoxDateTime)) r.object = box(&value);
                    } else if (type == "timedelta") {
                        if (auto box = static_callback<c::BoxTimeSpanFn>(c::kBoxing, c::kBoxTimeSpan)) r.object = box(v.integer);
                    } else if (auto box = static_callback<c::BoxInt64Fn>(c::kBoxing, c::kBoxInt64)) {
                        r.object = box(v.integer);
                    }
                    break;
                case Value::Kind::kReal:
                    if (auto box = static_callback<c::BoxDoubleFn>(c::kBoxing, c::kBoxDouble)) r.object = box(v.real);
                    break;
            }
            break;
        }
    }
    return r;
}

// Checks a comma-separated environment variable for an exact name. Spaces are not trimmed, so "A,
// B" matches A but not B. The variable is read anew at each call, and an unset one lists nothing.
bool left_unbound(std::string_view short_name) {
    const char* listed = std::getenv("INKMERE_STANDIN_UNBOUND");
    if (listed == nullptr) return false;
    std::string_view rest = listed;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        // Without a further comma, find gives npos and substr takes the whole remainder, so the
        // last name is compared as well.
        if (rest.substr(0, comma) == short_name) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

// Registers one implementation under several keys. For namespace-scope constants this runs during
// static initialisation, whose order across source files is not fixed, so a registration must not
// rely on another file's globals being ready.
Impls::Impls(std::initializer_list<const char*> keys, Impl impl) {
    for (const char* key : keys) ImplRegistration(key, impl);
}

}  // namespace standin::interop::model
