/*
 * Replaces the program's global allocation functions with versions that note each request in a
 * counter of the calling thread and then pass it to the C library. start() clears and arms that
 * counter, stop() disarms it and returns the tally. The operators go through allocate() or
 * allocateAligned(), which note the request themselves and then take memory by a route that does
 * not note it again, so one new counts as one allocation.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Both operator new and the C allocation functions are counted: JUCE's containers (HeapBlock)
// allocate with malloc and realloc, which a counter of operator new alone would never see.
// Under AddressSanitizer the C functions belong to the sanitizer, so only operator new is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTOREL_COUNT_C_ALLOCATIONS 0
#else
#define VANTOREL_COUNT_C_ALLOCATIONS 1
#endif

namespace
{
// Each thread has its own pair, so allocations on other threads never enter the count and no
// locking is needed.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

inline void noteAllocation()
{
    if (counting)
        ++allocations;
}
} // namespace

#if VANTOREL_COUNT_C_ALLOCATIONS
extern "C"
{
    // These are glibc's own entry points. The replacements below must call them, since calling
    // malloc from inside malloc would recurse without end.
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);

    void* malloc(std::size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }

    // Counts one per call, whether the block is new, grows in place or moves.
    void* realloc(void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc(p, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *out = __libc_memalign(alignment, size);
        // posix_memalign reports failure through its return value.
        return *out != nullptr ? 0 : 12 /* ENOMEM */;
    }

    void free(void* p) { __libc_free(p); }
}

namespace
{
// Bypasses the malloc above because allocate() has already noted the request; going through it
// would count each new twice.
void* rawAllocate(std::size_t size) { return __libc_malloc(size); }
void* rawAllocateAligned(std::size_t align, std::size_t size) { return __libc_memalign(align, size); }
} // namespace
#else
namespace
{
void* rawAllocate(std::size_t size) { return std::malloc(size); }
void* rawAllocateAligned(std::size_t align, std::size_t size)
{
    // std::aligned_alloc expects a multiple of the alignment, so the size is rounded up: 100 bytes
    // at 64 become 163 / 64 * 64 = 128.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}
} // namespace
#endif

namespace
{
void* allocate(std::size_t size)
{
    noteAllocation();
    // malloc(0) may return null, which would look like exhaustion here, while new must give a
    // valid pointer for zero bytes.
    if (void* p = rawAllocate(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* p = rawAllocateAligned(static_cast<std::size_t>(alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace AllocationCounter
{
void start()
{
    // There is one tally per thread, not a stack: a nested start() discards what the outer count
    // had reached.
    allocations = 0;
    counting = true;
}

std::size_t stop()
{
    counting = false;
    // The tally stays until the next start(), so a second stop() returns the same number.
    return allocations;
}
} // namespace AllocationCounter

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The function is noexcept, so an escaping bad_alloc would end the program.
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
// Every form of delete ends in free, which takes plain and aligned blocks alike, so size and
// alignment are ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
