// Proxy entities and objects, section symbols, view borders and the class-name arm: records
// written with the bit writer, decoded by the decoders and through the record dispatcher.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/entities/proxy_section_symbol.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/split_proxy_data.h"
#include "tests/dwg/record_frame.h"
#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_cut_short.h"
#include "tests/support/registered_payload.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgRecordWriter;
using test::DwgStreamWriter;
using test::family_of;
using test::record_frame;

// With `marked` false the payload's marker is broken, and the decoders are expected to treat the
// same data as that of an ordinary proxy.
Bytes registered_payload(bool marked = true) {
    return test::registered_payload_bytes(marked);
}

// One proxy record and what must come out of it. Up to AC1027 the format is one number with the
// maintenance release in the upper 16 bits and the version in the lower 16; from AC1032 the two
// are written apart. `format_word` is the joined value in both layouts: 3 and 21 give 3 * 65536 +
// 21 = 196629.
struct ProxyCase {
    const char* name;
    DwgVersion version;
    std::uint32_t word;         // up to AC1027
    std::uint32_t version_bl;   // from AC1032
    std::uint32_t maintenance;  // from AC1032
    // Written from AC1015 on. The AC1014 case sets it to true and still expects 0, which shows
    // that the decoder does not take a data bit for the flag.
    bool flag;
    std::int64_t format_word;
    std::int64_t expected_version;
    // The upper half is read as a signed 16-bit number, so the word 0xFFFF0005 gives -1 here and
    // version 5, while the joined word stays the positive 4294901765.
    std::int64_t expected_maintenance;
    std::int64_t expected_flag;
};

// The proxy fields behind the common data: class id 77, the text "ProxyText" from AC1018 on, the
// format, the flag, 17 data bits 0xAB 0xCD 1, and the references: a null one, then codes 4, 5,
// 2, 3 and the relative code 6.
void write_proxy(DwgStreamWriter& s, const ProxyCase& c, const Bytes* data = nullptr) {
    // The order of these writes is the record layout, and the version tests must agree with those
    // of the decoder: one field too many or too few shifts each bit behind it.
    s.main.bl(77);
    if (c.version >= DwgVersion::AC1018) s.t("ProxyText");
    if (c.version <= DwgVersion::AC1027) {
        s.main.bl(c.word);
    } else {
        s.main.bl(c.version_bl).bl(c.maintenance);
    }
    if (c.version >= DwgVersion::AC1015) s.main.b(c.flag);
    if (data) {
        // A given payload takes the place of the 17 test bits, while the fields before it and the
        // six references behind it stay the same.
        s.main.raw(*data);
    } else {
        // 8 + 8 + 1 = 17 bits, deliberately not a whole number of bytes: the last bit must come
        // back as the top bit of a third byte, 0x80, with the rest filled with zeros.
        s.main.rc(0xAB).rc(0xCD).b(true);
    }
    s.h(0, 0).h(4, 0x11).h(5, 0x22).h(2, 0x33).h(3, 0x44).h(6, 0);
}

// Other tests take cases by position: index 1 for AC1015 and index 2 for AC1018. Add new cases at
// the end, or change those indexes as well.
const ProxyCase PROXY_CASES[] = {
    {"AC1014: no text, no flag bit", DwgVersion::AC1014, (3U << 16) | 21, 0, 0, true, (3 << 16) | 21, 21, 3,
     0},
    {"AC1015: one BL, flag read", DwgVersion::AC1015, (3U << 16) | 21, 0, 0, true, (3 << 16) | 21, 21, 3, 1},
    {"AC1018: maintenance 0xFFFF is -1", DwgVersion::AC1018, 0xFFFF0005U, 0, 0, false, 0xFFFF0005LL, 5, -1,
     0},
    {"AC1021: text from the string stream", DwgVersion::AC1021, (2U << 16) | 27, 0, 0, true, (2 << 16) | 27,
     27, 2, 1},
    {"AC1027: still one BL", DwgVersion::AC1027, (1U << 16) | 30, 0, 0, false, (1 << 16) | 30, 30, 1, 0},
    {"AC1032: version and maintenance BL", DwgVersion::AC1032, 0, 21, 3, true, 3 * 65536 + 21, 21, 3, 1},
};

TEST(DwgProxyEntity, FormatWordsTextDataAndReferencesByVersion) {
    for (const ProxyCase& c : PROXY_CASES) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) { write_proxy(s, c); });
        DwgEntityArmContext context;
        context.family = family_of(c.version);
        context.version = c.version;
        // The arm is called directly with empty common data, so the test covers the proxy fields
        // alone; the dispatcher test at the end covers the common data as well.
        Result<Entity> built = dwg_proxy_entity_arm(f.streams(), EntityCommon{}, context);
        ASSERT_TRUE(built);
        const auto& extended = std::get<ExtendedEntity>(built->as_variant());
        const auto& proxy = std::get<ProxyEntityData>(extended.data);
        // The order is fixed: the proxy entity type 498, the application's class id, the joined
        // format word, version, maintenance release and flag.
        EXPECT_EQ(proxy.header_values, (std::vector<std::int64_t>{498, 77, c.format_word, c.expected_version,
                                                                  c.expected_maintenance, c.expected_flag}));
        EXPECT_EQ(proxy.text, c.version >= DwgVersion::AC1018 ? "ProxyText" : "");
        EXPECT_EQ(proxy.data->total_bits, 17U);
        EXPECT_EQ(assemble_proxy_data(*proxy.data), (Bytes{0xAB, 0xCD, 0x80}));
        // The null reference keeps its place in the list, so handles and kinds stay aligned by
        // index. Code 6 with offset 0 is relative to the record's own handle and resolves to that
        // handle plus one.
        EXPECT_EQ(proxy.handles, (std::vector<Handle>{0, 0x11, 0x22, 0x33, 0x44, test::OWN_HANDLE + 1}));
        // Kinds are not the handle codes: codes 4, 5, 2 and 3 become 1, 2, 3 and 4, and both the
        // null reference and the relative one get 0.
        EXPECT_EQ(proxy.handle_kinds, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 0}));
        // From AC1021 on the text bits are the string stream behind the text: its size word and
        // flag are not part of it, so only the bits of the text itself are counted.
        if (c.version >= DwgVersion::AC1021) {
            EXPECT_GT(proxy.text_bits->total_bits, 0U);
        } else {
            EXPECT_FALSE(proxy.text_bits.has_value());
        }
    }
}

// The same proxy record is read twice, and the marker inside its data alone decides the resulting
// type: a registered class with its names and fields unpacked, or a plain proxy that begins with
// 498.
TEST(DwgProxyEntity, RegisteredClassPayloadGivesTheRegisteredKind) {
    struct Case {
        const char* name;
        bool marked;
    };
    const Case cases[] = {{"marker", true}, {"broken marker", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes payload = registered_payload(c.marked);
        const ProxyCase& pc = PROXY_CASES[1];
        auto f = record_frame(pc.version, [&](DwgStreamWriter& s) { write_proxy(s, pc, &payload); });
        DwgEntityArmContext context;
        context.family = family_of(pc.version);
        context.version = pc.version;
        Result<Entity> built = dwg_proxy_entity_arm(f.streams(), EntityCommon{}, context);
        ASSERT_TRUE(built);
        const auto& extended = std::get<ExtendedEntity>(built->as_variant());
        if (c.marked) {
            const auto& registered = std::get<RegisteredClassEntity>(extended.data);
            EXPECT_EQ(registered.payload.class_name, "WallObject");
            EXPECT_EQ(registered.payload.second_name, "PtDbWall");
            ASSERT_EQ(registered.payload.fields.size(), 1U);
            EXPECT_EQ(registered.payload.fields[0].int32_value, 2500);
            // What is left as data is 12 bits, behind the marker, names and field that were
            // unpacked. The references are not part of the payload, so all six are still there.
            EXPECT_EQ(registered.payload.data.total_bits, 12U);
            EXPECT_EQ(registered.handles.size(), 6U);
        } else {
            EXPECT_EQ(std::get<ProxyEntityData>(extended.data).header_values.at(0), 498);
        }
    }
}

// The data length is the distance from the read position to an end offset. The test sets that
// offset to impossible values and expects the length to stay within the record, since a length
// taken at face value would ask for a huge buffer.
TEST(DwgProxyEntity, DataBitsNeverExceedTheRecord) {
    struct Case {
        const char* name;
        // Must be 64 bits wide: 2^32 does not fit in 32 bits, and shifting a 32-bit one by 32
        // places is undefined.
        std::int64_t end_offset;  // from the position behind the flag
    };
    const Case cases[] = {{"end 2^32 bits away", std::int64_t{1} << 32}, {"end behind the position", -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(DwgVersion::AC1015, [&](DwgStreamWriter& s) {
            s.main.bl(77).bl(21).b(false).rc(0xAB);
            s.h(4, 0x11);
        });
        DwgStreamSet& streams = f.streams();
        // Class id (10 bits for 77), format word (10 bits for 21) and flag: 21 bits.
        const auto position = static_cast<std::int64_t>(dwg_bit_position(streams.main)) + 21;
        // Set after the frame is built, so that it replaces the end the frame gave. With -5 the
        // end lies five bits before the data starts; the difference must become 0 bits and not
        // wrap to a large unsigned count.
        streams.header.string_stream_start_bit = position + c.end_offset;
        const DecodedProxyRecord d = decode_proxy_record(streams, DwgFormatFamily::R2000, DwgVersion::AC1015,
                                                         DwgProxyTextBits::FromCursor);
        // `length` counts bytes, so the bit limit is eight times that. The check is an upper
        // bound, as the fields in front of the data already use part of the record.
        EXPECT_LE(d.data_bits, streams.main.length * 8);
        EXPECT_LE(d.data.size(), streams.main.length);
        if (c.end_offset < 0) {
            EXPECT_EQ(d.data_bits, 0U);
        }
    }
}

// Objects go through two steps: decode_proxy_record reads the streams, then dwg_build_proxy_object
// turns the result into an object. Both the decoded record and the common data are moved in, so
// neither may be used afterwards.
TEST(DwgProxyObject, ObjectsKeepTextAndClassIdByVersion) {
    for (const ProxyCase& c : PROXY_CASES) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) { write_proxy(s, c); });
        DecodedProxyRecord d =
            decode_proxy_record(f.streams(), family_of(c.version), c.version, DwgProxyTextBits::WholeStream);
        ObjectCommon common;
        common.handle = 0x3E0;
        const DocObject object = dwg_build_proxy_object(std::move(d), std::move(common));
        const auto& proxy = std::get<ProxyObject>(object.as_variant());
        EXPECT_EQ(proxy.proxy_class_id, 499);
        EXPECT_EQ(proxy.application_class_id, 77);
        // The object keeps the joined word in 32 signed bits, where the entity has 64. 0xFFFF0005
        // is therefore -65531 here, with the same bits.
        EXPECT_EQ(proxy.drawing_format, static_cast<std::int32_t>(c.format_word));
        EXPECT_EQ(proxy.version, c.expected_version);
        EXPECT_EQ(proxy.maintenance_release, c.expected_maintenance);
        EXPECT_EQ(proxy.custom_data_is_dxf, c.expected_flag == 1);
        EXPECT_EQ(proxy.data_bit_count, 17U);
        EXPECT_EQ(proxy.data, (Bytes{0xAB, 0xCD, 0x80}));
        // Handle and kind sit together as pairs here, in the order they were written; the entity
        // holds the same values in two lists.
        EXPECT_EQ(proxy.object_references,
                  (std::vector<std::pair<Handle, std::uint8_t>>{
                      {0, 0}, {0x11, 1}, {0x22, 2}, {0x33, 3}, {0x44, 4}, {test::OWN_HANDLE + 1, 0}}));
        EXPECT_EQ(proxy.text->text, c.version >= DwgVersion::AC1018 ? "ProxyText" : "");
        if (c.version >= DwgVersion::AC1021) {
            // The whole string stream: the text's length word and its bytes.
            EXPECT_GE(proxy.text->bit_count, 8U * 9);
        } else {
            EXPECT_EQ(proxy.text->bit_count, 0U);
        }
    }
}

// The marker has the same effect on objects as on entities: the builder returns a ThirdPartyObject
// in place of a ProxyObject. The handle and owner set by the caller must pass through unchanged.
TEST(DwgProxyObject, RegisteredClassPayloadGivesAThirdPartyObject) {
    const Bytes payload = registered_payload();
    const ProxyCase& pc = PROXY_CASES[1];
    auto f = record_frame(pc.version, [&](DwgStreamWriter& s) { write_proxy(s, pc, &payload); });
    DecodedProxyRecord d =
        decode_proxy_record(f.streams(), family_of(pc.version), pc.version, DwgProxyTextBits::WholeStream);
    ObjectCommon common;
    common.handle = 0x3E0;
    common.owner = 0x30;
    const DocObject object = dwg_build_proxy_object(std::move(d), std::move(common));
    const auto& o = std::get<ThirdPartyObject>(object.as_variant());
    EXPECT_EQ(o.common.handle, 0x3E0U);
    EXPECT_EQ(o.common.owner, 0x30U);
    EXPECT_EQ(o.name, "WallObject");
    EXPECT_EQ(o.class_name, "PtDbWall");
    // The 12 data bits are AB and the half byte C, filled up with zeros to 0xC0.
    EXPECT_EQ(o.raw_data, (Bytes{0xAB, 0xC0}));
    ASSERT_EQ(o.handle_values.size(), 6U);
    // Index 0 is the null reference, so 0x11 is at 1 and 0x44 at 4. The kind is given as a DXF
    // group code in text form: handle code 4 becomes "330" and code 3 becomes "360".
    EXPECT_EQ(o.handle_values[1], (std::pair<Handle, std::string>{0x11, "330"}));
    EXPECT_EQ(o.handle_values[4], (std::pair<Handle, std::string>{0x44, "360"}));
}

// One section label.
struct SectionLabelIn {
    Point3 first;
    double value;
    std::string text;
    Point3 second;
    // Comes back as the label's id: 3 for the first label of the test cases.
    std::uint8_t flag;
};

// `count` is written as given and need not match `labels`. This lets a case claim a million labels
// and supply two, or write a negative count. Nearly every field has its own value, so that two
// swapped fields show up in the checks.
void write_section_symbol(DwgStreamWriter& s, std::int32_t count, const std::vector<SectionLabelIn>& labels) {
    s.main.bs(3);
    s.h(5, 0x340);
    s.main.bd(2.5);
    s.h(4, 0x330);
    s.main.bs(4).bs(5).bl(90).bl(91).bls(count);
    for (const SectionLabelIn& l : labels) {
        s.main.bd3(l.first.x, l.first.y, l.first.z).bd(l.value);
        s.t(l.text);
        s.main.bd3(l.second.x, l.second.y, l.second.z).rc(l.flag);
    }
}

// The symbol's own name and end points are derived from its labels: the name is the first text
// that is not empty, the start is the first label's first point, and the end is the last label's
// first point. With a, b, c this gives "A", (1, 2) and (5, 6).
TEST(DwgSectionSymbol, LabelsNamesAndTheRejectRule) {
    const SectionLabelIn a{{1, 2, 0}, 0.5, "", {1, 7, 0}, 3};
    const SectionLabelIn b{{3, 4, 0}, 0.5, "A", {3, 8, 0}, 4};
    const SectionLabelIn c{{5, 6, 0}, 0.5, "B", {5, 9, 0}, 5};
    struct Case {
        const char* name;
        DwgVersion version;
        std::int32_t count;
        std::vector<SectionLabelIn> labels;
        bool rejected;
        // Number of labels that must come back. It is lower than `count` when the record ends
        // early: 1000000 claimed, two present, two read.
        std::size_t read;
        std::string name_text;
        Point2 start;
        Point2 end;
        // Equals the y of the first label's second point, 7 for label a, and 0 when there are no
        // labels.
        double first_value;
    };
    // The limits of the count are tested on both sides: 0 and 1000000 are accepted, -1 and 1000001
    // reject the whole symbol. Running out of data is no reason to reject; the labels read so far
    // are kept.
    const Case cases[] = {
        {"three labels, the first text empty",
         DwgVersion::AC1015,
         3,
         {a, b, c},
         false,
         3,
         "A",
         {1, 2},
         {5, 6},
         7},
        {"AC1021 texts from the string stream",
         DwgVersion::AC1021,
         3,
         {a, b, c},
         false,
         3,
         "A",
         {1, 2},
         {5, 6},
         7},
        {"all texts empty", DwgVersion::AC1015, 1, {a}, false, 1, "", {1, 2}, {1, 2}, 7},
        {"count 1000000 accepted, labels as the data holds",
         DwgVersion::AC1015,
         1000000,
         {a, b},
         false,
         2,
         "A",
         {1, 2},
         {3, 4},
         7},
        {"no labels", DwgVersion::AC1018, 0, {}, false, 0, "", {0, 0}, {0, 0}, 0},
        {"count 1000001 rejected", DwgVersion::AC1015, 1000001, {a}, true, 0, "", {}, {}, 0},
        {"count -1 rejected", DwgVersion::AC1015, -1, {a}, true, 0, "", {}, {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto f =
            record_frame(k.version, [&](DwgStreamWriter& s) { write_section_symbol(s, k.count, k.labels); });
        const std::optional<SectionLine> line = decode_section_symbol(f.streams());
        ASSERT_EQ(line.has_value(), !k.rejected);
        // A rejected symbol has no value, so the checks below must not dereference it.
        if (k.rejected) continue;
        EXPECT_EQ(line->view_70_first, 3);
        EXPECT_EQ(line->reference_1, 0x340U);
        EXPECT_EQ(line->dwg_value, 2.5);
        EXPECT_EQ(line->reference_2, 0x330U);
        EXPECT_EQ(line->view_70_second, 4);
        EXPECT_EQ(line->dwg_flags, 5U);
        EXPECT_EQ(line->value_90_first, 90);
        EXPECT_EQ(line->value_90_second, 91);
        ASSERT_EQ(line->labels.size(), k.read);
        EXPECT_EQ(line->dwg_text, k.name_text);
        EXPECT_EQ(line->first_point, k.start);
        EXPECT_EQ(line->last_point, k.end);
        EXPECT_EQ(line->dwg_value_2, k.first_value);
        if (k.read > 0) {
            EXPECT_EQ(line->labels[0].id, 3);
            // The offset is the second point minus the first: (1, 7, 0) - (1, 2, 0) = (0, 5, 0).
            EXPECT_EQ(line->labels[0].offset, (Vector3{0, 5, 0}));
        }
    }
}

// A count within the limit may still be far more than the record can hold. The 80 zero bytes give
// the decoder something to read as labels, and the number it returns must follow from the record's
// size and not from the claimed million.
TEST(DwgSectionSymbol, AMillionLabelsClaimedInASmallRecordStayBounded) {
    auto f = record_frame(DwgVersion::AC1015, [&](DwgStreamWriter& s) {
        write_section_symbol(s, 1000000, {});
        for (int i = 0; i < 80; ++i)
            s.main.rc(0);
    });
    const std::uint64_t bits = f.streams().main.length * 8;
    const std::optional<SectionLine> line = decode_section_symbol(f.streams());
    ASSERT_TRUE(line);
    // A label has seven compressed doubles of at least 2 bits and a flag byte, 14 + 8 = 22 bits,
    // before its text is counted. Dividing the record's bits by 22 thus gives more labels than
    // could really fit.
    EXPECT_LE(line->labels.size(), bits / 22);
}

// The values are all different, so a field read out of turn fails a check. The third corner is
// written as two single doubles, 7 and 8, behind the scale and the value 6.
TEST(DwgViewBorder, FieldsInRecordOrder) {
    auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
        s.h(4, 0x51).h(5, 0x52);
        s.main.bs(9).rd2(1, 2).rd2(3, 4).rd(0.5).rd(6).rd(7).rd(8);
    });
    const DrawingView view = decode_view_border(f.streams());
    EXPECT_EQ(view.reference_1, 0x51U);
    EXPECT_EQ(view.reference_2, 0x52U);
    EXPECT_EQ(view.flags, 9);
    EXPECT_EQ(view.corner_1, (Point2{1, 2}));
    EXPECT_EQ(view.corner_2, (Point2{3, 4}));
    EXPECT_EQ(view.scale, 0.5);
    EXPECT_EQ(view.dwg_value, 6.0);
    EXPECT_EQ(view.corner_3, (Point2{7, 8}));
}

// ---- Through the dispatcher --------------------------------------------------------------------

constexpr DwgVersion PROXY_DISPATCH_VERSION = DwgVersion::AC1018;

// An AC1018 entity record: the common entity data (model space, colour by layer, layer 0x10),
// then the fields `write` adds.
Bytes proxy_entity_record(std::uint16_t type, Handle own,
                          const std::function<void(DwgStreamWriter&)>& write) {
    DwgRecordWriter rw(PROXY_DISPATCH_VERSION);
    DwgStreamWriter& s = rw.streams;
    s.main.h(0, own).bs(0);
    // Mode 2 places the entity in model space without an owner handle. With no reactors and the
    // bit for no extension dictionary set, the layer is the one handle the common data needs, and
    // it must come before those that `write` adds.
    s.main.b(false).bb(2).bl(0).b(true).bs(256).bd(1.0);
    s.handles.h(5, 0x10);
    s.main.bb(0).bb(0).bs(0).rc(0);
    write(s);
    return rw.build(type);
}

// An AC1018 object record owned by 0x30, then the fields `write` adds.
Bytes proxy_object_record(std::uint16_t type, Handle own,
                          const std::function<void(DwgStreamWriter&)>& write) {
    DwgRecordWriter rw(PROXY_DISPATCH_VERSION);
    DwgStreamWriter& s = rw.streams;
    s.main.h(0, own).bs(0);
    // The owner must be the first handle in the stream. The zero reactor count and the bit for no
    // extension dictionary below mean that no more common handles follow, so the next ones belong
    // to `write`.
    s.handles.h(4, 0x30);
    s.main.bl(0).b(true);
    write(s);
    return rw.build(type);
}

// `handle` and `type` go into the catalog and must be the same as those used to build `bytes`.
struct ProxyDispatchRecord {
    Handle handle;
    std::uint16_t type;
    Bytes bytes;
};

// Joins the records into one section, lists them in a catalog and decodes them as one chunk, the
// same way for entities and objects.
DwgDocumentFragment proxy_dispatch(const std::vector<ProxyDispatchRecord>& records,
                                   const std::unordered_map<std::uint16_t, std::string>& class_names,
                                   const std::unordered_map<std::uint16_t, std::string>& dxf_names) {
    Bytes section;
    std::vector<DwgRecordCatalogEntry> entries;
    std::unordered_set<std::uint16_t> classes;
    for (const ProxyDispatchRecord& r : records) {
        // The offset is the section's size before the record is appended, so this line must stay
        // ahead of the insert: the first record is at 0, the second at the length of the first.
        entries.push_back({r.handle, static_cast<std::int64_t>(section.size()), r.type, r.type});
        section.insert(section.end(), r.bytes.begin(), r.bytes.end());
        // Types from 500 on are class numbers, and each one used here is declared an entity class.
        // Types 498 and 499 are below that and need no class entry. A record of an object class
        // would need a different set.
        if (r.type >= 500) classes.insert(r.type);
    }
    const DwgObjectReader reader =
        dwg_object_reader_new(section, PROXY_DISPATCH_VERSION, {}, platform::TextEncoding::Windows1252)
            .value();
    static const DwgNameIndex names;
    // The context holds plain pointers to the reader, the sets and the maps, so these must stay
    // alive until the decode call below has returned.
    DwgChunkContext context;
    context.reader = &reader;
    context.version = PROXY_DISPATCH_VERSION;
    context.model_space = 0x1F;
    context.names = &names;
    context.entity_class_numbers = &classes;
    context.class_names = &class_names;
    context.class_dxf_names = &dxf_names;
    return dwg_decode_record_chunk(context, entries);
}

TEST(DwgClassNameArm, ClassNamesSelectTheirEntities) {
    const auto view_border = [](DwgStreamWriter& s) {
        s.h(4, 0x51).h(5, 0x52);
        s.main.bs(9).rd2(1, 2).rd2(3, 4).rd(0.5).rd(6).rd(7).rd(8);
    };
    // A body of one byte, 0x11. It is enough for the cases that keep a record's data unread, and
    // it must come back unchanged as 8 bits where a class is captured.
    const auto nothing = [](DwgStreamWriter& s) { s.main.rc(0x11); };
    struct Case {
        const char* name;
        std::string class_name;  // empty: none
        std::string dxf_name;    // empty: none
        std::function<void(DwgStreamWriter&)> write;
        // Returns void, as the ASSERT macros require of the function they are used in. A failed
        // ASSERT leaves the check alone, and the loop goes on to the next case.
        std::function<void(const DwgDocumentFragment&)> check;
    };
    // An entity with no known class name is kept with its bytes under its DXF name, or under
    // "DWG_TYPE_" and the type number if it has none. The inner lambda copies `expected`, because
    // the parameter is gone by the time it runs.
    const auto unknown_named = [](std::string expected) {
        return [expected](const DwgDocumentFragment& f) {
            ASSERT_EQ(f.entities.size(), 1U);
            const auto& unknown = std::get<UnknownEntity>(f.entities[0]->as_variant());
            EXPECT_EQ(unknown.type_name, expected);
            EXPECT_EQ(unknown.common.handle, 0x60U);
            EXPECT_FALSE(unknown.dwg_bytes.empty());
        };
    };
    // Class names must match exactly, in case and in length: the lower-case name, the cut-off
    // "AcDbVie" and the 41-byte name with an X added all end as unknown entities.
    const Case cases[] = {
        {"AcDbViewBorder", "AcDbViewBorder", "DRAWINGVIEW", view_border,
         [](const DwgDocumentFragment& f) {
             ASSERT_EQ(f.entities.size(), 1U);
             const auto& view = std::get<DrawingView>(f.entities[0]->as_variant());
             EXPECT_EQ(view.common.handle, 0x60U);
             EXPECT_EQ(view.reference_1, 0x51U);
             EXPECT_EQ(view.flags, 9);
         }},
        {"lower case is not matched", "acdbviewborder", "DRAWINGVIEW", view_border,
         unknown_named("DRAWINGVIEW")},
        {"a name of 7 bytes", "AcDbVie", "", nothing, unknown_named("DWG_TYPE_612")},
        {"a known name with a 42nd byte", "AcDbBlockAngularConstraintParameterEntityX", "", nothing,
         unknown_named("DWG_TYPE_612")},
        {"class 612 without names", "", "", nothing, unknown_named("DWG_TYPE_612")},
        {"class 612 with a DXF name", "", "SOMEENTITY", nothing, unknown_named("SOMEENTITY")},
        {"a captured class without a DXF name", "PtDbWall", "", nothing,
         [](const DwgDocumentFragment& f) {
             ASSERT_EQ(f.entities.size(), 1U);
             const auto& e = std::get<ExtendedEntity>(f.entities[0]->as_variant());
             EXPECT_EQ(e.common.handle, 0x60U);
             const auto& captured = std::get<RegisteredClassEntity>(e.data);
             EXPECT_EQ(captured.payload.class_name, "PtDbWall");
             // Without a DXF name the class name fills both places; the next case has one, and it
             // becomes the second name.
             EXPECT_EQ(captured.payload.second_name, "PtDbWall");
             EXPECT_TRUE(captured.payload.fields.empty());
             EXPECT_EQ(captured.payload.data.total_bits, 8U);
             ASSERT_EQ(captured.payload.data.chunks.size(), 1U);
             EXPECT_EQ(captured.payload.data.chunks[0].bytes, std::vector<std::uint8_t>{0x11});
         }},
        {"a captured class under its DXF name", "mcsDbObject", "MCSDBOBJECT", nothing,
         [](const DwgDocumentFragment& f) {
             ASSERT_EQ(f.entities.size(), 1U);
             const auto& e = std::get<ExtendedEntity>(f.entities[0]->as_variant());
             const auto& captured = std::get<RegisteredClassEntity>(e.data);
             EXPECT_EQ(captured.payload.class_name, "mcsDbObject");
             EXPECT_EQ(captured.payload.second_name, "MCSDBOBJECT");
         }},
        {"grip by DXF name", "AcDbBlockXYGripEntity", "XYGRIPENTITY", nothing,
         [](const DwgDocumentFragment& f) {
             ASSERT_EQ(f.entities.size(), 1U);
             const auto& e = std::get<ExtendedEntity>(f.entities[0]->as_variant());
             // The class name leads to the grip decoder, but the DXF name selects the kind. The
             // next case keeps the class name, uses a DXF name that fits no kind, and yields no
             // entity at all.
             EXPECT_EQ(std::get<ParameterGripEntity>(e.data).kind, ParameterGripKind::XYGripEntity);
             EXPECT_EQ(e.common.handle, 0x60U);
         }},
        {"grip with a DXF name no kind has", "AcDbBlockXYGripEntity", "ACAD_XYGRIPENTITY", nothing,
         [](const DwgDocumentFragment& f) { EXPECT_TRUE(f.entities.empty()); }},
        {"section symbol", "AcDbSectionSymbol", "SECTIONSYMBOL",
         [](DwgStreamWriter& s) {
             write_section_symbol(s, 1, {{{1, 2, 0}, 0.5, "A", {1, 7, 0}, 3}});
         },
         [](const DwgDocumentFragment& f) {
             ASSERT_EQ(f.entities.size(), 1U);
             const auto& line = std::get<SectionLine>(f.entities[0]->as_variant());
             EXPECT_EQ(line.common.handle, 0x60U);
             EXPECT_EQ(line.dwg_text, "A");
         }},
        {"rejected section symbol", "AcDbSectionSymbol", "SECTIONSYMBOL",
         [](DwgStreamWriter& s) { write_section_symbol(s, -1, {}); },
         [](const DwgDocumentFragment& f) {
             ASSERT_EQ(f.entities.size(), 1U);
             const auto& line = std::get<SectionLine>(f.entities[0]->as_variant());
             EXPECT_EQ(line.common.handle, 0x60U);
             // The decoder returns no value for a count of -1, yet the dispatcher still delivers
             // an entity: a default section line with the record's own common data. Comparing the
             // whole object shows that none of the fields read before the count are left in it.
             SectionLine expected = default_section_line();
             expected.common = line.common;
             EXPECT_EQ(line, expected);
         }},
        {"angular constraint parameter entity", "AcDbBlockAngularConstraintParameterEntity",
         "BLOCKANGULARCONSTRAINTPARAMETERENTITY",
         [](DwgStreamWriter& s) {
             // 200 zero bytes give the angular decoder a body to read, so that its optional part
             // is filled in.
             for (int i = 0; i < 200; ++i)
                 s.main.rc(0);
         },
         [](const DwgDocumentFragment& f) {
             ASSERT_EQ(f.entities.size(), 1U);
             const auto& e = std::get<ExtendedEntity>(f.entities[0]->as_variant());
             const auto& grip = std::get<ParameterGripEntity>(e.data);
             EXPECT_EQ(grip.kind, ParameterGripKind::AngularConstraintParameterEntity);
             EXPECT_TRUE(grip.angular.has_value());
             EXPECT_EQ(e.common.handle, 0x60U);
         }},
        {"layout print config", "CAcLayoutPrintConfig", "LAYOUTPRINTCONFIG",
         [](DwgStreamWriter& s) { s.main.bs(7).bs(300); },
         [](const DwgDocumentFragment& f) {
             ASSERT_EQ(f.entities.size(), 1U);
             const auto& e = std::get<ExtendedEntity>(f.entities[0]->as_variant());
             const auto& config = std::get<LayoutPrintConfigEntity>(e.data);
             EXPECT_EQ(config.value_1, 7);
             EXPECT_EQ(config.value_2, 300);
         }},
        {"object format data", "mcsDbObjectFormat", "", nothing,
         [](const DwgDocumentFragment& f) {
             ASSERT_EQ(f.entities.size(), 1U);
             const auto& e = std::get<ExtendedEntity>(f.entities[0]->as_variant());
             const auto& raw = std::get<RawRecordEntity>(e.data);
             ASSERT_TRUE(raw.bytes);
             EXPECT_FALSE(raw.bytes->empty());
             EXPECT_EQ(raw.version, static_cast<std::uint8_t>(PROXY_DISPATCH_VERSION));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unordered_map<std::uint16_t, std::string> class_names;
        std::unordered_map<std::uint16_t, std::string> dxf_names;
        // An empty name is left out of the map, so the dispatcher finds no entry for class 612
        // instead of an empty string.
        if (!c.class_name.empty()) class_names[612] = c.class_name;
        if (!c.dxf_name.empty()) dxf_names[612] = c.dxf_name;
        const DwgDocumentFragment f =
            proxy_dispatch({{0x60, 612, proxy_entity_record(612, 0x60, c.write)}}, class_names, dxf_names);
        // Some records here hold less than their decoders read: told as cut short, and kept.
        EXPECT_TRUE(test::dwg_at_most_cut_short_noted(f));
        c.check(f);
    }
}

// Sends one proxy entity and one proxy object through the dispatcher in a single chunk, told apart
// by types 498 and 499. The same fields are written behind different common data, so a wrong end
// of the common part would spoil the text and the class id.
TEST(DwgProxyDispatch, ProxyEntityAndObjectRecords) {
    // This must be an AC1018 case, because the record helpers build for PROXY_DISPATCH_VERSION
    // while write_proxy follows the version in the case.
    const ProxyCase& c = PROXY_CASES[2];
    const DwgDocumentFragment f = proxy_dispatch(
        {{0x70, 498, proxy_entity_record(498, 0x70, [&](DwgStreamWriter& s) { write_proxy(s, c); })},
         {0x71, 499, proxy_object_record(499, 0x71, [&](DwgStreamWriter& s) { write_proxy(s, c); })}},
        {}, {});
    // Both records are complete, so no note is accepted here, not even one about a record cut
    // short.
    EXPECT_TRUE(f.diagnostics.empty());
    ASSERT_EQ(f.entities.size(), 1U);
    const auto& e = std::get<ExtendedEntity>(f.entities[0]->as_variant());
    EXPECT_EQ(e.common.handle, 0x70U);
    EXPECT_EQ(std::get<ProxyEntityData>(e.data).text, "ProxyText");
    ASSERT_EQ(f.objects.size(), 1U);
    EXPECT_EQ(f.objects[0].first, 0x71U);
    const auto& o = std::get<ProxyObject>(f.objects[0].second.as_variant());
    EXPECT_EQ(o.common.owner, 0x30U);
    EXPECT_EQ(o.application_class_id, 77);
    EXPECT_EQ(o.maintenance_release, -1);
    EXPECT_EQ(o.text->text, "ProxyText");
}

}  // namespace
}  // namespace cad
