// Tracked revisions: while a document tracks revisions, every run put into
// it is an insertion by the tracking author; a run that has one keeps it
// wherever it moves. Revisions are accepted (the
// run stays) or rejected (the run goes), one by one, all at once, or as a
// Python IRevisionCriteria (dispatch entry 17) picks them; consecutive
// revisions of one author and kind in one paragraph form a group.

#include <chrono>
#include <cstddef>
#include <iterator>
#include <list>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "inkmere/contract/dispatch.h"
#include "model/callbacks.h"
#include "model/formatting.h"
#include "model/markers.h"
#include "model/revisions.h"

namespace standin::interop::model {

namespace {

constexpr const char* kRevisionName = "Ardvel.Inkmere.Revision";
constexpr const char* kRevisionCollectionName = "Ardvel.Inkmere.RevisionCollection";
constexpr const char* kRevisionGroupName = "Ardvel.Inkmere.RevisionGroup";
constexpr const char* kRevisionGroupCollectionName = "Ardvel.Inkmere.RevisionGroupCollection";
constexpr int32_t kInsertion = 0;  // RevisionType.INSERTION
constexpr int64_t kUnixEpochTicks = 621355968000000000;

class RevisionStore;

class RevisionObject : public ModelObject {
public:
    RevisionObject(NodePtr node, const Value& author, int64_t ticks)
        : ModelObject(kRevisionName), node(std::move(node)) {
        bag().set("Author", author);
        bag().set("DateTime", Value::of_int(ticks));
        bag().set("RevisionType", Value::of_int(kInsertion));
    }
    const NodePtr node;  // the inserted run
    bool settled = false;  // accepted or rejected: no longer the document's
    // Where it is in its store, while it is not settled.
    std::weak_ptr<RevisionStore> store;
    std::list<std::shared_ptr<RevisionObject>>::iterator place;
};
using RevisionPtr = std::shared_ptr<RevisionObject>;
using RevisionsPtr = std::shared_ptr<const std::vector<RevisionPtr>>;


// The revisions of a document that are not settled, in the order they were
// made, at most one of each run. Each knows its place, so settling one costs
// the same in any store; the revisions of one root are listed again only
// after the store or the document's tree changed.
class RevisionStore : public ModelObject, public Part {
public:
    RevisionStore() : ModelObject("Ardvel.StandIn.RevisionStore") {}
    std::shared_ptr<Part> copy_part() const override { return std::make_shared<RevisionStore>(); }

    const std::list<RevisionPtr>& revisions() const { return revisions_; }
    bool has_run(const Node& run) const { return runs_.contains(&run); }
    // The insertion of a run, unless it has one: a move takes the run out
    // and puts it in again, and it stays the one insertion it was.
    void record_insertion(const NodePtr& run, const Value& author, int64_t ticks) {
        if (!runs_.insert(run.get()).second) return;
        auto revision = std::make_shared<RevisionObject>(run, author, ticks);
        revision->store = self<RevisionStore>();
        revision->place = revisions_.insert(revisions_.end(), revision);
        listing_.reset();
    }
    // Takes out a revision of this store that is being settled.
    void erase(RevisionObject& revision) {
        runs_.erase(revision.node.get());
        listing_.reset();
        revisions_.erase(revision.place);  // the last step: it may release the revision
    }
    void settle_all() {
        for (const RevisionPtr& r : revisions_) r->settled = true;
        runs_.clear();
        listing_.reset();
        revisions_.clear();
    }
    // The revisions in root's tree. The list a caller holds stays as it was
    // whatever happens to the store meanwhile.
    RevisionsPtr listed(const NodePtr& root, const DocumentNode& doc) {
        if (listing_ && listed_root_.lock() == root && listed_at_ == doc.edits()) return listing_;
        auto out = std::make_shared<std::vector<RevisionPtr>>();
        for (const RevisionPtr& r : revisions_) {
            if (in_tree(*r->node, *root)) out->push_back(r);
        }
        listing_ = out;
        listed_root_ = root;  // weakly: the document may be the root, and it keeps the store
        listed_at_ = doc.edits();
        return listing_;
    }

private:
    std::list<RevisionPtr> revisions_;
    std::unordered_set<const Node*> runs_;  // those with a revision here; each revision keeps its run alive
    RevisionsPtr listing_;  // dropped at every change of the store
    std::weak_ptr<Node> listed_root_;
    uint64_t listed_at_ = 0;  // the document's edit count then
};

std::shared_ptr<RevisionStore> store_of(DocumentNode& doc) {
    return part_of<RevisionStore>(doc.bag(), "~Revisions", [] { return std::make_shared<RevisionStore>(); });
}

void forget(const RevisionPtr& revision) {
    if (revision->settled) return;
    revision->settled = true;
    if (auto store = revision->store.lock()) store->erase(*revision);
}

// Accepting forgets the revision; rejecting an insertion also removes the
// run, first: a run that its removal's callback moved elsewhere keeps its
// revision there. `region` is that of an edit of listed revisions.
bool settle(const RevisionPtr& revision, bool accept, const Region* region = nullptr) {
    if (!accept) {
        CompositePtr parent = revision->node->parent();
        if (parent && !remove_child(std::move(parent), revision->node, "revision's run", region)) return false;
        // A callback of the removal that took the run out of root's tree left nothing to settle.
        if (revision->node->parent()) return true;
    }
    forget(revision);
    return true;
}

// A revision that an edit of root's revisions listed (nodes.h): as listed
// while it is still the document's and its run is in root. A run moved out
// of root is refused as such, a revision settled meanwhile as a changed one.
Region region_of(const RevisionObject& revision, const Node& root) {
    return Region(
        root, [&](const Node& run) { return !revision.settled && in_tree(run, root); },
        [&]() -> std::string_view { return revision.settled ? "revision" : "revision's run"; });
}

// Settles a listed revision as the edit's step says.
bool settle_listed(const RevisionPtr& revision, bool accept, const Node& root) {
    const Region region = region_of(*revision, root);
    return step_on(region.find(*revision->node), region.what("revision"),
                   [&] { return settle(revision, accept, &region); });
}

// The revisions in a node, and the groups they form.
class RevisionList : public ItemList {
public:
    explicit RevisionList(NodePtr root) : ItemList(kRevisionCollectionName), root(std::move(root)) {}
    std::vector<ObjectPtr> items() const override {
        const RevisionsPtr listed = revisions();
        return {listed->begin(), listed->end()};
    }
    RevisionsPtr revisions() const {
        DocumentPtr doc = root->document();
        if (!doc) return std::make_shared<const std::vector<RevisionPtr>>();
        return store_of(*doc)->listed(root, *doc);
    }
    const NodePtr root;
};

class RevisionGroupObject : public ModelObject {
public:
    RevisionGroupObject() : ModelObject(kRevisionGroupName) {}
    std::vector<RevisionPtr> members;
};
using GroupPtr = std::shared_ptr<RevisionGroupObject>;

// The values of a property of two revisions, compared as get() gives them
// but without copies.
bool same_property(const RevisionObject& a, const RevisionObject& b, std::string_view name) {
    static const Value kNothing;
    const Value* x = a.bag().find(name);
    const Value* y = b.bag().find(name);
    return (x != nullptr ? *x : kNothing).equals(y != nullptr ? *y : kNothing);
}

// Whether revision r, which comes right after `last`, is in its group.
bool joins(const RevisionObject& last, const RevisionObject& r) {
    return last.node->parent() == r.node->parent() && same_property(last, r, "Author") &&
           same_property(last, r, "RevisionType");
}

GroupPtr group_of(std::vector<RevisionPtr> members) {
    auto group = std::make_shared<RevisionGroupObject>();
    group->bag().set("Author", members.front()->bag().get("Author"));
    group->bag().set("RevisionType", members.front()->bag().get("RevisionType"));
    std::u16string text;
    for (const RevisionPtr& r : members) text += r->node->text();
    group->bag().set("Text", Value::of_text(std::move(text)));
    group->members = std::move(members);
    return group;
}

std::vector<GroupPtr> groups_of(const std::vector<RevisionPtr>& revisions) {
    std::vector<GroupPtr> groups;
    std::vector<RevisionPtr> members;
    for (const RevisionPtr& r : revisions) {
        if (!members.empty() && !joins(*members.back(), *r)) groups.push_back(group_of(std::exchange(members, {})));
        members.push_back(r);
    }
    if (!members.empty()) groups.push_back(group_of(std::move(members)));
    return groups;
}

class RevisionGroupList : public StoredItemList<RevisionGroupList> {
public:
    explicit RevisionGroupList(std::vector<GroupPtr> groups)
        : StoredItemList(kRevisionGroupCollectionName), groups(std::move(groups)) {}
    const auto& stored() const { return groups; }
    const std::vector<GroupPtr> groups;
};

// IsMatch of a Python IRevisionCriteria: 1 or 0, or -1 with a .NET exception.
int32_t is_match(PyObject* criteria, const RevisionPtr& revision) {
    const auto* table = callbacks().dispatch_table;
    if (table == nullptr || table->entries[c::kDispatchIsMatch] == nullptr) {
        raise_exception("System.InvalidOperationException", "the callback table is not registered");
        return -1;
    }
    NetHandle handle = new_handle(revision);
    if (handle == nullptr) {
        raise_out_of_memory();
        return -1;
    }
    count_dispatch(c::kDispatchIsMatch);
    auto dispatcher = reinterpret_cast<c::DispatchHandleToBoolFn>(table->entries[c::kDispatchIsMatch]);
    c::DispatchOut<2> out{};
    int32_t value = 0;
    const int32_t done = dispatcher(criteria, handle, &value, &out);  // takes the handle over
    for (PyObject* slot : out.slots) release(slot);
    if (done == 1) return value != 0 ? 1 : 0;
    if (!raise_pending_python_error("System.InvalidOperationException")) {
        raise_exception("System.InvalidOperationException", "The callback failed.");
    }
    return -1;
}

// item_result of one item, not of a list of all.
template <class T>
Result item_at(const std::vector<std::shared_ptr<T>>& items, int32_t i) {
    return item_result(i >= 0 ? item_in(items, static_cast<std::size_t>(i)) : nullptr);
}

std::shared_ptr<RevisionList> self_revisions(const Call& call) { return self_model<RevisionList>(call); }

Result settle_all(const Call& call, bool accept) {
    if (auto list = self_revisions(call)) {
        const RevisionsPtr listed = list->revisions();
        for (const RevisionPtr& r : *listed) {
            if (!settle_listed(r, accept, *list->root)) break;
        }
    }
    return void_result();
}

// The revisions that the criteria pick, settled; their number.
Result settle_matching(const Call& call, bool accept) {
    auto list = self_revisions(call);
    if (!list) return neutral(call);
    const ObjectRef* criteria = call[0].ref;
    if (criteria == nullptr || criteria->value == nullptr) {
        raise_null_argument("criteria");
        return neutral(call);
    }
    if (criteria->kind != c::kRefLentObject) {
        raise("System.NotSupportedException", "The stand-in document model calls Python revision criteria only.");
        return neutral(call);
    }
    // The criteria object stays alive for the call even if the callback drops it.
    PyRef keep = PyRef::keep(static_cast<PyObject*>(criteria->value));
    int32_t count = 0;
    const RevisionsPtr listed = list->revisions();
    for (const RevisionPtr& r : *listed) {
        // The criteria are asked only about a revision still as listed, and
        // it is settled only if it still is once they answered.
        if (region_of(*r, *list->root).find(*r->node) != Found::kAsListed) {
            if (!settle_listed(r, accept, *list->root)) return neutral(call);
            continue;
        }
        const int32_t match = is_match(keep.get(), r);
        if (match < 0) return neutral(call);
        if (match == 0) continue;
        const bool as_listed = region_of(*r, *list->root).find(*r->node) == Found::kAsListed;
        if (!settle_listed(r, accept, *list->root)) return neutral(call);
        if (as_listed) ++count;
    }
    return int_result(count);
}

const Impls accept_all{{"RevisionCollection::call_000_AcceptAll"}, [](const Call& call) { return settle_all(call, true); }};
const Impls reject_all{{"RevisionCollection::call_000_RejectAll"}, [](const Call& call) { return settle_all(call, false); }};
const Impls accept_matching{{"RevisionCollection::call_000_Accept"},
                            [](const Call& call) { return settle_matching(call, true); }};
const Impls reject_matching{{"RevisionCollection::call_000_Reject"},
                            [](const Call& call) { return settle_matching(call, false); }};

const Impls revisions_count{{"RevisionCollection::get_Count"}, [](const Call& call) {
                                auto list = self_revisions(call);
                                return list ? int_result(static_cast<int32_t>(list->revisions()->size())) : neutral(call);
                            }};

const Impls revisions_item{{"RevisionCollection::btp_SqGetItem"}, [](const Call& call) {
                               auto list = self_revisions(call);
                               return list ? item_at(*list->revisions(), call[0].i32) : neutral(call);
                           }};

const Impls revisions_groups{{"RevisionCollection::get_Groups"}, [](const Call& call) {
                                 auto list = self_revisions(call);
                                 if (!list) return neutral(call);
                                 return handle_result(std::make_shared<RevisionGroupList>(groups_of(*list->revisions())));
                             }};

std::shared_ptr<RevisionGroupList> self_groups(const Call& call) { return self_model<RevisionGroupList>(call); }

const Impls groups_count{{"RevisionGroupCollection::get_Count"}, [](const Call& call) {
                             auto list = self_groups(call);
                             return list ? int_result(static_cast<int32_t>(list->groups.size())) : neutral(call);
                         }};

const Impls groups_item{{"RevisionGroupCollection::btp_SqGetItem"}, [](const Call& call) {
                            auto list = self_groups(call);
                            return list ? item_at(list->groups, call[0].i32) : neutral(call);
                        }};

RevisionPtr self_revision(const Call& call) { return self_model<RevisionObject>(call); }

const Impls revision_accept{{"Revision::call_000_Accept", "Revision::call_000_Reject"}, [](const Call& call) {
                                if (auto r = self_revision(call)) {
                                    settle(r, std::string_view(call.member.name) == "call_000_Accept");
                                }
                                return void_result();
                            }};

const Impls revision_node{{"Revision::get_ParentNode"}, [](const Call& call) {
                              auto r = self_revision(call);
                              return r ? handle_result(r->node) : neutral(call);
                          }};

// The group of the store's revisions that r is in: those around it that
// join it, one after the other.
const Impls revision_group{{"Revision::get_Group"}, [](const Call& call) {
                               auto r = self_revision(call);
                               DocumentPtr doc = r ? r->node->document() : nullptr;
                               if (!doc) return neutral(call);
                               auto store = r->store.lock();
                               if (r->settled || !store) return handle_result(nullptr);
                               const auto& all = store->revisions();
                               auto first = r->place;
                               while (first != all.begin() && joins(**std::prev(first), **first)) --first;
                               auto last = std::next(r->place);
                               while (last != all.end() && joins(**std::prev(last), **last)) ++last;
                               return handle_result(group_of(std::vector<RevisionPtr>(first, last)));
                           }};

// ---- the document and its nodes ------------------------------------------------------------------------

int64_t now_ticks() {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return kUnixEpochTicks + since_epoch * 10;
}

const Impls start_tracking{{"Document::call_000_StartTrackRevisions", "Document::call_001_StartTrackRevisions"},
                           [](const Call& call) {
                               auto doc = self_model<DocumentNode>(call);
                               if (!doc) return void_result();
                               Value author = Value::of_text(text_of(call[0].str));
                               const int64_t ticks = call.count > 1 ? call[1].i64 : now_ticks();
                               doc->bag().set("~TrackingAuthor", author);
                               doc->bag().set("~TrackingDate", Value::of_int(ticks));
                               return void_result();
                           }};

const Impls stop_tracking{{"Document::call_000_StopTrackRevisions"}, [](const Call& call) {
                              if (auto doc = self_model<DocumentNode>(call)) {
                                  doc->bag().set("~TrackingAuthor", Value());
                                  doc->bag().set("~TrackingDate", Value());
                              }
                              return void_result();
                          }};

const Impls document_revisions{{"Document::get_Revisions"}, [](const Call& call) {
                                   auto doc = self_model<DocumentNode>(call);
                                   return doc ? handle_result(std::make_shared<RevisionList>(doc)) : neutral(call);
                               }};

const Impls range_revisions{{"Range::get_Revisions"}, [](const Call& call) {
                                auto range = self_model<RangeObject>(call);
                                return range ? handle_result(std::make_shared<RevisionList>(range->node)) : neutral(call);
                            }};

const Impls has_revisions{{"Document::get_HasRevisions"}, [](const Call& call) {
                              auto doc = self_model<DocumentNode>(call);
                              return doc ? int_result(store_of(*doc)->revisions().empty() ? 0 : 1) : neutral(call);
                          }};

const Impls accept_all_revisions{{"Document::call_000_AcceptAllRevisions"}, [](const Call& call) {
                                     if (auto doc = self_model<DocumentNode>(call)) store_of(*doc)->settle_all();
                                     return void_result();
                                 }};

const Impls is_insert_revision{{"Inline::get_IsInsertRevision"}, [](const Call& call) {
                                   auto n = self_model<Node>(call);
                                   DocumentPtr doc = n ? n->document() : nullptr;
                                   if (!doc) return neutral(call);
                                   return int_result(store_of(*doc)->has_run(*n) ? 1 : 0);
                               }};

}  // namespace

void record_insertion(const NodePtr& node) {
    if (node->node_type() != kNodeRun) return;
    DocumentPtr doc = node->document();
    if (!doc) return;
    const Value* author = doc->bag().find("~TrackingAuthor");
    if (author == nullptr || author->kind != Value::Kind::kText) return;
    store_of(*doc)->record_insertion(node, *author, doc->bag().get("~TrackingDate").as_int());
}

}  // namespace standin::interop::model
