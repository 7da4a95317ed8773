// Entity kinds: constructors and their defaults, the union order, the helpers, and deep copies.

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/entity.h"
#include "core/model/entity_names.h"

namespace cad {
namespace {

// --- every kind: common defaults and union index ---

struct KindCase {
    // Shown through SCOPED_TRACE when a check fails, since the rows share the same assertion lines
    // and the line number alone would not tell which kind broke.
    const char* name;
    // A factory rather than a stored entity: callers get a fresh value per call, so the test that
    // writes a handle into its entity cannot disturb another loop over the same table.
    std::function<Entity()> make;
    // Compared both with kind() and, cast to a number, with the index of the active alternative in
    // the union.
    EntityKind kind;
    // The expected result of entity_dxf_name. It is not a unique key: five rows expect "POLYLINE"
    // although their kinds differ.
    const char* dxf_name;
};

// Builds the table shared by the constructor test and the record name test. A kind may have
// several rows, as Dimension does with one for each of its nine forms, but a kind with no row
// makes the constructor test fail in its final loop. A new entity kind therefore needs a row here.
std::vector<KindCase> kind_cases() {
    // The lambdas capture this point by value. They run after the function has returned, so a
    // capture by reference would read a dead local.
    const Point3 o{};
    return {
        {"point", [] { return Entity{default_point()}; }, EntityKind::Point, "POINT"},
        {"line", [] { return Entity{default_line()}; }, EntityKind::Line, "LINE"},
        {"circle", [] { return Entity{default_circle()}; }, EntityKind::Circle, "CIRCLE"},
        {"arc", [] { return Entity{default_arc()}; }, EntityKind::Arc, "ARC"},
        {"ellipse", [] { return Entity{default_ellipse()}; }, EntityKind::Ellipse, "ELLIPSE"},
        {"polyline", [] { return Entity{default_polyline()}; }, EntityKind::Polyline, "POLYLINE"},
        {"polyline2d", [] { return Entity{default_polyline_2d()}; }, EntityKind::Polyline2D, "POLYLINE"},
        {"polyline3d", [] { return Entity{default_polyline_3d()}; }, EntityKind::Polyline3D, "POLYLINE"},
        {"lwpolyline", [] { return Entity{default_lwpolyline()}; }, EntityKind::LwPolyline, "LWPOLYLINE"},
        {"text", [] { return Entity{default_text()}; }, EntityKind::Text, "TEXT"},
        {"mtext", [] { return Entity{default_mtext()}; }, EntityKind::MText, "MTEXT"},
        {"spline", [] { return Entity{default_spline()}; }, EntityKind::Spline, "SPLINE"},
        {"helix", [] { return Entity{default_helix()}; }, EntityKind::Helix, "HELIX"},
        {"dim aligned", [o] { return Entity{Dimension{new_aligned_dimension(o, o)}}; }, EntityKind::Dimension,
         "DIMENSION_ALIGNED"},
        {"dim linear", [o] { return Entity{Dimension{new_linear_dimension(o, o)}}; }, EntityKind::Dimension,
         "DIMENSION_LINEAR"},
        {"dim radius", [o] { return Entity{Dimension{new_radius_dimension(o, o)}}; }, EntityKind::Dimension,
         "DIMENSION_RADIUS"},
        {"dim diameter", [o] { return Entity{Dimension{new_diameter_dimension(o, o)}}; },
         EntityKind::Dimension, "DIMENSION_DIAMETER"},
        {"dim angular2", [] { return Entity{new_dimension_of_kind(DimensionKind::Angular2Line)}; },
         EntityKind::Dimension, "DIMENSION_ANGULAR_2LINE"},
        {"dim angular3", [] { return Entity{new_dimension_of_kind(DimensionKind::Angular3Point)}; },
         EntityKind::Dimension, "DIMENSION_ANGULAR_3POINT"},
        {"dim ordinate", [] { return Entity{new_dimension_of_kind(DimensionKind::Ordinate)}; },
         EntityKind::Dimension, "DIMENSION_ORDINATE"},
        {"dim arc", [] { return Entity{new_dimension_of_kind(DimensionKind::ArcDimension)}; },
         EntityKind::Dimension, "ARC_DIMENSION"},
        {"dim large radial", [] { return Entity{new_dimension_of_kind(DimensionKind::LargeRadial)}; },
         EntityKind::Dimension, "LARGE_RADIAL_DIMENSION"},
        {"hatch", [] { return Entity{default_hatch()}; }, EntityKind::Hatch, "HATCH"},
        {"solid", [o] { return Entity{new_solid(o, o, o, o)}; }, EntityKind::Solid, "SOLID"},
        {"3dface", [o] { return Entity{new_face_3d(o, o, o, o)}; }, EntityKind::Face3D, "3DFACE"},
        {"insert", [o] { return Entity{new_insert("B", o)}; }, EntityKind::Insert, "INSERT"},
        {"block", [o] { return Entity{new_block_entity("B", o)}; }, EntityKind::Block, "BLOCK"},
        {"endblk", [] { return Entity{default_block_end()}; }, EntityKind::BlockEnd, "ENDBLK"},
        {"ray",
         [o] {
             // Ray and XLine are built from the same helper result, so the wrapper type named here
             // is what selects the kind.
             return Entity{Ray{new_ray_or_xline(o, {1, 0, 0})}};
         },
         EntityKind::Ray, "RAY"},
        {"xline",
         [o] {
             // Same geometry as the ray row; the XLine wrapper alone makes the kind and the name
             // differ.
             return Entity{XLine{new_ray_or_xline(o, {1, 0, 0})}};
         },
         EntityKind::XLine, "XLINE"},
        {"viewport", [] { return Entity{default_viewport()}; }, EntityKind::Viewport, "VIEWPORT"},
        {"attdef", [] { return Entity{new_attribute_definition("T", "P", "V")}; },
         EntityKind::AttributeDefinition, "ATTDEF"},
        {"attrib", [] { return Entity{new_attribute("T", "V")}; }, EntityKind::Attribute, "ATTRIB"},
        {"leader", [] { return Entity{default_leader()}; }, EntityKind::Leader, "LEADER"},
        {"multileader", [] { return Entity{default_multileader()}; }, EntityKind::MultiLeader, "MULTILEADER"},
        {"mline", [] { return Entity{default_mline()}; }, EntityKind::MLine, "MLINE"},
        {"mesh", [] { return Entity{default_mesh()}; }, EntityKind::Mesh, "MESH"},
        {"image", [o] { return Entity{new_raster_image("a.png", o, 2, 2)}; }, EntityKind::RasterImage,
         "IMAGE"},
        {"3dsolid", [] { return Entity{Solid3D{default_modeler_geometry()}}; }, EntityKind::Solid3D,
         "3DSOLID"},
        {"region", [] { return Entity{Region{default_modeler_geometry()}}; }, EntityKind::Region, "REGION"},
        {"body", [] { return Entity{Body{default_modeler_geometry()}}; }, EntityKind::Body, "BODY"},
        {"surface", [] { return Entity{new_surface(2)}; }, EntityKind::Surface, "SURFACE"},
        {"table", [o] { return Entity{new_table_grid(o, 1, 1)}; }, EntityKind::Table, "ACAD_TABLE"},
        {"tolerance", [] { return Entity{default_tolerance()}; }, EntityKind::Tolerance, "TOLERANCE"},
        {"polyface", [] { return Entity{default_polyface_mesh()}; }, EntityKind::PolyfaceMesh, "POLYLINE"},
        {"wipeout", [] { return Entity{default_wipeout()}; }, EntityKind::Wipeout, "WIPEOUT"},
        {"shape", [] { return Entity{default_shape()}; }, EntityKind::Shape, "SHAPE"},
        {"underlay", [] { return Entity{new_underlay(1)}; }, EntityKind::Underlay, "DWFUNDERLAY"},
        {"seqend", [] { return Entity{default_seqend()}; }, EntityKind::Seqend, "SEQEND"},
        {"ole2frame", [] { return Entity{default_ole2frame()}; }, EntityKind::Ole2FrameEntity, "OLE2FRAME"},
        {"polygon mesh", [] { return Entity{default_polygon_mesh()}; }, EntityKind::PolygonMesh, "POLYLINE"},
        {"light", [] { return Entity{default_light()}; }, EntityKind::Light, "LIGHT"},
        {"sectionline", [] { return Entity{default_section_line()}; }, EntityKind::SectionLine,
         "SECTIONLINE"},
        {"drawingview", [] { return Entity{default_drawing_view()}; }, EntityKind::DrawingView,
         "DRAWINGVIEW"},
        {"extended", [] { return Entity{new_extended_entity(CameraEntity{})}; }, EntityKind::ExtendedEntity,
         "EXTENDED_ENTITY"},
        {"unknown", [] { return Entity{default_unknown_entity("FOO")}; }, EntityKind::UnknownEntity,
         "UNKNOWN"},
    };
}

// Runs each factory once and checks three things: the enumerator equals the union index, the
// common record starts at its defaults, and the two accessors reach one and the same record. The
// `seen` flags then prove that the table left no kind out.
TEST(EntityKinds, ConstructorsGiveCommonDefaultsAndUnionIndex) {
    // One flag per union alternative, set by index as the rows run and read back in the last loop.
    std::vector<bool> seen(ENTITY_KIND_COUNT, false);
    for (const KindCase& c : kind_cases()) {
        SCOPED_TRACE(c.name);
        Entity e = c.make();
        // Ties the order of the EntityKind enumerators to the order of the union's alternatives.
        // Inserting or moving an entry in one without the other shifts the numbers and fails here.
        EXPECT_EQ(e.index(), static_cast<std::size_t>(c.kind));
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(entity_dxf_name(e), c.dxf_name);
        // Several rows may set the same flag: the nine dimension rows all land on the Dimension
        // index.
        seen[e.index()] = true;
        const EntityCommon& common = entity_common_of(e);
        // Equality with a default-constructed record shows that the constructor changed nothing in
        // it. It says nothing about what the defaults are, which is why the checks below spell out
        // the values.
        EXPECT_EQ(common, EntityCommon{});
        EXPECT_EQ(common.layer, "0");
        // The linetype can be read through the arrow while nothing is stored and then yields an
        // empty name. The next check follows this read, so it also shows that reading did not make
        // it stored.
        EXPECT_TRUE(common.linetype->empty());
        EXPECT_FALSE(common.linetype.stored());
        EXPECT_EQ(common.linetype_scale, 1.0);
        EXPECT_EQ(common.color, EntityColor::by_layer());
        // The extra parentheses are needed because the macro would otherwise split its arguments
        // at the comma inside the braces.
        EXPECT_EQ(common.line_weight, (LineWeight{LineWeightKind::ByLayer, 0}));
        EXPECT_EQ(common.handle, 0U);
        EXPECT_EQ(common.owner, 0U);
        EXPECT_EQ(common.transparency, 0);
        EXPECT_FALSE(common.invisible);
        // Checked before the reads below, so it describes the extras as the constructor left them.
        EXPECT_FALSE(common.extras.stored());
        // Reading the rare handles is valid although no extras are stored. The conditions are
        // joined with ||, so a single handle that is set fails the check, without telling which
        // one it was.
        EXPECT_FALSE(common.extras->rare->linetype_handle || common.extras->rare->xdictionary ||
                     common.extras->rare->color_handle || common.extras->rare->visual_style_handle ||
                     common.extras->rare->face_visual_style_handle ||
                     common.extras->rare->edge_visual_style_handle ||
                     common.extras->rare->plot_style_handle || common.extras->rare->material_handle);
        EXPECT_FALSE(common.extras->rare->graphics_data.has_value());
        // An entity starts with no space assigned, which is different from holding some default
        // space.
        EXPECT_FALSE(common.space.has_value());
        // The mutable accessor reaches the same record.
        entity_common(e).handle = 0x42;
        // The handle was written through entity_common and is read back through entity_common_of,
        // so an accessor that returned a copy, or picked another record for some kind, would still
        // show 0 here.
        EXPECT_EQ(entity_common_of(e).handle, 0x42U);
        // Null for other kinds, so the block below runs for the dimension rows alone.
        if (const auto* d = std::get_if<Dimension>(&e.as_variant())) {
            // A dimension keeps its common record inside its base. Seeing 0x42 there shows that
            // the generic accessor reached that record and not a second one.
            EXPECT_EQ(d->base().common.handle, 0x42U);
            // The stored type number must agree with the active dimension form; the two are
            // separate numberings, linked by dimension_type_of_kind.
            EXPECT_EQ(d->base().dimension_type, dimension_type_of_kind(d->dimension_kind()));
        }
    }
    // A kind added to the union without a row in kind_cases stays false here, and the message
    // gives its index.
    for (std::size_t i = 0; i < ENTITY_KIND_COUNT; ++i)
        EXPECT_TRUE(seen[i]) << "kind " << i;
}

// Pins the numeric values of DimensionKind: a dimension's position in the list must equal its
// kind, from Aligned at 0 through Linear at 1 and Radius at 2 to LargeRadial at 8.
TEST(EntityKinds, DimensionKindsInOrder) {
    const Point3 o{};
    // The order of the rows is the expected result, so they must not be sorted or regrouped. The
    // first four come from point-based constructors and the rest from new_dimension_of_kind, so
    // both ways of building are covered.
    const std::vector<Dimension> dims = {
        {new_aligned_dimension(o, o)},
        {new_linear_dimension(o, o)},
        {new_radius_dimension(o, o)},
        {new_diameter_dimension(o, o)},
        new_dimension_of_kind(DimensionKind::Angular2Line),
        new_dimension_of_kind(DimensionKind::Angular3Point),
        new_dimension_of_kind(DimensionKind::Ordinate),
        new_dimension_of_kind(DimensionKind::ArcDimension),
        new_dimension_of_kind(DimensionKind::LargeRadial),
    };
    for (std::size_t i = 0; i < dims.size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(dims[i].dimension_kind()), i);
}

// The name after group 0 in a DXF file: the type name, but for the forms whose record is shared or
// named apart from the type.
TEST(EntityKinds, RecordNames) {
    const Point3 o{};
    // The hatches, solids and inserts prepared here differ from their defaults in one field each,
    // the one that makes the type name and the record name part.
    Hatch mpolygon = default_hatch();
    mpolygon.mpolygon = true;
    Solid trace = new_solid(o, o, o, o);
    // With this flag the entity keeps the type name SOLID but is recorded as TRACE.
    trace.dwg_flag = true;
    Insert array = new_insert("B", {});
    // Two rows turn the type name into MINSERT, while the record name stays INSERT.
    array.row_count = 2;
    struct Case {
        const char* name;
        Entity entity;
        // What entity_dxf_name must return. It can be finer than the record name:
        // DIMENSION_ALIGNED and DIMENSION_ORDINATE are both recorded as DIMENSION.
        std::string_view type_name;
        // What entity_record_name must return.
        std::string_view record_name;
    };
    // Covers both directions of the mapping: names that merge in the record, names that split
    // there, and names that stay equal. Arc and large radial dimensions keep a record name of
    // their own, unlike the other dimensions listed, and an underlay kind outside 0 to 2 falls
    // back to PDFUNDERLAY.
    const std::vector<Case> cases = {
        {"aligned", Entity{new_dimension_of_kind(DimensionKind::Aligned)}, "DIMENSION_ALIGNED", "DIMENSION"},
        {"ordinate", Entity{new_dimension_of_kind(DimensionKind::Ordinate)}, "DIMENSION_ORDINATE",
         "DIMENSION"},
        {"arc dimension", Entity{new_dimension_of_kind(DimensionKind::ArcDimension)}, "ARC_DIMENSION",
         "ARC_DIMENSION"},
        {"large radial", Entity{new_dimension_of_kind(DimensionKind::LargeRadial)}, "LARGE_RADIAL_DIMENSION",
         "LARGE_RADIAL_DIMENSION"},
        {"mpolygon", Entity{mpolygon}, "HATCH", "MPOLYGON"},
        {"trace", Entity{trace}, "SOLID", "TRACE"},
        {"insert array", Entity{array}, "MINSERT", "INSERT"},
        {"underlay of no known kind", Entity{new_underlay(7)}, "PDFUNDERLAY", "PDFUNDERLAY"},
        {"unknown", Entity{default_unknown_entity("FOO")}, "UNKNOWN", "UNKNOWN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entity_dxf_name(c.entity), c.type_name);
        EXPECT_EQ(entity_record_name(c.entity), c.record_name);
    }
    // Apart from dimensions, an entity with default fields has the same type name and record name,
    // so the shared table serves again without a second column.
    for (const KindCase& c : kind_cases()) {
        SCOPED_TRACE(c.name);
        // Dimensions are left out because their names can differ even with default fields, as the
        // aligned row above shows.
        if (c.kind != EntityKind::Dimension) {
            EXPECT_EQ(entity_record_name(c.make()), c.dxf_name);
        }
    }
    EXPECT_EQ(dimension_kind_dxf_name(DimensionKind::Radius), "DIMENSION_RADIUS");
    // The count is one past the last enumerator, so this checks that an out-of-range kind gives an
    // empty name and no read past the end of a name list.
    EXPECT_EQ(dimension_kind_dxf_name(static_cast<DimensionKind>(DIMENSION_KIND_COUNT)), "");
}

// --- non-zero defaults, one table ---

struct DefaultCase {
    // Printed with a failing comparison, as all rows are checked by one assertion.
    const char* name;
    // Integers, flags and enumerators are cast to double so that one table can hold them all. The
    // values used are small enough to convert exactly.
    double actual;
    double expected;
};

// Pins the defaults that a zero-initialised struct would not give. The entities are built once as
// constants, their fields are read while the table is built, and a single loop compares them.
// Defaults that are not numbers follow after the loop.
TEST(EntityKinds, NonZeroDefaults) {
    const Point3 o{};
    const Arc arc = default_arc();
    const Circle circle = default_circle();
    const Ellipse ellipse = default_ellipse();
    const Spline spline = default_spline();
    const Helix helix = default_helix();
    const Text text = default_text();
    const MText mtext = default_mtext();
    const Attribute attribute = new_attribute("T", "V");
    const AttributeDefinition definition = new_attribute_definition("T", "P", "V");
    const Shape shape = default_shape();
    const Tolerance tolerance = default_tolerance();
    // The argument is the dimension type number. The attachment, spacing and scale defaults
    // checked below come from this shared base constructor.
    const DimensionBase dim = new_dimension(0);
    const Hatch hatch = default_hatch();
    const RasterImage image = new_raster_image("x", o, 10, 10);
    const Wipeout wipeout = default_wipeout();
    const Underlay underlay = new_underlay(0);
    const Ole2FrameEntity ole = default_ole2frame();
    const Viewport viewport = default_viewport();
    const MultiLeader ml = default_multileader();
    const Leader leader = default_leader();
    const MLine mline = default_mline();
    const Mesh mesh = default_mesh();
    const PolyfaceMesh polyface = default_polyface_mesh();
    const PolygonMesh polygon = default_polygon_mesh();
    const Light light = default_light();
    const UnknownEntity unknown = default_unknown_entity("X");
    const Insert insert = new_insert("B", o);
    // The smallest grid that has a row, a column and a cell, so the indexed reads in the table
    // below have something to reach.
    const Table table = new_table_grid(o, 1, 1);
    const DrawingView view = default_drawing_view();
    const SectionLine section = default_section_line();
    const LwPolyline lw = default_lwpolyline();

    // Angles are in radians: the arc ends at a quarter turn, 1.5707963267948966, and the ellipse
    // at a full turn, 6.283185307179586. Attributes and attribute definitions start at height 2.5,
    // whereas plain text starts at 1.0.
    const DefaultCase cases[] = {
        {"arc end", arc.end_angle, 1.5707963267948966},
        {"arc radius", arc.radius, 1.0},
        {"circle radius", circle.radius, 1.0},
        {"circle normal z", circle.normal.z, 1.0},
        {"ellipse ratio", ellipse.ratio, 0.5},
        {"ellipse end", ellipse.end_parameter, 6.283185307179586},
        {"ellipse major x", ellipse.major_axis.x, 1.0},
        {"spline degree", static_cast<double>(spline.degree), 3},
        {"helix turns", helix.turns, 3.0},
        {"helix release", static_cast<double>(helix.major_release), 29},
        {"helix handedness", static_cast<double>(helix.handedness), 1},
        {"helix radius", helix.radius, 1.0},
        {"helix turn height", helix.turn_height, 1.0},
        {"helix axis z", helix.axis_vector.z, 1.0},
        {"helix spline degree", static_cast<double>(helix.spline->degree), 3},
        {"text height", text.text.height, 1.0},
        {"text width factor", text.text.width_factor, 1.0},
        {"mtext height", mtext.height, 1.0},
        {"mtext reference width", mtext.reference_width, 10.0},
        {"mtext background scale", mtext.frame->background_scale, 1.5},
        {"mtext attachment", static_cast<double>(mtext.attachment), 1},
        {"mtext drawing direction", static_cast<double>(mtext.drawing_direction), 1},
        {"mtext line spacing style", static_cast<double>(mtext.line_spacing_style), 1},
        {"mtext line spacing", mtext.line_spacing_factor, 1.0},
        {"attribute height", attribute.text.height, 2.5},
        {"attribute width factor", attribute.text.width_factor, 1.0},
        {"attdef height", definition.text.height, 2.5},
        {"shape size", shape.size, 1.0},
        {"shape x scale", shape.x_scale, 1.0},
        {"tolerance text height", tolerance.text_height, 0.18},
        {"tolerance gap", tolerance.gap, 0.09},
        {"tolerance direction x", tolerance.x_direction.x, 1.0},
        {"dimension attachment", static_cast<double>(dim.attachment), 5},
        {"dimension line spacing", dim.line_spacing_factor, 1.0},
        {"dimension insertion scale x", dim.insertion_scale[0], 1.0},
        {"dimension insertion scale y", dim.insertion_scale[1], 1.0},
        {"dimension insertion scale z", dim.insertion_scale[2], 1.0},
        {"hatch pattern scale", hatch.pattern_scale, 1.0},
        {"image display flags", static_cast<double>(image.display_flags), 5},
        {"image brightness", static_cast<double>(image.brightness), 50},
        {"image contrast", static_cast<double>(image.contrast), 50},
        {"image clip type", static_cast<double>(image.clip_boundary_type), 1},
        {"wipeout flags", static_cast<double>(wipeout.display_flags), 7},
        {"wipeout clipping", static_cast<double>(wipeout.clipping), 1},
        {"wipeout width", wipeout.width, 1.0},
        {"wipeout brightness", static_cast<double>(wipeout.brightness), 50},
        {"underlay flags", static_cast<double>(underlay.flags), 2},
        {"underlay contrast", static_cast<double>(underlay.contrast), 100},
        {"underlay scale", underlay.scale[2], 1.0},
        {"ole object type", static_cast<double>(ole.object_type), 2},
        {"ole upper left x", ole.upper_left.x, 1.0},
        {"ole data first corner y", ole.ole_data->first_corner.y, 1.0},
        {"viewport width", viewport.width, 297.0},
        {"viewport height", viewport.height, 210.0},
        {"viewport view height", viewport.view->view_height, 210.0},
        {"viewport zoom", static_cast<double>(viewport.view->circle_zoom_percent), 1000},
        {"viewport lens", viewport.view->lens_length, 50.0},
        {"viewport snap spacing", viewport.view->snap_spacing.x, 10.0},
        {"multileader arrow", ml.arrowhead_size, 0.18},
        {"multileader attribute width", ml.attribute_width, 0.18},
        {"multileader dogleg", ml.dogleg_length, 0.36},
        {"multileader scale", ml.overall_scale, 1.0},
        {"mleader context text height", ml.context->text_height, 0.18},
        {"mleader context arrow", ml.context->arrowhead_size, 0.18},
        {"mleader context landing gap", ml.context->landing_gap, 0.09},
        {"mleader context scale", ml.context->overall_scale, 1.0},
        {"leader text height", leader.text_height, 2.5},
        {"leader arrowhead", static_cast<double>(leader.has_arrowhead), 1},
        {"mline scale", mline.scale, 1.0},
        {"mline justification", static_cast<double>(mline.justification), 1},
        {"mesh version", static_cast<double>(mesh.version), 2},
        {"mesh blend crease", static_cast<double>(mesh.blend_crease), 1},
        {"polyface flags", static_cast<double>(polyface.flags), 64},
        {"polygon mesh flags", static_cast<double>(polygon.flags), 16},
        {"surface u isolines", static_cast<double>(new_surface(0).u_isolines), 4},
        {"surface v isolines", static_cast<double>(new_surface(6).v_isolines), 4},
        {"light intensity", light.intensity, 1.0},
        {"light type", static_cast<double>(light.light_type), 2},
        {"unknown last byte", static_cast<double>(unknown.dwg_code), 255},
        {"insert scale", insert.scale_y, 1.0},
        {"insert rows", static_cast<double>(insert.row_count), 1},
        {"insert columns", static_cast<double>(insert.column_count), 1},
        {"table row height", table.rows.at(0).height, 0.25},
        {"table column width", table.columns.at(0).width, 2.5},
        {"table direction", table.horizontal_direction.x, 1.0},
        {"table cell span", static_cast<double>(table.rows[0].cells.at(0).merged_width), 1},
        {"table cell block scale", table.rows[0].cells[0].block_scale, 1.0},
        {"drawing view scale", view.scale, 1.0},
        {"section line value", section.dwg_value, 1.0},
        {"lwpolyline normal", lw.normal.z, 1.0},
    };
    // The comparison is exact, without a tolerance, so a default changed in its last digit is
    // caught too.
    for (const DefaultCase& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;

    // Non-numeric defaults.
    EXPECT_EQ(text.text.style, "Standard");
    // No alignment point is different from one at the origin, so absence is tested and not a zero
    // value.
    EXPECT_FALSE(text.alignment_point.has_value());
    EXPECT_EQ(mtext.style, "Standard");
    EXPECT_EQ(dim.dimension_style, "Standard");
    EXPECT_TRUE(dim.block_name.empty());
    EXPECT_EQ(hatch.pattern_name, "SOLID");
    // Two opposite corners, not a full outline. For a width of 1.0 they run from -0.5 to 0.5, the
    // same half-unit shift that new_raster_image applies to its pixels.
    EXPECT_EQ(wipeout.clip_boundary, (std::vector<Point2>{{-0.5, -0.5}, {0.5, 0.5}}));
    // Position 0 is the sole status that starts on; the loop below checks that the remaining
    // fifteen are off.
    EXPECT_EQ(viewport.status[0], true);
    for (std::size_t i = 1; i < 16; ++i)
        EXPECT_FALSE(viewport.status[i]) << i;
    EXPECT_EQ(ml.context->block_matrix, matrix4_identity());
    EXPECT_EQ(light.color, EntityColor::index(7));
    // The curve inside a helix starts equal to a spline built on its own, so a change to the
    // spline defaults must reach both.
    EXPECT_EQ(helix.spline, default_spline());
    EXPECT_EQ(mline.style_name, "Standard");
    EXPECT_EQ(leader.dimension_style, "Standard");
    EXPECT_EQ(tolerance.dimension_style, "Standard");
    EXPECT_EQ(attribute.text.style, "Standard");
    // The opposite corner stays at the origin while the first corner has y at 1.0, so the default
    // frame is not collapsed to a point.
    EXPECT_EQ(ole.ole_data->opposite_corner, Point3{});
    EXPECT_EQ(unknown.type_name, "X");
    EXPECT_TRUE(default_modeler_geometry().acis.is_text);
    EXPECT_FALSE(default_modeler_geometry().acis.is_binary);
}

// --- helpers ---

TEST(EntityHelpers, RayOrXlineNormalisesDirection) {
    struct Case {
        Vector3 in;
        Vector3 out;
    };
    // The zero vector has no direction and must come back as zero. Dividing by its length would
    // give NaN, which fails EXPECT_NEAR.
    const Case cases[] = {
        {{0, 3, 4}, {0, 0.6, 0.8}},
        {{0, 0, 0}, {0, 0, 0}},
        {{2, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        const RayLine r = new_ray_or_xline({1, 2, 3}, c.in);
        EXPECT_EQ(r.base_point, (Point3{1, 2, 3}));
        // 0.6 and 0.8 have no exact binary form, so a tolerance of a few last digits allows for
        // how the division rounds.
        EXPECT_NEAR(r.direction.x, c.out.x, 1e-15);
        EXPECT_NEAR(r.direction.y, c.out.y, 1e-15);
        EXPECT_NEAR(r.direction.z, c.out.z, 1e-15);
    }
}

// Bits 1 to 16 set the first five flags in order and bit 128 sets the sixth. Bits 32 and 64 have
// no flag: 127 gives the same result as 31.
TEST(EntityHelpers, AttributeFlagsFromBits) {
    struct Case {
        std::uint32_t bits;
        AttributeFlags flags;
    };
    const Case cases[] = {
        {1, {true, false, false, false, false, false}},
        {31, {true, true, true, true, true, false}},
        {128, {false, false, false, false, false, true}},
        {127, {true, true, true, true, true, false}},
        {0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(attribute_flags_from_bits(c.bits), c.flags) << c.bits;
    Attribute a = new_attribute("T", "V");
    // 129 is 128 + 1, so the first flag and flag_128 are set and those between stay off. This also
    // covers the copy from the flags struct into the attribute's own fields.
    set_attribute_flags(a, attribute_flags_from_bits(129));
    EXPECT_TRUE(a.invisible);
    EXPECT_TRUE(a.flag_128);
    EXPECT_FALSE(a.constant);
}

// Positions in the status are the flag bits moved up by one, with the top bit wrapping round to 0.
// So 0x8000 (bit 15) sets position 0, 0x0002 (bit 1) sets 2, and 0x4000 (bit 14) sets 15.
TEST(EntityHelpers, ViewportFlagBits) {
    struct Case {
        std::uint16_t flags;
        // Status positions expected to be on, not bit numbers of the flags value.
        std::vector<std::size_t> set;
    };
    const Case cases[] = {
        {0x8001, {0, 1}}, {0x0000, {}}, {0x8000, {0}}, {0x4000, {15}}, {0x0002, {2}},
    };
    for (const Case& c : cases) {
        const ViewportStatus status = viewport_flag_bits(c.flags);
        // All sixteen positions are compared, so a bit that sets an extra position fails as well
        // as one that sets the wrong position.
        for (std::size_t i = 0; i < 16; ++i) {
            const bool expected = std::find(c.set.begin(), c.set.end(), i) != c.set.end();
            EXPECT_EQ(status[i], expected) << std::hex << c.flags << " bit " << i;
        }
    }
}

// A grid that is too large comes back with neither rows nor columns, but its insertion point is
// still set. Below the limit both counts are kept, even when one of them is zero.
TEST(EntityHelpers, TableGrid) {
    struct Case {
        std::uint32_t rows;
        std::uint32_t columns;
        std::size_t expected_rows;
        std::size_t expected_columns;
    };
    // 1000 x 1000 makes 1,000,000 cells and is accepted; 1001 x 1000 makes 1,001,000 and is
    // refused. 2,000,000 x 0 has no cells but is refused as well, so the row count needs a bound
    // of its own. For 0xFFFFFFFF x 0xFFFFFFFF a 32-bit product would wrap to 1 and slip under the
    // limit, so the size must be computed in a wider type or tested another way.
    const Case cases[] = {
        {3, 2, 3, 2},       {0, 5, 0, 5},         {4, 0, 4, 0},       {1000, 1000, 1000, 1000},
        {1001, 1000, 0, 0}, {65535, 65535, 0, 0}, {2000000, 0, 0, 0}, {0xFFFFFFFFU, 0xFFFFFFFFU, 0, 0},
    };
    for (const Case& c : cases) {
        const Table t = new_table_grid({1, 2, 3}, c.rows, c.columns);
        EXPECT_EQ(t.rows.size(), c.expected_rows) << c.rows << "x" << c.columns;
        EXPECT_EQ(t.columns.size(), c.expected_columns) << c.rows << "x" << c.columns;
        EXPECT_EQ(t.insertion, (Point3{1, 2, 3}));
        for (const TableRow& row : t.rows) {
            // With 4 rows and 0 columns this expects four rows without cells. ASSERT ends the test
            // at the first mismatch, where a large grid would otherwise repeat the failure for up
            // to a thousand rows.
            ASSERT_EQ(row.cells.size(), c.expected_columns);
            EXPECT_EQ(row.height, 0.25);
        }
        for (const TableColumn& column : t.columns) {
            EXPECT_TRUE(column.name.empty());
            EXPECT_EQ(column.width, 2.5);
        }
    }
    // Copied by value because the table is a temporary that is gone after this statement; a
    // reference to its cell would dangle.
    const TableCell cell = new_table_grid({}, 1, 1).rows[0].cells[0];
    // A span of 1 means the cell covers just itself, so an unmerged cell holds 1 and not 0 in both
    // directions.
    EXPECT_EQ(cell.merged_width, 1U);
    EXPECT_EQ(cell.merged_height, 1U);
    EXPECT_EQ(cell.cell_type, 1);
    EXPECT_TRUE(cell.contents.empty());
    EXPECT_FALSE(cell.override_style.has_value());
}

// The points are the 3-4-5 triangle, so the distance is exactly 5.0 and can be compared without a
// tolerance. Swapping the arguments would not change the measurement, which is why the stored
// points are checked too.
TEST(EntityHelpers, DimensionConstructors) {
    const Point3 p{3, 4, 0};
    const Point3 q{0, 0, 0};
    const AlignedDimension aligned = new_aligned_dimension(p, q);
    // dimension_type is not the DimensionKind value: aligned is type 1 but kind 0, and linear is
    // type 0 but kind 1.
    EXPECT_EQ(aligned.base.dimension_type, 1);
    EXPECT_EQ(aligned.base.measurement, 5.0);
    EXPECT_EQ(aligned.first_point, p);
    EXPECT_EQ(aligned.second_point, q);
    // The constructor takes just the two measured points; the definition point stays at the origin
    // until a caller sets it.
    EXPECT_EQ(aligned.definition_point, Point3{});
    EXPECT_EQ(aligned.extension_line_rotation, 0.0);

    const LinearDimension linear = new_linear_dimension(p, q);
    EXPECT_EQ(linear.base.dimension_type, 0);
    EXPECT_EQ(linear.base.measurement, 5.0);
    EXPECT_EQ(linear.first_point, p);
    EXPECT_EQ(linear.second_point, q);
    EXPECT_EQ(linear.rotation, 0.0);

    const RadiusDimension radius = new_radius_dimension(p, q);
    EXPECT_EQ(radius.base.dimension_type, 4);
    EXPECT_EQ(radius.base.measurement, 5.0);
    // The second argument becomes the center and the first the point on the curve.
    EXPECT_EQ(radius.center, q);
    EXPECT_EQ(radius.chord_point, p);
    EXPECT_EQ(radius.leader_length, 0.0);

    const DiameterDimension diameter = new_diameter_dimension(p, q);
    EXPECT_EQ(diameter.base.dimension_type, 3);
    // Twice the 5.0 between the two arguments, unlike the three constructors above, which store
    // the distance itself.
    EXPECT_EQ(diameter.base.measurement, 10.0);
    EXPECT_EQ(diameter.far_chord_point, q);
    EXPECT_EQ(diameter.chord_point, p);

    // The type number is stored as given, while the other defaults, such as attachment 5, do not
    // depend on it.
    const DimensionBase base = new_dimension(9);
    EXPECT_EQ(base.dimension_type, 9);
    EXPECT_EQ(base.attachment, 5);
}

TEST(EntityHelpers, RasterImageAndUnderlay) {
    const RasterImage image = new_raster_image("a.png", {1, 2, 0}, 640, 480);
    // The boundary runs from half a pixel before the first to half a pixel before the size: 640 -
    // 0.5 = 639.5 and 480 - 0.5 = 479.5. It therefore spans the full 640 by 480, with whole
    // numbers falling on pixel centres.
    EXPECT_EQ(image.clip_boundary, (std::vector<Point2>{{-0.5, -0.5}, {639.5, 479.5}}));
    EXPECT_EQ(image.clip_boundary_type, 1);
    EXPECT_EQ(image.file_path, "a.png");
    EXPECT_EQ(image.insertion, (Point3{1, 2, 0}));
    EXPECT_EQ(image.width, 640.0);
    EXPECT_EQ(image.height, 480.0);

    // Indexed by the underlay kind, so the order is part of the check: 0 is PDF, 1 is DWF and 2 is
    // DGN.
    const char* names[] = {"PDFUNDERLAY", "DWFUNDERLAY", "DGNUNDERLAY"};
    for (std::uint8_t kind = 0; kind < 3; ++kind) {
        const Underlay u = new_underlay(kind);
        EXPECT_EQ(u.underlay_kind, kind);
        EXPECT_EQ(entity_dxf_name(Entity{u}), names[kind]);
    }
}

// The name becomes MINSERT when either count exceeds one or when is_minsert is set. The last row
// shows that the flag is enough by itself with a 1 x 1 grid.
TEST(EntityHelpers, InsertDxfName) {
    struct Case {
        std::uint16_t columns;
        std::uint16_t rows;
        bool is_minsert;
        const char* name;
    };
    const Case cases[] = {
        {1, 1, false, "INSERT"},
        {3, 2, false, "MINSERT"},
        {1, 2, false, "MINSERT"},
        {1, 1, true, "MINSERT"},
    };
    for (const Case& c : cases) {
        // A new insert for each row, so counts and flags from one case do not carry over to the
        // next.
        Insert insert = new_insert("B", {});
        insert.column_count = c.columns;
        insert.row_count = c.rows;
        insert.is_minsert = c.is_minsert;
        EXPECT_EQ(entity_dxf_name(Entity{insert}), c.name);
    }
}

// Checks two mappings in turn, from a class name to a kind number and from a kind number to the
// parameter alternative that new_surface creates.
TEST(EntityHelpers, SurfaceKinds) {
    struct NameCase {
        const char* name;
        std::uint8_t kind;
    };
    // Letter case is ignored, but the whole name must match: "PLANESURFACES" with its extra letter
    // gives 0, as do the empty name and the plain "SURFACE".
    const NameCase names[] = {
        {"extrudedsurface", 2}, {"SURFACE", 0},       {"PLANESURFACES", 0},
        {"PlaneSurface", 1},    {"LOFTEDSURFACE", 3}, {"REVOLVEDSURFACE", 4},
        {"SWEPTSURFACE", 5},    {"NURBSURFACE", 6},   {"", 0},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(surface_kind_from_name(c.name), c.kind) << c.name;

    // Hides the KindCase of the enclosing namespace within this test.
    struct KindCase {
        std::uint8_t kind;
        std::size_t variant;
    };
    // Kinds 0 to 6 select the alternative with the same index. From 7 up the parameters fall back
    // to alternative 0.
    const KindCase kinds[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                              {5, 5}, {6, 6}, {7, 0}, {9, 0}, {255, 0}};
    for (const KindCase& c : kinds) {
        const Surface s = new_surface(c.kind);
        // The number is kept even when it is unknown: kind 255 is stored as 255 although its
        // parameters are those of alternative 0. Code that chooses by surface_kind cannot assume a
        // matching alternative.
        EXPECT_EQ(s.surface_kind, c.kind);
        EXPECT_EQ(s.parameters->index(), c.variant) << static_cast<int>(c.kind);
    }
    // The loop compares indexes alone; this ties index 3 to an actual parameter type.
    EXPECT_TRUE(std::holds_alternative<LoftedSurfaceParameters>(*new_surface(3).parameters));
}

// One input goes through three collectors that keep different parts of it. The three vertices are
// set up so that a field given, a field left at its default and a field out of range for the
// target can each be told apart.
TEST(EntityHelpers, VertexCollectors) {
    std::vector<CollectedVertex> input(3);
    input[0].layer = "L1";
    input[0].location = {1, 2, 3};
    input[0].handle = 0x41;
    // Has a bit above the low byte on purpose: the 2D collector returns 0x20, while the 3D and
    // mesh collectors return the full 0x1020.
    input[0].flags = 0x1020;
    input[0].bulge = 0.5;
    // The flag tells a width that was given from one that was not. Vertex 1 keeps its own 5, and
    // the other two take the polyline's default.
    input[1].has_start_width = true;
    input[1].start_width = 5;
    input[1].location = {4, 5, 6};
    input[1].flags = 32;
    input[2].tangent_direction = 1.25;
    // Compared with the input at the end to show that none of the collectors altered it.
    const std::vector<CollectedVertex> copy = input;

    const auto v2 = collect_polyline_2d_vertices(input, 1.0, 2.0);
    ASSERT_EQ(v2.size(), 3U);
    // The default start width 1.0 fills vertices 0 and 2. No vertex gives an end width, so the
    // default 2.0 is expected throughout.
    const double starts[] = {1, 5, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(v2[i].start_width, starts[i]) << i;
        EXPECT_EQ(v2[i].end_width, 2.0) << i;
        EXPECT_EQ(v2[i].id, 0U);
    }
    EXPECT_EQ(v2[0].flags, 0x20);
    EXPECT_EQ(v2[0].bulge, 0.5);
    EXPECT_EQ(v2[0].location, (Point3{1, 2, 3}));
    EXPECT_EQ(v2[2].tangent_direction, 1.25);

    const auto v3 = collect_polyline_3d_vertices(input);
    ASSERT_EQ(v3.size(), 3U);
    EXPECT_EQ(v3[0].layer, "L1");
    EXPECT_EQ(v3[0].handle, 0x41U);
    EXPECT_EQ(v3[0].location, (Point3{1, 2, 3}));
    EXPECT_EQ(v3[0].flags, 0x1020);
    EXPECT_EQ(v3[1].flags, 32);

    const auto mesh = collect_polygon_mesh_vertices(input);
    ASSERT_EQ(mesh.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        // Vertex 0 carried layer "L1" and handle 0x41, yet the mesh vertex has a plain common
        // record: this collector drops them, whereas the 3D one keeps both.
        EXPECT_EQ(mesh[i].common, EntityCommon{});
        EXPECT_EQ(mesh[i].location, input[i].location);
        EXPECT_EQ(mesh[i].flags, input[i].flags);
    }
    EXPECT_EQ(input, copy);
    EXPECT_TRUE(collect_polyline_2d_vertices({}, 1, 2).empty());
}

// --- colours, weights, transparency ---

TEST(EntityCommonValues, ColorFromAci) {
    struct Case {
        std::int16_t n;
        EntityColor color;
    };
    // 0, 256 and 257 have meanings of their own. Negative numbers lose their sign and are capped,
    // so -7 gives 7 and -300 gives 255, while positive numbers above 257 give 7. For -32768 the
    // positive value does not fit in 16 bits, so the sign must be removed in a wider type.
    const Case cases[] = {
        {0, EntityColor::by_block()},    {1, EntityColor::index(1)},      {255, EntityColor::index(255)},
        {256, EntityColor::by_layer()},  {257, EntityColor::by_entity()}, {-7, EntityColor::index(7)},
        {-300, EntityColor::index(255)}, {300, EntityColor::index(7)},    {-32768, EntityColor::index(255)},
        {32767, EntityColor::index(7)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(color_from_aci(c.n), c.color) << c.n;
    // Narrowing to 16 bits before applying the rule would swap these two results: -100000 would
    // wrap to 31072 and give 7, and 100000 would wrap to -31072 and give 255.
    EXPECT_EQ(color_from_aci_wide(-100000), EntityColor::index(255));
    EXPECT_EQ(color_from_aci_wide(100000), EntityColor::index(7));
    // The top byte 0xFF is ignored; the lower three are red, green and blue in that order.
    EXPECT_EQ(color_from_true_color(0xFF102030U), EntityColor::rgb(0x10, 0x20, 0x30));
}

TEST(EntityCommonValues, LineWeightsAndTransparency) {
    EXPECT_EQ(line_weight_from_group_370(-1).kind, LineWeightKind::ByLayer);
    EXPECT_EQ(line_weight_from_group_370(-2).kind, LineWeightKind::ByBlock);
    // The default weight keeps its code -3 as the value, so it can be turned back into the same
    // group value later.
    EXPECT_EQ(line_weight_from_group_370(-3), (LineWeight{LineWeightKind::Default, -3}));
    EXPECT_EQ(line_weight_from_group_370(25), (LineWeight{LineWeightKind::Value, 25}));
    // The 24 weights in index order, in hundredths of a millimetre. The steps are uneven, so an
    // index has to be looked up and cannot be computed: index 7 is 25 and index 23 is 211.
    const std::int16_t table[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                  53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    for (std::uint32_t i = 0; i < 24; ++i)
        EXPECT_EQ(line_weight_from_dwg_index(i), (LineWeight{LineWeightKind::Value, table[i]})) << i;
    const struct {
        std::uint32_t index;
        LineWeightKind kind;
    } others[] = {{24, LineWeightKind::Default}, {27, LineWeightKind::Default}, {28, LineWeightKind::ByLayer},
                  {29, LineWeightKind::ByLayer}, {30, LineWeightKind::ByBlock}, {31, LineWeightKind::Default},
                  {40, LineWeightKind::Default}};
    for (const auto& c : others)
        EXPECT_EQ(line_weight_from_dwg_index(c.index).kind, c.kind) << c.index;
    // Back to the DXF group 370 value, as the header keeps a DWG file's current line weight.
    const struct {
        std::uint32_t index;
        std::int16_t group_370;
    } codes[] = {{0, 0}, {7, 25}, {23, 211}, {27, -3}, {28, -1}, {29, -1}, {30, -2}, {31, -3}};
    for (const auto& c : codes)
        EXPECT_EQ(group_370_from_line_weight(line_weight_from_dwg_index(c.index)), c.group_370) << c.index;
    // In this direction nothing is lost: the three negative codes and real weights come back
    // unchanged.
    for (const std::int16_t n : {-1, -2, -3, 0, 25, 211})
        EXPECT_EQ(group_370_from_line_weight(line_weight_from_group_370(n)), n) << n;

    // The top byte must be 0x02 for the value to count, and the low byte is an opacity. So
    // 0x02000080 gives 255 - 128 = 127, whereas 0x00 and 0x03 in the top byte give 0, which is
    // fully opaque.
    EXPECT_EQ(transparency_from_group_440(0x02000080U), 127);
    EXPECT_EQ(transparency_from_group_440(0x00000080U), 0);
    EXPECT_EQ(transparency_from_group_440(0x03000080U), 0);
    EXPECT_EQ(transparency_from_group_440(0x020000FFU), 0);
    // Opacity 0 becomes the largest transparency, 255.
    EXPECT_EQ(transparency_from_group_440(0x02000000U), 255);
}

TEST(EntityCommonValues, VisualStyleHandlesDropTheFourth) {
    EntityCommon c;
    // Index 3 with handle 0x13 has no slot to go to. The checks below show that it did not
    // overwrite one of the first three.
    for (std::size_t i = 0; i < 4; ++i)
        set_visual_style_handle(c, i, 0x10 + i);
    EXPECT_EQ(c.extras->rare->visual_style_handle, Handle{0x10});
    EXPECT_EQ(c.extras->rare->face_visual_style_handle, Handle{0x11});
    EXPECT_EQ(c.extras->rare->edge_visual_style_handle, Handle{0x12});
}

// --- deep copies ---

TEST(EntityCopies, CopiesAreIndependent) {
    // INSERT with attributes.
    Insert insert = new_insert("B", {});
    // The same steps repeat for each kind in this test: build a value, put it in an entity, copy
    // the entity, change something deep inside the copy, then check that the first entity still
    // holds the old value.
    insert.attributes.push_back(new_attribute("A", "1"));
    insert.attributes.push_back(new_attribute("B", "2"));
    Entity e_insert{insert};
    Entity c_insert = e_insert;
    // Reaches through the union, the attribute list and the text record, so sharing at any of
    // these levels would show up in the original.
    std::get<Insert>(c_insert).attributes[0].text.value = "changed";
    std::get<Insert>(c_insert).attributes[1].common.layer = "L";
    EXPECT_EQ(std::get<Insert>(e_insert).attributes[0].text.value, "1");
    EXPECT_EQ(std::get<Insert>(e_insert).attributes[1].common.layer, "0");

    // Hatch with every edge form.
    Hatch hatch = default_hatch();
    HatchBoundaryPath path;
    // The position of each edge matters: the edits below fetch 0 as a line, 3 as a polyline and 4
    // as a spline, and std::get throws if another form sits there.
    path.edges = {HatchLineEdge{{0, 0}, {1, 0}}, HatchArcEdge{{0, 0}, 1, 0, 1, true},
                  HatchEllipseEdge{{0, 0}, {1, 0}, 0.5, 0, 1, true},
                  HatchPolylineEdge{{{0, 0, 0}, {1, 1, 0.5}}, true},
                  HatchSplineEdge{{0, 0, 1, 1}, {{0, 0, 1}, {1, 1, 1}}, {{0, 0}}, {}, {}, 1, false, false}};
    hatch.boundary_paths.push_back(path);
    Entity e_hatch{hatch};
    Entity c_hatch = e_hatch;
    // A reference into the copy, so the three edits that follow change c_hatch itself.
    auto& edges = std::get<Hatch>(c_hatch).boundary_paths[0].edges;
    std::get<HatchPolylineEdge>(edges[3]).vertices[1].bulge = 9;
    std::get<HatchSplineEdge>(edges[4]).knots.push_back(2);
    std::get<HatchLineEdge>(edges[0]).end.x = 7;
    // The local `hatch` was copied into the entity and not touched since, so it serves as the
    // expected value for the whole structure.
    EXPECT_EQ(std::get<Hatch>(e_hatch), hatch);
    // Shows that the edits took effect; without it the check above could pass because nothing had
    // been changed.
    EXPECT_NE(std::get<Hatch>(c_hatch), hatch);

    // Helix.
    Entity e_helix{default_helix()};
    Entity c_helix = e_helix;
    // The spline is reached through an arrow. If copying the helix copied just a pointer, the new
    // control point would also appear in the original.
    std::get<Helix>(c_helix).spline->control_points.push_back({1, 2, 3});
    EXPECT_TRUE(std::get<Helix>(e_helix).spline->control_points.empty());

    // Mesh.
    Mesh mesh = default_mesh();
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.faces = {{0, 1, 2}};
    // The first member is the crease, absent here, followed by the two vertex indexes. Setting a
    // crease on the copy below must leave the original edge without one.
    mesh.edges = {{std::nullopt, 0, 1}};
    Entity e_mesh{mesh};
    Entity c_mesh = e_mesh;
    std::get<Mesh>(c_mesh).faces[0][0] = 2;
    std::get<Mesh>(c_mesh).edges[0].crease = 1.0;
    EXPECT_EQ(std::get<Mesh>(e_mesh), mesh);

    // Multileader with roots.
    MultiLeader ml = default_multileader();
    MLeaderRoot root;
    MLeaderLine line;
    line.vertices = {{0, 0, 0}, {1, 1, 0}};
    // The line is copied into the root here and the root into the context below, so both must be
    // complete before they are pushed.
    root.lines.push_back(line);
    ml.context->roots.push_back(root);
    Entity e_ml{ml};
    Entity c_ml = e_ml;
    // Changes a coordinate four lists and records down, behind the context, which is itself
    // reached through an arrow.
    std::get<MultiLeader>(c_ml).context->roots[0].lines[0].vertices[1].x = 5;
    EXPECT_EQ(std::get<MultiLeader>(e_ml).context->roots[0].lines[0].vertices[1].x, 1.0);

    // Extended entity.
    Entity e_ext{new_extended_entity(CameraEntity{{{1, 1, 1}}, {{2, 2, 2}}})};
    Entity c_ext = e_ext;
    // Two unions are opened in turn, the entity and then its extended data, and the copy must be
    // deep through both.
    std::get<CameraEntity>(std::get<ExtendedEntity>(c_ext).data).view_points[0].x = 9;
    EXPECT_EQ(std::get<CameraEntity>(std::get<ExtendedEntity>(e_ext).data).view_points[0].x, 1.0);
    EXPECT_EQ(std::get<ExtendedEntity>(e_ext).nested_kind(), 0U);
    // A grip entity takes its nested kind from the grip kind it holds, here XYGripEntity with 13,
    // and not from its C++ type alone.
    EXPECT_EQ(new_extended_entity(ParameterGripEntity{ParameterGripKind::XYGripEntity, {}}).nested_kind(),
              13U);
    // The class data form takes its nested kind from the template argument.
    EXPECT_EQ(new_extended_entity(ExtendedClassData<58>{}).nested_kind(), 58U);

    // A surface nesting a curve and a second body, and ACIS text shared until replaced.
    Surface surface = new_surface(2);
    // Kind 2 is what makes the extruded parameters the active alternative; with another kind this
    // std::get would throw. The profile holds a complete circle with the default radius 1.0.
    std::get<ExtrudedSurfaceParameters>(*surface.parameters).profile.value = default_circle();
    surface.acis.sat_text.assign("body\n");
    surface.acis.second_body.emplace(AcisBody{});
    Entity e_surface{surface};
    Entity c_surface = e_surface;
    auto& profile = std::get<ExtrudedSurfaceParameters>(*std::get<Surface>(c_surface).parameters).profile;
    std::get<Circle>(profile.value).radius = 4;
    EXPECT_EQ(std::get<Circle>(
                  std::get<ExtrudedSurfaceParameters>(*std::get<Surface>(e_surface).parameters).profile.value)
                  .radius,
              1.0);
    AcisBody& copied_acis = std::get<Surface>(c_surface).acis;
    // Copying leaves both bodies on the same text storage. This must be checked before the assign
    // below, which ends the sharing.
    EXPECT_TRUE(copied_acis.sat_text.shares_with(std::get<Surface>(e_surface).acis.sat_text));
    // Assigning gives the copy new text and leaves the shared one alone, so the original still
    // reads "body\n". An edit in place would change both.
    copied_acis.sat_text.assign("other\n");
    // The second body is not shared like the text: setting a flag in the copy's body must not show
    // in the original's.
    copied_acis.second_body->is_binary = true;
    EXPECT_EQ(*std::get<Surface>(e_surface).acis.sat_text, "body\n");
    EXPECT_FALSE(std::get<Surface>(e_surface).acis.second_body->is_binary);
    // Equality has to see into the nested parameters, text and second body, where the two entities
    // now differ.
    EXPECT_NE(e_surface, c_surface);
}

}  // namespace
}  // namespace cad
