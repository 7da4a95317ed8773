#pragma once
// One record layout read by both readers: the DWG walker takes it by its bit codes, the DXF walker
// by its group codes. The tests of each reader write `LAYOUT_SAMPLE_VALUES` in their own format
// and expect the same record.

#include <cstdint>
#include <numbers>
#include <optional>
#include <string>

#include "core/geometry/matrix.h"
#include "core/model/handle.h"
#include "core/model/record_layout.h"

namespace cad::test {

struct LayoutSample {
    std::string name = "unset";
    std::int16_t mode = -1;
    std::int32_t count = -1;
    double scale = -1.0;
    double angle = -1.0;  // radians
    bool visible = false;
    bool locked = false;
    Point3 base{5.0, 5.0, 5.0};
    Point2 corner{5.0, 5.0};
    Vector3 normal{0.0, 0.0, 1.0};
    Handle style = 0;
    std::optional<Handle> owner_ref;
    std::uint8_t dwg_only = 0;

    bool operator==(const LayoutSample&) const = default;
};

// In DWG order. The count is a bit short up to AC1015 and a bit long from AC1018, one group in
// DXF; a dropped value and a DWG-only byte have no group.
inline constexpr DwgField<LayoutSample> LAYOUT_SAMPLE_ROWS[] = {
    {DwgCode::T, DWG_EVERY_VERSION, &LayoutSample::name, 2},
    {DwgCode::BS, DWG_EVERY_VERSION, &LayoutSample::mode, 70},
    {DwgCode::BS, dwg_until(DwgVersion::AC1015), &LayoutSample::count, 90},
    {DwgCode::BL, dwg_from(DwgVersion::AC1018), &LayoutSample::count, 90},
    {DwgCode::BD, DWG_EVERY_VERSION, &LayoutSample::scale, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &LayoutSample::angle, 50, DxfGroupForm::Degrees},
    {DwgCode::B, DWG_EVERY_VERSION, &LayoutSample::visible, 290},
    {DwgCode::B, DWG_EVERY_VERSION, &LayoutSample::locked, 71},
    {DwgCode::BL, DWG_EVERY_VERSION},
    {DwgCode::BD3, DWG_EVERY_VERSION, &LayoutSample::base, 10},
    {DwgCode::RD2, DWG_EVERY_VERSION, &LayoutSample::corner, 12},
    {DwgCode::BE, DWG_EVERY_VERSION, &LayoutSample::normal, 210},
    {DwgCode::RC, DWG_EVERY_VERSION, &LayoutSample::dwg_only},
    {DwgCode::H, DWG_EVERY_VERSION, &LayoutSample::style, 340},
    {DwgCode::H, DWG_EVERY_VERSION, &LayoutSample::owner_ref, 360},
};
static_assert(dwg_fields_valid(LAYOUT_SAMPLE_ROWS));

// The values both tests write; each field away from its default.
inline LayoutSample layout_sample_values() {
    LayoutSample s;
    s.name = " Part A ";
    s.mode = 6;
    s.count = 30000;
    s.scale = 2.5;
    s.angle = std::numbers::pi / 2;  // 90 degrees
    s.visible = true;
    s.locked = true;
    s.base = {1.0, -2.0, 3.5};
    s.corner = {7.0, 8.0};
    s.normal = {0.0, 1.0, 0.0};
    s.style = 0x3C;
    s.owner_ref = 0x1F0;
    return s;
}

}  // namespace cad::test
