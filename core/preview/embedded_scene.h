#pragma once
// The pictures of OLE frames in the display scene: each frame's cached presentation decoded once
// per scene under the size limits and the drawing's image budget, and placed as a parallelogram
// wherever the frame is drawn. Pictures that cannot be shown are counted, with one line each on the
// standard error stream.

#include <cstdint>
#include <string>
#include <variant>

#include "core/embedded/ole_presentation.h"
#include "core/model/entities/area_kinds.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// The corners of an OLE frame's picture in the drawing: origin, u-corner and v-corner.
struct ImageCorners {
    double origin_x = 0.0;
    double origin_y = 0.0;
    double u_x = 0.0;
    double u_y = 0.0;
    double v_x = 0.0;
    double v_y = 0.0;
};

inline constexpr std::size_t EMBEDDED_IMAGE_MAX_PLACEMENTS = 100000;
inline constexpr std::uint64_t EMBEDDED_IMAGE_INPUT_LIMIT = 134217728;
inline constexpr std::uint64_t EMBEDDED_IMAGE_DOCUMENT_BUDGET = 134217728;
inline constexpr std::uint32_t EMBEDDED_IMAGE_SIDE_LIMIT = 32768;
inline constexpr std::uint64_t EMBEDDED_IMAGE_PIXEL_LIMIT = 33554432;
inline constexpr double EMBEDDED_IMAGE_MIN_AREA = 1e-12;

inline constexpr const char* NO_OLE_PRESENTATION_TEXT = "No supported cached OLE presentation was found";

// An OLE frame met by the entity emission: its upper-left and lower-right corners under
// `transform`, placed on the scene's current layer.
void emit_ole_frame(DisplayScene& scene, const SceneTransform& transform, const Ole2FrameEntity& frame);

// One placement of `frame`'s picture: a new placement, a counted error, or nothing when the clip
// box leaves it out.
void build_embedded_images(DisplayScene& scene, const Ole2FrameEntity& frame, const ImageCorners& corners,
                           std::uint32_t layer_row);

// One presentation to blue, green, red, alpha pixels, within the limits and `remaining_budget`
// bytes of pixels; or the error text.
std::variant<EmbeddedImage, std::string> decode_ole_presentation(const OlePresentation& presentation,
                                                                 std::uint64_t remaining_budget);

}  // namespace cad
