#pragma once
// The frame every DXF entity reader shares: the pair loop's outcomes, the reader-result type, the
// common entity group codes (`dxf_read_common_entity_code`), the 102 groups, the inline decodings
// of layer, colour, line weight and points, the handle-text parser, and the LINE reader.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/model/entity.h"

namespace cad {

// What an entity reader hands to its section: an entity, nothing (a record that stores nothing),
// or an error. `own_error` tells an error of the reader itself (a structural fault of the record)
// from an error of the pair source or of the extended data, which ends the section.
struct DxfEntityRead {
    std::optional<Entity> entity;
    std::optional<ReadError> error;
    bool own_error = false;

    static DxfEntityRead of(Entity entity) { return {std::move(entity), std::nullopt, false}; }
    static DxfEntityRead empty() { return {}; }
    static DxfEntityRead source_error(ReadError error) { return {std::nullopt, std::move(error), false}; }
    static DxfEntityRead reader_error(ReadError error) { return {std::nullopt, std::move(error), true}; }
};

// One step of the pair loop of an entity reader.
enum class DxfFrameStep : std::uint8_t {
    Pair,  // a pair with a non-zero code to handle
    End,   // a code-0 pair (pushed back) or the end of the stream: the entity is finished
};

// Reads the next pair of the entity into `pair`; a code-0 pair is pushed back and ends it.
Result<DxfFrameStep> dxf_next_entity_pair(DxfPairReader& reader, DxfPair& pair);

// Reads and drops pairs up to the next code-0 pair, which is pushed back, or the end of the stream.
Result<void> dxf_skip_record_rest(DxfPairReader& reader);

// Whether the handle text is trimmed of white space (Unicode) before it is read.
enum class DxfHandleTrim : std::uint8_t { None, Trim };

// Reads a handle text: an optional "+", then hexadecimal digits of either case whose value fits 64
// bits (leading zeros unlimited). None for an empty text, a lone sign, a "-" or any other
// character. What a failure does is the caller's rule:
//   common codes 5, 330, 348 and the 102 groups   trim, keep the earlier value
//   BLOCK header and ENDBLK code 5                 no trim, keep the earlier value
//   VERTEX code 5                                  trim, keep the earlier value
//   INSERT view-representation 330                 trim, none
//   SECTIONLINE and DRAWINGVIEW 330/340            trim, 0
std::optional<Handle> dxf_parse_handle_text(std::string_view text, DxfHandleTrim trim);

// The common entity codes. The result tells whether the code was handled; the routine may read
// further pairs (102 groups, extended data) and push one pair back.
Result<bool> dxf_read_common_entity_code(DxfPairReader& reader, const DxfPair& pair, EntityCommon& common);

// The codes every reader reads alike: 8 (layer), 62 (colour), 370 (line weight), and then the
// common entity codes.
Result<bool> dxf_read_entity_frame_code(DxfPairReader& reader, DxfPair& pair, EntityCommon& common);

// The pairs after (102, "{ACAD_REACTORS") up to the closing 102 pair, a code-0 pair (pushed back)
// or the end of the stream; the handles of its valid 330 pairs.
Result<std::vector<Handle>> dxf_read_reactors_group(DxfPairReader& reader);

// Inline decodings every reader repeats. Each takes the value only when it has the required type.
// Colour of code 62: an integer fitting 16 bits, decoded by `color_from_aci`.
std::optional<EntityColor> dxf_color_of_62(const DxfPair& pair);
// Line weight of code 370: an integer fitting 16 bits.
std::optional<LineWeight> dxf_line_weight_of_370(const DxfPair& pair);
// Sets the colour from code 62, the line weight from code 370.
void dxf_apply_color(EntityCommon& common, const DxfPair& pair);
void dxf_apply_line_weight(EntityCommon& common, const DxfPair& pair);
// Sets `field` to the pair's double when it has one.
void dxf_take_double(double& field, const DxfPair& pair);
// The 16-bit integer of a pair, when it has one that fits.
std::optional<std::int16_t> dxf_i16(const DxfPair& pair);
std::optional<std::int32_t> dxf_i32(const DxfPair& pair);

// The point of an accumulator that holds X and Y (Z 0 when absent).
std::optional<Point3> dxf_accumulated_point(const DxfPointAccumulator& accumulator);
void dxf_store_point(const DxfPointAccumulator& accumulator, Point3& field);
void dxf_store_vector(const DxfPointAccumulator& accumulator, Vector3& field);

// Degrees to radians, not normalised.
inline constexpr double DXF_DEGREES_TO_RADIANS = 0.017453292519943295;

// LINE and 3DLINE.
Result<Line> dxf_read_entity_line(DxfPairReader& reader);

}  // namespace cad
