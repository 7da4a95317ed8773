// The VIEW, UCS and VPORT record readers.

#include <string>

#include "core/dxf/table_readers.h"
#include "core/dxf/table_rules.h"

namespace cad {

namespace {

// Reads the VIEW, UCS and VPORT tables into the document, each through `dxf_read_record_loop` with
// its own make, apply and store functions. VIEW and UCS collect their points coordinate by
// coordinate beside the record and write them in when the record is stored, while VPORT writes
// each coordinate straight into its record. Angles arrive in degrees and are kept in radians, and
// bit fields are split into booleans. VPORT also differs in how it stores: it empties the
// document's viewports first and then keeps records that share a name, each under a key made
// unique by `dxf_insert_viewport_record`.
struct ViewInProgress {
    ViewRecord record;
    // Coordinates arrive as separate pairs, so they wait here until the record is complete; a
    // point that lacks X or Y then leaves the record's own value in place.
    DxfRecordPoint center, direction, target, ucs_origin, ucs_x_axis, ucs_y_axis;
};

// Pairs the record with its unfinished points, in the same way as `ViewInProgress`.
struct UcsInProgress {
    UcsRecord record;
    DxfRecordPoint origin, x_axis, y_axis;
};

}  // namespace

// Takes one pair at a time, in whatever order the file gives them; the points are put together
// only in `store`.
Result<void> dxf_read_table_view(DxfSectionContext& context, Document& document) {
    const auto make = [] {
        ViewInProgress v;
        v.record = ViewRecord{};
        return v;
    };
    const auto apply = [](ViewInProgress& v, DxfPair pair) -> Result<void> {
        ViewRecord& r = v.record;
        const int code = pair.code;
        switch (code) {
            case 2:
                // The text is moved out of the pair, which is a copy owned by this call, so
                // nothing after the switch may rely on it.
                r.name = std::move(pair.text);
                break;
            case 5:
                dxf_take_handle(r.handle, pair);
                break;
            case 40:
                dxf_take_real(r.height, pair);
                break;
            case 41:
                dxf_take_real(r.width, pair);
                break;
            case 42:
                dxf_take_real(r.lens_length, pair);
                break;
            case 43:
                dxf_take_real(r.front_clip, pair);
                break;
            case 44:
                dxf_take_real(r.back_clip, pair);
                break;
            case 50:
                // 90 in the file becomes about 1.5708 in the record.
                if (const auto d = pair.number.as_double()) r.twist_angle = *d * DXF_DEGREES_TO_RADIANS;
                break;
            case 10:
            case 20:
            case 30:
                // The tens digit gives the axis: 10 / 10 - 1 is 0 for X, 20 gives 1 for Y, and 30
                // gives 2 for Z.
                v.center.take(code / 10 - 1, pair);
                break;
            case 11:
            case 21:
            case 31:
                // Integer division drops the last digit, which tells the points apart: 21 / 10 - 1
                // is 1, the Y axis, just as for code 20.
                v.direction.take(code / 10 - 1, pair);
                break;
            case 12:
            case 22:
            case 32:
                v.target.take(code / 10 - 1, pair);
                break;
            case 110:
            case 120:
            case 130:
                // For the three-digit codes the offset is 11: 110 gives 0, 120 gives 1 and 130
                // gives 2. With the offset of 1 used above, 110 would give 10, which `take` would
                // treat as Z.
                v.ucs_origin.take(code / 10 - 11, pair);
                break;
            case 111:
            case 121:
            case 131:
                v.ucs_x_axis.take(code / 10 - 11, pair);
                break;
            case 112:
            case 122:
            case 132:
                v.ucs_y_axis.take(code / 10 - 11, pair);
                break;
            case 141:
                dxf_take_real(r.brightness, pair);
                break;
            case 142:
                dxf_take_real(r.contrast, pair);
                break;
            case 146:
                dxf_take_real(r.ucs_elevation, pair);
                break;
            case 70:
                // One readable value sets all four booleans, clearing those whose bits are absent;
                // an unreadable one changes none. For example, 65 is 64 + 1 and marks the view as
                // referenced and in paper space.
                if (const auto f = pair.number.as_i16()) {
                    r.paper_space = (*f & 1) != 0;
                    r.xref_dependent = (*f & 16) != 0;
                    r.xref_resolved = (*f & 32) != 0;
                    r.referenced = (*f & 64) != 0;
                }
                break;
            case 71:
                // A value of 17 is 16 + 1: it sets `perspective` and `front_clip_not_at_eye` and
                // clears both clipping switches. Bit 8 is not read here, whereas the VPORT reader
                // keeps it as `ucs_follow`.
                if (const auto f = pair.number.as_i16()) {
                    r.perspective = (*f & 1) != 0;
                    r.front_clipping = (*f & 2) != 0;
                    r.back_clipping = (*f & 4) != 0;
                    r.front_clip_not_at_eye = (*f & 16) != 0;
                }
                break;
            case 72:
                dxf_take_switch(r.ucs_associated, pair);
                break;
            case 73:
                dxf_take_switch(r.camera_plottable, pair);
                break;
            case 79:
                dxf_take_short(r.ucs_orthographic_type, pair);
                break;
            case 282:
                dxf_take_short(r.default_lighting_type, pair);
                break;
            case 281:
                if (const auto m = pair.number.as_i16()) {
                    // The range is tested on the 16-bit value before it is narrowed to 8 bits;
                    // otherwise 257 would turn into 1 and pass as a valid mode. Anything outside 1
                    // to 6 becomes 0.
                    r.render_mode = static_cast<std::uint8_t>(*m >= 1 && *m <= 6 ? *m : 0);
                }
                break;
            case 292:
                dxf_take_flag(r.default_lighting_on, pair);
                break;
            case 63:
                // Codes 63 and 421 share one field, so if a record has both, the later pair
                // decides the colour.
                dxf_take_aci_color(r.ambient_color, pair);
                break;
            case 421:
                dxf_take_true_color(r.ambient_color, pair);
                break;
            case 332:
                dxf_take_handle(r.background_handle, pair);
                break;
            case 334:
                dxf_take_handle(r.live_section_handle, pair);
                break;
            case 345:
                dxf_take_handle(r.named_ucs_handle, pair);
                break;
            case 346:
                dxf_take_handle(r.base_ucs_handle, pair);
                break;
            case 348:
                dxf_take_handle(r.visual_style_handle, pair);
                break;
            case 361:
                dxf_take_handle(r.sun_handle, pair);
                break;
            default:
                break;
        }
        return {};
    };
    const auto store = [&](ViewInProgress v) {
        // The points must be written before the record is moved into the table below.
        v.center.apply(v.record.center);
        v.direction.apply(v.record.direction);
        v.target.apply(v.record.target);
        v.ucs_origin.apply(v.record.ucs_origin);
        v.ucs_x_axis.apply(v.record.ucs_x_axis);
        v.ucs_y_axis.apply(v.record.ucs_y_axis);
        document.views.insert_or_replace(std::move(v.record));
    };
    return dxf_read_record_loop(context, "VIEW", make, apply, store, dxf_drop_pair);
}

// Follows the VIEW reader: scalars go straight into the record, and the three points wait for
// `store`.
Result<void> dxf_read_table_ucs(DxfSectionContext& context, Document& document) {
    const auto make = [] {
        UcsInProgress u;
        u.record = UcsRecord{};
        return u;
    };
    const auto apply = [](UcsInProgress& u, DxfPair pair) -> Result<void> {
        UcsRecord& r = u.record;
        const int code = pair.code;
        switch (code) {
            case 2:
                r.name = std::move(pair.text);
                break;
            case 5:
                dxf_take_handle(r.handle, pair);
                break;
            case 345:
                dxf_take_handle(r.named_ucs_handle, pair);
                break;
            case 346:
                dxf_take_handle(r.base_ucs_handle, pair);
                break;
            case 10:
            case 20:
            case 30:
                // The same axis arithmetic as in the VIEW reader: codes 10, 20 and 30 give axes 0,
                // 1 and 2.
                u.origin.take(code / 10 - 1, pair);
                break;
            case 11:
            case 21:
            case 31:
                u.x_axis.take(code / 10 - 1, pair);
                break;
            case 12:
            case 22:
            case 32:
                u.y_axis.take(code / 10 - 1, pair);
                break;
            case 70:
                if (const auto f = pair.number.as_i16()) {
                    // The lower bits of the value are not kept: 1 alone clears all three booleans,
                    // and 112, which is 64 + 32 + 16, sets them all.
                    r.xref_dependent = (*f & 16) != 0;
                    r.xref_resolved = (*f & 32) != 0;
                    r.referenced = (*f & 64) != 0;
                }
                break;
            case 71:
                dxf_take_short(r.orthographic_type, pair);
                break;
            case 79:
                dxf_take_short(r.orthographic_view_type, pair);
                break;
            case 146:
                dxf_take_real(r.elevation, pair);
                break;
            default:
                break;
        }
        return {};
    };
    const auto store = [&](UcsInProgress u) {
        // An axis given only in part is not mixed with the record's starting value: X without Y
        // leaves the whole vector unchanged.
        u.origin.apply(u.record.origin);
        u.x_axis.apply(u.record.x_axis);
        u.y_axis.apply(u.record.y_axis);
        document.ucs.insert_or_replace(std::move(u.record));
    };
    return dxf_read_record_loop(context, "UCS", make, apply, store, dxf_drop_pair);
}

// Adds a record without ever replacing one. The first of a name gets the plain key, the next one a
// key extended by its handle or by the table size, and further clashes a counter. `next_suffix`
// must be the same object for all inserts into one table, as it carries the counters from call to
// call.
void dxf_insert_viewport_record(SymbolTable<ViewportRecord>& table, ViewportRecord record,
                                NameKeyIndex& next_suffix) {
    std::string key = name_key(record.name);
    if (!table.contains_key(key)) {
        table.append(std::move(key), std::move(record));
        return;
    }
    // The zero character separates the name from what is added. Without it, name "A" with handle
    // 1F would get the same key as a viewport plainly called "A1F". It is a normal character to
    // `std::string` and counts towards its length.
    key.push_back('\0');
    // Handle 0 would yield no digits in the loop below, so such a record is told apart by the
    // table size instead: with two records stored, "2" is added.
    if (record.handle != 0) {
        static constexpr char HEX[] = "0123456789ABCDEF";
        // Sixteen digits are enough for a 64-bit handle at four bits each. No terminator is
        // needed, because `n` tracks the length.
        char digits[16];
        int n = 0;
        Handle h = record.handle;
        // Yields the lowest digit first: 2F is stored as 'F', then '2', and the loop after it
        // reads the array backwards to add "2F".
        while (h != 0) {
            digits[n++] = HEX[h & 15];
            h >>= 4;
        }
        while (n > 0)
            key.push_back(digits[--n]);
    } else {
        key += std::to_string(table.size());
    }
    // Still taken when, for example, a third record repeats both the name and the handle of the
    // second.
    if (table.contains_key(key)) {
        // The counter is filed under the key as it is now, before any suffix. It starts at 1 on
        // the first clash, and later clashes go on from where the last one stopped instead of
        // trying every number again.
        auto [slot, inserted] = next_suffix.try_emplace(key, 1);
        const std::size_t base_length = key.size();
        // `counter` refers to the entry in the index, so each step is remembered for the next
        // call.
        for (std::size_t& counter = slot->second;; ++counter) {
            // Cuts off the suffix of the failed attempt; otherwise "-1" would grow into "-1-2".
            key.resize(base_length);
            key += '-';
            key += std::to_string(counter);
            if (!table.contains_key(key)) {
                // The break skips the loop's own increment, so the number just used is stepped
                // over here. After "-1" is taken the entry holds 2, and the next record with this
                // key tries "-2" at once.
                ++counter;
                break;
            }
        }
    }
    table.append(std::move(key), std::move(record));
}

// Reads viewports that may share a name, so it stores them through `dxf_insert_viewport_record`
// and not through `insert_or_replace`.
Result<void> dxf_read_table_vport(DxfSectionContext& context, Document& document) {
    // The viewports already in the document give way to those of the file. This happens before the
    // first pair is read, so they are gone even if the read fails or the table is empty.
    document.viewports.clear();
    // Starts empty together with the table and lives for this one read; `store` uses it by
    // reference for every record.
    NameKeyIndex next_suffix;
    const auto make = [] {
        ViewportRecord r;
        return r;
    };
    const auto apply = [](ViewportRecord& r, DxfPair pair) -> Result<void> {
        // Shortens the many real-valued cases; it refers to the pair of the current call and must
        // not outlive it.
        const auto real = [&](double& field) { dxf_take_real(field, pair); };
        switch (pair.code) {
            case 2:
                r.name = std::move(pair.text);
                break;
            case 5:
                dxf_take_handle(r.handle, pair);
                break;
            case 10:
                // Coordinates go directly into the record here, so a lone X changes X and leaves Y
                // at its starting value, unlike the points of VIEW and UCS.
                real(r.lower_left.x);
                break;
            case 20:
                real(r.lower_left.y);
                break;
            case 11:
                real(r.upper_right.x);
                break;
            case 21:
                real(r.upper_right.y);
                break;
            case 12:
                real(r.view_center.x);
                break;
            case 22:
                real(r.view_center.y);
                break;
            case 13:
                real(r.snap_base.x);
                break;
            case 23:
                real(r.snap_base.y);
                break;
            case 14:
                real(r.snap_spacing.x);
                break;
            case 24:
                real(r.snap_spacing.y);
                break;
            case 15:
                real(r.grid_spacing.x);
                break;
            case 25:
                real(r.grid_spacing.y);
                break;
            case 16:
                real(r.view_direction.x);
                break;
            case 26:
                real(r.view_direction.y);
                break;
            case 36:
                real(r.view_direction.z);
                break;
            case 17:
                real(r.view_target.x);
                break;
            case 27:
                real(r.view_target.y);
                break;
            case 37:
                real(r.view_target.z);
                break;
            case 40:
                real(r.view_height);
                break;
            case 41:
                real(r.aspect_ratio);
                break;
            case 42:
                real(r.lens_length);
                break;
            case 43:
                real(r.front_clip);
                break;
            case 44:
                real(r.back_clip);
                break;
            case 50:
                // Converted by hand because `dxf_take_real` would store the degrees unchanged.
                if (const auto d = pair.number.as_double()) r.snap_rotation = *d * DXF_DEGREES_TO_RADIANS;
                break;
            case 51:
                if (const auto d = pair.number.as_double()) r.twist_angle = *d * DXF_DEGREES_TO_RADIANS;
                break;
            case 110:
                real(r.ucs_origin.x);
                break;
            case 120:
                real(r.ucs_origin.y);
                break;
            case 130:
                real(r.ucs_origin.z);
                break;
            case 111:
                real(r.ucs_x_axis.x);
                break;
            case 121:
                real(r.ucs_x_axis.y);
                break;
            case 131:
                real(r.ucs_x_axis.z);
                break;
            case 112:
                real(r.ucs_y_axis.x);
                break;
            case 122:
                real(r.ucs_y_axis.y);
                break;
            case 132:
                real(r.ucs_y_axis.z);
                break;
            case 141:
                real(r.brightness);
                break;
            case 142:
                real(r.contrast);
                break;
            case 146:
                real(r.ucs_elevation);
                break;
            case 60:
                // Each bit is one grid option: 5 is 4 + 1, which sets `grid_beyond_limits` and
                // `grid_subdivide` and clears the other two.
                if (const auto f = pair.number.as_i16()) {
                    r.grid_beyond_limits = (*f & 1) != 0;
                    r.grid_adaptive = (*f & 2) != 0;
                    r.grid_subdivide = (*f & 4) != 0;
                    r.grid_follow_ucs = (*f & 8) != 0;
                }
                break;
            case 61:
                dxf_take_short(r.grid_major, pair);
                break;
            case 63:
                dxf_take_aci_color(r.ambient_color, pair);
                break;
            case 421:
                dxf_take_true_color(r.ambient_color, pair);
                break;
            case 65:
                dxf_take_switch(r.ucs_per_viewport, pair);
                break;
            case 70:
                if (const auto f = pair.number.as_i16()) {
                    r.xref_dependent = (*f & 16) != 0;
                    r.xref_resolved = (*f & 32) != 0;
                    r.referenced = (*f & 64) != 0;
                }
                break;
            case 71:
                // A value of 10 is 8 + 2, so it sets `ucs_follow` and `front_clipping` and clears
                // the rest.
                if (const auto f = pair.number.as_i16()) {
                    r.perspective = (*f & 1) != 0;
                    r.front_clipping = (*f & 2) != 0;
                    r.back_clipping = (*f & 4) != 0;
                    r.ucs_follow = (*f & 8) != 0;
                    r.front_clip_not_at_eye = (*f & 16) != 0;
                }
                break;
            case 72:
                dxf_take_short(r.circle_zoom_percent, pair);
                break;
            case 73:
                dxf_take_switch(r.fast_zoom, pair);
                break;
            case 74:
                // The bits are independent: 2 sets `ucs_icon_at_origin` while `ucs_icon_on`
                // becomes false.
                if (const auto f = pair.number.as_i16()) {
                    r.ucs_icon_on = (*f & 1) != 0;
                    r.ucs_icon_at_origin = (*f & 2) != 0;
                }
                break;
            case 75:
                dxf_take_switch(r.snap_on, pair);
                break;
            case 76:
                dxf_take_switch(r.grid_on, pair);
                break;
            case 77:
                dxf_take_switch(r.snap_style, pair);
                break;
            case 78:
                dxf_take_short(r.snap_isopair, pair);
                break;
            case 79:
                dxf_take_short(r.ucs_orthographic_type, pair);
                break;
            case 281:
                // A mode outside 1 to 6 becomes 0, as in the VIEW reader; an unreadable value
                // keeps the current mode.
                if (const auto m = pair.number.as_i16()) r.render_mode = (*m >= 1 && *m <= 6) ? *m : 0;
                break;
            case 282:
                dxf_take_short(r.default_lighting_type, pair);
                break;
            case 292:
                dxf_take_flag(r.default_lighting_on, pair);
                break;
            case 332:
                dxf_take_handle(r.background_handle, pair);
                break;
            case 345:
                dxf_take_handle(r.named_ucs_handle, pair);
                break;
            case 346:
                dxf_take_handle(r.base_ucs_handle, pair);
                break;
            case 348:
                dxf_take_handle(r.visual_style_handle, pair);
                break;
            case 361:
                dxf_take_handle(r.sun_handle, pair);
                break;
            default:
                break;
        }
        return {};
    };
    const auto store = [&](ViewportRecord r) {
        // No group code above sets these two fields, so each stored viewport gets the same fixed
        // values whatever `ViewportRecord` starts with.
        r.dwg_extra_value = 0;
        r.dwg_extra_flag = false;
        dxf_insert_viewport_record(document.viewports, std::move(r), next_suffix);
    };
    return dxf_read_record_loop(context, "VPORT", make, apply, store, dxf_drop_pair);
}

}  // namespace cad
