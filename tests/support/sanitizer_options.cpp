// AddressSanitizer's defaults for the test programs of the sanitizer tree (ASAN_OPTIONS still
// overrides them).
//
// clear_shadow_mmap_threshold: the shadow of a large block is zeroed in place rather than handed
// back to the system and faulted in again at the next large allocation. The search reserves room
// for its placed texts at each index build, and the readers' large arrays come and go per record:
// handing their shadow back cost the longest suites about a sixth of their CPU time, much of it in
// the kernel with the pool's threads interrupted. The shadow holds the same zeroes either way, so
// every check is the same; what stays resident is the shadow of freed large blocks, an eighth of
// their size.

extern "C" const char* __asan_default_options() {
    return "clear_shadow_mmap_threshold=1073741824";
}
