#pragma once
// The searchable records of a drawing (`DrawingSearchIndex`) and the queries over them: keyword
// terms, category filters, the three match modes and the exact-first ranking.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/model/drawing_layouts.h"
#include "core/model/entities/block_refs.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/platform/page_memory.h"
#include "core/search/circuit_plan.h"
#include "core/search/key_position_map.h"
#include "core/search/record_texts.h"

namespace cad::platform {
class WorkPool;
}

namespace cad {

enum class SearchRecordKind : std::uint8_t {
    Wire = 0,
    Baseline = 1,
    Circuit = 2,
    Sheath = 3,
    Clip = 4,
    Text = 5,
    Mtext = 6,
    Attribute = 7,
    Annotation = 8,
};

// "wire", "baseline", ..., "attribute", "annotation".
std::string_view search_record_kind_name(SearchRecordKind kind);
// The kind code that results and anchors carry: text 1, mtext 2, attribute 3, wire 4, baseline 5,
// circuit 6, sheath 7, clip 8, annotation 9.
std::uint32_t search_kind_code(SearchRecordKind kind);

struct WireNumberSource {
    std::optional<std::string> attribute_tag;
    std::optional<std::string> block_name;
    const char* source_kind = "attrib";
    Handle attribute_handle = 0;
    Handle block_handle = 0;
};

struct WireTerminal {
    std::string name;
    std::string caption;
    // Only terminals of wire-number blocks name an attribute.
    Box<WireNumberSource> source;
    Handle handle = 0;
    Point3 position;
    BoundingBox bounds;
    SearchRecordKind kind = SearchRecordKind::Wire;
};

struct AssociationCounts {
    std::uint64_t complete = 0;
    std::uint64_t incomplete = 0;
    std::uint64_t located_only = 0;
};

// What only the records of wires and wire groups carry: their terminals, wires and routes, the
// terminal the record itself stands at (sheaths and clips), the association note and counts, and the
// box a result zooms to (a text record's is worked out from its source when its result is made).
struct WireRecordPart {
    BoundingBox focus_box;
    std::vector<WireTerminal> terminals;
    std::optional<WireTerminal> anchor_terminal;
    std::vector<Handle> entity_handles;
    std::vector<std::vector<Point3>> routes;
    std::string note;
    std::uint64_t member_count = 0;
    std::uint64_t terminal_count = 0;
    AssociationCounts association_counts;
    bool has_route = false;
    bool fully_routed = false;
};

// Where a text record's text was placed: the text entity (an attribute, for attributes), the
// model-space entity it was reached through, and the text's insertion point and bounds. The record's
// anchor is this place under the record's own text and kind. The tag, block name and kind of the text
// are in the record's detail and aliases already, and nothing reads them again. Only the results are
// made from it, so it is kept beside the records (`DrawingSearchIndex::sources`) until then.
struct SearchRecordSource {
    Handle attribute_handle = 0;
    Handle block_handle = 0;
    Point3 position;
    BoundingBox bounds;
};

struct SearchRecord {
    std::string key;
    std::string text;
    // The detail line and the aliases after the first, which is always the record's text (see
    // `alias`).
    RecordTexts more;
    // Text records have none: their records are the most numerous by far.
    Box<WireRecordPart> wire;
    // The layout that holds the record, in tab order (`drawing_layouts`): 0 for model space.
    std::uint32_t layout_index = 0;
    // The referenced (external) drawing the record comes from: 0 for the drawing itself.
    std::uint32_t source_file = 0;
    SearchRecordKind kind = SearchRecordKind::Text;

    // The wire part, or an empty one.
    const WireRecordPart& wire_part() const;
    // The wire part, made when the record has none.
    WireRecordPart& wire_part_to_fill();
    // The bounds of the terminal the record itself stands at (sheaths and clips), if it has one; a
    // text record's anchor is its source's bounds.
    std::optional<BoundingBox> anchor_box() const;
    std::string_view detail() const { return more.detail(); }
    // The aliases: the text, then those of `more`.
    std::size_t alias_count() const { return 1 + more.alias_count(); }
    std::string_view alias(std::size_t i) const {
        return i == 0 ? std::string_view(text) : more.alias(i - 1);
    }
    // The aliases as a list, the text first (for reports and checks).
    std::vector<std::string> alias_list() const;
};
// A drawing keeps one for each of its texts, for as long as it is open: keep it small.
static_assert(sizeof(SearchRecord) <= 96);

struct DrawingSearchIndex {
    CircuitPlan plan;
    std::vector<SearchRecord> records;
    // Key -> position; a key held by several records maps to the last of them.
    KeyPositionMap record_index;
    // Where each text record's text was placed, by record position (none for the other records and
    // past the end), from the text records' making until their results are made; then empty. Kept
    // apart so that the records that stay for the drawing's life do not carry it, in scratch pages
    // that go back to the system when it is emptied.
    platform::ScratchVector<std::optional<SearchRecordSource>> sources;

    // The source of record `position`, if it has one.
    const SearchRecordSource* source_of(std::size_t position) const {
        return position < sources.size() && sources[position] ? &*sources[position] : nullptr;
    }
};

// No plan, no records.
DrawingSearchIndex drawing_search_index_empty();

// --- the drawing-wide plan ---

// Block records that hold layouts: "*Model_Space", names beginning with "*Paper_Space", records with a
// layout link, and the header's model-space record.
HandleSet collect_layout_block_handles(const Document& document);

// The "*Model_Space" record and the header's model-space record.
HandleSet collect_model_space_owners(const Document& document);

// The block records whose entities the search covers, each with the index in tab order of the layout
// it holds (`layouts`, as `drawing_layouts` lists them): the model-space owners with 0, then the block
// record of each paper-space layout. A block record that no layout tab shows is not among them.
HandleMap<std::uint32_t> collect_searched_layout_owners(const Document& document,
                                                        const std::vector<DrawingLayout>& layouts);

// Wires, wire-number references and node links of model space for link mode 0, 1 or 2. Entities of
// `paper_space` are left out. Wires with a non-finite vertex are skipped with a failure
// notification.
CircuitPlan collect_linked_geometry(const Document& document, DrawingStyle link_mode,
                                    const HandleSet& paper_space, NotificationList& notifications);

// The drawing-wide plan: the entities of every searched layout (`collect_searched_layout_owners`),
// model space and each paper-space layout, those of other paper-space blocks left out, then
// `collect_linked_geometry`.
CircuitPlan build_linked_entity_map(const Document& document, DrawingStyle link_mode,
                                    NotificationList& notifications);

// One stored route: the wires on its path and its polylines.
struct RouteItem {
    std::vector<Handle> wire_handles;
    std::vector<std::vector<Point3>> paths;
};

// One record of a wire number or group from its real endpoints and routes: merged wire handles and
// polylines, the focus box, the association note, the detail line (`number`, or the first three
// sorted captions) and the aliases.
SearchRecord associate_wire_endpoints(const HandleMap<CircuitWire>& wires_by_handle, std::string key,
                                      std::string text, SearchRecordKind kind, std::string number,
                                      const std::set<std::string>& members,
                                      std::vector<WireTerminal> terminals,
                                      const std::vector<const RouteItem*>& route_items,
                                      std::optional<WireTerminal> own_terminal,
                                      const AssociationCounts& counts);

// Milliseconds of the steps of one wire index build, and what it made.
struct WireIndexReport {
    double plan_ms = 0.0;
    double boxes_ms = 0.0;
    double passes_ms = 0.0;
    double routes_ms = 0.0;
    double records_ms = 0.0;
    std::uint64_t routes = 0;
};

// The wire index of a drawing in link mode 0, 1 or 2: the drawing-wide plan, then one record per
// wire number (or routed pair of its terminals) and per base-wire, loop, sheath and clip group,
// sorted, with the key map. Items skipped for non-finite coordinates and spent caps become failure
// notifications. A pool, when given, shares the work; the index does not depend on it. A step over
// fewer than `pool_min_items` items (entities, references, records) runs on the calling thread.
//
// `Unordered` leaves the records in the order they are made, with no key map, for a build that adds
// records of its own and then sorts all of them stably by the same order (kind, lower-cased text,
// key): records equal in all three are made in the same order either way, so that sort gives the
// same records in the same places, and the lower-casing, sort and key map here would be thrown away.
enum class WireRecordOrder : std::uint8_t { Sorted, Unordered };
inline constexpr std::size_t WIRE_INDEX_POOL_MIN_ITEMS = 4096;
DrawingSearchIndex build_wire_index(const Document& document, DrawingStyle link_mode,
                                    NotificationList& notifications, WireIndexReport* report = nullptr,
                                    platform::WorkPool* pool = nullptr,
                                    std::size_t pool_min_items = WIRE_INDEX_POOL_MIN_ITEMS,
                                    WireRecordOrder order = WireRecordOrder::Sorted);

// Rebuilds `record_index` from the records, first to last.
void rebuild_record_index(DrawingSearchIndex& index);

// --- wire-number texts ---

// Base-wire and loop groups: (owner, group text) -> the wire numbers that share it. Texts compare
// bytewise, owners as unsigned numbers.
using WireGroupMap = std::map<std::pair<Handle, std::string>, std::set<std::string>>;

// The wire numbers of one attribute value: trimmed, stripped of the brackets "()（）" at both ends,
// split at ",，;；" and line breaks; every piece trimmed, blank pieces dropped, repeats kept.
std::vector<std::string> split_wire_numbers(std::string_view text);

// The visible attribute of `insert` that lists `wire_number`: tags matched exactly, first among
// "线号", then "左线号"/"右线号", then "含线号". Two matches in one tag group give none, and no
// later group is tried.
std::optional<WireNumberSource> read_wire_number_attributes(const Insert& insert,
                                                            std::string_view wire_number);

// The first 1000 text of the first XDATA application named `application` (ASCII case ignored),
// trimmed; none when that text is blank or missing.
std::optional<std::string> xdata_first_text(const EntityCommon& common, std::string_view application);

// Adds `member` to the group (owner, trimmed `group`); a blank group text adds nothing.
void add_group_member(WireGroupMap& groups, Handle owner, std::string_view group, std::string_view member);

// The wire numbers tagged on a block reference, one at a time: for "线号", "含线号", "左线号" and
// "右线号" in turn, the pieces of the first attribute whose trimmed tag matches (ASCII case ignored,
// invisible ones included) and whose value is not blank.
struct TaggedWireNumbers {
    std::size_t tag = 0;
    std::vector<std::string> pieces;
    std::size_t piece = 0;
};
std::optional<std::string> next_tagged_wire_number(const Insert& insert, TaggedWireNumbers& cursor);

// --- queries ---

// A piece of `SearchQueryTexts::bytes`.
struct QueryTextSlice {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// What a query compares, worked out once per index: per record the trimmed and lower-cased text,
// the lower-cased text and the lower-cased aliases after the first, all pieces of one buffer (a
// trimmed text that its lower-cased text already holds is not stored twice). The first alias is the
// record's text, which `lowered` holds; the later aliases of all records lie in one list, record i's
// up to `alias_ends[i]`, without those equal to the record's text.
struct SearchQueryTexts {
    std::string bytes;
    std::vector<QueryTextSlice> normalised;
    std::vector<QueryTextSlice> lowered;
    std::vector<QueryTextSlice> alias_texts;
    std::vector<std::size_t> alias_ends;

    std::string_view text(QueryTextSlice slice) const {
        return std::string_view(bytes).substr(slice.offset, slice.length);
    }
};
SearchQueryTexts search_query_texts(const DrawingSearchIndex& index);
// The same from texts whose `lowered` holds the lower-cased texts of at least the index's records, in
// their order (`lower_record_texts`): the texts are not lower-cased again. With a pool, ranges of
// records are worked out on it and joined in order: the same texts.
SearchQueryTexts search_query_texts(const DrawingSearchIndex& index, SearchQueryTexts lowered,
                                    platform::WorkPool* pool = nullptr);
// Appends the lower-cased text of each record to `bytes` and its piece to `lowered`.
void lower_record_texts(const std::vector<SearchRecord>& records, SearchQueryTexts& texts);

// The next term of `keyword` from `pos` (trimmed, lower-cased, non-empty), moving `pos` past it;
// none at the end.
std::optional<std::string> next_query_term(std::string_view keyword, std::size_t& pos);
// The terms of a keyword: split at white space, commas and semicolons (ASCII and fullwidth),
// lower-cased, sorted bytewise, without duplicates.
std::vector<std::string> split_query_terms(std::string_view keyword);

// Filters: every record, the three text kinds, or one kind byte.
inline constexpr std::uint8_t SEARCH_FILTER_ALL = 0xFF;
inline constexpr std::uint8_t SEARCH_FILTER_TEXTS = 8;
// The filter of a caller's category 0..6; none above 6.
std::optional<std::uint8_t> search_category_filter(std::uint32_t category);

// Mode 0: an alias contains a term (or every record without terms), one hit per key; modes 1 and
// 2: the normalised text equals / contains a term. Hits are record positions, exact hits first.
std::vector<std::size_t> search_query(const DrawingSearchIndex& index, const SearchQueryTexts& texts,
                                      std::uint8_t filter, std::string_view keyword, std::uint32_t mode);
std::vector<std::size_t> search_query_any(const DrawingSearchIndex& index, const SearchQueryTexts& texts,
                                          std::uint8_t filter, const std::vector<std::string>& terms);

// The leading hits whose normalised text equals a term.
std::size_t count_exact_term_hits(const SearchQueryTexts& texts, const std::vector<std::size_t>& hits,
                                  const std::vector<std::string>& terms);

}  // namespace cad
