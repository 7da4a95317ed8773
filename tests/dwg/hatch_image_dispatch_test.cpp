// Hatch, image and underlay records through the record dispatcher: whole entity records with
// hostile counts give their bounded entities, cut ones are decoded with zeros, and the record
// after them decodes as usual.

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
#include "tests/support/dwg_cut_short.h"

namespace cad {
namespace {

using test::DwgRecordWriter;
using test::DwgStreamWriter;

// Builds AC1018 entity records field by field, lays them end to end in one section with a catalog
// entry each, and decodes the pair as one chunk. Each case puts a record whose counts claim far
// more than its bits hold in front of a well-formed WIPEOUT. The record builder writes the shared
// entity fields and lets a callback add the rest. The decoder helper turns the list into section,
// catalog and context, and the test then reads the fragment by record order. Most counts are
// checked as upper bounds, because a decoder that is still owed items reads later fields as if
// they were those items.
constexpr DwgVersion HATCH_DISPATCH_VERSION = DwgVersion::AC1018;

// One AC1018 entity record: the common entity data (model space, no reactors or extension
// dictionary, colour by layer, layer 0x10), then the fields `write` adds.
std::vector<std::uint8_t> hatch_dispatch_record(std::uint16_t type, Handle own,
                                                const std::function<void(DwgStreamWriter&)>& write) {
    DwgRecordWriter rw(HATCH_DISPATCH_VERSION);
    DwgStreamWriter& s = rw.streams;
    // The fields are positional and carry no tags, so adding or dropping one here shifts
    // everything `write` appends.
    s.main.h(0, own).bs(0);
    s.main.b(false).bb(2).bl(0).b(true).bs(256).bd(1.0);
    // The layer goes into the handle stream before `write` runs, so handles a case adds come after
    // it, where the type's own handles are read.
    s.handles.h(5, 0x10);
    s.main.bb(0).bb(0).bs(0).rc(0);
    write(s);
    return rw.build(type);
}

// `stored_type` is the number written in the record and `code` the type it resolves to. HATCH has
// 78 for both, while the class-based types store 500 and carry a code counted down from 0x10000,
// such as 0x10000 - 4 for WIPEOUT.
struct HatchDispatchRecord {
    Handle handle;
    std::uint16_t stored_type;
    DwgTypeCode code;
    std::vector<std::uint8_t> bytes;
};

DwgDocumentFragment hatch_dispatch_decode(const std::vector<HatchDispatchRecord>& records) {
    std::vector<std::uint8_t> section;
    std::vector<DwgRecordCatalogEntry> entries;
    for (const HatchDispatchRecord& r : records) {
        // The offset is taken before the bytes are appended, so it points at the record's first
        // byte: 0 for the first record, the first one's length for the second.
        entries.push_back({r.handle, static_cast<std::int64_t>(section.size()), r.stored_type, r.code});
        section.insert(section.end(), r.bytes.begin(), r.bytes.end());
    }
    const DwgObjectReader reader =
        dwg_object_reader_new(section, HATCH_DISPATCH_VERSION, {}, platform::TextEncoding::Windows1252)
            .value();
    // The context holds plain pointers to these tables, so they must outlive the decode call.
    static const DwgNameIndex names;
    static const std::unordered_set<std::uint16_t> classes{500};
    // The IMAGE and PDFUNDERLAY cases use number 500 as well and still expect their own entity
    // types, so the catalog's code has to pick the decoder, not this name.
    static const std::unordered_map<std::uint16_t, std::string> class_names{{500, "WIPEOUT"}};
    DwgChunkContext context;
    context.reader = &reader;
    context.version = HATCH_DISPATCH_VERSION;
    // Entities stored as being in model space carry no owner handle and take this one as their
    // owner.
    context.model_space = 0x1F;
    context.names = &names;
    context.entity_class_numbers = &classes;
    context.class_names = &class_names;
    context.class_dxf_names = &class_names;
    return dwg_decode_record_chunk(context, entries);
}

// A WIPEOUT of four clip points, the record that follows each hostile one.
HatchDispatchRecord hatch_dispatch_wipeout(Handle handle) {
    return {handle, 500, static_cast<DwgTypeCode>(0x10000 - 4),
            hatch_dispatch_record(500, handle, [](DwgStreamWriter& s) {
                s.main.bl(0).bd3(0.0, 0.0, 0.0).bd3(1.0, 0.0, 0.0).bd3(0.0, 1.0, 0.0).rd(1.0).rd(1.0);
                // Boundary type 2 is followed by a point count. AC1018 has no clip-mode bit
                // between the fade and the type.
                s.main.bs(7).b(true).rc(50).rc(50).rc(0).bs(2).bl(4);
                // The square is stored open, with four corners; building the entity adds the first
                // corner again, which gives the five points checked below.
                s.main.rd2(0.0, 0.0).rd2(1.0, 0.0).rd2(1.0, 1.0).rd2(0.0, 1.0);
                s.h(5, 0).h(3, 0);
            })};
}

TEST(DwgHatchImageDispatch, HostileRecordsGiveBoundedEntitiesAndTheNextRecordDecodes) {
    struct Case {
        const char* name;
        HatchDispatchRecord record;
        std::function<void(const Entity&)> check;
    };
    const Case cases[] = {
        {"a HATCH of 100000 paths of 100000 edges",
         {0x50, 78, 78,
          hatch_dispatch_record(78, 0x50,
                                [](DwgStreamWriter& s) {
                                    s.main.bl(0).bl(0).bd(0.0).bd(0.0).bl(0).bd(0.0).bl(0);
                                    s.t("");
                                    s.main.bd(0.0).bd3(0.0, 0.0, 1.0);
                                    s.t("SOLID");
                                    // 100000 paths are claimed and three are written.
                                    s.main.b(true).b(true).bl(100000);
                                    // Each path claims 100000 edges but holds one line edge from
                                    // (0, 0) to (1, 0), then claims 100000 boundary handles. After
                                    // the first edge the decoder takes the following bits for more
                                    // edges, so the exact outcome is not fixed.
                                    for (int i = 0; i < 3; ++i)
                                        s.main.bl(0).bl(100000).rc(1).rd2(0.0, 0.0).rd2(1.0, 0.0).bl(100000);
                                    s.h(5, 0x50);
                                })},
         [](const Entity& e) {
             const Hatch& h = std::get<Hatch>(e);
             // Edges and handles are summed over all paths, since a limit per path alone could
             // still let the total grow with the path count.
             std::size_t edges = 0;
             std::size_t handles = 0;
             for (const HatchBoundaryPath& p : h.boundary_paths) {
                 edges += p.edges.size();
                 handles += p.boundary_handles.size();
             }
             EXPECT_LE(h.boundary_paths.size(), 200u);
             EXPECT_LE(edges, 200u);
             // The hatch bounded by itself keeps the handle and follows nothing.
             EXPECT_LE(handles, 2u);
         }},
        {"an IMAGE claiming 100000 clip points",
         {0x51, 500, static_cast<DwgTypeCode>(0x10000 - 1),
          hatch_dispatch_record(500, 0x51,
                                [](DwgStreamWriter& s) {
                                    s.main.bl(0).bd3(0.0, 0.0, 0.0).bd3(1.0, 0.0, 0.0).bd3(0.0, 1.0, 0.0);
                                    s.main.rd(10.0).rd(10.0).bs(7).b(true).rc(50).rc(50).rc(0).bs(2).bl(
                                        100000);
                                    // One point of 16 bytes is all that follows the count, so at
                                    // most one can come back.
                                    s.main.rd2(1.0, 1.0);
                                })},
         [](const Entity& e) { EXPECT_LE(std::get<RasterImage>(e).clip_boundary.size(), 1u); }},
        {"a PDFUNDERLAY claiming 100000 clip points",
         {0x52, 500, static_cast<DwgTypeCode>(0x10000 - 12),
          hatch_dispatch_record(500, 0x52,
                                [](DwgStreamWriter& s) {
                                    s.main.bd3(0.0, 0.0, 1.0).bd3(0.0, 0.0, 0.0).bd(0.0).bd3(1.0, 1.0, 1.0);
                                    s.main.rc(2).rc(100).rc(0).bl(100000).rd2(1.0, 1.0);
                                    s.h(5, 0x275);
                                })},
         [](const Entity& e) {
             const Underlay& u = std::get<Underlay>(e);
             // The record bytes store only type 500, so kind 0 has to come from the catalog's code
             // 0x10000 - 12.
             EXPECT_EQ(u.underlay_kind, 0);
             EXPECT_LE(u.clip_boundary.size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hostile record comes first, so the wipeout decodes properly only if its start is
        // taken from the catalog and not from where the previous decode stopped.
        const DwgDocumentFragment fragment = hatch_dispatch_decode({c.record, hatch_dispatch_wipeout(0x60)});
        // A record that claims more than it holds is told as cut short, and kept.
        EXPECT_TRUE(test::dwg_at_most_cut_short_noted(fragment));
        // This must stop the test on failure, because both entries are indexed below; it also
        // shows that the hostile record was not dropped.
        ASSERT_EQ(fragment.entities.size(), 2u);
        const Entity& hostile = *fragment.entities[0];
        EXPECT_EQ(entity_common_of(hostile).handle, c.record.handle);
        // The owner is the context's model space handle, not something read from the record.
        EXPECT_EQ(entity_common_of(hostile).owner, 0x1Fu);
        c.check(hostile);
        const auto* wipeout = std::get_if<Wipeout>(fragment.entities[1].get());
        ASSERT_NE(wipeout, nullptr);
        EXPECT_EQ(wipeout->common.handle, 0x60u);
        EXPECT_EQ(wipeout->clip_boundary.size(), 5u);  // the four corners, closed
        EXPECT_EQ(wipeout->clip_boundary_type, 2);
    }
}

}  // namespace
}  // namespace cad
