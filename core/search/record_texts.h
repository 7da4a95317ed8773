#pragma once
// The detail line and the later aliases of a search record, held in one block of the heap. A
// drawing keeps a record for each of its texts for as long as it is open, and a text record's detail
// and alias are short texts that repeat each other (an attribute's tag is its alias and a piece of
// its detail): a string and a list of strings each cost more than the texts themselves. The texts
// never change once made, so copies share the block (counted, freed with the last holder): the many
// attributes of one tag in one block all hold the same detail and alias.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cad {

class RecordTexts {
public:
    // No detail and no aliases.
    RecordTexts() = default;
    // `detail`, then `aliases` in order. An alias that the detail or an earlier alias already holds
    // is kept as a piece of it.
    RecordTexts(std::string_view detail, std::span<const std::string_view> aliases);
    RecordTexts(std::string_view detail, std::span<const std::string> aliases);
    RecordTexts(std::string_view detail, std::initializer_list<std::string_view> aliases)
        : RecordTexts(detail, std::span<const std::string_view>(aliases.begin(), aliases.size())) {}
    // The texts of `lasting` (one of a few fixed details that many records share, a static that
    // outlives them), held without a block of their own; copies hold them the same way.
    static RecordTexts borrowed(const RecordTexts& lasting);

    RecordTexts(const RecordTexts& other);
    RecordTexts(RecordTexts&& other) noexcept : block_(other.block_) { other.block_ = 0; }
    RecordTexts& operator=(const RecordTexts& other);
    RecordTexts& operator=(RecordTexts&& other) noexcept;
    ~RecordTexts();

    std::string_view detail() const;
    std::size_t alias_count() const;
    std::string_view alias(std::size_t i) const;
    std::vector<std::string> aliases() const;

    friend bool operator==(const RecordTexts& a, const RecordTexts& b);

private:
    // The block's header, then (offset, length) of the detail and each alias in its bytes, then the
    // bytes. `holders` counts the texts that share the block (changed atomically: records of one
    // drawing are made and dropped on several threads).
    struct Header {
        std::uint32_t alias_count;
        std::uint32_t byte_count;
        std::uint32_t holders;
    };
    struct Piece {
        std::uint32_t offset;
        std::uint32_t length;
    };

    const Header* header() const;
    const Piece* pieces() const;
    const char* bytes() const;
    void release();
    // A block borrowed from a lasting one is marked in the lowest bit.
    bool owns() const { return (block_ & 1) == 0; }

    // The block, or 0 for no detail and no aliases.
    std::uintptr_t block_ = 0;
};

}  // namespace cad
