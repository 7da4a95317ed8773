/*
 * Chooses the reader for an entity record by its name and runs it. A table of names and routes is
 * built at compile time from the model's names, its aliases and a local list, then indexed by name
 * length, so a lookup compares only names of equal length. Looking up a name also applies the
 * rules of the section it stands in; the route that comes out is then handed, with the same name,
 * to the reading function. There the results of the different readers are brought to one form: an
 * entity, nothing, or an error marked as fatal to the record or to the section.
 */
#include "core/dxf/entities/entity_routing.h"

#include <span>
#include <utility>

#include "core/dxf/entities/attribute_readers.h"
#include "core/dxf/entities/block_only_entities.h"
#include "core/dxf/entities/dimension_reader.h"
#include "core/dxf/entities/hatch_reader.h"
#include "core/dxf/entities/insert_reader.h"
#include "core/dxf/entities/leader_reader.h"
#include "core/dxf/entities/light_reader.h"
#include "core/dxf/entities/lwpolyline_reader.h"
#include "core/dxf/entities/mesh_reader.h"
#include "core/dxf/entities/mline_reader.h"
#include "core/dxf/entities/modeler_reader.h"
#include "core/dxf/entities/mtext_reader.h"
#include "core/dxf/entities/multileader_reader.h"
#include "core/dxf/entities/ole2frame_reader.h"
#include "core/dxf/entities/point_curve_readers.h"
#include "core/dxf/entities/polyline_reader.h"
#include "core/dxf/entities/raster_readers.h"
#include "core/dxf/entities/shape_tolerance_readers.h"
#include "core/dxf/entities/solid_face_readers.h"
#include "core/dxf/entities/special_entities.h"
#include "core/dxf/entities/spline_helix_readers.h"
#include "core/dxf/entities/surface_reader.h"
#include "core/dxf/entities/table_reader.h"
#include "core/dxf/entities/text_reader.h"
#include "core/dxf/entities/unknown_entity_reader.h"
#include "core/dxf/entities/viewport_reader.h"
#include "core/model/entity_names.h"

namespace cad {

namespace {

using R = DxfEntityRoute;

// The name is a view, so a row must be built from text that lives as long as the program, such as
// a literal.
struct RouteRow {
    std::string_view name;
    DxfEntityRoute route;
};

// The reader of each entity kind and form (the names are the model's). A BLOCK record opens a
// definition in the BLOCKS section and is no entity record; add-on and unknown records have no name of
// their own.
constexpr DxfEntityRoute route_of_kind(EntityKind kind, std::uint8_t form) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    switch (kind) {
        case EntityKind::Point:
            return R::Point;
        case EntityKind::Line:
            return R::Line;
        case EntityKind::Circle:
            return R::Circle;
        case EntityKind::Arc:
            return R::Arc;
        case EntityKind::Ellipse:
            return R::Ellipse;
        // The five kinds share one route; rows that repeat their record name therefore agree, as
        // the consistency check demands.
        case EntityKind::Polyline:
        case EntityKind::Polyline2D:
        case EntityKind::Polyline3D:
        case EntityKind::PolyfaceMesh:
        case EntityKind::PolygonMesh:
            return R::Polyline;
        case EntityKind::LwPolyline:
            return R::LwPolyline;
        case EntityKind::Text:
            return R::Text;
        case EntityKind::MText:
            return R::MText;
        case EntityKind::Spline:
            return R::Spline;
        case EntityKind::Helix:
            return R::Helix;
        case EntityKind::Dimension: {
            // For a dimension the form number is its `DimensionKind`. The two kinds with a record
            // of their own share a route, and the record name passed to their reader keeps them
            // apart.
            const auto dimension = static_cast<DimensionKind>(form);
            const bool own_record =
                dimension == DimensionKind::ArcDimension || dimension == DimensionKind::LargeRadial;
            return own_record ? R::ArcDimension : R::Dimension;
        }
        case EntityKind::Hatch:
            // Form 1 is the MPOLYGON form of a hatch; every other form reads as a plain hatch.
            return form == 1 ? R::MPolygon : R::Hatch;
        case EntityKind::Solid:
            // The same pattern as for the hatch: form 1 is the trace form of a solid.
            return form == 1 ? R::Trace : R::Solid;
        case EntityKind::Face3D:
            return R::Face3D;
        case EntityKind::Insert:
            return R::Insert;
        case EntityKind::BlockEnd:
            return R::EndBlk;
        case EntityKind::Ray:
            return R::Ray;
        case EntityKind::XLine:
            return R::XLine;
        case EntityKind::Viewport:
            return R::Viewport;
        case EntityKind::AttributeDefinition:
            return R::AttDef;
        case EntityKind::Attribute:
            return R::AttRib;
        case EntityKind::Leader:
            return R::Leader;
        case EntityKind::MultiLeader:
            return R::MultiLeader;
        case EntityKind::MLine:
            return R::MLine;
        case EntityKind::Mesh:
            return R::Mesh;
        case EntityKind::RasterImage:
            return R::Image;
        case EntityKind::Tolerance:
            return R::Tolerance;
        case EntityKind::Wipeout:
            return R::Wipeout;
        case EntityKind::Shape:
            return R::Shape;
        case EntityKind::Underlay:
            return R::Underlay;
        case EntityKind::Seqend:
            return R::Seqend;
        case EntityKind::SectionLine:
            return R::SectionLine;
        case EntityKind::DrawingView:
            return R::DrawingView;
        case EntityKind::Solid3D:
            return R::Solid3D;
        case EntityKind::Region:
            return R::Region;
        case EntityKind::Body:
            return R::Body;
        case EntityKind::Surface:
            return R::Surface;
        case EntityKind::Ole2FrameEntity:
            return R::Ole2Frame;
        case EntityKind::Table:
            return R::Table;
        case EntityKind::Light:
            return R::Light;
        // An unrouted kind puts no row into the table from the model's form names.
        case EntityKind::Block:
        case EntityKind::ExtendedEntity:
        case EntityKind::UnknownEntity:
            return R::Unrouted;
    }
    // Reached only with a value that is none of the cases above.
    return R::Unrouted;
}

// Further names of a kind's records.
constexpr RouteRow FURTHER_NAMES[] = {
    {"TABLE", R::Table},
    {"PLANESURFACE", R::Surface},
    {"EXTRUDEDSURFACE", R::Surface},
    {"LOFTEDSURFACE", R::Surface},
    {"REVOLVEDSURFACE", R::Surface},
    {"SWEPTSURFACE", R::Surface},
    {"NURBSURFACE", R::Surface},
    // The entities kept as `ExtendedEntity`, read by the special-entity dispatcher.
    {"OLEFRAME", R::Special},
    {"RTEXT", R::Special},
    {"ACAD_PROXY_ENTITY", R::Special},
    {"CAMERA", R::Special},
    {"FORMAT", R::Special},
    {"Format", R::Special},
    {"LOAD", R::Special},
    {"JUMP", R::Special},
    {"REPEAT", R::Special},
    {"ENDREP", R::Special},
    {"NAVISWORKSMODEL", R::Special},
    {"COORDINATION_MODEL", R::Special},
    {"LAYOUTPRINTCONFIG", R::Special},
    {"XYGRIPENTITY", R::Special},
    {"FLIPGRIPENTITY", R::Special},
    {"POLARGRIPENTITY", R::Special},
    {"LINEARGRIPENTITY", R::Special},
    {"ROTATIONGRIPENTITY", R::Special},
    {"VISIBILITYGRIPENTITY", R::Special},
    {"XYPARAMETERENTITY", R::Special},
    {"FLIPPARAMETERENTITY", R::Special},
    {"POINTPARAMETERENTITY", R::Special},
    {"LINEARPARAMETERENTITY", R::Special},
    {"ROTATIONPARAMETERENTITY", R::Special},
    {"ALIGNMENTPARAMETERENTITY", R::Special},
    {"BASEPOINTPARAMETERENTITY", R::Special},
    {"VISIBILITYPARAMETERENTITY", R::Special},
    {"BLOCKANGULARCONSTRAINTPARAMETERENTITY", R::Special},
    {"POINTCLOUD", R::Special},
    {"POINTCLOUDEX", R::Special},
    {"ACDBPOINTCLOUD", R::Special},
    {"ACDBPOINTCLOUDEX", R::Special},
    {"SECTIONOBJECT", R::Special},
    {"ARCALIGNEDTEXT", R::Special},
    {"POSITIONMARKER", R::Special},
    {"GEOPOSITIONMARKER", R::Special},
};

// The name table, built at compile time from the model's record names and aliases, each name once,
// grouped by ascending name length: the first key of the lookup. Surfaces and LIGHT are read only in
// the ENTITIES section, ENDBLK, SECTIONLINE and DRAWINGVIEW only in blocks (see the route function).
template <class Visit>
constexpr void for_each_route_row(Visit visit) {
    // The rows are visited twice, once to count them and once to store them, so both passes must
    // see the same rows. The order of the three sources decides the order among names of equal
    // length, and which of two repeated rows is stored.
    for (const EntityFormName& names : ENTITY_FORM_NAMES) {
        const DxfEntityRoute route = route_of_kind(names.kind, names.form);
        // A kind without a name, or without a reader, needs no row: a name that is missing from
        // the table already looks up as unrouted.
        if (!names.record_name.empty() && route != R::Unrouted) visit(RouteRow{names.record_name, route});
    }
    // Aliases are not filtered as above. One that led to an unrouted kind would take up a row but
    // give the same answer as a missing name.
    for (const EntityNameAlias& alias : ENTITY_NAME_ALIASES)
        visit(RouteRow{alias.record_name, route_of_kind(alias.kind, alias.form)});
    for (const RouteRow& row : FURTHER_NAMES)
        visit(row);
}

// Counts repeated names too, so it is an upper bound for the array, whose size must be known
// before the table is built.
constexpr std::size_t route_row_count() {
    std::size_t count = 0;
    for_each_route_row([&count](RouteRow) { ++count; });
    return count;
}

// The rows, each name once: a repeated name (POLYLINE of the polyline kinds) must repeat its route;
// `consistent` is cleared when two rows give one name different routes.
template <std::size_t N>
struct RouteTable {
    // Only the first `count` rows are filled; the rest keep empty names and must not be searched.
    RouteRow rows[N] = {};
    std::size_t count = 0;
    bool consistent = true;
};

// Each new row is first compared with all stored ones, then inserted in its place by length. The
// quadratic cost falls on the compiler, not on the running program.
constexpr auto build_routes() {
    RouteTable<route_row_count()> table;
    for_each_route_row([&table](RouteRow row) {
        for (std::size_t i = 0; i < table.count; ++i) {
            if (table.rows[i].name != row.name) continue;
            if (table.rows[i].route != row.route) table.consistent = false;
            // This leaves only the lambda: the repeated row is skipped and the visit goes on with
            // the next.
            return;
        }
        // Insertion by length, after the names of the same length.
        std::size_t at = table.count;
        // The strict comparison stops behind names of the same length. With stored lengths 4, 6
        // and 8, a new name of length 6 moves the 8 from slot 2 to slot 3 and goes into slot 2.
        while (at > 0 && table.rows[at - 1].name.size() > row.name.size()) {
            table.rows[at] = table.rows[at - 1];
            --at;
        }
        table.rows[at] = row;
        ++table.count;
    });
    return table;
}

constexpr auto ROUTE_TABLE = build_routes();
// Without this check, the route of a name listed twice would silently depend on which row came
// first.
static_assert(ROUTE_TABLE.consistent, "an entity record name with two routes");
// The span covers just the filled rows. The empty ones behind them would count as names of length
// 0 and break the ascending order.
constexpr std::span<const RouteRow> ROUTES(ROUTE_TABLE.rows, ROUTE_TABLE.count);

constexpr std::size_t longest_name() {
    std::size_t longest = 0;
    for (const RouteRow& row : ROUTES)
        longest = row.name.size() > longest ? row.name.size() : longest;
    return longest;
}

// Sizes the length index and is the limit that a lookup checks before it uses the index.
constexpr std::size_t MAX_NAME_LENGTH = longest_name();

// The rows of each name length: [first, last) into ROUTES, built once at compile time.
struct LengthIndex {
    // There is one slot for each length from 0 to the longest and one more, so that `first[length
    // + 1]` also exists for the longest name.
    std::size_t first[MAX_NAME_LENGTH + 2] = {};
};

// Counts the names of each length and turns the counts into running start positions. With names of
// lengths 3, 3 and 5, the starts are 0 for length 3, 2 for lengths 4 and 5, and 3 for length 6:
// length 4 gets the empty range [2, 2) and length 5 gets [2, 3).
constexpr LengthIndex build_length_index() {
    LengthIndex index;
    const std::size_t count = ROUTES.size();
    std::size_t counts[MAX_NAME_LENGTH + 1] = {};
    for (std::size_t i = 0; i < count; ++i)
        ++counts[ROUTES[i].name.size()];
    std::size_t position = 0;
    for (std::size_t length = 0; length <= MAX_NAME_LENGTH; ++length) {
        index.first[length] = position;
        position += counts[length];
    }
    // The end of the last range, equal to the number of rows.
    index.first[MAX_NAME_LENGTH + 1] = position;
    return index;
}

// The table must stay grouped by ascending length for the index to hold.
constexpr bool routes_sorted_by_length() {
    const std::size_t count = ROUTES.size();
    // Starts at 1 because each row is compared with the one before it; equal lengths are allowed.
    for (std::size_t i = 1; i < count; ++i) {
        if (ROUTES[i].name.size() < ROUTES[i - 1].name.size()) return false;
    }
    return true;
}
static_assert(routes_sorted_by_length(), "entity routes must be grouped by name length");

constexpr LengthIndex LENGTH_INDEX = build_length_index();

bool is_surface_or_light(DxfEntityRoute route) {
    return route == R::Light || route == R::Surface;
}

// A failed read: a record fault of the reader drops only its record; any other error ends the
// section.
DxfEntityRead failed(ReadError error) {
    // The order of the two returns matters to the section: the first form lets it go on with the
    // next record, the second stops it.
    if (error.is_record_fault()) return DxfEntityRead::reader_error(std::move(error));
    return DxfEntityRead::source_error(std::move(error));
}

// Brings the result of a reader to the common form. It fits each reader whose value type converts
// to `Entity`; the readers that need a change to the value first, or may return no entity, are
// unpacked by hand below.
template <class T>
DxfEntityRead wrap(Result<T> read) {
    if (!read) return failed(std::move(read).error());
    return DxfEntityRead::of(Entity(std::move(*read)));
}

}  // namespace

DxfEntityRoute dxf_route_entity_name(std::string_view name, DxfEntityContext context) {
    // The length check must come before the index is used: with the longest allowed name,
    // `name.size() + 1` is the last slot of the index.
    if (name.empty() || name.size() > MAX_NAME_LENGTH) return R::Unrouted;
    DxfEntityRoute route = R::Unrouted;
    for (std::size_t i = LENGTH_INDEX.first[name.size()]; i < LENGTH_INDEX.first[name.size() + 1]; ++i) {
        // The comparison is exact and respects case, which is why the list above has both "FORMAT"
        // and "Format".
        if (ROUTES[i].name == name) {
            route = ROUTES[i].route;
            // Each name is stored once, so the first match is the only one.
            break;
        }
    }
    if (context == DxfEntityContext::EntitiesSection) {
        // These records are routed only inside blocks. Here their names become unrouted, and the
        // reading function then treats such a record as an unknown entity.
        if (route == R::EndBlk || route == R::SectionLine || route == R::DrawingView) return R::Unrouted;
        return route;
    }
    // The reverse rule for every other context: surfaces and lights are routed only in the
    // ENTITIES section.
    if (is_surface_or_light(route)) return R::Unrouted;
    return route;
}

// The route must come from the lookup of this same name, because several readers share a route and
// use the name to tell their records apart. The version matters only to the surface reader.
DxfEntityRead dxf_read_routed_entity(DxfPairReader& reader, DxfEntityRoute route, std::string_view name,
                                     DwgVersion version) {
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
            // Both records are read into the shared base `RayLine`; only the type of the entity
            // made from it tells a ray from a construction line.
            auto read = dxf_read_entity_xline(reader);
            if (!read) return failed(std::move(read).error());
            if (route == R::Ray) {
                Ray ray;
                // Assigning through a base reference fills the base part in one step and leaves
                // anything else in the new object at its default.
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
            // One reader serves both records; the flag tells it that this one is an MPOLYGON.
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
        case R::Solid3D:
            return wrap(dxf_read_entity_3dsolid(reader));
        case R::Region:
        case R::Body: {
            // The flag is true for a region and false for a body.
            auto read = dxf_read_entity_modeler_geometry(reader, route == R::Region);
            if (!read) return failed(std::move(read).error());
            return DxfEntityRead::of(std::move(*read));
        }
        case R::Table:
            return wrap(dxf_read_entity_acad_table(reader));
        case R::Light:
            return wrap(dxf_read_entity_light(reader));
        case R::Ole2Frame:
            return wrap(dxf_read_entity_ole2frame(reader));
        case R::Surface:
            return wrap(dxf_read_entity_surface(reader, name, version));
        case R::Special: {
            auto read = dxf_read_entity_special(reader, name);
            if (!read) return failed(std::move(read).error());
            // Success without an entity means that the dispatcher did not take the record. The
            // unknown-entity reader then continues on the same stream, so the dispatcher must
            // decline before it uses up pairs of the record.
            if (!*read) return wrap(dxf_read_entity_unknown(reader, name));
            // The first dereference opens the result, the second the optional entity in it.
            return DxfEntityRead::of(Entity(std::move(**read)));
        }
        case R::Unrouted:
            // A name without a route is not an error: the record is kept as an unknown entity
            // under the name it was read with.
            return wrap(dxf_read_entity_unknown(reader, name));
        case R::Seqend:
        case R::EndBlk: {
            // These records store nothing, but their pairs must still be used up so that the
            // reader stands at the next code-0 pair.
            auto skip = dxf_skip_record_rest(reader);
            // Skipping can fail only in the pair source, so the error ends the section directly,
            // without the test for a record fault.
            if (!skip) return DxfEntityRead::source_error(std::move(skip).error());
            return DxfEntityRead::empty();
        }
    }
    // Reached only by a route without a case above; nothing is stored and no pair is read.
    return DxfEntityRead::empty();
}

}  // namespace cad
