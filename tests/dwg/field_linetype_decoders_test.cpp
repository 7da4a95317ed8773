// The field and field-list decoders (the format string up to AC1018, the counts and their caps),
// the complex-linetype definition and components (per component type), the VBA project (none in
// R13/R14 drawings) and the small fixed-layout objects read inline (image reactors, wipeout
// variables, underlay definitions).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/objects/field.h"
#include "core/dwg/object_reader/objects/linetype_component.h"
#include "core/dwg/object_reader/objects/small_objects.h"
#include "core/dwg/object_reader/objects/vba_project.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

// A double value in the family's form.
void write_double_value(DwgStreamWriter& s, double v) {
    // From AC1021 on, a value is framed by one long ahead of it and by another long and two texts
    // after it; older drawings store just the 2 and the double. The record and the family passed
    // to the decoder must agree on this, or the fields after the value shift.
    const bool flags = s.version >= DwgVersion::AC1021;
    if (flags) s.main.bl(0);
    s.main.bl(2);
    s.main.bd(v);
    if (flags) {
        s.main.bl(0);
        s.t("");
        s.t("");
    }
}

// Decodes one record per version with a different value in nearly every slot, so a field that is
// skipped or read twice shows up as a wrong value further on. The format string is what differs
// between the versions, together with the framing of the values.
TEST(DwgFieldDecoder, FormatStringUpToAc1018) {
    struct Case {
        DwgVersion version;
        bool format;
    };
    // AC1018 and AC1021 sit on either side of the change: the first still has the format string,
    // the second does not. AC1015 and AC1032 check that the rule holds away from the boundary.
    const Case cases[] = {{DwgVersion::AC1015, true},
                          {DwgVersion::AC1018, true},
                          {DwgVersion::AC1021, false},
                          {DwgVersion::AC1032, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.t("AcVar");
            s.t("\\AcVar Date");
            // Both counts stand here, while the handles they count are written near the end. The
            // decoder has to keep 1 and 2 until then.
            s.main.bl(1);  // child
            s.main.bl(2);  // objects
            // Reading this text in an AC1021 record would take "no error" as the format and shift
            // the texts after it, so the decoder must decide by the family alone.
            if (c.format) s.t("%tc1");
            // Five longs in a row: the first, 3, is checked as the option flags and the last, 7,
            // as the error code. Reading one too few or too many would move the 7.
            s.main.bl(3).bl(4).bl(5).bl(6).bl(7);
            s.t("no error");
            write_double_value(s, 2.5);
            s.t("2.5");
            s.main.bl(3);
            // One key and value pair follows. Its value uses the same version-dependent form as
            // the field's own value, so both go through write_double_value.
            s.main.bl(1);  // child data
            s.t("key");
            write_double_value(s, 7.0);
            // The child handle comes before the object handles. With the counts 1 and 2, the three
            // handles split into {0x51} and {0x61, 0x62}.
            s.h(3, 0x51);
            s.h(5, 0x61).h(5, 0x62);
            s.main.rl(MARKER);
        });
        const Field r = decode_field(f.streams(), family_of(c.version)).value();
        EXPECT_EQ(r.data->evaluator_id, "AcVar");
        EXPECT_EQ(r.data->field_code, "\\AcVar Date");
        // Where the record has no format string, the member must stay empty and must not pick up a
        // neighbouring text.
        EXPECT_EQ(r.data->legacy_format, c.format ? "%tc1" : "");
        EXPECT_EQ(r.data->evaluation_option_flags, 3);
        EXPECT_EQ(r.data->evaluation_error_code, 7);
        EXPECT_EQ(r.data->error_message, "no error");
        EXPECT_EQ(r.data->value.number, 2.5);
        EXPECT_EQ(r.data->format, "2.5");
        EXPECT_EQ(r.data->format_length, 3);
        ASSERT_EQ(r.data->child_values.size(), 1u);
        EXPECT_EQ(r.data->child_values[0].first, "key");
        EXPECT_EQ(r.data->child_values[0].second.number, 7.0);
        EXPECT_EQ(r.child_fields, (std::vector<Handle>{0x51}));
        EXPECT_EQ(r.object_ids, (std::vector<Handle>{0x61, 0x62}));
        // The marker directly follows the field's main data. It reads back correctly only if the
        // decoder consumed exactly the bits written, and it relies on streams() keeping the read
        // position between calls.
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// The child count is limited to 20000, and the limit also governs how many handles are consumed.
// The record claims 50000 children but holds 20001 handles, so the last one is left for the single
// object.
TEST(DwgFieldDecoder, ChildCountCappedBeforeTheObjectHandles) {
    auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
        s.t("");
        s.t("");
        s.main.bl(50000);
        s.main.bl(1);
        s.t("");
        // The same five longs as in the full record, all zero. They and the empty texts must still
        // be present so that the two later counts are found at their places.
        s.main.bl(0).bl(0).bl(0).bl(0).bl(0);
        s.t("");
        write_double_value(s, 0.0);
        s.t("");
        s.main.bl(0);
        s.main.bl(0xFFFFFFFFu);  // a negative child-data count reads none
        // The handles run upwards from 0x100, so a handle's value tells its position: the last
        // child is 0x100 + 19999 and the object is 0x100 + 20000.
        for (int i = 0; i < 20001; ++i)
            s.h(5, 0x100 + static_cast<std::uint64_t>(i));
    });
    // The family is named directly and has to match the AC1018 record, which includes the empty
    // format string written above.
    const Field r = decode_field(f.streams(), DwgFormatFamily::R2004).value();
    // This must stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_EQ(r.child_fields.size(), 20000u);
    EXPECT_EQ(r.child_fields.back(), 0x100u + 19999);
    // Exactly 20000 handles went to the children: the object handle is the next one.
    EXPECT_EQ(r.object_ids, (std::vector<Handle>{0x100u + 20000}));
    EXPECT_TRUE(r.data->child_values.empty());
}

// The flag follows the count even when there are no handles to read. A decoder that returned early
// on a zero or negative count would miss it and leave the marker one bit off.
TEST(DwgFieldDecoder, FieldListReadsItsFlagForEveryCount) {
    struct Case {
        std::uint32_t count;
        std::vector<Handle> handles;
    };
    // 0xFFFFFFFF is -1 when read as a signed 32-bit count. It must give an empty list, just as 0
    // does.
    const Case cases[] = {{0, {}}, {2, {0x70, 0x71}}, {0xFFFFFFFFu, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        auto f = record_frame(DwgVersion::AC1015, [&](DwgStreamWriter& s) {
            s.main.bl(c.count);
            s.main.b(true);
            for (Handle h : c.handles)
                s.h(4, h);
            s.main.rl(MARKER);
        });
        const FieldList r = decode_field_list(f.streams()).value();
        EXPECT_TRUE(r.flag);
        EXPECT_EQ(r.field_handles, c.handles);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// ---- Complex linetypes ----------------------------------------------------------------------------

void write_header(DwgStreamWriter& s, const char* name, std::uint32_t type) {
    // The head shared by every component record, the definition included: name, a long checked as
    // value_90, the type, and 16 identifier bytes counting from 1. The type is what the decoder
    // goes by unless the class name says it is a definition.
    s.t(name);
    s.main.bl(2);
    s.main.bl(type);
    s.main.raw(test::counting_bytes(1, 16));
}

// Writes the stroke block used by both the stroke pattern and the internal component. The caller
// must have written the header, the real and the byte first, since the block starts in the middle
// of a record.
void write_strokes(DwgStreamWriter& s, std::uint32_t count) {
    s.main.b(true).b(false);
    s.main.bl(92);
    s.main.bd(0.41).bd(0.42);
    // Two single bits form one value with the first as the high bit: true, false is binary 10,
    // hence 2. Read the other way round it would be 1.
    s.main.b(true).b(false);  // 281 = 2
    s.main.bl(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        s.main.b(true).b(false).b(false).b(false).b(true);
        // The last real grows with the index, 0.45 for the first entry and 1.45 for the second, so
        // entries that are swapped or read twice can be told apart.
        s.main.bd(0.43).bd(0.44).bd(0.45 + i);
        s.main.bl(94).bl(95);
    }
}

// Two rules choose the payload. The class name, compared without regard to case, selects a
// definition; for other names the stored type decides, even when the name suggests something else.
// LSPOINTCOMPONENT with type 3 therefore gives a stroke pattern.
TEST(DwgLinetypeComponentDecoder, PerComponentType) {
    // Builds the bytes 1 to 16, the same sequence the header writes, inside a lambda called at
    // once so that the result can be const.
    const LinetypeIdentifier id = [] {
        LinetypeIdentifier out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::uint8_t>(1 + i);
        return out;
    }();
    struct Case {
        const char* name;  // the class name as the builder passes it
        std::uint32_t type;
        std::size_t alternative;  // index into LinetypeComponentPayload; npos: no record
    };
    // The largest size_t value, which cannot be the index of a real alternative.
    constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    // Types 1 to 4 map to the alternative of the same index, but 6 maps to 5, and types 5 and 0
    // have no payload. The index therefore cannot be taken from the type directly.
    const Case cases[] = {
        {"LSDEFINITION", 6, 0},  // a definition by its name whatever its type value
        {"lsdefinition", 1, 0},
        {"LSSYMBOLCOMPONENT", 1, 1},
        {"LSCOMPOUNDCOMPONENT", 2, 2},
        {"LSPOINTCOMPONENT", 3, 3},  // the stored type decides: a stroke pattern
        {"LSPOINTCOMPONENT", 4, 4},
        {"LSINTERNALCOMPONENT", 6, 5},
        {"LSSTROKEPATTERNCOMPONENT", 5, NONE},
        {"LSSTROKEPATTERNCOMPONENT", 0, NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.type));
        auto f = record_frame(DwgVersion::AC1027, [&](DwgStreamWriter& s) {
            write_header(s, "Dashes", c.type);
            if (c.alternative == 0) {
                // A definition goes straight from the header to its own fields, without the real
                // and byte the other components share. Its five flags are not contiguous: this
                // first bit is flags[0], and the four bits after the 92 are flags[1] to flags[4].
                s.main.b(true).bd(0.4).bd(0.41).bl(92);
                s.main.b(false).b(true).b(false).b(true);
                s.h(5, 0x340);
            } else if (c.alternative != NONE) {
                // Each component other than a definition continues with this real and byte,
                // checked below as real_40 and value_280, before its own fields.
                s.main.bd(0.5).rc(7);
                switch (c.alternative) {
                    case 1:
                        s.main.bd(0.41).bd(0.42).b(true).b(false);
                        s.h(5, 0x340);
                        break;
                    case 2:
                        s.main.bl(2).bd(1.5).bd(2.5);
                        s.h(5, 0x350).h(5, 0x351);
                        break;
                    case 3:
                        write_strokes(s, 2);
                        break;
                    case 4:
                        // One point with six flags, three longs, three reals and a closing long.
                        // The flags are set at both ends, so starting one bit early or late
                        // changes the result.
                        s.main.bl(1);
                        s.main.b(true).b(false).b(false).b(false).b(false).b(true);
                        s.main.bl(92).bl(94).bl(95).bd(0.41).bd(0.42).bd(0.43).bl(96);
                        // The component's own handle comes first and the point's symbol second.
                        // Exchanging the two reads would swap 0x340 and 0x341.
                        s.h(5, 0x340);
                        s.h(5, 0x341);
                        break;
                    case 5:
                        write_strokes(s, 1);
                        // Follows the stroke block directly. The final 98 is decoded into an
                        // optional, so the check below also proves that it is present.
                        s.main.bl(96).bl(97).b(true).bl(98);
                        break;
                }
            }
            s.main.rl(MARKER);
        });
        const auto r = decode_linetype_component(f.streams(), c.name);
        // A type without a payload must yield no result. How far the decoder had read by then is
        // not checked, so the marker is left alone.
        if (c.alternative == NONE) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        ASSERT_EQ(r->index(), c.alternative);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        if (const auto* d = std::get_if<LinetypeDefinition>(&*r)) {
            EXPECT_EQ(d->name, "Dashes");
            EXPECT_EQ(d->value_90, 2);
            EXPECT_EQ(d->value_91, static_cast<std::int32_t>(c.type));
            EXPECT_EQ(d->identifier, id);
            EXPECT_EQ(d->real_41, 0.41);
            EXPECT_EQ(d->flags, (std::array<bool, 5>{true, false, true, false, true}));
            EXPECT_EQ(d->component, 0x340u);
            continue;
        }
        // Fetches the shared part from whichever alternative is held. The explicit return type
        // keeps it a reference into r instead of a copy, and r outlives it.
        const LinetypeComponentShared& shared = std::visit(
            [](const auto& p) -> const LinetypeComponentShared& {
                // The visitor is instantiated for every alternative, so one without a shared
                // member would not compile without this test. The static fallback gives that
                // branch an object that outlives the call.
                if constexpr (requires { p.shared; }) {
                    return p.shared;
                } else {
                    static const LinetypeComponentShared none;
                    return none;
                }
            },
            *r);
        EXPECT_EQ(shared.name, "Dashes");
        EXPECT_EQ(shared.identifier, id);
        EXPECT_EQ(shared.real_40, 0.5);
        EXPECT_EQ(shared.value_280, 7);
        if (const auto* p = std::get_if<LinetypeSymbolComponent>(&*r)) {
            EXPECT_EQ(shared.kind, LinetypeComponentKind::Symbol);
            EXPECT_EQ(p->real_42, 0.42);
            EXPECT_TRUE(p->flag_290);
            EXPECT_EQ(p->symbol, 0x340u);
        } else if (const auto* p = std::get_if<LinetypeCompoundComponent>(&*r)) {
            // Two offsets first, then two handles, paired in order.
            ASSERT_EQ(p->members.size(), 2u);
            EXPECT_EQ(p->members[0].component, 0x350u);
            EXPECT_EQ(p->members[0].real, 1.5);
            EXPECT_EQ(p->members[1].component, 0x351u);
            EXPECT_EQ(p->members[1].real, 2.5);
        } else if (const auto* p = std::get_if<LinetypeStrokePatternComponent>(&*r)) {
            EXPECT_EQ(shared.kind, LinetypeComponentKind::StrokePattern);
            EXPECT_TRUE(p->strokes.flag_290);
            EXPECT_EQ(p->strokes.value_92, 92);
            EXPECT_EQ(p->strokes.value_281, 2);
            ASSERT_EQ(p->strokes.entries.size(), 2u);
            EXPECT_EQ(p->strokes.entries[1].real_45, 1.45);
            EXPECT_EQ(p->strokes.entries[0].flags, (std::array<bool, 5>{true, false, false, false, true}));
        } else if (const auto* p = std::get_if<LinetypePointComponent>(&*r)) {
            ASSERT_EQ(p->points.size(), 1u);
            EXPECT_EQ(p->points[0].value_96, 96);
            EXPECT_EQ(p->points[0].real_43, 0.43);
            EXPECT_EQ(p->points[0].flags, (std::array<bool, 6>{true, false, false, false, false, true}));
            EXPECT_EQ(p->component, 0x340u);
            EXPECT_EQ(p->points[0].symbol, 0x341u);
        } else if (const auto* p = std::get_if<LinetypeInternalComponent>(&*r)) {
            EXPECT_EQ(p->strokes.entries.size(), 1u);
            EXPECT_EQ(p->value_96, 96);
            EXPECT_EQ(p->value_97, 97);
            EXPECT_EQ(p->value_98, std::optional<std::int32_t>(98));
        }
    }
}

// The three list-bearing types claim 100000 items in a record with 100 bytes left. Decoding must
// still succeed, with the item count bounded by the data and not by the claim.
TEST(DwgLinetypeComponentDecoder, HostileCountsStayWithinTheRecord) {
    for (const std::uint32_t type : {2u, 3u, 4u}) {
        SCOPED_TRACE(type);
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            write_header(s, "", type);
            s.main.bd(0.0).rc(0);
            // A stroke pattern has this fixed part ahead of its count. For types 2 and 4 the count
            // follows the shared real and byte at once.
            if (type == 3) s.main.b(false).b(false).bl(0).bd(0.0).bd(0.0).b(false).b(false);
            s.main.bl(100000);
            s.main.raw(test::Bytes(100, 0));
        });
        // The name is the same for all three types, because the stored type selects the payload.
        const auto r = decode_linetype_component(f.streams(), "LSCOMPOUNDCOMPONENT");
        ASSERT_TRUE(r);
        std::size_t items = 0;
        if (const auto* p = std::get_if<LinetypeCompoundComponent>(&*r)) items = p->members.size();
        if (const auto* p = std::get_if<LinetypeStrokePatternComponent>(&*r))
            items = p->strokes.entries.size();
        if (const auto* p = std::get_if<LinetypePointComponent>(&*r)) items = p->points.size();
        // 100 bytes hold at most 400 items of the smallest kind (two bits each).
        EXPECT_LE(items, 400u);
    }
}

// ---- VBA project ----------------------------------------------------------------------------------

TEST(DwgVbaProjectDecoder, NoneBeforeAc1015AndBytesCutAtTheCap) {
    struct Case {
        DwgVersion version;
        std::uint32_t count;
        bool project;
    };
    // Up to AC1014 the result is a success without a project, not an error. From AC1015 on a
    // project is reported even when its byte count is 0.
    const Case cases[] = {
        {DwgVersion::AC1014, 4, false}, {DwgVersion::AC1015, 4, true}, {DwgVersion::AC1032, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.bl(c.count);
            // The four bytes are written whatever the count says, so the record with count 0 has
            // bytes left that belong to nothing.
            s.main.raw(test::Bytes{1, 2, 3, 4});
            s.main.rl(MARKER);
        });
        // Taken before decoding, so that the AC1014 case can show that not even the count was
        // consumed.
        const std::size_t before = dwg_bit_position(f.streams().main);
        const DecodedVbaProject r = decode_vba_project(f.streams(), family_of(c.version)).value();
        EXPECT_EQ(r.project.has_value(), c.project);
        if (!c.project) {
            // Nothing was read.
            EXPECT_EQ(dwg_bit_position(f.streams().main), before);
            continue;
        }
        // Bytes that hold no compound file stay as the leading bytes.
        EXPECT_EQ(r.project->project.root, std::nullopt);
        // With count 0 the next long would be the four unread bytes 1, 2, 3, 4 and not the marker,
        // so the position is checked just for count 4.
        if (c.count == 4) {
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        }
    }
}

// ---- Small objects read inline --------------------------------------------------------------------

TEST(DwgSmallObjectDecoders, ReactorWipeoutVariablesAndUnderlayDefinitions) {
    // One version before AC1021 and one after it, since text storage changes there while these
    // layouts stay the same.
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1024}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto reactor = record_frame(v, [](DwgStreamWriter& s) { s.main.bl(2).rl(MARKER); });
        EXPECT_EQ(decode_image_def_reactor(reactor.streams()).value().class_version, 2);
        EXPECT_EQ(dwg_read_raw_long(reactor.streams().main), MARKER);

        // The value is a short here but a long in the reactor. Reading the wrong width would lose
        // the marker that follows.
        auto wipeout = record_frame(v, [](DwgStreamWriter& s) { s.main.bs(1).rl(MARKER); });
        EXPECT_EQ(decode_wipeout_variables(wipeout.streams()).value().display_frame, 1);
        EXPECT_EQ(dwg_read_raw_long(wipeout.streams().main), MARKER);

        auto underlay = record_frame(v, [](DwgStreamWriter& s) {
            s.t("C:\\a.pdf");
            s.t("1");
            s.main.rl(MARKER);
        });
        const DecodedUnderlayDefinition d =
            decode_underlay_definition_of<UnderlayKind::Dgn>(underlay.streams()).value();
        // The kind comes from the template argument and not from the record: the file name ends in
        // .pdf, yet the result is Dgn.
        EXPECT_EQ(d.kind, UnderlayKind::Dgn);
        EXPECT_EQ(d.file_name, "C:\\a.pdf");
        EXPECT_EQ(d.item_name, "1");
        EXPECT_EQ(dwg_read_raw_long(underlay.streams().main), MARKER);
    }
}

}  // namespace
}  // namespace cad
