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
#include "core/dxf/objects/dxf_object_names.h"
#include "core/dxf/objects/objects_section.h"
#include "core/platform/mapped_file.h"
#include "tests/support/dxf_pair_writer.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {

using test::Json;
using test::load_manifest;

// A file that cannot be mapped records a failure with its path and message and gives an empty
// MappedFile. The caller runs on with that, but the test has already failed.
platform::MappedFile open_file(const std::filesystem::path& path) {
    auto opened = platform::MappedFile::open(path);
    if (auto* error = std::get_if<platform::MappedFileError>(&opened)) {
        ADD_FAILURE() << path << ": " << error->message;
        return {};
    }
    return std::move(std::get<platform::MappedFile>(opened));
}

// Chains the steps of a whole read: map the file, open a pair reader on it, and hand that reader
// to the document reader. An error from opening the pair reader is returned like one from the read
// itself, so callers have a single result to check.
Result<DxfReadResult> read_strict(const std::filesystem::path& path) {
    auto file = open_file(path);
    // Taken before the file is moved into the pair reader, because the capacity hint below still
    // needs it.
    const std::uint64_t size = file.size();
    auto reader = dxf_open_pair_reader(std::move(file));
    if (!reader) return std::move(reader).error();
    DxfReadOptions options;
    options.reader = std::move(*reader);
    options.capacity_hint = dxf_capacity_hint(size);
    return dxf_read_document(std::move(options));
}

// Maps a table name of the manifest to the size of the container that holds its records. An
// unlisted name gives SIZE_MAX, which matches no real count, so the comparison fails instead of
// passing over the table.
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
    // The latest value of group code 0, which names the record that the following pairs belong to.
    std::string last_zero;
    for (;;) {
        auto next = (*reader)->next_pair();
        // A read error and the normal end of the file both stop the scan, and the records gathered
        // so far are returned.
        if (!next || !next->has_value()) break;
        const DxfPair& pair = **next;
        if (pair.code == 0) {
            last_zero = pair.text;
            // Nothing after the CLASSES section is of interest, so its end stops the scan early.
            // An ENDSEC of an earlier section does not, because in_classes is still false there.
            if (pair.text == "ENDSEC" && in_classes) break;
            if (pair.text == "CLASS") classes.emplace_back("", 0);
        }
        // The section name is the code 2 pair that follows 0/SECTION. Trace: 0/SECTION and
        // 2/CLASSES set in_classes, 0/CLASS appends ("", 0), 1/SUN fills in the name, 91/1 the
        // count, and 0/ENDSEC ends the loop.
        if (pair.code == 2 && pair.text == "CLASSES" && last_zero == "SECTION") in_classes = true;
        if (!in_classes || classes.empty() || last_zero != "CLASS") continue;
        if (pair.code == 1) classes.back().first = pair.text;
        // A record without code 91, or with a value that is no integer, keeps or gets the count 0.
        if (pair.code == 91) classes.back().second = pair.number.as_integer().value_or(0);
    }
    return classes;
}

// Objects by the name they are counted under.
std::map<std::string, std::size_t> object_counts(const Document& d) {
    std::map<std::string, std::size_t> counts;
    for (const auto& [key, object] : d.objects)
        ++counts[std::string(dxf_object_count_name(object))];
    return counts;
}

TEST(DxfCorpus, EveryFileReadsToItsEofMarkerAsTheManifestSays) {
    CAD_REQUIRE_CORPUS(root);
    const Json manifest = load_manifest(root);
    const auto files = test::corpus_dxf_files(root);
    // A lower bound, so that an empty or half-present corpus cannot let the loop below pass with
    // little or nothing checked.
    ASSERT_GE(files.size(), 50u);
    for (const auto& path : files) {
        // generic_string() writes forward slashes on every platform, which the literal paths below
        // and the keys of the manifest rely on.
        const std::string relative = std::filesystem::relative(path, root).generic_string();
        SCOPED_TRACE(relative);
        auto read = read_strict(path);
        // Fatal, because every check below needs the document. The first file that does not read
        // therefore ends the whole test.
        ASSERT_TRUE(read) << display_read_error(read.error());
        const DxfReadResult& result = *read;
        const Document& d = result.document;
        EXPECT_TRUE(result.ended_at_eof);

        const bool thumbnail = relative == "2000/PolyLine3D.dxf" || relative == "sample_2000.dxf";
        std::vector<std::string> messages;
        // The complete list is compared, in order, so any notification that is not expected fails
        // the file. Most files must give none.
        for (const auto& n : d.notifications.entries)
            messages.push_back(n.message);
        std::vector<std::string> expected;
        if (thumbnail) expected.push_back("THUMBNAILIMAGE section skipped");
        if (relative == "2000/PolyLine2D.dxf")
            expected.push_back("Object not supported, read as Unknown: LAYOUTPRINTCONFIG");
        EXPECT_EQ(messages, expected);

        // Any level of the manifest may be absent. A file without a group scan is still checked
        // for its EOF marker, its notifications and its classes.
        const Json* entry = manifest.get("files") ? manifest.get("files")->get(relative) : nullptr;
        const Json* scan = entry ? entry->get("group_scan") : nullptr;
        if (scan) {
            if (const Json* header = scan->get("header")) {
                if (const Json* version = header->get("$ACADVER")) {
                    // The reader reports AC1009 under the name "Unknown", so the expected value is
                    // translated before the comparison.
                    EXPECT_EQ(result.version_name,
                              *version->text() == "AC1009" ? "Unknown" : *version->text());
                }
                // R12 files carry no entity handles: numbering their entities moves the seed on.
                const bool r12 = result.version_name == "Unknown";
                // The manifest holds the seed as hexadecimal text: "2DD" parses to 0x2DD, which is
                // 733. Without base 16 the parse would stop at the first letter and give 2.
                if (const Json* seed = header->get("$HANDSEED"); seed && !r12) {
                    EXPECT_EQ(d.header.handseed, std::stoull(*seed->text(), nullptr, 16));
                }
                if (const Json* page = header->get("$DWGCODEPAGE")) {
                    EXPECT_EQ(d.header.dwgcodepage, *page->text());
                }
            }
            // Two checks from one list: the sum must equal the number of stored objects, and the
            // counts by name must agree. object_counts uses the name an object is counted under,
            // so that an object of any kind can be matched to its entry.
            if (const Json* objects = scan->get("OBJECTS")) {
                std::map<std::string, std::size_t> expected_counts;
                std::size_t total = 0;
                for (const auto& [name, count] : *objects->object()) {
                    expected_counts[name] = static_cast<std::size_t>(*count.number());
                    total += expected_counts[name];
                }
                EXPECT_EQ(d.objects.size(), total);
                EXPECT_EQ(object_counts(d), expected_counts);
            } else if (!relative.ends_with(".dxfb")) {
                // Files without an OBJECTS section keep the objects of a new drawing.
                EXPECT_EQ(d.objects.size(), new_document().objects.size());
            }
            if (const Json* tables = scan->get("TABLES")) {
                for (const auto& [name, count] : *tables->object()) {
                    // TABLE and ENDTAB frame a table and are not records, so no container
                    // corresponds to them.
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
        // Checks one way only: each class of the file must be in the document with the same
        // instance count. Further classes in the document are not looked at.
        for (const auto& [name, count] : scan_classes(path)) {
            const ClassRecord* record = find_class(d.classes, name);
            ASSERT_NE(record, nullptr) << name;
            EXPECT_EQ(record->instance_count, count) << name;
        }
    }
}

TEST(DxfCorpus, BinaryFilesMatchTheirAsciiTwins) {
    CAD_REQUIRE_CORPUS(root);
    // The expected numbers are written out here, and only the binary files are opened. A table
    // listed with 0 must be empty, which differs from a name that table_size does not know, as
    // that would give SIZE_MAX.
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

TEST(DxfCorpus, BinaryFilesHoldTheirObjects) {
    CAD_REQUIRE_CORPUS(root);
    // The object total covers everything, while some_counts picks out single names. For
    // example_2018.dxfb the three names make 23 + 17 + 3 = 43 of 115 objects, and the other 72 are
    // checked only through the total.
    struct Case {
        const char* file;
        std::size_t objects;
        std::map<std::string, std::size_t> some_counts;
    };
    const Case cases[] = {
        {"example_2000.dxfb", 424, {{"DICTIONARY", 75}}},
        {"example_2018.dxfb", 115, {{"DICTIONARY", 23}, {"SCALE", 17}, {"LAYOUT", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto read = read_strict(root / c.file);
        ASSERT_TRUE(read) << display_read_error(read.error());
        EXPECT_EQ(read->document.objects.size(), c.objects);
        const auto counts = object_counts(read->document);
        // A name without objects has no key in the map, so it is looked up with count() first and
        // taken as 0, where at() alone would throw.
        for (const auto& [name, count] : c.some_counts)
            EXPECT_EQ(counts.count(name) ? counts.at(name) : 0u, count) << name;
    }
}

// Gives nullptr both for a handle that is not in the document and for an object of another type.
// The result points into the document, which is why each block below keeps its read result alive
// while it uses the object.
template <class T>
const T* object_of(const Document& d, Handle handle) {
    const DocObject* object = d.objects.find(handle);
    return object ? std::get_if<T>(object) : nullptr;
}

TEST(DxfCorpus, ObjectsOfExampleFiles) {
    CAD_REQUIRE_CORPUS(root);
    {
        auto read = read_strict(root / "example_2018.dxf");
        ASSERT_TRUE(read);
        const Document& d = read->document;
        EXPECT_EQ(d.header.named_objects_dictionary_handle, Handle{0xC});
        // Fetched by the same handle that the header was just checked to name, which ties the
        // header variable to a real Dictionary.
        const auto* root_dictionary = object_of<Dictionary>(d, 0xC);
        ASSERT_TRUE(root_dictionary);
        EXPECT_EQ(root_dictionary->entries.size(), 20u);
        struct LayoutCase {
            Handle handle;
            const char* name;
            Handle block;
            std::int16_t tab;
        };
        // Each layout is looked up by its own handle and must point to its own block record, so
        // mixing up the two handles fails. The tab order runs 0, 1, 2 with Model first.
        for (const auto& c : {LayoutCase{0x22, "Model", 0x1F, 0}, LayoutCase{0x51, "Layout1", 0x50, 1},
                              LayoutCase{0x56, "Layout2", 0x55, 2}}) {
            const auto* layout = object_of<Layout>(d, c.handle);
            ASSERT_TRUE(layout) << c.name;
            EXPECT_EQ(layout->name, c.name);
            EXPECT_EQ(layout->settings->block_record_handle, c.block) << c.name;
            EXPECT_EQ(layout->settings->tab_order, c.tab) << c.name;
        }
    }
    {
        auto read = read_strict(root / "2004/Surface.dxf");
        ASSERT_TRUE(read);
        const auto* table = object_of<SortEntitiesTable>(read->document, 0x2CF);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->block_handle, Handle{0x1F});
        EXPECT_EQ(table->common.owner, Handle{0});
        // The copy below takes three entries from begin(), which would run past the end of a
        // shorter list.
        ASSERT_GE(table->entries.size(), 3u);
        const std::vector<std::pair<Handle, Handle>> first(table->entries.begin(),
                                                           table->entries.begin() + 3);
        // The order inside a pair matters: 0x411 is the first handle of the first pair but the
        // second handle of the third, so a swapped reading does not compare equal.
        EXPECT_EQ(first,
                  (std::vector<std::pair<Handle, Handle>>{{0x411, 0x365}, {0x2D0, 0x2CE}, {0x2D1, 0x411}}));
    }
    {
        auto read = read_strict(root / "2000/Leader.dxf");
        ASSERT_TRUE(read);
        const auto* image = object_of<ImageDefinition>(read->document, 0x80F);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width_pixels, 300u);
        EXPECT_EQ(image->height_pixels, 168u);
        EXPECT_TRUE(image->is_loaded);
        EXPECT_EQ(image->common.owner, Handle{0x80D});
        const auto* group = object_of<Group>(read->document, 0x829);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->description, "Superhatch");
        // The flag is independent of the description: this group is unnamed and still has one.
        EXPECT_TRUE(group->is_unnamed);
        EXPECT_EQ(group->entity_handles.size(), 5u);
    }
    {
        auto read = read_strict(root / "2004/Underlay.dxf");
        ASSERT_TRUE(read);
        const auto* pdf = object_of<UnderlayDefinition>(read->document, 0x275);
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdf->kind, UnderlayKind::Pdf);
        // The path is expected as a relative one, neither resolved against the drawing's folder
        // nor shortened.
        EXPECT_EQ(pdf->file_name, "../../../dxf.pdf");
        EXPECT_EQ(pdf->item_name, "1");
    }
    {
        auto read = read_strict(root / "2018/Constraints.dxf");
        ASSERT_TRUE(read);
        const auto* proxy = object_of<ProxyObject>(read->document, 0x3E2);
        ASSERT_TRUE(proxy);
        // The application class id, 515, and the proxy class id checked last, 499, are separate
        // fields with different values here, so taking one for the other is noticed.
        EXPECT_EQ(proxy->application_class_id, 515);
        EXPECT_EQ(proxy->version, 31);
        EXPECT_EQ(proxy->maintenance_release, 125);
        EXPECT_TRUE(proxy->custom_data_is_dxf);
        EXPECT_EQ(proxy->common.owner, Handle{0x3E1});
        EXPECT_EQ(proxy->proxy_class_id, 499);
    }
}

// The OBJECTS section of example_2018.dxf cut at every object start and inside every object: the
// reader ends at the cut with what it read.
TEST(DxfCorpusCut, ObjectsSectionCutAtAndInsideObjects) {
    CAD_REQUIRE_CORPUS(root);
    const auto file = open_file(root / "example_2018.dxf");
    // Only a view onto the mapped bytes, so file has to stay alive for the whole test.
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    // The file has CR LF line ends.
    const std::size_t start = text.find("\nOBJECTS\r\n") + 10;
    ASSERT_LT(start, text.size());
    const std::size_t end = text.find("ENDSEC", start);
    ASSERT_NE(end, std::string_view::npos);
    std::vector<std::size_t> cuts;
    std::size_t previous = start;
    // An object starts at a group code 0 line, written here with two leading blanks. The match
    // begins at the line feed before it, so i + 1 is the first byte of that line and a cut there
    // leaves the previous object whole. The first object begins at start itself, with no line feed
    // inside the searched range, and is covered through previous.
    for (std::size_t i = text.find("\n  0\r\n", start); i < end; i = text.find("\n  0\r\n", i + 1)) {
        cuts.push_back(i + 1);
        // The midpoint of the object just passed, with no regard to line ends. With previous at
        // 100 and i + 1 at 160 the cut is at 130, which may fall inside a code or a value.
        cuts.push_back(previous + (i + 1 - previous) / 2);
        previous = i + 1;
    }
    ASSERT_GT(cuts.size(), 100u);
    std::size_t stored = 0;
    for (const std::size_t cut : cuts) {
        const std::string body(text.substr(start, cut - start));
        auto source = test::dxf_source_text(body);
        // Each cut gets a new source, document and context, so nothing read before one cut carries
        // over to the next.
        Document d = new_document();
        DxfSectionContext context{*source};
        auto result = dxf_read_objects_section(context, d);
        // A cut may give a result or an error and both are accepted. Only successful reads count,
        // and the largest object count among them is kept.
        if (result) stored = std::max(stored, d.objects.size());
    }
    // Shows that reading really got far into the section. If every cut gave an error, stored would
    // still be 0.
    EXPECT_GT(stored, 100u);
}

TEST(DxfCorpus, SpaceHandlesOfExample2018) {
    CAD_REQUIRE_CORPUS(root);
    auto read = read_strict(root / "example_2018.dxf");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->document.header.model_space_block_handle, Handle{0x1F});
    // This is the block of Layout2 in the test of the example's objects, not that of Layout1,
    // which is 0x50.
    EXPECT_EQ(read->document.header.paper_space_block_handle, Handle{0x55});
}

TEST(DxfCorpus, TheHeaderCodePageDecodesLaterTexts) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : {"example_2000.dxf", "example_r13.dxf"}) {
        SCOPED_TRACE(name);
        auto reader = dxf_open_pair_reader(open_file(root / name));
        ASSERT_TRUE(reader);
        // One reader serves the whole file. The header section is read from it in the middle of
        // the loop, so what that sets in the reader still holds for the pairs that come after.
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
                // Called once the section name has been consumed. It takes the header's pairs from
                // the same reader, and the loop goes on behind them.
                ASSERT_TRUE(dxf_read_header_section(r, document));
            }
            if (pair.code == 0) last_zero = pair.text;
            // rfind with position 0 can match only at the very start, so this is a prefix test.
            // Code 1 is looked at only within an MTEXT record, which last_zero tells.
            if (last_zero == "MTEXT" && pair.code == 1 && pair.text.rfind("108", 0) == 0) {
                // The degree sign is one character but two bytes in UTF-8, C2 B0, so "108" and the
                // sign take 3 + 2 = 5 bytes.
                EXPECT_EQ(pair.text.substr(0, 5), "108\xC2\xB0");
                found = true;
            }
        }
        // The loop checks the text only where it meets it, so without this a file whose MTEXT was
        // never matched would pass.
        EXPECT_TRUE(found);
    }
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

// Reads the first length bytes as if they were the whole file. They are copied into a buffer that
// the reader owns, so the mapped file can be used again for the next cut. length must not exceed
// file.size(), which both callers keep to.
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
        // Cuts behind each line feed except one that is the last byte, since that prefix would be
        // the complete file and would read. For "a\nb\n" the only cut is at 2.
        if (text[i] != '\n' || i + 1 == text.size()) continue;
        ++cuts;
        auto read = read_prefix(file, i + 1);
        // A shortened file must never read as a document, however much of it was complete before
        // the cut.
        ASSERT_FALSE(read) << i;
        const std::string message = display_read_error(read.error());
        // The message depends on where the cut falls: after a complete pair the EOF marker is
        // missing, after the start of a section its name is, and after a code line the value is.
        // Any other message means that a cut was taken for some different error.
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
    // The first prefix of 101 bytes is already longer than the 22-byte signature of a binary DXF
    // file, so each cut falls in the data behind it. The step is odd, so the cuts land on even and
    // odd offsets in turn. The full length is never tried.
    for (std::size_t length = 101; length < file.size(); length += 101) {
        auto read = read_prefix(file, length);
        ASSERT_FALSE(read) << length;
        const std::string message = display_read_error(read.error());
        // Binary values have no line ends, so a cut inside one shows as a buffer that could not be
        // filled, where the text file reports a code without its value. The other two messages are
        // the same for both formats.
        const bool known = message == "IO error: failed to fill whole buffer" ||
                           message == "Parse error: drawing stream ended before the EOF marker" ||
                           message == "Parse error: drawing stream ended before the section name";
        EXPECT_TRUE(known) << length << ": " << message;
    }
}

}  // namespace
}  // namespace cad
