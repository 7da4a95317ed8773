/*
 * Expands a compressed page in one pass over the input, switching between literal runs and copies
 * from earlier output. All state is in the decoder: a read position, a write position and the
 * output limit, each copy being clamped to what is left. Decoding stops at the end opcode, at the
 * end of the input or when the output is full. Both entry points turn away empty input first,
 * because the decoder reads its first byte unchecked.
 */
#include "core/dwg/decompressor_ac18.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace cad {

namespace {

class Ac18Decoder {
public:
    Ac18Decoder(std::span<const std::uint8_t> input, std::span<std::uint8_t> output)
        : in_(input), out_(output.data()), limit_(output.size()) {}

    // The number of bytes written.
    std::size_t run() {
        // The initial literal run.
        const std::uint8_t first = in_[0];
        // 0x05 here means 8 literal bytes. A first byte above 0x0F is not consumed, so the loop
        // reads it again as an opcode.
        if (first >= 0x01 && first <= 0x0F) {
            pos_ = 1;
            copy_literal(std::size_t{first} + 3);
        } else if (first == 0x00) {
            if (in_.size() == 1) return size_;
            pos_ = 1;
            const auto count = extended_count();
            if (!count) return size_;
            copy_literal(18 + *count);
        }
        while (pos_ < in_.size() && size_ < limit_) {
            const std::uint8_t op = in_[pos_++];
            if (op <= 0x0F) {
                if (op == 0x00) {
                    if (pos_ >= in_.size()) {
                        // A run of 18 bytes with nothing left to copy.
                        break;
                    }
                    const auto count = extended_count();
                    if (!count) break;
                    // The short form ends at 0x0F + 3 = 18 bytes and an extended count is at least
                    // 1, so the long form begins at 19.
                    copy_literal(18 + *count);
                } else {
                    copy_literal(std::size_t{op} + 3);
                }
                continue;
            }
            // The end opcode falls in the far match range, so it must be tested before that
            // branch.
            if (op == 0x11) break;
            std::size_t length = 0;
            std::size_t offset = 0;
            std::uint8_t e = 0;
            std::uint8_t f = 0;
            std::size_t trailing = 0;
            if (op < 0x20) {
                // Far match.
                if ((op & 7) == 0) {
                    const auto count = extended_count();
                    if (!count) break;
                    length = 9 + *count;
                } else {
                    length = std::size_t{op & 7u} + 2;
                }
                if (!two_bytes(e, f)) break;
                // Bit 3 of the opcode adds 0x4000 once more. For op 0x12, e 0x04 and f 0x01 the
                // offset is 1 + 64 + 16384 = 16449.
                offset =
                    (std::size_t{op & 8u} << 11) + (std::size_t{e} >> 2) + (std::size_t{f} << 6) + 0x4000;
                trailing = e & 3u;
            } else if (op == 0x20) {
                const auto count = extended_count();
                if (!count) break;
                // Continues where the short form below stops: 0x3F gives 31 + 2 = 33 bytes, and
                // this form starts at 34.
                length = 0x21 + *count;
                if (!two_bytes(e, f)) break;
                offset = (std::size_t{e} >> 2) + (std::size_t{f} << 6) + 1;
                trailing = e & 3u;
            } else if (op < 0x40) {
                length = std::size_t{op & 0x1Fu} + 2;
                if (!two_bytes(e, f)) break;
                offset = (std::size_t{e} >> 2) + (std::size_t{f} << 6) + 1;
                trailing = e & 3u;
            } else {
                if (pos_ >= in_.size()) break;
                e = in_[pos_++];
                // For op 0x56 and e 0x02 the length is 4, the offset 1 + 8 + 1 = 10, and 2 literal
                // bytes follow.
                length = (std::size_t{op} >> 4) - 1;
                offset = ((std::size_t{op} >> 2) & 3u) + (std::size_t{e} << 2) + 1;
                trailing = op & 3u;
            }
            // The match comes first, as the up to three trailing literals belong after it in the
            // output.
            copy_match(length, offset);
            copy_literal(trailing);
        }
        return size_;
    }

private:
    // A run of 0x00 bytes (255 each) ended by a non-zero byte; none when the input ends first.
    std::optional<std::size_t> extended_count() {
        // The bytes 00 00 07 give 255 + 255 + 7 = 517.
        std::size_t total = 0;
        while (pos_ < in_.size()) {
            const std::uint8_t b = in_[pos_++];
            if (b != 0) return total + b;
            total += 255;
        }
        return std::nullopt;
    }

    bool two_bytes(std::uint8_t& e, std::uint8_t& f) {
        if (in_.size() - pos_ < 2) {
            // Moves to the end of the input, so a lone leftover byte is not taken for an opcode.
            pos_ = in_.size();
            return false;
        }
        e = in_[pos_];
        f = in_[pos_ + 1];
        pos_ += 2;
        return true;
    }

    void copy_literal(std::size_t count) {
        // Clamping to both remainders keeps `pos_` within the input and `size_` within the limit;
        // the subtractions elsewhere rely on that.
        const std::size_t n = std::min({count, in_.size() - pos_, limit_ - size_});
        if (n != 0) std::memcpy(out_ + size_, in_.data() + pos_, n);
        size_ += n;
        pos_ += n;
    }

    // A back-reference before the start of the output reads from the start; with nothing written
    // yet it gives zero bytes. A source that overlaps the bytes being written repeats them.
    void copy_match(std::size_t length, std::size_t offset) {
        const std::size_t n = std::min(length, limit_ - size_);
        if (n == 0) return;
        if (size_ == 0) {
            std::memset(out_, 0, n);
        } else {
            const std::size_t start = offset > size_ ? 0 : size_ - offset;
            // memcpy needs ranges that do not overlap. With 10 bytes written, offset 2 and length
            // 6, the copy starts at 8 and repeats the last two bytes three times, which needs the
            // forward byte loop.
            if (size_ - start >= n) {
                std::memcpy(out_ + size_, out_ + start, n);
            } else {
                for (std::size_t k = 0; k < n; ++k)
                    out_[size_ + k] = out_[start + k];
            }
        }
        size_ += n;
    }

    std::span<const std::uint8_t> in_;
    std::uint8_t* out_;
    std::size_t limit_;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace

std::vector<std::uint8_t> dwg_decompress_ac18(std::span<const std::uint8_t> input,
                                              std::size_t expected_size) {
    if (expected_size == 0 || input.empty()) return {};
    // At most 256 bytes come out of each input byte, and 64 more at the end.
    const std::size_t bound = input.size() <= (SIZE_MAX - 64) / 256 ? input.size() * 256 + 64 : SIZE_MAX;
    std::vector<std::uint8_t> out(std::min(expected_size, bound));
    // The decoder has finished before the resize, which only cuts off the unwritten tail.
    out.resize(Ac18Decoder(input, out).run());
    return out;
}

std::size_t dwg_decompress_ac18_into(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    if (output.empty() || input.empty()) return 0;
    return Ac18Decoder(input, output).run();
}

}  // namespace cad
