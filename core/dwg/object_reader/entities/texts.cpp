/*
 * Decodes the text-like entities: plain text, attributes and their definitions, RTEXT, arc-aligned
 * text and position markers. Each arm works in two steps: a decode function takes the raw fields
 * from the streams in stored order, then the arm maps them onto a model entity and gives it the
 * common part. Plain text and both attribute kinds share decode_text_common for reading and
 * fill_text_common for mapping, and differ in what they read after the text part. The streams
 * carry no field names, so the order of reads, handles included, is part of the format.
 */
#include "core/dwg/object_reader/entities/texts.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "core/dwg/object_reader/dwg_fields.h"
#include "core/model/entities/modeler.h"
#include "core/model/record_layout.h"

namespace cad {

namespace {

// The AC1012 and AC1014 form of the text part: a plain run of fields.
struct TextPartR13 {
    // Stored once and used as the z of both the insertion and the alignment point.
    double elevation = 0.0;
    Point2 insertion;
    Point2 alignment;
    Vector3 extrusion{0.0, 0.0, 1.0};
    double thickness = 0.0;
    double oblique = 0.0;
    double rotation = 0.0;
    double height = 0.0;
    double width_factor = 0.0;
    std::string value;
    std::uint16_t generation = 0;
    std::uint16_t horizontal_alignment = 0;
    std::uint16_t vertical_alignment = 0;
};

// Row order is read order, so rows cannot be sorted or regrouped. The style handle is missing on
// purpose: attributes read more fields before it, so the callers of decode_text_common fetch it.
constexpr DwgField<TextPartR13> TEXT_PART_R13_ROWS[] = {
    {DwgCode::BD, DWG_EVERY_VERSION, &TextPartR13::elevation},
    {DwgCode::RD2, DWG_EVERY_VERSION, &TextPartR13::insertion},
    {DwgCode::RD2, DWG_EVERY_VERSION, &TextPartR13::alignment},
    {DwgCode::BD3, DWG_EVERY_VERSION, &TextPartR13::extrusion},
    {DwgCode::BD, DWG_EVERY_VERSION, &TextPartR13::thickness},
    {DwgCode::BD, DWG_EVERY_VERSION, &TextPartR13::oblique},
    {DwgCode::BD, DWG_EVERY_VERSION, &TextPartR13::rotation},
    {DwgCode::BD, DWG_EVERY_VERSION, &TextPartR13::height},
    {DwgCode::BD, DWG_EVERY_VERSION, &TextPartR13::width_factor},
    {DwgCode::T, DWG_EVERY_VERSION, &TextPartR13::value},
    {DwgCode::BS, DWG_EVERY_VERSION, &TextPartR13::generation},
    {DwgCode::BS, DWG_EVERY_VERSION, &TextPartR13::horizontal_alignment},
    {DwgCode::BS, DWG_EVERY_VERSION, &TextPartR13::vertical_alignment},
};
static_assert(dwg_fields_valid(TEXT_PART_R13_ROWS));

// The fixed run of an RTEXT record.
constexpr DwgField<DecodedRText> RTEXT_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedRText::insertion},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedRText::extrusion},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedRText::rotation},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedRText::height},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedRText::flags},
    {DwgCode::T, DWG_EVERY_VERSION, &DecodedRText::contents},
    {DwgCode::H, DWG_EVERY_VERSION, &DecodedRText::style},
};
static_assert(dwg_fields_valid(RTEXT_ROWS));

// The fixed run of a GEOPOSITIONMARKER record before its optional MTEXT body.
struct GeoMarkerRun {
    std::int32_t marker_type = 0;
    Point3 position;
    double radius = 0.0;
    std::string notes;
    double landing_gap = 0.0;
    bool enable_frame_text = false;
    std::uint8_t text_alignment = 0;
    // Last of the run, since it tells whether an MTEXT body follows at once. It steers decoding
    // and is not passed on; the result shows the same by whether its mtext is set.
    bool has_mtext = false;
};

constexpr DwgField<GeoMarkerRun> GEO_MARKER_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &GeoMarkerRun::marker_type},
    {DwgCode::BD3, DWG_EVERY_VERSION, &GeoMarkerRun::position},
    {DwgCode::BD, DWG_EVERY_VERSION, &GeoMarkerRun::radius},
    {DwgCode::T, DWG_EVERY_VERSION, &GeoMarkerRun::notes},
    {DwgCode::BD, DWG_EVERY_VERSION, &GeoMarkerRun::landing_gap},
    {DwgCode::B, DWG_EVERY_VERSION, &GeoMarkerRun::enable_frame_text},
    {DwgCode::RC, DWG_EVERY_VERSION, &GeoMarkerRun::text_alignment},
    {DwgCode::B, DWG_EVERY_VERSION, &GeoMarkerRun::has_mtext},
};
static_assert(dwg_fields_valid(GEO_MARKER_ROWS));

// The data-flag form of AC1015 and later: a set flag bit leaves its field out.
DecodedTextCommon read_flagged_text_part(DwgStreamSet& streams) {
    DwgBitReader& m = streams.main;
    DecodedTextCommon t;
    // With flags 0xFF just the insertion, extrusion, thickness, height and value are read; with 0
    // every field is present.
    const std::uint8_t flags = dwg_read_raw_char(m);
    // Stored ahead of the insertion point, so it is held until x and y are known.
    const double elevation = (flags & 0x01) == 0 ? dwg_read_raw_double(m) : 0.0;
    const Point2 insertion = dwg_read_2rd(m);
    t.insertion = Point3{insertion.x, insertion.y, elevation};
    double ax = 0.0;
    double ay = 0.0;
    // Each coordinate is coded against the matching insertion coordinate, which must therefore be
    // read first. When the point is left out, x and y stay 0 rather than copying the insertion;
    // has_alignment_point decides later whether the point counts.
    if ((flags & 0x02) == 0) {
        ax = dwg_read_bit_double_default(m, insertion.x);
        ay = dwg_read_bit_double_default(m, insertion.y);
    }
    t.alignment = Point3{ax, ay, elevation};
    // Extrusion and thickness have no flag bit, because their encodings carry a short form for the
    // usual value.
    t.extrusion = dwg_read_bit_extrusion(m);
    t.thickness = dwg_read_bit_thickness(m);
    if ((flags & 0x04) == 0) t.oblique = dwg_read_raw_double(m);
    if ((flags & 0x08) == 0) t.rotation = dwg_read_raw_double(m);
    t.height = dwg_read_raw_double(m);
    // A factor that is left out means 1, the natural width; 0 would collapse the text.
    t.width_factor = (flags & 0x10) == 0 ? dwg_read_raw_double(m) : 1.0;
    t.value = dwg_read_set_text(streams);
    // The last three fields keep the defaults of DecodedTextCommon when their bits are set. The
    // value has to be read before them, as texts may share the main stream.
    if ((flags & 0x20) == 0) t.generation = dwg_read_bit_short(m);
    if ((flags & 0x40) == 0) t.horizontal_alignment = dwg_read_bit_short(m);
    if ((flags & 0x80) == 0) t.vertical_alignment = dwg_read_bit_short(m);
    return t;
}

// ATTRIB and ATTDEF: the text part, then the attribute's own steps in order.
DecodedAttribute read_attribute(DwgStreamSet& streams, DwgFormatFamily family, DwgVersion version,
                                bool definition) {
    DwgBitReader& m = streams.main;
    DecodedAttribute a;
    // Leaves the style handle unread; it is fetched near the end, after the handles that a
    // multiline body may bring.
    a.text = decode_text_common(streams, family != DwgFormatFamily::R13R14);
    if (version >= DwgVersion::AC1024) a.class_version = dwg_read_raw_char(m);
    // An equality test, so a version added after AC1032 would skip this block until it is named
    // here.
    if (version == DwgVersion::AC1032) {
        a.attribute_type = dwg_read_raw_char(m);
        // Types 0 and 1 are single-line and go straight on to the tag.
        if (a.attribute_type >= 2) {
            // A body that yields an error leaves mtext empty and the attribute keeps its
            // single-line value, whereas decode_geo_position_marker passes such an error on.
            auto body = decode_embedded_mtext(streams, DwgVersion::AC1032);
            if (body) a.mtext = std::move(*body);
            // Zero means that no annotative data follows, neither the bytes nor the handle and the
            // short after them. When present they are read and dropped, because the tag and the
            // style handle are found by position.
            const std::uint16_t annotative_size = dwg_read_bit_short(m);
            if (annotative_size > 0) {
                for (std::uint16_t i = 0; i < annotative_size; ++i)
                    (void)dwg_read_raw_char(m);
                // The application handle comes before the style handle in the handle stream.
                (void)read_handle_reference(streams);
                (void)dwg_read_bit_short(m);
            }
        }
    }
    a.tag = dwg_read_set_text(streams);
    a.field_length = dwg_read_bit_short(m);
    a.flags = dwg_read_raw_char(m);
    if (version >= DwgVersion::AC1021) a.lock_position = dwg_read_bit(m) != 0;
    if (definition) {
        // Definitions repeat a version byte here from AC1024 on; without this read the prompt and
        // what follows would start 8 bits early.
        if (version >= DwgVersion::AC1024) (void)dwg_read_raw_char(m);
        a.prompt = dwg_read_set_text(streams);
    }
    a.text.style = read_handle_reference(streams);
    // Runs once both texts are known: non-empty multiline contents replace the single-line value,
    // so the arms and attribute_piece_count see the full text. Empty contents leave the stored
    // value in place.
    if (a.mtext && !a.mtext->contents.empty()) a.text.value = a.mtext->contents;
    return a;
}

// The text fields of a decoded text part into the model's shared text part.
void fill_text_common(TextCommon& text, const DecodedTextCommon& d, const DwgNameIndex* names) {
    text.value = d.value;
    text.style = dwg_text_style_name_by_handle(names, d.style);
    text.insertion = d.insertion;
    text.height = d.height;
    text.rotation = d.rotation;
    text.width_factor = d.width_factor;
    text.oblique = d.oblique;
    text.normal = d.extrusion;
    text.thickness = d.thickness;
    text.generation = d.generation;
    // The range is tested on the 16-bit value before narrowing. A stored 257 becomes 0 this way,
    // while a plain cast would turn it into 1, a valid alignment. Horizontal values run from 0 to
    // 5, vertical ones from 0 to 3.
    text.horizontal_alignment =
        d.horizontal_alignment <= 5 ? static_cast<std::uint8_t>(d.horizontal_alignment) : 0;
    text.vertical_alignment = d.vertical_alignment <= 3 ? static_cast<std::uint8_t>(d.vertical_alignment) : 0;
}

// The stored alignment values, before they are normalised, decide whether the point is there.
bool has_alignment_point(const DecodedTextCommon& d) {
    // A horizontal value of 9 is normalised to 0 by fill_text_common, yet its alignment point is
    // still kept. When both stored values are 0 the point is dropped, even if the record held one.
    return d.horizontal_alignment != 0 || d.vertical_alignment != 0;
}

// Serves both Attribute and AttributeDefinition, so a member used here must exist in each. The
// caller has already built the record with its tag and value and set its common part.
template <class AttributeRecord>
void fill_attribute(AttributeRecord& record, const DecodedAttribute& d, const DwgNameIndex* names) {
    // Comes first because the piece count below reads the value stored here.
    fill_text_common(record.text, d.text, names);
    // The record keeps the generation flags as their low 8 bits.
    record.text.generation = static_cast<std::uint8_t>(d.text.generation);
    if (has_alignment_point(d.text)) record.alignment_point = d.text.alignment;
    set_attribute_flags(record, attribute_flags_from_bits(d.flags));
    if (d.lock_position) record.lock_position = true;
    record.field_length = d.field_length;
    // The kind keeps just 2 and 4, while the multiline flag covers each type above 1: type 3 gives
    // kind 0 with the flag set.
    record.multiline_kind = d.attribute_type == 2 || d.attribute_type == 4 ? d.attribute_type : 0;
    record.is_multiline = d.attribute_type > 1;
    // Counts over the value as finally chosen, which is the multiline contents when there are
    // some.
    record.dwg_short = attribute_piece_count(record.text.value);
    // Dereferences the record's details, so the function that built the record must have created
    // them.
    if (d.mtext) record.details->multiline_text = build_embedded_mtext(names, *d.mtext);
}

}  // namespace

// Both forms end in the same structure, so later steps need not know the version. Neither reads
// the style handle, which the caller must set.
DecodedTextCommon decode_text_common(DwgStreamSet& streams, bool not_r13r14) {
    if (not_r13r14) return read_flagged_text_part(streams);
    TextPartR13 r;
    dwg_read_fields(streams, TEXT_PART_R13_ROWS, r);
    DecodedTextCommon t;
    t.value = std::move(r.value);
    t.insertion = Point3{r.insertion.x, r.insertion.y, r.elevation};
    t.alignment = Point3{r.alignment.x, r.alignment.y, r.elevation};
    t.extrusion = r.extrusion;
    t.thickness = r.thickness;
    t.oblique = r.oblique;
    t.rotation = r.rotation;
    t.height = r.height;
    t.width_factor = r.width_factor;
    t.generation = r.generation;
    t.horizontal_alignment = r.horizontal_alignment;
    t.vertical_alignment = r.vertical_alignment;
    return t;
}

// In plain text the style handle follows the text part directly. Attributes cannot use this
// function, as their own fields come in between.
Result<DecodedTextCommon> decode_text(DwgStreamSet& streams, bool not_r13r14) {
    DecodedTextCommon t = decode_text_common(streams, not_r13r14);
    t.style = read_handle_reference(streams);
    return t;
}

Result<DecodedAttribute> decode_attrib(DwgStreamSet& streams, DwgFormatFamily family, DwgVersion version) {
    return read_attribute(streams, family, version, false);
}

Result<DecodedAttribute> decode_attdef(DwgStreamSet& streams, DwgFormatFamily family, DwgVersion version) {
    return read_attribute(streams, family, version, true);
}

Result<DecodedRText> decode_rtext(DwgStreamSet& streams) {
    DecodedRText r;
    dwg_read_fields(streams, RTEXT_ROWS, r);
    return r;
}

// Reads fixed runs with no counts: the lengths of the texts and values arrays decide how much is
// consumed, so resizing either one changes the decoding of what follows.
Result<DecodedArcAlignedText> decode_arc_aligned_text(DwgStreamSet& streams) {
    DwgBitReader& m = streams.main;
    DecodedArcAlignedText r;
    r.center = dwg_read_3bd(m);
    for (std::string& text : r.texts)
        text = dwg_read_set_text(streams);
    for (double& value : r.values)
        value = dwg_read_bit_double(m);
    r.long_value = static_cast<std::int32_t>(dwg_read_bit_long(m));
    // Of the eleven 16-bit values the 1st, 2nd, 7th, 10th and 11th are numbers, the others flags.
    std::size_t number = 0;
    // Two separate write positions pack the mixed run into two arrays: the 3rd value lands in
    // flags[0] and the 7th in numbers[2]. Five numbers and six flags account for the eleven
    // values, and the arrays must hold that many.
    std::size_t flag = 0;
    for (int i = 1; i <= 11; ++i) {
        const auto value = static_cast<std::int16_t>(dwg_read_bit_short(m));
        if (i == 1 || i == 2 || i == 7 || i == 10 || i == 11) {
            r.numbers[number++] = value;
        } else {
            r.flags[flag++] = value != 0;
        }
    }
    // May be 0; the arm then leaves the model's arc unset.
    r.arc = read_handle_reference(streams);
    return r;
}

// Decodes into a local run first, because the flag at its end is needed before the optional body
// can be read.
Result<DecodedGeoPositionMarker> decode_geo_position_marker(DwgStreamSet& streams, DwgVersion version) {
    GeoMarkerRun run;
    dwg_read_fields(streams, GEO_MARKER_ROWS, run);
    DecodedGeoPositionMarker r;
    r.marker_type = run.marker_type;
    r.position = run.position;
    r.radius = run.radius;
    r.notes = std::move(run.notes);
    r.landing_gap = run.landing_gap;
    r.enable_frame_text = run.enable_frame_text;
    r.text_alignment = run.text_alignment;
    if (run.has_mtext) {
        auto body = decode_embedded_mtext(streams, version);
        // Without its announced body the marker is given up as a whole, and the arm returns the
        // same error.
        if (!body) return std::move(body).error();
        r.mtext = std::move(*body);
    }
    return r;
}

// Returns one more than the number of pieces between \P breaks: an empty value gives 2, and "a\Pb"
// has two pieces and gives 3. The search resumes two characters on, past the break just counted.
std::uint16_t attribute_piece_count(std::string_view value) {
    std::size_t pieces = 1;
    for (std::size_t at = value.find("\\P"); at != std::string_view::npos; at = value.find("\\P", at + 2))
        ++pieces;
    // Capped before narrowing, since 65536 would otherwise wrap to 0.
    return static_cast<std::uint16_t>(std::min<std::size_t>(pieces + 1, 0xFFFF));
}

// Takes the rotation as stored, with no change of unit, unlike dwg_rtext_arm.
Result<Entity> dwg_text_arm(DwgStreamSet& streams, EntityCommon&& common,
                            const DwgEntityArmContext& context) {
    auto decoded = decode_text(streams, context.family != DwgFormatFamily::R13R14);
    if (!decoded) return std::move(decoded).error();
    Text text = default_text();
    text.common = std::move(common);
    fill_text_common(text.text, *decoded, context.names);
    // Tests the decoded values, not the entity's, because fill_text_common has already normalised
    // the latter.
    if (has_alignment_point(*decoded)) text.alignment_point = decoded->alignment;
    return Entity(std::move(text));
}

Result<Entity> dwg_attrib_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context) {
    auto decoded = decode_attrib(streams, context.family, context.version);
    if (!decoded) return std::move(decoded).error();
    // Tag and value are passed without a move, as fill_attribute reads the decoded value again.
    Attribute attribute = new_attribute(decoded->tag, decoded->text.value);
    attribute.common = std::move(common);
    fill_attribute(attribute, *decoded, context.names);
    return Entity(std::move(attribute));
}

Result<Entity> dwg_attdef_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context) {
    auto decoded = decode_attdef(streams, context.family, context.version);
    if (!decoded) return std::move(decoded).error();
    AttributeDefinition definition =
        new_attribute_definition(decoded->tag, decoded->prompt, decoded->text.value);
    // Set after construction, which would otherwise replace it with a fresh common part.
    definition.common = std::move(common);
    fill_attribute(definition, *decoded, context.names);
    return Entity(std::move(definition));
}

// The angle changes unit on the way: a stored 1.5707963 becomes 90. The style is kept twice, as a
// resolved name and as the raw handle, so the reference remains even where the name alone would
// not identify it.
Result<Entity> dwg_rtext_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context) {
    auto decoded = decode_rtext(streams);
    if (!decoded) return std::move(decoded).error();
    RTextEntity r;
    r.contents = std::move(decoded->contents);
    r.style = dwg_text_style_name_by_handle(context.names, decoded->style);
    r.style_handle = decoded->style;
    r.insertion = decoded->insertion;
    r.normal = decoded->extrusion;
    // The model keeps this angle as the DXF group gives it, in degrees.
    r.rotation = decoded->rotation * 180.0 / std::numbers::pi;
    r.height = decoded->height;
    r.flags = decoded->flags;
    ExtendedEntity entity = new_extended_entity(std::move(r));
    entity.common = std::move(common);
    return Entity(std::move(entity));
}

// The four strings are told apart by position alone: text, font, big font, style. The first two
// become direct members and the rest go into the values group with the reals, numbers and flags.
Result<Entity> dwg_arc_aligned_text_arm(DwgStreamSet& streams, EntityCommon&& common,
                                        const DwgEntityArmContext& /*context*/) {
    auto decoded = decode_arc_aligned_text(streams);
    if (!decoded) return std::move(decoded).error();
    ArcAlignedTextEntity a;
    a.center = decoded->center;
    a.text = std::move(decoded->texts[0]);
    a.font = std::move(decoded->texts[1]);
    ArcAlignedTextValues values;
    values.big_font = std::move(decoded->texts[2]);
    values.style = std::move(decoded->texts[3]);
    values.reals = decoded->values;
    values.long_value = decoded->long_value;
    values.numbers = decoded->numbers;
    values.flags = decoded->flags;
    a.values = std::move(values);
    if (decoded->arc != 0) a.arc = decoded->arc;
    ExtendedEntity entity = new_extended_entity(std::move(a));
    // The common part belongs to the wrapping ExtendedEntity, so it is set after the specific
    // entity has been moved in.
    entity.common = std::move(common);
    return Entity(std::move(entity));
}

Result<Entity> dwg_geo_position_marker_arm(DwgStreamSet& streams, EntityCommon&& common,
                                           const DwgEntityArmContext& context) {
    auto decoded = decode_geo_position_marker(streams, context.version);
    if (!decoded) return std::move(decoded).error();
    GeoPositionMarkerEntity g;
    g.position = decoded->position;
    g.radius = decoded->radius;
    g.landing_gap = decoded->landing_gap;
    g.notes = std::move(decoded->notes);
    g.marker_type = decoded->marker_type;
    g.enable_frame_text = decoded->enable_frame_text;
    g.text_alignment = decoded->text_alignment;
    // The MTEXT entity is built just when a body was decoded; otherwise the marker's text stays
    // unset and its notes still carry over.
    if (decoded->mtext) g.text = Box<MText>(build_class_mtext_entity(context.names, *decoded->mtext));
    ExtendedEntity entity = new_extended_entity(std::move(g));
    entity.common = std::move(common);
    return Entity(std::move(entity));
}

}  // namespace cad
