// Find and replace within the runs of a range, with the settings of a
// FindReplaceOptions: plain text or a regular expression (ECMAScript, $n
// in the replacement), match case, whole words only; the replacing
// callback (entry 76) sees each match with its ReplacingArgs and answers
// REPLACE (with the replacement as it left it), SKIP or STOP. A match never
// spans two runs. The search runs forward whatever the direction.

#include <cwctype>
#include <regex>
#include <string>

#include "inkmere/contract/dispatch.h"
#include "model/callbacks.h"
#include "model/markers.h"
#include "model/rewrite.h"

namespace standin::interop::model {

namespace {

constexpr const char* kFindReplaceOptionsName = "Ardvel.Inkmere.Replacing.FindReplaceOptions";
constexpr const char* kReplacingArgsName = "Ardvel.Inkmere.Replacing.ReplacingArgs";
constexpr const char* kCallbackFailed = "System.InvalidOperationException";
constexpr int32_t kActionReplace = 0, kActionSkip = 1, kActionStop = 2;

// The options keep what their constructor was given, as their setters would.
Result new_options(const Arg* direction, const Arg* callback) {
    auto options = std::make_shared<ModelObject>(kFindReplaceOptionsName);
    if (direction != nullptr) options->bag().set("Direction", Value::of_arg(*direction));
    if (callback != nullptr) options->bag().set("ReplacingCallback", Value::of_arg(*callback));
    return handle_result(options);
}

const Impls options_plain{{"FindReplaceOptions::ctor_000_FindReplaceOptions"},
                          [](const Call&) { return new_options(nullptr, nullptr); }};
const Impls options_direction{{"FindReplaceOptions::ctor_001_FindReplaceOptions"},
                              [](const Call& call) { return new_options(&call[0], nullptr); }};
const Impls options_callback{{"FindReplaceOptions::ctor_002_FindReplaceOptions"},
                             [](const Call& call) { return new_options(nullptr, &call[0]); }};
const Impls options_both{{"FindReplaceOptions::ctor_003_FindReplaceOptions"},
                         [](const Call& call) { return new_options(&call[0], &call[1]); }};

// Code points, so that the standard regular expressions see whole characters.
std::wstring wide_of(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t ch = text[i];
        if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(static_cast<wchar_t>(ch));
    }
    return out;
}

std::u16string utf16_of_wide(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto ch = static_cast<char32_t>(w);
        if (ch >= 0x10000) {
            ch -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (ch >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(ch));
        }
    }
    return out;
}

bool word_char(wchar_t ch) { return ch == L'_' || std::iswalnum(static_cast<wint_t>(ch)) != 0; }

// The UTF-16 length of a text that only grows at its end, each unit counted once.
struct Utf16Length {
    std::size_t counted = 0, units = 0;
    std::size_t of(std::wstring_view text) {
        for (; counted < text.size(); ++counted) units += static_cast<char32_t>(text[counted]) >= 0x10000 ? 2 : 1;
        return units;
    }
};

struct Finder {
    bool regex = false;
    bool match_case = false;
    bool whole_words = false;
    std::wstring pattern;
    std::wstring replacement;
    std::wregex expression;
    PyObject* callback = nullptr;

    // The next match in the source of text from `from` (at or after
    // text.read()): its position, length and replacement. A whole word is
    // bounded by the text as replaced so far.
    bool next(const Rewrite<wchar_t>& text, std::size_t from, std::size_t& at, std::size_t& length,
              std::wstring& replaced) const {
        const std::wstring& source = text.source();
        while (from <= source.size()) {
            if (regex) {
                std::wsmatch m;
                auto begin = source.begin() + static_cast<std::ptrdiff_t>(from);
                if (!std::regex_search(begin, source.end(), m, expression)) return false;
                at = from + static_cast<std::size_t>(m.position(0));
                length = static_cast<std::size_t>(m.length(0));
                replaced = m.format(replacement);
            } else {
                at = std::wstring::npos;
                for (std::size_t i = from; i + pattern.size() <= source.size(); ++i) {
                    bool same = true;
                    for (std::size_t k = 0; same && k < pattern.size(); ++k) {
                        wchar_t a = source[i + k], b = pattern[k];
                        same = match_case ? a == b : std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
                    }
                    if (same) {
                        at = i;
                        break;
                    }
                }
                if (at == std::wstring::npos) return false;
                length = pattern.size();
                replaced = replacement;
            }
            const std::wstring& done = text.done();
            const wchar_t before = at > text.read() ? source[at - 1] : done.empty() ? L'\0' : done.back();
            const bool bounded = !whole_words || (!word_char(before) &&
                                                  (at + length >= source.size() || !word_char(source[at + length])));
            if (bounded && length > 0) return true;
            from = at + 1;  // an empty match or one inside a word: go on after it
        }
        return false;
    }
};

bool fail_callback(int32_t done) {
    if (done == 0 && !raise_pending_python_error(kCallbackFailed)) raise_exception(kCallbackFailed, "The callback failed.");
    return false;
}

// Entry 76: the action for one match; false with an exception raised.
bool ask(PyObject* callback, const ObjectPtr& args, int32_t& action) {
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[c::kDispatchReplacing] == nullptr) {
        raise_exception(kCallbackFailed, "the callback table is not registered");
        return false;
    }
    NetHandle handle = new_handle(args);
    if (handle == nullptr) {
        raise_out_of_memory();
        return false;
    }
    PyRef keep = PyRef::keep(callback);
    count_dispatch(c::kDispatchReplacing);
    c::DispatchOut<2> out{};
    auto fn = reinterpret_cast<c::DispatchHandleToInt32Fn>(table->entries[c::kDispatchReplacing]);
    const int32_t done = fn(callback, handle, &action, &out);  // takes the handle over
    for (PyObject* slot : out.slots) release(slot);
    return done == 1 || fail_callback(done);
}

std::vector<std::shared_ptr<Run>> runs_under(const NodePtr& root) {
    std::vector<std::shared_ptr<Run>> runs;
    for (const NodePtr& n : nodes_from(root)) {
        if (n->node_type() == kNodeRun) runs.push_back(std::static_pointer_cast<Run>(n));
    }
    return runs;
}

Result replace(const Call& call, bool regex) {
    auto range = self_model<RangeObject>(call);
    if (!range) return neutral(call);
    Finder finder;
    finder.regex = regex;
    finder.pattern = wide_of(text_of(call[0].str));
    finder.replacement = wide_of(text_of(call[1].str));
    if (finder.pattern.empty()) {
        raise_argument("The pattern must not be empty.");
        return neutral(call);
    }
    ObjectPtr options;
    if (call.count > 2 && !arg_object(call[2], options)) return neutral(call);
    if (auto model = std::dynamic_pointer_cast<ModelObject>(options)) {
        PropertyBag& bag = model->bag();
        finder.match_case = bag.get("MatchCase").as_int() != 0;
        finder.whole_words = bag.get("FindWholeWordsOnly").as_int() != 0;
        if (const Value* cb = bag.find("ReplacingCallback"); cb && cb->kind == Value::Kind::kPython)
            finder.callback = cb->python.get();
    }
    if (regex) {
        try {
            auto flags = std::regex_constants::ECMAScript;
            if (!finder.match_case) flags |= std::regex_constants::icase;
            finder.expression = std::wregex(finder.pattern, flags);
        } catch (const std::regex_error&) {
            raise_argument("The pattern is not a valid regular expression.");
            return neutral(call);
        }
    }
    PyRef keep = finder.callback != nullptr ? PyRef::keep(finder.callback) : PyRef();
    // The runs are listed first and the callback's Python code runs between
    // the matches: a run is replaced while it is still in the range with the
    // text it had when its turn came (nodes.h). One taken out of the document
    // meanwhile is passed over, uncounted; one moved out or changed stops the
    // replacement, and stays as the callback left it.
    const Node& root = *range->node;
    const Region in_range = tree_of(root);
    int32_t count = 0;
    bool stop = false;
    for (const auto& run : runs_under(range->node)) {
        if (const Found found = in_range.find(*run); found != Found::kAsListed) {
            if (!step_on(found, "matched run", [] { return true; })) return neutral(call);
            continue;
        }
        const DocumentPtr doc = run->document();
        const std::u16string listed = run->text();
        const auto changes = [&] { return doc ? doc->edits() + doc->text_changes() : 0; };
        // The run keeps its text while the callback runs: the new one is set when the run is done.
        Rewrite<wchar_t> text(wide_of(listed));
        Utf16Length offset;  // of the match in the text as replaced so far
        std::size_t from = 0, at = 0, length = 0;
        int32_t in_run = 0;
        Found found = Found::kAsListed;
        std::wstring replaced;
        while (!stop && finder.next(text, from, at, length, replaced)) {
            if (finder.callback != nullptr) {
                text.keep(at);
                auto args = std::make_shared<ModelObject>(kReplacingArgsName);
                args->bag().set("MatchNode", Value::of_object(run));
                args->bag().set("MatchEndNode", Value::of_object(run));
                args->bag().set("MatchOffset", Value::of_int(static_cast<int64_t>(offset.of(text.done()))));
                args->bag().set("Replacement", Value::of_text(utf16_of_wide(replaced)));
                int32_t action = kActionReplace;
                const uint64_t before = changes();
                const bool answered = ask(finder.callback, args, action);
                // Nothing changed anywhere, or else the run is looked at again.
                if (changes() != before) {
                    found = found_as(*run, root, in_tree(*run, root) && run->text() == listed);
                }
                if (!answered) {
                    if (found == Found::kAsListed && text.changed()) run->set_text(utf16_of_wide(std::move(text).text()));
                    return neutral(call);
                }
                if (found != Found::kAsListed) break;
                if (action == kActionStop) {
                    stop = true;
                    break;
                }
                if (action == kActionSkip) {
                    from = at + length;
                    continue;
                }
                replaced = wide_of(args->bag().get("Replacement").text);
            }
            text.replace(at, length, replaced);
            from = at + length;
            ++in_run;
        }
        if (found == Found::kChanged) {
            raise_changed("matched run");
            return neutral(call);
        }
        if (found == Found::kTakenOut) continue;
        if (text.changed()) run->set_text(utf16_of_wide(std::move(text).text()));
        count += in_run;
        if (stop) break;
    }
    return int_result(count);
}

const Impls range_replace_options{{"Range::call_001_Replace"}, [](const Call& call) { return replace(call, false); }};
const Impls range_replace_regex{{"Range::call_000_ReplaceRegex", "Range::call_001_ReplaceRegex"}, [](const Call& call) { return replace(call, true); }};

}  // namespace

}  // namespace standin::interop::model
