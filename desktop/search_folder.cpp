/*
 * Runs a folder search without a window and delivers its JSON. run_search_folder calls
 * search_folder, which starts a preview project, blocks until it is done and copies the JSON out,
 * then writes that text to a file or through the callback. A nonzero exit code in SearchFolderRun
 * means error carries the reason and json stays empty.
 */
#include "desktop/search_folder.h"

#include <filesystem>
#include <fstream>

#include "core/project/project_search.h"
#include "desktop/diagnostics.h"

namespace cad::desktop {

namespace {

std::string last_error_utf8() {
    return utf8_of(wide_of_units(preview_get_last_error()));
}

}  // namespace

SearchFolderRun search_folder(const SearchFolderRequest& request) {
    SearchFolderRun run;
    const std::u16string folder = utf16_of(request.folder);
    const std::u16string keyword = utf16_of(request.keyword);
    PreviewProjectOptions options{};
    options.category = request.category;
    options.mode = request.mode;
    PreviewProject* project = nullptr;
    const std::int32_t status = preview_project_search_folder(
        reinterpret_cast<const std::uint16_t*>(folder.c_str()),
        reinterpret_cast<const std::uint16_t*>(keyword.c_str()), &options, &project);
    if (status != PREVIEW_OK || project == nullptr) {
        // PREVIEW_OK with a null project also lands here and gets EXIT_SEARCH_FOLDER_FAILED.
        run.exit_code = status == PREVIEW_INVALID_ARGUMENT ? 2 : EXIT_SEARCH_FOLDER_FAILED;
        run.error = last_error_utf8();
        return run;
    }
    while (preview_project_wait(project, 1000) == 0) {
    }
    // The call with a null buffer yields the size, the second fills the string. Both must precede
    // the release of the project.
    run.json.resize(preview_project_get_json(project, nullptr, 0));
    preview_project_get_json(project, run.json.data(), run.json.size());
    preview_project_release(project);
    return run;
}

int run_search_folder(const SearchFolderRequest& request,
                      const std::function<bool(std::string_view)>& write_output,
                      const std::function<void(std::string_view)>& write_error) {
    const SearchFolderRun run = search_folder(request);
    if (run.exit_code != 0) {
        write_error("search-folder: " + run.error + "\n");
        return run.exit_code;
    }
    if (request.output_path.empty()) return write_output(run.json) ? 0 : EXIT_SEARCH_OUTPUT_FAILED;
    std::ofstream out(std::filesystem::path(request.output_path), std::ios::binary | std::ios::trunc);
    out.write(run.json.data(), static_cast<std::streamsize>(run.json.size()));
    // Closing flushes buffered bytes, so one test afterwards covers a failed open, write or flush.
    out.close();
    if (!out) {
        write_error("search-folder: the results could not be written\n");
        return EXIT_SEARCH_OUTPUT_FAILED;
    }
    return 0;
}

}  // namespace cad::desktop
