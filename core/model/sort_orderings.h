#pragma once
// Strict orderings used with stable sorts by the document passes and the compound-file writer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/handle.h"
#include "core/platform/handle_hash.h"

namespace cad {

// The position of a handle in `positions`; 2^64 - 1, after every present one, when it is missing.
std::uint64_t handle_position(const HandleMap<std::size_t>& positions, Handle handle);

// a before b when a's position (`handle_position`) is smaller; two missing handles compare equal.
bool compare_by_handle_position(const HandleMap<std::size_t>& positions, Handle a, Handle b);

// By handle, then by the texts byte by byte (a prefix first).
bool compare_handle_then_name(const std::pair<Handle, std::string>& a,
                              const std::pair<Handle, std::string>& b);

// Name i before name j when it has fewer UTF-16 code units; equal lengths compare their full
// Unicode upper cases byte by byte. i and j must be valid indices.
bool compare_compound_file_names(const std::vector<std::string>& names, std::size_t i, std::size_t j);

// The number of UTF-16 code units of a UTF-8 text (a character above U+FFFF counts two).
std::size_t utf16_length(std::string_view utf8);

}  // namespace cad
