// MULTILEADER: the entity codes, block attributes, arrowheads, proxy graphics and groups, and the
// context data with its leaders, leader lines, breaks and break groups.

#include <string>

#include <gtest/gtest.h>

#include "core/dxf/entities/mleader_context_reader.h"
#include "core/dxf/entities/multileader_reader.h"
#include "tests/dxf/entities/entity_test_support.h"

namespace cad {
namespace {

using test::Pairs;
using test::ReaderCase;
using test::run_cases;

using Bytes = std::vector<std::uint8_t>;

// Gives run_cases a plain function of one reader argument to call for each case.
Result<MultiLeader> read_multileader(DxfPairReader& reader) {
    return dxf_read_entity_multileader(reader);
}

// Reads a context block (the pairs after its 300 pair) into a default multileader's context.
Result<MLeaderContext> read_context(DxfPairReader& reader) {
    // Works on a copy of the default context, so every case starts from the same values and a
    // field without a pair keeps its default.
    MLeaderContext context = *default_multileader().context;
    auto read = dxf_read_mleader_context(reader, context);
    // On failure the partly filled context is discarded and only the error is passed on.
    if (!read) return std::move(read).error();
    return context;
}

// After this marker a 330 opens a block attribute entry. Before any marker the same code names the
// owner, so the attribute cases must start with it.
const Pairs MLEADER = {{100, "AcDbMLeader"}};

TEST(DxfMultiLeaderReader, EntityCodes) {
    const std::vector<ReaderCase<MultiLeader>> cases = {
        {"defaults",
         {},
         [](const MultiLeader& m) {
             // Compares the whole entity, so a pair list with nothing in it may not change a
             // single compared field.
             EXPECT_EQ(m, default_multileader());
             // Absent graphics are not the same as empty graphics: the field has no value here,
             // while a lone count or lone bytes further down give it an empty byte string.
             EXPECT_FALSE(m.common.extras->rare->graphics_data.has_value());
             // No reference handle: the references keep nothing on the heap.
             EXPECT_FALSE(m.references.stored());
         }},
        {"scalars and booleans",
         {{41, "0.5"},
          {42, "0.25"},
          {43, "90"},
          {45, "3"},
          {90, "-5"},
          {178, "7"},
          {270, "1"},
          {290, "0"},
          {291, "0"},
          {292, "1"},
          {293, "1"},
          {294, "1"},
          {295, "1"},
          {0, "LINE"}},
         [](const MultiLeader& m) {
             EXPECT_EQ(m.dogleg_length, 0.5);
             EXPECT_EQ(m.arrowhead_size, 0.25);
             EXPECT_EQ(m.block_content_rotation, 90.0);
             EXPECT_EQ(m.overall_scale, 3.0);
             // 90 is read as a signed number, so -5 is kept as it is.
             EXPECT_EQ(m.style_override_flags, -5);
             EXPECT_EQ(m.text_align_in_ipe, 7);
             EXPECT_EQ(m.version, 1);
             EXPECT_FALSE(m.enable_landing);
             EXPECT_FALSE(m.enable_dogleg);
             EXPECT_TRUE(m.text_frame && m.annotation_scale_enabled && m.text_direction_negative &&
                         m.extend_leader_to_text);
         },
         "0 LINE"},
        {"enumerations map unknown values to their fallbacks",
         {{172, "3"},
          {170, "5"},
          {273, "12"},
          {272, "-1"},
          {173, "11"},
          {95, "-3"},
          {174, "7"},
          {175, "3"},
          {176, "2"},
          {179, "0"},
          {271, "2"}},
         [](const MultiLeader& m) {
             // Values that are not accepted do not move to the nearest limit but to a fixed
             // fallback for the field: 273 = 12 gives 2, and 179 = 0 also gives 2.
             EXPECT_EQ(m.content_type, 0);
             EXPECT_EQ(m.leader_type, 1);
             EXPECT_EQ(m.text_top_attachment, 2);
             EXPECT_EQ(m.text_bottom_attachment, 2);
             EXPECT_EQ(m.text_left_attachment, 2);
             EXPECT_EQ(m.text_right_attachment, 2);
             EXPECT_EQ(m.text_angle_type, 1);
             EXPECT_EQ(m.text_alignment, 0);
             EXPECT_EQ(m.block_connection_type, 0);
             EXPECT_EQ(m.text_attachment_point, 2);
             EXPECT_EQ(m.text_attachment_direction, 0);
         }},
        {"enumerations keep their accepted values",
         {{172, "1"},
          {170, "0"},
          {273, "0"},
          {272, "10"},
          {173, "4"},
          {95, "6"},
          {174, "2"},
          {175, "2"},
          {176, "1"},
          {179, "3"},
          {271, "1"}},
         [](const MultiLeader& m) {
             EXPECT_EQ(m.content_type, 1);
             // 0 is an accepted value here and must replace the default of 1; it does not mean
             // that the code is missing.
             EXPECT_EQ(m.leader_type, 0);
             EXPECT_EQ(m.text_top_attachment, 0);
             // 10 is accepted for this attachment, while the case above turns -1 into 2.
             EXPECT_EQ(m.text_bottom_attachment, 10);
             EXPECT_EQ(m.text_left_attachment, 4);
             EXPECT_EQ(m.text_right_attachment, 6);
             EXPECT_EQ(m.text_angle_type, 2);
             EXPECT_EQ(m.text_alignment, 2);
             EXPECT_EQ(m.block_connection_type, 1);
             EXPECT_EQ(m.text_attachment_point, 3);
             EXPECT_EQ(m.text_attachment_direction, 1);
         }},
        {"values of the wrong kind or range are dropped",
         {{170, "70000"}, {90, "4294967296"}},
         [](const MultiLeader& m) {
             // 70000 does not fit in 16 bits and 4294967296 is one more than 32 bits can hold.
             // Both pairs are dropped instead of wrapped, so the defaults 1 and 0 remain.
             EXPECT_EQ(m.leader_type, 1);
             EXPECT_EQ(m.style_override_flags, 0);
         }},
        {"line weight and colours",
         {{171, "-2"}, {91, "-1023410174"}, {93, "5"}, {100, "AcDbMLeader"}, {92, "256"}},
         [](const MultiLeader& m) {
             EXPECT_EQ(m.leader_line_weight.kind, LineWeightKind::ByBlock);
             // The colour comes as a signed number. Adding 4294967296 to -1023410174 gives
             // 3271557122, whose top byte C3 selects an indexed colour and whose low byte is 2.
             EXPECT_EQ(m.leader_line_color, EntityColor::index(2));  // 0xC3000002
             EXPECT_EQ(m.block_content_color, EntityColor::index(5));
             // 256 has no type byte at the top and is read as a colour number, where it means by
             // layer.
             EXPECT_EQ(m.text_color, EntityColor::by_layer());
         }},
        {"block content scale needs X and Y; Z defaults to 0",
         {{10, "2"}, {20, "3"}},
         [](const MultiLeader& m) {
             // Once X and Y are both present the scale is replaced as a whole, so the missing Z
             // becomes 0 and not the default 1.
             EXPECT_EQ(m.block_content_scale, (std::array<double, 3>{2, 3, 0}));
         }},
        {"block content scale without Y keeps its default",
         {{10, "2"}, {30, "3"}},
         [](const MultiLeader& m) {
             // Without Y the given X and Z are discarded too; no component is taken over alone.
             EXPECT_EQ(m.block_content_scale, (std::array<double, 3>{1, 1, 1}));
         }},
        {"handles: 340 keeps 0, 342 ignores it, bad text leaves the field",
         {{340, "0"}, {341, "+1a"}, {342, "0"}, {343, "zz"}, {344, "FF"}},
         [](const MultiLeader& m) {
             // A style handle of 0 is stored as the handle 0, while the arrowhead handle treats 0
             // as none. The text "zz" is not a hexadecimal number and leaves its field empty
             // without failing the read.
             EXPECT_EQ(m.references->style_handle, std::optional<Handle>(0));
             EXPECT_EQ(m.references->leader_line_type_handle, std::optional<Handle>(0x1A));
             EXPECT_FALSE(m.references->arrowhead_handle.has_value());
             EXPECT_FALSE(m.references->text_style_handle.has_value());
             EXPECT_EQ(m.references->block_content_handle, std::optional<Handle>(0xFF));
         }},
        {"arrowhead entries take the handle of the next 345",
         {{345, "2A"}, {94, "0"}, {345, " 1F "}, {94, "3"}, {345, "5"}, {345, "0"}},
         [](const MultiLeader& m) {
             // There are two 94 pairs and so two entries. The 2A that comes before the first 94
             // shows up in neither.
             ASSERT_EQ(m.arrowheads.size(), 2u);
             // The spaces around 1F are ignored when the handle is read.
             EXPECT_EQ(m.arrowheads[0], (MLeaderArrowhead{0x1F, 0, true}));
             // After a 345 of 5 and then one of 0, this entry is left without a handle.
             EXPECT_EQ(m.arrowheads[1], (MLeaderArrowhead{std::nullopt, 3, false}));
         }},
        {"a 330 before any marker is the owner",
         {{330, "2A"}, {177, "3"}},
         [](const MultiLeader& m) {
             // No 100 marker has been read, so 330 is taken as the owner and the 177 after it has
             // no entry to fill.
             EXPECT_EQ(m.common.owner, 0x2Au);
             EXPECT_TRUE(m.block_attributes.empty());
         }},
        {"one block attribute from 330, 177, 44, 302",
         test::joined(MLEADER, {{330, "2A"}, {177, "3"}, {44, "0.5"}, {302, "A"}, {44, "0.25"}}),
         [](const MultiLeader& m) {
             ASSERT_EQ(m.block_attributes.size(), 1u);
             // 330 opens the entry, 177 and 44 fill it, and 302 gives the text and closes it.
             EXPECT_EQ(m.block_attributes[0], (MLeaderBlockAttribute{0x2A, "A", 0.5, 3}));
             // The entry was closed by its 302, so the second 44 goes to the entity instead of
             // overwriting the 0.5 inside the entry.
             EXPECT_EQ(m.attribute_width, 0.25);
         }},
        {"a second 330 closes the open entry with an empty text",
         test::joined(MLEADER, {{330, "2A"}, {330, "0"}, {302, "B"}, {330, "2C"}}),
         [](const MultiLeader& m) {
             ASSERT_EQ(m.block_attributes.size(), 3u);
             // The second 330 arrives before a 302, so this entry is stored with an empty text,
             // 0.0 and 0.
             EXPECT_EQ(m.block_attributes[0], (MLeaderBlockAttribute{0x2A, "", 0.0, 0}));
             // A handle of 0 still opens an entry, but the entry holds no handle.
             EXPECT_EQ(m.block_attributes[1], (MLeaderBlockAttribute{std::nullopt, "B", 0.0, 0}));
             // This entry is still open when the pairs run out and must be stored at that point,
             // otherwise the last attribute would be lost.
             EXPECT_EQ(m.block_attributes[2], (MLeaderBlockAttribute{0x2C, "", 0.0, 0}));
         }},
        {"a 44 without an open entry is the entity's attribute width",
         {{44, "0.25"}},
         [](const MultiLeader& m) {
             EXPECT_EQ(m.attribute_width, 0.25);
             EXPECT_TRUE(m.block_attributes.empty());
         }},
        {"proxy graphics cut to the declared count",
         {{100, "AcDbEntity"}, {92, "4"}, {310, "0A0B0C0D0E"}},
         [](const MultiLeader& m) {
             // Five bytes arrive and four are declared, so the 0E is cut off.
             EXPECT_EQ(*m.common.extras->rare->graphics_data, (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
         }},
        {"a larger declared count keeps what came; 160 declares too",
         {{100, "AcDbEntity"}, {160, "10"}, {310, "0102"}, {310, "03"}},
         [](const MultiLeader& m) {
             // The two 310 pairs are joined in order. A declared 10 against three bytes is not
             // padded.
             EXPECT_EQ(*m.common.extras->rare->graphics_data, (Bytes{1, 2, 3}));
         }},
        {"bytes without a count give an empty byte string",
         {{100, "AcDbEntity"}, {310, "0A0B"}},
         [](const MultiLeader& m) {
             // Without a declared count no byte is kept, yet the field is present because a 310
             // was seen.
             ASSERT_TRUE(m.common.extras->rare->graphics_data.has_value());
             EXPECT_TRUE(m.common.extras->rare->graphics_data->empty());
         }},
        {"a count without bytes gives an empty byte string",
         {{100, "AcDbEntity"}, {92, "3"}},
         [](const MultiLeader& m) {
             // The count alone is enough to make the field present, here with no bytes in it.
             ASSERT_TRUE(m.common.extras->rare->graphics_data.has_value());
             EXPECT_TRUE(m.common.extras->rare->graphics_data->empty());
         }},
        {"a 92 outside AcDbEntity is the text colour",
         {{100, "AcDbEntity"}, {100, "AcDbMLeader"}, {92, "-1023410169"}},
         [](const MultiLeader& m) {
             // The second marker leaves the AcDbEntity part, so 92 no longer declares a byte
             // count. As an unsigned number the value is 0xC3000007, an indexed colour with index
             // 7.
             EXPECT_EQ(m.text_color, EntityColor::index(7));
             EXPECT_FALSE(m.common.extras->rare->graphics_data.has_value());
         }},
        {"a short CONTEXT_DAT is a common code; the context stays default",
         {{300, "CONTEXT_DAT"}, {40, "2"}},
         [](const MultiLeader& m) { EXPECT_EQ(m.context, default_multileader().context); }},
        {"reactors append, the extension dictionary takes 0, other groups drop everything",
         {{102, "{ACAD_REACTORS"},
          {330, "1A"},
          {330, "1B"},
          {102, "}"},
          {102, "{ACAD_XDICTIONARY"},
          {360, "0"},
          {102, "}"},
          {102, "{OTHER"},
          {41, "9"},
          {102, "{NESTED"},
          {102, " } "},
          {102, "no brace"},
          {42, "1"}},
         [](const MultiLeader& m) {
             // Both 330 pairs inside the group become reactors, in order. Read outside the group
             // they would have been owner or attribute handles.
             EXPECT_EQ(m.common.extras->rare->reactors, (std::vector<Handle>{0x1A, 0x1B}));
             EXPECT_EQ(m.common.extras->rare->xdictionary, std::optional<Handle>(0));
             // 0.36 is the default: the 41 of 9 lies inside a group of another name and must not
             // reach the entity field.
             EXPECT_EQ(m.dogleg_length, 0.36);
             EXPECT_EQ(m.arrowhead_size, 1.0);
         }},
        {"an unclosed group ends before the next entity",
         {{102, "{ACAD_REACTORS"}, {330, "1A"}, {0, "LINE"}, {8, "X"}, {0, "CIRCLE"}},
         [](const MultiLeader& m) {
             // The 0 pair ends the group and the entity together, even without a closing brace,
             // and the handle read so far is kept.
             EXPECT_EQ(m.common.extras->rare->reactors, (std::vector<Handle>{0x1A}));
             // The 8 after LINE belongs to the next entity. A reader that searched on for the
             // brace would have taken X as this layer.
             EXPECT_EQ(m.common.layer, "0");
         },
         "0 LINE"},
        {"the context block, then entity codes again",
         {{300, "CONTEXT_DATA{"}, {40, "2"}, {41, "7"}, {301, "}"}, {41, "0.5"}, {0, "LINE"}},
         [](const MultiLeader& m) {
             EXPECT_EQ(m.context->overall_scale, 2.0);
             // Code 41 depends on where it stands: inside the context block it is the text height.
             EXPECT_EQ(m.context->text_height, 7.0);
             // After the closing 301 the same code 41 is the dogleg length again, so the entity
             // reader must go on exactly behind the block.
             EXPECT_EQ(m.dogleg_length, 0.5);
         },
         "0 LINE"},
    };
    run_cases(cases, read_multileader);
}

TEST(DxfMultiLeaderReader, ColourValues) {
    struct Case {
        std::uint32_t value;
        EntityColor color;
    };
    // The top byte picks the kind: C0 by layer, C1 by block, C2 true colour, C3 indexed and C8 by
    // entity. For C0 and C1 the lower bytes do not matter. 0xC2FF8000 splits into FF, 80, 00, that
    // is 255, 128, 0. With another top byte, small values such as 7 or 256 are colour numbers, and
    // larger ones such as 0x00102030 are taken as red, green and blue.
    const Case cases[] = {
        {0xC0000005u, EntityColor::by_layer()},
        {0xC1FFFFFFu, EntityColor::by_block()},
        {0xC2FF8000u, EntityColor::rgb(255, 128, 0)},
        {0xC3000005u, EntityColor::index(5)},
        {0xC3000000u, EntityColor::by_block()},
        {0xC8000001u, EntityColor::by_entity()},
        {7u, EntityColor::index(7)},
        {256u, EntityColor::by_layer()},
        {0u, EntityColor::by_block()},
        {0x00102030u, EntityColor::rgb(0x10, 0x20, 0x30)},
        {0xFFFFFFFFu, EntityColor::rgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(dxf_mleader_color(c.value), c.color);
    }
}

TEST(DxfMultiLeaderReader, TextFormsOfAsciiFiles) {
    // Binary files carry 310 as bytes and numbers as numbers, so these forms exist only in ASCII.
    auto source = test::dxf_source_after_marker(
        {{100, "AcDbEntity"}, {92, "2"}, {310, "0AZZ0B"}, {41, "x"}, {290, "yes"}});
    auto read = dxf_read_entity_multileader(*source);
    ASSERT_TRUE(read);
    // The unreadable pair ZZ is skipped while the bytes on both sides of it are kept, which just
    // fills the declared count of 2.
    EXPECT_EQ(*read->common.extras->rare->graphics_data, (Bytes{0x0A, 0x0B}));
    // A text that is not a number leaves the default in place and does not end the read.
    EXPECT_EQ(read->dogleg_length, 0.36);
    EXPECT_TRUE(read->enable_landing);
}

TEST(DxfMultiLeaderReader, PairSourceErrorsEndTheEntity) {
    // Each text puts "xx" where a group code must stand. The three depths matter because every
    // nested reader has to hand the error up to its caller.
    const char* texts[] = {
        "0\nDXF\n41\n1.0\nxx\n1\n",                                           // at the entity level
        "0\nDXF\n102\n{ACAD_REACTORS\n330\n1A\nxx\n1\n",                      // inside a group
        "0\nDXF\n300\nCONTEXT_DATA{\n302\nLEADER{\n304\nLEADER_LINE{\nxx\n",  // inside a leader line
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto source = test::dxf_source_text(text);
        // The entity reader starts after the 0 pair that names the entity, so that pair is
        // consumed first.
        ASSERT_TRUE(source->next_pair());
        // The pairs before the error do not produce a partial entity; the call yields an error
        // alone.
        EXPECT_FALSE(dxf_read_entity_multileader(*source).has_value());
    }
}

// The opening pairs are kept apart so that a case can nest them with joined and decide for itself
// which levels to close.
const Pairs LEADER_OPEN = {{302, "LEADER{"}};
const Pairs LINE_OPEN = {{304, "LEADER_LINE{"}};

TEST(DxfMleaderContextReader, ContextLevel) {
    const MLeaderContext defaults = *default_multileader().context;
    const std::vector<ReaderCase<MLeaderContext>> cases = {
        {"a scale alone; the caller reads on after 301",
         {{40, "2.0"}, {301, "}"}, {8, "X"}},
         [defaults](const MLeaderContext& c) {
             // Starts from the defaults and changes one field, so the comparison also shows that
             // no other field was touched.
             MLeaderContext expected = defaults;
             expected.overall_scale = 2.0;
             EXPECT_EQ(c, expected);
         },
         "8 X"},
        {"a point needs X and Y",
         {{12, "5.0"}, {22, "6.0"}, {33, "4"}, {301, "}"}},
         [](const MLeaderContext& c) {
             // 12 and 22 are enough for a point, and the missing Z becomes 0.
             EXPECT_EQ(c.text_location, (Point3{5, 6, 0}));
             // 33 alone has neither X nor Y, so it is dropped and the default direction stays.
             EXPECT_EQ(c.text_direction, (Vector3{1, 0, 0}));
         }},
        {"every point family to its field",
         {{10, "1"}, {20, "1"},  {11, "0"},  {21, "1"},  {31, "0"},  {13, "0"},  {23, "1"},
          {14, "1"}, {24, "0"},  {15, "3"},  {25, "4"},  {35, "5"},  {16, "2"},  {26, "3"},
          {36, "4"}, {110, "7"}, {120, "8"}, {111, "0"}, {121, "1"}, {112, "1"}, {122, "0"}},
         [](const MLeaderContext& c) {
             // Each family is assembled by itself, so a 20 may only complete the 10 family and
             // never a neighbouring one. Families without a Z get 0 there.
             EXPECT_EQ(c.content_base_point, (Point3{1, 1, 0}));
             EXPECT_EQ(c.text_normal, (Vector3{0, 1, 0}));
             EXPECT_EQ(c.text_direction, (Vector3{0, 1, 0}));
             EXPECT_EQ(c.block_normal, (Vector3{1, 0, 0}));
             EXPECT_EQ(c.block_location, (Point3{3, 4, 5}));
             EXPECT_EQ(c.block_scale, (std::array<double, 3>{2, 3, 4}));
             EXPECT_EQ(c.plane_origin, (Point3{7, 8, 0}));
             EXPECT_EQ(c.plane_x_axis, (Vector3{0, 1, 0}));
             EXPECT_EQ(c.plane_y_axis, (Vector3{1, 0, 0}));
         }},
        {"scalars, enumerations, colours, booleans, texts and handles",
         {{41, "2.5"},          {42, "0.5"}, {43, "3"},   {44, "4"},  {45, "1.5"}, {46, "0.25"}, {140, "0.3"},
          {141, "2"},           {142, "9"},  {143, "1"},  {144, "5"}, {144, "6"},  {145, "0.1"}, {90, "5"},
          {91, "256"},          {92, "-7"},  {93, "0"},   {170, "2"}, {171, "3"},  {172, "5"},   {173, "-2"},
          {174, "11"},          {175, "10"}, {176, "2"},  {177, "1"}, {272, "0"},  {273, "-1"},  {290, "1"},
          {291, "1"},           {292, "1"},  {293, "1"},  {294, "1"}, {295, "0"},  {296, "1"},   {297, "1"},
          {304, "\\A1;LEADER"}, {340, "0"},  {341, "+2b"}},
         [](const MLeaderContext& c) {
             EXPECT_EQ(c.text_height, 2.5);
             EXPECT_EQ(c.text_rotation, 0.5);
             EXPECT_EQ(c.text_width, 3.0);
             EXPECT_EQ(c.text_defined_height, 4.0);
             EXPECT_EQ(c.line_spacing_factor, 1.5);
             EXPECT_EQ(c.block_rotation, 0.25);
             EXPECT_EQ(c.arrowhead_size, 0.3);
             EXPECT_EQ(c.background_scale_factor, 2.0);
             EXPECT_EQ(c.column_width, 9.0);
             EXPECT_EQ(c.column_gutter, 1.0);
             // 144 may repeat and each value is appended, while the other scalars hold one value.
             EXPECT_EQ(c.column_heights, (std::vector<double>{5, 6}));
             EXPECT_EQ(c.landing_gap, 0.1);
             EXPECT_EQ(c.text_color, EntityColor::index(5));
             EXPECT_EQ(c.background_color, EntityColor::by_layer());
             EXPECT_EQ(c.background_transparency, -7);
             EXPECT_EQ(c.block_color, EntityColor::by_block());
             EXPECT_EQ(c.line_spacing_style, 2);
             EXPECT_EQ(c.text_attachment, 3);
             EXPECT_EQ(c.text_flow_direction, 5);
             EXPECT_EQ(c.column_type, -2);
             // 11 is not accepted and falls back to 2, while the right side below keeps 10.
             EXPECT_EQ(c.text_left_attachment, 2);
             EXPECT_EQ(c.text_right_attachment, 10);
             EXPECT_EQ(c.text_alignment, 2);
             EXPECT_EQ(c.block_connection_type, 1);
             EXPECT_EQ(c.text_bottom_attachment, 0);
             EXPECT_EQ(c.text_top_attachment, 2);
             EXPECT_TRUE(c.has_text_contents && c.background_color_on && c.background_fill &&
                         c.use_auto_height && c.column_flow_reversed && c.has_block_contents &&
                         c.plane_normal_reversed);
             EXPECT_FALSE(c.word_break);
             // At context level 304 carries the text contents. Inside a leader the same code opens
             // a leader line, so the level decides how it is read.
             EXPECT_EQ(c.text_contents, "\\A1;LEADER");
             // The context keeps a text style handle of 0 as a value; it does not treat it as
             // missing.
             EXPECT_EQ(c.text_style_handle, std::optional<Handle>(0));
             EXPECT_EQ(c.block_content_handle, std::optional<Handle>(0x2B));
         }},
        {"the matrix takes the first 16 values",
         [] {
             // The pair list is built by a lambda called on the spot, since twenty numbered pairs
             // need a loop. They carry 0 to 19 in order.
             Pairs pairs;
             for (int i = 0; i < 20; ++i)
                 pairs.push_back({47, std::to_string(i)});
             return pairs;
         }(),
         [](const MLeaderContext& c) {
             // The values 0 to 15 land in reading order. 16 to 19 must neither overwrite them nor
             // run past the end of the matrix.
             for (std::size_t i = 0; i < 16; ++i)
                 EXPECT_EQ(c.block_matrix.values[i], static_cast<double>(i));
         }},
        {"302 opens a leader when it begins with LEADER",
         {{302, "LEADERS"}, {303, "}"}, {302, "LEAD"}, {302, "LEADER_LINE{"}, {303, "}"}, {301, "}"}},
         [](const MLeaderContext& c) { EXPECT_EQ(c.roots.size(), 2u); }},
        {"a code-0 pair ends every open level",
         test::joined(test::joined(LEADER_OPEN, LINE_OPEN), {{10, "1"}, {20, "2"}, {0, "LINE"}}),
         [](const MLeaderContext& c) {
             // No closing pair is given for the line, the leader or the context. The 0 pair ends
             // all three, and what each had collected is passed up and kept, including the open
             // vertex.
             ASSERT_EQ(c.roots.size(), 1u);
             ASSERT_EQ(c.roots[0].lines.size(), 1u);
             EXPECT_EQ(c.roots[0].lines[0].vertices, (std::vector<Point3>{{1, 2, 0}}));
         },
         "0 LINE"},
        {"an unclosed leader reads 301 and later pairs as its own",
         test::joined(LEADER_OPEN, {{301, "}"}, {40, "2"}, {41, "5"}, {0, "LINE"}}),
         [](const MLeaderContext& c) {
             ASSERT_EQ(c.roots.size(), 1u);
             // Only a 303 closes a leader, so the 301 is skipped here and the 40 becomes the
             // landing distance of the leader.
             EXPECT_EQ(c.roots[0].landing_distance, 2.0);
             // The context scale keeps its default, because the leader has consumed the 40.
             EXPECT_EQ(c.overall_scale, 1.0);
             EXPECT_EQ(c.roots[0].direction, (Vector3{1, 0, 0}));
         },
         "0 LINE"},
    };
    run_cases(cases, read_context);
}

TEST(DxfMleaderContextReader, Leaders) {
    const std::vector<ReaderCase<MLeaderContext>> cases = {
        {"leader fields",
         test::joined(LEADER_OPEN, {{10, "1"},
                                    {20, "2"},
                                    {30, "3"},
                                    {11, "0"},
                                    {21, "-1"},
                                    {40, "0.7"},
                                    {90, "4"},
                                    {271, "1"},
                                    {290, "0"},
                                    {291, "0"},
                                    {303, "}"},
                                    {301, "}"}}),
         [](const MLeaderContext& c) {
             ASSERT_EQ(c.roots.size(), 1u);
             const MLeaderRoot& r = c.roots[0];
             EXPECT_EQ(r.connection_point, (Point3{1, 2, 3}));
             EXPECT_EQ(r.direction, (Vector3{0, -1, 0}));
             EXPECT_EQ(r.landing_distance, 0.7);
             EXPECT_EQ(r.leader_index, 4);
             EXPECT_EQ(r.attachment_direction, 1);
             // The flag comes from 290 and not from the presence of the point: it is false
             // although 10, 20 and 30 were read. The direction flag and 291 work the same way.
             EXPECT_FALSE(r.has_connection_point);
             EXPECT_FALSE(r.has_direction);
         }},
        {"break pairs close at the next 12 and at the end",
         test::joined(LEADER_OPEN, {{12, "1"},
                                    {22, "1"},
                                    {13, "2"},
                                    {23, "2"},
                                    {12, "3"},
                                    {22, "3"},
                                    {13, "4"},
                                    {23, "4"},
                                    {303, "}"}}),
         [](const MLeaderContext& c) {
             // A break has a start from 12 and 22 and an end from 13 and 23. The second 12 stores
             // the first pair before it begins the next, and the 303 stores the last one.
             ASSERT_EQ(c.roots.size(), 1u);
             EXPECT_EQ(c.roots[0].breaks,
                       (std::vector<MLeaderBreak>{{{1, 1, 0}, {2, 2, 0}}, {{3, 3, 0}, {4, 4, 0}}}));
         }},
        {"an incomplete break is not appended",
         test::joined(LEADER_OPEN, {{12, "1"}, {13, "2"}, {23, "2"}, {303, "}"}}),
         [](const MLeaderContext& c) { EXPECT_TRUE(c.roots.at(0).breaks.empty()); }},
        {"304 opens a line only with LEADER_LINE",
         test::joined(LEADER_OPEN, {{304, "LEADER_LIN"}, {304, "LEADER_LINE{"}, {305, "}"}, {303, "}"}}),
         [](const MLeaderContext& c) { EXPECT_EQ(c.roots.at(0).lines.size(), 1u); }},
    };
    run_cases(cases, read_context);
}

// A context with one leader holding one line of the given pairs.
Pairs one_line(const Pairs& line) {
    // Wraps the pairs in both opening levels and closes them from the inside out: 305 for the
    // line, 303 for the leader, 301 for the context.
    return test::joined(test::joined(test::joined(LEADER_OPEN, LINE_OPEN), line),
                        {{305, "}"}, {303, "}"}, {301, "}"}});
}

TEST(DxfMleaderContextReader, LeaderLines) {
    const auto line_of = [](const MLeaderContext& c) -> const MLeaderLine& {
        // at() throws if the leader or the line is missing, so a reader that found none fails the
        // test instead of reading outside a vector.
        return c.roots.at(0).lines.at(0);
    };
    const std::vector<ReaderCase<MLeaderContext>> cases = {
        {"vertices start at 10; a 20 before any 10 is dropped",
         one_line({{20, "9"}, {10, "1"}, {20, "2"}, {10, "3"}, {30, "4"}}),
         [&](const MLeaderContext& c) {
             // The first 20 has no open vertex and is dropped. Each 10 then opens one, and later
             // coordinates go into it, so the second vertex has Y = 0 and Z = 4. Unlike the
             // context points, X alone is enough here.
             EXPECT_EQ(line_of(c).vertices, (std::vector<Point3>{{1, 2, 0}, {3, 0, 4}}));
         }},
        {"line fields; a handle of 0 stays absent",
         one_line({{40, "0.5"},
                   {91, "7"},
                   {92, "3"},
                   {93, "2"},
                   {170, "2"},
                   {171, "25"},
                   {340, "0"},
                   {341, "1C"}}),
         [&](const MLeaderContext& c) {
             const MLeaderLine& l = line_of(c);
             EXPECT_EQ(l.arrowhead_size, 0.5);
             EXPECT_EQ(l.line_index, 7);
             EXPECT_EQ(l.color, EntityColor::index(3));
             EXPECT_EQ(l.flags, 2);
             EXPECT_EQ(l.path_type, 2);
             EXPECT_EQ(l.line_weight, (LineWeight{LineWeightKind::Value, 25}));
             // On a line a line type handle of 0 counts as none, unlike the text style handle of
             // the context.
             EXPECT_FALSE(l.line_type_handle.has_value());
             EXPECT_EQ(l.arrowhead_handle, std::optional<Handle>(0x1C));
         }},
        {"break groups by 90",
         one_line({{90, "0"},
                   {11, "1"},
                   {21, "1"},
                   {12, "2"},
                   {22, "2"},
                   {90, "1"},
                   {11, "3"},
                   {21, "3"},
                   {12, "4"},
                   {22, "4"}}),
         [&](const MLeaderContext& c) {
             const MLeaderLine& l = line_of(c);
             const MLeaderBreak first{{1, 1, 0}, {2, 2, 0}};
             const MLeaderBreak second{{3, 3, 0}, {4, 4, 0}};
             // Each 90 opens a group with its own index, and the complete pairs that follow belong
             // to it until the next 90.
             EXPECT_EQ(l.break_groups, (std::vector<MLeaderBreakGroup>{{0, {first}}, {1, {second}}}));
             // The count is the number of groups read. The next two checks cover the first group
             // only: its index and its breaks, without the pair of the second group.
             EXPECT_EQ(l.break_group_count, 2u);
             EXPECT_EQ(l.first_break_group_index, 0);
             EXPECT_EQ(l.breaks, (std::vector<MLeaderBreak>{first}));
         }},
        {"breaks without any 90 form one group of index 0; a later 11 closes a pair",
         one_line({{11, "1"}, {21, "1"}, {12, "2"}, {22, "2"}, {11, "5"}, {21, "5"}, {12, "6"}, {22, "6"}}),
         [&](const MLeaderContext& c) {
             const MLeaderLine& l = line_of(c);
             ASSERT_EQ(l.break_groups.size(), 1u);
             // With no 90 to open a group, the first break needs one made for it, and that group
             // gets index 0.
             EXPECT_EQ(l.break_groups[0].index, 0);
             EXPECT_EQ(l.break_groups[0].pairs,
                       (std::vector<MLeaderBreak>{{{1, 1, 0}, {2, 2, 0}}, {{5, 5, 0}, {6, 6, 0}}}));
         }},
        {"a 90 empties incomplete accumulators",
         one_line({{90, "2"}, {11, "1"}, {21, "1"}, {90, "3"}, {12, "2"}, {22, "2"}}),
         [&](const MLeaderContext& c) {
             const MLeaderLine& l = line_of(c);
             // The start read under index 2 is cleared by the next 90, so the end read under index
             // 3 finds no start to join. Both groups are kept even though they hold no pairs.
             EXPECT_EQ(l.break_groups, (std::vector<MLeaderBreakGroup>{{2, {}}, {3, {}}}));
             EXPECT_EQ(l.first_break_group_index, 2);
         }},
        {"no breaks, no groups", one_line({{10, "1"}, {20, "1"}}),
         [&](const MLeaderContext& c) {
             // An implicit group is made only when there is a break to hold, not for every line.
             EXPECT_TRUE(line_of(c).break_groups.empty());
             EXPECT_EQ(line_of(c).break_group_count, 0u);
         }},
        {"line index defaults to the leader's line count; 303 and 304 inside a line are dropped",
         test::joined(
             test::joined(LEADER_OPEN, LINE_OPEN),
             {{303, "}"}, {304, "LEADER_LINE{"}, {305, "}"}, {304, "LEADER_LINE{"}, {305, "}"}, {303, "}"}}),
         [](const MLeaderContext& c) {
             ASSERT_EQ(c.roots.size(), 1u);
             ASSERT_EQ(c.roots[0].lines.size(), 2u);
             EXPECT_EQ(c.roots[0].lines[0].line_index, 0);
             // Neither line carries a 91, so each takes the number of lines its leader already had
             // when it was opened: 0, then 1.
             EXPECT_EQ(c.roots[0].lines[1].line_index, 1);
         }},
    };
    run_cases(cases, read_context);
}

TEST(DxfMleaderContextReader, HostileCounts) {
    // 100,000 matrix values keep 16; 100,000 leaders are all kept.
    Pairs pairs;
    for (int i = 0; i < 100000; ++i)
        pairs.push_back({47, "1.5"});
    for (int i = 0; i < 100000; ++i) {
        // Every leader is opened and closed at once, so the test strains the number of leaders and
        // not their contents.
        pairs.push_back({302, "LEADER{"});
        pairs.push_back({303, "}"});
    }
    pairs.push_back({301, "}"});
    auto source = test::dxf_source_after_marker(pairs);
    auto read = read_context(*source);
    ASSERT_TRUE(read);
    for (double v : read->block_matrix.values)
        EXPECT_EQ(v, 1.5);
    // The leader list has no upper limit at this size, in contrast to the matrix, whose length is
    // fixed.
    EXPECT_EQ(read->roots.size(), 100000u);
}

}  // namespace
}  // namespace cad
