// Damaged and hand-made drawings: a section without its ENDSEC ends at the next section, a bad pair
// drops only its record in a lenient read, and every such loss reaches the read's counters.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/model/entity.h"
#include "tests/support/dxf_pair_writer.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Result<DxfReadResult> read_bytes(const Bytes& bytes, bool lenient) {
    auto source = test::dxf_source_bytes(bytes);
    DxfReadOptions options;
    options.reader = std::move(source.reader);
    options.lenient = lenient;
    return dxf_read_document(std::move(options));
}

std::vector<std::string> warnings(const Document& document) {
    std::vector<std::string> out;
    for (const auto& note : document.notifications.entries)
        if (note.kind == NOTIFICATION_FAILURE) out.push_back(note.message);
    return out;
}

bool has_line(const Document& document, Handle handle) {
    const Entity* entity = entity_by_handle(document, handle);
    return entity && std::holds_alternative<Line>(*entity);
}

TEST(DxfDamagedFiles, EachHostileFile) {
    CAD_REQUIRE_HOSTILE(hostile);
    struct Case {
        const char* file;
        bool lenient;
        std::string error;  // of the read; empty for success
        std::vector<std::string> warnings;
        std::uint64_t failed_sections;
        std::function<void(const Document&)> check;
    };
    const std::string bad_code =
        "Parse error: Invalid DXF code at line 41: ' 2\x10"
        "0'";
    const std::vector<Case> cases = {
        {"blocks_without_endsec.dxf",
         false,
         "",
         {"BLOCKS section not closed by ENDSEC: it ends at the SECTION at line 53"},
         1,
         [](const Document& d) {
             // The three model-space lines of the ENTITIES section that follows, and the block's own.
             EXPECT_TRUE(has_line(d, 0x10A));
             EXPECT_TRUE(has_line(d, 0x114));
             EXPECT_TRUE(has_line(d, 0x11E));
             EXPECT_TRUE(has_line(d, 0x100));
         }},
        {"tables_without_endsec.dxf",
         false,
         "",
         {"TABLES section not closed by ENDSEC: it ends at the SECTION at line 33"},
         1,
         [](const Document& d) {
             const BlockRecord* a = block_record_by_name(d.block_records, "A");
             ASSERT_TRUE(a);
             EXPECT_EQ(a->entity_handles.size(), 2u);
             EXPECT_TRUE(d.layers.find("0"));
         }},
        {"one_bad_group_code.dxf", false, bad_code, {}, 0, nullptr},
        {"one_bad_group_code.dxf",
         true,
         "",
         {"Damaged LINE record dropped at line 41: " + bad_code},
         1,
         [](const Document& d) {
             EXPECT_TRUE(has_line(d, 0x10A));
             EXPECT_FALSE(has_line(d, 0x114));
             EXPECT_TRUE(has_line(d, 0x11E));
             EXPECT_TRUE(has_line(d, 0x128));
             EXPECT_TRUE(has_line(d, 0x132));
         }},
        // Sound as far as the reader goes; their values are the scene's to handle.
        {"text_height_1e308.dxf", true, "", {}, 0, nullptr},
        {"bulge_1e308.dxf", true, "", {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        for (const bool lenient : {c.lenient, true}) {
            SCOPED_TRACE(std::string(c.file) + (lenient ? " lenient" : " strict"));
            if (lenient && !c.lenient && !c.error.empty()) continue;  // the lenient row follows
            auto read = read_bytes(file_bytes(hostile / c.file), lenient);
            if (!c.error.empty()) {
                ASSERT_FALSE(read);
                EXPECT_EQ(display_read_error(read.error()), c.error);
                continue;
            }
            ASSERT_TRUE(read) << display_read_error(read.error());
            EXPECT_EQ(warnings(read->document), c.warnings);
            EXPECT_EQ(read->warning_count, c.warnings.size());
            EXPECT_EQ(read->failed_sections, c.failed_sections);
            EXPECT_EQ(read->diagnostics.entries.size(), c.warnings.size());
            EXPECT_TRUE(read->ended_at_eof);
            if (c.check) c.check(read->document);
        }
    }
}

}  // namespace
}  // namespace cad
