// Tables: a table holds rows, a row cells, a cell paragraphs (and nested
// tables). The builder makes them: start_table puts a table before the
// cursor's paragraph, insert_cell opens a row when none is open and moves the
// cursor into the new cell's paragraph, end_row closes the row, end_table
// puts the cursor back after the table. Formats are views of the bag of
// their row or cell; the builder keeps a row and a cell format of its own
// that new rows and cells copy. Merged-cell conversion and layout (auto fit
// beyond the flag) are neutral.

#include <functional>
#include <vector>

#include "collections.h"
#include "model/cursor.h"
#include "model/nodes.h"

namespace standin::interop::model {

namespace {

// Answers calls to table members by name: each Impls object ties a list of member names to a
// function that takes the Call, finds the model object behind it and returns a handle, a number,
// text or nothing. The builder's members share one TableBuild, kept in the builder's bag, whose
// stack of open tables decides where the next row or cell goes, so a table must be started before
// cells are inserted and ended to return to the outer one. Inserting a node can run callbacks that
// change the document, so parents and the stack are checked again after insertions. The remaining
// members read the node tree directly, or read and write property bags that the format objects
// share with their rows and cells.
enum : int32_t { kNodeTable = 5, kNodeRow = 6, kNodeCell = 7 };

constexpr const char* kTableName = "Ardvel.Inkmere.Tables.Table";
constexpr const char* kRowName = "Ardvel.Inkmere.Tables.Row";
constexpr const char* kCellName = "Ardvel.Inkmere.Tables.Cell";
constexpr const char* kRowCollectionName = "Ardvel.Inkmere.Tables.RowCollection";
constexpr const char* kCellCollectionName = "Ardvel.Inkmere.Tables.CellCollection";
constexpr const char* kTableCollectionName = "Ardvel.Inkmere.Tables.TableCollection";
constexpr const char* kParagraphCollectionName = "Ardvel.Inkmere.ParagraphCollection";
constexpr const char* kRowFormatName = "Ardvel.Inkmere.Tables.RowFormat";
constexpr const char* kCellFormatName = "Ardvel.Inkmere.Tables.CellFormat";
constexpr const char* kPreferredWidthName = "Ardvel.Inkmere.Tables.PreferredWidth";
constexpr const char* kBorderCollectionName = "Ardvel.Inkmere.BorderCollection";
constexpr const char* kShadingName = "Ardvel.Inkmere.Shading";
// Ends a cell's text and, once more, a row's. A row with the cells "a" and "b" therefore reads a,
// mark, b, mark, mark, and the doubled mark tells where the row stops.
constexpr char16_t kCellMark = u'\a';

// PreferredWidth::get_Type hands these numbers to the caller unchanged, so they can't be
// renumbered freely.
enum : int32_t { kWidthAuto = 1, kWidthPercent = 2, kWidthPoints = 3 };

// PreferredWidth: a type and a number, never changed once made.
class PreferredWidthObject : public ModelObject {
public:
    PreferredWidthObject(int32_t type, double value) : ModelObject(kPreferredWidthName), type(type), value(value) {}
    // Both fields are const because one object can be held by a format's bag and by callers at the
    // same time. Changing a width means putting another object in the bag.
    const int32_t type;
    const double value;
    // A value: equal by type and number, as .NET compares preferred widths.
    bool equals(const NetObject& other) const override {
        // The cast gives null for an object of another class, which then counts as unequal.
        // Numbers are compared exactly, with no tolerance: 50 percent and 50 points differ by
        // type, 50 and 50.001 percent by number.
        auto* width = dynamic_cast<const PreferredWidthObject*>(&other);
        return width != nullptr && width->type == type && width->value == value;
    }
    int32_t hash_code() const override {
        // Must agree with equals: the same type and number give the same hash. The type is shifted
        // to bit 20 before the XOR, so type 2 flips 0x200000 and type 3 flips 0x300000, and 50
        // percent and 50 points don't fall together merely because their numbers match. The cast
        // then keeps the low 32 bits.
        return static_cast<int32_t>(std::hash<double>{}(value) ^ (static_cast<std::size_t>(type) << 20));
    }
};

// Makes a separate bag on each call. Two rows given the same pointer would show each other's
// format changes.
BagPtr new_bag() { return std::make_shared<PropertyBag>(); }

class TableNode : public CompositeNode {
public:
    explicit TableNode(const DocumentPtr& owner) : CompositeNode(kTableName, kNodeTable, owner) {}
    // A paragraph or a cell is refused as a direct child. ensure relies on this when it treats a
    // table's first child as a composite node without checking.
    bool accepts(const Node& child) const override { return child.node_type() == kNodeRow; }
    NodePtr clone(bool deep, const DocumentPtr& owner) const override {
        // The copy is made for the given owner, which need not be this table's document, and the
        // children are cloned for the same owner, so that a deep copy doesn't mix documents. With
        // deep false the copy has no rows.
        auto copy = std::make_shared<TableNode>(owner);
        copy_into(*copy);
        if (deep) clone_children(*copy, owner);
        return copy;
    }
};

// Rows and cells keep their format in a bag of their own, which the format
// objects show.
class RowNode : public CompositeNode {
public:
    // The format bag exists from the start, so a format view can be made for a row that has not
    // yet been put in a table.
    explicit RowNode(const DocumentPtr& owner) : CompositeNode(kRowName, kNodeRow, owner), format(new_bag()) {}
    bool accepts(const Node& child) const override { return child.node_type() == kNodeCell; }
    // Every cell's text, then the row's own mark.
    std::u16string text() const override { return CompositeNode::text() + kCellMark; }
    NodePtr clone(bool deep, const DocumentPtr& owner) const override {
        auto copy = std::make_shared<RowNode>(owner);
        copy_into(*copy);
        // The bag is a field of this class and gets its own copy here. Copying just the pointer
        // would leave the original and the clone with one bag, and a change through either
        // RowFormat would show in both.
        copy->format = copy_bag(format);
        if (deep) clone_children(*copy, owner);
        return copy;
    }
    // Format views handed out for this row point at this same bag. Putting another bag here later
    // would leave those views writing to the old one, so the code replaces it only on rows it has
    // just made.
    BagPtr format;
};

class CellNode : public CompositeNode {
public:
    explicit CellNode(const DocumentPtr& owner) : CompositeNode(kCellName, kNodeCell, owner), format(new_bag()) {}
    // Accepting a table here is what makes nesting possible: a builder whose cursor is in a cell's
    // paragraph can start a table inside that cell.
    bool accepts(const Node& child) const override {
        return child.node_type() == kNodeParagraph || child.node_type() == kNodeTable;
    }
    // The paragraphs' text, the last paragraph mark being the cell's mark.
    std::u16string text() const override {
        // Only one trailing paragraph mark is dropped. Paragraphs "a" and "b" arrive as "a\rb\r"
        // and leave as "a\rb" plus the cell mark. An empty cell gives the mark alone, and text
        // that ends in a nested table's row mark loses nothing.
        std::u16string text = CompositeNode::text();
        if (!text.empty() && text.back() == u'\r') text.pop_back();
        return text + kCellMark;
    }
    NodePtr clone(bool deep, const DocumentPtr& owner) const override {
        auto copy = std::make_shared<CellNode>(owner);
        copy_into(*copy);
        copy->format = copy_bag(format);
        if (deep) clone_children(*copy, owner);
        return copy;
    }
    // Follows the same rule as a row's bag: CellFormat views share it, and clones and new cells
    // get copies.
    BagPtr format;
};

// What a builder keeps for its tables: the tables it is in (innermost
// last), each with its open row, and its own row and cell formats.
class TableBuild : public ModelObject {
public:
    // Derives from ModelObject so that it can be stored as an object Value in the builder's bag.
    // Both format bags start empty, so rows and cells made before any format is set get empty
    // copies.
    TableBuild() : ModelObject("Ardvel.Inkmere.TableBuild"), row_format(new_bag()), cell_format(new_bag()) {}
    struct Open {
        std::shared_ptr<TableNode> table;
        std::shared_ptr<RowNode> row;  // null between rows
    };
    // One entry for each start_table that has not met its end_table. After two starts and one end,
    // the outer table is on top again with the row it had open, and the next cell goes into that
    // row.
    std::vector<Open> open;
    // The builder's RowFormat view writes here. insert_cell copies the bag when it makes a row, so
    // a later change reaches later rows and not those already made. The cell bag works the same
    // way.
    BagPtr row_format;
    BagPtr cell_format;
};

// The leading control character sets this key apart from plain property names in the same bag. The
// escape ends at "t", which is not a hex digit; a key going on with a letter from a to f would
// have that letter read as part of the escape.
constexpr const char* kBuildKey = "\x01tables";

// Finds the builder's table state, making it on first use, so that all table calls on one builder
// see the same stack and formats. The result is null only when the call has no builder model
// behind it.
std::shared_ptr<TableBuild> build_of(const Call& call) {
    auto builder = self_model<ModelObject>(call);
    if (!builder) return nullptr;
    // The cast is unchecked, so nothing but a TableBuild may be stored under this key.
    if (const Value* v = builder->bag().find(kBuildKey); v && v->object)
        return std::static_pointer_cast<TableBuild>(v->object);
    auto build = std::make_shared<TableBuild>();
    // Stored before it is returned; otherwise the next call would make another state and the open
    // tables would be lost.
    builder->bag().set(kBuildKey, Value::of_object(build));
    return build;
}

template <typename T>
std::shared_ptr<T> first_of(const CompositeNode& node, int32_t type) {
    return std::static_pointer_cast<T>(node.first_node(type, false));
}
template <typename T>
std::shared_ptr<T> last_of(const CompositeNode& node, int32_t type) {
    return std::static_pointer_cast<T>(node.last_node(type, false));
}
// The previous or next sibling of the same node type, or null.
NodePtr sibling(const Node& node, bool next) {
    // Steps over neighbours of other types. The last node of its type thus gives null even when
    // nodes of another type follow it.
    NodePtr n = next ? node.next_sibling() : node.previous_sibling();
    while (n && n->node_type() != node.node_type()) n = next ? n->next_sibling() : n->previous_sibling();
    return n;
}

// Callers go on to return neutral(call), since a handler has to give back a Result after raising
// too. The comma expressions below do both in one return statement.
void refuse_outside_table() {
    raise("System.InvalidOperationException", std::string("Cannot do this outside of a table."));
}

// ---- the builder ------------------------------------------------------------------------------

const Impls start_table{{"DocumentBuilder::call_000_StartTable"}, [](const Call& call) {
                            Cursor cursor;
                            if (!builder_cursor(call, cursor)) return neutral(call);
                            auto build = build_of(call);
                            // Held in a variable because the check after the insertion must use
                            // the parent the table was put in, even if a callback has moved the
                            // paragraph meanwhile. A paragraph without a parent has no place for a
                            // table beside it.
                            CompositePtr parent = cursor.paragraph->parent();
                            if (!build || !parent) return neutral(call);
                            auto table = std::make_shared<TableNode>(cursor.doc);
                            if (!insert_child(parent, table, cursor.paragraph) ||
                                !still_child(table, *parent, "new table")) {
                                return neutral(call);
                            }
                            // Pushed only after the insertion has been checked, so a failed start
                            // leaves the stack as it was. The null row makes the next insert_cell
                            // open one.
                            build->open.push_back({table, nullptr});
                            return handle_result(table);
                        }};

const Impls insert_cell{{"DocumentBuilder::call_000_InsertCell"}, [](const Call& call) {
                            Cursor cursor;
                            if (!builder_cursor(call, cursor)) return neutral(call);
                            auto build = build_of(call);
                            if (!build || build->open.empty()) return refuse_outside_table(), neutral(call);
                            // Copies, not a reference into `open`: a callback may start or end
                            // tables with this builder. The table must stay the innermost open
                            // one, in the document, and the row in it.
                            const std::shared_ptr<TableNode> table = build->open.back().table;
                            std::shared_ptr<RowNode> row = build->open.back().row;
                            // Run after insertions that may have called back. It first compares
                            // the top of the stack with the table taken at the start, since a
                            // callback may have pushed or popped entries, then checks the table
                            // and the row in the tree. The captures are references, so it sees the
                            // row assigned below; the row must be set before the first call.
                            const auto in_place = [&] {
                                if (build->open.empty() || build->open.back().table != table) {
                                    raise_changed("table that the builder is in");
                                    return false;
                                }
                                return still_in(*table, *cursor.doc, "table that the builder is in") &&
                                       still_child(row, *table, "row that the builder is in");
                            };
                            // The table may have left the document since the previous builder
                            // call, so this is checked before anything is inserted.
                            if (!still_in(*table, *cursor.doc, "table that the builder is in")) return neutral(call);
                            // The row is null after start_table and after end_row. Comparing the
                            // parent also catches a row that was removed or moved to another
                            // table, where adding cells would change the wrong place.
                            if (!row || row->parent() != table) {  // a row that left its table is done with
                                row = std::make_shared<RowNode>(cursor.doc);
                                row->format = copy_bag(build->row_format);
                                if (!insert_child(table, row, nullptr) || !in_place()) return neutral(call);
                                // Written only after in_place has confirmed that the top entry
                                // still belongs to this table; otherwise the row would be recorded
                                // for a table it isn't in.
                                build->open.back().row = row;
                            }
                            auto cell = std::make_shared<CellNode>(cursor.doc);
                            // A copy taken now, so that the cell keeps this format when the
                            // builder's cell format changes later.
                            cell->format = copy_bag(build->cell_format);
                            auto paragraph = std::make_shared<Paragraph>(cursor.doc);
                            // The paragraph goes into the cell while the cell is still detached,
                            // so the cell enters the row with a paragraph in it. The chain stops
                            // at the first failure. The last two checks are needed because
                            // callbacks from inserting the cell may have moved the cell or its
                            // paragraph after they were placed.
                            if (!insert_child(cell, paragraph, nullptr) || !in_place() ||
                                !insert_child(row, cell, nullptr) || !in_place() ||
                                !still_child(cell, *row, "new cell") || !still_child(paragraph, *cell, "new paragraph"))
                                return neutral(call);
                            // The cursor moves last, once the paragraph is known to be in its
                            // place. Null is the position in a paragraph that has no children yet.
                            builder_move(call, paragraph, nullptr);
                            return handle_result(cell);
                        }};

// Changes only the builder's state: the row stays in its table and the cursor doesn't move. A
// second call without a cell between them finds no open row and raises.
const Impls end_row{{"DocumentBuilder::call_000_EndRow"}, [](const Call& call) {
                        Cursor cursor;
                        if (!builder_cursor(call, cursor)) return neutral(call);
                        auto build = build_of(call);
                        if (!build || build->open.empty() || !build->open.back().row)
                            return refuse_outside_table(), neutral(call);
                        auto row = std::move(build->open.back().row);
                        // Null stands for "between rows". The table stays on the stack, so the
                        // next insert_cell starts a new row in the same table.
                        build->open.back().row = nullptr;
                        return handle_result(row);
                    }};

// A row that is still open needs no end_row first, as it is dropped together with the table's
// entry.
const Impls end_table{{"DocumentBuilder::call_000_EndTable"}, [](const Call& call) {
                          Cursor cursor;
                          if (!builder_cursor(call, cursor)) return neutral(call);
                          auto build = build_of(call);
                          if (!build || build->open.empty()) return refuse_outside_table(), neutral(call);
                          // Copied out because pop_back destroys the entry, while the table is
                          // still needed to find the next paragraph and as the result.
                          auto table = build->open.back().table;
                          // Popped before the checks that can fail. A table removed from the
                          // document would otherwise stay on top, and the builder couldn't get
                          // back to the outer table.
                          build->open.pop_back();
                          // The cursor goes to the paragraph after the table (one is made when none follows).
                          CompositePtr parent = table->parent();
                          if (!parent || !in_tree(*parent, *cursor.doc)) {
                              raise("System.InvalidOperationException", "The table is no longer in the document.");
                              return neutral(call);
                          }
                          // Usually this is the paragraph the cursor was in when the table was
                          // started, since start_table put the table right before it. The cast
                          // gives null both when nothing follows and when the next node is not a
                          // paragraph.
                          auto next = std::dynamic_pointer_cast<Paragraph>(table->next_sibling());
                          if (!next) {
                              next = std::make_shared<Paragraph>(cursor.doc);
                              // Besides the new paragraph's place, the parent itself is checked
                              // again, because a callback may have taken the whole story out of
                              // the document. The cursor must not move into a detached tree.
                              if (!insert_child(parent, next, nullptr) ||
                                  !still_child(next, *parent, "new paragraph") ||
                                  !still_in(*parent, *cursor.doc, "table's story")) {
                                  return neutral(call);
                              }
                          }
                          // The first child puts the cursor at the start of the paragraph, ahead
                          // of content that is already there; an empty paragraph has no child to
                          // name, hence null.
                          builder_move(call, next, next->children().empty() ? nullptr : next->children().front());
                          return handle_result(table);
                      }};

// A new view object is made on each read, but all of them share the builder's bag, so a value set
// through one shows in the next. Neither an open table nor a valid cursor is needed, and formats
// can be set before start_table.
const Impls builder_formats{{"DocumentBuilder::get_RowFormat", "DocumentBuilder::get_CellFormat"},
                            [](const Call& call) {
                                auto build = build_of(call);
                                if (!build) return neutral(call);
                                const bool row = std::string_view(call.member.name) == "get_RowFormat";
                                return handle_result(std::make_shared<BagView>(row ? kRowFormatName : kCellFormatName,
                                                                               row ? build->row_format
                                                                                   : build->cell_format));
                            }};

// ---- nodes --------------------------------------------------------------------------------------

bool constructor_document(const Call& call, DocumentPtr& doc) {
    ObjectPtr object;
    // Returns here without raising a null-argument error, unlike the case below, where the
    // argument was read but is no document.
    if (!arg_object(call[0], object)) return false;
    // The cast gives null for a null object as well as for an object of another class, so both are
    // reported as a missing document.
    doc = std::dynamic_pointer_cast<DocumentNode>(object);
    if (!doc) {
        raise_null_argument("doc");
        return false;
    }
    return true;
}

// The new node belongs to the document but has no parent and no children. The caller has to insert
// it, and EnsureMinimum fills in the children. The last return serves the Cell constructor, the
// one name left.
const Impls constructors{{"Table::ctor_000_Table", "Row::ctor_000_Row", "Cell::ctor_000_Cell"}, [](const Call& call) {
                             DocumentPtr doc;
                             if (!constructor_document(call, doc)) return neutral(call);
                             const std::string_view name = call.member.name;
                             if (name == "ctor_000_Table") return handle_result(std::make_shared<TableNode>(doc));
                             if (name == "ctor_000_Row") return handle_result(std::make_shared<RowNode>(doc));
                             return handle_result(std::make_shared<CellNode>(doc));
                         }};

const Impls node_type{{"Table::get_NodeType", "Row::get_NodeType", "Cell::get_NodeType"}, [](const Call& call) {
                          auto n = self_model<Node>(call);
                          return n ? int_result(n->node_type()) : neutral(call);
                      }};

// text() is virtual, so this runs RowNode::text and, for the cells in the row, CellNode::text.
const Impls text{{"Row::call_000_GetText"}, [](const Call& call) {
                     auto n = self_model<Node>(call);
                     return n ? text_result(n->text()) : neutral(call);
                 }};

// A table keeps at least one row, a row one cell, a cell one paragraph. As
// ensure_minimum does, each level checks that its child is still there once
// the callbacks below it ran.
bool ensure(const CompositePtr& node) {
    // Works downwards by calling itself: an empty table gets a row, that row a cell, and that cell
    // a paragraph. Only the first child is followed at each level, so an empty second row stays
    // empty.
    const DocumentPtr doc = node->document();
    const bool table = std::dynamic_pointer_cast<TableNode>(node) != nullptr;
    if (table || std::dynamic_pointer_cast<RowNode>(node)) {
        const char* what = table ? "first row" : "first cell";
        NodePtr first = node->children().empty() ? nullptr : node->children().front();
        if (!first) {
            first = table ? NodePtr(std::make_shared<RowNode>(doc)) : NodePtr(std::make_shared<CellNode>(doc));
            // The child is put in its parent before its own children are made, so callbacks from
            // the deeper insertions already see it in place.
            if (!insert_child(node, first, nullptr) || !still_child(first, *node, table ? "new row" : "new cell"))
                return false;
        }
        // The static cast relies on the accepts rules: a table's child is a row and a row's child
        // is a cell, both of them composite nodes.
        return ensure(std::static_pointer_cast<CompositeNode>(first)) && still_child(first, *node, what);
    }
    // Cells come here. The search is by type, because a cell whose only child is a nested table
    // isn't empty but still needs a paragraph.
    if (node->first_node(kNodeParagraph, false)) return true;
    if (!insert_child(node, std::make_shared<Paragraph>(doc), nullptr)) return false;
    // Looks for any paragraph rather than the one just inserted: if a callback replaced it with
    // another, the cell still meets its minimum.
    if (node->first_node(kNodeParagraph, false)) return true;
    raise_changed("new paragraph");
    return false;
}

const Impls ensure_minimum_member{
    {"Table::call_000_EnsureMinimum", "Row::call_000_EnsureMinimum", "Cell::call_000_EnsureMinimum"},
    [](const Call& call) {
        // Whether ensure succeeded isn't passed on, as the member returns nothing.
        if (auto n = self_model<CompositeNode>(call)) ensure(n);
        return void_result();
    }};

// An empty table gives a null handle for the first and last row, while Rows gives a list object in
// that case too.
const Impls table_rows{{"Table::get_FirstRow", "Table::get_LastRow", "Table::get_Rows"}, [](const Call& call) {
                           auto table = self_model<TableNode>(call);
                           if (!table) return neutral(call);
                           const std::string_view name = call.member.name;
                           if (name == "get_FirstRow") return handle_result(table->first_node(kNodeRow, false));
                           if (name == "get_LastRow") return handle_result(table->last_node(kNodeRow, false));
                           return handle_result(
                               std::make_shared<NodeListObject>(kRowCollectionName, table, kNodeRow, false));
                       }};

// The detached row is the edge case here: ParentTable is null, and the parent test keeps
// IsFirstRow and IsLastRow false although it has no siblings. The only row of a table is both
// first and last.
const Impls row_members{{"Row::get_ParentTable", "Row::get_IsFirstRow", "Row::get_IsLastRow", "Row::get_NextRow",
                         "Row::get_PreviousRow", "Row::get_FirstCell", "Row::get_LastCell", "Row::get_Cells",
                         "Row::get_RowFormat"},
                        [](const Call& call) {
                            auto row = self_model<RowNode>(call);
                            if (!row) return neutral(call);
                            const std::string_view name = call.member.name;
                            if (name == "get_ParentTable")
                                return handle_result(std::dynamic_pointer_cast<TableNode>(row->parent()));
                            if (name == "get_IsFirstRow") return int_result(row->parent() && !sibling(*row, false));
                            if (name == "get_IsLastRow") return int_result(row->parent() && !sibling(*row, true));
                            if (name == "get_NextRow") return handle_result(sibling(*row, true));
                            if (name == "get_PreviousRow") return handle_result(sibling(*row, false));
                            if (name == "get_FirstCell") return handle_result(row->first_node(kNodeCell, false));
                            if (name == "get_LastCell") return handle_result(row->last_node(kNodeCell, false));
                            if (name == "get_Cells")
                                return handle_result(
                                    std::make_shared<NodeListObject>(kCellCollectionName, row, kNodeCell, false));
                            // Reached for get_RowFormat, the one name left. The view shares the
                            // row's bag, so setting a property on it changes the row itself.
                            return handle_result(std::make_shared<BagView>(kRowFormatName, row->format));
                        }};

// Next and previous cells are looked for among siblings, so the search ends at the row's edge: the
// last cell of row 1 gives null, not the first cell of row 2. As with rows, a cell without a
// parent is neither first nor last.
const Impls cell_members{{"Cell::get_NextCell", "Cell::get_PreviousCell", "Cell::get_ParentRow",
                          "Cell::get_FirstParagraph", "Cell::get_LastParagraph", "Cell::get_IsFirstCell",
                          "Cell::get_IsLastCell", "Cell::get_CellFormat", "Cell::get_Paragraphs", "Cell::get_Tables"},
                         [](const Call& call) {
                             auto cell = self_model<CellNode>(call);
                             if (!cell) return neutral(call);
                             const std::string_view name = call.member.name;
                             if (name == "get_NextCell") return handle_result(sibling(*cell, true));
                             if (name == "get_PreviousCell") return handle_result(sibling(*cell, false));
                             if (name == "get_ParentRow")
                                 return handle_result(std::dynamic_pointer_cast<RowNode>(cell->parent()));
                             if (name == "get_FirstParagraph")
                                 return handle_result(cell->first_node(kNodeParagraph, false));
                             if (name == "get_LastParagraph") return handle_result(cell->last_node(kNodeParagraph, false));
                             if (name == "get_IsFirstCell") return int_result(cell->parent() && !sibling(*cell, false));
                             if (name == "get_IsLastCell") return int_result(cell->parent() && !sibling(*cell, true));
                             if (name == "get_CellFormat")
                                 return handle_result(std::make_shared<BagView>(kCellFormatName, cell->format));
                             if (name == "get_Paragraphs")
                                 return handle_result(std::make_shared<NodeListObject>(kParagraphCollectionName, cell,
                                                                                       kNodeParagraph, false));
                             // Serves get_Tables, the only name not tested above, so a member
                             // added to the list needs its own test before this line.
                             return handle_result(
                                 std::make_shared<NodeListObject>(kTableCollectionName, cell, kNodeTable, false));
                         }};

// ---- collections ------------------------------------------------------------------------------

const Impls collection_items{
    {"TableCollection::btp_SqGetItem", "RowCollection::btp_SqGetItem", "CellCollection::btp_SqGetItem"},
    node_list_item};

// The array is filled once from the list's current items. Nodes added to the document afterwards
// don't appear in an array that was already handed out.
const Impls collection_to_array{
    {"TableCollection::call_000_ToArray", "RowCollection::call_000_ToArray", "CellCollection::call_000_ToArray"},
    [](const Call& call) {
        auto list = self_model<NodeListObject>(call);
        if (!list) return neutral(call);
        auto array = std::make_shared<Collection>("System.Array");
        for (const NodePtr& n : list->items()) array->items.push_back(Element::of_object(n));
        return handle_result(std::move(array));
    }};

// Asks only for a composite node, so both kinds of story share this code and get the same list
// type as a cell's tables.
const Impls story_tables{{"Story::get_Tables", "InlineStory::get_Tables"}, [](const Call& call) {
                             auto story = self_model<CompositeNode>(call);
                             if (!story) return neutral(call);
                             return handle_result(
                                 std::make_shared<NodeListObject>(kTableCollectionName, story, kNodeTable, false));
                         }};

// ---- table formatting ----------------------------------------------------------------------------

// Borders and shading of the root classes: objects with their own bags,
// kept in the table's bag so that every read shows the same ones.
const Impls table_look{{"Table::call_000_SetBorders", "Table::call_000_SetBorder", "Table::call_000_ClearBorders",
                        "Table::call_000_SetShading", "Table::call_000_ClearShading"},
                       [](const Call& call) {
                           auto table = self_model<TableNode>(call);
                           if (!table) return void_result();
                           const std::string_view name = call.member.name;
                           PropertyBag& bag = table->bag();
                           if (name == "call_000_SetBorders") {
                               bag.set("Borders.LineStyle", Value::of_int(call[0].i32));
                               bag.set("Borders.LineWidth", Value::of_real(call[1].f64));
                               bag.set("Borders.Color", Value::of_arg(call[2]));
                           } else if (name == "call_000_SetBorder") {
                               // The border's number becomes part of the key: 3 gives
                               // "Border3.LineStyle", "Border3.LineWidth" and "Border3.Color".
                               // These are separate from the "Borders." keys that SetBorders
                               // writes.
                               const std::string key = "Border" + std::to_string(call[0].i32);
                               bag.set(key + ".LineStyle", Value::of_int(call[1].i32));
                               bag.set(key + ".LineWidth", Value::of_real(call[2].f64));
                               bag.set(key + ".Color", Value::of_arg(call[3]));
                           } else if (name == "call_000_ClearBorders") {
                               // Clearing writes zeros instead of removing the keys, and the
                               // colour entry is left as it is. ClearShading likewise resets the
                               // texture alone.
                               bag.set("Borders.LineStyle", Value::of_int(0));
                               bag.set("Borders.LineWidth", Value::of_real(0));
                           } else if (name == "call_000_SetShading") {
                               bag.set("Shading.Texture", Value::of_int(call[0].i32));
                               bag.set("Shading.ForegroundPatternColor", Value::of_arg(call[1]));
                               bag.set("Shading.BackgroundPatternColor", Value::of_arg(call[2]));
                           } else {
                               bag.set("Shading.Texture", Value::of_int(0));
                           }
                           return void_result();
                       }};

// auto_fit: the flag that .NET sets with the behaviour; the layout itself is neutral.
const Impls auto_fit{{"Table::call_000_AutoFit"}, [](const Call& call) {
                         if (auto table = self_model<TableNode>(call)) {
                             // The flag is derived from the argument: 2 stores 0 and any other
                             // number stores 1. The number itself is kept under its own key beside
                             // it.
                             table->bag().set("AllowAutoFit", Value::of_int(call[0].i32 != 2 ? 1 : 0));
                             table->bag().set("AutoFitBehavior", Value::of_int(call[0].i32));
                         }
                         return void_result();
                     }};

// Borders and shading of a cell or row format: the format's own objects.
const Impls format_parts{{"RowFormat::get_Borders", "CellFormat::get_Borders", "CellFormat::get_Shading"},
                         [](const Call& call) {
                             auto format = self_model<ModelObject>(call);
                             // Asks for the bag that the format shows rather than the view's own
                             // storage. Views are made anew on each read, so a part stored in the
                             // view itself would be lost with it.
                             PropertyBag* bag = format ? format->properties() : nullptr;
                             if (!bag) return neutral(call);
                             const std::string_view name = call.member.name;
                             // Dropping the four characters of "get_" turns get_Borders into
                             // "Borders.object" and get_Shading into "Shading.object". Row and
                             // cell formats can use the same key because their bags are separate.
                             const std::string key = std::string(name.substr(4)) + ".object";
                             if (const Value* v = bag->find(key); v && v->object) return handle_result(v->object);
                             auto part = std::make_shared<ModelObject>(name == "get_Shading" ? kShadingName
                                                                                             : kBorderCollectionName);
                             bag->set(key, Value::of_object(part));
                             return handle_result(part);
                         }};

// Empties the whole bag, including the Borders and Shading objects cached there, so the next read
// of those makes new ones. On the builder's own format this affects later rows or cells, as those
// already made hold copies.
const Impls format_clear{{"RowFormat::call_000_ClearFormatting", "CellFormat::call_000_ClearFormatting"},
                         [](const Call& call) {
                             if (auto format = self_model<ModelObject>(call)) {
                                 if (PropertyBag* bag = format->properties()) bag->clear();
                             }
                             return void_result();
                         }};

// The arguments come in the order left, top, right, bottom: 1, 2, 3, 4 sets the left padding to 1
// and the bottom padding to 4.
const Impls set_paddings{{"CellFormat::call_000_SetPaddings"}, [](const Call& call) {
                             if (auto format = self_model<ModelObject>(call)) {
                                 if (PropertyBag* bag = format->properties()) {
                                     bag->set("LeftPadding", Value::of_real(call[0].f64));
                                     bag->set("TopPadding", Value::of_real(call[1].f64));
                                     bag->set("RightPadding", Value::of_real(call[2].f64));
                                     bag->set("BottomPadding", Value::of_real(call[3].f64));
                                 }
                             }
                             return void_result();
                         }};

// The preferred width of a table or a cell format: AUTO until set.
const Impls preferred_width{{"Table::get_PreferredWidth", "CellFormat::get_PreferredWidth"}, [](const Call& call) {
                                auto owner = self_model<ModelObject>(call);
                                PropertyBag* bag = owner ? owner->properties() : nullptr;
                                if (!bag) return neutral(call);
                                if (const Value* v = bag->find("PreferredWidth"); v && v->object)
                                    return handle_result(v->object);
                                return handle_result(std::make_shared<PreferredWidthObject>(kWidthAuto, 0.0));
                            }};

const Impls width_factories{{"PreferredWidth::call_000_FromPercent", "PreferredWidth::call_000_FromPoints",
                             "PreferredWidth::getsa_Auto"},
                            [](const Call& call) {
                                const std::string_view name = call.member.name;
                                // Answered before call[0] is read, because this member takes no
                                // argument.
                                if (name == "getsa_Auto")
                                    return handle_result(std::make_shared<PreferredWidthObject>(kWidthAuto, 0.0));
                                const double value = call[0].f64;
                                // Both ends are allowed: 0 and 100 pass, while -1 and 100.5 raise.
                                // The limit applies to percentages; a width of 150 points is
                                // accepted.
                                if (name == "call_000_FromPercent" && (value < 0 || value > 100)) {
                                    raise("System.ArgumentOutOfRangeException",
                                          std::string("Specified argument was out of the range of valid values. "
                                                      "(Parameter 'percent')"));
                                    return neutral(call);
                                }
                                return handle_result(std::make_shared<PreferredWidthObject>(
                                    name == "call_000_FromPercent" ? kWidthPercent : kWidthPoints, value));
                            }};

const Impls width_members{{"PreferredWidth::get_Type", "PreferredWidth::get_Value", "PreferredWidth::call_000_Equals"},
                          [](const Call& call) {
                              auto width = self_model<PreferredWidthObject>(call);
                              if (!width) return neutral(call);
                              const std::string_view name = call.member.name;
                              if (name == "get_Type") return int_result(width->type);
                              // The number is a double, so the Result is filled in by hand with
                              // its kind; int_result would not carry a fraction such as 33.3.
                              if (name == "get_Value") {
                                  Result r;
                                  r.kind = ResultKind::kF64;
                                  r.f64 = width->value;
                                  return r;
                              }
                              // A null argument gives false rather than an error. An object that
                              // isn't a preferred width is turned down inside equals.
                              ObjectPtr other;
                              if (!arg_object(call[0], other)) return neutral(call);
                              return int_result(other && width->equals(*other));
                          }};

}  // namespace

}  // namespace standin::interop::model
