// Header defaults against the generated table of variables.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "core/model/generated/header_handle_fields.h"
#include "core/model/generated/header_variable_table.h"
#include "core/model/header.h"

namespace cad {
namespace {

// Checks the default header variables in three ways. The first test walks the generated table,
// where the kind of an entry decides which of its member pointers is used to read the struct and
// which default column it is compared with. The second pins chosen fields to literal values that
// do not come from the table, so a wrong value present in both table and struct still shows up.
// The third checks the name lookup, which the first also calls for each entry it visits.
TEST(HeaderVariables, DefaultsMatchTheGeneratedTableFieldByField) {
    const HeaderVariables h = default_header_variables();
    std::set<std::string_view> names;
    for (const HeaderVariableDef& def : HEADER_VARIABLES) {
        SCOPED_TRACE(std::string(def.dxf_name));
        // The insert reports false for a repeated name. Names have to be unique for the address
        // check at the end of the loop to hold, as a lookup by name can return one entry only.
        EXPECT_TRUE(names.insert(def.dxf_name).second);
        switch (def.kind) {
            case HeaderValueKind::Real:
                // A null member pointer must not be applied to h, so the fatal ASSERT form leaves
                // the test here; table entries after this one are then not checked.
                ASSERT_NE(def.real_field, nullptr);
                EXPECT_EQ(h.*def.real_field, def.default_x);
                break;
            case HeaderValueKind::Short:
            case HeaderValueKind::Character:
                ASSERT_NE(def.short_field, nullptr);
                // This name maps to the dimatfit field, as LookupIsExact confirms, so its own
                // default is not compared with that field's value. The pointer must still be set.
                if (def.dxf_name != "$DIMFIT") {
                    EXPECT_EQ(h.*def.short_field, def.default_integer);
                }
                break;
            case HeaderValueKind::Long:
                ASSERT_NE(def.long_field, nullptr);
                EXPECT_EQ(h.*def.long_field, def.default_integer);
                break;
            case HeaderValueKind::Wide:
                ASSERT_NE(def.wide_field, nullptr);
                EXPECT_EQ(h.*def.wide_field, def.default_integer);
                break;
            case HeaderValueKind::Switch:
            case HeaderValueKind::Flag:
                ASSERT_NE(def.bool_field, nullptr);
                // Booleans have no default column of their own: zero in the integer column means
                // false and any other value true.
                EXPECT_EQ(h.*def.bool_field, def.default_integer != 0);
                break;
            case HeaderValueKind::Text:
                ASSERT_NE(def.text_field, nullptr);
                EXPECT_EQ(h.*def.text_field, def.default_text);
                break;
            case HeaderValueKind::Color:
                ASSERT_NE(def.color_field, nullptr);
                EXPECT_EQ(h.*def.color_field, color_from_aci(static_cast<std::int16_t>(def.default_integer)));
                break;
            case HeaderValueKind::Point2:
                ASSERT_NE(def.point2_field, nullptr);
                EXPECT_EQ(h.*def.point2_field, (Point2{def.default_x, def.default_y}));
                break;
            case HeaderValueKind::Point3:
                ASSERT_NE(def.point3_field, nullptr);
                EXPECT_EQ(h.*def.point3_field, (Point3{def.default_x, def.default_y, def.default_z}));
                break;
            case HeaderValueKind::HandleSeed:
                ASSERT_NE(def.handle_field, nullptr);
                EXPECT_EQ(h.*def.handle_field, static_cast<Handle>(def.default_integer));
                break;
            // These kinds have no field compared here, but their names still go through the
            // uniqueness and lookup checks, since the break leaves just the switch.
            case HeaderValueKind::Version:
            case HeaderValueKind::Ignored:
                break;
        }
        // Compares addresses, so the lookup has to return the table's own element and not a copy.
        // This works because def is a reference into the table.
        EXPECT_EQ(find_header_variable(def.dxf_name), &def);
    }
    // With the uniqueness check above, this fixes the number of table entries; adding or removing
    // a variable means changing it.
    EXPECT_EQ(names.size(), 227u);
    for (const HeaderHandleField& field : HEADER_HANDLE_FIELDS)
        EXPECT_EQ(h.*field.field, 0u) << field.name;
}

TEST(HeaderVariables, NamedDefaults) {
    const HeaderVariables h = default_header_variables();
    EXPECT_EQ(h.handseed, 1u);
    // The minimum starts above the maximum, which makes the box empty: taking min and max with a
    // first point yields that point for both corners.
    EXPECT_EQ(h.extmin, (Point3{1e20, 1e20, 1e20}));
    EXPECT_EQ(h.extmax, (Point3{-1e20, -1e20, -1e20}));
    EXPECT_EQ(h.pextmin, (Point3{1e20, 1e20, 1e20}));
    EXPECT_EQ(h.pextmax, (Point3{-1e20, -1e20, -1e20}));
    EXPECT_EQ(h.timezone, -8000);
    EXPECT_EQ(h.loftang1, std::acos(0.0));
    EXPECT_EQ(h.loftang2, std::acos(0.0));
    EXPECT_EQ(h.dimdsep, 46);
    EXPECT_EQ(h.cecolor, EntityColor::by_layer());
    EXPECT_EQ(h.dimclrd, EntityColor::by_block());
    EXPECT_EQ(h.dimtolj, 1);
    EXPECT_EQ(h.dimalttd, 4);
    EXPECT_EQ(h.cannoscalevalue, 1.0);
    EXPECT_EQ(h.stepspersec, 2.0);
    EXPECT_EQ(h.intersectioncolor, 257);
    EXPECT_EQ(h.xclipframe, 2);
    EXPECT_TRUE(h.pstylemode);
    EXPECT_EQ(h.aunits, 0);
    EXPECT_EQ(h.auprec, 0);
    EXPECT_EQ(h.chamferd, 0.0);
    EXPECT_EQ(h.dwgcodepage, "ANSI_1252");
    EXPECT_EQ(h.ucsxdir, (Point3{1, 0, 0}));
    EXPECT_EQ(h.limmax, (Point2{0, 0}));
    EXPECT_EQ(h.attmode, 1);
    EXPECT_EQ(h.treedepth, 3020);
}

TEST(HeaderVariables, LookupIsExact) {
    EXPECT_NE(find_header_variable("$ACADVER"), nullptr);
    EXPECT_EQ(find_header_variable("$DIMFIT")->short_field, &HeaderVariables::dimatfit);
    // The near misses cover wrong case, a trailing space, a missing dollar sign, and an empty or
    // bare prefix; none may match $ACADVER.
    for (const char* unknown : {"$acadver", "$ACADVER ", "", "$", "$ZZZZ", "ACADVER"}) {
        EXPECT_EQ(find_header_variable(unknown), nullptr) << unknown;
    }
}

}  // namespace
}  // namespace cad
