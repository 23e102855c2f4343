// Comments: inline stories of paragraphs that sit in a paragraph, their
// replies (comments of the same document whose ParentId is the comment's
// Id) and the nodes that mark the commented text.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "model/formatting.h"
#include "model/items.h"
#include "model/markers.h"
#include "model/node_index.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

// Creates and numbers comments, sets their text, threads replies under them and makes the marks
// around commented text. A thread is held by numbers alone: a reply stores in ParentId the Id of
// the comment it answers, and replies and answered comments are found by those numbers through
// IndexedNodes. An Id comes from new_comment and text from set_comment_text; AddReply uses both
// before it puts the reply into the paragraph. Since lookups depend on Id and ParentId, their
// setters go through set_indexed_property, while constructors write the bag directly.
constexpr int32_t kNodeCommentRangeStart = 33;
constexpr int32_t kNodeCommentRangeEnd = 34;
constexpr int32_t kStoryComments = 4;  // StoryType.COMMENTS

constexpr const char* kCommentName = "Ardvel.Inkmere.Comment";
constexpr const char* kCommentCollectionName = "Ardvel.Inkmere.CommentCollection";
constexpr const char* kCommentRangeStartName = "Ardvel.Inkmere.CommentRangeStart";
constexpr const char* kCommentRangeEndName = "Ardvel.Inkmere.CommentRangeEnd";

class CommentNode : public StoryNode {
public:
    // Sets no Id: numbering is left to new_comment, because clone also comes through here and must
    // not search the document for a new number.
    explicit CommentNode(const DocumentPtr& owner) : StoryNode(kCommentName, kNodeComment, owner) {
        bag().set("ParentId", Value::of_int(-1));  // a comment that answers none
    }
    int32_t story_type() const override { return kStoryComments; }
    bool is_inline() const override { return true; }
    NodePtr clone(bool deep, const DocumentPtr& owner) const override {
        // Built as a CommentNode, so that the casts to CommentNode in the lookups accept the copy
        // as well. No new Id is taken for it here.
        auto copy = std::make_shared<CommentNode>(owner);
        copy_into(*copy);
        if (deep) clone_children(*copy, owner);
        return copy;
    }
    int64_t id() const { return bag().get("Id").as_int(); }
    // Negative means that the comment answers none; the constructor starts it at -1.
    int64_t parent_id() const { return bag().get("ParentId").as_int(); }
};
using CommentPtr = std::shared_ptr<CommentNode>;

// The comments of doc whose number by `key` (their Id, their ParentId) is
// `number`, in document order, but `except`.
std::vector<CommentPtr> comments_numbered(const DocumentPtr& doc, std::size_t key, int64_t number,
                                          const CommentNode& except) {
    // The result is a vector of owning pointers, so the caller can edit the tree while going
    // through it. Several comments may share a number, and all of them are returned.
    std::vector<CommentPtr> out;
    if (!doc) return out;
    for (const NodePtr& n : IndexedNodes(*doc, kNodeComment).all_numbered(key, number)) {
        auto comment = std::dynamic_pointer_cast<CommentNode>(n);
        // Leaving out `except` matters when a comment's ParentId equals its own Id: it would
        // otherwise be listed as its own reply or ancestor.
        if (comment && comment.get() != &except) out.push_back(std::move(comment));
    }
    return out;
}

// One more than the largest comment id in the document.
// 0 when none is positive.
int64_t next_comment_id(const DocumentPtr& doc) {
    // Without a document there is nothing to number against, and the empty optional leads to 0
    // below.
    const auto largest = doc ? IndexedNodes(*doc, kNodeComment).largest_number(kById) : std::nullopt;
    // With Ids 0 and 4 the next is 5, and with a single comment of Id 0 it is 1. No comments, or
    // only negative Ids, give 0, so a number made here is not negative and can be answered by
    // replies.
    return largest && *largest >= 0 ? *largest + 1 : 0;
}

bool is_reply_to(const CommentNode& reply, const CommentNode& comment) {
    // The test for a negative ParentId keeps a comment with ParentId -1 from counting as a reply
    // to one whose Id is -1. With Id 3 on the comment, a reply needs ParentId 3 and must be
    // another node.
    return &reply != &comment && reply.parent_id() >= 0 && reply.parent_id() == comment.id();
}

std::vector<CommentPtr> replies_of(const CommentPtr& comment) {
    // Agrees with is_reply_to, which accepts no negative ParentId; a lookup by -1 would instead
    // gather the comments that answer none.
    if (comment->id() < 0) return {};  // answers no reply
    return comments_numbered(comment->document(), kByParentId, comment->id(), *comment);
}

// The replies of a comment, as a live view of the comments of its document.
// Which comments it admits changes with their Id and ParentId, so that
// these count among its edits.
class RepliesView : public NodeListObject {
public:
    // The view holds the comment weakly: it does not keep it alive, and shows no replies once it
    // is gone.
    RepliesView(const CommentPtr& comment, CompositePtr root)
        : NodeListObject(kCommentCollectionName, std::move(root), kNodeComment, true, OwnPlace{}),
          comment_(comment) {}

protected:
    uint64_t stamp() const override {
        const DocumentPtr doc = root()->document();
        // The count of key changes is part of the stamp because a new Id or ParentId can alter the
        // replies without any node being moved.
        return NodeListObject::stamp() + (doc ? doc->key_changes() : 0);
    }
    bool admits(const Node& node) const override {
        // Must accept the same nodes that step() finds, since both describe the membership of one
        // list. A change to the rule in is_reply_to has to be made in step() too.
        auto comment = comment_.lock();
        auto reply = dynamic_cast<const CommentNode*>(&node);
        return comment && reply != nullptr && is_reply_to(*reply, *comment);
    }
    // Through the index of the comments by ParentId, not a walk of the document.
    NodePtr step(const NodePtr& from, bool forward) const override {
        auto comment = comment_.lock();
        // A negative Id has no replies, as in is_reply_to, so the walk ends before it searches for
        // that number.
        if (!comment || comment->id() < 0) return nullptr;
        const IndexedNodes comments(*root(), kNodeComment);
        NodePtr node = comments.next_numbered(kByParentId, comment->id(), from.get(), forward);
        // A comment whose ParentId is its own Id turns up under its own number. One more step from
        // it in the same direction passes over it, and one is enough because a node holds a single
        // place in the order.
        if (node == comment) node = comments.next_numbered(kByParentId, comment->id(), node.get(), forward);
        return node;
    }

private:
    std::weak_ptr<CommentNode> comment_;
};

CommentPtr self_comment(const Call& call) { return self_model<CommentNode>(call); }

bool comment_document(const Call& call, DocumentPtr& doc) {
    if (!arg_as<DocumentNode>(call[0], doc, kDocumentName)) return false;
    // A null argument gets past arg_as with doc still empty, so it is caught here. Callers return
    // neutral(call) on false.
    if (doc) return true;
    raise_null_argument("doc");
    return false;
}

// The comment's text as one paragraph of one run.
bool set_comment_text(const CommentPtr& comment, std::u16string text) {
    // The old content goes first, and a failure here stops before any new paragraph is made. The
    // two steps are not undone: if a later insertion fails, the old text is already gone.
    if (!remove_all_children(comment)) return false;
    auto paragraph = std::make_shared<Paragraph>(comment->document());
    // The run is put into the paragraph while that is still outside the comment, so the comment
    // receives one finished child. Empty text gives a paragraph without a run, not a run without
    // text.
    if (!text.empty() && !insert_child(paragraph, std::make_shared<Run>(comment->document(), std::move(text)), nullptr))
        return false;
    return insert_child(comment, paragraph, nullptr);
}

CommentPtr new_comment(const DocumentPtr& doc) {
    auto comment = std::make_shared<CommentNode>(doc);
    // Takes the number but does not insert the comment. The caller does that, and sets the
    // remaining properties before it.
    comment->bag().set("Id", Value::of_int(next_comment_id(doc)));
    return comment;
}

const Impls comment_ctor{{"Comment::ctor_000_Comment"}, [](const Call& call) {
                             DocumentPtr doc;
                             if (!comment_document(call, doc)) return neutral(call);
                             // The new comment belongs to doc but has no parent yet; the caller of
                             // the constructor places it in a paragraph.
                             return handle_result(new_comment(doc));
                         }};

const Impls comment_ctor_signed{{"Comment::ctor_001_Comment"}, [](const Call& call) {
                                    DocumentPtr doc;
                                    if (!comment_document(call, doc)) return neutral(call);
                                    auto comment = new_comment(doc);
                                    // These three properties can be written straight to the bag,
                                    // because the index is keyed by Id and ParentId and not by
                                    // them.
                                    comment->bag().set("Author", Value::of_arg(call[1]));
                                    comment->bag().set("Initial", Value::of_arg(call[2]));
                                    comment->bag().set("DateTime", Value::of_arg(call[3]));
                                    return handle_result(comment);
                                }};

// The index finds comments by their Id and replies by their ParentId.
const Impls comment_set_id{{"Comment::set_Id"}, [](const Call& call) { return set_indexed_property(call, "Id"); }};
const Impls comment_set_parent_id{{"Comment::set_ParentId"},
                                  [](const Call& call) { return set_indexed_property(call, "ParentId"); }};

const Impls comment_node_type{{"Comment::get_NodeType"}, [](const Call& call) {
                                  // The answer is constant, but the object is still checked, so
                                  // that a call on something that is not a comment gets the
                                  // neutral result.
                                  return self_comment(call) ? int_result(kNodeComment) : neutral(call);
                              }};

const Impls comment_story_type{{"Comment::get_StoryType"}, [](const Call& call) {
                                   return self_comment(call) ? int_result(kStoryComments) : neutral(call);
                               }};

const Impls comment_set_text{{"Comment::call_000_SetText"}, [](const Call& call) {
                                 // The member returns nothing, so a false from set_comment_text is
                                 // not passed on here.
                                 if (auto comment = self_comment(call)) set_comment_text(comment, text_of(call[0].str));
                                 return void_result();
                             }};

// A reply goes into the comment's paragraph, after the comment and the
// replies already there.
const Impls comment_add_reply{
    {"Comment::call_000_AddReply"}, [](const Call& call) {
        auto comment = self_comment(call);
        if (!comment) return neutral(call);
        CompositePtr paragraph = comment->parent();
        DocumentPtr doc = comment->document();
        // Both are needed: the paragraph to hold the reply, the document to own and number it.
        if (!paragraph || !doc) {
            raise("System.InvalidOperationException", "Cannot add a reply to a comment that is not in a document.");
            return neutral(call);
        }
        // The last of the replies in the paragraph after the comment: from
        // the last reply there back to the comment.
        NodePtr after = comment;
        // With a negative Id no reply can match, so the new one goes directly after the comment.
        if (comment->id() >= 0) {
            IndexedNodes(*paragraph, kNodeComment).numbered(kByParentId, comment->id(), true, [&](const NodePtr& r) {
                // Going backwards, the first reply that does not come after the comment ends the
                // search, as those still to come lie earlier yet. This also ends it at the comment
                // itself, since precedes() is false for a node and itself.
                if (!precedes(*comment, *r)) return false;
                // A reply in another paragraph, or nested deeper, cannot serve as a sibling to
                // insert after; the search goes on to earlier ones.
                if (r->parent() != paragraph) return true;
                after = r;
                return false;
            });
        }
        // Numbered from the largest Id in the document, so the reply's Id differs from that of the
        // comment it answers.
        auto reply = new_comment(doc);
        reply->bag().set("Author", Value::of_arg(call[0]));
        reply->bag().set("Initial", Value::of_arg(call[1]));
        reply->bag().set("DateTime", Value::of_arg(call[2]));
        // This number is the whole link to the comment. It is set before the insertion, so the
        // reply enters the tree already tied to it.
        reply->bag().set("ParentId", Value::of_int(comment->id()));
        // Setting the reply's text runs callbacks: the comment and the reply
        // it goes after must still be in the paragraph.
        if (!set_comment_text(reply, text_of(call[3].str)) || !still_child(comment, *paragraph, "comment") ||
            !still_child(after, *paragraph, "reply before the new one") ||
            !insert_child(paragraph, reply, after->next_sibling())) {
            return neutral(call);
        }
        return handle_result(reply);
    }};

bool remove_node(const NodePtr& node) {
    // The local pointer holds the parent during the removal. A node without a parent counts as
    // removed.
    CompositePtr parent = node->parent();
    return !parent || remove_child(parent, node);
}

const Impls comment_remove_reply{{"Comment::call_000_RemoveReply"}, [](const Call& call) {
                                     auto comment = self_comment(call);
                                     CommentPtr reply;
                                     if (!comment || !arg_as<CommentNode>(call[0], reply, kCommentName)) {
                                         return void_result();
                                     }
                                     if (!reply) {
                                         raise_null_argument("reply");
                                         return void_result();
                                     }
                                     // A comment that does not answer this one is left where it
                                     // is, without an exception.
                                     if (is_reply_to(*reply, *comment)) remove_node(reply);
                                     return void_result();
                                 }};

const Impls comment_remove_all_replies{{"Comment::call_000_RemoveAllReplies"}, [](const Call& call) {
                                           auto comment = self_comment(call);
                                           DocumentPtr doc = comment ? comment->document() : nullptr;
                                           if (!doc) return void_result();
                                           // Each is removed while it is still a reply to the comment.
                                           ListedNodes replies;
                                           // The replies are listed before the first removal,
                                           // because each removal changes the index they are found
                                           // through.
                                           for (const CommentPtr& r : replies_of(comment)) replies.add(r);
                                           replies.remove_all(Region(*doc,
                                                                     [&](const Node& n) {
                                                                         // The cast needs no check of the type, as the list
                                                                         // was filled from CommentPtr alone. The tree test
                                                                         // comes first and drops a reply that an earlier
                                                                         // removal or its callbacks already took out.
                                                                         return in_tree(n, *doc) &&
                                                                                is_reply_to(static_cast<const CommentNode&>(n),
                                                                                            *comment);
                                                                     }),
                                                              "reply");
                                           return void_result();
                                       }};

const Impls comment_ancestor{{"Comment::get_Ancestor"}, [](const Call& call) {
                                 auto comment = self_comment(call);
                                 if (!comment) return neutral(call);
                                 // A comment that answers none yields a null handle and no
                                 // exception.
                                 if (comment->parent_id() < 0) return handle_result(nullptr);
                                 const auto answered = comments_numbered(comment->document(), kById,
                                                                         comment->parent_id(), *comment);
                                 // Gives the comment answered directly, not the top of the thread:
                                 // for a reply to a reply it is the middle one. If two comments
                                 // share the Id, the first in document order wins; if none has it,
                                 // the result is null.
                                 return handle_result(answered.empty() ? nullptr : answered.front());
                             }};

const Impls comment_replies{{"Comment::get_Replies"}, [](const Call& call) {
                                auto comment = self_comment(call);
                                if (!comment) return neutral(call);
                                DocumentPtr doc = comment->document();
                                // A comment without a document serves as its own root, so the
                                // property still returns a view.
                                CompositePtr root = doc ? CompositePtr(doc) : CompositePtr(comment);
                                return handle_result(std::make_shared<RepliesView>(comment, std::move(root)));
                            }};

const Impls comments_item{{"CommentCollection::btp_SqGetItem"}, [](const Call& call) {
                              return self_model<NodeListObject>(call) ? node_list_item(call) : neutral(call);
                          }};

// ---- the marks of commented text -------------------------------------------------------------------

Result new_range_mark(const Call& call, const char* type_name, int32_t node_type) {
    DocumentPtr doc;
    if (!comment_document(call, doc)) return neutral(call);
    auto mark = std::make_shared<MarkerNode>(type_name, node_type, doc, u"");
    // The number is the sole tie between a mark and its comment, and it is stored as given, with
    // no lookup of a comment with that Id.
    mark->bag().set("Id", Value::of_int(call[1].i32));
    return handle_result(mark);
}

const Impls range_start_ctor{{"CommentRangeStart::ctor_000_CommentRangeStart"}, [](const Call& call) {
                                 return new_range_mark(call, kCommentRangeStartName, kNodeCommentRangeStart);
                             }};

const Impls range_end_ctor{{"CommentRangeEnd::ctor_000_CommentRangeEnd"}, [](const Call& call) {
                               return new_range_mark(call, kCommentRangeEndName, kNodeCommentRangeEnd);
                           }};

const Impls range_mark_node_type{{"CommentRangeStart::get_NodeType", "CommentRangeEnd::get_NodeType"},
                                 [](const Call& call) {
                                     auto n = self_model<Node>(call);
                                     // One implementation can serve both types because each mark
                                     // carries the node type that new_range_mark gave it.
                                     return n ? int_result(n->node_type()) : neutral(call);
                                 }};

}  // namespace

}  // namespace standin::interop::model
