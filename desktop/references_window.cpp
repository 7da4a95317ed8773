/*
 * Turns a snapshot's references into display rows and a summary line. reference_rows asks the core
 * for each reference, copies its texts and settles its status; reference_count_line then counts
 * from the flags in those rows, not from the snapshot. Nothing is kept between calls.
 */
#include "desktop/references_window.h"

namespace cad::desktop {

namespace {

// Copies up to the terminating zero; a null pointer gives an empty string, which the reason and
// path tests in reference_rows can then handle like a missing text.
std::wstring wide_of(const std::uint16_t* units) {
    std::wstring out;
    for (; units != nullptr && *units != 0; ++units)
        out.push_back(static_cast<wchar_t>(*units));
    return out;
}

}  // namespace

std::wstring reference_status_text(std::uint32_t status) {
    switch (status) {
        case PREVIEW_REFERENCE_LOADED:
            return L"已载入";
        case PREVIEW_REFERENCE_NOT_FOUND:
            return L"未找到";
        case PREVIEW_REFERENCE_REFUSED:
            return L"已拒绝";
        case PREVIEW_REFERENCE_DAMAGED:
            return L"已损坏";
        case PREVIEW_REFERENCE_CYCLE:
            return L"循环参照";
        case PREVIEW_REFERENCE_TOO_DEEP:
            return L"嵌套过深";
        case PREVIEW_REFERENCE_OVERLAY:
            return L"覆盖参照 · 不显示";
        default:
            return L"未知";
    }
}

std::vector<ReferenceRow> reference_rows(const PreviewSnapshot* snapshot) {
    std::vector<ReferenceRow> rows;
    const std::uint32_t count = preview_count_references(snapshot);
    rows.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        PreviewReference reference{};
        // Skipped, so there can be fewer rows than `count`.
        if (preview_get_reference(snapshot, i, &reference) != 0) continue;
        ReferenceRow& row = rows.emplace_back();
        // Depth 1 gets no indent, depth 3 four spaces, and 32 spaces are the most; the test keeps
        // a depth of 0 from wrapping round.
        const std::uint32_t indent = reference.depth > 1 ? reference.depth - 1 : 0;
        row.name.assign(2 * static_cast<std::size_t>(indent < 16 ? indent : 16), L' ');
        row.name += wide_of(preview_get_reference_text(snapshot, i, PREVIEW_REFERENCE_NAME));
        row.loaded = reference.status == PREVIEW_REFERENCE_LOADED;
        row.overlay = reference.status == PREVIEW_REFERENCE_OVERLAY;
        row.status = reference_status_text(reference.status);
        // The reason says more than the status for a refused or damaged file.
        const std::wstring reason =
            wide_of(preview_get_reference_text(snapshot, i, PREVIEW_REFERENCE_REASON));
        if (!reason.empty() &&
            (reference.status == PREVIEW_REFERENCE_REFUSED || reference.status == PREVIEW_REFERENCE_DAMAGED))
            row.status += L" · " + reason;
        row.path = wide_of(preview_get_reference_text(snapshot, i, PREVIEW_REFERENCE_FOUND_PATH));
        if (row.path.empty())
            row.path = wide_of(preview_get_reference_text(snapshot, i, PREVIEW_REFERENCE_WRITTEN_PATH));
    }
    return rows;
}

std::wstring reference_count_line(const std::vector<ReferenceRow>& rows) {
    if (rows.empty()) return L"当前图纸没有外部参照";
    std::size_t loaded = 0;
    std::size_t unloaded = 0;
    for (const ReferenceRow& row : rows) {
        loaded += row.loaded ? 1 : 0;
        // Overlays count in the total but not as missing: 5 rows with 3 loaded, 1 overlay and 1
        // not found give 5, 3 and 1.
        unloaded += row.loaded || row.overlay ? 0 : 1;
    }
    std::wstring line = std::to_wstring(rows.size()) + L" 个外部参照 · 已载入 " + std::to_wstring(loaded);
    if (unloaded != 0) line += L" · 未载入 " + std::to_wstring(unloaded);
    return line;
}

}  // namespace cad::desktop
