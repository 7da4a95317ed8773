#include "core/dxf/entities/dxf_common_groups.h"

#include "core/dxf/dxf_fields.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/xdata.h"

namespace cad {

Result<std::optional<Handle>> dxf_read_xdictionary_group(DxfPairReader& reader) {
    std::optional<Handle> candidate;
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) return candidate;
        DxfPair& pair = **next;
        if (pair.code == 102) return candidate;
        if (pair.code == 0) {
            // An unclosed group ends before the next record.
            reader.push_back(std::move(pair));
            return candidate;
        }
        if (pair.code == 360) {
            if (const auto handle = dxf_handle_trimmed(pair.text)) candidate = *handle;
        }
    }
}

Result<bool> dxf_read_record_xdata(DxfPairReader& reader, DxfPair pair) {
    reader.push_back(std::move(pair));
    auto read = dxf_read_xdata(reader);
    if (!read) return std::move(read).error();
    if (read->next) reader.push_back(std::move(*read->next));
    for (const auto& application : read->data.applications) {
        if (application.name != "AcadAnnotative") continue;
        std::optional<std::int16_t> last;
        for (const auto& item : application.items) {
            if (const auto* v = item.as_int16(); v && item.kind == XDataItemKind::Int16) last = *v;
        }
        return last.has_value() && *last != 0;
    }
    return false;
}

}  // namespace cad
