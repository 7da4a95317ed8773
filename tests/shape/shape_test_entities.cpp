/*
 * Builds sample CAD entities whose fields are filled from a running number source, so that a test
 * can tell when a field was lost, swapped or left behind. The source is passed by reference
 * through the helpers, and a draw added anywhere shifts the values of everything built after it.
 * The main list is built first, in an order that callers may index by kind. Two further functions
 * take such a list by value, append dimensions or axis-aligned twins at its end and hand it back,
 * so the positions of the earlier entries stay the same. Fixed literals stand where a drawn number
 * would break a range or an index.
 */
#include "tests/shape/shape_test_entities.h"

namespace cad::test {

namespace {

ModelerWire wire(DistinctValues& v) {
    ModelerWire w;
    w.points = {v.point(), v.point(), v.point()};
    w.translation = v.vector();
    w.x_axis = v.vector();
    return w;
}

// Works for any type with this set of members; here these are Solid3D, Region, Body and Surface.
// `details` is dereferenced without a check, so the caller must pass an object that already has
// it.
template <class M>
void fill_modeler(M& m, DistinctValues& v) {
    m.common = v.common();
    m.details->identifier = v.text();
    // Fixed text, not a drawn value, because the body transform parses it. A `v.text()` such as
    // "t5" would not have the form of a record.
    m.acis.sat_text.assign("body $-1 -1 $-1 $1 $-1 $-1 #\n");
    m.acis.cached_geometry = {v.point()};
    m.wires = {wire(v), wire(v)};
    // The silhouette is filled completely before it goes into the list, because the braced list
    // copies it. It has a wire of its own, so nested wires are covered as well as the two at the
    // top level.
    ModelerSilhouette s;
    s.target = v.point();
    s.direction_from_target = v.vector();
    s.up_direction = v.vector();
    s.wires = {wire(v)};
    m.silhouettes = {s};
    m.reference_point = v.point();
}

// Used for the attributes inside an insert and for the attribute that stands alone as an entity.
// Position, size and normal live in the embedded `text`, while the alignment point belongs to the
// attribute itself, so code that moves the one can miss the other.
Attribute attribute(DistinctValues& v) {
    Attribute a = new_attribute(v.text(), v.text());
    a.common = v.common();
    a.text.insertion = v.point();
    a.alignment_point = v.point();
    a.text.height = v.number();
    a.text.rotation = v.number();
    a.text.width_factor = v.number();
    a.text.normal = v.tilted_normal();
    return a;
}

}  // namespace

// Fills the part shared by all dimensions first and the part of the given kind second, both from
// the same source. No point of the result repeats another, and a mix-up between the shared and the
// special points becomes visible.
Dimension distinct_dimension(DimensionKind kind, DistinctValues& v) {
    Dimension d = new_dimension_of_kind(kind);
    DimensionBase& base = d.base();
    base.common = v.common();
    base.definition_point = v.point();
    base.text_midpoint = v.point();
    base.clone_insertion_point = v.point();
    base.normal = v.tilted_normal();
    base.text = v.text();
    base.measurement = v.number();
    // The type held by `*d.kind` was chosen by `new_dimension_of_kind`, so the branch taken here
    // follows from `kind` without a second switch that could get out of step.
    std::visit(
        [&v](auto& k) {
            using K = std::remove_cvref_t<decltype(k)>;
            // Both kinds have these four members, so one branch serves them. The types must match
            // exactly: a new kind derived from one of them would not enter here.
            if constexpr (std::is_same_v<K, AlignedDimension> || std::is_same_v<K, LinearDimension>) {
                k.first_point = v.point();
                k.second_point = v.point();
                k.definition_point = v.point();
                k.extension_line_rotation = v.number();
            } else if constexpr (std::is_same_v<K, RadiusDimension>) {
                k.center = v.point();
                k.chord_point = v.point();
                k.leader_length = v.number();
            } else if constexpr (std::is_same_v<K, DiameterDimension>) {
                k.far_chord_point = v.point();
                k.chord_point = v.point();
                k.leader_length = v.number();
            } else if constexpr (std::is_same_v<K, Angular2LineDimension>) {
                k.arc_point = v.point();
                k.first_line_start = v.point();
                k.first_line_end = v.point();
                k.second_line_start = v.point();
            } else if constexpr (std::is_same_v<K, Angular3PointDimension>) {
                k.first_point = v.point();
                k.second_point = v.point();
                k.vertex = v.point();
            } else if constexpr (std::is_same_v<K, OrdinateDimension>) {
                k.feature_point = v.point();
                k.leader_end = v.point();
                // A flag has no distinct value to draw, so it is set to a constant.
                k.x_type = true;
            } else if constexpr (std::is_same_v<K, ArcDimension>) {
                k.first_point = v.point();
                k.second_point = v.point();
                k.arc_center = v.point();
                k.leader_point_1 = v.point();
                k.leader_point_2 = v.point();
                k.arc_start_parameter = v.number();
                k.arc_end_parameter = v.number();
            } else {
                // Reached by elimination: eight of the nine kinds are named above, which leaves
                // the large radial one. A new kind without these members fails to compile here,
                // and one that happens to have them all would be filled silently.
                k.center = v.point();
                k.chord_point = v.point();
                k.override_center = v.point();
                k.jog_point = v.point();
                k.jog_angle = v.number();
            }
        },
        *d.kind);
    return d;
}

// Each entity is filled and then copied into the list, so a field set after its `emplace_back`
// would not arrive. The order is part of the contract, since tests use an EntityKind value as an
// index: a new kind has to be inserted at its place in the union, not simply at the end.
std::vector<Entity> one_entity_of_each_kind() {
    DistinctValues v;
    std::vector<Entity> out;

    Point point = default_point();
    // The first draws show the pattern. The common part takes six numbers, 1.25 to 7.5, giving
    // handle 5 and layer "t10". The location is then (8.75, 10, 11.25), the thickness 12.5, and
    // the normal is scaled by 13.75 to (4.125, -6.875, 11).
    point.common = v.common();
    point.location = v.point();
    point.thickness = v.number();
    point.normal = v.tilted_normal();
    out.emplace_back(point);

    Line line = default_line();
    line.common = v.common();
    line.start = v.point();
    line.end = v.point();
    line.normal = v.tilted_normal();
    out.emplace_back(line);

    Circle circle = default_circle();
    circle.common = v.common();
    circle.center = v.point();
    circle.radius = v.number();
    circle.normal = v.tilted_normal();
    out.emplace_back(circle);

    Arc arc = default_arc();
    arc.common = v.common();
    arc.center = v.point();
    arc.radius = v.number();
    arc.start_angle = v.number();
    arc.end_angle = v.number();
    arc.normal = v.tilted_normal();
    out.emplace_back(arc);

    Ellipse ellipse = default_ellipse();
    ellipse.common = v.common();
    ellipse.center = v.point();
    ellipse.major_axis = v.vector();
    // The source starts at 1.25 and only grows, so a drawn ratio would make the minor axis longer
    // than the major one. A constant below 1 keeps the ellipse valid.
    ellipse.ratio = 0.25;
    ellipse.normal = v.tilted_normal();
    out.emplace_back(ellipse);

    Polyline polyline = default_polyline();
    polyline.common = v.common();
    polyline.vertices = {{v.point(), v.number()}, {v.point(), v.number()}};
    out.emplace_back(polyline);

    Polyline2D polyline_2d = default_polyline_2d();
    polyline_2d.common = v.common();
    for (int i = 0; i < 3; ++i) {
        Polyline2DVertex vertex;
        vertex.location = v.point();
        vertex.bulge = v.number();
        vertex.start_width = v.number();
        polyline_2d.vertices.push_back(vertex);
    }
    polyline_2d.elevation = v.number();
    polyline_2d.normal = v.tilted_normal();
    out.emplace_back(polyline_2d);

    Polyline3D polyline_3d = default_polyline_3d();
    polyline_3d.common = v.common();
    polyline_3d.vertices = {{"a", 1, v.point(), 0}, {"b", 2, v.point(), 0}};
    polyline_3d.dwg_point = v.point();
    polyline_3d.dwg_normal = v.tilted_normal();
    out.emplace_back(polyline_3d);

    LwPolyline lw = default_lwpolyline();
    lw.common = v.common();
    // Values in a braced list are evaluated from left to right, so the order of the draws is fixed
    // here. That does not hold for arguments in a function call, such as those of `new_solid`
    // below: there the values are distinct too, but which argument gets which is up to the
    // compiler.
    lw.vertices = {{v.number(), v.number(), v.number(), v.number(), v.number(), 1},
                   {v.number(), v.number(), v.number(), v.number(), v.number(), 2}};
    lw.elevation = v.number();
    lw.normal = v.tilted_normal();
    out.emplace_back(lw);

    Text text = default_text();
    text.common = v.common();
    text.alignment_point = v.point();
    // The string is a constant, while the two points around it are drawn separately, so a
    // transform that moves the insertion but forgets the alignment point shows.
    text.text.value = "AB";
    text.text.insertion = v.point();
    text.text.height = v.number();
    text.text.normal = v.tilted_normal();
    out.emplace_back(text);

    MText mtext = default_mtext();
    mtext.common = v.common();
    mtext.frame->defined_height = v.number();
    mtext.insertion = v.point();
    mtext.normal = v.tilted_normal();
    mtext.reference_width = v.number();
    out.emplace_back(mtext);

    Spline spline = default_spline();
    spline.common = v.common();
    spline.control_points = {v.point(), v.point(), v.point(), v.point()};
    spline.fit_points = {v.point(), v.point()};
    // Knots must not decrease and have to match the control points in number, so they are written
    // out. For a cubic curve, 4 points + degree 3 + 1 = 8 knots, with the ends repeated four
    // times.
    spline.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    spline.start_tangent = v.vector();
    spline.normal = v.tilted_normal();
    out.emplace_back(spline);

    Helix helix = default_helix();
    helix.common = v.common();
    // The curve is reached through `spline`, which is dereferenced unchecked: `default_helix` has
    // to supply it. The same holds for the frame of the multiline text above and the view of the
    // viewport below.
    helix.spline->control_points = {v.point(), v.point()};
    helix.spline->fit_points = {v.point()};
    helix.axis_base_point = v.point();
    helix.start_point = v.point();
    helix.axis_vector = v.vector();
    out.emplace_back(helix);

    out.emplace_back(distinct_dimension(DimensionKind::Aligned, v));

    Hatch hatch = default_hatch();
    hatch.common = v.common();
    HatchBoundaryPath path;
    // The boundary gets one edge of each of five types, and their order matters:
    // `populated_entities` in the transform coverage test fetches the spline edge by index 4,
    // behind line, arc, ellipse and polyline.
    path.edges.push_back(HatchLineEdge{v.plan_point(), v.plan_point()});
    path.edges.push_back(HatchArcEdge{v.plan_point(), v.number(), v.number(), v.number(), true});
    path.edges.push_back(
        HatchEllipseEdge{v.plan_point(), v.plan_point(), 0.5, v.number(), v.number(), false});
    // The first vertex has a third value other than zero and the last has zero, so both cases
    // occur within one edge.
    path.edges.push_back(
        HatchPolylineEdge{{{v.number(), v.number(), v.number()}, {v.number(), v.number(), 0}}, true});
    HatchSplineEdge spline_edge;
    spline_edge.control_points = {{v.number(), v.number(), 1}, {v.number(), v.number(), 2}};
    spline_edge.fit_points = {v.plan_point()};
    spline_edge.start_tangent = v.plan_point();
    spline_edge.knots = {0, 0, 1, 1};
    path.edges.push_back(spline_edge);
    hatch.boundary_paths = {path};
    hatch.seed_points = {v.plan_point(), v.plan_point()};
    HatchPatternLine pattern;
    pattern.base_point = v.plan_point();
    pattern.offset = v.plan_point();
    hatch.pattern_lines = {pattern};
    hatch.elevation = v.number();
    hatch.normal = v.tilted_normal();
    out.emplace_back(hatch);

    Solid solid = new_solid(v.point(), v.point(), v.point(), v.point());
    solid.common = v.common();
    solid.normal = v.tilted_normal();
    out.emplace_back(solid);

    Face3D face = new_face_3d(v.point(), v.point(), v.point(), v.point());
    face.common = v.common();
    out.emplace_back(face);

    Insert insert = new_insert(v.text(), v.point());
    insert.common = v.common();
    insert.normal = v.tilted_normal();
    insert.scale_x = v.number();
    insert.rotation = v.number();
    // Attributes nested in an insert have normals and points of their own, which is why
    // `with_axis_twins` has to descend into this list.
    insert.attributes = {attribute(v), attribute(v)};
    out.emplace_back(insert);

    Block block = new_block_entity(v.text(), v.point());
    block.common = v.common();
    out.emplace_back(block);

    BlockEnd block_end = default_block_end();
    block_end.common = v.common();
    out.emplace_back(block_end);

    Ray ray;
    // Ray and XLine share the base RayLine, and the builder returns just that base. The cast
    // assigns the base part of the derived object. The common part is set afterwards, so this
    // assignment cannot replace it.
    static_cast<RayLine&>(ray) = new_ray_or_xline(v.point(), v.vector());
    ray.common = v.common();
    out.emplace_back(ray);

    XLine xline;
    static_cast<RayLine&>(xline) = new_ray_or_xline(v.point(), v.vector());
    xline.common = v.common();
    out.emplace_back(xline);

    Viewport viewport = default_viewport();
    viewport.common = v.common();
    viewport.center = v.point();
    viewport.view->view_center = v.plan_point();
    viewport.view->view_target = v.point();
    viewport.view->ucs_origin = v.point();
    out.emplace_back(viewport);

    AttributeDefinition definition = new_attribute_definition(v.text(), v.text(), v.text());
    definition.common = v.common();
    definition.text.insertion = v.point();
    definition.alignment_point = v.point();
    definition.text.normal = v.tilted_normal();
    out.emplace_back(definition);

    out.emplace_back(attribute(v));

    Leader leader = default_leader();
    leader.common = v.common();
    leader.vertices = {v.point(), v.point(), v.point()};
    leader.normal = v.tilted_normal();
    leader.horizontal_direction = v.vector();
    leader.block_offset = v.point();
    leader.annotation_offset = v.point();
    out.emplace_back(leader);

    MultiLeader multileader = default_multileader();
    multileader.common = v.common();
    // A reference into the entity, so the assignments below change the multileader itself. The
    // root and the leader line, by contrast, are locals that are copied in once they are complete.
    MLeaderContext& context = *multileader.context;
    context.content_base_point = v.point();
    context.text_normal = v.tilted_normal();
    context.text_location = v.point();
    context.text_direction = v.vector();
    context.block_location = v.point();
    context.plane_origin = v.point();
    context.plane_x_axis = v.vector();
    MLeaderRoot root;
    root.connection_point = v.point();
    root.direction = v.vector();
    root.breaks = {{v.point(), v.point()}};
    MLeaderLine leader_line;
    leader_line.vertices = {v.point(), v.point()};
    leader_line.breaks = {{v.point(), v.point()}};
    // Group 0 repeats the breaks of the line itself and group 1 has a pair of its own, so the
    // grouped and the ungrouped breaks can be checked against each other.
    leader_line.break_groups = {{0, leader_line.breaks}, {1, {{v.point(), v.point()}}}};
    // Both lines start as copies of one another. The second then gets a single vertex, which adds
    // the case of a line too short to have a segment of its own.
    root.lines = {leader_line, leader_line};
    root.lines[1].vertices = {v.point()};
    context.roots = {root};
    out.emplace_back(multileader);

    MLine mline = default_mline();
    mline.common = v.common();
    mline.base_point = v.point();
    mline.normal = v.tilted_normal();
    for (int i = 0; i < 2; ++i) {
        MLineVertex vertex;
        vertex.position = v.point();
        vertex.direction = v.vector();
        vertex.miter_direction = v.vector();
        vertex.parameters = {{v.number()}};
        mline.vertices.push_back(vertex);
    }
    out.emplace_back(mline);

    Mesh mesh = default_mesh();
    mesh.common = v.common();
    mesh.vertices = {v.point(), v.point(), v.point()};
    // Mesh faces count vertices from 0, so 0, 1, 2 names all three. The polyface below counts from
    // 1, where 1, 2, 3 names its three vertices and 0 fills the unused fourth slot.
    mesh.faces = {{0, 1, 2}};
    out.emplace_back(mesh);

    RasterImage image = new_raster_image(v.text(), v.point(), 100, 50);
    image.common = v.common();
    // All drawn numbers are positive, so the dot product of these two vectors is positive as well:
    // the image is skewed. Code that assumes a right angle between them gives itself away.
    image.u_vector = v.vector();
    image.v_vector = v.vector();
    image.clip_boundary = {v.plan_point(), v.plan_point()};
    out.emplace_back(image);

    Solid3D solid_3d;
    fill_modeler(solid_3d, v);
    out.emplace_back(solid_3d);
    Region region;
    fill_modeler(region, v);
    out.emplace_back(region);
    Body body;
    fill_modeler(body, v);
    out.emplace_back(body);

    Surface surface = new_surface(2);
    fill_modeler(surface, v);
    // `std::get` throws if the surface holds another set of parameters, so the argument 2 given to
    // `new_surface` and the type named here must be changed together.
    std::get<ExtrudedSurfaceParameters>(*surface.parameters).direction = v.vector();
    std::get<ExtrudedSurfaceParameters>(*surface.parameters).reference_point = v.point();
    out.emplace_back(surface);

    Table table = new_table_grid(v.point(), 2, 3);
    table.common = v.common();
    table.horizontal_direction = v.vector();
    table.normal = v.tilted_normal();
    out.emplace_back(table);

    Tolerance tolerance = default_tolerance();
    tolerance.common = v.common();
    tolerance.text = "{\\Fgdt;j}^J%%v";
    tolerance.insertion = v.point();
    tolerance.x_direction = v.vector();
    tolerance.normal = v.tilted_normal();
    out.emplace_back(tolerance);

    PolyfaceMesh polyface = default_polyface_mesh();
    polyface.common = v.common();
    for (int i = 0; i < 3; ++i) {
        PolyfaceVertex vertex;
        vertex.location = v.point();
        polyface.vertices.push_back(vertex);
    }
    PolyfaceFace polyface_face;
    polyface_face.indices = {1, 2, 3, 0};
    polyface.faces = {polyface_face};
    polyface.normal = v.tilted_normal();
    out.emplace_back(polyface);

    Wipeout wipeout = default_wipeout();
    wipeout.common = v.common();
    wipeout.insertion = v.point();
    wipeout.u_vector = v.vector();
    wipeout.v_vector = v.vector();
    wipeout.clip_boundary = {v.plan_point(), v.plan_point(), v.plan_point()};
    out.emplace_back(wipeout);

    Shape shape = default_shape();
    shape.common = v.common();
    shape.insertion = v.point();
    shape.size = v.number();
    shape.x_scale = v.number();
    shape.thickness = v.number();
    shape.normal = v.tilted_normal();
    out.emplace_back(shape);

    Underlay underlay = new_underlay(1);
    underlay.common = v.common();
    underlay.clip_boundary = {v.plan_point(), v.plan_point()};
    underlay.insertion = v.point();
    underlay.scale = {v.number(), v.number(), v.number()};
    underlay.rotation = 0.5;
    underlay.normal = v.tilted_normal();
    out.emplace_back(underlay);

    Seqend seqend = default_seqend();
    seqend.common = v.common();
    out.emplace_back(seqend);

    Ole2FrameEntity ole = default_ole2frame();
    ole.common = v.common();
    ole.upper_left = v.point();
    ole.lower_right = v.point();
    out.emplace_back(ole);

    PolygonMesh polygon_mesh = default_polygon_mesh();
    polygon_mesh.common = v.common();
    for (int i = 0; i < 4; ++i) {
        MeshVertex vertex;
        vertex.location = v.point();
        polygon_mesh.vertices.push_back(vertex);
    }
    // The counts must multiply to the number of vertices: 2 * 2 = 4, as filled by the loop above.
    polygon_mesh.m_count = 2;
    polygon_mesh.n_count = 2;
    polygon_mesh.normal = v.tilted_normal();
    out.emplace_back(polygon_mesh);

    Light light = default_light();
    light.common = v.common();
    light.position = v.point();
    light.target = v.point();
    out.emplace_back(light);

    SectionLine section = default_section_line();
    section.common = v.common();
    // Two labels are needed, because the transform coverage test writes an offset to index 0 and
    // index 1.
    section.labels = {{v.point(), "A", v.number(), 1, v.vector()},
                      {v.point(), "B", v.number(), 2, v.vector()}};
    section.first_point = v.plan_point();
    section.last_point = v.plan_point();
    out.emplace_back(section);

    DrawingView view = default_drawing_view();
    view.common = v.common();
    view.corner_1 = v.plan_point();
    view.corner_2 = v.plan_point();
    view.corner_3 = v.plan_point();
    out.emplace_back(view);

    SectionObjectEntity section_object;
    section_object.vertices = {v.point(), v.point()};
    section_object.back_line_vertices = {v.point()};
    section_object.vertical_direction = v.vector();
    // The section object is handed to the wrapper after its points are filled. The common part
    // belongs to the wrapper and is set on that.
    ExtendedEntity extended = new_extended_entity(section_object);
    extended.common = v.common();
    out.emplace_back(extended);

    UnknownEntity unknown = default_unknown_entity("ACME_WIDGET");
    unknown.common = v.common();
    out.emplace_back(unknown);

    return out;
}

// Starts a new source, so the nine dimensions differ among themselves but may repeat numbers that
// occur in `entities`. A list of 48 grows to 57, with the aligned kind in it twice.
std::vector<Entity> with_every_dimension_kind(std::vector<Entity> entities) {
    DistinctValues values;
    for (const DimensionKind kind : ALL_DIMENSION_KINDS)
        entities.emplace_back(distinct_dimension(kind, values));
    return entities;
}

std::vector<Entity> with_axis_twins(std::vector<Entity> entities) {
    // The count is taken before the loop because the list grows inside it. Testing against
    // `size()` would make twins of twins without end.
    const std::size_t count = entities.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A copy, not a reference: `push_back` may move the storage, and the original has to keep
        // its normals.
        Entity axis = entities[i];
        std::visit(
            [](auto& k) {
                // Each test asks whether the type has such a member, so a new kind with a `normal`
                // is covered without a change here. A kind with none of these members is appended
                // as an unchanged copy, which keeps twin i at position count + i.
                if constexpr (requires { k.normal; }) k.normal = AXIS_NORMAL;
                if constexpr (requires { k.text.normal; }) k.text.normal = AXIS_NORMAL;
                if constexpr (requires { k.attributes; }) {
                    for (Attribute& a : k.attributes)
                        a.text.normal = AXIS_NORMAL;
                }
                if constexpr (requires { k.base().normal; }) k.base().normal = AXIS_NORMAL;
            },
            axis.as_variant());
        entities.push_back(std::move(axis));
    }
    return entities;
}

std::vector<Entity> all_kinds_and_dimensions() {
    return with_every_dimension_kind(one_entity_of_each_kind());
}

}  // namespace cad::test
