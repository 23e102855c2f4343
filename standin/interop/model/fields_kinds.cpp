// The field kinds: a field is of the kind that its code's first word names.
// The casts of Field answer by that word; a few properties of the kinds read
// and write the code itself (a positional argument or a switch, from the
// table below), the others keep their value in the field's bag. IF fields
// judge their condition, address and greeting fields list their merge names.

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../collections.h"
#include "inkmere/contract/dispatch.h"
#include "model/callbacks.h"
#include "model/fields.h"

// Gives a function C linkage and default visibility, so that it can be looked up by its plain name
// in the built library even when other symbols are hidden.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin::interop::model {

namespace {

namespace c = inkmere::contract;

// Ends in "Field", so what follows it in a type name is the kind as kKindWords spells it.
// kind_cast cuts the prefix off to compare, and a type name that does not begin with it matches no
// kind.
constexpr const char* kKindPrefix = "Ardvel.Inkmere.Fields.Field";

// One row ties a class name to a code word. The two can differ in more than case: the Formula kind
// has the word "=". A row added to the table also gets its cast registered, by the loop in
// casts_registered.
struct KindWord {
    const char* kind;  // the class name after "Field"
    // Stored in capitals, because kind_of raises the code's word to capitals before it compares;
    // an entry with small letters would match nothing.
    std::u16string_view word;
};

// The word of each kind's code; Unknown is every code whose word is none of these.
constexpr KindWord kKindWords[] = {
    {"MergeBarcode", u"MERGEBARCODE"}, {"DisplayBarcode", u"DISPLAYBARCODE"}, {"Print", u"PRINT"},
    {"Private", u"PRIVATE"}, {"Advance", u"ADVANCE"}, {"FormCheckBox", u"FORMCHECKBOX"},
    {"FormDropDown", u"FORMDROPDOWN"}, {"Index", u"INDEX"}, {"RD", u"RD"}, {"TA", u"TA"}, {"Toa", u"TOA"},
    {"Ask", u"ASK"}, {"AutoText", u"AUTOTEXT"}, {"AutoTextList", u"AUTOTEXTLIST"},
    {"Bibliography", u"BIBLIOGRAPHY"}, {"Citation", u"CITATION"}, {"Dde", u"DDE"}, {"DdeAuto", u"DDEAUTO"},
    {"FillIn", u"FILLIN"}, {"Glossary", u"GLOSSARY"}, {"Import", u"IMPORT"}, {"Include", u"INCLUDE"},
    {"Shape", u"SHAPE"}, {"Database", u"DATABASE"}, {"SkipIf", u"SKIPIF"}, {"ListNum", u"LISTNUM"},
    {"RevNum", u"REVNUM"}, {"Section", u"SECTION"}, {"SectionPages", u"SECTIONPAGES"}, {"Data", u"DATA"},
    {"Embed", u"EMBED"}, {"Ocx", u"OCX"}, {"AutoNum", u"AUTONUM"}, {"AutoNumLgl", u"AUTONUMLGL"},
    {"AutoNumOut", u"AUTONUMOUT"}, {"AddIn", u"ADDIN"}, {"Barcode", u"BARCODE"},
    {"BidiOutline", u"BIDIOUTLINE"}, {"EQ", u"EQ"}, {"FootnoteRef", u"FOOTNOTEREF"}, {"Info", u"INFO"},
    {"UserAddress", u"USERADDRESS"}, {"UserInitials", u"USERINITIALS"}, {"UserName", u"USERNAME"},
    {"IncludePicture", u"INCLUDEPICTURE"}, {"Page", u"PAGE"}, {"CreateDate", u"CREATEDATE"},
    {"EditTime", u"EDITTIME"}, {"PrintDate", u"PRINTDATE"}, {"SaveDate", u"SAVEDATE"},
    {"GoToButton", u"GOTOBUTTON"}, {"Author", u"AUTHOR"}, {"Comments", u"COMMENTS"}, {"FileName", u"FILENAME"},
    {"FileSize", u"FILESIZE"}, {"Keywords", u"KEYWORDS"}, {"LastSavedBy", u"LASTSAVEDBY"},
    {"NumChars", u"NUMCHARS"}, {"NumPages", u"NUMPAGES"}, {"NumWords", u"NUMWORDS"}, {"Subject", u"SUBJECT"},
    {"Template", u"TEMPLATE"}, {"Title", u"TITLE"}, {"Formula", u"="}, {"Symbol", u"SYMBOL"},
    {"Quote", u"QUOTE"}, {"Set", u"SET"}, {"AddressBlock", u"ADDRESSBLOCK"}, {"Compare", u"COMPARE"},
    {"Date", u"DATE"}, {"DocProperty", u"DOCPROPERTY"}, {"DocVariable", u"DOCVARIABLE"},
    {"GreetingLine", u"GREETINGLINE"}, {"Hyperlink", u"HYPERLINK"}, {"If", u"IF"},
    {"IncludeText", u"INCLUDETEXT"}, {"Link", u"LINK"}, {"MacroButton", u"MACROBUTTON"},
    {"MergeField", u"MERGEFIELD"}, {"MergeRec", u"MERGEREC"}, {"MergeSeq", u"MERGESEQ"}, {"Next", u"NEXT"},
    {"NextIf", u"NEXTIF"}, {"NoteRef", u"NOTEREF"}, {"PageRef", u"PAGEREF"}, {"Ref", u"REF"}, {"Seq", u"SEQ"},
    {"StyleRef", u"STYLEREF"}, {"TC", u"TC"}, {"Time", u"TIME"}, {"Toc", u"TOC"}, {"XE", u"XE"},
    {"FormText", u"FORMTEXT"},
};

// ---- the code as words ------------------------------------------------------------------

struct Word {
    std::u16string text;
    // Remembers that the word stood in quotes. A quoted `\l` is thereby an argument and not a
    // switch, and text_of writes the quotes again even where the text has no blank.
    bool quoted = false;
    // A lone backslash is an ordinary word, since a switch needs at least one character after it.
    bool is_switch() const { return !quoted && text.size() > 1 && text[0] == u'\\'; }
};

// A code taken apart so that one argument or switch can be changed and the rest written back:
// parse fills it, text_of turns it into text again. Blanks at both ends survive, but a run of
// blanks between two words becomes a single one.
struct Code {
    std::u16string lead, trail;  // blanks around the words, kept as they were
    std::vector<Word> words;     // the kind's word first
};

// Splits at blanks, with a quoted stretch as one word. ` REF "my mark" \h ` gives one blank each
// for lead and trail, and the words REF, my mark (quoted) and \h. A text of nothing but blanks
// goes whole into lead and leaves words empty, which kind_of has to allow for.
Code parse(std::u16string_view text) {
    Code code;
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') code.lead += text[i++];
    // The trailing blanks are cut off first, and the loop below works up to end, not up to the
    // size of the text. The test against i keeps an all-blank text from being counted in both lead
    // and trail.
    std::size_t end = text.size();
    while (end > i && text[end - 1] == u' ') --end;
    code.trail = std::u16string(text.substr(end));
    while (i < end) {
        if (text[i] == u' ') {
            ++i;
            continue;
        }
        Word w;
        if (text[i] == u'"') {
            const std::size_t close = text.find(u'"', i + 1);
            // A quote without a partner runs to the end of the trimmed text. An empty pair of
            // quotes still yields a word, with empty text, so the arguments after it keep their
            // positions.
            const std::size_t stop = close == std::u16string_view::npos || close > end ? end : close;
            w.text = std::u16string(text.substr(i + 1, stop - i - 1));
            w.quoted = true;
            i = stop + 1;
        } else {
            std::size_t stop = text.find(u' ', i);
            if (stop == std::u16string_view::npos || stop > end) stop = end;
            w.text = std::u16string(text.substr(i, stop - i));
            i = stop;
        }
        code.words.push_back(std::move(w));
    }
    return code;
}

// Writes the words with one blank between them. Quotes go round a word that had them, that is
// empty or that holds a blank, because parse would otherwise lose the empty word or split the
// other in two.
std::u16string text_of(const Code& code) {
    std::u16string out = code.lead;
    for (std::size_t i = 0; i < code.words.size(); ++i) {
        if (i > 0) out += u' ';
        const Word& w = code.words[i];
        const bool quote = w.quoted || w.text.empty() || w.text.find(u' ') != std::u16string::npos;
        out += quote ? u"\"" + w.text + u"\"" : w.text;
    }
    return out + code.trail;
}

// Changes a to z and leaves other characters as they are, so the result does not depend on a
// locale. Kind words and switch names are compared in this form, which lets `ref` match REF and
// `\H` match `\h`.
std::u16string upper(std::u16string text) {
    for (char16_t& ch : text) {
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
    }
    return text;
}

// The kind (after "Field") of a code: "Unknown" when its word names none.
std::string_view kind_of(const Code& code) {
    if (!code.words.empty()) {
        const std::u16string word = upper(code.words[0].text);
        // Whole words are compared, so DDE does not catch DDEAUTO and the order of the table has
        // no effect.
        for (const KindWord& k : kKindWords) {
            if (k.word == word) return k.kind;
        }
    }
    return "Unknown";
}

// ---- properties in the code ---------------------------------------------------------------

// A property kept in the code: its positional argument (1 the first after
// the kind's word), or its switch, which carries a text when `text`.
struct Place {
    // Spelled as in kKindWords, since it is compared with the owner's name after "Field" and is
    // also part of the registered key.
    const char* kind;
    const char* property;
    // 0 marks a switch, whose name is then filled in. Above 0 it counts the arguments after the
    // kind's word: IF's TrueText is 4, behind left, operator and right.
    int position;
    std::u16string_view switch_name;
    // False for a bare flag, whose presence is the value. The positional rows all have it true.
    bool text;
};

// A switch has a meaning only together with its kind: `\o` carries a text for Hyperlink and Toc
// but is a bare flag for Ask and FillIn. places_registered makes a getter and a setter from each
// row.
constexpr Place kPlaces[] = {
    {"Hyperlink", "Address", 1, u"", true},          {"Hyperlink", "SubAddress", 0, u"\\l", true},
    {"Hyperlink", "ScreenTip", 0, u"\\o", true},     {"Hyperlink", "Target", 0, u"\\t", true},
    {"Hyperlink", "IsImageMap", 0, u"\\m", false},   {"Hyperlink", "OpenInNewWindow", 0, u"\\n", false},
    {"Ref", "BookmarkName", 1, u"", true},           {"Ref", "InsertHyperlink", 0, u"\\h", false},
    {"Ref", "NumberSeparator", 0, u"\\d", true},     {"PageRef", "BookmarkName", 1, u"", true},
    {"PageRef", "InsertHyperlink", 0, u"\\h", false}, {"NoteRef", "BookmarkName", 1, u"", true},
    {"NoteRef", "InsertHyperlink", 0, u"\\h", false}, {"StyleRef", "StyleName", 1, u"", true},
    {"StyleRef", "SearchFromBottom", 0, u"\\l", false}, {"GoToButton", "Location", 1, u"", true},
    {"GoToButton", "DisplayText", 2, u"", true},     {"MacroButton", "MacroName", 1, u"", true},
    {"MacroButton", "DisplayText", 2, u"", true},    {"Seq", "SequenceIdentifier", 1, u"", true},
    {"Seq", "BookmarkName", 2, u"", true},           {"Seq", "InsertNextNumber", 0, u"\\n", false},
    {"Set", "BookmarkName", 1, u"", true},           {"Set", "BookmarkText", 2, u"", true},
    {"Ask", "BookmarkName", 1, u"", true},           {"Ask", "PromptText", 2, u"", true},
    {"Ask", "DefaultResponse", 0, u"\\d", true},     {"Ask", "PromptOnceOnMailMerge", 0, u"\\o", false},
    {"FillIn", "PromptText", 1, u"", true},          {"FillIn", "DefaultResponse", 0, u"\\d", true},
    {"FillIn", "PromptOnceOnMailMerge", 0, u"\\o", false},
    {"If", "LeftExpression", 1, u"", true},          {"If", "ComparisonOperator", 2, u"", true},
    {"If", "RightExpression", 3, u"", true},         {"If", "TrueText", 4, u"", true},
    {"If", "FalseText", 5, u"", true},               {"Compare", "LeftExpression", 1, u"", true},
    {"Compare", "ComparisonOperator", 2, u"", true}, {"Compare", "RightExpression", 3, u"", true},
    {"MergeField", "FieldName", 1, u"", true},       {"MergeField", "TextBefore", 0, u"\\b", true},
    {"MergeField", "TextAfter", 0, u"\\f", true},    {"MergeField", "IsMapped", 0, u"\\m", false},
    {"MergeField", "IsVerticalFormatting", 0, u"\\v", false}, {"Quote", "Text", 1, u"", true},
    {"Author", "AuthorName", 1, u"", true},          {"Title", "Text", 1, u"", true},
    {"Comments", "Text", 1, u"", true},              {"Subject", "Text", 1, u"", true},
    {"Keywords", "Text", 1, u"", true},              {"DocVariable", "VariableName", 1, u"", true},
    {"Symbol", "CharacterCode", 1, u"", true},       {"Symbol", "FontName", 0, u"\\f", true},
    {"Symbol", "FontSize", 0, u"\\s", true},         {"Symbol", "IsAnsi", 0, u"\\a", false},
    {"Symbol", "IsUnicode", 0, u"\\u", false},       {"Include", "SourceFullName", 1, u"", true},
    {"IncludeText", "SourceFullName", 1, u"", true}, {"IncludePicture", "SourceFullName", 1, u"", true},
    {"Toc", "BookmarkName", 0, u"\\b", true},        {"Toc", "HeadingLevelRange", 0, u"\\o", true},
    {"Toc", "InsertHyperlinks", 0, u"\\h", false},   {"Toc", "EntrySeparator", 0, u"\\p", true},
    {"XE", "Text", 1, u"", true},                    {"XE", "IsBold", 0, u"\\b", false},
    {"XE", "IsItalic", 0, u"\\i", false},            {"TC", "Text", 1, u"", true},
};

// The switches of the kind that carry a text: the word after them is theirs.
bool takes_text(std::string_view kind, std::u16string_view name) {
    // Both names are put in capitals, so `\L` counts as `\l`. Flag rows are passed over by p.text,
    // and the word after a flag therefore remains a positional argument.
    for (const Place& p : kPlaces) {
        if (p.kind == kind && p.position == 0 && p.text && upper(std::u16string(p.switch_name)) == upper(std::u16string(name)))
            return true;
    }
    return false;
}

// Index of the n-th positional argument, of the switch, or -1.
int find_position(const Code& code, std::string_view kind, int n) {
    // Word 0 is the kind's own and is not counted. In `HYPERLINK \l "part" page.htm` the switch
    // takes part as its text, so the first positional argument is page.htm, at index 3.
    int seen = 0;
    for (std::size_t i = 1; i < code.words.size(); ++i) {
        const Word& w = code.words[i];
        if (w.is_switch()) {
            // The text is skipped only if it is there. A switch at the end of the code, or
            // directly before another switch, has none, and a blind step would pass over that
            // other switch.
            if (takes_text(kind, w.text) && i + 1 < code.words.size() && !code.words[i + 1].is_switch()) ++i;
            continue;
        }
        if (++seen == n) return static_cast<int>(i);
    }
    return -1;
}

int find_switch(const Code& code, std::u16string_view name) {
    // A quoted word is not taken for a switch even if it begins with a backslash. Of several equal
    // switches the first is found.
    const std::u16string wanted = upper(std::u16string(name));
    for (std::size_t i = 1; i < code.words.size(); ++i) {
        if (code.words[i].is_switch() && upper(code.words[i].text) == wanted) return static_cast<int>(i);
    }
    return -1;
}

// Where the positional arguments end: before the first switch.
std::size_t first_switch(const Code& code) {
    // Tells write_place where a new argument goes; without a switch that is the end of the words.
    for (std::size_t i = 1; i < code.words.size(); ++i) {
        if (code.words[i].is_switch()) return i;
    }
    return code.words.size();
}

const Place* place_of(std::string_view kind, std::string_view property) {
    // Null tells code_property that the property is not kept in the code, and it then turns to the
    // bag.
    for (const Place& p : kPlaces) {
        if (p.kind == kind && p.property == property) return &p;
    }
    return nullptr;
}

// The kind after "Field" and the property of a member "get_<Property>" of "Field<Kind>".
std::string_view kind_of_member(const MemberInfo& member) {
    // Cuts the five letters of "Field" off, so "FieldHyperlink" gives "Hyperlink". A shorter name
    // would make substr throw; code_property is registered here only under owners that begin with
    // "Field".
    std::string_view owner = member.owner->python_name;
    return owner.substr(5);
}

// A text read from the code, or -1 when the code does not hold it.
Result read_place(const Call& call, const Code& code, std::string_view kind, const Place& p) {
    // A positional argument that is missing gives the neutral result, while one that is present
    // but empty gives an empty text.
    if (p.position > 0) {
        const int at = find_position(code, kind, p.position);
        return at < 0 ? neutral(call) : text_result(code.words[static_cast<std::size_t>(at)].text);
    }
    const int at = find_switch(code, p.switch_name);
    // A flag has no missing state: without the switch the answer is 0.
    if (!p.text) return int_result(at >= 0 ? 1 : 0);
    // With at at -1 the sum wraps round to 0. The test of at comes first on the next line, so that
    // index is not used.
    const std::size_t next = static_cast<std::size_t>(at) + 1;
    if (at < 0 || next >= code.words.size() || code.words[next].is_switch()) return neutral(call);
    return text_result(code.words[next].text);
}

// Sets one place in the parsed code; the caller then writes the code back to the field. Null has a
// meaning only for places that carry a text: it blanks a positional argument that is there, but
// takes a switch out altogether.
void write_place(Code& code, std::string_view kind, const Place& p, const Arg& arg) {
    const bool null = p.text && is_null(arg.str);
    Word value;
    if (p.text) {
        // Qualified, because the text_of for a Code in this unnamed namespace hides the one that
        // reads a string argument.
        value.text = model::text_of(arg.str);
        // Quotes keep a text with blanks, or one such as `\x`, a single argument when the code is
        // parsed again.
        value.quoted = true;
    }
    if (p.position > 0) {
        int at = find_position(code, kind, p.position);
        if (at >= 0) {
            // Null leaves an empty quoted word in place. Erasing the word would shift the later
            // arguments: without IF's operator its right expression would be read as the second
            // argument.
            code.words[static_cast<std::size_t>(at)] = null ? Word{u"", true} : value;
            return;
        }
        if (null) return;
        // Missing arguments before it become empty texts.
        std::size_t insert = first_switch(code);
        // Writing TrueText, position 4, into `IF a` finds 2 and 3 missing, adds an empty text for
        // each at index 2 and 3 and puts the value at index 4: `IF a "" "" "yes"`.
        for (int n = 1; n < p.position; ++n) {
            if (find_position(code, kind, n) < 0) {
                code.words.insert(code.words.begin() + static_cast<std::ptrdiff_t>(insert++), Word{u"", true});
            }
        }
        code.words.insert(code.words.begin() + static_cast<std::ptrdiff_t>(insert), value);
        return;
    }
    const int at = find_switch(code, p.switch_name);
    if (!p.text) {
        // A flag already there is not added again, and clearing one that is absent changes
        // nothing.
        if (arg.i32 != 0 && at < 0) code.words.push_back(Word{std::u16string(p.switch_name), false});
        if (arg.i32 == 0 && at >= 0) code.words.erase(code.words.begin() + at);
        return;
    }
    const std::size_t next = static_cast<std::size_t>(at) + 1;
    const bool has_text = at >= 0 && next < code.words.size() && !code.words[next].is_switch();
    // An empty text is treated like null: the switch goes, along with its text if it has one.
    // `HYPERLINK a \t "_blank"` with an empty Target becomes `HYPERLINK a`.
    if (null || value.text.empty()) {
        if (at >= 0) code.words.erase(code.words.begin() + at, code.words.begin() + static_cast<std::ptrdiff_t>(has_text ? next + 1 : next));
        return;
    }
    if (has_text) {
        code.words[next] = value;
    } else if (at >= 0) {
        code.words.insert(code.words.begin() + static_cast<std::ptrdiff_t>(next), value);
    } else {
        // The new switch goes to the end with its text right behind it, since a text belongs to a
        // switch by its position alone.
        code.words.push_back(Word{std::u16string(p.switch_name), false});
        code.words.push_back(value);
    }
}

// Serves the getter and the setter of each row of kPlaces; the first four letters of the member's
// name tell which. With a code it parses, then reads or changes one place. A setter rebuilds the
// whole code from its words.
Result code_property(const Call& call) {
    const std::string_view kind = kind_of_member(call.member);
    const std::string_view name = call.member.name;
    const bool setter = name.substr(0, 4) == "set_";
    const Place* p = place_of(kind, name.substr(4));
    ObjectPtr self = self_object(call.self);
    std::u16string text;
    if (p == nullptr || !self || !field_code_of(self, text)) {
        // A field made by its constructor keeps its properties in its bag.
        PropertyBag* bag = self ? properties_of(self) : nullptr;
        if (bag == nullptr) return neutral(call);
        if (setter) {
            bag->set(name.substr(4), Value::of_arg(call[0]));
            return void_result();
        }
        const Value* value = bag->find(name.substr(4));
        return value != nullptr ? value_result(call.member, *value) : neutral(call);
    }
    Code code = parse(text);
    if (!setter) return read_place(call, code, kind, *p);
    write_place(code, kind, *p, call[0]);
    set_field_code(self, text_of(code));
    return void_result();
}

// Runs while static objects are set up and registers one handler under two keys for each row, for
// example "FieldHyperlink::get_Address" and "FieldHyperlink::set_Address". code_property finds the
// row again from the owner's and the member's name.
const bool places_registered = [] {
    for (const Place& p : kPlaces) {
        for (const char* form : {"get_", "set_"}) {
            const std::string key = std::string("Field") + p.kind + "::" + form + p.property;
            ImplRegistration registration(key.c_str(), &code_property);
        }
    }
    return true;
}();

// ---- casts ---------------------------------------------------------------------------------

// The kind's cast gives the field when its code names the kind, else null;
// a field made by a kind's constructor is of that kind.
Result kind_cast(const Call& call) {
    ObjectPtr self = self_object(call.self);
    if (!self) return neutral(call);
    // What follows "call_000_AsField" in the member's name is the kind asked for. The bare AsField
    // leaves nothing, and the field itself comes back without a look at its code.
    const std::string_view wanted = std::string_view(call.member.name).substr(std::string_view("call_000_AsField").size());
    if (wanted.empty()) return handle_result(self);
    std::u16string text;
    // The code decides when there is one, whatever the object's type name. kind_of answers
    // "Unknown" for a word it does not know, so AsFieldUnknown works by the same comparison.
    if (field_code_of(self, text)) return handle_result(kind_of(parse(text)) == wanted ? self : nullptr);
    const std::string_view type = self->type_name();
    // The second substr is reached only when the prefix matched, so it cannot start beyond the end
    // of a shorter name.
    const bool same = type.substr(0, std::string_view(kKindPrefix).size()) == kKindPrefix &&
                      type.substr(std::string_view(kKindPrefix).size()) == wanted;
    return handle_result(same ? self : nullptr);
}

const bool casts_registered = [] {
    // These two are registered apart because neither an empty kind nor "Unknown" has a row in
    // kKindWords.
    ImplRegistration plain("Field::call_000_AsField", &kind_cast);
    ImplRegistration unknown("Field::call_000_AsFieldUnknown", &kind_cast);
    for (const KindWord& k : kKindWords) {
        const std::string key = std::string("Field::call_000_AsField") + k.kind;
        ImplRegistration registration(key.c_str(), &kind_cast);
    }
    return true;
}();

// ---- IF fields ------------------------------------------------------------------------------

constexpr int32_t kIfError = 0;
constexpr int32_t kIfTrue = 1;
// False is 2 because 0 stands for an error, so a test for zero does not find a false condition.
constexpr int32_t kIfFalse = 2;

// Below zero nothing is forced. Atomic, because one thread may store an outcome while another
// evaluates a field.
std::atomic<int32_t> forced_outcome{-1};

// True only when strtod uses up the whole text: "12" and "1e3" pass, "12 kg" stops at the blank
// and fails. The empty text is refused first, because strtod would stop on the terminator at once
// and the last test would accept it.
bool number_of(const std::u16string& text, double& out) {
    if (text.empty()) return false;
    std::string ascii;
    for (char16_t ch : text) {
        if (ch > 127) return false;
        ascii += static_cast<char>(ch);
    }
    char* end = nullptr;
    out = std::strtod(ascii.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// Compares as numbers when both sides are numbers, else as texts by character code, with case
// counting. "10" is above "9" as a number, while "10" against "9a" is a comparison of texts and
// comes out below. An operator other than the six gives kIfError.
int32_t compare(const std::u16string& left, const std::u16string& op, const std::u16string& right) {
    double a = 0, b = 0;
    const bool numbers = number_of(left, a) && number_of(right, b);
    const int order = numbers ? (a < b ? -1 : a > b ? 1 : 0) : left.compare(right) < 0 ? -1 : left == right ? 0 : 1;
    bool truth;
    if (op == u"=") {
        truth = order == 0;
    } else if (op == u"<>") {
        truth = order != 0;
    } else if (op == u"<") {
        truth = order < 0;
    } else if (op == u"<=") {
        truth = order <= 0;
    } else if (op == u">") {
        truth = order > 0;
    } else if (op == u">=") {
        truth = order >= 0;
    } else {
        return kIfError;
    }
    return truth ? kIfTrue : kIfFalse;
}

// The comparison evaluator of the options judges; -1 when it failed.
int32_t ask_evaluator(PyObject* evaluator, const ObjectPtr& field, const std::u16string& left,
                      const std::u16string& op, const std::u16string& right) {
    ObjectPtr verdict;
    // The call has raised its exception when it fails. An evaluator that answers without a verdict
    // gives kIfError instead.
    if (!evaluate_comparison(evaluator, field, left, op, right, verdict)) return -1;
    const PropertyBag* bag = verdict ? properties_of(verdict) : nullptr;
    if (bag == nullptr) return kIfError;
    // The message is looked at before Result, so a verdict with a message is an error even if its
    // Result is true. A verdict without a Result counts as false.
    const Value* error = bag->find("ErrorMessage");
    if (error != nullptr && error->kind == Value::Kind::kText && !error->text.empty()) return kIfError;
    const Value* truth = bag->find("Result");
    return truth != nullptr && truth->as_int() != 0 ? kIfTrue : kIfFalse;
}

const Impls if_evaluate{{"FieldIf::call_000_EvaluateCondition"}, [](const Call& call) {
                            // A forced outcome wins before the field is looked at, and so holds
                            // for a field without a code too.
                            if (const int32_t forced = forced_outcome.load(); forced >= 0) return int_result(forced);
                            ObjectPtr self = self_object(call.self);
                            std::u16string text;
                            if (!self || !field_code_of(self, text)) return int_result(kIfError);
                            const Code code = parse(text);
                            std::u16string part[3];
                            for (int n = 1; n <= 3; ++n) {
                                const int at = find_position(code, "If", n);
                                if (at < 0) return int_result(kIfError);
                                part[n - 1] = code.words[static_cast<std::size_t>(at)].text;
                            }
                            // With an evaluator in the document's options, compare is not used. On
                            // failure the neutral result goes along with the exception already
                            // raised.
                            if (PyObject* evaluator = field_option_callback(self, "ComparisonExpressionEvaluator")) {
                                const int32_t verdict = ask_evaluator(evaluator, self, part[0], part[1], part[2]);
                                return verdict < 0 ? neutral(call) : int_result(verdict);
                            }
                            return int_result(compare(part[0], part[1], part[2]));
                        }};

// ---- other members of their own --------------------------------------------------------------

// The merge names of an address or greeting field: the <<Name>> of its code.
const Impls field_names{{"FieldAddressBlock::call_000_GetFieldNames", "FieldGreetingLine::call_000_GetFieldNames"},
                        [](const Call& call) {
                            ObjectPtr self = self_object(call.self);
                            std::u16string text;
                            if (self) field_code_of(self, text);
                            auto names = std::make_shared<Collection>("System.String[]");
                            // The search starts again behind each closing mark. `<<City>>,
                            // <<Country>>` gives City and Country; a name that occurs twice is
                            // listed twice, and an opening mark without a closing one ends the
                            // list.
                            for (std::size_t at = text.find(u"<<"); at != std::u16string::npos;
                                 at = text.find(u"<<", at)) {
                                const std::size_t close = text.find(u">>", at + 2);
                                if (close == std::u16string::npos) break;
                                names->items.push_back(Element::of_text(text.substr(at + 2, close - at - 2)));
                                at = close + 2;
                            }
                            NetHandle handle = new_handle(std::move(names));
                            if (handle == nullptr) {
                                raise_out_of_memory();
                                return neutral(call);
                            }
                            Result r;
                            r.kind = call.member.result;
                            r.handle = handle;
                            return r;
                        }};

// A merge field's own Type is the field's type; its name without prefix
// drops what comes before the first colon (Image:, TableStart:, ...).
const Impls merge_type{{"FieldMergeField::get_Type"}, [](const Call& call) {
                           ObjectPtr self = self_object(call.self);
                           // Reads the number kept in the bag; the word in the code is not
                           // consulted.
                           PropertyBag* bag = self ? properties_of(self) : nullptr;
                           return bag ? int_result(static_cast<int32_t>(bag->get("FieldType").as_int()))
                                      : neutral(call);
                       }};

const Impls merge_name{{"FieldMergeField::get_FieldNameNoPrefix"}, [](const Call& call) {
                           ObjectPtr self = self_object(call.self);
                           std::u16string text;
                           if (!self || !field_code_of(self, text)) return neutral(call);
                           const Code code = parse(text);
                           const int at = find_position(code, "MergeField", 1);
                           if (at < 0) return neutral(call);
                           const std::u16string& name = code.words[static_cast<std::size_t>(at)].text;
                           const std::size_t colon = name.find(u':');
                           // Cuts at the first colon only: "TableStart:Orders" gives "Orders" and
                           // "a:b:c" gives "b:c". A name without a colon comes back whole.
                           return text_result(colon == std::u16string::npos ? name : name.substr(colon + 1));
                       }};

// LISTNUM's own Remove: the field goes; the node after it comes back.
const Impls list_num_remove{{"FieldListNum::call_000_Remove"}, [](const Call& call) {
                                ObjectPtr self = self_object(call.self);
                                ObjectPtr after;
                                if (!self || !remove_field_of(self, after)) return neutral(call);
                                return handle_result(after);
                            }};

}  // namespace

}  // namespace standin::interop::model

// Makes every FieldIf.evaluate_condition answer `outcome` (any 32-bit value);
// a negative one gives the judging back to the model.
STANDIN_EXPORT void standin_force_if_outcome(int32_t outcome) {
    // The outcome holds for the whole process until the next call replaces it.
    standin::interop::model::forced_outcome.store(outcome);
}
