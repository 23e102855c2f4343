// Drawing objects of the model: shapes and group shapes are nodes; a
// shape's fill, stroke, image data, text box and effects are objects it
// owns, made on first use, so that every read gives the same .NET object.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/items.h"
#include "model/nodes.h"

namespace standin::interop::model {

inline constexpr int32_t kNodeGroupShape = 17;
inline constexpr int32_t kNodeShape = 18;

// ShapeType values the model gives a meaning to.
inline constexpr int32_t kShapeTypeImage = 75;
inline constexpr int32_t kShapeTypeGroup = -1;
inline constexpr int32_t kShapeTypeTextBox = 202;

inline constexpr const char* kShapeName = "Ardvel.Inkmere.Drawing.Shape";
inline constexpr const char* kGroupShapeName = "Ardvel.Inkmere.Drawing.GroupShape";

class GradientStopList;

// A fill of a shape, of a stroke or of a font: its colours, kind and
// gradient stops are kept in its bag ("FillType", "ForeColor", ...).
class FillObject : public ModelObject {
public:
    FillObject();
    std::shared_ptr<GradientStopList> stops();

private:
    std::shared_ptr<GradientStopList> stops_;
};

// The stops of a gradient, in order.
class GradientStopList : public StoredItemList<GradientStopList> {
public:
    GradientStopList();
    const auto& stored() const { return stops_; }
    std::vector<ObjectPtr>& stops() { return stops_; }

private:
    std::vector<ObjectPtr> stops_;
};

// A part of a shape whose members are its bag (stroke, effects, text path...).
class PartObject : public ModelObject {
public:
    using ModelObject::ModelObject;
};

class ShapeBaseNode : public CompositeNode {
public:
    ShapeBaseNode(std::string type_name, int32_t node_type, const DocumentPtr& owner);
    std::shared_ptr<FillObject> fill();
    // A part by its .NET type name, made on first use.
    ObjectPtr part(const char* type_name);

protected:
    void copy_parts(ShapeBaseNode& copy) const;

private:
    std::shared_ptr<FillObject> fill_;
    std::vector<ObjectPtr> parts_;
};

class TextBoxObject;

class ShapeNode : public ShapeBaseNode {
public:
    ShapeNode(const DocumentPtr& owner, int32_t shape_type);
    int32_t shape_type() const { return shape_type_; }
    // The paragraphs of a text box.
    bool accepts(const Node& child) const override { return child.node_type() == kNodeParagraph; }
    NodePtr clone(bool deep, const DocumentPtr& owner) const override;
    std::shared_ptr<TextBoxObject> text_box();

private:
    int32_t shape_type_;
    std::shared_ptr<TextBoxObject> text_box_;
};

class GroupShapeNode : public ShapeBaseNode {
public:
    explicit GroupShapeNode(const DocumentPtr& owner);
    bool accepts(const Node& child) const override {
        return child.node_type() == kNodeShape || child.node_type() == kNodeGroupShape;
    }
    NodePtr clone(bool deep, const DocumentPtr& owner) const override;
};

// The text box of a shape; links to the next and the previous text box are
// weak, so that linked shapes never keep one another alive.
class TextBoxObject : public ModelObject {
public:
    explicit TextBoxObject(const std::shared_ptr<ShapeNode>& parent);
    std::shared_ptr<ShapeNode> parent() const { return parent_.lock(); }
    std::shared_ptr<TextBoxObject> next() const { return next_.lock(); }
    std::shared_ptr<TextBoxObject> previous() const { return previous_.lock(); }
    bool can_link_to(const TextBoxObject& target) const;
    void link_to(const std::shared_ptr<TextBoxObject>& target);
    void break_forward_link();

private:
    std::weak_ptr<ShapeNode> parent_;
    std::weak_ptr<TextBoxObject> next_;
    std::weak_ptr<TextBoxObject> previous_;
};

// Image bytes: their type and size in pixels read off the header; false
// when the bytes are of no format the model knows.
struct ImageHeader {
    int32_t type = 1;  // ImageType.UNKNOWN
    int32_t width = 0;
    int32_t height = 0;
    double resolution = 96.0;
};
bool read_image_header(std::string_view bytes, ImageHeader& out);

// Keeps image bytes in the bag of an image data or fill object (drawing_images.cpp).
void keep_image(ModelObject& holder, std::string_view bytes);

// The shape the builder of the call inserts at its cursor (drawing_shapes.cpp);
// null with an error raised.
std::shared_ptr<ShapeNode> insert_shape_at_cursor(const Call& call, int32_t shape_type);

// The image data object of a shape, made on first use.
ObjectPtr image_data_of(ShapeNode& shape);

}  // namespace standin::interop::model
