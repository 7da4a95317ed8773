#include "core/search/render_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/model/generated/aci_palette.h"
#include "core/model/mtext_format.h"
#include "core/model/text_wrap.h"
#include "core/platform/unicode.h"
#include "core/platform/utf8.h"
#include "core/shape/insert_transform.h"

namespace cad {

namespace {

constexpr double PI = 3.141592653589793;

std::uint32_t pack_rgb_alpha(std::uint32_t rgb, std::uint32_t alpha) {
    return (rgb & 0xFFFFFFu) | (alpha << 24);
}

std::uint32_t rgb_of(const EntityColor& color) {
    return static_cast<std::uint32_t>(color.value[0]) | (static_cast<std::uint32_t>(color.value[1]) << 8) |
           (static_cast<std::uint32_t>(color.value[2]) << 16);
}

// The palette colour of an index; white for 0.
std::uint32_t palette_rgb(std::uint8_t index) {
    return index == 0 ? 0xFFFFFFu : ACI_PALETTE[index];
}

// The item's fields by kind.
struct TextFields {
    const std::string* text = nullptr;
    const std::string* style = nullptr;
    Point3 base;
    double height = 0.0;
    double rotation = 0.0;
    double width_factor = 1.0;
    double oblique = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    std::uint16_t generation = 0;
    std::uint16_t horizontal = 0;
    std::uint16_t vertical = 0;
    bool multi_line = false;  // placed from the MTEXT insertion (world) with its attachment
    bool parse_as_mtext = false;
    std::uint8_t attachment = 1;
    double line_spacing = 1.0;
    double reference_width = 0.0;  // an MTEXT's: its lines are broken to it
    std::optional<Vector3> x_direction;
    const char* kind_name = "text";
    const std::string* tag = nullptr;
    Handle handle = 0;
};

void fill_text_common_fields(TextFields& f, const TextCommon& text) {
    f.text = &text.value;
    f.style = &text.style;
    f.base = text.insertion;
    f.height = text.height;
    f.rotation = text.rotation;
    f.width_factor = text.width_factor;
    f.oblique = text.oblique;
    f.normal = text.normal;
    f.generation = text.generation;
    f.horizontal = text.horizontal_alignment;
    f.vertical = text.vertical_alignment;
}

template <class AttributeRecord>
void fill_attribute_fields(TextFields& f, const AttributeRecord& a, const char* kind_name) {
    fill_text_common_fields(f, a.text);
    f.parse_as_mtext = a.is_multiline;
    f.kind_name = kind_name;
    f.tag = &a.tag;
    f.handle = a.common.handle;
}

// Fills `f`, as default-constructed, with the item's fields; false for an item without text.
bool fill_fields(TextFields& f, const CadTextSource& source) {
    if (source.is_block_attribute) {
        if (source.attribute == nullptr) return false;
        fill_attribute_fields(f, *source.attribute, "attrib");
        return true;
    }
    if (source.entity == nullptr) return false;
    const Entity& entity = *source.entity;
    switch (entity.kind()) {
        case EntityKind::Text: {
            const Text& text = std::get<Text>(entity);
            fill_text_common_fields(f, text.text);
            f.handle = text.common.handle;
            return true;
        }
        case EntityKind::MText: {
            const MText& m = std::get<MText>(entity);
            f.text = &m.contents;
            f.style = &m.style;
            f.base = m.insertion;
            f.height = m.height;
            f.rotation = m.rotation;
            f.normal = m.normal;
            // The style's width factor, as the scene draws the lines with.
            f.width_factor = 0.0;
            f.reference_width = m.reference_width;
            f.multi_line = true;
            f.parse_as_mtext = true;
            f.attachment = m.attachment;
            // The factor the scene draws the lines with, so that a drawn note is found.
            f.line_spacing = mtext_line_spacing(m.line_spacing_factor);
            f.kind_name = "mtext";
            f.handle = m.common.handle;
            return true;
        }
        case EntityKind::AttributeDefinition:
            fill_attribute_fields(f, std::get<AttributeDefinition>(entity), "attdef");
            return true;
        case EntityKind::Attribute:
            fill_attribute_fields(f, std::get<Attribute>(entity), "attrib");
            return true;
        default:
            return false;
    }
}

const char* attachment_name(std::uint8_t attachment) {
    switch (attachment) {
        case 1:
            return "top_left";
        case 2:
            return "top_center";
        case 3:
            return "top_right";
        case 4:
            return "middle_left";
        case 5:
            return "middle_center";
        case 6:
            return "middle_right";
        case 7:
            return "bottom_left";
        case 8:
            return "bottom_center";
        default:
            return attachment > 8 ? "bottom_right" : "top_left";
    }
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Offsets of the text block, in columns of the x axis and rows of the y axis.
Point2 alignment_offset(std::string_view name, double w, double h) {
    if (name == "baseline_left") return {0.0, -0.25};
    Point2 offset;
    if (ends_with(name, "center")) offset.x = -w / 2.0;
    if (ends_with(name, "right")) offset.x = -w;
    if (name.starts_with("top")) offset.y = -h;
    if (name.starts_with("middle")) offset.y = -h / 2.0;
    return offset;
}

bool finite(double v) {
    return std::isfinite(v);
}

bool ascii_white(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// What one look at the bytes of a TEXT value tells. A value of ASCII characters without the
// control-code bytes '%' and backslash displays as it stands (no sequence needs replacing), is blank
// when it is all ASCII white space, and without a line feed is one line of as many characters as
// bytes (a final carriage return aside).
enum class AsciiText : std::uint8_t { Other, Blank, OneLine, Lines };

AsciiText scan_ascii_text(std::string_view text) {
    // Blank up to its first other byte, which mostly is the first: then all ASCII.
    std::size_t first = 0;
    while (first < text.size() && ascii_white(text[first]))
        ++first;
    if (first == text.size()) return AsciiText::Blank;
    // Eight bytes at a time; the last word is filled up with letters.
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    constexpr std::uint64_t HIGHS = 0x8080808080808080u;
    const auto holds = [](std::uint64_t word, unsigned char byte) {
        const std::uint64_t x = word ^ (ONES * byte);
        return ((x - ONES) & ~x & HIGHS) != 0;  // some byte of x is zero
    };
    bool feeds = false;
    for (std::size_t pos = 0; pos < text.size(); pos += 8) {
        std::uint64_t word = ONES * 'A';
        std::memcpy(&word, text.data() + pos, std::min<std::size_t>(8, text.size() - pos));
        if ((word & HIGHS) != 0 || holds(word, '%') || holds(word, '\\')) return AsciiText::Other;
        feeds = feeds || holds(word, '\n');
    }
    return feeds ? AsciiText::Lines : AsciiText::OneLine;
}

}  // namespace

std::uint64_t minsert_cell_count(const Insert& insert) {
    return insert_is_minsert(insert) ? std::uint64_t{insert.row_count} * insert.column_count : 1;
}

Vector3 minsert_cell_offset(const Insert& insert, std::uint64_t cell) {
    if (!insert_is_minsert(insert)) return Vector3{0.0, 0.0, 0.0};
    const auto row = static_cast<std::uint32_t>(cell / insert.column_count);
    const auto column = static_cast<std::uint32_t>(cell % insert.column_count);
    return Vector3{column * insert.column_spacing, row * insert.row_spacing, 0.0};
}

std::vector<Vector3> minsert_offsets(const Insert& insert) {
    const std::uint64_t cells = minsert_cell_count(insert);
    std::vector<Vector3> offsets;
    offsets.reserve(static_cast<std::size_t>(cells));
    for (std::uint64_t cell = 0; cell < cells; ++cell)
        offsets.push_back(minsert_cell_offset(insert, cell));
    return offsets;
}

Point3 block_base_point(const Document& document, std::string_view block_name) {
    const BlockRecord* record = document.block_records.find(block_name);
    return record == nullptr ? Point3{} : block_record_base_point(document, *record);
}

Point3 block_record_base_point(const Document& document, const BlockRecord& record) {
    const Entity* entity = entity_by_handle(document, record.block_entity_handle);
    if (entity == nullptr || entity->kind() != EntityKind::Block) return Point3{};
    return std::get<Block>(*entity).base_point;
}

Matrix4 block_reference_transform(const Document& document, const Insert& insert, const Vector3& offset) {
    return block_reference_transform_from(insert, block_base_point(document, insert.block_name), offset);
}

Matrix4 matrix4_times_translation(const Matrix4& m, const Vector3& v) {
    // Every entry times 0 is a zero when it is finite and NaN otherwise; two entries at a time.
    using Pair = double __attribute__((vector_size(16)));
    Pair probe = {0.0, 0.0};
    for (std::size_t i = 0; i < 16; i += 2) {
        Pair entries;
        std::memcpy(&entries, &m.values[i], sizeof entries);
        probe += entries * 0.0;
    }
    if (!(probe[0] == 0.0 && probe[1] == 0.0)) return matrix4_multiply(m, matrix4_translation(v));
    // The product sums each entry over k from +0.0. With finite entries, a term by 0 is a zero and
    // one by 1 the entry itself, so the first three columns are m's with a zero made +0.0; the last
    // one is summed as the product sums it.
    Matrix4 out;
    for (std::size_t i = 0; i < 4; ++i) {
        out(i, 0) = m(i, 0) + 0.0;
        out(i, 1) = m(i, 1) + 0.0;
        out(i, 2) = m(i, 2) + 0.0;
        out(i, 3) = 0.0 + m(i, 0) * v.x + m(i, 1) * v.y + m(i, 2) * v.z + m(i, 3);
    }
    return out;
}

Matrix4 block_reference_transform_from(const Insert& insert, const Point3& base, const Vector3& offset) {
    const Matrix4 m =
        matrix4_times_translation(insert_transform_matrix(insert), Vector3{-base.x, -base.y, -base.z});
    const bool zero = offset.x == 0.0 && offset.y == 0.0 && offset.z == 0.0;
    if (zero) return m;
    return matrix4_times_translation(m, offset);
}

void transform_points_in_place(std::vector<Point3>& points, const Matrix4& m) {
    for (Point3& p : points) {
        if (finite(p.x) && finite(p.y) && finite(p.z)) p = matrix4_transform_point(m, p);
    }
}

std::string effective_layer_name(const EntityCommon& common, const InheritedAttributes& inherited) {
    return std::string(effective_layer_view(common, inherited));
}

const LayerRecord* find_layer(const Document& document, std::string_view name) {
    return document.layers.find(name);
}

template <class Record>
void CadNameLookups::Remembered<Record>::add(std::string_view name, const Record* record) {
    names[next].assign(name);
    records[next] = record;
    count = std::max(count, next + 1);
    next = (next + 1) % REMEMBERED;
}

const TextStyleRecord* CadNameLookups::new_text_style(std::string_view name) {
    const TextStyleRecord* style = document_.text_styles.find(platform::to_upper(name));
    styles_.add(name, style);
    return style;
}

const LayerRecord* CadNameLookups::new_layer(std::string_view name) {
    const LayerRecord* layer = find_layer(document_, name);
    layers_.add(name, layer);
    return layer;
}

const BlockRecord* CadNameLookups::new_block(std::string_view name) {
    const BlockRecord* block = document_.block_records.find(name);
    blocks_.add(name, block);
    return block;
}

std::uint32_t entity_display_color(const Document& document, const EntityCommon& common,
                                   const InheritedAttributes& inherited) {
    return entity_display_color_on(find_layer(document, effective_layer_view(common, inherited)), common,
                                   inherited);
}

std::uint32_t entity_display_color_on(const LayerRecord* layer, const EntityCommon& common,
                                      const InheritedAttributes& inherited) {
    std::uint32_t rgb = 0xFFFFFFu;
    switch (common.color.kind) {
        case EntityColorKind::ByBlock:
            rgb = inherited.color & 0xFFFFFFu;
            break;
        case EntityColorKind::Index:
            rgb = palette_rgb(common.color.value[0]);
            break;
        case EntityColorKind::Rgb:
            rgb = rgb_of(common.color);
            break;
        default:
            if (layer == nullptr) return pack_rgb_alpha(0xFFFFFFu, 255u - common.transparency);
            if (layer->color.kind == EntityColorKind::Rgb) {
                rgb = rgb_of(layer->color);
            } else if (layer->color.kind == EntityColorKind::Index) {
                rgb = palette_rgb(layer->color.value[0]);
            }
            break;
    }
    std::uint32_t alpha = 255;
    if (common.transparency != 0) {
        alpha = 255u - common.transparency;
    } else if (layer != nullptr) {
        alpha = 255u - layer->transparency;
    }
    return pack_rgb_alpha(rgb, alpha);
}

bool entity_is_visible(const Document& document, const EntityCommon& common,
                       const InheritedAttributes& inherited, bool force) {
    if (!force && common.invisible) return false;
    return layer_is_shown(document, effective_layer_view(common, inherited));
}

bool layer_is_shown(const Document& document, std::string_view name) {
    return layer_record_is_shown(find_layer(document, name));
}

bool layer_record_is_shown(const LayerRecord* layer) {
    if (layer == nullptr) return true;
    if (layer->is_off) return false;
    return !layer->is_frozen;
}

std::string invalid_text_placement_message(Handle handle) {
    return "Invalid CAD text placement at handle " + std::to_string(handle);
}

TextLines text_lines(std::string_view text) {
    TextLines lines;
    std::size_t start = 0;
    auto count_line = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t characters = 0;
        for (std::size_t pos = 0; pos < line.size();) {
            platform::utf8_next(line, pos);
            ++characters;
        }
        lines.widest = std::max(lines.widest, characters);
        ++lines.count;
    };
    while (start <= text.size()) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            // A final line feed starts no empty last line; an empty text is one empty line.
            if (start < text.size() || lines.count == 0) count_line(text.substr(start));
            break;
        }
        count_line(text.substr(start, feed - start));
        start = feed + 1;
    }
    return lines;
}

PlacementOutcome place_cad_text(const CadTextSource& source, const Document& document,
                                std::size_t text_byte_limit) {
    CadNameLookups names(document);
    PlacedCadText placed;
    std::string error;
    switch (place_cad_text_into(placed, error, source, names, text_byte_limit)) {
        case PlacementStatus::Placed:
            return placed;
        case PlacementStatus::Nothing:
            return std::monostate{};
        case PlacementStatus::Failed:
            break;
    }
    return error;
}

namespace {

// The placement of `place_cad_text_into` into either form: the search's keeps the text, names, origin
// and box, and the drawing form the axes, alignment and the rest besides, worked out alike.
template <class Placed>
PlacementStatus place_text_into(Placed& placed, std::string& error, const CadTextSource& source,
                                CadNameLookups& names, std::size_t text_byte_limit) {
    constexpr bool drawn = std::is_same_v<Placed, PlacedCadText>;
    // 1. Fields by kind.
    TextFields f;
    if (!fill_fields(f, source)) return PlacementStatus::Nothing;
    // 2. Size cap before parsing.
    if (f.text->size() > text_byte_limit) {
        error = CAD_TEXT_LIMIT_TEXT;
        return PlacementStatus::Failed;
    }
    // 3. Parse.
    if constexpr (drawn) placed.parsed_as_mtext = f.parse_as_mtext;
    const AsciiText ascii = f.parse_as_mtext ? AsciiText::Other : scan_ascii_text(*f.text);
    if (ascii == AsciiText::Blank) return PlacementStatus::Nothing;
    if (ascii != AsciiText::Other) {
        // Plain ASCII: the text as it stands, which no blank test need look at again.
        placed.display_text = *f.text;
    } else if (f.parse_as_mtext) {
        placed.display_text = join_text_fragments(parse_mtext_runs(*f.text, true));
    } else if (f.text->find_first_of("%\\") == std::string::npos) {
        // No control code: one paragraph of one run, the text as it stands with invalid sequences
        // replaced, made without the paragraph list.
        placed.display_text = platform::utf8_sanitize(*f.text);
    } else {
        placed.display_text = join_text_fragments(parse_text_control_codes(*f.text));
    }
    // 4. Blank texts place nothing.
    if (ascii == AsciiText::Other && platform::trim_white_space(placed.display_text).empty())
        return PlacementStatus::Nothing;
    // 5. Style.
    const TextStyleRecord* style = names.text_style(*f.style);
    // 6. Width factor and oblique angle.
    double width_factor = f.width_factor;
    if (width_factor == 0.0) width_factor = style != nullptr ? style->width_factor : 1.0;
    // An MTEXT drawn without a usable width factor is drawn at 1, as the scene draws it.
    if (f.multi_line && !(std::fabs(width_factor) > 1e-9 && finite(width_factor))) width_factor = 1.0;
    double oblique = f.oblique;
    if (oblique == 0.0 && style != nullptr) oblique = style->oblique_angle;
    // 7. Generation flags.
    bool backwards = (f.generation & 2) != 0;
    bool upside_down = (f.generation & 4) != 0;
    if (style != nullptr) {
        backwards = backwards != style->is_backward;
        upside_down = upside_down != style->is_upside_down;
    }
    double rotation = f.rotation;
    if (upside_down) rotation += PI;
    if (backwards) width_factor = -width_factor;
    // 10. The frame of the normal.
    const Vector3 n = f.normal;
    Vector3 ax{1.0, 0.0, 0.0};
    Vector3 ay{0.0, 1.0, 0.0};
    if (!(std::fabs(n.x) < 1e-10 && std::fabs(n.y) < 1e-10 && std::fabs(n.z - 1.0) < 1e-10)) {
        if (std::fabs(n.x) < 1.0 / 64.0 && std::fabs(n.y) < 1.0 / 64.0) {
            ax = Vector3{n.z, 0.0, -n.x};
        } else {
            ax = Vector3{-n.y, n.x, 0.0};
        }
        ax = ax / std::max(vector3_length(ax), 1e-12);
        ay = vector3_cross(n, ax);
    }
    // 8.-9. Base point and origin.
    Point3 base = f.base;
    if (!f.multi_line) {
        const Vector3 world = f.base.x * ax + f.base.y * ay + f.base.z * n;
        base = point3_from_vector(world);
    }
    placed.origin = matrix4_transform_point(source.transform, base);
    // 11. Direction; the cosine of a zero angle is 1 and its sine the angle itself.
    const bool turned = rotation != 0.0;
    const double c = turned ? std::cos(rotation) : 1.0;
    const double s = turned ? std::sin(rotation) : rotation;
    Vector3 d = c * ax + s * ay;
    Vector3 u = c * ay - s * ax;
    if (f.multi_line && f.x_direction && !upside_down) {
        const double length = vector3_length(*f.x_direction);
        if (std::isfinite(length) && length > 1e-12) {
            d = *f.x_direction / length;
            u = vector3_cross(n, d);
        }
    }
    // 12. Axes; the tangent of a zero angle is the angle itself.
    const double slant = oblique != 0.0 ? std::tan(oblique) : oblique;
    const Vector3 x_axis = matrix4_transform_vector(source.transform, d * (f.height * width_factor));
    const Vector3 y_axis = matrix4_transform_vector(source.transform, (u + slant * d) * f.height);
    const Point2 axis_x{x_axis.x, x_axis.y};
    const Point2 axis_y{y_axis.x, y_axis.y};
    // 13. Alignment and line spacing.
    const char* const alignment = f.multi_line ? attachment_name(f.attachment) : "baseline_left";
    const double line_spacing = f.multi_line ? f.line_spacing : 1.0;
    // 14. Lines.
    // An MTEXT's lines are those the scene draws: its paragraphs broken to its reference width, as
    // wide as the viewer's face makes them. Other texts estimate 1.25 heights per character.
    TextLines lines;
    double w = 0.0;
    if (f.multi_line) {
        std::vector<TextLine> broken;
        wrap_text_lines(placed.display_text,
                        text_wrap_limit(f.reference_width, f.height, std::fabs(width_factor)), broken);
        lines.count = broken.size();
        for (const TextLine& line : broken)
            w = std::max(w, line.width);
    } else {
        if (ascii == AsciiText::OneLine) {
            lines.count = 1;
            lines.widest = placed.display_text.size() - (placed.display_text.back() == '\r' ? 1 : 0);
        } else {
            lines = text_lines(placed.display_text);
        }
        w = 1.25 * static_cast<double>(lines.widest);
    }
    const double h = 1.5 + static_cast<double>(lines.count - 1) * 1.6666666666666667 * line_spacing;
    // 15. Corners.
    const Point2 offset = f.multi_line ? alignment_offset(alignment, w, h) : Point2{0.0, -0.25};
    const double ox = placed.origin.x;
    const double oy = placed.origin.y;
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    for (const double cx : {offset.x, offset.x + w}) {
        for (const double cy : {offset.y, offset.y + h}) {
            const double px = ox + cx * axis_x.x + cy * axis_y.x;
            const double py = oy + cx * axis_x.y + cy * axis_y.y;
            min_x = std::min(min_x, px);
            min_y = std::min(min_y, py);
            max_x = std::max(max_x, px);
            max_y = std::max(max_y, py);
            if (!finite(px) || !finite(py)) min_x = std::numeric_limits<double>::quiet_NaN();
        }
    }
    placed.bounds_min = Point2{min_x, min_y};
    placed.bounds_max = Point2{max_x, max_y};
    // 16. Validity.
    const bool valid = f.height > 0.0 && line_spacing > 0.0 && finite(placed.origin.x) &&
                       finite(placed.origin.y) && finite(placed.origin.z) && finite(x_axis.x) &&
                       finite(x_axis.y) && finite(y_axis.x) && finite(y_axis.y) && finite(f.height) &&
                       finite(rotation) && finite(width_factor) && finite(line_spacing) && finite(min_x) &&
                       finite(min_y) && finite(max_x) && finite(max_y);
    if (!valid) {
        error = invalid_text_placement_message(f.handle);
        return PlacementStatus::Failed;
    }
    // 17. The rest.
    if (f.tag != nullptr) placed.tag = *f.tag;
    if (source.block_name != nullptr) placed.block_name = *source.block_name;
    placed.kind_name = f.kind_name;
    placed.handle = f.handle;
    placed.root_handle = source.root_handle;
    if constexpr (drawn) {
        placed.x_axis = axis_x;
        placed.y_axis = axis_y;
        placed.alignment = alignment;
        placed.line_spacing = line_spacing;
        placed.height = f.height;
        placed.rotation = rotation;
        placed.width_factor = width_factor;
        if (style != nullptr) placed.font_name = style->font_file;
        placed.color = source.color;
        placed.horizontal_alignment = f.horizontal;
        placed.vertical_alignment = f.vertical;
    }
    return PlacementStatus::Placed;
}

}  // namespace

PlacementStatus place_cad_text_into(PlacedCadText& placed, std::string& error, const CadTextSource& source,
                                    CadNameLookups& names, std::size_t text_byte_limit) {
    return place_text_into(placed, error, source, names, text_byte_limit);
}

PlacementStatus place_cad_text_into(SearchPlacedText& placed, std::string& error, const CadTextSource& source,
                                    CadNameLookups& names, std::size_t text_byte_limit) {
    return place_text_into(placed, error, source, names, text_byte_limit);
}

const Entity* stored_entity(const Document& document, std::size_t index) {
    const EntityNode& node = document.entities[index];
    if (!node) return nullptr;
    const Entity& entity = *node;
    if (entity.kind() == EntityKind::Block || entity.kind() == EntityKind::BlockEnd) return nullptr;
    return &entity;
}

}  // namespace cad
