#include "core/dwg/handle_reader.h"

#include <algorithm>

namespace cad {

DwgModularValue dwg_read_modular_short(std::span<const std::uint8_t> bytes, std::size_t offset) {
    DwgModularValue result;
    std::size_t p = offset;
    for (std::size_t i = 0; p + 2 <= bytes.size(); ++i) {
        if (i == DWG_MS_MAX_WORDS) {
            result.overlong = true;
            break;
        }
        const std::uint8_t low = bytes[p];
        const std::uint8_t high = bytes[p + 1];
        p += 2;
        result.value |= static_cast<std::uint64_t>(((high & 0x7F) << 8) | low) << (15 * i);
        if ((high & 0x80) == 0) break;
    }
    result.next = p;
    return result;
}

DwgModularValue dwg_read_modular_char(std::span<const std::uint8_t> bytes, std::size_t offset) {
    DwgModularValue result;
    std::size_t p = offset;
    for (std::size_t i = 0; p < bytes.size(); ++i) {
        if (i == DWG_MC_MAX_BYTES) {
            result.overlong = true;
            break;
        }
        const std::uint8_t b = bytes[p++];
        result.value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) break;
    }
    result.next = p;
    return result;
}

DwgModularValue dwg_read_modular_char_signed(std::span<const std::uint8_t> bytes, std::size_t offset) {
    DwgModularValue result;
    std::size_t p = offset;
    for (std::size_t i = 0; p < bytes.size(); ++i) {
        const std::uint8_t b = bytes[p++];
        const bool last = (b & 0x80) == 0;
        if (!last && i + 1 == DWG_MC_MAX_BYTES) {
            // The tenth byte must be the last.
            result.overlong = true;
            break;
        }
        if (last) {
            result.value |= static_cast<std::uint64_t>(b & 0x3F) << (7 * i);
            if ((b & 0x40) != 0) result.value = 0 - result.value;
            break;
        }
        result.value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    }
    result.next = p;
    return result;
}

DwgObjectMap dwg_read_object_map(std::span<const std::uint8_t> section) {
    DwgObjectMap map;
    const std::size_t length = section.size();
    std::size_t i = 0;
    while (i + 2 <= length) {
        const std::size_t d = (static_cast<std::size_t>(section[i]) << 8) | section[i + 1];
        if (d < 3 || d > 2048) break;
        const std::size_t e = std::min(i + d, length);
        std::uint64_t handle = 0;
        std::uint64_t offset = 0;  // two's complement arithmetic, read as signed
        std::size_t c = i + 2;
        while (c < e) {
            const DwgModularValue h = dwg_read_modular_char(section, c);
            if (h.overlong) return map;
            handle += h.value;
            const DwgModularValue o = dwg_read_modular_char_signed(section, h.next);
            if (o.overlong) return map;
            offset += o.value;
            map.insert_or_assign(handle, static_cast<std::int64_t>(offset));
            c = o.next;
        }
        if (c + 2 > length) break;
        i = c + 2;
    }
    return map;
}

std::vector<Handle> dwg_object_map_sorted_handles(const DwgObjectMap& map) {
    std::vector<Handle> handles;
    handles.reserve(map.size());
    for (const auto& entry : map)
        handles.push_back(entry.first);
    std::sort(handles.begin(), handles.end());
    return handles;
}

std::optional<std::int64_t> dwg_object_map_find(const DwgObjectMap& map, Handle handle) {
    const auto it = map.find(handle);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace cad
