// Fuzzes the OBJECTS dispatcher and every object reader on ASCII and binary pairs, then the
// dictionary passes that end a read.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/objects/objects_section.h"
#include "core/model/xrecord_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto run = [](cad::DxfPairReader& reader) {
        cad::Document document = cad::new_document();
        cad::DxfSectionContext context{reader};
        (void)cad::dxf_read_objects_section(context, document);
        cad::name_xrecords_from_dictionaries(document);
        cad::link_advanced_materials(document);
    };
    {
        cad::DxfAsciiReader reader(bytes);
        run(reader);
    }
    if (cad::dxf_is_binary(bytes)) {
        if (auto reader = cad::DxfBinaryReader::open(bytes)) run(**reader);
    }
    return 0;
}
