// The table and object decoders over every supported DWG of the corpus: every object-map handle
// catalogued, every record of the decoded types framed and decoded, counted by type against the
// manifest's independent reader, and chosen records compared with the DXF twins.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/decoder_registry.h"
#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {

using test::Json;

// The decoded types by the independent reader's names.
struct CountedType {
    // Key into Walk::counts, and the value that counted() matches against the code the catalogue
    // reports.
    DwgTypeCode code;
    // Key under the manifest's per-file "objects" node. The names differ from the DXF ones in
    // places, so twin_types() keeps its own table: BLOCK_HEADER here is BLOCK_RECORD there.
    const char* manifest_name;
};
// This one table drives walk's filter, the comparison with the manifest and the choice of records
// to cut. A code added here needs a registered decoder, because walk and the cutting test read the
// entry from dwg_find_decoder directly.
constexpr CountedType COUNTED[] = {
    {DWG_TYPE_LAYER, "LAYER"},
    {DWG_TYPE_STYLE, "STYLE"},
    {DWG_TYPE_LTYPE, "LTYPE"},
    {DWG_TYPE_APPID, "APPID"},
    {DWG_TYPE_DIMSTYLE, "DIMSTYLE"},
    {DWG_TYPE_BLOCK_HEADER, "BLOCK_HEADER"},
    {DWG_TYPE_VPORT, "VPORT"},
    {DWG_TYPE_VIEW, "VIEW"},
    {DWG_TYPE_UCS, "UCS"},
    {DWG_TYPE_VP_ENT_HDR, "VX_TABLE_RECORD"},
    {DWG_TYPE_BLOCK_CONTROL, "BLOCK_CONTROL"},
    {DWG_TYPE_VP_ENT_HDR_CONTROL, "VX_CONTROL"},
    {DWG_TYPE_DICTIONARY, "DICTIONARY"},
    {DWG_TYPE_DICTIONARY_WITH_DEFAULT, "DICTIONARYWDFLT"},
    {DWG_TYPE_DICTIONARY_VAR, "DICTIONARYVAR"},
    {DWG_TYPE_GROUP, "GROUP"},
    {DWG_TYPE_XRECORD, "XRECORD"},
    {DWG_TYPE_LAYOUT, "LAYOUT"},
    {DWG_TYPE_PLOT_SETTINGS, "PLOTSETTINGS"},
    {DWG_TYPE_SCALE, "SCALE"},
    {DWG_TYPE_DB_COLOR, "DBCOLOR"},
    {DWG_TYPE_IMAGE_DEF, "IMAGEDEF"},
    {DWG_TYPE_RASTER_VARIABLES, "RASTERVARIABLES"},
    {DWG_TYPE_SPATIAL_FILTER, "SPATIAL_FILTER"},
    {DWG_TYPE_SORT_ENTS_TABLE, "SORTENTSTABLE"},
    {DWG_TYPE_MLINESTYLE, "MLINESTYLE"},
    {DWG_TYPE_MLEADERSTYLE, "MLEADERSTYLE"},
    {DWG_TYPE_VISUALSTYLE, "VISUALSTYLE"},
    {DWG_TYPE_MATERIAL, "MATERIAL"},
    {DWG_TYPE_GEODATA, "GEODATA"},
    {DWG_TYPE_BLOCK_VISIBILITY_PARAMETER, "BLOCKVISIBILITYPARAMETER"},
    {DWG_TYPE_BLOCK_REPRESENTATION, "BLOCKREPRESENTATION"},
    {DWG_TYPE_TABLESTYLE, "TABLESTYLE"},
    {DWG_TYPE_VBA_PROJECT, "VBA_PROJECT"},
    {DWG_TYPE_IMAGE_DEF_REACTOR, "IMAGEDEF_REACTOR"},
    {DWG_TYPE_WIPEOUT_VARIABLES, "WIPEOUTVARIABLES"},
    {DWG_TYPE_PDF_DEFINITION, "PDFDEFINITION"},
    {DWG_TYPE_DWF_DEFINITION, "DWFDEFINITION"},
    {DWG_TYPE_DGN_DEFINITION, "DGNDEFINITION"},
    {DWG_TYPE_FIELD, "FIELD"},
    {DWG_TYPE_FIELDLIST, "FIELDLIST"},
};

// Linear search of COUNTED. It also serves as the predicate that picks the records for the
// byte-cut test, so both users agree on what a decoded type is.
bool counted(DwgTypeCode code) {
    return std::any_of(std::begin(COUNTED), std::end(COUNTED),
                       [&](const CountedType& t) { return t.code == code; });
}

// Every decoded record of one file by handle, with what the walk found on the way.
struct Walk {
    // Holds a record once its decoder returned an object, even if the alignment check then counted
    // it as misaligned.
    std::map<Handle, DwgDecodedObject> records;
    // A type that never decoded has no key here, so readers test count() before calling at().
    std::map<DwgTypeCode, std::size_t> counts;
    // Handles of the object map the catalogue could not resolve. Their type is unknown at that
    // point, so this covers the whole drawing and not just the types in COUNTED.
    std::size_t not_found = 0;
    // Records of counted types whose bytes could not be split into streams. They are missing from
    // both counts and records.
    std::size_t unframed = 0;
    // Framed records for which the decoder gave back something other than an object.
    std::size_t abandoned = 0;
    // Records decoded to an object whose streams did not end where they should. They still appear
    // in counts and records.
    std::size_t misaligned = 0;
};

// Walks the object map once, taking each handle through catalogue lookup, type filter, framing,
// decoding and the alignment check; a handle that drops out at one stage raises that stage's
// counter. Precondition: output.details and its object_reader are set, since both are dereferenced
// at once.
Walk walk(const DwgReadOutput& output) {
    Walk w;
    const DwgReadDetails& details = *output.details;
    const DwgObjectReader& reader = *details.object_reader;
    // The class map comes from this drawing's own class list, because class-based types get their
    // numeric codes per file. It is built once and reused for every lookup.
    const DwgClassCodeMap class_codes = dwg_class_code_map(output.document.classes);
    for (const Handle handle : dwg_object_map_handles(reader)) {
        const DwgCatalogLookup lookup = dwg_catalog_entry_for(reader, class_codes, handle);
        const auto* found = std::get_if<DwgCatalogFound>(&lookup);
        if (!found) {
            ++w.not_found;
            continue;
        }
        // The filter follows the lookup on purpose: the code is known only from the catalogue
        // entry, and unresolved handles of other types must still reach not_found.
        if (!counted(found->code)) continue;
        auto record = dwg_read_object_record(reader, static_cast<std::uint64_t>(found->offset));
        if (!record) {
            ++w.unframed;
            continue;
        }
        const DwgDecoderEntry* entry = dwg_find_decoder(found->code);
        // Fresh lists for each record, dropped at the end of the iteration: the walk judges a
        // decoder by its result and its stream positions, not by what it reported.
        NotificationList notifications;
        ReaderDiagnostics diagnostics;
        const DwgRecordRef ref{handle, found->code, entry->dxf_name, entry->record_class};
        // Decoding advances the readers inside record->streams, and the check below reads their
        // final positions. The record must therefore stay alive, and nothing may read from its
        // streams in between.
        DwgDecodedRecord decoded =
            dwg_decode_contained(entry->decode, record->streams, ref, notifications, diagnostics);
        auto* object = std::get_if<DwgDecodedObject>(&decoded);
        if (!object) {
            ++w.abandoned;
            continue;
        }
        ++w.counts[found->code];
        // A decoder that read its fields right ends exactly at the end of the main data and
        // leaves less than a handle's bits of the handle stream.
        const DwgStreamSet& streams = record->streams;
        // From AC1021 on, text sits in a string stream of its own behind the main data, so the
        // main fields stop where that stream starts. Earlier versions keep text inline and run to
        // the end of the main data.
        const std::int64_t main_end = streams.header.version >= DwgVersion::AC1021
                                          ? streams.header.string_stream_start_bit
                                          : streams.header.main_data_end_bit;
        // The main stream must match to the bit: one field too many or too few shows here even if
        // the values look plausible. A handle reference takes at least one byte, so up to 7
        // leftover bits can be padding, while 8 could be a handle nobody read.
        if (static_cast<std::int64_t>(dwg_bit_position(streams.main)) != main_end ||
            dwg_handle_bits_left(streams) >= 8) {
            // The increment sits in the condition, so each misaligned record is counted but only
            // the first four print a message. Without the cap, one wrong decoder would flood the
            // log.
            if (++w.misaligned < 5)
                ADD_FAILURE() << std::hex << "handle " << handle << " type " << std::dec << found->code
                              << " ends at bit " << dwg_bit_position(streams.main) << " of " << main_end
                              << ", " << dwg_handle_bits_left(streams) << " handle bits left";
        }
        // The move comes last because it empties the decoded object; the checks above use only the
        // streams and the catalogue entry.
        w.records.emplace(handle, std::move(*object));
    }
    return w;
}

TEST(DwgTablesObjectsCorpus, EveryRecordOfTheDecodedTypesIsCountedAsTheIndependentReaderSays) {
    CAD_REQUIRE_CORPUS(root);
    const Json manifest = test::load_manifest(root);
    const Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    for (const auto& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        // Has to hold before walk is called, which dereferences the reader without looking.
        ASSERT_TRUE(output->details->object_reader);
        const Walk w = walk(*output);
        // These four must be zero for the counts below to mean much: a record lost at an earlier
        // stage would otherwise show up only as a count that is one short.
        EXPECT_EQ(w.not_found, 0u);
        EXPECT_EQ(w.unframed, 0u);
        EXPECT_EQ(w.abandoned, 0u);
        EXPECT_EQ(w.misaligned, 0u);
        // The chained lookups expect the manifest to have an entry with an "independent_reader"
        // node for each supported drawing; only the last step is checked.
        const Json* objects = files->get(relative)->get("independent_reader")->get("objects");
        ASSERT_NE(objects, nullptr);
        for (const CountedType& type : COUNTED) {
            const Json* expected = objects->get(type.manifest_name);
            // A type the manifest does not list counts as zero expected. The comparison thus works
            // both ways: a record decoded as a type the other reader never saw fails just like a
            // missing one.
            const auto want = expected ? static_cast<std::size_t>(*expected->number()) : 0u;
            const auto have = w.counts.count(type.code) ? w.counts.at(type.code) : 0u;
            EXPECT_EQ(have, want) << type.manifest_name;
        }
    }
}

// ---- The DXF twins, by their raw pairs ---------------------------------------------------------

// One record of a twin's TABLES, BLOCKS, ENTITIES or OBJECTS section: its type and its pairs.
struct TwinRecord {
    // Name of the enclosing section, for example TABLES. It separates records that share a type
    // name or need section-specific checks.
    std::string section;
    std::string type;
    // Pairs in file order with repeated codes kept, because lists such as dash lengths or
    // dictionary entries are told by order alone. The code 0 pair that opened the record is held
    // in type and not repeated here.
    std::vector<std::pair<int, std::string>> pairs;

    // Returns the earliest value of a code, or null if the code is absent. The pointer leads into
    // pairs, so it holds only while the record stays unchanged and in place.
    const std::string* first(int code) const {
        for (const auto& [c, v] : pairs)
            if (c == code) return &v;
        return nullptr;
    }
    // Collects each value of a repeated code in file order; an absent code gives an empty vector.
    std::vector<std::string> all(int code) const {
        std::vector<std::string> out;
        for (const auto& [c, v] : pairs)
            if (c == code) out.push_back(v);
        return out;
    }
};

// Parses hexadecimal text in either case: "1F" gives 1 * 16 + 15 = 31. It stops at the first other
// character, so "1F " is also 31, while empty text or a leading space gives 0.
Handle hex(const std::string& text) {
    Handle value = 0;
    for (const char c : text) {
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                   : -1;
        if (digit < 0) break;
        value = value * 16 + static_cast<Handle>(digit);
    }
    return value;
}

// Strips spaces from both ends and a carriage return from the back. DXF pads group codes on the
// left, as in "  0", and files with CRLF line ends leave the "\r" behind because they are read in
// binary mode.
std::string trim(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    return text.substr(start);
}

// by_handle stores indexes and not pointers, so a Twin can be moved or copied, as happens when
// twins are pushed into a vector, without its lookups going stale.
struct Twin {
    std::vector<TwinRecord> records;
    std::map<Handle, std::size_t> by_handle;

    // Null when the twin has no record under the handle; otherwise a pointer valid as long as this
    // Twin lives unchanged.
    const TwinRecord* at(Handle h) const {
        const auto found = by_handle.find(h);
        return found == by_handle.end() ? nullptr : &records[found->second];
    }
};

// Reads an ASCII DXF as alternating code and value lines, opens a record at each code 0 inside a
// section and attaches the following pairs to it. A second pass then indexes the records by
// handle. A path that cannot be opened gives a Twin with no records.
Twin read_twin_pairs(const std::filesystem::path& path) {
    Twin twin;
    std::ifstream in(path, std::ios::binary);
    std::string code_line;
    std::string value;
    std::string section;
    bool section_name_next = false;
    // Both lines must be read for the pair to count, so a lone code line at the end of the file is
    // dropped.
    while (std::getline(in, code_line) && std::getline(in, value)) {
        const int code = std::atoi(trim(code_line).c_str());
        // Only the carriage return is removed. Spaces stay, because they can belong to a name or
        // text that is later compared exactly.
        if (!value.empty() && value.back() == '\r') value.pop_back();
        if (code == 0) {
            if (value == "SECTION") {
                // The section's name arrives in the next code 2 pair, so a flag carries the state
                // over to that pair.
                section_name_next = true;
                continue;
            }
            if (value == "ENDSEC") {
                // An empty section means "between sections": pairs are ignored until the next
                // SECTION has been named. This also keeps the closing EOF out of the records.
                section.clear();
                continue;
            }
            if (section.empty()) continue;
            twin.records.push_back({section, value, {}});
            continue;
        }
        if (section_name_next && code == 2) {
            section = value;
            section_name_next = false;
            continue;
        }
        // Pairs of the HEADER section belong to no record. That section comes first in a DXF, so
        // records is still empty and they fall away here.
        if (!twin.records.empty() && !section.empty()) twin.records.back().pairs.emplace_back(code, value);
    }
    // Done after reading because a record's handle comes in a pair behind its type. DIMSTYLE gives
    // its handle under 105, where the other types use 5.
    for (std::size_t i = 0; i < twin.records.size(); ++i) {
        const TwinRecord& r = twin.records[i];
        const std::string* handle = r.first(r.type == "DIMSTYLE" ? 105 : 5);
        // emplace keeps the first record if a handle occurs twice. Records without a handle pair
        // stay in records but cannot be found through at().
        if (handle) twin.by_handle.emplace(hex(*handle), i);
    }
    return twin;
}

// The tolerance is 1e-9 absolute for values up to 1 in size and relative above that: near 19000 a
// difference of about 1.9e-5 still passes. The floor of 1.0 keeps values close to zero from
// needing an exact match.
bool near_twin(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// An absent code reads as 0.0, which cannot be told from a written zero, so callers that care test
// first(code) beforehand.
double real(const TwinRecord& r, int code) {
    const std::string* v = r.first(code);
    return v ? std::atof(v->c_str()) : 0.0;
}

// An absent code reads as 0. The LAYER check relies on this: a layer without a 70 pair is taken to
// have no flags set.
int integer(const TwinRecord& r, int code) {
    const std::string* v = r.first(code);
    return v ? std::atoi(trim(*v).c_str()) : 0;
}

// The twin's record types and the decoded type codes they pair with.
const std::map<std::string, DwgTypeCode>& twin_types() {
    // Built on the first call and then shared. Callers compare a find() result from one call with
    // end() from another, which is valid only because both refer to the same map.
    static const std::map<std::string, DwgTypeCode> types = {
        {"LAYER", DWG_TYPE_LAYER},
        {"STYLE", DWG_TYPE_STYLE},
        {"LTYPE", DWG_TYPE_LTYPE},
        {"APPID", DWG_TYPE_APPID},
        {"DIMSTYLE", DWG_TYPE_DIMSTYLE},
        {"BLOCK_RECORD", DWG_TYPE_BLOCK_HEADER},
        {"VPORT", DWG_TYPE_VPORT},
        {"VIEW", DWG_TYPE_VIEW},
        {"UCS", DWG_TYPE_UCS},
        {"DICTIONARY", DWG_TYPE_DICTIONARY},
        {"ACDBDICTIONARYWDFLT", DWG_TYPE_DICTIONARY_WITH_DEFAULT},
        {"DICTIONARYVAR", DWG_TYPE_DICTIONARY_VAR},
        {"GROUP", DWG_TYPE_GROUP},
        {"XRECORD", DWG_TYPE_XRECORD},
        {"LAYOUT", DWG_TYPE_LAYOUT},
        {"PLOTSETTINGS", DWG_TYPE_PLOT_SETTINGS},
        {"SCALE", DWG_TYPE_SCALE},
        {"DBCOLOR", DWG_TYPE_DB_COLOR},
        {"IMAGEDEF", DWG_TYPE_IMAGE_DEF},
        {"RASTERVARIABLES", DWG_TYPE_RASTER_VARIABLES},
        {"SPATIAL_FILTER", DWG_TYPE_SPATIAL_FILTER},
        {"SORTENTSTABLE", DWG_TYPE_SORT_ENTS_TABLE},
    };
    return types;
}

// The name a decoded table record carries.
std::optional<std::string> decoded_name(const DwgDecodedPayload& payload) {
    // The visitor is instantiated for each payload type and chosen at compile time. A type without
    // a name member, or with one that is not a std::string, yields nullopt, so new payload types
    // need no change here. decltype(r.name) gives the member's declared type, so the const
    // reference does not disturb the comparison.
    return std::visit(
        [](const auto& r) -> std::optional<std::string> {
            if constexpr (requires { r.name; }) {
                if constexpr (std::is_same_v<decltype(r.name), std::string>) return r.name;
            }
            return std::nullopt;
        },
        payload);
}

TEST(DwgTablesObjectsCorpus, RecordsAgreeWithTheDxfTwins) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t files = 0;
    for (const auto& relative : test::corpus_twin_dwgs(root)) {
        SCOPED_TRACE(relative);
        // Checked after the loop, so a search that finds few or no twins cannot pass by comparing
        // nothing.
        ++files;
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output);
        const Walk w = walk(*output);
        const Twin twin = read_twin_pairs((root / relative).replace_extension(".dxf"));
        const DwgVersion version = output->document.version;
        // Each block's BLOCK and ENDBLK markers and the entities it owns, by the twin.
        struct Owned {
            // Zero stands for a marker the twin does not show for this block.
            Handle begin = 0, end = 0;
            std::set<Handle> entities;
        };
        std::map<Handle, Owned> owned_by;
        for (const TwinRecord& r : twin.records) {
            if (r.section != "ENTITIES" && r.section != "BLOCKS") continue;
            // The owner is the last 330 before the first subclass marker. Reactor handles also use
            // 330 and are written ahead of the owner, so each later one overwrites the earlier.
            // After code 100 the same number has other meanings, hence the break.
            Handle owner = 0;
            for (const auto& [code, value] : r.pairs) {
                if (code == 100) break;
                if (code == 330) owner = hex(value);
            }
            const std::string* own = r.first(5);
            if (!own || owner == 0) continue;
            // Entities are filed under whatever their 330 names. Those owned by something other
            // than a block end up under a handle that the BLOCK_RECORD check does not ask for.
            Owned& o = owned_by[owner];
            if (r.type == "BLOCK") {
                o.begin = hex(*own);
            } else if (r.type == "ENDBLK") {
                o.end = hex(*own);
            } else {
                o.entities.insert(hex(*own));
            }
        }
        std::size_t failures = 0;
        // Prints at most eight messages per drawing but counts them all; the expectation after the
        // loop turns the total into the verdict.
        auto fail = [&](const std::string& what) {
            if (++failures <= 8) ADD_FAILURE() << what;
        };
        for (const TwinRecord& record : twin.records) {
            const auto type = twin_types().find(record.type);
            if (type == twin_types().end()) continue;
            const std::string* handle_text = record.first(record.type == "DIMSTYLE" ? 105 : 5);
            if (!handle_text) continue;
            const Handle handle = hex(*handle_text);
            // The twin was saved apart from the drawing: records it added, or that took a handle
            // the drawing gives another object, have no counterpart.
            const auto found = w.records.find(handle);
            // The object map, not the walk, decides whether the drawing knows the handle. Only a
            // handle absent from the map is treated as the twin's own addition.
            if (!output->details->object_map.count(handle)) continue;
            if (found == w.records.end()) {
                // Reported and not skipped, so a record the walk could not frame or decode shows
                // up here under its handle.
                fail(record.type + " " + *handle_text + " has no decoded record");
                continue;
            }
            // This guard also protects the std::get calls below: each asks for the payload of the
            // twin's type and would throw on another.
            if (found->second.type_code != type->second) continue;
            const DwgDecodedObject& decoded = found->second;
            // Table records by name; anonymous blocks aside.
            if (record.section == "TABLES") {
                // Anonymous block names start with "*" and are excused from matching. For APPID
                // the twin's name need only be a prefix of ours; rfind(x, 0) == 0 is the test for
                // "starts with".
                const std::string* name = record.first(2);
                const auto ours = decoded_name(decoded.record);
                // Some twins cut long application names short.
                if (name && ours && !(record.type == "BLOCK_RECORD" && name->rfind("*", 0) == 0) &&
                    *ours != *name && !(record.type == "APPID" && ours->rfind(*name, 0) == 0))
                    fail(record.type + " " + *handle_text + " named " + *ours + ", twin " + *name);
            }
            if (record.type == "LAYER") {
                const auto& layer = std::get<DecodedLayer>(decoded.record);
                const int flags = integer(record, 70);
                const int color = integer(record, 62);
                // Bits 1, 2 and 4 of code 70 are frozen, frozen in new viewports and locked. DXF
                // tells that a layer is off by a negative colour number, so 62 = -7 means colour 7
                // switched off. That last test applies from AC1015 on.
                const bool ok = layer.frozen == ((flags & 1) != 0) &&
                                layer.frozen_in_new_viewports == ((flags & 2) != 0) &&
                                layer.locked == ((flags & 4) != 0) &&
                                (version < DwgVersion::AC1015 || layer.off == (color < 0));
                if (!ok) fail("LAYER " + layer.name + " flags");
                // A 420 pair means the layer has a true colour, and then the index in 62 is not
                // the whole colour, so the check is left out. The absolute value removes the sign
                // that marks a layer as off.
                if (!record.first(420) &&
                    layer.color != color_from_aci(static_cast<std::int16_t>(std::abs(color))))
                    fail("LAYER " + layer.name + " colour");
                if (version >= DwgVersion::AC1015 && record.first(370) &&
                    layer.line_weight != integer(record, 370))
                    fail("LAYER " + layer.name + " line weight " + std::to_string(layer.line_weight));
                if (const std::string* linetype = record.first(6)) {
                    // The twin names the linetype while the drawing refers to it by handle, so the
                    // name is resolved through the twin's LTYPE records. A name without such a
                    // record leaves 0, which then has to equal our handle. Each matching LTYPE
                    // must carry a code 5, since it is dereferenced.
                    Handle expected = 0;
                    for (const TwinRecord& other : twin.records)
                        if (other.type == "LTYPE" && other.first(2) && *other.first(2) == *linetype)
                            expected = hex(*other.first(5));
                    if (layer.linetype != expected) fail("LAYER " + layer.name + " linetype");
                }
                if (version >= DwgVersion::AC1015 && record.first(390) &&
                    layer.plot_style != hex(*record.first(390)))
                    fail("LAYER " + layer.name + " plot style");
                if (version >= DwgVersion::AC1021 && record.first(347) &&
                    layer.material != hex(*record.first(347)))
                    fail("LAYER " + layer.name + " material");
            }
            // The three expect helpers compare only where the twin writes the code, as DXF leaves
            // out some values. They look at the first occurrence, so they do not suit repeated
            // codes.
            auto expect_real = [&](const char* what, double ours, int code) {
                if (record.first(code) && !near_twin(ours, real(record, code)))
                    fail(record.type + " " + *handle_text + " " + what + " " + std::to_string(ours) +
                         ", twin " + *record.first(code));
            };
            auto expect_int = [&](const char* what, long long ours, int code) {
                if (record.first(code) && ours != integer(record, code))
                    fail(record.type + " " + *handle_text + " " + what + " " + std::to_string(ours) +
                         ", twin " + *record.first(code));
            };
            // When reading a failure, note that our handle prints in decimal and the twin's text
            // is hexadecimal: 0x11 appears as 17 beside the twin's 11 although they are equal.
            auto expect_handle = [&](const char* what, Handle ours, int code) {
                if (record.first(code) && ours != hex(*record.first(code)))
                    fail(record.type + " " + *handle_text + " " + what + " " + std::to_string(ours) +
                         ", twin " + *record.first(code));
            };
            if (record.type == "STYLE") {
                const auto& style = std::get<DecodedTextStyle>(decoded.record);
                expect_real("last height", style.last_height, 42);
                expect_real("width factor", style.width_factor, 41);
                if (record.first(3) && style.font_file != *record.first(3))
                    fail("STYLE font " + style.font_file);
                // The flag word is rebuilt from the two decoded booleans, 1 for a shape file and 4
                // for vertical text, so both together give 5. It is compared as a whole, so any
                // further bit set in the twin also fails.
                expect_int("flags", (style.shape_file ? 1 : 0) | (style.vertical ? 4 : 0), 70);
            }
            if (record.type == "LTYPE") {
                const auto& linetype = std::get<DecodedLinetype>(decoded.record);
                expect_real("pattern length", linetype.pattern_length, 40);
                const auto lengths = record.all(49);
                // Starting from the size comparison keeps the loop in range: with unequal counts
                // same is already false and no element is read.
                bool same = lengths.size() == linetype.dashes.size();
                for (std::size_t i = 0; same && i < lengths.size(); ++i)
                    same = near_twin(linetype.dashes[i].length, std::atof(lengths[i].c_str()));
                if (!same) fail("LTYPE " + linetype.name + " dashes");
            }
            if (record.type == "DIMSTYLE") {
                const auto& d = std::get<DecodedDimStyle>(decoded.record);
                expect_real("DIMASZ", d.dimasz, 41);
                expect_real("DIMEXO", d.dimexo, 42);
                expect_real("DIMDLI", d.dimdli, 43);
                expect_real("DIMTXT", d.dimtxt, 140);
                expect_real("DIMGAP", d.dimgap, 147);
                expect_int("DIMTAD", d.dimtad, 77);
                expect_int("DIMZIN", d.dimzin, 78);
                expect_int("DIMDEC", d.dimdec, 271);
                // These two are compared only from AC1015 on, the versions in which the drawing's
                // DIMSTYLE record carries them.
                if (version >= DwgVersion::AC1015) {
                    expect_int("DIMDSEP", d.dimdsep, 278);
                    expect_handle("DIMTXSTY", d.dimtxsty, 340);
                }
            }
            if (record.type == "VIEW") {
                const auto& view = std::get<DecodedView>(decoded.record);
                expect_real("height", view.view_height, 40);
                expect_real("width", view.view_width, 41);
                expect_real("lens", view.lens_length, 42);
            }
            if (record.type == "DICTIONARY" || record.type == "ACDBDICTIONARYWDFLT") {
                // Rebuilds the entries from alternating pairs: a 3 opens an entry with its name
                // and the next 350 or 360 fills in its handle. An entry without a handle keeps 0.
                std::vector<std::pair<std::string, Handle>> expected;
                for (const auto& [code, value] : record.pairs) {
                    if (code == 3) expected.emplace_back(value, 0);
                    // The empty check matters because a 360 can precede the first name, where it
                    // refers to the object's extension dictionary and not to an entry.
                    if ((code == 350 || code == 360) && !expected.empty())
                        expected.back().second = hex(value);
                }
                const auto& entries = record.type == "DICTIONARY"
                                          ? std::get<DecodedDictionary>(decoded.record).entries
                                          : std::get<DecodedDictionaryWithDefault>(decoded.record).entries;
                // Entries the twin's save made afresh have handles of their own, some of which the
                // drawing gives other objects: an entry is compared where the drawing holds an
                // object of the twin's type under the twin's handle. A twin dictionary sharing no
                // name with ours is another object under a reused handle.
                auto same_object = [&](Handle h) {
                    // False as soon as either side lacks the handle or the types differ, including
                    // a twin type that twin_types() does not list.
                    const TwinRecord* r = twin.at(h);
                    const auto ours = w.records.find(h);
                    if (!r || ours == w.records.end()) return false;
                    const auto code = twin_types().find(r->type);
                    return code != twin_types().end() && code->second == ours->second.type_code;
                };
                const bool related = std::any_of(expected.begin(), expected.end(), [&](const auto& entry) {
                    return std::any_of(entries.begin(), entries.end(),
                                       [&](const auto& ours) { return ours.first == entry.first; });
                });
                for (const auto& entry : expected) {
                    if (!related || !same_object(entry.second)) continue;
                    // Name and handle must match together. The test runs one way: it reports twin
                    // entries missing from ours, while extra entries of ours pass.
                    if (std::find(entries.begin(), entries.end(), entry) == entries.end())
                        fail(record.type + " " + *handle_text + " lacks " + entry.first);
                }
                if (record.type == "ACDBDICTIONARYWDFLT")
                    expect_handle("default",
                                  std::get<DecodedDictionaryWithDefault>(decoded.record).default_entry, 340);
            }
            if (record.type == "GROUP") {
                const auto& group = std::get<DecodedGroup>(decoded.record);
                // Compared as vectors, so the members' order counts as well as their handles.
                std::vector<Handle> expected;
                for (const std::string& h : record.all(340))
                    expected.push_back(hex(h));
                if (group.entities != expected) fail("GROUP " + *handle_text + " entities");
                if (record.first(300) && group.description != *record.first(300)) fail("GROUP description");
            }
            if (record.type == "SCALE") {
                const auto& scale = std::get<DecodedScale>(decoded.record);
                if (record.first(300) && scale.name != *record.first(300)) fail("SCALE name " + scale.name);
                expect_real("paper units", scale.paper_units, 140);
                expect_real("drawing units", scale.drawing_units, 141);
            }
            if (record.type == "IMAGEDEF") {
                const auto& image = std::get<DecodedImageDef>(decoded.record);
                if (record.first(1) && image.file_path != *record.first(1))
                    fail("IMAGEDEF path " + image.file_path);
                // Codes 10 and 20 hold the image size in pixels, 11 and 21 the size of one pixel
                // in drawing units.
                expect_real("width", image.width, 10);
                expect_real("height", image.height, 20);
                expect_real("pixel width", image.pixel_width, 11);
                expect_real("pixel height", image.pixel_height, 21);
            }
            if (record.type == "RASTERVARIABLES") {
                const auto& raster = std::get<DecodedRasterVariables>(decoded.record);
                expect_int("frame", raster.image_frame, 70);
                expect_int("quality", raster.image_quality, 71);
                expect_int("units", raster.units, 72);
            }
            if (record.type == "SORTENTSTABLE") {
                const auto& table = std::get<DecodedSortEntsTable>(decoded.record);
                // Each pair is held as sort handle first, entity second, the reverse of the order
                // in the twin, where the entity's 331 precedes the 5. For example 331 = 81B
                // followed by 5 = 82A becomes {0x82A, 0x81B}.
                std::vector<std::pair<Handle, Handle>> expected;
                Handle block = 0;
                bool seen_subclass = false;
                for (const auto& [code, value] : record.pairs) {
                    if (code == 100) seen_subclass = true;
                    // Before the first subclass marker, 5 is the table's own handle and 330 its
                    // owner. Reading them as data would give a wrong block and could disturb the
                    // pairs.
                    if (!seen_subclass) continue;
                    if (code == 330) block = hex(value);
                    if (code == 331) expected.emplace_back(0, hex(value));
                    if (code == 5 && !expected.empty()) expected.back().first = hex(value);
                }
                if (table.entries != expected) fail("SORTENTSTABLE " + *handle_text + " pairs");
                if (table.block_owner != block) fail("SORTENTSTABLE " + *handle_text + " block");
            }
            if (record.type == "LAYOUT") {
                const auto& layout = std::get<DecodedLayout>(decoded.record);
                std::string name;
                Handle block = 0, last_viewport = 0;
                int tab = 0;
                bool in_layout = false;
                for (const auto& [code, value] : record.pairs) {
                    // A LAYOUT record begins with the plot settings subclass, which uses code 1
                    // for its own name. Values therefore count only while the latest marker is
                    // AcDbLayout, and another marker switches the collection off again.
                    if (code == 100) in_layout = value == "AcDbLayout";
                    if (!in_layout) continue;
                    if (code == 1) name = value;
                    if (code == 71) tab = std::atoi(trim(value).c_str());
                    if (code == 330) block = hex(value);
                    if (code == 331) last_viewport = hex(value);
                }
                // A drawing may leave the last active viewport unset where its twin names one.
                if (layout.name != name || layout.tab_order != tab || layout.paper_space_block != block ||
                    (layout.last_active_viewport != 0 && layout.last_active_viewport != last_viewport))
                    fail("LAYOUT " + *handle_text + " " + layout.name + " tab " +
                         std::to_string(layout.tab_order) + " block " +
                         std::to_string(layout.paper_space_block) + " viewport " +
                         std::to_string(layout.last_active_viewport) + "; twin " + name + " tab " +
                         std::to_string(tab) + " block " + std::to_string(block) + " viewport " +
                         std::to_string(last_viewport));
            }
            if (record.type == "BLOCK_RECORD") {
                const auto& block = std::get<DecodedBlockHeader>(decoded.record);
                // value_or(0) lets a block without a layout match a twin that writes a 340 of 0.
                if (version >= DwgVersion::AC1015 && record.first(340) &&
                    block.layout.value_or(0) != hex(*record.first(340)))
                    fail("BLOCK_RECORD " + block.name + " layout");
                // A block whose markers the twin did not list with an owner has no entry, and its
                // marker and ownership checks are left out.
                const auto markers = owned_by.find(handle);
                if (markers != owned_by.end()) {
                    if (block.block_entity != markers->second.begin)
                        fail("BLOCK_RECORD " + block.name + " BLOCK");
                    if (block.end_block_entity != markers->second.end)
                        fail("BLOCK_RECORD " + block.name + " ENDBLK");
                    // Only from AC1018 on does the block record list the entities it owns; earlier
                    // versions store just the first and last of a chain. Sets are used because
                    // order is no part of this comparison.
                    if (version >= DwgVersion::AC1018) {
                        std::set<Handle> ours(block.owned.begin(), block.owned.end());
                        if (ours != markers->second.entities)
                            fail("BLOCK_RECORD " + block.name + " owns " + std::to_string(ours.size()) +
                                 ", twin " + std::to_string(markers->second.entities.size()));
                    }
                }
                if (version >= DwgVersion::AC1015) {
                    // The twin lists the block's insertions as repeated 331 pairs. If it writes
                    // none the set is empty, and our list must be empty too.
                    std::set<Handle> inserts;
                    for (const std::string& h : record.all(331))
                        inserts.insert(hex(h));
                    if (std::set<Handle>(block.inserts.begin(), block.inserts.end()) != inserts)
                        fail("BLOCK_RECORD " + block.name + " inserts");
                }
            }
        }
        EXPECT_EQ(failures, 0u);
    }
    EXPECT_GT(files, 30u);
}

// Records named by handle in chosen files, with the values their twins and the drawings hold.
TEST(DwgTablesObjectsCorpus, NamedRecords) {
    CAD_REQUIRE_CORPUS(root);
    const std::vector<std::string> examples = {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg",
                                               "example_2010.dwg", "example_2013.dwg", "example_2018.dwg"};
    const std::vector<std::string> leaders = {"2000/Leader.dwg", "2004/Leader.dwg", "2007/Leader.dwg",
                                              "2010/Leader.dwg", "2013/Leader.dwg", "2018/Leader.dwg"};
    std::map<std::string, Walk> walks;
    std::map<std::string, DwgVersion> versions;
    // Reads and walks a drawing on first use and keeps the result, since several checks share
    // files. A drawing that cannot be read is reported once and cached as an empty walk, so later
    // lookups in it fail by handle. References stay valid because a std::map does not move its
    // elements on insertion.
    auto walk_of = [&](const std::string& file) -> const Walk& {
        if (!walks.count(file)) {
            auto output = read_dwg_file(root / file, nullptr, false);
            EXPECT_TRUE(output) << file;
            versions[file] = output ? output->document.version : DwgVersion::Unknown;
            walks[file] = output ? walk(*output) : Walk{};
        }
        return walks[file];
    };
    // Returns a pointer into the cached walk, or null after recording a failure, so each caller
    // wraps its checks in an if. EXPECT is used because an ASSERT returns without a value and
    // cannot stand in a lambda that returns one.
    auto get = [&](const std::string& file, Handle handle) -> const DwgDecodedPayload* {
        const Walk& w = walk_of(file);
        const auto found = w.records.find(handle);
        EXPECT_NE(found, w.records.end()) << file << " " << std::hex << handle;
        return found == w.records.end() ? nullptr : &found->second.record;
    };
    for (const std::string& file : {examples[0], examples[1]}) {
        SCOPED_TRACE(file);
        if (const auto* p = get(file, 0x75D)) {
            const auto& layer = std::get<DecodedLayer>(*p);
            EXPECT_EQ(layer.name, "ADSK_SYSTEM_LIGHTS");
            EXPECT_TRUE(layer.frozen && layer.locked);
        }
        if (const auto* p = get(file, 0x89)) {
            EXPECT_EQ(std::get<DecodedLayer>(*p).name, "Tavolo 2");
            EXPECT_EQ(std::get<DecodedLayer>(*p).color, EntityColor::index(2));
        }
    }
    for (const std::string& file : leaders) {
        SCOPED_TRACE(file);
        if (const auto* p = get(file, 0x778)) {
            const auto& style = std::get<DecodedTextStyle>(*p);
            // A STYLE record that only loads a shape file has no name, so the empty string is the
            // expected value.
            EXPECT_EQ(style.name, "");
            EXPECT_TRUE(style.shape_file);
            EXPECT_EQ(style.font_file, "ltypeshp.shx");
            EXPECT_NEAR(style.last_height, 0.2, 1e-12);
        }
        if (const auto* p = get(file, 0x779)) {
            const auto& linetype = std::get<DecodedLinetype>(*p);
            EXPECT_EQ(linetype.name, "ACAD_ISO02W100");
            // The pattern length is the sum of the dash sizes without sign: 12 drawn plus a gap of
            // 3, stored as -3, makes 15.
            EXPECT_EQ(linetype.pattern_length, 15.0);
            // Stops the test before the two elements are indexed.
            ASSERT_EQ(linetype.dashes.size(), 2u);
            EXPECT_EQ(linetype.dashes[0].length, 12.0);
            EXPECT_EQ(linetype.dashes[1].length, -3.0);
        }
        if (const auto* p = get(file, 0x1)) {
            EXPECT_EQ(std::get<DecodedBlockControl>(*p).model_space, 0x1Fu);
            EXPECT_EQ(std::get<DecodedBlockControl>(*p).paper_space, 0x58u);
        }
        if (const auto* p = get(file, 0xB7)) {
            EXPECT_EQ(std::get<DecodedScale>(*p).name, "1:1");
        }
    }
    {
        SCOPED_TRACE("2004/Leader.dwg");
        if (const auto* p = get("2004/Leader.dwg", 0x829)) {
            const auto& group = std::get<DecodedGroup>(*p);
            EXPECT_EQ(group.description, "Superhatch");
            EXPECT_EQ(group.entities, (std::vector<Handle>{0x81B, 0x82A, 0x82E, 0x830, 0x836}));
        }
        if (const auto* p = get("2004/Leader.dwg", 0x80F)) {
            const auto& image = std::get<DecodedImageDef>(*p);
            EXPECT_EQ(image.width, 300.0);
            EXPECT_EQ(image.height, 168.0);
            // 300 pixels of 1/300 each make the image one unit wide.
            EXPECT_NEAR(image.pixel_width, 1.0 / 300, 1e-15);
        }
        if (const auto* p = get("2004/Leader.dwg", 0x80E)) {
            const auto& raster = std::get<DecodedRasterVariables>(*p);
            EXPECT_EQ(raster.image_frame, 1);
            EXPECT_EQ(raster.image_quality, 1);
            EXPECT_EQ(raster.units, 5);
        }
    }
    for (const std::string& file : examples) {
        SCOPED_TRACE(file);
        if (const auto* p = get(file, 0x27)) {
            const auto& d = std::get<DecodedDimStyle>(*p);
            EXPECT_EQ(d.name, "ISO-25");
            EXPECT_EQ(d.dimasz, 2.5);
            EXPECT_EQ(d.dimexo, 0.625);
            EXPECT_EQ(d.dimdli, 3.75);
            EXPECT_EQ(d.dimtad, 1);
            EXPECT_EQ(d.dimzin, 8);
            EXPECT_EQ(d.dimgap, 0.625);
            EXPECT_EQ(d.dimdsep, 44);
            EXPECT_EQ(d.dimtxsty, 0x11u);
        }
        if (const auto* p = get(file, 0x1)) {
            EXPECT_EQ(std::get<DecodedBlockControl>(*p).model_space, 0x1Fu);
            EXPECT_EQ(std::get<DecodedBlockControl>(*p).paper_space, 0x55u);
        }
        if (const auto* p = get(file, 0x1A)) {
            // Compared as an ordered list, so a decoder that returned the right entries in another
            // order would fail.
            EXPECT_EQ(std::get<DecodedDictionary>(*p).entries,
                      (std::vector<std::pair<std::string, Handle>>{
                          {"Layout1", 0x51}, {"Layout2", 0x56}, {"Model", 0x22}}));
        }
        if (const auto* p = get(file, 0xE)) {
            const auto& normal = std::get<DecodedDictionaryWithDefault>(*p);
            EXPECT_EQ(normal.entries, (std::vector<std::pair<std::string, Handle>>{{"Normal", 0xF}}));
            EXPECT_EQ(normal.default_entry, 0xFu);
        }
        if (const auto* p = get(file, 0x22)) {
            const auto& layout = std::get<DecodedLayout>(*p);
            EXPECT_EQ(layout.name, "Model");
            EXPECT_EQ(layout.tab_order, 0);
            // The same handle the block control check expects as model_space, which ties the
            // "Model" layout to the model space block.
            EXPECT_EQ(layout.paper_space_block, 0x1Fu);
        }
        if (const auto* p = get(file, 0x1B8)) {
            const auto& block = std::get<DecodedBlockHeader>(*p);
            EXPECT_EQ(block.name, "CIRKLO_PUNKTOJ");
            EXPECT_EQ(block.inserts,
                      (std::vector<Handle>{0x1C8, 0x1D0, 0x1D1, 0x1D2, 0x1D3, 0x1D4, 0x1D5, 0x1D6}));
            // versions is filled by walk_of, so this lookup depends on the get call above having
            // run for the same file. The oldest of the examples predates AC1018 and skips the
            // count.
            if (versions[file] >= DwgVersion::AC1018) {
                EXPECT_EQ(block.owned.size(), 13u);
            }
        }
    }
    if (const auto* p = get(examples[0], 0xAD6)) {
        const auto& view = std::get<DecodedView>(*p);
        EXPECT_EQ(view.name, "TEST");
        // EXPECT_NEAR takes an absolute tolerance, so at this size 1e-9 demands nearly full double
        // precision, far stricter than near_twin.
        EXPECT_NEAR(view.view_height, 13314.9512542887, 1e-9);
        EXPECT_NEAR(view.view_width, 19003.49850377354, 1e-9);
        EXPECT_EQ(view.lens_length, 50.0);
    }
    if (const auto* p = get("2004/Surface.dwg", 0x2CF)) {
        const auto& table = std::get<DecodedSortEntsTable>(*p);
        EXPECT_EQ(table.block_owner, 0x1Fu);
        EXPECT_EQ(table.entries.size(), 18u);
    }
}

// Whether an XRECORD's values equal its twin's pairs after the cloning flag (points as three
// pairs, reals within 1e-9 relative, 330-369 and other handles as handles); `why` names the first
// difference.
bool xrecord_matches(const DecodedXRecord& xrecord, const TwinRecord& record, std::string& why) {
    // The twin's data pairs, taken after the AcDbXrecord marker. Anything before it, such as the
    // handle and the owner, is the object's own frame and would shift the pairing by position.
    std::vector<std::pair<int, std::string>> theirs;
    bool in_data = false;
    bool cloning_seen = false;
    for (const auto& [code, value] : record.pairs) {
        if (code == 100 && value == "AcDbXrecord") {
            in_data = true;
            continue;
        }
        if (!in_data) continue;
        // Only the first 280 after the marker is the cloning flag. A later 280 is ordinary data
        // and must be kept, which is why the flag is remembered.
        if (code == 280 && !cloning_seen) {
            cloning_seen = true;
            continue;
        }
        theirs.emplace_back(code, value);
    }
    std::vector<std::pair<int, XRecordValue::Value>> ours;
    for (const XRecordValue& v : xrecord.entries) {
        // DXF spreads a point over three pairs at code, code + 10 and code + 20, so a point under
        // 10 becomes 10, 20 and 30. After this step both lists can be compared index by index.
        if (const auto* p = std::get_if<Point3>(&v.value)) {
            ours.emplace_back(v.code, p->x);
            ours.emplace_back(v.code + 10, p->y);
            ours.emplace_back(v.code + 20, p->z);
        } else {
            ours.emplace_back(v.code, v.value);
        }
    }
    // Checked before the sizes so that an incomplete parse is named as such and not as a
    // difference in count.
    if (!xrecord.fully_parsed) {
        why = "not fully parsed";
        return false;
    }
    if (ours.size() != theirs.size()) {
        why = std::to_string(ours.size()) + " values, twin " + std::to_string(theirs.size());
        return false;
    }
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // Plain names, not a structured binding: the lambda below captures the code.
        const auto code = ours[i].first;
        const auto& value = ours[i].second;
        const std::string& text = theirs[i].second;
        // Parsed once for the boolean and integer branches below; text that is not a number gives
        // 0 and is ignored by the other branches.
        const long long number = std::atoll(trim(text).c_str());
        bool same = code == theirs[i].first;
        if (!same) {
            why = "code " + std::to_string(code) + ", twin " + std::to_string(theirs[i].first);
            return false;
        }
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::string>) {
                    // Exact comparison with the untrimmed text, so leading and trailing spaces
                    // count.
                    same = v == text;
                } else if constexpr (std::is_same_v<V, double>) {
                    // The DXF form writes the angles of codes 50 to 58 in degrees.
                    const double ours = code >= 50 && code <= 58 ? v * 180.0 / 3.14159265358979323846 : v;
                    // For example, pi / 2 stored under code 50 becomes 90 before it is compared
                    // with the text "90".
                    same = near_twin(ours, std::atof(text.c_str()));
                } else if constexpr (std::is_same_v<V, Handle>) {
                    // Stands ahead of the general integer branch because handle text is
                    // hexadecimal: "10" means 16 here and 10 there.
                    same = v == hex(text);
                } else if constexpr (std::is_same_v<V, bool>) {
                    // bool also satisfies is_integral, so it needs its branch first to be compared
                    // as 0 or 1.
                    same = (v ? 1 : 0) == number;
                } else if constexpr (std::is_integral_v<V>) {
                    same = v == number;
                } else if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>) {
                    // Binary chunks are written as two uppercase digits per byte, high half first,
                    // so 0x1F becomes "1F". The text comparison is case-sensitive.
                    static const char* digits = "0123456789ABCDEF";
                    std::string hex_text;
                    for (const std::uint8_t byte : v) {
                        hex_text += digits[byte >> 4];
                        hex_text += digits[byte & 15];
                    }
                    same = hex_text == text;
                } else {
                    // Alternatives without a rule above count as different. A Point3 does not
                    // arrive here, having been split into doubles beforehand.
                    same = false;
                }
            },
            value);
        if (!same) {
            why = "value of code " + std::to_string(code) + " differs from the twin's " + text;
            return false;
        }
    }
    return true;
}

// The XRECORDs that every example drawing of AC1015 and later holds alike under the same handle
// equal the twins' values.
TEST(DwgTablesObjectsCorpus, SharedXRecordsEqualTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    const std::vector<std::string> examples = {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg",
                                               "example_2010.dwg", "example_2013.dwg", "example_2018.dwg"};
    // walks and twins run parallel to examples, and the later loop indexes all three alike. The
    // ASSERT keeps them in step by ending the test if a drawing cannot be read.
    std::vector<Walk> walks;
    std::vector<Twin> twins;
    for (const std::string& file : examples) {
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output) << file;
        walks.push_back(walk(*output));
        twins.push_back(read_twin_pairs((root / file).replace_extension(".dxf")));
    }
    // Null when the handle is absent or belongs to another type. The pointer leads into walks,
    // which no longer changes once the loop above is done.
    auto values_of = [](const Walk& w, Handle h) -> const std::vector<XRecordValue>* {
        const auto found = w.records.find(h);
        if (found == w.records.end() || found->second.type_code != DWG_TYPE_XRECORD) return nullptr;
        return &std::get<DecodedXRecord>(found->second.record).entries;
    };
    auto equal = [](const std::vector<XRecordValue>& a, const std::vector<XRecordValue>& b) {
        if (a.size() != b.size()) return false;
        // Kind is compared besides code and value, so two entries that hold the same value but
        // were classified differently are not alike.
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].code != b[i].code || a[i].kind != b[i].kind || a[i].value != b[i].value) return false;
        return true;
    };
    std::size_t shared = 0;
    // Going through the first drawing is enough: a record shared by all of them must also be in
    // this one.
    for (const auto& [handle, decoded] : walks[0].records) {
        const auto* first = values_of(walks[0], handle);
        if (!first) continue;
        bool alike = true;
        for (const Walk& w : walks) {
            const auto* values = values_of(w, handle);
            // The order of the && operands matters: a null pointer ends the expression before it
            // is dereferenced.
            alike = alike && values && equal(*values, *first);
        }
        if (!alike) continue;
        ++shared;
        for (std::size_t i = 0; i < walks.size(); ++i) {
            const TwinRecord* record = twins[i].at(handle);
            // Here a record absent from a twin is a failure, unlike in
            // RecordsAgreeWithTheDxfTwins, because a record all the drawings share is expected in
            // each twin as well.
            if (!record || record->type != "XRECORD") {
                ADD_FAILURE() << examples[i] << " twin lacks XRECORD " << std::hex << handle;
                continue;
            }
            std::string why;
            EXPECT_TRUE(
                xrecord_matches(std::get<DecodedXRecord>(walks[i].records.at(handle).record), *record, why))
                << examples[i] << " XRECORD " << std::hex << handle << ": " << why;
        }
    }
    // An exact number, so a decoding change that makes the drawings disagree, and so quietly
    // shrinks the compared set, fails the test.
    EXPECT_EQ(shared, 32u);
}

// Every record of the decoded types in three drawings cut at every byte (long records at a stride
// in their middle): each cut frames as a shorter record, decodes without a fault and reads
// within its bytes.
TEST(DwgTablesObjectsCorpus, RecordsCutAtEveryByte) {
    CAD_REQUIRE_CORPUS(root);
    for (const std::string file : {"example_2000.dwg", "example_2018.dwg", "2018/Leader.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output);
        const DwgObjectReader& reader = *output->details->object_reader;
        const auto records = test::dwg_records_of_codes(reader, output->document.classes, counted);
        std::size_t cuts = 0;
        for (const test::DwgCorpusRecord& record : records) {
            const Handle handle = record.found.handle;
            test::DwgRecordCuts record_cuts(reader, record);
            // Length of the whole record in bytes, the upper bound for the cuts. The loop starts
            // at 1 and stays below it, so neither an empty nor a complete record is tried.
            const std::size_t size = static_cast<std::size_t>(record.whole.streams.main.length);
            const DwgDecoderEntry* entry = dwg_find_decoder(record.found.code);
            // Every byte of the first and last 2 KiB; between them, of a long record (a block
            // preview, an xrecord's data), every 61st.
            for (std::size_t cut = 1; cut < size; cut += (cut < 2048 || cut + 2048 > size) ? 1 : 61) {
                // In a record of 10000 bytes the cuts go one by one to 2048, then in steps of 61,
                // and one by one again once past 7952. Records shorter than 4096 bytes are cut at
                // each byte.
                const DwgObjectReader& cut_reader = record_cuts.at(cut);
                // Read at offset 0 because the cut reader presents the shortened record alone, not
                // at its place in the drawing.
                auto cut_record = dwg_read_object_record(cut_reader, 0);
                // A cut that leaves too little to frame is an accepted outcome and is not counted;
                // the final check on cuts makes sure this does not swallow most of them.
                if (!cut_record) continue;
                ++cuts;
                NotificationList notifications;
                ReaderDiagnostics diagnostics;
                const DwgRecordRef ref{handle, record.found.code, entry->dxf_name, entry->record_class};
                const DwgDecodedRecord decoded =
                    dwg_decode_contained(entry->decode, cut_record->streams, ref, notifications, diagnostics);
                // Even a truncated record must still yield an object: running out of data may
                // leave fields unread but must not abandon the decode. The first violation ends
                // the test.
                ASSERT_TRUE(std::holds_alternative<DwgDecodedObject>(decoded))
                    << std::hex << handle << " cut " << cut;
                // The position may pass the cut by at most 64 bits: a cut at 10 bytes allows up to
                // 80 + 64 = 144. This catches a decoder that keeps advancing long after its data
                // ended.
                ASSERT_LE(dwg_bit_position(cut_record->streams.main), cut * 8 + 8 * 8);
            }
        }
        // These two guard against a hollow pass: the drawing must supply more than 100 records,
        // and on average more than one cut of each must have framed and been decoded.
        EXPECT_GT(records.size(), 100u);
        EXPECT_GT(cuts, records.size());
    }
}

}  // namespace
}  // namespace cad
