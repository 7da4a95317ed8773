#pragma once
// Render settings (plain, mental ray, RapidRT), the render environment, render entries and the
// render global settings.

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/auxiliary_objects.h"
#include "core/model/versions.h"

namespace cad {

// The part the three render-settings kinds begin with; `rapid_rt` for "RAPIDRTRENDERSETTINGS",
// which reads no predefined flag here and adjusts its class version its own way.
RenderSettingsCommon decode_render_settings_common(DwgStreamSet& streams, DwgVersion version, bool rapid_rt);

}  // namespace cad
