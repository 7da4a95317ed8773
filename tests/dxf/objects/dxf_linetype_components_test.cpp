// Complex-linetype definitions and components on pair scripts, in every file format, each
// followed by a dictionary that must read whole.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/linetype_components.h"
#include "tests/dxf/objects/dxf_objects_test_support.h"

namespace cad {
namespace {

using test::DxfTestPair;
using LsPairs = std::vector<DxfTestPair>;

// Checks how linetype definitions and components are read from group-code pairs. The runner gives
// a case a handle and an owner, reads it back in the write formats, tests name and owner itself
// and leaves the rest to the case's callback. Callbacks take the concrete payload through
// ls_payload and use ls_remaining_codes to see which pairs the reader kept aside instead of
// storing in a field. A separate test covers an entry count far larger than the script.
struct LsCase {
    const char* what;
    const char* name;
    LsPairs pairs;
    std::function<void(const LinetypeComponent&)> check;
};

// The handle and owner pairs are put before the case's own, so a script starts with its subclass
// marker or with a pair that is deliberately early. A failed read ends the whole run through
// ASSERT_NE.
void run_ls_cases(const std::vector<LsCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
            SCOPED_TRACE(test::dxf_write_format_name(format));
            LsPairs all{{5, "A1"}, {330, "B2"}};
            all.insert(all.end(), c.pairs.begin(), c.pairs.end());
            const auto read = test::read_object_in_section(c.name, all, format);
            const LinetypeComponent* o = test::object_read_whole<LinetypeComponent>(read, 0xA1);
            ASSERT_NE(o, nullptr);
            // The object name is kept as spelled in the script, so the lower-case case must give
            // back lower case even though its kind was recognised.
            EXPECT_EQ(o->name, c.name);
            EXPECT_EQ(o->common.owner, 0xB2u);
            c.check(*o);
        }
    }
}

// Gives the payload as type P, or records a failure and returns a static empty P so that the
// callback can continue. The payload is dereferenced before its type is tested, so the object must
// have one.
template <class P>
const P& ls_payload(const LinetypeComponent& o) {
    static const P empty{};
    const P* p = std::get_if<P>(&*o.payload);
    EXPECT_NE(p, nullptr) << "payload " << o.payload->index();
    return p ? *p : empty;
}

// Reduces the pairs kept aside to their codes, in order, so a check can compare them with a plain
// list.
std::vector<std::uint32_t> ls_remaining_codes(const LinetypeComponent& o) {
    std::vector<std::uint32_t> codes;
    for (const auto& field : o.remaining)
        codes.push_back(field.code);
    return codes;
}

// Fills the identifier from the front and leaves the other bytes zero, which is how a short 310 is
// expected to read. The list must not be longer than the identifier.
LinetypeIdentifier ls_id(std::initializer_list<std::uint8_t> bytes) {
    LinetypeIdentifier id{};
    std::copy(bytes.begin(), bytes.end(), id.begin());
    return id;
}

TEST(DxfLinetypeComponents, Kinds) {
    run_ls_cases({
        {"a definition in lower case; a name before any marker is not the name",
         "lsdefinition",
         {{1, "early"},
          {100, "AcDbLSDefinition"},
          {1, "DASH"},
          {90, "3"},
          {90, "4"},
          {310, "0102030405060708090A0B0C0D0E0F101112131415"},
          {291, "1"},
          {340, "C1"}},
         [](const LinetypeComponent& o) {
             const auto& d = ls_payload<LinetypeDefinition>(o);
             EXPECT_EQ(d.name, "DASH");
             // The first 90 is stored; the second does not overwrite it and is kept among the
             // remaining pairs.
             EXPECT_EQ(d.value_90, 3);
             // The 310 holds 21 bytes, 01 to 15 in hexadecimal, of which the first 16 are kept.
             EXPECT_EQ(d.identifier, ls_id({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
             // Without a 40 or 41 the reals of a definition are 0.0, while those of a symbol
             // component are 1.0.
             EXPECT_EQ(d.real_40, 0.0);
             EXPECT_EQ(d.real_41, 0.0);
             // Code 291 sets the second flag, at index 1; the others stay false.
             EXPECT_EQ(d.flags, (std::array<bool, 5>{false, true, false, false, false}));
             EXPECT_EQ(d.component, 0xC1u);
             // The 1 is the name that came before the marker, and the 90 is the repeated one.
             EXPECT_EQ(ls_remaining_codes(o), (std::vector<std::uint32_t>{1, 90}));
             EXPECT_EQ(o.remaining[0].name, "");
         }},
        {"a symbol component's reals default to 1.0",
         "LSSYMBOLCOMPONENT",
         {{100, "AcDbLSComponent"},
          {100, "AcDbLSSymbolComponent"},
          {1, "S"},
          {310, "0A0B0C0D"},
          {91, "9"},
          {290, "1"},
          {340, "D1"}},
         [](const LinetypeComponent& o) {
             const auto& s = ls_payload<LinetypeSymbolComponent>(o);
             EXPECT_EQ(s.shared.kind, LinetypeComponentKind::Symbol);
             EXPECT_EQ(s.shared.name, "S");
             // Four bytes are given, so the rest of the identifier is zero.
             EXPECT_EQ(s.shared.identifier, ls_id({0x0A, 0x0B, 0x0C, 0x0D}));
             EXPECT_EQ(s.shared.real_40, 1.0);
             EXPECT_EQ(s.real_41, 1.0);
             EXPECT_EQ(s.real_42, 1.0);
             EXPECT_TRUE(s.flag_290);
             EXPECT_EQ(s.symbol, 0xD1u);
             EXPECT_TRUE(o.remaining.empty());  // 91 is dropped
         }},
        {"a compound component with three handles and one real",
         "LSCOMPOUNDCOMPONENT",
         {{100, "AcDbLSCompoundComponent"}, {340, "E1"}, {41, "0.5"}, {340, "E2"}, {340, "E3"}},
         [](const LinetypeComponent& o) {
             const auto& c = ls_payload<LinetypeCompoundComponent>(o);
             ASSERT_EQ(c.members.size(), 3u);
             // The only 41 follows E1 and belongs to that member; a member without a 41 has a real
             // of 0.0.
             EXPECT_EQ(c.members[0], (LinetypeCompoundMember{0xE1, 0.5}));
             EXPECT_EQ(c.members[1], (LinetypeCompoundMember{0xE2, 0.0}));
             EXPECT_EQ(c.members[2], (LinetypeCompoundMember{0xE3, 0.0}));
         }},
        {"a stroke pattern keeps the low two bits of 281",
         "LsStrokePatternComponent",
         {{100, "AcDbLSStrokePatternComponent"},
          {281, "6"},
          {93, "2"},
          {43, "1.5"},
          {43, "2.5"},
          {43, "3.5"},
          {94, "4"},
          {292, "1"}},
         [](const LinetypeComponent& o) {
             const auto& s = ls_payload<LinetypeStrokePatternComponent>(o).strokes;
             // 6 is 110 in binary, and its low two bits are 10, or 2.
             EXPECT_EQ(s.value_281, 2);
             // The 93 sets two entries, so the third 43 neither adds an entry nor replaces the
             // last.
             ASSERT_EQ(s.entries.size(), 2u);
             EXPECT_EQ(s.entries[0].real_43, 1.5);
             // The 94 comes after all the 43 groups but still lands in the first entry: a code
             // fills the entries in its own order, whatever entry another code has reached.
             EXPECT_EQ(s.entries[0].value_94, 4);
             EXPECT_TRUE(s.entries[0].flags[0]);
             EXPECT_EQ(s.entries[1].real_43, 2.5);
             EXPECT_EQ(s.entries[1].value_94, 0);
             EXPECT_TRUE(o.remaining.empty());  // the third 43 is dropped
         }},
        {"a point component: 93 bounds the entries",
         "LSPOINTCOMPONENT",
         {{100, "AcDbLSPointComponent"},
          {93, "2"},
          {340, "F0"},
          {341, "F1"},
          {341, "F2"},
          {341, "F3"},
          {341, "F4"},
          {341, "F5"},
          {41, "0.25"}},
         [](const LinetypeComponent& o) {
             const auto& p = ls_payload<LinetypePointComponent>(o);
             // The single 340 names the component itself; the points are filled from the 341
             // groups.
             EXPECT_EQ(p.component, 0xF0u);
             ASSERT_EQ(p.points.size(), 2u);
             EXPECT_EQ(p.points[0].symbol, 0xF1u);
             // The 41 follows five 341 groups and goes to the first point, because it is the first
             // 41.
             EXPECT_EQ(p.points[0].real_41, 0.25);
             EXPECT_EQ(p.points[1].symbol, 0xF2u);
             EXPECT_EQ(p.points[1].real_41, 0.0);
             // F3 to F5 exceed the count of two and are dropped, not kept among the remaining
             // pairs.
             EXPECT_TRUE(o.remaining.empty());
         }},
        {"an internal component without its 98 flag",
         "LSINTERNALCOMPONENT",
         {{100, "AcDbLSInternalComponent"}, {96, "5"}, {98, "7"}, {297, "0"}},
         [](const LinetypeComponent& o) {
             const auto& c = ls_payload<LinetypeInternalComponent>(o);
             EXPECT_EQ(c.value_96, 5);
             // The 98 with value 7 is present, but the 297 after it is 0, so the optional value
             // stays empty.
             EXPECT_FALSE(c.value_98);
         }},
        {"an internal component with its 98 flag and no 98",
         "LSINTERNALCOMPONENT",
         {{100, "AcDbLSInternalComponent"}, {297, "1"}},
         [](const LinetypeComponent& o) {
             // The flag alone makes the value present, with 0 in it. Comparing with an optional
             // keeps this apart from an absent value.
             EXPECT_EQ(ls_payload<LinetypeInternalComponent>(o).value_98, std::optional<std::int32_t>(0));
         }},
    });
}

// The count is the largest signed 32-bit number. Creating that many entries up front would exhaust
// memory, so the reader has to limit the count by the pairs that are there.
TEST(DxfLinetypeComponents, AHugeEntryCountIsBoundedByThePairs) {
    for (const char* name : {"LSPOINTCOMPONENT", "LSSTROKEPATTERNCOMPONENT"}) {
        SCOPED_TRACE(name);
        const std::string marker =
            std::string(name) == "LSPOINTCOMPONENT" ? "AcDbLSPointComponent" : "AcDbLSStrokePatternComponent";
        const auto read = test::read_object_in_section(name, {{5, "A1"}, {100, marker}, {93, "2147483647"}});
        const LinetypeComponent* o = test::object_read_whole<LinetypeComponent>(read, 0xA1);
        ASSERT_NE(o, nullptr);
        // The two kinds keep their entries in different members, so the size is taken from
        // whichever payload was read.
        const std::size_t entries =
            std::holds_alternative<LinetypePointComponent>(*o->payload)
                ? std::get<LinetypePointComponent>(*o->payload).points.size()
                : std::get<LinetypeStrokePatternComponent>(*o->payload).strokes.entries.size();
        // The script has three pairs (5, 100 and 93), so three is the upper limit. The exact
        // number is left open.
        EXPECT_LE(entries, 3u);
    }
}

}  // namespace
}  // namespace cad
