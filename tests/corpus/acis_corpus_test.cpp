// The ACIS data of the corpus: the modeler entities of the DXF files with their SAT text, the SAB
// bytes of the ACDSDATA section and of the DWG AcDs data, the body centres and the transform rewrite.

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/data_storage.h"
#include "core/dwg/dwg_reader.h"
#include "core/dwg/section_reader.h"
#include "core/dxf/acdsdata_section.h"
#include "core/dxf/document_reader.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/entities/encoded_sat.h"
#include "core/embedded/acis/acis_body_queries.h"
#include "core/embedded/acis/sab_reader.h"
#include "core/embedded/acis/sat_reader.h"
#include "core/embedded/acis/sat_writer.h"
#include "core/model/entities/acis_body_data.h"
#include "core/model/entity.h"
#include "core/platform/mapped_file.h"
#include "core/shape/entity_shape.h"
#include "tests/support/dxf_files.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

constexpr Handle REGION_A = 0x176;
constexpr Handle SOLID = 0x2E1;
constexpr Handle REGION_B = 0x37D;
// The order matters: the three-element arrays of the cases below (lines, records, lengths) are
// indexed in parallel with this one.
constexpr Handle BODIES[] = {REGION_A, SOLID, REGION_B};

// Expected centres by handle, compared within 1e-9. The same values serve the SAT text, the
// ACDSDATA bytes and the DWG blobs, so the formats are checked against each other as well.
const std::map<Handle, Point3> CENTRES = {
    {REGION_A, {-5234.186669031271, 1968.7660943568626, 0}},
    {SOLID, {3233.3650644873205, 13865.685339575783, 2.0000000000000013}},
    {REGION_B, {-1126.6315080221684, 11440.062008686149, 0}},
};

// Reduces a read failure to nullopt, so that the sweeps over the corpus can skip the file while
// the tests of named files assert on it.
std::optional<Document> read_dxf(const std::filesystem::path& path) {
    auto read = test::read_dxf_file(path);
    if (!read) return std::nullopt;
    return std::move(read->document);
}

// Gives the ModelerGeometry base that the three entity kinds share, or null for a null entity or
// another kind. Null is accepted so that the result of entity_by_handle can be passed straight in.
// The pointer refers into the entity and is valid as long as that lives.
const ModelerGeometry* modeler_of(const Entity* entity) {
    if (!entity) return nullptr;
    if (const auto* solid = std::get_if<Solid3D>(&entity->as_variant())) return solid;
    if (const auto* region = std::get_if<Region>(&entity->as_variant())) return region;
    if (const auto* body = std::get_if<Body>(&entity->as_variant())) return body;
    return nullptr;
}

// Counts line ends, so a last line without a newline would not be counted.
std::size_t acis_line_count(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The ASSERT leaves this helper alone; the calling test is marked as failed but carries on.
void expect_near(const std::optional<Point3>& point, const Point3& expected, double tolerance) {
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->x, expected.x, tolerance);
    EXPECT_NEAR(point->y, expected.y, tolerance);
    EXPECT_NEAR(point->z, expected.z, tolerance);
}

// A parse error is recorded as a test failure here, and the 0 returned then also misses the
// caller's expected count.
std::size_t sat_records(const std::string& text) {
    const auto parsed = sat_parse(text);
    if (const auto* error = std::get_if<SatError>(&parsed)) {
        ADD_FAILURE() << "SAT text does not parse: " << error->message;
        return 0;
    }
    return std::get<AcisModel>(parsed).records.size();
}

TEST(AcisCorpus, NoModelerEntityStaysUnknown) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t modelers = 0;
    for (const auto& path : test::corpus_dxf_files(root)) {
        SCOPED_TRACE(path.string());
        const auto document = read_dxf(path);
        // Files that can't be read are skipped, not failed; this test is about how entities are
        // typed in those that can.
        if (!document) continue;
        for (const auto& node : document->entities) {
            const Entity* entity = node.get();
            if (!entity) continue;
            if (const auto* unknown = std::get_if<UnknownEntity>(&entity->as_variant())) {
                EXPECT_NE(unknown->type_name, "3DSOLID");
                EXPECT_NE(unknown->type_name, "REGION");
                EXPECT_NE(unknown->type_name, "BODY");
            }
            if (modeler_of(entity)) ++modelers;
        }
    }
    // Without this the test would pass on a corpus in which no modeler entity was found at all.
    EXPECT_GT(modelers, 0u);
}

// The three bodies of the example drawings, read from the DXF files with SAT text.
TEST(AcisCorpus, ExampleBodiesInSatText) {
    CAD_REQUIRE_CORPUS(root);
    struct Case {
        const char* file;
        std::string layer;
        // The line count exceeds the record count by the header lines: one in the R13 and R14
        // files (27 against 26), three from 2000 on (29 against 26, 30 against 27).
        std::size_t lines[3];
        std::size_t records[3];
        std::uint32_t version;
        // Works as a switch: when it is not empty, the first line is compared with one built from
        // the record count.
        std::string first_line;
    };
    const Case cases[] = {
        {"example_r13.dxf", "TAVOLO_3", {27, 134, 32}, {26, 133, 31}, 106, "106"},
        {"example_r14.dxf", "TAVOLO_3", {27, 134, 32}, {26, 133, 31}, 106, "106"},
        {"example_2000.dxf", "Tavolo 3", {29, 136, 34}, {26, 133, 31}, 400, ""},
        {"example_2000.dxfb", "Tavolo 3", {29, 136, 34}, {26, 133, 31}, 400, ""},
        {"example_2004.dxf", "Tavolo 3", {30, 137, 35}, {27, 134, 32}, 20800, ""},
        {"example_2007.dxf", "Tavolo 3", {30, 137, 35}, {27, 134, 32}, 21200, ""},
        {"example_2010.dxf", "Tavolo 3", {30, 137, 35}, {27, 134, 32}, 21500, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto document = read_dxf(root / c.file);
        ASSERT_TRUE(document);
        for (std::size_t i = 0; i < 3; ++i) {
            const Handle handle = BODIES[i];
            SCOPED_TRACE(handle);
            const Entity* entity = entity_by_handle(*document, handle);
            ASSERT_TRUE(entity);
            EXPECT_EQ(entity->kind(), handle == SOLID ? EntityKind::Solid3D : EntityKind::Region);
            const ModelerGeometry* modeler = modeler_of(entity);
            ASSERT_TRUE(modeler);
            EXPECT_EQ(modeler->common.layer, c.layer);
            EXPECT_EQ(modeler->common.owner, 0x1Fu);
            // One of the three bodies is also checked for its reactor list, which lies two levels
            // down in the optional common data.
            if (handle == REGION_B) {
                EXPECT_EQ(modeler->common.extras->rare->reactors, std::vector<Handle>{0x396});
            }
            EXPECT_FALSE(modeler->acis.is_binary);
            const std::string& text = modeler->acis.sat_text.value();
            EXPECT_EQ(acis_line_count(text), c.lines[i]);
            // The end marker is not part of the stored text; the reader has cut it off.
            EXPECT_EQ(text.find("End-of-"), std::string::npos);
            if (!c.first_line.empty()) {
                // For REGION_A, with 26 records, the expected line is "106 26 1 0", which ties the
                // count in the header to the records parsed below.
                EXPECT_EQ(text.substr(0, text.find('\n')), "106 " + std::to_string(c.records[i]) + " 1 0");
            }
            // The prefix matches both the text file and its .dxfb counterpart, so the two must
            // give the same header.
            if (std::string_view(c.file).starts_with("example_2000")) {
                const std::size_t second = text.find('\n') + 1;
                std::string line_2 = text.substr(second, text.find('\n', second) - second);
                // Trailing blanks are dropped before the comparison, so padding at the end of the
                // line does not matter.
                while (!line_2.empty() && line_2.back() == ' ')
                    line_2.pop_back();
                EXPECT_EQ(line_2, "16 Autodesk AutoCAD 20 ASM 223.0.1.1930 OSX 0");
            }
            const auto parsed = sat_parse(text);
            ASSERT_TRUE(std::holds_alternative<AcisModel>(parsed));
            const AcisModel& model = std::get<AcisModel>(parsed);
            EXPECT_EQ(model.records.size(), c.records[i]);
            EXPECT_EQ(acis_version_number(model), c.version);
            expect_near(acis_body_center(modeler->acis), CENTRES.at(handle), 1e-9);
            // The bodies carry no translation as stored, so the centre checked above is that of
            // the untransformed geometry.
            EXPECT_FALSE(acis_body_translation(modeler->acis));
            EXPECT_EQ(modeler->details->identifier, "");  // these files give the solid no identifier
        }
    }
}

// The ACDSDATA section of the newer DXF files: SAB bytes, and the bodies moved to their centres.
TEST(AcisCorpus, ExampleBodiesInAcdsData) {
    CAD_REQUIRE_CORPUS(root);
    struct Case {
        const char* file;
        std::string signature;
        std::uint32_t version;
        // Sizes of the SAB data in bytes, in the order of BODIES.
        std::size_t lengths[3];
    };
    const Case cases[] = {
        {"example_2013.dxf", "ACIS BinaryFile", 21800, {1709, 8798, 2196}},
        {"example_2018.dxf", "ASM BinaryFile", 22300, {1709, 8798, 2196}},
    };
    // Shared by both files: they differ in signature and version, but hold the same number of
    // records for each body.
    const std::size_t records[3] = {27, 134, 32};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto document = read_dxf(root / c.file);
        ASSERT_TRUE(document);
        for (std::size_t i = 0; i < 3; ++i) {
            const Handle handle = BODIES[i];
            SCOPED_TRACE(handle);
            const ModelerGeometry* modeler = modeler_of(entity_by_handle(*document, handle));
            ASSERT_TRUE(modeler);
            // A body holds its data in one form: here the text is empty and the bytes are filled,
            // the reverse of the SAT files.
            EXPECT_TRUE(modeler->acis.sat_text.value().empty());
            ASSERT_TRUE(modeler->acis.is_binary);
            const auto& bytes = modeler->acis.sab_bytes.value();
            // The signatures differ in length, 15 and 14 characters, so the compared prefix is
            // sized from the case.
            EXPECT_EQ(
                std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.signature.size())),
                c.signature);
            const auto parsed = sab_parse(bytes);
            ASSERT_TRUE(std::holds_alternative<SabParsed>(parsed));
            const SabParsed& sab = std::get<SabParsed>(parsed);
            EXPECT_EQ(sab.model.records.size(), records[i]);
            EXPECT_EQ(acis_version_number(sab.model), c.version);
            EXPECT_EQ(sab.model.units, 1.0);
            EXPECT_EQ(sab.model.tolerance, 0.000001);
            EXPECT_EQ(sab.model.normal_tolerance, std::optional<double>(0.0000000001));
            EXPECT_TRUE(sab.model.has_history);
            // Parsing has to end exactly at the last byte; a smaller offset would mean that data
            // was left unread.
            EXPECT_EQ(sab.end_offset, bytes.size());
            EXPECT_EQ(bytes.size(), c.lengths[i]);
            expect_near(acis_body_center(modeler->acis), CENTRES.at(handle), 1e-9);
            // The reference point must agree with the centre computed from the bytes, which shows
            // that reading the section has also placed the body.
            expect_near(modeler->reference_point, CENTRES.at(handle), 1e-9);
            if (handle == REGION_A) {
                // Cut at every byte: an error, or the whole records before the cut; never a read past it.
                for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
                    // Each cut gets a vector of its own instead of a view into the full data, so a
                    // read past the cut leaves the buffer and a memory checker can notice it. For
                    // this body there are 1709 cuts, from 0 to 1708 bytes.
                    const std::vector<std::uint8_t> part(bytes.begin(),
                                                         bytes.begin() + static_cast<std::ptrdiff_t>(cut));
                    const auto result = sab_parse(part);
                    if (const auto* ok = std::get_if<SabParsed>(&result)) {
                        EXPECT_LE(ok->end_offset, cut);
                        EXPECT_LE(ok->model.records.size(), records[i]);
                    }
                }
            }
            EXPECT_EQ(modeler->details->identifier,
                      handle == SOLID ? "{7cf5f000-46fc-4a48-beef-14b47a01fb47}" : std::string());
        }
    }
}

// The SAT text of surfaces, collected as the modeler readers do (groups 1 and 3, decoded for format
// version 1, cut at the end marker).
TEST(AcisCorpus, SurfaceTexts) {
    CAD_REQUIRE_CORPUS(root);
    auto reader = test::open_dxf_file_reader(root / "2004/Surface.dxf");
    ASSERT_TRUE(reader);
    std::map<Handle, std::pair<std::string, int>> texts;  // text and format version
    // The surface whose pairs are being collected; empty between surfaces and until the handle of
    // a new one has been read.
    std::optional<Handle> current;
    // Handles whose format version has already been taken, so that a later group 70 can't
    // overwrite it.
    std::set<Handle> versions;
    std::string name;
    for (;;) {
        auto next = reader->next_pair();
        ASSERT_TRUE(next);
        if (!next->has_value()) break;
        const DxfPair& pair = **next;
        // A new record ends the previous one. Without the reset, the strings of a following entity
        // of another type would be added to the last surface.
        if (pair.code == 0) {
            current.reset();
            name = pair.text;
        }
        // Any type name ending in SURFACE qualifies. The handle is hexadecimal, and collecting
        // begins with it; version 1 is assumed until a group 70 is met.
        if (pair.code == 5 && name.ends_with("SURFACE")) {
            current = std::stoull(pair.text, nullptr, 16);
            texts[*current] = {"", 1};
        }
        if (!current) continue;
        // Each pair becomes a line of its own, whether its code is 1 or 3.
        if (pair.code == 1 || pair.code == 3) texts[*current].first += pair.text + "\n";
        // The modeler format version is the record's first 70; later ones belong to the surface.
        if (pair.code == 70 && !versions.contains(*current)) {
            versions.insert(*current);
            // Just the low byte counts as the version: a value of 257 gives 1.
            texts[*current].second = std::stoi(pair.text) & 0xFF;
        }
    }
    const std::map<Handle, std::size_t> expected = {
        {0x2D8, 25}, {0x34D, 100}, {0x366, 90}, {0x411, 96}, {0x50A, 14}};
    for (const auto& [handle, count] : expected) {
        SCOPED_TRACE(handle);
        // A handle that was not met in the file gets an empty text and version 0 from operator[],
        // and then fails on the count below.
        const auto& [raw, version] = texts[handle];
        // Decoding comes first, so the end marker is looked for in plain text. Other versions are
        // used as they were read.
        const std::string text = sat_text_until_end_marker(version == 1 ? dxf_decode_text(raw) : raw);
        EXPECT_EQ(sat_records(text), count);
        // With 307 lines for 100 records, this text has records that run over several lines, so
        // the parser can't take a line for a record.
        if (handle == 0x34D) {
            EXPECT_EQ(acis_line_count(text), 307u);
        }
    }
}

// Makes a record readable for failure messages; the comparison itself is done on the records.
std::string record_text(const AcisRecord& record) {
    std::string text =
        record.type_name + " $" + std::to_string(record.attribute) + " " + std::to_string(record.entity_id);
    for (const AcisValue& field : record.fields)
        text += " " + acis_value_to_sat_text(field);
    return text;
}

// Opens the file twice: the mapping supplies the raw bytes, and the full read supplies the file
// header with which the section is located in them. A failure is reported here and gives an empty
// list, on which the caller's check for three pairs stops the test.
std::vector<DwgBlobPair> acds_pairs(const std::filesystem::path& path) {
    auto mapped = platform::MappedFile::open(path);
    auto& file = std::get<platform::MappedFile>(mapped);
    DwgReadContext context;
    context.bytes = file.bytes();
    auto output = read_dwg_file(path, nullptr, false);
    if (!output) {
        ADD_FAILURE() << display_read_error(output.error());
        return {};
    }
    auto section = dwg_extract_section(context, "AcDb:AcDsPrototype_1b", output->details->file_header);
    if (!section) {
        ADD_FAILURE() << display_read_error(section.error());
        return {};
    }
    return dwg_scan_acds_segments(*section, {});
}

// The DWG AcDs blobs agree with the ACDSDATA bytes of the DXF twins, and both attach steps place the
// bodies at their centres.
TEST(AcisCorpus, AcdsBlobsAndAttachSteps) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* stem : {"example_2013", "example_2018"}) {
        SCOPED_TRACE(stem);
        const auto twin = read_dxf(root / (std::string(stem) + ".dxf"));
        ASSERT_TRUE(twin);
        const auto pairs = acds_pairs(root / (std::string(stem) + ".dwg"));
        ASSERT_EQ(pairs.size(), 3u);
        for (const auto& [handle, blob] : pairs) {
            SCOPED_TRACE(handle);
            AcisBody body;
            dwg_read_acds_segment(body, blob);
            const auto dwg = sab_parse(body.sab_bytes.value());
            ASSERT_TRUE(std::holds_alternative<SabParsed>(dwg));
            // The DWG file and its DXF twin use the same handles, so the blob's handle finds the
            // matching entity.
            const ModelerGeometry* modeler = modeler_of(entity_by_handle(*twin, handle));
            ASSERT_TRUE(modeler);
            const auto dxf = sab_parse(modeler->acis.sab_bytes.value());
            ASSERT_TRUE(std::holds_alternative<SabParsed>(dxf));
            const AcisModel& a = std::get<SabParsed>(dwg).model;
            const AcisModel& b = std::get<SabParsed>(dxf).model;
            EXPECT_EQ(acis_version_number(a), acis_version_number(b));
            EXPECT_EQ(a.product, b.product);
            EXPECT_EQ(a.acis_version, b.acis_version);
            EXPECT_EQ(a.units, b.units);
            EXPECT_EQ(a.tolerance, b.tolerance);
            EXPECT_EQ(a.normal_tolerance, b.normal_tolerance);
            ASSERT_EQ(a.records.size(), b.records.size());
            // The two saves differ in one byte of some vertex records (a tag-2 value after the edge
            // pointer: 2 in the DWG file, 0, 1 or 2 in the DXF file); everything else agrees.
            for (std::size_t i = 0; i < a.records.size(); ++i) {
                // Copies, because one field may be levelled before the comparison.
                AcisRecord x = a.records[i];
                AcisRecord y = b.records[i];
                if (x.type_name == "vertex" && x.fields.size() > 2 && y.fields.size() > 2) {
                    EXPECT_TRUE(std::holds_alternative<AcisRaw>(x.fields[2]));
                    // Taking over the other side's value removes this field from the comparison
                    // while the rest of the vertex record still has to match.
                    x.fields[2] = y.fields[2];
                }
                EXPECT_TRUE(x == y) << i << " " << record_text(x) << "\n" << record_text(y);
            }
        }

        // A document of the three bodies, one of them off the origin.
        const auto make_document = [] {
            Document document = new_document();
            for (const Handle handle : BODIES) {
                ModelerGeometry geometry = default_modeler_geometry();
                geometry.common.handle = handle;
                // This point separates the two attach steps: the DWG one has to leave it alone,
                // the DXF one has to replace it.
                if (handle == REGION_B) geometry.reference_point = {1, 2, 3};
                if (handle == SOLID) {
                    Solid3D solid;
                    // Assigns the shared base part and leaves the members that belong to Solid3D
                    // itself at their defaults.
                    static_cast<ModelerGeometry&>(solid) = geometry;
                    add_entity(document, Entity(solid));
                } else {
                    Region region;
                    static_cast<ModelerGeometry&>(region) = geometry;
                    add_entity(document, Entity(region));
                }
            }
            return document;
        };
        Document dwg_document = make_document();
        // All three blobs are attached, including the one for REGION_B, although its reference
        // point stays at {1, 2, 3} as checked below. The two bodies that started with the default
        // point move to their centres.
        EXPECT_EQ(dwg_attach_acds_blobs_by_handle(dwg_document, pairs), 3u);
        expect_near(modeler_of(entity_by_handle(dwg_document, REGION_A))->reference_point,
                    CENTRES.at(REGION_A), 1e-9);
        expect_near(modeler_of(entity_by_handle(dwg_document, SOLID))->reference_point, CENTRES.at(SOLID),
                    1e-9);
        EXPECT_EQ(modeler_of(entity_by_handle(dwg_document, REGION_B))->reference_point, (Point3{1, 2, 3}));

        Document dxf_document = make_document();
        auto reader = test::open_dxf_file_reader(root / (std::string(stem) + ".dxf"));
        ASSERT_TRUE(reader);
        bool found = false;
        std::string previous;
        // Advances to just behind the section's name, where dxf_read_acdsdata_section takes over
        // the same reader. A file that ends before the section fails the assertion instead of
        // looping on.
        while (!found) {
            auto next = reader->next_pair();
            ASSERT_TRUE(next && next->has_value());
            // Tested before `previous` is updated, so the name has to follow directly on the
            // 0/SECTION pair. The same text elsewhere in the file does not match.
            found = previous == "SECTION" && (**next).code == 2 && (**next).text == "ACDSDATA";
            previous = (**next).code == 0 ? (**next).text : "";
        }
        ASSERT_TRUE(dxf_read_acdsdata_section(*reader, dxf_document));
        // Unlike the DWG step, this one also moves REGION_B from {1, 2, 3} to its centre.
        for (const Handle handle : BODIES)
            expect_near(modeler_of(entity_by_handle(dxf_document, handle))->reference_point,
                        CENTRES.at(handle), 1e-9);
    }
}

// Moving a body writes a transform record and SAT text, and moves its centre.
TEST(AcisCorpus, TranslatedBodies) {
    CAD_REQUIRE_CORPUS(root);
    const Vector3 offset{10, 20, 30};
    std::size_t moved = 0;
    for (const auto& path : test::corpus_dxf_files(root)) {
        const auto document = read_dxf(path);
        if (!document) continue;
        for (const auto& node : document->entities) {
            const ModelerGeometry* modeler = modeler_of(node.get());
            if (!modeler) continue;
            const auto before = acis_parse_data(acis_data_of(modeler->acis));
            // Entities whose data can't be parsed are left out, since there is no record count to
            // compare with afterwards.
            if (!before) continue;
            SCOPED_TRACE(path.string() + " " + std::to_string(modeler->common.handle));
            const auto centre = acis_body_center(modeler->acis);
            // The document is const, so the move is made on a copy and `modeler` keeps describing
            // the original.
            Entity entity = *node.get();
            translate_entity(entity, offset);
            const ModelerGeometry* after = modeler_of(&entity);
            // The result is SAT text even when the body came in as SAB bytes.
            ASSERT_FALSE(after->acis.is_binary);
            const std::string& text = after->acis.sat_text.value();
            EXPECT_EQ(text.find("End-of-"), std::string::npos);
            const auto parsed = sat_parse(text);
            ASSERT_TRUE(std::holds_alternative<AcisModel>(parsed));
            const AcisModel& model = std::get<AcisModel>(parsed);
            // The added record is the transform; a body of 26 records has 27 after the move.
            EXPECT_EQ(model.records.size(), before->records.size() + 1);
            const AcisTransform t = acis_model_transform(model);
            // A pure move leaves the matrix at its default and the scale at 1, so the offset shows
            // up in the translation alone.
            EXPECT_EQ(t.matrix, (AcisTransform{}.matrix));
            EXPECT_EQ(t.translation, (std::array<double, 3>{10, 20, 30}));
            EXPECT_EQ(t.scale, 1);
            for (const AcisRecord& record : model.records) {
                if (record.type_name != "body") continue;
                ASSERT_GE(record.fields.size(), 4u);
                // The body's fourth field has to point to the new transform, which is the last
                // record: with 27 records, index 26. The loop stops after the first body record.
                EXPECT_EQ(record.fields[3],
                          AcisValue(AcisPointer{static_cast<std::int32_t>(model.records.size() - 1)}));
                break;
            }
            // Some bodies may give no centre; for those the records alone are checked. The
            // tolerance is wider here than the 1e-9 used for the stored centres.
            if (centre) {
                expect_near(acis_body_center(after->acis),
                            Point3{centre->x + 10, centre->y + 20, centre->z + 30}, 1e-6);
            }
            ++moved;
        }
    }
    // Guards against a sweep that skips nearly everything and passes without having tested much.
    EXPECT_GT(moved, 20u);
}

}  // namespace
}  // namespace cad
