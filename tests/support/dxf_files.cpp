/*
 * Opens a DXF file through a memory mapping and reads it into a document, turning a failure at
 * either step into a recorded test failure and an empty result for the caller to check.
 */
#include "tests/support/dxf_files.h"

#include <gtest/gtest.h>

#include <utility>
#include <variant>

#include "core/platform/mapped_file.h"

namespace cad::test {

std::unique_ptr<DxfPairReader> open_dxf_file_reader(const std::filesystem::path& path) {
    auto opened = platform::MappedFile::open(path);
    if (auto* error = std::get_if<platform::MappedFileError>(&opened)) {
        ADD_FAILURE() << path << ": " << error->message;
        return nullptr;
    }
    auto reader = dxf_open_pair_reader(std::move(std::get<platform::MappedFile>(opened)));
    if (!reader) {
        ADD_FAILURE() << path << ": " << display_read_error(reader.error());
        return nullptr;
    }
    return std::move(*reader);
}

std::optional<DxfReadResult> read_dxf_file(const std::filesystem::path& path, EmbeddedEntityDecoder decoder) {
    DxfReadOptions options;
    options.reader = open_dxf_file_reader(path);
    options.embedded_entity_decoder = decoder;
    // A null reader means the open has already recorded its failure, so this returns without a
    // second one and before the options are handed on.
    if (!options.reader) return std::nullopt;
    auto read = dxf_read_document(std::move(options));
    if (!read) {
        ADD_FAILURE() << path << ": " << display_read_error(read.error());
        return std::nullopt;
    }
    return std::move(*read);
}

}  // namespace cad::test
