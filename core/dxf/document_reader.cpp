/*
 * Turns a stream of code and value pairs into a Document. The loop in dxf_read_document looks for
 * each (0, "SECTION"), reads the name after it and lets read_section pick the function that reads
 * the body; once the stream is over, finish_document runs the passes that need the whole document
 * and make_result moves everything into the result. One ReadState carries the document, the
 * counters and the diagnostics through these steps, and one pair reader is shared by them, so a
 * section's function has to leave it at the section's end. A strict read returns the first error
 * of a section, while a lenient one notes it, skips to the section's end and goes on.
 */
#include "core/dxf/document_reader.h"

#include <algorithm>
#include <limits>
#include <variant>

#include "core/dxf/acdsdata_section.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/entities/surface_reader.h"
#include "core/dxf/entities_section_reader.h"
#include "core/dxf/header_section.h"
#include "core/dxf/parallel_entities.h"
#include "core/dxf/record_recovery.h"
#include "core/dxf/tables/tables_section.h"
#include "core/model/model_space.h"
#include "core/model/normalize_handles.h"
#include "core/model/post_read_passes.h"
#include "core/platform/saturating.h"
#include "core/platform/work_pool.h"

namespace cad {

namespace {

using platform::add_saturating;

// Lives for one call of dxf_read_document. It refers to the options instead of owning them, so
// they must outlive it; they do as that function's by-value parameter.
struct ReadState {
    ReadState(DxfReadOptions& o, Document d) : options(o), document(std::move(d)) {}

    DxfReadOptions& options;
    Document document;
    // Grows only through the TABLES, BLOCKS, ENTITIES and OBJECTS sections. While it is 0, even a
    // lenient read fails on a broken stream.
    std::uint64_t items_read = 0;
    // The sum of what items_read gained during each counted section.
    std::uint64_t section_items = 0;
    std::uint64_t sections_read = 0;
    // Counts sections of every kind, also those that `counted` leaves out, so a damaged HEADER
    // raises it while sections_read stays as it was.
    std::uint64_t failed_sections = 0;
    bool any_section_read = false;
    ReaderDiagnostics diagnostics;
    bool ended_at_eof = false;

    DxfPairReader& reader() { return *options.reader; }

    // Notes one failure twice: as a notification kept in the document and as a diagnostic carrying
    // the reader's present location. Call it before the reader moves on, or the location no longer
    // fits the failure.
    void record_failure(std::string message, std::string_view code, std::uint8_t kind,
                        std::optional<std::string> section = std::nullopt) {
        // The notification comes first because the diagnostic below moves the message away.
        push_notification(document.notifications, NOTIFICATION_FAILURE, message);
        ReaderDiagnostic diagnostic =
            diagnostic_at_reader_location(reader().location_ref(), code, kind, std::move(message));
        diagnostic.section = std::move(section);
        push_diagnostic(diagnostics, std::move(diagnostic));
    }
};

enum class SectionKind { Header, Classes, Tables, Blocks, Entities, Objects, AcdsData, Thumbnail, Other };

// Names match exactly, case included; any other spelling gives Other, whose section is skipped
// without a notification.
SectionKind section_kind(std::string_view name) {
    if (name == "HEADER") return SectionKind::Header;
    if (name == "CLASSES") return SectionKind::Classes;
    if (name == "TABLES") return SectionKind::Tables;
    if (name == "BLOCKS") return SectionKind::Blocks;
    if (name == "ENTITIES") return SectionKind::Entities;
    if (name == "OBJECTS") return SectionKind::Objects;
    if (name == "ACDSDATA") return SectionKind::AcdsData;
    if (name == "THUMBNAILIMAGE") return SectionKind::Thumbnail;
    return SectionKind::Other;
}

// Reads one class record after its (0, "CLASS") pair.
Result<void> read_class(DxfPairReader& reader, Document& document) {
    ClassRecord record;
    // Both defaults stand unless the record says otherwise: the application name until a group 3
    // arrives, the object class id until a non-zero 281.
    record.application_name = "ObjectDBX Classes";
    record.item_class_id = OBJECT_CLASS_ID;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        switch (pair.code) {
            case 1:
                record.dxf_name = std::move(pair.text);
                break;
            case 2:
                record.class_name = std::move(pair.text);
                break;
            case 3:
                record.application_name = std::move(pair.text);
                break;
            case 90:
                if (const auto v = pair.number.as_i32()) {
                    // Only the low 16 bits are kept, so 65537 (0x10001) gives 1 and -1 gives
                    // 65535. Going through the unsigned type first keeps the mask free of sign
                    // questions.
                    record.proxy_flags = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*v) & 0xFFFF);
                }
                break;
            case 91:
                if (const auto v = pair.number.as_i32()) record.instance_count = *v;
                break;
            case 280:
                if (const auto v = pair.number.as_i16()) record.was_proxy = *v != 0;
                break;
            case 281:
                if (const auto v = pair.number.as_i16()) {
                    // The flag and the class id are set together so that they cannot disagree; a
                    // value that is no 16-bit integer changes neither.
                    record.is_entity = *v != 0;
                    record.item_class_id = *v != 0 ? ENTITY_CLASS_ID : OBJECT_CLASS_ID;
                }
                break;
            default:
                break;
        }
    });
    if (!read) return read;
    // A class is registered by its DXF name, so a record without one is dropped with no error and
    // no notification.
    if (!record.dxf_name.empty()) find_or_add_class(document.classes, std::move(record));
    return {};
}

// What the passes after the read need to know of the entities, gathered in one pass over them on
// the work pool: each pass over a large drawing's entities visits every node once.
struct EntityCensus {
    std::uint64_t counted = 0;  // the entities other than block begins and ends
    bool hatches = false;
    bool mtexts = false;
};

// Each job fills a census of its own for its range of entities and the parts are joined
// afterwards, so the jobs share no counter and need no lock. The result does not depend on how the
// pool cuts the ranges.
EntityCensus take_census(const Document& document, platform::WorkPool& pool) {
    const auto parts =
        pool.parallel_map_ranges(document.entities.size(), [&](std::size_t begin, std::size_t end) {
            EntityCensus part;
            for (std::size_t i = begin; i < end; ++i) {
                const Entity& entity = *document.entities[i];
                const EntityKind kind = entity.kind();
                if (kind != EntityKind::Block && kind != EntityKind::BlockEnd) ++part.counted;
                // Once a flag is true the test of the variant is not made again within the range.
                part.hatches = part.hatches || std::holds_alternative<Hatch>(entity.as_variant());
                part.mtexts = part.mtexts || std::holds_alternative<MText>(entity.as_variant());
            }
            return part;
        });
    EntityCensus census;
    for (const EntityCensus& part : parts) {
        census.counted += part.counted;
        census.hatches = census.hatches || part.hatches;
        census.mtexts = census.mtexts || part.mtexts;
    }
    return census;
}

// The passes after the read; returns the census of the entities they leave.
EntityCensus finish_document(ReadState& state) {
    Document& document = state.document;
    // Model space found by the Model layout and the ENTITIES section when its record lost its name
    // (before the handles, which mark the entities of model space by its handle).
    if (std::optional<std::string> damaged = settle_model_space(document)) {
        // The notification has to take the text before the diagnostic moves it out of `damaged`.
        push_notification(document.notifications, NOTIFICATION_FAILURE, *damaged);
        ReaderDiagnostic diagnostic = new_diagnostic("model-space-name-damaged", 5, std::move(*damaged));
        diagnostic.section = "TABLES";
        diagnostic.record_type = "BLOCK_RECORD";
        push_diagnostic(state.diagnostics, std::move(diagnostic));
    }
    normalize_handles(document);
    // Neither the handles nor the passes below add, drop or change the kind of an entity.
    platform::WorkPool& pool = state.options.pool ? *state.options.pool : platform::shared_work_pool();
    const EntityCensus census = take_census(document, pool);
    // Only documents up to AC1015 go through the two xdata passes; a later version skips them
    // whatever its entities are.
    if (document.version <= DwgVersion::AC1015) {
        // Each pass changes only entities of its kind: without one, it has nothing to do.
        if (census.hatches) apply_hatch_gradient_xdata(document);
        if (census.mtexts) apply_mtext_background_xdata(document);
    }
    return census;
}

// Empties the state it is given, so it can run only once per read. Counts are taken from the
// document through a reference into that state, which is why the document itself is moved last.
DxfReadResult make_result(ReadState& state, const EntityCensus& census) {
    DxfReadResult result;
    Document& document = state.document;
    result.version_name = std::string(dwg_version_name(document.version));
    // Block begins and ends are left out here, so this can be lower than the size of the entity
    // list.
    result.entity_count = census.counted;
    result.object_count = document.objects.size();
    result.table_record_count = document.layers.size() + document.linetypes.size() +
                                document.text_styles.size() + document.block_records.size() +
                                document.dim_styles.size() + document.app_ids.size() + document.views.size() +
                                document.viewports.size() + document.ucs.size() +
                                document.viewport_entity_headers.size();
    std::uint64_t warnings = 0;
    for (const auto& n : document.notifications.entries) {
        if (n.kind == NOTIFICATION_FAILURE) ++warnings;
    }
    // The list does not hold every failure once some were dropped; adding their number keeps the
    // total right, and the sum stops at the largest value instead of wrapping.
    result.warning_count = add_saturating(warnings, document.notifications.dropped_failures);
    // For example, 120 items from the counted sections and 2 failed sections give 122.
    result.items_and_failures = add_saturating(state.section_items, state.failed_sections);
    result.items_read = state.items_read;
    result.sections_read = state.sections_read;
    result.failed_sections = state.failed_sections;
    result.diagnostics = std::move(state.diagnostics);
    result.lenient = state.options.lenient;
    result.ended_at_eof = state.ended_at_eof;
    result.any_section_read = state.any_section_read;
    result.source_state = true;
    result.document_flag = 0;
    result.document = std::move(state.document);
    return result;
}

// Reads one section after its name; returns the section reader's outcome.
Result<void> read_section(ReadState& state, SectionKind kind) {
    DxfPairReader& reader = state.reader();
    Document& document = state.document;
    // A section's error is returned as it is; whether it ends the read is decided by the loop in
    // dxf_read_document.
    switch (kind) {
        case SectionKind::Header:
            return dxf_read_header_section(reader, document, state.options.lenient);
        case SectionKind::Classes:
            return dxf_read_classes_section(reader, document, state.options.lenient);
        case SectionKind::Tables:
        case SectionKind::Blocks:
        case SectionKind::Entities:
        case SectionKind::Objects: {
            // These four kinds share one set-up. The context is built anew for each section, so
            // its item count covers that section alone, while its diagnostics pointer leads to the
            // list of the whole read.
            DxfSectionContext context{reader};
            context.diagnostics = &state.diagnostics;
            context.entity_fault_hook = state.options.entity_fault_hook;
            context.lenient = state.options.lenient;
            // The section readers get a real pool in either case; a null option means the shared
            // one of the process.
            context.pool = state.options.pool ? state.options.pool : &platform::shared_work_pool();
            context.parallel_chunk_bytes = state.options.parallel_chunk_bytes;
            context.parallel_window_chunks = state.options.parallel_window_chunks;
            context.file_pages = state.options.file_pages;
            context.embedded_entity_decoder = state.options.embedded_entity_decoder;
            // The last arm needs no test of its own, since the case labels let only these four
            // kinds in.
            Result<void> result = kind == SectionKind::Tables   ? dxf_read_tables_section(context, document)
                                  : kind == SectionKind::Blocks ? dxf_read_blocks_parallel(context, document)
                                  : kind == SectionKind::Entities
                                      ? dxf_read_entities_section(context, document)
                                      : dxf_read_objects_parallel(context, document);
            // Added before the outcome is looked at, so that items read ahead of a failure count
            // too and can let a lenient read stop with what it has.
            state.items_read = add_saturating(state.items_read, context.items);
            return result;
        }
        case SectionKind::AcdsData:
            return dxf_read_acdsdata_section(reader, document, state.options.lenient);
        case SectionKind::Thumbnail:
            // The kind of this notification is not a failure, so failure_count stays the same and
            // the skipped section is not taken for a damaged one.
            push_notification(document.notifications, NOTIFICATION_UNSUPPORTED,
                              "THUMBNAILIMAGE section skipped");
            return dxf_skip_section(reader);
        case SectionKind::Other:
            return dxf_skip_section(reader);
    }
    return {};
}

// The warnings recorded so far, those the list dropped included.
std::uint64_t failure_count(const NotificationList& notifications) {
    // The loop compares this number before and after a section to see whether the section warned.
    // Without the dropped failures, warnings that no longer fit the list would go unseen.
    std::uint64_t count = 0;
    for (const auto& n : notifications.entries) {
        if (n.kind == NOTIFICATION_FAILURE) ++count;
    }
    return add_saturating(count, notifications.dropped_failures);
}

// Selects the sections that raise sections_read and section_items. The header, the classes, the
// thumbnail and unknown sections are read or skipped but not counted.
bool counted(SectionKind kind) {
    return kind == SectionKind::Tables || kind == SectionKind::Blocks || kind == SectionKind::Entities ||
           kind == SectionKind::Objects || kind == SectionKind::AcdsData;
}

}  // namespace

std::uint64_t dxf_capacity_hint(std::optional<std::uint64_t> file_size) {
    // A file of 3,000,000 bytes gives 10,000; one of 1,000 bytes gives 3, which is raised to 16.
    // An unknown size gives the minimum as well.
    if (!file_size) return 16;
    return std::max<std::uint64_t>(*file_size / 300, 16);
}

Result<void> dxf_skip_section(DxfPairReader& reader) {
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        // Running out of pairs is no error here; the caller's next read meets the end of the
        // stream and decides what it means.
        if (!next->has_value()) return {};
        DxfPair& pair = **next;
        if (dxf_section_ends_at(reader, pair)) return {};
    }
}

Result<void> dxf_read_classes_section(DxfPairReader& reader, Document& document, bool lenient) {
    // Collects the records in the section that are not CLASS records. They are reported only when
    // the section was read through, as an error returns before that.
    DxfStrayRecords strays;
    const auto drop = [&](const ReadError& error) {
        // This function is handed no diagnostics list, so it passes null where the top-level loop
        // passes its own.
        return dxf_drop_damaged_record(reader, document, nullptr, lenient, "CLASS", error);
    };
    auto read =
        dxf_read_section_records(reader, "CLASS", strays, drop, [&] { return read_class(reader, document); });
    if (!read) return read;
    strays.report(document, nullptr, "in the CLASSES section");
    return {};
}

bool dxf_reads_sequentially(std::optional<std::uint64_t> size, const platform::WorkPool* pool,
                            std::size_t chunk_bytes) {
    // With two threads or more, the size decides: for chunks of 4 MiB a file of 10 MiB is read in
    // parallel (half is 5) and one of 7 MiB sequentially (half is 3.5). Halving the size, not
    // doubling the chunk, keeps a huge chunk size from overflowing.
    const platform::WorkPool& threads = pool ? *pool : platform::shared_work_pool();
    // The ENTITIES section is cut into chunks only where it holds two of them.
    return !size || threads.thread_count() < 2 || *size / 2 < chunk_bytes;
}

Result<DxfFileReader> dxf_open_file_reader(const std::filesystem::path& path, const platform::WorkPool* pool,
                                           std::size_t chunk_bytes, const std::atomic<bool>* stop) {
    DxfFileReader file;
    // Opened as a plain source first, because its size is needed to choose between the buffer and
    // the mapping.
    auto source = platform::open_file_source(path);
    if (const auto* error = std::get_if<platform::MappedFileError>(&source))
        return dxf_file_read_error(*error);
    file.size = std::get<platform::FileSource>(source).size;
    if (stop != nullptr || dxf_reads_sequentially(file.size, pool, chunk_bytes)) {
        std::unique_ptr<platform::ByteSource> bytes =
            std::move(std::get<platform::FileSource>(source).source);
        // An atomic cannot be copied, so the source looks at the caller's own flag, which must
        // live as long as the reader.
        if (stop != nullptr) bytes = platform::stoppable_source(std::move(bytes), *stop);
        auto reader = dxf_open_pair_reader(std::move(bytes));
        if (!reader) return std::move(reader).error();
        file.reader = std::move(*reader);
        return file;
    }
    auto mapped = platform::MappedFile::open(path);
    if (const auto* error = std::get_if<platform::MappedFileError>(&mapped))
        return dxf_file_read_error(*error);
    auto& bytes = std::get<platform::MappedFile>(mapped);
    // The path was opened a second time for the mapping, so the length is taken again from the
    // bytes that will really be read.
    file.size = bytes.size();
    // The pages must be fetched before the mapping is moved into the reader on the next step.
    file.pages = bytes.pages();
    auto reader = dxf_open_pair_reader(std::move(bytes));
    if (!reader) return std::move(reader).error();
    file.reader = std::move(*reader);
    return file;
}

Result<DxfReadResult> dxf_read_document(DxfReadOptions options) {
    if (!options.reader) return ReadError::other("no DXF pair reader");
    if (options.code_page) {
        // A name that matches no code page is passed over, and the reader keeps the encoding it
        // has.
        if (const CodePage page = code_page_by_name(*options.code_page)) options.reader->set_encoding(*page);
    }
    ReadState state(options, new_document());
    // The hint comes from the caller, often from a file's size, so the room set aside up front is
    // capped: a hint of 5,000,000 reserves 1,048,576 entries. More entities still fit, as the
    // containers grow.
    const auto reserve = static_cast<std::size_t>(std::min(options.capacity_hint, DXF_CAPACITY_HINT_LIMIT));
    state.document.entities.reserve(reserve);
    state.document.entity_index.reserve(reserve);
    DxfPairReader& reader = state.reader();
    const bool lenient = options.lenient;
    // The readers of a POLYLINE's vertices and an INSERT's attributes drop a damaged one alone in
    // a lenient read; the handler lives as long as this read.
    struct DropHandlerScope {
        DxfPairReader& reader;
        // The handler holds a reference to `state`, and the reader outlives `state`. Being
        // declared later, this scope ends first and takes the handler out on every way out of the
        // function, early returns included.
        ~DropHandlerScope() { reader.set_sub_record_drop(nullptr); }
    } drop_scope{reader};
    if (lenient) {
        reader.set_sub_record_drop([&state](std::string_view kind, const ReadError& error) {
            return dxf_drop_damaged_record(state.reader(), state.document, &state.diagnostics, true, kind,
                                           error);
        });
    }

    // Records between sections: a section whose start was lost.
    DxfStrayRecords strays;
    // Called wherever a run of stray records can end: at the next section, at the EOF marker, and
    // when the stream ends or fails.
    const auto report_strays = [&] { strays.report(state.document, &state.diagnostics, "between sections"); };
    // A lenient read that has read items stops at a pair it cannot have, with the failure noted; a
    // strict one, or one with nothing read yet, fails.
    const auto stops_leniently = [&](std::string message, std::string_view code, std::uint8_t kind) {
        // Items come only from the tables, blocks, entities and objects, so a lenient read that
        // breaks off inside the header still returns an error, not an empty document.
        if (!lenient || state.items_read == 0) return false;
        state.record_failure(std::move(message), code, kind);
        return true;
    };
    for (;;) {
        auto next = reader.next_pair();
        if (!next || !next->has_value()) report_strays();
        if (!next) {
            if (stops_leniently("Error reading drawing stream: " + display_read_error(next.error()),
                                "stream-read-failed", 5))
                break;
            return std::move(next).error();
        }
        if (!next->has_value()) {
            if (stops_leniently("Drawing stream ended before the EOF marker", "stream-ended-early", 5)) break;
            return ReadError::parse("drawing stream ended before the EOF marker");
        }
        const DxfPair& pair = **next;
        if (pair.code == 0 && pair.text == "EOF") {
            report_strays();
            state.ended_at_eof = true;
            break;
        }
        // Pairs of other codes outside a section, such as comments or the fields of a stray
        // record, are passed over without a note.
        if (pair.code != 0) continue;
        if (pair.text != "SECTION") {
            // Only the pair that opens the stray record is noted; its fields fall to the test
            // above.
            strays.note(pair, reader.location_ref());
            continue;
        }
        report_strays();

        auto name_pair = reader.next_pair();
        if (!name_pair) {
            if (stops_leniently("Error reading section name: " + display_read_error(name_pair.error()),
                                "section-name-read-failed", 6))
                break;
            return std::move(name_pair).error();
        }
        if (!name_pair->has_value()) {
            if (stops_leniently("Drawing stream ended before the section name", "section-name-missing", 6))
                break;
            return ReadError::parse("drawing stream ended before the section name");
        }
        // Without a name there is nothing to choose a section reader by, so the section is not
        // entered and what follows is treated as lying between sections.
        if ((*name_pair)->code != 2) continue;
        const std::string name = std::move((*name_pair)->text);
        const SectionKind kind = section_kind(name);
        // These three values are taken before the section is read; their change afterwards tells
        // how many items it gave and whether it was damaged.
        const std::uint64_t items_before = state.items_read;
        const std::uint64_t resyncs_before = reader.resync_count();
        const std::uint64_t failures_before = failure_count(state.document.notifications);
        auto outcome = read_section(state, kind);
        // The bytes of a section are not read again once it is over.
        if (options.file_pages) options.file_pages->release_before(reader.file_position());
        // Done before the outcome is tested, so a counted section that failed is part of
        // sections_read too.
        if (counted(kind)) {
            state.sections_read = add_saturating(state.sections_read, 1);
            // ACDSDATA adds nothing to items_read, so its share is 0, though it still counts as a
            // section read.
            state.section_items = add_saturating(state.section_items, state.items_read - items_before);
            state.any_section_read = true;
        }
        if (outcome) {
            // A section that lost records or recorded a warning, or that ended at the next
            // section's start, at the end marker or at the end of the stream for want of its ENDSEC,
            // was damaged. (The end of the stream is recorded by the loop, or fails a strict read.)
            bool damaged = reader.resync_count() != resyncs_before ||
                           failure_count(state.document.notifications) != failures_before;
            // A pair that was pushed back and ends a section is the (0, "SECTION") or (0, "EOF")
            // met in place of ENDSEC. It is only looked at here, and the loop takes it as its next
            // pair.
            if (const DxfPair* pending = reader.pending_pair(); pending && dxf_ends_section(*pending)) {
                state.record_failure(dxf_name_text(name) + " section not closed by ENDSEC: it ends at the " +
                                         pending->text + " at " + dxf_location_text(reader.location_ref()),
                                     "section-not-closed", 6, name);
                damaged = true;
            } else if (!pending && reader.location_ref().record_type != "ENDSEC") {
                damaged = true;
            }
            // One damaged section adds 1, however many warnings it gave.
            if (damaged) state.failed_sections = add_saturating(state.failed_sections, 1);
            continue;
        }
        if (!lenient) return std::move(outcome).error();
        state.record_failure("Error reading " + name + " section: " + display_read_error(outcome.error()),
                             "section-read-failed", 6, name);
        // The skip that follows takes the reader to the end of the failed section. Its own error
        // is ignored, because the loop's next read decides whether the stream can go on.
        state.failed_sections = add_saturating(state.failed_sections, 1);
        (void)dxf_skip_section(reader);
    }
    // The read is over: none of the file's bytes is read again.
    if (options.file_pages) options.file_pages->release_before(reader.file_bytes().size());
    // Works over the whole document, so it waits until the loop has read the last section.
    dxf_decode_document_surface_curves(state.document, options.embedded_entity_decoder);
    const EntityCensus census = finish_document(state);
    return make_result(state, census);
}

}  // namespace cad
