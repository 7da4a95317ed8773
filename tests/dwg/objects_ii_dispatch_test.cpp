// The object arms of the dispatcher for the index codes 75, 76 and 142, image reactors, wipeout
// variables, underlay definitions, fields, field lists and VBA projects: which object each files,
// with which common data, and the field side record.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/record_dispatch.h"
#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgRecordWriter;
using test::DwgStreamWriter;

// The same version builds the record, opens the reader and fills the context, so the three must
// change together: the layout written in dispatched_record is the one this version stores.
constexpr DwgVersion DISPATCH_VERSION = DwgVersion::AC1018;
constexpr Handle DISPATCHED_HANDLE = 0x60;

// An AC1018 object record owned by 0x30 with one reactor 0x31 and the extension dictionary 0x32.
Bytes dispatched_record(std::uint16_t type, const std::function<void(DwgStreamWriter&)>& write) {
    // The common data comes first and in a fixed order: the handle and an empty extended data
    // size, then the reactor count of 1 and the flag for a missing extension dictionary. That flag
    // is false, so a dictionary handle has to follow the reactor in the handle stream. Changing
    // the count or the flag without the handles beside it would shift each later handle.
    DwgRecordWriter rw(DISPATCH_VERSION);
    DwgStreamWriter& s = rw.streams;
    s.main.h(0, DISPATCHED_HANDLE).bs(0);
    s.handles.h(4, 0x30);
    s.main.bl(1).b(false);
    s.handles.h(4, 0x31);
    s.handles.h(3, 0x32);
    // The type's own fields go in last, behind the common data in both streams, so each callback
    // writes only what its type adds.
    write(s);
    return rw.build(type);
}

// Decodes the record as a chunk with a single catalog entry and returns the fragment, so a test
// sees the side maps as well as the object.
DwgDocumentFragment dispatch_record(std::uint16_t type, const Bytes& record) {
    const DwgObjectReader reader =
        dwg_object_reader_new(record, DISPATCH_VERSION, {}, platform::TextEncoding::Windows1252).value();
    // The name index and the class tables are empty on purpose: with no class listed, the arm has
    // to be found from the type code alone. The context holds plain pointers to them and to the
    // reader, so all of these must outlive the decode call below.
    static const DwgNameIndex names;
    static const std::unordered_set<std::uint16_t> classes;
    static const std::unordered_map<std::uint16_t, std::string> class_names;
    DwgChunkContext context;
    context.reader = &reader;
    context.version = DISPATCH_VERSION;
    context.model_space = 0x1F;
    context.names = &names;
    context.entity_class_numbers = &classes;
    context.class_names = &class_names;
    context.class_dxf_names = &class_names;
    const std::vector<DwgRecordCatalogEntry> entries{{DISPATCHED_HANDLE, 0, type, type}};
    return dwg_decode_record_chunk(context, entries);
}

TEST(DwgObjectsIiDispatch, ObjectOfEachArm) {
    struct Case {
        const char* name;
        std::uint16_t type;
        std::function<void(DwgStreamWriter&)> write;
        std::function<void(const DocObject&)> check;
        bool framed;  // the object keeps the reactors and extension dictionary
    };
    // Compares the position of the alternative inside the kind variant, so reordering the
    // alternatives of IndexObject's kind breaks the expected 5, 9 and 10 even when decoding has
    // not changed.
    const auto index_kind = [](std::size_t kind) {
        return [kind](const DocObject& o) {
            const auto& index = std::get<IndexObject>(o.as_variant());
            EXPECT_EQ(index.kind.index(), kind);
        };
    };
    // For the three index codes the record ends with the common data.
    const auto nothing = [](DwgStreamWriter&) {};
    const Case cases[] = {
        {"75", 75, nothing, index_kind(5), true},
        {"LONG_TRANSACTION", 76, nothing, index_kind(9), true},
        {"OBJECT_PTR", 142, nothing, index_kind(10), true},
        {"IMAGEDEF_REACTOR", 125, [](DwgStreamWriter& s) { s.main.bl(2); },
         [](const DocObject& o) {
             // The record holds one long and no handle of its own. The associated handle must
             // therefore come out as 0 and not pick up the owner, reactor or dictionary handle.
             EXPECT_EQ(std::get<ImageDefinitionReactor>(o.as_variant()).associated_handle, 0u);
         },
         false},
        {"WIPEOUTVARIABLES", 130, [](DwgStreamWriter& s) { s.main.bs(1); },
         [](const DocObject& o) { EXPECT_EQ(std::get<WipeoutVariables>(o.as_variant()).display_frame, 1); },
         false},
        {"DWFDEFINITION", 136,
         [](DwgStreamWriter& s) {
             s.t("a.dwf");
             s.t("Sheet 1");
         },
         [](const DocObject& o) {
             const auto& d = std::get<UnderlayDefinition>(o.as_variant());
             EXPECT_EQ(d.kind, UnderlayKind::Dwf);
             EXPECT_EQ(d.file_name, "a.dwf");
             EXPECT_EQ(d.item_name, "Sheet 1");
         },
         false},
        {"FIELDLIST", 139,
         [](DwgStreamWriter& s) {
             // One entry is counted, then a flag, and the single handle 0x70 stands behind the
             // common handles.
             s.main.bl(1).b(true);
             s.h(4, 0x70);
         },
         [](const DocObject& o) {
             EXPECT_EQ(std::get<FieldList>(o.as_variant()).field_handles, (std::vector<Handle>{0x70}));
         },
         false},
        {"VBA_PROJECT", 81,
         [](DwgStreamWriter& s) {
             // The long 3 is the length of the raw bytes that follow, so the two must agree.
             s.main.bl(3).raw(Bytes{1, 2, 3});
         },
         [](const DocObject& o) {
             // The project is wrapped twice: an AuxiliaryObject carries the name, and its data
             // points to a second variant with the project itself.
             const auto& a = std::get<AuxiliaryObject>(o.as_variant());
             EXPECT_EQ(a.name, "VBA_PROJECT");
             EXPECT_TRUE(std::holds_alternative<VbaProjectObject>(a.data->as_variant()));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgDocumentFragment f = dispatch_record(c.type, dispatched_record(c.type, c.write));
        // An ASSERT leaves the whole test, so a wrong object count here also skips the remaining
        // cases, but it keeps the indexing below in range.
        ASSERT_EQ(f.objects.size(), 1u);
        EXPECT_EQ(f.objects[0].first, DISPATCHED_HANDLE);
        const DocObject& o = f.objects[0].second;
        c.check(o);
        const ObjectCommon& common = object_common(o);
        EXPECT_EQ(common.handle, DISPATCHED_HANDLE);
        EXPECT_EQ(common.owner, 0x30u);
        if (c.framed) {
            EXPECT_EQ(common.reactors, (std::vector<Handle>{0x31}));
        } else {
            // The record has the reactor 0x31 in each case. For these types it is missing from the
            // object's own common data and is found only in the side map checked next.
            EXPECT_TRUE(common.reactors.empty());
        }
        // The side maps hold the reactors whatever the kind.
        ASSERT_EQ(f.object_reactors.size(), 1u);
        EXPECT_EQ(f.object_reactors[0].second, (std::vector<Handle>{0x31}));
    }
}

// The record stores a single handle of its own, 0x80. It must turn up twice: as the object id of
// the field and as the child handle of the side record.
TEST(DwgObjectsIiDispatch, FieldFilesItsSideRecord) {
    const DwgDocumentFragment f = dispatch_record(138, dispatched_record(138, [](DwgStreamWriter& s) {
                                                      s.t("AcVar");
                                                      s.t("\\AcVar Date");
                                                      s.main.bl(0).bl(1);
                                                      s.t("");
                                                      s.main.bl(0).bl(0).bl(0).bl(0).bl(0);
                                                      s.t("");
                                                      s.main.bl(2).bd(1.0);
                                                      s.t("1");
                                                      s.main.bl(1).bl(0);
                                                      s.h(5, 0x80);
                                                  }));
    ASSERT_EQ(f.objects.size(), 1u);
    const auto& field = std::get<Field>(f.objects[0].second.as_variant());
    EXPECT_EQ(field.object_ids, (std::vector<Handle>{0x80}));
    ASSERT_EQ(f.fields.size(), 1u);
    EXPECT_EQ(f.fields[0].first, DISPATCHED_HANDLE);
    const FieldRecord& side = f.fields[0].second;
    EXPECT_EQ(side.evaluation_id, "AcVar");
    EXPECT_EQ(side.code, "\\AcVar Date");
    EXPECT_EQ(side.child_handles, (std::vector<Handle>{0x80}));
    // Handle and owner of the side record come from the common data, not from the field's own
    // values, and match what dispatched_record wrote.
    EXPECT_EQ(side.handle, DISPATCHED_HANDLE);
    EXPECT_EQ(side.owner, 0x30u);
}

}  // namespace
}  // namespace cad
