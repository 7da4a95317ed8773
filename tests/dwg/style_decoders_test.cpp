// The style decoders: multiline styles (element linetypes by version), multileader styles (the
// family AC24 fields and the AC1027 flag, the stored-value conversions) and visual styles (the
// three property layouts).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/objects/mline_mleader_style.h"
#include "core/dwg/object_reader/objects/visual_style.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

// A CMC of colour number `index` in the writer's version form.
void write_cmc(DwgStreamWriter& s, std::int16_t index) {
    // Records before AC1018 store a bare colour number, later ones a 32-bit word whose top byte
    // gives the kind of colour. Index 7 becomes 0xC3000007, while 256 has a word of its own,
    // 0xC0000000, which the decoder turns into by-layer.
    if (s.version < DwgVersion::AC1018) {
        s.main.cmc_index(index);
    } else {
        // Number 0 gives 0xC3000000, which the multiline test expects back as by-block, so it
        // needs no branch here. The cast to 16 bits keeps the sign bits of a negative number out
        // of the top byte.
        s.main.cmc_word(index == 256 ? 0xC0000000u : 0xC3000000u | static_cast<std::uint16_t>(index));
    }
}

// Writes the same two-element record in each version form and decodes it. The elements differ in
// offset, colour and linetype, so a field read at the wrong width shifts what follows and shows up
// in a later check or in the marker.
TEST(DwgMLineStyleDecoder, ElementLinetypeByVersion) {
    struct Case {
        DwgVersion version;
        bool handles;  // AC1032: each element's linetype is a handle
    };
    const Case cases[] = {
        {DwgVersion::AC1014, false}, {DwgVersion::AC1015, false}, {DwgVersion::AC1018, false},
        {DwgVersion::AC1021, false}, {DwgVersion::AC1027, false}, {DwgVersion::AC1032, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.t("STANDARD");
            s.t("two lines");
            s.main.bs(0x112);
            write_cmc(s, 256);
            s.main.bd(1.5707963267948966).bd(0.25);
            // The element count is a single byte. Each element then follows as offset, colour and
            // linetype, with nothing between one element and the next.
            s.main.rc(2);
            s.main.bd(0.5);
            write_cmc(s, 1);
            if (c.handles) {
                // Handles are matched to elements by order alone: 0x14 belongs to the first
                // element and 0x16 to the second.
                s.h(5, 0x14);
            } else {
                s.main.bs(0x7FFF);
            }
            s.main.bd(-0.5);
            write_cmc(s, 0);
            if (c.handles) {
                s.h(5, 0x16);
            } else {
                s.main.bs(0xFFFF);
            }
            s.main.rl(MARKER);
        });
        // streams() gives the same stream set at each call, so the marker check at the end of the
        // loop goes on from where the decoder stopped.
        DecodedMLineStyle r = decode_mlinestyle(f.streams()).value();
        EXPECT_EQ(r.name, "STANDARD");
        EXPECT_EQ(r.description, "two lines");
        EXPECT_EQ(r.flags, 0x112);
        EXPECT_EQ(r.fill_color, EntityColor::by_layer());
        EXPECT_EQ(r.start_angle, 1.5707963267948966);
        EXPECT_EQ(r.end_angle, 0.25);
        ASSERT_EQ(r.elements.size(), 2u);
        EXPECT_EQ(r.elements[0].offset, 0.5);
        EXPECT_EQ(r.elements[1].offset, -0.5);
        // An element keeps the bare colour number, while element_colors holds the full colour at
        // the same position. The second element is therefore 0 here and by-block there.
        EXPECT_EQ(r.elements[0].color, 1);
        EXPECT_EQ(r.elements[1].color, 0);
        EXPECT_EQ(r.element_colors,
                  (std::vector<EntityColor>{EntityColor::index(1), EntityColor::by_block()}));
        if (c.handles) {
            EXPECT_EQ(r.elements[0].linetype_handle, 0x14u);
            EXPECT_EQ(r.elements[1].linetype_handle, 0x16u);
            // The unstored index stays 0, which is also a valid place in a linetype list. The
            // version, not the index, has to tell which of the two linetype fields counts.
            EXPECT_EQ(r.elements[0].linetype_index, 0);
        } else {
            EXPECT_EQ(r.elements[0].linetype_index, 0x7FFF);
            // -1 as stored: its 16 bits.
            EXPECT_EQ(r.elements[1].linetype_index, 0xFFFF);
            EXPECT_EQ(r.elements[0].linetype_handle, 0u);
        }
        // The main stream holds no index in AC1032: the marker follows the last colour.
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// The count byte claims 255 elements but the record ends right after it. Decoding must still
// succeed, because value() is taken, and must not build 255 elements. The limit of 8 is loose on
// purpose of the check: it fixes an upper bound, not an exact number.
TEST(DwgMLineStyleDecoder, CountBoundedByTheBitsLeft) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        s.t("X");
        s.t("");
        s.main.bs(0);
        write_cmc(s, 256);
        s.main.bd(0.0).bd(0.0);
        s.main.rc(255);
    });
    const DecodedMLineStyle r = decode_mlinestyle(f.streams()).value();
    EXPECT_LT(r.elements.size(), 8u);
}

// Checks how a linetype name is found: by handle in AC1032, by position in the list in the older
// versions, with a by-layer name when the search finds nothing.
TEST(DwgMLineStyleDecoder, ObjectNamesTheElementLinetypes) {
    const std::vector<std::string> list{"CENTER", "DASHED"};
    HandleMap<std::string> by_handle;
    by_handle.emplace(0x14, "HIDDEN");
    struct Case {
        const char* name;
        DwgVersion version;
        std::uint16_t index;
        Handle handle;
        const char* expected;
    };
    // The list has two names, so index 1 is DASHED and 2 is the first one past the end. The
    // special index 0x7FFF gives "ByLayer", but a failed search gives "BYLAYER", and the
    // comparison is case-sensitive. In the last row index 1 would find DASHED, so BYLAYER shows
    // that AC1032 ignores the index.
    const Case cases[] = {
        {"0x7FFF is ByLayer", DwgVersion::AC1027, 0x7FFF, 0, "ByLayer"},
        {"an index within the list", DwgVersion::AC1015, 1, 0, "DASHED"},
        {"an index past the list", DwgVersion::AC1018, 2, 0, "BYLAYER"},
        {"-1", DwgVersion::AC1018, 0xFFFF, 0, "BYLAYER"},
        {"AC1032 handle known", DwgVersion::AC1032, 0, 0x14, "HIDDEN"},
        {"AC1032 handle unknown", DwgVersion::AC1032, 1, 0x99, "BYLAYER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew in each pass because mline_style_of takes it by move, and a moved-from style
        // can't be relied on for the next case.
        DecodedMLineStyle d;
        d.name = "Standard";
        d.flags = 0x12;
        d.fill_color = EntityColor::index(5);
        d.start_angle = 0.5;
        d.end_angle = 1.0;
        // The values are positional: offset, colour number, linetype index, linetype handle. The
        // matching full colour has to be pushed separately to keep the two lists the same length.
        d.elements.push_back(DecodedMLineElement{0.5, 3, c.index, c.handle});
        d.element_colors.push_back(EntityColor::index(3));
        const MLineStyle o = mline_style_of(std::move(d), c.version, list, by_handle);
        EXPECT_EQ(o.name, "Standard");
        EXPECT_EQ(o.flags, 0x12);
        // The fill colour is kept twice, as a plain number and as a full colour, and both must
        // come from the one decoded value.
        EXPECT_EQ(o.fill_color, 5);
        EXPECT_EQ(o.fill_entity_color, EntityColor::index(5));
        EXPECT_EQ(o.start_angle, 0.5);
        EXPECT_EQ(o.end_angle, 1.0);
        ASSERT_EQ(o.elements.size(), 1u);
        EXPECT_EQ(o.elements[0].linetype_name, c.expected);
        EXPECT_EQ(o.elements[0].offset, 0.5);
        EXPECT_EQ(o.elements[0].color, 3);
        ASSERT_EQ(o.element_colors->size(), 1u);
    }
}

// A multileader style with distinct values, in the writer's version form.
void write_mleader_style(DwgStreamWriter& s) {
    const DwgVersion v = s.version;
    // From AC1024 on a short stands before the content type. No check reads it directly, but a
    // decoder that didn't step over it would give content type 2 instead of 9.
    if (v >= DwgVersion::AC1024) s.main.bs(2);
    // In order: content type 9, draw order 1, a short that is not checked, at most 3 leader
    // points, two angles of which the second is checked, and leader type 5.
    s.main.bs(9).bs(1).bs(0).bl(3).bd(0.1).bd(0.2).bs(5);
    write_cmc(s, 1);
    s.h(5, 0x14);
    // The line weight is a signed long, so -2 has to survive the reading. Each of the two flags
    // stands before a length: the landing gap 0.09 and the dogleg length 0.36.
    s.main.bls(-2).b(true).bd(0.09).b(true).bd(0.36);
    s.t("desc");
    s.h(5, 0);
    s.main.bd(0.18);
    s.t("default");
    s.h(5, 0x11);
    // Left attachment 1, right attachment 6 and angle type 3 are unequal, so swapping any two of
    // them fails a check.
    s.main.bs(1).bs(6).bs(3).bs(0);
    write_cmc(s, 2);
    s.main.bd(0.25).b(true).b(false).bd(4.0);
    s.h(5, 0x60);
    write_cmc(s, 3);
    // The three block scales come first, then the flag that enables them, the rotation, an
    // unchecked flag, the connection and the overall scale 1.5. Two flags and the break gap size
    // end the part shared by the versions written here.
    s.main.bd(1.0).bd(2.0).bd(3.0).b(true).bd(0.5).b(false).bs(1).bd(1.5).b(true).b(false).bd(0.125);
    // The order is direction, bottom, top. The unequal 12 and 9 would reveal a swap of the last
    // two.
    if (v >= DwgVersion::AC1024) s.main.bs(1).bs(12).bs(9);
    if (v >= DwgVersion::AC1027) s.main.b(true);
    s.main.rl(MARKER);
}

// Decodes one style in five versions and expects the stored numbers untouched, such as content
// type 9 and bottom attachment 12. Bringing them into range is left to mleader_style_of, which the
// next test covers.
TEST(DwgMLeaderStyleDecoder, FieldsByVersion) {
    for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1021, DwgVersion::AC1024, DwgVersion::AC1027,
                               DwgVersion::AC1032}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, write_mleader_style);
        // The decoder takes the exact version as well as the family, since the last flag starts at
        // AC1027 and not with the AC1024 fields.
        const DecodedMLeaderStyle r = decode_mleader_style(f.streams(), family_of(v), v).value();
        EXPECT_EQ(r.content_type, 9);
        EXPECT_EQ(r.draw_mleader_order, 1);
        EXPECT_EQ(r.max_leader_points, 3);
        EXPECT_EQ(r.second_segment_angle, 0.2);
        EXPECT_EQ(r.leader_type, 5);
        EXPECT_EQ(r.leader_line_color, EntityColor::index(1));
        EXPECT_EQ(r.leader_linetype, 0x14u);
        EXPECT_EQ(r.leader_line_weight, -2);
        EXPECT_EQ(r.landing_gap, 0.09);
        EXPECT_EQ(r.dogleg_length, 0.36);
        EXPECT_EQ(r.description, "desc");
        EXPECT_EQ(r.arrow_block, 0u);
        EXPECT_EQ(r.arrow_size, 0.18);
        EXPECT_EQ(r.default_text, "default");
        EXPECT_EQ(r.text_style, 0x11u);
        EXPECT_EQ(r.text_left_attachment, 1);
        EXPECT_EQ(r.text_right_attachment, 6);
        EXPECT_EQ(r.text_angle_type, 3);
        EXPECT_EQ(r.text_color, EntityColor::index(2));
        EXPECT_EQ(r.text_height, 0.25);
        EXPECT_TRUE(r.text_frame);
        EXPECT_EQ(r.align_space, 4.0);
        EXPECT_EQ(r.block, 0x60u);
        EXPECT_EQ(r.block_color, EntityColor::index(3));
        EXPECT_EQ(r.block_scale_z, 3.0);
        EXPECT_TRUE(r.block_scale_enabled);
        EXPECT_EQ(r.block_rotation, 0.5);
        EXPECT_EQ(r.block_connection, 1);
        EXPECT_EQ(r.scale, 1.5);
        EXPECT_TRUE(r.annotative);  // the first of the two flags
        EXPECT_FALSE(r.properties_overridden);
        EXPECT_EQ(r.break_gap_size, 0.125);
        // Below AC1024 the three attachment fields are not in the record and must read as 0, not
        // as bits taken from the marker.
        const bool ac24 = v >= DwgVersion::AC1024;
        EXPECT_EQ(r.text_attachment_direction, ac24 ? 1 : 0);
        EXPECT_EQ(r.bottom_attachment, ac24 ? 12 : 0);
        EXPECT_EQ(r.top_attachment, ac24 ? 9 : 0);
        EXPECT_EQ(r.last_flag, v >= DwgVersion::AC1027);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// Feeds one number into the enumerated fields of the decoded style and checks what each kind of
// field makes of it, as the same number can be valid for one and out of range for another.
TEST(DwgMLeaderStyleDecoder, ObjectConversions) {
    struct Case {
        const char* name;
        std::uint16_t in;
        std::int16_t content, leader_type, angle_type, alignment, attachment, order;
    };
    // Where a number is not accepted, the row shows the fallback: content 2, leader type 1, angle
    // type 1, alignment 0, attachment 1 and order 0. Input 3 is kept as content and attachment but
    // falls back elsewhere. Input 10 is still an attachment, while 12 becomes 1.
    const Case cases[] = {
        {"0", 0, 0, 0, 0, 0, 0, 0},   {"1", 1, 1, 1, 1, 1, 1, 1}, {"2", 2, 2, 2, 2, 2, 2, 0},
        {"3", 3, 3, 1, 1, 0, 3, 0},   {"9", 9, 2, 1, 1, 0, 9, 0}, {"10", 10, 2, 1, 1, 0, 10, 0},
        {"12", 12, 2, 1, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedMLeaderStyle d;
        d.content_type = d.leader_type = d.text_angle_type = d.text_alignment = c.in;
        d.text_left_attachment = d.text_right_attachment = d.bottom_attachment = d.top_attachment = c.in;
        d.draw_mleader_order = d.block_connection = c.in;
        d.landing_gap = 0.09;
        d.text_style = 0x11;
        d.description = "d";
        // The decoded style is moved in, so the checks read only the result. The settings sit
        // behind a pointer-like member, which is dereferenced once here.
        const MLeaderStyle o = mleader_style_of(std::move(d));
        const MLeaderStyleSettings& s = *o.settings;
        EXPECT_EQ(o.description, "d");
        EXPECT_EQ(s.content_type, c.content);
        EXPECT_EQ(s.leader_type, c.leader_type);
        EXPECT_EQ(s.text_angle_type, c.angle_type);
        EXPECT_EQ(s.text_alignment, c.alignment);
        EXPECT_EQ(s.text_left_attachment, c.attachment);
        EXPECT_EQ(s.text_right_attachment, c.attachment);
        EXPECT_EQ(s.bottom_attachment, c.attachment);
        EXPECT_EQ(s.top_attachment, c.attachment);
        EXPECT_EQ(s.draw_mleader_order, c.order);
        EXPECT_EQ(s.block_connection, c.order);
        EXPECT_EQ(s.landing_gap, 0.09);
        EXPECT_EQ(s.text_style_handle, 0x11u);
    }
}

// ---- Visual styles ----

using VValue = VisualStylePropertyValue;

void write_visual_style_before_ac1024(DwgStreamWriter& s) {
    s.t("Flat");
    // The type is written as a long with a bit set above the low 16. The reader is expected to
    // give 4, so 0x10004 has to lose its upper half.
    s.main.bl(0x10000 + 4);
    s.main.bl(1).bl(2).bl(3);
    // These two doubles are properties 0 and 1 and the colour after them is property 2. The longs
    // 4, 5 and 6 that follow are not properties: they fill the face modifiers and the two edge
    // style fields, and the numbering goes on at 3 with the next colour.
    s.main.bd(0.5).bd(0.6);
    write_cmc(s, 7);
    s.main.bl(4).bl(5).bl(6);
    write_cmc(s, 1);
    write_cmc(s, 2);
    s.main.bl(10).bd(1.5).bl(11);
    write_cmc(s, 3);
    s.main.bd(2.5).bs(12).bs(13).bl(14);
    write_cmc(s, 4);
    // These are properties 14 to 22. The byte 200 is property 15; being above 127, it would turn
    // negative if it were read as signed.
    s.main.bs(15).rc(200).bs(16).b(true).bs(17).bs(18).bl(19).bl(20).bl(21);
    // Property 23 only from AC1021 on: the older records end with the flag.
    if (s.version == DwgVersion::AC1021) s.main.bd(3.5);
    // In this layout the internal flag ends the record, whereas from AC1024 on it stands before
    // the properties.
    s.main.b(true);
    s.main.rl(MARKER);
}

TEST(DwgVisualStyleDecoder, BeforeAc1024) {
    for (const DwgVersion v :
         {DwgVersion::AC1014, DwgVersion::AC1015, DwgVersion::AC1018, DwgVersion::AC1021}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, write_visual_style_before_ac1024);
        const VisualStyle r = decode_visual_style(f.streams(), family_of(v), v).value();
        EXPECT_EQ(r.name, "Flat");
        EXPECT_EQ(r.type, 4);
        EXPECT_EQ(r.face_lighting_model, 1);
        EXPECT_EQ(r.face_lighting_quality, 2);
        EXPECT_EQ(r.face_color_mode, 3);
        EXPECT_EQ(r.face_modifiers, 4);
        EXPECT_EQ(r.edge_style_model, 5);
        EXPECT_EQ(r.edge_style, 6);
        // The writer stores no such value in this layout; the decoder supplies the 2.
        EXPECT_EQ(r.value_177, 2);
        EXPECT_TRUE(r.internal_flag);
        // The list has 24 entries in each of these versions, even where property 23 is not stored,
        // so an index means the same property throughout.
        ASSERT_EQ(r.properties.size(), 24u);
        for (const VisualStyleProperty& p : r.properties)
            EXPECT_EQ(p.override_flag, 1);
        EXPECT_EQ(r.properties[0].value, VValue(0.5));
        EXPECT_EQ(r.properties[2].value, VValue(EntityColor::index(7)));
        // The explicit integer types matter, since they select the kind of value compared with: a
        // stored long is expected as 32 bits, a short as 16, and the byte of property 15 widened
        // to 32.
        EXPECT_EQ(r.properties[5].value, VValue(std::int32_t{10}));
        EXPECT_EQ(r.properties[10].value, VValue(std::int16_t{12}));
        EXPECT_EQ(r.properties[15].value, VValue(std::int32_t{200}));
        EXPECT_EQ(r.properties[17].value, VValue(true));
        // Before AC1021 the last property is filled in as 0.0 instead of being left out.
        EXPECT_EQ(r.properties[23].value, VValue(v == DwgVersion::AC1021 ? 3.5 : 0.0));
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// The AC1024 form: 28 properties, or 58 from AC1027 on, each followed by its flag (the index
// plus 100 here); property 0 is 70000.
void write_visual_style_from_ac1024(DwgStreamWriter& s) {
    // One letter per property gives its stored form: L long, D double, C colour, B bit and T text.
    // The first 28 letters serve AC1024 and all 58 the later versions, so the shorter layout is a
    // prefix of the longer.
    static const char CODES[] = "LLLLDDCLLCCLLDLCDLLLCLLLBLDLBBBBBBBBBLDDLCLLCBLLLBLCDLTBDD";
    s.t("2dWireframe");
    s.main.bl(4);
    s.main.bs(3).b(true);
    // The count is not written to the record, so the decoder has to derive it from the version.
    const std::size_t count = s.version >= DwgVersion::AC1027 ? 58 : 28;
    for (std::size_t i = 0; i < count; ++i) {
        switch (CODES[i]) {
            case 'L':
                // Most values equal their index, which makes a property read at the wrong place
                // visible. Property 0 needs more than 16 bits, to tell the full value from the
                // shortened one.
                s.main.bl(i == 0 ? 70000 : static_cast<std::uint32_t>(i));
                break;
            case 'D':
                s.main.bd(static_cast<double>(i) + 0.5);
                break;
            case 'C':
                write_cmc(s, static_cast<std::int16_t>(i));
                break;
            case 'B':
                s.main.b(true);
                break;
            default:
                s.t("text");
                break;
        }
        s.main.bs(static_cast<std::uint16_t>(i + 100));
    }
    s.main.rl(MARKER);
}

// Checks the flagged property list and the named fields taken from it. Because a flag follows each
// value, one value of the wrong form would also spoil the flags after it.
TEST(DwgVisualStyleDecoder, FromAc1024) {
    const std::pair<DwgVersion, std::size_t> cases[] = {
        {DwgVersion::AC1024, 28}, {DwgVersion::AC1027, 58}, {DwgVersion::AC1032, 58}};
    for (const auto& [v, count] : cases) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, write_visual_style_from_ac1024);
        const VisualStyle r = decode_visual_style(f.streams(), family_of(v), v).value();
        EXPECT_EQ(r.name, "2dWireframe");
        EXPECT_EQ(r.type, 4);
        EXPECT_EQ(r.value_177, 3);
        EXPECT_TRUE(r.internal_flag);
        ASSERT_EQ(r.properties.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(r.properties[i].override_flag, static_cast<std::int16_t>(i + 100)) << i;
        EXPECT_EQ(r.properties[0].value, VValue(std::int32_t{70000}));
        EXPECT_EQ(r.face_lighting_model, 4464);  // the low 16 bits of 70000
        // The named fields repeat properties 0, 1, 2, 3, 7 and 8, so apart from the first each
        // equals its property's index.
        EXPECT_EQ(r.face_lighting_quality, 1);
        EXPECT_EQ(r.face_color_mode, 2);
        EXPECT_EQ(r.face_modifiers, 3);
        EXPECT_EQ(r.edge_style_model, 7);
        EXPECT_EQ(r.edge_style, 8);
        EXPECT_EQ(r.properties[6].value, VValue(EntityColor::index(6)));
        EXPECT_EQ(r.properties[24].value, VValue(true));
        EXPECT_EQ(r.properties[26].value, VValue(26.5));
        // Properties 54 and 57 exist only in the longer list; indexing them in the AC1024 result
        // would run past its 28 entries.
        if (count == 58) {
            EXPECT_EQ(r.properties[54].value, VValue(std::string("text")));
            EXPECT_EQ(r.properties[57].value, VValue(57.5));
        }
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

}  // namespace
}  // namespace cad
