// Text shaping: glyphs and clusters, a .NET text shaper that gives one
// cluster of one glyph per code point, a .NET factory of such shapers, and
// the basic shaper cache, which keeps its factory (a Python one with a
// reference of its own) and asks it once per face.
//
// Control surface (tests, through ctypes.PyDLL):
//   void* standin_new_text_shaper()            a handle to a new .NET text shaper
//   void* standin_new_text_shaper_factory()    a handle to a new .NET factory of them
//   int32_t standin_shaper_cache_get(void* cache, const char* font_path, const char* font_id,
//                                    const uint8_t* data, int32_t size, int32_t face_index,
//                                    void** shaper)
//       what the cache answers for a face: by font path (font_id null; a
//       Python factory through entry 84) or by font id and data (entry 85,
//       the data built as bytes); the answer is kept per face, so a second
//       ask for the same face does not reach the factory. *shaper is a new
//       handle to the shaper, or null. Returns 1, 0 with the Python error
//       pending, -1 with a .NET exception, -100 for a handle that is not a cache.
//   int64_t standin_shaper_cache_asks(void* cache)
//       how often the cache asked its factory so far
//   int32_t standin_call_text_shaper_without(PyObject* impl, int32_t missing)
//       calls entry 84 with a null font path (missing 0), or entry 85 with a
//       null font id (1) or null font data (2), no error pending; the
//       dispatcher's status, its error left pending
//   int64_t standin_time_text_shaper(PyObject* impl, int64_t calls, int32_t dispatch)
//       nanoseconds that `calls` calls of entry 84 on impl take, each with a new
//       font path str, face 0, the result converted and the out-record
//       released; -1 when a call failed (its error pending). With dispatch 0
//       the loop only makes and releases the strs: the .NET side's own share.

#include <chrono>
#include <map>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "../collections.h"
#include "inkmere/contract/dispatch.h"
#include "model/callbacks.h"
#include "model/model.h"
#include "../lent_access.h"

// Models text shaping and exports C functions that let tests drive it. Glyph and cluster objects
// hold the numbers that the member handlers read, measure and copy; ShapeText turns runs of text
// into arrays of such clusters. A cache object holds either a Python or a .NET factory and a map
// of answers by face: cache_get looks in the map first, then makes a .NET shaper itself or calls
// the Python factory through the dispatch table, and keeps successful answers, null included.
// Items from Python come through accessors called with a rising index until they report the end.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop::model {
namespace {

constexpr const char* kGlyphName = "Ardvel.Inkmere.Shaping.Glyph";
constexpr const char* kClusterName = "Ardvel.Inkmere.Shaping.Cluster";
constexpr const char* kShaperName = "Ardvel.Inkmere.Shaping.ITextShaper";
constexpr const char* kFactoryName = "Ardvel.Inkmere.Shaping.ITextShaperFactory";
constexpr const char* kCacheName = "Ardvel.Inkmere.Shaping.BasicTextShaperCache";
constexpr int32_t kAxisWeight = 2003265652;  // VariationAxis.WEIGHT
constexpr int32_t kShaperEm = 1000;
// The advance of each glyph that ShapeText makes. At an em of 1000 and a font size of 12 such a
// glyph is 500 * 12 / 1000 = 6 wide.
constexpr int16_t kShaperAdvance = 500;

// GenericCallbacks entries: lists and sequences of glyphs, clusters, ints, strings.
constexpr int kClusterList = 9, kGlyphList = 11, kIntList = 16, kStrList = 19;
// These must stay paired with the list entries above: a lent list is read through the first kind
// of accessor and a sequence through the second, and the two have different signatures.
constexpr int kClusterSequence = 30, kGlyphSequence = 32, kIntSequence = 37, kStrSequence = 40;

class GlyphObject : public ModelObject {
public:
    // additional_advance is no parameter and starts at 0, so code that copies a glyph has to set
    // it afterwards.
    GlyphObject(int32_t index, int16_t advance, int16_t advance_offset, int16_t ascender_offset)
        : ModelObject(kGlyphName),
          index(index),
          advance(advance),
          advance_offset(advance_offset),
          ascender_offset(ascender_offset) {}
    int32_t index;
    int16_t advance, additional_advance = 0, advance_offset, ascender_offset;
    float width(int32_t em, float font_size) const {
        // An em of 0 gives width 0 and avoids the division. The two 16-bit advances are added as
        // int, so 30000 + 10000 gives 40000 and does not wrap.
        return em == 0 ? 0.0f : static_cast<float>(advance + additional_advance) * font_size / static_cast<float>(em);
    }
};

class ClusterObject : public ModelObject {
public:
    ClusterObject() : ModelObject(kClusterName) {}
    std::vector<int32_t> codepoints;
    // Entries may be null, since read_glyphs keeps a place for items that are not glyphs. Code
    // that walks this list has to test each one.
    std::vector<std::shared_ptr<GlyphObject>> glyphs;
    std::u16string text() const {
        std::u16string out;
        for (int32_t cp : codepoints) {
            const auto u = static_cast<uint32_t>(cp);
            // Code points from 0x10000 to 0x10FFFF are written as a surrogate pair: 0x1F600
            // becomes 0xD83D 0xDE00. Any other value gives one unit made of its low 16 bits, so a
            // lone surrogate passes through unchanged.
            if (u >= 0x10000 && u <= 0x10FFFF) {
                out += static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
            } else {
                out += static_cast<char16_t>(u);
            }
        }
        return out;
    }
};

class CacheObject : public ModelObject {
public:
    CacheObject() : ModelObject(kCacheName) {}
    // At most one of the two factories is set. When both are empty, the cache answers null for
    // each face.
    PyRef python_factory;   // a Python implementation, kept with its own reference
    ObjectPtr net_factory;  // or a .NET one
    // A null entry is a kept answer too: finding the key is what counts, not whether the shaper
    // exists.
    std::map<std::pair<std::string, int32_t>, ObjectPtr> shapers;  // by face; null: the factory had none
    // Goes up when a face is not in the map, before the outcome is known, so failed asks count as
    // well.
    int64_t asks = 0;
};

using ListItemFn = int32_t (*)(PyObject*, int32_t, void*);
using SequenceItemFn = int32_t (*)(PyObject*, int32_t, PyObject**, void*);

// The items of an array parameter: a .NET array, or a lent list (kind 2) or
// sequence (kind 3) read through the accessor of its element; Item is the
// accessor's value type. False when an accessor failed (its error pending).
template <typename Item, typename Take>
bool read_items(const ObjectRef* ref, int list_entry, int sequence_entry, Take take) {
    // A missing array counts as an empty one: the read succeeds and take is never called.
    if (ref == nullptr || ref->value == nullptr) return true;
    if (ref->kind == c::kRefLentObject || ref->kind == 3) {
        const bool list = ref->kind == c::kRefLentObject;
        void* entry = element_accessor<void*>(list ? list_entry : sequence_entry);
        if (entry == nullptr) return false;
        auto* object = static_cast<PyObject*>(ref->value);
        // No length is asked for; the index rises until the accessor returns -2. Items are handed
        // to take one at a time, so when a later item fails the earlier ones have already been
        // taken, and the caller has to drop them.
        for (int32_t i = 0;; ++i) {
            Item value{};
            PyObject* slot = nullptr;
            const int32_t code = list ? reinterpret_cast<ListItemFn>(entry)(object, i, &value)
                                      : reinterpret_cast<SequenceItemFn>(entry)(object, i, &slot, &value);
            // -2 marks the end of the items. The pending error is cleared here so that the normal
            // end is not seen as a failure later on.
            if (code == -2) {
                if (slot != nullptr) release(slot);
                clear_pending_error();
                return true;
            }
            // Any other non-zero code is a real failure: its error stays pending for the caller,
            // and only the slot is given back.
            if (code != 0) {
                if (slot != nullptr) release(slot);
                return false;
            }
            // take has to run before the slot is released, because the value may depend on the
            // object that the slot holds. A handle is first turned into a shared object, which can
            // outlive the slot.
            if constexpr (std::is_same_v<Item, NetHandle>) take(object_of(value));
            else take(value);
            if (slot != nullptr) release(slot);
        }
    }
    // A .NET array is read directly, without accessors. An object that is no Collection gives no
    // items and still counts as success.
    if (auto array = std::dynamic_pointer_cast<Collection>(object_of(ref->value))) {
        for (const Element& e : array->items) {
            if constexpr (std::is_same_v<Item, NetHandle>) {
                take(e.object());
            } else if constexpr (std::is_same_v<Item, int32_t>) {
                take(static_cast<int32_t>(e.integer()));
            }
        }
    }
    return true;
}

std::shared_ptr<Collection> array_of(const std::vector<ObjectPtr>& objects, const char* type_name) {
    // The array is new on each call, but its elements are the same objects: a caller that changes
    // an item changes the source, while adding to the array does not.
    auto array = std::make_shared<Collection>(type_name);
    for (const ObjectPtr& o : objects) array->items.push_back(Element::of_object(o));
    return array;
}

Result float_result(float value) {
    Result r;
    r.kind = ResultKind::kF32;
    r.f32 = value;
    return r;
}

// ---- glyphs and clusters ------------------------------------------------------------------

const Impls glyph_ctor{{"Glyph::ctor_000_Glyph"}, [](const Call& call) {
                           return handle_result(
                               std::make_shared<GlyphObject>(call[0].i32, call[1].i16, call[2].i16, call[3].i16));
                       }};

const Impls glyph_members{{"Glyph::call_000_GetWidth", "Glyph::call_000_Clone", "Glyph::get_GlyphIndex",
                           "Glyph::get_Advance", "Glyph::get_AdditionalAdvance", "Glyph::get_AdvanceOffset",
                           "Glyph::get_AscenderOffset"},
                          [](const Call& call) {
                              // One handler serves all the names above and picks the branch by
                              // member name. The last return stands for get_AscenderOffset, so a
                              // name added to the list without a branch of its own would answer
                              // with the ascender offset.
                              auto g = self_model<GlyphObject>(call);
                              if (!g) return neutral(call);
                              const std::string_view name = call.member.name;
                              if (name == "call_000_GetWidth") return float_result(g->width(call[0].i32, call[1].f32));
                              if (name == "call_000_Clone") {
                                  auto copy = std::make_shared<GlyphObject>(g->index, g->advance, g->advance_offset,
                                                                            g->ascender_offset);
                                  // The constructor does not take this value; without this line a
                                  // clone would lose it and measure narrower or wider than its
                                  // source.
                                  copy->additional_advance = g->additional_advance;
                                  return handle_result(copy);
                              }
                              if (name == "get_GlyphIndex") return int_result(g->index);
                              if (name == "get_Advance") return int_result(g->advance);
                              if (name == "get_AdditionalAdvance") return int_result(g->additional_advance);
                              if (name == "get_AdvanceOffset") return int_result(g->advance_offset);
                              return int_result(g->ascender_offset);
                          }};

bool read_glyphs(const ObjectRef* ref, std::vector<std::shared_ptr<GlyphObject>>& out) {
    return read_items<NetHandle>(ref, kGlyphList, kGlyphSequence, [&](const ObjectPtr& o) {
        // An item that is null or not a glyph is stored as null and not skipped, so positions in
        // the result match those in the input. read_clusters does the same.
        out.push_back(std::dynamic_pointer_cast<GlyphObject>(o));
    });
}

bool read_clusters(const ObjectRef* ref, std::vector<std::shared_ptr<ClusterObject>>& out) {
    return read_items<NetHandle>(ref, kClusterList, kClusterSequence, [&](const ObjectPtr& o) {
        out.push_back(std::dynamic_pointer_cast<ClusterObject>(o));
    });
}

const Impls cluster_ctor{{"Cluster::ctor_000_Cluster"}, [](const Call& call) {
                             auto cluster = std::make_shared<ClusterObject>();
                             // The glyphs are read only when the code points could be read, since
                             // a second read must not start with an error pending. If either read
                             // fails, the half-filled cluster is dropped.
                             if (!read_items<int32_t>(call[0].ref, kIntList, kIntSequence,
                                                      [&](int32_t cp) { cluster->codepoints.push_back(cp); }) ||
                                 !read_glyphs(call[1].ref, cluster->glyphs))
                                 return neutral(call);
                             return handle_result(cluster);
                         }};

const Impls cluster_text{{"Cluster::call_000_GetString"}, [](const Call& call) {
                             std::vector<std::shared_ptr<ClusterObject>> clusters;
                             if (!read_clusters(call[0].ref, clusters)) return neutral(call);
                             std::u16string text;
                             for (const auto& c : clusters) {
                                 // Null entries add nothing to the text; the texts of the others
                                 // are joined in order without a separator.
                                 if (c) text += c->text();
                             }
                             return text_result(text);
                         }};

const Impls cluster_members{{"Cluster::call_001_GetString", "Cluster::call_000_GetWidth", "Cluster::call_000_DeepClone",
                             "Cluster::get_Codepoints", "Cluster::get_CodepointsLength", "Cluster::get_Glyphs"},
                            [](const Call& call) {
                                auto cl = self_model<ClusterObject>(call);
                                if (!cl) return neutral(call);
                                const std::string_view name = call.member.name;
                                if (name == "call_001_GetString") return text_result(cl->text());
                                if (name == "call_000_GetWidth") {
                                    // The width is the sum over the glyphs that exist. Two glyphs
                                    // of advance 500 at em 1000 and size 10 give 5 + 5 = 10; a
                                    // cluster without glyphs gives 0.
                                    float width = 0;
                                    for (const auto& g : cl->glyphs) {
                                        if (g) width += g->width(call[0].i32, call[1].f32);
                                    }
                                    return float_result(width);
                                }
                                if (name == "call_000_DeepClone") {
                                    auto copy = std::make_shared<ClusterObject>();
                                    copy->codepoints = cl->codepoints;
                                    // Each glyph is made anew, so the copy shares none with the
                                    // original; null entries stay null and keep their place.
                                    for (const auto& g : cl->glyphs) {
                                        std::shared_ptr<GlyphObject> gc;
                                        if (g) {
                                            gc = std::make_shared<GlyphObject>(g->index, g->advance, g->advance_offset,
                                                                               g->ascender_offset);
                                            gc->additional_advance = g->additional_advance;
                                        }
                                        copy->glyphs.push_back(gc);
                                    }
                                    return handle_result(copy);
                                }
                                if (name == "get_CodepointsLength")
                                    return int_result(static_cast<int32_t>(cl->codepoints.size()));
                                if (name == "get_Codepoints") {
                                    auto array = std::make_shared<Collection>("System.Int32[]");
                                    for (int32_t cp : cl->codepoints) array->items.push_back(Element::of_int(cp));
                                    return handle_result(array);
                                }
                                // The remaining name is get_Glyphs. The elements are copied into a
                                // vector of the base pointer type because array_of takes that
                                // type, not a vector of glyph pointers.
                                std::vector<ObjectPtr> glyphs(cl->glyphs.begin(), cl->glyphs.end());
                                return handle_result(array_of(glyphs, "Ardvel.Inkmere.Shaping.Glyph[]"));
                            }};

// A new coordinate is on the weight axis at 0.
const Impls coordinate_ctor{{"VariationAxisCoordinate::ctor_000_VariationAxisCoordinate"}, [](const Call&) {
                                auto coordinate =
                                    std::make_shared<ModelObject>("Ardvel.Inkmere.Shaping.VariationAxisCoordinate");
                                coordinate->bag().set("Axis", Value::of_int(kAxisWeight));
                                coordinate->bag().set("Coordinate", Value::of_real(0.0));
                                return handle_result(coordinate);
                            }};

// ---- shapers, factories and the cache --------------------------------------------------------

// One cluster of one glyph per code point, run after run.
const Impls shape_text{{"ITextShaper::call_000_ShapeText"}, [](const Call& call) {
                           // The runs are first read completely and shaped afterwards, so a
                           // failing accessor ends the call before a cluster is made.
                           std::vector<std::u16string> runs;
                           const ObjectRef* ref = call[0].ref;
                           if (ref != nullptr && ref->value != nullptr &&
                               (ref->kind == c::kRefLentObject || ref->kind == 3)) {
                               const bool list = ref->kind == c::kRefLentObject;
                               void* entry = element_accessor<void*>(list ? kStrList : kStrSequence);
                               if (entry == nullptr) return neutral(call);
                               auto* object = static_cast<PyObject*>(ref->value);
                               for (int32_t i = 0;; ++i) {
                                   // The view starts with length -1, which is read below as no
                                   // text. An item without text then becomes an empty run, and the
                                   // result still has one entry per input item.
                                   c::PyStrView view{-1, 0, nullptr};
                                   PyObject* slot = nullptr;
                                   const int32_t code =
                                       list ? reinterpret_cast<ListItemFn>(entry)(object, i, &view)
                                            : reinterpret_cast<SequenceItemFn>(entry)(object, i, &slot, &view);
                                   // As in read_items, -2 is the end of the input and its error is
                                   // cleared, while other non-zero codes leave theirs pending.
                                   if (code == -2) {
                                       if (slot != nullptr) release(slot);
                                       clear_pending_error();
                                       break;
                                   }
                                   if (code != 0) {
                                       if (slot != nullptr) release(slot);
                                       return neutral(call);
                                   }
                                   // The text is copied to UTF-16 before the slot is released,
                                   // because the view only borrows it.
                                   runs.push_back(view.length < 0 ? std::u16string() : utf16_of(view));
                                   if (slot != nullptr) release(slot);
                               }
                           } else if (ref != nullptr && ref->value != nullptr) {
                               if (auto array = std::dynamic_pointer_cast<Collection>(object_of(ref->value))) {
                                   for (const Element& e : array->items) {
                                       (void)e;
                                       runs.emplace_back();
                                   }
                               }
                           }
                           std::vector<ObjectPtr> shaped;
                           for (const std::u16string& run : runs) {
                               std::vector<ObjectPtr> clusters;
                               for (std::size_t i = 0; i < run.size(); ++i) {
                                   uint32_t cp = run[i];
                                   // Joins a high surrogate and the low one after it into one code
                                   // point: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
                                   // 0x1F600. A surrogate without its partner stays as it is and
                                   // gets a cluster of its own; the length test keeps the
                                   // look-ahead inside the run.
                                   if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < run.size() && run[i + 1] >= 0xDC00 &&
                                       run[i + 1] < 0xE000) {
                                       cp = 0x10000 + ((cp - 0xD800) << 10) + (run[i + 1] - 0xDC00);
                                       // Skips the low half, which would otherwise become a second
                                       // cluster.
                                       ++i;
                                   }
                                   auto cluster = std::make_shared<ClusterObject>();
                                   cluster->codepoints.push_back(static_cast<int32_t>(cp));
                                   // The glyph index is the cluster's position in its run, not a
                                   // value looked up in a font. It starts again at 0 for each run:
                                   // "ab" gives 0 and 1.
                                   cluster->glyphs.push_back(std::make_shared<GlyphObject>(
                                       static_cast<int32_t>(clusters.size()), kShaperAdvance, 0, 0));
                                   clusters.push_back(cluster);
                               }
                               // An empty run still adds an empty array here, so the outer array
                               // lines up with the runs.
                               shaped.push_back(array_of(clusters, "Ardvel.Inkmere.Shaping.Cluster[]"));
                           }
                           return handle_result(array_of(shaped, "Ardvel.Inkmere.Shaping.Cluster[][]"));
                       }};

const Impls factory_shaper{{"ITextShaperFactory::call_000_GetTextShaper", "ITextShaperFactory::call_001_GetTextShaper"},
                           [](const Call& call) {
                               // Both overloads give a new shaper on each call and read none of
                               // their arguments; only a missing self gives the neutral result.
                               if (!self_object(call.self)) return neutral(call);
                               return handle_result(std::make_shared<ModelObject>(kShaperName));
                           }};

const Impls cache_ctor{{"BasicTextShaperCache::ctor_000_BasicTextShaperCache"}, [](const Call& call) {
                           auto cache = std::make_shared<CacheObject>();
                           const ObjectRef* ref = call[0].ref;
                           if (ref != nullptr && ref->value != nullptr) {
                               // The kind of the reference decides which factory is set. A handle
                               // leads to a .NET object; anything else is treated as a Python
                               // object and needs its own reference, since the cache uses it after
                               // this call has returned. A null argument leaves both unset.
                               if (ref->kind == c::kRefHandle) {
                                   cache->net_factory = object_of(ref->value);
                               } else {
                                   cache->python_factory = PyRef::keep(static_cast<PyObject*>(ref->value));
                               }
                           }
                           return handle_result(cache);
                       }};

// What the cache answers for a face; 1, 0 with the Python error pending.
int32_t cache_get(CacheObject& cache, const char* path, const char* id, const uint8_t* data, int32_t size,
                  int32_t face, ObjectPtr& out) {
    // The prefixes keep a path and an id with the same text apart, and the id wins when both are
    // given. The font data is not part of the key, so asking again with the same id and face
    // returns the first shaper whatever data comes along. With id null, path must not be null.
    const std::pair<std::string, int32_t> key{id != nullptr ? std::string("id:") + id : std::string("path:") + path,
                                              face};
    if (auto found = cache.shapers.find(key); found != cache.shapers.end()) {
        out = found->second;
        return 1;
    }
    ++cache.asks;
    if (!cache.python_factory) {
        // A .NET factory (or none) gives a .NET shaper.
        out = cache.net_factory ? std::make_shared<ModelObject>(kShaperName) : nullptr;
        cache.shapers[key] = out;
        return 1;
    }
    const auto* table = callbacks().dispatch_table;
    const int entry = id != nullptr ? c::kDispatchTextShaperByData : c::kDispatchTextShaperByPath;
    // Without an entry for this call the cache raises and returns before anything is stored, so
    // the same face can be asked for again later.
    if (table == nullptr || table->entries[entry] == nullptr) {
        raise_exception("System.InvalidOperationException", "the callback table is not registered");
        return -1;
    }
    count_dispatch(entry);
    // Starts as a null handle, so out stays null when the factory delivers nothing.
    ObjectRef result{c::kRefHandle, nullptr};
    int32_t done = 0;
    PyObject* impl = cache.python_factory.get();
    if (id == nullptr) {
        c::DispatchOut<3> record{};
        done = reinterpret_cast<c::DispatchTextShaperByPathFn>(table->entries[entry])(impl, new_str(path), face,
                                                                                     &result, &record);
        // The object has to be taken from the handle before the slots are released, because they
        // may hold what keeps the handle alive. A result of another kind leaves out null.
        if (done == 1 && result.kind == c::kRefHandle) out = object_of(result.value);
        // The slots are released whatever done says, so a failed call gives back its references
        // too. The branch for data does the same with its record.
        for (PyObject* slot : record.slots) release(slot);
    } else {
        auto bytes = callbacks().new_bytearray;
        // The data is passed as an object built from the raw bytes; when no callback for this is
        // registered, a null goes to the dispatcher instead.
        PyObject* blob = bytes != nullptr ? bytes(data, size) : nullptr;
        // One slot more than in the branch for paths, as this entry takes one object argument
        // more.
        c::DispatchOut<4> record{};
        done = reinterpret_cast<c::DispatchTextShaperByDataFn>(table->entries[entry])(impl, new_str(id), blob, face,
                                                                                     &result, &record);
        if (done == 1 && result.kind == c::kRefHandle) out = object_of(result.value);
        for (PyObject* slot : record.slots) release(slot);
    }
    // Only a successful answer is kept, a null one included. After a failure the next get for this
    // face reaches the factory again and raises the count of asks.
    if (done == 1) cache.shapers[key] = out;
    return done;
}

}  // namespace
}  // namespace standin::interop::model

using namespace standin::interop;

STANDIN_EXPORT void* standin_new_text_shaper() {
    try {
        return new_handle(std::make_shared<model::ModelObject>(model::kShaperName));
    } catch (...) {
        // An exception must not leave a C function that is called through ctypes, so a failure
        // turns into a null handle. The factory function below does the same.
        return nullptr;
    }
}

STANDIN_EXPORT void* standin_new_text_shaper_factory() {
    try {
        return new_handle(std::make_shared<model::ModelObject>(model::kFactoryName));
    } catch (...) {
        return nullptr;
    }
}

STANDIN_EXPORT int32_t standin_shaper_cache_get(void* cache, const char* font_path, const char* font_id,
                                                const uint8_t* data, int32_t size, int32_t face_index,
                                                void** shaper) {
    auto object = std::dynamic_pointer_cast<model::CacheObject>(object_of(cache));
    // These checks protect what follows: cache_get builds its key from the path or the id and
    // needs one of them, and the answer is written through shaper. The pointer is set to null
    // right after, so a caller never reads an old handle when the call fails.
    if (!object || shaper == nullptr || (font_path == nullptr && font_id == nullptr) || size < 0) return -100;
    *shaper = nullptr;
    try {
        ObjectPtr out;
        const int32_t done = model::cache_get(*object, font_path, font_id, data, size, face_index, out);
        // A return of 1 with a null *shaper is a valid answer and means that the factory had no
        // shaper. A handle is made anew on each call, also when the shaper comes from the map.
        if (done == 1 && out) *shaper = new_handle(out);
        return done;
    } catch (...) {
        // Whatever was thrown is reported as out of memory, and -1 tells the caller that a .NET
        // exception is waiting.
        model::raise_out_of_memory();
        return -1;
    }
}

STANDIN_EXPORT int64_t standin_shaper_cache_asks(void* cache) {
    auto object = std::dynamic_pointer_cast<model::CacheObject>(object_of(cache));
    // -1 marks a handle that is not a cache, so it cannot be mistaken for a cache that has not
    // asked yet, which gives 0.
    return object ? object->asks : -1;
}

STANDIN_EXPORT int64_t standin_time_text_shaper(PyObject* impl, int64_t calls, int32_t dispatch) {
    const auto* table = callbacks().dispatch_table;
    // The table and its entry are checked once before the clock starts, so the loop measures no
    // lookup. The check also applies with dispatch 0, where the entry is not called.
    if (table == nullptr || table->entries[model::c::kDispatchTextShaperByPath] == nullptr) return -1;
    auto fn = reinterpret_cast<model::c::DispatchTextShaperByPathFn>(table->entries[model::c::kDispatchTextShaperByPath]);
    // The steady clock never runs backwards, so a change of the system time cannot distort the
    // result.
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < calls; ++i) {
        PyObject* path = new_str("font.ttf");
        if (path == nullptr) return -1;
        // No call takes the str on this path, so the loop has to release it itself. The difference
        // between a run with dispatch 1 and one with 0 is the cost of the calls alone.
        if (dispatch == 0) {
            release(path);
            continue;
        }
        // Result and record are made afresh in each round, so no slot from the round before is
        // released twice.
        ObjectRef result{model::c::kRefHandle, nullptr};
        model::c::DispatchOut<3> record{};
        const int32_t done = fn(impl, path, 0, &result, &record);
        // The slots are released before done is tested, so the early return after a failure leaves
        // none of them behind.
        for (PyObject* slot : record.slots) release(slot);
        if (done != 1) return -1;
    }
    // This is the total for all rounds, not an average: 2,000,000 ns for 1000 calls means 2000 ns
    // per call.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

STANDIN_EXPORT int32_t standin_call_text_shaper_without(PyObject* impl, int32_t missing) {
    const auto* table = callbacks().dispatch_table;
    // Only 0, 1 and 2 name an argument to leave out; -100 for other values stands apart from the
    // dispatcher's own status.
    if (table == nullptr || missing < 0 || missing > 2) return -100;
    ObjectRef result{model::c::kRefHandle, nullptr};
    int32_t done = 0;
    if (missing == 0) {
        // The path entry takes a single object argument, so leaving it out means passing null in
        // its place, with face 0.
        model::c::DispatchOut<3> record{};
        done = reinterpret_cast<model::c::DispatchTextShaperByPathFn>(
            table->entries[model::c::kDispatchTextShaperByPath])(impl, nullptr, 0, &result, &record);
        for (PyObject* slot : record.slots) release(slot);
        return done;
    }
    auto bytes = callbacks().new_bytearray;
    // Exactly the argument named by missing becomes null and the other one is built normally, so
    // the dispatcher's answer can be traced to that one. The data is also null when no callback
    // for making it is registered.
    PyObject* id = missing == 1 ? nullptr : new_str("id");
    PyObject* data = missing == 2 || bytes == nullptr ? nullptr : bytes(reinterpret_cast<const uint8_t*>("d"), 1);
    model::c::DispatchOut<4> record{};
    done = reinterpret_cast<model::c::DispatchTextShaperByDataFn>(table->entries[model::c::kDispatchTextShaperByData])(
        impl, id, data, 0, &result, &record);
    // Releasing the slots does not touch the status, which is returned as the dispatcher gave it.
    for (PyObject* slot : record.slots) release(slot);
    return done;
}
