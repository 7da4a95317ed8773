#pragma once
// The search state of one opened drawing and its build: link-mode detection, the expansion of
// model-space entities into placed texts through block instances, the text records, and the flat
// results, items, text pool and anchors that the core interface hands out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/document.h"
#include "core/platform/page_memory.h"
#include "core/search/drawing_search.h"
#include "core/search/flat_lists.h"
#include "core/search/item_text_anchor.h"
#include "core/search/item_text_links.h"
#include "core/search/key_position_map.h"
#include "core/search/render_model.h"
#include "core/search/search_records.h"
#include "core/search/search_selection.h"

namespace cad {

// One anchor of a result: its item and kind code. Its key (see `result_anchor_key`) is worked out
// when it is needed rather than kept for every result.
struct ResultAnchor {
    std::uint32_t item = 0;
    std::uint32_t kind = 0;
};

// The anchors of every result in one list: result i's anchors follow result i-1's.
using ResultAnchorLists = FlatLists<ResultAnchor>;

// How the build went, for measurements: milliseconds of each of the six phases (adding up to the
// build's time), walk visits, placed texts and the notifications of skipped items and spent caps.
struct SearchBuildReport {
    std::array<double, 6> phase_ms{};
    // The expansion of the layouts's own time: phase 2's, or more when it ran beside the wire index.
    double expansion_ms = 0.0;
    std::uint64_t walk_visits = 0;
    std::uint64_t placed_texts = 0;
    std::vector<std::string> failure_messages;  // the first 20
    WireIndexReport wire_index;
};

// The search data of one drawing, built once for it and shared by the snapshots of all its layouts,
// which only read it: each snapshot keeps the links of the items to its own scene texts
// (`finish_preview_snapshot`) and its own selection (`SearchSelection`).
struct SearchState {
    DrawingSearchIndex index;
    std::vector<SearchResult> results;
    std::vector<std::uint16_t> result_text;
    std::vector<SearchItem> items;
    std::vector<ItemTextAnchor> item_text_anchors;
    ResultAnchorLists result_anchors;
    // Key -> result id; after the build, the same as the index's key map. Neither is made by a build
    // of the records alone (`SearchStateScope::Records`) that stays clear of the caps.
    KeyPositionMap result_ids;
    ReadSummary load_summary{};
    // What queries compare, worked out once.
    SearchQueryTexts query_texts;
    SearchBuildReport report;
};

// The caps of one build. The defaults are the product's; tests inject small ones.
struct SearchLimits {
    std::uint64_t instance_budget = 1'000'000;  // placement attempts
    std::uint64_t walk_visits = 32'000'000;     // entities visited and cells entered
    std::size_t placed_texts = 100'000;
    std::size_t block_depth = 32;
    std::size_t results = 200'000;
    std::size_t items = 2'000'000;
    std::size_t result_text_units = 16'000'000;
    std::size_t text_bytes = 1'000'000;
};

// What the build keeps of the read: the counters and flags of the load summary.
struct DrawingReadCounters {
    std::string version_name;  // "AC1015", or "Unknown"
    std::uint64_t items_and_failures = 0;
    std::uint64_t items_read = 0;
    std::uint64_t failed_sections = 0;
    std::uint64_t warning_count = 0;
    bool lenient = false;
    bool ended_at_eof = false;
    std::optional<bool> source_state;
    // Whether the read noted any diagnostic; a lenient read shows as such only then.
    bool has_diagnostics = false;
};

// Messages of the build; malformed items and spent caps are skipped with these as notifications.
inline constexpr const char* CYCLIC_BLOCK_TEXT = "Cyclic or over-deep CAD block cannot be displayed safely";
inline constexpr const char* ARRAY_LIMIT_TEXT = "CAD INSERT array limit exceeded";
inline constexpr const char* INSTANCE_LIMIT_TEXT = "CAD display instance limit exceeded";
inline constexpr const char* PLACED_TEXT_LIMIT_TEXT = "图纸可查找文字超过安全范围";
inline constexpr const char* INVALID_COORDINATES_TEXT = "文字查询包含无效显示坐标。";
inline constexpr const char* RESULT_LIMIT_TEXT = "图纸查找结果超过安全范围";
inline constexpr const char* ITEM_LIMIT_TEXT = "图纸查找锚点超过安全范围";
inline constexpr const char* TEXT_TOO_LONG_TEXT = "查找文字过长";
inline constexpr const char* POOL_LIMIT_TEXT = "查找文字数据超过安全范围";

// "CAD attribute " + handle + " belongs to a different INSERT".
std::string foreign_attribute_message(Handle handle);

struct SearchIndexBuild {
    Document document;  // unchanged, except for the notifications of skipped items and spent caps
    std::shared_ptr<SearchState> state;
};

// The drawings that external-reference blocks stand for, as the open read them. The search walks the
// model space of a loaded one where a reference to its block stands, as the scene draws it, and the
// texts found there carry the drawing they come from as their source file: its index here plus one.
struct SearchReferences {
    std::vector<const Document*> drawings;
    // The drawing (an index into `drawings`) that the external-reference block `block` of the drawing
    // `owner` (-1 the drawing searched, else an index into `drawings`) shows; none when it shows none.
    std::function<std::optional<std::uint32_t>(std::int32_t owner, Handle block)> shown;
};

// The whole build. Never fails: each malformed item or spent cap becomes a failure notification in
// the document and sets bit 1 of the summary's flags.
SearchIndexBuild build_drawing_search_index(Document document, const DrawingReadCounters& counters,
                                            const SearchLimits& limits = SearchLimits{});

// The fewest model-space entities, placed texts or records that a phase of the build shares out
// over the work pool; smaller drawings are built on the calling thread alone.
inline constexpr std::size_t SEARCH_POOL_MIN_ITEMS = 4096;

// What a build makes. `Whole`: everything the core interface hands out. `Records`: the records, each
// with its result's kind, flags, handles, focus box, layout and source file (result i is record i),
// but no result texts, items, anchors or key maps, and of the query texts only the lower-cased texts
// of the records (`lowered`, for `search_query_texts`; records past a cap keep theirs), for a reader
// of the records alone such as the project search's index. The records are those of the whole build:
// when the item or text-pool cap could stop one, the whole results are made, as the caps decide there.
enum class SearchStateScope : std::uint8_t { Whole, Records };

// The same build over a document that stays with the caller and is only read, so that other readers
// may work on it at the same time: the notifications of skipped items and spent caps go to
// `notifications` (the document's own list, for the build above). With a pool of more than one
// thread, the wire index and the model-space expansion run at the same time and the per-text work
// of the later phases is shared out over the pool (phases with fewer than `pool_min_items` inputs
// stay on the calling thread); what the build gives is the same on every pool. With `references`, the
// texts of the drawings they read are found where their references stand, under the same caps (model
// space is then walked on the calling thread: its bounds cannot see into another drawing).
std::shared_ptr<SearchState> build_search_state(const Document& document, NotificationList& notifications,
                                                const DrawingReadCounters& counters,
                                                const SearchLimits& limits = SearchLimits{},
                                                platform::WorkPool* pool = nullptr,
                                                std::size_t pool_min_items = SEARCH_POOL_MIN_ITEMS,
                                                SearchStateScope scope = SearchStateScope::Whole,
                                                const SearchReferences* references = nullptr);

// Phase 1: bit 0 for link XDATA, bit 1 for node-length or wire-number blocks. Counted in ranges on
// the pool when it has more than one thread and there are at least `pool_min_items` entities.
DrawingStyle detect_link_xdata(const Document& document, platform::WorkPool* pool = nullptr,
                               std::size_t pool_min_items = SEARCH_POOL_MIN_ITEMS);

// A block's contents as each reference to it walks them, worked out on the block's first reference:
// its entities (missing ones left out) in steps, each either one entity that the walk opens or
// places the text of, or a run of entities of kinds that hold no text, which a reference only
// charges (a visit each, and a placement attempt each that shows).
struct SearchBlockStep {
    std::uint32_t begin = 0;  // the step's entities, [begin, end) of the block's
    std::uint32_t end = 0;
    bool run = false;
    // Of a run's entities, those that show whatever layer the reference hands down, and those on
    // layer "0" that show when the handed-down layer does.
    std::uint32_t shown = 0;
    std::uint32_t shown_on_layer_zero = 0;
};
struct SearchBlockContents {
    Point3 base;
    std::vector<const Entity*> entities;
    std::vector<SearchBlockStep> steps;
    bool on_layer_zero = false;  // a run holds a shown entity on layer "0"
    bool textless = true;        // every step is a run
};

// The texts the walk places, held until their records are made: the largest array of the build, which
// goes back to the system when the records have taken what they need.
using SearchPlacedTexts = platform::ScratchVector<SearchPlacedText>;

// The shared state of the expansion of the entities of every layout.
struct SearchExpansion {
    const Document& document;
    const SearchLimits& limits;
    SearchPlacedTexts& placed;
    NotificationList& notifications;
    std::uint64_t budget = 0;
    std::uint64_t visits = 0;
    // The layout whose entities are walked, in tab order: the texts placed carry it.
    std::uint32_t layout_index = 0;
    bool stopped = false;  // a cap was spent: nothing more is placed
    bool skipped = false;  // an item was skipped or a cap spent
    // Block records by the handle of the record, for the block content of multileaders; made on
    // first use.
    std::optional<HandleMap<const BlockRecord*>> blocks_by_handle = std::nullopt;
    // The contents of the blocks met so far.
    std::unordered_map<const BlockRecord*, SearchBlockContents> block_contents = {};
    // The text styles, layers and blocks the walk looks up, the last few of each remembered.
    CadNameLookups names = CadNameLookups(document);
    // The referenced drawings, and which of them (-1 none) `document` is, with the source file its
    // texts carry.
    const SearchReferences* references = nullptr;
    std::int32_t owner = -1;
    std::uint32_t source_file = 0;
};

// Cells of a table without a usable block whose texts one entity's expansion lays out at most.
inline constexpr std::uint64_t SEARCH_TABLE_CELLS = 4194304;

// Expands one entity (a block reference through its block, every array cell and its attributes;
// a dimension's or table's block as a reference places it, or a table's cell texts without one; a
// multileader's text and block content) into placed texts.
void expand_search_instances(SearchExpansion& expansion, const Entity& entity, const Matrix4& transform,
                             Handle root_handle, const InheritedAttributes& inherited,
                             const std::string* enclosing_block, std::vector<std::string_view>& block_stack);

// The key of an anchor of `record`, whose item handle is `handle`: the record's own key for the three
// text kinds, "object:" and the handle otherwise. Anchors of one key share one selection marker.
std::string result_anchor_key(const SearchRecord& record, Handle handle);

// Phase 4: replaces the text records of the index by those of the placed texts, sorts the records
// and rebuilds the key map. Placed texts with invalid coordinates are skipped (and reported). The
// placed texts are used up: their texts and tags move into the records, where they stand goes to the
// index's `sources` (by record position, in the records' new order), and the array is emptied and
// freed once the records are made.
void collect_text_entities(DrawingSearchIndex& index, SearchPlacedTexts& placed,
                           NotificationList& notifications, bool& skipped);
// The same without the key map: `lowered` receives the lower-cased texts of the records in their
// new order (see `search_query_texts`).
// With a pool of more than one thread and at least `pool_min_items` placed texts, the records are
// made, lower-cased and sorted in ranges on the pool, with the same outcome.
void collect_text_records(DrawingSearchIndex& index, SearchPlacedTexts& placed,
                          NotificationList& notifications, bool& skipped, SearchQueryTexts& lowered,
                          platform::WorkPool* pool = nullptr,
                          std::size_t pool_min_items = SEARCH_POOL_MIN_ITEMS);

// The insertion point of a placed attribute, by its handle and its block reference's.
struct AttributeOrigin {
    Handle attribute = 0;
    Handle block = 0;
    Point2 origin;
};
// The origins of the placed attributes in handle order: all that phase 5 reads of the placed texts,
// where a wire's terminal names an attribute.
using AttributeOrigins = std::vector<AttributeOrigin>;
AttributeOrigins attribute_origins(const SearchPlacedTexts& placed);

// Phase 5: the results, text pool, items and anchors of the index's records and their sources. Records
// past the result cap go; a record that would pass the item or text-pool cap goes with every later one.
// With a pool of more than one thread, at least `pool_min_items` records and caps that the records
// cannot reach, the results are made in ranges on the pool and joined in order. With the scope
// `Records` and caps that the records cannot reach, only the results' own fields are made (an empty
// anchor list each, no text pool, items or key maps).
void assemble_search_results(SearchState& state, const SearchPlacedTexts& placed, const SearchLimits& limits,
                             NotificationList& notifications, bool& skipped,
                             platform::WorkPool* pool = nullptr,
                             std::size_t pool_min_items = SEARCH_POOL_MIN_ITEMS,
                             SearchStateScope scope = SearchStateScope::Whole);
// The same with the attributes' origins taken from the placed texts beforehand.
void assemble_search_results_at(SearchState& state, const AttributeOrigins& origins,
                                const SearchLimits& limits, NotificationList& notifications, bool& skipped,
                                platform::WorkPool* pool = nullptr,
                                std::size_t pool_min_items = SEARCH_POOL_MIN_ITEMS,
                                SearchStateScope scope = SearchStateScope::Whole);

// Appends the UTF-16 form of `text`; none (and nothing appended) when it would pass `limit` units
// in all, with the message in `error`.
std::optional<std::pair<std::uint32_t, std::uint32_t>> append_search_text(std::vector<std::uint16_t>& pool,
                                                                          std::string_view text,
                                                                          std::size_t limit,
                                                                          std::string& error);

// Phase 6.
ReadSummary search_load_summary(const Document& document, const DrawingReadCounters& counters);

// Digits of a version name after its leading "AC"s; 0 when they do not read as a number.
std::uint32_t dwg_version_number(std::string_view version_name);

}  // namespace cad
