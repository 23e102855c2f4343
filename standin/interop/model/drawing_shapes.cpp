// Shapes and group shapes as nodes of the model: made by their constructors
// or by the builder at its cursor, found among a document's nodes, with
// their geometry in the bag, their parts made on first use, a text box that
// holds paragraphs and links to other text boxes.

#include <memory>
#include <string>

#include "model/cursor.h"
#include "model/drawing.h"

namespace standin::interop::model {

namespace {

// Answers calls on shapes, group shapes, fills, strokes and text boxes of a document model. Each
// Impls object pairs member names with a function that resolves the Call's self to a typed object,
// reads or writes it and wraps the result; a self that does not resolve ends in neutral or
// void_result. Plain properties live in each object's bag, while fills, other parts and text boxes
// are made on first request and then kept on the shape. New shapes come from the constructors,
// which insert them nowhere, or from insert_shape_at_cursor, which puts them in the cursor's
// paragraph.
constexpr const char* kFillName = "Ardvel.Inkmere.Drawing.Fill";
// Most of these names also serve as lookup keys: ShapeBaseNode::part() finds an existing part by
// its type name. Fills and text boxes are the exception, held in fill_ and text_box_, so asking
// part() for kFillName or kTextBoxName would make a plain PartObject unrelated to what fill() or
// text_box() returns.
constexpr const char* kStrokeName = "Ardvel.Inkmere.Drawing.Stroke";
constexpr const char* kShadowName = "Ardvel.Inkmere.Drawing.ShadowFormat";
constexpr const char* kGlowName = "Ardvel.Inkmere.Drawing.GlowFormat";
constexpr const char* kReflectionName = "Ardvel.Inkmere.Drawing.ReflectionFormat";
constexpr const char* kSoftEdgeName = "Ardvel.Inkmere.Drawing.SoftEdgeFormat";
constexpr const char* kTextBoxName = "Ardvel.Inkmere.Drawing.TextBox";
constexpr const char* kTextPathName = "Ardvel.Inkmere.Drawing.TextPath";
constexpr const char* kImageDataName = "Ardvel.Inkmere.Drawing.ImageData";
constexpr const char* kOleFormatName = "Ardvel.Inkmere.Drawing.OleFormat";
constexpr const char* kRuleName = "Ardvel.Inkmere.Drawing.HorizontalRuleFormat";
constexpr const char* kAdjustmentsName = "Ardvel.Inkmere.Drawing.AdjustmentCollection";
constexpr const char* kSignatureName = "Ardvel.Inkmere.Drawing.SignatureLine";

// The ShapeBaseNode constructor writes this value and get_IsInline compares against it, so a shape
// counts as inline until another WrapType is set.
constexpr int32_t kWrapInline = 0;
// get_OleFormat hands out a part for these two shape types alone.
constexpr int32_t kShapeTypeOleObject = -2;
constexpr int32_t kShapeTypeOleControl = 201;
// Every shape and group starts with the Dml value from the base constructor; the Shape constructor
// call then replaces it with Vml, while shapes inserted by the builder keep Dml.
constexpr int32_t kMarkupDml = 0;
constexpr int32_t kMarkupVml = 1;

// Shapes have no adjustment handles in the model: the collection is empty.
class AdjustmentList : public ItemList {
public:
    AdjustmentList() : ItemList(kAdjustmentsName) {}
    std::vector<ObjectPtr> items() const override { return {}; }
    std::size_t size() const override { return 0; }
    // The index is ignored: with a size of 0 there is no valid one, so the answer is null.
    ObjectPtr item(std::size_t) const override { return nullptr; }
};

// Writes the same bag entries that get_Right and get_Bottom read, so those edges follow without
// being stored themselves.
void set_geometry(ShapeBaseNode& shape, double width, double height) {
    shape.bag().set("Width", Value::of_real(width));
    shape.bag().set("Height", Value::of_real(height));
}

std::shared_ptr<ShapeBaseNode> self_shape_base(const Call& call) { return self_model<ShapeBaseNode>(call); }
std::shared_ptr<ShapeNode> self_shape(const Call& call) { return self_model<ShapeNode>(call); }

// Returns true only with a usable document in doc. A null argument passes arg_as but leaves doc
// empty, so it is caught separately and raised as a null argument; on false the constructors stop
// and return neutral(call) without making a node.
bool shape_document(const Call& call, DocumentPtr& doc) {
    if (!arg_as<DocumentNode>(call[0], doc, kDocumentName)) return false;
    if (doc) return true;
    raise_null_argument("doc");
    return false;
}

double real_of(const ModelObject& object, const char* name) { return object.bag().get(name).as_real(); }

// ---- constructors ------------------------------------------------------------------------------

const Impls shape_ctor{{"Shape::ctor_000_Shape"}, [](const Call& call) {
                           DocumentPtr doc;
                           if (!shape_document(call, doc)) return neutral(call);
                           auto shape = std::make_shared<ShapeNode>(doc, call[1].i32);
                           // A shape made on its own is of the older markup.
                           shape->bag().set("MarkupLanguage", Value::of_int(kMarkupVml));
                           return handle_result(shape);
                       }};

const Impls group_ctor{{"GroupShape::ctor_000_GroupShape"}, [](const Call& call) {
                           DocumentPtr doc;
                           if (!shape_document(call, doc)) return neutral(call);
                           return handle_result(std::make_shared<GroupShapeNode>(doc));
                       }};

const Impls shape_node_type{{"Shape::get_NodeType"}, [](const Call& call) {
                                // Answers only for a ShapeNode; a group shape has its own entry
                                // below with a different constant.
                                return self_shape(call) ? int_result(kNodeShape) : neutral(call);
                            }};

const Impls group_node_type{{"GroupShape::get_NodeType"}, [](const Call& call) {
                                return self_model<GroupShapeNode>(call) ? int_result(kNodeGroupShape) : neutral(call);
                            }};

// ---- the builder ---------------------------------------------------------------------------------

// InsertShape (shape type, width, height) and (shape type, horizontal
// position, left, vertical position, top, width, height, wrap type).
const Impls insert_shape{{"DocumentBuilder::call_000_InsertShape", "DocumentBuilder::call_001_InsertShape"},
                         [](const Call& call) {
                             // The shape is already in the paragraph when its properties are
                             // written. If there is no cursor or the insertion fails, nothing is
                             // set and the call ends neutral.
                             auto shape = insert_shape_at_cursor(call, call[0].i32);
                             if (!shape) return neutral(call);
                             // Both overloads share this function and are told apart by argument
                             // count. The same index means different things in each: call[1] is
                             // the width as a double in the short form, but the horizontal
                             // position as an integer in the long one, so the branch must come
                             // before any argument after the first is read.
                             if (call.count == 3) {
                                 // WrapType is left as the constructor set it, so a shape inserted
                                 // with the short form is inline.
                                 set_geometry(*shape, call[1].f64, call[2].f64);
                             } else {
                                 shape->bag().set("RelativeHorizontalPosition", Value::of_int(call[1].i32));
                                 shape->bag().set("Left", Value::of_real(call[2].f64));
                                 shape->bag().set("RelativeVerticalPosition", Value::of_int(call[3].i32));
                                 shape->bag().set("Top", Value::of_real(call[4].f64));
                                 set_geometry(*shape, call[5].f64, call[6].f64);
                                 // Replaces the inline default from the constructor; passing 0
                                 // here leaves the shape inline even though it has a position.
                                 shape->bag().set("WrapType", Value::of_int(call[7].i32));
                             }
                             return handle_result(shape);
                         }};

// ---- ShapeBase ------------------------------------------------------------------------------------

template <const char* const& Name>
Result part_result(const Call& call) {
    // Name is a reference to one of the constants above because a string literal cannot be a
    // template argument. Each instance is an ordinary function, so its address can be given to
    // Impls directly. The part is made on the first call and the same object comes back on later
    // ones.
    auto shape = self_shape_base(call);
    return shape ? handle_result(shape->part(Name)) : neutral(call);
}

const Impls base_fill{{"ShapeBase::get_Fill"}, [](const Call& call) {
                          auto shape = self_shape_base(call);
                          // Uses fill() rather than part() because the fill is a FillObject with
                          // gradient stops, not a plain PartObject.
                          return shape ? handle_result(shape->fill()) : neutral(call);
                      }};
const Impls base_shadow{{"ShapeBase::get_ShadowFormat"}, &part_result<kShadowName>};
const Impls base_glow{{"ShapeBase::get_Glow"}, &part_result<kGlowName>};
const Impls base_reflection{{"ShapeBase::get_Reflection"}, &part_result<kReflectionName>};
const Impls base_soft_edge{{"ShapeBase::get_SoftEdge"}, &part_result<kSoftEdgeName>};

const Impls base_right{{"ShapeBase::get_Right"}, [](const Call& call) {
                           auto shape = self_shape_base(call);
                           // Computed on each call, so it cannot go stale when Left or Width
                           // changes. With Left 72 and Width 100 the result is 172.
                           return shape ? real_result(real_of(*shape, "Left") + real_of(*shape, "Width")) : neutral(call);
                       }};
const Impls base_bottom{{"ShapeBase::get_Bottom"}, [](const Call& call) {
                            auto shape = self_shape_base(call);
                            return shape ? real_result(real_of(*shape, "Top") + real_of(*shape, "Height")) : neutral(call);
                        }};

const Impls base_is_inline{{"ShapeBase::get_IsInline"}, [](const Call& call) {
                               auto shape = self_shape_base(call);
                               // Decided by WrapType alone; Left and Top play no part.
                               return shape ? bool_result(shape->bag().get("WrapType").as_int() == kWrapInline)
                                            : neutral(call);
                           }};
const Impls base_is_group{{"ShapeBase::get_IsGroup"}, [](const Call& call) {
                              auto shape = self_shape_base(call);
                              return shape ? bool_result(shape->node_type() == kNodeGroupShape) : neutral(call);
                          }};
const Impls base_is_top_level{{"ShapeBase::get_IsTopLevel"}, [](const Call& call) {
                                  auto shape = self_shape_base(call);
                                  if (!shape) return neutral(call);
                                  auto parent = shape->parent();
                                  // Looks at the direct parent only. A group placed in a paragraph
                                  // is top level, a shape inside that group is not, and a shape
                                  // with no parent yet counts as top level.
                                  return bool_result(!parent || parent->node_type() != kNodeGroupShape);
                              }};
const Impls base_is_image{{"ShapeBase::get_IsImage", "ShapeBase::get_CanHaveImage"}, [](const Call& call) {
                              auto shape = self_shape(call);
                              // There are three outcomes: a ShapeNode goes on to the type test, a
                              // group shape is a valid self and gives false, and anything else
                              // gives the neutral result.
                              if (!shape) return self_shape_base(call) ? bool_result(false) : neutral(call);
                              // Tests the shape type, not the content, so an image shape without
                              // any bytes is still true here. get_HasImage is the one that looks
                              // at the bytes.
                              return bool_result(shape->shape_type() == kShapeTypeImage);
                          }};
const Impls base_shape_type{{"ShapeBase::get_ShapeType"}, [](const Call& call) {
                                auto node = self_shape_base(call);
                                if (!node) return neutral(call);
                                // Only ShapeNode carries a shape type. When the cast fails the
                                // node is another kind of shape base, such as a group, and the
                                // fixed group type is returned.
                                auto shape = std::dynamic_pointer_cast<ShapeNode>(node);
                                return int_result(shape ? shape->shape_type() : kShapeTypeGroup);
                            }};
const Impls base_parent_paragraph{{"ShapeBase::get_ParentParagraph"}, [](const Call& call) {
                                      auto shape = self_shape_base(call);
                                      return shape ? handle_result(ancestor_as<Paragraph>(*shape)) : neutral(call);
                                  }};

// ---- Shape ----------------------------------------------------------------------------------------

template <const char* const& Name>
Result shape_part_result(const Call& call) {
    // Differs from part_result in requiring a ShapeNode, so a group shape gets the neutral result
    // here. Both search the same list of parts on the node.
    auto shape = self_shape(call);
    return shape ? handle_result(shape->part(Name)) : neutral(call);
}

const Impls shape_stroke{{"Shape::get_Stroke"}, &shape_part_result<kStrokeName>};
const Impls shape_text_path{{"Shape::get_TextPath"}, &shape_part_result<kTextPathName>};
const Impls shape_rule{{"Shape::get_HorizontalRuleFormat"}, &shape_part_result<kRuleName>};
const Impls shape_adjustments{{"Shape::get_Adjustments"}, &shape_part_result<kAdjustmentsName>};
const Impls shape_signature{{"Shape::get_SignatureLine"}, &shape_part_result<kSignatureName>};

const Impls shape_image_data{{"Shape::get_ImageData"}, [](const Call& call) {
                                 auto shape = self_shape(call);
                                 return shape ? handle_result(image_data_of(*shape)) : neutral(call);
                             }};

const Impls shape_has_image{{"Shape::get_HasImage"}, [](const Call& call) {
                                auto shape = self_shape(call);
                                if (!shape) return neutral(call);
                                // Merely asking creates the image data part if it is not there
                                // yet; a newly made one has no bytes set. The static cast relies
                                // on part() making a PartObject for every name but
                                // kAdjustmentsName.
                                auto data = std::static_pointer_cast<ModelObject>(image_data_of(*shape));
                                return bool_result(!data->bag().get("ImageBytes").bytes.empty());
                            }};

const Impls shape_ole_format{{"Shape::get_OleFormat"}, [](const Call& call) {
                                 auto shape = self_shape(call);
                                 if (!shape) return neutral(call);
                                 const int32_t type = shape->shape_type();
                                 // Leaves before part() is called, so asking a shape of another
                                 // type does not add an OLE part to it.
                                 if (type != kShapeTypeOleObject && type != kShapeTypeOleControl) return neutral(call);
                                 return handle_result(shape->part(kOleFormatName));
                             }};

const Impls shape_text_box{{"Shape::get_TextBox"}, [](const Call& call) {
                               auto shape = self_shape(call);
                               return shape ? handle_result(shape->text_box()) : neutral(call);
                           }};

const Impls shape_first_paragraph{{"Shape::get_FirstParagraph"}, [](const Call& call) {
                                      auto shape = self_shape(call);
                                      return shape ? handle_result(shape->first_node(kNodeParagraph, false)) : neutral(call);
                                  }};
const Impls shape_last_paragraph{{"Shape::get_LastParagraph"}, [](const Call& call) {
                                     auto shape = self_shape(call);
                                     return shape ? handle_result(shape->last_node(kNodeParagraph, false)) : neutral(call);
                                 }};

// The fill colour of a shape is the fore colour of its fill, its stroke
// colour the colour of its stroke.
const Impls shape_fill_color{{"Shape::get_FillColor"}, [](const Call& call) {
                                 // Goes through fill(), so the colour read here and the one on the
                                 // object from get_Fill are the same entry. Reading it on an
                                 // untouched shape creates the fill.
                                 auto shape = self_shape(call);
                                 return shape ? value_result(call.member, shape->fill()->bag().get("ForeColor")) : neutral(call);
                             }};
const Impls shape_set_fill_color{{"Shape::set_FillColor"}, [](const Call& call) {
                                     // An unresolved self is passed over silently, as a setter has
                                     // no result in which to report it.
                                     if (auto shape = self_shape(call)) shape->fill()->bag().set("ForeColor", Value::of_arg(call[0]));
                                     return void_result();
                                 }};
const Impls shape_stroke_color{{"Shape::get_StrokeColor"}, [](const Call& call) {
                                   auto shape = self_shape(call);
                                   if (!shape) return neutral(call);
                                   // The stroke is the same part that get_Stroke returns, so a
                                   // colour set through either route is seen by both.
                                   auto stroke = std::static_pointer_cast<ModelObject>(shape->part(kStrokeName));
                                   return value_result(call.member, stroke->bag().get("Color"));
                               }};
const Impls shape_set_stroke_color{{"Shape::set_StrokeColor"}, [](const Call& call) {
                                       if (auto shape = self_shape(call)) {
                                           auto stroke = std::static_pointer_cast<ModelObject>(shape->part(kStrokeName));
                                           stroke->bag().set("Color", Value::of_arg(call[0]));
                                       }
                                       return void_result();
                                   }};

// ---- the outline's fill ------------------------------------------------------------------------------

const Impls stroke_fill{{"Stroke::get_Fill"}, [](const Call& call) {
                            auto stroke = self_model<ModelObject>(call);
                            if (!stroke) return neutral(call);
                            // The stroke's fill is kept in the stroke's own bag and made on first
                            // request. It is a separate object from the shape's fill, so changing
                            // one leaves the other alone. Without the kind check each call would
                            // replace it and lose earlier settings.
                            if (stroke->bag().get("Fill").kind != Value::Kind::kObject)
                                stroke->bag().set("Fill", Value::of_object(std::make_shared<FillObject>()));
                            return value_result(call.member, stroke->bag().get("Fill"));
                        }};

// ---- text boxes -----------------------------------------------------------------------------------

std::shared_ptr<TextBoxObject> self_text_box(const Call& call) { return self_model<TextBoxObject>(call); }

// A true result with an empty out means the caller passed null, which the callers treat
// differently; false means the argument could not be taken as a text box.
bool text_box_arg(const Arg& arg, std::shared_ptr<TextBoxObject>& out) { return arg_as<TextBoxObject>(arg, out, kTextBoxName); }

const Impls text_box_parent{{"TextBox::get_Parent"}, [](const Call& call) {
                                auto box = self_text_box(call);
                                return box ? handle_result(box->parent()) : neutral(call);
                            }};
const Impls text_box_next{{"TextBox::get_Next"}, [](const Call& call) {
                              auto box = self_text_box(call);
                              return box ? handle_result(box->next()) : neutral(call);
                          }};
const Impls text_box_previous{{"TextBox::get_Previous"}, [](const Call& call) {
                                  auto box = self_text_box(call);
                                  // This side of a link is written by link_to and
                                  // break_forward_link when they run on the box before it.
                                  return box ? handle_result(box->previous()) : neutral(call);
                              }};
const Impls text_box_set_next{{"TextBox::set_Next"}, [](const Call& call) {
                                  auto box = self_text_box(call);
                                  std::shared_ptr<TextBoxObject> target;
                                  if (!box || !text_box_arg(call[0], target)) return void_result();
                                  // Null is a legal value here and means unlink.
                                  if (!target) {
                                      // The box that was next also loses its previous, so it is
                                      // free to be linked to again.
                                      box->break_forward_link();
                                  } else if (!box->can_link_to(*target)) {
                                      // The check runs before link_to, which does none of its own.
                                      // On refusal the existing forward link stays as it was.
                                      raise("System.ArgumentException", std::string("The text box cannot be linked to the target."));
                                  } else {
                                      box->link_to(target);
                                  }
                                  return void_result();
                              }};
const Impls text_box_valid_target{{"TextBox::call_000_IsValidLinkTarget"}, [](const Call& call) {
                                      auto box = self_text_box(call);
                                      std::shared_ptr<TextBoxObject> target;
                                      if (!box || !text_box_arg(call[0], target)) return neutral(call);
                                      // Unlike set_Next, where null unlinks, a null target here is
                                      // an error.
                                      if (!target) {
                                          raise_null_argument("target");
                                          return neutral(call);
                                      }
                                      // The same test that set_Next applies, so a true answer
                                      // means set_Next would accept this target while the links
                                      // stay unchanged.
                                      return bool_result(box->can_link_to(*target));
                                  }};
const Impls text_box_break{{"TextBox::call_000_BreakForwardLink"}, [](const Call& call) {
                               if (auto box = self_text_box(call)) box->break_forward_link();
                               return void_result();
                           }};

}  // namespace

// ---- the model classes ------------------------------------------------------------------------------

FillObject::FillObject() : ModelObject(kFillName) {
    // Starting values, so that a fresh fill can be read before anything is set. No ForeColor is
    // written here.
    bag().set("FillType", Value::of_int(1));         // SOLID
    bag().set("Pattern", Value::of_int(-1));         // PatternType.NONE
    bag().set("PresetTexture", Value::of_int(-1));   // PresetTexture.NONE
    bag().set("GradientStyle", Value::of_int(-1));   // GradientStyle.NONE
    bag().set("Visible", Value::of_int(1));
    bag().set("Opacity", Value::of_real(1.0));
}

std::shared_ptr<GradientStopList> FillObject::stops() {
    // Made on first request and then kept, so repeated calls return the same list and changes made
    // through it last.
    if (!stops_) stops_ = std::make_shared<GradientStopList>();
    return stops_;
}

ShapeBaseNode::ShapeBaseNode(std::string type_name, int32_t node_type, const DocumentPtr& owner)
    : CompositeNode(std::move(type_name), node_type, owner) {
    // Set for shapes and groups alike, before the derived constructor's body or any caller can
    // write its own values. Callers wanting something else must overwrite them afterwards.
    bag().set("WrapType", Value::of_int(kWrapInline));
    bag().set("MarkupLanguage", Value::of_int(kMarkupDml));
}

std::shared_ptr<FillObject> ShapeBaseNode::fill() {
    // At most one fill per shape: later calls return the same object. An empty fill_ means nobody
    // has asked yet, which copy_parts relies on.
    if (!fill_) fill_ = std::make_shared<FillObject>();
    return fill_;
}

// Finds or makes the part with the given type name and keeps it in parts_, so there is one part
// for each name. Two get_Glow calls return one object, and settings made through the first are
// seen through the second.
ObjectPtr ShapeBaseNode::part(const char* type_name) {
    for (const ObjectPtr& p : parts_) {
        if (p->type_name() == type_name) return p;
    }
    ObjectPtr made;
    // The string_view makes this compare characters; two bare const char pointers would compare
    // addresses, and a name taken from another string, as copy_parts does, would not match.
    if (std::string_view(type_name) == kAdjustmentsName) {
        made = std::make_shared<AdjustmentList>();
    } else {
        made = std::make_shared<PartObject>(type_name);
    }
    // Must be stored before returning, otherwise the next request would make a second part and
    // lose what was set on this one.
    parts_.push_back(made);
    return made;
}

// Copies the bag contents, not the objects, so the copy has its own fill and parts and later
// changes to a part's properties do not reach the original. Parts that were never requested are
// not created on the copy.
void ShapeBaseNode::copy_parts(ShapeBaseNode& copy) const {
    if (fill_) copy.fill()->bag() = fill_->bag();
    for (const ObjectPtr& p : parts_) {
        auto from = std::dynamic_pointer_cast<ModelObject>(p);
        // part() makes the matching object on the copy, choosing its class from the name, so both
        // sides have the same kind.
        auto to = std::dynamic_pointer_cast<ModelObject>(copy.part(p->type_name().c_str()));
        // A part that is not a ModelObject has no bag to carry over and is skipped, though it has
        // already been made on the copy.
        if (from && to) to->bag() = from->bag();
    }
}

ShapeNode::ShapeNode(const DocumentPtr& owner, int32_t shape_type)
    : ShapeBaseNode(kShapeName, kNodeShape, owner), shape_type_(shape_type) {}

NodePtr ShapeNode::clone(bool deep, const DocumentPtr& owner) const {
    // The shape type is a field, not a bag entry, so it has to go through the constructor. The
    // copy belongs to the owner passed in, which need not be the document of the original.
    auto copy = std::make_shared<ShapeNode>(owner, shape_type_);
    copy_into(*copy);
    copy_parts(*copy);
    // A shallow clone keeps the shape's own properties and parts but has none of its children,
    // such as the paragraphs of its text.
    if (deep) clone_children(*copy, owner);
    return copy;
}

std::shared_ptr<TextBoxObject> ShapeNode::text_box() {
    // Made on request rather than in the constructor because the box needs a shared pointer to
    // this shape, which does not exist while the shape is still being built.
    if (!text_box_) text_box_ = std::make_shared<TextBoxObject>(self<ShapeNode>());
    return text_box_;
}

GroupShapeNode::GroupShapeNode(const DocumentPtr& owner) : ShapeBaseNode(kGroupShapeName, kNodeGroupShape, owner) {}

NodePtr GroupShapeNode::clone(bool deep, const DocumentPtr& owner) const {
    // Same steps as for a shape, without a shape type to pass on. Children, including nested
    // shapes, are cloned only when deep is set.
    auto copy = std::make_shared<GroupShapeNode>(owner);
    copy_into(*copy);
    copy_parts(*copy);
    if (deep) clone_children(*copy, owner);
    return copy;
}

TextBoxObject::TextBoxObject(const std::shared_ptr<ShapeNode>& parent) : ModelObject(kTextBoxName), parent_(parent) {}

// A target is free (nothing links to it), is not this box, and does not
// lead back here.
bool TextBoxObject::can_link_to(const TextBoxObject& target) const {
    // A box has at most one predecessor. If A links to B, then B is refused as a target for any
    // box, A included, until that link is broken.
    if (&target == this || target.previous()) return false;
    // Walks the chain that starts at the target. With A to B to C, asking C about A visits B, then
    // C itself, and returns false, since that link would close a ring. The loop ends because
    // chains built under this check have no rings.
    for (auto box = target.next(); box; box = box->next()) {
        if (box.get() == this) return false;
    }
    return true;
}

// The caller must have checked can_link_to first. A target that already had a predecessor would
// have its previous_ overwritten while that older box still pointed at it.
void TextBoxObject::link_to(const std::shared_ptr<TextBoxObject>& target) {
    // Releases the old neighbour before next_ changes. If A links to B and then to D, B's
    // previous_ is cleared here; without this B would still name A and be refused as a target.
    break_forward_link();
    next_ = target;
    target->previous_ = self<TextBoxObject>();
}

void TextBoxObject::break_forward_link() {
    // The link is weak, so the next box may already be gone; then there is no back pointer to
    // clear. This has to come before next_ is reset, as next_ is the only way to reach that box.
    // With no link at all, both steps do nothing.
    if (auto next = next_.lock()) next->previous_.reset();
    next_.reset();
}

std::shared_ptr<ShapeNode> insert_shape_at_cursor(const Call& call, int32_t shape_type) {
    Cursor cursor;
    // Returns null both when no cursor can be had and when the insertion fails, so callers need a
    // single check. A shape that is returned is already in the paragraph.
    if (!builder_cursor(call, cursor)) return nullptr;
    auto shape = std::make_shared<ShapeNode>(cursor.doc, shape_type);
    if (!insert_child(cursor.paragraph, shape, cursor.before)) return nullptr;
    return shape;
}

// Shared by get_ImageData and get_HasImage so that both see one part; the first call makes it.
ObjectPtr image_data_of(ShapeNode& shape) { return shape.part(kImageDataName); }

}  // namespace standin::interop::model
