// The associative-object reader on records written bit by bit: name recognition, the shared parts
// (action, typed values, dependency, action parameters), the action bodies, the 2D constraint
// group in both of its forms, DIMASSOC and the subentity managers, and damaged counts.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/associative/assoc_object_reader.h"
#include "core/dwg/object_reader/associative/assoc_parts.h"
#include "core/dwg/object_reader/associative/constraint_group.h"
#include "core/dwg/object_reader/associative/dim_assoc.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {
namespace assoc_reader_test {

using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

// The tests compare these with <= and >= to choose a record's layout, so they depend on the
// enumerators rising with the release. Most layout changes checked here fall between R2010 and
// R2013, which is why those two appear so often together.
constexpr DwgVersion R2000 = DwgVersion::AC1015;
constexpr DwgVersion R2007 = DwgVersion::AC1021;
constexpr DwgVersion R2010 = DwgVersion::AC1024;
constexpr DwgVersion R2013 = DwgVersion::AC1027;
constexpr DwgVersion R2018 = DwgVersion::AC1032;

// The frame is taken by reference because its streams keep their positions between calls:
// marker_after and further reads go on from where the reader stopped. An empty result means that
// the name was declined, not that the data were bad.
std::optional<AssocData> read_object(test::RecordFrame& f, std::string_view name, DwgVersion v) {
    return dwg_read_assoc_object(f.streams(), name, family_of(v), v);
}

// The marker written after the record's fields, read where the reader stopped.
std::uint32_t marker_after(test::RecordFrame& f) {
    // The marker lies in the main stream and is read as 32 raw bits at the current bit position. A
    // reader that took one bit too many or too few would get a shifted value, so this one
    // comparison checks the length of the whole layout. Where a version keeps handles or text in
    // streams of their own, it says nothing about those.
    return dwg_read_raw_long(f.streams().main);
}

// ---- Names --------------------------------------------------------------------------------------

TEST(DwgAssocNames, NormalisedNamesChooseTheRecord) {
    struct Case {
        const char* name;
        // The index of the expected alternative in the AssocData variant. Adding or moving an
        // alternative there changes these numbers, and this table must follow.
        std::size_t tag;
        int kind;  // entity-body, surface-body or view kind; -1 when the record has none
    };
    // The rows mix letter case, the ACDB prefix with and without, and spellings with one D or two
    // in ALIGNEDDIM. The prefix is not simply dropped: ACDBPERSSUBENTMANAGER and PERSUBENTMGR give
    // record 26, while ASSOCPERSSUBENTMANAGER is a different record, 8.
    const Case cases[] = {
        {"AcDbAssocNetwork", 6, -1},
        {"acdbassocnetwork", 6, -1},
        {"ASSOCALIGNEDIMACTIONBODY", 7, 2},
        {"ACDBASSOCALIGNEDIMACTIONBODY", 7, 2},
        {"ASSOCALIGNEDDIMACTIONBODY", 7, 2},
        {"ASSOCMLEADERACTIONBODY", 7, 1},
        {"ASSOCROTATEDDIMACTIONBODY", 7, 5},
        {"ACDBPERSSUBENTMANAGER", 26, -1},
        {"PERSUBENTMGR", 26, -1},
        {"ASSOCPERSSUBENTMANAGER", 8, -1},
        {"ACDBDIMASSOC", 25, -1},
        {"ASSOCVIEWSYMBOLACTIONPARAM", 28, 2},
        {"ASSOCNETWORKSURFACEACTIONBODY", 4, 4},
        {"ASSOCEDGEFILLETACTIONBODY", 4, 13},
        {"ASSOCARRAYPOLARPARAMETERS", 22, -1},
        {"ASSOCVALUEDEPENDENCY", 2, -1},
        {"ASSOC2DCONSTRAINTGROUP", 10, -1},
        {"ASSOCVIEWLABELACTIONPARAM", 31, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record holds no fields, so the name alone decides the type. It also shows that a
        // known name yields an object even when the data run out at once.
        auto f = record_frame(R2000, [](DwgStreamWriter&) {});
        const auto data = read_object(f, c.name, R2000);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->index(), c.tag);
        // The kind is compared for the three record types that several names share; a row with -1
        // lands in none of them.
        if (const auto* body = std::get_if<AssocEntityActionBody>(&*data)) {
            EXPECT_EQ(body->kind, c.kind);
        }
        if (const auto* body = std::get_if<AcDbAssocSurfaceActionBody>(&*data)) {
            EXPECT_EQ(body->kind, c.kind);
        }
        if (const auto* param = std::get_if<AssocViewActionParam>(&*data)) {
            EXPECT_EQ(param->kind, c.kind);
        }
    }
}

TEST(DwgAssocNames, DeclinedNameReadsNothing) {
    // Near misses: DIMASSOCX and ASSOCNETWORKS are known names with one letter more, and ACDBASSOC
    // is a bare prefix. A match on the start of a name would accept them wrongly and consume data
    // that belong to another reader.
    for (const char* name : {"ASSOCSOMETHINGELSE", "", "DIMASSOCX", "ACDBASSOC", "ASSOCNETWORKS"}) {
        // One version from each end of the range, so that the check covers different arrangements
        // of the streams.
        for (const DwgVersion v : {R2000, R2018}) {
            SCOPED_TRACE(name);
            auto f = record_frame(v, [](DwgStreamWriter& s) {
                s.main.bl(7);
                s.t("text");
                s.h(5, 0x99);
            });
            // A copy, so it keeps the positions from before the call while the reader is given the
            // frame's own streams.
            const DwgStreamSet before = f.streams();
            EXPECT_FALSE(read_object(f, name, v));
            const DwgStreamSet& after = f.streams();
            EXPECT_EQ(dwg_bit_position(after.main), dwg_bit_position(before.main));
            ASSERT_EQ(after.handles.has_value(), before.handles.has_value());
            // The handle and text streams are optional. Their presence is asserted equal first, so
            // testing one side is enough before both are dereferenced.
            if (after.handles) {
                EXPECT_EQ(dwg_bit_position(*after.handles), dwg_bit_position(*before.handles));
            }
            ASSERT_EQ(after.text.has_value(), before.text.has_value());
            if (after.text) {
                EXPECT_EQ(after.text->text_bit_cursor, before.text->text_bit_cursor);
            }
            // The next reader still finds the object's first field.
            EXPECT_EQ(dwg_read_bit_long(f.streams().main), 7u);
        }
    }
}

// ---- The action part ----------------------------------------------------------------------------

TEST(DwgAssocAction, Version1ReadsNoOwnedHandlesOrValueParameters) {
    // The version field inside the record, not the file version, decides whether the two later
    // lists exist. With 1 the marker follows the object list at once, so a reader that still
    // looked for the counts would take them out of the marker and fail the last check.
    for (const std::int16_t version : {1, 2}) {
        SCOPED_TRACE(version);
        auto f = record_frame(R2010, [&](DwgStreamWriter& s) {
            s.main.bss(version).bl(11);
            s.h(4, 0x31);
            s.h(3, 0x32);
            // The last BL is the number of object references. The flag of a reference comes before
            // its handle in the record, although AssocObjectRef holds the handle first.
            s.main.bl(12).bl(13).bl(1).b(true);
            s.h(3, 0x40);
            if (version >= 2) {
                // The owned handles, then the value parameters, each list led by a BS and its
                // count. The BS values are not compared, but they must be consumed for the counts
                // to be read from the right bits.
                s.main.bs(0).bl(1);
                s.h(3, 0x41);
                s.main.bs(0).bl(1);
                // One value parameter of one value.
                s.main.bl(21);
                s.t("name");
                // The parameter's second number, its count of values, then the value itself: a
                // group code of 40 and, because 40 lies in the row 38 to 59, a real. Handle 0x42
                // belongs to the value and comes inside the list; 0x43 belongs to the parameter
                // and comes after its last value.
                s.main.bl(22).bl(1).bs(40).bd(2.5);
                s.h(4, 0x42);
                s.h(4, 0x43);
            }
            s.main.rl(MARKER);
        });
        const auto data = read_object(f, "ASSOCACTION", R2010);
        ASSERT_TRUE(data);
        const AssocActionPart& a = std::get<AcDbAssocAction>(*data).action;
        EXPECT_EQ(a.version, version);
        EXPECT_EQ(a.number_1, 11);
        EXPECT_EQ(a.handle_1, 0x31u);
        EXPECT_EQ(a.handle_2, 0x32u);
        EXPECT_EQ(a.number_3, 13);
        ASSERT_EQ(a.object_refs.size(), 1u);
        EXPECT_EQ(a.object_refs[0], (AssocObjectRef{0x40, true}));
        if (version == 1) {
            EXPECT_TRUE(a.owned_handles.empty());
            EXPECT_TRUE(a.value_params.empty());
        } else {
            EXPECT_EQ(a.owned_handles, std::vector<Handle>{0x41});
            ASSERT_EQ(a.value_params.size(), 1u);
            const AssocValueParam& p = a.value_params[0];
            EXPECT_EQ(p.name, "name");
            EXPECT_EQ(p.number_2, 22);
            ASSERT_EQ(p.values.size(), 1u);
            EXPECT_EQ(p.values[0].value, (AssocEvaluatedValue{40, 2.5}));
            EXPECT_EQ(p.values[0].handle, 0x42u);
            EXPECT_EQ(p.handle, 0x43u);
        }
        EXPECT_EQ(marker_after(f), MARKER);
    }
}

// The typed value: every group code falls in one row of the table, checked at each row's ends
// and just outside them.
TEST(DwgAssocAction, TypedValuesPartitionTheGroupCodes) {
    // Handle_ has its underscore so that it does not hide the Handle type, which the checks below
    // use in the same scope.
    enum Kind { None, Text, Handle_, Real, Short, Long, Byte };
    struct Row {
        std::int16_t first;
        std::int16_t last;
        Kind kind;
    };
    // Both ends of a row are inclusive. Since the rows touch, the end of one and the start of the
    // next are the two sides of a boundary: 4 reads text and 5 reads a handle, 59 reads a real and
    // 60 a short. Negative codes read a handle.
    const Row rows[] = {
        {-32768, -1, Handle_}, {0, 0, None},        {1, 4, Text},        {5, 5, Handle_},
        {6, 9, Text},          {10, 37, None},      {38, 59, Real},      {60, 79, Short},
        {80, 99, Long},        {100, 102, Text},    {103, 104, None},    {105, 105, Handle_},
        {106, 139, None},      {140, 149, Real},    {150, 169, None},    {170, 179, Short},
        {180, 269, None},      {270, 279, Short},   {280, 289, Byte},    {290, 299, None},
        {300, 309, Text},      {310, 319, None},    {320, 329, Handle_}, {330, 369, None},
        {370, 389, Short},     {390, 399, Handle_}, {400, 409, Short},   {410, 419, Text},
        {420, 429, Long},      {430, 439, Text},    {440, 459, Long},    {460, 469, Real},
        {470, 479, Text},      {480, 998, None},    {999, 1009, Text},   {1010, 1039, None},
        {1040, 1042, Real},    {1043, 1069, None},  {1070, 1070, Short}, {1071, 1071, Long},
        {1072, 32767, None},
    };
    // The rows cover every code once, in order.
    std::int32_t next = -32768;
    for (const Row& row : rows) {
        EXPECT_EQ(row.first, next);
        next = row.last + 1;
    }
    EXPECT_EQ(next, 32768);
    for (const Row& row : rows) {
        // A row of one code, such as 5 or 1071, is simply tested twice.
        for (const std::int16_t code : {row.first, row.last}) {
            SCOPED_TRACE(code);
            auto f = record_frame(R2018, [&](DwgStreamWriter& s) {
                s.main.bss(code);
                switch (row.kind) {
                    case None:
                        // Codes of these rows carry no data, so the marker is written directly
                        // after the code. A reader that guessed at a value here would consume part
                        // of it.
                        break;
                    case Text:
                        s.t("v");
                        break;
                    case Handle_:
                        s.h(5, 0x77);
                        break;
                    case Real:
                        s.main.bd(2.5);
                        break;
                    case Short:
                        // Negative, so that a reader which lost the sign would be noticed.
                        s.main.bss(-3);
                        break;
                    case Long:
                        s.main.bl(123456);
                        break;
                    case Byte:
                        s.main.rc(9);
                        break;
                }
                s.main.rl(MARKER);
            });
            const AssocEvaluatedValue v = dwg_read_assoc_value(f.streams());
            // The code is kept in the result even for rows without a value.
            EXPECT_EQ(v.group_code, code);
            switch (row.kind) {
                case None:
                    EXPECT_TRUE(std::holds_alternative<std::monostate>(v.value));
                    break;
                case Text:
                    // The variant is built with the exact type because comparing variants also
                    // compares the held alternative. A short that was read as a long would fail
                    // here even with the same number.
                    EXPECT_EQ(v.value, AssocEvaluatedValue::Value{std::string("v")});
                    break;
                case Handle_:
                    EXPECT_EQ(v.value, AssocEvaluatedValue::Value{Handle{0x77}});
                    break;
                case Real:
                    EXPECT_EQ(v.value, AssocEvaluatedValue::Value{2.5});
                    break;
                case Short:
                    EXPECT_EQ(v.value, AssocEvaluatedValue::Value{std::int16_t{-3}});
                    break;
                case Long:
                    EXPECT_EQ(v.value, AssocEvaluatedValue::Value{std::int32_t{123456}});
                    break;
                case Byte:
                    EXPECT_EQ(v.value, AssocEvaluatedValue::Value{std::uint8_t{9}});
                    break;
            }
            EXPECT_EQ(marker_after(f), MARKER);
        }
    }
}

TEST(DwgAssocParts, DependencyNameBitAndActionParameterNumber) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        auto f = record_frame(R2007, [&](DwgStreamWriter& s) {
            // The four flags follow the version and a number. They use both values so that a
            // changed order would be seen, and the largest positive 32-bit number after them must
            // be consumed in full.
            s.main.bs(2).bl(5).b(true).b(false).b(true).b(true).bl(0x7FFFFFFF);
            s.h(5, 0x37D);
            // This bit says whether a name follows. When it is false no text is written, and the
            // result must be nullopt rather than an empty string. The handles after it check that
            // the reader did not look for a name regardless.
            s.main.b(named);
            if (named) s.t("dep");
            s.h(5, 0x51);
            s.h(5, 0x52);
            s.h(3, 0x53);
            // The BL belongs to the dependency and is its last field; the marker starts right
            // after it.
            s.main.bl(1).rl(MARKER);
        });
        const auto data = read_object(f, "ASSOCDEPENDENCY", R2007);
        ASSERT_TRUE(data);
        const AssocDependencyPart& d = std::get<AcDbAssocDependency>(*data).dependency;
        EXPECT_EQ(d.flags, (std::array<bool, 4>{true, false, true, true}));
        EXPECT_EQ(d.handle_1, 0x37Du);
        EXPECT_EQ(d.name, named ? std::optional<std::string>("dep") : std::nullopt);
        EXPECT_EQ(d.handle_2, 0x51u);
        EXPECT_EQ(d.handle_4, 0x53u);
        EXPECT_EQ(d.number_3, 1);
        EXPECT_EQ(marker_after(f), MARKER);
    }
    // The action parameter holds a BL between its BS and its name from AC1027 on.
    for (const DwgVersion v : {R2000, R2010, R2013, R2018}) {
        SCOPED_TRACE(static_cast<int>(v));
        // R2010 and R2013 stand on the two sides of the change. In the older records the field
        // keeps its default of 0, as compared below.
        const bool number = v >= R2013;
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.main.bs(3);
            if (number) s.main.bl(44);
            s.t("param");
            s.main.rl(MARKER);
        });
        const auto data = read_object(f, "ASSOCACTIONPARAM", v);
        ASSERT_TRUE(data);
        const AssocActionParamPart& p = std::get<AcDbAssocActionParam>(*data).param;
        EXPECT_EQ(p.version, 3);
        EXPECT_EQ(p.number, number ? 44 : 0);
        EXPECT_EQ(p.name, "param");
        EXPECT_EQ(marker_after(f), MARKER);
    }
}

TEST(DwgAssocParts, CompoundParameterExtraBlock) {
    for (const std::int32_t extra_count : {0, 3}) {
        SCOPED_TRACE(extra_count);
        auto f = record_frame(R2013, [&](DwgStreamWriter& s) {
            // The action parameter part in its AC1027 form: BS, BL and an empty name. The compound
            // part follows with two shorts, a count of 1 and one handle.
            s.main.bs(0).bl(0);
            s.t("");
            s.main.bs(1).bs(2).bl(1);
            s.h(3, 0x60);
            // The number written here acts as a switch and not as a length: 3 is followed by one
            // further group of handle, number and handle, not by three. With 0 the first extra
            // handle, 0x61, is still read, so the block is present in both runs and its other
            // fields stay 0.
            s.main.bs(4).bls(extra_count);
            s.h(5, 0x61);
            if (extra_count != 0) {
                s.h(5, 0x62);
                s.main.bl(13);
                s.h(5, 0x63);
            }
            // The fields of the object itself come after the shared parameter part. They would be
            // shifted if the extra group were read when it is absent, or skipped when it is there.
            s.main.bs(9).rc(13).bd(0.5).rl(MARKER);
        });
        const auto data = read_object(f, "ASSOCOSNAPPOINTREFACTIONPARAM", R2013);
        ASSERT_TRUE(data);
        const auto& o = std::get<AcDbAssocOsnapPointRefActionParam>(*data);
        EXPECT_EQ(o.param.param_handles, std::vector<Handle>{0x60});
        ASSERT_TRUE(o.param.extra);
        EXPECT_EQ(o.param.extra->extra_handle_1, 0x61u);
        EXPECT_EQ(o.param.extra->extra_handle_3, extra_count ? 0x63u : 0u);
        EXPECT_EQ(o.param.extra->extra_number, extra_count ? 13 : 0);
        EXPECT_EQ(o.osnap_short, 9);
        EXPECT_EQ(o.osnap_byte, 13);
        EXPECT_EQ(o.osnap_real, 0.5);
        EXPECT_EQ(marker_after(f), MARKER);
    }
}

// ---- Objects with layouts of their own ------------------------------------------------------------

TEST(DwgAssocObjects, OwnFieldsAndEndOfDataTests) {
    // The network's damaged action count gives no actions; the owned list follows.
    {
        auto f = record_frame(R2000, [](DwgStreamWriter& s) {
            // An action part of version 1 with no object references, the shortest form, so that
            // the fields of the network itself follow soon. The variable further down starts the
            // same way.
            s.main.bs(1).bl(0);
            s.h(4, 0);
            s.h(3, 0);
            s.main.bl(0).bl(0).bl(0);
            // The -5 is the count of actions. It is treated as 0 and takes no more than its own
            // bits, so the 1 after it is still read as the count of owned actions.
            s.main.bs(2).bl(3).bls(-5).bl(1);
            s.h(4, 0x3E3);
            s.main.rl(MARKER);
        });
        const auto data = read_object(f, "ASSOCNETWORK", R2000);
        ASSERT_TRUE(data);
        const auto& n = std::get<AcDbAssocNetwork>(*data);
        EXPECT_TRUE(n.actions.empty());
        EXPECT_EQ(n.owned_actions, std::vector<Handle>{0x3E3});
        EXPECT_EQ(marker_after(f), MARKER);
    }
    // Edge parameters: the curve's kind from its code, its data kept to the end of the object.
    struct CurveCase {
        std::int32_t code;
        std::uint8_t kind;
    };
    for (const CurveCase curve : {CurveCase{19, 3}, CurveCase{18, 0}, CurveCase{27, 6}}) {
        const std::int32_t code = curve.code;
        const std::uint8_t kind = curve.kind;
        auto f = record_frame(R2000, [&](DwgStreamWriter& s) {
            s.main.bs(0);
            s.t("");
            s.main.bl(1);
            s.h(5, 0x70);
            s.main.bl(0);
            s.h(5, 0x71);
            // After the flag and the code come 8 + 3 = 11 bits of curve data, chosen not to end on
            // a byte boundary. The last three bits are 101.
            s.main.b(true).bl(static_cast<std::uint32_t>(code)).rc(0xAB).bits(5, 3);
        });
        const auto data = read_object(f, "ASSOCEDGEACTIONPARAM", R2000);
        ASSERT_TRUE(data);
        const auto& e = std::get<AcDbAssocEdgeActionParam>(*data);
        EXPECT_EQ(e.curve_code, code);
        EXPECT_EQ(e.curve_kind, kind);
        EXPECT_EQ(e.edge_handle, 0x71u);
        // At least 11 and not exactly 11, because the data run to the end of the record, which may
        // be padded after the last bit written.
        ASSERT_GE(e.curve_bit_count, 11u);
        ASSERT_GE(e.curve_bytes.size(), 2u);
        EXPECT_EQ(e.curve_bytes[0], 0xAB);
        // Kept bits are packed from the high end of a byte, so 101 becomes 1010 0000, or 0xA0. The
        // mask 0xE0 leaves out the five bits below, which were not written here.
        EXPECT_EQ(e.curve_bytes[1] & 0xE0, 0xA0);
        // The curve data take the rest of the main stream. For this reason no marker is written
        // after this record; the check is that no bits are left.
        EXPECT_EQ(dwg_main_bits_left(f.streams()), 0u);
    }
    // A variable's trailing number needs two bits of data after its flag.
    for (const bool trailing : {false, true}) {
        auto f = record_frame(R2000, [&](DwgStreamWriter& s) {
            s.main.bs(1).bl(0);
            s.h(4, 0);
            s.h(3, 0);
            // The BL 5 ends the shared action part's neighbour fields and four texts follow, then
            // a typed value: code 90 lies in the row 80 to 99, so 42 is read as a 32-bit number.
            // The text e and a flag come after it.
            s.main.bl(0).bl(0).bl(0).bl(5);
            for (const char* t : {"a", "b", "c", "d"})
                s.t(t);
            s.main.bs(90).bl(42).b(true);
            s.t("e");
            s.main.b(true);
            if (trailing) s.main.bl(77);
        });
        const auto data = read_object(f, "ASSOCVARIABLE", R2000);
        ASSERT_TRUE(data);
        const auto& v = std::get<AcDbAssocVariable>(*data);
        EXPECT_EQ(v.texts[3], "d");
        EXPECT_EQ(v.value, (AssocEvaluatedValue{90, std::int32_t{42}}));
        EXPECT_EQ(v.text_5, "e");
        EXPECT_TRUE(v.flag);
        // The number is compared when one was written. In the other run the checks above show that
        // the fields before it are read correctly at the end of the data.
        if (trailing) {
            EXPECT_EQ(v.trailing_number, 77);
        }
    }
    // The subentity manager reads BL after BL to the end of its data, then its flag.
    {
        auto f = record_frame(R2000, [](DwgStreamWriter& s) {
            // Four numbers, the count 2 with its values 10 and 11, then number_5. What follows has
            // no count of its own, so its length comes from the data that remain.
            s.main.bl(1).bl(2).bl(3).bl(4).bl(2).bl(10).bl(11).bl(5);
            s.main.bl(300).bl(301);
        });
        const auto data = read_object(f, "ASSOCPERSSUBENTMANAGER", R2000);
        ASSERT_TRUE(data);
        const auto& m = std::get<AcDbAssocPersSubentManager>(*data);
        EXPECT_EQ(m.numbers, (std::vector<std::int32_t>{10, 11}));
        EXPECT_EQ(m.number_5, 5);
        // The list may also pick up numbers from padding at the end of the record, so the size is
        // a lower bound and the first two values are compared.
        ASSERT_GE(m.trailing_numbers.size(), 2u);
        EXPECT_EQ(m.trailing_numbers[0], 300);
        EXPECT_EQ(m.trailing_numbers[1], 301);
    }
    // PERSUBENTMGR: the second list only when data remain after the first.
    for (const bool second : {false, true}) {
        auto f = record_frame(R2000, [&](DwgStreamWriter& s) {
            // Five numbers, then a list given as a count and its values: one value, 9. The second
            // list has the same form, a count of 2 with 7 and 8.
            s.main.bl(1).bl(2).bl(3).bl(4).bl(5).bl(1).bl(9);
            if (second) s.main.bl(2).bl(7).bl(8);
        });
        const auto data = read_object(f, "ACDBPERSSUBENTMANAGER", R2000);
        ASSERT_TRUE(data);
        const auto& m = std::get<AcDbPersSubentManager>(*data);
        EXPECT_EQ(m.numbers, (std::array<std::int32_t, 5>{1, 2, 3, 4, 5}));
        EXPECT_EQ(m.first_values, std::vector<std::int32_t>{9});
        if (second) {
            EXPECT_EQ(m.second_values, (std::vector<std::int32_t>{7, 8}));
        }
    }
}

TEST(DwgAssocObjects, GeometryDependencySubentityIds) {
    struct Case {
        const char* name;
        DwgVersion version;
        const char* class_name;  // written to AC1024
        std::int32_t kind;       // written from AC1027
        // The numbers are written without a count. How many there are follows from the kind of
        // identifier: three for the simple id, the ASM-based one and kind 3, none for a single
        // edge.
        std::vector<std::int32_t> numbers;
        const char* expected_name;
    };
    // Older records name the identifier's class in text. Newer ones give a number, and the reader
    // supplies the name for 1 and 5, so both forms yield the same result. Kind 3 yields an empty
    // name, yet its three numbers must still be read, or the flag and the marker after them would
    // be shifted.
    const Case cases[] = {
        {"simple id", R2010, "AcDbAssocSimplePersSubentId", 0, {0, -1003, 3}, "AcDbAssocSimplePersSubentId"},
        {"single edge to AC1024",
         R2000,
         "AcDbAssocSingleEdgePersSubentId",
         0,
         {},
         "AcDbAssocSingleEdgePersSubentId"},
        {"single edge", R2013, "", 1, {}, "AcDbAssocSingleEdgePersSubentId"},
        {"ASM-based", R2018, "", 5, {0, 3, 3}, "AcDbAssocAsmBasedEntityPersSubentId"},
        {"kind 3", R2013, "", 3, {1, 2, 3}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            // The shared dependency part, here without a name: its name bit is false and three
            // handles follow directly.
            s.main.bs(2).bl(0).b(true).b(false).b(true).b(true).bl(0x7FFFFFFF);
            s.h(5, 0x37D);
            s.main.b(false);
            s.h(5, 0);
            s.h(5, 0);
            s.h(3, 0);
            // The BL closes the dependency part. The BS and the true bit belong to the geometry
            // dependency, the bit being geom_flag.
            s.main.bl(1).bs(0).b(true);
            if (c.version <= R2010) {
                s.t(c.class_name);
            } else {
                // A bit stands before the kind number, in the place where older records have the
                // class name.
                s.main.b(true).bl(static_cast<std::uint32_t>(c.kind));
            }
            for (const std::int32_t n : c.numbers)
                s.main.bls(n);
            s.main.b(true).rl(MARKER);
        });
        const auto data = read_object(f, "ACDBASSOCGEOMDEPENDENCY", c.version);
        ASSERT_TRUE(data);
        const auto& g = std::get<AcDbAssocGeomDependency>(*data);
        EXPECT_EQ(g.dependency.handle_1, 0x37Du);
        EXPECT_TRUE(g.geom_flag);
        EXPECT_EQ(g.subent_class_name, c.expected_name);
        EXPECT_EQ(g.subent_numbers, c.numbers);
        EXPECT_TRUE(g.subent_flag);
        EXPECT_EQ(marker_after(f), MARKER);
    }
}

TEST(DwgAssocBodies, EntityActionBodiesBranchOnAc1027) {
    struct Case {
        const char* name;
        DwgVersion version;
        const char* class_name;
    };
    const Case cases[] = {
        {"aligned, AC1021", R2007, "ASSOCALIGNEDDIMACTIONBODY"},
        {"aligned, AC1024 still has the param body", R2010, "ASSOCALIGNEDDIMACTIONBODY"},
        {"aligned, AC1027", R2013, "ASSOCALIGNEDDIMACTIONBODY"},
        {"3-point angular, AC1032", R2018, "ASSOC3POINTANGULARDIMACTIONBODY"},
        {"rotated, AC1015", R2000, "ASSOCROTATEDDIMACTIONBODY"},
        {"multileader, AC1024", R2010, "ASSOCMLEADERACTIONBODY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.class_name;
        // These two classes store number_2 in a short, the other two in a BL. Reading the wrong
        // width would shift the handles that follow.
        const bool short_number =
            name == "ASSOC3POINTANGULARDIMACTIONBODY" || name == "ASSOCROTATEDDIMACTIONBODY";
        const bool old = c.version < R2013;
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            // Before AC1027 the body number is a BL and a parameter body follows it. From AC1027
            // it is a BS, followed by a BL and one handle. The value 2 is expected from both.
            if (old) {
                s.main.bl(2);
                // The param body: two BL, one handle, a BL, no value parameters.
                s.main.bl(0).bl(0).bl(1);
                s.h(4, 0x80);
                s.main.bl(0).bl(0);
                // Its trailing number and handle.
                s.main.bl(1);
                s.h(5, 0x81);
            } else {
                s.main.bs(2).bl(0);
                s.h(5, 0x397);
            }
            if (short_number) {
                // All 16 bits set must be read as a signed short, which gives -1 as checked below.
                s.main.bs(0xFFFF);
            } else {
                s.main.bl(6);
            }
            if (name == "ASSOCMLEADERACTIONBODY") {
                // A count of 1 and one reference, whose number comes before its handle. The result
                // pairs them the other way round, as {0x90, 9}.
                s.main.bl(1).bl(9);
                s.h(5, 0x90);
            } else {
                s.h(5, 0x91);
                s.h(5, 0x393);
                // The three-point angular dimension has one handle more than the others; for those
                // handle_3 stays 0.
                if (name == "ASSOC3POINTANGULARDIMACTIONBODY") s.h(5, 0x94);
            }
            s.main.rl(MARKER);
        });
        const auto data = read_object(f, c.class_name, c.version);
        ASSERT_TRUE(data);
        const auto& b = std::get<AssocEntityActionBody>(*data);
        EXPECT_EQ(b.body_number, 2);
        if (old) {
            EXPECT_EQ(b.param_body.handles, std::vector<Handle>{0x80});
            EXPECT_EQ(b.param_body.number_4, 1);
            EXPECT_EQ(b.param_body.handle, 0x81u);
            EXPECT_EQ(b.body_handle, 0u);
        } else {
            // Fields of the form that was not read must keep their defaults: here the parameter
            // body, and in the older records body_handle.
            EXPECT_EQ(b.param_body, AcDbAssocParamBasedActionBody{});
            EXPECT_EQ(b.body_handle, 0x397u);
        }
        EXPECT_EQ(b.number_2, short_number ? -1 : 6);
        if (name == "ASSOCMLEADERACTIONBODY") {
            EXPECT_EQ(b.refs, (std::vector<std::pair<Handle, std::int32_t>>{{0x90, 9}}));
        } else {
            EXPECT_EQ(b.handle_1, 0x91u);
            EXPECT_EQ(b.handle_2, 0x393u);
            EXPECT_EQ(b.handle_3, name == "ASSOC3POINTANGULARDIMACTIONBODY" ? 0x94u : 0u);
        }
        EXPECT_EQ(marker_after(f), MARKER);
    }
    // The restore-entity-state body: two BL and a handle.
    auto f = record_frame(R2000, [](DwgStreamWriter& s) {
        s.main.bl(1).bl(2);
        s.h(5, 0x95);
        s.main.rl(MARKER);
    });
    const auto data = read_object(f, "ASSOCRESTOREENTITYSTATEACTIONBODY", R2000);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::get<AssocEntityActionBody>(*data).handle_0, 0x95u);
    EXPECT_EQ(marker_after(f), MARKER);
}

TEST(DwgAssocBodies, SurfaceBodiesAndArrays) {
    struct Case {
        const char* name;
        // The expected kind doubles as a guide to the layout: kinds 4 and 9 have no number of
        // their own, kinds 5 and 6 add one bit after it, kind 1 adds a byte, and kind 0 adds
        // nothing further.
        std::uint8_t kind;
        bool kind_number;
        int own_bits;  // bits of the kind's own fields written after `kind_number`
    };
    const Case cases[] = {
        {"ASSOCPLANESURFACEACTIONBODY", 0, true, 0},    {"ASSOCNETWORKSURFACEACTIONBODY", 4, false, 0},
        {"ASSOCREVOLVEDSURFACEACTIONBODY", 6, true, 1}, {"ASSOCOFFSETSURFACEACTIONBODY", 5, true, 1},
        {"ASSOCEXTENDSURFACEACTIONBODY", 1, true, 8},   {"ASSOCPATCHSURFACEACTIONBODY", 9, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(R2000, [&](DwgStreamWriter& s) {
            s.main.bl(1);
            // With zero counts the body holds neither handles nor value parameters, so its five BL
            // take the least room possible.
            s.main.bl(0).bl(0).bl(0).bl(0).bl(0);  // the param body
            s.main.bl(3);
            s.h(5, 0x2C);
            // The fields common to the surface kinds, ending with the BL 6 that becomes
            // path_number. The fields specific to a kind start after it.
            s.main.b(true).bl(4).b(false).bs(5).bl(6);
            if (c.kind_number) s.main.bl(7);
            if (c.own_bits == 1) s.main.b(true);
            if (c.own_bits == 8) s.main.rc(0x11);
            s.main.rl(MARKER);
        });
        const auto data = read_object(f, c.name, R2000);
        ASSERT_TRUE(data);
        const auto& b = std::get<AcDbAssocSurfaceActionBody>(*data);
        EXPECT_EQ(b.kind, c.kind);
        EXPECT_EQ(b.surface_handle, 0x2Cu);
        EXPECT_EQ(b.path_number, 6);
        EXPECT_EQ(b.kind_number, c.kind_number ? 7 : 0);
        // Set by the kinds with a single bit. The byte written for kind 1 must not end up in this
        // flag.
        EXPECT_EQ(b.flags[0], c.own_bits == 1);
        EXPECT_EQ(marker_after(f), MARKER);
    }
    // Array items: flags 0 read five BL and a matrix; flags 18 a second matrix and a handle too.
    auto f = record_frame(R2000, [](DwgStreamWriter& s) {
        // The second BL is the number of items, 2, and it stands before the name rather than
        // directly before the items.
        s.main.bl(1).bl(2);
        s.t("items");
        // The flags are bits: 18 is 16 + 2, where 2 adds the second matrix and 16 the handle. The
        // item with flags 0 comes first, so a reader that expected the optional parts there would
        // lose its place in the item after it.
        for (const std::uint32_t flags : {0u, 18u}) {
            s.main.bl(1).bl(2).bl(3).bl(4).bl(flags);
            for (int i = 0; i < 16; ++i)
                s.main.bd(i);
            if (flags & 2)
                for (int i = 0; i < 16; ++i)
                    s.main.bd(-i);
            if (flags & 16) s.h(5, 0xA1);
        }
        s.main.bl(7).bl(8).bl(9).rl(MARKER);
    });
    const auto data = read_object(f, "ASSOCARRAYRECTANGULARPARAMETERS", R2000);
    ASSERT_TRUE(data);
    const auto& p = std::get<AcDbAssocArrayCommonParameters>(*data);
    EXPECT_EQ(p.name, "items");
    ASSERT_EQ(p.items.size(), 2u);
    EXPECT_FALSE(p.items[0].relative_transform);
    EXPECT_FALSE(p.items[0].handle);
    EXPECT_EQ(p.items[0].transform[15], 15.0);
    ASSERT_TRUE(p.items[1].relative_transform);
    EXPECT_EQ((*p.items[1].relative_transform)[3], -3.0);
    EXPECT_EQ(p.items[1].handle, Handle{0xA1});
    EXPECT_EQ(p.number_3, 9);
    EXPECT_EQ(marker_after(f), MARKER);
}

// ---- The 2D constraint group ----------------------------------------------------------------------

// A node body of each kind written with its fields.
void write_node_body(DwgStreamWriter& s, std::uint8_t kind, bool horizontal, DwgVersion v) {
    switch (kind) {
        case 1:
            s.main.bl(5).b(true).b(false);
            // The horizontal constraint shares kind 1 with many other names but has one more BL,
            // so its name has to be known as well as its kind.
            if (horizontal) s.main.bl(66);
            break;
        case 3:
            s.main.bl(5).b(true).b(false);
            break;
        case 2:
        case 5:
            s.main.bl(5).b(true).b(false);
            s.h(5, 0xC1);
            s.h(5, 0xC2);
            s.main.rc(1);
            break;
        case 4:
            s.main.bl(5).b(true).b(false);
            s.h(5, 0xC1);
            s.h(5, 0xC2);
            // The byte is not 0, so a direction follows it. The end of the test below covers the
            // byte 0, where the direction is absent.
            s.main.rc(1).bd3(1, 0, 0);
            break;
        case 6:
            // A handle other than 0, which makes the position follow. A null handle is tried for
            // the point at the end of the test below.
            s.h(5, 0xC3);
            s.main.bl(5).bd3(1, 2, 3).rc(4).bl(6).bl(7);
            break;
        case 7:
            s.h(5, 0xC3);
            s.main.bl(5).bd3(1, 2, 3);
            break;
        case 8:
            s.h(5, 0xC3);
            s.main.bl(5).bd3(1, 2, 3).bd3(4, 5, 6);
            break;
        case 9:
            s.h(5, 0xC3);
            // The line's two vectors as in kind 8, then a flag and the two further points of a
            // bounded line.
            s.main.bl(5).bd3(1, 2, 3).bd3(4, 5, 6).b(true).bd3(7, 8, 9).bd3(10, 11, 12);
            break;
        case 10:
            s.h(5, 0xC3);
            s.main.bl(5).bd3(1, 2, 3).bd3(0, 0, 1).bd3(1, 0, 0).bd(2.5).bd(0).bd(6.25);
            // The circle's fourth real exists from AC1027 on. The arc below writes its fourth real
            // in both versions, so the two layouts cannot share one version test.
            if (v >= R2013) s.main.bd(9);
            break;
        case 11:
            s.h(5, 0xC3);
            s.main.bl(5).bd3(1, 2, 3).bd3(0, 0, 1).bd3(1, 0, 0).bd(2.5).bd(0).bd(6.25).bd(9);
            s.main.bd3(4, 5, 6).bd3(7, 8, 9);
            break;
        case 12:
            s.main.bl(5).b(true).b(false).bd3(1, 2, 3).bd3(4, 5, 6).bd(0.5);
            break;
        case 13:
            s.main.bl(5).b(true).b(false).bd3(1, 2, 3).bd3(4, 5, 6).bd(0.5).bd3(7, 8, 9).bd3(1, 1, 1);
            break;
        default:
            // Kind 0 writes nothing: a node of an unknown class has no body.
            break;
    }
}

TEST(DwgConstraintGroup, EveryNodeClassNameReadsItsBody) {
    struct NodeCase {
        const char* name;
        std::uint8_t kind;
    };
    // Many class names share a body: the construction and datum lines read as kind 8, and the
    // plain geometric constraints as kind 1. Letter case does not matter, as the lower-case circle
    // shows. An unknown or empty name gives kind 0 and leaves the stream where it was.
    const NodeCase names[] = {
        {"AcConstrainedImplicitPoint", 6},
        {"AcConstrainedPoint", 7},
        {"AcConstrainedLine", 8},
        {"AcConstrainedDatumLine", 8},
        {"AcConstrainedConstructionLine", 8},
        {"AcConstrained2PointsConstructionLine", 8},
        {"AcConstrainedBoundedLine", 9},
        {"AcConstrainedCircle", 10},
        {"AcConstrainedArc", 11},
        {"AcConstrainedEllipse", 12},
        {"AcConstrainedBoundedEllipse", 13},
        {"AcAngleConstraint", 2},
        {"Ac3PointAngleConstraint", 2},
        {"AcParallelConstraint", 3},
        {"AcDistanceConstraint", 4},
        {"AcRadiusDiameterConstraint", 5},
        {"AcFixedConstraint", 1},
        {"AcNormalConstraint", 1},
        {"AcTangentConstraint", 1},
        {"AcColinearConstraint", 1},
        {"AcMidPointConstraint", 1},
        {"AcVerticalConstraint", 1},
        {"AcSymmetricConstraint", 1},
        {"AcConcentricConstraint", 1},
        {"AcHorizontalConstraint", 1},
        {"AcPointCurveConstraint", 1},
        {"AcCenterPointConstraint", 1},
        {"AcEqualLengthConstraint", 1},
        {"AcEqualRadiusConstraint", 1},
        {"AcEqualDistanceConstraint", 1},
        {"AcPerpendicularConstraint", 1},
        {"AcEqualCurvatureConstraint", 1},
        {"AcPointCoincidenceConstraint", 1},
        {"AcEqualHelpParameterConstraint", 1},
        {"acconstrainedcircle", 10},
        {"AcUnknownConstraint", 0},
        {"", 0},
    };
    // One version on either side of AC1027, where the circle's layout changes.
    for (const DwgVersion v : {R2010, R2018}) {
        for (const NodeCase& node : names) {
            const char* name = node.name;
            const std::uint8_t kind = node.kind;
            SCOPED_TRACE(name);
            const bool horizontal = std::string(name) == "AcHorizontalConstraint";
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                write_node_body(s, kind, horizontal, v);
                s.main.rl(MARKER);
            });
            const ConstraintNodeBody body = dwg_read_assoc_constraint_group(f.streams(), name, v);
            EXPECT_EQ(body.index(), kind);
            EXPECT_EQ(marker_after(f), MARKER);
            if (const auto* g = std::get_if<GeometricConstraint>(&body)) {
                EXPECT_EQ(g->constraint.number, 5u);
                // The extra value must be absent, not 0, for the other names of this kind, since
                // their records hold no such field.
                EXPECT_EQ(g->extra_value, horizontal ? std::optional<std::uint32_t>(66) : std::nullopt);
            }
            if (const auto* c = std::get_if<ConstraintCircle>(&body)) {
                EXPECT_EQ(c->values[0], 2.5);
                // Without the fourth real in the record the element keeps 0.
                EXPECT_EQ(c->values[3], v >= R2013 ? 9.0 : 0.0);
            }
            if (const auto* d = std::get_if<DistanceConstraint>(&body)) {
                EXPECT_EQ(d->direction, (std::optional<Point3>{{1, 0, 0}}));
            }
        }
    }
    // A point without a reference reads no position; a distance with byte 0 no direction.
    auto f = record_frame(R2013, [](DwgStreamWriter& s) {
        s.h(5, 0);
        // The first BL ends the point's body and the second starts the distance constraint. The
        // two bodies lie back to back, so if the point did read a position, the distance after it
        // would be read from the wrong bits.
        s.main.bl(5).bl(1).b(false).b(false);
        s.h(5, 1);
        s.h(5, 2);
        s.main.rc(0).rl(MARKER);
    });
    const auto point = dwg_read_assoc_constraint_group(f.streams(), "AcConstrainedPoint", R2013);
    EXPECT_FALSE(std::get<ConstraintPoint>(point).position);
    const auto distance = dwg_read_assoc_constraint_group(f.streams(), "AcDistanceConstraint", R2013);
    EXPECT_FALSE(std::get<DistanceConstraint>(distance).direction);
    EXPECT_EQ(marker_after(f), MARKER);
}

// The part of the group record before its node count: an action of version 1 without references,
// then a number, a flag, three vectors, a null handle and a list of two handles. It is the same
// for all versions used here. The caller goes on with the node count.
void write_group_frame(DwgStreamWriter& s) {
    s.main.bs(1).bl(0);
    s.h(4, 0x3E0);
    s.h(3, 0);
    s.main.bl(1).bl(2).bl(0);
    s.main.bl(2).b(false).bd3(0, 0, 0).bd3(1, 0, 0).bd3(0, 1, 0);
    s.h(3, 0);
    s.main.bl(2);
    s.h(3, 0x3E5);
    s.h(3, 0x3E4);
}

TEST(DwgConstraintGroup, BothFormsOfTheGroup) {
    // To AC1024: the node count, a count and the nodes with their class names inline.
    {
        auto f = record_frame(R2010, [](DwgStreamWriter& s) {
            write_group_frame(s);
            // The node count, then the second count, which is consumed but not compared.
            s.main.bl(2).bl(2);
            s.t("AcConstrainedCircle");
            // The node header in the older order: id 1, byte 1, one link, to node 3. The circle's
            // body starts with the handle after it.
            s.main.bl(1).rc(1).bl(1).bl(3);
            s.h(5, 0x3E4);
            s.main.bl(0).bd3(11.5, 16.5, 0).bd3(0, 0, 1).bd3(1, 0, 0).bd(2.25).bd(0).bd(6.5);
            s.t("AcParallelConstraint");
            // Node 2 with byte 0 and two links, 1 and 3. The BL 0 and the two bits after them are
            // the body of the parallel constraint.
            s.main.bl(2).rc(0).bl(2).bl(1).bl(3).bl(0).b(true).b(true);
            s.main.rl(MARKER);
        });
        const auto data = read_object(f, "ASSOC2DCONSTRAINTGROUP", R2010);
        ASSERT_TRUE(data);
        const auto& g = std::get<AcDbAssoc2dConstraintGroup>(*data);
        EXPECT_EQ(g.handles, (std::vector<Handle>{0x3E5, 0x3E4}));
        ASSERT_EQ(g.nodes.size(), 2u);
        EXPECT_EQ(g.nodes[0].class_name, "AcConstrainedCircle");
        EXPECT_EQ(g.nodes[0].node_byte, 1);
        EXPECT_EQ(g.nodes[0].linked_ids, std::vector<std::uint32_t>{3});
        const auto& circle = std::get<ConstraintCircle>(g.nodes[0].body);
        EXPECT_EQ(circle.point_1, (Point3{11.5, 16.5, 0}));
        // The record gives three reals in this version, so the fourth is the default 0.
        EXPECT_EQ(circle.values, (std::array<double, 4>{2.25, 0, 6.5, 0}));
        EXPECT_EQ(g.nodes[1].linked_ids, (std::vector<std::uint32_t>{1, 3}));
        EXPECT_TRUE(std::holds_alternative<ParallelConstraint>(g.nodes[1].body));
        EXPECT_EQ(marker_after(f), MARKER);
    }
    // From AC1027: a first node, the class names, the entries as many as stated, then each node.
    for (const DwgVersion v : {R2013, R2018}) {
        auto f = record_frame(v, [](DwgStreamWriter& s) {
            write_group_frame(s);
            s.main.bl(1);  // the node count: the entries are read as stated all the same
            // The first node has id 9 and one link, 4. It closes with a single bit where the later
            // nodes have a byte, and the true bit is stored as node_byte 1.
            s.main.bl(9).bl(1).bl(4).b(true);
            s.main.bl(2);
            s.t("AcConstrainedPoint");
            s.t("AcFixedConstraint");
            s.main.bl(3);
            // An entry is a flag, the position of a class name counted from 1, and an id. So 1
            // selects AcConstrainedPoint and 2 AcFixedConstraint, while 7 lies beyond the two
            // names.
            s.main.b(true).bl(1).bl(10);
            s.main.b(false).bl(2).bl(11);
            s.main.b(false).bl(7).bl(12);  // no such name: no body
            // The headers and bodies follow after all the entries, in the same order. The id 0
            // here makes the node take 10 from its entry; the next header has 21, which takes the
            // place of the entry's 11.
            s.main.bl(0).bl(1).bl(2).rc(3);
            s.h(5, 0x1FE);
            s.main.bl(4).bd3(1, 2, 3);
            s.main.bl(21).bl(0).rc(4);
            s.main.bl(5).b(false).b(true);
            // A header of id 22, no links and byte 5, with no body after it. The reader must go
            // straight to the marker.
            s.main.bl(22).bl(0).rc(5);
            s.main.rl(MARKER);
        });
        const auto data = read_object(f, "ASSOC2DCONSTRAINTGROUP", v);
        ASSERT_TRUE(data);
        const auto& g = std::get<AcDbAssoc2dConstraintGroup>(*data);
        // The first node plus the three entries, although the node count says 1.
        ASSERT_EQ(g.nodes.size(), 4u);
        EXPECT_EQ(g.nodes[0].id, 9u);
        EXPECT_EQ(g.nodes[0].linked_ids, std::vector<std::uint32_t>{4});
        EXPECT_EQ(g.nodes[0].node_byte, 1);
        EXPECT_EQ(g.nodes[1].id, 10u);  // 0 in the header: the entry's number
        EXPECT_TRUE(g.nodes[1].entry_flag);
        EXPECT_EQ(g.nodes[1].node_byte, 3);
        EXPECT_EQ(g.nodes[1].linked_ids, std::vector<std::uint32_t>{2});
        EXPECT_EQ(std::get<ConstraintPoint>(g.nodes[1].body).position, (std::optional<Point3>{{1, 2, 3}}));
        EXPECT_EQ(g.nodes[2].class_name, "AcFixedConstraint");
        EXPECT_EQ(g.nodes[2].id, 21u);
        EXPECT_EQ(std::get<GeometricConstraint>(g.nodes[2].body).constraint.flag_2, true);
        EXPECT_EQ(g.nodes[3].class_name, "");
        EXPECT_TRUE(std::holds_alternative<ConstraintUnrecognised>(g.nodes[3].body));
        EXPECT_EQ(g.nodes[3].node_byte, 5);
        EXPECT_EQ(marker_after(f), MARKER);
    }
    // A node count of 0 reads nothing after it.
    auto f = record_frame(R2013, [](DwgStreamWriter& s) {
        write_group_frame(s);
        // The count 0 also rules out the first node, which would otherwise follow in this version.
        s.main.bl(0).rl(MARKER);
    });
    const auto data = read_object(f, "ASSOC2DCONSTRAINTGROUP", R2013);
    ASSERT_TRUE(data);
    EXPECT_TRUE(std::get<AcDbAssoc2dConstraintGroup>(*data).nodes.empty());
    EXPECT_EQ(marker_after(f), MARKER);
}

TEST(DwgConstraintGroup, HeaderByteBeforeTheIdsToAc1024AfterFromAc1027) {
    for (const DwgVersion v : {R2000, R2010, R2013, R2018}) {
        SCOPED_TRACE(static_cast<int>(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.main.bl(4);
            // The byte stands between the id and the list of links in older records and after the
            // list in newer ones. Read at the wrong place, its bits would be taken as part of the
            // count of links, or the count as part of it.
            if (v <= R2010) s.main.rc(0x21);
            s.main.bl(2).bl(7).bl(8);
            if (v >= R2013) s.main.rc(0x21);
            s.main.bls(-5).rl(MARKER);
        });
        const ConstraintGroupNode node = dwg_read_constraint_node_header(f.streams(), v);
        EXPECT_EQ(node.id, 4u);
        EXPECT_EQ(node.node_byte, 0x21);
        EXPECT_EQ(node.linked_ids, (std::vector<std::uint32_t>{7, 8}));
        // A negative count gives an empty list and reads on after itself.
        EXPECT_EQ(dwg_read_assoc_count(f.streams(), ASSOC_NUMBER_ITEM), 0u);
        EXPECT_EQ(marker_after(f), MARKER);
    }
}

// ---- DIMASSOC -------------------------------------------------------------------------------------

void write_point_ref(DwgStreamWriter& s, std::uint8_t type, bool next) {
    s.t("AcDbOsnapPointRef");
    s.main.rc(type).bl(1);
    s.h(5, 0x398);
    if (type != 0) {
        s.main.bl(1).bl(2).bl(1);
        s.t("main");
    }
    s.main.bd(0.5).bd3(1, 2, 3);
    if (type == 6 || type == 11) {
        s.main.bl(1);
        s.h(5, 0x399);
        s.main.bl(3).bl(4).bl(0);
    }
    s.main.b(next);
}

TEST(DwgDimAssoc, SlotsChainsAndTheSixReferenceCap) {
    struct Case {
        const char* name;
        // Bits 0 to 3 say which of the four slots have references: 5 is binary 101, so slots 0 and
        // 2 are filled and slot 1 stays empty. The mask is stored unchanged, with its higher bits.
        std::uint32_t mask;
        std::vector<std::vector<bool>> chains;  // the has_next bits written per set slot
        std::array<std::size_t, 4> sizes;
    };
    // The limit of six counts over the whole object, not per slot. In the case of two slots of
    // four, the first takes its four and the second gets two before the limit is reached, although
    // its last bit still announces another.
    const Case cases[] = {
        {"mask 0", 0, {}, {0, 0, 0, 0}},
        {"mask 5", 5, {{false}, {false}}, {1, 0, 1, 0}},
        {"seven chained under mask 1", 1, {{true, true, true, true, true, true, true}}, {6, 0, 0, 0}},
        {"two slots of four", 3, {{true, true, true, false}, {true, true, true, false}}, {4, 2, 0, 0}},
        {"mask 7: three references", 7, {{false}, {false}, {false}}, {1, 1, 1, 0}},
        {"bits above the fourth ignored", 0x11, {{false}}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t written = 0;
        auto f = record_frame(R2018, [&](DwgStreamWriter& s) {
            s.main.bl(c.mask).b(true).rc(2);
            s.h(5, 0x399);
            for (const auto& chain : c.chains)
                for (const bool next : chain) {
                    // The writer stops at the reader's limit so that the marker lies directly
                    // after the sixth reference. The outer loop may go on to another chain, but it
                    // stops there at once for the same reason.
                    if (written == 6) break;
                    // The types alternate between 6, which has the second block, and 13, which
                    // does not. The first reference written is of type 6, which is what the
                    // detailed checks on slot 0 expect.
                    write_point_ref(s, written % 2 ? 13 : 6, next);
                    ++written;
                }
            s.main.rl(MARKER);
        });
        const auto data = read_object(f, "DIMASSOC", R2018);
        ASSERT_TRUE(data);
        const auto& d = std::get<AcDbDimAssoc>(*data);
        EXPECT_EQ(d.dimension, 0x399u);
        EXPECT_EQ(d.ref_mask, c.mask);
        for (std::size_t slot = 0; slot < 4; ++slot)
            EXPECT_EQ(d.point_refs[slot].size(), c.sizes[slot]) << slot;
        if (!d.point_refs[0].empty()) {
            const DimAssocPointRef& r = d.point_refs[0][0];
            EXPECT_EQ(r.class_name, "AcDbOsnapPointRef");
            EXPECT_EQ(r.ref_type, 6);
            EXPECT_EQ(r.main_handles, std::vector<Handle>{0x398});
            EXPECT_EQ(r.main_texts, std::vector<std::string>{"main"});
            EXPECT_EQ(r.point, (Point3{1, 2, 3}));
            EXPECT_EQ(r.second_handles, std::vector<Handle>{0x399});
            EXPECT_EQ(r.second_number_2, 4);
        }
        // Past the sixth reference nothing is read; before, the marker follows the last.
        EXPECT_EQ(marker_after(f), MARKER);
    }
}

// ---- Damaged counts --------------------------------------------------------------------------------

// Records of about 100 bytes whose counts claim far more than they hold: every list stays within
// what the record's bits can give.
TEST(DwgAssocHostile, CountsBeyondTheDataAreBounded) {
    for (const DwgVersion v : {R2000, R2010, R2018}) {
        SCOPED_TRACE(static_cast<int>(v));
        // An action of 100000 value parameters of 100000 values each.
        auto action = record_frame(v, [](DwgStreamWriter& s) {
            s.main.bs(2).bl(0);
            s.h(4, 0);
            s.h(3, 0);
            // The counts in turn: object references, owned handles and value parameters. The loop
            // then repeats the shape of a parameter with a huge count of values, so that the lists
            // inside the list are tried too.
            s.main.bl(0).bl(0).bl(100000).bs(0).bl(100000).bs(0).bl(100000);
            for (int i = 0; i < 20; ++i)
                s.main.bl(1).bl(2).bl(100000).bs(0);
        });
        const auto a = read_object(action, "ASSOCACTION", v);
        ASSERT_TRUE(a);
        const AssocActionPart& part = std::get<AcDbAssocAction>(*a).action;
        std::size_t values = 0;
        for (const AssocValueParam& p : part.value_params)
            values += p.values.size();
        // The sum is what matters. Separate limits on the outer and inner lists could still
        // multiply into a very large total.
        EXPECT_LT(part.object_refs.size() + part.owned_handles.size() + part.value_params.size() + values,
                  2000u);
        // A constraint group of 100000 nodes of 100000 ids each, in both forms.
        auto group = record_frame(v, [](DwgStreamWriter& s) {
            write_group_frame(s);
            // The same four numbers serve both forms of the group: the older one takes two counts
            // before its nodes, the newer one a node count and then the first node's id and count
            // of links.
            s.main.bl(100000).bl(100000).bl(100000).bl(100000);
            for (int i = 0; i < 20; ++i)
                s.main.bl(100000).bl(7).rc(0).bl(100000);
        });
        const auto g = read_object(group, "ASSOC2DCONSTRAINTGROUP", v);
        ASSERT_TRUE(g);
        std::size_t ids = 0;
        for (const ConstraintGroupNode& node : std::get<AcDbAssoc2dConstraintGroup>(*g).nodes)
            ids += node.linked_ids.size();
        EXPECT_LT(std::get<AcDbAssoc2dConstraintGroup>(*g).nodes.size() + ids, 2000u);
        // Array parameters, array-modify items and hatch items.
        for (const char* name :
             {"ASSOCARRAYPATHPARAMETERS", "ASSOCARRAYMODIFYACTIONBODY", "ASSOCVIEWREPHATCHMANAGER",
              "ASSOCNETWORK", "ASSOCMLEADERACTIONBODY", "DIMASSOC", "PERSUBENTMGR"}) {
            SCOPED_TRACE(name);
            auto f = record_frame(v, [](DwgStreamWriter& s) {
                for (int i = 0; i < 40; ++i)
                    s.main.bl(100000);
            });
            const auto data = read_object(f, name, v);
            ASSERT_TRUE(data);
            // The length is in bytes. The reader may run past the end while it goes through its
            // remaining fields, but by no more than 64 bytes, which means that no loop went on for
            // the claimed count.
            EXPECT_LE(dwg_bit_position(f.streams().main), f.streams().main.length * 8 + 64 * 8);
        }
    }
}

// A network whose action lists the network and itself reads as any other: the reader follows no
// handle.
TEST(DwgAssocHostile, ObjectsThatListEachOtherAreReadAsData) {
    auto f = record_frame(R2000, [](DwgStreamWriter& s) {
        s.main.bs(1).bl(0);
        // The object's own handle stands in every handle field of this record, so following one of
        // them would lead back to the same object.
        s.h(4, test::OWN_HANDLE);
        s.h(3, test::OWN_HANDLE);
        s.main.bl(0).bl(0).bl(1).b(true);
        s.h(3, test::OWN_HANDLE);
        // The network's own part: a BS, a BL, one action with its flag, then a count of 1 for the
        // owned actions.
        s.main.bs(0).bl(0).bl(1).b(true);
        s.h(3, test::OWN_HANDLE);
        s.main.bl(1);
        s.h(4, test::OWN_HANDLE);
        s.main.rl(MARKER);
    });
    const auto data = read_object(f, "ASSOCNETWORK", R2000);
    ASSERT_TRUE(data);
    const auto& n = std::get<AcDbAssocNetwork>(*data);
    EXPECT_EQ(n.actions, (std::vector<AssocObjectRef>{{test::OWN_HANDLE, true}}));
    EXPECT_EQ(n.owned_actions, std::vector<Handle>{test::OWN_HANDLE});
    EXPECT_EQ(marker_after(f), MARKER);
}

}  // namespace assoc_reader_test
}  // namespace
}  // namespace cad
