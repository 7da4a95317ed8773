/*
 * Decodes the view-representation records from a DWG stream set. The largest, decode_view_rep,
 * walks one long fixed sequence and hands its nested parts to helpers: components with their links
 * and geometry, groups of handles, and an optional extra block. The smaller records use row tables
 * or a few direct reads. Numbered slots such as int90 or handle330 are filled in stream order with
 * other fields between them, so the sequence of calls must stay as it is. List counts are bounded
 * before their items are read.
 */
#include "core/dwg/object_reader/objects/named_class/view_representation.h"

#include <algorithm>

#include "core/dwg/object_reader/dwg_fields.h"
#include "core/dwg/object_reader/objects/named_class/named_class_reading.h"

namespace cad {

namespace named_class {
namespace {

// The handles of a named group: one more than a positive count read, else one.
constexpr std::uint32_t GROUP_HANDLE_CAP = 32768;

using Sm = ViewRepSourceManager;
constexpr DwgField<Sm> SOURCE_MANAGER_ROWS[] = {
    {DwgCode::B, DWG_EVERY_VERSION, &Sm::bool290_1, 290},
    {DwgCode::H, DWG_EVERY_VERSION, &Sm::handle350_1, 350},
    {DwgCode::BL, DWG_EVERY_VERSION, &Sm::int90_1, 90},
};
static_assert(dwg_fields_valid(SOURCE_MANAGER_ROWS));

using Or = ViewRepOrientation;
// The first two rows share code 10 and are told apart only by their place and member pointer.
constexpr DwgField<Or> ORIENTATION_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &Or::point10_1, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &Or::point10_2, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &Or::point210_1, 210},
};
static_assert(dwg_fields_valid(ORIENTATION_ROWS));

using Sd = ViewRepSectionDefinition;
constexpr DwgField<Sd> SECTION_DEFINITION_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Sd::int90_1, 90},
    {DwgCode::BD, DWG_EVERY_VERSION, &Sd::real40_1, 40},
    {DwgCode::BL, DWG_EVERY_VERSION, &Sd::int90_2, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &Sd::int90_3, 90},
};
static_assert(dwg_fields_valid(SECTION_DEFINITION_ROWS));

// Three BL, the first the count of the list that follows (BD values or 3BD points); the count is
// the list's length once bounded.
template <class List, class ReadItem>
List read_counted_list(DwgStreamSet& s, std::uint64_t item_bits, ReadItem read_item) {
    List list;
    // The count is kept aside because two more BL stand between it and the items. Bounding it only
    // after they are read measures the bits that are really left for the list.
    const std::int32_t count = bl(s);
    list.int90_a = bl(s);
    list.int90_b = bl(s);
    const std::uint32_t n = main_items(s, count, item_bits);
    for (std::uint32_t i = 0; i < n; ++i)
        read_item(list);
    // The stored count isn't kept in the result. `read_item` must read and append exactly one item
    // per call, so that the list's length equals n.
    return list;
}

// The leading BL selects the layout and the result type, and each case reads exactly the fields of
// its own shape.
ViewRepGeometry read_geometry(DwgStreamSet& s) {
    const std::int32_t type = bl(s);
    switch (type) {
        case 11: {
            ViewRepFrameGeometry g;
            for (Point3& p : g.points)
                p = bd3(s);
            for (double& x : g.reals)
                x = bd(s);
            return g;
        }
        case 19:
        // Types 19 and 23 have the same layout, so the type is stored in `kind` to tell them apart
        // afterwards.
        case 23: {
            ViewRepSegmentGeometry g;
            g.kind = type;
            for (Point3& p : g.points)
                p = bd3(s);
            return g;
        }
        case 42: {
            ViewRepCurveGeometry g;
            g.bool70_1 = b(s);
            g.bool70_2 = b(s);
            // Read as a BS despite the field's 90 name. A full BL value takes 32 bits where a BS
            // takes 16, so swapping the readers would shift the rest of the geometry.
            g.int90_1 = bs(s);
            g.real40_1 = bd(s);
            const auto real = [&](ViewRepRealList& list) { list.values.push_back(bd(s)); };
            g.list_a = read_counted_list<ViewRepRealList>(s, DWG_MIN_BITS_BD, real);
            g.list_b = read_counted_list<ViewRepRealList>(s, DWG_MIN_BITS_BD, real);
            g.list_c = read_counted_list<ViewRepPointList>(
                s, 3 * DWG_MIN_BITS_BD, [&](ViewRepPointList& list) { list.points.push_back(bd3(s)); });
            return g;
        }
        default:
            // Other types take nothing more from the stream; the result keeps the type number
            // alone.
            return ViewRepNoGeometry{type};
    }
}

// The smallest entry: five BL and two B.
constexpr std::uint64_t COMPONENT_MIN_BITS = 12;

// The five BL behind the 12-bit minimum are int90_a, int90_b, the link count, int90_c and the
// geometry type, at 2 bits each, plus one bit for each of the two flags. Links add to the size but
// may be absent.
ViewRepComponent read_component(DwgStreamSet& s) {
    ViewRepComponent c;
    c.int90_a = bl(s);
    c.int90_b = bl(s);
    const std::uint32_t links = handle_items(s, bl(s));
    c.links.reserve(links);
    for (std::uint32_t i = 0; i < links; ++i) {
        ViewRepLink link;
        link.handle = h(s);
        link.flag = b(s);
        c.links.push_back(link);
    }
    c.int90_c = bl(s);
    c.bool290_a = b(s);
    c.geometry = read_geometry(s);
    c.bool290_b = b(s);
    return c;
}

ViewRepGroup read_group(DwgStreamSet& s) {
    ViewRepGroup g;
    g.text1 = t(s);
    const std::int16_t value = bs(s);
    // A stored 3 gives 4 handles, while 0 or -2 gives 1. The value is widened to 32 bits before
    // the addition, so the largest BS, 32767, gives 32768 without overflow, which is just the cap.
    g.handles = handles(s, handle_items(s, std::max<std::int32_t>(value, 0) + 1, GROUP_HANDLE_CAP));
    return g;
}

}  // namespace
}  // namespace named_class

// The first three parts are bit-coded integers and only the last bytes are raw, so the GUID has no
// fixed size in the stream and can't be read as a 16-byte block.
Guid read_guid(DwgStreamSet& streams) {
    using namespace named_class;
    Guid g;
    g.data1 = dwg_read_bit_long(streams.main);
    g.data2 = dwg_read_bit_short(streams.main);
    g.data3 = dwg_read_bit_short(streams.main);
    for (std::uint8_t& byte : g.data4)
        byte = rc(streams);
    return g;
}

ViewRep decode_view_rep(DwgStreamSet& streams) {
    using namespace named_class;
    DwgStreamSet& s = streams;
    ViewRep r;
    for (std::size_t i = 0; i < 5; ++i)
        r.int90[i] = bl(s);
    r.text1_1 = t(s);
    r.int90[5] = bl(s);
    r.int90[6] = bl(s);
    r.text1_2 = t(s);
    r.long160[0] = bll(s);
    r.bool290_1 = b(s);
    r.int90[7] = bl(s);
    r.long160[1] = bll(s);
    const Guid guid = read_guid(s);
    // The casts keep the bits and change only the sign reading: a data2 of 0xFFFF is stored as -1.
    r.int90[8] = static_cast<std::int32_t>(guid.data1);
    r.short70_1 = static_cast<std::int16_t>(guid.data2);
    r.short70_2 = static_cast<std::int16_t>(guid.data3);
    r.bytes280 = guid.data4;
    r.byte280_9 = rc(s);
    for (double& x : r.matrix)
        x = bd(s);
    r.int90[9] = bl(s);
    r.long160[2] = bll(s);
    r.int90[10] = bl(s);
    r.int90[11] = bl(s);

    const std::uint32_t components = main_items(s, bl(s), COMPONENT_MIN_BITS);
    r.components.reserve(components);
    for (std::uint32_t i = 0; i < components; ++i)
        r.components.push_back(read_component(s));

    // The handles follow stream order, not slot order: the 330, 340 and 360 slots alternate, and
    // more of them come after the groups and at the very end.
    r.handle330[0] = h(s);
    r.handle330[1] = h(s);
    r.handle340[0] = h(s);
    r.handle360[0] = h(s);
    r.handle360[1] = h(s);
    r.handle330[2] = h(s);
    r.handle330[3] = h(s);
    // The point is two raw doubles of 64 bits each, unlike the BD values around it, which shrink
    // to 2 bits for 0.0 and 1.0.
    r.point10_1.first = dwg_read_raw_double(s.main);
    r.point10_1.second = dwg_read_raw_double(s.main);
    r.real40_17 = bd(s);
    r.handle340[1] = h(s);
    r.bool290_2 = b(s);
    r.short70_3 = bs(s);
    r.handle330[4] = h(s);
    r.handle330[5] = h(s);

    // A group is at least its BS.
    const std::uint32_t groups = main_items(s, bl(s), 2);
    r.groups.reserve(groups);
    for (std::uint32_t i = 0; i < groups; ++i)
        r.groups.push_back(read_group(s));

    // The value before the handle tells whether the handle is set, as the DXF form has it.
    const std::int32_t has_handle = bl(s);
    // The handle is read even when the value before it is 0, because it is present in the stream
    // either way. Skipping it would give its place to handle330[6].
    const Handle optional_handle = h(s);
    if (has_handle != 0) r.optional_handle360 = optional_handle;
    r.bool290_3 = b(s);
    r.handle330[6] = h(s);
    r.int90[12] = bl(s);
    r.int90[13] = bl(s);
    r.long160[3] = bll(s);
    r.int90[14] = bl(s);
    r.int90[15] = bl(s);
    r.long160[4] = bll(s);

    // One bit tells whether the extra block follows. Without it `extra` stays as the record was
    // created, and the last handle is read in both cases.
    if (b(s)) {
        ViewRepExtra extra;
        extra.text1 = t(s);
        extra.int90 = bl(s);
        // An entry takes at least 16 bits of the main stream, the two raw bytes. Its handle isn't
        // counted in that figure.
        const std::uint32_t entries = main_items(s, bl(s), 16);
        extra.entries.reserve(entries);
        for (std::uint32_t i = 0; i < entries; ++i) {
            ViewRepExtraEntry entry;
            entry.byte281 = rc(s);
            entry.byte280 = rc(s);
            entry.handle332 = h(s);
            extra.entries.push_back(entry);
        }
        r.extra = std::move(extra);
    }
    r.handle340[2] = h(s);
    return r;
}

namespace named_class {

AuxiliaryData view_rep(DwgStreamSet& s, const Context&) {
    return decode_view_rep(s);
}

AuxiliaryData view_rep_source_manager(DwgStreamSet& s, const Context&) {
    ViewRepSourceManager r;
    dwg_read_fields(s, SOURCE_MANAGER_ROWS, r);
    return r;
}

AuxiliaryData view_rep_standard(DwgStreamSet& s, const Context&) {
    ViewRepStandard r;
    for (std::int32_t& x : r.int90)
        x = bl(s);
    return r;
}

// This kind has no fields to decode, so the streams are left untouched and an empty record is
// returned.
AuxiliaryData view_rep_orientation_def(DwgStreamSet&, const Context&) {
    return ViewRepOrientationDef{};
}

AuxiliaryData view_rep_orientation(DwgStreamSet& s, const Context&) {
    ViewRepOrientation r;
    dwg_read_fields(s, ORIENTATION_ROWS, r);
    return r;
}

AuxiliaryData view_rep_section_definition(DwgStreamSet& s, const Context&) {
    ViewRepSectionDefinition r;
    dwg_read_fields(s, SECTION_DEFINITION_ROWS, r);
    return r;
}

AuxiliaryData view_rep_model_space_view_sel_set(DwgStreamSet& s, const Context&) {
    ViewRepModelSpaceViewSelSet r;
    r.int90_1 = bl(s);
    r.handles = handles(s, handle_items(s, bl(s)));
    return r;
}

AuxiliaryData view_rep_model_space_source(DwgStreamSet& s, const Context&) {
    ViewRepModelSpaceSource r;
    r.bool290_1 = b(s);
    // The int90 slots are filled in four stretches: 0 to 5 here, 6 and 7 after the matrix, 8 from
    // the GUID's first part, and 9 and 10 after the two 330 handles.
    for (std::size_t i = 0; i < 6; ++i)
        r.int90[i] = bl(s);
    for (double& x : r.matrix)
        x = bd(s);
    r.int90[6] = bl(s);
    r.int90[7] = bl(s);
    r.handle5_1 = h(s);
    const Guid guid = read_guid(s);
    r.int90[8] = static_cast<std::int32_t>(guid.data1);
    r.short70_1 = static_cast<std::int16_t>(guid.data2);
    r.short70_2 = static_cast<std::int16_t>(guid.data3);
    r.bytes280 = guid.data4;
    r.handle330_1 = h(s);
    r.handle330_2 = h(s);
    r.int90[9] = bl(s);
    r.int90[10] = bl(s);
    r.handle350_1 = h(s);
    return r;
}

}  // namespace named_class

}  // namespace cad
