#include "core/preview/preview.h"
#include "desktop/pending.h"

#include "desktop/app_state.h"
#include "desktop/canvas/canvas_window.h"
#include "desktop/commands.h"

namespace cad::desktop {}  // namespace cad::desktop
