/*
 * Turns dimension records into a Dimension in two stages. While pairs arrive, field tables sort
 * them into a DimensionBase and a scratch DimensionValues, and codes that need bit tests or range
 * checks are handled by hand. After the last pair the kind object is made and filled from the
 * scratch values, since the code 70 that decides a DIMENSION's kind may come after its points. The
 * second reader takes the kind from the record name and picks table rows by subclass. Both must
 * store their field states before using the values, and copy the definition point before the base
 * is moved.
 */
#include "core/dxf/entities/dimension_reader.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// The size test comes first, so b[i] stays in range. Letters a to z alone are folded, without the
// locale, and other bytes must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The values of a dimension that are not its base's, collected before its kind is known; the
// points of codes 13 to 17 are stored into the kind's fields at the end.
struct DimensionValues {
    // What a point means depends on the kind: point_15 becomes a chord point for a radius, a
    // vertex for a three-point angle and the arc centre for an arc dimension.
    Point3 point_13;
    Point3 point_14;
    Point3 point_15;
    Point3 point_16;
    Point3 point_17;
    double leader_length = 0.0;
    double rotation = 0.0;
    double oblique = 0.0;
    // Filled by the arc reader alone: the arc's start parameter, or the jog angle of a large
    // radial dimension.
    double value_40 = 0.0;
    double value_41 = 0.0;
    // After code 70 is handled this lies in 0 to 6 and indexes KINDS. It stays 0, a linear
    // dimension, when the record has no readable code 70.
    std::int16_t type = 0;
    bool x_type = false;
    bool partial = false;
    bool has_leader = false;
};

using B = DimensionBase;
using DimValues = DimensionValues;

// The rows both readers share.
constexpr std::array<DxfField<B>, 5> SHARED_BASE_ROWS{
    dxf_text(2, &B::block_name),
    dxf_text(3, &B::dimension_style),
    dxf_point(10, &B::definition_point),
    dxf_point(11, &B::text_midpoint),
    dxf_point(12, &B::clone_insertion_point),
};
// No row here carries a subclass, so both readers take codes 13 to 17 under whichever marker is in
// force.
constexpr std::array<DxfField<DimValues>, 5> SHARED_POINT_ROWS{
    dxf_point(13, &DimValues::point_13), dxf_point(14, &DimValues::point_14),
    dxf_point(15, &DimValues::point_15), dxf_point(16, &DimValues::point_16),
    dxf_point(17, &DimValues::point_17),
};

// DIMENSION: every code wherever it comes.
constexpr auto DIMENSION_OWN_BASE_ROWS = std::to_array<DxfField<B>>({
    dxf_text(1, &B::text),
    dxf_real(42, &B::measurement),
    dxf_real(44, &B::line_spacing_factor),
    dxf_degrees(53, &B::text_rotation),
    dxf_short(72, &B::line_spacing_style),
    dxf_point(210, &B::normal),
});
constexpr auto DIMENSION_OWN_ROWS = std::to_array<DxfField<DimValues>>({
    dxf_real(40, &DimValues::leader_length),
    dxf_degrees(50, &DimValues::rotation),
    dxf_degrees(52, &DimValues::oblique),
});
constexpr auto DIMENSION_BASE_FIELDS =
    dxf_field_table(dxf_join_rows(SHARED_BASE_ROWS, DIMENSION_OWN_BASE_ROWS));
// The base table is asked first for each pair, so a code listed in both tables would never reach
// this one. The two must stay disjoint.
constexpr auto DIMENSION_FIELDS = dxf_field_table(dxf_join_rows(SHARED_POINT_ROWS, DIMENSION_OWN_ROWS));

// ARC_DIMENSION and LARGE_RADIAL_DIMENSION: the subclass markers decide what 1 and 40 to 44 and 53
// are, and a value without a number sets the default.
enum ArcSubclass : std::int8_t { DIMENSION_SUBCLASS = 0, ARC_SUBCLASS = 1, LARGE_SUBCLASS = 2 };
// An entry's position is the number compared with the ArcSubclass values, so this array and the
// enum must keep the same order.
constexpr std::string_view ARC_SUBCLASSES[] = {"AcDbDimension", "AcDbArcDimension",
                                               "AcDbRadialDimensionLarge"};

// The rows tied to DIMENSION_SUBCLASS leave the same codes under the other markers to ARC_OWN_ROWS
// or the hand-written tests. The normal is read one coordinate at a time, so each falls back on
// its own, together giving (0, 0, 1).
constexpr auto ARC_OWN_BASE_ROWS = std::to_array<DxfField<B>>({
    dxf_in_subclass(DIMENSION_SUBCLASS, dxf_text(1, &B::text)),
    dxf_in_subclass(DIMENSION_SUBCLASS, dxf_real_or(42, &B::measurement, 0.0)),
    dxf_in_subclass(DIMENSION_SUBCLASS, dxf_real_or(44, &B::line_spacing_factor, 1.0)),
    dxf_in_subclass(DIMENSION_SUBCLASS, dxf_degrees_or(53, &B::text_rotation, 0.0)),
    dxf_coordinate_or(210, &B::normal, 0, 0.0),
    dxf_coordinate_or(220, &B::normal, 1, 0.0),
    dxf_coordinate_or(230, &B::normal, 2, 1.0),
});
// Code 40 has two rows for one field because a record is either an arc or a large radial
// dimension; the kind chosen at the end decides where the value goes. Code 41 counts under the arc
// marker alone.
constexpr auto ARC_OWN_ROWS = std::to_array<DxfField<DimValues>>({
    dxf_in_subclass(ARC_SUBCLASS, dxf_real_or(40, &DimValues::value_40, 0.0)),
    dxf_in_subclass(LARGE_SUBCLASS, dxf_real_or(40, &DimValues::value_40, 0.0)),
    dxf_in_subclass(ARC_SUBCLASS, dxf_real_or(41, &DimValues::value_41, 0.0)),
});
constexpr auto ARC_BASE_FIELDS = dxf_field_table(dxf_join_rows(SHARED_BASE_ROWS, ARC_OWN_BASE_ROWS));
constexpr auto ARC_FIELDS = dxf_field_table(dxf_join_rows(SHARED_POINT_ROWS, ARC_OWN_ROWS));

// The attachment point of code 71: 1 to 9, anything else 5.
std::uint8_t attachment_of(std::int16_t v) {
    // For example 9 stays 9, while 0, 10 and -1 all give 5.
    return (v >= 1 && v <= 9) ? static_cast<std::uint8_t>(v) : 5;
}

}  // namespace

Result<Dimension> dxf_read_entity_dimension(DxfPairReader& reader) {
    DimensionBase base;
    DimensionValues values;
    DxfFieldState<DIMENSION_BASE_FIELDS> base_fields;
    DxfFieldState<DIMENSION_FIELDS> fields;
    DxfColorAfterTrueColor color;
    auto read = dxf_read_entity_record(reader, base.common, [&](DxfPair& pair) {
        // The first taker ends the search. The switch therefore sees just the codes that no table
        // row and no colour handling claimed, and false tells the record reader that the pair was
        // not used here.
        if (base_fields.take(base, pair) || fields.take(values, pair) || color.take(pair)) return true;
        switch (pair.code) {
            case 70:
                if (const auto v = dxf_i16(pair)) {
                    // The low four bits give the type and the higher bits are flags. For example
                    // 102 is 64 + 32 + 6: type 6, ordinate, with x_type set and the text position
                    // not user-defined.
                    values.type = static_cast<std::int16_t>(*v & 15);
                    // The mask still lets 7 to 15 through. They fall back to 0, which keeps the
                    // index into the seven KINDS in range.
                    if (values.type >= 7) values.type = 0;
                    base.user_text_position = (*v & 128) != 0;
                    values.x_type = (*v & 64) != 0;
                }
                return true;
            case 71:
                if (const auto v = dxf_i16(pair)) base.attachment = attachment_of(*v);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    // The collected table values reach base and values here, so nothing below may move above these
    // calls.
    base_fields.store(base);
    fields.store(values);
    color.apply(base.common);

    // Indexed by the type from code 70, so the order of the entries is the meaning of the numbers
    // 0 to 6.
    static constexpr DimensionKind KINDS[7] = {DimensionKind::Linear,       DimensionKind::Aligned,
                                               DimensionKind::Angular2Line, DimensionKind::Diameter,
                                               DimensionKind::Radius,       DimensionKind::Angular3Point,
                                               DimensionKind::Ordinate};
    Dimension dimension = new_dimension_of_kind(KINDS[values.type]);
    base.dimension_type = static_cast<std::uint8_t>(values.type);
    // Copied before base is moved away, because several kinds keep the code 10 point in a field of
    // their own as well.
    const Point3 own = base.definition_point;
    dimension.base() = std::move(base);
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            // Each branch copies just the points its kind uses and drops the rest. A kind without
            // a branch would compile and keep its default fields, so a new kind needs one here.
            if constexpr (std::is_same_v<K, LinearDimension>) {
                k.first_point = values.point_13;
                k.second_point = values.point_14;
                k.definition_point = own;
                k.rotation = values.rotation;
                k.extension_line_rotation = values.oblique;
            } else if constexpr (std::is_same_v<K, AlignedDimension>) {
                k.first_point = values.point_13;
                k.second_point = values.point_14;
                k.definition_point = own;
                k.extension_line_rotation = values.oblique;
            } else if constexpr (std::is_same_v<K, Angular2LineDimension>) {
                // The code 10 point has no field of its own in this kind; it is kept in the base's
                // definition_point, as for the three-point angle and the ordinate below.
                k.arc_point = values.point_16;
                k.first_line_start = values.point_13;
                k.first_line_end = values.point_14;
                k.second_line_start = values.point_15;
            } else if constexpr (std::is_same_v<K, DiameterDimension>) {
                k.far_chord_point = own;
                k.chord_point = values.point_15;
                k.leader_length = values.leader_length;
            } else if constexpr (std::is_same_v<K, RadiusDimension>) {
                k.center = own;
                k.chord_point = values.point_15;
                k.leader_length = values.leader_length;
            } else if constexpr (std::is_same_v<K, Angular3PointDimension>) {
                k.first_point = values.point_13;
                k.second_point = values.point_14;
                k.vertex = values.point_15;
            } else if constexpr (std::is_same_v<K, OrdinateDimension>) {
                k.feature_point = values.point_13;
                k.leader_end = values.point_14;
                k.x_type = values.x_type;
            }
        },
        *dimension.kind);
    return dimension;
}

Result<Dimension> dxf_read_entity_arc_dimension(DxfPairReader& reader, std::string_view name) {
    const bool arc = equals_ignoring_ascii_case(name, "ARC_DIMENSION");
    DimensionBase base;
    DimensionValues values;
    DxfFieldState<ARC_BASE_FIELDS> base_fields;
    DxfFieldState<ARC_FIELDS> fields;
    DxfColorAfterTrueColor color;
    DxfRecordFrame frame(reader, ARC_SUBCLASSES);
    auto read = dxf_read_entity_record(frame, base.common, [&](DxfPair& pair) {
        // Fetched anew for each pair, since a marker passed in between changes which rows apply.
        const int subclass = frame.subclass();
        if (base_fields.take(base, pair, subclass) || fields.take(values, pair, subclass) || color.take(pair))
            return true;
        if (pair.code < 70 || pair.code > 72) return false;
        // Codes 70 to 72: a value that is not a 16-bit integer sets the default.
        const auto v = dxf_i16(pair);
        if (subclass == DIMENSION_SUBCLASS) {
            // The type bits of code 70 are ignored here because the record name has already
            // settled the kind.
            if (pair.code == 70) base.user_text_position = v && (*v & 128) != 0;
            if (pair.code == 71) base.attachment = v ? attachment_of(*v) : 5;
            if (pair.code == 72) base.line_spacing_style = v ? static_cast<std::uint8_t>(*v) : 1;
            return true;
        }
        // Under the arc marker 70 and 71 are plain flags, where any nonzero value is true and an
        // unreadable one false. Code 72 there, and all three codes under the large radial marker,
        // are left unused.
        if (subclass == ARC_SUBCLASS && pair.code != 72) {
            (pair.code == 70 ? values.partial : values.has_leader) = v && *v != 0;
            return true;
        }
        return false;
    });
    if (!read) return std::move(read).error();
    base_fields.store(base);
    fields.store(values);
    color.apply(base.common);

    Dimension dimension =
        new_dimension_of_kind(arc ? DimensionKind::ArcDimension : DimensionKind::LargeRadial);
    // These numbers lie outside the 0 to 6 that the DIMENSION reader can store, so the two
    // readers' types never overlap.
    base.dimension_type = arc ? 8 : 9;
    const Point3 own = base.definition_point;
    dimension.base() = std::move(base);
    if (auto* k = std::get_if<ArcDimension>(&*dimension.kind)) {
        k->first_point = values.point_13;
        k->second_point = values.point_14;
        k->arc_center = values.point_15;
        k->arc_start_parameter = values.value_40;
        k->arc_end_parameter = values.value_41;
        k->leader_point_1 = values.point_16;
        k->leader_point_2 = values.point_17;
        k->is_partial = values.partial;
        k->has_leader = values.has_leader;
    } else if (auto* r = std::get_if<LargeRadialDimension>(&*dimension.kind)) {
        // The code 10 point serves as the centre, while 13 holds the override centre and 14 the
        // jog point, unlike the arc branch, where 13 and 14 are the measured points.
        r->center = own;
        r->chord_point = values.point_15;
        r->jog_angle = values.value_40;
        r->jog_point = values.point_14;
        r->override_center = values.point_13;
    }
    return dimension;
}

}  // namespace cad
