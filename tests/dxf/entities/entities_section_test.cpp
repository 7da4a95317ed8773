// The ENTITIES dispatcher, block definitions, containment, the census and the encoded SAT text.

#include <new>
#include <set>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/dxf/entities/block_reader.h"
#include "core/dxf/entities/encoded_sat.h"
#include "core/dxf/entities/entities_section.h"
#include "core/dxf/entities/entity_counts.h"
#include "tests/dxf/entities/entity_test_support.h"

namespace cad {
namespace {

using test::Pairs;

// Outcome of one ENTITIES read. `counter` is the running entity count that the reader advances,
// and `next` is the pair found after the reader returned, which shows how far it consumed the
// stream.
struct EntitiesSectionRead {
    Document document = new_document();
    std::uint64_t counter = 0;
    ReaderDiagnostics diagnostics;
    bool ok = true;
    std::string next;
};

// Reads a bare list of entity pairs as the body of an ENTITIES section, without the sections
// around it. `fault_hook` is handed to the reader and lets a test make chosen records fail.
EntitiesSectionRead read_entities_section(const Pairs& pairs,
                                          test::DxfWriteFormat format = test::DxfWriteFormat::AsciiLf,
                                          DxfEntityFaultHook fault_hook = nullptr) {
    EntitiesSectionRead read;
    auto source = test::dxf_source_after_marker(pairs, format);
    read.ok =
        dxf_read_entities(*source, read.document, read.counter, &read.diagnostics, fault_hook).has_value();
    // This has to follow the read: it takes one more pair from the same source, so it tells a
    // consumed ENDSEC from a pair that was pushed back.
    read.next = test::next_pair_text(*source);
    return read;
}

// Reduces each entity to a short label so that a whole section compares as one list in file order.
// A leading "?" marks an entity kept as unknown, followed by its name as read, and "ADDON" stands
// for any ExtendedEntity.
std::vector<std::string> kinds_of(const Document& document) {
    std::vector<std::string> names;
    for (const EntityNode& node : document.entities) {
        const Entity& e = *node;
        if (const auto* u = std::get_if<UnknownEntity>(&e)) {
            names.push_back("?" + u->type_name);
        } else if (const auto* s = std::get_if<Solid>(&e)) {
            // TRACE and SOLID share one type, so the flag is what tells them apart.
            names.push_back(s->dwg_flag ? "TRACE" : "SOLID");
        } else if (std::holds_alternative<Ray>(e)) {
            names.push_back("RAY");
        } else if (std::holds_alternative<ExtendedEntity>(e)) {
            names.push_back("ADDON");
        } else {
            names.push_back(std::string(entity_dxf_name(e)));
        }
    }
    return names;
}

// Runs each list of record names in every write format and compares the kinds, the counter and the
// number of notifications. Matching is by exact bytes for ordinary names, so "line" and "LINE "
// become unknown entities, while the add-on names match in any case.
TEST(DxfEntitiesSection, DispatchesByExactName) {
    struct Case {
        const char* name;
        Pairs pairs;
        std::vector<std::string> kinds;
        // In these cases it equals the number of unknown entities, one note for each.
        std::size_t notifications;
    };
    // Far longer than any name in the table, to show that an unknown name is kept whole and not
    // cut to a buffer's size.
    const std::string long_name(5000, 'X');
    // ACDBVIEWREPBLOCKREFERENCE has 25 bytes and BLOCKANGULARCONSTRAINTPARAMETERENTITY has 37, so
    // one added X gives a 26-byte name in the gap where nothing matches. In "mcſdbobject" the long
    // s folds to S, which shows that add-on names are compared with Unicode case folding. Pairs
    // before the first 0 pair are skipped, and nothing after ENDSEC is read.
    const Case cases[] = {
        {"known names",
         {{0, "3DLINE"}, {0, "TRACE"}, {0, "SOLID"}, {0, "RAY"}, {0, "ACDBVIEWREPBLOCKREFERENCE"}},
         {"LINE", "TRACE", "SOLID", "RAY", "INSERT"},
         0},
        {"case and trailing blank",
         {{0, "line"}, {0, "Circle"}, {0, "LINE "}},
         {"?line", "?Circle", "?LINE "},
         3},
        {"arc-aligned texts and position markers",
         {{0, "ARCALIGNEDTEXT"}, {0, "POSITIONMARKER"}, {0, "GEOPOSITIONMARKER"}},
         {"ADDON", "ADDON", "ADDON"},
         0},
        {"tables, lights, special entities, OLE frames and surfaces",
         {{0, "ACAD_TABLE"},
          {0, "TABLE"},
          {0, "LIGHT"},
          {0, "Format"},
          {0, "ACAD_PROXY_ENTITY"},
          {0, "OLE2FRAME"},
          {0, "SWEPTSURFACE"},
          {0, "POINTCLOUDEX"},
          {0, "SECTIONOBJECT"},
          {0, "BLOCKANGULARCONSTRAINTPARAMETERENTITY"}},
         {"ACAD_TABLE", "ACAD_TABLE", "LIGHT", "ADDON", "ADDON", "OLE2FRAME", "SURFACE", "ADDON", "ADDON",
          "ADDON"},
         0},
        {"26 to 36 bytes never match",
         {{0, "ACDBVIEWREPBLOCKREFERENCEX"}},
         {"?ACDBVIEWREPBLOCKREFERENCEX"},
         1},
        {"add-on names in any case",
         {{0, "wall"}, {0, "mcſdbobject"}, {0, "Acad_Proxy_Entity_Wrapper"}},
         {"ADDON", "ADDON", "ADDON"},
         0},
        {"seqend skipped, lower case unknown", {{0, "SEQEND"}, {8, "0"}, {0, "seqend"}}, {"?seqend"}, 1},
        {"block-only names", {{0, "ENDBLK"}, {0, "SECTIONLINE"}}, {"?ENDBLK", "?SECTIONLINE"}, 2},
        {"stray pairs", {{8, "0"}, {0, "LINE"}, {0, "ENDSEC"}, {0, "CIRCLE"}}, {"LINE"}, 0},
        {"long name", {{0, long_name}}, {"?" + long_name}, 1},
    };
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + test::dxf_write_format_name(format));
            const EntitiesSectionRead read = read_entities_section(c.pairs, format);
            EXPECT_TRUE(read.ok);
            EXPECT_EQ(kinds_of(read.document), c.kinds);
            // A skipped SEQEND must not advance the counter, so it is held against the expected
            // kinds.
            EXPECT_EQ(read.counter, c.kinds.size());
            EXPECT_EQ(read.document.notifications.entries.size(), c.notifications);
        }
    }
}

// Groups are sorted by the subclass marker before them. The 5 ahead of any marker is the handle
// and the 8 under AcDbEntity is the layer, but the 5 under PtDbWall is data of that class and must
// not replace handle 2A. The three pairs after PtDbWall make the three fields.
TEST(DxfEntitiesSection, AddOnRecordKeepsGroupsBySubclass) {
    const EntitiesSectionRead read = read_entities_section({{0, "wall"},
                                                            {5, "2A"},
                                                            {62, "x"},
                                                            {100, "AcDbEntity"},
                                                            {8, "L"},
                                                            {100, "PtDbWall"},
                                                            {5, "77"},
                                                            {330, "1F"},
                                                            {40, "1.5"}});
    ASSERT_EQ(read.document.entities.size(), 1u);
    const auto& entity = std::get<ExtendedEntity>(*read.document.entities[0]);
    const auto& record = std::get<RegisteredClassEntity>(entity.data);
    EXPECT_EQ(entity.common.handle, 0x2Au);
    EXPECT_EQ(entity.common.layer, "L");
    EXPECT_EQ(record.payload.class_name, "PtDbWall");
    EXPECT_EQ(record.payload.second_name, "wall");
    ASSERT_EQ(record.payload.fields.size(), 3u);
    EXPECT_EQ(record.payload.fields[0].name, "PtDbWall");
    // The value is built through the field's own type, so the comparison also requires that group
    // 5 is held as text and not turned into a number or handle.
    EXPECT_EQ(record.payload.fields[0].value, (decltype(record.payload.fields[0].value)(std::string("77"))));
    EXPECT_EQ(record.payload.fields[1].type, 7);  // 330 kept as a handle
}

// For an unknown kind the reader takes the handle and leaves the layer alone: the 8 pair stays
// among the raw groups in file order, and the common layer keeps its default "0".
TEST(DxfEntitiesSection, UnknownEntityKeepsUnhandledPairs) {
    const EntitiesSectionRead read =
        read_entities_section({{0, "FOO"}, {5, "2A"}, {8, "L"}, {62, "1"}, {100, "X"}, {40, "2"}});
    const auto& u = std::get<UnknownEntity>(*read.document.entities[0]);
    EXPECT_EQ(u.common.handle, 0x2Au);
    EXPECT_EQ(u.common.layer, "0");
    const std::vector<std::pair<std::int32_t, std::string>> expected{
        {8, "L"}, {62, "1"}, {100, "X"}, {40, "2"}};
    EXPECT_EQ(u.raw_groups, expected);
    // Groups 5 and 330 are both taken by the common part. With nothing left over, the raw groups
    // are absent, which differs from an empty list.
    const EntitiesSectionRead only_common = read_entities_section({{0, "FOO"}, {5, "2A"}, {330, "1F"}});
    EXPECT_FALSE(std::get<UnknownEntity>(*only_common.document.entities[0]).raw_groups);
}

// Three ways to finish without an error. ENDSEC is consumed, so the pair after it comes next. EOF
// is put back for the caller, which needs it to end its own loop. A stream that simply stops still
// keeps the LINE already read.
TEST(DxfEntitiesSection, EndsAtEndsecEofOrEndOfStream) {
    struct Case {
        const char* name;
        Pairs pairs;
        std::string next;
    };
    const Case cases[] = {
        {"endsec consumed", {{0, "LINE"}, {0, "ENDSEC"}, {0, "EOF"}}, "0 EOF"},
        {"eof pushed back", {{0, "LINE"}, {0, "EOF"}}, "0 EOF"},
        {"end of stream", {{0, "LINE"}}, "end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EntitiesSectionRead read = read_entities_section(c.pairs);
        EXPECT_TRUE(read.ok);
        EXPECT_EQ(read.counter, 1u);
        EXPECT_EQ(read.next, c.next);
    }
}

// Fault hook for an ordinary read error. It is called with the record's name, and an empty
// optional lets the record be read as usual.
std::optional<ReadError> fail_on_circle(std::string_view name) {
    if (name == "CIRCLE") return ReadError::parse("broken circle");
    return std::nullopt;
}

// The same fault raised as an exception, because running out of memory reaches the dispatcher by
// throwing and not through a returned error.
std::optional<ReadError> bad_alloc_on_circle(std::string_view name) {
    if (name == "CIRCLE") throw std::bad_alloc();
    return std::nullopt;
}

// A failing record costs itself and nothing else. Its 40 and 62 pairs must be skipped up to the
// next 0 pair, the ARC after it is read, and the section succeeds. The counter stays at 2 because
// the dropped CIRCLE is not counted, and the loss is told once as a notification and once as a
// diagnostic.
TEST(DxfEntitiesSection, ContainsAFailingEntity) {
    for (const DxfEntityFaultHook hook : {&fail_on_circle, &bad_alloc_on_circle}) {
        const EntitiesSectionRead read = read_entities_section(
            {{0, "LINE"}, {0, "CIRCLE"}, {40, "1"}, {62, "1"}, {0, "ARC"}, {0, "ENDSEC"}},
            test::DxfWriteFormat::AsciiLf, hook);
        EXPECT_TRUE(read.ok);
        EXPECT_EQ(kinds_of(read.document), (std::vector<std::string>{"LINE", "ARC"}));
        EXPECT_EQ(read.counter, 2u);
        ASSERT_EQ(read.document.notifications.entries.size(), 1u);
        EXPECT_EQ(read.document.notifications.entries[0].kind, NOTIFICATION_FAILURE);
        ASSERT_EQ(read.diagnostics.entries.size(), 1u);
        EXPECT_EQ(read.diagnostics.entries[0].code, "record-decode-failed");
    }
}

// The name whose reader the hooks below make fail.
std::string failing_name;

// Takes its target from failing_name, since a hook receives the record's name and no other
// argument. The test has to set that variable before it starts a read.
std::optional<ReadError> fail_on_name(std::string_view name) {
    if (name == failing_name) return ReadError::parse("broken entity");
    return std::nullopt;
}

std::optional<ReadError> bad_alloc_on_name(std::string_view name) {
    if (name == failing_name) throw std::bad_alloc();
    return std::nullopt;
}

// Twelve names under two hooks give 24 reads. Each puts the failing record between a LINE and an
// ARC and gives it groups 171 and 310, which have to vanish with it and not end up in a neighbour.
TEST(DxfEntitiesSection, ContainsAFailingEntityOfEachNewReader) {
    for (const char* name : {"ACAD_TABLE", "TABLE", "LIGHT", "ACAD_PROXY_ENTITY", "CAMERA", "XYGRIPENTITY",
                             "OLE2FRAME", "EXTRUDEDSURFACE", "POINTCLOUD", "ACDBPOINTCLOUDEX",
                             "SECTIONOBJECT", "BLOCKANGULARCONSTRAINTPARAMETERENTITY"}) {
        failing_name = name;
        for (const DxfEntityFaultHook hook : {&fail_on_name, &bad_alloc_on_name}) {
            SCOPED_TRACE(name);
            const EntitiesSectionRead read = read_entities_section(
                {{0, "LINE"}, {0, name}, {171, "1"}, {310, "0102"}, {0, "ARC"}, {0, "ENDSEC"}},
                test::DxfWriteFormat::AsciiLf, hook);
            EXPECT_TRUE(read.ok);
            EXPECT_EQ(kinds_of(read.document), (std::vector<std::string>{"LINE", "ARC"}));
            ASSERT_EQ(read.document.notifications.entries.size(), 1u);
            EXPECT_EQ(read.document.notifications.entries[0].kind, NOTIFICATION_FAILURE);
        }
    }
    // The variable outlives the test, so it is reset to keep the last name from reaching another
    // one.
    failing_name.clear();
}

// The table's reader meets the same trap as any entity: a reactors group that is opened and not
// closed. It must stop at the first LINE, giving 1 table + 1000 lines.
TEST(DxfEntitiesSection, UnclosedTableGroupEndsBeforeTheNextEntities) {
    Pairs pairs = {{0, "ACAD_TABLE"}, {102, "{ACAD_REACTORS"}, {330, "1A"}};
    for (int i = 0; i < 1000; ++i)
        pairs.push_back({0, "LINE"});
    const EntitiesSectionRead read = read_entities_section(pairs);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.counter, 1001u);
}

// An error of the pair source differs from a failing entity. Once a group code can't be read, the
// position in the stream is lost, so the section returns the error. The LINE and CIRCLE finished
// before it stay in the document, while the ARC being read is not stored.
TEST(DxfEntitiesSection, PairSourceErrorEndsTheSection) {
    // The third entity's x value has a broken group code line.
    auto source = test::dxf_source_text("0\nDXF\n0\nLINE\n0\nCIRCLE\n0\nARC\nxx\n1\n0\nLINE\n");
    // Consumes the opening (0, "DXF") pair by hand, so that the section starts at the first LINE.
    ASSERT_TRUE(source->next_pair());
    Document document = new_document();
    std::uint64_t counter = 0;
    EXPECT_FALSE(dxf_read_entities(*source, document, counter, nullptr).has_value());
    EXPECT_EQ(counter, 2u);
    EXPECT_EQ(document.entities.size(), 2u);
}

// Two LINEs claim handle 20, and the third LINE, the INSERT and the ATTRIB have none. The reader
// must give out new handles until all five differ, because entities are looked up by handle and a
// shared one would hide an entity.
TEST(DxfEntitiesSection, HandlesAreDistinct) {
    const EntitiesSectionRead read = read_entities_section({{0, "LINE"},
                                                            {5, "20"},
                                                            {0, "LINE"},
                                                            {5, "20"},
                                                            {0, "LINE"},
                                                            {0, "INSERT"},
                                                            {66, "1"},
                                                            {0, "ATTRIB"},
                                                            {0, "SEQEND"}});
    std::set<Handle> handles;
    for (const EntityNode& node : read.document.entities) {
        // Attributes live inside their INSERT and not in the entity list, so they are gathered
        // separately.
        handles.insert(entity_common_of(*node).handle);
        if (const auto* insert = std::get_if<Insert>(node.get())) {
            for (const Attribute& a : insert->attributes) {
                handles.insert(a.common.handle);
                EXPECT_EQ(a.common.owner, insert->common.handle);
            }
        }
    }
    EXPECT_EQ(handles.size(), 5u);
    // Zero is the null handle in DXF, so an entity holding it would be one without a handle.
    EXPECT_FALSE(handles.contains(0));
}

// Outcome of reading a run of blocks. `stored` has one element for each BLOCK whose reader
// returned without an error, telling whether the block was kept. `ok` turns false when the block
// reader itself fails.
struct BlockRead {
    Document document = new_document();
    std::vector<bool> stored;
    bool ok = true;
};

// Runs the block reader at each (0, "BLOCK") as the BLOCKS loop does.
BlockRead read_blocks(const Pairs& pairs, test::DxfWriteFormat format = test::DxfWriteFormat::AsciiLf) {
    BlockRead read;
    auto source = test::dxf_source_after_marker(pairs, format);
    for (;;) {
        auto next = source->next_pair();
        if (!next || !next->has_value()) break;
        // Other pairs are passed over. When a block is ended by the next BLOCK, its reader leaves
        // that pair in the source, so the loop finds it here and reads the second block as well.
        if ((*next)->code != 0 || (*next)->text != "BLOCK") continue;
        auto block = dxf_read_block(*source, read.document, nullptr);
        // Two different outcomes: no value means a read error, whereas a value of false means that
        // the block was not stored.
        if (!block) {
            read.ok = false;
            break;
        }
        read.stored.push_back(*block);
    }
    return read;
}

// One block holding a plain entity, a polyline and an INSERT with an attribute, read in every
// format. It checks that the block record, the BLOCK and ENDBLK markers and the members refer to
// each other by handle.
TEST(DxfBlocks, StoresBlockWithBaseAndMarkers) {
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        const BlockRead read = read_blocks({{0, "BLOCK"},
                                            {5, "40"},
                                            {8, "0"},
                                            {2, "B1"},
                                            {70, "2"},
                                            {10, "10"},
                                            {20, "5"},
                                            {30, "0"},
                                            {0, "LINE"},
                                            {0, "LWPOLYLINE"},
                                            {0, "INSERT"},
                                            {66, "1"},
                                            {0, "ATTRIB"},
                                            {0, "SEQEND"},
                                            {0, "ENDBLK"},
                                            {5, "41"},
                                            {0, "ENDSEC"}},
                                           format);
        ASSERT_EQ(read.stored, std::vector<bool>{true});
        // The lookup uses "b1" for a block named "B1", since block names are matched without
        // regard to case.
        const BlockRecord* record = block_record_by_name(read.document.block_records, "b1");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->base_point, (Point3{10, 5, 0}));
        // In a BLOCK record, bit 2 of group 70 says that the block has attribute definitions.
        EXPECT_TRUE(record->has_attributes);
        // The members are the LINE, the LWPOLYLINE and the INSERT. The ATTRIB belongs to the
        // INSERT and must not be listed as a fourth.
        EXPECT_EQ(record->entity_handles.size(), 3u);
        EXPECT_EQ(record->block_entity_handle, 0x40u);
        EXPECT_EQ(record->end_block_entity_handle, 0x41u);
        const auto* block = std::get_if<Block>(entity_by_handle(read.document, 0x40));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->base_point, (Point3{10, 5, 0}));
        // The marker entity is owned by the block record, not by the block it opens.
        EXPECT_EQ(block->common.owner, record->handle);
        for (Handle h : record->entity_handles)
            EXPECT_NE(entity_by_handle(read.document, h), nullptr);
        const auto* insert = std::get_if<Insert>(entity_by_handle(read.document, record->entity_handles[2]));
        ASSERT_NE(insert, nullptr);
        ASSERT_EQ(insert->attributes.size(), 1u);
        // No member record here has a group 5, so these handles are assigned by the reader, down
        // to the attribute nested in the INSERT.
        EXPECT_NE(insert->attributes[0].common.handle, 0u);
        EXPECT_EQ(insert->attributes[0].common.owner, insert->common.handle);
    }
}

// A block with no ENDBLK is still stored when another BLOCK or ENDSEC closes it, at the price of
// one notification. If the stream runs out first, nothing is stored and no notification is added,
// yet the read itself reports no error.
TEST(DxfBlocks, EndingsAndRedefinitions) {
    struct Case {
        const char* name;
        Pairs pairs;
        std::vector<bool> stored;
        std::size_t notifications;
    };
    const Case cases[] = {
        {"block ended by the next block",
         {{0, "BLOCK"}, {2, "A"}, {0, "LINE"}, {0, "BLOCK"}, {2, "B"}, {0, "ENDBLK"}},
         {true, true},
         1},
        {"block ended by endsec", {{0, "BLOCK"}, {2, "A"}, {0, "LINE"}, {0, "ENDSEC"}}, {true}, 1},
        {"end of stream stores nothing", {{0, "BLOCK"}, {2, "A"}, {0, "LINE"}}, {false}, 0},
        {"defined twice in different case",
         {{0, "BLOCK"},
          {2, "Abc"},
          {0, "LINE"},
          {0, "ENDBLK"},
          {0, "BLOCK"},
          {2, "ABC"},
          {0, "CIRCLE"},
          {0, "CIRCLE"},
          {0, "ENDBLK"}},
         {true, true},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlockRead read = read_blocks(c.pairs);
        EXPECT_TRUE(read.ok);
        EXPECT_EQ(read.stored, c.stored);
        EXPECT_EQ(read.document.notifications.entries.size(), c.notifications);
    }
    // Index 3 is the case defined twice, so it has to keep its place in the table. The second
    // definition replaces the content, two CIRCLEs instead of one LINE, while the record keeps the
    // spelling "Abc" of the first.
    const BlockRead twice = read_blocks(cases[3].pairs);
    const BlockRecord* record = block_record_by_name(twice.document.block_records, "abc");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, "Abc");
    EXPECT_EQ(record->entity_handles.size(), 2u);
}

TEST(DxfBlocks, TablesAndSpecialEntitiesInBlocks) {
    // Tables, special entities and OLE frames are read in blocks; lights and surfaces are kept as
    // unknown entities there, each with the note of a kind not supported.
    const BlockRead read = read_blocks({{0, "BLOCK"},
                                        {2, "T"},
                                        {0, "ACAD_TABLE"},
                                        {141, "1"},
                                        {171, "1"},
                                        {0, "XYGRIPENTITY"},
                                        {0, "OLE2FRAME"},
                                        {0, "LIGHT"},
                                        {1, "L"},
                                        {0, "EXTRUDEDSURFACE"},
                                        {0, "ENDBLK"}});
    const BlockRecord* record = block_record_by_name(read.document.block_records, "T");
    ASSERT_NE(record, nullptr);
    // Entities kept as unknown still count as members of the block, so all five handles are
    // present and in file order.
    ASSERT_EQ(record->entity_handles.size(), 5u);
    const auto at = [&](std::size_t i) { return entity_by_handle(read.document, record->entity_handles[i]); };
    // The single 171 group starts one cell and 141 gives a row height, which together make a table
    // of one row and one cell.
    EXPECT_EQ(std::get<Table>(*at(0)).rows.at(0).cells.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ExtendedEntity>(*at(1)));
    EXPECT_TRUE(std::holds_alternative<Ole2FrameEntity>(*at(2)));
    EXPECT_EQ(std::get<UnknownEntity>(*at(3)).type_name, "LIGHT");
    EXPECT_EQ(std::get<UnknownEntity>(*at(4)).type_name, "EXTRUDEDSURFACE");
    const std::vector<Notification> notes = {
        {"Entity not supported, read as UnknownEntity: LIGHT", NOTIFICATION_UNSUPPORTED},
        {"Entity not supported, read as UnknownEntity: EXTRUDEDSURFACE", NOTIFICATION_UNSUPPORTED},
    };
    // The whole list is compared, so it also shows that the table, the grip entity and the OLE
    // frame leave no note.
    EXPECT_EQ(read.document.notifications.entries, notes);
}

// SECTIONLINE and DRAWINGVIEW have readers in blocks, though ENTITIES keeps SECTIONLINE as
// unknown. Fifty section lines each claim 2147483647 labels and carry two, so a list sized from
// the claim would fail at once.
TEST(DxfBlocks, BlockOnlyEntities) {
    Pairs pairs = {{0, "BLOCK"}, {2, "S"}};
    for (int i = 0; i < 50; ++i) {
        pairs.insert(pairs.end(), {{0, "SECTIONLINE"},
                                   {100, "AcDbSectionSymbol"},
                                   {90, "2147483647"},
                                   {10, "1"},
                                   {20, "2"},
                                   {1, "A"},
                                   {10, "3"}});
    }
    pairs.insert(pairs.end(), {{0, "DRAWINGVIEW"},
                               {330, "1F"},
                               {100, "AcDbViewBorder"},
                               {10, "1"},
                               {20, "2"},
                               {10, "3"},
                               {20, "4"},
                               {10, "5"},
                               {20, "6"},
                               {40, "2"},
                               {330, "2A"},
                               {0, "ENDBLK"}});
    const BlockRead read = read_blocks(pairs);
    const BlockRecord* record = block_record_by_name(read.document.block_records, "S");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->entity_handles.size(), 51u);
    const auto& line = std::get<SectionLine>(*entity_by_handle(read.document, record->entity_handles[0]));
    // Each group 10 starts a label, hence two of them in spite of the claimed count.
    ASSERT_EQ(line.labels.size(), 2u);
    EXPECT_EQ(line.dwg_text, "A");
    EXPECT_EQ(line.first_point, (Point2{1, 2}));
    // The second label has an x of 3 and no group 20, so its y stays 0.
    EXPECT_EQ(line.last_point, (Point2{3, 0}));
    // The view follows fifty section lines, which puts it at index 50.
    const auto& view = std::get<DrawingView>(*entity_by_handle(read.document, record->entity_handles[50]));
    // Group 330 has two meanings in this record: before the AcDbViewBorder marker it is the owner,
    // 1F, and after it the reference, 2A. Mixing them up would lose one of the handles.
    EXPECT_EQ(view.common.owner, 0x1Fu);
    EXPECT_EQ(view.reference_1, 0x2Au);
    EXPECT_EQ(view.corner_2, (Point2{3, 4}));
    EXPECT_EQ(view.scale, 2.0);
}

// The census counts nested records under their own names. The two VERTEXes and two ATTRIBs sit
// inside their owners, and SEQEND comes to 2, one for the POLYLINE and one for the INSERT. TRACE
// is counted under its own name although it shares a type with SOLID.
TEST(DxfEntityCounts, CountsByTypeName) {
    const EntitiesSectionRead read = read_entities_section({{0, "TRACE"},
                                                            {0, "POLYLINE"},
                                                            {66, "1"},
                                                            {0, "VERTEX"},
                                                            {0, "VERTEX"},
                                                            {0, "SEQEND"},
                                                            {0, "INSERT"},
                                                            {66, "1"},
                                                            {0, "ATTRIB"},
                                                            {0, "ATTRIB"},
                                                            {0, "SEQEND"},
                                                            {0, "HATCH"}});
    const std::map<std::string, std::uint64_t> expected{{"ATTRIB", 2},   {"HATCH", 1},  {"INSERT", 1},
                                                        {"POLYLINE", 1}, {"SEQEND", 2}, {"TRACE", 1},
                                                        {"VERTEX", 2}};
    EXPECT_EQ(dxf_entity_counts(read.document), expected);
}

// The encoding mirrors the printable characters: a code and its decoded code add up to 159, as
// with '!' (33) and '~' (126), or '^' (94) and 'A' (65). Blanks and line ends stay as they are.
// Bytes above 0x7F are not mirrored and come out as UTF-8, so 0xE9 becomes C3 A9.
TEST(DxfEncodedSat, DecodesText) {
    struct Case {
        std::string in;
        std::string out;
    };
    // DXF writes a literal caret as caret and space, and the encoded 'A' is a caret: the space after
    // a caret goes whatever follows it, at the end too.
    const Case cases[] = {
        {"", ""},
        {" \n\r", " \n\r"},
        {"\xE9", "\xC3\xA9"},
        {"!~", "~!"},
        {"^ A", "A^"},
        {"^ ", "A"},
        {"^ a", "A>"},
        {"^ ^ ", "AA"},
        {"^^", "AA"},
        {"^ *+0;:,4", "Autodesk"},
        {"^ *+0\\^ [", "AutoCAD"},
        {"Z1;r09r^ \\VLr;>+>", "End-of-ACIS-data"},
        {"\x9E ", "\xC2\x9E "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dxf_decode_text(c.in), c.out);
    // Mirroring twice gives back the input, since 159 - (159 - c) is c. The text has no caret, so
    // the rule about dropped spaces plays no part.
    EXPECT_EQ(dxf_decode_sat_characters(dxf_decode_sat_characters("abc 123")), "abc 123");
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

// A dropped entity's diagnostic reaches the whole read's result, from ENTITIES and from a block.
TEST(DxfEntitiesSection, DroppedEntitiesReachTheReadDiagnostics) {
    // One CIRCLE stands in block B and one in ENTITIES, each beside the same fault hook, so the
    // complete read must collect one diagnostic from either path.
    const Pairs pairs = {{0, "SECTION"}, {2, "BLOCKS"},   {0, "BLOCK"}, {2, "B"},      {10, "0"},
                         {20, "0"},      {0, "CIRCLE"},   {40, "1"},    {0, "ENDBLK"}, {0, "ENDSEC"},
                         {0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"},  {0, "CIRCLE"}, {40, "1"},
                         {0, "ENDSEC"},  {0, "EOF"}};
    // A dropped entity does not make the read fail in strict mode either, so both modes expect the
    // same result.
    for (const bool lenient : {false, true}) {
        SCOPED_TRACE(lenient);
        auto source = test::dxf_source_bytes(test::write_dxf_pairs(pairs, test::DxfWriteFormat::AsciiLf));
        DxfReadOptions options;
        options.reader = std::move(source.reader);
        options.lenient = lenient;
        options.entity_fault_hook = &fail_on_circle;
        auto read = dxf_read_document(std::move(options));
        ASSERT_TRUE(read.has_value());
        // One from the block and one from ENTITIES. A count of 1 would mean that one of the two
        // readers was not given the diagnostics list.
        ASSERT_EQ(read->diagnostics.entries.size(), 2u);
        for (const ReaderDiagnostic& d : read->diagnostics.entries)
            EXPECT_EQ(d.code, "record-decode-failed");
    }
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

// An entity of no known kind in ENTITIES and in a block: a name written with record-name bytes only
// (or declared by a class) is noted as not supported; a name holding any other byte is a damaged
// record, told by a failure notification and a diagnostic that name it. Either way it is kept.
TEST(DxfEntitiesSection, UnknownAndDamagedEntityNames) {
    constexpr std::uint8_t NONE = 255;  // no notification: the name is read by a reader of its own
    struct Case {
        const char* what;
        std::string name;
        std::string declared;  // the DXF name of a CLASS record; empty for none
        // The two places have separate expectations because they know different names: "wall" and
        // LIGHT have readers in ENTITIES but are unknown in a block, where they are noted as
        // unsupported and not as damaged.
        std::uint8_t in_entities;
        std::uint8_t in_block;
    };
    // The literals with a hex escape are split because an escape takes in every hex digit after
    // it: "\xD2CLE" would read the C as part of the number. 0xD2 is 'R' (0x52) with its top bit
    // set. A class declaration makes a name well formed only when the case agrees too, so
    // ACMESHAPE does not cover AcmeShape.
    const Case cases[] = {
        {"one flipped bit",
         "CI\xD2"
         "CLE",
         "", NOTIFICATION_FAILURE, NOTIFICATION_FAILURE},
        {"lower case", "circle", "", NOTIFICATION_FAILURE, NOTIFICATION_FAILURE},
        {"trailing blank", "LINE ", "", NOTIFICATION_FAILURE, NOTIFICATION_FAILURE},
        {"control byte",
         "LI\x0E"
         "E",
         "", NOTIFICATION_FAILURE, NOTIFICATION_FAILURE},
        {"well-formed unknown", "ACME_SHAPE$*-2", "", NOTIFICATION_UNSUPPORTED, NOTIFICATION_UNSUPPORTED},
        {"declared by a class", "AcmeShape", "AcmeShape", NOTIFICATION_UNSUPPORTED, NOTIFICATION_UNSUPPORTED},
        {"declared in another case", "AcmeShape", "ACMESHAPE", NOTIFICATION_FAILURE, NOTIFICATION_FAILURE},
        {"add-on name in lower case", "wall", "", NONE, NOTIFICATION_UNSUPPORTED},
        {"light, unknown in a block", "LIGHT", "", NONE, NOTIFICATION_UNSUPPORTED},
        {"mixed-case special name", "Format", "", NONE, NONE},
    };
    for (const Case& c : cases) {
        for (const bool in_block : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (in_block ? " in a block" : " in ENTITIES"));
            Pairs pairs;
            // These eight pairs take 16 lines and push the record down by as many, which the
            // expected line numbers below allow for.
            if (!c.declared.empty()) {
                pairs = {{0, "SECTION"},   {2, "CLASSES"}, {0, "CLASS"}, {1, c.declared},
                         {2, "AcmeShape"}, {3, "Acme"},    {281, "1"},   {0, "ENDSEC"}};
            }
            const Pairs record = {{0, c.name}, {5, "2A"}, {8, "0"}, {10, "1"}, {20, "2"}};
            if (in_block) {
                pairs = test::joined(pairs, {{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}});
                pairs = test::joined(pairs, record);
                pairs = test::joined(pairs, {{0, "ENDBLK"}, {0, "ENDSEC"}});
            } else {
                pairs = test::joined(pairs, {{0, "SECTION"}, {2, "ENTITIES"}});
                pairs = test::joined(pairs, record);
                pairs = test::joined(pairs, {{0, "ENDSEC"}});
            }
            pairs.push_back({0, "EOF"});
            auto source = test::dxf_source_bytes(test::write_dxf_pairs(pairs, test::DxfWriteFormat::AsciiLf));
            DxfReadOptions options;
            options.reader = std::move(source.reader);
            auto read = dxf_read_document(std::move(options));
            ASSERT_TRUE(read.has_value()) << display_read_error(read.error());

            // The record is kept under its handle whatever its name says.
            const Entity* kept = entity_by_handle(read->document, 0x2A);
            ASSERT_NE(kept, nullptr);
            const std::uint8_t expected = in_block ? c.in_block : c.in_entities;
            const auto& notes = read->document.notifications.entries;
            // A kind with a reader of its own must leave no trace: no note, and no unknown entity.
            if (expected == NONE) {
                EXPECT_TRUE(notes.empty());
                EXPECT_FALSE(std::holds_alternative<UnknownEntity>(*kept));
                continue;
            }
            // Bytes above 0x7F are read in the default code page.
            const std::string decoded = c.name ==
                                                "CI\xD2"
                                                "CLE"
                                            ? "CI\xC3\x92"
                                              "CLE"
                                            : c.name;
            EXPECT_EQ(std::get<UnknownEntity>(*kept).type_name, decoded);
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].kind, expected);
            // An unsupported but well-formed name is information and not damage, so it raises
            // neither the warning count nor a diagnostic.
            if (expected == NOTIFICATION_UNSUPPORTED) {
                EXPECT_EQ(notes[0].message, "Entity not supported, read as UnknownEntity: " + c.name);
                EXPECT_EQ(read->warning_count, 0u);
                EXPECT_TRUE(read->diagnostics.entries.empty());
                continue;
            }
            EXPECT_EQ(read->warning_count, 1u);
            const std::size_t line = c.declared.empty() ? 5 : 21;
            const std::size_t name_line = line + (in_block ? 4 : 0);
            // rfind with position 0 can match just at the start, so this tests for a prefix. The
            // name itself is skipped between the two checks, as its display form may differ from
            // the bytes read.
            EXPECT_EQ(notes[0].message.rfind("Damaged entity name '", 0), 0u) << notes[0].message;
            EXPECT_NE(notes[0].message.find("' at line " + std::to_string(name_line) +
                                            " (handle 2A): kept as an unknown entity"),
                      std::string::npos)
                << notes[0].message;
            ASSERT_EQ(read->diagnostics.entries.size(), 1u);
            const ReaderDiagnostic& diagnostic = read->diagnostics.entries[0];
            EXPECT_EQ(diagnostic.code, "entity-name-damaged");
            // Both channels carry the same text, so a caller who reads one of them misses nothing.
            EXPECT_EQ(diagnostic.message, notes[0].message);
            EXPECT_EQ(diagnostic.handle, std::optional<Handle>(0x2A));
            EXPECT_EQ(diagnostic.line, std::optional<std::uint64_t>(name_line));
        }
    }
}

// A damaged name is shown with the bytes outside printable ASCII escaped (0xD2 is read as U+00D2 in the
// default code page).
TEST(DxfEntitiesSection, DamagedEntityNameIsShownEscaped) {
    const Pairs pairs = {{0, "SECTION"},
                         {2, "ENTITIES"},
                         {0,
                          "CI\xD2"
                          "CLE"},
                         {0,
                          "LI\x0E"
                          "E"},
                         {0, "ENDSEC"},
                         {0, "EOF"}};
    auto source = test::dxf_source_bytes(test::write_dxf_pairs(pairs, test::DxfWriteFormat::AsciiLf));
    DxfReadOptions options;
    options.reader = std::move(source.reader);
    auto read = dxf_read_document(std::move(options));
    ASSERT_TRUE(read.has_value());
    const auto& notes = read->document.notifications.entries;
    ASSERT_EQ(notes.size(), 2u);
    // The escape shows the decoded UTF-8 bytes C3 92, not the byte D2 that stands in the file.
    EXPECT_EQ(notes[0].message, "Damaged entity name 'CI\\xC3\\x92CLE' at line 5: kept as an unknown entity");
    EXPECT_EQ(notes[1].message, "Damaged entity name 'LI\\x0EE' at line 7: kept as an unknown entity");
}

// The records an entity's reader takes in itself (an INSERT's ATTRIBs and SEQEND, a POLYLINE's
// VERTEXes and SEQEND) are judged by the same name rule as any record, in ENTITIES and in a block:
// a damaged name is told once, naming its line, and what can be read is kept.
TEST(DxfEntitiesSection, DamagedSubRecordNamesAreTold) {
    struct Case {
        const char* what;
        Pairs records;           // starting with the owner, handle 20; a LINE of handle 30 follows
        std::size_t damaged_at;  // index in `records` of the damaged (0, name) pair; npos for none
        std::string told;        // the end of the message after "at line N"
        std::size_t kept;        // the attributes of the INSERT or the vertices of the POLYLINE
    };
    constexpr std::size_t NO_DAMAGE = std::string::npos;
    // The owner and each sub-record built below have five pairs, so `damaged_at` is 5, 10 or 15
    // for the first, second or third record after the owner.
    const Pairs insert = {{0, "INSERT"}, {5, "20"}, {8, "0"}, {2, "B"}, {66, "1"}};
    const Pairs polyline = {{0, "POLYLINE"}, {5, "20"}, {8, "0"}, {66, "1"}, {70, "0"}};
    const auto vertex = [](const char* name, const char* handle) {
        return Pairs{{0, name}, {5, handle}, {8, "0"}, {10, "1"}, {20, "2"}};
    };
    const auto attrib = [](const char* name, const char* handle) {
        return Pairs{{0, name}, {5, handle}, {8, "0"}, {2, "TAG"}, {1, "V"}};
    };
    const Pairs seqend = {{0, "SEQEND"}, {5, "29"}, {8, "0"}};
    const Pairs seqend_lower = {{0, "sEQEND"}, {5, "29"}, {8, "0"}};
    // The outcome depends on the owner. After an INSERT, an ATTRIB or SEQEND that is wrong in case
    // alone is still taken as one. A control byte, or any damage after a POLYLINE, ends the run:
    // the record becomes an unknown entity and sound records behind it no longer reach the owner,
    // so VERTEX 23 is not added and one vertex remains.
    const Case cases[] = {
        {"sound attributes", test::joined(test::joined(insert, attrib("ATTRIB", "21")), seqend), NO_DAMAGE,
         "", 1},
        {"ATTRIB in lower case after an INSERT",
         test::joined(test::joined(insert, attrib("aTTRIB", "21")), seqend), 5,
         " (handle 21): read as an ATTRIB of its INSERT", 1},
        {"SEQEND in lower case after an INSERT",
         test::joined(test::joined(insert, attrib("ATTRIB", "21")), seqend_lower), 10,
         ": read as the SEQEND of its INSERT", 1},
        {"ATTRIB with a control byte after an INSERT",
         test::joined(test::joined(test::joined(insert, attrib("ATT\x12IB", "21")), attrib("ATTRIB", "22")),
                      seqend),
         5, " (handle 21): kept as an unknown entity", 0},
        {"sound vertices", test::joined(test::joined(polyline, vertex("VERTEX", "21")), seqend), NO_DAMAGE,
         "", 1},
        {"VERTEX in lower case after a POLYLINE",
         test::joined(test::joined(test::joined(test::joined(polyline, vertex("VERTEX", "21")),
                                                vertex("vERTEX", "22")),
                                   vertex("VERTEX", "23")),
                      seqend),
         10, " (handle 22): kept as an unknown entity", 1},
        {"SEQEND in lower case after a POLYLINE",
         test::joined(test::joined(test::joined(polyline, vertex("VERTEX", "21")), vertex("VERTEX", "22")),
                      seqend_lower),
         15, " (handle 29): kept as an unknown entity", 2},
    };
    for (const Case& c : cases) {
        for (const bool in_block : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (in_block ? " in a block" : " in ENTITIES"));
            const Pairs records = test::joined(c.records, {{0, "LINE"}, {5, "30"}, {8, "0"}});
            Pairs pairs = in_block ? Pairs{{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}}
                                   : Pairs{{0, "SECTION"}, {2, "ENTITIES"}};
            // Line of the owner's group code: two pairs come before it in ENTITIES, giving 5, and
            // four in a block, giving 9.
            const std::size_t first_line = 2 * pairs.size() + 1;
            pairs = test::joined(pairs, records);
            pairs = test::joined(pairs, in_block ? Pairs{{0, "ENDBLK"}, {0, "ENDSEC"}, {0, "EOF"}}
                                                 : Pairs{{0, "ENDSEC"}, {0, "EOF"}});
            auto source = test::dxf_source_bytes(test::write_dxf_pairs(pairs, test::DxfWriteFormat::AsciiLf));
            DxfReadOptions options;
            options.reader = std::move(source.reader);
            auto read = dxf_read_document(std::move(options));
            ASSERT_TRUE(read.has_value()) << display_read_error(read.error());

            // The owner keeps what was read, and the record after the run is read.
            const Entity* owner = entity_by_handle(read->document, 0x20);
            ASSERT_NE(owner, nullptr);
            if (const auto* i = std::get_if<Insert>(owner)) {
                EXPECT_EQ(i->attributes.size(), c.kept);
            } else {
                EXPECT_EQ(std::get<Polyline2D>(*owner).vertices.size(), c.kept);
            }
            // Had the damaged run swallowed what follows it, this LINE would be missing.
            EXPECT_NE(entity_by_handle(read->document, 0x30), nullptr);

            // Just the failure notes are compared, so notes of another kind do not disturb the
            // count of damaged names.
            std::vector<std::string> failures;
            for (const Notification& note : read->document.notifications.entries)
                if (note.kind == NOTIFICATION_FAILURE) failures.push_back(note.message);
            if (c.damaged_at == NO_DAMAGE) {
                EXPECT_TRUE(failures.empty());
                EXPECT_EQ(read->warning_count, 0u);
                continue;
            }
            // With the damaged pair at index 10 in a block this is 9 + 2 * 10 = 29.
            const std::size_t line = first_line + 2 * c.damaged_at;
            std::string shown;  // control bytes are shown as \xHH
            for (const char ch : c.records[c.damaged_at].text) {
                static constexpr char HEX[] = "0123456789ABCDEF";
                if (static_cast<unsigned char>(ch) >= 0x20) {
                    shown.push_back(ch);
                } else {
                    // Splits the byte into its two hex digits, so 0x12 is shown as \x12. The
                    // branch sees values below 0x20, so the shift works on a number that is not
                    // negative.
                    shown += {'\\', 'x', HEX[ch >> 4], HEX[ch & 0x0F]};
                }
            }
            const std::string expected =
                "Damaged entity name '" + shown + "' at line " + std::to_string(line) + c.told;
            // One damaged name gives one message, even where it also cuts the owner's run short.
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0], expected);
            EXPECT_EQ(read->warning_count, 1u);
            ASSERT_EQ(read->diagnostics.entries.size(), 1u);
            EXPECT_EQ(read->diagnostics.entries[0].code, "entity-name-damaged");
            EXPECT_EQ(read->diagnostics.entries[0].line, std::optional<std::uint64_t>(line));
        }
    }
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

// An LWPOLYLINE vertex coordinate that is no number is ignored, which leaves its vertex out: the
// vertex list stays as the vertex rules build it, and the loss is told once for the record, naming
// it by its handle, in ENTITIES and in a block that two INSERTs place.
TEST(DxfEntitiesSection, LwpolylineCoordinateThatIsNoNumberIsTold) {
    // Each case gives the coordinate texts as written to the file and the vertices expected from
    // them. Losing either coordinate removes the whole vertex, so no vertex is left with a default
    // x or y.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> points;  // the texts of each 10 and 20
        std::vector<std::pair<double, double>> vertices;
        std::size_t damaged_at;  // index in `points` of the first damaged pair; npos for none
        // Moves the expected line on by one pair, from the 10 to the 20. For the empty y at index
        // 1 in ENTITIES the sum is 5 + 2 * (5 + 2 * 1 + 1) = 21.
        bool damaged_y;
        std::string told;  // the end of the message after "(handle 36): "
    };
    constexpr std::size_t SOUND = std::string::npos;
    // "8,0" with a decimal comma, "four" and an empty text all count as no number. The byte 0xB0
    // is shown in the message as its UTF-8 form C2 B0, without the escaping used for names. When
    // two coordinates are lost, the message gives their count and quotes the first.
    const Case cases[] = {
        {"sound",
         {{"0.0", "0.0"}, {"8.0", "0.0"}, {"8.0", "4.0"}, {"0.0", "4.0"}},
         {{0, 0}, {8, 0}, {8, 4}, {0, 4}},
         SOUND,
         false,
         ""},
        {"an x of a foreign byte",
         {{"0.0", "0.0"}, {"8.0", "0.0"}, {"8.0", "4.0"}, {"\xB0.0", "4.0"}},
         {{0, 0}, {8, 0}, {8, 4}},
         3,
         false,
         "vertex coordinate '\xC2\xB0.0' of group 10 is no number; the polyline is read without that vertex"},
        {"an empty y",
         {{"0.0", "0.0"}, {"8.0", ""}, {"8.0", "4.0"}},
         {{0, 0}, {8, 4}},
         1,
         true,
         "vertex coordinate '' of group 20 is no number; the polyline is read without that vertex"},
        {"two coordinates of two vertices",
         {{"0.0", "0.0"}, {"8,0", "0.0"}, {"8.0", "4.0"}, {"0.0", "four"}},
         {{0, 0}, {8, 4}},
         1,
         false,
         "2 vertex coordinates are no number, the first '8,0' of group 10; the polyline is read without "
         "those vertices"},
    };
    for (const Case& c : cases) {
        for (const bool in_block : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (in_block ? " in a block" : " in ENTITIES"));
            // Group 90 states the number of points written, damaged ones included, so in the
            // damaged cases it is higher than the number of vertices kept. The 1 in group 70 marks
            // the polyline as closed.
            Pairs record = {
                {0, "LWPOLYLINE"}, {5, "36"}, {8, "0"}, {90, std::to_string(c.points.size())}, {70, "1"}};
            for (const auto& [x, y] : c.points)
                record.insert(record.end(), {{10, x}, {20, y}});
            Pairs pairs =
                in_block ? Pairs{{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}, {10, "0"}, {20, "0"}}
                         : Pairs{{0, "SECTION"}, {2, "ENTITIES"}};
            const std::size_t first_line = 2 * pairs.size() + 1;
            pairs = test::joined(pairs, record);
            if (in_block) {
                pairs = test::joined(pairs, {{0, "ENDBLK"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
                // Two INSERTs refer to the block, and the message is still expected once: it
                // belongs to the record being read and not to its placements.
                for (const char* handle : {"40", "41"})
                    pairs = test::joined(
                        pairs, {{0, "INSERT"}, {5, handle}, {8, "0"}, {2, "B"}, {10, "0"}, {20, "0"}});
            }
            pairs = test::joined(pairs, {{0, "ENDSEC"}, {0, "EOF"}});
            auto source = test::dxf_source_bytes(test::write_dxf_pairs(pairs, test::DxfWriteFormat::AsciiLf));
            DxfReadOptions options;
            options.reader = std::move(source.reader);
            auto read = dxf_read_document(std::move(options));
            ASSERT_TRUE(read.has_value()) << display_read_error(read.error());

            // The record is kept with the vertices the rules build.
            const Entity* kept = entity_by_handle(read->document, 0x36);
            ASSERT_NE(kept, nullptr);
            const auto& polyline = std::get<LwPolyline>(*kept);
            std::vector<std::pair<double, double>> vertices;
            for (const LwVertex& v : polyline.vertices)
                vertices.emplace_back(v.x, v.y);
            // Comparing doubles exactly is sound here, because 0, 4 and 8 have exact binary forms.
            EXPECT_EQ(vertices, c.vertices);
            // Dropping a vertex must not cost the polyline its closed flag.
            EXPECT_TRUE(polyline.closed);

            std::vector<std::string> failures;
            for (const Notification& note : read->document.notifications.entries)
                if (note.kind == NOTIFICATION_FAILURE) failures.push_back(note.message);
            if (c.damaged_at == SOUND) {
                EXPECT_TRUE(failures.empty());
                EXPECT_EQ(read->warning_count, 0u);
                EXPECT_TRUE(read->diagnostics.entries.empty());
                continue;
            }
            // The code line of the first damaged pair: five pairs of the record come before the points.
            const std::size_t line = first_line + 2 * (5 + 2 * c.damaged_at + (c.damaged_y ? 1 : 0));
            // The message is made per record, so the case with two lost coordinates also yields
            // one.
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0], "Damaged LWPOLYLINE record at line " + std::to_string(line) +
                                       " (handle 36): " + c.told);
            EXPECT_EQ(read->warning_count, 1u);
            ASSERT_EQ(read->diagnostics.entries.size(), 1u);
            const ReaderDiagnostic& diagnostic = read->diagnostics.entries[0];
            // A code of its own tells this loss apart from a dropped record
            // ("record-decode-failed") and from a damaged name ("entity-name-damaged"): the entity
            // exists but lacks part of its data.
            EXPECT_EQ(diagnostic.code, "value-damaged");
            EXPECT_EQ(diagnostic.message, failures[0]);
            EXPECT_EQ(diagnostic.handle, std::optional<Handle>(0x36));
            EXPECT_EQ(diagnostic.line, std::optional<std::uint64_t>(line));
        }
    }
}

}  // namespace
}  // namespace cad
