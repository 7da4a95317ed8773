// The block header, block control, viewport-entity-header control and viewport entity header
// decoders: the version rows, the insert-count bytes, the preview clamp and the owned list.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/tables/block_header.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::record_frame;
using test::write_entry_flags;

using test::MARKER;

// One record to write and what the decoder should make of it. The inputs come first, and the last
// two fields hold the expected preview, which differs from the written one when the size is
// negative or too large.
struct BlockCase {
    const char* name;
    DwgVersion version;
    bool xref = false;
    // Only how many there are decides the number of insert handles, not their values: 5 and 7 mean
    // two handles. None may be 0, since a zero ends the list.
    std::vector<std::uint8_t> insert_bytes;  // before the zero
    std::int32_t preview_size = 0;
    // Kept apart from the size field so that the record can state -4 and still hold no preview
    // bytes.
    std::size_t preview_written = 0;
    // writer_for_block writes these handles in any version, but the count only from AC1018 and
    // only without xref, so other cases have to leave the list empty.
    std::vector<Handle> owned;  // AC1018 and later
    // Expected.
    std::size_t preview_kept = 0;
    // Expected in the decoded size field, which has to follow the clamped length and not the
    // number stored in the record.
    std::int32_t preview_count = 0;
};

// Writes the fields in the order the decoder takes them, with the same version conditions. Data,
// text and handles go through separate calls, and a marker ends the data and a spare handle the
// references, so a field that is missed or read twice shows up in the test.
DwgStreamWriter* writer_for_block(DwgStreamWriter& s, const BlockCase& c) {
    const DwgVersion v = c.version;
    s.t("CIRKLO_PUNKTOJ");
    write_entry_flags(s);
    // The second bit is the attribute definitions flag and the third the xref flag; they differ
    // from their neighbours in the plain cases, so a shift by one bit is noticed.
    s.main.b(false).b(true).b(c.xref).b(false);
    if (v >= DwgVersion::AC1015) s.main.b(true);
    if (v >= DwgVersion::AC1018 && !c.xref) s.main.bl(static_cast<std::uint32_t>(c.owned.size()));
    s.main.bd3(1, 2, 3);
    s.t("");
    if (v >= DwgVersion::AC1015) {
        for (const std::uint8_t b : c.insert_bytes)
            s.main.rc(b);
        s.main.rc(0);
        s.t("a block");
        s.main.bls(c.preview_size);
        // All the declared bytes are written even when the decoder keeps fewer, as it still has to
        // step over the rest to reach the next field.
        for (std::size_t i = 0; i < c.preview_written; ++i)
            s.main.rc(static_cast<std::uint8_t>(i));
    }
    if (v >= DwgVersion::AC1021) s.main.bs(4).b(true).rc(1);
    s.main.rl(MARKER);
    s.h(3, 0x1B7);  // first handle
    s.h(3, 0x1B9);  // block begin
    // Before AC1018 there is no owned count, and a block that is no xref has two entity handles
    // here instead. The decoder has to consume them without reporting them in owned, or the block
    // end after them is misread.
    if (v < DwgVersion::AC1018 && !c.xref) s.h(4, 0x1BA).h(4, 0x1BB);
    for (const Handle h : c.owned)
        s.h(4, h);
    s.h(3, 0x1C7);  // block end
    if (v >= DwgVersion::AC1015) {
        // One handle for each insert byte, numbered from 0x1D0 so that the test can rebuild the
        // list and check the order.
        for (std::size_t i = 0; i < c.insert_bytes.size(); ++i)
            s.h(4, 0x1D0 + i);
        s.h(5, 0x1E);
    }
    s.h(5, 0x99);
    return &s;
}

TEST(DwgBlockHeaderDecoder, RowsByVersion) {
    // The large preview lies above the limit of 100000 bytes: 250000 are written, 100000 are kept,
    // and the other 150000 must still be skipped for the AC1024 options and the marker to be read
    // correctly.
    const BlockCase cases[] = {
        {"AC1014: no description, loaded flag, layout or inserts",
         DwgVersion::AC1014,
         false,
         {},
         0,
         0,
         {},
         0,
         0},
        {"AC1015: two entity handles dropped, inserts 5, 7",
         DwgVersion::AC1015,
         false,
         {5, 7},
         4,
         4,
         {},
         4,
         4},
        {"AC1015 xref: no entity handles", DwgVersion::AC1015, true, {}, 0, 0, {}, 0, 0},
        {"AC1018: the owned list", DwgVersion::AC1018, false, {1}, 0, 0, {0x1C0, 0x1C1, 0x1C2}, 0, 0},
        {"AC1018 xref: no owned count", DwgVersion::AC1018, true, {}, 0, 0, {}, 0, 0},
        {"AC1021: the options after the preview", DwgVersion::AC1021, false, {3}, 2, 2, {0x1C0}, 2, 2},
        {"preview size -4 reads nothing", DwgVersion::AC1018, false, {}, -4, 0, {}, 0, 0},
        {"preview size 250000 keeps 100000",
         DwgVersion::AC1024,
         false,
         {},
         250000,
         250000,
         {},
         100000,
         100000},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgVersion v = c.version;
        auto f = record_frame(v, [&](DwgStreamWriter& s) { writer_for_block(s, c); });
        // A reference into f, which therefore has to stay alive while the streams are used.
        DwgStreamSet& streams = f.streams();
        const DecodedBlockHeader r = decode_block_header(streams, family_of(v)).value();
        // Both sentinels are read after the decoder is done: the marker shows that it took all the
        // data fields and no more, and 0x99 shows the same for the handles.
        EXPECT_EQ(dwg_read_raw_long(streams.main), MARKER);
        EXPECT_EQ(read_handle_reference(streams), 0x99u);
        EXPECT_EQ(r.name, "CIRKLO_PUNKTOJ");
        EXPECT_TRUE(r.has_attribute_definitions);
        EXPECT_EQ(r.is_xref, c.xref);
        EXPECT_EQ(r.base_point, (Point3{1, 2, 3}));
        EXPECT_EQ(r.first_handle, 0x1B7u);
        EXPECT_EQ(r.block_entity, 0x1B9u);
        EXPECT_EQ(r.end_block_entity, 0x1C7u);
        EXPECT_EQ(r.owned, c.owned);
        // Presence is checked apart from the value, because a count of 0 and no count at all both
        // give an empty owned list.
        EXPECT_EQ(r.owned_count.has_value(), v >= DwgVersion::AC1018 && !c.xref);
        EXPECT_EQ(r.insert_count_bytes, c.insert_bytes);
        std::vector<Handle> inserts;
        for (std::size_t i = 0; i < c.insert_bytes.size(); ++i)
            inserts.push_back(0x1D0 + i);
        EXPECT_EQ(r.inserts, inserts);
        EXPECT_EQ(r.preview.size(), c.preview_kept);
        EXPECT_EQ(r.preview_size, c.preview_count);
        if (v >= DwgVersion::AC1015) {
            EXPECT_EQ(r.description, "a block");
            EXPECT_EQ(r.loaded, true);
            EXPECT_EQ(r.layout, 0x1Eu);
        } else {
            // This tests whether the optional values are present, not what they hold; a loaded
            // flag that is present but false would fail here too.
            EXPECT_FALSE(r.description || r.loaded || r.layout);
        }
        EXPECT_EQ(r.ac21, v >= DwgVersion::AC1021);
        if (v >= DwgVersion::AC1021) {
            EXPECT_EQ(r.insert_units, 4);
            EXPECT_TRUE(r.explodable);
            EXPECT_EQ(r.block_scaling, 1);
        }
    }
}

// The count covers only the ordinary entries. The two handles after them are model space and then
// paper space, so count 3 goes with five written handles, and a count of -1 has to act like 0 and
// still find both spaces.
TEST(DwgBlockControlDecoder, EntriesThenTheTwoSpaces) {
    struct Case {
        std::int32_t count;
        std::vector<Handle> written;
        std::vector<Handle> entries;
        Handle model, paper;
    };
    const Case cases[] = {
        {3, {0x31, 0x32, 0x33, 0x1F, 0x58}, {0x31, 0x32, 0x33}, 0x1F, 0x58},
        {0, {0x1F, 0x55}, {}, 0x1F, 0x55},
        {-1, {0x1F, 0x55}, {}, 0x1F, 0x55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            s.main.bls(c.count);
            for (const Handle h : c.written)
                s.h(4, h);
        });
        const DecodedBlockControl r = decode_block_control(f.streams()).value();
        EXPECT_EQ(r.entries, c.entries);
        EXPECT_EQ(r.entry_count, c.entries.size());
        EXPECT_EQ(r.model_space, c.model);
        EXPECT_EQ(r.paper_space, c.paper);
    }
}

// The two handles are written for each count, so 0 and -2 prove that the decoder follows the count
// and not what the handle stream still holds.
TEST(DwgVpEntHdrDecoders, ControlAndRecord) {
    for (const std::int16_t count : {2, 0, -2}) {
        SCOPED_TRACE(count);
        auto f = record_frame(DwgVersion::AC1015, [&](DwgStreamWriter& s) {
            s.main.bss(count);
            s.h(4, 0x41).h(4, 0x42);
        });
        const DecodedVpEntHdrControl r = decode_vp_ent_hdr_control(f.streams()).value();
        // Without the outer parentheses the comma in the braces would split the macro's arguments.
        EXPECT_EQ(r.entries, (count > 0 ? std::vector<Handle>{0x41, 0x42} : std::vector<Handle>{}));
        EXPECT_EQ(r.entry_count, count > 0 ? 2u : 0u);
    }
    auto f = record_frame(DwgVersion::AC1021, [](DwgStreamWriter& s) {
        s.t("*Active");
        // The index is stored as a BS but decoded to a yes or no, true for 256. The flags around
        // it are true, false, true, so most mix-ups in their order change a result.
        s.main.b(true).bs(256).b(false).b(true);
        s.h(4, 0x51).h(5, 0x52).h(5, 0x53);
    });
    const DecodedVpEntHdr r = decode_vp_ent_hdr(f.streams()).value();
    EXPECT_EQ(r.name, "*Active");
    EXPECT_TRUE(r.flag64 && r.xref_index_256 && !r.xref_dependent && r.flag1);
    // Copied into a vector so that the three handles are compared in one step, including their
    // order.
    EXPECT_EQ(std::vector<Handle>(std::begin(r.handles), std::end(r.handles)),
              (std::vector<Handle>{0x51, 0x52, 0x53}));
}

}  // namespace
}  // namespace cad
