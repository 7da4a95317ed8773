// The references window: a list of the drawing's external references beside the main window, owned
// by it, refreshed when another drawing is installed.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "desktop/app_state.h"
#include "desktop/references_window.h"

namespace cad::desktop {

namespace {

constexpr wchar_t REFERENCES_CLASS[] = L"QuarnelViewer.References";
constexpr std::uint16_t CONTROL_REFERENCE_COUNT = 261;

// Set in WM_CREATE and cleared in WM_DESTROY, so it is null exactly while no window exists; a
// hidden window keeps its handle.
HWND references_window = nullptr;

// Takes the dpi from the given window; show_references_window passes the main window, as its own
// does not exist yet.
int scaled(HWND window, int v) {
    return MulDiv(v, static_cast<int>(GetDpiForWindow(window)), 96);
}

void layout_references(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    const int margin = scaled(window, 8);
    const int line = scaled(window, 24);
    const int width = std::max<int>(1, client.right - 2 * margin);
    MoveWindow(GetDlgItem(window, CONTROL_REFERENCE_COUNT), margin, margin, width, line, TRUE);
    const int top = margin + line + margin / 2;
    HWND list = GetDlgItem(window, CONTROL_REFERENCE_LIST);
    MoveWindow(list, margin, top, width, std::max<int>(1, client.bottom - top - margin), TRUE);
    // The path takes what the name and status leave.
    const int name = scaled(window, 160);
    const int status = scaled(window, 150);
    ListView_SetColumnWidth(list, 0, name);
    ListView_SetColumnWidth(list, 1, status);
    // The scroll bar's width is taken off so that the columns fit beside it. With a width of 704
    // and a 17 pixel scroll bar at 96 dpi the path gets 377; in a narrow window it keeps 120 and
    // the list scrolls sideways.
    ListView_SetColumnWidth(
        list, 2, std::max(width - name - status - GetSystemMetrics(SM_CXVSCROLL), scaled(window, 120)));
}

// Creates the children with no size; layout_references places them. The font belongs to the app or
// the system, so it is not deleted with the window.
void on_create(HWND window) {
    references_window = window;
    const HFONT font =
        app.ui_font != nullptr ? app.ui_font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HWND count = CreateWindowExW(
        0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, 0, 0, 0, 0, window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(CONTROL_REFERENCE_COUNT)), app.instance, nullptr);
    HWND list = CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0, 0, 0,
        window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(CONTROL_REFERENCE_LIST)), app.instance, nullptr);
    SendMessageW(count, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER);
    // This order fixes the column numbers 0, 1 and 2 that the layout, the refresh and
    // listed_references use.
    const wchar_t* titles[] = {L"名称", L"状态", L"找到的路径"};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<wchar_t*>(titles[i]);
        // A first width, replaced by layout_references.
        column.cx = 100;
        ListView_InsertColumn(list, i, &column);
    }
}

LRESULT CALLBACK references_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            on_create(window);
            return 0;
        case WM_SIZE:
            layout_references(window);
            return 0;
        // Closing hides the window, so the next show finds it with its columns and size as they
        // were.
        case WM_CLOSE:
            ShowWindow(window, SW_HIDE);
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                ShowWindow(window, SW_HIDE);
                return 0;
            }
            break;
        case WM_DESTROY:
            references_window = nullptr;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// Rebuilds the list and the count line from the same rows, so the two agree. A hidden window is
// refreshed as well; without a window nothing is read from the snapshot.
void refresh_references_window() {
    if (references_window == nullptr) return;
    HWND list = GetDlgItem(references_window, CONTROL_REFERENCE_LIST);
    const std::vector<ReferenceRow> rows = reference_rows(app.current_snapshot);
    // Painting is off while the rows are replaced, so the half-filled list is not drawn; it has to
    // be turned on again below.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list);
    for (const ReferenceRow& row : rows) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        // The current count as the index appends the row, which keeps the core's order.
        item.iItem = ListView_GetItemCount(list);
        item.pszText = const_cast<wchar_t*>(row.name.c_str());
        const int at = ListView_InsertItem(list, &item);
        // Without an inserted item there is no row to take the other two columns.
        if (at < 0) continue;
        ListView_SetItemText(list, at, 1, const_cast<wchar_t*>(row.status.c_str()));
        ListView_SetItemText(list, at, 2, const_cast<wchar_t*>(row.path.c_str()));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    SetWindowTextW(GetDlgItem(references_window, CONTROL_REFERENCE_COUNT),
                   reference_count_line(rows).c_str());
}

void show_references_window() {
    if (app.instance == nullptr || app.main_window == nullptr) return;
    // The window is created on the first show and reused after that, wherever the user has moved
    // it.
    if (references_window == nullptr) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = references_window_proc;
        wc.hInstance = app.instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // Windows takes a system colour as a class brush when 1 is added to its number.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = REFERENCES_CLASS;
        RegisterClassExW(&wc);
        RECT owner;
        GetWindowRect(app.main_window, &owner);
        const int width = scaled(app.main_window, 720);
        const int height = scaled(app.main_window, 360);
        CreateWindowExW(WS_EX_TOOLWINDOW, REFERENCES_CLASS, L"外部参照",
                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                        owner.left + scaled(app.main_window, 80), owner.top + scaled(app.main_window, 110),
                        width, height, app.main_window, nullptr, app.instance, nullptr);
        // WM_CREATE has set the handle if creation got that far, so CreateWindowExW's own result
        // is not needed.
        if (references_window == nullptr) return;
        layout_references(references_window);
    }
    // Refreshed before it is shown, so a window reopened after a while starts with the drawing now
    // on display.
    refresh_references_window();
    ShowWindow(references_window, SW_SHOW);
    SetForegroundWindow(references_window);
}

bool references_window_visible() {
    return references_window != nullptr && IsWindowVisible(references_window) != FALSE;
}

// Reads the texts back from the list control, not from the snapshot, so it gives what was last put
// there. `loaded` and `overlay` stay false, as the list does not hold them.
std::vector<ReferenceRow> listed_references() {
    std::vector<ReferenceRow> rows;
    if (references_window == nullptr) return rows;
    HWND list = GetDlgItem(references_window, CONTROL_REFERENCE_LIST);
    const int count = ListView_GetItemCount(list);
    for (int i = 0; i < count; ++i) {
        ReferenceRow& row = rows.emplace_back();
        std::wstring* texts[] = {&row.name, &row.status, &row.path};
        for (int column = 0; column < 3; ++column) {
            // Has room for 1023 characters and the terminator; a longer path comes back cut.
            wchar_t text[1024] = {};
            ListView_GetItemText(list, i, column, text, 1024);
            *texts[column] = text;
        }
    }
    return rows;
}

void hide_references_window() {
    if (references_window != nullptr) ShowWindow(references_window, SW_HIDE);
}

// DestroyWindow sends WM_DESTROY, which clears the handle already. As the main window owns this
// one, it may also have gone with its owner; the handle is then null and nothing is destroyed
// twice.
void destroy_references_window() {
    if (references_window != nullptr) DestroyWindow(references_window);
    references_window = nullptr;
}

}  // namespace cad::desktop
