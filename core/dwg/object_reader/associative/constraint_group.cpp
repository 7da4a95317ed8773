/*
 * Decodes a 2D constraint group from the bit streams of its record, in stored order, since each
 * value begins where the one before it ended. The object reader takes the action part, the frame
 * fields and the counted handles, then follows one of two node layouts chosen by version. Apart
 * from the first node of the later layout, each node passes through a common header reader and
 * then a body reader that picks its fields from the class name. The advancing cursors of the
 * DwgStreamSet carry the position from one reader to the next, so the calls cannot be reordered.
 */
#include "core/dwg/object_reader/associative/constraint_group.h"

#include <string>
#include <utility>

#include "core/dwg/object_reader/associative/assoc_parts.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/model/assoc_class_names.h"

namespace cad {

namespace {

// The horizontal constraint holds a BL after its flags.
constexpr std::string_view CONSTRAINT_HORIZONTAL = "ACHORIZONTALCONSTRAINT";

// Changes only the letters a to z and leaves other bytes alone, so the result does not depend on
// the locale and multi-byte UTF-8 sequences survive.
std::string constraint_name_upper(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Rows stand in stored order. The two flags share the number 290, so only their place in the table
// tells which bit goes to which member.
constexpr DwgField<ConstraintPart> NODE_CONSTRAINT_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &ConstraintPart::number, 90},
    {DwgCode::B, DWG_EVERY_VERSION, &ConstraintPart::flag_1, 290},
    {DwgCode::B, DWG_EVERY_VERSION, &ConstraintPart::flag_2, 290},
};
static_assert(dwg_fields_valid(NODE_CONSTRAINT_ROWS));

constexpr DwgField<DimensionalConstraintPart> NODE_DIMENSIONAL_ROWS[] = {
    {DwgCode::H, DWG_EVERY_VERSION, &DimensionalConstraintPart::handle_1, 340},
    {DwgCode::H, DWG_EVERY_VERSION, &DimensionalConstraintPart::handle_2, 340},
};
static_assert(dwg_fields_valid(NODE_DIMENSIONAL_ROWS));

// For point nodes the reference read here also decides whether a position follows, so these rows
// must be read before any point of the node.
constexpr DwgField<ConstraintGeometryPart> NODE_GEOMETRY_ROWS[] = {
    {DwgCode::H, DWG_EVERY_VERSION, &ConstraintGeometryPart::reference, 330},
    {DwgCode::BL, DWG_EVERY_VERSION, &ConstraintGeometryPart::number, 90},
};
static_assert(dwg_fields_valid(NODE_GEOMETRY_ROWS));

// The three points share the number 10 and are told apart by row order alone; swapping two rows
// would swap the points without any error.
constexpr DwgField<AcDbAssoc2dConstraintGroup> CONSTRAINT_GROUP_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &AcDbAssoc2dConstraintGroup::version, 90},
    {DwgCode::B, DWG_EVERY_VERSION, &AcDbAssoc2dConstraintGroup::flag, 70},
    {DwgCode::BD3, DWG_EVERY_VERSION, &AcDbAssoc2dConstraintGroup::point_1, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &AcDbAssoc2dConstraintGroup::point_2, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &AcDbAssoc2dConstraintGroup::point_3, 10},
    {DwgCode::H, DWG_EVERY_VERSION, &AcDbAssoc2dConstraintGroup::handle, 360},
};
static_assert(dwg_fields_valid(CONSTRAINT_GROUP_ROWS));

ConstraintGeometryPart read_node_geometry(DwgStreamSet& streams) {
    ConstraintGeometryPart g;
    dwg_read_fields(streams, NODE_GEOMETRY_ROWS, g);
    return g;
}

Point3 read_node_point(DwgStreamSet& streams) {
    return dwg_read_3bd(streams.main);
}

// `count` values into the first slots.
std::array<double, 4> read_node_values(DwgStreamSet& streams, std::size_t count) {
    // All four slots start at zero, so a count of 3 leaves the fourth at 0. The count must not
    // exceed 4, because the loop indexes the array without a check.
    std::array<double, 4> values{0, 0, 0, 0};
    for (std::size_t i = 0; i < count; ++i)
        values[i] = dwg_read_bit_double(streams.main);
    return values;
}

// The least bits of a counted BL.
constexpr AssocItemBits NODE_LINKED_ID_ITEM{2, 0, 0};
// A node up to AC1024: class name T, id BL, byte RC, count BL.
constexpr AssocItemBits NODE_INLINE_ITEM{2 + 8 + 2, 0, DWG_MIN_BITS_T};
// A class name of the table.
constexpr AssocItemBits NODE_NAME_ITEM{0, 0, DWG_MIN_BITS_T};
// An entry: flag B, index BL, number BL.
constexpr AssocItemBits NODE_ENTRY_ITEM{1 + 2 + 2, 0, 0};

std::vector<std::uint32_t> read_node_linked_ids(DwgStreamSet& streams) {
    // The least size of an item goes with the count so that it can be held against the data left
    // before memory is reserved for it.
    const std::uint32_t n = dwg_read_assoc_count(streams, NODE_LINKED_ID_ITEM);
    std::vector<std::uint32_t> ids;
    ids.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        ids.push_back(dwg_read_bit_long(streams.main));
    return ids;
}

// One element of the list stored between the class-name table and the nodes. The index counts from
// 1 and is kept signed, so zero and negative values can be told as "no name"; the number serves as
// the node's id when its header holds 0.
struct ConstraintNodeEntry {
    bool flag = false;
    std::int32_t index = 0;
    std::uint32_t number = 0;
};

}  // namespace

// The two version tests must stay mutually exclusive: taking the byte twice, or not at all, would
// shift everything read afterwards from the main stream. Class name and body are left to the
// caller, because the name comes from a different place in each layout.
ConstraintGroupNode dwg_read_constraint_node_header(DwgStreamSet& streams, DwgVersion version) {
    ConstraintGroupNode node;
    node.id = dwg_read_bit_long(streams.main);
    if (version <= DwgVersion::AC1024) node.node_byte = dwg_read_raw_char(streams.main);
    node.linked_ids = read_node_linked_ids(streams);
    if (version >= DwgVersion::AC1027) node.node_byte = dwg_read_raw_char(streams.main);
    return node;
}

ConstraintPart dwg_read_constraint_common(DwgStreamSet& streams) {
    ConstraintPart c;
    dwg_read_fields(streams, NODE_CONSTRAINT_ROWS, c);
    return c;
}

// The nested common part comes first, then the two handles. The angle, distance and radius bodies
// share this and each read a byte of their own after it.
DimensionalConstraintPart dwg_read_dimensional_constraint_common(DwgStreamSet& streams) {
    DimensionalConstraintPart d;
    d.constraint = dwg_read_constraint_common(streams);
    dwg_read_fields(streams, NODE_DIMENSIONAL_ROWS, d);
    return d;
}

// The class name is reduced to a small kind number, and each case reads one fixed layout. No
// length is read for a node, so a case that took one value too many or too few would misplace
// every node behind it.
ConstraintNodeBody dwg_read_assoc_constraint_group(DwgStreamSet& streams, std::string_view class_name,
                                                   DwgVersion version) {
    const std::uint8_t kind = constraint_node_kind(class_name);
    switch (kind) {
        case 1: {
            GeometricConstraint c{dwg_read_constraint_common(streams), {}};
            // Within kind 1 only this name is followed by one more BL. The name arrives as the
            // record spells it, while the constant is upper case, hence the conversion before
            // comparing.
            if (constraint_name_upper(class_name) == CONSTRAINT_HORIZONTAL)
                c.extra_value = dwg_read_bit_long(streams.main);
            return c;
        }
        case 2:
            // The braces matter: in a braced list the clauses are evaluated from left to right, so
            // the common part is read before the byte. Function-call arguments would give no such
            // guarantee.
            return AngleConstraint{dwg_read_dimensional_constraint_common(streams),
                                   dwg_read_raw_char(streams.main)};
        case 3:
            // Takes the common part only; the second member stays empty and no bits are consumed
            // for it.
            return ParallelConstraint{dwg_read_constraint_common(streams), std::nullopt};
        case 4: {
            DistanceConstraint c;
            c.dimensional = dwg_read_dimensional_constraint_common(streams);
            c.direction_flag = dwg_read_raw_char(streams.main);
            // The byte must be read first, because a direction is taken only when it is nonzero.
            // With 0 the next bits belong to whatever follows this node.
            if (c.direction_flag != 0) c.direction = read_node_point(streams);
            return c;
        }
        case 5:
            return RadiusDiameterConstraint{dwg_read_dimensional_constraint_common(streams),
                                            dwg_read_raw_char(streams.main)};
        case 6: {
            ConstraintImplicitPoint p;
            p.geometry = read_node_geometry(streams);
            // Whether a position is taken hangs on the reference just read. With a reference of 0
            // no point is read and the byte comes next.
            if (p.geometry.reference != 0) p.position = read_node_point(streams);
            p.point_byte = dwg_read_raw_char(streams.main);
            p.value_1 = dwg_read_bit_long(streams.main);
            p.value_2 = dwg_read_bit_long(streams.main);
            return p;
        }
        case 7: {
            ConstraintPoint p;
            p.geometry = read_node_geometry(streams);
            if (p.geometry.reference != 0) p.position = read_node_point(streams);
            return p;
        }
        case 8: {
            ConstraintLine l;
            l.geometry = read_node_geometry(streams);
            l.point_1 = read_node_point(streams);
            l.point_2 = read_node_point(streams);
            return l;
        }
        case 9: {
            ConstraintBoundedLine l;
            l.geometry = read_node_geometry(streams);
            l.point_1 = read_node_point(streams);
            l.point_2 = read_node_point(streams);
            // The flag does not govern the points after it: both are read whatever its value.
            l.bounded_flag = dwg_read_bit(streams.main) != 0;
            l.point_3 = read_node_point(streams);
            l.point_4 = read_node_point(streams);
            return l;
        }
        case 10: {
            ConstraintCircle c;
            c.geometry = read_node_geometry(streams);
            c.point_1 = read_node_point(streams);
            c.point_2 = read_node_point(streams);
            c.point_3 = read_node_point(streams);
            // Up to AC1024 a circle holds three values.
            c.values = read_node_values(streams, version <= DwgVersion::AC1024 ? 3 : 4);
            return c;
        }
        case 11: {
            ConstraintArc a;
            a.geometry = read_node_geometry(streams);
            a.point_1 = read_node_point(streams);
            a.point_2 = read_node_point(streams);
            a.point_3 = read_node_point(streams);
            // An arc takes four values in every version, unlike the circle, whose number of values
            // depends on it.
            a.values = read_node_values(streams, 4);
            a.point_4 = read_node_point(streams);
            a.point_5 = read_node_point(streams);
            return a;
        }
        case 12: {
            ConstraintEllipse e;
            // Both ellipse kinds begin with the common constraint fields, a BL and two flags, and
            // not with the handle and number that open the other geometry nodes.
            e.constraint = dwg_read_constraint_common(streams);
            e.point_1 = read_node_point(streams);
            e.point_2 = read_node_point(streams);
            e.value_1 = dwg_read_bit_double(streams.main);
            return e;
        }
        case 13: {
            ConstraintBoundedEllipse e;
            e.constraint = dwg_read_constraint_common(streams);
            e.point_1 = read_node_point(streams);
            e.point_2 = read_node_point(streams);
            e.value_1 = dwg_read_bit_double(streams.main);
            e.point_3 = read_node_point(streams);
            e.point_4 = read_node_point(streams);
            return e;
        }
        default:
            // Nothing is consumed, so the next read starts at the bit after this node's header.
            return ConstraintUnrecognised{};
    }
}

AcDbAssoc2dConstraintGroup dwg_read_constraint_group_object(DwgStreamSet& streams, DwgVersion version) {
    AcDbAssoc2dConstraintGroup g;
    g.action = dwg_read_assoc_action_part(streams);
    dwg_read_fields(streams, CONSTRAINT_GROUP_ROWS, g);
    g.handles = dwg_read_assoc_counted_handles(streams);
    // Taken as signed, so a stored 0xFFFFFFFF becomes -1 and the group ends without nodes.
    // Otherwise the value only tells that nodes follow; the lists below take their lengths from
    // counts of their own.
    const auto node_count = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    if (node_count <= 0) return g;

    if (version <= DwgVersion::AC1024) {
        // A counted list of nodes, each with its class name first.
        const std::uint32_t n = dwg_read_assoc_count(streams, NODE_INLINE_ITEM);
        g.nodes.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::string class_name = dwg_read_set_text(streams);
            ConstraintGroupNode node = dwg_read_constraint_node_header(streams, version);
            node.body = dwg_read_assoc_constraint_group(streams, class_name, version);
            // Moved only now, because the body reader was given a view of this string.
            node.class_name = std::move(class_name);
            g.nodes.push_back(std::move(node));
        }
        return g;
    }

    // The first node.
    ConstraintGroupNode first;
    // Read field by field and not through dwg_read_constraint_node_header, because the node_byte
    // is a single bit here and not a raw character. This node gets no class name, entry flag or
    // body.
    first.id = dwg_read_bit_long(streams.main);
    first.linked_ids = read_node_linked_ids(streams);
    first.node_byte = dwg_read_bit(streams.main);
    g.nodes.push_back(std::move(first));

    // The class-name table.
    const std::uint32_t names_count = dwg_read_assoc_count(streams, NODE_NAME_ITEM);
    std::vector<std::string> names;
    names.reserve(names_count);
    for (std::uint32_t i = 0; i < names_count; ++i)
        names.push_back(dwg_read_set_text(streams));

    // The entries, all before any node; as many as the count states.
    const std::uint32_t entry_count = dwg_read_assoc_count(streams, NODE_ENTRY_ITEM);
    // The entries have to be kept, since the headers and bodies start only after the last of them;
    // the node read in turn i belongs to entry i.
    std::vector<ConstraintNodeEntry> entries;
    entries.reserve(entry_count);
    for (std::uint32_t i = 0; i < entry_count; ++i) {
        ConstraintNodeEntry e;
        e.flag = dwg_read_bit(streams.main) != 0;
        e.index = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
        e.number = dwg_read_bit_long(streams.main);
        entries.push_back(e);
    }

    g.nodes.reserve(entries.size() + 1);
    for (const ConstraintNodeEntry& e : entries) {
        ConstraintGroupNode node = dwg_read_constraint_node_header(streams, version);
        // An id stored in the header wins; the entry's number fills in only for an id of 0.
        if (node.id == 0) node.id = e.number;
        // With three names, index 1 takes names[0] and 3 takes names[2], while 0, -2 and 4 leave
        // the class name empty. The lower bound is tested first because a negative index turned
        // into size_t would be huge. The name is copied, as several entries may point to the same
        // one.
        if (e.index >= 1 && static_cast<std::size_t>(e.index) <= names.size())
            node.class_name = names[static_cast<std::size_t>(e.index) - 1];
        node.entry_flag = e.flag;
        // Has to follow the name lookup, as the name selects the layout. An entry without a usable
        // name still yields a node, with an unrecognised body.
        node.body = dwg_read_assoc_constraint_group(streams, node.class_name, version);
        g.nodes.push_back(std::move(node));
    }
    return g;
}

}  // namespace cad
