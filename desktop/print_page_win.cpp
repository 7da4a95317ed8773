/*
 * Puts the layout on display onto a printer, into a preview window or into a PDF file. Printing
 * and preview share one path: shown_page asks the plot core for the page geometry, then draw_page
 * sets up a camera and a pen lookup and lets the canvas renderer draw into the given device
 * context. PDF export hands the snapshot to export_pdf instead. The commands read the global app
 * state and do not start without a current snapshot. Printing and export block their caller until
 * they end, so their progress callbacks repaint the status line and poll for Esc.
 */
#include "desktop/print_page.h"

#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/plot/plot.h"
#include "desktop/app_state.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/canvas/renderer.h"
#include "desktop/diagnostics.h"
#include "desktop/icons.h"
#include "desktop/pdf_export.h"

namespace cad::desktop {

namespace {

constexpr double MM_PER_INCH = 25.4;
constexpr wchar_t PREVIEW_CLASS[] = L"Brenlow.PrintPreview";

// Three records give {0, 1, 2}. draw_page passes such lists for the scene's segments, fills, texts
// and curves, so none is left out beforehand for lying outside the view.
std::vector<std::uint32_t> every_index(std::size_t count) {
    std::vector<std::uint32_t> all(count);
    std::iota(all.begin(), all.end(), 0u);
    return all;
}

// The page of the shown layout on a paper of the given size (millimetres), fitted to it.
bool shown_page(double width_mm, double height_mm, double margin_mm, PlotPage& page) {
    // The snapshot is checked here for both callers; draw_page uses it without a check of its own,
    // so it may run only after this function returned true.
    if (app.current_snapshot == nullptr) return false;
    PlotRequest request{};
    request.flags = PLOT_REQUEST_PAPER_AS_GIVEN;
    request.paper_width = width_mm;
    request.paper_height = height_mm;
    request.margin = margin_mm;
    if (app.display_settings.line_weights) request.flags |= PLOT_REQUEST_LINEWEIGHTS;
    return plot_page_of(app.current_snapshot, &request, &page) == PLOT_OK;
}

// How often the printed page asks its progress, in records.
constexpr std::uint32_t PRINT_PROGRESS_STEP = 2048;

// `context` is the address of the caller's PrintProgress, which has to live until the drawing
// ends. It is read back as const, so nothing is written through the const_cast made in draw_page.
bool ask_print_progress(void* context, std::uint32_t per_mille) {
    return (*static_cast<const PrintProgress*>(context))(per_mille);
}

// The status line's progress of a long job ("正在打印 40% · Esc 取消"), redrawn at each tenth; true
// once Esc is pressed.
class StatusProgress {
public:
    // Only the pointer is kept, so the text must outlive the object; the callers here pass string
    // literals.
    explicit StatusProgress(const wchar_t* what) : what_(what) {}

    bool operator()(std::uint32_t percent) {
        percent = std::min<std::uint32_t>(percent, 100);
        // Compares tenths, not percents: after 30, a report of 39 changes nothing and 40 redraws.
        // Esc is still polled below on the calls that redraw nothing.
        if (percent / 10 != shown_ / 10 && app.main_window != nullptr) {
            shown_ = percent;
            app.status_text = std::wstring(what_) + L" " + std::to_wstring(percent) + L"% · Esc 取消";
            // The job keeps the message loop from running, so a plain invalidation would show only
            // after the end; RDW_UPDATENOW paints before the call returns.
            RedrawWindow(app.main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
        MSG msg;
        // Only key presses are taken off the queue, so clicks stay there until the job is over.
        // Keys other than Esc are removed as well and have no effect.
        while (PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
            if (msg.wParam == VK_ESCAPE) return true;
        }
        return false;
    }

private:
    const wchar_t* what_;
    // Starts far above 100, so the first report differs in its tenth and is shown even when it is
    // 0.
    std::uint32_t shown_ = 0xFFFFFFFFu;
};

// Draws the shown layout's page: `page` in millimetres onto `target` in device pixels; false when
// the progress stopped it.
bool draw_page(HDC dc, const RECT& target, const PlotPage& page, double pixels_per_mm, std::uint32_t dpi,
               const PrintProgress& progress) {
    // The clip, the viewport origin and the background mode set below are undone by RestoreDC,
    // which leaves the caller's device context as it was.
    const int saved = SaveDC(dc);
    fill_rect_solid(dc, target, RGB(255, 255, 255));
    // Must come before the origin is moved: `target` is in the coordinates of the unmoved context,
    // while everything after SetViewportOrgEx counts from the sheet's corner.
    IntersectClipRect(dc, target.left, target.top, target.right, target.bottom);
    const double width_px = target.right - target.left;
    const double height_px = target.bottom - target.top;
    Camera c;
    c.width = static_cast<std::int32_t>(width_px);
    c.height = static_cast<std::int32_t>(height_px);
    c.scale = page.scale * pixels_per_mm;
    // A world point lies on the paper at x * scale + offset, so the world point at the middle is
    // (half the paper - offset) / scale. With 200 mm of paper, offset 10 and scale 0.5 that is
    // (100 - 10) / 0.5 = 180.
    c.centre_x = (width_px / 2.0 / pixels_per_mm - page.offset_x) / page.scale;
    c.centre_y = (height_px / 2.0 / pixels_per_mm - page.offset_y) / page.scale;
    SetViewportOrgEx(dc, target.left, target.top, nullptr);
    const SceneSource& scene = app.current_scene;
    RenderOptions options;
    options.light_canvas = true;  // the wipeouts paint the light canvas
    options.layer_visibility = app.layer_visibility;
    options.pattern_phases = app.segment_pattern_phases;
    options.line_weights = (page.flags & PLOT_PAGE_LINEWEIGHTS) != 0;
    options.dpi = dpi;
    // The plot styles' ink on white paper, as the PDF prints it.
    PlotRequest request{};
    if (app.display_settings.line_weights) request.flags |= PLOT_REQUEST_LINEWEIGHTS;
    // The request holds bare pointers into these two strings, so they are named locals that last
    // to the end of the function, not temporaries.
    const std::u16string drawing = utf16_of(app.current_drawing_path);
    const std::u16string folder = utf16_of(app.display_settings.plot_style_folder);
    request.drawing_path = reinterpret_cast<const std::uint16_t*>(drawing.c_str());
    request.style_folder = reinterpret_cast<const std::uint16_t*>(folder.c_str());
    PlotInk* ink = plot_open_ink(app.current_snapshot, &request);
    // Called by the renderer for a record's pen. It captures the raw `ink` pointer, so it must not
    // be called after plot_release_ink below.
    options.ink = [ink](const InkRecord& record, std::uint32_t colour, std::int32_t line_weight) {
        // The renderer's arrays in the order of the plot's.
        static_assert(static_cast<std::uint32_t>(InkArray::Curve) == PLOT_RECORD_CURVE &&
                      static_cast<std::uint32_t>(InkArray::Other) == PLOT_RECORD_OTHER);
        const PlotPen pen = plot_ink_record_pen(ink, static_cast<std::uint32_t>(record.array), record.index,
                                                record.layer, colour, line_weight);
        return InkPen{pen.colour, pen.width_mm};
    };
    // The total is the sum of the scene's six arrays, taken in 64 bits so that adding them cannot
    // wrap. Without a callback, as in the preview, a null function is passed.
    DrawProgress counter(std::uint64_t{scene.segments.size()} + scene.fills.size() + scene.texts.size() +
                             scene.curves.size() + scene.images.size() + scene.infinite_lines.size(),
                         PRINT_PROGRESS_STEP, progress ? ask_print_progress : nullptr,
                         const_cast<PrintProgress*>(&progress));
    options.progress = &counter;
    // Pixel rows run downwards and world y upwards, so the bottom row (height_px) gives the lower
    // y and row 0 the upper one.
    const ItemBox view{world_x_of(c, 0), world_y_of(c, height_px), world_x_of(c, width_px), world_y_of(c, 0)};
    const RECT local{0, 0, c.width, c.height};
    SetBkMode(dc, TRANSPARENT);
    // The page's own pieces of the curves, cut for its scale; the canvas keeps its cache for its zoom.
    CurvePieceCache curve_pieces;
    curve_pieces.set_zoom(scene.curves, c.scale);
    draw_scene_in_order(dc, local, c, scene, view, options, every_index(scene.segments.size()),
                        every_index(scene.fills.size()), every_index(scene.texts.size()), app.text_boxes,
                        every_index(scene.curves.size()), curve_pieces);
    plot_release_ink(ink);
    RestoreDC(dc, saved);
    return !counter.stopped();
}

// The one open preview, or null. show_print_preview sets it and WM_DESTROY clears it.
HWND preview_window = nullptr;

// The preview's client area: the sheet as large as the window allows, on grey.
void paint_preview(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    fill_rect_solid(dc, client, RGB(96, 104, 116));
    PlotPage page{};
    // Without a page the window stays plain grey. Zero sizes are passed here; the sheet's real
    // size is read back from page.width and page.height.
    if (!shown_page(0.0, 0.0, -1.0, page)) return;
    // Leaves 16 pixels on each side. The floor of 16 keeps the scale positive when the window is
    // tiny or minimised.
    const double room_w = std::max<LONG>(client.right - 32, 16);
    const double room_h = std::max<LONG>(client.bottom - 32, 16);
    // The tighter direction decides. A 420 x 297 sheet in a 900 x 680 client area has 868 x 648 of
    // room: 868 / 420 = 2.07 is less than 648 / 297 = 2.18, so the width sets the scale.
    const double px_per_mm = std::min(room_w / page.width, room_h / page.height);
    const int w = static_cast<int>(page.width * px_per_mm);
    const int h = static_cast<int>(page.height * px_per_mm);
    const RECT sheet{(client.right - w) / 2, (client.bottom - h) / 2, (client.right + w) / 2,
                     (client.bottom + h) / 2};
    // The resolution follows from the zoom, 2.07 pixels per mm giving 52 dpi, and is held at 1 or
    // more so the cast never yields 0. The empty progress means a preview paint cannot be
    // cancelled.
    draw_page(dc, sheet, page, px_per_mm, static_cast<std::uint32_t>(std::max(1.0, px_per_mm * MM_PER_INCH)),
              {});
}

LRESULT CALLBACK preview_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            paint_preview(window, dc);
            EndPaint(window, &paint);
            return 0;
        }
        // The sender supplies the device context in wparam, so there is no BeginPaint or EndPaint
        // here.
        case WM_PRINTCLIENT:
            paint_preview(window, reinterpret_cast<HDC>(wparam));
            return 0;
        // Reports the background as erased: paint_preview fills the whole client area itself, and
        // a separate erase would only flicker.
        case WM_ERASEBKGND:
            return 1;
        // The sheet is scaled and centred to the client area, so a new size needs a full repaint
        // and not just the uncovered strip.
        case WM_SIZE:
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            if (preview_window == window) preview_window = nullptr;
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

PagePrint draw_print_page(HDC dc, int width, int height, int dpi, const PrintProgress& progress) {
    // Both sizes are divided by a factor made from dpi, so zero or negative values are turned away
    // first.
    if (dpi <= 0 || width <= 0 || height <= 0) return PagePrint::NoDrawing;
    const double px_per_mm = dpi / MM_PER_INCH;
    PlotPage page{};
    // Device pixels become millimetres: at 600 dpi there are 23.62 pixels per mm, so a width of
    // 4960 is about 210 mm. The margin is 0, so the whole area given by the caller is used.
    if (!shown_page(width / px_per_mm, height / px_per_mm, 0.0, page)) return PagePrint::NoDrawing;
    return draw_page(dc, RECT{0, 0, width, height}, page, px_per_mm, static_cast<std::uint32_t>(dpi),
                     progress)
               ? PagePrint::Drawn
               : PagePrint::Cancelled;
}

bool export_shown_pdf(const std::wstring& path, bool all_layouts) {
    if (app.current_snapshot == nullptr) return false;
    PdfExportOptions options;
    options.line_weights = app.display_settings.line_weights;
    options.drawing_path = app.current_drawing_path;
    options.style_folder = app.display_settings.plot_style_folder;
    const HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // The status line tells how far the export is, each tenth; Esc stops it.
    StatusProgress status(L"正在导出 PDF");
    // Merges the page number and the progress within that page into one percentage: page 1 of 4 at
    // 500 per mille gives (1000 + 500) / 40 = 37. Zero pages count as 100, which avoids dividing
    // by zero.
    const PdfExportProgress progress = [&](std::uint32_t page, std::uint32_t pages, std::uint32_t per_mille) {
        return status(pages == 0 ? 100 : (page * 1000 + per_mille) / (pages * 10));
    };
    const PdfExportResult result =
        export_pdf(app.current_snapshot, PdfPages{all_layouts, L""}, path, options, progress);
    SetCursor(cursor);
    // Cancellation is tested before the exit code, so a stopped export is not reported as a
    // failure.
    if (result.cancelled) {
        app.status_text = L"PDF 导出已取消";
    } else if (result.exit_code != 0) {
        app.status_text = L"PDF 导出失败：" + result.error;
    } else if (!result.notices.empty()) {
        app.status_text = L"PDF 已导出；" + result.notices;
    } else {
        app.status_text = L"PDF 已导出";
    }
    request_redraw();
    return result.exit_code == 0;
}

void export_pdf_command() {
    if (app.current_snapshot == nullptr) return;
    std::vector<wchar_t> file(32768, L'\0');
    std::wstring preset = app.current_drawing_path;
    const std::size_t slash = preset.find_last_of(L"\\/");
    // The folder goes first, so that a dot in a folder name cannot be taken for the extension.
    // "C:\v1.2\a.b.dwg" becomes "a.b.dwg", then "a.b", then "a.b.pdf".
    if (slash != std::wstring::npos) preset = preset.substr(slash + 1);
    const std::size_t dot = preset.find_last_of(L'.');
    if (dot != std::wstring::npos) preset = preset.substr(0, dot);
    preset += L".pdf";
    // copy() writes no terminator; stopping one short of the buffer keeps its last zero, so the
    // dialog gets an ended string.
    preset.copy(file.data(), std::min(preset.size(), file.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = app.main_window;
    dialog.lpstrFilter = L"PDF：当前布局\0*.pdf\0PDF：全部布局\0*.pdf\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = L"导出PDF";
    dialog.lpstrDefExt = L"pdf";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&dialog)) return;
    // nFilterIndex counts from 1 and returns the user's choice; the second filter stands for all
    // layouts, though both write *.pdf.
    export_shown_pdf(file.data(), dialog.nFilterIndex == 2);
}

void print_command() {
    if (app.current_snapshot == nullptr) return;
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = app.main_window;
    // Without a default printer the dialog warns nothing: the status line says so.
    dialog.Flags =
        PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | PD_NOWARNING;
    // A false result also means the user closed the dialog. The extended error is 0 then, and the
    // status text is left alone.
    if (!PrintDlgW(&dialog)) {
        if (CommDlgExtendedError() != 0) app.status_text = L"无法打开打印对话框：没有可用的打印机";
        request_redraw();
        return;
    }
    HDC dc = dialog.hDC;
    // HORZRES and VERTRES are the printable area in device pixels, not the full sheet, which is
    // why draw_print_page adds no margin of its own.
    const int width = GetDeviceCaps(dc, HORZRES);
    const int height = GetDeviceCaps(dc, VERTRES);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    DOCINFOW doc{};
    doc.cbSize = sizeof(doc);
    doc.lpszDocName = L"Brenlow";
    bool printed = false;
    // Stays NoDrawing when the document or the page cannot be started, so the final status reads
    // as a failure and not as a cancellation.
    PagePrint drawn = PagePrint::NoDrawing;
    const HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    if (StartDocW(dc, &doc) > 0) {
        if (StartPage(dc) > 0) {
            // The status line tells how far the page is, each tenth; Esc stops it.
            StatusProgress status(L"正在打印");
            drawn = draw_print_page(dc, width, height, dpi,
                                    [&](std::uint32_t per_mille) { return status(per_mille / 10); });
            // EndPage is reached only for a fully drawn page; otherwise `printed` stays false and
            // the job is aborted below.
            printed = drawn == PagePrint::Drawn && EndPage(dc) > 0;
        }
        // A cancelled or failed page is thrown away, not sent.
        if (printed)
            printed = EndDoc(dc) > 0;
        else
            AbortDoc(dc);
    }
    SetCursor(cursor);
    // PD_RETURNDC and the dialog hand over the context and both global memory blocks, so they are
    // released here on success and failure alike.
    DeleteDC(dc);
    if (dialog.hDevMode != nullptr) GlobalFree(dialog.hDevMode);
    if (dialog.hDevNames != nullptr) GlobalFree(dialog.hDevNames);
    app.status_text = printed                         ? L"已发送到打印机"
                      : drawn == PagePrint::Cancelled ? L"打印已取消"
                                                      : L"打印失败";
    request_redraw();
}

HWND show_print_preview() {
    if (app.current_snapshot == nullptr) return nullptr;
    // An open preview is reused: it is repainted, so that it shows the current layout, and brought
    // to the front.
    if (preview_window != nullptr && IsWindow(preview_window)) {
        InvalidateRect(preview_window, nullptr, TRUE);
        SetForegroundWindow(preview_window);
        return preview_window;
    }
    static bool registered = false;
    // The window class may be registered only once per process. The flag is set only on success,
    // so a failed attempt is tried again at the next call.
    if (!registered) {
        WNDCLASSEXW type{};
        type.cbSize = sizeof(type);
        type.lpfnWndProc = preview_proc;
        type.hInstance = app.instance;
        type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        type.lpszClassName = PREVIEW_CLASS;
        registered = RegisterClassExW(&type) != 0;
    }
    // Owned by the main window, so the preview stays above it and is destroyed along with it.
    preview_window =
        CreateWindowExW(0, PREVIEW_CLASS, L"打印预览", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                        CW_USEDEFAULT, 900, 680, app.main_window, nullptr, app.instance, nullptr);
    return preview_window;
}

}  // namespace cad::desktop
