#pragma once
// A symbol table: records in insertion order, keyed by their names upper-cased with the full Unicode
// rules, plus the table's own handle (that of its control object).

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/handle.h"
#include "core/model/name_key.h"
#include "core/platform/handle_hash.h"

namespace cad {

template <class R>
class SymbolTable {
public:
    struct Entry {
        std::string key;
        R record;
    };

    // The handle of the table's control object; 0 until set.
    Handle handle = 0;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // The entries in insertion order.
    const std::vector<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    const R& at(std::size_t position) const { return entries_[position].record; }
    // Mutable access to one record; the handle index notices a changed handle.
    R& at_mut(std::size_t position) {
        touch(position);
        return entries_[position].record;
    }
    // Mutable access for a caller that does not change the record's handle.
    R& at_mut_same_handle(std::size_t position) { return entries_[position].record; }

    // Position of the record stored under the key of `name`; none on an empty table without hashing.
    std::optional<std::size_t> position_of(std::string_view name) const {
        if (entries_.empty()) return std::nullopt;
        if (is_own_name_key(name)) return position_of_key(name);
        return position_of_key(name_key(name));
    }
    std::optional<std::size_t> position_of_key(std::string_view key) const {
        if (entries_.empty()) return std::nullopt;
        const auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        return it->second;
    }
    bool contains_key(std::string_view key) const { return position_of_key(key).has_value(); }

    const R* find(std::string_view name) const {
        const auto pos = position_of(name);
        return pos ? &entries_[*pos].record : nullptr;
    }
    R* find_mut(std::string_view name) {
        const auto pos = position_of(name);
        return pos ? &at_mut(*pos) : nullptr;
    }

    // Appends `record` under `key`, which must be free.
    void append(std::string key, R record) {
        index_.emplace(key, entries_.size());
        entries_.push_back(Entry{std::move(key), std::move(record)});
    }

    // Appends the record under its name's key unless the key is taken; false (record dropped) then.
    bool insert_new(R record) {
        std::string key = name_key(record.name);
        if (index_.find(key) != index_.end()) return false;
        append(std::move(key), std::move(record));
        return true;
    }

    // Replaces the record under its name's key in its position, or appends it.
    void insert_or_replace(R record) {
        std::string key = name_key(record.name);
        const auto it = index_.find(key);
        if (it == index_.end()) {
            append(std::move(key), std::move(record));
            return;
        }
        const std::size_t position = it->second;
        touch(position);
        entries_[position].record = std::move(record);
    }

    // Removes the record stored under the key of `name` and returns it; later records move up.
    std::optional<R> remove(std::string_view name) {
        if (entries_.empty()) return std::nullopt;
        const auto it = index_.find(name_key(name));
        if (it == index_.end()) return std::nullopt;
        const std::size_t position = it->second;
        index_.erase(it);
        R removed = std::move(entries_[position].record);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
        for (std::size_t i = position; i < entries_.size(); ++i)
            index_[entries_[i].key] = i;
        handles_valid_ = false;
        return removed;
    }

    // Gives the record at `position` the name and key of `name`; false (nothing changed) when
    // another record holds that key.
    bool rename(std::size_t position, std::string name) {
        std::string key = name_key(name);
        const auto it = index_.find(key);
        if (it != index_.end() && it->second != position) return false;
        if (it == index_.end()) {
            index_.erase(entries_[position].key);
            index_.emplace(key, position);
            entries_[position].key = std::move(key);
        }
        entries_[position].record.name = std::move(name);
        return true;
    }

    // Removes every record and key; the table's handle stays.
    void clear() {
        entries_.clear();
        index_.clear();
        handles_valid_ = false;
    }

    // The first position in table order whose record carries `h`, through an index kept in step
    // with the table (rebuilt only after removals or too many changed records).
    std::optional<std::size_t> first_position_with_handle(Handle h) const {
        if (entries_.empty()) return std::nullopt;
        refresh_handle_index();
        const auto it = handle_index_.find(h);
        if (it == handle_index_.end()) return std::nullopt;
        return it->second;
    }

private:
    static constexpr std::size_t TOUCHED_LIMIT = 64;

    // Called before a record may change: keeps its current handle so that the index can tell
    // whether the record gave it up.
    void touch(std::size_t position) {
        if (!handles_valid_ || position >= handles_indexed_) return;
        if (touched_.size() >= TOUCHED_LIMIT) {
            handles_valid_ = false;
            touched_.clear();
            return;
        }
        touched_.emplace_back(position, entries_[position].record.handle);
    }

    void note_handle(Handle h, std::size_t position) const {
        const auto [it, inserted] = handle_index_.try_emplace(h, position);
        if (!inserted && position < it->second) it->second = position;
    }

    void refresh_handle_index() const {
        if (!handles_valid_) {
            handle_index_.clear();
            handles_indexed_ = 0;
            touched_.clear();
            handles_valid_ = true;
        }
        if (!touched_.empty()) {
            bool stale = false;
            for (const auto& [position, old_handle] : touched_) {
                const Handle now = entries_[position].record.handle;
                if (now == old_handle) continue;
                const auto it = handle_index_.find(old_handle);
                // The record was the first to carry its old handle: a later one may be now.
                if (it != handle_index_.end() && it->second == position) stale = true;
                note_handle(now, position);
            }
            touched_.clear();
            if (stale) {
                handle_index_.clear();
                handles_indexed_ = 0;
            }
        }
        for (; handles_indexed_ < entries_.size(); ++handles_indexed_) {
            note_handle(entries_[handles_indexed_].record.handle, handles_indexed_);
        }
    }

    std::vector<Entry> entries_;
    NameKeyIndex index_;
    mutable HandleMap<std::size_t> handle_index_;
    mutable std::size_t handles_indexed_ = 0;
    mutable bool handles_valid_ = true;
    mutable std::vector<std::pair<std::size_t, Handle>> touched_;
};

// The handle of the first entry of a dictionary's entry list whose name equals `name` with ASCII
// letters compared without regard to case (other bytes exactly); none when there is none.
std::optional<Handle> find_name_ignore_case(const std::vector<std::pair<std::string, Handle>>& entries,
                                            std::string_view name);

// Removes every entry equal to `name` ignoring ASCII case (the others keep their order); then, when
// `append` is set, appends `name` unchanged.
void push_unique_name_ignore_case(std::vector<std::string>& names, std::string_view name, bool append);

}  // namespace cad
