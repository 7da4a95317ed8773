/*
 * Checks dxf_route_entity_name against a table that gives, for each name, the route expected in
 * the ENTITIES section and the route expected inside a block definition. One test walks the table
 * and asks the router twice per row, once for each context. The rows share no state, so their
 * order does not matter and a new name needs only a new row. Names that must not be routed are
 * listed too, with Unrouted in both columns.
 */
#include "core/dxf/entities/entity_routing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace cad {
namespace {

using R = DxfEntityRoute;
// The context is part of the question because some names depend on it: ENDBLK is Unrouted here but
// EndBlk in BLOCK, while LIGHT is Light here and Unrouted in BLOCK.
constexpr DxfEntityContext SECTION = DxfEntityContext::EntitiesSection;
constexpr DxfEntityContext BLOCK = DxfEntityContext::BlockDefinition;

// Both columns are spelled out even where they agree, so a change that affects only one context
// still fails a row.
struct RouteCase {
    // A view does not own its text, so rows must be built from string literals; a temporary
    // std::string would be gone before the test reads the name.
    std::string_view name;
    // Unrouted in a column means the name has no route in that context, whatever the other column
    // says.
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
    {"ACAD_TABLE", R::Table, R::Table},
    {"TABLE", R::Table, R::Table},
    {"OLE2FRAME", R::Ole2Frame, R::Ole2Frame},
    {"OLEFRAME", R::Special, R::Special},
    {"ACAD_PROXY_ENTITY", R::Special, R::Special},
    {"RTEXT", R::Special, R::Special},
    {"ARCALIGNEDTEXT", R::Special, R::Special},
    {"CAMERA", R::Special, R::Special},
    {"FORMAT", R::Special, R::Special},
    {"Format", R::Special, R::Special},
    {"LOAD", R::Special, R::Special},
    {"JUMP", R::Special, R::Special},
    {"REPEAT", R::Special, R::Special},
    {"ENDREP", R::Special, R::Special},
    {"POINTCLOUD", R::Special, R::Special},
    {"POINTCLOUDEX", R::Special, R::Special},
    {"ACDBPOINTCLOUD", R::Special, R::Special},
    {"ACDBPOINTCLOUDEX", R::Special, R::Special},
    {"SECTIONOBJECT", R::Special, R::Special},
    {"POSITIONMARKER", R::Special, R::Special},
    {"GEOPOSITIONMARKER", R::Special, R::Special},
    {"NAVISWORKSMODEL", R::Special, R::Special},
    {"COORDINATION_MODEL", R::Special, R::Special},
    {"LAYOUTPRINTCONFIG", R::Special, R::Special},
    {"XYGRIPENTITY", R::Special, R::Special},
    {"FLIPGRIPENTITY", R::Special, R::Special},
    {"POLARGRIPENTITY", R::Special, R::Special},
    {"LINEARGRIPENTITY", R::Special, R::Special},
    {"ROTATIONGRIPENTITY", R::Special, R::Special},
    {"VISIBILITYGRIPENTITY", R::Special, R::Special},
    {"XYPARAMETERENTITY", R::Special, R::Special},
    {"FLIPPARAMETERENTITY", R::Special, R::Special},
    {"POINTPARAMETERENTITY", R::Special, R::Special},
    {"LINEARPARAMETERENTITY", R::Special, R::Special},
    {"ROTATIONPARAMETERENTITY", R::Special, R::Special},
    {"ALIGNMENTPARAMETERENTITY", R::Special, R::Special},
    {"BASEPOINTPARAMETERENTITY", R::Special, R::Special},
    {"VISIBILITYPARAMETERENTITY", R::Special, R::Special},
    {"BLOCKANGULARCONSTRAINTPARAMETERENTITY", R::Special, R::Special},
    // Surfaces and lights only in the ENTITIES section.
    {"LIGHT", R::Light, R::Unrouted},
    {"SURFACE", R::Surface, R::Unrouted},
    {"PLANESURFACE", R::Surface, R::Unrouted},
    {"EXTRUDEDSURFACE", R::Surface, R::Unrouted},
    {"LOFTEDSURFACE", R::Surface, R::Unrouted},
    {"REVOLVEDSURFACE", R::Surface, R::Unrouted},
    {"SWEPTSURFACE", R::Surface, R::Unrouted},
    {"NURBSURFACE", R::Surface, R::Unrouted},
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

// Matching has to be exact. "LINE" gives Line, but "line", "Line", "LINE " and "LINES" all give
// Unrouted, so the router may not fold case, trim or match a prefix. "FORMAT" and "Format" are two
// separate Special rows, and "format" is still Unrouted.
TEST(DxfEntityRouting, RouteOfEachName) {
    for (const RouteCase& c : ROUTE_CASES) {
        // The trace is what names the failing row, since the expectations below print only the two
        // routes. For the row with the empty name the trace text is empty as well.
        SCOPED_TRACE(std::string(c.name));
        // These are EXPECT checks rather than ASSERT, so one wrong row does not hide the rows
        // after it. For "SURFACE" this line wants Surface and the next one wants Unrouted.
        EXPECT_EQ(dxf_route_entity_name(c.name, SECTION), c.in_section);
        EXPECT_EQ(dxf_route_entity_name(c.name, BLOCK), c.in_block);
    }
}

}  // namespace
}  // namespace cad
