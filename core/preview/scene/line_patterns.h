#pragma once
// Line patterns: the linetype an entity draws with (its own, its layer's, or its block reference's),
// its elements scaled and interned in the walk's pattern table, the pattern named on every segment
// the entity emits, and the texts of complex linetypes placed along those segments.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/name_key.h"
#include "core/model/table_records.h"
#include "core/preview/preview.h"

namespace cad {

struct DisplayScene;
struct SceneTransform;

// The most patterns one walk interns (one per linetype and scale) and the most elements they hold;
// past either, a further linetype or scale draws continuous and the walk says so once.
inline constexpr std::uint32_t SCENE_MAX_LINE_PATTERNS = 16384;
inline constexpr std::uint32_t SCENE_MAX_PATTERN_ELEMENTS = 1u << 20;
// A linetype of more elements than this draws continuous.
inline constexpr std::size_t LINETYPE_MAX_ELEMENTS = 1024;
// The texts of complex linetypes one walk places; once spent, no more are placed.
inline constexpr std::uint64_t LINETYPE_TEXT_BUDGET = 200000;

// One interned pattern: a linetype at one total scale.
struct ScenePatternKey {
    const LinetypeRecord* linetype = nullptr;
    double scale = 0.0;
    bool operator==(const ScenePatternKey& other) const {
        return linetype == other.linetype && scale == other.scale;
    }
};

struct ScenePatternKeyHash {
    std::size_t operator()(const ScenePatternKey& key) const noexcept;
};

// The patterns of one walk, or those a recording of it added.
struct ScenePatternTable {
    std::vector<SceneLinePattern> patterns;
    std::vector<double> elements;
    // The key of each pattern, in the order they were interned.
    std::vector<ScenePatternKey> keys;
    // Key to the pattern's number in SceneSegment.pattern (its index plus one).
    std::unordered_map<ScenePatternKey, std::uint32_t, ScenePatternKeyHash> numbers;
};

// The line-pattern state of one walk.
struct ScenePatternState {
    ScenePatternTable table;
    // The table of the walk a recording works for: a key found there keeps its number, and the
    // recording's own patterns are numbered from `base_count` + 1 on.
    const ScenePatternTable* base = nullptr;
    std::uint32_t base_count = 0;
    // Linetype names as entities spell them, to the record they draw with (null: continuous).
    std::unordered_map<std::string, const LinetypeRecord*, NameKeyHash, NameKeyEqual> linetypes;
    // The pattern number the next segments carry (0 continuous), and whether the next segment starts
    // the pattern afresh.
    std::uint32_t current = 0;
    bool fresh = true;
    // The scale of the block reference whose copy is being drawn, when the copy was transformed into
    // place (the reference's scale holds those of the references around it); 1 otherwise (a copy
    // mapped from its block's geometry carries its scale in the transform).
    double copy_scale = 1.0;
    // Texts of complex linetypes left to place.
    std::uint64_t texts_left = LINETYPE_TEXT_BUDGET;
    // A pattern was drawn continuous because the table was full; texts were left out.
    bool table_full = false;
    bool texts_cut = false;
};

inline constexpr const char* LINE_PATTERN_TABLE_MESSAGE =
    "The drawing uses more linetypes and linetype scales than the display keeps: some patterned lines are "
    "drawn continuous";
inline constexpr const char* LINETYPE_TEXT_MESSAGE =
    "Complex linetypes repeat their texts more often than the display allows: some of those texts are not "
    "shown";

// The pattern field of the next segment: 0, or the current number, with the continue flag unless the
// segment starts the pattern afresh.
inline std::uint32_t next_segment_pattern(ScenePatternState& state) {
    if (state.current == 0) return 0;
    const std::uint32_t value = state.fresh ? state.current : (state.current | SCENE_PATTERN_CONTINUES);
    state.fresh = false;
    return value;
}

// Whether a linetype name draws no pattern of its own: empty, "Continuous", "ByLayer" or "ByBlock" (in
// any letter case).
bool linetype_name_draws_continuous(std::string_view name);

// Whether a linetype name is "ByBlock" (in any letter case).
bool linetype_is_by_block(std::string_view name);

// The linetype record an entity draws with, from its own linetype name (empty or "ByLayer": its
// layer's) and its layer record; null for a continuous line: "Continuous", "ByBlock" left unresolved,
// an unknown name, or a linetype without a usable pattern.
const LinetypeRecord* scene_entity_linetype(DisplayScene& scene, std::string_view own,
                                            const LayerRecord* layer);

// The total scale of a pattern: $LTSCALE, the entity's own linetype scale, the scale of the block
// copy it is drawn in and that of `transform` (the mean length of its two axes); each factor that is
// not finite or not above zero counts as 1, a negative one by its magnitude.
double line_pattern_scale(const DisplayScene& scene, double entity_scale, const SceneTransform& transform);

// The number of `linetype` at `scale` in the walk's table (interned on first use), or 0 when the
// pattern cannot be drawn at that scale or the table is full.
std::uint32_t intern_line_pattern(DisplayScene& scene, const LinetypeRecord* linetype, double scale);

// Whether a linetype has text elements to place.
bool linetype_has_texts(const LinetypeRecord& linetype);

// The texts of a complex linetype along the segments from `first_segment` on (the patterned runs an
// entity just emitted), in the scene's colour and layer row, the pattern scaled by `scale`.
void emit_linetype_texts(DisplayScene& scene, std::size_t first_segment, const LinetypeRecord& linetype,
                         double scale);

// A scale factor of a block copy: the mean magnitude of its x and y scales (1 when not finite or 0).
double block_copy_pattern_scale(double scale_x, double scale_y);

}  // namespace cad
