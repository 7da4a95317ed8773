/*
 * Reads entities whose shape is an ACIS body, as SAT text or SAB binary, together with the cached
 * wires and silhouettes stored behind it. The decoder fills a neutral set of fields, the build
 * step moves them into a modeler geometry, and a shared template adds this to a region, solid or
 * body and then reads the history handle. Everything depends on one main-stream position: binary
 * data carries no length here, so it is read to the end, parsed, and the stream is set back to
 * where the body stopped. Later fields are right only if that position is.
 */
#include "core/dwg/object_reader/entities/modeler_geometry.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/embedded/acis/acis_body_queries.h"
#include "core/embedded/acis/sab_reader.h"
#include "core/model/entities/acis_body_data.h"
#include "core/platform/text_codecs.h"

namespace cad {

namespace {

Vector3 read_wire_vector(DwgBitReader& m) {
    const Point3 p = dwg_read_3bd(m);
    return {p.x, p.y, p.z};
}

// The smallest wire: type, selection marker, colour, ACIS index, point count, transform flag.
constexpr std::uint64_t MIN_BITS_WIRE = 8 + 2 + 2 + 2 + 2 + 1;
// The smallest silhouette: viewport id, three 3BD, two flags.
constexpr std::uint64_t MIN_BITS_SILHOUETTE = 3 + 3 * 6 + 2;
// The smallest reference entry in the main stream: two BL.
constexpr std::uint64_t MIN_BITS_REFERENCE = 4;
constexpr std::uint64_t MIN_BITS_POINT = 3 * DWG_MIN_BITS_BD;

// Compared only for the second body; the first is handed straight to the parser.
constexpr std::string_view SAB_SIGNATURE = "ACIS BinaryFile";
// A second SAB body is looked at only when at least this many bits are left for it.
constexpr std::int64_t SECOND_BODY_MIN_BITS = 120;

// Whole bytes the main stream still holds; a partly read byte does not count.
std::uint64_t main_whole_bytes_left(const DwgStreamSet& streams) {
    // Rounded down, so 23 remaining bits count as 2 bytes and a byte read never runs past the main
    // data.
    return dwg_main_bits_left(streams) / 8;
}

// The SAT text of collected bytes: the fixed character step of the format (every byte of 33 or
// more becomes 159 minus it), read as UTF-8 with replacements, cut before its end line.
std::string sat_text_of(std::vector<std::uint8_t>& bytes) {
    // Changes the caller's bytes in place. The step is its own inverse, 65 becomes 94 and 94
    // becomes 65, so running it twice over the same bytes would undo it. Spaces and line breaks
    // lie below 33 and stay.
    for (std::uint8_t& b : bytes)
        if (b >= 33) b = static_cast<std::uint8_t>(159 - b);
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return sat_text_until_end_marker(platform::decode_to_utf8(platform::TextEncoding::Utf8, raw));
}

// The SAT blocks of the record: sizes and bytes until a size outside 1..DWG_SAT_BLOCK_MAX. A block
// takes at most the bytes the main data still holds, and a block cut so ends the list.
std::vector<std::uint8_t> read_sat_blocks(DwgStreamSet& streams) {
    // Blocks are joined before the text is decoded, since a line or a character may be split
    // between two of them.
    std::vector<std::uint8_t> collected;
    for (;;) {
        // The size that ends the list is consumed too, so after a normal end the stream stands at
        // the field behind the blocks.
        const auto size = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
        if (size < 1 || static_cast<std::uint32_t>(size) > DWG_SAT_BLOCK_MAX) break;
        const std::uint64_t n =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(size), main_whole_bytes_left(streams));
        // Kept as an offset, because growing the vector may move its storage.
        const std::size_t at = collected.size();
        collected.resize(at + n);
        dwg_read_raw_bytes(streams.main, collected.data() + at, n);
        // A block that was cut short has used up the whole bytes, so there is no further size to
        // read.
        if (n < static_cast<std::uint64_t>(size)) break;
    }
    return collected;
}

// The length of the SAB data at the start of `bytes`; none when they do not parse.
std::optional<std::size_t> sab_length(std::span<const std::uint8_t> bytes) {
    // The parser is used only to find where the body ends; its result is otherwise dropped and the
    // raw bytes are what is kept.
    const SabParseResult parsed = sab_parse(bytes);
    if (const auto* ok = std::get_if<SabParsed>(&parsed)) return ok->end_offset;
    return std::nullopt;
}

// The SAB data read in place (format versions other than 1).
void read_sab_data(DwgStreamSet& streams, DwgVersion version, ModelerGeometryFields& f, bool& record_ends) {
    DwgBitReader& m = streams.main;
    // Remembered before the bytes are read, as the seeks below are relative to the start of the
    // body.
    const auto p = static_cast<std::int64_t>(dwg_bit_position(m));
    std::uint64_t n = 0;
    // Up to AC1018 the limit is simply the end of the reader; later versions end the main data at
    // a position given in the header.
    if (version <= DwgVersion::AC1018) {
        n = dwg_bits_left(m) / 8;
    } else {
        // A damaged size may put the end of the main data past the record's bits.
        const std::int64_t room = streams.header.main_data_end_bit - p - 1;
        n = room > 0 ? std::min(static_cast<std::uint64_t>(room), dwg_bits_left(m)) / 8 : 0;
    }
    std::vector<std::uint8_t> bytes = dwg_read_byte_vector(m, n);
    const auto consumed = sab_length(bytes);
    // With 1000 candidate bytes and a body that ends at 800, 800 are kept and the stream is put
    // 6400 bits behind the start.
    const std::uint64_t kept = consumed ? std::min<std::uint64_t>(n, *consumed) : n;
    bytes.resize(kept);
    f.sab_bytes = std::move(bytes);
    f.binary = true;
    if (version <= DwgVersion::AC1018) {
        // Without a parsed end the position stays behind the bytes just read. These versions never
        // report the record as ended, so the caller reads on from there.
        if (consumed) dwg_seek_bit(m, p + static_cast<std::int64_t>(8 * kept));
        return;
    }
    dwg_seek_bit(m, p + static_cast<std::int64_t>(8 * kept));
    // True when nothing is left behind the body, and also when parsing failed, since then all
    // bytes were kept. The caller must not read further fields in either case.
    record_ends = kept == n;
}

// Reads one view-dependent outline. Its wires have the same layout as those of the wireframe and
// go through the same decoder, but the wire count exists only if the flag before it is set.
ModelerSilhouette decode_silhouette(DwgStreamSet& streams, DwgFormatFamily family) {
    DwgBitReader& m = streams.main;
    ModelerSilhouette s;
    s.viewport_id = dwg_read_bit_long_long(m);
    s.target = dwg_read_3bd(m);
    s.direction_from_target = read_wire_vector(m);
    s.up_direction = read_wire_vector(m);
    s.perspective = dwg_read_bit(m) != 0;
    s.has_wires = dwg_read_bit(m) != 0;
    if (s.has_wires) {
        const std::uint32_t count =
            dwg_bounded_count(static_cast<std::int32_t>(dwg_read_bit_long(m)), DWG_MODELER_MAX_ITEMS,
                              dwg_main_bits_left(streams), MIN_BITS_WIRE);
        s.wires.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            s.wires.push_back(decode_solid_wire(streams, family));
    }
    return s;
}

// Reads the cached display data. The point and the wire list each depend on a flag, while the
// isoline count and the silhouette count are stored in any case.
void read_wireframe(DwgStreamSet& streams, DwgFormatFamily family, ModelerGeometryFields& f) {
    DwgBitReader& m = streams.main;
    f.point_present = dwg_read_bit(m) != 0;
    if (f.point_present) f.point = dwg_read_3bd(m);
    f.isoline_count = dwg_read_bit_long(m);
    f.wires_present = dwg_read_bit(m) != 0;
    if (f.wires_present) {
        const std::uint32_t count =
            dwg_bounded_count(static_cast<std::int32_t>(dwg_read_bit_long(m)), DWG_MODELER_MAX_ITEMS,
                              dwg_main_bits_left(streams), MIN_BITS_WIRE);
        f.wires.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            f.wires.push_back(decode_solid_wire(streams, family));
    }
    // A silhouette takes at least 3 + 18 + 2 = 23 bits, so 230 remaining bits allow no more than
    // 10.
    const std::uint32_t silhouettes =
        dwg_bounded_count(static_cast<std::int32_t>(dwg_read_bit_long(m)), DWG_MODELER_MAX_ITEMS,
                          dwg_main_bits_left(streams), MIN_BITS_SILHOUETTE);
    f.silhouettes.reserve(silhouettes);
    for (std::uint32_t i = 0; i < silhouettes; ++i)
        f.silhouettes.push_back(decode_silhouette(streams, family));
}

// The second ACIS block of a surface; none, with the stream set back, when it is damaged.
std::optional<AcisBody> read_second_body(DwgStreamSet& streams) {
    DwgBitReader& m = streams.main;
    // Saved before the first bit of the block, so that giving up leaves the stream as if the block
    // had never been tried and the following fields are read from here.
    const DwgBitCursor start = dwg_save_cursor(m);
    const auto abandon = [&]() -> std::optional<AcisBody> {
        dwg_restore_cursor(m, start);
        return std::nullopt;
    };
    (void)dwg_read_bit(m);
    const std::uint16_t format = dwg_read_bit_short(m);
    if (format == 1) {
        std::vector<std::uint8_t> collected;
        // Stricter than the reading of the first body: only a size of zero ends the list, and a
        // negative or too large one discards the whole block instead of cutting it.
        for (;;) {
            const auto size = static_cast<std::int32_t>(dwg_read_bit_long(m));
            if (size == 0) break;
            if (size < 0 || static_cast<std::uint64_t>(size) > main_whole_bytes_left(streams))
                return abandon();
            const std::size_t at = collected.size();
            collected.resize(at + static_cast<std::size_t>(size));
            dwg_read_raw_bytes(m, collected.data() + at, static_cast<std::size_t>(size));
        }
        // A list that ends at once holds no body, so it counts as damaged and the stream goes
        // back.
        if (collected.empty()) return abandon();
        AcisBody body;
        body.sat_text.assign(sat_text_of(collected));
        body.format_version = 1;
        return body;
    }
    // Only formats 1 and 2 are accepted here, whereas the first body treats every format other
    // than 1 as binary.
    if (format != 2) return abandon();
    const auto p = static_cast<std::int64_t>(dwg_bit_position(m));
    const std::int64_t room = streams.header.main_data_end_bit - p;
    const std::uint64_t candidate =
        room > 0 ? std::min(static_cast<std::uint64_t>(room), dwg_bits_left(m)) / 8 : 0;
    std::vector<std::uint8_t> bytes = dwg_read_byte_vector(m, candidate);
    // The length test must precede the comparison, which would otherwise read past the end of a
    // short vector. The 120 bits are exactly the 15 bytes of the signature.
    if (room < SECOND_BODY_MIN_BITS || bytes.size() < SAB_SIGNATURE.size() ||
        !std::equal(SAB_SIGNATURE.begin(), SAB_SIGNATURE.end(), bytes.begin()))
        return abandon();
    const auto consumed = sab_length(bytes);
    if (!consumed || *consumed > candidate) return abandon();
    bytes.resize(*consumed);
    // The read above took every candidate byte, so the stream is set back to just behind the
    // parsed body.
    dwg_seek_bit(m, p + static_cast<std::int64_t>(8 * *consumed));
    AcisBody body;
    body.sab_bytes.assign(std::move(bytes));
    body.format_version = 2;
    body.is_binary = true;
    body.is_text = false;
    return body;
}

bool nonzero(const Point3& p) {
    // A NaN counts as not zero.
    return !(p.x == 0.0) || !(p.y == 0.0) || !(p.z == 0.0);
}

// The shared path of region, solid and body. Only the base part of the entity is replaced by the
// decoded geometry, so members that the derived type adds keep their defaults.
template <class K>
Result<Entity> modeler_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext& context,
                           bool reads_history) {
    // Taken out first, because the common part is moved away further down.
    const bool data_storage = common.has_ds_data;
    ModelerGeometryFields fields =
        decode_modeler_geometry(streams, context.family, context.version, data_storage, false);
    K entity;
    static_cast<ModelerGeometry&>(entity) = dwg_build_modeler_geometry(std::move(fields), std::move(common));
    // The history handle comes after the handles of the references, so it can be read only once
    // the geometry is fully decoded. Before AC1021 there is none.
    if (reads_history && context.version >= DwgVersion::AC1021) {
        const Handle history = read_handle_reference(streams);
        if (history != 0) entity.history = history;
    }
    return Entity(std::move(entity));
}

}  // namespace

// Only the exact values 0 and 256 are special. Any other is reduced to its low byte, so 7 stays 7
// and 257 becomes 1.
EntityColor dwg_wire_color(std::uint32_t value) {
    if (value == 0) return EntityColor::by_block();
    if (value == 256) return EntityColor::by_layer();
    return EntityColor::index(static_cast<std::uint8_t>(value & 0xFF));
}

// Reads one wire of a wireframe or silhouette. The smallest wire size used to bound the wire
// counts follows from these reads, so the two must be changed together.
ModelerWire decode_solid_wire(DwgStreamSet& streams, DwgFormatFamily family) {
    DwgBitReader& m = streams.main;
    ModelerWire w;
    const std::uint8_t type = dwg_read_raw_char(m);
    // Types 0 to 4 are kept; 5 and above fall back to 0.
    w.type = type >= 5 ? 0 : type;
    w.selection_marker = static_cast<std::int32_t>(dwg_read_bit_long(m));
    // Families up to R2000 store the colour as a short, later ones as a long; the wrong width
    // would shift the rest of the wire.
    w.color = dwg_wire_color(family <= DwgFormatFamily::R2000 ? dwg_read_bit_short(m) : dwg_read_bit_long(m));
    w.acis_index = static_cast<std::int32_t>(dwg_read_bit_long(m));
    const std::uint32_t points =
        dwg_bounded_count(static_cast<std::int32_t>(dwg_read_bit_long(m)), DWG_MODELER_MAX_ITEMS,
                          dwg_main_bits_left(streams), MIN_BITS_POINT);
    w.points.reserve(points);
    for (std::uint32_t i = 0; i < points; ++i)
        w.points.push_back(dwg_read_3bd(m));
    w.has_transform = dwg_read_bit(m) != 0;
    // The three flags at the end belong to the transform and are stored only with it, not after
    // every wire.
    if (w.has_transform) {
        w.x_axis = read_wire_vector(m);
        w.y_axis = read_wire_vector(m);
        w.z_axis = read_wire_vector(m);
        w.translation = read_wire_vector(m);
        w.scale = read_wire_vector(m);
        w.has_rotation = dwg_read_bit(m) != 0;
        w.has_reflection = dwg_read_bit(m) != 0;
        w.has_shear = dwg_read_bit(m) != 0;
    }
    return w;
}

// Reads the fields shared by all modeler entities. The version, the data storage flag and the
// format found on the way decide which parts exist. The surface argument only adds the attempt to
// read a second body.
ModelerGeometryFields decode_modeler_geometry(DwgStreamSet& streams, DwgFormatFamily family,
                                              DwgVersion version, bool data_storage, bool surface) {
    DwgBitReader& m = streams.main;
    ModelerGeometryFields f;
    const bool ac1027 = version >= DwgVersion::AC1027;
    // From AC1027 on no record holds its ACIS data in place: it is in the data storage or absent.
    f.data_empty = ac1027 ? !data_storage : dwg_read_bit(m) != 0;
    // The body is stored elsewhere, so no bytes are read here, yet the fields must already mark it
    // as binary with format 2.
    if (ac1027 && data_storage) {
        f.binary = true;
        f.format_version = 2;
    }
    // Not reached from AC1027 on: there the data counts as empty exactly when it is not in the
    // data storage, so one of the two conditions fails.
    if (!data_storage && !f.data_empty) {
        (void)dwg_read_bit(m);
        f.format_version = dwg_read_bit_short(m);
        if (f.format_version == 1) {
            std::vector<std::uint8_t> bytes = read_sat_blocks(streams);
            f.sat_text = sat_text_of(bytes);
        } else {
            bool record_ends = false;
            read_sab_data(streams, version, f, record_ends);
            // Nothing follows the body, so the wireframe and all later fields keep their defaults
            // instead of being read from foreign bits.
            if (record_ends) return f;
        }
    }
    f.wireframe_present = dwg_read_bit(m) != 0;
    if (f.wireframe_present) read_wireframe(streams, family, f);
    // After AC1024 this bit is stored only behind a wireframe; reading it without one would shift
    // every later field.
    if (version <= DwgVersion::AC1024 || f.wireframe_present) f.trailing_empty = dwg_read_bit(m) != 0;
    if (surface && !f.trailing_empty) f.second_body = read_second_body(streams);
    if (version >= DwgVersion::AC1021) {
        // The count is stored from AC1021 on for every body and must be consumed even when no
        // entries are read for it.
        const auto count = static_cast<std::int32_t>(dwg_read_bit_long(m));
        if (f.format_version >= 2 && !data_storage) {
            const std::uint32_t n = dwg_bounded_count(count, DWG_MODELER_MAX_ITEMS,
                                                      dwg_main_bits_left(streams), MIN_BITS_REFERENCE);
            f.references.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                ModelerReference r;
                r.first = static_cast<std::int32_t>(dwg_read_bit_long(m));
                r.second = static_cast<std::int32_t>(dwg_read_bit_long(m));
                // The handle is read even if it turns out to be zero, which keeps the following
                // handles in step; a zero leaves the reference without one.
                const Handle h = read_handle_reference(streams);
                if (h != 0) r.handle = h;
                f.references.push_back(r);
            }
        }
    }
    // The identifier parts are stored whether or not the flag before them is set, so they are read
    // without testing it.
    if (ac1027) {
        f.identifier_present = dwg_read_bit(m) != 0;
        f.identifier.part_1 = dwg_read_bit_long(m);
        f.identifier.part_2 = dwg_read_bit_short(m);
        f.identifier.part_3 = dwg_read_bit_short(m);
        dwg_read_raw_bytes(m, f.identifier.part_4.data(), f.identifier.part_4.size());
        f.trailing_value = dwg_read_bit_long(m);
    }
    return f;
}

// Moves the body data out of the fields, which are partly spent afterwards. Empty text or bytes do
// not overwrite what the body already has.
void dwg_fill_acis_body(ModelerGeometryFields& f, AcisBody& body) {
    if (!f.sat_text.empty()) body.sat_text.assign(std::move(f.sat_text));
    if (!f.sab_bytes.empty()) body.sab_bytes.assign(std::move(f.sab_bytes));
    body.is_binary = f.binary;
    body.is_text = !f.binary;
    body.format_version = f.binary ? 2 : 1;
    if (f.second_body) body.second_body.emplace(std::move(*f.second_body));
    // Tests whether the record carries anything beyond the body itself. A new field in the record
    // values must be added here as well, or it is lost when it is the only one set.
    const bool any_values = !f.references.empty() || f.identifier_present ||
                            f.identifier != ModelerIdentifier{} || f.trailing_value != 0 ||
                            f.isoline_count != 0 || f.wireframe_present || f.point_present ||
                            f.wires_present || f.trailing_empty;
    // The record values are left untouched when all are at their defaults, and the body keeps
    // those it was made with.
    if (!any_values) return;
    AcisRecordValues& r = *body.record;
    r.references = std::move(f.references);
    r.identifier_present = f.identifier_present;
    r.identifier = f.identifier;
    r.trailing_value = f.trailing_value;
    r.isoline_count = f.isoline_count;
    r.wireframe_present = f.wireframe_present;
    r.point_present = f.point_present;
    r.wires_present = f.wires_present;
    r.trailing_empty = f.trailing_empty;
}

// Builds the geometry from the decoded fields. The body has to be filled before the reference
// point is chosen, because the fallback looks inside it.
ModelerGeometry dwg_build_modeler_geometry(ModelerGeometryFields&& f, EntityCommon&& common) {
    ModelerGeometry g = default_modeler_geometry();
    g.common = std::move(common);
    dwg_fill_acis_body(f, g.acis);
    g.wires = std::move(f.wires);
    g.silhouettes = std::move(f.silhouettes);
    // A nonzero point from the record wins, then one derived from the body; with neither, the
    // default reference point stays.
    if (nonzero(f.point)) {
        g.reference_point = f.point;
    } else if (const auto point = acis_body_reference_point(g.acis)) {
        g.reference_point = *point;
    }
    return g;
}

// A region has no history handle to read, in any version.
Result<Entity> dwg_region_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context) {
    return modeler_arm<Region>(streams, std::move(common), context, false);
}

Result<Entity> dwg_solid3d_arm(DwgStreamSet& streams, EntityCommon&& common,
                               const DwgEntityArmContext& context) {
    return modeler_arm<Solid3D>(streams, std::move(common), context, true);
}

Result<Entity> dwg_body_arm(DwgStreamSet& streams, EntityCommon&& common,
                            const DwgEntityArmContext& context) {
    // Read before the common part is moved on. A body takes the history handle only when its data
    // is not in the data storage, whereas a solid takes it in both cases.
    const bool reads_history = !common.has_ds_data;
    return modeler_arm<Body>(streams, std::move(common), context, reads_history);
}

}  // namespace cad
