#pragma once
// The DWG document builder: turns the records of the objects section into the `Document`. The
// phases run in a fixed order: the record catalogue, the table pass, the dictionary pass, the
// record decoding in windows of chunks on the work pool with the commit of each chunk in
// catalogue order (each entity's extended data decoded with it), the post pass, the ownership
// pass, the default dictionaries and the repair pass, with the annotative and ACIS-order phases
// between the last two. A record that cannot be read or decoded is noted and the build goes on.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/dwg/object_reader/type_codes.h"
#include "core/model/document.h"
#include "core/model/notifications.h"
#include "core/platform/handle_hash.h"

namespace cad {

namespace platform {
class WorkPool;
}

// One catalogued record: its handle, offset in the section, stored type and dispatch code.
struct DwgRecordCatalogEntry {
    Handle handle = 0;
    std::int64_t offset = 0;
    std::uint16_t stored_type = 0;
    DwgTypeCode type_code = 0;
    // The stated size cannot hold the type and the own handle: kept as an unknown record of its
    // type, undecoded.
    bool too_small = false;

    bool operator==(const DwgRecordCatalogEntry&) const = default;
};

// A record that failed in a chunk, turned into a notice by the commit.
struct DwgRecordDiagnostic {
    std::string message;
    std::string code;
    Handle handle = 0;
    std::uint64_t offset = 0;
    DwgTypeCode type_code = 0;
    // The record is damaged but was decoded and kept, as far as it could be read; else skipped.
    bool kept = false;
};

// The names of the table records by handle, filled by the table pass.
struct DwgNameIndex {
    // LTYPE names in catalogue order, without ByBlock and ByLayer.
    std::vector<std::string> linetype_name_list;
    HandleMap<std::string> layer_names;
    HandleMap<std::string> block_names;
    HandleMap<std::string> text_style_names;
    HandleMap<std::string> linetype_names;
    HandleMap<std::string> dim_style_names;
    HandleMap<std::string> view_names;
};

// The name of a handle in one of the index's maps, or `fallback`.
std::string dwg_name_by_handle(const HandleMap<std::string>& names, Handle handle, std::string_view fallback);

// The names entities store as handles, with their fallbacks when the index lacks the handle or
// there is no index (a record decoded alone): the block "*U" and the handle in decimal, the text
// style and the dimension style "Standard".
std::string dwg_block_name_by_handle(const DwgNameIndex* names, Handle handle);
std::string dwg_text_style_name_by_handle(const DwgNameIndex* names, Handle handle);
std::string dwg_dim_style_name_by_handle(const DwgNameIndex* names, Handle handle);

struct DwgBuildResult {
    NotificationList notifications;
    std::vector<ReaderDiagnostic> record_diagnostics;
    std::uint64_t decoded_records = 0;
    std::uint64_t skipped_records = 0;
    // The summary's split of the skipped records: table records, entities and objects.
    std::uint64_t table_records_skipped = 0;
    std::uint64_t entity_object_records_skipped = 0;
};

// Where the build can be made to fail on purpose (tests only).
enum class DwgFaultPoint : std::uint8_t {
    TableCommonData,
    TableDecoder,
    DictionaryPass,
    RecordDecoder,
    ExtendedData,
};

// The test seam: when set, called at each fault point with the record's handle; it may throw
// `std::runtime_error`, `std::bad_alloc` or `std::length_error` to simulate a damaged record.
using DwgFaultHook = std::function<void(DwgFaultPoint point, Handle handle)>;
void dwg_set_fault_hook(DwgFaultHook hook);

// Builds the document from the reader's records. `progress` receives per mille values; `pool`
// decodes the records (a shared pool of the default size when null). Never fails.
DwgBuildResult dwg_build_document(const DwgObjectReader& reader, Document& document,
                                  const std::function<void(std::uint16_t)>& progress,
                                  platform::WorkPool* pool);

// Orders `handles` by their positions in `keys` (`compare_by_handle_position`), a stable sort;
// handles without a position go last. The ownership pass orders each block's entity list this way.
void dwg_order_handles_by_key(std::vector<Handle>& handles, const HandleMap<std::size_t>& keys);

// Orders `handles` (distinct) as `listing` lists them: by the position of each handle's first
// entry in `listing`, a stable sort; handles it lacks go last. When the handles already follow
// the listing, as they usually do, no look-up table is built.
void dwg_order_handles_by_listing(std::vector<Handle>& handles, std::span<const Handle> listing);

// The window and chunk sizes of the record decoding.
inline constexpr std::size_t DWG_CHUNK_RECORDS = 512;
inline constexpr std::size_t DWG_WINDOW_RECORDS_PER_THREAD = 2048;

// The progress after `processed` of `total` pass-2 records: 110 + processed × 760 / total, at most
// 870.
std::uint16_t dwg_pass2_progress(std::uint64_t processed, std::uint64_t total);

// The chunk lengths of a window of `length` records.
std::vector<std::size_t> dwg_window_chunks(std::size_t length);

// The summary notice text of a build that skipped records.
std::string dwg_build_summary_text(std::uint64_t handles, std::uint64_t skipped, std::uint64_t table,
                                   std::uint64_t entity_object);

}  // namespace cad
