/*
 * Builds one entity record by writing its fields in sequence, so the order of the statements is
 * the order of the bits. Plain values go to the main stream, while the owner, layer and other
 * referenced handles go to the handle stream. The version tests decide which fields exist and
 * where they stand, and the caller's body adds the kind's own data before the record is closed.
 */
#include "tests/support/dwg_entity_record.h"

namespace cad::test {

Bytes dwg_entity_record(DwgVersion v, std::uint16_t type, Handle own, const DwgEntityCommon& c,
                        const std::function<void(DwgStreamWriter&)>& body, const DwgEntityEed& eed) {
    DwgRecordWriter rw(v);
    DwgStreamWriter& s = rw.streams;
    auto& m = s.main;
    auto& hs = s.handles;
    const bool r13 = v < DwgVersion::AC1015;
    m.h(0, own);
    for (const auto& [application, bytes] : eed) {
        m.bs(static_cast<std::uint16_t>(bytes.size())).h(5, application);
        for (const std::uint8_t byte : bytes)
            m.rc(byte);
    }
    // A size of zero ends the extended data, and is all that is written of it when `eed` is empty.
    m.bs(0);
    m.b(false);  // no graphics
    if (r13) rw.rl_main_bit_size();
    m.bb(c.mode);
    if (c.mode == 0) hs.h(4, c.owner);
    m.bl(0);  // no reactors
    if (v < DwgVersion::AC1018) {
        hs.h(3, c.xdictionary);
    } else {
        m.b(c.xdictionary == 0);
        if (c.xdictionary != 0) hs.h(3, c.xdictionary);
    }
    if (v >= DwgVersion::AC1027) m.b(false);
    if (r13) {
        hs.h(5, c.layer);
        // One bit replaces the two-bit flags here: 0, 1 and 2 all give true, and only 3 gives
        // false and adds a handle.
        m.b(c.linetype_flags != 3);
        if (c.linetype_flags == 3) hs.h(5, c.linetype);
    }
    if (v < DwgVersion::AC1018) m.b(true);  // no entity links
    m.bs(c.color);
    m.bd(c.linetype_scale);
    if (!r13) {
        hs.h(5, c.layer);
        m.bb(c.linetype_flags);
        if (c.linetype_flags == 3) hs.h(5, c.linetype);
    }
    if (v >= DwgVersion::AC1021) {
        m.bb(c.material_flags);
        if (c.material_flags == 3) hs.h(5, c.material);
        m.rc(0);
    }
    if (!r13) {
        m.bb(c.plot_style_flags);
        if (c.plot_style_flags == 3) hs.h(5, c.plot_style);
    }
    if (v >= DwgVersion::AC1024) m.b(false).b(false).b(false);
    m.bs(c.invisible ? 1 : 0);
    if (!r13) m.rc(c.line_weight);
    if (body) body(s);
    return rw.build(type);
}

}  // namespace cad::test
