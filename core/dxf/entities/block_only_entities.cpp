/*
 * Reads three record kinds, each into its own model value started from defaults. The ENDBLK reader
 * runs its own pair loop, while the other two use the shared record loop and remember the text of
 * the last code 100 pair. Under the subclasses a reader knows, pairs fill its own members and
 * unknown codes are dropped; elsewhere they go to dxf_read_entity_frame_code for the common
 * fields. Repeated codes are told apart by order: a code 10 opens a new section label, and running
 * counts choose the member in a drawing view.
 */
#include "core/dxf/entities/block_only_entities.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// Compared with the marker text exactly as read, so a marker with extra spaces or other case does
// not match.
constexpr std::string_view VIEW_SYMBOL = "AcDbViewSymbol";
constexpr std::string_view SECTION_SYMBOL = "AcDbSectionSymbol";
constexpr std::string_view VIEW_BORDER = "AcDbViewBorder";

double real_or(const DxfPair& pair, double fallback) {
    return pair.number.as_double().value_or(fallback);
}

// A value that does not give a 16-bit integer counts as 0.
std::int16_t i16_or_zero(const DxfPair& pair) {
    return dxf_i16(pair).value_or(0);
}

// A label of a SECTIONLINE as read, with its second point.
struct LabelRead {
    SectionLabel label;
    Point3 second;
};

}  // namespace

Result<BlockEnd> dxf_read_entity_endblk(DxfPairReader& reader) {
    BlockEnd end = default_block_end();
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        // The end of the stream is no error here: the block end is returned with what was read so
        // far.
        if (!next->has_value()) return end;
        DxfPair& pair = **next;
        // The pair opens the next record, so it goes back to the reader for the caller to find.
        if (pair.code == 0) {
            reader.push_back(std::move(pair));
            return end;
        }
        if (pair.code == 5) {
            // Text that is no handle leaves the earlier value in place.
            if (const auto h = dxf_handle_as_read(pair.text)) end.common.handle = *h;
        } else if (pair.code == 8) {
            end.common.layer = std::move(pair.text);
        }
    }
}

Result<SectionLine> dxf_read_entity_sectionline(DxfPairReader& reader) {
    SectionLine line = default_section_line();
    std::vector<LabelRead> labels;
    // Empty until the first marker and then equal to neither name, so pairs before it go to the
    // common fields.
    std::optional<std::string> subclass;
    // The model keeps no field for the view integers (70) and the integers of code 90; they are
    // read past, and the label count sizes nothing.
    std::int16_t section_integer = 0;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) -> Result<void> {
        if (pair.code == 100) {
            subclass = std::move(pair.text);
            return {};
        }
        if (subclass == VIEW_SYMBOL) {
            switch (pair.code) {
                // In this subclass 330 fills reference_2 and 340 reference_1, the reverse of the
                // drawing view below.
                case 330:
                    line.reference_2 = dxf_handle_trimmed_or_zero(pair.text);
                    break;
                case 340:
                    line.reference_1 = dxf_handle_trimmed_or_zero(pair.text);
                    break;
                case 40:
                    line.dwg_value = real_or(pair, 1.0);
                    break;
                default:
                    break;
            }
            // Unknown codes stop here too, so nothing under this subclass reaches the common
            // fields.
            return {};
        }
        if (subclass == SECTION_SYMBOL) {
            if (pair.code == 10) {
                // The label count only sizes nothing here: labels grow as their 10 groups come.
                LabelRead label;
                label.label.position.x = real_or(pair, 0.0);
                labels.push_back(std::move(label));
                return {};
            }
            // Tested before the label check, so a 70 counts even ahead of the first label; the
            // last one wins.
            if (pair.code == 70) {
                section_integer = i16_or_zero(pair);
                return {};
            }
            if (pair.code == 90) return {};
            // Without an open label there is nothing to fill, and back() on an empty vector is
            // undefined.
            if (labels.empty()) return {};
            // Fetched anew for each pair, because adding a label can move the vector's storage and
            // leave an older reference dangling.
            LabelRead& label = labels.back();
            switch (pair.code) {
                case 1:
                    label.label.text = std::move(pair.text);
                    break;
                case 20:
                    label.label.position.y = real_or(pair, 0.0);
                    break;
                case 30:
                    label.label.position.z = real_or(pair, 0.0);
                    break;
                case 40:
                    label.label.height = real_or(pair, 0.0);
                    break;
                // Codes 11, 21 and 31 make the second point; of it, only the y of the first label
                // is kept after the loop.
                case 11:
                    label.second.x = real_or(pair, 0.0);
                    break;
                case 21:
                    label.second.y = real_or(pair, 0.0);
                    break;
                case 31:
                    label.second.z = real_or(pair, 0.0);
                    break;
                case 280:
                    label.label.id = static_cast<std::uint8_t>(i16_or_zero(pair) & 0xFF);
                    break;
                default:
                    break;
            }
            return {};
        }
        auto handled = dxf_read_entity_frame_code(reader, pair, line.common);
        if (!handled) return std::move(handled).error();
        return {};
    });
    if (!read) return std::move(read).error();
    // Labels at (0,0), (5,0) and (5,8) give first point (0,0) and last point (5,8); a single label
    // gives both. With no labels the defaults stay.
    if (!labels.empty()) {
        line.first_point = Point2{labels.front().label.position.x, labels.front().label.position.y};
        line.last_point = Point2{labels.back().label.position.x, labels.back().label.position.y};
        line.dwg_value_2 = labels.front().second.y;
        // Takes the first label text that is not empty. This must run before the labels are moved
        // into the line below, which leaves their texts unspecified.
        for (const LabelRead& label : labels) {
            if (!label.label.text.empty()) {
                line.dwg_text = label.label.text;
                break;
            }
        }
    }
    // Going through the unsigned 16-bit type stops sign extension: -1 becomes 65535, not
    // 4294967295.
    line.dwg_flags = static_cast<std::uint32_t>(static_cast<std::uint16_t>(section_integer));
    line.labels.reserve(labels.size());
    for (LabelRead& label : labels)
        line.labels.push_back(std::move(label.label));
    return line;
}

Result<DrawingView> dxf_read_entity_drawingview(DxfPairReader& reader) {
    DrawingView view = default_drawing_view();
    std::optional<std::string> subclass;
    // Counts finished points and moves on only at code 20, so each 10 must come before its 20. The
    // pairs 10 = 1, 20 = 2, 10 = 9, 20 = 7 give corner_1 (1,2) and corner_2 (9,7); later points
    // are ignored.
    std::size_t points = 0;
    std::size_t reals = 0;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) -> Result<void> {
        if (pair.code == 100) {
            subclass = std::move(pair.text);
            return {};
        }
        if (subclass == VIEW_BORDER) {
            const double real = real_or(pair, 0.0);
            switch (pair.code) {
                case 10:
                    if (points == 0) view.corner_1.x = real;
                    if (points == 1) view.corner_2.x = real;
                    break;
                case 20:
                    if (points == 0) view.corner_1.y = real;
                    if (points == 1) view.corner_2.y = real;
                    ++points;
                    break;
                // The reals are told apart by order alone: 0.5, 3, 7, 8 give scale 0.5, dwg_value
                // 3 and corner_3 (7,8).
                case 40:
                    if (reals == 0) view.scale = real;
                    if (reals == 1) view.dwg_value = real;
                    if (reals == 2) view.corner_3.x = real;
                    if (reals == 3) view.corner_3.y = real;
                    // The count stops at 4, where no member matches, so further reals change
                    // nothing.
                    if (reals < 4) ++reals;
                    break;
                case 70:
                    view.flags = static_cast<std::uint16_t>(i16_or_zero(pair));
                    break;
                // Under the border subclass a 330 is a reference of the view; under other markers
                // the same code goes to the common fields.
                case 330:
                    view.reference_1 = dxf_handle_trimmed_or_zero(pair.text);
                    break;
                case 340:
                    view.reference_2 = dxf_handle_trimmed_or_zero(pair.text);
                    break;
                default:
                    break;
            }
            return {};
        }
        auto handled = dxf_read_entity_frame_code(reader, pair, view.common);
        if (!handled) return std::move(handled).error();
        return {};
    });
    if (!read) return std::move(read).error();
    return view;
}

}  // namespace cad
