/*
 * Reads the "dir" stream and the module streams of a VBA project and writes them back. Reading
 * goes from decompression to records, then to typed values, from which the module list is
 * collected; each module's source is decompressed and decoded in the same way. Decoded values are
 * kept beside a copy as read and the stored bytes, and the writers compare the two to choose
 * between returning the stored bytes and encoding anew. New containers hold raw chunks only, which
 * the decompressor here also accepts.
 */
#include "core/embedded/vba.h"

#include <algorithm>
#include <string_view>

#include "core/embedded/embedded_bytes.h"
#include "core/embedded/text_pages.h"
#include "core/platform/text_codecs.h"

namespace cad {

namespace {

using embedded_bytes::as_span;
using embedded_bytes::put_u16;
using embedded_bytes::put_u32;
using embedded_bytes::u16_at;
using embedded_bytes::u32_at;

// The most bytes one chunk may expand to; the decompressor stops a compressed chunk there and the
// compressor splits its input there.
constexpr std::size_t VBA_CHUNK_OUTPUT = 4096;

enum class VbaKind : std::uint8_t { Empty, Word, DWord, Version, Text, UnicodeText, Raw };

// Picks the layout used to decode a record's data. An id without a case is Raw, so its bytes are
// carried through unchanged instead of being refused.
VbaKind vba_kind_of(std::uint16_t id) {
    switch (id) {
        case 1:
        case 2:
        case 7:
        case 8:
        case 20:
        case 30:
        case 49:
            return VbaKind::DWord;
        case 3:
        case 15:
        case 19:
        case 44:
            return VbaKind::Word;
        case 9:
            return VbaKind::Version;
        case 16:
        case 33:
        case 34:
        case 37:
        case 40:
        case 43:
            return VbaKind::Empty;
        case 4:
        case 5:
        case 6:
        case 12:
        case 22:
        case 25:
        case 26:
        case 28:
        case 61:
            return VbaKind::Text;
        case 50:
        case 60:
        case 62:
        case 64:
        case 71:
        case 72:
            return VbaKind::UnicodeText;
        default:
            return VbaKind::Raw;
    }
}

// Data whose size does not suit its kind leaves the switch and is kept as VbaRaw, so an odd record
// is still written back byte for byte. For example, id 3 expects a word, and with 3 bytes of data
// it becomes VbaRaw.
VbaRecordValue vba_decode_value(std::uint16_t id, std::span<const std::uint8_t> data,
                                std::uint16_t code_page) {
    switch (vba_kind_of(id)) {
        case VbaKind::DWord:
            if (data.size() == 4) return VbaDWord{u32_at(data, 0)};
            break;
        case VbaKind::Word:
            if (data.size() == 2) return VbaWord{u16_at(data, 0)};
            break;
        case VbaKind::Version:
            if (data.size() >= 6) return VbaVersion{u32_at(data, 0), u16_at(data, 4)};
            break;
        case VbaKind::Empty:
            if (data.empty()) return VbaEmpty{};
            break;
        case VbaKind::Text: {
            std::span<const std::uint8_t> text = data;
            // Only one terminating zero is dropped from the text; `raw` below still takes the full
            // data with it.
            if (!text.empty() && text.back() == 0) text = text.first(text.size() - 1);
            VbaText value;
            value.text = vba_decode_text(text, code_page);
            // The second copy is the baseline that vba_dir_to_bytes compares with to see whether
            // the text was edited.
            value.text_as_read = value.text;
            value.raw = split_into_chunks(data);
            value.code_page = code_page;
            return value;
        }
        case VbaKind::UnicodeText: {
            VbaUnicodeText value;
            value.text = embedded_bytes::utf16le_to_utf8_until_zero(data);
            value.text_as_read = value.text;
            value.raw = split_into_chunks(data);
            return value;
        }
        case VbaKind::Raw:
            break;
    }
    return VbaRaw{split_into_chunks(data)};
}

}  // namespace

// Walks the chunks after the signature byte 0x01 and appends their output to one buffer. Any
// malformed chunk discards the whole result, while a container of the signature alone gives an
// empty one.
std::optional<std::vector<std::uint8_t>> vba_decompress(std::span<const std::uint8_t> container) {
    if (container.empty() || container[0] != 0x01) return std::nullopt;
    // A 6-byte chunk can give 4096 bytes, so the output is bounded by the input's length instead.
    const std::uint64_t limit = 64 * static_cast<std::uint64_t>(container.size()) + 4096;
    std::vector<std::uint8_t> out;
    std::size_t pos = 1;
    while (pos < container.size()) {
        if (container.size() - pos < 2) return std::nullopt;
        const std::uint16_t header = u16_at(container, pos);
        // Bits 12 to 14 of a chunk header must hold 3; the low 12 bits give the size and the top
        // bit marks a compressed chunk.
        if ((header & 0x7000) != 0x3000) return std::nullopt;
        // The size field is the whole chunk's length less 3, header included. 0x3FFF gives 4095 +
        // 3 = 4098 bytes, which is 2 of header and 4096 of data.
        const std::size_t chunk_bytes = static_cast<std::size_t>(header & 0x0FFF) + 3;
        if (chunk_bytes > container.size() - pos) return std::nullopt;
        const std::span<const std::uint8_t> data = container.subspan(pos + 2, chunk_bytes - 2);
        // The position moves on before the data is unpacked, so a chunk that stops early still
        // leaves the next header in the right place.
        pos += chunk_bytes;
        if ((header & 0x8000) == 0) {
            if (out.size() + data.size() > limit) return std::nullopt;
            out.insert(out.end(), data.begin(), data.end());
            continue;
        }
        // Copy offsets count back within the current chunk only, so the output size at its start
        // has to be remembered.
        const std::size_t chunk_start = out.size();
        std::size_t at = 0;
        bool chunk_full = false;
        while (at < data.size() && !chunk_full) {
            // One flag byte describes up to eight items, lowest bit first: a clear bit is a
            // literal byte, a set bit a two-byte copy token. The data may end before all eight are
            // used.
            const std::uint8_t flags = data[at++];
            for (int bit = 0; bit < 8 && at < data.size(); ++bit) {
                const std::size_t produced = out.size() - chunk_start;
                if (produced >= VBA_CHUNK_OUTPUT) {
                    chunk_full = true;
                    break;
                }
                if ((flags >> bit & 1) == 0) {
                    if (out.size() + 1 > limit) return std::nullopt;
                    out.push_back(data[at++]);
                    continue;
                }
                if (data.size() - at < 2) return std::nullopt;
                const std::uint16_t token = u16_at(data, at);
                at += 2;
                // The split of a token between offset and length depends on the output so far: n
                // is the smallest number of bits, at least 4, with 2^n not below `produced`. 16
                // bytes give n = 4 and 17 give n = 5; as `produced` is below 4096 here, n stays
                // within 12.
                unsigned n = 4;
                while ((std::size_t{1} << n) < produced)
                    ++n;
                // The top n bits hold the offset less 1 and the rest the length less 3. With n =
                // 5, token 0x0801 has offset 1 + 1 = 2 and length 1 + 3 = 4.
                const std::size_t offset = static_cast<std::size_t>(token >> (16 - n)) + 1;
                const std::size_t length = static_cast<std::size_t>(token & (0xFFFFu >> n)) + 3;
                // The offset is at least 1, so this also refuses a copy token at the very start of
                // a chunk, where nothing has been produced.
                if (offset > produced) return std::nullopt;
                const std::size_t copy = std::min(length, VBA_CHUNK_OUTPUT - produced);
                if (out.size() + copy > limit) return std::nullopt;
                // The copy runs byte by byte because source and target may overlap: offset 1 with
                // length 5 repeats the last byte five times. The source moves along because
                // out.size() grows with each step.
                for (std::size_t i = 0; i < copy; ++i)
                    out.push_back(out[out.size() - offset]);
                if (produced + copy >= VBA_CHUNK_OUTPUT) {
                    chunk_full = true;
                    break;
                }
            }
        }
    }
    return out;
}

// Empty input gives the signature byte alone, which vba_decompress reads back as empty output.
std::vector<std::uint8_t> vba_compress_raw(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    // Signature, data and a 2-byte header per started chunk: 5000 bytes make chunks of 4096 and
    // 904, so 1 + 5000 + 4 = 5005.
    out.reserve(1 + bytes.size() + 2 * ((bytes.size() + VBA_CHUNK_OUTPUT - 1) / VBA_CHUNK_OUTPUT));
    out.push_back(0x01);
    for (std::size_t at = 0; at < bytes.size(); at += VBA_CHUNK_OUTPUT) {
        const std::size_t n = std::min(VBA_CHUNK_OUTPUT, bytes.size() - at);
        // The size field is n + 2 - 3 = n - 1, and the clear top bit marks the chunk as raw. A
        // chunk of 904 bytes gets 0x3000 | 903 = 0x3387.
        put_u16(out, static_cast<std::uint16_t>(0x3000 | (n - 1)));
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    return out;
}

std::string vba_decode_text(std::span<const std::uint8_t> bytes, std::uint16_t code_page) {
    return embedded_decode_text(bytes, vba_text_encoding(code_page));
}

std::vector<std::uint8_t> vba_encode_text(const std::string& text, std::uint16_t code_page) {
    const std::string encoded = platform::encode_from_utf8(vba_text_encoding(code_page), text);
    return {encoded.begin(), encoded.end()};
}

// Works in two passes: the records are first cut apart by id and length, then decoded, because
// text records need the code page that another record supplies.
std::optional<VbaProject> vba_parse_dir(std::span<const std::uint8_t> dir_stream) {
    const std::optional<std::vector<std::uint8_t>> decompressed = vba_decompress(dir_stream);
    if (!decompressed) return std::nullopt;
    const std::span<const std::uint8_t> bytes = as_span(*decompressed);
    // Everything from `tail` on is zero padding.
    std::size_t tail = bytes.size();
    // The tail only decides whether another record begins. Lengths are checked against the full
    // size, since a last record may itself end in zeros, as one with id 16 and length 0 does.
    while (tail > 0 && bytes[tail - 1] == 0)
        --tail;

    // The spans point into the decompressed buffer, so raw records must not outlive this call.
    struct RawRecord {
        std::uint16_t id;
        std::span<const std::uint8_t> data;
    };
    std::vector<RawRecord> raw_records;
    std::size_t pos = 0;
    while (pos < bytes.size() && pos < tail) {
        if (bytes.size() - pos < 6) return std::nullopt;
        const std::uint16_t id = u16_at(bytes, pos);
        // Held in 64 bits so that adding 2 to a length near the 32-bit maximum cannot wrap round
        // and pass the bounds check.
        std::uint64_t length = u32_at(bytes, pos + 2);
        // The size field of record 9 leaves out the last two bytes of its data: a stored 4 means 6
        // bytes follow.
        if (id == 9) length += 2;
        pos += 6;
        if (length > bytes.size() - pos) return std::nullopt;
        raw_records.push_back({id, bytes.subspan(pos, static_cast<std::size_t>(length))});
        pos += static_cast<std::size_t>(length);
    }

    VbaProject project;
    // The first record with id 3 settles the code page, even when it is too short to hold one; the
    // default 1252 then stays.
    for (const RawRecord& record : raw_records) {
        if (record.id != 3) continue;
        if (record.data.size() >= 2) project.code_page = u16_at(record.data, 0);
        break;
    }
    project.code_page_as_read = project.code_page;
    project.records.reserve(raw_records.size());
    for (const RawRecord& record : raw_records)
        project.records.push_back(
            VbaDirRecord{record.id, vba_decode_value(record.id, record.data, project.code_page)});
    // Taken after all records are decoded, this copy must stay untouched, or the writer could no
    // longer detect edits.
    project.records_as_read = project.records;
    project.dir_stream = split_into_chunks(dir_stream);
    return project;
}

// Gathers name, stream name and offset as the records pass and emits a module at record 43. Names
// come from either the code-page or the Unicode record, the later one winning.
std::vector<VbaModule> vba_collect_modules(const VbaProject& project) {
    std::vector<VbaModule> modules;
    std::string name;
    std::string stream_name;
    std::uint32_t offset = 0;
    const auto text_of = [](const VbaRecordValue& value) -> const std::string* {
        if (const auto* text = std::get_if<VbaText>(&value)) return &text->text;
        if (const auto* text = std::get_if<VbaUnicodeText>(&value)) return &text->text;
        return nullptr;
    };
    for (const VbaDirRecord& record : project.records) {
        if (record.id == 25 || record.id == 71) {
            if (const std::string* text = text_of(record.value)) name = *text;
        } else if (record.id == 26 || record.id == 50) {
            if (const std::string* text = text_of(record.value)) stream_name = *text;
        } else if (record.id == 49) {
            if (const auto* value = std::get_if<VbaDWord>(&record.value)) offset = value->value;
        } else if (record.id == 43) {
            // A module without a stream name could not be located, so it is left out of the list.
            if (!stream_name.empty())
                modules.push_back(VbaModule{name, stream_name, offset, project.code_page});
            // The state is cleared even when no module was added, so that nothing carries over
            // into the next one.
            name.clear();
            stream_name.clear();
            offset = 0;
        }
    }
    return modules;
}

std::optional<VbaModuleSource> vba_read_module_stream(std::span<const std::uint8_t> stream,
                                                      std::uint32_t text_offset, std::uint16_t code_page) {
    // An offset equal to the stream's size passes here, but the empty remainder is then refused by
    // vba_decompress.
    if (stream.size() < text_offset) return std::nullopt;
    const std::span<const std::uint8_t> compressed = stream.subspan(text_offset);
    const std::optional<std::vector<std::uint8_t>> text = vba_decompress(compressed);
    if (!text) return std::nullopt;
    VbaModuleSource module;
    module.performance_cache = split_into_chunks(stream.first(text_offset));
    module.source = vba_decode_text(as_span(*text), code_page);
    module.source_as_read = module.source;
    module.compressed_source = split_into_chunks(compressed);
    module.text_offset = text_offset;
    module.text_offset_as_read = text_offset;
    module.code_page = code_page;
    module.code_page_as_read = code_page;
    return module;
}

std::vector<std::uint8_t> vba_dir_to_bytes(const VbaProject& project) {
    // The comparison covers every record field, so one edited record causes the whole stream to be
    // rebuilt.
    if (project.code_page == project.code_page_as_read && project.records == project.records_as_read)
        return join_chunks(project.dir_stream);
    std::vector<std::uint8_t> records;
    for (const VbaDirRecord& record : project.records) {
        std::vector<std::uint8_t> data;
        std::uint32_t size_field = 0;
        bool size_from_data = true;
        // Each value type writes its own data. VbaEmpty matches no branch and is stored with size
        // 0.
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, VbaWord>) {
                    put_u16(data, value.value);
                } else if constexpr (std::is_same_v<T, VbaDWord>) {
                    put_u32(data, value.value);
                } else if constexpr (std::is_same_v<T, VbaVersion>) {
                    put_u32(data, value.major);
                    put_u16(data, value.minor);
                    // Mirrors the reading of record 9: six bytes are written but the size field
                    // says 4.
                    size_field = 4;
                    size_from_data = false;
                } else if constexpr (std::is_same_v<T, VbaText>) {
                    // Unedited text keeps its stored bytes, which preserves characters that do not
                    // survive a round trip, but only while they are still in the project's code
                    // page.
                    if (value.text == value.text_as_read && value.code_page == project.code_page) {
                        data = join_chunks(value.raw);
                    } else {
                        data = vba_encode_text(value.text, project.code_page);
                        data.push_back(0);
                    }
                } else if constexpr (std::is_same_v<T, VbaUnicodeText>) {
                    if (value.text == value.text_as_read) {
                        data = join_chunks(value.raw);
                    } else {
                        data = embedded_bytes::utf8_to_utf16le(value.text);
                        put_u16(data, 0);
                    }
                } else if constexpr (std::is_same_v<T, VbaRaw>) {
                    data = join_chunks(value.data);
                }
            },
            record.value);
        if (size_from_data) size_field = static_cast<std::uint32_t>(data.size());
        put_u16(records, record.id);
        put_u32(records, size_field);
        records.insert(records.end(), data.begin(), data.end());
    }
    return vba_compress_raw(as_span(records));
}

std::vector<std::uint8_t> vba_module_to_bytes(const VbaModuleSource& module) {
    std::vector<std::uint8_t> out = join_chunks(module.performance_cache);
    // Brings the cache to exactly `text_offset` bytes, so that the source starts where a reader
    // given that offset looks for it.
    out.resize(module.text_offset, 0);
    if (module.source == module.source_as_read && module.code_page == module.code_page_as_read &&
        module.text_offset == module.text_offset_as_read) {
        const std::vector<std::uint8_t> stored = join_chunks(module.compressed_source);
        out.insert(out.end(), stored.begin(), stored.end());
    } else {
        const std::vector<std::uint8_t> text = vba_encode_text(module.source, module.code_page);
        const std::vector<std::uint8_t> packed = vba_compress_raw(as_span(text));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

}  // namespace cad
