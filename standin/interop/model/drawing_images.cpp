// Fills, images and gradient stops of the drawing model. Image bytes are
// copied in during the call (a file, a stream read to its end, a byte
// view) and kept in the holder's bag under "ImageBytes"; their type and
// size are read off their header. A fill keeps its kind and colours in its
// bag; a gradient also lays out its stops.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "model/drawing.h"
#include "model/entries.h"
#include "model/sources.h"

namespace standin::interop::model {

namespace {

// The three names are the type names the model objects report: they go to the constructors of the
// size, stop and stop list objects, and stop_arg also passes the stop's name on when it converts
// an argument.
constexpr const char* kImageSizeName = "Ardvel.Inkmere.Drawing.ImageSize";
constexpr const char* kGradientStopName = "Ardvel.Inkmere.Drawing.GradientStop";
constexpr const char* kGradientStopsName = "Ardvel.Inkmere.Drawing.GradientStopCollection";

// The numbers are stored as they stand under "FillType" by set_kind, so they are part of what a
// caller reads back. Keep the explicit values, as they are not consecutive: 5 is skipped.
enum FillKind : int32_t { kFillSolid = 1, kFillPatterned = 2, kFillGradient = 3, kFillTextured = 4, kFillPicture = 6 };
constexpr int32_t kNoImage = 0;  // ImageType.NO_IMAGE

// Reads an unsigned number with its highest byte first: 00 00 01 2C gives 300. The caller must
// have checked that at + size lies within b, since the indexing is unchecked, and size may be at
// most 4 or the leading bytes are shifted out. The cast to uint8_t keeps a byte of 0x80 or more
// from being sign-extended into the higher bits.
uint32_t big_endian(std::string_view b, std::size_t at, std::size_t size) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

// The same for the lowest byte first, walking from the last byte down: 2C 01 gives 1, then 1 * 256
// + 44 = 300. The test i-- > 0 compares before it decrements, which lets an unsigned index reach 0
// and stop. The bounds are the caller's duty here too.
uint32_t little_endian(std::string_view b, std::size_t at, std::size_t size) {
    uint32_t v = 0;
    for (std::size_t i = size; i-- > 0;) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

// The bytes of a stream or file argument, or of a byte view, read whole.
bool image_bytes_of(const Arg& arg, std::string& out) {
    // The kind of the argument alone picks the source, which lets one implementation serve the
    // overloads for file name, bytes and stream. On false the callers return neutral(call) and
    // leave their holder as it was.
    switch (arg.kind) {
        case ArgKind::kStr:
            return read_whole_file(arg.str, out);
        case ArgKind::kBytes:
            // Only a missing view or missing data counts as null. A view with data and length 0
            // goes on, gives an empty string and returns true, so a caller that needs actual bytes
            // has to test for that itself.
            if (arg.bytes == nullptr || arg.bytes->data == nullptr) {
                raise_null_argument("imageBytes");
                return false;
            }
            out.assign(reinterpret_cast<const char*>(arg.bytes->data), static_cast<std::size_t>(arg.bytes->length));
            return true;
        // Anything that is neither a string nor a byte view is taken to be a stream.
        default:
            return read_whole_stream(arg, out);
    }
}

// Returns its own copy, so the result stays valid when the holder's image is replaced afterwards.
std::string kept_bytes(const ModelObject& holder) {
    const Value v = holder.bag().get("ImageBytes");
    return std::string(v.bytes.begin(), v.bytes.end());
}

// An image size: pixels, resolution, and the points they make.
std::shared_ptr<ModelObject> image_size(int32_t width, int32_t height, double horizontal, double vertical) {
    // Points are pixels * 72 / resolution: 192 pixels at 96 per inch make 144 points. The points
    // are worked out once, here, and stored beside the pixels. A resolution of 0 or less gives 0
    // points instead of a division by zero.
    auto size = std::make_shared<ModelObject>(kImageSizeName);
    size->bag().set("WidthPixels", Value::of_int(width));
    size->bag().set("HeightPixels", Value::of_int(height));
    size->bag().set("HorizontalResolution", Value::of_real(horizontal));
    size->bag().set("VerticalResolution", Value::of_real(vertical));
    size->bag().set("WidthPoints", Value::of_real(horizontal > 0 ? width * 72.0 / horizontal : 0));
    size->bag().set("HeightPoints", Value::of_real(vertical > 0 ? height * 72.0 / vertical : 0));
    return size;
}

// ---- image data -----------------------------------------------------------------------------------

std::shared_ptr<ModelObject> self_object_model(const Call& call) { return self_model<ModelObject>(call); }

// The bytes are read in full before the holder is touched, so a failed read keeps the previous
// image. The source name is recorded only when the image came from a file name.
Result set_image(const Call& call) {
    auto holder = self_object_model(call);
    std::string bytes;
    if (!holder || !image_bytes_of(call[0], bytes)) return neutral(call);
    keep_image(*holder, bytes);
    if (call[0].kind == ArgKind::kStr) holder->bag().set("SourceFullName", Value::of_arg(call[0]));
    return void_result();
}

// Both overloads share one function, because image_bytes_of tells them apart by the argument's
// kind.
const Impls image_set_image{{"ImageData::call_000_SetImage", "ImageData::call_001_SetImage"}, &set_image};

// Writes the stored bytes back unchanged, with no re-encoding into another format. A string
// argument is a file name, and any other kind is treated as a stream.
const Impls image_save{{"ImageData::call_000_Save", "ImageData::call_001_Save"}, [](const Call& call) {
                           auto holder = self_object_model(call);
                           if (!holder) return neutral(call);
                           const std::string bytes = kept_bytes(*holder);
                           if (call[0].kind == ArgKind::kStr) write_whole_file(call[0].str, bytes);
                           else write_whole_stream(call[0], bytes);
                           return void_result();
                       }};

// The stream is made from a copy of the bytes, so it is not tied to a later change of the image.
const Impls image_to_stream{{"ImageData::call_000_ToStream"}, [](const Call& call) {
                                auto holder = self_object_model(call);
                                if (!holder) return neutral(call);
                                return value_result(call.member, Value::of_object(memory_stream_of(kept_bytes(*holder))));
                            }};

// Hands back the stored Value itself rather than a rebuilt byte array, so after a null assignment
// the caller gets the empty Value that set_ImageBytes put there.
const Impls image_to_bytes{{"ImageData::call_000_ToByteArray"}, [](const Call& call) {
                               auto holder = self_object_model(call);
                               return holder ? value_result(call.member, holder->bag().get("ImageBytes")) : neutral(call);
                           }};

const Impls image_set_bytes{{"ImageData::set_ImageBytes"}, [](const Call& call) {
                                auto holder = self_object_model(call);
                                if (!holder) return neutral(call);
                                const c::BytesView* view = call[0].bytes;
                                // Null clears the image here, whereas image_bytes_of raises an
                                // exception for it. This path bypasses keep_image, so it has to
                                // reset the type as well, or "ImageType" would go on naming the
                                // format of the removed image.
                                if (view == nullptr || view->data == nullptr) {
                                    holder->bag().set("ImageBytes", Value());
                                    holder->bag().set("ImageType", Value::of_int(kNoImage));
                                } else {
                                    keep_image(*holder, std::string_view(reinterpret_cast<const char*>(view->data),
                                                                         static_cast<std::size_t>(view->length)));
                                }
                                return void_result();
                            }};

// Judged by the stored bytes, not by "ImageType": data in a format that read_image_header does not
// recognise still counts as an image.
const Impls image_has_image{{"ImageData::get_HasImage"}, [](const Call& call) {
                                auto holder = self_object_model(call);
                                return holder ? bool_result(!holder->bag().get("ImageBytes").bytes.empty()) : neutral(call);
                            }};

const Impls image_size_of{{"ImageData::get_ImageSize"}, [](const Call& call) {
                              auto holder = self_object_model(call);
                              if (!holder) return neutral(call);
                              ImageHeader header;
                              // The size is parsed from the bytes on each call and is not cached.
                              // The return value can be ignored because read_image_header resets
                              // the header first, so unrecognised data yields the defaults of
                              // ImageHeader. No branch there fills in a resolution, so the default
                              // one is used for both axes.
                              read_image_header(kept_bytes(*holder), header);
                              return handle_result(image_size(header.width, header.height, header.resolution,
                                                              header.resolution));
                          }};

// The overload without resolutions falls back to 96 per inch: (96, 48) makes a size of 72 by 36
// points.
const Impls image_size_ctor{{"ImageSize::ctor_000_ImageSize", "ImageSize::ctor_001_ImageSize"}, [](const Call& call) {
                                const double horizontal = call.count > 2 ? call[2].f64 : 96.0;
                                const double vertical = call.count > 3 ? call[3].f64 : 96.0;
                                return handle_result(image_size(call[0].i32, call[1].i32, horizontal, vertical));
                            }};

// InsertImage of the builder: (image), (image, width, height) and (image,
// horizontal position, left, vertical position, top, width, height, wrap
// type), the image a file name, a stream or bytes. Without a size the shape
// takes the image's size in points.
const Impls insert_image{{"DocumentBuilder::call_000_InsertImage", "DocumentBuilder::call_001_InsertImage",
                          "DocumentBuilder::call_002_InsertImage", "DocumentBuilder::call_003_InsertImage",
                          "DocumentBuilder::call_004_InsertImage", "DocumentBuilder::call_005_InsertImage",
                          "DocumentBuilder::call_006_InsertImage", "DocumentBuilder::call_007_InsertImage",
                          "DocumentBuilder::call_008_InsertImage"},
                         [](const Call& call) {
                             std::string bytes;
                             // Reading and checking the bytes comes before insert_shape_at_cursor,
                             // so a bad image argument does not leave an empty shape in the
                             // document.
                             if (!image_bytes_of(call[0], bytes)) return neutral(call);
                             // An empty image is refused here, although SetImage accepts one and
                             // records it as no image.
                             if (bytes.empty()) {
                                 raise_argument("The image data is empty.");
                                 return neutral(call);
                             }
                             auto shape = insert_shape_at_cursor(call, kShapeTypeImage);
                             if (!shape) return neutral(call);
                             // The cast is unchecked: it relies on image_data_of returning a
                             // ModelObject for the new shape.
                             auto data = std::static_pointer_cast<ModelObject>(image_data_of(*shape));
                             keep_image(*data, bytes);
                             ImageHeader header;
                             read_image_header(bytes, header);
                             // Pixels become points by the same rule as in image_size: at a
                             // resolution of 96, an image 200 pixels wide gives 150 points. The
                             // result is only a default, which the longer argument forms replace.
                             double width = header.width * 72.0 / header.resolution;
                             double height = header.height * 72.0 / header.resolution;
                             // The argument count selects the form. 3 means image, width, height;
                             // 8 adds the positions and the wrap type and moves width and height
                             // to arguments 5 and 6. Any other count keeps the size taken from the
                             // image.
                             if (call.count == 3) {
                                 width = call[1].f64;
                                 height = call[2].f64;
                             } else if (call.count == 8) {
                                 shape->bag().set("RelativeHorizontalPosition", Value::of_int(call[1].i32));
                                 shape->bag().set("Left", Value::of_real(call[2].f64));
                                 shape->bag().set("RelativeVerticalPosition", Value::of_int(call[3].i32));
                                 shape->bag().set("Top", Value::of_real(call[4].f64));
                                 width = call[5].f64;
                                 height = call[6].f64;
                                 shape->bag().set("WrapType", Value::of_int(call[7].i32));
                             }
                             // Written once after the branches, so each form ends up with an
                             // explicit size on the shape.
                             shape->bag().set("Width", Value::of_real(width));
                             shape->bag().set("Height", Value::of_real(height));
                             return handle_result(shape);
                         }};

// ---- fills ---------------------------------------------------------------------------------------

std::shared_ptr<FillObject> self_fill(const Call& call) { return self_model<FillObject>(call); }

// Choosing a kind also makes the fill visible. The methods that switch the kind go through here,
// so the two properties change together.
void set_kind(FillObject& fill, int32_t kind) {
    fill.bag().set("FillType", Value::of_int(kind));
    fill.bag().set("Visible", Value::of_int(1));
}

// The list holds its stops by shared pointer, and the stop points back weakly, so the two do not
// keep each other alive. The owner must match the list that really contains the stop: code that
// puts a stop into a list or takes it out has to update both sides.
class GradientStopObject : public ModelObject {
public:
    GradientStopObject() : ModelObject(kGradientStopName) {}
    std::weak_ptr<GradientStopList> owner;
};

// The new stop has no owner. It stays detached until lay_out_stops or one of the collection
// methods puts it into a list.
std::shared_ptr<GradientStopObject> new_stop(const Value& color, double position, double transparency) {
    auto stop = std::make_shared<GradientStopObject>();
    stop->bag().set("Color", color);
    stop->bag().set("Position", Value::of_real(position));
    stop->bag().set("Transparency", Value::of_real(transparency));
    return stop;
}

// A gradient of two stops, at the start and at the end.
void lay_out_stops(FillObject& fill, const Value& first, const Value& second) {
    auto list = fill.stops();
    auto& stops = list->stops();
    // A caller may still hold a handle to an old stop. Its owner is cleared before the list is
    // emptied, so that it does not go on naming a list it has left. The unchecked cast relies on
    // the list holding nothing but GradientStopObject items.
    for (const ObjectPtr& old : stops) std::static_pointer_cast<GradientStopObject>(old)->owner.reset();
    stops.clear();
    for (auto stop : {new_stop(first, 0.0, 0.0), new_stop(second, 1.0, 0.0)}) {
        stop->owner = list;
        stops.push_back(stop);
    }
}

const Impls fill_solid{{"Fill::call_000_Solid", "Fill::call_001_Solid"}, [](const Call& call) {
                           auto fill = self_fill(call);
                           if (!fill) return neutral(call);
                           set_kind(*fill, kFillSolid);
                           // Without an argument the fill keeps the fore colour it already has.
                           if (call.count == 1) fill->bag().set("ForeColor", Value::of_arg(call[0]));
                           return void_result();
                       }};

const Impls fill_patterned{{"Fill::call_000_Patterned", "Fill::call_001_Patterned"}, [](const Call& call) {
                               auto fill = self_fill(call);
                               if (!fill) return neutral(call);
                               set_kind(*fill, kFillPatterned);
                               fill->bag().set("Pattern", Value::of_int(call[0].i32));
                               if (call.count == 3) {
                                   fill->bag().set("ForeColor", Value::of_arg(call[1]));
                                   fill->bag().set("BackColor", Value::of_arg(call[2]));
                               }
                               return void_result();
                           }};

// (style, variant, degree) or (colour, style, variant, degree).
const Impls fill_one_color{{"Fill::call_000_OneColorGradient", "Fill::call_001_OneColorGradient"}, [](const Call& call) {
                               auto fill = self_fill(call);
                               if (!fill) return neutral(call);
                               // The optional leading colour shifts the other arguments by one:
                               // with 4 arguments style, variant and degree are 1, 2 and 3, with 3
                               // arguments they are 0, 1 and 2.
                               const std::size_t at = call.count == 4 ? 1 : 0;
                               set_kind(*fill, kFillGradient);
                               if (at == 1) fill->bag().set("ForeColor", Value::of_arg(call[0]));
                               fill->bag().set("GradientStyle", Value::of_int(call[at].i32));
                               fill->bag().set("GradientVariant", Value::of_int(call[at + 1].i32));
                               fill->bag().set("Degree", Value::of_real(call[at + 2].f64));
                               // Read back only after a colour argument has been stored, so both
                               // forms go on alike: the short one uses the fill's existing fore
                               // colour. Both stops get this same colour, and the degree is merely
                               // stored.
                               const Value color = fill->bag().get("ForeColor");
                               lay_out_stops(*fill, color, color);
                               return void_result();
                           }};

// (style, variant) or (first colour, second colour, style, variant).
const Impls fill_two_color{{"Fill::call_000_TwoColorGradient", "Fill::call_001_TwoColorGradient"}, [](const Call& call) {
                               auto fill = self_fill(call);
                               if (!fill) return neutral(call);
                               // Two leading colours shift style and variant to 2 and 3; without
                               // them they are 0 and 1.
                               const std::size_t at = call.count == 4 ? 2 : 0;
                               set_kind(*fill, kFillGradient);
                               if (at == 2) {
                                   fill->bag().set("ForeColor", Value::of_arg(call[0]));
                                   fill->bag().set("BackColor", Value::of_arg(call[1]));
                               }
                               fill->bag().set("GradientStyle", Value::of_int(call[at].i32));
                               fill->bag().set("GradientVariant", Value::of_int(call[at + 1].i32));
                               // The colours come from the bag, so the short form builds its stops
                               // from the fore and back colours set earlier.
                               lay_out_stops(*fill, fill->bag().get("ForeColor"), fill->bag().get("BackColor"));
                               return void_result();
                           }};

const Impls fill_set_image{{"Fill::call_000_SetImage", "Fill::call_001_SetImage", "Fill::call_002_SetImage"},
                           [](const Call& call) {
                               auto fill = self_fill(call);
                               std::string bytes;
                               // Nothing is changed until the bytes are in hand, so a failed read
                               // leaves the fill's kind and its former image in place. The image
                               // is kept in the fill's own bag.
                               if (!fill || !image_bytes_of(call[0], bytes)) return neutral(call);
                               keep_image(*fill, bytes);
                               set_kind(*fill, kFillPicture);
                               return void_result();
                           }};

const Impls fill_textured{{"Fill::call_000_PresetTextured"}, [](const Call& call) {
                              auto fill = self_fill(call);
                              if (!fill) return neutral(call);
                              set_kind(*fill, kFillTextured);
                              // Only the number of the texture is kept; no image bytes are
                              // produced for it.
                              fill->bag().set("PresetTexture", Value::of_int(call[0].i32));
                              return void_result();
                          }};

// The colour of a fill is its fore colour.
const Impls fill_color{{"Fill::get_Color", "Fill::get_ForeColor", "Fill::get_BaseForeColor"}, [](const Call& call) {
                           auto fill = self_fill(call);
                           return fill ? value_result(call.member, fill->bag().get("ForeColor")) : neutral(call);
                       }};
// Changes the stored colour alone. Kind and visibility stay as they are, and existing gradient
// stops keep their colours until a gradient method lays them out again.
const Impls fill_set_color{{"Fill::set_Color", "Fill::set_ForeColor"}, [](const Call& call) {
                               if (auto fill = self_fill(call)) fill->bag().set("ForeColor", Value::of_arg(call[0]));
                               return void_result();
                           }};

// Returns the fill's own list and not a copy, so edits made through the collection reach the fill.
const Impls fill_stops{{"Fill::get_GradientStops"}, [](const Call& call) {
                           auto fill = self_fill(call);
                           return fill ? handle_result(fill->stops()) : neutral(call);
                       }};

// ---- gradient stops ---------------------------------------------------------------------------------


std::shared_ptr<GradientStopList> self_stops(const Call& call) { return self_model<GradientStopList>(call); }

// A stop argument, which may not be null.
bool stop_arg(const Arg& arg, std::shared_ptr<GradientStopObject>& out) {
    // There are two ways to fail: the argument does not convert to a stop, or it converts but is
    // null, which raises the exception below. When the result is true, out is set and callers use
    // it without another test.
    if (!arg_as<GradientStopObject>(arg, out, kGradientStopName)) return false;
    if (out) return true;
    raise_null_argument("gradientStop");
    return false;
}

// Accepts 0 to size - 1, so nothing passes for an empty list.
bool index_in(int32_t index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// Adopts a stop: it leaves the list it was in.
void adopt(const std::shared_ptr<GradientStopList>& list, const std::shared_ptr<GradientStopObject>& stop) {
    // Does only half of a move: it takes the stop out of its old list and sets the owner, and the
    // caller must then insert the stop into the new list. The old list may be the same as the new
    // one, in which case it shrinks by one and any index worked out before may be off. A null list
    // simply detaches the stop.
    if (auto old = stop->owner.lock()) {
        auto& items = old->stops();
        for (auto it = items.begin(); it != items.end(); ++it) {
            // Compares identity, not colour or position, so an equal-looking stop is not removed
            // by mistake. The loop must end after erase, which invalidates the iterator.
            if (it->get() == stop.get()) {
                items.erase(it);
                break;
            }
        }
    }
    stop->owner = list;
}

const Impls stop_ctor{{"GradientStop::ctor_000_GradientStop", "GradientStop::ctor_001_GradientStop"}, [](const Call& call) {
                          // Both the reference and the value behind it are tested, so a null
                          // colour is reported in either form. The two-argument overload gets
                          // transparency 0.
                          if (call[0].ref == nullptr || call[0].ref->value == nullptr) {
                              raise_null_argument("color");
                              return neutral(call);
                          }
                          return handle_result(new_stop(Value::of_arg(call[0]), call[1].f64, call.count > 2 ? call[2].f64 : 0.0));
                      }};

const Impls stop_base_color{{"GradientStop::get_BaseColor"}, [](const Call& call) {
                                auto stop = self_model<GradientStopObject>(call);
                                return stop ? value_result(call.member, stop->bag().get("Color")) : neutral(call);
                            }};

const Impls stop_remove{{"GradientStop::call_000_Remove"}, [](const Call& call) {
                            auto stop = self_model<GradientStopObject>(call);
                            if (stop) {
                                // Detaching through adopt makes this harmless for a stop that is
                                // in no list: nothing is erased and no exception is raised.
                                adopt(nullptr, stop);
                            }
                            return void_result();
                        }};

const Impls stops_insert{{"GradientStopCollection::call_000_Insert"}, [](const Call& call) {
                             auto list = self_stops(call);
                             std::shared_ptr<GradientStopObject> stop;
                             if (!list || !stop_arg(call[1], stop)) return neutral(call);
                             // An index equal to the size is allowed and appends. The check comes
                             // before adopt, so a bad index leaves the stop in its old list.
                             if (call[0].i32 < 0 || static_cast<std::size_t>(call[0].i32) > list->stops().size()) {
                                 raise_index_out_of_range();
                                 return neutral(call);
                             }
                             adopt(list, stop);
                             auto& items = list->stops();
                             // Needed when the stop was already in this list. With 3 stops, moving
                             // one of them to index 3 passes the check, but adopt leaves 2, so the
                             // index is cut to 2 and the stop goes to the end. Without this the
                             // iterator would lie past the end.
                             const auto at = std::min<std::size_t>(static_cast<std::size_t>(call[0].i32), items.size());
                             items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), stop);
                             return handle_result(stop);
                         }};

const Impls stops_add{{"GradientStopCollection::call_000_Add"}, [](const Call& call) {
                          auto list = self_stops(call);
                          std::shared_ptr<GradientStopObject> stop;
                          if (!list || !stop_arg(call[0], stop)) return neutral(call);
                          // A stop already in this list is moved to the end instead of appearing
                          // twice.
                          adopt(list, stop);
                          list->stops().push_back(stop);
                          return handle_result(stop);
                      }};

const Impls stops_remove_at{{"GradientStopCollection::call_000_RemoveAt"}, [](const Call& call) {
                                auto list = self_stops(call);
                                if (!list) return neutral(call);
                                auto& items = list->stops();
                                if (!index_in(call[0].i32, items.size())) {
                                    raise_index_out_of_range();
                                    return neutral(call);
                                }
                                // Holds its own reference, because erase drops the list's one and
                                // the stop is still needed to clear its owner and to be returned.
                                ObjectPtr removed = items[static_cast<std::size_t>(call[0].i32)];
                                items.erase(items.begin() + call[0].i32);
                                if (auto stop = std::dynamic_pointer_cast<GradientStopObject>(removed)) stop->owner.reset();
                                return handle_result(removed);
                            }};

const Impls stops_remove{{"GradientStopCollection::call_000_Remove"}, [](const Call& call) {
                             auto list = self_stops(call);
                             std::shared_ptr<GradientStopObject> stop;
                             if (!list || !stop_arg(call[0], stop)) return neutral(call);
                             auto& items = list->stops();
                             for (auto it = items.begin(); it != items.end(); ++it) {
                                 // The search is by identity. A stop that is not in this list
                                 // yields false and keeps its owner, so a stop belonging to
                                 // another collection is not disturbed.
                                 if (it->get() == stop.get()) {
                                     items.erase(it);
                                     stop->owner.reset();
                                     return bool_result(true);
                                 }
                             }
                             return bool_result(false);
                         }};

const Impls stops_count{{"GradientStopCollection::get_Count"}, [](const Call& call) {
                            auto list = self_stops(call);
                            return list ? int_result(static_cast<int32_t>(list->stops().size())) : neutral(call);
                        }};

const Impls stops_get{{"GradientStopCollection::btp_SqGetItem"}, [](const Call& call) {
                          auto list = self_stops(call);
                          return list ? item_result(list->stops(), call[0].i32) : neutral(call);
                      }};

// Status 2 for an index outside the list; -1 with the exception for a null stop.
const Impls stops_set{{"GradientStopCollection::btp_SqSetItem"}, [](const Call& call) {
                          auto list = self_stops(call);
                          if (!list) return neutral(call);
                          // The index is checked before the stop, so a bad index together with a
                          // null stop gives 2 and raises nothing.
                          if (!index_in(call[0].i32, list->stops().size())) return int_result(2);
                          std::shared_ptr<GradientStopObject> stop;
                          if (!stop_arg(call[1], stop)) return int_result(-1);
                          auto& items = list->stops();
                          // Keeps the replaced stop alive, so its owner can still be cleared after
                          // its slot has been overwritten.
                          auto old = std::dynamic_pointer_cast<GradientStopObject>(items[static_cast<std::size_t>(call[0].i32)]);
                          // Setting a stop onto its own place must end here: adopt would take it
                          // out of the list, and the search below would then find no old stop to
                          // replace.
                          if (old.get() == stop.get()) return int_result(0);
                          adopt(list, stop);
                          // The stop may have left this very list, before or after the index.
                          for (auto& item : items) {
                              // Finds the slot by the old stop, not by the index. In a list A, B,
                              // C, setting index 2 to A first leaves B, C, so C is now at index 1;
                              // it is replaced there and the result is B, A.
                              if (item.get() == old.get()) {
                                  item = stop;
                                  old->owner.reset();
                                  return int_result(0);
                              }
                          }
                          return int_result(0);
                      }};

const Impls adjustments_get{{"AdjustmentCollection::btp_SqGetItem"}, [](const Call& call) {
                                // Here the object itself is the item list, so it is passed on
                                // directly, unlike a stop list with its inner stops().
                                auto list = self_model<ItemList>(call);
                                return list ? item_result(*list, call[0].i32) : neutral(call);
                            }};

const Impls adjustments_count{{"AdjustmentCollection::get_Count"}, [](const Call& call) {
                                  auto list = self_model<ItemList>(call);
                                  return list ? int_result(static_cast<int32_t>(list->size())) : neutral(call);
                              }};

}  // namespace

GradientStopList::GradientStopList() : StoredItemList(kGradientStopsName) {}

// The output is reset first, so on false it holds plain defaults, which callers that ignore the
// result depend on. Only the signature and the few header fields are looked at; the rest of the
// data is not validated. PNG, GIF and BMP are recognised, and any other format, JPEG for one,
// returns false.
bool read_image_header(std::string_view b, ImageHeader& out) {
    out = ImageHeader{};
    // 24 bytes reach to the end of the height field: width at 16 to 19, height at 20 to 23,
    // highest byte first. The length test must come first, as substr throws when its start lies
    // beyond the end and big_endian does not check at all.
    if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) && b.substr(12, 4) == "IHDR") {
        out.type = 6;  // PNG
        out.width = static_cast<int32_t>(big_endian(b, 16, 4));
        out.height = static_cast<int32_t>(big_endian(b, 20, 4));
        return true;
    }
    // Width and height are two bytes each at 6 and 8, lowest byte first, hence the minimum of 10:
    // bytes 80 02 give 640.
    if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) {
        out.type = 10;  // GIF
        out.width = static_cast<int32_t>(little_endian(b, 6, 2));
        out.height = static_cast<int32_t>(little_endian(b, 8, 2));
        return true;
    }
    // The fields are four bytes each at 18 and 22, lowest byte first, so 26 bytes are needed.
    if (b.size() >= 26 && b.substr(0, 2) == "BM") {
        out.type = 7;  // BMP
        out.width = static_cast<int32_t>(little_endian(b, 18, 4));
        out.height = static_cast<int32_t>(little_endian(b, 22, 4));
        return true;
    }
    return false;
}

// The one place where image bytes are stored together with their type, shared by image data,
// inserted shapes and picture fills; going through it keeps the two in step. The bytes are copied,
// so the caller's buffer need not outlive the call.
void keep_image(ModelObject& holder, std::string_view bytes) {
    Value v;
    v.kind = Value::Kind::kBytes;
    v.bytes.assign(bytes.begin(), bytes.end());
    holder.bag().set("ImageBytes", std::move(v));
    ImageHeader header;
    read_image_header(bytes, header);
    // Empty data is recorded as no image. Data that is present but not recognised gets the default
    // type of ImageHeader.
    holder.bag().set("ImageType", Value::of_int(bytes.empty() ? kNoImage : header.type));
}

}  // namespace standin::interop::model
