/*
 * Pastes the BRENLOW_VERSION literal into a wide string with static lifetime.
 */
#include "desktop/version.h"

#ifndef BRENLOW_VERSION
#error "BRENLOW_VERSION is given by desktop/CMakeLists.txt"
#endif

namespace cad::desktop {

const wchar_t* release_version() {
    return L"" BRENLOW_VERSION;
}

}  // namespace cad::desktop
