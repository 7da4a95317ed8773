#include "core/dwg/object_reader/entities/block_refs.h"

#include <cmath>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/model/reader_lookups.h"

namespace cad {

namespace {

constexpr double MIN_SCALE = 1e-12;
// A reference names at most this many attributes.
constexpr std::uint32_t DWG_MAX_OWNED_ATTRIBUTES = 100000;

// The scale from AC1015 on: two flag bits say which values are stored.
void read_scale(DwgBitReader& m, DecodedInsert& d) {
    switch (dwg_read_bit_pair(m)) {
        case 0:
            d.scale_x = dwg_read_raw_double(m);
            d.scale_y = dwg_read_bit_double_default(m, d.scale_x);
            d.scale_z = dwg_read_bit_double_default(m, d.scale_x);
            break;
        case 1:
            d.scale_x = 1.0;
            d.scale_y = dwg_read_bit_double_default(m, 1.0);
            d.scale_z = dwg_read_bit_double_default(m, 1.0);
            break;
        case 2:
            d.scale_x = dwg_read_raw_double(m);
            d.scale_y = d.scale_x;
            d.scale_z = d.scale_x;
            break;
        default:
            d.scale_x = d.scale_y = d.scale_z = 1.0;
            break;
    }
}

// The entity of a decoded reference, with the block's name by handle.
Insert insert_of(const DecodedInsert& d, EntityCommon&& common, const DwgEntityArmContext& context) {
    Insert insert = new_insert(dwg_block_name_by_handle(context.names, d.block_header), d.insertion);
    insert.common = std::move(common);
    if (d.block_header != 0) insert.block_record = d.block_header;
    insert.scale_x = dwg_insert_scale(d.scale_x);
    insert.scale_y = dwg_insert_scale(d.scale_y);
    insert.scale_z = dwg_insert_scale(d.scale_z);
    insert.rotation = d.rotation;
    insert.normal = d.extrusion;
    return insert;
}

// The owned-object count (BL) of a reference with attributes from R2004 on, in the main stream:
// an INSERT's stands where its main data ends, a MINSERT's before its array.
std::int32_t read_owned_count(DwgBitReader& m) {
    return static_cast<std::int32_t>(dwg_read_bit_long(m));
}

// The ATTRIB and SEQEND handles behind the block header handle: from R2004 on each of the
// `owned_count` ATTRIBs, as many as the handle stream still holds; before, the first and the last
// of their run. Then the SEQEND.
DwgOwnedHandles read_owned_handles(DwgStreamSet& streams, DwgFormatFamily family, std::int32_t owned_count) {
    DwgOwnedHandles owned;
    if (family >= DwgFormatFamily::R2004) {
        const std::uint32_t n = dwg_bounded_count(owned_count, DWG_MAX_OWNED_ATTRIBUTES,
                                                  dwg_handle_bits_left(streams), DWG_MIN_BITS_H);
        owned.members.reserve(n);
        read_handle_references(streams, n, owned.members);
    } else {
        owned.run = true;
        const Handle first = read_handle_reference(streams);
        const Handle last = read_handle_reference(streams);
        owned.members = {first, last};
    }
    owned.seqend = read_handle_reference(streams);
    return owned;
}

}  // namespace

double dwg_insert_scale(double value) {
    return std::fabs(value) < MIN_SCALE ? MIN_SCALE : value;
}

Result<DecodedInsert> decode_insert(DwgStreamSet& streams, bool ac1015_or_later) {
    DwgBitReader& m = streams.main;
    DecodedInsert d;
    const double x = dwg_read_bit_double(m);
    const double y = dwg_read_bit_double(m);
    const double z = dwg_read_bit_double(m);
    d.insertion = Point3{x, y, z};
    if (ac1015_or_later) {
        read_scale(m, d);
    } else {
        d.scale_x = dwg_read_bit_double(m);
        d.scale_y = dwg_read_bit_double(m);
        d.scale_z = dwg_read_bit_double(m);
    }
    d.rotation = dwg_read_bit_double(m);
    // Three plain BD in every version, not the BE form.
    const double ex = dwg_read_bit_double(m);
    const double ey = dwg_read_bit_double(m);
    const double ez = dwg_read_bit_double(m);
    d.extrusion = Vector3{ex, ey, ez};
    d.has_attributes = dwg_read_bit(m) != 0;
    d.block_header = read_handle_reference(streams);
    return d;
}

Result<DecodedMInsert> decode_minsert(DwgStreamSet& streams, bool ac1015_or_later, bool ac1018_or_later) {
    auto insert = decode_insert(streams, ac1015_or_later);
    if (!insert) return std::move(insert).error();
    DecodedMInsert d;
    d.insert = *insert;
    DwgBitReader& m = streams.main;
    if (ac1018_or_later && d.insert.has_attributes) d.owned_count = read_owned_count(m);
    d.column_count = dwg_read_bit_short(m);
    d.row_count = dwg_read_bit_short(m);
    d.column_spacing = dwg_read_bit_double(m);
    d.row_spacing = dwg_read_bit_double(m);
    return d;
}

Result<Entity> dwg_insert_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context) {
    DwgOwnedHandles unused;
    return dwg_insert_arm(streams, std::move(common), context, unused);
}

Result<Entity> dwg_insert_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context, DwgOwnedHandles& owned) {
    auto decoded = decode_insert(streams, context.family != DwgFormatFamily::R13R14);
    if (!decoded) return std::move(decoded).error();
    Insert insert = insert_of(*decoded, std::move(common), context);
    if (is_viewrep_block_reference_class(context.class_dxf_name)) {
        // A reference of the view-representation class names its representation after the block.
        insert.view_representation_handle = read_handle_reference(streams);
    } else if (decoded->has_attributes) {
        const std::int32_t count =
            context.family >= DwgFormatFamily::R2004 ? read_owned_count(streams.main) : 0;
        owned = read_owned_handles(streams, context.family, count);
    }
    return Entity(std::move(insert));
}

Result<Entity> dwg_minsert_arm(DwgStreamSet& streams, EntityCommon&& common,
                               const DwgEntityArmContext& context) {
    DwgOwnedHandles unused;
    return dwg_minsert_arm(streams, std::move(common), context, unused);
}

Result<Entity> dwg_minsert_arm(DwgStreamSet& streams, EntityCommon&& common,
                               const DwgEntityArmContext& context, DwgOwnedHandles& owned) {
    auto decoded = decode_minsert(streams, context.family != DwgFormatFamily::R13R14,
                                  context.family >= DwgFormatFamily::R2004);
    if (!decoded) return std::move(decoded).error();
    Insert insert = insert_of(decoded->insert, std::move(common), context);
    insert.column_count = decoded->column_count;
    insert.row_count = decoded->row_count;
    insert.column_spacing = decoded->column_spacing;
    insert.row_spacing = decoded->row_spacing;
    insert.is_minsert = true;
    if (decoded->insert.has_attributes)
        owned = read_owned_handles(streams, context.family, decoded->owned_count);
    return Entity(std::move(insert));
}

}  // namespace cad
