#pragma once
// Records that place outside content in a drawing: IMAGE and WIPEOUT (one layout), the PDF, DWF
// and DGN underlays, and the two OLE frames. Images and underlays refer to their file through a
// definition object's handle; OLE frames carry their object inline as bytes, which their arms
// hand to the embedded-data readers (the OLE2FRAME payload, the compound file of an OLEFRAME).

#include <cstdint>
#include <vector>

#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/area_kinds.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// A decoded IMAGE or WIPEOUT record.
struct DecodedRasterImage {
    std::vector<Point2> clip_points;
    Point3 insertion;
    Vector3 u_vector;
    Vector3 v_vector;
    double width = 0.0;   // pixels
    double height = 0.0;  // pixels
    Handle image_definition = 0;
    Handle reactor = 0;
    std::int32_t class_version = 0;
    std::uint16_t display_properties = 0;
    std::uint16_t clip_boundary_type = 0;
    bool clipping = false;
    bool clip_mode = false;
    std::uint8_t brightness = 0;
    std::uint8_t contrast = 0;
    std::uint8_t fade = 0;
};

// A decoded PDF, DWF or DGN underlay record.
struct DecodedUnderlay {
    std::vector<Point2> clip_points;
    Vector3 extrusion;
    Point3 insertion;
    double rotation = 0.0;  // radians
    Vector3 scale;
    Handle definition = 0;
    std::uint8_t flags = 0;
    std::uint8_t contrast = 0;
    std::uint8_t fade = 0;
};

// A decoded OLE2FRAME record: the object's bytes (never more than the record holds) and the
// frame values around them.
struct DecodedOle2Frame {
    std::vector<std::uint8_t> data;
    std::uint16_t ole_version = 0;
    std::uint16_t mode = 0;
    std::uint8_t trailing_byte = 0;
};

// A decoded OLEFRAME record: at most `DWG_OLE_FRAME_MAX_BYTES` bytes of the object.
struct DecodedOleFrame {
    std::vector<std::uint8_t> data;
    std::uint16_t ole_version = 0;
    std::uint16_t mode = 0;
};

inline constexpr std::uint32_t DWG_OLE_FRAME_MAX_BYTES = 100000;

Result<DecodedRasterImage> decode_raster_image(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedUnderlay> decode_underlay(DwgStreamSet& streams);
Result<DecodedOle2Frame> decode_ole2frame(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedOleFrame> decode_ole_frame(DwgStreamSet& streams, DwgFormatFamily family);

// The model's entities of decoded records.
RasterImage dwg_build_raster_image(DecodedRasterImage&& decoded, EntityCommon&& common);
Wipeout dwg_build_wipeout(DecodedRasterImage&& decoded, EntityCommon&& common);
// `underlay_kind`: 0 PDF, 1 DWF, 2 DGN.
Underlay dwg_build_underlay(DecodedUnderlay&& decoded, std::uint8_t underlay_kind, EntityCommon&& common);
// The OLE version as the frame keeps it: 1 and 3 stay, every other value becomes 2.
std::uint16_t dwg_ole_frame_version(std::uint16_t stored);

Result<Entity> dwg_image_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context);
Result<Entity> dwg_wipeout_arm(DwgStreamSet& streams, EntityCommon&& common,
                               const DwgEntityArmContext& context);
// OLE2FRAME: the payload parsed, its corners copied to the frame's corners.
Result<Entity> dwg_ole2frame_arm(DwgStreamSet& streams, EntityCommon&& common,
                                 const DwgEntityArmContext& context);
// OLEFRAME: the OLEFRAME kind of `ExtendedEntity` holding the parsed compound file.
Result<Entity> dwg_ole_frame_arm(DwgStreamSet& streams, EntityCommon&& common,
                                 const DwgEntityArmContext& context);
Result<Entity> dwg_pdf_underlay_arm(DwgStreamSet& streams, EntityCommon&& common,
                                    const DwgEntityArmContext& context);
Result<Entity> dwg_dwf_underlay_arm(DwgStreamSet& streams, EntityCommon&& common,
                                    const DwgEntityArmContext& context);
Result<Entity> dwg_dgn_underlay_arm(DwgStreamSet& streams, EntityCommon&& common,
                                    const DwgEntityArmContext& context);

}  // namespace cad
