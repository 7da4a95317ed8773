// Proxy objects, proxy entities and the entities of the class-name arm in the corpus DWGs: compared
// with the DXF twins by handle, and their records cut at every byte decoded or contained. Their
// counts against the manifest are in dwg_scene_entities_corpus_test.cpp with the other kinds.

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/preview/scene/proxy_scene.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_cut_short.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

TEST(DwgProxiesCorpus, ConstraintProxyObjectsAgreeWithTheTwin) {
    CAD_REQUIRE_CORPUS(root);
    const auto pair = test::read_dwg_twin_pair(root / "2018/Constraints.dwg");
    ASSERT_TRUE(pair);
    const std::map<Handle, std::int32_t> expected{
        {0x3E0, 515}, {0x3E2, 515}, {0x3E3, 516}, {0x3E4, 517}, {0x3E5, 517}};
    for (const auto& [handle, class_id] : expected) {
        SCOPED_TRACE(handle);
        const DocObject* dwg_object = pair->dwg.objects.find(handle);
        const DocObject* dxf_object = pair->dxf.objects.find(handle);
        ASSERT_TRUE(dwg_object && dxf_object);
        const auto* dwg = std::get_if<ProxyObject>(&dwg_object->as_variant());
        const auto* dxf = std::get_if<ProxyObject>(&dxf_object->as_variant());
        ASSERT_TRUE(dwg && dxf);
        EXPECT_EQ(dwg->application_class_id, class_id);
        EXPECT_EQ(dxf->application_class_id, class_id);
        EXPECT_EQ(dwg->proxy_class_id, 499);
        EXPECT_EQ(dxf->proxy_class_id, dwg->proxy_class_id);
        EXPECT_EQ(dxf->custom_data_is_dxf, dwg->custom_data_is_dxf);
        EXPECT_EQ(dwg->common.owner, dxf->common.owner);
        EXPECT_EQ(dwg->common.reactors, dxf->common.reactors);
        EXPECT_EQ(dwg->common.xdictionary, dxf->common.xdictionary);
        EXPECT_EQ(dwg->version, dxf->version);
        EXPECT_EQ(dwg->maintenance_release, dxf->maintenance_release);
        EXPECT_EQ(dwg->drawing_format, dxf->drawing_format);
        // The twins store the class data as DXF groups (their group 70 of AcDbProxyObject is 1),
        // so only the DWG has data bits; the DXF's class ids and flag come from AcDbProxyObject,
        // not from the 90 and 70 groups of the subclasses after it.
        EXPECT_TRUE(dwg->custom_data_is_dxf);
        EXPECT_GT(dwg->data_bit_count, 0u);
        EXPECT_LE(dwg->data_bit_count, 8 * dwg->data.size());
        EXPECT_EQ(dwg->object_references, dxf->object_references);
    }
}

// The twin keeps its LAYOUTPRINTCONFIG 0x359 in the OBJECTS section with only group 93 (0); the
// DWG record holds the two numbers 2 and 0.
// A real TArch floor plan: its walls, windows, columns, axis bubbles and labels are entities of the
// add-on's classes, which the DWG keeps as such and its DXF as ACAD_PROXY_ENTITY records. That DXF,
// of a newer release, counts the proxy graphics with 160 (where older files use 92), the entity data
// with 161 (for 93) and the entity's strings with 162 (311 chunks), all under AcDbProxyEntity: read
// as such, every proxy of the DXF carries its graphics whole, as the same record of the DWG does.
TEST(DwgProxiesCorpus, TarchProxiesOfTheDxfCarryTheirGraphicsAsTheDwgDoes) {
    const std::filesystem::path folder = test::fixtures_root() / "other_writers";
    if (!std::filesystem::exists(folder / "tarch_gh109_1.dwg")) GTEST_SKIP() << "absent: " << folder;
    const auto pair = test::read_dwg_twin_pair(folder / "tarch_gh109_1.dwg", folder / "tarch_gh109_1.dxf");
    ASSERT_TRUE(pair);
    const auto dwg_entities = test::twin_entities_by_handle(pair->dwg);
    std::size_t proxies = 0;
    for (const auto& [handle, dxf_entity] : test::twin_entities_by_handle(pair->dxf)) {
        const auto* extended = std::get_if<ExtendedEntity>(&dxf_entity->as_variant());
        if (extended == nullptr || !std::holds_alternative<ProxyEntityData>(extended->data.as_variant()))
            continue;
        SCOPED_TRACE(handle);
        ++proxies;
        const auto found = dwg_entities.find(handle);
        ASSERT_NE(found, dwg_entities.end());
        // The two files were written apart: their streams need not be the same bytes (the scenes
        // they draw are compared with the twin snapshots). Each is whole: its header states its size.
        for (const Entity* entity : {dxf_entity, found->second}) {
            const std::span<const std::uint8_t> graphics = proxy_graphics_of(*entity);
            ASSERT_GE(graphics.size(), 8u);
            const std::uint32_t stated = graphics[0] | graphics[1] << 8 | graphics[2] << 16 |
                                         static_cast<std::uint32_t>(graphics[3]) << 24;
            EXPECT_EQ(stated, graphics.size());
        }
        EXPECT_EQ(extended->common.owner, entity_common_of(*found->second).owner);
    }
    EXPECT_EQ(proxies, 25u);
}

TEST(DwgProxiesCorpus, LayoutPrintConfigOfPolyLine2D) {
    CAD_REQUIRE_CORPUS(root);
    auto output = read_dwg_file(root / "2000/PolyLine2D.dwg", nullptr, false);
    ASSERT_TRUE(output);
    const Entity* entity = entity_by_handle(output->document, 0x359);
    ASSERT_TRUE(entity);
    const auto* extended = std::get_if<ExtendedEntity>(entity);
    ASSERT_TRUE(extended);
    const auto& config = std::get<LayoutPrintConfigEntity>(extended->data);
    EXPECT_EQ(config.value_1, 2);
    EXPECT_EQ(config.value_2, 0);
}

// Every proxy object record cut at every byte, through the dispatcher: it gives its proxy object,
// whose data never exceeds what is left of the record, or only the diagnostic of a record that
// cannot be framed.
TEST(DwgProxiesCorpus, ProxyObjectsCutAtEveryByteStayWithinTheirRecord) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    for (const std::string file : {"2018/Constraints.dwg", "example_r13.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output);
        const DwgObjectReader& reader = *output->details->object_reader;
        const auto records = test::dwg_records_of_codes(reader, output->document.classes,
                                                        [](DwgTypeCode c) { return c == 499; });
        EXPECT_GT(records.size(), 0u);
        std::size_t decoded = 0;
        for (const test::DwgCorpusRecord& record : records) {
            const Handle handle = record.found.handle;
            test::DwgRecordCuts record_cuts(reader, record);
            for (std::size_t cut = 1; cut <= record.whole.streams.main.length; ++cut) {
                if (!cut_sample.take(record.found.handle, cut, 1, record.whole.streams.main.length)) continue;
                const DwgDocumentFragment fragment =
                    test::dwg_decode_cut_record(record_cuts.at(cut), record.found);
                if (fragment.objects.empty()) {
                    ASSERT_EQ(fragment.diagnostics.size(), 1u) << std::hex << handle << " cut " << cut;
                    continue;
                }
                ASSERT_EQ(fragment.objects.size(), 1u);
                const auto* proxy = std::get_if<ProxyObject>(&fragment.objects[0].second.as_variant());
                ASSERT_TRUE(proxy) << std::hex << handle << " cut " << cut;
                EXPECT_TRUE(test::dwg_at_most_cut_short_noted(fragment));
                EXPECT_LE(proxy->data.size(), cut);
                EXPECT_LE(proxy->data_bit_count, 8 * proxy->data.size());
                ++decoded;
            }
        }
        EXPECT_GT(decoded, records.size());
    }
}

}  // namespace
}  // namespace cad
