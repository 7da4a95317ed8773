// DICTIONARY, ACDBDICTIONARYWDFLT and DICTIONARYVAR objects.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "core/model/name_key.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// The hard-owned names of a dictionary: each name once (ASCII case ignored), in the order in which
// each was last given. A repeated name marks its earlier slot removed; the list is compacted once
// at the end, so the work stays linear in the number of entries.
class HardOwnedNames {
public:
    void give(const std::string& name) {
        std::string key = platform::to_ascii_upper(name);
        const auto it = slots_.find(key);
        if (it != slots_.end()) {
            removed_[it->second] = true;
            it->second = names_.size();
        } else {
            slots_.emplace(std::move(key), names_.size());
        }
        names_.push_back(name);
        removed_.push_back(false);
    }

    std::vector<std::string> take() {
        std::vector<std::string> kept;
        kept.reserve(slots_.size());
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (!removed_[i]) kept.push_back(std::move(names_[i]));
        }
        return kept;
    }

private:
    std::vector<std::string> names_;
    std::vector<bool> removed_;
    std::unordered_map<std::string, std::size_t, NameKeyHash, NameKeyEqual> slots_;
};

}  // namespace

Result<Dictionary> dxf_read_object_dictionary(DxfPairReader& reader) {
    Dictionary dictionary;
    std::optional<std::string> pending;
    HardOwnedNames hard_owned;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        switch (pair.code) {
            case 3:
                pending = pair.text;
                break;
            case 5:
                dxf_take_handle(dictionary.common.handle, pair);
                break;
            case 280:
                if (const auto v = pair.number.as_i16()) dictionary.hard_owner = *v != 0;
                break;
            case 281:
                if (const auto v = pair.number.as_i16()) dictionary.cloning = *v;
                break;
            case 330:
                dxf_take_handle(dictionary.common.owner, pair);
                break;
            case 350:
            case 360: {
                if (!pending) break;
                const auto handle = dxf_handle_as_read(pair.text);
                if (handle) {
                    if (pair.code == 360) hard_owned.give(*pending);
                    dictionary.entries.emplace_back(std::move(*pending), *handle);
                }
                pending.reset();
                break;
            }
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    dictionary.texts = hard_owned.take();
    return dictionary;
}

Result<DictionaryWithDefault> dxf_read_object_dictionary_with_default(DxfPairReader& reader) {
    DictionaryWithDefault dictionary;
    std::optional<std::string> pending;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        switch (pair.code) {
            case 3:
                pending = pair.text;
                break;
            case 5:
                dxf_take_handle(dictionary.common.handle, pair);
                break;
            case 280: {
                const auto v = pair.number.as_i16();
                dictionary.hard_owner = v && *v != 0;
                break;
            }
            case 281:
                if (const auto v = pair.number.as_i16()) dictionary.cloning = *v;
                break;
            case 330:
                dxf_take_handle(dictionary.common.owner, pair);
                break;
            case 340:
                if (dictionary.default_entry == 0 && !pending)
                    dxf_take_handle(dictionary.default_entry, pair);
                break;
            case 350:
            case 360: {
                if (!pending) break;
                if (const auto handle = dxf_handle_as_read(pair.text)) {
                    dictionary.entries.emplace_back(std::move(*pending), *handle);
                }
                pending.reset();
                break;
            }
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    return dictionary;
}

Result<DictionaryVariable> dxf_read_object_dictionaryvar(DxfPairReader& reader) {
    DictionaryVariable variable;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        switch (pair.code) {
            case 1:
                variable.value = pair.text;
                break;
            case 5:
                dxf_take_handle(variable.common.handle, pair);
                break;
            case 280:
                if (const auto v = pair.number.as_i16()) variable.schema = *v;
                break;
            case 330:
                dxf_take_handle(variable.common.owner, pair);
                break;
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    return variable;
}

}  // namespace cad
