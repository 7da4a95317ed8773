// The document builder over objects sections made in memory: the catalogue's failures, the
// windows of the record decoding with their progress, the commit order and the summary notice.

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_build_state.h"
#include "core/dwg/dwg_document_builder.h"
#include "core/model/objects/doc_object.h"
#include "core/platform/environment.h"
#include "core/platform/work_pool.h"
#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgRecordWriter;

constexpr DwgVersion V = DwgVersion::AC1015;

// An object record: the common object data (own handle, owner, reactors, no extension
// dictionary), then what `body` writes.
Bytes object_record(std::uint16_t type, Handle own, Handle owner = 0x30,
                    const std::vector<Handle>& reactors = {},
                    const std::function<void(test::DwgStreamWriter&)>& body = {}) {
    DwgRecordWriter rw(V);
    auto& s = rw.streams;
    s.main.h(0, own).bs(0);
    s.handles.h(4, owner);
    s.main.bl(static_cast<std::uint32_t>(reactors.size()));
    for (Handle reactor : reactors)
        s.handles.h(4, reactor);
    s.handles.h(3, 0);
    if (body) body(s);
    return rw.build(type);
}

// A DICTIONARY record owned by `owner`, which is also its one reactor.
Bytes dictionary_record(Handle own, Handle owner,
                        const std::vector<std::pair<std::string, Handle>>& entries) {
    return object_record(42, own, owner, {owner}, [&](test::DwgStreamWriter& s) {
        s.main.bl(static_cast<std::uint32_t>(entries.size())).bs(1);
        s.main.rc(0);
        for (const auto& [name, handle] : entries) {
            s.t(name);
            s.h(2, handle);
        }
    });
}

// A section of records laid out one after another, with the object map of their handles.
struct ObjectSection {
    Bytes bytes;
    DwgObjectMap map;

    void add(Handle handle, const Bytes& record) {
        map[handle] = static_cast<std::int64_t>(bytes.size());
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
};

DwgObjectReader reader_of(ObjectSection section) {
    return dwg_object_reader_new(std::move(section.bytes), V, std::move(section.map),
                                 platform::TextEncoding::Windows1252)
        .value();
}

std::vector<std::string> messages_of(const NotificationList& list, std::uint8_t kind) {
    std::vector<std::string> out;
    for (const Notification& n : list.entries)
        if (n.kind == kind) out.push_back(n.message);
    return out;
}

TEST(DwgDocumentBuilder, CatalogueFailuresAreNotedInHandleOrderAndSummarised) {
    ObjectSection section;
    section.add(0x40, object_record(80, 0x40));
    section.map[0x1A] = -5;
    section.map[0x50] = 1 << 20;  // past the section
    const DwgObjectReader reader = reader_of(std::move(section));
    Document document = new_document_with_version(V);
    platform::WorkPool pool(4);
    const DwgBuildResult result = dwg_build_document(reader, document, {}, &pool);
    const std::vector<std::string> failures = messages_of(result.notifications, NOTIFICATION_FAILURE);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], "Negative source offset -5 for handle 0x1A");
    EXPECT_EQ(failures[1], "Could not read record type at handle 0x50");
    ASSERT_EQ(result.record_diagnostics.size(), 2u);
    EXPECT_EQ(result.record_diagnostics[0].code, "record-catalog-failed");
    EXPECT_FALSE(result.record_diagnostics[0].byte_offset.has_value());
    EXPECT_EQ(result.record_diagnostics[1].byte_offset, std::optional<std::uint64_t>(1u << 20));
    EXPECT_EQ(result.skipped_records, 2u);
    EXPECT_EQ(result.decoded_records, 1u);
    EXPECT_EQ(
        messages_of(result.notifications, NOTIFICATION_INFO),
        std::vector<std::string>{"DWG build summary: 1 of 3 handles processed, 2 records skipped (0 table, "
                                 "0 entity/object)"});
    // The placeholder is in the document; the header names a new root dictionary.
    const DocObject* placeholder = document.objects.find(0x40);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(std::holds_alternative<Placeholder>(*placeholder));
    EXPECT_EQ(object_owner(*placeholder), 0x30u);
    const DocObject* root = document.objects.find(document.header.named_objects_dictionary_handle);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(std::holds_alternative<Dictionary>(*root));
}

TEST(DwgDocumentBuilder, CatalogueFailuresOfBothKindsAreNotedInHandleOrderOnEveryPool) {
    // Failed look-ups and records past the section's size, interleaved: the notes come in handle
    // order whichever thread looked each handle up.
    ObjectSection section;
    section.add(0x40, object_record(80, 0x40));
    section.map[0x41] = 0;
    section.map[0x42] = -3;
    section.map[0x43] = 0;
    section.map[0x50] = 1 << 20;
    section.map[0x51] = 0;
    const DwgObjectReader reader = reader_of(std::move(section));
    const auto shares = [](const char* handle) {
        return std::string("Record at handle ") + handle +
               " overlaps other records: the object map gives it offset 0, as it does handle 0x40, whose "
               "record is read there";
    };
    const std::vector<std::string> expected = {shares("0x41"), "Negative source offset -3 for handle 0x42",
                                               shares("0x43"), "Could not read record type at handle 0x50",
                                               shares("0x51")};
    for (std::size_t threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        platform::WorkPool pool(threads);
        Document document = new_document_with_version(V);
        const DwgBuildResult result = dwg_build_document(reader, document, {}, &pool);
        EXPECT_EQ(messages_of(result.notifications, NOTIFICATION_FAILURE), expected);
        EXPECT_EQ(result.decoded_records, 1u);
        EXPECT_EQ(result.skipped_records, 5u);
        EXPECT_NE(document.objects.find(0x40), nullptr);
    }
}

TEST(DwgDocumentBuilder, HandlesAliasingOneRecordFailTheCatalogueOnceTheSectionIsSpent) {
    ObjectSection section;
    section.add(0x40, object_record(80, 0x40));
    section.map[0x41] = 0;
    section.map[0x42] = 0;
    const DwgObjectReader reader = reader_of(std::move(section));
    Document document = new_document_with_version(V);
    const DwgBuildResult result = dwg_build_document(reader, document, {}, nullptr);
    // The record is read once, under the handle it gives as its own.
    EXPECT_EQ(messages_of(result.notifications, NOTIFICATION_FAILURE),
              (std::vector<std::string>{
                  "Record at handle 0x41 overlaps other records: the object map gives it offset 0, as it "
                  "does handle 0x40, whose record is read there",
                  "Record at handle 0x42 overlaps other records: the object map gives it offset 0, as it "
                  "does handle 0x40, whose record is read there"}));
    EXPECT_EQ(result.decoded_records, 1u);
    EXPECT_EQ(result.skipped_records, 2u);
}

// Handles at one offset share its record: it is read once, under the handle it gives as its own
// whatever their order, or under the lowest when it names none of them; each other handle is told
// as overlapping, and a record at an offset of its own is not disturbed.
TEST(DwgDocumentBuilder, SharedOffsetsReadTheirRecordOnceUnderItsOwnHandle) {
    struct Case {
        const char* name;
        Handle record_handle;         // the handle the record at offset 0 gives as its own
        std::vector<Handle> sharing;  // the handles the map places at offset 0
        Handle keeper;                // the handle named as the one read
        std::vector<Handle> told;     // the handles told as overlapping, ascending
    };
    const Case cases[] = {
        {"own handle first", 0x40, {0x40, 0x41}, 0x40, {0x41}},
        {"own handle last", 0x42, {0x40, 0x41, 0x42}, 0x42, {0x40, 0x41}},
        {"own handle in the middle", 0x41, {0x40, 0x41, 0x42}, 0x41, {0x40, 0x42}},
        {"own handle not among them", 0x60, {0x40, 0x41}, 0x40, {0x41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectSection section;
        section.add(0x70, object_record(80, 0x70));  // another record, at an offset of its own
        const std::int64_t shared_at = static_cast<std::int64_t>(section.bytes.size());
        section.add(c.record_handle, object_record(80, c.record_handle));
        if (std::find(c.sharing.begin(), c.sharing.end(), c.record_handle) == c.sharing.end())
            section.map = DwgObjectMap{{0x70, 0}};
        for (const Handle h : c.sharing)
            section.map[h] = shared_at;
        const DwgObjectReader reader = reader_of(std::move(section));
        Document document = new_document_with_version(V);
        const DwgBuildResult result = dwg_build_document(reader, document, {}, nullptr);
        std::vector<std::string> expected;
        for (const Handle h : c.told) {
            std::string text = "Record at handle ";
            append_hex(text, h);
            text += " overlaps other records: the object map gives it offset " + std::to_string(shared_at) +
                    ", as it does handle ";
            append_hex(text, c.keeper);
            expected.push_back(text + ", whose record is read there");
        }
        EXPECT_EQ(messages_of(result.notifications, NOTIFICATION_FAILURE), expected);
        EXPECT_EQ(result.decoded_records, 2u);
        EXPECT_EQ(result.skipped_records, c.told.size());
        EXPECT_NE(document.objects.find(0x70), nullptr);
        if (c.record_handle == c.keeper) {
            EXPECT_NE(document.objects.find(c.keeper), nullptr);
        }
    }
}

TEST(DwgDocumentBuilder, HostileObjectMapsStayBounded) {
    // 100,000 handles aliasing one record of 64 KiB: its bytes are kept once.
    {
        ObjectSection section;
        section.add(0x40, object_record(80, 0x40, 0x30, {}, [](test::DwgStreamWriter& s) {
                        for (int i = 0; i < 65536; ++i)
                            s.main.rc(0xAA);
                    }));
        for (Handle h = 0x41; h < 0x40 + 100000; ++h)
            section.map[h] = 0;
        const DwgObjectReader reader = reader_of(std::move(section));
        Document document = new_document_with_version(V);
        const DwgBuildResult result = dwg_build_document(reader, document, {}, nullptr);
        EXPECT_EQ(result.decoded_records, 1u);
        EXPECT_EQ(result.skipped_records, 99999u);
        EXPECT_EQ(result.notifications.entries.size(), NOTIFICATION_LIMIT);
        EXPECT_EQ(result.record_diagnostics.size(), DIAGNOSTIC_LIMIT);
        EXPECT_EQ(result.record_diagnostics.back().code, DIAGNOSTIC_LIMIT_CODE);
    }
    // 10^6 handles at negative offsets: every one counted, the lists cut at their limits.
    {
        ObjectSection section;
        for (Handle h = 1; h <= 1000000; ++h)
            section.map[h] = -1;
        const DwgObjectReader reader = reader_of(std::move(section));
        Document document = new_document_with_version(V);
        const DwgBuildResult result = dwg_build_document(reader, document, {}, nullptr);
        EXPECT_EQ(result.decoded_records, 0u);
        EXPECT_EQ(result.skipped_records, 1000000u);
        EXPECT_EQ(result.notifications.entries.size(), NOTIFICATION_LIMIT);
        EXPECT_EQ(result.notifications.entries.front().message, "Negative source offset -1 for handle 0x1");
        EXPECT_EQ(result.record_diagnostics.size(), DIAGNOSTIC_LIMIT);
    }
}

TEST(DwgDocumentBuilder, WindowsReportProgressAndCommitInCatalogueOrder) {
    ObjectSection section;
    for (Handle h = 0x100; h < 0x100 + 3000; ++h)
        section.add(h, object_record(80, h));
    // A later record of a handle an earlier record gave: the later one (by handle order) wins.
    const DwgObjectReader reader = reader_of(std::move(section));
    Document document = new_document_with_version(V);
    platform::WorkPool pool(1);
    std::vector<std::uint16_t> progress;
    const DwgBuildResult result = dwg_build_document(
        reader, document, [&](std::uint16_t v) { progress.push_back(v); }, &pool);
    EXPECT_EQ(progress, (std::vector<std::uint16_t>{55, 75, 110, 628, 870, 875, 925}));
    EXPECT_EQ(result.decoded_records, 3000u);
    EXPECT_EQ(result.skipped_records, 0u);
    EXPECT_TRUE(result.notifications.entries.empty());
    EXPECT_EQ(document.objects.size(), 3001u);  // and the new root dictionary
    EXPECT_GE(document.header.handseed, 0x100u + 3000u);
}

TEST(DwgDocumentBuilder, ALostRootDictionaryIsRebuiltFromTheHeaderAndTheOrphans) {
    ObjectSection section;
    constexpr Handle LOST = 0x0C;
    section.add(0x20, dictionary_record(0x20, LOST, {{"CANNOSCALE", 0x31}}));
    section.add(0x25, dictionary_record(0x25, LOST, {}));
    section.add(0x2A, dictionary_record(0x2A, LOST, {{"X", 0x31}}));
    section.add(0x2B, dictionary_record(0x2B, LOST, {{"cannoscale", 0x31}}));
    const DwgObjectReader reader = reader_of(std::move(section));
    Document document = new_document_with_version(V);
    HeaderVariables& header = document.header;
    for (Handle* h : {&header.mline_style_dictionary_handle, &header.layout_dictionary_handle,
                      &header.plot_settings_dictionary_handle, &header.plot_style_name_dictionary_handle,
                      &header.material_dictionary_handle, &header.color_dictionary_handle,
                      &header.visual_style_dictionary_handle})
        *h = 0;
    header.named_objects_dictionary_handle = LOST;
    header.group_dictionary_handle = 0x25;
    header.handseed = 1;
    document.next_handle = 0x10;
    const DwgBuildResult result = dwg_build_document(reader, document, {}, nullptr);
    EXPECT_TRUE(result.notifications.entries.empty());
    const Handle r = document.header.named_objects_dictionary_handle;
    EXPECT_EQ(r, 0x2Cu);
    const DocObject* root = document.objects.find(r);
    ASSERT_NE(root, nullptr);
    const DictionaryEntries want = {{"ACAD_GROUP", 0x25},
                                    {"AcDbVariableDictionary", 0x20},
                                    {"RECOVERED_2A", 0x2A},
                                    {"RECOVERED_2B", 0x2B}};
    EXPECT_EQ(std::get<Dictionary>(*root).entries, want);
    for (Handle h : {0x20, 0x25, 0x2A, 0x2B}) {
        EXPECT_EQ(object_owner(*document.objects.find(h)), r) << h;
        EXPECT_EQ(document.object_reactors[h], std::vector<Handle>{r}) << h;
    }
    EXPECT_GT(document.header.handseed, r);
}

// The ownership pass's order of a block's entities: a stable sort by the key each handle has,
// handles without one last. Compared with the plain stable sort that looks the keys up on every
// comparison.
std::vector<Handle> builder_order_by_lookups(std::vector<Handle> handles,
                                             const HandleMap<std::uint64_t>& keys) {
    const auto key = [&](Handle h) {
        const auto it = keys.find(h);
        return it == keys.end() ? std::numeric_limits<std::uint64_t>::max() : it->second;
    };
    std::stable_sort(handles.begin(), handles.end(), [&](Handle a, Handle b) { return key(a) < key(b); });
    return handles;
}

TEST(DwgDocumentBuilder, BlockEntityOrderByKey) {
    struct Case {
        const char* name;
        std::vector<Handle> handles;
        std::vector<std::pair<Handle, std::uint64_t>> keys;
        std::vector<Handle> expected;
    };
    const Case cases[] = {
        {"empty", {}, {{1, 0}}, {}},
        {"already ordered", {0x10, 0x11, 0x12}, {{0x10, 0}, {0x11, 1}, {0x12, 2}}, {0x10, 0x11, 0x12}},
        {"reversed", {0x12, 0x11, 0x10}, {{0x10, 0}, {0x11, 1}, {0x12, 2}}, {0x10, 0x11, 0x12}},
        {"unkeyed last, in their order",
         {0x30, 0x12, 0x20, 0x10},
         {{0x10, 5}, {0x12, 1}},
         {0x12, 0x10, 0x30, 0x20}},
        {"equal keys keep their order",
         {0x21, 0x20, 0x10, 0x22},
         {{0x20, 3}, {0x21, 3}, {0x22, 3}, {0x10, 9}},
         {0x21, 0x20, 0x22, 0x10}},
        {"no keys at all", {0x3, 0x1, 0x2}, {}, {0x3, 0x1, 0x2}},
    };
    for (const Case& c : cases) {
        HandleMap<std::uint64_t> keys;
        for (const auto& [h, k] : c.keys)
            keys.emplace(h, k);
        std::vector<Handle> handles = c.handles;
        dwg_order_handles_by_key(handles, keys);
        EXPECT_EQ(handles, c.expected) << c.name;
        EXPECT_EQ(handles, builder_order_by_lookups(c.handles, keys)) << c.name;
    }
    // Many handles with repeated and missing keys, as a file's lists may hold them.
    std::mt19937_64 random(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<Handle> handles;
        HandleMap<std::uint64_t> keys;
        for (Handle h = 1; h <= 3000; ++h) {
            handles.push_back(h);
            if (random() % 4 != 0) keys.emplace(h, random() % 500);
        }
        std::shuffle(handles.begin(), handles.end(), random);
        std::vector<Handle> ordered = handles;
        dwg_order_handles_by_key(ordered, keys);
        EXPECT_EQ(ordered, builder_order_by_lookups(handles, keys)) << round;
    }
}

// The order of a block's own listing: the position of each handle's first entry, handles the
// listing lacks last; the same order as keys made from the listing.
TEST(DwgDocumentBuilder, BlockEntityOrderByListing) {
    const auto by_first_entry = [](const std::vector<Handle>& handles, const std::vector<Handle>& listing) {
        HandleMap<std::uint64_t> keys;
        for (std::size_t p = 0; p < listing.size(); ++p)
            keys.emplace(listing[p], p);
        return builder_order_by_lookups(handles, keys);
    };
    struct Case {
        const char* name;
        std::vector<Handle> handles;
        std::vector<Handle> listing;
        std::vector<Handle> expected;
    };
    const Case cases[] = {
        {"the listing itself", {0x10, 0x11, 0x12}, {0x10, 0x11, 0x12}, {0x10, 0x11, 0x12}},
        {"other entries between", {0x10, 0x12}, {0x0F, 0x10, 0x11, 0x12, 0x13}, {0x10, 0x12}},
        {"listed in another order", {0x10, 0x11, 0x12}, {0x12, 0x10, 0x11}, {0x12, 0x10, 0x11}},
        {"the first of two entries counts", {0x20, 0x21}, {0x21, 0x20, 0x21}, {0x21, 0x20}},
        {"a repeat passed over that the handles lack", {0x20, 0x21}, {0x30, 0x20, 0x30, 0x21}, {0x20, 0x21}},
        {"the handle matched later was listed earlier",
         {0x20, 0x21, 0x22},
         {0x22, 0x20, 0x21, 0x22},
         {0x22, 0x20, 0x21}},
        {"unlisted handles go last in their order",
         {0x31, 0x10, 0x30, 0x11},
         {0x10, 0x11},
         {0x10, 0x11, 0x31, 0x30}},
        {"an empty listing", {0x3, 0x1, 0x2}, {}, {0x3, 0x1, 0x2}},
        {"no handles", {}, {0x1, 0x2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Handle> handles = c.handles;
        dwg_order_handles_by_listing(handles, c.listing);
        EXPECT_EQ(handles, c.expected);
        EXPECT_EQ(handles, by_first_entry(c.handles, c.listing));
    }
    // Listings that mostly follow the handles, with entries moved, repeated, dropped and foreign.
    std::mt19937_64 random(11);
    for (int round = 0; round < 40; ++round) {
        std::vector<Handle> handles;
        for (Handle h = 1; h <= 400; ++h)
            handles.push_back(h);
        std::vector<Handle> listing;
        for (const Handle h : handles) {
            const auto roll = random() % 100;
            if (roll < 2) continue;                                 // dropped
            if (roll < 4) listing.push_back(1000 + random() % 50);  // a foreign entry first
            if (roll < 6 && !listing.empty())                       // an earlier entry too
                listing.insert(listing.begin() + static_cast<std::ptrdiff_t>(random() % listing.size()), h);
            listing.push_back(h);
        }
        if (round % 2 == 1 && listing.size() > 2)
            std::swap(listing[random() % listing.size()], listing.back());
        std::vector<Handle> ordered = handles;
        dwg_order_handles_by_listing(ordered, listing);
        EXPECT_EQ(ordered, by_first_entry(handles, listing)) << round;
    }
}

// A table record the file did not give (here the default layer "0") whose handle the file gives
// to another record gets a fresh handle, and the header follows it; a handle the catalogue failed
// on, or one the file lacks, is no collision.
TEST(DwgDocumentBuilder, DefaultTableRecordsLeaveTheHandlesOfCataloguedRecords) {
    const Handle layer_zero = new_document_with_version(V).layers.at(0).handle;
    struct Case {
        const char* name;
        std::function<void(ObjectSection&)> place;  // what the map holds under the layer's handle
        bool renamed;
    };
    const Case cases[] = {
        {"catalogued as another record",
         [&](ObjectSection& section) { section.add(layer_zero, object_record(80, layer_zero)); }, true},
        {"the catalogue failed on it", [&](ObjectSection& section) { section.map[layer_zero] = -5; }, false},
        {"not in the map", [](ObjectSection&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectSection section;
        section.add(0x7F0, object_record(80, 0x7F0));
        c.place(section);
        const DwgObjectReader reader = reader_of(std::move(section));
        Document document = new_document_with_version(V);
        (void)dwg_build_document(reader, document, {}, nullptr);
        const auto position = document.layers.position_of("0");
        ASSERT_TRUE(position.has_value());
        const Handle handle = document.layers.at(*position).handle;
        EXPECT_EQ(handle != layer_zero, c.renamed);
        EXPECT_EQ(document.header.current_layer_handle, handle);
    }
}

// A LINE record whose own handle is `own`: in model space, or owned by block record `owner`.
Bytes line_record(Handle own, std::optional<Handle> owner = std::nullopt) {
    DwgRecordWriter rw(V);
    auto& s = rw.streams;
    s.main.h(0, own).bs(0);
    s.main.b(false).bb(owner ? 0 : 2).bl(0);
    if (owner) s.handles.h(4, *owner);
    s.handles.h(3, 0);
    s.main.b(true).bs(7).bd(1.0);
    s.handles.h(5, 0x10);
    s.main.bb(0).bb(0).bs(0).rc(29);
    s.main.b(true).rd(0).dd(1, 0).rd(0).dd(0, 0).bt(0.0).be(0.0, 0.0, 1.0);
    return rw.build(19);
}

// The entities of many windows, on pools of every size: each window is committed while the next
// one decodes, and the last after them, so the document lists every entity once, in catalogue
// order, and the entity index names each at its place.
TEST(DwgDocumentBuilder, EntitiesOfManyWindowsAreCommittedInCatalogueOrder) {
    constexpr Handle FIRST = 0x1000;
    constexpr std::size_t COUNT = 3 * 2 * DWG_WINDOW_RECORDS_PER_THREAD + 100;
    ObjectSection section;
    for (Handle h = FIRST; h < FIRST + COUNT; ++h)
        section.add(h, line_record(h));
    const DwgObjectReader reader = reader_of(std::move(section));
    for (const std::size_t threads : {1u, 2u, 3u}) {
        SCOPED_TRACE(threads);
        platform::WorkPool pool(threads);
        Document document = new_document_with_version(V);
        const DwgBuildResult result = dwg_build_document(reader, document, {}, &pool);
        EXPECT_EQ(result.decoded_records, COUNT);
        std::vector<Handle> lines;
        for (std::size_t i = 0; i < document.entities.size(); ++i) {
            if (document.entities[i]->kind() != EntityKind::Line) continue;
            const Handle h = entity_common_of(*document.entities[i]).handle;
            lines.push_back(h);
            const auto indexed = document.entity_index.find(h);
            ASSERT_NE(indexed, document.entity_index.end());
            EXPECT_EQ(indexed->second, i);
        }
        ASSERT_EQ(lines.size(), COUNT);
        std::size_t out_of_place = 0;
        for (std::size_t i = 0; i < COUNT; ++i)
            if (lines[i] != FIRST + i) ++out_of_place;
        EXPECT_EQ(out_of_place, 0u);
    }
}

// Each block lists the entities it owns, however the owners of consecutive entities alternate.
TEST(DwgDocumentBuilder, EachBlockListsTheEntitiesItOwns) {
    struct Case {
        const char* name;
        std::vector<Handle> owners;  // of the entities 0x100, 0x101, ...
    };
    const Case cases[] = {
        {"runs", {0x40, 0x40, 0x41, 0x41, 0x41}},
        {"alternating", {0x40, 0x41, 0x40, 0x41, 0x40}},
        {"one stray between", {0x41, 0x41, 0x40, 0x41, 0x41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectSection section;
        section.add(0x40, test::dwg_ac1015_block_header_record(0x40, "A", false, 0x50, 0x51));
        section.add(0x41, test::dwg_ac1015_block_header_record(0x41, "B", false, 0x52, 0x53));
        std::map<Handle, std::vector<Handle>> expected;
        for (std::size_t i = 0; i < c.owners.size(); ++i) {
            const Handle h = 0x100 + i;
            section.add(h, line_record(h, c.owners[i]));
            expected[c.owners[i]].push_back(h);
        }
        const DwgObjectReader reader = reader_of(std::move(section));
        for (const std::size_t threads : {1u, 3u}) {
            SCOPED_TRACE(threads);
            platform::WorkPool pool(threads);
            Document document = new_document_with_version(V);
            dwg_build_document(reader, document, {}, &pool);
            for (const auto& [block, entities] : expected) {
                const auto position = document.block_records.first_position_with_handle(block);
                ASSERT_TRUE(position.has_value()) << block;
                EXPECT_EQ(document.block_records.at(*position).entity_handles, entities) << block;
            }
        }
    }
}

// A block's BLOCK and ENDBLK handles that another record holds, that another block took first or
// that the file leaves at 0 get the first handles free from the seed on; the others stay. The
// last record of every section is filed under 0x900, so the seed is 0x901.
TEST(DwgDocumentBuilder, BlockBeginAndEndHandlesThatCollideGetFreshOnes) {
    struct Block {
        Handle own;
        const char* name;
        Handle begin;
        Handle end;
    };
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::function<void(ObjectSection&)> records;  // filed before the last one
        Bytes last;                                   // filed under 0x900
        std::vector<std::pair<Handle, Handle>> expected;
        Handle handseed;  // past the fresh handles and the named-object dictionary made after them
    };
    const Bytes placeholder = object_record(80, 0x900);
    const Case cases[] = {
        {"free handles stay", {{0x800, "B", 0x820, 0x821}}, {}, placeholder, {{0x820, 0x821}}, 0x902},
        {"an entity's handle",
         {{0x800, "B", 0x830, 0x821}},
         [](ObjectSection& s) { s.add(0x830, line_record(0x830)); },
         placeholder,
         {{0x901, 0x821}},
         0x903},
        {"an object's handle",
         {{0x800, "B", 0x820, 0x840}},
         [](ObjectSection& s) { s.add(0x840, object_record(80, 0x840)); },
         placeholder,
         {{0x820, 0x901}},
         0x903},
        {"handles left at 0", {{0x800, "B", 0, 0}}, {}, placeholder, {{0x901, 0x902}}, 0x904},
        {"a fresh handle passes over an entity's handle above the seed",
         {{0x800, "B", 0, 0x821}},
         {},
         line_record(0x901),
         {{0x902, 0x821}},
         0x904},
        {"a fresh handle passes over an object's handle above the seed",
         {{0x800, "B", 0x821, 0}},
         {},
         object_record(80, 0x902),
         {{0x821, 0x901}},
         0x903},
        {"a handle another block took first",
         {{0x800, "B", 0x820, 0x821}, {0x801, "C", 0x820, 0x823}},
         {},
         placeholder,
         {{0x820, 0x821}, {0x901, 0x823}},
         0x903},
        {"another block's ENDBLK handle",
         {{0x800, "B", 0x820, 0x821}, {0x801, "C", 0x821, 0x824}},
         {},
         placeholder,
         {{0x820, 0x821}, {0x901, 0x824}},
         0x903},
        {"a block record's handle",
         {{0x800, "B", 0x801, 0x821}, {0x801, "C", 0x822, 0x823}},
         {},
         placeholder,
         {{0x901, 0x821}, {0x822, 0x823}},
         0x903},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = new_document_with_version(V);
        ASSERT_LT(document.header.handseed, 0x901u);
        ObjectSection section;
        section.add(document.header.model_space_block_handle,
                    dwg_ac1015_block_header_record(document.header.model_space_block_handle, "*Model_Space",
                                                   false, 0x810, 0x811));
        section.add(document.header.paper_space_block_handle,
                    dwg_ac1015_block_header_record(document.header.paper_space_block_handle, "*Paper_Space",
                                                   false, 0x812, 0x813));
        for (const Block& block : c.blocks)
            section.add(block.own,
                        dwg_ac1015_block_header_record(block.own, block.name, false, block.begin, block.end));
        if (c.records) c.records(section);
        section.add(0x900, c.last);
        const DwgObjectReader reader = reader_of(std::move(section));
        (void)dwg_build_document(reader, document, {}, nullptr);
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            SCOPED_TRACE(c.blocks[i].name);
            const auto position = document.block_records.position_of(c.blocks[i].name);
            ASSERT_TRUE(position.has_value());
            const BlockRecord& record = document.block_records.at(*position);
            EXPECT_EQ(record.block_entity_handle, c.expected[i].first);
            EXPECT_EQ(record.end_block_entity_handle, c.expected[i].second);
        }
        EXPECT_EQ(document.header.handseed, c.handseed);
    }
}

// The builder frees its record lists and links once done with them: assigning `{}` would keep a
// vector's storage until the build ends.
TEST(DwgDocumentBuilder, ReleasedListsHoldNoStorage) {
    std::vector<DwgRecordCatalogEntry> catalogue(1000);
    dwg_release(catalogue);
    EXPECT_EQ(catalogue.capacity(), 0u);
    HandleMap<Handle> links;
    for (Handle h = 1; h <= 1000; ++h)
        links.emplace(h, h);
    dwg_release(links);
    EXPECT_EQ(links.bucket_count(), 0u);
}

// The listing of each entity is the last one holding its handle: a later block wins, a repeat
// within one block changes nothing, a block of handle 0 still counts as a listing, and handles
// the entity index lacks, or names past the entities, are passed over.
TEST(DwgDocumentBuilder, EachPlaceGetsTheLastListingOfItsHandle) {
    const auto run_of = [](Handle first, Handle count, Handle step) {
        std::vector<Handle> out;
        for (Handle i = 0; i < count; ++i)
            out.push_back(first + i * step);
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<Handle, std::vector<Handle>>> listings;
        std::vector<std::pair<Handle, std::uint32_t>> expected;  // entity, 1 + listing (0: none)
    };
    const Case cases[] = {
        {"one block each", {{0xA, {1, 2, 3}}, {0xB, {4}}}, {{1, 1}, {3, 1}, {4, 2}, {5, 0}}},
        {"a later block wins, a repeat within a block",
         {{0xA, {1, 2, 2}}, {0xB, {2, 3}}, {0xC, {1}}},
         {{1, 3}, {2, 2}, {3, 2}}},
        {"many, a later block wins",
         {{0xA, run_of(1, 5000, 1)}, {0xB, {10, 4097, 3, 9000}}, {0xC, {3}}, {0xD, {}}},
         {{1, 1}, {3, 3}, {10, 2}, {4096, 1}, {4097, 2}, {5000, 1}, {5001, 0}, {9000, 2}}},
        {"one block listed twice, block 0",
         {{0xA, run_of(64, 5000, 64)}, {0, {128, 64 * 5000}}, {0xA, {64}}},
         {{64, 3}, {128, 2}, {192, 1}, {64 * 5000, 2}, {65, 0}}},
        {"handles the index lacks", {{0xA, {1, 0x100000, 2}}, {0xB, {0x200000}}}, {{1, 1}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every handle up to 64 × 5000 has a place, the handles in reverse; 0x100000 is named past
        // the entities and 0x200000 not at all.
        constexpr std::size_t PLACES = 64 * 5000 + 1;
        HandleMap<std::size_t> index;
        for (Handle h = 0; h < PLACES; ++h)
            index[h] = PLACES - 1 - h;
        index[0x100000] = PLACES;
        std::vector<DwgBlockListing> listings;
        std::vector<std::uint32_t> reference(PLACES, 0);
        for (const auto& [block, entities] : c.listings) {
            listings.push_back(DwgBlockListing{block, entities});
            for (const Handle entity : entities)
                if (entity < PLACES)
                    reference[PLACES - 1 - entity] = static_cast<std::uint32_t>(listings.size());
        }
        for (const std::size_t threads : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE(threads);
            platform::WorkPool pool(threads);
            const std::vector<std::uint32_t> got = dwg_listing_by_place(index, PLACES, listings, pool);
            ASSERT_EQ(got.size(), PLACES);
            for (const auto& [entity, listing] : c.expected)
                EXPECT_EQ(got[PLACES - 1 - entity], listing) << entity;
            EXPECT_TRUE(got == reference);
        }
    }
}

TEST(DwgDocumentBuilder, WindowsAndChunks) {
    struct Case {
        std::size_t length;
        std::vector<std::size_t> chunks;
    };
    const Case cases[] = {
        {0, {}}, {1, {1}}, {512, {512}}, {513, {512, 1}}, {2048, {512, 512, 512, 512}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dwg_window_chunks(c.length), c.chunks) << c.length;
    EXPECT_EQ(dwg_pass2_progress(2048, 3000), 628u);
    EXPECT_EQ(dwg_pass2_progress(3000, 3000), 870u);
    EXPECT_EQ(dwg_pass2_progress(5, 0), 870u);
    EXPECT_EQ(dwg_build_summary_text(3, 5, 1, 2),
              "DWG build summary: 0 of 3 handles processed, 5 records skipped (1 table, 2 entity/object)");
}

TEST(DwgDocumentBuilder, AnEmptyObjectMapBuildsAnEmptyDocumentWithARoot) {
    const DwgObjectReader reader = reader_of(ObjectSection{});
    Document document = new_document_with_version(V);
    const DwgBuildResult result = dwg_build_document(reader, document, {}, nullptr);
    EXPECT_EQ(result.decoded_records, 0u);
    EXPECT_TRUE(result.notifications.entries.empty());
    EXPECT_TRUE(document.entities.empty());
    EXPECT_EQ(document.objects.size(), 1u);
    // The default space block records are gone, and made again under the header's handles.
    ASSERT_EQ(document.block_records.size(), 2u);
    EXPECT_EQ(document.block_records.at(0).name, "*Model_Space");
    EXPECT_EQ(document.block_records.at(0).handle, document.header.model_space_block_handle);
    EXPECT_EQ(document.block_records.at(1).name, "*Paper_Space");
}

// The timing lines of a build with `PERF` set, durations replaced by "T" so that they compare exactly.
std::vector<std::string> builder_perf_lines(const DwgObjectReader& reader, platform::WorkPool* pool) {
    EXPECT_TRUE(platform::set_environment_variable("PERF", "1"));
    testing::internal::CaptureStderr();
    Document document = new_document_with_version(V);
    (void)dwg_build_document(reader, document, {}, pool);
    const std::string captured = testing::internal::GetCapturedStderr();
    platform::set_environment_variable("PERF", std::nullopt);
    static const std::regex duration(R"(=\d+\.\dms)");
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < captured.size()) {
        const std::size_t end = captured.find('\n', at);
        const std::string line = captured.substr(at, end - at);
        if (line.rfind("[perf] dwg-build", 0) == 0)
            lines.push_back(std::regex_replace(line, duration, "=Tms"));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

TEST(DwgDocumentBuilder, PerfLinesNameEachPhaseWithItsCounts) {
    ObjectSection section;
    section.add(0x20, dictionary_record(0x20, 0, {{"ACAD_GROUP", 0x40}}));
    for (Handle h = 0x40; h < 0x43; ++h)
        section.add(h, object_record(80, h, 0x20));
    section.map[0x1A] = -5;  // not catalogued
    const DwgObjectReader reader = reader_of(std::move(section));
    struct Case {
        std::size_t threads;
        std::string pass2;
    };
    const Case cases[] = {
        {1, "[perf] dwg-build pass2=Tms decode=Tms commit=Tms records=4 threads=1"},
        {3, "[perf] dwg-build pass2=Tms decode=Tms commit=Tms records=4 threads=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        platform::WorkPool pool(c.threads);
        EXPECT_EQ(builder_perf_lines(reader, &pool),
                  (std::vector<std::string>{
                      "[perf] dwg-build catalog=Tms records=4",
                      "[perf] dwg-build pass1=Tms tables=0 blocks=0 listings=0",
                      c.pass2,
                      "[perf] dwg-build post=Tms",
                      "[perf] dwg-build ownership=Tms entities=0 blocks=0",
                      "[perf] dwg-build annotative=Tms",
                      "[perf] dwg-build acis-order=Tms",
                      "[perf] dwg-build repair=Tms",
                      "[perf] dwg-build tail=Tms total=Tms",
                  }));
    }
    // Without `PERF` the build writes none.
    ASSERT_TRUE(platform::set_environment_variable("PERF", std::nullopt));
    testing::internal::CaptureStderr();
    Document document = new_document_with_version(V);
    (void)dwg_build_document(reader, document, {}, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("[perf]"), std::string::npos);
}

}  // namespace
}  // namespace cad
