// The printed page and the viewer's commands that put the shown layout on paper: 导出PDF (the PDF
// of the shown tab or of all layouts), 打印 (the Windows print dialog, then the page printed
// through GDI) and 打印预览 (the page as it will print).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace cad::desktop {

// Asked now and then while a page is drawn, with how far it is (per mille); true stops it.
using PrintProgress = std::function<bool(std::uint32_t per_mille)>;

enum class PagePrint { Drawn, NoDrawing, Cancelled };

// Draws the shown layout on a page of `width` x `height` device pixels at `dpi` pixels per inch:
// white paper, the layout's plot area fitted to it as the PDF lays it out, the canvas's drawing code
// with the PDF's ink (the plot style's colour, screening and line weight, the line weights when the
// plot settings or the user print them). NoDrawing without a drawing; Cancelled when the progress
// stopped it (the page is then incomplete).
PagePrint draw_print_page(HDC dc, int width, int height, int dpi, const PrintProgress& progress = {});

// The PDF of the shown layout (or of all layouts) written to `path`; the status line says how it
// went. True when written.
bool export_shown_pdf(const std::wstring& path, bool all_layouts);

// 导出PDF: the save dialog (its second file type takes every layout), then the export.
void export_pdf_command();
// 打印: the print dialog, then the shown layout printed on the chosen printer's page, its progress on
// the status line (Esc cancels, and nothing is sent).
void print_command();
// 打印预览: a window showing the page as it will print on the default paper (A3 in the layout's
// orientation, or the layout's own paper). The window, or null when it could not be opened.
HWND show_print_preview();

}  // namespace cad::desktop
