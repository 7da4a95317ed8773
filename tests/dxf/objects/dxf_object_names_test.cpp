// Object-name classification: the order of the tests, case rules, and the routing of readers that
// are not built yet.

#include <string>

#include <gtest/gtest.h>

#include "core/dxf/objects/dxf_object_names.h"

namespace cad {
namespace {

// Each row names the test that must claim the name and the reader it leads to, since one test can
// serve several readers. The spellings pin down case handling: the exact, auxiliary and proxy
// names must be in capitals, so layout and sun are unknown, while associative and linetype names
// match in mixed or lower case.
TEST(DxfObjectNames, EachNameReachesItsTest) {
    using R = DxfObjectReader;
    using T = DxfNameTest;
    struct Case {
        std::string name;
        T test;
        R reader;
    };
    // Near misses guard the matching. LAYOUTPRINTCONFIG and LAYOUT with a trailing blank stay
    // unknown, so neither a prefix nor a trimmed name will do. The bytes C5 BF are the long s,
    // U+017F, whose capital is a plain S, so that name folds to LSDEFINITION. Its literal is split
    // because the d, e and f that follow would be read as more hex digits.
    const Case cases[] = {
        {"LAYOUT", T::Exact, R::Layout},
        {"DICTIONARY", T::Exact, R::Dictionary},
        {"ACDBDICTIONARYWDFLT", T::Exact, R::DictionaryWithDefault},
        {"SCALE", T::Exact, R::Scale},
        {"DGNDEFINITION", T::Exact, R::DgnDefinition},
        {"SPATIALFILTER", T::Exact, R::SpatialFilter},
        {"SPATIAL_FILTER", T::Exact, R::SpatialFilter},
        {"ACDBFIELDLIST", T::Exact, R::FieldList},
        {"PARTIAL_VIEWING_FILTER", T::Exact, R::Simple},
        {"ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS", T::Exact, R::ContextData},
        {"ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION", T::Exact, R::DynamicBlock},
        {"ACSH_BOX_CLASS", T::Exact, R::DynamicBlock},
        {"layout", T::Unknown, R::Unknown},
        {"dictionary", T::Unknown, R::Unknown},
        {"Scale", T::Unknown, R::Unknown},
        {"ASSOCNETWORK", T::Associative, R::Associative},
        {"AcDbAssocNetwork", T::Associative, R::Associative},
        {"ACDBPERSSUBENTMANAGER", T::Associative, R::Associative},
        {"PERSUBENTMGR", T::Associative, R::Associative},
        {"ACDBDIMASSOC", T::Associative, R::Associative},
        {"DIMASSOC", T::Associative, R::Associative},
        {"ACDBASSOCALIGNEDIMACTIONBODY", T::Associative, R::Associative},
        {"ASSOCNOTHING", T::Unknown, R::Unknown},
        {"SUN", T::Auxiliary, R::Auxiliary},
        {"COORDINATION_MODEL_DEFINITION", T::Auxiliary, R::Auxiliary},
        {"sun", T::Unknown, R::Unknown},
        {"LSDEFINITION", T::Linetype, R::LinetypeComponent},
        {"lsdefinition", T::Linetype, R::LinetypeComponent},
        {"l\xC5\xBF"
         "definition",
         T::Linetype, R::LinetypeComponent},
        {"LsStrokePatternComponent", T::Linetype, R::LinetypeComponent},
        {"ACAD_PROXY_OBJECT", T::Proxy, R::Proxy},
        {"acad_proxy_object", T::Unknown, R::Unknown},
        {"npocollection", T::Foreign, R::Foreign},
        {"Acad_Proxy_Object_Wrapper", T::Foreign, R::Foreign},
        {"", T::Unknown, R::Unknown},
        {"LAYOUTPRINTCONFIG", T::Unknown, R::Unknown},
        {"LAYOUT ", T::Unknown, R::Unknown},
    };
    for (const auto& c : cases) {
        const DxfObjectRoute route = dxf_classify_object_name(c.name);
        // The name is streamed so that a failing row can be told from the others in the loop.
        EXPECT_EQ(route.test, c.test) << c.name;
        EXPECT_EQ(route.reader, c.reader) << c.name;
    }
}

// Foreign and Proxy count as having a reader of their own, and Unknown alone among these rows does
// not. The table is written by hand, so a new enumerator is checked here once it gets a row.
TEST(DxfObjectNames, OnlyTheUnknownRouteGoesToTheUnknownReader) {
    using R = DxfObjectReader;
    const std::pair<R, bool> cases[] = {
        {R::Layout, true},       {R::Dictionary, true},  {R::SortEntsTable, true}, {R::Proxy, true},
        {R::FieldList, true},    {R::XRecord, true},     {R::Material, true},      {R::VisualStyle, true},
        {R::Associative, true},  {R::Auxiliary, true},   {R::Foreign, true},       {R::DynamicBlock, true},
        {R::TableContent, true}, {R::ContextData, true}, {R::Field, true},         {R::Simple, true},
        {R::MLeaderStyle, true}, {R::TableStyle, true},  {R::GeoData, true},       {R::Unknown, false},
    };
    for (const auto& [reader, own] : cases)
        EXPECT_EQ(dxf_object_route_has_reader(reader), own) << static_cast<int>(reader);
}

TEST(DxfObjectNames, AssociativeNamesNormalise) {
    // Letters are raised to capitals and a leading ACDB is dropped when ASSOC follows: ACDBASSOC
    // becomes ASSOC, but ACDBASSO, one letter short, keeps its prefix. Three names are more than a
    // cut prefix: DIMASSOC loses it without ASSOC following, PERSUBENTMGR is a shorter spelling,
    // and ALIGNEDIM gains its second D.
    const std::pair<std::string, std::string> cases[] = {
        {"AcDbAssocNetwork", "ASSOCNETWORK"},
        {"ACDBDIMASSOC", "DIMASSOC"},
        {"acdbperssubentmanager", "PERSUBENTMGR"},
        {"ACDBASSOCALIGNEDIMACTIONBODY", "ASSOCALIGNEDDIMACTIONBODY"},
        {"ACDBASSOC", "ASSOC"},
        {"ACDBASSO", "ACDBASSO"},
    };
    for (const auto& [name, normalised] : cases)
        EXPECT_EQ(normalize_assoc_class_name(name), normalised) << name;
}

}  // namespace
}  // namespace cad
