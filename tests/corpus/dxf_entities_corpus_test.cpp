// Whole-file checks of the entity and block readers against a plain pair scan of each corpus DXF.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/dxf/entities/entity_counts.h"
#include "core/platform/mapped_file.h"
#include "tests/support/dxf_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_values.h"
#include "tests/support/unknown_records.h"

namespace cad {
namespace {

using test_values::PI;

// The code-0 names inside the ENTITIES and BLOCKS sections, counted.
std::map<std::string, std::uint64_t> scan_entity_names(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty map, the same as a file without entities, so the
    // caller must have checked by other means that the file reads.
    std::map<std::string, std::uint64_t> counts;
    auto reader = test::open_dxf_file_reader(path);
    if (!reader) return counts;
    bool in_section = false;
    bool after_section = false;
    // The loop ends both on a read error and at the end of the stream, and the names counted up to
    // then are returned in either case.
    for (;;) {
        auto next = reader->next_pair();
        if (!next || !next->has_value()) break;
        const DxfPair& pair = **next;
        if (pair.code == 0) {
            // This is true only between a SECTION pair and the pair after it. For the pairs 0
            // SECTION, 2 ENTITIES, 0 LINE, the first sets it, the second turns in_section on, and
            // the third clears it and counts LINE.
            after_section = pair.text == "SECTION";
            // The flag is cleared before the count below, so ENDSEC itself never enters the map.
            if (pair.text == "ENDSEC") in_section = false;
            if (in_section) ++counts[pair.text];
            continue;
        }
        // Code 2 also occurs inside entities, for instance as the block name of an INSERT. Without
        // the after_section test, such a pair would switch counting off in the middle of a
        // section.
        if (after_section && pair.code == 2) in_section = pair.text == "ENTITIES" || pair.text == "BLOCKS";
        after_section = false;
    }
    return counts;
}

// Walks all folders below root. The extension test is case-sensitive, so a name ending in ".DXF"
// is left out, and a root that does not exist makes the iterator throw.
std::vector<std::filesystem::path> corpus_files(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (ext == ".dxf" || ext == ".dxfb") files.push_back(entry.path());
    }
    // Directory iteration has no fixed order; sorting makes failures appear in the same order on
    // each run.
    std::sort(files.begin(), files.end());
    return files;
}

// Distinct non-zero handles; block lists resolve and do not overlap; attributes owned by inserts.
void check_handles(const Document& d) {
    // Every handle goes into the set while count goes up by one, so the two sizes agree only when
    // no handle repeats. Two entities sharing one handle would give a set of 1 against a count of
    // 2.
    std::set<Handle> handles;
    std::size_t count = 0;
    for (const EntityNode& node : d.entities) {
        const Handle h = entity_common_of(*node).handle;
        EXPECT_NE(h, 0u);
        handles.insert(h);
        ++count;
        // Attributes are reached through their insert and share the handle space of the entities,
        // so they join the same set and count. An attribute that also stood in d.entities would
        // show up as a duplicate.
        if (const auto* insert = std::get_if<Insert>(node.get())) {
            for (const Attribute& a : insert->attributes) {
                EXPECT_NE(a.common.handle, 0u);
                EXPECT_EQ(a.common.owner, h);
                handles.insert(a.common.handle);
                ++count;
            }
        }
    }
    EXPECT_EQ(handles.size(), count) << "duplicate handles";
    // The set spans all block records, so a handle fails when it is listed twice in one block and
    // also when two blocks list it.
    std::set<Handle> listed;
    for (const auto& entry : d.block_records) {
        const BlockRecord& record = entry.record;
        for (const Handle h : record.entity_handles) {
            // The pointer is dereferenced on the next line, hence the ASSERT. It leaves only this
            // function; the calling test goes on with its own checks.
            const Entity* e = entity_by_handle(d, h);
            ASSERT_NE(e, nullptr) << record.name << " lists " << h;
            EXPECT_EQ(entity_common_of(*e).handle, h);
            EXPECT_TRUE(listed.insert(h).second) << "handle " << h << " listed twice";
        }
    }
}

// Two independent counts are compared for each file: one taken from the finished document, the
// other from the raw pairs. An entity that the reader drops or counts under another name makes the
// maps differ. An unreadable file ends the whole test, since nothing after the ASSERT could use
// it.
TEST(DxfEntitiesCorpus, CountsMatchThePairScan) {
    CAD_REQUIRE_CORPUS(root);
    for (const auto& path : corpus_files(root)) {
        const std::string relative = std::filesystem::relative(path, root).generic_string();
        SCOPED_TRACE(relative);
        const auto read = test::read_dxf_file(path);
        ASSERT_TRUE(read);
        const Document& d = read->document;
        // The reader may finish without an error and still have skipped an entity, in which case
        // the notification text is what tells. Each message is searched for that phrase.
        for (const Notification& n : d.notifications.entries) {
            EXPECT_EQ(n.message.find("Entity not supported"), std::string::npos) << n.message;
        }
        check_handles(d);
        auto counts = dxf_entity_counts(d);
        // This file is held to a fixed table and then skips the scan. Map equality needs the same
        // keys as well as the same numbers, so a name that is not in the table fails even with a
        // count of 0.
        if (relative == "example_2018.dxfb") {
            const std::map<std::string, std::uint64_t> expected{
                {"ARC", 1},        {"ATTDEF", 3}, {"ATTRIB", 1},   {"BLOCK", 5},   {"CIRCLE", 1},
                {"ELLIPSE", 1},    {"ENDBLK", 5}, {"HATCH", 1},    {"INSERT", 9},  {"LINE", 12},
                {"LWPOLYLINE", 9}, {"MTEXT", 1},  {"POINT", 13},   {"RAY", 1},     {"REGION", 1},
                {"SPLINE", 1},     {"TEXT", 1},   {"VIEWPORT", 2}, {"WIPEOUT", 1}, {"XLINE", 1},
                {"SEQEND", 1}};
            EXPECT_EQ(counts, expected);
            continue;
        }
        auto scan = scan_entity_names(path);
        // SEQEND is compared on its own. The index operator adds a missing name with 0, so a file
        // without any compares 0 with 0. Erasing the key from both maps then keeps a SEQEND
        // mismatch from being reported again with the other names.
        EXPECT_EQ(counts["SEQEND"], scan["SEQEND"]);
        counts.erase("SEQEND");
        scan.erase("SEQEND");
        EXPECT_EQ(counts, scan);
    }
}

// Gives null both when the handle is unknown and when it belongs to an entity of another type, so
// one null check in a test covers both. The pointer refers into the stored entity and must not
// outlive the document.
template <class T>
const T* entity_of(const Document& d, Handle h) {
    const Entity* e = entity_by_handle(d, h);
    return e ? std::get_if<T>(e) : nullptr;
}

// Each block holds its own read result, which must stay alive while the entity pointers taken from
// it are in use. Values that come straight from the file are compared exactly; converted angles
// get a small tolerance.
TEST(DxfEntitiesCorpus, ValuesOfKnownEntities) {
    CAD_REQUIRE_CORPUS(root);
    {
        const auto read = test::read_dxf_file(root / "2000/entities-2d.dxf");
        ASSERT_TRUE(read);
        const Document& d = read->document;
        const auto* insert = entity_of<Insert>(d, 0x41);
        ASSERT_NE(insert, nullptr);
        EXPECT_EQ(insert->block_name, "BLOCK2");
        // The size is asserted first because the lines below index element 0, which would be
        // undefined on an empty list.
        ASSERT_EQ(insert->attributes.size(), 1u);
        EXPECT_EQ(insert->attributes[0].tag, "ATTR2");
        EXPECT_EQ(insert->attributes[0].text.value, "4");
        EXPECT_EQ(insert->attributes[0].common.owner, 0x41u);
        // Angles are held in radians, so a quarter turn is PI / 2 and the 30 degrees of the next
        // insert are PI / 6.
        EXPECT_NEAR(insert->attributes[0].text.rotation, PI / 2, 1e-9);
        const auto* scaled = entity_of<Insert>(d, 0x36);
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(scaled->scale_x, 0.5);
        EXPECT_EQ(scaled->scale_y, 0.5);
        EXPECT_NEAR(scaled->rotation, PI / 6, 1e-12);
        const auto* definition = entity_of<AttributeDefinition>(d, 0x3B);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->tag, "ATTR1");
        EXPECT_EQ(definition->details->prompt, "PROMPT");
        EXPECT_EQ(definition->text.value, "3");
        EXPECT_EQ(definition->text.height, 0.2);
        const auto* trace = entity_of<Solid>(d, 0x30);
        ASSERT_NE(trace, nullptr);
        EXPECT_TRUE(trace->dwg_flag);
        EXPECT_EQ(trace->corner_1.z, 2.0);
        EXPECT_EQ(trace->corner_4.z, 2.0);
    }
    {
        const auto read = test::read_dxf_file(root / "example_2000.dxf");
        ASSERT_TRUE(read);
        const Document& d = read->document;
        const auto* mesh = entity_of<PolyfaceMesh>(d, 0x4E4);
        ASSERT_NE(mesh, nullptr);
        // Positions and faces are kept in two lists, so the 3 face records must not raise the
        // vertex count above 6.
        EXPECT_EQ(mesh->vertices.size(), 6u);
        EXPECT_EQ(mesh->faces.size(), 3u);
        const auto* p3 = entity_of<Polyline3D>(d, 0x41A);
        ASSERT_NE(p3, nullptr);
        EXPECT_EQ(p3->vertices.size(), 4u);
        // The lowest flag bit marks a closed polyline in DXF. Masking it leaves the test
        // indifferent to the other bits.
        EXPECT_EQ(p3->flags & 1, 1);
        const auto* spline = entity_of<Spline>(d, 0x16E);
        ASSERT_NE(spline, nullptr);
        // The three sizes fit together: a spline has as many knots as control points plus degree
        // plus one, so 12 knots and 8 control points mean degree 3. The fit points are a separate
        // list and do not enter that sum.
        EXPECT_EQ(spline->knots.size(), 12u);
        EXPECT_EQ(spline->control_points.size(), 8u);
        EXPECT_EQ(spline->fit_points.size(), 6u);
        EXPECT_TRUE(spline->planar);
        // One check covers four flags and passes only when all of them are false; a failure does
        // not tell which one was set.
        EXPECT_FALSE(spline->closed || spline->periodic || spline->rational || spline->linear);
    }
    {
        const auto read = test::read_dxf_file(root / "example_r12.dxf");
        ASSERT_TRUE(read);
        const auto* p2 = entity_of<Polyline2D>(read->document, 0x75B);
        ASSERT_NE(p2, nullptr);
        // With this many vertices, the check would also show a reader that stops early or drops a
        // vertex somewhere along a long run.
        EXPECT_EQ(p2->vertices.size(), 3635u);
        EXPECT_EQ(p2->flags & 1, 1);
    }
    {
        const auto read = test::read_dxf_file(root / "2007/Donut.dxf");
        ASSERT_TRUE(read);
        const auto* lw = entity_of<LwPolyline>(read->document, 0x1C2);
        ASSERT_NE(lw, nullptr);
        EXPECT_TRUE(lw->closed);
        ASSERT_EQ(lw->vertices.size(), 2u);
        // A bulge is the tangent of a quarter of the arc's angle, so 1.0 means 4 * 45 = 180
        // degrees. Two half circles in a closed polyline make the full ring, which is why two
        // vertices are enough.
        EXPECT_EQ(lw->vertices[0].bulge, 1.0);
        EXPECT_EQ(lw->vertices[1].bulge, 1.0);
    }
}

// Entities are paired by index, so the order must agree between the two encodings as well as the
// content.
TEST(DxfEntitiesCorpus, BinaryGivesTheSameEntitiesAsText) {
    CAD_REQUIRE_CORPUS(root);
    const auto text = test::read_dxf_file(root / "example_2000.dxf");
    const auto binary = test::read_dxf_file(root / "example_2000.dxfb");
    ASSERT_TRUE(text && binary);
    const auto& a = text->document.entities;
    const auto& b = binary->document.entities;
    // The loop runs to a.size() and uses the same index in b, so unequal sizes have to stop the
    // test here.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const EntityCommon& ca = entity_common_of(*a[i]);
        const EntityCommon& cb = entity_common_of(*b[i]);
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i]->kind(), b[i]->kind());
        EXPECT_EQ(ca.handle, cb.handle);
        EXPECT_EQ(ca.owner, cb.owner);
        EXPECT_EQ(ca.layer, cb.layer);
        if (const auto* la = std::get_if<Line>(a[i].get())) {
            // std::get throws when the binary entity is not a Line. The kind check above has
            // already reported the mismatch by then.
            const auto& lb = std::get<Line>(*b[i]);
            // The tolerance grows with the value and has a floor: a coordinate of 2000 may differ
            // by 2e-9, while one of 0.3 may differ by 1e-12. Without the floor, a value of 0 would
            // allow no difference at all.
            EXPECT_NEAR(la->start.x, lb.start.x, 1e-12 * std::max(1.0, std::fabs(la->start.x)));
            EXPECT_NEAR(la->end.y, lb.end.y, 1e-12 * std::max(1.0, std::fabs(la->end.y)));
        }
    }
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

// The number of line ends in the bytes: the last line a reader of them can name.
std::uint64_t line_count(const std::vector<std::uint8_t>& bytes) {
    // The added 1 stands for the line after the last line feed, even if that is empty. The bytes
    // "0\nSECTION" give 2, "0\nSECTION\n" gives 3, and no bytes give 1.
    return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), std::uint8_t{'\n'})) + 1;
}

// The truncation error of a cut read that had read nothing yet: a drawing that ends between two
// pairs; else, inside a pair, the end of the data of a binary file or a code without its value in a
// text file, with the code's line.
void expect_truncation_error(const ReadError& error, bool binary, std::uint64_t lines) {
    // The checks run from the general to the particular. The two messages about an ended drawing
    // are accepted for both encodings; after them a binary file has one possible text, and a text
    // file must name a line within the cut.
    const std::string text = display_read_error(error);
    if (text == "Parse error: drawing stream ended before the EOF marker" ||
        text == "Parse error: drawing stream ended before the section name")
        return;
    if (binary) {
        EXPECT_EQ(text, "IO error: failed to fill whole buffer");
        return;
    }
    const std::string prefix = "Parse error: Unexpected EOF after code ";
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // without scanning the rest of the message.
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    const std::size_t at = text.rfind(" at line ");
    ASSERT_NE(at, std::string::npos) << text;
    // The 9 is the length of " at line ", spaces included, so the number starts right after it.
    // std::stoull stops at the first character that is not a digit and throws when there is none.
    const std::uint64_t line = std::stoull(text.substr(at + 9));
    EXPECT_GE(line, 1u) << text;
    EXPECT_LE(line, lines) << text;
}

// Reads the file cut at `count` offsets spread over its length. Every cut either gives a document
// whose last diagnostic says where the stream broke off (a line of the cut text, a byte of the cut
// binary file), or, when nothing could be read yet, fails with the truncation error.
void read_cuts(const std::filesystem::path& path, int count) {
    auto opened = platform::MappedFile::open(path);
    ASSERT_TRUE(std::holds_alternative<platform::MappedFile>(opened));
    const auto& file = std::get<platform::MappedFile>(opened);
    // The whole file is copied once, and each cut below takes its own prefix from this copy.
    const std::vector<std::uint8_t> bytes(file.data(), file.data() + file.size());
    // The encoding is taken from the whole file. A cut may end inside the binary sentinel and
    // could no longer show which encoding it came from.
    const bool binary = dxf_is_binary(file.bytes());
    // These are the diagnostic codes accepted as the last word on a cut file. A new code for a
    // stream that breaks off has to be added here, or the cuts that meet it fail.
    const std::set<std::string> ending_codes = {"stream-read-failed", "stream-ended-early",
                                                "section-read-failed", "section-name-read-failed",
                                                "section-name-missing"};
    // Counts the cuts that gave a document. The check after the loop needs more than half of them,
    // at least 151 of 300, so a reader that only ever returned errors could not pass.
    std::uint64_t documents = 0;
    for (int i = 1; i <= count; ++i) {
        // Running i from 1 to count and dividing by count + 1 leaves out the whole file. With
        // 301000 bytes and 300 cuts, the offsets go from 1000 to 300000 in steps of 1000.
        // Multiplying before dividing spreads the rounding instead of shortening every step.
        const std::size_t cut =
            bytes.size() * static_cast<std::size_t>(i) / static_cast<std::size_t>(count + 1);
        SCOPED_TRACE(path.filename().string() + " cut at " + std::to_string(cut));
        // Being const, the prefix cannot be moved from, so it is still whole when its lines are
        // counted further down.
        const std::vector<std::uint8_t> kept(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        auto reader = dxf_open_pair_reader(platform::MappedFile::from_bytes(kept));
        if (!reader) {
            // Only a binary file cut inside its sentinel fails to open.
            EXPECT_TRUE(binary);
            // The line count is passed as 0 because the binary branch returns before it is looked
            // at.
            expect_truncation_error(reader.error(), true, 0);
            continue;
        }
        DxfReadOptions options;
        // The reader is handed over and spent by this read, which is why every cut opens a new
        // one.
        options.reader = std::move(*reader);
        options.lenient = true;
        auto read = dxf_read_document(std::move(options));
        if (!read) {
            // When the cut falls in the middle of a line, that partial line is counted too, so an
            // error that names it is still within the limit.
            expect_truncation_error(read.error(), binary, line_count(kept));
            continue;
        }
        ++documents;
        // With 300 cuts, even the longest one lacks about 1/301 of the file, and with it the EOF
        // marker at the end. A document that claims to have reached the marker would be wrong.
        EXPECT_FALSE(read->ended_at_eof);
        // Calling back() on an empty list is undefined, so an empty list must end the function
        // here.
        ASSERT_FALSE(read->diagnostics.entries.empty());
        // Only the last entry has to explain the break. Earlier ones may concern anything else
        // that the reader noted on its way.
        const ReaderDiagnostic& last = read->diagnostics.entries.back();
        EXPECT_EQ(ending_codes.count(last.code), 1u) << last.code << ": " << last.message;
        if (binary) {
            ASSERT_TRUE(last.byte_offset.has_value()) << last.message;
            // The offset may equal the cut, which is the case when the data runs out exactly at
            // its end.
            EXPECT_LE(*last.byte_offset, cut) << last.message;
        } else {
            ASSERT_TRUE(last.line.has_value()) << last.message;
            // The line where the next pair would have begun: at most the one after the cut's last.
            EXPECT_GE(*last.line, 1u) << last.message;
            EXPECT_LE(*last.line, line_count(kept) + 1) << last.message;
        }
    }
    // Most cuts fall after the header and read as documents (197 to 298 of 300 for these files).
    EXPECT_GT(documents, static_cast<std::uint64_t>(count) / 2);
}

// Binary and text files from several format versions each go through 300 cuts. A failed ASSERT
// inside read_cuts leaves only that call, so the remaining files are still tried.
TEST(DxfEntitiesCorpus, CutFilesReadCleanly) {
    CAD_REQUIRE_CORPUS(root);
    read_cuts(root / "2000/entities-2d.dxf", 300);
    read_cuts(root / "example_2018.dxfb", 300);
    read_cuts(root / "2000/Leader.dxf", 300);
    read_cuts(root / "example_2000.dxf", 300);
    read_cuts(root / "example_r14.dxf", 300);
    read_cuts(root / "2004/Surface.dxf", 300);
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

// Failure to open and failure to read both come back as nullopt, and the error text is dropped.
// Use test::read_dxf_file or the reader itself where the reason matters.
std::optional<DxfReadResult> read_corpus(const std::filesystem::path& path) {
    DxfReadOptions options;
    options.reader = test::open_dxf_file_reader(path);
    // The reader has to be tested before options is moved into the call below.
    if (!options.reader) return std::nullopt;
    auto read = dxf_read_document(std::move(options));
    if (!read) return std::nullopt;
    // The document is moved out of the local result, which saves copying all its entities.
    return std::move(*read);
}

// Does the same lookup as entity_of. The tests below keep the result of read_corpus in a named
// variable, because the returned pointer refers into its document.
template <class T>
const T* corpus_entity(const Document& d, Handle h) {
    const Entity* e = entity_by_handle(d, h);
    return e ? std::get_if<T>(e) : nullptr;
}

TEST(DxfEntitiesCorpus, BuiltReadersLeaveNoUnknownEntities) {
    CAD_REQUIRE_CORPUS(root);
    // Type names that must not end up as an UnknownEntity. A name outside this set may stay
    // unknown without failing the test, so a type is guarded only once its name is added here.
    // Spelling variants such as MLEADER and MULTILEADER need an entry each.
    const std::set<std::string> built = {"HATCH",
                                         "MPOLYGON",
                                         "DIMENSION",
                                         "ARC_DIMENSION",
                                         "LARGE_RADIAL_DIMENSION",
                                         "LEADER",
                                         "TOLERANCE",
                                         "SHAPE",
                                         "IMAGE",
                                         "WIPEOUT",
                                         "PDFUNDERLAY",
                                         "MESH",
                                         "MLINE",
                                         "MULTILEADER",
                                         "MLEADER",
                                         "ACAD_TABLE",
                                         "TABLE",
                                         "LIGHT",
                                         "ACAD_PROXY_ENTITY",
                                         "OLE2FRAME",
                                         "OLEFRAME",
                                         "SURFACE",
                                         "PLANESURFACE",
                                         "EXTRUDEDSURFACE",
                                         "LOFTEDSURFACE",
                                         "REVOLVEDSURFACE",
                                         "SWEPTSURFACE",
                                         "NURBSURFACE",
                                         "LAYOUTPRINTCONFIG",
                                         "CAMERA"};
    for (const auto& path : corpus_files(root)) {
        SCOPED_TRACE(path.generic_string());
        const auto read = read_corpus(path);
        ASSERT_TRUE(read);
        for (const EntityNode& node : read->document.entities) {
            if (const auto* unknown = std::get_if<UnknownEntity>(node.get())) {
                EXPECT_EQ(built.count(unknown->type_name), 0u) << unknown->type_name;
            }
        }
        // The checks above are EXPECTs, so this call is reached for every file that reads,
        // including those with failures.
        test::report_unknown_records(std::filesystem::relative(path, root).generic_string(), read->document);
    }
}

TEST(DxfEntitiesCorpus, HatchOfTheExampleFiles) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : {"example_r14.dxf", "example_2000.dxf", "example_2004.dxf", "example_2007.dxf",
                             "example_2010.dxf", "example_2013.dxf", "example_2018.dxf"}) {
        SCOPED_TRACE(name);
        // A version that the corpus lacks is passed over without a failure. The binary file after
        // the loop has no such test and must be present.
        if (!std::filesystem::exists(root / name)) continue;
        const auto read = read_corpus(root / name);
        ASSERT_TRUE(read);
        const auto* h = corpus_entity<Hatch>(read->document, 0x24F);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->pattern_name, "ANGLE");
        EXPECT_FALSE(h->solid_fill);
        EXPECT_TRUE(h->associative);
        EXPECT_EQ(h->pattern_scale, 2.0);
        ASSERT_EQ(h->boundary_paths.size(), 1u);
        const HatchBoundaryPath& path = h->boundary_paths[0];
        EXPECT_EQ(path.flags, 1u);
        // An associative hatch refers to the entity its boundary came from, so the handle has to
        // be kept along with the edges.
        EXPECT_EQ(path.boundary_handles, std::vector<Handle>{0x8E});
        ASSERT_EQ(path.edges.size(), 6u);
        // Checks that the outline is closed: each edge must end where the next begins, and the
        // modulo takes edge 5 back to edge 0, since (5 + 1) % 6 is 0. Equality is exact, so the
        // shared corners must have been read as the same doubles.
        for (std::size_t i = 0; i < 6; ++i) {
            const auto& edge = std::get<HatchLineEdge>(path.edges[i]);
            const auto& next = std::get<HatchLineEdge>(path.edges[(i + 1) % 6]);
            EXPECT_EQ(edge.end, next.start);
        }
        ASSERT_EQ(h->pattern_lines.size(), 2u);
        EXPECT_EQ(h->pattern_lines[0].angle, 0.0);
        EXPECT_NEAR(h->pattern_lines[1].angle, PI / 2, 1e-15);
        // The second line family is the first turned by 90 degrees: the offset (0, 13.97) becomes
        // (-13.97, 0). The turned zero may carry rounding, so it is compared with a tolerance as
        // well.
        EXPECT_NEAR(h->pattern_lines[0].offset.y, 13.97, 1e-9);
        EXPECT_NEAR(h->pattern_lines[1].offset.x, -13.97, 1e-9);
        EXPECT_NEAR(h->pattern_lines[1].offset.y, 0.0, 1e-9);
        for (const auto& line : h->pattern_lines) {
            ASSERT_EQ(line.dash_lengths.size(), 2u);
            // In a DXF pattern a positive length is drawn and a negative one is a gap, so the sign
            // must survive reading. Here 10.16 drawn and 3.81 left open repeat every 13.97, the
            // same distance as between the lines.
            EXPECT_NEAR(line.dash_lengths[0], 10.16, 1e-9);
            EXPECT_NEAR(line.dash_lengths[1], -3.81, 1e-9);
        }
        EXPECT_EQ(h->seed_points, std::vector<Point2>{Point2{}});
    }
    const auto binary = read_corpus(root / "example_2018.dxfb");
    ASSERT_TRUE(binary);
    // A name that is absent from the counts yields 0 here, so a dropped hatch fails the check.
    EXPECT_EQ(dxf_entity_counts(binary->document)["HATCH"], 1u);
}

TEST(DxfEntitiesCorpus, DimensionsOfTheExampleFiles) {
    CAD_REQUIRE_CORPUS(root);
    // The same handles and kinds are expected in both files of the loop, so the older format must
    // lead to the same subtypes as the newer one.
    const std::pair<Handle, DimensionKind> expected[] = {
        {0x37E, DimensionKind::Aligned},      {0x420, DimensionKind::Ordinate},
        {0x453, DimensionKind::Ordinate},     {0x430, DimensionKind::Ordinate},
        {0x43B, DimensionKind::Angular2Line}, {0x467, DimensionKind::Linear},
        {0x47F, DimensionKind::Linear},       {0x497, DimensionKind::Linear},
        {0x4AF, DimensionKind::Linear},
    };
    for (const char* name : {"example_2000.dxf", "example_r12.dxf"}) {
        SCOPED_TRACE(name);
        const auto read = read_corpus(root / name);
        ASSERT_TRUE(read);
        for (const auto& [handle, kind] : expected) {
            SCOPED_TRACE(handle);
            const auto* d = corpus_entity<Dimension>(read->document, handle);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->dimension_kind(), kind);
            // The R12 file names no dimension style.
            if (std::string(name) == "example_2000.dxf") {
                EXPECT_EQ(d->base().dimension_style, "ISO-25");
            }
            // Only ordinate dimensions enter this branch. Of the three in the table, 0x430 alone
            // has x_type set, so the flag is tested both as true and as false.
            if (const auto* o = std::get_if<OrdinateDimension>(&*d->kind)) {
                EXPECT_EQ(o->x_type, handle == 0x430);
            }
        }
    }
    const auto read = read_corpus(root / "example_2000.dxf");
    ASSERT_TRUE(read);
    const auto* arc = corpus_entity<Dimension>(read->document, 0x399);
    ASSERT_NE(arc, nullptr);
    const auto& a = std::get<ArcDimension>(*arc->kind);
    // The start lies above the end, and both are compared exactly. A reader that sorted the pair
    // or brought it into another range would fail here.
    EXPECT_EQ(a.arc_start_parameter, 4.131293495034893);
    EXPECT_EQ(a.arc_end_parameter, 1.16526492696508);
    EXPECT_FALSE(a.is_partial || a.has_leader);
    EXPECT_EQ(arc->base().attachment, 5);
}

TEST(DxfEntitiesCorpus, MultiLeaderOfTheLeaderFiles) {
    CAD_REQUIRE_CORPUS(root);
    // The proxy-graphics byte count that each file's 92 or 160 declares.
    const std::pair<const char*, std::size_t> files[] = {{"2000", 600}, {"2004", 600}, {"2007", 632},
                                                         {"2010", 632}, {"2013", 632}, {"2018", 564}};
    for (const auto& [year, graphics] : files) {
        const auto path = root / year / "Leader.dxf";
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(path.generic_string());
        const auto read = read_corpus(path);
        ASSERT_TRUE(read);
        const auto* m = corpus_entity<MultiLeader>(read->document, 0x732);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->context->text_contents, "LEADER");
        // The context nests roots, then lines, then vertices. Each level is asserted to hold one
        // element before the next line indexes into it.
        ASSERT_EQ(m->context->roots.size(), 1u);
        ASSERT_EQ(m->context->roots[0].lines.size(), 1u);
        EXPECT_EQ(m->context->roots[0].lines[0].vertices.size(), 1u);
        EXPECT_EQ(m->leader_line_color, EntityColor::by_block());
        EXPECT_EQ(m->content_type, 2);
        // The optional tells a record without graphics from one with an empty block. It must hold
        // a value before its size can be read.
        ASSERT_TRUE(m->common.extras->rare->graphics_data.has_value());
        EXPECT_EQ(m->common.extras->rare->graphics_data->size(), graphics);
    }
}

TEST(DxfEntitiesCorpus, LeadersTolerancesAndShapes) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* year : {"2000", "2004", "2007", "2010", "2013", "2018"}) {
        const auto path = root / year / "Leader.dxf";
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(path.generic_string());
        const auto read = read_corpus(path);
        ASSERT_TRUE(read);
        // The two handles inside are looked up in the 2010 file alone. The year is a plain
        // character pointer, so it is turned into a string to compare the text and not the
        // address.
        if (std::string(year) == "2010") {
            const auto* l = corpus_entity<Leader>(read->document, 0x9DD);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->vertices.size(), 5u);
            EXPECT_EQ(l->value_73, 1);
            EXPECT_EQ(l->value_75, 1);
            const auto* t = corpus_entity<Tolerance>(read->document, 0x9DE);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->dimension_style, "Standard");
            EXPECT_EQ(t->x_direction, (Vector3{1, 0, 0}));
        }
        const auto* l = corpus_entity<Leader>(read->document, 0x72E);
        ASSERT_NE(l, nullptr) << "LEADER 0x72E";
        EXPECT_EQ(l->vertices.size(), 3u);
        EXPECT_TRUE(l->is_spline);
        EXPECT_FALSE(l->has_arrowhead);
        // The leader points to its annotation by handle; the number is compared without looking up
        // the entity behind it.
        EXPECT_EQ(l->annotation_handle, 0x731u);
        EXPECT_EQ(l->annotation_offset, (Point3{0, -0.09, 0}));
    }
    {
        const auto read = read_corpus(root / "2000/Leader.dxf");
        ASSERT_TRUE(read);
        const auto* image = corpus_entity<RasterImage>(read->document, 0x81B);
        ASSERT_NE(image, nullptr);
        // Comparing with an optional that holds a value also fails when the handle was never read,
        // so no separate has_value check is needed.
        EXPECT_EQ(image->image_definition, std::optional<Handle>(0x80F));
        EXPECT_EQ(image->width, 300.0);
        EXPECT_EQ(image->height, 168.0);
        EXPECT_EQ(image->display_flags, 7);
        EXPECT_EQ(image->clip_boundary_type, 2);
        EXPECT_EQ(image->clip_boundary.size(), 6u);
    }
    {
        const auto read = read_corpus(root / "example_2000.dxf");
        ASSERT_TRUE(read);
        const auto* wipeout = corpus_entity<Wipeout>(read->document, 0x258);
        ASSERT_NE(wipeout, nullptr);
        EXPECT_EQ(wipeout->clip_boundary.size(), 13u);
        const auto* viewport = corpus_entity<Viewport>(read->document, 0x88);
        ASSERT_NE(viewport, nullptr);
        EXPECT_EQ(viewport->common.space, std::optional<std::uint8_t>(1));
        EXPECT_TRUE(viewport->status[0]);
        EXPECT_TRUE(viewport->status[6]);
        EXPECT_EQ(viewport->width, 428.2916128921509);
        EXPECT_EQ(viewport->height, 228.4221935424805);
    }
    {
        const auto read = read_corpus(root / "2004/Underlay.dxf");
        ASSERT_TRUE(read);
        const auto* u = corpus_entity<Underlay>(read->document, 0x276);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->definition, 0x275u);
        EXPECT_EQ(u->scale[0], 1.1);
        // The expected value is 5 degrees in radians, about 0.0873.
        EXPECT_NEAR(u->rotation, 5 * PI / 180, 1e-15);
        // The value 30 is 16 + 8 + 4 + 2, so the lowest bit is clear. The background setting is
        // checked through its own member on the next line.
        EXPECT_EQ(u->flags, 30);
        EXPECT_TRUE(u->adjust_for_background);
        EXPECT_EQ(u->contrast, 67);
        EXPECT_EQ(u->fade, 12);
        EXPECT_EQ(u->clip_boundary.size(), 6u);
    }
    const auto shapes = read_corpus(root / "2000/entities-2d.dxf");
    ASSERT_TRUE(shapes);
    const auto* s = corpus_entity<Shape>(shapes->document, 0x39);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "DIODE");
    EXPECT_EQ(s->insertion, (Point3{6, 6, 0}));
    EXPECT_NEAR(s->rotation, PI / 6, 1e-12);
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

TEST(DxfEntitiesCorpus, MultilinesAndMeshes) {
    CAD_REQUIRE_CORPUS(root);
    {
        const auto read = read_corpus(root / "example_2000.dxf");
        ASSERT_TRUE(read);
        const auto* m = corpus_entity<MLine>(read->document, 0x75C);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->style_name, "STANDARD");
        EXPECT_EQ(m->style_handle, std::optional<Handle>(0x18));
        EXPECT_EQ(m->scale, 20.0);
        EXPECT_EQ(m->justification, 0);
        EXPECT_EQ(m->flags, 3);
        EXPECT_EQ(m->element_count, 2u);
        ASSERT_EQ(m->vertices.size(), 4u);
        // A multiline of 2 elements needs one parameter list and one fill list per element at
        // every vertex, so both sizes must equal element_count.
        for (const MLineVertex& vertex : m->vertices) {
            EXPECT_EQ(vertex.parameters.size(), 2u);
            EXPECT_EQ(vertex.fill_parameters.size(), 2u);
        }
        EXPECT_EQ(m->vertices[0].parameters[0], (std::vector<double>{0.0, 0.0}));
        // The two lists differ in their first value, 0 against -35.96, so this also shows that the
        // elements keep their order.
        EXPECT_EQ(m->vertices[0].parameters[1], (std::vector<double>{-35.95547762498612, 0.0}));
        // The outer list has an entry for each element even when there is no fill. The empty inner
        // lists keep the indices of both kinds in step.
        EXPECT_TRUE(m->vertices[0].fill_parameters[0].empty());
        EXPECT_TRUE(m->vertices[0].fill_parameters[1].empty());
    }
    {
        const auto read = read_corpus(root / "2004/Surface.dxf");
        ASSERT_TRUE(read);
        struct Case {
            Handle handle;
            std::size_t vertices;
            std::size_t faces;
            std::size_t edges;
        };
        // The second mesh is a regular grid of 12 by 12 faces: 13 * 13 = 169 vertices, 144 faces
        // and 2 * 12 * 13 = 312 edges. An edge stored once per adjoining face would give a larger
        // number.
        for (const Case c : {Case{0x2D0, 14, 6, 19}, Case{0x2D6, 169, 144, 312}}) {
            SCOPED_TRACE(c.handle);
            const auto* m = corpus_entity<Mesh>(read->document, c.handle);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->vertices.size(), c.vertices);
            EXPECT_EQ(m->faces.size(), c.faces);
            EXPECT_EQ(m->edges.size(), c.edges);
            for (const MeshEdge& e : m->edges)
                EXPECT_FALSE(e.crease);
            // Only the smaller mesh has the corner count of its faces checked; four indices per
            // face means no count or separator slipped into the list.
            if (c.handle == 0x2D0) {
                for (const auto& f : m->faces)
                    EXPECT_EQ(f.size(), 4u);
            }
        }
    }
}

TEST(DxfEntitiesCorpus, TablesOfTheExampleFiles) {
    CAD_REQUIRE_CORPUS(root);
    // One row per file. value_blocks selects which member of the cell value must hold the text,
    // and graphics is the expected size of the graphics data in bytes.
    struct File {
        const char* name;
        const char* block;
        bool value_blocks;  // from 2007 on the texts sit in value blocks
        std::size_t graphics;
    };
    const File files[] = {
        {"example_2000.dxf", "*T13", false, 4576}, {"example_2000.dxfb", "*T13", false, 4576},
        {"example_2004.dxf", "*T14", false, 5344}, {"example_2007.dxf", "*T14", true, 5568},
        {"example_2010.dxf", "*T14", true, 5568},  {"example_2013.dxf", "*T14", true, 5568},
        {"example_2018.dxf", "*T14", true, 5568},
    };
    for (const File& f : files) {
        const auto path = root / f.name;
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(f.name);
        const auto read = read_corpus(path);
        ASSERT_TRUE(read);
        const auto* t = corpus_entity<Table>(read->document, 0x4F2);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->details->block_name, f.block);
        // The binary file holds the exact doubles the text rounds to 16 digits.
        EXPECT_DOUBLE_EQ(t->insertion.x, 3298.794776911746);
        // EXPECT_DOUBLE_EQ allows a difference of 4 units in the last place, which is enough for
        // that rounding.
        EXPECT_DOUBLE_EQ(t->insertion.y, 839.6133480853896);
        EXPECT_EQ(t->insertion.z, 0.0);
        EXPECT_EQ(t->details->table_style_handle, std::optional<Handle>(0x29B));
        EXPECT_EQ(t->details->block_record_handle, std::optional<Handle>(0x4F3));
        EXPECT_EQ(t->details->table_value_flags, 22);
        ASSERT_EQ(t->rows.size(), 20u);
        ASSERT_EQ(t->columns.size(), 9u);
        for (const TableColumn& column : t->columns)
            EXPECT_EQ(column.width, 63.5);
        for (std::size_t r = 0; r < t->rows.size(); ++r) {
            // The first row is higher than the 19 below it, 11 against 9, so the heights must stay
            // matched to their rows.
            EXPECT_EQ(t->rows[r].height, r == 0 ? 11.0 : 9.0) << r;
            EXPECT_EQ(t->rows[r].cells.size(), 9u) << r;
        }
        // The first cell spans all 9 columns, yet its row still holds 9 cells, as checked above.
        // Merging leaves the covered cells in place, so column indices stay valid.
        EXPECT_EQ(t->rows[0].cells[0].merged_width, 9u);
        // Expected texts of the first column, for the first seven rows only; the other cells are
        // not compared.
        const char* texts[] = {"test", "test", "xx", "xx", "xx", "xx", "xx"};
        for (std::size_t r = 0; r < 7; ++r) {
            SCOPED_TRACE(r);
            const TableCell& cell = t->rows[r].cells[0];
            ASSERT_FALSE(cell.contents.empty());
            const CellValue& v = cell.contents[0].value;
            if (f.value_blocks) {
                // In the newer layout the plain text must stay empty, so a reader that filled both
                // members would fail as well.
                EXPECT_EQ(v.text, "");
                EXPECT_EQ(v.value_text, texts[r]);
                EXPECT_EQ(v.flags, 6u);
            } else {
                EXPECT_EQ(v.text, texts[r]);
            }
            EXPECT_EQ(v.value_type, CellValueType::String);
        }
        ASSERT_TRUE(t->common.extras->rare->graphics_data.has_value());
        EXPECT_EQ(t->common.extras->rare->graphics_data->size(), f.graphics);
    }
}

TEST(DxfEntitiesCorpus, LightsOfTheExampleFiles) {
    CAD_REQUIRE_CORPUS(root);
    const char* files[] = {"example_2000.dxf", "example_2000.dxfb", "example_2004.dxf", "example_2007.dxf",
                           "example_2010.dxf", "example_2013.dxf",  "example_2018.dxf"};
    for (const char* name : files) {
        const auto path = root / name;
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(name);
        // The search in the name matches the text and the binary file of 2000 alike, so both get
        // the same expectations for layer, version and color.
        const bool r2000 = std::string(name).find("2000") != std::string::npos;
        const bool r2004 = std::string(name).find("2004") != std::string::npos;
        const auto read = read_corpus(path);
        ASSERT_TRUE(read);
        const auto* l = corpus_entity<Light>(read->document, 0x75E);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->name, "Spotlight1");
        EXPECT_EQ(l->light_type, 3u);
        EXPECT_TRUE(l->is_on);
        EXPECT_EQ(l->intensity, 5.4);
        EXPECT_DOUBLE_EQ(l->position.x, 1861.377715175666);
        EXPECT_DOUBLE_EQ(l->position.y, 2318.490304971529);
        EXPECT_DOUBLE_EQ(l->target.x, 2474.393801603597);
        EXPECT_DOUBLE_EQ(l->target.y, 2128.348974268964);
        EXPECT_DOUBLE_EQ(l->hotspot_angle, PI / 4);
        // About 50 degrees, a little wider than the hotspot of 45, so exchanging the two angles
        // would be noticed.
        EXPECT_DOUBLE_EQ(l->falloff_angle, 0.8726646259971648);
        EXPECT_TRUE(l->cast_shadows);
        EXPECT_EQ(l->shadow_map_size, 256);
        ASSERT_TRUE(l->common.extras->rare->graphics_data.has_value());
        EXPECT_EQ(l->common.extras->rare->graphics_data->size(), 8u);
        // The conditional binds more loosely than the two tests, so either year selects the name
        // without the asterisk; the later files carry it.
        EXPECT_EQ(l->common.layer, r2000 || r2004 ? "ADSK_SYSTEM_LIGHTS" : "*ADSK_SYSTEM_LIGHTS");
        if (r2000) {
            // The number is negative, so it has to be read and stored as a signed value.
            EXPECT_EQ(l->version, -1023410171);
            EXPECT_EQ(l->color, EntityColor::index(7));
        } else {
            EXPECT_EQ(l->color, EntityColor::index(5));
        }
    }
}

TEST(DxfEntitiesCorpus, ProxyEntities) {
    CAD_REQUIRE_CORPUS(root);
    // One row per file. block_b is the size of the proxy's own graphics, while data_bytes and
    // data_bits measure the same data in two units.
    struct File {
        const char* name;
        Handle handle;
        std::int64_t application;
        std::size_t block_b;
        std::size_t data_bytes;
        std::uint32_t data_bits;
        std::vector<Handle> references;
    };
    const File files[] = {
        {"example_r14.dxf", 0x640, 532, 752, 195, 1553, {0x11, 0x2AF, 0x14, 0, 0x11, 0}},
        {"r14/Leader.dxf", 0x732, 520, 600, 191, 1521, {0x11, 0xD8, 0x14, 0, 0x11, 0}},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const auto read = read_corpus(root / f.name);
        ASSERT_TRUE(read);
        const auto* e = corpus_entity<ExtendedEntity>(read->document, f.handle);
        ASSERT_NE(e, nullptr);
        const auto* proxy = std::get_if<ProxyEntityData>(&e->data);
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->header_values, (std::vector<std::int64_t>{498, f.application, 0, 0, 0, 0}));
        // The graphics of a proxy are kept in its own data and not in the common part, so one must
        // be empty while the other has the full size.
        EXPECT_FALSE(e->common.extras->rare->graphics_data.has_value());
        EXPECT_EQ(proxy->graphics->size(), f.block_b);
        // The data arrives in chunks, so its size is the sum over all of them. The bit count must
        // fit that sum: 1553 bits fill 194 bytes and one bit more, hence 195, and 1521 bits need
        // 191 in the same way.
        std::size_t bytes = 0;
        for (const ProxyDataChunk& chunk : proxy->data->chunks)
            bytes += chunk.bytes.size();
        EXPECT_EQ(bytes, f.data_bytes);
        EXPECT_EQ(proxy->data->total_bits, f.data_bits);
        EXPECT_EQ(proxy->data->is_bit_data, 1);
        // The zeros in the expected list are null handles. They have to keep their places, or
        // later references would move to other positions.
        EXPECT_EQ(proxy->handles, f.references);
        // The round brackets build a list with one entry of 2 for each reference, so the kinds
        // must run parallel to the handles.
        EXPECT_EQ(proxy->handle_kinds, std::vector<std::uint8_t>(f.references.size(), 2));
        EXPECT_EQ(e->common.owner, 0x1Fu);
        if (f.handle == 0x640) {
            EXPECT_EQ(e->common.layer, "TAVOLO_3");
        }
    }
}

TEST(DxfEntitiesCorpus, SurfacesOf2004) {
    CAD_REQUIRE_CORPUS(root);
    const auto read = read_corpus(root / "2004/Surface.dxf");
    ASSERT_TRUE(read);
    const Document& d = read->document;
    struct Case {
        Handle handle;
        std::uint8_t kind;
        std::size_t lines;
        std::size_t graphics;
    };
    // The table covers each surface_kind from 1 to 5 once. The ASSERT in the loop also proves that
    // all five handles resolve, which the checks below rely on when they dereference the lookups
    // directly.
    const Case cases[] = {
        {0x50A, 1, 17, 1236}, {0x2D8, 2, 28, 1912}, {0x34D, 3, 307, 5540},
        {0x366, 4, 93, 4016}, {0x411, 5, 99, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        const auto* s = corpus_entity<Surface>(d, c.handle);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->surface_kind, c.kind);
        EXPECT_EQ(s->u_isolines, 6);
        EXPECT_EQ(s->v_isolines, 6);
        EXPECT_EQ(s->format_version, 1);
        const std::string& sat = *s->acis.sat_text;
        // Counts line feeds, so a line that was lost, joined to another or left without its ending
        // changes the number.
        EXPECT_EQ(static_cast<std::size_t>(std::count(sat.begin(), sat.end(), '\n')), c.lines);
        // The closing marker of the geometry data must not be part of the stored text.
        EXPECT_EQ(sat.find("End-of"), std::string::npos);
        ASSERT_TRUE(s->common.extras->rare->graphics_data.has_value());
        EXPECT_EQ(s->common.extras->rare->graphics_data->size(), c.graphics);
    }
    const std::string& plane = *corpus_entity<Surface>(d, 0x50A)->acis.sat_text;
    // The first 13 characters are the whole first line with its line feed, so nothing may precede
    // it.
    EXPECT_EQ(plane.substr(0, 13), "20800 14 2 0\n");
    // The coordinates have more digits than a double can hold. They are found only if the text was
    // kept as characters and never converted to numbers and back.
    EXPECT_NE(plane.find("point $-1 -1 $-1 1764.669406727852675 1394.399039070076697 0 #\n"),
              std::string::npos);

    // std::get throws if the variant holds another alternative, so this line also ties
    // surface_kind 2 to the extruded parameters. The blocks below do the same for 4, 5 and 3.
    const auto& extruded = std::get<ExtrudedSurfaceParameters>(*corpus_entity<Surface>(d, 0x2D8)->parameters);
    EXPECT_EQ(extruded.profile_id, 35);
    EXPECT_EQ(extruded.profile_bits, 472);
    EXPECT_EQ(extruded.reference_point, (Point3{0, 0, 200}));
    // Read as rows of four, indices 3 and 7 close the first and second row, where a row-major
    // matrix keeps its x and y translation. A transposed matrix would have these values elsewhere.
    EXPECT_EQ(extruded.sweep.sweep_entity_transform.values[3], 1791.25022532106);
    EXPECT_EQ(extruded.sweep.sweep_entity_transform.values[7], 1740.365869994848);
    EXPECT_TRUE(extruded.sweep.align_start);               // 292
    EXPECT_TRUE(extruded.sweep.sweep_transform_computed);  // 295

    const auto& revolved = std::get<RevolvedSurfaceParameters>(*corpus_entity<Surface>(d, 0x366)->parameters);
    EXPECT_EQ(revolved.profile_id, 77);
    EXPECT_EQ(revolved.profile_bits, 1000);
    EXPECT_EQ(revolved.axis_point, (Point3{1230.691451061304, 1914.820458045667, 0}));
    EXPECT_EQ(revolved.axis_direction, (Vector3{0, 1, 0}));
    EXPECT_EQ(revolved.revolve_angle, 0.1929873338236447);

    // The surface is bound by reference because both its own class_id and its parameters are
    // checked.
    const Surface& swept_surface = *corpus_entity<Surface>(d, 0x411);
    const auto& swept = std::get<SweptSurfaceParameters>(*swept_surface.parameters);
    EXPECT_EQ(swept_surface.class_id, 0);
    // A swept surface has a profile and a path, each with its own id and bit count, so all four
    // numbers are needed to show that the two were not exchanged.
    EXPECT_EQ(swept.profile_id, 77);
    EXPECT_EQ(swept.profile_bits, 1072);
    EXPECT_EQ(swept.path_id, 19);
    EXPECT_EQ(swept.path_bits, 344);

    const auto& lofted = std::get<LoftedSurfaceParameters>(*corpus_entity<Surface>(d, 0x34D)->parameters);
    // The literal is a right angle cut to 16 digits, as read. It differs from PI / 2 in the last
    // places, so an exact comparison with PI / 2 would fail.
    EXPECT_EQ(lofted.start_draft_angle, 1.570796326794896);
    EXPECT_EQ(lofted.start_draft_magnitude, 1.570796326794896);
    // Both handles are null but still count as entries, so the list must have two elements and not
    // be empty.
    EXPECT_EQ(lofted.cross_section_handles, (std::vector<Handle>{0, 0}));
}

}  // namespace
}  // namespace cad
