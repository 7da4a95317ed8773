#include "core/dwg/dwg_document_builder.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>

#include "core/dwg/dwg_build_state.h"
#include "core/dwg/dwg_build_xdata.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/objects/dictionary_group.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/dwg/record_check.h"
#include "core/model/model_space.h"
#include "core/model/reader_lookups.h"
#include "core/model/sort_orderings.h"
#include "core/model/xrecord_names.h"
#include "core/platform/environment.h"
#include "core/platform/page_memory.h"
#include "core/platform/saturating.h"
#include "core/platform/work_pool.h"

namespace cad {

namespace {

constexpr std::string_view OBJECTS_SECTION = "AcDb:AcDbObjects";

// The position of a kind among the alternatives of `DocObject`.
template <class T, std::size_t I = 0>
constexpr std::size_t variant_index_of() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, DocObjectVariant>, T>) {
        return I;
    } else {
        return variant_index_of<T, I + 1>();
    }
}
template <class T>
inline constexpr std::size_t variant_index_v = variant_index_of<T>();

using platform::add_saturating;

void report(const std::function<void(std::uint16_t)>& progress, std::uint16_t value) {
    if (progress) progress(value);
}

// ---- Catalogue ---------------------------------------------------------------------------------

// The data size the record at `offset` states in its prefix; 0 when it states none.
std::uint64_t record_size_at(const DwgObjectReader& reader, std::int64_t offset) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= reader.section.size()) return 0;
    const DwgModularValue size = dwg_read_modular_short(reader.section, static_cast<std::size_t>(offset));
    return size.overlong ? 0 : size.value;
}

// The handle the record at `offset` gives as its own; none when it cannot be read.
std::optional<Handle> own_handle_at(const DwgObjectReader& reader, std::int64_t offset) {
    auto record = dwg_read_object_record(reader, static_cast<std::uint64_t>(offset));
    if (!record) return std::nullopt;
    try {
        return dwg_read_record_handle_and_eed(record->streams, static_cast<std::int16_t>(record->type_code))
            .own_handle;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A handle whose record lies at the offset the object map gives another handle too.
struct DwgSharedOffset {
    // The place of the handle's entry among the catalogue's entries.
    std::size_t index = 0;
    // The handle under which the record there is read.
    Handle keeper = 0;
};

// Handles that the object map places at one offset overlap: one record lies there, and it is read
// once, under the handle it gives as its own (or, when it names none of them, the lowest). The
// others, ascending by place, are returned; `found` tells the entries that were located.
std::vector<DwgSharedOffset> shared_offsets(const DwgObjectReader& reader,
                                            const std::vector<DwgRecordCatalogEntry>& entries,
                                            const std::vector<bool>& found) {
    std::vector<DwgSharedOffset> shared;
    {
        // Most maps repeat no offset: the offsets alone, sorted, tell at the least cost.
        std::vector<std::int64_t> offsets;
        offsets.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (found[i]) offsets.push_back(entries[i].offset);
        std::sort(offsets.begin(), offsets.end());
        if (std::adjacent_find(offsets.begin(), offsets.end()) == offsets.end()) return shared;
    }
    std::vector<std::size_t> by_offset;
    by_offset.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (found[i]) by_offset.push_back(i);
    // Stable: the entries of one offset stay in handle order.
    std::stable_sort(by_offset.begin(), by_offset.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].offset < entries[b].offset; });
    for (std::size_t i = 0; i < by_offset.size();) {
        std::size_t j = i + 1;
        while (j < by_offset.size() && entries[by_offset[j]].offset == entries[by_offset[i]].offset)
            ++j;
        if (j - i > 1) {
            std::size_t keeper = by_offset[i];
            if (const std::optional<Handle> own = own_handle_at(reader, entries[keeper].offset))
                for (std::size_t k = i; k < j; ++k)
                    if (entries[by_offset[k]].handle == *own) {
                        keeper = by_offset[k];
                        break;
                    }
            for (std::size_t k = i; k < j; ++k)
                if (by_offset[k] != keeper) shared.push_back({by_offset[k], entries[keeper].handle});
        }
        i = j;
    }
    std::sort(shared.begin(), shared.end(),
              [](const DwgSharedOffset& a, const DwgSharedOffset& b) { return a.index < b.index; });
    return shared;
}

void build_catalogue(DwgBuildState& state, platform::WorkPool& pool) {
    DwgClassCodeMap codes;
    for (const auto& [number, code] : state.class_type_codes)
        codes.emplace(number, code);
    // The object map's entries, ascending by handle.
    const DwgObjectMap& map = state.reader->object_map.map();
    const std::size_t count = map.size();
    // Each entry of the map has its slot, filled on the pool with the record found; the slots of
    // the handles whose look-up fails are dropped after, in handle order.
    std::vector<DwgRecordCatalogEntry> entries(count);
    struct RangeLookups {
        // The sum of the sizes the found records state, saturating.
        std::uint64_t bytes = 0;
        // The failed look-ups, ascending by index.
        std::vector<std::pair<std::size_t, DwgCatalogLookup>> failed;
    };
    const std::vector<RangeLookups> ranges =
        pool.parallel_map_ranges(count, [&](std::size_t begin, std::size_t end) {
            RangeLookups out;
            for (std::size_t i = begin; i < end; ++i) {
                const auto& [handle, offset] = *(map.begin() + static_cast<std::ptrdiff_t>(i));
                DwgCatalogLookup lookup = dwg_catalog_entry_at(*state.reader, codes, handle, offset);
                if (const auto* found = std::get_if<DwgCatalogFound>(&lookup)) {
                    entries[i] =
                        DwgRecordCatalogEntry{found->handle, found->offset, found->raw_type, found->code};
                    const std::uint64_t size = record_size_at(*state.reader, found->offset);
                    // Eight bytes hold any type, data size and own handle.
                    if (size < 8)
                        entries[i].too_small =
                            dwg_record_too_small(*state.reader, static_cast<std::uint64_t>(found->offset));
                    out.bytes = add_saturating(out.bytes, size);
                } else {
                    out.failed.emplace_back(i, std::move(lookup));
                }
            }
            return out;
        });
    // Records that alias each other would let the section's bytes be copied many times over: the
    // sizes of the catalogued records never add up to more than the section. When all of them
    // together fit, no prefix can overflow and no record needs its own check.
    const std::uint64_t section_size = state.reader->section.size();
    std::uint64_t total_bytes = 0;
    bool any_failed = false;
    for (const RangeLookups& range : ranges) {
        total_bytes = add_saturating(total_bytes, range.bytes);
        any_failed = any_failed || !range.failed.empty();
    }
    std::vector<bool> found(count, true);
    for (const RangeLookups& range : ranges)
        for (const auto& failed : range.failed)
            found[failed.first] = false;
    // Handles that share one offset are told apart first; the record they share counts once.
    const std::vector<DwgSharedOffset> shared = shared_offsets(*state.reader, entries, found);
    for (const DwgSharedOffset& entry : shared)
        total_bytes -= std::min(total_bytes, record_size_at(*state.reader, entries[entry.index].offset));
    const bool overflowing = total_bytes > section_size;
    if (!any_failed && !overflowing && shared.empty()) {
        state.catalogue = std::move(entries);
        return;
    }
    const auto note_failed = [&](const DwgCatalogLookup& lookup) {
        state.catalogue_failures = add_saturating(state.catalogue_failures, 1);
        state.catalogue_failed.push_back(
            std::visit([](const auto& failed) { return failed.handle; }, lookup));
        if (const auto* negative = std::get_if<DwgCatalogNegativeOffset>(&lookup)) {
            dwg_note_record_failure(state, "record-catalog-failed",
                                    "Negative source offset " + std::to_string(negative->offset) +
                                        " for handle " + dwg_handle_text(negative->handle),
                                    std::nullopt, negative->handle, std::nullopt);
        } else if (const auto* unreadable = std::get_if<DwgCatalogTypeUnreadable>(&lookup)) {
            dwg_note_record_failure(
                state, "record-catalog-failed",
                "Could not read record type at handle " + dwg_handle_text(unreadable->handle),
                static_cast<std::uint64_t>(unreadable->offset), unreadable->handle, std::nullopt);
        } else if (const auto* missing = std::get_if<DwgCatalogNoOffset>(&lookup)) {
            dwg_note_record_failure(
                state, "record-catalog-failed",
                "Could not read record type at handle " + dwg_handle_text(missing->handle), std::nullopt,
                missing->handle, std::nullopt);
        }
    };
    std::uint64_t catalogued_bytes = 0;
    std::size_t kept = 0;
    auto range = ranges.begin();
    std::size_t next_failed = 0;
    auto next_shared = shared.begin();
    for (std::size_t i = 0; i < count; ++i) {
        while (range != ranges.end() && next_failed == range->failed.size()) {
            ++range;
            next_failed = 0;
        }
        if (range != ranges.end() && range->failed[next_failed].first == i) {
            note_failed(range->failed[next_failed].second);
            ++next_failed;
            continue;
        }
        const DwgRecordCatalogEntry entry = entries[i];
        if (next_shared != shared.end() && next_shared->index == i) {
            state.catalogue_failures = add_saturating(state.catalogue_failures, 1);
            state.catalogue_failed.push_back(entry.handle);
            dwg_note_record_failure(state, "record-catalog-failed",
                                    "Record at handle " + dwg_handle_text(entry.handle) +
                                        " overlaps other records: the object map gives it offset " +
                                        std::to_string(entry.offset) + ", as it does handle " +
                                        dwg_handle_text(next_shared->keeper) + ", whose record is read there",
                                    static_cast<std::uint64_t>(entry.offset), entry.handle, std::nullopt);
            ++next_shared;
            continue;
        }
        if (overflowing) {
            const std::uint64_t size = record_size_at(*state.reader, entry.offset);
            if (size > section_size - catalogued_bytes) {
                state.catalogue_failures = add_saturating(state.catalogue_failures, 1);
                state.catalogue_failed.push_back(entry.handle);
                dwg_note_record_failure(
                    state, "record-catalog-failed",
                    "Record at handle " + dwg_handle_text(entry.handle) + " overlaps other records",
                    static_cast<std::uint64_t>(entry.offset), entry.handle, std::nullopt);
                continue;
            }
            catalogued_bytes += size;
        }
        entries[kept++] = entry;
    }
    entries.resize(kept);
    state.catalogue = std::move(entries);
}

// Records whose stated size cannot hold their type: each is named (up to a limit), and kept
// as an unknown record of its type.
void report_too_small_records(DwgBuildState& state) {
    constexpr std::size_t NAMED = 16;
    std::size_t count = 0;
    const DwgRecordCatalogEntry* first_unnamed = nullptr;
    for (const DwgRecordCatalogEntry& entry : state.catalogue) {
        if (!entry.too_small) continue;
        if (++count > NAMED) {
            if (first_unnamed == nullptr) first_unnamed = &entry;
            continue;
        }
        dwg_note_record_failure(state, "record-too-small",
                                "Record at handle " + dwg_handle_text(entry.handle) + " states a size of " +
                                    std::to_string(record_size_at(*state.reader, entry.offset)) +
                                    " bytes, too small for its type " +
                                    std::to_string(static_cast<std::int16_t>(entry.type_code)) +
                                    ": it is kept undecoded, as an unknown record of that type",
                                static_cast<std::uint64_t>(entry.offset), entry.handle, entry.type_code);
    }
    if (first_unnamed != nullptr) {
        const std::size_t more = count - NAMED;
        dwg_note_record_failure(state, "record-too-small",
                                std::to_string(more) + " more record" + (more == 1 ? " states" : "s state") +
                                    " a size too small for its type, the first at handle " +
                                    dwg_handle_text(first_unnamed->handle) +
                                    ": kept undecoded, as unknown records of their types",
                                static_cast<std::uint64_t>(first_unnamed->offset), first_unnamed->handle,
                                first_unnamed->type_code);
    }
}

// ---- Dictionary pass ---------------------------------------------------------------------------

bool is_lightingunits(std::string_view name) {
    static constexpr std::string_view WANTED = "lightingunits";
    if (name.size() != WANTED.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != WANTED[i]) return false;
    }
    return true;
}

std::string_view trim_white(std::string_view text) {
    const auto white = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && white(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && white(text.back()))
        text.remove_suffix(1);
    return text;
}

bool dictionary_pass(const DwgBuildState& state, const std::vector<DwgRecordCatalogEntry>& records) {
    std::vector<std::pair<std::string, Handle>> entries;
    HandleMap<std::string> variables;
    for (const DwgRecordCatalogEntry& entry : records) {
        if (entry.type_code != DWG_TYPE_DICTIONARY && entry.type_code != DWG_TYPE_DICTIONARY_VAR) continue;
        auto record = dwg_read_object_record(*state.reader, static_cast<std::uint64_t>(entry.offset));
        if (!record) continue;
        try {
            dwg_run_fault_hook(DwgFaultPoint::DictionaryPass, entry.handle);
            DwgStreamSet& streams = record->streams;
            DwgObjectCommonData common =
                dwg_read_object_common(streams, static_cast<std::int16_t>(entry.type_code));
            if (entry.type_code == DWG_TYPE_DICTIONARY) {
                auto dictionary = decode_dictionary(streams, state.reader->family);
                if (!dictionary) continue;
                for (auto& item : dictionary->entries)
                    entries.push_back(std::move(item));
            } else {
                auto variable = decode_dictionary_var(streams);
                if (!variable) continue;
                variables[common.common.handle] = std::move(variable->value);
            }
        } catch (const std::exception&) {
            // The record is read again, and noted, by the record decoding.
        }
    }
    for (const auto& [name, handle] : entries) {
        if (!is_lightingunits(name) || variables.empty()) continue;
        const auto found = variables.find(handle);
        if (found != variables.end() && trim_white(found->second) == "2") return true;
    }
    return false;
}

// ---- Commit ------------------------------------------------------------------------------------

// Appends each owner's list of a chunk to the lists gathered so far, whole lists at a time.
template <class T>
void append_by_owner(HandleMap<std::vector<T>>& gathered, HandleMap<std::vector<T>>& chunk) {
    for (auto& [owner, list] : chunk) {
        auto [found, inserted] = gathered.try_emplace(owner, std::move(list));
        if (!inserted)
            found->second.insert(found->second.end(), std::make_move_iterator(list.begin()),
                                 std::make_move_iterator(list.end()));
    }
}

void commit_fragment(DwgBuildState& state, DwgDocumentFragment&& fragment) {
    Document& document = *state.document;
    state.pass2_decoded = add_saturating(state.pass2_decoded, fragment.entities.size());
    state.pass2_decoded = add_saturating(state.pass2_decoded, fragment.objects.size());
    for (auto& [handle, blocks] : fragment.object_xdata)
        document.object_xdata[handle] = std::move(blocks);
    for (auto& [handle, dictionary] : fragment.extension_dictionaries)
        document.extension_dictionaries[handle] = dictionary;
    for (auto& [handle, reactors] : fragment.object_reactors)
        document.object_reactors[handle] = std::move(reactors);
    for (const auto& [handle, scale] : fragment.context_data_scales)
        document.first_link_map.insert_or_assign(handle, scale);
    for (auto& [handle, parameter] : fragment.block_visibility_parameters)
        document.visibility_parameter_map.insert_or_assign(handle, std::move(parameter));
    for (const auto& [handle, block] : fragment.block_representations)
        document.second_link_map.insert_or_assign(handle, block);
    for (auto& [handle, field] : fragment.fields)
        document.field_map.insert_or_assign(handle, std::move(field));
    for (auto& [handle, definition] : fragment.linetype_definitions)
        document.linetype_definitions.insert_or_assign(handle, std::move(definition));
    for (auto& [handle, component] : fragment.linetype_components)
        document.linetype_components.insert_or_assign(handle, std::move(component));
    for (auto& [handle, handles] : fragment.view_representations)
        document.handle_list_map.insert_or_assign(handle, std::move(handles));
    std::vector<Handle>& owners = document.section_view_owners;
    for (const Handle owner : fragment.section_view_owners)
        if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
    if (!document.section_view_style) document.section_view_style = std::move(fragment.section_view_style);
    for (auto& [handle, object] : fragment.objects)
        document.objects.insert(handle, std::move(object));
    Handle next = std::max(document.header.handseed, document.next_handle);
    std::vector<Handle>& handles = fragment.entity_handles;
    if (handles.size() != fragment.entities.size()) {
        handles.clear();
        for (const EntityNode& node : fragment.entities)
            handles.push_back(entity_common_of(*node).handle);
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const Handle handle = handles[i];
        if (handle != 0) {
            if (handle != NO_HANDLE && handle + 1 > next) next = handle + 1;
        } else {
            entity_common(fragment.entities[i].make_mut()).handle = next;
            handles[i] = next;
            next = handle_add(next, 1);
        }
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
        document.entity_index[handles[i]] = document.entities.size();
        document.entities.push_back(std::move(fragment.entities[i]));
    }
    document.next_handle = next;
    document.header.handseed = std::max(document.header.handseed, next);
    append_by_owner(state.vertex_records_by_owner, fragment.vertex_records_by_owner);
    for (const auto& [owner, seqend] : fragment.seqends_by_owner)
        state.seqends_by_owner[owner] = seqend;
    for (auto& held : fragment.held_polylines)
        state.held_polylines.push_back(std::move(held));
    append_by_owner(state.attributes_by_owner, fragment.attributes_by_owner);
    for (auto& [insert, owned] : fragment.owned_by_insert)
        state.owned_by_insert.insert_or_assign(insert, std::move(owned));
    state.seqends_without_owner.insert(fragment.seqends_without_owner.begin(),
                                       fragment.seqends_without_owner.end());
    for (DwgRecordDiagnostic& diagnostic : fragment.diagnostics) {
        if (!diagnostic.kept) ++state.records_skipped;
        dwg_note_record_failure(state, diagnostic.code, std::move(diagnostic.message), diagnostic.offset,
                                diagnostic.handle, diagnostic.type_code);
    }
}

// How many of `records` are likely to become entities of the document: the entity records but the
// ATTRIB, SEQEND and VERTEX records, which their INSERT or POLYLINE takes.
std::size_t expected_entities(const DwgBuildState& state, const std::vector<DwgRecordCatalogEntry>& records) {
    std::size_t count = 0;
    for (const DwgRecordCatalogEntry& entry : records) {
        const DwgTypeCode code = entry.type_code;
        const bool taken = code == 2 || code == 6 || (code >= 10 && code <= 14);
        if (!taken && dwg_code_is_entity(code, state.entity_class_numbers)) ++count;
    }
    return count;
}

void decode_records(DwgBuildState& state, const std::vector<DwgRecordCatalogEntry>& records, bool lighting,
                    const DwgXDataNames& xdata, platform::WorkPool& pool,
                    const std::function<void(std::uint16_t)>& progress, bool perf) {
    Document& document = *state.document;
    const std::size_t n = records.size();
    // Sized for the entities alone: the index and the list stand as long as the document.
    const std::size_t entities = expected_entities(state, records);
    document.entities.reserve(document.entities.size() + entities);
    platform::prefault_pages(document.entities.data() + document.entities.size(),
                             (document.entities.capacity() - document.entities.size()) * sizeof(EntityNode));
    document.entity_index.reserve(document.entity_index.size() + entities);
    const platform::Stopwatch timer;
    double decode_ms = 0.0;
    double commit_ms = 0.0;
    DwgChunkContext context;
    context.reader = state.reader;
    context.version = document.version;
    context.model_space = document.header.model_space_block_handle;
    context.paper_space = document.header.paper_space_block_handle;
    context.names = &state.names;
    context.entity_class_numbers = &state.entity_class_numbers;
    context.class_names = &state.class_names;
    context.class_dxf_names = &state.class_dxf_names;
    context.xdata = &xdata;
    context.photometric_lighting = lighting;
    const std::size_t threads = std::max<std::size_t>(pool.thread_count(), 1);
    const std::size_t window = threads * DWG_WINDOW_RECORDS_PER_THREAD;
    std::uint64_t processed = 0;
    // The fragments of the window before, committed in catalogue order by one job of the next
    // window's decoding (which reads only the context, never what the commit changes), and after
    // the last window by the caller.
    std::vector<DwgDocumentFragment> decoded;
    const auto commit_decoded = [&] {
        const platform::Stopwatch commit_timer;
        for (DwgDocumentFragment& fragment : decoded)
            commit_fragment(state, std::move(fragment));
        dwg_release(decoded);
        commit_ms += commit_timer.elapsed_ms();
    };
    for (std::size_t start = 0; start < n; start += window) {
        const std::size_t length = std::min(window, n - start);
        const std::span<const DwgRecordCatalogEntry> run(records.data() + start, length);
        const platform::Stopwatch decode_timer;
        const std::size_t chunks = (length + DWG_CHUNK_RECORDS - 1) / DWG_CHUNK_RECORDS;
        std::vector<std::optional<DwgDocumentFragment>> slots(chunks);
        // Job 0 commits; job k > 0 decodes chunk k - 1.
        pool.parallel_for(chunks + 1, [&](std::size_t job) {
            if (job == 0) {
                commit_decoded();
                return;
            }
            const std::size_t begin = (job - 1) * DWG_CHUNK_RECORDS;
            DwgDocumentFragment& fragment = slots[job - 1].emplace(dwg_decode_record_chunk(
                context, run.subspan(begin, std::min(DWG_CHUNK_RECORDS, length - begin))));
            fragment.entity_handles.reserve(fragment.entities.size());
            for (const EntityNode& node : fragment.entities)
                fragment.entity_handles.push_back(entity_common_of(*node).handle);
            // The chunk's places are all taken: the rest of its run goes back now, not when the
            // fragment is dropped a window later.
            fragment.node_filler.end_run();
        });
        decode_ms += decode_timer.elapsed_ms();
        decoded.reserve(chunks);
        for (std::optional<DwgDocumentFragment>& slot : slots)
            decoded.push_back(std::move(*slot));
        processed = add_saturating(processed, length);
        report(progress, dwg_pass2_progress(processed, n));
    }
    commit_decoded();
    if (perf)
        platform::write_perf_line("[perf] dwg-build pass2=" + platform::format_ms(timer.elapsed_ms()) +
                                  "ms decode=" + platform::format_ms(decode_ms) +
                                  "ms commit=" + platform::format_ms(commit_ms) +
                                  "ms records=" + std::to_string(n) + " threads=" + std::to_string(threads));
}

// ---- Post pass ---------------------------------------------------------------------------------
//
// A writer may give the records that an entity keeps apart (a POLYLINE's VERTEX records, an
// INSERT's ATTRIBs, the SEQEND that closes them) an entity mode other than 0, so that they state no
// owner, while the entity names them through its handles: the join by owner leaves them over, and
// the join by name finds them.

Handle loose_record_handle(const Attribute& attribute) {
    return attribute.common.handle;
}

Handle loose_record_handle(const DwgVertexRecord& vertex) {
    return dwg_vertex_record_handle(vertex);
}

// The records the join by owner left over, by ascending handle (those of one handle by the owner
// they were filed under and their place in its list, so that the order never depends on the hash
// map's), with the places of those already joined skipped: each place is passed over at most a
// few times however many entities name overlapping runs.
template <class Record>
class LooseRecords {
public:
    explicit LooseRecords(HandleMap<std::vector<Record>>& by_owner) {
        for (auto& [owner, list] : by_owner)
            for (std::size_t i = 0; i < list.size(); ++i)
                loose_.push_back({loose_record_handle(list[i]), owner, i, &list[i]});
        std::sort(loose_.begin(), loose_.end(), [](const Loose& a, const Loose& b) {
            return std::tie(a.handle, a.owner, a.place) < std::tie(b.handle, b.owner, b.place);
        });
        next_.resize(loose_.size() + 1);
        for (std::size_t i = 0; i < next_.size(); ++i)
            next_[i] = i;
    }

    // Moves the records with handles from `first` to `last` that nothing has taken to `out`, in
    // handle order.
    void take(Handle first, Handle last, std::vector<Record>& out) {
        const auto from = std::lower_bound(loose_.begin(), loose_.end(), first,
                                           [](const Loose& a, Handle h) { return a.handle < h; });
        const auto to =
            std::upper_bound(from, loose_.end(), last, [](Handle h, const Loose& a) { return h < a.handle; });
        const auto end = static_cast<std::size_t>(std::distance(loose_.begin(), to));
        for (std::size_t i = untaken(static_cast<std::size_t>(std::distance(loose_.begin(), from))); i < end;
             i = untaken(i + 1)) {
            out.push_back(std::move(*loose_[i].record));
            next_[i] = i + 1;
        }
    }

    // Moves the records `owned` names to `out`, in the order it names them: a run from its first to
    // its last handle, or each handle it lists.
    void take_named(const DwgOwnedHandles& owned, std::vector<Record>& out) {
        const std::vector<Handle>& handles = owned.members;
        if (owned.run && handles.size() == 2 && handles[0] != 0 && handles[0] <= handles[1]) {
            take(handles[0], handles[1], out);
            return;
        }
        for (const Handle handle : handles)
            if (handle != 0) take(handle, handle, out);
    }

    // The records filed under no owner that nothing took: their number and the first handle.
    std::pair<std::size_t, Handle> ownerless_left() const {
        std::size_t count = 0;
        Handle first = 0;
        for (std::size_t i = 0; i < loose_.size(); ++i) {
            if (next_[i] != i || loose_[i].owner != 0) continue;
            if (count++ == 0) first = loose_[i].handle;
        }
        return {count, first};
    }

private:
    // A record left over: its handle, the owner it was filed under, its place in that owner's list.
    struct Loose {
        Handle handle = 0;
        Handle owner = 0;
        std::size_t place = 0;
        Record* record = nullptr;
    };

    // The first place at or after `i` not taken yet (the size when none is).
    std::size_t untaken(std::size_t i) {
        while (next_[i] != i) {
            next_[i] = next_[next_[i]];
            i = next_[i];
        }
        return i;
    }

    std::vector<Loose> loose_;
    std::vector<std::size_t> next_;
};

// What one notice says of the records of a kind that were left over.
struct LooseRecordNotice {
    std::string_view code;
    std::string_view record;   // the record's type name
    std::string_view article;  // "A" or "An", before the type name
    std::string_view holder;   // what would have named them
    std::optional<DwgTypeCode> type_code;
};

// Tells the records of `loose` that name no owner and that nothing named, with one notice.
template <class Record>
void tell_ownerless_records(DwgBuildState& state, const LooseRecords<Record>& loose,
                            const LooseRecordNotice& notice) {
    const auto [count, first] = loose.ownerless_left();
    if (count == 0) return;
    std::string message;
    if (count == 1) {
        message.append(notice.article).append(" ").append(notice.record);
        message.append(" record names no owner and no ").append(notice.holder);
        message.append(" names it; it is not drawn (handle ");
    } else {
        message.append(std::to_string(count)).append(" ").append(notice.record);
        message.append(" records name no owner and no ").append(notice.holder);
        message.append(" names them; they are not drawn (the first at handle ");
    }
    message += dwg_handle_text(first) + ")";
    dwg_note_record_failure(state, notice.code, std::move(message), std::nullopt, first, notice.type_code);
}

// Whether the SEQEND `named` names no owner and no other entity took it; it is taken. Each SEQEND
// without an owner closes the lists of one entity.
bool take_ownerless_seqend(DwgBuildState& state, Handle named) {
    return named != 0 && state.seqends_without_owner.erase(named) != 0;
}

// The VERTEX records are of several types (10 to 14): the notice names none.
constexpr LooseRecordNotice VERTICES_WITHOUT_POLYLINE{"vertices-without-polyline", "VERTEX", "A", "polyline",
                                                      std::nullopt};

// A VERTEX record that a POLYLINE names belongs to it, whatever owner its entity mode gave it (the
// 2D form keeps none).
void own_named_vertex(DwgVertexRecord& record, Handle polyline) {
    if (auto* vertex = std::get_if<DwgVertexRecord::Vertex3D>(&record.form)) {
        vertex->common.owner = polyline;
    } else if (auto* face = std::get_if<DwgVertexRecord::Face>(&record.form)) {
        face->common.owner = polyline;
    }
}

// The POLYLINE headers with their vertices joined, added after every other entity in commit order:
// first the vertices filed under a header, then those left over that it names, whatever owner
// their records state. The vertices that no header names and that name no owner are told.
void add_held_polylines(DwgBuildState& state) {
    Document& document = *state.document;
    std::vector<DwgHeldPolyline>& held = state.held_polylines;
    std::vector<std::vector<DwgVertexRecord>> vertices(held.size());
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (auto found = state.vertex_records_by_owner.find(held[i].handle);
            found != state.vertex_records_by_owner.end()) {
            vertices[i] = std::move(found->second);
            state.vertex_records_by_owner.erase(found);
        }
    }
    if (!state.vertex_records_by_owner.empty()) {
        LooseRecords<DwgVertexRecord> loose(state.vertex_records_by_owner);
        for (std::size_t i = 0; i < held.size(); ++i) {
            const std::size_t filed = vertices[i].size();
            loose.take_named(held[i].owned, vertices[i]);
            for (std::size_t k = filed; k < vertices[i].size(); ++k)
                own_named_vertex(vertices[i][k], held[i].handle);
        }
        tell_ownerless_records(state, loose, VERTICES_WITHOUT_POLYLINE);
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        const Handle handle = held[i].handle;
        Entity& polyline = held[i].polyline;
        if (!vertices[i].empty()) dwg_join_polyline_vertices(polyline, std::move(vertices[i]));
        auto* mesh = std::get_if<PolyfaceMesh>(&polyline.as_variant());
        if (mesh && !state.seqends_by_owner.empty())
            if (const auto link = state.seqends_by_owner.find(handle); link != state.seqends_by_owner.end())
                mesh->seqend_handle = link->second;
        // The SEQEND it names closes its lists unless one names it as owner; a polyface mesh keeps
        // the link.
        const Handle named_seqend = held[i].owned.seqend;
        if (!mesh) {
            (void)take_ownerless_seqend(state, named_seqend);
        } else if (!mesh->seqend_handle && take_ownerless_seqend(state, named_seqend)) {
            mesh->seqend_handle = named_seqend;
        }
        Handle own = handle;
        if (own != 0) {
            if (own != NO_HANDLE && own >= document.next_handle) {
                document.next_handle = own + 1;
                document.header.handseed = own + 1;
            }
        } else {
            own = std::max(document.header.handseed, document.next_handle);
            entity_common(polyline).handle = own;
            document.next_handle = handle_add(own, 1);
            document.header.handseed = document.next_handle;
        }
        document.entity_index[own] = document.entities.size();
        new_entity_node(document.entities, std::move(polyline));
        state.pass2_decoded = add_saturating(state.pass2_decoded, 1);
    }
    state.held_polylines.clear();
    state.vertex_records_by_owner.clear();
}

constexpr LooseRecordNotice ATTRIBUTES_WITHOUT_REFERENCE{"attributes-without-reference", "ATTRIB", "An",
                                                         "block reference", 2};

// After the attributes filed under their INSERT are joined: the attributes left over that an
// INSERT names are joined to it, with the SEQEND it names, whatever owner their records state;
// those that no INSERT names and that name no owner are told with one notice.
void join_named_attributes(DwgBuildState& state) {
    if (state.attributes_by_owner.empty()) return;
    LooseRecords<Attribute> loose(state.attributes_by_owner);
    for (EntityNode& node : state.document->entities) {
        if (state.owned_by_insert.empty()) break;
        if (node->kind() != EntityKind::Insert) continue;
        const auto found = state.owned_by_insert.find(entity_common_of(*node).handle);
        if (found == state.owned_by_insert.end()) continue;
        const DwgOwnedHandles& owned = found->second;
        std::vector<Attribute> named;
        loose.take_named(owned, named);
        const bool seqend =
            !std::get<Insert>(*node).seqend_handle && take_ownerless_seqend(state, owned.seqend);
        if (!named.empty() || seqend) {
            Insert& insert = std::get<Insert>(node.make_mut().as_variant());
            // The owner the entity mode gave them (model or paper space) is not where they stand:
            // they belong to the reference that names them.
            for (Attribute& attribute : named)
                attribute.common.owner = insert.common.handle;
            insert.attributes.insert(insert.attributes.end(), std::make_move_iterator(named.begin()),
                                     std::make_move_iterator(named.end()));
            if (seqend) insert.seqend_handle = owned.seqend;
        }
        // A handle that two INSERT records carry joins once, to the first.
        state.owned_by_insert.erase(found);
    }
    tell_ownerless_records(state, loose, ATTRIBUTES_WITHOUT_REFERENCE);
}

// The attribute lists and SEQEND links of the INSERT entities. Lists filed under a handle that is
// no INSERT are dropped with the build state.
void join_insert_attributes(DwgBuildState& state) {
    if (state.attributes_by_owner.empty()) return;
    for (EntityNode& node : state.document->entities) {
        if (node->kind() != EntityKind::Insert) continue;
        const Handle handle = entity_common_of(*node).handle;
        const auto list = state.attributes_by_owner.find(handle);
        const auto link = state.seqends_by_owner.find(handle);
        if (list == state.attributes_by_owner.end() && link == state.seqends_by_owner.end()) continue;
        auto& insert = std::get<Insert>(node.make_mut().as_variant());
        if (list != state.attributes_by_owner.end()) {
            insert.attributes = std::move(list->second);
            state.attributes_by_owner.erase(list);
        }
        if (link != state.seqends_by_owner.end()) insert.seqend_handle = link->second;
    }
    join_named_attributes(state);
    state.attributes_by_owner.clear();
}

// MLINE style names from the decoded MLINESTYLE objects.
void name_mline_styles(Document& document) {
    HandleMap<std::string> names;
    for (const auto& [handle, object] : document.objects)
        if (const auto* style = std::get_if<MLineStyle>(&object)) names.emplace(handle, style->name);
    if (names.empty()) return;
    for (EntityNode& node : document.entities) {
        const auto* mline = std::get_if<MLine>(node.get());
        if (!mline || !mline->style_handle) continue;
        const auto found = names.find(*mline->style_handle);
        if (found == names.end()) continue;
        std::get<MLine>(node.make_mut()).style_name = found->second;
    }
}

// Each IMAGE without a path of its own takes its definition's path.
void copy_image_paths(Document& document) {
    HandleMap<std::string> paths;
    for (const auto& [handle, object] : document.objects)
        if (const auto* definition = std::get_if<ImageDefinition>(&object);
            definition && !definition->file_path.empty())
            paths.emplace(handle, definition->file_path);
    if (paths.empty()) return;
    for (EntityNode& node : document.entities) {
        const auto* image = std::get_if<RasterImage>(node.get());
        if (!image || !image->file_path.empty() || !image->image_definition) continue;
        const auto found = paths.find(*image->image_definition);
        if (found == paths.end()) continue;
        std::get<RasterImage>(node.make_mut()).file_path = found->second;
    }
}

void post_pass(DwgBuildState& state) {
    add_held_polylines(state);
    join_insert_attributes(state);
    state.seqends_by_owner.clear();
    dwg_release(state.owned_by_insert);
    dwg_release(state.seqends_without_owner);
    Document& document = *state.document;
    name_mline_styles(document);
    // GROUP names from the dictionaries that list them, dictionaries by ascending handle.
    std::vector<Handle> dictionaries;
    for (const auto& [handle, object] : document.objects)
        if (std::holds_alternative<Dictionary>(object)) dictionaries.push_back(handle);
    std::sort(dictionaries.begin(), dictionaries.end());
    HandleMap<std::string> names;
    for (Handle handle : dictionaries)
        collect_group_names(document.objects, names,
                            std::get<Dictionary>(*document.objects.find(handle)).entries);
    for (auto& [handle, name] : names)
        if (DocObject* object = document.objects.find_mut(handle))
            if (auto* group = std::get_if<Group>(object)) group->name = std::move(name);
    name_xrecords_from_dictionaries(document);
    link_advanced_materials(document);
    copy_image_paths(document);
}

// ---- Ownership ---------------------------------------------------------------------------------

// An ATTRIB or VERTEX record kept unknown: it belongs to its INSERT or POLYLINE, not to a block.
bool dwg_is_sub_entity_record(const Entity& entity) {
    const auto* unknown = std::get_if<UnknownEntity>(&entity.as_variant());
    if (!unknown) return false;
    const std::uint16_t code = unknown->dwg_type_code;
    return code == 2 || (code >= 10 && code <= 14);
}

// Where the ownership pass puts an entity, worked out for each entity on its own.
struct OwnerChoice {
    Handle handle = 0;
    Handle owner = 0;
    // The entity is one a block lists (not a block marker, attribute or sub-entity record).
    bool considered = false;
    // `owner` differs from the entity's.
    bool moves = false;
    // `owner` is one of the block records.
    bool in_block = false;
    // The entity index names this entity under its handle.
    bool indexed_here = false;
};

void build_owner_handle_sets(Document& document, std::vector<DwgBlockListing>* listings,
                             const HandleMap<std::size_t>* offsets, platform::WorkPool& pool) {
    // The listing of each entity's handle, by the place the entity index names it at; then the
    // listings are filed in the document, a later listing of one block replacing an earlier one.
    std::vector<std::uint32_t> listing_at;
    if (listings) {
        listing_at = dwg_listing_by_place(document.entity_index, document.entities.size(), *listings, pool);
        for (DwgBlockListing& listing : *listings)
            document.block_entity_lists[listing.block] = std::move(listing.entities);
    }
    HandleSet blocks;
    for (const auto& entry : document.block_records)
        blocks.insert(entry.record.handle);
    const Handle model = document.header.model_space_block_handle;
    const Handle paper = document.header.paper_space_block_handle;
    const bool has_model = blocks.count(model) != 0;
    const bool has_paper = blocks.count(paper) != 0;
    // The choices are made on the pool: they only read the document. The entities change after.
    std::vector<EntityNode>& entities = document.entities;
    std::vector<OwnerChoice> choices(entities.size());
    const std::vector<std::size_t> strays = pool.parallel_map_ranges(entities.size(), [&](std::size_t begin,
                                                                                          std::size_t end) {
        std::size_t stray = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const Entity& entity = *entities[i];
            const EntityKind kind = entity.kind();
            if (kind == EntityKind::Block || kind == EntityKind::BlockEnd || kind == EntityKind::Attribute)
                continue;
            if (dwg_is_sub_entity_record(entity)) continue;
            const EntityCommon& common = entity_common_of(entity);
            Handle candidate = common.owner;
            const auto indexed = document.entity_index.find(common.handle);
            const bool indexed_here = indexed != document.entity_index.end() && indexed->second == i;
            if (indexed != document.entity_index.end() && indexed->second < listing_at.size())
                if (const std::uint32_t listing = listing_at[indexed->second]; listing != 0)
                    candidate = (*listings)[listing - 1].block;
            if (candidate == 0) candidate = (common.space && *common.space == 1 && has_paper) ? paper : model;
            if (blocks.count(candidate) == 0 && has_model) candidate = model;
            OwnerChoice& choice = choices[i];
            choice.handle = common.handle;
            choice.owner = candidate;
            choice.considered = true;
            choice.moves = candidate != common.owner;
            choice.in_block = blocks.count(candidate) != 0;
            if (!choice.in_block) continue;
            choice.indexed_here = indexed_here;
            if (!choice.indexed_here) ++stray;
        }
        return stray;
    });
    // When the index names every listed entity under its own handle, no two of them share one;
    // otherwise a set finds the repeats.
    const bool distinct = std::all_of(strays.begin(), strays.end(), [](std::size_t n) { return n == 0; });
    // Each owner's entities, in entity order. Runs of one owner are the rule, so the list of the
    // last owner is kept at hand.
    HandleMap<std::size_t> group_of;
    std::vector<std::vector<Handle>> groups;
    std::vector<Handle>* group = nullptr;
    Handle group_owner = 0;
    HandleSet listed;
    if (!distinct) listed.reserve(entities.size());
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const OwnerChoice& choice = choices[i];
        if (!choice.considered) continue;
        if (choice.moves) entity_common(entities[i].make_mut()).owner = choice.owner;
        // Two entities of one handle: the handle is listed once.
        if (!choice.in_block || !(distinct || listed.insert(choice.handle).second)) continue;
        if (!group || choice.owner != group_owner) {
            const auto [at, fresh] = group_of.try_emplace(choice.owner, groups.size());
            if (fresh) groups.emplace_back();
            group = &groups[at->second];
            group_owner = choice.owner;
        }
        group->push_back(choice.handle);
    }
    for (std::size_t i = 0; i < document.block_records.size(); ++i) {
        BlockRecord& record = document.block_records.at_mut_same_handle(i);
        std::vector<Handle> list;
        if (const auto found = group_of.find(record.handle); found != group_of.end())
            list = std::move(groups[found->second]);
        const auto listed = document.block_entity_lists.find(record.handle);
        if (listed != document.block_entity_lists.end() && !listed->second.empty()) {
            dwg_order_handles_by_listing(list, listed->second);
        } else if (offsets) {
            dwg_order_handles_by_key(list, *offsets);
        }
        record.entity_handles = std::move(list);
    }
}

// ---- Default dictionaries ----------------------------------------------------------------------

bool equals_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The name an orphaned dictionary gets in a new root, by what it holds.
std::string orphan_dictionary_name(const Document& document, const Dictionary& dictionary) {
    struct Rule {
        std::size_t kind;
        const char* name;
    };
    static constexpr Rule RULES[] = {
        {variant_index_v<Layout>, "ACAD_LAYOUT"},
        {variant_index_v<MLineStyle>, "ACAD_MLINESTYLE"},
        {variant_index_v<PlotSettings>, "ACAD_PLOTSETTINGS"},
        {variant_index_v<MLeaderStyle>, "ACAD_MLEADERSTYLE"},
        {variant_index_v<TableStyle>, "ACAD_TABLESTYLE"},
        {variant_index_v<Scale>, "ACAD_SCALELIST"},
        {variant_index_v<VisualStyle>, "ACAD_VISUALSTYLE"},
        {variant_index_v<Material>, "ACAD_MATERIAL"},
        {variant_index_v<DbColor>, "ACAD_COLOR"},
        {variant_index_v<Group>, "ACAD_GROUP"},
    };
    for (const Rule& rule : RULES)
        for (const auto& [name, handle] : dictionary.entries)
            if (const DocObject* object = document.objects.find(handle);
                object && object->index() == rule.kind)
                return rule.name;
    for (const auto& [name, handle] : dictionary.entries)
        if (equals_ascii_case(name, "AcDsRecords") || equals_ascii_case(name, "AcDsSchemas"))
            return "ACAD_ACDSRECORDS";
    for (const auto& [name, handle] : dictionary.entries)
        if (equals_ascii_case(name, "CANNOSCALE")) return "AcDbVariableDictionary";
    return "RECOVERED_" + dwg_handle_text(dictionary.common.handle).substr(2);
}

void default_dictionaries(DwgBuildState& state, platform::WorkPool& pool) {
    Document& document = *state.document;
    HeaderVariables& header = document.header;
    const Handle seed = state.handle_count == 0 ? 1 : handle_add(state.last_handle, 1);
    if (header.handseed < seed) header.handseed = seed;
    // Block-begin and block-end handles that collide with other records get fresh handles. Only
    // those handles, and handles from the seed up (where fresh ones are taken), are ever asked
    // about: the other records' handles are gathered only when they are among them.
    const Handle first_fresh = std::max<Handle>(header.handseed, 1);
    HandleSet asked;
    for (const auto& entry : document.block_records) {
        asked.insert(entry.record.block_entity_handle);
        asked.insert(entry.record.end_block_entity_handle);
    }
    const auto wanted = [&](Handle h) { return h >= first_fresh || asked.contains(h); };
    HandleSet used;
    const auto note = [&](Handle h) {
        if (wanted(h)) used.insert(h);
    };
    for (const auto& [handle, object] : document.objects)
        note(handle);
    const std::vector<EntityNode>& entities = document.entities;
    const std::vector<std::vector<Handle>> entity_hits =
        pool.parallel_map_ranges(entities.size(), [&](std::size_t begin, std::size_t end) {
            std::vector<Handle> hits;
            for (std::size_t i = begin; i < end; ++i) {
                const Entity& entity = *entities[i];
                if (entity.kind() == EntityKind::Block || entity.kind() == EntityKind::BlockEnd) continue;
                const Handle h = entity_common_of(entity).handle;
                if (wanted(h)) hits.push_back(h);
            }
            return hits;
        });
    for (const std::vector<Handle>& hits : entity_hits)
        used.insert(hits.begin(), hits.end());
    for (const Handle h :
         {document.block_records.handle, document.layers.handle, document.text_styles.handle,
          document.linetypes.handle, document.views.handle, document.ucs.handle, document.viewports.handle,
          document.app_ids.handle, document.dim_styles.handle, document.viewport_entity_headers.handle})
        note(h);
    const auto add_records = [&](const auto& table) {
        for (const auto& entry : table)
            note(entry.record.handle);
    };
    add_records(document.block_records);
    add_records(document.layers);
    add_records(document.text_styles);
    add_records(document.linetypes);
    add_records(document.views);
    add_records(document.ucs);
    add_records(document.viewports);
    add_records(document.app_ids);
    add_records(document.dim_styles);
    add_records(document.viewport_entity_headers);
    Handle counter = first_fresh;
    // Each step of the search passes a used handle, and it stops where the handles end: a
    // damaged map whose handles reach the top leaves no fresh one to take.
    const auto fresh = [&]() -> Handle {
        Handle v = counter;
        while (v != NO_HANDLE && used.count(v) != 0)
            v = handle_add(v, 1);
        return used.count(v) != 0 ? 0 : v;
    };
    bool exhausted = false;
    for (std::size_t i = 0; i < document.block_records.size(); ++i) {
        BlockRecord& record = document.block_records.at_mut_same_handle(i);
        for (Handle* h : {&record.block_entity_handle, &record.end_block_entity_handle}) {
            if (*h == 0 || used.count(*h) != 0) {
                const Handle v = exhausted ? 0 : fresh();
                if (v == 0) {
                    exhausted = true;
                    continue;
                }
                *h = v;
                used.insert(v);
                counter = handle_add(v, 1);
            } else {
                used.insert(*h);
            }
        }
    }
    if (exhausted)
        dwg_note_record_failure(state, "handles-exhausted",
                                "No fresh handle is left above " + dwg_handle_text(first_fresh) +
                                    ": block begin and end records whose handles collide keep them",
                                std::nullopt, 0, std::nullopt);
    header.handseed = std::max(header.handseed, counter);

    // The named-object dictionary: the header's, else the largest unowned dictionary.
    const Handle root = header.named_objects_dictionary_handle;
    if (const DocObject* object = document.objects.find(root);
        object && std::holds_alternative<Dictionary>(*object))
        return;
    Handle best = 0;
    std::size_t best_count = 0;
    for (const auto& [handle, object] : document.objects) {
        const auto* dictionary = std::get_if<Dictionary>(&object);
        if (!dictionary || dictionary->common.owner != 0) continue;
        if (best == 0 || dictionary->entries.size() > best_count ||
            (dictionary->entries.size() == best_count && handle > best)) {
            best = handle;
            best_count = dictionary->entries.size();
        }
    }
    if (best != 0) {
        header.named_objects_dictionary_handle = best;
        return;
    }
    // A new root dictionary: the header's dictionaries, then the dictionaries that still name the
    // lost root among their reactors.
    const auto is_dictionary = [&](Handle h) {
        const DocObject* object = document.objects.find(h);
        return object && std::holds_alternative<Dictionary>(*object);
    };
    std::vector<Handle> reactor_keys;
    for (const auto& [handle, reactors] : document.object_reactors)
        reactor_keys.push_back(handle);
    std::sort(reactor_keys.begin(), reactor_keys.end());
    Handle lost_root = 0;
    {
        HandleMap<std::uint64_t> counts;
        std::vector<Handle> order;
        for (Handle key : reactor_keys) {
            const DocObject* object = document.objects.find(key);
            if (!object || !(std::holds_alternative<Dictionary>(*object) ||
                             std::holds_alternative<DictionaryWithDefault>(*object)))
                continue;
            for (Handle reactor : document.object_reactors[key]) {
                if (is_dictionary(reactor)) continue;
                if (counts[reactor]++ == 0) order.push_back(reactor);
            }
        }
        std::uint64_t best_count = 0;
        for (Handle h : order)
            if (counts[h] >= best_count) {
                best_count = counts[h];
                lost_root = h;
            }
        if (lost_root == 0) lost_root = header.named_objects_dictionary_handle;
    }
    const Handle r = take_handles(document, 1);
    Dictionary dictionary;
    dictionary.common.handle = r;
    dictionary.cloning = 1;
    const auto replace_lost_root = [&](Handle key) {
        const auto found = document.object_reactors.find(key);
        if (found == document.object_reactors.end()) return;
        for (Handle& reactor : found->second)
            if (reactor == lost_root) reactor = r;
    };
    const std::pair<const char*, Handle> rows[] = {
        {"ACAD_GROUP", header.group_dictionary_handle},
        {"ACAD_MLINESTYLE", header.mline_style_dictionary_handle},
        {"ACAD_LAYOUT", header.layout_dictionary_handle},
        {"ACAD_PLOTSETTINGS", header.plot_settings_dictionary_handle},
        {"ACAD_PLOTSTYLENAME", header.plot_style_name_dictionary_handle},
        {"ACAD_MATERIAL", header.material_dictionary_handle},
        {"ACAD_COLOR", header.color_dictionary_handle},
        {"ACAD_VISUALSTYLE", header.visual_style_dictionary_handle},
    };
    // The root's names, lower-cased, so that each orphan's name is checked once.
    std::unordered_set<std::string> taken;
    const auto lowered = [](std::string_view name) {
        std::string out(name);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    for (const auto& [name, handle] : rows) {
        DocObject* object = document.objects.find_mut(handle);
        if (!object || !(std::holds_alternative<Dictionary>(*object) ||
                         std::holds_alternative<DictionaryWithDefault>(*object)))
            continue;
        dictionary.entries.emplace_back(name, handle);
        taken.insert(lowered(name));
        set_object_owner(*object, r);
        replace_lost_root(handle);
    }
    for (Handle orphan : reactor_keys) {
        const auto& reactors = document.object_reactors[orphan];
        if (std::find(reactors.begin(), reactors.end(), lost_root) == reactors.end()) continue;
        DocObject* object = document.objects.find_mut(orphan);
        if (!object || !std::holds_alternative<Dictionary>(*object)) continue;
        std::string name = orphan_dictionary_name(document, std::get<Dictionary>(*object));
        if (taken.count(lowered(name)) != 0) name = "RECOVERED_" + dwg_handle_text(orphan).substr(2);
        taken.insert(lowered(name));
        dictionary.entries.emplace_back(std::move(name), orphan);
        object = document.objects.find_mut(orphan);
        if (object_owner(*object) == 0 || object_owner(*object) == lost_root) set_object_owner(*object, r);
        replace_lost_root(orphan);
    }
    document.objects.insert(r, DocObject(std::move(dictionary)));
    header.named_objects_dictionary_handle = r;
}

// ---- Repair pass -------------------------------------------------------------------------------

// Table records that carry a handle the file gives to some other record get fresh handles, and
// the header's references follow them.
void repair_foreign_handles(DwgBuildState& state) {
    Document& document = *state.document;
    HeaderVariables& header = document.header;
    // The catalogue held every handle of the object map but those it failed on.
    const auto catalogued = [&](Handle h) {
        return state.reader->object_map.contains(h) &&
               !std::binary_search(state.catalogue_failed.begin(), state.catalogue_failed.end(), h);
    };
    const auto keys_of = [](const HandleMap<std::string>& names) {
        HandleSet set;
        for (const auto& [handle, name] : names)
            set.insert(handle);
        return set;
    };
    const auto repair = [&](auto& table, const HandleSet& decoded,
                            std::initializer_list<Handle HeaderVariables::*> refs) {
        // Collided handle to the positions of the records that carry it, in table order.
        std::vector<std::pair<Handle, std::vector<std::size_t>>> collided;
        HandleMap<std::size_t> slot;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const Handle h = table.at(i).handle;
            if (h == 0 || !catalogued(h) || decoded.count(h) != 0) continue;
            const auto [it, fresh] = slot.emplace(h, collided.size());
            if (fresh) collided.emplace_back(h, std::vector<std::size_t>{});
            collided[it->second].second.push_back(i);
        }
        for (const auto& [h, positions] : collided) {
            const Handle n = take_handles(document, 1);
            for (std::size_t i : positions)
                table.at_mut(i).handle = n;
            for (Handle HeaderVariables::*ref : refs)
                if (header.*ref == h) header.*ref = n;
        }
    };
    repair(document.layers, keys_of(state.names.layer_names), {&HeaderVariables::current_layer_handle});
    repair(document.linetypes, keys_of(state.names.linetype_names),
           {&HeaderVariables::current_linetype_handle, &HeaderVariables::bylayer_linetype_handle,
            &HeaderVariables::byblock_linetype_handle, &HeaderVariables::continuous_linetype_handle,
            &HeaderVariables::dim_linetype_handle, &HeaderVariables::dim_ext1_linetype_handle,
            &HeaderVariables::dim_ext2_linetype_handle});
    repair(document.text_styles, keys_of(state.names.text_style_names),
           {&HeaderVariables::current_text_style_handle, &HeaderVariables::dim_text_style_handle});
    repair(document.dim_styles, keys_of(state.names.dim_style_names),
           {&HeaderVariables::current_dim_style_handle});
    repair(document.views, state.view_handles, {});
    repair(document.ucs, state.ucs_handles, {});
    repair(document.viewports, state.vport_handles, {});
    repair(document.app_ids, state.appid_handles, {});
}

// The space block records the header names but the file lacks are made, under their handle when
// nothing else uses it.
void repair_space_blocks(Document& document, platform::WorkPool& pool) {
    bool made = false;
    HeaderVariables& header = document.header;
    for (const auto& [field, name] :
         {std::pair{&HeaderVariables::model_space_block_handle, "*Model_Space"},
          std::pair{&HeaderVariables::paper_space_block_handle, "*Paper_Space"}}) {
        const Handle h = header.*field;
        if (h == 0 || document.block_records.first_position_with_handle(h)) continue;
        const bool in_use =
            document.objects.contains(h) || h == document.layers.handle || h == document.linetypes.handle ||
            h == document.text_styles.handle || h == document.dim_styles.handle ||
            document.layers.first_position_with_handle(h) || entity_by_handle(document, h) != nullptr;
        Handle g = h;
        if (in_use) {
            g = take_handles(document, 1);
            header.*field = g;
            for (auto& [handle, object] : document.objects.all_mut())
                if (auto* layout = std::get_if<Layout>(&object);
                    layout && layout->settings->block_record_handle == h)
                    layout->settings->block_record_handle = g;
            for (EntityNode& node : entities_mut(document))
                if (entity_common_of(*node).owner == h) entity_common(node.make_mut()).owner = g;
        }
        BlockRecord record;
        record.name = name;
        record.handle = g;
        const Handle b = take_handles(document, 2);
        record.block_entity_handle = b;
        record.end_block_entity_handle = b + 1;
        for (const auto& [handle, object] : document.objects)
            if (const auto* layout = std::get_if<Layout>(&object);
                layout && layout->settings->block_record_handle == g)
                record.layout_handle = std::max(record.layout_handle, handle);
        if (!insert_block_record(document.block_records, std::move(record))) made = true;
    }
    if (made) build_owner_handle_sets(document, nullptr, nullptr, pool);
}

// The annotation scale the drawing's CANNOSCALE variable names.
void repair_annotation_scale(Document& document) {
    std::vector<Handle> dictionaries;
    for (const auto& [handle, object] : document.objects)
        if (std::holds_alternative<Dictionary>(object)) dictionaries.push_back(handle);
    std::sort(dictionaries.begin(), dictionaries.end());
    for (Handle handle : dictionaries) {
        const auto& entries = std::get<Dictionary>(*document.objects.find(handle)).entries;
        const auto entry = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
            return equals_ascii_case(e.first, "CANNOSCALE");
        });
        if (entry == entries.end()) continue;
        const DocObject* object = document.objects.find(entry->second);
        const auto* variable = object ? std::get_if<DictionaryVariable>(object) : nullptr;
        if (!variable || trim_white(variable->value).empty()) return;
        document.header.cannoscale = variable->value;
        std::vector<Handle> scales;
        for (const auto& [h, o] : document.objects)
            if (std::holds_alternative<Scale>(o)) scales.push_back(h);
        std::sort(scales.begin(), scales.end());
        for (Handle h : scales) {
            const Scale& scale = std::get<Scale>(*document.objects.find(h));
            if (!equals_ascii_case(scale.name, variable->value) || scale.drawing_units == 0.0) continue;
            document.header.cannoscalevalue = scale.paper_units / scale.drawing_units;
            return;
        }
        return;
    }
}

}  // namespace

std::string dwg_name_by_handle(const HandleMap<std::string>& names, Handle handle,
                               std::string_view fallback) {
    const auto found = names.find(handle);
    return found == names.end() ? std::string(fallback) : found->second;
}

std::string dwg_block_name_by_handle(const DwgNameIndex* names, Handle handle) {
    std::string fallback = "*U" + std::to_string(handle);
    return names ? dwg_name_by_handle(names->block_names, handle, fallback) : fallback;
}

std::string dwg_text_style_name_by_handle(const DwgNameIndex* names, Handle handle) {
    return names ? dwg_name_by_handle(names->text_style_names, handle, "Standard") : "Standard";
}

std::string dwg_dim_style_name_by_handle(const DwgNameIndex* names, Handle handle) {
    return names ? dwg_name_by_handle(names->dim_style_names, handle, "Standard") : "Standard";
}

void dwg_order_handles_by_key(std::vector<Handle>& handles, const HandleMap<std::size_t>& keys) {
    // Lists usually come in order already.
    const auto by_position = [&](Handle a, Handle b) { return compare_by_handle_position(keys, a, b); };
    if (std::is_sorted(handles.begin(), handles.end(), by_position)) return;
    // The same stable order with each position looked up once: a sort that looked both up at every
    // comparison took 30 times as long over a shuffled list of a million handles.
    std::vector<std::pair<std::uint64_t, Handle>> keyed;
    keyed.reserve(handles.size());
    for (const Handle h : handles)
        keyed.emplace_back(handle_position(keys, h), h);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        handles[i] = keyed[i].second;
}

void dwg_order_handles_by_listing(std::vector<Handle>& handles, std::span<const Handle> listing) {
    // The handles follow the listing when they are a subsequence of it and the first entry of
    // each is the one matched: no handle appears among the entries passed over before its match.
    // Handles being distinct, the entries matched are all different.
    std::vector<Handle> passed_over;
    std::size_t next = 0;
    bool follows = true;
    for (const Handle h : handles) {
        while (next < listing.size() && listing[next] != h)
            passed_over.push_back(listing[next++]);
        if (next == listing.size()) {
            follows = false;
            break;
        }
        ++next;
    }
    if (follows && !passed_over.empty()) {
        std::sort(passed_over.begin(), passed_over.end());
        follows = std::none_of(handles.begin(), handles.end(), [&](Handle h) {
            return std::binary_search(passed_over.begin(), passed_over.end(), h);
        });
    }
    if (follows) return;
    HandleMap<std::size_t> position;
    position.reserve(listing.size());
    for (std::size_t p = 0; p < listing.size(); ++p)
        position.emplace(listing[p], p);
    dwg_order_handles_by_key(handles, position);
}

std::vector<std::uint32_t> dwg_listing_by_place(const HandleMap<std::size_t>& entity_index,
                                                std::size_t places,
                                                const std::vector<DwgBlockListing>& listings,
                                                platform::WorkPool& pool) {
    std::vector<std::uint32_t> listing_at(places, 0);
    // The listed handles are looked up on the pool, in ranges of all the listings' entries one
    // after another. A place listed more than once keeps the highest listing number, the last in
    // table order, whichever job gets to it first.
    std::vector<std::size_t> ends;
    ends.reserve(listings.size());
    std::size_t total = 0;
    for (const DwgBlockListing& listing : listings)
        ends.push_back(total += listing.entities.size());
    pool.parallel_for_ranges(total, [&](std::size_t begin, std::size_t end) {
        std::size_t k =
            static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), begin) - ends.begin());
        for (std::size_t i = begin; i < end; ++i) {
            while (ends[k] <= i)
                ++k;
            const Handle h = listings[k].entities[i - (ends[k] - listings[k].entities.size())];
            const auto found = entity_index.find(h);
            if (found == entity_index.end() || found->second >= places) continue;
            const auto number = static_cast<std::uint32_t>(k + 1);
            std::atomic_ref<std::uint32_t> slot(listing_at[found->second]);
            std::uint32_t seen = slot.load(std::memory_order_relaxed);
            while (seen < number && !slot.compare_exchange_weak(seen, number, std::memory_order_relaxed)) {
            }
        }
    });
    return listing_at;
}

void dwg_note_record_failure(DwgBuildState& state, std::string_view code, std::string message,
                             std::optional<std::uint64_t> offset, Handle handle,
                             std::optional<DwgTypeCode> type_code) {
    ReaderDiagnostic diagnostic = new_diagnostic(code, 5, message);
    diagnostic.byte_offset = offset;
    diagnostic.handle = handle;
    if (type_code) diagnostic.record_type = std::to_string(static_cast<std::int16_t>(*type_code));
    diagnostic.section = std::string(OBJECTS_SECTION);
    diagnostic.offset_basis = std::string(OFFSET_BASIS_OBJECT_SECTION_BYTE);
    push_notification(state.notifications, NOTIFICATION_FAILURE, std::move(message));
    push_diagnostic(state.diagnostics, std::move(diagnostic));
}

std::uint16_t dwg_pass2_progress(std::uint64_t processed, std::uint64_t total) {
    const std::uint64_t value = 110 + processed * 760 / std::max<std::uint64_t>(total, 1);
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(value, 870));
}

std::vector<std::size_t> dwg_window_chunks(std::size_t length) {
    std::vector<std::size_t> chunks;
    for (std::size_t start = 0; start < length; start += DWG_CHUNK_RECORDS)
        chunks.push_back(std::min(DWG_CHUNK_RECORDS, length - start));
    return chunks;
}

std::string dwg_build_summary_text(std::uint64_t handles, std::uint64_t skipped, std::uint64_t table,
                                   std::uint64_t entity_object) {
    const std::uint64_t processed = skipped > handles ? 0 : handles - skipped;
    return "DWG build summary: " + std::to_string(processed) + " of " + std::to_string(handles) +
           " handles processed, " + std::to_string(skipped) + " records skipped (" + std::to_string(table) +
           " table, " + std::to_string(entity_object) + " entity/object)";
}

DwgBuildResult dwg_build_document(const DwgObjectReader& reader, Document& document,
                                  const std::function<void(std::uint16_t)>& progress,
                                  platform::WorkPool* pool_in) {
    platform::WorkPool& pool = pool_in ? *pool_in : platform::shared_work_pool();
    // 1. Timing.
    const bool perf = platform::perf_enabled();
    const platform::Stopwatch total;
    DwgBuildState state;
    state.reader = &reader;
    state.document = &document;

    // 2. The viewport entity headers come from the file.
    document.viewport_entity_headers.handle = document.header.vx_control_handle;
    document.viewport_entity_headers.clear();
    document.viewport_entity_header_controls.clear();

    // 3. Handles, ascending.
    const DwgObjectMap& object_map = reader.object_map.map();
    state.handle_count = object_map.size();
    state.last_handle = object_map.empty() ? 0 : std::prev(object_map.end())->first;
    report(progress, 55);

    // 4. Class maps; a later class record of the same number wins.
    for (const ClassRecord& record : document.classes.records) {
        const auto number = static_cast<std::uint16_t>(record.class_number);
        if (record.class_number >= FIRST_CLASS_NUMBER) {
            if (const auto code = dwg_type_code_for_class_name(record.dxf_name))
                state.class_type_codes[number] = *code;
            if (record.is_entity) state.entity_class_numbers.insert(number);
        }
        state.class_names[number] = record.class_name;
        state.class_dxf_names[number] = record.dxf_name;
    }

    // 6. Catalogue.
    const platform::Stopwatch catalogue_timer;
    build_catalogue(state, pool);
    report_too_small_records(state);
    dwg_report_record_checks(state, pool);
    report(progress, 75);
    if (perf)
        platform::write_perf_line(
            "[perf] dwg-build catalog=" + platform::format_ms(catalogue_timer.elapsed_ms()) +
            "ms records=" + std::to_string(state.catalogue.size()));
    report(progress, 110);

    // 7. Table pass. Table records too small to decode stay out of it: the record decoding keeps
    // them as unknown records of their type.
    std::vector<DwgRecordCatalogEntry> too_small_tables;
    std::erase_if(state.catalogue, [&](const DwgRecordCatalogEntry& entry) {
        const bool out = entry.too_small && entry.type_code >= 48 && entry.type_code <= 71;
        if (out) too_small_tables.push_back(entry);
        return out;
    });
    const platform::Stopwatch tables_timer;
    dwg_table_pass(state);
    if (perf)
        platform::write_perf_line("[perf] dwg-build pass1=" + platform::format_ms(tables_timer.elapsed_ms()) +
                                  "ms tables=" + std::to_string(state.table_records_decoded) +
                                  " blocks=" + std::to_string(document.block_records.size()) +
                                  " listings=" + std::to_string(state.block_listings.size()));

    // 8. Dictionary pass, over the records the table pass left.
    std::erase_if(state.catalogue, [](const DwgRecordCatalogEntry& entry) {
        return entry.type_code >= 48 && entry.type_code <= 71;
    });
    if (!too_small_tables.empty()) {
        const auto middle = static_cast<std::ptrdiff_t>(state.catalogue.size());
        state.catalogue.insert(state.catalogue.end(), too_small_tables.begin(), too_small_tables.end());
        std::inplace_merge(state.catalogue.begin(), state.catalogue.begin() + middle, state.catalogue.end(),
                           [](const DwgRecordCatalogEntry& a, const DwgRecordCatalogEntry& b) {
                               return a.handle < b.handle;
                           });
    }
    const bool lighting = dictionary_pass(state, state.catalogue);

    // 9. Record decoding and commit. The entities' extended data is decoded with them, against the
    // application ids and layers of the table pass.
    const bool utf16 = reader.family >= DwgFormatFamily::R2007;
    const DwgXDataNames xdata = dwg_xdata_names(document, utf16);
    decode_records(state, state.catalogue, lighting, xdata, pool, progress, perf);
    dwg_release(state.catalogue);

    // 10. Post pass.
    report(progress, 875);
    const platform::Stopwatch post_timer;
    post_pass(state);
    if (perf)
        platform::write_perf_line("[perf] dwg-build post=" + platform::format_ms(post_timer.elapsed_ms()) +
                                  "ms");

    // 11. Ownership.
    report(progress, 925);
    const platform::Stopwatch ownership_timer;
    std::optional<HandleMap<std::size_t>> offsets;
    if (reader.family == DwgFormatFamily::R13R14 || reader.family == DwgFormatFamily::R2000) {
        // The catalogued records' offsets: the object map's but those the catalogue failed on.
        offsets.emplace();
        offsets->reserve(reader.object_map.size());
        for (const auto& [handle, offset] : reader.object_map)
            if (!std::binary_search(state.catalogue_failed.begin(), state.catalogue_failed.end(), handle))
                (*offsets)[handle] = static_cast<std::size_t>(offset);
    }
    build_owner_handle_sets(document, &state.block_listings, offsets ? &*offsets : nullptr, pool);
    offsets.reset();
    dwg_release(state.block_listings);
    if (perf)
        platform::write_perf_line(
            "[perf] dwg-build ownership=" + platform::format_ms(ownership_timer.elapsed_ms()) +
            "ms entities=" + std::to_string(document.entities.size()) +
            " blocks=" + std::to_string(document.block_records.size()));
    const platform::Stopwatch tail_timer;

    // 12. Default dictionaries, then the summary notice.
    default_dictionaries(state, pool);
    const std::uint64_t skipped = add_saturating(
        add_saturating(state.catalogue_failures, state.table_records_skipped), state.records_skipped);
    if (skipped != 0)
        push_notification(state.notifications, NOTIFICATION_INFO,
                          dwg_build_summary_text(state.handle_count, skipped, state.table_records_skipped,
                                                 state.records_skipped));

    // 13. Annotative styles, ACIS order.
    const platform::Stopwatch annotative_timer;
    dwg_mark_annotative_styles(document, utf16);
    if (perf)
        platform::write_perf_line(
            "[perf] dwg-build annotative=" + platform::format_ms(annotative_timer.elapsed_ms()) + "ms");
    const platform::Stopwatch acis_timer;
    dwg_list_acis_entities(document);
    if (perf)
        platform::write_perf_line(
            "[perf] dwg-build acis-order=" + platform::format_ms(acis_timer.elapsed_ms()) + "ms");

    // 14. Repair.
    const platform::Stopwatch repair_timer;
    repair_foreign_handles(state);
    // The record the header names is model space, whatever its name says.
    if (std::optional<std::string> damaged =
            settle_model_space(document, document.header.model_space_block_handle))
        dwg_note_record_failure(state, "model-space-name-damaged", std::move(*damaged), std::nullopt,
                                document.header.model_space_block_handle, std::nullopt);
    repair_space_blocks(document, pool);
    repair_annotation_scale(document);
    if (perf)
        platform::write_perf_line(
            "[perf] dwg-build repair=" + platform::format_ms(repair_timer.elapsed_ms()) + "ms");

    // 15. Tail.
    if (perf)
        platform::write_perf_line("[perf] dwg-build tail=" + platform::format_ms(tail_timer.elapsed_ms()) +
                                  "ms total=" + platform::format_ms(total.elapsed_ms()) + "ms");

    // 16. The result.
    DwgBuildResult result;
    result.notifications = std::move(state.notifications);
    result.record_diagnostics = std::move(state.diagnostics.entries);
    result.decoded_records = add_saturating(state.table_records_decoded, state.pass2_decoded);
    result.skipped_records = skipped;
    result.table_records_skipped = state.table_records_skipped;
    result.entity_object_records_skipped = state.records_skipped;
    return result;
}

}  // namespace cad
