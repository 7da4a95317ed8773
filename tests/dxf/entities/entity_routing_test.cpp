#include "core/dxf/entities/entity_routing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace cad {
namespace {

using R = DxfEntityRoute;
constexpr DxfEntityContext SECTION = DxfEntityContext::EntitiesSection;
constexpr DxfEntityContext BLOCK = DxfEntityContext::BlockDefinition;

struct RouteCase {
    std::string_view name;
    DxfEntityRoute in_section;
    DxfEntityRoute in_block;
};

// Every name the reader knows, and some it does not.
const std::vector<RouteCase> ROUTE_CASES = {
    {"POINT", R::Point, R::Point},
    {"LINE", R::Line, R::Line},
    {"3DLINE", R::Line, R::Line},
    {"CIRCLE", R::Circle, R::Circle},
    {"ARC", R::Arc, R::Arc},
    {"ELLIPSE", R::Ellipse, R::Ellipse},
    {"RAY", R::Ray, R::Ray},
    {"XLINE", R::XLine, R::XLine},
    {"SPLINE", R::Spline, R::Spline},
    {"HELIX", R::Helix, R::Helix},
    {"SOLID", R::Solid, R::Solid},
    {"TRACE", R::Trace, R::Trace},
    {"3DFACE", R::Face3D, R::Face3D},
    {"LWPOLYLINE", R::LwPolyline, R::LwPolyline},
    {"POLYLINE", R::Polyline, R::Polyline},
    {"TEXT", R::Text, R::Text},
    {"MTEXT", R::MText, R::MText},
    {"ATTDEF", R::AttDef, R::AttDef},
    {"ATTRIB", R::AttRib, R::AttRib},
    {"INSERT", R::Insert, R::Insert},
    {"ACDBVIEWREPBLOCKREFERENCE", R::Insert, R::Insert},
    {"SEQEND", R::Seqend, R::Seqend},
    {"HATCH", R::Hatch, R::Hatch},
    {"MPOLYGON", R::MPolygon, R::MPolygon},
    {"DIMENSION", R::Dimension, R::Dimension},
    {"ARC_DIMENSION", R::ArcDimension, R::ArcDimension},
    {"LARGE_RADIAL_DIMENSION", R::ArcDimension, R::ArcDimension},
    {"LEADER", R::Leader, R::Leader},
    {"MULTILEADER", R::MultiLeader, R::MultiLeader},
    {"MLEADER", R::MultiLeader, R::MultiLeader},
    {"SHAPE", R::Shape, R::Shape},
    {"TOLERANCE", R::Tolerance, R::Tolerance},
    {"VIEWPORT", R::Viewport, R::Viewport},
    {"IMAGE", R::Image, R::Image},
    {"WIPEOUT", R::Wipeout, R::Wipeout},
    {"PDFUNDERLAY", R::Underlay, R::Underlay},
    {"DWFUNDERLAY", R::Underlay, R::Underlay},
    {"DGNUNDERLAY", R::Underlay, R::Underlay},
    {"MESH", R::Mesh, R::Mesh},
    {"MLINE", R::MLine, R::MLine},
    // Only in a block definition.
    {"ENDBLK", R::Unrouted, R::EndBlk},
    {"SECTIONLINE", R::Unrouted, R::SectionLine},
    {"DRAWINGVIEW", R::Unrouted, R::DrawingView},
    // Known, without a reader yet.
    {"3DSOLID", R::Solid3D, R::Solid3D},
    {"REGION", R::Region, R::Region},
    {"BODY", R::Body, R::Body},
    {"ACAD_TABLE", R::Pending, R::Pending},
    {"TABLE", R::Pending, R::Pending},
    {"OLE2FRAME", R::Pending, R::Pending},
    {"OLEFRAME", R::Pending, R::Pending},
    {"ACAD_PROXY_ENTITY", R::Pending, R::Pending},
    {"RTEXT", R::Pending, R::Pending},
    {"ARCALIGNEDTEXT", R::Pending, R::Pending},
    {"CAMERA", R::Pending, R::Pending},
    {"FORMAT", R::Pending, R::Pending},
    {"Format", R::Pending, R::Pending},
    {"LOAD", R::Pending, R::Pending},
    {"JUMP", R::Pending, R::Pending},
    {"REPEAT", R::Pending, R::Pending},
    {"ENDREP", R::Pending, R::Pending},
    {"POINTCLOUD", R::Pending, R::Pending},
    {"POINTCLOUDEX", R::Pending, R::Pending},
    {"ACDBPOINTCLOUD", R::Pending, R::Pending},
    {"ACDBPOINTCLOUDEX", R::Pending, R::Pending},
    {"SECTIONOBJECT", R::Pending, R::Pending},
    {"POSITIONMARKER", R::Pending, R::Pending},
    {"GEOPOSITIONMARKER", R::Pending, R::Pending},
    {"NAVISWORKSMODEL", R::Pending, R::Pending},
    {"COORDINATION_MODEL", R::Pending, R::Pending},
    {"LAYOUTPRINTCONFIG", R::Pending, R::Pending},
    {"XYGRIPENTITY", R::Pending, R::Pending},
    {"FLIPGRIPENTITY", R::Pending, R::Pending},
    {"POLARGRIPENTITY", R::Pending, R::Pending},
    {"LINEARGRIPENTITY", R::Pending, R::Pending},
    {"ROTATIONGRIPENTITY", R::Pending, R::Pending},
    {"VISIBILITYGRIPENTITY", R::Pending, R::Pending},
    {"XYPARAMETERENTITY", R::Pending, R::Pending},
    {"FLIPPARAMETERENTITY", R::Pending, R::Pending},
    {"POINTPARAMETERENTITY", R::Pending, R::Pending},
    {"LINEARPARAMETERENTITY", R::Pending, R::Pending},
    {"ROTATIONPARAMETERENTITY", R::Pending, R::Pending},
    {"ALIGNMENTPARAMETERENTITY", R::Pending, R::Pending},
    {"BASEPOINTPARAMETERENTITY", R::Pending, R::Pending},
    {"VISIBILITYPARAMETERENTITY", R::Pending, R::Pending},
    {"BLOCKANGULARCONSTRAINTPARAMETERENTITY", R::Pending, R::Pending},
    // Surfaces and lights only in the ENTITIES section.
    {"LIGHT", R::Pending, R::Unrouted},
    {"SURFACE", R::Pending, R::Unrouted},
    {"PLANESURFACE", R::Pending, R::Unrouted},
    {"EXTRUDEDSURFACE", R::Pending, R::Unrouted},
    {"LOFTEDSURFACE", R::Pending, R::Unrouted},
    {"REVOLVEDSURFACE", R::Pending, R::Unrouted},
    {"SWEPTSURFACE", R::Pending, R::Unrouted},
    {"NURBSURFACE", R::Pending, R::Unrouted},
    // Not entity record names: the model's own type names, other cases, near misses.
    {"", R::Unrouted, R::Unrouted},
    {"BLOCK", R::Unrouted, R::Unrouted},
    {"VERTEX", R::Unrouted, R::Unrouted},
    {"MINSERT", R::Unrouted, R::Unrouted},
    {"DIMENSION_LINEAR", R::Unrouted, R::Unrouted},
    {"EXTENDED_ENTITY", R::Unrouted, R::Unrouted},
    {"UNKNOWN", R::Unrouted, R::Unrouted},
    {"line", R::Unrouted, R::Unrouted},
    {"Line", R::Unrouted, R::Unrouted},
    {"format", R::Unrouted, R::Unrouted},
    {"LINE ", R::Unrouted, R::Unrouted},
    {"LINES", R::Unrouted, R::Unrouted},
    {"ACDBLINE", R::Unrouted, R::Unrouted},
    {"BLOCKANGULARCONSTRAINTPARAMETERENTITYX", R::Unrouted, R::Unrouted},
};

TEST(DxfEntityRouting, RouteOfEachName) {
    for (const RouteCase& c : ROUTE_CASES) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(dxf_route_entity_name(c.name, SECTION), c.in_section);
        EXPECT_EQ(dxf_route_entity_name(c.name, BLOCK), c.in_block);
    }
}

}  // namespace
}  // namespace cad
