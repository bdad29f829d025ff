// Coarse neighbour lists from collected entries: a coarse vertex's entries,
// relabelled to coarse ids, sorted by coarse neighbour, and repeats summed
// so that each neighbour appears once. This is the "list each coarse
// vertex's neighbours in ascending order" of contraction (coarsen_once in
// tests/reference/reference.cpp); every contraction of the core (of a
// matching, of groups, and the spelled-out levels) uses these.
#pragma once

#include <algorithm>
#include <vector>

#include "base/sort.h"
#include "coarsen/tuning.h"
#include "base/trace.h"
#include "base/types.h"

namespace dravik {

template <class I, class W>
struct CoarseEntry {
    I cv;  // coarse neighbour
    W w;
};

// What the sorts need besides the list itself, kept by the caller and reused
// from list to list. On the heap: the radix sort's 65537 digit counters
// alone take 512 KiB, more than a thread's whole stack in many hosts.
template <class I, class W>
struct SortBuffer {
    std::vector<CoarseEntry<I, W>> entries;
    std::vector<std::size_t> counts;
    std::vector<CoarseEntry<I, W>> rest;  // the entries out of the ascending run
    // More displaced entries than this go to the radix sort (tuning.h).
    std::size_t radix_entries = CoarsenTuning{}.radix_entries;
};

// Least significant digit first, 16 bits a round, stable; for long lists.
template <class I, class W>
void radix_sort_by_neighbour(CoarseEntry<I, W>* a, std::size_t count, SortBuffer<I, W>& buffer) {
    constexpr std::size_t kDigits = std::size_t(1) << 16;
    count_path(Path::long_list);
    if (buffer.entries.size() < count) buffer.entries.resize(count);
    buffer.counts.resize(kDigits + 1);
    I top = 0;
    for (std::size_t i = 0; i < count; ++i) top = std::max(top, a[i].cv);
    CoarseEntry<I, W>* src = a;
    CoarseEntry<I, W>* dst = buffer.entries.data();
    std::size_t* counts = buffer.counts.data();
    for (unsigned shift = 0; shift < 8 * sizeof(I) && (static_cast<u64>(top) >> shift) != 0; shift += 16) {
        std::fill(counts, counts + kDigits + 1, std::size_t(0));
        for (std::size_t i = 0; i < count; ++i) ++counts[((static_cast<u64>(src[i].cv) >> shift) & 0xffff) + 1];
        for (std::size_t d = 1; d <= kDigits; ++d) counts[d] += counts[d - 1];
        for (std::size_t i = 0; i < count; ++i) dst[counts[(static_cast<u64>(src[i].cv) >> shift) & 0xffff]++] = src[i];
        std::swap(src, dst);
    }
    if (src != a) std::copy(src, src + count, a);
}

// Insertion sort with a budget of four times the list's length (plus 16 for
// tiny lists), beyond which it is far from sorted (base/sort.h).
template <class I, class W>
void insertion_sort_by_neighbour(CoarseEntry<I, W>* a, std::size_t count) {
    insertion_sort(a, count, [](const CoarseEntry<I, W>& p, const CoarseEntry<I, W>& q) { return p.cv < q.cv; },
                   4 * count + 16);
}

// Sorts a list by coarse neighbour. The lists met here are the relabelled
// lists of vertices whose neighbours were listed in ascending order: coarse
// ids are numbered by lowest member, so the entries towards vertices that
// kept the lowest id of their coarse vertex still ascend, and only the
// entries towards partners (which take their chooser's lower id) are out of
// place. A list of more than 32 entries is therefore split into its
// ascending run and the rest, the rest sorted (insertion sort, or radix when
// it is long), and the two merged: linear but for the displaced entries.
// Short lists go straight to insertion sort. Any list comes out sorted; only
// the cost depends on its shape.
template <class I, class W>
void sort_by_neighbour(CoarseEntry<I, W>* a, std::size_t count, SortBuffer<I, W>& buffer) {
    using Entry = CoarseEntry<I, W>;
    if (count <= 32) return insertion_sort_by_neighbour(a, count);
    std::vector<Entry>& rest = buffer.rest;
    rest.clear();
    std::size_t run = 1;
    for (std::size_t i = 1; i < count; ++i) {
        if (a[i].cv >= a[run - 1].cv) {
            a[run++] = a[i];
        } else {
            rest.push_back(a[i]);
        }
    }
    if (rest.empty()) return;
    if (rest.size() > buffer.radix_entries) {
        radix_sort_by_neighbour(rest.data(), rest.size(), buffer);
    } else {
        insertion_sort_by_neighbour(rest.data(), rest.size());
    }
    // Merge from the back, into the room the rest left at the end of a.
    std::size_t i = run, j = rest.size(), out = count;
    while (j > 0) {
        if (i > 0 && a[i - 1].cv > rest[j - 1].cv) {
            a[--out] = a[--i];
        } else {
            a[--out] = rest[--j];
        }
    }
}

// Sums repeated neighbours of a sorted list into one entry each; returns the
// new length.
template <class I, class W>
std::size_t sum_repeats(CoarseEntry<I, W>* a, std::size_t count) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < count;) {
        const I cv = a[i].cv;
        W sum = 0;
        for (; i < count && a[i].cv == cv; ++i) sum += a[i].w;
        a[out++] = {cv, sum};
    }
    return out;
}

template <class I, class W>
std::size_t sort_and_sum(CoarseEntry<I, W>* a, std::size_t count, SortBuffer<I, W>& buffer) {
    sort_by_neighbour(a, count, buffer);
    return sum_repeats(a, count);
}

}  // namespace dravik
