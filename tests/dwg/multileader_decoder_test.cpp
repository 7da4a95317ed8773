// The multileader decoders: the context data in its entity and object forms, the record's layout by
// version (arrowhead list, per-line properties or the record's properties given to every line, the
// text-extended bit), the normalised values and counts bounded by what a record holds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/entities/multileader.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

// What the dispatcher gives an arm of a record of version `v`, without names.
DwgEntityArmContext mleader_test_context(DwgVersion v) {
    // The family is derived from the same version that is stored next to it, so the two can't
    // disagree. The remaining fields keep their defaults.
    DwgEntityArmContext context;
    context.family = family_of(v);
    context.version = v;
    return context;
}

// Writes a colour the way the stream's version stores it: a bare index before AC1018, and from
// then on a 32-bit word with 0xC3 in its top byte. Index 3 becomes 0xC3000003, which the layout
// test expects back as EntityColor::index(3).
void mleader_write_color(DwgStreamWriter& s, std::int16_t index) {
    if (s.version < DwgVersion::AC1018) {
        s.main.cmc_index(index);
    } else {
        // The cast to 16 unsigned bits stops a negative index from being sign-extended over the
        // top byte.
        s.main.cmc_word(0xC3000000u | static_cast<std::uint16_t>(index));
    }
}

// One root holding one line of one point; from AC1024 on the line carries its own properties.
void mleader_write_root(DwgStreamWriter& s, Point3 point) {
    s.main.b(true).b(false).bd3(1, 2, 0).bd3(1, 0, 0);
    // The count comes first, then the start and end of the pair. The end differs from the start,
    // so the layout test can check it.
    s.main.bl(1).bd3(0, 0, 0).bd3(0.5, 0, 0);  // one break pair
    // The last value is the number of lines. The points, break groups and line index below belong
    // to that one line.
    s.main.bl(0).bd(0.36).bl(1);
    s.main.bl(1).bd3(point.x, point.y, point.z);
    s.main.bl(1).bl(4).bl(0);  // one break group of segment 4, no pairs
    s.main.bl(0);              // line index
    // These values all differ from the ones mleader_write_record gives the record itself (type 2
    // against 1, colour 3 against 5, size 0.5 against 0.25), so a test can tell which source a
    // decoded line took them from.
    if (s.version >= DwgVersion::AC1024) {
        s.main.bs(2);
        mleader_write_color(s, 3);
        s.h(5, 0x14);
        s.main.bl(25).bd(0.5);
        s.h(5, 0x15);
        s.main.bl(0);
        // This value belongs to the root, not the line, so it follows the last line. Older
        // versions don't store it, and the layout test then expects 0.
        s.main.bs(1);  // attachment direction
    }
}

// The two things tests vary in the context. The defaults give a context with text. With text
// false, the whole text block is left out.
struct MLeaderContextShape {
    std::int16_t text_left_attachment = 1;
    bool text = true;
};

void mleader_write_context_body(DwgStreamWriter& s, const MLeaderContextShape& shape) {
    s.main.bd(1.0).bd3(0, 0, 0).bd(0.18).bd(0.18).bd(0.09);
    // The left attachment is written signed, so that values out of range can be tested.
    s.main.bss(shape.text_left_attachment).bs(1).bs(2).bs(1);
    s.main.b(shape.text);
    if (shape.text) {
        s.t("LEADER");
        s.main.bd3(0, 0, 1);
        s.h(5, 0x11);
        s.main.bd3(21, 14, 0).bd3(1, 0, 0).bd(0).bd(10).bd(2).bd(1.0).bs(1);
        mleader_write_color(s, 7);
        s.main.bs(1).bs(1);
        mleader_write_color(s, 0);
        s.main.bd(1.5).bl(0).b(false).b(false).bs(0).b(false).bd(0).bd(0).b(false);
        // The count, then the heights. The layout test expects both back, including the trailing
        // 0.0.
        s.main.bl(2).bd(1.0).bd(0.0);  // two column sizes
        s.main.b(true).b(false);
    } else {
        // A second false flag takes the place of the text fields, and the plane origin follows at
        // once.
        s.main.b(false);
    }
    s.main.bd3(5, 6, 0).bd3(1, 0, 0).bd3(0, 1, 0).b(false);
    // Only these versions store the two values. The 12 is out of range on purpose and must decode
    // as 2, while older records must come out with 9.
    if (s.version >= DwgVersion::AC1024) s.main.bs(12).bs(9);
}

// The record values that the normalising test varies. Tests fill it by position, so the order of
// the members matters.
struct MLeaderRecordShape {
    std::int16_t content_type = 2;
    std::int16_t text_left_attachment = 1;
    std::int16_t justification = 1;
};

// A MULTILEADER record with one root and the given values.
void mleader_write_record(DwgStreamWriter& s, const MLeaderRecordShape& shape) {
    const DwgVersion v = s.version;
    // Older records carry no version value, yet the layout test expects 2 for them as well.
    if (v >= DwgVersion::AC1024) s.main.bs(2);
    s.main.bl(1);
    mleader_write_root(s, {20.35815762854747, 13.73800829099032, 0});
    // The context always gets its own defaults. The shape's attachment goes only into the record's
    // field further down, so the two can be told apart.
    mleader_write_context_body(s, {});
    s.h(5, 0xD8);
    // From here to the arrowhead size come the record's own line properties: path type 1, colour
    // 5, line type 0x16, weight -2, arrowhead 0x17 and size 0.25. Before AC1024 each line must
    // receive them.
    s.main.bl(0).bs(1);
    mleader_write_color(s, 5);
    s.h(5, 0x16);
    s.main.bls(-2).b(true).b(true).bd(0.36);
    s.h(5, 0x17);
    s.main.bd(0.25).bss(shape.content_type);
    s.h(5, 0x11);
    s.main.bss(shape.text_left_attachment).bs(1).bs(1).bs(0);
    mleader_write_color(s, 7);
    s.main.b(false);
    // A zero handle must decode as no block content handle at all, not as a handle of value 0.
    s.h(5, 0);
    mleader_write_color(s, 0);
    s.main.bd3(1, 1, 1).bd(0).bs(1).b(false);
    // The arrowhead list ends with AC1018, so AC1021 has neither this list nor per-line
    // properties. Each entry is a flag and a handle. The position the test expects, 0 or 1, isn't
    // stored and comes from the order.
    if (v <= DwgVersion::AC1018) {
        s.main.bl(2).b(true);
        s.h(5, 0x18);
        s.main.b(false);
        s.h(5, 0x19);
    }
    s.main.bl(1);
    s.h(5, 0x1A);
    s.t("TAG");
    // The index 3 is stored before the width 0.5, the reverse of their order in
    // MLeaderBlockAttribute.
    s.main.bs(3).bd(0.5);
    s.main.b(false).bs(0).bss(shape.justification).bd(1.0);
    if (v >= DwgVersion::AC1024) s.main.bs(0).bs(9).bs(9);
    if (v >= DwgVersion::AC1027) s.main.b(true);
    // Tests read this marker back after decoding. A field too many or too few in the main stream
    // leaves the reader elsewhere, so the check catches layout errors that the value checks miss.
    s.main.rl(MARKER);
}

TEST(DwgMultiLeaderDecoder, RecordLayoutByVersion) {
    struct Case {
        DwgVersion version;
        std::size_t arrowheads;
        bool line_properties;  // the line keeps its own; otherwise it takes the record's
        bool text_extended;
    };
    // One case for each step in the layout: the list disappears at AC1021, line properties arrive
    // at AC1024 and the text-extended bit at AC1027.
    const Case cases[] = {
        {DwgVersion::AC1018, 2, false, false}, {DwgVersion::AC1021, 0, false, false},
        {DwgVersion::AC1024, 0, true, false},  {DwgVersion::AC1027, 0, true, true},
        {DwgVersion::AC1032, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        auto frame = record_frame(c.version, [&](DwgStreamWriter& s) { mleader_write_record(s, {}); });
        auto built = dwg_multileader_arm(frame.streams(), EntityCommon{}, mleader_test_context(c.version));
        ASSERT_TRUE(built);
        EXPECT_EQ(dwg_read_raw_long(frame.streams().main), MARKER);
        const MultiLeader& m = std::get<MultiLeader>(*built);
        const MLeaderContext& context = *m.context;
        ASSERT_EQ(context.roots.size(), 1u);
        const MLeaderRoot& root = context.roots[0];
        ASSERT_EQ(root.breaks.size(), 1u);
        EXPECT_EQ(root.breaks[0].end, (Point3{0.5, 0, 0}));
        ASSERT_EQ(root.lines.size(), 1u);
        const MLeaderLine& line = root.lines[0];
        ASSERT_EQ(line.vertices.size(), 1u);
        EXPECT_EQ(line.vertices[0], (Point3{20.35815762854747, 13.73800829099032, 0}));
        ASSERT_EQ(line.break_groups.size(), 1u);
        EXPECT_EQ(line.break_groups[0].index, 4);
        EXPECT_EQ(root.attachment_direction, c.line_properties ? 1 : 0);
        if (c.line_properties) {
            EXPECT_EQ(line.path_type, 2);
            EXPECT_EQ(line.color, EntityColor::index(3));
            EXPECT_EQ(line.line_type_handle, std::optional<Handle>(0x14));
            EXPECT_EQ(line.line_weight, (LineWeight{LineWeightKind::Value, 25}));
            EXPECT_EQ(line.arrowhead_size, 0.5);
            EXPECT_EQ(line.arrowhead_handle, std::optional<Handle>(0x15));
        } else {
            // The line stored nothing of its own here, so these are the record's values, copied
            // down to it.
            EXPECT_EQ(line.path_type, 1);
            EXPECT_EQ(line.color, EntityColor::index(5));
            EXPECT_EQ(line.line_type_handle, std::optional<Handle>(0x16));
            EXPECT_EQ(line.line_weight.kind, LineWeightKind::ByBlock);
            EXPECT_EQ(line.arrowhead_size, 0.25);
            EXPECT_EQ(line.arrowhead_handle, std::optional<Handle>(0x17));
        }
        EXPECT_EQ(context.text_contents, "LEADER");
        EXPECT_EQ(context.text_location, (Point3{21, 14, 0}));
        EXPECT_EQ(context.column_heights, (std::vector<double>{1.0, 0.0}));
        EXPECT_EQ(context.plane_origin, (Point3{5, 6, 0}));
        EXPECT_EQ(context.text_top_attachment, c.line_properties ? 2 : 9);  // 12 becomes 2
        EXPECT_EQ(m.arrowheads.size(), c.arrowheads);
        if (c.arrowheads > 0) {
            EXPECT_EQ(m.arrowheads[1], (MLeaderArrowhead{0x19, 1, false}));
            EXPECT_EQ(m.arrowheads[0], (MLeaderArrowhead{0x18, 0, true}));
        }
        ASSERT_EQ(m.block_attributes.size(), 1u);
        EXPECT_EQ(m.block_attributes[0], (MLeaderBlockAttribute{0x1A, "TAG", 0.5, 3}));
        EXPECT_EQ(m.references->style_handle, std::optional<Handle>(0xD8));
        EXPECT_EQ(m.leader_line_weight.kind, LineWeightKind::ByBlock);
        EXPECT_EQ(m.dogleg_length, 0.36);
        EXPECT_EQ(m.references->block_content_handle, std::nullopt);
        EXPECT_EQ(m.extend_leader_to_text, c.text_extended);
        EXPECT_EQ(m.version, 2);
    }
}

TEST(DwgMultiLeaderDecoder, EntityNormalisesItsValues) {
    struct Case {
        std::int16_t content_type;
        std::int16_t text_left_attachment;
        std::int16_t justification;
        std::uint16_t expected_content_type;
        std::uint16_t expected_attachment;
        std::uint16_t expected_justification;
    };
    // Content type 4 becomes 0. Attachments 12 and -1 become 2, while 0 and 10 pass.
    // Justifications 0 and 7 become 2, while 1 and 3 pass.
    const Case cases[] = {
        {2, 12, 1, 2, 2, 1},
        {4, 10, 3, 0, 10, 3},
        {1, -1, 0, 1, 2, 2},
        {3, 0, 7, 3, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content_type << " " << c.text_left_attachment);
        auto frame = record_frame(DwgVersion::AC1024, [&](DwgStreamWriter& s) {
            mleader_write_record(s, {c.content_type, c.text_left_attachment, c.justification});
        });
        auto built =
            dwg_multileader_arm(frame.streams(), EntityCommon{}, mleader_test_context(DwgVersion::AC1024));
        ASSERT_TRUE(built);
        const MultiLeader& m = std::get<MultiLeader>(*built);
        EXPECT_EQ(m.content_type, c.expected_content_type);
        EXPECT_EQ(m.text_left_attachment, c.expected_attachment);
        EXPECT_EQ(m.text_attachment_point, c.expected_justification);
    }
}

TEST(DwgMultiLeaderDecoder, LineWeights) {
    struct Case {
        std::int32_t stored;
        LineWeight expected;
    };
    // The three negative values select a kind and keep their number. Others are plain values, and
    // 100000 is held to 32767, the largest signed 16-bit number.
    const Case cases[] = {
        {-1, {LineWeightKind::ByLayer, -1}}, {-2, {LineWeightKind::ByBlock, -2}},
        {-3, {LineWeightKind::Default, -3}}, {25, {LineWeightKind::Value, 25}},
        {0, {LineWeightKind::Value, 0}},     {100000, {LineWeightKind::Value, 32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(dwg_mleader_line_weight(c.stored), c.expected);
    }
}

TEST(DwgMultiLeaderDecoder, ContextRootCountForms) {
    struct Case {
        const char* name;
        bool object_form;
        std::int32_t count;
        std::vector<int> bits;  // written behind the count
        std::size_t roots;
        bool alternate;
        std::uint8_t flags;
    };
    // In the object form, a count of 0 or -3 is followed by five flag bits, lowest first:
    // 1,0,1,0,0 gives 1 + 4 = 5. If the sixth bit is set there are two roots and no seventh bit.
    // Otherwise a seventh bit chooses between one root and none.
    const Case cases[] = {
        {"entity form, -1: no roots and no bits", false, -1, {}, 0, false, 0},
        {"entity form, 0", false, 0, {}, 0, false, 0},
        {"entity form, 1", false, 1, {}, 1, false, 0},
        {"object form, 0 then 1,0,1,0,0 and 1: two roots", true, 0, {1, 0, 1, 0, 0, 1}, 2, true, 5},
        {"object form, -3 then 0,0,0,0,1, 0 and 1: one root", true, -3, {0, 0, 0, 0, 1, 0, 1}, 1, true, 16},
        {"object form, 0 then 1,1,1,1,1, 0 and 0: none", true, 0, {1, 1, 1, 1, 1, 0, 0}, 0, true, 31},
        {"object form, 1: as the entity form", true, 1, {}, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            // Written signed because some cases use negative counts.
            s.main.bls(c.count);
            for (int bit : c.bits)
                s.main.b(bit != 0);
            for (std::size_t i = 0; i < c.roots; ++i)
                mleader_write_root(s, {1, 1, 0});
            mleader_write_context_body(s, {12, false});
            s.main.rl(MARKER);
        });
        auto data = decode_mleader_context_data(frame.streams(), DwgFormatFamily::R2004, c.object_form);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->context.roots.size(), c.roots);
        EXPECT_EQ(data->alternate_form, c.alternate);
        EXPECT_EQ(data->alternate_flags, c.flags);
        EXPECT_EQ(data->context.overall_scale, 1.0);
        EXPECT_EQ(data->context.text_left_attachment, 2);  // 12 becomes 2
        EXPECT_FALSE(data->context.has_text_contents);
        // No text block was written, so 1.5 isn't read from the record here: it is the value a
        // context has without text.
        EXPECT_EQ(data->context.background_scale_factor, 1.5);
        EXPECT_EQ(data->context.plane_origin, (Point3{5, 6, 0}));
        EXPECT_EQ(dwg_read_raw_long(frame.streams().main), MARKER);
    }
}

TEST(DwgMultiLeaderDecoder, CountsStopAtTheRecordsBits) {
    // Roots, lines, points, break groups and pairs each claiming the cap, in a record of a few
    // hundred bytes.
    auto frame = record_frame(DwgVersion::AC1024, [](DwgStreamWriter& s) {
        s.main.bs(2).bl(100000);
        s.main.b(true).b(false).bd3(0, 0, 0).bd3(1, 0, 0).bl(100000);
        // A break pair takes two points of three doubles, so these 300 zeros cover 50 pairs, far
        // short of the 100000 claimed.
        for (int i = 0; i < 300; ++i)
            s.main.bd(0.0);
        // The last two values are the line count and the first line's point count. The 300 ones
        // that follow would fill only 100 points.
        s.main.bl(0).bd(0).bl(100000).bl(100000);
        for (int i = 0; i < 300; ++i)
            s.main.bd(1.0);
        s.main.bl(100000).bl(1).bl(100000);
        for (int i = 0; i < 300; ++i)
            s.main.bd(0.0);
    });
    auto decoded = decode_multileader(frame.streams(), DwgFormatFamily::R2010Plus, DwgVersion::AC1024);
    // Oversized counts must be cut short, not make the whole decode fail.
    ASSERT_TRUE(decoded);
    std::size_t items = 0;
    for (const MLeaderRoot& root : decoded->context.context.roots) {
        items += 1 + root.breaks.size();
        for (const MLeaderLine& line : root.lines) {
            items += 1 + line.vertices.size() + line.break_groups.size();
            for (const MLeaderBreakGroup& group : line.break_groups)
                items += group.pairs.size();
        }
    }
    // A loose ceiling: it leaves room for how the bits happen to be read, yet lies far below even
    // one honoured count of 100000.
    EXPECT_LE(items, 2000u);
}

}  // namespace
}  // namespace cad
