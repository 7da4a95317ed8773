#include "core/dxf/entities/entity_routing.h"

#include <utility>

#include "core/dxf/entities/attribute_readers.h"
#include "core/dxf/entities/block_only_entities.h"
#include "core/dxf/entities/dimension_reader.h"
#include "core/dxf/entities/hatch_reader.h"
#include "core/dxf/entities/insert_reader.h"
#include "core/dxf/entities/leader_reader.h"
#include "core/dxf/entities/lwpolyline_reader.h"
#include "core/dxf/entities/mesh_reader.h"
#include "core/dxf/entities/mline_reader.h"
#include "core/dxf/entities/mtext_reader.h"
#include "core/dxf/entities/multileader_reader.h"
#include "core/dxf/entities/point_curve_readers.h"
#include "core/dxf/entities/polyline_reader.h"
#include "core/dxf/entities/raster_readers.h"
#include "core/dxf/entities/shape_tolerance_readers.h"
#include "core/dxf/entities/solid_face_readers.h"
#include "core/dxf/entities/spline_helix_readers.h"
#include "core/dxf/entities/text_reader.h"
#include "core/dxf/entities/unknown_entity_reader.h"
#include "core/dxf/entities/viewport_reader.h"

namespace cad {

namespace {

using R = DxfEntityRoute;

struct RouteRow {
    std::string_view name;
    DxfEntityRoute route;
};

// The name table. Rows marked Pending name entities whose readers come later; they are read as
// unknown entities without a notification until then. Surfaces and LIGHT are read only in the
// ENTITIES section, ENDBLK, SECTIONLINE and DRAWINGVIEW only in blocks (see the route function).
// Rows are grouped by name length, the first key of the lookup.
constexpr RouteRow ROUTES[] = {
    // 3
    {"ARC", R::Arc},
    {"RAY", R::Ray},
    // 4
    {"LINE", R::Line},
    {"TEXT", R::Text},
    {"MESH", R::Mesh},
    {"BODY", R::Pending},
    {"LOAD", R::Pending},
    {"JUMP", R::Pending},
    // 5
    {"POINT", R::Point},
    {"XLINE", R::XLine},
    {"SOLID", R::Solid},
    {"TRACE", R::Trace},
    {"HELIX", R::Helix},
    {"MTEXT", R::MText},
    {"MLINE", R::MLine},
    {"HATCH", R::Hatch},
    {"SHAPE", R::Shape},
    {"TABLE", R::Pending},
    {"IMAGE", R::Image},
    {"LIGHT", R::Pending},
    {"RTEXT", R::Pending},
    // 6
    {"CIRCLE", R::Circle},
    {"3DLINE", R::Line},
    {"SPLINE", R::Spline},
    {"3DFACE", R::Face3D},
    {"ATTDEF", R::AttDef},
    {"ATTRIB", R::AttRib},
    {"INSERT", R::Insert},
    {"SEQEND", R::Seqend},
    {"ENDBLK", R::EndBlk},
    {"REGION", R::Pending},
    {"LEADER", R::Leader},
    {"CAMERA", R::Pending},
    {"FORMAT", R::Pending},
    {"Format", R::Pending},
    {"REPEAT", R::Pending},
    {"ENDREP", R::Pending},
    // 7
    {"ELLIPSE", R::Ellipse},
    {"3DSOLID", R::Pending},
    {"SURFACE", R::Pending},
    {"MLEADER", R::MultiLeader},
    {"WIPEOUT", R::Wipeout},
    // 8
    {"POLYLINE", R::Polyline},
    {"MPOLYGON", R::MPolygon},
    {"VIEWPORT", R::Viewport},
    {"OLEFRAME", R::Pending},
    // 9
    {"TOLERANCE", R::Tolerance},
    {"DIMENSION", R::Dimension},
    {"OLE2FRAME", R::Pending},
    // 10
    {"LWPOLYLINE", R::LwPolyline},
    {"ACAD_TABLE", R::Pending},
    {"POINTCLOUD", R::Pending},
    // 11
    {"SECTIONLINE", R::SectionLine},
    {"DRAWINGVIEW", R::DrawingView},
    {"MULTILEADER", R::MultiLeader},
    {"PDFUNDERLAY", R::Underlay},
    {"DWFUNDERLAY", R::Underlay},
    {"DGNUNDERLAY", R::Underlay},
    {"NURBSURFACE", R::Pending},
    // 12
    {"PLANESURFACE", R::Pending},
    {"SWEPTSURFACE", R::Pending},
    {"POINTCLOUDEX", R::Pending},
    {"XYGRIPENTITY", R::Pending},
    // 13
    {"ARC_DIMENSION", R::ArcDimension},
    {"LOFTEDSURFACE", R::Pending},
    {"SECTIONOBJECT", R::Pending},
    // 14
    {"ARCALIGNEDTEXT", R::Pending},
    {"POSITIONMARKER", R::Pending},
    {"ACDBPOINTCLOUD", R::Pending},
    {"FLIPGRIPENTITY", R::Pending},
    // 15
    {"EXTRUDEDSURFACE", R::Pending},
    {"REVOLVEDSURFACE", R::Pending},
    {"NAVISWORKSMODEL", R::Pending},
    {"POLARGRIPENTITY", R::Pending},
    // 16
    {"ACDBPOINTCLOUDEX", R::Pending},
    {"LINEARGRIPENTITY", R::Pending},
    // 17
    {"GEOPOSITIONMARKER", R::Pending},
    {"LAYOUTPRINTCONFIG", R::Pending},
    {"ACAD_PROXY_ENTITY", R::Pending},
    {"XYPARAMETERENTITY", R::Pending},
    // 18
    {"COORDINATION_MODEL", R::Pending},
    {"ROTATIONGRIPENTITY", R::Pending},
    // 19
    {"FLIPPARAMETERENTITY", R::Pending},
    // 20
    {"VISIBILITYGRIPENTITY", R::Pending},
    {"POINTPARAMETERENTITY", R::Pending},
    // 21
    {"LINEARPARAMETERENTITY", R::Pending},
    // 22
    {"LARGE_RADIAL_DIMENSION", R::ArcDimension},
    // 23
    {"ROTATIONPARAMETERENTITY", R::Pending},
    // 24
    {"ALIGNMENTPARAMETERENTITY", R::Pending},
    {"BASEPOINTPARAMETERENTITY", R::Pending},
    // 25
    {"ACDBVIEWREPBLOCKREFERENCE", R::Insert},
    {"VISIBILITYPARAMETERENTITY", R::Pending},
    // 37
    {"BLOCKANGULARCONSTRAINTPARAMETERENTITY", R::Pending},
};

constexpr std::size_t MAX_NAME_LENGTH = 37;

// The rows of each name length: [first, last) into ROUTES, built once at compile time.
struct LengthIndex {
    std::size_t first[MAX_NAME_LENGTH + 2] = {};
};

constexpr LengthIndex build_length_index() {
    LengthIndex index;
    constexpr std::size_t count = sizeof(ROUTES) / sizeof(ROUTES[0]);
    std::size_t counts[MAX_NAME_LENGTH + 1] = {};
    for (std::size_t i = 0; i < count; ++i)
        ++counts[ROUTES[i].name.size()];
    std::size_t position = 0;
    for (std::size_t length = 0; length <= MAX_NAME_LENGTH; ++length) {
        index.first[length] = position;
        position += counts[length];
    }
    index.first[MAX_NAME_LENGTH + 1] = position;
    return index;
}

// The table must stay grouped by ascending length for the index to hold.
constexpr bool routes_sorted_by_length() {
    constexpr std::size_t count = sizeof(ROUTES) / sizeof(ROUTES[0]);
    for (std::size_t i = 1; i < count; ++i) {
        if (ROUTES[i].name.size() < ROUTES[i - 1].name.size()) return false;
    }
    return true;
}
static_assert(routes_sorted_by_length(), "entity routes must be grouped by name length");

constexpr LengthIndex LENGTH_INDEX = build_length_index();

bool is_surface_or_light(DxfEntityRoute route, std::string_view name) {
    if (route != R::Pending) return false;
    return name == "LIGHT" || name == "SURFACE" || name == "PLANESURFACE" || name == "EXTRUDEDSURFACE" ||
           name == "LOFTEDSURFACE" || name == "REVOLVEDSURFACE" || name == "SWEPTSURFACE" ||
           name == "NURBSURFACE";
}

// A failed read: a record fault of the reader drops only its record; any other error ends the
// section.
DxfEntityRead failed(ReadError error) {
    if (error.is_record_fault()) return DxfEntityRead::reader_error(std::move(error));
    return DxfEntityRead::source_error(std::move(error));
}

template <class T>
DxfEntityRead wrap(Result<T> read) {
    if (!read) return failed(std::move(read).error());
    return DxfEntityRead::of(Entity(std::move(*read)));
}

}  // namespace

DxfEntityRoute dxf_route_entity_name(std::string_view name, DxfEntityContext context) {
    if (name.empty() || name.size() > MAX_NAME_LENGTH) return R::Unrouted;
    DxfEntityRoute route = R::Unrouted;
    for (std::size_t i = LENGTH_INDEX.first[name.size()]; i < LENGTH_INDEX.first[name.size() + 1]; ++i) {
        if (ROUTES[i].name == name) {
            route = ROUTES[i].route;
            break;
        }
    }
    if (context == DxfEntityContext::EntitiesSection) {
        if (route == R::EndBlk || route == R::SectionLine || route == R::DrawingView) return R::Unrouted;
        return route;
    }
    if (is_surface_or_light(route, name)) return R::Unrouted;
    return route;
}

DxfEntityRead dxf_read_routed_entity(DxfPairReader& reader, DxfEntityRoute route, std::string_view name) {
    switch (route) {
        case R::Line:
            return wrap(dxf_read_entity_line(reader));
        case R::Point:
            return wrap(dxf_read_entity_point(reader));
        case R::Circle:
            return wrap(dxf_read_entity_circle(reader));
        case R::Arc:
            return wrap(dxf_read_entity_arc(reader));
        case R::Ellipse:
            return wrap(dxf_read_entity_ellipse(reader));
        case R::Ray:
        case R::XLine: {
            auto read = dxf_read_entity_xline(reader);
            if (!read) return failed(std::move(read).error());
            if (route == R::Ray) {
                Ray ray;
                static_cast<RayLine&>(ray) = std::move(*read);
                return DxfEntityRead::of(Entity(std::move(ray)));
            }
            XLine xline;
            static_cast<RayLine&>(xline) = std::move(*read);
            return DxfEntityRead::of(Entity(std::move(xline)));
        }
        case R::Spline:
            return wrap(dxf_read_entity_spline(reader));
        case R::Helix:
            return wrap(dxf_read_entity_helix(reader));
        case R::Solid:
        case R::Trace: {
            auto read = dxf_read_entity_solid(reader);
            if (!read) return failed(std::move(read).error());
            // The unnamed flag of a solid is its trace flag.
            if (route == R::Trace) read->dwg_flag = true;
            return DxfEntityRead::of(Entity(std::move(*read)));
        }
        case R::Face3D:
            return wrap(dxf_read_entity_3dface(reader));
        case R::LwPolyline:
            return wrap(dxf_read_entity_lwpolyline(reader));
        case R::Polyline:
            return wrap(dxf_read_entity_polyline(reader));
        case R::Text:
            return wrap(dxf_read_entity_text(reader));
        case R::MText:
            return wrap(dxf_read_entity_mtext(reader));
        case R::AttDef:
            return wrap(dxf_read_entity_attdef(reader));
        case R::AttRib:
            return wrap(dxf_read_entity_attrib(reader));
        case R::Insert:
            return wrap(dxf_read_entity_insert(reader));
        case R::SectionLine:
            return wrap(dxf_read_entity_sectionline(reader));
        case R::DrawingView:
            return wrap(dxf_read_entity_drawingview(reader));
        case R::Hatch:
        case R::MPolygon:
            return wrap(dxf_read_entity_hatch(reader, route == R::MPolygon));
        case R::Dimension:
            return wrap(dxf_read_entity_dimension(reader));
        case R::ArcDimension:
            return wrap(dxf_read_entity_arc_dimension(reader, name));
        case R::Leader:
            return wrap(dxf_read_entity_leader(reader));
        case R::Shape:
            return wrap(dxf_read_entity_shape(reader));
        case R::Tolerance:
            return wrap(dxf_read_entity_tolerance(reader));
        case R::Image:
            return wrap(dxf_read_entity_image(reader));
        case R::Wipeout:
            return wrap(dxf_read_entity_wipeout(reader));
        case R::Underlay:
            return wrap(dxf_read_entity_underlay(reader, name));
        case R::Viewport:
            return wrap(dxf_read_entity_viewport(reader));
        case R::Mesh:
            return wrap(dxf_read_entity_mesh(reader));
        case R::MLine:
            return wrap(dxf_read_entity_mline(reader));
        case R::MultiLeader:
            return wrap(dxf_read_entity_multileader(reader));
        case R::Pending:
        case R::Unrouted:
            return wrap(dxf_read_entity_unknown(reader, name));
        case R::Seqend:
        case R::EndBlk: {
            auto skip = dxf_skip_record_rest(reader);
            if (!skip) return DxfEntityRead::source_error(std::move(skip).error());
            return DxfEntityRead::empty();
        }
    }
    return DxfEntityRead::empty();
}

}  // namespace cad
