// Bookmarks and editable ranges: their marker nodes, written by the builder
// at its cursor; the bookmarks of a range with their text; the range of a
// node (model/markers.h).

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "model/cursor.h"
#include "model/entries.h"
#include "model/markers.h"
#include "model/node_index.h"
#include "model/rewrite.h"

namespace standin::interop::model {

namespace {

// Stores bookmarks and editable ranges as marker nodes in the document tree and works out the rest
// from those nodes at each call. A bookmark pairs its two markers by name, an editable range by
// the Id property. Bookmark objects and lists hold no copied text or positions: they look the
// markers up through the node index, so they follow later edits. Builder members create markers
// and insert them at the cursor, while range members work on the runs below one node. Removals can
// run callbacks that change the tree, so the code looks at positions and names again after them.
constexpr const char* kBookmarkStartName = "Ardvel.Inkmere.BookmarkStart";
constexpr const char* kBookmarkEndName = "Ardvel.Inkmere.BookmarkEnd";
constexpr const char* kEditableRangeStartName = "Ardvel.Inkmere.EditableRangeStart";
constexpr const char* kEditableRangeEndName = "Ardvel.Inkmere.EditableRangeEnd";
constexpr const char* kBookmarkName = "Ardvel.Inkmere.Bookmark";
constexpr const char* kBookmarkCollectionName = "Ardvel.Inkmere.BookmarkCollection";

// The check of the node type is what makes the static cast valid. A null node or another type
// gives null, which the conversion members pass straight on as their answer.
std::shared_ptr<MarkerNode> marker(const NodePtr& node, int32_t type) {
    return node && node->node_type() == type ? std::static_pointer_cast<MarkerNode>(node) : nullptr;
}

}  // namespace

// The flag is ignored, so both of its values give the same copy. The copy belongs to the given
// owner and takes its name through the constructor.
NodePtr MarkerNode::clone(bool, const DocumentPtr& owner) const {
    auto copy = std::make_shared<MarkerNode>(type_name(), node_type(), owner, name_);
    copy_into(*copy);
    return copy;
}

// The name changes inside the callback so that rename_indexed can act around the change. Lookups
// such as first_named go by name, and a plain assignment would bypass that step.
void MarkerNode::rename(std::u16string name) {
    rename_indexed(*this, [&] { name_ = std::move(name); });
}

std::vector<NodePtr> nodes_from(const NodePtr& root) {
    // The root itself comes first, so the range of a single run still yields that run, a case that
    // range deletion depends on.
    std::vector<NodePtr> out{root};
    if (root->is_composite()) {
        const auto below = static_cast<const CompositeNode&>(*root).nodes(kNodeAny, true);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

// Gives the direct children and not the deeper nodes. The result is a copy of the list, so a
// caller can change the tree while going through it.
std::vector<ObjectPtr> RangeObject::items() const {
    if (!node->is_composite()) return {};
    const auto& children = static_cast<const CompositeNode&>(*node).children();
    return {children.begin(), children.end()};
}

namespace {

// ---- bookmarks ------------------------------------------------------------------------------------

// A bookmark: its start node, which names it; the end is the first end node
// of the same name in the document.
class BookmarkObject : public ModelObject {
public:
    explicit BookmarkObject(const std::shared_ptr<MarkerNode>& start) : ModelObject(kBookmarkName), start_(start) {}

    std::shared_ptr<MarkerNode> start() const { return start_.lock(); }

    // Searched anew at each call by the start's current name, so renaming just one of the two
    // markers breaks the pair. Null when the start, its document or a matching end is gone.
    std::shared_ptr<MarkerNode> end() const {
        auto s = start();
        DocumentPtr doc = s ? s->document() : nullptr;
        if (!doc) return nullptr;
        return std::static_pointer_cast<MarkerNode>(IndexedNodes(*doc, kNodeBookmarkEnd).first_named(s->name()));
    }

    // The nodes after the start and before the end, in document order,
    // while both are in the document.
    std::vector<NodePtr> inside() const {
        auto s = start();
        auto e = end();
        DocumentPtr doc = s ? s->document() : nullptr;
        // A detached start can still name its document, so its topmost node is compared as well.
        // The order matters too: with the end before the start, the walk below would never meet
        // the end and would run on through the rest of the document.
        if (!doc || !e || &top_of(*s) != doc.get() || !precedes(*s, *e)) return {};
        std::vector<NodePtr> out;
        // The walk enters composites, so a paragraph that begins after the start is listed even
        // when the end marker lies inside it. Both markers themselves are left out.
        for (NodePtr n = next_pre_order(s, nullptr); n && n != e; n = next_pre_order(n, nullptr)) out.push_back(n);
        return out;
    }

    std::u16string text() const {
        std::u16string out;
        // Takes text from runs alone, since the text of a composite would repeat that of its runs.
        // With the start before run "B", then a new paragraph with run "C" and the end, the nodes
        // inside are B, the paragraph and C, which gives "B\rC".
        for (const NodePtr& n : inside()) {
            if (n->node_type() == kNodeParagraph) {
                out += u'\r';  // the paragraph before it ended inside the bookmark
            } else if (n->node_type() == kNodeRun) {
                out += n->text();
            }
        }
        return out;
    }

    // The runs inside give way to one run of the text, after the start.
    bool set_text(std::u16string text) {
        auto s = start();
        auto e = end();
        // With a marker missing there is nothing to replace, and that counts as success. False is
        // kept for a change that was stopped.
        if (!s || !e) return true;
        // Remembered before the removals, so that the check after them can tell whether the start
        // has moved to another parent.
        CompositePtr paragraph = s->parent();
        ListedNodes runs;
        for (const NodePtr& n : inside()) {
            // Paragraphs and other nodes inside stay. Setting "X" on a bookmark that reads "B\rC"
            // therefore leaves "X\r", because the second paragraph is still there without its run.
            if (n->node_type() == kNodeRun) runs.add(n);
        }
        // Inside the bookmark is between its start and its end as they are now.
        const Region between(*s, [&](const Node& n) { return precedes(*s, n) && precedes(n, *e); });
        if (!runs.remove_all(between, "bookmark's text")) return false;
        // The text goes after the start, where the removals' callbacks found it.
        if (paragraph && !still_child(s, *paragraph, "bookmark's start")) return false;
        // An empty text leaves no run behind instead of adding an empty one.
        if (!paragraph || text.empty()) return true;
        // The sibling is read now, after the removals; one taken earlier could be a run that has
        // just been removed.
        return insert_child(paragraph, std::make_shared<Run>(s->document(), std::move(text)), s->next_sibling());
    }

    // The end goes wherever the start's removal left it, while it is still
    // the end of this name.
    bool remove() {
        auto s = start();
        // Looked up before the start goes, because the search needs the name and the document of a
        // start that is still in place.
        auto e = end();
        if (s) {
            // A start without a parent is already out of the tree and is passed over. If its
            // removal fails, the end is left untouched.
            if (CompositePtr parent = s->parent(); parent && !remove_child(parent, s)) return false;
        }
        if (!e) return true;
        // A callback during the first removal may have renamed the end. It would then belong to
        // another bookmark, so the removal stops with an error. The start is still held here, so
        // its name can be compared.
        if (s && !same_name(e->name(), s->name())) {
            raise_changed("bookmark's end");
            return false;
        }
        // Read after the start's removal, since a callback may have moved the end to another
        // parent. An end without a parent needs no removal.
        CompositePtr parent = e->parent();
        return !parent || remove_child(parent, e);
    }

private:
    // Weak, so a bookmark object that a caller holds does not keep a deleted start node alive;
    // start() then gives null.
    std::weak_ptr<MarkerNode> start_;
};

// The one bookmark object of a start node, while one lives.
std::shared_ptr<BookmarkObject> bookmark_of(const std::shared_ptr<MarkerNode>& start) {
    auto bookmark = std::static_pointer_cast<BookmarkObject>(start->bookmark.lock());
    if (!bookmark) {
        bookmark = std::make_shared<BookmarkObject>(start);
        // The node's link back is weak as well, so the two do not keep each other alive. Once the
        // last holder lets go, the next request makes a new object.
        start->bookmark = bookmark;
    }
    return bookmark;
}

// Keeps the class name and the node type number together. The conversions go by the number, so a
// mismatch would give a node that answers as the wrong kind.
std::shared_ptr<MarkerNode> new_bookmark_start(const DocumentPtr& doc, std::u16string name) {
    return std::make_shared<MarkerNode>(kBookmarkStartName, kNodeBookmarkStart, doc, std::move(name));
}

std::shared_ptr<MarkerNode> new_bookmark_end(const DocumentPtr& doc, std::u16string name) {
    return std::make_shared<MarkerNode>(kBookmarkEndName, kNodeBookmarkEnd, doc, std::move(name));
}

// The bookmarks that start in a node.
class BookmarkList : public ItemList {
public:
    explicit BookmarkList(NodePtr root) : ItemList(kBookmarkCollectionName), root_(std::move(root)) {}
    std::vector<ObjectPtr> items() const override {
        std::vector<ObjectPtr> out;
        // The list is built from start markers alone, so a bookmark that has no end yet is listed
        // and counted too.
        for (const NodePtr& n : starts().all()) out.push_back(bookmark_of(std::static_pointer_cast<MarkerNode>(n)));
        return out;
    }
    std::size_t count() const { return starts().size(); }
    // Null outside the list.
    std::shared_ptr<BookmarkObject> at(int32_t index) const {
        // Negative indexes are caught before the cast, which would turn -1 into a huge unsigned
        // number.
        NodePtr start = index < 0 ? nullptr : starts().at(static_cast<std::size_t>(index));
        return start ? bookmark_of(std::static_pointer_cast<MarkerNode>(start)) : nullptr;
    }
    std::shared_ptr<BookmarkObject> by_name(std::u16string_view name) const {
        // When several starts share a name, the first one is taken.
        NodePtr start = starts().first_named(name);
        return start ? bookmark_of(std::static_pointer_cast<MarkerNode>(start)) : nullptr;
    }
    const NodePtr& root() const { return root_; }

private:
    // A fresh view for each question: nothing is cached here, so the count and the positions can
    // differ between two calls if the document changed.
    IndexedNodes starts() const { return IndexedNodes(*root_, kNodeBookmarkStart); }

    NodePtr root_;
};

std::shared_ptr<BookmarkObject> self_bookmark(const Call& call) { return self_model<BookmarkObject>(call); }

const Impls bookmark_name{{"Bookmark::get_Name"}, [](const Call& call) {
                              auto b = self_bookmark(call);
                              // The object can outlive its start node; the name is then answered
                              // with the neutral result.
                              auto s = b ? b->start() : nullptr;
                              return s ? text_result(s->name()) : neutral(call);
                          }};

const Impls bookmark_rename{{"Bookmark::set_Name"}, [](const Call& call) {
                                auto b = self_bookmark(call);
                                if (!b) return void_result();
                                if (is_null(call[0].str)) {
                                    raise_null_argument("value");
                                    return void_result();
                                }
                                const std::u16string name = text_of(call[0].str);
                                // The end must be found before the start is renamed. Going from
                                // "A" to "B", a later lookup would search for an end called "B"
                                // and miss the one still called "A".
                                auto e = b->end();
                                if (auto s = b->start()) s->rename(name);
                                if (e) e->rename(name);
                                return void_result();
                            }};

const Impls bookmark_text{{"Bookmark::get_Text"}, [](const Call& call) {
                              auto b = self_bookmark(call);
                              return b ? text_result(b->text()) : neutral(call);
                          }};

const Impls bookmark_set_text{{"Bookmark::set_Text"}, [](const Call& call) {
                                  if (auto b = self_bookmark(call)) b->set_text(text_of(call[0].str));
                                  return void_result();
                              }};

const Impls bookmark_start{{"Bookmark::get_BookmarkStart"}, [](const Call& call) {
                               auto b = self_bookmark(call);
                               return b ? handle_result(b->start()) : neutral(call);
                           }};

const Impls bookmark_end{{"Bookmark::get_BookmarkEnd"}, [](const Call& call) {
                             auto b = self_bookmark(call);
                             // A bookmark that was never ended answers with a null handle; the
                             // neutral result is for a missing bookmark object.
                             return b ? handle_result(b->end()) : neutral(call);
                         }};

const Impls bookmark_remove{{"Bookmark::call_000_Remove"}, [](const Call& call) {
                                if (auto b = self_bookmark(call)) b->remove();
                                return void_result();
                            }};

std::shared_ptr<BookmarkList> self_bookmarks(const Call& call) { return self_model<BookmarkList>(call); }

const Impls bookmarks_count{{"BookmarkCollection::get_Count"}, [](const Call& call) {
                                auto list = self_bookmarks(call);
                                return list ? int_result(static_cast<int32_t>(list->count())) : neutral(call);
                            }};

const Impls bookmarks_item{{"BookmarkCollection::btp_SqGetItem"}, [](const Call& call) {
                               auto list = self_bookmarks(call);
                               return list ? item_result(list->at(call[0].i32)) : neutral(call);
                           }};

const Impls bookmarks_by_name{{"BookmarkCollection::call_000_GetByName"}, [](const Call& call) {
                                  auto list = self_bookmarks(call);
                                  // An unknown name gives a null handle and no error.
                                  return list ? handle_result(list->by_name(text_of(call[0].str))) : neutral(call);
                              }};

const Impls bookmarks_remove{{"BookmarkCollection::call_000_Remove"}, [](const Call& call) {
                                 auto list = self_bookmarks(call);
                                 std::shared_ptr<BookmarkObject> bookmark;
                                 if (!list || !arg_as<BookmarkObject>(call[0], bookmark, kBookmarkName)) {
                                     return void_result();
                                 }
                                 if (!bookmark) {
                                     raise_null_argument("bookmark");
                                     return void_result();
                                 }
                                 bookmark->remove();
                                 return void_result();
                             }};

const Impls bookmarks_remove_name{{"BookmarkCollection::call_001_Remove"}, [](const Call& call) {
                                      auto list = self_bookmarks(call);
                                      if (!list) return void_result();
                                      if (is_null(call[0].str)) {
                                          raise_null_argument("bookmarkName");
                                          return void_result();
                                      }
                                      // A name that is not found is passed over silently, unlike
                                      // RemoveAt, which raises for an index outside the list.
                                      if (auto b = list->by_name(text_of(call[0].str))) b->remove();
                                      return void_result();
                                  }};

const Impls bookmarks_remove_at{{"BookmarkCollection::call_000_RemoveAt"}, [](const Call& call) {
                                    auto list = self_bookmarks(call);
                                    if (!list) return void_result();
                                    auto bookmark = list->at(call[0].i32);
                                    if (!bookmark) {
                                        raise_index_out_of_range();
                                        return void_result();
                                    }
                                    bookmark->remove();
                                    return void_result();
                                }};

const Impls bookmarks_clear{{"BookmarkCollection::call_000_Clear"}, [](const Call& call) {
                                auto list = self_bookmarks(call);
                                if (!list) return void_result();
                                // Goes through a copy of the list, so the removals do not shift
                                // the positions of the bookmarks still to come.
                                for (const ObjectPtr& item : list->items()) {
                                    auto bookmark = std::static_pointer_cast<BookmarkObject>(item);
                                    auto start = bookmark->start();
                                    // A bookmark whose start node is gone by now is skipped. When
                                    // step_on reports failure the loop ends, and the bookmarks not
                                    // yet reached stay in the document.
                                    if (start && !step_on(tree_of(*list->root()).find(*start), "bookmark",
                                                          [&] { return bookmark->remove(); })) {
                                        break;
                                    }
                                }
                                return void_result();
                            }};

// ---- the marker nodes ---------------------------------------------------------------------------------

bool constructor_document(const Call& call, DocumentPtr& doc) {
    // False covers both an argument that arg_as refuses and a null document, so the constructors
    // can return at once. On success doc is not null.
    if (!arg_as<DocumentNode>(call[0], doc, kDocumentName)) return false;
    if (doc) return true;
    raise_null_argument("doc");
    return false;
}

const Impls new_start{{"BookmarkStart::ctor_000_BookmarkStart"}, [](const Call& call) {
                          DocumentPtr doc;
                          if (!constructor_document(call, doc)) return neutral(call);
                          // The new marker belongs to the document but has no place in its tree
                          // yet; the caller has to insert it.
                          return handle_result(new_bookmark_start(doc, text_of(call[1].str)));
                      }};

const Impls new_end{{"BookmarkEnd::ctor_000_BookmarkEnd"}, [](const Call& call) {
                        DocumentPtr doc;
                        if (!constructor_document(call, doc)) return neutral(call);
                        return handle_result(new_bookmark_end(doc, text_of(call[1].str)));
                    }};

const Impls marker_node_type{{"BookmarkStart::get_NodeType", "BookmarkEnd::get_NodeType"}, [](const Call& call) {
                                 auto n = self_model<MarkerNode>(call);
                                 return n ? int_result(n->node_type()) : neutral(call);
                             }};

const Impls marker_name{{"BookmarkStart::get_Name", "BookmarkEnd::get_Name"}, [](const Call& call) {
                            auto n = self_model<MarkerNode>(call);
                            return n ? text_result(n->name()) : neutral(call);
                        }};

const Impls marker_rename{{"BookmarkStart::set_Name", "BookmarkEnd::set_Name"}, [](const Call& call) {
                              // Renames this one marker, where the setter on Bookmark renames
                              // both. The pair comes apart until the other marker gets the same
                              // name.
                              if (auto n = self_model<MarkerNode>(call)) n->rename(text_of(call[0].str));
                              return void_result();
                          }};

const Impls start_bookmark_object{{"BookmarkStart::get_Bookmark"}, [](const Call& call) {
                                      // Taken as a plain node and then checked by type, so an end
                                      // marker gets the neutral result and never a bookmark
                                      // object.
                                      auto n = marker(self_model<Node>(call), kNodeBookmarkStart);
                                      return n ? handle_result(bookmark_of(n)) : neutral(call);
                                  }};

const Impls as_bookmark_start{{"Node::call_000_AsBookmarkStart"}, [](const Call& call) {
                                  return handle_result(marker(self_model<Node>(call), kNodeBookmarkStart));
                              }};
const Impls as_bookmark_end{{"Node::call_000_AsBookmarkEnd"}, [](const Call& call) {
                                return handle_result(marker(self_model<Node>(call), kNodeBookmarkEnd));
                            }};
const Impls as_editable_start{{"Node::call_000_AsEditableRangeStart"}, [](const Call& call) {
                                  return handle_result(marker(self_model<Node>(call), kNodeEditableRangeStart));
                              }};
const Impls as_editable_end{{"Node::call_000_AsEditableRangeEnd"}, [](const Call& call) {
                                return handle_result(marker(self_model<Node>(call), kNodeEditableRangeEnd));
                            }};

// ---- the builder ------------------------------------------------------------------------------------------

// Puts a node at the cursor, which stays after it.
Result insert_at_cursor(const Call& call, const std::shared_ptr<MarkerNode>& node) {
    Cursor cursor;
    // The insertion is tried only after the cursor has been read, because it needs the paragraph
    // and the node to go in front of.
    if (!builder_cursor(call, cursor) || !insert_child(cursor.paragraph, node, cursor.before)) return neutral(call);
    return handle_result(node);
}

const Impls start_bookmark{{"DocumentBuilder::call_000_StartBookmark"}, [](const Call& call) {
                               Cursor cursor;
                               if (!builder_cursor(call, cursor)) return neutral(call);
                               if (is_null(call[0].str)) {
                                   raise_null_argument("bookmarkName");
                                   return neutral(call);
                               }
                               // The cursor read above supplies the document that the new node
                               // belongs to; insert_at_cursor reads the cursor again for the
                               // place.
                               return insert_at_cursor(call, new_bookmark_start(cursor.doc, text_of(call[0].str)));
                           }};

const Impls end_bookmark{{"DocumentBuilder::call_000_EndBookmark"}, [](const Call& call) {
                             Cursor cursor;
                             if (!builder_cursor(call, cursor)) return neutral(call);
                             if (is_null(call[0].str)) {
                                 raise_null_argument("bookmarkName");
                                 return neutral(call);
                             }
                             const std::u16string name = text_of(call[0].str);
                             // The whole document is searched, so the start may lie in another
                             // paragraph than the cursor. Without this check an end could be
                             // written that no bookmark finds.
                             if (!BookmarkList(cursor.doc).by_name(name)) {
                                 raise("System.InvalidOperationException",
                                       "Cannot end a bookmark that was not started: '" + utf8_of(name) + "'.");
                                 return neutral(call);
                             }
                             return insert_at_cursor(call, new_bookmark_end(cursor.doc, name));
                         }};

// The cursor at the start or end node of a bookmark, before or after it.
Result move_to_bookmark(const Call& call, bool at_start, bool after) {
    Cursor cursor;
    if (!builder_cursor(call, cursor)) return neutral(call);
    auto bookmark = BookmarkList(cursor.doc).by_name(text_of(call[0].str));
    NodePtr node = bookmark ? (at_start ? NodePtr(bookmark->start()) : NodePtr(bookmark->end())) : nullptr;
    // A missing bookmark, a missing end and a marker whose parent is not a paragraph all end here:
    // the answer is 0 and the cursor stays where it was.
    auto paragraph = node ? std::dynamic_pointer_cast<Paragraph>(node->parent()) : nullptr;
    if (!paragraph) return int_result(0);
    // The cursor is a paragraph plus the node it stands in front of. After a marker that is the
    // last child, this node is null.
    builder_move(call, paragraph, after ? node->next_sibling() : node);
    return int_result(1);
}

const Impls move_to_bookmark_start{{"DocumentBuilder::call_000_MoveToBookmark"},
                                   [](const Call& call) { return move_to_bookmark(call, true, true); }};
const Impls move_to_bookmark_at{{"DocumentBuilder::call_001_MoveToBookmark"}, [](const Call& call) {
                                    return move_to_bookmark(call, call[1].i32 != 0, call[2].i32 != 0);
                                }};

// Editable ranges: numbered in the document from 0; an end closes the
// latest start that has none, or the start given.
int32_t next_editable_id(const DocumentPtr& doc) {
    // Goes by the largest number and not by the count, so gaps cause no clash: Ids 0 and 2 give 3.
    // Without any start the first number is 0, and a negative result is raised to 0.
    const auto largest = IndexedNodes(*doc, kNodeEditableRangeStart).largest_number(kById);
    return largest ? std::max(0, static_cast<int32_t>(*largest) + 1) : 0;
}

const Impls start_editable_range{{"DocumentBuilder::call_000_StartEditableRange"}, [](const Call& call) {
                                     Cursor cursor;
                                     if (!builder_cursor(call, cursor)) return neutral(call);
                                     // Editable markers have an empty name, because their pairing
                                     // goes by Id and not by name.
                                     auto node = std::make_shared<MarkerNode>(
                                         kEditableRangeStartName, kNodeEditableRangeStart, cursor.doc, u"");
                                     node->bag().set("Id", Value::of_int(next_editable_id(cursor.doc)));
                                     return insert_at_cursor(call, node);
                                 }};

bool is_closed(const DocumentPtr& doc, int64_t id) {
    // A range counts as closed as soon as an end marker with its Id is in the document, wherever
    // that end stands.
    return IndexedNodes(*doc, kNodeEditableRangeEnd).first_numbered(kById, id) != nullptr;
}

Result end_editable_range(const Call& call, const NodePtr& given) {
    Cursor cursor;
    if (!builder_cursor(call, cursor)) return neutral(call);
    const NodePtr start = given ? given : IndexedNodes(*cursor.doc, kNodeEditableRangeStart).last_open();
    // The order of the tests matters: the Id is read only from a node that exists and is an
    // editable start. The type test is needed because a caller may hand in a node of another kind.
    if (!start || start->node_type() != kNodeEditableRangeStart || is_closed(cursor.doc, start->bag().get("Id").as_int())) {
        raise("System.InvalidOperationException", "There is no editable range to end.");
        return neutral(call);
    }
    auto node = std::make_shared<MarkerNode>(kEditableRangeEndName, kNodeEditableRangeEnd, cursor.doc, u"");
    // The copied Id is what ties the end to its start; once the node is inserted, is_closed finds
    // it and a second end for this start is refused.
    node->bag().set("Id", start->bag().get("Id"));
    return insert_at_cursor(call, node);
}

const Impls end_latest_editable_range{{"DocumentBuilder::call_000_EndEditableRange"},
                                      [](const Call& call) { return end_editable_range(call, nullptr); }};
const Impls end_given_editable_range{{"DocumentBuilder::call_001_EndEditableRange"}, [](const Call& call) {
                                         NodePtr start;
                                         if (!arg_as<Node>(call[0], start, kNodeName)) return neutral(call);
                                         if (!start) {
                                             raise_null_argument("start");
                                             return neutral(call);
                                         }
                                         return end_editable_range(call, start);
                                     }};

// ---- ranges ------------------------------------------------------------------------------------------------

std::shared_ptr<RangeObject> self_range(const Call& call) { return self_model<RangeObject>(call); }

const Impls node_range{{"Node::get_Range"}, [](const Call& call) {
                           auto n = self_model<Node>(call);
                           // Each read makes a new range object, so two reads of the same node
                           // give different objects, unlike bookmarks.
                           return n ? handle_result(std::make_shared<RangeObject>(n)) : neutral(call);
                       }};

const Impls range_text{{"Range::get_Text"}, [](const Call& call) {
                           auto range = self_range(call);
                           return range ? text_result(range->node->text()) : neutral(call);
                       }};

const Impls range_bookmarks{{"Range::get_Bookmarks"}, [](const Call& call) {
                                auto range = self_range(call);
                                // The list covers the starts found in this node; a bookmark may
                                // still have its end outside it.
                                return range ? handle_result(std::make_shared<BookmarkList>(range->node)) : neutral(call);
                            }};

// The runs of the range, in document order.
std::vector<std::shared_ptr<Run>> runs_of(const RangeObject& range) {
    std::vector<std::shared_ptr<Run>> runs;
    for (const NodePtr& n : nodes_from(range.node)) {
        if (n->node_type() == kNodeRun) runs.push_back(std::static_pointer_cast<Run>(n));
    }
    return runs;
}

const Impls range_delete{{"Range::call_000_Delete"}, [](const Call& call) {
                             auto range = self_range(call);
                             if (!range) return void_result();
                             ListedNodes runs;
                             for (const auto& run : runs_of(*range)) {
                                 // When the range is that of a run itself, the run is emptied and
                                 // stays in the tree; other runs are listed for removal.
                                 if (run == range->node) {
                                     run->set_text(u"");
                                 } else {
                                     runs.add(run);
                                 }
                             }
                             // The removal waits until the runs are all listed. Paragraphs and
                             // other nodes of the range stay, as just the runs were collected.
                             runs.remove_all(tree_of(*range->node), "range's text");
                             return void_result();
                         }};

// Replaces the pattern within each run; the number of replacements. The
// form with options is replacing_find.cpp's.
const Impls range_replace{{"Range::call_000_Replace"}, [](const Call& call) {
                              auto range = self_range(call);
                              if (!range) return neutral(call);
                              const std::u16string pattern = text_of(call[0].str);
                              const std::u16string replacement = text_of(call[1].str);
                              // An empty pattern matches at every position, and since the search
                              // moves on by the pattern's length it would never advance.
                              if (pattern.empty()) {
                                  raise_argument("The pattern must not be empty.");
                                  return neutral(call);
                              }
                              int32_t count = 0;
                              // Each run is searched by itself, so a pattern that is split across
                              // two runs is not found.
                              for (const auto& run : runs_of(*range)) {
                                  Rewrite<char16_t> text(run->text());
                                  const std::u16string& source = text.source();
                                  // The search goes over the source text and moves past each
                                  // match, so inserted text is not searched again and matches do
                                  // not overlap: "aa" in "aaa" counts once.
                                  for (std::size_t at = source.find(pattern); at != std::u16string::npos;
                                       at = source.find(pattern, at + pattern.size())) {
                                      text.replace(at, pattern.size(), replacement);
                                      ++count;
                                  }
                                  // The rewritten text is moved out here, so source, which refers
                                  // into it, must not be used after this line.
                                  run->set_text(std::move(text).text());
                              }
                              return int_result(count);
                          }};

}  // namespace

}  // namespace standin::interop::model
