/*
 * Turns a drawing snapshot into a PDF by gathering one snapshot per page and handing them together
 * to a single plot call. The shown snapshot is borrowed from the caller, while layouts opened from
 * it are owned here until the export returns. An unknown paper or layout name ends the export
 * early, but a layout that fails to open only adds a notice as long as another page remains. The
 * headless entry opens the drawing, runs the same export and passes its texts on as UTF-8.
 */
#include "desktop/pdf_export.h"

#include <memory>
#include <optional>

#include "desktop/command_line.h"
#include "desktop/diagnostics.h"
#include "desktop/layout_tabs.h"

namespace cad::desktop {

namespace {

// Lets unique_ptr release snapshots through the preview library; it is not called for a null
// pointer.
struct SnapshotRelease {
    void operator()(PreviewSnapshot* s) const { preview_release_snapshot(s); }
};
using OwnedSnapshot = std::unique_ptr<PreviewSnapshot, SnapshotRelease>;

std::vector<std::wstring> layout_names(const PreviewSnapshot* s) {
    return layout_names_of(preview_count_layouts(s),
                           [&](std::uint32_t i) { return preview_get_layout_name(s, i); });
}

}  // namespace

PdfExportResult export_pdf(const PreviewSnapshot* shown, const PdfPages& pages, const std::wstring& output,
                           const PdfExportOptions& options, const PdfExportProgress& progress) {
    PdfExportResult result;
    PlotRequest request{};
    request.margin = -1.0;
    if (!options.paper.empty()) {
        const std::u16string paper = utf16_of(options.paper);
        if (plot_paper_by_name(reinterpret_cast<const std::uint16_t*>(paper.c_str()), &request.paper_width,
                               &request.paper_height) != 1) {
            result.exit_code = 2;
            result.error = L"unknown paper: " + options.paper;
            return result;
        }
    }
    if (options.monochrome) request.flags |= PLOT_REQUEST_MONOCHROME;
    if (options.line_weights) request.flags |= PLOT_REQUEST_LINEWEIGHTS;
    // The request stores bare pointers into these two strings, so they have to live until
    // plot_write_pdf returns. An empty one leaves its field null.
    const std::u16string drawing = utf16_of(options.drawing_path);
    const std::u16string folder = utf16_of(options.style_folder);
    if (!drawing.empty()) request.drawing_path = reinterpret_cast<const std::uint16_t*>(drawing.c_str());
    if (!folder.empty()) request.style_folder = reinterpret_cast<const std::uint16_t*>(folder.c_str());

    // The pages: the shown snapshot, or the layouts asked for, each built from it.
    const std::uint32_t shown_index = preview_get_layout_index(shown);
    std::vector<std::uint32_t> indexes;
    // All layouts takes precedence over a name. When the snapshot counts no layouts, the choice
    // falls through to the name, or to the shown index without one.
    if (pages.all_layouts && preview_count_layouts(shown) > 0) {
        for (std::uint32_t i = 0; i < preview_count_layouts(shown); ++i)
            indexes.push_back(i);
    } else if (!pages.layout.empty()) {
        const std::vector<std::wstring> names = layout_names(shown);
        const auto index = find_layout(names, pages.layout);
        if (!index) {
            result.exit_code = EXIT_UNKNOWN_LAYOUT;
            // Asking for "Roof" among Model and Plan gives "layout not found: Roof (layouts:
            // Model, Plan)".
            result.error = L"layout not found: " + pages.layout + L" (layouts: ";
            for (std::size_t i = 0; i < names.size(); ++i)
                result.error += (i != 0 ? L", " : L"") + names[i];
            result.error += names.empty() ? L"none)" : L")";
            return result;
        }
        // The position in the name list is used as the layout index, so layout_names has to keep
        // index order.
        indexes.push_back(*index);
    } else {
        indexes.push_back(shown_index);
    }
    // One list owns the opened layouts and the other holds the pages in order, including the
    // borrowed snapshot. Growing the first moves only the owners, so the raw pointers in the
    // second stay valid.
    std::vector<OwnedSnapshot> opened;
    std::vector<const PreviewSnapshot*> snapshots;
    for (std::uint32_t index : indexes) {
        // The shown snapshot is used as it is and stays out of the owning list, since releasing it
        // is up to the caller.
        if (index == shown_index || preview_count_layouts(shown) == 0) {
            snapshots.push_back(shown);
            continue;
        }
        PreviewSnapshot* layout = nullptr;
        if (preview_open_layout(shown, index, &layout, nullptr) != PREVIEW_OK || layout == nullptr) {
            // A layout that cannot be shown is left out of the PDF and told.
            if (!result.notices.empty()) result.notices += '\n';
            result.notices += wide_of_units(preview_get_layout_name(shown, index)) + L": " +
                              wide_of_units(preview_get_last_error());
            continue;
        }
        opened.emplace_back(layout);
        snapshots.push_back(layout);
    }
    // Reached when each requested layout failed to open; the reasons are already in the notices.
    if (snapshots.empty()) {
        result.exit_code = EXIT_PDF_NOT_WRITTEN;
        result.error = L"no layout could be drawn";
        return result;
    }
    const std::u16string path = utf16_of(output);
    // A lambda that captures nothing can become a plain function pointer, so the progress callback
    // travels through the void pointer instead. The context sits on the stack, which is enough for
    // the length of the call.
    struct Context {
        const PdfExportProgress* progress;
    } context{&progress};
    const std::int32_t status = plot_write_pdf(
        snapshots.data(), static_cast<std::uint32_t>(snapshots.size()),
        reinterpret_cast<const std::uint16_t*>(path.c_str()), &request,
        [](void* c, std::uint32_t page, std::uint32_t count, std::uint32_t per_mille) -> std::int32_t {
            const PdfExportProgress& p = *static_cast<Context*>(c)->progress;
            // An empty callback tests false and is not called, so the answer is 0 and the export
            // goes on; true from the callback becomes 1, the request to stop.
            return p && p(page, count, per_mille) ? 1 : 0;
        },
        &context);
    // Collected before the status is looked at, so a failed or cancelled export still carries what
    // the plot told.
    const std::wstring told = wide_of_units(plot_get_notices());
    if (!told.empty()) result.notices += (result.notices.empty() ? L"" : L"\n") + told;
    if (status != PLOT_OK) {
        result.exit_code = EXIT_PDF_NOT_WRITTEN;
        // Cancelling shares its exit code with other write failures; this flag tells them apart.
        result.cancelled = status == PLOT_CANCELLED;
        result.error = wide_of_units(plot_get_last_error());
    }
    return result;
}

int run_export_pdf(const PdfExportRequest& request,
                   const std::function<void(std::string_view)>& write_error) {
    const std::u16string drawing = utf16_of(request.drawing);
    PreviewSnapshot* raw = nullptr;
    const std::int32_t status =
        preview_open_drawing(reinterpret_cast<const std::uint16_t*>(drawing.c_str()), &raw, nullptr);
    // Takes ownership before the status is tested, so a snapshot handed back along with an error
    // status is released as well.
    OwnedSnapshot shown(raw);
    if (status != PREVIEW_OK || shown == nullptr) {
        write_error("export-pdf: " + utf8_of(wide_of_units(preview_get_last_error())) + "\n");
        return 3;
    }
    // The request is const, so a copy receives the drawing's path, replacing whatever path the
    // options held.
    PdfExportOptions options = request.options;
    options.drawing_path = request.drawing;
    const PdfExportResult result = export_pdf(shown.get(), request.pages, request.output, options);
    // Notices go out even when the export succeeds, and ahead of the error when it does not.
    if (!result.notices.empty()) write_error("export-pdf: " + utf8_of(result.notices) + "\n");
    if (result.exit_code != 0) write_error("export-pdf: " + utf8_of(result.error) + "\n");
    return result.exit_code;
}

}  // namespace cad::desktop
