#pragma once
// Whether the Windows program runs on the C runtime's own heap, the POSIX thread library's locks
// and pages made on first write, instead of this layer's small-block heap, the system's slim locks
// and pages made ahead on the pool: set by the environment variable BRENLOW_C_RUNTIME_ONLY=1, read
// once. For measuring what this layer's own ones save, and for ruling them out when a fault is
// looked into; always false on other systems, where this layer uses the system's own.

namespace cad::platform {

bool c_runtime_only() noexcept;

}  // namespace cad::platform
