/*
 * Writes bytes to the process's standard output handle in pieces, because WriteFile takes a 32-bit
 * count; a missing handle, failed call or zero-byte write returns false.
 */
#include <windows.h>

#include "desktop/self_test.h"

namespace cad::desktop {

bool write_standard_output(std::string_view bytes) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
        if (!WriteFile(out, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace cad::desktop
