// Fixed pseudo-randomness: the engine has no seed and no state between
// calls, yet label propagation and the initial bisections need visiting
// orders and tie-breaks that do not follow the vertex numbering (on a grid
// stored row by row, id order makes every cluster a row segment). Every
// such choice comes from splitmix64 over a fixed constant and the call's own
// values, so the same input gives the same bits on every machine: nothing
// here uses the standard library's distributions, whose output differs
// between implementations.
#pragma once

#include <algorithm>
#include <bit>

#include "base/pod_array.h"
#include "base/types.h"

namespace dravik::balanced {

// splitmix64's finaliser: a bijection of 64-bit values that scrambles every
// bit into every other.
inline u64 mix64(u64 x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A stream of values from a fixed start.
struct Stream {
    u64 state = 0;
    explicit Stream(u64 start) : state(start) {}
    u64 next() {
        state += 0x9e3779b97f4a7c15ULL;
        return mix64(state);
    }
    // A value in [0, bound) for bound <= 2^32 (multiply-high: no division,
    // no rejection loop; its bias of at most bound / 2^32 does not matter
    // for visiting orders).
    u32 below(u64 bound) { return static_cast<u32>(((next() >> 32) * bound) >> 32); }
};

// Shuffles a[0..count) in place (Fisher-Yates).
template <class T>
void shuffle(T* a, u64 count, Stream& s) {
    for (u64 i = count; i > 1; --i) {
        const u64 j = s.below(i);
        const T t = a[i - 1];
        a[i - 1] = a[j];
        a[j] = t;
    }
}

// The visiting order of label propagation: vertices grouped by the bit
// width of their degree (low degrees first, so that the many small
// vertices settle before the hubs that attract them), and within a group
// shuffled in chunks of consecutive ids whose order is shuffled too. The
// chunks keep most neighbouring reads within a few cache lines on graphs
// stored in a local order, the shuffles keep the order unrelated to the
// numbering.
template <class G>
void degree_bucket_order(const G& g, u64 seed, PodArray<u32>& order) {
    constexpr u32 kBuckets = 65;
    constexpr u64 kChunk = 128;
    u64 count[kBuckets + 1] = {};
    for (u32 u = 0; u < g.n; ++u) ++count[static_cast<u32>(std::bit_width(g.degree(u))) + 1];
    for (u32 b = 0; b < kBuckets; ++b) count[b + 1] += count[b];
    order.resize(g.n);
    {
        u64 fill[kBuckets];
        for (u32 b = 0; b < kBuckets; ++b) fill[b] = count[b];
        for (u32 u = 0; u < g.n; ++u) order[fill[std::bit_width(g.degree(u))]++] = u;
    }
    Stream s(mix64(seed ^ g.n));
    PodArray<u32> chunks;
    PodArray<u32> scratch;
    for (u32 b = 0; b < kBuckets; ++b) {
        const u64 first = count[b], last = count[b + 1];
        if (last - first < 2) continue;
        for (u64 c = first; c < last; c += kChunk) shuffle(order.data() + c, std::min(kChunk, last - c), s);
        const u64 nchunks = (last - first + kChunk - 1) / kChunk;
        if (nchunks < 2) continue;
        chunks.resize(nchunks);
        for (u64 c = 0; c < nchunks; ++c) chunks[c] = static_cast<u32>(c);
        shuffle(chunks.data(), nchunks, s);
        scratch.resize(last - first);
        u64 out = 0;
        for (u64 c = 0; c < nchunks; ++c) {
            const u64 lo = first + u64(chunks[c]) * kChunk, hi = std::min(lo + kChunk, last);
            for (u64 i = lo; i < hi; ++i) scratch[out++] = order[i];
        }
        for (u64 i = 0; i < out; ++i) order[first + i] = scratch[i];
    }
}

}  // namespace dravik::balanced
