#include "core/search/record_texts.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace cad {

namespace {

std::uint32_t checked_u32(std::size_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("record text too long");
    return static_cast<std::uint32_t>(value);
}

// The longest detail that an alias is looked for in: a record's detail is a short line (a text's
// kind with its tag and block name, a wire's number), and a look through a long one for each of many
// aliases would cost their product.
constexpr std::size_t SEARCHED_DETAIL_BYTES = 256;

// The bytes of a block: the counts and holders, the detail's and each alias's (offset, length), the
// texts.
std::size_t block_size(std::uint32_t alias_count, std::uint32_t byte_count) {
    return 3 * sizeof(std::uint32_t) + (std::size_t{alias_count} + 1) * 2 * sizeof(std::uint32_t) +
           byte_count;
}

// Where an alias lies in `detail`, or npos when it is to follow the bytes kept so far.
std::size_t alias_in_detail(std::string_view detail, std::string_view alias) {
    if (alias.empty()) return 0;
    return detail.size() <= SEARCHED_DETAIL_BYTES ? detail.find(alias) : std::string_view::npos;
}

// The block of `detail` and `aliases`, made in one allocation: an alias that the detail holds points
// into it.
template <class Text>
std::uintptr_t pack(std::string_view detail, std::span<const Text> aliases) {
    if (detail.empty() && aliases.empty()) return 0;
    std::size_t byte_count = detail.size();
    for (const Text& text : aliases) {
        const std::string_view alias(text);
        if (alias_in_detail(detail, alias) == std::string_view::npos) byte_count += alias.size();
    }
    // Aliases, bytes and one holder.
    const std::uint32_t counts[3] = {checked_u32(aliases.size()), checked_u32(byte_count), 1};
    const std::size_t head = block_size(counts[0], 0);
    auto* block = static_cast<unsigned char*>(::operator new(head + byte_count));
    std::memcpy(block, counts, sizeof counts);
    unsigned char* piece = block + sizeof counts;
    unsigned char* const bytes = block + head;
    std::size_t written = detail.size();
    const auto put = [&](std::size_t offset, std::string_view text) {
        const std::uint32_t fields[2] = {static_cast<std::uint32_t>(offset),
                                         static_cast<std::uint32_t>(text.size())};
        std::memcpy(piece, fields, sizeof fields);
        piece += sizeof fields;
    };
    // (No copy from an empty text, whose data may be null.)
    if (!detail.empty()) std::memcpy(bytes, detail.data(), detail.size());
    put(0, detail);
    for (const Text& text : aliases) {
        const std::string_view alias(text);
        const std::size_t at = alias_in_detail(detail, alias);
        if (at != std::string_view::npos) {
            put(at, alias);
        } else {
            if (!alias.empty()) std::memcpy(bytes + written, alias.data(), alias.size());
            put(written, alias);
            written += alias.size();
        }
    }
    return reinterpret_cast<std::uintptr_t>(block);
}

void free_block(std::uintptr_t block) {
    ::operator delete(reinterpret_cast<void*>(block));
}

}  // namespace

RecordTexts::RecordTexts(std::string_view detail, std::span<const std::string_view> aliases)
    : block_(pack(detail, aliases)) {}

RecordTexts::RecordTexts(std::string_view detail, std::span<const std::string> aliases)
    : block_(pack(detail, aliases)) {}

RecordTexts RecordTexts::borrowed(const RecordTexts& lasting) {
    RecordTexts texts;
    texts.block_ = lasting.block_ == 0 ? 0 : ((lasting.block_ & ~std::uintptr_t{1}) | 1);
    return texts;
}

RecordTexts::RecordTexts(const RecordTexts& other) : block_(other.block_) {
    if (block_ != 0 && owns())
        std::atomic_ref<std::uint32_t>(const_cast<Header*>(header())->holders)
            .fetch_add(1, std::memory_order_relaxed);
}

RecordTexts& RecordTexts::operator=(const RecordTexts& other) {
    if (this != &other) *this = RecordTexts(other);
    return *this;
}

RecordTexts& RecordTexts::operator=(RecordTexts&& other) noexcept {
    if (this != &other) {
        release();
        block_ = other.block_;
        other.block_ = 0;
    }
    return *this;
}

RecordTexts::~RecordTexts() {
    release();
}

void RecordTexts::release() {
    if (block_ != 0 && owns() &&
        std::atomic_ref<std::uint32_t>(const_cast<Header*>(header())->holders)
                .fetch_sub(1, std::memory_order_acq_rel) == 1)
        free_block(block_);
    block_ = 0;
}

const RecordTexts::Header* RecordTexts::header() const {
    return reinterpret_cast<const Header*>(block_ & ~std::uintptr_t{1});
}

const RecordTexts::Piece* RecordTexts::pieces() const {
    return reinterpret_cast<const Piece*>(header() + 1);
}

const char* RecordTexts::bytes() const {
    return reinterpret_cast<const char*>(pieces() + header()->alias_count + 1);
}

std::string_view RecordTexts::detail() const {
    if (block_ == 0) return {};
    const Piece piece = pieces()[0];
    return std::string_view(bytes() + piece.offset, piece.length);
}

std::size_t RecordTexts::alias_count() const {
    return block_ == 0 ? 0 : header()->alias_count;
}

std::string_view RecordTexts::alias(std::size_t i) const {
    const Piece piece = pieces()[i + 1];
    return std::string_view(bytes() + piece.offset, piece.length);
}

std::vector<std::string> RecordTexts::aliases() const {
    std::vector<std::string> list;
    list.reserve(alias_count());
    for (std::size_t i = 0; i < alias_count(); ++i)
        list.emplace_back(alias(i));
    return list;
}

bool operator==(const RecordTexts& a, const RecordTexts& b) {
    if (a.detail() != b.detail() || a.alias_count() != b.alias_count()) return false;
    for (std::size_t i = 0; i < a.alias_count(); ++i) {
        if (a.alias(i) != b.alias(i)) return false;
    }
    return true;
}

}  // namespace cad
