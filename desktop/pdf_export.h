// The PDF export of a drawing: the shown layout, one named layout or all of them, through the
// core's plot. Shared by the headless --export-pdf and the viewer's export command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plot/plot.h"

namespace cad::desktop {

// Exit codes of --export-pdf besides 0 (written), 2 (a command line it cannot take), 3 (the
// drawing could not be opened) and 6 (no layout of that name).
inline constexpr int EXIT_PDF_NOT_WRITTEN = 9;

// Which layouts go into the PDF.
struct PdfPages {
    bool all_layouts = false;
    std::wstring layout;  // by name as --layout takes it; empty for the snapshot's own
};

struct PdfExportOptions {
    std::wstring paper;  // "A4" .. "A0" or "WxH"; empty for the layouts' own
    bool monochrome = false;
    bool line_weights = false;
    std::wstring drawing_path;  // a plot-style table is looked for beside it
    std::wstring style_folder;  // and in this folder
};

// Asked with the pages done, the page count and the current page's share done (per mille); true
// to stop the export.
using PdfExportProgress =
    std::function<bool(std::uint32_t page, std::uint32_t pages, std::uint32_t per_mille)>;

struct PdfExportResult {
    int exit_code = 0;  // 0, 2 (a paper it cannot take), 6 (no such layout) or EXIT_PDF_NOT_WRITTEN
    bool cancelled = false;
    std::wstring error;    // for a failure
    std::wstring notices;  // one line each: what the plot told
};

// Writes the PDF of `shown` (a snapshot of the drawing) and of the other layouts the pages ask
// for, opened from it.
PdfExportResult export_pdf(const PreviewSnapshot* shown, const PdfPages& pages, const std::wstring& output,
                           const PdfExportOptions& options, const PdfExportProgress& progress = nullptr);

struct PdfExportRequest {
    std::wstring drawing;
    std::wstring output;
    PdfPages pages;
    PdfExportOptions options;
};

// The whole headless mode: the drawing opened, its PDF written; what went wrong and what the plot
// told go to `write_error`. Returns the exit code.
int run_export_pdf(const PdfExportRequest& request, const std::function<void(std::string_view)>& write_error);

}  // namespace cad::desktop
