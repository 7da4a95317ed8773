// The getters of the interface, the release, and the search and selection entry points.

#include "core/preview/preview.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/preview/build.h"
#include "core/preview/external_references.h"
#include "core/preview/plot_settings.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/scene_curves.h"
#include "core/preview/search_entry.h"
#include "core/preview/worker.h"
#include "core/search/free_search.h"

namespace {

// Stops at 4294967295 where the size does not fit, so a larger array is reported short and its
// count does not wrap.
template <class T, class A>
std::uint32_t clamped_count(const std::vector<T, A>& values) {
    return values.size() > std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(values.size());
}

// A plain narrowing, equal to the size only while the array holds fewer than 2^32 elements;
// clamped_count is the one that saturates.
template <class T, class A>
std::uint32_t low_count(const std::vector<T, A>& values) {
    return static_cast<std::uint32_t>(values.size());
}

// The first element's address; for an empty array a valid address that holds no element.
template <class T, class A>
const T* first_of(const std::vector<T, A>& values) {
    // One object for each element type, living as long as the program, so its address does not
    // depend on a snapshot. Callers must go by the count, since a pointer that is not null does
    // not mean there is an element.
    static const T none{};
    return values.empty() ? &none : values.data();
}

// A missing search state is reported with the first text by a search and the second by a
// selection; both report a null snapshot with the third.
constexpr const char* NO_SEARCH_STATE_TEXT = "当前快照没有原图查找数据，请重新打开 DWG/DXF";
constexpr const char* NO_SELECTION_STATE_TEXT = "当前图纸没有查找数据";
constexpr const char* INVALID_SEARCH_SNAPSHOT_TEXT = "图纸查找数据无效";

// Stores the message as the thread's last error; the status of a failed entry point.
int32_t fail(std::string_view message) {
    cad::store_last_error(message);
    return -1;
}

// Folds a null snapshot and one without search data into a single null, so the getters below can
// test both at once before they touch `s`.
const cad::SearchState* search_state_of(const PreviewSnapshot* s) {
    return s != nullptr ? s->search_state.get() : nullptr;
}

struct HaloPass {
    float width;
    float alpha;
};
// The same numbers as GLOW_PASSES in highlight_overlay.cpp. Changing one table alone makes the
// glow handed out here differ from the one built there.
constexpr HaloPass HALO_PASSES[3] = {{2.8f, 0.10f}, {2.1f, 0.18f}, {1.5f, 0.32f}};

}  // namespace

extern "C" {

// Ends the life of every array the getters handed out from this snapshot, so callers must be done
// with those pointers first. Null is accepted and does nothing.
void preview_release_snapshot(PreviewSnapshot* snapshot) {
    if (snapshot == nullptr) return;
    // Let go before the delete, so the snapshot's hold on the search state ends ahead of its other
    // members, whatever order they are declared in.
    snapshot->search_state.reset();
    delete snapshot;
}

// Each output is optional. With a null snapshot none is written, so the caller's variables keep
// what they held.
void preview_get_extents(const PreviewSnapshot* snapshot, double* min_x, double* min_y, double* max_x,
                         double* max_y) {
    if (snapshot == nullptr) return;
    if (min_x != nullptr) *min_x = snapshot->min_x;
    if (min_y != nullptr) *min_y = snapshot->min_y;
    if (max_x != nullptr) *max_x = snapshot->max_x;
    if (max_y != nullptr) *max_y = snapshot->max_y;
}

uint32_t preview_count_segments(const PreviewSnapshot* s) {
    return s ? clamped_count(s->segments) : 0;
}
const SceneSegment* preview_get_segments(const PreviewSnapshot* s) {
    return s ? first_of(s->segments) : nullptr;
}
uint32_t preview_count_fills(const PreviewSnapshot* s) {
    return s ? clamped_count(s->fills) : 0;
}
const SceneFill* preview_get_fills(const PreviewSnapshot* s) {
    return s ? first_of(s->fills) : nullptr;
}
// Hands the vertices out as a flat run of doubles starting at the first one's x. This relies on
// the vertex type holding nothing but doubles; another kind of member there would shift what
// callers read.
const double* preview_get_fill_vertices(const PreviewSnapshot* s) {
    return s ? &first_of(s->fill_vertices)->x : nullptr;
}
uint32_t preview_count_texts(const PreviewSnapshot* s) {
    return s ? clamped_count(s->texts) : 0;
}
const SceneText* preview_get_texts(const PreviewSnapshot* s) {
    return s ? first_of(s->texts) : nullptr;
}
const uint16_t* preview_get_text_chars(const PreviewSnapshot* s) {
    return s ? first_of(s->text_pool) : nullptr;
}

int32_t preview_get_text_style(const PreviewSnapshot* s, uint32_t index, SceneTextStyle* out) {
    if (s == nullptr || out == nullptr || index >= s->texts.size()) return -1;
    // Styles are kept only for some texts, keyed by the text's first unit and not by its index; a
    // text without an entry gets the default style.
    const auto found = s->text_styles.find(s->texts[index].first_unit);
    const SceneTextStyle& style = found != s->text_styles.end() ? found->second : cad::DEFAULT_TEXT_STYLE;
    *out = style;
    return 0;
}

// Checked against the anchors and not the texts, so a text that has no anchor gives 0, as does a
// null snapshot.
uint64_t preview_get_text_handle(const PreviewSnapshot* s, uint32_t index) {
    return s != nullptr && index < s->text_anchors.size() ? s->text_anchors[index].entity_handle : 0;
}
uint64_t preview_get_text_owner_handle(const PreviewSnapshot* s, uint32_t index) {
    return s != nullptr && index < s->text_anchors.size() ? s->text_anchors[index].owner_handle : 0;
}

uint32_t preview_count_layers(const PreviewSnapshot* s) {
    return s ? clamped_count(s->layers) : 0;
}
const SceneLayer* preview_get_layers(const PreviewSnapshot* s) {
    return s ? first_of(s->layers) : nullptr;
}
const uint16_t* preview_get_layer_names(const PreviewSnapshot* s) {
    return s ? first_of(s->layer_names) : nullptr;
}

uint32_t preview_count_image_placements(const PreviewSnapshot* s) {
    return s ? low_count(s->image_placements) : 0;
}
const SceneImagePlacement* preview_get_image_placements(const PreviewSnapshot* s) {
    return s ? first_of(s->image_placements) : nullptr;
}
// Goes from placement to image number to image, so several placements can share one set of pixels.
// Null means there is no such placement or image; an image with an empty pixel array still gives
// an address, but one that must not be read.
const uint8_t* preview_get_image_pixels(const PreviewSnapshot* s, uint32_t placement) {
    if (s == nullptr || placement >= s->image_placements.size() || placement >= s->placement_images.size()) {
        return nullptr;
    }
    const uint32_t image = s->placement_images[placement];
    if (image >= s->images.size()) return nullptr;
    return first_of(s->images[image].pixels);
}
uint32_t preview_count_image_errors(const PreviewSnapshot* s) {
    return s ? s->images_not_shown : 0;
}

uint32_t preview_count_line_patterns(const PreviewSnapshot* s) {
    return s ? low_count(s->line_patterns) : 0;
}
const SceneLinePattern* preview_get_line_patterns(const PreviewSnapshot* s) {
    return s ? first_of(s->line_patterns) : nullptr;
}
const double* preview_get_line_pattern_elements(const PreviewSnapshot* s) {
    return s ? first_of(s->line_pattern_elements) : nullptr;
}
uint32_t preview_get_display_flags(const PreviewSnapshot* s) {
    return s ? s->display_flags : 0;
}
uint32_t preview_count_masks(const PreviewSnapshot* s) {
    return s ? low_count(s->masks) : 0;
}
const SceneMask* preview_get_masks(const PreviewSnapshot* s) {
    return s ? first_of(s->masks) : nullptr;
}
uint32_t preview_count_infinite_lines(const PreviewSnapshot* s) {
    return s ? low_count(s->infinite_lines) : 0;
}
const SceneInfiniteLine* preview_get_infinite_lines(const PreviewSnapshot* s) {
    return s ? first_of(s->infinite_lines) : nullptr;
}
uint32_t preview_count_curves(const PreviewSnapshot* s) {
    return s ? low_count(s->curves) : 0;
}
const SceneCurve* preview_get_curves(const PreviewSnapshot* s) {
    return s ? first_of(s->curves) : nullptr;
}

void preview_get_curve_extent(const SceneCurve* curve, double* min_x, double* min_y, double* max_x,
                              double* max_y) {
    // The box is all or nothing: for a null curve, or if one of the four extents is not finite,
    // every output becomes NaN, so a caller can test any one of them.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double box[4] = {nan, nan, nan, nan};
    if (curve != nullptr) {
        const cad::SceneExtents extents = cad::scene_curve_extents(*curve);
        if (extents.all_finite()) {
            box[0] = extents.min_x;
            box[1] = extents.min_y;
            box[2] = extents.max_x;
            box[3] = extents.max_y;
        }
    }
    if (min_x != nullptr) *min_x = box[0];
    if (min_y != nullptr) *min_y = box[1];
    if (max_x != nullptr) *max_x = box[2];
    if (max_y != nullptr) *max_y = box[3];
}

uint32_t preview_count_curve_pieces(const SceneCurve* curve, double chord_error, uint32_t most_pieces) {
    return curve != nullptr ? cad::scene_curve_pieces(*curve, chord_error, most_pieces) : 0;
}

// 0 covers both a null argument and a fill that scene_fill_curve_of turns down. `vertices` is read
// back as SceneFillVertex, so it must have the layout preview_get_fill_vertices hands out.
int32_t preview_get_fill_curve(const SceneFill* fill, const double* vertices, SceneFillCurve* out) {
    if (fill == nullptr || vertices == nullptr || out == nullptr) return 0;
    return cad::scene_fill_curve_of(*fill, reinterpret_cast<const SceneFillVertex*>(vertices), *out) ? 1 : 0;
}

// Made to be called twice: first with a null `out` to learn the size, then with room for it. Both
// the result and `capacity` count vertices, not doubles.
uint32_t preview_get_fill_curve_rings(const SceneFillCurve* curve, uint32_t pieces, double* out,
                                      uint32_t capacity) {
    if (curve == nullptr) return 0;
    // Caps the pieces at 1073741823, the largest number whose fourfold still fits in 32 bits.
    pieces = std::min<uint32_t>(pieces, UINT32_MAX / 4);
    const std::size_t need = cad::fill_curve_ring_vertices(*curve, pieces);
    // Writes all the rings or nothing. When the room is too small the size needed is still
    // returned, so a result above `capacity` tells the caller that `out` was not filled.
    if (out != nullptr && need <= capacity)
        cad::write_fill_curve_rings(*curve, pieces, reinterpret_cast<SceneFillVertex*>(out));
    return static_cast<uint32_t>(need);
}

uint32_t preview_count_layouts(const PreviewSnapshot* s) {
    return s ? low_count(s->layout_names) : 0;
}
const uint16_t* preview_get_layout_name(const PreviewSnapshot* s, uint32_t index) {
    if (s == nullptr || index >= s->layout_names.size()) return nullptr;
    return reinterpret_cast<const uint16_t*>(s->layout_names[index].c_str());
}
// Returns -1 for a bad argument, 0 when the layout has no settings or reading them throws, and 1
// when `out` is filled. Only -1 leaves `out` as it was.
int32_t preview_get_plot_settings(const PreviewSnapshot* s, uint32_t index, PreviewPlotSettings* out) {
    if (s == nullptr || out == nullptr || index >= s->layout_names.size()) return -1;
    try {
        *out = PreviewPlotSettings{};
        // The names and the drawing's layouts are separate arrays, so an index that is good for
        // the first is checked again for the second.
        if (s->drawing == nullptr || index >= s->drawing->layouts.size()) return 0;
        return cad::plot_settings_of(s->drawing->document, s->drawing->layouts[index], *out) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
uint32_t preview_get_layout_index(const PreviewSnapshot* s) {
    return s ? s->layout_index : 0;
}
int32_t preview_open_layout(const PreviewSnapshot* s, uint32_t index, PreviewSnapshot** out,
                            PreviewProgressCallback progress) {
    // Cleared before anything can fail, so the two early returns below leave null there and not an
    // old pointer.
    if (out != nullptr) *out = nullptr;
    if (s == nullptr || out == nullptr || index >= s->layout_names.size()) {
        cad::store_last_error(cad::INVALID_ARGUMENT_TEXT);
        return PREVIEW_INVALID_ARGUMENT;
    }
    if (s->drawing == nullptr) {
        cad::store_last_error(cad::NO_LAYOUTS_TEXT);
        return PREVIEW_READ_FAILED;
    }
    // A share of its own, copied into the job, keeps the drawing alive even if the snapshot is
    // released before the job is done.
    std::shared_ptr<const cad::OpenDrawing> drawing = s->drawing;
    return cad::run_preview_job(
        [drawing, index](PreviewProgressCallback callback) {
            return cad::build_layout_preview(drawing, index, callback);
        },
        out, progress);
}

// Returns 0, or -1 with the message stored as the thread's last error. The catch turns every
// exception into such a failure, so none leaves through the C interface.
int32_t preview_search_texts(PreviewSnapshot* s, const uint16_t* keyword, uint32_t category, uint32_t mode,
                             uint32_t* ids, uint32_t capacity, uint32_t* total, uint32_t* exact) {
    try {
        // 1. Snapshot and search state; the rest works on the state.
        if (s == nullptr) return fail(INVALID_SEARCH_SNAPSHOT_TEXT);
        if (s->search_state == nullptr) return fail(NO_SEARCH_STATE_TEXT);
        if (std::optional<std::string> message = cad::search_state_texts(*s->search_state, keyword, category,
                                                                         mode, ids, capacity, total, exact))
            return fail(*message);
        return 0;
    } catch (...) {
        return fail(cad::SEARCH_FAILURE_TEXT);
    }
}

int32_t preview_select_results(PreviewSnapshot* s, const uint32_t* ids, uint32_t count) {
    try {
        if (s == nullptr) return fail(INVALID_SEARCH_SNAPSHOT_TEXT);
        if (s->search_state == nullptr) return fail(NO_SELECTION_STATE_TEXT);
        const cad::SelectionLimits limits;
        // The count is checked before the list is touched. A count of 0 passes both checks even
        // with null `ids` and goes on to select_search_results as an empty selection.
        if (count > limits.ids) return fail(cad::SELECTION_COUNT_TEXT);
        if (count > 0 && ids == nullptr) return fail(cad::SELECTION_ARGUMENT_TEXT);
        if (std::optional<std::string> message = cad::select_search_results(
                *s->search_state, s->search_selection, s->layout_index, ids, count, limits))
            return fail(*message);
        return 0;
    } catch (...) {
        return fail(cad::SEARCH_FAILURE_TEXT);
    }
}

// Empties only the selection; the search results and items stay readable. Marker, route and
// highlight pointers fetched earlier must not be read after this, though the counts drop to 0.
void preview_clear_selection(PreviewSnapshot* s) {
    if (s == nullptr || s->search_state == nullptr) return;
    // The storage stays for the next selection.
    cad::SearchSelection& selection = s->search_selection;
    selection.route_segments.clear();
    selection.highlight_lines.clear();
    selection.markers.clear();
    selection.marker_items.clear();
}

const SearchResult* preview_get_search_results(const PreviewSnapshot* s) {
    const cad::SearchState* state = search_state_of(s);
    return state ? first_of(state->results) : nullptr;
}
const uint16_t* preview_get_result_chars(const PreviewSnapshot* s) {
    const cad::SearchState* state = search_state_of(s);
    return state ? first_of(state->result_text) : nullptr;
}
const SearchItem* preview_get_search_items(const PreviewSnapshot* s) {
    const cad::SearchState* state = search_state_of(s);
    return state ? first_of(state->items) : nullptr;
}
uint32_t preview_count_result_texts(const PreviewSnapshot* s, uint32_t item) {
    // Testing the search state first also rules out a null `s`, which the second half reads.
    if (search_state_of(s) == nullptr || item >= s->search_item_texts.size()) return 0;
    return static_cast<uint32_t>(s->search_item_texts[item].size());
}
// Gives null for an item without texts, unlike the getters that return a valid address for an
// empty array.
const uint32_t* preview_get_result_texts(const PreviewSnapshot* s, uint32_t item) {
    if (search_state_of(s) == nullptr || item >= s->search_item_texts.size() ||
        s->search_item_texts[item].empty())
        return nullptr;
    return s->search_item_texts[item].data();
}
uint32_t preview_count_markers(const PreviewSnapshot* s) {
    return search_state_of(s) ? low_count(s->search_selection.markers) : 0;
}
const SearchMarker* preview_get_markers(const PreviewSnapshot* s) {
    return search_state_of(s) ? first_of(s->search_selection.markers) : nullptr;
}
const uint32_t* preview_get_marker_items(const PreviewSnapshot* s) {
    return search_state_of(s) ? first_of(s->search_selection.marker_items) : nullptr;
}
uint32_t preview_count_route_segments(const PreviewSnapshot* s) {
    return search_state_of(s) ? low_count(s->search_selection.route_segments) : 0;
}
const RouteSegment* preview_get_route_segments(const PreviewSnapshot* s) {
    return search_state_of(s) ? first_of(s->search_selection.route_segments) : nullptr;
}
uint32_t preview_count_highlight_lines(const PreviewSnapshot* s) {
    return search_state_of(s) ? low_count(s->search_selection.highlight_lines) : 0;
}
const HighlightLine* preview_get_highlight_lines(const PreviewSnapshot* s) {
    return search_state_of(s) ? first_of(s->search_selection.highlight_lines) : nullptr;
}

uint32_t preview_count_references(const PreviewSnapshot* s) {
    return s != nullptr && s->references != nullptr ? low_count(s->references->references) : 0;
}

int32_t preview_get_reference(const PreviewSnapshot* s, uint32_t index, PreviewReference* out) {
    // The count is 0 for a null snapshot or one without references, so passing this test also
    // proves that both pointers below can be followed.
    if (out == nullptr || index >= preview_count_references(s)) return -1;
    const cad::ExternalReference& reference = s->references->references[index];
    *out = PreviewReference{};
    out->status = static_cast<std::uint32_t>(reference.status);
    out->depth = reference.depth;
    // Files are numbered from 0 for the host, so the owner -1 becomes 0 and drawing 0 becomes 1. A
    // reference in drawing 1 that loaded drawing 4 gives owner_file 2 and source_file 5; a
    // source_file of 0 means nothing was loaded.
    out->owner_file = static_cast<std::uint32_t>(reference.owner + 1);
    out->source_file = reference.drawing >= 0 ? static_cast<std::uint32_t>(reference.drawing + 1) : 0;
    out->overlaid = reference.overlaid ? 1 : 0;
    return 0;
}

// `which` picks one of the four texts of a reference, the reason being the last. The texts are an
// array of their own beside the references, hence the third check.
const uint16_t* preview_get_reference_text(const PreviewSnapshot* s, uint32_t index, uint32_t which) {
    if (index >= preview_count_references(s) || which > PREVIEW_REFERENCE_REASON ||
        index >= s->references->reference_texts.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(s->references->reference_texts[index][which].c_str());
}

// Takes the numbering of PreviewReference: 1 is the first drawing read, and 0, the host, gives
// null because its path is not in this list.
const uint16_t* preview_get_source_file(const PreviewSnapshot* s, uint32_t source_file) {
    if (s == nullptr || s->references == nullptr || source_file == 0 ||
        source_file > s->references->drawing_paths.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(s->references->drawing_paths[source_file - 1].c_str());
}

// Replaces the whole list; a count of 0 empties it.
int32_t preview_set_reference_folders(const uint16_t* const* folders, uint32_t count) {
    if (folders == nullptr && count != 0) return fail("参照搜索路径无效");
    try {
        std::vector<std::string> list;
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            // Leaves before the new list is set, so one null entry rejects the call and the
            // folders set earlier stay in force.
            if (folders[i] == nullptr) return fail("参照搜索路径无效");
            std::size_t length = 0;
            while (folders[i][length] != 0)
                ++length;
            // The length is in UTF-16 units, without the NUL. Empty entries are dropped without an
            // error, so the list can end up shorter than `count`.
            if (length != 0) list.push_back(cad::utf16_to_utf8(folders[i], length));
        }
        cad::set_external_reference_folders(std::move(list));
        return 0;
    } catch (...) {
        return fail("参照搜索路径无效");
    }
}

// Returns -1 for a null argument and -2 for a summary that was not filled; in both cases `out` is
// left alone.
int32_t preview_get_read_summary(const PreviewSnapshot* s, ReadSummary* out) {
    if (s == nullptr || out == nullptr) return -1;
    // With search data, the search state's summary (with what linking the items to this snapshot's
    // texts skipped); without, the drawing's.
    const ReadSummary* summary = &s->read_summary;
    if (summary->filled == 0) return -2;
    // Copied as raw bytes, so ReadSummary must stay trivially copyable; a string or vector member
    // would break this.
    std::memcpy(static_cast<void*>(out), summary, sizeof(ReadSummary));
    return 0;
}

// Pass 0 is the widest and faintest, pass 2 the narrowest and strongest. Both outputs are
// required: if either is null, neither is written.
int32_t preview_get_halo_pass(uint32_t pass, float* width, float* alpha) {
    if (pass > 2 || width == nullptr || alpha == nullptr) return -1;
    *width = HALO_PASSES[pass].width;
    *alpha = HALO_PASSES[pass].alpha;
    return 0;
}

}  // extern "C"
