/*
 * Decodes the parts that dynamic block records have in common, each function building on the one
 * below it: expression, then element, then parameter, action or grip, then the constraint forms.
 * Each part is a prefix of the larger one, so a function first decodes its base and then reads its
 * own fields from where the base stopped. Plain runs of fields are tables; a layout is cut into
 * head and tail tables where a list or a value of variable type sits between them. The order of
 * calls is therefore the order of the record, and a swapped or missing read shifts every field
 * after it.
 */
#include "core/dwg/object_reader/dynamic_block/block_parts.h"

#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {
namespace parts {

using C = DwgCode;
constexpr DwgVersionRange ALL = DWG_EVERY_VERSION;

// "AcDbEvalExpr" before its value: the expression id, the versions and the value code.
constexpr DwgField<EvalExpr> EVAL_EXPR_HEAD[] = {
    {C::BL, ALL, &EvalExpr::reserved},
    {C::BL, ALL, &EvalExpr::major, 98},
    {C::BL, ALL, &EvalExpr::minor, 99},
    {C::BS, ALL, &EvalExpr::value_type, 70},
};
static_assert(dwg_fields_valid(EVAL_EXPR_HEAD));

// Kept apart from the head because the value, whose type the head's last row gives, is stored
// between them.
constexpr DwgField<EvalExpr> EVAL_EXPR_TAIL[] = {
    {C::BL, ALL, &EvalExpr::node_id, 90},
};
static_assert(dwg_fields_valid(EVAL_EXPR_TAIL));

// "AcDbBlockElement" after the expression.
constexpr DwgField<BlockElement> BLOCK_ELEMENT[] = {
    {C::T, ALL, &BlockElement::name, 300},
    {C::BL, ALL, &BlockElement::element_major, 98},
    {C::BL, ALL, &BlockElement::element_minor, 99},
    {C::BL, ALL, &BlockElement::element_version, 1071},
};
static_assert(dwg_fields_valid(BLOCK_ELEMENT));

// These rows carry no DXF group codes, unlike most tables here.
constexpr DwgField<BlockConnection> CONNECTION[] = {
    {C::BL, ALL, &BlockConnection::code},
    {C::T, ALL, &BlockConnection::name},
};
static_assert(dwg_fields_valid(CONNECTION));

// "AcDbBlockParameter" flags and "AcDbBlock1PtParameter" up to its connection lists.
constexpr DwgField<Block1PtParameter> ONE_POINT_HEAD[] = {
    {C::B, ALL, &Block1PtParameter::show_properties, 280},
    {C::B, ALL, &Block1PtParameter::chain_actions, 281},
    {C::BD3, ALL, &Block1PtParameter::location, 1010},
};
static_assert(dwg_fields_valid(ONE_POINT_HEAD));

// Stored behind both connection lists, so it cannot join the head.
constexpr DwgField<Block1PtParameter> ONE_POINT_TAIL[] = {
    {C::BL, ALL, &Block1PtParameter::value_93, 93},
};
static_assert(dwg_fields_valid(ONE_POINT_TAIL));

constexpr DwgField<Block2PtParameter> TWO_POINT_HEAD[] = {
    {C::B, ALL, &Block2PtParameter::show_properties, 280},
    {C::B, ALL, &Block2PtParameter::chain_actions, 281},
    {C::BD3, ALL, &Block2PtParameter::base_point, 1010},
    {C::BD3, ALL, &Block2PtParameter::end_point, 1011},
};
static_assert(dwg_fields_valid(TWO_POINT_HEAD));

constexpr DwgField<BlockValueSet> VALUE_SET_HEAD[] = {
    {C::BL, ALL, &BlockValueSet::flags},
    {C::BD, ALL, &BlockValueSet::minimum},
    {C::BD, ALL, &BlockValueSet::maximum},
    {C::BD, ALL, &BlockValueSet::increment},
};
static_assert(dwg_fields_valid(VALUE_SET_HEAD));

constexpr DwgField<BlockAction> ACTION_HEAD[] = {
    {C::BD3, ALL, &BlockAction::display_location, 1010},
};
static_assert(dwg_fields_valid(ACTION_HEAD));

constexpr DwgField<BlockActionWithBasePoint> BASE_POINT_OFFSET[] = {
    {C::BD3, ALL, &BlockActionWithBasePoint::base_point, 1011},
};
static_assert(dwg_fields_valid(BASE_POINT_OFFSET));

// Read after the two kinds of data before it, the base point and the connections; the flag
// precedes the offset.
constexpr DwgField<BlockActionWithBasePoint> BASE_POINT_TAIL[] = {
    {C::B, ALL, &BlockActionWithBasePoint::dependent, 280},
    {C::BD3, ALL, &BlockActionWithBasePoint::base_point_offset, 1012},
};
static_assert(dwg_fields_valid(BASE_POINT_TAIL));

constexpr DwgField<BlockGrip> GRIP[] = {
    {C::BL, ALL, &BlockGrip::value_91, 91},    {C::BL, ALL, &BlockGrip::value_92, 92},
    {C::BD3, ALL, &BlockGrip::location, 1010}, {C::B, ALL, &BlockGrip::flag_280, 280},
    {C::BL, ALL, &BlockGrip::value_93, 93},
};
static_assert(dwg_fields_valid(GRIP));

constexpr DwgField<BlockLinearConstraintParameter> LINEAR_CONSTRAINT[] = {
    {C::T, ALL, &BlockLinearConstraintParameter::expression_name, 305},
    {C::T, ALL, &BlockLinearConstraintParameter::expression_description, 306},
    {C::BD, ALL, &BlockLinearConstraintParameter::value, 140},
};
static_assert(dwg_fields_valid(LINEAR_CONSTRAINT));

// The smallest BL (the two-bit form of 0).
constexpr std::uint64_t MIN_BITS_BL = 2;

}  // namespace parts
}  // namespace

// `item_bits` is the least an item takes from the main stream. With 100 main bits left and 2-bit
// items, the result cannot exceed 50, whatever the record claims.
std::uint32_t dwg_dynamic_block_count(const DwgStreamSet& streams, std::int64_t count,
                                      std::uint64_t item_bits) {
    return dwg_bounded_count(count, DWG_DYNAMIC_BLOCK_LIST_CAP, dwg_main_bits_left(streams), item_bits);
}

// The code picks both the encoding and the alternative held by the result. An unlisted code reads
// no bits and gives an empty value, so the next field is taken to start right there.
EvalValue decode_eval_value(DwgStreamSet& streams, std::uint16_t code) {
    switch (code) {
        case 1:
            return dwg_read_set_text(streams);
        case 10:
        case 11: {
            // Points are two raw doubles, x first, with no z.
            const double x = dwg_read_raw_double(streams.main);
            const double y = dwg_read_raw_double(streams.main);
            return Point2{x, y};
        }
        case 40:
            return dwg_read_bit_double(streams.main);
        case 70:
            return static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
        case 90:
            return static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
        case 91:
            return read_handle_reference(streams);
        default:
            return std::monostate{};
    }
}

EvalExpr decode_eval_expr(DwgStreamSet& streams) {
    EvalExpr e;
    dwg_read_fields(streams, parts::EVAL_EXPR_HEAD, e);
    // The value type must already be read here, as it decides how many bits the value takes. The
    // cast makes a negative type a large code: -1 becomes 65535, which matches no case and leaves
    // the value empty.
    e.value = decode_eval_value(streams, static_cast<std::uint16_t>(e.value_type));
    dwg_read_fields(streams, parts::EVAL_EXPR_TAIL, e);
    return e;
}

BlockElement decode_block_element(DwgStreamSet& streams) {
    BlockElement e;
    e.expression = decode_eval_expr(streams);
    dwg_read_fields(streams, parts::BLOCK_ELEMENT, e);
    return e;
}

// The code comes from the main stream, the name from the string stream when the set has one.
BlockConnection decode_connection(DwgStreamSet& streams) {
    BlockConnection c;
    dwg_read_fields(streams, parts::CONNECTION, c);
    return c;
}

std::vector<BlockConnection> decode_param_connections(DwgStreamSet& streams) {
    const auto count = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    // Only the leading BL of a connection is sure to use main-stream bits, because its name may
    // lie in the string stream; hence 2 bits per item. Bounding comes before `reserve`, so a
    // damaged count cannot ask for a huge allocation: with 40 bits left, at most 20 connections
    // are reserved and read.
    const std::uint32_t n = dwg_dynamic_block_count(streams, count, parts::MIN_BITS_BL);
    std::vector<BlockConnection> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        out.push_back(decode_connection(streams));
    return out;
}

Block1PtParameter decode_block_1pt_parameter(DwgStreamSet& streams) {
    Block1PtParameter p;
    p.element = decode_block_element(streams);
    dwg_read_fields(streams, parts::ONE_POINT_HEAD, p);
    // The two lists lie back to back, each with its own count. An empty list still stores its
    // count, so both calls are needed.
    p.connections_1 = decode_param_connections(streams);
    p.connections_2 = decode_param_connections(streams);
    dwg_read_fields(streams, parts::ONE_POINT_TAIL, p);
    return p;
}

Block2PtParameter decode_block_2pt_parameter(DwgStreamSet& streams) {
    Block2PtParameter p;
    p.element = decode_block_element(streams);
    dwg_read_fields(streams, parts::TWO_POINT_HEAD, p);
    // The record stores no number of lists or states: the sizes of the two arrays decide how many
    // are read. Changing either size moves every later field.
    for (auto& list : p.connections)
        list = decode_param_connections(streams);
    for (auto& state : p.property_states)
        state = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    p.base_location = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    return p;
}

// The limits and the increment come first, then a counted list of doubles.
BlockValueSet decode_block_value_set(DwgStreamSet& streams) {
    BlockValueSet s;
    dwg_read_fields(streams, parts::VALUE_SET_HEAD, s);
    // The count is a signed 16-bit value: the top bit set means none.
    const auto count = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    // 0x7FFF is the largest count a signed 16-bit value can hold, so in effect the remaining bits
    // set the limit.
    const std::uint32_t n = dwg_bounded_count(count, 0x7FFF, dwg_main_bits_left(streams), DWG_MIN_BITS_BD);
    s.values.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        s.values.push_back(dwg_read_bit_double(streams.main));
    return s;
}

BlockAction decode_block_action(DwgStreamSet& streams) {
    BlockAction a;
    a.element = decode_block_element(streams);
    dwg_read_fields(streams, parts::ACTION_HEAD, a);
    const auto handles = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    // The count is in the main stream but the handles may be in their own, so the bound uses the
    // handle bits left and not the main bits.
    const std::uint32_t h =
        dwg_bounded_count(handles, DWG_DYNAMIC_BLOCK_LIST_CAP, dwg_handle_bits_left(streams), DWG_MIN_BITS_H);
    a.selection.reserve(h);
    // This has to run before the next count is read: when the set has no separate handle stream,
    // the handles lie between the two counts.
    read_handle_references(streams, h, a.selection);
    const auto ids = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    // The ids are BLs in the main stream, so this second list is bounded by the main bits left.
    const std::uint32_t n = dwg_dynamic_block_count(streams, ids, parts::MIN_BITS_BL);
    a.element_ids.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        a.element_ids.push_back(static_cast<std::int32_t>(dwg_read_bit_long(streams.main)));
    return a;
}

BlockActionWithBasePoint decode_block_action_with_base_point(DwgStreamSet& streams) {
    BlockActionWithBasePoint a;
    a.action = decode_block_action(streams);
    dwg_read_fields(streams, parts::BASE_POINT_OFFSET, a);
    // The number of connections is the size of the array, without a count in the record, unlike
    // the lists of a parameter.
    for (auto& connection : a.connections)
        connection = decode_connection(streams);
    dwg_read_fields(streams, parts::BASE_POINT_TAIL, a);
    return a;
}

BlockGrip decode_block_grip(DwgStreamSet& streams) {
    BlockGrip g;
    g.element = decode_block_element(streams);
    dwg_read_fields(streams, parts::GRIP, g);
    return g;
}

BlockConstraintParameter decode_block_constraint_parameter(DwgStreamSet& streams) {
    BlockConstraintParameter p;
    p.parameter = decode_block_2pt_parameter(streams);
    // Handles are taken in stream order. If the element's expression holds a handle value (code
    // 91), that one is read first, inside the parameter, and this one follows it.
    p.dependency = read_handle_reference(streams);
    return p;
}

BlockLinearConstraintParameter decode_block_linear_constraint_parameter(DwgStreamSet& streams) {
    BlockLinearConstraintParameter p;
    p.constraint = decode_block_constraint_parameter(streams);
    dwg_read_fields(streams, parts::LINEAR_CONSTRAINT, p);
    // The value set closes the record part; its length varies with its count, so fields of a
    // larger record can only be read after it.
    p.value_set = decode_block_value_set(streams);
    return p;
}

}  // namespace cad
