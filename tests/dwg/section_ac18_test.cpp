/*
 * Checks how AC1018 files are read from bytes in memory, from the masked headers through the page
 * map and the section map to the extracted section data. Builders make a whole file or a single
 * system page, a test patches chosen fields, and the readers run on a DwgReadContext whose cursor
 * and notes are checked along with the result. The readers share one DwgFileHeader: the page map
 * gives each page number an address, the section map lists each section's pages, and the
 * extraction needs both filled in. Page addresses in the file count from 0x100, behind the two
 * headers.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/dwg/section_reader.h"
#include "tests/dwg/section_test_support.h"
#include "tests/support/dwg_container_builder.h"

namespace cad {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace cad::test;

DwgReadContext context_of(const Bytes& bytes) {
    DwgReadContext context;
    context.bytes = bytes;
    return context;
}

TEST(SectionAc18, MaskSequenceStartsWithTheFormatsBytes) {
    // Over zero bytes the XOR mask shows itself. Applying it a second time gives the zeros back,
    // so one function serves for masking and unmasking.
    Bytes block(0x6C, 0);
    dwg_unmask_r2004_header(block);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 8),
              (Bytes{0x29, 0x23, 0xBE, 0x84, 0xE1, 0x6C, 0xD6, 0xAE}));
    dwg_unmask_r2004_header(block);
    EXPECT_EQ(block, Bytes(0x6C, 0));
}

TEST(SectionAc18, FixedHeaderFields) {
    DwgTestHeader fields;
    fields.maintenance_version = 0x19;
    fields.preview_address = 0x1C0;
    fields.code_page = 44;
    Bytes file = ac18_fixed_header(fields);
    put_le32(file, 0x18, 0xAABBCCDD);
    put_le32(file, 0x20, 0x1234);
    put_le32(file, 0x24, 0x5678);
    auto context = context_of(file);
    DwgFileHeader header;
    ASSERT_TRUE(dwg_read_r2004_file_header(context, header));
    EXPECT_EQ(context.cursor, 0x80u);
    EXPECT_EQ(header.maintenance_version, 0x19);
    EXPECT_EQ(header.preview_address, 0x1C0);
    EXPECT_EQ(header.code_page, 44);
    EXPECT_EQ(header.application_version, 0x1F);
    EXPECT_EQ(header.security_flags, 0xAABBCCDDu);
    EXPECT_EQ(header.summary_info_address, 0x1234u);
    EXPECT_EQ(header.vba_project_address, 0x5678u);
    // One byte short of 0x80: the read fails, and the cursor is expected at the end of the data,
    // not back at the start.
    file.resize(0x7F);
    auto short_context = context_of(file);
    auto failed = dwg_read_r2004_file_header(short_context, header);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), END_OF_DATA);
    EXPECT_EQ(short_context.cursor, 0x7Fu);
}

TEST(SectionAc18, InnerHeaderBoundsAndIdentifier) {
    struct Case {
        const char* name;
        std::size_t length;
        int patch_byte;  // index of the unmasked identifier byte to change, or -1
        bool identifier_error;
    };
    // The inner header takes 0x6C bytes from 0x80 and so ends at 0xEC; 0xEB is one byte too few.
    // No case succeeds, since even a good inner header here points to a page map at 0x140, past
    // the end.
    const Case cases[] = {
        {"0xEB bytes", 0xEB, -1, false},
        {"0xEC bytes passes the inner header", 0xEC, -1, false},
        {"twelfth identifier byte not zero", 0xEC, 11, true},
        {"first identifier byte changed", 0xEC, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = ac18_fixed_header({});
        Bytes inner = ac18_inner_header(0x40, 2);
        // The bytes are masked by XOR, so flipping a bit here flips the same bit of the identifier
        // once it is unmasked.
        if (c.patch_byte >= 0) inner[static_cast<std::size_t>(c.patch_byte)] ^= 0x01;
        file.insert(file.end(), inner.begin(), inner.end());
        file.resize(c.length, 0);
        auto context = context_of(file);
        DwgFileHeader header;
        auto result = dwg_read_ac18_inner_header(context, header);
        ASSERT_FALSE(result);
        if (c.identifier_error) {
            EXPECT_EQ(result.error(),
                      ReadError::invalid_file_format("Invalid AC18 inner file header identifier"));
        } else {
            // Either the block itself or (for 0xEC bytes) the page map beyond the end is missing.
            EXPECT_EQ(result.error(), END_OF_DATA);
            // The layout flag and the note tell how far the read got, as both lengths end in the
            // same error. The builder was given 0x40 and the note says 0x140, because the stored
            // address counts from 0x100.
            EXPECT_EQ(header.ac18_layout, c.length == 0xEC);
            EXPECT_EQ(has_note(context.notifications, NOTIFICATION_INFO,
                               "AC18 inner header: page_map_address=0x140, section_map_id=2"),
                      c.length == 0xEC);
        }
    }
}

// A file whose page map system page (stored) holds `data`, at 0x100.
Bytes page_map_file(const Bytes& data, bool compressed = false) {
    Bytes file(0x100, 0);
    const Bytes page = ac18_system_page(data, compressed);
    file.insert(file.end(), page.begin(), page.end());
    return file;
}

Bytes entries(std::initializer_list<std::pair<std::int32_t, std::int32_t>> list) {
    Bytes out;
    // The casts keep a negative number's bit pattern, so -3 is stored as FD FF FF FF.
    for (auto [number, size] : list) {
        append_le32(out, static_cast<std::uint32_t>(number));
        append_le32(out, static_cast<std::uint32_t>(size));
    }
    return out;
}

// The map stores numbers and sizes but no addresses: a page's address is 0x100 plus the positive
// sizes before it. In the first case page 7 has size 0 and is dropped, -3 is not kept but its
// 0x100 bytes move the address on, and page 5 lands at 0x200. A negative size does not move the
// address back, so the page 2 that follows one stays at 0x100.
TEST(SectionAc18, PageMapRunningAddress) {
    struct Case {
        const char* name;
        Bytes data;
        std::vector<std::pair<std::int32_t, DwgPageRecord>> expected;
    };
    Bytes twelve = entries({{4, 0x10}});
    // Twelve bytes in all: one whole entry of 8, then a page number with no size after it.
    twelve.insert(twelve.end(), {1, 0, 0, 0});
    const std::vector<Case> cases = {
        {"non-positive numbers and sizes",
         entries({{7, 0}, {-3, 0x100}, {5, 0x7400}}),
         {{5, {0x200, 0x7400}}}},
        {"last record wins", entries({{2, 0x10}, {2, 0x20}}), {{2, {0x110, 0x20}}}},
        {"partial entry ignored", twelve, {{4, {0x100, 0x10}}}},
        {"negative size skipped", entries({{1, -5}, {2, 0x40}}), {{2, {0x100, 0x40}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool compressed : {false, true}) {
            const Bytes file = page_map_file(c.data, compressed);
            auto context = context_of(file);
            DwgFileHeader header;
            ASSERT_TRUE(dwg_read_ac18_page_map(context, header, 0x100));
            ASSERT_EQ(header.page_map.size(), c.expected.size());
            for (const auto& [number, record] : c.expected) {
                // This check must come before the lookups, since operator[] would add a missing
                // page with default values.
                ASSERT_TRUE(header.page_map.count(number));
                EXPECT_EQ(header.page_map[number].offset, record.offset);
                EXPECT_EQ(header.page_map[number].size, record.size);
            }
            // The note counts the pages kept, not the entries read: one for the three entries of
            // the first case.
            EXPECT_TRUE(
                has_note(context.notifications, NOTIFICATION_INFO,
                         "AC18: Read " + std::to_string(c.expected.size()) + " page records from page map"));
        }
    }
}

TEST(SectionAc18, SystemPageSizes) {
    struct Case {
        const char* name;
        std::uint32_t compressed_size;
        std::int32_t decompressed_size;
        std::uint32_t type;
        std::optional<ReadError> error;
    };
    // The size check refuses 0 and 10,000,001 but lets 10,000,000 through, which then fails
    // because the file ends first. The decompressed size is limited too, yet a stored page of 8
    // bytes that claims 1000 is read, since nothing in it is decompressed.
    const std::vector<Case> cases = {
        {"zero", 0, 8, 1, ReadError::invalid_file_format("Invalid AC18 page map compressed size: 0")},
        {"ten million and one", 10'000'001, 8, 1,
         ReadError::invalid_file_format("Invalid AC18 page map compressed size: 10000001")},
        {"ten million passes the check", 10'000'000, 8, 1, END_OF_DATA},
        {"decompressed size -1", 8, -1, 2,
         ReadError::invalid_file_format("Invalid AC18 page map decompressed size: -1")},
        {"decompressed size beyond the file's limit", 8, 0x7FFFFFFF, 2,
         ReadError::invalid_file_format("Invalid AC18 page map decompressed size: 2147483647")},
        {"stored page with another decompressed size", 8, 1000, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file(0x100, 0);
        Bytes page(20, 0);
        // The 20-byte page header is written by hand so that its sizes can disagree with the data
        // behind it. Type 1 marks a stored page and 2 a compressed one.
        put_le32(page, 4, static_cast<std::uint32_t>(c.decompressed_size));
        put_le32(page, 8, c.compressed_size);
        put_le32(page, 12, c.type);
        const Bytes data = entries({{1, 0x20}});
        page.insert(page.end(), data.begin(), data.end());
        file.insert(file.end(), page.begin(), page.end());
        auto context = context_of(file);
        DwgFileHeader header;
        auto result = dwg_read_ac18_page_map(context, header, 0x100);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(header.page_map.size(), 1u);
        }
    }
}

// Section map data: count, 16 bytes, then descriptors (name, pages as (number, size, start)).
struct TestDescriptor {
    std::string name;
    std::uint64_t data_size = 0;
    std::int32_t max_page_size = 0x7400;
    std::int32_t compressed = 2;
    std::vector<std::tuple<std::int32_t, std::int32_t, std::uint64_t>> pages;
};

// The count is separate from the list, so that a map can claim more descriptors than it holds, or
// a negative number of them.
Bytes section_map_data(std::int32_t count, const std::vector<TestDescriptor>& descriptors) {
    Bytes out(20, 0);
    put_le32(out, 0, static_cast<std::uint32_t>(count));
    for (const auto& d : descriptors) {
        Bytes fixed(96, 0);
        put_le64(fixed, 0, d.data_size);
        put_le32(fixed, 8, static_cast<std::uint32_t>(d.pages.size()));
        put_le32(fixed, 12, static_cast<std::uint32_t>(d.max_page_size));
        put_le32(fixed, 0x14, static_cast<std::uint32_t>(d.compressed));
        // The name has the 64 bytes from 0x20 to the end of the 96-byte fixed part. A shorter one
        // is followed by zeros, and a longer one must not be passed.
        std::copy(d.name.begin(), d.name.end(), fixed.begin() + 0x20);
        out.insert(out.end(), fixed.begin(), fixed.end());
        for (auto [number, size, start] : d.pages) {
            append_le32(out, static_cast<std::uint32_t>(number));
            append_le32(out, static_cast<std::uint32_t>(size));
            append_le64(out, start);
        }
    }
    return out;
}

Result<DwgFileHeader> read_section_map(const Bytes& data, std::uint32_t page = 9) {
    Bytes file(0x100, 0);
    const Bytes system_page = ac18_system_page(data, true);
    file.insert(file.end(), system_page.begin(), system_page.end());
    auto context = context_of(file);
    DwgFileHeader header;
    // Page 9 is registered by hand, so no page map is read here; another value of `page` is
    // missing from the map.
    header.page_map[9] = DwgPageRecord{0x100, system_page.size()};
    auto result = dwg_read_ac18_section_map(context, header, page);
    if (!result) return std::move(result).error();
    return header;
}

TEST(SectionAc18, SectionMapDescriptors) {
    const TestDescriptor header_section{"AcDb:Header", 0x80, 0x7400, 2, {{3, 0x40, 0}, {4, 0x20, 0x7400}}};
    const TestDescriptor unnamed{"", 0x10, 0x7400, 2, {{5, 0x10, 0}}};
    const TestDescriptor classes{"AcDb:Classes", 0x10, -1, 1, {}};
    auto read = read_section_map(section_map_data(3, {header_section, unnamed, classes}));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->sections.size(), 2u);
    const auto& first = read->sections[0];
    EXPECT_EQ(first.name, "AcDb:Header");
    EXPECT_EQ(first.data_size, 0x80u);
    EXPECT_EQ(first.page_count, 2u);
    ASSERT_EQ(first.pages.size(), 2u);
    EXPECT_EQ(first.pages[1].page_number, 4);
    EXPECT_EQ(first.pages[1].compressed_size, 0x20u);
    EXPECT_EQ(first.pages[1].data_offset, 0x7400u);
    // A page entry holds no decompressed size of its own. The section's maximum page size is
    // taken, even though the whole section has 0x80 bytes.
    EXPECT_EQ(first.pages[1].decompressed_size, 0x7400u);
    EXPECT_EQ(first.compression, 2u);
    // The descriptor after the unnamed one is read after its page entries.
    EXPECT_EQ(read->sections[1].name, "AcDb:Classes");
    // The stored -1 is sign-extended to 64 bits and accepted at this stage; the extraction refuses
    // it, as HostileDescriptorSizes expects.
    EXPECT_EQ(read->sections[1].max_page_size, ~std::uint64_t{0});
    EXPECT_EQ(read->sections[1].compression, 1u);
}

TEST(SectionAc18, SectionMapFailures) {
    const TestDescriptor one{"A", 1, 0x7400, 2, {{3, 1, 0}}};
    struct Case {
        const char* name;
        Bytes data;
        std::uint32_t page;
        ReadError error;
    };
    // The lost byte is the last of the page's 8-byte start, so the descriptor's fixed part is
    // whole and its page entry is not.
    Bytes cut_pages = section_map_data(1, {one});
    cut_pages.resize(cut_pages.size() - 1);
    const std::vector<Case> cases = {
        {"count 3, two descriptors", section_map_data(3, {one, one}), 9, END_OF_DATA},
        {"page entries cut", cut_pages, 9, END_OF_DATA},
        {"data shorter than 20 bytes", Bytes(19, 0), 9, END_OF_DATA},
        {"page missing from the page map", section_map_data(0, {}), 8,
         ReadError::invalid_file_format("AC18 section map page 8 not found in page records")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_section_map(c.data, c.page);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.error);
    }
    // A negative count reads nothing.
    auto none = read_section_map(section_map_data(-1, {one}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->sections.empty());
}

// Runs the readers in the order they depend on: reading the inner header also loads the page map
// and the section map, which fill `header` for the extraction. Pass out_context to look at the
// notes afterwards; its bytes and cursor are set here.
Result<std::vector<std::uint8_t>> extract_section(const Bytes& file, std::string_view name,
                                                  DwgReadContext* out_context = nullptr) {
    DwgReadContext local = context_of(file);
    DwgReadContext& context = out_context ? *out_context : local;
    context.bytes = file;
    context.cursor = 0;
    DwgFileHeader header;
    if (auto fixed = dwg_read_r2004_file_header(context, header); !fixed) return std::move(fixed).error();
    if (auto inner = dwg_read_ac18_inner_header(context, header); !inner) return std::move(inner).error();
    // Blocks of the section's size are written and given back first, so that its buffer is likely
    // to reuse memory holding other bytes than zeros: bytes the extraction leaves unwritten show.
    for (const DwgSectionDescriptor& descriptor : header.sections) {
        // Sections over 1 MiB are left out, since the data size comes from the file and one case
        // claims 2^63 bytes.
        if (descriptor.name != name || descriptor.data_size == 0 || descriptor.data_size > (1u << 20))
            continue;
        // These blocks are freed at the end of each loop pass, before the extraction allocates its
        // buffer.
        std::vector<Bytes> used;
        for (int i = 0; i < 16; ++i)
            used.emplace_back(static_cast<std::size_t>(descriptor.data_size), std::uint8_t{0xA5});
    }
    auto section = dwg_extract_section(context, name, header);
    if (!section) return std::move(section).error();
    return Bytes(section->begin(), section->end());
}

TEST(SectionAc18, ExtractsSectionsAcrossPages) {
    const Bytes big = patterned_bytes(0x9000, 7, 3);
    const Bytes small = patterned_bytes(100, 7, 9);
    // 0x9000 bytes in pages of 0x1000 take nine compressed pages, while the second section is
    // stored and fits in one. The empty section must be found and give no bytes, unlike a missing
    // one, which is an error.
    const std::vector<DwgTestSection> sections = {
        {"AcDb:Header", big, true, 0x1000},
        {"AcDb:Classes", small, false, 0x7400},
        {"AcDb:Empty", {}, true, 0x7400},
    };
    const Bytes file = build_ac18_file({}, sections);
    for (const auto& section : sections) {
        SCOPED_TRACE(section.name);
        auto bytes = extract_section(file, section.name);
        ASSERT_TRUE(bytes) << display_read_error(bytes.error());
        EXPECT_EQ(*bytes, section.data);
    }
    auto missing = extract_section(file, "AcDb:Template");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), ReadError::parse("Section 'AcDb:Template' not found in AC18 file"));
}

// One section of two compressed pages whose headers are patched after building.
struct PatchedFile {
    Bytes file;
    std::size_t first_page = 0x100;
    std::size_t second_page = 0;
};

// The page size is half the data, so `data` needs an even size to give two pages. The second page
// follows the first one's 32-byte header and encoded stream: for 64 bytes of data that stream
// takes 35, so the page starts at 0x100 + 32 + 35 = 0x143.
PatchedFile two_page_file(const Bytes& data) {
    PatchedFile out;
    out.file = build_ac18_file({}, {{"AcDb:Header", data, true, data.size() / 2}});
    const Bytes first_stream =
        ac18_literal_stream(std::span<const std::uint8_t>(data).first(data.size() / 2));
    out.second_page = 0x100 + 32 + first_stream.size();
    return out;
}

void patch_page(Bytes& file, std::size_t page_offset, std::optional<std::uint32_t> size,
                std::optional<std::uint64_t> start) {
    // The patched header words are masked with the page's own offset XOR a constant, so a value
    // must be masked for the place where it lies. At 0x100 the mask is 0x4164526B, and a size of 0
    // is stored as just that. An absent value leaves the built one alone; 0 is a value to write.
    const std::uint32_t mask = static_cast<std::uint32_t>(page_offset) ^ 0x4164536Bu;
    if (size) put_le32(file, page_offset + 8, *size ^ mask);
    if (start) {
        // The 64-bit start is two words under the same mask: 2^40 has a low word of 0 and a high
        // word of 0x100.
        put_le32(file, page_offset + 0x10, static_cast<std::uint32_t>(*start) ^ mask);
        put_le32(file, page_offset + 0x14, static_cast<std::uint32_t>(*start >> 32) ^ mask);
    }
}

TEST(SectionAc18, PagesBeyondOrAcrossTheDataSize) {
    const Bytes data = patterned_bytes(64, 7, 1);
    struct Case {
        const char* name;
        std::uint64_t second_start;
        Bytes expected;
        std::optional<std::uint64_t> first_start = std::nullopt;
    };
    // The first page fills 0..32; the second page's 32 bytes land where its start says.
    Bytes across(64, 0);
    std::copy(data.begin(), data.begin() + 32, across.begin());
    // Starting at 48, the second page has room for 16 of its 32 bytes before the section's 64 end.
    std::copy(data.begin() + 32, data.begin() + 32 + 16, across.begin() + 48);
    Bytes overlapping(64, 0);
    std::copy(data.begin(), data.begin() + 32, overlapping.begin());
    // The second page covers 8 to 39, so bytes 8 to 31 of the first are replaced and 40 to 63 stay
    // zero.
    std::copy(data.begin() + 32, data.end(), overlapping.begin() + 8);
    Bytes beyond = data;
    std::fill(beyond.begin() + 32, beyond.end(), 0);
    Bytes swapped(64, 0);
    std::copy(data.begin() + 32, data.end(), swapped.begin());
    std::copy(data.begin(), data.begin() + 32, swapped.begin() + 32);
    Bytes twice(64, 0);
    std::copy(data.begin() + 32, data.end(), twice.begin());
    const std::vector<Case> cases = {
        {"page across data_size is cut", 48, across},   {"page beyond data_size is dropped", 64, beyond},
        {"far beyond", std::uint64_t{1} << 40, beyond}, {"later page overwrites", 8, overlapping},
        {"pages in reverse order", 0, swapped, 32},     {"pages on one place: the later wins", 0, twice, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PatchedFile patched = two_page_file(data);
        patch_page(patched.file, patched.second_page, std::nullopt, c.second_start);
        if (c.first_start) patch_page(patched.file, patched.first_page, std::nullopt, *c.first_start);
        auto bytes = extract_section(patched.file, "AcDb:Header");
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, c.expected);
    }
}

// What no page writes reads as zero: the tail of a page that decodes short, the space before,
// between and after pages, and pages skipped as damaged.
TEST(SectionAc18, BytesNoPageWritesReadAsZero) {
    const Bytes data = patterned_bytes(64, 7, 1);
    struct Placed {
        std::size_t from;  // in `data`
        std::size_t count;
        std::size_t at;  // in the section
    };
    struct Case {
        const char* name;
        std::vector<Placed> written;
        // The patches come in the order first size, first start, second size, second start. An
        // absent one keeps the built value, while a size of 0 makes the page count as damaged.
        std::optional<std::uint32_t> first_size = std::nullopt;
        std::optional<std::uint64_t> first_start = std::nullopt;
        std::optional<std::uint32_t> second_size = std::nullopt;
        std::optional<std::uint64_t> second_start = std::nullopt;
    };
    // Each page is 35 stored bytes: a literal run of 32 after two bytes of length. A stored size of
    // 10 leaves 8 of them.
    const std::vector<Case> cases = {
        {"first page cut short", {{0, 8, 0}, {32, 32, 32}}, 10},
        {"second page cut short", {{0, 32, 0}, {32, 8, 32}}, std::nullopt, std::nullopt, 10},
        {"space before the first page", {{0, 32, 8}, {32, 24, 40}}, std::nullopt, 8, std::nullopt, 40},
        {"space between the pages", {{0, 32, 0}, {32, 16, 48}}, std::nullopt, std::nullopt, std::nullopt, 48},
        {"first page damaged", {{32, 32, 32}}, 0},
        {"second page damaged", {{0, 32, 0}}, std::nullopt, std::nullopt, 0},
        {"no page readable", {}, 0, std::nullopt, 0},
        {"overlapping pages, the later one short",
         {{0, 32, 0}, {32, 8, 8}},
         std::nullopt,
         std::nullopt,
         10,
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PatchedFile patched = two_page_file(data);
        patch_page(patched.file, patched.first_page, c.first_size, c.first_start);
        patch_page(patched.file, patched.second_page, c.second_size, c.second_start);
        Bytes expected(64, 0);
        // Copied in page order, so a later page overwrites an earlier one. A short page clears
        // nothing behind what it decodes: in the last case the second page fills 8 to 15, and the
        // first page's bytes from 16 to 31 remain.
        for (const Placed& p : c.written)
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(p.from), p.count,
                        expected.begin() + static_cast<std::ptrdiff_t>(p.at));
        auto bytes = extract_section(patched.file, "AcDb:Header");
        ASSERT_TRUE(bytes) << display_read_error(bytes.error());
        EXPECT_EQ(*bytes, expected);
    }
}

// Two bad page sizes with different outcomes: 0 costs that page alone, with a note and zeros in
// its place, while 9,000,000 runs past the end of the file and fails the whole extraction.
TEST(SectionAc18, PageFailures) {
    const Bytes data = patterned_bytes(64, 7, 1);
    {
        SCOPED_TRACE("invalid masked size: kind 3 note, zeros");
        PatchedFile patched = two_page_file(data);
        patch_page(patched.file, patched.second_page, 0, std::nullopt);
        DwgReadContext context;
        auto bytes = extract_section(patched.file, "AcDb:Header", &context);
        ASSERT_TRUE(bytes);
        Bytes expected = data;
        std::fill(expected.begin() + 32, expected.end(), 0);
        EXPECT_EQ(*bytes, expected);
        EXPECT_TRUE(has_note(context.notifications, NOTIFICATION_FAILURE,
                             "AC18: Invalid compressed size 0 for page 2 in section 'AcDb:Header'"));
    }
    {
        SCOPED_TRACE("page bytes past the end of the file");
        PatchedFile patched = two_page_file(data);
        patch_page(patched.file, patched.second_page, 9'000'000, std::nullopt);
        auto bytes = extract_section(patched.file, "AcDb:Header");
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error(), END_OF_DATA);
    }
}

TEST(SectionAc18, HostileDescriptorSizes) {
    struct Case {
        const char* name;
        std::uint64_t data_size;
        std::int32_t max_page_size;
        std::vector<std::tuple<std::int32_t, std::int32_t, std::uint64_t>> pages;
        std::string error;  // empty: success
    };
    // Page 77 is not among pages 1 and 2 of the page map built below. A section of 16 bytes with
    // no pages is no error and reads as 16 zeros.
    const std::vector<Case> cases = {
        {"data size 2^63", std::uint64_t{1} << 63, 0x7400, {}, "is beyond the limit"},
        {"max page size -1", 16, -1, {}, "page size -1 is outside"},
        {"page missing from the page map",
         16,
         0x7400,
         {{77, 8, 0}},
         "AC18 page 77 not found in page records"},
        {"no pages", 16, 0x7400, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file whose section map (page 1) describes the section; the page map lists page 1.
        const Bytes map = section_map_data(1, {{"S", c.data_size, c.max_page_size, 2, c.pages}});
        const Bytes map_page = ac18_system_page(map, true);
        Bytes file = ac18_fixed_header({});
        file.resize(0x100, 0);
        file.insert(file.end(), map_page.begin(), map_page.end());
        // The page map's address is known once the section map page is in place, so the inner
        // header that holds it is built last and copied into the room left at 0x80.
        const std::size_t page_map_at = file.size();
        // As the first entry, page 1 gets the address 0x100, where the section map page lies; an
        // entry of positive size before it would move it away from there.
        const Bytes page_map =
            ac18_system_page(entries({{1, static_cast<std::int32_t>(map_page.size())}, {2, 100}}), false);
        file.insert(file.end(), page_map.begin(), page_map.end());
        const Bytes inner = ac18_inner_header(page_map_at - 0x100, 1);
        std::copy(inner.begin(), inner.end(), file.begin() + 0x80);
        auto bytes = extract_section(file, "S");
        if (c.error.empty()) {
            ASSERT_TRUE(bytes);
            EXPECT_EQ(*bytes, Bytes(16, 0));
        } else {
            ASSERT_FALSE(bytes);
            EXPECT_EQ(bytes.error().kind, ReadErrorKind::Parse);
            EXPECT_NE(bytes.error().text.find(c.error), std::string::npos) << bytes.error().text;
        }
    }
}

}  // namespace
}  // namespace cad
