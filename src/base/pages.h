// Big blocks of memory mapped straight from the kernel, on huge pages where
// it offers them: the storage of every PodArray of at least kMappedBytes.
//
// Why not malloc: glibc maps blocks beyond 32 MiB fresh on every allocation
// and unmaps them on free, so a call that builds level after level of a
// large graph faults in every page of it one 4 KiB page at a time; on a
// graph of a billion entries the page faults alone took a third of a call's
// time. A block mapped here starts on a 2 MiB boundary and is advised for
// transparent huge pages (madvise MADV_HUGEPAGE, which takes effect where
// the kernel's setting is "madvise" or "always"), so a fault brings in
// 2 MiB at once and the translation of a random access misses far less
// often. Shrinking hands the tail back in place; growing moves the mapping
// without copying (mremap).
//
// Memory is zero-filled by the kernel and counted only where touched: the
// same as malloc's large blocks. On systems without these calls the
// functions fall back to malloc.
#pragma once

#include <cstddef>

namespace dravik {

// Blocks of at least this many bytes are mapped (a few huge pages: below
// that, malloc's free lists serve better).
inline constexpr std::size_t kMappedBytes = std::size_t(4) << 20;

// A block of `bytes` (> 0), or nullptr when the system refuses it.
void* map_pages(std::size_t bytes);
// The block p of old_bytes as a block of new_bytes (> 0), its first
// min(old, new) bytes kept; nullptr when the system refuses, p then left as
// it was.
void* remap_pages(void* p, std::size_t old_bytes, std::size_t new_bytes);
// Hands back a block of `bytes`.
void unmap_pages(void* p, std::size_t bytes) noexcept;

}  // namespace dravik
