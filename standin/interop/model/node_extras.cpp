// More of the node tree: the casts of Node to the node classes that
// node_members.cpp does not cast itself, node selection by path (a minimal
// form: the descendants of one node type, by its .NET name) with the node
// list it gives, the importer of nodes between documents, and the node
// classes the model has no nodes of (special characters, sub-documents).

#include <string_view>

#include "model/items.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

// Adds members to the node classes: casts between node classes, selection by path, the node list
// that selection returns, and copying nodes between two documents. Each Impls constant registers
// its function under its "<Class>::<member>" keys when it is constructed, so nothing here calls
// these functions directly. They share one pattern: turn the handles into model objects, raise a
// .NET exception for a bad argument, then return a neutral result, which has no meaning once an
// exception is set. SelectNodes and SelectSingleNode both go through selection, and an importer
// keeps the two documents that ImportNode later checks and copies between.
constexpr const char* kNodeListName = "Ardvel.Inkmere.NodeList";
constexpr const char* kNodeImporterName = "Ardvel.Inkmere.NodeImporter";
// Only the message of a failed cast uses this name; the cast itself is to DocumentNode.
constexpr const char* kDocumentBaseName = "Ardvel.Inkmere.DocumentBase";
// An exclusive bound: the name search covers types 1 to 38.
constexpr int32_t kNodeTypeCount = 39;

// ---- casts ---------------------------------------------------------------------------------

// The node itself when its .NET class is the declared result class or
// derives from it, else a null reference.
const Impls as_class{{"Node::call_000_AsSubDocument", "Node::call_000_AsOfficeMath",
                      "Node::call_000_AsCommentRangeEnd", "Node::call_000_AsCommentRangeStart",
                      "Node::call_000_AsBuildingBlock", "Node::call_000_AsGlossaryDocument",
                      "Node::call_000_AsStructuredDocumentTagRangeEnd",
                      "Node::call_000_AsStructuredDocumentTagRangeStart", "Node::call_000_AsStructuredDocumentTag",
                      "Node::call_000_AsSmartTag", "Node::call_000_AsSpecialChar", "Node::call_000_AsFormField",
                      "Node::call_000_AsFieldEnd", "Node::call_000_AsFieldSeparator", "Node::call_000_AsFieldStart",
                      "Node::call_000_AsFootnote", "Node::call_000_AsComment", "Node::call_000_AsShape",
                      "Node::call_000_AsGroupShape", "Node::call_000_AsEditableRangeEnd",
                      "Node::call_000_AsEditableRangeStart", "Node::call_000_AsBookmarkEnd",
                      "Node::call_000_AsBookmarkStart", "Node::call_000_AsCell", "Node::call_000_AsRow",
                      "Node::call_000_AsTable", "Node::call_000_AsHeaderFooter"},
                     [](const Call& call) {
                         // One function serves every key because the target class comes from the
                         // called member's declared result, not from the key.
                         auto n = self_model<Node>(call);
                         const ClassInfo* target = call.member.result_class;
                         // The test goes by .NET class name, not by C++ type. A mismatch is an
                         // ordinary null result and raises nothing.
                         if (!n || target == nullptr || !net_type_is(n->type_name().c_str(), *target))
                             return handle_result(nullptr);
                         // A new handle to the same node, not a copy, so edits through either
                         // handle reach one object.
                         return handle_result(n);
                     }};

// ---- selection -----------------------------------------------------------------------------------

// The node type a path names: "Paragraph", "//Paragraph", "*" (every node);
// -1 for a path the model does not understand.
int32_t node_type_of_path(std::u16string_view path) {
    while (!path.empty() && path.front() == u'/') path.remove_prefix(1);
    // Leading slashes are already gone, so "/Paragraph", "//Paragraph" and "Paragraph" mean the
    // same.
    if (path == u"*" || path == u"node()") return kNodeAny;
    for (int32_t t = 1; t < kNodeTypeCount; ++t) {
        // The whole remaining path must equal a type name, case included. "//Body/Paragraph"
        // becomes "Body/Paragraph", matches no name and ends as -1.
        if (path == utf16_of_ascii(node_type_name(t))) return t;
    }
    return -1;
}

// The list a path selects under the node; null with an exception raised
// when the path is null.
std::shared_ptr<NodeListObject> selection(const Call& call, const CompositePtr& root) {
    // Tested before text_of, which turns a null string into "" and would hide the difference
    // between a null path and an empty one.
    if (is_null(call[0].str)) {
        raise_null_argument("xpath");
        return nullptr;
    }
    // A path that is not understood raises nothing: its -1 is replaced by 38 below, so the caller
    // still gets a list, an empty one.
    const int32_t type = node_type_of_path(text_of(call[0].str));
    // A type that no node has selects nothing: NULL (38) is such a type.
    return std::make_shared<NodeListObject>(kNodeListName, root, type < 0 ? 38 : type, true);
}

const Impls select_nodes{{"CompositeNode::call_000_SelectNodes"}, [](const Call& call) {
                             auto root = self_model<CompositeNode>(call);
                             if (!root) return neutral(call);
                             auto list = selection(call, root);
                             // No list means that selection has already raised, so the neutral
                             // result only fills the return value.
                             return list ? handle_result(list) : neutral(call);
                         }};

const Impls select_single_node{{"CompositeNode::call_000_SelectSingleNode"}, [](const Call& call) {
                                   auto root = self_model<CompositeNode>(call);
                                   if (!root) return neutral(call);
                                   auto list = selection(call, root);
                                   // Takes the first item of the same list that SelectNodes would
                                   // return, so both members read paths alike.
                                   return list ? handle_result(list->at(0)) : neutral(call);
                               }};

// Vectors of different pointer types do not convert into each other, so each pointer is converted;
// the new vector shares ownership of the nodes.
std::vector<ObjectPtr> objects_of(const std::vector<NodePtr>& nodes) { return {nodes.begin(), nodes.end()}; }

const Impls list_count{{"NodeList::get_Count"}, [](const Call& call) {
                           auto list = self_model<NodeListObject>(call);
                           return list ? int_result(static_cast<int32_t>(list->count())) : neutral(call);
                       }};

const Impls list_item{{"NodeList::btp_SqGetItem"}, [](const Call& call) {
                          auto list = self_model<NodeListObject>(call);
                          if (!list) {
                              Result r;
                              r.kind = ResultKind::kI32;
                              // Both failures have no list, and self_object tells them apart: a
                              // live object that is not a node list reports an index out of range,
                              // while a null or dead handle, for which self_object raises, gives
                              // -1.
                              r.i32 = self_object(call.self) ? c::kStatusIndexOutOfRange : -1;
                              return r;
                          }
                          return node_list_item(call);
                      }};

const Impls list_to_array{{"NodeList::call_000_ToArray"}, [](const Call& call) {
                              auto list = self_model<NodeListObject>(call);
                              return list ? array_result(objects_of(list->items())) : neutral(call);
                          }};

// ---- importing -----------------------------------------------------------------------------------

class NodeImporterObject : public ModelObject {
public:
    // Inside the parentheses the names mean the parameters, outside them the members.
    NodeImporterObject(DocumentPtr source, DocumentPtr destination)
        : ModelObject(kNodeImporterName), source(std::move(source)), destination(std::move(destination)) {}
    // Shared ownership keeps both documents alive as long as the importer, even after the caller
    // releases its own handles.
    const DocumentPtr source;
    const DocumentPtr destination;
};

// False means that an exception is set. A null handle passes arg_as as true with an empty result,
// so it needs the check of its own.
bool document_arg(const Call& call, std::size_t i, const char* parameter, DocumentPtr& out) {
    if (!arg_as<DocumentNode>(call[i], out, kDocumentBaseName)) return false;
    if (out) return true;
    raise_null_argument(parameter);
    return false;
}

// Both constructors read only the first two arguments.
const Impls importer_ctor{{"NodeImporter::ctor_000_NodeImporter", "NodeImporter::ctor_001_NodeImporter"},
                          [](const Call& call) {
                              DocumentPtr source;
                              DocumentPtr destination;
                              // The source is checked first and a failure stops there, so with two
                              // bad arguments only the source's exception is raised.
                              if (!document_arg(call, 0, "srcDoc", source) ||
                                  !document_arg(call, 1, "dstDoc", destination)) {
                                  return neutral(call);
                              }
                              return handle_result(std::make_shared<NodeImporterObject>(std::move(source),
                                                                                        std::move(destination)));
                          }};

// A copy of the node made by the destination document, without a parent.
const Impls import_node{{"NodeImporter::call_000_ImportNode"}, [](const Call& call) {
                            auto importer = self_model<NodeImporterObject>(call);
                            if (!importer) return neutral(call);
                            NodePtr node;
                            if (!arg_as<Node>(call[0], node, kNodeName)) return neutral(call);
                            if (!node) {
                                raise_null_argument("srcNode");
                                return neutral(call);
                            }
                            // Comes before the ownership test, so a document gets this message
                            // whichever document it is.
                            if (node->node_type() == kNodeDocument) {
                                raise_argument("Cannot import a document node.");
                                return neutral(call);
                            }
                            // Compares object identity: another document with equal content is
                            // refused.
                            if (node->document() != importer->source) {
                                raise_argument("The node does not belong to the source document of the importer.");
                                return neutral(call);
                            }
                            // Any nonzero flag counts as true.
                            return handle_result(node->clone(call[1].i32 != 0, importer->destination));
                        }};

// ---- node classes without model nodes -----------------------------------------------------------------

const Impls node_type{{"SpecialChar::get_NodeType", "SubDocument::get_NodeType"}, [](const Call& call) {
                          // The cast is to Node, so any model node behind the handle reports its
                          // own type.
                          auto n = self_model<Node>(call);
                          return n ? int_result(n->node_type()) : neutral(call);
                      }};

const Impls get_text{{"SpecialChar::call_000_GetText"}, [](const Call& call) {
                         auto n = self_model<Node>(call);
                         return n ? text_result(n->text()) : neutral(call);
                     }};

}  // namespace

}  // namespace standin::interop::model
