/*
 * Writes a byte string to descriptor 1, resuming after short writes until nothing is left or one
 * fails.
 */
#include <unistd.h>

#include "desktop/self_test.h"

namespace cad::desktop {

bool write_standard_output(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(1, bytes.data(), bytes.size());
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace cad::desktop
