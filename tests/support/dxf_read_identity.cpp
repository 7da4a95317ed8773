/*
 * Reads DXF bytes on a chosen thread pool and tells where two such reads first part, so that a
 * parallel read can be held against a sequential one. read_dxf_bytes_on runs one read with the
 * given pool and chunk sizes, dxf_identity_pools offers the pools to try, and dxf_read_difference
 * compares two outcomes, failures included. The comparison goes through entities, block records,
 * objects, notifications, diagnostics and counters in turn and stops at the first mismatch, so an
 * empty string means none was found.
 */
#include "tests/support/dxf_read_identity.h"

#include <memory>

#include "tests/support/cut_sample.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad::test {

namespace {

std::string at(std::string_view what, std::size_t index) {
    return std::string(what) + " " + std::to_string(index);
}

// Whether two entities are the same read: equal, or each holding a value that is not a number (which
// equals nothing, itself included), of the same kind, with the same handle, owner and layer; a value
// read as not a number is read so on every thread count.
bool same_entity_read(const Entity& a, const Entity& b) {
    if (a == b) return true;
    // An entity that equals itself holds no NaN, so its difference from the other is real and ends
    // the check. Only when neither equals itself do the few fields below decide.
    if (a == a || b == b || a.kind() != b.kind()) return false;
    const EntityCommon& x = entity_common_of(a);
    const EntityCommon& y = entity_common_of(b);
    return x.handle == y.handle && x.owner == y.owner && x.layer == y.layer;
}

std::string compare_documents(const DxfReadResult& a, const DxfReadResult& b) {
    const Document& x = a.document;
    const Document& y = b.document;
    // Counts come before contents, so the loop can index both lists by one position without
    // running past the shorter.
    if (x.entities.size() != y.entities.size()) {
        return "entity count " + std::to_string(x.entities.size()) + " vs " +
               std::to_string(y.entities.size());
    }
    for (std::size_t i = 0; i < x.entities.size(); ++i) {
        if (!same_entity_read(*x.entities[i], *y.entities[i])) return at("entity", i);
    }
    if (x.entity_index.size() != y.entity_index.size()) return "entity index size";
    // Looking up one side is enough: the sizes are equal and the handles unique, so if each handle
    // here is found there, the other index has no extra one.
    for (const auto& [handle, position] : x.entity_index) {
        const auto found = y.entity_index.find(handle);
        if (found == y.entity_index.end() || found->second != position) return "entity index of a handle";
    }
    if (x.next_handle != y.next_handle) return "next handle";
    if (x.header.handseed != y.header.handseed) return "handle seed";
    if (x.block_records.size() != y.block_records.size()) return "block record count";
    for (std::size_t i = 0; i < x.block_records.size(); ++i) {
        const BlockRecord& r = x.block_records.at(i);
        const BlockRecord& s = y.block_records.at(i);
        if (r.entity_handles != s.entity_handles) return at("entity list of block record", i);
        if (r.name != s.name || r.handle != s.handle || r.block_entity_handle != s.block_entity_handle ||
            r.end_block_entity_handle != s.end_block_entity_handle || !(r.base_point == s.base_point) ||
            r.xref_path != s.xref_path || r.block_entity_layer != s.block_entity_layer ||
            r.is_anonymous != s.is_anonymous || r.has_attributes != s.has_attributes ||
            r.is_xref != s.is_xref || r.is_xref_overlaid != s.is_xref_overlaid) {
            return at("block record", i);
        }
    }
    if (x.objects.size() != y.objects.size()) return "object count";
    // The objects' kinds under each handle, in the map's order, and what the objects set.
    auto object = y.objects.begin();
    for (const auto& [handle, value] : x.objects) {
        if (object->first != handle || object->second.index() != value.index()) return "object order or kind";
        ++object;
    }
    if (x.header.named_objects_dictionary_handle != y.header.named_objects_dictionary_handle) {
        return "named object dictionary";
    }
    if (x.first_link_map != y.first_link_map) return "annotation scale links";
    if (x.field_map.size() != y.field_map.size()) return "field count";
    for (const auto& [handle, field] : x.field_map) {
        const auto found = y.field_map.find(handle);
        if (found == y.field_map.end() || found->second.code != field.code ||
            found->second.child_handles != field.child_handles || found->second.owner != field.owner) {
            return "field of a handle";
        }
    }
    // Only the presence of a style is compared, not its values.
    if (x.section_view_style.has_value() != y.section_view_style.has_value()) return "section view style";
    const auto& n = x.notifications;
    const auto& m = y.notifications;
    if (n.entries.size() != m.entries.size()) {
        return "notification count " + std::to_string(n.entries.size()) + " vs " +
               std::to_string(m.entries.size());
    }
    // The order counts: the same messages in another sequence are a difference, and both texts at
    // the first such place are shown.
    for (std::size_t i = 0; i < n.entries.size(); ++i) {
        if (n.entries[i].message != m.entries[i].message || n.entries[i].kind != m.entries[i].kind) {
            return at("notification", i) + ": " + n.entries[i].message + " | " + m.entries[i].message;
        }
    }
    if (n.dropped != m.dropped || n.dropped_failures != m.dropped_failures) return "dropped notifications";
    if (a.diagnostics.entries.size() != b.diagnostics.entries.size()) return "diagnostic count";
    for (std::size_t i = 0; i < a.diagnostics.entries.size(); ++i) {
        if (!(a.diagnostics.entries[i] == b.diagnostics.entries[i])) {
            return at("diagnostic", i) + ": " + a.diagnostics.entries[i].message + " | " +
                   b.diagnostics.entries[i].message;
        }
    }
    if (a.entity_count != b.entity_count || a.object_count != b.object_count ||
        a.table_record_count != b.table_record_count || a.warning_count != b.warning_count ||
        a.items_and_failures != b.items_and_failures || a.items_read != b.items_read ||
        a.sections_read != b.sections_read || a.failed_sections != b.failed_sections ||
        a.ended_at_eof != b.ended_at_eof || a.any_section_read != b.any_section_read) {
        return "read summary";
    }
    return {};
}

}  // namespace

Result<DxfReadResult> read_dxf_bytes_on(std::span<const std::uint8_t> bytes, platform::WorkPool* pool,
                                        std::size_t chunk_bytes, bool lenient, std::size_t window_chunks) {
    DxfTestSource source = dxf_source_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!source.reader) return ReadError::other("no reader");
    // A pool of one thread, made on the first call and shared by later ones, serves when the
    // caller gives none, so the options name a pool in either case.
    static platform::WorkPool sequential(1);
    DxfReadOptions options;
    // Only the reader moves into the options. Its bytes stay in `source`, a local that lasts until
    // the read below is done.
    options.reader = std::move(source.reader);
    options.lenient = lenient;
    options.pool = pool ? pool : &sequential;
    options.parallel_chunk_bytes = chunk_bytes;
    options.parallel_window_chunks = window_chunks;
    auto read = dxf_read_document(std::move(options));
    return read;
}

std::string dxf_read_difference(const Result<DxfReadResult>& expected, const Result<DxfReadResult>& actual) {
    if (expected.has_value() != actual.has_value()) return "one read failed, the other did not";
    // Two failed reads count as the same when their error texts match; the results are
    // dereferenced only once both are known to have succeeded.
    if (!expected) {
        const std::string x = display_read_error(expected.error());
        const std::string y = display_read_error(actual.error());
        return x == y ? std::string() : "errors differ: " + x + " | " + y;
    }
    return compare_documents(*expected, *actual);
}

namespace {

// Natively every size from 1 to 8 threads. Under the sanitizers and under Wine, where each read
// costs several times more, the sizes that differ in kind: one thread, two and three (an odd and
// an even split of the work) and eight; the native tree covers the sizes between.
bool every_identity_pool() {
#ifdef _WIN32
    return false;
#else
    return !sanitized_build();
#endif
}

}  // namespace

std::vector<platform::WorkPool*> dxf_identity_pools() {
    // The pools are made once, on the first call, and kept until the program ends, so the returned
    // pointers stay valid between calls and callers must not delete them.
    static std::vector<std::unique_ptr<platform::WorkPool>> pools = [] {
        std::vector<std::unique_ptr<platform::WorkPool>> made;
        for (std::size_t threads = 1; threads <= 8; ++threads) {
            // With the reduced set, 4 to 7 are passed over and four pools remain, of 1, 2, 3 and 8
            // threads; the full set has eight.
            if (!every_identity_pool() && threads > 3 && threads < 8) continue;
            made.push_back(std::make_unique<platform::WorkPool>(threads));
        }
        return made;
    }();
    std::vector<platform::WorkPool*> out;
    for (const auto& pool : pools)
        out.push_back(pool.get());
    return out;
}

}  // namespace cad::test
