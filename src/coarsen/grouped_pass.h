// Heavy-edge matching passes on the grouped levels (docs/design.md,
// argument (a)). The plain form of this step is the matching sweep
// (matching.h; in tests/reference/reference.cpp, coarsen_once) over the
// level's graph, which is never built here.
//
// The groups here are groups of vertices of the current graph (the explicit
// graph the grouped passes run on: the base, or the graph of the last rebase
// or explicit pass). A pass pairs each vertex, in id order, with the
// unmatched neighbour across its heaviest entry; on a graph whose lists are
// those of a coarse graph (strictly ascending, merged weights) that is the
// neighbour of greatest weight and then lowest id, among those of weight at
// least 0 (zero-weight entries count: 0 beats the starting -1). Every lower
// neighbour is already matched when a vertex's turn comes, so only a vertex
// with a higher neighbour across an entry of weight at least 0 can choose;
// the others make no pair at their own turn (a lower candidate may still
// choose them). Such candidates can only disappear: a merge never gives a
// vertex other than the merged one a new higher neighbour (the merged group
// keeps the lower id) nor a weight of at least 0 where both merged entries
// were negative. So a pass visits the current candidates only, in id order,
// and one that finds nothing left to choose is dropped for good. The pairs
// are merged only after the sweep: merging at once would change the lists
// of vertices still to come.
//
// A candidate's entries at the level are its members' entries added up by
// neighbouring group (gathered); that is cheap for small groups. A group
// whose members have many entries keeps them instead (hub.h), brought up to
// date by every merge that touches it (absorb).
//
// None of this asks for a symmetric graph: a choice reads the chooser's own
// entries, as the plain sweep does. What a merge must reach are the hubs
// whose entries name the absorbed group; on a symmetric graph those are
// among its own neighbours, otherwise they are read from the current graph's
// transposed entries (`transposed`, null when the graph is symmetric), and
// every hub also lists the hubs its own entries name (Hub::named).
//
// State between passes (GroupedPass), over the current graph's ids:
//   * candidates: ascending, a superset of the alive groups that have a
//     higher neighbour across an entry of weight >= 0;
//   * matched: all clear between passes (set during a pass for the groups
//     chosen as partners, cleared at its end);
//   * hub_index: the hub each group keeps, or none; every hub lists in its
//     `hubs` every other hub whose entries name it, and (when the graph is
//     not symmetric) in its `named` every other hub its entries name, with
//     repeats and stale ids.
#pragma once

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "base/accumulator.h"
#include "base/cancel.h"
#include "base/heavy.h"
#include "base/trace.h"
#include "coarsen/checks.h"
#include "coarsen/groups.h"
#include "coarsen/hub.h"
#include "coarsen/tuning.h"

namespace dravik {

template <class G, class I, class W>
struct GroupedPass {
    static constexpr u64 kNone = std::numeric_limits<u64>::max();
    static constexpr u32 kNoHub = std::numeric_limits<u32>::max();

    const G* graph = nullptr;  // the current graph, whose ids the groups use
    const G* transposed = nullptr;  // its transposed entries (weights not read); null when it is symmetric
    Groups<I, W>* groups = nullptr;
    u64 hub_entries = 0;         // tuning: when a group becomes a hub
    u64 sorted_hub_entries = 0;  // tuning: when a new hub is kept sorted
    u64 direct_gather_entries = 0;  // tuning: when a gather adds up directly
    u64 work = 0;  // entries walked by the last pass: what it cost
    std::vector<I> candidates;
    std::vector<std::pair<I, I>> pairs;  // this pass's (chooser, partner)
    std::vector<i64> pair_w;
    PodArray<unsigned char> matched;
    StampedAccumulator<I, W> acc;  // a group's entries by neighbouring group
    std::vector<std::pair<I, W>> raw;
    std::vector<I> hub_scratch;
    std::vector<I> named_scratch;
    StampedAccumulator<I, W> marks;  // which hubs a walk of transposed entries has met
    PodArray<u32> hub_index;
    std::vector<std::unique_ptr<Hub<I, W>>> hubs;
    std::vector<u32> free_hubs;
};

// Every vertex of the current graph `graph` a group of its own (`groups`
// freshly made over it, with `transposed`), and the candidates found by one
// sweep.
template <class G, class I, class W>
void init_grouped_pass(GroupedPass<G, I, W>& p, const G& graph, const G* transposed, Groups<I, W>& groups,
                       const CoarsenTuning& tuning) {
    const u64 n = graph.n;
    p.graph = &graph;
    p.transposed = transposed;
    p.groups = &groups;
    if (transposed != nullptr) p.marks.resize(n);
    p.hub_entries = tuning.hub_entries;
    p.sorted_hub_entries = tuning.sorted_hub_entries;
    p.direct_gather_entries = tuning.direct_gather_entries;
    p.matched.assign(n, 0);
    p.acc.resize(n);
    p.hub_index.assign(n, GroupedPass<G, I, W>::kNoHub);
    for (u64 v = 0; v < n; ++v) {
        for (u64 e = graph.begin(v), t = graph.end(v); e < t; ++e) {
            if (static_cast<u64>(graph.adjncy[e]) > v && graph.ew(e) >= 0) {
                p.candidates.push_back(static_cast<I>(v));
                break;
            }
        }
    }
}

namespace grouped_detail {

// Adds up r's entries by neighbouring group into p.acc: the walk of
// for_each_group_entry, which for a small group is split in two loops, the
// first looking up all the neighbours' groups (independent loads, which the
// processor overlaps when the groups are far apart in memory), the second
// adding up.
template <class G, class I, class W>
void gather(GroupedPass<G, I, W>& p, u64 r, Ticker& tick) {
    const G& b = *p.graph;
    const Groups<I, W>& s = *p.groups;
    p.acc.start();
    tick(s.entries[r] + 1);
    p.work += s.entries[r];
    if (s.entries[r] > p.direct_gather_entries) {
        for_each_group_entry(b, s, r, [&](u64 x, auto w) { p.acc.add(x, static_cast<W>(w)); });
        count_path(Path::direct_gather);
        return;
    }
    p.raw.clear();
    for_each_member(s, r, [&](u64 m) {
        for (u64 e = b.begin(m), t = b.end(m); e < t; ++e) {
            p.raw.push_back({s.group[static_cast<u64>(b.adjncy[e])], static_cast<W>(b.ew(e))});
        }
    });
    for (const auto& [x, w] : p.raw) {
        if (x != r) p.acc.add(x, w);
    }
}

template <class G, class I, class W>
Hub<I, W>* hub_of(const GroupedPass<G, I, W>& p, u64 r) {
    const u32 i = p.hub_index[r];
    return i == GroupedPass<G, I, W>::kNoHub ? nullptr : p.hubs[i].get();
}

template <class G, class I, class W>
void attach(GroupedPass<G, I, W>& p, u64 r, std::unique_ptr<Hub<I, W>> hub) {
    u32 i;
    if (!p.free_hubs.empty()) {
        i = p.free_hubs.back();
        p.free_hubs.pop_back();
        p.hubs[i] = std::move(hub);
    } else {
        i = static_cast<u32>(p.hubs.size());
        p.hubs.push_back(std::move(hub));
    }
    p.hub_index[r] = i;
}

template <class G, class I, class W>
std::unique_ptr<Hub<I, W>> detach(GroupedPass<G, I, W>& p, u64 r) {
    const u32 i = p.hub_index[r];
    if (i == GroupedPass<G, I, W>::kNoHub) return nullptr;
    p.hub_index[r] = GroupedPass<G, I, W>::kNoHub;
    p.free_hubs.push_back(i);
    return std::move(p.hubs[i]);
}

// The gathered entries as (key, weight) pairs, leaving out `skip`.
template <class G, class I, class W>
std::vector<std::pair<I, W>> gathered_entries(const GroupedPass<G, I, W>& p, u64 skip) {
    std::vector<std::pair<I, W>> out;
    out.reserve(p.acc.keys().size());
    for (const I x : p.acc.keys()) {
        if (x != skip) out.push_back({x, p.acc.value(x)});
    }
    return out;
}

// Appends to `out` every hub other than `skip` whose entries name one of
// r's members, once (over a graph that is not symmetric).
template <class G, class I, class W>
void naming_hubs(GroupedPass<G, I, W>& p, u64 r, u64 skip, std::vector<I>& out, Ticker& tick) {
    const Groups<I, W>& s = *p.groups;
    tick(s.named[r] + 1);
    p.work += s.named[r];
    p.marks.start();
    for_each_naming_entry(*p.transposed, s, r, [&](u64 g, auto) {
        if (g != skip && hub_of(p, g) != nullptr && p.marks.mark(g)) out.push_back(static_cast<I>(g));
    });
}

template <class G, class I, class W>
Hub<I, W>* make_hub(GroupedPass<G, I, W>& p, u64 r, Ticker& tick) {
    gather(p, r, tick);
    auto hub = std::make_unique<Hub<I, W>>();
    const bool mirrored = p.transposed == nullptr;
    // The hubs r's entries name list r from now on; on a symmetric graph
    // they are also the hubs whose entries name r.
    for (const I g : p.acc.keys()) {
        if (Hub<I, W>* other = hub_of(p, g)) {
            (mirrored ? hub->hubs : hub->named).push_back(g);
            other->hubs.push_back(static_cast<I>(r));
        }
    }
    if (!mirrored) {
        std::vector<I>& naming = p.named_scratch;
        naming.clear();
        naming_hubs(p, r, GroupedPass<G, I, W>::kNone, naming, tick);
        for (const I g : naming) {
            hub->hubs.push_back(g);
            hub_of(p, g)->named.push_back(static_cast<I>(r));
        }
    }
    const bool sorted = p.acc.keys().size() >= p.sorted_hub_entries;
    rebuild_hub(*hub, r, gathered_entries(p, GroupedPass<G, I, W>::kNone), sorted);
    count_path(sorted ? Path::sorted_hub : Path::mapped_hub);
    Hub<I, W>* raw = hub.get();
    attach(p, r, std::move(hub));
    return raw;
}

// Folds a sorted hub's changes into its sorted entries once they outnumber
// half of them (64 spare: small hubs are not rebuilt for every change);
// compacts a mapped hub's heap once stale entries dominate it.
template <class G, class I, class W>
void maybe_rebuild(GroupedPass<G, I, W>& p, u64 owner, Hub<I, W>& hub) {
    if (hub.sorted_form ? hub.map.size() * 2 <= hub.sorted.size() + 64
                        : hub.heap.size() + hub.lower.size() <= 2 * hub.map.size() + 64) {
        return;
    }
    std::vector<std::pair<I, W>> entries;
    entries.reserve(hub_size(hub));
    for_each_hub_entry(
        hub, [&](u64 key) { return alive(*p.groups, key) && key != owner; },
        [&](u64 key, i64 w) { entries.push_back({static_cast<I>(key), static_cast<W>(w)}); });
    rebuild_hub(hub, owner, std::move(entries), hub.sorted_form);
}

template <class G, class I, class W>
bool usable(const GroupedPass<G, I, W>& p, u64 key) {
    return alive(*p.groups, key) && !p.matched[key];
}

// r's partner: its unmatched higher neighbour of greatest weight (at least
// 0), lowest id on ties; kNone if there is none. *eligible tells whether r
// stays a candidate: for a gathered group, whether it has any higher
// neighbour of weight at least 0, matched or not; for a hub, whether it has
// an unmatched one (the hub's choice pops the matched keys). Both are right:
// a key matched by now was chosen by a candidate below r, and absorbing it
// at the end of the pass makes it a lower neighbour of r for good.
template <class G, class I, class W>
u64 choose(GroupedPass<G, I, W>& p, u64 r, bool* eligible, i64* weight, Ticker& tick) {
    Hub<I, W>* hub = hub_of(p, r);
    if (hub == nullptr && entries_both_ways(*p.groups, r) > p.hub_entries) hub = make_hub(p, r, tick);
    if (hub != nullptr) {
        maybe_rebuild(p, r, *hub);
        tick(16);
        // Entries of `ranked` are stale once their key changed (the change
        // is in the heap), died or was matched: all for good.
        while (hub->next < hub->ranked.size()) {
            const HubEntry<I, W>& e = hub->ranked[hub->next];
            if (usable(p, e.key) && hub->map.find(e.key) == nullptr) break;
            ++hub->next;
        }
        auto& heap = hub->heap;
        while (!heap.empty()) {
            const HubEntry<I, W> top = heap.front();
            i64 w = 0;
            if (usable(p, top.key) && hub_weight(*hub, top.key, &w) && w == top.w) break;
            std::pop_heap(heap.begin(), heap.end());
            heap.pop_back();
        }
        const bool has_ranked = hub->next < hub->ranked.size();
        if (!has_ranked && heap.empty()) return GroupedPass<G, I, W>::kNone;
        *eligible = true;
        // The better of the two: the heap's top wins if ranked's is lower.
        const bool from_heap = !has_ranked || (!heap.empty() && hub->ranked[hub->next] < heap.front());
        const HubEntry<I, W>& e = from_heap ? heap.front() : hub->ranked[hub->next];
        *weight = e.w;
        return e.key;
    }
    gather(p, r, tick);
    u64 best = GroupedPass<G, I, W>::kNone;
    i64 best_w = -1;
    for (const I x : p.acc.keys()) {
        const i64 w = p.acc.value(x);
        if (x <= r || w < 0) continue;
        *eligible = true;
        if (p.matched[x]) continue;
        if (w > best_w || (w == best_w && x < best)) {
            best_w = w;
            best = x;
        }
    }
    *weight = best_w;
    return best;
}

// A list of hubs (a hub's `hubs` or `named`) without repeats or stale ids,
// compacted in place; `compacted` remembers its length.
template <class G, class I, class W>
std::vector<I>& live(GroupedPass<G, I, W>& p, std::vector<I>& list, u64& compacted) {
    p.acc.start();
    std::size_t kept = 0;
    for (const I g : list) {
        if (!alive(*p.groups, g) || hub_of(p, g) == nullptr || !p.acc.mark(g)) continue;
        list[kept++] = g;
    }
    list.resize(kept);
    compacted = kept;
    return list;
}

template <class G, class I, class W>
std::vector<I>& live_hubs(GroupedPass<G, I, W>& p, Hub<I, W>& h) {
    return live(p, h.hubs, h.hubs_compacted);
}

// Compacts h's lists of hubs once one has doubled since the last time (and
// holds more than 64, below which stale ids cost nothing worth a sweep).
template <class G, class I, class W>
void note_hubs(GroupedPass<G, I, W>& p, Hub<I, W>& h) {
    if (h.hubs.size() > 64 && h.hubs.size() > 2 * h.hubs_compacted) live(p, h.hubs, h.hubs_compacted);
    if (h.named.size() > 64 && h.named.size() > 2 * h.named_compacted) live(p, h.named, h.named_compacted);
}

// Whether y, absorbed by x, is a leaf whose merge changes no entry of any
// other group: on a symmetric graph, a group with one entry (which leads to
// x, since x's chosen entry is its mirror); otherwise a group named by one
// entry only (x's chosen one) whose own entries, at most one, lead into x.
// *back receives the weight of y's entries into x.
template <class G, class I, class W>
bool is_leaf(const GroupedPass<G, I, W>& p, u64 x, u64 y, i64 w, i64* back) {
    const Groups<I, W>& s = *p.groups;
    if (p.hub_index[y] != GroupedPass<G, I, W>::kNoHub) return false;
    if (p.transposed == nullptr) {
        *back = w;
        return s.entries[y] == 1;
    }
    if (s.named[y] != 1 || s.entries[y] > 1) return false;
    // y's members number at most its entries both ways: this walk is short.
    bool into_x = true;
    *back = 0;
    for_each_group_entry(*p.graph, s, y, [&](u64 g, auto ew) {
        if (g == x) {
            *back += static_cast<i64>(ew);
        } else {
            into_x = false;
        }
    });
    return into_x;
}

// Group y joins group x (x < y), hubs included; x chose y across entries of
// weight w. Hubs whose entries name y learn that they now name x; the merged
// group keeps the larger of the two sides' entries and the other side's join
// them, so a merge costs the smaller side and the hubs next to y, not the
// larger side. On a graph that is not symmetric the hubs next to y are those
// whose entries name it (its hub's list, or for a y that is no hub a walk of
// the entries that name it, fewer than hub_entries) and those it names.
// Returns the weight of y's entries into x (on a symmetric graph, w).
template <class G, class I, class W>
i64 absorb(GroupedPass<G, I, W>& p, u64 x, u64 y, i64 w, Ticker& tick) {
    Groups<I, W>& s = *p.groups;
    const bool mirrored = p.transposed == nullptr;
    // A leaf (the common case once a hub takes one neighbour per pass)
    // changes no entry of anyone else.
    i64 back = w;
    if (is_leaf(p, x, y, w, &back)) {
        merge_groups(s, x, y);
        tick(1);
        count_path(Path::leaf_merge);
        return back;
    }
    std::unique_ptr<Hub<I, W>> yhub = detach(p, y);
    std::unique_ptr<Hub<I, W>> xhub = detach(p, x);
    auto is_alive = [&](u64 key) { return alive(s, key); };
    // The hubs whose entries name y (renamed below), and on a graph that is
    // not symmetric the hubs y's entries name (on a symmetric one, the same).
    std::vector<I>& naming_y = p.hub_scratch;
    std::vector<I>& named_by_y = p.named_scratch;
    naming_y.clear();
    named_by_y.clear();
    if (yhub != nullptr) {
        for (const I g : live_hubs(p, *yhub)) {
            if (g != x) naming_y.push_back(g);
        }
        if (!mirrored) {
            for (const I g : live(p, yhub->named, yhub->named_compacted)) {
                if (g != x) named_by_y.push_back(g);
            }
            if (!hub_weight(*yhub, x, &back)) back = 0;
        }
    } else {
        // y is small: its neighbours say.
        gather(p, y, tick);
        for (const I g : p.acc.keys()) {
            if (g != x && hub_of(p, g) != nullptr) (mirrored ? naming_y : named_by_y).push_back(g);
        }
        if (!mirrored) {
            back = p.acc.touched(x) ? static_cast<i64>(p.acc.value(x)) : 0;
            naming_hubs(p, y, x, naming_y, tick);
        }
    }
    for (const I g : naming_y) {
        Hub<I, W>& gh = *hub_of(p, g);
        i64 gw = 0;
        if (hub_weight(gh, y, &gw)) hub_add(gh, g, x, gw);
    }
    tick(naming_y.size() + named_by_y.size());
    const bool keep_x = xhub != nullptr && (yhub == nullptr || hub_size(*xhub) >= hub_size(*yhub));
    if (keep_x) {
        // y's entries join x's.
        if (yhub != nullptr) {
            p.work += hub_size(*yhub);
            for_each_hub_entry(*yhub, is_alive, [&](u64 g, i64 gw) {
                if (g != x) hub_add(*xhub, x, g, gw);
            });
            xhub->hubs.insert(xhub->hubs.end(), yhub->hubs.begin(), yhub->hubs.end());
            xhub->named.insert(xhub->named.end(), yhub->named.begin(), yhub->named.end());
        } else {
            for (const I g : p.acc.keys()) {
                if (g != x) hub_add(*xhub, x, g, p.acc.value(g));
            }
            xhub->hubs.insert(xhub->hubs.end(), naming_y.begin(), naming_y.end());
            xhub->named.insert(xhub->named.end(), named_by_y.begin(), named_by_y.end());
        }
    } else if (yhub != nullptr) {
        // The merged group keeps y's larger set of entries: its keys between
        // x and y become higher neighbours, and what x had on its own joins
        // it (x's entry there is the merged group itself, which the choice
        // never takes: keys must be above the owner).
        Hub<I, W>& h = *yhub;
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
            i64 kw = 0;
            if (alive(s, key) && hub_weight(h, key, &kw)) hub_offer(h, x, key, kw);
        }
        if (xhub != nullptr) {
            p.work += hub_size(*xhub);
            for_each_hub_entry(*xhub, is_alive, [&](u64 g, i64 gw) {
                if (g != y) hub_add(h, x, g, gw);
            });
            h.hubs.insert(h.hubs.end(), xhub->hubs.begin(), xhub->hubs.end());
            h.named.insert(h.named.end(), xhub->named.begin(), xhub->named.end());
        } else {
            // x was no hub: the hubs its entries name list it from now on,
            // and so do, on a graph that is not symmetric, those whose
            // entries name it.
            gather(p, x, tick);
            for (const I g : p.acc.keys()) {
                if (g == y) continue;
                hub_add(h, x, g, p.acc.value(g));
                if (Hub<I, W>* gh = hub_of(p, g)) {
                    (mirrored ? h.hubs : h.named).push_back(g);
                    gh->hubs.push_back(static_cast<I>(x));
                }
            }
            if (!mirrored) {
                std::vector<I> naming_x;
                naming_hubs(p, x, y, naming_x, tick);
                for (const I g : naming_x) {
                    h.hubs.push_back(g);
                    hub_of(p, g)->named.push_back(static_cast<I>(x));
                }
            }
        }
        xhub = std::move(yhub);
    }
    if (xhub != nullptr) {
        // Attached first: compacting a list drops the ids of groups that
        // have no hub.
        Hub<I, W>& merged = *xhub;
        attach(p, x, std::move(xhub));
        // The hubs y's entries named are named by x now; on a graph that is
        // not symmetric, the hubs that named y name x, and list it too.
        for (const I g : mirrored ? naming_y : named_by_y) {
            Hub<I, W>& gh = *hub_of(p, g);
            gh.hubs.push_back(static_cast<I>(x));
            note_hubs(p, gh);
        }
        if (!mirrored) {
            for (const I g : naming_y) {
                Hub<I, W>& gh = *hub_of(p, g);
                gh.named.push_back(static_cast<I>(x));
                note_hubs(p, gh);
            }
        }
        note_hubs(p, merged);
    }
    merge_groups(s, x, y);
    tick(1);
    return back;
}

}  // namespace grouped_detail

// One pass; appends the absorbed group of every pair to `merged` and the
// weight of the entries between the two groups, both ways, to `merged_w`
// (the absorbing group is its group afterwards). False when no pair forms.
template <class G, class I, class W>
bool run_grouped_pass(GroupedPass<G, I, W>& p, PodArray<I>& merged, PodArray<i64>& merged_w) {
    using namespace grouped_detail;
    // The heavy check compares the pass with the plain sweep on the level
    // as it stands before the pass.
    const u64 level_cost = p.graph->entries() + p.graph->n;
    std::vector<std::tuple<u64, u64, i64, i64>> plain;
    bool compare = false;
    if constexpr (kHeavyChecks) {
        compare = heavy_due(HeavyKind::pass, level_cost);
        if (compare) plain = plain_pairs(*p.graph, *p.groups);
    }
    p.pairs.clear();
    p.pair_w.clear();
    p.work = p.candidates.size();
    std::size_t kept = 0;
    Ticker tick;
    for (std::size_t i = 0; i < p.candidates.size(); ++i) {
        const u64 r = p.candidates[i];
        if (!alive(*p.groups, r) || p.matched[r]) continue;  // absorbed, or about to be
        bool eligible = false;
        i64 weight = 0;
        const u64 best = choose(p, r, &eligible, &weight, tick);
        // r's own flag is never read again: later vertices look only at
        // neighbours above themselves.
        if (best != GroupedPass<G, I, W>::kNone) {
            p.matched[best] = 1;
            p.pairs.push_back({static_cast<I>(r), static_cast<I>(best)});
            p.pair_w.push_back(weight);
        }
        if (best != GroupedPass<G, I, W>::kNone || eligible) p.candidates[kept++] = static_cast<I>(r);
    }
    p.candidates.resize(kept);
    for (const auto& pair : p.pairs) p.matched[pair.second] = 0;
    if constexpr (kHeavyChecks) {
        if (compare) {
            std::vector<std::tuple<u64, u64, i64>> made, plain_made;
            for (std::size_t i = 0; i < p.pairs.size(); ++i) made.push_back({p.pairs[i].first, p.pairs[i].second, p.pair_w[i]});
            for (const auto& [x, y, w, back] : plain) plain_made.push_back({x, y, w});
            if (std::string e = pairs_mismatch(plain_made, made); !e.empty()) DRAVIK_HEAVY_FAIL(e);
        }
    }
    if (p.pairs.empty()) return false;
    const u64 first = merged_w.size();
    for (std::size_t i = 0; i < p.pairs.size(); ++i) {
        const i64 back = absorb(p, p.pairs[i].first, p.pairs[i].second, p.pair_w[i], tick);
        merged.push_back(p.pairs[i].second);
        merged_w.push_back(p.pair_w[i] + back);
    }
    if constexpr (kHeavyChecks) {
        // The weight both ways of every pair, against the plain sweep's
        // level: what the way back's splits are told.
        if (compare) {
            for (std::size_t i = 0; i < p.pairs.size(); ++i) {
                const i64 want = std::get<2>(plain[i]) + std::get<3>(plain[i]);
                if (merged_w[first + i] != want) {
                    DRAVIK_HEAVY_FAIL("pair " + show(static_cast<u64>(i)) + " of the pass, (" +
                                      show(static_cast<u64>(p.pairs[i].first)) + ", " +
                                      show(static_cast<u64>(p.pairs[i].second)) + "), is logged with " +
                                      show(merged_w[first + i]) + " both ways, recomputed " + show(want));
                }
            }
        }
    }
    DRAVIK_HEAVY_CHECK(HeavyKind::groups, p.graph->n, groups_mismatch(*p.graph, *p.groups, p.transposed));
    DRAVIK_HEAVY_CHECK(HeavyKind::candidates, level_cost, candidates_mismatch(*p.graph, *p.groups, p.candidates));
    DRAVIK_HEAVY_CHECK(HeavyKind::hubs, level_cost, hubs_mismatch(p));
    return true;
}

}  // namespace dravik
