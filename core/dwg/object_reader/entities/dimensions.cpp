/*
 * Turns a dimension record into a Dimension entity. A decode function reads the common fields and
 * then the type's own points and values, both driven by row tables that give each field's stored
 * form, versions and target member. dimension_of then gives the numbered points their roles in the
 * kind, and finish_dimension_entity fills the base that the kinds share and turns the style and
 * block handles into names. dwg_dimension_arm joins these steps for a kind fixed at compile time.
 * Row order is read order, so moving or dropping a row shifts what the later fields read.
 */
#include "core/dwg/object_reader/entities/dimensions.h"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

// The part that each dimension record starts with. A row whose version range excludes the file is
// not read, so its member keeps its default: a file before R2000 yields no attachment, line
// spacing or measurement, and one before R2007 none of the three single bits. The text midpoint is
// stored as two coordinates with its elevation as a separate field; finish_dimension_entity joins
// them.
constexpr DwgField<DimensionCommonFields> COMMON_ROWS[] = {
    {DwgCode::RC, DWG_R2010_ON, &DimensionCommonFields::class_version},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DimensionCommonFields::extrusion},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DimensionCommonFields::text_midpoint},
    {DwgCode::BD, DWG_EVERY_VERSION, &DimensionCommonFields::elevation},
    {DwgCode::RC, DWG_EVERY_VERSION, &DimensionCommonFields::flags},
    {DwgCode::T, DWG_EVERY_VERSION, &DimensionCommonFields::user_text},
    {DwgCode::BD, DWG_EVERY_VERSION, &DimensionCommonFields::text_rotation},
    {DwgCode::BD, DWG_EVERY_VERSION, &DimensionCommonFields::horizontal_direction},
    {DwgCode::BD, DWG_EVERY_VERSION, &DimensionCommonFields::insert_scale_x},
    {DwgCode::BD, DWG_EVERY_VERSION, &DimensionCommonFields::insert_scale_y},
    {DwgCode::BD, DWG_EVERY_VERSION, &DimensionCommonFields::insert_scale_z},
    {DwgCode::BD, DWG_EVERY_VERSION, &DimensionCommonFields::insert_rotation},
    {DwgCode::BS, DWG_R2000_ON, &DimensionCommonFields::attachment},
    {DwgCode::BS, DWG_R2000_ON, &DimensionCommonFields::line_spacing_style},
    {DwgCode::BD, DWG_R2000_ON, &DimensionCommonFields::line_spacing_factor},
    {DwgCode::BD, DWG_R2000_ON, &DimensionCommonFields::actual_measurement},
    {DwgCode::B, DWG_R2007_ON, &DimensionCommonFields::reserved},
    {DwgCode::B, DWG_R2007_ON, &DimensionCommonFields::flip_arrow_1},
    {DwgCode::B, DWG_R2007_ON, &DimensionCommonFields::flip_arrow_2},
    {DwgCode::RD2, DWG_EVERY_VERSION, &DimensionCommonFields::clone_insertion_point},
    {DwgCode::H, DWG_EVERY_VERSION, &DimensionCommonFields::dim_style},
    {DwgCode::H, DWG_EVERY_VERSION, &DimensionCommonFields::block},
};
// Checked while compiling, so a table that dwg_fields_valid rejects stops the build instead of
// misreading files. The tables below have the same guard.
static_assert(dwg_fields_valid(COMMON_ROWS));

// The points of each type, read after the common part.
constexpr DwgField<DecodedDimOrdinate> ORDINATE_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimOrdinate::point_10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimOrdinate::point_13},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimOrdinate::point_14},
    {DwgCode::RC, DWG_EVERY_VERSION, &DecodedDimOrdinate::flags_2},
};
static_assert(dwg_fields_valid(ORDINATE_ROWS));

// Here point_10 comes after points 13 and 14, unlike the ordinate, three-point angular, radial and
// arc tables, which start with it. The two rotations share one stored form, so swapping their rows
// would go unnoticed by the compiler and exchange the angles.
constexpr DwgField<DecodedDimLinear> LINEAR_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimLinear::point_13},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimLinear::point_14},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimLinear::point_10},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedDimLinear::extension_line_rotation},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedDimLinear::dimension_rotation},
};
static_assert(dwg_fields_valid(LINEAR_ROWS));

// The linear layout without the closing dimension rotation.
constexpr DwgField<DecodedDimAligned> ALIGNED_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimAligned::point_13},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimAligned::point_14},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimAligned::point_10},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedDimAligned::extension_line_rotation},
};
static_assert(dwg_fields_valid(ALIGNED_ROWS));

// The four points share one stored form, so only the row order tells them apart.
constexpr DwgField<DecodedDimAngular3Pt> ANGULAR_3PT_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimAngular3Pt::point_10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimAngular3Pt::point_13},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimAngular3Pt::point_14},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimAngular3Pt::point_15},
};
static_assert(dwg_fields_valid(ANGULAR_3PT_ROWS));

// Starts with the one point stored as two coordinates, point_16, and ends with the definition
// point, point_10.
constexpr DwgField<DecodedDimAngular2Line> ANGULAR_2LINE_ROWS[] = {
    {DwgCode::RD2, DWG_EVERY_VERSION, &DecodedDimAngular2Line::point_16},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimAngular2Line::point_13},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimAngular2Line::point_14},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimAngular2Line::point_15},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimAngular2Line::point_10},
};
static_assert(dwg_fields_valid(ANGULAR_2LINE_ROWS));

// Serves both radius and diameter records; nothing in these rows tells the two apart, so the kind
// has to come from the caller.
constexpr DwgField<DecodedDimRadial> RADIAL_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimRadial::point_10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimRadial::point_15},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedDimRadial::leader_length},
};
static_assert(dwg_fields_valid(RADIAL_ROWS));

// The two leader points are stored whatever has_leader says, so their rows are unconditional.
constexpr DwgField<DecodedArcDimension> ARC_DIMENSION_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedArcDimension::point_10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedArcDimension::point_13},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedArcDimension::point_14},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedArcDimension::point_15},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedArcDimension::partial},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedArcDimension::arc_start_parameter},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedArcDimension::arc_end_parameter},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedArcDimension::has_leader},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedArcDimension::leader_point_1},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedArcDimension::leader_point_2},
};
static_assert(dwg_fields_valid(ARC_DIMENSION_ROWS));

// The plain number between the points, `value`, becomes the jog angle in dimension_of.
constexpr DwgField<DecodedDimLargeRadial> LARGE_RADIAL_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimLargeRadial::point_10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimLargeRadial::point_15},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedDimLargeRadial::value},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimLargeRadial::point_12},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedDimLargeRadial::point_13},
};
static_assert(dwg_fields_valid(LARGE_RADIAL_ROWS));

// The common part, then the type's rows.
template <class D, std::size_t N>
Result<D> decode_typed(DwgStreamSet& streams, DwgFormatFamily family, const DwgField<D> (&rows)[N]) {
    // The common part has to come first, because the type's rows continue where it ends. If it
    // fails, the error is passed on and no row of the type is read.
    Result<DimensionCommonFields> common = decode_dimension_common(streams, family);
    if (!common) return std::move(common).error();
    D decoded;
    decoded.common = std::move(*common);
    // D is deduced from the table and is also the returned type, so a decode function that names
    // another type's table does not compile.
    dwg_read_fields(streams, rows, decoded);
    return decoded;
}

// For points stored with two coordinates where the model keeps three.
Point3 with_zero_z(Point2 p) {
    return {p.x, p.y, 0.0};
}

// The dimension of each decoded type: the kind's constructor (which takes the points where it
// has them), then the type's points and values.
Dimension dimension_of(const DecodedDimOrdinate& d) {
    // The kind asked for here and the type in std::get below have to name the same alternative,
    // since std::get throws on a mismatch. The other overloads built this way depend on the same
    // pairing.
    Dimension dimension = new_dimension_of_kind(DimensionKind::Ordinate);
    auto& k = std::get<OrdinateDimension>(*dimension.kind);
    k.base.definition_point = d.point_10;
    // The byte is kept as stored next to the flag derived from it below: a 3 stays 3 here but
    // gives x_type false.
    k.base.flags_2 = d.flags_2;
    k.feature_point = d.point_13;
    k.leader_end = d.point_14;
    // Only the value 1 says the dimension measures along X.
    k.x_type = d.flags_2 == 1;
    return dimension;
}

Dimension dimension_of(const DecodedDimLinear& d) {
    LinearDimension k = new_linear_dimension(d.point_13, d.point_14);
    // The definition point is held twice, in the base and in the kind itself; both are set from
    // point_10 so that they agree.
    k.base.definition_point = d.point_10;
    k.definition_point = d.point_10;
    // The record holds the extension-line rotation first; the model keeps the dimension's first.
    k.rotation = d.dimension_rotation;
    // Assigned by name, since both rotations are plain numbers and an exchange would compile.
    k.extension_line_rotation = d.extension_line_rotation;
    Dimension dimension;
    dimension.kind = std::move(k);
    return dimension;
}

Dimension dimension_of(const DecodedDimAligned& d) {
    // As with the linear dimension, the constructor takes points 13 and 14, and point_10 fills
    // both definition points. The record has no dimension rotation to carry over.
    AlignedDimension k = new_aligned_dimension(d.point_13, d.point_14);
    k.base.definition_point = d.point_10;
    k.definition_point = d.point_10;
    k.extension_line_rotation = d.extension_line_rotation;
    Dimension dimension;
    dimension.kind = std::move(k);
    return dimension;
}

Dimension dimension_of(const DecodedDimAngular3Pt& d) {
    Dimension dimension = new_dimension_of_kind(DimensionKind::Angular3Point);
    auto& k = std::get<Angular3PointDimension>(*dimension.kind);
    // point_10 goes only to the base here; points 13 and 14 become the two measured points and
    // point_15 the vertex.
    k.base.definition_point = d.point_10;
    k.first_point = d.point_13;
    k.second_point = d.point_14;
    k.vertex = d.point_15;
    return dimension;
}

Dimension dimension_of(const DecodedDimAngular2Line& d) {
    Dimension dimension = new_dimension_of_kind(DimensionKind::Angular2Line);
    auto& k = std::get<Angular2LineDimension>(*dimension.kind);
    k.base.definition_point = d.point_10;
    // point_16 has no stored elevation, so the arc point lies at z = 0 even when the line points
    // do not.
    k.arc_point = with_zero_z(d.point_16);
    k.first_line_start = d.point_13;
    k.first_line_end = d.point_14;
    // point_15 gives the second line's start. The remaining point, point_10, has gone to the base
    // as the definition point.
    k.second_line_start = d.point_15;
    return dimension;
}

// Takes the kind as well, because radius and diameter share one decoded type. Any kind other than
// Diameter is built as a radius; dwg_dimension_arm passes only these two.
Dimension dimension_of(const DecodedDimRadial& d, DimensionKind kind) {
    Dimension dimension;
    if (kind == DimensionKind::Diameter) {
        // The constructor takes point_15 before point_10, the reverse of their order in the
        // record. Both are points, so an exchange would compile.
        DiameterDimension k = new_diameter_dimension(d.point_15, d.point_10);
        k.base.definition_point = d.point_10;
        k.leader_length = d.leader_length;
        dimension.kind = std::move(k);
    } else {
        RadiusDimension k = new_radius_dimension(d.point_15, d.point_10);
        k.base.definition_point = d.point_10;
        k.leader_length = d.leader_length;
        dimension.kind = std::move(k);
    }
    return dimension;
}

Dimension dimension_of(const DecodedArcDimension& d) {
    Dimension dimension = new_dimension_of_kind(DimensionKind::ArcDimension);
    auto& k = std::get<ArcDimension>(*dimension.kind);
    // Like the three-point angular dimension, but point_15 is the arc's centre here.
    k.base.definition_point = d.point_10;
    k.first_point = d.point_13;
    k.second_point = d.point_14;
    k.arc_center = d.point_15;
    k.is_partial = d.partial;
    k.arc_start_parameter = d.arc_start_parameter;
    k.arc_end_parameter = d.arc_end_parameter;
    k.has_leader = d.has_leader;
    // Copied even when has_leader is false, so code that uses the leader points has to test
    // has_leader first.
    k.leader_point_1 = d.leader_point_1;
    k.leader_point_2 = d.leader_point_2;
    return dimension;
}

Dimension dimension_of(const DecodedDimLargeRadial& d) {
    Dimension dimension = new_dimension_of_kind(DimensionKind::LargeRadial);
    auto& k = std::get<LargeRadialDimension>(*dimension.kind);
    k.base.definition_point = d.point_10;
    // point_10 serves as both the definition point and the centre; the overriding centre is a
    // separate point, point_12.
    k.center = d.point_10;
    k.chord_point = d.point_15;
    k.jog_angle = d.value;
    k.override_center = d.point_12;
    k.jog_point = d.point_13;
    return dimension;
}

// The common second half for each kind: pass on a decode error, build the kind, then fill the
// base. `common` is only a reference until it is moved into the entity below, so a decode error
// leaves the caller's data untouched.
template <class Decoded>
Result<Entity> build_dimension(Result<Decoded> decoded, EntityCommon&& common,
                               const DwgEntityArmContext& context, DimensionKind kind) {
    if (!decoded) return std::move(decoded).error();
    Dimension dimension;
    // Has to be decided at compile time: only the radial overload of dimension_of takes a kind, so
    // with an ordinary `if` the branch not taken would fail to compile for the other types.
    if constexpr (std::is_same_v<Decoded, DecodedDimRadial>) {
        dimension = dimension_of(*decoded, kind);
    } else {
        dimension = dimension_of(*decoded);
    }
    dimension.base().common = std::move(common);
    // Runs last because it writes into the base of a dimension whose kind is already built;
    // `decoded->common` is still whole, as dimension_of only reads from the decoded record.
    finish_dimension_entity(dimension, decoded->common, context.names);
    return Entity(std::move(dimension));
}

// Values outside 1 to 9 become 5. The range is tested before the cast, so 257 gives 5 and does not
// wrap to 1.
std::uint8_t attachment_of(std::int16_t value) {
    return value >= 1 && value <= 9 ? static_cast<std::uint8_t>(value) : 5;
}

}  // namespace

// The family is not used: the version ranges in the rows decide what is read. The parameter keeps
// the signature in line with the other decode functions.
Result<DimensionCommonFields> decode_dimension_common(DwgStreamSet& streams, DwgFormatFamily) {
    DimensionCommonFields fields;
    dwg_read_fields(streams, COMMON_ROWS, fields);
    return fields;
}

// This and the decode functions below differ only in their table, which fixes both the fields read
// and the type returned.
Result<DecodedDimOrdinate> decode_dim_ordinate(DwgStreamSet& streams, DwgFormatFamily family) {
    return decode_typed(streams, family, ORDINATE_ROWS);
}

Result<DecodedDimLinear> decode_dim_linear(DwgStreamSet& streams, DwgFormatFamily family) {
    return decode_typed(streams, family, LINEAR_ROWS);
}

Result<DecodedDimAligned> decode_dim_aligned(DwgStreamSet& streams, DwgFormatFamily family) {
    return decode_typed(streams, family, ALIGNED_ROWS);
}

Result<DecodedDimAngular3Pt> decode_dim_angular_3pt(DwgStreamSet& streams, DwgFormatFamily family) {
    return decode_typed(streams, family, ANGULAR_3PT_ROWS);
}

Result<DecodedDimAngular2Line> decode_dim_angular_2line(DwgStreamSet& streams, DwgFormatFamily family) {
    return decode_typed(streams, family, ANGULAR_2LINE_ROWS);
}

// Called for radius and diameter alike; the result does not record which of the two it was.
Result<DecodedDimRadial> decode_dim_radial(DwgStreamSet& streams, DwgFormatFamily family) {
    return decode_typed(streams, family, RADIAL_ROWS);
}

Result<DecodedArcDimension> decode_arc_dimension(DwgStreamSet& streams, DwgFormatFamily family) {
    return decode_typed(streams, family, ARC_DIMENSION_ROWS);
}

Result<DecodedDimLargeRadial> decode_dim_large_radial(DwgStreamSet& streams, DwgFormatFamily family) {
    return decode_typed(streams, family, LARGE_RADIAL_ROWS);
}

// Fills the part of the base that comes from the common fields. It leaves the definition point and
// flags_2 alone, which dimension_of has set from the type's own data, as well as the entity's
// common data.
void finish_dimension_entity(Dimension& dimension, const DimensionCommonFields& fields,
                             const DwgNameIndex* names) {
    DimensionBase& base = dimension.base();
    base.normal = fields.extrusion;
    // The elevation supplies the missing z: a midpoint of (4, 7) with elevation 2.5 becomes (4, 7,
    // 2.5). The clone insertion point below does not use it and gets z = 0.
    base.text_midpoint = {fields.text_midpoint.x, fields.text_midpoint.y, fields.elevation};
    base.clone_insertion_point = with_zero_z(fields.clone_insertion_point);
    base.text = fields.user_text;
    base.text_rotation = fields.text_rotation;
    base.horizontal_direction = fields.horizontal_direction;
    base.insertion_scale = {fields.insert_scale_x, fields.insert_scale_y, fields.insert_scale_z};
    base.insertion_rotation = fields.insert_rotation;
    // Only the low byte is kept, so a stored 258 would become 2; unlike the attachment, this value
    // has no range test.
    base.line_spacing_style = static_cast<std::uint8_t>(fields.line_spacing_style);
    base.line_spacing_factor = fields.line_spacing_factor;
    // The three bits keep the order in which they are stored. In a file before R2007 they are not
    // read, and the defaults of the common fields are copied.
    base.dwg_flag_1 = fields.reserved;
    base.dwg_flag_2 = fields.flip_arrow_1;
    base.dwg_flag_3 = fields.flip_arrow_2;
    base.dwg_byte = fields.class_version;
    base.flags = fields.flags;
    // A shortcut to bit 0 of the byte stored above: 0x21 gives true, 0x20 false. It comes from the
    // common flags, not from the ordinate's separate flags_2.
    base.flags_2_low_bit = (fields.flags & 1) != 0;
    base.measurement = fields.actual_measurement;
    base.attachment = attachment_of(fields.attachment);
    // The entity holds the style and the block by name, so both handles are looked up here and not
    // stored in the base.
    base.dimension_style = dwg_dim_style_name_by_handle(names, fields.dim_style);
    base.block_name = dwg_block_name_by_handle(names, fields.block);
}

// The branches are chosen at compile time, so each instantiation holds one decode call and its
// matching build.
template <DimensionKind Kind>
Result<Entity> dwg_dimension_arm(DwgStreamSet& streams, EntityCommon&& common,
                                 const DwgEntityArmContext& context) {
    const DwgFormatFamily family = context.family;
    if constexpr (Kind == DimensionKind::Ordinate) {
        return build_dimension(decode_dim_ordinate(streams, family), std::move(common), context, Kind);
    } else if constexpr (Kind == DimensionKind::Linear) {
        return build_dimension(decode_dim_linear(streams, family), std::move(common), context, Kind);
    } else if constexpr (Kind == DimensionKind::Aligned) {
        return build_dimension(decode_dim_aligned(streams, family), std::move(common), context, Kind);
    } else if constexpr (Kind == DimensionKind::Angular3Point) {
        return build_dimension(decode_dim_angular_3pt(streams, family), std::move(common), context, Kind);
    } else if constexpr (Kind == DimensionKind::Angular2Line) {
        return build_dimension(decode_dim_angular_2line(streams, family), std::move(common), context, Kind);
    } else if constexpr (Kind == DimensionKind::Radius || Kind == DimensionKind::Diameter) {
        // Passing Kind on matters here: it is all that separates a diameter from a radius once the
        // record is decoded.
        return build_dimension(decode_dim_radial(streams, family), std::move(common), context, Kind);
    } else if constexpr (Kind == DimensionKind::ArcDimension) {
        return build_dimension(decode_arc_dimension(streams, family), std::move(common), context, Kind);
    } else {
        // Depends on Kind, so it fails only for an instantiation with a kind that has no branch
        // above. A new kind thus stops the build instead of being read as a large radial
        // dimension.
        static_assert(Kind == DimensionKind::LargeRadial);
        return build_dimension(decode_dim_large_radial(streams, family), std::move(common), context, Kind);
    }
}

// The template's body is in this source file, so other files can link only to the kinds
// instantiated here. A new kind needs a line here as well as a branch above.
template Result<Entity> dwg_dimension_arm<DimensionKind::Ordinate>(DwgStreamSet&, EntityCommon&&,
                                                                   const DwgEntityArmContext&);
template Result<Entity> dwg_dimension_arm<DimensionKind::Linear>(DwgStreamSet&, EntityCommon&&,
                                                                 const DwgEntityArmContext&);
template Result<Entity> dwg_dimension_arm<DimensionKind::Aligned>(DwgStreamSet&, EntityCommon&&,
                                                                  const DwgEntityArmContext&);
template Result<Entity> dwg_dimension_arm<DimensionKind::Angular3Point>(DwgStreamSet&, EntityCommon&&,
                                                                        const DwgEntityArmContext&);
template Result<Entity> dwg_dimension_arm<DimensionKind::Angular2Line>(DwgStreamSet&, EntityCommon&&,
                                                                       const DwgEntityArmContext&);
template Result<Entity> dwg_dimension_arm<DimensionKind::Radius>(DwgStreamSet&, EntityCommon&&,
                                                                 const DwgEntityArmContext&);
// Radius and Diameter are separate instantiations although they run the same decoder, because each
// passes its own kind on.
template Result<Entity> dwg_dimension_arm<DimensionKind::Diameter>(DwgStreamSet&, EntityCommon&&,
                                                                   const DwgEntityArmContext&);
template Result<Entity> dwg_dimension_arm<DimensionKind::ArcDimension>(DwgStreamSet&, EntityCommon&&,
                                                                       const DwgEntityArmContext&);
template Result<Entity> dwg_dimension_arm<DimensionKind::LargeRadial>(DwgStreamSet&, EntityCommon&&,
                                                                      const DwgEntityArmContext&);

}  // namespace cad
