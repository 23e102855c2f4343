// A text rebuilt in one pass while its matches are replaced: the pieces
// between the matches are copied once, so that a run of many matches costs
// its length, not a move of its tail per replacement.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace standin::interop::model {

template <typename Char>
class Rewrite {
public:
    using String = std::basic_string<Char>;
    using View = std::basic_string_view<Char>;

    explicit Rewrite(String source) : source_(std::move(source)) { out_.reserve(source_.size()); }

    // The text as it was: matches are found in it, at or after read().
    const String& source() const { return source_; }
    // Where the copy stands in the source: everything before it is in done().
    std::size_t read() const { return read_; }
    // The new text up to read().
    const String& done() const { return out_; }
    bool changed() const { return changed_; }

    // Copies the source on to `to` (at or after read()).
    void keep(std::size_t to) {
        out_.append(source_, read_, to - read_);
        read_ = to;
    }
    // Copies the source on to `at`, then `with` in place of its `length` units.
    void replace(std::size_t at, std::size_t length, View with) {
        keep(at);
        out_.append(with);
        read_ = at + length;
        changed_ = true;
    }
    // The new text: what was rebuilt, then the rest of the source.
    String text() && {
        keep(source_.size());
        return std::move(out_);
    }

private:
    String source_;
    String out_;
    std::size_t read_ = 0;
    bool changed_ = false;
};

}  // namespace standin::interop::model
