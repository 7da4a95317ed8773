#include "core/dxf/parallel_entities.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/dxf/entities/block_reader.h"
#include "core/dxf/entities/entities_section.h"
#include "core/dxf/objects/objects_section.h"
#include "core/dxf/record_recovery.h"
#include "core/model/layout_viewports.h"
#include "core/platform/page_memory.h"
#include "core/platform/work_pool.h"

namespace cad {

namespace {

constexpr std::uint64_t NO_STOP = std::numeric_limits<std::uint64_t>::max();

// At most this many chunks per thread, so a tiny chunk size cannot make a huge number of jobs.
constexpr std::size_t CHUNKS_PER_THREAD = 8;

// The largest share of a long section that one chunk takes, so that a window of chunks holds a
// bounded part of the section.
constexpr std::size_t MAX_CHUNK_BYTES = std::size_t{256} << 10;

// The chunks read in one window, per thread of the pool.
constexpr std::size_t WINDOW_CHUNKS_PER_THREAD = 2;

// The room made for a long ENTITIES section's entities: the count the first chunks' density gives
// for the whole section, and a little more for a denser rest, but never more than one entry per
// this many bytes of the section, whatever its first chunks hold.
constexpr long double RESERVE_MARGIN = 1.0625L;
constexpr std::size_t RESERVED_RECORD_BYTES = 32;

bool white(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && white(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && white(s.back()))
        s.remove_suffix(1);
    return s;
}

enum class CutKind { None, Record, SectionEnd };

// Whether a record named `name` may start a chunk of a section of `records`: not a sub-record that
// the reader of the record before it takes in, nor a record inside a block definition, and not the
// end of the section.
CutKind cut_kind(std::string_view name, DxfChunkRecords records) {
    if (name.empty()) return CutKind::None;
    const char c = name.front();
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return CutKind::None;
    if (name == "ENDSEC" || name == "SECTION" || name == "EOF") return CutKind::SectionEnd;
    if (records == DxfChunkRecords::Blocks) return name == "BLOCK" ? CutKind::Record : CutKind::None;
    if (name == "VERTEX" || name == "SEQEND" || name == "ATTRIB") return CutKind::None;
    return CutKind::Record;
}

// The line from `pos` without its line ending, and the position after it.
std::pair<std::string_view, std::size_t> line_at(std::span<const std::uint8_t> bytes, std::size_t pos) {
    const char* base = reinterpret_cast<const char*>(bytes.data());
    const std::size_t remaining = bytes.size() - pos;
    const void* lf = std::memchr(base + pos, '\n', remaining);
    if (!lf) return {std::string_view(base + pos, remaining), bytes.size()};
    const auto length = static_cast<std::size_t>(static_cast<const char*>(lf) - (base + pos));
    return {std::string_view(base + pos, length), pos + length + 1};
}

constexpr std::string_view SECTION_END_MARK = "ENDSEC";

// The first (0, "ENDSEC") line pair of the section from `start` in a text file whose mark begins
// in [from, to): the start of its code line, or none.
std::optional<std::size_t> ascii_section_end_in(std::span<const std::uint8_t> bytes, std::size_t start,
                                                std::size_t from, std::size_t to) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    constexpr std::string_view MARK = SECTION_END_MARK;
    // Record names are full of E's: a plain find stops at each one, this searcher skips ahead.
    const std::boyer_moore_horspool_searcher searcher(MARK.begin(), MARK.end());
    const auto last = text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), to + MARK.size() - 1));
    for (;;) {
        const auto hit = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), last, searcher);
        if (hit == last) return std::nullopt;
        const auto found = static_cast<std::size_t>(hit - text.begin());
        from = found + 1;
        // The line holding the mark, and the line before it.
        const std::size_t line_start = found == 0 ? 0 : text.rfind('\n', found - 1) + 1;
        if (line_start <= start) continue;
        const std::size_t line_end = std::min(text.find('\n', found), text.size());
        if (trimmed(text.substr(line_start, line_end - line_start)) != MARK) continue;
        const std::size_t code_start = line_start < 2 ? 0 : text.rfind('\n', line_start - 2) + 1;
        if (code_start < start) continue;
        if (trimmed(text.substr(code_start, line_start - 1 - code_start)) == "0") return code_start;
    }
}

// The first bytes of a section searched for its end before the rest of the file is.
constexpr std::size_t SECTION_END_HEAD_BYTES = std::size_t{1} << 20;

// The pieces the search for a section's end is cut into, per thread of the pool.
constexpr std::size_t END_PIECES_PER_THREAD = 4;

// Where the section from `start` ends in a text file: the start of its (0, "ENDSEC") line pair,
// or the end of the file. With a pool of several threads the rest of the file is searched in
// pieces at once (the pages of a mapped file come in on several threads), the first piece with an
// end giving it.
std::size_t ascii_section_end(std::span<const std::uint8_t> bytes, std::size_t start,
                              platform::WorkPool* pool) {
    // A short section (a BLOCKS or OBJECTS section before a long one, say) ends within its first
    // bytes: those are searched first, so that the rest of the file is not.
    const std::size_t head = std::min(bytes.size() - start, SECTION_END_HEAD_BYTES);
    if (const auto end = ascii_section_end_in(bytes, start, start, start + head)) return *end;
    const std::size_t from_head = start + head;
    const std::size_t length = bytes.size() - from_head;
    const std::size_t pieces =
        pool && pool->thread_count() > 1 ? std::min(pool->thread_count() * END_PIECES_PER_THREAD, length) : 1;
    if (pieces <= 1)
        return ascii_section_end_in(bytes, start, from_head, bytes.size()).value_or(bytes.size());
    const std::size_t piece = (length + pieces - 1) / pieces;
    std::vector<std::optional<std::size_t>> ends(pieces);
    pool->parallel_for(pieces, [&](std::size_t i) {
        const std::size_t from = from_head + std::min(length, i * piece);
        const std::size_t to = from_head + std::min(length, (i + 1) * piece);
        if (from < to) ends[i] = ascii_section_end_in(bytes, start, from, to);
    });
    for (const auto& end : ends) {
        if (end) return *end;
    }
    return bytes.size();
}

std::vector<std::size_t> ascii_chunk_starts(std::span<const std::uint8_t> bytes, std::size_t start,
                                            std::size_t min_chunk, std::size_t max_chunks,
                                            platform::WorkPool* pool, DxfChunkRecords records) {
    std::vector<std::size_t> starts;
    const std::size_t end = ascii_section_end(bytes, start, pool);
    const std::size_t step = std::max({min_chunk, (end - start) / max_chunks, std::size_t{1}});
    if (end - start < 2 * step) return starts;
    std::size_t target = start + step;
    while (target < end) {
        // The first line start at or after the target.
        std::size_t pos = target;
        if (bytes[pos - 1] != '\n') pos = line_at(bytes, pos).second;
        bool found = false;
        while (pos < end) {
            const auto [code, after_code] = line_at(bytes, pos);
            if (after_code >= bytes.size()) return starts;
            if (trimmed(code) == "0") {
                const auto [name, after_name] = line_at(bytes, after_code);
                const CutKind kind = cut_kind(trimmed(name), records);
                if (kind == CutKind::SectionEnd) return starts;
                if (kind == CutKind::Record) {
                    starts.push_back(pos);
                    found = true;
                    break;
                }
            }
            pos = after_code;
        }
        if (!found) break;
        target = std::max(target + step, starts.back() + 1);
    }
    return starts;
}

std::uint16_t load_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::vector<std::size_t> binary_chunk_starts(std::span<const std::uint8_t> bytes, std::size_t start,
                                             std::size_t min_chunk, std::size_t max_chunks,
                                             bool one_byte_codes, DxfChunkRecords records) {
    std::vector<std::size_t> starts;
    // The walk finds the section's end as it goes: the chunks are cut from the rest of the file.
    const std::size_t step = std::max({min_chunk, (bytes.size() - start) / max_chunks, std::size_t{1}});
    std::size_t target = start + step;
    std::size_t pos = start;
    const std::size_t size = bytes.size();
    // Every pass moves on by at least one byte, so the walk ends.
    while (pos < size) {
        const std::size_t pair_start = pos;
        std::int32_t code = 0;
        if (one_byte_codes) {
            const std::uint8_t b = bytes[pos++];
            if (b == 255) {
                if (size - pos < 2) break;
                code = static_cast<std::int16_t>(load_u16(bytes.data() + pos));
                pos += 2;
            } else {
                code = b;
            }
        } else {
            if (size - pos < 2) break;
            code = static_cast<std::int16_t>(load_u16(bytes.data() + pos));
            pos += 2;
        }
        const DxfValueType type = dxf_classify_group_code(code);
        std::size_t width = dxf_binary_value_width(type);
        if (type == DxfValueType::Binary) {
            if (pos >= size) return starts;
            width = std::size_t{1} + bytes[pos];
        } else if (width == 0) {
            // A string, ended by a NUL byte.
            const char* base = reinterpret_cast<const char*>(bytes.data() + pos);
            const void* nul = std::memchr(base, 0, size - pos);
            if (!nul) return starts;
            const std::string_view text(base, static_cast<std::size_t>(static_cast<const char*>(nul) - base));
            pos += text.size() + 1;
            if (code == 0) {
                const CutKind kind = cut_kind(text, records);
                if (kind == CutKind::SectionEnd) return starts;
                if (kind == CutKind::Record && pair_start >= target) {
                    starts.push_back(pair_start);
                    target = pair_start + step;
                }
            }
            continue;
        }
        if (size - pos < width) break;
        pos += width;
    }
    return starts;
}

// The entities of one chunk, in file order, each already in the node the document will hold:
// the chunk's thread builds the nodes, and the ordered merge only settles handles and links them.
// The nodes take their places in runs, so that the chunk threads seldom wait on one another for a
// place.
class ChunkEntities {
public:
    void push_back(Entity&& entity) { new_entity_node(nodes_, std::move(entity), filler_); }

    // Ends the run of places once the chunk is read, giving back the places it did not use.
    void finish() noexcept { filler_.end_run(); }

    std::size_t size() const noexcept { return nodes_.size(); }

    // Hands every node to `take` in order, then frees the list.
    template <class F>
    void drain(F&& take) {
        for (EntityNode& node : nodes_)
            take(std::move(node));
        platform::release_memory(nodes_);
    }

private:
    std::vector<EntityNode> nodes_;
    EntityNodeFiller filler_;
};

// What one chunk read: the fork that read it (left where it stopped), its records, its
// notifications and diagnostics, its outcome and whether it stopped at the next chunk's start.
template <class Records>
struct ChunkRead {
    std::unique_ptr<DxfPairReader> reader;
    Document notes;
    ReaderDiagnostics diagnostics;
    Records records;
    Result<void> outcome;
    bool stopped = false;
    // What the chunk's read threw, rethrown only when the chunk is taken.
    std::exception_ptr thrown;
};

// The notifications and diagnostics of a chunk, pushed in order as the sequential read would have
// pushed them; what the chunk's own lists dropped, the document's would have dropped too.
template <class Chunk>
void replay_notes(Chunk& chunk, Document& document, ReaderDiagnostics* diagnostics) {
    for (auto& notification : chunk.notes.notifications.entries)
        push_notification(document.notifications, std::move(notification));
    NotificationList& list = document.notifications;
    const NotificationList& dropped = chunk.notes.notifications;
    const auto add = [](std::uint64_t& a, std::uint64_t b) {
        a = a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                              : a + b;
    };
    add(list.dropped, dropped.dropped);
    add(list.dropped_failures, dropped.dropped_failures);
    if (diagnostics) {
        for (auto& diagnostic : chunk.diagnostics.entries)
            push_diagnostic(*diagnostics, std::move(diagnostic));
    }
}

// The file's pages are handed back behind the read in steps of this many bytes.
constexpr std::size_t RELEASE_STEP_BYTES = std::size_t{4} << 20;

// Hands back the file's pages before `offset` once the read has gone a step past the last ones.
void release_pages_before(DxfSectionContext& context, std::size_t offset) {
    platform::MappedPages* pages = context.file_pages;
    if (pages && offset >= pages->released() + RELEASE_STEP_BYTES) pages->release_before(offset);
}

// `dxf_read_entities`, handing back the file's pages behind the reader as it goes.
Result<void> read_entities_sequentially(DxfSectionContext& context, Document& document) {
    if (!context.file_pages) {
        return dxf_read_entities(context.reader, document, context.items, context.diagnostics,
                                 context.entity_fault_hook, context.lenient);
    }
    DxfPairReader& reader = context.reader;
    EntityNodeFiller filler;
    return dxf_read_entity_records(reader, document, context.diagnostics, context.entity_fault_hook,
                                   context.lenient, [&](Entity&& entity) {
                                       dxf_store_section_entity(document, std::move(entity), context.items,
                                                                filler);
                                       release_pages_before(context, reader.file_position());
                                   });
}

// A section read in chunks on the pool. `Section` gives the chunk's records (`Records`, with
// `finish()`), reads records into them (`read_chunk`), reads on into the document where a chunk
// did not stop at the next one's start (`read_on`), makes room in the document from the records of
// the first chunks read (`prepare`, before the first merge), stores a chunk's records in the merge
// (`merge`), and reads the whole section sequentially (`read_sequentially`) when the section is not
// cut.
template <class Section>
Result<void> read_in_chunks(DxfSectionContext& context, Document& document, Section& section,
                            DxfChunkRecords cut) {
    using Records = typename Section::Records;
    using Chunk = ChunkRead<Records>;
    DxfPairReader& reader = context.reader;
    platform::WorkPool* pool = context.pool;
    // The fault hook is a test seam that may count its calls: it sees the records in file order.
    if (!pool || pool->thread_count() < 2 || context.entity_fault_hook || reader.pending_pair()) {
        return section.read_sequentially(context, document);
    }
    const std::span<const std::uint8_t> bytes = reader.file_bytes();
    const std::size_t start = reader.file_position();
    if (start >= bytes.size()) return section.read_sequentially(context, document);
    const auto* binary = dynamic_cast<const DxfBinaryReader*>(&reader);
    const std::size_t max_chunks =
        std::max(pool->thread_count() * CHUNKS_PER_THREAD, (bytes.size() - start) / MAX_CHUNK_BYTES);
    std::vector<std::size_t> starts =
        dxf_entity_chunk_starts(bytes, start, context.parallel_chunk_bytes, max_chunks, binary != nullptr,
                                binary && binary->one_byte_codes(), pool, cut);
    if (starts.empty()) return section.read_sequentially(context, document);
    starts.insert(starts.begin(), start);

    // The lines before each chunk start, for the locations of text files.
    std::vector<std::uint64_t> lines(starts.size(), reader.lines_read());
    if (!binary) {
        // Each chunk's line endings are counted on the pool, then summed in order.
        std::vector<std::uint64_t> counts(starts.size(), 0);
        pool->parallel_for(starts.size() - 1, [&](std::size_t i) {
            const auto* from = bytes.data() + starts[i];
            const auto* to = bytes.data() + starts[i + 1];
            counts[i + 1] = static_cast<std::uint64_t>(std::count(from, to, std::uint8_t{'\n'}));
        });
        for (std::size_t i = 1; i < starts.size(); ++i)
            lines[i] = lines[i - 1] + counts[i];
    }

    const bool drops_sub_records = static_cast<bool>(reader.sub_record_drop());
    ReaderDiagnostics* const diagnostics = context.diagnostics;
    const auto stop_after = [&](std::size_t i) { return i + 1 < starts.size() ? starts[i + 1] : NO_STOP; };
    // A chunk's sub-record drops go to its own lists, as the document reader's handler does for the
    // sequential read.
    const auto arm = [&](DxfPairReader& fork, Document& notes, ReaderDiagnostics* lists) {
        if (!drops_sub_records) return;
        fork.set_sub_record_drop([&fork, &notes, lists](std::string_view kind, const ReadError& error) {
            return dxf_drop_damaged_record(fork, notes, lists, true, kind, error);
        });
    };

    // The merge changes the document while chunks are read: the chunks take what they need of it
    // before.
    const DwgVersion version = document.version;
    // The classes tell a damaged entity name from a declared one.
    const ClassRegistry classes = document.classes;
    const auto read_chunk = [&](std::size_t i) {
        auto chunk = std::make_unique<Chunk>();
        try {
            chunk->reader = reader.fork_at(starts[i], lines[i]);
            chunk->notes.version = version;
            chunk->notes.classes = classes;
            ReaderDiagnostics* const lists = diagnostics ? &chunk->diagnostics : nullptr;
            arm(*chunk->reader, chunk->notes, lists);
            chunk->outcome = section.read_chunk(*chunk->reader, chunk->notes, lists, chunk->records,
                                                stop_after(i), &chunk->stopped);
            chunk->records.finish();
            chunk->reader->set_sub_record_drop(nullptr);
        } catch (...) {
            chunk->thrown = std::current_exception();
        }
        return chunk;
    };

    // The chunks read and not yet merged or dropped, by index.
    std::vector<std::unique_ptr<Chunk>> chunks(starts.size());

    // The ordered merge, run while the next window of chunks is read: it takes chunk `next` as
    // soon as the chunks before it are merged, up to the chunks read so far, and reads on itself
    // where a chunk did not stop at the next one's start.
    struct Merge {
        std::size_t next = 0;
        std::uint64_t resyncs = 0;
        bool finished = false;
        bool prepared = false;
        // The fork the read ended in, its outcome, or what the merge threw.
        std::unique_ptr<DxfPairReader> last;
        Result<void> outcome;
        std::exception_ptr thrown;
    } merge;
    // Before the first merge, the section's share of the chunks read so far.
    const auto prepare = [&](std::size_t read_to) {
        merge.prepared = true;
        std::size_t records = 0;
        for (std::size_t i = 0; i < read_to; ++i) {
            if (chunks[i]) records += chunks[i]->records.size();
        }
        // The chunks' average length past the last start, within the rest of the file.
        const std::size_t span = starts.back() - starts.front();
        const std::size_t section_bytes =
            std::min(span + span / (starts.size() - 1), bytes.size() - starts.front());
        const std::size_t read_bytes =
            read_to < starts.size() ? starts[read_to] - starts.front() : section_bytes;
        section.prepare(document, records, read_bytes, section_bytes);
    };
    const auto merge_up_to = [&](std::size_t read_to) {
        if (!merge.prepared && read_to > 0) prepare(read_to);
        try {
            while (!merge.finished && merge.next < read_to) {
                Chunk& chunk = *chunks[merge.next];
                if (chunk.thrown) std::rethrow_exception(chunk.thrown);
                replay_notes(chunk, document, diagnostics);
                section.merge(chunk.records, document);
                // The merged chunks' bytes are not read again.
                if (merge.next + 1 < starts.size()) release_pages_before(context, starts[merge.next + 1]);
                std::unique_ptr<DxfPairReader> at = std::move(chunk.reader);
                Result<void> outcome = std::move(chunk.outcome);
                bool stopped = chunk.stopped;
                chunks[merge.next].reset();
                // A chunk that ran past the next start is read on here, stopping at the next start
                // after its place, until a read stops exactly at a start whose chunk can be taken.
                while (outcome && stopped) {
                    const std::uint64_t offset = at->location_ref().byte_offset.value_or(0);
                    const auto next = std::lower_bound(starts.begin(), starts.end(), offset);
                    if (next != starts.end() && *next == offset) break;
                    const auto after = static_cast<std::size_t>(next - starts.begin());
                    stopped = false;
                    arm(*at, document, diagnostics);
                    outcome = section.read_on(*at, document, diagnostics,
                                              after < starts.size() ? starts[after] : NO_STOP, &stopped);
                    at->set_sub_record_drop(nullptr);
                }
                if (outcome && stopped) {
                    const std::uint64_t offset = at->location_ref().byte_offset.value_or(0);
                    merge.next = static_cast<std::size_t>(
                        std::lower_bound(starts.begin(), starts.end(), offset) - starts.begin());
                    merge.resyncs += at->resync_count();
                    continue;
                }
                merge.last = std::move(at);
                merge.outcome = std::move(outcome);
                merge.finished = true;
            }
        } catch (...) {
            merge.thrown = std::current_exception();
            merge.finished = true;
        }
    };

    // Windows of chunks are read one after the other, each while the merge takes the window
    // before it, so at most two windows of chunks are held at any time, whatever the section's
    // length.
    const std::size_t window = context.parallel_window_chunks != 0
                                   ? context.parallel_window_chunks
                                   : pool->thread_count() * WINDOW_CHUNKS_PER_THREAD;
    std::size_t read_to = 0;
    std::size_t dropped_to = 0;
    while (!merge.finished) {
        // Chunks the merge has read past are not read.
        const std::size_t from = std::max(read_to, merge.next);
        const std::size_t to = std::min(starts.size(), from + window);
        if (from == to) {
            // Every chunk is read: the merge ends here.
            merge_up_to(starts.size());
            break;
        }
        const std::size_t merge_to = read_to;
        pool->parallel_for(to - from + 1, [&](std::size_t job) {
            if (job == 0) {
                merge_up_to(merge_to);
            } else {
                chunks[from + job - 1] = read_chunk(from + job - 1);
            }
        });
        read_to = to;
        // The chunks the merge read past are dropped.
        for (; dropped_to < std::min(merge.next, read_to); ++dropped_to)
            chunks[dropped_to].reset();
    }
    if (merge.thrown) std::rethrow_exception(merge.thrown);
    reader.continue_from(*merge.last, merge.resyncs);
    return merge.outcome;
}

// The ENTITIES section: a chunk's entities are built into their nodes on its thread.
struct EntitySection {
    using Records = ChunkEntities;
    std::uint64_t& items;
    DxfSectionContext& context;

    // Room in the document's entity list and model space's list for the section's entities,
    // estimated from the `records` of the first `read_bytes` of its `section_bytes`: they would
    // otherwise grow and be copied several times in the merge, while the threads that read the
    // chunks wait for it. At most one entry per RESERVED_RECORD_BYTES of the section. The handle
    // index is left to grow: the places of a hash table are touched wherever its keys fall, so
    // room made for more entities than the section holds would all be memory in use, while a
    // list's room is touched only as it fills.
    void prepare(Document& document, std::size_t records, std::size_t read_bytes, std::size_t section_bytes) {
        if (records == 0 || read_bytes == 0) return;
        const long double density = static_cast<long double>(records) / static_cast<long double>(read_bytes);
        const long double expected = density * static_cast<long double>(section_bytes) * RESERVE_MARGIN;
        const std::size_t estimate = static_cast<std::size_t>(
            std::min(expected, static_cast<long double>(section_bytes / RESERVED_RECORD_BYTES)));
        try {
            document.entities.reserve(document.entities.size() + estimate);
            if (const auto position = document.block_records.first_position_with_handle(
                    document.header.model_space_block_handle)) {
                auto& listed = document.block_records.at_mut_same_handle(*position).entity_handles;
                listed.reserve(listed.size() + estimate);
            }
        } catch (const std::bad_alloc&) {
            // The lists then grow as they are filled.
        } catch (const std::length_error&) {
        }
    }

    Result<void> read_chunk(DxfPairReader& fork, Document& notes, ReaderDiagnostics* lists, Records& records,
                            std::uint64_t stop, bool* stopped) {
        return dxf_read_entity_records(
            fork, notes, lists, nullptr, context.lenient,
            [&records](Entity&& entity) { records.push_back(std::move(entity)); }, stop, stopped);
    }
    void merge(Records& records, Document& document) {
        records.drain([&](EntityNode&& node) { dxf_store_section_node(document, std::move(node), items); });
    }
    Result<void> read_on(DxfPairReader& at, Document& document, ReaderDiagnostics* diagnostics,
                         std::uint64_t stop, bool* stopped) {
        return dxf_read_entity_records(
            at, document, diagnostics, nullptr, context.lenient,
            [&](Entity&& entity) {
                dxf_store_section_entity(document, std::move(entity), items);
                release_pages_before(context, at.file_position());
            },
            stop, stopped);
    }
    Result<void> read_sequentially(DxfSectionContext& c, Document& document) {
        return read_entities_sequentially(c, document);
    }
};

// The objects of one chunk, in file order, as read.
struct ChunkObjects {
    std::vector<DxfObjectRead> objects;
    void finish() {}
    std::size_t size() const noexcept { return objects.size(); }
};

// The OBJECTS section body (the object map emptied before and the layouts linked after by the
// caller): the merge stores each object in file order.
struct ObjectSection {
    using Records = ChunkObjects;
    DxfSectionContext& context;

    void prepare(Document&, std::size_t, std::size_t, std::size_t) {}
    void store(Document& document, DxfObjectRead&& object) {
        dxf_store_object_read(document, std::move(object), context.items);
    }
    Result<void> read_chunk(DxfPairReader& fork, Document& notes, ReaderDiagnostics* lists, Records& records,
                            std::uint64_t stop, bool* stopped) {
        return dxf_read_object_records(
            fork, notes, lists, context.lenient,
            [&records](DxfObjectRead&& object) { records.objects.push_back(std::move(object)); }, stop,
            stopped, context.embedded_entity_decoder);
    }
    void merge(Records& records, Document& document) {
        for (DxfObjectRead& object : records.objects)
            store(document, std::move(object));
        platform::release_memory(records.objects);
    }
    Result<void> read_on(DxfPairReader& at, Document& document, ReaderDiagnostics* diagnostics,
                         std::uint64_t stop, bool* stopped) {
        return dxf_read_object_records(
            at, document, diagnostics, context.lenient,
            [&](DxfObjectRead&& object) {
                store(document, std::move(object));
                release_pages_before(context, at.file_position());
            },
            stop, stopped, context.embedded_entity_decoder);
    }
    Result<void> read_sequentially(DxfSectionContext& c, Document& document) {
        return read_on(c.reader, document, c.diagnostics, NO_STOP, nullptr);
    }
};

// The block definitions of one chunk, in file order, and the records it found outside them.
struct ChunkBlocks {
    std::vector<DxfBlockDefinition> blocks;
    DxfStrayRecords strays;
    void finish() {}
    std::size_t size() const noexcept { return blocks.size(); }
};

// The BLOCKS section body (the records outside any definition reported by the caller): the merge
// stores each definition in file order.
struct BlockSection {
    using Records = ChunkBlocks;
    DxfSectionContext& context;
    DxfStrayRecords strays;

    void prepare(Document&, std::size_t, std::size_t, std::size_t) {}
    void store(Document& document, DxfBlockDefinition&& block) {
        dxf_store_block_definition(document, std::move(block));
        if (context.items != std::numeric_limits<std::uint64_t>::max()) ++context.items;
    }
    Result<void> read_chunk(DxfPairReader& fork, Document& notes, ReaderDiagnostics* lists, Records& records,
                            std::uint64_t stop, bool* stopped) {
        return dxf_read_block_records(
            fork, notes, lists, nullptr, context.lenient, records.strays,
            [&records](DxfBlockDefinition&& block) { records.blocks.push_back(std::move(block)); }, stop,
            stopped);
    }
    void merge(Records& records, Document& document) {
        for (DxfBlockDefinition& block : records.blocks)
            store(document, std::move(block));
        platform::release_memory(records.blocks);
        strays.absorb(records.strays);
    }
    Result<void> read_on(DxfPairReader& at, Document& document, ReaderDiagnostics* diagnostics,
                         std::uint64_t stop, bool* stopped) {
        return dxf_read_block_records(
            at, document, diagnostics, context.entity_fault_hook, context.lenient, strays,
            [&](DxfBlockDefinition&& block) {
                store(document, std::move(block));
                release_pages_before(context, at.file_position());
            },
            stop, stopped);
    }
    Result<void> read_sequentially(DxfSectionContext& c, Document& document) {
        return read_on(c.reader, document, c.diagnostics, NO_STOP, nullptr);
    }
};

}  // namespace

std::vector<std::size_t> dxf_entity_chunk_starts(std::span<const std::uint8_t> bytes, std::size_t start,
                                                 std::size_t min_chunk, std::size_t max_chunks, bool binary,
                                                 bool one_byte_codes, platform::WorkPool* pool,
                                                 DxfChunkRecords records) {
    if (start >= bytes.size() || max_chunks == 0) return {};
    return binary ? binary_chunk_starts(bytes, start, min_chunk, max_chunks, one_byte_codes, records)
                  : ascii_chunk_starts(bytes, start, min_chunk, max_chunks, pool, records);
}

Result<void> dxf_read_entities_parallel(DxfSectionContext& context, Document& document) {
    EntitySection section{context.items, context};
    return read_in_chunks(context, document, section, DxfChunkRecords::Records);
}

Result<void> dxf_read_objects_parallel(DxfSectionContext& context, Document& document) {
    document.objects.clear();
    ObjectSection section{context};
    auto outcome = read_in_chunks(context, document, section, DxfChunkRecords::Records);
    if (outcome) link_layout_viewports(document);
    return outcome;
}

Result<void> dxf_read_blocks_parallel(DxfSectionContext& context, Document& document) {
    BlockSection section{context, {}};
    auto outcome = read_in_chunks(context, document, section, DxfChunkRecords::Blocks);
    if (outcome) section.strays.report(document, context.diagnostics, "in the BLOCKS section");
    return outcome;
}

}  // namespace cad
