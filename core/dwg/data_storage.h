#pragma once
// The data storage section (AcDb:AcDsPrototype_1b): the binary modeler (SAB) blobs that 3DSOLID,
// REGION, BODY and SURFACE records leave out of their own data, found through the "_data_"
// segments or in file order, and attached to their entities.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/platform/handle_hash.h"

namespace cad {

struct AcisBody;
struct Entity;

using DwgBlob = std::vector<std::uint8_t>;
using DwgBlobPair = std::pair<Handle, DwgBlob>;

// The end marker of the blob that starts at `start`: its position and length (20 for the SAB
// token sequence, 16 for "End-of-ACIS-data"), searching only before `bound`.
std::optional<std::pair<std::size_t, std::size_t>> dwg_cut_acis_blob(std::span<const std::uint8_t> bytes,
                                                                     std::size_t start, std::size_t bound);

// The (owner handle, blob) pairs found through the "_data_" segments; `wanted` holds the handles
// of the modeler entities that expect data here.
std::vector<DwgBlobPair> dwg_scan_acds_segments(std::span<const std::uint8_t> section,
                                                const HandleSet& wanted);

// Every blob of the section, in order, without owners.
std::vector<DwgBlob> dwg_find_acis_header(std::span<const std::uint8_t> section);

// Stores a blob in a body as its binary data, without the "blob01" segment headers inside it.
void dwg_read_acds_segment(AcisBody& body, std::span<const std::uint8_t> blob);

// 1 when the entity is a modeler entity and received the blob, else 0.
std::size_t dwg_attach_acds_blobs(Entity& entity, std::span<const std::uint8_t> blob);

std::size_t dwg_attach_acds_blobs_by_handle(Document& document, const std::vector<DwgBlobPair>& pairs);
std::size_t dwg_attach_acds_blobs_in_order(Document& document, const std::vector<DwgBlob>& blobs);

// The driver step: finds the blobs of the section, attaches them and notes how many were.
std::size_t dwg_attach_data_storage(Document& document, std::span<const std::uint8_t> section,
                                    NotificationList& notifications);

}  // namespace cad
