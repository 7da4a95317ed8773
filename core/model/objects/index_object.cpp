/*
 * Maps object names to variant alternatives and back through one table whose positions equal the
 * variant indices, so the table and `IndexObjectKind` must be reordered together.
 */
#include "core/model/objects/index_object.h"

#include <cstddef>

namespace cad {

namespace {

// The object names in the order of the alternatives of `IndexObjectKind`.
constexpr std::array<std::string_view, std::variant_size_v<IndexObjectKind>> INDEX_OBJECT_NAMES{{
    "BREAKPOINTREF",
    "BREAKDATA",
    "CELLSTYLEMAP",
    "ACDSRECORD",
    "ACDSSCHEMA",
    "DUMMY",
    "IDBUFFER",
    "INDEX",
    "LAYER_INDEX",
    "LONG_TRANSACTION",
    "OBJECT_PTR",
    "PARTIAL_VIEWING_FILTER",
    "TABLEGEOMETRY",
}};

// Folds only `name`, and only a to z, so `upper` must already be in capitals.
bool equals_upper_cased(std::string_view name, std::string_view upper) {
    if (name.size() != upper.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

// Turns a run-time index into a compile-time one by recursing until `I` matches: 7 steps past 0 to
// 6 and gives a default `IndexPlain`.
template <std::size_t I = 0>
IndexObjectKind kind_at(std::size_t index) {
    if constexpr (I + 1 < std::variant_size_v<IndexObjectKind>) {
        if (index != I) return kind_at<I + 1>(index);
    }
    return IndexObjectKind(std::in_place_index<I>);
}

}  // namespace

IndexObjectKind index_object_kind_of(std::string_view name) {
    for (std::size_t i = 0; i < INDEX_OBJECT_NAMES.size(); ++i) {
        if (equals_upper_cased(name, INDEX_OBJECT_NAMES[i])) return kind_at(i);
    }
    // Shares alternative 0 with BREAKPOINTREF, so `index_object_kind_name` returns that name for
    // an unknown object too.
    return IndexOther{};
}

std::string_view index_object_kind_name(const IndexObjectKind& kind) {
    return INDEX_OBJECT_NAMES[kind.index()];
}

}  // namespace cad
