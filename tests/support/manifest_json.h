#pragma once
// A small JSON reader for the corpus manifest (MANIFEST.json): objects, arrays, strings, numbers
// and literals, enough for the whole-file tests.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cad::test {

// Just enough JSON for the manifest: objects, arrays, strings, numbers, literals.
struct Json {
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>, std::map<std::string, Json>>
        value;

    const Json* get(const std::string& key) const {
        const auto* object = std::get_if<std::map<std::string, Json>>(&value);
        if (!object) return nullptr;
        const auto it = object->find(key);
        return it == object->end() ? nullptr : &it->second;
    }
    const std::string* text() const { return std::get_if<std::string>(&value); }
    const double* number() const { return std::get_if<double>(&value); }
    const std::map<std::string, Json>* object() const {
        return std::get_if<std::map<std::string, Json>>(&value);
    }
};

// Parses one JSON value from `text` (which must be well-formed).
Json parse_json(std::string_view text);

// The manifest of the corpus folder `root`; an empty value when it cannot be read.
Json load_manifest(const std::filesystem::path& root);

}  // namespace cad::test
