#pragma once
// The OBJECTS section: every object of the section read into the document's object map, then each
// layout linked to the viewports of its block record.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <variant>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/section_context.h"
#include "core/model/document.h"

namespace cad {

// Empties the object map, reads the objects up to (0, "ENDSEC") or the end of the stream and
// stores each under its handle (the last object of a handle wins), adding the map's growth to the
// context's item counter. An error of the pair reader ends the section with that error; the
// objects stored before it stay and the layouts are not linked.
Result<void> dxf_read_objects_section(DxfSectionContext& context, Document& document);

// Reads one object named `name` (a code-0 text other than "ENDSEC") and stores it.
Result<void> dxf_read_one_object(DxfPairReader& reader, Document& document, std::string_view name);

// One object as read, before it is stored: the object under its handle, and what else of the
// document it sets (the named-object dictionary, an annotation scale link, a field record, the
// drawing's section view settings).
struct DxfObjectRead {
    Handle handle = 0;
    std::optional<DocObject> object;
    std::optional<Handle> named_objects_dictionary;
    std::optional<std::pair<Handle, Handle>> scale_link;
    std::optional<FieldRecord> field;
    std::optional<SectionViewStyleSettings> section_view_style;
    // A block visibility parameter: filed in the document's visibility-parameter map and, as
    // `object`, in the object map, both under its own handle.
    std::optional<BlockVisibilityParameter> visibility_parameter;
};

// `dxf_read_one_object` without the store: the document gives the version and takes the
// notifications only. The curves of solid-history objects are decoded by `decoder` when there is
// one.
Result<DxfObjectRead> dxf_read_object_record(DxfPairReader& reader, Document& document, std::string_view name,
                                             EmbeddedEntityDecoder decoder = nullptr);

// Stores an object as `dxf_read_one_object` does; returns by how much the object map grew.
std::size_t dxf_store_object_read(Document& document, DxfObjectRead&& read);
// The same, adding the growth to `items` (saturating).
void dxf_store_object_read(Document& document, DxfObjectRead&& read, std::uint64_t& items);

// The loop of `dxf_read_objects_section` on its own, after the object map is emptied and before the
// layouts are linked: each object read goes to `take` instead of the document, whose notifications
// (and version) the readers use. With `stop_offset` the loop stops at the first record whose
// (0, name) pair starts at or after that byte offset: the pair is left pending and `stopped` is set.
// `decoder` is handed to each object read (`dxf_read_object_record`).
Result<void> dxf_read_object_records(DxfPairReader& reader, Document& document,
                                     ReaderDiagnostics* diagnostics, bool lenient,
                                     const std::function<void(DxfObjectRead&&)>& take,
                                     std::uint64_t stop_offset = std::numeric_limits<std::uint64_t>::max(),
                                     bool* stopped = nullptr, EmbeddedEntityDecoder decoder = nullptr);

}  // namespace cad
