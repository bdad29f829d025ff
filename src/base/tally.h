// Tally: weights added up by key over the keys 0 .. n-1, read back in
// ascending key order. It orders a long list of keys without comparing
// them: each key has a slot for its sum and a presence bit, and a second
// level of bits, one per word of presence bits, lets the read-back skip the
// empty stretches of the range. Adding k entries and reading them back costs
// those k entries plus one word per 4096 keys between the lowest and the
// highest key present; a comparison sort of the same list costs about
// log2(k) mispredicted comparisons per entry.
//
// Used for the long, shuffled lists of contraction (coarsen/coarse_lists.h),
// where the sums are what the list needs anyway. A container, so it keeps a
// small member interface with private state: the sums, both levels of bits
// and the range present must change together.
//
// Memory: a sum per key (never zeroed: a key's first add writes it) and
// n / 8 bytes of bits, allocated by the first resize to a larger range and
// kept across reads, which leave every bit clear.
#pragma once

#include <algorithm>
#include <bit>
#include <limits>

#include "base/pod_array.h"
#include "base/types.h"

namespace dravik {

template <class W>
class Tally {
public:
    // Keys 0 .. n-1 from now on; none present. Keeps the storage when it is
    // large enough.
    void resize(u64 n) {
        if (n > keys_) {
            sums_.resize(n);
            bits_.assign((n + 63) / 64, 0);
            top_.assign((n + 4095) / 4096, 0);
            keys_ = n;
        }
        lo_ = kEmpty;
        hi_ = 0;
    }
    u64 size() const { return keys_; }

    // Words of the second level between `lo` and `hi`: what reading back
    // keys in that range costs beyond the keys themselves.
    static u64 span_words(u64 lo, u64 hi) { return (hi >> 12) - (lo >> 12) + 1; }

    void add(u64 key, W w) {
        const u64 word = key >> 6;
        const u64 bit = u64(1) << (key & 63);
        if ((bits_[word] & bit) != 0) {
            sums_[key] += w;
            return;
        }
        bits_[word] |= bit;
        top_[word >> 6] |= u64(1) << (word & 63);
        sums_[key] = w;
        lo_ = std::min(lo_, word >> 6);
        hi_ = std::max(hi_, word >> 6);
    }

    // Calls f(key, sum) for every key added since the last read, ascending,
    // and leaves none present.
    template <class F>
    void read(F&& f) {
        if (lo_ == kEmpty) return;
        for (u64 t = lo_; t <= hi_; ++t) {
            u64 words = top_[t];
            top_[t] = 0;
            while (words != 0) {
                const u64 word = t * 64 + static_cast<u64>(std::countr_zero(words));
                words &= words - 1;
                u64 bits = bits_[word];
                bits_[word] = 0;
                while (bits != 0) {
                    const u64 key = word * 64 + static_cast<u64>(std::countr_zero(bits));
                    bits &= bits - 1;
                    f(key, sums_[key]);
                }
            }
        }
        lo_ = kEmpty;
        hi_ = 0;
    }

private:
    static constexpr u64 kEmpty = std::numeric_limits<u64>::max();
    PodArray<W> sums_;
    PodArray<u64> bits_;  // a presence bit per key
    PodArray<u64> top_;   // a bit per word of bits_ that has one set
    u64 keys_ = 0;
    u64 lo_ = kEmpty, hi_ = 0;  // the words of top_ that have a bit set lie in [lo_, hi_]
};

}  // namespace dravik
