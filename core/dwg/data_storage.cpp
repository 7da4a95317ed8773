/*
 * Recovers modeler blobs from the data storage section and hands them to the entities they belong
 * to. The preferred path reads the tables of the "_data_" segments, which give an owner handle for
 * each blob. When that yields no pair, blobs are cut out in file order and matched by position,
 * first with the document's saved handle list and otherwise with its modeler entities. Both paths
 * end in the same attach step, which strips inner headers, fills the body and may set the
 * reference point. Both also empty the saved handle list, so it serves one attachment only.
 */
#include "core/dwg/data_storage.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "core/model/entities/acis_body_data.h"
#include "core/model/entity.h"

namespace cad {

namespace {

constexpr std::string_view DATA_MARKER("\xAC\xD5_data_", 8);
// The literal is split because a "b" straight after \xD5 would be read as another hex digit of the
// escape. The same holds for the splits in the end marker below.
constexpr std::string_view BLOB_MARKER(
    "\xAC\xD5"
    "blob01",
    8);
// Each word follows a tag byte and a byte with its length: 3 for "End", 2 for "of", 3 for "ASM"
// and 4 for "data". The explicit size must match the 20 bytes.
constexpr std::string_view SAB_END(
    "\x0E\x03"
    "End\x0E\x02"
    "of\x0E\x03"
    "ASM\x0D\x04"
    "data",
    20);
constexpr std::string_view TEXT_END = "End-of-ACIS-data";
constexpr std::string_view ACIS_HEADER = "ACIS BinaryFile";
constexpr std::string_view ASM_HEADER = "ASM BinaryFile";

// A view without a copy, so the bytes must outlive it.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The caller makes sure that four bytes exist at `at`. Each char goes through an unsigned byte
// first, so that values from 0x80 up are not sign-extended.
std::uint32_t le32(std::string_view s, std::size_t at) {
    return std::uint32_t{static_cast<std::uint8_t>(s[at])} |
           (std::uint32_t{static_cast<std::uint8_t>(s[at + 1])} << 8) |
           (std::uint32_t{static_cast<std::uint8_t>(s[at + 2])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(s[at + 3])} << 24);
}

std::uint64_t le64(std::string_view s, std::size_t at) {
    return std::uint64_t{le32(s, at)} | (std::uint64_t{le32(s, at + 4)} << 32);
}

// The first position p with from <= p and p + needle.size() <= end where the needle starts.
std::size_t find_in(std::string_view text, std::string_view needle, std::size_t from, std::size_t end) {
    end = std::min(end, text.size());
    // Testing `from` first keeps `end - from` from wrapping below zero.
    if (from >= end || end - from < needle.size()) return std::string_view::npos;
    const std::size_t found = text.substr(from, end - from).find(needle);
    return found == std::string_view::npos ? found : from + found;
}

// The next blob header ("ACIS BinaryFile" or "ASM BinaryFile") starting at or after `from`.
std::size_t find_header(std::string_view text, std::size_t from, std::size_t end) {
    // npos is the largest size_t, so the minimum is the earlier header, and npos only when both
    // are absent.
    return std::min(find_in(text, ACIS_HEADER, from, end), find_in(text, ASM_HEADER, from, end));
}

bool is_modeler(const Entity& entity) {
    switch (entity.kind()) {
        case EntityKind::Solid3D:
        case EntityKind::Region:
        case EntityKind::Body:
        case EntityKind::Surface:
            return true;
        default:
            return false;
    }
}

AcisBody* body_of(Entity& entity) {
    auto& variant = entity.as_variant();
    if (auto* solid = std::get_if<Solid3D>(&variant)) return &solid->acis;
    if (auto* region = std::get_if<Region>(&variant)) return &region->acis;
    if (auto* body = std::get_if<Body>(&variant)) return &body->acis;
    if (auto* surface = std::get_if<Surface>(&variant)) return &surface->acis;
    return nullptr;
}

// Surfaces are left out here although they have a body: they receive a blob but no reference
// point.
ModelerGeometry* modeler_geometry_of(Entity& entity) {
    auto& variant = entity.as_variant();
    if (auto* solid = std::get_if<Solid3D>(&variant)) return solid;
    if (auto* region = std::get_if<Region>(&variant)) return region;
    if (auto* body = std::get_if<Body>(&variant)) return body;
    return nullptr;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> dwg_cut_acis_blob(std::span<const std::uint8_t> bytes,
                                                                     std::size_t start, std::size_t bound) {
    const std::string_view text = as_text(bytes);
    bound = std::min(bound, text.size());
    if (bound >= SAB_END.size()) {
        const std::size_t p = find_in(text, SAB_END, start, bound);
        if (p != std::string_view::npos) {
            // The text marker wins when it starts before p.
            const std::size_t q = find_in(text, TEXT_END, start, std::min(p + TEXT_END.size() - 1, bound));
            // The search above stops 15 bytes after p, so a 16-byte text marker can start at p - 1
            // at the latest. With p at 100, the limit is 115 and the last possible start is 99.
            if (q != std::string_view::npos && q < p) return std::pair{q, TEXT_END.size()};
            return std::pair{p, SAB_END.size()};
        }
    }
    const std::size_t q = find_in(text, TEXT_END, start, bound);
    if (q != std::string_view::npos) return std::pair{q, TEXT_END.size()};
    return std::nullopt;
}

// Each accepted segment is a 48-byte header, a table of 20-byte entries and the data regions they
// point to. A wanted handle whose region has no blob header is set aside and matched at the end
// with blobs lying before the first segment.
std::vector<DwgBlobPair> dwg_scan_acds_segments(std::span<const std::uint8_t> section,
                                                const HandleSet& wanted) {
    const std::string_view text = as_text(section);
    const std::size_t size = text.size();
    std::vector<DwgBlobPair> pairs;
    std::vector<Handle> deferred;
    std::optional<std::size_t> first_segment;
    for (std::size_t m = find_in(text, DATA_MARKER, 0, size); m != std::string_view::npos;
         m = find_in(text, DATA_MARKER, m + 8, size)) {
        // 52 bytes cover the header and the first word of the table. That word must be 20, the
        // size of an entry, else the marker is taken for chance bytes.
        if (size - m < 52 || le32(text, m + 48) != 20) continue;
        if (!first_segment) first_segment = m;
        const std::uint64_t stated = le64(text, m + 16);
        // The stated length counts from the marker. One that reaches past the section is cut to
        // its end, and comparing with `size - m` avoids an overflowing sum.
        const std::size_t segment_end = stated < size - m ? m + static_cast<std::size_t>(stated) : size;
        struct Entry {
            Handle handle;
            std::uint64_t offset;
        };
        std::vector<Entry> table;
        // The table has no count: it ends at the first entry that does not begin with 20. `at`
        // moves only when 20 bytes remain, so it cannot pass `size`.
        for (std::size_t at = m + 48; size - at >= 20 && le32(text, at) == 20; at += 20)
            table.push_back(Entry{le32(text, at + 8), le32(text, at + 16)});
        if (table.size() < 2) continue;
        // Offsets count from the end of the table. For a marker at 1000 and three entries the base
        // is 1000 + 48 + 60 = 1108, so offsets 0 and 500 make the first region 1108 to 1608. The
        // last region runs to the segment end.
        const std::uint64_t data_base = std::uint64_t{m} + 48 + 20 * std::uint64_t{table.size()};
        for (std::size_t i = 0; i < table.size(); ++i) {
            const std::uint64_t region_start = data_base + table[i].offset;
            const std::uint64_t region_end =
                i + 1 < table.size() ? data_base + table[i + 1].offset : segment_end;
            bool found = false;
            // 14 is the length of the shorter header, "ASM BinaryFile". Offsets that do not ascend
            // give an empty or reversed region and are passed over here.
            if (region_start < segment_end && region_start < region_end && region_end - region_start >= 14) {
                const auto from = static_cast<std::size_t>(region_start);
                const auto to = static_cast<std::size_t>(std::min<std::uint64_t>(region_end, size));
                std::size_t h = find_in(text, ASM_HEADER, from, to);
                if (h == std::string_view::npos) h = find_in(text, ACIS_HEADER, from, to);
                if (h != std::string_view::npos) {
                    found = true;
                    // The end marker may lie up to 20 bytes beyond the region, but not beyond the
                    // segment.
                    const std::uint64_t bound = std::min<std::uint64_t>(segment_end, region_end + 20);
                    // The blob keeps its end marker. Without one no pair is made, and as `found`
                    // is already set the handle is not deferred either.
                    if (auto end = dwg_cut_acis_blob(
                            section, h, static_cast<std::size_t>(std::min<std::uint64_t>(bound, size))))
                        pairs.emplace_back(
                            table[i].handle,
                            DwgBlob(section.begin() + static_cast<std::ptrdiff_t>(h),
                                    section.begin() + static_cast<std::ptrdiff_t>(end->first + end->second)));
                }
            }
            if (!found && !wanted.empty() && wanted.count(table[i].handle))
                deferred.push_back(table[i].handle);
        }
    }
    if (!deferred.empty() && first_segment) {
        std::vector<DwgBlob> blobs;
        std::size_t at = 0;
        // Collects up to one blob more than needed, so that a surplus shows. With three handles
        // deferred, a fourth blob makes the counts differ and none is assigned, since the pairing
        // rests on order alone.
        while (blobs.size() <= deferred.size()) {
            const std::size_t h = find_header(text, at, *first_segment);
            if (h == std::string_view::npos) break;
            const auto end = dwg_cut_acis_blob(section, h, *first_segment);
            if (!end) break;
            blobs.emplace_back(section.begin() + static_cast<std::ptrdiff_t>(h),
                               section.begin() + static_cast<std::ptrdiff_t>(end->first + end->second));
            at = end->first + end->second;
        }
        if (blobs.size() == deferred.size())
            for (std::size_t i = 0; i < blobs.size(); ++i)
                pairs.emplace_back(deferred[i], std::move(blobs[i]));
    }
    return pairs;
}

// Pairs each header with the first end marker before the next header. A blob without a marker
// therefore cannot swallow its neighbour; it ends the scan, and the blobs before it are returned.
std::vector<DwgBlob> dwg_find_acis_header(std::span<const std::uint8_t> section) {
    const std::string_view text = as_text(section);
    std::vector<DwgBlob> blobs;
    std::size_t at = 0;
    for (;;) {
        const std::size_t h = find_header(text, at, text.size());
        if (h == std::string_view::npos) break;
        std::size_t bound = find_header(text, h + 1, text.size());
        if (bound == std::string_view::npos) bound = text.size();
        const auto end = dwg_cut_acis_blob(section, h, bound);
        if (!end) break;
        blobs.emplace_back(section.begin() + static_cast<std::ptrdiff_t>(h),
                           section.begin() + static_cast<std::ptrdiff_t>(end->first + end->second));
        at = end->first + end->second;
    }
    return blobs;
}

// Copies the stretches between inner headers. `copied` is the first source byte not yet handled,
// so a 300-byte blob with one header at 100 yields bytes 0 to 99 and 180 to 299, 220 in all.
void dwg_read_acds_segment(AcisBody& body, std::span<const std::uint8_t> blob) {
    const std::string_view text = as_text(blob);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(blob.size());
    std::size_t copied = 0;
    for (std::size_t m = find_in(text, BLOB_MARKER, 0, text.size()); m != std::string_view::npos;
         m = find_in(text, BLOB_MARKER, m + 1, text.size())) {
        // Skips a marker that lies inside a header just dropped, and one with fewer than 80 bytes
        // left, which stays in the data.
        if (m < copied || text.size() - m < 80) continue;
        // The marker text alone could occur in the geometry, so three fixed header fields must
        // match too.
        if (le32(text, m + 12) != 1 || le64(text, m + 16) != 48 || le64(text, m + 40) != 0x5555555555555555)
            continue;
        bytes.insert(bytes.end(), blob.begin() + static_cast<std::ptrdiff_t>(copied),
                     blob.begin() + static_cast<std::ptrdiff_t>(m));
        copied = m + 80;
    }
    bytes.insert(bytes.end(), blob.begin() + static_cast<std::ptrdiff_t>(copied), blob.end());
    // The body is switched to binary as a whole: text, flags and format version change together
    // with the bytes.
    body.sab_bytes.assign(std::move(bytes));
    body.sat_text.reset();
    body.is_text = false;
    body.is_binary = true;
    body.format_version = 2;
}

std::size_t dwg_attach_acds_blobs(Entity& entity, std::span<const std::uint8_t> blob) {
    AcisBody* body = body_of(entity);
    if (!body) return 0;
    dwg_read_acds_segment(*body, blob);
    // A 3DSOLID, REGION or BODY whose reference point is still the origin takes the body's centre,
    // else its translation.
    if (auto* modeler = modeler_geometry_of(entity); modeler && modeler->reference_point == Point3{}) {
        // Works from the body just filled, so the blob has to be stored first. If no point can be
        // derived, the origin stays.
        if (const auto point = acis_body_reference_point(*body)) modeler->reference_point = *point;
    }
    return 1;
}

// Handles without an entity are passed over. Two pairs with the same handle both count towards the
// result.
std::size_t dwg_attach_acds_blobs_by_handle(Document& document, const std::vector<DwgBlobPair>& pairs) {
    document.acis_entity_handles.clear();
    std::size_t attached = 0;
    for (const auto& [handle, blob] : pairs)
        if (Entity* entity = entity_by_handle_mut(document, handle))
            attached += dwg_attach_acds_blobs(*entity, blob);
    return attached;
}

std::size_t dwg_attach_acds_blobs_in_order(Document& document, const std::vector<DwgBlob>& blobs) {
    std::vector<Handle> handles = std::move(document.acis_entity_handles);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly.
    document.acis_entity_handles.clear();
    std::size_t attached = 0;
    if (!handles.empty()) {
        // Handle i goes with blob i. A handle whose entity is gone still uses up its blob, which
        // keeps the later ones aligned.
        for (std::size_t i = 0; i < std::min(handles.size(), blobs.size()); ++i)
            if (Entity* entity = entity_by_handle_mut(document, handles[i]))
                attached += dwg_attach_acds_blobs(*entity, blobs[i]);
        return attached;
    }
    std::size_t next = 0;
    for (auto& node : entities_mut(document)) {
        if (next >= blobs.size()) break;
        // Empty nodes and other entity kinds do not use up a blob.
        if (!node.get() || !is_modeler(*node.get())) continue;
        attached += dwg_attach_acds_blobs(node.make_mut(), blobs[next++]);
    }
    return attached;
}

std::size_t dwg_attach_data_storage(Document& document, std::span<const std::uint8_t> section,
                                    NotificationList& notifications) {
    // Only modeler entities flagged as having stored data are wanted; the scan defers no other
    // handle.
    HandleSet wanted;
    for (const auto& node : document.entities) {
        const Entity* entity = node.get();
        if (!entity || !is_modeler(*entity)) continue;
        const EntityCommon& common = entity_common_of(*entity);
        if (common.has_ds_data) wanted.insert(common.handle);
    }
    std::size_t attached = 0;
    const auto pairs = dwg_scan_acds_segments(section, wanted);
    // The fallback depends on whether pairs were found, not on whether they attached: pairs whose
    // handles are all unknown give 0 without a second try.
    if (!pairs.empty()) {
        attached = dwg_attach_acds_blobs_by_handle(document, pairs);
    } else {
        const auto blobs = dwg_find_acis_header(section);
        if (!blobs.empty()) attached = dwg_attach_acds_blobs_in_order(document, blobs);
    }
    if (attached >= 1)
        push_notification(notifications, NOTIFICATION_INFO,
                          "AcDs: attached " + std::to_string(attached) + " SAB blob(s) to modeler entities");
    return attached;
}

}  // namespace cad
