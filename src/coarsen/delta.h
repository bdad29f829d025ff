// Coarsening passes on levels kept as their changes (see groups.h).
//
// A pass pairs each vertex, in id order, with the unmatched neighbour across
// its heaviest entry, and on a coarse graph (strictly ascending lists, merged
// weights) that is the neighbour of greatest weight and then lowest id, among
// those of weight at least 0. Every lower neighbour is already matched when a
// vertex's turn comes, so only a vertex with a higher neighbour across an
// entry of weight at least 0 can choose; the others stay single without
// affecting anyone. Such "candidates" can only disappear: a merge never gives
// a vertex other than the merged one a new higher neighbour (the merged group
// keeps the lower id) nor a non-negative weight where both merged entries
// were negative. So a pass visits the current candidates only, and one that
// finds nothing left to choose is dropped for good.
//
// A candidate's entries at the level are its members' entries of B, added up
// by neighbouring group; that is cheap for small groups. A group whose members
// have many entries (a hub that absorbs one neighbour per pass) keeps its
// merged entries in a map instead, with a lazy max-heap of its higher
// neighbours, both brought up to date by the merges that touch it.
#pragma once

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cancel.h"
#include "coarsen/groups.h"

namespace dravik {

namespace detail {

// Open addressing from neighbour group to merged weight; deletion by
// backward shift, so no tombstones.
template <class I>
class WeightMap {
public:
    static constexpr I kEmpty = std::numeric_limits<I>::max();
    struct Slot {
        I key;
        i64 w;
    };

    explicit WeightMap(u64 expected) { rehash(std::max<u64>(16, std::bit_ceil(2 * expected + 2))); }

    u64 size() const { return size_; }
    const i64* find(u64 key) const {
        for (u64 i = home(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return &slots_[i].w;
            if (slots_[i].key == kEmpty) return nullptr;
        }
    }
    // Adds w to key's weight, creating it at 0 first; returns the new weight.
    i64 add(u64 key, i64 w) {
        if (2 * (size_ + 1) > slots_.size()) rehash(2 * slots_.size());
        u64 i = home(key);
        for (; slots_[i].key != kEmpty; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return slots_[i].w += w;
        }
        slots_[i] = {static_cast<I>(key), w};
        ++size_;
        return w;
    }
    // Removes key; returns its weight (0 if absent, with *found false).
    i64 take(u64 key, bool* found) {
        u64 i = home(key);
        for (; slots_[i].key != key; i = (i + 1) & mask_) {
            if (slots_[i].key == kEmpty) {
                *found = false;
                return 0;
            }
        }
        *found = true;
        const i64 w = slots_[i].w;
        --size_;
        for (u64 j = (i + 1) & mask_;; j = (j + 1) & mask_) {
            if (slots_[j].key == kEmpty) break;
            const u64 h = home(slots_[j].key);
            // Move j back to i unless its home lies cyclically in (i, j].
            if (((j - h) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i].key = kEmpty;
        return w;
    }
    template <class F>
    void for_each(F&& f) const {
        for (const Slot& s : slots_) {
            if (s.key != kEmpty) f(static_cast<u64>(s.key), s.w);
        }
    }

private:
    u64 home(u64 key) const { return (key * 0x9E3779B97F4A7C15ull >> 17) & mask_; }
    void rehash(u64 cap) {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(cap, Slot{kEmpty, 0});
        mask_ = cap - 1;
        size_ = 0;
        for (const Slot& s : old) {
            if (s.key != kEmpty) add(s.key, s.w);
        }
    }
    std::vector<Slot> slots_;
    u64 mask_ = 0;
    u64 size_ = 0;
};

template <class I>
struct HubEntry {
    i64 w;
    I key;
    // Max-heap: greater weight first, then lower id.
    bool operator<(const HubEntry& o) const { return w != o.w ? w < o.w : key > o.key; }
};

template <class I>
struct Hub {
    WeightMap<I> map;
    std::vector<HubEntry<I>> heap;  // higher neighbours of weight >= 0, some stale
    explicit Hub(u64 expected) : map(expected) {}
    void offer(u64 owner, u64 key, i64 w) {
        if (key > owner && w >= 0) {
            heap.push_back({w, static_cast<I>(key)});
            std::push_heap(heap.begin(), heap.end());
        }
    }
    void rebuild_heap(u64 owner) {
        heap.clear();
        map.for_each([&](u64 key, i64 w) {
            if (key > owner && w >= 0) heap.push_back({w, static_cast<I>(key)});
        });
        std::make_heap(heap.begin(), heap.end());
    }
};

}  // namespace detail

template <class G, class I>
class DeltaCoarsener {
public:
    // Groups where the members' entries exceed this keep a map.
    static constexpr u64 kHubEntries = 64;

    DeltaCoarsener(const G& base, Groups<I>& groups) : b_(base), groups_(groups) {
        const u64 n = base.n;
        matched_.assign(n, 0);
        seen_.assign(n, 0);
        acc_.resize(n);
        alive_ = n;
        for (u64 v = 0; v < n; ++v) {
            for (u64 e = base.begin(v), t = base.end(v); e < t; ++e) {
                if (static_cast<u64>(base.adjncy[e]) > v && base.ew(e) >= 0) {
                    candidates_.push_back(static_cast<I>(v));
                    break;
                }
            }
        }
    }

    u64 alive() const { return alive_; }

    // One pass; appends the absorbed vertex of every pair to `merged` (the
    // absorbing one is its group afterwards). False when no pair forms.
    bool pass(PodArray<I>& merged) {
        pairs_.clear();
        std::size_t kept = 0;
        Ticker tick;
        for (std::size_t i = 0; i < candidates_.size(); ++i) {
            const u64 r = candidates_[i];
            if (!groups_.alive(r) || matched_[r]) continue;  // absorbed, or about to be
            bool eligible = false;
            const u64 best = choose(r, &eligible, tick);
            // r's own flag is never read again: later vertices look only at
            // neighbours above themselves.
            if (best != kNone) {
                matched_[best] = 1;
                pairs_.push_back({static_cast<I>(r), static_cast<I>(best)});
            }
            if (best != kNone || eligible) candidates_[kept++] = static_cast<I>(r);
        }
        candidates_.resize(kept);
        for (const auto& pair : pairs_) matched_[pair.second] = 0;
        if (pairs_.empty()) return false;
        for (const auto& [x, y] : pairs_) {
            contract(x, y, tick);
            merged.push_back(y);
        }
        alive_ -= pairs_.size();
        return true;
    }

private:
    static constexpr u64 kNone = std::numeric_limits<u64>::max();
    const G& b_;
    Groups<I>& groups_;
    u64 alive_ = 0;
    std::vector<I> candidates_;  // ascending
    std::vector<std::pair<I, I>> pairs_;
    PodArray<unsigned char> matched_;
    PodArray<unsigned char> seen_;
    PodArray<i64> acc_;
    std::vector<I> touched_;
    std::unordered_map<u64, std::unique_ptr<detail::Hub<I>>> hubs_;

    // Adds up r's entries by neighbouring group into acc_ / touched_.
    void gather(u64 r, Ticker& tick) {
        touched_.clear();
        groups_.for_each_member(r, [&](u64 m) {
            const u64 s = b_.begin(m), t = b_.end(m);
            tick(t - s + 1);
            for (u64 e = s; e < t; ++e) {
                const u64 x = groups_.group(static_cast<u64>(b_.adjncy[e]));
                if (x == r) continue;
                if (!seen_[x]) {
                    seen_[x] = 1;
                    acc_[x] = 0;
                    touched_.push_back(static_cast<I>(x));
                }
                acc_[x] += static_cast<i64>(b_.ew(e));
            }
        });
    }
    void clear_gathered() {
        for (const I x : touched_) seen_[x] = 0;
    }

    detail::Hub<I>* hub_of(u64 r) {
        const auto it = hubs_.find(r);
        return it == hubs_.end() ? nullptr : it->second.get();
    }

    detail::Hub<I>* make_hub(u64 r, Ticker& tick) {
        gather(r, tick);
        auto hub = std::make_unique<detail::Hub<I>>(touched_.size());
        for (const I x : touched_) hub->map.add(x, acc_[x]);
        clear_gathered();
        hub->rebuild_heap(r);
        detail::Hub<I>* raw = hub.get();
        hubs_.emplace(r, std::move(hub));
        return raw;
    }

    // r's partner: its unmatched higher neighbour of greatest weight (at
    // least 0), lowest id on ties; kNone if there is none. *eligible tells
    // whether r has any higher neighbour of weight at least 0 at all, matched
    // or not (a matched one is absorbed by a lower vertex in this pass).
    u64 choose(u64 r, bool* eligible, Ticker& tick) {
        detail::Hub<I>* hub = hub_of(r);
        if (hub == nullptr && groups_.entry_bound(r) > kHubEntries) hub = make_hub(r, tick);
        if (hub != nullptr) {
            auto& heap = hub->heap;
            while (!heap.empty()) {
                const detail::HubEntry<I> top = heap.front();
                const i64* w = groups_.alive(top.key) ? hub->map.find(top.key) : nullptr;
                if (w != nullptr && *w == top.w) {
                    // A matched neighbour is being absorbed: its entry is gone
                    // for good.
                    if (!matched_[top.key]) {
                        *eligible = true;
                        return top.key;
                    }
                }
                std::pop_heap(heap.begin(), heap.end());
                heap.pop_back();
            }
            return kNone;
        }
        gather(r, tick);
        u64 best = kNone;
        i64 best_w = -1;
        for (const I x : touched_) {
            const i64 w = acc_[x];
            if (x <= r || w < 0) continue;
            *eligible = true;
            if (matched_[x]) continue;
            if (w > best_w || (w == best_w && x < best)) {
                best_w = w;
                best = x;
            }
        }
        clear_gathered();
        return best;
    }

    // Group y joins group x (x < y): the maps of hubs next to y, and x's own
    // if it has one, follow.
    void contract(u64 x, u64 y, Ticker& tick) {
        std::unique_ptr<detail::Hub<I>> yhub;
        if (const auto it = hubs_.find(y); it != hubs_.end()) {
            yhub = std::move(it->second);
            hubs_.erase(it);
        }
        // y's entries by neighbouring group.
        touched_.clear();
        if (yhub != nullptr) {
            yhub->map.for_each([&](u64 g, i64 w) {
                seen_[g] = 1;
                acc_[g] = w;
                touched_.push_back(static_cast<I>(g));
            });
        } else {
            gather(y, tick);
        }
        detail::Hub<I>* xhub = hub_of(x);
        if (xhub == nullptr && yhub != nullptr) {
            // x inherits y's map: its own entries, y's included, join it.
            bool found = false;
            yhub->map.take(x, &found);
            std::vector<std::pair<I, i64>> ys(touched_.size());
            for (std::size_t i = 0; i < touched_.size(); ++i) ys[i] = {touched_[i], acc_[touched_[i]]};
            clear_gathered();
            gather(x, tick);
            for (const I g : touched_) {
                if (g != y) yhub->map.add(g, acc_[g]);
            }
            clear_gathered();
            touched_.clear();
            for (const auto& [g, w] : ys) {
                seen_[g] = 1;
                acc_[g] = w;
                touched_.push_back(g);
            }
            xhub = yhub.get();
            hubs_.emplace(x, std::move(yhub));
            xhub->rebuild_heap(x);
        } else if (xhub != nullptr) {
            bool found = false;
            xhub->map.take(y, &found);
            for (const I g : touched_) {
                if (g == x) continue;
                xhub->offer(x, g, xhub->map.add(g, acc_[g]));
            }
        }
        // Hubs next to y now see x where they saw y.
        for (const I g : touched_) {
            if (g == x) continue;
            detail::Hub<I>* ghub = hub_of(g);
            if (ghub == nullptr) continue;
            bool found = false;
            const i64 w = ghub->map.take(y, &found);
            if (found) ghub->offer(g, x, ghub->map.add(x, w));
        }
        clear_gathered();
        groups_.merge(x, y);
        tick(1);
    }
};

}  // namespace dravik
