/*
 * Holds the part of the folder search that needs no window. project_target turns the chosen scope
 * into a folder or a file list, and ProjectSearchFlow tracks the phase of the run.
 * project_drawing_entry copies a published drawing out of the engine, and ProjectResultModel::add
 * files that entry by its file index and lays out the rows again. Rows are indices into the
 * model's drawings and hits, so row_text and row_detail build their strings on demand. Once a
 * hit's drawing is open, matching_result_row finds the same hit among that drawing's own results.
 */
#include "desktop/project_search_window.h"

#include <algorithm>
#include <cstdio>

#include "desktop/layout_tabs.h"
#include "desktop/search_run.h"

namespace cad::desktop {

namespace {

bool separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Folds A to Z and the slash only; other letters, accented ones included, must match exactly. One
// character always yields one, which lets same_drawing_path compare lengths first.
wchar_t folded(wchar_t c) {
    if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c - L'A' + L'a');
    return separator(c) ? L'\\' : c;
}

// A NUL-ended text of the search, read up to `limit` units.
std::wstring bounded_text(const std::uint16_t* text, std::size_t limit) {
    std::wstring out;
    // A null text counts as empty, and `limit` ends the loop even if no terminator turns up.
    if (text == nullptr) return out;
    for (std::size_t i = 0; i < limit && text[i] != 0; ++i)
        out.push_back(static_cast<wchar_t>(text[i]));
    return out;
}

// Paths and error texts of the search are bounded like the long paths of the system.
constexpr std::size_t PATH_TEXT_LIMIT = 32768;

std::wstring count_text(std::uint64_t n) {
    return std::to_wstring(n);
}

// The layout index is also the index into layout_names, whose entry 0 is model space. An index
// past the names, or an empty name, falls back to a numbered label: 3 gives "布局 3".
std::wstring layout_label(const ProjectDrawingEntry& d, std::uint32_t layout) {
    if (layout == 0) return MODEL_TAB_LABEL;
    if (layout < d.layout_names.size() && !d.layout_names[layout].empty()) return d.layout_names[layout];
    return L"布局 " + count_text(layout);
}

// Counts over the stored hits and not over the rows, so the figure stays right for hits beyond the
// listing limit.
std::uint32_t hits_in_layout(const ProjectDrawingEntry& d, std::uint32_t layout) {
    return static_cast<std::uint32_t>(
        std::count_if(d.hits.begin(), d.hits.end(),
                      [layout](const ProjectHit& h) { return h.result.layout_index == layout; }));
}

}  // namespace

ProjectScope scope_of_selection(std::int64_t selected) {
    // The numbers are positions in PROJECT_SCOPE_LABELS; reordering the labels means changing
    // these cases too.
    switch (selected) {
        case 1:
            return ProjectScope::OtherFolder;
        case 2:
            return ProjectScope::OpenDrawings;
        default:
            return ProjectScope::DrawingFolder;
    }
}

std::wstring folder_of_path(std::wstring_view path) {
    // `end` stops just behind the last separator. For "C:\a\b.dwg" it is 5 and the result is
    // "C:\a"; for a bare "b.dwg" it reaches 0 and the result is empty.
    std::size_t end = path.size();
    while (end > 0 && !separator(path[end - 1]))
        --end;
    if (end == 0) return {};
    // Keep the separator of a root ("C:\", "/").
    if (end == 1 || (end == 3 && path[1] == L':')) return std::wstring(path.substr(0, end));
    return std::wstring(path.substr(0, end - 1));
}

std::wstring name_of_path(std::wstring_view path) {
    std::size_t start = path.size();
    while (start > 0 && !separator(path[start - 1]))
        --start;
    // A path ending in a separator has an empty name; one without a separator is returned whole.
    return std::wstring(path.substr(start));
}

bool same_drawing_path(std::wstring_view a, std::wstring_view b) {
    // Two empty paths do not count as the same drawing, so an unset path matches nothing.
    if (a.size() != b.size() || a.empty()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (folded(a[i]) != folded(b[i])) return false;
    }
    return true;
}

ProjectTarget project_target(ProjectScope scope, bool subfolders, std::wstring_view drawing_path,
                             std::wstring_view chosen_folder) {
    ProjectTarget t;
    switch (scope) {
        case ProjectScope::DrawingFolder:
            t.folder = folder_of_path(drawing_path);
            if (t.folder.empty()) t.failure = L"请先打开图纸，或选择其他文件夹";
            break;
        case ProjectScope::OtherFolder:
            t.folder = chosen_folder;
            if (t.folder.empty()) t.failure = L"请先选择要查找的文件夹";
            break;
        case ProjectScope::OpenDrawings:
            if (drawing_path.empty())
                t.failure = L"当前没有打开的图纸";
            else
                t.files.emplace_back(drawing_path);
            break;
    }
    if (t.failure != nullptr) {
        t.folder.clear();
        return t;
    }
    // The subfolder flag is set only for a folder search; with a file list the user's choice is
    // ignored.
    if (t.files.empty() && subfolders) t.flags |= PREVIEW_PROJECT_SUBFOLDERS;
    return t;
}

bool ProjectSearchFlow::start() {
    // Only a running search blocks a start; a finished, cancelled or failed one can be followed by
    // another directly.
    if (running()) return false;
    phase_ = ProjectPhase::Running;
    return true;
}

bool ProjectSearchFlow::cancel() {
    if (!running()) return false;
    // The phase changes at once, without waiting for the engine. Its later report then finds no
    // running search, and finished() leaves the phase alone.
    phase_ = ProjectPhase::Cancelled;
    return true;
}

void ProjectSearchFlow::finished(bool cancelled) {
    // No run number is kept, so a report arriving while a search runs is taken as the end of that
    // search.
    if (running()) phase_ = cancelled ? ProjectPhase::Cancelled : ProjectPhase::Done;
}

void ProjectSearchFlow::failed() {
    // Unlike finished(), this applies in whatever phase the flow is.
    phase_ = ProjectPhase::Failed;
}

ProjectDrawingEntry project_drawing_entry(const PreviewProject* project, std::uint32_t index) {
    ProjectDrawingEntry e;
    const PreviewProjectDrawing* d = preview_project_get_drawing(project, index);
    // An unknown drawing gives a default entry with an empty path, no hits and `failed` unset.
    if (d == nullptr) return e;
    e.file_index = d->file_index;
    e.path = bounded_text(preview_project_get_drawing_path(project, index), PATH_TEXT_LIMIT);
    e.failed = d->status == PREVIEW_PROJECT_FAILED;
    e.damaged = (d->flags & PREVIEW_PROJECT_DAMAGED) != 0;
    e.from_index = (d->flags & PREVIEW_PROJECT_FROM_INDEX) != 0;
    // A failed drawing carries only its path, flags and error; layout names and hits stay empty.
    if (e.failed) {
        e.error = bounded_text(preview_project_get_drawing_error(project, index), PATH_TEXT_LIMIT);
        return e;
    }
    e.layout_names = layout_names_of(d->layout_count, [project, index](std::uint32_t layout) {
        return preview_project_get_layout_name(project, index, layout);
    });
    const PreviewProjectResult* results = preview_project_get_results(project, index);
    const std::uint16_t* chars = preview_project_get_result_chars(project, index);
    // Layout names are already stored at this point, so a readable drawing without hits still has
    // them.
    if (results == nullptr || d->result_count == 0) return e;
    e.hits.reserve(d->result_count);
    for (std::uint32_t i = 0; i < d->result_count; ++i) {
        ProjectHit h;
        h.result = results[i];
        // Start and length point into one character pool shared by the drawing's results. The
        // label is stored as a string of the hit's own, so it does not depend on the pool later.
        h.text = format_result_label(chars, h.result.text_start, h.result.text_length);
        h.detail = format_result_label(chars, h.result.detail_start, h.result.detail_length);
        e.exact_count += h.result.exact != 0 ? 1 : 0;
        e.hits.push_back(std::move(h));
    }
    // The engine groups by layout with the rank kept; a stable sort keeps that and guards the order.
    std::stable_sort(e.hits.begin(), e.hits.end(), [](const ProjectHit& a, const ProjectHit& b) {
        return a.result.layout_index < b.result.layout_index;
    });
    return e;
}

void ProjectResultModel::clear() {
    drawings_.clear();
    rows_.clear();
    hits_ = 0;
    with_hits_ = 0;
    failed_ = 0;
}

void ProjectResultModel::add(ProjectDrawingEntry entry) {
    // The totals are taken before `entry` is moved into the list, since a moved-from entry may
    // have lost its hits.
    hits_ += entry.hits.size();
    with_hits_ += entry.hits.empty() ? 0 : 1;
    failed_ += entry.failed ? 1 : 0;
    // Drawings may arrive in any order; the file index puts them back into the search's order.
    // With files 0, 2 and 5 present, file 3 goes in before 5.
    const auto at = std::upper_bound(
        drawings_.begin(), drawings_.end(), entry.file_index,
        [](std::uint32_t file, const ProjectDrawingEntry& d) { return file < d.file_index; });
    drawings_.insert(at, std::move(entry));
    // An insertion shifts the drawings behind it, so the drawing indices in existing rows no
    // longer fit and all rows are built anew.
    lay_out();
}

void ProjectResultModel::lay_out() {
    rows_.clear();
    // Shared by all drawings, so the limit holds for the whole list. Drawings past it still get
    // their own row with its full count, but no layout or hit rows.
    std::uint32_t listed = 0;
    for (std::uint32_t di = 0; di < drawings_.size(); ++di) {
        const ProjectDrawingEntry& d = drawings_[di];
        if (d.hits.empty() && !d.failed && !d.damaged) continue;
        rows_.push_back({ProjectRowKind::Drawing, di, 0, 0});
        for (std::uint32_t hi = 0; hi < d.hits.size() && listed < PROJECT_LISTED_HIT_LIMIT; ++hi, ++listed) {
            const std::uint32_t layout = d.hits[hi].result.layout_index;
            // A layout row is added where the layout changes, which relies on the hits being
            // sorted by layout. Hits in layouts 0, 0, 2 give: drawing, layout 0, hit 0, hit 1,
            // layout 2, hit 2. Testing hi == 0 first keeps hits[hi - 1] in range.
            if (hi == 0 || d.hits[hi - 1].result.layout_index != layout)
                rows_.push_back({ProjectRowKind::Layout, di, layout, 0});
            rows_.push_back({ProjectRowKind::Hit, di, layout, hi});
        }
    }
}

std::optional<std::size_t> ProjectResultModel::row_of_hit(std::uint32_t drawing, std::uint32_t hit) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const ProjectRow& r = rows_[i];
        if (r.kind == ProjectRowKind::Hit && r.drawing == drawing && r.hit == hit) return i;
    }
    // Reached also for a hit that exists but lies past the listing limit.
    return std::nullopt;
}

std::wstring ProjectResultModel::row_text(std::size_t row) const {
    // A row number left over from a longer list gives an empty text and no access out of range.
    if (row >= rows_.size()) return {};
    const ProjectRow& r = rows_[row];
    const ProjectDrawingEntry& d = drawings_[r.drawing];
    switch (r.kind) {
        case ProjectRowKind::Drawing:
            if (d.failed) return name_of_path(d.path) + L" · 无法打开";
            return name_of_path(d.path) + L" · " + count_text(d.hits.size()) + L" 项";
        case ProjectRowKind::Layout:
            return layout_label(d, r.layout) + L" · " + count_text(hits_in_layout(d, r.layout)) + L" 项";
        case ProjectRowKind::Hit:
            return d.hits[r.hit].text;
    }
    return {};
}

std::wstring ProjectResultModel::row_detail(std::size_t row) const {
    if (row >= rows_.size()) return {};
    const ProjectRow& r = rows_[row];
    const ProjectDrawingEntry& d = drawings_[r.drawing];
    switch (r.kind) {
        case ProjectRowKind::Drawing: {
            if (d.failed) return d.error.empty() ? std::wstring(L"无法读取该 DWG / DXF 图纸") : d.error;
            std::wstring detail = folder_of_path(d.path);
            // Each part is put in front of the text so far, so the damage notice comes first, then
            // the exact matches, then the folder.
            if (d.exact_count > 0) detail = count_text(d.exact_count) + L" 项精确匹配 · " + detail;
            if (d.damaged) detail = L"图纸有损坏，已按可读部分查找 · " + detail;
            return detail;
        }
        case ProjectRowKind::Layout:
            return {};
        case ProjectRowKind::Hit: {
            const ProjectHit& h = d.hits[r.hit];
            const std::wstring mark = h.result.exact != 0 ? L"精确 · " : L"";
            return mark + (h.detail.empty() ? std::wstring(L"点击打开图纸并定位") : h.detail);
        }
    }
    return {};
}

std::wstring project_status_line(ProjectPhase phase, const PreviewProjectProgress& progress,
                                 std::wstring_view current_file, const ProjectResultModel& model,
                                 std::wstring_view failure) {
    const std::wstring done = count_text(progress.done) + L" / " + count_text(progress.total);
    // Built for the two finished outcomes, Cancelled and Done; the other phases return without it.
    std::wstring tail = L" · 共 " + count_text(model.hit_count()) + L" 项";
    if (model.failed_count() > 0) tail += L" · " + count_text(model.failed_count()) + L" 张无法打开";
    switch (phase) {
        case ProjectPhase::Idle:
            return L"输入线号或关键字后按 Enter，查找文件夹中的全部图纸";
        case ProjectPhase::Failed:
            return std::wstring(failure);
        case ProjectPhase::Running: {
            std::wstring line = L"正在查找 " + done + L" 张图纸";
            const std::wstring name = name_of_path(current_file);
            // The file name is left out while none is known, so the line does not end in a
            // dangling separator.
            if (!name.empty()) line += L" · " + name;
            return line;
        }
        case ProjectPhase::Cancelled:
            return L"已停止 · 已查 " + done + L" 张图纸" + tail;
        case ProjectPhase::Done: {
            std::wstring line = L"完成 · " + count_text(progress.total) + L" 张图纸 · " +
                                count_text(model.drawings_with_hits()) + L" 张有结果" + tail;
            if (progress.from_index > 0) line += L" · " + count_text(progress.from_index) + L" 张取自索引";
            return line;
        }
    }
    return {};
}

std::wstring index_size_text(std::uint64_t bytes, std::uint64_t entries) {
    wchar_t size[64];
    // Units step by 1024: 13107200 bytes are 12.5 MB. The choice is made before rounding, so
    // 1048575 bytes still read "1024.0 KB".
    if (bytes < 1024u * 1024u)
        std::swprintf(size, 64, L"%.1f KB", static_cast<double>(bytes) / 1024.0);
    else if (bytes < 1024ull * 1024u * 1024u)
        std::swprintf(size, 64, L"%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    else
        std::swprintf(size, 64, L"%.2f GB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    return std::wstring(L"查找索引 ") + size + L" · " + count_text(entries) + L" 张图纸";
}

std::optional<std::uint32_t> matching_result_row(std::span<const ResultKey> rows_in_order,
                                                 const ProjectJump& jump) {
    // A hit with at least one handle is matched by its handles and never by its box alone; the box
    // decides only when both are 0.
    const bool handles = jump.first_handle != 0 || jump.second_handle != 0;
    std::optional<std::uint32_t> by_handles;
    std::optional<std::uint32_t> by_box;
    for (std::size_t i = 0; i < rows_in_order.size(); ++i) {
        const ResultKey& r = rows_in_order[i];
        if (r.kind_code != jump.kind_code || r.layout_index != jump.layout_index || r.text != jump.text)
            continue;
        const bool same_handles =
            r.first_handle == jump.first_handle && r.second_handle == jump.second_handle;
        // Coordinates are compared exactly, without a tolerance, so a box differing in the last
        // digit is not the same.
        const bool same_box = std::equal(std::begin(r.box), std::end(r.box), std::begin(jump.box));
        const auto row = static_cast<std::uint32_t>(i);
        // Handles and box together end the search at once, while a match on handles alone is only
        // remembered. If row 4 has the handles and row 7 has both, the result is 7; without row 7
        // it is 4.
        if (handles && same_handles && same_box) return row;
        if (handles && same_handles && !by_handles) by_handles = row;
        if (!handles && same_box && !by_box) by_box = row;
    }
    // At most one of the two is set, since `handles` is the same for every row. Each keeps the
    // first row that fitted.
    return by_handles ? by_handles : by_box;
}

}  // namespace cad::desktop
