// Operations whose full behaviour arrives with later work. Each stands in here, in one place, with
// the smallest behaviour that keeps the program whole; callers use the final names and signatures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "desktop/capture.h"
#include "desktop/diagnostics.h"
#include "desktop/load_flow.h"

namespace cad::desktop {}  // namespace cad::desktop
