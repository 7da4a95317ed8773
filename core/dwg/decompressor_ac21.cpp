/*
 * Decompresses a byte range of the source by alternating two steps: a literal run, whose bytes are
 * stored in a shuffled order, and an instruction that copies earlier output. The low three bits of
 * an instruction's last byte say how many literals follow; when they are zero, the next byte
 * decides which step comes next. Reaching the end of the range between steps is success, while a
 * read or a literal run outside the buffers gives false and leaves what was written so far. Small
 * outputs pass through a scratch buffer.
 */
#include "core/dwg/decompressor_ac21.h"

#include <array>
#include <cstring>

namespace cad {

namespace {

// Row n (1 to 31) is the source byte order of a reordered literal run of n bytes; row 32 is the
// order of a 32-byte block.
constexpr std::uint8_t REORDER[33][32] = {
    {},
    {0},
    {1, 0},
    {2, 1, 0},
    {0, 1, 2, 3},
    {4, 0, 1, 2, 3},
    {5, 1, 2, 3, 4, 0},
    {6, 5, 1, 2, 3, 4, 0},
    {0, 1, 2, 3, 4, 5, 6, 7},
    {8, 0, 1, 2, 3, 4, 5, 6, 7},
    {9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {10, 9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7},
    {12, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7},
    {13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {14, 13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {9, 10, 11, 12, 13, 14, 15, 16, 8, 0, 1, 2, 3, 4, 5, 6, 7},
    {17, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {18, 17, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {22, 21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {26, 25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9,
     10, 11, 12, 13, 14, 15, 0,  1,  2,  3,  4,  5,  6,  7},
    {29, 28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8,
     9,  10, 11, 12, 13, 14, 15, 0,  1,  2,  3,  4,  5,  6,  7},
    {30, 26, 27, 28, 29, 18, 19, 20, 21, 22, 23, 24, 25, 10, 11, 12,
     13, 14, 15, 16, 17, 2,  3,  4,  5,  6,  7,  8,  9,  1,  0},
    {24, 25, 26, 27, 28, 29, 30, 31, 16, 17, 18, 19, 20, 21, 22, 23,
     8,  9,  10, 11, 12, 13, 14, 15, 0,  1,  2,  3,  4,  5,  6,  7},
};

// Copies `count` bytes (1 to 32) in the order of REORDER[count]; both ranges are checked.
bool copy_reordered(std::span<const std::uint8_t> source, std::size_t position,
                    std::span<std::uint8_t> output, std::size_t output_position, std::size_t count) {
    if (count == 0 || count > 32) return false;
    // The position is compared first, so the subtraction cannot wrap. For a count of 3 the output
    // receives source bytes 2, 1, 0.
    if (position > source.size() || source.size() - position < count) return false;
    if (output_position > output.size() || output.size() - output_position < count) return false;
    const std::uint8_t* order = REORDER[count];
    for (std::size_t i = 0; i < count; ++i)
        output[output_position + i] = source[position + order[i]];
    return true;
}

// A decoded back-reference: how many bytes to copy, how far back they start, and the byte whose
// low three bits count the literals after it.
struct Instruction {
    std::uint64_t length = 0;
    std::uint64_t offset = 0;
    std::uint8_t t = 0;
};

}  // namespace

bool copy_n_reordered(std::span<const std::uint8_t> source, std::size_t position,
                      std::span<std::uint8_t> output, std::size_t output_position, std::size_t count) {
    // Runs of 32 are turned away here; the decoder below copies its full blocks through the inner
    // function.
    if (count >= 32) return false;
    return copy_reordered(source, position, output, output_position, count);
}

bool dwg_ac21_decompress_body(std::span<const std::uint8_t> source, std::uint32_t start,
                              std::uint32_t compressed_length, std::span<std::uint8_t> output) {
    const std::uint64_t end = static_cast<std::uint32_t>(start + compressed_length);
    const std::uint64_t source_size = source.size();
    const std::uint64_t output_size = output.size();
    std::uint64_t pos = std::uint64_t{start} + 1;
    // A range of zero or one byte has nothing after its first opcode and succeeds with no output.
    if (pos >= end) return true;
    if (start >= source_size) return false;
    // Checks against the source and not against `end`, so an operand may lie past the range as
    // long as the source has it. `end` is tested only between steps.
    auto read_byte = [&](std::uint8_t& value) {
        if (pos >= source_size) return false;
        value = source[static_cast<std::size_t>(pos)];
        ++pos;
        return true;
    };

    std::uint8_t op = source[start];
    std::uint64_t pending = 0;
    if ((op & 0xF0) == 0x20) {
        if (std::uint64_t{start} + 3 >= source_size) return false;
        // With a high nibble of 2 in the first byte, the first run's length is in the low three
        // bits of the fourth byte, and the literals begin right after that byte.
        pending = source[start + 3] & 7u;
        pos = std::uint64_t{start} + 4;
    }
    std::uint64_t out = 0;
    bool literal_step = true;
    for (;;) {
        if (literal_step) {
            // Literal step.
            if (pos >= end) return true;
            // A count of 1 to 7 left by the last instruction comes first; only when it is zero
            // does the opcode give the length.
            std::uint64_t count = pending;
            if (count == 0) {
                // Opcode 0x03 means 11 bytes. 0x0F gives 23, the value that calls for an extension
                // byte: 0x10 there makes 39, and 0xFF makes 278 and adds 16-bit words for as long
                // as they are 0xFFFF. The words 0xFFFF and 0x0001 would bring it to 65814.
                count = std::uint64_t{op} + 8;
                if (count == 0x17) {
                    std::uint8_t x = 0;
                    if (!read_byte(x)) return false;
                    count = 0x17 + std::uint64_t{x};
                    if (x == 0xFF) {
                        for (;;) {
                            std::uint8_t lo = 0;
                            std::uint8_t hi = 0;
                            if (!read_byte(lo) || !read_byte(hi)) return false;
                            const std::uint32_t v = lo | (std::uint32_t{hi} << 8);
                            count += v;
                            if (v != 0xFFFF) break;
                        }
                    }
                }
            }
            // Comparing `count` with the size first keeps the subtraction from wrapping, here and
            // for the output.
            if (count > source_size || pos > source_size - count) return false;
            if (count > output_size || out > output_size - count) return false;
            std::size_t s = static_cast<std::size_t>(pos);
            std::size_t o = static_cast<std::size_t>(out);
            std::uint64_t left = count;
            // Each block of 32 is shuffled by itself and the rest uses the row of its own length:
            // 70 bytes are copied as 32, 32 and 6. The results need no test, since the whole run
            // was checked above.
            while (left >= 32) {
                copy_reordered(source, s, output, o, 32);
                s += 32;
                o += 32;
                left -= 32;
            }
            if (left > 0) copy_reordered(source, s, output, o, static_cast<std::size_t>(left));
            pos += count;
            out += count;
            if (pos >= end) return true;
            // The byte after a literal run is always an instruction, even with a high nibble of 0.
            if (!read_byte(op)) return false;
        }
        // Instruction step.
        Instruction ins;
        std::uint8_t b1 = 0;
        std::uint8_t b2 = 0;
        std::uint8_t b3 = 0;
        std::uint8_t b4 = 0;
        switch (op >> 4) {
            case 0:
                if (!read_byte(b1) || !read_byte(b2)) return false;
                // Bit 7 of b2 adds 16 to the length and bits 3 to 6 extend the offset. Op 0x05, b1
                // 0x10 and b2 0x88 give length 5 + 19 + 16 = 40 and offset 16 + 256 + 1 = 273.
                ins.length = std::uint64_t{op & 0x0Fu} + 0x13 + ((b2 >> 3) & 0x10u);
                ins.offset = std::uint64_t{b1} + (std::uint64_t{b2 & 0x78u} << 5) + 1;
                ins.t = b2;
                break;
            case 1:
                if (!read_byte(b1) || !read_byte(b2)) return false;
                // Lengths 3 to 18 with offsets up to 255 + 7936 + 1 = 8192.
                ins.length = std::uint64_t{op & 0x0Fu} + 3;
                ins.offset = std::uint64_t{b1} + (std::uint64_t{b2 & 0xF8u} << 5) + 1;
                ins.t = b2;
                break;
            case 2:
                if (!read_byte(b1) || !read_byte(b2) || !read_byte(b3)) return false;
                // Bit 3 of the opcode selects the form. Without it the length is at most 255 and
                // may be zero, in which case nothing is copied.
                if ((op & 8) == 0) {
                    ins.length = std::uint64_t{b3 & 0xF8u} + (op & 7u);
                    ins.offset = std::uint64_t{b1} + 256 * std::uint64_t{b2};
                    ins.t = b3;
                } else {
                    if (!read_byte(b4)) return false;
                    // The length is put together from three bits of the opcode, eight of b3 and
                    // five of b4, on top of 256, so it runs from 256 to 65791.
                    ins.length = std::uint64_t{op & 7u} + (std::uint64_t{b3} << 3) +
                                 (std::uint64_t{b4 & 0xF8u} << 8) + 0x100;
                    ins.offset = std::uint64_t{b1} + 256 * std::uint64_t{b2} + 1;
                    ins.t = b4;
                }
                break;
            default:
                if (!read_byte(b1)) return false;
                // The nibble is 3 or more here and is the length itself. Op 0x45 with b1 0x0A
                // copies 4 bytes from 5 + 16 + 1 = 22 back, then 2 literals follow.
                ins.length = op >> 4;
                ins.offset = std::uint64_t{op & 0x0Fu} + (std::uint64_t{b1 & 0xF8u} << 1) + 1;
                ins.t = b1;
                break;
        }
        // Back-reference copy, byte by byte so that a short offset repeats the last bytes.
        if (ins.length != 0 && out >= ins.offset && out < output_size) {
            const std::uint64_t source_index = out - ins.offset;
            for (std::uint64_t k = 0; k < ins.length; ++k) {
                if (out + k >= output_size) break;
                output[static_cast<std::size_t>(out + k)] =
                    output[static_cast<std::size_t>(source_index + k)];
            }
        }
        // Moves on by the full length even when the copy was cut short or skipped. Once this
        // passes the end of the output, the next literal run is refused.
        out += ins.length;
        pending = ins.t & 7u;
        if (pending != 0) {
            literal_step = true;
            continue;
        }
        if (pos >= end) return true;
        std::uint8_t next = 0;
        if (!read_byte(next)) return false;
        // After an instruction without literals, a high nibble of 0 already means a literal run,
        // so an instruction of that kind is written with nibble 15 instead: 0xF5 stands for
        // instruction 0x05, whereas 0x05 starts a run of 13 bytes.
        if ((next >> 4) == 0x0F) {
            op = next & 0x0F;
            literal_step = false;
        } else if ((next >> 4) != 0) {
            op = next;
            literal_step = false;
        } else {
            op = next;
            literal_step = true;
        }
    }
}

bool dwg_decompress_ac21(std::span<const std::uint8_t> source, std::uint32_t start,
                         std::uint32_t compressed_length, std::span<std::uint8_t> output) {
    if (output.size() >= 32) return dwg_ac21_decompress_body(source, start, compressed_length, output);
    // Outputs under 32 bytes are decoded into 32 zeroed bytes, and the leading part is copied out
    // whatever the result, so positions the decoder did not reach become zero.
    std::array<std::uint8_t, 32> scratch{};
    const bool clean = dwg_ac21_decompress_body(source, start, compressed_length, scratch);
    if (!output.empty()) std::memcpy(output.data(), scratch.data(), output.size());
    return clean;
}

}  // namespace cad
