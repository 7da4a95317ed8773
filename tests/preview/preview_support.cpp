/*
 * Supplies the process id that keeps simultaneous test runs' temporary folders apart.
 */
#include "tests/preview/preview_support.h"

#include "core/platform/environment.h"

namespace cad::testing_preview {

long TempFolder::platform_pid() {
    return static_cast<long>(platform::process_id());
}

}  // namespace cad::testing_preview
