// The wire index: the drawing-wide plan of linked block references and wires, the terminal passes,
// the routes per owner and the records of wire numbers and groups.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <memory_resource>
#include <optional>
#include <tuple>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/platform/page_memory.h"
#include "core/platform/pool_memory.h"
#include "core/platform/unicode.h"
#include "core/platform/work_pool.h"
#include "core/search/drawing_search.h"
#include "core/search/insert_attributes.h"
#include "core/search/render_model.h"

namespace cad {

namespace {

constexpr std::string_view WIRES_TAG_WIRE = "线号";
constexpr std::string_view WIRES_NODE_LENGTH_BLOCK = "节点长度";
constexpr std::string_view WIRES_BRANCH_POINT_BLOCK = "分支点";

// A terminal's wire-number attribute, boxed: most terminals name none.
Box<WireNumberSource> boxed(std::optional<WireNumberSource> source) {
    return source ? Box<WireNumberSource>(std::move(*source)) : Box<WireNumberSource>();
}

bool wires_finite(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The extended-data applications the wire index asks an entity about, as bits: which of them it
// carries, found in one look at its applications (ASCII case ignored, but for "LinkPoint").
enum XDataMark : std::uint8_t {
    MARK_PATH = 1,         // "路径": a wire in link mode 0
    MARK_WIRE_TEXT = 2,    // "llentxtid": a wire in link mode 1
    MARK_LINK_BLOCK = 4,   // "linelinkblk": a wire-number reference in link mode 1
    MARK_CLIP = 8,         // "nodeblk"
    MARK_SHEATH = 16,      // "blkisht"
    MARK_LINK_POINT = 32,  // "LinkPoint", in exactly this case: a link point in link mode 1
};

// The link ids of an entity's extended data, read with its marks: the second 32-bit integer of its
// first "linelinkblk" application (names compared as for the marks) and of its first "LinkPoint"
// one, as `second_int32` reads them.
struct LinkIds {
    std::optional<std::int32_t> block;
    std::optional<std::int32_t> point;
};

std::uint8_t xdata_marks(const EntityCommon& common, LinkIds& ids) {
    static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 5> NAMES{{
        {"路径", MARK_PATH},
        {"llentxtid", MARK_WIRE_TEXT},
        {"linelinkblk", MARK_LINK_BLOCK},
        {"nodeblk", MARK_CLIP},
        {"blkisht", MARK_SHEATH},
    }};
    if (!common.extras.stored()) return 0;
    std::uint8_t marks = 0;
    for (const XDataApplicationView application : common.extras->extended_data.applications()) {
        if (application.name == "LinkPoint") {
            if ((marks & MARK_LINK_POINT) == 0) ids.point = second_int32(application);
            marks |= MARK_LINK_POINT;
        }
        for (const auto& [name, mark] : NAMES) {
            if (!platform::eq_ignore_ascii_case(application.name, name)) continue;
            if (mark == MARK_LINK_BLOCK && (marks & MARK_LINK_BLOCK) == 0)
                ids.block = second_int32(application);
            marks |= mark;
        }
    }
    return marks;
}

// The attributes of one block reference with their tags trimmed once, for the many tag lookups of
// a wire-number reference. `value` answers as `insert_tag_value` does. The buffer is reused from one
// reference to the next.
class TagValues {
public:
    void reset(const Insert& insert) {
        insert_ = &insert;
        tags_.clear();
        for (const Attribute& attribute : insert.attributes)
            tags_.push_back(platform::trim_white_space(attribute.tag));
    }
    std::optional<std::string> value(std::string_view tag) const {
        const std::string_view found = view(tag);
        if (found.empty()) return std::nullopt;
        return std::string(found);
    }
    // Whether `value` would give a text, without making it.
    bool has(std::string_view tag) const { return !view(tag).empty(); }

private:
    // The trimmed value of the first attribute with the tag; empty when there is none.
    std::string_view view(std::string_view tag) const {
        for (std::size_t i = 0; i < tags_.size(); ++i) {
            if (platform::eq_ignore_ascii_case(tags_[i], tag))
                return platform::trim_white_space(insert_->attributes[i].text.value);
        }
        return {};
    }

    const Insert* insert_ = nullptr;
    std::vector<std::string_view> tags_;
};

std::string wires_skipped_message(const char* what, Handle handle) {
    return std::string("CAD ") + what + " with non-finite coordinates skipped at handle " +
           std::to_string(handle);
}

}  // namespace

HandleSet collect_layout_block_handles(const Document& document) {
    HandleSet owners;
    for (const auto& entry : document.block_records) {
        const BlockRecord& record = entry.record;
        if (record.handle == 0) continue;
        if (record.name == "*Model_Space" || record.name.starts_with("*Paper_Space") ||
            record.layout_handle != 0)
            owners.insert(record.handle);
    }
    if (document.header.model_space_block_handle != 0)
        owners.insert(document.header.model_space_block_handle);
    return owners;
}

HandleSet collect_model_space_owners(const Document& document) {
    HandleSet owners;
    for (const auto& entry : document.block_records) {
        const BlockRecord& record = entry.record;
        if (record.handle != 0 && record.name == "*Model_Space") owners.insert(record.handle);
    }
    if (document.header.model_space_block_handle != 0)
        owners.insert(document.header.model_space_block_handle);
    return owners;
}

HandleMap<std::uint32_t> collect_searched_layout_owners(const Document& document,
                                                        const std::vector<DrawingLayout>& layouts) {
    HandleMap<std::uint32_t> owners;
    for (const Handle owner : collect_model_space_owners(document))
        owners.emplace(owner, 0);
    for (std::size_t i = 1; i < layouts.size(); ++i) {
        const Handle block = layouts[i].block_record_handle;
        if (block != 0) owners.try_emplace(block, static_cast<std::uint32_t>(i));
    }
    return owners;
}

namespace {

// The keys of an owner map, as a set.
HandleSet owner_set(const HandleMap<std::uint32_t>& owners) {
    HandleSet set;
    set.reserve(owners.size());
    for (const auto& [owner, layout] : owners)
        set.insert(owner);
    return set;
}

// Steps over fewer items than this stay on the calling thread: the pool's overhead would show.
struct WirePool {
    platform::WorkPool* pool = nullptr;
    std::size_t min_items = WIRE_INDEX_POOL_MIN_ITEMS;

    bool takes(std::size_t count) const {
        return pool != nullptr && pool->thread_count() > 1 && count >= std::max<std::size_t>(min_items, 2);
    }
};

// Room for `count` items at once; a large block is asked for in huge pages, so that its first
// writes fault a few times rather than once per page.
template <class T>
void reserve_at_once(std::vector<T>& items, std::size_t count) {
    const bool fresh = items.capacity() < count;
    items.reserve(count);
    if (fresh) platform::advise_large_array(items.data(), items.capacity() * sizeof(T));
}

// Room for `count` items at once, its pages made present in pieces on the pool when the pool
// takes that many items: the first writes to the fresh pages of a large array are most of the cost
// of filling it, and the thread that fills it would otherwise take them one after the other.
template <class T>
void reserve_for(std::vector<T>& items, std::size_t count, const WirePool& pool) {
    if (pool.takes(count - std::min(count, items.size()))) {
        platform::reserve_on_pool(items, count, *pool.pool);
    } else {
        reserve_at_once(items, count);
    }
}

template <class T>
void append_moved(std::vector<T>& target, std::vector<T>& piece) {
    target.insert(target.end(), std::make_move_iterator(piece.begin()), std::make_move_iterator(piece.end()));
}

// Entities in document order, each with its extended-data marks and link ids.
struct MarkedEntities {
    std::vector<const Entity*> entities;
    std::vector<std::uint8_t> marks;
    std::vector<LinkIds> link_ids;

    void push_back(const Entity* entity) {
        entities.push_back(entity);
        marks.push_back(xdata_marks(entity_common_of(*entity), link_ids.emplace_back()));
    }
};

// A wire-number reference with the link id of its "linelinkblk" data.
struct LinkedReference {
    const Insert* insert = nullptr;
    std::optional<std::int32_t> link_id;
};

// The wires and node links among entities [begin, end) of a list, and the wire-number references,
// which are filled in afterwards, when their number is known.
struct LinkedPiece {
    std::vector<CircuitWire> wires;
    std::vector<NodeLink> node_links;
    std::vector<LinkedReference> references;
    NotificationList notifications;
};

// `layout_entities` holds the entities of the layouts only.
void collect_linked_range(DrawingStyle link_mode, const MarkedEntities& layout_entities,
                          const HandleSet& paper_space, std::size_t begin, std::size_t end,
                          LinkedPiece& piece, NotificationList& notifications) {
    TagValues tags;
    for (std::size_t i = begin; i < end; ++i) {
        const Entity& entity = *layout_entities.entities[i];
        const std::uint8_t marks = layout_entities.marks[i];
        const EntityCommon& common = entity_common_of(entity);
        if (!paper_space.empty() && paper_space.contains(common.handle)) continue;
        if (entity.kind() == EntityKind::LwPolyline) {
            const LwPolyline& polyline = std::get<LwPolyline>(entity);
            const bool marked = (link_mode == 0 && (marks & MARK_PATH) != 0) ||
                                (link_mode == 1 && (marks & MARK_WIRE_TEXT) != 0);
            if (!marked || polyline.vertices.size() < 2) continue;
            CircuitWire wire;
            wire.handle = common.handle;
            wire.points.reserve(polyline.vertices.size());
            bool finite = true;
            for (const LwVertex& vertex : polyline.vertices) {
                const Point3 p{vertex.x, vertex.y, polyline.elevation};
                finite = finite && wires_finite(p);
                wire.points.push_back(p);
            }
            if (!finite) {
                push_notification(notifications, NOTIFICATION_FAILURE,
                                  wires_skipped_message("wire", common.handle));
                continue;
            }
            piece.wires.push_back(std::move(wire));
            continue;
        }
        if (entity.kind() != EntityKind::Insert) continue;
        const Insert& insert = std::get<Insert>(entity);
        if (link_mode == 2 && insert_block_name_is(insert, WIRES_NODE_LENGTH_BLOCK)) {
            std::optional<std::string> first = insert_tag_value(insert, "e1");
            std::optional<std::string> second = insert_tag_value(insert, "e2");
            if (first && second) piece.node_links.push_back({std::move(*first), std::move(*second)});
            continue;
        }
        tags.reset(insert);
        if (!tags.has(WIRES_TAG_WIRE)) continue;
        if (link_mode == 1 && (marks & MARK_LINK_BLOCK) == 0) continue;
        if (link_mode == 2 && (!tags.has("位置") || insert_block_name_is(insert, WIRES_BRANCH_POINT_BLOCK)))
            continue;
        piece.references.push_back({&insert, layout_entities.link_ids[i].block});
    }
}

// What one wire-number reference adds to the build, worked out apart from the others: filed in
// reference order afterwards.
//
// The source, base wire and loop number are read while the plan fills the reference's endpoint and
// its attributes are at hand, from the reference `read_from`: the pass would otherwise walk them all
// again, long after they left the cache. The parts are made with the plan for the same reason: the
// pass then writes into pages made present already.
struct EndpointPart {
    enum class Fate : std::uint8_t { Skipped, NonFinite, Filed };
    Fate fate = Fate::Skipped;
    Handle owner = 0;
    const Insert* sheath = nullptr;
    const Insert* read_from = nullptr;
    std::optional<BoundingBox> box;
    std::string name;
    std::string caption;
    Box<WireNumberSource> source;
    std::optional<std::string> base;
    std::optional<std::string> loop;
};

// Reads the source of `insert`, with the name it is filed under; its base wire and loop number
// (`base`, `loop`) were read with its endpoint.
void read_endpoint_attributes(const Insert& insert, std::string_view name, std::optional<std::string> base,
                              std::optional<std::string> loop, EndpointPart& part) {
    part.read_from = &insert;
    // The pass reads the source of a reference with a name only.
    if (!name.empty()) part.source = boxed(read_wire_number_attributes(insert, name));
    part.base = std::move(base);
    part.loop = std::move(loop);
}

// The endpoint of a wire-number reference, with the label and specification of the reference it
// links to; and, when `part` is given, what the endpoint pass reads from its attributes.
void fill_endpoint(const Document& document, DrawingStyle link_mode, const LinkedReference& reference,
                   TagValues& tags, WireEndpoint& endpoint, EndpointPart* part) {
    const Insert& insert = *reference.insert;
    tags.reset(insert);
    std::string name = tags.value(WIRES_TAG_WIRE).value_or(std::string());
    // Each tag is looked up once: the endpoint pass (`part`) wants both numbers of every reference.
    const bool keep = part != nullptr;
    std::optional<std::string> loop = keep || link_mode != 2 ? tags.value("回路号") : std::nullopt;
    std::optional<std::string> base = keep || (link_mode != 2 && !loop) ? tags.value("基线号") : std::nullopt;
    if (link_mode == 2) {
        const std::size_t dot = name.find('.');
        endpoint.wire_number = dot != std::string::npos && dot != 0 ? name.substr(0, dot) : name;
    } else if (loop) {
        endpoint.wire_number = keep ? *loop : std::move(*loop);
    } else if (base) {
        endpoint.wire_number = keep ? *base : std::move(*base);
    } else {
        endpoint.wire_number = name;
    }
    endpoint.name = std::move(name);
    if (part != nullptr)
        read_endpoint_attributes(insert, platform::trim_white_space(endpoint.name), std::move(base),
                                 std::move(loop), *part);
    endpoint.color = tags.value("线色");
    if (!endpoint.color) endpoint.color = tags.value("颜色");
    endpoint.gauge = tags.value("线径");
    endpoint.hole = tags.value("孔位");
    endpoint.location = tags.value("位置");
    endpoint.link_id = reference.link_id;
    endpoint.handle = insert.common.handle;
    endpoint.position = insert.insertion;
    // The linked reference's label and specification.
    if (!endpoint.link_id || *endpoint.link_id < 1) return;
    const Entity* linked = entity_by_handle(document, static_cast<Handle>(*endpoint.link_id));
    if (linked == nullptr || linked->kind() != EntityKind::Insert) return;
    const Insert& target = std::get<Insert>(*linked);
    if (target.attributes.empty()) return;
    // A reference is often its own link: its tags are read already.
    if (&target != &insert) tags.reset(target);
    for (const char* tag : {"标号", "编号", "客户代号"}) {
        if ((endpoint.label = tags.value(tag))) break;
    }
    for (const char* tag : {"护套规格", "规格", "型号", "护套号", "spec", "specification"}) {
        std::optional<std::string> value = tags.value(tag);
        if (!value) continue;
        for (const std::string_view prefix : {"护套:", "护套：", "端子:", "端子："}) {
            if (value->starts_with(prefix)) {
                *value =
                    std::string(platform::trim_white_space(std::string_view(*value).substr(prefix.size())));
                break;
            }
        }
        endpoint.spec_text = std::move(value);
        break;
    }
}

// The plan of the layouts' entities (`layout_entities`), those of `paper_space` left out; and, when
// `parts` is given, the endpoint pass's parts begun with what it reads from each endpoint's
// reference, by endpoint.
CircuitPlan collect_plan(const Document& document, DrawingStyle link_mode,
                         const MarkedEntities& layout_entities, const HandleSet& paper_space,
                         NotificationList& notifications, const WirePool& pool,
                         std::vector<EndpointPart>* parts = nullptr) {
    CircuitPlan plan;
    plan.link_mode = link_mode;
    // 1. The entities, in ranges.
    const std::size_t count = layout_entities.entities.size();
    if (count == 0) return plan;
    std::vector<LinkedPiece> pieces;
    if (!pool.takes(count)) {
        LinkedPiece& piece = pieces.emplace_back();
        collect_linked_range(link_mode, layout_entities, paper_space, 0, count, piece, notifications);
    } else {
        pieces = pool.pool->parallel_map_ranges(count, [&](std::size_t begin, std::size_t end) {
            LinkedPiece piece;
            collect_linked_range(link_mode, layout_entities, paper_space, begin, end, piece,
                                 piece.notifications);
            return piece;
        });
    }
    // 2. Joined in order.
    std::size_t wires = 0;
    std::size_t links = 0;
    std::size_t references = 0;
    for (const LinkedPiece& piece : pieces) {
        wires += piece.wires.size();
        links += piece.node_links.size();
        references += piece.references.size();
    }
    plan.wires.reserve(wires);
    plan.node_links.reserve(links);
    std::vector<LinkedReference> inserts;
    inserts.reserve(references);
    for (LinkedPiece& piece : pieces) {
        append_moved(plan.wires, piece.wires);
        append_moved(plan.node_links, piece.node_links);
        inserts.insert(inserts.end(), piece.references.begin(), piece.references.end());
        append_notifications(notifications, std::move(piece.notifications));
    }
    pieces.clear();
    // 3. The endpoints, each written once where it lies.
    reserve_for(plan.endpoints, inserts.size(), pool);
    plan.endpoints.resize(inserts.size());
    if (parts != nullptr) {
        reserve_for(*parts, inserts.size(), pool);
        parts->resize(inserts.size());
    }
    const auto fill = [&](std::size_t begin, std::size_t end) {
        TagValues tags;
        for (std::size_t i = begin; i < end; ++i)
            fill_endpoint(document, link_mode, inserts[i], tags, plan.endpoints[i],
                          parts != nullptr ? &(*parts)[i] : nullptr);
    };
    if (!pool.takes(inserts.size())) {
        fill(0, inserts.size());
    } else {
        pool.pool->parallel_for_ranges(inserts.size(), fill);
    }
    return plan;
}

// The entities of the searched layouts (`model_space`: model space and the paper-space layouts with
// a tab) among [begin, end) of the document, with their marks, and the handles of those in another
// layout block.
struct LayoutPiece {
    MarkedEntities model_space;
    std::vector<Handle> paper_space;
};

void sort_layout_range(const Document& document, const HandleSet& layouts, const HandleSet& model_space,
                       std::size_t begin, std::size_t end, LayoutPiece& piece) {
    // Entities come in runs of one owner: its place is looked up once per run.
    enum class Place : std::uint8_t { Other, ModelSpace, PaperSpace };
    std::optional<Handle> last_owner;
    Place place = Place::Other;
    for (std::size_t i = begin; i < end; ++i) {
        const Entity* stored = stored_entity(document, i);
        if (stored == nullptr) continue;
        const EntityCommon& common = entity_common_of(*stored);
        if (common.owner != last_owner) {
            last_owner = common.owner;
            place = model_space.contains(common.owner) ? Place::ModelSpace
                    : layouts.contains(common.owner)   ? Place::PaperSpace
                                                       : Place::Other;
        }
        if (place == Place::ModelSpace) {
            piece.model_space.push_back(stored);
        } else if (place == Place::PaperSpace) {
            piece.paper_space.push_back(common.handle);
        }
    }
}

// The drawing-wide plan, and the entities of the searched layouts (`searched`: model space and the
// paper-space layouts with a tab) with their marks for the passes after it: one walk over the
// document sorts out the entities of the searched layouts and of the other layout blocks. The plan of
// the searched entities, the other layout blocks' handles left out, is the plan of all layout
// entities the search covers.
CircuitPlan linked_entity_map(const Document& document, DrawingStyle link_mode,
                              NotificationList& notifications, const WirePool& pool,
                              const HandleSet& searched, MarkedEntities& model_space_entities,
                              std::vector<EndpointPart>* parts = nullptr) {
    HandleSet layouts = collect_layout_block_handles(document);
    layouts.insert(searched.begin(), searched.end());
    HandleSet paper_space;
    model_space_entities = MarkedEntities{};
    if (!layouts.empty()) {
        const std::size_t count = document.entities.size();
        std::vector<LayoutPiece> pieces;
        if (!pool.takes(count)) {
            sort_layout_range(document, layouts, searched, 0, count, pieces.emplace_back());
        } else {
            pieces = pool.pool->parallel_map_ranges(count, [&](std::size_t begin, std::size_t end) {
                LayoutPiece piece;
                sort_layout_range(document, layouts, searched, begin, end, piece);
                return piece;
            });
        }
        if (pieces.size() == 1) {
            model_space_entities = std::move(pieces.front().model_space);
        } else {
            std::size_t total = 0;
            for (const LayoutPiece& piece : pieces)
                total += piece.model_space.entities.size();
            model_space_entities.entities.reserve(total);
            model_space_entities.marks.reserve(total);
            model_space_entities.link_ids.reserve(total);
            for (LayoutPiece& piece : pieces) {
                append_moved(model_space_entities.entities, piece.model_space.entities);
                append_moved(model_space_entities.marks, piece.model_space.marks);
                append_moved(model_space_entities.link_ids, piece.model_space.link_ids);
            }
        }
        for (const LayoutPiece& piece : pieces)
            paper_space.insert(piece.paper_space.begin(), piece.paper_space.end());
    }
    return collect_plan(document, link_mode, model_space_entities, paper_space, notifications, pool, parts);
}

}  // namespace

CircuitPlan collect_linked_geometry(const Document& document, DrawingStyle link_mode,
                                    const HandleSet& paper_space, NotificationList& notifications) {
    const HandleSet layouts = collect_layout_block_handles(document);
    MarkedEntities layout_entities;
    for (std::size_t i = 0; i < document.entities.size(); ++i) {
        const Entity* stored = stored_entity(document, i);
        if (stored == nullptr || !layouts.contains(entity_common_of(*stored).owner)) continue;
        layout_entities.push_back(stored);
    }
    return collect_plan(document, link_mode, layout_entities, paper_space, notifications, WirePool{});
}

CircuitPlan build_linked_entity_map(const Document& document, DrawingStyle link_mode,
                                    NotificationList& notifications) {
    MarkedEntities searched_entities;
    return linked_entity_map(document, link_mode, notifications, WirePool{},
                             owner_set(collect_searched_layout_owners(document, drawing_layouts(document))),
                             searched_entities);
}

namespace {

constexpr const char* NOTE_MANY = "该线号包含多个真实端点，已显示全部关联标记；无法确认唯一两端组合。";
constexpr const char* NOTE_SINGLE = "图纸仅提供一个真实端点，已定位该端点；没有复制或猜测另一端。";
constexpr const char* NOTE_LOCATED = "已定位关联标记；图纸未提供可确认的连接路径。";

void widen(BoundingBox& box, const Point3& p) {
    if (!wires_finite(p)) return;
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

BoundingBox widened_point(const Point3& p) {
    return {{p.x - 8.0, p.y - 8.0, p.z - 8.0}, {p.x + 8.0, p.y + 8.0, p.z + 8.0}};
}

// The box of each wire's finite points, by ascending handle: what the focus boxes widen by.
struct WireBoxIndex {
    std::vector<Handle> handles;
    std::vector<std::optional<BoundingBox>> boxes;
};

// The box of a wire's finite points; none when it has none.
std::optional<BoundingBox> finite_box(const CircuitWire& wire) {
    std::optional<BoundingBox> box;
    for (const Point3& p : wire.points) {
        if (!wires_finite(p)) continue;
        if (!box) {
            box = BoundingBox{p, p};
        } else {
            widen(*box, p);
        }
    }
    return box;
}

// The index of `wires`: (handle, wire) pairs, one per handle, in any order.
WireBoxIndex wire_box_index(std::vector<std::pair<Handle, const CircuitWire*>> wires,
                            platform::WorkPool* pool) {
    // A plan's wires come with distinct handles in order already, which the sort would keep.
    if (std::adjacent_find(wires.begin(), wires.end(),
                           [](const auto& a, const auto& b) { return a.first >= b.first; }) != wires.end())
        std::sort(wires.begin(), wires.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    WireBoxIndex index;
    index.handles.resize(wires.size());
    index.boxes.resize(wires.size());
    const auto boxes_of = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            index.handles[i] = wires[i].first;
            index.boxes[i] = finite_box(*wires[i].second);
        }
    };
    if (pool == nullptr) {
        boxes_of(0, wires.size());
    } else {
        pool->parallel_for_ranges(wires.size(), boxes_of);
    }
    return index;
}

WireBoxIndex wire_box_index(const HandleMap<CircuitWire>& wires_by_handle) {
    std::vector<std::pair<Handle, const CircuitWire*>> wires;
    wires.reserve(wires_by_handle.size());
    for (const auto& [handle, wire] : wires_by_handle)
        wires.emplace_back(handle, &wire);
    return wire_box_index(std::move(wires), nullptr);
}

// The index of a plan's wires: of several wires with one handle, the last stands for it.
WireBoxIndex wire_box_index(const std::vector<CircuitWire>& plan_wires, platform::WorkPool* pool) {
    std::vector<std::pair<Handle, std::size_t>> positions(plan_wires.size());
    for (std::size_t i = 0; i < plan_wires.size(); ++i)
        positions[i] = {plan_wires[i].handle, i};
    std::sort(positions.begin(), positions.end());
    std::vector<std::pair<Handle, const CircuitWire*>> wires;
    wires.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i + 1 < positions.size() && positions[i + 1].first == positions[i].first) continue;
        wires.emplace_back(positions[i].first, &plan_wires[positions[i].second]);
    }
    return wire_box_index(std::move(wires), pool);
}

SearchRecord associate_records(const WireBoxIndex& wire_boxes, std::string key, std::string text,
                               SearchRecordKind kind, std::string number,
                               const std::set<std::string>& members, std::vector<WireTerminal> terminals,
                               const std::vector<const RouteItem*>& route_items,
                               std::optional<WireTerminal> own_terminal, const AssociationCounts& counts) {
    // 1. The routes merged.
    std::vector<Handle> handles;
    std::vector<std::vector<Point3>> paths;
    for (const RouteItem* item : route_items) {
        handles.insert(handles.end(), item->wire_handles.begin(), item->wire_handles.end());
        paths.insert(paths.end(), item->paths.begin(), item->paths.end());
    }
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
    // 2. The focus box.
    BoundingBox box{{-8.0, -8.0, -8.0}, {8.0, 8.0, 8.0}};
    if (!terminals.empty()) {
        box = terminals.front().bounds;
    } else if (own_terminal) {
        box = own_terminal->bounds;
    }
    for (const WireTerminal& terminal : terminals) {
        widen(box, terminal.bounds.min);
        widen(box, terminal.bounds.max);
    }
    if (own_terminal) {
        widen(box, own_terminal->bounds.min);
        widen(box, own_terminal->bounds.max);
    }
    // The handles ascend: each search starts where the one before it ended.
    auto from = wire_boxes.handles.begin();
    for (const Handle handle : handles) {
        from = std::lower_bound(from, wire_boxes.handles.end(), handle);
        if (from == wire_boxes.handles.end()) break;
        if (*from != handle) continue;
        if (const std::optional<BoundingBox>& wire_box =
                wire_boxes.boxes[static_cast<std::size_t>(from - wire_boxes.handles.begin())]) {
            widen(box, wire_box->min);
            widen(box, wire_box->max);
        }
    }
    for (const std::vector<Point3>& path : paths) {
        for (const Point3& p : path)
            widen(box, p);
    }
    const double margin = std::max(0.05 * std::max(box.max.x - box.min.x, box.max.y - box.min.y), 2.0);
    box.min.x -= margin;
    box.min.y -= margin;
    box.max.x += margin;
    box.max.y += margin;
    // 3. The note.
    const std::size_t n = terminals.size();
    const bool routed = !handles.empty() || !paths.empty();
    std::string note;
    if (kind == SearchRecordKind::Wire && n >= 3) {
        note = NOTE_MANY;
    } else if (kind == SearchRecordKind::Wire && n <= 1) {
        note = NOTE_SINGLE;
    } else if (!routed) {
        note = NOTE_LOCATED;
    } else if (counts.incomplete != 0) {
        note = std::to_string(counts.complete) + " 条已完整亮显，" + std::to_string(counts.incomplete) +
               " 条路径不完整，" + std::to_string(counts.located_only) + " 条仅定位。";
    } else if (counts.located_only != 0) {
        note = std::to_string(counts.complete) + " 条已亮显，" + std::to_string(counts.located_only) +
               " 条仅定位。";
    }
    // 4. Captions; 5. the detail.
    // The distinct captions, in order.
    std::vector<std::string_view> caption_views;
    caption_views.reserve(terminals.size());
    for (const WireTerminal& terminal : terminals) {
        const std::string_view caption = platform::trim_white_space(terminal.caption);
        if (!caption.empty()) caption_views.push_back(caption);
    }
    std::sort(caption_views.begin(), caption_views.end());
    caption_views.erase(std::unique(caption_views.begin(), caption_views.end()), caption_views.end());
    const std::vector<std::string_view>& captions = caption_views;
    std::string generated;
    for (std::size_t i = 0; i < std::min<std::size_t>(captions.size(), 3); ++i) {
        if (i != 0) generated += " / ";
        generated += captions[i];
    }
    if (captions.size() >= 4) generated += " 等 " + std::to_string(captions.size()) + " 处";
    std::string detail = number.empty() ? std::move(generated) : std::move(number);
    // 6. Aliases: the text, then these; made in room for all of them.
    const bool listed = kind == SearchRecordKind::Wire || kind == SearchRecordKind::Baseline ||
                        kind == SearchRecordKind::Circuit;
    std::vector<std::string_view> more_aliases;
    more_aliases.reserve(1 + (listed ? members.size() + captions.size() : 0));
    more_aliases.push_back(detail);
    if (listed) {
        more_aliases.insert(more_aliases.end(), members.begin(), members.end());
        more_aliases.insert(more_aliases.end(), captions.begin(), captions.end());
    }
    // 7. The record.
    SearchRecord record;
    record.key = std::move(key);
    record.text = std::move(text);
    record.more = RecordTexts(detail, more_aliases);
    record.kind = kind;
    WireRecordPart& part = record.wire_part_to_fill();
    part.focus_box = box;
    part.anchor_terminal = std::move(own_terminal);
    part.terminals = std::move(terminals);
    part.entity_handles = std::move(handles);
    part.routes = std::move(paths);
    part.note = std::move(note);
    part.member_count = members.size();
    part.terminal_count = n;
    part.association_counts = counts;
    part.has_route = routed;
    part.fully_routed = !members.empty() && members.size() == counts.complete;
    return record;
}

}  // namespace

SearchRecord associate_wire_endpoints(const HandleMap<CircuitWire>& wires_by_handle, std::string key,
                                      std::string text, SearchRecordKind kind, std::string number,
                                      const std::set<std::string>& members,
                                      std::vector<WireTerminal> terminals,
                                      const std::vector<const RouteItem*>& route_items,
                                      std::optional<WireTerminal> own_terminal,
                                      const AssociationCounts& counts) {
    return associate_records(wire_box_index(wires_by_handle), std::move(key), std::move(text), kind,
                             std::move(number), members, std::move(terminals), route_items,
                             std::move(own_terminal), counts);
}

namespace {

struct SearchGroup {
    std::string label;
    std::string number;
    std::optional<WireTerminal> terminal;
    std::set<std::string> members;
    SearchRecordKind kind = SearchRecordKind::Baseline;
};

using GroupKey = std::tuple<Handle, std::uint8_t, std::string>;
using OwnerText = std::pair<Handle, std::string>;
using RouteKey = std::tuple<Handle, std::string, Handle, Handle>;

// The keys' order, and lookups by views of them: a lookup need not copy its text into a key.
using OwnerTextView = std::pair<Handle, std::string_view>;
using RouteKeyView = std::tuple<Handle, std::string_view, Handle, Handle>;
struct KeyViewLess {
    using is_transparent = void;
    static OwnerTextView view(const OwnerText& key) { return {key.first, key.second}; }
    static const OwnerTextView& view(const OwnerTextView& key) { return key; }
    static RouteKeyView view(const RouteKey& key) {
        return {std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key)};
    }
    static const RouteKeyView& view(const RouteKeyView& key) { return key; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return view(a) < view(b);
    }
};

// The terminals filed under one wire number, in filing order.
using TerminalList = std::pmr::vector<WireTerminal>;

// Room for one terminal.
struct alignas(WireTerminal) TerminalSlot {
    std::byte bytes[sizeof(WireTerminal)];
};

// The working data of one build.
struct WireIndexBuild {
    const Document& document;
    NotificationList& notifications;
    // The owners of the searched layouts' entities, with the index of each one's layout, and as a set.
    HandleMap<std::uint32_t> layout_owners{};
    HandleSet model_space_owners{};
    // The entities of the searched layouts with their marks, and those of them marked as sheaths, by
    // address.
    MarkedEntities model_space{};
    std::vector<const Entity*> sheaths{};
    // The entities of model space that carry "LinkPoint" data, in document order, and their link ids.
    std::vector<const Entity*> link_points{};
    std::vector<std::optional<std::int32_t>> link_point_ids{};
    // The endpoint pass's parts as the plan began them, by endpoint of the drawing-wide plan; taken
    // by the pass.
    std::vector<EndpointPart> endpoint_parts{};
    HandleMap<BoundingBox> block_boxes{};
    std::map<GroupKey, SearchGroup> groups{};
    // The lists of the endpoint pass are cut from one block, made present on the pool, rather than
    // allocated one by one: a fresh page of the heap costs a fault on first write. Declared before
    // the lists, which end before them.
    std::vector<TerminalSlot> terminal_block{};
    std::optional<std::pmr::monotonic_buffer_resource> terminal_room{};
    std::map<OwnerText, TerminalList, KeyViewLess> terminals_by_wire{};
    WireGroupMap baseline_groups{};
    WireGroupMap circuit_groups{};
    std::map<OwnerText, std::vector<WireTerminal>, KeyViewLess> loop_terminals{};
    HandleSet clip_block_handles{};
    // The plans per owner, planned only: their endpoints keep what the planners read.
    std::map<Handle, RoutePlan> plans{};
    std::map<RouteKey, RouteItem, KeyViewLess> route_map{};
    WireBoxIndex wire_boxes{};
    std::vector<SearchRecord> records{};
    WirePool pool{};
};

// The layout of an owner's records.
std::uint32_t layout_of(const WireIndexBuild& build, Handle owner) {
    const auto found = build.layout_owners.find(owner);
    return found != build.layout_owners.end() ? found->second : 0;
}

BoundingBox box_of(const WireIndexBuild& build, Handle handle, const Point3& position) {
    const auto found = build.block_boxes.find(handle);
    return found != build.block_boxes.end() ? found->second : widened_point(position);
}

RoutePlan& plan_of(WireIndexBuild& build, const CircuitPlan& drawing_plan, Handle owner) {
    const auto [it, inserted] = build.plans.try_emplace(owner);
    if (inserted) {
        it->second.node_links = drawing_plan.node_links;
        it->second.link_mode = drawing_plan.link_mode;
    }
    return it->second;
}

SearchGroup sheath_group(const WireIndexBuild& build, const Insert& sheath) {
    SearchGroup group;
    std::optional<std::string> number = insert_tag_value(sheath, "护套号");
    if (!number) number = insert_tag_value(sheath, "护套规格");
    group.number = number.value_or(std::string());
    std::optional<std::string> label = insert_tag_value(sheath, "标号");
    group.label = label ? *label : (!group.number.empty() ? group.number : std::string("护套"));
    group.terminal = WireTerminal{group.label,
                                  std::string(),
                                  {},
                                  sheath.common.handle,
                                  sheath.insertion,
                                  box_of(build, sheath.common.handle, sheath.insertion),
                                  SearchRecordKind::Sheath};
    group.kind = SearchRecordKind::Sheath;
    return group;
}

GroupKey group_key(Handle owner, SearchRecordKind kind, Handle handle) {
    return {owner, static_cast<std::uint8_t>(kind), std::to_string(handle)};
}

void sheath_pass(WireIndexBuild& build) {
    for (std::size_t i = 0; i < build.model_space.entities.size(); ++i) {
        if ((build.model_space.marks[i] & MARK_SHEATH) == 0) continue;
        const Entity* entity = build.model_space.entities[i];
        const EntityCommon& common = entity_common_of(*entity);
        if (entity->kind() != EntityKind::Insert) continue;
        const Insert& insert = std::get<Insert>(*entity);
        if (!wires_finite(insert.insertion)) {
            push_notification(build.notifications, NOTIFICATION_FAILURE,
                              wires_skipped_message("sheath", common.handle));
            continue;
        }
        build.groups[group_key(common.owner, SearchRecordKind::Sheath, common.handle)] =
            sheath_group(build, insert);
    }
}

void endpoint_part(const WireIndexBuild& build, const WireEndpoint& endpoint, TagValues& tags,
                   EndpointPart& part) {
    // 1. The block reference.
    const Entity* entity = entity_by_handle(build.document, endpoint.handle);
    if (entity == nullptr) return;
    const Handle owner = entity_common_of(*entity).owner;
    if (!build.model_space_owners.contains(owner) || entity->kind() != EntityKind::Insert) return;
    if (!wires_finite(endpoint.position)) {
        part.fate = EndpointPart::Fate::NonFinite;
        return;
    }
    const Insert& insert = std::get<Insert>(*entity);
    // 2. The linked sheath.
    const Insert* sheath = nullptr;
    if (endpoint.link_id && *endpoint.link_id >= 1) {
        const Entity* linked = entity_by_handle(build.document, static_cast<Handle>(*endpoint.link_id));
        if (linked != nullptr && linked->kind() == EntityKind::Insert &&
            entity_common_of(*linked).owner == owner &&
            std::binary_search(build.sheaths.begin(), build.sheaths.end(), linked)) {
            sheath = &std::get<Insert>(*linked);
        }
    }
    // 3. The box.
    std::optional<BoundingBox> box;
    if (sheath != nullptr) {
        if (const auto found = build.block_boxes.find(sheath->common.handle);
            found != build.block_boxes.end())
            box = found->second;
    }
    if (!box) {
        if (const auto found = build.block_boxes.find(endpoint.handle); found != build.block_boxes.end())
            box = found->second;
    }
    // 4. The name.
    std::string name(platform::trim_white_space(endpoint.name));
    if (name.empty()) return;
    // 5. The terminal.
    // The label (or else the terminal's type text), then " · " and the hole where both are present.
    const std::string_view label = endpoint.label ? platform::trim_white_space(*endpoint.label) : "";
    const std::string_view type_text =
        endpoint.spec_text ? platform::trim_white_space(*endpoint.spec_text) : "";
    const std::string_view hole = endpoint.hole ? platform::trim_white_space(*endpoint.hole) : "";
    part.caption = label.empty() ? type_text : label;
    if (!hole.empty()) {
        if (!part.caption.empty()) part.caption += " · ";
        part.caption.append("孔 ").append(hole);
    }
    // 6.-7. The source, base wire and loop numbers: read with the plan unless the plan read another
    // reference under the handle.
    if (part.read_from != &insert) {
        part.source.reset();
        tags.reset(insert);
        read_endpoint_attributes(insert, name, tags.value("基线号"), tags.value("回路号"), part);
    }
    part.fate = EndpointPart::Fate::Filed;
    part.owner = owner;
    part.sheath = sheath;
    part.box = box;
    part.name = std::move(name);
}

void endpoint_parts(const WireIndexBuild& build, const std::vector<WireEndpoint>& endpoints,
                    std::size_t begin, std::size_t end, std::vector<EndpointPart>& parts) {
    TagValues tags;
    for (std::size_t i = begin; i < end; ++i)
        endpoint_part(build, endpoints[i], tags, parts[i]);
}

void endpoint_pass(WireIndexBuild& build, const CircuitPlan& drawing_plan) {
    const std::vector<WireEndpoint>& endpoints = drawing_plan.endpoints;
    // The parts the plan began, one per endpoint.
    std::vector<EndpointPart> parts = std::move(build.endpoint_parts);
    if (parts.size() != endpoints.size()) {
        parts.clear();
        reserve_for(parts, endpoints.size(), build.pool);
        parts.resize(endpoints.size());
    }
    if (!build.pool.takes(endpoints.size())) {
        endpoint_parts(build, endpoints, 0, endpoints.size(), parts);
    } else {
        build.pool.pool->parallel_for_ranges(endpoints.size(), [&](std::size_t begin, std::size_t end) {
            endpoint_parts(build, endpoints, begin, end, parts);
        });
    }
    // The owners' plans take every filed reference: room for them at once.
    HandleMap<std::size_t> filed_by_owner;
    for (const EndpointPart& part : parts) {
        if (part.fate == EndpointPart::Fate::Filed) ++filed_by_owner[part.owner];
    }
    // Each filed reference's place in its owner's plan, in filing order; the copies are made after
    // the filing, apart from each other.
    HandleMap<std::pair<RouteEndpoint*, RouteEndpoint*>> free_slots;
    for (const auto& [owner, count] : filed_by_owner) {
        std::vector<RouteEndpoint>& owned = plan_of(build, drawing_plan, owner).endpoints;
        const std::size_t first = owned.size();
        reserve_for(owned, first + count, build.pool);
        owned.resize(first + count);
        free_slots.emplace(owner, std::pair<RouteEndpoint*, RouteEndpoint*>{owned.data() + first,
                                                                            owned.data() + first + count});
    }
    // Each filed reference's terminal list, and room in each list for all of its terminals at once,
    // in one block for all the new lists.
    std::size_t filed = 0;
    for (const auto& [owner, count] : filed_by_owner)
        filed += count;
    std::pmr::memory_resource* room = std::pmr::get_default_resource();
    if (filed != 0) {
        reserve_for(build.terminal_block, filed, build.pool);
        build.terminal_block.resize(filed);
        room = &build.terminal_room.emplace(build.terminal_block.data(),
                                            build.terminal_block.size() * sizeof(TerminalSlot));
    }
    std::vector<TerminalList*> lists(endpoints.size(), nullptr);
    {
        boost::unordered_flat_map<TerminalList*, std::size_t> terminal_counts;
        for (std::size_t i = 0; i < endpoints.size(); ++i) {
            if (parts[i].fate != EndpointPart::Fate::Filed) continue;
            const OwnerTextView key{parts[i].owner, parts[i].name};
            auto found = build.terminals_by_wire.lower_bound(key);
            if (found == build.terminals_by_wire.end() ||
                build.terminals_by_wire.key_comp()(key, found->first))
                found = build.terminals_by_wire.try_emplace(found, OwnerText{parts[i].owner, parts[i].name},
                                                            room);
            lists[i] = &found->second;
            ++terminal_counts[lists[i]];
        }
        for (const auto& [terminals, count] : terminal_counts)
            terminals->reserve(terminals->size() + count);
    }
    std::vector<RouteEndpoint*> copies(endpoints.size(), nullptr);
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        const WireEndpoint& endpoint = endpoints[i];
        EndpointPart& part = parts[i];
        if (part.fate == EndpointPart::Fate::NonFinite) {
            push_notification(build.notifications, NOTIFICATION_FAILURE,
                              wires_skipped_message("wire endpoint", endpoint.handle));
            continue;
        }
        if (part.fate != EndpointPart::Fate::Filed) continue;
        const Handle owner = part.owner;
        const std::string& name = part.name;
        lists[i]->push_back(WireTerminal{
            name, std::move(part.caption), std::move(part.source), endpoint.handle, endpoint.position,
            part.box ? *part.box : widened_point(endpoint.position), SearchRecordKind::Wire});
        // 6. The base wire number.
        if (part.base) {
            add_group_member(build.baseline_groups, owner, *part.base, name);
        } else if (drawing_plan.link_mode == 2) {
            add_group_member(build.baseline_groups, owner, name.substr(0, name.find('.')), name);
        }
        // 7. The loop number.
        if (part.loop) add_group_member(build.circuit_groups, owner, *part.loop, name);
        // 8. Sheath membership.
        if (part.sheath != nullptr) {
            const GroupKey key = group_key(owner, SearchRecordKind::Sheath, part.sheath->common.handle);
            auto found = build.groups.find(key);
            if (found == build.groups.end())
                found = build.groups.emplace(key, sheath_group(build, *part.sheath)).first;
            found->second.members.insert(name);
        }
        // 9. The owner's plan.
        copies[i] = free_slots[owner].first++;
    }
    const auto copy_range = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (copies[i] == nullptr) continue;
            RouteEndpoint& copy = *copies[i];
            const WireEndpoint& endpoint = endpoints[i];
            copy.wire_number = parts[i].name;
            copy.location = endpoint.location;
            copy.link_id = endpoint.link_id;
            copy.handle = endpoint.handle;
            copy.position = endpoint.position;
        }
    };
    if (!build.pool.takes(endpoints.size())) {
        copy_range(0, endpoints.size());
    } else {
        build.pool.pool->parallel_for_ranges(endpoints.size(), copy_range);
    }
}

void clip_pass(WireIndexBuild& build, const CircuitPlan& drawing_plan) {
    for (std::size_t i = 0; i < build.model_space.entities.size(); ++i) {
        if ((build.model_space.marks[i] & MARK_CLIP) == 0) continue;
        const Entity* entity = build.model_space.entities[i];
        const EntityCommon& common = entity_common_of(*entity);
        if (entity->kind() != EntityKind::Insert) continue;
        const Insert& insert = std::get<Insert>(*entity);
        if (!wires_finite(insert.insertion)) {
            push_notification(build.notifications, NOTIFICATION_FAILURE,
                              wires_skipped_message("clip", common.handle));
            continue;
        }
        const Handle owner = common.owner;
        const Handle handle = common.handle;
        const Point3& position = insert.insertion;
        // 1.-2. Label and wire numbers.
        const std::string label = insert_tag_value(insert, "标号").value_or("卡点");
        std::set<std::string> numbers;
        TaggedWireNumbers cursor;
        while (std::optional<std::string> number = next_tagged_wire_number(insert, cursor))
            numbers.insert(std::move(*number));
        // 3.-4. The clip terminal.
        build.clip_block_handles.insert(handle);
        const WireTerminal terminal{label,
                                    "卡点 " + label,
                                    {},
                                    handle,
                                    position,
                                    box_of(build, handle, position),
                                    SearchRecordKind::Clip};
        // 5. The loop number.
        std::optional<std::string> loop = xdata_first_text(common, "回路号");
        if (!loop) loop = insert_tag_value(insert, "回路号");
        // 6. A loop without wire numbers.
        if (numbers.empty() && loop) {
            build.circuit_groups.try_emplace({owner, *loop});
            build.loop_terminals[{owner, *loop}].push_back(terminal);
        }
        // 7. The clip group.
        build.groups[group_key(owner, SearchRecordKind::Clip, handle)] =
            SearchGroup{label, loop.value_or(std::string()), terminal, numbers, SearchRecordKind::Clip};
        // 8. Every wire number.
        for (const std::string& number : numbers) {
            WireTerminal copy = terminal;
            copy.name = number;
            copy.source = boxed(read_wire_number_attributes(insert, number));
            build.terminals_by_wire[{owner, number}].push_back(std::move(copy));
            if (std::optional<std::string> base = xdata_first_text(common, number))
                add_group_member(build.baseline_groups, owner, *base, number);
            if (loop) add_group_member(build.circuit_groups, owner, *loop, number);
            RouteEndpoint synthetic;
            synthetic.wire_number = number;
            synthetic.handle = handle;
            synthetic.position = position;
            plan_of(build, drawing_plan, owner).endpoints.push_back(std::move(synthetic));
        }
    }
}

void route_pass(WireIndexBuild& build, const CircuitPlan& drawing_plan, WireIndexReport* report) {
    RouteBudget budget;
    // The owner of each wire, looked up once for all owners.
    std::vector<std::optional<Handle>> wire_owners;
    if (!build.plans.empty()) {
        wire_owners.resize(drawing_plan.wires.size());
        const auto look_up = [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                if (const Entity* entity = entity_by_handle(build.document, drawing_plan.wires[i].handle))
                    wire_owners[i] = entity_common_of(*entity).owner;
            }
        };
        if (!build.pool.takes(wire_owners.size())) {
            look_up(0, wire_owners.size());
        } else {
            build.pool.pool->parallel_for_ranges(wire_owners.size(), look_up);
        }
    }
    platform::WorkPool* const pool =
        build.pool.takes(build.document.entities.size()) ? build.pool.pool : nullptr;
    for (auto& [owner, plan] : build.plans) {
        // 1. The owner's wires. The planner joins wires at their ends only, so a wire's first and
        // last points stand for its polyline. An owner of every wire, as model space mostly is,
        // plans over the drawing's wires themselves.
        std::vector<std::size_t> owned;
        for (std::size_t i = 0; i < drawing_plan.wires.size(); ++i) {
            if (wire_owners[i] == owner) owned.push_back(i);
        }
        std::vector<CircuitWire> owner_wires;
        if (owned.size() == drawing_plan.wires.size()) {
            owned.clear();
            plan.wires = drawing_plan.wires;
        } else {
            owner_wires.resize(owned.size());
            plan.wires = owner_wires;
        }
        const auto ends_of = [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                const CircuitWire& wire = drawing_plan.wires[owned[k]];
                CircuitWire& ends = owner_wires[k];
                ends.handle = wire.handle;
                if (!wire.points.empty()) {
                    ends.points.reserve(wire.points.size() == 1 ? 1 : 2);
                    ends.points.push_back(wire.points.front());
                    if (wire.points.size() > 1) ends.points.push_back(wire.points.back());
                }
            }
        };
        if (!build.pool.takes(owned.size())) {
            ends_of(0, owned.size());
        } else {
            build.pool.pool->parallel_for_ranges(owned.size(), ends_of);
        }
        // 2. The planner.
        std::vector<CircuitRoute> routes =
            plan.link_mode == 2
                ? plan_circuit_links(build.document, plan, owner, budget, build.notifications)
                : plan_circuit_routes(build.document, plan, &build.clip_block_handles, budget,
                                      build.notifications, pool,
                                      {&build.model_space_owners, &build.link_points, &build.link_point_ids});
        plan.wires = {};  // the owner's own wires end with this step
        if (report != nullptr) report->routes += routes.size();
        // 3. Into the route map; a route naming no endpoint is dropped.
        for (CircuitRoute& route : routes) {
            if (route.from >= plan.endpoints.size() || route.to >= plan.endpoints.size()) continue;
            build.route_map[{owner, std::move(route.text), plan.endpoints[route.from].handle,
                             plan.endpoints[route.to].handle}] =
                RouteItem{std::move(route.wire_handles), std::move(route.paths)};
        }
    }
}

bool route_item_complete(const RouteItem& item) {
    return circuit_route_complete(item.wire_handles, item.paths);
}

// The route-map entries of (owner, text), in key order.
template <class F>
void for_each_route(const WireIndexBuild& build, Handle owner, const std::string& text, F&& f) {
    auto it = build.route_map.lower_bound(RouteKeyView{owner, text, 0, 0});
    for (; it != build.route_map.end(); ++it) {
        if (std::get<0>(it->first) != owner || std::get<1>(it->first) != text) break;
        f(it->first, it->second);
    }
}

using FiledTerminals = std::pair<const OwnerText, TerminalList>;

// The records of one wire number: one per routed pair of its terminals, or one for them all.
void wire_records_of(const WireIndexBuild& build, const FiledTerminals& entry,
                     std::vector<SearchRecord>& records) {
    {
        const auto& [owner, number] = entry.first;
        const TerminalList& filed = entry.second;
        // 1. One terminal per block, the first filed.
        std::vector<WireTerminal> kept(filed.begin(), filed.end());
        const auto by_handle = [](const WireTerminal& a, const WireTerminal& b) {
            return a.handle < b.handle;
        };
        // Mostly filed in handle order already; the sort would still ask for its buffer.
        if (!std::is_sorted(kept.begin(), kept.end(), by_handle))
            std::stable_sort(kept.begin(), kept.end(), by_handle);
        kept.erase(
            std::unique(kept.begin(), kept.end(),
                        [](const WireTerminal& a, const WireTerminal& b) { return a.handle == b.handle; }),
            kept.end());
        // 2. Terminal sets.
        std::vector<std::vector<WireTerminal>> sets;
        if (kept.size() >= 3) {
            HandleMap<std::size_t> kept_by_handle;
            for (std::size_t i = 0; i < kept.size(); ++i)
                kept_by_handle.emplace(kept[i].handle, i);
            for_each_route(build, owner, number, [&](const RouteKey& key, const RouteItem&) {
                const auto from = kept_by_handle.find(std::get<2>(key));
                const auto to = kept_by_handle.find(std::get<3>(key));
                if (from != kept_by_handle.end() && to != kept_by_handle.end())
                    sets.push_back({kept[from->second], kept[to->second]});
            });
        }
        const bool whole = sets.empty();
        if (whole) sets.push_back(std::move(kept));
        const std::set<std::string> members{number};
        // 3. One record per set.
        for (std::vector<WireTerminal>& set : sets) {
            // The set's handles, ascending and distinct.
            std::vector<Handle> handles;
            handles.reserve(set.size());
            for (WireTerminal& terminal : set) {
                terminal.kind = SearchRecordKind::Wire;
                handles.push_back(terminal.handle);
            }
            std::sort(handles.begin(), handles.end());
            handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
            const auto holds = [&](Handle handle) {
                return std::binary_search(handles.begin(), handles.end(), handle);
            };
            std::vector<const RouteItem*> items;
            if (whole) {
                for_each_route(build, owner, number, [&](const RouteKey& key, const RouteItem& item) {
                    if (holds(std::get<2>(key)) && holds(std::get<3>(key))) items.push_back(&item);
                });
            } else {
                for (const Handle from : handles) {
                    for (const Handle to : handles) {
                        const auto found = build.route_map.find(RouteKeyView{owner, number, from, to});
                        if (found != build.route_map.end()) items.push_back(&found->second);
                    }
                }
            }
            std::string key = "wire:" + std::to_string(owner) + ":" + number + ":";
            for (std::size_t i = 0; i < set.size(); ++i) {
                if (i != 0) key += "-";
                key += std::to_string(set[i].handle);
            }
            const bool complete = std::any_of(
                items.begin(), items.end(), [](const RouteItem* item) { return route_item_complete(*item); });
            const AssociationCounts counts =
                complete ? AssociationCounts{1, 0, 0} : AssociationCounts{0, 0, 1};
            records.push_back(associate_records(build.wire_boxes, std::move(key), number,
                                                SearchRecordKind::Wire, std::string(), members,
                                                std::move(set), items, std::nullopt, counts));
            records.back().layout_index = layout_of(build, owner);
        }
    }
}

using KeyedGroup = std::pair<const GroupKey, SearchGroup>;

// The record of one base-wire, loop, sheath or clip group.
void group_record_of(const WireIndexBuild& build, const KeyedGroup& entry,
                     std::vector<SearchRecord>& records) {
    {
        const auto& [owner, kind_byte, group_text] = entry.first;
        const SearchGroup& group = entry.second;
        // 1. Terminals.
        std::vector<WireTerminal> terminals;
        for (const std::string& member : group.members) {
            if (const auto found = build.terminals_by_wire.find(OwnerTextView{owner, member});
                found != build.terminals_by_wire.end())
                terminals.insert(terminals.end(), found->second.begin(), found->second.end());
        }
        if (group.kind == SearchRecordKind::Circuit) {
            if (const auto found = build.loop_terminals.find(OwnerTextView{owner, group.label});
                found != build.loop_terminals.end())
                terminals.insert(terminals.end(), found->second.begin(), found->second.end());
        }
        std::stable_sort(terminals.begin(), terminals.end(),
                         [](const WireTerminal& a, const WireTerminal& b) {
                             if (a.handle != b.handle) return a.handle < b.handle;
                             return a.name < b.name;
                         });
        terminals.erase(std::unique(terminals.begin(), terminals.end(),
                                    [](const WireTerminal& a, const WireTerminal& b) {
                                        return a.handle == b.handle && a.name == b.name;
                                    }),
                        terminals.end());
        // 2.-3. Route items and counts.
        std::vector<const RouteItem*> items;
        AssociationCounts counts;
        for (const std::string& member : group.members) {
            std::size_t total = 0;
            std::size_t complete = 0;
            for_each_route(build, owner, member, [&](const RouteKey&, const RouteItem& item) {
                items.push_back(&item);
                ++total;
                if (route_item_complete(item)) ++complete;
            });
            if (complete == 0) {
                ++counts.located_only;
            } else if (complete == total) {
                ++counts.complete;
            } else {
                ++counts.incomplete;
            }
        }
        // 4.-5. The record.
        std::string record_key =
            std::string(search_record_kind_name(group.kind)) + ":" + std::to_string(owner) + ":" + group_text;
        records.push_back(associate_records(build.wire_boxes, std::move(record_key), group.label, group.kind,
                                            group.number, group.members, std::move(terminals), items,
                                            group.terminal, counts));
        records.back().layout_index = layout_of(build, owner);
        (void)kind_byte;
    }
}

// The records of every entry of `map`, in map order, appended to the build's records; made on the
// pool when there are many.
template <class Map, class Make>
void append_records(WireIndexBuild& build, const Map& map, Make make) {
    if (!build.pool.takes(map.size())) {
        for (const auto& entry : map)
            make(build, entry, build.records);
        return;
    }
    std::vector<const typename Map::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map)
        entries.push_back(&entry);
    std::vector<std::vector<SearchRecord>> pieces =
        build.pool.pool->parallel_map_ranges(entries.size(), [&](std::size_t begin, std::size_t end) {
            std::vector<SearchRecord> records;
            records.reserve(end - begin);
            for (std::size_t i = begin; i < end; ++i)
                make(build, *entries[i], records);
            return records;
        });
    std::size_t count = build.records.size();
    for (const std::vector<SearchRecord>& piece : pieces)
        count += piece.size();
    reserve_at_once(build.records, count);
    for (std::vector<SearchRecord>& piece : pieces)
        append_moved(build.records, piece);
}

double elapsed_ms(std::chrono::steady_clock::time_point& since) {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - since).count();
    since = now;
    return ms;
}

}  // namespace

DrawingSearchIndex build_wire_index(const Document& document, DrawingStyle link_mode,
                                    NotificationList& notifications, WireIndexReport* report,
                                    platform::WorkPool* pool, std::size_t pool_min_items,
                                    WireRecordOrder record_order) {
    auto clock = std::chrono::steady_clock::now();
    const WirePool wire_pool{pool, pool_min_items};
    DrawingSearchIndex index;
    // 1. The drawing-wide plan.
    WireIndexBuild build{document, notifications};
    build.pool = wire_pool;
    // The layouts searched: model space and every paper-space layout, each planned apart (the plans
    // are made per owner).
    build.layout_owners = collect_searched_layout_owners(document, drawing_layouts(document));
    build.model_space_owners = owner_set(build.layout_owners);
    index.plan = linked_entity_map(document, link_mode, notifications, wire_pool, build.model_space_owners,
                                   build.model_space, &build.endpoint_parts);
    index.plan.link_mode = link_mode;
    // 2. The searched layouts' entities.
    bool marked = false;
    for (std::size_t i = 0; i < build.model_space.entities.size(); ++i) {
        const std::uint8_t marks = build.model_space.marks[i];
        marked = marked || (marks & (MARK_CLIP | MARK_SHEATH)) != 0;
        if ((marks & MARK_SHEATH) != 0) build.sheaths.push_back(build.model_space.entities[i]);
        if ((marks & MARK_LINK_POINT) != 0) {
            build.link_points.push_back(build.model_space.entities[i]);
            build.link_point_ids.push_back(build.model_space.link_ids[i].point);
        }
    }
    std::sort(build.sheaths.begin(), build.sheaths.end());
    if (report != nullptr) report->plan_ms = elapsed_ms(clock);
    // 3. Anything to index?
    if (index.plan.endpoints.empty() && !marked) return index;
    // 4. Block boxes.
    HandleSet inserts;
    for (const Entity* entity : build.model_space.entities) {
        if (entity->kind() == EntityKind::Insert) inserts.insert(entity_common_of(*entity).handle);
    }
    build.block_boxes = entity_geometry_to_render(document, inserts, notifications, BLOCK_BOX_STEP_BUDGET,
                                                  wire_pool.takes(inserts.size()) ? pool : nullptr);
    if (report != nullptr) report->boxes_ms = elapsed_ms(clock);
    // 5.-7. The passes.
    sheath_pass(build);
    endpoint_pass(build, index.plan);
    clip_pass(build, index.plan);
    if (report != nullptr) report->passes_ms = elapsed_ms(clock);
    // 8. Routes.
    route_pass(build, index.plan, report);
    if (report != nullptr) report->routes_ms = elapsed_ms(clock);
    // 9. Base-wire and loop groups.
    for (const auto& [owner_text, members] : build.baseline_groups) {
        build.groups[{owner_text.first, static_cast<std::uint8_t>(SearchRecordKind::Baseline),
                      owner_text.second}] =
            SearchGroup{owner_text.second, std::string(), std::nullopt, members, SearchRecordKind::Baseline};
    }
    for (const auto& [owner_text, members] : build.circuit_groups) {
        build.groups[{owner_text.first, static_cast<std::uint8_t>(SearchRecordKind::Circuit),
                      owner_text.second}] =
            SearchGroup{owner_text.second, std::string(), std::nullopt, members, SearchRecordKind::Circuit};
    }
    // 10.-11. Records.
    build.wire_boxes =
        wire_box_index(index.plan.wires, wire_pool.takes(index.plan.wires.size()) ? pool : nullptr);
    reserve_at_once(build.records, build.terminals_by_wire.size() + build.groups.size());
    append_records(build, build.terminals_by_wire, wire_records_of);
    append_records(build, build.groups, group_record_of);
    // 12. Order and key map.
    if (record_order == WireRecordOrder::Unordered) {
        index.records = std::move(build.records);
        if (report != nullptr) report->records_ms = elapsed_ms(clock);
        return index;
    }
    SearchQueryTexts lowered;
    lower_record_texts(build.records, lowered);
    std::vector<std::size_t> order(build.records.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const SearchRecord& ra = build.records[a];
        const SearchRecord& rb = build.records[b];
        if (ra.kind != rb.kind) return ra.kind < rb.kind;
        if (const int c = lowered.text(lowered.lowered[a]).compare(lowered.text(lowered.lowered[b])); c != 0)
            return c < 0;
        return ra.key < rb.key;
    });
    // The records put in that order where they lie: each cycle of the order moves round once.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        SearchRecord held = std::move(build.records[start]);
        std::size_t at = start;
        while (order[at] != start) {
            const std::size_t from = order[at];
            build.records[at] = std::move(build.records[from]);
            order[at] = at;
            at = from;
        }
        build.records[at] = std::move(held);
        order[at] = at;
    }
    index.records = std::move(build.records);
    rebuild_record_index(index);
    if (report != nullptr) report->records_ms = elapsed_ms(clock);
    return index;
}

}  // namespace cad
