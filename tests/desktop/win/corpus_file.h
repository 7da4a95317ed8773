// The corpus drawings the window tests open, found through DESKTOP_CORPUS_W (a Windows path).
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

namespace cad::desktop::test {

// The full path of a corpus file, or empty when the folder is not given or the file is missing
// (the test then skips).
inline std::wstring corpus_file(const wchar_t* name) {
    const wchar_t* folder = _wgetenv(L"DESKTOP_CORPUS_W");
    if (folder == nullptr || folder[0] == 0) return {};
    std::wstring path = std::wstring(folder) + L"\\" + name;
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ? path : std::wstring();
}

}  // namespace cad::desktop::test
