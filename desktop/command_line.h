// The program's command line: one-shot modes, the drawing to open and the options of the viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace cad::desktop {

enum class LaunchMode {
    Viewer,                  // interactive viewer, or the hidden render when headless_mode is set
    SelfTest,                // --self-test
    ExportNotices,           // --export-licenses / --export-source-components with one directory
    RegisterAssociations,    // --register-file-associations
    UnregisterAssociations,  // --unregister-file-associations (the uninstaller runs it)
    DefaultApps,             // --default-apps
    SearchFolder,            // --search-folder DIR KEYWORD [--category N] [--mode N] [--out FILE.json]
    ExportPdf,               // --export-pdf DRAWING OUT.pdf [--layout NAME | --all-layouts] [--paper P] ...
    Exit,                    // end at once with exit_code
};

struct CommandLine {
    LaunchMode mode = LaunchMode::Viewer;
    int exit_code = 0;
    std::wstring startup_drawing_path;
    bool headless_mode = false;
    std::uint32_t render_dpi = 96;
    bool render_line_weights = false;  // --lineweights: the hidden render shows line weights
    std::wstring render_output_path;
    std::wstring render_layout;  // "--layout": the layout to render, by name; empty for the one opened
    std::wstring diagnostics_report_path;
    std::wstring export_directory;
    bool export_source_components = false;
    // --search-folder: the folder, the keyword, category and mode, and the JSON file (empty: standard
    // output).
    std::wstring search_folder;
    std::wstring search_keyword;
    std::uint32_t search_category = 0;
    std::uint32_t search_mode = 0;
    std::wstring search_output_path;
    // --export-pdf: the drawing, the PDF, the layout (empty: the one the drawing opens on) or all of
    // them, the paper ("A4" .. "A0" or "WxH" in mm; empty: the layout's own), monochrome and line
    // weights.
    std::wstring pdf_drawing;
    std::wstring pdf_output;
    std::wstring pdf_layout;
    bool pdf_all_layouts = false;
    std::wstring pdf_paper;
    bool pdf_monochrome = false;
    bool pdf_line_weights = false;
};

// Makes a full path of a path given on the command line (GetFullPathNameW on Windows).
using FullPathFunction = std::function<std::wstring(const std::wstring&)>;

// Exit code of a hidden render whose drawing has no layout of the name that "--layout" gives.
inline constexpr int EXIT_UNKNOWN_LAYOUT = 6;

// Reads the arguments (argument 0 is the program) in the order the modes and options are tested.
// exe_path is the executable's full path.
CommandLine parse_command_line(std::span<const std::wstring> args, const std::wstring& exe_path,
                               const FullPathFunction& full_path);

// True when the full report path lies below the first "\output\" folder of the executable's path
// and ends in ".json" (both tests ignore letter case).
bool validate_diagnostics_path(const std::wstring& full_report_path, const std::wstring& exe_path);

}  // namespace cad::desktop
