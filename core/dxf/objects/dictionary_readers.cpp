// DICTIONARY, ACDBDICTIONARYWDFLT and DICTIONARYVAR objects.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "core/model/name_key.h"
#include "core/model/symbol_table.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// The hard-owned names of a dictionary: each name once (ASCII case ignored), in the order in which
// each was last given. A name removes only the names equal to it, so `push_unique_name_ignore_case`
// is given the one kept name of the given name's key rather than every name kept so far: a
// dictionary of n entries then costs n short calls instead of n scans of a growing list.
class HardOwnedNames {
public:
    void give(const std::string& name) {
        const auto [slot, added] = slots_.try_emplace(platform::to_ascii_upper(name), kept_.size());
        if (added) kept_.emplace_back();
        Kept& kept = kept_[slot->second];
        scratch_.clear();
        if (kept.given) scratch_.push_back(std::move(kept.name));
        push_unique_name_ignore_case(scratch_, name, true);
        kept.name = std::move(scratch_.back());
        kept.given = true;
        kept.last_given = given_.size();
        given_.push_back(slot->second);
    }

    // The names in the order in which each was last given.
    std::vector<std::string> take() {
        std::vector<std::string> names;
        names.reserve(kept_.size());
        for (std::size_t i = 0; i < given_.size(); ++i) {
            Kept& kept = kept_[given_[i]];
            if (kept.last_given == i) names.push_back(std::move(kept.name));
        }
        return names;
    }

private:
    struct Kept {
        std::string name;
        bool given = false;
        std::size_t last_given = 0;
    };
    std::vector<Kept> kept_;
    std::vector<std::size_t> given_;  // the slot of each name given, in order
    std::vector<std::string> scratch_;
    std::unordered_map<std::string, std::size_t, NameKeyHash, NameKeyEqual> slots_;
};

// The pairs both dictionary kinds read alike: the handle (5), the owner (330, the last one
// stands), the cloning flag (281) and the entries. A 3 holds the pending name (an earlier one that
// no handle followed is dropped); a 350 or 360 after it adds (name, handle) when the handle parses,
// and drops the name either way; the name of a 360 entry is given to `hard_owned` too. Whether the
// pair was one of these codes.
template <class D>
bool take_dictionary_pair(const DxfPair& pair, D& dictionary, std::optional<std::string>& pending,
                          HardOwnedNames* hard_owned) {
    if (dxf_take_object_common(dictionary.common, pair)) return true;
    switch (pair.code) {
        case 3:
            pending = pair.text;
            return true;
        case 281:
            if (const auto v = pair.number.as_i16()) dictionary.cloning = *v;
            return true;
        case 350:
        case 360:
            if (!pending) return true;
            if (const auto handle = dxf_handle_as_read(pair.text)) {
                if (pair.code == 360 && hard_owned) hard_owned->give(*pending);
                dictionary.entries.emplace_back(std::move(*pending), *handle);
            }
            pending.reset();
            return true;
        default:
            return false;
    }
}

constexpr auto DICTIONARYVAR_FIELDS = dxf_field_table<DictionaryVariable>({
    dxf_text(1, &DictionaryVariable::value),
    dxf_short(280, &DictionaryVariable::schema),
});

}  // namespace

Result<Dictionary> dxf_read_object_dictionary(DxfPairReader& reader) {
    Dictionary dictionary;
    std::optional<std::string> pending;
    HardOwnedNames hard_owned;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        if (take_dictionary_pair(pair, dictionary, pending, &hard_owned)) return;
        if (pair.code != 280) return;
        if (const auto v = pair.number.as_i16()) dictionary.hard_owner = *v != 0;
    });
    if (!read) return std::move(read).error();
    dictionary.texts = hard_owned.take();
    return dictionary;
}

Result<DictionaryWithDefault> dxf_read_object_dictionary_with_default(DxfPairReader& reader) {
    DictionaryWithDefault dictionary;
    std::optional<std::string> pending;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        if (take_dictionary_pair(pair, dictionary, pending, nullptr)) return;
        switch (pair.code) {
            case 280: {
                const auto v = pair.number.as_i16();
                dictionary.hard_owner = v && *v != 0;
                break;
            }
            case 340:
                if (dictionary.default_entry == 0 && !pending)
                    dxf_take_handle(dictionary.default_entry, pair);
                break;
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    return dictionary;
}

Result<DictionaryVariable> dxf_read_object_dictionaryvar(DxfPairReader& reader) {
    return dxf_read_object_by_rows<DICTIONARYVAR_FIELDS>(reader, DictionaryVariable{});
}

}  // namespace cad
