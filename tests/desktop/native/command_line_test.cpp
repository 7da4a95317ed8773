/*
 * Checks how the program's arguments become a launch mode and its settings. Each test passes a
 * list of arguments through parse and compares the fields of the CommandLine that
 * parse_command_line returns; nothing is opened, exported or searched. The mode decides which
 * other fields count: for LaunchMode::Exit it is the exit code, otherwise the paths and options of
 * that mode. Malformed special commands mostly end in Exit with 2, while leftovers of the one-word
 * commands fall back to the viewer without a drawing. The diagnostics path is also tested
 * directly, with its own executable paths.
 */
#include "desktop/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cad::desktop {
namespace {

// The folder named Output in this path matters: a diagnostics report is accepted only below it, so
// changing this path changes the outcome of the diagnostics cases.
const std::wstring EXE = L"C:\\Build\\Output\\bin\\Brenlow.exe";

// Replaces the lookup of full paths, so the results don't depend on the folder the tests run in. A
// path with a drive comes back unchanged and any other is put below C:\Work; a.dxf would become
// C:\Work\a.dxf. The expected drawing is plain a.dxf, which shows that it is stored as typed.
std::wstring full_path(const std::wstring& p) {
    if (p.size() >= 2 && p[1] == L':') return p;
    return L"C:\\Work\\" + p;
}

// Puts the executable in front, as in a real argument list, so the cases list just what follows
// it. The case names that speak of argc count it: two listed arguments make argc 3.
CommandLine parse(std::vector<std::wstring> args) {
    args.insert(args.begin(), EXE);
    return parse_command_line(args, EXE, full_path);
}

struct ModeCase {
    const char* name;
    std::vector<std::wstring> args;
    LaunchMode mode;
    // Compared only when the mode is Exit; the 0 in the other cases is a filler.
    int exit_code;
    // Compared for every mode but Exit, so an empty string here demands that no drawing was picked
    // up.
    std::wstring drawing;
};

// Option names must match exactly, capitals included. The drawing is the first argument if that is
// no option, or the one after --smoke, where a later --smoke wins; this is why a.dxf after --other
// is not opened. The one-word commands count only when they stand alone, while the export commands
// need exactly one directory. A render command has its own code 3 for an empty drawing name and 2
// for a wrong form. The refused report lies in C:\Temp, outside the Output folder of EXE.
TEST(CommandLine, ModesAndExitCodes) {
    const ModeCase cases[] = {
        {"no arguments", {}, LaunchMode::Viewer, 0, L""},
        {"self-test", {L"--self-test"}, LaunchMode::SelfTest, 0, L""},
        {"self-test with more is the viewer", {L"--self-test", L"x"}, LaunchMode::Viewer, 0, L""},
        {"self-test is case-sensitive", {L"--Self-Test"}, LaunchMode::Viewer, 0, L""},
        {"licences without directory", {L"--export-licenses"}, LaunchMode::Exit, 2, L""},
        {"licences with two directories", {L"--export-licenses", L"a", L"b"}, LaunchMode::Exit, 2, L""},
        {"licences", {L"--export-licenses", L"d"}, LaunchMode::ExportNotices, 0, L""},
        {"sources without directory", {L"--export-source-components"}, LaunchMode::Exit, 2, L""},
        {"associations", {L"--register-file-associations"}, LaunchMode::RegisterAssociations, 0, L""},
        {"associations with more", {L"--register-file-associations", L"a.dxf"}, LaunchMode::Viewer, 0, L""},
        {"unregister", {L"--unregister-file-associations"}, LaunchMode::UnregisterAssociations, 0, L""},
        {"unregister with more", {L"--unregister-file-associations", L"a.dxf"}, LaunchMode::Viewer, 0, L""},
        {"default apps", {L"--default-apps"}, LaunchMode::DefaultApps, 0, L""},
        {"default apps with more", {L"--default-apps", L"a.dxf"}, LaunchMode::Viewer, 0, L""},
        {"drawing", {L"a.dxf"}, LaunchMode::Viewer, 0, L"a.dxf"},
        {"unknown option is no drawing", {L"--other", L"a.dxf"}, LaunchMode::Viewer, 0, L""},
        {"smoke", {L"--smoke", L"a.dxf"}, LaunchMode::Viewer, 0, L"a.dxf"},
        {"smoke alone", {L"--smoke"}, LaunchMode::Viewer, 0, L""},
        {"later smoke replaces", {L"a.dxf", L"--smoke", L"b.dxf"}, LaunchMode::Viewer, 0, L"b.dxf"},
        {"two smokes", {L"--smoke", L"a.dxf", L"--smoke", L"b.dxf"}, LaunchMode::Viewer, 0, L"b.dxf"},
        {"trailing smoke ignored", {L"a.dxf", L"--smoke"}, LaunchMode::Viewer, 0, L"a.dxf"},
        {"trailing diagnostics ignored", {L"a.dxf", L"--ui-diagnostics"}, LaunchMode::Viewer, 0, L"a.dxf"},
        {"render at argc 3", {L"--render-preview", L"a.dxf"}, LaunchMode::Exit, 2, L""},
        {"render at argc 5", {L"--render-preview", L"a.dxf", L"o.png", L"--dpi"}, LaunchMode::Exit, 2, L""},
        {"render at argc 7",
         {L"--render-preview", L"a.dxf", L"o.png", L"--dpi", L"96", L"x"},
         LaunchMode::Exit,
         2,
         L""},
        {"render dpi 150",
         {L"--render-preview", L"a.dxf", L"o.png", L"--dpi", L"150"},
         LaunchMode::Exit,
         2,
         L""},
        {"render DPI 144",
         {L"--render-preview", L"a.dxf", L"o.png", L"--DPI", L"144"},
         LaunchMode::Exit,
         2,
         L""},
        {"render dpi 0144",
         {L"--render-preview", L"a.dxf", L"o.png", L"--dpi", L"0144"},
         LaunchMode::Exit,
         2,
         L""},
        {"render line weights twice",
         {L"--render-preview", L"a.dxf", L"o.png", L"--lineweights", L"--lineweights"},
         LaunchMode::Exit,
         2,
         L""},
        {"render dpi twice",
         {L"--render-preview", L"a.dxf", L"o.png", L"--dpi", L"96", L"--lineweights", L"--dpi", L"96"},
         LaunchMode::Exit,
         2,
         L""},
        {"render line weights as the dpi",
         {L"--render-preview", L"a.dxf", L"o.png", L"--dpi", L"--lineweights"},
         LaunchMode::Exit,
         2,
         L""},
        {"render line weights in capitals",
         {L"--render-preview", L"a.dxf", L"o.png", L"--LineWeights"},
         LaunchMode::Exit,
         2,
         L""},
        {"render line weights before the output",
         {L"--render-preview", L"a.dxf", L"--lineweights", L"o.png"},
         LaunchMode::Exit,
         2,
         L""},
        {"render empty drawing", {L"--render-preview", L"", L"o.png"}, LaunchMode::Exit, 3, L""},
        {"render", {L"--render-preview", L"a.dxf", L"o.png"}, LaunchMode::Viewer, 0, L"a.dxf"},
        {"refused diagnostics",
         {L"a.dxf", L"--ui-diagnostics", L"C:\\Temp\\r.json"},
         LaunchMode::Exit,
         2,
         L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine r = parse(c.args);
        EXPECT_EQ(r.mode, c.mode);
        if (c.mode == LaunchMode::Exit) {
            EXPECT_EQ(r.exit_code, c.exit_code);
        } else {
            EXPECT_EQ(r.startup_drawing_path, c.drawing);
        }
    }
}

// The resolution is one of 96, 120, 144 and 192, with 96 when none is given. The options after the
// output path may come in either order.
TEST(CommandLine, RenderPreviewFields) {
    struct Case {
        std::vector<std::wstring> args;
        std::uint32_t dpi;
        // The default lets the cases without --lineweights leave this out.
        bool line_weights = false;
    };
    const Case cases[] = {
        {{L"--render-preview", L"a.dxf", L"o.png"}, 96},
        {{L"--render-preview", L"a.dxf", L"o.png", L"--dpi", L"96"}, 96},
        {{L"--render-preview", L"a.dxf", L"o.png", L"--dpi", L"120"}, 120},
        {{L"--render-preview", L"a.dxf", L"o.png", L"--dpi", L"144"}, 144},
        {{L"--render-preview", L"a.dxf", L"o.png", L"--dpi", L"192"}, 192},
        {{L"--render-preview", L"a.dxf", L"o.png", L"--lineweights"}, 96, true},
        {{L"--render-preview", L"a.dxf", L"o.png", L"--lineweights", L"--dpi", L"144"}, 144, true},
        {{L"--render-preview", L"a.dxf", L"o.png", L"--dpi", L"192", L"--lineweights"}, 192, true},
    };
    for (const auto& c : cases) {
        const CommandLine r = parse(c.args);
        // Rendering shares the Viewer mode with the normal window, so headless_mode is what tells
        // the two apart.
        EXPECT_EQ(r.mode, LaunchMode::Viewer);
        EXPECT_TRUE(r.headless_mode);
        EXPECT_EQ(r.render_dpi, c.dpi);
        EXPECT_EQ(r.render_line_weights, c.line_weights);
        EXPECT_EQ(r.startup_drawing_path, L"a.dxf");
        EXPECT_EQ(r.render_output_path, L"o.png");
    }
    // A plain drawing argument must leave the render fields at their defaults; a leftover output
    // path or line weight setting would otherwise pass unnoticed.
    const CommandLine interactive = parse({L"a.dxf"});
    EXPECT_FALSE(interactive.headless_mode);
    EXPECT_EQ(interactive.render_dpi, 96u);
    EXPECT_FALSE(interactive.render_line_weights);
    EXPECT_TRUE(interactive.render_output_path.empty());
}

// Both export commands lead to the same mode, ExportNotices, and export_source_components alone
// says which of them was given.
TEST(CommandLine, ExportArguments) {
    const CommandLine licences = parse({L"--export-licenses", L"D:\\x"});
    EXPECT_EQ(licences.export_directory, L"D:\\x");
    EXPECT_FALSE(licences.export_source_components);
    const CommandLine sources = parse({L"--export-source-components", L"D:\\y"});
    EXPECT_EQ(sources.mode, LaunchMode::ExportNotices);
    EXPECT_TRUE(sources.export_source_components);
}

TEST(CommandLine, DiagnosticsOption) {
    const CommandLine r = parse({L"a.dxf", L"--ui-diagnostics", L"C:\\Build\\OUTPUT\\x\\R.JSON"});
    EXPECT_EQ(r.mode, LaunchMode::Viewer);
    // Capitals are ignored when the path is checked against the Output folder, but the path is
    // kept as typed.
    EXPECT_EQ(r.diagnostics_report_path, L"C:\\Build\\OUTPUT\\x\\R.JSON");
    EXPECT_EQ(r.startup_drawing_path, L"a.dxf");
    // The value is skipped by the scan, so it is never taken for a drawing.
    const CommandLine skipped = parse({L"--ui-diagnostics", L"C:\\Build\\Output\\r.json", L"--smoke"});
    // Two rules meet here: the option's value is not a drawing, and a --smoke with nothing after
    // it is ignored.
    EXPECT_EQ(skipped.startup_drawing_path, L"");
    EXPECT_EQ(skipped.diagnostics_report_path, L"C:\\Build\\Output\\r.json");
    EXPECT_TRUE(parse({L"a.dxf"}).diagnostics_report_path.empty());
}

// The report must lie below the first folder called output in the executable's path, in any
// capitals, and end in .json. For C:\a\Output\b\output\x.exe that folder is C:\a\Output, so the
// deeper one does not count. The folder name must be followed by a separator, which keeps Outputs
// from matching, and an executable with no such folder has no accepted path at all.
TEST(CommandLine, DiagnosticsPathValidation) {
    struct Case {
        const char* name;
        std::wstring exe;
        std::wstring report;
        bool accepted;
    };
    const Case cases[] = {
        {"other capitals", EXE, L"C:\\Build\\OUTPUT\\x\\R.JSON", true},
        {"directly in the folder", EXE, L"C:\\Build\\Output\\r.json", true},
        {"exe without output folder", L"C:\\Build\\bin\\Brenlow.exe", L"C:\\Build\\bin\\r.json", false},
        {"report outside the prefix", EXE, L"C:\\Other\\Output\\r.json", false},
        {"report beside the folder", EXE, L"C:\\Build\\Outputs\\r.json", false},
        {"not json", EXE, L"C:\\Build\\Output\\r.txt", false},
        {"no extension dot", EXE, L"C:\\Build\\Output\\rjson", false},
        {"under 5 characters", L"\\output\\b.exe", L"a.js", false},
        {"first output folder wins", L"C:\\a\\Output\\b\\output\\x.exe", L"C:\\a\\Output\\r.json", true},
        {"not the second folder", L"C:\\a\\Output\\b\\output\\x.exe", L"C:\\z\\b\\output\\r.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The report comes first and the executable second, the reverse of the order in Case. Both
        // are strings, so a swap would still compile.
        EXPECT_EQ(validate_diagnostics_path(c.report, c.exe), c.accepted);
    }
}

// "--layout NAME" after the output path, once, beside "--dpi" in either order.
TEST(CommandLine, RenderLayout) {
    // The argument after --layout is taken as the name whatever it looks like, so a layout called
    // --dpi or --lineweights can be chosen. The name must not be missing or empty.
    const struct {
        std::vector<std::wstring> args;
        std::wstring layout;  // empty: refused with 2
        std::uint32_t dpi;
    } cases[] = {
        {{L"o.png", L"--layout", L"Layout1"}, L"Layout1", 96},
        {{L"o.png", L"--layout", L"图框 A", L"--dpi", L"144"}, L"图框 A", 144},
        {{L"o.png", L"--dpi", L"120", L"--layout", L"--dpi"}, L"--dpi", 120},
        {{L"o.png", L"--lineweights", L"--layout", L"A"}, L"A", 96},
        {{L"o.png", L"--layout", L"--lineweights"}, L"--lineweights", 96},
        {{L"o.png", L"--layout"}, L"", 0},
        {{L"o.png", L"--layout", L""}, L"", 0},
        {{L"o.png", L"--layout", L"A", L"--layout", L"B"}, L"", 0},
        {{L"o.png", L"--layout", L"A", L"--dpi", L"150"}, L"", 0},
        {{L"o.png", L"--dpi", L"96", L"--dpi", L"120"}, L"", 0},
        {{L"o.png", L"--LAYOUT", L"A"}, L"", 0},
        {{L"--layout", L"A", L"o.png"}, L"", 0},
    };
    for (const auto& c : cases) {
        // The cases start after the drawing and not after the output path, which lets the last one
        // put --layout where o.png belongs.
        std::vector<std::wstring> args{L"--render-preview", L"a.dxf"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandLine r = parse(args);
        SCOPED_TRACE(testing::PrintToString(args.size()) + " arguments, layout " +
                     testing::PrintToString(c.layout));
        // An empty name is refused on the command line, so it can mark the refused cases here;
        // their dpi of 0 is not compared.
        if (c.layout.empty()) {
            EXPECT_EQ(r.mode, LaunchMode::Exit);
            EXPECT_EQ(r.exit_code, 2);
            continue;
        }
        EXPECT_EQ(r.mode, LaunchMode::Viewer);
        EXPECT_TRUE(r.headless_mode);
        EXPECT_EQ(r.render_layout, c.layout);
        EXPECT_EQ(r.render_dpi, c.dpi);
        EXPECT_EQ(r.render_output_path, L"o.png");
    }
    // Without the option the name stays empty, both for rendering and for the normal viewer. As an
    // empty name can't be given, empty always means that no layout was asked for.
    EXPECT_TRUE(parse({L"--render-preview", L"a.dxf", L"o.png"}).render_layout.empty());
    EXPECT_TRUE(parse({L"a.dxf"}).render_layout.empty());
}

// The folder and the keyword come first, in that order, followed by options that each take a value
// and may appear once. Numbers must be unsigned: x and -1 give 2, but 99 and 7 pass through
// unchanged, because the range is left to the search.
TEST(CommandLine, SearchFolder) {
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        int exit_code;  // -1: the search mode
        std::uint32_t category;
        std::uint32_t mode;
        // Empty means that no --out was given; an empty value for --out is refused, so the two
        // can't be confused.
        std::wstring out;
    };
    const std::vector<Case> cases = {
        {"folder and keyword", {L"--search-folder", L"C:\\p", L"101"}, -1, 0, 0, L""},
        {"every option, any order",
         {L"--search-folder", L"C:\\p", L"101", L"--out", L"r.json", L"--mode", L"1", L"--category", L"4"},
         -1,
         4,
         1,
         L"r.json"},
        {"out of range values are the search's to refuse",
         {L"--search-folder", L"C:\\p", L"101", L"--category", L"99", L"--mode", L"7"},
         -1,
         99,
         7,
         L""},
        {"no keyword", {L"--search-folder", L"C:\\p"}, 2, 0, 0, L""},
        {"alone", {L"--search-folder"}, 2, 0, 0, L""},
        {"empty folder", {L"--search-folder", L"", L"101"}, 2, 0, 0, L""},
        {"option without value", {L"--search-folder", L"C:\\p", L"101", L"--mode"}, 2, 0, 0, L""},
        {"value not a number", {L"--search-folder", L"C:\\p", L"101", L"--mode", L"x"}, 2, 0, 0, L""},
        {"negative value", {L"--search-folder", L"C:\\p", L"101", L"--category", L"-1"}, 2, 0, 0, L""},
        {"option twice",
         {L"--search-folder", L"C:\\p", L"101", L"--mode", L"1", L"--mode", L"2"},
         2,
         0,
         0,
         L""},
        {"empty output", {L"--search-folder", L"C:\\p", L"101", L"--out", L""}, 2, 0, 0, L""},
        {"unknown option", {L"--search-folder", L"C:\\p", L"101", L"--subfolders", L"1"}, 2, 0, 0, L""},
        {"a third positional", {L"--search-folder", L"C:\\p", L"101", L"x"}, 2, 0, 0, L""},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        // A code of 0 or more marks a refused case, whose category, mode and output are fillers
        // and are skipped.
        if (c.exit_code >= 0) {
            EXPECT_EQ(line.mode, LaunchMode::Exit) << c.name;
            EXPECT_EQ(line.exit_code, c.exit_code) << c.name;
            continue;
        }
        // A wrong mode ends the whole test, since the search fields would say nothing useful then.
        // The checks below let the test go on, so several wrong fields appear in one run.
        ASSERT_EQ(line.mode, LaunchMode::SearchFolder) << c.name;
        // The case's own list has no executable in front, so index 0 is the option, 1 the folder
        // and 2 the keyword.
        EXPECT_EQ(line.search_folder, c.args[1]) << c.name;
        EXPECT_EQ(line.search_keyword, c.args[2]) << c.name;
        EXPECT_EQ(line.search_category, c.category) << c.name;
        EXPECT_EQ(line.search_mode, c.mode) << c.name;
        EXPECT_EQ(line.search_output_path, c.out) << c.name;
    }
}

// The drawing and the PDF come first and the options follow in any order, each at most once.
// --layout and --all-layouts exclude each other, and options of other commands, such as --dpi, are
// refused. An empty drawing name gives 2 here, unlike the 3 of --render-preview.
TEST(CommandLine, ExportPdf) {
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        int exit_code;  // -1: the export mode
        std::wstring layout;
        // A switch of its own is needed because an empty layout already stands for no --layout
        // given.
        bool all_layouts;
        std::wstring paper;
        bool monochrome;
        bool line_weights;
    };
    const std::vector<Case> cases = {
        {"drawing and PDF", {L"--export-pdf", L"a.dxf", L"a.pdf"}, -1, L"", false, L"", false, false},
        {"every option, any order",
         {L"--export-pdf", L"a.dxf", L"a.pdf", L"--lineweights", L"--paper", L"A1", L"--monochrome",
          L"--layout", L"布局1"},
         -1,
         L"布局1",
         false,
         L"A1",
         true,
         true},
        {"all layouts",
         {L"--export-pdf", L"a.dxf", L"a.pdf", L"--all-layouts"},
         -1,
         L"",
         true,
         L"",
         false,
         false},
        // The paper is checked by the export, which knows the names.
        {"any paper text",
         {L"--export-pdf", L"a.dxf", L"a.pdf", L"--paper", L"B5"},
         -1,
         L"",
         false,
         L"B5",
         false,
         false},
        {"no PDF", {L"--export-pdf", L"a.dxf"}, 2, L"", false, L"", false, false},
        {"alone", {L"--export-pdf"}, 2, L"", false, L"", false, false},
        {"empty drawing", {L"--export-pdf", L"", L"a.pdf"}, 2, L"", false, L"", false, false},
        {"empty PDF", {L"--export-pdf", L"a.dxf", L""}, 2, L"", false, L"", false, false},
        {"layout and all layouts",
         {L"--export-pdf", L"a.dxf", L"a.pdf", L"--layout", L"A", L"--all-layouts"},
         2,
         L"",
         false,
         L"",
         false,
         false},
        {"layout without name",
         {L"--export-pdf", L"a.dxf", L"a.pdf", L"--layout"},
         2,
         L"",
         false,
         L"",
         false,
         false},
        {"paper twice",
         {L"--export-pdf", L"a.dxf", L"a.pdf", L"--paper", L"A4", L"--paper", L"A3"},
         2,
         L"",
         false,
         L"",
         false,
         false},
        {"monochrome twice",
         {L"--export-pdf", L"a.dxf", L"a.pdf", L"--monochrome", L"--monochrome"},
         2,
         L"",
         false,
         L"",
         false,
         false},
        {"a third positional", {L"--export-pdf", L"a.dxf", L"a.pdf", L"x"}, 2, L"", false, L"", false, false},
        {"unknown option",
         {L"--export-pdf", L"a.dxf", L"a.pdf", L"--dpi", L"96"},
         2,
         L"",
         false,
         L"",
         false,
         false},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        // For the refused cases the columns after the code are fillers, so the loop moves on
        // before comparing them.
        if (c.exit_code >= 0) {
            EXPECT_EQ(line.mode, LaunchMode::Exit) << c.name;
            EXPECT_EQ(line.exit_code, c.exit_code) << c.name;
            continue;
        }
        ASSERT_EQ(line.mode, LaunchMode::ExportPdf) << c.name;
        // The export has its own path fields and does not use startup_drawing_path. As in the
        // search test, index 0 of the list is the option itself.
        EXPECT_EQ(line.pdf_drawing, c.args[1]) << c.name;
        EXPECT_EQ(line.pdf_output, c.args[2]) << c.name;
        EXPECT_EQ(line.pdf_layout, c.layout) << c.name;
        EXPECT_EQ(line.pdf_all_layouts, c.all_layouts) << c.name;
        // B5 must arrive as typed, since the parser passes on paper text that it does not know.
        EXPECT_EQ(line.pdf_paper, c.paper) << c.name;
        EXPECT_EQ(line.pdf_monochrome, c.monochrome) << c.name;
        EXPECT_EQ(line.pdf_line_weights, c.line_weights) << c.name;
    }
}

}  // namespace
}  // namespace cad::desktop
