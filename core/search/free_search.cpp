#include "core/search/free_search.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

#include "core/platform/handle_hash.h"
#include "core/platform/page_memory.h"
#include "core/platform/unicode.h"
#include "core/platform/utf8.h"

namespace cad {

namespace {

constexpr std::string_view NODE_LENGTH_BLOCK = "节点长度";
constexpr std::string_view BRANCH_POINT_BLOCK = "分支点";
constexpr std::string_view WIRE_NUMBER_TAG = "线号";
constexpr std::string_view POSITION_TAG = "位置";

bool has_application(const EntityCommon& common, std::string_view name) {
    if (!common.extras.stored()) return false;
    for (const XDataApplication& application : common.extras->extended_data.applications) {
        if (platform::eq_ignore_ascii_case(application.name, name)) return true;
    }
    return false;
}

// The trimmed value of the first attribute whose trimmed tag is `tag`, or none.
std::optional<std::string_view> first_attribute_value(const Insert& insert, std::string_view tag) {
    for (const Attribute& attribute : insert.attributes) {
        if (platform::eq_ignore_ascii_case(platform::trim_white_space(attribute.tag), tag))
            return platform::trim_white_space(attribute.text.value);
    }
    return std::nullopt;
}

// Room for `extra` more elements, reserved at once, with the pages it will fill made present in one
// request rather than one page fault at a time.
template <class T>
void reserve_and_prefault(std::vector<T>& values, std::size_t extra) {
    values.reserve(values.size() + extra);
    platform::prefault_pages(values.data() + values.size(), extra * sizeof(T));
}

// Elements whose pages `prefault_next_run` makes present in one request.
constexpr std::size_t PREFAULT_RUN = 4096;

// Before an append to an array reserved ahead: each time the size reaches a multiple of PREFAULT_RUN,
// the pages of the next PREFAULT_RUN elements within the capacity are made present at once.
template <class T>
void prefault_next_run(std::vector<T>& values) {
    const std::size_t size = values.size();
    if (size % PREFAULT_RUN != 0 || size >= values.capacity()) return;
    platform::prefault_pages(values.data() + size,
                             std::min(PREFAULT_RUN, values.capacity() - size) * sizeof(T));
}

void note_failure(SearchExpansion& expansion, std::string message) {
    expansion.skipped = true;
    push_notification(expansion.notifications, NOTIFICATION_FAILURE, std::move(message));
}

// Ends the expansion: nothing more is placed.
void stop_expansion(SearchExpansion& expansion, const char* message) {
    if (expansion.stopped) return;
    expansion.stopped = true;
    note_failure(expansion, message);
}

// One visit of the walk; false once the walk cap is spent.
bool visit(SearchExpansion& expansion) {
    if (expansion.stopped) return false;
    if (expansion.visits >= expansion.limits.walk_visits) {
        stop_expansion(expansion, INSTANCE_LIMIT_TEXT);
        return false;
    }
    ++expansion.visits;
    return true;
}

void collect_instance_texts(SearchExpansion& expansion, const CadTextSource& source) {
    // 1. The budget, spent before the placement whatever its outcome.
    if (expansion.stopped) return;
    if (expansion.budget == 0) {
        stop_expansion(expansion, INSTANCE_LIMIT_TEXT);
        return;
    }
    --expansion.budget;
    // 2. The placement; a failing item is skipped.
    PlacementOutcome outcome = place_cad_text(source, expansion.document, expansion.limits.text_bytes);
    if (std::string* message = std::get_if<std::string>(&outcome)) {
        note_failure(expansion, std::move(*message));
        return;
    }
    PlacedCadText* placed = std::get_if<PlacedCadText>(&outcome);
    if (placed == nullptr) return;
    // 3. The cap on placed texts.
    if (expansion.placed.size() >= expansion.limits.placed_texts) {
        stop_expansion(expansion, PLACED_TEXT_LIMIT_TEXT);
        return;
    }
    prefault_next_run(expansion.placed);
    expansion.placed.push_back(std::move(*placed));
}

// Whether attribute items pass $ATTMODE; `force` is set for mode 2.
bool attribute_mode_passes(std::int16_t attmode, bool invisible, bool& force) {
    if (attmode == 0) return false;
    if (attmode == 1) return !invisible;
    force = attmode == 2;
    return true;
}

bool has_attribute_tag(const Insert& insert, std::string_view tag) {
    for (const Attribute& attribute : insert.attributes) {
        if (platform::eq_ignore_ascii_case(attribute.tag, tag)) return true;
    }
    return false;
}

void expand_block_reference(SearchExpansion& expansion, const Insert& insert, const Matrix4& transform,
                            Handle root_handle, const InheritedAttributes& inherited,
                            std::vector<std::string_view>& block_stack) {
    const Document& document = expansion.document;
    // a. Cycles and depth: the reference is skipped.
    if (block_stack.size() >= expansion.limits.block_depth ||
        std::find(block_stack.begin(), block_stack.end(), insert.block_name) != block_stack.end()) {
        note_failure(expansion, CYCLIC_BLOCK_TEXT);
        return;
    }
    // b. The block.
    const BlockRecord* record = document.block_records.find(insert.block_name);
    if (record == nullptr) return;
    // c. What the contents inherit.
    const InheritedAttributes contents{effective_layer_name(insert.common, inherited),
                                       entity_display_color(document, insert.common, inherited)};
    // e. Arrays above the remaining budget are skipped before any cell.
    const bool array = insert.column_count > 1 || insert.row_count > 1 || insert.is_minsert;
    const std::uint64_t rows = array ? insert.row_count : 1;
    const std::uint64_t columns = array ? insert.column_count : 1;
    if (rows * columns > expansion.budget) {
        note_failure(expansion, ARRAY_LIMIT_TEXT);
        return;
    }
    // d. Push.
    block_stack.push_back(insert.block_name);
    const std::string* const block_name = &insert.block_name;
    const Point3 zero{0.0, 0.0, 0.0};
    // The base transform; a cell's is the base times its offset (what the reference transform
    // gives for that offset), so the block is looked up once.
    const Matrix4 base = block_reference_transform(document, insert, Vector3{0.0, 0.0, 0.0});
    const Point3 base_origin = matrix4_transform_point(base, zero);
    const std::int16_t attmode = document.header.attmode;
    // f.-g. Every cell, rows outer.
    for (std::uint64_t row = 0; row < rows && !expansion.stopped; ++row) {
        for (std::uint64_t column = 0; column < columns && !expansion.stopped; ++column) {
            if (!visit(expansion)) break;
            const Vector3 offset{static_cast<double>(column) * insert.column_spacing,
                                 static_cast<double>(row) * insert.row_spacing, 0.0};
            const bool shifted_cell = offset.x != 0.0 || offset.y != 0.0 || offset.z != 0.0;
            const Matrix4 cell = shifted_cell ? matrix4_multiply(base, matrix4_translation(offset)) : base;
            const Matrix4 world = matrix4_compose(cell, transform);
            for (const Handle handle : record->entity_handles) {
                if (expansion.stopped) break;
                const Entity* entity = entity_by_handle(document, handle);
                if (entity == nullptr) continue;
                if (entity->kind() == EntityKind::AttributeDefinition &&
                    has_attribute_tag(insert, std::get<AttributeDefinition>(*entity).tag)) {
                    continue;
                }
                expand_search_instances(expansion, *entity, world, root_handle, contents, block_name,
                                        block_stack);
            }
            // The reference's own attributes, moved by the cell's shift only.
            const Point3 cell_origin = matrix4_transform_point(cell, zero);
            const Matrix4 shifted =
                matrix4_compose(matrix4_translation(cell_origin - base_origin), transform);
            for (const Attribute& attribute : insert.attributes) {
                if (!visit(expansion)) break;
                if (attribute.common.owner != 0 && attribute.common.owner != insert.common.handle) {
                    note_failure(expansion, foreign_attribute_message(attribute.common.handle));
                    continue;
                }
                bool force = false;
                if (!attribute_mode_passes(attmode, attribute.invisible, force)) continue;
                if (!entity_is_visible(document, attribute.common, contents, force)) continue;
                CadTextSource source;
                source.is_block_attribute = true;
                source.attribute = &attribute;
                source.root_handle = root_handle;
                source.transform = shifted;
                source.block_name = block_name;
                source.color = entity_display_color(document, attribute.common, contents);
                collect_instance_texts(expansion, source);
            }
        }
    }
    // h. Pop.
    block_stack.pop_back();
}

std::uint32_t to_u32(std::size_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// The insertion point of a placed attribute, by its handle and its block reference's.
struct AttributeOrigin {
    Handle attribute = 0;
    Handle block = 0;
    Point2 origin;
};

bool origin_before(const AttributeOrigin& a, const AttributeOrigin& b) {
    return a.attribute != b.attribute ? a.attribute < b.attribute : a.block < b.block;
}

// The origins of the placed attributes in handle order; made only when some terminal names an
// attribute.
using OriginList = std::vector<AttributeOrigin>;

// Anchors of one record that are told apart by a plain search among those kept before.
constexpr std::size_t FEW_ANCHORS = 16;

// One anchor of a record as phase 5 reads it: a terminal of the record's wire part, or the place of
// a text record under the record's own text and kind.
struct AnchorCandidate {
    std::string_view name;
    std::string_view caption;
    const WireNumberSource* source = nullptr;
    Handle handle = 0;
    Point3 position;
    BoundingBox bounds;
    SearchRecordKind kind = SearchRecordKind::Wire;
};

AnchorCandidate terminal_candidate(const WireTerminal& terminal) {
    return AnchorCandidate{terminal.name,   terminal.caption,  terminal.source ? &*terminal.source : nullptr,
                           terminal.handle, terminal.position, terminal.bounds,
                           terminal.kind};
}

// Phase 5 for one record; false (with the message) when a cap stops it, leaving the state as it
// was before the record. `anchors`, `used` and `candidates` are scratch arrays of the caller, kept
// from record to record so that a record costs no allocations of its own.
bool assemble_result(SearchState& state, const SearchRecord& record, const OriginList& origins,
                     const SearchLimits& limits, std::string& error, std::vector<ResultAnchor>& anchors,
                     std::vector<Handle>& used, std::vector<AnchorCandidate>& candidates) {
    const std::size_t pool_before = state.result_text.size();
    const std::size_t items_before = state.items.size();
    auto roll_back = [&] {
        state.result_text.resize(pool_before);
        state.items.resize(items_before);
        state.item_text_anchors.resize(items_before);
        state.item_scene_texts.resize(items_before);
        return false;
    };
    // a. The text; b. the detail.
    const auto text = append_search_text(state.result_text, record.text, limits.result_text_units, error);
    if (!text) return roll_back();
    const WireRecordPart& wire = record.wire_part();
    std::optional<std::pair<std::uint32_t, std::uint32_t>> detail_slice;
    if (wire.note.empty()) {
        detail_slice = append_search_text(state.result_text, record.detail, limits.result_text_units, error);
    } else {
        std::string detail = record.detail;
        if (!detail.empty()) detail += '\n';
        detail += wire.note;
        detail_slice = append_search_text(state.result_text, detail, limits.result_text_units, error);
    }
    if (!detail_slice) return roll_back();
    // c.-d. The anchors; an anchor whose key an earlier one of the record has is left out.
    SearchResult result{};
    result.first_item = to_u32(state.items.size());
    anchors.clear();
    used.clear();
    candidates.clear();
    if (record.kind != SearchRecordKind::Sheath) {
        for (const WireTerminal& terminal : wire.terminals)
            candidates.push_back(terminal_candidate(terminal));
    }
    if (wire.anchor_terminal) candidates.push_back(terminal_candidate(*wire.anchor_terminal));
    if (record.source) {
        candidates.push_back(AnchorCandidate{record.text,
                                             {},
                                             nullptr,
                                             record.source->attribute_handle,
                                             record.source->position,
                                             record.source->bounds,
                                             record.kind});
    }
    const bool own_key = record.kind == SearchRecordKind::Text || record.kind == SearchRecordKind::Mtext ||
                         record.kind == SearchRecordKind::Attribute;
    bool own_key_used = false;
    // The handles of the anchors kept: looked through one by one for the few anchors of most
    // records, hashed for a record of many.
    HandleSet used_many;
    const bool many = candidates.size() > FEW_ANCHORS;
    std::string label;
    for (const AnchorCandidate& anchor : candidates) {
        if (own_key) {
            // Every anchor of a text record has the record's key: only the first is kept.
            if (own_key_used) continue;
            own_key_used = true;
        } else if (many ? !used_many.insert(anchor.handle).second
                        : std::find(used.begin(), used.end(), anchor.handle) != used.end()) {
            // The key of any other anchor is "object:" and its handle.
            continue;
        } else if (!many) {
            used.push_back(anchor.handle);
        }
        if (state.items.size() >= limits.items) {
            error = ITEM_LIMIT_TEXT;
            return roll_back();
        }
        std::string_view label_text = anchor.name;
        if (!anchor.caption.empty()) {
            label.assign(anchor.name);
            label += " · ";
            label += anchor.caption;
            label_text = label;
        }
        const auto label_slice =
            append_search_text(state.result_text, label_text, limits.result_text_units, error);
        if (!label_slice) return roll_back();
        anchors.push_back(ResultAnchor{to_u32(state.items.size()), search_kind_code(anchor.kind)});
        SearchItem item{};
        item.text_start = label_slice->first;
        item.text_length = label_slice->second;
        item.handle = anchor.handle;
        item.anchor_x = anchor.position.x;
        item.anchor_y = anchor.position.y;
        item.min_x = anchor.bounds.min.x;
        item.min_y = anchor.bounds.min.y;
        item.max_x = anchor.bounds.max.x;
        item.max_y = anchor.bounds.max.y;
        state.items.push_back(item);
        ItemTextAnchor text_anchor;
        if (record.source) {
            text_anchor = ItemTextAnchor{true, anchor.position.x, anchor.position.y,
                                         record.source->attribute_handle, record.source->block_handle};
        } else if (anchor.kind == SearchRecordKind::Wire && anchor.source != nullptr) {
            // Only an attribute placed once gives the anchor its text.
            const auto [first, last] = std::equal_range(
                origins.begin(), origins.end(),
                AttributeOrigin{anchor.source->attribute_handle, anchor.source->block_handle, {}},
                origin_before);
            if (last - first == 1) {
                text_anchor = ItemTextAnchor{true, first->origin.x, first->origin.y,
                                             anchor.source->attribute_handle, anchor.source->block_handle};
            }
        }
        state.item_text_anchors.push_back(text_anchor);
        state.item_scene_texts.emplace_back();
    }
    // e. The result.
    result.kind_code = search_kind_code(record.kind);
    result.text_start = text->first;
    result.text_length = text->second;
    result.detail_start = detail_slice->first;
    result.detail_length = detail_slice->second;
    result.item_count = to_u32(anchors.size());
    result.flags = (wire.has_route ? 1u : 0u) | (wire.fully_routed ? 2u : 0u);
    if (record.source) {
        result.first_handle = record.source->attribute_handle;
        result.second_handle = record.source->block_handle;
    } else if (wire.anchor_terminal) {
        result.first_handle = wire.anchor_terminal->handle;
        result.second_handle = wire.anchor_terminal->handle;
    }
    result.min_x = record.focus_box.min.x;
    result.min_y = record.focus_box.min.y;
    result.max_x = record.focus_box.max.x;
    result.max_y = record.focus_box.max.y;
    // f.-g.
    state.results.push_back(result);
    state.result_anchors.push_back(anchors);
    state.result_ids.insert_or_assign(record.key, to_u32(state.results.size() - 1));
    return true;
}

void note_state_failure(NotificationList& notifications, bool& skipped, std::string message) {
    skipped = true;
    push_notification(notifications, NOTIFICATION_FAILURE, std::move(message));
}

}  // namespace

std::span<const ResultAnchor> ResultAnchorLists::operator[](std::size_t result) const {
    const std::size_t begin = result == 0 ? 0 : ends_[result - 1];
    return std::span<const ResultAnchor>(anchors_).subspan(begin, ends_[result] - begin);
}

void ResultAnchorLists::push_back(std::span<const ResultAnchor> anchors) {
    if (anchors.size() > std::numeric_limits<std::uint32_t>::max() - anchors_.size())
        throw std::length_error("too many result anchors");
    anchors_.insert(anchors_.end(), anchors.begin(), anchors.end());
    ends_.push_back(static_cast<std::uint32_t>(anchors_.size()));
}

void ResultAnchorLists::clear() {
    anchors_.clear();
    ends_.clear();
}

void ResultAnchorLists::shrink_to_fit() {
    anchors_.shrink_to_fit();
    ends_.shrink_to_fit();
}

std::string result_anchor_key(const SearchRecord& record, Handle handle) {
    if (record.kind == SearchRecordKind::Text || record.kind == SearchRecordKind::Mtext ||
        record.kind == SearchRecordKind::Attribute) {
        return record.key;
    }
    return "object:" + std::to_string(handle);
}

std::string foreign_attribute_message(Handle handle) {
    return "CAD attribute " + std::to_string(handle) + " belongs to a different INSERT";
}

DrawingStyle detect_link_xdata(const Document& document) {
    std::uint64_t counts[5] = {0, 0, 0, 0, 0};
    for (const EntityNode& node : document.entities) {
        if (!node) continue;
        const Entity& entity = *node;
        if (entity.kind() == EntityKind::Block || entity.kind() == EntityKind::BlockEnd) continue;
        const EntityCommon& common = entity_common_of(entity);
        const bool link_block = has_application(common, "linelinkblk");
        // 1. Link marks.
        if (link_block) ++counts[0];
        if (has_application(common, "llentxtid")) ++counts[1];
        if (has_application(common, "linkpoint")) ++counts[2];
        if (entity.kind() != EntityKind::Insert) continue;
        const Insert& insert = std::get<Insert>(entity);
        const std::string_view name = platform::trim_white_space(insert.block_name);
        // 2. Node-length blocks.
        if (name == NODE_LENGTH_BLOCK) ++counts[3];
        // 3. Wire-number blocks.
        if (!link_block && name != NODE_LENGTH_BLOCK && name != BRANCH_POINT_BLOCK) {
            const auto wire = first_attribute_value(insert, WIRE_NUMBER_TAG);
            const auto position = first_attribute_value(insert, POSITION_TAG);
            if (wire && !wire->empty() && position && !position->empty()) ++counts[4];
        }
    }
    // 4. The mode.
    DrawingStyle mode = (counts[0] | counts[1] | counts[2]) != 0 ? 1 : 0;
    if ((counts[3] | counts[4]) != 0) mode = static_cast<DrawingStyle>(mode + 2);
    return mode;
}

void expand_search_instances(SearchExpansion& expansion, const Entity& entity, const Matrix4& transform,
                             Handle root_handle, const InheritedAttributes& inherited,
                             const std::string* enclosing_block, std::vector<std::string_view>& block_stack) {
    if (!visit(expansion)) return;
    const Document& document = expansion.document;
    const EntityCommon& common = entity_common_of(entity);
    // 1. Attribute visibility.
    bool force = false;
    if (entity.kind() == EntityKind::AttributeDefinition) {
        const AttributeDefinition& definition = std::get<AttributeDefinition>(entity);
        if (enclosing_block != nullptr && !definition.constant) return;
        if (!attribute_mode_passes(document.header.attmode, definition.invisible, force)) return;
    } else if (entity.kind() == EntityKind::Attribute) {
        if (!attribute_mode_passes(document.header.attmode, std::get<Attribute>(entity).invisible, force))
            return;
    }
    // 2. Visibility.
    if (!entity_is_visible(document, common, inherited, force)) return;
    // 3. Other kinds go to the placement.
    if (entity.kind() != EntityKind::Insert) {
        CadTextSource source;
        source.entity = &entity;
        source.root_handle = root_handle;
        source.transform = transform;
        source.block_name = enclosing_block;
        source.color = entity_display_color(document, common, inherited);
        collect_instance_texts(expansion, source);
        return;
    }
    // 4. Block references.
    expand_block_reference(expansion, std::get<Insert>(entity), transform, root_handle, inherited,
                           block_stack);
}

void collect_text_entities(DrawingSearchIndex& index, std::vector<PlacedCadText>& placed,
                           NotificationList& notifications, bool& skipped) {
    SearchQueryTexts lowered;
    collect_text_records(index, placed, notifications, skipped, lowered);
    // 7. The key map.
    rebuild_record_index(index);
}

namespace {

// Writes the decimal digits of `value` at `out`; the end of what was written.
char* write_decimal(char* out, std::uint64_t value) {
    return std::to_chars(out, out + 20, value).ptr;
}

// "kind:root:handle:position", built in one allocation.
std::string text_record_key(SearchRecordKind kind, Handle root, Handle handle, std::size_t position) {
    const std::string_view name = search_record_kind_name(kind);
    // The longest kind name, three colons and three numbers of at most 20 digits.
    char buffer[16 + 3 + 3 * 20];
    char* end = std::copy(name.begin(), name.begin() + std::min<std::size_t>(name.size(), 16), buffer);
    *end++ = ':';
    end = write_decimal(end, root);
    *end++ = ':';
    end = write_decimal(end, handle);
    *end++ = ':';
    end = write_decimal(end, position);
    return std::string(buffer, end);
}

// The label, then " · " and the tag and " · " and the block name where present.
std::string text_record_detail(std::string_view label, const std::optional<std::string>& tag,
                               const std::optional<std::string>& block_name) {
    constexpr std::string_view SEPARATOR = " · ";
    const bool with_tag = tag && !tag->empty();
    const bool with_block = block_name && !block_name->empty();
    std::string detail;
    detail.reserve(label.size() + (with_tag ? SEPARATOR.size() + tag->size() : 0) +
                   (with_block ? SEPARATOR.size() + block_name->size() : 0));
    detail.append(label);
    if (with_tag) detail.append(SEPARATOR).append(*tag);
    if (with_block) detail.append(SEPARATOR).append(*block_name);
    return detail;
}

}  // namespace

void collect_text_records(DrawingSearchIndex& index, std::vector<PlacedCadText>& placed,
                          NotificationList& notifications, bool& skipped, SearchQueryTexts& lowered) {
    // 1. The text records go.
    std::erase_if(index.records, [](const SearchRecord& record) {
        return record.kind == SearchRecordKind::Text || record.kind == SearchRecordKind::Mtext ||
               record.kind == SearchRecordKind::Attribute;
    });
    // 2.-5. One record per placed text.
    reserve_and_prefault(index.records, placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        PlacedCadText& text = placed[i];
        const std::string_view kind_name = text.kind_name;
        SearchRecordKind kind;
        std::string_view label;
        if (kind_name == "text") {
            kind = SearchRecordKind::Text;
            label = "单行文字";
        } else if (kind_name == "mtext") {
            kind = SearchRecordKind::Mtext;
            label = "多行文字";
        } else if (kind_name == "attrib") {
            kind = SearchRecordKind::Attribute;
            label = "块属性";
        } else if (kind_name == "attdef") {
            kind = SearchRecordKind::Attribute;
            label = "常量属性";
        } else {
            continue;
        }
        if (platform::trim_white_space(text.display_text).empty()) continue;
        const bool finite = std::isfinite(text.origin.x) && std::isfinite(text.origin.y) &&
                            std::isfinite(text.origin.z) && std::isfinite(text.bounds_min.x) &&
                            std::isfinite(text.bounds_min.y) && std::isfinite(text.bounds_max.x) &&
                            std::isfinite(text.bounds_max.y);
        if (!finite || text.bounds_min.x > text.bounds_max.x || text.bounds_min.y > text.bounds_max.y) {
            skipped = true;
            push_notification(notifications, NOTIFICATION_FAILURE, INVALID_COORDINATES_TEXT);
            continue;
        }
        SearchRecord& record = index.records.emplace_back();
        const double z = text.origin.z;
        const BoundingBox box{{text.bounds_min.x, text.bounds_min.y, z},
                              {text.bounds_max.x, text.bounds_max.y, z}};
        record.key = text_record_key(kind, text.root_handle, text.handle, i);
        record.detail = text_record_detail(label, text.tag, text.block_name);
        // The aliases: the text, then an attribute's tag. The text, tag and block name are the
        // record's now: later phases read only the placed text's kind, handles and origin.
        const bool attribute_kind = kind_name == "attrib" || kind_name == "attdef";
        if (attribute_kind && text.tag) record.more_aliases.push_back(std::move(*text.tag));
        record.text = std::move(text.display_text);
        record.source = SearchRecordSource{text.handle, text.root_handle, text.origin, box};
        const double width = box.max.x - box.min.x;
        const double height = box.max.y - box.min.y;
        const double margin = std::max(0.05 * std::max(width, height), 2.0);
        record.focus_box = BoundingBox{{box.min.x - margin, box.min.y - margin, z},
                                       {box.max.x + margin, box.max.y + margin, z}};
        record.kind = kind;
    }
    // 6. One stable order: kind, lower-cased text, key. The lower-cased texts are kept, in the new
    // order, for the queries.
    lowered = SearchQueryTexts{};
    lower_record_texts(index.records, lowered);
    struct SortEntry {
        std::string_view lowered;
        std::size_t record;
        SearchRecordKind kind;
    };
    std::vector<SortEntry> entries(index.records.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = SortEntry{lowered.text(lowered.lowered[i]), i, index.records[i].kind};
    std::stable_sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        if (const int c = a.lowered.compare(b.lowered); c != 0) return c < 0;
        return index.records[a.record].key < index.records[b.record].key;
    });
    std::vector<std::size_t> order(entries.size());
    {
        std::vector<QueryTextSlice> sorted(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            order[i] = entries[i].record;
            sorted[i] = lowered.lowered[order[i]];
        }
        lowered.lowered = std::move(sorted);
    }
    entries = {};
    // The order is applied in place, cycle by cycle (position i takes the record at order[i]): a
    // second array of records beside the first was the open's highest memory on large drawings.
    std::vector<SearchRecord>& records = index.records;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == i) continue;
        SearchRecord held = std::move(records[i]);
        std::size_t j = i;
        while (order[j] != i) {
            const std::size_t next = order[j];
            records[j] = std::move(records[next]);
            order[j] = j;
            j = next;
        }
        records[j] = std::move(held);
        order[j] = j;
    }
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> append_search_text(std::vector<std::uint16_t>& pool,
                                                                          std::string_view text,
                                                                          std::size_t limit,
                                                                          std::string& error) {
    const std::size_t before = pool.size();
    platform::utf16_append(pool, text);
    const std::size_t length = pool.size() - before;
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        pool.resize(before);
        error = TEXT_TOO_LONG_TEXT;
        return std::nullopt;
    }
    if (pool.size() > limit || before > std::numeric_limits<std::uint32_t>::max()) {
        pool.resize(before);
        error = POOL_LIMIT_TEXT;
        return std::nullopt;
    }
    return std::pair<std::uint32_t, std::uint32_t>{static_cast<std::uint32_t>(before),
                                                   static_cast<std::uint32_t>(length)};
}

std::uint32_t dwg_version_number(std::string_view name) {
    while (name.starts_with("AC"))
        name.remove_prefix(2);
    if (name.starts_with("+")) name.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, code] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (code != std::errc{} || end != name.data() + name.size() || name.empty()) return 0;
    return value;
}

void assemble_search_results(SearchState& state, const std::vector<PlacedCadText>& placed,
                             const SearchLimits& limits, NotificationList& notifications, bool& skipped) {
    std::vector<SearchRecord>& records = state.index.records;
    if (records.size() > limits.results) {
        records.resize(limits.results);
        rebuild_record_index(state.index);
        note_state_failure(notifications, skipped, RESULT_LIMIT_TEXT);
    }
    const std::size_t results_before = state.results.size();
    // The arrays are reserved once for every record: a result each, an item for each anchor and
    // at most a text unit for each byte of the texts, details and labels.
    std::size_t key_bytes = 0;
    std::size_t anchor_count = 0;
    std::size_t text_bytes = 0;
    bool sourced_terminals = false;
    const auto note_source = [&](const WireTerminal& terminal) {
        sourced_terminals = sourced_terminals || (terminal.kind == SearchRecordKind::Wire && terminal.source);
    };
    for (const SearchRecord& record : records) {
        key_bytes += record.key.size();
        const WireRecordPart& wire = record.wire_part();
        for (const WireTerminal& terminal : wire.terminals)
            note_source(terminal);
        if (wire.anchor_terminal) note_source(*wire.anchor_terminal);
        text_bytes += record.text.size() + record.detail.size() + 1 + wire.note.size();
        if (record.kind != SearchRecordKind::Sheath) {
            anchor_count += wire.terminals.size();
            for (const WireTerminal& terminal : wire.terminals)
                text_bytes += terminal.name.size() + terminal.caption.size() + 4;
        }
        if (wire.anchor_terminal) {
            ++anchor_count;
            text_bytes += wire.anchor_terminal->name.size() + wire.anchor_terminal->caption.size() + 4;
        }
        if (record.source) {
            ++anchor_count;
            text_bytes += record.text.size();
        }
    }
    OriginList origins;
    if (sourced_terminals) {
        for (const PlacedCadText& text : placed) {
            if (std::string_view(text.kind_name) == "attrib")
                origins.push_back(
                    AttributeOrigin{text.handle, text.root_handle, {text.origin.x, text.origin.y}});
        }
        std::sort(origins.begin(), origins.end(), origin_before);
    }
    state.result_ids.reserve(records.size(), key_bytes);
    reserve_and_prefault(state.results, records.size());
    const std::size_t items = std::min(anchor_count, limits.items);
    reserve_and_prefault(state.items, items);
    reserve_and_prefault(state.item_text_anchors, items);
    reserve_and_prefault(state.item_scene_texts, items);
    state.result_text.reserve(state.result_text.size() + std::min(text_bytes, limits.result_text_units));
    std::vector<ResultAnchor> anchors;
    std::vector<Handle> used;
    std::vector<AnchorCandidate> candidates;
    for (std::size_t r = 0; r < records.size(); ++r) {
        std::string error;
        if (!assemble_result(state, records[r], origins, limits, error, anchors, used, candidates)) {
            records.resize(r);
            if (results_before != 0) rebuild_record_index(state.index);
            note_state_failure(notifications, skipped, std::move(error));
            break;
        }
    }
    // From the first result on, a result's id is its record's position: the index's key map is the
    // same map, and shares the ids' keys.
    if (results_before == 0) state.index.record_index = state.result_ids;
    // These stay for the drawing's life: no room kept for growth.
    state.results.shrink_to_fit();
    state.result_text.shrink_to_fit();
    state.items.shrink_to_fit();
    state.item_text_anchors.shrink_to_fit();
    state.item_scene_texts.shrink_to_fit();
    state.result_anchors.shrink_to_fit();
}

ReadSummary search_load_summary(const Document& document, const DrawingReadCounters& counters) {
    ReadSummary summary{};
    summary.filled = 1;
    summary.source_code = !counters.source_state ? 0 : (*counters.source_state ? 2 : 1);
    summary.version_number = dwg_version_number(counters.version_name);
    summary.header_value = document.header.insunits;
    // A lenient read shows as such only when it noted something.
    if (counters.lenient && counters.has_diagnostics) summary.flags |= 1;
    if (counters.failed_sections != 0 || counters.warning_count != 0) summary.flags |= 2;
    if (counters.ended_at_eof) summary.flags |= 4;
    std::uint32_t hidden = 0;
    for (std::size_t i = 0; i < document.layers.size(); ++i) {
        const LayerRecord& layer = document.layers.at(i);
        if (layer.is_off || layer.is_frozen) ++hidden;
    }
    summary.flagged_layer_count = hidden;
    summary.first_value = counters.items_and_failures;
    summary.second_value = counters.items_read;
    summary.reader_count = counters.failed_sections;
    return summary;
}

SearchIndexBuild build_drawing_search_index(Document document, const DrawingReadCounters& counters,
                                            const SearchLimits& limits) {
    std::shared_ptr<SearchState> state =
        build_search_state(document, document.notifications, counters, limits);
    return SearchIndexBuild{std::move(document), std::move(state)};
}

std::shared_ptr<SearchState> build_search_state(const Document& document, NotificationList& notifications,
                                                const DrawingReadCounters& counters,
                                                const SearchLimits& limits) {
    auto state = std::make_shared<SearchState>();
    SearchBuildReport& report = state->report;
    const std::size_t notifications_before = notifications.entries.size();
    auto phase_start = std::chrono::steady_clock::now();
    auto end_phase = [&](std::size_t phase) {
        const auto now = std::chrono::steady_clock::now();
        report.phase_ms[phase] = std::chrono::duration<double, std::milli>(now - phase_start).count();
        phase_start = now;
    };
    bool skipped = false;
    // 1. Link mode; 2. the index it chooses.
    const DrawingStyle link_mode = detect_link_xdata(document);
    end_phase(0);
    const std::size_t wire_notes_before = notifications.entries.size() + notifications.dropped;
    state->index = link_mode == 3 ? drawing_search_index_empty()
                                  : build_wire_index(document, link_mode, notifications, &report.wire_index);
    if (notifications.entries.size() + notifications.dropped != wire_notes_before) skipped = true;
    end_phase(1);
    // 3. Model-space entities into placed texts. Room for as many as the caps let through (at most the
    // product's cap) is reserved once: only what is written is touched, and no growth moves the texts
    // placed so far into fresh memory.
    std::vector<PlacedCadText> placed;
    placed.reserve(
        std::min<std::uint64_t>({limits.placed_texts, limits.instance_budget, SearchLimits{}.placed_texts}));
    const Handle model_space = document.header.model_space_block_handle;
    if (model_space != 0) {
        SearchExpansion expansion{document, limits, placed, notifications};
        expansion.budget = limits.instance_budget;
        // The names of the blocks being expanded; each entity's walk leaves it empty.
        std::vector<std::string_view> block_stack;
        for (const EntityNode& node : document.entities) {
            if (expansion.stopped) break;
            if (!node) continue;
            const Entity& entity = *node;
            if (entity.kind() == EntityKind::Block || entity.kind() == EntityKind::BlockEnd) continue;
            const EntityCommon& common = entity_common_of(entity);
            if (common.owner != model_space) continue;
            expand_search_instances(expansion, entity, matrix4_identity(), common.handle,
                                    InheritedAttributes{}, nullptr, block_stack);
        }
        skipped = skipped || expansion.skipped;
        report.walk_visits = expansion.visits;
    }
    report.placed_texts = placed.size();
    end_phase(2);
    // 4. Text records and their order. The key map is the one phase 5 makes for the results.
    SearchQueryTexts lowered;
    collect_text_records(state->index, placed, notifications, skipped, lowered);
    end_phase(3);
    // 5. Results, items and anchors; records beyond a cap go.
    assemble_search_results(*state, placed, limits, notifications, skipped);
    state->query_texts = search_query_texts(state->index, std::move(lowered));
    end_phase(4);
    // 6. The load summary.
    state->load_summary = search_load_summary(document, counters);
    if (skipped) state->load_summary.flags |= 2;
    end_phase(5);
    for (std::size_t i = notifications_before;
         i < notifications.entries.size() && report.failure_messages.size() < 20; ++i)
        report.failure_messages.push_back(notifications.entries[i].message);
    return state;
}

}  // namespace cad
