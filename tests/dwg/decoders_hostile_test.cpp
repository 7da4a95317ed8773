// Damaged and hostile records for the table and object decoders: counts far beyond what a record
// holds, huge previews and data sizes, records that list themselves, and many such records at
// once; every decoder stays within what its record's bytes can hold.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/decoder_registry.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::record_frame;

// The heap a decoded record holds, roughly: its lists' capacities and its texts.
std::size_t held_bytes(const DwgDecodedPayload& payload) {
    // The visitor is instantiated for each payload type, and `if constexpr` drops the branches
    // whose members that type lacks. A type without a branch counts as its plain size. A new
    // payload type with a list needs a branch here, or its list goes unmeasured.
    return std::visit(
        [](const auto& r) -> std::size_t {
            using R = std::decay_t<decltype(r)>;
            // Capacities are added to this, not sizes: a decoder that reserves room for 100000
            // elements and then reads none has already spent the memory.
            std::size_t bytes = sizeof(R);
            if constexpr (std::is_same_v<R, DecodedDictionary> ||
                          std::is_same_v<R, DecodedDictionaryWithDefault>)
                bytes += r.entries.capacity() * sizeof(r.entries[0]);
            if constexpr (std::is_same_v<R, DecodedGroup>) bytes += r.entities.capacity() * sizeof(Handle);
            if constexpr (std::is_same_v<R, DecodedLayout>) bytes += r.viewports.capacity() * sizeof(Handle);
            if constexpr (std::is_same_v<R, DecodedSortEntsTable>)
                bytes += r.entries.capacity() * sizeof(r.entries[0]);
            if constexpr (std::is_same_v<R, DecodedBlockHeader>)
                bytes += r.owned.capacity() * sizeof(Handle) + r.inserts.capacity() * sizeof(Handle) +
                         r.preview.capacity() + r.insert_count_bytes.capacity();
            if constexpr (std::is_same_v<R, DecodedBlockControl> || std::is_same_v<R, DecodedVpEntHdrControl>)
                bytes += r.entries.capacity() * sizeof(Handle);
            if constexpr (std::is_same_v<R, DecodedLinetype>)
                bytes += r.dashes.capacity() * sizeof(DecodedLinetypeDash) +
                         r.shape_files.capacity() * sizeof(Handle);
            if constexpr (std::is_same_v<R, DecodedXRecord>)
                bytes += r.raw_data.capacity() + r.entries.capacity() * sizeof(XRecordValue) +
                         r.references.capacity() * sizeof(XRecordReference);
            if constexpr (std::is_same_v<R, DecodedSpatialFilter>)
                bytes += r.points.capacity() * sizeof(Point2);
            return bytes;
        },
        payload);
}

// `write` adds only the type's own fields, since decode_case has already written the common data.
// `check` gets the decoded payload and sees to the limits that matter for that type.
struct HostileCase {
    const char* name;
    DwgVersion version;
    DwgTypeCode type;
    std::function<void(DwgStreamWriter&)> write;
    std::function<void(const DwgDecodedPayload&)> check;
};

// Most cases write a large count and then stop, so the decoder runs out of data. The bounds of
// eight or so leave room for a few elements read from the remaining bits; what matters is that
// they are far from the claimed number.
const HostileCase HOSTILE_CASES[] = {
    {"a dictionary claiming 100000 pairs", DwgVersion::AC1018, 42,
     [](auto& s) { s.main.bl(100000).bs(1).rc(1); },
     [](const DwgDecodedPayload& p) { EXPECT_LE(std::get<DecodedDictionary>(p).entries.size(), 8u); }},
    {"a dictionary with default claiming 100000 pairs", DwgVersion::AC1024, 120,
     [](auto& s) { s.main.bl(100000).bs(1).rc(1); },
     [](const DwgDecodedPayload& p) {
         EXPECT_LE(std::get<DecodedDictionaryWithDefault>(p).entries.size(), 8u);
     }},
    {"a group claiming 100000 entities", DwgVersion::AC1015, 72,
     [](auto& s) {
         s.t("");
         s.main.bs(0).bs(1).bl(100000);
     },
     [](const DwgDecodedPayload& p) { EXPECT_LE(std::get<DecodedGroup>(p).entities.size(), 8u); }},
    {"a layout claiming 100000 viewports", DwgVersion::AC1018, 82,
     [](auto& s) {
         for (int i = 0; i < 60; ++i)
             s.main.b(false);
         s.main.bl(100000);
     },
     [](const DwgDecodedPayload& p) {
         const auto& layout = std::get<DecodedLayout>(p);
         EXPECT_LE(layout.viewports.size(), 8u);
     }},
    {"a sort table claiming 100000 pairs", DwgVersion::AC1018, 127, [](auto& s) { s.main.bl(100000); },
     [](const DwgDecodedPayload& p) { EXPECT_LE(std::get<DecodedSortEntsTable>(p).entries.size(), 8u); }},
    {"a block header claiming 100000 owned handles", DwgVersion::AC1018, 49,
     [](auto& s) {
         s.t("B");
         // The last bit before the count is set, and from AC1018 on the number of owned objects
         // follows it.
         s.main.b(false).bs(0).b(false).b(false).b(false).b(false).b(false).b(true).bl(100000);
     },
     [](const DwgDecodedPayload& p) {
         const auto& block = std::get<DecodedBlockHeader>(p);
         // The claimed count is reported, while the list holds only the handles that the record
         // could supply.
         EXPECT_EQ(block.owned_count, 100000u);
         EXPECT_LE(block.owned.size(), 8u);
     }},
    {"a preview of 2^31 - 1 bytes", DwgVersion::AC1021, 49,
     [](auto& s) {
         s.t("B");
         s.main.bs(0).b(false).b(false).b(false).b(false).b(true).bl(0).bd3(0, 0, 0);
         s.t("");
         s.main.rc(0);
         s.t("");
         // Claims 2147483647 bytes and supplies two.
         s.main.bl(0x7FFFFFFF).rc(1).rc(2);
     },
     [](const DwgDecodedPayload& p) {
         const auto& block = std::get<DecodedBlockHeader>(p);
         // The size is cut to 100000 before it is stored, and the bytes actually kept are limited
         // once more by the record's length.
         EXPECT_EQ(block.preview_size, 100000);
         EXPECT_LE(block.preview.size(), 16u);
     }},
    {"255 dashes in 10 bytes", DwgVersion::AC1018, 57,
     [](auto& s) {
         s.t("L");
         s.main.b(false).bs(0).b(false);
         s.t("");
         // The final byte claims 255 dashes, but no dash data follows, so the list must stay empty
         // and not fill up with invented ones.
         s.main.bd(1.0).rc('A').rc(255);
     },
     [](const DwgDecodedPayload& p) { EXPECT_EQ(std::get<DecodedLinetype>(p).dashes.size(), 0u); }},
    {"an xrecord of 2^31 bytes with 40 left", DwgVersion::AC1018, 79,
     [](auto& s) { s.main.bl(0x80000000u).raw(std::vector<std::uint8_t>(40, 0x46)); },
     [](const DwgDecodedPayload& p) { EXPECT_LE(std::get<DecodedXRecord>(p).raw_data.size(), 40u); }},
    {"an xrecord of 100000 bytes with 40 left", DwgVersion::AC1015, 79,
     [](auto& s) { s.main.bl(100000).raw(std::vector<std::uint8_t>(40, 0x46)); },
     [](const DwgDecodedPayload& p) {
         // The claim of 100000 bytes is cut to what is left: all forty bytes written must be kept,
         // with a margin of eight above them.
         const auto& x = std::get<DecodedXRecord>(p);
         EXPECT_GE(x.raw_data.size(), 40u);
         EXPECT_LE(x.raw_data.size(), 48u);
     }},
    {"32767 filter points", DwgVersion::AC1018, 134, [](auto& s) { s.main.bs(32767).rd2(1, 2); },
     [](const DwgDecodedPayload& p) { EXPECT_LE(std::get<DecodedSpatialFilter>(p).points.size(), 2u); }},
    {"a block control claiming 100000 entries", DwgVersion::AC1015, 48, [](auto& s) { s.main.bl(100000); },
     [](const DwgDecodedPayload& p) { EXPECT_LE(std::get<DecodedBlockControl>(p).entries.size(), 8u); }},
    {"a viewport-entity-header control claiming 32767 entries", DwgVersion::AC1015, 70,
     [](auto& s) { s.main.bs(32767); },
     [](const DwgDecodedPayload& p) { EXPECT_LE(std::get<DecodedVpEntHdrControl>(p).entries.size(), 8u); }},
    {"a block header listing its own handle", DwgVersion::AC1018, 49,
     [](auto& s) {
         s.t("SELF");
         s.main.b(false).bs(0).b(false).b(false).b(false).b(false).b(false).b(true).bl(1).bd3(0, 0, 0);
         s.t("");
         // Insert counts are a run of nonzero bytes closed by a zero, so this announces one
         // insert.
         s.main.rc(1).rc(0);
         s.t("");
         s.main.bl(0);
         // The third handle is the one owned object and the fifth the one insert, both naming the
         // record itself. The decoder is to store them as plain values; following them would lead
         // back to this record.
         s.h(3, 0).h(3, 0).h(4, test::OWN_HANDLE).h(3, 0).h(4, test::OWN_HANDLE);
     },
     [](const DwgDecodedPayload& p) {
         const auto& block = std::get<DecodedBlockHeader>(p);
         EXPECT_EQ(block.owned, std::vector<Handle>{test::OWN_HANDLE});
         EXPECT_EQ(block.inserts, std::vector<Handle>{test::OWN_HANDLE});
     }},
    {"a dictionary listing itself", DwgVersion::AC1018, 42,
     [](auto& s) {
         s.main.bl(1).bs(1).rc(1);
         s.t("ME");
         // The name and the handle of a pair are written separately, and the decoder joins them by
         // position.
         s.h(2, test::OWN_HANDLE);
     },
     [](const DwgDecodedPayload& p) {
         EXPECT_EQ(std::get<DecodedDictionary>(p).entries,
                   (std::vector<std::pair<std::string, Handle>>{{"ME", test::OWN_HANDLE}}));
     }},
};

// Decodes a record built by the case through the registry; returns the decoded record.
DwgDecodedObject decode_case(const HostileCase& c, std::size_t* record_bytes = nullptr) {
    test::DwgRecordWriter rw(c.version);
    DwgStreamWriter& s = rw.streams;
    // From here to the call of c.write the common data is laid down. It has to match the version
    // field by field, or the decoder would begin at the wrong bit.
    s.main.h(0, test::OWN_HANDLE).bs(0);
    if (c.version < DwgVersion::AC1015) rw.rl_main_bit_size();
    s.handles.h(4, 0x30);
    s.main.bl(0);
    // The set bit says that there is no extension dictionary. Without it the reader would take the
    // first bit of the payload as this flag, and from AC1027 on the same holds for the next one.
    if (c.version >= DwgVersion::AC1018) s.main.b(true);
    if (c.version >= DwgVersion::AC1027) s.main.b(false);
    c.write(s);
    const test::Bytes bytes = rw.build(c.type);
    // The size of the whole record, which the callers use to scale the memory they allow.
    if (record_bytes) *record_bytes = bytes.size();
    const DwgObjectReader reader =
        dwg_object_reader_new(bytes, c.version, {}, platform::TextEncoding::Windows1252).value();
    DwgObjectRecord record = dwg_read_object_record(reader, 0).value();
    // The entry is used without a null check, so a new case needs a type code that is in the
    // registry.
    const DwgDecoderEntry* entry = dwg_find_decoder(c.type);
    NotificationList notifications;
    ReaderDiagnostics diagnostics;
    DwgDecodedRecord decoded = dwg_decode_contained(
        entry->decode, record.streams, {test::OWN_HANDLE, c.type, entry->dxf_name, entry->record_class},
        notifications, diagnostics);
    // An oversized count is not a failure: the decoder shortens the list and still delivers the
    // object. An abandoned record would leave a notification here, and the std::get below would
    // throw.
    EXPECT_TRUE(notifications.entries.empty());
    return std::get<DwgDecodedObject>(std::move(decoded));
}

TEST(DwgDecodersHostile, CountsStayWithinTheRecord) {
    for (const HostileCase& c : HOSTILE_CASES) {
        SCOPED_TRACE(c.name);
        std::size_t bytes = 0;
        const DwgDecodedObject decoded = decode_case(c, &bytes);
        c.check(decoded.record);
        // The allowance grows with the record: 100 bytes may hold up to 4096 + 6400 = 10496 bytes.
        // Reserving 100000 handles of even four bytes would take 400000.
        EXPECT_LE(held_bytes(decoded.record), 4096 + 64 * bytes);
    }
}

TEST(DwgDecodersHostile, TenThousandRecordsStayWithinAFewMebibytes) {
    std::size_t held = 0;
    std::size_t read = 0;
    for (int i = 0; i < 10000; ++i) {
        // The cases take turns, so each of them is decoded many times.
        const HostileCase& c = HOSTILE_CASES[static_cast<std::size_t>(i) % std::size(HOSTILE_CASES)];
        std::size_t bytes = 0;
        // Each decoded record is gone after this statement; the sum is what they would hold if all
        // were kept, as for a whole drawing.
        held += held_bytes(decode_case(c, &bytes).record);
        read += bytes;
    }
    // 8388608 bytes over 10000 records allow about 838 on average, far tighter than the limit for
    // a single record.
    EXPECT_LE(held, 8u * 1024 * 1024) << "for " << read << " bytes of records";
}

TEST(DwgDecodersHostile, ADictionaryOf250000ReadsAtMost100000) {
    // A record that holds 100001 pairs: the cap, not the stream, stops the read.
    test::DwgRecordWriter rw(DwgVersion::AC1018);
    DwgStreamWriter& s = rw.streams;
    s.main.h(0, test::OWN_HANDLE).bs(0);
    s.handles.h(4, 0x30);
    s.main.bl(0).b(true);
    s.main.bl(250000).bs(1).rc(1);
    // The names may be empty and equal because pairs are kept in a list. The handles differ, so
    // the last one kept tells where reading stopped.
    for (int i = 0; i < 100001; ++i) {
        s.main.tv("");
        s.handles.h(2, 0x100 + static_cast<Handle>(i));
    }
    const DwgObjectReader reader =
        dwg_object_reader_new(rw.build(42), DwgVersion::AC1018, {}, platform::TextEncoding::Windows1252)
            .value();
    DwgObjectRecord record = dwg_read_object_record(reader, 0).value();
    (void)dwg_read_object_common(record.streams, 42);
    // The decoder is called directly, not through the wrapper, so the common data had to be read
    // first to bring the streams to the payload.
    const DecodedDictionary r = decode_dictionary(record.streams, DwgFormatFamily::R2004).value();
    ASSERT_EQ(r.entries.size(), 100000u);
    // Pair number 100000 has index 99999. The pair after it, which the record also holds, must not
    // appear.
    EXPECT_EQ(r.entries.back().second, 0x100u + 99999);
}

}  // namespace
}  // namespace cad
