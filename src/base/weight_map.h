// WeightMap: open addressing from a vertex id to a weight, for the entries
// of a hub (coarsen/hub.h), where the keys are sparse among all ids.
// Deletion is not needed: entries only change weight. Linear probing with a
// multiplicative hash; the table doubles when half full, so a probe sequence
// stays short. Allocates on first insertion, with 16 slots (most hubs' maps
// stay small). A container, so it keeps a small member interface with
// private state: the slots, their count and the mask must change together.
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

#include "base/types.h"

namespace dravik {

template <class I, class W>
class WeightMap {
public:
    static constexpr I kEmpty = std::numeric_limits<I>::max();
    struct Slot {
        I key;
        W w;
    };

    u64 size() const { return size_; }
    const W* find(u64 key) const {
        if (size_ == 0) return nullptr;
        for (u64 i = home(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return &slots_[i].w;
            if (slots_[i].key == kEmpty) return nullptr;
        }
    }
    void set(u64 key, i64 w) {
        if (2 * (size_ + 1) > slots_.size()) rehash(std::max<u64>(16, 2 * slots_.size()));
        u64 i = home(key);
        for (; slots_[i].key != kEmpty; i = (i + 1) & mask_) {
            if (slots_[i].key == key) {
                slots_[i].w = static_cast<W>(w);
                return;
            }
        }
        slots_[i] = {static_cast<I>(key), static_cast<W>(w)};
        ++size_;
    }
    // In slot order, which depends on the hash: callers must not let it
    // reach a result (they gather into sets or sort).
    template <class F>
    void for_each(F&& f) const {
        for (const Slot& s : slots_) {
            if (s.key != kEmpty) f(static_cast<u64>(s.key), s.w);
        }
    }
    // Empties the map and frees its storage.
    void clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        size_ = 0;
        mask_ = 0;
    }

private:
    // Fibonacci hashing; the shift keeps high bits of the product, which mix
    // every bit of the key, whatever the table size up to 2^47.
    u64 home(u64 key) const { return (key * 0x9E3779B97F4A7C15ull >> 17) & mask_; }
    void rehash(u64 cap) {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(cap, Slot{kEmpty, 0});
        mask_ = cap - 1;
        size_ = 0;
        for (const Slot& s : old) {
            if (s.key != kEmpty) set(s.key, s.w);
        }
    }
    std::vector<Slot> slots_;
    u64 mask_ = 0;
    u64 size_ = 0;
};

}  // namespace dravik
