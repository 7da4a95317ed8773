#pragma once
// Opening and reading DXF files for the whole-file tests; a failure is a test failure naming the
// file.

#include <filesystem>
#include <memory>
#include <optional>

#include "core/dxf/document_reader.h"
#include "core/dxf/dxf_pair_reader.h"

namespace cad::test {

// A pair reader over the mapped file; none, with a test failure, when it cannot be opened.
std::unique_ptr<DxfPairReader> open_dxf_file_reader(const std::filesystem::path& path);

// The strict read of the whole file; none, with a test failure, when it fails.
// `decoder`: the decoder of the curves surfaces embed (none: they keep their bytes).
std::optional<DxfReadResult> read_dxf_file(const std::filesystem::path& path,
                                           EmbeddedEntityDecoder decoder = nullptr);

}  // namespace cad::test
