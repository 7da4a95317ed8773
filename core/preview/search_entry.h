#pragma once
// The work behind the search and selection entry points of the interface: the keyword checks and
// the query, and the selection of results (route overlays of the chosen records, their highlight
// lines and route segments, and the markers of their anchors), committed all or nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/preview/highlight_overlay.h"
#include "core/search/free_search.h"

namespace cad {

// Messages of the query.
inline constexpr const char* TOTAL_OUTPUT_TEXT = "查找数量输出无效";
inline constexpr const char* EXACT_OUTPUT_TEXT = "精确查找数量输出无效";
inline constexpr const char* SEARCH_ARGUMENT_TEXT = "查找参数无效";
inline constexpr const char* KEYWORD_LENGTH_TEXT = "查找关键词超过 2048 个字符";
inline constexpr const char* KEYWORD_ENCODING_TEXT = "查找关键词编码无效";
inline constexpr const char* KEYWORD_CONTROL_TEXT = "查找关键词含无效控制字符";
inline constexpr const char* CATEGORY_TEXT = "查找类别无效";
inline constexpr const char* MODE_TEXT = "查找匹配方式无效";
inline constexpr const char* STALE_OBJECT_TEXT = "查找对象已失效";

// Messages of the selection.
inline constexpr const char* SELECTION_COUNT_TEXT = "选中查找结果超过安全范围";
inline constexpr const char* SELECTION_ARGUMENT_TEXT = "查找选择参数无效";
inline constexpr const char* STALE_RESULT_TEXT = "查找结果已失效";
inline constexpr const char* OVERLAY_STYLE_TEXT = "关联路径样式无效";
inline constexpr const char* OVERLAY_COORDINATE_TEXT = "关联路径坐标无效";
inline constexpr const char* HIGHLIGHT_LIMIT_TEXT = "关联路径亮显超过安全范围";
inline constexpr const char* SEGMENT_LIMIT_TEXT = "关联路径超过安全范围";
inline constexpr const char* MARKER_LINK_LIMIT_TEXT = "查找标记关联超过安全范围";
inline constexpr const char* MARKER_LIMIT_TEXT = "查找标记超过安全范围";

// A failure that none of the checks names (memory ran out).
inline constexpr const char* SEARCH_FAILURE_TEXT = "查找处理失败";

// Keywords hold at most this many UTF-16 units before their terminator.
inline constexpr std::size_t KEYWORD_UNIT_LIMIT = 2048;

// The caps of one selection. The defaults are the product's; tests inject small ones.
struct SelectionLimits {
    std::size_t ids = 200'000;
    std::size_t highlight_lines = 4'000'000;
    std::size_t route_segments = 1'000'000;
    std::size_t markers = 1'000'000;
    std::size_t marker_links = 2'000'000;
};

// The keyword checks (length, encoding, control characters) and its UTF-8 form; the message of the
// first failed check otherwise. Reads no unit past index `KEYWORD_UNIT_LIMIT`.
std::optional<std::string> keyword_to_utf8(const std::uint16_t* keyword, std::string& utf8);

// The query from the output checks on: both counts zeroed, then the arguments, keyword, category and
// mode checked, the query run and the ids of the first hits written. The message of the first
// failure, or none.
std::optional<std::string> search_state_texts(SearchState& state, const std::uint16_t* keyword,
                                              std::uint32_t category, std::uint32_t mode, std::uint32_t* ids,
                                              std::uint32_t capacity, std::uint32_t* total,
                                              std::uint32_t* exact);

// The overlay of the chosen records (ascending ids): their wire handles joined, sorted and unique,
// and their route paths with bit-identical repeats dropped.
std::vector<HighlightOverlay> build_search_selection(const SearchState& state,
                                                     const std::vector<const SearchRecord*>& records);

// Entity overlays of the handles, then route overlays of the paths, in the selection's colour and
// width.
std::vector<HighlightOverlay> build_selection_overlay(const SearchState& state,
                                                      const std::vector<Handle>& handles,
                                                      const std::vector<std::vector<Point3>>& routes);

// The highlight lines and route segments of overlay items, appended without repeats (segments
// compared undirected with -0.0 as +0.0, colours and widths by bits); the message of the first
// failure, or none.
std::optional<std::string> append_overlay_lines(const std::vector<HighlightOverlay>& overlays,
                                                const SelectionLimits& limits,
                                                std::vector<HighlightLine>& lines,
                                                std::vector<RouteSegment>& segments);

// The markers of the chosen ids (ascending, distinct, each below the record count), in key order,
// with their runs of ids in `marker_items`.
std::optional<std::string> build_selection_markers(const SearchState& state,
                                                   const std::vector<std::uint32_t>& ids,
                                                   const SelectionLimits& limits,
                                                   std::vector<SearchMarker>& markers,
                                                   std::vector<std::uint32_t>& marker_items);

// The selection of `count` ids from `ids` (the count and pointer checked by the caller) on the
// snapshot of layout `layout_index`: every id is checked, but only the results that layout holds give
// routes and markers. Replaces `selection` on success; on failure returns the message and leaves it
// as it was.
std::optional<std::string> select_search_results(const SearchState& state, SearchSelection& selection,
                                                 std::uint32_t layout_index, const std::uint32_t* ids,
                                                 std::size_t count,
                                                 const SelectionLimits& limits = SelectionLimits{});

}  // namespace cad
