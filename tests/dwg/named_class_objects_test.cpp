// The decoder of class-based objects known by their class name: which names it takes and which it
// declines without reading, and each family of layouts by version branch, list bounds and the
// values the drawing keeps of a section view style.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/objects/named_class/misc.h"
#include "core/dwg/object_reader/objects/named_class/named_class_object.h"
#include "core/dwg/object_reader/objects/named_class/point_cloud.h"
#include "core/dwg/object_reader/objects/named_class/render.h"
#include "core/dwg/object_reader/objects/named_class/view_representation.h"
#include "core/embedded/compound_file.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;
using test::RecordFrame;

// Finds the place of T among the alternatives of AuxiliaryVariant at compile time, so an expected
// kind can be compared with data->index(). The search starts at alternative 0 and moves up by one
// until the types match. A type that is not an alternative does not compile, because the index
// runs past the end of the variant. A type listed twice would give its first place.
template <class T, std::size_t I = 0>
constexpr std::size_t kind() {
    // The test has to be `if constexpr`: with a plain `if`, the call for I + 1 would be
    // instantiated even after a match, and the recursion would run off the end of the variant.
    if constexpr (std::is_same_v<std::variant_alternative_t<I, AuxiliaryVariant>, T>) {
        return I;
    } else {
        return kind<T, I + 1>();
    }
}

// Passes the version twice, as itself and as the family that family_of derives from it, so a test
// cannot pair a version with the wrong family. The result is empty when the decoder declines the
// name or the version.
std::optional<AuxiliaryData> decode(RecordFrame& f, std::string_view name, DwgVersion v) {
    return decode_named_class_object(f.streams(), name, family_of(v), v);
}

// For tests that go on to look at the fields of one kind. A declined name or another kind is
// recorded as a failure and a default T is returned, so the caller still runs to its end and its
// later expectations may fail as well; the first message is the one to read.
template <class T>
T decode_as(RecordFrame& f, std::string_view name, DwgVersion v) {
    const auto data = decode(f, name, v);
    if (!data || !std::holds_alternative<T>(*data)) {
        // ADD_FAILURE is used since the fatal ASSERT macros return without a value and so cannot
        // stand in a function that returns T.
        ADD_FAILURE() << name << " did not decode as the expected kind";
        return T{};
    }
    return std::get<T>(*data);
}

// Reads 32 raw bits at the place where the decoder left the main stream. The tests write MARKER
// right after the last main-stream field of an object, so a decoder that took one field too many,
// or one too few, meets other bits here. The read moves the stream on, so it can be made once for
// one marker.
std::uint32_t next_raw_long(RecordFrame& f) {
    return dwg_read_raw_long(f.streams().main);
}

// Where each stream of a record stands.
struct Positions {
    // The defaults stand for streams that a record does not have. A missing text or handle stream
    // gives the same default before and after decoding, so the comparison of two Positions then
    // rests on the streams that exist.
    std::uint64_t main = 0;
    std::int64_t text = -2;
    std::uint64_t handles = 0;
    bool operator==(const Positions&) const = default;
};

// Takes a snapshot without reading, so it can be called on both sides of a decode. Two equal
// snapshots mean that none of the streams present has moved.
Positions positions(const DwgStreamSet& s) {
    Positions p;
    p.main = dwg_bit_position(s.main);
    if (s.text) p.text = s.text->text_bit_cursor;
    if (s.handles) p.handles = dwg_bit_position(*s.handles);
    return p;
}

// ---- The names ---------------------------------------------------------------------------------

constexpr std::size_t DECLINED = SIZE_MAX;

// The kind is either an index into the variant, as kind<T>() gives it, or DECLINED. DECLINED is
// the largest size_t, which no alternative can have as its index, so the two meanings cannot
// collide.
struct NameCase {
    std::string_view name;
    std::size_t kind;
};

// The 63 names with the kind each decodes into (the persistent-subentity manager's two are left to
// the associative network's reader), then names that only look like them.
constexpr NameCase NAME_CASES[] = {
    {"ACDBVIEWREP", kind<ViewRep>()},
    {"ACDBVIEWREPSOURCEMGR", kind<ViewRepSourceManager>()},
    {"ACDBVIEWREPSTANDARD", kind<ViewRepStandard>()},
    {"ACDBVIEWREPORIENTATIONDEF", kind<ViewRepOrientationDef>()},
    {"ACDBVIEWREPORIENTATION", kind<ViewRepOrientation>()},
    {"ACDBVIEWREPSECTIONDEFINITION", kind<ViewRepSectionDefinition>()},
    {"ACDBSYMODELSPACEVIEWSELSET", kind<ViewRepModelSpaceViewSelSet>()},
    {"ACDBVIEWREPMODELSPACESOURCE", kind<ViewRepModelSpaceSource>()},
    {"RENDERSETTINGS", kind<RenderSettings>()},
    {"MENTALRAYRENDERSETTINGS", kind<MentalRayRenderSettings>()},
    {"RAPIDRTRENDERSETTINGS", kind<RapidRtRenderSettings>()},
    {"RENDERENVIRONMENT", kind<RenderEnvironment>()},
    {"RENDERENTRY", kind<RenderEntry>()},
    {"RENDERGLOBAL", kind<RenderGlobal>()},
    {"GRADIENT_BACKGROUND", kind<GradientBackground>()},
    {"GROUND_PLANE_BACKGROUND", kind<GroundPlaneBackground>()},
    {"IBL_BACKGROUND", kind<IblBackground>()},
    {"RAPIDRTRENDERENVIRONMENT", kind<IblBackground>()},
    {"IMAGE_BACKGROUND", kind<ImageBackground>()},
    {"SKYLIGHT_BACKGROUND", kind<SkylightBackground>()},
    {"SOLID_BACKGROUND", kind<SolidBackground>()},
    {"SUN", kind<Sun>()},
    {"SUNSTUDY", kind<SunStudy>()},
    {"LIGHTLIST", kind<LightList>()},
    {"POINTCLOUDDEF", kind<PointCloudDef>()},
    {"ACDBPOINTCLOUDDEF", kind<PointCloudDef>()},
    {"POINTCLOUDDEFEX", kind<PointCloudDefEx>()},
    {"ACDBPOINTCLOUDDEFEX", kind<PointCloudDefEx>()},
    {"POINTCLOUDDEF_REACTOR", kind<PointCloudDefReactor>()},
    {"ACDBPOINTCLOUDDEF_REACTOR", kind<PointCloudDefReactor>()},
    {"POINTCLOUDDEF_REACTOR_EX", kind<PointCloudDefReactorEx>()},
    {"ACDBPOINTCLOUDDEF_REACTOR_EX", kind<PointCloudDefReactorEx>()},
    {"POINTCLOUDCOLORMAP", kind<PointCloudColorMap>()},
    {"ACDBPOINTCLOUDCOLORMAP", kind<PointCloudColorMap>()},
    {"SECTIONVIEWSTYLE", kind<SectionViewStyle>()},
    {"ACDBSECTIONVIEWSTYLE", kind<SectionViewStyle>()},
    {"DETAILVIEWSTYLE", kind<DetailViewStyle>()},
    {"ACDBDETAILVIEWSTYLE", kind<DetailViewStyle>()},
    {"SECTION_SETTINGS", kind<SectionSettings>()},
    {"SECTION_MANAGER", kind<SectionManager>()},
    {"SPATIAL_INDEX", kind<SpatialIndex>()},
    {"PARTIAL_VIEWING_INDEX", kind<PartialViewingIndex>()},
    {"LAYERFILTER", kind<LayerFilter>()},
    {"VBA_PROJECT", kind<VbaProjectObject>()},
    {"MOTIONPATH", kind<MotionPath>()},
    {"ACDBMOTIONPATH", kind<MotionPath>()},
    {"CURVEPATH", kind<CurvePath>()},
    {"ACDBCURVEPATH", kind<CurvePath>()},
    {"POINTPATH", kind<PointPath>()},
    {"ACDBPOINTPATH", kind<PointPath>()},
    {"TVDEVICEPROPERTIES", kind<TvDeviceProperties>()},
    {"NAVISWORKSMODELDEF", kind<NavisworksModelDef>()},
    {"COORDINATION_MODEL_DEFINITION", kind<NavisworksModelDef>()},
    {"CONTEXTDATAMANAGER", kind<ContextDataManager>()},
    {"DATATABLE", kind<DataTable>()},
    {"DATALINK", kind<DataLink>()},
    {"PERSUBENTMGR", DECLINED},
    {"ACDBPERSSUBENTMANAGER", DECLINED},
    {"GEOMAPIMAGE", kind<GeomapImage>()},
    {"ACMECOMMANDHISTORY", kind<AcmeCommandHistory>()},
    {"ACMESCOPE", kind<AcmeScope>()},
    {"ACMESTATEMGR", kind<AcmeStateManager>()},
    {"CSACDOCUMENTOPTIONS", kind<CsacDocumentOptions>()},
    // Any case is the same name; nothing else is.
    {"sun", kind<Sun>()},
    {"Sun", kind<Sun>()},
    {"ImAgE_BaCkGrOuNd", kind<ImageBackground>()},
    {"SUN ", DECLINED},
    {" SUN", DECLINED},
    {"SUNS", DECLINED},
    {"SU", DECLINED},
    {"", DECLINED},
    {"ACDBVIEWREPMODELSPACESOURCEXX", DECLINED},
    {"COORDINATION_MODEL_DEFINITIONS", DECLINED},
    {"MATERIAL", DECLINED},
    {"ACDBASSOCPERSSUBENTMANAGER", DECLINED},
    {"S\xC3\x9CN", DECLINED},
};

// Runs the whole name table against the same filler record in three versions. For a name that is
// taken, just the resulting kind is checked, since the filler does not follow the layout of the
// object; the field values are the business of the later tests. For a declined name the three
// stream positions must be unchanged.
TEST(DwgNamedClassObject, EachNameReachesItsKindAndOthersAreDeclinedUnread) {
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1021, DwgVersion::AC1032}) {
        for (const NameCase& c : NAME_CASES) {
            SCOPED_TRACE(std::string(dwg_version_name(v)) + " \"" + std::string(c.name) + "\"");
            // A fresh record for each name, because decoding moves the streams. It has content in
            // the main, text and handle parts, so a decoder that reads before it declines has
            // something to consume and gives itself away by a changed position.
            auto f = record_frame(v, [](DwgStreamWriter& s) {
                s.main.raw(test::counting_bytes(1, 64));
                s.t("text");
                s.h(5, 0x51);
            });
            const Positions before = positions(f.streams());
            const auto data = decode(f, c.name, v);
            if (c.kind == DECLINED) {
                EXPECT_FALSE(data.has_value());
                // An empty result is not enough: a decoder that read a few fields and then gave up
                // would return the same. Comparing the positions shows that the record is still
                // whole for whatever reads it next.
                EXPECT_EQ(positions(f.streams()), before);
            } else {
                // Fatal on purpose, since the next line looks into the optional, which must not
                // happen while it is empty.
                ASSERT_TRUE(data.has_value());
                EXPECT_EQ(data->index(), c.kind);
            }
        }
    }
}

// Here the name alone does not decide: the same VBA_PROJECT record is declined for AC1012 and
// AC1014 and decoded for AC1015 and AC1018. It holds a zero length followed by the marker, so the
// accepted versions must stop right after the length.
TEST(DwgNamedClassObject, TheVbaProjectIsDeclinedUnreadBeforeR2000) {
    for (const DwgVersion v :
         {DwgVersion::AC1012, DwgVersion::AC1014, DwgVersion::AC1015, DwgVersion::AC1018}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [](DwgStreamWriter& s) { s.main.bl(0).rl(MARKER); });
        const Positions before = positions(f.streams());
        const auto data = decode(f, "VBA_PROJECT", v);
        // Relies on the DwgVersion enumerators being declared in order of release, as do the other
        // version comparisons in these tests. A new version has to be added at its proper place
        // for them to stay right.
        if (v < DwgVersion::AC1015) {
            EXPECT_FALSE(data.has_value());
            EXPECT_EQ(positions(f.streams()), before);
        } else {
            ASSERT_TRUE(data.has_value());
            // An empty project is what the compound-file reader makes of no bytes.
            EXPECT_EQ(std::get<VbaProjectObject>(*data).project, compound_file_parse({}));
            EXPECT_EQ(next_raw_long(f), MARKER);
        }
    }
}

// ---- Lists: clamps and bounds --------------------------------------------------------------------

TEST(DwgNamedClassObject, ListCountsAreClampedAndTheNextFieldFollowsTheList) {
    // Keeps the count that the record claims apart from the number of names really written and the
    // number expected back, since a clamped count makes the first differ from the other two.
    struct Case {
        std::int32_t count;
        std::size_t written;  // empty layer names written
        std::size_t expected;
    };
    // A negative count gives an empty list, and a count above 100000 is cut down to 100000. For
    // the last case the record claims 250000 names but holds 100000, so the marker comes straight
    // after the last name that a clamping decoder reads.
    const Case cases[] = {{-5, 0, 0}, {0, 0, 0}, {3, 3, 3}, {250000, 100000, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // The names go into the main stream itself, which is where AC1015 keeps its texts. Any
        // error in the number of names read therefore shifts the marker.
        auto f = record_frame(DwgVersion::AC1015, [&](DwgStreamWriter& s) {
            s.main.bls(c.count);
            for (std::size_t i = 0; i < c.written; ++i)
                s.main.t("");
            s.main.rl(MARKER);
        });
        const auto filter = decode_as<LayerFilter>(f, "LAYERFILTER", DwgVersion::AC1015);
        EXPECT_EQ(filter.layer_names.size(), c.expected);
        // For the count of -5 this shows that the decoder read no names at all, and for 250000
        // that it stopped after exactly 100000. A different limit would leave the stream somewhere
        // before or after the marker.
        EXPECT_EQ(next_raw_long(f), MARKER);
    }
}

// A record of about 100 bytes whose counts claim far more than it holds: the lists stop where the
// data does, and the decoding is quick.
TEST(DwgNamedClassObject, HostileCountsAreBoundedByTheRecord) {
    // The write function lays down the opening fields up to the large counts, and the items
    // function adds up what came out. The sum takes in nested lists as well, because a short outer
    // list could still hide an enormous inner one.
    struct Case {
        std::string_view name;
        std::function<void(DwgStreamWriter&)> write;
        std::function<std::size_t(const AuxiliaryData&)> items;
    };
    const Case cases[] = {
        {"DATATABLE", [](DwgStreamWriter& s) { s.main.bs(1).bl(100000).bl(100000).t("t"); },
         [](const AuxiliaryData& d) {
             // One is counted for a column and one for each of its cells. A single column filled
             // with 100000 empty cells would thus break the bound, although the list of columns
             // itself is short.
             std::size_t n = 0;
             for (const auto& column : std::get<DataTable>(d).columns)
                 n += 1 + column.cells.size();
             return n;
         }},
        {"CONTEXTDATAMANAGER",
         [](DwgStreamWriter& s) {
             s.h(5, 1);
             s.main.bl(100000);
         },
         [](const AuxiliaryData& d) {
             std::size_t n = 0;
             for (const auto& entry : std::get<ContextDataManager>(d).entries)
                 n += 1 + entry.items.size();
             return n;
         }},
        {"POINTCLOUDCOLORMAP", [](DwgStreamWriter& s) { s.main.bs(1).t("a").t("b").t("c").bl(100000); },
         [](const AuxiliaryData& d) {
             std::size_t n = 0;
             for (const auto& ramp : std::get<PointCloudColorMap>(d).schemes_a)
                 n += 1 + ramp.texts.size();
             return n;
         }},
        {"SECTION_SETTINGS", [](DwgStreamWriter& s) { s.main.bl(1).bl(100000); },
         [](const AuxiliaryData& d) {
             std::size_t n = 0;
             for (const auto& setting : std::get<SectionSettings>(d).type_settings)
                 n += 1 + setting.sources.size() + setting.geometry_settings.size();
             return n;
         }},
        {"ACDBVIEWREP",
         [](DwgStreamWriter& s) {
             // Five large values where the object starts. The common tail below supplies more of
             // them, so the counts for components, links and groups also meet large numbers,
             // wherever they fall in the record.
             for (int i = 0; i < 5; ++i)
                 s.main.bl(100000);
         },
         [](const AuxiliaryData& d) {
             std::size_t n = 0;
             for (const auto& component : std::get<ViewRep>(d).components)
                 n += 1 + component.links.size();
             return n + std::get<ViewRep>(d).groups.size();
         }},
    };
    // Covers versions that keep texts in the main stream and versions that keep them in a stream
    // of their own. A list bounded by what is left in one stream must also end when its items come
    // from another.
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1021, DwgVersion::AC1032}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(dwg_version_name(v)) + " " + std::string(c.name));
            // The opening fields of the case are followed by a tail shared by the cases: thirty
            // more large counts, then ten texts and handles. The decoder can take any of these as
            // a nested count, so a bound on the outer list alone does not pass.
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                c.write(s);
                // Counts of 100000 again and again where the record goes on.
                for (int i = 0; i < 30; ++i)
                    s.main.bl_full(100000);
                for (int i = 0; i < 10; ++i) {
                    s.t("x");
                    s.h(5, 0x40 + i);
                }
            });
            // The steady clock is used because it cannot jump when the system time is set, which
            // would spoil the measured span.
            const auto start = std::chrono::steady_clock::now();
            const auto data = decode(f, c.name, v);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            // The objects are accepted even though their lists are cut short: a count that the
            // data cannot satisfy gives a shorter list, not a declined object.
            ASSERT_TRUE(data.has_value());
            // No list holds more items than the record has bits.
            EXPECT_LE(c.items(*data), 8 * 200u);
            // Guards against loops that go on without storing anything. Two nested counts of
            // 100000 would mean 10,000,000,000 rounds of reading past the end, which could pass
            // the bound on items above but not this limit of a second.
            EXPECT_LT(elapsed, std::chrono::seconds(1));
        }
    }
}

// ---- Backgrounds, sun, sun study, light list -----------------------------------------------------

void write_colour(DwgStreamWriter& s, std::int16_t index) {
    // From AC1018 on a colour is written as a word with 0xC3 in its top byte and the index below
    // it, so index 7 becomes 0xC3000007. Before that the plain index is written. The index must
    // not be negative: sign extension would set the upper bits and overwrite the 0xC3.
    if (s.version >= DwgVersion::AC1018) {
        s.main.cmc_word(0xC3000000u | static_cast<std::uint32_t>(index));
    } else {
        s.main.cmc_index(index);
    }
}

// The colour stands between the status flag and the intensity, and its form depends on the
// version. If the decoder took the wrong form, the fields behind it would be read from shifted
// bits, so the intensity, the dates and the marker test the length of the colour too.
TEST(DwgNamedClassObject, SunInEveryColourForm) {
    for (const DwgVersion v :
         {DwgVersion::AC1015, DwgVersion::AC1018, DwgVersion::AC1021, DwgVersion::AC1032}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.main.bl(1).b(true);
            write_colour(s, 7);
            s.main.bd(1.0).b(true).bl(2458383).bl(54000000).b(false).bl(2).bs(256).rc(1).rl(MARKER);
        });
        const auto sun = decode_as<Sun>(f, "SUN", v);
        EXPECT_EQ(sun.version, 1);
        EXPECT_TRUE(sun.status);
        EXPECT_EQ(sun.intensity, 1.0);
        EXPECT_TRUE(sun.shadows);
        EXPECT_EQ(sun.julian_day, 2458383);
        EXPECT_EQ(sun.time, 54000000);
        EXPECT_FALSE(sun.daylight_saving);
        EXPECT_EQ(sun.shadow_type, 2);
        EXPECT_EQ(sun.shadow_map_size, 256);
        EXPECT_EQ(sun.shadow_softness, 1);
        // The colour value itself is compared just for the versions that store a plain index. For
        // the later ones the test relies on the fields that follow, which come out right if the
        // colour was read at its proper length.
        if (v < DwgVersion::AC1018) {
            EXPECT_EQ(sun.colour, color_from_aci(7));
        }
        EXPECT_EQ(next_raw_long(f), MARKER);
    }
}

// Three parts of the record depend on earlier values: two texts and a flag that are there for
// output type 0, a counted list of dates, and three numbers behind the range flag. The cases
// switch them on and off separately, and the fields of a part that is left out must keep their
// defaults.
TEST(DwgNamedClassObject, SunStudyBranches) {
    struct Case {
        std::int32_t output_type;
        bool range;
        // Can be larger than dates_written, which is what the decoder is expected to read after
        // limiting the count.
        std::int32_t dates;  // the count written
        std::size_t dates_written;
    };
    // Output type -1 checks that the test for the extra texts is for zero, not for a value below
    // one. The last case claims 20000 dates and writes 10000, the limit for this list, which is
    // lower than the 100000 allowed for layer names.
    const Case cases[] = {{0, true, 2, 2}, {1, false, 0, 0}, {-1, false, 1, 1}, {0, false, 20000, 10000}};
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1024}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(dwg_version_name(v)) + " output " + std::to_string(c.output_type) +
                         " dates " + std::to_string(c.dates));
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                s.main.bl(3);
                s.t("setup");
                s.t("about");
                // Written as a signed value because one case stores -1, which must come back as -1
                // in int70_1.
                s.main.bls(c.output_type);
                if (c.output_type == 0) {
                    s.main.b(true);
                    s.t("sheets");
                    s.t("subset");
                }
                s.main.b(true).bls(c.dates);
                // The day number grows by one from pair to pair, so the last pair tells how many
                // were read. With 10000 pairs it is 2458000 + 10000 - 1 = 2467999.
                for (std::size_t i = 0; i < c.dates_written; ++i)
                    s.main.bl(2458000 + static_cast<std::uint32_t>(i)).bl(3600);
                s.main.b(c.range);
                if (c.range) s.main.bl(10).bl(20).bl(30);
                // The first long is the number of hour flags, and the three flags follow it as
                // single bits.
                s.main.bl(3).b(true).b(false).b(true);  // three hours
                s.main.bl(1).bl(2).bl(3).bl(4).bd(0.5).b(true).b(false);
                s.h(5, 0x61);
                s.h(5, 0x62);
                s.h(5, 0x63);
                s.h(5, 0x64);
                s.main.rl(MARKER);
            });
            const auto study = decode_as<SunStudy>(f, "SUNSTUDY", v);
            EXPECT_EQ(study.text1_1, "setup");
            EXPECT_EQ(study.text2_1, "about");
            EXPECT_EQ(study.int70_1, c.output_type);
            // For the other output types no flag is in the record, so the field has to stay false.
            // A decoder that read it regardless would take the next flag, which is true, and fail
            // here.
            EXPECT_EQ(study.bool290_1, c.output_type == 0);
            EXPECT_EQ(study.text3_1, c.output_type == 0 ? "sheets" : "");
            EXPECT_EQ(study.text4_1, c.output_type == 0 ? "subset" : "");
            // Must be fatal: the next check calls back(), which is undefined on an empty vector.
            ASSERT_EQ(study.date_pairs.size(), c.dates_written);
            if (c.dates_written > 0) {
                EXPECT_EQ(study.date_pairs.back(),
                          (SunStudyDatePair{2458000 + static_cast<std::int32_t>(c.dates_written) - 1, 3600}));
            }
            // When the range flag is false the three longs are absent and their fields stay 0. The
            // first and last are checked, so a shift by one within the three would be noticed.
            EXPECT_EQ(study.int93_1, c.range ? 10 : 0);
            EXPECT_EQ(study.int95_1, c.range ? 30 : 0);
            EXPECT_EQ(study.hour_flags, (std::vector<bool>{true, false, true}));
            EXPECT_EQ(study.int77_1, 4);
            EXPECT_EQ(study.real40_1, 0.5);
            EXPECT_TRUE(study.bool293_1);
            EXPECT_EQ(study.handle340_1, 0x61u);
            // The four handles stand at the end in rising order. Checking the first and the last
            // shows that none was skipped, since a missing one would put 0x63 or another value
            // here.
            EXPECT_EQ(study.handle343_1, 0x64u);
            EXPECT_EQ(next_raw_long(f), MARKER);
        }
    }
}

// Each block has its own small record in an AC1015 and an AC1021 form. Text and handles go through
// s.t and s.h, which leave the choice of stream to the writer, so one description of the layout
// serves both versions.
TEST(DwgNamedClassObject, BackgroundsAndLightList) {
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1021}) {
        SCOPED_TRACE(dwg_version_name(v));
        {
            // Shared by two records because two names lead to the same layout. Decoding moves the
            // streams, so the second name needs a record of its own and cannot reuse the first.
            const auto write = [](DwgStreamWriter& s) {
                s.main.bl(2).b(true);
                s.t("sky.hdr");
                s.main.bd(0.25).b(true);
                s.h(5, 0x77);
                s.main.rl(MARKER);
            };
            auto f1 = record_frame(v, write);
            auto f2 = record_frame(v, write);
            const auto ibl = decode_as<IblBackground>(f1, "IBL_BACKGROUND", v);
            // Compares the whole object, which shows that the second name is a full synonym and
            // has no layout differences of its own.
            EXPECT_EQ(ibl, decode_as<IblBackground>(f2, "RAPIDRTRENDERENVIRONMENT", v));
            EXPECT_EQ(ibl, (IblBackground{2, true, "sky.hdr", 0.25, true, 0x77}));
            EXPECT_EQ(next_raw_long(f1), MARKER);
        }
        {
            auto f = record_frame(v, [](DwgStreamWriter& s) {
                s.main.bl(1);
                s.t("photo.png");
                s.main.b(true).b(false).b(true).bd(1.0).bd(2.0).bd(3.0).bd(4.0).rl(MARKER);
            });
            const auto image = decode_as<ImageBackground>(f, "IMAGE_BACKGROUND", v);
            EXPECT_EQ(image.text300_1, "photo.png");
            EXPECT_FALSE(image.bool291_1);
            // The four reals are two pairs in sequence: 1.0 and 2.0 form the first, 3.0 and 4.0
            // the second. Reading them as two first halves and two second halves would give 1.0
            // and 3.0 here.
            EXPECT_EQ(image.point140, (std::pair<double, double>{1.0, 2.0}));
            EXPECT_EQ(image.point142, (std::pair<double, double>{3.0, 4.0}));
            EXPECT_EQ(next_raw_long(f), MARKER);
        }
        {
            auto f = record_frame(v, [](DwgStreamWriter& s) {
                // The first colour has its top bit set, so it comes back as a negative number in a
                // signed 32-bit field. The expected value is cast the same way, since what matters
                // is that the bits survive.
                s.main.bl(1).bl(0xC2FF0000u).bl(7).bl(8).bd(0.5).bd(0.25).bd(0.125).rl(MARKER);
            });
            EXPECT_EQ(
                decode_as<GradientBackground>(f, "GRADIENT_BACKGROUND", v),
                (GradientBackground{1, static_cast<std::int32_t>(0xC2FF0000u), 7, 8, 0.5, 0.25, 0.125}));
            EXPECT_EQ(next_raw_long(f), MARKER);
        }
        {
            auto f = record_frame(v, [](DwgStreamWriter& s) {
                s.main.bl(1).bl(2);
                // In the record the handle of a light comes before its name, whereas
                // LightListEntry has the name first. Where the two share a stream, reading them in
                // the order of the struct would fail.
                s.h(5, 0x90);
                s.t("lamp");
                s.h(5, 0x91);
                s.t("spot");
                s.main.rl(MARKER);
            });
            const auto list = decode_as<LightList>(f, "LIGHTLIST", v);
            EXPECT_EQ(list.lights, (std::vector<LightListEntry>{{"lamp", 0x90}, {"spot", 0x91}}));
            EXPECT_EQ(next_raw_long(f), MARKER);
        }
        {
            // With a count of zero the marker follows at once, so the decoder may not look for a
            // first light before testing the count.
            auto f = record_frame(v, [](DwgStreamWriter& s) { s.main.bl(1).bl(0).rl(MARKER); });
            EXPECT_TRUE(decode_as<LightList>(f, "LIGHTLIST", v).lights.empty());
            EXPECT_EQ(next_raw_long(f), MARKER);
        }
    }
}

// ---- Render settings ------------------------------------------------------------------------------

void write_render_common(DwgStreamWriter& s, std::int32_t version, bool predefined_flag) {
    // Writes the block that the three render settings kinds begin with. The version goes in as a
    // signed number, and the caller decides whether the block ends with the extra flag, since that
    // depends on both the kind and the drawing version.
    s.main.bls(version);
    s.t("Draft");
    s.main.b(true).b(false).b(true).b(false);
    s.t("draft.png");
    s.t("quick");
    s.main.bl(4);
    if (predefined_flag) s.main.b(true);
}

// Two things change with the kind and the version: whether the common block ends in one more flag,
// and which version number is kept for the 2 that is in the record. The fields after the common
// block are checked as well, because a flag read or missed by mistake shifts them by one bit.
TEST(DwgNamedClassObject, RenderSettingsVersionBranches) {
    struct Case {
        std::string_view name;
        DwgVersion version;
        bool predefined_in_common;
        std::int32_t stored_version;  // of 2 read
    };
    // For the first two kinds the extra flag appears from AC1027 on, and the number kept is then
    // one less than the number read: 2 becomes 1. The RapidRT kind has no such flag here. It keeps
    // 3 for AC1027 but 2 for AC1024 and AC1032, so its rule concerns that one version and not the
    // ones after it.
    const Case cases[] = {
        {"RENDERSETTINGS", DwgVersion::AC1018, false, 2},
        {"RENDERSETTINGS", DwgVersion::AC1024, false, 2},
        {"RENDERSETTINGS", DwgVersion::AC1027, true, 1},
        {"RENDERSETTINGS", DwgVersion::AC1032, true, 1},
        {"MENTALRAYRENDERSETTINGS", DwgVersion::AC1018, false, 2},
        {"MENTALRAYRENDERSETTINGS", DwgVersion::AC1032, true, 1},
        {"RAPIDRTRENDERSETTINGS", DwgVersion::AC1024, false, 2},
        {"RAPIDRTRENDERSETTINGS", DwgVersion::AC1027, false, 3},
        {"RAPIDRTRENDERSETTINGS", DwgVersion::AC1032, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::string(dwg_version_name(c.version)));
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            write_render_common(s, 2, c.predefined_in_common);
            if (c.name == "MENTALRAYRENDERSETTINGS") {
                // The 44 values: every BL 10 + its place, BS 20 + place, BD place / 2, B true at even
                // places, the text "mr".
                const std::string_view codes = "LLLSDDDDDDSBBLLLBLBDLLLLBLBBBDDDSSDSSBTLSLBD";
                // One letter for each field in the order of the record: L long, S short, D real, B
                // flag, T text. Since each value is made from its place, a field that lands in the
                // wrong slot can be traced back. When the layout changes, this string and the
                // place numbers in the expectations below have to change together.
                for (std::size_t i = 0; i < codes.size(); ++i) {
                    switch (codes[i]) {
                        case 'L':
                            s.main.bl(10 + static_cast<std::uint32_t>(i));
                            break;
                        case 'S':
                            s.main.bs(20 + static_cast<std::uint16_t>(i));
                            break;
                        case 'D':
                            s.main.bd(static_cast<double>(i) / 2);
                            break;
                        case 'B':
                            // Two flags that stand side by side get opposite values, so swapping
                            // them shows. The flags at places 11 and 12, checked below, are false
                            // and true.
                            s.main.b(i % 2 == 0);
                            break;
                        default:
                            s.t("mr");
                    }
                }
            }
            if (c.name == "RAPIDRTRENDERSETTINGS")
                s.main.bl(1).bl(2).bl(3).bl(4).bl(5).bl(6).bd(0.5).bd(0.75).b(true);
            s.main.rl(MARKER);
        });
        const auto data = decode(f, c.name, c.version);
        ASSERT_TRUE(data.has_value());
        // Points into the object held by data, whichever kind that is, so the checks of the common
        // block can be written once after the branches. It stays null when none of the three kinds
        // matches, and the fatal check below stops the test before it is used.
        const RenderSettingsCommon* common = nullptr;
        if (const auto* r = std::get_if<RenderSettings>(&*data)) common = &r->common;
        if (const auto* r = std::get_if<MentalRayRenderSettings>(&*data)) {
            common = &r->common;
            EXPECT_EQ(r->int90[0], 10);
            // Slots count the fields of one type only. The first S in the code string is at place
            // 3, so short70[0] is 20 + 3 = 23; the first D is at place 4, so real40[0] is 4 / 2 =
            // 2.0.
            EXPECT_EQ(r->short70[0], 23);
            EXPECT_EQ(r->real40[0], 2.0);
            // The last long slot. Of the fourteen L in the code string the last is at place 41,
            // giving 51. A long lost or added earlier would leave a different value in this slot.
            EXPECT_EQ(r->int90[13], 10 + 41);
            EXPECT_EQ(r->short70[6], 20 + 40);
            EXPECT_EQ(r->real40[11], 43 / 2.0);
            EXPECT_EQ(r->bool290[0], false);  // place 11
            EXPECT_EQ(r->bool290[1], true);   // place 12
            EXPECT_EQ(r->text1_1, "mr");
        }
        if (const auto* r = std::get_if<RapidRtRenderSettings>(&*data)) {
            common = &r->common;
            // Six longs were written as 1 to 6. The second goes to int70_1 and the sixth to
            // int70_3, so the numbers in the field names do not follow the places in the record.
            EXPECT_EQ(r->int70_1, 2);
            EXPECT_EQ(r->int70_3, 6);
            EXPECT_EQ(r->real40_2, 0.75);
            EXPECT_TRUE(r->bool290_1);
        }
        ASSERT_NE(common, nullptr);
        EXPECT_EQ(common->int90_1, c.stored_version);
        EXPECT_EQ(common->text1_1, "Draft");
        EXPECT_EQ(common->text1_3, "quick");
        EXPECT_EQ(common->int90_2, 4);
        // Where the common block has no such flag the field stays false. The RapidRT record does
        // have a true flag at its very end, and this check shows that it is not mistaken for the
        // common one.
        EXPECT_EQ(common->bool290_5, c.predefined_in_common);
        EXPECT_EQ(next_raw_long(f), MARKER);
    }
}

// ---- Section and detail view styles ---------------------------------------------------------------

void write_view_style_common(DwgStreamWriter& s) {
    // The opening fields that section and detail view styles share. From AC1032 on a second text
    // and a long follow the flag; both callers depend on this, since their own fields start right
    // behind.
    s.main.bs(0);
    s.t("Metric50");
    s.main.b(false);
    if (s.version >= DwgVersion::AC1032) {
        s.t("Shown");
        s.main.bl(9);
    }
}

// Each value tells its place: S5 is 5.0, S13 is 13, S6 handle 0x26 and so on.
void write_numbered_section_view_style(DwgStreamWriter& s, bool arrows_unset) {
    write_view_style_common(s);
    const auto real = [&](int n) { s.main.bd(n); };
    const auto whole = [&](int n) { s.main.bl(static_cast<std::uint32_t>(n)); };
    // The handle value is 0x20 plus the place, so place 12 gives 0x2C. With arrows_unset, places 6
    // and 7 are written as 0 instead. The handles still take up their room in the record, so the
    // layout is the same in both variants.
    const auto handle = [&](int n) { s.h(5, arrows_unset && (n == 6 || n == 7) ? 0 : 0x20 + n); };
    // Keeps the numbering but leaves the stored form to write_colour, so the places stay the same
    // across versions even though the size of a colour does not.
    const auto colour = [&](int n) { write_colour(s, static_cast<std::int16_t>(n)); };
    s.main.bs(1);  // S1
    // 42 is 2 + 8 + 32, binary 101010, which sets bits 1, 3 and 5 counted from zero. The test of
    // the kept settings expects these as three true flags.
    whole(42);     // S2: bits 1, 3 and 5
    handle(3);
    colour(4);
    real(5);
    handle(6);
    handle(7);
    colour(8);
    real(9);
    // This and the other two texts go through s.t, so they may lie in another stream than the
    // numbers around them. Their order among themselves is what the decoder has to keep.
    s.t("I, O, Q, S, X, Z");  // S10
    real(11);
    handle(12);
    whole(13);
    colour(14);
    handle(15);
    whole(16);
    colour(17);
    real(18);
    real(19);
    handle(20);
    colour(21);
    real(22);
    whole(23);
    real(24);
    whole(25);
    s.t("label");  // S26
    colour(27);
    colour(28);
    s.t("ANSI31");  // S29
    real(30);
    whole(31);
    s.main.b(true).b(false);  // S32, S33
    whole(34);
    real(35);
    whole(36);
    real(37);
    // The list is last: its count, then its two reals. The marker comes directly behind, so a
    // wrong count shows at once.
    s.main.bl(2).bd(0.5).bd(1.5);  // S38, S39
    s.main.rl(MARKER);
}

// Checks two steps in a row: decoding the numbered record into the slots of SectionViewStyle, and
// then section_view_style_settings picking from these slots. As the values carry their places, a
// failure names the field of the record that ended up in the wrong slot.
TEST(DwgNamedClassObject, SectionViewStyleFillsTheSlotsTheDrawingKeeps) {
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1018, DwgVersion::AC1021, DwgVersion::AC1027,
                               DwgVersion::AC1032}) {
        for (const bool unset : {false, true}) {
            SCOPED_TRACE(std::string(dwg_version_name(v)) + (unset ? " arrows unset" : ""));
            auto f =
                record_frame(v, [&](DwgStreamWriter& s) { write_numbered_section_view_style(s, unset); });
            const auto style = decode_as<SectionViewStyle>(f, "ACDBSECTIONVIEWSTYLE", v);
            EXPECT_EQ(style.common.text3_1, "Metric50");
            EXPECT_EQ(style.common.text300_1, v >= DwgVersion::AC1032 ? "Shown" : "");
            EXPECT_EQ(style.common.int90_1, v >= DwgVersion::AC1032 ? 9 : 0);
            EXPECT_EQ(style.short70_1, 1);
            // The numbered slots in the order of the DXF form.
            EXPECT_EQ(style.int90, (std::array<std::int32_t, 8>{42, 34, 36, 13, 16, 23, 25, 31}));
            // Slots and record differ in order: S35 stands in slot 3 and S37 in slot 5, ahead of
            // S19, S22, S24 and S30. A decoder that filled the slots as it read would put 18 into
            // slot 3.
            EXPECT_EQ(style.real40, (std::array<double, 10>{5, 9, 11, 35, 18, 37, 19, 22, 24, 30}));
            // Serves as a factor for the two arrow handles: 1 leaves them at 0x26 and 0x27, 0
            // turns both expectations into the null handle without a second set of arrays.
            const Handle arrow = unset ? 0 : 1;
            EXPECT_EQ(style.handle340,
                      (std::array<Handle, 6>{0x23, arrow * 0x26, arrow * 0x27, 0x2C, 0x2F, 0x34}));
            EXPECT_EQ(style.text300, (std::array<std::string, 3>{"I, O, Q, S, X, Z", "label", "ANSI31"}));
            EXPECT_TRUE(style.bool290_1);
            EXPECT_FALSE(style.bool290_2);
            EXPECT_EQ(style.real_list, (std::vector<double>{0.5, 1.5}));
            // Colours are compared for the indexed form alone. For the later form their length is
            // still tested, since the colours lie between other fields that are checked in each
            // version.
            if (v < DwgVersion::AC1018) {
                EXPECT_EQ(style.colour62,
                          (std::array<EntityColor, 7>{
                              color_from_aci(4), color_from_aci(8), color_from_aci(14), color_from_aci(17),
                              color_from_aci(21), color_from_aci(27), color_from_aci(28)}));
            }
            EXPECT_EQ(next_raw_long(f), MARKER);

            // Works on the decoded object and no longer on the record, so it depends on the slot
            // order checked above. A change to the order of int90, real40 or handle340 has to be
            // carried over into this function.
            const SectionViewStyleSettings kept = section_view_style_settings(style);
            // S9, S11, S5, S35, S19 and S37.
            EXPECT_EQ(kept.reals, (std::array<double, 6>{9, 11, 5, 35, 19, 37}));
            EXPECT_EQ(kept.handles, (std::array<Handle, 2>{arrow * 0x26, arrow * 0x27}));
            EXPECT_EQ(kept.integers, (std::array<std::int32_t, 2>{34, 36}));
            // Comes from S2, whose value 42 has bits 1, 3 and 5 set. Bits 0, 2 and 4 are clear, so
            // taking any of them would give a false here.
            EXPECT_EQ(kept.flag_bits, (std::array<bool, 3>{true, true, true}));
            // True in the variant where both arrow handles are 0, and false where both are set. A
            // record with just one of them at 0 is not among the cases.
            EXPECT_EQ(kept.handles_unset, unset);
        }
    }
}

// Uses the same places as write_numbered_section_view_style but with neutral values and a list
// count of zero. What is tested is the end: after the count the marker must follow, with no real
// read in between.
TEST(DwgNamedClassObject, SectionViewStyleWithAnEmptyListEndsAfterItsCount) {
    auto g = record_frame(DwgVersion::AC1027, [](DwgStreamWriter& s) {
        write_view_style_common(s);
        s.main.bs(1).bl(0);
        // Goes through places 3 to 37, the first two being written above. Each case group gathers
        // the places of one type, and the places left for default are reals. The groups must agree
        // with the order in write_numbered_section_view_style, because a place in the wrong group
        // would shift the fields after it.
        for (int n = 3; n <= 37; ++n) {
            switch (n) {
                case 3:
                case 6:
                case 7:
                case 12:
                case 15:
                case 20:
                    s.h(5, 0);
                    break;
                case 4:
                case 8:
                case 14:
                case 17:
                case 21:
                case 27:
                case 28:
                    write_colour(s, 1);
                    break;
                case 10:
                case 26:
                case 29:
                    s.t("");
                    break;
                case 13:
                case 16:
                case 23:
                case 25:
                case 31:
                case 34:
                case 36:
                    s.main.bl(0);
                    break;
                case 32:
                case 33:
                    s.main.b(false);
                    break;
                default:
                    s.main.bd(0);
            }
        }
        s.main.bl(0).rl(MARKER);
    });
    EXPECT_TRUE(decode_as<SectionViewStyle>(g, "SECTIONVIEWSTYLE", DwgVersion::AC1027).real_list.empty());
    EXPECT_EQ(next_raw_long(g), MARKER);
}

// Works like the numbered section view style, with the place of a field as its value or part of
// it. Handles are 0x30 plus the place, so place 9 gives 0x39 and place 22 gives 0x46. The first
// two fields are exceptions and hold 2 and 3.
TEST(DwgNamedClassObject, DetailViewStyleFillsItsSlots) {
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1024, DwgVersion::AC1032}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            write_view_style_common(s);
            s.main.bs(2).bl(3);  // D1, D2
            s.h(5, 0x33);
            write_colour(s, 4);
            s.main.bd(5);
            s.t("");  // D6
            s.main.bd(7).rc(8);
            s.h(5, 0x39);
            write_colour(s, 10);
            s.main.bd(11);
            s.h(5, 0x3C);
            s.main.bl(13);
            write_colour(s, 14);
            s.h(5, 0x3F);
            write_colour(s, 16);
            s.main.bd(17).bl(18).bd(19).bl(20);
            s.t("label");  // D21
            s.h(5, 0x46);
            s.main.bl(23);
            write_colour(s, 24);
            s.h(5, 0x49);
            s.main.bl(26);
            write_colour(s, 27);
            s.main.rc(28).rl(MARKER);
        });
        const auto style = decode_as<DetailViewStyle>(f, "DETAILVIEWSTYLE", v);
        EXPECT_EQ(style.short70_1, 2);
        EXPECT_EQ(style.int90, (std::array<std::int32_t, 6>{3, 13, 18, 20, 23, 26}));
        // Place 11 is kept ahead of place 7, so the slots again differ from the order of the
        // record. The longs, handles and bytes around this line do keep that order.
        EXPECT_EQ(style.real40, (std::array<double, 5>{5, 11, 7, 17, 19}));
        EXPECT_EQ(style.handle340, (std::array<Handle, 6>{0x33, 0x39, 0x3C, 0x3F, 0x46, 0x49}));
        EXPECT_EQ(style.text300, (std::array<std::string, 2>{"", "label"}));
        EXPECT_EQ(style.byte280, (std::array<std::uint8_t, 2>{8, 28}));
        if (v < DwgVersion::AC1018) {
            // The last of the six colours, written at place 27. If it holds the right index, the
            // five before it were found and stored ahead of it.
            EXPECT_EQ(style.colour62[5], color_from_aci(27));
        }
        EXPECT_EQ(next_raw_long(f), MARKER);
    }
}

// The first half reads a nested record: a list of type settings, each with its own lists of source
// handles and geometry settings. The second half tests how the count of the section manager is
// taken. The AC1014 run is there for the one field that older records lack.
TEST(DwgNamedClassObject, SectionSettingsAndManager) {
    for (const DwgVersion v : {DwgVersion::AC1014, DwgVersion::AC1015, DwgVersion::AC1021}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.main.bl(1).bl(1);  // current type, one type setting
            // The third long is the number of source handles. The two handles that follow belong
            // to this list, and the next one, 0x83, is a field of its own, so a count off by one
            // would show in handle331.
            s.main.bl(2).bl(3).bl(2);
            s.h(5, 0x81);
            s.h(5, 0x82);
            s.h(5, 0x83);  // destination block
            s.t("out.dwg");
            s.main.bl(1);  // one geometry setting
            s.main.bl(4).bl(5).bl(6);
            write_colour(s, 3);
            s.t("Section");
            s.t("Continuous");
            s.main.bd(1.5);
            s.t("Normal");
            // The long is in the record from AC1015 on. For AC1014 it is left out, and the shorts
            // come straight after the text; reading it there would use up bits of the shorts and
            // shift the rest.
            if (v >= DwgVersion::AC1015) s.main.bl(25);
            s.main.bs(10).bs(20).bs(1);
            s.t("ANSI31");
            s.main.bd(0.5).bd(2.0).bd(3.0).rl(MARKER);
        });
        const auto settings = decode_as<SectionSettings>(f, "SECTION_SETTINGS", v);
        ASSERT_EQ(settings.type_settings.size(), 1u);
        const SectionTypeSetting& type = settings.type_settings[0];
        EXPECT_EQ(type.sources, (std::vector<Handle>{0x81, 0x82}));
        EXPECT_EQ(type.handle331, 0x83u);
        EXPECT_EQ(type.text1, "out.dwg");
        ASSERT_EQ(type.geometry_settings.size(), 1u);
        const SectionGeometrySetting& g = type.geometry_settings[0];
        EXPECT_EQ(g.int92, 6);
        EXPECT_EQ(g.text8, "Section");
        EXPECT_EQ(g.text1, "Normal");
        // Stays 0 when the record has no such field, so a caller cannot tell an absent value from
        // a stored 0.
        EXPECT_EQ(g.int370, v >= DwgVersion::AC1015 ? 25 : 0);
        EXPECT_EQ(g.short71, 20);
        EXPECT_EQ(g.text2, "ANSI31");
        EXPECT_EQ(g.real43, 3.0);
        EXPECT_EQ(next_raw_long(f), MARKER);
    }
    struct Case {
        std::uint16_t count;
        std::size_t sections;
    };
    // The count is a 16-bit value that is taken as signed: 65533 means -3 and gives an empty list.
    // Taken as unsigned, it would bring in at least the two handles that the record holds.
    for (const Case c : {Case{2, 2}, Case{0, 0}, Case{65533, 0}}) {
        SCOPED_TRACE(c.count);
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            // The handles are written after the marker, yet the marker is still the next thing in
            // the main stream. That works because AC1018 keeps handles in a stream of their own.
            // In the two cases with an empty list they are simply left unread.
            s.main.b(true).bs(c.count).rl(MARKER);
            s.h(5, 0xA1);
            s.h(5, 0xA2);
        });
        const auto manager = decode_as<SectionManager>(f, "SECTION_MANAGER", DwgVersion::AC1018);
        EXPECT_TRUE(manager.bool70_1);
        EXPECT_EQ(manager.sections.size(), c.sections);
        EXPECT_EQ(next_raw_long(f), MARKER);
    }
}

// ---- View representations ----------------------------------------------------------------------

void write_guid(DwgStreamWriter& s) {
    // One 32-bit value, two 16-bit values and eight single bytes, the parts that read_guid takes
    // back. 0xDEF0 does not fit into a signed 16-bit number, which is why the view representation
    // test casts short70_2 to unsigned before comparing.
    s.main.bl(0x12345678).bs(0x9ABC).bs(0xDEF0);
    for (std::uint8_t i = 1; i <= 8; ++i)
        s.main.rc(i);
}

// Goes through one long record in which the geometry, the handles of a group and the closing link
// part vary by case. The fields are spread over arrays by type, so most checks look at the last
// element of an array: it is right just when the number of elements before it is right too.
TEST(DwgNamedClassObject, ViewRepresentation) {
    struct Case {
        std::int32_t geometry_type;
        std::int16_t group_value;
        bool link;
        // One more than group_value when that is positive, else one: 3 gives 4 handles, 1 gives 2,
        // and both 0 and -5 give 1. The decoder must therefore read a first handle even when the
        // value is zero or negative.
        std::size_t group_handles;
    };
    const Case cases[] = {{11, 0, false, 1}, {19, -5, true, 1}, {42, 3, false, 4}, {12, 1, true, 2}};
    for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1024}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(dwg_version_name(v)) + " geometry " + std::to_string(c.geometry_type));
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                // Starts the run of longs that are gathered in int90. The first eight places take
                // 1 to 8, the first part of the GUID takes int90[8], and 10, 11 and 12 fill the
                // last three. This is why the GUID value is looked for at index 8.
                for (std::uint32_t i = 1; i <= 5; ++i)
                    s.main.bl(i);
                s.t("first");
                s.main.bl(6).bl(7);
                s.t("second");
                s.main.bll(160).b(true).bl(8).bll(161);
                write_guid(s);
                s.main.rc(9);
                for (int i = 0; i < 16; ++i)
                    s.main.bd(i);
                s.main.bl(10).bll(162).bl(11).bl(12);
                s.main.bl(1);  // one entry
                // Two longs and then the number of links. A link is a handle and a flag, so the
                // two that follow are (0x101, true) and (0x102, false).
                s.main.bl(13).bl(14).bl(2);
                s.h(5, 0x101);
                s.main.b(true);
                s.h(5, 0x102);
                s.main.b(false);
                s.main.bl(15).b(true).bl(static_cast<std::uint32_t>(c.geometry_type));
                // The geometry type written just before decides how much follows: 13 reals for 11,
                // 6 reals for 19, a longer mixed part for 42, and nothing for 12. The closing flag
                // comes next in each case, so a wrong size would upset the handles and reals
                // behind it.
                if (c.geometry_type == 11)
                    for (int i = 0; i < 13; ++i)
                        s.main.bd(i);
                if (c.geometry_type == 19)
                    for (int i = 0; i < 6; ++i)
                        s.main.bd(i);
                if (c.geometry_type == 42)
                    s.main.b(true).b(false).bs(7).bd(0.5).bl(0).bl(1).bl(2).bl(0).bl(3).bl(4).bl(0).bl(5).bl(
                        6);
                s.main.b(true);  // closing flag
                // Seven handles in a row that do not stay together: 0x112 goes to handle340, 0x113
                // and 0x114 go to handle360, and the other four go to handle330. The rising values
                // make this spread visible in the expected arrays.
                for (int i = 0; i < 7; ++i)
                    s.h(5, 0x110 + i);
                s.main.rd(1.5).rd(2.5).bd(3.5);
                s.h(5, 0x120);
                s.main.b(true).bs(70);
                s.h(5, 0x121);
                s.h(5, 0x122);
                s.main.bl(1);  // one group
                s.t("group");
                s.main.bss(c.group_value);
                for (std::size_t i = 0; i < c.group_handles; ++i)
                    s.h(5, 0x130 + i);
                s.main.bl(1);
                s.h(5, 0x140);
                s.main.b(true);
                s.h(5, 0x141);
                // The last two values of long160 lie here, with pairs of longs in front of them,
                // followed by the flag that tells whether the link part exists.
                s.main.bl(16).bl(17).bll(163).bl(18).bl(19).bll(164).b(c.link);
                if (c.link) {
                    s.t("link");
                    s.main.bl(20).bl(1).rc(1).rc(2);
                    s.h(5, 0x150);
                }
                // Follows the optional link part, in both variants, as the last field of the
                // object. It ends up as the last of the three handles in handle340, so a misread
                // link part would also be noticed there.
                s.h(5, 0x160);
                s.main.rl(MARKER);
            });
            const auto rep = decode_as<ViewRep>(f, "ACDBVIEWREP", v);
            EXPECT_EQ(rep.text1_2, "second");
            EXPECT_EQ(rep.int90[8], 0x12345678);
            EXPECT_EQ(static_cast<std::uint16_t>(rep.short70_2), 0xDEF0);
            EXPECT_EQ(rep.bytes280[7], 8);
            EXPECT_EQ(rep.byte280_9, 9);
            EXPECT_EQ(rep.matrix[15], 15.0);
            EXPECT_EQ(rep.int90[11], 12);
            ASSERT_EQ(rep.components.size(), 1u);
            const ViewRepComponent& component = rep.components[0];
            EXPECT_EQ(component.links, (std::vector<ViewRepLink>{{0x101, true}, {0x102, false}}));
            EXPECT_EQ(component.int90_c, 15);
            EXPECT_TRUE(component.bool290_b);
            switch (c.geometry_type) {
                case 11:
                    // The thirteenth real, 12.0, is expected at index 3 of reals. The earlier ones
                    // therefore do not simply fill this array from its start.
                    EXPECT_EQ(std::get<ViewRepFrameGeometry>(component.geometry).reals[3], 12.0);
                    break;
                case 19:
                    EXPECT_EQ(std::get<ViewRepSegmentGeometry>(component.geometry).kind, 19);
                    // The six reals 0 to 5 make up two points, and the last one is the z of the
                    // second point.
                    EXPECT_EQ(std::get<ViewRepSegmentGeometry>(component.geometry).points[1].z, 5.0);
                    break;
                case 42: {
                    const auto& curve = std::get<ViewRepCurveGeometry>(component.geometry);
                    EXPECT_EQ(curve.int90_1, 7);
                    EXPECT_EQ(curve.list_c.int90_b, 6);
                    EXPECT_TRUE(curve.list_c.points.empty());
                    break;
                }
                default:
                    // A type without geometry of its own is still remembered: the number 12 is
                    // kept in kind, so it is not lost although nothing was read for it.
                    EXPECT_EQ(std::get<ViewRepNoGeometry>(component.geometry).kind, 12);
            }
            // Collects handles from four separate places of the record: the row of seven, the pair
            // 0x121 and 0x122, and the one behind the later flag. Their order here is the order in
            // which they were written.
            EXPECT_EQ(rep.handle330,
                      (std::array<Handle, 7>{0x110, 0x111, 0x115, 0x116, 0x121, 0x122, 0x141}));
            EXPECT_EQ(rep.handle360, (std::array<Handle, 2>{0x113, 0x114}));
            EXPECT_EQ(rep.point10_1, (std::pair<double, double>{1.5, 2.5}));
            EXPECT_EQ(rep.short70_3, 70);
            ASSERT_EQ(rep.groups.size(), 1u);
            EXPECT_EQ(rep.groups[0].handles.size(), c.group_handles);
            EXPECT_EQ(rep.optional_handle360, std::optional<Handle>(0x140));
            EXPECT_EQ(rep.long160[4], 164);
            EXPECT_EQ(rep.extra.has_value(), c.link);
            if (c.link) {
                EXPECT_EQ(rep.extra->entries, (std::vector<ViewRepExtraEntry>{{1, 2, 0x150}}));
            }
            EXPECT_EQ(rep.handle340, (std::array<Handle, 3>{0x112, 0x120, 0x160}));
            EXPECT_EQ(next_raw_long(f), MARKER);
        }
    }
}

// The main stream alone, of the bytes `write` puts in it, as a record cut there would have it.
struct CutStreams {
    // Must live as long as streams, whose main reader is a view of these bytes and does not own
    // them.
    test::Bytes bytes;
    DwgStreamSet streams;
};

CutStreams cut_streams(DwgVersion v, const std::function<void(test::DwgBitWriter&)>& write) {
    test::DwgBitWriter w(v);
    write(w);
    // The bytes are stored in the result before the reader is made, so that the view refers to
    // them and not to the local writer, which is gone after the return. The text and handle
    // streams stay unset, so this helper suits functions that read from the main stream alone.
    CutStreams c;
    c.bytes = w.bytes();
    c.streams.main = dwg_bit_reader_view(c.bytes, v, platform::TextEncoding::Windows1252);
    // Set by hand because these tests call the reading functions directly and hand over nothing
    // but the streams. What such a function wants to know about the version it must find in the
    // header.
    c.streams.header.version = v;
    return c;
}

// The record ends after the first three parts of the GUID, so the last eight bytes lie beyond the
// data. They must read as zeros, and the parts read before the end must keep their values.
TEST(DwgNamedClassObject, GuidPastTheEndReadsZeros) {
    auto cut = cut_streams(DwgVersion::AC1015, [](test::DwgBitWriter& w) { w.bl(1).bs(2).bs(3); });
    const Guid guid = read_guid(cut.streams);
    EXPECT_EQ(guid.data1, 1u);
    EXPECT_EQ(guid.data3, 3u);
    EXPECT_EQ(guid.data4, (std::array<std::uint8_t, 8>{}));
}

// Four small kinds, each read from its own record with its own marker. The last kind has no
// fields, so its record is nothing but the marker, and the decoder has to accept the name without
// taking a bit.
TEST(DwgNamedClassObject, ModelSpaceSourceAndTheSmallViewKinds) {
    const DwgVersion v = DwgVersion::AC1024;
    auto f = record_frame(v, [](DwgStreamWriter& s) {
        s.main.b(true);
        for (std::uint32_t i = 1; i <= 6; ++i)
            s.main.bl(i);
        for (int i = 0; i < 16; ++i)
            s.main.bd(i);
        s.main.bl(7).bl(8);
        s.h(5, 0x201);
        write_guid(s);
        s.h(5, 0x202);
        s.h(5, 0x203);
        s.main.bl(9).bl(10);
        s.h(5, 0x204);
        s.main.rl(MARKER);
    });
    const auto source = decode_as<ViewRepModelSpaceSource>(f, "ACDBVIEWREPMODELSPACESOURCE", v);
    // The longs come from four places: six at the start, two after the matrix, the first part of
    // the GUID, and two behind the handles 0x202 and 0x203. They are gathered in the order of
    // reading, which puts the GUID part at index 8.
    EXPECT_EQ(source.int90, (std::array<std::int32_t, 11>{1, 2, 3, 4, 5, 6, 7, 8, 0x12345678, 9, 10}));
    EXPECT_EQ(source.handle5_1, 0x201u);
    EXPECT_EQ(source.bytes280[0], 1);
    EXPECT_EQ(source.handle350_1, 0x204u);
    EXPECT_EQ(next_raw_long(f), MARKER);

    auto g = record_frame(v, [](DwgStreamWriter& s) {
        s.main.bl(5).bl(2);
        s.h(5, 0x211);
        s.h(5, 0x212);
        s.main.rl(MARKER);
    });
    EXPECT_EQ(decode_as<ViewRepModelSpaceViewSelSet>(g, "ACDBSYMODELSPACEVIEWSELSET", v),
              (ViewRepModelSpaceViewSelSet{5, {0x211, 0x212}}));
    EXPECT_EQ(next_raw_long(g), MARKER);

    auto h = record_frame(v, [](DwgStreamWriter& s) { s.main.bl(1).bd(2.5).bl(3).bl(4).rl(MARKER); });
    EXPECT_EQ(decode_as<ViewRepSectionDefinition>(h, "ACDBVIEWREPSECTIONDEFINITION", v),
              (ViewRepSectionDefinition{1, 2.5, 3, 4}));
    EXPECT_EQ(next_raw_long(h), MARKER);

    auto k = record_frame(v, [](DwgStreamWriter& s) { s.main.rl(MARKER); });
    (void)decode_as<ViewRepOrientationDef>(k, "ACDBVIEWREPORIENTATIONDEF", v);
    EXPECT_EQ(next_raw_long(k), MARKER);
}

// ---- Point clouds ------------------------------------------------------------------------------

TEST(DwgNamedClassObject, PointCloudColourMapRamps) {
    for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1027}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [](DwgStreamWriter& s) {
            s.main.bs(1);
            s.t("a");
            s.t("b");
            s.t("c");
            s.main.bl(0);  // the first list is empty
            // Two ramps: number 5 with no texts and number 6 with two. Ramp 6 comes right behind
            // the zero count of ramp 5, so a text read for the empty ramp would spoil what
            // follows.
            s.main.bl(2).bs(5).bl(0).bs(6).bl(2);
            s.t("red");
            s.t("blue");
            s.main.rl(MARKER);
        });
        const auto map = decode_as<PointCloudColorMap>(f, "ACDBPOINTCLOUDCOLORMAP", v);
        EXPECT_EQ(map.text1_3, "c");
        EXPECT_TRUE(map.schemes_a.empty());
        EXPECT_EQ(map.schemes_b, (std::vector<ColorMapScheme>{{5, {}}, {6, {"red", "blue"}}}));
        EXPECT_EQ(next_raw_long(f), MARKER);
    }
}

// Two kinds of definition have the same fields, held in a shared member def, so that member alone
// is compared between them. The second part calls the common reading function directly on a record
// that ends early.
TEST(DwgNamedClassObject, PointCloudDefinitionsShareTheirFields) {
    const auto write = [](DwgStreamWriter& s) {
        s.main.bl(1);
        s.t("scan.rcp");
        s.main.b(true).bll(1000000).bd(1).bd(2).bd(3).bd(4).bd(5).bd(6).rl(MARKER);
    };
    auto f = record_frame(DwgVersion::AC1024, write);
    auto g = record_frame(DwgVersion::AC1024, write);
    const auto def = decode_as<PointCloudDef>(f, "POINTCLOUDDEF", DwgVersion::AC1024);
    EXPECT_EQ(def.def, decode_as<PointCloudDefEx>(g, "ACDBPOINTCLOUDDEFEX", DwgVersion::AC1024).def);
    EXPECT_EQ(def.def.long160_1, 1000000);
    // The six reals 1 to 6 form two points. The second takes 4, 5 and 6, so the reals are read
    // point by point.
    EXPECT_EQ(def.def.point11_1, (Point3{4, 5, 6}));
    EXPECT_EQ(next_raw_long(f), MARKER);

    // Extents past the end of the data read as zeros.
    auto cut = cut_streams(DwgVersion::AC1015, [](test::DwgBitWriter& w) { w.bl(2).t("x").b(true).bll(5); });
    const PointCloudDefData data = decode_point_cloud_def_common(cut.streams);
    EXPECT_EQ(data.text1_1, "x");
    EXPECT_EQ(data.long160_1, 5);
    EXPECT_EQ(data.point10_1, (Point3{}));
    EXPECT_EQ(data.point11_1, (Point3{}));
}

// ---- Indexes, paths, data ------------------------------------------------------------------------

TEST(DwgNamedClassObject, IndexesSkipAndCountAsTheyShould) {
    auto f = record_frame(DwgVersion::AC1015, [](DwgStreamWriter& s) {
        s.main.bl(2458000).bl(43200000);
        for (int i = 0; i < 6; ++i)
            s.main.bd(i);
        s.main.bl(1);
        s.h(5, 0x301);
        // A length of 500, then as many bytes. They are not zero throughout, so a decoder that
        // failed to pass over them would not find the marker.
        s.main.bl(500).raw(test::counting_bytes(0, 500)).rl(MARKER);
    });
    const auto index = decode_as<SpatialIndex>(f, "SPATIAL_INDEX", DwgVersion::AC1015);
    EXPECT_EQ(index.timestamp_days, 2458000);
    EXPECT_EQ(index.real40[5], 5.0);
    EXPECT_EQ(index.handles, (std::vector<Handle>{0x301}));
    EXPECT_EQ(next_raw_long(f), MARKER);

    for (const std::int32_t count : {-1, 0, 2}) {
        SCOPED_TRACE(count);
        auto g = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            s.main.bls(count);
            // The flag is in the record just when the count is positive. With -1 or 0 the marker
            // follows the count directly, and the field has to stay false.
            if (count > 0) s.main.b(true);
            for (int i = 0; i < count; ++i) {
                s.main.bd3(1, 2, 3).bd3(4, 5, 6);
                s.h(5, 0x310 + i);
            }
            s.main.rl(MARKER);
        });
        const auto partial = decode_as<PartialViewingIndex>(g, "PARTIAL_VIEWING_INDEX", DwgVersion::AC1018);
        EXPECT_EQ(partial.bool290_1, count > 0);
        // std::max turns the count of -1 into an expected size of 0 before the cast; cast
        // directly, it would become a huge unsigned number.
        EXPECT_EQ(partial.entries.size(), static_cast<std::size_t>(std::max(count, 0)));
        if (count == 2) {
            EXPECT_EQ(partial.entries[1], (PartialViewingIndexEntry{{1, 2, 3}, {4, 5, 6}, 0x311}));
        }
        EXPECT_EQ(next_raw_long(g), MARKER);
    }
}

// A cell is one value of the kind its column's type gives.
TEST(DwgNamedClassObject, DataTableCellsFollowTheirColumnTypes) {
    struct Case {
        std::int32_t rows;
        std::size_t cells;
    };
    for (const Case c : {Case{2, 2}, Case{-3, 0}, Case{0, 0}}) {
        for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1021}) {
            SCOPED_TRACE(std::string(dwg_version_name(v)) + " rows " + std::to_string(c.rows));
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                // Five is the number of columns and stands ahead of the row count. The row count
                // is signed, as one case writes -3.
                s.main.bs(2).bl(5).bls(c.rows);
                s.t("table");
                s.main.bl(2);
                s.t("reals");
                // Types 2, 1, 3 and 6 give cells of a real, a long, a text and a handle. Each cell
                // is a little different from the one before it, so the second cell can be told
                // from a repeated first one.
                for (std::size_t i = 0; i < c.cells; ++i)
                    s.main.bd(1127.0 + static_cast<double>(i));
                s.main.bl(1);
                s.t("integers");
                for (std::size_t i = 0; i < c.cells; ++i)
                    s.main.bl(7 + static_cast<std::uint32_t>(i));
                s.main.bl(3);
                s.t("texts");
                for (std::size_t i = 0; i < c.cells; ++i)
                    s.t(i == 0 ? "first" : "second");
                s.main.bl(6);
                s.t("objects");
                for (std::size_t i = 0; i < c.cells; ++i)
                    s.h(3, 0xC35 + i);
                // Put last on purpose of the layout: no cells are written for it, so after its
                // name the marker must follow. Were values read for this type, they would come out
                // of the marker.
                s.main.bl(11);  // a type whose cells have no known layout
                s.t("flags");
                s.main.rl(MARKER);
            });
            const auto table = decode_as<DataTable>(f, "DATATABLE", v);
            EXPECT_EQ(table.short70_1, 2);
            // The row count is kept as it was read, -3 included, while the columns have no cells.
            // Code that uses int91_1 as a loop bound or a size must therefore allow for negative
            // values, or go by the size of cells.
            EXPECT_EQ(table.int91_1, c.rows);
            EXPECT_EQ(table.text1_1, "table");
            ASSERT_EQ(table.columns.size(), 5u);
            EXPECT_EQ(table.columns[3].text2, "objects");
            EXPECT_EQ(table.columns[4].int92, 11);
            EXPECT_TRUE(table.columns[4].cells.empty());
            for (std::size_t column = 0; column < 4; ++column)
                EXPECT_EQ(table.columns[column].cells.size(), c.cells);
            if (c.cells == 2) {
                // A cell has a slot for each kind of value, and those that its type does not use
                // stay at zero or empty. The second real is 1127 + 1 = 1128, the second integer 7
                // + 1 = 8, and the second handle 0xC35 + 1 = 0xC36.
                EXPECT_EQ(table.columns[0].cells[1], (DataTableCell{0, 1128.0, "", 0}));
                EXPECT_EQ(table.columns[1].cells[1], (DataTableCell{8, 0.0, "", 0}));
                EXPECT_EQ(table.columns[2].cells[0], (DataTableCell{0, 0.0, "first", 0}));
                EXPECT_EQ(table.columns[3].cells[1], (DataTableCell{0, 0.0, "", 0xC36}));
            }
            EXPECT_EQ(next_raw_long(f), MARKER);
        }
    }
}

// Both objects have lists in which a handle is written ahead of its text, while the structs name
// the text first. The second one nests such a list inside another, with a handle and a count
// opening each entry.
TEST(DwgNamedClassObject, DataLinkAndContextDataManager) {
    for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1032}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [](DwgStreamWriter& s) {
            s.t("adapter");
            s.t("about");
            s.t("tip");
            s.t("conn");
            s.main.bl(1).bl(2).bl(3);
            // Eight shorts with the values 170 to 177. The last, 177 at index 7, confirms that the
            // full run was read, and the long 4 behind it that no more was taken.
            for (std::uint16_t i = 0; i < 8; ++i)
                s.main.bs(170 + i);
            s.main.bl(4);
            s.t("t304");
            s.main.bl(1);
            s.h(5, 0x401);
            s.t("target");
            s.h(5, 0x402);
            s.main.rl(MARKER);
        });
        const auto link = decode_as<DataLink>(f, "DATALINK", v);
        EXPECT_EQ(link.text302_1, "conn");
        EXPECT_EQ(link.short170[7], 177);
        EXPECT_EQ(link.int93_1, 4);
        EXPECT_EQ(link.entries, (std::vector<DataLinkEntry>{{"target", 0x401}}));
        // Written after the list of entries, so it has the right value only if the list took
        // exactly one handle, 0x401, from the same stream.
        EXPECT_EQ(link.handle360_1, 0x402u);
        EXPECT_EQ(next_raw_long(f), MARKER);

        auto g = record_frame(v, [](DwgStreamWriter& s) {
            s.h(5, 0x500);
            s.main.bl(1);
            s.h(5, 0x501);
            s.main.bl(2);
            s.h(5, 0x502);
            s.t("one");
            s.h(5, 0x503);
            s.t("two");
            s.main.rl(MARKER);
        });
        const auto manager = decode_as<ContextDataManager>(g, "CONTEXTDATAMANAGER", v);
        EXPECT_EQ(manager.handle340_1, 0x500u);
        ASSERT_EQ(manager.entries.size(), 1u);
        EXPECT_EQ(manager.entries[0].handle, 0x501u);
        EXPECT_EQ(manager.entries[0].items,
                  (std::vector<ContextDataManagerItem>{{"one", 0x502}, {"two", 0x503}}));
        EXPECT_EQ(next_raw_long(g), MARKER);
    }
}

// For kinds whose fields follow one another without lists or branches. A case names the object,
// writes its fields and gives the finished value; to cover another plain kind, add a row. The
// three versions share the expected value, so a kind whose layout changes between them does not
// belong here.
TEST(DwgNamedClassObject, PlainLayoutsReadTheirRowsInOrder) {
    struct Case {
        std::string_view name;
        std::function<void(DwgStreamWriter&)> write;
        // Held as the full variant, so that the comparison covers the kind as well as the fields:
        // two variants with different alternatives are unequal whatever they contain.
        AuxiliaryData expected;
    };
    const Case cases[] = {
        {"MOTIONPATH",
         [](DwgStreamWriter& s) {
             s.main.bl(1);
             s.h(5, 0x11);
             s.h(5, 0x12);
             s.h(5, 0x13);
             // The two shorts have different values, 30 and 24, so exchanging them fails. The
             // other rows likewise use rising or distinct numbers for neighbouring fields of one
             // type.
             s.main.bs(30).bs(24).b(true);
         },
         MotionPath{1, 0x11, 0x12, 0x13, 30, 24, true}},
        {"ACDBCURVEPATH",
         [](DwgStreamWriter& s) {
             s.main.bl(2);
             s.h(5, 0x14);
         },
         CurvePath{2, 0x14}},
        {"POINTPATH", [](DwgStreamWriter& s) { s.main.bs(3).bd3(1, 2, 3); }, PointPath{3, {1, 2, 3}}},
        {"TVDEVICEPROPERTIES",
         [](DwgStreamWriter& s) { s.main.bl(1).bs(2).bl(3).bll(4).bll(5).bll(6).bl(7).bd(8).bd(9); },
         TvDeviceProperties{1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"COORDINATION_MODEL_DEFINITION",
         [](DwgStreamWriter& s) {
             s.main.bs(1);
             s.t("model.nwd");
             s.main.b(true).bd(1).bd(2).bd(3).bd(4).bd(5).bd(6).b(false);
         },
         NavisworksModelDef{1, "model.nwd", true, {1, 2, 3}, {4, 5, 6}, false}},
        {"GEOMAPIMAGE",
         [](DwgStreamWriter& s) { s.main.bl(1).rd3(1, 2, 3).rd2(4, 5).bs(6).b(true).rc(7).rc(8).rc(9); },
         GeomapImage{1, {1, 2, 3}, {4, 5}, 6, true, 7, 8, 9}},
        {"GROUND_PLANE_BACKGROUND",
         [](DwgStreamWriter& s) { s.main.bl(1).bl(2).bl(3).bl(4).bl(5).bl(6).bl(7); },
         GroundPlaneBackground{1, 2, 3, 4, 5, 6, 7}},
        {"SKYLIGHT_BACKGROUND",
         [](DwgStreamWriter& s) {
             s.main.bl(1);
             s.h(5, 0x15);
         },
         SkylightBackground{1, 0x15}},
        {"SOLID_BACKGROUND", [](DwgStreamWriter& s) { s.main.bl(1).bl(0xC2010203u); },
         SolidBackground{1, static_cast<std::int32_t>(0xC2010203u)}},
        {"RENDERGLOBAL",
         [](DwgStreamWriter& s) {
             s.main.bl(1).bl(2).bl(3).b(true);
             s.t("out.png");
             s.main.bl(640).bl(480).b(false).b(true);
         },
         RenderGlobal{1, 2, 3, true, "out.png", 640, 480, false, true}},
        {"RENDERENVIRONMENT",
         [](DwgStreamWriter& s) {
             // The three bytes and the four reals are written singly but expected as two groups,
             // so the row also checks where one group ends and the other begins.
             s.main.bl(1).b(true).b(false).rc(10).rc(20).rc(30).bd(1).bd(2).bd(3).bd(4).b(true);
             s.t("env.png");
         },
         RenderEnvironment{1, true, false, {10, 20, 30}, {1, 2, 3, 4}, true, "env.png"}},
        {"POINTCLOUDDEF_REACTOR_EX", [](DwgStreamWriter& s) { s.main.bl(3); }, PointCloudDefReactorEx{3}},
        {"ACMESCOPE", [](DwgStreamWriter& s) { s.main.bs(4); }, AcmeScope{4}},
        {"ACMECOMMANDHISTORY", [](DwgStreamWriter& s) { s.main.bs(5); }, AcmeCommandHistory{5}},
        {"ACMESTATEMGR", [](DwgStreamWriter& s) { s.main.bs(6); }, AcmeStateManager{6}},
        {"CSACDOCUMENTOPTIONS", [](DwgStreamWriter& s) { s.main.bs(7); }, CsacDocumentOptions{7}},
        {"ACDBVIEWREPSTANDARD", [](DwgStreamWriter& s) { s.main.bl(1).bl(2).bl(3).bl(4).bl(5).bl(6); },
         ViewRepStandard{{1, 2, 3, 4, 5, 6}}},
        {"ACDBVIEWREPORIENTATION", [](DwgStreamWriter& s) { s.main.bd3(1, 2, 3).bd3(4, 5, 6).bd3(0, 0, 1); },
         ViewRepOrientation{{1, 2, 3}, {4, 5, 6}, {0, 0, 1}}},
        {"ACDBVIEWREPSOURCEMGR",
         [](DwgStreamWriter& s) {
             s.main.b(true);
             s.h(5, 0x16);
             s.main.bl(9);
         },
         ViewRepSourceManager{true, 0x16, 9}},
    };
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1021, DwgVersion::AC1032}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(dwg_version_name(v)) + " " + std::string(c.name));
            auto f = record_frame(v, [&](DwgStreamWriter& s) {
                c.write(s);
                // Added here for the whole table, so the write functions of the rows must end with
                // the last field of their object and leave the marker out.
                s.main.rl(MARKER);
            });
            const auto data = decode(f, c.name, v);
            ASSERT_TRUE(data.has_value());
            EXPECT_TRUE(*data == c.expected);
            EXPECT_EQ(next_raw_long(f), MARKER);
        }
    }
}

// Calls the reading function directly, since decode_named_class_object declines both names of this
// object and would not get as far as the layout.
TEST(DwgNamedClassObject, PersistentSubentityManagerLayout) {
    auto f = record_frame(DwgVersion::AC1024, [](DwgStreamWriter& s) {
        // Five plain numbers, then two counted lists. The first count is 2, with the values 6 and
        // 7; the second is -5 and must give an empty list, with the marker right behind the count.
        s.main.bl(1).bl(2).bl(3).bl(4).bl(5).bl(2).bl(6).bl(7).bls(-5).rl(MARKER);
    });
    const AcDbPersSubentManager manager = decode_pers_subent_manager(f.streams());
    EXPECT_EQ(manager.numbers, (std::array<std::int32_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(manager.first_values, (std::vector<std::int32_t>{6, 7}));
    EXPECT_TRUE(manager.second_values.empty());
    EXPECT_EQ(next_raw_long(f), MARKER);
}

}  // namespace
}  // namespace cad
