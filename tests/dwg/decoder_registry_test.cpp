// The decoder registry and the containment point: the table's codes, names and classes, the pending
// decoder that keeps a record as unknown with its common data, and fake decoders that fail in each
// way the containment point turns into a notification and an abandoned unknown record.

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/decoder_registry.h"
#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using test::DwgRecordWriter;

// Checks the table that maps type codes to decoders, then the wrapper that runs a decoder and
// contains its failures. The first test needs no record data. The others get a small record from
// record_of, pass its streams and a DwgRecordRef to dwg_decode_contained, and examine the returned
// variant together with the notification and diagnostic lists, which are created anew for each
// call. Both sides of a failure are covered: those that become an abandoned record and those that
// must reach the caller.
TEST(DwgDecoderRegistry, CodesNamesAndClasses) {
    struct Case {
        DwgTypeCode code;
        const char* name;  // nullptr: no entry
        DwgRecordClass record_class;
        bool decoded = false;  // has a decoder of its own
    };
    // The codes sit largely on the edges between classes: 41 is an entity and 42 an object, 47 an
    // entity and 48 a table record, 71 a table record and 72 an object. Code 75 has an entry whose
    // name is empty, which differs from having no entry, written as nullptr.
    const Case cases[] = {
        {1, "TEXT", DwgRecordClass::Entity},
        {19, "LINE", DwgRecordClass::Entity},
        {41, "XLINE", DwgRecordClass::Entity},
        {42, "DICTIONARY", DwgRecordClass::Object, true},
        {47, "MLINE", DwgRecordClass::Entity},
        {48, "BLOCK_CONTROL", DwgRecordClass::TableRecord, true},
        {71, "VP_ENT_HDR", DwgRecordClass::TableRecord, true},
        {72, "GROUP", DwgRecordClass::Object, true},
        {73, "MLINESTYLE", DwgRecordClass::Object, true},
        {74, "OLE2FRAME", DwgRecordClass::Entity},
        {75, "", DwgRecordClass::Object},
        {81, "VBA_PROJECT", DwgRecordClass::Object, true},
        {106, "TABLESTYLE", DwgRecordClass::Object, true},
        {125, "IMAGEDEF_REACTOR", DwgRecordClass::Object, true},
        {130, "WIPEOUTVARIABLES", DwgRecordClass::Object, true},
        {135, "PDFDEFINITION", DwgRecordClass::Object, true},
        {137, "DGNDEFINITION", DwgRecordClass::Object, true},
        {138, "FIELD", DwgRecordClass::Object, true},
        {139, "FIELDLIST", DwgRecordClass::Object, true},
        {78, "HATCH", DwgRecordClass::Entity},
        {82, "LAYOUT", DwgRecordClass::Object, true},
        {123, "MLEADERSTYLE", DwgRecordClass::Object, true},
        {131, "GEODATA", DwgRecordClass::Object, true},
        {132, "BLOCKVISIBILITYPARAMETER", DwgRecordClass::Object, true},
        {140, "VISUALSTYLE", DwgRecordClass::Object, true},
        {141, "MATERIAL", DwgRecordClass::Object, true},
        {142, "OBJECT_PTR", DwgRecordClass::Object},
        {498, "ACAD_PROXY_ENTITY", DwgRecordClass::Entity},
        {499, "ACAD_PROXY_OBJECT", DwgRecordClass::Object},
        {0xFFFF, "IMAGE", DwgRecordClass::Entity},
        {0xFFFD, "MULTILEADER", DwgRecordClass::Entity},
        {0xFFEE, "ARC_DIMENSION", DwgRecordClass::Entity},
        {0xFFE4, "MPOLYGON", DwgRecordClass::Entity},
        {0, nullptr, DwgRecordClass::Object},
        {9, nullptr, DwgRecordClass::Entity},
        {54, nullptr, DwgRecordClass::TableRecord},
        {83, nullptr, DwgRecordClass::Object},
        {500, nullptr, DwgRecordClass::Object},
        {0xFFE3, nullptr, DwgRecordClass::Object},
        {0x8001, nullptr, DwgRecordClass::Object},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const DwgDecoderEntry* entry = dwg_find_decoder(c.code);
        // Asked before the check for a missing entry because the class does not depend on one: 9
        // is still an entity and 54 still a table record.
        EXPECT_EQ(dwg_record_class(c.code), c.record_class);
        if (c.name == nullptr) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->dxf_name, c.name);
        EXPECT_EQ(entry->record_class, c.record_class);
        // Comparing the function pointers tells the two kinds of entry apart: LINE shares the
        // common-only decoder, DICTIONARY does not.
        EXPECT_EQ(entry->decode != &dwg_decode_common_only, c.decoded);
    }
    // For a class number such as 512 the code alone decides nothing; the flag passed with it does.
    EXPECT_EQ(dwg_record_class(512, true), DwgRecordClass::Entity);
    EXPECT_EQ(dwg_record_class(512, false), DwgRecordClass::Object);
    // Every entry is found under its own code.
    for (const DwgDecoderEntry& entry : dwg_decoder_entries())
        EXPECT_EQ(dwg_find_decoder(entry.type_code), &entry);
}

// A record of AC1018 with the common data of its class and nothing else.
struct Record {
    // Held on the heap so that the reader keeps its address when a Record is returned or moved.
    // Declared before `record`, it is also destroyed after it.
    std::unique_ptr<DwgObjectReader> reader;
    DwgObjectRecord record;
};

// Main data and handles are separate streams, so only the order within each one counts. The calls
// are interleaved to show which handle belongs to which field.
Record record_of(DwgRecordClass record_class) {
    DwgRecordWriter rw(DwgVersion::AC1018);
    auto& m = rw.streams.main;
    auto& hs = rw.streams.handles;
    // The record's own handle, then a zero size that says no extended data follows.
    m.h(0, 0x51).bs(0);
    if (record_class == DwgRecordClass::Entity) {
        // No preview, then entity mode 0, which means that the owner handle is stored; 0x1F is
        // that owner.
        m.b(false).bb(0);
        hs.h(4, 0x1F);
        // No reactors, and a set bit for the missing extension dictionary, so neither takes a
        // handle from the stream. The next handle is therefore the layer, 0x10.
        m.bl(0).b(true).bs(3).bd(1.0);
        hs.h(5, 0x10);
        // Linetype flag 1 and line weight 0x1E both stand for ByBlock, which the test of the
        // pending decoder checks.
        m.bb(1).bb(0).bs(0).rc(0x1E);
    } else {
        hs.h(4, 0x30);
        m.bl(0).b(true);
    }
    Record r;
    // The type written is 0x13, or 19, for every record class, so the tests pass the class
    // separately in the DwgRecordRef.
    r.reader = std::make_unique<DwgObjectReader>(
        dwg_object_reader_new(rw.build(0x13), DwgVersion::AC1018, {}, platform::TextEncoding::Windows1252)
            .value());
    r.record = dwg_read_object_record(*r.reader, 0).value();
    return r;
}

TEST(DwgDecoderRegistry, PendingDecoderKeepsTheRecordAsUnknown) {
    for (const DwgRecordClass record_class :
         {DwgRecordClass::Entity, DwgRecordClass::TableRecord, DwgRecordClass::Object}) {
        SCOPED_TRACE(static_cast<int>(record_class));
        Record r = record_of(record_class);
        // Code and name stay the same in each round; only the class changes, and with it the kind
        // of common data that is expected.
        const DwgRecordRef ref{0x51, 19, "LINE", record_class};
        NotificationList notifications;
        ReaderDiagnostics diagnostics;
        const DwgDecodedRecord decoded =
            dwg_decode_contained(&dwg_decode_common_only, r.record.streams, ref, notifications, diagnostics);
        // std::get throws if the variant holds a decoded object instead, which fails the test.
        const auto& unknown = std::get<DwgUnknownRecord>(decoded);
        EXPECT_EQ(unknown.handle, 0x51u);
        EXPECT_EQ(unknown.type_code, 19);
        EXPECT_EQ(unknown.dxf_name, "LINE");
        EXPECT_FALSE(unknown.abandoned);
        if (record_class == DwgRecordClass::Entity) {
            const auto& common = std::get<DwgEntityCommonData>(unknown.common);
            EXPECT_EQ(common.common.handle, 0x51u);
            EXPECT_EQ(common.common.owner, 0x1Fu);
            EXPECT_EQ(common.common.linetype.value(), "ByBlock");
            EXPECT_EQ(common.common.line_weight.kind, LineWeightKind::ByBlock);
            EXPECT_EQ(common.layer, 0x10u);
        } else {
            const auto& common = std::get<DwgObjectCommonData>(unknown.common);
            EXPECT_EQ(common.common, (ObjectCommon{0x51, 0x30, {}, std::nullopt}));
        }
        // Keeping a record as unknown is a normal result, so nothing may be reported.
        EXPECT_TRUE(notifications.entries.empty());
        EXPECT_TRUE(diagnostics.entries.empty());
    }
}

// Fake decoders: each reads a little, then fails in its own way.
Result<DwgDecodedRecord> returns_error(DwgStreamSet& streams, const DwgRecordRef&) {
    (void)dwg_read_bit(streams.main);
    return ReadError::parse("bad count");
}
Result<DwgDecodedRecord> throws_read_error(DwgStreamSet& streams, const DwgRecordRef&) {
    (void)dwg_read_bit(streams.main);
    // The same error type as a returned failure, but thrown, so the wrapper has to handle both
    // routes.
    throw ReadError::invalid_handle(0x99);
}
Result<DwgDecodedRecord> throws_bad_alloc(DwgStreamSet&, const DwgRecordRef&) {
    throw std::bad_alloc();
}
Result<DwgDecodedRecord> throws_length_error(DwgStreamSet&, const DwgRecordRef&) {
    std::vector<int> v;
    // reserve checks the size before it allocates, so the failure costs no memory.
    v.reserve(v.max_size() + 1);  // throws std::length_error
    return DwgDecodedRecord(DwgUnknownRecord{});
}
Result<DwgDecodedRecord> throws_logic_error(DwgStreamSet&, const DwgRecordRef&) {
    // std::length_error derives from std::logic_error. The wrapper must catch the derived type
    // alone, or this one would be swallowed too.
    throw std::logic_error("a fault of the program");
}

TEST(DwgDecoderRegistry, ContainmentTurnsFailuresIntoAbandonedUnknownRecords) {
    struct Case {
        const char* name;
        DwgRecordDecoder decode;
        std::string message;
    };
    const Case cases[] = {
        {"returned ReadError", &returns_error,
         "Record 0x51 (type 19, LINE) abandoned: Parse error: bad count"},
        {"thrown ReadError", &throws_read_error,
         "Record 0x51 (type 19, LINE) abandoned: Invalid handle: 0x99"},
        {"bad_alloc", &throws_bad_alloc, "Record 0x51 (type 19, LINE) abandoned: out of memory"},
        {"length_error", &throws_length_error, "Record 0x51 (type 19, LINE) abandoned: length error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, because some of the fake decoders advance the stream before
        // they fail.
        Record r = record_of(DwgRecordClass::Entity);
        const DwgRecordRef ref{0x51, 19, "LINE", DwgRecordClass::Entity};
        NotificationList notifications;
        ReaderDiagnostics diagnostics;
        const DwgDecodedRecord decoded =
            dwg_decode_contained(c.decode, r.record.streams, ref, notifications, diagnostics);
        const auto& unknown = std::get<DwgUnknownRecord>(decoded);
        EXPECT_TRUE(unknown.abandoned);
        EXPECT_EQ(unknown.handle, 0x51u);
        EXPECT_EQ(unknown.type_code, 19);
        EXPECT_EQ(unknown.dxf_name, "LINE");
        EXPECT_TRUE(std::holds_alternative<std::monostate>(unknown.common));  // nothing half-read kept
        ASSERT_EQ(notifications.entries.size(), 1u);
        EXPECT_EQ(notifications.entries[0].kind, NOTIFICATION_FAILURE);
        // Only the beginning is compared: the text after "length error: " comes from the standard
        // library and differs between implementations.
        EXPECT_EQ(notifications.entries[0].message.substr(0, c.message.size()), c.message);
        ASSERT_EQ(diagnostics.entries.size(), 1u);
        const ReaderDiagnostic& d = diagnostics.entries[0];
        EXPECT_EQ(d.code, DWG_RECORD_ABANDONED_CODE);
        EXPECT_EQ(d.handle, std::optional<Handle>(0x51));
        EXPECT_EQ(d.record_type, std::optional<std::string>("LINE"));
        // One failure is reported twice, to the notifications and to the diagnostics, and the
        // wording must agree.
        EXPECT_EQ(d.message, notifications.entries[0].message);
    }
}

TEST(DwgDecoderRegistry, OtherExceptionsPassThrough) {
    Record r = record_of(DwgRecordClass::Object);
    NotificationList notifications;
    ReaderDiagnostics diagnostics;
    const DwgRecordRef ref{0x51, 600, "", DwgRecordClass::Object};
    // A logic error points to a fault in the program, not in the drawing, so it must leave the
    // wrapper unchanged and unreported.
    EXPECT_THROW(dwg_decode_contained(&throws_logic_error, r.record.streams, ref, notifications, diagnostics),
                 std::logic_error);
    EXPECT_TRUE(notifications.entries.empty());
}

}  // namespace
}  // namespace cad
