/*
 * Reads the bracketed 102 groups and the extended data that records carry beside their own fields.
 * Both group readers share one loop that picks the handles of a single code, and the object entry
 * point chooses between them by the group's opening text. Errors of the pair source are passed up
 * unchanged.
 */
#include "core/dxf/entities/dxf_common_groups.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/xdata.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// Hands the valid handle of each `code` pair of a group to `on_handle`.
template <class OnHandle>
Result<void> read_group_handles(DxfPairReader& reader, std::int32_t code, OnHandle&& on_handle) {
    return dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        if (pair.code == code) {
            if (const auto handle = dxf_handle_trimmed(pair.text)) on_handle(*handle);
        }
        // The closing pair is consumed and ends the loop, so the caller goes on with the pair
        // after the group.
        return pair.code != 102;
    });
}

}  // namespace

Result<std::vector<Handle>> dxf_read_reactors_group(DxfPairReader& reader) {
    std::vector<Handle> handles;
    auto read = read_group_handles(reader, 330, [&](Handle handle) { handles.push_back(handle); });
    if (!read) return std::move(read).error();
    return handles;
}

Result<std::optional<Handle>> dxf_read_xdictionary_group(DxfPairReader& reader) {
    std::optional<Handle> candidate;
    // Each valid handle overwrites the one before, so the last wins.
    auto read = read_group_handles(reader, 360, [&](Handle handle) { candidate = handle; });
    if (!read) return std::move(read).error();
    return candidate;
}

Result<void> dxf_read_object_group(DxfPairReader& reader, const DxfPair& opening, ObjectCommon& common) {
    const std::string_view group = platform::trim_white_space(opening.text);
    if (group == "{ACAD_REACTORS") {
        auto reactors = dxf_read_reactors_group(reader);
        if (!reactors) return std::move(reactors).error();
        // Assigned, not appended: a second reactors group replaces the first, even when it is
        // empty.
        common.reactors = std::move(*reactors);
    } else if (group == "{ACAD_XDICTIONARY") {
        auto xdictionary = dxf_read_xdictionary_group(reader);
        if (!xdictionary) return std::move(xdictionary).error();
        common.xdictionary = *xdictionary;
    }
    return {};
}

Result<bool> dxf_read_record_xdata(DxfPairReader& reader, DxfPair pair) {
    // The extended data reader expects to meet the 1001 pair itself, as it names the first
    // application.
    reader.push_back(std::move(pair));
    auto read = dxf_read_xdata(reader);
    if (!read) return std::move(read).error();
    if (read->next) reader.push_back(std::move(*read->next));
    for (const auto& application : read->data.applications) {
        if (application.name != "AcadAnnotative") continue;
        std::optional<std::int16_t> last;
        for (const auto& item : application.items) {
            // Later values override earlier ones: 1 followed by 0 gives false.
            if (const auto* v = item.as_int16(); v && item.kind == XDataItemKind::Int16) last = *v;
        }
        // Returning inside the loop lets the first matching application decide, even when it has
        // no such item.
        return last.has_value() && *last != 0;
    }
    return false;
}

}  // namespace cad
