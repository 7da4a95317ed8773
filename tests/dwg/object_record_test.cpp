// Object records: extraction into streams, the peek, the common start, the common entity and
// object data per version family, the MULTILEADER probe, and hostile records.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/object_record.h"
#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgBitWriter;
using test::DwgRecordWriter;

using test::ALL_DWG_VERSIONS;

// Round-trip tests for DWG object records: a writer lays out a record for one version, its section
// bytes go through the reader, and the decoded fields are compared with the values written.
// Extraction comes first and splits the record into main, handle and, from AC1021 on, text
// streams; the common data is decoded next, and only then can the entity's or object's own fields
// be read. Many tests therefore end on marker values placed after the common data, which come back
// right only if no bit or handle too many or too few was consumed. The later tests feed hand-built
// or damaged bytes and check limits, error texts and fallback values.
DwgObjectReader object_reader(const Bytes& section, DwgVersion v) {
    Result<DwgObjectReader> r = dwg_object_reader_new(section, v, {}, platform::TextEncoding::Windows1252);
    EXPECT_TRUE(r.has_value());
    return std::move(r).value();
}

// A record with the reader whose section bytes it reads in place.
struct Extracted {
    // Held by pointer so that moving an Extracted leaves the reader at the same address. Declared
    // before the record, so the record, which reads the reader's bytes, is destroyed first.
    std::unique_ptr<DwgObjectReader> reader;
    DwgObjectRecord record;
    DwgStreamSet& streams() { return record.streams; }
};

// A failed extraction is reported with the reader's error text, but the function still returns,
// with a default record. It must return a value, so it uses EXPECT and not ASSERT, and the calling
// test carries on after the failure.
Extracted extract(const Bytes& section, DwgVersion v, std::uint64_t offset = 0) {
    Extracted out{std::make_unique<DwgObjectReader>(object_reader(section, v)), {}};
    // Read from the reader already stored in out, not from a local one, because the record goes on
    // using that reader after this function returns.
    Result<DwgObjectRecord> record = dwg_read_object_record(*out.reader, offset);
    EXPECT_TRUE(record.has_value()) << (record ? "" : record.error().text);
    if (record) out.record = std::move(record).value();
    return out;
}

// Which rows of the common entity data a version stores (the test's own transcription).
struct EntityRows {
    // rows_of fills these flags by position, so the order of the fields and the order of the ten
    // values in each of its returns must change together.
    bool r13;            // rows 4, 11, 12, 13, 16
    bool links;          // rows 14, 15
    bool enc;            // row 16a
    bool color_handle;   // row 17
    bool r15;            // rows 19, 20, 21, 25, 26, 34
    bool xdict_bit;      // row 9a
    bool r21;            // rows 22, 23, 24
    bool visual_styles;  // rows 27 to 32
    bool ac1027_bit;     // row 10
    bool bll_graphics;   // row 2 as BLL
};

// Versions without a case of their own take the default row, which has the AC1027 bit. A version
// that lacks that bit needs its own case, or the writer would put one bit too many into the main
// stream and shift what follows.
EntityRows rows_of(DwgVersion v) {
    switch (v) {
        case DwgVersion::AC1012:
        case DwgVersion::AC1014:
            return {true, true, false, false, false, false, false, false, false, false};
        case DwgVersion::AC1015:
            return {false, true, true, false, true, false, false, false, false, false};
        case DwgVersion::AC1018:
            return {false, false, true, true, true, true, false, false, false, false};
        case DwgVersion::AC1021:
            return {false, false, true, true, true, true, true, false, false, false};
        case DwgVersion::AC1024:
            return {false, false, true, true, true, true, true, true, false, true};
        default:
            return {false, false, true, true, true, true, true, true, true, true};
    }
}

// Relative handle references are resolved against this value: the ones written with code 8 and no
// bytes must come back as 0x49F, those with code 6 as 0x4A1.
constexpr Handle OWN = 0x4A0;

// The common start: own handle, one extended-data block, the terminating size.
void write_common_start(DwgRecordWriter& rw) {
    DwgBitWriter& m = rw.streams.main;
    // The own handle goes into the main stream, not the handle stream, in every version. It comes
    // first because later relative references need it.
    m.h(0, OWN);
    // The size 3 counts just the three raw bytes, not the application handle between them and the
    // size. A next size of 0 ends the list, so a record without extended data is simply a lone 0.
    m.bs(3).h(5, 0x12).raw({0xAA, 0xBB, 0xCC});
    m.bs(0);
}

// Every row present for the version, with a distinct value each.
void write_entity_common(DwgRecordWriter& rw, const EntityRows& rows) {
    // Main fields and handles go to separate streams, so the order of calls matters within each
    // stream. A handle call stands beside the main field that announces it to show which flag
    // makes the reader fetch it.
    DwgBitWriter& m = rw.streams.main;
    DwgBitWriter& hs = rw.streams.handles;
    write_common_start(rw);
    m.b(true);  // 1
    // The 3 is the number of graphics bytes that follow; just its encoding differs between
    // versions.
    if (rows.bll_graphics) {
        m.bll(3);  // 2
    } else {
        m.rl(3);
    }
    m.raw({0x01, 0x02, 0x03});            // 3
    // In this family the bit size of the main data lies inside the common data, after the
    // graphics. The reader can't place the handle stream until it has got this far.
    if (rows.r13) rw.rl_main_bit_size();  // 4
    // Mode 0 means an owner handle follows in the handle stream. Modes 1 and 2, used in later
    // tests, write none and leave the owner at 0.
    m.bb(0);                              // 5
    hs.h(4, 0x1F);                        // 6
    m.bl(2);                              // 7
    // Two handles, matching the count of 2 in row 7. If count and handles disagreed, the
    // dictionary handle after them would be taken for a reactor or the other way round.
    hs.h(4, 0x501).h_bytes(8, 0, {});     // 8: the second is own handle - 1
    // The bit says that the dictionary is missing, so false means its handle is present.
    if (rows.xdict_bit) m.b(false);       // 9a
    hs.h(3, 0x600);                       // 9
    if (rows.ac1027_bit) m.b(true);       // 10
    // Here the layer and linetype handles come before the colour; later versions have them after
    // the linetype scale. The false bit says the linetype is not ByLayer, so a handle follows, the
    // counterpart of linetype flags 3 below.
    if (rows.r13) {
        hs.h(5, 0x10);  // 11
        m.b(false);     // 12
        hs.h(5, 0x14);  // 13
    }
    if (rows.links) {
        // False means the previous and next handles are stored; true would mean no links and no
        // handles.
        m.b(false);                  // 14
        hs.h(4, 0x700).h(4, 0x701);  // 15
    }
    if (rows.r13) m.cmc_index(3);  // 16
    if (rows.enc) {
        if (rows.color_handle) {
            // The low part is colour index 5 and 0x4000 announces a colour handle. That handle
            // precedes the layer handle, so missing the flag would give the layer 0x800 instead of
            // 0x10.
            m.bs(0x4000 | 5);  // 16a, with the colour-handle flag
            hs.h(5, 0x800);    // 17
        } else {
            m.bs(5);
        }
    }
    m.bd(0.75);  // 18
    if (rows.r15) {
        hs.h(5, 0x10);  // 19
        m.bb(3);        // 20
        hs.h(5, 0x14);  // 21
    }
    if (rows.r21) {
        // Flags of 3 mean that a handle follows, here for the material and below for the plot
        // style.
        m.bb(3);         // 22
        hs.h(5, 0x900);  // 23
        m.rc(0x21);      // 24
    }
    if (rows.r15) {
        m.bb(3);         // 25
        hs.h(5, 0xA00);  // 26
    }
    if (rows.visual_styles) {
        // Three presence bits, for the full, face and edge visual styles, set to 1, 0, 1. The gap
        // in the middle shows that a clear bit consumes no handle: a reader that fetched one
        // anyway would give 0xB02 to the face style.
        m.b(true);
        hs.h(5, 0xB00);  // 27, 28
        m.b(false);      // 29
        m.b(true);
        hs.h(5, 0xB02);  // 31, 32
    }
    m.bs(1);                   // 33
    if (rows.r15) m.rc(0x0D);  // 34
    // The entity's own data: a main field, a text and a handle.
    m.rl(0xFEEDFACE);
    // The writer puts the text in the main stream or in the text stream according to the version.
    // With the raw long before it and the handle after it, each stream ends on a marker.
    rw.streams.t("tail");
    hs.h(3, 0x777);
}

// Besides the values, this checks that the common data leaves the streams exactly at the entity's
// own data: the last three reads succeed only if no row was skipped or read twice.
TEST(DwgObjectRecord, EntityCommonDataOfEveryVersion) {
    for (DwgVersion v : ALL_DWG_VERSIONS) {
        SCOPED_TRACE(dwg_version_name(v));
        const EntityRows rows = rows_of(v);
        DwgRecordWriter rw(v);
        write_entity_common(rw, rows);
        const Bytes section = rw.build(0x13);
        Extracted extracted = extract(section, v);
        DwgObjectRecord& record = extracted.record;
        EXPECT_EQ(record.type_code, 0x13);
        DwgStreamSet& set = record.streams;
        // Before AC1021 there is no separate text stream and strings are read from the main
        // stream.
        EXPECT_EQ(set.text.has_value(), v >= DwgVersion::AC1021);
        const DwgEntityCommonData e = dwg_read_entity_common(set, 0x13);
        const EntityCommon& c = e.common;
        EXPECT_EQ(c.handle, OWN);
        // Reading the common data also stores the own handle in the record header, where later
        // relative references find it.
        EXPECT_EQ(set.header.own_handle, OWN);
        ASSERT_EQ(e.extended_data.size(), 1u);
        EXPECT_EQ(e.extended_data[0], (DwgEedBlock{0x12, {0xAA, 0xBB, 0xCC}}));
        EXPECT_TRUE(e.graphics_present);
        EXPECT_EQ(c.extras->rare->graphics_data.value(), (Bytes{1, 2, 3}));
        EXPECT_EQ(c.space, std::optional<std::uint8_t>(0));
        EXPECT_EQ(c.owner, 0x1Fu);
        EXPECT_EQ(c.extras->rare->reactors, (std::vector<Handle>{0x501, OWN - 1}));
        EXPECT_EQ(c.extras->rare->xdictionary, std::optional<Handle>(0x600));
        EXPECT_EQ(c.has_ds_data, rows.ac1027_bit);
        EXPECT_EQ(e.layer, 0x10u);
        EXPECT_EQ(c.linetype.value(), "");  // flags 3: named by the builder
        EXPECT_EQ(c.extras->rare->linetype_handle, std::optional<Handle>(0x14));
        if (rows.links) {
            EXPECT_EQ(e.previous_and_next, (std::optional<std::pair<Handle, Handle>>({0x700, 0x701})));
        } else {
            EXPECT_FALSE(e.previous_and_next.has_value());
        }
        // The older family stores a plain colour index, 3 here, and the others the encoded number,
        // 5. Different values show which path was taken.
        EXPECT_EQ(c.color, rows.r13 ? EntityColor::index(3) : EntityColor::index(5));
        EXPECT_EQ(c.extras->rare->color_handle,
                  rows.color_handle ? std::optional<Handle>(0x800) : std::nullopt);
        EXPECT_EQ(c.linetype_scale, 0.75);
        EXPECT_EQ(c.material_flags, rows.r21 ? 3 : 0);
        EXPECT_EQ(c.extras->rare->material_handle, rows.r21 ? std::optional<Handle>(0x900) : std::nullopt);
        EXPECT_EQ(c.shadow_flags, rows.r21 ? 0x21 : 0);
        EXPECT_EQ(c.plot_style_flags, rows.r15 ? 3 : 0);
        EXPECT_EQ(c.extras->rare->plot_style_handle, rows.r15 ? std::optional<Handle>(0xA00) : std::nullopt);
        EXPECT_EQ(c.extras->rare->visual_style_handle,
                  rows.visual_styles ? std::optional<Handle>(0xB00) : std::nullopt);
        EXPECT_EQ(c.extras->rare->face_visual_style_handle, std::nullopt);
        EXPECT_EQ(c.extras->rare->edge_visual_style_handle,
                  rows.visual_styles ? std::optional<Handle>(0xB02) : std::nullopt);
        EXPECT_TRUE(c.invisible);
        // Index 0x0D is the standard weight 60; AC1012 and AC1014 store none and keep ByLayer.
        EXPECT_EQ(c.line_weight, rows.r15 ? (LineWeight{LineWeightKind::Value, 60}) : LineWeight{});
        // These reads must come after the common data and in the order of writing, since each one
        // moves its stream forward.
        EXPECT_EQ(dwg_read_raw_long(set.main), 0xFEEDFACEu);
        EXPECT_EQ(dwg_read_set_text(set), "tail");
        EXPECT_EQ(read_handle_reference(set), 0x777u);
    }
}

TEST(DwgObjectRecord, ObjectCommonDataOfEveryVersion) {
    for (DwgVersion v : ALL_DWG_VERSIONS) {
        SCOPED_TRACE(dwg_version_name(v));
        DwgRecordWriter rw(v);
        DwgBitWriter& m = rw.streams.main;
        DwgBitWriter& hs = rw.streams.handles;
        write_common_start(rw);
        // Objects carry no graphics, so in the oldest versions the main bit size comes straight
        // after the extended data.
        if (v < DwgVersion::AC1015) rw.rl_main_bit_size();
        hs.h(4, 0x30);
        m.bl(1);
        hs.h_bytes(6, 0, {});  // own handle + 1
        // From AC1018 on a bit tells whether the dictionary is absent, and then no handle is
        // written. Earlier versions have a handle in the stream even when there is none to name,
        // so it must be consumed: otherwise the 0x42 read at the end would come out as 0.
        if (v >= DwgVersion::AC1018)
            m.b(true);  // xdictionary missing
        else
            hs.h(3, 0);  // handle 0: none
        // This bit must be consumed although the object data compared below has no value for it;
        // otherwise 0x1234 would be read one bit early.
        if (v >= DwgVersion::AC1027) m.b(true);
        m.bs(0x1234);
        rw.streams.t("name");
        hs.h(5, 0x42);
        Extracted extracted = extract(rw.build(0x2A), v);
        DwgObjectRecord& record = extracted.record;
        const DwgObjectCommonData o = dwg_read_object_common(record.streams, 0x2A);
        EXPECT_EQ(o.common, (ObjectCommon{OWN, 0x30, {OWN + 1}, std::nullopt}));
        EXPECT_EQ(record.streams.header.own_handle, OWN);
        EXPECT_EQ(o.extended_data, (std::vector<DwgEedBlock>{{0x12, {0xAA, 0xBB, 0xCC}}}));
        EXPECT_EQ(dwg_read_bit_short(record.streams.main), 0x1234);
        EXPECT_EQ(dwg_read_set_text(record.streams), "name");
        EXPECT_EQ(read_handle_reference(record.streams), 0x42u);
    }
}

TEST(DwgObjectRecord, FramingOfEachFamily) {
    struct Case {
        DwgVersion version;
        // Positions are in bits from the start of the type code, not from the size prefix before
        // it.
        std::int64_t main_data_end_bit;
        // Nonzero just for AC1024, which states the size of the handle stream rather than the end
        // of the main data. There 101 bits plus a 16-bit handle make 117, padded to 120, so the
        // handle stream has 19 bits: the handle and 3 of padding.
        std::uint64_t handle_stream_bits;
        std::int64_t string_stream_start_bit;
    };
    // Type 0x33 (BS 01 + RC: 10 bits; OT 00 + RC at AC24: 10 bits), a main field RL, a text "ab"
    // from AC1021 on, and one handle 0x51 (2 bytes).
    const Case cases[] = {
        {DwgVersion::AC1014, 0, 0, 0},    // moved by the common data
        {DwgVersion::AC1015, 74, 0, 74},  // OT 10 + RL 32 + RL 32
        {DwgVersion::AC1018, 74, 0, 74},
        // OT 10 + RL 32 + RL 32, text BS 10 + 32, size 16, flag 1.
        {DwgVersion::AC1021, 74 + 42 + 17, 0, 74},
        // OT 10 + RL 32, text 42, size 16, flag 1 = 101, padded with the handles to 15 bytes.
        {DwgVersion::AC1024, 101, 120 - 101, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        DwgRecordWriter rw(c.version);
        rw.streams.main.rl(0xCAFEF00D);
        if (c.version >= DwgVersion::AC1021) rw.streams.t("ab");
        rw.streams.handles.h(5, 0x51);
        const Bytes section = rw.build(0x33);
        Extracted extracted = extract(section, c.version);
        DwgObjectRecord& record = extracted.record;
        EXPECT_EQ(record.type_code, 0x33);
        const DwgRecordHeader& h = record.streams.header;
        EXPECT_EQ(h.main_data_end_bit, c.main_data_end_bit);
        EXPECT_EQ(h.handle_stream_bits, c.handle_stream_bits);
        EXPECT_EQ(h.string_stream_start_bit, c.string_stream_start_bit);
        // Extraction alone doesn't read the own handle; it stays 0 until the common data is read.
        EXPECT_EQ(h.own_handle, 0u);
        ASSERT_TRUE(record.streams.handles.has_value());
        // The handle stream starts where the main data ends. For AC1014 both are still 0 at this
        // point.
        EXPECT_EQ(dwg_bit_position(*record.streams.handles), static_cast<std::uint64_t>(c.main_data_end_bit));
        // Main reader: after the type code (and after the bit size at AC1021).
        if (c.version == DwgVersion::AC1015 || c.version == DwgVersion::AC1018) {
            // In these two versions the bit size is left in the main stream, so it is the first
            // long to come out, with the value 74, and the caller has to step over it.
            EXPECT_EQ(dwg_read_raw_long(record.streams.main),
                      static_cast<std::uint32_t>(c.main_data_end_bit));
        }
        EXPECT_EQ(dwg_read_raw_long(record.streams.main), 0xCAFEF00Du);
        if (c.version >= DwgVersion::AC1021) {
            EXPECT_EQ(dwg_read_set_text(record.streams), "ab");
        }
        // AC1014 is left out because the position of its handle stream isn't known yet.
        if (c.version != DwgVersion::AC1014) {
            EXPECT_EQ(read_handle_reference(record.streams), 0x51u);
        }
        const DwgObjectReader reader = object_reader(section, c.version);
        EXPECT_EQ(dwg_peek_object_type(reader, 0).value(), 0x33);
    }
}

TEST(DwgObjectRecord, SizePrefixes) {
    {
        SCOPED_TRACE("two-pair MS");
        DwgRecordWriter rw(DwgVersion::AC1015);
        // One size pair holds 15 bits, at most 32767, so 40000 bytes force a second pair. The top
        // bit of the first pair, in its second byte, marks that another one follows.
        rw.streams.main.raw(Bytes(40000, 0x11));
        const Bytes section = rw.build(0x22);
        EXPECT_EQ(section[1] & 0x80, 0x80);
        Extracted extracted = extract(section, DwgVersion::AC1015);
        DwgObjectRecord& record = extracted.record;
        EXPECT_EQ(record.type_code, 0x22);
        // The 4 is the two size pairs. The other 2 bytes belong to the section but are not counted
        // in the record's length.
        EXPECT_EQ(record.streams.main.length, section.size() - 4 - 2);
    }
    {
        SCOPED_TRACE("AC24 size 10, handle-stream size 24");
        // A size of 10 bytes, then a handle stream of 24 bits. The data has 80 bits, so the main
        // data ends at 80 - 24 = 56.
        Bytes section{0x0A, 0x00, 0x18};
        for (int i = 0; i < 10; ++i)
            section.push_back(0);
        // Data byte 0 is section[3], after the three prefix bytes. The bits 00 0011 0000 spread
        // over two bytes as 0x0C and 0x00.
        section[3] = 0x0C;   // OT 00 + RC 0x30
        section[9] = 0x00;   // bit 55 (the last bit of byte 6 of the data) is 0: no string stream
        // 0x51 is handle code 5 with one byte of value, and that byte is the 0x23 after it.
        section[10] = 0x51;  // the handle stream at bit 56
        section[11] = 0x23;
        Extracted extracted = extract(section, DwgVersion::AC1024);
        DwgObjectRecord& record = extracted.record;
        EXPECT_EQ(record.type_code, 0x30);
        EXPECT_EQ(record.streams.header.main_data_end_bit, 56);
        // Without a string stream its start and end both fall on the flag bit, the last bit of the
        // main data: 56 - 1 = 55.
        EXPECT_EQ(record.streams.header.string_stream_start_bit, 55);
        EXPECT_EQ(record.streams.text->string_stream_end_bit, 55);
        EXPECT_EQ(read_handle_reference(record.streams), 0x23u);
    }
}

TEST(DwgObjectRecord, FramingErrors) {
    struct Case {
        const char* name;
        Bytes section;
        std::uint64_t offset;
        std::string extract_error;  // empty: extraction succeeds with type 0
        // Never empty: the peek must fail in every case here, even where extraction succeeds.
        std::string peek_error;
    };
    // In the second case the peek doesn't mind the size of 5; it fails because no byte is left
    // after the prefix. In the third a single byte is too short for a size pair, which extraction
    // takes as an empty record. In the last the size is 2^60 - 1, the value of four 15-bit groups
    // of ones.
    const Case cases[] = {
        {"offset at the length", Bytes(10, 0), 10, "Object offset 10 out of range (data len 10)",
         "Object offset 10 out of range (data len 10)"},
        {"size past the data",
         {0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x00},
         8,
         "Object record extends past data: offset=8, size=5, data_len=10",
         "Object record at 8 has no type prefix"},
        {"offset at the last byte", Bytes(10, 0x40), 9, "", "Object record at 9 has no type prefix"},
        {"overlong MS", Bytes(20, 0xFF), 0,
         "Object record extends past data: offset=0, size=1152921504606846975, data_len=20",
         "Object record extends past data: offset=0, size=1152921504606846975, data_len=20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgObjectReader reader = object_reader(c.section, DwgVersion::AC1018);
        const Result<DwgObjectRecord> record = dwg_read_object_record(reader, c.offset);
        if (c.extract_error.empty()) {
            ASSERT_TRUE(record.has_value());
            EXPECT_EQ(record->type_code, 0);
            EXPECT_EQ(record->streams.main.length, 0u);
        } else {
            ASSERT_FALSE(record.has_value());
            EXPECT_EQ(record.error(), ReadError::parse(c.extract_error));
        }
        const Result<std::uint16_t> peek = dwg_peek_object_type(reader, c.offset);
        ASSERT_FALSE(peek.has_value());
        EXPECT_EQ(peek.error(), ReadError::parse(c.peek_error));
    }
    // An unknown version is refused when the reader is made, so no record call has to deal with
    // it.
    const Result<DwgObjectReader> unknown =
        dwg_object_reader_new({1, 2}, DwgVersion::Unknown, {}, platform::TextEncoding::Windows1252);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), ReadError::unsupported_version("Unknown"));
}

// The peek reads only a 32-byte window: a record whose stated size runs past the data still
// peeks, while extraction refuses it.
TEST(DwgObjectRecord, PeekWindow) {
    for (DwgVersion v : ALL_DWG_VERSIONS) {
        SCOPED_TRACE(dwg_version_name(v));
        DwgBitWriter w(v);
        w.ot(0x1F7).raw(Bytes(50, 0x99));
        // The prefix claims 5000 bytes, while only the type code and 50 bytes follow.
        Bytes section = test::dwg_modular_short(5000);
        // From AC1024 on the handle-stream size comes between the record size and the type code.
        // Without this byte the type would be read from the wrong place.
        if (v >= DwgVersion::AC1024) section.push_back(0);
        for (std::uint8_t b : w.bytes())
            section.push_back(b);
        const DwgObjectReader reader = object_reader(section, v);
        EXPECT_EQ(dwg_peek_object_type(reader, 0).value(), 0x1F7);
        EXPECT_FALSE(dwg_read_object_record(reader, 0).has_value());
    }
}

TEST(DwgObjectRecord, XdictionaryRulesPerFamily) {
    struct Case {
        DwgVersion version;
        // Writes nothing but the dictionary rows; the loop supplies what stands before and after
        // them.
        std::function<void(DwgRecordWriter&)> write;  // rows 9 and 9a
        std::optional<Handle> expected;
    };
    // Before AC1018 a handle of 0 means no dictionary. From AC1018 on the bit alone decides, so a
    // handle of 0 that the bit declares present is kept as 0 and not turned into an empty value.
    const Case cases[] = {
        {DwgVersion::AC1015, [](auto& rw) { rw.streams.handles.h(3, 0x66); }, 0x66},
        {DwgVersion::AC1015, [](auto& rw) { rw.streams.handles.h(3, 0); }, std::nullopt},
        {DwgVersion::AC1014, [](auto& rw) { rw.streams.handles.h(3, 0); }, std::nullopt},
        {DwgVersion::AC1018, [](auto& rw) { rw.streams.main.b(true); }, std::nullopt},
        {DwgVersion::AC1018,
         [](auto& rw) {
             rw.streams.main.b(false);
             rw.streams.handles.h(3, 0);
         },
         Handle{0}},
        {DwgVersion::AC1032,
         [](auto& rw) {
             rw.streams.main.b(false);
             rw.streams.handles.h(3, 0x67);
         },
         0x67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        DwgRecordWriter rw(c.version);
        write_common_start(rw);
        if (c.version < DwgVersion::AC1015) rw.rl_main_bit_size();
        rw.streams.handles.h(4, 0x30);
        rw.streams.main.bl(0);
        c.write(rw);
        if (c.version >= DwgVersion::AC1027) rw.streams.main.b(false);
        // A marker that comes out wrong if the dictionary bit is read in a version without it, or
        // missed in one that has it.
        rw.streams.main.bs(0x4321);
        Extracted extracted = extract(rw.build(0x2A), c.version);
        DwgObjectRecord& record = extracted.record;
        const DwgObjectCommonData o = dwg_read_object_common(record.streams, 0x2A);
        EXPECT_EQ(o.common.xdictionary, c.expected);
        EXPECT_EQ(dwg_read_bit_short(record.streams.main), 0x4321);
    }
}

TEST(DwgObjectRecord, ReactorCountsAreBounded) {
    struct Case {
        std::int32_t count;
        std::size_t handles_written;
        std::size_t expected;
    };
    // A negative count gives no reactors. 200000 is cut to 100000, with 100010 handles written so
    // that the limit, and not the end of the data, stops the reading. A count of 50 with 10
    // handles stops where the handle stream ends.
    const Case cases[] = {{-5, 3, 0}, {200000, 100010, 100000}, {50, 10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        DwgRecordWriter rw(DwgVersion::AC1018);
        write_common_start(rw);
        rw.streams.handles.h(4, 0x30);
        rw.streams.main.bls(c.count);
        for (std::size_t i = 0; i < c.handles_written; ++i)
            rw.streams.handles.h(4, 0);  // one byte each
        // Dictionary missing, so no handle is expected behind the reactors.
        rw.streams.main.b(true);
        Extracted extracted = extract(rw.build(0x2A), DwgVersion::AC1018);
        DwgObjectRecord& record = extracted.record;
        const DwgObjectCommonData o = dwg_read_object_common(record.streams, 0x2A);
        EXPECT_EQ(o.common.reactors.size(), c.expected);
    }
}

TEST(DwgObjectRecord, EncColourHandleFlagIgnoredAtAc1015) {
    DwgRecordWriter rw(DwgVersion::AC1015);
    write_common_start(rw);
    DwgBitWriter& m = rw.streams.main;
    DwgBitWriter& hs = rw.streams.handles;
    // No graphics, mode 1 and no reactors, so the handle stream opens with the dictionary handle.
    m.b(false).bb(1).bl(0);
    hs.h(3, 0);
    m.b(true);     // no links
    m.bs(0x4005);  // a plain colour number at AC1015
    m.bd(1.0);
    hs.h(5, 0x10);  // the layer: no colour handle before it
    // Linetype, plot style and invisibility are 0, so no further handles follow; the line weight
    // index is 5, which stands for a weight of 18.
    m.bb(0).bb(0).bs(0).rc(5);
    Extracted extracted = extract(rw.build(0x13), DwgVersion::AC1015);
    DwgObjectRecord& record = extracted.record;
    const DwgEntityCommonData e = dwg_read_entity_common(record.streams, 0x13);
    // The number is taken whole: 0x4005 is 16389, not a usable index, and the result is 7. Masking
    // out 0x4000, as later versions do, would have given 5.
    EXPECT_EQ(e.common.color, EntityColor::index(7));
    EXPECT_EQ(e.common.extras->rare->color_handle, std::nullopt);
    EXPECT_EQ(e.layer, 0x10u);
    EXPECT_EQ(e.common.space, std::optional<std::uint8_t>(1));
    EXPECT_EQ(e.common.owner, 0u);
    EXPECT_EQ(e.common.line_weight, (LineWeight{LineWeightKind::Value, 18}));
}

// Linetype flags 1 and 2 name the linetype; flags 3 leave the name to the builder and keep the
// handle when it is not 0.
TEST(DwgObjectRecord, LinetypeFlagsGiveNameOrHandle) {
    struct Case {
        std::uint8_t flags;
        Handle handle;  // written when the flags are 3
        std::string name;
        std::optional<Handle> linetype_handle;
    };
    const Case cases[] = {
        {0, 0, "", std::nullopt}, {1, 0, "ByBlock", std::nullopt}, {2, 0, "Continuous", std::nullopt},
        {3, 0x14, "", 0x14},      {3, 0, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.flags} << " " << c.handle);
        DwgRecordWriter rw(DwgVersion::AC1015);
        write_common_start(rw);
        DwgBitWriter& m = rw.streams.main;
        DwgBitWriter& hs = rw.streams.handles;
        m.b(false).bb(2).bl(0);  // no graphics, model space, no reactors
        hs.h(3, 0);              // no xdictionary
        m.b(true).bs(5).bd(1.0);
        hs.h(5, 0x10);
        m.bb(c.flags);
        // Written just for flags 3. With other flags an extra handle here would be read as the
        // plot style handle.
        if (c.flags == 3) hs.h(5, c.handle);
        m.bb(3);  // plot style flags 3: a handle follows, even one of 0
        hs.h(5, 0);
        m.bs(0).rc(0x1F);
        Extracted extracted = extract(rw.build(0x13), DwgVersion::AC1015);
        const DwgEntityCommonData e = dwg_read_entity_common(extracted.streams(), 0x13);
        EXPECT_EQ(e.common.linetype.value(), c.name);
        EXPECT_EQ(e.common.extras->rare->linetype_handle, c.linetype_handle);
        // Unlike the linetype handle, a plot style handle of 0 is kept, so the two fields must not
        // share one rule for 0.
        EXPECT_EQ(e.common.extras->rare->plot_style_handle, std::optional<Handle>(0));
        EXPECT_EQ(e.common.line_weight.kind, LineWeightKind::Default);
        EXPECT_EQ(e.common.space, std::optional<std::uint8_t>(2));
    }
}

TEST(DwgObjectRecord, Ac1014HandleStreamFollowsTheGraphics) {
    DwgRecordWriter rw(DwgVersion::AC1014);
    write_common_start(rw);
    DwgBitWriter& m = rw.streams.main;
    m.b(true).rl(4).raw({9, 8, 7, 6});
    // The size has to come after the four graphics bytes; a reader looking for it straight after
    // the extended data would take graphics for the size and misplace the handle stream.
    rw.rl_main_bit_size();
    m.bb(2).bl(0);
    // No dictionary, then the layer. Nothing else is needed, because the two true bits below say
    // that the linetype is ByLayer and that there are no links.
    rw.streams.handles.h(3, 0).h(5, 0x10);
    m.b(true).b(true).cmc_index(1).bd(0).bs(0);
    Extracted extracted = extract(rw.build(0x13), DwgVersion::AC1014);
    DwgObjectRecord& record = extracted.record;
    EXPECT_EQ(dwg_bit_position(*record.streams.handles), 0u);  // not valid before the common data
    const DwgEntityCommonData e = dwg_read_entity_common(record.streams, 0x13);
    EXPECT_EQ(e.common.extras->rare->graphics_data.value(), (Bytes{9, 8, 7, 6}));
    EXPECT_EQ(e.layer, 0x10u);
    EXPECT_GT(record.streams.header.main_data_end_bit, 0);
    // Text lies in the main stream in this version, so the start of the string stream is set to
    // the end of the main data.
    EXPECT_EQ(record.streams.header.main_data_end_bit, record.streams.header.string_stream_start_bit);
}

TEST(DwgObjectRecord, MultileaderProbeDecision) {
    struct Case {
        std::uint16_t p1, p0;
        bool reads;
    };
    // p1 is the opening short found when the AC1027 bit is read, p0 the one found without it. In
    // these cases the bit is read exactly where p1 is smaller than p0; a tie, such as 2 and 2,
    // means it is not.
    const Case cases[] = {{2, 7, true},    {7, 2, false},   {2, 2, false},    {10, 11, true},
                          {11, 11, false}, {10, 10, false}, {0, 65535, true}, {11, 10, false},
                          {2, 11, true},   {256, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1 << " " << c.p0);
        EXPECT_EQ(dwg_multileader_probe_reads_bit(c.p1, c.p0), c.reads);
    }
}

// The fields after the AC1027 bit, laid out so that reading them with the bit gives an opening BS
// of 2 and reading them without it gives 7.
DwgBitWriter probe_fields(bool with_bit) {
    DwgBitWriter w(DwgVersion::AC1027);
    // Read without the bit, this 1 joins the next bit to make 11, a colour of 256, and the scale
    // becomes 01, or 1.0. The invisibility then starts with 01 and takes eight more bits. One bit
    // short and eight too many leave the reader 7 bits late, where it finds 01 and 00000111: the
    // 7.
    if (with_bit) w.b(true);
    w.bs(0);              // ENC: ByBlock
    w.bd(0.0);            // linetype scale
    w.bb(0).bb(0).rc(0);  // linetype flags, material flags, shadow flags
    w.bb(0).bits(0, 3);   // plot style flags, visual-style bits
    w.bs(0).rc(0);        // invisibility, line weight
    return w;
}

TEST(DwgObjectRecord, MultileaderProbeInARecord) {
    for (const bool bit_written : {true, false}) {
        SCOPED_TRACE(bit_written);
        DwgRecordWriter rw(DwgVersion::AC1027);
        write_common_start(rw);
        rw.streams.main.b(false).bb(1).bl(0).b(true);  // no graphics, mode 1, no reactors, no xdictionary
        rw.streams.main.append(probe_fields(bit_written));
        // The MULTILEADER's opening BS 2, then bits that a read shifted by 7 takes as 7.
        rw.streams.main.bs(2).bits(0b0000111, 7).rl(0xABCDEF01);
        // The layer is the only handle, since the flags and style bits in probe_fields are 0 and
        // call for none.
        rw.streams.handles.h(5, 0x10);
        Extracted extracted = extract(rw.build(0x1F5), DwgVersion::AC1027);
        DwgObjectRecord& record = extracted.record;
        // The type code passed here is what makes the reader weigh both layouts. For type 0x13 the
        // first test has the bit always present at AC1027.
        const DwgEntityCommonData e = dwg_read_entity_common(record.streams, DWG_MULTILEADER_TYPE_CODE);
        EXPECT_EQ(e.common.has_ds_data, bit_written);
        // The trial reads must leave no trace: the main stream has to stand at the opening short
        // whichever layout was chosen.
        EXPECT_EQ(dwg_read_bit_short(record.streams.main), 2);
        EXPECT_EQ(dwg_read_bits(record.streams.main, 7), 0b0000111);
    }
}

TEST(DwgObjectRecord, SkipCommonEntityBits) {
    DwgRecordWriter rw(DwgVersion::AC1024);
    DwgBitWriter& m = rw.streams.main;
    // Colour flag 0x8000 brings a long after the number, which has to be skipped too. Material
    // flags 3 and the set style bits would normally call for handles, but none are written, as
    // only main-stream bits are stepped over here. The last short is the opening value the call
    // returns.
    m.b(true).bs(0x8000).bl(0xC2010203).bd(2.5).bb(1).bb(3).rc(4).bb(2).bits(5, 3).bs(1).rc(9).bs(0x1234);
    Extracted extracted = extract(rw.build(0x20), DwgVersion::AC1024);
    DwgObjectRecord& record = extracted.record;
    const auto [value, scale] = skip_common_entity_bits(true, true, record.streams, true);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(scale, 2.5);
}

TEST(DwgObjectRecord, HostileRecords) {
    {
        SCOPED_TRACE("AC24 handle-stream size beyond the data");
        // Four data bytes, or 32 bits, with a handle-stream size of 16383 bits. The end of the
        // main data is held at 0 instead of going negative.
        Bytes section{0x04, 0x00, 0xFF, 0x7F, 0x0C, 0x11, 0x22, 0x33};
        Extracted extracted = extract(section, DwgVersion::AC1024);
        DwgObjectRecord& record = extracted.record;
        EXPECT_EQ(record.streams.header.main_data_end_bit, 0);
        // A cursor of -1 means there is no text to read.
        EXPECT_EQ(record.streams.text->text_bit_cursor, -1);
        // No value is checked; the point is that reading from an empty main stream returns at all.
        const DwgEntityCommonData e = dwg_read_entity_common(record.streams, 0x13);
        (void)e;
    }
    {
        SCOPED_TRACE("string-stream size larger than E");
        // Type, main-data bit size 59, a size word of 0x7000 bits and the flag bit 1.
        DwgBitWriter w(DwgVersion::AC1021);
        // The fields add up to the stated end: 10 + 32 + 16 + 1 = 59. The flag is thus the last
        // bit and the size word right before it, claiming 28672 bits where only 59 exist.
        w.ot(0x13).rl(59).rs(0x7000).b(true);
        Bytes section = test::dwg_modular_short(w.bytes().size());
        for (std::uint8_t b : w.bytes())
            section.push_back(b);
        Extracted extracted = extract(section, DwgVersion::AC1021);
        DwgObjectRecord& record = extracted.record;
        EXPECT_EQ(record.streams.text->text_bit_cursor, -1);
        // Reading text without a string stream gives an empty string, not an error.
        EXPECT_EQ(dwg_read_set_text(record.streams), "");
    }
    for (const bool graphics : {true, false}) {
        SCOPED_TRACE(graphics ? "20 bytes claiming 2^56 bytes of graphics"
                              : "20 bytes claiming 100000 reactors");
        DwgBitWriter w(DwgVersion::AC1024);
        w.ot(0x13).h(0, 1).bs(0).b(graphics);
        // Seven bytes of ones, the largest count this claim can make in 56 bits. Allocating by the
        // count before comparing it with the data would fail here.
        if (graphics) w.bll((1ULL << 56) - 1);
        // 100000 equals the reactor limit tested above, so that limit doesn't shorten the list;
        // only the end of the handle stream can.
        w.bb(1).bl(100000);
        Bytes data = w.pad_to_byte().bytes();
        // The fields fill less than 20 bytes, so this pads and doesn't cut. The last byte becomes
        // the 8-bit handle stream.
        data.resize(20, 0xFF);
        Bytes section{20, 0, 8};  // MS 20, MC: a handle stream of 8 bits
        for (std::uint8_t b : data)
            section.push_back(b);
        Extracted extracted = extract(section, DwgVersion::AC1024);
        DwgObjectRecord& record = extracted.record;
        const DwgEntityCommonData e = dwg_read_entity_common(record.streams, 0x13);
        if (graphics) {
            ASSERT_TRUE(e.common.extras->rare->graphics_data.has_value());
            EXPECT_LE(e.common.extras->rare->graphics_data->size(), 20u);
            // After the oversized claim the main stream stands at its end, so later fields can't
            // be read out of the middle of the graphics.
            EXPECT_EQ(record.streams.main.next_byte_index, record.streams.main.length);
        }
        // Eight bits have room for one handle at most, whatever count was stated.
        EXPECT_LE(e.common.extras->rare->reactors.size(), 1u);
    }
}

}  // namespace
}  // namespace cad
