#include "core/shape/table_layout.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/geometry/ocs_frame.h"

namespace cad {

namespace {

// Contents of one cell joined into one MTEXT at most.
constexpr std::size_t MAX_CELL_CONTENTS = 16;
// Units of merge work per cell laid out.
constexpr std::uint64_t MERGE_WORK_PER_CELL = 4;
// The margin and the text height a cell takes when its styles give none that can be used.
constexpr double FALLBACK_MARGIN = 0.06;
constexpr double FALLBACK_TEXT_HEIGHT = 0.18;

double usable_length(double value) {
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// Running sums of lengths: entry i is where piece i starts, the last entry where the last ends.
std::vector<double> starts_of(const std::vector<double>& lengths) {
    std::vector<double> starts(lengths.size() + 1, 0.0);
    for (std::size_t i = 0; i < lengths.size(); ++i)
        starts[i + 1] = starts[i] + lengths[i];
    return starts;
}

// The style that decides a cell's look: its own override, its row's, its column's, the table's.
const CellStyle* style_of(const Table& table, const TableRow& row, const TableColumn& column,
                          const TableCell* cell) {
    if (cell != nullptr && cell->override_style) return cell->override_style.get();
    if (row.cell_style) return &*row.cell_style;
    if (column.cell_style) return &*column.cell_style;
    if (table.details->table_cell_style) return &*table.details->table_cell_style;
    return nullptr;
}

// The text one value shows: its string, else its formatted value.
const std::string& value_text(const CellValue& value) {
    return value.text.empty() ? value.value_text : value.text;
}

// The region each cell belongs to: its own index, or the index of the top left cell of the merged
// range that covers it.
class MergedRegions {
public:
    MergedRegions(std::uint64_t rows, std::uint64_t columns)
        : rows_(rows),
          columns_(columns),
          ids_(rows * columns),
          work_left_(MERGE_WORK_PER_CELL * rows * columns) {
        for (std::uint64_t i = 0; i < ids_.size(); ++i)
            ids_[i] = i;
    }

    // Joins the range to the region of its top left cell; cells already joined to another region
    // keep theirs. Stops, for this and every later range, once the merge work is spent.
    void merge(std::uint64_t top, std::uint64_t left, std::uint64_t bottom, std::uint64_t right) {
        if (top >= rows_ || left >= columns_ || bottom < top || right < left) return;
        bottom = std::min(bottom, rows_ - 1);
        right = std::min(right, columns_ - 1);
        const std::uint64_t anchor = top * columns_ + left;
        if (ids_[anchor] != anchor) return;
        for (std::uint64_t r = top; r <= bottom; ++r) {
            for (std::uint64_t c = left; c <= right; ++c) {
                if (work_left_ == 0) return;
                --work_left_;
                std::uint64_t& id = ids_[r * columns_ + c];
                if (id == r * columns_ + c) id = anchor;
            }
        }
    }

    std::uint64_t id(std::uint64_t row, std::uint64_t column) const { return ids_[row * columns_ + column]; }
    bool is_anchor(std::uint64_t row, std::uint64_t column) const {
        return id(row, column) == row * columns_ + column;
    }
    // The last row and column of the region whose top left cell is (row, column).
    std::uint64_t last_row(std::uint64_t row, std::uint64_t column) const {
        std::uint64_t r = row;
        while (r + 1 < rows_ && id(r + 1, column) == id(row, column))
            ++r;
        return r;
    }
    std::uint64_t last_column(std::uint64_t row, std::uint64_t column) const {
        std::uint64_t c = column;
        while (c + 1 < columns_ && id(row, c + 1) == id(row, column))
            ++c;
        return c;
    }

private:
    std::uint64_t rows_;
    std::uint64_t columns_;
    std::vector<std::uint64_t> ids_;
    std::uint64_t work_left_;
};

}  // namespace

TableFrame table_frame(const Table& table) {
    TableFrame frame;
    frame.origin = table.insertion;
    const double normal_length = vector3_length(table.normal);
    if (std::isfinite(normal_length) && normal_length > 0.0) frame.normal = table.normal / normal_length;
    const Vector3 direction = table.horizontal_direction;
    Vector3 in_plane = direction - vector3_dot(direction, frame.normal) * frame.normal;
    const double length = vector3_length(in_plane);
    if (std::isfinite(length) && length > 1e-12) {
        frame.x_axis = in_plane / length;
    } else {
        frame.x_axis = ocs_frame_from_normal(frame.normal).x_axis();
    }
    frame.y_axis = vector3_cross(frame.normal, frame.x_axis);
    return frame;
}

TableLayoutWalk walk_table_layout(const Table& table, std::uint64_t cell_limit,
                                  const std::function<void(const Point3&, const Point3&)>& line,
                                  const std::function<void(const MText&)>& text, double text_scale) {
    TableLayoutWalk walk;
    if (!std::isfinite(text_scale) || !(text_scale > 0.0)) text_scale = 1.0;
    const std::uint64_t columns = table.columns.size();
    if (columns == 0 || table.rows.empty()) return walk;
    // 1. The rows that fit the limit.
    const std::uint64_t rows = std::min<std::uint64_t>(table.rows.size(), cell_limit / columns);
    walk.rows = rows;
    walk.cells = rows * columns;
    walk.cut = rows < table.rows.size();
    if (rows == 0) return walk;

    // 2. Where each column and row starts.
    std::vector<double> widths;
    widths.reserve(columns);
    for (const TableColumn& column : table.columns)
        widths.push_back(usable_length(column.width));
    std::vector<double> heights;
    heights.reserve(rows);
    for (std::uint64_t r = 0; r < rows; ++r)
        heights.push_back(usable_length(table.rows[r].height));
    const std::vector<double> x_at = starts_of(widths);
    const std::vector<double> y_at = starts_of(heights);
    const TableFrame frame = table_frame(table);
    const auto point = [&](double across, double down) {
        return frame.origin + across * frame.x_axis - down * frame.y_axis;
    };

    // 3. Merged cells: those a cell spans, then the table's merged ranges.
    MergedRegions regions(rows, columns);
    for (std::uint64_t r = 0; r < rows; ++r) {
        const std::vector<TableCell>& cells = table.rows[r].cells;
        for (std::uint64_t c = 0; c < columns && c < cells.size(); ++c) {
            const TableCell& cell = cells[c];
            if (cell.merged_width > 1 || cell.merged_height > 1) {
                regions.merge(r, c, r + std::max<std::uint32_t>(cell.merged_height, 1) - 1,
                              c + std::max<std::uint32_t>(cell.merged_width, 1) - 1);
            }
        }
    }
    for (const MergedCellRange& range : table.details->merged_ranges)
        regions.merge(range.top_row, range.left_column, range.bottom_row, range.right_column);

    // 4. Grid lines, each boundary in runs between the cells of different regions.
    for (std::uint64_t k = 0; k <= rows; ++k) {
        std::uint64_t run = columns;  // the first column of the open run, or none
        for (std::uint64_t c = 0; c <= columns; ++c) {
            const bool visible =
                c < columns && (k == 0 || k == rows || regions.id(k - 1, c) != regions.id(k, c));
            if (visible && run == columns) run = c;
            if (!visible && run != columns) {
                line(point(x_at[run], y_at[k]), point(x_at[c], y_at[k]));
                run = columns;
            }
        }
    }
    for (std::uint64_t k = 0; k <= columns; ++k) {
        std::uint64_t run = rows;
        for (std::uint64_t r = 0; r <= rows; ++r) {
            const bool visible =
                r < rows && (k == 0 || k == columns || regions.id(r, k - 1) != regions.id(r, k));
            if (visible && run == rows) run = r;
            if (!visible && run != rows) {
                line(point(x_at[k], y_at[run]), point(x_at[k], y_at[r]));
                run = rows;
            }
        }
    }

    // 5. The texts, one for the top left cell of each region.
    const double rotation =
        std::atan2(vector3_dot(frame.x_axis, ocs_frame_from_normal(frame.normal).y_axis()),
                   vector3_dot(frame.x_axis, ocs_frame_from_normal(frame.normal).x_axis()));
    for (std::uint64_t r = 0; r < rows; ++r) {
        const TableRow& row = table.rows[r];
        for (std::uint64_t c = 0; c < columns && c < row.cells.size(); ++c) {
            if (!regions.is_anchor(r, c)) continue;
            const TableCell& cell = row.cells[c];
            MText mtext;
            const CellContent* first = nullptr;
            std::size_t joined = 0;
            for (const CellContent& content : cell.contents) {
                if (joined == MAX_CELL_CONTENTS) break;
                const std::string& shown = value_text(content.value);
                if (shown.empty()) continue;
                if (joined++ != 0) mtext.contents += "\\P";
                mtext.contents += shown;
                if (first == nullptr) first = &content;
            }
            if (first == nullptr) continue;
            const CellStyle* style = style_of(table, row, table.columns[c], &cell);
            // Alignment 1 to 9, top left to bottom right, row by row: the cell's style's, else the
            // content's own, else middle centre.
            std::uint32_t alignment = style != nullptr ? style->alignment : 0;
            if (alignment < 1 || alignment > 9) alignment = first->alignment;
            if (alignment < 1 || alignment > 9) alignment = 5;
            double height = usable_length(first->text_height);
            if (height == 0.0 && style != nullptr) height = usable_length(style->text_height);
            if (height == 0.0) height = FALLBACK_TEXT_HEIGHT;
            height *= text_scale;
            const double left = x_at[c];
            const double right = x_at[regions.last_column(r, c) + 1];
            const double top = y_at[r];
            const double bottom = y_at[regions.last_row(r, c) + 1];
            double across_margin =
                text_scale * (style != nullptr ? usable_length(style->horizontal_margin) : FALLBACK_MARGIN);
            double down_margin =
                text_scale * (style != nullptr ? usable_length(style->vertical_margin) : FALLBACK_MARGIN);
            across_margin = std::min(across_margin, (right - left) / 4.0);
            down_margin = std::min(down_margin, (bottom - top) / 4.0);
            const std::uint32_t column_place = (alignment - 1) % 3;
            const std::uint32_t row_place = (alignment - 1) / 3;
            const double across = column_place == 0   ? left + across_margin
                                  : column_place == 1 ? (left + right) / 2.0
                                                      : right - across_margin;
            const double down = row_place == 0   ? top + down_margin
                                : row_place == 1 ? (top + bottom) / 2.0
                                                 : bottom - down_margin;
            mtext.common = table.common;
            if (first->color.kind != EntityColorKind::ByBlock) mtext.common.color = first->color;
            mtext.insertion = point(across, down);
            mtext.normal = frame.normal;
            mtext.height = height;
            mtext.reference_width = right - left;
            mtext.rotation = rotation;
            mtext.x_direction = frame.x_axis;
            mtext.attachment = static_cast<std::uint8_t>(alignment);
            if (!first->text_style_name.empty()) mtext.style = first->text_style_name;
            text(mtext);
        }
    }
    return walk;
}

}  // namespace cad
