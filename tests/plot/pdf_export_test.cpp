// The PDF of display snapshots read back with independent tools: poppler's pdfinfo, pdftotext and
// pdftoppm and qpdf's check; the drawings are the shared fixtures, changed where a case needs it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/plot/pdf_page.h"
#include "core/preview/scene/scene_curves.h"
#include "tests/support/electrical_drawing.h"
#include "tests/support/plot_test_support.h"

namespace cad::plot_test {
namespace {

constexpr double PT = 72.0 / 25.4;

std::string layout_text() {
    return read_file(kinds_fixture("layout.dxf"));
}

void expect_valid(const std::filesystem::path& pdf) {
    const auto [status, output] = run_tool("qpdf --check " + quoted(pdf));
    EXPECT_EQ(status, 0) << output;
    const std::string head = read_file(pdf).substr(0, 8);
    EXPECT_EQ(head, "%PDF-1.7");
}

// The page of the only layout of a changed copy of kinds/layout.dxf.
std::vector<std::pair<double, double>> sheet_page(const std::map<int, std::string>& values) {
    TempFolder folder("sheet");
    const auto drawing =
        folder.write("sheet.dxf", with_object_values(layout_text(), SHEET_LAYOUT, "AcDbLayout", values));
    Snapshot model = open_snapshot(drawing);
    if (!model) return {};
    Snapshot sheet = open_layout(model.get(), 1);
    if (!sheet) return {};
    const auto pdf = folder.path() / "sheet.pdf";
    EXPECT_EQ(write_pdf({sheet.get()}, pdf, default_request(), drawing), PLOT_OK);
    expect_valid(pdf);
    return page_sizes(pdf);
}

TEST(PdfExport, PageSizeAndOrientation) {
    PLOT_REQUIRE_KINDS();
    PLOT_REQUIRE_TOOLS();
    struct Case {
        const char* name;
        std::map<int, std::string> values;
        double width_mm, height_mm;
    };
    const std::vector<Case> cases = {
        {"A1 rotated", {{44, "594.0"}, {45, "841.0"}, {73, "1"}}, 841, 594},
        // The paper is given as the device feeds it and the plot turned on it: an A3 fed landscape
        // with the plot turned a quarter is a portrait sheet (its 420 x 297 frame is fitted to it).
        {"layout.dxf as written: A3 fed landscape, rotated", {}, 297, 420},
        {"A3 fed landscape, not rotated", {{73, "0"}}, 420, 297},
        {"A4 portrait", {{44, "210.0"}, {45, "297.0"}, {73, "0"}}, 210, 297},
        {"no usable plot settings: A3 landscape", {{44, "0.0"}, {45, "0.0"}}, 420, 297},
    };
    for (const Case& c : cases) {
        const auto sizes = sheet_page(c.values);
        ASSERT_EQ(sizes.size(), 1u) << c.name;
        EXPECT_NEAR(sizes[0].first, c.width_mm * PT, 0.5) << c.name;
        EXPECT_NEAR(sizes[0].second, c.height_mm * PT, 0.5) << c.name;
    }
    // Model space: A3 in the orientation of its extents (a circle and a text: landscape).
    TempFolder folder("model");
    Snapshot model = open_snapshot(kinds_fixture("layout.dxf"));
    ASSERT_TRUE(model);
    const auto pdf = folder.path() / "model.pdf";
    ASSERT_EQ(write_pdf({model.get()}, pdf, default_request()), PLOT_OK);
    const auto sizes = page_sizes(pdf);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].first, 420 * PT, 0.5);
    EXPECT_NEAR(sizes[0].second, 297 * PT, 0.5);
}

// A real sheet: Layout1 of the sprinkler drawing is an A1 sheet turned a quarter, at 1:1.
TEST(PdfExport, SprinklerSheetOnItsA1) {
    const auto drawing = test::fixtures_root() / "other_writers" / "sprinkler_sheet.dwg";
    if (!std::filesystem::exists(drawing)) GTEST_SKIP() << "absent: " << drawing;
    PLOT_REQUIRE_TOOLS();
    Snapshot model = open_snapshot(drawing);
    ASSERT_TRUE(model);
    uint32_t index = 0;
    for (uint32_t i = 0; i < preview_count_layouts(model.get()); ++i) {
        const uint16_t* name = preview_get_layout_name(model.get(), i);
        if (std::u16string(reinterpret_cast<const char16_t*>(name)) == u"Layout1") index = i;
    }
    ASSERT_NE(index, 0u);
    PreviewPlotSettings settings{};
    ASSERT_EQ(preview_get_plot_settings(model.get(), index, &settings), 1);
    EXPECT_NE(settings.style_sheet[0], 0);
    Snapshot sheet =
        preview_get_layout_index(model.get()) == index ? Snapshot() : open_layout(model.get(), index);
    const PreviewSnapshot* page = sheet ? sheet.get() : model.get();
    TempFolder folder("sprinkler");
    const auto pdf = folder.path() / "sheet.pdf";
    ASSERT_EQ(write_pdf({page}, pdf, default_request(), drawing), PLOT_OK);
    expect_valid(pdf);
    const auto sizes = page_sizes(pdf);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].first, 841 * PT, 1.0);
    EXPECT_NEAR(sizes[0].second, 594 * PT, 1.0);
    const std::string text = run_tool("pdftotext " + quoted(pdf) + " -").second;
    EXPECT_NE(text.find("FOR APPROVAL"), std::string::npos);
    EXPECT_NE(text.find("5623"), std::string::npos);
}

TEST(PdfExport, FallbackIsToldOnce) {
    PLOT_REQUIRE_KINDS();
    TempFolder folder("fallback");
    const auto drawing = folder.write(
        "sheet.dxf",
        with_object_values(layout_text(), SHEET_LAYOUT, "AcDbLayout", {{44, "0.0"}, {45, "0.0"}}));
    Snapshot model = open_snapshot(drawing);
    ASSERT_TRUE(model);
    Snapshot sheet = open_layout(model.get(), 1);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(write_pdf({sheet.get(), sheet.get()}, folder.path() / "x.pdf", default_request()), PLOT_OK);
    const std::string notices = plot_notices();
    EXPECT_NE(notices.find("A3"), std::string::npos) << notices;
    EXPECT_EQ(notices.find('\n'), std::string::npos) << notices;
}

TEST(PdfExport, TextsAreFoundByTextExtraction) {
    PLOT_REQUIRE_KINDS();
    PLOT_REQUIRE_TOOLS();
    TempFolder folder("texts");
    Snapshot model = open_snapshot(kinds_fixture("layout.dxf"));
    ASSERT_TRUE(model);
    Snapshot sheet = open_layout(model.get(), 1);
    ASSERT_TRUE(sheet);
    // Every text of the sheet (its own and model space's through the viewport).
    const auto pdf = folder.path() / "sheet.pdf";
    ASSERT_EQ(write_pdf({sheet.get()}, pdf, default_request()), PLOT_OK);
    const std::string text = run_tool("pdftotext " + quoted(pdf) + " -").second;
    const uint16_t* pool = preview_get_text_chars(sheet.get());
    const SceneText* texts = preview_get_texts(sheet.get());
    ASSERT_GT(preview_count_texts(sheet.get()), 0u);
    for (uint32_t i = 0; i < preview_count_texts(sheet.get()); ++i) {
        std::string ascii;
        for (uint32_t k = 0; k < texts[i].unit_count; ++k)
            ascii += static_cast<char>(pool[texts[i].first_unit + k]);
        EXPECT_NE(text.find(ascii), std::string::npos) << ascii << " in " << text;
    }
    EXPECT_NE(text.find("TITLE BLOCK"), std::string::npos) << text;

    // Chinese texts of a GBK drawing.
    const std::vector<std::string> chinese = {"电源模块", "接线端子 X1", "控制柜—A3"};
    const auto bytes = test::sheet_of_texts(chinese, test::ElectricalForm::AsciiGbk);
    ASSERT_FALSE(bytes.empty());
    const auto gbk = folder.write("gbk.dxf", std::string(bytes.begin(), bytes.end()));
    Snapshot gbk_model = open_snapshot(gbk);
    ASSERT_TRUE(gbk_model);
    const auto gbk_pdf = folder.path() / "gbk.pdf";
    ASSERT_EQ(write_pdf({gbk_model.get()}, gbk_pdf, default_request()), PLOT_OK);
    expect_valid(gbk_pdf);
    const std::string gbk_text = run_tool("pdftotext " + quoted(gbk_pdf) + " -").second;
    for (const std::string& t : chinese)
        EXPECT_NE(gbk_text.find(t), std::string::npos) << t << " in " << gbk_text;

    // Latin-1 signs of the drawings' dimensions and notes, beside CJK.
    const std::vector<std::string> signs = {"Ø32 ±5° 10×20 m²", "管径Ø25"};
    const auto utf8 = test::sheet_of_texts(signs);
    const auto signs_dxf = folder.write("signs.dxf", std::string(utf8.begin(), utf8.end()));
    Snapshot signs_model = open_snapshot(signs_dxf);
    ASSERT_TRUE(signs_model);
    const auto signs_pdf = folder.path() / "signs.pdf";
    ASSERT_EQ(write_pdf({signs_model.get()}, signs_pdf, default_request()), PLOT_OK);
    const std::string signs_text = run_tool("pdftotext " + quoted(signs_pdf) + " -").second;
    for (const std::string& t : signs)
        EXPECT_NE(signs_text.find(t), std::string::npos) << t << " in " << signs_text;
}

// An MTEXT prints in the lines the core broke it into for the screen: one text object per line of
// the snapshot, each read back whole and in order, none joined to the next.
TEST(PdfExport, MTextPrintsInTheLinesOfTheScreen) {
    PLOT_REQUIRE_TOOLS();
    TempFolder folder("mtext");
    const auto dxf =
        folder.write("note.dxf",
                     "0\nSECTION\n2\nENTITIES\n0\nMTEXT\n5\n2A\n8\n0\n10\n0\n20\n0\n30\n0\n40\n2.5\n"
                     "41\n40\n71\n1\n1\nWIRE 101 RUNS FROM TERMINAL X1 TO CABINET A3 VIA TRAY T7\n"
                     "0\nENDSEC\n0\nEOF\n");
    Snapshot model = open_snapshot(dxf);
    ASSERT_TRUE(model);
    const uint16_t* pool = preview_get_text_chars(model.get());
    const SceneText* texts = preview_get_texts(model.get());
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < preview_count_texts(model.get()); ++i) {
        std::string ascii;
        for (uint32_t k = 0; k < texts[i].unit_count; ++k)
            ascii += static_cast<char>(pool[texts[i].first_unit + k]);
        lines.push_back(ascii);
    }
    ASSERT_GE(lines.size(), 3u) << "the note should wrap at its width of 40";
    const auto pdf = folder.path() / "note.pdf";
    ASSERT_EQ(write_pdf({model.get()}, pdf, default_request()), PLOT_OK);
    expect_valid(pdf);
    std::size_t text_objects = 0;
    for (const std::string& stream : pdf_streams(read_file(pdf))) {
        for (std::size_t at = 0; (at = stream.find("BT ", at)) != std::string::npos; ++at)
            if (at == 0 || stream[at - 1] == '\n') ++text_objects;
    }
    EXPECT_EQ(text_objects, lines.size());
    std::vector<std::string> read;
    std::istringstream raw(run_tool("pdftotext -raw " + quoted(pdf) + " -").second);
    for (std::string line; std::getline(raw, line);) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\f'))
            line.pop_back();
        while (!line.empty() && line.front() == '\f')
            line.erase(line.begin());
        if (!line.empty()) read.push_back(line);
    }
    EXPECT_EQ(read, lines);
}

// The widths ("w") set in a PDF's content streams, in millimetres (the line work is written in
// hundredths of a point).
std::vector<double> line_widths_mm(const std::filesystem::path& pdf) {
    std::vector<double> widths;
    for (const std::string& stream : pdf_streams(read_file(pdf))) {
        std::size_t at = 0;
        while ((at = stream.find(" w\n", at)) != std::string::npos) {
            const std::size_t start = stream.rfind('\n', at) + 1;
            widths.push_back(std::stod(stream.substr(start, at - start)) / 100.0 / PT);
            ++at;
        }
    }
    return widths;
}

bool has_width(const std::vector<double>& widths, double mm) {
    for (double w : widths)
        if (std::abs(w - mm) < 0.002) return true;
    return false;
}

TEST(PdfExport, LineWeightsPrintAtTheirWidths) {
    PLOT_REQUIRE_KINDS();
    TempFolder folder("weights");
    Snapshot model = open_snapshot(kinds_fixture("lweights.dxf"));
    ASSERT_TRUE(model);
    PlotRequest request = default_request();
    request.flags = PLOT_REQUEST_LINEWEIGHTS;
    const auto pdf = folder.path() / "weights.pdf";
    ASSERT_EQ(write_pdf({model.get()}, pdf, request), PLOT_OK);
    const auto widths = line_widths_mm(pdf);
    for (double mm : {0.13, 0.50, 2.00})
        EXPECT_TRUE(has_width(widths, mm)) << mm;
    // Without line weights every line is the thinnest the device shows.
    const auto thin_pdf = folder.path() / "thin.pdf";
    ASSERT_EQ(write_pdf({model.get()}, thin_pdf, default_request()), PLOT_OK);
    for (double w : line_widths_mm(thin_pdf))
        EXPECT_EQ(w, 0.0);
}

// The pixels of a PDF's first page at a low resolution: width, height and RGB bytes.
struct Raster {
    int width = 0;
    int height = 0;
    std::string rgb;
};

Raster raster_of(const std::filesystem::path& pdf, int dpi) {
    Raster r;
    const auto base = pdf.parent_path() / (pdf.stem().string() + "-page");
    run_tool("pdftoppm -r " + std::to_string(dpi) + " -singlefile " + quoted(pdf) + " " + quoted(base));
    const std::string ppm = read_file(base.string() + ".ppm");
    int maxval = 0;
    int consumed = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &r.width, &r.height, &maxval, &consumed) != 3) return r;
    r.rgb = ppm.substr(static_cast<std::size_t>(consumed) + 1);
    return r;
}

// layout.dxf with model space's circle in colour 1 and its plot settings naming a plot-style table.
std::filesystem::path red_circle_drawing(const TempFolder& folder, const std::string& table = "test.ctb") {
    return folder.write("drawing.dxf", red_circle_text(layout_text(), table));
}

TEST(PdfExport, MonochromeHasNoColouredPixelAndPicturesAreEmbedded) {
    PLOT_REQUIRE_KINDS();
    PLOT_REQUIRE_TOOLS();
    TempFolder folder("mono");
    // The red picture beside the drawing.
    Snapshot model = open_snapshot(kinds_fixture("image.dxf"));
    ASSERT_TRUE(model);
    ASSERT_EQ(preview_count_image_placements(model.get()), 1u);
    const auto colour_pdf = folder.path() / "colour.pdf";
    ASSERT_EQ(write_pdf({model.get()}, colour_pdf, default_request()), PLOT_OK);
    expect_valid(colour_pdf);
    const std::string colour_file = read_file(colour_pdf);
    EXPECT_NE(colour_file.find("/Subtype/Image/Width 64/Height 32"), std::string::npos);
    auto coloured_pixels = [](const Raster& r) {
        std::size_t count = 0;
        for (std::size_t i = 0; i + 2 < r.rgb.size(); i += 3) {
            const int red = static_cast<unsigned char>(r.rgb[i]);
            const int green = static_cast<unsigned char>(r.rgb[i + 1]);
            const int blue = static_cast<unsigned char>(r.rgb[i + 2]);
            if (std::max({red, green, blue}) - std::min({red, green, blue}) > 24) ++count;
        }
        return count;
    };
    const Raster colour = raster_of(colour_pdf, 30);
    ASSERT_GT(colour.width, 0);
    EXPECT_GT(coloured_pixels(colour), 0u);
    PlotRequest request = default_request();
    request.flags = PLOT_REQUEST_MONOCHROME;
    const auto mono_pdf = folder.path() / "mono.pdf";
    ASSERT_EQ(write_pdf({model.get()}, mono_pdf, request), PLOT_OK);
    const Raster mono = raster_of(mono_pdf, 30);
    ASSERT_GT(mono.width, 0);
    EXPECT_EQ(coloured_pixels(mono), 0u);
    // A red circle prints red, and black in monochrome.
    const Snapshot circle = open_snapshot(red_circle_drawing(folder));
    ASSERT_TRUE(circle);
    const auto red_pdf = folder.path() / "red.pdf";
    ASSERT_EQ(write_pdf({circle.get()}, red_pdf, default_request()), PLOT_OK);
    EXPECT_GT(coloured_pixels(raster_of(red_pdf, 30)), 0u);
    const auto black_pdf = folder.path() / "black.pdf";
    ASSERT_EQ(write_pdf({circle.get()}, black_pdf, request), PLOT_OK);
    EXPECT_EQ(coloured_pixels(raster_of(black_pdf, 30)), 0u);
}

// The snapshot's curves replaced by the segments of 96 equal steps of each, in their colours and
// patterns: the polygons that stood for them before curves were kept.
void draw_curves_as_segments(PreviewSnapshot& s) {
    constexpr int PIECES = 96;
    for (const SceneCurve& c : s.curves) {
        for (int i = 0; i < PIECES; ++i) {
            const double t0 = c.start + c.sweep * i / PIECES;
            const double t1 = c.start + c.sweep * (i + 1) / PIECES;
            const std::uint32_t pattern =
                c.pattern | (i > 0 && c.pattern != 0 ? SCENE_PATTERN_CONTINUES : 0u);
            s.segments.push_back(
                {scene_curve_x(c, std::cos(t0), std::sin(t0)), scene_curve_y(c, std::cos(t0), std::sin(t0)),
                 scene_curve_x(c, std::cos(t1), std::sin(t1)), scene_curve_y(c, std::cos(t1), std::sin(t1)),
                 c.colour, c.layer, c.line_weight, pattern, 0.0});
        }
    }
    s.curves.clear();
}

// The snapshot's circles, arcs and ellipses print as PDF curves: the same ink as the segments of
// the same circle, without a chord in the file.
TEST(PdfExport, CurveRecordsPrintAsCurves) {
    PLOT_REQUIRE_KINDS();
    PLOT_REQUIRE_TOOLS();
    TempFolder folder("curves");
    const auto drawing = red_circle_drawing(folder);
    const auto print = [&](bool curves, const char* name) {
        const Snapshot model = open_snapshot(drawing);
        EXPECT_TRUE(model);
        if (!model) return std::filesystem::path{};
        EXPECT_GT(preview_count_curves(model.get()), 0u);
        if (!curves) draw_curves_as_segments(*model);
        const auto pdf = folder.path() / name;
        EXPECT_EQ(write_pdf({model.get()}, pdf, default_request()), PLOT_OK);
        return pdf;
    };
    const auto segments_pdf = print(false, "segments.pdf");
    const auto curves_pdf = print(true, "curves.pdf");
    ASSERT_FALSE(curves_pdf.empty());
    expect_valid(curves_pdf);
    std::size_t bezier_count = 0;
    for (const std::string& stream : pdf_streams(read_file(curves_pdf))) {
        for (std::size_t at = 0; (at = stream.find(" c\n", at)) != std::string::npos; ++at)
            ++bezier_count;
    }
    EXPECT_GE(bezier_count, 4u);  // the circle: four quarter turns at least
    // Both print the circle: the ink of one lies on the other's, to a pixel.
    const Raster a = raster_of(segments_pdf, 72);
    const Raster b = raster_of(curves_pdf, 72);
    ASSERT_GT(a.width, 0);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    const auto lit = [](const Raster& r, int x, int y) {
        if (x < 0 || y < 0 || x >= r.width || y >= r.height) return false;
        const std::size_t i = (static_cast<std::size_t>(y) * r.width + x) * 3;
        return static_cast<unsigned char>(r.rgb[i]) < 200 || static_cast<unsigned char>(r.rgb[i + 1]) < 200;
    };
    const auto near_lit = [&](const Raster& r, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (lit(r, x + dx, y + dy)) return true;
        return false;
    };
    std::size_t lit_b = 0;
    std::size_t matched = 0;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            if (!lit(b, x, y)) continue;
            ++lit_b;
            if (near_lit(a, x, y)) ++matched;
        }
    }
    ASSERT_GT(lit_b, 0u);
    EXPECT_GE(matched * 100, lit_b * 95) << matched << " of " << lit_b;
}

// Every stream of a PDF, one after the other.
std::string page_content(const std::filesystem::path& pdf) {
    std::string content;
    for (const std::string& stream : pdf_streams(read_file(pdf)))
        content += stream;
    return content;
}

// A filled curve (a donut over the drawing's circle) prints as the true ellipse and its hole, filled
// even-odd: the same ink as the rings of its fine tessellation, with no straight edge in the file.
TEST(PdfExport, FilledCurvesPrintAsCurves) {
    PLOT_REQUIRE_KINDS();
    PLOT_REQUIRE_TOOLS();
    TempFolder folder("fill_curves");
    const auto drawing = red_circle_drawing(folder);
    const auto print = [&](bool curve, const char* name) {
        const Snapshot model = open_snapshot(drawing);
        EXPECT_TRUE(model);
        if (!model || model->curves.empty()) return std::filesystem::path{};
        const SceneCurve& c = model->curves[0];
        const SceneFillCurve donut{c.cx, c.cy, c.ux, c.uy, c.vx, c.vy, 0.4};
        model->curves.clear();
        const auto first = static_cast<std::uint32_t>(model->fill_vertices.size());
        if (curve) {
            const auto vertices = scene_fill_curve_vertices(donut);
            model->fill_vertices.insert(model->fill_vertices.end(), vertices.begin(), vertices.end());
        } else {
            append_fill_curve_rings(donut, 256, model->fill_vertices);
        }
        model->fills.push_back(SceneFill{first,
                                         static_cast<std::uint32_t>(model->fill_vertices.size() - first),
                                         c.colour, c.layer, curve ? std::uint32_t{PREVIEW_FILL_CURVE} : 0u});
        const auto pdf = folder.path() / name;
        EXPECT_EQ(write_pdf({model.get()}, pdf, default_request()), PLOT_OK);
        return pdf;
    };
    const auto rings_pdf = print(false, "rings.pdf");
    const auto curve_pdf = print(true, "curve.pdf");
    ASSERT_FALSE(curve_pdf.empty());
    expect_valid(curve_pdf);
    const std::string content = page_content(curve_pdf);
    std::size_t beziers = 0;
    for (std::size_t at = 0; (at = content.find(" c\n", at)) != std::string::npos; ++at)
        ++beziers;
    EXPECT_GE(beziers, 8u);  // four quarter turns of each ring at least
    EXPECT_NE(content.find("f*\n"), std::string::npos);
    EXPECT_EQ(content.find(" l\n"), std::string::npos);
    const Raster a = raster_of(rings_pdf, 72);
    const Raster b = raster_of(curve_pdf, 72);
    ASSERT_GT(a.width, 0);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    std::size_t lit_a = 0;
    std::size_t lit_b = 0;
    std::size_t both = 0;
    for (std::size_t i = 0; i + 2 < b.rgb.size(); i += 3) {
        const bool in_a = static_cast<unsigned char>(a.rgb[i + 1]) < 200;
        const bool in_b = static_cast<unsigned char>(b.rgb[i + 1]) < 200;
        lit_a += in_a;
        lit_b += in_b;
        both += in_a && in_b;
    }
    ASSERT_GT(lit_b, 0u);
    EXPECT_GE(both * 100, lit_b * 97) << both << " of " << lit_b;
    EXPECT_GE(both * 100, lit_a * 97) << both << " of " << lit_a;
}

// A damaged copy of a table (cut short) beside the drawing: refused with a notice, colours as shown.
void expect_damaged_table_refused(const TempFolder& folder, const PreviewSnapshot* model,
                                  const std::filesystem::path& drawing, const std::string& name,
                                  std::string table) {
    table.resize(table.size() - 5);
    folder.write(name, table);
    const auto pdf = folder.path() / "damaged.pdf";
    ASSERT_EQ(write_pdf({model}, pdf, default_request(), drawing), PLOT_OK);
    EXPECT_NE(plot_notices().find("已损坏"), std::string::npos) << plot_notices();
    EXPECT_FALSE(has_width(line_widths_mm(pdf), 0.50));
}

TEST(PdfExport, PlotStyleTableBesideTheDrawing) {
    PLOT_REQUIRE_KINDS();
    TempFolder folder("ctb");
    const auto drawing = red_circle_drawing(folder);
    Snapshot model = open_snapshot(drawing);
    ASSERT_TRUE(model);
    const auto pdf = folder.path() / "styled.pdf";
    // Not found: colours as shown, told once.
    ASSERT_EQ(write_pdf({model.get()}, pdf, default_request(), drawing), PLOT_OK);
    EXPECT_NE(plot_notices().find("test.ctb"), std::string::npos);
    EXPECT_FALSE(has_width(line_widths_mm(pdf), 0.50));
    // Found beside the drawing: colour 1 prints black at 0.50 mm.
    folder.write("test.ctb", ctb_bytes(sample_ctb_text()));
    ASSERT_EQ(write_pdf({model.get()}, pdf, default_request(), drawing), PLOT_OK);
    EXPECT_EQ(plot_notices(), "");
    EXPECT_TRUE(has_width(line_widths_mm(pdf), 0.50));
    const std::string content = page_content(pdf);
    EXPECT_EQ(content.find("1 0 0 RG"), std::string::npos);
    EXPECT_NE(content.find("0 0 0 RG"), std::string::npos);
    // The printed page's ink is the same: colour 1 black, colour 5 as shown.
    {
        const std::u16string drawing_path = utf16(drawing);
        PlotRequest request = default_request();
        request.drawing_path = reinterpret_cast<const uint16_t*>(drawing_path.c_str());
        PlotInk* ink = plot_open_ink(model.get(), &request);
        ASSERT_NE(ink, nullptr);
        EXPECT_EQ(plot_ink_colour(ink, 0x0000FF), 0u);
        EXPECT_EQ(plot_ink_colour(ink, 0xFF0000), 0xFF0000u);
        // And its widths: colour 1 at the table's 0.50 mm, colour 5 the thinnest line (the layout
        // prints no line weights), colour 3 screened to 30 %.
        EXPECT_DOUBLE_EQ(plot_ink_pen(ink, 0x0000FF, 13).width_mm, 0.50);
        EXPECT_DOUBLE_EQ(plot_ink_pen(ink, 0xFF0000, 200).width_mm, 0.0);
        EXPECT_EQ(plot_ink_pen(ink, 0x00FF00, 13).colour, 0xB3FFB3u);
        plot_release_ink(ink);
        request.flags = PLOT_REQUEST_LINEWEIGHTS;
        PlotInk* weighted = plot_open_ink(model.get(), &request);
        ASSERT_NE(weighted, nullptr);
        EXPECT_DOUBLE_EQ(plot_ink_pen(weighted, 0xFF0000, 200).width_mm, 2.00);
        EXPECT_DOUBLE_EQ(plot_ink_pen(weighted, 0x0000FF, 200).width_mm, 0.50);
        plot_release_ink(weighted);
    }
    expect_damaged_table_refused(folder, model.get(), drawing, "test.ctb", ctb_bytes(sample_ctb_text()));
    // Not beside the drawing but in the settings' folder of tables.
    std::filesystem::remove(folder.path() / "test.ctb");
    std::filesystem::create_directories(folder.path() / "styles");
    folder.write("styles/test.ctb", ctb_bytes(sample_ctb_text()));
    const std::u16string styles = utf16(folder.path() / "styles");
    PlotRequest from_folder = default_request();
    from_folder.style_folder = reinterpret_cast<const uint16_t*>(styles.c_str());
    ASSERT_EQ(write_pdf({model.get()}, pdf, from_folder, drawing), PLOT_OK);
    EXPECT_EQ(plot_notices(), "");
    EXPECT_TRUE(has_width(line_widths_mm(pdf), 0.50));
}

// A named table whose every record names "Normal" (layout.dxf's layers name it): black at 0.50 mm.
TEST(PdfExport, NamedPlotStyleTableOfADrawingThatNamesNormal) {
    PLOT_REQUIRE_KINDS();
    TempFolder folder("stb");
    const auto drawing = red_circle_drawing(folder, "test.stb");
    Snapshot model = open_snapshot(drawing);
    ASSERT_TRUE(model);
    const auto pdf = folder.path() / "named.pdf";
    folder.write("test.stb", stb_bytes(sample_stb_text()));
    ASSERT_EQ(write_pdf({model.get()}, pdf, default_request(), drawing), PLOT_OK);
    EXPECT_EQ(plot_notices(), "");
    EXPECT_TRUE(has_width(line_widths_mm(pdf), 0.50));
    EXPECT_EQ(page_content(pdf).find("1 0 0 RG"), std::string::npos);
    expect_damaged_table_refused(folder, model.get(), drawing, "test.stb", stb_bytes(sample_stb_text()));
}

// The strokes of a PDF's pages: each path's colour operands and width in millimetres.
std::vector<std::pair<std::string, double>> strokes_of(const std::filesystem::path& pdf) {
    std::vector<std::pair<std::string, double>> strokes;
    std::string colour;
    double width_mm = -1.0;
    for (const std::string& stream : pdf_streams(read_file(pdf))) {
        std::istringstream lines(stream);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.size() > 3 && line.compare(line.size() - 3, 3, " RG") == 0)
                colour = line.substr(0, line.size() - 3);
            if (line.size() > 2 && line.compare(line.size() - 2, 2, " w") == 0)
                width_mm = std::stod(line.substr(0, line.size() - 2)) / 100.0 / PT;
            if (line == "S") strokes.emplace_back(colour, width_mm);
        }
    }
    return strokes;
}

bool has_stroke(const std::vector<std::pair<std::string, double>>& strokes, const std::string& colour,
                double mm) {
    for (const auto& [c, w] : strokes)
        if (c == colour && std::abs(w - mm) < 0.002) return true;
    return false;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++count;
    return count;
}

// Each object prints in its own named style: the layer's, its own, the reference's for ByBlock
// inside a block, and "Normal" for a name the table lacks (told once).
TEST(PdfExport, NamedPlotStylesApplyPerObject) {
    PLOT_REQUIRE_KINDS();
    TempFolder folder("objects");
    const auto drawing =
        folder.write("drawing.dxf", named_styles_text(layout_text(), LAYOUT_PLOT_FLAGS | PLOT_WITH_STYLES));
    folder.write("test.stb", stb_bytes(four_styles_stb_text()));
    Snapshot model = open_snapshot(drawing);
    ASSERT_TRUE(model);
    const auto pdf = folder.path() / "objects.pdf";
    ASSERT_EQ(write_pdf({model.get()}, pdf, default_request(), drawing), PLOT_OK);
    expect_valid(pdf);
    const auto strokes = strokes_of(pdf);
    const struct {
        const char* what;
        const char* colour;
        double mm;
    } expected[] = {
        {"the circle, ByLayer on LBLUE: Blue", "0 0 1", 0.40},
        {"the line in a block on LBLUE: Blue", "0 0 1", 0.40},
        {"the ByBlock line in the reference in Red", "1 0 0", 0.70},
        {"the lines in Ghost: Normal", "0 0 0", 0.50},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(has_stroke(strokes, e.colour, e.mm)) << e.what;
    EXPECT_NE(page_content(pdf).find("0 1 0 rg"), std::string::npos) << "the text in Green";
    const std::string notices = plot_notices();
    EXPECT_EQ(count_of(notices, "Ghost"), 1u) << notices;
    EXPECT_EQ(count_of(notices, "\n"), 0u) << notices;

    // The printed page's pens are the same, record by record.
    const std::u16string drawing_path = utf16(drawing);
    PlotRequest request = default_request();
    request.drawing_path = reinterpret_cast<const uint16_t*>(drawing_path.c_str());
    PlotInk* ink = plot_open_ink(model.get(), &request);
    ASSERT_NE(ink, nullptr);
    ASSERT_GT(preview_count_curves(model.get()), 0u);
    const SceneCurve& circle = preview_get_curves(model.get())[0];
    const PlotPen circle_pen =
        plot_ink_record_pen(ink, PLOT_RECORD_CURVE, 0, circle.layer, circle.colour, -1);
    EXPECT_EQ(circle_pen.colour, 0xFF0000u);  // blue, red | green << 8 | blue << 16
    EXPECT_DOUBLE_EQ(circle_pen.width_mm, 0.40);
    bool green_text = false;
    for (uint32_t i = 0; i < preview_count_texts(model.get()); ++i) {
        const SceneText& t = preview_get_texts(model.get())[i];
        green_text = green_text ||
                     plot_ink_record_pen(ink, PLOT_RECORD_TEXT, i, t.layer, t.colour, -1).colour == 0x00FF00u;
    }
    EXPECT_TRUE(green_text);
    // Without the record: the table's default style.
    EXPECT_DOUBLE_EQ(plot_ink_pen(ink, circle.colour, -1).width_mm, 0.50);
    plot_release_ink(ink);
}

// The layout's "plot with plot styles" flag: off, the page prints its colours as shown, unless the
// caller asks for the table or for monochrome.
TEST(PdfExport, PlotStylesFlagOfTheLayout) {
    PLOT_REQUIRE_KINDS();
    TempFolder folder("flag");
    folder.write("test.stb", stb_bytes(four_styles_stb_text()));
    const struct {
        const char* what;
        int plot_flags;
        uint32_t request_flags;
        bool styled;    // the table's widths print
        bool coloured;  // a stroke in a colour other than black
    } cases[] = {
        {"flag on", LAYOUT_PLOT_FLAGS | PLOT_WITH_STYLES, 0, true, true},
        {"flag off", LAYOUT_PLOT_FLAGS, 0, false, false},
        {"flag off, table asked", LAYOUT_PLOT_FLAGS, PLOT_REQUEST_PLOT_STYLES, true, true},
        {"flag off, monochrome", LAYOUT_PLOT_FLAGS, PLOT_REQUEST_MONOCHROME, false, false},
        {"flag on, monochrome", LAYOUT_PLOT_FLAGS | PLOT_WITH_STYLES, PLOT_REQUEST_MONOCHROME, true, false},
    };
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto drawing = folder.write("drawing" + std::to_string(++serial) + ".dxf",
                                          named_styles_text(layout_text(), c.plot_flags));
        Snapshot model = open_snapshot(drawing);
        ASSERT_TRUE(model);
        PlotRequest request = default_request();
        request.flags = c.request_flags;
        const auto pdf = folder.path() / "flag.pdf";
        ASSERT_EQ(write_pdf({model.get()}, pdf, request, drawing), PLOT_OK);
        const auto strokes = strokes_of(pdf);
        ASSERT_FALSE(strokes.empty());
        bool styled = false;
        bool coloured = false;
        for (const auto& [colour, mm] : strokes) {
            styled = styled || mm > 0.0;
            coloured = coloured || colour != "0 0 0";
        }
        EXPECT_EQ(styled, c.styled);
        EXPECT_EQ(coloured, c.coloured);
        // Told only when the table is used.
        EXPECT_EQ(plot_notices().find("Ghost") != std::string::npos, c.styled) << plot_notices();
    }
}

TEST(PdfExport, SeveralLayoutsGiveSeveralPages) {
    PLOT_REQUIRE_KINDS();
    PLOT_REQUIRE_TOOLS();
    TempFolder folder("pages");
    Snapshot model = open_snapshot(kinds_fixture("layout.dxf"));
    ASSERT_TRUE(model);
    ASSERT_EQ(preview_count_layouts(model.get()), 2u);
    Snapshot sheet = open_layout(model.get(), 1);
    ASSERT_TRUE(sheet);
    const auto pdf = folder.path() / "all.pdf";
    ASSERT_EQ(write_pdf({model.get(), sheet.get()}, pdf, default_request()), PLOT_OK);
    expect_valid(pdf);
    EXPECT_EQ(page_sizes(pdf).size(), 2u);
}

TEST(PdfExport, FailedWriteLeavesNothingAndCancelStops) {
    PLOT_REQUIRE_KINDS();
    TempFolder folder("fail");
    Snapshot model = open_snapshot(kinds_fixture("layout.dxf"));
    ASSERT_TRUE(model);
    // A folder that does not exist.
    const auto missing = folder.path() / "no-such-folder" / "x.pdf";
    EXPECT_EQ(write_pdf({model.get()}, missing, default_request()), PLOT_WRITE_FAILED);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Cancelled at its first question: no file, and an old file at the path is kept.
    const auto kept = folder.write("kept.pdf", "old");
    const std::u16string path = utf16(kept);
    const PreviewSnapshot* pages[] = {model.get()};
    PlotRequest request = default_request();
    const int32_t status = plot_write_pdf(
        pages, 1, reinterpret_cast<const uint16_t*>(path.c_str()), &request,
        [](void*, uint32_t, uint32_t, uint32_t) -> int32_t { return 1; }, nullptr);
    EXPECT_EQ(status, PLOT_CANCELLED);
    EXPECT_EQ(read_file(kept), "old");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace cad::plot_test
