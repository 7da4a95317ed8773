// Associative and dynamic-block objects of the shared corpus: every object of these names is read
// into its own record, counted as the files hold them, and the records of example_2007.dxf and its
// neighbours carry the values the files hold.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "core/dwg/embedded_entity.h"
#include "core/dxf/associative/assoc_object_reader.h"
#include "core/dxf/objects/dxf_object_names.h"
#include "core/dxf/objects/dynamic_block_reader.h"
#include "tests/support/dxf_files.h"
#include "tests/support/dxf_pair_writer.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// Reads corpus DXF files into documents and holds the associative and dynamic-block records found
// there against fixed values. A file goes through assoc_corpus_document to a Document, from which
// assoc_data and block_data pick one typed record by handle and family_counts tallies a whole
// file. Two tests step outside that path: one gives the reader a decoder for embedded curves,
// another replays each object's raw pairs into the object readers and compares the result with the
// stored record. The typed lookups return pointers into the document, so it must stay alive while
// they are used. They return null on a mismatch, so callers assert before they dereference.
std::optional<Document> assoc_corpus_document(const std::filesystem::path& path) {
    auto read = test::read_dxf_file(path);
    if (!read) return std::nullopt;
    return std::move(read->document);
}

// Null has three causes: no object under the handle, an object outside the associative family, or
// an associative object holding another record type than T. A failed assertion on the result
// therefore does not tell which one it was.
template <class T>
const T* assoc_data(const Document& d, Handle handle) {
    const DocObject* object = d.objects.find(handle);
    const auto* assoc = object ? std::get_if<AssocObject>(object) : nullptr;
    return assoc ? std::get_if<T>(&*assoc->data) : nullptr;
}

// Works as assoc_data does, for objects stored as DynamicBlockObject. A BlockVisibilityParameter
// is an alternative of its own in DocObject, so this lookup gives null for it.
template <class T>
const T* block_data(const Document& d, Handle handle) {
    const DocObject* object = d.objects.find(handle);
    const auto* block = object ? std::get_if<DynamicBlockObject>(object) : nullptr;
    return block ? std::get_if<T>(&*block->data) : nullptr;
}

// dim_assoc and surface_bodies are subsets of assoc, not additions to it: a file with 18
// associative objects, 8 of them AcDbDimAssoc, has assoc 18 and dim_assoc 8. The dynamic-block
// family is kept by object name instead, without a total.
struct FamilyCounts {
    std::size_t assoc = 0;
    std::size_t dim_assoc = 0;
    std::size_t surface_bodies = 0;
    std::map<std::string, std::size_t> blocks;
};

// The objects of both families by file; an unknown object of either family's name fails.
FamilyCounts family_counts(const Document& d) {
    // The checks in this function are EXPECTs because it returns a value, and a fatal ASSERT
    // compiles only in a void function. A failed check is reported and the count goes on.
    FamilyCounts counts;
    for (const auto& [key, object] : d.objects) {
        const std::string name(dxf_object_count_name(object));
        // The name is classified again, independently of how the object was stored, so that the
        // name table and the record type are checked against each other in every branch below.
        const auto reader = dxf_classify_object_name(name).reader;
        if (std::holds_alternative<AssocObject>(object)) {
            EXPECT_EQ(reader, DxfObjectReader::Associative) << name;
            ++counts.assoc;
            const AssocData& data = *std::get<AssocObject>(object).data;
            // An object can be stored in the right family and still have no decoded record; that
            // state counts as a failure here, though the object has already been added to assoc.
            EXPECT_FALSE(std::holds_alternative<UnknownAssocObject>(data)) << name;
            counts.dim_assoc += std::holds_alternative<AcDbDimAssoc>(data) ? 1 : 0;
            counts.surface_bodies += std::holds_alternative<AcDbAssocSurfaceActionBody>(data) ? 1 : 0;
        } else if (std::holds_alternative<DynamicBlockObject>(object) ||
                   std::holds_alternative<BlockVisibilityParameter>(object)) {
            // Both record types belong to the same reader family, so they share one tally under
            // their own names.
            EXPECT_EQ(reader, DxfObjectReader::DynamicBlock) << name;
            ++counts.blocks[name];
        } else if (std::holds_alternative<Unknown>(object)) {
            // Unknown objects are accepted as long as their name belongs to neither family. A name
            // of either family that ends up here means its reader was not applied.
            EXPECT_NE(reader, DxfObjectReader::Associative) << name;
            EXPECT_NE(reader, DxfObjectReader::DynamicBlock) << name;
        }
    }
    return counts;
}

TEST(DxfAssocCorpus, EveryObjectOfBothFamiliesIsRead) {
    CAD_REQUIRE_CORPUS(root);
    std::map<std::string, FamilyCounts> by_file;
    std::size_t assoc_total = 0;
    std::size_t assoc_files = 0;
    for (const auto& path : test::corpus_dxf_files(root)) {
        const std::string relative = std::filesystem::relative(path, root).generic_string();
        SCOPED_TRACE(relative);
        const auto d = assoc_corpus_document(path);
        ASSERT_TRUE(d);
        by_file[relative] = family_counts(*d);
        // Binary files are recorded in by_file but left out of the totals, so that a drawing
        // present in both forms is not counted twice. Files without associative objects do not
        // raise the file count.
        if (relative.ends_with(".dxfb") || by_file[relative].assoc == 0) continue;
        ++assoc_files;
        assoc_total += by_file[relative].assoc;
    }
    // The totals are the sum of the per-file figures below: five Constraints files of 5, Surface
    // with 41 and six example files of 18 give 25 + 41 + 108 = 174, from 5 + 1 + 6 = 12 files. A
    // new corpus file with associative objects changes both numbers.
    EXPECT_EQ(assoc_total, 174u);
    EXPECT_EQ(assoc_files, 12u);
    // Indexing by_file with a path that was not read inserts empty counts, so an absent
    // Constraints file shows up as 0 against 5 rather than as a crash.
    for (const char* year : {"2000", "2004", "2007", "2010", "2013"})
        EXPECT_EQ(by_file[std::string(year) + "/Constraints.dxf"].assoc, 5u) << year;
    EXPECT_EQ(by_file["2004/Surface.dxf"].assoc, 41u);
    EXPECT_EQ(by_file["2004/Surface.dxf"].surface_bodies, 5u);
    for (const char* year : {"2000", "2004", "2007", "2010", "2013", "2018"}) {
        EXPECT_EQ(by_file[std::string("example_") + year + ".dxf"].assoc, 18u) << year;
        EXPECT_EQ(by_file[std::string("example_") + year + ".dxf"].dim_assoc, 8u) << year;
    }
    EXPECT_EQ(by_file["example_2000.dxfb"].assoc, 18u);
    EXPECT_EQ(by_file["example_2018.dxfb"].assoc, 0u);
    for (const char* year : {"2007", "2010", "2013", "2018"}) {
        const auto& blocks = by_file[std::string("example_") + year + ".dxf"].blocks;
        // blocks is a map, so count gives 1 for a name that occurs at all; the number of objects
        // under that name is not fixed here.
        for (const char* name : {"ACAD_EVALUATION_GRAPH", "ACSH_HISTORY_CLASS", "ACSH_SWEEP_CLASS"})
            EXPECT_EQ(blocks.count(name), 1u) << year << " " << name;
    }
}

// DIMASSOC 0x3B4 of the example files: its references, all on 0x398, with their osnap types and
// parameters in order.
void expect_dim_assoc_references(const AcDbDimAssoc& dim) {
    // The references of all chains are flattened in chain order. Comparing whole vectors then
    // fixes their number at three as well as their order, but not which chain each one came from.
    std::vector<std::uint8_t> types;
    std::vector<double> values;
    for (const auto& chain : dim.point_refs) {
        for (const auto& ref : chain) {
            types.push_back(ref.ref_type);
            values.push_back(ref.value);
            EXPECT_EQ(ref.main_handles, (std::vector<Handle>{0x398}));
        }
    }
    EXPECT_EQ(types, (std::vector<std::uint8_t>{13, 1, 3}));
    // Doubles are compared exactly, which works because the expected literals and the values read
    // from the file round to the same doubles.
    EXPECT_EQ(values, (std::vector<double>{4.131293495034893, 7.448450234144667, 4.131293495034893}));
}

TEST(DxfAssocCorpus, Example2007Records) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_2007.dxf", "example_2010.dxf"}) {
        SCOPED_TRACE(file);
        const auto d = assoc_corpus_document(root / file);
        ASSERT_TRUE(d);
        // The records checked from here on form a chain of handles: network 0x390 lists network
        // 0x38E, which lists action 0x391; the action names body 0x392, the body parameter 0x393,
        // that one parameter 0x394, and this last the dependency 0x396. A wrong handle in one
        // record thus shows where the chain breaks.
        const auto* network = assoc_data<AcDbAssocNetwork>(*d, 0x38E);
        ASSERT_TRUE(network);
        EXPECT_EQ(network->actions, (std::vector<AssocObjectRef>{{0x391, true}}));
        EXPECT_EQ(network->owned_actions, (std::vector<Handle>{0x391}));
        const auto* outer = assoc_data<AcDbAssocNetwork>(*d, 0x390);
        ASSERT_TRUE(outer);
        EXPECT_EQ(outer->actions, (std::vector<AssocObjectRef>{{0x38E, false}}));

        const auto* action = assoc_data<AcDbAssocAction>(*d, 0x391);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->action.version, 1);
        EXPECT_EQ(action->action.handle_2, Handle{0x392});
        EXPECT_EQ(action->action.object_refs, (std::vector<AssocObjectRef>{{0x396, true}, {0x397, true}}));
        const auto* geom = assoc_data<AcDbAssocGeomDependency>(*d, 0x396);
        ASSERT_TRUE(geom);
        EXPECT_EQ(geom->dependency.flags, (std::array<bool, 4>{true, false, true, true}));
        // This is the largest signed 32-bit value, so a read through a narrower integer would not
        // pass.
        EXPECT_EQ(geom->dependency.number_2, 2147483647);
        EXPECT_EQ(geom->dependency.handle_1, Handle{0x37D});
        // The name is optional: a missing one is told apart from one that is present but empty.
        EXPECT_FALSE(geom->dependency.name.has_value());

        const auto* body = assoc_data<AssocEntityActionBody>(*d, 0x392);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->kind, 2);
        EXPECT_EQ(body->body_number, 1);
        EXPECT_EQ(body->handle_2, Handle{0x393});
        EXPECT_EQ(body->param_body.handles, (std::vector<Handle>{0x393}));
        EXPECT_EQ(body->param_body.handle, Handle{0x397});
        const DocObject* wrapper = d->objects.find(0x392);
        // The lookup of body has already settled the record type, so this line pins the position
        // of that type in the AssocData variant, counted from 0. Inserting or reordering
        // alternatives before it changes the number.
        EXPECT_EQ(std::get<AssocObject>(*wrapper).data->index(), 7u);

        const auto* osnap = assoc_data<AcDbAssocOsnapPointRefActionParam>(*d, 0x393);
        ASSERT_TRUE(osnap);
        EXPECT_EQ(osnap->param.param_handles, (std::vector<Handle>{0x394}));
        EXPECT_EQ(osnap->osnap_byte, 1);
        EXPECT_EQ(osnap->osnap_real, -1.0);
        const auto* vertex = assoc_data<AcDbAssocVertexActionParam>(*d, 0x394);
        ASSERT_TRUE(vertex);
        EXPECT_EQ(vertex->param.handle, Handle{0x396});
        EXPECT_EQ(vertex->point, (Point3{-54.05474532926735, 11789.64909083308, 0}));

        const auto* dim = assoc_data<AcDbDimAssoc>(*d, 0x3B4);
        ASSERT_TRUE(dim);
        EXPECT_EQ(dim->dimension, Handle{0x399});
        EXPECT_EQ(dim->ref_mask, 7u);
        expect_dim_assoc_references(*dim);

        const auto* manager = assoc_data<AcDbAssocPersSubentManager>(*d, 0x2DF);
        ASSERT_TRUE(manager);
        EXPECT_EQ(manager->numbers_1_to_4, (std::array<std::int32_t, 4>{1, 3, 0, 2}));
        EXPECT_EQ(manager->numbers, (std::vector<std::int32_t>{1, 5, 0}));
        EXPECT_EQ(manager->number_5, 4);
        EXPECT_EQ(manager->trailing_numbers.size(), 31u);
        const DocObject* pers = d->objects.find(0x2E0);
        // The alternative is asserted first because std::get throws on a different one. The record
        // is then identified only by its variant position, 26, which moves if the alternatives are
        // reordered.
        ASSERT_TRUE(pers && std::holds_alternative<AssocObject>(*pers));
        EXPECT_EQ(std::get<AssocObject>(*pers).data->index(), 26u);

        const auto* graph = block_data<EvalGraph>(*d, 0x2E3);
        ASSERT_TRUE(graph);
        // The graph's single node carries handle 0x2E2, the sweep object looked up next.
        EXPECT_EQ(graph->nodes, (std::vector<EvalGraphNode>{{0, 32, 1, 0x2E2, {-1, -1, -1, -1}}}));
        EXPECT_TRUE(graph->edges.empty());
        const auto* sweep = block_data<ShSweep>(*d, 0x2E2);
        ASSERT_TRUE(sweep);
        const ShSweepBase& s = sweep->base;
        EXPECT_EQ(s.history.expression_part.node_id, 1);
        EXPECT_EQ(s.history.material, Handle{0x269});
        EXPECT_EQ(s.history.color, EntityColor::by_layer());
        EXPECT_EQ(s.history.transform,
                  (std::array<double, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
        ASSERT_TRUE(s.profile && s.path);
        // Without a decoder the curves stay as read.
        const auto* profile = std::get_if<UnsupportedEmbeddedEntity>(&s.profile->value);
        const auto* path = std::get_if<UnsupportedEmbeddedEntity>(&s.path->value);
        ASSERT_TRUE(profile && path);
        EXPECT_EQ(profile->type_code, 77);
        EXPECT_EQ(path->type_code, 77);
        // Bit count and byte count must agree: 744 / 8 = 93 bytes for the profile and 480 / 8 = 60
        // for the path, both without a partly used last byte.
        EXPECT_EQ(profile->bit_count, 744u);
        EXPECT_EQ(path->bit_count, 480u);
        EXPECT_EQ(profile->bytes.size(), 93u);
        EXPECT_EQ(path->bytes.size(), 60u);
        // The size is asserted because the next check builds a range up to begin() + 4, which
        // needs at least four bytes.
        ASSERT_GE(path->bytes.size(), 4u);
        EXPECT_EQ(std::vector<std::uint8_t>(path->bytes.begin(), path->bytes.begin() + 4),
                  (std::vector<std::uint8_t>{0x01, 0x00, 0x80, 0x00}));
        EXPECT_EQ(s.align_option, 2);
    }
}

// With the DWG side's decoder the sweep's profile and path are read as the polylines they are.
TEST(DxfAssocCorpus, SweepCurvesDecodeWithTheDecoder) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file :
         {"example_2007.dxf", "example_2010.dxf", "example_2013.dxf", "example_2018.dxf"}) {
        SCOPED_TRACE(file);
        // The file is read directly because assoc_corpus_document takes no decoder. The read
        // result stays in scope for the whole pass, since sweep and its curves point into its
        // document.
        auto read = test::read_dxf_file(root / file, &dwg_embedded_entity_decoder);
        ASSERT_TRUE(read);
        const auto* sweep = block_data<ShSweep>(read->document, 0x2E2);
        ASSERT_TRUE(sweep);
        const ShSweepBase& s = sweep->base;
        ASSERT_TRUE(s.profile && s.path);
        // The same field holds UnsupportedEmbeddedEntity when no decoder is given, so a decoder
        // that gave up would leave a null pointer here.
        const auto* profile = std::get_if<LwPolyline>(&s.profile->value);
        const auto* path = std::get_if<LwPolyline>(&s.path->value);
        ASSERT_TRUE(profile && path);
        EXPECT_GE(profile->vertices.size(), 2u);
        EXPECT_GE(path->vertices.size(), 2u);
        // A curve unpacked from the wrong bit position can still have a plausible vertex count;
        // NaN or infinite coordinates would betray it.
        for (const auto& vertex : profile->vertices)
            EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y));
    }
}

TEST(DxfAssocCorpus, ConstraintGroups) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* year : {"2000", "2004", "2007", "2010", "2013"}) {
        SCOPED_TRACE(year);
        const auto d = assoc_corpus_document(root / year / "Constraints.dxf");
        ASSERT_TRUE(d);
        const auto* group = assoc_data<AcDbAssoc2dConstraintGroup>(*d, 0x3E3);
        ASSERT_TRUE(group);
        // The 2013 file has one more node, standing before the nine that all years share. With
        // first = 1 the loop checks nodes[1] to nodes[9] for ids 1 to 9; in the other years it
        // checks nodes[0] to nodes[8] for the same ids. The asserted size keeps these indexes in
        // range.
        const bool named = std::string_view(year) == "2013";
        ASSERT_EQ(group->nodes.size(), named ? 10u : 9u);
        const std::size_t first = named ? 1 : 0;
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_EQ(group->nodes[first + i].id, i + 1);
        const ConstraintGroupNode& circle = group->nodes[first];
        EXPECT_EQ(circle.class_name, "AcConstrainedCircle");
        EXPECT_EQ(circle.linked_ids, (std::vector<std::uint32_t>{3}));
        EXPECT_EQ(circle.node_byte, 1);
        const auto* body = std::get_if<ConstraintCircle>(&circle.body);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->point_1, (Point3{11.31954640753645, 16.06385611731542, 0}));
        EXPECT_EQ(body->values, (std::array<double, 4>{2.147788761572471, 0, 6.283185307179586, 0}));
    }
}

TEST(DxfAssocCorpus, Example2013ActionsAndSurfaceBodies) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_2013.dxf", "example_2018.dxf"}) {
        SCOPED_TRACE(file);
        const auto d = assoc_corpus_document(root / file);
        ASSERT_TRUE(d);
        // The handles are those of Example2007Records, but version 2 places them differently:
        // 0x393 is in the action's owned_handles instead of the body's param_body.handles, and
        // 0x397 is in the body's body_handle instead of param_body.handle. The body number rises
        // from 1 to 2 along with the version.
        const auto* action = assoc_data<AcDbAssocAction>(*d, 0x391);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->action.version, 2);
        EXPECT_EQ(action->action.owned_handles, (std::vector<Handle>{0x393}));
        const auto* body = assoc_data<AssocEntityActionBody>(*d, 0x392);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->body_number, 2);
        EXPECT_EQ(body->body_handle, Handle{0x397});
        const auto* dim = assoc_data<AcDbDimAssoc>(*d, 0x3B4);
        ASSERT_TRUE(dim);
        expect_dim_assoc_references(*dim);
    }
    const auto d = assoc_corpus_document(root / "2004/Surface.dxf");
    ASSERT_TRUE(d);
    const auto* extruded = assoc_data<AcDbAssocSurfaceActionBody>(*d, 0x2E0);
    ASSERT_TRUE(extruded);
    EXPECT_EQ(extruded->kind, 2);
    // Sizes are asserted before each index because operator[] on a vector does not check its
    // range. The two parameters are also expected in this order.
    ASSERT_EQ(extruded->param_body.value_params.size(), 2u);
    EXPECT_EQ(extruded->param_body.value_params[0].name, "ExtrusionHeight");
    ASSERT_EQ(extruded->param_body.value_params[0].values.size(), 1u);
    EXPECT_EQ(extruded->param_body.value_params[0].values[0].value.value, AssocEvaluatedValue::Value(200.0));
    EXPECT_EQ(extruded->param_body.value_params[1].name, "ExtrusionTaperAngle");
    ASSERT_EQ(extruded->param_body.value_params[1].values.size(), 1u);
    EXPECT_EQ(extruded->param_body.value_params[1].values[0].value.value, AssocEvaluatedValue::Value(0.0));
    EXPECT_EQ(extruded->surface_handle, Handle{0x2E1});
    const auto* edge = assoc_data<AcDbAssocEdgeActionParam>(*d, 0x2E3);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->curve_code, 17);
    EXPECT_EQ(edge->curve_kind, 2);
    const auto* manager = assoc_data<AcDbAssocPersSubentManager>(*d, 0x2D9);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->numbers, (std::vector<std::int32_t>{1, 7, 0, 1, 3, 6, 0}));
    EXPECT_EQ(manager->trailing_numbers.size(), 13u);
}

// Each associative and dynamic-block object of these files, cut after every one of its pairs,
// reads without error; uncut it gives the record the whole-file read stored.
TEST(DxfAssocCorpus, EveryObjectCutAtEveryPair) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_2007.dxf", "example_2013.dxf", "2000/Constraints.dxf",
                             "2013/Constraints.dxf", "2004/Surface.dxf"}) {
        SCOPED_TRACE(file);
        // The file is read twice: here as a whole, to have the stored records to compare with, and
        // below as raw pairs, from which each object is cut.
        const auto d = assoc_corpus_document(root / file);
        ASSERT_TRUE(d);
        const auto version = static_cast<std::uint8_t>(d->version);
        auto reader = test::open_dxf_file_reader(root / file);
        ASSERT_TRUE(reader);
        const std::vector<DxfPair> pairs = test::read_all_pairs(*reader);
        std::size_t objects = 0;
        bool in_objects = false;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            // A section's name is the code 2 pair right after the SECTION pair. in_objects keeps
            // its value until the next section is named, and the test on i keeps the look back
            // inside the vector.
            if (pairs[i].code == 2 && i > 0 && pairs[i - 1].text == "SECTION")
                in_objects = pairs[i].text == "OBJECTS";
            if (!in_objects || pairs[i].code != 0) continue;
            const std::string& name = pairs[i].text;
            const DxfObjectReader family = dxf_classify_object_name(name).reader;
            if (family != DxfObjectReader::Associative && family != DxfObjectReader::DynamicBlock) continue;
            std::vector<test::DxfTestPair> body;
            // The body ends before the next code 0 pair or at the end of the file. The object's
            // own code 0 pair is left out, because its name goes to the reader as a separate
            // argument.
            for (std::size_t j = i + 1; j < pairs.size() && pairs[j].code != 0; ++j)
                body.push_back({pairs[j].code, pairs[j].text});
            SCOPED_TRACE(name);
            ++objects;
            // The bound is inclusive: a body of 3 pairs is read four times, with 0, 1, 2 and 3
            // pairs. Cut 0 is an object with no data, and the last cut is the complete object.
            for (std::size_t cut = 0; cut <= body.size(); ++cut) {
                const std::vector<test::DxfTestPair> head(body.begin(),
                                                          body.begin() + static_cast<std::ptrdiff_t>(cut));
                auto source = test::dxf_source_after_marker(head);
                if (family == DxfObjectReader::Associative) {
                    auto read = dxf_read_object_associative(*source, name, version);
                    ASSERT_TRUE(read) << "cut after " << cut;
                    // A shortened object only has to read without error. Its handle may be among
                    // the pairs cut off, so the stored record is looked up only for the full body.
                    if (cut < body.size()) continue;
                    const DocObject* stored = d->objects.find(read->common.handle);
                    ASSERT_TRUE(stored && std::holds_alternative<AssocObject>(*stored));
                    EXPECT_EQ(*read, std::get<AssocObject>(*stored));
                } else {
                    auto read = dxf_read_object_dynamic_block(*source, name, version);
                    ASSERT_TRUE(read) << "cut after " << cut;
                    if (cut < body.size()) continue;
                    const DocObject* stored = d->objects.find(read->common.handle);
                    // Only DynamicBlockObject is accepted, so these files must hold no object
                    // stored as BlockVisibilityParameter, although that type belongs to the same
                    // reader family.
                    ASSERT_TRUE(stored && std::holds_alternative<DynamicBlockObject>(*stored));
                    EXPECT_EQ(*read, std::get<DynamicBlockObject>(*stored));
                }
            }
        }
        // Without this, a file in which no matching object was found would pass with nothing
        // compared.
        EXPECT_GT(objects, 0u);
    }
}

// The binary twin gives the same records.
TEST(DxfAssocCorpus, BinaryTwinGivesEqualRecords) {
    CAD_REQUIRE_CORPUS(root);
    const auto ascii = assoc_corpus_document(root / "example_2000.dxf");
    const auto binary = assoc_corpus_document(root / "example_2000.dxfb");
    ASSERT_TRUE(ascii && binary);
    std::size_t compared = 0;
    for (const auto& [handle, object] : ascii->objects) {
        const auto* a = std::get_if<AssocObject>(&object);
        if (!a) continue;
        const DocObject* other = binary->objects.find(handle);
        ASSERT_TRUE(other) << std::hex << handle;
        const auto* b = std::get_if<AssocObject>(other);
        ASSERT_TRUE(b) << std::hex << handle;
        // Reals of the binary file may differ from their decimal texts in the last bits: within
        // 1e-12 they are taken as the ASCII ones.
        AssocObject twin = *b;
        // The tolerance is relative above 1 and absolute below it: for 11789.649 it is about
        // 1.2e-8, for 0.5 it is 1e-12. A close value is overwritten with the ASCII one so that the
        // exact comparison at the end accepts it; a larger difference stays and fails there.
        const auto near = [](double x, double& y) {
            if (std::abs(x - y) <= 1e-12 * std::max(1.0, std::abs(x))) y = x;
        };
        const auto near_point = [&](const Point3& x, Point3& y) {
            near(x.x, y.x);
            near(x.y, y.y);
            near(x.z, y.z);
        };
        // The adjustment applies only if both sides hold the same record type. If they do not,
        // twin is left as it is and the final comparison reports it.
        if (const auto* v = std::get_if<AcDbAssocVertexActionParam>(&*a->data))
            if (auto* w = std::get_if<AcDbAssocVertexActionParam>(&*twin.data))
                near_point(v->point, w->point);
        if (const auto* v = std::get_if<AcDbDimAssoc>(&*a->data)) {
            if (auto* w = std::get_if<AcDbDimAssoc>(&*twin.data)) {
                for (std::size_t c = 0; c < 4; ++c) {
                    // Stopping at the shorter chain keeps the indexes valid; chains of different
                    // length are left for the final comparison to reject.
                    for (std::size_t i = 0; i < v->point_refs[c].size() && i < w->point_refs[c].size(); ++i) {
                        near(v->point_refs[c][i].value, w->point_refs[c][i].value);
                        near_point(v->point_refs[c][i].point, w->point_refs[c][i].point);
                    }
                }
            }
        }
        // Only the reals adjusted above have leeway. Handles, flags, counts and the records of
        // other types must be equal exactly.
        EXPECT_EQ(*a, twin) << std::hex << handle;
        ++compared;
    }
    // The loop starts from the ASCII objects, so this count shows that all 18 of them found a
    // partner; EveryObjectOfBothFamiliesIsRead expects 18 in the binary file too.
    EXPECT_EQ(compared, 18u);
}

}  // namespace
}  // namespace cad
