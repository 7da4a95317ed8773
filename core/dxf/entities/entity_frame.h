#pragma once
// The frame every DXF entity reader shares: the reader-result type, the entity pair loop on the
// shared record frame (`dxf_read_entity_record`), the common entity group codes
// (`dxf_read_common_entity_code`), the 102 groups, the colour and line-weight decodings, and the
// LINE reader.

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/model/entity.h"

namespace cad {

// What an entity reader hands to its section: an entity, nothing (a record that stores nothing),
// or an error. `own_error` tells an error of the reader itself (a structural fault of the record)
// from an error of the pair source or of the extended data, which ends the section.
struct DxfEntityRead {
    std::optional<Entity> entity;
    std::optional<ReadError> error;
    bool own_error = false;

    static DxfEntityRead of(Entity entity) { return {std::move(entity), std::nullopt, false}; }
    static DxfEntityRead empty() { return {}; }
    static DxfEntityRead source_error(ReadError error) { return {std::nullopt, std::move(error), false}; }
    static DxfEntityRead reader_error(ReadError error) { return {std::nullopt, std::move(error), true}; }
};

// Reads and drops pairs up to the next code-0 pair, which is pushed back, or the end of the stream.
Result<void> dxf_skip_record_rest(DxfPairReader& reader);

// The common entity codes. The result tells whether the code was handled; the routine may read
// further pairs (102 groups, extended data) and push one pair back.
Result<bool> dxf_read_common_entity_code(DxfPairReader& reader, const DxfPair& pair, EntityCommon& common);

// The codes every reader reads alike: 8 (layer), 62 (colour), 370 (line weight), and then the
// common entity codes.
Result<bool> dxf_read_entity_frame_code(DxfPairReader& reader, DxfPair& pair, EntityCommon& common);

// The pair loop of an entity: each pair of the record goes first to `own(DxfPair&)`, which returns
// true when it took the pair, and otherwise to `dxf_read_entity_frame_code`. `own` may return a
// `Result<bool>` instead, whose error ends the reading (an own step that reads further pairs).
template <class Own>
Result<void> dxf_read_entity_record(DxfRecordFrame& frame, EntityCommon& common, Own&& own) {
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) return {};
        DxfPair& pair = frame.pair();
        if constexpr (std::is_same_v<decltype(own(pair)), bool>) {
            if (own(pair)) continue;
        } else {
            auto taken = own(pair);
            if (!taken) return std::move(taken).error();
            if (*taken) continue;
        }
        auto handled = dxf_read_entity_frame_code(frame.reader(), pair, common);
        if (!handled) return std::move(handled).error();
    }
}

template <class Own>
Result<void> dxf_read_entity_record(DxfPairReader& reader, EntityCommon& common, Own&& own) {
    DxfRecordFrame frame(reader);
    return dxf_read_entity_record(frame, common, std::forward<Own>(own));
}

// Reads an entity whose own codes are all rows of `TABLE` (over the entity's kind); the frame
// takes the rest.
template <const auto& TABLE, class K>
Result<K> dxf_read_entity_by_rows(DxfPairReader& reader, K entity) {
    DxfFieldState<TABLE> fields;
    auto read = dxf_read_entity_record(reader, entity.common,
                                       [&](DxfPair& pair) { return fields.take(entity, pair); });
    if (!read) return std::move(read).error();
    fields.store(entity);
    return entity;
}

// Reads the pairs of the object embedded after a code-101 pair, handing each to `on_pair(DxfPair&)`:
// the object ends at a code-0 pair, an extended-data code (1000 or more) or a negative code, which
// is pushed back, or at the end of the stream.
template <class OnPair>
Result<void> dxf_for_each_embedded_pair(DxfPairReader& reader, OnPair&& on_pair) {
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) return {};
        DxfPair& pair = **next;
        if (pair.code == 0 || pair.code >= 1000 || pair.code < 0) {
            reader.push_back(std::move(pair));
            return {};
        }
        on_pair(pair);
    }
}

// The colour rule of the readers where a true colour wins: a true colour of code 420 (a common
// code) stays whatever the order of 420 and 62; otherwise the colour is the one of the last valid
// 62, or ByLayer when there was none.
struct DxfColorAfterTrueColor {
    std::optional<EntityColor> aci;

    // Takes a 62 pair; false for other codes.
    bool take(const DxfPair& pair);
    void apply(EntityCommon& common) const;
};

// A 102 group of the readers that keep every reactor of every group (MULTILEADER, ACAD_TABLE),
// after its opening pair `opening`, named by its trimmed text; a pair whose name does not start
// with "{" opens nothing. "{ACAD_REACTORS" appends the handles of its 330 pairs to the reactors,
// "{ACAD_XDICTIONARY" sets the extension dictionary from its 360 pairs (texts as read after
// trimming); every other pair is dropped, up to a 102 pair whose trimmed text is "}", a code-0 pair
// (pushed back: an unclosed group ends before the next record) or the end of the stream.
Result<void> dxf_read_entity_group(DxfPairReader& reader, const DxfPair& opening, EntityCommon& common);

// The proxy graphics of an entity whose reader keeps them: the byte count of code 92 or 160 and
// the bytes of code 310 (hexadecimal digit pairs), all under the subclass marker "AcDbEntity".
struct DxfProxyGraphics {
    std::size_t declared = 0;
    std::vector<std::uint8_t> bytes;

    // Takes a 92, 160 or 310 pair (the caller checks the subclass); false for other codes.
    bool take(const DxfPair& pair);
    // Nothing when neither a count nor a byte came; otherwise the bytes, cut to the count when it
    // is smaller (a missing count is 0), become the entity's proxy graphics.
    void store(EntityCommon& common);
};

// Colour of code 62: an integer fitting 16 bits, decoded by `color_from_aci`.
std::optional<EntityColor> dxf_color_of_62(const DxfPair& pair);
// Line weight of code 370: an integer fitting 16 bits.
std::optional<LineWeight> dxf_line_weight_of_370(const DxfPair& pair);
// Sets the colour from code 62, the line weight from code 370.
void dxf_apply_color(EntityCommon& common, const DxfPair& pair);
void dxf_apply_line_weight(EntityCommon& common, const DxfPair& pair);
// The 16-bit integer of a pair, when it has one that fits.
std::optional<std::int16_t> dxf_i16(const DxfPair& pair);
std::optional<std::int32_t> dxf_i32(const DxfPair& pair);
// True when the pair holds a 16-bit integer other than 0.
inline bool dxf_nonzero_i16(const DxfPair& pair) {
    const auto v = dxf_i16(pair);
    return v && *v != 0;
}

// LINE and 3DLINE.
Result<Line> dxf_read_entity_line(DxfPairReader& reader);

}  // namespace cad
