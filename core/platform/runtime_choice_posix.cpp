/*
 * Fixes the choice at false, with no environment variable read.
 */
#include "core/platform/runtime_choice.h"

namespace cad::platform {

bool c_runtime_only() noexcept {
    return false;
}

}  // namespace cad::platform
