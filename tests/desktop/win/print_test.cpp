// Putting the shown layout on paper in the viewer: the PDF export command, the printed page drawn
// into an EMF recording context of a printer page's size (its progress asked, its cancel, the line
// weights of a plot-style table), the print dialog cancelled, the print preview, and Ctrl+P printing
// without switching the canvas's pan tool (whose key is P).
#include "desktop/print_page.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/canvas/render_rules.h"
#include "desktop/commands.h"
#include "tests/desktop/win/message_pump.h"
#include "tests/desktop/win/viewer_window_test.h"
#include "tests/support/plot_test_support.h"

namespace cad::desktop {
namespace {

using test::pump;

// A drawing of a frame, a diagonal and two texts.
std::wstring write_sheet() {
    std::string text = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    const double lines[][4] = {
        {0, 0, 400, 0}, {400, 0, 400, 250}, {400, 250, 0, 250}, {0, 250, 0, 0}, {0, 0, 400, 250}};
    for (const auto& l : lines) {
        text += "0\nLINE\n8\n0\n62\n1\n10\n" + std::to_string(l[0]) + "\n20\n" + std::to_string(l[1]) +
                "\n30\n0\n11\n" + std::to_string(l[2]) + "\n21\n" + std::to_string(l[3]) + "\n31\n0\n";
    }
    text += "0\nTEXT\n8\n0\n10\n20\n20\n20\n30\n0\n40\n12\n1\nPRINTED-TITLE\n";
    text += "0\nTEXT\n8\n0\n10\n20\n20\n200\n30\n0\n40\n8\n1\nSHEET-7\n";
    text += "0\nENDSEC\n0\nEOF\n";
    return test::write_temporary_file(L"brenlow_print.dxf", text);
}

// Answers every dialog of this process that opens while it lives with a button (Cancel unless told
// otherwise), and counts them.
class DialogCanceller {
public:
    explicit DialogCanceller(WPARAM answer = IDCANCEL)
        : answer_(answer), thread_([this] {
              while (!stop_.load()) {
                  EnumWindows(
                      [](HWND window, LPARAM self) -> BOOL {
                          wchar_t type[16] = {};
                          GetClassNameW(window, type, 16);
                          DWORD owner = 0;
                          GetWindowThreadProcessId(window, &owner);
                          auto* canceller = reinterpret_cast<DialogCanceller*>(self);
                          if (owner == canceller->process_ && std::wstring(type) == L"#32770" &&
                              IsWindowVisible(window)) {
                              PostMessageW(window, WM_COMMAND, canceller->answer_, 0);
                              canceller->seen_.fetch_add(1);
                              Sleep(200);
                          }
                          return TRUE;
                      },
                      reinterpret_cast<LPARAM>(this));
                  Sleep(50);
              }
          }) {}
    ~DialogCanceller() {
        stop_.store(true);
        thread_.join();
    }
    int seen() const { return seen_.load(); }

private:
    WPARAM answer_;
    std::atomic<bool> stop_{false};
    std::atomic<int> seen_{0};
    DWORD process_ = GetCurrentProcessId();
    std::thread thread_;
};

bool running_under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

constexpr const wchar_t* TEST_PRINTER = L"Brenlow Test Printer";

// A PostScript printer description of A4 and A3 pages: what Wine's PostScript driver needs of a
// printer.
constexpr const char* TEST_PRINTER_PPD =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n*PCFileName: \"BRENLOW.PPD\"\n*Manufacturer: \"Brenlow\"\n"
    "*Product: \"(Brenlow Test)\"\n*PSVersion: \"(3010) 0\"\n*ModelName: \"Brenlow Test Printer\"\n"
    "*NickName: \"Brenlow Test Printer\"\n*ColorDevice: True\n*DefaultColorSpace: RGB\n*LanguageLevel: "
    "\"3\"\n"
    "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
    "*PageSize A3/A3: \"<</PageSize[842 1191]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageSize\n"
    "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n"
    "*ImageableArea A3/A3: \"18 18 824 1173\"\n*DefaultPaperDimension: A4\n"
    "*PaperDimension A4/A4: \"595 842\"\n*PaperDimension A3/A3: \"842 1191\"\n*DefaultResolution: 300dpi\n";

// Under Wine, the default printer of the tests' prefix: Wine's PostScript driver on a port that is a
// file, so that the print dialog has a printer to show (without CUPS Wine finds none) and a page
// sent to it lands in that file, which is returned. Empty on Windows, whose printers are the
// system's and are left alone, and when the printer cannot be made.
std::wstring test_printer_file() {
    if (!running_under_wine()) return {};
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring port = std::wstring(folder) + L"brenlow_test_printer.ps";
    HANDLE existing = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(TEST_PRINTER), &existing, nullptr)) {
        const std::wstring ppd = test::write_temporary_file(L"brenlow_test_printer.ppd", TEST_PRINTER_PPD);
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = const_cast<wchar_t*>(L"Wine PostScript Driver");
        driver.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
        driver.pDataFile = const_cast<wchar_t*>(ppd.c_str());
        driver.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
        driver.pDefaultDataType = const_cast<wchar_t*>(L"RAW");
        if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver),
                                 APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY) &&
            GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED)
            return {};
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<wchar_t*>(TEST_PRINTER);
        info.pPortName = const_cast<wchar_t*>(port.c_str());
        info.pDriverName = driver.pName;
        info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
        info.pDatatype = const_cast<wchar_t*>(L"RAW");
        info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        if (added == nullptr && GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) return {};
        if (added != nullptr) ClosePrinter(added);
    } else {
        ClosePrinter(existing);
    }
    if (!SetDefaultPrinterW(TEST_PRINTER)) return {};
    return port;
}

// The texts of an enhanced metafile's text records.
std::vector<std::wstring> metafile_texts(HENHMETAFILE metafile) {
    std::vector<std::wstring> texts;
    EnumEnhMetaFile(
        nullptr, metafile,
        [](HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM out) -> int {
            if (record->iType == EMR_EXTTEXTOUTW) {
                const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
                const auto* chars = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(record) +
                                                                     t->emrtext.offString);
                reinterpret_cast<std::vector<std::wstring>*>(out)->emplace_back(chars, t->emrtext.nChars);
            }
            return 1;
        },
        &texts, nullptr);
    return texts;
}

// The pens an enhanced metafile creates: their widths in logical units and colours.
struct RecordedPen {
    int width;
    COLORREF colour;
};

std::vector<RecordedPen> metafile_pens(HENHMETAFILE metafile) {
    std::vector<RecordedPen> pens;
    EnumEnhMetaFile(
        nullptr, metafile,
        [](HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM out) -> int {
            auto& list = *reinterpret_cast<std::vector<RecordedPen>*>(out);
            if (record->iType == EMR_CREATEPEN) {
                const auto* p = reinterpret_cast<const EMRCREATEPEN*>(record);
                list.push_back({static_cast<int>(p->lopn.lopnWidth.x), p->lopn.lopnColor});
            } else if (record->iType == EMR_EXTCREATEPEN) {
                const auto* p = reinterpret_cast<const EMREXTCREATEPEN*>(record);
                list.push_back({static_cast<int>(p->elp.elpWidth), p->elp.elpColor});
            }
            return 1;
        },
        &pens, nullptr);
    return pens;
}

// The printed page of the shown drawing on an A4 page recorded at the screen's resolution, with a
// progress.
struct RecordedPage {
    PagePrint result = PagePrint::NoDrawing;
    std::vector<std::wstring> texts;
    std::vector<RecordedPen> pens;
    int dpi = 96;
};

RecordedPage record_print_page(const PrintProgress& progress = {}) {
    RecordedPage page;
    HDC screen = GetDC(nullptr);
    const RECT frame{0, 0, 21000, 29700};  // hundredths of a millimetre
    HDC dc = CreateEnhMetaFileW(screen, nullptr, &frame, nullptr);
    page.dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    if (dc == nullptr) return page;
    page.result = draw_print_page(dc, MulDiv(210, page.dpi * 10, 254), MulDiv(297, page.dpi * 10, 254),
                                  page.dpi, progress);
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    if (metafile == nullptr) return page;
    page.texts = metafile_texts(metafile);
    page.pens = metafile_pens(metafile);
    DeleteEnhMetaFile(metafile);
    return page;
}

bool has_text(const std::vector<std::wstring>& texts, const std::wstring& wanted) {
    for (const std::wstring& t : texts)
        if (t.find(wanted) != std::wstring::npos) return true;
    return false;
}

class Printing : public test::ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        file_ = write_sheet();
        ASSERT_FALSE(file_.empty());
        ASSERT_TRUE(test::open_and_wait(file_, 60));
    }
    void TearDown() override {
        ViewerWindowTest::TearDown();
        DeleteFileW(file_.c_str());
    }
    std::wstring file_;
};

TEST_F(Printing, ExportWritesThePdfOfTheShownLayout) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring pdf = std::wstring(folder) + L"brenlow_print.pdf";
    DeleteFileW(pdf.c_str());
    ASSERT_TRUE(export_shown_pdf(pdf, false));
    HANDLE file = CreateFileW(pdf.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char head[9] = {};
    DWORD read = 0;
    ReadFile(file, head, 8, &read, nullptr);
    CloseHandle(file);
    EXPECT_EQ(std::string(head), "%PDF-1.7");
    EXPECT_EQ(app.status_text, L"PDF 已导出");
    DeleteFileW(pdf.c_str());
}

TEST_F(Printing, PrintPathDrawsIntoTheContextItIsGiven) {
    std::vector<std::uint32_t> asked;
    const RecordedPage page = record_print_page([&](std::uint32_t per_mille) {
        asked.push_back(per_mille);
        return false;
    });
    EXPECT_EQ(page.result, PagePrint::Drawn);
    EXPECT_TRUE(has_text(page.texts, L"PRINTED-TITLE"));
    EXPECT_TRUE(has_text(page.texts, L"SHEET-7"));
    // Its progress was asked, within 0 to 1000 per mille.
    ASSERT_FALSE(asked.empty());
    for (const std::uint32_t per_mille : asked)
        EXPECT_LE(per_mille, 1000u);
}

TEST_F(Printing, ProgressCancelsThePage) {
    int asked = 0;
    const RecordedPage page = record_print_page([&](std::uint32_t) {
        ++asked;
        return true;  // Esc at once
    });
    EXPECT_EQ(page.result, PagePrint::Cancelled);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(has_text(page.texts, L"PRINTED-TITLE"));
    EXPECT_FALSE(has_text(page.texts, L"SHEET-7"));
}

// The text of kinds/layout.dxf from the folder DESKTOP_KINDS_W names; empty when there is none.
std::string kinds_layout_text() {
    const wchar_t* kinds = _wgetenv(L"DESKTOP_KINDS_W");
    if (kinds == nullptr || kinds[0] == 0) return {};
    return plot_test::read_file(std::filesystem::path(kinds) / L"layout.dxf");
}

// The pens of a recorded page of that width and colour.
int counted(const RecordedPage& page, int width, COLORREF colour) {
    int n = 0;
    for (const RecordedPen& pen : page.pens)
        n += pen.width == width && pen.colour == colour;
    return n;
}

// A colour-dependent plot-style table beside the drawing prints as in the PDF: colour 1 in black at
// 0.50 mm, though the layout prints no line weights (every other line a hairline).
class PrintingStyles : public test::ViewerWindowTest {};

TEST_F(PrintingStyles, PlotStyleTableGivesColourAndLineWeight) {
    const std::string layout = kinds_layout_text();
    if (layout.empty()) GTEST_SKIP() << "kinds/layout.dxf absent (DESKTOP_KINDS_W names its folder)";
    const std::wstring drawing = test::write_temporary_file(
        L"brenlow_print_styles.dxf", plot_test::red_circle_text(layout, "brenlow_print.ctb"));
    ASSERT_FALSE(drawing.empty());
    ASSERT_TRUE(test::open_and_wait(drawing, 60));
    // Without the table: the red circle a red hairline.
    const RecordedPage plain = record_print_page();
    ASSERT_EQ(plain.result, PagePrint::Drawn);
    const int weight = millimetre_pixels(0.50, static_cast<std::uint32_t>(plain.dpi));
    EXPECT_GT(counted(plain, 1, RGB(255, 0, 0)), 0);
    EXPECT_EQ(counted(plain, weight, RGB(0, 0, 0)), 0);
    // With it: black at 0.50 mm, no red pen left.
    const std::wstring table =
        test::write_temporary_file(L"brenlow_print.ctb", plot_test::ctb_bytes(plot_test::sample_ctb_text()));
    ASSERT_FALSE(table.empty());
    const RecordedPage styled = record_print_page();
    DeleteFileW(table.c_str());
    DeleteFileW(drawing.c_str());
    ASSERT_EQ(styled.result, PagePrint::Drawn);
    EXPECT_GT(counted(styled, weight, RGB(0, 0, 0)), 0) << weight;
    EXPECT_EQ(counted(styled, 1, RGB(255, 0, 0)), 0);
}

// A named plot-style table prints each object in its own style, as the PDF does: the circle in
// its layer's "Blue" (0.40 mm), the ByBlock line of a reference in "Red" in red at 0.70 mm, the lines
// naming a style the table lacks in "Normal" (black, 0.50 mm).
TEST_F(PrintingStyles, NamedPlotStylesApplyPerObject) {
    const std::string layout = kinds_layout_text();
    if (layout.empty()) GTEST_SKIP() << "kinds/layout.dxf absent (DESKTOP_KINDS_W names its folder)";
    const std::wstring table = test::write_temporary_file(
        L"brenlow_print_named.stb", plot_test::stb_bytes(plot_test::four_styles_stb_text()));
    const std::wstring drawing = test::write_temporary_file(
        L"brenlow_print_named.dxf",
        plot_test::named_styles_text(layout, plot_test::LAYOUT_PLOT_FLAGS | plot_test::PLOT_WITH_STYLES,
                                     "brenlow_print_named.stb"));
    ASSERT_FALSE(drawing.empty());
    ASSERT_TRUE(test::open_and_wait(drawing, 60));
    const RecordedPage page = record_print_page();
    DeleteFileW(table.c_str());
    DeleteFileW(drawing.c_str());
    ASSERT_EQ(page.result, PagePrint::Drawn);
    const auto dpi = static_cast<std::uint32_t>(page.dpi);
    EXPECT_GT(counted(page, millimetre_pixels(0.40, dpi), RGB(0, 0, 255)), 0);
    EXPECT_GT(counted(page, millimetre_pixels(0.70, dpi), RGB(255, 0, 0)), 0);
    EXPECT_GT(counted(page, millimetre_pixels(0.50, dpi), RGB(0, 0, 0)), 0);
}

// Ctrl+P as the canvas gets it, with every dialog that opens answered by `answer`; the dialogs seen.
int press_ctrl_p(WPARAM answer) {
    HACCEL accelerators = create_viewer_accelerators();
    EXPECT_NE(accelerators, nullptr);
    if (accelerators == nullptr) return 0;
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE control = keys[VK_CONTROL];
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    int dialogs = 0;
    {
        DialogCanceller canceller(answer);
        MSG msg{app.canvas, WM_KEYDOWN, 'P', 0, 0, {}};
        EXPECT_TRUE(TranslateAcceleratorW(app.main_window, accelerators, &msg));
        pump();
        Sleep(300);
        dialogs = canceller.seen();
    }
    keys[VK_CONTROL] = control;
    SetKeyboardState(keys);
    DestroyAcceleratorTable(accelerators);
    return dialogs;
}

TEST_F(Printing, PrintDialogCancelsAndCtrlPKeepsThePanTool) {
    const std::wstring printer_file = test_printer_file();
    if (running_under_wine()) {
        ASSERT_FALSE(printer_file.empty()) << "the test printer could not be made";
    }
    app.modes = CommandModes{};
    const int dialogs = press_ctrl_p(IDCANCEL);
    EXPECT_FALSE(app.modes.pan_mode);
    // The print dialog opened and was cancelled: nothing printed. Under Wine the test printer makes
    // it open; elsewhere the system may have no printer, and says so.
    EXPECT_NE(app.status_text, L"已发送到打印机");
    if (!printer_file.empty())
        EXPECT_GT(dialogs, 0);
    else
        EXPECT_TRUE(dialogs > 0 || app.status_text == L"无法打开打印对话框：没有可用的打印机") << dialogs;
}

// The print dialog accepted: the page goes to the test printer, whose port is a file.
TEST_F(Printing, PrintDialogAcceptedPrintsThePage) {
    const std::wstring printer_file = test_printer_file();
    if (printer_file.empty()) GTEST_SKIP() << "no test printer (it is made under Wine only)";
    DeleteFileW(printer_file.c_str());
    app.modes = CommandModes{};
    EXPECT_GT(press_ctrl_p(IDOK), 0);
    EXPECT_EQ(app.status_text, L"已发送到打印机");
    EXPECT_FALSE(app.modes.pan_mode);
    HANDLE file =
        CreateFileW(printer_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string text(1 << 20, '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    // A PostScript job of one page with the drawing's line work on it.
    EXPECT_EQ(text.rfind("%!PS", 0), 0u);
    const std::size_t page = text.find("%%Page: 1 1");
    ASSERT_NE(page, std::string::npos);
    EXPECT_EQ(text.find("%%Page: 2"), std::string::npos);
    EXPECT_NE(text.find(" lineto\n", page), std::string::npos);
    EXPECT_NE(text.find("stroke\n", page), std::string::npos);
    DeleteFileW(printer_file.c_str());
}

TEST_F(Printing, PreviewShowsThePage) {
    HWND preview = show_print_preview();
    ASSERT_NE(preview, nullptr);
    pump();
    EXPECT_TRUE(IsWindowVisible(preview));
    RECT client;
    GetClientRect(preview, &client);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageW(preview, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    // The sheet is white in the middle of a grey surround, and the drawing's lines are on it.
    EXPECT_EQ(GetPixel(memory, 4, 4), RGB(96, 104, 116));
    int white = 0;
    int ink = 0;
    for (int y = client.bottom / 4; y < client.bottom * 3 / 4; y += 2) {
        for (int x = client.right / 4; x < client.right * 3 / 4; x += 2) {
            const COLORREF c = GetPixel(memory, x, y);
            if (c == RGB(255, 255, 255))
                ++white;
            else if (GetRValue(c) < 200 || GetGValue(c) < 200)
                ++ink;
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EXPECT_GT(white, 100);
    EXPECT_GT(ink, 10);
    DestroyWindow(preview);
    pump();
}

}  // namespace
}  // namespace cad::desktop
