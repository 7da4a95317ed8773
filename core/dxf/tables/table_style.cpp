// The STYLE record reader.

#include "core/dxf/entities/dxf_common_groups.h"
#include "core/dxf/tables/table_readers.h"
#include "core/dxf/tables/table_rules.h"

namespace cad {

Result<void> dxf_read_table_style(DxfSectionContext& context, Document& document) {
    DxfPairReader& reader = context.reader;
    const auto make = [] {
        TextStyleRecord r;
        return r;
    };
    const auto apply = [&](TextStyleRecord& r, DxfPair pair) -> Result<void> {
        if (dxf_take_record_name_and_handle(r, pair)) return {};
        switch (pair.code) {
            case 3:
                r.font_file = std::move(pair.text);
                break;
            case 4:
                r.big_font_file = std::move(pair.text);
                break;
            case 40:
                dxf_take_real(r.fixed_height, pair);
                break;
            case 41:
                dxf_take_real(r.width_factor, pair);
                break;
            case 42:
                dxf_take_real(r.last_height, pair);
                break;
            case 50:
                // The model holds angles in radians.
                if (const auto d = pair.number.as_double()) r.oblique_angle = *d * DXF_DEGREES_TO_RADIANS;
                break;
            case 70:
                if (const auto v = pair.number.as_i16()) {
                    r.is_shape_file = (*v & 1) != 0;
                    r.is_vertical = (*v & 4) != 0;
                    r.is_xref_dependent = (*v & 16) != 0;
                }
                break;
            case 71:
                if (const auto v = pair.number.as_i16()) {
                    r.is_backward = (*v & 2) != 0;
                    r.is_upside_down = (*v & 4) != 0;
                }
                break;
            case 1001:
                if (pair.text == "AcadAnnotative") {
                    auto annotative = dxf_read_record_xdata(reader, std::move(pair));
                    if (!annotative) return std::move(annotative).error();
                    r.annotative = *annotative;
                }
                break;
            default:
                break;
        }
        return {};
    };
    const auto store = [&](TextStyleRecord r) {
        insert_text_style_record(document.text_styles, std::move(r));
    };
    return dxf_read_record_loop(context, document, "STYLE", make, apply, store, dxf_drop_pair);
}

}  // namespace cad
