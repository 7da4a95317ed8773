/*
 * Finds, reads and links the drawings that a host drawing refers to, directly or through other
 * references. `resolve_external_references` starts a `Resolution` on the host's blocks; for each
 * external block it records an entry, locates the file, reads it if no earlier reference did, and
 * then walks the blocks of the new drawing in the same way. The result is a flat list of
 * references and a flat list of drawings, tied together by indexes, with -1 as the owner for the
 * host. Failures are kept as a status and a reason on the entry. The remaining functions turn the
 * finished result into search data and a message, and hold the folder setting behind a mutex.
 */
#include "core/preview/external_references.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/platform/mapped_file.h"
#include "core/platform/outside_file.h"
#include "core/platform/utf8.h"
#include "core/shape/normalize_block_base_points.h"

namespace cad {

const char* external_reference_status_name(ExternalReferenceStatus status) {
    switch (status) {
        case ExternalReferenceStatus::Loaded:
            return "loaded";
        case ExternalReferenceStatus::NotFound:
            return "not found";
        case ExternalReferenceStatus::Refused:
            return "refused";
        case ExternalReferenceStatus::Damaged:
            return "damaged";
        case ExternalReferenceStatus::Cycle:
            return "cycle";
        case ExternalReferenceStatus::TooDeep:
            return "too deep";
        case ExternalReferenceStatus::Overlay:
            return "overlay";
    }
    // Reached only by a value that none of the cases names.
    return "unknown";
}

// A block is identified by its owner and its handle together, because handles are unique only
// within one drawing. The pointer goes into `references` and lasts only while that list does not
// grow.
const ExternalReference* ExternalReferences::find(std::int32_t owner, Handle block_handle) const {
    const auto found = by_block.find({owner, block_handle});
    return found == by_block.end() ? nullptr : &references[found->second];
}

namespace {

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The file's identity: its path with links followed, or as given when that fails.
std::string file_key(const std::filesystem::path& file) {
    // With the error code, a path that cannot be resolved is reported in `error` instead of being
    // thrown, and the unresolved path becomes the key.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(file, error);
    return utf8_of(error ? file : resolved);
}

}  // namespace

ExternalReferenceLocation locate_external_reference(std::string_view written, std::string_view drawing_path,
                                                    std::span<const std::string> search_folders) {
    ExternalReferenceLocation located;
    // A refused written path does not end the search: the candidates are still tried, and one that
    // opens clears the refusal. If none does, this first reason stays.
    std::optional<std::string> refused = platform::refused_outside_path(written);
    if (refused) {
        located.status = ExternalReferenceStatus::Refused;
        located.reason = std::move(*refused);
    } else {
        located.reason = platform::OUTSIDE_FILE_MISSING_TEXT;
    }
    for (const std::filesystem::path& candidate :
         platform::outside_file_candidates(written, drawing_path, search_folders)) {
        std::optional<platform::OutsideFileError> error = platform::outside_file_refusal(candidate);
        if (!error) {
            // The status stays NotFound even though a file was found, because it has not been read
            // yet. Callers must test `found`; `resolve` then replaces the status with the outcome
            // of the read or with Cycle.
            located.status = ExternalReferenceStatus::NotFound;
            located.reason.clear();
            located.found = candidate;
            located.found_path = file_key(candidate);
            break;
        }
        // A file that is there but may not be opened is the reason; a later candidate may still do.
        if (error->refusal != platform::OutsideFileRefusal::Missing &&
            located.status == ExternalReferenceStatus::NotFound) {
            located.status = ExternalReferenceStatus::Refused;
            located.found_path = utf8_of(candidate);
            located.reason = std::move(error->message);
        }
    }
    return located;
}

namespace {

// Carries the state of one resolution: the caches of located and read files and the bytes used so
// far. It holds `options` and `out` by reference, so both must outlive it.
class Resolution {
public:
    Resolution(const ExternalReferenceOptions& options, ExternalReferences& out)
        : options_(options), out_(out) {}

    // The references of drawing `owner` (-1 the host), at `depth`, reached through the drawings of
    // `chain` (file keys, the host's first).
    void resolve_blocks(const Document& document, std::int32_t owner, const std::string& drawing_path,
                        std::uint32_t depth, std::vector<std::string>& chain) {
        for (const auto& entry : document.block_records) {
            const BlockRecord& block = entry.record;
            if (!block.is_xref && !block.is_xref_overlaid) continue;
            // The limit counts the references of the host and of all nested drawings together;
            // blocks past it get no entry.
            if (out_.references.size() >= EXTERNAL_REFERENCES_LIMIT) return;
            ExternalReference reference;
            reference.owner = owner;
            reference.block_handle = block.handle;
            reference.name = block.name;
            reference.written_path = block.xref_path;
            reference.overlaid = block.is_xref_overlaid;
            reference.depth = depth;
            // The entry is appended before it is resolved, so nested references land behind it,
            // and it is passed on by index because the list may move as it grows.
            const std::size_t index = out_.references.size();
            out_.references.push_back(std::move(reference));
            out_.by_block.emplace(std::make_pair(owner, block.handle), index);
            resolve(index, drawing_path, chain);
        }
    }

private:
    // Looks for and reads reference `index`, then the references of what it read.
    void resolve(std::size_t index, const std::string& drawing_path, std::vector<std::string>& chain) {
        ExternalReference& reference = out_.references[index];
        // An overlaid reference counts only where the host itself holds it (owner -1). It is
        // settled before any file is looked for.
        if (reference.overlaid && reference.owner >= 0) {
            reference.status = ExternalReferenceStatus::Overlay;
            reference.reason = "an overlaid reference is not shown through another reference";
            return;
        }
        // The host's own references have depth 1 and those of a drawing it refers to have depth 2,
        // so a reference exactly at the limit is still read.
        if (reference.depth > EXTERNAL_REFERENCE_DEPTH_LIMIT) {
            reference.status = ExternalReferenceStatus::TooDeep;
            reference.reason =
                "references nest deeper than " + std::to_string(EXTERNAL_REFERENCE_DEPTH_LIMIT);
            return;
        }
        // The first file the rules name that may be opened, looked for once per folder and path.
        const ExternalReferenceLocation& located = locate(reference.written_path, drawing_path);
        reference.status = located.status;
        reference.reason = located.reason;
        reference.found_path = located.found_path;
        if (!located.found) return;
        const std::string key = located.found_path;
        // This test must come before the lookup in `read_`: a drawing on the chain is already
        // noted there as loaded, and reusing that outcome would link the drawing into itself.
        if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
            reference.status = ExternalReferenceStatus::Cycle;
            reference.reason = "the drawing references itself through " + reference.name;
            return;
        }
        // Read once per open.
        if (const auto known = read_.find(key); known != read_.end()) {
            // Failures are reused as well as drawings. The nested references are not walked again,
            // since they are stored under the drawing's index, which both references share.
            reference.status = known->second.status;
            reference.reason = known->second.reason;
            reference.drawing = known->second.drawing;
            return;
        }
        ReadOutcome outcome = read(*located.found, key);
        reference.status = outcome.status;
        reference.reason = outcome.reason;
        reference.drawing = outcome.drawing;
        // Noted before the nested walk, so that a drawing met again deeper down, outside the
        // current chain, is not read twice.
        read_.emplace(key, outcome);
        if (outcome.drawing < 0) return;
        // Its own references, one level deeper, with it on the chain.
        const std::uint32_t depth = reference.depth + 1;
        // The pointer is copied for the same reason: nested reads append to `out_.drawings`, while
        // the document and path must stay reachable during the walk.
        const std::shared_ptr<const ExternalDrawing> drawing = out_.drawings[outcome.drawing];
        chain.push_back(key);
        resolve_blocks(drawing->document, outcome.drawing, drawing->path, depth, chain);
        // Taken off again so that the chain holds only the ancestors. Two sibling references to
        // the same file are therefore a reuse, not a cycle.
        chain.pop_back();
    }

    // The drawing's path is part of the key because the same written path can lead to different
    // files from different folders. The returned reference stays valid when entries are added, as
    // map nodes do not move.
    const ExternalReferenceLocation& locate(const std::string& written, const std::string& drawing_path) {
        const auto known = located_.find({drawing_path, written});
        if (known != located_.end()) return known->second;
        return located_
            .emplace(std::make_pair(drawing_path, written),
                     locate_external_reference(written, drawing_path, options_.search_folders))
            .first->second;
    }

    struct ReadOutcome {
        // Damaged is the default, so the paths below that set only a reason, such as a reader's
        // error, report the file as damaged.
        ExternalReferenceStatus status = ExternalReferenceStatus::Damaged;
        std::string reason;
        std::int32_t drawing = -1;
    };

    ReadOutcome read(const std::filesystem::path& file, const std::string& key) {
        ReadOutcome outcome;
        if (out_.drawings.size() >= EXTERNAL_DRAWINGS_LIMIT) {
            outcome.status = ExternalReferenceStatus::Refused;
            outcome.reason = "more referenced drawings than " + std::to_string(EXTERNAL_DRAWINGS_LIMIT);
            return outcome;
        }
        std::error_code size_error;
        const std::uintmax_t bytes = std::filesystem::file_size(file, size_error);
        // Written as a subtraction so that adding a huge file size cannot overflow. `bytes_read_`
        // never passes the limit, so the difference cannot wrap: with 30 of 100 bytes used, a file
        // of 70 passes and one of 71 is refused.
        if (size_error || bytes > EXTERNAL_DRAWING_BYTES_LIMIT - bytes_read_) {
            outcome.status = ExternalReferenceStatus::Refused;
            outcome.reason = "the referenced drawings together are larger than " +
                             std::to_string(EXTERNAL_DRAWING_BYTES_LIMIT) + " bytes";
            return outcome;
        }
        // Charged before the read, so a file that turns out to be unreadable still uses up its
        // share of the limit.
        bytes_read_ += bytes;
        out_.bytes_read = bytes_read_;
        if (!options_.reader) {
            outcome.reason = "no reader";
            return outcome;
        }
        std::variant<Document, std::string> document = options_.reader(key);
        if (auto* error = std::get_if<std::string>(&document)) {
            outcome.reason = std::move(*error);
            return outcome;
        }
        auto drawing = std::make_shared<ExternalDrawing>();
        drawing->path = key;
        drawing->document = std::move(std::get<Document>(document));
        // Its blocks are drawn as the host's are, from their base points moved to the origin; it is
        // only read from here on.
        normalize_block_base_points(drawing->document);
        outcome.status = ExternalReferenceStatus::Loaded;
        // The index is taken before the append, so the first drawing gets 0. The value -1 remains
        // the mark for no drawing.
        outcome.drawing = static_cast<std::int32_t>(out_.drawings.size());
        out_.drawings.push_back(std::move(drawing));
        return outcome;
    }

    const ExternalReferenceOptions& options_;
    ExternalReferences& out_;
    std::map<std::pair<std::string, std::string>, ExternalReferenceLocation> located_;
    std::unordered_map<std::string, ReadOutcome> read_;
    std::uint64_t bytes_read_ = 0;
};

std::u16string utf16_of(std::string_view text) {
    std::vector<std::uint16_t> units;
    platform::utf16_append(units, text);
    return std::u16string(units.begin(), units.end());
}

// The texts the interface hands out, made once the references are resolved.
void fill_reference_texts(ExternalReferences& references) {
    // Entry n of `reference_texts` belongs to reference n, and likewise for the drawing paths
    // below. Nothing may be added to either list afterwards without its text.
    references.reference_texts.reserve(references.references.size());
    for (const ExternalReference& reference : references.references) {
        references.reference_texts.push_back({utf16_of(reference.name), utf16_of(reference.written_path),
                                              utf16_of(reference.found_path), utf16_of(reference.reason)});
    }
    references.drawing_paths.reserve(references.drawings.size());
    for (const auto& drawing : references.drawings)
        references.drawing_paths.push_back(utf16_of(drawing->path));
}

// Guards `folders_setting`, which is shared by the whole process; the setter and the getter below
// both take it.
std::mutex folders_mutex;
std::vector<std::string> folders_setting;

bool any_external_block(const Document& document) {
    return std::any_of(document.block_records.begin(), document.block_records.end(), [](const auto& entry) {
        return entry.record.is_xref || entry.record.is_xref_overlaid;
    });
}

}  // namespace

std::shared_ptr<const ExternalReferences> resolve_external_references(
    const Document& host, const ExternalReferenceOptions& options) {
    // A host without external blocks gives null rather than an empty result, so callers must test
    // the pointer.
    if (!any_external_block(host)) return nullptr;
    auto out = std::make_shared<ExternalReferences>();
    Resolution resolution(options, *out);
    std::vector<std::string> chain;
    // With the host's key first on the chain, a nested drawing that refers back to the host is
    // reported as a cycle. Without a host path there is no key to compare.
    if (!options.host_path.empty()) chain.push_back(file_key(platform::path_from_utf8(options.host_path)));
    resolution.resolve_blocks(host, -1, options.host_path, 1, chain);
    fill_reference_texts(*out);
    return out;
}

void set_external_reference_folders(std::vector<std::string> folders) {
    std::lock_guard lock(folders_mutex);
    folders_setting = std::move(folders);
}

// Returns a copy made under the lock, so the caller's list does not change when the setting is
// replaced later.
std::vector<std::string> external_reference_folders() {
    std::lock_guard lock(folders_mutex);
    return folders_setting;
}

// The result holds plain pointers to the documents, and its function captures `references` by
// reference, so `references` must outlive it. The order of the documents is kept, which makes the
// index returned by `shown` valid in `drawings`.
SearchReferences search_references_of(const ExternalReferences& references) {
    SearchReferences out;
    out.drawings.reserve(references.drawings.size());
    for (const auto& drawing : references.drawings)
        out.drawings.push_back(&drawing->document);
    // Gives a drawing only for a loaded reference; an unknown block and any other status give no
    // value.
    out.shown = [&references](std::int32_t owner, Handle block) -> std::optional<std::uint32_t> {
        const ExternalReference* reference = references.find(owner, block);
        if (reference == nullptr || reference->status != ExternalReferenceStatus::Loaded ||
            reference->drawing < 0)
            return std::nullopt;
        return static_cast<std::uint32_t>(reference->drawing);
    };
    return out;
}

// Builds one line per failed reference behind a count, for example "1 external reference(s) could
// not be loaded:", then on a new line "Plan (plan.dwg): refused", followed by the reason and the
// path if there are any.
std::optional<std::string> unresolved_references_message(const ExternalReferences& references) {
    std::string message;
    std::size_t count = 0;
    for (const ExternalReference& reference : references.references) {
        // Overlay is skipped along with Loaded because leaving out a nested overlay is a rule of
        // the resolution, not a failure to load.
        if (reference.status == ExternalReferenceStatus::Loaded ||
            reference.status == ExternalReferenceStatus::Overlay)
            continue;
        ++count;
        message += "\n";
        message += reference.name;
        message += " (";
        message += reference.written_path;
        message += "): ";
        message += external_reference_status_name(reference.status);
        // A reason that only repeats the status name is left out, so the line does not say the
        // same thing twice.
        if (!reference.reason.empty() &&
            reference.reason != external_reference_status_name(reference.status)) {
            message += ", ";
            message += reference.reason;
        }
        if (!reference.found_path.empty()) {
            message += " at ";
            message += reference.found_path;
        }
    }
    // The count is known only after the loop, which is why the lines are gathered first and the
    // heading is put in front of them here.
    if (count == 0) return std::nullopt;
    return std::to_string(count) + " external reference(s) could not be loaded:" + message;
}

}  // namespace cad
