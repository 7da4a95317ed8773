// The builder's record dispatch on fuzzed entity records: the first byte chooses the version (low
// bits), a class record naming the record's stored type (bit 6, a view-representation block
// reference class) and photometric lighting (bit 7); the next two bytes choose an entity code of
// the registry whose arm, vertex arm or inline reading the dispatcher runs, a class number whose
// class name the class-name arm knows, an object class of the class-based object chain, or the
// proxy object code 499, whatever type code the
// record states (0xFFFF: the code the record states, so that records taken from drawings seed the
// run); the rest is the objects section with the record at offset 0.
//
// Checked: no crash, no undefined behaviour, nothing escaping the containment point, and one
// record filing at most one thing (an entity, an object, a held polyline, a vertex, an attribute
// or a SEQEND link) with at most one diagnostic, which is the containment point's.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/dwg/object_reader/decoder_registry.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/dwg/object_reader/record_dispatch.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The entity codes whose records the dispatcher decodes rather than keeps as unknown entities.
std::vector<cad::DwgTypeCode> dispatched_entity_codes() {
    std::vector<cad::DwgTypeCode> out;
    for (const cad::DwgDecoderEntry& entry : cad::dwg_decoder_entries()) {
        if (entry.record_class != cad::DwgRecordClass::Entity) continue;
        const bool inline_read = entry.type_code >= 4 && entry.type_code <= 6;  // BLOCK, ENDBLK, SEQEND
        if (entry.arm || entry.vertex || inline_read) out.push_back(entry.type_code);
    }
    return out;
}

// The class names of the class-name arm's results, each under a class number of its own from 501
// on, with the DXF names the drawings give them.
struct ArmClass {
    const char* class_name;
    const char* dxf_name;
};
constexpr ArmClass ARM_CLASSES[] = {
    {"AcDbViewBorder", "DRAWINGVIEW"},
    {"AcDbSectionSymbol", "SECTIONSYMBOL"},
    {"CAcLayoutPrintConfig", "LAYOUTPRINTCONFIG"},
    {"mcsDbObjectFormat", "Format"},
    {"AcDbBlockXYGripEntity", "XYGRIPENTITY"},
    {"PtDbWall", "Wall"},
};
constexpr std::uint16_t FIRST_ARM_CLASS = 501;

// Object classes of the class-based object chain, each under a class number of its own from 601 on:
// one name of each reader and context-data layout, and names the chain notes or keeps unknown.
constexpr const char* CHAIN_CLASSES[] = {
    "IDBUFFER",
    "LAYER_INDEX",
    "BREAKDATA",
    "CELLSTYLEMAP",
    "TABLEGEOMETRY",
    "NPOCOLLECTION",
    "LSDEFINITION",
    "ACDBSECTIONVIEWSTYLE",
    "ACDBVIEWREP",
    "ACDBVIEWREPSECTIONDEFINITION",
    "ACDB_MLEADEROBJECTCONTEXTDATA_CLASS",
    "ACDB_MTEXTOBJECTCONTEXTDATA_CLASS",
    "ACDB_ORDDIMOBJECTCONTEXTDATA_CLASS",
    "ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS",
    "ACDB_LEADEROBJECTCONTEXTDATA_CLASS",
    "ACDB_HATCHVIEWCONTEXTDATA_CLASS",
    "ACDB_OTHEROBJECTCONTEXTDATA_CLASS",
    "SomeApp_Object",
};
constexpr std::uint16_t FIRST_CHAIN_CLASS = 601;
constexpr cad::DwgTypeCode PROXY_OBJECT_CODE = 499;

template <class Map>
std::size_t listed(const Map& by_owner) {
    std::size_t n = 0;
    for (const auto& [owner, items] : by_owner)
        n += items.size();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<cad::DwgTypeCode> codes = dispatched_entity_codes();
    if (size < 3 || codes.empty()) return 0;
    const auto version = static_cast<cad::DwgVersion>(1 + (data[0] & 0x3F) % 8);
    const bool class_record = (data[0] & 0x40) != 0;
    const unsigned selector = data[1] | (data[2] << 8);
    constexpr cad::Handle HANDLE = 0x40;
    std::vector<std::uint8_t> section(data + 3, data + size);
    cad::Result<cad::DwgObjectReader> reader =
        cad::dwg_object_reader_new(std::move(section), version, cad::DwgObjectMap{{HANDLE, 0}},
                                   cad::platform::TextEncoding::Windows1252);
    if (!reader) return 0;
    const std::size_t arms = codes.size() + std::size(ARM_CLASSES);
    const std::size_t chain = arms + std::size(CHAIN_CLASSES);
    const std::size_t choice = selector % (chain + 1);
    cad::DwgTypeCode code =
        choice < codes.size() ? codes[choice]
        : choice < arms       ? static_cast<cad::DwgTypeCode>(FIRST_ARM_CLASS + choice - codes.size())
        : choice < chain      ? static_cast<cad::DwgTypeCode>(FIRST_CHAIN_CLASS + choice - arms)
                              : PROXY_OBJECT_CODE;
    if (selector == 0xFFFF) {
        const cad::Result<std::uint16_t> stated = cad::dwg_peek_object_type(*reader, 0);
        if (!stated) return 0;
        code = *stated;
    }

    const cad::DwgNameIndex names;
    static const auto classes = [] {
        struct Maps {
            std::unordered_set<std::uint16_t> entity_classes = {500};
            std::unordered_map<std::uint16_t, std::string> class_names = {{500, "AcDbViewRepBlockReference"}};
            std::unordered_map<std::uint16_t, std::string> class_dxf_names = {
                {500, "acdbviewrepblockreference"}};
        } maps;
        for (std::size_t i = 0; i < std::size(ARM_CLASSES); ++i) {
            const auto number = static_cast<std::uint16_t>(FIRST_ARM_CLASS + i);
            maps.entity_classes.insert(number);
            maps.class_names[number] = ARM_CLASSES[i].class_name;
            maps.class_dxf_names[number] = ARM_CLASSES[i].dxf_name;
        }
        for (std::size_t i = 0; i < std::size(CHAIN_CLASSES); ++i)
            maps.class_dxf_names[static_cast<std::uint16_t>(FIRST_CHAIN_CLASS + i)] = CHAIN_CLASSES[i];
        return maps;
    }();
    const auto& entity_classes = classes.entity_classes;
    const auto& class_names = classes.class_names;
    const auto& class_dxf_names = classes.class_dxf_names;
    cad::DwgChunkContext context;
    context.reader = &*reader;
    context.version = version;
    context.model_space = 0x1F;
    context.paper_space = 0x1E;
    context.names = &names;
    context.entity_class_numbers = &entity_classes;
    context.class_names = &class_names;
    context.class_dxf_names = &class_dxf_names;
    context.photometric_lighting = (data[0] & 0x80) != 0;

    const cad::DwgRecordCatalogEntry entry{HANDLE, 0, class_record ? std::uint16_t{500} : code, code};
    cad::DwgDocumentFragment fragment;
    cad::dwg_decode_record_contained(context, entry, fragment);

    const std::size_t filed = fragment.entities.size() + fragment.objects.size() +
                              fragment.held_polylines.size() + listed(fragment.vertex_records_by_owner) +
                              listed(fragment.attributes_by_owner) + fragment.seqends_by_owner.size();
    check(filed <= 1);
    check(fragment.diagnostics.size() <= 1);
    for (const cad::DwgRecordDiagnostic& diagnostic : fragment.diagnostics) {
        check(diagnostic.handle == HANDLE);
        // A record that faulted after framing is kept as an unknown entity holding its bytes.
        if (diagnostic.code == cad::DWG_RECORD_ABANDONED_CODE)
            check(filed == 1 && fragment.entities.size() + fragment.objects.size() == 1);
    }
    return 0;
}
