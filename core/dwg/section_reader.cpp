/*
 * Finds the named sections of a drawing and extracts them from three layouts: plain byte ranges
 * (AC15), masked pages with checksums (AC18) and Reed-Solomon coded pages (AC21). For the paged
 * layouts a header step runs first: the page map gives page numbers their offsets, and the section
 * map, itself found through the page map, lists the pages of each section. Extraction joins the
 * two, decodes pages in parallel and puts them together in one buffer. The read context carries
 * the file bytes, the cursor, the notifications and the damaged pages through these steps; a page
 * that fails its check is recorded there and still decoded.
 */
#include "core/dwg/section_reader.h"

#include <array>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "core/dwg/decompressor_ac18.h"
#include "core/dwg/decompressor_ac21.h"
#include "core/dwg/reed_solomon.h"
#include "core/platform/environment.h"
#include "core/platform/page_memory.h"
#include "core/platform/utf8.h"
#include "core/platform/work_pool.h"

namespace cad {

namespace {

constexpr std::uint64_t GIB = std::uint64_t{1} << 30;
// Largest stored size accepted for one AC18 page. A system page beyond it fails the read; a
// section's page beyond it is skipped with a notification.
constexpr std::uint32_t AC18_PAGE_LIMIT = 10'000'000;
// Offsets in the AC21 page map count from here, the end of the encoded header: 0x80 + 0x400 =
// 0x480.
constexpr std::uint64_t AC21_PAGE_BASE = 0x480;

// Joins surrogate pairs and drops an odd last byte. The units D83D DE00 give 0x10000 + (0x3D <<
// 10) + 0x200 = 0x1F600, one character of four UTF-8 bytes.
std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = dwg_le16(bytes, 2 * i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t low = dwg_le16(bytes, 2 * i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                platform::utf8_append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate without its partner becomes the replacement character. The unit after it is
        // not consumed, so it is read on its own in the next round.
        platform::utf8_append(out, (u >= 0xD800 && u <= 0xDFFF) ? platform::REPLACEMENT_CHARACTER : u);
    }
    return out;
}

void strip_trailing_nuls(std::string& text) {
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
}

// Takes `count` bytes at `offset`, failing with the end-of-data error like a cursor read.
Result<std::span<const std::uint8_t>> read_at(DwgReadContext& context, std::uint64_t offset,
                                              std::uint64_t count) {
    // An offset equal to the file size is let through: reading zero bytes there succeeds, and any
    // larger count fails in `dwg_read_bytes`. On failure the cursor is left at the end of the
    // file.
    if (offset > context.bytes.size()) {
        context.cursor = context.bytes.size();
        return dwg_end_of_data_error();
    }
    context.cursor = offset;
    return dwg_read_bytes(context, count);
}

std::string ms_text(const platform::Stopwatch& watch) {
    return platform::format_ms(watch.elapsed_ms());
}

}  // namespace

// The one error for data that ends too soon, used for reads past the file's end and for map tables
// cut off in the middle of an entry alike.
ReadError dwg_end_of_data_error() {
    return ReadError::io(0, "failed to fill whole buffer");
}

// Returns a view into the file bytes, not a copy, and moves the cursor past it. A failed read
// hands out nothing of what was there and leaves the cursor at the end.
Result<std::span<const std::uint8_t>> dwg_read_bytes(DwgReadContext& context, std::uint64_t count) {
    const std::uint64_t length = context.bytes.size();
    // Comparing with the bytes left, instead of adding `count` to the cursor, keeps a huge count
    // from a damaged file from wrapping around and passing.
    if (context.cursor > length || count > length - context.cursor) {
        context.cursor = length;
        return dwg_end_of_data_error();
    }
    const auto at = static_cast<std::size_t>(context.cursor);
    context.cursor += count;
    return context.bytes.subspan(at, static_cast<std::size_t>(count));
}

// Bounds what a size field may make the reader allocate: 1024 times the file's length, at most 1
// GiB. A file of 10,000 bytes may ask for 10,240,000; from 1 MiB on the limit is the full GiB.
std::uint64_t dwg_buffer_limit(std::uint64_t file_length) {
    // The comparison comes first so that the multiplication cannot wrap for a very large length.
    const std::uint64_t scaled = file_length > GIB / 1024 ? GIB : file_length * 1024;
    return std::min(GIB, scaled);
}

// This and the two readers below do not check the range: the caller must know that the bytes from
// `at` on are present.
std::uint16_t dwg_le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t dwg_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Each byte is widened before its shift; as a plain int, a byte of 0x80 or more shifted by 24
    // would reach the sign bit and then spread into the upper half of a 64-bit value.
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) |
           (std::uint32_t{bytes[at + 2]} << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

std::uint64_t dwg_le64(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint64_t{dwg_le32(bytes, at)} | (std::uint64_t{dwg_le32(bytes, at + 4)} << 32);
}

// Writes 16 digits whatever the value, leading zeros included: 0x1F becomes 0x000000000000001F.
std::string dwg_hex16(std::uint64_t value) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out = "0x";
    for (int shift = 60; shift >= 0; shift -= 4)
        out.push_back(DIGITS[(value >> shift) & 0xF]);
    return out;
}

// --- AC18 layout -------------------------------------------------------------------------

Result<void> dwg_read_r2004_file_header(DwgReadContext& context, DwgFileHeader& header) {
    context.cursor = 0x06;
    // The read ends at 0x80 and leaves the cursor there. The AC1021 header step depends on it: its
    // next read takes the encoded header from the cursor without seeking.
    auto fixed = dwg_read_bytes(context, 0x80 - 0x06);
    if (!fixed) return std::move(fixed).error();
    // Offsets below are relative to 0x06.
    const auto& b = *fixed;
    header.maintenance_version = b[0x0B - 6];
    header.preview_address = static_cast<std::int32_t>(dwg_le32(b, 0x0D - 6));
    header.application_version = b[0x11 - 6];
    header.application_maintenance_version = b[0x12 - 6];
    header.code_page = dwg_le16(b, 0x13 - 6);
    header.security_flags = dwg_le32(b, 0x18 - 6);
    header.summary_info_address = dwg_le32(b, 0x20 - 6);
    header.vba_project_address = dwg_le32(b, 0x24 - 6);
    return {};
}

// XORs the block with a byte sequence made by a linear congruential generator that wraps at 32
// bits. The first state is 214013 + 2531011 = 2745024, whose bits 16 to 23 give the mask byte
// 0x29. XOR undoes itself, so a second call would mask the block again.
void dwg_unmask_r2004_header(std::span<std::uint8_t> block) {
    std::uint8_t mask[256];
    std::uint32_t state = 1;
    for (auto& byte : mask) {
        state = state * 214013u + 2531011u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] ^= mask[i % 256];
}

namespace {

// The data of a system page (page map or section map) whose 20-byte header is at `offset`.
Result<std::vector<std::uint8_t>> read_ac18_system_page(DwgReadContext& context, std::uint64_t offset,
                                                        const char* what) {
    auto page_header = read_at(context, offset, 20);
    if (!page_header) return std::move(page_header).error();
    const auto decompressed_size = static_cast<std::int32_t>(dwg_le32(*page_header, 0x04));
    const std::uint32_t compressed_size = dwg_le32(*page_header, 0x08);
    const std::uint32_t compression = dwg_le32(*page_header, 0x0C);
    // The size is checked before the read, so that an absurd value is reported as such rather than
    // as the end of the data.
    if (compressed_size == 0 || compressed_size > AC18_PAGE_LIMIT)
        return ReadError::invalid_file_format(std::string("Invalid AC18 ") + what +
                                              " compressed size: " + std::to_string(compressed_size));
    auto data = dwg_read_bytes(context, compressed_size);
    if (!data) return std::move(data).error();
    // Type 2 is the compressed form. With another type the stored bytes are the page's data, and
    // the stated decompressed size is not looked at.
    if (compression != 2) return std::vector<std::uint8_t>(data->begin(), data->end());
    // The sign is tested before the cast and the limit before the call, since the size is then
    // passed on as the amount of output to produce.
    if (decompressed_size < 0 ||
        static_cast<std::uint64_t>(decompressed_size) > dwg_buffer_limit(context.bytes.size()))
        return ReadError::invalid_file_format(std::string("Invalid AC18 ") + what +
                                              " decompressed size: " + std::to_string(decompressed_size));
    return dwg_decompress_ac18(*data, static_cast<std::size_t>(decompressed_size));
}

}  // namespace

Result<void> dwg_read_ac18_inner_header(DwgReadContext& context, DwgFileHeader& header) {
    auto stored = read_at(context, 0x80, 0x6C);
    if (!stored) return std::move(stored).error();
    std::uint8_t block[0x6C];
    // The file bytes are a read-only view, and unmasking works in place, so the block is copied
    // first.
    std::memcpy(block, stored->data(), sizeof block);
    dwg_unmask_r2004_header(block);
    static constexpr std::uint8_t IDENTIFIER[12] = {'A', 'c', 'F', 's', 's', 'F', 'c', 'A', 'J', 'M', 'B', 0};
    // The identifier is readable only after unmasking, so this comparison also tells that the
    // block was where it should be and was unmasked correctly.
    if (std::memcmp(block, IDENTIFIER, sizeof IDENTIFIER) != 0)
        return ReadError::invalid_file_format("Invalid AC18 inner file header identifier");
    const std::span<const std::uint8_t> view(block);
    // The stored address counts from 0x100, the same place from which the page map starts adding
    // up page sizes.
    const std::uint64_t page_map_address = dwg_le64(view, 0x54) + 0x100;
    const std::uint32_t section_map_page = dwg_le32(view, 0x5C);
    // `dwg_extract_section` chooses the AC18 procedure by this flag. It is set before the maps are
    // read, so it stays set even if one of them fails.
    header.ac18_layout = true;
    std::string note = "AC18 inner header: page_map_address=";
    append_hex(note, page_map_address);
    note += ", section_map_id=" + std::to_string(section_map_page);
    push_notification(context.notifications, NOTIFICATION_INFO, std::move(note));
    // The page map must be read first: the section map is known only by its page number, which is
    // looked up there.
    if (auto map = dwg_read_ac18_page_map(context, header, page_map_address); !map)
        return std::move(map).error();
    return dwg_read_ac18_section_map(context, header, section_map_page);
}

// An entry holds a page number and a size but no address: pages lie one after another from 0x100,
// and the running sum gives the address. If page 1 has 0x400 bytes and page 2 has 0x200, they
// start at 0x100 and 0x500, and the next page at 0x700.
Result<void> dwg_read_ac18_page_map(DwgReadContext& context, DwgFileHeader& header,
                                    std::uint64_t page_map_address) {
    auto data = read_ac18_system_page(context, page_map_address, "page map");
    if (!data) return std::move(data).error();
    std::uint64_t address = 0x100;
    const std::span<const std::uint8_t> view(*data);
    // Fewer than 8 bytes at the end are ignored. `at` advances only when 8 bytes were left, so the
    // subtraction cannot wrap.
    for (std::size_t at = 0; view.size() - at >= 8; at += 8) {
        const auto number = static_cast<std::int32_t>(dwg_le32(view, at));
        const auto size = static_cast<std::int32_t>(dwg_le32(view, at + 4));
        if (size <= 0) continue;
        // A number below 1 gets no record, but its size still counts: the pages after it would
        // otherwise get addresses that are too low. If a number occurs twice, the later entry
        // replaces the earlier.
        if (number >= 1) header.page_map[number] = DwgPageRecord{address, static_cast<std::uint64_t>(size)};
        address += static_cast<std::uint64_t>(size);
    }
    push_notification(context.notifications, NOTIFICATION_INFO,
                      "AC18: Read " + std::to_string(header.page_map.size()) + " page records from page map");
    return {};
}

Result<void> dwg_read_ac18_section_map(DwgReadContext& context, DwgFileHeader& header,
                                       std::uint32_t section_map_page) {
    const auto found = header.page_map.find(static_cast<std::int32_t>(section_map_page));
    if (found == header.page_map.end())
        return ReadError::invalid_file_format("AC18 section map page " + std::to_string(section_map_page) +
                                              " not found in page records");
    auto data = read_ac18_system_page(context, found->second.offset, "section map");
    if (!data) return std::move(data).error();
    const std::span<const std::uint8_t> view(*data);
    // The table starts with a 20-byte header, of which only the count is used; the first
    // descriptor follows at 0x14. A negative count gives no descriptors.
    if (view.size() < 20) return dwg_end_of_data_error();
    const auto count = static_cast<std::int32_t>(dwg_le32(view, 0));
    std::size_t at = 0x14;
    for (std::int32_t d = 0; d < count; ++d) {
        if (view.size() - at < 96) return dwg_end_of_data_error();
        DwgSectionDescriptor descriptor;
        descriptor.data_size = dwg_le64(view, at);
        const auto page_count = static_cast<std::int32_t>(dwg_le32(view, at + 0x08));
        descriptor.page_count = static_cast<std::uint64_t>(static_cast<std::int64_t>(page_count));
        // The field is a signed 32-bit number widened with its sign, so -1 becomes the largest
        // 64-bit value. The limit check in `extract_ac18` then refuses such a page size for a
        // compressed section.
        descriptor.max_page_size = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(static_cast<std::int32_t>(dwg_le32(view, at + 0x0C))));
        descriptor.compression = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(static_cast<std::int32_t>(dwg_le32(view, at + 0x14))));
        descriptor.encrypted = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(static_cast<std::int32_t>(dwg_le32(view, at + 0x1C))));
        const auto* name_bytes = reinterpret_cast<const char*>(view.data() + at + 0x20);
        // The name field has 64 bytes and may be filled without a closing NUL, so the search for
        // one stops at its end: 0x20 + 64 = 96, the length of the descriptor.
        const std::size_t name_length = strnlen(name_bytes, 64);
        descriptor.name = platform::utf8_sanitize(std::string_view(name_bytes, name_length));
        at += 96;
        if (page_count > 0) {
            const auto pages = static_cast<std::size_t>(page_count);
            // Dividing what is left by the 16 bytes of an entry tests the count without a product
            // that could wrap. It also bounds the reservation below by the data really present.
            if ((view.size() - at) / 16 < pages) return dwg_end_of_data_error();
            descriptor.pages.reserve(pages);
            for (std::size_t p = 0; p < pages; ++p, at += 16) {
                DwgSectionPage page;
                page.page_number = static_cast<std::int32_t>(dwg_le32(view, at));
                page.compressed_size = static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(static_cast<std::int32_t>(dwg_le32(view, at + 4))));
                // Kept for the record: `extract_ac18` places a page by the start in the page's own
                // header, not by this offset.
                page.data_offset = dwg_le64(view, at + 8);
                // The entries carry no decompressed size of their own, so each page is given the
                // section's page size.
                page.decompressed_size = descriptor.max_page_size;
                descriptor.pages.push_back(page);
            }
        }
        // A descriptor without a name cannot be asked for and is dropped. Its page entries were
        // walked all the same, so that `at` stands on the next descriptor.
        if (!descriptor.name.empty()) header.sections.push_back(std::move(descriptor));
    }
    push_notification(
        context.notifications, NOTIFICATION_INFO,
        "AC18: Read " + std::to_string(header.sections.size()) + " section descriptors from section map");
    return {};
}

// --- AC21 layout -------------------------------------------------------------------------

Result<DwgAc21PageGeometry> dwg_ac21_page_geometry(std::uint64_t compressed_size, std::uint64_t factor,
                                                   std::uint64_t k) {
    const std::uint64_t aligned = static_cast<std::uint32_t>(compressed_size + 7) & ~std::uint64_t{7};
    // Tested by division before the product is used, because a wrapped product could look like an
    // ordinary size.
    const bool overflow = factor != 0 && aligned > std::numeric_limits<std::uint64_t>::max() / factor;
    const std::uint64_t total = aligned * factor;  // wraps only when `overflow`
    // A zero `k` has to be refused before it divides below. The fixed cap of 100,000,000 bytes
    // holds whatever the file's size; callers add a bound of their own that depends on the file.
    if (overflow || total == 0 || total > 100'000'000 || k == 0)
        return ReadError::invalid_file_format("Invalid page buffer size: " + std::to_string(total) +
                                              " (compressed=" + std::to_string(compressed_size) +
                                              ", factor=" + std::to_string(factor) +
                                              ", aligned=" + std::to_string(aligned) + ")");
    DwgAc21PageGeometry geometry;
    geometry.total = total;
    // Rounds up, since a partly filled block still occupies 255 bytes. A compressed size of 1000
    // with factor 3 and k = 239 gives a total of 3000, 13 blocks and 3315 page bytes.
    geometry.blocks = (total + k - 1) / k;
    geometry.page_bytes = geometry.blocks * 255;
    return geometry;
}

std::vector<std::uint8_t> dwg_decode_ac21_page(std::span<const std::uint8_t> page_bytes,
                                               const DwgAc21PageGeometry& geometry, std::uint64_t k,
                                               std::uint64_t compressed_size,
                                               std::uint64_t uncompressed_size) {
    const auto total = static_cast<std::size_t>(geometry.total);
    // The de-interleaved data, with 64 spare zero bytes for the decompressor.
    std::vector<std::uint8_t> data(total + 64, 0);
    // The source may be shorter than the geometry says; the missing bytes come out as zero because
    // the buffer starts zeroed.
    dwg_ac21_deinterleave(page_bytes, std::span<std::uint8_t>(data).first(total),
                          static_cast<std::size_t>(geometry.blocks), static_cast<std::size_t>(k));
    // Equal sizes mean that the page was stored without compression. The de-interleaved bytes are
    // then the result, cut to the stated size to drop the alignment and the spare bytes.
    if (compressed_size == uncompressed_size) {
        data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(compressed_size, total)));
        return data;
    }
    // The output has 64 spare bytes too and is cut back afterwards. What the decompressor does not
    // write stays zero. The size is allocated as given, so the caller must have bounded it: system
    // pages by the buffer limit, section pages by the room left in the section.
    std::vector<std::uint8_t> output(static_cast<std::size_t>(uncompressed_size) + 64, 0);
    dwg_decompress_ac21(data, 0, static_cast<std::uint32_t>(compressed_size), output);
    output.resize(static_cast<std::size_t>(uncompressed_size));
    return output;
}

namespace {

// The file bytes of a page at `offset` (from 0x480), as many of `count` as the file holds; the
// rest reads as zero in the decoder. Moves the cursor past the bytes present.
std::span<const std::uint8_t> ac21_page_slice(DwgReadContext& context, std::uint64_t offset,
                                              std::uint64_t count) {
    const std::uint64_t length = context.bytes.size();
    // An offset so large that adding the base would wrap is treated as lying at the end of the
    // file, which yields an empty slice.
    const std::uint64_t start = offset > std::numeric_limits<std::uint64_t>::max() - AC21_PAGE_BASE
                                    ? length
                                    : AC21_PAGE_BASE + offset;
    // With nothing of the page in the file, the empty view is no error here: the decoder then
    // works on zeros.
    if (start >= length) {
        context.cursor = length;
        return {};
    }
    const std::uint64_t present = std::min(count, length - start);
    context.cursor = start + present;
    return context.bytes.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(present));
}

// Reads a system page as `dwg_read_ac21_page` does and checks its parity bytes: a page that
// fails them is still decoded, and its damage is told with `what` it is.
Result<std::vector<std::uint8_t>> read_ac21_system_page(DwgReadContext& context, std::uint64_t page_offset,
                                                        std::uint64_t compressed_size,
                                                        std::uint64_t uncompressed_size, std::uint64_t factor,
                                                        std::string_view what) {
    // 239 is the number of data bytes in a block of the system code: 255 less 16 parity bytes.
    auto geometry = dwg_ac21_page_geometry(compressed_size, factor, 239);
    if (!geometry) return std::move(geometry).error();
    const std::uint64_t limit = dwg_buffer_limit(context.bytes.size());
    // The geometry alone allows pages of up to 100,000,000 data bytes. This ties the size to the
    // file, so that a tiny file cannot cause a huge allocation.
    if (geometry->page_bytes > limit)
        return ReadError::invalid_file_format("Invalid page buffer size: " + std::to_string(geometry->total) +
                                              " (compressed=" + std::to_string(compressed_size) +
                                              ", factor=" + std::to_string(factor) +
                                              ", page bytes=" + std::to_string(geometry->page_bytes) +
                                              " beyond the file's limit of " + std::to_string(limit) + ")");
    // The uncompressed size matters only when the decompressor will run; with equal sizes the
    // result is bounded by the page's total.
    if (compressed_size != uncompressed_size && uncompressed_size > limit)
        return ReadError::invalid_file_format(
            "Invalid page decompressed size: " + std::to_string(uncompressed_size) + " (limit " +
            std::to_string(limit) + ")");
    const auto slice = ac21_page_slice(context, page_offset, geometry->page_bytes);
    if (dwg_ac21_blocks_failing_parity(slice, geometry->blocks, DwgAc21Code::System) != 0)
        context.damaged_pages.push_back(
            DwgDamagedPage{std::string(what), 0,
                           "AC1021 " + std::string(what) +
                               " fails its parity check: it is damaged and what it holds may be wrong",
                           true});
    return dwg_decode_ac21_page(slice, *geometry, 239, compressed_size, uncompressed_size);
}

}  // namespace

Result<std::vector<std::uint8_t>> dwg_read_ac21_page(DwgReadContext& context, std::uint64_t page_offset,
                                                     std::uint64_t compressed_size,
                                                     std::uint64_t uncompressed_size, std::uint64_t factor) {
    // The caller gives no role for the page, so a damage report names it by its offset.
    return read_ac21_system_page(context, page_offset, compressed_size, uncompressed_size, factor,
                                 "system page at " + std::to_string(page_offset));
}

// Like the AC18 page map, the table gives sizes and no addresses, and the running sum becomes the
// offset. Pages of 0x400 and 0x800 bytes get the offsets 0 and 0x400, which `ac21_page_slice`
// turns into the file positions 0x480 and 0x880.
Result<void> dwg_read_ac21_page_map(DwgReadContext& context, DwgFileHeader& header,
                                    const DwgAc21Metadata& metadata) {
    auto data = read_ac21_system_page(
        context, metadata.pages_map_offset(), metadata.pages_map_size_compressed(),
        metadata.pages_map_size_uncompressed(), metadata.pages_map_factor(), "pages map");
    if (!data) return std::move(data).error();
    const std::span<const std::uint8_t> view(*data);
    std::uint64_t offset = 0;
    for (std::size_t at = 0; at < view.size(); at += 16) {
        // A partial entry at the end is an error here, whereas the AC18 map ignores such a rest.
        if (view.size() - at < 16) return dwg_end_of_data_error();
        const std::uint64_t size = dwg_le64(view, at);
        const auto id = static_cast<std::int64_t>(dwg_le64(view, at + 8));
        // An entry of zeros closes the table; what follows it is not read.
        if (size == 0 && id == 0) break;
        // A negative id is filed under its magnitude, so -5 is found as page 5. Negating in
        // unsigned arithmetic keeps the most negative value defined. Its size is added to the
        // offset like any other.
        const std::uint64_t magnitude =
            id < 0 ? 0 - static_cast<std::uint64_t>(id) : static_cast<std::uint64_t>(id);
        const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        header.page_map[number] = DwgPageRecord{offset, size};
        offset += size;
    }
    push_notification(context.notifications, NOTIFICATION_INFO,
                      "AC21: Read " + std::to_string(header.page_map.size()) + " page records from page map");
    return {};
}

Result<void> dwg_read_ac21_section_map(DwgReadContext& context, DwgFileHeader& header,
                                       const DwgAc21Metadata& metadata) {
    const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(metadata.sections_map_id()));
    const auto found = header.page_map.find(id);
    if (found == header.page_map.end())
        return ReadError::invalid_file_format("Section map page ID " + std::to_string(id) +
                                              " not found in page records");
    auto data = read_ac21_system_page(context, found->second.offset, metadata.sections_map_size_compressed(),
                                      metadata.sections_map_size_uncompressed(),
                                      metadata.sections_map_factor(), "sections map");
    if (!data) return std::move(data).error();
    const std::span<const std::uint8_t> view(*data);
    std::size_t at = 0;
    // Each descriptor has a fixed part of 64 bytes, then its name, then 56 bytes for each page. A
    // rest shorter than 64 bytes ends the list without an error.
    while (view.size() - at >= 64) {
        DwgSectionDescriptor descriptor;
        descriptor.data_size = dwg_le64(view, at);
        descriptor.max_page_size = dwg_le64(view, at + 0x08);
        descriptor.encrypted = dwg_le64(view, at + 0x10);
        descriptor.hash_code = dwg_le64(view, at + 0x18);
        const auto name_length = static_cast<std::int64_t>(dwg_le64(view, at + 0x20));
        descriptor.compression = dwg_le64(view, at + 0x30);
        descriptor.page_count = dwg_le64(view, at + 0x38);
        at += 64;
        if (name_length >= 1) {
            // A name that runs past the data ends the list: the place of the next descriptor is no
            // longer known. The sections read before it are kept.
            if (static_cast<std::uint64_t>(name_length) > view.size() - at) break;
            const auto length = static_cast<std::size_t>(name_length);
            descriptor.name = utf16le_to_utf8(view.subspan(at, length));
            // The stored length may take in a terminating NUL. Left in place, it would make the
            // comparison by name in `find_descriptor` fail.
            strip_trailing_nuls(descriptor.name);
            at += length;
        }
        // Reserves for no more pages than the remaining bytes can hold, so a damaged count cannot
        // demand memory the data does not justify.
        descriptor.pages.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(descriptor.page_count, (view.size() - at) / 56)));
        // A page count larger than the data holds is not an error: the pages present are taken and
        // the loop stops at the last whole entry.
        for (std::uint64_t p = 0; p < descriptor.page_count && view.size() - at >= 56; ++p, at += 56) {
            DwgSectionPage page;
            page.data_offset = dwg_le64(view, at);
            page.size = dwg_le64(view, at + 0x08);
            page.page_number = static_cast<std::int64_t>(dwg_le64(view, at + 0x10));
            page.decompressed_size = dwg_le64(view, at + 0x18);
            page.compressed_size = dwg_le64(view, at + 0x20);
            page.checksum = dwg_le64(view, at + 0x28);
            page.crc = dwg_le64(view, at + 0x30);
            push_notification(context.notifications, NOTIFICATION_INFO,
                              "  Section '" + descriptor.name + "' page " + std::to_string(page.page_number) +
                                  ": CRC=" + dwg_hex16(page.crc) + ", Checksum=" + dwg_hex16(page.checksum) +
                                  ", CompSize=" + std::to_string(page.compressed_size) +
                                  ", DecompSize=" + std::to_string(page.decompressed_size));
            descriptor.pages.push_back(page);
        }
        // Nameless descriptors are dropped only here, after their page entries were passed over,
        // so that the next descriptor is read from the right place.
        if (name_length >= 1) header.sections.push_back(std::move(descriptor));
    }
    push_notification(
        context.notifications, NOTIFICATION_INFO,
        "AC21: Read " + std::to_string(header.sections.size()) + " section descriptors from section map");
    return {};
}

// --- Section extraction ------------------------------------------------------------------

std::size_t dwg_page_worker_count() {
    // Reports at least one worker even for a pool without threads, so that the chunk size derived
    // from it is not zero and the chunk loop moves forward.
    const std::size_t workers = platform::shared_work_pool().thread_count();
    return workers == 0 ? 1 : workers;
}

namespace {

// Twice as many pages as there are workers, so 8 workers give chunks of 16. `extract_ac21` holds
// the decoded pages of one chunk at a time, which limits the memory in use beside the section
// itself. The product saturates instead of wrapping.
std::size_t chunk_size() {
    const std::size_t workers = dwg_page_worker_count();
    return workers > std::numeric_limits<std::size_t>::max() / 2 ? std::numeric_limits<std::size_t>::max()
                                                                 : workers * 2;
}

void write_section_perf(bool perf, std::string_view name, const char* format,
                        const platform::Stopwatch& watch, std::size_t bytes,
                        std::optional<std::size_t> pages = std::nullopt) {
    if (!perf) return;
    std::string line = "[perf] dwg-section name=";
    line += name;
    line += " format=";
    line += format;
    line += " time=" + ms_text(watch) + "ms bytes=" + std::to_string(bytes);
    if (pages) line += " pages=" + std::to_string(*pages);
    platform::write_perf_line(line);
}

Result<DwgSectionBytes> extract_ac15(DwgReadContext& context, std::string_view name,
                                     const DwgFileHeader& header, bool perf,
                                     const platform::Stopwatch& watch) {
    const auto found = header.ac15_locators.find(std::string(name));
    if (found == header.ac15_locators.end())
        return ReadError::parse("Section '" + std::string(name) + "' not found in AC15 locator records");
    const DwgSectionLocator& locator = found->second;
    // The size is signed in the locator, so a negative one is turned away together with zero,
    // before the cast below could make it huge.
    if (locator.size <= 0) return ReadError::parse("Section '" + std::string(name) + "' has zero size");
    // A negative offset gets the same error and the same cursor position as a read beyond the
    // file's end.
    if (locator.offset < 0) {
        context.cursor = context.bytes.size();
        return dwg_end_of_data_error();
    }
    auto bytes = read_at(context, static_cast<std::uint64_t>(locator.offset),
                         static_cast<std::uint64_t>(locator.size));
    if (!bytes) return std::move(bytes).error();
    // The section owns its bytes, so it does not depend on the file's buffer staying alive.
    DwgSectionBytes out = dwg_section_bytes_of(*bytes);
    write_section_perf(perf, name, "ac15", watch, out.size());
    return out;
}

}  // namespace

// Two running sums in the manner of Adler-32, reduced modulo 65521. With seed 0 the bytes 1 and 2
// give low = 3 and high = 1 + 3 = 4, so 0x00040003. Passing one result as the seed of the next
// call continues the sum, as if both byte runs had been one.
std::uint32_t dwg_ac18_checksum(std::uint32_t seed, std::span<const std::uint8_t> bytes) {
    // Sums of at most 0x15B0 bytes stay within 32 bits before they are reduced.
    constexpr std::size_t RUN = 0x15B0;
    constexpr std::uint32_t MODULUS = 0xFFF1;
    std::uint32_t low = seed & 0xFFFF;
    std::uint32_t high = seed >> 16;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = at + std::min(RUN, bytes.size() - at);
        for (; at < end; ++at) {
            low += bytes[at];
            high += low;
        }
        low %= MODULUS;
        high %= MODULUS;
    }
    return (high << 16) | (low & 0xFFFF);
}

// The data is summed first and the header's sum goes on from that result, so word 6 covers both.
// `words` must be unmasked already.
bool dwg_ac18_page_checks(const std::array<std::uint32_t, 8>& words, std::span<const std::uint8_t> data) {
    const std::uint32_t data_sum = dwg_ac18_checksum(0, data);
    if (data_sum != words[7]) return false;
    std::array<std::uint8_t, 32> header{};
    // Lays the words out as the 32 header bytes, low byte first. Word 6 holds the sum being
    // checked and counts as zero in it.
    for (std::size_t k = 0; k < words.size(); ++k)
        for (std::size_t b = 0; b < 4; ++b)
            header[4 * k + b] = static_cast<std::uint8_t>(k == 6 ? 0 : words[k] >> (8 * b));
    return dwg_ac18_checksum(data_sum, header) == words[6];
}

namespace {

// Returns the first descriptor with this name, or null. The pointer refers into `header.sections`
// and is good only while that vector stays unchanged.
const DwgSectionDescriptor* find_descriptor(const DwgFileHeader& header, std::string_view name) {
    for (const auto& descriptor : header.sections)
        if (descriptor.name == name) return &descriptor;
    return nullptr;
}

std::string page_text(std::int64_t number) {
    return std::to_string(number);
}

// The AC18 procedure after the descriptor was found; the caller writes the timing line.
Result<DwgSectionBytes> extract_ac18(DwgReadContext& context, std::string_view name,
                                     const DwgFileHeader& header, const DwgSectionDescriptor& descriptor) {
    const std::uint64_t limit = dwg_buffer_limit(context.bytes.size());
    // Checked before the buffer is reserved, since the size comes straight from the file.
    if (descriptor.data_size > limit)
        return ReadError::parse("Section '" + std::string(name) + "' data size " +
                                std::to_string(descriptor.data_size) + " is beyond the limit of " +
                                std::to_string(limit) + " bytes");
    const bool compressed = descriptor.compression == 2;
    if (compressed && descriptor.max_page_size > limit)
        return ReadError::parse("Section '" + std::string(name) + "' page size " +
                                std::to_string(static_cast<std::int64_t>(descriptor.max_page_size)) +
                                " is outside 0.." + std::to_string(limit));
    // The section is filled page by page: its memory is made present in one request first, and
    // each byte is written once, by its page or as zero where no page puts one.
    DwgSectionBytes output;
    output.reserve(static_cast<std::size_t>(descriptor.data_size));
    platform::prefault_pages(output.data(), output.capacity());
    // Stays within the reserved capacity, so the buffer does not move and the memory made present
    // above is the memory that gets filled.
    output.resize(static_cast<std::size_t>(descriptor.data_size));
    // What one page needs for decoding. Jobs are gathered one after another, because reading moves
    // the shared cursor; after that each can be checked and decoded on any thread.
    struct Job {
        std::uint64_t start = 0;
        std::span<const std::uint8_t> data;
        std::int32_t number = 0;
        // The page header as stored, unmasked.
        std::array<std::uint32_t, 8> words{};
    };
    std::vector<Job> jobs;
    jobs.reserve(descriptor.pages.size());
    for (const DwgSectionPage& page : descriptor.pages) {
        const auto number = static_cast<std::int32_t>(page.page_number);
        const auto record = header.page_map.find(number);
        // A page without a record fails the whole section, while a page with an unusable stored
        // size, further down, is skipped and leaves zeros.
        if (record == header.page_map.end())
            return ReadError::parse("AC18 page " + page_text(page.page_number) +
                                    " not found in page records for section '" + std::string(name) + "'");
        const std::uint64_t page_offset = record->second.offset;
        auto page_header = read_at(context, page_offset, 32);
        if (!page_header) return std::move(page_header).error();
        // The 8 words of a page header are masked with one value that depends on the page's own
        // offset. For a page at 0x100 it is 0x4164536B ^ 0x100 = 0x4164526B.
        const std::uint32_t mask = static_cast<std::uint32_t>(page_offset) ^ 0x4164536Bu;
        const std::uint32_t size = dwg_le32(*page_header, 0x08) ^ mask;
        const std::uint64_t start = std::uint64_t{dwg_le32(*page_header, 0x10) ^ mask} |
                                    (std::uint64_t{dwg_le32(*page_header, 0x14) ^ mask} << 32);
        if (size == 0 || size > AC18_PAGE_LIMIT) {
            push_notification(context.notifications, NOTIFICATION_FAILURE,
                              "AC18: Invalid compressed size " +
                                  std::to_string(static_cast<std::int32_t>(size)) + " for page " +
                                  std::to_string(number) + " in section '" + std::string(name) + "'");
            continue;
        }
        // The page's data follows its 32-byte header directly, where the header read left the
        // cursor.
        auto data = dwg_read_bytes(context, size);
        if (!data) return std::move(data).error();
        // A page that starts beyond the section adds nothing. `target` depends on this test: it
        // subtracts the start from the section's size.
        if (start < output.size()) {
            Job job{start, *data, number, {}};
            for (std::size_t k = 0; k < job.words.size(); ++k)
                job.words[k] = dwg_le32(*page_header, 4 * k) ^ mask;
            jobs.push_back(job);
        }
    }
    // Each page's checksums: a page that fails them is still decoded, and its damage is told.
    platform::WorkPool& pool = context.pool ? *context.pool : platform::shared_work_pool();
    // One byte for each job rather than packed bits, so that threads setting neighbouring entries
    // do not write to the same object.
    std::vector<std::uint8_t> failed(jobs.size(), 0);
    pool.parallel_for(jobs.size(), [&](std::size_t i) {
        failed[i] = dwg_ac18_page_checks(jobs[i].words, jobs[i].data) ? 0 : 1;
    });
    // Reported after the parallel loop, by one thread and in page order: the list in the context
    // is shared and takes no part in the parallel work.
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (failed[i] != 0)
            context.damaged_pages.push_back(DwgDamagedPage{
                std::string(name), jobs[i].number,
                "AC18 page " + std::to_string(jobs[i].number) + " of section '" + std::string(name) +
                    "' fails its checksum: its data is damaged and what it holds may be wrong"});
    // The bytes of each page within the section: at most the page size of a compressed page, its
    // stored bytes otherwise.
    const std::size_t expected = static_cast<std::size_t>(descriptor.max_page_size);
    // The place a page may write to, cut at the section's end. In a section of 10,000 bytes with
    // pages of 4096, a page starting at 8192 gets 1808 bytes.
    const auto target = [&](const Job& job) {
        const auto start = static_cast<std::size_t>(job.start);
        const std::size_t room = output.size() - start;
        return std::span<std::uint8_t>(output).subspan(
            start, std::min(compressed ? expected : job.data.size(), room));
    };
    // Writes the page's bytes into its place and zeros from where they end up to `zero_to` (the
    // next page's start, or the end of the section).
    const auto fill = [&](const Job& job, std::size_t zero_to) {
        const std::span<std::uint8_t> into = target(job);
        std::size_t written = into.size();
        if (compressed) {
            // The decoder may produce fewer bytes than the page has room for; the zeros start
            // where its output ended.
            written = dwg_decompress_ac18_into(job.data, into);
        } else if (!into.empty()) {
            std::memcpy(into.data(), job.data.data(), into.size());
        }
        const std::size_t end = static_cast<std::size_t>(job.start) + written;
        // A `zero_to` of 0 writes no zeros, which is what the overlapping case below needs.
        if (zero_to > end) std::memset(output.data() + end, 0, zero_to - end);
    };
    // Pages that cannot overlap, each after the one before (as written), decode straight into
    // their place at once; otherwise one after another, a later page over an earlier one.
    bool apart = true;
    // Each page is compared with the one before it. Since every start must lie at or after the end
    // of its predecessor's place, passing this also proves that the starts ascend. The loop stops
    // at the first pair that does not.
    for (std::size_t i = 1; i < jobs.size() && apart; ++i) {
        const std::span<std::uint8_t> before = target(jobs[i - 1]);
        apart = jobs[i].start >= jobs[i - 1].start + before.size();
    }
    if (apart) {
        // The bytes before the first page belong to no job, so they are cleared here. Without jobs
        // this clears the whole section.
        const std::size_t first = jobs.empty() ? output.size() : static_cast<std::size_t>(jobs.front().start);
        if (first > 0) std::memset(output.data(), 0, first);
        // A job writes from its own start up to the next job's start and no further, so no two
        // threads touch the same byte and each byte gets written.
        pool.parallel_for(jobs.size(), [&](std::size_t i) {
            fill(jobs[i], i + 1 < jobs.size() ? static_cast<std::size_t>(jobs[i + 1].start) : output.size());
        });
    } else {
        // When pages overlap, a page can no longer clear up to its neighbour without erasing data,
        // so the whole section is cleared once and the pages are laid over it in order.
        std::memset(output.data(), 0, output.size());
        for (const Job& job : jobs) {
            if (!compressed) {
                fill(job, 0);
                continue;
            }
            // The bytes past the page's own end stay those of the pages before it.
            const std::vector<std::uint8_t> decoded = dwg_decompress_ac18(job.data, expected);
            const std::span<std::uint8_t> into = target(job);
            std::copy_n(decoded.begin(), std::min(decoded.size(), into.size()), into.begin());
        }
    }
    return output;
}

Result<DwgSectionBytes> extract_ac21(DwgReadContext& context, std::string_view name,
                                     const DwgFileHeader& header, const DwgSectionDescriptor& descriptor,
                                     bool perf, const platform::Stopwatch& watch) {
    const std::uint64_t limit = dwg_buffer_limit(context.bytes.size());
    if (descriptor.data_size > limit)
        return ReadError::parse("Section '" + std::string(name) + "' data size " +
                                std::to_string(descriptor.data_size) + " is beyond the limit of " +
                                std::to_string(limit) + " bytes");
    const auto data_size = static_cast<std::size_t>(descriptor.data_size);
    DwgSectionBytes output;
    // The section grows by appending, and each append is cut to the room left, so this reservation
    // suffices and the buffer does not move.
    output.reserve(data_size);
    platform::prefault_pages(output.data(), output.capacity());
    // A plain page is copied straight from the file, a coded one has to be de-interleaved and
    // perhaps decompressed, and a failed one stands for zeros that keep the later pages in their
    // places.
    enum class JobKind { Plain, Coded, Failed };
    struct Job {
        JobKind kind = JobKind::Failed;
        std::int64_t number = 0;
        std::uint64_t expected = 0;  // bytes the page stands for, within the room left
        std::span<const std::uint8_t> bytes;
        DwgAc21PageGeometry geometry;
        std::uint64_t compressed_size = 0;
        std::uint64_t decompressed_size = 0;
        std::string failure;
    };
    const std::size_t chunk = chunk_size();
    std::vector<Job> jobs;
    std::size_t skipped = 0;
    std::uint64_t planned = 0;  // bytes the pages before the current one stand for
    for (std::size_t first = 0; first < descriptor.pages.size();
         first += std::min(chunk, descriptor.pages.size() - first)) {
        const std::size_t last = first + std::min(chunk, descriptor.pages.size() - first);
        jobs.clear();
        for (std::size_t p = first; p < last; ++p) {
            const DwgSectionPage& page = descriptor.pages[p];
            Job job;
            job.number = page.page_number;
            job.compressed_size = page.compressed_size;
            job.decompressed_size = page.decompressed_size;
            // The room is worked out from the planned bytes, not from the output: none of this
            // chunk's pages has been appended yet.
            const std::uint64_t room = data_size - std::min<std::uint64_t>(planned, data_size);
            job.expected = std::min(page.decompressed_size, room);
            planned += job.expected;
            // Trouble with one page does not end the extraction, unlike a missing page in AC18:
            // the reason is stored in the job and reported when the chunk is put together.
            const auto record = header.page_map.find(static_cast<std::int32_t>(page.page_number));
            if (record == header.page_map.end()) {
                job.failure = "page " + page_text(page.page_number) + " not found in page map";
            } else if (page.decompressed_size > room) {
                job.failure = "page " + page_text(page.page_number) + " decompressed size " +
                              std::to_string(page.decompressed_size) + " exceeds the " +
                              std::to_string(room) + " bytes left in the section";
            } else if (descriptor.compression == 1) {
                const std::uint64_t offset = record->second.offset;
                // The offset is compared with the file size before the base is added, so the sum
                // passed to `read_at` cannot wrap. A plain page must lie wholly in the file,
                // whereas a coded one may be cut short.
                auto bytes = offset > context.bytes.size()
                                 ? Result<std::span<const std::uint8_t>>(dwg_end_of_data_error())
                                 : read_at(context, AC21_PAGE_BASE + offset, page.decompressed_size);
                if (offset > context.bytes.size()) context.cursor = context.bytes.size();
                if (!bytes) {
                    job.failure = display_read_error(bytes.error());
                } else {
                    job.kind = JobKind::Plain;
                    job.bytes = *bytes;
                }
            } else {
                // Data pages carry 4 parity bytes in each block of 255, which leaves 251 for data,
                // and their factor is 1.
                auto geometry = dwg_ac21_page_geometry(page.compressed_size, 1, 251);
                if (!geometry) {
                    job.failure = display_read_error(geometry.error());
                } else if (geometry->page_bytes > context.bytes.size()) {
                    // Such a page cannot lie in the file; decoding its zeros would cost memory
                    // and time out of all proportion to the file.
                    job.failure = "page " + page_text(page.page_number) + " occupies " +
                                  std::to_string(geometry->page_bytes) + " bytes, more than the file's " +
                                  std::to_string(context.bytes.size());
                } else {
                    job.kind = JobKind::Coded;
                    job.geometry = *geometry;
                    job.bytes = ac21_page_slice(context, record->second.offset, geometry->page_bytes);
                }
            }
            jobs.push_back(std::move(job));
        }
        // Each coded page's parity bytes are checked as it decodes: a page that fails them is still
        // decoded, and its damage is told.
        std::vector<std::uint8_t> failed(jobs.size(), 0);
        // The work touches only the job's own entry in `failed` and its own result; notes to the
        // context wait for the loop below, which runs on one thread.
        auto decoded = (context.pool ? *context.pool : platform::shared_work_pool())
                           .parallel_map(jobs.size(), [&](std::size_t i) {
                               const Job& job = jobs[i];
                               // Plain and failed pages need no decoding; their empty results keep
                               // `decoded` in step with `jobs`.
                               if (job.kind != JobKind::Coded) return std::vector<std::uint8_t>();
                               failed[i] = dwg_ac21_blocks_failing_parity(job.bytes, job.geometry.blocks,
                                                                          DwgAc21Code::Data) != 0;
                               return dwg_decode_ac21_page(job.bytes, job.geometry, 251, job.compressed_size,
                                                           job.decompressed_size);
                           });
        // Appends the pages in their order in the section, which makes the outcome independent of
        // the order in which threads finished.
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const Job& job = jobs[i];
            if (failed[i] != 0)
                context.damaged_pages.push_back(DwgDamagedPage{
                    std::string(name), static_cast<std::int32_t>(job.number),
                    "AC21 page " + page_text(job.number) + " of section '" + std::string(name) +
                        "' fails its parity check: its data is damaged and what it holds may be wrong"});
            const std::size_t room = data_size - std::min(output.size(), data_size);
            if (job.kind == JobKind::Failed) {
                push_notification(context.notifications, NOTIFICATION_FAILURE,
                                  "Failsafe: skipped corrupt page " + page_text(job.number) +
                                      " in section '" + std::string(name) + "': " + job.failure);
                ++skipped;
                // The zeros take the length the page would have had. If a failed page stood for
                // 4096 bytes, the next page still starts 4096 bytes further on.
                output.insert(output.end(),
                              static_cast<std::size_t>(std::min<std::uint64_t>(job.expected, room)),
                              std::uint8_t{0});
                continue;
            }
            // A plain page is appended from the file view directly, without an intermediate copy.
            const std::span<const std::uint8_t> bytes =
                job.kind == JobKind::Plain ? job.bytes : std::span<const std::uint8_t>(decoded[i]);
            output.insert(output.end(), bytes.begin(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), room)));
        }
    }
    if (skipped > 0)
        push_notification(context.notifications, NOTIFICATION_INFO,
                          "Failsafe: " + std::to_string(skipped) + " of " +
                              std::to_string(descriptor.pages.size()) + " pages skipped in section '" +
                              std::string(name) + "'");
    if (output.size() > data_size) output.resize(data_size);
    // The output can be shorter than the stated data size when the listed pages stand for fewer
    // bytes; it is returned at that length.
    write_section_perf(perf, name, "ac21", watch, output.size(), descriptor.pages.size());
    return output;
}

}  // namespace

// The layout follows from what the header step filled in: locator records mean AC15, the flag
// means AC18, and anything else is read as AC21. The header maps must therefore have been read
// before the first call.
Result<DwgSectionBytes> dwg_extract_section(DwgReadContext& context, std::string_view name,
                                            const DwgFileHeader& header) {
    const bool perf = platform::perf_enabled();
    const platform::Stopwatch watch;
    if (!header.ac15_locators.empty()) return extract_ac15(context, name, header, perf, watch);
    const DwgSectionDescriptor* descriptor = find_descriptor(header, name);
    if (header.ac18_layout) {
        Result<DwgSectionBytes> result =
            descriptor ? extract_ac18(context, name, header, *descriptor)
                       : Result<DwgSectionBytes>(
                             ReadError::parse("Section '" + std::string(name) + "' not found in AC18 file"));
        // Written for failures too, with 0 bytes, since `extract_ac18` leaves the timing line to
        // its caller.
        write_section_perf(perf, name, "ac18", watch, result ? result->size() : 0);
        return result;
    }
    if (!descriptor) return ReadError::parse("Section '" + std::string(name) + "' not found in file");
    return extract_ac21(context, name, header, *descriptor, perf, watch);
}

}  // namespace cad
