/*
 * Turns the record of a dynamic-block object, named by its class, into the matching typed value.
 * The class name is looked up without regard to ASCII case and gives a record kind; a single
 * switch then runs the steps for that kind. Most kinds start with a shared part from the
 * block_parts decoders, go on with a constexpr table of field rows, and end with lists or value
 * sets. All steps advance the same stream set, so their order is the record layout and no step can
 * be moved. Counts taken from the record are bounded by the data left before memory is reserved. A
 * last function moves a decoded angular constraint into the flat model type.
 */
#include "core/dwg/object_reader/dynamic_block/dynamic_block_object.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/dwg/object_reader/dynamic_block/block_parts.h"

namespace cad {

namespace {
namespace blocks {

using C = DwgCode;
// Shared by the row tables below, so none of their fields depends on the drawing version.
constexpr DwgVersionRange ALL = DWG_EVERY_VERSION;

// The record kinds, one per layout; several class names share one.
enum class Kind : std::uint8_t {
    AlignmentGrip,
    FlipGrip,
    LinearGrip,
    LookupGrip,
    PolarGrip,
    RotationGrip,
    VisibilityGrip,
    XYGrip,
    PropertiesTableGrip,
    AlignmentParameter,
    BasePointParameter,
    FlipParameter,
    LinearParameter,
    LookupParameter,
    PointParameter,
    PolarParameter,
    RotationParameter,
    UserParameter,
    XYParameter,
    LinearConstraint,
    AlignedConstraint,
    HorizontalConstraint,
    VerticalConstraint,
    RadialConstraint,
    DiametricConstraint,
    AngularConstraint,
    // Read by the same steps as AngularConstraint; a kind of its own only because the result is
    // wrapped in another type.
    AngularConstraintEntity,
    MoveAction,
    FlipAction,
    ArrayAction,
    ScaleAction,
    RotateAction,
    LookupAction,
    StretchAction,
    PolarStretchAction,
    GripExpression,
    ProxyNode,
    ParameterDependencyBody,
    // Four class names lead here, and decode_block_representation reads the same rows without a
    // name lookup.
    VersionLink,
    PropertiesTable,
    EvalGraph,
};

// One row of the name table. Several rows may carry the same kind, but a name should occur once,
// because the search stops at the first match.
struct NamedKind {
    // Must be written in upper case: kind_of raises the letters of the name it is given, not those
    // of the table.
    std::string_view name;
    Kind kind;
};

// A new class name needs a row here and, if its layout is new, a Kind with a case in read_kind. A
// name shorter or longer than the bounds below stops the build until they are adjusted.
constexpr NamedKind NAMES[] = {
    {"BLOCKALIGNMENTGRIP", Kind::AlignmentGrip},
    {"BLOCKFLIPGRIP", Kind::FlipGrip},
    {"BLOCKLINEARGRIP", Kind::LinearGrip},
    {"BLOCKLOOKUPGRIP", Kind::LookupGrip},
    {"BLOCKPOLARGRIP", Kind::PolarGrip},
    {"BLOCKROTATIONGRIP", Kind::RotationGrip},
    {"BLOCKVISIBILITYGRIP", Kind::VisibilityGrip},
    {"BLOCKXYGRIP", Kind::XYGrip},
    {"BLOCKPROPERTIESTABLEGRIP", Kind::PropertiesTableGrip},
    {"BLOCKALIGNMENTPARAMETER", Kind::AlignmentParameter},
    {"BLOCKBASEPOINTPARAMETER", Kind::BasePointParameter},
    {"BLOCKFLIPPARAMETER", Kind::FlipParameter},
    {"BLOCKLINEARPARAMETER", Kind::LinearParameter},
    {"BLOCKLOOKUPPARAMETER", Kind::LookupParameter},
    {"BLOCKPOINTPARAMETER", Kind::PointParameter},
    {"BLOCKPOLARPARAMETER", Kind::PolarParameter},
    {"BLOCKROTATIONPARAMETER", Kind::RotationParameter},
    {"BLOCKUSERPARAMETER", Kind::UserParameter},
    {"BLOCKXYPARAMETER", Kind::XYParameter},
    {"BLOCKLINEARCONSTRAINTPARAMETER", Kind::LinearConstraint},
    {"BLOCKALIGNEDCONSTRAINTPARAMETER", Kind::AlignedConstraint},
    {"BLOCKHORIZONTALCONSTRAINTPARAMETER", Kind::HorizontalConstraint},
    {"BLOCKVERTICALCONSTRAINTPARAMETER", Kind::VerticalConstraint},
    {"BLOCKRADIALCONSTRAINTPARAMETER", Kind::RadialConstraint},
    {"BLOCKDIAMETRICCONSTRAINTPARAMETER", Kind::DiametricConstraint},
    {"BLOCKANGULARCONSTRAINTPARAMETER", Kind::AngularConstraint},
    {"BLOCKANGULARCONSTRAINTPARAMETERENTITY", Kind::AngularConstraintEntity},
    {"BLOCKMOVEACTION", Kind::MoveAction},
    {"BLOCKFLIPACTION", Kind::FlipAction},
    {"BLOCKARRAYACTION", Kind::ArrayAction},
    {"BLOCKSCALEACTION", Kind::ScaleAction},
    {"BLOCKROTATEACTION", Kind::RotateAction},
    {"BLOCKLOOKUPACTION", Kind::LookupAction},
    {"BLOCKSTRETCHACTION", Kind::StretchAction},
    {"BLOCKPOLARSTRETCHACTION", Kind::PolarStretchAction},
    {"BLOCKGRIPLOCATIONCOMPONENT", Kind::GripExpression},
    {"DYNAMICBLOCKPROXYNODE", Kind::ProxyNode},
    {"ACDB_DYNAMICBLOCKPROXYNODE", Kind::ProxyNode},
    {"BLOCKPARAMDEPENDENCYBODY", Kind::ParameterDependencyBody},
    {"ACDBBLOCKPARAMDEPENDENCYBODY", Kind::ParameterDependencyBody},
    {"BLOCKREPRESENTATION", Kind::VersionLink},
    {"ACDB_BLOCKREPRESENTATION_DATA", Kind::VersionLink},
    {"DYNAMICBLOCKPURGEPREVENTER", Kind::VersionLink},
    {"ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION", Kind::VersionLink},
    {"BLOCKPROPERTIESTABLE", Kind::PropertiesTable},
    {"ACAD_EVALUATION_GRAPH", Kind::EvalGraph},
};

// Length of BLOCKXYGRIP. Together with the upper bound it turns away most foreign names before any
// character is compared.
constexpr std::size_t SHORTEST_NAME = 11;
// Length of ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION. It is also the size of the buffer in kind_of,
// so raising it enlarges that buffer as well.
constexpr std::size_t LONGEST_NAME = 39;

// Runs at compile time over the whole table. Without it, a row outside the bounds would compile
// but could never be found, since kind_of rejects such lengths before it searches.
constexpr bool names_in_length_range() {
    for (const NamedKind& row : NAMES)
        if (row.name.size() < SHORTEST_NAME || row.name.size() > LONGEST_NAME) return false;
    return true;
}
static_assert(names_in_length_range());

// Finds the kind by a linear search over an upper-case copy of the name, built on the stack. For
// example, "BlockXYGrip" has 11 characters, passes the length test, becomes BLOCKXYGRIP and gives
// Kind::XYGrip. An empty or unlisted name gives nullopt.
std::optional<Kind> kind_of(std::string_view name) {
    // Must come before the copy: the upper limit is what keeps the loop below inside the fixed
    // buffer.
    if (name.size() < SHORTEST_NAME || name.size() > LONGEST_NAME) return std::nullopt;
    std::array<char, LONGEST_NAME> upper{};
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Only a to z are changed, by plain arithmetic, so the result does not depend on the
        // locale and other bytes stay as they are.
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // The view takes its length from the name, as the buffer holds no terminator when the name
    // fills all 39 characters.
    const std::string_view key(upper.data(), name.size());
    for (const NamedKind& row : NAMES)
        if (row.name.size() == key.size() && row.name == key) return row.kind;
    return std::nullopt;
}

// ---- Field rows of the records' own plain runs ---------------------------------------------------

constexpr DwgField<FlipGrip> FLIP_GRIP[] = {
    {C::BL, ALL, &FlipGrip::flip_state, 93},
    {C::BD3, ALL, &FlipGrip::orientation},
};
// Like the asserts after the other tables, this makes the build fail on a table that
// dwg_fields_valid rejects, instead of leaving it to show up while reading.
static_assert(dwg_fields_valid(FLIP_GRIP));

constexpr DwgField<AlignmentParameter> ALIGNMENT_PARAMETER[] = {
    {C::B, ALL, &AlignmentParameter::flag_280, 280},
};
static_assert(dwg_fields_valid(ALIGNMENT_PARAMETER));

constexpr DwgField<BasePointParameter> BASE_POINT_PARAMETER[] = {
    {C::BD3, ALL, &BasePointParameter::point_1011, 1011},
    {C::BD3, ALL, &BasePointParameter::point_1012, 1012},
};
static_assert(dwg_fields_valid(BASE_POINT_PARAMETER));

// Only the part after the four texts; those go into an array and are read by read_four_texts
// between the shared parameter and these rows.
constexpr DwgField<FlipParameter> FLIP_PARAMETER_TAIL[] = {
    {C::BD3, ALL, &FlipParameter::point_1012, 1012},
    {C::BL, ALL, &FlipParameter::value_96, 96},
    {C::T, ALL, &FlipParameter::text_309, 309},
};
static_assert(dwg_fields_valid(FLIP_PARAMETER_TAIL));

constexpr DwgField<LinearParameter> LINEAR_PARAMETER[] = {
    {C::T, ALL, &LinearParameter::distance_name, 305},
    {C::T, ALL, &LinearParameter::distance_description, 306},
    {C::BD, ALL, &LinearParameter::distance, 140},
};
static_assert(dwg_fields_valid(LINEAR_PARAMETER));

constexpr DwgField<LookupParameter> LOOKUP_PARAMETER[] = {
    {C::BL, ALL, &LookupParameter::value_94, 94},
    {C::T, ALL, &LookupParameter::lookup_name, 303},
    {C::T, ALL, &LookupParameter::lookup_description, 304},
    {C::T, ALL, &LookupParameter::text_3},
};
static_assert(dwg_fields_valid(LOOKUP_PARAMETER));

constexpr DwgField<PointParameter> POINT_PARAMETER[] = {
    {C::T, ALL, &PointParameter::position_name, 303},
    {C::T, ALL, &PointParameter::position_description, 304},
    {C::BD3, ALL, &PointParameter::point_1011, 1011},
};
static_assert(dwg_fields_valid(POINT_PARAMETER));

// The numbers 305 and 306 occur twice, once for the distance and once for the angle. Only the
// position of the rows tells the two pairs apart, so they must not be swapped.
constexpr DwgField<PolarParameter> POLAR_PARAMETER[] = {
    {C::T, ALL, &PolarParameter::distance_name, 305}, {C::T, ALL, &PolarParameter::distance_description, 306},
    {C::T, ALL, &PolarParameter::angle_name, 305},    {C::T, ALL, &PolarParameter::angle_description, 306},
    {C::BD, ALL, &PolarParameter::offset, 140},
};
static_assert(dwg_fields_valid(POLAR_PARAMETER));

// Unlike the linear and polar parameters, this one has a point ahead of its texts.
constexpr DwgField<RotationParameter> ROTATION_PARAMETER[] = {
    {C::BD3, ALL, &RotationParameter::point_1011, 1011},
    {C::T, ALL, &RotationParameter::angle_name, 305},
    {C::T, ALL, &RotationParameter::angle_description, 306},
    {C::BD, ALL, &RotationParameter::angle, 140},
};
static_assert(dwg_fields_valid(ROTATION_PARAMETER));

// Stops before the typed value, because the type of that value depends on a code that has to be
// read from the record first.
constexpr DwgField<UserParameter> USER_PARAMETER_HEAD[] = {
    {C::BS, ALL, &UserParameter::value_90, 90},
    {C::H, ALL, &UserParameter::variable, 330},
    {C::T, ALL, &UserParameter::user_name, 301},
};
static_assert(dwg_fields_valid(USER_PARAMETER_HEAD));

// The two BD of the XY parameter, in stream order.
constexpr DwgField<XYParameter> XY_PARAMETER[] = {
    {C::BD, ALL, &XYParameter::value_142},
    {C::BD, ALL, &XYParameter::value_141},
};
// The row for value_142 stands before the one for value_141; sorting them by number would exchange
// the two values.
static_assert(dwg_fields_valid(XY_PARAMETER));

constexpr DwgField<BlockRadialConstraintParameter> RADIAL_CONSTRAINT[] = {
    {C::T, ALL, &BlockRadialConstraintParameter::expression_name, 305},
    {C::T, ALL, &BlockRadialConstraintParameter::expression_description, 306},
    {C::BD, ALL, &BlockRadialConstraintParameter::value, 140},
};
static_assert(dwg_fields_valid(RADIAL_CONSTRAINT));

constexpr DwgField<BlockAngularConstraintParameter> ANGULAR_CONSTRAINT[] = {
    {C::BD3, ALL, &BlockAngularConstraintParameter::point_1011, 1011},
    {C::BD3, ALL, &BlockAngularConstraintParameter::point_1012, 1012},
    {C::T, ALL, &BlockAngularConstraintParameter::expression_name, 305},
    {C::T, ALL, &BlockAngularConstraintParameter::expression_description, 306},
    {C::BD, ALL, &BlockAngularConstraintParameter::angle, 140},
    {C::B, ALL, &BlockAngularConstraintParameter::flag_280, 280},
};
static_assert(dwg_fields_valid(ANGULAR_CONSTRAINT));

// The move and stretch actions end with a byte where a third offset might be looked for.
constexpr DwgField<MoveAction> MOVE_ACTION_TAIL[] = {
    {C::BD, ALL, &MoveAction::value_140, 140},
    {C::BD, ALL, &MoveAction::value_141, 141},
    {C::RC, ALL, &MoveAction::trailing_byte},
};
static_assert(dwg_fields_valid(MOVE_ACTION_TAIL));

// Has no closing byte, unlike the tails of the move and stretch actions, so those tables cannot be
// shared with it.
constexpr DwgField<ArrayAction> ARRAY_ACTION_TAIL[] = {
    {C::BD, ALL, &ArrayAction::value_140, 140},
    {C::BD, ALL, &ArrayAction::value_141, 141},
};
static_assert(dwg_fields_valid(ARRAY_ACTION_TAIL));

constexpr DwgField<StretchAction> STRETCH_ACTION_TAIL[] = {
    {C::BD, ALL, &StretchAction::value_140, 140},
    {C::BD, ALL, &StretchAction::value_141, 141},
    {C::RC, ALL, &StretchAction::trailing_byte},
};
static_assert(dwg_fields_valid(STRETCH_ACTION_TAIL));

// The two dimensions of the table. Their product, not a count of its own in the record, says how
// many cells and entries follow.
constexpr DwgField<LookupAction> LOOKUP_ACTION_HEAD[] = {
    {C::BL, ALL, &LookupAction::rows, 92},
    {C::BL, ALL, &LookupAction::columns, 93},
};
static_assert(dwg_fields_valid(LOOKUP_ACTION_HEAD));

// Read after the three connections of each entry, with 282 ahead of 281.
constexpr DwgField<BlockLookupEntry> LOOKUP_ENTRY_FLAGS[] = {
    {C::B, ALL, &BlockLookupEntry::flag_282, 282},
    {C::B, ALL, &BlockLookupEntry::flag_281, 281},
};
static_assert(dwg_fields_valid(LOOKUP_ENTRY_FLAGS));

constexpr DwgField<GripLocationComponent> GRIP_EXPRESSION[] = {
    {C::BL, ALL, &GripLocationComponent::grip_kind, 91},
    {C::T, ALL, &GripLocationComponent::expression, 300},
};
static_assert(dwg_fields_valid(GRIP_EXPRESSION));

// This record starts directly with these fields; no evaluation expression or block element comes
// before them.
constexpr DwgField<ParameterDependencyBody> PARAMETER_DEPENDENCY_BODY[] = {
    {C::BS, ALL, &ParameterDependencyBody::assoc_body_value},
    {C::BS, ALL, &ParameterDependencyBody::dim_body_value},
    {C::T, ALL, &ParameterDependencyBody::dim_body_text},
    {C::BS, ALL, &ParameterDependencyBody::parameter_body_value},
};
static_assert(dwg_fields_valid(PARAMETER_DEPENDENCY_BODY));

constexpr DwgField<RepresentationData> VERSION_LINK[] = {
    {C::BS, ALL, &RepresentationData::value_70, 70},
    {C::H, ALL, &RepresentationData::block, 340},
};
static_assert(dwg_fields_valid(VERSION_LINK));

// Neither value is used as a length: the node count and the edge count are read separately, each
// right before its list.
constexpr DwgField<EvalGraph> EVAL_GRAPH_HEAD[] = {
    {C::BL, ALL, &EvalGraph::value_96, 96},
    {C::BL, ALL, &EvalGraph::value_97, 97},
};
static_assert(dwg_fields_valid(EVAL_GRAPH_HEAD));

// The leading fields of a node. Its data numbers follow in the stream and are read by a loop in
// read_eval_graph, so a row added here also changes the minimum size used there.
constexpr DwgField<EvalGraphNode> EVAL_GRAPH_NODE[] = {
    {C::BL, ALL, &EvalGraphNode::id, 91},
    {C::BL, ALL, &EvalGraphNode::flags, 93},
    {C::BL, ALL, &EvalGraphNode::next, 95},
    {C::H, ALL, &EvalGraphNode::expression, 360},
};
static_assert(dwg_fields_valid(EVAL_GRAPH_NODE));

// The number 91 stands at both ends of the edge; from comes first, then to.
constexpr DwgField<EvalGraphEdge> EVAL_GRAPH_EDGE[] = {
    {C::BL, ALL, &EvalGraphEdge::id, 92},        {C::BL, ALL, &EvalGraphEdge::flags, 93},
    {C::BL, ALL, &EvalGraphEdge::ref_count, 94}, {C::BL, ALL, &EvalGraphEdge::from, 91},
    {C::BL, ALL, &EvalGraphEdge::to, 91},
};
static_assert(dwg_fields_valid(EVAL_GRAPH_EDGE));

// ---- Procedures ----------------------------------------------------------------------------------

constexpr std::uint64_t MIN_BITS_BL = 2;
// The least room a field can take, used to bound counts: a lookup entry with three BL and two B
// needs at least 3 * 2 + 2 * 1 = 8 bits.
constexpr std::uint64_t MIN_BITS_B = 1;

// Reads a BL as a signed number, so 0xFFFFFFFF becomes -1. Used as a list count, such a value ends
// up as 0 in dwg_dynamic_block_count instead of as a huge length.
std::int32_t read_bl(DwgStreamSet& streams) {
    return static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
}

// Reads exactly N connections. The number is fixed by the record kind and is not stored in the
// stream, so a wrong N would shift every field that follows.
template <std::size_t N>
std::array<BlockConnection, N> read_connections(DwgStreamSet& streams) {
    std::array<BlockConnection, N> out;
    for (auto& connection : out)
        connection = decode_connection(streams);
    return out;
}

// The flip and the XY parameter both hold four texts in a row, with no count before them.
std::array<std::string, 4> read_four_texts(DwgStreamSet& streams) {
    std::array<std::string, 4> out;
    for (auto& text : out)
        text = dwg_read_set_text(streams);
    return out;
}

// BL count, then that many points of two RD.
std::vector<Point2> read_frame_points(DwgStreamSet& streams) {
    // Each point is charged two raw doubles, so a damaged count cannot reserve more points than
    // the remaining main data could fill.
    const std::uint32_t n = dwg_dynamic_block_count(streams, read_bl(streams), 2 * DWG_MIN_BITS_RD);
    std::vector<Point2> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double x = dwg_read_raw_double(streams.main);
        const double y = dwg_read_raw_double(streams.main);
        out.push_back({x, y});
    }
    return out;
}

// BS count taken signed, then that many BL.
std::vector<std::int32_t> read_short_counted_ids(DwgStreamSet& streams) {
    // Kept as a statement of its own: the bits left must be measured after the count has been
    // read, and the order in which function arguments are evaluated is not fixed. A stored 0xFFFF
    // is taken as -1.
    const auto count = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    // 0x7FFF is the largest value a signed 16-bit count can have, so this cap never shortens a
    // list; only the bits left can. A BL takes at least two bits, so 20 bits left allow at most 10
    // numbers.
    const std::uint32_t n = dwg_bounded_count(count, 0x7FFF, dwg_main_bits_left(streams), MIN_BITS_BL);
    std::vector<std::int32_t> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        out.push_back(read_bl(streams));
    return out;
}

// The product of the two dimensions as signed 32-bit numbers, saturated on overflow.
std::int32_t saturated_product(std::int32_t a, std::int32_t b) {
    // Widened before multiplying. In 32 bits, 65536 * 65536 would overflow; in 64 bits it is
    // 4294967296, which the clamp turns into 2147483647 and the list cap then into 100000.
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        product, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Reads the table as two runs of equal length: first all cell texts, then all entries. With 4 rows
// and 3 columns, 12 texts are followed by 12 entries, provided the main data still holds 12 * 8 =
// 96 bits; with only 80 bits left, both runs stop at 10. The dimensions keep the values from the
// record, so rows * columns can exceed the size of the lists.
LookupAction read_lookup_action(DwgStreamSet& streams) {
    LookupAction a;
    a.action = decode_block_action(streams);
    dwg_read_fields(streams, LOOKUP_ACTION_HEAD, a);
    // Each entry takes at least three BL and two B from the main data.
    const std::uint32_t n = dwg_dynamic_block_count(streams, saturated_product(a.rows, a.columns),
                                                    3 * MIN_BITS_BL + 2 * MIN_BITS_B);
    // The same bounded number serves both loops, which keeps the cells and entries paired by
    // index.
    a.cells.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        a.cells.push_back(dwg_read_set_text(streams));
    a.entries.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        BlockLookupEntry e;
        e.connection_1 = decode_connection(streams);
        e.connection_2 = decode_connection(streams);
        e.connection_3 = decode_connection(streams);
        dwg_read_fields(streams, LOOKUP_ENTRY_FLAGS, e);
        a.entries.push_back(std::move(e));
    }
    // Comes once, after the last entry, and belongs to the whole action.
    a.flag_280 = dwg_read_bit(streams.main) != 0;
    return a;
}

// Reads three lists after the shared action and its two connections: the frame points, the
// entities with their node numbers, and the groups with theirs. Each list has its own count
// directly before it, so a count can only be read once the list ahead of it has been consumed.
StretchAction read_stretch_action(DwgStreamSet& streams) {
    StretchAction a;
    a.action = decode_block_action(streams);
    a.connections = read_connections<2>(streams);
    a.frame = read_frame_points(streams);
    // The count is bounded by the handle bits left and not by the main data, because each entry
    // needs one handle reference.
    const std::uint32_t handles = dwg_bounded_count(read_bl(streams), DWG_DYNAMIC_BLOCK_LIST_CAP,
                                                    dwg_handle_bits_left(streams), DWG_MIN_BITS_H);
    a.entities.reserve(handles);
    for (std::uint32_t i = 0; i < handles; ++i) {
        StretchEntity entity;
        entity.entity = read_handle_reference(streams);
        // Entities are not read as one block of handles: the node list of each is read in the same
        // pass, before the next entity.
        entity.nodes = read_short_counted_ids(streams);
        a.entities.push_back(std::move(entity));
    }
    // The smallest group is a BL and the BS count of an empty node list. Both take at least two
    // bits, hence the sum of 4 bits per group.
    const std::uint32_t codes = dwg_dynamic_block_count(streams, read_bl(streams), MIN_BITS_BL + MIN_BITS_BL);
    a.groups.reserve(codes);
    for (std::uint32_t i = 0; i < codes; ++i) {
        StretchGroup group;
        group.value_95 = read_bl(streams);
        group.nodes = read_short_counted_ids(streams);
        a.groups.push_back(std::move(group));
    }
    // The tail can only be read here, as its position depends on the lengths of all the lists
    // before it.
    dwg_read_fields(streams, STRETCH_ACTION_TAIL, a);
    return a;
}

// Differs from the stretch action in having six connections, plain handles without node lists, and
// a run of short values that borrows its length from the handles.
PolarStretchAction read_polar_stretch_action(DwgStreamSet& streams) {
    PolarStretchAction a;
    a.action = decode_block_action(streams);
    a.connections = read_connections<6>(streams);
    a.frame = read_frame_points(streams);
    const std::uint32_t handles = dwg_bounded_count(read_bl(streams), DWG_DYNAMIC_BLOCK_LIST_CAP,
                                                    dwg_handle_bits_left(streams), DWG_MIN_BITS_H);
    a.rotate_entities.reserve(handles);
    // Takes all handles in one go, since nothing per handle is interleaved with them as in the
    // stretch action.
    read_handle_references(streams, handles, a.rotate_entities);
    // One BS per handle, without a count of its own.
    a.values_74.reserve(handles);
    // Uses the bounded handle count, so values_74[i] belongs to rotate_entities[i].
    for (std::uint32_t i = 0; i < handles; ++i)
        a.values_74.push_back(static_cast<std::int16_t>(dwg_read_bit_short(streams.main)));
    // This last list does have its own count, independent of the number of handles.
    const std::uint32_t ids = dwg_dynamic_block_count(streams, read_bl(streams), MIN_BITS_BL);
    a.values_76.reserve(ids);
    for (std::uint32_t i = 0; i < ids; ++i)
        a.values_76.push_back(read_bl(streams));
    return a;
}

// Reads the two head values, then the nodes, then the edges, each list behind its own count. Ids
// and links are stored as they are found; nothing here checks that an edge or a next value refers
// to an existing node.
EvalGraph read_eval_graph(DwgStreamSet& streams) {
    EvalGraph g;
    dwg_read_fields(streams, EVAL_GRAPH_HEAD, g);
    // A node takes at least seven BL from the main data, an edge ten.
    const std::uint32_t nodes = dwg_dynamic_block_count(streams, read_bl(streams), 7 * MIN_BITS_BL);
    g.nodes.reserve(nodes);
    for (std::uint32_t i = 0; i < nodes; ++i) {
        EvalGraphNode node;
        dwg_read_fields(streams, EVAL_GRAPH_NODE, node);
        // Completes the node: three of its seven BL came from the rows above, the rest fill this
        // array.
        for (auto& value : node.data)
            value = read_bl(streams);
        g.nodes.push_back(node);
    }
    // The edge count follows the last node directly. Five of the ten BL come from the rows and the
    // rest from the data array, so an edge takes at least 20 bits.
    const std::uint32_t edges = dwg_dynamic_block_count(streams, read_bl(streams), 10 * MIN_BITS_BL);
    g.edges.reserve(edges);
    for (std::uint32_t i = 0; i < edges; ++i) {
        EvalGraphEdge edge;
        dwg_read_fields(streams, EVAL_GRAPH_EDGE, edge);
        for (auto& value : edge.data)
            value = read_bl(streams);
        g.edges.push_back(edge);
    }
    return g;
}

// Reads a one-point parameter, its head fields, and then a value whose type is chosen by a code in
// the record itself.
UserParameter read_user_parameter(DwgStreamSet& streams) {
    UserParameter p;
    p.parameter = decode_block_1pt_parameter(streams);
    dwg_read_fields(streams, USER_PARAMETER_HEAD, p);
    // The code decides how much is read next: 40 takes one BD, 10 takes two RD, and a code that
    // selects nothing leaves value_170 to follow at once.
    const auto code = dwg_read_bit_short(streams.main);
    p.user_value = decode_eval_value(streams, code);
    p.value_170 = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    return p;
}

// Shared by the radial and the diametric kind, which store the same fields; read_kind wraps the
// result to tell them apart.
BlockRadialConstraintParameter read_radial_constraint(DwgStreamSet& streams) {
    BlockRadialConstraintParameter p;
    p.constraint = decode_block_constraint_parameter(streams);
    dwg_read_fields(streams, RADIAL_CONSTRAINT, p);
    p.value_set = decode_block_value_set(streams);
    return p;
}

// Shared by both angular kinds. The value set comes after flag_280, the last of the rows.
BlockAngularConstraintParameter read_angular_constraint(DwgStreamSet& streams) {
    BlockAngularConstraintParameter p;
    p.constraint = decode_block_constraint_parameter(streams);
    dwg_read_fields(streams, ANGULAR_CONSTRAINT, p);
    p.value_set = decode_block_value_set(streams);
    return p;
}

// For grips that add nothing to the shared grip part; only the result type differs. Grip must be
// constructible from a BlockGrip in braces.
template <class Grip>
Grip read_plain_grip(DwgStreamSet& streams) {
    return Grip{decode_block_grip(streams)};
}

// For grips that add just an orientation. Grip must be an aggregate with the shared part first and
// the orientation second; the flip grip does not fit, as its state is read between the two.
template <class Grip>
Grip read_oriented_grip(DwgStreamSet& streams) {
    Grip g{decode_block_grip(streams), {}};
    // A separate statement after the grip part, which must already have been consumed when the
    // three BD are read.
    g.orientation = read_3bd_point(streams);
    return g;
}

// Reads the fields of one record in stream order and returns them as the type that belongs to the
// kind. The cases look alike but differ in the shared part, the number of connections and the
// tail, so a case copied for a new kind has to be matched against its layout step by step.
DynamicBlockData read_kind(DwgStreamSet& streams, Kind kind) {
    switch (kind) {
        case Kind::AlignmentGrip:
            return read_oriented_grip<AlignmentGrip>(streams);
        case Kind::FlipGrip: {
            FlipGrip g;
            g.grip = decode_block_grip(streams);
            dwg_read_fields(streams, FLIP_GRIP, g);
            return g;
        }
        case Kind::LinearGrip:
            return read_oriented_grip<LinearGrip>(streams);
        case Kind::LookupGrip:
            return read_plain_grip<LookupGrip>(streams);
        case Kind::PolarGrip:
            return read_plain_grip<PolarGrip>(streams);
        case Kind::RotationGrip:
            return read_plain_grip<RotationGrip>(streams);
        case Kind::VisibilityGrip:
            return read_plain_grip<VisibilityGrip>(streams);
        case Kind::XYGrip:
            return read_plain_grip<XYGrip>(streams);
        case Kind::PropertiesTableGrip:
            return read_plain_grip<PropertiesTableGrip>(streams);
        case Kind::AlignmentParameter: {
            AlignmentParameter p;
            p.parameter = decode_block_2pt_parameter(streams);
            dwg_read_fields(streams, ALIGNMENT_PARAMETER, p);
            return p;
        }
        case Kind::BasePointParameter: {
            BasePointParameter p;
            p.parameter = decode_block_1pt_parameter(streams);
            dwg_read_fields(streams, BASE_POINT_PARAMETER, p);
            return p;
        }
        case Kind::FlipParameter: {
            FlipParameter p;
            p.parameter = decode_block_2pt_parameter(streams);
            // The texts lie between the shared parameter and the tail rows, which is why those
            // rows form a tail table.
            p.texts = read_four_texts(streams);
            dwg_read_fields(streams, FLIP_PARAMETER_TAIL, p);
            return p;
        }
        case Kind::LinearParameter: {
            LinearParameter p;
            p.parameter = decode_block_2pt_parameter(streams);
            dwg_read_fields(streams, LINEAR_PARAMETER, p);
            p.value_set = decode_block_value_set(streams);
            return p;
        }
        case Kind::LookupParameter: {
            LookupParameter p;
            p.parameter = decode_block_1pt_parameter(streams);
            dwg_read_fields(streams, LOOKUP_PARAMETER, p);
            return p;
        }
        case Kind::PointParameter: {
            PointParameter p;
            p.parameter = decode_block_1pt_parameter(streams);
            dwg_read_fields(streams, POINT_PARAMETER, p);
            return p;
        }
        case Kind::PolarParameter: {
            PolarParameter p;
            p.parameter = decode_block_2pt_parameter(streams);
            dwg_read_fields(streams, POLAR_PARAMETER, p);
            // Two value sets of the same form follow each other; only the order says that the
            // distance comes before the angle.
            p.distance_value_set = decode_block_value_set(streams);
            p.angle_value_set = decode_block_value_set(streams);
            return p;
        }
        case Kind::RotationParameter: {
            RotationParameter p;
            p.parameter = decode_block_2pt_parameter(streams);
            dwg_read_fields(streams, ROTATION_PARAMETER, p);
            p.value_set = decode_block_value_set(streams);
            return p;
        }
        case Kind::UserParameter:
            return read_user_parameter(streams);
        case Kind::XYParameter: {
            XYParameter p;
            p.parameter = decode_block_2pt_parameter(streams);
            p.texts = read_four_texts(streams);
            dwg_read_fields(streams, XY_PARAMETER, p);
            // The x set is read before the y set, though value_142 and value_141 were read just
            // before in the reverse order of their numbers.
            p.x_value_set = decode_block_value_set(streams);
            p.y_value_set = decode_block_value_set(streams);
            return p;
        }
        case Kind::LinearConstraint:
            // The four linear kinds share one decoder; the wrapper type is the only thing that
            // records which of them was read.
            return LinearConstraintParameter{decode_block_linear_constraint_parameter(streams)};
        case Kind::AlignedConstraint:
            return AlignedConstraintParameter{decode_block_linear_constraint_parameter(streams)};
        case Kind::HorizontalConstraint:
            return HorizontalConstraintParameter{decode_block_linear_constraint_parameter(streams)};
        case Kind::VerticalConstraint:
            return VerticalConstraintParameter{decode_block_linear_constraint_parameter(streams)};
        case Kind::RadialConstraint:
            return RadialConstraintParameter{read_radial_constraint(streams)};
        case Kind::DiametricConstraint:
            return DiametricConstraintParameter{read_radial_constraint(streams)};
        case Kind::AngularConstraint:
            // Returned without a wrapper, while the entity kind below wraps the same type, so the
            // two remain distinguishable.
            return read_angular_constraint(streams);
        case Kind::AngularConstraintEntity:
            return BlockAngularConstraintParameterEntity{read_angular_constraint(streams)};
        case Kind::MoveAction: {
            MoveAction a;
            a.action = decode_block_action(streams);
            a.connections = read_connections<2>(streams);
            dwg_read_fields(streams, MOVE_ACTION_TAIL, a);
            return a;
        }
        case Kind::FlipAction: {
            FlipAction a;
            a.action = decode_block_action(streams);
            a.connections = read_connections<4>(streams);
            return a;
        }
        case Kind::ArrayAction: {
            ArrayAction a;
            a.action = decode_block_action(streams);
            a.connections = read_connections<4>(streams);
            dwg_read_fields(streams, ARRAY_ACTION_TAIL, a);
            return a;
        }
        case Kind::ScaleAction: {
            ScaleAction a;
            // The base-point action is a larger shared part than the plain one. The connections
            // read next are kept apart from it in own_connections.
            a.action = decode_block_action_with_base_point(streams);
            a.own_connections = read_connections<3>(streams);
            // Without this byte the streams would not stand at the end of the fields after the
            // call.
            a.trailing_byte = dwg_read_raw_char(streams.main);
            return a;
        }
        case Kind::RotateAction: {
            RotateAction a;
            a.action = decode_block_action_with_base_point(streams);
            a.own_connection = decode_connection(streams);
            return a;
        }
        case Kind::LookupAction:
            return read_lookup_action(streams);
        case Kind::StretchAction:
            return read_stretch_action(streams);
        case Kind::PolarStretchAction:
            return read_polar_stretch_action(streams);
        case Kind::GripExpression: {
            GripLocationComponent c;
            c.expression_part = decode_eval_expr(streams);
            dwg_read_fields(streams, GRIP_EXPRESSION, c);
            return c;
        }
        case Kind::ProxyNode:
            return ProxyNode{decode_eval_expr(streams)};
        case Kind::ParameterDependencyBody: {
            ParameterDependencyBody b;
            dwg_read_fields(streams, PARAMETER_DEPENDENCY_BODY, b);
            return b;
        }
        case Kind::VersionLink: {
            RepresentationData link;
            dwg_read_fields(streams, VERSION_LINK, link);
            return link;
        }
        case Kind::PropertiesTable:
            return PropertiesTable{};
        case Kind::EvalGraph:
            return read_eval_graph(streams);
    }
    // Not reached by a kind that comes from kind_of, because each enumerator has a case that
    // returns. It gives the function a result for any other value, and leaving out a default lets
    // compilers warn about a new Kind without a case.
    return UnknownDynamicBlockData{};
}

}  // namespace blocks
}  // namespace

// Picks the reader by class name. An unlisted name gives nullopt before anything is read, so the
// streams are still at the start of the fields and the caller can handle the record in another
// way. The name need not be in upper case, as the lookup converts it itself.
std::optional<DynamicBlockData> dwg_read_dynamic_block_object(DwgStreamSet& streams,
                                                              std::string_view upper_name) {
    const std::optional<blocks::Kind> kind = blocks::kind_of(upper_name);
    if (!kind) return std::nullopt;
    return blocks::read_kind(streams, *kind);
}

// Reads the same rows as the VersionLink case of read_kind, for callers that already know the
// type. The function itself has no error path: the Result returned holds the link.
Result<RepresentationData> decode_block_representation(DwgStreamSet& streams) {
    RepresentationData link;
    dwg_read_fields(streams, blocks::VERSION_LINK, link);
    return link;
}

// Flattens the nested parts (constraint, two-point parameter, element, expression) into one
// object. The expression value, the names, the texts and the value list are moved out of p, which
// should not be used for them afterwards; the other fields are assigned from p. The references
// below point into p and only shorten the access paths.
AngularConstraintParameter dwg_angular_constraint_parameter_of(BlockAngularConstraintParameter&& p) {
    AngularConstraintParameter a;
    Block2PtParameter& two_point = p.constraint.parameter;
    BlockElement& element = two_point.element;
    EvalExpr& expression = element.expression;
    a.value = std::move(expression.value);
    a.value_type = expression.value_type;
    a.expression_90 = expression.node_id;
    a.expression_98 = expression.major;
    a.expression_99 = expression.minor;
    a.element_name = std::move(element.name);
    a.element_98 = element.element_major;
    a.element_99 = element.element_minor;
    a.element_1071 = element.element_version;
    a.parameter_280 = two_point.show_properties;
    a.parameter_281 = two_point.chain_actions;
    a.first_point = two_point.base_point;
    a.second_point = two_point.end_point;
    a.values_91 = two_point.property_states;
    a.value_177 = two_point.base_location;
    // The number of lists is set by the target, so the two-point parameter must hold at least that
    // many connection lists. Entries keep their order, and an empty list stays empty.
    for (std::size_t i = 0; i < a.entry_lists.size(); ++i)
        for (BlockConnection& connection : two_point.connections[i])
            a.entry_lists[i].push_back({connection.code, std::move(connection.name)});
    // From here on the fields come from the constraint itself and its value set, no longer from
    // the two-point part.
    a.constraint = p.constraint.dependency;
    a.angular_96 = p.value_set.flags;
    a.angular_128 = p.value_set.minimum;
    a.angular_129 = p.value_set.maximum;
    a.angular_130 = p.value_set.increment;
    a.angular_131 = std::move(p.value_set.values);
    a.angular_140 = p.angle;
    // These are the two points of the angular part; first_point and second_point above hold those
    // of the two-point parameter.
    a.angular_first_point = p.point_1011;
    a.angular_second_point = p.point_1012;
    a.angular_280 = p.flag_280;
    // Slot 0 holds the expression name and slot 1 its description, the order in which they were
    // read.
    a.angular_texts[0] = std::move(p.expression_name);
    a.angular_texts[1] = std::move(p.expression_description);
    return a;
}

}  // namespace cad
