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

// A group with many entries: its merged entries, and a lazy max-heap of its
// higher neighbours of weight at least 0. Changes are noted as keys and
// reach the heap when the hub next chooses (a hub often changes many times
// between two turns); keys of lower neighbours wait in `lower` in case the
// hub is absorbed by a group with a lower id, for which they are higher.
template <class I>
struct Hub {
    WeightMap<I> map;
    std::vector<HubEntry<I>> heap;
    std::vector<I> pending;
    std::vector<I> lower;
    explicit Hub(u64 expected) : map(expected) {}

    void note(u64 key) { pending.push_back(static_cast<I>(key)); }

    // Brings the heap up to date for `owner`.
    void sync(u64 owner) {
        if (pending.size() > heap.size() / 4 + 16) {
            rebuild(owner);
            return;
        }
        for (const I key : pending) {
            const i64* w = map.find(key);
            if (w == nullptr || *w < 0) continue;
            if (key > owner) {
                heap.push_back({*w, key});
                std::push_heap(heap.begin(), heap.end());
            } else {
                lower.push_back(key);
            }
        }
        pending.clear();
    }
    void rebuild(u64 owner) {
        heap.clear();
        lower.clear();
        pending.clear();
        map.for_each([&](u64 key, i64 w) {
            if (w < 0) return;
            if (key > owner) {
                heap.push_back({w, static_cast<I>(key)});
            } else {
                lower.push_back(static_cast<I>(key));
            }
        });
        std::make_heap(heap.begin(), heap.end());
    }
    // The hub now belongs to `owner`, lower than before: its lower keys above
    // the new owner become higher ones.
    void lower_owner(u64 owner) {
        std::size_t kept = 0;
        for (const I key : lower) {
            if (key > owner) {
                pending.push_back(key);
            } else {
                lower[kept++] = key;
            }
        }
        lower.resize(kept);
    }
};

}  // namespace detail

template <class G, class I>
class DeltaCoarsener {
public:
    // Groups whose members have more entries than this keep a map.
    static constexpr u64 kHubEntries = 256;

    DeltaCoarsener(const G& base, Groups<I>& groups) : b_(base), groups_(groups) {
        const u64 n = base.n;
        matched_.assign(n, 0);
        acc_.assign(n, Acc{0, 0});
        hub_index_.assign(n, kNoHub);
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
    static constexpr u32 kNoHub = std::numeric_limits<u32>::max();
    const G& b_;
    Groups<I>& groups_;
    u64 alive_ = 0;
    std::vector<I> candidates_;  // ascending
    std::vector<std::pair<I, I>> pairs_;
    PodArray<unsigned char> matched_;
    // Weights added up by neighbouring group; an entry counts only when its
    // stamp is the current gather's (no clearing between gathers).
    struct Acc {
        u32 stamp;
        i64 w;
    };
    PodArray<Acc> acc_;
    u32 stamp_ = 0;
    std::vector<std::pair<I, i64>> raw_;
    std::vector<I> touched_;
    PodArray<u32> hub_index_;
    std::vector<std::unique_ptr<detail::Hub<I>>> hubs_;
    std::vector<u32> free_hubs_;

    // Starts a new gather: earlier stamps stop counting.
    void new_stamp() {
        touched_.clear();
        if (++stamp_ == 0) {
            for (Acc& a : acc_) a.stamp = 0;
            stamp_ = 1;
        }
    }
    void accumulate(u64 x, i64 w) {
        Acc& a = acc_[x];
        if (a.stamp != stamp_) {
            a.stamp = stamp_;
            a.w = 0;
            touched_.push_back(static_cast<I>(x));
        }
        a.w += w;
    }
    i64 gathered(u64 x) const { return acc_[x].w; }

    // Adds up r's entries by neighbouring group into acc_ / touched_. The
    // group of every entry's neighbour is looked up first in a tight loop of
    // independent loads, which the processor overlaps when the groups are far
    // apart in memory.
    void gather(u64 r, Ticker& tick) {
        new_stamp();
        raw_.clear();
        groups_.for_each_member(r, [&](u64 m) {
            const u64 s = b_.begin(m), t = b_.end(m);
            tick(t - s + 1);
            for (u64 e = s; e < t; ++e) {
                raw_.push_back({static_cast<I>(groups_.group(static_cast<u64>(b_.adjncy[e]))), static_cast<i64>(b_.ew(e))});
            }
        });
        for (const auto& [x, w] : raw_) {
            if (x != r) accumulate(x, w);
        }
    }
    void clear_gathered() {}

    detail::Hub<I>* hub_of(u64 r) const {
        const u32 i = hub_index_[r];
        return i == kNoHub ? nullptr : hubs_[i].get();
    }
    void attach(u64 r, std::unique_ptr<detail::Hub<I>> hub) {
        u32 i;
        if (!free_hubs_.empty()) {
            i = free_hubs_.back();
            free_hubs_.pop_back();
            hubs_[i] = std::move(hub);
        } else {
            i = static_cast<u32>(hubs_.size());
            hubs_.push_back(std::move(hub));
        }
        hub_index_[r] = i;
    }
    std::unique_ptr<detail::Hub<I>> detach(u64 r) {
        const u32 i = hub_index_[r];
        if (i == kNoHub) return nullptr;
        hub_index_[r] = kNoHub;
        free_hubs_.push_back(i);
        return std::move(hubs_[i]);
    }

    detail::Hub<I>* make_hub(u64 r, Ticker& tick) {
        gather(r, tick);
        auto hub = std::make_unique<detail::Hub<I>>(touched_.size());
        for (const I x : touched_) hub->map.add(x, gathered(x));
        clear_gathered();
        hub->rebuild(r);
        detail::Hub<I>* raw = hub.get();
        attach(r, std::move(hub));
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
            hub->sync(r);
            auto& heap = hub->heap;
            tick(16);
            while (!heap.empty()) {
                const detail::HubEntry<I> top = heap.front();
                const i64* w = groups_.alive(top.key) ? hub->map.find(top.key) : nullptr;
                // A matched neighbour is being absorbed: its entry is gone
                // for good.
                if (w != nullptr && *w == top.w && !matched_[top.key]) {
                    *eligible = true;
                    return top.key;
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
            const i64 w = gathered(x);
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

    // Adds the entries listed in touched_ / acc_ (except towards `skip`) to
    // hub h of `owner`.
    void add_gathered(detail::Hub<I>& h, u64 skip) {
        for (const I g : touched_) {
            if (g == skip) continue;
            h.map.add(g, gathered(g));
            h.note(g);
        }
    }

    // Group y joins group x (x < y): the maps of hubs next to y, and the
    // merged group's own if either side had one, follow.
    void contract(u64 x, u64 y, Ticker& tick) {
        std::unique_ptr<detail::Hub<I>> yhub = detach(y);
        std::unique_ptr<detail::Hub<I>> xhub = detach(x);
        // y's entries by neighbouring group.
        if (yhub != nullptr) {
            new_stamp();
            yhub->map.for_each([&](u64 g, i64 w) { accumulate(g, w); });
            tick(touched_.size());
        } else {
            gather(y, tick);
        }
        // Hubs next to y now see x where they saw y.
        for (const I g : touched_) {
            if (g == x) continue;
            detail::Hub<I>* ghub = hub_of(g);
            if (ghub == nullptr) continue;
            bool found = false;
            const i64 w = ghub->map.take(y, &found);
            if (found) {
                ghub->map.add(x, w);
                ghub->note(x);
            }
        }
        bool found = false;
        if (xhub != nullptr && (yhub == nullptr || xhub->map.size() >= yhub->map.size())) {
            // x keeps its map; y's entries join it.
            xhub->map.take(y, &found);
            add_gathered(*xhub, x);
            clear_gathered();
        } else if (yhub != nullptr) {
            // The merged group keeps y's larger map: it loses the entry
            // towards x, its keys between x and y become higher neighbours,
            // and what x had on its own joins it.
            clear_gathered();
            yhub->map.take(x, &found);
            yhub->lower_owner(x);
            if (xhub != nullptr) {
                xhub->map.take(y, &found);
                xhub->map.for_each([&](u64 g, i64 w) {
                    yhub->map.add(g, w);
                    yhub->note(g);
                });
                tick(xhub->map.size());
            } else {
                gather(x, tick);
                add_gathered(*yhub, y);
                clear_gathered();
            }
            xhub = std::move(yhub);
        } else {
            clear_gathered();
        }
        if (xhub != nullptr) attach(x, std::move(xhub));
        groups_.merge(x, y);
        tick(1);
    }
};

}  // namespace dravik
