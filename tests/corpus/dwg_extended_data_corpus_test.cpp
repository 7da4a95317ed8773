// The extended data of the corpus DWGs' entities and the annotative flags of their styles, against
// the DXF twins by handle, and the named extended data of the example and leader drawings.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/model/entity.h"
#include "core/model/entity_names.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// The corpus DWGs whose DXF twin holds the same content. The R14 DXF twins keep no extended data
// of entities and write application names upper-cased ("ACADANNOTATIVE"), so their styles' data
// is not read as annotative.
std::vector<std::string> xdata_twin_dwgs(const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        if (relative == "example_r13.dwg" || relative == "example_r14.dwg" || relative == "sample_2000.dwg" ||
            relative.rfind("r14/", 0) == 0)
            continue;
        if (test::dwg_twin_path(root / relative)) out.push_back(relative);
    }
    return out;
}

std::string xdata_item_text(const XDataItem& item) {
    std::ostringstream out;
    out.precision(17);
    out << static_cast<int>(item.kind) << ":";
    if (const auto* text = item.as_text()) out << '"' << *text << '"';
    if (const auto* bytes = item.as_bytes()) out << bytes->size() << " bytes";
    if (const auto* handle = item.as_handle()) out << std::hex << "0x" << *handle << std::dec;
    if (const auto* triple = item.as_triple())
        out << "(" << triple->x << ", " << triple->y << ", " << triple->z << ")";
    if (const auto* value = item.as_double()) out << *value;
    if (const auto* value = item.as_int16()) out << *value;
    if (const auto* value = item.as_int32()) out << *value;
    return out.str();
}

bool xdata_items_agree(const XDataItem& a, const XDataItem& b) {
    if (a.kind != b.kind) return false;
    if (const auto* x = a.as_double()) return b.as_double() && test::twin_values_agree(*x, *b.as_double());
    if (const auto* x = a.as_triple()) {
        const auto* y = b.as_triple();
        return y && test::twin_points_agree(Point3{x->x, x->y, x->z}, Point3{y->x, y->y, y->z});
    }
    return a == b;
}

// The differences of two entities' extended data, application by application.
std::vector<std::string> xdata_differences(const ExtendedData& dwg, const ExtendedData& dxf) {
    std::vector<std::string> out;
    const auto names = [](const ExtendedData& data) {
        std::string text;
        for (const auto& application : data.applications)
            text += application.name + " ";
        return text;
    };
    if (dwg.applications.size() != dxf.applications.size()) {
        out.push_back("applications DWG [" + names(dwg) + "] DXF [" + names(dxf) + "]");
        for (const auto& application : dwg.applications) {
            std::string items;
            for (const XDataItem& item : application.items)
                items += xdata_item_text(item) + " ";
            out.push_back("  DWG " + application.name + ": " + items);
        }
        return out;
    }
    for (std::size_t i = 0; i < dwg.applications.size(); ++i) {
        const XDataApplication& a = dwg.applications[i];
        const XDataApplication& b = dxf.applications[i];
        if (a.name != b.name) out.push_back("application " + a.name + " vs " + b.name);
        bool agree = a.items.size() == b.items.size();
        for (std::size_t k = 0; agree && k < a.items.size(); ++k)
            agree = xdata_items_agree(a.items[k], b.items[k]);
        if (agree) continue;
        const auto list = [](const std::vector<XDataItem>& items) {
            std::string text;
            for (const XDataItem& item : items)
                text += xdata_item_text(item) + " ";
            return text;
        };
        out.push_back(a.name + " items: DWG " + list(a.items) + "; DXF " + list(b.items));
    }
    return out;
}

// The extended data without the "ACAD" entries of round-trip data ("RTMaterial" and the like),
// which the DWGs before AC1021 keep and their DXF twins do not carry.
ExtendedData without_round_trip_data(const ExtendedData& data) {
    ExtendedData out = data;
    std::erase_if(out.applications, [](const XDataApplication& application) {
        if (application.name != "ACAD" || application.items.empty()) return false;
        const std::string* first = application.items.front().as_text();
        return first && first->rfind("RT", 0) == 0;
    });
    return out;
}

TEST(DwgExtendedDataCorpus, EntityExtendedDataEqualsTheTwinsByHandle) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t compared = 0;
    for (const std::string& relative : xdata_twin_dwgs(root)) {
        SCOPED_TRACE(relative);
        const auto pair = test::read_dwg_twin_pair(root / relative);
        ASSERT_TRUE(pair);
        const auto dwg = test::twin_entities_by_handle(pair->dwg);
        const auto dxf = test::twin_entities_by_handle(pair->dxf);
        std::size_t failures = 0;
        // Both directions: every entity with extended data in either file.
        for (const auto& [handle, theirs] : dxf) {
            const auto mine = dwg.find(handle);
            if (mine == dwg.end()) continue;
            const ExtendedData a =
                without_round_trip_data(entity_common_of(*mine->second).extras->extended_data.unpack());
            const ExtendedData b = entity_common_of(*theirs).extras->extended_data.unpack();
            if (a.empty() && b.empty()) continue;
            // The leader's DIMSCALE override is 0 in the DWGs of every version and in the other
            // twins, 1 in this twin alone (checked by value below).
            if (relative == "2018/Leader.dwg" && handle == 0x72E) continue;
            ++compared;
            for (const std::string& line : xdata_differences(a, b)) {
                ADD_FAILURE() << "handle 0x" << std::hex << handle << std::dec << " "
                              << entity_dxf_name(*theirs) << ": " << line;
                ++failures;
            }
            if (failures > 20) break;
        }
    }
    EXPECT_GT(compared, 0u);
    std::cout << "[ info ] " << compared << " entities with extended data compared\n";
}

TEST(DwgExtendedDataCorpus, StylesAreAnnotativeAsInTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t annotative = 0;
    for (const std::string& relative : xdata_twin_dwgs(root)) {
        SCOPED_TRACE(relative);
        const auto pair = test::read_dwg_twin_pair(root / relative);
        ASSERT_TRUE(pair);
        const auto check = [&](const auto& mine, const auto& theirs, const char* table) {
            for (const auto& entry : theirs) {
                const auto& t = entry.record;
                const auto found = std::find_if(mine.begin(), mine.end(),
                                                [&](const auto& e) { return e.record.handle == t.handle; });
                if (found == mine.end()) continue;
                EXPECT_EQ(found->record.annotative, t.annotative) << table << " " << t.name;
                if (t.annotative) ++annotative;
            }
        };
        check(pair->dwg.text_styles, pair->dxf.text_styles, "STYLE");
        check(pair->dwg.dim_styles, pair->dxf.dim_styles, "DIMSTYLE");
    }
    // The leader drawings hold an annotative text and dimension style.
    EXPECT_GT(annotative, 0u);
}

// The extended data of one entity of a corpus DWG.
ExtendedData corpus_entity_xdata(const std::filesystem::path& path, Handle handle) {
    auto read = read_dwg_file(path, nullptr, false);
    if (!read) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    const Entity* entity = entity_by_handle(read->document, handle);
    if (!entity) {
        ADD_FAILURE() << "no entity 0x" << std::hex << handle << " in " << path;
        return {};
    }
    return entity_common_of(*entity).extras->extended_data.unpack();
}

std::vector<std::string> xdata_application_names(const ExtendedData& data) {
    std::vector<std::string> out;
    for (const auto& application : data.applications)
        out.push_back(application.name);
    return out;
}

TEST(DwgExtendedDataCorpus, NamedExtendedData) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg", "example_2010.dwg",
                             "example_2013.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(file);
        const ExtendedData data = corpus_entity_xdata(root / file, 0x8F);
        std::vector<std::string> names{"ACAD_MATERIAL_MAPPER", "ACAD_MATERIAL_MAPPER_2"};
        // Before AC1021 the file also keeps the material as round-trip data of "ACAD".
        const bool round_trip =
            file == std::string("example_2000.dwg") || file == std::string("example_2004.dwg");
        if (round_trip) names.push_back("ACAD");
        EXPECT_EQ(xdata_application_names(data), names);
        if (round_trip && data.applications.size() == 3) {
            EXPECT_EQ(data.applications[2].items,
                      (std::vector<XDataItem>{XDataItem::text(XDataItemKind::Text, "RTMaterial"),
                                              XDataItem::handle(0x765)}));
        }
    }
    // The leader's dimension-style override: 8-bit strings in 2000, UTF-16 in 2018.
    for (const char* file : {"2000/Leader.dwg", "2018/Leader.dwg"}) {
        SCOPED_TRACE(file);
        const ExtendedData data = corpus_entity_xdata(root / file, 0x72E);
        ASSERT_FALSE(data.applications.empty());
        const XDataApplication& acad = data.applications.front();
        EXPECT_EQ(acad.name, "ACAD");
        ASSERT_FALSE(acad.items.empty());
        ASSERT_NE(acad.items.front().as_text(), nullptr);
        EXPECT_EQ(*acad.items.front().as_text(), "DSTYLE");
        // DIMSCALE (40), then DIMASZ (41) 0.24 and the arrowhead block 0x77A.
        const std::vector<XDataItem> overrides(
            acad.items.begin() + 1, acad.items.begin() + std::min<std::size_t>(acad.items.size(), 8));
        EXPECT_EQ(overrides,
                  (std::vector<XDataItem>{XDataItem::text(XDataItemKind::ControlString, "{"),
                                          XDataItem::int16(40), XDataItem::real(XDataItemKind::Real, 0.0),
                                          XDataItem::int16(41), XDataItem::real(XDataItemKind::Real, 0.24),
                                          XDataItem::int16(341), XDataItem::handle(0x77A)}));
    }
}

}  // namespace
}  // namespace cad
