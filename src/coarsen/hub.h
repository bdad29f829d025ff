// Hubs: groups of the grouped levels that keep their merged entries.
//
// A group's entries at a level are its members' entries added up by
// neighbouring group; gathering them again at every turn is cheap for small
// groups and ruinous for a hub that absorbs one neighbour per pass (the
// centre of a star). A group whose members have many entries therefore
// keeps them, and the merges that touch it bring them up to date
// (grouped_pass.h, absorb). The grouped pass needs of a hub only its top: the
// alive, unmatched higher neighbour of greatest weight (at least 0), lowest
// id on ties: what the plain matching sweep (matching.h; match in
// tests/reference/reference.cpp, coarsen_once) would choose for it.
//
// A hub keeps its entries in one of two forms:
//   * mapped (most hubs): every entry in `map`, with a lazy max-heap `heap`
//     of the entries above the owner of weight at least 0;
//   * sorted (a hub that is huge when it is made): the entries in `sorted`,
//     by key, with the higher ones of weight at least 0 in priority order in
//     `ranked`, taken from `next` on; entries changed since live in `map` and
//     reach the choice through `heap`; once they outnumber half of `sorted`,
//     the two are folded together again.
// Invariants between passes (docs/design.md, argument (a)):
//   * an entry's current weight is map[key] if present, else sorted's;
//   * every current entry above the owner of weight >= 0 is in `heap` with
//     its current weight, or (sorted form, unchanged since ranking) in
//     `ranked` at or after `next`; heap and ranked entries whose key died,
//     was matched, or whose weight no longer matches are stale and skipped
//     (during a pass the choice also pops the keys matched so far: they are
//     absorbed by a lower group at the end of the pass, for good);
//   * every current entry below the owner of weight >= 0 is listed in
//     `lower` (for when a lower group absorbs the hub, which makes them
//     higher);
//   * an absorbed neighbour's entry is never removed: the choice checks that
//     a key is alive anyway; nor is an entry towards the owner itself that a
//     merge may leave behind: the choice takes keys above the owner only, and
//     a rebuild drops it.
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

#include "base/types.h"
#include "base/weight_map.h"

namespace dravik {

template <class I, class W>
struct HubEntry {
    W w;
    I key;
    // Priority: greater weight first, then lower id; operator< makes the
    // std heap a max-heap in that order.
    bool operator<(const HubEntry& o) const { return w != o.w ? w < o.w : key > o.key; }
};

template <class I, class W>
struct Hub {
    bool sorted_form = false;
    std::vector<std::pair<I, W>> sorted;  // sorted form: the entries when ranked, by key
    std::vector<HubEntry<I, W>> ranked;
    u64 next = 0;
    WeightMap<I, W> map;  // every entry (mapped form), or those changed since ranking
    std::vector<HubEntry<I, W>> heap;
    std::vector<I> lower;
    // Other hubs whose entries name this one (with repeats and stale ids):
    // the ones that must hear of it when it is absorbed. Compacted when it
    // has doubled since the last time.
    std::vector<I> hubs;
    u64 hubs_compacted = 0;
    // Over a graph that is not symmetric, the other hubs this one's entries
    // name (likewise): they list this one in their `hubs`, and must list
    // whoever absorbs it. On a symmetric graph those are `hubs`, and this
    // stays empty.
    std::vector<I> named;
    u64 named_compacted = 0;
};

template <class I, class W>
u64 hub_size(const Hub<I, W>& h) {
    return h.sorted.size() + h.map.size();
}

// Current weight of key's entry; false if there is none.
template <class I, class W>
bool hub_weight(const Hub<I, W>& h, u64 key, i64* w) {
    if (const W* c = h.map.find(key)) {
        *w = *c;
        return true;
    }
    const auto it = std::lower_bound(h.sorted.begin(), h.sorted.end(), key,
                                     [](const std::pair<I, W>& e, u64 k) { return e.first < k; });
    if (it == h.sorted.end() || it->first != key) return false;
    *w = it->second;
    return true;
}

// Makes the entry (key, w) of `owner`'s hub known to the choice.
template <class I, class W>
void hub_offer(Hub<I, W>& h, u64 owner, u64 key, i64 w) {
    if (w < 0) return;
    if (key > owner) {
        h.heap.push_back({static_cast<W>(w), static_cast<I>(key)});
        std::push_heap(h.heap.begin(), h.heap.end());
    } else {
        h.lower.push_back(static_cast<I>(key));
    }
}

// Adds w to key's entry (creating it) in `owner`'s hub.
template <class I, class W>
void hub_add(Hub<I, W>& h, u64 owner, u64 key, i64 w) {
    i64 now = 0;
    hub_weight(h, key, &now);
    now += w;
    h.map.set(key, now);
    hub_offer(h, owner, key, now);
}

// Every current entry whose key satisfies `keep` (alive neighbours), in an
// order that depends on the map's hashing: callers only add them up.
template <class I, class W, class Keep, class F>
void for_each_hub_entry(const Hub<I, W>& h, Keep keep, F&& f) {
    for (const auto& [key, w] : h.sorted) {
        if (keep(key) && h.map.find(key) == nullptr) f(static_cast<u64>(key), w);
    }
    h.map.for_each([&](u64 key, i64 w) {
        if (keep(key)) f(key, w);
    });
}

// Orders the sorted form's higher entries of weight >= 0 by priority, and
// lists the lower ones.
template <class I, class W>
void rank_hub(Hub<I, W>& h, u64 owner) {
    h.ranked.clear();
    h.next = 0;
    i64 lo = std::numeric_limits<i64>::max(), hi = std::numeric_limits<i64>::min();
    for (const auto& [key, w] : h.sorted) {
        if (key < owner && w >= 0) h.lower.push_back(key);
        if (key > owner && w >= 0) {
            h.ranked.push_back({w, key});
            lo = std::min<i64>(lo, w);
            hi = std::max<i64>(hi, w);
        }
    }
    // Keys ascend already: a stable sort by weight finishes it, a counting
    // sort when the weights span a range not much wider than the entries
    // (as they mostly do: small integer weights), or narrower than 1024,
    // whose counters cost less than sorting even a few entries.
    if (h.ranked.size() < 2 || lo == hi) return;  // one weight: key order is priority order
    if (static_cast<u64>(hi - lo) < 4 * h.ranked.size() + 1024) {
        std::vector<u64> count(static_cast<u64>(hi - lo) + 2, 0);
        for (const auto& e : h.ranked) ++count[static_cast<u64>(hi - e.w) + 1];
        for (u64 i = 1; i < count.size(); ++i) count[i] += count[i - 1];
        std::vector<HubEntry<I, W>> out(h.ranked.size());
        for (const auto& e : h.ranked) out[count[static_cast<u64>(hi - e.w)]++] = e;
        h.ranked.swap(out);
    } else {
        std::stable_sort(h.ranked.begin(), h.ranked.end(),
                         [](const HubEntry<I, W>& a, const HubEntry<I, W>& b) { return a.w > b.w; });
    }
}

// Sets the entries (distinct alive keys): into `sorted` and `ranked` if
// `sorted_form`, else into the map.
template <class I, class W>
void rebuild_hub(Hub<I, W>& h, u64 owner, std::vector<std::pair<I, W>> entries, bool sorted_form) {
    h.sorted_form = sorted_form;
    h.map.clear();
    h.heap.clear();
    h.lower.clear();
    if (sorted_form) {
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        h.sorted = std::move(entries);
        rank_hub(h, owner);
        return;
    }
    h.sorted.clear();
    h.ranked.clear();
    h.next = 0;
    for (const auto& [key, w] : entries) {
        h.map.set(key, w);
        if (w >= 0 && key > owner) h.heap.push_back({w, key});
        if (w >= 0 && key < owner) h.lower.push_back(key);
    }
    std::make_heap(h.heap.begin(), h.heap.end());
}

}  // namespace dravik
