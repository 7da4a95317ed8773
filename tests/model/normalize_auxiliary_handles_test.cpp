// The handle pass rewrites the references an auxiliary object's kind holds, one renumbered
// handle per shape: a single handle, a handle list, the handle of each entry, nested entries and
// an optional handle; values that are not handles stay.

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/normalize_handles.h"

namespace cad {
namespace {

// The builders take the handle as a parameter so that one function yields both the input, with
// 0x10, and the expected result, with 0x90. Whatever is not built from h is the same in both and
// so must survive the pass.
AuxiliaryData aux_handles_view_rep(Handle h) {
    ViewRep r;
    r.handle330[6] = h;
    r.handle340[2] = h;
    r.handle360[1] = h;
    r.int90[0] = 0x10;  // a number, never rewritten
    ViewRepComponent component;
    component.links.push_back({h, true});
    r.components.push_back(component);
    r.groups.push_back({"g", {0x40, h}});
    r.optional_handle360 = h;
    // The fixed 0x10 here is a plain number beside the nested entry's h: the first must stay 0x10
    // while the second becomes 0x90.
    r.extra = ViewRepExtra{"x", 0x10, {{1, 2, h}}};
    return r;
}

AuxiliaryData aux_handles_section_settings(Handle h) {
    SectionSettings r;
    SectionTypeSetting t;
    // 0x40 is not in the map, so the list must come out as {0x90, 0x40}, with its order kept.
    t.sources = {h, 0x40};
    t.handle331 = h;
    r.type_settings.push_back(t);
    return r;
}

AuxiliaryData aux_handles_context_manager(Handle h) {
    ContextDataManager r;
    r.handle340_1 = h;
    // The handle appears at two depths, on the entry itself and in its inner named list, so both
    // levels have to be walked.
    r.entries.push_back({h, {{"scale", h}}});
    return r;
}

AuxiliaryData aux_handles_model_space_source(Handle h) {
    ViewRepModelSpaceSource r;
    r.handle5_1 = h;
    r.handle330_2 = h;
    r.handle350_1 = h;
    return r;
}

TEST(NormalizeHandles, AuxiliaryKindsRewriteTheirReferences) {
    const HandleRenumbering map{{0x10, 0x90}};
    using Make = AuxiliaryData (*)(Handle);
    // Lambdas without captures convert to the plain function pointer type, which lets named
    // builders and one-line cases share the array.
    const Make cases[] = {
        aux_handles_view_rep,
        aux_handles_section_settings,
        aux_handles_context_manager,
        aux_handles_model_space_source,
        [](Handle h) -> AuxiliaryData {
            return SpatialIndex{0, 0, {}, {0x40, h}};
        },
        [](Handle h) -> AuxiliaryData {
            return SectionManager{true, {h}};
        },
        [](Handle h) -> AuxiliaryData {
            return ViewRepModelSpaceViewSelSet{1, {h}};
        },
        [](Handle h) -> AuxiliaryData {
            return LightList{1, {{"sun", h}}};
        },
        [](Handle h) -> AuxiliaryData {
            return PartialViewingIndex{true, {{{}, {}, h}}};
        },
        [](Handle h) -> AuxiliaryData {
            DataLink r;
            r.entries = {{"e", h}};
            r.handle360_1 = h;
            return r;
        },
        [](Handle h) -> AuxiliaryData { return MotionPath{1, 0x40, h, h, 0, 0, false}; },
        [](Handle h) -> AuxiliaryData {
            return CurvePath{1, h};
        },
        [](Handle h) -> AuxiliaryData {
            return SkylightBackground{1, h};
        },
        [](Handle h) -> AuxiliaryData {
            IblBackground r;
            r.handle340_1 = h;
            return r;
        },
        [](Handle h) -> AuxiliaryData {
            SunStudy r;
            r.handle340_1 = h;
            r.handle343_1 = h;
            return r;
        },
        [](Handle h) -> AuxiliaryData {
            return ViewRepSourceManager{true, h, 1};
        },
        [](Handle h) -> AuxiliaryData {
            DetailViewStyle s;
            s.handle340[5] = h;
            return s;
        },
        [](Handle h) -> AuxiliaryData {
            SectionViewStyle s;
            s.handle340[0] = h;
            return s;
        },
    };
    for (const Make make : cases) {
        AuxiliaryObject o;
        o.data = make(0x10);
        // The cases carry no names, so the variant index tells which kind failed.
        SCOPED_TRACE(o.data->index());
        DocObject object(std::move(o));
        remap_object_references(object, map);
        // Comparing the whole value catches a missed reference as well as a field that changed
        // although it should not have.
        EXPECT_EQ(*std::get<AuxiliaryObject>(object).data, make(0x90));
    }
}

}  // namespace
}  // namespace cad
