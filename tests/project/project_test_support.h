/*
 * Gives each test a temporary folder and turns paths and zero-terminated UTF-16 units into the
 * string types that tests compare or pass on. The folder is made by the constructor and removed
 * with its contents by the destructor, so a path from `write` is of use only while the object
 * lives.
 */
#pragma once
// Small sheets written to a folder of their own for the project search tests: a DXF of TEXT
// entities per sheet, and the folder removed with the object.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/platform/environment.h"
#include "core/preview/worker.h"
#include "tests/support/electrical_drawing.h"

namespace cad::testing_project {

class ProjectFolder {
public:
    explicit ProjectFolder(const std::string& name) {
        static std::atomic<int> serial{0};
        // The process id keeps test processes running at once apart, and the counter keeps folders
        // of one name apart within a process.
        path_ = std::filesystem::temp_directory_path() /
                ("brenlow-" + name + "-" + std::to_string(platform::process_id()) + "-" +
                 std::to_string(++serial));
        // A folder left by an ended process with the same id would mix its sheets in.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ProjectFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, as a destructor must not
        // throw.
        std::filesystem::remove_all(path_, ignored);
    }
    ProjectFolder(const ProjectFolder&) = delete;
    ProjectFolder& operator=(const ProjectFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::filesystem::path file = path_ / name;
        // `name` may hold subfolders, such as "a/b.dxf".
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path path_;
};

using test::sheet_of_texts;

inline std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::u16string utf16_path(const std::filesystem::path& path) {
    const std::u16string text = path.u16string();
    return text;
}

inline std::string utf8_of_units(const std::uint16_t* units) {
    std::size_t length = 0;
    while (units != nullptr && units[length] != 0)
        ++length;
    return units == nullptr ? std::string() : utf16_to_utf8(units, length);
}

}  // namespace cad::testing_project
