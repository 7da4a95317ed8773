#include "core/search/free_search.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "core/model/proxy_graphics_texts.h"
#include "core/platform/handle_hash.h"
#include "core/platform/native_thread.h"
#include "core/platform/page_memory.h"
#include "core/platform/pool_memory.h"
#include "core/platform/saturating.h"
#include "core/platform/unicode.h"
#include "core/platform/utf8.h"
#include "core/platform/work_pool.h"
#include "core/shape/annotation_placement.h"
#include "core/shape/table_layout.h"

namespace cad {

namespace {

constexpr std::string_view NODE_LENGTH_BLOCK = "节点长度";
constexpr std::string_view BRANCH_POINT_BLOCK = "分支点";
constexpr std::string_view WIRE_NUMBER_TAG = "线号";
constexpr std::string_view POSITION_TAG = "位置";

bool has_application(const EntityCommon& common, std::string_view name) {
    if (!common.extras.stored()) return false;
    for (const XDataApplicationView application : common.extras->extended_data.applications()) {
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

// Room for `extra` more elements, reserved at once, with the pages a large room will fill made present
// in one request rather than one page fault at a time.
template <class Values>
void reserve_and_prefault(Values& values, std::size_t extra) {
    values.reserve(values.size() + extra);
    platform::prepare_large_array(values.data() + values.size(), extra * sizeof(typename Values::value_type));
}

// Elements whose pages `prefault_next_run` makes present in one request, at most and at first.
constexpr std::size_t PREFAULT_RUN = 4096;
constexpr std::size_t FIRST_PREFAULT_RUN = 256;

// Before an append to an array reserved ahead: the pages of the next run of elements within the
// capacity are made present at once, each time the size reaches the end of the last run. The runs
// double from FIRST_PREFAULT_RUN up to PREFAULT_RUN, so that a small drawing, which fills a small
// part of the room reserved, makes present no more than about twice what it fills: a page made
// present and never written costs as much as one written.
// Only a large room is made present so (see `prepare_large_array`).
template <class Values>
void prefault_next_run(Values& values) {
    using T = typename Values::value_type;
    const std::size_t size = values.size();
    if (size >= values.capacity() || values.capacity() * sizeof(T) < platform::LARGE_ARRAY_BYTES) return;
    const bool run_end = size < PREFAULT_RUN
                             ? size == 0 || (size >= FIRST_PREFAULT_RUN && std::has_single_bit(size))
                             : size % PREFAULT_RUN == 0;
    if (!run_end) return;
    const std::size_t run = std::clamp(size, FIRST_PREFAULT_RUN, PREFAULT_RUN);
    platform::prefault_pages(values.data() + size, std::min(run, values.capacity() - size) * sizeof(T));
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

// One placement attempt spent from the budget; false once it is spent.
bool spend_attempt(SearchExpansion& expansion) {
    if (expansion.stopped) return false;
    if (expansion.budget == 0) {
        stop_expansion(expansion, INSTANCE_LIMIT_TEXT);
        return false;
    }
    --expansion.budget;
    return true;
}

// The outcome of a placement: a failing item is skipped with its message, and a text past the cap
// on placed texts ends the expansion.
void settle_placement(SearchExpansion& expansion, PlacementStatus status, std::string& message) {
    if (status == PlacementStatus::Failed) {
        note_failure(expansion, std::move(message));
    } else if (status == PlacementStatus::Placed) {
        stop_expansion(expansion, PLACED_TEXT_LIMIT_TEXT);
    }
}

// A placement past the cap on placed texts, made aside for its failure or the stop.
[[gnu::noinline]] void place_past_cap(SearchExpansion& expansion, const CadTextSource& source) {
    SearchPlacedText aside;
    std::string message;
    const PlacementStatus status =
        place_cad_text_into(aside, message, source, expansion.names, expansion.limits.text_bytes);
    settle_placement(expansion, status, message);
}

void collect_instance_texts(SearchExpansion& expansion, const CadTextSource& source) {
    // 1. The budget, spent before the placement whatever its outcome.
    if (!spend_attempt(expansion)) return;
    // 2. The placement, made where the text is kept; a failing item is skipped. 3. The cap on
    // placed texts.
    SearchPlacedTexts& placed = expansion.placed;
    if (placed.size() >= expansion.limits.placed_texts) {
        place_past_cap(expansion, source);
        return;
    }
    prefault_next_run(placed);
    std::string message;
    const PlacementStatus status = place_cad_text_into(placed.emplace_back(), message, source,
                                                       expansion.names, expansion.limits.text_bytes);
    if (status == PlacementStatus::Placed) {
        placed.back().layout_index = expansion.layout_index;
        placed.back().source_file = expansion.source_file;
        return;
    }
    placed.pop_back();
    if (status == PlacementStatus::Failed) note_failure(expansion, std::move(message));
}

// Whether an entity shows under the inherited attributes (see `entity_is_visible`), its effective
// layer looked up through the walk's remembered names; `layer` receives the layer's record (null
// when it is unknown or the entity is hidden before its layer counts).
bool entity_shows(SearchExpansion& expansion, const EntityCommon& common,
                  const InheritedAttributes& inherited, bool force, const LayerRecord*& layer) {
    layer = nullptr;
    if (!force && common.invisible) return false;
    layer = expansion.names.layer(effective_layer_view(common, inherited));
    return layer_record_is_shown(layer);
}

// The display colour of an entity (see `entity_display_color`) through the walk's remembered names.
std::uint32_t display_color(SearchExpansion& expansion, const EntityCommon& common,
                            const InheritedAttributes& inherited) {
    return entity_display_color_on(expansion.names.layer(effective_layer_view(common, inherited)), common,
                                   inherited);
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

// Kinds that hold no text for the walk to place and open no block: the walk only charges them.
bool holds_no_text(EntityKind kind) {
    switch (kind) {
        case EntityKind::Text:
        case EntityKind::MText:
        case EntityKind::AttributeDefinition:
        case EntityKind::Attribute:
        case EntityKind::Insert:
        case EntityKind::Dimension:
        case EntityKind::Table:
        case EntityKind::MultiLeader:
        // Proxy graphics may show texts.
        case EntityKind::ExtendedEntity:
        case EntityKind::UnknownEntity:
            return false;
        default:
            return true;
    }
}

// The walk of an entity that holds no text: its visit and, when it shows, a placement attempt that
// places nothing.
void charge_textless(SearchExpansion& expansion, const Entity& entity, const InheritedAttributes& inherited) {
    if (!visit(expansion)) return;
    const LayerRecord* layer = nullptr;
    if (!entity_shows(expansion, entity_common_of(entity), inherited, false, layer)) return;
    spend_attempt(expansion);
}

// The walk of a run of entities that hold no text. When the run's visits and attempts fit the caps
// they are charged at once, as the walk of each would; otherwise each is walked, to stop where the
// caps run out.
void charge_textless_run(SearchExpansion& expansion, const SearchBlockContents& block,
                         const SearchBlockStep& step, const InheritedAttributes& inherited,
                         bool layer_zero_shown) {
    const std::uint64_t visits = step.end - step.begin;
    const std::uint64_t attempts =
        std::uint64_t{step.shown} + (layer_zero_shown ? step.shown_on_layer_zero : 0);
    if (!expansion.stopped && expansion.visits <= expansion.limits.walk_visits &&
        visits <= expansion.limits.walk_visits - expansion.visits && attempts <= expansion.budget) {
        expansion.visits += visits;
        expansion.budget -= attempts;
        return;
    }
    for (std::uint32_t i = step.begin; i < step.end && !expansion.stopped; ++i)
        charge_textless(expansion, *block.entities[i], inherited);
}

// The contents of a block, worked out on its first reference.
const SearchBlockContents& block_contents_of(SearchExpansion& expansion, const BlockRecord& record) {
    const auto [found, fresh] = expansion.block_contents.try_emplace(&record);
    SearchBlockContents& block = found->second;
    if (!fresh) return block;
    const Document& document = expansion.document;
    block.base = block_record_base_point(document, record);
    block.entities.reserve(record.entity_handles.size());
    for (const Handle handle : record.entity_handles) {
        const Entity* entity = entity_by_handle(document, handle);
        if (entity == nullptr) continue;
        const auto index = static_cast<std::uint32_t>(block.entities.size());
        block.entities.push_back(entity);
        if (!holds_no_text(entity->kind())) {
            block.steps.push_back(SearchBlockStep{index, index + 1});
            block.textless = false;
            continue;
        }
        if (block.steps.empty() || !block.steps.back().run)
            block.steps.push_back(SearchBlockStep{index, index, true});
        SearchBlockStep& run = block.steps.back();
        run.end = index + 1;
        const EntityCommon& common = entity_common_of(*entity);
        if (common.invisible) continue;
        if (common.layer == "0") {
            ++run.shown_on_layer_zero;
            block.on_layer_zero = true;
        } else if (layer_record_is_shown(expansion.names.layer(common.layer))) {
            ++run.shown;
        }
    }
    return block;
}

// The contents of a block in one cell of reference `insert`, placed by `cell` and then `transform`.
void expand_block_steps(SearchExpansion& expansion, const SearchBlockContents& block, const Insert& insert,
                        const Matrix4& cell, const Matrix4& transform, Handle root_handle,
                        const InheritedAttributes& contents, const std::string* block_name,
                        bool layer_zero_shown, std::vector<std::string_view>& block_stack) {
    // Made for the first entity that needs it.
    std::optional<Matrix4> world;
    for (const SearchBlockStep& step : block.steps) {
        if (expansion.stopped) break;
        if (step.run) {
            charge_textless_run(expansion, block, step, contents, layer_zero_shown);
            continue;
        }
        const Entity& entity = *block.entities[step.begin];
        if (entity.kind() == EntityKind::AttributeDefinition &&
            has_attribute_tag(insert, std::get<AttributeDefinition>(entity).tag)) {
            continue;
        }
        if (!world) world = matrix4_compose(cell, transform);
        expand_search_instances(expansion, entity, *world, root_handle, contents, block_name, block_stack);
    }
}

// Whether an array of `insert`'s cells passes what is left of the budget; told when it does.
bool array_past_budget(SearchExpansion& expansion, const Insert& insert, std::uint64_t& rows,
                       std::uint64_t& columns) {
    const bool array = insert.column_count > 1 || insert.row_count > 1 || insert.is_minsert;
    rows = array ? insert.row_count : 1;
    columns = array ? insert.column_count : 1;
    if (rows * columns <= expansion.budget) return false;
    note_failure(expansion, ARRAY_LIMIT_TEXT);
    return true;
}

// A reference to an external-reference block: the model space of the drawing it loaded, placed as the
// scene places it (that drawing's base point on the insertion point, every array cell), walked in
// that drawing's own tables and under the caps left. Its texts keep the reference's own model-space
// entity as the one they were reached through. One that loaded nothing places nothing.
void expand_external_reference(SearchExpansion& expansion, const Insert& insert, const BlockRecord& record,
                               const Matrix4& transform, Handle root_handle,
                               const InheritedAttributes& inherited) {
    const SearchReferences* references = expansion.references;
    if (references == nullptr || !references->shown) return;
    const std::optional<std::uint32_t> shown = references->shown(expansion.owner, record.handle);
    if (!shown || *shown >= references->drawings.size() || references->drawings[*shown] == nullptr) return;
    const Document& drawing = *references->drawings[*shown];
    const BlockRecord* model_space = block_record_by_name(drawing.block_records, "*Model_Space");
    if (model_space == nullptr) return;
    std::uint64_t rows = 1;
    std::uint64_t columns = 1;
    if (array_past_budget(expansion, insert, rows, columns)) return;
    const InheritedAttributes contents{effective_layer_name(insert.common, inherited),
                                       display_color(expansion, insert.common, inherited)};
    SearchExpansion inner{drawing, expansion.limits, expansion.placed, expansion.notifications};
    inner.budget = expansion.budget;
    inner.visits = expansion.visits;
    inner.layout_index = expansion.layout_index;
    inner.references = references;
    inner.owner = static_cast<std::int32_t>(*shown);
    inner.source_file = *shown + 1;
    // Block contents are keyed by their record, which is that of one drawing: the memo goes along.
    inner.block_contents = std::move(expansion.block_contents);
    const SearchBlockContents& block = block_contents_of(inner, *model_space);
    const Matrix4 base =
        block_reference_transform_from(insert, drawing.header.insbase, Vector3{0.0, 0.0, 0.0});
    // The names of the blocks of that drawing being expanded: its own, apart from the host's.
    std::vector<std::string_view> block_stack;
    for (std::uint64_t row = 0; row < rows && !inner.stopped; ++row) {
        for (std::uint64_t column = 0; column < columns && !inner.stopped; ++column) {
            if (!visit(inner)) break;
            const Vector3 offset{static_cast<double>(column) * insert.column_spacing,
                                 static_cast<double>(row) * insert.row_spacing, 0.0};
            expand_block_steps(inner, block, insert, matrix4_times_translation(base, offset), transform,
                               root_handle, contents, &insert.block_name, block.on_layer_zero, block_stack);
        }
    }
    expansion.block_contents = std::move(inner.block_contents);
    expansion.budget = inner.budget;
    expansion.visits = inner.visits;
    expansion.stopped = expansion.stopped || inner.stopped;
    expansion.skipped = expansion.skipped || inner.skipped;
}

// `layer_shown`: the reference has been found visible on its own layer, which its contents on layer
// "0" take.
void expand_block_reference(SearchExpansion& expansion, const Insert& insert, const Matrix4& transform,
                            Handle root_handle, const InheritedAttributes& inherited,
                            std::vector<std::string_view>& block_stack, bool layer_shown = false) {
    const Document& document = expansion.document;
    // a. Cycles and depth: the reference is skipped.
    if (block_stack.size() >= expansion.limits.block_depth ||
        std::find(block_stack.begin(), block_stack.end(), insert.block_name) != block_stack.end()) {
        note_failure(expansion, CYCLIC_BLOCK_TEXT);
        return;
    }
    // b. The block.
    const BlockRecord* record = expansion.names.block(insert.block_name);
    if (record == nullptr) return;
    if (record->is_xref || record->is_xref_overlaid) {
        expand_external_reference(expansion, insert, *record, transform, root_handle, inherited);
        return;
    }
    const SearchBlockContents& block = block_contents_of(expansion, *record);
    // c. What the contents inherit.
    const InheritedAttributes contents{effective_layer_name(insert.common, inherited),
                                       display_color(expansion, insert.common, inherited)};
    // e. Arrays above the remaining budget are skipped before any cell.
    std::uint64_t rows = 1;
    std::uint64_t columns = 1;
    if (array_past_budget(expansion, insert, rows, columns)) return;
    // d. Push.
    block_stack.push_back(insert.block_name);
    const std::string* const block_name = &insert.block_name;
    const Point3 zero{0.0, 0.0, 0.0};
    // The base transform; a cell's is the base times its offset (what the reference transform
    // gives for that offset), so the block is looked up once. A block that holds no text is only
    // charged, and without attributes the reference needs no transform.
    const bool places = !block.textless || !insert.attributes.empty();
    const Matrix4 base = places ? block_reference_transform_from(insert, block.base, Vector3{0.0, 0.0, 0.0})
                                : matrix4_identity();
    const Point3 base_origin = matrix4_transform_point(base, zero);
    const std::int16_t attmode = document.header.attmode;
    const bool layer_zero_shown =
        block.on_layer_zero &&
        (layer_shown || layer_record_is_shown(expansion.names.layer(contents.layer_name)));
    // f.-g. Every cell, rows outer.
    for (std::uint64_t row = 0; row < rows && !expansion.stopped; ++row) {
        for (std::uint64_t column = 0; column < columns && !expansion.stopped; ++column) {
            if (!visit(expansion)) break;
            const Vector3 offset{static_cast<double>(column) * insert.column_spacing,
                                 static_cast<double>(row) * insert.row_spacing, 0.0};
            const bool shifted_cell = places && (offset.x != 0.0 || offset.y != 0.0 || offset.z != 0.0);
            const Matrix4 cell = shifted_cell ? matrix4_times_translation(base, offset) : base;
            expand_block_steps(expansion, block, insert, cell, transform, root_handle, contents, block_name,
                               layer_zero_shown, block_stack);
            if (insert.attributes.empty()) continue;
            // The reference's own attributes, moved by the cell's shift only.
            const Point3 cell_origin = matrix4_transform_point(cell, zero);
            const Matrix4 shifted = matrix4_times_translation(transform, cell_origin - base_origin);
            for (const Attribute& attribute : insert.attributes) {
                if (!visit(expansion)) break;
                if (attribute.common.owner != 0 && attribute.common.owner != insert.common.handle) {
                    note_failure(expansion, foreign_attribute_message(attribute.common.handle));
                    continue;
                }
                bool force = false;
                if (!attribute_mode_passes(attmode, attribute.invisible, force)) continue;
                const LayerRecord* layer = nullptr;
                if (!entity_shows(expansion, attribute.common, contents, force, layer)) continue;
                CadTextSource source;
                source.is_block_attribute = true;
                source.attribute = &attribute;
                source.root_handle = root_handle;
                source.transform = shifted;
                source.block_name = block_name;
                source.color = entity_display_color_on(layer, attribute.common, contents);
                collect_instance_texts(expansion, source);
            }
        }
    }
    // h. Pop.
    block_stack.pop_back();
}

// The block record a handle names, through the expansion's index of them.
const BlockRecord* search_block_by_handle(SearchExpansion& expansion, Handle handle) {
    if (!expansion.blocks_by_handle) {
        expansion.blocks_by_handle.emplace();
        for (const auto& entry : expansion.document.block_records)
            expansion.blocks_by_handle->try_emplace(entry.record.handle, &entry.record);
    }
    const auto found = expansion.blocks_by_handle->find(handle);
    return found == expansion.blocks_by_handle->end() ? nullptr : found->second;
}

// A table's block when it names one that holds something; null otherwise.
const BlockRecord* usable_table_block(const Document& document, const Table& table) {
    const std::string& name = table.details->block_name;
    const BlockRecord* block = name.empty() ? nullptr : document.block_records.find(name);
    return block != nullptr && !block->entity_handles.empty() ? block : nullptr;
}

// The texts the annotation kinds show, as the scene draws them: a dimension's block and a table's
// as references place them (a table without a usable block, its cells' texts), a multileader's
// MTEXT and block content, the texts of proxy graphics. False for any other kind.
bool expand_annotation_texts(SearchExpansion& expansion, const Entity& entity, const Matrix4& transform,
                             Handle root_handle, const InheritedAttributes& inherited,
                             const std::string* enclosing_block, std::vector<std::string_view>& block_stack) {
    const Document& document = expansion.document;
    // A text record made here, placed at once.
    const auto place = [&](const Entity& text) {
        CadTextSource source;
        source.entity = &text;
        source.root_handle = root_handle;
        source.transform = transform;
        source.block_name = enclosing_block;
        source.color = display_color(expansion, entity_common_of(text), inherited);
        collect_instance_texts(expansion, source);
    };
    switch (entity.kind()) {
        case EntityKind::Dimension:
            expand_block_reference(expansion, dimension_block_reference(std::get<Dimension>(entity)),
                                   transform, root_handle, inherited, block_stack);
            return true;
        case EntityKind::Table: {
            const Table& table = std::get<Table>(entity);
            if (usable_table_block(document, table) != nullptr) {
                expand_block_reference(expansion, table_block_reference(table), transform, root_handle,
                                       inherited, block_stack);
                return true;
            }
            // Each cell laid out is a visit of the walk: a table with more cells than the walk has
            // visits left ends it; one of more than SEARCH_TABLE_CELLS is cut short.
            const std::uint64_t visits_left =
                expansion.limits.walk_visits - std::min(expansion.visits, expansion.limits.walk_visits);
            const TableLayoutWalk walk = walk_table_layout(
                table, std::min(visits_left, SEARCH_TABLE_CELLS), [](const Point3&, const Point3&) {},
                [&](const MText& text) {
                    if (!expansion.stopped) place(Entity{text});
                });
            expansion.visits += walk.cells;
            if (walk.cut && visits_left <= SEARCH_TABLE_CELLS) {
                stop_expansion(expansion, INSTANCE_LIMIT_TEXT);
            } else if (walk.cut) {
                note_failure(expansion, INSTANCE_LIMIT_TEXT);
            }
            return true;
        }
        case EntityKind::MultiLeader: {
            const MultiLeader& multileader = std::get<MultiLeader>(entity);
            if (std::optional<MText> text = multileader_text(multileader)) place(Entity{std::move(*text)});
            if (const std::optional<Handle> handle = multileader_block_handle(multileader)) {
                if (const BlockRecord* block = search_block_by_handle(expansion, *handle)) {
                    expand_block_reference(expansion, multileader_block_reference(multileader, block->name),
                                           transform, root_handle, inherited, block_stack);
                }
            }
            return true;
        }
        case EntityKind::ExtendedEntity:
        case EntityKind::UnknownEntity:
            for (const Text& text : proxy_graphics_texts(document, entity)) {
                if (expansion.stopped) break;
                place(Entity{text});
            }
            return true;
        default:
            return false;
    }
}

std::uint32_t to_u32(std::size_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

bool origin_before(const AttributeOrigin& a, const AttributeOrigin& b) {
    return a.attribute != b.attribute ? a.attribute < b.attribute : a.block < b.block;
}

using TextSlice = std::pair<std::uint32_t, std::uint32_t>;

// The slice of `length` units from unit `start` of the result text pool; none, with the message, when
// the slice is too long or would take the pool past `limit` units.
std::optional<TextSlice> pool_slice(std::size_t start, std::size_t length, std::size_t limit,
                                    std::string& error) {
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        error = TEXT_TOO_LONG_TEXT;
        return std::nullopt;
    }
    if (start + length > limit || start > std::numeric_limits<std::uint32_t>::max()) {
        error = POOL_LIMIT_TEXT;
        return std::nullopt;
    }
    return TextSlice{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length)};
}

// The UTF-16 texts of one result, gathered in a buffer of the caller and added to the pool at once
// when the result is whole. Their slices, and the caps and messages that stop them, are those of
// appending each text to the pool in turn (`append_search_text`).
class ResultUnits {
public:
    template <class Pool>
    ResultUnits(std::vector<std::uint16_t>& buffer, const Pool& pool, std::size_t limit)
        : buffer_(buffer), pool_(pool.data()), before_(pool.size()), limit_(limit) {}

    std::optional<TextSlice> add(std::string_view text, std::string& error) {
        room(text.size());
        return checked(platform::utf16_write(text, buffer_.data() + count_), error);
    }

    // The units of a slice of the pool or of this result once more.
    std::optional<TextSlice> repeat(TextSlice slice, std::string& error) {
        room(slice.second);
        const std::uint16_t* const from =
            slice.first >= before_ ? buffer_.data() + (slice.first - before_) : pool_ + slice.first;
        std::copy_n(from, slice.second, buffer_.data() + count_);
        return checked(slice.second, error);
    }

    template <class Pool>
    void add_to(Pool& pool) const {
        pool.insert(pool.end(), buffer_.data(), buffer_.data() + count_);
    }

private:
    void room(std::size_t units) {
        if (buffer_.size() - count_ < units) buffer_.resize(count_ + units);
    }

    std::optional<TextSlice> checked(std::size_t length, std::string& error) {
        const std::optional<TextSlice> slice = pool_slice(before_ + count_, length, limit_, error);
        if (slice) count_ += length;
        return slice;
    }

    std::vector<std::uint16_t>& buffer_;
    // The pool's units, which do not change while a result is made.
    const std::uint16_t* pool_;
    std::size_t before_;
    std::size_t limit_;
    std::size_t count_ = 0;
};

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

// What phase 5 keeps from record to record: scratch arrays, so that a record costs no allocations of
// its own, and the detail of the last record assembled with its units in the pool, which the text
// records of one kind, tag and block share.
struct ResultScratch {
    std::vector<ResultAnchor> anchors;
    std::vector<Handle> used;
    std::vector<AnchorCandidate> candidates;
    HandleSet used_many;
    std::vector<std::uint16_t> units;
    std::optional<std::string_view> last_detail;
    TextSlice last_detail_units{};
};

// The box a text record's result zooms to: the text's bounds with a margin.
BoundingBox text_focus_box(const BoundingBox& bounds) {
    const double width = bounds.max.x - bounds.min.x;
    const double height = bounds.max.y - bounds.min.y;
    const double margin = std::max(0.05 * std::max(width, height), 2.0);
    return BoundingBox{{bounds.min.x - margin, bounds.min.y - margin, bounds.min.z},
                       {bounds.max.x + margin, bounds.max.y + margin, bounds.max.z}};
}

// The fields of a record's result that come from the record alone (and its source, for a text
// record): all but its texts and items.
SearchResult record_result(const SearchRecord& record, const SearchRecordSource* source) {
    const WireRecordPart& wire = record.wire_part();
    SearchResult result{};
    result.kind_code = search_kind_code(record.kind);
    result.flags = (wire.has_route ? 1u : 0u) | (wire.fully_routed ? 2u : 0u);
    if (source != nullptr) {
        result.first_handle = source->attribute_handle;
        result.second_handle = source->block_handle;
    } else if (wire.anchor_terminal) {
        result.first_handle = wire.anchor_terminal->handle;
        result.second_handle = wire.anchor_terminal->handle;
    }
    const BoundingBox focus = source != nullptr ? text_focus_box(source->bounds) : wire.focus_box;
    result.min_x = focus.min.x;
    result.min_y = focus.min.y;
    result.max_x = focus.max.x;
    result.max_y = focus.max.y;
    result.layout_index = record.layout_index;
    result.source_file = record.source_file;
    return result;
}

// Phase 5 for one record (with its source, for a text record) but its result id; false (with the
// message) when a cap stops it, leaving the state as it was before the record. `scratch` points into
// the records it has seen, which stay as they are while it is in use.
template <class Target>
bool assemble_result(Target& state, const SearchRecord& record, const SearchRecordSource* source,
                     const AttributeOrigins& origins, const SearchLimits& limits, std::string& error,
                     ResultScratch& scratch) {
    std::vector<ResultAnchor>& anchors = scratch.anchors;
    std::vector<Handle>& used = scratch.used;
    std::vector<AnchorCandidate>& candidates = scratch.candidates;
    const std::size_t items_before = state.items.size();
    // The texts join the pool only with the whole result.
    ResultUnits units(scratch.units, state.result_text, limits.result_text_units);
    auto roll_back = [&] {
        state.items.resize(items_before);
        state.item_text_anchors.resize(items_before);
        return false;
    };
    // a. The text; b. the detail.
    const auto text = units.add(record.text, error);
    if (!text) return roll_back();
    const WireRecordPart& wire = record.wire_part();
    std::optional<TextSlice> detail_slice;
    const bool plain_detail = wire.note.empty();
    if (plain_detail && scratch.last_detail == record.detail()) {
        detail_slice = units.repeat(scratch.last_detail_units, error);
    } else if (plain_detail) {
        detail_slice = units.add(record.detail(), error);
    } else {
        std::string detail(record.detail());
        if (!detail.empty()) detail += '\n';
        detail += wire.note;
        detail_slice = units.add(detail, error);
    }
    if (!detail_slice) return roll_back();
    // c.-d. The anchors; an anchor whose key an earlier one of the record has is left out.
    SearchResult result = record_result(record, source);
    result.first_item = to_u32(state.items.size());
    anchors.clear();
    used.clear();
    candidates.clear();
    if (record.kind != SearchRecordKind::Sheath) {
        for (const WireTerminal& terminal : wire.terminals)
            candidates.push_back(terminal_candidate(terminal));
    }
    if (wire.anchor_terminal) candidates.push_back(terminal_candidate(*wire.anchor_terminal));
    if (source != nullptr) {
        candidates.push_back(AnchorCandidate{record.text,
                                             {},
                                             nullptr,
                                             source->attribute_handle,
                                             source->position,
                                             source->bounds,
                                             record.kind});
    }
    const bool own_key = record.kind == SearchRecordKind::Text || record.kind == SearchRecordKind::Mtext ||
                         record.kind == SearchRecordKind::Attribute;
    bool own_key_used = false;
    // The handles of the anchors kept: looked through one by one for the few anchors of most
    // records, hashed for a record of many.
    HandleSet& used_many = scratch.used_many;
    const bool many = candidates.size() > FEW_ANCHORS;
    if (many) used_many.clear();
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
        // A text record's anchor is labelled with the record's text, whose units the result holds
        // already.
        const bool own_text =
            label_text.data() == record.text.data() && label_text.size() == record.text.size();
        const auto label_slice = own_text ? units.repeat(*text, error) : units.add(label_text, error);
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
        if (source != nullptr) {
            text_anchor = ItemTextAnchor{true, anchor.position.x, anchor.position.y, source->attribute_handle,
                                         source->block_handle};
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
    }
    // e. The result.
    result.text_start = text->first;
    result.text_length = text->second;
    result.detail_start = detail_slice->first;
    result.detail_length = detail_slice->second;
    result.item_count = to_u32(anchors.size());
    // f.-g.
    units.add_to(state.result_text);
    state.results.push_back(result);
    state.result_anchors.push_back(anchors);
    if (plain_detail) {
        scratch.last_detail = record.detail();
        scratch.last_detail_units = *detail_slice;
    }
    return true;
}

// An upper bound on the UTF-16 units and the items that phase 5 adds for `record` (see the
// reservations of `assemble_search_results`).
std::pair<std::size_t, std::size_t> result_room(const SearchRecord& record, bool sourced) {
    const WireRecordPart& wire = record.wire_part();
    std::size_t units = record.text.size() + record.detail().size() + 1 + wire.note.size();
    std::size_t items = 0;
    if (record.kind != SearchRecordKind::Sheath) {
        items += wire.terminals.size();
        for (const WireTerminal& terminal : wire.terminals)
            units += terminal.name.size() + terminal.caption.size() + 4;
    }
    if (wire.anchor_terminal) {
        ++items;
        units += wire.anchor_terminal->name.size() + wire.anchor_terminal->caption.size() + 4;
    }
    if (sourced) {
        ++items;
        units += record.text.size();
    }
    return {units, items};
}

// Phase 5 for every record of the state's index, in ranges on the pool, each range into arrays of
// its own that are then copied in order, also on the pool, with their text and item positions moved
// on; for records that no cap can stop (should one stop all the same, the state is left as it was
// and false returned). The state's arrays get exactly the room they need. The result ids are the
// caller's.
// What phase 5 fills for records assembled one after another: the state's results and anchor lists,
// and scratch arrays for its texts, items and text anchors.
struct ResultTarget {
    std::vector<SearchResult>& results;
    platform::ScratchVector<std::uint16_t>& result_text;
    platform::ScratchVector<SearchItem>& items;
    platform::ScratchVector<ItemTextAnchor>& item_text_anchors;
    ResultAnchorLists& result_anchors;
};

// `values` made an array of exactly the size of `scratch`, holding its values.
template <class T>
void copy_exactly(std::vector<T>& values, const platform::ScratchVector<T>& scratch) {
    std::vector<T> exact(scratch.begin(), scratch.end());
    values.swap(exact);
}

// The results of one range of records, made on the pool: what a state's results are, in arrays whose
// large storage goes back to the system when the part has been copied into the state (the heap of
// the pool's thread would keep it).
struct ResultPart {
    platform::ScratchVector<SearchResult> results;
    platform::ScratchVector<std::uint16_t> result_text;
    platform::ScratchVector<SearchItem> items;
    platform::ScratchVector<ItemTextAnchor> item_text_anchors;
    ResultAnchorLists result_anchors;
};

bool assemble_results_on_pool(SearchState& state, const AttributeOrigins& origins, const SearchLimits& limits,
                              platform::WorkPool& pool) {
    const std::vector<SearchRecord>& records = state.index.records;
    const DrawingSearchIndex& index = state.index;
    std::vector<ResultPart> parts = pool.parallel_map_ranges(records.size(), [&](std::size_t begin,
                                                                                 std::size_t end) {
        ResultPart part;
        std::size_t units = 0;
        std::size_t items = 0;
        for (std::size_t r = begin; r < end; ++r) {
            const auto [record_units, record_items] = result_room(records[r], index.source_of(r) != nullptr);
            units += record_units;
            items += record_items;
        }
        part.results.reserve(end - begin);
        part.result_text.reserve(units);
        part.items.reserve(items);
        part.item_text_anchors.reserve(items);
        ResultScratch scratch;
        std::string error;
        bool stopped = false;
        for (std::size_t r = begin; r < end && !stopped; ++r)
            stopped = !assemble_result(part, records[r], index.source_of(r), origins, limits, error, scratch);
        if (stopped) part.results.clear();
        return part;
    });
    std::size_t assembled = 0;
    for (const ResultPart& part : parts)
        assembled += part.results.size();
    if (assembled != records.size()) return false;
    // Where each range's results, items and texts go.
    struct Base {
        std::size_t result;
        std::size_t item;
        std::size_t unit;
    };
    std::vector<Base> bases(parts.size() + 1);
    bases[0] = Base{state.results.size(), state.items.size(), state.result_text.size()};
    std::size_t anchor_count = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        bases[k + 1] = Base{bases[k].result + parts[k].results.size(), bases[k].item + parts[k].items.size(),
                            bases[k].unit + parts[k].result_text.size()};
        for (std::size_t r = 0; r < parts[k].result_anchors.size(); ++r)
            anchor_count += parts[k].result_anchors[r].size();
    }
    const Base& total = bases.back();
    // One array at a time, each range's part freed as soon as it is copied: the parts and the
    // state's arrays never stand whole side by side.
    platform::reserve_on_pool(state.result_text, total.unit, pool);
    state.result_text.resize(total.unit);
    pool.parallel_for(parts.size(), [&](std::size_t k) {
        platform::ScratchVector<std::uint16_t>& text = parts[k].result_text;
        std::copy(text.begin(), text.end(),
                  state.result_text.begin() + static_cast<std::ptrdiff_t>(bases[k].unit));
        platform::release_memory(text);
    });
    platform::reserve_on_pool(state.results, total.result, pool);
    state.results.resize(total.result);
    pool.parallel_for(parts.size(), [&](std::size_t k) {
        const auto text_base = static_cast<std::uint32_t>(bases[k].unit);
        const auto item_base = static_cast<std::uint32_t>(bases[k].item);
        platform::ScratchVector<SearchResult>& results = parts[k].results;
        for (std::size_t r = 0; r < results.size(); ++r) {
            SearchResult result = results[r];
            result.text_start += text_base;
            result.detail_start += text_base;
            result.first_item += item_base;
            state.results[bases[k].result + r] = result;
        }
        platform::release_memory(results);
    });
    platform::reserve_on_pool(state.items, total.item, pool);
    state.items.resize(total.item);
    pool.parallel_for(parts.size(), [&](std::size_t k) {
        const auto text_base = static_cast<std::uint32_t>(bases[k].unit);
        platform::ScratchVector<SearchItem>& items = parts[k].items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            SearchItem item = items[i];
            item.text_start += text_base;
            state.items[bases[k].item + i] = item;
        }
        platform::release_memory(items);
    });
    platform::reserve_on_pool(state.item_text_anchors, total.item, pool);
    state.item_text_anchors.resize(total.item);
    pool.parallel_for(parts.size(), [&](std::size_t k) {
        platform::ScratchVector<ItemTextAnchor>& anchors = parts[k].item_text_anchors;
        std::copy(anchors.begin(), anchors.end(),
                  state.item_text_anchors.begin() + static_cast<std::ptrdiff_t>(bases[k].item));
        platform::release_memory(anchors);
    });
    state.result_anchors.reserve(total.result, anchor_count);
    std::vector<ResultAnchor> anchors;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        ResultPart& part = parts[k];
        for (std::size_t r = 0; r < part.result_anchors.size(); ++r) {
            const std::span<const ResultAnchor> own = part.result_anchors[r];
            anchors.assign(own.begin(), own.end());
            for (ResultAnchor& anchor : anchors)
                anchor.item += static_cast<std::uint32_t>(bases[k].item);
            state.result_anchors.push_back(anchors);
        }
        part = ResultPart{};
    }
    return true;
}

void note_state_failure(NotificationList& notifications, bool& skipped, std::string message) {
    skipped = true;
    push_notification(notifications, NOTIFICATION_FAILURE, std::move(message));
}

}  // namespace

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

namespace {

// An entity's registered applications lie two heap blocks away from it (its extras, then their
// packed block): a pass over every entity asks for the extras of the entity PREFETCH_FAR ahead and
// for the block of the one PREFETCH_NEAR ahead, whose extras were asked for earlier, instead of
// waiting on each in turn.
constexpr std::size_t PREFETCH_NEAR = 8;
constexpr std::size_t PREFETCH_FAR = 16;

void prefetch_applications(const Document& document, std::size_t i, std::size_t end) {
    if (end - i > PREFETCH_FAR) {
        if (const Entity* entity = document.entities[i + PREFETCH_FAR].get()) {
            const EntityCommon& common = entity_common_of(*entity);
            if (common.extras.stored()) platform::prefetch_line(&common.extras->extended_data);
        }
    }
    if (end - i > PREFETCH_NEAR) {
        if (const Entity* entity = document.entities[i + PREFETCH_NEAR].get()) {
            const EntityCommon& common = entity_common_of(*entity);
            if (common.extras.stored()) platform::prefetch_line(common.extras->extended_data.block());
        }
    }
}

// The link marks, node-length blocks and wire-number blocks among entities [begin, end): the five
// counts of link-mode detection.
std::array<std::uint64_t, 5> link_mark_counts(const Document& document, std::size_t begin, std::size_t end) {
    std::array<std::uint64_t, 5> counts{};
    for (std::size_t i = begin; i < end; ++i) {
        prefetch_applications(document, i, end);
        const Entity* stored = stored_entity(document, i);
        if (stored == nullptr) continue;
        const Entity& entity = *stored;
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
    return counts;
}

}  // namespace

DrawingStyle detect_link_xdata(const Document& document, platform::WorkPool* pool,
                               std::size_t pool_min_items) {
    const std::size_t count = document.entities.size();
    std::array<std::uint64_t, 5> counts{};
    if (pool != nullptr && pool->thread_count() > 1 && count >= pool_min_items && count > 1) {
        // Counts of ranges add up to those of the whole.
        const auto parts = pool->parallel_map_ranges(count, [&](std::size_t begin, std::size_t end) {
            return link_mark_counts(document, begin, end);
        });
        for (const auto& part : parts) {
            for (std::size_t k = 0; k < counts.size(); ++k)
                counts[k] += part[k];
        }
    } else {
        counts = link_mark_counts(document, 0, count);
    }
    // 4. The mode.
    DrawingStyle mode = (counts[0] | counts[1] | counts[2]) != 0 ? 1 : 0;
    if ((counts[3] | counts[4]) != 0) mode = static_cast<DrawingStyle>(mode + 2);
    return mode;
}

void expand_search_instances(SearchExpansion& expansion, const Entity& entity, const Matrix4& transform,
                             Handle root_handle, const InheritedAttributes& inherited,
                             const std::string* enclosing_block, std::vector<std::string_view>& block_stack) {
    if (holds_no_text(entity.kind())) {
        charge_textless(expansion, entity, inherited);
        return;
    }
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
    const LayerRecord* layer = nullptr;
    if (!entity_shows(expansion, common, inherited, force, layer)) return;
    // 3. The annotation kinds through their blocks and content; other kinds go to the placement.
    if (expand_annotation_texts(expansion, entity, transform, root_handle, inherited, enclosing_block,
                                block_stack))
        return;
    if (entity.kind() != EntityKind::Insert) {
        CadTextSource source;
        source.entity = &entity;
        source.root_handle = root_handle;
        source.transform = transform;
        source.block_name = enclosing_block;
        source.color = entity_display_color_on(layer, common, inherited);
        collect_instance_texts(expansion, source);
        return;
    }
    // 4. Block references.
    expand_block_reference(expansion, std::get<Insert>(entity), transform, root_handle, inherited,
                           block_stack, true);
}

void collect_text_entities(DrawingSearchIndex& index, SearchPlacedTexts& placed,
                           NotificationList& notifications, bool& skipped) {
    SearchQueryTexts lowered;
    collect_text_records(index, placed, notifications, skipped, lowered);
    // 7. The key map.
    rebuild_record_index(index);
}

namespace {

// Writes the decimal digits of `value` at `out`; the end of what was written. Two digits at a time
// from the last, as the keys of a drawing's records spell hundreds of thousands of handles.
char* write_decimal(char* out, std::uint64_t value) {
    static constexpr char PAIRS[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    static constexpr std::array<std::uint64_t, 20> POWERS = [] {
        std::array<std::uint64_t, 20> powers{};
        powers[0] = 1;
        for (std::size_t k = 1; k < powers.size(); ++k)
            powers[k] = powers[k - 1] * 10;
        return powers;
    }();
    // The bit count times log10(2), taken as 1233 / 4096, gives the digits or one too few. With the
    // low bit set 0 counts as one digit, and no value passes a power of ten (each from 10 on is even).
    const std::uint64_t odd = value | 1;
    const std::size_t estimate = static_cast<std::size_t>(std::bit_width(odd)) * 1233 >> 12;
    const std::size_t digits = estimate + (odd >= POWERS[estimate] ? 1 : 0);
    char* at = out + digits;
    while (value >= 100) {
        const std::size_t pair = 2 * static_cast<std::size_t>(value % 100);
        value /= 100;
        *--at = PAIRS[pair + 1];
        *--at = PAIRS[pair];
    }
    if (value >= 10) {
        *--at = PAIRS[2 * value + 1];
        *--at = PAIRS[2 * value];
    } else {
        *--at = static_cast<char>('0' + value);
    }
    return out + digits;
}

// "kind:root:handle:position" into `key`, in one allocation.
void write_text_record_key(std::string& key, SearchRecordKind kind, Handle root, Handle handle,
                           std::size_t position) {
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
    key = std::string(buffer, end);
}

// The detail of a text record, the label, then " · " and the tag and " · " and the block name where
// present, and its aliases after the text: an attribute's tag. A detail of the label alone is shared
// by every record that has it.
RecordTexts text_record_texts(std::size_t label, SearchRecordKind kind, const std::optional<std::string>& tag,
                              const std::optional<std::string>& block_name) {
    static constexpr std::string_view LABELS[] = {"单行文字", "多行文字", "块属性", "常量属性"};
    static const RecordTexts LABEL_ONLY[] = {RecordTexts(LABELS[0], {}), RecordTexts(LABELS[1], {}),
                                             RecordTexts(LABELS[2], {}), RecordTexts(LABELS[3], {})};
    const bool aliased = kind == SearchRecordKind::Attribute && tag;
    const bool tagged = tag && !tag->empty();
    const bool named = block_name && !block_name->empty();
    if (!aliased && !tagged && !named) return RecordTexts::borrowed(LABEL_ONLY[label]);
    constexpr std::string_view SEPARATOR = " · ";
    const std::string_view pieces[] = {
        LABELS[label],
        tagged ? SEPARATOR : std::string_view(),
        tag ? std::string_view(*tag) : std::string_view(),
        named ? SEPARATOR : std::string_view(),
        block_name ? std::string_view(*block_name) : std::string_view(),
    };
    std::size_t length = 0;
    for (const std::string_view piece : pieces)
        length += piece.size();
    // Most details fit a buffer on the stack, and are copied out of it into the record's block.
    char buffer[256];
    std::string long_detail;
    std::string_view detail;
    if (length <= sizeof(buffer)) {
        char* end = buffer;
        for (const std::string_view piece : pieces)
            end = std::copy(piece.begin(), piece.end(), end);
        detail = std::string_view(buffer, length);
    } else {
        long_detail.reserve(length);
        for (const std::string_view piece : pieces)
            long_detail.append(piece);
        detail = long_detail;
    }
    if (!aliased) return RecordTexts(detail, {});
    return RecordTexts(detail, {std::string_view(*tag)});
}

// The texts of the text records made last, by their label, tag and block name, the latest first:
// the attributes of one tag in one block, of which a wiring drawing holds tens of thousands, share one
// block of texts.
class RecentRecordTexts {
public:
    RecordTexts of(std::size_t label, SearchRecordKind kind, const std::optional<std::string>& tag,
                   const std::optional<std::string>& block_name) {
        std::size_t at = 0;
        while (at < count_ && !(entries_[at].label == label && entries_[at].tag == tag &&
                                entries_[at].block_name == block_name))
            ++at;
        if (at == count_) {
            // Made anew in the place of the one used longest ago.
            if (count_ < entries_.size()) ++count_;
            at = count_ - 1;
            entries_[at] = Entry{label, tag, block_name, text_record_texts(label, kind, tag, block_name)};
        }
        std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(at),
                    entries_.begin() + static_cast<std::ptrdiff_t>(at) + 1);
        return entries_.front().texts;
    }

private:
    struct Entry {
        std::size_t label = 0;
        std::optional<std::string> tag;
        std::optional<std::string> block_name;
        RecordTexts texts;
    };
    std::array<Entry, 16> entries_{};
    std::size_t count_ = 0;
};

// What phase 4 makes of one placed text: nothing, a skip for invalid coordinates, or a record.
enum class PlacedTextUse : std::uint8_t { None, Invalid, Text, Mtext, Attribute, ConstantAttribute };

// Whether `text` holds more than white space. A text that starts with a visible ASCII character
// does.
bool shows_something(std::string_view text) {
    if (!text.empty() && text[0] > ' ' && text[0] < 0x7F) return true;
    return !platform::trim_white_space(text).empty();
}

PlacedTextUse placed_text_use(const SearchPlacedText& text) {
    // The kind names differ in their first two letters.
    const char* const name = text.kind_name;
    PlacedTextUse use;
    if (name[0] == 't' && std::strcmp(name, "text") == 0) {
        use = PlacedTextUse::Text;
    } else if (name[0] == 'm' && std::strcmp(name, "mtext") == 0) {
        use = PlacedTextUse::Mtext;
    } else if (name[0] == 'a' && std::strcmp(name, "attrib") == 0) {
        use = PlacedTextUse::Attribute;
    } else if (name[0] == 'a' && std::strcmp(name, "attdef") == 0) {
        use = PlacedTextUse::ConstantAttribute;
    } else {
        return PlacedTextUse::None;
    }
    if (!shows_something(text.display_text)) return PlacedTextUse::None;
    const bool finite = std::isfinite(text.origin.x) && std::isfinite(text.origin.y) &&
                        std::isfinite(text.origin.z) && std::isfinite(text.bounds_min.x) &&
                        std::isfinite(text.bounds_min.y) && std::isfinite(text.bounds_max.x) &&
                        std::isfinite(text.bounds_max.y);
    if (!finite || text.bounds_min.x > text.bounds_max.x || text.bounds_min.y > text.bounds_max.y)
        return PlacedTextUse::Invalid;
    return use;
}

// The record of placed text `position` (`use` being one of the record kinds) and where it was
// placed. Its text, tag and block name are the record's now: later phases read only the placed
// text's kind, handles and origin.
void make_text_record(SearchRecord& record, std::optional<SearchRecordSource>& source, SearchPlacedText& text,
                      std::size_t position, PlacedTextUse use, RecentRecordTexts& recent) {
    SearchRecordKind kind = SearchRecordKind::Attribute;
    std::size_t label = 0;
    switch (use) {
        case PlacedTextUse::Text:
            kind = SearchRecordKind::Text;
            break;
        case PlacedTextUse::Mtext:
            kind = SearchRecordKind::Mtext;
            label = 1;
            break;
        case PlacedTextUse::Attribute:
            label = 2;
            break;
        default:
            label = 3;
            break;
    }
    const double z = text.origin.z;
    const BoundingBox box{{text.bounds_min.x, text.bounds_min.y, z},
                          {text.bounds_max.x, text.bounds_max.y, z}};
    write_text_record_key(record.key, kind, text.root_handle, text.handle, position);
    // The aliases: the text, then an attribute's tag.
    record.more = recent.of(label, kind, text.tag, text.block_name);
    record.text = std::move(text.display_text);
    source = SearchRecordSource{text.handle, text.root_handle, text.origin, box};
    record.kind = kind;
    record.layout_index = text.layout_index;
    record.source_file = text.source_file;
}

// Whether a phase shares out `count` inputs over `pool`.
bool shares_out(const platform::WorkPool* pool, std::size_t count, std::size_t min_items) {
    return pool != nullptr && pool->thread_count() > 1 && count >= min_items && count > 1;
}

// The lower-cased texts of `records`, each range lower-cased on the pool and joined in order: the
// bytes and pieces `lower_record_texts` gives.
void lower_record_texts_on_pool(const std::vector<SearchRecord>& records, SearchQueryTexts& texts,
                                platform::WorkPool& pool) {
    struct Part {
        std::string bytes;
        std::vector<QueryTextSlice> slices;
    };
    std::vector<Part> parts =
        pool.parallel_map_ranges(records.size(), [&](std::size_t begin, std::size_t end) {
            Part part;
            std::size_t bytes = 0;
            for (std::size_t i = begin; i < end; ++i)
                bytes += records[i].text.size();
            part.bytes.reserve(bytes);
            part.slices.reserve(end - begin);
            for (std::size_t i = begin; i < end; ++i) {
                const std::size_t offset = part.bytes.size();
                platform::append_lower(part.bytes, records[i].text);
                part.slices.push_back(QueryTextSlice{offset, part.bytes.size() - offset});
            }
            return part;
        });
    std::size_t bytes = texts.bytes.size();
    for (const Part& part : parts)
        bytes += part.bytes.size();
    texts.bytes.reserve(bytes);
    texts.lowered.reserve(texts.lowered.size() + records.size());
    for (Part& part : parts) {
        const std::size_t base = texts.bytes.size();
        texts.bytes.append(part.bytes);
        for (const QueryTextSlice& slice : part.slices)
            texts.lowered.push_back(QueryTextSlice{base + slice.offset, slice.length});
        part = Part{};
    }
}

// A stable sort of `values` on the pool: ranges sorted stably each, then merged pairwise, the earlier
// range first among equals, which is the order one stable sort gives.
template <class T, class Less>
void stable_sort_on_pool(std::vector<T>& values, Less less, platform::WorkPool& pool) {
    const std::size_t count = values.size();
    const std::size_t ranges = pool.range_count(count);
    std::vector<std::size_t> bounds(ranges + 1);
    for (std::size_t k = 0; k <= ranges; ++k)
        bounds[k] = count * k / ranges;
    pool.parallel_for(ranges, [&](std::size_t k) {
        std::stable_sort(values.begin() + static_cast<std::ptrdiff_t>(bounds[k]),
                         values.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]), less);
    });
    std::vector<T> merged;
    platform::reserve_on_pool(merged, count, pool);
    merged.resize(count);
    while (bounds.size() > 2) {
        const std::size_t pairs = (bounds.size() - 1) / 2;
        pool.parallel_for((bounds.size()) / 2, [&](std::size_t p) {
            const auto at = [&](std::vector<T>& v, std::size_t i) {
                return v.begin() + static_cast<std::ptrdiff_t>(i);
            };
            const std::size_t first = bounds[2 * p];
            if (p < pairs) {
                std::merge(at(values, first), at(values, bounds[2 * p + 1]), at(values, bounds[2 * p + 1]),
                           at(values, bounds[2 * p + 2]), at(merged, first), less);
            } else {
                // The odd range out goes on as it is.
                std::copy(at(values, first), at(values, bounds[2 * p + 1]), at(merged, first));
            }
        });
        std::vector<std::size_t> next;
        next.reserve(bounds.size() / 2 + 1);
        for (std::size_t k = 0; k < bounds.size(); k += 2)
            next.push_back(bounds[k]);
        if (next.back() != count) next.push_back(count);
        bounds = std::move(next);
        values.swap(merged);
    }
}

// The stable order of `entries` by `before`, which orders them by kind, then head, then more: one
// sort of small prefixes (kind and the head's first seven bytes, the entry's place breaking ties)
// moves less than a stable sort of whole entries, and leaves each run of entries alike in their
// prefixes in their own order, for a stable sort by `before` of the run alone (most runs are a few
// entries, sorted in place).
template <class Entry, class Before>
void sort_by_prefix_then_runs(std::vector<Entry>& entries, Before before) {
    struct Prefix {
        std::uint64_t key;
        std::uint32_t entry;
    };
    const auto prefix_key = [](const Entry& entry) {
        return std::uint64_t{static_cast<std::uint8_t>(entry.kind)} << 56 | entry.head >> 8;
    };
    std::vector<Prefix> prefixes(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        prefixes[i] = Prefix{prefix_key(entries[i]), static_cast<std::uint32_t>(i)};
    std::sort(prefixes.begin(), prefixes.end(), [](const Prefix& a, const Prefix& b) {
        return a.key != b.key ? a.key < b.key : a.entry < b.entry;
    });
    std::vector<Entry> sorted(entries.size());
    for (std::size_t i = 0; i < prefixes.size(); ++i)
        sorted[i] = entries[prefixes[i].entry];
    entries.swap(sorted);
    constexpr std::size_t SHORT_RUN = 16;
    for (std::size_t begin = 0; begin < prefixes.size();) {
        std::size_t end = begin + 1;
        while (end < prefixes.size() && prefixes[end].key == prefixes[begin].key)
            ++end;
        if (end - begin > SHORT_RUN) {
            std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                             entries.begin() + static_cast<std::ptrdiff_t>(end), before);
        } else {
            for (std::size_t i = begin + 1; i < end; ++i) {
                const Entry held = entries[i];
                std::size_t j = i;
                for (; j > begin && before(held, entries[j - 1]); --j)
                    entries[j] = entries[j - 1];
                entries[j] = held;
            }
        }
        begin = end;
    }
}

}  // namespace

void collect_text_records(DrawingSearchIndex& index, SearchPlacedTexts& placed,
                          NotificationList& notifications, bool& skipped, SearchQueryTexts& lowered,
                          platform::WorkPool* pool, std::size_t pool_min_items) {
    // 1. The text records go.
    std::erase_if(index.records, [](const SearchRecord& record) {
        return record.kind == SearchRecordKind::Text || record.kind == SearchRecordKind::Mtext ||
               record.kind == SearchRecordKind::Attribute;
    });
    // 2.-5. One record per placed text, its source beside it; the records left have none.
    platform::release_memory(index.sources);
    const bool records_on_pool = shares_out(pool, placed.size(), pool_min_items);
    if (records_on_pool) {
        platform::reserve_on_pool(index.records, index.records.size() + placed.size(), *pool);
        platform::reserve_on_pool(index.sources, index.records.size() + placed.size(), *pool);
    } else {
        reserve_and_prefault(index.records, placed.size());
        reserve_and_prefault(index.sources, index.records.size() + placed.size());
    }
    index.sources.resize(index.records.size());
    if (records_on_pool) {
        // What each placed text gives, on the pool; the skips reported and the records laid out in
        // order here; the records made on the pool, each in its place.
        constexpr std::uint32_t NO_RECORD = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> slots(placed.size());
        pool->parallel_for_ranges(placed.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                slots[i] = static_cast<std::uint32_t>(placed_text_use(placed[i]));
        });
        std::size_t next = index.records.size();
        for (std::uint32_t& slot : slots) {
            const auto use = static_cast<PlacedTextUse>(slot);
            if (use == PlacedTextUse::Invalid) {
                skipped = true;
                push_notification(notifications, NOTIFICATION_FAILURE, INVALID_COORDINATES_TEXT);
            }
            slot = use == PlacedTextUse::None || use == PlacedTextUse::Invalid
                       ? NO_RECORD
                       : static_cast<std::uint32_t>(next++);
        }
        index.records.resize(next);
        index.sources.resize(next);
        pool->parallel_for_ranges(placed.size(), [&](std::size_t begin, std::size_t end) {
            RecentRecordTexts recent;
            for (std::size_t i = begin; i < end; ++i) {
                if (slots[i] == NO_RECORD) continue;
                make_text_record(index.records[slots[i]], index.sources[slots[i]], placed[i], i,
                                 placed_text_use(placed[i]), recent);
            }
        });
    } else {
        RecentRecordTexts recent;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const PlacedTextUse use = placed_text_use(placed[i]);
            if (use == PlacedTextUse::None) continue;
            if (use == PlacedTextUse::Invalid) {
                skipped = true;
                push_notification(notifications, NOTIFICATION_FAILURE, INVALID_COORDINATES_TEXT);
                continue;
            }
            make_text_record(index.records.emplace_back(), index.sources.emplace_back(), placed[i], i, use,
                             recent);
        }
    }
    // What the records did not take goes now, before the sort's arrays are made (`placed = {}`
    // would empty the array and keep its room).
    platform::release_memory(placed);
    // 6. One stable order: kind, lower-cased text, key. The lower-cased texts are kept, in the new
    // order, for the queries.
    const bool on_pool = shares_out(pool, index.records.size(), pool_min_items);
    lowered = SearchQueryTexts{};
    if (on_pool) {
        lower_record_texts_on_pool(index.records, lowered, *pool);
    } else {
        lower_record_texts(index.records, lowered);
    }
    // `head` holds the first eight bytes of the lower-cased text, most significant first and padded
    // with zeros: entries whose heads differ are in the order of their heads, so most comparisons
    // look at no text.
    struct SortEntry {
        std::uint64_t head;
        std::string_view lowered;
        std::uint32_t record;
        SearchRecordKind kind;
    };
    std::vector<SortEntry> entries;
    const auto entries_of = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::string_view text = lowered.text(lowered.lowered[i]);
            std::uint64_t head = 0;
            for (std::size_t k = 0; k < 8; ++k)
                head = (head << 8) | (k < text.size() ? static_cast<unsigned char>(text[k]) : 0u);
            entries[i] = SortEntry{head, text, static_cast<std::uint32_t>(i), index.records[i].kind};
        }
    };
    if (on_pool) {
        platform::reserve_on_pool(entries, index.records.size(), *pool);
        entries.resize(index.records.size());
        pool->parallel_for_ranges(entries.size(), entries_of);
    } else {
        entries.resize(index.records.size());
        entries_of(0, entries.size());
    }
    const auto entry_before = [&](const SortEntry& a, const SortEntry& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.head != b.head) return a.head < b.head;
        if (const int c = a.lowered.compare(b.lowered); c != 0) return c < 0;
        return index.records[a.record].key < index.records[b.record].key;
    };
    if (on_pool) {
        stable_sort_on_pool(entries, entry_before, *pool);
    } else {
        sort_by_prefix_then_runs(entries, entry_before);
    }
    std::vector<std::size_t> order;
    {
        std::vector<QueryTextSlice> sorted;
        const auto order_of = [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                order[i] = entries[i].record;
                sorted[i] = lowered.lowered[order[i]];
            }
        };
        if (on_pool) {
            platform::reserve_on_pool(order, entries.size(), *pool);
            platform::reserve_on_pool(sorted, entries.size(), *pool);
            order.resize(entries.size());
            sorted.resize(entries.size());
            pool->parallel_for_ranges(entries.size(), order_of);
        } else {
            order.resize(entries.size());
            sorted.resize(entries.size());
            order_of(0, entries.size());
        }
        lowered.lowered = std::move(sorted);
    }
    platform::release_memory(entries);
    // The order is applied in place, cycle by cycle (position i takes the record at order[i]), to
    // the records and their sources alike: a second array of records beside the first was the
    // open's highest memory on large drawings.
    std::vector<SearchRecord>& records = index.records;
    auto& sources = index.sources;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == i) continue;
        SearchRecord held = std::move(records[i]);
        const std::optional<SearchRecordSource> held_source = sources[i];
        std::size_t j = i;
        while (order[j] != i) {
            const std::size_t next = order[j];
            records[j] = std::move(records[next]);
            sources[j] = sources[next];
            order[j] = j;
            j = next;
        }
        records[j] = std::move(held);
        sources[j] = held_source;
        order[j] = j;
    }
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> append_search_text(std::vector<std::uint16_t>& pool,
                                                                          std::string_view text,
                                                                          std::size_t limit,
                                                                          std::string& error) {
    const std::size_t before = pool.size();
    platform::utf16_append(pool, text);
    const std::optional<TextSlice> slice = pool_slice(before, pool.size() - before, limit, error);
    if (!slice) pool.resize(before);
    return slice;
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

AttributeOrigins attribute_origins(const SearchPlacedTexts& placed) {
    AttributeOrigins origins;
    for (const SearchPlacedText& text : placed) {
        if (std::string_view(text.kind_name) == "attrib")
            origins.push_back(AttributeOrigin{text.handle, text.root_handle, {text.origin.x, text.origin.y}});
    }
    // The walk places a drawing's attributes mostly in handle order already. Only the order of
    // origins that differ in their handles matters (an attribute placed twice gives no anchor).
    if (!std::is_sorted(origins.begin(), origins.end(), origin_before))
        std::sort(origins.begin(), origins.end(), origin_before);
    return origins;
}

void assemble_search_results(SearchState& state, const SearchPlacedTexts& placed, const SearchLimits& limits,
                             NotificationList& notifications, bool& skipped, platform::WorkPool* pool,
                             std::size_t pool_min_items, SearchStateScope scope) {
    assemble_search_results_at(state, attribute_origins(placed), limits, notifications, skipped, pool,
                               pool_min_items, scope);
}

void assemble_search_results_at(SearchState& state, const AttributeOrigins& origins,
                                const SearchLimits& limits, NotificationList& notifications, bool& skipped,
                                platform::WorkPool* pool, std::size_t pool_min_items,
                                SearchStateScope scope) {
    std::vector<SearchRecord>& records = state.index.records;
    const bool cut = records.size() > limits.results;
    if (cut) {
        records.resize(limits.results);
        note_state_failure(notifications, skipped, RESULT_LIMIT_TEXT);
    }
    const std::size_t results_before = state.results.size();
    // The arrays are reserved once for every record: a result each, an item for each anchor and
    // at most a text unit for each byte of the texts, details and labels.
    std::size_t key_bytes = 0;
    std::size_t anchor_count = 0;
    std::size_t text_bytes = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
        key_bytes += records[r].key.size();
        const auto [units, items] = result_room(records[r], state.index.source_of(r) != nullptr);
        text_bytes += units;
        anchor_count += items;
    }
    // When the records cannot reach the item or text caps (the counts above bound what they add), no
    // record depends on those before it.
    const std::size_t text_room =
        std::min<std::size_t>(limits.result_text_units, std::numeric_limits<std::uint32_t>::max());
    const bool caps_unreachable =
        anchor_count <= limits.items && state.items.size() <= limits.items - anchor_count &&
        state.result_text.size() <= text_room && text_bytes <= text_room - state.result_text.size();
    if (scope == SearchStateScope::Records && caps_unreachable) {
        // Every record keeps its result, of which only the record's own fields are made. Its reader
        // takes result i as record i and looks nothing up by key: no key map is made.
        state.results.reserve(results_before + records.size());
        for (std::size_t r = 0; r < records.size(); ++r)
            state.results.push_back(record_result(records[r], state.index.source_of(r)));
        state.result_anchors.resize(state.results.size());
        return;
    }
    if (cut) rebuild_record_index(state.index);
    state.result_ids.reserve(records.size(), key_bytes);
    // Without reachable caps, ranges of records are assembled on the pool and joined.
    if (shares_out(pool, records.size(), pool_min_items) && caps_unreachable &&
        assemble_results_on_pool(state, origins, limits, *pool)) {
        for (std::size_t r = 0; r < records.size(); ++r)
            state.result_ids.insert_or_assign(records[r].key, to_u32(results_before + r));
    } else {
        // The texts, items and text anchors grow into scratch arrays with room for all the records can
        // add, and are copied into arrays of their size once made: the room goes back to the system
        // rather than staying in the heap beside what the open makes next.
        platform::ScratchVector<std::uint16_t> text(state.result_text.begin(), state.result_text.end());
        platform::ScratchVector<SearchItem> items(state.items.begin(), state.items.end());
        platform::ScratchVector<ItemTextAnchor> text_anchors(state.item_text_anchors.begin(),
                                                             state.item_text_anchors.end());
        reserve_and_prefault(state.results, records.size());
        const std::size_t item_room = std::min(anchor_count, limits.items);
        reserve_and_prefault(items, item_room);
        reserve_and_prefault(text_anchors, item_room);
        state.result_anchors.reserve(state.result_anchors.size() + records.size(), item_room);
        text.reserve(text.size() + std::min(text_bytes, limits.result_text_units));
        ResultTarget target{state.results, text, items, text_anchors, state.result_anchors};
        ResultScratch scratch;
        for (std::size_t r = 0; r < records.size(); ++r) {
            std::string error;
            if (!assemble_result(target, records[r], state.index.source_of(r), origins, limits, error,
                                 scratch)) {
                records.resize(r);
                if (results_before != 0) rebuild_record_index(state.index);
                note_state_failure(notifications, skipped, std::move(error));
                break;
            }
            state.result_ids.insert_or_assign(records[r].key, to_u32(state.results.size() - 1));
        }
        copy_exactly(state.result_text, text);
        copy_exactly(state.items, items);
        copy_exactly(state.item_text_anchors, text_anchors);
    }
    // From the first result on, a result's id is its record's position: the index's key map is the
    // same map, and shares the ids' keys.
    if (results_before == 0) state.index.record_index = state.result_ids;
    // These stay for the drawing's life: no room kept for growth.
    state.results.shrink_to_fit();
    state.result_text.shrink_to_fit();
    state.items.shrink_to_fit();
    state.item_text_anchors.shrink_to_fit();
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

namespace {

using platform::add_saturating;

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
    return a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a
               ? std::numeric_limits<std::uint64_t>::max()
               : a * b;
}

// The model-space entity in slot `index` that the walk starts from, or none.
const Entity* model_space_root(const Document& document, std::size_t index, Handle model_space) {
    const Entity* entity = stored_entity(document, index);
    return entity != nullptr && entity_common_of(*entity).owner == model_space ? entity : nullptr;
}

// What the walk over the layouts gives: the placed texts in walk order, its visits and placement
// attempts, whether it skipped anything and whether a cap stopped it. Its notifications go to the
// list it is handed.
struct LayoutTexts {
    SearchPlacedTexts placed;
    std::uint64_t visits = 0;
    std::uint64_t attempts = 0;
    bool skipped = false;
    bool stopped = false;
};

// Room for `texts` placed texts, at most as many as the caps let through (at most the product's cap),
// reserved once: only what is written is touched, and no growth moves the texts placed so far into
// fresh memory. A large room is backed by huge pages as it is filled.
void reserve_placed_texts(SearchPlacedTexts& placed, const SearchLimits& limits, std::uint64_t texts) {
    placed.reserve(std::min<std::uint64_t>(
        {texts, limits.placed_texts, limits.instance_budget, SearchLimits{}.placed_texts}));
    platform::advise_large_array(placed.data(), placed.capacity() * sizeof(SearchPlacedText));
}

// An upper bound on what the walk of an entity can spend: `work` counts its visits and placement
// attempts together (so it bounds each of them), `texts` the attempts that can place a text.
struct WalkBound {
    std::uint64_t work = 0;
    std::uint64_t texts = 0;
};

// The walk bounds of entities, each block's contents worked out once. None when the walk may meet
// a block cycle or nest deeper than the depth cap (or than this count goes).
class WalkBounds {
public:
    WalkBounds(const Document& document, const SearchLimits& limits)
        : document_(document), depth_cap_(std::min<std::size_t>(limits.block_depth, MAX_DEPTH)) {}

    std::optional<WalkBound> of(const Entity& entity, std::size_t depth) {
        // The annotation kinds: their visit, the texts of their content and their blocks' contents.
        switch (entity.kind()) {
            case EntityKind::Dimension:
                return of_placed_block(
                    document_.block_records.find(std::get<Dimension>(entity).base().block_name), depth, 0);
            case EntityKind::Table: {
                const Table& table = std::get<Table>(entity);
                if (const BlockRecord* block = usable_table_block(document_, table)) {
                    return of_placed_block(block, depth, 0);
                }
                // Its visit, a visit for each cell laid out and an attempt for each cell's text.
                const std::uint64_t cells = std::min(
                    saturating_multiply(table.rows.size(), table.columns.size()), SEARCH_TABLE_CELLS);
                return WalkBound{add_saturating(1, saturating_multiply(2, cells)), cells};
            }
            case EntityKind::MultiLeader: {
                const MultiLeader& multileader = std::get<MultiLeader>(entity);
                const std::uint64_t text = multileader_text(multileader) ? 1 : 0;
                const std::optional<Handle> handle = multileader_block_handle(multileader);
                const BlockRecord* block = handle ? block_by_handle(*handle) : nullptr;
                return of_placed_block(block, depth, text);
            }
            default:
                break;
        }
        // The entity's visit; anything but a block reference, one placement attempt more.
        if (entity.kind() != EntityKind::Insert) {
            const EntityKind kind = entity.kind();
            const bool text = kind == EntityKind::Text || kind == EntityKind::MText ||
                              kind == EntityKind::AttributeDefinition || kind == EntityKind::Attribute;
            return WalkBound{2, text ? 1u : 0u};
        }
        const Insert& insert = std::get<Insert>(entity);
        const BlockRecord* record = document_.block_records.find(insert.block_name);
        if (record == nullptr) return WalkBound{1, 0};
        const std::optional<WalkBound> contents = of_block(*record, depth);
        if (!contents) return std::nullopt;
        const std::uint64_t cells = minsert_cell_count(insert);
        const std::uint64_t attributes = insert.attributes.size();
        // Each cell: its visit, the block's contents, and a visit and an attempt per attribute.
        const std::uint64_t cell_work =
            add_saturating(add_saturating(1, contents->work), saturating_multiply(2, attributes));
        const std::uint64_t cell_texts = add_saturating(contents->texts, attributes);
        return WalkBound{add_saturating(1, saturating_multiply(cells, cell_work)),
                         saturating_multiply(cells, cell_texts)};
    }

private:
    static constexpr std::size_t MAX_DEPTH = 64;
    enum class State { Counting, Counted, Unbounded };
    struct Block {
        State state = State::Counting;
        WalkBound bound;
    };

    std::optional<WalkBound> of_block(const BlockRecord& record, std::size_t depth) {
        if (depth >= depth_cap_) return std::nullopt;
        const auto [found, fresh] = blocks_.try_emplace(&record);
        if (!fresh) {
            if (found->second.state != State::Counted) return std::nullopt;
            return found->second.bound;
        }
        WalkBound sum;
        for (const Handle handle : record.entity_handles) {
            const Entity* entity = entity_by_handle(document_, handle);
            if (entity == nullptr) continue;
            const std::optional<WalkBound> bound = of(*entity, depth + 1);
            if (!bound) {
                blocks_[&record].state = State::Unbounded;
                return std::nullopt;
            }
            sum.work = add_saturating(sum.work, bound->work);
            sum.texts = add_saturating(sum.texts, bound->texts);
        }
        blocks_[&record] = Block{State::Counted, sum};
        return sum;
    }

    // An entity that places one block (none when `block` is null) and `texts` texts of its own: its
    // visit, an attempt per text, and the block's cell with its contents.
    std::optional<WalkBound> of_placed_block(const BlockRecord* block, std::size_t depth,
                                             std::uint64_t texts) {
        WalkBound bound{1 + texts, texts};
        if (block == nullptr) return bound;
        const std::optional<WalkBound> contents = of_block(*block, depth);
        if (!contents) return std::nullopt;
        return WalkBound{add_saturating(bound.work, add_saturating(1, contents->work)),
                         add_saturating(bound.texts, contents->texts)};
    }

    const BlockRecord* block_by_handle(Handle handle) {
        if (!blocks_by_handle_) {
            blocks_by_handle_.emplace();
            for (const auto& entry : document_.block_records)
                blocks_by_handle_->try_emplace(entry.record.handle, &entry.record);
        }
        const auto found = blocks_by_handle_->find(handle);
        return found == blocks_by_handle_->end() ? nullptr : found->second;
    }

    const Document& document_;
    std::size_t depth_cap_;
    std::unordered_map<const BlockRecord*, Block> blocks_;
    std::optional<HandleMap<const BlockRecord*>> blocks_by_handle_;
};

// The block record whose entities a paper-space layout walks; none when it has none, or when it is
// model space's record, named by the header, which is walked as model space already.
const BlockRecord* paper_layout_block(const Document& document, const DrawingLayout& layout) {
    const BlockRecord* block = layout_block_record(document, layout.block_record_handle);
    return block == nullptr || block->handle == document.header.model_space_block_handle ? nullptr : block;
}

// The room of the placed texts is sized by the walk bound of what is walked, so that a small drawing
// takes a small block (cut from memory the heap already holds when sheets are opened one after another)
// rather than the cap's room, which the system would map, advise and clear for each drawing. A drawing
// of more entities than this has the cap's room, as its bound would be a pass of its own.
constexpr std::size_t BOUNDED_ROOM_ENTITIES = 16'384;

// The texts the walk of model space can place at most: UINT64_MAX when the bound is unknown or the
// drawing too large to count.
std::uint64_t model_space_text_bound(const Document& document, const SearchLimits& limits) {
    if (document.entities.size() >= BOUNDED_ROOM_ENTITIES) return UINT64_MAX;
    const Handle model_space = document.header.model_space_block_handle;
    WalkBounds walk_bounds(document, limits);
    std::uint64_t texts = 0;
    for (std::size_t i = 0; i < document.entities.size(); ++i) {
        const Entity* entity = model_space_root(document, i, model_space);
        if (entity == nullptr) continue;
        const std::optional<WalkBound> bound = walk_bounds.of(*entity, 0);
        if (!bound) return UINT64_MAX;
        texts = add_saturating(texts, bound->texts);
    }
    return texts;
}

// The texts the walk of the paper-space layouts (the layouts after the first) can place at most:
// UINT64_MAX when the bound is unknown or they hold too many entities to count.
std::uint64_t paper_text_bound(const Document& document, const std::vector<DrawingLayout>& layouts,
                               const SearchLimits& limits) {
    WalkBounds walk_bounds(document, limits);
    std::uint64_t texts = 0;
    std::size_t counted = 0;
    for (std::size_t i = 1; i < layouts.size(); ++i) {
        const BlockRecord* block = paper_layout_block(document, layouts[i]);
        if (block == nullptr) continue;
        counted += block->entity_handles.size();
        if (counted >= BOUNDED_ROOM_ENTITIES) return UINT64_MAX;
        for (const Handle handle : block->entity_handles) {
            const Entity* entity = entity_by_handle(document, handle);
            if (entity == nullptr) continue;
            const std::optional<WalkBound> bound = walk_bounds.of(*entity, 0);
            if (!bound) return UINT64_MAX;
            texts = add_saturating(texts, bound->texts);
        }
    }
    return texts;
}

// The expansion over the pool: the model-space entities cut into ranges of about equal bound, each
// walked with placed texts, notifications and counters of its own, joined in order. Only when no
// cap can be reached, which the bounds show: otherwise where the walk stops depends on all that
// came before, and none is returned.
std::optional<LayoutTexts> expand_model_space_on_pool(const Document& document, const SearchLimits& limits,
                                                      NotificationList& notifications,
                                                      platform::WorkPool& pool, std::size_t min_roots,
                                                      std::uint64_t paper_texts) {
    const Handle model_space = document.header.model_space_block_handle;
    // The count ends as soon as the bounds pass a cap. A bound this far below the saturation point
    // is a true one.
    constexpr std::uint64_t BOUND_CEILING = std::uint64_t{1} << 48;
    const std::uint64_t work_cap = std::min({limits.instance_budget, limits.walk_visits, BOUND_CEILING});
    std::vector<std::uint32_t> roots;
    std::vector<WalkBound> bounds;
    WalkBound total;
    WalkBounds walk_bounds(document, limits);
    for (std::size_t i = 0; i < document.entities.size(); ++i) {
        const Entity* entity = model_space_root(document, i, model_space);
        if (entity == nullptr) continue;
        const std::optional<WalkBound> bound = walk_bounds.of(*entity, 0);
        if (!bound) return std::nullopt;
        roots.push_back(static_cast<std::uint32_t>(i));
        bounds.push_back(*bound);
        total.work = add_saturating(total.work, bound->work);
        total.texts = add_saturating(total.texts, bound->texts);
        if (total.work > work_cap || total.texts > limits.placed_texts) return std::nullopt;
    }
    if (roots.size() < min_roots) return std::nullopt;
    // Range k of n ends where the bounds so far first reach k + 1 n-ths of the total.
    const std::size_t ranges = pool.range_count(roots.size());
    std::vector<std::size_t> ends;
    ends.reserve(ranges);
    std::uint64_t so_far = 0;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        so_far += bounds[i].work;
        while (ends.size() + 1 < ranges && so_far * ranges >= total.work * (ends.size() + 1))
            ends.push_back(i + 1);
    }
    while (ends.size() < ranges)
        ends.push_back(roots.size());
    struct Part {
        SearchPlacedTexts placed;
        NotificationList notifications;
        std::uint64_t visits = 0;
        std::uint64_t attempts = 0;
        bool skipped = false;
        bool stopped = false;
    };
    std::vector<Part> parts(ranges);
    pool.parallel_for(ranges, [&](std::size_t k) {
        const std::size_t begin = k == 0 ? 0 : ends[k - 1];
        Part& part = parts[k];
        std::uint64_t texts = 0;
        for (std::size_t i = begin; i < ends[k]; ++i)
            texts += bounds[i].texts;
        part.placed.reserve(texts);
        platform::advise_large_array(part.placed.data(), part.placed.capacity() * sizeof(SearchPlacedText));
        SearchExpansion expansion{document, limits, part.placed, part.notifications};
        expansion.budget = limits.instance_budget;
        std::vector<std::string_view> block_stack;
        for (std::size_t i = begin; i < ends[k] && !expansion.stopped; ++i) {
            const Entity& entity = *document.entities[roots[i]];
            expand_search_instances(expansion, entity, matrix4_identity(), entity_common_of(entity).handle,
                                    InheritedAttributes{}, nullptr, block_stack);
        }
        part.visits = expansion.visits;
        part.attempts = limits.instance_budget - expansion.budget;
        part.skipped = expansion.skipped;
        part.stopped = expansion.stopped;
    });
    // The bounds rule a stop out; should one come all the same, the walk is made again in one piece.
    for (const Part& part : parts) {
        if (part.stopped) return std::nullopt;
    }
    // The room holds what the parts placed and what the paper-space layouts can add.
    std::uint64_t placed = 0;
    for (const Part& part : parts)
        placed += part.placed.size();
    LayoutTexts out;
    reserve_placed_texts(out.placed, limits, add_saturating(placed, paper_texts));
    for (Part& part : parts) {
        std::move(part.placed.begin(), part.placed.end(), std::back_inserter(out.placed));
        platform::release_memory(part.placed);
        append_notifications(notifications, std::move(part.notifications));
        out.visits += part.visits;
        out.attempts += part.attempts;
        out.skipped = out.skipped || part.skipped;
    }
    return out;
}

// Every model-space entity into placed texts; on the pool when it has more than one thread, the
// drawing has at least `min_roots` model-space entities and no cap can be reached.
LayoutTexts expand_model_space(const Document& document, const SearchLimits& limits,
                               NotificationList& notifications, platform::WorkPool* pool,
                               std::size_t min_roots, const SearchReferences* references,
                               std::uint64_t paper_texts) {
    const Handle model_space = document.header.model_space_block_handle;
    LayoutTexts out;
    if (model_space == 0) return out;
    if (references == nullptr && pool != nullptr && pool->thread_count() > 1 &&
        document.entities.size() >= min_roots) {
        if (std::optional<LayoutTexts> shared =
                expand_model_space_on_pool(document, limits, notifications, *pool, min_roots, paper_texts))
            return std::move(*shared);
    }
    reserve_placed_texts(out.placed, limits,
                         references == nullptr
                             ? add_saturating(model_space_text_bound(document, limits), paper_texts)
                             : UINT64_MAX);
    SearchExpansion expansion{document, limits, out.placed, notifications};
    expansion.budget = limits.instance_budget;
    expansion.references = references;
    // The names of the blocks being expanded; each entity's walk leaves it empty.
    std::vector<std::string_view> block_stack;
    for (std::size_t i = 0; i < document.entities.size(); ++i) {
        if (expansion.stopped) break;
        const Entity* entity = model_space_root(document, i, model_space);
        if (entity == nullptr) continue;
        expand_search_instances(expansion, *entity, matrix4_identity(), entity_common_of(*entity).handle,
                                InheritedAttributes{}, nullptr, block_stack);
    }
    out.visits = expansion.visits;
    out.attempts = limits.instance_budget - expansion.budget;
    out.skipped = expansion.skipped;
    out.stopped = expansion.stopped;
    return out;
}

// The paper-space layouts after model space, in tab order: the entities of each layout's block
// record, in its order, into placed texts that carry the layout's index, walked as model space is
// and under what model space left of the caps.
void expand_paper_layouts(const Document& document, const std::vector<DrawingLayout>& layouts,
                          const SearchLimits& limits, NotificationList& notifications, LayoutTexts& out,
                          const SearchReferences* references) {
    if (out.stopped || layouts.size() < 2) return;
    SearchExpansion expansion{document, limits, out.placed, notifications};
    expansion.references = references;
    expansion.budget = limits.instance_budget - std::min(out.attempts, limits.instance_budget);
    expansion.visits = out.visits;
    std::vector<std::string_view> block_stack;
    for (std::size_t i = 1; i < layouts.size() && !expansion.stopped; ++i) {
        const BlockRecord* block = paper_layout_block(document, layouts[i]);
        if (block == nullptr) continue;
        expansion.layout_index = static_cast<std::uint32_t>(i);
        for (const Handle handle : block->entity_handles) {
            if (expansion.stopped) break;
            const Entity* entity = entity_by_handle(document, handle);
            if (entity == nullptr) continue;
            expand_search_instances(expansion, *entity, matrix4_identity(), entity_common_of(*entity).handle,
                                    InheritedAttributes{}, nullptr, block_stack);
        }
    }
    out.visits = expansion.visits;
    out.attempts = limits.instance_budget - expansion.budget;
    out.skipped = out.skipped || expansion.skipped;
    out.stopped = expansion.stopped;
}

// Phase 3: the entities of every layout into placed texts, model space first.
LayoutTexts expand_layouts(const Document& document, const std::vector<DrawingLayout>& layouts,
                           const SearchLimits& limits, NotificationList& notifications,
                           platform::WorkPool* pool, std::size_t min_roots,
                           const SearchReferences* references) {
    const std::uint64_t paper_texts =
        references == nullptr ? paper_text_bound(document, layouts, limits) : UINT64_MAX;
    LayoutTexts out =
        expand_model_space(document, limits, notifications, pool, min_roots, references, paper_texts);
    expand_paper_layouts(document, layouts, limits, notifications, out, references);
    return out;
}

// The stack of the thread the expansion runs on beside the wire index: the walk recurses through
// nested blocks up to the depth cap.
constexpr std::uint64_t EXPANSION_STACK_BYTES = std::uint64_t{16} << 20;

}  // namespace

SearchIndexBuild build_drawing_search_index(Document document, const DrawingReadCounters& counters,
                                            const SearchLimits& limits) {
    std::shared_ptr<SearchState> state =
        build_search_state(document, document.notifications, counters, limits);
    return SearchIndexBuild{std::move(document), std::move(state)};
}

std::shared_ptr<SearchState> build_search_state(const Document& document, NotificationList& notifications,
                                                const DrawingReadCounters& counters,
                                                const SearchLimits& limits, platform::WorkPool* pool,
                                                std::size_t pool_min_items, SearchStateScope scope,
                                                const SearchReferences* references) {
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
    // The layouts whose entities are searched: model space, then the paper-space layouts in tab order.
    const std::vector<DrawingLayout> layouts = drawing_layouts(document);
    // 1. Link mode; 2. the index it chooses.
    const DrawingStyle link_mode = detect_link_xdata(document, pool, pool_min_items);
    end_phase(0);
    // 2. The index it chooses, and 3. the entities of every layout into placed texts. Both only read the
    // document: with a pool of more than one thread the expansion runs on a thread of its own beside
    // the wire index, its notifications following the index's. Phase 2's time is then what the
    // expansion takes beyond the wire index (the phases still add up to the build's time), and the
    // expansion's own time is in the report beside it. Beside a wire index large enough to share its
    // work out over the pool, the walk keeps to its own thread: the pool is busy then (with an open's
    // scene too), the walk's parts would wait behind that work before they were joined, and each
    // would fill fresh memory of its own; alone it ends sooner.
    const bool walk_alone = document.entities.size() >= WIRE_INDEX_POOL_MIN_ITEMS;
    LayoutTexts texts;
    NotificationList beside_notifications;
    platform::ThreadBeside beside;
    const bool overlapped =
        link_mode != 3 && pool != nullptr && pool->thread_count() > 1 &&
        beside.start(
            [&] {
                const auto start = std::chrono::steady_clock::now();
                texts = expand_layouts(document, layouts, limits, beside_notifications,
                                       walk_alone ? nullptr : pool, pool_min_items, references);
                report.expansion_ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count();
            },
            EXPANSION_STACK_BYTES);
    const std::size_t wire_notes_before = notifications.entries.size() + notifications.dropped;
    state->index = link_mode == 3
                       ? drawing_search_index_empty()
                       : build_wire_index(document, link_mode, notifications, &report.wire_index, pool,
                                          WIRE_INDEX_POOL_MIN_ITEMS, WireRecordOrder::Unordered);
    if (notifications.entries.size() + notifications.dropped != wire_notes_before) skipped = true;
    // Of the plan, only the wires are read after the wire index (a selection's highlight follows
    // them): its endpoints, the largest part of a wiring drawing's plan, and its node links go
    // before the text records and results are made.
    platform::release_memory(state->index.plan.endpoints);
    platform::release_memory(state->index.plan.node_links);
    end_phase(1);
    if (overlapped) {
        beside.finish();
        append_notifications(notifications, std::move(beside_notifications));
        end_phase(2);
    } else {
        texts = expand_layouts(document, layouts, limits, notifications, pool, pool_min_items, references);
        end_phase(2);
        report.expansion_ms = report.phase_ms[2];
    }
    SearchPlacedTexts& placed = texts.placed;
    skipped = skipped || texts.skipped;
    report.walk_visits = texts.visits;
    report.placed_texts = placed.size();
    // 4. Text records and their order. The key map is the one phase 5 makes for the results.
    // Of the placed texts, phase 5 reads only where the attributes stand; the rest goes with the
    // records made (the largest array of the build, which would otherwise last to its end).
    const AttributeOrigins origins = attribute_origins(placed);
    SearchQueryTexts lowered;
    collect_text_records(state->index, placed, notifications, skipped, lowered, pool, pool_min_items);
    end_phase(3);
    // 5. Results, items and anchors; records beyond a cap go.
    assemble_search_results_at(*state, origins, limits, notifications, skipped, pool, pool_min_items, scope);
    // The results hold what the sources gave them.
    platform::release_memory(state->index.sources);
    if (scope == SearchStateScope::Whole) {
        state->query_texts = search_query_texts(
            state->index, std::move(lowered),
            shares_out(pool, state->index.records.size(), pool_min_items) ? pool : nullptr);
    } else {
        // The reader's query starts from these rather than lower-casing every text again.
        state->query_texts = std::move(lowered);
    }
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
