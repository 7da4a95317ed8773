/*
 * Exercises the AC1021 read path from the bottom up: page size arithmetic, page decoding, the
 * pages map, the sections map, then whole files. The map tests place one encoded page at 0x480 and
 * fill just the metadata words that the reader under test needs, so each map is checked apart from
 * the file header. The later tests build a complete file, read its header first and then extract
 * sections using the page map and section list that this step filled in. Malformed input is
 * expected to end in a specific error, an early stop or a zero-filled hole, depending on the
 * layer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dwg/reed_solomon.h"
#include "core/dwg/section_reader.h"
#include "tests/dwg/section_test_support.h"
#include "tests/support/dwg_container_builder.h"

namespace cad {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace cad::test;

TEST(SectionAc21, PageGeometry) {
    struct Case {
        const char* name;
        std::uint64_t compressed;
        std::uint64_t factor;
        std::uint64_t k;
        // Holds no value when the sizes must be rejected with InvalidFileFormat.
        std::optional<DwgAc21PageGeometry> expected;
    };
    // The compressed size is rounded up to a multiple of 8, multiplied by the factor, split into
    // blocks of k data bytes, and each block takes 255 bytes in the file. For 100 x 3 with k 239,
    // 100 becomes 104, the total is 312, two blocks are needed and the page takes 510 bytes. A
    // total of exactly 100,000,000 still passes, and the next multiple of 8 does not. The 2^62
    // factor times 0x100 would be 2^70, so the product must not be trusted after wrapping.
    const std::vector<Case> cases = {
        {"83 x 1", 83, 1, 239, DwgAc21PageGeometry{88, 1, 255}},
        {"100 x 3", 100, 3, 239, DwgAc21PageGeometry{312, 2, 510}},
        {"data page 0x7400", 0x7400, 1, 251, DwgAc21PageGeometry{0x7400, 119, 30345}},
        {"total of 100,000,000", 100'000'000, 1, 251,
         DwgAc21PageGeometry{100'000'000, 398'407, 398'407 * 255}},
        {"total 0", 0, 1, 239, std::nullopt},
        {"total above the limit", 100'000'008, 1, 239, std::nullopt},
        {"size 2^40 aligns to 0", std::uint64_t{1} << 40, 1, 251, std::nullopt},
        {"factor 2^32", 8, std::uint64_t{1} << 32, 239, std::nullopt},
        {"factor overflowing 64 bits", 0x100, std::uint64_t{1} << 62, 239, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto geometry = dwg_ac21_page_geometry(c.compressed, c.factor, c.k);
        if (c.expected) {
            ASSERT_TRUE(geometry);
            EXPECT_EQ(geometry->total, c.expected->total);
            EXPECT_EQ(geometry->blocks, c.expected->blocks);
            EXPECT_EQ(geometry->page_bytes, c.expected->page_bytes);
        } else {
            ASSERT_FALSE(geometry);
            EXPECT_EQ(geometry.error().kind, ReadErrorKind::InvalidFileFormat);
        }
    }
    // The message carries both inputs and the aligned product, so a failure can be traced to the
    // operand that caused it. Other tests here compare against the same wording.
    EXPECT_EQ(dwg_ac21_page_geometry(0, 0, 239).error().text,
              "Invalid page buffer size: 0 (compressed=0, factor=0, aligned=0)");
}

TEST(SectionAc21, DecodesStoredAndCompressedPages) {
    const Bytes data = patterned_bytes(300, 13);
    {
        SCOPED_TRACE("stored: compressed size equals uncompressed size");
        // 300 rounds up to 304, which needs two blocks of 251, so the data really is spread over
        // more than one block and a wrong interleave order would show.
        auto geometry = dwg_ac21_page_geometry(300, 1, 251);
        ASSERT_TRUE(geometry);
        const Bytes page = ac21_interleave(data, 251, geometry->blocks);
        // The last two arguments are the compressed and uncompressed sizes. Being equal, they make
        // the decoder return the bytes as they are instead of running the decompressor.
        EXPECT_EQ(dwg_decode_ac21_page(page, *geometry, 251, 300, 300), data);
    }
    {
        SCOPED_TRACE("compressed literal stream");
        const Bytes stream = ac21_literal_stream(data);
        // The geometry comes from the length of the encoded stream, not from the 300 bytes it
        // expands to, because the stream is what the blocks hold.
        auto geometry = dwg_ac21_page_geometry(stream.size(), 1, 251);
        ASSERT_TRUE(geometry);
        const Bytes page = ac21_interleave(stream, 251, geometry->blocks);
        EXPECT_EQ(dwg_decode_ac21_page(page, *geometry, 251, stream.size(), 300), data);
        // A truncated page reads as zeros beyond its end; the output keeps its size.
        const Bytes cut(page.begin(), page.begin() + 100);
        EXPECT_EQ(dwg_decode_ac21_page(cut, *geometry, 251, stream.size(), 300).size(), 300u);
    }
}

// A file with one stored system page (the pages map) at 0x480 holding `data`.
struct MapFile {
    Bytes file;
    DwgAc21Metadata metadata;
};

// Sets words 10 and 11 to the same size, so the map is read as stored data. Word 7, the page's
// offset counted from 0x480, is left alone here and changed by the test that needs a page outside
// the file.
MapFile pages_map_file(const Bytes& data) {
    MapFile out;
    out.file.assign(0x480, 0);
    const Bytes page = ac21_system_page(data);
    out.file.insert(out.file.end(), page.begin(), page.end());
    out.metadata.words[3] = 1;
    out.metadata.words[10] = data.size();
    out.metadata.words[11] = data.size();
    return out;
}

// Encodes each entry as 16 bytes, the size first and then the signed id in two's complement, both
// little-endian.
Bytes page_entries(std::initializer_list<std::pair<std::uint64_t, std::int64_t>> list) {
    Bytes out;
    for (auto [size, id] : list) {
        append_le64(out, size);
        append_le64(out, static_cast<std::uint64_t>(id));
    }
    return out;
}

TEST(SectionAc21, PagesMap) {
    {
        SCOPED_TRACE("negative ids fold, (0, 0) stops");
        // Entries carry no offset; each page starts where the sizes before it end. Page 1
        // therefore sits at 0 and page 2, folded from id -2, at 0x100. The entry for id 3 comes
        // after the (0, 0) stop and must not appear.
        MapFile f = pages_map_file(page_entries({{0x100, 1}, {0x80, -2}, {0, 0}, {0x40, 3}}));
        DwgReadContext context;
        context.bytes = f.file;
        DwgFileHeader header;
        ASSERT_TRUE(dwg_read_ac21_page_map(context, header, f.metadata));
        ASSERT_EQ(header.page_map.size(), 2u);
        EXPECT_EQ(header.page_map[1].offset, 0u);
        EXPECT_EQ(header.page_map[2].offset, 0x100u);
        EXPECT_EQ(header.page_map[2].size, 0x80u);
        EXPECT_TRUE(
            has_note(context.notifications, NOTIFICATION_INFO, "AC21: Read 2 page records from page map"));
    }
    {
        SCOPED_TRACE("a partial entry fails");
        Bytes data = page_entries({{0x100, 1}});
        // Leaves one whole 16-byte entry followed by 8 bytes, enough for a size but not for its
        // id. Unlike the (0, 0) entry, this is an error and not a normal end.
        data.resize(24, 0);
        MapFile f = pages_map_file(data);
        DwgReadContext context;
        context.bytes = f.file;
        DwgFileHeader header;
        auto result = dwg_read_ac21_page_map(context, header, f.metadata);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), END_OF_DATA);
    }
    {
        SCOPED_TRACE("a page beyond the end of the file decodes from zeros");
        MapFile f = pages_map_file(page_entries({{0x100, 1}}));
        // Bytes past the end of the file read as zeros, so the first entry decodes as (0, 0) and
        // the map ends at once. The call succeeds with no pages.
        f.metadata.words[7] = std::uint64_t{1} << 40;
        DwgReadContext context;
        context.bytes = f.file;
        DwgFileHeader header;
        ASSERT_TRUE(dwg_read_ac21_page_map(context, header, f.metadata));
        EXPECT_TRUE(header.page_map.empty());
    }
    {
        SCOPED_TRACE("map sizes beyond the file's limit");
        MapFile f = pages_map_file(page_entries({{0x100, 1}}));
        // 100,000 times 1000 is exactly 100,000,000, which the page geometry still accepts. The
        // rejection therefore has to come from comparing the sizes with this small file.
        f.metadata.words[3] = 1000;
        f.metadata.words[10] = 100'000;
        f.metadata.words[11] = 100'000;
        DwgReadContext context;
        context.bytes = f.file;
        DwgFileHeader header;
        auto result = dwg_read_ac21_page_map(context, header, f.metadata);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ReadErrorKind::InvalidFileFormat);
    }
}

// Sections map data: one entry per (name bytes, stated page count, page entries present).
Bytes section_entry(const Bytes& name, std::int64_t name_length, std::uint64_t page_count,
                    std::size_t pages_present) {
    Bytes out(64, 0);
    put_le64(out, 0x00, 0x40);
    put_le64(out, 0x20, static_cast<std::uint64_t>(name_length));
    put_le64(out, 0x30, 4);
    put_le64(out, 0x38, page_count);
    out.insert(out.end(), name.begin(), name.end());
    for (std::size_t p = 0; p < pages_present; ++p) {
        Bytes entry(56, 0);
        // Pages are numbered from 10, with a decompressed size of 0x20 and a compressed size of
        // 0x18. The log line checked in the sections map test shows these as 32 and 24.
        put_le64(entry, 0x10, 10 + p);
        put_le64(entry, 0x18, 0x20);
        put_le64(entry, 0x20, 0x18);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

// The caller supplies the file buffer so that it outlives this call, which matters if the context
// only refers to the bytes. The buffer is overwritten on each use.
Result<DwgFileHeader> read_sections_map(const Bytes& data, DwgReadContext& context, Bytes& file) {
    file.assign(0x480, 0);
    const Bytes page = ac21_system_page(data);
    file.insert(file.end(), page.begin(), page.end());
    context.bytes = file;
    DwgFileHeader header;
    // The sections map is found by page id and not by a direct offset, so page 7 must be
    // registered here to match word 24. Its offset 0 means file position 0x480.
    header.page_map[7] = DwgPageRecord{0, page.size()};
    DwgAc21Metadata metadata;
    metadata.words[22] = data.size();
    metadata.words[25] = data.size();
    metadata.words[27] = 1;
    metadata.words[24] = 7;
    auto result = dwg_read_ac21_section_map(context, header, metadata);
    if (!result) return std::move(result).error();
    return header;
}

TEST(SectionAc21, SectionsMap) {
    // "AB" in UTF-16LE with its terminator, six bytes in all; the reader must drop the terminator
    // from the name.
    const Bytes ab = {0x41, 0x00, 0x42, 0x00, 0x00, 0x00};
    Bytes data = section_entry(ab, 6, 1, 1);
    const Bytes unnamed = section_entry({}, 0, 1, 1);
    data.insert(data.end(), unnamed.begin(), unnamed.end());
    // States five pages but supplies two, and stands last so that the data ends inside its page
    // list. The section is kept with the two pages read, while page_count still reports the stated
    // five.
    const Bytes short_pages = section_entry(ab, 6, 5, 2);
    data.insert(data.end(), short_pages.begin(), short_pages.end());
    DwgReadContext context;
    Bytes file;
    auto header = read_sections_map(data, context, file);
    ASSERT_TRUE(header);
    ASSERT_EQ(header->sections.size(), 2u);
    EXPECT_EQ(header->sections[0].name, "AB");
    EXPECT_EQ(header->sections[0].compression, 4u);
    ASSERT_EQ(header->sections[0].pages.size(), 1u);
    EXPECT_EQ(header->sections[0].pages[0].page_number, 10);
    EXPECT_EQ(header->sections[1].page_count, 5u);
    EXPECT_EQ(header->sections[1].pages.size(), 2u);
    // The unnamed entry's page is logged but the entry is not kept.
    EXPECT_TRUE(
        has_note(context.notifications, NOTIFICATION_INFO,
                 "  Section '' page 10: CRC=0x0000000000000000, Checksum=0x0000000000000000, CompSize=24, "
                 "DecompSize=32"));
    EXPECT_TRUE(has_note(context.notifications, NOTIFICATION_INFO,
                         "AC21: Read 2 section descriptors from section map"));

    // A name running past the end stops the map quietly.
    Bytes truncated = section_entry(ab, 6, 0, 0);
    // Claims a 1000-byte name with no bytes behind it. The complete entry before it must survive.
    const Bytes cut = section_entry({}, 1000, 0, 0);
    truncated.insert(truncated.end(), cut.begin(), cut.end());
    auto quiet = read_sections_map(truncated, context, file);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->sections.size(), 1u);

    // The sections map page must be in the page map.
    DwgReadContext empty_context;
    DwgFileHeader no_pages;
    DwgAc21Metadata metadata;
    // Only the low 32 bits are used as the page id, hence 9 in the message. The context has no
    // bytes, so the lookup has to fail before any page is read.
    metadata.words[24] = 0xFFFFFFFF00000009;
    auto missing = dwg_read_ac21_section_map(empty_context, no_pages, metadata);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              ReadError::invalid_file_format("Section map page ID 9 not found in page records"));
}

Result<DwgFileHeader> read_header(const Bytes& file, DwgReadContext& context) {
    context.bytes = file;
    // Starts just past the six characters of the "AC1021" version tag, where the header reader
    // expects the cursor.
    context.cursor = 6;
    DwgFileHeader header;
    if (auto result = dwg_read_ac21_file_header(context, header); !result) return std::move(result).error();
    return header;
}

TEST(SectionAc21, ExtractsSectionsOfWholeFiles) {
    // The sections cover three shapes: 0x2100 bytes over 0x1000-byte pages, which takes three
    // pages with a short last one, a small section that fits in one page, and one with no data.
    const std::vector<DwgTestSection> sections = {
        {"AcDb:Header", patterned_bytes(0x2100, 13, 5), true, 0x1000},
        {"AcDb:Classes", patterned_bytes(77, 13, 9), false, 0x7400},
        {"AcDb:Empty", {}, true, 0x7400},
    };
    for (bool compress_metadata : {false, true}) {
        SCOPED_TRACE(compress_metadata ? "compressed metadata" : "stored metadata");
        const Bytes file = build_ac21_file({"AC1021"}, sections, compress_metadata);
        DwgReadContext context;
        auto header = read_header(file, context);
        ASSERT_TRUE(header) << display_read_error(header.error());
        EXPECT_FALSE(header->ac18_layout);
        ASSERT_TRUE(header->ac21_metadata);
        // The empty section is listed too, and extracting it must give zero bytes and not a "not
        // found" error.
        EXPECT_EQ(header->sections.size(), 3u);
        for (const auto& section : sections) {
            SCOPED_TRACE(section.name);
            auto bytes = dwg_extract_section(context, section.name, *header);
            ASSERT_TRUE(bytes) << display_read_error(bytes.error());
            EXPECT_EQ(Bytes(bytes->begin(), bytes->end()), section.data);
        }
        auto missing = dwg_extract_section(context, "AcDb:Template", *header);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error(), ReadError::parse("Section 'AcDb:Template' not found in file"));
    }
}

TEST(SectionAc21, UnreadablePagesBecomeHoles) {
    // 0x3000 bytes at 0x1000 per page give exactly three full pages, so a hole covers one whole
    // page and its neighbours can be checked for damage.
    const Bytes data = patterned_bytes(0x3000, 13, 3);
    const Bytes file = build_ac21_file({"AC1021"}, {{"AcDb:Header", data, true, 0x1000}});
    struct Case {
        const char* name;
        bool failsafe;
        // Alters the parsed header after it is read and before extraction, leaving the file bytes
        // intact. Being a plain function pointer, it accepts only lambdas without captures.
        void (*damage)(DwgFileHeader&);
        std::string failure;
        int page = 2;  // the page that becomes a hole
    };
    // Pages are numbered from 1, so pages[1] is page 2. A compressed size of 50,000,000 needs
    // 199,204 blocks of 251, or 50,797,020 bytes at 255 each, which passes the geometry limit but
    // not the file size. Page 3 starts at 0x2000, leaving 4096 bytes in the section.
    const std::vector<Case> cases = {
        {"page missing, fail-safe", true, [](DwgFileHeader& h) { h.page_map.erase(2); },
         "page 2 not found in page map"},
        {"page missing, normal read", false, [](DwgFileHeader& h) { h.page_map.erase(2); },
         "page 2 not found in page map"},
        {"compressed size 2^40", false,
         [](DwgFileHeader& h) { h.sections[0].pages[1].compressed_size = std::uint64_t{1} << 40; },
         "Invalid file format: Invalid page buffer size: 0 (compressed=1099511627776, factor=1, aligned=0)"},
        {"compressed size larger than the file", false,
         [](DwgFileHeader& h) { h.sections[0].pages[1].compressed_size = 50'000'000; },
         "page 2 occupies 50797020 bytes, more than the file's " + std::to_string(file.size())},
        {"decompressed size beyond the section", false,
         [](DwgFileHeader& h) { h.sections[0].pages[2].decompressed_size = std::uint64_t{1} << 40; },
         "page 3 decompressed size 1099511627776 exceeds the 4096 bytes left in the section", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DwgReadContext context;
        // Both settings expect the same result: a damaged page is skipped and reported even when
        // fail-safe reading is off.
        context.failsafe = c.failsafe;
        auto header = read_header(file, context);
        ASSERT_TRUE(header);
        c.damage(*header);
        auto bytes = dwg_extract_section(context, "AcDb:Header", *header);
        ASSERT_TRUE(bytes);
        Bytes expected = data;
        // The hole keeps its place and length as zeros, so data after it does not shift. For page
        // 2 that is 0x1000 up to 0x2000.
        std::fill(expected.begin() + 0x1000 * (c.page - 1), expected.begin() + 0x1000 * c.page, 0);
        EXPECT_EQ(Bytes(bytes->begin(), bytes->end()), expected);
        EXPECT_TRUE(has_note(context.notifications, NOTIFICATION_FAILURE,
                             "Failsafe: skipped corrupt page " + std::to_string(c.page) +
                                 " in section 'AcDb:Header': " + c.failure));
        EXPECT_TRUE(has_note(context.notifications, NOTIFICATION_INFO,
                             "Failsafe: 1 of 3 pages skipped in section 'AcDb:Header'"));
    }
}

TEST(SectionAc21, HeaderStepFailures) {
    const Bytes good = build_ac21_file({"AC1021"}, {{"AcDb:Header", patterned_bytes(100, 13), true, 0x7400}});
    struct Case {
        const char* name;
        // Since 0 means no change, the minimum value plus one stands for writing a real 0.
        std::int32_t compr_len;  // 0: keep
        std::size_t length;      // 0: keep
        std::string error;       // expected display text; empty means success
    };
    // The header needs 0x480 bytes, so 0x47F is one short. A negative ComprLen gives the number of
    // metadata bytes to copy unchanged: -16 fills two 64-bit words and leaves the map sizes zero,
    // which the page geometry then rejects. The most negative value has no positive counterpart in
    // 32 bits, and must still copy the full 0x110 bytes and succeed.
    const std::vector<Case> cases = {
        {"0x47F bytes", 0, 0x47F, "IO error: failed to fill whole buffer"},
        {"ComprLen 0 leaves the metadata zero", std::numeric_limits<std::int32_t>::min() + 1, 0,
         "Invalid file format: Invalid page buffer size: 0 (compressed=0, factor=0, aligned=0)"},
        {"ComprLen -16 keeps two words", -16, 0,
         "Invalid file format: Invalid page buffer size: 0 (compressed=0, factor=0, aligned=0)"},
        {"ComprLen 1000 runs into the end of the header", 1000, 0, "?"},
        {"most negative ComprLen copies 0x110 bytes", std::numeric_limits<std::int32_t>::min(), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        if (c.length) file.resize(c.length);
        if (c.compr_len) {
            // The field lies inside interleaved, encoded data, so it cannot be patched in place.
            // Three blocks of 255 bytes at 0x80 are decoded to three of 239, which is 717 bytes,
            // then changed and encoded again.
            Bytes data(717, 0);
            dwg_ac21_deinterleave(std::span<const std::uint8_t>(file).subspan(0x80, 765), data, 3, 239);
            const std::int32_t value =
                c.compr_len == std::numeric_limits<std::int32_t>::min() + 1 ? 0 : c.compr_len;
            put_le32(data, 0x18, static_cast<std::uint32_t>(value));
            const Bytes encoded = ac21_encoded_header(data);
            std::copy(encoded.begin(), encoded.end(), file.begin() + 0x80);
        }
        DwgReadContext context;
        auto header = read_header(file, context);
        // A length of 1000 exceeds the 717 decoded bytes. The result is left open, so this case
        // checks only that the call returns.
        if (c.error == "?") continue;  // any outcome, as long as it is bounded and clean
        if (c.error.empty()) {
            EXPECT_TRUE(header);
        } else {
            ASSERT_FALSE(header);
            EXPECT_EQ(display_read_error(header.error()), c.error);
        }
    }
}

}  // namespace
}  // namespace cad
