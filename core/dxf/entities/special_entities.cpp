/*
 * Turns the DXF records of less common entities into ExtendedEntity values and maps such values
 * back to a DXF name. A name is upper-cased and looked up in one table, and the tag found there
 * picks the reader; aliases share a tag. The smaller readers hand read_special a lambda that
 * claims the codes of their kind, and what it refuses falls to the entity frame. Values that need
 * the whole record are gathered in locals and stored once it has ended. The proxy reader carries
 * more state, because the meaning of a code there depends on the markers and counts read before
 * it.
 */
#include "core/dxf/entities/special_entities.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/entities/arc_text_marker_readers.h"
#include "core/dxf/entities/cloud_section_readers.h"
#include "core/dxf/entities/entity_frame.h"
#include "core/embedded/compound_file.h"
#include "core/model/reader_lookups.h"
#include "core/model/split_proxy_data.h"

namespace cad {

namespace {

// Picks a reader rather than a kind of entity: Legacy and ParameterGrip cover several names each,
// and their readers look at the name again to set the kind. A new value needs a row in
// SPECIAL_NAMES and a case in dxf_read_entity_special.
enum class Special : std::uint8_t {
    Camera,
    CoordinationModel,
    OleFrame,
    LayoutPrintConfig,
    RawRecord,
    Legacy,
    ParameterGrip,
    Proxy,
    RText,
    PointCloud,
    PointCloudEx,
    SectionObject,
    AngularConstraint,
    ArcAlignedText,
    PositionMarker,
};

// The name must be in upper case, because the text looked up has been folded and is compared byte
// by byte.
struct SpecialName {
    std::string_view name;
    Special special;
};

// The names, upper case, grouped by length.
constexpr SpecialName SPECIAL_NAMES[] = {
    {"LOAD", Special::Legacy},
    {"JUMP", Special::Legacy},
    {"RTEXT", Special::RText},
    {"CAMERA", Special::Camera},
    {"FORMAT", Special::RawRecord},
    {"REPEAT", Special::Legacy},
    {"ENDREP", Special::Legacy},
    {"OLEFRAME", Special::OleFrame},
    {"POINTCLOUD", Special::PointCloud},
    {"POINTCLOUDEX", Special::PointCloudEx},
    {"XYGRIPENTITY", Special::ParameterGrip},
    {"SECTIONOBJECT", Special::SectionObject},
    {"ARCALIGNEDTEXT", Special::ArcAlignedText},
    {"POSITIONMARKER", Special::PositionMarker},
    {"ACDBPOINTCLOUD", Special::PointCloud},
    {"FLIPGRIPENTITY", Special::ParameterGrip},
    {"NAVISWORKSMODEL", Special::CoordinationModel},
    {"POLARGRIPENTITY", Special::ParameterGrip},
    {"ACDBPOINTCLOUDEX", Special::PointCloudEx},
    {"LINEARGRIPENTITY", Special::ParameterGrip},
    {"GEOPOSITIONMARKER", Special::PositionMarker},
    {"ACAD_PROXY_ENTITY", Special::Proxy},
    {"LAYOUTPRINTCONFIG", Special::LayoutPrintConfig},
    {"XYPARAMETERENTITY", Special::ParameterGrip},
    {"COORDINATION_MODEL", Special::CoordinationModel},
    {"ROTATIONGRIPENTITY", Special::ParameterGrip},
    {"FLIPPARAMETERENTITY", Special::ParameterGrip},
    {"POINTPARAMETERENTITY", Special::ParameterGrip},
    {"VISIBILITYGRIPENTITY", Special::ParameterGrip},
    {"LINEARPARAMETERENTITY", Special::ParameterGrip},
    {"ROTATIONPARAMETERENTITY", Special::ParameterGrip},
    {"ALIGNMENTPARAMETERENTITY", Special::ParameterGrip},
    {"BASEPOINTPARAMETERENTITY", Special::ParameterGrip},
    {"VISIBILITYPARAMETERENTITY", Special::ParameterGrip},
    {"BLOCKANGULARCONSTRAINTPARAMETERENTITY", Special::AngularConstraint},
};

// The length of BLOCKANGULARCONSTRAINTPARAMETERENTITY. Raise it when a longer name joins the
// table, or upper_name gives an empty string for that name and it is never found.
constexpr std::size_t LONGEST_SPECIAL_NAME = 37;

// The name with its ASCII letters upper-cased; empty for a name longer than every special name.
std::string upper_name(std::string_view name) {
    // No row of the table is empty, so this result matches nothing, and an overlong name is
    // refused without being copied.
    if (name.size() > LONGEST_SPECIAL_NAME) return {};
    std::string upper(name);
    // The folding does not depend on the locale; bytes outside a to z stay as they are.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// A linear scan over the table. The caller must pass the result of upper_name, since a lower-case
// name finds nothing.
std::optional<Special> special_of(std::string_view upper) {
    for (const SpecialName& row : SPECIAL_NAMES) {
        if (row.name.size() == upper.size() && row.name == upper) return row.special;
    }
    return std::nullopt;
}

// The value tests of the special readers: a field of a wrong value becomes 0.
double real_or_zero(const DxfPair& pair) {
    return pair.number.as_double().value_or(0.0);
}

// A reader over the entity frame (8, 62, 370 and the common codes for the codes `own` leaves;
// code 100 is dropped unless `own` takes it).
template <class Own>
Result<ExtendedEntity> read_special(DxfPairReader& reader, ExtendedEntityData data, Own&& own) {
    // The variant gets its alternative before reading starts, so `own` may call std::get for that
    // type on entity.data. Changing the alternative inside `own` would make its next std::get
    // throw.
    ExtendedEntity entity = new_extended_entity(std::move(data));
    auto read = dxf_read_entity_record(reader, entity.common, [&](DxfPair& pair) -> Result<bool> {
        // `own` is asked first, so it can claim a code that the frame would read too. True ends
        // the handling of the pair, false passes it to the frame.
        if (own(pair, entity.data)) return true;
        return pair.code == 100;
    });
    if (!read) return std::move(read).error();
    return entity;
}

// Claims the single code 340; if it is repeated, the last one wins.
Result<ExtendedEntity> read_camera(DxfPairReader& reader) {
    return read_special(reader, CameraEntity{}, [](const DxfPair& pair, ExtendedEntityData& data) {
        if (pair.code != 340) return false;
        std::get<CameraEntity>(data).view_handle = dxf_handle_trimmed_or_zero(pair.text);
        return true;
    });
}

// Code 40 serves both the matrix and the scale, so only the position tells them apart. The numbers
// are collected in order and dealt out after the record: with 17 of them, indexes 0 to 15 fill the
// transform and index 16 the unit factor. An unreadable number still takes its place as 0, so the
// ones after it do not shift.
Result<ExtendedEntity> read_coordination_model(DxfPairReader& reader) {
    std::vector<double> numbers;
    auto read =
        read_special(reader, NavisworksModelEntity{}, [&](const DxfPair& pair, ExtendedEntityData& data) {
            auto& model = std::get<NavisworksModelEntity>(data);
            switch (pair.code) {
                case 40:
                    // Only the first 17 numbers count.
                    if (numbers.size() < 17) numbers.push_back(real_or_zero(pair));
                    // Numbers past the 17th are dropped but still claimed, so they do not reach
                    // the frame.
                    return true;
                case 70:
                    model.flags = dxf_i16_or_zero(pair);
                    return true;
                case 340:
                    model.definition = dxf_handle_trimmed_or_zero(pair.text);
                    return true;
                default:
                    return false;
            }
        });
    if (!read) return read;
    auto& model = std::get<NavisworksModelEntity>(read->data);
    // The transform takes the first 16 numbers in file order (missing ones 0), the 17th is the scale.
    for (std::size_t i = 0; i < 16; ++i)
        model.transform.values[i] = i < numbers.size() ? numbers[i] : 0.0;
    // With 16 numbers or fewer the unit factor keeps the value the entity was built with.
    if (numbers.size() == 17) model.unit_factor = numbers[16];
    return read;
}

// The embedded file arrives as hexadecimal chunks. They are joined in one buffer and parsed only
// after the record, because a chunk may end anywhere within the file's structures.
Result<ExtendedEntity> read_ole_frame(DxfPairReader& reader) {
    std::vector<std::uint8_t> bytes;
    auto read = read_special(reader, OleFrameEntity{}, [&](const DxfPair& pair, ExtendedEntityData& data) {
        auto& frame = std::get<OleFrameEntity>(data);
        if (pair.code == 70 || pair.code == 71) {
            (pair.code == 70 ? frame.value_70 : frame.value_71) = dxf_i16_or_zero(pair);
            return true;
        }
        // Claimed without being stored, so that it does not reach the frame; the buffer simply
        // grows with the chunks.
        if (pair.code == 90) return true;
        if (pair.code >= 310 && pair.code <= 319) {
            dxf_decode_hex_bytes(bytes, pair.text);
            return true;
        }
        return false;
    });
    if (!read) return read;
    std::get<OleFrameEntity>(read->data).compound_file.assign(compound_file_parse(bytes));
    return read;
}

Result<ExtendedEntity> read_layout_print_config(DxfPairReader& reader) {
    return read_special(reader, LayoutPrintConfigEntity{}, [](const DxfPair& pair, ExtendedEntityData& data) {
        if (pair.code != 93) return false;
        std::get<LayoutPrintConfigEntity>(data).value_2 = dxf_i16_or_zero(pair);
        return true;
    });
}

// Keeps the pairs in file order as code and text while the frame reads them as well, so a layer
// pair ends up both in the groups and in the common data.
Result<ExtendedEntity> read_raw_record(DxfPairReader& reader) {
    ExtendedEntity entity = new_extended_entity(RawRecordEntity{});
    // The reference points into the local entity, whose alternative must not change until reading
    // has ended.
    auto& record = std::get<RawRecordEntity>(entity.data);
    // Created up front, so a record without pairs has an empty list rather than none.
    record.groups.emplace();
    auto read = dxf_read_entity_record(reader, entity.common, [&](DxfPair& pair) {
        record.groups->emplace_back(pair.code, pair.text);
        // Every pair but the subclass marker also goes on to the entity frame.
        return pair.code == 100;
    });
    if (!read) return std::move(read).error();
    return entity;
}

// `upper` must be the folded name, as the comparisons are case-sensitive. REPEAT matches no branch
// and keeps the kind a new LegacyRecordEntity has.
Result<ExtendedEntity> read_legacy(DxfPairReader& reader, std::string_view upper) {
    LegacyRecordEntity legacy;
    if (upper == "ENDREP") {
        legacy.kind = LegacyRecordKind::EndRepeat;
    } else if (upper == "LOAD") {
        legacy.kind = LegacyRecordKind::Load;
    } else if (upper == "JUMP") {
        legacy.kind = LegacyRecordKind::Jump;
    }
    // One lambda claims the codes of all the legacy kinds, and values foreign to the kind are
    // discarded below. A code 1 in a JUMP record is thus read, withheld from the frame and then
    // dropped.
    auto read = read_special(reader, legacy, [](const DxfPair& pair, ExtendedEntityData& data) {
        auto& record = std::get<LegacyRecordEntity>(data);
        switch (pair.code) {
            case 1:
                record.text = pair.text;
                return true;
            case 40:
                record.value_40 = real_or_zero(pair);
                return true;
            case 41:
                record.value_41 = real_or_zero(pair);
                return true;
            case 70:
                record.value_70 = dxf_i16_or_zero(pair);
                return true;
            case 71:
                record.value_71 = dxf_i16_or_zero(pair);
                return true;
            case 90:
                // A negative count becomes 0: -3 gives max(-3, 0) = 0.
                record.count = std::max(dxf_i32_or_zero(pair), 0);
                return true;
            default:
                return false;
        }
    });
    if (!read) return read;
    // Each kind keeps only its own values.
    auto& record = std::get<LegacyRecordEntity>(read->data);
    // Copying the wanted values into a new record leaves the others at their defaults. `record`
    // may be overwritten only after the switch, since `kept` takes its values from it.
    LegacyRecordEntity kept;
    kept.kind = record.kind;
    switch (record.kind) {
        case LegacyRecordKind::Repeat:
            break;
        case LegacyRecordKind::EndRepeat:
            kept.value_70 = record.value_70;
            kept.value_71 = record.value_71;
            kept.value_40 = record.value_40;
            kept.value_41 = record.value_41;
            break;
        case LegacyRecordKind::Load:
            kept.text = std::move(record.text);
            break;
        case LegacyRecordKind::Jump:
            kept.count = record.count;
            break;
    }
    record = std::move(kept);
    return read;
}

// Ties codes to the members they fill; the table is a template argument of DxfFieldState, so it
// must stay constexpr. Code 70 is absent because read_rtext converts it by hand.
constexpr auto RTEXT_FIELDS = dxf_field_table<RTextEntity>({
    dxf_text(1, &RTextEntity::contents), dxf_text(7, &RTextEntity::style),
    dxf_point(10, &RTextEntity::insertion), dxf_point(210, &RTextEntity::normal),
    dxf_real_or(40, &RTextEntity::height, 0.0),
    dxf_real_or(50, &RTextEntity::rotation, 0.0),  // degrees, as written
});

Result<ExtendedEntity> read_rtext(DxfPairReader& reader) {
    DxfFieldState<RTEXT_FIELDS> fields;
    auto read = read_special(reader, RTextEntity{}, [&](DxfPair& pair, ExtendedEntityData& data) {
        auto& text = std::get<RTextEntity>(data);
        if (pair.code == 70) {
            // The cast keeps the 16 bits as they are, so a value with the top bit set survives:
            // -32768 becomes 32768.
            text.flags = static_cast<std::uint16_t>(dxf_i16_or_zero(pair));
            return true;
        }
        return fields.take(text, pair);
    });
    if (!read) return read;
    // `take` sees one pair at a time, so the state is written out only here, when no further pair
    // can follow.
    fields.store(std::get<RTextEntity>(read->data));
    return read;
}

// The kind comes from the name alone. The lambda claims nothing, so the record itself supplies
// only what the entity frame reads.
Result<ExtendedEntity> read_parameter_grip(DxfPairReader& reader, std::string_view upper) {
    ParameterGripEntity grip;
    // A name the lookup does not know becomes an alignment parameter instead of failing the read.
    grip.kind = parameter_grip_entity_kind(upper).value_or(ParameterGripKind::AlignmentParameterEntity);
    return read_special(reader, grip, [](const DxfPair&, ExtendedEntityData&) { return false; });
}

// The chunk rule of special entities: hexadecimal digit pairs of the trimmed text, a pair holding
// another character skipped, a last single character dropped.
void append_chunk(std::vector<std::uint8_t>& bytes, const DxfPair& pair) {
    dxf_decode_hex_bytes(bytes, pair.text);
}

}  // namespace

// Works as a state machine over the record. The last 100 marker decides whether a count or chunk
// belongs to the entity's own graphics, and `references` whether reading has moved on from block B
// to block C and its handles. The blocks are gathered first and cut to their counts afterwards;
// then block C is tried as a registered class, and only if that fails is the proxy filled.
Result<ExtendedEntity> dxf_read_entity_proxy(DxfPairReader& reader) {
    ExtendedEntity entity = new_extended_entity(ProxyEntityData{});
    std::string subclass;
    std::vector<std::uint8_t> graphics;  // A
    std::vector<std::uint8_t> block_b;   // B: the graphics data
    std::vector<std::uint8_t> block_c;   // C: the entity data
    std::vector<std::uint8_t> strings;   // the entity's string data (311 after a 162)
    std::size_t graphics_size = 0;
    std::size_t b_size = 0;
    std::uint32_t bit_count = 0;
    std::uint32_t string_bit_count = 0;
    bool has_strings = false;
    // Set by 93 or 161, cleared by 92 or 160 outside AcDbEntity. While it is set, chunks outside
    // AcDbEntity that are not strings go to block C, and 330, 340, 350 and 360 are the proxy's
    // references.
    bool references = false;
    std::vector<Handle> handles;
    std::vector<std::uint8_t> kinds;
    std::uint32_t class_id = 498;
    std::uint32_t application_class_id = 0;
    std::int32_t format_low = 0;
    std::int32_t format_high = 0;
    std::int32_t format = 0;
    bool flag = false;
    // An unreadable or negative count becomes 0; without the test, the cast would turn -1 into a
    // huge size.
    const auto positive = [](const DxfPair& pair) -> std::size_t {
        const auto v = pair.number.as_i32();
        return v && *v > 0 ? static_cast<std::size_t>(*v) : 0;
    };
    auto read = dxf_read_entity_record(reader, entity.common, [&](DxfPair& pair) {
        // Taken from the latest 100 marker for each pair, so one code can change its meaning
        // within the record.
        const bool in_entity = subclass == "AcDbEntity";
        switch (pair.code) {
            case 70: {
                const auto v = pair.number.as_i16();
                flag = v && *v != 0;
                return true;
            }
            case 71:
                format_low = dxf_i32_or_zero(pair);
                return true;
            case 90: {
                const auto v = pair.number.as_i32();
                // An unreadable value gives the same result as a record without code 90.
                class_id = v ? static_cast<std::uint32_t>(*v) : 498;
                return true;
            }
            case 91:
                application_class_id = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                return true;
            case 92:
                if (in_entity) {
                    const auto v = pair.number.as_integer();
                    graphics_size = v && *v > 0 ? static_cast<std::size_t>(*v) : 0;
                } else {
                    b_size = positive(pair);
                    // A count for block B closes the reference section: handle codes after it go
                    // to the frame again, until the next 93 or 161.
                    references = false;
                }
                return true;
            case 93:
                bit_count = static_cast<std::uint32_t>(positive(pair));
                references = true;
                return true;
            case 161:
                // Newer files count the entity data with 161 where older ones use 93,
                if (in_entity) return false;
                bit_count = static_cast<std::uint32_t>(positive(pair));
                references = true;
                return true;
            case 162:
                // and keep the entity's strings apart: 162 counts them in bits, 311 chunks hold them.
                if (in_entity) return false;
                string_bit_count = static_cast<std::uint32_t>(positive(pair));
                has_strings = true;
                return true;
            // Claimed without effect. The list of references is ended by a new count for block B
            // or by the end of the record, not by this code.
            case 94:
                return true;
            case 95:
                format = dxf_i32_or_zero(pair);
                return true;
            case 97:
                format_high = dxf_i32_or_zero(pair);
                return true;
            case 100:
                subclass = pair.text;
                return true;
            case 160: {
                // The graphics' byte count: under AcDbEntity that of the entity's graphics; under the
                // proxy's own subclass, where newer files write it in place of 92, that of block B.
                const auto v = pair.number.as_integer();
                const std::size_t size = v && *v > 0 ? static_cast<std::size_t>(*v) : 0;
                if (in_entity) {
                    graphics_size = size;
                } else {
                    b_size = size;
                    references = false;
                }
                return true;
            }
            case 330:
            case 340:
            case 350:
            case 360:
                // Before a data count these are ordinary entity codes, such as the owner in 330,
                // and belong to the frame.
                if (!references) return false;
                handles.push_back(dxf_handle_trimmed_or_zero(pair.text));
                // Maps 330, 340, 350 and 360 to 1, 2, 3 and 4; for 340, (340 - 300) / 10 - 2 = 2.
                // One kind is pushed with each handle, so the two lists match by index.
                kinds.push_back(static_cast<std::uint8_t>((pair.code - 300) / 10 - 2));
                return true;
            default:
                break;
        }
        if (pair.code >= 310 && pair.code <= 319) {
            // The order of the tests matters: string chunks share code 311 with the other binary
            // data, so they must be picked out first. A chunk goes whole to one block. With b_size
            // 4 and 4 bytes already in block B, the next chunk goes to block C even if no 93 or
            // 161 has come.
            if (pair.code == 311 && has_strings && !in_entity) {
                append_chunk(strings, pair);
            } else if (in_entity) {
                append_chunk(graphics, pair);
            } else if (references || (b_size > 0 && block_b.size() >= b_size)) {
                append_chunk(block_c, pair);
            } else {
                append_chunk(block_b, pair);
            }
            return true;
        }
        return false;
    });
    if (!read) return std::move(read).error();
    // 1. Graphics, cut to their size.
    if (graphics_size > 0) {
        // Surplus bytes are cut, but a short block is not padded. Without a positive size the
        // gathered graphics are not stored at all.
        if (graphics.size() > graphics_size) graphics.resize(graphics_size);
        entity.common.extras->rare->graphics_data.assign(std::move(graphics));
    }
    // 2. Block B, cut to its size.
    if (block_b.size() > b_size) block_b.resize(b_size);
    // 3. The drawing format.
    std::uint32_t drawing_format = 0;
    std::int64_t low = 0;
    std::int64_t high = 0;
    // The format comes either as two halves, codes 71 and 97, or packed in code 95; the halves win
    // as soon as one of them is not 0. With 71 = 27 and 97 = 33 the packed value is 33 * 65536 +
    // 27 = 2162715.
    if (format_low != 0 || format_high != 0) {
        drawing_format = (static_cast<std::uint32_t>(format_high) << 16) |
                         (static_cast<std::uint32_t>(format_low) & 0xFFFFU);
        low = format_low;
        high = format_high;
    } else {
        drawing_format = static_cast<std::uint32_t>(format);
        // The reverse split: 2162715 gives 27 here and 33 from the shift. The low half is taken as
        // unsigned, while the high half keeps the sign of the packed value.
        low = static_cast<std::uint32_t>(format) & 0xFFFFU;
        high = format >> 16;
    }
    // 4. The entity data: the bit count, never more than the bytes hold, bit-aligned.
    const std::uint64_t bits =
        std::min<std::uint64_t>(bit_count, 8 * static_cast<std::uint64_t>(block_c.size()));
    // With 3 bytes gathered, a count of 20 stays 20 and a count of 40 becomes 24. The limit never
    // exceeds the 32-bit count, so the narrowing cast loses nothing.
    ProxyData data = split_proxy_data(block_c, static_cast<std::uint32_t>(bits), true);
    // 5. Data that holds a registered-class payload makes the entity that class.
    if (auto payload = decode_registered_class_payload(data)) {
        // Only the payload, the handles and the common data, including the graphics stored there,
        // go on with the entity. Block B, the strings, the handle kinds and the header values are
        // left behind.
        RegisteredClassEntity registered;
        registered.payload = std::move(*payload);
        registered.handles = std::move(handles);
        // Destroys the ProxyEntityData held so far, so a reference to it must not be taken before
        // this branch is over.
        entity.data = ExtendedEntityData(std::in_place_type<RegisteredClassEntity>, std::move(registered));
        return entity;
    }
    // 6. The proxy.
    auto& proxy = std::get<ProxyEntityData>(entity.data);
    // Without a count for block B, b_size is 0 and the block has been cut to nothing by now.
    proxy.graphics.assign(std::move(block_b));
    proxy.data.assign(std::move(data));
    if (string_bit_count > 0) {
        // Limited like the entity data above. Without a positive 162, text_bits is not assigned,
        // even if string chunks were read.
        const std::uint64_t string_bits =
            std::min<std::uint64_t>(string_bit_count, 8 * static_cast<std::uint64_t>(strings.size()));
        proxy.text_bits.assign(split_proxy_data(strings, static_cast<std::uint32_t>(string_bits), true));
    }
    proxy.handles = std::move(handles);
    proxy.handle_kinds = std::move(kinds);
    // The values are told apart only by position: codes 90 and 91, the packed format, its low and
    // high halves, then the flag of code 70 as 1 or 0.
    proxy.header_values = {class_id, application_class_id, drawing_format, low, high, flag ? 1 : 0};
    return entity;
}

// Shares folding and table with the dispatcher, so a name accepted here gives either an entity or
// an error there, never an empty result.
bool dxf_is_special_entity_name(std::string_view name) {
    return special_of(upper_name(name)).has_value();
}

Result<std::optional<ExtendedEntity>> dxf_read_entity_special(DxfPairReader& reader, std::string_view name) {
    const std::string upper = upper_name(name);
    const auto special = special_of(upper);
    // Returns before the reader is touched, so the caller can still give the record to another
    // reader. The empty optional counts as success, not as an error.
    if (!special) return std::optional<ExtendedEntity>();
    // Called on the spot, so that each case can simply return and the error check and the wrapping
    // in an optional are written once below.
    Result<ExtendedEntity> read = [&]() -> Result<ExtendedEntity> {
        switch (*special) {
            case Special::Camera:
                return read_camera(reader);
            case Special::CoordinationModel:
                return read_coordination_model(reader);
            case Special::OleFrame:
                return read_ole_frame(reader);
            case Special::LayoutPrintConfig:
                return read_layout_print_config(reader);
            case Special::RawRecord:
                return read_raw_record(reader);
            case Special::Legacy:
                return read_legacy(reader, upper);
            case Special::ParameterGrip:
                return read_parameter_grip(reader, upper);
            case Special::Proxy:
                return dxf_read_entity_proxy(reader);
            case Special::RText:
                return read_rtext(reader);
            case Special::PointCloud:
                return dxf_read_entity_point_cloud(reader);
            case Special::PointCloudEx:
                return dxf_read_entity_point_cloud_ex(reader);
            case Special::SectionObject:
                return dxf_read_entity_section_object(reader);
            case Special::AngularConstraint:
                return dxf_read_entity_angular_constraint_parameter(reader);
            case Special::ArcAlignedText:
                return dxf_read_entity_arc_aligned_text(reader);
            case Special::PositionMarker:
                return dxf_read_entity_geo_position_marker(reader);
        }
        // The cases cover each enumerator, so this line serves only a value outside them and gives
        // the lambda a result on that path.
        return read_parameter_grip(reader, upper);
    }();
    if (!read) return std::move(read).error();
    return std::optional<ExtendedEntity>(std::move(*read));
}

// Chooses by the type held in the variant, so an alias is not remembered: an entity read as
// COORDINATION_MODEL is named NAVISWORKSMODEL.
std::string_view dxf_extended_entity_name(const ExtendedEntity& entity) {
    // Indexed by the numeric value of the kind, so the order must follow ParameterGripKind. The
    // modulo below keeps the index within the array: 16 % 15 = 1.
    static constexpr std::array<std::string_view, 15> PARAMETER_GRIP_NAMES{
        "ALIGNMENTPARAMETERENTITY",
        "BASEPOINTPARAMETERENTITY",
        "FLIPPARAMETERENTITY",
        "LINEARPARAMETERENTITY",
        "POINTPARAMETERENTITY",
        "ROTATIONPARAMETERENTITY",
        "VISIBILITYPARAMETERENTITY",
        "XYPARAMETERENTITY",
        "BLOCKANGULARCONSTRAINTPARAMETERENTITY",
        "FLIPGRIPENTITY",
        "LINEARGRIPENTITY",
        "POLARGRIPENTITY",
        "ROTATIONGRIPENTITY",
        "VISIBILITYGRIPENTITY",
        "XYGRIPENTITY"};
    // Indexed in the same way by LegacyRecordKind.
    static constexpr std::array<std::string_view, 4> LEGACY_NAMES{"REPEAT", "ENDREP", "LOAD", "JUMP"};
    return std::visit(
        [](const auto& data) -> std::string_view {
            using D = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<D, CameraEntity>) return "CAMERA";
            if constexpr (std::is_same_v<D, SectionObjectEntity>) return "SECTIONOBJECT";
            if constexpr (std::is_same_v<D, ArcAlignedTextEntity>) return "ARCALIGNEDTEXT";
            if constexpr (std::is_same_v<D, RTextEntity>) return "RTEXT";
            if constexpr (std::is_same_v<D, GeoPositionMarkerEntity>) return "POSITIONMARKER";
            if constexpr (std::is_same_v<D, NavisworksModelEntity>) return "NAVISWORKSMODEL";
            if constexpr (std::is_same_v<D, PointCloudEntity>) return "POINTCLOUD";
            if constexpr (std::is_same_v<D, PointCloudExEntity>) return "POINTCLOUDEX";
            if constexpr (std::is_same_v<D, ProxyEntityData>) return "ACAD_PROXY_ENTITY";
            if constexpr (std::is_same_v<D, OleFrameEntity>) return "OLEFRAME";
            if constexpr (std::is_same_v<D, LayoutPrintConfigEntity>) return "LAYOUTPRINTCONFIG";
            if constexpr (std::is_same_v<D, RawRecordEntity>) return "FORMAT";
            if constexpr (std::is_same_v<D, LegacyRecordEntity>)
                return LEGACY_NAMES[static_cast<std::size_t>(data.kind) % LEGACY_NAMES.size()];
            if constexpr (std::is_same_v<D, ParameterGripEntity>)
                return PARAMETER_GRIP_NAMES[static_cast<std::size_t>(data.kind) %
                                            PARAMETER_GRIP_NAMES.size()];
            // The payload's own name rather than a literal, so do not count on the view outliving
            // the entity.
            if constexpr (std::is_same_v<D, RegisteredClassEntity>) return data.payload.second_name;
            return {};
        },
        entity.data);
}

}  // namespace cad
