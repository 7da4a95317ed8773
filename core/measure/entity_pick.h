#pragma once
// Picking an entity on a snapshot: the records nearest a click, taken back to the top-level entity
// that drew them through the snapshot's entity map; inside a block reference, the entity of the
// reference's block whose copy lies nearest the click. And the records an entity drew, for its
// highlight.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/measure/snap_index.h"
#include "core/preview/preview_snapshot.h"

namespace cad {

// The records one entity drew: [first, first + count) of each array.
struct EntityRecordRange {
    std::uint32_t first_segment = 0;
    std::uint32_t segment_count = 0;
    std::uint32_t first_curve = 0;
    std::uint32_t curve_count = 0;
    std::uint32_t first_fill = 0;
    std::uint32_t fill_count = 0;
    std::uint32_t first_text = 0;
    std::uint32_t text_count = 0;
};

// The records the top-level entity `handle` drew in the snapshot; none when it drew none there.
std::optional<EntityRecordRange> entity_record_range(const PreviewSnapshot& snapshot, Handle handle);

// The entry of the entity map whose records hold record `record` of `source` (segments, curves,
// fills as SnapSource::Point, texts); none for records that are no entity's.
std::optional<std::size_t> entity_of_record(const PreviewSnapshot& snapshot, SnapSource source,
                                            std::uint32_t record);

// The fills are named as this source in `entity_of_record`.
inline constexpr SnapSource FILL_RECORDS = SnapSource::Point;

// The path of the entity drawn nearest the click within the aperture (a text's box, a fill holding
// the click, otherwise the nearest segment or curve): its top-level handle and, for a block
// reference, the handle of the entity of its block drawn nearest the click (one level). Empty when
// nothing is there.
std::vector<Handle> pick_entity_path(const PreviewSnapshot& snapshot, const SnapIndex& index,
                                     const SnapQuery& query);

}  // namespace cad
