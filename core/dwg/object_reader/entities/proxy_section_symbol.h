#pragma once
// Records of classes the system does not model in full: proxy entities and proxy objects (types
// 498 and 499), which carry another class's record in raw form, and the section symbols and view
// borders of drawing views, which the class-name arm reaches by their class names.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/modeler.h"
#include "core/model/objects/doc_object.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// A decoded proxy record, entity or object: everything behind the common data.
struct DecodedProxyRecord {
    std::uint32_t class_id = 0;
    std::string text;  // AC1018 and later
    // The version in the low 16 bits, the maintenance version in the high 16 bits.
    std::uint32_t format_word = 0;
    std::int32_t version = 0;
    std::int32_t maintenance_version = 0;
    bool data_format = false;  // always false for R13 and R14 files
    // The rest of the main data, first bit in the most significant bit of the first byte.
    std::vector<std::uint8_t> data;
    std::uint32_t data_bits = 0;
    // Bits of the text stream in the same order.
    std::vector<std::uint8_t> text_data;
    std::uint32_t text_bits = 0;
    // The handle references with their kinds as DXF numbers them: 1 soft pointer, 2 hard pointer,
    // 3 soft owner, 4 hard owner, 0 any other code.
    std::vector<std::pair<Handle, std::uint8_t>> references;
};

// Where the proxy's text bits begin: behind the text just read (entities), or at the start of the
// text stream (objects, which keep the whole stream).
enum class DwgProxyTextBits : std::uint8_t { FromCursor, WholeStream };

// The fields of a proxy record behind its common data. The data bits run to the end of the main
// data and never past the bits the record holds; the handle references are read while 8 bits are
// left in the handle stream.
DecodedProxyRecord decode_proxy_record(DwgStreamSet& streams, DwgFormatFamily family, DwgVersion version,
                                       DwgProxyTextBits text_bits);

// The reference kind of a handle code, as DXF numbers the groups 330 to 360.
std::uint8_t dwg_proxy_reference_kind(std::uint8_t code);

// ACAD_PROXY_ENTITY (498): the proxy kind of extended entity, or the registered-class kind when
// the data bits carry a registered-class payload. The graphics are those of `common`.
Result<Entity> dwg_proxy_entity_arm(DwgStreamSet& streams, EntityCommon&& common,
                                    const DwgEntityArmContext& context);

// The model's object of an ACAD_PROXY_OBJECT record (499): a `ProxyObject`, or a
// `ThirdPartyObject` holding the registered-class payload its data bits carry. `common` is the
// object's frame.
DocObject dwg_build_proxy_object(DecodedProxyRecord&& decoded, ObjectCommon&& common);

// The most labels a section symbol may claim.
inline constexpr std::int32_t DWG_SECTION_SYMBOL_MAX_LABELS = 1000000;

// An AcDbSectionSymbol record behind its common data; none when its label count is below 0 or
// above `DWG_SECTION_SYMBOL_MAX_LABELS`. The labels grow as they are read and stop where the
// main data can hold no more.
std::optional<SectionLine> decode_section_symbol(DwgStreamSet& streams);

// An AcDbViewBorder record behind its common data, from the default drawing view.
DrawingView decode_view_border(DwgStreamSet& streams);

}  // namespace cad
