#pragma once
// A map from record keys to positions, kept flat: the keys' bytes lie end to end in one buffer and
// the table is an open-addressing array of entry numbers, so a drawing's hundred thousand records
// cost no heap node and no string object per key. Copies share the keys until one of them adds a
// key, so a second map over the same keys costs only its table. Keys come from drawings (handles
// and texts), so they are hashed with the process's random seed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cad {

class KeyPositionMap {
public:
    using value_type = std::pair<std::string_view, std::uint32_t>;

    // What `find` returns: the key and position found, or `end()`. Good until the map changes.
    class const_iterator {
    public:
        const value_type& operator*() const { return entry_; }
        const value_type* operator->() const { return &entry_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.slot_ == b.slot_;
        }

    private:
        friend class KeyPositionMap;
        const_iterator(std::size_t slot, value_type entry) : slot_(slot), entry_(entry) {}
        std::size_t slot_;
        value_type entry_;
    };

    KeyPositionMap();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Room for `keys` more keys of `key_bytes` more bytes, so that adding them grows nothing.
    void reserve(std::size_t keys, std::size_t key_bytes);
    void clear();

    // Sets the position of `key`, adding the key when the map lacks it.
    void insert_or_assign(std::string_view key, std::uint32_t position);
    // Removes `key`; the number of keys removed (0 or 1).
    std::size_t erase(std::string_view key);

    const_iterator find(std::string_view key) const;
    const_iterator end() const { return const_iterator(NO_SLOT, {}); }
    bool contains(std::string_view key) const { return find(key) != end(); }
    // The position of `key`; throws std::out_of_range when the map lacks it.
    std::uint32_t at(std::string_view key) const;

private:
    static constexpr std::size_t NO_SLOT = static_cast<std::size_t>(-1);
    // A free slot; a used one holds its entry's index plus one.
    static constexpr std::uint32_t FREE = 0;

    // `tag` is the low half of the key's hash: its low bits give the key's home slot, and it is
    // compared before the key's bytes.
    struct Entry {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t position;
        std::uint32_t tag;
    };
    // The keys, shared between copies until one of them adds a key. An erased key's entry stays
    // (no slot names it) until the map is cleared.
    struct Keys {
        std::string bytes;
        std::vector<Entry> entries;
    };

    std::uint32_t tag_of(std::string_view key) const;
    std::string_view key_of(const Entry& entry) const;
    std::size_t mask() const { return slots_.size() - 1; }
    // The slot that holds `key` and true, or the free slot that ends its probe (where the key would
    // go while the table keeps its size) and false; NO_SLOT and false without a table.
    std::pair<std::size_t, bool> probe(std::string_view key, std::uint32_t tag) const;
    // The slot that holds `key`, or NO_SLOT.
    std::size_t slot_of(std::string_view key, std::uint32_t tag) const;
    // A table of `count` slots (a power of two) holding the current keys.
    void rehash(std::size_t count);
    void place(std::uint32_t entry_number);
    // The keys, made this map's own first when a copy shares them.
    Keys& own_keys();

    std::uint64_t seed_;
    std::shared_ptr<Keys> keys_;
    std::vector<std::uint32_t> slots_;
    std::size_t size_ = 0;
};

}  // namespace cad
