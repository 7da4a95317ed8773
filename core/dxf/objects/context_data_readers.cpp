// Object context data: the sixteen context-data names share one reader. It collects the object's
// values by subclass, takes the fields every kind shares, then the fields of the kind the object
// name selects, in table order: each take consumes the first queued value of its code, so the
// order of the takes is the order in which repeated codes are handed out.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/dxf/entities/mleader_context_reader.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/objects/dxf_object_readers.h"

namespace cad {

namespace {

// Reads object context data into a record with shared fields and a payload that depends on the
// object name, and maps such a record back to its name. dxf_read_object_context_data first queues
// the pairs by subclass and code, then takes the shared fields, then calls the reader for the
// kind. CONTEXT_NAMES links names to kinds in both directions. The readers share one set of
// queues, so a value taken by an earlier step is gone for the later ones. Counts from the file are
// bounded by the number of pairs seen before they size a list.
constexpr std::string_view OBJECT_CONTEXT = "AcDbObjectContextData";
constexpr std::string_view ANNOT_SCALE_CONTEXT = "AcDbAnnotScaleObjectContextData";
constexpr std::string_view LEADER_CONTEXT = "AcDbLeaderObjectContextData";
constexpr std::string_view BLKREF_CONTEXT = "AcDbBlkRefObjectContextData";
constexpr std::string_view TEXT_CONTEXT = "AcDbTextObjectContextData";
constexpr std::string_view FCF_CONTEXT = "AcDbFcfObjectContextData";
constexpr std::string_view MTEXT_CONTEXT = "AcDbMTextObjectContextData";
constexpr std::string_view MTEXT_ATTRIBUTE_CONTEXT = "AcDbMTextAttributeObjectContextData";
constexpr std::string_view DIMENSION_CONTEXT = "AcDbDimensionObjectContextData";
constexpr std::string_view HATCH_CONTEXT = "AcDbHatchObjectContextData";
constexpr std::string_view HATCH_VIEW_CONTEXT = "AcDbHatchViewContextData";

// These caps are the fixed upper limits for counts read from the file. bounded_count also applies
// the pair budget, so the smaller of the two decides.
constexpr std::int32_t VERTEX_CAP = 100000;
constexpr std::int32_t COLUMN_HEIGHT_CAP = 100000;
constexpr std::int32_t PATTERN_CAP = 10000;
constexpr std::int32_t INTEGER_LIST_CAP = 100000;

// The order must match the alternatives of ContextDataPayload, because dxf_context_data_name casts
// the payload's index to this type. Insert a new kind at the same position in both. The order of
// CONTEXT_NAMES is independent of this one.
enum class ContextKind : std::uint8_t {
    AnnotScale,
    BlkRef,
    Text,
    MText,
    Dimension,
    MLeader,
    MTextAttribute,
    Leader,
    Fcf,
    HatchScale,
    HatchView,
};

// One row of the name table. The last two fields have a meaning just for rows of kind Dimension;
// other rows leave them at their defaults.
struct ContextName {
    std::string_view name;
    ContextKind kind;
    DimensionContextKind dimension = DimensionContextKind::Aligned;
    std::string_view dimension_subclass = {};
};

// Six names share the kind Dimension and differ in the dimension kind and in the subclass that
// holds their extra points. The first row is also the fallback in dxf_context_data_name, so it
// must remain the annotation-scale one.
constexpr std::array<ContextName, 16> CONTEXT_NAMES{{
    {"ACDB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS", ContextKind::AnnotScale},
    {"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS", ContextKind::BlkRef},
    {"ACDB_TEXTOBJECTCONTEXTDATA_CLASS", ContextKind::Text},
    {"ACDB_FCFOBJECTCONTEXTDATA_CLASS", ContextKind::Fcf},
    {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", ContextKind::Leader},
    {"ACDB_MLEADEROBJECTCONTEXTDATA_CLASS", ContextKind::MLeader},
    {"ACDB_MTEXTOBJECTCONTEXTDATA_CLASS", ContextKind::MText},
    {"ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS", ContextKind::MTextAttribute},
    {"ACDB_ALDIMOBJECTCONTEXTDATA_CLASS", ContextKind::Dimension, DimensionContextKind::Aligned,
     "AcDbAlignedDimensionObjectContextData"},
    {"ACDB_ANGDIMOBJECTCONTEXTDATA_CLASS", ContextKind::Dimension, DimensionContextKind::Angular,
     "AcDbAngularDimensionObjectContextData"},
    {"ACDB_DMDIMOBJECTCONTEXTDATA_CLASS", ContextKind::Dimension, DimensionContextKind::Diametric,
     "AcDbDiametricDimensionObjectContextData"},
    {"ACDB_RADIMOBJECTCONTEXTDATA_CLASS", ContextKind::Dimension, DimensionContextKind::Radial,
     "AcDbRadialDimensionObjectContextData"},
    {"ACDB_RADIMLGOBJECTCONTEXTDATA_CLASS", ContextKind::Dimension, DimensionContextKind::RadialLarge,
     "AcDbRadialDimensionLargeObjectContextData"},
    {"ACDB_ORDDIMOBJECTCONTEXTDATA_CLASS", ContextKind::Dimension, DimensionContextKind::Ordinate,
     "AcDbOrdinateDimensionObjectContextData"},
    {"ACDB_HATCHSCALECONTEXTDATA_CLASS", ContextKind::HatchScale},
    {"ACDB_HATCHVIEWCONTEXTDATA_CLASS", ContextKind::HatchView},
}};

// A count from the file, clamped to 0..`cap`, and further bounded by the object's pair count so
// that the defaults padded past the values never outnumber the pairs.
std::size_t bounded_count(std::int32_t count, std::int32_t cap, std::size_t budget) {
    // Clamping comes before the cast, since a negative number cast to std::size_t would become
    // huge. For example, -3 gives 0, and 500 with a cap of 10000 and a budget of 40 gives 40.
    const std::int32_t clamped = std::clamp(count, 0, cap);
    return std::min(static_cast<std::size_t>(clamped), budget);
}

// Any nonzero integer counts as true, not just 1.
bool take_flag(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    return dxf_values_take_i32(values, subclass, code) != 0;
}

Point2 take_point2(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    const auto [x, y] = dxf_values_take_point2(values, subclass, code);
    return {x, y};
}

BlkRefContext read_blkref(DxfRecordValues& v) {
    BlkRefContext c;
    c.rotation = dxf_values_take_f64(v, BLKREF_CONTEXT, 50);
    c.insertion_point = dxf_values_take_point3(v, BLKREF_CONTEXT, 10);
    c.x_scale = dxf_values_take_f64(v, BLKREF_CONTEXT, 41);
    c.y_scale = dxf_values_take_f64(v, BLKREF_CONTEXT, 42);
    c.z_scale = dxf_values_take_f64(v, BLKREF_CONTEXT, 43);
    return c;
}

TextContext read_text(DxfRecordValues& v) {
    TextContext c;
    c.value_70 = dxf_values_take_i16(v, TEXT_CONTEXT, 70);
    c.rotation = dxf_values_take_f64(v, TEXT_CONTEXT, 50);
    c.insertion_point = take_point2(v, TEXT_CONTEXT, 10);
    c.alignment_point = take_point2(v, TEXT_CONTEXT, 11);
    return c;
}

FcfContext read_fcf(DxfRecordValues& v) {
    FcfContext c;
    c.insertion_point = dxf_values_take_point3(v, FCF_CONTEXT, 10);
    c.x_direction = dxf_values_take_point3(v, FCF_CONTEXT, 11);
    return c;
}

// The vertex count sizes the loop, so it is taken first. All fields come from the one subclass
// chosen here; the two are not mixed within a leader.
LeaderContext read_leader(DxfRecordValues& v, std::size_t budget) {
    // The leader's own subclass when it holds the count, else the annotation-scale subclass.
    const std::string_view s =
        dxf_values_find_queue(v, LEADER_CONTEXT, 70) ? LEADER_CONTEXT : ANNOT_SCALE_CONTEXT;
    LeaderContext c;
    const std::size_t count = bounded_count(dxf_values_take_i32(v, s, 70), VERTEX_CAP, budget);
    c.vertices.reserve(count);
    // Vertices are the first code-10 points in file order. If the count exceeds the points
    // present, the rest are padded with defaults, up to the budget.
    for (std::size_t i = 0; i < count; ++i)
        c.vertices.push_back(dxf_values_take_point3(v, s, 10));
    c.point_11 = dxf_values_take_point3(v, s, 11);
    c.flag_290 = take_flag(v, s, 290);
    c.point_12 = dxf_values_take_point3(v, s, 12);
    c.point_13 = dxf_values_take_point3(v, s, 13);
    return c;
}

// The multi-line text fields, all from `s`.
MTextContext read_mtext_fields(DxfRecordValues& v, std::string_view s, std::size_t budget) {
    MTextContext c;
    c.value_70 = dxf_values_take_i32(v, s, 70);
    c.insertion_point = dxf_values_take_point3(v, s, 10);
    c.x_direction = dxf_values_take_point3(v, s, 11);
    c.value_40 = dxf_values_take_f64(v, s, 40);
    c.value_41 = dxf_values_take_f64(v, s, 41);
    c.value_42 = dxf_values_take_f64(v, s, 42);
    c.value_43 = dxf_values_take_f64(v, s, 43);
    c.column_kind = dxf_values_take_i32(v, s, 71);
    // Kind 0 has no column data, so columns stays empty and codes 72 to 74 and 44 to 46 are not
    // taken.
    if (c.column_kind == 0) return c;
    MTextColumns& columns = c.columns.emplace();
    columns.column_count = dxf_values_take_i32(v, s, 72);
    columns.value_44 = dxf_values_take_f64(v, s, 44);
    columns.value_45 = dxf_values_take_f64(v, s, 45);
    // The raw integers are kept in locals because the test below needs value_73 before the column
    // heights are read.
    const std::int32_t value_73 = dxf_values_take_i32(v, s, 73);
    const std::int32_t value_74 = dxf_values_take_i32(v, s, 74);
    columns.flag_73 = value_73 != 0;
    columns.flag_74 = value_74 != 0;
    // Individual heights are read just for column kind 2 with a zero 73 value. With a column count
    // of 3, three code-46 values follow; in other cases column_heights stays empty while
    // column_count is still stored.
    if (c.column_kind == 2 && value_73 == 0) {
        // The bound limits the loop but not the stored field: column_count keeps the number from
        // the file even when fewer heights are read.
        const std::size_t count = bounded_count(columns.column_count, COLUMN_HEIGHT_CAP, budget);
        columns.column_heights.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            columns.column_heights.push_back(dxf_values_take_f64(v, s, 46));
    }
    return c;
}

// Reads the text fields, then the attribute flag, then the embedded text. When the text subclass
// has no code-70 queue, the text fields come from the annotation-scale subclass, which the
// embedded text uses too. The first 70, 10 and 11 values there then belong to the attribute and
// the next ones to the embedded text, so the two parts must not be swapped.
MTextAttributeContext read_mtext_attribute(DxfRecordValues& v, std::size_t budget) {
    MTextAttributeContext c;
    const std::string_view t =
        dxf_values_find_queue(v, TEXT_CONTEXT, 70) ? TEXT_CONTEXT : ANNOT_SCALE_CONTEXT;
    c.value_70 = dxf_values_take_i16(v, t, 70);
    // The file holds degrees and the field holds radians, so 180 becomes about 3.14159.
    c.rotation = dxf_values_take_f64(v, t, 50) * DXF_DEGREES_TO_RADIANS;
    c.insertion_point = take_point2(v, t, 10);
    c.alignment_point = take_point2(v, t, 11);
    const std::string_view a = dxf_values_find_queue(v, MTEXT_ATTRIBUTE_CONTEXT, 290)
                                   ? MTEXT_ATTRIBUTE_CONTEXT
                                   : ANNOT_SCALE_CONTEXT;
    c.has_embedded_mtext = take_flag(v, a, 290);
    // The flag alone is not enough: without a code-70 queue in the object context subclass,
    // embedded_mtext stays empty although has_embedded_mtext is true. Code that uses the embedded
    // text must test the optional itself.
    if (c.has_embedded_mtext && dxf_values_find_queue(v, OBJECT_CONTEXT, 70)) {
        EmbeddedMTextContext& e = c.embedded_mtext.emplace();
        // The caller has already taken the first 70, 290 and 340 values of these subclasses for
        // the outer object, so these takes get the second ones, which belong to the embedded text.
        e.value_70 = dxf_values_take_i16(v, OBJECT_CONTEXT, 70);
        e.flag_290 = take_flag(v, OBJECT_CONTEXT, 290);
        e.scale_handle = dxf_values_take_handle(v, ANNOT_SCALE_CONTEXT, 340);
        e.mtext = read_mtext_fields(v, ANNOT_SCALE_CONTEXT, budget);
    }
    return c;
}

// The common dimension fields come from one subclass, and the points that differ by kind from the
// subclass named in the table row. Points that a kind does not use keep their defaults.
DimensionContext read_dimension(DxfRecordValues& v, const ContextName& name) {
    constexpr std::string_view s = DIMENSION_CONTEXT;
    DimensionContext c;
    // Code 2 is taken as a handle here, not as text.
    c.block_handle = dxf_values_take_handle(v, s, 2);
    c.flag_293 = take_flag(v, s, 293);
    c.point_10 = take_point2(v, s, 10);
    c.flag_294 = take_flag(v, s, 294);
    c.value_140 = dxf_values_take_f64(v, s, 140);
    c.flag_298 = take_flag(v, s, 298);
    c.flag_291 = take_flag(v, s, 291);
    c.flag_70 = take_flag(v, s, 70);
    c.flag_292 = take_flag(v, s, 292);
    c.flag_71 = take_flag(v, s, 71);
    // Only the low byte is kept. Going through the unsigned 16-bit type gives negative input a
    // defined bit pattern: -1 becomes 65535 and then 255, and 260 becomes 4.
    c.value_280 =
        static_cast<std::uint8_t>(static_cast<std::uint16_t>(dxf_values_take_i16(v, s, 280)) & 0xFF);
    c.flag_295 = take_flag(v, s, 295);
    c.flag_296 = take_flag(v, s, 296);
    c.flag_297 = take_flag(v, s, 297);
    // dxf_context_data_name compares this value to choose among the six dimension names.
    c.kind = name.dimension;
    const std::string_view k = name.dimension_subclass;
    // Three kinds have just point_11, two have point_11 and point_12, and the large radial kind
    // has point_12 and point_13 but no point_11.
    switch (name.dimension) {
        case DimensionContextKind::Aligned:
        case DimensionContextKind::Angular:
        case DimensionContextKind::Radial:
            c.point_11 = dxf_values_take_point3(v, k, 11);
            break;
        case DimensionContextKind::Diametric:
        case DimensionContextKind::Ordinate:
            c.point_11 = dxf_values_take_point3(v, k, 11);
            c.point_12 = dxf_values_take_point3(v, k, 12);
            break;
        case DimensionContextKind::RadialLarge:
            c.point_12 = dxf_values_take_point3(v, k, 12);
            c.point_13 = dxf_values_take_point3(v, k, 13);
            break;
    }
    return c;
}

// The pattern part is read from the hatch subclass by the function that the hatch scale kind uses,
// and the view fields from their own subclass. Codes such as 10 and 290 occur in both, and the
// subclass keeps them apart.
HatchViewContext read_hatch_view(DxfRecordValues& v, std::size_t budget) {
    HatchViewContext c;
    c.hatch = dxf_read_hatch_context_data(v, budget);
    c.handle_330 = dxf_values_take_handle(v, HATCH_VIEW_CONTEXT, 330);
    c.point_10 = dxf_values_take_point3(v, HATCH_VIEW_CONTEXT, 10);
    c.angle_51 = dxf_values_take_f64(v, HATCH_VIEW_CONTEXT, 51) * DXF_DEGREES_TO_RADIANS;
    c.flag_290 = take_flag(v, HATCH_VIEW_CONTEXT, 290);
    return c;
}

}  // namespace

// The comparison is exact, including case, and covers the sixteen names of the table.
bool dxf_is_context_data_name(std::string_view name) {
    return std::any_of(CONTEXT_NAMES.begin(), CONTEXT_NAMES.end(),
                       [&](const ContextName& entry) { return entry.name == name; });
}

// Finds the name to which a record belongs from the payload it holds. The payload must be set,
// since it is dereferenced without a test.
std::string_view dxf_context_data_name(const ObjectContextData& object) {
    const ContextDataPayload& payload = *object.payload;
    ContextKind kind = static_cast<ContextKind>(payload.index());
    for (const ContextName& entry : CONTEXT_NAMES) {
        if (entry.kind != kind) continue;
        // The dimension rows share one kind, so the dimension kind decides between them. std::get
        // throws if the payload holds another type, which is why the enum order must agree with
        // the variant.
        if (kind == ContextKind::Dimension && entry.dimension != std::get<DimensionContext>(payload).kind)
            continue;
        return entry.name;
    }
    // No matching row leads to the annotation-scale name.
    return CONTEXT_NAMES.front().name;
}

// Lines and dashes come from flat queues: each line takes the next dash count and then that many
// code-49 lengths. With counts 2 and 1 and lengths 5, 3, 8, the first line gets 5 and 3 and the
// second gets 8.
HatchContextData dxf_read_hatch_context_data(DxfRecordValues& v, std::size_t budget) {
    constexpr std::string_view s = HATCH_CONTEXT;
    HatchContextData c;
    // Step 1 and 2: the pattern lines, each with its dashes.
    std::size_t padded = budget;
    const std::size_t lines = bounded_count(dxf_values_take_i32(v, s, 78), PATTERN_CAP, padded);
    padded -= lines;
    c.pattern_lines.reserve(lines);
    for (std::size_t i = 0; i < lines; ++i) {
        HatchPatternLine line;
        line.angle = dxf_values_take_f64(v, s, 53) * DXF_DEGREES_TO_RADIANS;
        line.base_point = {dxf_values_take_f64(v, s, 43), dxf_values_take_f64(v, s, 44)};
        line.offset = {dxf_values_take_f64(v, s, 45), dxf_values_take_f64(v, s, 46)};
        const std::size_t dashes = bounded_count(dxf_values_take_i32(v, s, 79), PATTERN_CAP, padded);
        padded -= dashes;
        line.dash_lengths.reserve(dashes);
        for (std::size_t j = 0; j < dashes; ++j)
            line.dash_lengths.push_back(dxf_values_take_f64(v, s, 49));
        c.pattern_lines.push_back(std::move(line));
    }
    // Step 3.
    c.value_40 = dxf_values_take_f64(v, s, 40);
    c.point_10 = dxf_values_take_point3(v, s, 10);
    // Step 4: a count, then that many further 90 values.
    const std::size_t count = bounded_count(dxf_values_take_i32(v, s, 90), INTEGER_LIST_CAP, padded);
    c.values_90.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        c.values_90.push_back(dxf_values_take_i32(v, s, 90));
    // Step 5.
    c.flag_290 = take_flag(v, s, 290);
    return c;
}

Result<ObjectContextData> dxf_read_object_context_data(DxfPairReader& reader, std::string_view name) {
    const auto* entry = std::find_if(CONTEXT_NAMES.begin(), CONTEXT_NAMES.end(),
                                     [&](const ContextName& e) { return e.name == name; });
    // An unknown name is read as plain annotation-scale data, so just the shared fields are
    // filled. The name itself is not stored, and dxf_context_data_name would return the
    // annotation-scale name for the result.
    const ContextName kind =
        entry != CONTEXT_NAMES.end() ? *entry : ContextName{name, ContextKind::AnnotScale};

    // Step 1: the collection loop.
    ObjectContextData object;
    DxfRecordValues values;
    DxfQueuedObjectCommon common;
    std::size_t pair_count = 0;
    MLeaderContext mleader;
    DxfRecordFrame frame(reader);
    auto read = dxf_for_each_record_pair(frame, [&](DxfPair& pair) -> Result<void> {
        // Counts each pair handed to this callback, including those that common accepts. The total
        // later serves as the budget for the list counts.
        ++pair_count;
        // Pairs accepted here belong to the object's common data and are not queued. This comes
        // before the push below, which files the value under common.subclass.
        if (common.take(object.common, pair)) return {};
        // The nested leader context has its own reader, which continues on the frame's underlying
        // reader. Its content goes straight into mleader instead of the queues, and its error, if
        // it fails, is returned through the loop.
        if (pair.code == 300 && kind.kind == ContextKind::MLeader && pair.text.starts_with("CONTEXT_DATA"))
            return dxf_read_mleader_context(frame.reader(), mleader);
        dxf_values_push(values, common.subclass, pair.code, pair.text);
        return {};
    });
    // A failed read ends here with the error, and the values queued so far are dropped.
    if (!read) return std::move(read).error();

    // Step 2: the shared fields come first, so that a second value of their codes stays queued
    // for the kind.
    object.value_70 = dxf_values_take_i16(values, OBJECT_CONTEXT, 70);
    object.flag_290 = take_flag(values, OBJECT_CONTEXT, 290);
    object.scale_handle = dxf_values_take_handle(values, ANNOT_SCALE_CONTEXT, 340);

    // Step 3: the kind's fields in table order.
    ContextDataPayload& payload = *object.payload;
    switch (kind.kind) {
        case ContextKind::AnnotScale:
            // This kind has no fields beyond the shared ones.
            payload = AnnotScaleContext{};
            break;
        case ContextKind::BlkRef:
            payload = read_blkref(values);
            break;
        case ContextKind::Text:
            payload = read_text(values);
            break;
        case ContextKind::MText:
            payload = read_mtext_fields(values, MTEXT_CONTEXT, pair_count);
            break;
        case ContextKind::Dimension:
            payload = read_dimension(values, kind);
            break;
        case ContextKind::MLeader:
            // Filled during the collection loop. If the record had no such section, the
            // default-constructed context is stored.
            payload = std::move(mleader);
            break;
        case ContextKind::MTextAttribute:
            payload = read_mtext_attribute(values, pair_count);
            break;
        case ContextKind::Leader:
            payload = read_leader(values, pair_count);
            break;
        case ContextKind::Fcf:
            payload = read_fcf(values);
            break;
        case ContextKind::HatchScale:
            payload = dxf_read_hatch_context_data(values, pair_count);
            break;
        case ContextKind::HatchView:
            payload = read_hatch_view(values, pair_count);
            break;
    }
    return object;
}

}  // namespace cad
