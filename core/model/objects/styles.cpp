/*
 * Builds default multiline, multileader and table styles by overwriting a few fields of
 * default-constructed structs, and turns the linetype references of decoded multiline elements
 * into names.
 */
#include "core/model/objects/styles.h"

#include <string>

namespace cad {

MLineStyle default_mline_style(std::string_view name) {
    MLineStyle style;
    style.name = std::string(name);
    return style;
}

MLineStyle default_standard_mline_style() {
    MLineStyle style = default_mline_style("Standard");
    style.elements.push_back(MLineStyleElement{"BYLAYER", 0.5, 0});
    style.elements.push_back(MLineStyleElement{"BYLAYER", -0.5, 0});
    return style;
}

std::vector<MLineStyleElement> collect_mline_style_elements(
    const std::vector<DecodedMLineElement>& elements, DwgVersion version,
    const std::vector<std::string>& linetype_names, const HandleMap<std::string>& linetype_names_by_handle) {
    std::vector<MLineStyleElement> out;
    out.reserve(elements.size());
    for (const DecodedMLineElement& element : elements) {
        std::string name;
        // The version alone picks the field to read, index or handle; the other one is ignored.
        if (version <= DwgVersion::AC1027) {
            // Tested before the bounds check, so 0x7FFF never selects a list entry. With three
            // names, index 2 takes the third and index 3 falls back to "BYLAYER".
            if (element.linetype_index == 0x7FFF) {
                name = "ByLayer";
            } else if (element.linetype_index < linetype_names.size()) {
                name = linetype_names[element.linetype_index];
            } else {
                name = "BYLAYER";
            }
        } else {
            // A handle without an entry still yields a name, so the result keeps one element per
            // input, in the same order.
            const auto it = linetype_names_by_handle.find(element.linetype_handle);
            name = it != linetype_names_by_handle.end() ? it->second : std::string("BYLAYER");
        }
        out.push_back(MLineStyleElement{std::move(name), element.offset, element.color});
    }
    return out;
}

MLeaderStyle default_mleader_style(std::string_view name, Handle text_style_handle) {
    MLeaderStyle style;
    style.name = std::string(name);
    style.settings->text_style_handle = text_style_handle;
    return style;
}

TableStyle default_table_style(std::string_view name) {
    TableStyle style;
    style.name = std::string(name);
    TableCellStyles& cells = *style.cell_styles;
    cells[0].text_height = 0.18;
    cells[0].alignment = 5;
    // Title and header cells share these values, which differ from the TableCellStyle defaults;
    // the data cell's values above equal them.
    for (std::size_t i = 1; i < cells.size(); ++i) {
        cells[i].text_height = 0.25;
        cells[i].alignment = 2;
    }
    return style;
}

void set_table_cell_text_style(TableStyle& style, std::string_view text_style_name, bool flag,
                               Handle text_style_handle) {
    // Iterates over the array base only, so the cell styles held in `named` keep their text style.
    for (TableCellStyle& cell : *style.cell_styles) {
        cell.text_style_name = std::string(text_style_name);
        cell.text_style_set = flag;
        cell.text_style_handle = text_style_handle;
    }
}

}  // namespace cad
