// The page layout of the model (layout_pages.cpp): page breaks of the main
// text end pages. A document keeps its layout until its content changes,
// so that questions about pages cost no walk of the document each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/nodes.h"

namespace standin::interop::model {

// The pages (1-based) of a node's first and last character.
struct PageSpan {
    int32_t first = 0;  // 0 while no character was seen
    int32_t last = 0;
};

class PageLayout {
public:
    // The layout of the document's content as it is now.
    explicit PageLayout(const DocumentNode& doc);
    // Whether the document's content is still the one laid out: nothing
    // else than the tree and the runs' texts decides the pages.
    bool is_current(const DocumentNode& doc) const { return made_at_ == version_of(doc); }

    int32_t count() const { return static_cast<int32_t>(starts_.size()); }
    std::u16string_view text(int32_t page) const;
    // The node's span; {0, 0} for a node outside the main text.
    PageSpan span(const Node& node) const;

private:
    class Walk;
    // Grows with either count, so a change of the content always shows.
    static uint64_t version_of(const DocumentNode& doc) { return doc.edits() + doc.text_changes(); }

    uint64_t made_at_;
    std::u16string text_;              // the main text, its pages one after another
    std::vector<std::size_t> starts_;  // where each page begins in text_
    // Sorted by node; the nodes are only compared, never reached: they are
    // all in the tree while the layout is current.
    std::vector<std::pair<const Node*, PageSpan>> spans_;
};

// The document's layout, made again only if its content changed since it
// was last made. The caller holds it while it asks: a callback that runs
// meanwhile may change the document, which then keeps a new one.
std::shared_ptr<const PageLayout> layout_of(DocumentNode& doc);

int32_t page_count_of(DocumentNode& doc);

}  // namespace standin::interop::model
