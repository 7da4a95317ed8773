#pragma once
// The error of a file that could not be opened or read, as the mapped-file and buffered-input
// sources of each system give it.

#include "core/platform/environment.h"
#include "core/platform/mapped_file.h"

namespace cad::platform {

// The error of a system error number (errno on POSIX; on Windows a GetLastError() value, whose DWORD
// the callers pass as it is) with the system's text for it.
inline MappedFileError os_error(int code) {
    return MappedFileError{code, os_error_message(code)};
}

}  // namespace cad::platform
