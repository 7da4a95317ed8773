// The class-based object chain and its readers: auxiliary objects, annotation context data, the
// capture of records of other applications, the section view style settings, and the chain's
// routing of whole records by their class's DXF name into objects and side records.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/class_object_chain.h"
#include "core/dwg/object_reader/objects/auxiliary_object.h"
#include "core/dwg/object_reader/objects/context_data.h"
#include "core/dwg/object_reader/objects/section_view_style.h"
#include "core/dwg/object_reader/objects/unparsed_capture.h"
#include "core/model/reader_lookups.h"
#include "tests/dwg/record_frame.h"
#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using test::DwgRecordWriter;
using test::DwgStreamWriter;
using test::MARKER;
using test::record_frame;

// ---- Auxiliary objects --------------------------------------------------------------------------

TEST(DwgAuxiliaryObject, EachKindReadsItsFields) {
    // `name` serves twice: it is the class name handed to the decoder and the label in the failure
    // trace. `write` adds the class's own fields to a record, and `check` looks at what the
    // decoder made of them. The values within a case mostly differ from one another, so two fields
    // read in the wrong order show up as a wrong number.
    struct Case {
        const char* name;
        std::function<void(DwgStreamWriter&)> write;
        std::function<void(const IndexObject&)> check;
    };
    const Case cases[] = {
        {"INDEX", [](DwgStreamWriter& s) { s.main.bl(2458383).bl(54000000); },
         [](const IndexObject& o) {
             const auto& k = std::get<IndexPlain>(o.kind);
             EXPECT_EQ(k.timestamp.julian_day, 2458383);
             EXPECT_EQ(k.timestamp.milliseconds, 54000000);
         }},
        {"idbuffer",
         [](DwgStreamWriter& s) {
             // The version byte and the count sit in the main stream, while the ids go to the
             // handle stream. The name of this case is in lower case, which also shows that the
             // decoder matches auxiliary names without regard to case.
             s.main.rc(7).bl(2);
             s.h(5, 0x51).h(5, 0x52);
         },
         [](const IndexObject& o) {
             const auto& k = std::get<IndexIdBuffer>(o.kind);
             EXPECT_EQ(k.class_version, 7);
             EXPECT_EQ(k.ids, (std::vector<Handle>{0x51, 0x52}));
         }},
        {"LAYER_INDEX",
         [](DwgStreamWriter& s) {
             // The third number is the entry count. Each entry then has a number and a text, and
             // its handle comes from the handle stream in the same order, so entry 1 pairs 12 and
             // "B" with 0x61.
             s.main.bl(1).bl(2).bl(2);
             s.main.bl(11);
             s.t("A");
             s.h(5, 0x60);
             s.main.bl(12);
             s.t("B");
             s.h(5, 0x61);
         },
         [](const IndexObject& o) {
             const auto& k = std::get<IndexLayerIndex>(o.kind);
             EXPECT_EQ(k.timestamp.julian_day, 1);
             EXPECT_EQ(k.timestamp.milliseconds, 2);
             ASSERT_EQ(k.entries.size(), 2u);
             EXPECT_EQ(k.entries[1].layer_name, "B");
             EXPECT_EQ(k.entries[1].count, 12);
             EXPECT_EQ(k.entries[1].ids_handle, 0x61u);
         }},
        {"BREAKDATA",
         [](DwgStreamWriter& s) {
             // The leading 9 belongs to the object as a whole and lands in `break_value`, not in
             // the kind. The long after it counts the point references, here one, and the next
             // line writes that single reference.
             s.main.bs(9).bl(1);
             s.main.bs(1).b(true).bl(2).bs(3).bl(4).bd3(1.0, 2.0, 3.0).bd3(4.0, 5.0, 6.0).bs(5);
             // Both handles belong to the break data itself. They are told apart by position: the
             // first becomes `reference_handle`, the second `second_handle`.
             s.h(5, 0x70).h(4, 0x71);
         },
         [](const IndexObject& o) {
             EXPECT_EQ(o.break_value, 9);
             const auto& k = std::get<IndexBreakData>(o.kind);
             ASSERT_EQ(k.refs.size(), 1u);
             const BreakPointRef& r = k.refs[0];
             EXPECT_EQ(r.short_1, 1);
             EXPECT_TRUE(r.flag);
             EXPECT_EQ(r.value_71, 2);
             EXPECT_EQ(r.value_72, 3);
             EXPECT_EQ(r.value_91, 4);
             EXPECT_EQ(r.point_1, (Point3{1.0, 2.0, 3.0}));
             EXPECT_EQ(r.point_2, (Point3{4.0, 5.0, 6.0}));
             EXPECT_EQ(r.short_3, 5);
             EXPECT_EQ(k.reference_handle, 0x70u);
             EXPECT_EQ(k.second_handle, 0x71u);
         }},
        {"TABLEGEOMETRY",
         [](DwgStreamWriter& s) {
             // The cell count is the third number. The 20 and the 9 before it are plain values
             // that size nothing, as the single cell in the result shows.
             s.main.bl(20).bl(9).bl(1);
             s.main.bl(3).bd(25.1).bd(9.0);
             s.h(5, 0x80);
             // The leading 1 counts the contents of this cell, so the counts nest: one for the
             // cells, then one inside each cell. A content is two points, four reals and a closing
             // long.
             s.main.bl(1).bd3(274.7, -2.5, 0.0).bd3(285.75, -5.5, 0.0).bd(22.1).bd(6.0).bd(1.0).bd(2.0).bl(8);
         },
         [](const IndexObject& o) {
             const auto& k = std::get<IndexTableGeometry>(o.kind);
             EXPECT_EQ(k.value_90, 20);
             EXPECT_EQ(k.value_91, 9);
             ASSERT_EQ(k.cells.size(), 1u);
             const TableGeometryCell& c = k.cells[0];
             EXPECT_EQ(c.value_93, 3);
             EXPECT_EQ(c.real_40, 25.1);
             EXPECT_EQ(c.real_41, 9.0);
             EXPECT_EQ(c.handle, 0x80u);
             ASSERT_EQ(c.contents.size(), 1u);
             EXPECT_EQ(c.contents[0].point_1, (Point3{274.7, -2.5, 0.0}));
             EXPECT_EQ(c.contents[0].point_2, (Point3{285.75, -5.5, 0.0}));
             EXPECT_EQ(c.contents[0].real_43, 22.1);
             EXPECT_EQ(c.contents[0].real_46, 2.0);
             EXPECT_EQ(c.contents[0].value_95, 8);
         }},
        {"CELLSTYLEMAP",
         [](DwgStreamWriter& s) {
             // Two styles follow. In the first, the short 0 after the leading long says that no
             // style data is present, so the next two longs are already the id and the class.
             s.main.bl(2);
             // A style without data: id, class and name alone.
             s.main.bl(1).bs(0).bl(1).bl(1);
             s.t("_TITLE");
             // A style with data, its margins, a top border and a border of two edges.
             s.main.bl(2).bs(1).bl(0x10).bl(0).cmc_word(0xC3000005).bl(1);
             s.main.bl(0).bl(0).bl(512).bl(0);
             s.t("%lu2");
             s.main.bd(0.0).bd(1.0).bl(5).cmc_word(0xC3000007);
             s.h(5, 0x11);
             // After the text height 0.25 a short 1 says that margins follow. They are six reals:
             // the first is the vertical margin, the second the horizontal one and the sixth the
             // vertical spacing.
             s.main.bd(0.25).bs(1).bd(0.1).bd(0.2).bd(0.3).bd(0.4).bd(0.5).bd(0.6);
             // Two borders follow, each opening with a mask of the edges it applies to. Mask 1
             // fills `top_border`. Mask 3 covers two edges at once (1 | 2), so that border goes to
             // `extra_borders` together with its mask.
             s.main.bl(2);
             s.main.bl(1).bl(0).bl(2).cmc_word(0xC3000001).bl(25);
             s.h(5, 0x14);
             // The long ahead of the spacing is a visibility, the reverse of the `invisible`
             // member it sets: 0 here gives an invisible top border, and the 1 of the second
             // border a visible one.
             s.main.bl(0).bd(0.05);
             s.main.bl(3).bl(0).bl(1).cmc_word(0xC3000002).bl(0xFFFE);
             s.h(5, 0);
             s.main.bl(1).bd(0.0);
             s.main.bl(3).bl(2);
             s.t("_DATA");
         },
         [](const IndexObject& o) {
             const auto& k = std::get<IndexCellStyleMap>(o.kind);
             ASSERT_EQ(k.styles.size(), 2u);
             EXPECT_EQ(k.styles[0].name, "_TITLE");
             EXPECT_EQ(k.styles[0].id, 1);
             EXPECT_EQ(k.styles[0].style_class, 1);
             // Nothing was written for alignment or value type in this style, so 5 and 512 are the
             // defaults that a style without data must keep.
             EXPECT_EQ(k.styles[0].style.alignment, 5u);
             EXPECT_EQ(k.styles[0].style.format_value_type, 512u);
             const NamedCellStyle& d = k.styles[1];
             EXPECT_EQ(d.name, "_DATA");
             EXPECT_EQ(d.id, 3);
             EXPECT_EQ(d.style_class, 2);
             EXPECT_EQ(d.style.format_text, "%lu2");
             EXPECT_EQ(d.style.alignment, 5u);
             EXPECT_EQ(d.style.text_style_handle, std::optional<Handle>(0x11));
             EXPECT_EQ(d.style.text_height, 0.25);
             EXPECT_EQ(d.style.vertical_margin, 0.1);
             EXPECT_EQ(d.style.horizontal_margin, 0.2);
             EXPECT_EQ(d.style.vertical_spacing, 0.6);
             EXPECT_EQ(d.style.top_border.border_type, 2);
             EXPECT_EQ(d.style.top_border.linetype_handle, std::optional<Handle>(0x14));
             EXPECT_TRUE(d.style.top_border.invisible);  // visibility 0
             EXPECT_EQ(d.style.top_border.spacing, 0.05);
             ASSERT_EQ(d.style.extra_borders.size(), 1u);
             EXPECT_EQ(d.style.extra_borders[0].first, 3u);
             EXPECT_FALSE(d.style.extra_borders[0].second.invisible);
             EXPECT_EQ(d.style.edge_flags, 3u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker goes into the main stream straight after the class's fields. Handles travel
        // in a stream of their own, so a case may write them before or after main data without
        // moving the marker.
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            c.write(s);
            s.main.rl(MARKER);
        });
        const std::optional<IndexObject> o = decode_auxiliary_object(f.streams(), c.name);
        ASSERT_TRUE(o);
        c.check(*o);
        // The decoder has to stop exactly at the end of the fields. One bit too many or too few
        // would shift this read and the marker would not come back. It relies on `streams()`
        // giving the same cursors that the decoder advanced.
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// `kind` is the index of the alternative in the variant, so this table pins the order of the
// alternatives: inserting one in the middle changes the numbers. For names that are declined the 0
// is a filler and is not compared.
TEST(DwgAuxiliaryObject, KindsWithoutDataReadNothingAndOtherNamesAreDeclined) {
    struct Case {
        const char* name;
        bool taken;
        std::size_t kind;
    };
    const Case cases[] = {
        {"ACDSRECORD", true, 3},
        {"ACDSSCHEMA", true, 4},
        {"BREAKPOINTREF", true, 0},
        {"LONG_TRANSACTION", true, 9},
        {"partial_viewing_filter", true, 11},
        {"ID_BUFFER", false, 0},
        {"IDBUFFERS", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) { s.main.rl(MARKER); });
        const std::optional<IndexObject> o = decode_auxiliary_object(f.streams(), c.name);
        ASSERT_EQ(o.has_value(), c.taken);
        if (o) {
            EXPECT_EQ(o->kind.index(), c.kind);
        }
        // The marker is still next in both outcomes. For a name that is taken it shows that the
        // kind has no fields, and for a declined one that the cursor was left alone, so another
        // reader can start on the same record.
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

TEST(DwgAuxiliaryObject, CountsAreClampedAndBoundedByTheRecord) {
    struct Case {
        const char* name;
        std::function<void(DwgStreamWriter&)> write;
        std::function<std::size_t(const IndexObject&)> items;
        std::size_t expected;
    };
    // Writes n handles with consecutive values from 0x100. The callers write more of them than the
    // cap under test where they want to prove that the cap, and not the end of the data, stops the
    // reading.
    const auto handles = [](DwgStreamWriter& s, int n) {
        for (int i = 0; i < n; ++i)
            s.h(5, 0x100 + i);
    };
    const Case cases[] = {
        {"IDBUFFER",
         [&](DwgStreamWriter& s) {
             // The record claims 25000 ids and holds 10500. The result is 10000, so the cap
             // decides; a reader that ran until its data ended would return 10500.
             s.main.rc(0).bl(25000);
             handles(s, 10500);
         },
         [](const IndexObject& o) { return std::get<IndexIdBuffer>(o.kind).ids.size(); }, 10000},
        {"IDBUFFER",
         [&](DwgStreamWriter& s) {
             // A negative count means no entries, even though three handles are there to be read.
             // Taken as unsigned, -1 would be a count of over four billion.
             s.main.rc(0).bls(-1);
             handles(s, 3);
         },
         [](const IndexObject& o) { return std::get<IndexIdBuffer>(o.kind).ids.size(); }, 0},
        {"LAYER_INDEX",
         [&](DwgStreamWriter& s) {
             // Layer entries have a higher cap than id buffers: 30000 claimed, 20500 present,
             // 20000 kept. All main-stream parts are written first and the handles afterwards,
             // which gives the same record as interleaving them because the streams are separate.
             s.main.bl(0).bl(0).bl(30000);
             for (int i = 0; i < 20500; ++i) {
                 s.main.bl(0);
                 s.t("");
             }
             handles(s, 20500);
         },
         [](const IndexObject& o) { return std::get<IndexLayerIndex>(o.kind).entries.size(); }, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(DwgVersion::AC1018, c.write);
        const std::optional<IndexObject> o = decode_auxiliary_object(f.streams(), c.name);
        ASSERT_TRUE(o);
        EXPECT_EQ(c.items(*o), c.expected);
    }
}

TEST(DwgAuxiliaryObject, HostileTableGeometryStaysWithinItsRecord) {
    // 10000 cells of 10000 contents each, claimed by a record of about 100 bytes.
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        // The two plain values come first and the third 10000 is the cell count. In the short DWG
        // forms a zero takes 2 bits and 10000 takes 34, so this line needs 102 bits and each cell
        // below 2 + 2 + 2 + 34 = 40. With 17 cells that makes 782 bits, just under the 800
        // asserted below.
        s.main.bl(10000).bl(10000).bl(10000);
        for (int i = 0; i < 17; ++i)
            s.main.bl(0).bd(0.0).bd(0.0).bl(10000);
    });
    // The remaining bits have to be measured before decoding, since the decoder moves the cursor
    // and the bound below is about the whole record.
    const std::uint64_t bits = dwg_main_bits_left(f.streams());
    ASSERT_LT(bits, 100u * 8u);
    const std::optional<IndexObject> o = decode_auxiliary_object(f.streams(), "TABLEGEOMETRY");
    ASSERT_TRUE(o);
    std::size_t items = 0;
    for (const TableGeometryCell& c : std::get<IndexTableGeometry>(o->kind).cells)
        items += 1 + c.contents.size();
    // A cell takes 8 bits at least: no more items than the record's bits hold.
    EXPECT_GT(items, 0u);
    // The 8 bits are the four numbers of a cell at their 2-bit minimum; its handle lies in the
    // other stream. A content has eleven numbers and needs more. With 782 bits the limit is 97
    // items, against the hundred million that the counts claim.
    EXPECT_LE(items, bits / 8);
}

// ---- Unparsed capture ---------------------------------------------------------------------------

TEST(DwgUnparsedCapture, CopiesTheRemainingBitsIntoChunks) {
    // The three vectors run in parallel, one element for each expected chunk: its size in bytes,
    // the position of its first bit within the payload, and how many of its bits are data.
    struct Case {
        std::size_t bits;
        std::vector<std::uint32_t> chunk_bytes;
        std::vector<std::uint32_t> first_bits;
        std::vector<std::uint32_t> valid_bits;
    };
    // A chunk holds up to 127 bytes, which is 1016 bits. So 2040 bits (255 bytes) split into 127 +
    // 127 + 1 bytes, starting at bits 0, 1016 and 2032, and the last chunk has 8 valid bits. 20
    // bits need 3 bytes, with 4 bits of padding that `bit_length` leaves out. An empty remainder
    // gives no chunks.
    const Case cases[] = {
        {0, {}, {}, {}},
        {20, {3}, {0}, {20}},
        {2040, {127, 127, 1}, {0, 1016, 2032}, {1016, 1016, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // The bits alternate 1, 0, 1, ... from the first one.
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            for (std::size_t i = 0; i < c.bits; ++i)
                s.main.bits((i % 2) == 0 ? 1 : 0, 1);
        });
        // The record's own handle is passed because references may be stored relative to it. These
        // records write no references, so here it has no influence on the payload.
        const UnparsedRecord r = capture_unparsed_record(f.streams(), test::OWN_HANDLE);
        EXPECT_EQ(r.payload.total_bits, c.bits);
        EXPECT_EQ(r.payload.is_bit_data, 1);
        ASSERT_EQ(r.payload.chunks.size(), c.chunk_bytes.size());
        for (std::size_t i = 0; i < c.chunk_bytes.size(); ++i) {
            EXPECT_EQ(r.payload.chunks[i].bytes.size(), c.chunk_bytes[i]);
            EXPECT_EQ(r.payload.chunks[i].bit_offset, c.first_bits[i]);
            EXPECT_EQ(r.payload.chunks[i].bit_length, c.valid_bits[i]);
            EXPECT_EQ(r.payload.chunks[i].index, i);
        }
        if (c.bits == 20) {
            // 1010 1010 1010 1010 1010 and four zero bits.
            EXPECT_EQ(r.payload.chunks[0].bytes, (std::vector<std::uint8_t>{0xAA, 0xAA, 0xA0}));
        }
    }
}

TEST(DwgUnparsedCapture, ReadsReferencesUntilANullHandle) {
    struct Case {
        const char* name;
        std::function<void(DwgStreamWriter&)> write;
        std::vector<std::pair<Handle, std::uint8_t>> expected;
    };
    // The second number of an expected pair is the reference kind: codes 2 to 5 give 1 to 4, and
    // the relative codes give 0. Codes 6 and 8 are written with the value 0 and are still not
    // null, because the test for null applies to the resolved handle. The first case writes no
    // null at its end and still yields just its six references.
    const Case cases[] = {
        {"each code's kind",
         [](DwgStreamWriter& s) { s.h(2, 0x10).h(3, 0x11).h(4, 0x12).h(5, 0x13).h(6, 0).h(8, 0); },
         // Code 6 is relative: own handle + 1; code 8 is own handle - 1.
         {{0x10, 1}, {0x11, 2}, {0x12, 3}, {0x13, 4}, {test::OWN_HANDLE + 1, 0}, {test::OWN_HANDLE - 1, 0}}},
        {"a null first reference", [](DwgStreamWriter& s) { s.h(5, 0).h(5, 0x20).h(5, 0x21); }, {}},
        {"a null reference in the middle",
         [](DwgStreamWriter& s) { s.h(5, 0x20).h(4, 0).h(5, 0x21); },
         {{0x20, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(DwgVersion::AC1018, c.write);
        const UnparsedRecord r = capture_unparsed_record(f.streams(), test::OWN_HANDLE);
        EXPECT_EQ(r.references, c.expected);
        // The count leaves out the null that ended the list and whatever stands behind it. In the
        // last case that is one reference, although 0x21 is also in the stream.
        EXPECT_EQ(r.reference_count, c.expected.size());
    }
}

// ---- Section view style settings ----------------------------------------------------------------

struct SectionStyleValues {
    // The values a test can vary; the writer below has fixed numbers for the other fields. The
    // defaults differ from one another, so a value that ends up in the wrong slot is noticed. Note
    // that s11 is 10.0 and does not follow its number as the other reals do.
    double s5 = 5.0;
    double s9 = 9.0;
    double s11 = 10.0;
    double s19 = 19.0;
    double s35 = 35.0;
    double s37 = 37.0;
    Handle s6 = 0x66;
    Handle s7 = 0x77;
    std::uint32_t s2 = 102;
};

// Writes the whole field sequence of the style, including the fields that the decoder reads past
// and drops. The format has no field tags, so the order here is the layout itself: leaving out or
// moving one write shifts everything after it.
void write_section_view_style(DwgStreamWriter& s, const SectionStyleValues& v) {
    const bool ac1032 = s.version >= DwgVersion::AC1032;
    // CMC in the version's form: the colour number alone before AC1018.
    const auto colour = [&](std::int16_t n) {
        if (s.version < DwgVersion::AC1018) {
            s.main.cmc_index(n);
        } else {
            // The colour number goes into the low bits of the word, so 7 gives 0xC3000007. The
            // number must not be negative: sign extension would set all the upper bits and
            // overwrite the 0xC3 byte. The calls below pass 1 to 7.
            s.main.cmc_word(0xC3000000u | static_cast<std::uint32_t>(n));
        }
    };
    s.main.bs(0);
    s.t("style");
    s.main.b(false);
    // These two fields exist from AC1032 on and stand before the flags. The decoder cannot tell
    // from the bits whether they are present, so its second argument has to agree with this
    // condition.
    if (ac1032) {
        s.t("Metric50");
        s.main.bl(1);
    }
    s.main.bs(1).bl(v.s2);
    colour(1);
    s.main.bd(v.s5);
    // Three handles are stored, but the settings keep only the second and third. The 0x33 is there
    // so that a decoder which fails to skip it returns the wrong pair.
    s.h(5, 0x33).h(5, v.s6).h(5, v.s7);
    colour(2);
    s.main.bd(v.s9);
    s.t("S10");
    s.main.bd(v.s11);
    s.main.bl(13);
    colour(3);
    s.main.bl(16);
    colour(4);
    s.main.bd(18.0);
    s.main.bd(v.s19);
    colour(5);
    s.main.bd(22.0).bl(23).bd(24.0).bl(25);
    s.t("S26");
    colour(6);
    colour(7);
    s.t("S29");
    s.main.bd(30.0).bl(31).b(true).b(false);
    // The four values alternate between long and real. The fixed 34 and 36 are what the tests
    // expect in `integers`, so they cannot be changed here alone.
    s.main.bl(34).bd(v.s35).bl(36).bd(v.s37);
}

TEST(DwgSectionViewStyle, ReadsTheKeptValuesInEachVersionForm) {
    // The versions stand for the forms the record can take: colours as a plain index in AC1015 and
    // as a word from AC1018, texts in a separate stream from AC1021, and the two extra fields in
    // AC1032.
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1018, DwgVersion::AC1021, DwgVersion::AC1027,
                               DwgVersion::AC1032}) {
        SCOPED_TRACE(static_cast<int>(v));
        auto f = record_frame(v, [](DwgStreamWriter& s) { write_section_view_style(s, {}); });
        const auto settings = decode_section_view_style(f.streams(), v >= DwgVersion::AC1032);
        ASSERT_TRUE(settings);
        // The order of the result is not the order of storage. The record has s5, s9, s11, s19,
        // s35, s37, while `reals` holds s9, s11, s5, s35, s19, s37.
        EXPECT_EQ(settings->reals, (std::array<double, 6>{9.0, 10.0, 5.0, 35.0, 19.0, 37.0}));
        EXPECT_EQ(settings->handles, (std::array<Handle, 2>{0x66, 0x77}));
        EXPECT_EQ(settings->integers, (std::array<std::int32_t, 2>{34, 36}));
        // 102 = 0b1100110: bits 1 and 5 set, bit 3 clear.
        EXPECT_EQ(settings->flag_bits, (std::array<bool, 3>{true, false, true}));
        EXPECT_FALSE(settings->handles_unset);
    }
}

// Two rules for reals that are not finite: in s5 or s11 they discard the settings as a whole, in
// s19, s35 or s37 they are replaced by 0 and the rest is kept. `handles_unset` needs both handles
// to be null; one null handle is not enough.
TEST(DwgSectionViewStyle, NonFiniteValuesAndUnsetHandles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        SectionStyleValues values;
        bool kept;
        std::array<double, 6> reals;
        bool handles_unset;
    };
    SectionStyleValues nan_s5;
    nan_s5.s5 = nan;
    SectionStyleValues inf_s11;
    inf_s11.s11 = -inf;
    SectionStyleValues inf_s19;
    inf_s19.s19 = inf;
    inf_s19.s35 = nan;
    inf_s19.s37 = -inf;
    SectionStyleValues unset;
    unset.s6 = 0;
    unset.s7 = 0;
    SectionStyleValues one_set;
    // s7 keeps its default 0x77, so exactly one of the two handles is null.
    one_set.s6 = 0;
    const Case cases[] = {
        {"S5 NaN", nan_s5, false, {}, false},
        {"S11 infinite", inf_s11, false, {}, false},
        {"S19, S35, S37 not finite", inf_s19, true, {9.0, 10.0, 5.0, 0.0, 0.0, 0.0}, false},
        {"S6 = S7 = 0", unset, true, {9.0, 10.0, 5.0, 35.0, 19.0, 37.0}, true},
        {"S7 alone", one_set, true, {9.0, 10.0, 5.0, 35.0, 19.0, 37.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(DwgVersion::AC1018,
                              [&](DwgStreamWriter& s) { write_section_view_style(s, c.values); });
        const auto settings = decode_section_view_style(f.streams(), false);
        ASSERT_EQ(settings.has_value(), c.kept);
        // A case that expects no settings is finished here; its `reals` and `handles_unset`
        // entries are fillers.
        if (!settings) continue;
        EXPECT_EQ(settings->reals, c.reals);
        EXPECT_EQ(settings->handles_unset, c.handles_unset);
    }
}

TEST(DwgSectionViewStyle, NamedClassStyleGivesTheSameSettings) {
    // The named-class record holds the style's values in the slots the DXF reader fills: real40 S5,
    // S9, S11, S35, S18, S37, S19, S22, S24, S30 (the twins' order); int90 S2, S34, S36, ...;
    // handle340 S3, S6, S7.
    SectionViewStyle style;
    // The numbers repeat what the writer stores by default, so both ways must meet in one result.
    // The reals 9, 10, 5, 35, 19, 37 come from slots 1, 2, 0, 3, 6 and 5 of `real40`, the flags
    // from slot 0 of `int90`, and the two handles from slots 1 and 2 of `handle340`. A change to
    // the writer's defaults has to be made here too.
    style.real40 = {5.0, 9.0, 10.0, 35.0, 18.0, 37.0, 19.0, 22.0, 24.0, 30.0};
    style.int90 = {102, 34, 36, 13, 16, 23, 25, 31};
    style.handle340 = {0x33, 0x66, 0x77, 0, 0, 0};
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) { write_section_view_style(s, {}); });
    EXPECT_EQ(section_view_style_settings(style), *decode_section_view_style(f.streams(), false));
}

// ---- Context data -------------------------------------------------------------------------------

struct ContextCase {
    // `name` is the class name that picks the layout. `write` adds just what follows the two
    // fields common to context data, because the runner writes those itself.
    const char* name;
    DwgVersion version;
    std::function<void(DwgStreamWriter&)> write;
    std::function<void(const ObjectContextData&)> check;
};

// Runs each case in the same frame: the common short and flag, the class's fields, a marker in the
// main stream and one surplus handle. The case itself writes the scale handle, since a class may
// have more handles after it.
void run_context_cases(const std::vector<ContextCase>& cases) {
    for (const ContextCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.bs(3).b(true);
            c.write(s);
            s.main.rl(MARKER);
            s.h(5, 0x99);
        });
        const std::optional<ObjectContextData> data =
            decode_context_data(f.streams(), c.name, test::family_of(c.version));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->value_70, 3);
        EXPECT_TRUE(data->flag_290);
        c.check(*data);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        // The surplus handle does for the handle stream what the marker does for the main stream.
        // If the decoder left one of the class's handles unread, that one would come back here in
        // place of 0x99.
        EXPECT_EQ(read_handle_reference(f.streams()), 0x99u);
    }
}

template <class T>
const T& payload_of(const ObjectContextData& data) {
    // The payload must be set before this is called. `std::get` throws when the payload holds
    // another type, so a record decoded with the wrong layout fails the test and is not misread.
    return std::get<T>(*data.payload);
}

TEST(DwgContextData, EachClassReadsItsLayoutAndScale) {
    const DwgVersion v = DwgVersion::AC1018;
    run_context_cases({
        {"ACDB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS", v, [](DwgStreamWriter& s) { s.h(5, 0xB7); },
         [](const ObjectContextData& d) {
             EXPECT_EQ(d.scale_handle, 0xB7u);
             EXPECT_EQ(d.payload->index(), 0u);
         }},
        {"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS", v,
         [](DwgStreamWriter& s) {
             s.main.bd(0.5).bd3(1.0, 2.0, 3.0).bd(4.0).bd(5.0).bd(6.0);
             s.h(5, 0xB8);
         },
         [](const ObjectContextData& d) {
             const auto& p = payload_of<BlkRefContext>(d);
             EXPECT_EQ(p.rotation, 0.5);
             EXPECT_EQ(p.insertion_point, (Point3{1.0, 2.0, 3.0}));
             EXPECT_EQ(p.z_scale, 6.0);
             EXPECT_EQ(d.scale_handle, 0xB8u);
         }},
        {"ACDB_TEXTOBJECTCONTEXTDATA_CLASS", v,
         [](DwgStreamWriter& s) {
             s.main.bs(4).bd(0.25).rd2(1.0, 2.0).rd2(3.0, 4.0);
             s.h(5, 0xB9);
         },
         [](const ObjectContextData& d) {
             const auto& p = payload_of<TextContext>(d);
             EXPECT_EQ(p.value_70, 4);
             EXPECT_EQ(p.rotation, 0.25);
             EXPECT_EQ(p.insertion_point, (Point2{1.0, 2.0}));
             EXPECT_EQ(p.alignment_point, (Point2{3.0, 4.0}));
         }},
        {"ACDB_FCFOBJECTCONTEXTDATA_CLASS", v,
         [](DwgStreamWriter& s) {
             s.main.bd3(1.0, 2.0, 3.0).bd3(0.0, 1.0, 0.0);
             s.h(5, 0xBA);
         },
         [](const ObjectContextData& d) {
             EXPECT_EQ(payload_of<FcfContext>(d).x_direction, (Point3{0.0, 1.0, 0.0}));
             EXPECT_EQ(d.scale_handle, 0xBAu);
         }},
        {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", v,
         [](DwgStreamWriter& s) {
             // The 3 counts the vertices. After them come a point, the flag and two more points,
             // and these are there whatever the count is.
             s.main.bl(3).bd3(1.0, 1.0, 0.0).bd3(2.0, 2.0, 0.0).bd3(3.0, 3.0, 0.0);
             s.main.bd3(1.0, 0.0, 0.0).b(false).bd3(0.0, 0.0, 0.0).bd3(0.0, -0.09, 0.0);
             s.h(5, 0xB7);
         },
         [](const ObjectContextData& d) {
             const auto& p = payload_of<LeaderContext>(d);
             ASSERT_EQ(p.vertices.size(), 3u);
             EXPECT_EQ(p.vertices[2], (Point3{3.0, 3.0, 0.0}));
             EXPECT_EQ(p.point_11, (Point3{1.0, 0.0, 0.0}));
             EXPECT_FALSE(p.flag_290);
             EXPECT_EQ(p.point_13, (Point3{0.0, -0.09, 0.0}));
         }},
        {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", v,
         [](DwgStreamWriter& s) {
             // A negative vertex count reads as no vertices. The fields after it must still be
             // read from the right place, which `point_11` and the marker confirm.
             s.main.bls(-4);
             s.main.bd3(1.0, 0.0, 0.0).b(true).bd3(0.0, 0.0, 0.0).bd3(0.0, 0.0, 0.0);
             s.h(5, 0xB7);
         },
         [](const ObjectContextData& d) {
             const auto& p = payload_of<LeaderContext>(d);
             EXPECT_TRUE(p.vertices.empty());
             EXPECT_EQ(p.point_11, (Point3{1.0, 0.0, 0.0}));
             EXPECT_TRUE(p.flag_290);
         }},
        {"ACDB_HATCHSCALECONTEXTDATA_CLASS", v,
         [](DwgStreamWriter& s) {
             // The counts nest here as well: one pattern line, and within it two dash lengths
             // after the angle and two points. Dash lengths may be negative, so the sign has to
             // survive.
             s.main.bs(1).bd(0.5).bd2(1.0, 2.0).bd2(3.0, 4.0).bs(2).bd(0.25).bd(-0.125);
             // The long 2 counts the values 7 and 8 that follow it; the flag comes after the list.
             s.main.bd(40.0).bd3(1.0, 2.0, 3.0).bl(2).bl(7).bl(8).b(true);
             s.h(5, 0xBB);
         },
         [](const ObjectContextData& d) {
             const auto& p = payload_of<HatchContextData>(d);
             ASSERT_EQ(p.pattern_lines.size(), 1u);
             EXPECT_EQ(p.pattern_lines[0].angle, 0.5);
             EXPECT_EQ(p.pattern_lines[0].offset, (Point2{3.0, 4.0}));
             EXPECT_EQ(p.pattern_lines[0].dash_lengths, (std::vector<double>{0.25, -0.125}));
             EXPECT_EQ(p.value_40, 40.0);
             EXPECT_EQ(p.point_10, (Point3{1.0, 2.0, 3.0}));
             EXPECT_EQ(p.values_90, (std::vector<std::int32_t>{7, 8}));
             EXPECT_TRUE(p.flag_290);
         }},
        {"ACDB_HATCHVIEWCONTEXTDATA_CLASS", v,
         [](DwgStreamWriter& s) {
             // The view class starts with the full hatch layout, here with no pattern lines and no
             // values, and then adds its own fields. The first flag on the next line still belongs
             // to the hatch part, which is why it is true while the view's own flag is false.
             s.main.bs(0).bd(40.0).bd3(0.0, 0.0, 0.0).bl(0);
             s.main.b(true).bd3(1.0, 2.0, 3.0).bd(0.75).b(false);
             // The scale comes first among the handles and the view's own handle second.
             s.h(5, 0xBC).h(5, 0x330);
         },
         [](const ObjectContextData& d) {
             const auto& p = payload_of<HatchViewContext>(d);
             EXPECT_TRUE(p.hatch.flag_290);
             EXPECT_EQ(p.point_10, (Point3{1.0, 2.0, 3.0}));
             EXPECT_EQ(p.angle_51, 0.75);
             EXPECT_FALSE(p.flag_290);
             EXPECT_EQ(d.scale_handle, 0xBCu);
             EXPECT_EQ(p.handle_330, 0x330u);
         }},
    });
}

TEST(DwgContextData, HatchPatternLinesAreCapped) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        s.main.bs(3).b(false);
        // All 20000 lines are really present, so a result of 10000 comes from the cap and not from
        // the record running out. The count still fits a signed 16-bit short.
        s.main.bs(20000);
        for (int i = 0; i < 20000; ++i)
            s.main.bd(0.0).bd(0.0).bd(0.0).bd(0.0).bd(0.0).bs(0);
        s.h(5, 0xB7);
    });
    const auto data =
        decode_context_data(f.streams(), "ACDB_HATCHSCALECONTEXTDATA_CLASS", DwgFormatFamily::R2004);
    ASSERT_TRUE(data);
    EXPECT_EQ(payload_of<HatchContextData>(*data).pattern_lines.size(), 10000u);
}

TEST(DwgContextData, MTextColumnsByColumnType) {
    // `heights` is both the number of heights written to the record and the number expected back,
    // so a case with 0 leaves nothing in the stream for a decoder that tries to read some.
    struct Case {
        const char* name;
        std::int32_t type;
        std::int32_t count;
        bool auto_height;
        bool columns;
        std::size_t heights;
    };
    const Case cases[] = {
        {"type 0: no column data", 0, 3, false, false, 0}, {"type 1: no heights", 1, 3, false, true, 0},
        {"type 2, fixed heights", 2, 3, false, true, 3},   {"type 2, auto height", 2, 3, true, true, 0},
        {"type 2, negative count", 2, -2, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            s.main.bs(3).b(false);
            s.main.bl(5).bd3(1.0, 2.0, 0.0).bd3(1.0, 0.0, 0.0).bd(40.0).bd(41.0).bd(42.0).bd(43.0);
            s.main.bls(c.type);
            // Type 0 ends the column data at once: not even the count is stored. The other types
            // have the count, two reals and two flags, and heights follow only for type 2 without
            // automatic height.
            if (c.type != 0) {
                s.main.bls(c.count).bd(2.5).bd(0.5).b(c.auto_height).b(true);
                if (c.heights != 0)
                    for (std::size_t i = 0; i < c.heights; ++i)
                        s.main.bd(1.0 + static_cast<double>(i));
            }
            s.main.rl(MARKER);
            s.h(5, 0xB7);
        });
        const auto data =
            decode_context_data(f.streams(), "ACDB_MTEXTOBJECTCONTEXTDATA_CLASS", DwgFormatFamily::R2004);
        ASSERT_TRUE(data);
        const auto& m = payload_of<MTextContext>(*data);
        EXPECT_EQ(m.value_70, 5);
        EXPECT_EQ(m.value_43, 43.0);
        EXPECT_EQ(m.column_kind, c.type);
        ASSERT_EQ(m.columns.has_value(), c.columns);
        if (m.columns) {
            // The count is kept as stored, so -2 comes back as -2; it is the reading of heights
            // that treats it as none.
            EXPECT_EQ(m.columns->column_count, c.count);
            EXPECT_EQ(m.columns->value_44, 2.5);
            EXPECT_EQ(m.columns->flag_73, c.auto_height);
            EXPECT_TRUE(m.columns->flag_74);
            EXPECT_EQ(m.columns->column_heights.size(), c.heights);
        }
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        EXPECT_EQ(data->scale_handle, 0xB7u);
    }
}

TEST(DwgContextData, DimensionPointsByClass) {
    struct Case {
        const char* name;
        DimensionContextKind kind;
        int points;
        Point3 p11;
        Point3 p12;
        Point3 p13;
    };
    // a and b are the points stored in the record, in that order. o is a default point and stands
    // for a member that the class does not fill.
    const Point3 a{1.0, 2.0, 3.0};
    const Point3 b{4.0, 5.0, 6.0};
    const Point3 o{};
    // The classes differ in how many points they store and where those go. Most begin with
    // `point_11`, but the large radial one leaves it unset and puts its two points into `point_12`
    // and `point_13`.
    const Case cases[] = {
        {"ACDB_ALDIMOBJECTCONTEXTDATA_CLASS", DimensionContextKind::Aligned, 1, a, o, o},
        {"ACDB_ANGDIMOBJECTCONTEXTDATA_CLASS", DimensionContextKind::Angular, 1, a, o, o},
        {"ACDB_DMDIMOBJECTCONTEXTDATA_CLASS", DimensionContextKind::Diametric, 2, a, b, o},
        {"ACDB_RADIMOBJECTCONTEXTDATA_CLASS", DimensionContextKind::Radial, 1, a, o, o},
        {"ACDB_RADIMLGOBJECTCONTEXTDATA_CLASS", DimensionContextKind::RadialLarge, 2, o, a, b},
        {"ACDB_ORDDIMOBJECTCONTEXTDATA_CLASS", DimensionContextKind::Ordinate, 2, a, b, o},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            s.main.bs(0).b(false);
            s.main.rd2(7.0, 8.0).b(true).bd(1.5);
            // The flags alternate around the byte 9, so a decoder that is off by one bit gets
            // opposite flags and a wrong `value_280`.
            s.main.b(false).b(true).b(false).b(true).b(false).b(true).rc(9).b(true).b(false).b(true);
            s.main.bd3(a.x, a.y, a.z);
            if (c.points == 2) s.main.bd3(b.x, b.y, b.z);
            s.main.rl(MARKER);
            // The scale handle precedes the handle of the dimension's block; swapping the two
            // reads would exchange 0xB7 and 0x1A0.
            s.h(5, 0xB7).h(5, 0x1A0);
        });
        const auto data = decode_context_data(f.streams(), c.name, DwgFormatFamily::R2004);
        ASSERT_TRUE(data);
        const auto& d = payload_of<DimensionContext>(*data);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.point_10, (Point2{7.0, 8.0}));
        EXPECT_TRUE(d.flag_294);
        EXPECT_EQ(d.value_140, 1.5);
        EXPECT_EQ(d.value_280, 9);
        EXPECT_TRUE(d.flag_297);
        EXPECT_EQ(d.point_11, c.p11);
        EXPECT_EQ(d.point_12, c.p12);
        EXPECT_EQ(d.point_13, c.p13);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        EXPECT_EQ(data->scale_handle, 0xB7u);
        EXPECT_EQ(d.block_handle, 0x1A0u);
    }
}

TEST(DwgContextData, AttributeWithEmbeddedMText) {
    for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1027}) {
        SCOPED_TRACE(static_cast<int>(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.main.bs(1).b(false);
            // The closing flag says that an embedded MText follows. It is stored as an object of
            // its own inside this record, with its own reactors, dictionary and scale.
            s.main.bs(2).bd(0.5).rd2(1.0, 2.0).rd2(3.0, 4.0).b(true);
            // The 2 counts the reactors and the false flag means that an extension dictionary
            // exists. Both say how many handles of the embedded object must be passed over before
            // its scale. From AC1027 one more bit follows.
            s.main.bl(2).b(false);
            if (v >= DwgVersion::AC1027) s.main.b(true);
            // These are the embedded object's own common fields, 6 and true, and then the MText
            // layout starting with 7. The long 0 on the next line is the column type, so no column
            // data follows.
            s.main.bs(6).b(true).bl(7).bd3(1.0, 1.0, 0.0).bd3(1.0, 0.0, 0.0).bd(1.0).bd(2.0).bd(3.0).bd(4.0);
            s.main.bl(0);
            s.main.rl(MARKER);
            // The scale, then the embedded object's owner, two reactors, extension dictionary and scale.
            s.h(5, 0xB7).h(4, 0x200).h(4, 0x201).h(4, 0x202).h(3, 0x203).h(5, 0xC0);
        });
        const auto data = decode_context_data(f.streams(), "ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS",
                                              test::family_of(v));
        ASSERT_TRUE(data);
        const auto& a = payload_of<MTextAttributeContext>(*data);
        EXPECT_EQ(a.value_70, 2);
        EXPECT_EQ(a.alignment_point, (Point2{3.0, 4.0}));
        ASSERT_TRUE(a.embedded_mtext);
        EXPECT_EQ(a.embedded_mtext->value_70, 6);
        EXPECT_TRUE(a.embedded_mtext->flag_290);
        EXPECT_EQ(a.embedded_mtext->mtext.value_70, 7);
        EXPECT_EQ(a.embedded_mtext->mtext.value_43, 4.0);
        EXPECT_FALSE(a.embedded_mtext->mtext.columns);
        EXPECT_EQ(data->scale_handle, 0xB7u);
        // Owner, two reactors and the dictionary, four handles in all, stand between the two
        // scales. Skipping too few of them would give one of 0x200 to 0x203 here.
        EXPECT_EQ(a.embedded_mtext->scale_handle, 0xC0u);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

TEST(DwgContextData, FamilyNames) {
    // `family` is the answer to whether a name belongs to context data at all, `layout` whether
    // its fields can be decoded. A name may be in the family without a layout, but none here has a
    // layout without being in the family.
    struct Case {
        const char* name;
        bool family;
        bool layout;
    };
    const Case cases[] = {
        {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", true, true},
        {"ACDB_HATCHVIEWCONTEXTDATA_CLASS", true, true},
        {"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS", true, true},
        {"ACDB_FOOOBJECTCONTEXTDATA_CLASS", true, false},
        {"OBJECTCONTEXTDATA", true, false},
        {"ACDB_HATCHCONTEXTDATA_CLASS", false, false},
        {"acdb_leaderobjectcontextdata_class", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison respects case, so the last name is refused though its upper-case form is
        // accepted. A caller must bring the name to upper case first.
        EXPECT_EQ(is_context_data_class(c.name), c.family);
        // The record ends after the two common fields. The classes with a layout still return a
        // value, so running out of data is not reported as a missing result; an empty optional
        // means that the name has no layout.
        auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) { s.main.bs(0).b(false); });
        EXPECT_EQ(decode_context_data(f.streams(), c.name, DwgFormatFamily::R2004).has_value(), c.layout);
    }
}

// ---- The chain ----------------------------------------------------------------------------------

constexpr DwgVersion CHAIN_VERSION = DwgVersion::AC1018;

// One AC1018 object record of a class: own handle, no extended data, the owner, no reactors and
// no extension dictionary, then the fields `write` adds.
std::vector<std::uint8_t> class_record(std::uint16_t type, Handle own, Handle owner,
                                       const std::function<void(DwgStreamWriter&)>& write) {
    DwgRecordWriter rw(CHAIN_VERSION);
    DwgStreamWriter& s = rw.streams;
    s.main.h(0, own).bs(0);
    // The owner goes to the handle stream, ahead of the handles that `write` adds later, so a
    // class's own handles start at the second position there. The closing true on the next line
    // means that there is no extension dictionary.
    s.handles.h(4, owner);
    s.main.bl(0).b(true);
    write(s);
    return rw.build(type);
}

// `handle` and `type` must repeat the values that `bytes` was built with, because they become the
// catalog entry through which the record is found.
struct ChainRecord {
    Handle handle;
    std::uint16_t type;
    std::vector<std::uint8_t> bytes;
};

const std::unordered_map<std::uint16_t, std::string> CHAIN_CLASS_DXF_NAMES{
    {500, "MyApp_Thing"},
    {501, "idbuffer"},
    {502, "NPOCOLLECTION"},
    {503, "ACDBVIEWREP"},
    {504, "ACDBVIEWREPSECTIONDEFINITION"},
    {505, "ACDB_LEADEROBJECTCONTEXTDATA_CLASS"},
    {506, "ACDB_FOOOBJECTCONTEXTDATA_CLASS"},
    {507, "AcDb_AnnotScaleObjectContextData_Class"},
};
const std::unordered_map<std::uint16_t, std::string> CHAIN_CLASS_NAMES{
    {502, "AcDbImpNonPersistentObjectsCollection"},
};

DwgDocumentFragment chain_decode(const std::vector<ChainRecord>& records) {
    std::vector<std::uint8_t> section;
    std::vector<DwgRecordCatalogEntry> entries;
    for (const ChainRecord& r : records) {
        // The offset is the section's size before the record is appended, so this line has to come
        // before the insert. The first record is at 0 and the second at the length of the first.
        entries.push_back({r.handle, static_cast<std::int64_t>(section.size()), r.type, r.type});
        section.insert(section.end(), r.bytes.begin(), r.bytes.end());
    }
    const DwgObjectReader reader =
        dwg_object_reader_new(section, CHAIN_VERSION, {}, platform::TextEncoding::Windows1252).value();
    // The context holds plain pointers, so what they point to must outlive the decoding; `reader`
    // is a local and lasts until the return. The set of entity classes is empty, so no class
    // number used here is marked as an entity.
    static const DwgNameIndex names;
    static const std::unordered_set<std::uint16_t> entity_classes;
    DwgChunkContext context;
    context.reader = &reader;
    context.version = CHAIN_VERSION;
    context.names = &names;
    context.entity_class_numbers = &entity_classes;
    context.class_names = &CHAIN_CLASS_NAMES;
    context.class_dxf_names = &CHAIN_CLASS_DXF_NAMES;
    return dwg_decode_record_chunk(context, entries);
}

TEST(DwgClassObjectChain, RecordsBecomeTheObjectsOfTheirNames) {
    struct Case {
        const char* name;
        ChainRecord record;
        std::function<void(const DocObject&)> check;
    };
    // Class number 612 is missing from the name table on purpose: its record must come out under a
    // name made from the number.
    const Case cases[] = {
        {"a mixed-case name no reader takes keeps its stored name",
         {0x50, 500, class_record(500, 0x50, 0x0C, [](DwgStreamWriter& s) { s.main.bl(1); })},
         [](const DocObject& o) {
             const auto& u = std::get<Unknown>(o);
             EXPECT_EQ(u.type_name, "MyApp_Thing");
             EXPECT_TRUE(u.raw_bytes && !u.raw_bytes->empty());
         }},
        {"a class number without a class record",
         {0x51, 612, class_record(612, 0x51, 0x0C, [](DwgStreamWriter&) {})},
         [](const DocObject& o) { EXPECT_EQ(std::get<Unknown>(o).type_name, "DWG_OBJ_612"); }},
        {"a lower-case auxiliary name",
         {0x52, 501,
          class_record(501, 0x52, 0x0C,
                       [](DwgStreamWriter& s) {
                           s.main.rc(0).bl(1);
                           s.h(5, 0x99);
                       })},
         [](const DocObject& o) {
             const auto& i = std::get<IndexObject>(o);
             // An assertion in a lambda leaves only the lambda. The index is checked first so that
             // a wrong kind is reported as such and `std::get` below is not reached.
             ASSERT_EQ(i.kind.index(), 6u);
             EXPECT_EQ(i.common.handle, 0x52u);
             EXPECT_EQ(i.common.owner, 0x0Cu);
             EXPECT_EQ(std::get<IndexIdBuffer>(i.kind).ids, std::vector<Handle>{0x99});
         }},
        {"a captured class of another application",
         {0x53, 502,
          class_record(502, 0x53, 0x0C,
                       [](DwgStreamWriter& s) {
                           // 8 bits and 3 bits make the 11 counted. The last three, 101, are moved
                           // to the top of the second byte and filled up with zeros: 1010 0000 =
                           // 0xA0. The handle codes 4 and 5 come back as the texts "350" and
                           // "360".
                           s.main.rc(0xA5).bits(0x5, 3);
                           s.h(4, 0x60).h(5, 0x61);
                       })},
         [](const DocObject& o) {
             const auto& t = std::get<ThirdPartyObject>(o);
             EXPECT_EQ(t.name, "NPOCOLLECTION");
             EXPECT_EQ(t.class_name, "AcDbImpNonPersistentObjectsCollection");
             EXPECT_EQ(t.raw_bit_count, 11u);
             EXPECT_EQ(t.raw_data, (std::vector<std::uint8_t>{0xA5, 0xA0}));
             EXPECT_EQ(t.handle_values,
                       (std::vector<std::pair<Handle, std::string>>{{0x60, "350"}, {0x61, "360"}}));
         }},
        {"leader context data",
         {0x783, 505,
          class_record(505, 0x783, 0x782,
                       [](DwgStreamWriter& s) {
                           s.main.bs(3).b(false).bl(1).bd3(1.0, 2.0, 0.0);
                           s.main.bd3(1.0, 0.0, 0.0).b(false).bd3(0.0, 0.0, 0.0).bd3(0.0, 0.0, 0.0);
                           s.h(5, 0xB7);
                       })},
         [](const DocObject& o) {
             const auto& d = std::get<ObjectContextData>(o);
             EXPECT_EQ(d.common.owner, 0x782u);
             EXPECT_EQ(d.scale_handle, 0xB7u);
             EXPECT_EQ(std::get<LeaderContext>(*d.payload).vertices.size(), 1u);
         }},
        {"a mixed-case context name",
         {0x54, 507,
          class_record(507, 0x54, 0x0C,
                       [](DwgStreamWriter& s) {
                           // The class name is in mixed case in the table, which the context
                           // decoder itself does not accept, so this case shows that the chain
                           // copes with it before decoding.
                           s.main.bs(3).b(true);
                           s.h(5, 0xB8);
                       })},
         [](const DocObject& o) { EXPECT_EQ(std::get<ObjectContextData>(o).scale_handle, 0xB8u); }},
        {"a context name without a layout",
         {0x55, 506,
          class_record(506, 0x55, 0x0C,
                       [](DwgStreamWriter& s) {
                           s.main.bs(3).b(false);
                           s.h(5, 0xB9);
                       })},
         [](const DocObject& o) {
             EXPECT_EQ(std::get<Unknown>(o).type_name, "ACDB_FOOOBJECTCONTEXTDATA_CLASS");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgDocumentFragment fragment = chain_decode({c.record});
        EXPECT_TRUE(fragment.diagnostics.empty());
        ASSERT_EQ(fragment.objects.size(), 1u);
        EXPECT_EQ(fragment.objects[0].first, c.record.handle);
        // `std::get` in a check throws when the record became another kind of object. Catching
        // that here adds the index of the kind it did become to the message.
        ASSERT_NO_THROW(c.check(fragment.objects[0].second)) << "kind " << fragment.objects[0].second.index();
    }
}

TEST(DwgClassObjectChain, ContextScalesAreNotedUnlessZero) {
    const auto leader = [](Handle own, Handle scale) {
        return ChainRecord{own, 505, class_record(505, own, 0x0C, [=](DwgStreamWriter& s) {
                               s.main.bs(3).b(false).bl(0).bd3(0, 0, 0).b(false).bd3(0, 0, 0).bd3(0, 0, 0);
                               s.h(5, scale);
                           })};
    };
    // A class of the family without a layout. Its record has no fields beyond the common ones,
    // just one handle, and the scale is still noted from it.
    const auto unlisted = [](Handle own, Handle scale) {
        return ChainRecord{own, 506,
                           class_record(506, own, 0x0C, [=](DwgStreamWriter& s) { s.h(5, scale); })};
    };
    const DwgDocumentFragment fragment =
        chain_decode({leader(0x60, 0xB7), leader(0x61, 0), unlisted(0x62, 0xB8), unlisted(0x63, 0)});
    // The notes pair a record's own handle with its scale, in record order. The two records with a
    // null scale are left out of the notes but still become objects, hence four objects and two
    // pairs.
    EXPECT_EQ(fragment.context_data_scales,
              (std::vector<std::pair<Handle, Handle>>{{0x60, 0xB7}, {0x62, 0xB8}}));
    EXPECT_EQ(fragment.objects.size(), 4u);
}

// The named-class reader takes view representations and their section definitions first, so
// their side notes are written only for records it declines: none of these.
TEST(DwgClassObjectChain, ViewRepresentationsAndSectionDefinitionsAreNamedClassObjects) {
    const ChainRecord view_rep{0x70, 503, class_record(503, 0x70, 0x0C, [](DwgStreamWriter& s) {
                                   for (int i = 0; i < 15; ++i)
                                       s.h(5, 0x100 + i);
                                   for (int i = 0; i < 5; ++i)
                                       s.h(4, 0);
                               })};
    const auto definition = [](Handle own, Handle owner) {
        return ChainRecord{own, 504, class_record(504, own, owner, [](DwgStreamWriter&) {})};
    };
    // Two definitions share an owner, one has none and one has another, so the owners would give
    // something to note if these records reached the note-taking step.
    const DwgDocumentFragment fragment =
        chain_decode({view_rep, definition(0x71, 0x90), definition(0x72, 0x90), definition(0x73, 0),
                      definition(0x74, 0x91)});
    EXPECT_TRUE(fragment.view_representations.empty());
    EXPECT_TRUE(fragment.section_view_owners.empty());
    ASSERT_EQ(fragment.objects.size(), 5u);
    for (const auto& [handle, object] : fragment.objects)
        EXPECT_TRUE(std::holds_alternative<AuxiliaryObject>(object)) << std::hex << handle;
}

}  // namespace
}  // namespace cad
