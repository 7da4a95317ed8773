// The solid-history objects: the history record, and the nodes that open with the expression and
// history-node parts, then carry a primitive's sizes, an operation's operands and lists, embedded
// curves or modeler data.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/dwg/embedded_entity.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/dwg/object_reader/dynamic_block/block_parts.h"
#include "core/dwg/object_reader/dynamic_block/dynamic_block_object.h"
#include "core/dwg/object_reader/entities/modeler_geometry.h"

namespace cad {

namespace {
namespace history {

using C = DwgCode;
// Each field row in this file carries this range, so no row is skipped for any version. The format
// family and version matter further down, where embedded curves and modeler data are decoded.
constexpr DwgVersionRange ALL = DWG_EVERY_VERSION;

// Picks the layout that read_node follows after the shared node parts. History is the exception:
// its record has no node parts and is read by the entry function itself.
enum class Kind : std::uint8_t {
    History,
    Box,
    Wedge,
    Sphere,
    Cylinder,
    Cone,
    Pyramid,
    Torus,
    Boolean,
    Brep,
    Fillet,
    Chamfer,
    Sweep,
    Extrusion,
    Loft,
    Revolve,
};

struct NamedKind {
    std::string_view name;
    Kind kind;
};

// Names are matched byte for byte. A class added here also needs its own case in read_node;
// without one, its shared node parts would be consumed and the result would be
// UnknownDynamicBlockData.
constexpr NamedKind NAMES[] = {
    {"ACSH_HISTORY_CLASS", Kind::History},   {"ACSH_BOX_CLASS", Kind::Box},
    {"ACSH_WEDGE_CLASS", Kind::Wedge},       {"ACSH_SPHERE_CLASS", Kind::Sphere},
    {"ACSH_CYLINDER_CLASS", Kind::Cylinder}, {"ACSH_CONE_CLASS", Kind::Cone},
    {"ACSH_PYRAMID_CLASS", Kind::Pyramid},   {"ACSH_TORUS_CLASS", Kind::Torus},
    {"ACSH_BOOLEAN_CLASS", Kind::Boolean},   {"ACSH_BREP_CLASS", Kind::Brep},
    {"ACSH_FILLET_CLASS", Kind::Fillet},     {"ACSH_CHAMFER_CLASS", Kind::Chamfer},
    {"ACSH_SWEEP_CLASS", Kind::Sweep},       {"ACSH_EXTRUSION_CLASS", Kind::Extrusion},
    {"ACSH_LOFT_CLASS", Kind::Loft},         {"ACSH_REVOLVE_CLASS", Kind::Revolve},
};

// Scans the table without touching a stream, which is what lets the entry function decline a name
// with the read position unchanged.
std::optional<Kind> kind_of(std::string_view name) {
    for (const NamedKind& row : NAMES)
        if (row.name == name) return row.kind;
    return std::nullopt;
}

// ---- Field rows ----------------------------------------------------------------------------------

constexpr DwgField<ShHistory> HISTORY[] = {
    {C::BL, ALL, &ShHistory::value_90, 90},       {C::BL, ALL, &ShHistory::value_91, 91},
    {C::H, ALL, &ShHistory::history_handle, 360}, {C::BL, ALL, &ShHistory::value_92, 92},
    {C::B, ALL, &ShHistory::flag_280, 280},       {C::B, ALL, &ShHistory::flag_281, 281},
};
static_assert(dwg_fields_valid(HISTORY));

// "AcDbShHistoryNode" after the expression: two BL, the matrix (read apart), colour, BL, material.
constexpr DwgField<ShHistoryNode> NODE_HEAD[] = {
    {C::BL, ALL, &ShHistoryNode::value_90, 90},
    {C::BL, ALL, &ShHistoryNode::value_91, 91},
};
static_assert(dwg_fields_valid(NODE_HEAD));

// Kept apart from NODE_HEAD because the matrix stands between them in the stream and is read by
// read_bd_array, not by a field row.
constexpr DwgField<ShHistoryNode> NODE_TAIL[] = {
    {C::CMC, ALL, &ShHistoryNode::color, 62},
    {C::BL, ALL, &ShHistoryNode::value_92, 92},
    {C::H, ALL, &ShHistoryNode::material, 347},
};
static_assert(dwg_fields_valid(NODE_TAIL));

// Serves the wedge too, which stores the same five fields. Rows stand in stream order, so moving
// one shifts the values read after it.
constexpr DwgField<ShBox> BOX[] = {
    {C::BL, ALL, &ShBox::value_90, 90}, {C::BL, ALL, &ShBox::value_91, 91}, {C::BD, ALL, &ShBox::length, 40},
    {C::BD, ALL, &ShBox::width, 41},    {C::BD, ALL, &ShBox::height, 42},
};
static_assert(dwg_fields_valid(BOX));

constexpr DwgField<ShSphere> SPHERE[] = {
    {C::BL, ALL, &ShSphere::value_90, 90},
    {C::BL, ALL, &ShSphere::value_91, 91},
    {C::BD, ALL, &ShSphere::radius, 40},
};
static_assert(dwg_fields_valid(SPHERE));

// Holds just the two leading longs. The doubles that follow go into an array member, so
// read_cylinder reads them in a loop, for the cone as well.
constexpr DwgField<ShCylinder> CYLINDER[] = {
    {C::BL, ALL, &ShCylinder::value_90, 90},
    {C::BL, ALL, &ShCylinder::value_91, 91},
};
static_assert(dwg_fields_valid(CYLINDER));

constexpr DwgField<ShPyramid> PYRAMID[] = {
    {C::BL, ALL, &ShPyramid::value_90, 90}, {C::BL, ALL, &ShPyramid::value_91, 91},
    {C::BD, ALL, &ShPyramid::value_40, 40}, {C::BL, ALL, &ShPyramid::sides, 92},
    {C::BD, ALL, &ShPyramid::value_41, 41}, {C::BD, ALL, &ShPyramid::value_42, 42},
};
static_assert(dwg_fields_valid(PYRAMID));

constexpr DwgField<ShTorus> TORUS[] = {
    {C::BL, ALL, &ShTorus::value_90, 90},
    {C::BL, ALL, &ShTorus::value_91, 91},
    {C::BD, ALL, &ShTorus::value_40, 40},
    {C::BD, ALL, &ShTorus::value_41, 41},
};
static_assert(dwg_fields_valid(TORUS));

// The operation is one raw byte (RC), while both operands are BL. Swapping the codes would
// misplace the rest of the record, since a BL takes a varying number of bits.
constexpr DwgField<ShBoolean> BOOLEAN[] = {
    {C::BL, ALL, &ShBoolean::value_90, 90},   {C::BL, ALL, &ShBoolean::value_91, 91},
    {C::RC, ALL, &ShBoolean::operation, 280}, {C::BL, ALL, &ShBoolean::operand_1, 92},
    {C::BL, ALL, &ShBoolean::operand_2, 93},
};
static_assert(dwg_fields_valid(BOOLEAN));

constexpr DwgField<ShBrep> BREP[] = {
    {C::BL, ALL, &ShBrep::value_90, 90},
    {C::BL, ALL, &ShBrep::value_91, 91},
};
static_assert(dwg_fields_valid(BREP));

constexpr DwgField<ShFillet> FILLET[] = {
    {C::BL, ALL, &ShFillet::value_90, 90},
    {C::BL, ALL, &ShFillet::value_91, 91},
    {C::BL, ALL, &ShFillet::value_92, 92},
};
static_assert(dwg_fields_valid(FILLET));

// Covers the fixed part only. The counted list and the single long after it are read in the
// chamfer case of read_node.
constexpr DwgField<ShChamfer> CHAMFER_HEAD[] = {
    {C::BL, ALL, &ShChamfer::value_90, 90}, {C::BL, ALL, &ShChamfer::value_91, 91},
    {C::BL, ALL, &ShChamfer::value_92, 92}, {C::BD, ALL, &ShChamfer::value_41, 41},
    {C::BD, ALL, &ShChamfer::value_42, 42},
};
static_assert(dwg_fields_valid(CHAMFER_HEAD));

constexpr DwgField<ShLoft> LOFT[] = {
    {C::BL, ALL, &ShLoft::value_90, 90},
    {C::BL, ALL, &ShLoft::value_91, 91},
};
static_assert(dwg_fields_valid(LOFT));

// The axis point is three bit doubles, but the direction is two raw doubles of 64 bits each, with
// x and y stored and no z read. The rest of the record follows in REVOLVE_FLAGS, after an array of
// doubles.
constexpr DwgField<ShRevolve> REVOLVE[] = {
    {C::BL, ALL, &ShRevolve::value_90, 90},         {C::BL, ALL, &ShRevolve::value_91, 91},
    {C::BD3, ALL, &ShRevolve::axis_point, 10},      {C::RD, ALL, &ShRevolve::axis_direction_x, 11},
    {C::RD, ALL, &ShRevolve::axis_direction_y, 21}, {C::BD, ALL, &ShRevolve::value_40, 40},
    {C::BD, ALL, &ShRevolve::value_41, 41},
};
static_assert(dwg_fields_valid(REVOLVE));

// A separate table because the values_43 array lies between value_41 and these two flags in the
// stream.
constexpr DwgField<ShRevolve> REVOLVE_FLAGS[] = {
    {C::B, ALL, &ShRevolve::flag_290, 290},
    {C::B, ALL, &ShRevolve::flag_291, 291},
};
static_assert(dwg_fields_valid(REVOLVE_FLAGS));

// Shared by the sweep and the extrusion, whose records have one layout. The flags array comes
// directly after option_71, before SWEEP_VECTOR.
constexpr DwgField<ShSweepBase> SWEEP_HEAD[] = {
    {C::BL, ALL, &ShSweepBase::value_90, 90},
    {C::BL, ALL, &ShSweepBase::value_91, 91},
    {C::BD3, ALL, &ShSweepBase::direction, 10},
    {C::BD, ALL, &ShSweepBase::draft_angle, 42},
    {C::BD, ALL, &ShSweepBase::draft_start_distance, 43},
    {C::BD, ALL, &ShSweepBase::draft_end_distance, 44},
    {C::BD, ALL, &ShSweepBase::twist_angle, 45},
    {C::BD, ALL, &ShSweepBase::scale_factor, 48},
    {C::BD, ALL, &ShSweepBase::align_angle, 49},
    {C::RC, ALL, &ShSweepBase::align_option, 70},
    {C::RC, ALL, &ShSweepBase::option_71, 71},
};
static_assert(dwg_fields_valid(SWEEP_HEAD));

// The reference vector stands between two BD that the corpus records hold (1.0 and 0.0 in
// example_2000.dwg 0x2E2) and no DXF group shows; they are read and dropped.
constexpr DwgField<ShSweepBase> SWEEP_VECTOR[] = {
    {C::BD, ALL, {}},
    {C::BD3, ALL, &ShSweepBase::reference_vector, 11},
    {C::BD, ALL, {}},
};
static_assert(dwg_fields_valid(SWEEP_VECTOR));

// ---- Procedures ----------------------------------------------------------------------------------

constexpr std::uint64_t MIN_BITS_BL = 2;

// Reinterprets the unsigned value as signed, so a stored 0xFFFFFFFF comes back as -1. Values used
// as counts must pass through a bounding function before they size anything.
std::int32_t read_bl(DwgStreamSet& streams) {
    return static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
}

// The array's own size decides how many doubles are read, as the stream holds no count for them.
// Changing the size of such a member in the model therefore changes how much is consumed here.
template <std::size_t N>
void read_bd_array(DwgStreamSet& streams, std::array<double, N>& out) {
    for (double& value : out)
        value = dwg_read_bit_double(streams.main);
}

// Reads the parts that open each record except the history one. It must run before any
// class-specific field, and its four steps follow the stream order: expression, two longs, matrix,
// then colour, long and material.
ShHistoryNode read_history_node(DwgStreamSet& streams) {
    ShHistoryNode node;
    node.expression_part = decode_eval_expr(streams);
    dwg_read_fields(streams, NODE_HEAD, node);
    read_bd_array(streams, node.transform);
    dwg_read_fields(streams, NODE_TAIL, node);
    return node;
}

// The drawing an embedded curve is decoded for.
struct CurveFormat {
    DwgFormatFamily family;
    DwgVersion version;
};

// An embedded curve: BL type code, BL byte count (bounded), that many bytes, decoded as the
// entity of that type. Absent for a type code or byte count of 0; the bytes are consumed either way.
std::optional<EmbeddedCurveData> read_embedded_curve(DwgStreamSet& streams, const CurveFormat& format) {
    // Both longs are read into locals first. Written as arguments of one call, their order of
    // evaluation would be unspecified and the type code and the count could change places.
    const std::int32_t type_code = read_bl(streams);
    const std::int32_t count = read_bl(streams);
    // Passing UINT64_MAX as the room leaves the list cap as the limit on the byte count, not the
    // bits left in the stream.
    EmbeddedCurveData curve = decode_embedded_entity_bytes(
        streams, type_code, dwg_bounded_count(count, DWG_DYNAMIC_BLOCK_LIST_CAP, UINT64_MAX, 1),
        format.family, format.version);
    if (curve.is_none()) return std::nullopt;
    return curve;
}

// An embedded curve of a sweep: BL type code, BL size in bits, then the whole bytes that hold
// those bits.
std::optional<EmbeddedCurveData> read_sweep_curve(DwgStreamSet& streams, const CurveFormat& format) {
    const std::int32_t type_code = read_bl(streams);
    const std::int32_t count = read_bl(streams);
    // The size here is in bits, so the cap is multiplied by 8 to admit the same number of bytes as
    // read_embedded_curve does.
    const std::uint64_t bits = dwg_bounded_count(count, DWG_DYNAMIC_BLOCK_LIST_CAP * 8, UINT64_MAX, 1);
    // Taken after both longs, so the padding below is measured from the first bit of the curve and
    // not from a byte boundary of the stream.
    const std::uint64_t start = dwg_bit_position(streams.main);
    EmbeddedCurveData curve =
        decode_embedded_entity_bits(streams, type_code, bits, format.family, format.version);
    // The rest of the last byte is padding.
    const std::uint64_t read = dwg_bit_position(streams.main) - start;
    // Rounds the bits consumed up to whole bytes. With a start of 101 and 13 bits read, (13 + 7) /
    // 8 * 8 is 16 and the stream moves to 117; with 16 bits read it stays put, and with 0 it stays
    // at the start. Without this step the next curve or field would be read from inside the
    // padding.
    dwg_seek_bit(streams.main, static_cast<std::int64_t>(start + (read + 7) / 8 * 8));
    if (curve.is_none()) return std::nullopt;
    return curve;
}

// A BL count followed by that many BL values. A BL takes at least its two-bit prefix, so with 100
// bits left no more than 50 items can be real, and the count is bounded on that basis before
// memory is reserved.
std::vector<std::int32_t> read_bl_list(DwgStreamSet& streams) {
    const std::uint32_t n = dwg_dynamic_block_count(streams, read_bl(streams), MIN_BITS_BL);
    std::vector<std::int32_t> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        out.push_back(read_bl(streams));
    return out;
}

// `n` BD values, n a count already bounded by the bits left.
std::vector<double> read_bd_values(DwgStreamSet& streams, std::uint32_t n) {
    // The clamp keeps the cast in range: a count of 0x80000000 would otherwise turn negative.
    return read_bd_run(streams, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(n, 0x7FFFFFFF)));
}

// Reads the longs, then one list of longs and three lists of doubles. The first two lists each
// have their count directly in front; the last two do not, and are also stored in reverse order.
ShFillet read_fillet(DwgStreamSet& streams, ShHistoryNode&& node) {
    ShFillet f;
    f.history = std::move(node);
    dwg_read_fields(streams, FILLET, f);
    f.values_94 = read_bl_list(streams);
    f.values_41 =
        read_bd_values(streams, dwg_dynamic_block_count(streams, read_bl(streams), DWG_MIN_BITS_BD));
    // Both counts come first; then the values of the third list, then those of the second.
    const std::int32_t count_2 = read_bl(streams);
    const std::int32_t count_3 = read_bl(streams);
    // With count_2 = 2 and count_3 = 3, the next three doubles go to values_43 and the two after
    // them to values_42. Each count is bounded just before its list is read, so the limit for
    // values_42 already reflects the bits that values_43 used.
    f.values_43 = read_bd_values(streams, dwg_dynamic_block_count(streams, count_3, DWG_MIN_BITS_BD));
    f.values_42 = read_bd_values(streams, dwg_dynamic_block_count(streams, count_2, DWG_MIN_BITS_BD));
    return f;
}

// A loft list: BL count, then that many curves; absent ones are consumed and not kept.
std::vector<EmbeddedCurveData> read_curve_list(DwgStreamSet& streams, const CurveFormat& format) {
    // A curve takes at least its two BL.
    const std::uint32_t n = dwg_dynamic_block_count(streams, read_bl(streams), 2 * MIN_BITS_BL);
    std::vector<EmbeddedCurveData> out;
    out.reserve(n);
    // Runs n times whatever is kept, so the stream ends after the last stored curve. A count of 3
    // whose second curve has type code 0 yields two entries, and a position in the result need not
    // match the position in the file.
    for (std::uint32_t i = 0; i < n; ++i)
        if (auto curve = read_embedded_curve(streams, format)) out.push_back(std::move(*curve));
    return out;
}

// The body common to sweep and extrusion. The node must already be read. Fields, flags, vector,
// two matrices and two curves follow one another with no marker between them, so each step relies
// on the one before having consumed exactly its share.
ShSweepBase decode_sweep_base(DwgStreamSet& streams, ShHistoryNode&& node, const CurveFormat& format) {
    ShSweepBase s;
    s.history = std::move(node);
    dwg_read_fields(streams, SWEEP_HEAD, s);
    for (bool& flag : s.flags)
        flag = dwg_read_bit(streams.main) != 0;
    dwg_read_fields(streams, SWEEP_VECTOR, s);
    read_bd_array(streams, s.sweep_transform);
    read_bd_array(streams, s.path_transform);
    // The profile comes before the path. Both use the form sized in bits and padded to whole
    // bytes, unlike loft and revolve curves, which are sized in bytes.
    s.profile = read_sweep_curve(streams, format);
    s.path = read_sweep_curve(streams, format);
    return s;
}

// After two longs the rest of the record is modeler geometry, decoded for the given family and
// version. Only its text and its binary data are carried over; other decoded fields are dropped.
ShBrep read_brep(DwgStreamSet& streams, ShHistoryNode&& node, DwgFormatFamily family, DwgVersion version) {
    ShBrep b;
    b.history = std::move(node);
    dwg_read_fields(streams, BREP, b);
    ModelerGeometryFields fields = decode_modeler_geometry(streams, family, version, false, false);
    b.sat_text = std::move(fields.sat_text);
    b.sab_bytes = std::move(fields.sab_bytes);
    return b;
}

// Builds a record whose class-specific part is, or begins with, a plain run of fields. R needs a
// default constructor and a history member; the node is moved in and N is deduced from the table.
// Callers with more to read continue on the same stream afterwards.
template <class R, std::size_t N>
R read_plain(DwgStreamSet& streams, ShHistoryNode&& node, const DwgField<R> (&rows)[N]) {
    R r;
    r.history = std::move(node);
    dwg_read_fields(streams, rows, r);
    return r;
}

// The number of doubles is the size of ShCylinder's values array. They follow the two longs
// directly, so read_plain has to finish first.
ShCylinder read_cylinder(DwgStreamSet& streams, ShHistoryNode&& node) {
    ShCylinder c = read_plain(streams, std::move(node), CYLINDER);
    for (double& value : c.values)
        value = dwg_read_bit_double(streams.main);
    return c;
}

// Consumes the shared node parts, then hands the node to the one case that matches, so it is moved
// from at most once. Each case must consume its class's fields in stream order.
DynamicBlockData read_node(DwgStreamSet& streams, Kind kind, DwgFormatFamily family, DwgVersion version) {
    ShHistoryNode node = read_history_node(streams);
    switch (kind) {
        case Kind::History:
            break;
        case Kind::Box:
            return read_plain(streams, std::move(node), BOX);
        case Kind::Wedge:
            // A wedge is stored exactly like a box. The box record is wrapped so that the
            // resulting type still tells the two apart.
            return ShWedge{read_plain(streams, std::move(node), BOX)};
        case Kind::Sphere:
            return read_plain(streams, std::move(node), SPHERE);
        case Kind::Cylinder:
            return read_cylinder(streams, std::move(node));
        case Kind::Cone:
            // A cone repeats the cylinder's layout and wraps its record in the same way.
            return ShCone{read_cylinder(streams, std::move(node))};
        case Kind::Pyramid:
            return read_plain(streams, std::move(node), PYRAMID);
        case Kind::Torus:
            return read_plain(streams, std::move(node), TORUS);
        case Kind::Boolean:
            return read_plain(streams, std::move(node), BOOLEAN);
        case Kind::Brep:
            return read_brep(streams, std::move(node), family, version);
        case Kind::Fillet:
            return read_fillet(streams, std::move(node));
        // The counted list sits between the fixed fields and value_95, so value_95 is located
        // correctly only once the whole list has been read.
        case Kind::Chamfer: {
            ShChamfer c = read_plain(streams, std::move(node), CHAMFER_HEAD);
            c.values_94 = read_bl_list(streams);
            c.value_95 = read_bl(streams);
            return c;
        }
        case Kind::Sweep:
            return ShSweep{decode_sweep_base(streams, std::move(node), {family, version})};
        case Kind::Extrusion:
            return ShExtrusion{decode_sweep_base(streams, std::move(node), {family, version})};
        // Two lists stand back to back, each with its own count: cross sections first, then
        // guides. An empty list still occupies its count.
        case Kind::Loft: {
            ShLoft l = read_plain(streams, std::move(node), LOFT);
            l.cross_sections = read_curve_list(streams, {family, version});
            l.guides = read_curve_list(streams, {family, version});
            return l;
        }
        // The doubles of values_43 split the fixed fields in two, which is why two tables are
        // used. The profile comes last, in the form sized in bytes.
        case Kind::Revolve: {
            ShRevolve r = read_plain(streams, std::move(node), REVOLVE);
            for (double& value : r.values_43)
                value = dwg_read_bit_double(streams.main);
            dwg_read_fields(streams, REVOLVE_FLAGS, r);
            r.profile = read_embedded_curve(streams, {family, version});
            return r;
        }
    }
    // Reached through the History case, which the entry function handles before calling here. The
    // node read above is then dropped.
    return UnknownDynamicBlockData{};
}

}  // namespace history
}  // namespace

std::optional<DynamicBlockData> dwg_read_solid_history_object(DwgStreamSet& streams,
                                                              std::string_view upper_name,
                                                              DwgFormatFamily family, DwgVersion version) {
    // The lookup comes before any read. Returning nullopt after consuming even one bit would make
    // the next reader start at the wrong place.
    const std::optional<history::Kind> kind = history::kind_of(upper_name);
    if (!kind) return std::nullopt;
    // The history record starts directly with its own fields. Sending it through read_node would
    // take those bits for an expression and a matrix.
    if (*kind == history::Kind::History) {
        ShHistory h;
        dwg_read_fields(streams, history::HISTORY, h);
        return h;
    }
    return history::read_node(streams, *kind, family, version);
}

}  // namespace cad
