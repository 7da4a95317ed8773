#include "core/platform/small_block_heap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "core/platform/native_thread.h"
#include "core/platform/page_memory.h"
#include "core/platform/pool_sync.h"

namespace cad::platform {

namespace {

// The address range: a table of one class byte per span, then the spans.
constexpr std::size_t SPAN_BYTES = std::size_t{64} << 10;
constexpr std::size_t RANGE_BYTES = std::size_t{64} << 30;
constexpr std::size_t SPAN_COUNT = RANGE_BYTES / SPAN_BYTES;
constexpr std::size_t TABLE_BYTES = SPAN_COUNT;  // one byte per span, the table's own spans included
constexpr std::size_t FIRST_SPAN = TABLE_BYTES / SPAN_BYTES;
// Spans are committed this many bytes at a time.
constexpr std::size_t COMMIT_STEP = std::size_t{4} << 20;

// The class sizes: steps of 16 bytes to 128, then four steps per doubling to SMALL_BLOCK_LIMIT.
constexpr std::size_t CLASS_COUNT = 32;
constexpr std::array<std::uint32_t, CLASS_COUNT> CLASS_SIZES = {
    16,  32,  48,  64,   80,   96,   112,  128,  160,  192,  224,  256,  320,  384,  448,  512,
    640, 768, 896, 1024, 1280, 1536, 1792, 2048, 2560, 3072, 3584, 4096, 5120, 6144, 7168, 8192};
static_assert(CLASS_SIZES.back() == SMALL_BLOCK_LIMIT);

// The blocks a thread moves to or from the shared list of a class at once: about 32 KiB of them,
// from 4 to 64. A thread keeps at most two batches of a class.
constexpr std::uint32_t batch_of(std::size_t c) {
    const std::size_t n = (std::size_t{32} << 10) / CLASS_SIZES[c];
    return static_cast<std::uint32_t>(n < 4 ? 4 : n > 64 ? 64 : n);
}

// The class of a request of 1 to SMALL_BLOCK_LIMIT bytes.
std::size_t class_of(std::size_t bytes) noexcept {
    if (bytes <= 128) return (bytes + 15) / 16 - 1;
    const std::size_t s = bytes - 1;
    const int log = static_cast<int>(std::bit_width(s)) - 1;  // 7 to 12
    return 8 + static_cast<std::size_t>(log - 7) * 4 + (s >> (log - 2)) - 4;
}

struct FreeBlock {
    FreeBlock* next;
};

struct SharedList {
    PoolLock lock;
    FreeBlock* head = nullptr;
    std::size_t count = 0;
};

struct ThreadCache {
    std::array<FreeBlock*, CLASS_COUNT> head{};
    std::array<std::uint32_t, CLASS_COUNT> count{};
};

// The start of the range once it is reserved (null before, and for good when the system refused it).
std::atomic<char*> range_base{nullptr};

struct Heap {
    char* base = nullptr;
    std::uint8_t* span_class = nullptr;  // at `base`
    PoolLock span_lock;
    std::size_t spans_used = FIRST_SPAN;       // under span_lock
    std::size_t spans_committed = FIRST_SPAN;  // under span_lock
    std::array<SharedList, CLASS_COUNT> shared;
    ThreadEndSlot* slot = nullptr;
};

void return_cache(void* raw) noexcept;

// The heap, made on first use; null when the system gives no address range.
Heap* heap() noexcept {
    static Heap* const made = []() -> Heap* {
        void* range = reserve_page_range(RANGE_BYTES);
        if (range == nullptr) return nullptr;
        if (!commit_page_range(range, TABLE_BYTES)) return nullptr;
        // Made with the C runtime's heap, never given back: it lives as long as the process.
        void* memory = std::malloc(sizeof(Heap));
        void* slot_memory = std::malloc(sizeof(ThreadEndSlot));
        if (memory == nullptr || slot_memory == nullptr) return nullptr;
        auto* h = ::new (memory) Heap;
        h->base = static_cast<char*>(range);
        h->span_class = static_cast<std::uint8_t*>(range);
        h->slot = ::new (slot_memory) ThreadEndSlot(&return_cache);
        if (!h->slot->valid()) return nullptr;
        range_base.store(h->base, std::memory_order_release);
        return h;
    }();
    return made;
}

// Moves up to `n` blocks from the front of `from` (holding `from_count`) to `to`; the number moved.
std::size_t move_blocks(FreeBlock*& from, std::size_t& from_count, FreeBlock*& to, std::size_t n) noexcept {
    std::size_t moved = 0;
    while (moved < n && from != nullptr) {
        FreeBlock* block = from;
        from = block->next;
        block->next = to;
        to = block;
        ++moved;
    }
    from_count -= moved;
    return moved;
}

// Gives every block of a thread's cache to the shared lists and frees the cache (the thread ends).
void return_cache(void* raw) noexcept {
    auto* cache = static_cast<ThreadCache*>(raw);
    Heap* h = heap();
    for (std::size_t c = 0; c < CLASS_COUNT; ++c) {
        if (cache->head[c] == nullptr) continue;
        SharedList& list = h->shared[c];
        std::size_t count = cache->count[c];
        std::lock_guard lock(list.lock);
        list.count += move_blocks(cache->head[c], count, list.head, count);
    }
    std::free(cache);
}

// The calling thread's cache, made on first use; null when none can be had.
ThreadCache* thread_cache(Heap& h) noexcept {
    if (void* cache = h.slot->get()) return static_cast<ThreadCache*>(cache);
    void* memory = std::malloc(sizeof(ThreadCache));
    if (memory == nullptr) return nullptr;
    auto* cache = ::new (memory) ThreadCache;
    if (!h.slot->set(cache)) {
        std::free(memory);
        return nullptr;
    }
    return cache;
}

// A fresh span cut into blocks of class `c`, linked in address order; null when the range is spent
// or the system refuses to commit more of it.
FreeBlock* new_span(Heap& h, std::size_t c, std::uint32_t& blocks) noexcept {
    std::size_t span = 0;
    {
        std::lock_guard lock(h.span_lock);
        if (h.spans_used == SPAN_COUNT) return nullptr;
        if (h.spans_used == h.spans_committed) {
            const std::size_t step = COMMIT_STEP / SPAN_BYTES;
            const std::size_t count = std::min(step, SPAN_COUNT - h.spans_committed);
            if (!commit_page_range(h.base + h.spans_committed * SPAN_BYTES, count * SPAN_BYTES))
                return nullptr;
            h.spans_committed += count;
        }
        span = h.spans_used++;
        h.span_class[span] = static_cast<std::uint8_t>(c);
    }
    char* const start = h.base + span * SPAN_BYTES;
    const std::size_t size = CLASS_SIZES[c];
    blocks = static_cast<std::uint32_t>(SPAN_BYTES / size);
    FreeBlock* head = nullptr;
    for (std::size_t i = blocks; i-- > 0;) {
        auto* block = reinterpret_cast<FreeBlock*>(start + i * size);
        block->next = head;
        head = block;
    }
    return head;
}

std::size_t class_of_block(const Heap& h, const void* block) noexcept {
    const auto offset = static_cast<std::size_t>(static_cast<const char*>(block) - h.base);
    return h.span_class[offset / SPAN_BYTES];
}

// The large blocks: a header, the class size, in front of each; the kept blocks in lists by class.
constexpr std::size_t LARGE_HEADER = 16;
constexpr std::size_t LARGE_CLASSES = 64 * 8;

struct LargeHeader {
    std::size_t class_size;
    std::size_t unused;
};
static_assert(sizeof(LargeHeader) == LARGE_HEADER);

struct KeptBlock {
    KeptBlock* next;
};

struct LargeKeep {
    PoolLock lock;
    std::array<KeptBlock*, LARGE_CLASSES> head{};
    std::size_t bytes = 0;
};

// The class of a class size (> 0).
std::size_t large_class_index(std::size_t class_size) noexcept {
    const std::size_t s = class_size - 1;
    const int log = static_cast<int>(std::bit_width(s)) - 1;
    if (log < 3) return 0;
    return static_cast<std::size_t>(log) * 8 + ((s >> (log - 3)) - 8);
}

LargeKeep& large_keep() noexcept {
    // Made once, never ended: blocks may be given back while the process ends.
    static LargeKeep* const keep = ::new (std::malloc(sizeof(LargeKeep))) LargeKeep;
    return *keep;
}

}  // namespace

std::size_t large_block_class_size(std::size_t bytes) noexcept {
    if (bytes <= 16) return 16;
    const std::size_t s = bytes - 1;
    const int log = static_cast<int>(std::bit_width(s)) - 1;
    const std::size_t step = std::size_t{1} << (log - 3);
    if (s > static_cast<std::size_t>(-1) - step - LARGE_HEADER) return 0;
    return (s | (step - 1)) + 1;
}

void* large_block_allocate(std::size_t bytes) noexcept {
    const std::size_t size = large_block_class_size(bytes);
    if (size == 0) return nullptr;
    if (size <= LARGE_BLOCK_KEPT_LIMIT) {
        LargeKeep& keep = large_keep();
        const std::size_t first = large_class_index(size);
        std::lock_guard lock(keep.lock);
        for (std::size_t c = first; c < first + 3 && c < LARGE_CLASSES; ++c) {
            if (KeptBlock* block = keep.head[c]) {
                keep.head[c] = block->next;
                auto* header = reinterpret_cast<LargeHeader*>(reinterpret_cast<char*>(block) - LARGE_HEADER);
                keep.bytes -= header->class_size;
                return block;
            }
        }
    }
    void* memory = std::malloc(size + LARGE_HEADER);
    if (memory == nullptr) return nullptr;
    auto* header = static_cast<LargeHeader*>(memory);
    header->class_size = size;
    return static_cast<char*>(memory) + LARGE_HEADER;
}

void large_block_free(void* block) noexcept {
    if (block == nullptr) return;
    auto* header = reinterpret_cast<LargeHeader*>(static_cast<char*>(block) - LARGE_HEADER);
    const std::size_t size = header->class_size;
    if (size <= LARGE_BLOCK_KEPT_LIMIT) {
        LargeKeep& keep = large_keep();
        std::lock_guard lock(keep.lock);
        if (keep.bytes + size <= LARGE_BLOCK_KEPT_BYTES) {
            auto* kept = static_cast<KeptBlock*>(block);
            const std::size_t c = large_class_index(size);
            kept->next = keep.head[c];
            keep.head[c] = kept;
            keep.bytes += size;
            return;
        }
    }
    std::free(header);
}

std::size_t large_block_kept_bytes() noexcept {
    LargeKeep& keep = large_keep();
    std::lock_guard lock(keep.lock);
    return keep.bytes;
}

std::size_t small_block_class_size(std::size_t bytes) noexcept {
    if (bytes == 0 || bytes > SMALL_BLOCK_LIMIT) return 0;
    return CLASS_SIZES[class_of(bytes)];
}

void* small_block_allocate(std::size_t bytes) noexcept {
    if (bytes == 0 || bytes > SMALL_BLOCK_LIMIT) return nullptr;
    Heap* h = heap();
    if (h == nullptr) return nullptr;
    const std::size_t c = class_of(bytes);
    ThreadCache* cache = thread_cache(*h);
    if (cache == nullptr) {
        // No list of its own (the system refused one): one block from the shared list, or a span
        // whose other blocks go there.
        SharedList& list = h->shared[c];
        {
            std::lock_guard lock(list.lock);
            if (FreeBlock* block = list.head) {
                list.head = block->next;
                --list.count;
                return block;
            }
        }
        std::uint32_t blocks = 0;
        FreeBlock* fresh = new_span(*h, c, blocks);
        if (fresh == nullptr) return nullptr;
        std::lock_guard lock(list.lock);
        std::size_t left = blocks - 1;
        list.count += move_blocks(fresh->next, left, list.head, left);
        return fresh;
    }
    if (cache->head[c] == nullptr) {
        // Refill: a batch from the shared list, else a fresh span.
        SharedList& list = h->shared[c];
        std::size_t taken = 0;
        {
            std::lock_guard lock(list.lock);
            taken = move_blocks(list.head, list.count, cache->head[c], batch_of(c));
        }
        if (taken == 0) {
            std::uint32_t blocks = 0;
            FreeBlock* fresh = new_span(*h, c, blocks);
            if (fresh == nullptr) return nullptr;
            cache->head[c] = fresh;
            taken = blocks;
        }
        cache->count[c] = static_cast<std::uint32_t>(taken);
    }
    FreeBlock* block = cache->head[c];
    cache->head[c] = block->next;
    --cache->count[c];
    return block;
}

bool small_block_owns(const void* block) noexcept {
    const char* base = range_base.load(std::memory_order_acquire);
    if (base == nullptr) return false;
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    return at >= start + TABLE_BYTES && at - start < RANGE_BYTES;
}

std::size_t small_block_size(const void* block) noexcept {
    return CLASS_SIZES[class_of_block(*heap(), block)];
}

void small_block_free(void* block) noexcept {
    Heap& h = *heap();
    const std::size_t c = class_of_block(h, block);
    auto* freed = static_cast<FreeBlock*>(block);
    ThreadCache* cache = static_cast<ThreadCache*>(h.slot->get());
    SharedList& list = h.shared[c];
    if (cache == nullptr) {
        // A thread without a list of its own (or one that is ending): straight to the shared list.
        std::lock_guard lock(list.lock);
        freed->next = list.head;
        list.head = freed;
        ++list.count;
        return;
    }
    freed->next = cache->head[c];
    cache->head[c] = freed;
    const std::uint32_t batch = batch_of(c);
    if (++cache->count[c] > 2 * batch) {
        std::size_t count = cache->count[c];
        std::lock_guard lock(list.lock);
        list.count += move_blocks(cache->head[c], count, list.head, batch);
        cache->count[c] = static_cast<std::uint32_t>(count);
    }
}

}  // namespace cad::platform
