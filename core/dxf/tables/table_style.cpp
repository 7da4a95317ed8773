// The STYLE record reader.

#include "core/dxf/entities/dxf_common_groups.h"
#include "core/dxf/tables/table_readers.h"
#include "core/dxf/tables/table_rules.h"

namespace cad {

namespace {

// The plain fields of a text style; the name, the handle and the annotative XDATA have their own
// rules in the reader. The model holds angles in radians.
using S = TextStyleRecord;
constexpr auto STYLE_FIELDS = dxf_field_table<TextStyleRecord>({
    dxf_text(3, &S::font_file),
    dxf_text(4, &S::big_font_file),
    dxf_real(40, &S::fixed_height),
    dxf_real(41, &S::width_factor),
    dxf_real(42, &S::last_height),
    dxf_degrees(50, &S::oblique_angle),
    dxf_bit(70, 1, &S::is_shape_file),
    dxf_bit(70, 4, &S::is_vertical),
    dxf_bit(70, 16, &S::is_xref_dependent),
    dxf_bit(71, 2, &S::is_backward),
    dxf_bit(71, 4, &S::is_upside_down),
});

}  // namespace

Result<void> dxf_read_table_style(DxfSectionContext& context, Document& document) {
    DxfPairReader& reader = context.reader;
    const auto make = [] {
        TextStyleRecord r;
        return r;
    };
    const auto apply = [&](TextStyleRecord& r, DxfPair pair) -> Result<void> {
        if (dxf_take_record_name_and_handle(r, pair)) return {};
        if (dxf_take_fields<STYLE_FIELDS>(r, pair)) return {};
        if (pair.code == 1001 && pair.text == "AcadAnnotative") {
            auto annotative = dxf_read_record_xdata(reader, std::move(pair));
            if (!annotative) return std::move(annotative).error();
            r.annotative = *annotative;
        }
        return {};
    };
    const auto store = [&](TextStyleRecord r) {
        insert_text_style_record(document.text_styles, std::move(r));
    };
    return dxf_read_record_loop(context, document, "STYLE", make, apply, store, dxf_drop_pair);
}

}  // namespace cad
