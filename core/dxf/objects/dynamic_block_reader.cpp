/*
 * Reads one dynamic-block or solid-history object into a DynamicBlockObject.
 * dxf_read_object_dynamic_block collects the object's pairs by subclass marker, then
 * dxf_build_dynamic_block_data finds the record name in a table and builds the payload of that
 * row's kind. A payload is put together from parts that mirror the class levels, each read under
 * its own marker, so one group code can mean different things at different levels. The
 * solid-history kinds are passed on to dxf_build_solid_history, which calls back into the
 * expression part defined here. A name outside the table still gives an object, with an unknown
 * payload.
 */
#include "core/dxf/objects/dynamic_block_reader.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numbers>
#include <utility>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/objects/dynamic_block_values.h"
#include "core/model/reader_lookups.h"

namespace cad {

namespace {

// One row ties a record name to the marker its own values stand under and to the payload it
// builds. The marker is kept beside the kind because a kind does not determine it.
struct DynamicBlockName {
    std::string_view name;
    std::string_view marker;
    std::size_t kind;  // the payload's index in DynamicBlockData
};

// Rows are found by name, so their order does not matter, but names have to be unique because the
// first match wins. Several names may share a kind: the representation data has two names with two
// markers, and the parameter dependency body two names with one marker.
constexpr auto DYNAMIC_BLOCK_NAMES = std::to_array<DynamicBlockName>({
    {"ACSH_BOX_CLASS", "AcDbShBox", DYNAMIC_BLOCK_KIND<ShBox>},
    {"ACSH_WEDGE_CLASS", "AcDbShWedge", DYNAMIC_BLOCK_KIND<ShWedge>},
    {"ACSH_SPHERE_CLASS", "AcDbShSphere", DYNAMIC_BLOCK_KIND<ShSphere>},
    {"ACSH_CYLINDER_CLASS", "AcDbShCylinder", DYNAMIC_BLOCK_KIND<ShCylinder>},
    {"ACSH_CONE_CLASS", "AcDbShCone", DYNAMIC_BLOCK_KIND<ShCone>},
    {"ACSH_PYRAMID_CLASS", "AcDbShPyramid", DYNAMIC_BLOCK_KIND<ShPyramid>},
    {"ACSH_TORUS_CLASS", "AcDbShTorus", DYNAMIC_BLOCK_KIND<ShTorus>},
    {"ACSH_BOOLEAN_CLASS", "AcDbShBoolean", DYNAMIC_BLOCK_KIND<ShBoolean>},
    {"ACSH_BREP_CLASS", "AcDbShBrep", DYNAMIC_BLOCK_KIND<ShBrep>},
    {"ACSH_FILLET_CLASS", "AcDbShFillet", DYNAMIC_BLOCK_KIND<ShFillet>},
    {"ACSH_CHAMFER_CLASS", "AcDbShChamfer", DYNAMIC_BLOCK_KIND<ShChamfer>},
    {"ACSH_SWEEP_CLASS", "AcDbShSweep", DYNAMIC_BLOCK_KIND<ShSweep>},
    {"ACSH_EXTRUSION_CLASS", "AcDbShExtrusion", DYNAMIC_BLOCK_KIND<ShExtrusion>},
    {"ACSH_LOFT_CLASS", "AcDbShLoft", DYNAMIC_BLOCK_KIND<ShLoft>},
    {"ACSH_REVOLVE_CLASS", "AcDbShRevolve", DYNAMIC_BLOCK_KIND<ShRevolve>},
    {"ACDB_BLOCKREPRESENTATION_DATA", "AcDbBlockRepresentationData", DYNAMIC_BLOCK_KIND<RepresentationData>},
    {"ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION", "AcDbDynamicBlockPurgePreventer",
     DYNAMIC_BLOCK_KIND<RepresentationData>},
    {"ACDB_DYNAMICBLOCKPROXYNODE", "AcDbDynamicBlockProxyNode", DYNAMIC_BLOCK_KIND<ProxyNode>},
    {"BLOCKGRIPLOCATIONCOMPONENT", "AcDbBlockGripExpr", DYNAMIC_BLOCK_KIND<GripLocationComponent>},
    {"BLOCKALIGNMENTGRIP", "AcDbBlockAlignmentGrip", DYNAMIC_BLOCK_KIND<AlignmentGrip>},
    {"BLOCKFLIPGRIP", "AcDbBlockFlipGrip", DYNAMIC_BLOCK_KIND<FlipGrip>},
    {"BLOCKLINEARGRIP", "AcDbBlockLinearGrip", DYNAMIC_BLOCK_KIND<LinearGrip>},
    {"BLOCKLOOKUPGRIP", "AcDbBlockLookupGrip", DYNAMIC_BLOCK_KIND<LookupGrip>},
    {"BLOCKPOLARGRIP", "AcDbBlockPolarGrip", DYNAMIC_BLOCK_KIND<PolarGrip>},
    {"BLOCKROTATIONGRIP", "AcDbBlockRotationGrip", DYNAMIC_BLOCK_KIND<RotationGrip>},
    {"BLOCKVISIBILITYGRIP", "AcDbBlockVisibilityGrip", DYNAMIC_BLOCK_KIND<VisibilityGrip>},
    {"BLOCKXYGRIP", "AcDbBlockXYGrip", DYNAMIC_BLOCK_KIND<XYGrip>},
    {"BLOCKPROPERTIESTABLEGRIP", "AcDbBlockPropertiesTableGrip", DYNAMIC_BLOCK_KIND<PropertiesTableGrip>},
    {"BLOCKALIGNMENTPARAMETER", "AcDbBlockAlignmentParameter", DYNAMIC_BLOCK_KIND<AlignmentParameter>},
    {"BLOCKBASEPOINTPARAMETER", "AcDbBlockBasepointParameter", DYNAMIC_BLOCK_KIND<BasePointParameter>},
    {"BLOCKFLIPPARAMETER", "AcDbBlockFlipParameter", DYNAMIC_BLOCK_KIND<FlipParameter>},
    {"BLOCKLINEARPARAMETER", "AcDbBlockLinearParameter", DYNAMIC_BLOCK_KIND<LinearParameter>},
    {"BLOCKLOOKUPPARAMETER", "AcDbBlockLookupParameter", DYNAMIC_BLOCK_KIND<LookupParameter>},
    {"BLOCKPOINTPARAMETER", "AcDbBlockPointParameter", DYNAMIC_BLOCK_KIND<PointParameter>},
    {"BLOCKPOLARPARAMETER", "AcDbBlockPolarParameter", DYNAMIC_BLOCK_KIND<PolarParameter>},
    {"BLOCKROTATIONPARAMETER", "AcDbBlockRotationParameter", DYNAMIC_BLOCK_KIND<RotationParameter>},
    {"BLOCKUSERPARAMETER", "AcDbBlockUserParameter", DYNAMIC_BLOCK_KIND<UserParameter>},
    {"BLOCKVISIBILITYPARAMETER", "AcDbBlockVisibilityParameter",
     DYNAMIC_BLOCK_KIND<BlockVisibilityParameter>},
    {"BLOCKXYPARAMETER", "AcDbBlockXYParameter", DYNAMIC_BLOCK_KIND<XYParameter>},
    {"BLOCKANGULARCONSTRAINTPARAMETER", "AcDbBlockAngularConstraintParameter",
     DYNAMIC_BLOCK_KIND<BlockAngularConstraintParameter>},
    {"BLOCKDIAMETRICCONSTRAINTPARAMETER", "AcDbBlockDiametricConstraintParameter",
     DYNAMIC_BLOCK_KIND<DiametricConstraintParameter>},
    {"BLOCKRADIALCONSTRAINTPARAMETER", "AcDbBlockRadialConstraintParameter",
     DYNAMIC_BLOCK_KIND<RadialConstraintParameter>},
    {"BLOCKALIGNEDCONSTRAINTPARAMETER", "AcDbBlockAlignedConstraintParameter",
     DYNAMIC_BLOCK_KIND<AlignedConstraintParameter>},
    {"BLOCKLINEARCONSTRAINTPARAMETER", "AcDbBlockLinearConstraintParameter",
     DYNAMIC_BLOCK_KIND<LinearConstraintParameter>},
    {"BLOCKHORIZONTALCONSTRAINTPARAMETER", "AcDbBlockHorizontalConstraintParameter",
     DYNAMIC_BLOCK_KIND<HorizontalConstraintParameter>},
    {"BLOCKVERTICALCONSTRAINTPARAMETER", "AcDbBlockVerticalConstraintParameter",
     DYNAMIC_BLOCK_KIND<VerticalConstraintParameter>},
    {"BLOCKPARAMDEPENDENCYBODY", "AcDbBlockParameterDependencyBody",
     DYNAMIC_BLOCK_KIND<ParameterDependencyBody>},
    {"ACDBBLOCKPARAMDEPENDENCYBODY", "AcDbBlockParameterDependencyBody",
     DYNAMIC_BLOCK_KIND<ParameterDependencyBody>},
    {"BLOCKMOVEACTION", "AcDbBlockMoveAction", DYNAMIC_BLOCK_KIND<MoveAction>},
    {"BLOCKFLIPACTION", "AcDbBlockFlipAction", DYNAMIC_BLOCK_KIND<FlipAction>},
    {"BLOCKROTATEACTION", "AcDbBlockRotationAction", DYNAMIC_BLOCK_KIND<RotateAction>},
    {"BLOCKSCALEACTION", "AcDbBlockScaleAction", DYNAMIC_BLOCK_KIND<ScaleAction>},
    {"BLOCKARRAYACTION", "AcDbBlockArrayAction", DYNAMIC_BLOCK_KIND<ArrayAction>},
    {"BLOCKLOOKUPACTION", "AcDbBlockLookupAction", DYNAMIC_BLOCK_KIND<LookupAction>},
    {"BLOCKSTRETCHACTION", "AcDbBlockStretchAction", DYNAMIC_BLOCK_KIND<StretchAction>},
    {"BLOCKPOLARSTRETCHACTION", "AcDbBlockPolarStretchAction", DYNAMIC_BLOCK_KIND<PolarStretchAction>},
    {"BLOCKPROPERTIESTABLE", "AcDbBlockPropertiesTable", DYNAMIC_BLOCK_KIND<PropertiesTable>},
    {"ACAD_EVALUATION_GRAPH", "AcDbEvalGraph", DYNAMIC_BLOCK_KIND<EvalGraph>},
    {"ACSH_HISTORY_CLASS", "AcDbShHistory", DYNAMIC_BLOCK_KIND<ShHistory>},
});
// std::to_array takes the length from the list, so this number has to be changed together with the
// rows. It catches a row lost or added by accident.
static_assert(DYNAMIC_BLOCK_NAMES.size() == 59);

// The comparison is exact, so the name must come in the letter case of the table. The pointer
// refers to the constant table and stays valid for the whole run.
const DynamicBlockName* find_name(std::string_view name) {
    for (const auto& row : DYNAMIC_BLOCK_NAMES) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

using Record = DxfSubclassRecord;
using V = DynamicBlockValues;

// ---- parameters ----------------------------------------------------------------------------------

constexpr std::string_view PARAMETER = "AcDbBlockParameter";
// The one-point and two-point levels stand beside the common parameter level in a record, and the
// readers below open both: the flags 280 and 281 come from the common one, points and connections
// from these.
constexpr std::string_view ONE_POINT = "AcDbBlock1PtParameter";
constexpr std::string_view TWO_POINT = "AcDbBlock2PtParameter";

BlockConstraintParameter read_constraint_parameter(const Record& r) {
    BlockConstraintParameter p;
    p.parameter = dxf_read_block_2pt_parameter(r);
    // This 330 is not the object's owner: the collector takes the owner ahead of the first marker,
    // so a 330 under this marker remains a stored value.
    p.dependency = V(r, "AcDbBlockConstraintParameter").last_handle(330);
    return p;
}

// Shared by the aligned, linear, horizontal and vertical constraints. The marker is fixed here, so
// the values come from the linear level whichever of the four names the record has.
BlockLinearConstraintParameter read_linear_constraint(const Record& r) {
    constexpr std::string_view S = "AcDbBlockLinearConstraintParameter";
    const V v(r, S);
    BlockLinearConstraintParameter p;
    p.constraint = read_constraint_parameter(r);
    p.expression_name = v.last_text(305);
    p.expression_description = v.last_text(306);
    p.value = v.last_f64(140);
    // The set spreads over consecutive codes from 128: minimum 128, maximum 129, increment 130 and
    // the listed values in 131, with the flags in 96 and the label in 307.
    p.value_set = dxf_read_block_value_set(r, S, 96, 128, 307);
    return p;
}

// The marker is a parameter here because the diametric and the radial records each keep these
// values under their own.
BlockRadialConstraintParameter read_radial_constraint(const Record& r, std::string_view s) {
    const V v(r, s);
    BlockRadialConstraintParameter p;
    p.constraint = read_constraint_parameter(r);
    p.expression_name = v.last_text(305);
    p.expression_description = v.last_text(306);
    p.value = v.last_f64(140);
    p.value_set = dxf_read_block_value_set(r, s, 96, 128, 307);
    return p;
}

std::array<std::string, 4> texts_305_to_308(const V& v) {
    return {v.last_text(305), v.last_text(306), v.last_text(307), v.last_text(308)};
}

// The last 70 says which code holds the value and so which alternative the variant gets. A 70 of
// 40, for instance, takes the last 40 as a real. A type not listed leaves the value empty.
EvalValue user_value(const V& v) {
    switch (v.last_i32(70)) {
        case 1:
            return v.last_text(1);
        case 40:
            return v.last_f64(40);
        case 70:
            return static_cast<std::int16_t>(v.last_i32(70));
        case 90:
            return v.last_i32(90);
        case 91:
            return v.last_handle(91);
        default:
            return std::monostate{};
    }
}

// The texts of every value of the code, as the list builders take them: a number's text trimmed,
// since files pad numbers with blanks; a name as it stands.
std::vector<std::string> number_texts(const V& v, std::int32_t code) {
    return dxf_trimmed_texts(v.all(code));
}

std::vector<std::string> name_texts(const V& v, std::int32_t code) {
    std::vector<std::string> out;
    for (const auto text : v.all(code))
        out.emplace_back(text);
    return out;
}

BlockVisibilityParameter read_visibility_parameter(const Record& r, const ObjectCommon& common) {
    const V v(r, "AcDbBlockVisibilityParameter");
    BlockVisibilityParameter p;
    p.parameter = dxf_read_block_1pt_parameter(r);
    // Handle and owner are the two fields copied into the nested `common`, so they have to be set
    // before the payload is built.
    p.common.handle = common.handle;
    p.common.owner = common.owner;
    for (const auto text : v.all(331))
        p.entities.push_back(dxf_handle_trimmed_or_zero(text));
    // The handles 332 and 333 of the states each form one flat list, and each list has a running
    // position of its own.
    std::size_t p_position = 0;
    std::size_t q_position = 0;
    for (auto& state :
         collect_visibility_states(name_texts(v, 303), name_texts(v, 94), name_texts(v, 95), 0,
                                   name_texts(v, 332), p_position, name_texts(v, 333), q_position)) {
        p.states.push_back({std::move(state.name), std::move(state.handles_a), std::move(state.handles_b)});
    }
    p.visibility_name = v.last_text(301);
    p.visibility_description = v.last_text(302);
    p.flag_281 = v.last_i32(281) != 0;
    p.flag_91 = v.last_i32(91) != 0;
    return p;
}

// ---- actions -------------------------------------------------------------------------------------

// The consecutive connection list: entry i from the last value of code a + i and of code b + i.
template <std::size_t N>
std::array<BlockConnection, N> consecutive_connections(const V& v, std::int32_t a, std::int32_t b) {
    // Each entry has its own pair of codes: with N = 2, a = 92 and b = 301, entry 0 is 92 with 301
    // and entry 1 is 93 with 302. A missing code does not shift the others.
    // dxf_read_block_connections is the other layout, where all entries share one pair of codes.
    std::array<BlockConnection, N> out;
    for (std::size_t i = 0; i < N; ++i) {
        const auto offset = static_cast<std::int32_t>(i);
        out[i].code = v.last_i32(a + offset);
        out[i].name = v.last_text(b + offset);
    }
    return out;
}

// The common part of the rotate and scale actions. Its connections use 92, 93 and 301, 302 under
// this marker, and the two actions go on from 94 and 303 under their own.
BlockActionWithBasePoint read_action_with_base_point(const Record& r) {
    const V v(r, "AcDbBlockActionWithBasePt");
    BlockActionWithBasePoint a;
    a.action = dxf_read_block_action(r);
    a.base_point = v.last_point3(1011);
    a.connections = consecutive_connections<2>(v, 92, 301);
    a.dependent = v.last_i32(280) != 0;
    a.base_point_offset = v.last_point3(1012);
    return a;
}

// The x and y values are gathered as two separate lists, so a point is made by position in the
// lists and not by the pairs standing next to each other in the file.
std::vector<Point2> paired_points(const V& v, std::int32_t x_code, std::int32_t y_code) {
    std::vector<Point2> out;
    for (const auto& [x, y] : parse_point_pairs(number_texts(v, x_code), number_texts(v, y_code), 0))
        out.push_back({x, y});
    return out;
}

StretchAction read_stretch_action(const Record& r) {
    const V v(r, "AcDbBlockStretchAction");
    StretchAction a;
    a.connections = consecutive_connections<2>(v, 92, 301);
    a.frame = paired_points(v, 1011, 1021);
    // The entities (331, counted by 74) and then the groups (95, counted by 76) take their nodes
    // from one list of node indexes, at one running position.
    const std::vector<std::int32_t> indexes = v.valid_i32s(94);
    // Both calls below share this position, so their order matters. If the counts 74 are 2 and 1,
    // the entities use indexes 0 to 2 and the first group starts at 3. With the loops swapped, the
    // groups would get the nodes of the entities.
    std::size_t position = 0;
    for (auto& [entity, nodes] :
         collect_counted_handle_lists(name_texts(v, 331), number_texts(v, 74), 0, indexes, position))
        a.entities.push_back({entity, std::move(nodes)});
    for (auto& [value, nodes] :
         collect_counted_int_lists(number_texts(v, 95), number_texts(v, 76), 0, indexes, position))
        a.groups.push_back({value, std::move(nodes)});
    a.action = dxf_read_block_action(r);
    a.value_140 = v.last_f64(140);
    a.value_141 = v.last_f64(141);
    return a;
}

// An entry's flag of code 282 or 281: the entry's value as a whole signed 32-bit integer, true when
// it is not 0; false when the value is missing or is no such integer.
bool lookup_entry_flag(const std::vector<std::string>& values, std::size_t entry) {
    // The bounds test comes first, so a flag list shorter than the entries is allowed.
    return entry < values.size() &&
           parse_decimal_or_zero(values[entry], std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()) != 0;
}

LookupAction read_lookup_action(const Record& r) {
    const V v(r, "AcDbBlockLookupAction");
    LookupAction a;
    a.rows = v.last_i32(92);
    a.columns = v.last_i32(93);
    // Multiplied in 64 bits, because the product of two 32-bit counts can overflow 32 bits. With
    // 100000 rows and 100000 columns it is 10000000000, which the clamp brings down to 2147483647.
    // A negative product gives 0 cells.
    const std::int64_t product = static_cast<std::int64_t>(a.rows) * a.columns;
    const auto cells = static_cast<std::size_t>(
        std::clamp<std::int64_t>(product, 0, std::numeric_limits<std::int32_t>::max()));
    // The texts are kept in a local because the flag lists 282 and 281 are needed once more after
    // the entries are collected.
    LookupLists lists;
    lists.c303 = name_texts(v, 303);
    lists.c94 = number_texts(v, 94);
    lists.c304 = name_texts(v, 304);
    lists.c95 = number_texts(v, 95);
    lists.c305 = name_texts(v, 305);
    lists.c96 = number_texts(v, 96);
    lists.c282 = number_texts(v, 282);
    lists.c281 = number_texts(v, 281);
    // The entries' flags come from the whole values, not from the low 8 bits the entries keep.
    std::vector<LookupEntry> entries = collect_lookup_entries(lists, 0, cells);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        LookupEntry& e = entries[i];
        // Each entry joins three text and number pairs with the two flags found at the same index.
        // A 282 of 256, for example, gives true although its low 8 bits are 0.
        a.entries.push_back({{std::move(e.text_303), e.value_94},
                             {std::move(e.text_304), e.value_95},
                             {std::move(e.text_305), e.value_96},
                             lookup_entry_flag(lists.c282, i),
                             lookup_entry_flag(lists.c281, i)});
    }
    a.action = dxf_read_block_action(r);
    const auto c302 = v.all(302);
    // The file's rows and columns set an upper limit but reserve nothing: no more cells are stored
    // than there are 302 texts, and texts beyond the announced number are dropped.
    const std::size_t kept = std::min(cells, c302.size());
    a.cells.assign(c302.begin(), c302.begin() + static_cast<std::ptrdiff_t>(kept));
    a.flag_280 = v.last_i32(280) != 0;
    return a;
}

// ---- grips and bookkeeping objects -----------------------------------------------------------------

Point3 orientation(const V& v) {
    return {v.last_f64(140), v.last_f64(150), v.last_f64(160)};
}

// The graph is recognised by its shape, since nodes and edges share codes such as 91 and 93. A
// window over the pairs looks for the opening codes of a node or an edge and takes the whole block
// when they match.
EvalGraph read_eval_graph(const Record& r) {
    const V v(r, "AcDbEvalGraph");
    EvalGraph g;
    const auto pairs = v.pairs();
    const std::size_t n = pairs.size();
    const auto code = [&](std::size_t i) { return pairs[i].first; };
    // A text that does not parse gives 0, so a bad number does not move the fields behind it.
    const auto number = [&](std::size_t i) { return dxf_plain_i32(pairs[i].second).value_or(0); };
    std::size_t u = 0;
    while (u < n) {
        // A node is eight pairs: 91, 93, 95, 360 and four more whose codes are not checked. The
        // length test stands first so that no index runs past the end: with eight pairs left, u +
        // 7 is the last one.
        if (u + 7 < n && code(u) == 91 && code(u + 1) == 93 && code(u + 2) == 95 && code(u + 3) == 360) {
            EvalGraphNode node;
            node.id = number(u);
            node.flags = number(u + 1);
            node.next = number(u + 2);
            node.expression = dxf_handle_trimmed_or_zero(pairs[u + 3].second);
            for (std::size_t i = 0; i < 4; ++i)
                node.data[i] = number(u + 4 + i);
            g.nodes.push_back(node);
            // An edge is ten pairs: 92, 93, 94, two 91 and five more of any code. The fourth code
            // tells the two ends apart from a node's fields.
            u += 8;
        } else if (u + 9 < n && code(u) == 92 && code(u + 1) == 93 && code(u + 2) == 94 &&
                   code(u + 3) == 91 && code(u + 4) == 91) {
            EvalGraphEdge edge;
            edge.id = number(u);
            edge.flags = number(u + 1);
            edge.ref_count = number(u + 2);
            edge.from = number(u + 3);
            edge.to = number(u + 4);
            for (std::size_t i = 0; i < 5; ++i)
                edge.data[i] = number(u + 5 + i);
            g.edges.push_back(edge);
            u += 10;
        } else {
            // Moving on by one pair lets the search find its place again after pairs that belong
            // to no block. With a 96 and a 97 in front, u goes to 1 and 2, where a node may start,
            // and from there to 10. An incomplete block at the end is passed over in the same way.
            ++u;
        }
    }
    g.value_96 = v.last_i32(96);
    g.value_97 = v.last_i32(97);
    return g;
}

// Three levels of the record have a 90 each, and the marker alone tells them apart. The order in
// the returned list is dependency, dimension dependency, then the block's own.
ParameterDependencyBody read_dependency_body(const Record& r) {
    const V assoc(r, "AcDbAssocDependencyBody");
    const V dim(r, "AcDbImpAssocDimDependencyBodyBase");
    const V own(r, "AcDbBlockParameterDependencyBody");
    return {assoc.last_i32(90), dim.last_i32(90), dim.last_text(1), own.last_i32(90)};
}

}  // namespace

// ---- shared parts ----------------------------------------------------------------------------------

EvalExpr dxf_read_eval_expr(const Record& r) {
    const V v(r, "AcDbEvalExpr");
    EvalExpr e;
    const auto types = v.all(70);
    // With two 70s in this section the first is the type and the second the value, so the type
    // must be taken by position and not as the last one.
    const auto type = types.empty() ? std::nullopt : dxf_plain_i16(types[0]);
    if (type) {
        e.value_type = *type;
        // The cast makes a negative type a large number, which matches no case and leaves the
        // value as it was constructed.
        switch (static_cast<std::uint16_t>(*type)) {
            case 1:
                e.value = v.last_text(1);
                break;
            case 10:
            case 11:
                // The type is itself the code of x, and y stands 10 higher: type 11 reads 11 and
                // 21.
                e.value = Point2{v.last_f64(*type), v.last_f64(*type + 10)};
                break;
            case 40:
                e.value = v.last_f64(40);
                break;
            case 70:
                // The value is the second 70. When just the type is there, the value is 0, but
                // still a 16-bit integer.
                e.value = types.size() > 1 ? dxf_plain_i16(types[1]).value_or(0) : std::int16_t{0};
                break;
            case 90:
                // The value is the last 90, while the node id below is the first. With a single 90
                // both come from the same pair.
                e.value = v.last_plain_i32(90);
                break;
            case 91:
                e.value = v.last_handle(91);
                break;
            default:
                break;
        }
    }
    e.major = v.last_i32(98);
    e.minor = v.last_i32(99);
    const auto ids = v.all(90);
    e.node_id = ids.empty() ? 0 : dxf_plain_i32(ids[0]).value_or(0);
    e.reserved = 0;
    return e;
}

// Puts the element level on top of the expression level. Both have a 98 and a 99, kept apart
// because each level reads under its own marker.
BlockElement dxf_read_block_element(const Record& r) {
    const V v(r, "AcDbBlockElement");
    BlockElement e;
    e.expression = dxf_read_eval_expr(r);
    e.name = v.last_text(300);
    e.element_major = v.last_i32(98);
    e.element_minor = v.last_i32(99);
    e.element_version = v.last_i32(1071);
    return e;
}

// Every entry shares the same two codes: the i-th number joins the i-th name, wherever they stand
// in the section.
std::vector<BlockConnection> dxf_read_block_connections(const Record& r, std::string_view subclass,
                                                        std::int32_t code_code, std::int32_t name_code) {
    const V v(r, subclass);
    const auto codes = v.all(code_code);
    const auto names = v.all(name_code);
    // The longer list sets the size, so nothing is lost when the lists differ. With three names
    // and two numbers the third entry has its name and a default code.
    std::vector<BlockConnection> out(std::max(codes.size(), names.size()));
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i < names.size()) out[i].name = std::string(names[i]);
        if (i < codes.size()) out[i].code = dxf_plain_i32(codes[i]).value_or(0);
    }
    return out;
}

Block1PtParameter dxf_read_block_1pt_parameter(const Record& r) {
    const V parameter(r, PARAMETER);
    const V v(r, ONE_POINT);
    Block1PtParameter p;
    p.element = dxf_read_block_element(r);
    p.show_properties = parameter.last_i32(280) != 0;
    p.chain_actions = parameter.last_i32(281) != 0;
    p.location = v.last_point3(1010);
    // Two lists, one for each pair of codes: 91 with 301 and 92 with 302. Each can hold any number
    // of connections.
    p.connections_1 = dxf_read_block_connections(r, ONE_POINT, 91, 301);
    p.connections_2 = dxf_read_block_connections(r, ONE_POINT, 92, 302);
    p.value_93 = v.last_i32(93);
    return p;
}

Block2PtParameter dxf_read_block_2pt_parameter(const Record& r) {
    const V parameter(r, PARAMETER);
    const V v(r, TWO_POINT);
    Block2PtParameter p;
    const auto states = v.all(91);
    // Repeated 91s fill the four states in order. Further ones are ignored, and states without a
    // pair keep their default.
    for (std::size_t i = 0; i < 4 && i < states.size(); ++i)
        p.property_states[i] = dxf_plain_i32(states[i]).value_or(0);
    p.element = dxf_read_block_element(r);
    p.show_properties = parameter.last_i32(280) != 0;
    p.chain_actions = parameter.last_i32(281) != 0;
    p.base_point = v.last_point3(1010);
    p.end_point = v.last_point3(1011);
    // List i uses codes 92 + i and 301 + i, so list 0 is 92 with 301 and list 3 is 95 with 304.
    // Each of the four can have several entries.
    for (std::int32_t i = 0; i < 4; ++i)
        p.connections[static_cast<std::size_t>(i)] =
            dxf_read_block_connections(r, TWO_POINT, 92 + i, 301 + i);
    // Keeps the low 16 bits and reads them as signed, so 65535 becomes -1.
    p.base_location = static_cast<std::int16_t>(static_cast<std::uint32_t>(v.last_i32(177)) & 0xFFFF);
    return p;
}

// The set takes four consecutive codes from `base_code`, so two sets under one marker need bases
// at least 4 apart. Bases 142 and 146 use 142 to 145 and 146 to 149 and do not touch.
BlockValueSet dxf_read_block_value_set(const Record& r, std::string_view subclass, std::int32_t flags_code,
                                       std::int32_t base_code, std::int32_t label_code) {
    const V v(r, subclass);
    BlockValueSet s;
    s.label = v.last_text(label_code);
    s.flags = v.last_i32(flags_code);
    s.minimum = v.last_f64(base_code);
    s.maximum = v.last_f64(base_code + 1);
    s.increment = v.last_f64(base_code + 2);
    s.values = v.valid_f64s(base_code + 3);
    return s;
}

// Shared by all the actions. The 330s here are the selected objects: the owner was already taken
// by the collector, and it is looked for before the first marker.
BlockAction dxf_read_block_action(const Record& r) {
    const V v(r, "AcDbBlockAction");
    BlockAction a;
    a.element = dxf_read_block_element(r);
    a.display_location = v.last_point3(1010);
    for (const auto text : v.all(330))
        a.selection.push_back(dxf_handle_trimmed_or_zero(text));
    a.element_ids = v.valid_i32s(91);
    return a;
}

// Shared by the grips that carry a location. A grip class that has a 93 of its own reads it
// separately under its own marker.
BlockGrip dxf_read_block_grip(const Record& r) {
    const V v(r, "AcDbBlockGrip");
    BlockGrip g;
    g.element = dxf_read_block_element(r);
    g.value_91 = v.last_i32(91);
    g.value_92 = v.last_i32(92);
    g.location = v.last_point3(1010);
    g.flag_280 = v.last_i32(280) != 0;
    g.value_93 = v.last_i32(93);
    return g;
}

std::optional<std::string_view> dxf_dynamic_block_class_marker(std::string_view name) {
    if (const auto* row = find_name(name)) return row->marker;
    return std::nullopt;
}

// The name is looked up once, and the row found gives both the payload to build and the marker for
// `own`. The shared parts open their own markers on the same record, so they can be read in any
// order.
DynamicBlockData dxf_build_dynamic_block_data(const Record& r, std::string_view name,
                                              const ObjectCommon& common, const DxfCurveDecoding& curves) {
    const DynamicBlockName* row = find_name(name);
    if (!row) return UnknownDynamicBlockData{};
    const V own(r, row->marker);
    switch (row->kind) {
        // This list has to stay in step with the switch in dxf_build_solid_history. A kind missing
        // here falls to the default below, and one missing there comes back as unknown.
        case DYNAMIC_BLOCK_KIND<ShBox>:
        case DYNAMIC_BLOCK_KIND<ShWedge>:
        case DYNAMIC_BLOCK_KIND<ShSphere>:
        case DYNAMIC_BLOCK_KIND<ShCylinder>:
        case DYNAMIC_BLOCK_KIND<ShCone>:
        case DYNAMIC_BLOCK_KIND<ShPyramid>:
        case DYNAMIC_BLOCK_KIND<ShTorus>:
        case DYNAMIC_BLOCK_KIND<ShBoolean>:
        case DYNAMIC_BLOCK_KIND<ShBrep>:
        case DYNAMIC_BLOCK_KIND<ShFillet>:
        case DYNAMIC_BLOCK_KIND<ShChamfer>:
        case DYNAMIC_BLOCK_KIND<ShSweep>:
        case DYNAMIC_BLOCK_KIND<ShExtrusion>:
        case DYNAMIC_BLOCK_KIND<ShLoft>:
        case DYNAMIC_BLOCK_KIND<ShRevolve>:
        case DYNAMIC_BLOCK_KIND<ShHistory>:
            return dxf_build_solid_history(r, row->kind, row->marker, curves);
        case DYNAMIC_BLOCK_KIND<RepresentationData>:
            return RepresentationData{own.last_i32(70), own.last_handle(340)};
        case DYNAMIC_BLOCK_KIND<ProxyNode>:
            return ProxyNode{dxf_read_eval_expr(r)};
        case DYNAMIC_BLOCK_KIND<GripLocationComponent>:
            return GripLocationComponent{dxf_read_eval_expr(r), own.last_i32(91), own.last_text(300)};
        case DYNAMIC_BLOCK_KIND<AlignmentGrip>:
            return AlignmentGrip{dxf_read_block_grip(r), orientation(own)};
        case DYNAMIC_BLOCK_KIND<FlipGrip>:
            // The 93 read here stands under the flip grip's marker, so it is a different value
            // from the `value_93` of the common grip part.
            return FlipGrip{dxf_read_block_grip(r), own.last_i32(93), orientation(own)};
        case DYNAMIC_BLOCK_KIND<LinearGrip>:
            return LinearGrip{dxf_read_block_grip(r), orientation(own)};
        case DYNAMIC_BLOCK_KIND<LookupGrip>:
            return LookupGrip{dxf_read_block_grip(r)};
        case DYNAMIC_BLOCK_KIND<PolarGrip>:
            return PolarGrip{dxf_read_block_grip(r)};
        case DYNAMIC_BLOCK_KIND<RotationGrip>:
            return RotationGrip{dxf_read_block_grip(r)};
        case DYNAMIC_BLOCK_KIND<VisibilityGrip>:
            return VisibilityGrip{dxf_read_block_grip(r)};
        case DYNAMIC_BLOCK_KIND<XYGrip>:
            return XYGrip{dxf_read_block_grip(r)};
        case DYNAMIC_BLOCK_KIND<PropertiesTableGrip>:
            return PropertiesTableGrip{dxf_read_block_grip(r)};
        case DYNAMIC_BLOCK_KIND<AlignmentParameter>:
            // This 280 belongs to the alignment level. The 280 behind `show_properties` is read
            // under AcDbBlockParameter.
            return AlignmentParameter{dxf_read_block_2pt_parameter(r), own.last_i32(280) != 0};
        case DYNAMIC_BLOCK_KIND<BasePointParameter>:
            return BasePointParameter{dxf_read_block_1pt_parameter(r), own.last_point3(1011),
                                      own.last_point3(1012)};
        case DYNAMIC_BLOCK_KIND<FlipParameter>:
            return FlipParameter{dxf_read_block_2pt_parameter(r), texts_305_to_308(own),
                                 own.last_point3(1012), own.last_i32(96), own.last_text(309)};
        case DYNAMIC_BLOCK_KIND<LinearParameter>:
            return LinearParameter{dxf_read_block_2pt_parameter(r), own.last_text(305), own.last_text(306),
                                   own.last_f64(140), dxf_read_block_value_set(r, row->marker, 96, 141, 307)};
        case DYNAMIC_BLOCK_KIND<LookupParameter>:
            return LookupParameter{dxf_read_block_1pt_parameter(r), own.last_i32(94), own.last_text(303),
                                   own.last_text(304)};
        case DYNAMIC_BLOCK_KIND<PointParameter>:
            return PointParameter{dxf_read_block_1pt_parameter(r), own.last_text(303), own.last_text(304),
                                  own.last_point3(1011)};
        case DYNAMIC_BLOCK_KIND<PolarParameter>: {
            // The section repeats 305 and 306, once for each of the two measures, so the texts are
            // picked by position. Taking the last value would give the second measure twice.
            const auto names = own.all(305);
            const auto descriptions = own.all(306);
            const auto at = [](const std::vector<std::string_view>& list, std::size_t i) {
                // A record with a single 305 leaves the second name empty.
                return i < list.size() ? std::string(list[i]) : std::string();
            };
            return PolarParameter{dxf_read_block_2pt_parameter(r),
                                  at(names, 0),
                                  at(descriptions, 0),
                                  at(names, 1),
                                  at(descriptions, 1),
                                  own.last_f64(140),
                                  dxf_read_block_value_set(r, row->marker, 96, 142, 410),
                                  dxf_read_block_value_set(r, row->marker, 97, 146, 309)};
        }
        case DYNAMIC_BLOCK_KIND<RotationParameter>:
            return RotationParameter{dxf_read_block_2pt_parameter(r),
                                     own.last_point3(1011),
                                     own.last_text(305),
                                     own.last_text(306),
                                     own.last_f64(140),
                                     dxf_read_block_value_set(r, row->marker, 96, 141, 307)};
        case DYNAMIC_BLOCK_KIND<UserParameter>: {
            UserParameter p;
            p.user_value = user_value(own);
            p.parameter = dxf_read_block_1pt_parameter(r);
            // Cut to the low 16 bits, so 65537 becomes 1. The user value above takes a 90 at its
            // full width.
            p.value_90 = static_cast<std::int16_t>(static_cast<std::uint32_t>(own.last_i32(90)) & 0xFFFF);
            p.variable = own.last_handle(330);
            p.user_name = own.last_text(301);
            p.value_170 = static_cast<std::int16_t>(static_cast<std::uint32_t>(own.last_i32(170)) & 0xFFFF);
            return p;
        }
        case DYNAMIC_BLOCK_KIND<BlockVisibilityParameter>:
            return read_visibility_parameter(r, common);
        case DYNAMIC_BLOCK_KIND<XYParameter>:
            return XYParameter{dxf_read_block_2pt_parameter(r),
                               texts_305_to_308(own),
                               own.last_f64(142),
                               own.last_f64(141),
                               dxf_read_block_value_set(r, row->marker, 96, 142, 410),
                               dxf_read_block_value_set(r, row->marker, 97, 146, 309)};
        case DYNAMIC_BLOCK_KIND<BlockAngularConstraintParameter>:
            // The 1011 here is not the end point of the two-point part, which reads its 1011 under
            // AcDbBlock2PtParameter.
            return BlockAngularConstraintParameter{
                read_constraint_parameter(r), own.last_point3(1011),
                own.last_point3(1012),        own.last_text(305),
                own.last_text(306),           own.last_f64(140),
                own.last_i32(280) != 0,       dxf_read_block_value_set(r, row->marker, 96, 128, 307)};
        case DYNAMIC_BLOCK_KIND<DiametricConstraintParameter>:
            return DiametricConstraintParameter{read_radial_constraint(r, row->marker)};
        case DYNAMIC_BLOCK_KIND<RadialConstraintParameter>:
            return RadialConstraintParameter{read_radial_constraint(r, row->marker)};
        case DYNAMIC_BLOCK_KIND<AlignedConstraintParameter>:
            return AlignedConstraintParameter{read_linear_constraint(r)};
        case DYNAMIC_BLOCK_KIND<LinearConstraintParameter>:
            return LinearConstraintParameter{read_linear_constraint(r)};
        case DYNAMIC_BLOCK_KIND<HorizontalConstraintParameter>:
            return HorizontalConstraintParameter{read_linear_constraint(r)};
        case DYNAMIC_BLOCK_KIND<VerticalConstraintParameter>:
            return VerticalConstraintParameter{read_linear_constraint(r)};
        case DYNAMIC_BLOCK_KIND<ParameterDependencyBody>:
            return read_dependency_body(r);
        case DYNAMIC_BLOCK_KIND<MoveAction>:
            return MoveAction{consecutive_connections<2>(own, 92, 301), dxf_read_block_action(r),
                              own.last_f64(140), own.last_f64(141)};
        case DYNAMIC_BLOCK_KIND<FlipAction>:
            return FlipAction{consecutive_connections<4>(own, 92, 301), dxf_read_block_action(r)};
        case DYNAMIC_BLOCK_KIND<RotateAction>:
            // The list has one entry, taken out of its array: code 94 with text 303.
            return RotateAction{read_action_with_base_point(r), consecutive_connections<1>(own, 94, 303)[0]};
        case DYNAMIC_BLOCK_KIND<ScaleAction>:
            // Three entries of the scale action's own: 94, 95, 96 with 303, 304, 305.
            return ScaleAction{read_action_with_base_point(r), consecutive_connections<3>(own, 94, 303)};
        case DYNAMIC_BLOCK_KIND<ArrayAction>:
            return ArrayAction{consecutive_connections<4>(own, 92, 301), dxf_read_block_action(r),
                               own.last_f64(140), own.last_f64(141)};
        case DYNAMIC_BLOCK_KIND<LookupAction>:
            return read_lookup_action(r);
        case DYNAMIC_BLOCK_KIND<StretchAction>:
            return read_stretch_action(r);
        case DYNAMIC_BLOCK_KIND<PolarStretchAction>: {
            PolarStretchAction a;
            // Six entries, 92 to 97 with 301 to 306.
            a.connections = consecutive_connections<6>(own, 92, 301);
            // The frame stands in 10 and 20 here, while the plain stretch action has it in 1011
            // and 1021.
            a.frame = paired_points(own, 10, 20);
            a.action = dxf_read_block_action(r);
            for (const auto text : own.all(331))
                a.rotate_entities.push_back(dxf_handle_trimmed_or_zero(text));
            for (const auto text : own.all(74)) {
                // A 74 that does not parse is left out, so later values move up. The handles above
                // behave differently and keep a 0 in place.
                if (const auto value = dxf_plain_i16(text)) a.values_74.push_back(*value);
            }
            a.values_76 = own.valid_i32s(76);
            return a;
        }
        case DYNAMIC_BLOCK_KIND<PropertiesTable>:
            return PropertiesTable{};
        case DYNAMIC_BLOCK_KIND<EvalGraph>:
            return read_eval_graph(r);
        default:
            return UnknownDynamicBlockData{};
    }
}

// Collecting has to come first: it consumes the object from the reader and fills the handle and
// owner that the payload builder is given. An error while collecting is passed on and no object is
// returned. An unknown name is no error: the class name becomes "AcDbObject" and the common fields
// are still read.
Result<DynamicBlockObject> dxf_read_object_dynamic_block(DxfPairReader& reader, std::string_view name,
                                                         std::uint8_t version,
                                                         EmbeddedEntityDecoder decoder) {
    DynamicBlockObject object;
    object.name = std::string(name);
    object.class_name = std::string(dxf_dynamic_block_class_marker(name).value_or("AcDbObject"));
    DxfSubclassRecord record;
    DxfRecordFrame frame(reader);
    // AnyOtherGroup lets the owner 330 stand inside a 102 group other than the reactors, as long
    // as it comes before the first marker.
    if (auto read = dxf_collect_subclass_record(frame, record, object.common, DxfOwnerRule::AnyOtherGroup);
        !read)
        return std::move(read).error();
    // The list is moved out of the local record, so the reactors are to be read from
    // `object.common` from here on.
    object.common.reactors = std::move(record.reactors);
    object.common.xdictionary = record.xdictionary;
    // The decoder is used for embedded curves alone. Without one, the solid-history readers keep
    // the curve bytes as they are. The version byte is cast without a range check, so the caller
    // has to pass a valid one.
    object.data = dxf_build_dynamic_block_data(record, name, object.common,
                                               DxfCurveDecoding{decoder, static_cast<DwgVersion>(version)});
    return object;
}

}  // namespace cad
