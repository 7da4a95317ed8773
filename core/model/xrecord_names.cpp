/*
 * Carries data held in dictionaries and xrecords over to the objects they concern, in two
 * independent functions that change the document in place. Each first gathers what it needs into
 * containers of its own and only then changes objects, because the dictionaries, xrecords and
 * materials share one map. Naming goes from a dictionary entry to its xrecord by handle; the
 * material pass joins the two sides on the handle of the dictionary, which a material refers to as
 * its extension dictionary.
 */
#include "core/model/xrecord_names.h"

#include <algorithm>
#include <variant>

#include "core/model/sort_orderings.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// "ADVMATERIAL" in any ASCII letter case, compared in place.
bool is_advmaterial(std::string_view name) {
    constexpr std::string_view ADVMATERIAL = "ADVMATERIAL";
    // Equal lengths let one index serve both strings in the loop below.
    if (name.size() != ADVMATERIAL.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // Folded by hand, so the result does not depend on the locale; bytes outside a to z stay
        // as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != ADVMATERIAL[i]) return false;
    }
    return true;
}

}  // namespace

std::vector<std::pair<Handle, std::string>> dictionary_entries_of_all(const Document& document) {
    std::vector<std::pair<Handle, std::string>> entries;
    for (const auto& [key, object] : document.objects) {
        const auto* dictionary = std::get_if<Dictionary>(&object);
        if (!dictionary) continue;
        // Handle first, the order the sort by handle and then name works on. Repeated handles and
        // handles that lead to no object are kept; callers sort them out.
        for (const auto& [name, handle] : dictionary->entries)
            entries.emplace_back(handle, name);
    }
    return entries;
}

void name_xrecords_from_dictionaries(Document& document) {
    // Every entry in (handle, name) order, so that of several entries naming one xrecord the last
    // one named wins. The names are copies: a dictionary entry may live in the map that changes.
    std::vector<std::pair<Handle, std::string>> entries = dictionary_entries_of_all(document);
    // Brings the entries of one xrecord together: if it is listed as "A" and "B", it is named "A"
    // and then "B", and keeps "B".
    std::stable_sort(entries.begin(), entries.end(), compare_handle_then_name);
    for (auto& [handle, name] : entries) {
        const DocObject* target = document.objects.find(handle);
        // Entries that lead to nothing or to another kind of object are passed over, so the
        // find_mut below is dereferenced only for a handle just found.
        if (target == nullptr || !std::holds_alternative<XRecord>(*target)) continue;
        std::get<XRecord>(*document.objects.find_mut(handle)).name = std::move(name);
    }
}

void link_advanced_materials(Document& document) {
    // Keyed by the dictionary's own handle. The pointers lead into the document's objects, so they
    // serve only until the copies are made, before anything is changed.
    HandleMap<const std::vector<XRecordValue>*> values_by_dictionary;
    for (const auto& [key, object] : document.objects) {
        const auto* dictionary = std::get_if<Dictionary>(&object);
        if (!dictionary) continue;
        for (const auto& [name, handle] : dictionary->entries) {
            if (!is_advmaterial(name)) continue;
            const DocObject* target = document.objects.find(handle);
            const auto* record = target ? std::get_if<XRecord>(target) : nullptr;
            // When several entries of one dictionary match in different letter cases, the last one
            // that leads to an xrecord counts.
            if (record) values_by_dictionary.insert_or_assign(dictionary->common.handle, &record->values);
        }
    }
    if (values_by_dictionary.empty()) return;
    // Copies first: the materials change in the same map the xrecords live in.
    HandleMap<std::vector<XRecordValue>> copies;
    for (const auto& [dictionary, values] : values_by_dictionary)
        copies.emplace(dictionary, *values);
    for (auto& [key, object] : document.objects.all_mut()) {
        auto* material = std::get_if<Material>(&object);
        if (!material || !material->common.xdictionary) continue;
        const auto found = copies.find(*material->common.xdictionary);
        if (found == copies.end()) continue;
        // Set as soon as the xrecord is found, even if none of its values can be used below.
        material->is_advanced = true;
        for (const XRecordValue& value : found->second) {
            // At most one of the three is non-null. A value whose stored type does not fit its
            // code is skipped and leaves the material's field as it was; when a code repeats, the
            // last fitting value stays.
            const auto* i16 = std::get_if<std::int16_t>(&value.value);
            const auto* flag = std::get_if<bool>(&value.value);
            const auto* real = std::get_if<double>(&value.value);
            switch (value.code) {
                case 270:
                case 272:
                case 273:
                    // Codes 270, 272 and 273 fill slots 0, 1 and 2; 271 is not among them and
                    // falls to the default.
                    if (i16)
                        material->advanced_integers[value.code == 270 ? 0 : value.code == 272 ? 1 : 2] = *i16;
                    break;
                case 290:
                case 293:
                    if (flag) material->advanced_booleans[value.code == 290 ? 0 : 1] = *flag;
                    break;
                case 460:
                case 461:
                case 462:
                case 463:
                    // The code less 460 is the slot: a 50.0 under code 461 is stored as 0.5 in
                    // slot 1.
                    if (real)
                        material->advanced_reals[static_cast<std::size_t>(value.code - 460)] = *real / 100.0;
                    break;
                case 464:
                    // Slot 4 takes its value unscaled, which is why 464 stands apart from the four
                    // codes above.
                    if (real) material->advanced_reals[4] = *real;
                    break;
                default:
                    break;
            }
        }
    }
}

}  // namespace cad
