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
// merged entries instead (see Hub), brought up to date by the merges that
// touch it.
#pragma once

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <vector>

#include "cancel.h"
#include "coarsen/groups.h"
#include "coarsen/tuning.h"

namespace dravik {

namespace detail {

// Open addressing from key to weight; deletion by backward shift, so no
// tombstones. Allocates on first insertion.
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
    template <class F>
    void for_each(F&& f) const {
        for (const Slot& s : slots_) {
            if (s.key != kEmpty) f(static_cast<u64>(s.key), s.w);
        }
    }
    void clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        size_ = 0;
        mask_ = 0;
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
            if (s.key != kEmpty) set(s.key, s.w);
        }
    }
    std::vector<Slot> slots_;
    u64 mask_ = 0;
    u64 size_ = 0;
};

template <class I, class W>
struct HubEntry {
    W w;
    I key;
    // Priority: greater weight first, then lower id; operator< makes the
    // std heap a max-heap in that order.
    bool operator<(const HubEntry& o) const { return w != o.w ? w < o.w : key > o.key; }
};

// Sorts (key, weight) pairs by key; keys are distinct.
template <class I, class W>
void sort_by_key(std::vector<std::pair<I, W>>& v) {
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The merged entries of a group with many entries, in one of two forms.
// Most hubs keep every entry in `changed` (a map), with a lazy heap of the
// higher ones. A hub that is huge when it is made (the centre of a star with
// millions of leaves) keeps them in `base`, sorted by key, with the higher
// ones of weight at least 0 in priority order in `ranked`, taken from `next`
// on; entries changed since then live in `changed` and reach the choice
// through `heap`, and once they outnumber half the base the two are merged
// again. Keys of entries below the owner wait in `lower` (if their weight
// is at least 0) in case the hub is absorbed by a lower group, for which they
// are higher. An absorbed neighbour's entry is never removed: the neighbour
// is no longer alive, which the choice checks anyway.
template <class I, class W>
struct Hub {
    bool sorted_base = false;
    std::vector<std::pair<I, W>> base;
    std::vector<HubEntry<I, W>> ranked;
    u64 next = 0;
    WeightMap<I, W> changed;
    std::vector<HubEntry<I, W>> heap;
    std::vector<I> lower;
    // Other hubs next to this one (with repeats and stale ids): the ones
    // that must hear of it when it is absorbed. Compacted when it has
    // doubled since the last time.
    std::vector<I> hubs;
    u64 hubs_compacted = 0;

    u64 size() const { return base.size() + changed.size(); }

    // Current weight of key's entry; false if there is none.
    bool current(u64 key, i64* w) const {
        if (const W* c = changed.find(key)) {
            *w = *c;
            return true;
        }
        const auto it = std::lower_bound(base.begin(), base.end(), key,
                                         [](const std::pair<I, W>& e, u64 k) { return e.first < k; });
        if (it == base.end() || it->first != key) return false;
        *w = it->second;
        return true;
    }

    // Adds w to key's entry (creating it) for owner `owner`.
    void add(u64 owner, u64 key, i64 w) {
        i64 now = 0;
        current(key, &now);
        now += w;
        changed.set(key, now);
        offer(owner, key, now);
    }
    void offer(u64 owner, u64 key, i64 w) {
        if (w < 0) return;
        if (key > owner) {
            heap.push_back({static_cast<W>(w), static_cast<I>(key)});
            std::push_heap(heap.begin(), heap.end());
        } else {
            lower.push_back(static_cast<I>(key));
        }
    }

    // Every current entry whose key satisfies `keep` (alive neighbours).
    template <class Keep, class F>
    void for_each(Keep keep, F&& f) const {
        for (const auto& [key, w] : base) {
            if (keep(key) && changed.find(key) == nullptr) f(static_cast<u64>(key), w);
        }
        changed.for_each([&](u64 key, i64 w) {
            if (keep(key)) f(key, w);
        });
    }

    // Sets the entries (distinct alive keys): sorted into base and ranked
    // if `sorted`, else into the map.
    void rebuild(u64 owner, std::vector<std::pair<I, W>> entries, bool sorted) {
        sorted_base = sorted;
        changed.clear();
        heap.clear();
        lower.clear();
        if (sorted) {
            sort_by_key(entries);
            base = std::move(entries);
            rank(owner);
            return;
        }
        base.clear();
        ranked.clear();
        next = 0;
        for (const auto& [key, w] : entries) {
            changed.set(key, w);
            if (w >= 0 && key > owner) heap.push_back({w, key});
            if (w >= 0 && key < owner) lower.push_back(key);
        }
        std::make_heap(heap.begin(), heap.end());
    }
    void rank(u64 owner) {
        ranked.clear();
        next = 0;
        i64 lo = std::numeric_limits<i64>::max(), hi = std::numeric_limits<i64>::min();
        for (const auto& [key, w] : base) {
            if (key < owner && w >= 0) lower.push_back(key);
            if (key > owner && w >= 0) {
                ranked.push_back({w, key});
                lo = std::min<i64>(lo, w);
                hi = std::max<i64>(hi, w);
            }
        }
        // Keys ascend already: a stable sort by weight (a counting sort when
        // the weights span a small range, as they mostly do) finishes it.
        if (ranked.size() < 2 || lo == hi) return;  // one weight: key order is priority order
        if (static_cast<u64>(hi - lo) < 4 * ranked.size() + 1024) {
            std::vector<u64> count(static_cast<u64>(hi - lo) + 2, 0);
            for (const auto& e : ranked) ++count[static_cast<u64>(hi - e.w) + 1];
            for (u64 i = 1; i < count.size(); ++i) count[i] += count[i - 1];
            std::vector<HubEntry<I, W>> out(ranked.size());
            for (const auto& e : ranked) out[count[static_cast<u64>(hi - e.w)]++] = e;
            ranked.swap(out);
        } else {
            std::stable_sort(ranked.begin(), ranked.end(),
                             [](const HubEntry<I, W>& a, const HubEntry<I, W>& b) { return a.w > b.w; });
        }
    }
};

}  // namespace detail

template <class G, class I, class W>
class DeltaCoarsener {
public:
    DeltaCoarsener(const G& base, Groups<I, W>& groups) : b_(base), groups_(groups) {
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
    // Entries walked by the last pass: what it cost.
    u64 last_work() const { return work_; }

    // One pass; appends the absorbed vertex of every pair to `merged` (the
    // absorbing one is its group afterwards). False when no pair forms.
    bool pass(PodArray<I>& merged, PodArray<i64>& merged_w) {
        pairs_.clear();
        pair_w_.clear();
        work_ = candidates_.size();
        std::size_t kept = 0;
        Ticker tick;
        for (std::size_t i = 0; i < candidates_.size(); ++i) {
            const u64 r = candidates_[i];
            if (!groups_.alive(r) || matched_[r]) continue;  // absorbed, or about to be
            bool eligible = false;
            i64 weight = 0;
            const u64 best = choose(r, &eligible, &weight, tick);
            // r's own flag is never read again: later vertices look only at
            // neighbours above themselves.
            if (best != kNone) {
                matched_[best] = 1;
                pairs_.push_back({static_cast<I>(r), static_cast<I>(best)});
                pair_w_.push_back(weight);
            }
            if (best != kNone || eligible) candidates_[kept++] = static_cast<I>(r);
        }
        candidates_.resize(kept);
        for (const auto& pair : pairs_) matched_[pair.second] = 0;
        if (pairs_.empty()) return false;
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            contract(pairs_[i].first, pairs_[i].second, tick);
            merged.push_back(pairs_[i].second);
            merged_w.push_back(pair_w_[i]);
        }
        alive_ -= pairs_.size();
        return true;
    }

private:
    using Hub = detail::Hub<I, W>;
    static constexpr u64 kNone = std::numeric_limits<u64>::max();
    static constexpr u32 kNoHub = std::numeric_limits<u32>::max();
    static constexpr u64 kDirectGather = 4096;

    const G& b_;
    Groups<I, W>& groups_;
    const u64 hub_entries_ = coarsen_tuning().hub_entries;
    const u64 sorted_hub_entries_ = coarsen_tuning().sorted_hub_entries;
    u64 alive_ = 0;
    u64 work_ = 0;
    std::vector<I> candidates_;  // ascending
    std::vector<std::pair<I, I>> pairs_;
    std::vector<i64> pair_w_;
    PodArray<unsigned char> matched_;
    // Weights added up by neighbouring group; an entry counts only when its
    // stamp is the current gather's (no clearing between gathers).
    struct Acc {
        u32 stamp;
        W w;
    };
    PodArray<Acc> acc_;
    u32 stamp_ = 0;
    std::vector<I> touched_;
    std::vector<std::pair<I, W>> raw_;
    std::vector<I> hub_scratch_;
    PodArray<u32> hub_index_;
    std::vector<std::unique_ptr<Hub>> hubs_;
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
        a.w += static_cast<W>(w);
    }
    i64 gathered(u64 x) const { return acc_[x].w; }

    // Adds up r's entries by neighbouring group into acc_ / touched_. For a
    // small group the neighbours' groups are looked up first in a tight loop
    // of independent loads, which the processor overlaps when the groups are
    // far apart in memory.
    void gather(u64 r, Ticker& tick) {
        new_stamp();
        tick(groups_.entry_bound(r) + 1);
        work_ += groups_.entry_bound(r);
        if (groups_.entry_bound(r) > kDirectGather) {
            groups_.for_each_member(r, [&](u64 m) {
                for (u64 e = b_.begin(m), t = b_.end(m); e < t; ++e) {
                    const u64 x = groups_.group(static_cast<u64>(b_.adjncy[e]));
                    if (x != r) accumulate(x, static_cast<i64>(b_.ew(e)));
                }
            });
            return;
        }
        raw_.clear();
        groups_.for_each_member(r, [&](u64 m) {
            for (u64 e = b_.begin(m), t = b_.end(m); e < t; ++e) {
                raw_.push_back(
                    {static_cast<I>(groups_.group(static_cast<u64>(b_.adjncy[e]))), static_cast<W>(b_.ew(e))});
            }
        });
        for (const auto& [x, w] : raw_) {
            if (x != r) accumulate(x, w);
        }
    }

    Hub* hub_of(u64 r) const {
        const u32 i = hub_index_[r];
        return i == kNoHub ? nullptr : hubs_[i].get();
    }
    void attach(u64 r, std::unique_ptr<Hub> hub) {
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
    std::unique_ptr<Hub> detach(u64 r) {
        const u32 i = hub_index_[r];
        if (i == kNoHub) return nullptr;
        hub_index_[r] = kNoHub;
        free_hubs_.push_back(i);
        return std::move(hubs_[i]);
    }

    std::vector<std::pair<I, W>> gathered_entries(u64 skip) const {
        std::vector<std::pair<I, W>> out;
        out.reserve(touched_.size());
        for (const I x : touched_) {
            if (x != skip) out.push_back({x, static_cast<W>(gathered(x))});
        }
        return out;
    }

    Hub* make_hub(u64 r, Ticker& tick) {
        gather(r, tick);
        auto hub = std::make_unique<Hub>();
        for (const I g : touched_) {
            if (Hub* other = hub_of(g)) {
                hub->hubs.push_back(g);
                other->hubs.push_back(static_cast<I>(r));
            }
        }
        hub->rebuild(r, gathered_entries(kNone), touched_.size() >= sorted_hub_entries_);
        Hub* raw = hub.get();
        attach(r, std::move(hub));
        return raw;
    }

    // Folds a sorted hub's changes into its base once they outnumber half
    // of it; compacts a mapped hub's heap once stale entries dominate it.
    void maybe_rebuild(u64 owner, Hub& hub) {
        if (hub.sorted_base ? hub.changed.size() * 2 <= hub.base.size() + 64
                            : hub.heap.size() + hub.lower.size() <= 2 * hub.changed.size() + 64) {
            return;
        }
        std::vector<std::pair<I, W>> entries;
        entries.reserve(hub.size());
        hub.for_each([&](u64 key) { return groups_.alive(key) && key != owner; },
                     [&](u64 key, i64 w) { entries.push_back({static_cast<I>(key), static_cast<W>(w)}); });
        hub.rebuild(owner, std::move(entries), hub.sorted_base);
    }

    bool usable(u64 key) const { return groups_.alive(key) && !matched_[key]; }

    // r's partner: its unmatched higher neighbour of greatest weight (at
    // least 0), lowest id on ties; kNone if there is none. *eligible tells
    // whether r has any higher neighbour of weight at least 0 at all, matched
    // or not (a matched one is absorbed by a lower vertex in this pass).
    u64 choose(u64 r, bool* eligible, i64* weight, Ticker& tick) {
        Hub* hub = hub_of(r);
        if (hub == nullptr && groups_.entry_bound(r) > hub_entries_) hub = make_hub(r, tick);
        if (hub != nullptr) {
            maybe_rebuild(r, *hub);
            tick(16);
            // Entries of `ranked` are stale once their key changed (the
            // change is in the heap), dead or matched: all for good.
            while (hub->next < hub->ranked.size()) {
                const detail::HubEntry<I, W>& e = hub->ranked[hub->next];
                if (usable(e.key) && hub->changed.find(e.key) == nullptr) break;
                ++hub->next;
            }
            auto& heap = hub->heap;
            while (!heap.empty()) {
                const detail::HubEntry<I, W> top = heap.front();
                i64 w = 0;
                if (usable(top.key) && hub->current(top.key, &w) && w == top.w) break;
                std::pop_heap(heap.begin(), heap.end());
                heap.pop_back();
            }
            const bool has_ranked = hub->next < hub->ranked.size();
            if (!has_ranked && heap.empty()) return kNone;
            *eligible = true;
            // The better of the two: the heap's top wins if ranked's is lower.
            const bool from_heap = !has_ranked || (!heap.empty() && hub->ranked[hub->next] < heap.front());
            const detail::HubEntry<I, W>& e = from_heap ? heap.front() : hub->ranked[hub->next];
            *weight = e.w;
            return e.key;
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
        *weight = best_w;
        return best;
    }

    // The hubs listed next to `owner`, without repeats or stale ids (the
    // list is compacted when it has grown).
    std::vector<I>& live_hubs(Hub& h) {
        new_stamp();
        std::size_t kept = 0;
        for (const I g : h.hubs) {
            if (!groups_.alive(g) || hub_of(g) == nullptr || acc_[g].stamp == stamp_) continue;
            acc_[g].stamp = stamp_;
            h.hubs[kept++] = g;
        }
        h.hubs.resize(kept);
        h.hubs_compacted = kept;
        return h.hubs;
    }
    void note_hubs(Hub& h) {
        if (h.hubs.size() > 64 && h.hubs.size() > 2 * h.hubs_compacted) live_hubs(h);
    }

    // Group y joins group x (x < y). Hubs next to y learn that they now see
    // x where they saw y; the merged group keeps the larger of the two sides'
    // entries and the other side's join them, so a merge costs the smaller
    // side (and y's neighbouring hubs), not the larger.
    void contract(u64 x, u64 y, Ticker& tick) {
        // A leaf whose one entry leads to x (the common case once a hub takes
        // one neighbour per pass) changes no entry of anyone else.
        if (hub_index_[y] == kNoHub && groups_.entry_bound(y) == 1) {
            groups_.merge(x, y);
            tick(1);
            return;
        }
        std::unique_ptr<Hub> yhub = detach(y);
        std::unique_ptr<Hub> xhub = detach(x);
        auto alive = [&](u64 key) { return groups_.alive(key); };
        std::vector<I>& next_hubs = hub_scratch_;
        next_hubs.clear();
        // Hubs next to y: from its list if it is a hub, else among its few
        // neighbours.
        if (yhub != nullptr) {
            for (const I g : live_hubs(*yhub)) {
                if (g != x) next_hubs.push_back(g);
            }
        } else {
            gather(y, tick);
            for (const I g : touched_) {
                if (g != x && hub_of(g) != nullptr) next_hubs.push_back(g);
            }
        }
        for (const I g : next_hubs) {
            Hub& gh = *hub_of(g);
            i64 w = 0;
            if (gh.current(y, &w)) gh.add(g, x, w);
        }
        tick(next_hubs.size());
        const bool keep_x = xhub != nullptr && (yhub == nullptr || xhub->size() >= yhub->size());
        if (keep_x) {
            // y's entries join x's.
            if (yhub != nullptr) {
                work_ += yhub->size();
                yhub->for_each(alive, [&](u64 g, i64 w) {
                    if (g != x) xhub->add(x, g, w);
                });
                xhub->hubs.insert(xhub->hubs.end(), yhub->hubs.begin(), yhub->hubs.end());
            } else {
                for (const I g : touched_) {
                    if (g != x) xhub->add(x, g, gathered(g));
                }
                xhub->hubs.insert(xhub->hubs.end(), next_hubs.begin(), next_hubs.end());
            }
        } else if (yhub != nullptr) {
            // The merged group keeps y's larger set of entries: its keys
            // between x and y become higher neighbours, and what x had on
            // its own joins it (x's entry there is the merged group itself,
            // which the choice never takes: keys must be above the owner).
            Hub& h = *yhub;
            std::size_t kept = 0;
            std::vector<I> rising;
            for (const I key : h.lower) {
                if (key > x) {
                    rising.push_back(key);
                } else {
                    h.lower[kept++] = key;
                }
            }
            h.lower.resize(kept);
            for (const I key : rising) {
                i64 w = 0;
                if (groups_.alive(key) && h.current(key, &w)) h.offer(x, key, w);
            }
            if (xhub != nullptr) {
                work_ += xhub->size();
                xhub->for_each(alive, [&](u64 g, i64 w) {
                    if (g != y) h.add(x, g, w);
                });
                h.hubs.insert(h.hubs.end(), xhub->hubs.begin(), xhub->hubs.end());
            } else {
                // x was no hub: the hubs next to it list it from now on.
                gather(x, tick);
                for (const I g : touched_) {
                    if (g == y) continue;
                    h.add(x, g, gathered(g));
                    if (Hub* gh = hub_of(g)) {
                        h.hubs.push_back(g);
                        gh->hubs.push_back(static_cast<I>(x));
                    }
                }
            }
            xhub = std::move(yhub);
        }
        if (xhub != nullptr) {
            // Attached first: compacting a list drops the ids of groups
            // that have no hub.
            Hub& merged = *xhub;
            attach(x, std::move(xhub));
            // The hubs next to y now have x next to them.
            for (const I g : next_hubs) {
                Hub& gh = *hub_of(g);
                gh.hubs.push_back(static_cast<I>(x));
                note_hubs(gh);
            }
            note_hubs(merged);
        }
        groups_.merge(x, y);
        tick(1);
    }
};

}  // namespace dravik
