/*
 * Turns raw DWG records into model objects for proxies, section symbols and view borders. A proxy
 * record is decoded into `DecodedProxyRecord` as a few head values, two runs of raw bits and a
 * list of handle references; the entity arm and the object builder then test the data bits for a
 * registered-class payload and fall back to a generic proxy. Section symbols and view borders are
 * read through field tables into plain structs and copied onto default model objects. The reads
 * advance the shared cursors in `DwgStreamSet`, so their order is part of the format.
 */
#include "core/dwg/object_reader/entities/proxy_section_symbol.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/model/split_proxy_data.h"

namespace cad {

namespace {

// Bits taken one by one into bytes, the first into the most significant bit of the first byte.
template <class NextBit>
std::vector<std::uint8_t> collect_bits(std::uint64_t count, NextBit next_bit) {
    // Rounds up to whole bytes: 13 bits take (13 + 7) / 8 = 2 bytes. The unused low bits of the
    // last byte stay 0, so the bit count has to be kept beside the bytes.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>((count + 7) / 8), 0);
    // Bit 10 goes to byte 10 / 8 = 1 with mask 0x80 >> 2 = 0x20. `next_bit` runs once per bit, set
    // or not, which keeps the source cursor in step.
    for (std::uint64_t i = 0; i < count; ++i)
        if (next_bit() != 0)
            bytes[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(0x80U >> (i % 8));
    return bytes;
}

// Where the main data ends: the start of the text data when that is known, else the start of the
// handle data.
std::int64_t main_data_end(const DwgStreamSet& streams) {
    return streams.header.string_stream_start_bit > 0 ? streams.header.string_stream_start_bit
                                                      : streams.header.main_data_end_bit;
}

// The head of an AcDbSectionSymbol record.
struct SectionSymbolHead {
    std::int16_t view_70_first = 0;
    Handle reference_340 = 0;
    double value_39 = 0.0;
    Handle reference_330 = 0;
    std::int16_t view_70_second = 0;
    std::int16_t section_70 = 0;
    std::int32_t value_90_first = 0;
    std::int32_t value_90_second = 0;
    std::int32_t label_count = 0;
};

// The rows follow the stored order. Groups 70 and 90 occur three times each, so a field is told
// apart by its place and not by its group number.
constexpr DwgField<SectionSymbolHead> SECTION_SYMBOL_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &SectionSymbolHead::view_70_first, 70},
    {DwgCode::H, DWG_EVERY_VERSION, &SectionSymbolHead::reference_340, 340},
    {DwgCode::BD, DWG_EVERY_VERSION, &SectionSymbolHead::value_39, 39},
    {DwgCode::H, DWG_EVERY_VERSION, &SectionSymbolHead::reference_330, 330},
    {DwgCode::BS, DWG_EVERY_VERSION, &SectionSymbolHead::view_70_second, 70},
    {DwgCode::BS, DWG_EVERY_VERSION, &SectionSymbolHead::section_70, 70},
    {DwgCode::BL, DWG_EVERY_VERSION, &SectionSymbolHead::value_90_first, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &SectionSymbolHead::value_90_second, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &SectionSymbolHead::label_count, 90},
};
static_assert(dwg_fields_valid(SECTION_SYMBOL_ROWS));

// The smallest label in the main data: 3BD, BD, 3BD (two bits each), an RC, and the text's BS
// before AC1021 (counted always, so the bound holds for every version).
constexpr std::uint64_t SECTION_LABEL_MIN_BITS = 7 * DWG_MIN_BITS_BD + 8 + DWG_MIN_BITS_T;

// An AcDbViewBorder record as stored.
struct ViewBorderFields {
    Handle reference_330 = 0;
    Handle reference_340 = 0;
    std::uint16_t flags = 0;
    Point2 first;
    Point2 second;
    double value_1 = 0.0;
    double value_2 = 0.0;
    double value_3 = 0.0;
    double value_4 = 0.0;
};

constexpr DwgField<ViewBorderFields> VIEW_BORDER_ROWS[] = {
    {DwgCode::H, DWG_EVERY_VERSION, &ViewBorderFields::reference_330, 330},
    {DwgCode::H, DWG_EVERY_VERSION, &ViewBorderFields::reference_340, 340},
    {DwgCode::BS, DWG_EVERY_VERSION, &ViewBorderFields::flags, 70},
    {DwgCode::RD2, DWG_EVERY_VERSION, &ViewBorderFields::first, 10},
    {DwgCode::RD2, DWG_EVERY_VERSION, &ViewBorderFields::second, 10},
    {DwgCode::RD, DWG_EVERY_VERSION, &ViewBorderFields::value_1, 40},
    {DwgCode::RD, DWG_EVERY_VERSION, &ViewBorderFields::value_2, 40},
    {DwgCode::RD, DWG_EVERY_VERSION, &ViewBorderFields::value_3, 40},
    {DwgCode::RD, DWG_EVERY_VERSION, &ViewBorderFields::value_4, 40},
};
static_assert(dwg_fields_valid(VIEW_BORDER_ROWS));

}  // namespace

// The kinds follow the DXF groups 330 to 360 in order, while the matching handle codes run 4, 5,
// 2, 3, so the mapping is a table and not an offset.
std::uint8_t dwg_proxy_reference_kind(std::uint8_t code) {
    switch (code) {
        case 4:
            return 1;  // soft pointer (330)
        case 5:
            return 2;  // hard pointer (340)
        case 2:
            return 3;  // soft owner (350)
        case 3:
            return 4;  // hard owner (360)
        default:
            return 0;
    }
}

DecodedProxyRecord decode_proxy_record(DwgStreamSet& streams, DwgFormatFamily family, DwgVersion version,
                                       DwgProxyTextBits text_bits) {
    DecodedProxyRecord d;
    d.class_id = dwg_read_bit_long(streams.main);
    if (version >= DwgVersion::AC1018) d.text = dwg_read_set_text(streams);
    // Up to AC1027 one long packs both numbers: 0x00030017 gives version 0x17 = 23 and maintenance
    // version 3. The maintenance half passes through a signed 16-bit value, so 0xFFFF becomes -1.
    if (version <= DwgVersion::AC1027) {
        d.format_word = dwg_read_bit_long(streams.main);
        d.version = static_cast<std::int32_t>(d.format_word & 0xFFFFU);
        d.maintenance_version = static_cast<std::int16_t>(static_cast<std::uint16_t>(d.format_word >> 16));
    } else {
        const std::uint32_t v = dwg_read_bit_long(streams.main);
        const std::uint32_t m = dwg_read_bit_long(streams.main);
        d.version = static_cast<std::int32_t>(v);
        d.maintenance_version = static_cast<std::int32_t>(m);
        // Rebuilds the packed form: version 33 and maintenance version 4 give 0x00040021. Only the
        // low 16 bits of each number fit, while the separate fields keep all 32.
        d.format_word = (v & 0xFFFFU) | (m << 16);
    }
    if (family != DwgFormatFamily::R13R14) d.data_format = dwg_read_bit(streams.main) != 0;

    // The data bits: up to the end of the main data, never more than the record holds.
    const std::int64_t end = main_data_end(streams);
    // Taken after the head fields are read, because the data bits begin wherever those fields
    // ended. An end at or before this position gives an empty run.
    const auto position = static_cast<std::int64_t>(dwg_bit_position(streams.main));
    std::uint64_t n = end > position ? static_cast<std::uint64_t>(end - position) : 0;
    // The 32-bit limit makes the later cast to `data_bits` lossless; the bits left in the reader
    // cap a header that claims a larger end.
    n = std::min({n, dwg_bits_left(streams.main), std::uint64_t{std::numeric_limits<std::uint32_t>::max()}});
    d.data = collect_bits(n, [&] { return dwg_read_bit(streams.main); });
    d.data_bits = static_cast<std::uint32_t>(n);

    // The text bits.
    if (streams.text && streams.text->text_bit_cursor >= 0 && streams.text->string_stream_end_bit >= 0 &&
        streams.header.string_stream_start_bit >= 0) {
        DwgBitReader& text = *streams.text;
        const std::int64_t start = streams.header.string_stream_start_bit;
        // The text read above may already have moved the cursor, so keeping the whole stream means
        // going back to its start.
        if (text_bits == DwgProxyTextBits::WholeStream) text.text_bit_cursor = start;
        std::uint64_t count = text.string_stream_end_bit > start
                                  ? static_cast<std::uint64_t>(text.string_stream_end_bit - start)
                                  : 0;
        count = std::min(count, text.length * 8);
        d.text_data = collect_bits(count, [&] { return dwg_read_text_stream_bit(streams); });
        d.text_bits = static_cast<std::uint32_t>(count);
    }

    // The handle references, null ones included, while a whole reference may follow.
    while (dwg_handle_bits_left(streams) >= DWG_MIN_BITS_H) {
        std::uint8_t code = 0;
        const Handle handle = read_handle_reference(streams, code);
        d.references.emplace_back(handle, dwg_proxy_reference_kind(code));
    }
    return d;
}

// Decodes the record, then chooses between two results. `common` is moved only in the branch that
// returns, so it is still whole when the payload test fails.
Result<Entity> dwg_proxy_entity_arm(DwgStreamSet& streams, EntityCommon&& common,
                                    const DwgEntityArmContext& context) {
    DecodedProxyRecord d =
        decode_proxy_record(streams, context.family, context.version, DwgProxyTextBits::FromCursor);
    ProxyData data = split_proxy_data(d.data, d.data_bits, true);
    std::vector<Handle> handles;
    handles.reserve(d.references.size());
    for (const auto& [handle, kind] : d.references)
        handles.push_back(handle);
    if (auto payload = decode_registered_class_payload(data)) {
        // The payload replaces the raw bits, and the record's class id, versions and text are not
        // carried over.
        RegisteredClassEntity registered;
        registered.payload = std::move(*payload);
        registered.handles = std::move(handles);
        return Entity(ExtendedEntity{
            std::move(common),
            ExtendedEntityData(std::in_place_type<RegisteredClassEntity>, std::move(registered))});
    }
    ProxyEntityData proxy;
    // The graphics have to be taken before `common` is moved into the entity at the end.
    if (common.extras.stored() && common.extras->rare->graphics_data.has_value())
        proxy.graphics = common.extras->rare->graphics_data;
    proxy.data.assign(std::move(data));
    proxy.text = std::move(d.text);
    if (d.text_bits != 0) proxy.text_bits.assign(split_proxy_data(d.text_data, d.text_bits, true));
    proxy.handles = std::move(handles);
    // Runs parallel to `handles`: entry i of both lists describes the same reference, nulls
    // included.
    proxy.handle_kinds.reserve(d.references.size());
    for (const auto& reference : d.references)
        proxy.handle_kinds.push_back(reference.second);
    // These values have no names, only positions, so their order must stay. The class id and
    // format word are unsigned, and widening them to 64 bits keeps values above 2147483647
    // positive.
    proxy.header_values = {498,
                           static_cast<std::int64_t>(d.class_id),
                           static_cast<std::int64_t>(d.format_word),
                           d.version,
                           d.maintenance_version,
                           d.data_format ? 1 : 0};
    return Entity(ExtendedEntity{std::move(common),
                                 ExtendedEntityData(std::in_place_type<ProxyEntityData>, std::move(proxy))});
}

DocObject dwg_build_proxy_object(DecodedProxyRecord&& d, ObjectCommon&& common) {
    // The split form serves only the payload test. A generic proxy object keeps the raw bytes with
    // their bit count, unlike the entity, which stores the split data.
    ProxyData data = split_proxy_data(d.data, d.data_bits, true);
    if (auto payload = decode_registered_class_payload(data))
        return DocObject(registered_class_object(std::move(*payload), std::move(common), d.references));
    ProxyObject object;
    object.common = std::move(common);
    object.proxy_class_id = 499;
    object.application_class_id = static_cast<std::int32_t>(d.class_id);
    object.data = std::move(d.data);
    object.data_bit_count = d.data_bits;
    object.object_references = std::move(d.references);
    object.drawing_format = static_cast<std::int32_t>(d.format_word);
    object.version = d.version;
    object.maintenance_release = d.maintenance_version;
    object.custom_data_is_dxf = d.data_format;
    // Either the text or the text bits alone are enough to create the text part; with neither,
    // `object.text` stays as constructed.
    if (!d.text.empty() || d.text_bits != 0)
        object.text = ProxyObjectText{std::move(d.text), std::move(d.text_data), d.text_bits};
    return DocObject(std::move(object));
}

std::optional<SectionLine> decode_section_symbol(DwgStreamSet& streams) {
    SectionSymbolHead head;
    dwg_read_fields(streams, SECTION_SYMBOL_ROWS, head);
    // Checked before any label is read. A count of 0 passes and gives a line without labels, whose
    // end points keep their defaults.
    if (head.label_count < 0 || head.label_count > DWG_SECTION_SYMBOL_MAX_LABELS) return std::nullopt;
    SectionLine line = default_section_line();
    line.view_70_first = head.view_70_first;
    line.reference_1 = head.reference_340;
    line.dwg_value = head.value_39;
    line.reference_2 = head.reference_330;
    line.view_70_second = head.view_70_second;
    // Going through 16 unsigned bits prevents sign extension: -1 becomes 65535 and not 4294967295.
    line.dwg_flags = static_cast<std::uint32_t>(static_cast<std::uint16_t>(head.section_70));
    line.value_90_first = head.value_90_first;
    line.value_90_second = head.value_90_second;
    double first_second_y = 0.0;
    // The room is checked before each label, so a count larger than the record can hold ends the
    // loop early and the labels read so far are kept.
    for (std::int32_t i = 0; i < head.label_count && dwg_main_bits_left(streams) >= SECTION_LABEL_MIN_BITS;
         ++i) {
        SectionLabel label;
        label.position = dwg_read_3bd(streams.main);
        label.height = dwg_read_bit_double(streams.main);
        label.text = dwg_read_set_text(streams);
        const Point3 second = dwg_read_3bd(streams.main);
        // The file stores a second point, the model an offset: position (10, 5, 0) and second
        // point (12, 8, 0) give (2, 3, 0).
        label.offset =
            Vector3{second.x - label.position.x, second.y - label.position.y, second.z - label.position.z};
        label.id = dwg_read_raw_char(streams.main);
        // Tested before the push, so only the first label sets it.
        if (line.labels.empty()) first_second_y = second.y;
        line.labels.push_back(std::move(label));
    }
    // The end points come from the first and last label with z dropped; a single label gives the
    // same point twice.
    if (!line.labels.empty()) {
        const SectionLabel& first = line.labels.front();
        const SectionLabel& last = line.labels.back();
        line.first_point = Point2{first.position.x, first.position.y};
        line.last_point = Point2{last.position.x, last.position.y};
        line.dwg_value_2 = first_second_y;
        for (const SectionLabel& label : line.labels) {
            if (!label.text.empty()) {
                line.dwg_text = label.text;
                break;
            }
        }
    }
    return line;
}

DrawingView decode_view_border(DwgStreamSet& streams) {
    ViewBorderFields f;
    dwg_read_fields(streams, VIEW_BORDER_ROWS, f);
    DrawingView view = default_drawing_view();
    view.reference_1 = f.reference_330;
    view.reference_2 = f.reference_340;
    view.flags = f.flags;
    view.corner_1 = f.first;
    view.corner_2 = f.second;
    view.scale = f.value_1;
    view.dwg_value = f.value_2;
    // The third corner is stored as two single values, not as a point like the other two.
    view.corner_3 = Point2{f.value_3, f.value_4};
    return view;
}

}  // namespace cad
