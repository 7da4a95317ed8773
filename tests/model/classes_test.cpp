// The class registry and the built-in classes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/classes.h"
#include "core/model/generated/builtin_class_table.h"

namespace cad {
namespace {

// A class number of 0 stands for not yet numbered: find_or_add_class replaces it when the record
// is registered. The item class id of 499 goes with is_entity being false; the built-in entities
// below carry 498.
TEST(Classes, NewClassRecordDefaults) {
    const ClassRecord r = new_class_record("ACDBX", "AcDbX");
    EXPECT_EQ(r.dxf_name, "ACDBX");
    EXPECT_EQ(r.class_name, "AcDbX");
    EXPECT_EQ(r.application_name, "ObjectDBX Classes");
    EXPECT_EQ(r.item_class_id, 499);
    EXPECT_EQ(r.class_number, 0);
    EXPECT_EQ(r.instance_count, 0);
    EXPECT_EQ(r.proxy_flags, 0);
    EXPECT_FALSE(r.was_proxy);
    EXPECT_FALSE(r.is_entity);
}

TEST(Classes, BuiltinsOnAnEmptyRegistry) {
    ClassRegistry registry;
    builtin_classes(registry);
    // The count must be fatal, because the loop below indexes both the registry and the row table
    // up to 260.
    ASSERT_EQ(registry.records.size(), 260u);
    for (std::size_t i = 0; i < 260; ++i) {
        const ClassRecord& r = registry.records[i];
        const BuiltinClassRow& row = BUILTIN_CLASS_ROWS[i];
        SCOPED_TRACE(r.dxf_name);
        // Numbers follow row order from 500, so inserting a row in the middle of the table shifts
        // the number of every class after it.
        EXPECT_EQ(r.class_number, static_cast<std::int16_t>(500 + i));
        EXPECT_EQ(r.dxf_name, row.dxf_name);
        EXPECT_EQ(r.class_name, row.class_name);
        EXPECT_EQ(r.application_name, row.application_name);
        EXPECT_EQ(r.proxy_flags, row.proxy_flags);
        EXPECT_EQ(r.is_entity, row.is_entity);
        EXPECT_EQ(r.item_class_id, row.is_entity ? 498 : 499);
    }
    struct Row {
        std::size_t number;  // 1-based row
        const char* dxf_name;
        const char* application;
        std::uint16_t proxy_flags;
        bool is_entity;
    };
    // The loop above compares the registry with the generated table, so an error in the table
    // itself would pass there. These literal rows pin chosen entries independently. Row 41, for
    // example, is records[40] with class number 540, the first listed here that is not an entity.
    const std::vector<Row> rows = {
        {1, "MESH", "AcDbSubDMesh|Description: AutoCAD subD mesh", 4095, true},
        {2, "ACAD_TABLE", "ObjectDBX Classes", 1025, true},
        {3, "WIPEOUT", "WipeOut|AutoCAD Express Tool|", 127, true},
        {12, "MULTILEADER", "ACDB_MLEADER_CLASS", 1025, true},
        {40, "BLOCKANGULARCONSTRAINTPARAMETERENTITY", "ObjectDBX Classes", 0, true},
        {41, "ACDBASSOCDEPENDENCY", "ObjectDBX Classes", 0, false},
        {132, "CSACDOCUMENTOPTIONS", "\"DERU003_CSAPP\"", 4095, false},
        {161, "RAPIDRTRENDERSETTINGS", "ObjectDBX Classes", 0, false},
        {188, "ACAD_PROXY_ENTITY_WRAPPER", "ObjectDBX Classes", 0, true},
        {231, "SCALE", "ObjectDBX Classes", 1153, false},
        {243, "PARTIAL_VIEWING_FILTER", "OdDbPartialViewing|", 0, false},
        {245, "DIMASSOC", "AcDbDimAssoc|", 0, false},
        {248, "Format", "NanoSPDS", 0, true},
        {260, "MLINESTYLE", "ObjectDBX Classes", 0, false},
    };
    for (const Row& row : rows) {
        const ClassRecord& r = registry.records[row.number - 1];
        EXPECT_EQ(r.dxf_name, row.dxf_name);
        EXPECT_EQ(r.application_name, row.application);
        EXPECT_EQ(r.proxy_flags, row.proxy_flags);
        EXPECT_EQ(r.is_entity, row.is_entity);
    }
    std::size_t entities = 0;
    for (const ClassRecord& r : registry.records)
        entities += r.is_entity ? 1 : 0;
    EXPECT_EQ(entities, 49u);
    // Lookup ignores case while the record keeps its stored spelling, Format. It is row 248, hence
    // index 247 and class number 747.
    for (const char* name : {"FORMAT", "format", "Format"}) {
        ASSERT_NE(find_class(registry, name), nullptr) << name;
        EXPECT_EQ(find_class(registry, name)->class_number, 500 + 247);
    }
}

TEST(Classes, BuiltinsTwiceAddNothing) {
    ClassRegistry registry;
    builtin_classes(registry);
    // This has to be a copy, since the second call works on the same registry and a reference
    // would compare the records with themselves.
    const std::vector<ClassRecord> before = registry.records;
    builtin_classes(registry);
    EXPECT_EQ(registry.records, before);
}

// The two names differ only in case and so meet in one record. From the incoming record only the
// instance count is taken; class name, application, flags and entity state stay as first stored.
// Its class number 600 is dropped too, and the record keeps the 500 it received on being added
// with number 0.
TEST(Classes, MergeUpdatesOnlyTheInstanceCount) {
    ClassRegistry registry;
    ClassRecord stored = new_class_record("ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault");
    stored.proxy_flags = 7;
    stored.is_entity = true;
    find_or_add_class(registry, stored);
    ClassRecord incoming = new_class_record("acdbdictionarywdflt", "Other");
    incoming.instance_count = 42;
    incoming.application_name = "App";
    incoming.class_number = 600;
    incoming.proxy_flags = 1;
    find_or_add_class(registry, incoming);
    ASSERT_EQ(registry.records.size(), 1u);
    const ClassRecord& r = registry.records[0];
    EXPECT_EQ(r.instance_count, 42);
    EXPECT_EQ(r.class_name, "AcDbDictionaryWithDefault");
    EXPECT_EQ(r.application_name, "ObjectDBX Classes");
    EXPECT_EQ(r.class_number, 500);
    EXPECT_EQ(r.proxy_flags, 7);
    EXPECT_TRUE(r.is_entity);
}

TEST(Classes, Numbering) {
    struct Case {
        std::int16_t given;
        std::int16_t expected;  // with two records already present
    };
    // A number below 500, negative ones included, is replaced by 500 plus the records already
    // present, here 500 + 2 = 502. A number from 500 up is kept as given, even 500, which the
    // first record already holds, so class numbers are not a unique key.
    const std::vector<Case> cases = {{-1, 502},  {0, 502},       {499, 502},
                                     {500, 500}, {32767, 32767}, {-32768, 502}};
    for (const Case& c : cases) {
        // A fresh registry for each case keeps the count of earlier records at two, on which the
        // expected 502 depends.
        ClassRegistry registry;
        find_or_add_class(registry, new_class_record("A", "A"));
        find_or_add_class(registry, new_class_record("B", "B"));
        ClassRecord r = new_class_record("C", "C");
        r.class_number = c.given;
        find_or_add_class(registry, r);
        EXPECT_EQ(registry.records.back().class_number, c.expected) << c.given;
    }
}

TEST(Classes, KeysAndLookups) {
    ClassRegistry registry;
    EXPECT_FALSE(contains_class(registry, "X"));
    // The index key is the full upper-case form, in which ß becomes SS, so straße and STRASSE find
    // the same record while STRASE, with one S, does not. The record itself keeps the name as
    // given.
    find_or_add_class(registry, new_class_record("straße", "S"));
    EXPECT_TRUE(registry.index_by_name.contains("STRASSE"));
    EXPECT_TRUE(contains_class(registry, "STRASSE"));
    EXPECT_TRUE(contains_class(registry, "Straße"));
    EXPECT_FALSE(contains_class(registry, "STRASE"));
    EXPECT_EQ(registry.records[0].dxf_name, "straße");
}

TEST(Classes, ManyAddsWrapTheSixteenBitNumber) {
    ClassRegistry registry;
    // Each name is distinct, so no add merges into an earlier record and the index of a record
    // equals i.
    for (int i = 0; i < 40000; ++i)
        find_or_add_class(registry, new_class_record("C" + std::to_string(i), "X"));
    ASSERT_EQ(registry.records.size(), 40000u);
    // Index 32267 gets 500 + 32267 = 32767, the largest signed 16-bit value. The next one wraps to
    // -32768, and the last is 40499 - 65536 = -25037. Code that reads class numbers from a very
    // large registry must therefore expect negative ones.
    EXPECT_EQ(registry.records[32267].class_number, 32767);
    EXPECT_EQ(registry.records[32268].class_number, -32768);
    EXPECT_EQ(registry.records[39999].class_number, static_cast<std::int16_t>(40499 - 65536));
}

}  // namespace
}  // namespace cad
