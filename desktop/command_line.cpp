/*
 * Turns the argument list into one CommandLine value without opening windows or files.
 * parse_command_line first tries the one-shot modes, each of which returns at once, then treats
 * the rest as a viewer start or hidden render and finally scans for options that may stand
 * anywhere. Malformed arguments give an Exit result with code 2, and a hidden render with an empty
 * drawing path gives code 3. Path checks for the diagnostics report go through
 * validate_diagnostics_path, which compares lower-case copies.
 */
#include "desktop/command_line.h"

#include <algorithm>
#include <cwctype>
#include <optional>

namespace cad::desktop {

namespace {

// ASCII is folded by hand, so its result does not depend on the locale; other characters go
// through towlower, which follows the current C locale.
wchar_t lower_unit(wchar_t c) {
    if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c - L'A' + L'a');
    if (static_cast<std::uint32_t>(c) < 0x80) return c;
    return static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
}

std::wstring lower_copy(const std::wstring& s) {
    std::wstring out = s;
    for (auto& c : out)
        c = lower_unit(c);
    return out;
}

bool starts_with_dashes(const std::wstring& s) {
    return s.size() >= 2 && s[0] == L'-' && s[1] == L'-';
}

// A count written in decimal digits alone, at most 9 of them.
std::optional<std::uint32_t> small_number(const std::wstring& text) {
    // Nine digits reach at most 999999999, which fits 32 bits, so the sum below cannot overflow.
    // Signs and spaces are refused, while leading zeros pass: "007" gives 7.
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint32_t value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - L'0');
    }
    return value;
}

CommandLine exit_with(int code) {
    CommandLine result;
    result.mode = LaunchMode::Exit;
    result.exit_code = code;
    return result;
}

}  // namespace

// Compares text alone, so both paths must already be full ones; parse_command_line runs the report
// path through full_path first. For C:\App\Output\bin\v.exe the marker is found at position 6, the
// prefix is the 14 characters "c:\app\output\", and C:\APP\output\r.json is accepted.
bool validate_diagnostics_path(const std::wstring& full_report_path, const std::wstring& exe_path) {
    const std::wstring exe_lower = lower_copy(exe_path);
    const std::wstring marker = L"\\output\\";
    const auto position = exe_lower.find(marker);
    if (position == std::wstring::npos) return false;
    const std::size_t prefix_length = std::min(position + marker.size(), exe_lower.size());
    // The prefix keeps the marker's closing backslash, so a sibling folder such as "\output2\"
    // does not match.
    const std::wstring prefix = exe_lower.substr(0, prefix_length);
    const std::wstring report_lower = lower_copy(full_report_path);
    if (report_lower.size() < prefix.size() || report_lower.compare(0, prefix.size(), prefix) != 0)
        return false;
    if (report_lower.size() < 5) return false;
    return report_lower.compare(report_lower.size() - 5, 5, L".json") == 0;
}

CommandLine parse_command_line(std::span<const std::wstring> args, const std::wstring& exe_path,
                               const FullPathFunction& full_path) {
    const std::size_t argc = args.size();

    // One-shot modes, in this order.
    if (argc == 2 && args[1] == L"--self-test") {
        CommandLine result;
        result.mode = LaunchMode::SelfTest;
        return result;
    }
    if (argc >= 2 && (args[1] == L"--export-licenses" || args[1] == L"--export-source-components")) {
        // Unlike those modes, a wrong argument count here ends the program instead of starting the
        // viewer.
        if (argc != 3) return exit_with(2);
        CommandLine result;
        result.mode = LaunchMode::ExportNotices;
        result.export_directory = args[2];
        result.export_source_components = args[1] == L"--export-source-components";
        return result;
    }
    if (argc == 2 && args[1] == L"--register-file-associations") {
        CommandLine result;
        result.mode = LaunchMode::RegisterAssociations;
        return result;
    }
    if (argc == 2 && args[1] == L"--unregister-file-associations") {
        CommandLine result;
        result.mode = LaunchMode::UnregisterAssociations;
        return result;
    }
    if (argc == 2 && args[1] == L"--default-apps") {
        CommandLine result;
        result.mode = LaunchMode::DefaultApps;
        return result;
    }

    if (argc >= 2 && args[1] == L"--search-folder") {
        // The folder and the keyword, then "--category N", "--mode N" and "--out FILE", each at most
        // once, in any order. The search itself checks the keyword, category and mode.
        if (argc < 4 || args[2].empty()) return exit_with(2);
        CommandLine result;
        result.mode = LaunchMode::SearchFolder;
        result.search_folder = args[2];
        // An empty keyword gets through at this point; only an empty folder is refused above.
        result.search_keyword = args[3];
        bool category_given = false;
        bool mode_given = false;
        bool out_given = false;
        for (std::size_t i = 4; i < argc; ++i) {
            // Each option here takes a value, so a name at the very end is an error. For
            // "--search-folder D K --mode 1", i is 4 at "--mode" and the value is args[5].
            if (i + 1 >= argc) return exit_with(2);
            const std::wstring& value = args[i + 1];
            if (args[i] == L"--category" && !category_given && small_number(value)) {
                result.search_category = *small_number(value);
                category_given = true;
            } else if (args[i] == L"--mode" && !mode_given && small_number(value)) {
                result.search_mode = *small_number(value);
                mode_given = true;
            } else if (args[i] == L"--out" && !out_given && !value.empty()) {
                result.search_output_path = value;
                out_given = true;
            } else {
                // Reached by an unknown name, a repeated option or a value that its option does
                // not accept.
                return exit_with(2);
            }
            // Steps over the value; the loop's own increment then moves to the next option name.
            ++i;
        }
        return result;
    }

    if (argc >= 2 && args[1] == L"--export-pdf") {
        // The drawing and the PDF, then "--layout NAME" or "--all-layouts", "--paper P",
        // "--monochrome" and "--lineweights", each at most once, in any order.
        if (argc < 4 || args[2].empty() || args[3].empty()) return exit_with(2);
        CommandLine result;
        result.mode = LaunchMode::ExportPdf;
        result.pdf_drawing = args[2];
        result.pdf_output = args[3];
        bool layout_given = false;
        bool paper_given = false;
        for (std::size_t i = 4; i < argc; ++i) {
            // Computed for every argument but required only by "--layout" and "--paper"; the flags
            // ignore it.
            const bool has_value = i + 1 < argc && !args[i + 1].empty();
            if (args[i] == L"--layout" && !layout_given && has_value) {
                result.pdf_layout = args[++i];
                layout_given = true;
            } else if (args[i] == L"--all-layouts" && !layout_given) {
                // Shares layout_given with "--layout", so the two exclude each other and neither
                // can be repeated.
                result.pdf_all_layouts = true;
                layout_given = true;
            } else if (args[i] == L"--paper" && !paper_given && has_value) {
                result.pdf_paper = args[++i];
                paper_given = true;
            } else if (args[i] == L"--monochrome" && !result.pdf_monochrome) {
                // The result's own flag doubles as the mark that the option was given, so a second
                // "--monochrome" ends in exit code 2.
                result.pdf_monochrome = true;
            } else if (args[i] == L"--lineweights" && !result.pdf_line_weights) {
                result.pdf_line_weights = true;
            } else {
                return exit_with(2);
            }
        }
        return result;
    }

    CommandLine result;

    // The first argument.
    if (argc > 1) {
        const std::wstring& first = args[1];
        if (first == L"--smoke") {
            // With exactly one value the path is taken here; the option scan below also finds
            // "--smoke" and handles longer argument lists.
            if (argc == 3) result.startup_drawing_path = args[2];
        } else if (first == L"--render-preview") {
            // Needs both the drawing and the output path, at positions 2 and 3, so options start
            // at 4.
            if (argc < 4) return exit_with(2);
            // After the output path: "--dpi N", "--lineweights" and "--layout NAME", each at most once,
            // in any order.
            bool dpi_given = false;
            bool layout_given = false;
            for (std::size_t i = 4; i < argc; ++i) {
                if (args[i] == L"--lineweights" && !result.render_line_weights) {
                    result.render_line_weights = true;
                } else if (args[i] == L"--dpi" && !dpi_given && i + 1 < argc) {
                    const std::wstring& dpi = args[++i];
                    // Matched as text, so only these four spellings pass; "096" is refused.
                    if (dpi == L"96") {
                        result.render_dpi = 96;
                    } else if (dpi == L"120") {
                        result.render_dpi = 120;
                    } else if (dpi == L"144") {
                        result.render_dpi = 144;
                    } else if (dpi == L"192") {
                        result.render_dpi = 192;
                    } else {
                        return exit_with(2);
                    }
                    dpi_given = true;
                } else if (args[i] == L"--layout" && !layout_given && i + 1 < argc && !args[i + 1].empty()) {
                    result.render_layout = args[++i];
                    layout_given = true;
                } else {
                    return exit_with(2);
                }
            }
            // Set only after every option has been accepted. An empty drawing path still passes
            // here and is turned into exit code 3 at the end.
            result.headless_mode = true;
            result.startup_drawing_path = args[2];
            result.render_output_path = args[3];
        } else if (!starts_with_dashes(first)) {
            // A single leading dash still counts as a file name; an unknown first argument with
            // two dashes is left alone rather than opened.
            result.startup_drawing_path = first;
        }
    }

    // The option scan.
    for (std::size_t i = 1; i < argc; ++i) {
        if (i + 1 >= argc) break;  // a trailing option without a value is ignored
        if (args[i] == L"--ui-diagnostics") {
            const std::wstring report = full_path(args[i + 1]);
            // An empty result from full_path counts as failure, and so does a report outside the
            // permitted folder.
            if (report.empty() || !validate_diagnostics_path(report, exe_path)) return exit_with(2);
            result.diagnostics_report_path = report;
            // Skips the value, so that it is not read as an option itself.
            ++i;
        } else if (args[i] == L"--smoke") {
            result.startup_drawing_path = args[i + 1];
            ++i;
        }
    }

    // A hidden render without a drawing has nothing to wait for: it ends before any window exists.
    if (result.headless_mode && result.startup_drawing_path.empty()) return exit_with(3);
    return result;
}

}  // namespace cad::desktop
