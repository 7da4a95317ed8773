// Point-cloud definitions, their reactors and colour maps; section and detail view styles, the
// section manager and section settings.

#include <array>
#include <string_view>

#include "core/dxf/objects/auxiliary_reader.h"

namespace cad {

namespace {

constexpr std::string_view POINTCLOUD_DEF = "AcDbPointCloudDef";
constexpr std::string_view POINTCLOUD_DEF_EX = "AcDbPointCloudDefEx";
constexpr std::string_view POINTCLOUD_REACTOR = "AcDbPointCloudDefReactor";
constexpr std::string_view POINTCLOUD_REACTOR_EX = "AcDbPointCloudDefReactorEx";
constexpr std::string_view COLOR_MAP = "AcDbPointCloudColorMap";
constexpr std::string_view MODEL_DOC_VIEW_STYLE = "AcDbModelDocViewStyle";
constexpr std::string_view DETAIL_VIEW_STYLE = "AcDbDetailViewStyle";
constexpr std::string_view SECTION_VIEW_STYLE = "AcDbSectionViewStyle";
constexpr std::string_view SECTION_MANAGER = "AcDbSectionManager";
constexpr std::string_view SECTION_SETTINGS = "AcDbSectionSettings";

// These two texts are markers that stand among ordinary texts of codes 1 and 2. They are filtered
// out while reading so that they do not end up in a field.
constexpr std::string_view TYPE_SETTINGS_MARKER = "SectionTypeSettings";
constexpr std::string_view GEOMETRY_SETTINGS_MARKER = "SectionGeometrySettings";
// Far below the general cap: a file that states 9 type settings has only the first four read.
constexpr std::int32_t TYPE_SETTING_CAP = 4;

using Mc = ModelDocViewStyleCommon;
constexpr std::array<DxfField<Mc>, 5> MODEL_DOC_ROWS{{
    aux_row(70, &Mc::short70_1),
    aux_row(3, &Mc::text3_1),
    aux_row(290, &Mc::bool290_1),
    aux_row(300, &Mc::text300_1),
    aux_row(90, &Mc::int90_1),
}};

using Pd = PointCloudDefData;
// These rows carry no marker of their own, so the plain and the extended definition can share
// them, each passing its own.
constexpr std::array<DxfField<Pd>, 3> POINTCLOUD_DEF_ROWS{{
    aux_row(90, &Pd::version),
    aux_row(1, &Pd::text1_1),
    aux_row(280, &Pd::bool280_1),
}};

// The common part has its own marker, so its codes 70, 290, 300 and 90 are queued apart from those
// of the concrete style.
ModelDocViewStyleCommon read_model_doc_common(AuxiliaryValues& v) {
    return aux_read_rows<ModelDocViewStyleCommon>(v, MODEL_DOC_VIEW_STYLE, MODEL_DOC_ROWS);
}

// Within each code the numbered fields of a view style follow the file order of its values, so
// each code's fields are taken in turn.
template <std::size_t N>
void take_all_of(AuxiliaryValues& v, std::string_view m, std::array<std::int32_t, N>& out) {
    // The array's size alone decides how many code 90 values are consumed; enlarging it would
    // shift every later code 90 take under the same marker.
    for (auto& x : out)
        x = v.i32(m, 90);
}

// The fields a detail and a section view style both begin with, under the style's marker `m`.
template <class Style>
void read_view_style_head(AuxiliaryValues& v, std::string_view m, Style& r) {
    // Afterwards the style's own queues are consumed as far as the fixed arrays reach. What a
    // concrete reader takes next from codes 90, 340, 62, 40 or 300 is whatever follows those
    // values.
    r.common = read_model_doc_common(v);
    take_all_of(v, m, r.int90);
    for (auto& h : r.handle340)
        h = v.handle(m, 340);
    for (auto& c : r.colour62)
        c = v.colour(m, 62);
    for (auto& x : r.real40)
        x = v.f64(m, 40);
    for (auto& t : r.text300)
        t = v.text(m, 300);
}

DetailViewStyle read_detail_view_style(AuxiliaryValues& v) {
    const std::string_view m = DETAIL_VIEW_STYLE;
    DetailViewStyle r;
    read_view_style_head(v, m, r);
    for (auto& b : r.byte280)
        b = v.byte(m, 280);
    r.short70_1 = v.i16(m, 70);
    return r;
}

SectionViewStyle read_section_view_style(AuxiliaryValues& v) {
    const std::string_view m = SECTION_VIEW_STYLE;
    SectionViewStyle r;
    // The head has to come first: it uses up the fixed code 90 and code 40 values, which leaves
    // the list's count and then its reals at the front of those queues.
    read_view_style_head(v, m, r);
    // Row 35: the count follows int90_8 among the code-90 values, its doubles real40_10.
    v.read_into(r.real_list, v.count(m, 90), [&] { return v.f64(m, 40); });
    r.short70_1 = v.i16(m, 70);
    // The flag of the common part is queued under another marker, so these are the first two code
    // 290 values of the section style itself.
    r.bool290_1 = v.flag(m, 290);
    r.bool290_2 = v.flag(m, 290);
    return r;
}

SectionManager read_section_manager(AuxiliaryValues& v) {
    SectionManager r;
    r.bool70_1 = v.flag(SECTION_MANAGER, 70);
    v.read_into(r.sections, v.count(SECTION_MANAGER, 90), [&] { return v.handle(SECTION_MANAGER, 330); });
    return r;
}

// The next code-1 or code-2 text that is not `marker`; empty when the queue runs out.
std::string text_skipping(AuxiliaryValues& v, std::int32_t code, std::string_view marker) {
    // Ends because each take removes a value. For a queue holding the marker, A and B, it returns
    // A and leaves B for the next call.
    for (;;) {
        const auto text = v.take(SECTION_SETTINGS, code);
        if (!text) return {};
        if (*text != marker) return std::string(*text);
    }
}

SectionGeometrySetting read_geometry_setting(AuxiliaryValues& v) {
    const std::string_view m = SECTION_SETTINGS;
    SectionGeometrySetting g;
    // Codes 90, 91 and 92 are also used by the enclosing levels, so this must run only after those
    // have taken their own values.
    g.int90 = v.i32(m, 90);
    g.int91 = v.i32(m, 91);
    g.int92 = v.i32(m, 92);
    g.colour62 = v.colour(m, 62);
    g.text8 = v.text(m, 8);
    g.text6 = v.text(m, 6);
    g.real40 = v.f64(m, 40);
    g.text1 = v.text(m, 1);
    g.int370 = v.i32(m, 370);
    g.short70 = v.i16(m, 70);
    g.short71 = v.i16(m, 71);
    g.short72 = v.i16(m, 72);
    // Code 2 also carries the geometry settings marker, which is passed over to reach the
    // setting's own text.
    g.text2 = text_skipping(v, 2, GEOMETRY_SETTINGS_MARKER);
    g.real41 = v.f64(m, 41);
    g.real42 = v.f64(m, 42);
    g.real43 = v.f64(m, 43);
    return g;
}

SectionSettings read_section_settings(AuxiliaryValues& v) {
    const std::string_view m = SECTION_SETTINGS;
    SectionSettings r;
    // Code 90 serves three levels. With one type setting holding one geometry setting, the first
    // value goes here, the second to the type setting and the third to the geometry setting.
    r.int90_1 = v.i32(m, 90);
    // The number of type settings is the first code 91 value; the settings then take their own
    // numbers from the same queue.
    v.read_into(r.type_settings, v.count(m, 91, TYPE_SETTING_CAP), [&] {
        SectionTypeSetting t;
        t.int90 = v.i32(m, 90);
        t.int91 = v.i32(m, 91);
        // The source count comes off the code 92 queue before the geometry settings read theirs
        // from it. The handles of all type settings follow one another under code 330, so this
        // count also decides where the next setting's sources begin.
        v.read_into(t.sources, v.count(m, 92), [&] { return v.handle(m, 330); });
        t.handle331 = v.handle(m, 331);
        t.text1 = text_skipping(v, 1, TYPE_SETTINGS_MARKER);
        v.read_into(t.geometry_settings, v.count(m, 93), [&] { return read_geometry_setting(v); });
        return t;
    });
    return r;
}

}  // namespace

PointCloudDefData dxf_read_pointcloud_def(AuxiliaryValues& v, std::string_view marker) {
    PointCloudDefData r;
    aux_take_rows(v, marker, r, POINTCLOUD_DEF_ROWS);
    // The row builder accepts no 64-bit member, so this value is taken by hand.
    r.long160_1 = v.i64(marker, 160);
    r.point10_1 = v.point3(marker, 10);
    r.point11_1 = v.point3(marker, 11);
    return r;
}

// The outer count and the text count of each scheme come from the same code 90 queue, outer first.
// For the values 2, 3, 1 there are two schemes, with three texts and one text.
std::vector<ColorMapScheme> dxf_read_pointcloud_colormap(AuxiliaryValues& v) {
    const std::string_view m = COLOR_MAP;
    std::vector<ColorMapScheme> schemes;
    v.read_into(schemes, v.count(m, 90), [&] {
        ColorMapScheme scheme;
        scheme.short70 = v.i16(m, 70);
        v.read_into(scheme.texts, v.count(m, 90), [&] { return v.text(m, 1); });
        return scheme;
    });
    return schemes;
}

std::optional<AuxiliaryData> dxf_read_pointcloud_section_kind(AuxiliaryValues& v, std::size_t kind) {
    switch (kind) {
        case aux_kind<PointCloudDef>():
            return PointCloudDef{dxf_read_pointcloud_def(v, POINTCLOUD_DEF)};
        case aux_kind<PointCloudDefEx>():
            return PointCloudDefEx{dxf_read_pointcloud_def(v, POINTCLOUD_DEF_EX)};
        case aux_kind<PointCloudDefReactor>():
            return PointCloudDefReactor{v.i32(POINTCLOUD_REACTOR, 90)};
        case aux_kind<PointCloudDefReactorEx>():
            return PointCloudDefReactorEx{v.i32(POINTCLOUD_REACTOR_EX, 90)};
        case aux_kind<PointCloudColorMap>(): {
            PointCloudColorMap r;
            r.short70_1 = v.i16(COLOR_MAP, 70);
            // The object's number and its three texts must be taken before the schemes, which draw
            // on codes 70 and 1 too.
            r.text1_1 = v.text(COLOR_MAP, 1);
            r.text1_2 = v.text(COLOR_MAP, 1);
            r.text1_3 = v.text(COLOR_MAP, 1);
            // The second call continues where the first stopped in the shared queues, so the order
            // of the two calls decides which list receives which schemes.
            r.schemes_a = dxf_read_pointcloud_colormap(v);
            r.schemes_b = dxf_read_pointcloud_colormap(v);
            return r;
        }
        case aux_kind<DetailViewStyle>():
            return read_detail_view_style(v);
        case aux_kind<SectionViewStyle>():
            return read_section_view_style(v);
        case aux_kind<SectionManager>():
            return read_section_manager(v);
        case aux_kind<SectionSettings>():
            return read_section_settings(v);
        default:
            // Nothing has been taken on this path, so the caller can offer the same values to the
            // next family.
            return std::nullopt;
    }
}

}  // namespace cad
