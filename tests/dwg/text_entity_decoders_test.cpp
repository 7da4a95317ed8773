// The text entity decoders and their arms: TEXT's data-flag form and alignments, ATTRIB and
// ATTDEF by version (the embedded MTEXT body, the annotative block, the class bytes), RTEXT,
// ARCALIGNEDTEXT and GEOPOSITIONMARKER, and MTEXT's background, attachment, direction, rotation
// and columns.

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/entities/mtext.h"
#include "core/dwg/object_reader/entities/texts.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/entities/modeler.h"
#include "tests/dwg/record_frame.h"
#include "tests/support/dwg_cut_short.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

// Builds the context each arm is called with. The family is derived from the version, so the two
// always agree. The context takes the name index by pointer, so the caller must keep the index
// alive until the arm returns. Leaving it null means that no style handle can be resolved to a
// name.
DwgEntityArmContext texts_arm_context(DwgVersion v, const DwgNameIndex* names = nullptr) {
    DwgEntityArmContext context;
    context.family = family_of(v);
    context.version = v;
    context.names = names;
    return context;
}

// Holds a single style, so the name "Mine" in a result shows that handle 0x55 was taken from the
// right place in the handle sequence. Any other handle has no entry here.
DwgNameIndex texts_style_index() {
    DwgNameIndex names;
    names.text_style_names[0x55] = "Mine";
    return names;
}

// ---- TEXT ---------------------------------------------------------------------------------------

// The data-flag form with every field present; `flags` leaves fields out as the format does.
void texts_write_flagged_part(DwgStreamWriter& s, std::uint8_t flags, std::uint16_t horizontal,
                              std::uint16_t vertical, const char* value) {
    // A set bit means the field is missing, so 0x00 writes everything and 0xFF only the fields
    // that have no bit. The flags come first because every later choice depends on them.
    s.main.rc(flags);
    // The elevation is stored once and becomes the z of both points: with it the insertion is (1,
    // 2, 7), without it (1, 2, 0).
    if ((flags & 0x01) == 0) s.main.rd(7.0);
    s.main.rd2(1.0, 2.0);
    // Each alignment coordinate is coded against the matching insertion coordinate, which is why
    // the insertion has to come first. Here x 5 differs from its default 1 while y equals its
    // default 2, so both situations occur in one point.
    if ((flags & 0x02) == 0) s.main.dd(5.0, 1.0).dd(2.0, 2.0);
    s.main.be(0.0, 0.0, 1.0).bt(0.5);
    if ((flags & 0x04) == 0) s.main.rd(0.25);
    if ((flags & 0x08) == 0) s.main.rd(1.5);
    s.main.rd(2.5);
    if ((flags & 0x10) == 0) s.main.rd(0.8);
    // The value has no flag bit and sits between the width factor and the generation, so a wrong
    // decision on any earlier bit also garbles the text.
    s.t(value);
    if ((flags & 0x20) == 0) s.main.bs(2);
    if ((flags & 0x40) == 0) s.main.bs(horizontal);
    if ((flags & 0x80) == 0) s.main.bs(vertical);
}

TEST(DwgTextDecoder, DataFlagsAndAlignments) {
    // The flags and the two alignment codes are what gets written; the remaining members are what
    // the arm must return. The insertion is listed per case because its z depends on flag 0x01.
    struct Case {
        const char* name;
        DwgVersion version;
        std::uint8_t flags;
        std::uint16_t horizontal;
        std::uint16_t vertical;
        Point3 insertion;
        std::optional<Point3> alignment;
        double oblique;
        double rotation;
        double width_factor;
        std::uint16_t generation;
        std::uint8_t want_horizontal;
        std::uint8_t want_vertical;
    };
    // Whether an alignment point exists is decided on the stored codes, before they are brought
    // into range. Horizontal 7 ends up as 0 yet keeps (5, 2, 7), whereas a stored 0 and 0 yields
    // no point even though the coordinates were written. Omitted fields take their defaults: width
    // factor 1.0, the others 0.
    const Case cases[] = {
        {"flags 0xFF: only the insertion, extrusion, thickness, height and value",
         DwgVersion::AC1015,
         0xFF,
         0,
         0,
         {1, 2, 0},
         std::nullopt,
         0.0,
         0.0,
         1.0,
         0,
         0,
         0},
        {"horizontal 7 becomes 0 and keeps the alignment point",
         DwgVersion::AC1015,
         0x00,
         7,
         0,
         {1, 2, 7},
         Point3{5, 2, 7},
         0.25,
         1.5,
         0.8,
         2,
         0,
         0},
        {"vertical 3 stays with its alignment point",
         DwgVersion::AC1018,
         0x01,
         0,
         3,
         {1, 2, 0},
         Point3{5, 2, 0},
         0.25,
         1.5,
         0.8,
         2,
         0,
         3},
        {"alignment left out by flag 0x02 is (0, 0, elevation)",
         DwgVersion::AC1024,
         0x02,
         2,
         1,
         {1, 2, 7},
         Point3{0, 0, 7},
         0.25,
         1.5,
         0.8,
         2,
         2,
         1},
        {"both alignments 0: no alignment point",
         DwgVersion::AC1032,
         0x00,
         0,
         0,
         {1, 2, 7},
         std::nullopt,
         0.25,
         1.5,
         0.8,
         2,
         0,
         0},
    };
    // Declared outside the loop because the arm context only points to it.
    const DwgNameIndex names = texts_style_index();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            texts_write_flagged_part(s, c.flags, c.horizontal, c.vertical, "xx");
            s.h(5, 0x55);
            // A sentinel directly after the last field of the main data. It can be read back
            // correctly only if the arm consumed exactly the bits that were written.
            s.main.rl(MARKER);
        });
        // The arm receives the common data already decoded and must carry it into the entity
        // unchanged; the layer name is there to prove it.
        EntityCommon common;
        common.layer = "L1";
        auto built = dwg_text_arm(f.streams(), std::move(common), texts_arm_context(c.version, &names));
        // Stops the test on failure, since the next line dereferences the result.
        ASSERT_TRUE(built);
        const Text& text = std::get<Text>(*built);
        EXPECT_EQ(text.common.layer, "L1");
        EXPECT_EQ(text.text.value, "xx");
        EXPECT_EQ(text.text.style, "Mine");
        EXPECT_EQ(text.text.insertion, c.insertion);
        EXPECT_EQ(text.alignment_point, c.alignment);
        EXPECT_EQ(text.text.normal, (Vector3{0, 0, 1}));
        EXPECT_EQ(text.text.thickness, 0.5);
        EXPECT_EQ(text.text.oblique, c.oblique);
        EXPECT_EQ(text.text.rotation, c.rotation);
        EXPECT_EQ(text.text.height, 2.5);
        EXPECT_EQ(text.text.width_factor, c.width_factor);
        EXPECT_EQ(text.text.generation, c.generation);
        EXPECT_EQ(text.text.horizontal_alignment, c.want_horizontal);
        EXPECT_EQ(text.text.vertical_alignment, c.want_vertical);
        // This depends on streams() giving access to the same read positions the arm advanced. One
        // field too many or too few moves the position and the marker no longer matches, even if
        // every member above happened to be right.
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// Before AC1015 there is no flag byte: every field is present and the elevation leads. No name
// index is passed, so the style has to fall back to "Standard".
TEST(DwgTextDecoder, R13FormAndStyleFallback) {
    for (const DwgVersion v : {DwgVersion::AC1012, DwgVersion::AC1014}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            // The order is elevation, insertion, alignment, extrusion, thickness, oblique,
            // rotation, height, width factor. The values differ from one another so that two
            // swapped fields show up in the checks.
            s.main.bd(3.0)
                .rd2(1.0, 2.0)
                .rd2(4.0, 5.0)
                .bd3(0.0, 0.0, -1.0)
                .bd(0.5)
                .bd(0.1)
                .bd(0.2)
                .bd(2.5)
                .bd(0.9);
            s.t("r14");
            // Generation 4, horizontal 1, vertical 9. The horizontal code is not 0, so the
            // alignment point is kept and takes the elevation 3 as its z.
            s.main.bs(4).bs(1).bs(9);
            s.h(5, 0x99);
            s.main.rl(MARKER);
        });
        auto built = dwg_text_arm(f.streams(), EntityCommon{}, texts_arm_context(v));
        ASSERT_TRUE(built);
        const Text& text = std::get<Text>(*built);
        EXPECT_EQ(text.text.value, "r14");
        EXPECT_EQ(text.text.insertion, (Point3{1, 2, 3}));
        EXPECT_EQ(text.alignment_point, (Point3{4, 5, 3}));
        EXPECT_EQ(text.text.normal, (Vector3{0, 0, -1}));
        EXPECT_EQ(text.text.oblique, 0.1);
        EXPECT_EQ(text.text.rotation, 0.2);
        EXPECT_EQ(text.text.width_factor, 0.9);
        EXPECT_EQ(text.text.generation, 4);
        EXPECT_EQ(text.text.horizontal_alignment, 1);
        EXPECT_EQ(text.text.vertical_alignment, 0);  // 9 is out of range
        EXPECT_EQ(text.text.style, "Standard");
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// ---- ATTRIB and ATTDEF --------------------------------------------------------------------------

// An embedded MTEXT body: the entity-data prefix (mode 2, so no owner), then the body with the
// background flags 0 and no annotative block.
void texts_write_embedded_mtext(DwgStreamWriter& s, const char* contents) {
    // The embedded body has common data of its own, and the reader has to get through all of it
    // before the MTEXT fields start. A bit too many or too few here would shift the whole body.
    s.main.bb(2).bl(0).b(false).b(false).bs(256).bd(1.0).bb(0).bb(0).bb(0).rc(0);
    s.main.b(false).b(false).b(false).bs(0).rc(29);
    // Handles are consumed in sequence. This null handle belongs to the prefix and must precede
    // the style handle 0x55; without it the prefix would take 0x55 and the body would lose its
    // style.
    s.h(5, 0);
    // Insertion, extrusion and x axis, then the width 10, the rectangle height 4 and the text
    // height 2.5. The rectangle height needs no version test here because the body is only written
    // for AC1024 and AC1032.
    s.main.bd3(1.0, 2.0, 0.0).bd3(0.0, 0.0, 1.0).bd3(1.0, 0.0, 0.0).bd(10.0).bd(4.0).bd(2.5);
    s.main.bs(1).bs(1).bd(3.0).bd(9.0);
    s.t(contents);
    s.h(5, 0x55);
    s.main.bs(1).bd(1.0).b(false).bl(0);
    // Written for every version that uses the body, unlike the bit in texts_write_mtext, which is
    // tied to AC1032. False stands for no annotative data, and the marker test expects
    // annotative_data_absent to be set accordingly.
    s.main.b(false);
}

// One row serves both the ATTRIB and the ATTDEF test. The members up to lock are inputs and the
// want_ members are results. A row with AC1032 and type 2 or more needs a non-null mtext, because
// the writer passes it on as a string without checking.
struct AttributeCase {
    const char* name;
    DwgVersion version;
    std::uint8_t attribute_type;  // written from AC1032 on
    const char* mtext;            // an embedded body when not null (AC1032, type 2 or more)
    // The number of filler bytes in the annotative block. With 0, the handle and the short that
    // follow those bytes are left out as well.
    std::uint8_t annotative_size;
    bool lock;  // written from AC1021 on
    const char* want_value;
    bool want_lock;
    bool want_multiline;
    std::uint8_t want_kind;
    std::uint16_t want_pieces;
};

// Writes an ATTRIB, or an ATTDEF when definition is true. Both begin with the full TEXT part; the
// definition adds the prompt, and from AC1024 on a second class byte ahead of it.
void texts_write_attribute(DwgStreamWriter& s, const AttributeCase& c, bool definition) {
    const DwgVersion v = c.version;
    // Horizontal 1 keeps the alignment point, so (5, 2, 7) is expected in every row.
    texts_write_flagged_part(s, 0x00, 1, 0, "single");
    if (v >= DwgVersion::AC1024) s.main.rc(0);
    if (v == DwgVersion::AC1032) {
        s.main.rc(c.attribute_type);
        // Types below 2 go straight on to the tag. From 2 on, the body and the size of the
        // annotative block are both present, even when the size is 0.
        if (c.attribute_type >= 2) {
            texts_write_embedded_mtext(s, c.mtext);
            s.main.bs(c.annotative_size);
            if (c.annotative_size > 0) {
                // The filler is not zero, so a reader that fails to skip exactly this many bytes
                // gets visibly wrong values for the tag and everything after it.
                for (std::uint8_t i = 0; i < c.annotative_size; ++i)
                    s.main.rc(0xEE);
                s.h(5, 0x77);  // the application handle, before the style handle
                s.main.bs(1);
            }
        }
    }
    s.t("TAG");
    // The length 12, then the flags 0x09 = 0x01 + 0x08: invisible and preset are set, constant is
    // not.
    s.main.bs(12).rc(0x09);
    // The AC1018 row asks for a lock but expects false, because the bit is never written for that
    // version and the member keeps its default.
    if (v >= DwgVersion::AC1021) s.main.b(c.lock);
    if (definition) {
        // The definition's own class byte, in addition to the one after the text part. Without it
        // the prompt and all that follows would be misread from AC1024 on.
        if (v >= DwgVersion::AC1024) s.main.rc(0);
        s.t("PROMPT");
    }
    // The attribute's style handle comes after any handles of the embedded body and the annotative
    // block, so it resolves to "Mine" only if those were consumed first.
    s.h(5, 0x55);
    s.main.rl(MARKER);
}

// A body with contents replaces the value and sets the kind to the stored type. An empty body
// leaves "single" and kind 0 but still counts as multiline. The piece count follows the resulting
// value: one\Ptwo has one break and gives 3, while "a" gives 2.
const AttributeCase ATTRIBUTE_CASES[] = {
    {"AC1018: no class byte, type or lock bit", DwgVersion::AC1018, 1, nullptr, 0, true, "single", false,
     false, 0, 2},
    {"AC1021: the lock bit, no class byte", DwgVersion::AC1021, 1, nullptr, 0, true, "single", true, false, 0,
     2},
    {"AC1024: class byte and lock bit", DwgVersion::AC1024, 1, nullptr, 0, false, "single", false, false, 0,
     2},
    {"AC1032 type 1: no MTEXT body", DwgVersion::AC1032, 1, nullptr, 0, false, "single", false, false, 0, 2},
    {"AC1032 type 2: the MTEXT body's contents, piece count 3", DwgVersion::AC1032, 2, "one\\Ptwo", 3, true,
     "one\\Ptwo", true, true, 2, 3},
    {"AC1032 type 4 without annotative data", DwgVersion::AC1032, 4, "a", 0, false, "a", false, true, 4, 2},
    {"AC1032 type 3 with an empty body keeps its value", DwgVersion::AC1032, 3, "", 0, false, "single", false,
     true, 0, 2},
};

TEST(DwgAttributeDecoder, ByVersion) {
    const DwgNameIndex names = texts_style_index();
    for (const AttributeCase& c : ATTRIBUTE_CASES) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) { texts_write_attribute(s, c, false); });
        EntityCommon common;
        // An owner known before the arm runs has to survive it, including in the rows whose
        // embedded body has common data of its own.
        common.owner = 0x190;
        auto built = dwg_attrib_arm(f.streams(), std::move(common), texts_arm_context(c.version, &names));
        ASSERT_TRUE(built);
        const Attribute& a = std::get<Attribute>(*built);
        EXPECT_EQ(a.common.owner, 0x190u);
        EXPECT_EQ(a.tag, "TAG");
        EXPECT_EQ(a.text.value, c.want_value);
        EXPECT_EQ(a.text.style, "Mine");
        EXPECT_EQ(a.field_length, 12);
        EXPECT_TRUE(a.invisible);
        EXPECT_TRUE(a.preset);
        EXPECT_FALSE(a.constant);
        EXPECT_EQ(a.lock_position, c.want_lock);
        EXPECT_EQ(a.is_multiline, c.want_multiline);
        EXPECT_EQ(a.multiline_kind, c.want_kind);
        EXPECT_EQ(a.dwg_short, c.want_pieces);
        EXPECT_EQ(a.alignment_point, (Point3{5, 2, 7}));
        // The body is kept whenever one was stored, so the type 3 row has a multiline text with
        // empty contents although the attribute's own value did not change.
        EXPECT_EQ(a.details->multiline_text.has_value(), c.mtext != nullptr);
        if (c.mtext) {
            EXPECT_EQ(a.details->multiline_text->contents, c.mtext);
            EXPECT_EQ(a.details->multiline_text->style, "Mine");
            // The embedded text gets its own common data rather than a copy of the attribute's,
            // and its layer comes out as "0".
            EXPECT_EQ(a.details->multiline_text->common.layer, "0");
            EXPECT_EQ(a.details->multiline_text->frame->defined_height, 4.0);
        }
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

TEST(DwgAttributeDecoder, DefinitionReadsTwoClassBytesAndThePrompt) {
    const DwgNameIndex names = texts_style_index();
    // Runs the same rows as the ATTRIB test, so the expectations on value and lock hold for both
    // entities and the definition differs only in its extra fields.
    for (const AttributeCase& c : ATTRIBUTE_CASES) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) { texts_write_attribute(s, c, true); });
        auto built = dwg_attdef_arm(f.streams(), EntityCommon{}, texts_arm_context(c.version, &names));
        ASSERT_TRUE(built);
        const AttributeDefinition& d = std::get<AttributeDefinition>(*built);
        EXPECT_EQ(d.tag, "TAG");
        EXPECT_EQ(d.details->prompt, "PROMPT");
        EXPECT_EQ(d.text.value, c.want_value);
        EXPECT_EQ(d.text.style, "Mine");
        EXPECT_EQ(d.lock_position, c.want_lock);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// The count is 2 plus the number of \P breaks: a\Pb\Pc has two and gives 4, and a lone \P gives 3.
// The match is case sensitive, so the lower-case \p in a\pb adds nothing.
TEST(DwgAttributeDecoder, PieceCount) {
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"", 2}, {"plain", 2}, {"a\\Pb", 3}, {"a\\Pb\\Pc", 4}, {"\\P", 3}, {"a\\pb", 2},
    };
    for (const auto& [value, pieces] : cases)
        EXPECT_EQ(attribute_piece_count(value), pieces) << value;
}

// ---- RTEXT, ARCALIGNEDTEXT, GEOPOSITIONMARKER ---------------------------------------------------

TEST(DwgClassTextDecoders, RText) {
    // DWG stores strings inline with the other data in AC1015 and in a separate string stream from
    // AC1021 on, so these two versions cover both placements of the contents.
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1024}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            // The rotation is stored in radians and is the one value here that the arm converts:
            // pi/2 must come back as 90.
            s.main.bd3(1.0, 2.0, 3.0).bd3(0.0, 0.0, 1.0).bd(std::numbers::pi / 2).bd(2.0).bs(5);
            s.t("%<\\AcVar Date>%");
            s.h(5, 0x55);
            s.main.rl(MARKER);
        });
        const DwgNameIndex names = texts_style_index();
        auto built = dwg_rtext_arm(f.streams(), EntityCommon{}, texts_arm_context(v, &names));
        ASSERT_TRUE(built);
        // The class entities arrive wrapped: the arm returns an ExtendedEntity, whose data member
        // holds the concrete type.
        const auto& r = std::get<RTextEntity>(std::get<ExtendedEntity>(*built).data);
        EXPECT_EQ(r.insertion, (Point3{1, 2, 3}));
        EXPECT_DOUBLE_EQ(r.rotation, 90.0);  // degrees, as the DXF group holds it
        EXPECT_EQ(r.height, 2.0);
        EXPECT_EQ(r.flags, 5);
        EXPECT_EQ(r.contents, "%<\\AcVar Date>%");
        EXPECT_EQ(r.style, "Mine");
        // The raw handle is kept next to the resolved name, so both are checked.
        EXPECT_EQ(r.style_handle, 0x55u);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// The style here is a string in the record, not a handle, so "Standard" is read from the data and
// no name index is needed.
TEST(DwgClassTextDecoders, ArcAlignedTextInReadOrder) {
    const DwgVersion v = DwgVersion::AC1018;
    auto f = record_frame(v, [&](DwgStreamWriter& s) {
        s.main.bd(1.0).bd(2.0).bd(3.0);
        for (const char* text : {"ARC", "txt", "big", "Standard"})
            s.t(text);
        // The twelve reals run from 10 to 120 in storage order, so reals[0] is 10 and reals[11] is
        // 120.
        for (int i = 1; i <= 12; ++i)
            s.main.bd(i * 10.0);
        s.main.bl(77);
        // Each short holds its own position, which shows how the eleven are divided: positions 1,
        // 2, 7, 10 and 11 go to numbers, and the other six (3, 4, 5, 6, 8 and 9) become flags,
        // true because they are not zero.
        for (int i = 1; i <= 11; ++i)
            s.main.bs(static_cast<std::uint16_t>(i));
        s.h(5, 0x2C);
        s.main.rl(MARKER);
    });
    auto built = dwg_arc_aligned_text_arm(f.streams(), EntityCommon{}, texts_arm_context(v));
    ASSERT_TRUE(built);
    const auto& a = std::get<ArcAlignedTextEntity>(std::get<ExtendedEntity>(*built).data);
    EXPECT_EQ(a.center, (Point3{1, 2, 3}));
    EXPECT_EQ(a.text, "ARC");
    EXPECT_EQ(a.font, "txt");
    EXPECT_EQ(a.values->big_font, "big");
    EXPECT_EQ(a.values->style, "Standard");
    EXPECT_EQ(a.values->reals[0], 10.0);
    EXPECT_EQ(a.values->reals[11], 120.0);
    EXPECT_EQ(a.values->long_value, 77);
    EXPECT_EQ(a.values->numbers, (std::array<std::int16_t, 5>{1, 2, 7, 10, 11}));
    EXPECT_EQ(a.values->flags, (std::array<bool, 6>{true, true, true, true, true, true}));
    EXPECT_EQ(a.arc, Handle{0x2C});
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

TEST(DwgClassTextDecoders, GeoPositionMarkerWithAndWithoutMText) {
    for (const bool with_text : {false, true}) {
        for (const DwgVersion v : {DwgVersion::AC1024, DwgVersion::AC1032}) {
            SCOPED_TRACE(std::string(dwg_version_name(v)) + (with_text ? " with MTEXT" : " without"));
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                s.main.bl(1).bd3(4.0, 5.0, 6.0).bd(2.0);
                s.t("notes");
                // The last bit announces the embedded MTEXT. When it is clear, the marker follows
                // at once, so a reader that tried the body anyway would run past it.
                s.main.bd(0.5).b(true).rc(3).b(with_text);
                if (with_text) texts_write_embedded_mtext(s, "Hello");
                s.main.rl(MARKER);
            });
            const DwgNameIndex names = texts_style_index();
            auto built =
                dwg_geo_position_marker_arm(f.streams(), EntityCommon{}, texts_arm_context(v, &names));
            ASSERT_TRUE(built);
            const auto& g = std::get<GeoPositionMarkerEntity>(std::get<ExtendedEntity>(*built).data);
            EXPECT_EQ(g.marker_type, 1);
            EXPECT_EQ(g.position, (Point3{4, 5, 6}));
            EXPECT_EQ(g.radius, 2.0);
            EXPECT_EQ(g.notes, "notes");
            EXPECT_EQ(g.landing_gap, 0.5);
            EXPECT_TRUE(g.enable_frame_text);
            EXPECT_EQ(g.text_alignment, 3);
            // Must stop the test on a mismatch, because the checks below dereference the optional.
            ASSERT_EQ(g.text.has_value(), with_text);
            if (with_text) {
                EXPECT_EQ(g.text->contents, "Hello");
                EXPECT_EQ(g.text->insertion, (Point3{1, 2, 0}));
                EXPECT_EQ(g.text->style, "Mine");
                EXPECT_TRUE(g.text->frame->annotative_data_absent);
            }
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        }
    }
}

// ---- MTEXT --------------------------------------------------------------------------------------

struct MTextRecord {
    // The rotation is not stored; the decoder derives it from this axis. The default points along
    // x and gives 0.
    Vector3 x_axis{1.0, 0.0, 0.0};
    double rectangle_height = 4.0;  // written from AC1021 on
    std::uint16_t attachment = 1;
    std::uint16_t direction = 1;
    std::uint32_t background_flags = 0;  // written from AC1018 on
    // Set by hand, not worked out from the flags. A case must keep it in step with version and
    // flags: bit 0x01 brings the fields, while 0x10 brings them in AC1032 but not in AC1018. A
    // mismatch would shift everything after the flags.
    bool background_fields = false;      // whether the fill fields follow the flags
    bool annotative = false;             // AC1032: the annotative block
    std::uint16_t column_type = 0;
    // Signed so that a case can store -1.
    std::int32_t column_count = 0;
    bool auto_height = false;
    // Written exactly as given, whatever column_count says, which lets a test store a count that
    // the data does not back up.
    std::vector<double> heights;
};

// Takes the version from the stream writer and leaves out what that version lacks. The defaults of
// MTextRecord give a plain text with no background, annotative block or columns.
void texts_write_mtext(DwgStreamWriter& s, const MTextRecord& m) {
    const DwgVersion v = s.version;
    s.main.bd3(1.0, 2.0, 3.0).bd3(0.0, 0.0, 1.0).bd3(m.x_axis.x, m.x_axis.y, m.x_axis.z).bd(10.0);
    if (v >= DwgVersion::AC1021) s.main.bd(m.rectangle_height);
    s.main.bd(2.5).bs(m.attachment).bs(m.direction).bd(3.0).bd(9.0);
    s.t("108\\Pdeg");
    s.h(5, 0x55);
    // Line spacing style 2 and factor 1.25, both different from the defaults 1 and 1.0, so a
    // reader that skips them is noticed.
    if (v >= DwgVersion::AC1015) s.main.bs(2).bd(1.25).b(false);
    if (v >= DwgVersion::AC1018) s.main.bl(m.background_flags);
    if (m.background_fields) {
        // Scale, colour and transparency. The scale 2.0 differs from the 1.5 expected when these
        // fields are missing.
        s.main.bd(2.0);
        s.main.cmc_word(0xC2000001);
        s.main.bl(0x02000033);
    }
    if (v == DwgVersion::AC1032) {
        // The bit's sense is opposite to that of the decoded member: false here is reported as
        // annotative_data_absent true.
        s.main.b(m.annotative);
        if (m.annotative) {
            s.main.bs(4).b(false);
            s.h(5, 0x66);
            // The block repeats the attachment, as a long this time, followed by layout values
            // that the test does not check but the reader must still consume.
            s.main.bl(m.attachment);
            for (int i = 0; i < 10; ++i)
                s.main.bd(1.0);
            // Type 0 ends the block here; the count and everything else about columns exists only
            // for other types.
            s.main.bs(m.column_type);
            if (m.column_type != 0) {
                s.main.bls(m.column_count).bd(20.0).bd(1.5).b(m.auto_height).b(true);
                // Heights are present only for dynamic columns (type 2) with auto height clear.
                // The cases leave the list empty in all other situations, so that the marker comes
                // next.
                for (const double h : m.heights)
                    s.main.bd(h);
            }
        }
    }
    s.main.rl(MARKER);
}

TEST(DwgMTextDecoder, LayoutByVersion) {
    struct Case {
        const char* name;
        DwgVersion version;
        MTextRecord record;
        // Empty both for versions that do not store the height and for a stored 0, which counts as
        // no height.
        std::optional<double> want_rectangle_height;
        double want_background_scale;
        std::uint8_t want_attachment;
        std::uint8_t want_direction;
        double want_rotation;
        bool want_annotative_absent;
        std::uint8_t want_column_type;
        // Unsigned, unlike the stored count: -1 is expected to come out as 0.
        std::uint32_t want_column_count;
        std::vector<double> want_heights;
    };
    // Applies a change to a default record, so each case states only what sets it apart.
    const auto record = [](auto change) {
        MTextRecord m;
        change(m);
        return m;
    };
    const double half_pi = std::numbers::pi / 2;
    const Case cases[] = {
        {"AC1012: no line spacing, single spacing",
         DwgVersion::AC1012,
         MTextRecord{},
         std::nullopt,
         1.5,
         1,
         1,
         0.0,
         false,
         0,
         0,
         {}},
        {"AC1014: no line spacing, single spacing",
         DwgVersion::AC1014,
         MTextRecord{},
         std::nullopt,
         1.5,
         1,
         1,
         0.0,
         false,
         0,
         0,
         {}},
        {"AC1015: no rectangle height, no background flags",
         DwgVersion::AC1015,
         MTextRecord{},
         std::nullopt,
         1.5,
         1,
         1,
         0.0,
         false,
         0,
         0,
         {}},
        {"AC1018 flags 0x10: no background fields",
         DwgVersion::AC1018,
         record([](MTextRecord& m) { m.background_flags = 0x10; }),
         std::nullopt,
         1.5,
         1,
         1,
         0.0,
         false,
         0,
         0,
         {}},
        {"AC1018 flags 0x01: the background fields",
         DwgVersion::AC1018,
         record([](MTextRecord& m) {
             m.background_flags = 0x01;
             m.background_fields = true;
         }),
         std::nullopt,
         2.0,
         1,
         1,
         0.0,
         false,
         0,
         0,
         {}},
        {"AC1021 rectangle height; attachment 9 stays, direction 3 stays",
         DwgVersion::AC1021,
         record([](MTextRecord& m) {
             // 9 is the highest attachment accepted, and direction 3 is kept as well. The next
             // case goes outside the range at 0 and 4, and a later one at 10; all of these fall
             // back to 1.
             m.attachment = 9;
             m.direction = 3;
         }),
         4.0,
         1.5,
         9,
         3,
         0.0,
         false,
         0,
         0,
         {}},
        {"AC1024 rectangle height 0 is absent; attachment 0 and direction 4 become 1",
         DwgVersion::AC1024,
         record([](MTextRecord& m) {
             m.rectangle_height = 0.0;
             m.attachment = 0;
             m.direction = 4;
         }),
         std::nullopt,
         1.5,
         1,
         1,
         0.0,
         false,
         0,
         0,
         {}},
        {"x axis (0, 1, 0) gives pi/2; attachment 10 becomes 1",
         DwgVersion::AC1024,
         record([](MTextRecord& m) {
             // The angle of (0, 1, 0) from the x axis is pi/2. The axis itself is also kept, and
             // is compared through x_direction.
             m.x_axis = {0.0, 1.0, 0.0};
             m.attachment = 10;
         }),
         4.0,
         1.5,
         1,
         1,
         half_pi,
         false,
         0,
         0,
         {}},
        {"AC1032 flags 0x10: the background fields",
         DwgVersion::AC1032,
         record([](MTextRecord& m) {
             // The same flags value as the AC1018 case above, but in AC1032 it does bring the
             // background fields, so the scale is 2.0 and not 1.5.
             m.background_flags = 0x10;
             m.background_fields = true;
         }),
         4.0,
         2.0,
         1,
         1,
         0.0,
         true,
         0,
         0,
         {}},
        {"AC1032 dynamic columns, auto height clear: three heights",
         DwgVersion::AC1032,
         record([](MTextRecord& m) {
             m.annotative = true;
             m.column_type = 2;
             m.column_count = 3;
             m.heights = {1.0, 2.0, 3.0};
         }),
         4.0,
         1.5,
         1,
         1,
         0.0,
         false,
         2,
         3,
         {1.0, 2.0, 3.0}},
        {"AC1032 dynamic columns, auto height set: no heights",
         DwgVersion::AC1032,
         record([](MTextRecord& m) {
             // Type and count match the previous case; only auto height differs. Reading three
             // heights here would consume the marker.
             m.annotative = true;
             m.column_type = 2;
             m.column_count = 3;
             m.auto_height = true;
         }),
         4.0,
         1.5,
         1,
         1,
         0.0,
         false,
         2,
         3,
         {}},
        {"AC1032 static columns: no heights",
         DwgVersion::AC1032,
         record([](MTextRecord& m) {
             m.annotative = true;
             m.column_type = 1;
             m.column_count = 3;
         }),
         4.0,
         1.5,
         1,
         1,
         0.0,
         false,
         1,
         3,
         {}},
        {"AC1032 column count -1: no heights",
         DwgVersion::AC1032,
         record([](MTextRecord& m) {
             // The negative count has to be caught before it is used as a size; converted directly
             // to an unsigned number it would be enormous.
             m.annotative = true;
             m.column_type = 2;
             m.column_count = -1;
         }),
         4.0,
         1.5,
         1,
         1,
         0.0,
         false,
         2,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) { texts_write_mtext(s, c.record); });
        const DwgNameIndex names = texts_style_index();
        EntityCommon common;
        common.handle = 0x44C;
        auto built = dwg_mtext_arm(f.streams(), std::move(common), texts_arm_context(c.version, &names));
        ASSERT_TRUE(built);
        const MText& m = std::get<MText>(*built);
        EXPECT_EQ(m.common.handle, 0x44Cu);
        EXPECT_EQ(m.contents, "108\\Pdeg");
        EXPECT_EQ(m.style, "Mine");
        EXPECT_EQ(m.insertion, (Point3{1, 2, 3}));
        EXPECT_EQ(m.height, 2.5);
        EXPECT_EQ(m.reference_width, 10.0);
        EXPECT_EQ(m.vertical_height, 3.0);
        EXPECT_EQ(m.horizontal_width, 9.0);
        // The versions before AC1015 store no line spacing, so style 1 and factor 1.0 are expected
        // there.
        const bool spacing = c.version >= DwgVersion::AC1015;
        EXPECT_EQ(m.line_spacing_style, spacing ? 2 : 1);
        EXPECT_EQ(m.line_spacing_factor, spacing ? 1.25 : 1.0);
        EXPECT_EQ(m.frame->defined_height, c.want_rectangle_height);
        EXPECT_EQ(m.frame->background_scale, c.want_background_scale);
        // Can be compared with the input for all versions because the cases older than AC1018,
        // where no flags are stored, leave them at 0.
        EXPECT_EQ(m.background_flags, c.record.background_flags);
        EXPECT_EQ(m.background_transparency, c.record.background_fields ? 0x02000033u : 0u);
        EXPECT_EQ(m.attachment, c.want_attachment);
        EXPECT_EQ(m.drawing_direction, c.want_direction);
        EXPECT_DOUBLE_EQ(m.rotation, c.want_rotation);
        EXPECT_EQ(m.x_direction, c.record.x_axis);
        // True only when an AC1032 record says so through its bit. Older versions have no such bit
        // and report false.
        EXPECT_EQ(m.frame->annotative_data_absent, c.want_annotative_absent);
        EXPECT_EQ(m.frame->column_type, c.want_column_type);
        EXPECT_EQ(m.frame->column_count, c.want_column_count);
        EXPECT_EQ(m.frame->column_heights, c.want_heights);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

TEST(DwgMTextDecoder, ColumnCountBoundedByTheRecord) {
    // A count of 100000 heights in a record of a few dozen bytes: the list stops at what the
    // remaining bits can hold.
    auto f = record_frame(DwgVersion::AC1032, [&](DwgStreamWriter& s) {
        MTextRecord m;
        m.annotative = true;
        m.column_type = 2;
        m.column_count = 100000;
        // No heights are written at all: after the auto height bit and the one behind it, only the
        // marker remains.
        texts_write_mtext(s, m);
    });
    const std::size_t record_bits = f.streams().main.length * 8;
    // Calls the field decoder directly instead of the arm, as only the column fields matter here;
    // family and version are therefore passed by hand.
    const MTextFields fields =
        decode_mtext(f.streams(), DwgFormatFamily::R2010Plus, DwgVersion::AC1032).value();
    // The count is reported as stored; only the list of heights is limited.
    EXPECT_EQ(fields.column_count, 100000u);
    // A compressed double takes at least 2 bits, so the record cannot hold more than half its bits
    // as heights. With 200 bytes that is 1600 / 2 = 800, far below 100000.
    EXPECT_LE(fields.column_heights.size(), record_bits / 2);
    // Makes sure the record really is small; in a large one the limit above would prove little.
    EXPECT_LT(record_bits, 8u * 200);
}

// ---- Whole records under the builder's containment ----------------------------------------------

// AC1015 entity records of hostile content, common data included, decoded as the builder decodes
// them: each yields its entity, without a diagnostic.
TEST(DwgTextEntityContainment, HostileRecordsYieldTheirEntities) {
    // The write function adds only the entity's own fields; the loop writes the common data in
    // front of them. The type is the DWG object type number stored in the record.
    struct Case {
        const char* name;
        std::uint16_t type;
        std::function<void(DwgStreamWriter&)> write;
        EntityKind kind;
    };
    const Case cases[] = {
        {"a TEXT whose value claims 32767 bytes", 1,
         [](DwgStreamWriter& s) {
             // Flags 0xFF give the short form, so the length follows right after the height. It
             // promises 0x7FFF = 32767 bytes and a single one is written.
             s.main.rc(0xFF).rd2(1.0, 2.0).be(0, 0, 1).bt(0.0).rd(2.5).bs(0x7FFF).rc('a');
         },
         EntityKind::Text},
        {"an ATTDEF cut inside its text part", 3, [](DwgStreamWriter& s) { s.main.rc(0x00).rd(1.0); },
         EntityKind::AttributeDefinition},
        {"an MTEXT whose contents claim 32767 bytes", 44,
         [](DwgStreamWriter& s) {
             // AC1015 has no rectangle height, so the width 1.0 is followed directly by the text
             // height 2.5. The contents stop after their length.
             s.main.bd3(1, 2, 3).bd3(0, 0, 1).bd3(1, 0, 0).bd(1.0).bd(2.5).bs(1).bs(1).bd(0).bd(0).bs(0x7FFF);
         },
         EntityKind::MText},
        {"an MTEXT of its common data only", 44, [](DwgStreamWriter&) {}, EntityKind::MText},
    };
    // The lookup tables are empty but must outlive the loop body, since the chunk context holds
    // pointers to them.
    const DwgNameIndex names;
    const std::unordered_set<std::uint16_t> entity_classes;
    const std::unordered_map<std::uint16_t, std::string> class_names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DwgRecordWriter rw(DwgVersion::AC1015);
        test::DwgBitWriter& m = rw.streams.main;
        // The handle written here is the one given to the decode call below.
        m.h(0, 0x4E3).bs(0);     // own handle, no extended data
        m.b(false).bb(2).bl(0);  // no graphics, model space, no reactors
        rw.streams.handles.h(3, 0);
        m.b(true).bs(256).bd(1.0);  // no links, colour by layer, linetype scale
        rw.streams.handles.h(5, 0x10);
        m.bb(0).bb(0).bs(0).rc(29);
        c.write(rw.streams);
        // Unlike the tests above, this builds a complete record and opens it with an object
        // reader, so the header and common data are decoded too and not supplied ready made.
        const DwgObjectReader reader = dwg_object_reader_new(rw.build(c.type), DwgVersion::AC1015, {},
                                                             platform::TextEncoding::Windows1252)
                                           .value();
        DwgChunkContext context;
        context.reader = &reader;
        // Entity mode 2 stores no owner handle; the owner is taken from this value, which the last
        // check of the loop confirms.
        context.model_space = 0x1F;
        context.names = &names;
        context.entity_class_numbers = &entity_classes;
        context.class_names = &class_names;
        context.class_dxf_names = &class_names;
        DwgDocumentFragment fragment;
        // Results go into the fragment and not into a return value, so what was kept and what was
        // noted are both examined there.
        dwg_decode_record_contained(context, {0x4E3, 0, c.type, c.type}, fragment);
        // A record that claims more than it holds is told as cut short, and kept.
        EXPECT_TRUE(test::dwg_at_most_cut_short_noted(fragment));
        // Exactly one entity is expected even from a record that breaks off early, and the lines
        // below index into the list, so a different count ends the test.
        ASSERT_EQ(fragment.entities.size(), 1u);
        EXPECT_EQ(fragment.entities[0]->kind(), c.kind);
        EXPECT_EQ(entity_common_of(*fragment.entities[0]).owner, 0x1Fu);
    }
}

}  // namespace
}  // namespace cad
