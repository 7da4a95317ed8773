/*
 * Reads point cloud, section and angular constraint parameter records from DXF pairs into extended
 * entities. Each reader creates its entity, then passes read_extended_record a callback that sees
 * every pair first and returns false to leave it to the codes common to entities. The same code
 * can mean different things within a record, so the callbacks keep state between pairs: the last
 * subclass marker (code 100), a boundary being built, or what has been seen already. Coordinates
 * arrive one axis per pair and gather in accumulators, most of which are turned into points only
 * after the record has been read.
 */
#include "core/dxf/entities/cloud_section_readers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// Feeds the axis of `code` (X at `x_code`, Y 10 above, Z 20 above) to the accumulator.
void take_coordinate(DxfPointAccumulator& point, const DxfPair& pair, std::int32_t x_code) {
    // The distance from the X code gives the axis: with x_code 11, code 31 yields (31 - 11) / 10 =
    // 2, which is Z. The division would also accept codes in between, so callers check the code
    // first.
    point.take_axis((pair.code - x_code) / 10, pair);
}

// Whether `code` is one of x_code, x_code + 10, x_code + 20.
bool is_coordinate(std::int32_t code, std::int32_t x_code) {
    return code == x_code || code == x_code + 10 || code == x_code + 20;
}

// Feeds the pair to `point` when its code is an axis of `x_code`; whether it was.
bool take_coordinate_of(DxfPointAccumulator& point, const DxfPair& pair, std::int32_t x_code) {
    if (!is_coordinate(pair.code, x_code)) return false;
    take_coordinate(point, pair, x_code);
    return true;
}

// Feeds a pair of the axis groups 210, 211 and 212 to its axis; whether it was one.
bool take_axis_group(DxfPointAccumulator (&axes)[3], const DxfPair& pair) {
    const std::int32_t code = pair.code;
    // The last digit picks the group and the tens pick the axis: 221 is slot 1 with X code 211, so
    // its Y. The test on the last digit turns away 213 and 223, which the clipping boundaries use
    // for their directions.
    if (code < 210 || code > 232 || code % 10 > 2) return false;
    const std::int32_t slot = code % 10;
    take_coordinate(axes[slot], pair, 210 + slot);
    return true;
}

// A point that was absent or incomplete comes back as the origin, so the result does not tell the
// two cases apart from a real point at 0,0,0.
Point3 point_or_origin(const DxfPointAccumulator& point) {
    return dxf_accumulated_point(point).value_or(Point3{});
}

// Reads the record's pairs: each goes to `own`, which returns whether it took it, and otherwise to
// the codes every reader reads alike (layer, colour, line weight, then the common codes). The
// result tells whether the record ended at the end of the stream.
template <class Own>
Result<bool> read_extended_record(DxfPairReader& reader, EntityCommon& common, Own&& own) {
    // `own` is tried before the common codes, so a reader can claim a code that they would
    // otherwise take, as the section reader does with 62. The frame is asked after the loop
    // because only then is it known how the record ended.
    DxfRecordFrame frame(reader);
    auto read = dxf_read_entity_record(frame, common, std::forward<Own>(own));
    if (!read) return std::move(read).error();
    return frame.stream_ended();
}

// Compared with the text of the latest code 100, so it holds from that marker up to the next one.
constexpr std::string_view POINT_CLOUD_SUBCLASS = "AcDbPointCloud";

}  // namespace

// Fills most fields straight from the pairs and the points after the loop. Some codes count only
// under the point cloud's own subclass marker, others wherever they appear; a repeated code
// overwrites the earlier value, except code 2, which appends.
Result<ExtendedEntity> dxf_read_entity_point_cloud(DxfPairReader& reader) {
    ExtendedEntity entity = new_extended_entity(PointCloudEntity{});
    auto& cloud = std::get<PointCloudEntity>(entity.data);
    PointCloudDetails& details = *cloud.details;
    std::string subclass;
    DxfPointAccumulator points[4];  // groups 10, 11, 12, 13
    DxfPointAccumulator axes[3];    // groups 210, 211, 212
    auto read = read_extended_record(reader, entity.common, [&](DxfPair& pair) {
        // Worked out again for each pair, because a code 100 in between changes the answer.
        const bool own_subclass = subclass == POINT_CLOUD_SUBCLASS;
        const std::int32_t code = pair.code;
        // Covers four points in one test: code 32 has last digit 2, so it is the Z of points[2],
        // which becomes extents_max. Codes such as 14 or 25 fail on the last digit.
        if (code >= 10 && code <= 33 && code % 10 <= 3) {
            const std::int32_t slot = code % 10;
            // Only the 10, 20, 30 group depends on the subclass; the groups 11, 12 and 13 are
            // taken under any marker.
            if (slot == 0 && !own_subclass) return false;
            take_coordinate(points[slot], pair, 10 + slot);
            return true;
        }
        if (take_axis_group(axes, pair)) return true;
        switch (code) {
            case 1:
                if (!own_subclass) return false;
                cloud.source = std::move(pair.text);
                return true;
            case 2:
                if (!own_subclass) return false;
                details.texts.push_back(std::move(pair.text));
                return true;
            case 3:
                if (!own_subclass) return false;
                details.text_3 = std::move(pair.text);
                return true;
            case 40:
            case 41:
            case 42:
            case 43:
                // The code is its own index: 40 goes to values[0] and 43 to values[3].
                details.values[static_cast<std::size_t>(code - 40)] = dxf_real_or_zero(pair);
                return true;
            case 70:
                if (!own_subclass) return false;
                details.value_70 = dxf_i16_or_zero(pair);
                return true;
            case 71:
                details.value_71 = dxf_i16_or_zero(pair);
                return true;
            // Claimed without being stored, so that the common codes do not see it.
            case 90:
                return true;
            case 92:
                details.value_92 = pair.number.as_integer().value_or(0);
                return true;
            case 100:
                subclass = pair.text;
                return true;
            case 290:
                details.flag_290 = dxf_flag_or_false(pair);
                return true;
            case 330:
            case 360:
                // Under another subclass marker these two handle codes are left to the common
                // codes and do not touch the definition or the reactor.
                if (!own_subclass) return false;
                (code == 330 ? cloud.definition : cloud.reactor) = dxf_handle_trimmed_or_zero(pair.text);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    // The accumulators can be resolved only here, since nothing in the loop marks a point as
    // finished.
    cloud.origin = point_or_origin(points[0]);
    cloud.extents_min = point_or_origin(points[1]);
    cloud.extents_max = point_or_origin(points[2]);
    details.point_13 = point_or_origin(points[3]);
    dxf_store_point(axes[0], details.axes.x);
    dxf_store_point(axes[1], details.axes.y);
    dxf_store_point(axes[2], details.axes.z);
    return entity;
}

namespace {

// A clipping boundary while it is read.
struct OpenClipBoundary {
    // Collects one boundary from its code 280 up to the next 280 or the end of the record. The
    // accumulators are separate from `boundary` because the axes of a point arrive in separate
    // pairs.
    PointCloudClipBoundary boundary;
    DxfPointAccumulator point;
    DxfPointAccumulator first_direction;
    DxfPointAccumulator second_direction;
    DxfPointAccumulator vertex;
    // Set by code 93. Before it, the codes 13, 23, 33 describe `point`; after it, they describe
    // vertices.
    bool vertex_mode = false;
    // Tells the first code 290 of the boundary (flag_1) from later ones (flag_2).
    bool flag_seen = false;

    // Moves the boundary out, so the object must be replaced or left alone afterwards. A vertex
    // still gathering in `vertex` is not added.
    PointCloudClipBoundary close() {
        dxf_store_point(point, boundary.point);
        dxf_store_point(first_direction, boundary.first_direction);
        dxf_store_point(second_direction, boundary.second_direction);
        return std::move(boundary);
    }
};

}  // namespace

// Reads the record with at most one boundary open at a time. A code 280 opens it, and until then
// the boundary codes 13, 213 and 93 are refused, while a 290 belongs to the entity itself.
Result<ExtendedEntity> dxf_read_entity_point_cloud_ex(DxfPairReader& reader) {
    ExtendedEntity entity = new_extended_entity(PointCloudExEntity{});
    auto& cloud = std::get<PointCloudExEntity>(entity.data);
    PointCloudExDetails& details = *cloud.details;
    std::string subclass;
    DxfPointAccumulator points[3];  // groups 10, 11, 12
    DxfPointAccumulator axes[3];    // groups 210, 211, 212
    // Counts the code 1 texts that come after the name, including those dropped for lack of a
    // slot.
    std::size_t further_texts = 0;
    bool seen_71 = false;
    std::optional<OpenClipBoundary> open;
    auto read = read_extended_record(reader, entity.common, [&](DxfPair& pair) {
        const std::int32_t code = pair.code;
        // Stops at last digit 2, unlike the plain point cloud's test, so that 13, 23 and 33 reach
        // the boundary branch below.
        if (code >= 10 && code <= 32 && code % 10 <= 2) {
            const std::int32_t slot = code % 10;
            take_coordinate(points[slot], pair, 10 + slot);
            return true;
        }
        if (take_axis_group(axes, pair)) return true;
        if (is_coordinate(code, 13)) {
            if (!open) return false;
            if (!open->vertex_mode) {
                take_coordinate(open->point, pair, 13);
                return true;
            }
            take_coordinate(open->vertex, pair, 13);
            // Z completes a vertex. The accumulator is cleared so that the next vertex starts
            // without axes of this one; a vertex whose X or Y was missing is added as the origin.
            if (code == 33) {
                open->boundary.vertices.push_back(point_or_origin(open->vertex));
                open->vertex.clear();
            }
            return true;
        }
        if (is_coordinate(code, 213)) {
            if (!open) return false;
            const bool first_done = dxf_accumulated_point(open->first_direction).has_value();
            take_coordinate(first_done ? open->second_direction : open->first_direction, pair, 213);
            return true;
        }
        switch (code) {
            case 1:
                // The first text that is not empty becomes the name; an empty one leaves the name
                // open for the next code 1.
                if (cloud.name.empty()) {
                    cloud.name = std::move(pair.text);
                } else {
                    // A fourth further text and later ones are dropped.
                    if (further_texts < details.texts.size())
                        details.texts[further_texts] = std::move(pair.text);
                    ++further_texts;
                }
                return true;
            case 40:
                details.value_40 = dxf_real_or_zero(pair);
                return true;
            case 41:
                details.value_41 = dxf_real_or_zero(pair);
                return true;
            case 70:
                details.value_70 = dxf_i16_or_zero(pair);
                return true;
            case 71:
                (seen_71 ? details.value_71_later : details.value_71_first) = dxf_i16_or_zero(pair);
                // Set after the first 71 has been stored, so a second one goes to value_71_later,
                // and a third would overwrite that.
                seen_71 = true;
                return true;
            case 72:
                details.value_72 = dxf_i16_or_zero(pair);
                return true;
            case 90:
                details.value_90 = dxf_i32_or_zero(pair);
                return true;
            case 91:
                details.value_91 = dxf_i32_or_zero(pair);
                return true;
            // Claimed and dropped, so the common codes do not see it.
            case 92:
                return true;
            case 93:
                if (!open) return false;
                // The number in the pair is not used: the vertex list simply grows with each
                // vertex that is read.
                open->vertex_mode = true;
                return true;
            case 100:
                subclass = pair.text;
                return true;
            case 280:
                // Closing comes before emplace, which destroys the boundary held so far. This is
                // how a boundary ends when another follows it; the last one is closed after the
                // loop.
                if (open) cloud.boundaries.push_back(open->close());
                open.emplace();
                open->boundary.type = dxf_i16_or_zero(pair);
                return true;
            case 290:
                // The meaning depends on position: before the first 280 this is the entity's own
                // flag, later it belongs to the open boundary.
                if (!open) {
                    details.flags[0] = dxf_flag_or_false(pair);
                } else {
                    (open->flag_seen ? open->boundary.flag_2 : open->boundary.flag_1) =
                        dxf_flag_or_false(pair);
                    open->flag_seen = true;
                }
                return true;
            case 291:
                details.flags[1] = dxf_flag_or_false(pair);
                return true;
            case 295:
                details.flags[2] = dxf_flag_or_false(pair);
                return true;
            case 292:
            case 293:
            case 294:
                // 292, 293 and 294 land in flags[3], flags[4] and flags[5]; the slots 0 to 2
                // belong to 290, 291 and 295.
                details.flags[static_cast<std::size_t>(code - 289)] = dxf_flag_or_false(pair);
                return true;
            case 330:
            case 360:
                if (subclass != POINT_CLOUD_SUBCLASS) return false;
                (code == 330 ? cloud.definition : cloud.reactor) = dxf_handle_trimmed_or_zero(pair.text);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    // A boundary still open at the end of the stream is incomplete and dropped.
    if (open && !*read) cloud.boundaries.push_back(open->close());
    dxf_store_point(points[0], details.point_a);
    dxf_store_point(points[1], details.point_b);
    dxf_store_point(points[2], details.point_c);
    dxf_store_point(axes[0], details.axes.x);
    dxf_store_point(axes[1], details.axes.y);
    dxf_store_point(axes[2], details.axes.z);
    return entity;
}

namespace {

// One vertex list of a section object: a new X code first appends the vertex before it, a Z code
// ends its vertex.
struct SectionVertexList {
    // The code that starts a vertex. The section reader uses one list with 11 and one with 12,
    // each with its own pending vertex, so pairs of the two lists may alternate without mixing.
    std::int32_t x_code = 11;
    DxfPointAccumulator pending;

    // Copes with vertices with and without Z. For the codes 11, 21, 11, 21, 31 the second 11
    // appends the first vertex, and the 31 appends the second.
    void take(std::vector<Point3>& list, const DxfPair& pair) {
        // The flush must come before the new X is taken, or that X would end up in the previous
        // vertex. After a vertex closed by its Z nothing is pending and the flush adds nothing.
        if (pair.code == x_code) flush(list);
        take_coordinate(pending, pair, x_code);
        if (pair.code == x_code + 20) {
            // A Z adds an entry in any case; when X or Y was missing, the entry is the origin. A
            // flush, in contrast, leaves such a vertex out.
            list.push_back(point_or_origin(pending));
            pending.clear();
        }
    }
    // Appends the pending vertex when it holds X and Y.
    void flush(std::vector<Point3>& list) {
        if (const auto p = dxf_accumulated_point(pending)) list.push_back(*p);
        pending.clear();
    }
};

}  // namespace

// Handles the two vertex lists and the subclass marker first, under any subclass, and the
// remaining codes only under AcDbSection. What it refuses goes to the common codes, so a 62 before
// that marker counts as an ordinary entity colour.
Result<ExtendedEntity> dxf_read_entity_section_object(DxfPairReader& reader) {
    ExtendedEntity entity = new_extended_entity(SectionObjectEntity{});
    auto& section = std::get<SectionObjectEntity>(entity.data);
    std::string subclass;
    DxfPointAccumulator direction;
    SectionVertexList first{11, {}};
    SectionVertexList second{12, {}};
    auto read = read_extended_record(reader, entity.common, [&](DxfPair& pair) {
        const std::int32_t code = pair.code;
        if (is_coordinate(code, 11)) {
            first.take(section.vertices, pair);
            return true;
        }
        if (is_coordinate(code, 12)) {
            second.take(section.back_line_vertices, pair);
            return true;
        }
        // Claimed and dropped under any subclass; the vertex lists grow by the pairs themselves
        // and need no number in advance.
        if (code == 92 || code == 93) return true;
        if (code == 100) {
            subclass = pair.text;
            return true;
        }
        if (subclass != "AcDbSection") return false;
        if (take_coordinate_of(direction, pair, 10)) return true;
        switch (code) {
            case 1:
                section.name = std::move(pair.text);
                return true;
            case 40:
                section.top_height = dxf_real_or_zero(pair);
                return true;
            case 41:
                section.bottom_height = dxf_real_or_zero(pair);
                return true;
            case 62:
                // Sets the section's own colour and keeps the pair from the common codes; a value
                // that gives no colour falls back to by-layer.
                section.color = dxf_color_of_62(pair).value_or(EntityColor::by_layer());
                return true;
            case 70:
                section.state = dxf_i16_or_zero(pair);
                return true;
            case 90:
                section.flags = dxf_i32_or_zero(pair);
                return true;
            case 91:
                // Stored as the record gives it, without comparing it with the number of vertices
                // actually read.
                section.vertex_count = dxf_i32_or_zero(pair);
                return true;
            case 360:
                section.settings = dxf_handle_trimmed_or_zero(pair.text);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    // A vertex still pending at the end of the stream is dropped.
    if (!*read) {
        // A last vertex without Z has no following X code to append it, so the lists are flushed
        // once more when another record follows.
        first.flush(section.vertices);
        second.flush(section.back_line_vertices);
    }
    dxf_store_point(direction, section.vertical_direction);
    return entity;
}

namespace {

// The subclass section a pair stands in. It decides how a code is read: 280, for instance, fills a
// different field in Parameter than in Angular.
enum class AngularPart : std::uint8_t { None, Expression, Element, Parameter, TwoPoint, Constraint, Angular };

// A marker that is not listed gives None, which ends the previous section: its pairs are then left
// to the common codes until a known marker follows.
AngularPart angular_part_of(std::string_view subclass) {
    if (subclass == "AcDbEvalExpr") return AngularPart::Expression;
    if (subclass == "AcDbBlockElement") return AngularPart::Element;
    if (subclass == "AcDbBlockParameter") return AngularPart::Parameter;
    if (subclass == "AcDbBlock2PtParameter") return AngularPart::TwoPoint;
    if (subclass == "AcDbBlockConstraintParameter") return AngularPart::Constraint;
    if (subclass == "AcDbBlockAngularConstraintParameterEntity") return AngularPart::Angular;
    return AngularPart::None;
}

// Holds the record and the reading position while the pairs come in. `part` changes only at a code
// 100, and `take` sends each pair to the code table of the current part.
struct AngularReadState {
    AngularConstraintParameter record;
    AngularPart part = AngularPart::None;
    // Keeps the X of a point value until its Y arrives with code 20.
    double pending_x = 0.0;
    // Number of entries of values_91 filled so far, and so the index of the next one.
    std::size_t slots_91 = 0;
    DxfPointAccumulator first_point;
    DxfPointAccumulator second_point;
    // Separate from the two above because code 1011 is used twice: for second_point in the
    // TwoPoint part and for angular_first_point in the Angular part.
    DxfPointAccumulator angular_first_point;
    DxfPointAccumulator angular_second_point;

    bool take(DxfPair& pair);
    bool take_expression(DxfPair& pair);
    bool take_two_point(DxfPair& pair);
    bool take_angular(DxfPair& pair);
};

bool AngularReadState::take(DxfPair& pair) {
    // Comes before the switch, so a marker is recognised in each part, including None.
    if (pair.code == 100) {
        part = angular_part_of(pair.text);
        return true;
    }
    switch (part) {
        case AngularPart::None:
            return false;
        case AngularPart::Expression:
            return take_expression(pair);
        case AngularPart::Element:
            switch (pair.code) {
                case 98:
                    record.element_98 = dxf_i32_or_zero(pair);
                    return true;
                case 99:
                    record.element_99 = dxf_i32_or_zero(pair);
                    return true;
                case 300:
                    record.element_name = std::move(pair.text);
                    return true;
                case 1071:
                    record.element_1071 = dxf_i32_or_zero(pair);
                    return true;
                default:
                    return false;
            }
        case AngularPart::Parameter:
            if (pair.code != 280 && pair.code != 281) return false;
            (pair.code == 280 ? record.parameter_280 : record.parameter_281) = dxf_nonzero_i16(pair);
            return true;
        case AngularPart::TwoPoint:
            return take_two_point(pair);
        case AngularPart::Constraint:
            // Only here does 330 name the constraint; in the other parts that code is refused and
            // goes to the common codes.
            if (pair.code != 330) return false;
            record.constraint = dxf_handle_trimmed_or_zero(pair.text);
            return true;
        case AngularPart::Angular:
            return take_angular(pair);
    }
    return false;
}

// Codes 1, 20, 40 and 91, and sometimes 90, write the same `value` with a different type each, so
// the last of them in the record wins.
bool AngularReadState::take_expression(DxfPair& pair) {
    switch (pair.code) {
        case 1:
            record.value = std::move(pair.text);
            return true;
        case 10:
            // Nothing is stored in `value` yet: an X that no code 20 follows has no effect on the
            // record.
            pending_x = dxf_real_or_zero(pair);
            return true;
        case 20:
            record.value = Point2{pending_x, dxf_real_or_zero(pair)};
            return true;
        case 40:
            record.value = dxf_real_or_zero(pair);
            return true;
        case 70:
            record.value_type = dxf_i16_or_zero(pair);
            return true;
        case 90:
            // Depends on the order of pairs, as value_type is set by code 70. After a 70 of 90, a
            // code 90 holding 7 becomes the value 7; after a 70 of 40, the same pair goes to
            // expression_90.
            if (record.value_type == 90) {
                record.value = dxf_i32_or_zero(pair);
            } else {
                record.expression_90 = dxf_i32_or_zero(pair);
            }
            return true;
        case 91:
            record.value = dxf_handle_trimmed_or_zero(pair.text);
            return true;
        case 98:
            record.expression_98 = dxf_i32_or_zero(pair);
            return true;
        case 99:
            record.expression_99 = dxf_i32_or_zero(pair);
            return true;
        default:
            return false;
    }
}

// Reads the two points, four lists of number and text entries, and the values of code 91. The list
// codes work in pairs: 92 to 95 open an entry, 301 to 304 fill in its text.
bool AngularReadState::take_two_point(DxfPair& pair) {
    const std::int32_t code = pair.code;
    if (take_coordinate_of(first_point, pair, 1010) || take_coordinate_of(second_point, pair, 1011))
        return true;
    if (code >= 92 && code <= 95) {
        // The code selects the list, and the text starts empty: a 93 holding 5 adds {5, ""} to
        // entry_lists[1], and a following 302 completes that entry.
        record.entry_lists[static_cast<std::size_t>(code - 92)].push_back({dxf_i32_or_zero(pair), {}});
        return true;
    }
    if (code >= 301 && code <= 304) {
        auto& list = record.entry_lists[static_cast<std::size_t>(code - 301)];
        // The text goes to the latest entry of its list. Without an entry the pair is still
        // claimed, but its text is dropped.
        if (!list.empty()) list.back().text = std::move(pair.text);
        return true;
    }
    if (code == 91) {
        // Values beyond the size of values_91 are claimed and dropped; the index moves on only
        // when a value is stored, so it cannot pass the end.
        if (slots_91 < record.values_91.size()) record.values_91[slots_91++] = dxf_i32_or_zero(pair);
        return true;
    }
    if (code == 177) {
        record.value_177 = dxf_i16_or_zero(pair);
        return true;
    }
    return false;
}

bool AngularReadState::take_angular(DxfPair& pair) {
    const std::int32_t code = pair.code;
    // Must run only in the Angular part, since the TwoPoint part also reads 1011 and would claim
    // it for another point.
    if (take_coordinate_of(angular_first_point, pair, 1011) ||
        take_coordinate_of(angular_second_point, pair, 1012))
        return true;
    switch (code) {
        case 96:
            record.angular_96 = dxf_i32_or_zero(pair);
            return true;
        case 128:
            record.angular_128 = dxf_real_or_zero(pair);
            return true;
        case 129:
            record.angular_129 = dxf_real_or_zero(pair);
            return true;
        case 130:
            record.angular_130 = dxf_real_or_zero(pair);
            return true;
        case 131:
            // Collected in a list, while the other numbers of this part keep only the latest
            // value.
            record.angular_131.push_back(dxf_real_or_zero(pair));
            return true;
        case 140:
            record.angular_140 = dxf_real_or_zero(pair);
            return true;
        case 280:
            record.angular_280 = dxf_nonzero_i16(pair);
            return true;
        case 305:
        case 306:
        case 307:
            // 305, 306 and 307 fill the entries 0, 1 and 2, whatever order they arrive in.
            record.angular_texts[static_cast<std::size_t>(code - 305)] = std::move(pair.text);
            return true;
        default:
            return false;
    }
}

}  // namespace

// Lets AngularReadState gather the whole record and attaches it to the entity at the end. If
// reading fails, the state is discarded and only the error is returned.
Result<ExtendedEntity> dxf_read_entity_angular_constraint_parameter(DxfPairReader& reader) {
    ExtendedEntity entity =
        new_extended_entity(ParameterGripEntity{ParameterGripKind::AngularConstraintParameterEntity, {}});
    AngularReadState state;
    // Layer, colour and line weight are read like those of the other special entities.
    auto read = read_extended_record(reader, entity.common, [&](DxfPair& pair) { return state.take(pair); });
    if (!read) return std::move(read).error();
    AngularConstraintParameter& record = state.record;
    // The points exist only as accumulators until here, and one the record did not give becomes
    // the origin. They must be filled in before the record is moved into the entity below.
    record.first_point = point_or_origin(state.first_point);
    record.second_point = point_or_origin(state.second_point);
    record.angular_first_point = point_or_origin(state.angular_first_point);
    record.angular_second_point = point_or_origin(state.angular_second_point);
    std::get<ParameterGripEntity>(entity.data).angular.emplace(std::move(record));
    return entity;
}

}  // namespace cad
