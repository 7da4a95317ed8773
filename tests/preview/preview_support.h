#pragma once
// Helpers of the interface and build tests: temporary files, UTF-16 paths and a DWG test reader.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/preview/build.h"

namespace cad::testing_preview {

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("preview_test_" + std::to_string(platform_pid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    const std::filesystem::path& path() const { return path_; }

private:
    static long platform_pid();
    std::filesystem::path path_;
};

inline std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

inline std::u16string utf16_of(const std::string& utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 2;
        }
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

inline const std::uint16_t* units_of(const std::u16string& text) {
    return reinterpret_cast<const std::uint16_t*>(text.c_str());
}

inline std::string last_error_utf8() {
    const std::uint16_t* units = preview_get_last_error();
    std::size_t length = 0;
    while (units[length] != 0)
        ++length;
    return utf16_to_utf8(units, length);
}

// One drawing opened through the interface, with the status and error text of the open and a
// second snapshot (another layout) the test may open from it; both are released with the object.
struct OpenedDrawing {
    explicit OpenedDrawing(const std::filesystem::path& path) {
        const std::u8string u8 = path.u8string();
        const std::u16string units = utf16_of(std::string(u8.begin(), u8.end()));
        status = preview_open_drawing(units_of(units), &snapshot, nullptr);
        if (status != 0) message = last_error_utf8();
    }
    ~OpenedDrawing() {
        preview_release_snapshot(layout);
        preview_release_snapshot(snapshot);
    }
    OpenedDrawing(const OpenedDrawing&) = delete;
    OpenedDrawing& operator=(const OpenedDrawing&) = delete;

    std::int32_t status = 0;
    PreviewSnapshot* snapshot = nullptr;
    PreviewSnapshot* layout = nullptr;
    std::string message;
};

// A drawing with one line in model space, as a usable reader result.
inline DrawingReadResult drawing_with_a_line() {
    DrawingReadResult result;
    result.document = new_document();
    Line line = default_line();
    line.start = {0, 0, 0};
    line.end = {1, 1, 0};
    add_entity(result.document, Entity{line});
    result.records_reached = true;
    result.source_records = 1;
    result.records_read = 1;
    return result;
}

}  // namespace cad::testing_preview
