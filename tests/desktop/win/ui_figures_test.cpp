// Figures of the report writer and of the layer list, printed for the record; nothing here asserts a
// time.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/diagnostics.h"
#include "desktop/layers_window.h"
#include "desktop/load_flow.h"
#include "desktop/toolbar.h"
#include "tests/desktop/win/message_pump.h"
#include "tests/desktop/win/viewer_window_test.h"

namespace cad::desktop {
namespace {

using test::pump;
// GetTempPathW gives the folder with its closing backslash, so the name is joined without a
// separator. The process id keeps two runs at the same time apart. A caller that needs an
// extension appends it after the id, as the layer test does with .dxf.
std::wstring temp_file(const wchar_t* name) {
    wchar_t folder[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    return std::wstring(folder) + name + std::to_wstring(GetCurrentProcessId());
}

bool write_text(const std::wstring& path, const std::string& text) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
    // Closed before the caller goes on, because share mode 0 would keep the viewer from opening
    // the file. A short write counts as a failure below.
    CloseHandle(file);
    return ok && written == text.size();
}

// Milliseconds of one report write and its size, the median of 21.
void measure_report(const char* label) {
    double times[21];
    for (double& t : times) {
        const auto start = std::chrono::steady_clock::now();
        write_ui_diagnostics();
        t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // After sorting, index 10 has ten values on either side, so one slow write does not shift the
    // printed figure.
    std::sort(std::begin(times), std::end(times));
    // Zeroed so that a report that was not written shows as 0 bytes and fails the size check
    // below.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(app.diagnostics_report_path.c_str(), GetFileExInfoStandard, &data);
    std::printf("figure: report write %s: %.3f ms, %lu bytes\n", label, times[10], data.nFileSizeLow);
    EXPECT_GT(data.nFileSizeLow, 1000u);
}

class Figures : public test::ViewerWindowTest {
protected:
    void TearDown() override {
        // The base TearDown leaves this path as it is, so it is cleared here for the tests that
        // follow.
        app.diagnostics_report_path.clear();
        ViewerWindowTest::TearDown();
    }
};

TEST_F(Figures, ReportWrite) {
    const std::wstring report = temp_file(L"brenlow-report-");
    app.diagnostics_report_path = report;
    measure_report("without a drawing");
    const wchar_t* corpus = _wgetenv(L"DESKTOP_CORPUS_W");
    // The drawing is optional: with the variable unset or empty, or the file not opened, the
    // second figure is left out and the test still passes.
    if (corpus != nullptr && corpus[0] != 0 &&
        test::open_and_wait(std::wstring(corpus) + L"\\r13\\v.dxf", 120)) {
        pump();
        measure_report("with r13/v.dxf");
    }
    DeleteFileW(report.c_str());
}

TEST_F(Figures, TenThousandLayers) {
    std::string text =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\n"
        "LAYER\n70\n10000\n";
    // The flag is 1 for layers 0, 7, 14 and so on. The colour runs from 1 to 200 and starts again:
    // layer 199 gets 200, layer 200 gets 1.
    for (int i = 0; i < 10000; ++i)
        text += "0\nLAYER\n2\nLayer-" + std::to_string(i) + "\n70\n" + std::to_string(i % 7 == 0 ? 1 : 0) +
                "\n62\n" + std::to_string(1 + i % 200) + "\n6\nCONTINUOUS\n";
    text +=
        "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nLayer-"
        "1\n10\n0\n20\n0\n30\n0\n11\n10\n21\n10\n31\n0\n"
        "0\nENDSEC\n0\nEOF\n";
    const std::wstring path = temp_file(L"brenlow-layers-") + L".dxf";
    ASSERT_TRUE(write_text(path, text));
    ASSERT_TRUE(test::open_and_wait(path, 120));
    SendMessageW(window_, WM_COMMAND, 210, 0);
    pump();
    ASSERT_NE(layers_ui.layer_list, nullptr);
    double times[5];
    for (double& t : times) {
        const auto start = std::chrono::steady_clock::now();
        populate_layer_list();
        t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    std::sort(std::begin(times), std::end(times));
    const int listed = ListView_GetItemCount(layers_ui.layer_list);
    std::printf("figure: populate_layer_list over %d layers: %.1f ms\n", listed, times[2]);
    // A lower bound: rows beyond the 10000 written are accepted.
    EXPECT_GE(listed, 10000);
    DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace cad::desktop
