// The table decoders: typed cell values, content formats and cell styles, the ACAD_TABLE record
// in its grid layout (up to R2007) and its content layout (from R2010), the TABLECONTENT body,
// and records that claim far more than they hold; a row per version branch.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/decoder_registry.h"
#include "core/dwg/object_reader/entities/acad_table.h"
#include "core/dwg/object_reader/entities/cell_values.h"
#include "core/dwg/object_reader/entities/table_content.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

// Reads one raw long from the main stream after a decode. The writers put MARKER last in the main
// stream, so a decoder that takes a bit too many or too few reads a shifted value here, even when
// the fields it returned look right.
void expect_marker(DwgStreamSet& set) {
    EXPECT_EQ(dwg_read_raw_long(set.main), MARKER) << "the decoder stopped elsewhere";
}

// CMC in the version's form (a colour number before AC1018).
void write_color(DwgStreamWriter& s, std::int16_t index) {
    // A record holds one of the two forms, chosen by the writer's own version, so callers need no
    // branch. The cast to sixteen bits keeps a negative index from spreading ones into the top
    // byte. Index 3 becomes the word 0xC3000003.
    if (s.version < DwgVersion::AC1018) {
        s.main.cmc_index(index);
    } else {
        s.main.cmc_word(0xC3000000u | static_cast<std::uint16_t>(index));
    }
}

// Gets the expected colour by writing it alone in a record and reading it back with the colour
// reader. Tests that compare with it therefore check which colour landed in which field, not how a
// colour is decoded.
EntityColor color_of(DwgVersion v, std::int16_t index) {
    auto f = record_frame(v, [&](DwgStreamWriter& s) { write_color(s, index); });
    return dwg_read_cmc_color(f.streams().main);
}

// ---- Cell values -------------------------------------------------------------------------------

struct ValueCase {
    const char* name;
    DwgVersion version;
    // Handed to decode_cell_value as its last argument. The two 0x201 rows show its effect: the
    // same raw type is a long with a payload when this is false, and an untyped value with no
    // payload when it is true.
    bool general_allowed;
    // Writes the value alone. The test loop adds the marker, so a row that wrote too much or too
    // little for its layout would fail there.
    std::function<void(DwgStreamWriter&)> write;
    std::function<void(const CellValue&)> check;
};

// The AC1015 and AC1018 rows hold the type and then its payload. From AC1021 a flags long comes
// first, and the payload is followed by the unit type, the format text and the value text. Rows
// that expect nothing to be read write nothing after the type, so the marker sits directly behind
// it.
const ValueCase VALUE_CASES[] = {
    {"AC1018 raw type 0x201 without the general type is a long", DwgVersion::AC1018, false,
     [](auto& s) { s.main.bl(0x201).bl(-7); },
     [](const CellValue& v) {
         // 0x201 is 0x200 plus 1. With the general type not allowed, the remaining 1 selects a
         // long, while raw_value_type keeps the stored number with both bits.
         EXPECT_EQ(v.value_type, CellValueType::Long);
         EXPECT_EQ(v.raw_value_type, 0x201u);
         EXPECT_EQ(v.number, -7.0);
     }},
    {"AC1018 raw type 0x201 with the general type reads nothing", DwgVersion::AC1018, true,
     [](auto& s) { s.main.bl(0x201); },
     [](const CellValue& v) {
         EXPECT_EQ(v.value_type, CellValueType::Untyped);
         EXPECT_EQ(v.raw_value_type, 0x201u);
         EXPECT_EQ(v.number, 0.0);
     }},
    {"AC1015 double", DwgVersion::AC1015, true, [](auto& s) { s.main.bl(2).bd(2.5); },
     [](const CellValue& v) {
         EXPECT_EQ(v.value_type, CellValueType::Double);
         EXPECT_EQ(v.number, 2.5);
     }},
    {"AC1018 text drops its terminator", DwgVersion::AC1018, true,
     [](auto& s) {
         // The first 4 is the string type and the second is the byte count, which includes the
         // closing zero: three letters and the terminator make four bytes.
         s.main.bl(4).bl(4).raw({0x61, 0x62, 0x63, 0x00});
     },
     [](const CellValue& v) {
         EXPECT_EQ(v.value_type, CellValueType::String);
         EXPECT_EQ(v.text, "abc");
     }},
    {"AC1021 text drops its two-byte terminator", DwgVersion::AC1021, true,
     [](auto& s) {
         // In order: flags 0, type 4, a size of 6 bytes, the payload and unit type 4. The size
         // counts bytes, not characters: two letters and the terminator at two bytes each give 6.
         s.main.bl(0).bl(4).bl(6).raw({0x61, 0x00, 0x62, 0x00, 0x00, 0x00}).bl(4);
         s.t("%.2f");
         s.t("ab!");
     },
     [](const CellValue& v) {
         EXPECT_EQ(v.text, "ab");
         EXPECT_EQ(v.unit_type, CellUnitType::Area);
         EXPECT_EQ(v.format_text, "%.2f");
         EXPECT_EQ(v.value_text, "ab!");
     }},
    {"AC1021 flags bit 0x01: no payload, then unit and texts", DwgVersion::AC1021, true,
     [](auto& s) {
         // Flags 1, type 2, then unit type 1 directly. No double is written between the type and
         // the unit, so a decoder that ignored the flag would take the unit's bits as the number.
         s.main.bl(1).bl(2).bl(1);
         s.t("f");
         s.t("v");
     },
     [](const CellValue& v) {
         EXPECT_EQ(v.flags, 1u);
         EXPECT_EQ(v.value_type, CellValueType::Double);
         EXPECT_EQ(v.number, 0.0);
         EXPECT_EQ(v.unit_type, CellUnitType::Distance);
         EXPECT_EQ(v.value_text, "v");
     }},
    {"AC1024 raw unit type 12 reads no value text", DwgVersion::AC1024, true,
     [](auto& s) {
         // Flags 0, a long of 9 and unit type 12, followed by one text instead of two. The raw
         // unit survives in raw_unit_type, while unit_type falls back to None.
         s.main.bl(0).bl(1).bl(9).bl(12);
         s.t("f");
     },
     [](const CellValue& v) {
         EXPECT_EQ(v.number, 9.0);
         EXPECT_EQ(v.raw_unit_type, 12u);
         EXPECT_EQ(v.unit_type, CellUnitType::None);
         EXPECT_EQ(v.value_text, "");
     }},
    {"a 2D point of size 0 reads no coordinates", DwgVersion::AC1015, true,
     [](auto& s) { s.main.bl(16).bl(0); },
     [](const CellValue& v) {
         EXPECT_EQ(v.value_type, CellValueType::Point2d);
         EXPECT_EQ(v.payload_size, 0u);
         EXPECT_EQ(v.point[0], 0.0);
     }},
    {"a 2D point of size 7 reads 16 bytes", DwgVersion::AC1015, true,
     [](auto& s) { s.main.bl(16).bl(7).rd(1.5).rd(-2.0); },
     [](const CellValue& v) {
         // The size is kept as stored, although two whole doubles were read. Together with the row
         // above, it shows that the size does not set how many bytes a point takes: 0 means none,
         // and 7 still means 16.
         EXPECT_EQ(v.payload_size, 7u);
         EXPECT_EQ(v.point, (std::array<double, 3>{1.5, -2.0, 0.0}));
     }},
    {"a 3D point", DwgVersion::AC1018, true, [](auto& s) { s.main.bl(32).bl(24).rd(1).rd(2).rd(3); },
     [](const CellValue& v) {
         EXPECT_EQ(v.point, (std::array<double, 3>{1, 2, 3}));
     }},
    {"a handle of 0 is present", DwgVersion::AC1018, true,
     [](auto& s) {
         // A handle has no size field before it. The optional tells a stored null handle from a
         // value without one, so the result must be a present 0 and not an empty optional.
         s.main.bl(64);
         s.h(5, 0);
     },
     [](const CellValue& v) { EXPECT_EQ(v.handle, std::optional<Handle>(0)); }},
    {"a date", DwgVersion::AC1018, true,
     [](auto& s) {
         // The 3 is the byte count. The bytes are kept as they are, with no terminator removed and
         // no conversion to a date.
         s.main.bl(8).bl(3).raw({7, 8, 9});
     },
     [](const CellValue& v) {
         EXPECT_EQ(v.value_type, CellValueType::Date);
         EXPECT_EQ(v.date_bytes, (std::vector<std::uint8_t>{7, 8, 9}));
     }},
    {"a type of two bits reads nothing", DwgVersion::AC1018, true, [](auto& s) { s.main.bl(3); },
     [](const CellValue& v) { EXPECT_EQ(v.value_type, CellValueType::Untyped); }},
};

// Each row gets a fresh record in its own version, with the format family derived from that
// version. The marker is read after the row's checks because it continues from where the decoder
// left the stream.
TEST(DwgCellValue, ReadsEachTypeInEachLayout) {
    for (const ValueCase& c : VALUE_CASES) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            c.write(s);
            s.main.rl(MARKER);
        });
        c.check(decode_cell_value(f.streams(), family_of(c.version), c.general_allowed));
        expect_marker(f.streams());
    }
}

TEST(DwgCellValue, TextPayloadReadsAtMost100000Bytes) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        // The record claims 250000 bytes but puts the marker after 100000. Reading the marker
        // correctly shows that the decoder stops at the limit and does not skip the other 150000
        // bytes.
        s.main.bl(4).bl(250000).raw(test::Bytes(100000, 'a')).rl(MARKER);
    });
    const CellValue v = decode_cell_value(f.streams(), DwgFormatFamily::R2004, true);
    // The full 100000 remain because the last byte read is a letter. One byte would go if it were
    // a terminating zero.
    EXPECT_EQ(v.text.size(), 100000u);
    expect_marker(f.streams());
}

TEST(DwgCellValue, ADateOf2To31BytesTakesOnlyWhatTheRecordHolds) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        // 0x80000000 is 2 to the power 31, which turns negative in a signed 32-bit integer. Only
        // 40 bytes follow it, so the count must be held back by the record's length before it is
        // used as a size.
        s.main.bl(8).bl(0x80000000u).raw(test::counting_bytes(0, 40));
    });
    const CellValue v = decode_cell_value(f.streams(), DwgFormatFamily::R2004, true);
    EXPECT_EQ(v.payload_size, 0x80000000u);
    // The 40 written bytes must all arrive, and up to 24 more are tolerated. What matters is that
    // the length follows the record and not the claimed size. There is no marker here, since the
    // payload would swallow it.
    EXPECT_GE(v.date_bytes.size(), 40u);
    EXPECT_LE(v.date_bytes.size(), 64u);
}

// ---- Content formats and cell styles -----------------------------------------------------------

void write_format(DwgStreamWriter& s, double text_height) {
    // Override flags, property flags, value type and unit type. Four different values make a swap
    // of neighbouring fields visible.
    s.main.bl(1).bl(2).bl(4).bl(8);
    s.t("%lu2");
    s.main.bd(0.5).bd(2.0).bl(5);
    // The colour is written in its word form whatever the version, unlike write_color. A format
    // decodes the same way in an AC1015 record as in a later one.
    s.main.cmc_word(0xC3000003u);
    s.h(5, 0x77);
    s.main.bd(text_height);
}

TEST(DwgContentFormat, ReadsItsFieldsInOrder) {
    auto f = record_frame(DwgVersion::AC1015, [](DwgStreamWriter& s) {
        write_format(s, 3.5);
        s.main.rl(MARKER);
    });
    const ContentFormat format = decode_content_format(f.streams());
    EXPECT_EQ(format.override_flags, 1u);
    EXPECT_EQ(format.property_flags, 2u);
    EXPECT_EQ(format.value_type, 4u);
    EXPECT_EQ(format.unit_type, 8u);
    EXPECT_EQ(format.format_text, "%lu2");
    EXPECT_EQ(format.rotation, 0.5);
    EXPECT_EQ(format.block_scale, 2.0);
    EXPECT_EQ(format.alignment, 5u);
    // The record is AC1015, yet the expected colour is taken from AC1018, because the format
    // stores the word form that color_of writes for that version.
    EXPECT_EQ(format.color, color_of(DwgVersion::AC1018, 3));
    EXPECT_EQ(format.text_style_handle, std::optional<Handle>(0x77));
    EXPECT_EQ(format.text_height, 3.5);
    expect_marker(f.streams());
}

// A style head: type, data flags 1, overrides, merge flags, background, layout flags, format and
// margin flags; the caller writes the margins and the borders.
void write_style_head(DwgStreamWriter& s, std::uint32_t type, std::uint32_t background_word,
                      std::uint16_t margin_flags) {
    // The data flags of 1 are what make the rest of the style present. With 0 there, the record
    // ends after these first two fields and decoding gives no style at all.
    s.main.bl(type).bs(1).bl(0x10).bl(0x20);
    s.main.cmc_word(background_word);
    s.main.bl(3);
    write_format(s, 0.25);
    // Bit 0x1 of the margin flags decides what the caller must write next: six doubles when it is
    // set, none otherwise. In both cases a long with the number of border entries has to follow,
    // even when it is 0.
    s.main.bs(margin_flags);
}

void write_border(DwgStreamWriter& s, std::uint32_t edge, std::int16_t weight) {
    s.main.bl(edge);
    // An entry for edge 0 has no body. Writing one would shift everything after it.
    if (edge == 0) return;
    s.main.bl(0x1).bl(2);
    s.main.cmc_word(0xC3000001u);
    // The weight is stored as its sixteen low bits in an unsigned long, so -2 is written as 65534.
    // The decoder has to turn those bits back into a signed number to arrive at ByBlock.
    s.main.bl(static_cast<std::uint16_t>(weight));
    s.h(5, 0x88);
    // Here 1 marks the border as invisible. The cell overrides of the grid layout store the
    // opposite sense, where 1 means visible.
    s.main.bl(1).bd(0.75);
}

struct StyleCase {
    const char* name;
    std::function<void(DwgStreamWriter&)> write;
    // Takes the optional itself, since a record without style data is a valid outcome and not a
    // failed decode.
    std::function<void(const std::optional<CellStyle>&)> check;
};

// Apart from the first row, each starts with write_style_head, adds margins if its flags ask for
// them, and ends with the border count and that many entries. The background word's top byte
// varies too: 0xC3 gives a fill and 0xC1 gives none.
const StyleCase STYLE_CASES[] = {
    {"data flags 0 read one BL and one BS and give no style", [](auto& s) { s.main.bl(7).bs(0); },
     [](const auto& style) { EXPECT_FALSE(style); }},
    {"style type 7 gives 1, margins flag 2 reads none",
     [](auto& s) {
         write_style_head(s, 7, 0xC1000000u, 2);
         s.main.bl(0);
     },
     [](const auto& style) {
         ASSERT_TRUE(style);
         EXPECT_EQ(style->style_type, 1);
         // Margin flags of 2 lack bit 0x1, so no margin is in the record and 0.06 is the style's
         // default. The flags themselves are still kept.
         EXPECT_EQ(style->horizontal_margin, 0.06);
         EXPECT_EQ(style->margin_override_flags, 2);
         EXPECT_EQ(style->property_override_flags, 0x10u);
         EXPECT_EQ(style->merge_flags, 0x20u);
         EXPECT_EQ(style->content_layout_flags, 3u);
         // The text height, format text and text style come from the content format nested in the
         // style, which the decoder copies into the style's own fields.
         EXPECT_EQ(style->text_height, 0.25);
         EXPECT_EQ(style->format_text, "%lu2");
         EXPECT_EQ(style->text_style_handle, std::optional<Handle>(0x77));
     }},
    {"style type 258 gives 2, margins flag 3 read all six in order",
     [](auto& s) {
         // 258 is 0x102, and the style type expected from it equals its low byte, 2.
         write_style_head(s, 258, 0xC3000005u, 3);
         // Six rising values show the order: vertical, horizontal, bottom and right margin, then
         // horizontal and vertical spacing. The closing 0 is the border count.
         s.main.bd(1).bd(2).bd(3).bd(4).bd(5).bd(6).bl(0);
     },
     [](const auto& style) {
         ASSERT_TRUE(style);
         EXPECT_EQ(style->style_type, 2);
         EXPECT_EQ(style->vertical_margin, 1.0);
         EXPECT_EQ(style->horizontal_margin, 2.0);
         EXPECT_EQ(style->bottom_margin, 3.0);
         EXPECT_EQ(style->right_margin, 4.0);
         EXPECT_EQ(style->horizontal_spacing, 5.0);
         EXPECT_EQ(style->vertical_spacing, 6.0);
         EXPECT_TRUE(style->background_fill);
     }},
    {"style type 3; a ByBlock background gives no fill",
     [](auto& s) {
         write_style_head(s, 3, 0xC1000000u, 0);
         s.main.bl(0);
     },
     [](const auto& style) {
         ASSERT_TRUE(style);
         EXPECT_EQ(style->style_type, 3);
         EXPECT_FALSE(style->background_fill);
     }},
    {"an entry of edges 3 is read whole and dropped; one of edge 0 reads only its edges",
     [](auto& s) {
         write_style_head(s, 1, 0xC1000000u, 0);
         // Both entries count towards the 2, although neither leaves a border. The value 3 joins
         // the bits of two edges, so its body must be consumed to keep the stream in step, but it
         // names no single border to fill.
         s.main.bl(2);
         write_border(s, 3, 30);
         write_border(s, 0, 0);
     },
     [](const auto& style) {
         ASSERT_TRUE(style);
         EXPECT_EQ(style->edge_flags, 0u);
         EXPECT_EQ(style->top_border, CellBorder{});
         EXPECT_TRUE(style->extra_borders.empty());
     }},
    {"two entries of edge 1: the second is the top border",
     [](auto& s) {
         write_style_head(s, 1, 0xC1000000u, 0);
         s.main.bl(2);
         write_border(s, 1, 30);
         write_border(s, 1, -2);
     },
     [](const auto& style) {
         ASSERT_TRUE(style);
         // The flags collect edge bits and do not count entries, so two entries for edge 1 still
         // give 1. The second weight, -2, has replaced the 30 of the first.
         EXPECT_EQ(style->edge_flags, 1u);
         EXPECT_EQ(style->top_border.line_weight, (LineWeight{LineWeightKind::ByBlock, -2}));
         EXPECT_EQ(style->top_border.border_type, 2);
         EXPECT_EQ(style->top_border.linetype_handle, std::optional<Handle>(0x88));
         EXPECT_TRUE(style->top_border.invisible);
         EXPECT_EQ(style->top_border.spacing, 0.75);
         EXPECT_EQ(style->right_border, CellBorder{});
     }},
    {"an entry of edge 16 is an extra border",
     [](auto& s) {
         write_style_head(s, 1, 0xC1000000u, 0);
         s.main.bl(2);
         write_border(s, 16, 30);
         write_border(s, 8, 13);
     },
     [](const auto& style) {
         ASSERT_TRUE(style);
         // 16 and 8 combined. Edge 8 is the left border and has a field of its own, while 16 has
         // none and is stored in extra_borders next to its edge value.
         EXPECT_EQ(style->edge_flags, 24u);
         ASSERT_EQ(style->extra_borders.size(), 1u);
         EXPECT_EQ(style->extra_borders[0].first, 16u);
         EXPECT_EQ(style->extra_borders[0].second.line_weight, (LineWeight{LineWeightKind::Value, 30}));
         EXPECT_EQ(style->top_border, CellBorder{});
         EXPECT_EQ(style->left_border.line_weight, (LineWeight{LineWeightKind::Value, 13}));
     }},
};

TEST(DwgTableCellStyle, ReadsAndBuildsTheStyle) {
    // The style decoder is given no version, so the same bits must produce the same style in both
    // records.
    for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1024}) {
        for (const StyleCase& c : STYLE_CASES) {
            SCOPED_TRACE(c.name);
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                c.write(s);
                s.main.rl(MARKER);
            });
            c.check(decode_table_content_cell_style(f.streams()));
            expect_marker(f.streams());
        }
    }
}

// ---- ACAD_TABLE, the grid layout ---------------------------------------------------------------

// The block-reference part: insertion (10, 20, 0), unit scale, no rotation, normal +Z, block 0x4F3.
void write_insert_part(DwgStreamWriter& s) {
    s.main.bd3(10, 20, 0);
    // From AC1015 a two-bit code stands for the scale, and the code 3 means 1 on every axis with
    // no numbers after it. Earlier records spell out three doubles.
    if (s.version >= DwgVersion::AC1015) {
        s.main.bb(3);
    } else {
        s.main.bd(1).bd(1).bd(1);
    }
    s.main.bd(0).bd3(0, 0, 1).b(false);
    s.h(5, 0x4F3);
}

// The grid header of `rows` × `columns`: value flags 22, direction +X, widths 63.5, heights 9,
// style 0x29B.
void write_grid_head(DwgStreamWriter& s, std::uint32_t rows, std::uint32_t columns) {
    write_insert_part(s);
    // The column count is written before the row count, the reverse of this function's parameters.
    // All widths then come before all heights, so a swapped pair of counts would misplace the
    // sizes when they differ.
    s.main.bs(22).bd3(1, 0, 0).bl(columns).bl(rows);
    for (std::uint32_t c = 0; c < columns; ++c)
        s.main.bd(63.5);
    for (std::uint32_t r = 0; r < rows; ++r)
        s.main.bd(9.0);
    s.h(5, 0x29B);
}

void write_cell_head(DwgStreamWriter& s, std::int16_t type, Handle handle) {
    // Type, flags byte, merged bit, another bit, merged width 2, another long and a rotation of
    // 0.5. The handle that follows decides what a type 1 cell holds before AC1021: with 0 an
    // inline text comes next, otherwise nothing does.
    s.main.bss(type).rc(0x20).b(true).b(false).bl(2).bl(1).bd(0.5);
    s.h(5, handle);
}

// An AC1021 cell's tail: no override, prefix 7 and a long value `n`.
void write_value_tail(DwgStreamWriter& s, std::int32_t n) {
    // The override bit is present in each version of the grid layout, but the prefix and the typed
    // value exist only in AC1021. For earlier versions the cell ends with this bit, and `n` goes
    // unused.
    s.main.b(false);
    if (s.version != DwgVersion::AC1021) return;
    s.main.bl(7);
    s.main.bl(0).bl(1).bls(n).bl(0);
    s.t("");
    s.t("");
}

// No table overrides and none of the three border groups.
void write_no_table_overrides(DwgStreamWriter& s) {
    // In order: table overrides, border colours, border line weights, border visibility. The
    // decoder reads these bits after the last cell even when nothing is overridden, so they cannot
    // be left out.
    s.main.b(false).b(false).b(false).b(false);
}

// Takes the frame by reference because decoding moves its streams, which expect_marker reads
// afterwards. On failure it records the error and returns an empty table, so the caller's checks
// fail without touching an empty optional.
DecodedTable decode_table(test::RecordFrame& f, DwgVersion v) {
    auto decoded = decode_acad_table(f.streams(), family_of(v), v);
    EXPECT_TRUE(decoded);
    return decoded ? std::move(*decoded) : DecodedTable{};
}

// The stored type 3 cell, the text cell with a handle and the text cell without one.
TEST(DwgAcadTable, CellGridByVersion) {
    struct Case {
        DwgVersion version;
        // How many contents each of the three cells must end up with. Before AC1021 a content
        // arises only from an inline text, so just the last cell has one. In AC1021 the value in
        // the tail gives one to each.
        std::size_t contents[3];
    };
    const Case cases[] = {
        {DwgVersion::AC1014, {0, 0, 1}},
        {DwgVersion::AC1015, {0, 0, 1}},
        {DwgVersion::AC1018, {0, 0, 1}},
        {DwgVersion::AC1021, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            write_grid_head(s, 1, 3);
            write_cell_head(s, 3, 0);
            write_value_tail(s, 30);
            write_cell_head(s, 1, 0x50);
            write_value_tail(s, 31);
            write_cell_head(s, 1, 0);
            // The head's handle is 0 and the type is 1, so these versions store the text here,
            // ahead of the override bit. AC1021 carries its content in the value tail instead.
            if (c.version <= DwgVersion::AC1018) s.t("abc");
            write_value_tail(s, 32);
            write_no_table_overrides(s);
            s.main.rl(MARKER);
        });
        const DecodedTable t = decode_table(f, c.version);
        expect_marker(f.streams());
        EXPECT_EQ(t.insert.insertion, (Point3{10, 20, 0}));
        EXPECT_EQ(t.insert.block_header, 0x4F3u);
        EXPECT_EQ(t.table_value_flags, 22);
        EXPECT_EQ(t.table_style, 0x29Bu);
        ASSERT_EQ(t.columns.size(), 3u);
        EXPECT_EQ(t.columns[2].width, 63.5);
        ASSERT_EQ(t.rows.size(), 1u);
        ASSERT_EQ(t.rows[0].cells.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const TableCell& cell = t.rows[0].cells[i];
            // The first cell was stored as type 3 and is reported as 1, like the two text cells
            // beside it.
            EXPECT_EQ(cell.cell_type, 1);
            EXPECT_EQ(cell.cell_flags, 0x20);
            EXPECT_TRUE(cell.merged);
            EXPECT_EQ(cell.merged_width, 2u);
            EXPECT_EQ(cell.rotation, 0.5);
            ASSERT_EQ(cell.contents.size(), c.contents[i]);
            if (c.version == DwgVersion::AC1021) {
                EXPECT_EQ(cell.value_prefix, 7u);
                EXPECT_EQ(cell.contents.back().content_type, CellContentType::Value);
                // The tails held 30, 31 and 32, so each value can be traced to its cell and a slip
                // of one cell would show.
                EXPECT_EQ(cell.contents.back().value.number, 30.0 + static_cast<double>(i));
            }
        }
        EXPECT_EQ(t.rows[0].cells[1].cell_handle, std::optional<Handle>(0x50));
        if (c.version <= DwgVersion::AC1018) {
            // The inline text has no type field in the record. The decoder builds the whole value
            // itself: String with raw type 4, and the same words in both text and value_text.
            const CellValue& text = t.rows[0].cells[2].contents[0].value;
            EXPECT_EQ(text.text, "abc");
            EXPECT_EQ(text.value_text, "abc");
            EXPECT_EQ(text.value_type, CellValueType::String);
            EXPECT_EQ(text.raw_value_type, 4u);
        }
        // The name and the trailer are stored in the content layout alone, so they keep their
        // defaults in a grid record.
        EXPECT_TRUE(t.name.empty());
        EXPECT_EQ(t.trailer_short, 0);
    }
}

TEST(DwgAcadTable, BlockCellHoldsItsAttributesBeforeTheValue) {
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1021}) {
        SCOPED_TRACE(static_cast<int>(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            write_grid_head(s, 1, 1);
            write_cell_head(s, 2, 0x66);
            // Block scale, a bit saying that attributes follow, and their count. Each attribute is
            // then a handle, a signed index and a text, and the cell's usual tail comes after the
            // last one.
            s.main.bd(0.5).b(true).bs(2);
            s.h(5, 0x70);
            s.main.bs(0);
            s.t("A");
            s.h(5, 0x71);
            s.main.bss(-1);
            s.t("B");
            write_value_tail(s, 5);
            write_no_table_overrides(s);
            s.main.rl(MARKER);
        });
        const DecodedTable t = decode_table(f, v);
        expect_marker(f.streams());
        const TableCell& cell = t.rows.at(0).cells.at(0);
        EXPECT_EQ(cell.cell_type, 2);
        // The stored scale belongs to the cell. The block content made from it keeps its own
        // default of 1.0, so the two must not be mixed up when a scale is applied.
        EXPECT_EQ(cell.block_scale, 0.5);
        // The block is the first content in both versions. AC1021 adds the value from the tail as
        // a second one.
        ASSERT_EQ(cell.contents.size(), v == DwgVersion::AC1021 ? 2u : 1u);
        const CellContent& block = cell.contents[0];
        EXPECT_EQ(block.content_type, CellContentType::Block);
        // The block's handle is the one from the cell head, since a type 2 cell stores no other
        // for it.
        EXPECT_EQ(block.block_handle, std::optional<Handle>(0x66));
        EXPECT_EQ(block.block_scale, 1.0);
        ASSERT_EQ(block.attributes.size(), 2u);
        EXPECT_EQ(block.attributes[0], (CellAttribute{"A", 0x70, 0}));
        EXPECT_EQ(block.attributes[1], (CellAttribute{"B", 0x71, -1}));
    }
}

// The override ladder of a cell: each field under its bit, in the table's order, each border's
// colour before its line weight and visibility.
TEST(DwgAcadTable, CellOverrideLadder) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::function<void(DwgStreamWriter&)> write;
        // Receives the version as well, because the expected colours depend on the form in which
        // the record stored them.
        std::function<void(const CellStyle&, DwgVersion)> check;
    };
    const Case cases[] = {
        {"every bit", 0x3FFF,
         [](DwgStreamWriter& s) {
             // The fields follow in a fixed order: alignment, fill-none bit, background colour,
             // content colour, text style, height, then the top, right, bottom and left borders.
             // That is six fields and two gated groups for each of four borders, which accounts
             // for the fourteen bits of 0x3FFF. The colours 1 to 6 tell the groups apart.
             s.main.bss(-2).b(false);
             write_color(s, 1);
             write_color(s, 2);
             s.h(5, 0x60);
             s.main.bd(2.5);
             write_color(s, 3);
             s.main.bss(13).bs(1);
             write_color(s, 4);
             s.main.bss(-1).bs(0);
             write_color(s, 5);
             s.main.bss(-2).bs(1);
             write_color(s, 6);
             s.main.bss(-3).bs(1);
         },
         [](const CellStyle& st, DwgVersion v) {
             EXPECT_EQ(st.property_override_flags, 0x3FFFu);
             // The alignment is a signed short widened to 32 bits, so -2 becomes 0xFFFFFFFE and
             // not 0xFFFE.
             EXPECT_EQ(st.alignment, 0xFFFFFFFEu);
             // The record says whether the fill is none, while the style says whether there is a
             // fill, so the stored false turns into true.
             EXPECT_TRUE(st.background_fill);
             EXPECT_EQ(st.background_color, color_of(v, 1));
             EXPECT_EQ(st.content_color, color_of(v, 2));
             EXPECT_EQ(st.text_style_handle, std::optional<Handle>(0x60));
             EXPECT_EQ(st.text_height, 2.5);
             EXPECT_EQ(st.top_border.color, color_of(v, 3));
             EXPECT_EQ(st.top_border.line_weight, (LineWeight{LineWeightKind::Value, 13}));
             // The visibility short is inverted in the same way: 1 means visible, and the right
             // border's 0 makes it invisible.
             EXPECT_FALSE(st.top_border.invisible);
             EXPECT_EQ(st.right_border.color, color_of(v, 4));
             EXPECT_EQ(st.right_border.line_weight, (LineWeight{LineWeightKind::ByLayer, -1}));
             EXPECT_TRUE(st.right_border.invisible);
             EXPECT_EQ(st.bottom_border.color, color_of(v, 5));
             EXPECT_EQ(st.bottom_border.line_weight, (LineWeight{LineWeightKind::ByBlock, -2}));
             EXPECT_EQ(st.left_border.color, color_of(v, 6));
             EXPECT_EQ(st.left_border.line_weight, (LineWeight{LineWeightKind::Default, -3}));
             EXPECT_FALSE(st.left_border.invisible);
         }},
        {"0x400 reads a colourless top border", 0x400, [](DwgStreamWriter& s) { s.main.bss(25).bs(0); },
         [](const CellStyle& st, DwgVersion) {
             // Bit 0x400 covers the weight and the visibility together but not the colour, which
             // has its own bit. With that bit clear, nothing is read for the colour and it stays
             // ByBlock.
             EXPECT_EQ(st.top_border.color, EntityColor::by_block());
             EXPECT_EQ(st.top_border.line_weight, (LineWeight{LineWeightKind::Value, 25}));
             EXPECT_TRUE(st.top_border.invisible);
         }},
        {"0x02 with fill none set", 0x02, [](DwgStreamWriter& s) { s.main.b(true); },
         [](const CellStyle& st, DwgVersion) {
             // Comparing with a whole default style shows that this bit changed nothing except the
             // recorded flags.
             CellStyle expected;
             expected.property_override_flags = 0x02;
             EXPECT_EQ(st, expected);
         }},
        {"bits 0x4000 and above gate nothing", 0x3C000, [](DwgStreamWriter&) {},
         [](const CellStyle& st, DwgVersion) { EXPECT_EQ(st.property_override_flags, 0x3C000u); }},
    };
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1018, DwgVersion::AC1021}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(v)));
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                write_grid_head(s, 1, 1);
                write_cell_head(s, 3, 0);
                // The override bit, the flags and the byte of virtual edges. The byte is read
                // before the gated fields and whatever the flags are, so it is also there for the
                // row whose flags select nothing.
                s.main.b(true).bl(c.flags).rc(0x0F);
                c.write(s);
                // Prefix, value flags, a long of 0, unit and two empty texts. In AC1021 the value
                // comes after the override fields, so an error in the ladder would spoil it as
                // well as the marker.
                if (v == DwgVersion::AC1021) {
                    s.main.bl(0).bl(0).bl(1).bl(0).bl(0);
                    s.t("");
                    s.t("");
                }
                write_no_table_overrides(s);
                s.main.rl(MARKER);
            });
            const DecodedTable t = decode_table(f, v);
            expect_marker(f.streams());
            const TableCell& cell = t.rows.at(0).cells.at(0);
            EXPECT_EQ(cell.virtual_edge_flags, 0x0F);
            ASSERT_TRUE(cell.override_style);
            c.check(*cell.override_style, v);
        }
    }
}

TEST(DwgAcadTable, TableAndBorderOverrides) {
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1021}) {
        SCOPED_TRACE(static_cast<int>(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            // A grid with no rows or columns brings the overrides directly behind the style
            // handle.
            write_grid_head(s, 0, 0);
            // 0x0123 has four bits set, and four fields follow: title suppressed, header
            // suppressed, one row colour and one row fill-none bit. The flow direction has no bit
            // here, so its optional must stay empty.
            s.main.b(true).bl(0x0123).b(true).b(false);
            write_color(s, 4);
            s.main.b(true);
            s.main.b(true).bl(0x5);
            write_color(s, 1);
            write_color(s, 2);
            s.main.b(true).bl(0x3).bss(-1).bss(30);
            // 0x40005 has three bits set but only two entries follow, because bit 0x40000 selects
            // no border. Counting set bits instead of testing known ones would read one entry too
            // many and miss the marker.
            s.main.b(true).bl(0x40005).bs(0).bs(1);
            s.main.rl(MARKER);
        });
        const DecodedTable t = decode_table(f, v);
        expect_marker(f.streams());
        ASSERT_TRUE(t.overrides);
        EXPECT_EQ(t.overrides->override_flags, 0x0123u);
        EXPECT_EQ(t.overrides->title_suppressed, std::optional<bool>(true));
        EXPECT_EQ(t.overrides->header_suppressed, std::optional<bool>(false));
        EXPECT_FALSE(t.overrides->flow_direction);
        EXPECT_EQ(t.overrides->row_colors, std::vector<EntityColor>{color_of(v, 4)});
        EXPECT_EQ(t.overrides->row_fill_none, std::vector<bool>{true});
        ASSERT_TRUE(t.border_color_overrides);
        EXPECT_EQ(t.border_color_overrides->entries.size(), 2u);
        ASSERT_TRUE(t.border_line_weight_overrides);
        EXPECT_EQ(t.border_line_weight_overrides->entries,
                  (std::vector<BorderOverrides::Entry>{LineWeight{LineWeightKind::ByLayer, -1},
                                                       LineWeight{LineWeightKind::Value, 30}}));
        ASSERT_TRUE(t.border_visibility_overrides);
        EXPECT_EQ(t.border_visibility_overrides->flags, 0x40005u);
        // At table level the stored shorts are kept in their own sense, 0 as false and 1 as true,
        // without the inversion used for a cell's invisible field.
        EXPECT_EQ(t.border_visibility_overrides->entries, (std::vector<BorderOverrides::Entry>{false, true}));

        // The arm keeps the groups and says which are present.
        auto g = record_frame(v, [&](DwgStreamWriter& s) {
            write_grid_head(s, 0, 0);
            // Only the last group is present, so each has_ flag must follow its own group and not
            // the mere existence of overrides.
            s.main.b(false).b(false).b(false).b(true).bl(0x40005).bs(0).bs(1);
        });
        // The arm takes the family and the version from the context, and both have to match the
        // record, since they select the layout to read.
        DwgEntityArmContext context;
        context.family = family_of(v);
        context.version = v;
        auto entity = dwg_acad_table_arm(g.streams(), EntityCommon{}, context);
        ASSERT_TRUE(entity);
        const auto& table = std::get<Table>(*entity);
        EXPECT_FALSE(table.details->has_overrides);
        EXPECT_FALSE(table.details->has_border_color_overrides);
        EXPECT_TRUE(table.details->has_border_visibility_overrides);
        EXPECT_TRUE(table.rows.empty());
        EXPECT_EQ(table.details->trailer_short, 0);
        EXPECT_EQ(table.details->block_record_handle, std::optional<Handle>(0x4F3));
    }
}

// ---- ACAD_TABLE, the content layout ------------------------------------------------------------

// A content cell holding one content: a long value `n`.
void write_content_cell(DwgStreamWriter& s, std::int32_t n) {
    // Cell flags, tooltip, two zero longs and the linked-data value, which at 0 adds no link
    // fields. After that come the content count and the content type, where 1 stands for a value.
    s.main.bl(0);
    s.t("");
    s.main.bl(0).bl(0).bl(0);
    s.main.bl(1).bl(1);
    // The value follows the same split as the cell values above: flags, unit and two texts
    // surround it from AC1021, while before that it is just a type and a number.
    if (s.version >= DwgVersion::AC1021) {
        s.main.bl(0).bl(1).bls(n).bl(0);
        s.t("");
        s.t("");
    } else {
        s.main.bl(1).bls(n);
    }
    // No attributes and no format for the content.
    s.main.bl(0).bs(0);
    // The cell's own ending: a style with data flags 0, which means no style, then style id 0 and
    // a geometry value of 0, after which no geometry follows.
    s.main.bl(0).bs(0).bl(0).bl(0);
}

// Table content of one column of width 63.5 and one row of height 11 holding one cell.
void write_small_content(DwgStreamWriter& s) {
    s.t("Table");
    s.t("desc");
    s.main.bl(1);
    s.t("");
    s.main.bl(0).bl(0).bl(0).bs(0).bl(0).bd(63.5);
    s.main.bl(1).bl(1);
    write_content_cell(s, 42);
    // The row's tail stands after its cells and ends with the height, whereas a column stores its
    // width before any cell. The table's own ending comes next: no field handles, no style, no
    // merged ranges and the table style handle.
    s.main.bl(0).bl(0).bl(0).bs(0).bl(0).bd(11.0);
    s.main.bl(0).bl(0).bs(0).bl(0);
    s.h(5, 0x29B);
}

TEST(DwgAcadTable, ContentLayoutPrefixFlagByVersion) {
    struct Case {
        DwgVersion version;
        // Compared as a full number, so the AC1027 value 0x1234 proves that the long is kept whole
        // and not reduced to true or false.
        std::uint32_t prefix_flag;
    };
    for (const Case c :
         {Case{DwgVersion::AC1024, 1}, Case{DwgVersion::AC1027, 0x1234}, Case{DwgVersion::AC1032, 9}}) {
        SCOPED_TRACE(static_cast<int>(c.version));
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            write_insert_part(s);
            s.main.rc(0x55);
            s.h(5, 0x99);
            s.main.bl(77);
            // The flag is a single bit in AC1024 and a long in the later versions. Reading the
            // wrong form would misplace everything after it, beginning with the name.
            if (c.version == DwgVersion::AC1024) {
                s.main.b(true);
            } else {
                s.main.bl(c.prefix_flag);
            }
            write_small_content(s);
            s.main.bs(38).bd3(0, 1, 0);
            // The leading 1 says that break data follows: flags 3, flow direction 0x104, spacing
            // 2, two further longs, and one height entry made of a point, a height of 50 and flags
            // 6.
            s.main.bl(1).bl(3).bl(0x104).bd(2.0).bl(0).bl(0).bl(1).bd3(1, 2, 3).bd(50).bl(6);
            // One row range, holding a point, a first row of 0 and a last row of 19. It has its
            // own count and does not belong to the break data before it.
            s.main.bl(1).bd3(4, 5, 6).bl(0).bl(19);
            s.main.rl(MARKER);
        });
        const DecodedTable t = decode_table(f, c.version);
        expect_marker(f.streams());
        EXPECT_EQ(t.prefix_byte, 0x55);
        EXPECT_EQ(t.prefix_handle, 0x99u);
        EXPECT_EQ(t.prefix_long, 77u);
        EXPECT_EQ(t.prefix_flag, c.prefix_flag);
        EXPECT_EQ(t.name, "Table");
        EXPECT_EQ(t.description, "desc");
        EXPECT_EQ(t.table_style, 0x29Bu);
        ASSERT_EQ(t.rows.size(), 1u);
        EXPECT_EQ(t.rows[0].height, 11.0);
        ASSERT_EQ(t.rows[0].cells.size(), 1u);
        EXPECT_EQ(t.rows[0].cells[0].contents.at(0).value.number, 42.0);
        EXPECT_EQ(t.trailer_short, 38);
        EXPECT_EQ(t.horizontal_direction, (Vector3{0, 1, 0}));
        EXPECT_EQ(t.break_flags, 3u);
        // The raw number stays in the table and is translated on request. 0x104 gives 4, while the
        // test below has 3 giving 1 and 2 staying 2.
        EXPECT_EQ(dwg_table_break_flow_direction(t.break_flow_direction), 4);
        EXPECT_EQ(t.break_spacing, 2.0);
        ASSERT_EQ(t.break_heights.size(), 1u);
        EXPECT_EQ(t.break_heights[0].height, 50.0);
        EXPECT_EQ(t.break_heights[0].flags, 6u);
        ASSERT_EQ(t.break_row_ranges.size(), 1u);
        EXPECT_EQ(t.break_row_ranges[0].last_row, 19u);
        // Overrides and value flags exist in the grid layout alone and keep their defaults here.
        EXPECT_FALSE(t.overrides);
        EXPECT_EQ(t.table_value_flags, 0);
    }
}

TEST(DwgAcadTable, BreakDataOnlyForTheValueOne) {
    auto f = record_frame(DwgVersion::AC1027, [&](DwgStreamWriter& s) {
        write_insert_part(s);
        s.main.rc(0);
        s.h(5, 0);
        s.main.bl(0).bl(0);
        write_small_content(s);
        // The 2 stands where a 1 would announce break data, so it must not be treated as a plain
        // yes. The 0 after it is the count of row ranges, which is read whether or not break data
        // was present.
        s.main.bs(38).bd3(1, 0, 0).bl(2).bl(0);
        s.main.rl(MARKER);
    });
    const DecodedTable t = decode_table(f, DwgVersion::AC1027);
    expect_marker(f.streams());
    EXPECT_EQ(t.break_flags, 0u);
    EXPECT_TRUE(t.break_row_ranges.empty());
    EXPECT_EQ(dwg_table_break_flow_direction(3), 1);
    EXPECT_EQ(dwg_table_break_flow_direction(2), 2);
}

// ---- TABLECONTENT ------------------------------------------------------------------------------

TEST(DwgTableContent, CellsContentsAndGeometry) {
    for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1021, DwgVersion::AC1024}) {
        SCOPED_TRACE(static_cast<int>(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.t("N");
            s.t("D");
            // No columns, yet one row with two cells: a row states its own cell count, and the
            // decoder must not limit it to the number of columns.
            s.main.bl(0);
            s.main.bl(1).bl(2);
            // Cell 1: linked-data value 2, a type-3 content with one attribute and no format, three
            // geometry entries.
            s.main.bl(5);
            s.t("tip");
            s.main.bl(0).bl(0).bl(2);
            s.main.bl(1).bl(3).bl(1);
            s.h(5, 0x44);
            s.t("attr");
            s.main.bl(2).bs(0);
            // An empty style, style id 4, a nonzero value that announces geometry, geometry flags
            // 8, two doubles and then a handle. The entry count comes after the handle.
            s.main.bl(0).bs(0).bl(4).bl(5).bl(8).bd(1).bd(2);
            s.h(5, 0x45);
            s.main.bl(3);
            for (int g = 0; g < 3; ++g) {
                for (int k = 0; k < 10; ++k)
                    s.main.bd(g * 10 + k);
                s.main.bl(g);
            }
            // Cell 2: linked data, a block content with a format.
            s.main.bl(0);
            s.t("");
            // A linked-data value of 1 brings a link handle and three longs, the last of which is
            // kept as linked_extra. Cell 1 stored a 2 in the same place and has none of these, so
            // the value is not a simple flag.
            s.main.bl(0).bl(0).bl(1);
            s.h(5, 0x46);
            s.main.bl(2).bl(3).bl(4);
            // One content of type 4, a block, which is followed by its handle. The type 3 content
            // of cell 1 has no payload and is reported as None.
            s.main.bl(1).bl(4);
            s.h(5, 0x47);
            s.main.bl(0).bs(1);
            write_format(s, 0.5);
            s.main.bl(0).bs(0).bl(0).bl(0);
            // Row tail, field handles, no table style, a merged range, the style.
            s.main.bl(0).bl(0).bl(0).bs(0).bl(0).bd(9.0);
            s.main.bl(1);
            s.h(5, 0x48);
            s.main.bl(0).bs(0);
            // One range from -1 to 2 and from -7 to 4. The negative starts are raised to 0, so the
            // result is 0, 2, 0, 4.
            s.main.bl(1).bls(-1).bl(2).bls(-7).bl(4);
            s.h(5, 0x29B);
            s.main.rl(MARKER);
        });
        auto decoded = decode_table_content(f.streams(), family_of(v));
        ASSERT_TRUE(decoded);
        expect_marker(f.streams());
        const DecodedTableContent& c = *decoded;
        EXPECT_EQ(c.name, "N");
        ASSERT_EQ(c.rows.size(), 1u);
        ASSERT_EQ(c.rows[0].cells.size(), 2u);
        const TableCell& a = c.rows[0].cells[0];
        EXPECT_EQ(a.flags, 5u);
        EXPECT_EQ(a.tooltip, "tip");
        EXPECT_FALSE(a.has_linked_data);
        ASSERT_EQ(a.contents.size(), 1u);
        EXPECT_EQ(a.contents[0].content_type, CellContentType::None);
        EXPECT_EQ(a.contents[0].attributes, (std::vector<CellAttribute>{{"attr", 0x44, 2}}));
        // This content had no format in the record, so its text height, scale and colour are the
        // defaults. The second cell has a format and takes 0.5 from it.
        EXPECT_EQ(a.contents[0].text_height, 0.18);
        EXPECT_EQ(a.contents[0].block_scale, 1.0);
        EXPECT_EQ(a.contents[0].color, EntityColor::by_block());
        EXPECT_EQ(a.style_id, 4u);
        EXPECT_EQ(a.geometry_flags, 8u);
        EXPECT_EQ(a.geometry_handle, std::optional<Handle>(0x45));
        EXPECT_EQ(a.geometry_count, 3u);
        ASSERT_EQ(a.geometry.size(), 3u);
        // Geometry is stored per cell, but the decoder also hands the first entry to the cell's
        // single content and to first_geometry. All three entries stay in the cell's list.
        ASSERT_TRUE(a.contents[0].geometry);
        EXPECT_EQ(*a.contents[0].geometry, a.geometry[0]);
        ASSERT_TRUE(a.first_geometry);
        EXPECT_EQ(*a.first_geometry, a.geometry[0]);
        EXPECT_EQ(a.geometry[2].values[9], 29.0);
        EXPECT_EQ(a.geometry[2].flags, 2u);
        const TableCell& b = c.rows[0].cells[1];
        EXPECT_TRUE(b.has_linked_data);
        EXPECT_EQ(b.data_link_handle, std::optional<Handle>(0x46));
        EXPECT_EQ(b.linked_extra, 4u);
        ASSERT_EQ(b.contents.size(), 1u);
        EXPECT_EQ(b.contents[0].content_type, CellContentType::Block);
        EXPECT_EQ(b.contents[0].block_handle, std::optional<Handle>(0x47));
        EXPECT_EQ(b.contents[0].text_height, 0.5);
        EXPECT_EQ(b.contents[0].format_text, "%lu2");
        EXPECT_EQ(c.field_handles, std::vector<Handle>{0x48});
        EXPECT_FALSE(c.table_cell_style);
        EXPECT_EQ(c.merged_ranges, (std::vector<MergedCellRange>{{0, 2, 0, 4}}));
        EXPECT_EQ(c.table_style, 0x29Bu);

        auto again = record_frame(v, [&](DwgStreamWriter& s) { write_small_content(s); });
        auto small = decode_table_content(again.streams(), family_of(v));
        ASSERT_TRUE(small);
        ObjectCommon common{0x4A0, 0x30, {}, std::nullopt};
        // The decoded content is moved into the object, so it must not be read after this call.
        // The object keeps the common data unchanged and holds its grid in a Table, the type the
        // ACAD_TABLE arm also produces.
        const TableContent object = dwg_table_content_object(std::move(*small), common);
        EXPECT_EQ(object.common, common);
        EXPECT_EQ(object.table->details->name, "Table");
        EXPECT_EQ(object.table->details->table_style_handle, std::optional<Handle>(0x29B));
        ASSERT_EQ(object.table->columns.size(), 1u);
        EXPECT_EQ(object.table->columns[0].width, 63.5);
        EXPECT_EQ(object.table->rows.at(0).cells.size(), 1u);
    }
}

TEST(DwgTableContent, TheRegistryDecodesItsObjectAndTheTableArm) {
    const DwgDecoderEntry* content = dwg_find_decoder(105);
    ASSERT_NE(content, nullptr);
    // Finding an entry is not enough: the type must not be left with the decoder that reads only
    // the common part.
    EXPECT_NE(content->decode, &dwg_decode_common_only);
    // The type code is unsigned, so -16 is looked up as its sixteen-bit pattern: 65536 minus 16 is
    // 65520, or 0xFFF0.
    const DwgDecoderEntry* table = dwg_find_decoder(static_cast<DwgTypeCode>(-16 + 0x10000));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->arm, &dwg_acad_table_arm);
}

// ---- Records that claim more than they hold ----------------------------------------------------

// The heap a table's grid holds, roughly.
std::size_t table_bytes(const std::vector<TableRow>& rows, const std::vector<TableColumn>& columns) {
    // Counts capacity and not size, because memory reserved for a claimed count shows up in the
    // capacity even when few elements were read.
    std::size_t bytes = rows.capacity() * sizeof(TableRow) + columns.capacity() * sizeof(TableColumn);
    for (const TableColumn& column : columns)
        bytes += column.custom_data_items.capacity() * sizeof(CustomDataItem);
    for (const TableRow& row : rows) {
        bytes += row.cells.capacity() * sizeof(TableCell) +
                 row.custom_data_items.capacity() * sizeof(CustomDataItem);
        for (const TableCell& cell : row.cells) {
            bytes += cell.contents.capacity() * sizeof(CellContent) +
                     cell.geometry.capacity() * sizeof(ContentGeometry) +
                     cell.custom_data_items.capacity() * sizeof(CustomDataItem);
            for (const CellContent& content : cell.contents)
                bytes += content.attributes.capacity() * sizeof(CellAttribute) +
                         content.value.text.capacity() + content.value.date_bytes.capacity();
        }
    }
    return bytes;
}

// 4 shifted by 20 bits is 4194304 bytes, a ceiling shared by the tests below.
constexpr std::size_t FEW_MEBIBYTES = 4u << 20;

// The columns and rows share the record's bits, and so do the cells of the grid: a few columns
// leave room for hundreds of rows, but not for their cells.
TEST(DwgTablesHostile, AHundredByteGridClaiming100000By100000Cells) {
    struct Claim {
        std::uint32_t columns;
        std::uint32_t rows;
    };
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1021})
        for (const Claim claim : {Claim{100000, 100000}, Claim{20, 100000}, Claim{100000, 1}}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(v)) + " " + std::to_string(claim.columns));
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                write_insert_part(s);
                // The claimed counts are followed by filler up to about 100 bytes in total. The
                // bytes already written are subtracted, since the insertion part differs in length
                // between versions.
                s.main.bs(0).bd3(1, 0, 0).bl(claim.columns).bl(claim.rows);
                s.main.raw(test::counting_bytes(3, 100 - s.main.bit_size() / 8));
            });
            const DecodedTable t = decode_table(f, v);
            std::size_t cells = 0;
            for (const TableRow& row : t.rows)
                cells += row.cells.size();
            // 800 is 100 bytes in bits, so columns and rows together cannot exceed one for each
            // bit. The limit of 50 cells allows 16 bits for each cell. Both bounds follow the
            // record's length and ignore the claim.
            EXPECT_LE(t.columns.size() + t.rows.size(), 800u);
            EXPECT_LE(cells, 50u);
            EXPECT_LT(table_bytes(t.rows, t.columns), FEW_MEBIBYTES);
        }
}

TEST(DwgTablesHostile, EveryTableContentCountAtItsCap) {
    for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1021, DwgVersion::AC1027}) {
        SCOPED_TRACE(static_cast<int>(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            // Wherever the decoder looks for a count in the main stream, it finds 100000. Nested
            // counts are then all large at once, which tests that the limits hold together and not
            // just one by one.
            for (int i = 0; i < 200; ++i)
                s.main.bl(100000);
            for (int i = 0; i < 200; ++i)
                s.h(5, 0x10);
        });
        auto content = decode_table_content(f.streams(), family_of(v));
        ASSERT_TRUE(content);
        EXPECT_LT(table_bytes(content->rows, content->columns), FEW_MEBIBYTES);
        // The record contains 200 handles, so a list longer than that would hold entries that were
        // never stored.
        EXPECT_LE(content->field_handles.size(), 200u);
        EXPECT_LE(content->merged_ranges.size(), 1000u);

        auto g = record_frame(v, [&](DwgStreamWriter& s) {
            write_insert_part(s);
            s.main.rc(0);
            s.h(5, 0);
            for (int i = 0; i < 200; ++i)
                s.main.bl(100000);
        });
        // The content layout begins with AC1024. Records framed for an older version are decoded
        // as AC1027, so that this part exercises the content layout on each pass and not the grid.
        const DecodedTable t = decode_table(g, v >= DwgVersion::AC1024 ? v : DwgVersion::AC1027);
        EXPECT_LT(table_bytes(t.rows, t.columns), FEW_MEBIBYTES);
        EXPECT_LE(t.break_heights.size() + t.break_row_ranges.size(), 1000u);
    }
}

// Random records of every version: both decoders stay within a few mebibytes and never fail.
TEST(DwgTablesHostile, RandomRecordsStayBounded) {
    // A fixed starting value makes each run produce the same records, so a failure can be
    // repeated. It must not be 0, because shifts and exclusive-ors would then yield 0 for ever.
    std::uint32_t state = 0x2545F491u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (const DwgVersion v : test::ALL_DWG_VERSIONS) {
        SCOPED_TRACE(static_cast<int>(v));
        for (int round = 0; round < 150; ++round) {
            // The remainder is 0 to 239, which gives records of 16 to 255 bytes.
            test::Bytes bytes(16 + next() % 240);
            for (std::uint8_t& b : bytes)
                b = static_cast<std::uint8_t>(next());
            auto f = record_frame(v, [&](DwgStreamWriter& s) { s.main.raw(bytes); });
            // Copied before the first decode, which moves the streams. The second decoder then
            // starts from the beginning of the same record and not from wherever the first one
            // stopped.
            DwgStreamSet copy = f.streams();
            // decode_table itself expects a result, so this call also checks that random bits do
            // not make the table decoder fail.
            const DecodedTable t = decode_table(f, v);
            ASSERT_LT(table_bytes(t.rows, t.columns), FEW_MEBIBYTES);
            auto content = decode_table_content(copy, family_of(v));
            ASSERT_TRUE(content);
            ASSERT_LT(table_bytes(content->rows, content->columns), FEW_MEBIBYTES);
        }
    }
}

}  // namespace
}  // namespace cad
