#pragma once
// The plot tests' helpers: drawings changed from the shared fixtures and written to a folder of
// their own, snapshots opened through the preview interface, .ctb files made from their text, the
// streams of a written PDF and the PDF tools run on it.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/environment.h"
#include "core/platform/inflate.h"
#include "core/plot/plot.h"
#include "core/plot/plot_style.h"
#include "core/preview/preview.h"
#include "tests/support/fixtures.h"

namespace cad::plot_test {

class TempFolder {
public:
    explicit TempFolder(const std::string& name) {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("brenlow-plot-" + name + "-" + std::to_string(platform::process_id()) + "-" +
                 std::to_string(++serial));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& name, std::string_view bytes) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::filesystem::path kinds_fixture(const std::string& name) {
    return test::fixtures_root() / "kinds" / name;
}

#define PLOT_REQUIRE_KINDS()                                                                   \
    do {                                                                                       \
        if (!std::filesystem::exists(::cad::plot_test::kinds_fixture("layout.dxf")))           \
            GTEST_SKIP() << "kinds folder absent: " << ::cad::test::fixtures_root() / "kinds"; \
    } while (0)

// The DXF text with the values of some groups of one object's pairs replaced: the object whose
// handle (group 5) is `handle`, its pairs from the first group of `codes` found after the handle up
// to the subclass marker `until` (a group 100 of that name).
inline std::string with_object_values(std::string text, const std::string& handle, const std::string& until,
                                      const std::map<int, std::string>& values) {
    const std::string key = "\n  5\n" + handle + "\n";
    std::size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << handle;
    if (at == std::string::npos) return text;
    at += key.size();
    std::size_t end = text.find("\n100\n" + until + "\n", at);
    std::size_t pos = at;
    while (pos < end) {
        const std::size_t code_end = text.find('\n', pos);
        const std::size_t value_end = text.find('\n', code_end + 1);
        const int code = std::stoi(text.substr(pos, code_end - pos));
        if (auto found = values.find(code); found != values.end()) {
            end = end + found->second.size() - (value_end - code_end - 1);
            text.replace(code_end + 1, value_end - code_end - 1, found->second);
            pos = code_end + 1 + found->second.size() + 1;
        } else {
            pos = value_end + 1;
        }
    }
    return text;
}

// Layout1 and model space of kinds/layout.dxf: their LAYOUT objects' handles.
inline constexpr const char* MODEL_LAYOUT = "1A";
inline constexpr const char* SHEET_LAYOUT = "1E";

// The plot-settings flags of kinds/layout.dxf's model space (group 70), and the flag that makes a
// layout print with its plot-style table.
inline constexpr int LAYOUT_PLOT_FLAGS = 1024;
inline constexpr int PLOT_WITH_STYLES = 32;

// The text of kinds/layout.dxf with model space's circle in colour 1 and model space's plot settings
// naming the plot-style table `table` and printing with it.
inline std::string red_circle_text(const std::string& layout_text, const std::string& table) {
    std::string text =
        with_object_values(layout_text, MODEL_LAYOUT, "AcDbLayout",
                           {{7, table}, {70, std::to_string(LAYOUT_PLOT_FLAGS | PLOT_WITH_STYLES)}});
    const std::string circle = "CIRCLE\n  5\n8A\n330\n17\n100\nAcDbEntity\n  8\n0\n";
    EXPECT_NE(text.find(circle), std::string::npos);
    if (text.find(circle) != std::string::npos)
        text.replace(text.find(circle), circle.size(), circle + " 62\n1\n");
    return text;
}

inline std::u16string utf16(const std::filesystem::path& path) {
    const std::u16string text = path.u16string();
    return text;
}

struct SnapshotCloser {
    void operator()(PreviewSnapshot* s) const { preview_release_snapshot(s); }
};
using Snapshot = std::unique_ptr<PreviewSnapshot, SnapshotCloser>;

inline Snapshot open_snapshot(const std::filesystem::path& path) {
    const std::u16string name = utf16(path);
    PreviewSnapshot* s = nullptr;
    const int32_t status = preview_open_drawing(reinterpret_cast<const uint16_t*>(name.c_str()), &s, nullptr);
    EXPECT_EQ(status, PREVIEW_OK) << path;
    return Snapshot(s);
}

inline Snapshot open_layout(const PreviewSnapshot* s, uint32_t index) {
    PreviewSnapshot* out = nullptr;
    EXPECT_EQ(preview_open_layout(s, index, &out, nullptr), PREVIEW_OK);
    return Snapshot(out);
}

inline std::string plot_notices() {
    std::string out;
    for (const uint16_t* p = plot_get_notices(); *p != 0; ++p) {
        const char32_t cp = *p;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Writes the PDF of the snapshots; the status.
inline int32_t write_pdf(const std::vector<const PreviewSnapshot*>& pages, const std::filesystem::path& out,
                         PlotRequest request, const std::filesystem::path& drawing = {}) {
    const std::u16string path = utf16(out);
    const std::u16string drawing_path = utf16(drawing);
    if (!drawing.empty()) request.drawing_path = reinterpret_cast<const uint16_t*>(drawing_path.c_str());
    return plot_write_pdf(pages.data(), static_cast<uint32_t>(pages.size()),
                          reinterpret_cast<const uint16_t*>(path.c_str()), &request, nullptr, nullptr);
}

inline PlotRequest default_request() {
    PlotRequest request{};
    request.margin = -1.0;
    return request;
}

// The streams of a PDF, inflated when compressed.
inline std::vector<std::string> pdf_streams(const std::string& pdf) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = pdf.find(">>\nstream\n", at)) != std::string::npos) {
        const std::size_t start = at + 10;
        const std::size_t end = pdf.find("\nendstream", start);
        if (end == std::string::npos) break;
        const std::size_t dictionary = pdf.rfind("<<", at);
        const bool packed = pdf.substr(dictionary, at - dictionary).find("/FlateDecode") != std::string::npos;
        const std::string bytes = pdf.substr(start, end - start);
        if (packed) {
            auto inflated =
                platform::inflate(std::span<const std::uint8_t>(
                                      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                  std::size_t{1} << 30);
            if (auto* plain = std::get_if<std::vector<std::uint8_t>>(&inflated))
                out.emplace_back(plain->begin(), plain->end());
        } else {
            out.push_back(bytes);
        }
        at = end;
    }
    return out;
}

// Runs a command; its exit status and standard output.
inline std::pair<int, std::string> run_tool(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return {-1, output};
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return {status, output};
}

inline bool tool_present(const std::string& name) {
    return run_tool("command -v " + name).first == 0;
}

#define PLOT_REQUIRE_TOOLS()                                                  \
    do {                                                                      \
        for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm", "qpdf"}) \
            if (!::cad::plot_test::tool_present(tool))                        \
                GTEST_SKIP() << tool << " absent (dev/test installs it)";     \
    } while (0)

inline std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// The page sizes pdfinfo gives, in points, one per page.
inline std::vector<std::pair<double, double>> page_sizes(const std::filesystem::path& pdf) {
    std::vector<std::pair<double, double>> sizes;
    const auto [status, text] = run_tool("pdfinfo -f 1 -l 99 " + quoted(pdf));
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find(" size:");
        if (line.rfind("Page", 0) != 0 || at == std::string::npos) continue;
        double w = 0.0, h = 0.0;
        if (std::sscanf(line.c_str() + at + 6, " %lf x %lf", &w, &h) == 2) sizes.emplace_back(w, h);
    }
    return sizes;
}

// A plot-style table file of the given text, behind the header of its kind.
inline std::string table_bytes(const std::string& text, std::string_view signature) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 6);
    packed.resize(size);
    std::string out(signature);
    auto word = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    word(0);
    word(static_cast<std::uint32_t>(text.size()));
    word(static_cast<std::uint32_t>(packed.size()));
    return out + packed;
}

inline std::string ctb_bytes(const std::string& text) {
    return table_bytes(text, plot::CTB_SIGNATURE);
}

inline std::string stb_bytes(const std::string& text) {
    return table_bytes(text, plot::STB_SIGNATURE);
}

// The text of a table whose colour 1 prints black at 0.50 mm, colour 3 at 30 % screening, and every
// other colour as the object's.
inline std::string sample_ctb_text() {
    std::string text =
        "description=\"test\"\naci_table_available=TRUE\nscale_factor=1.0\napply_factor=FALSE\n"
        "plot_style{\n";
    for (int i = 0; i < 255; ++i) {
        const bool red = i == 0;
        const bool green = i == 2;
        text += " " + std::to_string(i) + "{\n  name=\"Color_" + std::to_string(i + 1) + "\n";
        text += std::string("  color=") + (red ? "-1023410176" : "-1006632961") + "\n";
        text += std::string("  screen=") + (green ? "30" : "100") + "\n";
        text += "  color_policy=1\n";
        text += std::string("  lineweight=") + (red ? "13" : "255") + "\n";
        text += " }\n";
    }
    text += "}\ncustom_lineweight_table{\n 0=0.00\n 1=0.05\n 12=0.40\n 13=0.50\n 14=0.53\n}\n";
    return text;
}

// The text of a named table as its writers leave it (names opened with a quote and not closed):
// "Normal" prints black at 0.50 mm, "Faded" at 30 % screening, "Own" as the object. `first` is the
// name of the style of index 0.
inline std::string sample_stb_text(const std::string& first = "Normal") {
    const struct {
        std::string name;
        const char* colour;
        int screen;
        int lineweight;
    } styles[] = {
        {first, "-1023410176", 100, 13}, {"Faded", "-1006632961", 30, 255}, {"Own", "-1006632961", 100, 255}};
    std::string text =
        "description=\"test\"\naci_table_available=FALSE\nscale_factor=1.0\napply_factor=FALSE\n"
        "plot_style{\n";
    int index = 0;
    for (const auto& style : styles) {
        text += " " + std::to_string(index++) + "{\n  name=\"" + style.name + "\n  localized_name=\"" +
                style.name + "\n  description=\"\n  color=" + style.colour +
                "\n  mode_color=" + style.colour +
                "\n  color_policy=1\n  screen=" + std::to_string(style.screen) +
                "\n  lineweight=" + std::to_string(style.lineweight) + "\n }\n";
    }
    text += "}\ncustom_lineweight_table{\n 0=0.00\n 1=0.05\n 12=0.40\n 13=0.50\n}\n";
    return text;
}

// A named table of four styles, each its own colour and line weight: "Normal" black 0.50 mm,
// "Blue" 0.40 mm, "Green" 1.00 mm, "Red" 0.70 mm.
inline std::string four_styles_stb_text() {
    const struct {
        const char* name;
        const char* colour;  // 0xC3RRGGBB as the writers give it
        int lineweight;
    } styles[] = {{"Normal", "-1023410176", 13},
                  {"Blue", "-1023409921", 12},
                  {"Green", "-1023344896", 17},
                  {"Red", "-1006698496", 15}};
    std::string text = "description=\"test\"\naci_table_available=FALSE\nplot_style{\n";
    int index = 0;
    for (const auto& style : styles) {
        text += " " + std::to_string(index++) + "{\n  name=\"" + style.name + "\n  color=" + style.colour +
                "\n  color_policy=1\n  screen=100\n  lineweight=" + std::to_string(style.lineweight) +
                "\n }\n";
    }
    return text + "}\ncustom_lineweight_table{\n 12=0.40\n 13=0.50\n 15=0.70\n 17=1.00\n}\n";
}

// Replaces the one occurrence of `from` in `text` by `to`.
inline void replace_once(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The text of kinds/layout.dxf (`layout_text`) with its model space printing through `table` (group 70 of its
// plot settings given), with its objects in named plot styles: the circle on layer LBLUE, whose style is
// "Blue"; the text in "Green"; two lines in "Ghost", which the table lacks; a reference in "Red" to a block
// of a ByBlock line and a line on LBLUE.
inline std::string named_styles_text(const std::string& layout_text, int plot_flags,
                                     const std::string& table = "test.stb") {
    std::string text = with_object_values(layout_text, MODEL_LAYOUT, "AcDbLayout",
                                          {{7, table}, {70, std::to_string(plot_flags)}});
    replace_once(text, "  3\nNormal\n350\n13\n100\nAcDbDictionaryWithDefault\n",
                 "  3\nNormal\n350\n13\n  3\nBlue\n350\n9A0\n  3\nGreen\n350\n9A1\n  3\nGhost\n350\n9A2\n"
                 "  3\nRed\n350\n9A3\n100\nAcDbDictionaryWithDefault\n");
    std::string placeholders;
    for (const char* handle : {"9A0", "9A1", "9A2", "9A3"})
        placeholders += std::string("  0\nACDBPLACEHOLDER\n  5\n") + handle + "\n330\n12\n";
    replace_once(text, "  0\nACDBPLACEHOLDER\n  5\n13\n330\n12\n",
                 "  0\nACDBPLACEHOLDER\n  5\n13\n330\n12\n" + placeholders);
    replace_once(text, "  0\nLAYER\n  5\n28\n",
                 "  0\nLAYER\n  5\n9B0\n330\n1\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n"
                 "  2\nLBLUE\n 70\n0\n 62\n7\n  6\nContinuous\n370\n-3\n390\n9A0\n  0\nLAYER\n  5\n28\n");
    replace_once(text, "CIRCLE\n  5\n8A\n330\n17\n100\nAcDbEntity\n  8\n0\n",
                 "CIRCLE\n  5\n8A\n330\n17\n100\nAcDbEntity\n  8\nLBLUE\n");
    replace_once(text, "TEXT\n  5\n8B\n330\n17\n100\nAcDbEntity\n  8\n0\n",
                 "TEXT\n  5\n8B\n330\n17\n100\nAcDbEntity\n  8\n0\n390\n9A1\n");
    const auto line = [](const char* handle, const char* layer, const char* style, double y) {
        return std::string("  0\nLINE\n  5\n") + handle + "\n100\nAcDbEntity\n  8\n" + layer + "\n" + style +
               "100\nAcDbLine\n 10\n0.0\n 20\n" + std::to_string(y) + "\n 30\n0.0\n 11\n40.0\n 21\n" +
               std::to_string(y) + "\n 31\n0.0\n";
    };
    replace_once(text, "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n",
                 "  0\nBLOCK\n  5\n9E0\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockBegin\n  2\nBB\n 70\n0\n"
                 " 10\n0.0\n 20\n0.0\n 30\n0.0\n  3\nBB\n" +
                     line("9D0", "0", "380\n1\n", 0.0) + line("9D1", "LBLUE", "", 10.0) +
                     "  0\nENDBLK\n  5\n9E1\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockEnd\n"
                     "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n");
    replace_once(text, "  0\nLWPOLYLINE\n  5\n8C\n",
                 line("9C0", "0", "390\n9A2\n", -60.0) + line("9C1", "0", "390\n9A2\n", -70.0) +
                     "  0\nINSERT\n  5\n9C2\n100\nAcDbEntity\n  8\n0\n390\n9A3\n100\nAcDbBlockReference\n"
                     "  2\nBB\n 10\n60.0\n 20\n-30.0\n 30\n0.0\n  0\nLWPOLYLINE\n  5\n8C\n");
    return text;
}

}  // namespace cad::plot_test
