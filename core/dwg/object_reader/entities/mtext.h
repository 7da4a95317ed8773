#pragma once
// Multi-line text records: the stand-alone MTEXT entity and the MTEXT bodies that multi-line
// attributes and geo-position markers carry, decoded into one plain record (`MTextFields`), and
// the `MText` entity built from such a record.

#include <cstdint>
#include <string>
#include <vector>

#include "core/dwg/dwg_document_builder.h"
#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/entities/texts.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// A decoded MTEXT body, in the order of its fields.
struct MTextFields {
    std::string contents;
    std::vector<double> column_heights;
    Point3 insertion;
    Vector3 extrusion{0.0, 0.0, 0.0};
    Vector3 x_axis{0.0, 0.0, 0.0};
    double rectangle_width = 0.0;
    double rectangle_height = 0.0;
    double text_height = 0.0;
    double extents_height = 0.0;
    double extents_width = 0.0;
    Handle style = 0;
    double line_spacing_factor = 1.0;  // as read; R13 and R14 files store none
    double background_scale = 1.5;
    EntityColor background_color;
    std::uint32_t background_flags = 0;
    std::uint32_t background_transparency = 0;
    std::uint32_t column_count = 0;  // as read, clamped to the count cap
    std::uint16_t attachment = 0;
    std::uint16_t drawing_direction = 0;
    std::uint16_t line_spacing_style = 1;
    std::uint16_t column_type = 0;
    bool reserved = false;
    bool annotative_data_absent = false;
    bool column_flow_reversed = false;
    bool column_auto_height = false;
    double column_width = 0.0;
    double column_gutter = 0.0;
};

// The stand-alone MTEXT record, behind its common entity data.
Result<MTextFields> decode_mtext(DwgStreamSet& streams, DwgFormatFamily family, DwgVersion version);

// An MTEXT body carried inside another record: a prefix of entity data, skipped, then the body.
// `version` decides only whether background flag 0x10 brings the background fields (AC1032).
Result<MTextFields> decode_embedded_mtext(DwgStreamSet& streams, DwgVersion version);

// The `MText` entity of a decoded body with the given common data; the text style is looked up by
// handle in `names` ("Standard" when it is null or lacks the handle).
MText assemble_mtext_entity(const MTextFields& fields, EntityCommon common, const DwgNameIndex* names);

// The `MText` of a class-defined entity that embeds one, with the default common data.
MText build_class_mtext_entity(const DwgNameIndex* names, const MTextFields& fields);

// The multi-line text of an ATTRIB or ATTDEF record, in its own allocation.
Box<MText> build_embedded_mtext(const DwgNameIndex* names, const MTextFields& fields);

// The MTEXT arm of the registry.
Result<Entity> dwg_mtext_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context);

}  // namespace cad
