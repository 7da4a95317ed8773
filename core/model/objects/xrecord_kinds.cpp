/*
 * Classifies a group code by testing inclusive ranges in turn. No code lies in two ranges, so the
 * order of the tests does not affect the result; a new range must keep that or be placed with
 * care.
 */
#include "core/model/objects/xrecord_kinds.h"

namespace cad {

namespace {

constexpr bool in(std::int32_t c, std::int32_t first, std::int32_t last) {
    return c >= first && c <= last;
}

}  // namespace

XRecordValueKind xrecord_value_kind(std::int32_t c) {
    if (c < 0 || c == 5 || c == 105 || in(c, 320, 329) || in(c, 390, 399) || in(c, 480, 481) || c == 1005)
        return XRecordValueKind::Handle;
    if (in(c, 0, 4) || in(c, 6, 9) || in(c, 100, 102) || in(c, 300, 309) || in(c, 410, 419) ||
        in(c, 430, 439) || in(c, 470, 479) || in(c, 999, 1003))
        return XRecordValueKind::String;
    // Whole coordinate ranges are listed, so 20 and 30 give Point just as 10 does.
    if (in(c, 10, 37) || in(c, 110, 139) || in(c, 210, 269) || in(c, 1010, 1039) || in(c, 1043, 1069))
        return XRecordValueKind::Point;
    if (in(c, 38, 59) || in(c, 140, 149) || in(c, 460, 469) || in(c, 1040, 1042))
        return XRecordValueKind::Double;
    if (in(c, 280, 289)) return XRecordValueKind::Int8;
    if (in(c, 60, 79) || in(c, 170, 179) || in(c, 270, 279) || in(c, 370, 389) || in(c, 400, 409) ||
        c == 1070)
        return XRecordValueKind::Int16;
    if (in(c, 80, 99) || in(c, 420, 429) || in(c, 440, 459) || c == 1071) return XRecordValueKind::Int32;
    if (in(c, 150, 169)) return XRecordValueKind::Int64;
    // The same span for which xrecord_reference_kind returns a value; keep the two in step.
    if (in(c, 330, 369)) return XRecordValueKind::ObjectId;
    if (in(c, 290, 299)) return XRecordValueKind::Bool;
    if (in(c, 310, 319) || c == 1004) return XRecordValueKind::Binary;
    // Reached from the gaps, such as 103 or 180 to 209, and by codes above 1071.
    return XRecordValueKind::Unknown;
}

}  // namespace cad
