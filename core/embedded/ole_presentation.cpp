/*
 * Finds a displayable picture in the bytes of an embedded OLE object. Extraction locates a
 * compound file, builds its tables, then reads a fixed list of streams by name and tests them for
 * a picture file, a cached presentation or a metafile; when that gives nothing, the raw bytes are
 * scanned for a BMP. The tables have to be built in order: the DIFAT lists the sectors of the FAT,
 * and the directory, mini FAT and mini stream are reached through the FAT. A broken chain ends
 * early and keeps what it gathered, and failure is reported as an empty optional.
 */
#include "core/embedded/ole_presentation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>

#include "core/embedded/embedded_bytes.h"

namespace cad {

namespace {

constexpr std::uint8_t OLE_SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Sector numbers from here on are special (DIFAT, FAT, end of chain, free) and end a chain.
constexpr std::uint32_t OLE_FIRST_SPECIAL_SECTOR = 0xFFFFFFFC;
constexpr std::uint32_t OLE_END_OF_CHAIN = 0xFFFFFFFE;
// 109 numbers of four bytes from byte 76 on fill the header exactly to byte 512.
constexpr std::uint32_t OLE_HEADER_DIFAT_ENTRIES = 109;
constexpr std::size_t OLE_DIRECTORY_ENTRY_BYTES = 128;
constexpr std::uint8_t OLE_ENTRY_STREAM = 2;
constexpr std::uint8_t OLE_ENTRY_ROOT = 5;

constexpr std::uint32_t WMF_PLACEABLE_KEY = 0x9AC6CDD7;
constexpr std::uint32_t EMF_SIGNATURE = 0x464D4520;        // " EMF"
constexpr std::uint32_t WMF_COMMENT_EMF_KEY = 0x43464D57;  // "WMFC"
constexpr std::uint16_t WMF_ESCAPE = 0x0626;
constexpr std::uint16_t WMF_ESCAPE_COMMENT = 0x000F;

using embedded_bytes::u16_at;
using embedded_bytes::u32_at;

// Looks for the opening bytes of BMP, PNG, JPEG or GIF. A match says nothing about the rest of the
// data.
bool has_raster_signature(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8) return false;
    if (bytes[0] == 'B' && bytes[1] == 'M') return true;
    if (bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47) return true;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return true;
    return bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == '8';
}

// Whether `size` bytes at `offset` lie wholly inside `total` bytes (64-bit positions; a position
// that overflows lies outside).
bool lies_inside(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    // The first test keeps the subtraction from wrapping; adding offset and size instead could
    // overflow and pass.
    return offset <= total && size <= total - offset;
}

// Where sector `n` starts in the input, or none when it is not wholly inside it.
std::optional<std::uint64_t> sector_offset(const OlePresentationTables& t, std::uint32_t n) {
    // The header takes the place of one sector, hence the + 1: with 512-byte sectors and the
    // signature at 0, sector 0 starts at 512 and sector 3 at 2048. The number is widened first so
    // that the product is formed in 64 bits.
    const std::uint64_t offset = t.signature_offset + (static_cast<std::uint64_t>(n) + 1) * t.sector_size;
    if (!lies_inside(offset, t.sector_size, t.input.size())) return std::nullopt;
    return offset;
}

// A chain of units through `table`: units are taken while the number is not special, is below the
// table's length, was not taken before and its unit lies wholly inside `units`; at most the
// table's length + 1 units, and none once `wanted` bytes are gathered.
std::vector<std::uint8_t> follow_chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                       std::span<const std::uint8_t> units, std::uint64_t base,
                                       std::uint64_t unit_size, std::uint64_t wanted = UINT64_MAX) {
    std::vector<std::uint8_t> out;
    std::vector<bool> taken(table.size(), false);
    std::uint32_t n = start;
    // Whole units are appended, so the result can be longer than wanted: 700 wanted bytes in units
    // of 512 give 1024. Callers that need the exact size trim it.
    for (std::uint64_t steps = 0; steps <= table.size() && out.size() < wanted; ++steps) {
        if (n >= OLE_FIRST_SPECIAL_SECTOR || n >= table.size() || taken[n]) break;
        const std::uint64_t offset = base + static_cast<std::uint64_t>(n) * unit_size;
        if (!lies_inside(offset, unit_size, units.size())) break;
        // Marking the unit ends a chain that links back to itself, which would otherwise repeat
        // data up to the step limit.
        taken[n] = true;
        out.insert(out.end(), units.begin() + static_cast<std::ptrdiff_t>(offset),
                   units.begin() + static_cast<std::ptrdiff_t>(offset + unit_size));
        n = table[n];
    }
    return out;
}

// A FAT chain in the input: sector n at S + (n + 1) x sector size.
std::vector<std::uint8_t> follow_fat_chain(const OlePresentationTables& t, std::uint32_t start,
                                           std::uint64_t wanted = UINT64_MAX) {
    // The base already skips the header's sector, so the chain can multiply the plain sector
    // number.
    return follow_chain(start, t.fat, t.input, t.signature_offset + t.sector_size, t.sector_size, wanted);
}

void append_u32s(std::vector<std::uint32_t>& out, std::span<const std::uint8_t> bytes, std::uint64_t at,
                 std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i)
        out.push_back(u32_at(bytes, at + 4 * i));
}

std::u16string entry_name(std::span<const std::uint8_t> entry) {
    const std::uint16_t length = u16_at(entry, 64);
    std::u16string name;
    if (length < 2 || length > 64) return name;
    // The length counts bytes and includes the terminator, which is taken off here; an odd length
    // is rounded down first. A length of 18 gives (18 - 0 - 2) / 2 = 8 units, and so does 19.
    const std::size_t units = (length - length % 2 - 2) / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = u16_at(entry, 2 * i);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // A high surrogate is kept only with a low one right after it inside the name; both are
        // then consumed together. A surrogate left alone becomes U+FFFD below.
        if (high && i + 1 < units) {
            const char16_t next = u16_at(entry, 2 * (i + 1));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                name.push_back(unit);
                name.push_back(next);
                ++i;
                continue;
            }
        }
        name.push_back(high || low ? u'\uFFFD' : unit);
    }
    return name;
}

// The data of a cached presentation stream (its header read), or none when the header runs past
// the stream or the data are empty; `format` receives the clipboard format.
std::optional<std::span<const std::uint8_t>> presentation_data(std::span<const std::uint8_t> stream,
                                                               std::uint32_t& format) {
    if (stream.size() < 24) return std::nullopt;
    const std::uint32_t m = u32_at(stream, 0);
    std::uint64_t device_at = 0;
    // After either marker the format is a number in the next four bytes. Otherwise the first value
    // is the length of a format name that is skipped, and format 0 sends the data to the caller's
    // default case.
    if (m == 0xFFFFFFFE || m == 0xFFFFFFFF) {
        format = u32_at(stream, 4);
        device_at = 8;
    } else {
        format = 0;
        device_at = 4 + static_cast<std::uint64_t>(m);
    }
    if (!lies_inside(device_at, 4, stream.size())) return std::nullopt;
    // The size counts its own four bytes, so a smaller value is raised to 4 and the position moves
    // past the field.
    const std::uint64_t device_size = std::max<std::uint32_t>(u32_at(stream, device_at), 4);
    const std::uint64_t after_device = device_at + device_size;
    if (!lies_inside(after_device, 28, stream.size())) return std::nullopt;
    // The data size sits in the last four of 28 fixed bytes. With a marker and a device size of 4,
    // the device part starts at 8, the fixed bytes at 12, the size at 36 and the data at 40.
    const std::uint64_t data_size = u32_at(stream, after_device + 24);
    const std::uint64_t start = after_device + 28;
    // A size larger than the stream is cut to the bytes present; a size of 0 makes end equal start
    // and gives none.
    const std::uint64_t end = std::min<std::uint64_t>(start + data_size, stream.size());
    if (end <= start) return std::nullopt;
    return stream.subspan(start, end - start);
}

std::optional<OlePresentation> presentation_of_stream(std::span<const std::uint8_t> stream) {
    std::uint32_t format = 0;
    const auto data = presentation_data(stream, format);
    if (!data) return std::nullopt;
    // The numbers are Windows clipboard formats: 8 is a device-independent bitmap, 3 a metafile
    // picture, 14 an enhanced metafile. Other formats are judged by their content.
    switch (format) {
        case 8:
            return OlePresentation{OlePresentationKind::Dib, {data->begin(), data->end()}};
        case 3: {
            std::span<const std::uint8_t> metafile = *data;
            // Eight bytes may stand before the metafile. They are skipped only when a metafile
            // header shows behind them: type 1 or 2, then a header size of 9. Otherwise decoding
            // starts at the first byte.
            if (metafile.size() > 12) {
                const std::uint16_t type = u16_at(metafile, 8);
                if ((type == 1 || type == 2) && u16_at(metafile, 10) == 9) metafile = metafile.subspan(8);
            }
            return ole_presentation_decode(metafile);
        }
        case 14:
            return ole_presentation_decode(*data);
        default:
            if (has_raster_signature(*data))
                return OlePresentation{OlePresentationKind::Raster, {data->begin(), data->end()}};
            return ole_presentation_decode(*data);
    }
}

// The leading control character is part of the name. The hex escape ends before the O, which is
// not a hex digit.
constexpr std::u16string_view NATIVE_STREAM = u"\x01Ole10Native";
constexpr std::u16string_view CONTENTS_STREAM = u"CONTENTS";
constexpr std::u16string_view PACKAGE_STREAM = u"Package";
constexpr std::array<std::u16string_view, 3> PRESENTATION_STREAMS = {u"\x02OlePres000", u"\x02OlePres001",
                                                                     u"\x02OlePres002"};

// A native stream's bytes without the length prefix in front of the native data.
std::span<const std::uint8_t> native_data(std::u16string_view name, std::span<const std::uint8_t> stream) {
    // Only this stream has the four-byte prefix; the other names pass through unchanged.
    if (name == NATIVE_STREAM && stream.size() > 4) return stream.subspan(4);
    return stream;
}

// The first hit wins, so the order is the preference: a picture file in the native data, then a
// cached presentation, then a metafile in the native data. Streams that are missing or empty are
// passed over.
std::optional<OlePresentation> search_streams(const OlePresentationTables& tables) {
    // 1. Native data that is a picture file.
    for (const std::u16string_view name : {NATIVE_STREAM, CONTENTS_STREAM, PACKAGE_STREAM}) {
        const auto stream = read_ole_presentation_stream(tables, name);
        if (!stream) continue;
        const auto data = native_data(name, *stream);
        if (has_raster_signature(data))
            return OlePresentation{OlePresentationKind::Raster, {data.begin(), data.end()}};
    }
    // 2. The cached presentations.
    for (const std::u16string_view name : PRESENTATION_STREAMS) {
        const auto stream = read_ole_presentation_stream(tables, name);
        if (!stream) continue;
        if (auto found = presentation_of_stream(*stream)) return found;
    }
    // 3. Native data that is a metafile.
    for (const std::u16string_view name : {CONTENTS_STREAM, NATIVE_STREAM}) {
        const auto stream = read_ole_presentation_stream(tables, name);
        if (!stream) continue;
        if (auto found = ole_presentation_decode(native_data(name, *stream))) return found;
    }
    return std::nullopt;
}

}  // namespace

std::optional<OlePresentationTables> ole_presentation_tables(std::span<const std::uint8_t> bytes) {
    // 1. The signature in the first 4096 offsets.
    std::optional<std::uint64_t> found;
    // Counts the offsets at which eight bytes still fit: none below 8 bytes, one for exactly 8,
    // then up to the window.
    const std::size_t last =
        std::min(bytes.size() < 8 ? 0 : bytes.size() - 8 + 1, OLE_PRESENTATION_SIGNATURE_WINDOW);
    for (std::size_t i = 0; i < last; ++i) {
        if (std::equal(std::begin(OLE_SIGNATURE), std::end(OLE_SIGNATURE),
                       bytes.begin() + static_cast<std::ptrdiff_t>(i))) {
            found = i;
            break;
        }
    }
    if (!found) return std::nullopt;
    const std::uint64_t s = *found;
    // 2. The header and its shifts.
    if (bytes.size() - s < 512) return std::nullopt;
    const std::uint16_t shift = u16_at(bytes, s + 30);
    const std::uint16_t mini_shift = u16_at(bytes, s + 32);
    // The limits allow sectors from 128 bytes, the size of one directory entry, to 32768, and keep
    // mini sectors smaller than sectors. Shifts of 9 and 6 give 512 and 64.
    if (shift < 7 || shift > 15 || mini_shift >= shift) return std::nullopt;

    OlePresentationTables t;
    // The tables refer to the caller's bytes, which must stay alive while streams are read through
    // them.
    t.input = bytes;
    t.signature_offset = s;
    t.sector_size = std::uint64_t{1} << shift;
    t.mini_sector_size = std::uint64_t{1} << mini_shift;
    // 3. The header fields.
    const std::uint32_t first_directory = u32_at(bytes, s + 48);
    t.mini_stream_cutoff = u32_at(bytes, s + 56);
    const std::uint32_t first_mini_fat = u32_at(bytes, s + 60);
    const std::uint32_t mini_fat_sectors = u32_at(bytes, s + 64);
    const std::uint32_t first_difat = u32_at(bytes, s + 68);
    const std::uint32_t difat_sectors = u32_at(bytes, s + 72);
    std::vector<std::uint32_t> difat;
    append_u32s(difat, bytes, s + 76, OLE_HEADER_DIFAT_ENTRIES);

    // 4. The DIFAT chain, each sector once.
    const std::uint64_t entries_per_sector = t.sector_size / 4;
    std::unordered_set<std::uint32_t> difat_taken;
    std::uint32_t n = first_difat;
    // The header's count is only an upper bound, capped in turn; a special number, a repeated
    // sector or one outside the input ends the walk sooner.
    for (std::uint32_t i = 0; i < std::min(difat_sectors, OLE_PRESENTATION_MAX_DIFAT_SECTORS); ++i) {
        if (n >= OLE_FIRST_SPECIAL_SECTOR || !difat_taken.insert(n).second) break;
        const auto offset = sector_offset(t, n);
        if (!offset) break;
        // The last four bytes of a DIFAT sector are the link to the next one, so a 512-byte sector
        // lists 127 FAT sectors and not 128.
        append_u32s(difat, bytes, *offset, entries_per_sector - 1);
        n = u32_at(bytes, *offset + t.sector_size - 4);
    }

    // 5. The FAT, no longer than the input has sectors: no chain can reach further.
    const std::uint64_t available = bytes.size() - s;
    // Rounded up so that a partial last sector counts: 5000 bytes in sectors of 512 give 10
    // entries. This bounds the memory for the table however many FAT sectors the DIFAT names.
    const std::uint64_t fat_cap = (available + t.sector_size - 1) / t.sector_size;
    for (const std::uint32_t sector : difat) {
        if (t.fat.size() >= fat_cap) break;
        if (sector >= OLE_END_OF_CHAIN) continue;
        const auto offset = sector_offset(t, sector);
        if (!offset) continue;
        append_u32s(t.fat, bytes, *offset, std::min(entries_per_sector, fat_cap - t.fat.size()));
    }
    if (t.fat.empty()) return std::nullopt;

    // 6-7. The directory.
    std::vector<std::uint8_t> directory = follow_fat_chain(t, first_directory);
    const std::size_t entry_count = directory.size() / OLE_DIRECTORY_ENTRY_BYTES;
    t.entries.reserve(entry_count);
    for (std::size_t i = 0; i < entry_count; ++i) {
        const std::span<const std::uint8_t> entry(directory.data() + i * OLE_DIRECTORY_ENTRY_BYTES,
                                                  OLE_DIRECTORY_ENTRY_BYTES);
        const std::uint16_t length = u16_at(entry, 64);
        // Entries without a usable name length are dropped, so a position in this list is not the
        // entry's number in the directory.
        if (length < 2 || length > 64) continue;
        t.entries.push_back({entry_name(entry), entry[66], u32_at(entry, 116), u32_at(entry, 120)});
    }

    // 8. The mini FAT: its sectors through the FAT, each once; a sector beyond the FAT ends it.
    const std::uint64_t mini_fat_limit =
        std::min<std::uint64_t>(std::max<std::uint32_t>(mini_fat_sectors, 1), t.fat.size() + 1);
    std::vector<bool> mini_taken(t.fat.size(), false);
    n = first_mini_fat;
    for (std::uint64_t i = 0; i < mini_fat_limit; ++i) {
        if (n >= OLE_FIRST_SPECIAL_SECTOR) break;
        if (n < t.fat.size()) {
            if (mini_taken[n]) break;
            mini_taken[n] = true;
        }
        const auto offset = sector_offset(t, n);
        if (!offset) break;
        append_u32s(t.mini_fat, bytes, *offset, entries_per_sector);
        // Such a sector was still read, but the FAT holds no link for it, so the walk cannot go
        // on.
        if (n >= t.fat.size()) break;
        n = t.fat[n];
    }

    // 9. The mini stream: the root entry's chain in full.
    const auto root = std::find_if(t.entries.begin(), t.entries.end(),
                                   [](const OlePresentationEntry& e) { return e.type == OLE_ENTRY_ROOT; });
    // Without a root entry the mini stream stays empty, and streams below the cutoff then read as
    // none.
    if (root != t.entries.end()) t.mini_stream = follow_fat_chain(t, root->start_sector);
    return t;
}

std::optional<std::vector<std::uint8_t>> read_ole_presentation_stream(const OlePresentationTables& t,
                                                                      std::u16string_view name) {
    const auto entry = std::find_if(t.entries.begin(), t.entries.end(), [&](const OlePresentationEntry& e) {
        return e.type == OLE_ENTRY_STREAM && e.name == name;
    });
    if (entry == t.entries.end()) return std::nullopt;
    std::vector<std::uint8_t> bytes =
        entry->size < t.mini_stream_cutoff
            ? follow_chain(entry->start_sector, t.mini_fat, t.mini_stream, 0, t.mini_sector_size, entry->size)
            : follow_fat_chain(t, entry->start_sector, entry->size);
    // Trimming works one way: a chain that broke off early gives fewer bytes than the entry
    // states, and they are returned as they are.
    if (bytes.size() > entry->size) bytes.resize(entry->size);
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

std::optional<OlePresentation> ole_presentation_decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 22) return std::nullopt;
    // 1. An enhanced metafile.
    if (bytes.size() >= 44 && u32_at(bytes, 0) == 1 && u32_at(bytes, 40) == EMF_SIGNATURE)
        return OlePresentation{OlePresentationKind::Emf, {bytes.begin(), bytes.end()}};
    // 2. A Windows metafile, behind its placeable header when it has one.
    const std::size_t header = bytes.size() > 25 && u32_at(bytes, 0) == WMF_PLACEABLE_KEY ? 22 : 0;
    const std::uint16_t type = u16_at(bytes, header);
    if ((type != 1 && type != 2) || u16_at(bytes, header + 2) != 9) return std::nullopt;
    // 3. An enhanced metafile carried in its comment records.
    std::vector<std::uint8_t> carried;
    if (bytes.size() - header > 17) {
        // The header size of 9 counts 16-bit words, so the records start 18 bytes on.
        std::uint64_t at = header + 18;
        while (bytes.size() - at >= 6) {
            // Record sizes are in 16-bit words too. The smallest record is 6 bytes, which
            // guarantees that the loop advances, and a record may not pass the end, which keeps
            // the subtraction in the loop condition from wrapping. Function 0 closes the metafile.
            const std::uint64_t record = 2 * static_cast<std::uint64_t>(u32_at(bytes, at));
            const std::uint16_t function = u16_at(bytes, at + 4);
            if (record < 6 || record > bytes.size() - at || function == 0) break;
            if (function == WMF_ESCAPE && record >= 44 && u16_at(bytes, at + 6) == WMF_ESCAPE_COMMENT &&
                u32_at(bytes, at + 10) == WMF_COMMENT_EMF_KEY) {
                const std::uint64_t count = u32_at(bytes, at + 32);
                // The piece starts after 44 fixed bytes of the record. If its stated length does
                // not fit the record, the piece is left out and the walk goes on.
                if (record >= 44 + count) {
                    const auto piece = bytes.subspan(at + 44, count);
                    // Pieces are joined in record order, since one enhanced metafile can be spread
                    // over several comments.
                    carried.insert(carried.end(), piece.begin(), piece.end());
                }
            }
            at += record;
        }
    }
    // 4. The carried metafile when it is one, else the Windows metafile whole.
    if (carried.size() >= 88 && u32_at(carried, 40) == EMF_SIGNATURE)
        return OlePresentation{OlePresentationKind::Emf, std::move(carried)};
    // The bytes are returned whole, with the placeable header if there was one.
    return OlePresentation{OlePresentationKind::Wmf, {bytes.begin(), bytes.end()}};
}

std::optional<OlePresentation> ole_presentation_scan_bmp(std::span<const std::uint8_t> bytes) {
    const std::uint64_t size = bytes.size();
    if (size <= 53) return std::nullopt;
    for (std::uint64_t j = 0; j + 54 <= size; ++j) {
        if (bytes[j] != 'B' || bytes[j + 1] != 'M') continue;
        const std::uint64_t file_size = u32_at(bytes, j + 2);
        const std::uint64_t pixel_offset = u32_at(bytes, j + 10);
        const std::uint32_t header_size = u32_at(bytes, j + 14);
        // The letters BM turn up by chance in binary data, so a candidate must also state one of
        // these bitmap header sizes.
        const bool known_header = header_size == 12 || header_size == 40 || header_size == 52 ||
                                  header_size == 56 || header_size == 64 || header_size == 108 ||
                                  header_size == 124;
        // Pixels cannot start before byte 26, the 14-byte file header plus the smallest bitmap
        // header of 12, and must start inside the bytes left. A rejected candidate moves the scan
        // on by one byte.
        if (!known_header || pixel_offset <= 25 || pixel_offset >= size - j || file_size <= 53) continue;
        // A stated file size beyond the end is cut to what remains, so a truncated bitmap is still
        // returned.
        const auto file = bytes.subspan(j, std::min(file_size, size - j));
        return OlePresentation{OlePresentationKind::Raster, {file.begin(), file.end()}};
    }
    return std::nullopt;
}

// The scan runs both when no compound file is found and when its streams hold no picture.
std::optional<OlePresentation> ole_presentation_extract(std::span<const std::uint8_t> bytes) {
    if (const auto tables = ole_presentation_tables(bytes)) {
        if (auto found = search_streams(*tables)) return found;
    }
    // 12. The last resort: a BMP file anywhere in the bytes.
    return ole_presentation_scan_bmp(bytes);
}

}  // namespace cad
