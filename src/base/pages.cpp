#include "base/pages.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace dravik {

#if defined(__linux__)

namespace {

constexpr std::size_t kHugePage = std::size_t(1) << 21;

std::size_t page_size() {
    static const std::size_t size = [] {
        const long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<std::size_t>(s) : std::size_t(4096);
    }();
    return size;
}

// Rounded up to whole pages; 0 when that overflows.
std::size_t whole_pages(std::size_t bytes) {
    const std::size_t page = page_size();
    return bytes > SIZE_MAX - page ? 0 : (bytes + page - 1) / page * page;
}

void advise_huge(void* p, std::size_t length) {
#ifdef MADV_HUGEPAGE
    // Only advice: a kernel without transparent huge pages refuses it, and
    // the block is then made of small pages, which is fine.
    (void)madvise(p, length, MADV_HUGEPAGE);
#else
    (void)p;
    (void)length;
#endif
}

}  // namespace

void* map_pages(std::size_t bytes) {
    const std::size_t length = whole_pages(bytes);
    if (length == 0 || length > SIZE_MAX - kHugePage) return nullptr;
    // Map a huge page more than needed and cut the block out of it on a
    // 2 MiB boundary, handing back what lies before and after.
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + length + kHugePage;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    void* p = reinterpret_cast<void*>(aligned);
    advise_huge(p, length);
    return p;
}

void* remap_pages(void* p, std::size_t old_bytes, std::size_t new_bytes) {
    const std::size_t old_length = whole_pages(old_bytes);
    const std::size_t new_length = whole_pages(new_bytes);
    if (new_length == 0) return nullptr;
    if (new_length == old_length) return p;
    if (new_length < old_length) {
        munmap(static_cast<char*>(p) + new_length, old_length - new_length);
        return p;
    }
    void* q = mremap(p, old_length, new_length, MREMAP_MAYMOVE);
    if (q == MAP_FAILED) return nullptr;
    advise_huge(q, new_length);
    return q;
}

void unmap_pages(void* p, std::size_t bytes) noexcept {
    if (p != nullptr) munmap(p, whole_pages(bytes));
}

#else

void* map_pages(std::size_t bytes) { return std::malloc(bytes); }
void* remap_pages(void* p, std::size_t, std::size_t new_bytes) { return std::realloc(p, new_bytes); }
void unmap_pages(void* p, std::size_t) noexcept { std::free(p); }

#endif

}  // namespace dravik
