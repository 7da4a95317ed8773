// The release version and the names the program is published under. The version is the one of the
// top-level CMakeLists.txt's project(); only version.cpp is compiled with it, so that a new version
// rebuilds one source.
#pragma once

namespace cad::desktop {

// "a.b.c.d", as in the version resource and the notices.
const wchar_t* release_version();

}  // namespace cad::desktop
