#pragma once
// Single-line text records: TEXT, ATTRIB and ATTDEF with their shared text part, and the
// class-defined RTEXT, ARCALIGNEDTEXT and GEOPOSITIONMARKER. Each decoder reads the record's own
// fields behind its common entity data into a plain decoded record; the arms build the entities.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/dwg/object_reader/entities/mtext.h"
#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/texts.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// The text part TEXT, ATTRIB and ATTDEF share. The elevation is the z of both points.
struct DecodedTextCommon {
    std::string value;
    Point3 insertion;
    Point3 alignment;
    Vector3 extrusion{0.0, 0.0, 1.0};
    double thickness = 0.0;
    double oblique = 0.0;
    double rotation = 0.0;
    double height = 0.0;
    double width_factor = 1.0;
    Handle style = 0;
    std::uint16_t generation = 0;
    std::uint16_t horizontal_alignment = 0;
    std::uint16_t vertical_alignment = 0;
};

struct DecodedAttribute {
    DecodedTextCommon text;
    std::string tag;
    std::string prompt;  // empty for ATTRIB
    std::uint8_t class_version = 0;
    std::uint8_t attribute_type = 1;
    std::uint16_t field_length = 0;
    std::uint8_t flags = 0;
    bool lock_position = false;
    std::optional<MTextFields> mtext;
};

struct DecodedRText {
    Point3 insertion;
    Vector3 extrusion{0.0, 0.0, 1.0};
    double rotation = 0.0;  // radians
    double height = 0.0;
    std::uint16_t flags = 0;
    std::string contents;
    Handle style = 0;
};

struct DecodedArcAlignedText {
    Point3 center;
    std::array<std::string, 4> texts;
    std::array<double, 12> values{};
    std::int32_t long_value = 0;
    std::array<std::int16_t, 5> numbers{};
    std::array<bool, 6> flags{};
    Handle arc = 0;
};

struct DecodedGeoPositionMarker {
    std::int32_t marker_type = 0;
    Point3 position;
    double radius = 0.0;
    std::string notes;
    double landing_gap = 0.0;
    bool enable_frame_text = false;
    std::uint8_t text_alignment = 0;
    std::optional<MTextFields> mtext;
};

// The shared text part; `not_r13r14` selects the data-flag form of AC1015 and later.
DecodedTextCommon decode_text_common(DwgStreamSet& streams, bool not_r13r14);

// TEXT: the text part, then the text style handle.
Result<DecodedTextCommon> decode_text(DwgStreamSet& streams, bool not_r13r14);
Result<DecodedAttribute> decode_attrib(DwgStreamSet& streams, DwgFormatFamily family, DwgVersion version);
Result<DecodedAttribute> decode_attdef(DwgStreamSet& streams, DwgFormatFamily family, DwgVersion version);
Result<DecodedRText> decode_rtext(DwgStreamSet& streams);
Result<DecodedArcAlignedText> decode_arc_aligned_text(DwgStreamSet& streams);
Result<DecodedGeoPositionMarker> decode_geo_position_marker(DwgStreamSet& streams, DwgVersion version);

// The piece count of an attribute value: one more than the pieces it splits into at "\P".
std::uint16_t attribute_piece_count(std::string_view value);

// The arms of the registry. ATTRIB's builds the `Attribute` that the dispatcher files under its
// owner.
Result<Entity> dwg_text_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext& context);
Result<Entity> dwg_attrib_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context);
Result<Entity> dwg_attdef_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context);
Result<Entity> dwg_rtext_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context);
Result<Entity> dwg_arc_aligned_text_arm(DwgStreamSet& streams, EntityCommon&& common,
                                        const DwgEntityArmContext& context);
Result<Entity> dwg_geo_position_marker_arm(DwgStreamSet& streams, EntityCommon&& common,
                                           const DwgEntityArmContext& context);

}  // namespace cad
