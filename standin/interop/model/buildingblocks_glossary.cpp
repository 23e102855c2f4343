// The glossary document and its building blocks: a glossary holds the
// blocks made for it (appended with the node members of CompositeNode), and
// get_building_block finds one by gallery, category and name. Neither has a
// main document, so their edits count nowhere.

#include <string>

#include "model/items.h"
#include "model/model.h"
#include "model/nodes.h"

namespace standin::interop::model {
namespace {

// Ties member names of the glossary and its blocks to lambdas that read their arguments from the
// Call and hand back a Result. A glossary has to exist first, because a block is built with the
// glossary it belongs to and holds a weak reference to it. GlossaryNode::accepts checks that same
// reference, so a block fits no other glossary. Searches then walk the glossary's children and
// compare the values in each block's property bag.
constexpr int32_t kNodeGlossaryDocument = 31;
constexpr int32_t kNodeBuildingBlock = 32;
// new_block also passes kGlossaryName to arg_as, so the name a GlossaryNode is built with and the
// one asked for there must stay the same.
constexpr const char* kGlossaryName = "Ardvel.Inkmere.BuildingBlocks.GlossaryDocument";
constexpr const char* kBlockName = "Ardvel.Inkmere.BuildingBlocks.BuildingBlock";
constexpr const char* kBlocksName = "Ardvel.Inkmere.BuildingBlocks.BuildingBlockCollection";

// Declared ahead because a block refers to its glossary, while GlossaryNode::accepts needs the
// complete block class for its dynamic_cast.
class GlossaryNode;

class BuildingBlockNode : public CompositeNode {
public:
    explicit BuildingBlockNode(const std::shared_ptr<GlossaryNode>& glossary)
        : CompositeNode(kBlockName, kNodeBuildingBlock, nullptr), glossary_(glossary) {}
    bool accepts(const Node& child) const override { return child.node_type() == kNodeSection; }
    // The document argument is ignored, as blocks are built with a null document. The copy is
    // bound to the same glossary as the original, so that glossary accepts it too; if the glossary
    // is gone, lock() gives null and the copy belongs to none.
    NodePtr clone(bool deep, const DocumentPtr&) const override {
        auto copy = std::make_shared<BuildingBlockNode>(glossary_.lock());
        copy_into(*copy);
        if (deep) clone_children(*copy, nullptr);
        return copy;
    }
    std::shared_ptr<GlossaryNode> glossary() const { return glossary_.lock(); }

private:
    // Weak, because the glossary holds its blocks as shared children and a shared pointer back
    // would form a cycle that keeps both alive.
    std::weak_ptr<GlossaryNode> glossary_;
};

class GlossaryNode : public CompositeNode {
public:
    GlossaryNode() : CompositeNode(kGlossaryName, kNodeGlossaryDocument, nullptr) {}
    // Only the blocks made for this glossary.
    bool accepts(const Node& child) const override {
        const auto* block = dynamic_cast<const BuildingBlockNode*>(&child);
        return block != nullptr && block->glossary().get() == this;
    }
    // Copies without the blocks, whatever the deep flag says: a cloned block stays bound to the
    // glossary it was made for, so accepts of the new glossary would refuse it.
    NodePtr clone(bool, const DocumentPtr&) const override {
        auto copy = std::make_shared<GlossaryNode>();
        copy_into(*copy);
        return copy;
    }
};

const Impls new_glossary{{"GlossaryDocument::ctor_000_GlossaryDocument"},
                         [](const Call&) { return handle_result(std::make_shared<GlossaryNode>()); }};

const Impls new_block{{"BuildingBlock::ctor_000_BuildingBlock"}, [](const Call& call) {
                          std::shared_ptr<GlossaryNode> glossary;
                          // A false from arg_as ends the call with no further error raised here; a
                          // null glossary that it lets through gets the null argument error below.
                          if (!arg_as(call[0], glossary, kGlossaryName)) return handle_result(nullptr);
                          if (!glossary) {
                              raise_null_argument("glossaryDoc");
                              return handle_result(nullptr);
                          }
                          return handle_result(std::make_shared<BuildingBlockNode>(glossary));
                      }};

// One body serves both classes, since node_type() is asked of the node itself; 0 means that self
// gave no node.
const Impls node_types{{"GlossaryDocument::get_NodeType", "BuildingBlock::get_NodeType"}, [](const Call& call) {
                           auto node = self_model<Node>(call);
                           return int_result(node ? node->node_type() : 0);
                       }};

// A missing entry and one that is not text both read as empty, so a block without a Category is
// compared as if its category were the empty string.
std::u16string text_in(const PropertyBag& bag, const char* name) {
    const Value* v = bag.find(name);
    return v != nullptr && v->kind == Value::Kind::kText ? v->text : std::u16string();
}

// get_building_block(gallery, category, name): the first block of the
// glossary with that gallery, category and name (names without regard to
// the case of ASCII letters); null when there is none.
const Impls find_block{{"GlossaryDocument::call_000_GetBuildingBlock"}, [](const Call& call) {
                           auto glossary = self_model<GlossaryNode>(call);
                           if (!glossary) return neutral(call);
                           // Only the name is checked for null here; the category goes to text_of
                           // as it comes.
                           if (is_null(call[2].str)) {
                               raise_null_argument("name");
                               return handle_result(nullptr);
                           }
                           const std::u16string category = text_of(call[1].str), name = text_of(call[2].str);
                           for (const NodePtr& child : glossary->children()) {
                               const PropertyBag& bag = child->bag();
                               // The gallery is compared first, so texts are copied out of the bag
                               // only for blocks of the right gallery. With blocks (1, "General",
                               // "Intro") and (1, "general", "INTRO") in that order, a search for
                               // 1, "GENERAL", "intro" returns the first.
                               if (bag.get("Gallery").as_int() == call[0].i32 && same_name(text_in(bag, "Category"), category) &&
                                   same_name(text_in(bag, "Name"), name)) {
                                   return handle_result(child);
                               }
                           }
                           return handle_result(nullptr);
                       }};

const Impls blocks{{"GlossaryDocument::get_BuildingBlocks"}, [](const Call& call) {
                       auto glossary = self_model<GlossaryNode>(call);
                       if (!glossary) return neutral(call);
                       // Each call makes a new list object over the same glossary.
                       return handle_result(
                           std::make_shared<NodeListObject>(kBlocksName, glossary, kNodeBuildingBlock, false));
                   }};

// A self that is no glossary gives a null handle here, where get_BuildingBlocks answers with
// neutral(call).
const Impls first_block{{"GlossaryDocument::get_FirstBuildingBlock"}, [](const Call& call) {
                            auto glossary = self_model<GlossaryNode>(call);
                            return handle_result(glossary ? glossary->first_node(kNodeBuildingBlock, false) : nullptr);
                        }};

const Impls last_block{{"GlossaryDocument::get_LastBuildingBlock"}, [](const Call& call) {
                           auto glossary = self_model<GlossaryNode>(call);
                           return handle_result(glossary ? glossary->last_node(kNodeBuildingBlock, false) : nullptr);
                       }};

}  // namespace
}  // namespace standin::interop::model
