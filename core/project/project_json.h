#pragma once
// The results of a project search as JSON text: what the headless search of a folder writes and
// what the benchmark prints, one writer for both.

#include <string>

struct PreviewProject;

namespace cad::project {

// The search as far as it has published, in UTF-8 (see preview_project_get_json).
std::string project_results_json(const PreviewProject& project);

}  // namespace cad::project
