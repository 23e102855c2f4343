// Rendering: a renderer draws its shape (or office-math node) as an image
// of the node's size in points: a PNG of white pixels for the image
// options, an SVG document for the SVG options, to a file or a stream. A
// document's page infos come from the page breaks of its layout, each with
// the page setup of the first section. Drawing values (sizes and
// rectangles) are .NET objects whose bags hold their numbers.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "model/drawing.h"
#include "model/model.h"
#include "model/nodes.h"
#include "model/images.h"
#include "model/pages.h"
#include "model/sources.h"

namespace standin::interop::model {
namespace {

constexpr const char* kShapeRendererName = "Ardvel.Inkmere.Rendering.ShapeRenderer";
constexpr const char* kMathRendererName = "Ardvel.Inkmere.Rendering.OfficeMathRenderer";
constexpr const char* kPageInfoName = "Ardvel.Inkmere.Rendering.PageInfo";
constexpr const char* kSvgOptionsName = "Ardvel.Inkmere.Saving.SvgSaveOptions";
constexpr const char* kThumbnailOptionsName = "Ardvel.Inkmere.Rendering.ThumbnailGeneratingOptions";
constexpr int32_t kThumbnailWidth = 600;
constexpr int32_t kThumbnailHeight = 900;
constexpr int32_t kPaperLetter = 9;
constexpr int32_t kPaperCustom = 19;
constexpr int32_t kLandscape = 2;  // Orientation.LANDSCAPE
// Caps each side of a PNG. At 4096 by 4096 the raw rows already take 4096 * (1 + 3 * 4096) =
// 50,335,744 bytes, all held in memory. SVG output and the pixel size getters don't apply it.
constexpr int32_t kMaxPixels = 4096;

// Numbers go in as reals even for the integer types such as Size. X and Y are set only for
// rectangles, so a size's bag has no such entries and the x and y passed for it are ignored.
ObjectPtr drawing_value(const char* type_name, double x, double y, double width, double height, bool with_origin) {
    auto value = std::make_shared<ModelObject>(type_name);
    if (with_origin) {
        value->bag().set("X", Value::of_real(x));
        value->bag().set("Y", Value::of_real(y));
    }
    value->bag().set("Width", Value::of_real(width));
    value->bag().set("Height", Value::of_real(height));
    return value;
}

// Converts at 72 points to the inch and rounds to the nearest pixel, halves upwards: 612 points at
// scale 1 and 96 dpi give 816.
int32_t pixels(double points, double scale, double dpi) {
    const double n = std::round(points * scale * dpi / 72.0);
    // The negated test is deliberate: a comparison with NaN is false, so n < 0 would let NaN
    // through to the cast, where the result is undefined.
    if (!(n >= 0)) return 0;  // NaN and negatives
    // The cap is applied while the value is still a double, because casting a double beyond the
    // int32_t range is undefined.
    return static_cast<int32_t>(std::min(n, 2147483647.0));
}

// The (scale, dpi) or (scale, horizontal dpi, vertical dpi) arguments.
void resolutions(const Call& call, double& scale, double& horizontal, double& vertical) {
    scale = call[0].f32;
    horizontal = call[1].f32;
    // With two arguments the one dpi serves both axes; the count is checked first so that a third
    // argument is read only when there is one.
    vertical = call.count > 2 ? call[2].f32 : call[1].f32;
}

// ---- renderers -----------------------------------------------------------------------------------------------

class RendererObject : public ModelObject {
public:
    // The renderer shares ownership of the node and copies no sizes, so a later change to the
    // node's Width or Height shows in the next measurement or save.
    RendererObject(const char* type_name, NodePtr node) : ModelObject(type_name), node(std::move(node)) {}
    double width() const { return length("Width"); }
    double height() const { return length("Height"); }
    NodePtr node;

private:
    // A missing node or entry counts as 0, and so does a negative length. The order of the max
    // arguments matters: with 0.0 first, a NaN also yields 0.0.
    double length(std::string_view name) const {
        const Value* v = node ? node->bag().find(name) : nullptr;
        return v != nullptr ? std::max(0.0, v->as_real()) : 0.0;
    }
};

// Shared by both constructors. An argument that arg_object can't deliver ends the call with no
// exception raised here; a null object, or one that is not a Node, fails the cast and raises the
// null argument error under the given parameter name.
Result new_renderer(const Call& call, const char* type_name, const char* parameter) {
    ObjectPtr object;
    if (!arg_object(call[0], object)) return neutral(call);
    auto node = std::dynamic_pointer_cast<Node>(object);
    if (!node) {
        raise_null_argument(parameter);
        return neutral(call);
    }
    return handle_result(std::make_shared<RendererObject>(type_name, std::move(node)));
}

const Impls new_shape_renderer{{"ShapeRenderer::ctor_000_ShapeRenderer"},
                               [](const Call& call) { return new_renderer(call, kShapeRendererName, "shape"); }};
const Impls new_math_renderer{{"OfficeMathRenderer::ctor_000_OfficeMathRenderer"},
                              [](const Call& call) { return new_renderer(call, kMathRendererName, "math"); }};
// Here the node is the object the call is made on, so there is no argument to check and no
// exception to raise, unlike in new_renderer.
const Impls shape_renderer_of{{"ShapeBase::call_000_GetShapeRenderer"}, [](const Call& call) {
                                  auto shape = self_model<Node>(call);
                                  if (!shape) return neutral(call);
                                  return handle_result(std::make_shared<RendererObject>(kShapeRendererName, shape));
                              }};

std::shared_ptr<RendererObject> self_renderer(const Call& call) { return self_model<RendererObject>(call); }

const Impls renderer_size{{"NodeRendererBase::get_SizeInPoints"}, [](const Call& call) {
                              auto r = self_renderer(call);
                              if (!r) return neutral(call);
                              return handle_result(drawing_value("System.Drawing.SizeF", 0, 0, r->width(), r->height(), false));
                          }};
// Both names give the same rectangle, with its origin at 0, 0 and the node's full size.
const Impls renderer_bounds{{"NodeRendererBase::get_BoundsInPoints", "NodeRendererBase::get_OpaqueBoundsInPoints"},
                            [](const Call& call) {
                                auto r = self_renderer(call);
                                if (!r) return neutral(call);
                                return handle_result(
                                    drawing_value("System.Drawing.RectangleF", 0, 0, r->width(), r->height(), true));
                            }};
// These sizes are not clamped as saved images are: a node 6000 points wide reports 8000 pixels at
// 96 dpi while its PNG is 4096 wide, and an empty node reports 0 while its PNG is 1 pixel.
const Impls renderer_pixel_size{{"NodeRendererBase::call_000_GetSizeInPixels", "NodeRendererBase::call_001_GetSizeInPixels"},
                                [](const Call& call) {
                                    auto r = self_renderer(call);
                                    if (!r) return neutral(call);
                                    double scale, h, v;
                                    resolutions(call, scale, h, v);
                                    return handle_result(drawing_value("System.Drawing.Size", 0, 0, pixels(r->width(), scale, h),
                                                                       pixels(r->height(), scale, v), false));
                                }};
const Impls renderer_pixel_bounds{
    {"NodeRendererBase::call_000_GetBoundsInPixels", "NodeRendererBase::call_001_GetBoundsInPixels",
     "NodeRendererBase::call_000_GetOpaqueBoundsInPixels", "NodeRendererBase::call_001_GetOpaqueBoundsInPixels"},
    [](const Call& call) {
        auto r = self_renderer(call);
        if (!r) return neutral(call);
        double scale, h, v;
        resolutions(call, scale, h, v);
        return handle_result(drawing_value("System.Drawing.Rectangle", 0, 0, pixels(r->width(), scale, h),
                                           pixels(r->height(), scale, v), true));
    }};

// ---- images ----------------------------------------------------------------------------------------------------

uint32_t crc32(const std::string& data, std::size_t from) {
    // Built once, on the first call, and kept for later ones. Entry n is the CRC remainder of the
    // single byte n.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // This is the bit-reversed form of the CRC-32 polynomial that PNG uses, so bits are
            // shifted out from the low end.
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The register starts as all ones and is inverted on return; PNG readers expect both steps.
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i) c = table[(c ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Writes the high byte first, as PNG wants its integers: 612 becomes 00 00 02 64 in hex.
void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers the type and the data but not the
    // length. With empty data, as for IEND, it covers the type alone.
    const std::size_t start = out.size();
    out += type;
    out += data;
    put32(out, crc32(out, start));
}

// A white RGB image, its pixel rows in stored (uncompressed) deflate blocks.
std::string png_of(int32_t width, int32_t height) {
    std::string ihdr;
    put32(ihdr, static_cast<uint32_t>(width));
    put32(ihdr, static_cast<uint32_t>(height));
    // The last three bytes are the compression, filter and interlace methods, all 0. The braced
    // list keeps these zero bytes; a string literal would end at the first of them.
    ihdr += std::string{'\x08', '\x02', '\x00', '\x00', '\x00'};  // 8 bits, RGB
    std::string raw;
    // Each row starts with a filter byte of 0, meaning unfiltered, followed by three 0xFF bytes
    // per pixel. A row of 200 pixels is thus 601 bytes.
    const std::string row = std::string(1, '\0') + std::string(static_cast<std::size_t>(width) * 3, '\xFF');
    for (int32_t y = 0; y < height; ++y) raw += row;
    // The zlib header: deflate with a 32K window. Read as one 16-bit number, the two bytes must be
    // a multiple of 31, so neither can be changed alone.
    std::string z = {'\x78', '\x01'};
    std::size_t done = 0;
    do {
        // A stored block gives its length in 16 bits, so 65535 is the most it can hold. A 200 by
        // 200 image has 120200 raw bytes and goes out as blocks of 65535 and 54665.
        const std::size_t n = std::min<std::size_t>(raw.size() - done, 65535);
        const bool last = done + n == raw.size();
        // Bit 0 marks the final block and the zero bits above it select the stored type. Exactly
        // one block, the last, may carry the mark.
        z += static_cast<char>(last ? 1 : 0);
        // The length goes low byte first, the reverse of put32, and then its complement as a
        // check. For 54665, which is D589 in hex, the four bytes are 89 D5 76 2A.
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, done, n);
        done += n;
    } while (done < raw.size());
    // Adler-32 checksum of the uncompressed rows, which ends the zlib stream. It runs over raw,
    // not z, so block headers are left out, and it is stored high byte first.
    uint32_t a = 1, b = 0;
    for (char ch : raw) {
        a = (a + static_cast<uint8_t>(ch)) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    // The fixed PNG signature. IHDR has to be the first chunk after it and IEND the last.
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

std::string svg_of(double width, double height) {
    // to_string writes six decimals, so 100 becomes 100.000000. The same numbers serve for the
    // size in pt and for the viewBox, which makes one user unit equal to one point.
    const std::string w = std::to_string(width), h = std::to_string(height);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w +
           "pt\" height=\"" + h + "pt\" viewBox=\"0 0 " + w + " " + h + "\">\n  <rect width=\"" + w + "\" height=\"" +
           h + "\" fill=\"white\"/>\n</svg>\n";
}

// The image of the renderer for the options (the 2nd and 4th overloads take SVG options).
bool image_of(const Call& call, const RendererObject& r, std::string& out) {
    ObjectPtr options;
    if (!arg_object(call[1], options)) return false;
    const std::string_view member = call.member.name;
    // The type of the options counts as well as the overload, so SVG options passed through the
    // other two overloads still give SVG. Null options are allowed and lead to a PNG with default
    // settings.
    const bool svg = member == "call_001_Save" || member == "call_003_Save" ||
                     (options && options->type_name() == kSvgOptionsName);
    if (svg) {
        out = svg_of(r.width(), r.height());
        return true;
    }
    // The defaults stand when there are no options, when an entry is absent, or when its value is
    // zero, negative or NaN.
    double scale = 1.0, dpi = 96.0;
    if (PropertyBag* bag = options ? properties_of(options) : nullptr) {
        if (const Value* v = bag->find("Scale"); v != nullptr && v->as_real() > 0) scale = v->as_real();
        if (const Value* v = bag->find("Resolution"); v != nullptr && v->as_real() > 0) dpi = v->as_real();
    }
    // PNG forbids a zero side, hence the minimum of 1. Each side is clamped by itself, so a large
    // image can lose its proportions: 8000 by 2000 becomes 4096 by 2000.
    const int32_t w = std::clamp(pixels(r.width(), scale, dpi), 1, kMaxPixels);
    const int32_t h = std::clamp(pixels(r.height(), scale, dpi), 1, kMaxPixels);
    out = png_of(w, h);
    return true;
}

const Impls renderer_save{{"NodeRendererBase::call_000_Save", "NodeRendererBase::call_001_Save",
                           "NodeRendererBase::call_002_Save", "NodeRendererBase::call_003_Save"},
                          [](const Call& call) {
                              auto r = self_renderer(call);
                              if (!r) return void_result();
                              std::string image;
                              // The whole image is built before the target is touched, so a
                              // failure here writes nothing.
                              if (!image_of(call, *r, image)) return void_result();
                              // The kind of the first argument, not the overload's name, decides
                              // between file and stream.
                              if (call[0].kind == ArgKind::kStr) {
                                  write_whole_file(call[0].str, image);
                              } else {
                                  write_whole_stream(call[0], image);
                              }
                              return void_result();
                          }};

// ---- page infos --------------------------------------------------------------------------------------------------

const Impls page_info{{"Document::call_000_GetPageInfo"}, [](const Call& call) {
                          auto doc = self_model<DocumentNode>(call);
                          if (!doc) return neutral(call);
                          const int32_t index = call[0].i32;
                          // The index counts from 0, so the page count itself is already out of
                          // range. Past this check it is not used again, and each valid page gets
                          // equal values.
                          if (index < 0 || index >= page_count_of(*doc)) {
                              raise("System.ArgumentOutOfRangeException",
                                    std::string("Specified argument was out of the range of valid values. "
                                                "(Parameter 'pageIndex')"));
                              return neutral(call);
                          }
                          // US Letter in points, 8.5 by 11 inches at 72 to the inch. A value stays
                          // as set here if the section, its page setup or that one property is
                          // missing.
                          double width = 612, height = 792;
                          int32_t orientation = 1;
                          if (const NodePtr section = doc->first_node(kNodeSection, false)) {
                              const Value* part = section->bag().find("~PageSetup");
                              PropertyBag* setup = part != nullptr && part->object ? properties_of(part->object) : nullptr;
                              if (setup != nullptr) {
                                  if (const Value* v = setup->find("PageWidth")) width = v->as_real();
                                  if (const Value* v = setup->find("PageHeight")) height = v->as_real();
                                  if (const Value* v = setup->find("Orientation")) orientation = static_cast<int32_t>(v->as_int());
                              }
                          }
                          auto info = std::make_shared<ModelObject>(kPageInfoName);
                          PropertyBag& bag = info->bag();
                          bag.set("WidthInPoints", Value::of_real(width));
                          bag.set("HeightInPoints", Value::of_real(height));
                          // Only an exact upright 612 by 792 counts as Letter; the same sheet
                          // turned to 792 by 612 is reported as custom.
                          bag.set("PaperSize", Value::of_int(width == 612 && height == 792 ? kPaperLetter : kPaperCustom));
                          // Follows the Orientation property alone, so a page wider than it is
                          // high is not landscape by that fact. Booleans are kept in the bag as 1
                          // or 0.
                          bag.set("Landscape", Value::of_int(orientation == kLandscape ? 1 : 0));
                          bag.set("Colored", Value::of_int(1));
                          bag.set("PaperTray", Value::of_int(0));
                          return handle_result(std::move(info));
                      }};

double page_length(const Call& call, std::string_view name) {
    auto info = self_model<ModelObject>(call);
    const Value* v = info ? info->bag().find(name) : nullptr;
    // The trip through float rounds the stored double to single precision, so 595.3 comes back as
    // about 595.29999. A missing object or entry gives 0.
    return v != nullptr ? static_cast<double>(static_cast<float>(v->as_real())) : 0.0;
}

const Impls page_size{{"PageInfo::get_SizeInPoints"}, [](const Call& call) {
                          return handle_result(drawing_value("System.Drawing.SizeF", 0, 0, page_length(call, "WidthInPoints"),
                                                             page_length(call, "HeightInPoints"), false));
                      }};
// Works from the page's points with the same rounding as the renderers, so 595.3 points at 96 dpi
// give 794. With no page info both lengths are 0 and the result is a 0 by 0 size.
const Impls page_pixels{{"PageInfo::call_000_GetSizeInPixels", "PageInfo::call_001_GetSizeInPixels"},
                        [](const Call& call) {
                            double scale, h, v;
                            resolutions(call, scale, h, v);
                            return handle_result(drawing_value("System.Drawing.Size", 0, 0,
                                                               pixels(page_length(call, "WidthInPoints"), scale, h),
                                                               pixels(page_length(call, "HeightInPoints"), scale, v), false));
                        }};

// Sets the starting values of new options: the first page is the source, and the size is a drawing
// object of its own, created afresh for each instance.
const Impls new_thumbnail_options{{"ThumbnailGeneratingOptions::ctor_000_ThumbnailGeneratingOptions"}, [](const Call&) {
                                      auto options = std::make_shared<ModelObject>(kThumbnailOptionsName);
                                      options->bag().set("GenerateFromFirstPage", Value::of_int(1));
                                      options->bag().set("ThumbnailSize", Value::of_object(drawing_value(
                                          "System.Drawing.Size", 0, 0, kThumbnailWidth, kThumbnailHeight, false)));
                                      return handle_result(std::move(options));
                                  }};

}  // namespace

std::string white_png(int32_t width, int32_t height) {
    // The clamp has to come before png_of, which checks nothing itself: a negative width would
    // turn into a huge row length when cast to size_t.
    return png_of(std::clamp(width, 1, kMaxPixels), std::clamp(height, 1, kMaxPixels));
}

}  // namespace standin::interop::model
