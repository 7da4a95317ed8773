#pragma once
// Texts and block instances as the search sees them: the placement of one text item through one
// instance transform (origin, axes and an estimated box), and the pieces of block-reference
// expansion (array offsets, block base points, reference matrices, inherited layer, colour and
// visibility).

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/geometry/bounding_box.h"
#include "core/geometry/bulge_arc.h"
#include "core/geometry/matrix.h"
#include "core/model/document.h"
#include "core/platform/handle_hash.h"

namespace cad {

namespace platform {
class WorkPool;
}

// What a block's contents inherit from the reference that places them.
struct InheritedAttributes {
    std::string layer_name = "0";
    std::uint32_t color = 0xFFFFFFFFu;  // red | green << 8 | blue << 16 | alpha << 24
};

// The array offsets of a reference: rows x columns offsets (rows outer, columns inner) for an array
// (a count above 1 or the array flag), none when a count is 0, else one zero offset.
std::vector<Vector3> minsert_offsets(const Insert& insert);
// The number of those offsets, and offset `cell` of them (below that number), without the list.
std::uint64_t minsert_cell_count(const Insert& insert);
Vector3 minsert_cell_offset(const Insert& insert, std::uint64_t cell);

// The base point of the block's stored BLOCK entity; (0, 0, 0) without a record or entity.
Point3 block_base_point(const Document& document, std::string_view block_name);
// The same for a block record at hand.
Point3 block_record_base_point(const Document& document, const BlockRecord& record);

// m x T(v), the same to the bit as `matrix4_multiply(m, matrix4_translation(v))` without the full
// product when every entry of m is finite.
Matrix4 matrix4_times_translation(const Matrix4& m, const Vector3& v);

// insert matrix x T(-base point) x T(offset); the offset factor only when it is not zero.
Matrix4 block_reference_transform(const Document& document, const Insert& insert, const Vector3& offset);
// The same for a block whose base point is known.
Matrix4 block_reference_transform_from(const Insert& insert, const Point3& base, const Vector3& offset);

// Every point with finite coordinates through the matrix; others stay as they are.
void transform_points_in_place(std::vector<Point3>& points, const Matrix4& m);

// The entity's layer name, or the inherited one when it is exactly "0".
std::string effective_layer_name(const EntityCommon& common, const InheritedAttributes& inherited);

const LayerRecord* find_layer(const Document& document, std::string_view name);

// The text styles, layers and blocks of one document by name, with the last few names looked up
// remembered: the texts of a drawing mostly share a handful of styles and layers, and its
// references a handful of blocks. Each name gives what the document's tables give for it. For one
// walk on one thread.
class CadNameLookups {
public:
    explicit CadNameLookups(const Document& document) : document_(document) {}
    // The style of a text's style name: the table's record of its upper case.
    const TextStyleRecord* text_style(std::string_view name) {
        const TextStyleRecord* const* known = styles_.find(name);
        return known != nullptr ? *known : new_text_style(name);
    }
    // The same as `find_layer`.
    const LayerRecord* layer(std::string_view name) {
        const LayerRecord* const* known = layers_.find(name);
        return known != nullptr ? *known : new_layer(name);
    }
    // The table's block record of the name.
    const BlockRecord* block(std::string_view name) {
        const BlockRecord* const* known = blocks_.find(name);
        return known != nullptr ? *known : new_block(name);
    }
    const Document& document() const { return document_; }

private:
    static constexpr std::size_t REMEMBERED = 8;
    // Names are short: compared in place, up to 16 bytes as two words that may overlap.
    static bool same_name(const std::string& known, std::string_view name) {
        const std::size_t size = name.size();
        if (known.size() != size) return false;
        const char* a = known.data();
        const char* b = name.data();
        const auto word = [](const char* p) {
            std::uint64_t w;
            std::memcpy(&w, p, sizeof w);
            return w;
        };
        if (size >= 8 && size <= 16) return word(a) == word(b) && word(a + size - 8) == word(b + size - 8);
        if (size > 16) return std::memcmp(a, b, size) == 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }
    template <class Record>
    struct Remembered {
        std::string names[REMEMBERED];
        const Record* records[REMEMBERED] = {};
        std::size_t count = 0;
        std::size_t next = 0;  // the entry the next new name takes
        // The remembered record of the name (which may be null), or null when it is not remembered.
        const Record* const* find(std::string_view name) const {
            for (std::size_t i = 0; i < count; ++i) {
                if (same_name(names[i], name)) return &records[i];
            }
            return nullptr;
        }
        void add(std::string_view name, const Record* record);
    };
    const TextStyleRecord* new_text_style(std::string_view name);
    const LayerRecord* new_layer(std::string_view name);
    const BlockRecord* new_block(std::string_view name);

    const Document& document_;
    Remembered<TextStyleRecord> styles_;
    Remembered<LayerRecord> layers_;
    Remembered<BlockRecord> blocks_;
};

// The effective layer's name without a copy: the entity's, or the inherited one for layer "0".
inline std::string_view effective_layer_view(const EntityCommon& common,
                                             const InheritedAttributes& inherited) {
    return common.layer == "0" ? std::string_view(inherited.layer_name) : std::string_view(common.layer);
}

// The packed display colour of an entity under the inherited attributes.
std::uint32_t entity_display_color(const Document& document, const EntityCommon& common,
                                   const InheritedAttributes& inherited);
// The same with the record of the effective layer at hand (null for an unknown layer).
std::uint32_t entity_display_color_on(const LayerRecord* layer, const EntityCommon& common,
                                      const InheritedAttributes& inherited);

// Visible unless invisible (and not forced) or on a layer that is off or frozen.
bool entity_is_visible(const Document& document, const EntityCommon& common,
                       const InheritedAttributes& inherited, bool force);
// Whether what sits on the named layer shows: the layer is neither off nor frozen, or unknown.
bool layer_is_shown(const Document& document, std::string_view name);
// The same for the layer's record (null for an unknown layer).
bool layer_record_is_shown(const LayerRecord* layer);

// The texts of one item: an entity, or an attribute record of a block reference.
struct CadTextSource {
    bool is_block_attribute = false;
    const Entity* entity = nullptr;        // when !is_block_attribute
    const Attribute* attribute = nullptr;  // when is_block_attribute
    Handle root_handle = 0;
    Matrix4 transform = matrix4_identity();
    const std::string* block_name = nullptr;  // the enclosing block's name, inside a block
    std::uint32_t color = 0;
};

// What the search keeps of a placed text until its record is made: the text, what its record's
// detail and aliases name, where it stands and the box it covers. The search holds tens of thousands
// of them at once, so it keeps none of the drawing fields below.
struct SearchPlacedText {
    std::string display_text;
    std::optional<std::string> tag;
    std::optional<std::string> block_name;
    const char* kind_name = "text";  // "text", "mtext", "attdef" or "attrib"
    Handle handle = 0;
    Handle root_handle = 0;
    Point3 origin;
    Point2 bounds_min;
    Point2 bounds_max;
    // The layout the text was placed in, in tab order: 0 for model space (set by the search's walk).
    std::uint32_t layout_index = 0;
    // The referenced drawing it comes from: 0 for the drawing searched (set by the search's walk).
    std::uint32_t source_file = 0;
};
static_assert(sizeof(SearchPlacedText) <= 200);

// A placed text with how it is drawn: its font, axes, alignment, spacing and colour.
struct PlacedCadText : SearchPlacedText {
    std::string font_name;
    const char* alignment = "baseline_left";
    Point2 x_axis;
    Point2 y_axis;
    double height = 0.0;
    double rotation = 0.0;
    double width_factor = 1.0;
    double line_spacing = 1.0;
    std::uint32_t color = 0;
    std::uint16_t horizontal_alignment = 0;
    std::uint16_t vertical_alignment = 0;
    bool parsed_as_mtext = false;
};

// Texts longer than this many bytes are refused before they are parsed.
inline constexpr std::size_t CAD_TEXT_BYTE_LIMIT = 1'000'000;
inline constexpr const char* CAD_TEXT_LIMIT_TEXT = "CAD text value limit exceeded";

// "Invalid CAD text placement at handle " and the handle in decimal.
std::string invalid_text_placement_message(Handle handle);

// A placed text; nothing (monostate) for an item without text or with a blank one; or an error text.
using PlacementOutcome = std::variant<std::monostate, PlacedCadText, std::string>;
PlacementOutcome place_cad_text(const CadTextSource& source, const Document& document,
                                std::size_t text_byte_limit = CAD_TEXT_BYTE_LIMIT);

// The same placement written into `placed`, a text as default-constructed, with the styles looked
// up through `names`: Placed when it is placed, Nothing when there is nothing to place, Failed
// with the error text in `error` otherwise. What is left in `placed` then is unspecified.
enum class PlacementStatus : std::uint8_t { Placed, Nothing, Failed };
PlacementStatus place_cad_text_into(PlacedCadText& placed, std::string& error, const CadTextSource& source,
                                    CadNameLookups& names, std::size_t text_byte_limit = CAD_TEXT_BYTE_LIMIT);
// The same placement with only what the search keeps: the same text, box and names.
PlacementStatus place_cad_text_into(SearchPlacedText& placed, std::string& error, const CadTextSource& source,
                                    CadNameLookups& names, std::size_t text_byte_limit = CAD_TEXT_BYTE_LIMIT);

// The line count and widest line (in characters) of a display text: lines end at line feeds (a
// carriage return before one belongs to the break) and a final line feed starts no empty line.
struct TextLines {
    std::size_t count = 0;
    std::size_t widest = 0;
};
TextLines text_lines(std::string_view text);

// --- display outlines and block boxes ---

// The angular step of curved outlines: pi / 16.
inline constexpr double RENDER_ANGULAR_STEP = 0.19634954084936207;

// The point between two runs of an outline: all three coordinates quiet NaN.
Point3 outline_separator();
bool is_outline_separator(const Point3& point);

// A LINE: start and end, or the 11 points of its extruded outline (base, top, two connectors).
std::vector<Point3> line_render_points(const Line& line);
// The plain 3D vertex list in order (the model keeps no closed flag for it).
std::vector<Point3> legacy_polyline_render_points(const Polyline& polyline);
// A 3D polyline: its spline-fit vertices when it has any, else all; closed when flagged.
std::vector<Point3> polyline3d_render_points(const Polyline3D& polyline);

// A circle: count + 1 points on the unit-normal frame, or the 143 points of its extruded outline.
std::vector<Point3> circle_render_points(const Circle& circle, double step);
// An arc from start to end counter-clockwise, or the 73 points of its extruded outline.
std::vector<Point3> arc_render_points(const Arc& arc, double step);
// The adaptively tessellated ellipse; none when it is not finite or degenerate.
std::optional<std::vector<Point3>> ellipse_render_points(const Ellipse& ellipse, double step);

// The 2D points of a bulge arc, start and end included, at least 3.
std::vector<Point2> bulge_arc_points(const BulgeArc& arc, double step);
// The world outline of a flat polyline; none for a thick or wide one.
std::optional<std::vector<Point3>> lwpolyline_render_points(const LwPolyline& polyline, double step);
std::optional<std::vector<Point3>> polyline2d_render_points(const Polyline2D& polyline, double step);

// The display geometry of one drawable entity, runs separated by separator points.
struct RenderModel {
    std::vector<Point3> outline;
};

// Lines, circles, arcs, ellipses and the polylines; none for every other kind.
std::optional<RenderModel> entity_to_render_primitives(const Entity& entity);

// The entity in slot `index` of the document's store, or null for an empty slot and for the BLOCK
// and ENDBLK records that frame a block's contents (no walk over the drawing's entities takes them).
const Entity* stored_entity(const Document& document, std::size_t index);

// The steps one block-box build may take (entities visited and array cells entered).
inline constexpr std::uint64_t BLOCK_BOX_STEP_BUDGET = 4'000'000;
inline constexpr const char* BLOCK_BOX_LIMIT_TEXT = "CAD block box expansion limit exceeded";

// The boxes of the requested top-level entities: a block reference with everything its block holds
// (array cells, nested references up to 32 levels, cycles skipped), hidden entities and layers left
// out. Only finite points count; an entity without one has no entry. When the steps run out the
// build stops with one failure notification and keeps the boxes folded so far. A pool, when given,
// shares the work; the boxes and notifications do not depend on it.
HandleMap<BoundingBox> entity_geometry_to_render(const Document& document, const HandleSet& handles,
                                                 NotificationList& notifications,
                                                 std::uint64_t step_budget = BLOCK_BOX_STEP_BUDGET,
                                                 platform::WorkPool* pool = nullptr);

}  // namespace cad
