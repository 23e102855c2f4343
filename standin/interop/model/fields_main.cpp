// Fields: a start, code runs, a separator, result runs and an end in one
// paragraph. A Field object is a view made from its start node; the field's
// kind, flags and format live in the start's bag. Updating computes the
// results of a few simple kinds, asks the options' callbacks for the others
// (comparisons, prompts, database queries, barcodes, bibliography styles,
// result formats) and tells the document's field-updating callbacks.

#include <cstddef>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "inkmere/contract/dates.h"
#include "inkmere/contract/dispatch.h"
#include "inkmere/contract/static_callbacks.h"
#include "../collections.h"
#include "model/callbacks.h"
#include "model/cursor.h"
#include "model/entries.h"
#include "model/fields.h"
#include "model/fields_nodes.h"
#include "model/items.h"
#include "model/markers.h"
#include "model/node_index.h"
#include "model/nodes.h"
#include "model/sources.h"

namespace standin::interop::model {

namespace {

namespace c = inkmere::contract;

constexpr const char* kFieldCollectionName = "Ardvel.Inkmere.Fields.FieldCollection";
constexpr const char* kFieldOptionsName = "Ardvel.Inkmere.Fields.FieldOptions";
constexpr const char* kProgressArgsName = "Ardvel.Inkmere.Fields.FieldUpdatingProgressArgs";

// This pair lets text_entry clean up a mixed list of arguments: a Python object is released by
// this overload, while a number falls to the empty template. A NetHandle takes the template too,
// which is why stream_entry frees one itself.
void release_if_object(PyObject* object) noexcept { release(object); }
template <class T>
void release_if_object(T) noexcept {}

// Ties a code word to the number by which the update functions choose their work. The word is in
// capitals because kind_of_code compares it with a word raised to capitals.
struct Kind {
    std::u16string_view word;
    int32_t type;
};
// Smaller than the table that decides the casts: a word with no row here, such as NUMWORDS, makes
// kind_of_code return 0, though the field still casts to its kind.
constexpr Kind kKinds[] = {
    {u"PAGE", 33},      {u"NUMPAGES", 26}, {u"DATE", 31},     {u"TIME", 32},     {u"QUOTE", 35},
    {u"AUTHOR", 17},    {u"TITLE", 15},    {u"IF", 7},        {u"ASK", 38},      {u"FILLIN", 39},
    {u"MERGEFIELD", 59}, {u"TOC", 13},     {u"REF", 3},       {u"DATABASE", 78}, {u"BARCODE", 63},
    {u"BIBLIOGRAPHY", 100500}, {u"HYPERLINK", 88}, {u"SEQ", 12}, {u"SET", 6}, {u"CREATEDATE", 21},
    {u"FORMTEXT", 70}, {u"FORMCHECKBOX", 71}, {u"FORMDROPDOWN", 83}, {u"DISPLAYBARCODE", 6301},
    {u"MERGEBARCODE", 6302},
};

}  // namespace

std::u16string word_of_kind(int32_t type) {
    // The reverse of kind_of_code. Its answers 0 and 1, for a word without a row and for a blank
    // code, have no row themselves and give an empty text.
    for (const Kind& k : kKinds) {
        if (k.type == type) return std::u16string(k.word);
    }
    return std::u16string();
}

// The kind named by the code's first word (case does not matter); 0 for none.
int32_t kind_of_code(std::u16string_view code) {
    // Leading blanks are skipped and the word ends at the next blank, so ` page \* roman` is read
    // as PAGE and gives 33. A blank code (1) and an unlisted word (0) are kept apart.
    std::size_t at = code.find_first_not_of(u' ');
    if (at == std::u16string_view::npos) return 1;  // FIELD_CANNOT_PARSE
    std::size_t stop = code.find(u' ', at);
    std::u16string word(code.substr(at, stop == std::u16string_view::npos ? std::u16string_view::npos : stop - at));
    for (char16_t& ch : word) {
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
    }
    for (const Kind& k : kKinds) {
        if (k.word == word) return k.type;
    }
    return 0;
}

namespace {

// The first argument after the code's first word: a quoted text without its
// quotes, else the word up to the next blank. Switches after it are ignored.
std::u16string argument_of(std::u16string_view code) {
    // The first word is passed over unread, which lets switch_argument and prompt_result put "X "
    // before the text they want read. `QUOTE "two words" \* Upper` gives two words. A code with no
    // blank after its first word has no argument and gives an empty text.
    std::size_t at = code.find_first_not_of(u' ');
    if (at == std::u16string_view::npos) return std::u16string();
    std::size_t space = code.find(u' ', at);
    if (space == std::u16string_view::npos) return std::u16string();
    std::u16string_view rest = code.substr(space + 1);
    while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == u'"') {
        rest.remove_prefix(1);
        // A missing closing quote makes find return npos, and substr then takes all that is left.
        // The last word of a code is taken the same way below.
        return std::u16string(rest.substr(0, rest.find(u'"')));
    }
    return std::u16string(rest.substr(0, rest.find(u' ')));
}

// Formats the local clock in a short form for DATE and TIME. Hours 0 and 12 both show as 12 and AM
// or PM tells them apart: 0:05 gives "12:05 AM", 13:05 gives "1:05 PM".
std::u16string today(bool time) {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char buffer[32];
    if (time) {
        int hour = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
        std::snprintf(buffer, sizeof buffer, "%d:%02d %s", hour, parts.tm_min, parts.tm_hour < 12 ? "AM" : "PM");
    } else {
        // tm_mon counts from 0 and tm_year from 1900, hence the additions. Month and day are not
        // padded.
        std::snprintf(buffer, sizeof buffer, "%d/%d/%d", parts.tm_mon + 1, parts.tm_mday, parts.tm_year + 1900);
    }
    return utf16_of_ascii(buffer);
}

// The document's field options, made on first use.
ObjectPtr field_options(const DocumentPtr& doc) {
    // The object goes into the document's bag as soon as it is made, so later calls return the
    // same one and a callback set on it is found again.
    if (const Value* options = doc->bag().find("FieldOptions"); options && options->object) return options->object;
    auto options = std::make_shared<ModelObject>(kFieldOptionsName);
    doc->bag().set("FieldOptions", Value::of_object(options));
    return options;
}

// The Python object set for a callback property of the options, or null.
PyObject* option_callback(const DocumentPtr& doc, std::string_view name) {
    // The reference belongs to the options' bag and is not the caller's to release. Python code
    // may replace the property during a call, so the functions here that call a table entry
    // directly hold a reference of their own, and update_field asks for its callback again.
    const Value* value = properties_of(field_options(doc))->find(name);
    return value != nullptr && value->kind == Value::Kind::kPython ? value->python.get() : nullptr;
}

// The result of the kinds the model computes; false for the others, whose
// result stays.
bool computed_result(const FieldObject& field, const DocumentPtr& doc, std::u16string& out) {
    // True means that out replaces the field's result, even when out is empty, as for AUTHOR
    // without a default author in the options. DATE and TIME get their short form here;
    // special_result runs later and replaces it when the field has a picture.
    const std::u16string code = text_of_nodes(field.parts().code);
    switch (field.type()) {
        case 33: case 26: out.assign(1, u'1'); return true;  // PAGE, NUMPAGES: one page
        case 31: out = today(false); return true;
        case 32: out = today(true); return true;
        case 35: out = argument_of(code); return true;
        case 17: {
            const Value* author = properties_of(field_options(doc))->find("DefaultDocumentAuthor");
            out = author != nullptr && author->kind == Value::Kind::kText ? author->text : std::u16string();
            return true;
        }
        default: return false;
    }
}

// Calls a field callback that answers with a text; the texts it is given
// are made here and taken over by the dispatcher. False with a .NET
// exception when it failed; `null` when it answered None.
template <class Fn, int N, class... A>
bool text_entry(int entry, PyObject* impl, std::u16string& answer, bool& null, A... args) {
    // The arguments after null must fit Fn, which receives the answer's view and the slots behind
    // them. Without an entry in the table nobody takes the text arguments over, so they are
    // released here before the exception is raised.
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[entry] == nullptr) {
        (release_if_object(args), ...);
        raise("System.InvalidOperationException", "the callback table is not registered");
        return false;
    }
    PyRef keep = PyRef::keep(impl);  // alive for the call even if replaced meanwhile
    count_dispatch(entry);
    // The view starts as a null text, so an entry that succeeds without writing to it counts as
    // None.
    c::PyStrView view{-1, 1, nullptr};
    // The slots hold the references that keep the answer's text alive, N of them for this entry.
    // Every path after the call releases them, and on success text_of has copied the text by then.
    c::DispatchOut<N> out{};
    const int32_t done = reinterpret_cast<Fn>(table->entries[entry])(impl, args..., &view, &out);
    if (done == 1) {
        null = view.length < 0;
        try {
            answer = null ? std::u16string() : text_of(&view);  // copied before the record goes
        } catch (...) {
            for (PyObject* slot : out.slots) release(slot);
            raise_out_of_memory();
            return false;
        }
    }
    for (PyObject* slot : out.slots) release(slot);
    if (done == 1) return true;
    // A waiting Python exception is turned into the .NET one; the general message serves only when
    // there is none.
    if (!raise_pending_python_error("System.InvalidOperationException")) {
        raise("System.InvalidOperationException", "The callback failed.");
    }
    return false;
}

// The switch's argument: `\# 0.00` gives "0.00"; empty when the code lacks it.
std::u16string switch_argument(std::u16string_view code, std::u16string_view name) {
    // Puts "X " before what follows the switch, so that argument_of has a first word to skip. For
    // `DATE \@ "h:mm"` it reads `X  "h:mm"` and returns h:mm. A switch at the very end of the code
    // gives an empty text, the same as no switch.
    const std::size_t at = code.find(name);
    if (at == std::u16string_view::npos) return std::u16string();
    std::u16string text(u"X ");
    text += code.substr(at + name.size());
    return argument_of(text);
}

// A name that may follow the `\*` switch and the number the result formatter receives for it.
struct GeneralName {
    std::u16string_view name;
    int32_t value;
};
// The names are compared with their case, since ALPHABETIC and alphabetic, or ROMAN and roman, are
// different formats with different numbers.
constexpr GeneralName kGeneralNames[] = {
    {u"Arabic", 4},      {u"ALPHABETIC", 2}, {u"alphabetic", 3}, {u"CardText", 9}, {u"Hex", 28},
    {u"Ordinal", 37},    {u"ROMAN", 39},     {u"roman", 40},     {u"Caps", 49},    {u"FirstCap", 50},
    {u"Lower", 51},      {u"Upper", 52},     {u"CHARFORMAT", 53}, {u"MERGEFORMAT", 54},
};

// Decides whether a result goes to the formatter as a number or as a text. strtod must use up the
// whole text, so "3.5" passes and "3.5 kg" does not. The empty text is refused first, as it would
// leave end on the terminator and pass.
bool parse_number(const std::u16string& text, double& out) {
    std::string ascii;
    for (char16_t ch : text) {
        if (ch > 0x7f) return false;
        ascii += static_cast<char>(ch);
    }
    if (ascii.empty()) return false;
    char* end = nullptr;
    out = std::strtod(ascii.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// What is set on the field's format object: a picture text, or the first
// general format (-1 for none).
std::u16string format_picture(const FieldObject& field, std::string_view name) {
    // The format object hangs in the start node's bag and not in the view, so another view of the
    // same field finds it too. If the format, its bag or the text is missing, the picture is
    // empty.
    const Value* format = field.start->bag().find("Format");
    const PropertyBag* bag = format != nullptr ? properties_of(format->object) : nullptr;
    const Value* text = bag != nullptr ? bag->find(name) : nullptr;
    return text != nullptr && text->kind == Value::Kind::kText ? text->text : std::u16string();
}

// The list may hold several formats, but the first alone is used. -1 is outside the numbers of
// kGeneralNames, which lets format_result read it as no format.
int32_t first_general_format(const FieldObject& field) {
    const Value* format = field.start->bag().find("Format");
    const PropertyBag* bag = format != nullptr ? properties_of(format->object) : nullptr;
    const Value* list = bag != nullptr ? bag->find("GeneralFormats") : nullptr;
    auto formats = list != nullptr ? std::dynamic_pointer_cast<Collection>(list->object) : nullptr;
    return formats && !formats->items.empty() ? static_cast<int32_t>(formats->items.front().integer()) : -1;
}

// The picture of a switch in the code, else the one set on the field's format.
std::u16string picture_of(const FieldObject& field, const std::u16string& code, std::u16string_view name,
                          std::string_view property) {
    // A picture in the code wins over the one on the format object. An empty one in the code
    // counts as none.
    std::u16string picture = switch_argument(code, name);
    return picture.empty() ? format_picture(field, property) : picture;
}

// The result formatter of the options for the field's numeric (\#) and
// general (\*) format switches, or what its format object holds; the
// result as it stands without a formatter.
bool format_result(const DocumentPtr& doc, const FieldObject& field, const std::u16string& code,
                   std::u16string& result) {
    // Without a formatter the function succeeds at once and the result keeps its plain form,
    // whatever format switches the code has.
    PyObject* formatter = option_callback(doc, "ResultFormatter");
    if (formatter == nullptr) return true;
    bool null = false;
    double number = 0;
    const bool numeric = parse_number(result, number);
    // A picture applies to numbers alone; a text result goes on to the general format untouched.
    if (std::u16string picture = picture_of(field, code, u"\\#", "NumericFormat"); !picture.empty() && numeric) {
        if (!text_entry<c::DispatchFormatNumericFn, 3>(c::kDispatchFormatNumeric, formatter, result, null, number,
                                                       new_text(picture))) {
            return false;
        }
    }
    const std::u16string general = switch_argument(code, u"\\*");
    // The format object is asked only when the code names no general format. A name in the table
    // replaces the -1, so `\* Upper` gives 52; a name the table lacks leaves -1, and no general
    // format is applied.
    int32_t value = general.empty() ? first_general_format(field) : -1;
    for (const GeneralName& g : kGeneralNames) {
        if (g.name == general) value = g.value;
    }
    if (value < 0) return true;
    if (numeric) {
        return text_entry<c::DispatchFormatNumberFn, 3>(c::kDispatchFormatNumber, formatter, result, null, number,
                                                        value);
    }
    return text_entry<c::DispatchFormatTextFn, 3>(c::kDispatchFormatText, formatter, result, null, new_text(result),
                                                  value);
}

// ASK and FILLIN ask the options' prompt respondent; its None keeps the
// default response (the \d switch). 1 answered, 0 no respondent, -1 failed.
int prompt_result(const DocumentPtr& doc, const FieldObject& field, const std::u16string& code,
                   std::u16string& result) {
    PyObject* respondent = option_callback(doc, "UserPromptRespondent");
    // Nothing has been made yet that would need a release. The caller then keeps the field's
    // present result.
    if (respondent == nullptr) return 0;
    std::u16string prompt = argument_of(code);
    // For ASK the first argument is a bookmark's name and the prompt comes behind it. In `ASK City
    // "Which city?"` the first call gives City; what follows City in the code, with "X " before
    // it, then gives Which city?
    if (field.type() == 38) prompt = argument_of(u"X " + code.substr(std::min(code.size(), code.find(prompt) +
                                                                                            prompt.size())));
    const std::u16string fallback = switch_argument(code, u"\\d");
    bool null = false;
    if (!text_entry<c::DispatchRespondFn, 3>(c::kDispatchRespond, respondent, result, null, new_text(prompt),
                                             new_text(fallback))) {
        return -1;
    }
    // text_entry makes an empty text of None, so only null tells a missing answer, which takes the
    // default, from an empty one, which stands.
    if (null) result = fallback;
    return 1;
}

// The words of a code, a quoted text as one word without its quotes.
std::vector<std::u16string> words_of(std::u16string_view code) {
    // Unlike argument_of this gives all the words, so that if_result and barcode_result can pick
    // them by index. An empty pair of quotes gives an empty word, which keeps the indexes of the
    // words after it.
    std::vector<std::u16string> words;
    std::size_t i = 0;
    while (i < code.size()) {
        if (code[i] == u' ') {
            ++i;
            continue;
        }
        if (code[i] == u'"') {
            const std::size_t close = code.find(u'"', i + 1);
            const std::size_t stop = close == std::u16string_view::npos ? code.size() : close;
            words.emplace_back(code.substr(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        // For the last word find returns npos, and min turns that into the size of the code.
        const std::size_t stop = std::min(code.find(u' ', i), code.size());
        words.emplace_back(code.substr(i, stop - i));
        i = stop;
    }
    return words;
}

// IF left op right "true" "false": the options' comparison evaluator judges
// the comparison when there is one (its error message becomes the result),
// else = and <> compare the texts. 1 done, 0 not an IF to judge, -1 failed.
int if_result(const DocumentPtr& doc, const FieldPtr& field, const std::u16string& code, std::u16string& result) {
    const std::vector<std::u16string> w = words_of(code);
    // `IF 1 = 1 "yes" "no"` gives six words: the kind, the comparison at 1 to 3 and the two texts
    // at 4 and 5. Fewer than four leave nothing to judge, while a missing true or false text
    // counts as empty.
    if (w.size() < 4) return 0;
    const std::u16string& left = w[1];
    const std::u16string& op = w[2];
    const std::u16string& right = w[3];
    const std::u16string yes = w.size() > 4 ? w[4] : std::u16string();
    const std::u16string no = w.size() > 5 ? w[5] : std::u16string();
    PyObject* evaluator = option_callback(doc, "ComparisonExpressionEvaluator");
    if (evaluator == nullptr) {
        // The sides are compared as exact texts, so 5 and 5.0 are unequal here, while
        // EvaluateCondition compares them as numbers. Another operator returns 0, and the field
        // keeps its result.
        if (op != u"=" && op != u"<>") return 0;
        // Picks yes when the equality of the texts agrees with the operator. For `a <> b` the
        // texts are unequal and op is not "=", so both sides are false, they agree, and yes is
        // taken.
        result = (left == right) == (op == u"=") ? yes : no;
        return 1;
    }
    ObjectPtr verdict;
    if (!evaluate_comparison(evaluator, field, left, op, right, verdict)) return -1;
    if (!verdict) return 0;  // no verdict: the result stays
    const PropertyBag* bag = properties_of(verdict);
    const Value* error = bag != nullptr ? bag->find("ErrorMessage") : nullptr;
    // Comes before Result, so the message shows in the document in place of both texts.
    if (error != nullptr && error->kind == Value::Kind::kText && !error->text.empty()) {
        result = error->text;
        return 1;
    }
    const Value* truth = bag != nullptr ? bag->find("Result") : nullptr;
    result = truth != nullptr && truth->as_int() != 0 ? yes : no;
    return 1;
}

// ---- results that ask the options' other callbacks --------------------------------------

c::CallbackEntry entry_or_raise(int entry) {
    // The exception is already raised when this returns null. A caller that has made arguments for
    // the entry by then must release them itself, as stream_entry does; database_result asks first
    // and makes them afterwards.
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[entry] == nullptr) {
        raise("System.InvalidOperationException", "the callback table is not registered");
        return nullptr;
    }
    return table->entries[entry];
}

// Returns -1 so that a result function can raise and leave in one statement. The general message
// is for an entry that failed without leaving a Python exception.
int callback_failed() {
    if (!raise_pending_python_error("System.InvalidOperationException")) {
        raise("System.InvalidOperationException", "The callback failed.");
    }
    return -1;
}

// A text set on the field (a FieldDatabase property) or else its switch's argument.
std::u16string set_or_switch(const FieldObject& field, const std::u16string& code, std::string_view property,
                             std::u16string_view name) {
    const Value* value = field.start->bag().find(property);
    // A text set on the field wins even when it is empty; a value of another type is ignored and
    // the code is read.
    if (value != nullptr && value->kind == Value::Kind::kText) return value->text;
    return switch_argument(code, name);
}

bool set_or_flag(const FieldObject& field, const std::u16string& code, std::string_view property,
                 std::u16string_view name) {
    const Value* value = field.start->bag().find(property);
    // A value of 0 wins too, so a flag can be turned off on the field while its switch remains in
    // the code.
    if (value != nullptr && value->kind == Value::Kind::kInt) return value->integer != 0;
    return code.find(name) != std::u16string::npos;
}

// The clock now, local, as parts and as .NET ticks.
struct Now {
    // picture_date reads the parts, and a formatter is given the ticks. Both come from one reading
    // of the clock.
    std::tm parts{};
    int64_t ticks = 0;
};
Now clock_now() {
    Now now;
    const std::time_t t = std::time(nullptr);
    localtime_r(&t, &now.parts);
    // Days since 0001-01-01 in the proleptic Gregorian calendar.
    int64_t y = now.parts.tm_year + 1900 - 1;
    static constexpr int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // y counts the full years before this one: each gives 365 days, and the divisions add the leap
    // days among them. before holds the days of the full months in a common year. The first day of
    // year 1 gives 0 + 0 + 1 - 1 = 0.
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + before[now.parts.tm_mon] + now.parts.tm_mday - 1;
    const int64_t year = y + 1;
    // The table before knows no leap day, so from March on (tm_mon 2 and up) a leap year needs one
    // day more. In January and February that day has not passed yet.
    if (now.parts.tm_mon > 1 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) ++days;
    const int64_t seconds = now.parts.tm_hour * 3600 + now.parts.tm_min * 60 + now.parts.tm_sec;
    // A tick is 100 nanoseconds, which makes ten million to the second.
    now.ticks = days * c::kTicksPerDay + seconds * 10'000'000;
    return now;
}

// A date-time picture (\@) applied by the model: d dd ddd dddd M MM MMM MMMM
// yy yyyy h hh H HH m mm s ss AM/PM am/pm, 'quoted text'.
std::u16string picture_date(const std::tm& t, std::u16string_view picture) {
    // The loop takes the picture in runs of one repeated character, and the length of a run
    // chooses the form. At 15:05 `h:mm AM/PM` gives 3, a colon, 05, a blank and PM. Day and month
    // names are English whatever the locale.
    static constexpr const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                           "Saturday"};
    static constexpr const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
    std::string out;
    auto number = [&out](int value, std::size_t width) {
        std::string digits = std::to_string(value);
        // Zeros are added on the left up to the width; a longer number is left whole.
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        out += digits;
    };
    for (std::size_t i = 0; i < picture.size();) {
        const char16_t ch = picture[i];
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == ch) ++run;
        const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
        if (ch == u'\'') {
            // Text in single quotes is copied without being read as picture letters. If the
            // closing quote is missing, the rest of the picture is copied.
            const std::size_t close = picture.find(u'\'', i + 1);
            const std::size_t stop = close == std::u16string_view::npos ? picture.size() : close;
            out += utf8_of(picture.substr(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        // Must come before the switch below, which would copy the A and read the M as a month. The
        // case of the first letter picks AM or am.
        if (picture.substr(i, 5) == u"AM/PM" || picture.substr(i, 5) == u"am/pm") {
            const bool upper = ch == u'A';
            out += t.tm_hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            i += 5;
            continue;
        }
        switch (ch) {
            // One or two letters give the number, padded to the length of the run; three give the
            // first three letters of the name and four or more the full name. Months follow the
            // same rule.
            case u'd':
                if (run >= 4) out += days[t.tm_wday];
                else if (run == 3) out += std::string(days[t.tm_wday], 3);
                else number(t.tm_mday, run);
                break;
            case u'M':
                if (run >= 4) out += months[t.tm_mon];
                else if (run == 3) out += std::string(months[t.tm_mon], 3);
                else number(t.tm_mon + 1, run);
                break;
            // One or two letters give the last two digits of the year, three or more give at least
            // four digits.
            case u'y': number(run >= 3 ? t.tm_year + 1900 : t.tm_year % 100, run >= 3 ? 4 : 2); break;
            // For the clock letters a run longer than two counts as two, so `hhh` prints the same
            // as `hh`.
            case u'h': number(hour12, std::min<std::size_t>(run, 2)); break;
            case u'H': number(t.tm_hour, std::min<std::size_t>(run, 2)); break;
            case u'm': number(t.tm_min, std::min<std::size_t>(run, 2)); break;
            case u's': number(t.tm_sec, std::min<std::size_t>(run, 2)); break;
            // Separators and letters without a meaning in a picture are copied as they stand.
            default: out += utf8_of(picture.substr(i, run));
        }
        i += run;
    }
    return utf16_of_utf8(out);
}

// A date or time field with a date-time picture: the options' result
// formatter formats the clock's date-time (entry 32), else the model does.
// 1 done, 0 no picture, -1 failed.
int date_time_result(const DocumentPtr& doc, const FieldObject& field, const std::u16string& code,
                     std::u16string& result) {
    const std::u16string picture = picture_of(field, code, u"\\@", "DateTimeFormat");
    // With 0 the short form that computed_result made for DATE and TIME stays in place.
    if (picture.empty()) return 0;
    const Now now = clock_now();
    PyObject* formatter = option_callback(doc, "ResultFormatter");
    if (formatter == nullptr) {
        result = picture_date(now.parts, picture);
        return 1;
    }
    // The tests run in this order, so `\h` decides when more than one of these switches is
    // present.
    const int32_t calendar = code.find(u"\\h") != std::u16string::npos   ? 1   // HIJRI
                             : code.find(u"\\s") != std::u16string::npos ? 3   // SAKA_ERA
                             : code.find(u"\\u") != std::u16string::npos ? 4   // UM_AL_QURA
                                                                         : 0;  // GREGORIAN
    const auto* table = callbacks().static_callbacks;
    // The formatter takes the date-time as a Python object, which the boxing entry makes from the
    // ticks. Without that table box stays null, and the test of when below ends in an exception.
    auto box = table != nullptr && table->sub_tables[c::kBoxing] != nullptr
                   ? c::static_entry<c::BoxDateTimeFn>(table, c::kBoxing, c::kBoxDateTime)
                   : nullptr;
    const c::NetDateTimeAndOffset value{c::make_net_datetime(now.ticks, c::kKindUnspecified), 0};
    PyObject* when = box != nullptr ? box(&value) : nullptr;
    if (when == nullptr) {
        if (!raise_pending_python_error("System.InvalidOperationException")) raise_out_of_memory();
        return -1;
    }
    bool null = false;
    // when and the picture's text are handed over here: text_entry releases them if its entry is
    // missing, otherwise the dispatcher takes them. Its true and false become 1 and -1.
    return text_entry<c::DispatchFormatDateTimeFn, 4>(c::kDispatchFormatDateTime, formatter, result, null, when,
                                                      new_text(picture), calendar)
               ? 1
               : -1;
}

// DATABASE: the options' database provider answers the query of the field
// (entry 30); its table becomes the result. 1 done, 0 no provider, -1 failed.
int database_result(const DocumentPtr& doc, const FieldPtr& field, const std::u16string& code,
                    std::u16string& result) {
    PyObject* provider = option_callback(doc, "FieldDatabaseProvider");
    if (provider == nullptr) return 0;
    // Looked up before the texts and the handle are made, so a missing entry leaves nothing to
    // free.
    const c::CallbackEntry fn = entry_or_raise(c::kDispatchGetQueryResult);
    if (fn == nullptr) return -1;
    // A value set on the field comes before the switch: with `\s "SELECT 1"` in the code and no
    // Query set, SELECT 1 is sent.
    PyObject* texts[] = {new_text(set_or_switch(*field, code, "FileName", u"\\d")),
                         new_text(set_or_switch(*field, code, "Connection", u"\\c")),
                         new_text(set_or_switch(*field, code, "Query", u"\\s"))};
    NetHandle field_handle = new_handle(field);
    // The call needs all four. If one could not be made, the others are given back here, because
    // the dispatcher takes them over only with the call.
    if (texts[0] == nullptr || texts[1] == nullptr || texts[2] == nullptr || field_handle == nullptr) {
        for (PyObject* t : texts) release(t);
        if (field_handle != nullptr) free_handle(field_handle);
        raise_out_of_memory();
        return -1;
    }
    PyRef keep = PyRef::keep(provider);
    count_dispatch(c::kDispatchGetQueryResult);
    NetHandle answer = nullptr;
    c::DispatchOut<5> out{};
    const int32_t done = reinterpret_cast<c::DispatchQueryResultFn>(fn)(provider, texts[0], texts[1], texts[2],
                                                                         field_handle, &answer, &out);
    ObjectPtr table = done == 1 && answer != nullptr ? object_of(answer) : nullptr;  // before the record goes
    for (PyObject* slot : out.slots) release(slot);
    if (done != 1) return callback_failed();
    // A provider that succeeds without a table leaves the field with an empty result; the old text
    // does not stay.
    result.clear();
    if (table && !data_table_text(table, set_or_flag(*field, code, "InsertHeadings", u"\\h"), result)) {
        raise("System.InvalidCastException", "The query result is not a data table.");
        return -1;
    }
    return 1;
}

// Calls a callback that answers with a stream and reads the stream whole.
template <class Fn, class A>
bool stream_entry(int entry, PyObject* impl, A arg, std::string& bytes) {
    const c::CallbackEntry fn = entry_or_raise(entry);
    // This function takes arg over. With an entry it goes on to the dispatcher; without one it is
    // freed here, a text by the first line and a handle by the second. A caller must not free it
    // again in either case.
    if (fn == nullptr) {
        release_if_object(arg);
        if constexpr (std::is_same_v<A, NetHandle>) free_handle(arg);
        return false;
    }
    PyRef keep = PyRef::keep(impl);
    count_dispatch(entry);
    ObjectRef stream{c::kRefHandle, nullptr};
    c::DispatchOut<2> out{};
    const int32_t done = reinterpret_cast<Fn>(fn)(impl, arg, &stream, &out);
    // An entry that succeeds but gives no stream counts as read, with bytes left as the caller
    // passed them.
    bool read = done == 1;
    if (read && stream.value != nullptr) {  // read while the record keeps the stream
        Arg source{ArgKind::kRef, {.ref = &stream}};
        read = read_whole_stream(source, bytes);
    }
    for (PyObject* slot : out.slots) release(slot);
    // callback_failed is called for its exception; its -1 is dropped, as this function answers
    // with a bool.
    if (done != 1) return callback_failed(), false;
    return read;
}

// BARCODE, DISPLAYBARCODE and MERGEBARCODE: the options' barcode generator
// makes the image from the parameters of the code (entry 27 for BARCODE,
// 26 for the others); the field keeps the image, its result is empty.
int barcode_result(const DocumentPtr& doc, const FieldPtr& field, const std::u16string& code,
                   std::u16string& result) {
    PyObject* generator = option_callback(doc, "BarcodeGenerator");
    if (generator == nullptr) return 0;
    auto parameters = std::make_shared<ModelObject>("Ardvel.Inkmere.Fields.BarcodeParameters");
    PropertyBag& p = parameters->bag();
    const std::vector<std::u16string> words = words_of(code);
    // BARCODE and the other two kinds fill different properties of the same type of object and go
    // to different entries of the table.
    const bool postal = field->type() == 63;
    if (postal) {
        p.set("PostalAddress", Value::of_text(words.size() > 1 ? words[1] : std::u16string()));
        p.set("IsUSPostalAddress", Value::of_int(code.find(u"\\u") != std::u16string::npos));
        p.set("FacingIdentificationMark", Value::of_text(switch_argument(code, u"\\f")));
    } else {
        // `DISPLAYBARCODE 12345 CODE39 \t` gives the value 12345, the type CODE39 and a
        // DisplayText of 1. Value and type are taken by index, and a missing one becomes an empty
        // text.
        p.set("BarcodeValue", Value::of_text(words.size() > 1 ? words[1] : std::u16string()));
        p.set("BarcodeType", Value::of_text(words.size() > 2 ? words[2] : std::u16string()));
        p.set("SymbolHeight", Value::of_text(switch_argument(code, u"\\h")));
        p.set("DisplayText", Value::of_int(code.find(u"\\t") != std::u16string::npos));
    }
    NetHandle handle = new_handle(parameters);
    if (handle == nullptr) {
        raise_out_of_memory();
        return -1;
    }
    std::string image;
    // The handle belongs to stream_entry from here on, so the failing return has nothing to free.
    if (!stream_entry<c::DispatchHandleToStreamFn>(postal ? c::kDispatchGetOldBarcodeImage
                                                          : c::kDispatchGetBarcodeImage,
                                                   generator, handle, image)) {
        return -1;
    }
    Value kept;
    kept.kind = Value::Kind::kBytes;
    kept.bytes.assign(image.begin(), image.end());
    // Stored only after the call has succeeded, so a failing generator leaves the image of an
    // earlier update in the bag.
    field->start->bag().set("~Image", std::move(kept));
    result.clear();
    return 1;
}

// BIBLIOGRAPHY: the options' styles provider hands the style of the
// document's bibliography (entry 28); the model shows the style's text.
int bibliography_result(const DocumentPtr& doc, std::u16string& result) {
    PyObject* provider = option_callback(doc, "BibliographyStylesProvider");
    if (provider == nullptr) return 0;
    // The name that is sent when the document has no bibliography object, or one whose style is
    // missing or empty.
    std::u16string style = u"APA.XSL";
    if (const Value* b = doc->bag().find("Bibliography"); b != nullptr && b->object) {
        const PropertyBag* bag = properties_of(b->object);
        const Value* name = bag != nullptr ? bag->find("BibliographyStyle") : nullptr;
        if (name != nullptr && name->kind == Value::Kind::kText && !name->text.empty()) style = name->text;
    }
    PyObject* text = new_text(style);
    if (text == nullptr) {
        raise_out_of_memory();
        return -1;
    }
    std::string bytes;
    // The text is handed over with the call, as the handle is in barcode_result. The bytes that
    // come back are read as UTF-8.
    if (!stream_entry<c::DispatchTextToStreamFn>(c::kDispatchGetStyle, provider, text, bytes)) return -1;
    result = utf16_of_utf8(bytes);
    return 1;
}

// 1 when the result was computed here, 0 when not, -1 failed.
int special_result(const DocumentPtr& doc, const FieldPtr& field, const std::u16string& code,
                   std::u16string& result) {
    // A kind without a case returns 0, and update_field keeps what it had before. CREATEDATE has
    // no short form in computed_result, so without a picture its old result stays.
    switch (field->type()) {
        case 31: case 32: case 21: return date_time_result(doc, *field, code, result);
        case 78: return database_result(doc, field, code, result);
        case 63: case 6301: case 6302: return barcode_result(doc, field, code, result);
        case 100500: return bibliography_result(doc, result);
        default: return 0;
    }
}

// A nonzero argument is stored as 1. No ErrorMessage is set, and its absence is what lets
// if_result and ask_evaluator go on to Result.
const Impls evaluation_result_bool{{"ComparisonEvaluationResult::ctor_000_ComparisonEvaluationResult"},
                                   [](const Call& call) {
                                       auto result = std::make_shared<ModelObject>(
                                           "Ardvel.Inkmere.Fields.ComparisonEvaluationResult");
                                       result->bag().set("Result", Value::of_int(call[0].i32 != 0));
                                       return handle_result(result);
                                   }};

// Both readers of a verdict look at the message before Result, so a non-empty message decides.
// With an empty one the verdict counts as false, through the 0 stored here.
const Impls evaluation_result_error{{"ComparisonEvaluationResult::ctor_001_ComparisonEvaluationResult"},
                                    [](const Call& call) {
                                        auto result = std::make_shared<ModelObject>(
                                            "Ardvel.Inkmere.Fields.ComparisonEvaluationResult");
                                        result->bag().set("Result", Value::of_int(0));
                                        result->bag().set("ErrorMessage", Value::of_text(text_of(call[0].str)));
                                        return handle_result(result);
                                    }};

// Updates a field that an edit listed in root's tree: 1 updated, 0 passed
// over, -1 failed. Python code runs in the updating callbacks, the options'
// callbacks and the result's node-changing callbacks: before each, the
// field must be found as listed; one taken out of the tree is passed over,
// one moved elsewhere or changed stops the edit. A locked field keeps its
// result and is not updated; an updated one is no longer dirty.
int update_field(const FieldPtr& field, const ListedField& listed, const Node& root, const DocumentPtr& doc) {
    // Tested before the callbacks, so a locked field causes no updating call. The 1 makes
    // update_all count it in its progress.
    if (field->start->bag().get("IsLocked").as_int() != 0) return 1;
    int state = 1;
    // Asked again after the steps that may have run Python code. On false, state holds what
    // update_field must return: 0 for a field taken out of the tree, -1 for a changed one, whose
    // exception is then already raised.
    const auto found = [&] {
        if (!listed.paragraph) return true;  // in no paragraph: set_result says so
        switch (listed.found_in(root)) {
            case Found::kAsListed: return true;
            case Found::kTakenOut: state = 0; return false;
            case Found::kChanged: break;
        }
        raise_changed("field");
        state = -1;
        return false;
    };
    if (!found()) return state;
    PyObject* callback = doc ? option_callback(doc, "FieldUpdatingCallback") : nullptr;
    if (callback != nullptr && !dispatch(c::kDispatchFieldUpdating, callback, field)) return -1;
    if (doc) {
        if (!found()) return state;
        // Read after the updating callback and the check that follows it, so no text from before
        // that call is used.
        const std::u16string code = text_of_nodes(field->parts().code);
        std::u16string result;
        // Three sources come in turn: the kinds computed by the model, the answer to an IF or a
        // prompt, and special_result. A later one that has an answer replaces the earlier, which
        // is how a DATE with a picture gets past its short form.
        bool computed = computed_result(*field, doc, result);
        if (field->type() == 7) {
            const int judged = if_result(doc, field, code, result);
            if (judged < 0) return -1;
            computed = judged == 1;
        }
        if (field->type() == 38 || field->type() == 39) {
            const int answered = prompt_result(doc, *field, code, result);
            if (answered < 0) return -1;
            computed = answered == 1;
        }
        if (const int done = special_result(doc, field, code, result); done != 0) {
            if (done < 0) return -1;
            computed = true;
        }
        if (!found()) return state;
        // A field that nothing computes still goes through the formatter, with the result it has
        // now.
        if (!computed) result = text_of_nodes(field->parts().result);
        if (!format_result(doc, *field, code, result)) return -1;
        if (!found()) return state;
        if (!set_result(*field, std::move(result), &root)) return -1;
        // Cleared only once the new result is in place; a failure, or a field taken out on the
        // way, leaves the flag as it was.
        field->start->bag().set("IsDirty", Value::of_int(0));
    }
    if (!found()) return state;
    // The callback may have been replaced by the first call.
    callback = doc ? option_callback(doc, "FieldUpdatingCallback") : nullptr;
    return callback == nullptr || dispatch(c::kDispatchFieldUpdated, callback, field) ? 1 : -1;
}

}  // namespace

// Updates one field, as an edit of the tree it is in.
bool update_one(const FieldPtr& field) {
    // The field's place is noted before a callback can run, since update_field compares against it
    // later. A field that was passed over counts as success here.
    const ListedField listed(field->start);
    return update_field(field, listed, *listed.tree, field->start->document()) >= 0;
}

namespace {

// Returns a finished list and not a walk in progress, so its callers can change the tree while
// they go through it.
std::vector<FieldPtr> fields_under(const NodePtr& root) {
    std::vector<FieldPtr> out;
    for (const NodePtr& start : IndexedNodes(*root, kNodeFieldStart).all()) {
        out.push_back(std::make_shared<FieldObject>(start));
    }
    return out;
}

// The progress callback hears after each listed field's turn; it counts the
// fields updated, not those that Python code took out of the tree meanwhile.
bool update_all(const NodePtr& root) {
    DocumentPtr doc = root->document();
    std::vector<ListedField> listed;
    // All fields are noted before the first is updated. One that an update adds to the tree is not
    // in the list and gets no turn in this run; one that goes away is found missing when its turn
    // comes.
    for (const FieldPtr& field : fields_under(root)) listed.emplace_back(field->start);
    const auto total = static_cast<int64_t>(listed.size());
    int64_t done = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const int updated = update_field(std::make_shared<FieldObject>(listed[i].start), listed[i], *root, doc);
        // The first failure ends the run. Fields that had their turn before it keep their new
        // results.
        if (updated < 0) return false;
        done += updated;
        // Asked for at each turn, since the Python code run for the last field may have set or
        // removed it.
        PyObject* progress = doc ? option_callback(doc, "FieldUpdatingProgressCallback") : nullptr;
        if (progress == nullptr) continue;
        auto args = std::make_shared<ModelObject>(kProgressArgsName);
        // With three fields of which the second is taken out, the calls report 1, 1 and 2 updated
        // of a total of 3, and UpdateCompleted is 1 in the last. An empty list makes no call at
        // all.
        args->bag().set("TotalFieldsCount", Value::of_int(total));
        args->bag().set("UpdatedFieldsCount", Value::of_int(done));
        args->bag().set("UpdateCompleted", Value::of_int(i + 1 == listed.size() ? 1 : 0));
        if (!dispatch(c::kDispatchFieldUpdatingProgress, progress, args)) return false;
    }
    return true;
}

// Both forms give the same text and read no argument.
const Impls field_code{{"Field::call_000_GetFieldCode", "Field::call_001_GetFieldCode"}, [](const Call& call) {
                           auto field = self_field(call);
                           return field ? text_result(text_of_nodes(field->parts().code)) : neutral(call);
                       }};

// DisplayResult is the same text as Result here.
const Impls field_result{{"Field::get_Result", "Field::get_DisplayResult"}, [](const Call& call) {
                             auto field = self_field(call);
                             return field ? text_result(text_of_nodes(field->parts().result)) : neutral(call);
                         }};

// Goes straight to set_result, without the formatter and the updating callbacks that update_field
// brings in.
const Impls field_set_result{{"Field::set_Result"}, [](const Call& call) {
                                 auto field = self_field(call);
                                 if (field) set_result(*field, arg_text(call, 0));
                                 return void_result();
                             }};

const Impls field_type{{"Field::get_Type"}, [](const Call& call) {
                           auto field = self_field(call);
                           return field ? int_result(field->type()) : neutral(call);
                       }};

const Impls field_start{{"Field::get_Start"}, [](const Call& call) {
                            auto field = self_field(call);
                            return field ? handle_result(field->start) : neutral(call);
                        }};

const Impls field_separator{{"Field::get_Separator"}, [](const Call& call) {
                                auto field = self_field(call);
                                return field ? handle_result(field->parts().separator) : neutral(call);
                            }};

const Impls field_end{{"Field::get_End"}, [](const Call& call) {
                          auto field = self_field(call);
                          return field ? handle_result(field->parts().end) : neutral(call);
                      }};

// Both forms run the same update and read no argument. The answer of update_one can be dropped,
// because a failure has already raised its exception.
const Impls field_update{{"Field::call_000_Update", "Field::call_001_Update"}, [](const Call& call) {
                             auto field = self_field(call);
                             if (field) update_one(field);
                             return void_result();
                         }};

const Impls char_field{{"FieldChar::call_000_GetField"}, [](const Call& call) {
                           auto node = self_model<Node>(call);
                           if (!node) return neutral(call);
                           NodePtr start = field_start_of(node);
                           // Each call makes a new view, so two results for one field are
                           // different objects over the same start node. If no start is found, the
                           // answer is null.
                           return handle_result(start ? std::make_shared<FieldObject>(start) : nullptr);
                       }};

// The lock and dirty flags of a character are its field's.
Result char_flag(const Call& call, std::string_view name, bool set) {
    auto node = self_model<Node>(call);
    if (!node) return neutral(call);
    NodePtr start = field_start_of(node);
    // The start's bag is the shared place: a lock set through the end character is the one that
    // update_field reads. A character without a start keeps the flag in its own bag.
    PropertyBag& bag = (start ? start : node)->bag();
    if (set) {
        bag.set(name, Value::of_int(call[0].i32 != 0));
        return void_result();
    }
    return int_result(bag.get(name).as_int() != 0);
}

const Impls char_locked{{"FieldChar::get_IsLocked"}, [](const Call& call) { return char_flag(call, "IsLocked", false); }};
const Impls char_lock{{"FieldChar::set_IsLocked"}, [](const Call& call) { return char_flag(call, "IsLocked", true); }};
const Impls char_dirty{{"FieldChar::get_IsDirty"}, [](const Call& call) { return char_flag(call, "IsDirty", false); }};
const Impls char_set_dirty{{"FieldChar::set_IsDirty"}, [](const Call& call) { return char_flag(call, "IsDirty", true); }};

// Unlike the lock and dirty flags, the type is read from the character's own bag, not from the
// start's.
const Impls char_field_type{{"FieldChar::get_FieldType"}, [](const Call& call) {
                                auto node = self_model<Node>(call);
                                return node ? int_result(static_cast<int32_t>(node->bag().get("FieldType").as_int()))
                                            : neutral(call);
                            }};

const Impls char_node_type{{"FieldStart::get_NodeType", "FieldSeparator::get_NodeType", "FieldEnd::get_NodeType"},
                           [](const Call& call) {
                               auto node = self_model<Node>(call);
                               return node ? int_result(node->node_type()) : neutral(call);
                           }};

const Impls end_has_separator{{"FieldEnd::get_HasSeparator"}, [](const Call& call) {
                                  auto node = self_model<Node>(call);
                                  if (!node) return neutral(call);
                                  for (NodePtr n = node->previous_sibling(); n; n = n->previous_sibling()) {
                                      if (n->node_type() == kNodeFieldSeparator) return int_result(1);
                                      if (n->node_type() == kNodeFieldStart) return int_result(0);
                                  }
                                  return int_result(0);
                              }};

// ---- the fields of a range -------------------------------------------------------------

class FieldList : public ItemList {
public:
    // The list keeps only its root and looks the fields up at each question, so it follows edits
    // of the tree. An index or a count taken before an edit may no longer fit after it.
    explicit FieldList(NodePtr root) : ItemList(kFieldCollectionName), root(std::move(root)) {}
    std::vector<ObjectPtr> items() const override {
        std::vector<ObjectPtr> out;
        for (FieldPtr& f : fields_under(root)) out.push_back(std::move(f));
        return out;
    }
    std::size_t count() const { return starts().size(); }
    // Null outside the list.
    FieldPtr at(int32_t index) const {
        // A negative index is turned away before the cast, which would make a huge unsigned number
        // of it.
        NodePtr start = index < 0 ? nullptr : starts().at(static_cast<std::size_t>(index));
        return start ? std::make_shared<FieldObject>(start) : nullptr;
    }
    // Shared ownership keeps the node alive for as long as the list exists.
    const NodePtr root;

private:
    IndexedNodes starts() const { return IndexedNodes(*root, kNodeFieldStart); }
};

std::shared_ptr<FieldList> self_list(const Call& call) { return self_model<FieldList>(call); }

const Impls range_fields{{"Range::get_Fields"}, [](const Call& call) {
                             auto range = self_model<RangeObject>(call);
                             return range ? handle_result(std::make_shared<FieldList>(range->node)) : neutral(call);
                         }};

const Impls fields_count{{"FieldCollection::get_Count"}, [](const Call& call) {
                             auto list = self_list(call);
                             return list ? int_result(static_cast<int32_t>(list->count())) : neutral(call);
                         }};

const Impls fields_item{{"FieldCollection::btp_SqGetItem"}, [](const Call& call) {
                            auto list = self_list(call);
                            return list ? item_result(list->at(call[0].i32)) : neutral(call);
                        }};

const Impls fields_remove{{"FieldCollection::call_000_Remove"}, [](const Call& call) {
                              std::shared_ptr<FieldObject> field;
                              if (!arg_as(call[0], field, kFieldName)) return void_result();
                              // A null argument gets past arg_as and leaves field empty, so it
                              // needs a test and an exception of its own.
                              if (!field) {
                                  raise_null_argument("field");
                                  return void_result();
                              }
                              remove_field(field);
                              return void_result();
                          }};

const Impls fields_remove_at{{"FieldCollection::call_000_RemoveAt"}, [](const Call& call) {
                                 auto list = self_list(call);
                                 if (!list) return neutral(call);
                                 FieldPtr field = list->at(call[0].i32);
                                 // The null that at gives for an index outside the list, below
                                 // zero included, becomes the exception here.
                                 if (!field) {
                                     raise_index_out_of_range();
                                     return void_result();
                                 }
                                 remove_field(field);
                                 return void_result();
                             }};

const Impls fields_clear{{"FieldCollection::call_000_Clear"}, [](const Call& call) {
                             auto list = self_list(call);
                             if (!list) return neutral(call);
                             // Noted before the first removal, because a removal changes the index
                             // the list reads from. The loop stops at the first removal that
                             // reports false and leaves the remaining fields in place.
                             std::vector<ListedField> listed;
                             for (const FieldPtr& field : fields_under(list->root)) listed.emplace_back(field->start);
                             for (const ListedField& field : listed) {
                                 if (!remove_listed_field(field, *list->root, "field")) break;
                             }
                             return void_result();
                         }};

// ---- updating and options ---------------------------------------------------------------

const Impls document_update_fields{{"Document::call_000_UpdateFields"}, [](const Call& call) {
                                       auto doc = self_model<DocumentNode>(call);
                                       if (doc) update_all(doc);
                                       return void_result();
                                   }};

// Limited to the fields under the range's node. The callbacks still come from the options of the
// whole document, which update_all reaches through that node.
const Impls range_update_fields{{"Range::call_000_UpdateFields"}, [](const Call& call) {
                                    auto range = self_model<RangeObject>(call);
                                    if (range) update_all(range->node);
                                    return void_result();
                                }};

// Asking is enough to create the options. The object handed out is the one in which the update
// functions look for their callbacks.
const Impls document_field_options{{"Document::get_FieldOptions"}, [](const Call& call) {
                                       auto doc = self_model<DocumentNode>(call);
                                       return doc ? handle_result(field_options(doc)) : neutral(call);
                                   }};


// ---- the properties of a database field ------------------------------------------------

// What is set on the field, else what its code's switch says; a database
// field made by its constructor keeps only what is set.
struct DatabaseSwitch {
    // Also the key under which a set value lies in the field's bag, and the last part of the
    // registered name.
    const char* property;
    std::u16string_view name;
    // True when the presence of the switch is the value; otherwise the value is the word after it.
    bool flag;
};
constexpr DatabaseSwitch kDatabaseSwitches[] = {
    {"FormatAttributes", u"\\b", false}, {"Connection", u"\\c", false}, {"FileName", u"\\d", false},
    {"FirstRecord", u"\\f", false},      {"InsertHeadings", u"\\h", true}, {"TableFormat", u"\\l", false},
    {"InsertOnceOnMailMerge", u"\\o", true}, {"Query", u"\\s", false},   {"LastRecord", u"\\t", false},
};

Result database_property(const Call& call) {
    const std::string_view property = std::string_view(call.member.name).substr(4);
    ObjectPtr self = self_object(call.self);
    if (!self) return neutral(call);
    PropertyBag* bag = properties_of(self);
    // A set value comes before the code, so it wins over the switch that the code carries.
    if (const Value* value = bag != nullptr ? bag->find(property) : nullptr; value != nullptr) {
        return value_result(call.member, *value);
    }
    // An object that is not a view of a field in a document has no code to ask, so an unset
    // property gives the neutral result.
    auto field = std::dynamic_pointer_cast<FieldObject>(self);
    if (!field) return neutral(call);
    const std::u16string code = text_of_nodes(field->parts().code);
    for (const DatabaseSwitch& s : kDatabaseSwitches) {
        if (property != s.property) continue;
        // A missing flag answers 0 and a missing text switch an empty text, neither of them the
        // neutral result.
        if (s.flag) return int_result(code.find(s.name) != std::u16string::npos ? 1 : 0);
        return text_result(switch_argument(code, s.name));
    }
    return neutral(call);
}

// Runs while static objects are set up and registers getters alone, one for each row, all served
// by database_property.
const bool database_registered = [] {
    for (const DatabaseSwitch& s : kDatabaseSwitches) {
        const std::string key = std::string("FieldDatabase::get_") + s.property;
        ImplRegistration registration(key.c_str(), &database_property);
    }
    return true;
}();

}  // namespace

// ---- what the other parts of the fields model use -------------------------------------

bool evaluate_comparison(PyObject* evaluator, const ObjectPtr& field, const std::u16string& left,
                         const std::u16string& op, const std::u16string& right, ObjectPtr& verdict) {
    // Cleared first, so on false the caller holds no old verdict. True with a null verdict means
    // that the evaluator gave none: if_result then leaves the field's result, while ask_evaluator
    // reports an error.
    verdict = nullptr;
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[c::kDispatchEvaluate] == nullptr) {
        raise("System.InvalidOperationException", "the callback table is not registered");
        return false;
    }
    // The evaluator receives the three parts in one object. The operator goes in as written and is
    // not checked here, so an evaluator can be given operators that the model itself does not
    // know.
    auto expression = std::make_shared<ModelObject>("Ardvel.Inkmere.Fields.ComparisonExpression");
    expression->bag().set("LeftExpression", Value::of_text(left));
    expression->bag().set("ComparisonOperator", Value::of_text(op));
    expression->bag().set("RightExpression", Value::of_text(right));
    NetHandle field_handle = new_handle(field);
    NetHandle expression_handle = new_handle(expression);
    // Frees the handle that was made when the other one failed. After a call the dispatcher has
    // both, and none is freed here.
    if (field_handle == nullptr || expression_handle == nullptr) {
        if (field_handle != nullptr) free_handle(field_handle);
        if (expression_handle != nullptr) free_handle(expression_handle);
        raise_out_of_memory();
        return false;
    }
    // Holds the evaluator for the length of the call, since its own code may replace the option it
    // came from.
    PyRef keep = PyRef::keep(evaluator);
    count_dispatch(c::kDispatchEvaluate);
    NetHandle answer = nullptr;
    c::DispatchOut<3> out{};
    const int32_t done = reinterpret_cast<c::DispatchEvaluateFn>(table->entries[c::kDispatchEvaluate])(
        evaluator, field_handle, expression_handle, &answer, &out);
    if (done == 1 && answer != nullptr) verdict = object_of(answer);  // before the record goes
    for (PyObject* slot : out.slots) release(slot);
    if (done != 1) {
        if (!raise_pending_python_error("System.InvalidOperationException")) {
            raise("System.InvalidOperationException", "The callback failed.");
        }
        return false;
    }
    return true;
}

// Null for an object that is not a field view or whose field is in no document. EvaluateCondition
// then judges by its own comparison.
PyObject* field_option_callback(const ObjectPtr& object, std::string_view name) {
    auto field = std::dynamic_pointer_cast<FieldObject>(object);
    DocumentPtr doc = field ? field->start->document() : nullptr;
    return doc ? option_callback(doc, name) : nullptr;
}

}  // namespace standin::interop::model
