#pragma once
// External references: the blocks whose definition is marked as an external reference (attached or
// overlaid) name another drawing by path. Each is looked for by the outside-file rule
// (core/platform/outside_file.h: as written when local, relative to the host's folder, by its name
// beside the host, by its name in the search folders of the settings), and only a regular local file
// that rule names is read. Each drawing is read once per open, however many references name it, on
// the open's pool and by the same readers and limits as the host. The references inside a referenced
// drawing are resolved the same way, but for overlaid ones, which are not shown through another
// reference; a reference back into its own chain, or deeper than the limit, is stopped and told.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/document.h"
#include "core/model/handle.h"
#include "core/model/notifications.h"
#include "core/search/free_search.h"

namespace cad::platform {
class WorkPool;
}

namespace cad {

// How far references are followed: the host's own are at depth 1.
inline constexpr std::uint32_t EXTERNAL_REFERENCE_DEPTH_LIMIT = 16;
// The most referenced drawings one open reads, and the most references it resolves.
inline constexpr std::size_t EXTERNAL_DRAWINGS_LIMIT = 256;
inline constexpr std::size_t EXTERNAL_REFERENCES_LIMIT = 65536;
// The most bytes of referenced files one open reads, all of them together.
inline constexpr std::uint64_t EXTERNAL_DRAWING_BYTES_LIMIT = std::uint64_t{4} << 30;

enum class ExternalReferenceStatus : std::uint8_t {
    Loaded,    // read; its drawing is `drawing`
    NotFound,  // no file where the rules look
    Refused,   // the path, or the file found, is of a kind that is never opened, or past a limit
    Damaged,   // found, but it does not read as a drawing
    Cycle,     // names a drawing of its own chain of references
    TooDeep,   // deeper than EXTERNAL_REFERENCE_DEPTH_LIMIT
    Overlay,   // an overlaid reference inside a referenced drawing: not shown, not read
};

// "loaded", "not found", "refused", "damaged", "cycle", "too deep", "overlay".
const char* external_reference_status_name(ExternalReferenceStatus status);

// One referenced drawing, read once.
struct ExternalDrawing {
    std::string path;  // the file read (UTF-8), its links followed
    Document document;
};

// One external-reference block of one drawing (the host, or a referenced drawing).
struct ExternalReference {
    // The drawing whose block this is: -1 the host, else an index into `drawings`.
    std::int32_t owner = -1;
    Handle block_handle = 0;
    std::string name;          // the block's name
    std::string written_path;  // the path the block gives
    bool overlaid = false;
    std::uint32_t depth = 1;
    ExternalReferenceStatus status = ExternalReferenceStatus::NotFound;
    // The file found (UTF-8; empty when none was), and why it is not loaded when it is not.
    std::string found_path;
    std::string reason;
    // The referenced drawing when loaded: an index into `drawings`, else -1.
    std::int32_t drawing = -1;
};

// Every external reference of one open and the drawings they read. The walk finds the reference of
// a block by its owner (the host or a referenced drawing) and its handle (`find`), and, when it is
// loaded, draws the model space of `drawings[reference.drawing]` in place of the block's entities.
struct ExternalReferences {
    std::vector<std::shared_ptr<const ExternalDrawing>> drawings;
    std::vector<ExternalReference> references;  // the host's first, then each drawing's as read
    // (owner, block handle) to an index into `references`.
    std::map<std::pair<std::int32_t, Handle>, std::size_t> by_block;
    // The bytes of the referenced files read, all of them together.
    std::uint64_t bytes_read = 0;
    // What the interface hands out, in UTF-16 and NUL-ended: per reference its name, written path,
    // file found and reason (in PREVIEW_REFERENCE_NAME ... order), and the path of each drawing read.
    std::vector<std::array<std::u16string, 4>> reference_texts;
    std::vector<std::u16string> drawing_paths;

    const ExternalReference* find(std::int32_t owner, Handle block_handle) const;
    bool empty() const { return references.empty(); }
};

// What the resolution reads a referenced drawing with: a read of the file at the path (UTF-8) that
// hands back the document, or the reason it does not read. Given by the build (the host's readers).
using ExternalDrawingReader = std::function<std::variant<Document, std::string>(const std::string& path)>;

struct ExternalReferenceOptions {
    // The host drawing's path (UTF-8), whose folder the relative and bare names are looked for in.
    std::string host_path;
    // The folders the settings list for references, in order.
    std::span<const std::string> search_folders;
    ExternalDrawingReader reader;
};

// Where the rules find the file of a reference that the drawing at `drawing_path` (UTF-8) writes as
// `written`: the first candidate that may be opened (`found`, and its path with links followed in
// `found_path`), else NotFound, or Refused with the reason and the file that may not be opened.
struct ExternalReferenceLocation {
    ExternalReferenceStatus status = ExternalReferenceStatus::NotFound;
    std::string reason;
    std::string found_path;
    std::optional<std::filesystem::path> found;
};
ExternalReferenceLocation locate_external_reference(std::string_view written, std::string_view drawing_path,
                                                    std::span<const std::string> search_folders);

// Resolves and reads the external references of `host` and, through them, of every drawing read;
// none when the host has no external-reference block.
std::shared_ptr<const ExternalReferences> resolve_external_references(
    const Document& host, const ExternalReferenceOptions& options);

// The folders the settings list for references (UTF-8), in order, for the opens started from now on.
void set_external_reference_folders(std::vector<std::string> folders);
std::vector<std::string> external_reference_folders();

// What the search walks of the drawings read: each loaded reference's drawing, by its owner and
// block, as the scene shows it (an overlay reached through another reference shows nothing). Reads
// `references`, which must outlive it.
SearchReferences search_references_of(const ExternalReferences& references);

// The one notification that lists the references not loaded (not the overlays that are not shown),
// each with its status and path; none when all loaded.
std::optional<std::string> unresolved_references_message(const ExternalReferences& references);

}  // namespace cad
