/*
 * Turns a run of XDATA pairs into typed items grouped by application. A 1001 pair opens an
 * application, and the pairs after it add items until another 1001, a code outside the range or
 * the end of the stream closes it. Points are the one kind built from several pairs, so their
 * coordinates are gathered between turns of the loop. A value that cannot be converted is left out
 * without ending the read; only a failure of the pair reader does that, and then nothing is
 * returned.
 */
#include "core/dxf/xdata.h"

#include "core/dxf/dxf_fields.h"
#include "core/dxf/objects/dxf_group_values.h"

namespace cad {

Result<DxfXDataRead> dxf_read_xdata(DxfPairReader& reader) {
    DxfXDataRead result;
    std::optional<XDataApplication> current;
    DxfPointAccumulator point;
    // Safe to call with no application open, as for the first 1001. The reset is needed because
    // moving from an optional leaves it engaged, and the next `close` would add an emptied
    // application.
    const auto close = [&] {
        if (current) {
            result.data.applications.push_back(std::move(*current));
            current.reset();
        }
    };
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) {
            close();
            return result;
        }
        DxfPair& pair = **next;
        const std::int32_t code = pair.code;
        if (code < 1000 || code > 1071) {
            close();
            // This pair has already left the reader, so it is handed over in `next`; a caller that
            // ignores it loses the start of what follows.
            result.next = std::move(pair);
            return result;
        }
        if (code == 1001) {
            close();
            current.emplace();
            current->name = std::move(pair.text);
            continue;
        }
        // Items need an owner, so values before the first 1001 are passed over.
        if (!current) continue;
        auto& items = current->items;
        switch (code) {
            case 1000:
                items.push_back(XDataItem::text(XDataItemKind::Text, std::move(pair.text)));
                break;
            case 1002:
                items.push_back(XDataItem::text(XDataItemKind::ControlString, std::move(pair.text)));
                break;
            case 1003:
                items.push_back(XDataItem::text(XDataItemKind::LayerName, std::move(pair.text)));
                break;
            case 1004:
                items.push_back(XDataItem::binary(dxf_decode_hex_lenient(pair.text)));
                break;
            case 1005:
                if (const auto handle = dxf_handle_as_read(pair.text))
                    items.push_back(XDataItem::handle(*handle));
                break;
            case 1010:
            case 1011:
            case 1012:
            case 1013:
                // An x coordinate starts a new point. Clearing first keeps coordinates of an
                // unfinished point from mixing with this one.
                point.clear();
                dxf_group_code_axis(point, pair);
                break;
            case 1020:
            case 1021:
            case 1022:
            case 1023:
                dxf_group_code_axis(point, pair);
                break;
            case 1030:
            case 1031:
            case 1032:
            case 1033: {
                dxf_group_code_axis(point, pair);
                // The z pair completes the point. Without both x and y no item is added; a z that
                // gave no number counts as 0.
                if (point.x && point.y) {
                    static constexpr XDataItemKind KINDS[] = {
                        XDataItemKind::Point, XDataItemKind::WorldPosition, XDataItemKind::WorldDisplacement,
                        XDataItemKind::WorldDirection};
                    // The order of `KINDS` follows the codes: 1031 gives index 1, `WorldPosition`.
                    // The kind comes from the z pair alone.
                    items.push_back(
                        XDataItem::point(KINDS[code - 1030], *point.x, *point.y, point.z.value_or(0.0)));
                }
                point.clear();
                break;
            }
            case 1040:
            case 1041:
            case 1042:
                if (const auto v = pair.number.as_double()) {
                    static constexpr XDataItemKind KINDS[] = {XDataItemKind::Real, XDataItemKind::Distance,
                                                              XDataItemKind::ScaleFactor};
                    // Again indexed by code: 1041 gives index 1, `Distance`.
                    items.push_back(XDataItem::real(KINDS[code - 1040], *v));
                }
                break;
            case 1070:
                if (const auto v = pair.number.as_i16()) items.push_back(XDataItem::int16(*v));
                break;
            case 1071:
                if (const auto v = pair.number.as_i32()) items.push_back(XDataItem::int32(*v));
                break;
            // Other codes within the range, such as 1050, are dropped but do not end the data.
            default:
                break;
        }
    }
}

}  // namespace cad
