/*
 * Makes area entities by setting the given values and leaving the other fields at their member
 * defaults; arguments are stored without checks.
 */
#include "core/model/entities/area_kinds.h"

#include <utility>

namespace cad {

Hatch default_hatch() {
    return Hatch{};
}

Solid new_solid(const Point3& corner_1, const Point3& corner_2, const Point3& corner_3,
                const Point3& corner_4) {
    Solid solid;
    // The normal stays +Z, so these OCS corners equal WCS ones until a caller sets another normal.
    solid.corner_1 = corner_1;
    solid.corner_2 = corner_2;
    solid.corner_3 = corner_3;
    solid.corner_4 = corner_4;
    return solid;
}

Face3D new_face_3d(const Point3& corner_1, const Point3& corner_2, const Point3& corner_3,
                   const Point3& corner_4) {
    Face3D face;
    face.corner_1 = corner_1;
    face.corner_2 = corner_2;
    face.corner_3 = corner_3;
    face.corner_4 = corner_4;
    return face;
}

RasterImage new_raster_image(std::string file_path, const Point3& insertion, double width, double height) {
    RasterImage image;
    // Pixel centres lie on whole coordinates, so a 640 by 480 image spans (-0.5, -0.5) to (639.5,
    // 479.5). Two opposite corners suffice because the default boundary type is 1, a rectangle.
    image.clip_boundary = {{-0.5, -0.5}, {width - 0.5, height - 0.5}};
    image.file_path = std::move(file_path);
    image.insertion = insertion;
    image.width = width;
    image.height = height;
    return image;
}

Wipeout default_wipeout() {
    return Wipeout{};
}

Underlay new_underlay(std::uint8_t underlay_kind) {
    Underlay underlay;
    underlay.underlay_kind = underlay_kind;
    return underlay;
}

Ole2FrameEntity default_ole2frame() {
    return Ole2FrameEntity{};
}

}  // namespace cad
