/*
 * Stores records in the symbol tables under keys made from their names, and reads a layer's
 * transparency from its extended data. The insert functions differ in what happens when a key is
 * taken: the checked ones keep the stored record and return a message, text styles and blocks read
 * from the blocks replace it, and viewports keep both by deriving a new key. Lookups and removal
 * pass the name straight to the table.
 */
#include "core/model/table_records.h"

#include <string>
#include <utility>

#include "core/model/handle_text.h"

namespace cad {

namespace {

// The message is built before the insert because the move may empty `record.name`. It quotes the
// name as the caller spelled it.
template <class R>
std::optional<std::string> checked_insert(SymbolTable<R>& table, R record) {
    std::string message = "Entry '" + record.name + "' already exists in table";
    if (table.insert_new(std::move(record))) return std::nullopt;
    return message;
}

}  // namespace

std::uint8_t layer_transparency_from_xdata(const ExtendedData& xdata) {
    for (const XDataApplication& application : xdata.applications) {
        if (application.name != "AcCmTransparency") continue;
        for (const XDataItem& item : application.items) {
            const std::int32_t* value = item.as_int32();
            if (value == nullptr) continue;
            // Unsigned, so that the shift below brings in zeros for a negative value too.
            const auto bits = static_cast<std::uint32_t>(*value);
            if ((bits >> 25) != 1) return 0;
            // For example, 0x0200007F passes the test and gives 255 - 127 = 128, while 0x020000FF
            // gives 0.
            return static_cast<std::uint8_t>(255U - (bits & 0xFFU));
        }
        // The first matching application decides: later ones of the same name are not looked at.
        return 0;
    }
    return 0;
}

// The defaults here and below are the member initialisers of the record types, so they are changed
// there.
LayerRecord default_layer_record() {
    return LayerRecord{};
}
LinetypeRecord default_linetype_record() {
    return LinetypeRecord{};
}
TextStyleRecord default_text_style_record() {
    return TextStyleRecord{};
}
DimStyleRecord default_dim_style_standard() {
    return DimStyleRecord{};
}
ViewportRecord default_viewport_record() {
    return ViewportRecord{};
}

std::optional<std::string> insert_layer_record(SymbolTable<LayerRecord>& table, LayerRecord record) {
    return checked_insert(table, std::move(record));
}

std::optional<std::string> insert_linetype_record(SymbolTable<LinetypeRecord>& table, LinetypeRecord record) {
    return checked_insert(table, std::move(record));
}

std::optional<std::string> insert_block_record(SymbolTable<BlockRecord>& table, BlockRecord record) {
    return checked_insert(table, std::move(record));
}

std::optional<std::string> insert_dim_style_record(SymbolTable<DimStyleRecord>& table,
                                                   DimStyleRecord record) {
    return checked_insert(table, std::move(record));
}

std::optional<std::string> insert_app_id_record(SymbolTable<AppIdRecord>& table, AppIdRecord record) {
    return checked_insert(table, std::move(record));
}

void insert_text_style_record(SymbolTable<TextStyleRecord>& table, TextStyleRecord record) {
    table.insert_or_replace(std::move(record));
}

void insert_block_record_from_blocks(SymbolTable<BlockRecord>& table, BlockRecord record) {
    table.insert_or_replace(std::move(record));
}

void insert_viewport_record(SymbolTable<ViewportRecord>& table, ViewportRecord record,
                            NameKeyIndex& next_suffix) {
    // Taken before the record is moved into the table.
    std::string key = name_key(record.name);
    if (!table.contains_key(key)) {
        table.append(std::move(key), std::move(record));
        return;
    }
    key.push_back('\0');
    // The size is read before the append, so a duplicate with handle 0 arriving at a table of two
    // records gets "2".
    key += record.handle != 0 ? handle_hex_text(record.handle) : std::to_string(table.size());
    if (table.contains_key(key)) {
        // The counter of each derived key resumes where its last probe ended: every suffix below it
        // is taken, so a run of duplicates costs no search.
        auto [slot, inserted] = next_suffix.try_emplace(key, 1);
        const std::size_t base_length = key.size();
        for (std::size_t& counter = slot->second;; ++counter) {
            // Cuts off the suffix of the previous probe, so that "-2" replaces "-1" instead of
            // following it.
            key.resize(base_length);
            key += '-';
            key += std::to_string(counter);
            if (!table.contains_key(key)) {
                // The break skips the loop's own increment. As `counter` refers to the map's
                // entry, storing under "-2" leaves 3 for the next call.
                ++counter;
                break;
            }
        }
    }
    table.append(std::move(key), std::move(record));
}

void insert_viewport_record(SymbolTable<ViewportRecord>& table, ViewportRecord record) {
    // Counting restarts at 1, so each taken suffix is probed again.
    NameKeyIndex next_suffix;
    insert_viewport_record(table, std::move(record), next_suffix);
}

const BlockRecord* block_record_by_name(const SymbolTable<BlockRecord>& table, std::string_view name) {
    return table.find(name);
}

BlockRecord* block_record_by_name_mut(SymbolTable<BlockRecord>& table, std::string_view name) {
    return table.find_mut(name);
}

const AppIdRecord* app_id_record_by_name(const SymbolTable<AppIdRecord>& table, std::string_view name) {
    return table.find(name);
}

std::optional<BlockRecord> remove_block_record(SymbolTable<BlockRecord>& table, std::string_view name) {
    return table.remove(name);
}

}  // namespace cad
