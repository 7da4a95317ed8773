/*
 * Turns a path of entity handles into rows of labelled properties and writes those rows as JSON or
 * as tab-separated text. Following the path finds the top-level entity and, through nested block
 * references, a copy of the entity inside them moved into world coordinates. Each of the two then
 * gets its rows through one writer, which formats values in the drawing's units and appends to the
 * result: first the kind, then what entities share, then what was measured, then what belongs to
 * the kind, and last the drawing unit. The row order is the order in both outputs. A path that
 * cannot be followed yields a message instead of properties.
 */
#include "core/measure/entity_properties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/geometry/ocs_frame.h"
#include "core/measure/entity_measure.h"
#include "core/model/entity_names.h"
#include "core/model/handle_text.h"
#include "core/model/mtext_format.h"
#include "core/shape/insert_transform.h"
#include "core/shape/provided_transforms.h"

namespace cad {

namespace {

// The panel's names of the kinds, in union order; an empty name shows the DXF type name.
constexpr std::array<const char*, ENTITY_KIND_COUNT> KIND_LABELS{
    "点",     "直线",     "圆",         "圆弧",     "椭圆",     "多段线",   "二维多段线", "三维多段线",
    "多段线", "单行文字", "多行文字",   "样条曲线", "螺旋",     "标注",     "图案填充",   "二维填充",
    "三维面", "块参照",   "",           "",         "射线",     "构造线",   "视口",       "属性定义",
    "属性",   "引线",     "多重引线",   "多线",     "网格",     "光栅图像", "三维实体",   "面域",
    "体",     "曲面",     "表格",       "公差",     "多面网格", "区域覆盖", "形",         "参考底图",
    "",       "OLE 对象", "多边形网格", "光源",     "截面线",   "图纸视图", "",           ""};

// The names of colour indices 1 to 7, each stored at its index less one.
constexpr std::array<const char*, 7> COLOUR_NAMES{"红", "黄", "绿", "青", "蓝", "洋红", "白"};

// Indexed by the numeric value of the dimension kind, so the order must match that enumeration.
constexpr std::array<const char*, DIMENSION_KIND_COUNT> DIMENSION_LABELS{
    "对齐", "线性", "半径", "直径", "角度（两条直线）", "角度（三点）", "坐标", "弧长", "折弯半径"};

// Folds only the ASCII letters A to Z; other bytes, such as those of UTF-8 names, must match
// exactly. The sizes are compared first because std::equal reads as many characters of `b` as `a`
// has.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// A plain number (scales, factors): up to six significant digits.
std::string number_text(double value) {
    // The %g form drops trailing zeros and turns to an exponent for large values: 2.50 gives
    // "2.5", 1234567 gives "1.23457e+06".
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.6g", value);
    return buffer.data();
}

// The colour as the panel shows it: index 1 gives "1 红", index 8 just "8", and a true colour its
// three components, such as "255,128,0".
std::string colour_number_text(const EntityColor& colour) {
    switch (colour.kind) {
        case EntityColorKind::ByLayer:
            return "随层";
        case EntityColorKind::ByBlock:
            return "随块";
        case EntityColorKind::ByEntity:
            return "随对象";
        case EntityColorKind::Index: {
            const unsigned index = colour.value[0];
            std::string text = std::to_string(index);
            // Index 0 and those above 7 have no name; testing for 1 first also keeps `index - 1`
            // from wrapping around.
            if (index >= 1 && index <= COLOUR_NAMES.size())
                text += std::string(" ") + COLOUR_NAMES[index - 1];
            return text;
        }
        case EntityColorKind::Rgb:
            return std::to_string(colour.value[0]) + "," + std::to_string(colour.value[1]) + "," +
                   std::to_string(colour.value[2]);
    }
    // Reached only when the kind matches none of the cases above; the text is then empty.
    return {};
}

// A weight of its own is held in hundredths of a millimetre, so 25 gives "0.25 mm"; the other
// kinds give a word.
std::string line_weight_text(const LineWeight& weight) {
    switch (weight.kind) {
        case LineWeightKind::ByLayer:
            return "随层";
        case LineWeightKind::ByBlock:
            return "随块";
        case LineWeightKind::Default:
            return "默认";
        case LineWeightKind::Value:
            break;
    }
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.2f mm", weight.value / 100.0);
    return buffer.data();
}

// Collects the rows of one entity, writing values in the drawing's units.
class RowWriter {
public:
    // Keeps references to the document and the result, so both must outlive the writer. The units
    // are worked out once here and used for every formatted row.
    RowWriter(const Document& document, EntityProperties& out)
        : document_(document), units_(drawing_units_of(document.header)), out_(out) {}

    // Appends a row with neither number nor point. The typed methods below call this first and
    // then fill in the row at the back, so nothing may be appended between those two steps.
    void add(std::string key, std::string label, std::string text) {
        out_.rows.push_back({std::move(key), std::move(label), std::move(text), std::nullopt, std::nullopt});
    }
    // The text is formatted for reading, while `number` keeps the unformatted value for the JSON
    // output.
    void length(std::string key, std::string label, double value) {
        add(std::move(key), std::move(label), format_length(value, units_));
        out_.rows.back().number = value;
    }
    void area(double value) {
        add("area", "面积", format_area(value, units_));
        out_.rows.back().number = value;
    }
    // For the size of an angle, such as a sweep or a rotation. The number stays in radians
    // whatever unit the text is written in.
    void angle(std::string key, std::string label, double radians) {
        add(std::move(key), std::move(label), format_angle(radians, units_));
        out_.rows.back().number = radians;
    }
    // For a heading in the plane, which goes through the direction format instead of the angle
    // format; the number is again in radians.
    void direction(std::string key, std::string label, double radians) {
        add(std::move(key), std::move(label), format_direction(radians, units_));
        out_.rows.back().number = radians;
    }
    void number(std::string key, std::string label, double value) {
        add(std::move(key), std::move(label), number_text(value));
        out_.rows.back().number = value;
    }
    // The text leaves out a z of exactly zero, so flat drawings show two coordinates; the stored
    // point keeps all three.
    void point(std::string key, std::string label, const Point3& p) {
        std::string text = format_length(p.x, units_) + ", " + format_length(p.y, units_);
        if (p.z != 0.0) text += ", " + format_length(p.z, units_);
        add(std::move(key), std::move(label), std::move(text));
        out_.rows.back().point = p;
    }
    void text(std::string key, std::string label, std::string_view value) {
        add(std::move(key), std::move(label), std::string(value));
    }

    const Document& document() const { return document_; }
    const DrawingUnits& units() const { return units_; }

private:
    const Document& document_;
    DrawingUnits units_;
    EntityProperties& out_;
};

// Parses the control codes of single-line text and joins the resulting fragments into one string
// for display.
std::string plain_text(std::string_view value) {
    return join_text_fragments(parse_text_control_codes(value));
}

// Rows for what entities of every kind share. The layer is looked up by name and may not be found;
// values taken from the layer are then shown without the layer's own value.
void common_rows(RowWriter& w, const Entity& entity) {
    const EntityCommon& common = entity_common_of(entity);
    const LayerRecord* layer = w.document().layers.find(common.layer);
    w.text("layer", "图层", common.layer);
    std::string colour = colour_number_text(common.color);
    // Adds what the layer gives, in brackets: on a layer with colour index 1 the row reads "随层 (1
    // 红)".
    if (common.color.kind == EntityColorKind::ByLayer && layer != nullptr)
        colour += " (" + colour_number_text(layer->color) + ")";
    w.text("colour", "颜色", colour);
    const std::string& linetype = *common.linetype;
    std::string linetype_text = linetype;
    // An empty linetype name counts as ByLayer. Both special names are matched without regard to
    // case, and any other name is shown as it is stored.
    if (linetype.empty() || same_ignoring_case(linetype, "ByLayer")) {
        linetype_text = "随层";
        if (layer != nullptr) linetype_text += " (" + layer->linetype_name + ")";
    } else if (same_ignoring_case(linetype, "ByBlock")) {
        linetype_text = "随块";
    }
    w.text("linetype", "线型", linetype_text);
    w.number("linetype_scale", "线型比例", common.linetype_scale);
    std::string weight = line_weight_text(common.line_weight);
    if (common.line_weight.kind == LineWeightKind::ByLayer && layer != nullptr)
        weight += " (" + line_weight_text(layer->line_weight) + ")";
    w.text("line_weight", "线宽", weight);
    w.text("handle", "句柄", handle_hex_text(common.handle));
}

// Writes a row for each value the measurement has set, so kinds that measure nothing get no rows
// here and no test by kind is needed. The kind matters only for some labels and for the extra rows
// of a line.
void measure_rows(RowWriter& w, const Entity& entity) {
    const EntityMeasure m = measure_entity(entity);
    const EntityKind kind = entity.kind();
    if (m.start) w.point("start", "起点", *m.start);
    if (m.end) w.point("end", "端点", *m.end);
    if (m.center) w.point("center", kind == EntityKind::Ellipse ? "中心" : "圆心", *m.center);
    if (m.radius) {
        w.length("radius", "半径", *m.radius);
        w.length("diameter", "直径", 2.0 * *m.radius);
    }
    if (m.major_radius) w.length("major_radius", "长轴半径", *m.major_radius);
    if (m.minor_radius) w.length("minor_radius", "短轴半径", *m.minor_radius);
    if (m.sweep) w.angle("sweep", "包含角", *m.sweep);
    // The heading is taken in the XY plane from start to end, so swapping the ends turns it by
    // half a circle. A line from (0,0) to (3,4) gives atan2(4, 3), about 0.927 radians, with
    // increments 3 and 4.
    if (kind == EntityKind::Line && m.start && m.end) {
        const Vector3 span = *m.end - *m.start;
        w.direction("angle", "角度", std::atan2(span.y, span.x));
        w.length("delta_x", "增量 X", span.x);
        w.length("delta_y", "增量 Y", span.y);
    }
    // Circles and closed curves show their length as a perimeter, the others as a plain length.
    if (m.length) w.length("length", kind == EntityKind::Circle || m.closed ? "周长" : "长度", *m.length);
    if (m.area) w.area(*m.area);
}

// Shared by single-line texts, attributes and attribute definitions, which differ in the label of
// their content. The insertion point is stored in the coordinate system given by the text's normal
// and is converted to world coordinates for the row.
void text_rows(RowWriter& w, const TextCommon& text, std::string_view content_label) {
    w.text("text", std::string(content_label), plain_text(text.value));
    w.length("height", "文字高度", text.height);
    w.text("style", "文字样式", text.style);
    w.angle("rotation", "旋转", text.rotation);
    w.point("position", "位置", ocs_to_wcs(ocs_frame_from_normal(text.normal), text.insertion));
}

// The fallback for kinds without rows of their own. A plain overload below wins over this template
// when its type matches exactly, so a kind with no overload compiles and simply adds nothing.
template <class Kind>
void kind_rows(RowWriter&, const Kind&) {}

void kind_rows(RowWriter& w, const Point& point) {
    w.point("position", "位置", point.location);
}

void kind_rows(RowWriter& w, const LwPolyline& polyline) {
    w.number("vertices", "顶点数", static_cast<double>(polyline.vertices.size()));
    w.text("closed", "闭合", polyline.closed ? "是" : "否");
}

// Unlike the lightweight polyline, which has a `closed` member, this kind holds closure in the
// lowest bit of its flags; the 3D polyline below does the same.
void kind_rows(RowWriter& w, const Polyline2D& polyline) {
    w.number("vertices", "顶点数", static_cast<double>(polyline.vertices.size()));
    w.text("closed", "闭合", (polyline.flags & 1) != 0 ? "是" : "否");
}

void kind_rows(RowWriter& w, const Polyline3D& polyline) {
    w.number("vertices", "顶点数", static_cast<double>(polyline.vertices.size()));
    w.text("closed", "闭合", (polyline.flags & 1) != 0 ? "是" : "否");
}

// Either flag, closed or periodic, is enough for the spline to be shown as closed.
void kind_rows(RowWriter& w, const Spline& spline) {
    w.number("degree", "阶数", static_cast<double>(spline.degree));
    w.number("control_points", "控制点数", static_cast<double>(spline.control_points.size()));
    w.number("fit_points", "拟合点数", static_cast<double>(spline.fit_points.size()));
    w.text("closed", "闭合", spline.closed || spline.periodic ? "是" : "否");
}

void kind_rows(RowWriter& w, const Text& text) {
    text_rows(w, text.text, "内容");
}

// Formatting codes are parsed into runs and joined to plain content. The insertion point of an
// MTEXT is in world coordinates, so it is written without the conversion that `text_rows` makes.
void kind_rows(RowWriter& w, const MText& text) {
    w.text("text", "内容", join_text_fragments(parse_mtext_runs(text.contents, true)));
    w.length("height", "文字高度", text.height);
    w.text("style", "文字样式", text.style);
    w.angle("rotation", "旋转", text.rotation);
    w.point("position", "位置", text.insertion);
}

void kind_rows(RowWriter& w, const Attribute& attribute) {
    w.text("tag", "标记", attribute.tag);
    text_rows(w, attribute.text, "值");
}

void kind_rows(RowWriter& w, const AttributeDefinition& definition) {
    w.text("tag", "标记", definition.tag);
    text_rows(w, definition.text, "默认值");
}

// The insertion point is converted from the system of the reference's normal to world coordinates.
void kind_rows(RowWriter& w, const Insert& insert) {
    w.text("block", "块名", insert.block_name);
    w.point("position", "插入点", ocs_to_wcs(ocs_frame_from_normal(insert.normal), insert.insertion));
    w.number("scale_x", "X 比例", insert.scale_x);
    w.number("scale_y", "Y 比例", insert.scale_y);
    w.number("scale_z", "Z 比例", insert.scale_z);
    w.angle("rotation", "旋转", insert.rotation);
    // Row and column counts appear only for a reference that makes an array of copies.
    if (insert_is_minsert(insert)) {
        w.number("rows", "行数", insert.row_count);
        w.number("columns", "列数", insert.column_count);
    }
    // Each attribute gives a row with the same key and its tag as the label, so keys may repeat
    // within one entity. `properties_text` recognises these rows by that key.
    for (const Attribute& attribute : insert.attributes)
        w.text("attribute", attribute.tag, plain_text(attribute.text.value));
}

void kind_rows(RowWriter& w, const Dimension& dimension) {
    const DimensionBase& base = dimension.base();
    w.text("dimension_kind", "标注类型",
           DIMENSION_LABELS[static_cast<std::size_t>(dimension.dimension_kind())]);
    // The value is radians for angular kinds and a length otherwise, so the flag decides which
    // format it goes through.
    const DimensionValue value = dimension_measurement(dimension);
    if (value.angular) {
        w.angle("measurement", "测量值", value.value);
    } else {
        w.length("measurement", "测量值", value.value);
    }
    // In a dimension's text "<>" stands for the measured value, so it is no override, and neither
    // is an empty text.
    if (!base.text.empty() && base.text != "<>") w.text("text_override", "文字替代", plain_text(base.text));
    w.text("dimension_style", "标注样式", base.dimension_style);
}

void kind_rows(RowWriter& w, const Hatch& hatch) {
    w.text("pattern", "图案", hatch.pattern_name);
    w.number("loops", "边界数", static_cast<double>(hatch.boundary_paths.size()));
}

void kind_rows(RowWriter& w, const Viewport& viewport) {
    w.point("center", "中心", viewport.center);
    w.length("width", "宽度", viewport.width);
    w.length("height", "高度", viewport.height);
    const double view_height = viewport.view->view_height;
    // Without a finite, positive view height and a positive viewport height there is no meaningful
    // ratio, and the scale row is left out. This also keeps both divisions below from dividing by
    // zero.
    if (std::isfinite(view_height) && view_height > 0.0 && viewport.height > 0.0) {
        const double scale = viewport.height / view_height;
        // The larger side of the ratio is written as the number: height 200 over a view height of
        // 20000 is 0.01 and gives "1:100", while 200 over 100 gives "2:1".
        w.add("scale", "比例", scale >= 1.0 ? number_text(scale) + ":1" : "1:" + number_text(1.0 / scale));
    }
}

// Gathers all rows of one entity. The handle, kind, label and unit are set before the writer
// starts, as the first and last rows are made from them.
EntityProperties properties_of(const Document& document, const Entity& entity) {
    EntityProperties out;
    out.handle = entity_common_of(entity).handle;
    out.kind = std::string(entity_dxf_name(entity));
    const char* label = KIND_LABELS[static_cast<std::size_t>(entity.kind())];
    // Kinds whose label is empty fall back to the DXF type name.
    out.kind_label = *label != '\0' ? label : out.kind;
    out.unit = std::string(insertion_units_name(document.header.insunits));
    RowWriter w(document, out);
    w.text("kind", "类型", out.kind_label + " (" + out.kind + ")");
    common_rows(w, entity);
    measure_rows(w, entity);
    // The visit passes the entity's concrete type, which is what selects the matching `kind_rows`
    // overload.
    std::visit([&w](const auto& kind) { kind_rows(w, kind); }, entity.as_variant());
    if (!out.unit.empty()) w.text("unit", "图形单位", out.unit);
    return out;
}

// Looks by the block record's handle first, and by name when the reference has no handle or the
// handle is not found. The result points into the document, and callers must test it for null.
const BlockRecord* referenced_block(const Document& document, const Insert& insert) {
    if (insert.block_record) {
        const std::optional<std::size_t> at =
            document.block_records.first_position_with_handle(*insert.block_record);
        if (at) return &document.block_records.at(*at);
    }
    return block_record_by_name(document.block_records, insert.block_name);
}

// The matrix of a block reference from its block's coordinates to those around it.
Matrix4 reference_matrix(const Insert& insert, const BlockRecord& block) {
    // The base point is moved to the origin before the reference's own transform applies. With
    // base point (10,0), insertion point (100,0), scale 2 and no rotation, block point (12,0)
    // becomes (2,0), then (4,0), then (104,0).
    const Vector3 to_base = Vector3{} - vector3_from_point(block.base_point);
    return matrix4_multiply(insert_transform_matrix(insert), matrix4_translation(to_base));
}

}  // namespace

// The first handle names the top entity and each later one something inside the reference before
// it. `hit.top` points into the document, which must outlive the hit; `hit.inner` is a copy and
// stays empty for a path of one handle. Each failure returns a message instead.
std::variant<EntityPathHit, std::string> follow_entity_path(const Document& document,
                                                            std::span<const Handle> path) {
    if (path.empty()) return std::string(PROPERTY_PATH_EMPTY_TEXT);
    // The limit counts the levels below the top entity, hence one more handle is allowed.
    if (path.size() > PROPERTY_PATH_LIMIT + 1) return std::string(PROPERTY_PATH_TOO_DEEP_TEXT);
    EntityPathHit hit;
    hit.top = entity_by_handle(document, path[0]);
    if (hit.top == nullptr) return PROPERTY_NO_ENTITY_TEXT + handle_hex_text(path[0]);
    if (path.size() == 1) return hit;
    // Down the references to the entity hit, its matrix gathered on the way.
    Matrix4 to_world;
    const Entity* current = hit.top;
    // At each step `current` is the entity reached so far; it must be a block reference for the
    // path to go further.
    for (std::size_t level = 1; level < path.size(); ++level) {
        const auto* insert = std::get_if<Insert>(&current->as_variant());
        const Handle wanted = path[level];
        if (insert == nullptr) return PROPERTY_NOT_INSIDE_TEXT + handle_hex_text(wanted);
        // The reference's own attributes stand in world coordinates already.
        const auto attribute =
            std::find_if(insert->attributes.begin(), insert->attributes.end(),
                         [wanted](const Attribute& a) { return a.common.handle == wanted; });
        // An attribute contains nothing, so it is accepted only as the last handle. The name of
        // its reference's block is not added to `within`, which stays empty for an attribute of
        // the top reference.
        if (attribute != insert->attributes.end() && level + 1 == path.size()) {
            hit.inner.emplace(*attribute);
            return hit;
        }
        const BlockRecord* block = referenced_block(document, *insert);
        // Finding the handle in the document is not enough: it must be listed in this block, or an
        // entity from elsewhere would be placed with the wrong matrix.
        if (block == nullptr || std::find(block->entity_handles.begin(), block->entity_handles.end(),
                                          wanted) == block->entity_handles.end())
            return PROPERTY_NOT_INSIDE_TEXT + handle_hex_text(wanted);
        const Entity* next = entity_by_handle(document, wanted);
        if (next == nullptr) return PROPERTY_NO_ENTITY_TEXT + handle_hex_text(wanted);
        hit.within.push_back(block->name);
        // The deeper reference goes on the right, so a point passes through the innermost
        // reference first and the top one last.
        to_world = matrix4_multiply(to_world, reference_matrix(*insert, *block));
        current = next;
    }
    // The transform changes the copy held by the hit, and the document's entity keeps its block
    // coordinates.
    hit.inner.emplace(*current);
    transform_entity(*hit.inner, to_world);
    return hit;
}

// The top entity's properties are the result itself. What lies inside, if the path leads there,
// becomes the single element of `inner`, with the names of the blocks passed through in `within`.
std::variant<EntityProperties, std::string> entity_properties(const Document& document,
                                                              std::span<const Handle> path) {
    std::variant<EntityPathHit, std::string> followed = follow_entity_path(document, path);
    if (auto* error = std::get_if<std::string>(&followed)) return std::move(*error);
    EntityPathHit& hit = std::get<EntityPathHit>(followed);
    EntityProperties properties = properties_of(document, *hit.top);
    if (hit.inner) {
        properties.inner.push_back(properties_of(document, *hit.inner));
        properties.within = std::move(hit.within);
    }
    return properties;
}

// Appends a quoted JSON string. Bytes from 0x20 up, including those of UTF-8 text, pass through
// unchanged apart from the quote and the backslash.
void append_json_text(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        // Unsigned, because where char is signed the UTF-8 bytes above 0x7F would be negative and
        // fall below 0x20, to be escaped as control characters.
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (b < 0x20) {
                    std::array<char, 8> escape{};
                    std::snprintf(escape.data(), escape.size(), "\\u%04x", b);
                    out += escape.data();
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

void append_json_number(std::string& out, double value) {
    // JSON has no way to write infinity or NaN as a number.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    std::array<char, 32> buffer{};
    // Takes the fewest digits, from 15 up, that read back as the same double: 0.1 is done at 15,
    // while 0.1 + 0.2 needs 17 and gives 0.30000000000000004. Seventeen are enough for any double,
    // so the last try can stand without a fallback.
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buffer.data(), buffer.size(), "%.*g", digits, value);
        if (std::strtod(buffer.data(), nullptr) == value) break;
    }
    out += buffer.data();
}

// A row's "value" and "point" appear only if the row holds them, so a reader must treat both as
// optional; values are unformatted and angles in radians.
std::string properties_json(const EntityProperties& p) {
    std::string out = "{\"handle\":";
    append_json_text(out, handle_hex_text(p.handle));
    out += ",\"kind\":";
    append_json_text(out, p.kind);
    out += ",\"label\":";
    append_json_text(out, p.kind_label);
    out += ",\"unit\":";
    append_json_text(out, p.unit);
    out += ",\"properties\":[";
    for (std::size_t i = 0; i < p.rows.size(); ++i) {
        const PropertyRow& row = p.rows[i];
        if (i > 0) out.push_back(',');
        out += "{\"key\":";
        append_json_text(out, row.key);
        out += ",\"label\":";
        append_json_text(out, row.label);
        out += ",\"text\":";
        append_json_text(out, row.text);
        if (row.number) {
            out += ",\"value\":";
            append_json_number(out, *row.number);
        }
        if (row.point) {
            out += ",\"point\":[";
            append_json_number(out, row.point->x);
            out.push_back(',');
            append_json_number(out, row.point->y);
            out.push_back(',');
            append_json_number(out, row.point->z);
            out.push_back(']');
        }
        out.push_back('}');
    }
    out.push_back(']');
    // Both "within" and "inner" are written only when there is an inner entity. `within` can still
    // be an empty array then, as for an attribute of the top reference.
    if (!p.inner.empty()) {
        out += ",\"within\":[";
        for (std::size_t i = 0; i < p.within.size(); ++i) {
            if (i > 0) out.push_back(',');
            append_json_text(out, p.within[i]);
        }
        // Recursion writes the inner entity in the same shape; it ends there because
        // `entity_properties` gives the inner one no inner of its own.
        out += "],\"inner\":" + properties_json(p.inner.front());
    }
    out.push_back('}');
    return out;
}

// One line for each row, label and text separated by a tab. The inner entity follows under a
// heading line, its rows indented by two spaces.
std::string properties_text(const EntityProperties& p) {
    std::string out;
    const auto rows = [&out](const EntityProperties& of, std::string_view indent) {
        for (const PropertyRow& row : of.rows) {
            out += indent;
            // An attribute's label is its tag, which can be any word: the line says what it is and
            // keeps the tag beside its value.
            if (row.key == "attribute") {
                out += PROPERTY_ATTRIBUTE_LABEL;
                out.push_back('\t');
                out += row.label;
                out += " = ";
            } else {
                out += row.label;
                out.push_back('\t');
            }
            out += row.text;
            out.push_back('\n');
        }
    };
    rows(p, "");
    if (!p.inner.empty()) {
        out += "块内对象\t" + p.inner.front().kind_label + "\n";
        rows(p.inner.front(), "  ");
    }
    return out;
}

}  // namespace cad
