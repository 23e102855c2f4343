// The members of the node classes and node collections, and the generic
// enumerable and enumerator classes over nodes. A member is registered on
// every class that declares it (members are per class); objects that the
// model does not implement as nodes answer neutrally.

#include <algorithm>

#include "collections.h"
#include "model/entries.h"
#include "model/items.h"
#include "model/node_index.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

// Answers calls to the members of nodes and node collections by binding "Class::member" names to
// handlers through constant Impls objects. A handler resolves self with self_model, returns a
// neutral or void result when self is not of the type it needs, converts its arguments, then reads
// the node tree or changes it through shared helpers such as insert_child and take_child. Those
// edits can run callbacks that alter the tree, so multi-step changes work from copied lists and
// check positions again between steps. Enumeration sits apart: get_enumerator copies the items
// into an EnumeratorObject, and move_next hands them out one handle per call.
constexpr const char* kNodeCollectionName = "Ardvel.Inkmere.NodeCollection";
constexpr const char* kParagraphCollectionName = "Ardvel.Inkmere.ParagraphCollection";
constexpr const char* kRunCollectionName = "Ardvel.Inkmere.RunCollection";
constexpr const char* kNodeEnumeratorName = "System.Collections.Generic.IEnumerator`1[Ardvel.Inkmere.Node]";
// The one format value that call_000_ToString accepts; any other raises NotSupportedException
// before text is built.
constexpr int32_t kSaveFormatText = 70;

// False means the argument could not be taken as a Node, and callers then return without raising
// anything themselves. A null argument can come through as true with an empty out, so a caller
// that dereferences the node tests it separately.
bool arg_node(const Call& call, std::size_t i, NodePtr& out) { return arg_as<Node>(call[i], out, kNodeName); }

Result node_or_null(const NodePtr& node) { return handle_result(node); }

// The document a new node is made by: the constructor's doc argument.
bool constructor_document(const Call& call, DocumentPtr& doc) {
    // Read as a plain object first, so that null and an object of the wrong class can be told
    // apart: null raises the null-argument exception for "doc", while another class raises
    // InvalidCastException with its own type name in the message. After false, the constructors
    // return neutral and build nothing.
    ObjectPtr object;
    if (!arg_object(call[0], object)) return false;
    if (!object) {
        raise_null_argument("doc");
        return false;
    }
    doc = std::dynamic_pointer_cast<DocumentNode>(object);
    if (!doc) {
        raise("System.InvalidCastException",
              "Unable to cast object of type '" + object->type_name() + "' to type 'Ardvel.Inkmere.DocumentBase'.");
        return false;
    }
    return true;
}

// Backs the As... members, with T as the class asked for. The cast of an empty pointer is empty
// too, so a self that is no node and a node of another class both take the null path through
// handle_result. On success the result is the same node, not a copy.
template <typename T>
Result as_cast(const Call& call) {
    auto n = self_model<Node>(call);
    return handle_result(std::dynamic_pointer_cast<T>(n));
}

// Copies of the nodes of the source section's body, put at the end or the
// start of this section's body.
bool copy_content(const Call& call, bool at_start) {
    // False stops the work where it stands: copies already inserted stay in the body, as nothing
    // here takes them out again.
    auto section = self_model<Section>(call);
    if (!section) return false;
    std::shared_ptr<Section> source;
    if (!arg_as<Section>(call[0], source, kSectionName)) return false;
    if (!source) {
        raise_null_argument("sourceSection");
        return false;
    }
    // Has to come before the body is read, because a section may have no body until this call
    // gives it one. It also comes before the source's body is looked at, so the target gets its
    // minimum even when there turns out to be nothing to copy.
    if (!ensure_minimum(section)) return false;
    auto body = section->body();  // there: ensure_minimum checks after its callbacks
    auto source_body = source->body();
    // A source section without a body is an empty source, not an error.
    if (!source_body) return true;
    const std::vector<NodePtr> nodes = source_body->children().snapshot();  // the source may be the target
    // Chosen once, before the first copy goes in, so that the copies keep their source order. With
    // A and B copied to the start of a body holding X, both go in front of X: first A X, then A B
    // X. Taking the front anew for each copy would give B A X. Null means the end, so appending
    // gives X A B.
    NodePtr before = at_start && !body->children().empty() ? body->children().front() : nullptr;
    // Each copy is of a node still in the source's body, as the insertions' callbacks leave it.
    for (const NodePtr& n : nodes) {
        // The copy is made for the target section's document, which may differ from the source's.
        // After the insertion the step goes on only if the body still hangs in the section and the
        // chosen place still hangs in the body, since the next copy depends on both.
        const bool went_on = step_on(found_as(*n, *source_body, n->parent() == source_body), "source section's node", [&] {
            return insert_child(body, n->clone(true, section->document()), before) &&
                   still_child(body, *section, "section's body") && still_child(before, *body, "body's first node");
        });
        if (!went_on) return false;
    }
    return true;
}

std::shared_ptr<NodeListObject> self_list(const Call& call) { return self_model<NodeListObject>(call); }

// Checks an index against a list of the given size and raises the exception itself, so callers
// just return on false. With size 3, removal accepts 0 to 2, and insertion, which passes
// inclusive, also accepts 3 for the place after the last node. The sign is tested before the cast,
// because a negative value cast to size_t would become a huge positive one.
bool check_index(int32_t index, std::size_t size, bool inclusive) {
    if (index >= 0 &&
        (static_cast<std::size_t>(index) < size || (inclusive && static_cast<std::size_t>(index) == size))) {
        return true;
    }
    raise_index_out_of_range();
    return false;
}

// The array gets its own elements, one for each node in list order, so nodes added to or removed
// from the tree later do not change which nodes it holds. The nodes themselves are shared, not
// cloned.
Result array_of(const std::vector<NodePtr>& nodes) {
    auto array = std::make_shared<Collection>("System.Array");
    array->items.reserve(nodes.size());
    for (const NodePtr& n : nodes) array->items.push_back(Element::of_object(n));
    return handle_result(std::move(array));
}

// The model has no pages: no blank page is removed, and the list of the
// removed pages' numbers is empty.
const Impls remove_blank_pages{{"Document::call_000_RemoveBlankPages"}, [](const Call&) {
                                   return handle_result(
                                       std::make_shared<Collection>("System.Collections.Generic.List`1[System.Int32]"));
                               }};

// ---- Node --------------------------------------------------------------------------------

const Impls node_type{{"Node::get_NodeType", "Document::get_NodeType", "Section::get_NodeType", "Body::get_NodeType",
                       "Paragraph::get_NodeType", "Run::get_NodeType"},
                      [](const Call& call) {
                          auto n = self_model<Node>(call);
                          return n ? int_result(n->node_type()) : neutral(call);
                      }};

// A node without a parent is a valid case and gives a null handle; the neutral answer is for a
// self that is no node. The sibling members keep the same distinction.
const Impls parent_node{{"Node::get_ParentNode"}, [](const Call& call) {
                            auto n = self_model<Node>(call);
                            return n ? node_or_null(n->parent()) : neutral(call);
                        }};

const Impls document{{"Node::get_Document", "DocumentBase::get_Document"}, [](const Call& call) {
                         auto n = self_model<Node>(call);
                         return n ? handle_result(n->document()) : neutral(call);
                     }};

const Impls previous_sibling{{"Node::get_PreviousSibling"}, [](const Call& call) {
                                 auto n = self_model<Node>(call);
                                 return n ? node_or_null(n->previous_sibling()) : neutral(call);
                             }};

const Impls next_sibling{{"Node::get_NextSibling"}, [](const Call& call) {
                             auto n = self_model<Node>(call);
                             return n ? node_or_null(n->next_sibling()) : neutral(call);
                         }};

const Impls is_composite{{"Node::get_IsComposite", "CompositeNode::get_IsComposite"}, [](const Call& call) {
                             auto n = self_model<Node>(call);
                             return n ? int_result(n->is_composite() ? 1 : 0) : neutral(call);
                         }};

const Impls get_text{{"Node::call_000_GetText", "CompositeNode::call_000_GetText", "Paragraph::call_000_GetText",
                      "Run::call_000_GetText"},
                     [](const Call& call) {
                         auto n = self_model<Node>(call);
                         return n ? text_result(n->text()) : neutral(call);
                     }};

const Impls remove_member{{"Node::call_000_Remove"}, [](const Call& call) {
                              auto n = self_model<Node>(call);
                              if (n) {
                                  // A node without a parent is already out of the tree, so the
                                  // call does nothing. The local parent pointer keeps the parent
                                  // alive while remove_child works on it.
                                  if (CompositePtr parent = n->parent()) remove_child(parent, n);
                              }
                              return void_result();
                          }};

const Impls clone{{"Node::call_000_Clone"}, [](const Call& call) {
                      auto n = self_model<Node>(call);
                      if (!n) return neutral(call);
                      // Any nonzero argument asks for a deep copy. The copy is made for the node's
                      // own document but is not inserted by this member; the caller has to place
                      // it.
                      return handle_result(n->clone(call[0].i32 != 0, n->document()));
                  }};

// These overloads take no flag, so the copy is always deep.
const Impls clone_whole{{"Section::call_000_Clone", "Document::call_000_Clone"}, [](const Call& call) {
                            auto n = self_model<Node>(call);
                            return n ? handle_result(n->clone(true, n->document())) : neutral(call);
                        }};

const Impls ancestor_by_type{{"Node::call_000_GetAncestor"}, [](const Call& call) {
                                 auto n = self_model<Node>(call);
                                 if (!n) return neutral(call);
                                 ObjectPtr object;
                                 if (!arg_object(call[0], object)) return neutral(call);
                                 // The cast leaves type empty both for a null argument and for an
                                 // object that is not a TypeObject, so both end in the
                                 // null-argument exception.
                                 auto type = std::dynamic_pointer_cast<TypeObject>(object);
                                 if (!type) {
                                     raise_null_argument("ancestorType");
                                     return neutral(call);
                                 }
                                 // A type known to the class table is compared through
                                 // net_type_is, with its class entry as the target. A name the
                                 // table does not know leaves target null, and then an ancestor
                                 // matches only if its type name equals the described name
                                 // exactly.
                                 const ClassInfo* target = class_of_net_name(type->described().c_str());
                                 return handle_result(ancestor_of(*n, [&](const CompositeNode& p) {
                                     return target != nullptr ? net_type_is(p.type_name().c_str(), *target)
                                                              : p.type_name() == type->described();
                                 }));
                             }};

const Impls ancestor_by_node_type{
    {"Node::call_001_GetAncestor"}, [](const Call& call) {
        auto n = self_model<Node>(call);
        if (!n) return neutral(call);
        // Ancestors are matched by plain equality of the type number; no value gets special
        // treatment here.
        const int32_t wanted = call[0].i32;
        return handle_result(ancestor_of(*n, [&](const CompositeNode& p) { return p.node_type() == wanted; }));
    }};

const Impls to_string_format{{"Node::call_000_ToString"}, [](const Call& call) {
                                 auto n = self_model<Node>(call);
                                 if (!n) return neutral(call);
                                 if (call[0].i32 != kSaveFormatText) {
                                     raise("System.NotSupportedException",
                                           "The stand-in document model writes plain text only (SaveFormat.TEXT).");
                                     return neutral(call);
                                 }
                                 return text_result(plain_text(*n));
                             }};

const Impls to_string_options{
    {"Node::call_001_ToString"}, [](const Call& call) {
        auto n = self_model<Node>(call);
        if (!n) return neutral(call);
        ObjectPtr options;
        if (!arg_object(call[0], options)) return neutral(call);
        if (!options) {
            raise_null_argument("saveOptions");
            return neutral(call);
        }
        // Options are recognised by their exact type name. What is set inside them has no effect
        // on the text, as plain_text is given the node alone.
        if (options->type_name() != "Ardvel.Inkmere.Saving.TxtSaveOptions") {
            raise("System.NotSupportedException",
                  "The stand-in document model writes plain text only, not with " + options->type_name() + ".");
            return neutral(call);
        }
        return text_result(plain_text(*n));
    }};

// One handler serves both directions and tells them apart by the member name. Any name other than
// call_000_NextPreOrder is taken as the backward walk, so a further name registered here would
// walk backwards. A null root is passed on as a null pointer; otherwise the local root keeps the
// node alive while the walk uses the raw pointer.
const Impls pre_order{
    {"Node::call_000_NextPreOrder", "Node::call_000_PreviousPreOrder"}, [](const Call& call) {
        auto n = self_model<Node>(call);
        if (!n) return neutral(call);
        NodePtr root;
        if (!arg_node(call, 0, root)) return neutral(call);
        const bool next = std::string_view(call.member.name) == "call_000_NextPreOrder";
        return handle_result(next ? next_pre_order(n, root.get()) : previous_pre_order(n, root.get()));
    }};

const Impls node_type_to_string{{"Node::call_000_NodeTypeToString"}, [](const Call& call) {
                                    // Reads no self, since the number to be named is the argument.
                                    // A null name marks a number that has no node type and becomes
                                    // the out-of-range exception.
                                    const char* name = node_type_name(call[0].i32);
                                    if (name == nullptr) {
                                        raise("System.ArgumentOutOfRangeException",
                                              "Specified argument was out of the range of valid values. (Parameter "
                                              "'nodeType')");
                                        return neutral(call);
                                    }
                                    return text_result(utf16_of_ascii(name));
                                }};

// The classes overlap, so one node can answer several of these: a document passes both
// AsCompositeNode and AsDocument, as DocumentNode is itself a composite. A null result therefore
// says only that this one cast does not fit.
const Impls as_composite{{"Node::call_000_AsCompositeNode"}, as_cast<CompositeNode>};
const Impls as_run{{"Node::call_000_AsRun"}, as_cast<Run>};
const Impls as_paragraph{{"Node::call_000_AsParagraph"}, as_cast<Paragraph>};
const Impls as_section{{"Node::call_000_AsSection"}, as_cast<Section>};
const Impls as_body{{"Node::call_000_AsBody"}, as_cast<Body>};
const Impls as_document{{"Node::call_000_AsDocument"}, as_cast<DocumentNode>};

// ---- CompositeNode ------------------------------------------------------------------------

const Impls has_child_nodes{{"CompositeNode::get_HasChildNodes"}, [](const Call& call) {
                                auto n = self_model<CompositeNode>(call);
                                return n ? int_result(n->children().empty() ? 0 : 1) : neutral(call);
                            }};

const Impls first_child{{"CompositeNode::get_FirstChild"}, [](const Call& call) {
                            auto n = self_model<CompositeNode>(call);
                            if (!n) return neutral(call);
                            // The emptiness test guards front(), which needs at least one child. A
                            // composite without children gives null.
                            return node_or_null(n->children().empty() ? nullptr : n->children().front());
                        }};

const Impls last_child{{"CompositeNode::get_LastChild"}, [](const Call& call) {
                           auto n = self_model<CompositeNode>(call);
                           if (!n) return neutral(call);
                           return node_or_null(n->children().empty() ? nullptr : n->children().back());
                       }};

const Impls child_count{{"CompositeNode::get_Count"}, [](const Call& call) {
                            auto n = self_model<CompositeNode>(call);
                            return n ? int_result(static_cast<int32_t>(n->children().size())) : neutral(call);
                        }};

const Impls child_nodes{
    {"CompositeNode::call_000_GetChildNodes", "IStructuredDocumentTag::call_000_GetChildNodes"}, [](const Call& call) {
        auto n = self_model<CompositeNode>(call);
        if (!n) return neutral(call);
        // The list is built from the node, the type wanted and the deep flag, not from a copy of
        // the children. Each call makes a new list object.
        return handle_result(std::make_shared<NodeListObject>(kNodeCollectionName, n, call[0].i32, call[1].i32 != 0));
    }};

// The child (or descendant) of a type at an index, negative from the end
// as the library counts; null outside. Descendants of a type come from the
// document's index, the others from the node's kept view.
NodePtr child_at(const CompositeNode& n, int32_t node_type, int64_t index, bool deep) {
    if (deep && node_type != kNodeAny) {
        const IndexedNodes below(n, node_type);
        // The index can list n itself as its first entry when n is of the wanted type. That entry
        // is skipped by shifting positions by one. With entries n, a, b, self is 1 and size is 2:
        // index 0 reads entry 1, which is a, and index -1 becomes 1 and reads entry 2, which is b.
        const std::size_t self = below.size() != 0 && below.at(0).get() == &n ? 1 : 0;  // n is no descendant of its own
        const auto size = static_cast<int64_t>(below.size() - self);
        // The index is 64 bits wide, so adding the size to any 32-bit argument cannot overflow. An
        // index still negative afterwards lies before the first node: with size 2, -3 becomes -1
        // and gives null.
        if (index < 0) index += size;
        return index < 0 || index >= size ? nullptr : below.at(static_cast<std::size_t>(index) + self);
    }
    const NodeListObject& view = n.kept_view(node_type, deep);
    // The view is counted only for a negative index. A positive one past the end is left to at(),
    // whose empty answer node_list_item relies on in the same way.
    if (index < 0) index += static_cast<int64_t>(view.count());
    return index < 0 ? nullptr : view.at(static_cast<std::size_t>(index));
}

const Impls child{{"CompositeNode::call_000_GetChild"}, [](const Call& call) {
                      auto n = self_model<CompositeNode>(call);
                      return n ? node_or_null(child_at(*n, call[0].i32, call[1].i32, call[2].i32 != 0)) : neutral(call);
                  }};

// append_child, prepend_child, insert_after, insert_before: the new child
// and where it goes.
Result insert(const Call& call, NodePtr (*before_of)(const CompositeNode&, const NodePtr& ref), bool has_ref) {
    // before_of turns the parent and the reference node into the node that the child goes in front
    // of, with null for the end. That one rule lets the four members share the argument checks and
    // the insertion. It is a plain function pointer, so the lambdas passed in cannot capture
    // anything and get all they need as parameters.
    auto n = self_model<CompositeNode>(call);
    if (!n) return neutral(call);
    NodePtr child, ref;
    if (!arg_node(call, 0, child)) return neutral(call);
    if (has_ref) {
        if (!arg_node(call, 1, ref)) return neutral(call);
        // The reference must be a direct child of this node; a deeper descendant is refused too. A
        // null reference passes, and before_of decides what it means. The test comes before
        // before_of runs, because InsertAfter takes the reference's next sibling, which would be a
        // place under another parent if this test were missing.
        if (ref && ref->parent() != n) {
            raise_argument("The reference node is not a child of this node.");
            return neutral(call);
        }
    }
    if (!insert_child(n, child, before_of(*n, ref))) return neutral(call);
    // The handle is for the node that was passed in, not for a copy.
    return handle_result(child);
}

const Impls append_child{{"CompositeNode::call_000_AppendChild"}, [](const Call& call) {
                             return insert(
                                 call, [](const CompositeNode&, const NodePtr&) { return NodePtr(); }, false);
                         }};

const Impls prepend_child{{"CompositeNode::call_000_PrependChild"}, [](const Call& call) {
                              return insert(
                                  call,
                                  [](const CompositeNode& p, const NodePtr&) {
                                      return p.children().empty() ? NodePtr() : p.children().front();
                                  },
                                  false);
                          }};

const Impls insert_after{{"CompositeNode::call_000_InsertAfter"}, [](const Call& call) {
                             return insert(
                                 call,
                                 [](const CompositeNode& p, const NodePtr& ref) {
                                     // With children A and B, a null reference puts the new child
                                     // before A, at the start. A reference of A puts it before B,
                                     // and a reference of B has no next sibling, so null sends the
                                     // child to the end.
                                     if (!ref) return p.children().empty() ? NodePtr() : p.children().front();
                                     return ref->next_sibling();
                                 },
                                 true);
                         }};

const Impls insert_before{{"CompositeNode::call_000_InsertBefore"}, [](const Call& call) {
                              // The reference is itself the place, so a null reference means the
                              // end here, the opposite of InsertAfter, where it means the start.
                              return insert(
                                  call, [](const CompositeNode&, const NodePtr& ref) { return ref; }, true);
                          }};

const Impls remove_child_member{{"CompositeNode::call_000_RemoveChild"}, [](const Call& call) {
                                    auto n = self_model<CompositeNode>(call);
                                    if (!n) return neutral(call);
                                    NodePtr child;
                                    // The conversion must succeed before the removal is tried, and
                                    // a failure of either gives the neutral result. On success the
                                    // removed node is returned, so the caller can insert it
                                    // elsewhere.
                                    if (!arg_node(call, 0, child) || !remove_child(n, child)) return neutral(call);
                                    return handle_result(child);
                                }};

const Impls remove_all{{"CompositeNode::call_000_RemoveAllChildren"}, [](const Call& call) {
                           if (auto n = self_model<CompositeNode>(call)) remove_all_children(n);
                           return void_result();
                       }};

const Impls index_of{{"CompositeNode::call_000_IndexOf"}, [](const Call& call) {
                         auto n = self_model<CompositeNode>(call);
                         if (!n) return neutral(call);
                         NodePtr child;
                         if (!arg_node(call, 0, child)) return neutral(call);
                         // A null child gives -1 here, because index_of takes a reference and the
                         // pointer must not be dereferenced when empty.
                         return int_result(child ? n->index_of(*child) : -1);
                     }};

// ---- stories, bodies, sections --------------------------------------------------------------

// The members of Story and InlineStory, on any story of the model.
std::shared_ptr<StoryNode> self_story(const Call& call) { return self_model<StoryNode>(call); }

const Impls story_type{{"Story::get_StoryType", "InlineStory::get_StoryType"}, [](const Call& call) {
                           auto story = self_story(call);
                           return story ? int_result(story->story_type()) : neutral(call);
                       }};

const Impls first_paragraph{{"Story::get_FirstParagraph", "InlineStory::get_FirstParagraph"}, [](const Call& call) {
                                auto story = self_story(call);
                                if (!story) return neutral(call);
                                // The false keeps the search to the story's own children, as it
                                // does for the last paragraph and the paragraph list below; a
                                // paragraph nested deeper in the story is not considered.
                                return node_or_null(story->first_node(kNodeParagraph, false));
                            }};

const Impls last_paragraph{{"Story::get_LastParagraph", "InlineStory::get_LastParagraph"}, [](const Call& call) {
                               auto story = self_story(call);
                               if (!story) return neutral(call);
                               return node_or_null(story->last_node(kNodeParagraph, false));
                           }};

const Impls paragraphs{
    {"Story::get_Paragraphs", "InlineStory::get_Paragraphs"}, [](const Call& call) {
        auto story = self_story(call);
        if (!story) return neutral(call);
        return handle_result(
            std::make_shared<NodeListObject>(kParagraphCollectionName, story, kNodeParagraph, false));
    }};

const Impls append_paragraph{
    {"Story::call_000_AppendParagraph"}, [](const Call& call) {
        auto story = self_story(call);
        if (!story) return neutral(call);
        auto paragraph = std::make_shared<Paragraph>(story->document());
        const std::u16string text = text_of(call[0].str);
        // The run goes into the paragraph while the paragraph is still outside the story. If that
        // insertion fails, the story has not been touched, and if it succeeds, the story receives
        // the paragraph with its text in one insertion. An empty text makes a paragraph without a
        // run.
        if (!text.empty() && !insert_child(paragraph, std::make_shared<Run>(story->document(), text), nullptr)) {
            return neutral(call);
        }
        if (!insert_child(story, paragraph, nullptr)) return neutral(call);
        return handle_result(paragraph);
    }};

// The new node knows its document but has no place in it; the caller inserts it. When the document
// argument is null or of another class, the exception is already raised and the neutral result
// only fills the return. The other constructors work alike.
const Impls body_ctor{{"Body::ctor_000_Body"}, [](const Call& call) {
                          DocumentPtr doc;
                          return constructor_document(call, doc) ? handle_result(std::make_shared<Body>(doc))
                                                                 : neutral(call);
                      }};

const Impls parent_section{{"Body::get_ParentSection", "Paragraph::get_ParentSection"}, [](const Call& call) {
                               auto n = self_model<Node>(call);
                               return n ? handle_result(ancestor_as<Section>(*n)) : neutral(call);
                           }};

const Impls ensure_minimum_member{
    {"Body::call_000_EnsureMinimum", "Section::call_000_EnsureMinimum", "Document::call_000_EnsureMinimum",
     "InlineStory::call_000_EnsureMinimum"},
    [](const Call& call) {
        // One handler serves the four classes, since self need only be a composite. The outcome of
        // ensure_minimum is not reported, as the member returns nothing.
        if (auto n = self_model<CompositeNode>(call)) ensure_minimum(n);
        return void_result();
    }};

const Impls section_ctor{{"Section::ctor_000_Section"}, [](const Call& call) {
                             DocumentPtr doc;
                             return constructor_document(call, doc) ? handle_result(std::make_shared<Section>(doc))
                                                                    : neutral(call);
                         }};

const Impls section_body{{"Section::get_Body"}, [](const Call& call) {
                             auto section = self_model<Section>(call);
                             return section ? handle_result(section->body()) : neutral(call);
                         }};

const Impls clear_content{{"Section::call_000_ClearContent"}, [](const Call& call) {
                              auto section = self_model<Section>(call);
                              if (!section) return neutral(call);
                              // Emptying comes first and the minimum is restored after it; the
                              // other way round, the content just added would be removed again. A
                              // failed removal ends the call before anything is added. A section
                              // without a body skips the removal and goes straight to
                              // ensure_minimum.
                              if (auto body = section->body(); body && !remove_all_children(body)) return void_result();
                              ensure_minimum(section);
                              return void_result();
                          }};

const Impls append_content{{"Section::call_000_AppendContent"}, [](const Call& call) {
                               // The result is dropped because the member returns nothing, here
                               // and in PrependContent.
                               copy_content(call, false);
                               return void_result();
                           }};

const Impls prepend_content{{"Section::call_000_PrependContent"}, [](const Call& call) {
                                copy_content(call, true);
                                return void_result();
                            }};

// ---- paragraphs and runs --------------------------------------------------------------------

const Impls paragraph_ctor{{"Paragraph::ctor_000_Paragraph"}, [](const Call& call) {
                               DocumentPtr doc;
                               return constructor_document(call, doc) ? handle_result(std::make_shared<Paragraph>(doc))
                                                                      : neutral(call);
                           }};

const Impls parent_story{{"Paragraph::get_ParentStory"}, [](const Call& call) {
                             auto n = self_model<Node>(call);
                             return n ? handle_result(story_of(*n)) : neutral(call);
                         }};

const Impls runs{{"Paragraph::get_Runs"}, [](const Call& call) {
                     auto p = self_model<Paragraph>(call);
                     if (!p) return neutral(call);
                     return handle_result(std::make_shared<NodeListObject>(kRunCollectionName, p, kNodeRun, false));
                 }};

const Impls paragraph_format{{"Paragraph::get_ParagraphFormat"}, [](const Call& call) {
                                 auto p = self_model<Paragraph>(call);
                                 // Each read makes a new view object over the paragraph's format,
                                 // so two reads give two different objects. The fonts below are
                                 // handed out in the same way.
                                 return p ? handle_result(std::make_shared<BagView>(kParagraphFormatName, p->format()))
                                          : neutral(call);
                             }};

const Impls break_font{{"Paragraph::get_ParagraphBreakFont"}, [](const Call& call) {
                           auto p = self_model<Paragraph>(call);
                           return p ? handle_result(std::make_shared<BagView>(kFontName, p->break_font()))
                                    : neutral(call);
                       }};

// The last paragraph of its section's body; of the whole document.
const Impls end_of{{"Paragraph::get_IsEndOfSection", "Paragraph::get_IsEndOfDocument"}, [](const Call& call) {
                       auto p = self_model<Paragraph>(call);
                       if (!p) return neutral(call);
                       const bool whole = std::string_view(call.member.name) == "get_IsEndOfDocument";
                       // The search starts from the document or the enclosing Section node and
                       // goes deep, so nested paragraphs count. A paragraph outside any section
                       // has no scope and answers 0. The comparison is by identity: one that
                       // merely looks the same as the last paragraph does not match.
                       CompositePtr scope =
                           whole ? CompositePtr(p->document()) : CompositePtr(ancestor_as<Section>(*p));
                       if (!scope) return int_result(0);
                       return int_result(scope->last_node(kNodeParagraph, true) == p ? 1 : 0);
                   }};

// Adjacent runs with equal formatting become one; the number of joins.
const Impls join_runs{{"Paragraph::call_000_JoinRunsWithSameFormatting"}, [](const Call& call) {
                          auto p = self_model<Paragraph>(call);
                          if (!p) return neutral(call);
                          int32_t joined = 0;
                          // Sizes are compared first because std::equal is given no end for b and
                          // would read past it if b held fewer entries. Entries are then compared
                          // pair by pair in iteration order, on both key and value.
                          const auto same = [](const PropertyBag& a, const PropertyBag& b) {
                              return a.values().size() == b.values().size() &&
                                     std::equal(a.values().begin(), a.values().end(), b.values().begin(),
                                                [](const auto& x, const auto& y) {
                                                    return x.first == y.first && x.second.equals(y.second);
                                                });
                          };
                          // The children at i - 1 and i, as the paragraph has them now: each
                          // removal's callbacks may change the paragraph. When only the removal
                          // changed it, they are the same left one and its new neighbour.
                          std::size_t i = 1;
                          NodePtr left = p->children().empty() ? nullptr : p->children().front();
                          NodePtr right = left ? left->next_sibling() : nullptr;
                          while (right) {
                              auto last = std::dynamic_pointer_cast<Run>(left);
                              auto run = std::dynamic_pointer_cast<Run>(right);
                              // A child that is no run, or a run with other formatting, ends the
                              // stretch: the pair moves on by one, and right becomes the left run
                              // that later ones may join.
                              if (!run || !last || !same(*run->formatting(), *last->formatting())) {
                                  ++i;
                                  left = std::move(right);
                                  right = left->next_sibling();
                                  continue;
                              }
                              // The run goes first, while it still follows the last one; its
                              // text, as the removal's callbacks leave it, joins only if this
                              // removal took it out.
                              const Region neighbours(*p, [&](const Node& n) {
                                  return n.parent() == p && n.previous_sibling() == last;
                              });
                              // Taken before the removal, so that the count afterwards shows
                              // whether anything besides this one removal edited the children.
                              const uint64_t edits = p->child_edits();
                              const Removal removal = take_child(p, run, "run", &neighbours);
                              // Joins made before the failure stay in place, and the result counts
                              // them.
                              if (removal == Removal::kFailed) return int_result(joined);
                              // A removal that neither failed nor took the run out leaves the text
                              // unjoined and uncounted, since appending it then would duplicate
                              // text that may still stand elsewhere.
                              if (removal == Removal::kRemoved) {
                                  last->append_text(run->text());
                                  ++joined;
                              }
                              // Exactly one more edit means the callbacks left the children alone,
                              // so left still stands at i - 1 and its next sibling is the next
                              // candidate. With any other count the pair is read again by index
                              // below.
                              if (removal == Removal::kRemoved && p->child_edits() == edits + 1) {
                                  right = left->next_sibling();
                                  continue;
                              }
                              left = p->children().at(i - 1);
                              right = p->children().at(i);
                          }
                          return int_result(joined);
                      }};

const Impls parent_paragraph{{"Inline::get_ParentParagraph"}, [](const Call& call) {
                                 auto n = self_model<Node>(call);
                                 // Null when the parent is missing or is something other than a
                                 // paragraph.
                                 return n ? handle_result(std::dynamic_pointer_cast<Paragraph>(n->parent()))
                                          : neutral(call);
                             }};

const Impls inline_font{{"Inline::get_Font"}, [](const Call& call) {
                            // Registered for Inline, but the formatting is taken from a Run; any
                            // other inline object gets the neutral answer.
                            auto run = self_model<Run>(call);
                            return run ? handle_result(std::make_shared<BagView>(kFontName, run->formatting()))
                                       : neutral(call);
                        }};

const Impls run_ctor{{"Run::ctor_000_Run", "Run::ctor_001_Run"}, [](const Call& call) {
                         DocumentPtr doc;
                         if (!constructor_document(call, doc)) return neutral(call);
                         // Both constructors share this handler, and the argument count tells them
                         // apart. The count must be tested before call[1] is read, since the
                         // shorter form has no second argument; its run starts with empty text.
                         return handle_result(std::make_shared<Run>(doc, call.count > 1 ? text_of(call[1].str) : u""));
                     }};

const Impls run_text{{"Run::get_Text"}, [](const Call& call) {
                         auto run = self_model<Run>(call);
                         return run ? text_result(run->text()) : neutral(call);
                     }};

const Impls set_run_text{{"Run::set_Text"}, [](const Call& call) {
                             if (auto run = self_model<Run>(call)) run->set_text(text_of(call[0].str));
                             return void_result();
                         }};

const Impls font_clear{{"Font::call_000_ClearFormatting", "ParagraphFormat::call_000_ClearFormatting"},
                       [](const Call& call) {
                           // Self is taken as a general ModelObject, so the same handler serves
                           // fonts and paragraph formats. An object whose properties() is null has
                           // no bag to clear, and the call does nothing.
                           if (auto view = self_model<ModelObject>(call)) {
                               if (PropertyBag* bag = view->properties()) bag->clear();
                           }
                           return void_result();
                       }};

// ---- node collections ----------------------------------------------------------------------------

const Impls list_count{{"NodeCollection::get_Count"}, [](const Call& call) {
                           auto list = self_list(call);
                           return list ? int_result(static_cast<int32_t>(list->count())) : neutral(call);
                       }};

const Impls list_items{{"NodeCollection::btp_SqGetItem", "ParagraphCollection::btp_SqGetItem",
                        "RunCollection::btp_SqGetItem", "SectionCollection::btp_SqGetItem",
                        "HeaderFooterCollection::btp_SqGetItem", "BuildingBlockCollection::btp_SqGetItem"},
                       node_list_item};

const Impls list_add{{"NodeCollection::call_000_Add"}, [](const Call& call) {
                         auto list = self_list(call);
                         NodePtr node;
                         if (list && arg_node(call, 0, node)) list->add(node);
                         return void_result();
                     }};

const Impls list_insert{{"NodeCollection::call_000_Insert"}, [](const Call& call) {
                            auto list = self_list(call);
                            NodePtr node;
                            // The node is the second argument and the index the first. The node is
                            // converted first, so when both are bad it is the node that stops the
                            // call.
                            if (!list || !arg_node(call, 1, node)) return void_result();
                            const int32_t index = call[0].i32;
                            // Inclusive, so an index equal to the count is accepted and inserts
                            // after the last node.
                            if (!check_index(index, list->count(), true)) return void_result();
                            list->insert(static_cast<std::size_t>(index), node);
                            return void_result();
                        }};

const Impls list_remove{{"NodeCollection::call_000_Remove"}, [](const Call& call) {
                            auto list = self_list(call);
                            NodePtr node;
                            if (!list || !arg_node(call, 0, node) || !node) return void_result();
                            // A node outside the collection is left alone, even if it stands
                            // elsewhere in the same document; a null node also ends quietly.
                            if (list->contains(*node)) list->remove(node);
                            return void_result();
                        }};

const Impls list_remove_at{{"NodeCollection::call_000_RemoveAt"}, [](const Call& call) {
                               auto list = self_list(call);
                               if (!list) return void_result();
                               const int32_t index = call[0].i32;
                               if (check_index(index, list->count(), false)) {
                                   const auto at = static_cast<std::size_t>(index);
                                   // The index is turned into a node first, as the list removes by
                                   // node. The check above excludes the count itself, since there
                                   // is no node at that place.
                                   list->remove(list->at(at));
                               }
                               return void_result();
                           }};

const Impls list_clear{{"NodeCollection::call_000_Clear"}, [](const Call& call) {
                           if (auto list = self_list(call)) {
                               // All nodes are gathered before the first is removed, because
                               // removing one changes what the list holds and would disturb a walk
                               // over it. The region passed on asks the list itself whether a node
                               // still belongs to it.
                               ListedNodes nodes;
                               for (const NodePtr& node : list->items()) nodes.add(node);
                               nodes.remove_all(Region(*list->root(), [&](const Node& n) { return list->within(n); }),
                                                "collection's node");
                           }
                           return void_result();
                       }};

const Impls list_contains{{"NodeCollection::call_000_Contains", "NodeCollection::call_000_IndexOf"},
                          [](const Call& call) {
                              auto list = self_list(call);
                              NodePtr node;
                              if (!list || !arg_node(call, 0, node)) return neutral(call);
                              // The two members share their argument handling and differ in the
                              // answer: Contains gives 1 or 0, IndexOf the position or -1. For a
                              // null node these are 0 and -1, without asking the list.
                              if (std::string_view(call.member.name) == "call_000_Contains")
                                  return int_result(node && list->contains(*node) ? 1 : 0);
                              return int_result(node ? list->index_of(*node) : -1);
                          }};

const Impls list_to_array{{"NodeCollection::call_000_ToArray", "ParagraphCollection::call_000_ToArray",
                           "RunCollection::call_000_ToArray", "SectionCollection::call_000_ToArray",
                           "HeaderFooterCollection::call_000_ToArray", "BuildingBlockCollection::call_000_ToArray"},
                          [](const Call& call) {
                              auto list = self_list(call);
                              return list ? array_of(list->items()) : neutral(call);
                          }};

// ---- the generic enumerable and enumerator of nodes ------------------------------------------------

int32_t get_enumerator(NetHandle self, ObjectRef* out) noexcept {
    if (out == nullptr) return -1;
    *out = ObjectRef{c::kRefHandle, nullptr};
    // The function is noexcept, so an exception leaving it would end the process. One thrown while
    // the items are gathered or the enumerator is made is swallowed here; the value, cleared at
    // the start, is then still null, and the test after the block reports it as out of memory.
    try {
        ObjectPtr object = self_object(self);
        if (!object) return -1;
        // The enumerator gets its own vector of owning pointers, so edits to the tree during a
        // loop neither shift its position nor destroy a node it has yet to hand out. Nodes added
        // after this point do not appear in the loop.
        std::vector<ObjectPtr> items;
        // The kinds are tried in turn, and an object of none of them leaves items empty: the
        // caller still gets an enumerator, which ends at once, and the status 0.
        if (auto composite = std::dynamic_pointer_cast<CompositeNode>(object)) {
            items.assign(composite->children().begin(), composite->children().end());
        } else if (auto list = std::dynamic_pointer_cast<NodeListObject>(object)) {
            for (const NodePtr& n : list->items()) items.push_back(n);
        } else if (auto range = std::dynamic_pointer_cast<ItemList>(object)) {
            items = range->items();  // a range: the children of its node
        }
        out->value = new_handle(std::make_shared<EnumeratorObject>(kNodeEnumeratorName, std::move(items)));
    } catch (...) {
    }
    if (out->value == nullptr) {
        raise_out_of_memory();
        return -1;
    }
    return 0;
}

// Returns 0 with a handle to the next item in out, 1 with a null out when the items are used up,
// and -1 on failure. Out is cleared before self is looked up, so a failed call does not leave an
// old handle in it.
int32_t move_next(NetHandle self, NetHandle* out) noexcept {
    if (out == nullptr) return -1;
    *out = nullptr;
    ObjectPtr object = self_object(self);
    if (!object) return -1;
    auto enumerator = std::dynamic_pointer_cast<EnumeratorObject>(object);
    if (!enumerator) {
        raise_exception("System.InvalidCastException", "The object is not an enumerator.");
        return -1;
    }
    ObjectPtr item;
    // The end is tested before a handle is made, so a null handle after this point means that
    // making it failed, not that the items ran out.
    if (enumerator->move_next(item) != 0) return 1;
    *out = new_handle(std::move(item));
    if (*out == nullptr) {
        raise_out_of_memory();
        return -1;
    }
    return 0;
}

}  // namespace

// Serves the indexers of the node collections. The status travels in i32 and the node in
// out_handle. An index outside the list raises nothing here and is reported as
// kStatusIndexOutOfRange, unlike in the list members that use check_index.
Result node_list_item(const Call& call) {
    auto list = self_model<NodeListObject>(call);
    Result r;
    r.kind = ResultKind::kI32;
    if (!list) {
        // An object that is not a node list gets status 0 with no node set, the neutral answer for
        // this kind of call; a self that resolves to no object gives -1.
        r.i32 = self_object(call.self) ? 0 : -1;
        return r;
    }
    const int32_t index = call[0].i32;
    // A negative index is turned away before the cast, and one past the end comes back from the
    // list as null, so both reach the same status below.
    NodePtr node = index >= 0 ? list->at(static_cast<std::size_t>(index)) : nullptr;
    if (!node) {
        r.i32 = c::kStatusIndexOutOfRange;
        return r;
    }
    r.out_handle = new_handle(std::move(node));
    r.i32 = r.out_handle != nullptr ? 0 : -1;
    if (r.out_handle == nullptr) raise_out_of_memory();
    return r;
}

// Gives the function in the unnamed namespace above a name that other sources can link to. The
// next wrapper leads to the same move_next, so both names follow the same status rules.
int32_t enumerator_move_next_handle(NetHandle self, NetHandle* out) noexcept { return move_next(self, out); }
int32_t model_move_next(NetHandle self, NetHandle* out) noexcept { return move_next(self, out); }
int32_t node_get_enumerator(NetHandle self, ObjectRef* out) noexcept { return get_enumerator(self, out); }

}  // namespace standin::interop::model
