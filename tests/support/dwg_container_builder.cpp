/*
 * Assembles synthetic DWG images in memory, from single compressed streams up to whole containers
 * in three layouts, so that readers can be run on input whose every offset and size is known. Each
 * build function starts from a fixed header, appends the section contents while recording where
 * they land, and writes the tables that locate them. In the two paged layouts, sections are cut
 * into pages, then a section map and a page map follow, and the header that points at the maps is
 * filled in last because their positions are known only then. The compressors emit literal runs
 * only, so stream lengths depend on the input length alone, and the self-describing page maps rely
 * on that.
 */
#include "tests/support/dwg_container_builder.h"

#include <algorithm>
#include <stdexcept>

namespace cad::test {

namespace {

// Entry i is the place in a stored 32-byte group that holds plain byte i: the four 8-byte quarters
// are in reverse order, but bytes keep their order within a quarter. Plain byte 0 is therefore
// stored at place 24.
constexpr std::uint8_t REORDER_32[32] = {24, 25, 26, 27, 28, 29, 30, 31, 16, 17, 18, 19, 20, 21, 22, 23,
                                         8,  9,  10, 11, 12, 13, 14, 15, 0,  1,  2,  3,  4,  5,  6,  7};

// The source order of a reordered run of n bytes (1 to 31), as the AC1021 decoder applies it.
std::vector<std::size_t> reorder_row(std::size_t n) {
    // Expands inclusive index ranges in the order given, so {{4, 4}, {0, 3}} becomes 4, 0, 1, 2,
    // 3. Each row must list every index below n exactly once, or the writer would leave some
    // stored bytes unset and overwrite others.
    auto r = [](std::initializer_list<std::pair<std::size_t, std::size_t>> parts) {
        std::vector<std::size_t> out;
        for (auto [a, b] : parts)
            for (std::size_t i = a; i <= b; ++i)
                out.push_back(i);
        return out;
    };
    // Every length has its own permutation and there is no formula shared by all of them. For n =
    // 6 the row is 5, 1, 2, 3, 4, 0, so the first and last bytes trade places while the middle
    // four stay put.
    switch (n) {
        case 1:
            return r({{0, 0}});
        case 2:
            return r({{1, 1}, {0, 0}});
        case 3:
            return r({{2, 2}, {1, 1}, {0, 0}});
        case 4:
            return r({{0, 3}});
        case 5:
            return r({{4, 4}, {0, 3}});
        case 6:
            return r({{5, 5}, {1, 4}, {0, 0}});
        case 7:
            return r({{6, 6}, {5, 5}, {1, 4}, {0, 0}});
        case 8:
            return r({{0, 7}});
        case 9:
            return r({{8, 8}, {0, 7}});
        case 10:
            return r({{9, 9}, {1, 8}, {0, 0}});
        case 11:
            return r({{10, 10}, {9, 9}, {1, 8}, {0, 0}});
        case 12:
            return r({{8, 11}, {0, 7}});
        case 13:
            return r({{12, 12}, {8, 11}, {0, 7}});
        case 14:
            return r({{13, 13}, {9, 12}, {1, 8}, {0, 0}});
        case 15:
            return r({{14, 14}, {13, 13}, {9, 12}, {1, 8}, {0, 0}});
        case 16:
            return r({{8, 15}, {0, 7}});
        case 17:
            return r({{9, 16}, {8, 8}, {0, 7}});
        case 18:
            return r({{17, 17}, {9, 16}, {1, 8}, {0, 0}});
        case 19:
            return r({{18, 18}, {17, 17}, {16, 16}, {8, 15}, {0, 7}});
        case 20:
            return r({{16, 19}, {8, 15}, {0, 7}});
        case 21:
            return r({{20, 20}, {16, 19}, {8, 15}, {0, 7}});
        case 22:
            return r({{21, 21}, {20, 20}, {16, 19}, {8, 15}, {0, 7}});
        case 23:
            return r({{22, 22}, {21, 21}, {20, 20}, {16, 19}, {8, 15}, {0, 7}});
        case 24:
            return r({{16, 23}, {8, 15}, {0, 7}});
        case 25:
            return r({{17, 24}, {16, 16}, {8, 15}, {0, 7}});
        case 26:
            return r({{25, 25}, {17, 24}, {16, 16}, {8, 15}, {0, 7}});
        case 27:
            return r({{26, 26}, {25, 25}, {17, 24}, {16, 16}, {8, 15}, {0, 7}});
        case 28:
            return r({{24, 27}, {16, 23}, {8, 15}, {0, 7}});
        case 29:
            return r({{28, 28}, {24, 27}, {16, 23}, {8, 15}, {0, 7}});
        case 30:
            return r({{29, 29}, {28, 28}, {24, 27}, {16, 23}, {8, 15}, {0, 7}});
        case 31:
            return r({{30, 30}, {26, 29}, {18, 25}, {10, 17}, {2, 9}, {1, 1}, {0, 0}});
        default:
            // Reached for 0 and for 32 or more. The caller avoids both by handling full groups of
            // 32 first and skipping an empty tail.
            throw std::logic_error("reorder_row length");
    }
}

void append(ContainerBytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Only ever grows the buffer, with zeros; a buffer already at or past `size` is left as it is.
void pad_to(ContainerBytes& out, std::size_t size) {
    if (out.size() < size) out.resize(size, 0);
}

// Cuts the section data into views of page_size bytes with a shorter last one: 10 bytes at size 4
// give 4, 4 and 2. The views point into section.data, so the section must outlive them and stay
// unmodified. Empty data gives no pages.
std::vector<std::span<const std::uint8_t>> split_pages(const DwgTestSection& section) {
    std::vector<std::span<const std::uint8_t>> pages;
    const std::span<const std::uint8_t> data(section.data);
    // A page size of 0 is treated as 1, since the loop below would otherwise never advance.
    const std::size_t size = std::max<std::size_t>(section.page_size, 1);
    for (std::size_t at = 0; at < data.size(); at += size)
        pages.push_back(data.subspan(at, std::min(size, data.size() - at)));
    return pages;
}

// Widens each char to a two-byte unit with a zero high byte, which is correct UTF-16 for ASCII
// names only. The terminating zero unit is part of the result and so of its size: "AB" gives 6
// bytes.
ContainerBytes utf16_name(const std::string& name) {
    ContainerBytes out;
    for (char c : name) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

}  // namespace

// The put functions overwrite bytes that must already exist, as the indexing is unchecked. They
// write byte by byte, so the result is little-endian on any host and `at` needs no alignment.
void put_le16(ContainerBytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_le32(ContainerBytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_le64(ContainerBytes& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Grows the buffer first, because put_le32 can only write into existing bytes.
void append_le32(ContainerBytes& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    put_le32(bytes, bytes.size() - 4, value);
}

void append_le64(ContainerBytes& bytes, std::uint64_t value) {
    bytes.resize(bytes.size() + 8);
    put_le64(bytes, bytes.size() - 8, value);
}

// Encodes data as literal runs followed by the end opcode 0x11, with no back references. Empty
// input gives the end opcode alone.
ContainerBytes ac18_literal_stream(std::span<const std::uint8_t> data) {
    ContainerBytes padded(data.begin(), data.end());
    // The shortest run written here is 4 bytes, so an input of 1 to 3 bytes is zero-padded to 4
    // and decompresses to more than was passed in.
    if (!padded.empty() && padded.size() < 4) padded.resize(4, 0);
    ContainerBytes out;
    std::size_t at = 0;
    while (at < padded.size()) {
        const std::size_t remaining = padded.size() - at;
        // Takes at most 272 bytes per run but never leaves a tail of 1 to 3 bytes, which could not
        // be encoded. With 274 bytes left, a run of 272 would strand 2, so the run is 270 and the
        // next one 4.
        std::size_t run = remaining <= 272 ? remaining : (remaining - 272 >= 4 ? 272 : remaining - 4);
        if (run <= 18) {
            // Runs of 4 to 18 fit one length byte, 0x01 to 0x0F. Longer ones take a zero byte and
            // then run - 18, which the cap of 272 keeps between 1 and 254, so the second byte is
            // never zero.
            out.push_back(static_cast<std::uint8_t>(run - 3));
        } else {
            out.push_back(0x00);
            out.push_back(static_cast<std::uint8_t>(run - 18));
        }
        out.insert(out.end(), padded.begin() + static_cast<std::ptrdiff_t>(at),
                   padded.begin() + static_cast<std::ptrdiff_t>(at + run));
        at += run;
    }
    out.push_back(0x11);
    return out;
}

// Encodes the whole input as one literal run: a length prefix in one of several forms, then the
// bytes permuted in groups of up to 32. Unlike the AC18 stream, it has no end opcode and does not
// pad short input.
ContainerBytes ac21_literal_stream(std::span<const std::uint8_t> data) {
    const std::size_t n = data.size();
    ContainerBytes out;
    if (n == 0) return {0x00};
    if (n < 8) {
        out = {0x20, 0x00, 0x00, static_cast<std::uint8_t>(n)};
    } else if (n < 0x17) {
        out.push_back(static_cast<std::uint8_t>(n - 8));
    } else {
        // From 23 bytes on, the length is 0x0F plus an extension holding n - 23. For n = 272 the
        // rest is 249, which fits one byte.
        out.push_back(0x0F);
        std::size_t rest = n - 0x17;
        if (rest < 0xFF) {
            out.push_back(static_cast<std::uint8_t>(rest));
        } else {
            // An 0xFF byte moves the rest to 16-bit words, low byte first, where a full 0xFFFF
            // means that another word follows. For n = 300 the rest is 277, less 255 leaves 22,
            // giving FF 16 00. The last word is written even when it is zero, as it ends the
            // chain.
            out.push_back(0xFF);
            rest -= 0xFF;
            while (rest >= 0xFFFF) {
                out.push_back(0xFF);
                out.push_back(0xFF);
                rest -= 0xFFFF;
            }
            out.push_back(static_cast<std::uint8_t>(rest));
            out.push_back(static_cast<std::uint8_t>(rest >> 8));
        }
    }
    const std::size_t base = out.size();
    out.resize(base + n);
    std::size_t at = 0;
    // The plain byte i of a group goes to the stored place that the decoder will read it from, so
    // the table indexes the destination and not the source.
    for (; n - at >= 32; at += 32)
        for (std::size_t i = 0; i < 32; ++i)
            out[base + at + REORDER_32[i]] = data[at + i];
    // The 1 to 31 bytes after the last full group use the permutation for their own length.
    if (n > at) {
        const auto row = reorder_row(n - at);
        for (std::size_t i = 0; i < row.size(); ++i)
            out[base + at + row[i]] = data[at + i];
    }
    return out;
}

namespace {

// GF(2^8) arithmetic over `polynomial`, by shift and add.
struct Gf256 {
    // The reduction polynomial including its x^8 term (bit 0x100), so the XOR in mul clears the
    // overflow bit and brings the value back under 256.
    unsigned polynomial;
    std::uint8_t mul(std::uint8_t a, std::uint8_t b) const {
        unsigned x = a, out = 0;
        for (; b != 0; b >>= 1) {
            if (b & 1) out ^= x;
            x <<= 1;
            if (x & 0x100) x ^= polynomial;
        }
        return static_cast<std::uint8_t>(out);
    }
    std::uint8_t pow(std::uint8_t a, std::size_t n) const {
        std::uint8_t out = 1;
        for (std::size_t i = 0; i < n; ++i)
            out = mul(out, a);
        return out;
    }
    // Every nonzero element satisfies a^255 = 1, so a^254 is its inverse. Zero has none and yields
    // 0, so callers must not pass it.
    std::uint8_t inverse(std::uint8_t a) const { return pow(a, 254); }
};

}  // namespace

// Builds one systematic Reed-Solomon block of 255 bytes: k data bytes followed by 255 - k parity
// bytes, 16 for k = 239 and 4 for k = 251. The parity is found by solving the equations that make
// the block polynomial vanish at the required roots, not by polynomial division. Shorter data is
// zero-filled and bytes past k are ignored.
ContainerBytes ac21_code_block(std::span<const std::uint8_t> data, std::size_t k) {
    // The field depends on k: 239 selects one polynomial and every other k the second. Parity
    // computed in the wrong field would not check.
    const Gf256 field{k == 239 ? 0x169u : 0x11Du};
    const std::size_t r = 255 - k;
    ContainerBytes block(255, 0);
    std::copy_n(data.begin(), std::min(k, data.size()), block.begin());
    // Row i (root a^(i+1)): sum over parity p of P_p a^((i+1)(k+p)) = sum over m < k of d_m a^((i+1)m).
    std::vector<std::vector<std::uint8_t>> rows(r, std::vector<std::uint8_t>(r + 1, 0));
    // Each pass fills one equation of the augmented matrix, with the parity coefficients in
    // columns 0 to r - 1 and the known data sum in column r. The sum needs no sign change when it
    // moves across, since adding and subtracting are both XOR here.
    for (std::size_t i = 0; i < r; ++i) {
        const std::uint8_t root = field.pow(2, i + 1);
        std::uint8_t right = 0;
        std::uint8_t power = 1;  // root^m
        for (std::size_t m = 0; m < k; ++m, power = field.mul(power, root))
            right ^= field.mul(block[m], power);
        // `power` is deliberately not reset: the loop above leaves it at root^k, which is the
        // coefficient of the first parity byte.
        for (std::size_t p = 0; p < r; ++p, power = field.mul(power, root))
            rows[i][p] = power;
        rows[i][r] = right;
    }
    // Gauss-Jordan elimination; the matrix is a Vandermonde one with distinct nodes.
    for (std::size_t c = 0; c < r; ++c) {
        // The search has no bound because the matrix is invertible, so a nonzero entry exists in
        // this column at or below row c.
        std::size_t pivot = c;
        while (rows[pivot][c] == 0)
            ++pivot;
        std::swap(rows[c], rows[pivot]);
        // Held by value, since the scaling loop turns rows[c][c] into 1 while it runs. The factor
        // in the elimination below is copied for the same reason.
        const std::uint8_t scale = field.inverse(rows[c][c]);
        for (std::uint8_t& v : rows[c])
            v = field.mul(v, scale);
        for (std::size_t i = 0; i < r; ++i) {
            if (i == c || rows[i][c] == 0) continue;
            const std::uint8_t factor = rows[i][c];
            // Runs through column r as well, so the right-hand side follows the row operations.
            for (std::size_t q = 0; q <= r; ++q)
                rows[i][q] ^= field.mul(factor, rows[c][q]);
        }
    }
    // The left part is now the identity matrix, so the last column is the parity itself.
    for (std::size_t p = 0; p < r; ++p)
        block[k + p] = rows[p][r];
    return block;
}

// Splits data into `blocks` pieces of k bytes and stores byte m of block j at j + m * blocks, so
// neighbouring bytes belong to different blocks. With 3 blocks the output starts with byte 0 of
// blocks 0, 1 and 2. Data beyond blocks * k is dropped, so callers must pass enough blocks.
// Without parity the last 255 - k bytes of each block stay zero.
ContainerBytes ac21_interleave(std::span<const std::uint8_t> data, std::size_t k, std::size_t blocks,
                               bool parity) {
    ContainerBytes out(blocks * 255, 0);
    for (std::size_t j = 0; j < blocks; ++j) {
        // Clamped so that blocks lying wholly past the end of the data get an empty view, not an
        // out-of-range subspan, and are encoded as zeros.
        const std::size_t first = std::min(j * k, data.size());
        const std::span<const std::uint8_t> part = data.subspan(first, std::min(k, data.size() - first));
        ContainerBytes block(255, 0);
        if (parity) {
            block = ac21_code_block(part, k);
        } else {
            std::copy(part.begin(), part.end(), block.begin());
        }
        for (std::size_t m = 0; m < 255; ++m)
            out[j + m * blocks] = block[m];
    }
    return out;
}

// --- AC15 --------------------------------------------------------------------------------

ContainerBytes ac15_header(const DwgTestHeader& header, std::int32_t count,
                           const std::vector<Ac15Locator>& records) {
    // The fixed part is 25 bytes long and each locator adds 9: a number byte, an offset and a
    // size. `count` is written as given and not taken from `records`, so a test can make the two
    // disagree.
    ContainerBytes out(0x19, 0);
    std::copy_n(header.version.begin(), std::min<std::size_t>(6, header.version.size()), out.begin());
    out[0x0B] = header.maintenance_version;
    put_le32(out, 0x0D, static_cast<std::uint32_t>(header.preview_address));
    put_le16(out, 0x13, header.code_page);
    put_le32(out, 0x15, static_cast<std::uint32_t>(count));
    for (const auto& record : records) {
        out.push_back(record.number);
        append_le32(out, static_cast<std::uint32_t>(record.offset));
        append_le32(out, static_cast<std::uint32_t>(record.size));
    }
    return out;
}

ContainerBytes build_ac15_file(const DwgTestHeader& header, const ContainerBytes& header_section,
                               const ContainerBytes& classes, const ContainerBytes& objects,
                               const ContainerBytes& handles) {
    // 25 header bytes, four 9-byte locators and 32 zero bytes put the first section at 93. The
    // number of locators below has to match the 4 used here and in the ac15_header call.
    const std::size_t header_at = 0x19 + 4 * 9 + 0x20;
    const std::size_t classes_at = header_at + header_section.size();
    const std::size_t aux_at = classes_at + classes.size();
    const std::size_t objects_at = aux_at;
    const std::size_t handles_at = objects_at + objects.size();
    // The locator numbered 5 is empty and shares its offset with the objects. The objects
    // themselves get no locator and sit between the classes and the handles.
    const std::vector<Ac15Locator> records = {
        {0, static_cast<std::int32_t>(header_at), static_cast<std::int32_t>(header_section.size())},
        {1, static_cast<std::int32_t>(classes_at), static_cast<std::int32_t>(classes.size())},
        {5, static_cast<std::int32_t>(aux_at), 0},
        {2, static_cast<std::int32_t>(handles_at), static_cast<std::int32_t>(handles.size())},
    };
    // The appends must follow the order in which the offsets above were computed.
    ContainerBytes out = ac15_header(header, 4, records);
    pad_to(out, header_at);
    append(out, header_section);
    append(out, classes);
    append(out, objects);
    append(out, handles);
    out.resize(out.size() + 0x20, 0);
    return out;
}

// --- AC18 --------------------------------------------------------------------------------

ContainerBytes ac18_fixed_header(const DwgTestHeader& header) {
    // The AC1021 builder starts from this same 0x80-byte block; what comes after it differs
    // between the two layouts.
    ContainerBytes out(0x80, 0);
    std::copy_n(header.version.begin(), std::min<std::size_t>(6, header.version.size()), out.begin());
    out[0x0B] = header.maintenance_version;
    put_le32(out, 0x0D, static_cast<std::uint32_t>(header.preview_address));
    out[0x11] = 0x1F;
    out[0x12] = 0x08;
    put_le16(out, 0x13, header.code_page);
    return out;
}

ContainerBytes ac18_inner_header(std::uint64_t page_map_address, std::uint32_t section_map_page) {
    ContainerBytes block(0x6C, 0);
    const char identifier[12] = {'A', 'c', 'F', 's', 's', 'F', 'c', 'A', 'J', 'M', 'B', 0};
    std::copy_n(identifier, 12, block.begin());
    put_le64(block, 0x54, page_map_address);
    put_le32(block, 0x5C, section_map_page);
    std::uint32_t state = 1;
    // XORs every byte with bits 16 to 23 of a linear congruential generator that starts at 1 and
    // wraps at 32 bits. The first state is 2745024, whose key byte is 0x29, so 'A' (0x41) is
    // stored as 0x68. Applying the same stream again restores the block, so all fields must be set
    // before this loop.
    for (auto& byte : block) {
        state = state * 214013u + 2531011u;
        byte ^= static_cast<std::uint8_t>(state >> 16);
    }
    return block;
}

// Wraps map data in a 20-byte header. The size field normally holds data.size(), but
// `decompressed_size` can replace it, so a test can declare a size that differs from the real one.
ContainerBytes ac18_system_page(std::span<const std::uint8_t> data, bool compressed,
                                std::optional<std::int32_t> decompressed_size) {
    const ContainerBytes stored =
        compressed ? ac18_literal_stream(data) : ContainerBytes(data.begin(), data.end());
    ContainerBytes out(20, 0);
    put_le32(out, 0x00, compressed ? 0x41630E3B : 0x4163043B);
    put_le32(out, 0x04,
             static_cast<std::uint32_t>(decompressed_size.value_or(static_cast<std::int32_t>(data.size()))));
    put_le32(out, 0x08, static_cast<std::uint32_t>(stored.size()));
    put_le32(out, 0x0C, compressed ? 2 : 1);
    append(out, stored);
    return out;
}

namespace {

// Two running sums modulo 65521 in the style of Adler-32, continuing from the halves of `seed`.
// With seed 0 the bytes 1, 2 give low 3 and high 4, so 0x00040003.
std::uint32_t ac18_page_sum(std::uint32_t seed, std::span<const std::uint8_t> bytes) {
    std::uint32_t low = seed & 0xFFFF;
    std::uint32_t high = seed >> 16;
    for (const std::uint8_t b : bytes) {
        low = (low + b) % 0xFFF1;
        high = (high + low) % 0xFFF1;
    }
    return (high << 16) | low;
}

}  // namespace

ContainerBytes ac18_data_page(std::uint64_t file_offset, std::span<const std::uint8_t> stored,
                              std::uint64_t start_offset) {
    // The mask depends on where the page starts, so `file_offset` must be the page's final
    // position in the file; a page moved afterwards can no longer be unmasked.
    const std::uint32_t mask = static_cast<std::uint32_t>(file_offset) ^ 0x4164536Bu;
    // The header unmasked, with the checksums of the data (last word) and of the header itself
    // (seventh word, zero while it is summed, seeded with the data's).
    ContainerBytes out(32, 0);
    put_le32(out, 0x00, 0x4163043B);
    put_le32(out, 0x08, static_cast<std::uint32_t>(stored.size()));
    put_le32(out, 0x10, static_cast<std::uint32_t>(start_offset));
    put_le32(out, 0x14, static_cast<std::uint32_t>(start_offset >> 32));
    const std::uint32_t data_sum = ac18_page_sum(0, stored);
    put_le32(out, 0x1C, data_sum);
    put_le32(out, 0x18, ac18_page_sum(data_sum, out));
    // Masking comes last, since the header checksum covers the plain words. Only the header is
    // masked, not the stored data.
    for (std::size_t at = 0; at < 32; at += 4)
        for (std::size_t b = 0; b < 4; ++b)
            out[at + b] ^= static_cast<std::uint8_t>(mask >> (8 * b));
    append(out, stored);
    return out;
}

ContainerBytes build_ac18_file(const DwgTestHeader& header, const std::vector<DwgTestSection>& sections) {
    ContainerBytes file = ac18_fixed_header(header);
    // Reserves 0x80 to 0x100 for the inner header, which is written at the end; its 0x6C bytes
    // fit. Pages start at 0x100.
    file.resize(0x100, 0);
    // The map records sizes and no addresses, so entries must be added in the order in which pages
    // are appended.
    std::vector<std::pair<std::int32_t, std::int32_t>> entries;  // page number, size
    std::int32_t next_page = 1;
    ContainerBytes section_map(20, 0);
    put_le32(section_map, 0, static_cast<std::uint32_t>(sections.size()));
    for (const auto& section : sections) {
        const auto pages = split_pages(section);
        // A fixed descriptor of 96 bytes, then 16 bytes for each page. The name field runs from
        // 0x20 to the end, so a name of 64 characters fills it without a terminator.
        ContainerBytes descriptor(96, 0);
        put_le64(descriptor, 0x00, section.data.size());
        put_le32(descriptor, 0x08, static_cast<std::uint32_t>(pages.size()));
        put_le32(descriptor, 0x0C, static_cast<std::uint32_t>(section.page_size));
        put_le32(descriptor, 0x14, section.compressed ? 2 : 1);
        std::copy_n(section.name.begin(), std::min<std::size_t>(64, section.name.size()),
                    descriptor.begin() + 0x20);
        std::uint64_t start = 0;
        for (const auto& page : pages) {
            const ContainerBytes stored =
                section.compressed ? ac18_literal_stream(page) : ContainerBytes(page.begin(), page.end());
            // file.size() must be read before the append, because it is the offset this page will
            // occupy.
            const ContainerBytes bytes = ac18_data_page(file.size(), stored, start);
            append(file, bytes);
            entries.emplace_back(next_page, static_cast<std::int32_t>(bytes.size()));
            append_le32(descriptor, static_cast<std::uint32_t>(next_page));
            append_le32(descriptor, static_cast<std::uint32_t>(stored.size()));
            append_le64(descriptor, start);
            ++next_page;
            // Advances by the plain page length, not the stored one: start offsets are positions
            // in the decompressed section.
            start += page.size();
        }
        append(section_map, descriptor);
    }
    const std::int32_t section_map_page = next_page++;
    const ContainerBytes section_map_bytes = ac18_system_page(section_map, true);
    append(file, section_map_bytes);
    entries.emplace_back(section_map_page, static_cast<std::int32_t>(section_map_bytes.size()));
    const std::int32_t page_map_page = next_page++;
    const std::size_t page_map_offset = file.size();
    // The page map lists itself; its compressed length depends only on its data length.
    ContainerBytes page_map((entries.size() + 1) * 8, 0);
    // Measured on a zero-filled map of the final length, so the size can be put into the map
    // before it is encoded. With one data page there are 3 entries, hence 24 bytes, a 27-byte
    // stream and a 47-byte page.
    const std::size_t page_map_size = ac18_system_page(page_map, true).size();
    entries.emplace_back(page_map_page, static_cast<std::int32_t>(page_map_size));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        put_le32(page_map, 8 * i, static_cast<std::uint32_t>(entries[i].first));
        put_le32(page_map, 8 * i + 4, static_cast<std::uint32_t>(entries[i].second));
    }
    append(file, ac18_system_page(page_map, true));
    // The stored page map address counts from 0x100, not from the start of the file.
    const ContainerBytes inner =
        ac18_inner_header(page_map_offset - 0x100, static_cast<std::uint32_t>(section_map_page));
    std::copy(inner.begin(), inner.end(), file.begin() + 0x80);
    return file;
}

// --- AC1021 ------------------------------------------------------------------------------

ContainerBytes ac21_encoded_header(std::span<const std::uint8_t> data717) {
    // Forced to 717 bytes, which is 3 blocks of 239. Encoding gives 765 bytes, and zeros fill the
    // rest up to 0x400.
    ContainerBytes data(data717.begin(), data717.end());
    data.resize(717, 0);
    ContainerBytes out = ac21_interleave(data, 239, 3);
    out.resize(0x400, 0);
    return out;
}

ContainerBytes ac21_system_page(std::span<const std::uint8_t> data) {
    // The length is rounded up to 8 before blocks are counted, which can add a block: 239 bytes
    // become 240 and take two blocks, 510 bytes stored.
    const std::size_t aligned = (data.size() + 7) & ~std::size_t{7};
    const std::size_t blocks = (aligned + 238) / 239;
    return ac21_interleave(data, 239, blocks);
}

ContainerBytes build_ac21_file(const DwgTestHeader& header, const std::vector<DwgTestSection>& sections,
                               bool compress_metadata) {
    ContainerBytes file = ac18_fixed_header(header);
    // Leaves room for the 0x400-byte encoded header at 0x80. Page offsets in this layout count
    // from 0x480.
    file.resize(0x480, 0);
    std::vector<std::pair<std::uint64_t, std::int64_t>> entries;  // size, id
    std::int64_t next_page = 1;
    ContainerBytes section_map;
    for (const auto& section : sections) {
        const auto pages = split_pages(section);
        const ContainerBytes name = utf16_name(section.name);
        ContainerBytes fixed(64, 0);
        put_le64(fixed, 0x00, section.data.size());
        put_le64(fixed, 0x08, section.page_size);
        put_le64(fixed, 0x20, name.size());
        put_le64(fixed, 0x30, section.compressed ? 4 : 1);
        put_le64(fixed, 0x38, pages.size());
        append(section_map, fixed);
        append(section_map, name);
        std::uint64_t start = 0;
        for (const auto& page : pages) {
            ContainerBytes bytes;
            std::uint64_t compressed_size = page.size();
            if (section.compressed) {
                const ContainerBytes stream = ac21_literal_stream(page);
                compressed_size = stream.size();
                const std::size_t aligned = (stream.size() + 7) & ~std::size_t{7};
                // Data pages use k = 251, while the header and the maps use 239. Uncompressed
                // pages are stored raw, with neither parity nor interleaving.
                bytes = ac21_interleave(stream, 251, (aligned + 250) / 251);
            } else {
                bytes.assign(page.begin(), page.end());
            }
            ContainerBytes entry(56, 0);
            put_le64(entry, 0x00, start);
            put_le64(entry, 0x08, bytes.size());
            put_le64(entry, 0x10, static_cast<std::uint64_t>(next_page));
            put_le64(entry, 0x18, page.size());
            put_le64(entry, 0x20, compressed_size);
            append(section_map, entry);
            // next_page is advanced only here, after the entry above has stored it, so the section
            // map and the page map name the same id.
            entries.emplace_back(bytes.size(), next_page++);
            append(file, bytes);
            start += page.size();
        }
    }
    const std::int64_t section_map_id = next_page++;
    const std::uint64_t section_map_offset = file.size() - 0x480;
    const ContainerBytes section_map_bytes = ac21_system_page(section_map);
    append(file, section_map_bytes);
    entries.emplace_back(section_map_bytes.size(), section_map_id);
    const std::int64_t page_map_id = next_page++;
    const std::uint64_t page_map_offset = file.size() - 0x480;
    ContainerBytes page_map((entries.size() + 1) * 16, 0);
    // As in the AC18 layout, the map lists itself, and its encoded size follows from its length
    // alone. Three entries take 48 bytes, which fit one block of 255.
    entries.emplace_back(ac21_system_page(page_map).size(), page_map_id);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        put_le64(page_map, 16 * i, entries[i].first);
        put_le64(page_map, 16 * i + 8, static_cast<std::uint64_t>(entries[i].second));
    }
    append(file, ac21_system_page(page_map));
    (void)section_map_offset;

    ContainerBytes metadata(0x110, 0);
    put_le64(metadata, 8 * 3, 1);
    put_le64(metadata, 8 * 7, page_map_offset);
    // Both words get the same length because system pages hold their data uncompressed; the
    // section map size is repeated below for the same reason.
    put_le64(metadata, 8 * 10, page_map.size());
    put_le64(metadata, 8 * 11, page_map.size());
    put_le64(metadata, 8 * 22, section_map.size());
    put_le64(metadata, 8 * 24, static_cast<std::uint64_t>(section_map_id));
    put_le64(metadata, 8 * 25, section_map.size());
    put_le64(metadata, 8 * 27, 1);
    ContainerBytes data(717, 0);
    // The sign of the length at 0x18 tells the two forms apart: positive for a compressed stream,
    // negative (-0x110) for raw bytes. The 272 metadata bytes compress to 274, well within the
    // space after 0x20.
    if (compress_metadata) {
        const ContainerBytes stream = ac21_literal_stream(metadata);
        put_le32(data, 0x18, static_cast<std::uint32_t>(stream.size()));
        std::copy(stream.begin(), stream.end(), data.begin() + 0x20);
    } else {
        put_le32(data, 0x18, static_cast<std::uint32_t>(-0x110));
        std::copy(metadata.begin(), metadata.end(), data.begin() + 0x20);
    }
    const ContainerBytes encoded = ac21_encoded_header(data);
    std::copy(encoded.begin(), encoded.end(), file.begin() + 0x80);
    return file;
}

// --- Preview -----------------------------------------------------------------------------

ContainerBytes preview_block(std::uint64_t block_offset,
                             const std::vector<std::pair<std::uint8_t, ContainerBytes>>& images) {
    static constexpr std::uint8_t SENTINEL[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                                  0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
    ContainerBytes out(SENTINEL, SENTINEL + 16);
    std::size_t image_bytes = 0;
    for (const auto& image : images)
        image_bytes += image.second.size();
    // Counts the image-count byte, the 9-byte entries and the image data, but neither sentinel nor
    // the size word itself. Two images of 10 and 20 bytes give 1 + 18 + 30 = 49.
    const std::size_t overall = 1 + 9 * images.size() + image_bytes;
    append_le32(out, static_cast<std::uint32_t>(overall));
    out.push_back(static_cast<std::uint8_t>(images.size()));
    // Image addresses are absolute, so `block_offset` must be where the block will sit in the
    // file. The 21 covers the sentinel, the size word and the count byte. At offset 256 with two
    // images, the first starts at 295.
    std::uint64_t start = block_offset + 21 + 9 * images.size();
    for (const auto& image : images) {
        out.push_back(image.first);
        append_le32(out, static_cast<std::uint32_t>(start));
        append_le32(out, static_cast<std::uint32_t>(image.second.size()));
        start += image.second.size();
    }
    for (const auto& image : images)
        append(out, image.second);
    // The end sentinel is the bitwise complement of the start one.
    for (std::uint8_t b : SENTINEL)
        out.push_back(static_cast<std::uint8_t>(~b));
    return out;
}

}  // namespace cad::test
