// The headless search of a folder: --search-folder DIR KEYWORD [--category N] [--mode N]
// [--out FILE.json] searches every drawing of DIR through the project search and writes its
// results as JSON (to FILE.json, or to standard output without --out).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace cad::desktop {

// Exit codes of the headless search besides 0 (written) and 2 (a command line it cannot take,
// a keyword, category or mode the search refuses among them).
inline constexpr int EXIT_SEARCH_FOLDER_FAILED = 7;  // the folder cannot be listed or holds no drawing
inline constexpr int EXIT_SEARCH_OUTPUT_FAILED = 8;  // the JSON could not be written

struct SearchFolderRequest {
    std::wstring folder;
    std::wstring keyword;
    std::uint32_t category = 0;  // as the drawing search: 0 all, 1 texts, 2..6 one kind
    std::uint32_t mode = 0;      // 0 any alias contains, 1 equals, 2 contains
    std::wstring output_path;    // empty: standard output
};

// The search run to its end: the exit code, and the JSON text on success or the reason otherwise.
struct SearchFolderRun {
    int exit_code = 0;
    std::string json;
    std::string error;
};
SearchFolderRun search_folder(const SearchFolderRequest& request);

// The whole mode: the search, then its JSON written to the request's file (replaced) or to standard
// output through `write_output`; a failure's reason goes to `write_error`. Returns the exit code.
int run_search_folder(const SearchFolderRequest& request,
                      const std::function<bool(std::string_view)>& write_output,
                      const std::function<void(std::string_view)>& write_error);

}  // namespace cad::desktop
