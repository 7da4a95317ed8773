// View representations: the view-representation object with its components, groups and extra
// block, and its short companions. All lists of a view representation share the code-90 values
// in file order: the header takes the first twelve, then the component count, then each
// component's values, and so on.

#include <array>
#include <string_view>

#include "core/dxf/objects/auxiliary_reader.h"

namespace cad {

namespace {

// Builds view representation records from the values collected for one object.
// dxf_read_view_rep_kind selects the reader by kind index; the large ViewRep goes through
// read_view_rep, which calls read_component and read_group for its lists, and read_component in
// turn calls read_geometry. These functions pass along one AuxiliaryValues and draw on the same
// queues, so none of them can be reordered or given an extra take without shifting what the later
// ones receive. The short companion types use row tables or a few direct takes.
constexpr std::string_view VIEW_REP = "AcDbViewRep";
constexpr std::string_view MODEL_SPACE_SOURCE = "AcDbViewRepModelSpaceSource";
constexpr std::string_view VIEW_SEL_SET = "AcDbViewRepModelSpaceViewSelSet";
constexpr std::string_view ORIENTATION = "AcDbViewRepOrientation";
constexpr std::string_view STANDARD = "AcDbViewRepStandard";
constexpr std::string_view SOURCE_MANAGER = "AcDbViewRepSourceMgr";
constexpr std::string_view SECTION_DEFINITION = "AcDbViewRepSectionDefinition";

// Upper limit for the handle count stored in a group. read_group takes one handle more than the
// count, so a group holds at most 10001.
constexpr std::int32_t GROUP_HANDLE_CAP = 10000;

using Sm = ViewRepSourceManager;
// The codes are all different, so no two rows compete for the same value.
constexpr std::array<DxfField<Sm>, 3> SOURCE_MANAGER_ROWS{{
    aux_row(290, &Sm::bool290_1),
    aux_row(350, &Sm::handle350_1),
    aux_row(90, &Sm::int90_1),
}};

using Sd = ViewRepSectionDefinition;
// The three code-90 rows fill int90_1, int90_2 and int90_3 in that order; the real between them
// has its own code.
constexpr std::array<DxfField<Sd>, 4> SECTION_DEFINITION_ROWS{{
    aux_row(90, &Sd::int90_1),
    aux_row(40, &Sd::real40_1),
    aux_row(90, &Sd::int90_2),
    aux_row(90, &Sd::int90_3),
}};

using Or = ViewRepOrientation;
// The first code-10 point goes to point10_1 and the second to point10_2, so these two rows must
// not be swapped.
constexpr std::array<DxfField<Or>, 3> ORIENTATION_ROWS{{
    aux_row(10, &Or::point10_1),
    aux_row(10, &Or::point10_2),
    aux_row(210, &Or::point210_1),
}};

ViewRepRealList read_real_list(AuxiliaryValues& v) {
    ViewRepRealList list;
    // The count is held in a local because two more code-90 values follow it before the reals are
    // read. Taking it inside the read_into call would pick up the third value instead: with 90
    // values 4, 7, 9 the list has 4 reals, int90_a 7 and int90_b 9.
    const std::size_t count = v.count(VIEW_REP, 90);
    list.int90_a = v.i32(VIEW_REP, 90);
    list.int90_b = v.i32(VIEW_REP, 90);
    v.read_into(list.values, count, [&] { return v.f64(VIEW_REP, 40); });
    return list;
}

// The first code-90 value selects the layout, and each layout takes a different number of further
// values. A wrong choice here would misalign the rest of the component and what follows it.
ViewRepGeometry read_geometry(AuxiliaryValues& v) {
    const std::string_view m = VIEW_REP;
    const std::int32_t kind = v.i32(m, 90);
    switch (kind) {
        case 11: {
            ViewRepFrameGeometry g;
            for (auto& p : g.points)
                p = v.point3(m, 10);
            for (auto& x : g.reals)
                x = v.f64(m, 40);
            return g;
        }
        case 19:
        // Two kinds share this layout, so the number is stored to keep them apart.
        case 23: {
            ViewRepSegmentGeometry g;
            g.kind = kind;
            for (auto& p : g.points)
                p = v.point3(m, 10);
            return g;
        }
        case 42: {
            // This layout uses ten further code-90 values: one for int90_1, then a count and two
            // integers for each of the three lists.
            ViewRepCurveGeometry g;
            g.bool70_1 = v.flag(m, 70);
            g.bool70_2 = v.flag(m, 70);
            g.int90_1 = v.i32(m, 90);
            g.real40_1 = v.f64(m, 40);
            g.list_a = read_real_list(v);
            g.list_b = read_real_list(v);
            // As in read_real_list, the count comes before the two integers and must be saved
            // first; this list holds points from code 10 instead of reals.
            const std::size_t count = v.count(m, 90);
            g.list_c.int90_a = v.i32(m, 90);
            g.list_c.int90_b = v.i32(m, 90);
            v.read_into(g.list_c.points, count, [&] { return v.point3(m, 10); });
            return g;
        }
        default:
            // Other kinds take no further values. The number is kept in the result so that it is
            // not lost.
            return ViewRepNoGeometry{kind};
    }
}

// Apart from what the geometry uses, a component takes five code-90 values: two integers, the link
// count, int90_c and the geometry kind. The 290 values go first to the links, then to bool290_a,
// and to bool290_b after the geometry.
ViewRepComponent read_component(AuxiliaryValues& v) {
    const std::string_view m = VIEW_REP;
    ViewRepComponent c;
    c.int90_a = v.i32(m, 90);
    c.int90_b = v.i32(m, 90);
    v.read_into(c.links, v.count(m, 90), [&] {
        ViewRepLink link;
        link.handle = v.handle(m, 330);
        link.flag = v.flag(m, 290);
        return link;
    });
    c.int90_c = v.i32(m, 90);
    c.bool290_a = v.flag(m, 290);
    c.geometry = read_geometry(v);
    c.bool290_b = v.flag(m, 290);
    return c;
}

ViewRepGroup read_group(AuxiliaryValues& v) {
    const std::string_view m = VIEW_REP;
    ViewRepGroup g;
    g.text1 = v.text(m, 1);
    // A negative count becomes 0 and a large one is cut to the cap, before the addition below.
    const std::size_t count =
        static_cast<std::size_t>(std::clamp<std::int32_t>(v.i16(m, 70), 0, GROUP_HANDLE_CAP));
    // One handle more than the count is taken: a count of 3 reads four handles, and a count of 0
    // still reads one.
    v.read_into(g.handles, count + 1, [&] { return v.handle(m, 330); });
    return g;
}

// The steps follow file order and must stay so, since the lists in the middle use the same codes
// as the header and the tail. With one component of kind 11, the header uses twelve code-90
// values, the component count one and the component five, so the group count is the nineteenth.
// With kind 42 it would be the twenty-ninth.
ViewRep read_view_rep(AuxiliaryValues& v) {
    const std::string_view m = VIEW_REP;
    ViewRep r;
    // Step 1: rows 1 to 16.
    for (std::size_t i = 0; i < 5; ++i)
        r.int90[i] = v.i32(m, 90);
    r.text1_1 = v.text(m, 1);
    r.int90[5] = v.i32(m, 90);
    r.int90[6] = v.i32(m, 90);
    r.text1_2 = v.text(m, 1);
    r.long160[0] = v.i64(m, 160);
    r.bool290_1 = v.flag(m, 290);
    r.int90[7] = v.i32(m, 90);
    r.long160[1] = v.i64(m, 160);
    r.int90[8] = v.i32(m, 90);
    r.short70_1 = v.i16(m, 70);
    r.short70_2 = v.i16(m, 70);
    for (auto& b : r.bytes280)
        b = v.byte(m, 280);
    r.byte280_9 = v.byte(m, 280);
    // The matrix must be filled before the components, whose geometry also takes code-40 reals.
    for (auto& x : r.matrix)
        x = v.f64(m, 40);
    r.int90[9] = v.i32(m, 90);
    r.long160[2] = v.i64(m, 160);
    r.int90[10] = v.i32(m, 90);
    r.int90[11] = v.i32(m, 90);
    // Step 2: the components.
    v.read_into(r.components, v.count(m, 90), [&] { return read_component(v); });
    // Step 3: rows 18 to 27.
    r.handle330[0] = v.handle(m, 330);
    r.handle330[1] = v.handle(m, 330);
    r.handle340[0] = v.handle(m, 340);
    r.handle360[0] = v.handle(m, 360);
    r.handle360[1] = v.handle(m, 360);
    r.handle330[2] = v.handle(m, 330);
    r.handle330[3] = v.handle(m, 330);
    // This is the first code-10 value left after the points of the component geometry.
    r.point10_1 = v.point2(m, 10);
    r.real40_17 = v.f64(m, 40);
    r.handle340[1] = v.handle(m, 340);
    r.bool290_2 = v.flag(m, 290);
    r.short70_3 = v.i16(m, 70);
    r.handle330[4] = v.handle(m, 330);
    r.handle330[5] = v.handle(m, 330);
    // Step 4: the groups.
    v.read_into(r.groups, v.count(m, 90), [&] { return read_group(v); });
    // Step 5: the optional handle.
    if (v.i32(m, 90) != 0) r.optional_handle360 = v.handle(m, 360);
    // Step 6: rows 30 to 35.
    r.bool290_3 = v.flag(m, 290);
    // Taken after the groups because they draw on code 330 too; reading it earlier would move each
    // group handle by one.
    r.handle330[6] = v.handle(m, 330);
    r.int90[12] = v.i32(m, 90);
    r.int90[13] = v.i32(m, 90);
    r.long160[3] = v.i64(m, 160);
    r.int90[14] = v.i32(m, 90);
    r.int90[15] = v.i32(m, 90);
    r.long160[4] = v.i64(m, 160);
    // Step 7: the extra block.
    if (v.flag(m, 290)) {
        ViewRepExtra extra;
        extra.text1 = v.text(m, 1);
        extra.int90 = v.i32(m, 90);
        // The entry count has its own code, 91, so it does not disturb the code-90 sequence.
        v.read_into(extra.entries, v.count(m, 91), [&] {
            ViewRepExtraEntry entry;
            entry.byte281 = v.byte(m, 281);
            entry.byte280 = v.byte(m, 280);
            entry.handle332 = v.handle(m, 332);
            return entry;
        });
        r.extra = std::move(extra);
    }
    // Step 8.
    r.handle340[2] = v.handle(m, 340);
    return r;
}

// The eleven code-90 integers are one sequence, spread over four places in the function. The index
// ranges 0 to 5, 6 to 7, 8 and 9 to 10 must stay contiguous when a field is added.
ViewRepModelSpaceSource read_model_space_source(AuxiliaryValues& v) {
    const std::string_view m = MODEL_SPACE_SOURCE;
    ViewRepModelSpaceSource r;
    r.bool290_1 = v.flag(m, 290);
    for (std::size_t i = 0; i < 6; ++i)
        r.int90[i] = v.i32(m, 90);
    for (auto& x : r.matrix)
        x = v.f64(m, 40);
    r.int90[6] = v.i32(m, 90);
    r.int90[7] = v.i32(m, 90);
    r.handle5_1 = v.handle(m, 5);
    r.int90[8] = v.i32(m, 90);
    r.short70_1 = v.i16(m, 70);
    r.short70_2 = v.i16(m, 70);
    for (auto& b : r.bytes280)
        b = v.byte(m, 280);
    r.handle330_1 = v.handle(m, 330);
    r.handle330_2 = v.handle(m, 330);
    r.int90[9] = v.i32(m, 90);
    r.int90[10] = v.i32(m, 90);
    r.handle350_1 = v.handle(m, 350);
    return r;
}

}  // namespace

std::optional<AuxiliaryData> dxf_read_view_rep_kind(AuxiliaryValues& v, std::size_t kind) {
    switch (kind) {
        case aux_kind<ViewRep>():
            return read_view_rep(v);
        case aux_kind<ViewRepModelSpaceSource>():
            return read_model_space_source(v);
        case aux_kind<ViewRepModelSpaceViewSelSet>(): {
            ViewRepModelSpaceViewSelSet r;
            r.int90_1 = v.i32(VIEW_SEL_SET, 90);
            // The second code-90 value is the handle count, so int90_1 has to be taken before it.
            v.read_into(r.handles, v.count(VIEW_SEL_SET, 90), [&] { return v.handle(VIEW_SEL_SET, 330); });
            return r;
        }
        case aux_kind<ViewRepOrientation>():
            return aux_read_rows<ViewRepOrientation>(v, ORIENTATION, ORIENTATION_ROWS);
        case aux_kind<ViewRepStandard>(): {
            ViewRepStandard r;
            for (auto& x : r.int90)
                x = v.i32(STANDARD, 90);
            return r;
        }
        case aux_kind<ViewRepSourceManager>():
            return aux_read_rows<ViewRepSourceManager>(v, SOURCE_MANAGER, SOURCE_MANAGER_ROWS);
        case aux_kind<ViewRepSectionDefinition>():
            return aux_read_rows<ViewRepSectionDefinition>(v, SECTION_DEFINITION, SECTION_DEFINITION_ROWS);
        default:
            // No value is taken for a kind outside this group; the empty result tells the caller
            // so.
            return std::nullopt;
    }
}

}  // namespace cad
