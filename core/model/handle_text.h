#pragma once
// Handles written as text.

#include <cstddef>
#include <string>

#include "core/model/handle.h"

namespace cad {

// The handle in upper-case hexadecimal without leading zeros ("1F"), as messages and keys write it.
inline std::string handle_hex_text(Handle handle) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    char text[16];
    std::size_t n = 0;
    do {
        text[n++] = DIGITS[handle & 0xF];
        handle >>= 4;
    } while (handle != 0);
    std::string out;
    out.reserve(n);
    while (n > 0)
        out.push_back(text[--n]);
    return out;
}

}  // namespace cad
