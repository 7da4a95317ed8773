#include "core/dwg/decompressor_ac18.h"

#include <algorithm>
#include <optional>

namespace cad {

namespace {

class Ac18Decoder {
public:
    Ac18Decoder(std::span<const std::uint8_t> input, std::size_t expected_size)
        : in_(input), limit_(expected_size) {
        const std::size_t bound = input.size() <= (SIZE_MAX - 64) / 256 ? input.size() * 256 + 64 : SIZE_MAX;
        out_.reserve(std::min(limit_, bound));
    }

    std::vector<std::uint8_t> run() {
        // The initial literal run.
        const std::uint8_t first = in_[0];
        if (first >= 0x01 && first <= 0x0F) {
            pos_ = 1;
            copy_literal(std::size_t{first} + 3);
        } else if (first == 0x00) {
            if (in_.size() == 1) return std::move(out_);
            pos_ = 1;
            const auto count = extended_count();
            if (!count) return std::move(out_);
            copy_literal(18 + *count);
        }
        while (pos_ < in_.size() && out_.size() < limit_) {
            const std::uint8_t op = in_[pos_++];
            if (op <= 0x0F) {
                if (op == 0x00) {
                    if (pos_ >= in_.size()) {
                        // A run of 18 bytes with nothing left to copy.
                        break;
                    }
                    const auto count = extended_count();
                    if (!count) break;
                    copy_literal(18 + *count);
                } else {
                    copy_literal(std::size_t{op} + 3);
                }
                continue;
            }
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
                offset =
                    (std::size_t{op & 8u} << 11) + (std::size_t{e} >> 2) + (std::size_t{f} << 6) + 0x4000;
                trailing = e & 3u;
            } else if (op == 0x20) {
                const auto count = extended_count();
                if (!count) break;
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
                length = (std::size_t{op} >> 4) - 1;
                offset = ((std::size_t{op} >> 2) & 3u) + (std::size_t{e} << 2) + 1;
                trailing = op & 3u;
            }
            copy_match(length, offset);
            copy_literal(trailing);
        }
        return std::move(out_);
    }

private:
    // A run of 0x00 bytes (255 each) ended by a non-zero byte; none when the input ends first.
    std::optional<std::size_t> extended_count() {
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
            pos_ = in_.size();
            return false;
        }
        e = in_[pos_];
        f = in_[pos_ + 1];
        pos_ += 2;
        return true;
    }

    void copy_literal(std::size_t count) {
        const std::size_t n = std::min({count, in_.size() - pos_, limit_ - out_.size()});
        out_.insert(out_.end(), in_.begin() + static_cast<std::ptrdiff_t>(pos_),
                    in_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
    }

    void copy_match(std::size_t length, std::size_t offset) {
        const std::size_t start_len = out_.size();
        const std::size_t start = offset > start_len ? 0 : start_len - offset;
        const std::size_t n = std::min(length, limit_ - out_.size());
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t source = start + k;
            out_.push_back(source < out_.size() ? out_[source] : std::uint8_t{0});
        }
    }

    std::span<const std::uint8_t> in_;
    std::size_t limit_;
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> out_;
};

}  // namespace

std::vector<std::uint8_t> dwg_decompress_ac18(std::span<const std::uint8_t> input,
                                              std::size_t expected_size) {
    if (expected_size == 0 || input.empty()) return {};
    return Ac18Decoder(input, expected_size).run();
}

}  // namespace cad
