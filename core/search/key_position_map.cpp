/*
 * Implements a linear-probing hash table whose slots hold entry numbers into a key store that
 * copies may share. Lookups hash the key into a 32-bit tag and walk the slots from the tag's home.
 * Insertion starts with the same walk, then detaches the shared store if needed, grows the table
 * and appends the entry. Each map has its own slots and size, so erasing touches only those and
 * leaves the store alone. Probe loops have no other stop than a match or a free slot, so the load
 * limit is what makes them end.
 */
#include "core/search/key_position_map.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/platform/handle_hash.h"
#include "core/platform/page_memory.h"

namespace cad {

namespace {

constexpr std::size_t MIN_SLOTS = 8;

// Whether `count` slots hold `keys` keys at most three quarters full.
bool slots_hold(std::size_t count, std::size_t keys) {
    // Dividing first keeps the product from overflowing. 8 slots hold 6 keys and a 7th needs 16; 0
    // slots hold no key, so the first insertion always builds a table.
    return count / 4 * 3 >= keys;
}

// Slots for `keys` keys at most three quarters full.
std::size_t slot_count_for(std::size_t keys) {
    std::size_t count = MIN_SLOTS;
    while (!slots_hold(count, keys)) {
        // Tested before doubling, so the largest table has 2^31 slots and a request for more
        // throws.
        if (count > std::numeric_limits<std::uint32_t>::max() / 2)
            throw std::length_error("key map too large");
        count *= 2;
    }
    return count;
}

// The 128-bit product of `a` and `b`, its halves joined by xor.
std::uint64_t fold_product(std::uint64_t a, std::uint64_t b) {
    __extension__ typedef unsigned __int128 Product;
    const Product product = static_cast<Product>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Copying through memcpy allows reads at any alignment; the caller must have eight bytes there.
std::uint64_t load_word(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

std::uint64_t load_half(const char* bytes) {
    std::uint32_t half;
    std::memcpy(&half, bytes, sizeof(half));
    return half;
}

}  // namespace

KeyPositionMap::KeyPositionMap() : seed_(platform::handle_hash_seed()), keys_(std::make_shared<Keys>()) {}

std::uint32_t KeyPositionMap::tag_of(std::string_view key) const {
    // Sixteen bytes at a time, two words multiplied with the seed and what came before mixed in;
    // the last sixteen bytes read from the key's end (over bytes read before), a shorter key in two
    // halves that may overlap. The seed keeps a drawing's keys from being made to collide.
    const char* const bytes = key.data();
    const std::size_t length = key.size();
    // The length is mixed in because short keys can load alike: "a" and "aa" both give the same
    // three bytes below.
    std::uint64_t h = seed_ ^ platform::mix64(length);
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    if (length > 16) {
        // The strict bound leaves 1 to 16 bytes for the tail: a 32-byte key takes one round here
        // and its last 16 bytes below, a 20-byte key one round and then bytes 4 to 19.
        for (std::size_t i = 0; i + 16 < length; i += 16)
            h = fold_product(load_word(bytes + i) ^ seed_, load_word(bytes + i + 8) ^ h);
        first = load_word(bytes + length - 16);
        second = load_word(bytes + length - 8);
    } else if (length >= 8) {
        first = load_word(bytes);
        second = load_word(bytes + length - 8);
    } else if (length >= 4) {
        first = load_half(bytes);
        second = load_half(bytes + length - 4);
    } else if (length > 0) {
        first = std::uint64_t{static_cast<unsigned char>(bytes[0])} << 16 |
                std::uint64_t{static_cast<unsigned char>(bytes[length / 2])} << 8 |
                static_cast<unsigned char>(bytes[length - 1]);
    }
    return static_cast<std::uint32_t>(platform::mix64(fold_product(first ^ seed_, second ^ h)));
}

std::string_view KeyPositionMap::key_of(const Entry& entry) const {
    return std::string_view(keys_->bytes).substr(entry.offset, entry.length);
}

std::pair<std::size_t, bool> KeyPositionMap::probe(std::string_view key, std::uint32_t tag) const {
    // Without a table the mask would wrap to all ones, so this case must leave before the loop.
    if (slots_.empty() || !keys_) return {NO_SLOT, false};
    for (std::size_t slot = tag & mask();; slot = (slot + 1) & mask()) {
        const std::uint32_t number = slots_[slot];
        if (number == FREE) return {slot, false};
        const Entry& entry = keys_->entries[number - 1];
        if (entry.tag == tag && key_of(entry) == key) return {slot, true};
    }
}

std::size_t KeyPositionMap::slot_of(std::string_view key, std::uint32_t tag) const {
    const auto [slot, found] = probe(key, tag);
    return found ? slot : NO_SLOT;
}

// Compares no keys, so the key must not be in the table yet; its entry must already be stored,
// since the tag is read from it.
void KeyPositionMap::place(std::uint32_t entry_number) {
    const std::uint32_t tag = keys_->entries[entry_number - 1].tag;
    std::size_t slot = tag & mask();
    while (slots_[slot] != FREE)
        slot = (slot + 1) & mask();
    slots_[slot] = entry_number;
}

// Homes come from the stored tags, so no key is hashed again. Entries of erased keys have no slot
// and are not placed.
void KeyPositionMap::rehash(std::size_t count) {
    std::vector<std::uint32_t> old(count, FREE);
    old.swap(slots_);
    for (const std::uint32_t number : old) {
        if (number != FREE) place(number);
    }
}

KeyPositionMap::Keys& KeyPositionMap::own_keys() {
    if (!keys_) {
        keys_ = std::make_shared<Keys>();  // moved from
    } else if (keys_.use_count() > 1) {
        // The copy keeps the entries in order, so the numbers in this map's slots stay valid.
        keys_ = std::make_shared<Keys>(*keys_);
    }
    return *keys_;
}

void KeyPositionMap::reserve(std::size_t keys, std::size_t key_bytes) {
    Keys& own = own_keys();
    own.entries.reserve(own.entries.size() + keys);
    own.bytes.reserve(own.bytes.size() + key_bytes);
    const std::size_t count = slot_count_for(size_ + keys);
    if (count > slots_.size()) rehash(count);
}

void KeyPositionMap::clear() {
    // A fresh store rather than an emptied one, as copies may still read the old.
    keys_ = std::make_shared<Keys>();
    platform::release_memory(slots_);
    size_ = 0;
}

void KeyPositionMap::insert_or_assign(std::string_view key, std::uint32_t position) {
    const std::uint32_t tag = tag_of(key);
    // One probe finds the key or the free slot that a new key takes while the table keeps its size.
    const auto [slot, found] = probe(key, tag);
    if (found) {
        // Positions lie in the shared entries, so even a plain reassignment must detach first, or
        // copies would see the new position.
        own_keys().entries[slots_[slot] - 1].position = position;
        return;
    }
    Keys& own = own_keys();
    // Offsets, lengths and entry numbers must fit 32 bits; checked before the table or the store
    // takes the key.
    if (key.size() > std::numeric_limits<std::uint32_t>::max() - own.bytes.size() ||
        own.entries.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        throw std::length_error("key map too large");
    const bool grows = !slots_hold(slots_.size(), size_ + 1);
    if (grows) rehash(slot_count_for(size_ + 1));
    own.entries.push_back(Entry{static_cast<std::uint32_t>(own.bytes.size()),
                                static_cast<std::uint32_t>(key.size()), position, tag});
    own.bytes.append(key);
    const auto number = static_cast<std::uint32_t>(own.entries.size());
    // Growing moved the slots, so the one found by the earlier probe no longer counts.
    if (grows || slot == NO_SLOT) {
        place(number);
    } else {
        slots_[slot] = number;
    }
    ++size_;
}

std::size_t KeyPositionMap::erase(std::string_view key) {
    std::size_t hole = slot_of(key, tag_of(key));
    if (hole == NO_SLOT) return 0;
    slots_[hole] = FREE;
    --size_;
    // Later keys of the run move back into the hole unless their home lies after it.
    for (std::size_t next = (hole + 1) & mask(); slots_[next] != FREE; next = (next + 1) & mask()) {
        const std::size_t home = keys_->entries[slots_[next] - 1].tag & mask();
        // Compares distances modulo the table size, so runs may wrap. With 8 slots, hole 7 and
        // next 0, a key of home 6 is 2 from home against 1 from the hole and moves; a key of home
        // 0 is 0 away and stays.
        if (((next - home) & mask()) >= ((next - hole) & mask())) {
            slots_[hole] = slots_[next];
            slots_[next] = FREE;
            hole = next;
        }
    }
    return 1;
}

KeyPositionMap::const_iterator KeyPositionMap::find(std::string_view key) const {
    const std::size_t slot = slot_of(key, tag_of(key));
    if (slot == NO_SLOT) return end();
    const Entry& entry = keys_->entries[slots_[slot] - 1];
    return const_iterator(slot, value_type{key_of(entry), entry.position});
}

std::uint32_t KeyPositionMap::at(std::string_view key) const {
    const const_iterator found = find(key);
    if (found == end()) throw std::out_of_range("no such key");
    return found->second;
}

}  // namespace cad
