#pragma once
// Reading one DXF file sequentially and on work pools of several sizes, and the differences
// between two reads: the outcome, the entities in order with their handles, the handle index and
// counters, the block records' entity lists, the notifications and diagnostics in order and the
// read's summary.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/dxf/document_reader.h"
#include "core/platform/work_pool.h"

namespace cad::test {

// The read of `bytes` (ASCII or binary) on `pool` (null: sequential) in chunks of at least
// `chunk_bytes`, strict or lenient, with at most `window_chunks` chunks read ahead of the merge
// (0: the reader's default).
Result<DxfReadResult> read_dxf_bytes_on(std::span<const std::uint8_t> bytes, platform::WorkPool* pool,
                                        std::size_t chunk_bytes, bool lenient, std::size_t window_chunks = 0);

// The first difference between two reads, or empty when they are the same.
std::string dxf_read_difference(const Result<DxfReadResult>& expected, const Result<DxfReadResult>& actual);

// The pools of 1 to 8 threads, made once (under the sanitizers and on Windows: 1, 2, 3 and 8).
std::vector<platform::WorkPool*> dxf_identity_pools();

}  // namespace cad::test
