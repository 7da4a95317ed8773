/*
 * Turns the pairs of one INSERT record into an Insert and then, when group 66 was 1, reads the
 * ATTRIB records behind it up to their SEQEND. The record callback gathers points and colour in
 * accumulators, which are applied once the record has ended, so the order of their groups does not
 * matter. The attribute sequence can start only after that, because both steps draw pairs from the
 * same reader. A pair that does not belong to the sequence is pushed back for whoever reads next.
 */
#include "core/dxf/entities/insert_reader.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "core/dxf/entities/attribute_readers.h"
#include "core/dxf/entities/entity_frame.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// The smallest magnitude a scale factor may have; clamp_scale replaces anything nearer to zero.
constexpr double MIN_SCALE = 1e-12;

// Folds A to Z only, so bytes outside ASCII must match exactly and the result does not depend on a
// locale.
bool equals_ascii_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Keeps a scale factor away from zero, so that the block transform stays invertible. Both 0 and
// -1e-15 become +1e-12, while -2 passes unchanged and keeps its mirroring.
double clamp_scale(double scale) {
    return std::fabs(scale) < MIN_SCALE ? MIN_SCALE : scale;
}

// The note of a sub-record whose (0, name) pair `pair`, just read, names `kind` only loosely; none
// when it names it byte for byte.
std::optional<DxfLooseRecordName> loose_name(const DxfPairReader& reader, const DxfPair& pair,
                                             std::string_view kind, std::string_view read_as) {
    // Compares the raw text, so "Attrib" or a name with blanks around it yields a note although
    // the sequence accepts it. The handle starts as 0 because the record's own groups have not
    // been read yet.
    if (pair.text == kind) return std::nullopt;
    return DxfLooseRecordName{pair.text, reader.location(), read_as, 0};
}

// The attribute sequence after an INSERT with code 66 = 1. Names are matched in any letter case
// and with blanks around them; such a name is noted on the reader for the record's container.
Result<void> read_attribute_sequence(DxfPairReader& reader, std::vector<Attribute>& attributes) {
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        // The end of the input closes the sequence without an error, and so does a pair whose code
        // is not 0.
        if (!next->has_value()) return {};
        DxfPair& pair = **next;
        if (pair.code != 0) {
            reader.push_back(std::move(pair));
            return {};
        }
        const std::string_view name = platform::trim_white_space(pair.text);
        if (equals_ascii_ignoring_case(name, "ATTRIB")) {
            // Has to be built before the attribute is read, while the reader's location is still
            // that of the name pair. The handle is known only after a successful read; after a
            // failed one the note goes out with handle 0.
            std::optional<DxfLooseRecordName> loose =
                loose_name(reader, pair, "ATTRIB", "an ATTRIB of its INSERT");
            auto attribute = dxf_read_entity_attrib(reader);
            if (loose) {
                if (attribute) loose->handle = attribute->common.handle;
                reader.note_loose_record_name(std::move(*loose));
            }
            // Without a drop callback, or on a record fault, the error ends the whole INSERT.
            // Otherwise the callback is told of the loss, and the loop goes on with the next pair
            // unless the callback itself returns an error.
            if (!attribute) {
                // A lenient read loses this attribute only.
                if (!reader.sub_record_drop() || attribute.error().is_record_fault())
                    return std::move(attribute).error();
                if (auto dropped = reader.sub_record_drop()("ATTRIB", attribute.error()); !dropped)
                    return dropped;
                continue;
            }
            attributes.push_back(std::move(*attribute));
            continue;
        }
        if (equals_ascii_ignoring_case(name, "SEQEND")) {
            if (auto loose = loose_name(reader, pair, "SEQEND", "the SEQEND of its INSERT"))
                reader.note_loose_record_name(std::move(*loose));
            return dxf_skip_record_rest(reader);
        }
        // A record of another kind is not part of the INSERT, so its name pair goes back for the
        // caller. A sequence without SEQEND is accepted this way.
        reader.push_back(std::move(pair));
        return {};
    }
}

}  // namespace

Result<Insert> dxf_read_entity_insert(DxfPairReader& reader) {
    Insert insert;
    DxfPointAccumulator insertion;
    DxfPointAccumulator normal;
    // The colour rule of this kind: a true colour wins over 62 whatever the order.
    DxfColorAfterTrueColor color;
    bool attributes_follow = false;
    bool view_marker = false;
    auto read = dxf_read_entity_record(reader, insert.common, [&](DxfPair& pair) {
        if (dxf_take_point_axis(insertion, pair, 10)) return true;
        if (dxf_take_point_axis(normal, pair, 210)) return true;
        switch (pair.code) {
            case 2:
                insert.block_name = std::move(pair.text);
                return true;
            case 41:
                dxf_take_real(insert.scale_x, pair);
                return true;
            case 42:
                dxf_take_real(insert.scale_y, pair);
                return true;
            case 43:
                dxf_take_real(insert.scale_z, pair);
                return true;
            case 44:
                dxf_take_real(insert.column_spacing, pair);
                return true;
            case 45:
                dxf_take_real(insert.row_spacing, pair);
                return true;
            case 50:
                if (const auto v = pair.number.as_double()) insert.rotation = *v * DXF_DEGREES_TO_RADIANS;
                return true;
            case 62:
                return color.take(pair);
            case 66:
                // Any integer other than 1, and a value that is no integer, means that no
                // attributes follow.
                attributes_follow = pair.number.as_integer() == std::optional<std::int64_t>(1);
                return true;
            case 70:
                // Counts below 2 mean a single column: 0 and -3 both store 1, 5 stores 5. Testing
                // before the cast keeps a negative value from becoming a large unsigned count.
                if (const auto v = dxf_i16(pair))
                    insert.column_count = *v < 2 ? 1 : static_cast<std::uint16_t>(*v);
                return true;
            case 71:
                if (const auto v = dxf_i16(pair))
                    insert.row_count = *v < 2 ? 1 : static_cast<std::uint16_t>(*v);
                return true;
            case 100:
                // Set anew at each subclass marker, so a later marker gives 330 its usual meaning
                // as owner again.
                view_marker = equals_ascii_ignoring_case(platform::trim_white_space(pair.text),
                                                         "AcDbViewRepBlockReference");
                return true;
            case 330:
                // After the view-representation marker 330 is the block record, not the owner.
                if (!view_marker) return false;
                insert.block_record = dxf_handle_trimmed(pair.text);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    dxf_store_point(insertion, insert.insertion);
    insert.scale_x = clamp_scale(insert.scale_x);
    insert.scale_y = clamp_scale(insert.scale_y);
    insert.scale_z = clamp_scale(insert.scale_z);
    dxf_store_point(normal, insert.normal);
    color.apply(insert.common);
    if (!attributes_follow) return insert;
    auto sequence = read_attribute_sequence(reader, insert.attributes);
    if (!sequence) return std::move(sequence).error();
    return insert;
}

}  // namespace cad
