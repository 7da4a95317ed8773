// Whole DXF files of the shared corpus, read strictly as the preview reads them, checked against
// what the manifest's scan of each file says.

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/dxf/header_section.h"
#include "core/platform/mapped_file.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {

using test::Json;
using test::load_manifest;

platform::MappedFile open_file(const std::filesystem::path& path) {
    auto opened = platform::MappedFile::open(path);
    if (auto* error = std::get_if<platform::MappedFileError>(&opened)) {
        ADD_FAILURE() << path << ": " << error->message;
        return {};
    }
    return std::move(std::get<platform::MappedFile>(opened));
}

Result<DxfReadResult> read_strict(const std::filesystem::path& path) {
    auto file = open_file(path);
    const std::uint64_t size = file.size();
    auto reader = dxf_open_pair_reader(std::move(file));
    if (!reader) return std::move(reader).error();
    DxfReadOptions options;
    options.reader = std::move(*reader);
    options.capacity_hint = dxf_capacity_hint(size);
    return dxf_read_document(std::move(options));
}

std::size_t table_size(const Document& d, const std::string& name) {
    if (name == "APPID") return d.app_ids.size();
    if (name == "BLOCK_RECORD") return d.block_records.size();
    if (name == "DIMSTYLE") return d.dim_styles.size();
    if (name == "LAYER") return d.layers.size();
    if (name == "LTYPE") return d.linetypes.size();
    if (name == "STYLE") return d.text_styles.size();
    if (name == "UCS") return d.ucs.size();
    if (name == "VIEW") return d.views.size();
    if (name == "VPORT") return d.viewports.size();
    return SIZE_MAX;
}

// (DXF name, instance count) of every CLASS record of the file, by a plain pair scan.
std::vector<std::pair<std::string, std::int64_t>> scan_classes(const std::filesystem::path& path) {
    std::vector<std::pair<std::string, std::int64_t>> classes;
    auto reader = dxf_open_pair_reader(open_file(path));
    if (!reader) return classes;
    bool in_classes = false;
    std::string last_zero;
    for (;;) {
        auto next = (*reader)->next_pair();
        if (!next || !next->has_value()) break;
        const DxfPair& pair = **next;
        if (pair.code == 0) {
            last_zero = pair.text;
            if (pair.text == "ENDSEC" && in_classes) break;
            if (pair.text == "CLASS") classes.emplace_back("", 0);
        }
        if (pair.code == 2 && pair.text == "CLASSES" && last_zero == "SECTION") in_classes = true;
        if (!in_classes || classes.empty() || last_zero != "CLASS") continue;
        if (pair.code == 1) classes.back().first = pair.text;
        if (pair.code == 91) classes.back().second = pair.number.as_integer().value_or(0);
    }
    return classes;
}

std::vector<std::filesystem::path> corpus_dxf_files(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (ext == ".dxf" || ext == ".dxfb") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(DxfCorpus, EveryFileReadsToItsEofMarkerAsTheManifestSays) {
    CAD_REQUIRE_CORPUS(root);
    const Json manifest = load_manifest(root);
    const auto files = corpus_dxf_files(root);
    ASSERT_GE(files.size(), 50u);
    for (const auto& path : files) {
        const std::string relative = std::filesystem::relative(path, root).generic_string();
        SCOPED_TRACE(relative);
        auto read = read_strict(path);
        ASSERT_TRUE(read) << display_read_error(read.error());
        const DxfReadResult& result = *read;
        const Document& d = result.document;
        EXPECT_TRUE(result.ended_at_eof);

        const bool thumbnail = relative == "2000/PolyLine3D.dxf" || relative == "sample_2000.dxf";
        std::vector<std::string> messages;
        for (const auto& n : d.notifications.entries)
            messages.push_back(n.message);
        EXPECT_EQ(messages, thumbnail ? std::vector<std::string>{"THUMBNAILIMAGE section skipped"}
                                      : std::vector<std::string>{});

        const Json* entry = manifest.get("files") ? manifest.get("files")->get(relative) : nullptr;
        const Json* scan = entry ? entry->get("group_scan") : nullptr;
        if (scan) {
            if (const Json* header = scan->get("header")) {
                if (const Json* version = header->get("$ACADVER")) {
                    EXPECT_EQ(result.version_name,
                              *version->text() == "AC1009" ? "Unknown" : *version->text());
                }
                // R12 files carry no entity handles: numbering their entities moves the seed on.
                const bool r12 = result.version_name == "Unknown";
                if (const Json* seed = header->get("$HANDSEED"); seed && !r12) {
                    EXPECT_EQ(d.header.handseed, std::stoull(*seed->text(), nullptr, 16));
                }
                if (const Json* page = header->get("$DWGCODEPAGE")) {
                    EXPECT_EQ(d.header.dwgcodepage, *page->text());
                }
            }
            if (const Json* tables = scan->get("TABLES")) {
                for (const auto& [name, count] : *tables->object()) {
                    if (name == "TABLE" || name == "ENDTAB") continue;
                    EXPECT_EQ(table_size(d, name), static_cast<std::size_t>(*count.number())) << name;
                }
                if (!tables->get("BLOCK_RECORD")) {
                    // Older files without the table keep the two default block records, and their
                    // BLOCKS section adds one per block definition.
                    EXPECT_GE(d.block_records.size(), 2u);
                    EXPECT_TRUE(block_record_by_name(d.block_records, "*Model_Space"));
                    EXPECT_TRUE(block_record_by_name(d.block_records, "*Paper_Space"));
                }
            }
        }
        for (const auto& [name, count] : scan_classes(path)) {
            const ClassRecord* record = find_class(d.classes, name);
            ASSERT_NE(record, nullptr) << name;
            EXPECT_EQ(record->instance_count, count) << name;
        }
    }
}

TEST(DxfCorpus, BinaryFilesMatchTheirAsciiTwins) {
    CAD_REQUIRE_CORPUS(root);
    struct Case {
        const char* file;
        const char* version;
        Handle seed;
        std::map<std::string, std::size_t> tables;
    };
    const Case cases[] = {
        {"example_2000.dxfb",
         "AC1015",
         0x100C,
         {{"APPID", 9},
          {"BLOCK_RECORD", 16},
          {"DIMSTYLE", 1},
          {"LAYER", 5},
          {"LTYPE", 3},
          {"STYLE", 1},
          {"VIEW", 1},
          {"VPORT", 1},
          {"UCS", 0}}},
        {"example_2018.dxfb",
         "AC1032",
         0x2DD,
         {{"LAYER", 3},
          {"LTYPE", 3},
          {"STYLE", 1},
          {"APPID", 2},
          {"DIMSTYLE", 1},
          {"BLOCK_RECORD", 5},
          {"VPORT", 1},
          {"VIEW", 0},
          {"UCS", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto read = read_strict(root / c.file);
        ASSERT_TRUE(read) << display_read_error(read.error());
        EXPECT_TRUE(read->ended_at_eof);
        EXPECT_EQ(read->version_name, c.version);
        EXPECT_EQ(read->document.header.handseed, c.seed);
        for (const auto& [name, count] : c.tables)
            EXPECT_EQ(table_size(read->document, name), count) << name;
    }
}

TEST(DxfCorpus, SpaceHandlesOfExample2018) {
    CAD_REQUIRE_CORPUS(root);
    auto read = read_strict(root / "example_2018.dxf");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->document.header.model_space_block_handle, Handle{0x1F});
    EXPECT_EQ(read->document.header.paper_space_block_handle, Handle{0x55});
}

TEST(DxfCorpus, TheHeaderCodePageDecodesLaterTexts) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : {"example_2000.dxf", "example_r13.dxf"}) {
        SCOPED_TRACE(name);
        auto reader = dxf_open_pair_reader(open_file(root / name));
        ASSERT_TRUE(reader);
        DxfPairReader& r = **reader;
        Document document = new_document();
        bool found = false;
        std::string last_zero;
        for (;;) {
            auto next = r.next_pair();
            ASSERT_TRUE(next);
            if (!next->has_value()) break;
            const DxfPair& pair = **next;
            if (pair.code == 2 && pair.text == "HEADER") {
                ASSERT_TRUE(dxf_read_header_section(r, document));
            }
            if (pair.code == 0) last_zero = pair.text;
            if (last_zero == "MTEXT" && pair.code == 1 && pair.text.rfind("108", 0) == 0) {
                EXPECT_EQ(pair.text.substr(0, 5), "108\xC2\xB0");
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

Result<DxfReadResult> read_prefix(const platform::MappedFile& file, std::size_t length) {
    std::vector<std::uint8_t> bytes(file.data(), file.data() + length);
    auto reader = dxf_open_pair_reader(platform::MappedFile::from_bytes(std::move(bytes)));
    if (!reader) return std::move(reader).error();
    DxfReadOptions options;
    options.reader = std::move(*reader);
    return dxf_read_document(std::move(options));
}

TEST(DxfCorpusCut, TextFileCutAfterEveryLine) {
    CAD_REQUIRE_CORPUS(root);
    const auto file = open_file(root / "r11/entities-2d.dxf");
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    std::size_t cuts = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' || i + 1 == text.size()) continue;
        ++cuts;
        auto read = read_prefix(file, i + 1);
        ASSERT_FALSE(read) << i;
        const std::string message = display_read_error(read.error());
        const bool known = message == "Parse error: drawing stream ended before the EOF marker" ||
                           message == "Parse error: drawing stream ended before the section name" ||
                           message.rfind("Parse error: Unexpected EOF after code ", 0) == 0;
        EXPECT_TRUE(known) << message;
    }
    EXPECT_GT(cuts, 100u);
}

TEST(DxfCorpusCut, BinaryFileCutEvery101Bytes) {
    CAD_REQUIRE_CORPUS(root);
    const auto file = open_file(root / "example_2018.dxfb");
    for (std::size_t length = 101; length < file.size(); length += 101) {
        auto read = read_prefix(file, length);
        ASSERT_FALSE(read) << length;
        const std::string message = display_read_error(read.error());
        const bool known = message == "IO error: failed to fill whole buffer" ||
                           message == "Parse error: drawing stream ended before the EOF marker" ||
                           message == "Parse error: drawing stream ended before the section name";
        EXPECT_TRUE(known) << length << ": " << message;
    }
}

}  // namespace
}  // namespace cad
