// Coarse neighbour lists from collected entries: a coarse vertex's entries,
// relabelled to coarse ids, sorted by coarse neighbour, and repeats summed
// so that each neighbour appears once. This is the "list each coarse
// vertex's neighbours in ascending order" of contraction (coarsen_once in
// tests/reference/reference.cpp); every contraction of the core (of a
// matching, of groups, and the spelled-out levels) uses these.
//
// How a list is sorted depends only on what is known before sorting it (its
// length, and once its ascending run is split off, the number and the range
// of the entries left over); every way leaves the same keys in ascending
// order with the same sums, since the weights of a key are only ever added
// up (every sum is bounded by the graph's absolute weight total, so no order
// of adding overflows):
//
//   * a short list (at most kShortList entries): insertion sort;
//   * a longer one: split into its ascending run and the rest, the rest
//     ordered on its own and merged back, which is linear but for the rest.
//     A short rest, or one whose keys spread over a range too wide to walk:
//     sorted by comparisons. A longer rest goes through a Tally (base/tally.h),
//     which adds up its repeats and reads its keys back in order without a
//     comparison: on a graph whose ids say nothing of its structure, or
//     whose hubs were just paired, half a long list can be out of place, and
//     comparisons then cost log2 of its length per entry, mostly
//     mispredicted.
#pragma once

#include <algorithm>
#include <vector>

#include "base/sort.h"
#include "base/tally.h"
#include "base/trace.h"
#include "base/types.h"
#include "coarsen/tuning.h"

namespace dravik {

template <class I, class W>
struct CoarseEntry {
    I cv;  // coarse neighbour
    W w;
};

// Lists of at most this many entries are sorted by insertion: most lists of
// a mesh, and the lists of a coarse level of a mesh, are that short, and
// splitting such a list costs about as much as sorting it.
inline constexpr std::size_t kShortList = 32;

// What the sorts need besides the list itself, kept by the caller and reused
// from list to list.
template <class I, class W>
struct SortBuffer {
    std::vector<CoarseEntry<I, W>> rest;  // the entries out of the ascending run
    Tally<W> tally;                       // sized on first use
    // Every key is below this: the coarse vertices of the graph being built.
    u64 keys = 0;
    // A rest of more entries than this goes through the tally (tuning.h).
    std::size_t tally_entries = CoarsenTuning{}.tally_entries;
};

template <class I, class W>
void insertion_sort_by_neighbour(CoarseEntry<I, W>* a, std::size_t count) {
    insertion_sort(a, count, [](const CoarseEntry<I, W>& p, const CoarseEntry<I, W>& q) { return p.cv < q.cv; });
}

// The rest's keys lie in [lo, hi]. The tally reads them back in order for
// one word per 4096 keys of that range: it takes a rest when the range
// costs no more words than the rest has entries.
template <class I, class W>
bool tally_takes(const SortBuffer<I, W>& buffer, std::size_t rest, u64 lo, u64 hi) {
    return rest > buffer.tally_entries && Tally<W>::span_words(lo, hi) <= rest;
}

// What a list shows before it is sorted: its descents (the places where a
// key is lower than the one before it), which bound from below how many of
// its entries are out of place, and the range of its keys.
struct ListShape {
    std::size_t descents = 0;
    u64 lo = ~u64(0), hi = 0;
};

template <class I, class W>
ListShape shape_of(const CoarseEntry<I, W>* a, std::size_t count) {
    ListShape s;
    for (std::size_t i = 0; i < count; ++i) {
        s.descents += i > 0 && a[i].cv < a[i - 1].cv;
        s.lo = std::min<u64>(s.lo, a[i].cv);
        s.hi = std::max<u64>(s.hi, a[i].cv);
    }
    return s;
}

// A list with more descents than the tally's threshold and than an eighth
// of its length is shuffled rather than a few runs: splitting it would
// mispredict a branch for every entry, and merging for every entry again.
// The tally then orders it whole, and adds up its repeats on the way, when
// its keys' range costs no more words than the list has entries.
template <class I, class W>
bool tally_takes_whole(const SortBuffer<I, W>& buffer, std::size_t count, const ListShape& shape) {
    return count > kShortList && shape.descents > buffer.tally_entries && shape.descents * 8 > count &&
           Tally<W>::span_words(shape.lo, shape.hi) <= count;
}

// Sorts a list by coarse neighbour; returns its new length, as the tally
// adds up some repeats on the way (the rest are left for the caller, next
// to each other). The lists met here are the relabelled lists of vertices
// whose neighbours were listed in ascending order: coarse ids are numbered
// by lowest member, so the entries towards vertices that kept the lowest id
// of their coarse vertex still ascend, and only the entries towards
// partners (which take their chooser's lower id) are out of place.
template <class I, class W>
std::size_t sort_by_neighbour(CoarseEntry<I, W>* a, std::size_t count, SortBuffer<I, W>& buffer) {
    using Entry = CoarseEntry<I, W>;
    if (count <= kShortList) {
        insertion_sort_by_neighbour(a, count);
        return count;
    }
    std::vector<Entry>& rest = buffer.rest;
    rest.clear();
    std::size_t run = 1;
    u64 lo = ~u64(0), hi = 0;
    for (std::size_t i = 1; i < count; ++i) {
        if (a[i].cv >= a[run - 1].cv) {
            a[run++] = a[i];
        } else {
            rest.push_back(a[i]);
            lo = std::min<u64>(lo, a[i].cv);
            hi = std::max<u64>(hi, a[i].cv);
        }
    }
    if (rest.empty()) return count;
    std::size_t left = rest.size();
    if (tally_takes(buffer, left, lo, hi)) {
        count_path(Path::tallied_list);
        Tally<W>& tally = buffer.tally;
        if (tally.size() < buffer.keys) tally.resize(buffer.keys);
        for (const Entry& e : rest) tally.add(e.cv, e.w);
        left = 0;
        tally.read([&](u64 key, W w) { rest[left++] = {static_cast<I>(key), w}; });
    } else if (left <= kShortList) {
        insertion_sort_by_neighbour(rest.data(), left);
    } else {
        std::sort(rest.begin(), rest.end(), [](const Entry& p, const Entry& q) { return p.cv < q.cv; });
    }
    // Merge from the back, into the room the rest left at the end of a.
    const std::size_t length = run + left;
    std::size_t i = run, j = left, out = length;
    while (j > 0) {
        if (i > 0 && a[i - 1].cv > rest[j - 1].cv) {
            a[--out] = a[--i];
        } else {
            a[--out] = rest[--j];
        }
    }
    return length;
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

// Adds up the entries of a list by key in the tally and writes the sums
// back through out(key, sum), ascending; entries towards `skip` are left
// out.
template <class I, class W, class Out>
void tally_list(const CoarseEntry<I, W>* a, std::size_t count, u64 skip, SortBuffer<I, W>& buffer, Out&& out) {
    count_path(Path::tallied_list);
    Tally<W>& tally = buffer.tally;
    if (tally.size() < buffer.keys) tally.resize(buffer.keys);
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i].cv != skip) tally.add(a[i].cv, a[i].w);
    }
    tally.read(out);
}

template <class I, class W>
std::size_t sort_and_sum(CoarseEntry<I, W>* a, std::size_t count, SortBuffer<I, W>& buffer) {
    if (count > kShortList && tally_takes_whole(buffer, count, shape_of(a, count))) {
        std::size_t length = 0;
        tally_list(a, count, ~u64(0), buffer, [&](u64 key, W w) { a[length++] = {static_cast<I>(key), w}; });
        return length;
    }
    return sum_repeats(a, sort_by_neighbour(a, count, buffer));
}

}  // namespace dravik
