// The static utility classes: the control characters of the document model,
// unit conversions and the library's version texts.
#include <cmath>

#include "model.h"

namespace standin::interop::model {
namespace {

// Registers static members that need no object: control-character strings, conversions between
// lengths and pixels, and two fixed product texts. The strings come from a template that the
// CONTROL macro instantiates with their code units. The conversions read their operands from the
// call by position and rest on 72 points to the inch. Registration happens when the
// namespace-scope Impls constants are constructed.
template <char16_t... Units>
Result text() {
    // The array has no terminator, so the length comes from the parameter pack: CrLf gives 2
    // units, Tab gives 1.
    static constexpr char16_t units[] = {Units...};
    return text_result(std::u16string_view(units, sizeof...(Units)));
}

// Variadic because CrLf passes two units; the name serves both as the constant's prefix and as the
// end of the registered key.
#define CONTROL(name, ...) const Impls name##_impl{{"ControlChar::getsa_" #name}, [](const Call&) { return text<__VA_ARGS__>(); }}
CONTROL(CellChar, 0x07);
CONTROL(TabChar, u'\t');
CONTROL(LineFeedChar, u'\n');
CONTROL(LineBreakChar, 0x0b);
CONTROL(PageBreakChar, 0x0c);
CONTROL(SectionBreakChar, 0x0c);
CONTROL(ParagraphBreakChar, u'\r');
CONTROL(ColumnBreakChar, 0x0e);
CONTROL(FieldStartChar, 0x13);
CONTROL(FieldSeparatorChar, 0x14);
CONTROL(FieldEndChar, 0x15);
CONTROL(NonBreakingHyphenChar, 0x1e);
CONTROL(OptionalHyphenChar, 0x1f);
CONTROL(SpaceChar, u' ');
CONTROL(NonBreakingSpaceChar, 0xa0);
CONTROL(DefaultTextInputChar, 0x2002);
CONTROL(Cell, 0x07);
CONTROL(Tab, u'\t');
CONTROL(Lf, u'\n');
CONTROL(LineFeed, u'\n');
CONTROL(LineBreak, 0x0b);
CONTROL(PageBreak, 0x0c);
CONTROL(SectionBreak, 0x0c);
CONTROL(Cr, u'\r');
CONTROL(ParagraphBreak, u'\r');
CONTROL(ColumnBreak, 0x0e);
CONTROL(CrLf, u'\r', u'\n');
CONTROL(NonBreakingSpace, 0xa0);
#undef CONTROL

constexpr double kDefaultDpi = 96.0;

// At the default 96 dpi, 36 points give 36 * 96 / 72 = 48 pixels.
const Impls point_to_pixel{{"ConvertUtil::call_000_PointToPixel"},
                           [](const Call& call) { return real_result(call[0].f64 * kDefaultDpi / 72.0); }};
const Impls point_to_pixel_at{{"ConvertUtil::call_001_PointToPixel"},
                              [](const Call& call) { return real_result(call[0].f64 * call[1].f64 / 72.0); }};
const Impls pixel_to_point{{"ConvertUtil::call_000_PixelToPoint"},
                           [](const Call& call) { return real_result(call[0].f64 * 72.0 / kDefaultDpi); }};
const Impls pixel_to_point_at{{"ConvertUtil::call_001_PixelToPoint"},
                              [](const Call& call) { return real_result(call[0].f64 * 72.0 / call[1].f64); }};
// Operand 1 is the old resolution and operand 2 the new one. Halves round away from zero: 5 pixels
// from 96 to 144 dpi are 7.5, so 8.
const Impls pixel_to_new_dpi{{"ConvertUtil::call_000_PixelToNewDpi"}, [](const Call& call) {
    return int_result(static_cast<int32_t>(std::lround(call[0].f64 * call[2].f64 / call[1].f64)));
}};
const Impls inch_to_point{{"ConvertUtil::call_000_InchToPoint"},
                          [](const Call& call) { return real_result(call[0].f64 * 72.0); }};
const Impls point_to_inch{{"ConvertUtil::call_000_PointToInch"},
                          [](const Call& call) { return real_result(call[0].f64 / 72.0); }};
// An inch is 25.4 mm, so 25.4 mm give 72 points.
const Impls millimeter_to_point{{"ConvertUtil::call_000_MillimeterToPoint"},
                                [](const Call& call) { return real_result(call[0].f64 * 72.0 / 25.4); }};

const Impls product{{"BuildVersionInfo::getsa_Product"},
                    [](const Call&) { return text_result(u"Ardvel.Inkmere stand-in for Python via .NET"); }};
const Impls version{{"BuildVersionInfo::getsa_Version"}, [](const Call&) { return text_result(u"26.10.0.0"); }};

}  // namespace
}  // namespace standin::interop::model
