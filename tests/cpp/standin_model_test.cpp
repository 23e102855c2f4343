// The stand-in's document model, driven as the generated wrapper classes
// drive it: through `invoke` with member and class records made here. The
// Python side is played by fakes registered through the ExchangeHost: fake
// objects with reference counts, string builders, a file object and the
// dispatchers of the node-changing and warning callbacks.
//
// The assembly keeps process-wide state, so every test runs in a child
// process of its own.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "inkmere/contract/dispatch.h"
#include "inkmere/contract/exchange.h"
#include "inkmere/contract/interop_classes.h"
#include "inkmere/contract/static_callbacks.h"
#include "standin/interop/classes.h"

namespace {

namespace c = inkmere::contract;
namespace si = standin::interop;
using si::Arg;
using si::ArgKind;
using si::ClassInfo;
using si::MemberInfo;
using si::Result;
using si::ResultKind;

// The directory comes from a build-time macro, so a build has to define
// INKMERE_STANDIN_ASSEMBLY_DIR as a string literal without a trailing slash.
const std::string kInteropPath = std::string(INKMERE_STANDIN_ASSEMBLY_DIR) + "/inkmere/WrpInterop.Ardvel.Inkmere.so";

// Forks, runs the body in the child and turns its gtest outcome into an exit code, as failures
// recorded in the child never reach the parent's own results. A failed ASSERT inside the body only
// returns from the lambda, so control still reaches the exit below and yields 1. A child that dies
// by a signal fails WIFEXITED and is reported by its raw status.
template <typename Body>
void in_child(Body body) {
    // Buffered output is copied by fork; without this flush the child would print the parent's
    // pending text a second time.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        std::fflush(nullptr);
        // _Exit skips atexit handlers and static destructors, so the child does not run the
        // teardown of the parent's test program. It need not flush stdio either, hence the
        // explicit flush just before.
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

// ---- the fake Python side ---------------------------------------------------------------

struct Fake {
    // The kind decides which of the other fields mean anything: text for "str", bytes for
    // "bytearray", "file" and "error", handle for "wrapper".
    std::string kind;  // "str", "bytearray", "None", "impl", "file", "wrapper", "error"
    std::u16string text;
    std::string bytes;  // bytearray contents, a file's contents, an error's UTF-8 text
    // Moved by file_read alone; file_write appends to bytes and leaves it where it was.
    std::size_t position = 0;
    void* handle = nullptr;  // "wrapper": the .NET handle it owns
    // Starts at one: whoever receives a new fake owns that reference and has to drop it with
    // decref or hand it on.
    int refs = 1;
};
// The two casts are each other's inverse. A PyObject pointer here is never a real Python object,
// so fake() may be given only pointers that came from py().
PyObject* py(Fake* f) { return reinterpret_cast<PyObject*>(f); }
Fake* fake(PyObject* o) { return reinterpret_cast<Fake*>(o); }

// A single shared None. It is not made by make(), so it is not counted in live_fakes, and decref
// ignores it; tests may drop or keep it without upsetting the leak check.
Fake none_object{"None"};
// Raised by make() and lowered when decref deletes a fake; expect_no_leaks requires it to be back
// at zero.
int live_fakes = 0;
// Filled in by the Assembly constructor. It has to be set before a "wrapper" fake can die, because
// decref calls it without a null check.
void (*free_instance)(void*) = nullptr;

Fake* make(std::string kind, std::u16string text = u"") {
    ++live_fakes;
    return new Fake{std::move(kind), std::move(text)};
}
void incref(PyObject* o) {
    if (o) ++fake(o)->refs;
}
// Drops one reference and deletes the fake when none is left. A "wrapper" gives its .NET handle
// back first, which is how a handle passed to a dispatcher gets released: refs 1 becomes 0, the
// handle is freed, live_fakes goes down, the fake is deleted.
void decref(PyObject* o) {
    if (o == nullptr || fake(o) == &none_object) return;
    if (--fake(o)->refs > 0) return;
    if (fake(o)->handle) free_instance(fake(o)->handle);
    --live_fakes;
    delete fake(o);
}
PyObject* new_none() { return py(&none_object); }
// Widens byte by byte, which is correct for ASCII names only. The step through unsigned char stops
// a byte such as 0xC3 from being sign-extended to 0xFFC3. Each call makes a new fake, so two equal
// strings are two objects with a reference each.
PyObject* intern_utf8(const char* text) {
    std::u16string t;
    for (const char* p = text; *p; ++p) t += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return py(make("str", t));
}
PyObject* str_from_utf16(const char16_t* units, int32_t count) { return py(make("str", std::u16string(units, count))); }
PyObject* new_bytearray(const uint8_t* data, int32_t count) {
    Fake* f = make("bytearray");
    f->bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
    return py(f);
}
// Filled by position, so the order has to follow the fields of ObjApiCallbacks. The object has
// static storage because its address is handed to the assembly.
const c::ObjApiCallbacks obj_api{new_none, incref, decref, intern_utf8};

// Cuts each UTF-16 unit down to one char. Use it for text known to be ASCII; anything above that
// loses its upper bits.
std::string ascii(const std::u16string& t) { return std::string(t.begin(), t.end()); }

// The .NET exceptions raised into "Python".
std::vector<std::pair<std::string, std::string>> raised;
// Takes over both references, like a callback that steals its arguments: it copies the two texts
// into `raised` and then drops the objects. Leaving out either decref would show up as a live fake
// at the end. Nothing empties `raised` by itself, so tests clear it before they count entries.
void raise_proxy_error(PyObject* type, PyObject* message) {
    raised.emplace_back(type ? ascii(fake(type)->text) : "", message ? ascii(fake(message)->text) : "");
    decref(type);
    decref(message);
}
std::string last_raised() { return raised.empty() ? "" : raised.back().first + ": " + raised.back().second; }

// The pending "Python" error, taken by the catch-and-clear callback.
std::string pending_error;
// Returns -1 when nothing is pending. Otherwise it moves the error text into a new fake and clears
// the pending state, so a second call finds nothing. The view points into the bytes of that fake
// and is good only while the owner reference is held; that is why the text is not viewed in
// pending_error, which is emptied here. The 1 in the view is the width of a unit in bytes.
int32_t format_pending_error(PyObject** owner, c::PyStrView* view) {
    if (pending_error.empty()) return -1;
    Fake* text = make("error");
    text->bytes = pending_error;
    pending_error.clear();
    *owner = py(text);
    *view = c::PyStrView{static_cast<int32_t>(text->bytes.size()), 1, text->bytes.data()};
    return 0;
}

// A binary file object: sub-table [7].
int32_t file_write(PyObject* f, const uint8_t* data, int32_t count) {
    // Appends at the end whatever the read position is, and reports the full count, so the writer
    // never sees a short write.
    fake(f)->bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
    return count;
}
// Gives out at most what is left after the position and returns 0 at the end of the contents. With
// 18 bytes stored and a request for 4096, the first call returns 18 and the next one 0.
int32_t file_read(PyObject* f, uint8_t* data, int32_t count) {
    Fake* file = fake(f);
    const size_t n = std::min(file->bytes.size() - file->position, static_cast<size_t>(count));
    file->bytes.copy(reinterpret_cast<char*>(data), n, file->position);
    file->position += n;
    return static_cast<int32_t>(n);
}
int32_t file_flush(PyObject*) { return 0; }
// Zero-initialised: the write, read and flush slots are filled by the Assembly constructor and the
// other ten stay null.
c::CallbackEntry file_entries[13] = {};
c::StaticCallbacks static_callbacks{};

// Dispatchers: what they received, and whether the "Python method" raises.
struct Dispatch {
    // The number of the table entry that was called, taken from the template argument of the
    // dispatcher.
    int entry;
    PyObject* impl;
    std::string detail;  // read from the argument while it was alive
};
std::vector<Dispatch> dispatched;
// Stays in force for every dispatch until a test clears it.
std::string raise_in_dispatch;  // non-empty: the implementation raises this
// A plain function pointer, so a describing lambda cannot capture; tests reach their model through
// a static local instead. Null means that the detail stays empty.
std::string (*describe_arg)(int entry, void* handle) = nullptr;

// One instance per table entry, since a bare C callback is not told which entry it was called
// through. Slot 0 receives the wrapper of the argument and slot 1 the result of the "Python
// method". Nothing on this side drops the references in the slots, so the leak check passes only
// if the caller releases them.
template <int Entry>
int32_t dispatcher(PyObject* impl, void* arg, c::DispatchOut<2>* out) {
    Fake* wrapper = make("wrapper");  // what the dispatcher makes of the handle: it owns it
    wrapper->handle = arg;
    // Stored before the possible failure below, so the caller owns the wrapper, and through it the
    // handle, on both ways out.
    out->slots[0] = py(wrapper);
    // The argument is described now because its handle goes away with the wrapper, after which the
    // test could no longer read it.
    dispatched.push_back({Entry, impl, describe_arg ? describe_arg(Entry, arg) : ""});
    // Failure is told in two parts: the text waits in pending_error for format_pending_error to
    // collect, and the status is 0. Slot 1 is left untouched, as there is no result.
    if (!raise_in_dispatch.empty()) {
        pending_error = raise_in_dispatch;
        return 0;
    }
    out->slots[1] = new_none();
    return 1;
}
// Entries 13 to 16 and 18 are set by the Assembly constructor; the others are null, 17 among them.
c::PyToCsDispatchTable dispatch_table{};

// ---- the assembly --------------------------------------------------------------------------

struct Assembly {
    void* library = nullptr;
    int32_t (*resolve)(const char*, const char*, void**) = nullptr;
    void (*invoke)(const MemberInfo*, void*, const Arg*, size_t, Result*) = nullptr;
    void (*register_classes)(const ClassInfo* const*, size_t) = nullptr;
    int64_t (*live_handles)() = nullptr;
    int64_t (*model_objects)() = nullptr;
    int64_t (*python_refs)() = nullptr;

    // Loads the library and installs the fakes. The order matters: the exported functions come
    // first because member() works through `resolve`, and free_instance is set before any callback
    // can run. A constructor cannot use ASSERT macros, so a failed load is recorded with EXPECT
    // and leaves `library` null, which each test checks before it goes on.
    Assembly() {
        // RTLD_NOW makes an unresolved symbol fail here rather than at some later call, and
        // RTLD_LOCAL keeps the assembly's symbols out of the lookup of other libraries.
        library = ::dlopen(kInteropPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library, nullptr) << ::dlerror();
        if (library == nullptr) return;
        sym(resolve, "standin_assembly_resolve");
        sym(invoke, "standin_model_invoke");
        sym(register_classes, "standin_model_register_classes");
        sym(live_handles, "standin_live_handles");
        sym(model_objects, "standin_model_objects");
        sym(python_refs, "standin_model_python_refs");
        free_instance = member<void (*)(void*)>(c::kExchangeHostClass, "FreeInstance");
        member<c::SetExceptionCallbackFn>(c::kExchangeHostClass, "SetExceptionCallback")(raise_proxy_error);
        member<c::SetCatchAndClearErrorCallbackFn>(c::kExchangeHostClass,
                                                   "SetCatchAndClearErrorCallback")(format_pending_error);
        member<c::SetPyStrBuilderCallbackFn>(c::kExchangeHostClass, "SetPyStrBuilderCallback")(str_from_utf16);
        member<c::SetPyBytesBuilderCallbackFn>(c::kExchangeHostClass, "SetPyBytesBuilderCallback")(new_bytearray);
        // Registered by address, as are the static callbacks and the dispatch table below. All
        // three have static storage and so outlive this object.
        member<c::SetPyObjApiCallbacksFn>(c::kExchangeHostClass, "SetPyObjApiCallbacks")(&obj_api);
        file_entries[c::kFileWrite] = reinterpret_cast<c::CallbackEntry>(file_write);
        file_entries[c::kFileRead] = reinterpret_cast<c::CallbackEntry>(file_read);
        file_entries[c::kFileFlush] = reinterpret_cast<c::CallbackEntry>(file_flush);
        static_callbacks.sub_tables[c::kFileObjects] = file_entries;
        member<c::SetPyStaticCallbacksFn>(c::kExchangeHostClass, "SetPyStaticCallbacks")(&static_callbacks);
        // The tests see 13 then 14 for an insertion, 15 then 16 for a removal, and 18 for a
        // warning.
        dispatch_table.entries[13] = reinterpret_cast<c::CallbackEntry>(dispatcher<13>);
        dispatch_table.entries[14] = reinterpret_cast<c::CallbackEntry>(dispatcher<14>);
        dispatch_table.entries[15] = reinterpret_cast<c::CallbackEntry>(dispatcher<15>);
        dispatch_table.entries[16] = reinterpret_cast<c::CallbackEntry>(dispatcher<16>);
        dispatch_table.entries[18] = reinterpret_cast<c::CallbackEntry>(dispatcher<18>);
        member<c::SetPyToCsReglTpFxFn>(c::kExchangeHostClass, "SetPyToCsReglTpFx")(&dispatch_table);
    }

    // Takes the function type from the variable it fills. A missing symbol records a failure and
    // leaves null; calling it later would crash the child, which in_child then reports.
    template <typename Fn>
    void sym(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(::dlsym(library, name));
        EXPECT_NE(fn, nullptr) << name;
    }

    // Finds an entry point by .NET class and member name through the assembly's own resolver,
    // where 0 means found. Fn is taken on trust from the caller: nothing checks it against the
    // real signature.
    template <typename Fn>
    Fn member(const char* cls, const char* name) {
        void* entry = nullptr;
        EXPECT_EQ(resolve(cls, name, &entry), 0) << cls << "::" << name;
        return reinterpret_cast<Fn>(entry);
    }
};

// ---- the hand-made class records --------------------------------------------------------------

const ClassInfo kNode{"Node", "Ardvel.Inkmere.Node", nullptr, false};
// The third field points to the base record, so Document leads to DocumentBase, CompositeNode and
// Node. The cast tests depend on these links: a paragraph is assignable to CompositeNode, while a
// run is not assignable to Paragraph.
const ClassInfo kComposite{"CompositeNode", "Ardvel.Inkmere.CompositeNode", &kNode, false};
const ClassInfo kDocumentBase{"DocumentBase", "Ardvel.Inkmere.DocumentBase", &kComposite, false};
const ClassInfo kDocument{"Document", "Ardvel.Inkmere.Document", &kDocumentBase, false};
const ClassInfo kSection{"Section", "Ardvel.Inkmere.Section", &kComposite, false};
const ClassInfo kStory{"Story", "Ardvel.Inkmere.Story", &kComposite, false};
const ClassInfo kBody{"Body", "Ardvel.Inkmere.Body", &kStory, false};
const ClassInfo kParagraph{"Paragraph", "Ardvel.Inkmere.Paragraph", &kComposite, false};
const ClassInfo kInline{"Inline", "Ardvel.Inkmere.Inline", &kNode, false};
const ClassInfo kRun{"Run", "Ardvel.Inkmere.Run", &kInline, false};
const ClassInfo kNodeCollection{"NodeCollection", "Ardvel.Inkmere.NodeCollection", nullptr, false};
const ClassInfo kParagraphCollection{"ParagraphCollection", "Ardvel.Inkmere.ParagraphCollection", &kNodeCollection,
                                     false};
const ClassInfo kRunCollection{"RunCollection", "Ardvel.Inkmere.RunCollection", &kNodeCollection, false};
const ClassInfo kBuilder{"DocumentBuilder", "Ardvel.Inkmere.DocumentBuilder", nullptr, false};
const ClassInfo kFont{"Font", "Ardvel.Inkmere.Font", nullptr, false};
const ClassInfo kWarningInfo{"WarningInfo", "Ardvel.Inkmere.WarningInfo", nullptr, false};
const ClassInfo kWarnings{"WarningInfoCollection", "Ardvel.Inkmere.WarningInfoCollection", nullptr, false};
const ClassInfo kNodeChangingArgs{"NodeChangingArgs", "Ardvel.Inkmere.NodeChangingArgs", nullptr, false};
// The one record whose last field is true.
const ClassInfo kIWarningCallback{"IWarningCallback", "Ardvel.Inkmere.IWarningCallback", nullptr, true};
const ClassInfo kCleanupOptions{"CleanupOptions", "Ardvel.Inkmere.CleanupOptions", nullptr, false};
// Every record above is listed here, and Model registers the list as a whole. A new record needs a
// line here as well.
const ClassInfo* const kClasses[] = {&kNode,
                                     &kComposite,
                                     &kDocumentBase,
                                     &kDocument,
                                     &kSection,
                                     &kStory,
                                     &kBody,
                                     &kParagraph,
                                     &kInline,
                                     &kRun,
                                     &kNodeCollection,
                                     &kParagraphCollection,
                                     &kRunCollection,
                                     &kBuilder,
                                     &kFont,
                                     &kWarningInfo,
                                     &kWarnings,
                                     &kNodeChangingArgs,
                                     &kIWarningCallback,
                                     &kCleanupOptions};

// Arguments.
struct Text {
    // Declared ahead of the view because members are initialised in declaration order and the view
    // takes its size and pointer from these units.
    std::u32string units;
    c::PyStrView view;
    // The view points into this object's own buffer and has units of 4 bytes. A Text should stay a
    // named local for as long as an Arg made from it is in use; a copy would carry a view onto the
    // buffer of its source.
    explicit Text(std::u32string t) : units(std::move(t)), view{static_cast<int32_t>(units.size()), 4, units.data()} {}
};
// The kind tag tells which field of the Arg is set, so the two must agree in each of these
// helpers. Booleans and enumeration values also travel as kI32, for example i32(1) for set_Bold.
Arg i32(int32_t v) {
    Arg a{ArgKind::kI32, {}};
    a.i32 = v;
    return a;
}
Arg f64(double v) {
    Arg a{ArgKind::kF64, {}};
    a.f64 = v;
    return a;
}
// Borrows the address of the view, so the Text has to outlive the call.
Arg str(const Text& t) {
    Arg a{ArgKind::kStr, {}};
    a.str = &t.view;
    return a;
}
// A null handle is a valid argument and stands for a .NET null; some tests pass it on purpose.
Arg handle(void* h) {
    Arg a{ArgKind::kHandle, {}};
    a.handle = h;
    return a;
}
// Keeps only the address of the reference; the ObjectRef must still exist when the member is
// invoked.
Arg ref(const c::ObjectRef& r) {
    Arg a{ArgKind::kRef, {}};
    a.ref = &r;
    return a;
}

// One model, its handles (all released at the end) and its member calls.
struct Model : Assembly {
    // Handles collected by call(), plus those that tests add by hand. Each is freed once by
    // release_all, so a test that frees one itself has to take it out of this list.
    std::vector<void*> handles;
    // Taken after the classes are registered, so handles that registration may hold are not
    // mistaken for leaks.
    int64_t handles_at_start = 0;

    // The base constructor has already run; if the library did not load, the function pointers
    // used here are null, hence the early return.
    Model() {
        if (library == nullptr) return;
        register_classes(kClasses, std::size(kClasses));
        handles_at_start = live_handles();
        describe_arg = nullptr;
    }

    // Builds the member record on the spot and invokes it. Handles that come back are kept for
    // release at the end, so callers need not free them. An object result is different: r.object
    // is a Python reference that the caller has to drop, as text() does.
    Result call(const ClassInfo& cls, const char* name, void* self, std::vector<Arg> args = {},
                ResultKind kind = ResultKind::kVoid, const char* result_type = nullptr, bool is_static = false) {
        MemberInfo m{&cls, name, is_static, kind, nullptr, result_type};
        Result r;
        invoke(&m, self, args.data(), args.size(), &r);
        if (r.handle) handles.push_back(r.handle);
        if (r.out_handle) handles.push_back(r.out_handle);
        // An out reference may hold either a .NET handle or a lent Python object. Only the first
        // may go to free_instance, and a null one is skipped.
        if (r.kind == ResultKind::kOutRef && r.ref.kind == c::kRefHandle && r.ref.value) handles.push_back(r.ref.value);
        return r;
    }
    // Null can mean a null result or a raised exception; tests tell them apart by looking at
    // `raised`.
    void* get(const ClassInfo& cls, const char* name, void* self, std::vector<Arg> args = {}) {
        return call(cls, name, self, std::move(args), ResultKind::kHandle).handle;
    }
    int32_t get_i32(const ClassInfo& cls, const char* name, void* self, std::vector<Arg> args = {}) {
        return call(cls, name, self, std::move(args), ResultKind::kI32).i32;
    }
    // A str result, read and released.
    std::u16string text(const ClassInfo& cls, const char* name, void* self, std::vector<Arg> args = {}) {
        // Two marker strings keep a missing object and None apart from a real empty string, so a
        // failed comparison shows which one came back. The text is copied before decref, since
        // that may delete the fake holding it.
        Result r = call(cls, name, self, std::move(args), ResultKind::kObject, "str");
        if (r.object == nullptr) return u"<null>";
        std::u16string t = fake(r.object)->kind == "None" ? u"<None>" : fake(r.object)->text;
        decref(r.object);
        return t;
    }
    // Each paragraph contributes its text and a '\r', so an empty document reads "\r" and
    // paragraphs A and B read "A\rB\r".
    std::u16string doc_text(void* doc) { return text(kComposite, "call_000_GetText", doc); }

    // Frees in the order the handles were given out, which often lets a document go before its
    // nodes; the model has to cope with that. Clearing the list makes a second call harmless.
    void release_all() {
        for (void* h : handles) free_instance(h);
        handles.clear();
    }
    // Nothing kept once every handle is released.
    void expect_no_leaks() {
        // Run this last, as no handle is usable afterwards. Four counts must return to their
        // start: handles, model objects, Python references held by the model, and fakes. Drop the
        // test's own fakes before calling it, or live_fakes will not be zero.
        release_all();
        EXPECT_EQ(live_handles(), handles_at_start);
        EXPECT_EQ(model_objects(), 0);
        EXPECT_EQ(python_refs(), 0);
        EXPECT_EQ(live_fakes, 0);
    }
};

// A fresh path in the temporary directory: nothing there yet.
std::string temp_path(const char* name) {
    // Called inside the child, so the process id keeps tests that run side by side from sharing a
    // file. The removal may find nothing, which is fine; it lets a test claim later that a file
    // was not written.
    std::string path = ::testing::TempDir() + "/standin_model_" + std::to_string(::getpid()) + "_" + name;
    std::remove(path.c_str());
    return path;
}
// Binary mode keeps "\r\n" as it is on disk. A missing file also gives an empty string, so tests
// that care whether a file exists open it themselves.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// The temporary stream is closed at the end of the statement, so the data can be read back right
// after the call.
void write_bytes(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }
// Widens char by char, which is right for ASCII paths.
std::u32string u32(const std::string& ascii_path) { return std::u32string(ascii_path.begin(), ascii_path.end()); }

// ---- tests -----------------------------------------------------------------------------------------

TEST(StandinModel, BuilderWritesAtTheCursorWithItsFormatting) {
    in_child([] {
        Model m;
        ASSERT_NE(m.library, nullptr);
        // Constructors are called with a null self and return the new handle. The number in a
        // member name picks an overload: ctor_001_Document takes a file name, ctor_003_Document a
        // stream.
        void* builder = m.get(kBuilder, "ctor_000_DocumentBuilder", nullptr);
        void* doc = m.get(kBuilder, "get_Document", builder);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(m.doc_text(doc), u"\r");  // a new document: one empty paragraph

        // The third text mixes two kinds of line end on purpose: "Second\nThird\r\nFourth" has to
        // become three paragraphs, with "\r\n" counted as one break.
        Text hello(U"Hello"), world(U" world"), lines(U"Second\nThird\r\nFourth"), arial(U"Arial");
        m.call(kBuilder, "call_000_Write", builder, {str(hello)});
        // Changing the format between two writes is what makes "Hello" and " world" two runs of
        // the same paragraph, as counted below.
        m.call(kBuilder, "set_Bold", builder, {i32(1)});
        m.call(kBuilder, "call_000_Writeln", builder, {str(world)});
        m.call(kBuilder, "set_Bold", builder, {i32(0)});
        // This handle reaches the builder's own font, so setting the name through it affects the
        // text written next.
        void* font = m.get(kBuilder, "get_Font", builder);
        m.call(kFont, "set_Name", font, {str(arial)});
        m.call(kBuilder, "call_000_Write", builder, {str(lines)});
        EXPECT_EQ(m.doc_text(doc), u"Hello world\rSecond\rThird\rFourth\r");

        // Runs keep what they were written with; the builder's font is what is set now.
        m.call(kBuilder, "call_000_MoveToDocumentStart", builder);
        void* para = m.get(kBuilder, "get_CurrentParagraph", builder);
        void* runs = m.get(kParagraph, "get_Runs", para);
        EXPECT_EQ(m.get_i32(kNodeCollection, "get_Count", runs), 2);
        // An indexer returns a status as its number, 0 for success, and the item separately in
        // out_handle.
        Result item = m.call(kRunCollection, "btp_SqGetItem", runs, {i32(1)}, ResultKind::kI32);
        ASSERT_EQ(item.i32, 0);
        void* run_font = m.get(kInline, "get_Font", item.out_handle);
        EXPECT_EQ(m.get_i32(kFont, "get_Bold", run_font), 1);
        // The name was changed to Arial after this run was written, so the run still has the
        // default name. This would fail if runs shared the builder's font instead of taking a copy
        // of its state.
        EXPECT_EQ(m.text(kFont, "get_Name", run_font), u"Times New Roman");
        EXPECT_EQ(m.text(kFont, "get_Name", font), u"Arial");
        EXPECT_EQ(m.get_i32(kBuilder, "get_Bold", builder), 0);
        // No test step sets the size, so 12.0 is the default.
        EXPECT_EQ(m.call(kFont, "get_Size", font, {}, ResultKind::kF64).f64, 12.0);

        // Current node: the run at the start; none at the end of a paragraph.
        void* current = m.get(kBuilder, "get_CurrentNode", builder);
        EXPECT_EQ(m.text(kNode, "call_000_GetText", current), u"Hello");
        m.call(kBuilder, "call_000_MoveToDocumentEnd", builder);
        EXPECT_EQ(m.get(kBuilder, "get_CurrentNode", builder), nullptr);

        // insert_paragraph splits at the cursor and returns the paragraph the cursor is in.
        void* last = m.get(kBuilder, "get_CurrentParagraph", builder);
        // The cursor stands at the end of "Fourth", so the split leaves all the text in the old
        // paragraph and the new one is empty.
        void* inserted = m.get(kBuilder, "call_000_InsertParagraph", builder);
        EXPECT_EQ(m.text(kParagraph, "call_000_GetText", inserted), u"\r");
        EXPECT_EQ(m.text(kParagraph, "call_000_GetText", last), u"Fourth\r");
        m.call(kBuilder, "call_000_InsertBreak", builder, {i32(5)});  // a new-page section break
        void* sections = m.get(kDocument, "get_Sections", doc);
        EXPECT_EQ(m.get_i32(kNodeCollection, "get_Count", sections), 2);

        // Collection items by position; out of range (negative included) is status 2.
        void* body = m.get(kBuilder, "get_CurrentStory", builder);
        void* first_body = m.get(kSection, "get_Body", m.get(kDocument, "get_FirstSection", doc));
        void* paragraphs = m.get(kStory, "get_Paragraphs", first_body);
        // Four written paragraphs and the empty one from InsertParagraph make five, so 5 is the
        // first index past the end. The paragraph after the section break belongs to the second
        // section's body and does not count here.
        EXPECT_EQ(m.get_i32(kNodeCollection, "get_Count", paragraphs), 5);
        for (int32_t index : {5, -1, 1 << 30}) {
            Result r = m.call(kParagraphCollection, "btp_SqGetItem", paragraphs, {i32(index)}, ResultKind::kI32);
            EXPECT_EQ(r.i32, 2) << index;
            EXPECT_EQ(r.out_handle, nullptr);
        }
        Result p0 = m.call(kParagraphCollection, "btp_SqGetItem", paragraphs, {i32(0)}, ResultKind::kI32);
        EXPECT_EQ(m.text(kParagraph, "call_000_GetText", p0.out_handle), u"Hello world\r");
        EXPECT_EQ(m.get_i32(kNode, "get_NodeType", body), 3);
        // Out-of-range items above were reported by status alone; had one raised an exception, it
        // would be found here.
        EXPECT_TRUE(raised.empty()) << last_raised();
        m.expect_no_leaks();
    });
}

// Follows the same text through a file, a loader and a file object. Inside the model each
// paragraph ends in '\r'; on disk "\r\n" stands between paragraphs and the mark of the last one is
// left out, so loading has to add it again.
TEST(StandinModel, PlainTextThroughFilesAndStreams) {
    in_child([] {
        Model m;
        ASSERT_NE(m.library, nullptr);
        void* builder = m.get(kBuilder, "ctor_000_DocumentBuilder", nullptr);
        void* doc = m.get(kBuilder, "get_Document", builder);
        Text line1(U"Hello"), line2(U"W\u00f6rld \U0001F600");
        m.call(kBuilder, "call_000_Writeln", builder, {str(line1)});
        m.call(kBuilder, "call_000_Write", builder, {str(line2)});

        const std::string path = temp_path("out.txt");
        Text name(u32(path));
        // This overload takes the format as a number, and 70 gives plain text.
        Result saved = m.call(kDocument, "call_001_Save", doc, {str(name), i32(70)}, ResultKind::kHandle);
        EXPECT_NE(saved.handle, nullptr) << last_raised();
        EXPECT_EQ(file_bytes(path), "Hello\r\nW\xc3\xb6rld \xf0\x9f\x98\x80");  // UTF-8, no byte-order mark
        void* loaded = m.get(kDocument, "ctor_001_Document", nullptr, {str(name)});
        ASSERT_NE(loaded, nullptr) << last_raised();
        EXPECT_EQ(m.doc_text(loaded), u"Hello\rW\u00f6rld \U0001F600\r");
        EXPECT_EQ(m.text(kDocument, "get_OriginalFileName", loaded), std::u16string(path.begin(), path.end()));

        // Every line end, and a form feed for a new section.
        const std::string mixed = temp_path("mixed.txt");
        // The literal is split after the byte-order mark because a hex escape takes in every hex
        // digit that follows: "\xBFa" would be read as one escape.
        write_bytes(mixed,
                    "\xEF\xBB\xBF"
                    "a\nb\r\nc\rd\fe");
        Text mixed_name(u32(mixed));
        void* doc2 = m.get(kDocument, "ctor_002_Document", nullptr, {str(mixed_name), handle(nullptr)});
        // Three kinds of line end and the form feed each close a paragraph, which makes five. The
        // byte-order mark does not show up in the text.
        EXPECT_EQ(m.doc_text(doc2), u"a\rb\rc\rd\re\r");
        EXPECT_EQ(m.get_i32(kNodeCollection, "get_Count", m.get(kDocument, "get_Sections", doc2)), 2);
        EXPECT_NE(m.get(kDocument, "call_000_Save", doc2, {str(mixed_name)}), nullptr);  // ".txt": text
        // All line ends come out as "\r\n", the mark is gone, and the section boundary is a bare
        // form feed without a line end next to it.
        EXPECT_EQ(file_bytes(mixed), "a\r\nb\r\nc\r\nd\fe");

        // The other flow formats are written as a marked text; a format the
        // model does not know is refused, and nothing is written.
        struct Marked {
            const char* file;
            std::vector<Arg> extra;
            const char* first_line;
        } marked[] = {{"x.docx", {}, "%%flow DOCX\n"}, {"y.txt", {i32(30)}, "%%flow RTF\n"}, {"z.bin", {}, "%%flow DOCX\n"}};
        // Without an extra argument the format follows the file name, and an unknown ending such
        // as ".bin" falls back to DOCX. The "y.txt" case shows that an explicit format wins over
        // the ending.
        for (auto& r : marked) {
            const std::string p = temp_path(r.file);
            Text t(u32(p));
            // The argument borrows from `t`, which therefore lives in the loop body beside it.
            std::vector<Arg> args{str(t)};
            args.insert(args.end(), r.extra.begin(), r.extra.end());
            raised.clear();
            EXPECT_NE(m.get(kDocument, r.extra.empty() ? "call_000_Save" : "call_001_Save", doc, args), nullptr);
            EXPECT_TRUE(raised.empty()) << r.file;
            // rfind with position 0 can match only at the start, so this is a prefix test that
            // does not search the whole file.
            EXPECT_EQ(file_bytes(p).rfind(r.first_line, 0), 0u) << file_bytes(p);
        }
        {
            const std::string p = temp_path("w.txt");
            Text t(u32(p));
            raised.clear();
            // The format has to be checked before the file is opened, as the last check of this
            // block finds no file at all.
            EXPECT_EQ(m.get(kDocument, "call_001_Save", doc, {str(t), i32(999)}), nullptr);
            ASSERT_EQ(raised.size(), 1u);
            EXPECT_EQ(raised[0].first, "System.NotSupportedException");
            EXPECT_NE(raised[0].second.find("999"), std::string::npos) << raised[0].second;
            EXPECT_FALSE(std::ifstream(p).good());
        }

        // Missing files, null names.
        raised.clear();
        const std::string missing = temp_path("missing.txt");
        Text missing_name(u32(missing));
        EXPECT_EQ(m.get(kDocument, "ctor_001_Document", nullptr, {str(missing_name)}), nullptr);
        EXPECT_EQ(last_raised(), "System.IO.FileNotFoundException: Could not find file '" + missing + "'.");
        // A null string is a length of -1 with no data, which differs from an empty string of
        // length 0.
        c::PyStrView null_name{-1, 1, nullptr};
        Arg null_arg{ArgKind::kStr, {}};
        null_arg.str = &null_name;
        EXPECT_EQ(m.get(kDocument, "ctor_001_Document", nullptr, {null_arg}), nullptr);
        EXPECT_EQ(raised.back().first, "System.ArgumentNullException");

        // A Python file object (kind 2): saved into, loaded from.
        Fake* out_file = make("file");
        c::ObjectRef out_ref{c::kRefLentObject, py(out_file)};
        raised.clear();
        // The file object has no name to go by, so the format is given as an argument.
        EXPECT_NE(m.get(kDocument, "call_003_Save", doc, {ref(out_ref), i32(70)}), nullptr) << last_raised();
        EXPECT_EQ(out_file->bytes, "Hello\r\nW\xc3\xb6rld \xf0\x9f\x98\x80");
        c::ObjectRef in_ref{c::kRefLentObject, py(out_file)};
        // The same fake can be read back without a seek: writing only appended, so its read
        // position is still 0.
        void* from_stream = m.get(kDocument, "ctor_003_Document", nullptr, {ref(in_ref)});
        EXPECT_EQ(m.doc_text(from_stream), u"Hello\rW\u00f6rld \U0001F600\r");
        EXPECT_EQ(out_file->refs, 1);  // lent: the model kept no reference
        decref(py(out_file));
        EXPECT_TRUE(raised.empty()) << last_raised();
        m.expect_no_leaks();
    });
}

// Edits the tree while a fake Python callback listens, then checks that refused edits leave the
// tree alone. `pa` is attached, removed and then kept detached, and several later cases depend on
// that state.
TEST(StandinModel, TreeEditsTellTheNodeChangingCallback) {
    in_child([] {
        Model m;
        ASSERT_NE(m.library, nullptr);
        void* doc = m.get(kDocument, "ctor_000_Document", nullptr);
        void* body = m.get(kSection, "get_Body", m.get(kDocument, "get_FirstSection", doc));
        Fake* impl = make("impl");
        c::ObjectRef impl_ref{c::kRefLentObject, py(impl)};
        m.call(kDocumentBase, "set_NodeChangingCallback", doc, {ref(impl_ref)});
        // One reference is the test's own, the other the document's.
        EXPECT_EQ(impl->refs, 2);  // the document keeps its own reference
        EXPECT_EQ(m.python_refs(), 1);
        // The getter lends the object without adding a reference, so there is nothing to drop
        // here; the count of 1 near the end of the test would expose an extra one.
        Result back = m.call(kDocumentBase, "get_NodeChangingCallback", doc, {}, ResultKind::kOutRef);
        EXPECT_EQ(back.ref.kind, c::kRefLentObject);
        EXPECT_EQ(back.ref.value, py(impl));

        Text a(U"A"), b(U"B");
        void* pa = m.get(kParagraph, "ctor_000_Paragraph", nullptr, {handle(doc)});
        m.call(kComposite, "call_000_AppendChild", pa,
               {handle(m.get(kRun, "ctor_001_Run", nullptr, {handle(doc), str(a)}))});
        void* pb = m.get(kParagraph, "ctor_000_Paragraph", nullptr, {handle(doc)});
        m.call(kComposite, "call_000_AppendChild", pb,
               {handle(m.get(kRun, "ctor_001_Run", nullptr, {handle(doc), str(b)}))});
        // Forgets whatever the building of the two paragraphs dispatched, so that the four calls
        // counted below belong to the two edits of the body.
        dispatched.clear();
        EXPECT_NE(m.get(kComposite, "call_000_AppendChild", body, {handle(pb)}), nullptr) << last_raised();
        EXPECT_NE(m.get(kComposite, "call_000_InsertBefore", body, {handle(pa), handle(pb)}), nullptr);
        // A new document already holds one empty paragraph at index 0; A is put before B, so they
        // stand at 1 and 2.
        EXPECT_EQ(m.doc_text(doc), u"\rA\rB\r");
        EXPECT_EQ(m.get_i32(kComposite, "call_000_IndexOf", body, {handle(pb)}), 2);
        // Two insertions with two calls each: entry 13, then entry 14.
        ASSERT_EQ(dispatched.size(), 4u);
        EXPECT_EQ(dispatched[0].entry, 13);
        EXPECT_EQ(dispatched[1].entry, 14);
        EXPECT_EQ(dispatched[0].impl, py(impl));

        // The args carry node, parents and action.
        dispatched.clear();
        std::vector<std::string> seen;
        // Static so that the lambda below can use it without a capture, which a plain function
        // pointer does not allow.
        static Model* current = &m;
        // Runs inside the dispatcher, so it calls back into the model while RemoveChild is still
        // in progress. The handles it obtains join m.handles and are freed at the end.
        describe_arg = [](int, void* args) {
            void* node = current->get(kNodeChangingArgs, "get_Node", args);
            void* old_parent = current->get(kNodeChangingArgs, "get_OldParent", args);
            const int32_t action = current->get_i32(kNodeChangingArgs, "get_Action", args);
            return ascii(current->text(kNode, "call_000_GetText", node)) + "|" + (old_parent ? "old" : "-") + "|" +
                   std::to_string(action);
        };
        EXPECT_NE(m.get(kComposite, "call_000_RemoveChild", body, {handle(pa)}), nullptr);
        ASSERT_EQ(dispatched.size(), 2u);
        EXPECT_EQ(dispatched[0].entry, 15);
        // The text of paragraph A with its mark, an old parent that is present, and action 1.
        EXPECT_EQ(dispatched[0].detail, "A\r|old|1");
        EXPECT_EQ(dispatched[1].entry, 16);
        EXPECT_EQ(m.doc_text(doc), u"\rB\r");
        // Removal detaches the node but does not destroy it: `pa` stays usable and has no parent.
        EXPECT_EQ(m.get(kNode, "get_ParentNode", pa), nullptr);

        // A callback that raises stops the edit with its text.
        describe_arg = nullptr;
        raise_in_dispatch = "ValueError: not here";
        raised.clear();
        // The text left pending by the dispatcher comes back wrapped in a .NET exception, and the
        // tree is as it was before the call.
        EXPECT_EQ(m.get(kComposite, "call_000_AppendChild", body, {handle(pa)}), nullptr);
        EXPECT_EQ(last_raised(), "System.InvalidOperationException: ValueError: not here");
        EXPECT_EQ(m.doc_text(doc), u"\rB\r");
        // Otherwise the edits below could fail because of the callback and not for their own
        // reasons.
        raise_in_dispatch.clear();

        // Refused edits.
        void* other = m.get(kDocument, "ctor_000_Document", nullptr);
        void* foreign = m.get(kParagraph, "ctor_000_Paragraph", nullptr, {handle(other)});
        void* run = m.get(kRun, "ctor_000_Run", nullptr, {handle(doc)});
        struct Refused {
            const char* member;
            std::vector<Arg> args;
            const char* text;
        } refused[] = {
            {"call_000_AppendChild", {handle(run)}, "Cannot insert a node of this type at this location."},
            {"call_000_AppendChild",
             {handle(foreign)},
             "The newChild was created from a different document than the one that created this node."},
            {"call_000_AppendChild", {handle(body)}, "Cannot insert a node of this type at this location."},
            {"call_000_RemoveChild", {handle(pa)}, "The node to be removed is not a child of this node."},
            {"call_000_InsertAfter", {handle(pa), handle(pa)}, "The reference node is not a child of this node."},
        };
        // The last two cases rely on `pa` being detached: it can neither be removed from the body
        // nor serve as a reference node. The foreign paragraph has an allowed type, so its refusal
        // is due to the other document alone.
        for (auto& r : refused) {
            raised.clear();
            EXPECT_EQ(m.get(kComposite, r.member, body, r.args), nullptr) << r.text;
            EXPECT_EQ(last_raised(), std::string("System.ArgumentException: ") + r.text);
        }
        raised.clear();
        EXPECT_EQ(m.get(kComposite, "call_000_AppendChild", body, {handle(nullptr)}), nullptr);
        EXPECT_EQ(raised.back().first, "System.ArgumentNullException");

        // Replacing the callback drops the document's reference.
        c::ObjectRef none{c::kRefHandle, nullptr};
        // A null reference of the handle kind stands for "no callback"; the document then gives up
        // the reference it held.
        m.call(kDocumentBase, "set_NodeChangingCallback", doc, {ref(none)});
        EXPECT_EQ(impl->refs, 1);
        EXPECT_EQ(m.python_refs(), 0);
        decref(py(impl));
        m.expect_no_leaks();
    });
}

// Checks when a plain-text save warns, and that either a Python object or a .NET collection can
// receive the warning. The same document is saved several times, so `dispatched` and the file on
// disk carry over between steps unless they are cleared.
TEST(StandinModel, SavingFormattedRunsWarnsOnce) {
    in_child([] {
        Model m;
        ASSERT_NE(m.library, nullptr);
        void* builder = m.get(kBuilder, "ctor_000_DocumentBuilder", nullptr);
        void* doc = m.get(kBuilder, "get_Document", builder);
        Text plain(U"plain"), bold(U"bold");
        m.call(kBuilder, "call_000_Write", builder, {str(plain)});

        Fake* impl = make("impl");
        c::ObjectRef impl_ref{c::kRefLentObject, py(impl)};
        m.call(kDocumentBase, "set_WarningCallback", doc, {ref(impl_ref)});
        const std::string path = temp_path("warn.txt");
        Text name(u32(path));
        static Model* current = &m;
        describe_arg = [](int, void* info) {
            return std::to_string(current->get_i32(kWarningInfo, "get_WarningType", info)) + "|" +
                   std::to_string(current->get_i32(kWarningInfo, "get_Source", info)) + "|" +
                   ascii(current->text(kWarningInfo, "get_Description", info));
        };

        // Nothing is lost yet: no warning.
        EXPECT_NE(m.get(kDocument, "call_000_Save", doc, {str(name)}), nullptr);
        EXPECT_TRUE(dispatched.empty());

        m.call(kBuilder, "set_Bold", builder, {i32(1)});
        m.call(kBuilder, "call_000_Write", builder, {str(bold)});
        m.call(kBuilder, "call_000_Write", builder, {str(bold)});
        EXPECT_NE(m.get(kDocument, "call_000_Save", doc, {str(name)}), nullptr) << last_raised();
        ASSERT_EQ(dispatched.size(), 1u);  // once per save, however many runs
        EXPECT_EQ(dispatched[0].entry, 18);
        // The first nine characters cover the warning type and the source, "65536|11|"; the
        // wording of the description is left open.
        EXPECT_EQ(dispatched[0].detail.substr(0, 9), "65536|11|");
        // Only the formatting is lost; the text of all three writes is in the file.
        EXPECT_EQ(file_bytes(path), "plainboldbold");

        // A warning callback that raises fails the save with its text; nothing is written.
        std::remove(path.c_str());
        // From here the dispatcher fails. The file of the earlier save was removed just before, so
        // finding none afterwards shows that the failed save did not create it.
        raise_in_dispatch = "RuntimeError: stop";
        raised.clear();
        EXPECT_EQ(m.get(kDocument, "call_000_Save", doc, {str(name)}), nullptr);
        EXPECT_EQ(last_raised(), "System.InvalidOperationException: RuntimeError: stop");
        EXPECT_FALSE(std::ifstream(path).good());
        raise_in_dispatch.clear();

        // A WarningInfoCollection is a .NET warning callback that collects.
        void* warnings = m.get(kWarnings, "ctor_000_WarningInfoCollection", nullptr);
        // A .NET object travels as a handle, a Python implementation as a lent object; the next
        // two checks show that only the first is assignable to the .NET interface.
        c::ObjectRef warnings_ref{c::kRefHandle, warnings};
        EXPECT_EQ(m.get_i32(kIWarningCallback, "btp_IsAssignable", nullptr, {ref(warnings_ref)}), 1);
        EXPECT_EQ(m.get_i32(kIWarningCallback, "btp_IsAssignable", nullptr, {ref(impl_ref)}), 0);
        m.call(kDocumentBase, "set_WarningCallback", doc, {ref(warnings_ref)});
        // Setting the new callback made the document drop its reference to the Python one.
        EXPECT_EQ(impl->refs, 1);
        dispatched.clear();
        EXPECT_NE(m.get(kDocument, "call_000_Save", doc, {str(name)}), nullptr);
        // The warning now goes to the collection inside the model and no longer passes through the
        // Python dispatcher.
        EXPECT_TRUE(dispatched.empty());
        EXPECT_EQ(m.get_i32(kWarnings, "get_Count", warnings), 1);
        Result info = m.call(kWarnings, "btp_SqGetItem", warnings, {i32(0)}, ResultKind::kI32);
        EXPECT_EQ(info.i32, 0);
        EXPECT_EQ(m.get_i32(kWarningInfo, "get_Source", info.out_handle), 11);
        // One warning was collected, so index 1 is already out of range and gives status 2.
        EXPECT_EQ(m.call(kWarnings, "btp_SqGetItem", warnings, {i32(1)}, ResultKind::kI32).i32, 2);
        decref(py(impl));
        m.expect_no_leaks();
    });
}

// Covers what does not depend on a particular class: casts, stored properties, neutral results and
// enumeration. Several calls return a quiet 0, null or empty value, so the tests look at `raised`
// where an exception is expected.
TEST(StandinModel, GenericMembersAndIteration) {
    in_child([] {
        Model m;
        ASSERT_NE(m.library, nullptr);
        void* doc = m.get(kDocument, "ctor_000_Document", nullptr);
        void* para = m.get(kBuilder, "get_CurrentParagraph",
                           m.get(kBuilder, "ctor_002_DocumentBuilder", nullptr, {handle(doc)}));
        Text t(U"x");
        void* run = m.get(kRun, "ctor_001_Run", nullptr, {handle(doc), str(t)});
        m.call(kComposite, "call_000_AppendChild", para, {handle(run)});

        // Casts by the .NET hierarchy; every handle given out is new.
        Result cast = m.call(kRun, "btp_CastAs", nullptr, {handle(run)}, ResultKind::kI32);
        EXPECT_EQ(cast.i32, 1);
        // The cast gives a second handle to the same run, so both have to be freed.
        EXPECT_NE(cast.out_handle, run);
        EXPECT_EQ(m.text(kRun, "get_Text", cast.out_handle), u"x");
        EXPECT_EQ(m.call(kRun, "btp_CastAs", nullptr, {handle(para)}, ResultKind::kI32).i32, 0);
        EXPECT_EQ(m.get_i32(kComposite, "btp_IsAssignable", nullptr, {handle(para)}), 1);
        EXPECT_EQ(m.get_i32(kParagraph, "btp_IsAssignable", nullptr, {handle(run)}), 0);
        // Uses the shared None as a Python object that wraps no .NET object; the cast has to
        // answer 0.
        c::ObjectRef lent{c::kRefLentObject, py(&none_object)};
        EXPECT_EQ(m.call(kNode, "btp_CastTo", nullptr, {ref(lent)}, ResultKind::kI32).i32, 0);
        EXPECT_EQ(m.call(kNode, "btp_TypeOf", nullptr, {}, ResultKind::kI32).i32, 1);
        EXPECT_NE(m.get(kNode, "call_000_AsRun", run), nullptr);
        EXPECT_EQ(m.get(kNode, "call_000_AsParagraph", run), nullptr);

        // Properties keep what was set; what nobody set is neutral.
        Text tpl(U"normal.dotm");
        m.call(kDocument, "set_AttachedTemplate", doc, {str(tpl)});
        EXPECT_EQ(m.text(kDocument, "get_AttachedTemplate", doc), u"normal.dotm");
        EXPECT_EQ(m.text(kDocument, "get_NeverSet", doc), u"");
        Result none = m.call(kDocument, "get_SomeObject", doc, {}, ResultKind::kObject, "object");
        // The result is the shared None itself, which needs no decref.
        EXPECT_EQ(fake(none.object), &none_object);
        EXPECT_EQ(m.get(kDocument, "get_NeverSetObject", doc), nullptr);
        m.call(kDocument, "set_DefaultTabStop", doc, {f64(36.5)});
        EXPECT_EQ(m.call(kDocument, "get_DefaultTabStop", doc, {}, ResultKind::kF64).f64, 36.5);
        // A constructor the model lacks makes an object that keeps its properties.
        void* options = m.get(kCleanupOptions, "ctor_000_CleanupOptions", nullptr);
        m.call(kCleanupOptions, "set_UnusedStyles", options, {i32(1)});
        EXPECT_EQ(m.get_i32(kCleanupOptions, "get_UnusedStyles", options), 1);

        // A null or released self raises; the result stays neutral.
        raised.clear();
        EXPECT_EQ(m.text(kNode, "call_000_GetText", nullptr), u"");
        EXPECT_EQ(raised.back().first, "System.NullReferenceException");
        void* gone = m.get(kDocument, "get_FirstSection", doc);
        // Frees a handle that the model still has on its list, so the entry is erased next;
        // otherwise release_all would free it a second time.
        free_instance(gone);
        m.handles.erase(std::find(m.handles.begin(), m.handles.end(), gone));
        // A released handle must be recognised and not read: the call returns 0 and raises a
        // different exception from the one for null.
        EXPECT_EQ(m.get_i32(kNode, "get_NodeType", gone), 0);
        EXPECT_EQ(raised.back().first, "System.ObjectDisposedException");
        raised.clear();

        // The generic enumerable of nodes: children of a composite node, items of a collection.
        auto get_enumerator = m.member<int32_t (*)(void*, c::ObjectRef*)>(
            "Ardvel.WrpGen.Generic.SiApiEnumerable_9F81C906", "GetEnumerator");
        // MoveNext returns 0 with a new handle, and 1 with a null item at the end. These entry
        // points are called directly and not through call(), so their handles are added to the
        // list by hand.
        auto move_next =
            m.member<int32_t (*)(void*, void**)>("Ardvel.WrpGen.Generic.SiApiEnumerator_9F81C906", "MoveNext");
        void* sections = m.get(kDocument, "get_Sections", doc);
        // The document has one section as its child and the collection holds that section, so both
        // sources give one node of type 2 and then end.
        for (void* source : {doc, sections}) {
            // Starts with the other kind, so the check after the call proves that GetEnumerator
            // wrote it.
            c::ObjectRef e{c::kRefLentObject, nullptr};
            ASSERT_EQ(get_enumerator(source, &e), 0);
            EXPECT_EQ(e.kind, c::kRefHandle);
            m.handles.push_back(e.value);
            void* item = nullptr;
            ASSERT_EQ(move_next(e.value, &item), 0);
            // Kept before the next MoveNext overwrites the variable with null.
            m.handles.push_back(item);
            EXPECT_EQ(m.get_i32(kNode, "get_NodeType", item), 2);
            EXPECT_EQ(move_next(e.value, &item), 1);
            EXPECT_EQ(item, nullptr);
        }
        c::ObjectRef e{c::kRefHandle, nullptr};
        EXPECT_LT(get_enumerator(nullptr, &e), 0);
        EXPECT_EQ(raised.back().first, "System.NullReferenceException");
        raised.clear();
        m.expect_no_leaks();
    });
}

// Two exported functions call the dispatchers directly, without an edit or a save behind them. The
// test pins down their status values: 1 for success, 0 for a raising implementation, -100 for an
// entry that is not a node-changing one.
TEST(StandinModel, ControlSurfaceCallsTheDispatchers) {
    in_child([] {
        Model m;
        ASSERT_NE(m.library, nullptr);
        int32_t (*call_warning)(PyObject*, int32_t, int32_t, const char*) = nullptr;
        int32_t (*call_node_changing)(PyObject*, int32_t, void*, void*, void*, int32_t) = nullptr;
        m.sym(call_warning, "standin_call_warning");
        m.sym(call_node_changing, "standin_call_node_changing");
        static Model* current = &m;
        // One function serves both argument types, so it has to go by the entry: 18 carries a
        // warning, the others node-changing arguments.
        describe_arg = [](int entry, void* arg) {
            if (entry == 18) {
                return std::to_string(current->get_i32(kWarningInfo, "get_WarningType", arg)) + "|" +
                       ascii(current->text(kWarningInfo, "get_Description", arg));
            }
            void* node = current->get(kNodeChangingArgs, "get_Node", arg);
            void* new_parent = current->get(kNodeChangingArgs, "get_NewParent", arg);
            return std::to_string(current->get_i32(kNode, "get_NodeType", node)) + "|" + (new_parent ? "parent" : "-") +
                   "|" + std::to_string(current->get_i32(kNodeChangingArgs, "get_Action", arg));
        };
        Fake* impl = make("impl");
        EXPECT_EQ(call_warning(py(impl), 1, 11, "lost"), 1);
        ASSERT_EQ(dispatched.size(), 1u);
        EXPECT_EQ(dispatched[0].detail, "1|lost");
        EXPECT_EQ(dispatched[0].impl, py(impl));

        // A raising implementation: status 0, its error left pending for the caller.
        raise_in_dispatch = "KeyError: 'x'";
        EXPECT_EQ(call_warning(py(impl), 1, 11, nullptr), 0);
        // Unlike a save or an edit, this route does not turn the error into a .NET exception; it
        // stays where the dispatcher left it.
        EXPECT_EQ(pending_error, "KeyError: 'x'");
        pending_error.clear();
        raise_in_dispatch.clear();

        void* doc = m.get(kDocument, "ctor_000_Document", nullptr);
        void* section = m.get(kDocument, "get_FirstSection", doc);
        EXPECT_EQ(call_node_changing(py(impl), 15, section, doc, nullptr, 1), 1);
        EXPECT_EQ(dispatched.back().entry, 15);
        // A section has node type 2, the new parent is the fifth argument and null here, and the
        // action is 1.
        EXPECT_EQ(dispatched.back().detail, "2|-|1");
        EXPECT_EQ(call_node_changing(py(impl), 18, section, nullptr, nullptr, 0), -100);
        // Two warnings, the raising one included, and one node change; the refused entry never
        // reached a dispatcher.
        EXPECT_EQ(dispatched.size(), 3u);
        // The implementation was only borrowed for the calls, so the test's own reference is the
        // one left.
        EXPECT_EQ(impl->refs, 1);
        decref(py(impl));
        describe_arg = nullptr;
        m.expect_no_leaks();
    });
}

}  // namespace
