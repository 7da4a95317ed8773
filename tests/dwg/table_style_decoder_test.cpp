// The table style decoder: the row styles of the older form (slot order, alignment limits, the
// AC1021 value fields, border visibility), the cell styles of the newer form (data flags, margin
// override, border caps) and how the table's own cell style fills the data row.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/objects/table_style.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

constexpr std::uint32_t BY_LAYER = 0xC0000000u;
constexpr std::uint32_t BY_BLOCK = 0xC1000000u;
// Builds a stored colour word with 0xC3 in the top byte and the colour index in the low one, so
// aci(5) is 0xC3000005. The callers here pass 1 to 8, because a low byte of 0 would read back as
// ByBlock.
std::uint32_t aci(std::uint8_t n) {
    return 0xC3000000u | n;
}

// A row style whose borders are told apart by their line weights and colours: the k-th stored
// border (top, horizontal inside, bottom, left, vertical inside, right) has weight 10 + k and
// colour k + 1, and is visible when k is even.
void write_row_style(DwgStreamWriter& s, Handle text_style, double height, std::int16_t alignment,
                     bool value_fields) {
    // Handles and texts are written through s, the other values through s.main. No field carries a
    // tag, so this order has to match the order in which the decoder reads.
    s.h(5, text_style);
    s.main.bd(height);
    s.main.bss(alignment);
    // The text colour comes first and the fill colour second. Their indexes differ so that a swap
    // would fail the checks.
    s.main.cmc_word(aci(3));
    s.main.cmc_word(aci(4));
    s.main.b(true);
    for (int k = 0; k < 6; ++k) {
        s.main.bss(static_cast<std::int16_t>(10 + k));
        s.main.b(k % 2 == 0);
        // Adding 1 keeps the first border off index 0, which would read as ByBlock. Border 0
        // becomes weight 10, visible, colour 1; border 3 becomes weight 13, hidden, colour 4.
        s.main.cmc_word(aci(static_cast<std::uint8_t>(k + 1)));
    }
    // The argument has to fit the version of the frame. These values end each row, so a wrong
    // choice would shift all that follows the first row.
    if (value_fields) {
        s.main.bl(4);
        s.main.bl(2);
        s.t("%lu2");
    }
}

// Builds the same record for three versions and decodes each with the family of its version, so
// the row layout is checked with and without the value fields.
TEST(DwgTableStyleDecoder, OlderFormReadsThreeRowStylesIntoTheirSlots) {
    struct Case {
        DwgVersion version;
        bool value_fields;  // the AC1021 family stores value type, unit type and format per row
    };
    const Case cases[] = {
        {DwgVersion::AC1015, false}, {DwgVersion::AC1018, false}, {DwgVersion::AC1021, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.t("Standard");
            s.main.bs(1);
            s.main.bs(3);
            // The horizontal margin comes before the vertical one here, the reverse of their order
            // in a newer cell style.
            s.main.bd(0.06).bd(1.5);
            s.main.b(true).b(false);
            write_row_style(s, 0x11, 0.18, 0, c.value_fields);   // data: alignment 0 becomes 5
            write_row_style(s, 0x12, 0.25, 12, c.value_fields);  // header: 12 becomes 5
            write_row_style(s, 0, 0.3, 2, c.value_fields);       // title
            // The marker follows the last row directly, so a decoder that takes one bit too many
            // or too few from the main stream reads something else in the closing check.
            s.main.rl(MARKER);
        });
        const TableStyle r = decode_tablestyle(f.streams(), family_of(c.version)).value();
        EXPECT_EQ(r.description, "Standard");
        EXPECT_EQ(r.flow_direction, 1);
        EXPECT_EQ(r.flags, 3);
        EXPECT_EQ(r.horizontal_margin, 0.06);
        EXPECT_EQ(r.vertical_margin, 1.5);
        EXPECT_TRUE(r.title_suppressed);
        EXPECT_FALSE(r.header_suppressed);
        const TableCellStyles& rows = *r.cell_styles;
        // The record keeps data, title, header.
        EXPECT_EQ(rows[0].text_style_handle, 0x11u);
        // The second row written lands in slot 2 and the third in slot 1, so header and title
        // trade places between the stored order and the array.
        EXPECT_EQ(rows[2].text_style_handle, 0x12u);
        EXPECT_EQ(rows[1].text_style_handle, 0u);
        // Alignments outside the accepted range fall back to 5 at both ends, as 0 and 12 show. The
        // 2 of the title row is in range and is kept.
        EXPECT_EQ(rows[0].alignment, 5);
        EXPECT_EQ(rows[2].alignment, 5);
        EXPECT_EQ(rows[1].alignment, 2);
        EXPECT_EQ(rows[1].text_height, 0.3);
        // A row stores just a handle for its text style, so this name does not come from the row's
        // own fields.
        EXPECT_EQ(rows[0].text_style_name, "Standard");
        EXPECT_EQ(rows[0].text_color, EntityColor::index(3));
        EXPECT_EQ(rows[0].fill_color, EntityColor::index(4));
        EXPECT_TRUE(rows[0].fill_enabled);
        // Stored top, horizontal inside, bottom, left, vertical inside, right; kept left, right,
        // top, bottom, horizontal inside, vertical inside.
        const int stored_of_slot[6] = {3, 5, 0, 2, 1, 4};
        for (int slot = 0; slot < 6; ++slot) {
            SCOPED_TRACE(slot);
            // Slot 0, left, takes stored border 3: weight 13, colour 4, hidden. Slot 2, top, takes
            // stored border 0: weight 10, colour 1, visible.
            const int k = stored_of_slot[slot];
            const TableCellBorder& border = rows[0].borders[static_cast<std::size_t>(slot)];
            EXPECT_EQ(border.line_weight, 10 + k);
            EXPECT_EQ(border.color, EntityColor::index(static_cast<std::uint8_t>(k + 1)));
            // A stored visibility bit of 1 is a visible border.
            EXPECT_EQ(border.visible, k % 2 == 0);
            // A row style as written above holds neither a border type nor a spacing, so 1 and 0.0
            // are the values a border has without them.
            EXPECT_EQ(border.border_type, 1);
            EXPECT_EQ(border.spacing, 0.0);
        }
        if (c.value_fields) {
            EXPECT_EQ(rows[0].data_type, 4);
            EXPECT_EQ(rows[0].unit_type, 2);
            EXPECT_EQ(rows[0].format, "%lu2");
        } else {
            // Without stored value fields the row reports data type 512, the same value that a
            // cell style without data reports below.
            EXPECT_EQ(rows[0].data_type, 512);
            EXPECT_EQ(rows[0].unit_type, 0);
            EXPECT_EQ(rows[0].format, "");
        }
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// One border of a newer cell style as a test asks for it. The edges are a bit mask, where 0x02 is
// the right border and 0x10 the horizontal inside one; the colour is an index for aci().
struct BorderSpec {
    std::uint32_t edges;
    std::int16_t weight;
    std::uint8_t color;
};

// A cell style of the newer form. With `data` false only type, flags, id, class and name.
void write_cell_style(DwgStreamWriter& s, bool data, std::uint16_t margin_flag,
                      const std::vector<BorderSpec>& borders, std::uint32_t border_count, std::uint32_t id,
                      std::uint32_t style_class, const std::string& name) {
    s.main.bl(1);
    // This flag decides whether everything up to the id is present. With 0 the id follows at once,
    // so a reader that ignored the flag would take the id for the property overrides.
    s.main.bs(data ? 1 : 0);
    if (data) {
        s.main.bl(7);  // property overrides
        s.main.bl(0);  // merge flags
        s.main.cmc_word(aci(8));
        s.main.bl(1);  // content layout
        s.main.bl(0);  // content format overrides
        s.main.bl(0);  // content format flags
        s.main.bl(4);  // value type
        s.main.bl(2);  // unit type
        s.t("%lu2");
        s.main.bd(0.0).bd(1.0);
        s.main.bl(7);  // alignment
        s.main.cmc_word(aci(2));
        s.h(5, 0x11);
        s.main.bd(0.2);  // text height
        s.main.bs(margin_flag);
        // The first value is the vertical margin, the second the horizontal margin and the sixth
        // the vertical spacing. All six differ, so a shifted read is noticed.
        if (margin_flag != 0) s.main.bd(0.1).bd(0.2).bd(0.3).bd(0.4).bd(0.5).bd(0.6);
        // The count is separate from the list so that a test can claim more borders than it
        // writes, or a negative number of them.
        s.main.bl(border_count);
        for (const BorderSpec& b : borders) {
            s.main.bl(b.edges);
            // A border without edge bits consists of its mask alone, and the next border or the id
            // follows directly.
            if (b.edges == 0) continue;
            s.main.bl(0);
            s.main.bl(2);
            s.main.cmc_word(aci(b.color));
            // Going through the unsigned 16-bit type keeps a negative weight from spreading its
            // sign over the upper half: -1 is stored as 0x0000FFFF, not 0xFFFFFFFF.
            s.main.bl(static_cast<std::uint16_t>(b.weight));
            s.h(5, 0x15);
            s.main.bl(0);  // hidden
            s.main.bd(0.05);
        }
    }
    // These fields close both forms, so checking them also shows that the optional block was read
    // to its exact end.
    s.main.bl(id);
    s.main.bl(style_class);
    s.t(name);
}

TEST(DwgTableStyleDecoder, CellStyleByDataFlagsAndMarginFlag) {
    struct Case {
        const char* name;
        bool data;
        std::uint16_t margin_flag;
        std::uint32_t border_count;
        // Borders really present in the record, which is also the number expected back. It differs
        // from border_count where the limit of six or a negative count applies.
        std::size_t borders_written;
    };
    // The count of 9 goes with six stored borders: reading a seventh would take the id 3 for its
    // edge mask and lose the class, the name and the marker. As a signed 32-bit number 0xFFFFFFFF
    // is -1.
    const Case cases[] = {
        {"no data: type, flags, id, class and name only", false, 0, 0, 0},
        {"no margins", true, 0, 1, 1},
        {"margins", true, 1, 2, 2},
        {"nine borders read as six", true, 0, 9, 6},
        {"negative count reads none", true, 0, 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BorderSpec> borders;
        // The borders share one edge mask, so the size check also requires that entries with equal
        // masks stay separate.
        for (std::size_t i = 0; i < c.borders_written; ++i)
            borders.push_back({0x10, static_cast<std::int16_t>(i), 1});
        auto f = record_frame(DwgVersion::AC1024, [&](DwgStreamWriter& s) {
            write_cell_style(s, c.data, c.margin_flag, borders, c.border_count, 3, 2, "_DATA");
            s.main.rl(MARKER);
        });
        const NamedCellStyle r = decode_cell_style(f.streams());
        EXPECT_EQ(r.name, "_DATA");
        EXPECT_EQ(r.id, 3);
        EXPECT_EQ(r.style_class, 2);
        const CellStyle& style = r.style;
        if (!c.data) {
            // None of these values was stored, so they are the defaults of a cell style without
            // data.
            EXPECT_EQ(style.format_value_type, 512u);
            EXPECT_EQ(style.alignment, 5u);
            EXPECT_EQ(style.block_scale, 1.0);
            EXPECT_EQ(style.text_height, 0.18);
            EXPECT_EQ(style.background_color, EntityColor::by_layer());
            EXPECT_EQ(style.content_layout_flags, 0u);
        } else {
            EXPECT_EQ(style.property_override_flags, 7u);
            EXPECT_EQ(style.background_color, EntityColor::index(8));
            EXPECT_EQ(style.format_value_type, 4u);
            EXPECT_EQ(style.format_text, "%lu2");
            EXPECT_EQ(style.alignment, 7u);
            EXPECT_EQ(style.content_color, EntityColor::index(2));
            EXPECT_EQ(style.text_style_handle, std::optional<Handle>(0x11));
            EXPECT_EQ(style.text_height, 0.2);
        }
        if (c.margin_flag != 0) {
            EXPECT_EQ(style.vertical_margin, 0.1);
            EXPECT_EQ(style.horizontal_margin, 0.2);
            EXPECT_EQ(style.vertical_spacing, 0.6);
        } else {
            // Zero remains both when the margin flag is 0 and when the whole data block is absent.
            EXPECT_EQ(style.vertical_margin, 0.0);
            EXPECT_EQ(style.horizontal_margin, 0.0);
        }
        ASSERT_EQ(style.extra_borders.size(), c.borders_written);
        for (const auto& [edges, border] : style.extra_borders) {
            EXPECT_EQ(edges, 0x10u);
            EXPECT_EQ(border.border_type, 2);
            EXPECT_TRUE(border.invisible);  // a stored visibility of 0
            EXPECT_EQ(border.spacing, 0.05);
            EXPECT_EQ(border.linetype_handle, std::optional<Handle>(0x15));
        }
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// An AC1024 table style: the leading values, the table's own cell style and the list.
void write_newer_table_style(DwgStreamWriter& s, const std::vector<BorderSpec>& borders, std::uint32_t count,
                             std::uint32_t written) {
    s.main.rc(0);
    s.t("Standard");
    s.main.bl(8).bl(101);
    s.h(5, 0x20);
    // The table's own cell style always has data and margins here, with id 0, class 0 and an empty
    // name.
    write_cell_style(s, true, 1, borders, static_cast<std::uint32_t>(borders.size()), 0, 0, "");
    s.main.bl(count);
    for (std::uint32_t i = 0; i < written; ++i) {
        // Each list entry has a number in front and carries no data. For i = 2 that gives number
        // 3, id 3, class 2 and the name "_S2".
        s.main.bl(i + 1);
        write_cell_style(s, false, 0, {}, 0, i + 1, i == 2 ? 2 : 1, "_S" + std::to_string(i));
    }
}

TEST(DwgTableStyleDecoder, TableCellStyleFillsTheDataRowBySingleEdgeBits) {
    // Right (0x02) and horizontal inside (0x10) name slots; 0x03 names none; the second 0x02
    // border replaces the first.
    const std::vector<BorderSpec> borders{
        {0x02, 20, 1}, {0x10, 21, 2}, {0x03, 22, 3}, {0x40, 23, 4}, {0x02, 24, 5}};
    auto f = record_frame(DwgVersion::AC1024, [&](DwgStreamWriter& s) {
        write_newer_table_style(s, borders, 3, 3);
        s.main.rl(MARKER);
    });
    const TableStyle r = decode_tablestyle(f.streams(), DwgFormatFamily::R2010Plus).value();
    EXPECT_EQ(r.description, "Standard");
    EXPECT_EQ(r.cell_styles->named.value_1, 8u);
    EXPECT_EQ(r.cell_styles->named.value_2, 101u);
    EXPECT_EQ(r.cell_styles->named.handle, 0x20u);
    // The table margins are taken from its cell style, where the vertical 0.1 is stored before the
    // horizontal 0.2.
    EXPECT_EQ(r.horizontal_margin, 0.2);
    EXPECT_EQ(r.vertical_margin, 0.1);
    const TableCellStyle& data = (*r.cell_styles)[0];
    EXPECT_EQ(data.alignment, 7);
    EXPECT_EQ(data.text_color, EntityColor::index(2));
    EXPECT_EQ(data.fill_color, EntityColor::index(8));
    EXPECT_TRUE(data.fill_enabled);
    EXPECT_EQ(data.text_style_handle, 0x11u);
    EXPECT_EQ(data.data_type, 4);
    EXPECT_EQ(data.format, "%lu2");
    // A default border to compare with, which saves repeating the default weight and colour in the
    // checks.
    const TableCellBorder fresh;
    EXPECT_EQ(data.borders[1].line_weight, 24);  // right: the later border wins
    EXPECT_EQ(data.borders[1].color, EntityColor::index(5));
    EXPECT_EQ(data.borders[1].border_type, 2);
    // The stored visibility of 0 appears as invisible = true in the cell style and as visible =
    // false in the row.
    EXPECT_FALSE(data.borders[1].visible);
    EXPECT_EQ(data.borders[1].spacing, 0.05);
    EXPECT_EQ(data.borders[4].line_weight, 21);  // horizontal inside
    // Left, top, bottom and vertical inside stay at their defaults. This covers 0x40 too, which is
    // a single bit but fills no slot of the row.
    for (const std::size_t untouched : {0u, 2u, 3u, 5u}) {
        EXPECT_EQ(data.borders[untouched].line_weight, fresh.line_weight) << untouched;
        EXPECT_EQ(data.borders[untouched].color, fresh.color) << untouched;
    }
    // The header and title rows keep their defaults.
    EXPECT_EQ((*r.cell_styles)[1].text_height, 0.25);
    ASSERT_EQ(r.cell_styles->named.cell_styles.size(), 3u);
    EXPECT_EQ(r.cell_styles->named.cell_styles[2].name, "_S2");
    EXPECT_EQ(r.cell_styles->named.cell_styles[2].id, 3);
    EXPECT_EQ(r.cell_styles->named.cell_styles[2].style_class, 2);
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

TEST(DwgTableStyleDecoder, TableCellStyleWithoutMarginsKeepsTheTableMargins) {
    auto f = record_frame(DwgVersion::AC1027, [&](DwgStreamWriter& s) {
        s.main.rc(0);
        s.t("Standard");
        s.main.bl(8).bl(101);
        s.h(5, 0);
        // The record is written out by hand because write_newer_table_style always sets the margin
        // flag, and this case needs it at 0.
        write_cell_style(s, true, 0, {}, 0, 0, 0, "");
        s.main.bl(0);
        s.main.rl(MARKER);
    });
    const TableStyle r = decode_tablestyle(f.streams(), DwgFormatFamily::R2010Plus).value();
    // Both margins stay at the table's default of 0.06. Copying the cell style's own 0.0
    // regardless of the flag would wipe them out.
    EXPECT_EQ(r.horizontal_margin, 0.06);
    EXPECT_EQ(r.vertical_margin, 0.06);
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

TEST(DwgTableStyleDecoder, CellStyleCountCappedAtSixtyFour) {
    struct Case {
        std::uint32_t count;
        std::uint32_t written;
        std::size_t kept;
    };
    // A count of 100 goes with 64 stored styles, so reading a sixty-fifth would run into the
    // marker. The last count is negative when taken as signed and gives an empty list.
    const Case cases[] = {{100, 64, 64}, {0, 0, 0}, {0xFFFFFFFFu, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        auto f = record_frame(DwgVersion::AC1032, [&](DwgStreamWriter& s) {
            write_newer_table_style(s, {}, c.count, c.written);
            s.main.rl(MARKER);
        });
        const TableStyle r = decode_tablestyle(f.streams(), DwgFormatFamily::R2010Plus).value();
        EXPECT_EQ(r.cell_styles->named.cell_styles.size(), c.kept);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

TEST(DwgTableStyleDecoder, HostileCountsStayWithinTheRecord) {
    // A short record claiming the most cell styles and borders reads no more than its bits hold.
    auto f = record_frame(DwgVersion::AC1024, [&](DwgStreamWriter& s) {
        s.main.rc(0);
        s.t("");
        s.main.bl(0).bl(0);
        s.h(5, 0);
        s.main.bl(1).bs(1);
        for (int i = 0; i < 6; ++i)
            s.main.bl(0);
        s.t("");
        s.main.bd(0.0).bd(0.0).bl(0);
        s.main.cmc_word(BY_BLOCK);
        s.h(5, 0);
        s.main.bd(0.0).bs(0);
        // The record ends on this large value with no marker behind it, so the checks below are
        // upper limits and not an exact reading position.
        s.main.bl(1000000);
    });
    const TableStyle r = decode_tablestyle(f.streams(), DwgFormatFamily::R2010Plus).value();
    // The assertion ends the test before the next line dereferences an absent cell style.
    ASSERT_TRUE(r.cell_styles->named.table_cell_style);
    EXPECT_LE(r.cell_styles->named.table_cell_style->style.extra_borders.size(), 6u);
    EXPECT_LE(r.cell_styles->named.cell_styles.size(), 64u);
    (void)BY_LAYER;
}

}  // namespace
}  // namespace cad
