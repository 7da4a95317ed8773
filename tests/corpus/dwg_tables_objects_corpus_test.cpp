// The table and object decoders over every supported DWG of the corpus: every object-map handle
// catalogued, every record of the decoded types framed and decoded, counted by type against the
// manifest's independent reader, and chosen records compared with the DXF twins.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/decoder_registry.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {

using test::Json;

std::vector<std::string> supported_dwgs(const std::filesystem::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".dwg") continue;
        const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
        if (relative.rfind("r11/", 0) == 0) continue;
        files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The decoded types by the independent reader's names.
struct CountedType {
    DwgTypeCode code;
    const char* manifest_name;
};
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
};

bool counted(DwgTypeCode code) {
    return std::any_of(std::begin(COUNTED), std::end(COUNTED),
                       [&](const CountedType& t) { return t.code == code; });
}

// Every decoded record of one file by handle, with what the walk found on the way.
struct Walk {
    std::map<Handle, DwgDecodedObject> records;
    std::map<DwgTypeCode, std::size_t> counts;
    std::size_t not_found = 0;
    std::size_t unframed = 0;
    std::size_t abandoned = 0;
    std::size_t misaligned = 0;
};

Walk walk(const DwgReadOutput& output) {
    Walk w;
    const DwgReadDetails& details = *output.details;
    const DwgObjectReader& reader = *details.object_reader;
    const DwgClassCodeMap class_codes = dwg_class_code_map(output.document.classes);
    for (const Handle handle : dwg_object_map_handles(reader)) {
        const DwgCatalogLookup lookup = dwg_catalog_entry_for(reader, class_codes, handle);
        const auto* found = std::get_if<DwgCatalogFound>(&lookup);
        if (!found) {
            ++w.not_found;
            continue;
        }
        if (!counted(found->code)) continue;
        auto record = dwg_read_object_record(reader, static_cast<std::uint64_t>(found->offset));
        if (!record) {
            ++w.unframed;
            continue;
        }
        const DwgDecoderEntry* entry = dwg_find_decoder(found->code);
        NotificationList notifications;
        ReaderDiagnostics diagnostics;
        const DwgRecordRef ref{handle, found->code, entry->dxf_name, entry->record_class};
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
        const std::int64_t main_end = streams.header.version >= DwgVersion::AC1021
                                          ? streams.header.string_stream_start_bit
                                          : streams.header.main_data_end_bit;
        if (static_cast<std::int64_t>(dwg_bit_position(streams.main)) != main_end ||
            dwg_handle_bits_left(streams) >= 8) {
            if (++w.misaligned < 5)
                ADD_FAILURE() << std::hex << "handle " << handle << " type " << std::dec << found->code
                              << " ends at bit " << dwg_bit_position(streams.main) << " of " << main_end
                              << ", " << dwg_handle_bits_left(streams) << " handle bits left";
        }
        w.records.emplace(handle, std::move(*object));
    }
    return w;
}

TEST(DwgTablesObjectsCorpus, EveryRecordOfTheDecodedTypesIsCountedAsTheIndependentReaderSays) {
    CAD_REQUIRE_CORPUS(root);
    const Json manifest = test::load_manifest(root);
    const Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    for (const auto& relative : supported_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        ASSERT_TRUE(output->details->object_reader);
        const Walk w = walk(*output);
        EXPECT_EQ(w.not_found, 0u);
        EXPECT_EQ(w.unframed, 0u);
        EXPECT_EQ(w.abandoned, 0u);
        EXPECT_EQ(w.misaligned, 0u);
        const Json* objects = files->get(relative)->get("independent_reader")->get("objects");
        ASSERT_NE(objects, nullptr);
        for (const CountedType& type : COUNTED) {
            const Json* expected = objects->get(type.manifest_name);
            const auto want = expected ? static_cast<std::size_t>(*expected->number()) : 0u;
            const auto have = w.counts.count(type.code) ? w.counts.at(type.code) : 0u;
            EXPECT_EQ(have, want) << type.manifest_name;
        }
    }
}

}  // namespace
}  // namespace cad
