// Heavy checks of coarsening (base/heavy.h): each recomputes from the base
// graph what a fast structure of the hierarchy claims, and returns the text
// of the first mismatch (empty when there is none).
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/heavy.h"
#include "base/pod_array.h"
#include "base/types.h"
#include "coarsen/groups.h"
#include "coarsen/hub.h"

namespace dravik {

namespace coarsen_checks {

// Group r's entries at its level: its members' entries added up by
// neighbouring group, ascending.
template <class G, class I, class W>
std::map<u64, i64> entries_of(const G& base, const Groups<I, W>& groups, u64 r) {
    std::map<u64, i64> out;
    for_each_group_entry(base, groups, r, [&](u64 x, auto w) { out[x] += static_cast<i64>(w); });
    return out;
}

}  // namespace coarsen_checks

// The groups over `base`: every vertex in exactly one group, each group's
// list of members linked both ways, weights and entry counts the members'
// sums (the counts of entries naming the members too, over `transposed`,
// the base's transposed entries, when the groups keep them).
template <class G, class I, class W, class T = G>
std::string groups_mismatch(const G& base, const Groups<I, W>& groups, const T* transposed = nullptr) {
    if ((groups.named.size() != 0) != (transposed != nullptr)) {
        return "the groups count the entries naming their members, or not, unlike the graph they are over";
    }
    u64 members = 0;
    for (u64 r = 0; r < base.n; ++r) {
        if (!alive(groups, static_cast<u64>(groups.group[r]))) {
            return "vertex " + show(r) + " is in group " + show(static_cast<u64>(groups.group[r])) + ", which is not alive";
        }
        if (!alive(groups, r)) continue;
        i64 weight = 0;
        u64 entries = 0, named = 0;
        std::string found;
        for_each_member(groups, r, [&](u64 b) {
            ++members;
            weight += static_cast<i64>(base.vw(b));
            entries += base.degree(b);
            if (transposed != nullptr) named += transposed->degree(b);
            if (found.empty() && groups.group[b] != r) found = "member " + show(b) + " of group " + show(r) + " names another group";
            if (found.empty() && groups.prev[groups.next[b]] != b) found = "the members of group " + show(r) + " are not linked both ways";
        });
        if (!found.empty()) return found;
        if (static_cast<i64>(groups.weight[r]) != weight) {
            return "group " + show(r) + " weighs " + show(static_cast<i64>(groups.weight[r])) + ", recomputed " + show(weight);
        }
        if (static_cast<u64>(groups.entries[r]) != entries) {
            return "group " + show(r) + " has " + show(static_cast<u64>(groups.entries[r])) + " entries, recomputed " + show(entries);
        }
        if (transposed != nullptr && static_cast<u64>(groups.named[r]) != named) {
            return "group " + show(r) + " is named by " + show(static_cast<u64>(groups.named[r])) + " entries, recomputed " +
                   show(named);
        }
    }
    if (members != base.n) return show(members) + " members in all groups, for " + show(base.n) + " vertices";
    return {};
}

// The pairs the plain matching sweep makes on the level of `groups`: each
// unmatched group in id order with its unmatched neighbour of greatest
// weight (at least 0), lowest id on ties. As (chooser, partner, weight, the
// weight of the partner's entries back into the chooser).
template <class G, class I, class W>
std::vector<std::tuple<u64, u64, i64, i64>> plain_pairs(const G& base, const Groups<I, W>& groups) {
    std::vector<unsigned char> matched(base.n, 0);
    std::vector<std::tuple<u64, u64, i64, i64>> pairs;
    for (u64 r = 0; r < base.n; ++r) {
        if (!alive(groups, r) || matched[r]) continue;
        matched[r] = 1;
        u64 best = ~u64(0);
        i64 best_w = -1;
        for (const auto& [x, w] : coarsen_checks::entries_of(base, groups, r)) {
            if (!matched[x] && w > best_w) {
                best = x;
                best_w = w;
            }
        }
        if (best == ~u64(0)) continue;
        matched[best] = 1;
        const std::map<u64, i64> back = coarsen_checks::entries_of(base, groups, best);
        const auto it = back.find(r);
        pairs.push_back({r, best, best_w, it == back.end() ? 0 : it->second});
    }
    return pairs;
}

// A grouped pass made `made`; the plain sweep made `plain`.
inline std::string pairs_mismatch(const std::vector<std::tuple<u64, u64, i64>>& plain,
                                  const std::vector<std::tuple<u64, u64, i64>>& made) {
    for (std::size_t i = 0; i < std::max(plain.size(), made.size()); ++i) {
        if (i < plain.size() && i < made.size() && plain[i] == made[i]) continue;
        const auto pair = [](const std::vector<std::tuple<u64, u64, i64>>& p, std::size_t j) {
            if (j >= p.size()) return std::string("no pair");
            return "(" + show(std::get<0>(p[j])) + ", " + show(std::get<1>(p[j])) + ") across " + show(std::get<2>(p[j]));
        };
        return "pair " + show(static_cast<u64>(i)) + " of the pass is " + pair(made, i) + ", the plain sweep makes " +
               pair(plain, i);
    }
    return {};
}

// Every alive group that can still choose (a higher neighbour across an
// entry of weight at least 0) is among the candidates.
template <class G, class I, class W, class Candidates>
std::string candidates_mismatch(const G& base, const Groups<I, W>& groups, const Candidates& candidates) {
    std::vector<unsigned char> listed(base.n, 0);
    for (const auto c : candidates) listed[static_cast<u64>(c)] = 1;
    for (u64 r = 0; r < base.n; ++r) {
        if (!alive(groups, r) || listed[r]) continue;
        for (const auto& [x, w] : coarsen_checks::entries_of(base, groups, r)) {
            if (x > r && w >= 0) {
                return "group " + show(r) + " can choose " + show(x) +
                       " but is no longer a candidate";
            }
        }
    }
    return {};
}

// Every hub (coarsen/hub.h) against its group's entries recomputed: the same
// weights, every entry the choice may take reachable by it, and the lists of
// hubs a merge reads: a hub whose entries name another hub is in that hub's
// `hubs`, and (when the graph is not symmetric) the named hub is in its
// `named`.
template <class P>
std::string hubs_mismatch(const P& p) {
    const auto& groups = *p.groups;
    const auto listed = [](const auto& list, u64 g) {
        return std::find(list.begin(), list.end(), static_cast<typename std::decay_t<decltype(list)>::value_type>(g)) !=
               list.end();
    };
    for (u64 r = 0; r < p.graph->n; ++r) {
        if (p.hub_index[r] == p.kNoHub) continue;
        const auto* hub = p.hubs[p.hub_index[r]].get();
        const std::string who = "hub " + show(r);
        if (!alive(groups, r)) return who + " belongs to an absorbed group";
        const std::map<u64, i64> entries = coarsen_checks::entries_of(*p.graph, groups, r);
        for (const auto& [key, w] : entries) {
            if (key != r && p.hub_index[key] != p.kNoHub) {
                const auto* other = p.hubs[p.hub_index[key]].get();
                if (!listed(other->hubs, r)) return who + " names hub " + show(key) + ", which does not list it";
                if (p.transposed != nullptr && !listed(hub->named, key)) {
                    return who + " names hub " + show(key) + " but does not list it";
                }
            }
            i64 kept = 0;
            if (!hub_weight(*hub, key, &kept)) return who + ": no entry for " + show(key) + ", recomputed " + show(w);
            if (kept != w) return who + ": entry for " + show(key) + " is " + show(kept) + ", recomputed " + show(w);
            if (w < 0) continue;
            bool reachable = false;
            if (key < r) {
                for (const auto k : hub->lower) reachable = reachable || static_cast<u64>(k) == key;
            } else {
                for (const auto& e : hub->heap) reachable = reachable || (static_cast<u64>(e.key) == key && e.w == w);
                if (hub->map.find(key) == nullptr) {
                    for (u64 i = hub->next; i < hub->ranked.size() && !reachable; ++i) {
                        reachable = static_cast<u64>(hub->ranked[i].key) == key && hub->ranked[i].w == w;
                    }
                }
            }
            if (!reachable) return who + ": the entry for " + show(key) + " (" + show(w) + ") cannot be chosen";
        }
        bool extra = false;
        u64 extra_key = 0;
        for_each_hub_entry(
            *hub, [&](u64 key) { return alive(groups, key) && key != r; },
            [&](u64 key, i64) {
                if (!extra && !entries.count(key)) extra = true, extra_key = key;
            });
        if (extra) return who + ": keeps an entry for " + show(extra_key) + ", which it has none for";
    }
    return {};
}

// A contracted graph `c` against its plain construction from `g`: coarse
// vertex coarse_of(v) for every vertex v of g; its weight the members' sum,
// its list every other coarse vertex its members' entries reach, ascending,
// with the summed weight.
template <class G, class C, class CoarseOf>
std::string contraction_mismatch(const G& g, const C& c, CoarseOf coarse_of) {
    std::vector<std::map<u64, i64>> lists(c.n);
    std::vector<i64> weight(c.n, 0);
    for (u64 v = 0; v < g.n; ++v) {
        const u64 cu = coarse_of(v);
        if (cu >= c.n) return "vertex " + show(v) + " goes to coarse vertex " + show(cu) + " of " + show(c.n);
        weight[cu] += static_cast<i64>(g.vw(v));
        for (u64 e = g.begin(v), t = g.end(v); e < t; ++e) {
            const u64 cv = coarse_of(static_cast<u64>(g.adjncy[e]));
            if (cv != cu) lists[cu][cv] += static_cast<i64>(g.ew(e));
        }
    }
    if (c.n != 0 && c.xadj[0] != 0) return "coarse offsets do not start at 0";
    for (u64 cu = 0; cu < c.n; ++cu) {
        const std::string who = "coarse vertex " + show(cu);
        if (static_cast<i64>(c.vwgt[cu]) != weight[cu]) {
            return who + " weighs " + show(static_cast<i64>(c.vwgt[cu])) + ", recomputed " + show(weight[cu]);
        }
        const u64 length = static_cast<u64>(c.xadj[cu + 1]) - static_cast<u64>(c.xadj[cu]);
        if (length != lists[cu].size()) {
            return who + " lists " + show(length) + " neighbours, recomputed " + show(static_cast<u64>(lists[cu].size()));
        }
        u64 e = c.xadj[cu];
        for (const auto& [cv, w] : lists[cu]) {
            if (static_cast<u64>(c.adjncy[e]) != cv || static_cast<i64>(c.adjwgt[e]) != w) {
                return who + ": entry " + show(e - static_cast<u64>(c.xadj[cu])) + " is (" +
                       show(static_cast<u64>(c.adjncy[e])) + ", " + show(static_cast<i64>(c.adjwgt[e])) +
                       "), recomputed (" + show(cv) + ", " + show(w) + ")";
            }
            ++e;
        }
    }
    return {};
}

// The graph the grouped levels run on or end with (`current`, whose vertex i
// stands for base vertex rep[i]) against the merges logged so far (x[i]
// absorbed y[i], base representatives; the entries between the two groups
// weighed ws[i] both ways): redone over the base, they must leave alive
// exactly the groups `rep` names, in ascending order (the explicit
// numbering), and `current` must be the base contracted by those groups;
// its transposed entries, when given, those of `current`. The weights are
// checked from merge `from` on (the last level's: a level's pairs are
// disjoint, so each pair's weight is read from the groups as they stand
// before its own merge).
template <class G, class C, class T, class R, class X, class Y, class Ws>
std::string current_mismatch(const G& base, const C& current, const T* transposed, const R& rep, const X& xs,
                             const Y& ys, const Ws& ws, u64 from) {
    Groups<u64, i64> groups;
    init_groups(groups, base);
    for (u64 i = 0; i < ys.size(); ++i) {
        const u64 x = xs[i], y = ys[i];
        if (x >= y || y >= base.n || !alive(groups, x) || !alive(groups, y)) {
            return "merge " + show(i) + " of the log joins " + show(y) + " into " + show(x) + ", which are not two live groups in order";
        }
        if (i >= from) {
            i64 between = 0;
            for (const auto& [a, b] : {std::pair{x, y}, std::pair{y, x}}) {
                for_each_group_entry(base, groups, a, [&](u64 g, auto w) {
                    if (g == b) between += static_cast<i64>(w);
                });
            }
            if (static_cast<i64>(ws[i]) != between) {
                return "merge " + show(i) + " of the log, " + show(y) + " into " + show(x) + ", is logged with " +
                       show(static_cast<i64>(ws[i])) + " both ways, recomputed " + show(between);
            }
        }
        merge_groups(groups, x, y);
    }
    PodArray<u64> rank;
    const u64 count = rank_groups(groups, rank);
    if (rep.size() != count || current.n != count) {
        return show(count) + " groups after " + show(static_cast<u64>(ys.size())) + " merges, but the graph has " +
               show(static_cast<u64>(current.n)) + " vertices and " + show(static_cast<u64>(rep.size())) +
               " representatives";
    }
    for (u64 v = 0; v < base.n; ++v) {
        if (alive(groups, v) && static_cast<u64>(rep[rank[v]]) != v) {
            return "vertex " + show(static_cast<u64>(rank[v])) + " stands for base vertex " +
                   show(static_cast<u64>(rep[rank[v]])) + ", the merges make it " + show(v);
        }
    }
    if (std::string e = contraction_mismatch(base, current, [&](u64 v) { return static_cast<u64>(rank[groups.group[v]]); });
        !e.empty()) {
        return e;
    }
    if (transposed == nullptr) return {};
    // Who names whom (the transposed entries made for the passes carry no
    // weights).
    std::vector<std::vector<u64>> naming(current.n);
    for (u64 v = 0; v < current.n; ++v) {
        for (u64 e = current.begin(v), t = current.end(v); e < t; ++e) naming[static_cast<u64>(current.adjncy[e])].push_back(v);
    }
    if (transposed->n != current.n) return "the transposed entries are of " + show(transposed->n) + " vertices";
    for (u64 v = 0; v < current.n; ++v) {
        std::vector<u64> listed;
        for (u64 e = transposed->begin(v), t = transposed->end(v); e < t; ++e) listed.push_back(static_cast<u64>(transposed->adjncy[e]));
        if (listed != naming[v]) return "the transposed entries of vertex " + show(v) + " are not the entries that name it";
    }
    return {};
}

}  // namespace dravik
