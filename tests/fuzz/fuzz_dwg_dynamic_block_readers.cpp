// The dynamic-block and solid-history readers over any record: the first byte chooses the version,
// the second the class name; the rest is the object data section, whose record at offset 0 is
// read after its common object data.
//
// Checked: no crash, no undefined behaviour, the readers stay within the record, a declined name
// reads nothing, and no list holds more than the cap of its count.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/dynamic_block/block_parts.h"
#include "core/dwg/object_reader/dynamic_block/dynamic_block_object.h"
#include "core/dwg/object_reader/object_record.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr std::string_view NAMES[] = {
    "BLOCKALIGNMENTGRIP",
    "BLOCKFLIPGRIP",
    "BLOCKLINEARGRIP",
    "BLOCKXYGRIP",
    "BLOCKALIGNMENTPARAMETER",
    "BLOCKBASEPOINTPARAMETER",
    "BLOCKFLIPPARAMETER",
    "BLOCKLINEARPARAMETER",
    "BLOCKLOOKUPPARAMETER",
    "BLOCKPOINTPARAMETER",
    "BLOCKPOLARPARAMETER",
    "BLOCKROTATIONPARAMETER",
    "BLOCKUSERPARAMETER",
    "BLOCKXYPARAMETER",
    "BLOCKLINEARCONSTRAINTPARAMETER",
    "BLOCKRADIALCONSTRAINTPARAMETER",
    "BLOCKANGULARCONSTRAINTPARAMETER",
    "BLOCKMOVEACTION",
    "BLOCKFLIPACTION",
    "BLOCKARRAYACTION",
    "BLOCKSCALEACTION",
    "BLOCKROTATEACTION",
    "BLOCKLOOKUPACTION",
    "BLOCKSTRETCHACTION",
    "BLOCKPOLARSTRETCHACTION",
    "BLOCKGRIPLOCATIONCOMPONENT",
    "ACDB_DYNAMICBLOCKPROXYNODE",
    "ACDBBLOCKPARAMDEPENDENCYBODY",
    "ACDB_BLOCKREPRESENTATION_DATA",
    "ACAD_EVALUATION_GRAPH",
    "ACSH_HISTORY_CLASS",
    "ACSH_BOX_CLASS",
    "ACSH_PYRAMID_CLASS",
    "ACSH_BOOLEAN_CLASS",
    "ACSH_BREP_CLASS",
    "ACSH_FILLET_CLASS",
    "ACSH_CHAMFER_CLASS",
    "ACSH_SWEEP_CLASS",
    "ACSH_LOFT_CLASS",
    "ACSH_REVOLVE_CLASS",
    "BLOCKVISIBILITYPARAMETER",  // declined by both
};

// Every list of a record is within the cap of its count.
struct ListCheck {
    template <class T>
    void operator()(const T& d) const {
        if constexpr (requires { d.entries; }) check(d.entries.size() <= cad::DWG_DYNAMIC_BLOCK_LIST_CAP);
        if constexpr (requires { d.nodes; }) check(d.nodes.size() <= cad::DWG_DYNAMIC_BLOCK_LIST_CAP);
        if constexpr (requires { d.cross_sections; }) {
            check(d.cross_sections.size() <= cad::DWG_DYNAMIC_BLOCK_LIST_CAP);
            for (const auto& curve : d.cross_sections)
                if (const auto* raw = std::get_if<cad::UnsupportedEmbeddedEntity>(&curve.value))
                    check(raw->bytes.size() <= cad::DWG_DYNAMIC_BLOCK_LIST_CAP);
        }
        if constexpr (requires { d.values_94; }) check(d.values_94.size() <= cad::DWG_DYNAMIC_BLOCK_LIST_CAP);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const auto version = static_cast<cad::DwgVersion>(1 + data[0] % 8);
    const std::string_view name = NAMES[data[1] % std::size(NAMES)];
    std::vector<std::uint8_t> section(data + 2, data + size);
    cad::Result<cad::DwgObjectReader> reader =
        cad::dwg_object_reader_new(std::move(section), version, {}, cad::platform::TextEncoding::Windows1252);
    if (!reader) return 0;
    cad::Result<cad::DwgObjectRecord> record = cad::dwg_read_object_record(*reader, 0);
    if (!record) return 0;
    cad::DwgStreamSet& set = record->streams;
    (void)cad::dwg_read_object_common(set, record->type_code);
    const std::uint64_t before = cad::dwg_bit_position(set.main);
    std::optional<cad::DynamicBlockData> read = cad::dwg_read_dynamic_block_object(set, name);
    if (!read) {
        check(cad::dwg_bit_position(set.main) == before);
        if (const auto family = cad::dwg_format_family(version))
            read = cad::dwg_read_solid_history_object(set, name, *family, version);
    }
    if (!read) check(cad::dwg_bit_position(set.main) == before);
    if (read) std::visit(ListCheck{}, *read);
    check(set.main.next_byte_index <= set.main.length);
    return 0;
}
