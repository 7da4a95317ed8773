/*
 * Checks the name handling for associative classes, where one class may be written as its class
 * name, its DXF name or a variant in another case. Each spelling is first reduced to one
 * upper-case key, and the queries for a known DXF name and for the class name must agree on every
 * form with that key. Class records build on the same mapping to fill in an empty class name. The
 * last two tests cover neighbouring lookups with their own matching rules: the constraint group
 * marker is compared exactly, while constraint node names ignore case.
 */
#include "core/model/assoc_class_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/platform/unicode.h"

namespace cad {
namespace {

// Every canonical name: its class name, its upper-case DXF name and a mixed-case form all give one
// key, and the key gives the class name back.
TEST(AssocClassNames, EachRowMapsEveryFormToOneKeyAndBack) {
    // Expected class names are written out here, not read from the table under test, so a
    // misspelled or dropped table row shows up as a failure. Spelling and case matter, because the
    // reverse lookup must return exactly these strings.
    const std::string_view class_names[] = {
        "AcDbDimAssoc",
        "AcDbAssocAction",
        "AcDbAssocNetwork",
        "AcDbPersSubentManager",
        "AcDbAssocVariable",
        "AcDbAssocDependency",
        "AcDbAssocActionParam",
        "AcDbAssocGeomDependency",
        "AcDbAssocValueDependency",
        "AcDbAssocEdgeActionParam",
        "AcDbAssocPathActionParam",
        "AcDbAssocFaceActionParam",
        "AcDbAssocArrayActionBody",
        "AcDbAssocMLeaderActionBody",
        "AcDbAssocPersSubentManager",
        "AcDbAssoc2dConstraintGroup",
        "AcDbAssocObjectActionParam",
        "AcDbAssocDimDependencyBody",
        "AcDbAssocVertexActionParam",
        "AcDbAssocViewRepActionBody",
        "AcDbAssocAsmbodyActionParam",
        "AcDbAssocViewRepActionParam",
        "AcDbAssocCompoundActionParam",
        "AcDbAssocPointRefActionParam",
        "AcDbAssocArrayPathParameters",
        "AcDbAssocViewRepHatchManager",
        "AcDbAssocEdgeFilletActionBody",
        "AcDbAssocAlignedDimActionBody",
        "AcDbAssocRotatedDimActionBody",
        "AcDbAssocArrayPolarParameters",
        "AcDbAssocViewStyleActionParam",
        "AcDbAssocViewLabelActionParam",
        "AcDbAssocTrimSurfaceActionBody",
        "AcDbAssocEdgeChamferActionBody",
        "AcDbAssocOrdinateDimActionBody",
        "AcDbAssocArrayModifyParameters",
        "AcDbAssocArrayModifyActionBody",
        "AcDbAssocViewBorderActionParam",
        "AcDbAssocViewSymbolActionParam",
        "AcDbAssocPlaneSurfaceActionBody",
        "AcDbAssocBlendSurfaceActionBody",
        "AcDbAssocPatchSurfaceActionBody",
        "AcDbAssocSweptSurfaceActionBody",
        "AcDbAssocExtendSurfaceActionBody",
        "AcDbAssocLoftedSurfaceActionBody",
        "AcDbAssocOffsetSurfaceActionBody",
        "AcDbAssocFilletSurfaceActionBody",
        "AcDbAssocViewRepHatchActionParam",
        "AcDbAssocNetworkSurfaceActionBody",
        "AcDbAssocOsnapPointRefActionParam",
        "AcDbAssocExtrudedSurfaceActionBody",
        "AcDbAssocRevolvedSurfaceActionBody",
        "AcDbAssoc3PointAngularDimActionBody",
        "AcDbAssocArrayRectangularParameters",
        "AcDbAssocRestoreEntityStateActionBody",
    };
    // Guards this list against a row lost in editing; it does not measure the table itself. A
    // class added to the table needs a row here and a new count.
    ASSERT_EQ(std::size(class_names), 55u);
    for (const std::string_view class_name : class_names) {
        // The key becomes one of the forms below, which proves that normalizing twice gives the
        // same result as normalizing once.
        const std::string key = normalize_assoc_class_name(class_name);
        const std::string upper = platform::to_ascii_upper(class_name);
        std::string mixed(class_name);
        // Lowering every second character gives a form that matches neither the class name nor its
        // upper-case version: AcDbAssocNetwork becomes acdbassocNetwork. The names are plain
        // ASCII, so passing a char to tolower stays within its valid range.
        for (std::size_t i = 0; i < mixed.size(); i += 2)
            mixed[i] = static_cast<char>(std::tolower(mixed[i]));
        for (const std::string& form : {std::string(class_name), upper, mixed, key}) {
            EXPECT_EQ(normalize_assoc_class_name(form), key) << form;
            EXPECT_TRUE(assoc_dxf_name_for(form)) << form;
            EXPECT_EQ(assoc_cpp_class_name_for(form), std::optional<std::string_view>(class_name)) << form;
        }
    }
}

TEST(AssocClassNames, NameCases) {
    struct Case {
        std::string_view name;
        std::string_view key;
        std::optional<std::string_view> class_name;
    };
    // A leading ACDB is dropped before ASSOC, so ACDBASSOC gives ASSOC, but ACDBASSO is too short
    // to match and stays whole. Some keys do not follow from the prefix alone: the spelling with a
    // single D in ALIGNEDIM maps to the double D key, and AcDbPersSubentManager maps to
    // PERSUBENTMGR. An unknown name still gets a key but no class name, and matching is on the
    // whole name, so a trailing X makes ASSOCNETWORKX unknown.
    const Case cases[] = {
        {"acdbassocnetwork", "ASSOCNETWORK", "AcDbAssocNetwork"},
        {"ASSOCNETWORK", "ASSOCNETWORK", "AcDbAssocNetwork"},
        {"ASSOCALIGNEDDIMACTIONBODY", "ASSOCALIGNEDDIMACTIONBODY", "AcDbAssocAlignedDimActionBody"},
        {"ASSOCALIGNEDIMACTIONBODY", "ASSOCALIGNEDDIMACTIONBODY", "AcDbAssocAlignedDimActionBody"},
        {"AcDbPersSubentManager", "PERSUBENTMGR", "AcDbPersSubentManager"},
        {"PERSUBENTMGR", "PERSUBENTMGR", "AcDbPersSubentManager"},
        {"ACDBASSOCPERSSUBENTMANAGER", "ASSOCPERSSUBENTMANAGER", "AcDbAssocPersSubentManager"},
        {"AcDbDimAssoc", "DIMASSOC", "AcDbDimAssoc"},
        {"DIMASSOC", "DIMASSOC", "AcDbDimAssoc"},
        {"ACDBASSOC", "ASSOC", std::nullopt},
        {"ACDBASSO", "ACDBASSO", std::nullopt},
        {"AcDbAssocSurfaceActionBody", "ASSOCSURFACEACTIONBODY", std::nullopt},
        {"AcDbAssocPathBasedSurfaceActionBody", "ASSOCPATHBASEDSURFACEACTIONBODY", std::nullopt},
        {"", "", std::nullopt},
        {"ASSOCNETWORKX", "ASSOCNETWORKX", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_assoc_class_name(c.name), c.key) << c.name;
        // Having a DXF name and having a class name must go together, so one expected value serves
        // both checks.
        EXPECT_EQ(assoc_dxf_name_for(c.name), c.class_name.has_value()) << c.name;
        EXPECT_EQ(assoc_cpp_class_name_for(c.name), c.class_name) << c.name;
    }
}

TEST(AssocClassNames, ClassRecordNames) {
    struct Case {
        std::string_view dxf_name;
        std::string_view class_name;
        std::optional<std::string> expected;
    };
    // A stored class name wins even when the DXF name is known, as StoredName shows. Only an empty
    // one is looked up, and that lookup goes through the same normalizing, so a prefixed name with
    // the single D spelling still resolves. With neither a stored name nor a known DXF name the
    // result is empty.
    const Case cases[] = {
        {"ASSOCNETWORK", "StoredName", "StoredName"},
        {"ASSOCNETWORK", "", "AcDbAssocNetwork"},
        {"ACDBASSOCALIGNEDIMACTIONBODY", "", "AcDbAssocAlignedDimActionBody"},
        {"LAYOUT", "", std::nullopt},
        {"LAYOUT", "AcDbLayout", "AcDbLayout"},
    };
    for (const auto& c : cases) {
        ClassRecord record;
        record.dxf_name = std::string(c.dxf_name);
        record.class_name = std::string(c.class_name);
        EXPECT_EQ(class_record_with_cached_name(record), c.expected) << c.dxf_name << " " << c.class_name;
    }
}

TEST(AssocClassNames, ConstraintGroupMarker) {
    using Set = std::set<std::string, std::less<>>;
    // The marker is found by its exact class name: the upper-case form in the last check does not
    // count, unlike in the name lookups above. Callers must therefore put canonical class names in
    // the set.
    EXPECT_FALSE(assoc_class_set_contains_constraint_group(Set{}));
    EXPECT_TRUE(
        assoc_class_set_contains_constraint_group(Set{"AcDbAssocAction", "AcDbAssoc2dConstraintGroup"}));
    EXPECT_FALSE(assoc_class_set_contains_constraint_group(Set{"ACDBASSOC2DCONSTRAINTGROUP"}));
}

TEST(AssocClassNames, ConstraintNodeKinds) {
    // Several names may share a kind, as the first two rows do. Kind 0 means not recognized, and
    // names are not trimmed, so a trailing space is enough to give 0.
    const struct {
        std::string_view name;
        std::uint8_t kind;
    } cases[] = {
        {"ACFIXEDCONSTRAINT", 1},
        {"AcEqualHelpParameterConstraint", 1},
        {"AC3POINTANGLECONSTRAINT", 2},
        {"ACPARALLELCONSTRAINT", 3},
        {"acdistanceconstraint", 4},
        {"ACRADIUSDIAMETERCONSTRAINT", 5},
        {"ACCONSTRAINEDIMPLICITPOINT", 6},
        {"ACCONSTRAINEDPOINT", 7},
        {"ACCONSTRAINED2POINTSCONSTRUCTIONLINE", 8},
        {"AcConstrainedBoundedLine", 9},
        {"ACCONSTRAINEDCIRCLE", 10},
        {"ACCONSTRAINEDARC", 11},
        {"ACCONSTRAINEDELLIPSE", 12},
        {"ACCONSTRAINEDBOUNDEDELLIPSE", 13},
        {"ACCONSTRAINEDSPLINE", 0},
        {"ACFIXEDCONSTRAINT ", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(constraint_node_kind(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace cad
