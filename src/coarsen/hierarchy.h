// The coarsening hierarchy of one call: explicit levels while passes shrink
// the graph a lot, then, once they stall, levels kept as their changes over
// the last explicit graph (groups.h, delta.h).
#pragma once

#include <algorithm>
#include <type_traits>
#include <vector>

#include "coarsen/delta.h"
#include "coarsen/explicit.h"
#include "coarsen/tuning.h"

namespace dravik {

template <class I, class W>
struct Level {
    CompactGraph<I, W> graph;
    PodArray<I> cmap;  // finer vertex -> vertex of this level
};

// The merges of the grouped levels, level by level: runs of consecutive
// levels that merged the same number of pairs (a stalled hierarchy has
// thousands of levels of one merge each).
struct LevelRuns {
    struct Run {
        u64 merges;  // per level
        u64 levels;
    };
    std::vector<Run> runs;
    u64 total_levels = 0;

    void add(u64 merges) {
        if (!runs.empty() && runs.back().merges == merges) {
            ++runs.back().levels;
        } else {
            runs.push_back({merges, 1});
        }
        ++total_levels;
    }
    // Calls f(first, last) for the merges of every level, last level first.
    template <class F>
    void for_each_level_backward(u64 total_merges, F&& f) const {
        u64 end = total_merges;
        for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
            for (u64 l = 0; l < r->levels; ++l) {
                f(end - r->merges, end);
                end -= r->merges;
            }
        }
    }
};

template <class I, class W>
struct Hierarchy {
    std::vector<Level<I, W>> levels;  // explicit levels, finest first
    // Levels after the last explicit one, kept as merges over its graph, or
    // over the input itself when no explicit level was built (the base):
    // merge i joined group merged_y[i] into group merged_x[i].
    bool grouped = false;
    PodArray<I> merged_x, merged_y;
    PodArray<W> merged_w;  // weight between the two groups when they merged
    LevelRuns level_runs;
    // The graph of the coarsest grouped level, and for each of its vertices
    // the base vertex that represents it (ascending).
    CompactGraph<I, W> coarsest;
    PodArray<I> coarsest_rep;

    bool base_is_input() const { return levels.empty(); }
    View<I, W> base() const { return levels.back().graph.view(); }
};


// The graph whose vertices are the groups over `g`, numbered by rank of their
// representative; rep receives, for each of them, rep_of[representative].
template <class G, class I, class W>
CompactGraph<I, W> contract_groups(const G& g, const Groups<I, W>& groups, const PodArray<I>& rep_of,
                                   PodArray<I>& rep) {
    const u64 n = g.n;
    PodArray<I> rank(n);
    u64 cn = 0;
    for (u64 v = 0; v < n; ++v) {
        if (groups.alive(v)) rank[v] = static_cast<I>(cn++);
    }
    CompactGraph<I, W> c;
    c.n = cn;
    c.xadj.resize(cn + 1);
    c.vwgt.resize(cn);
    c.adjncy.resize(g.entries());
    c.adjwgt.resize(g.entries());
    rep.resize(cn);
    std::vector<detail::Gathered<I, W>> buf;
    detail::SortBuffer<I, W> tmp;
    u64 pos = 0;
    c.xadj[0] = 0;
    Ticker tick;
    for (u64 v = 0; v < n; ++v) {
        if (!groups.alive(v)) continue;
        const I cv = rank[v];
        buf.clear();
        groups.for_each_member(v, [&](u64 m) {
            for (u64 e = g.begin(m), t = g.end(m); e < t; ++e) {
                const I x = rank[groups.group(static_cast<u64>(g.adjncy[e]))];
                if (x != cv) buf.push_back({x, static_cast<W>(g.ew(e))});
            }
        });
        tick(buf.size() + 1);
        const std::size_t count = detail::sort_merge(buf.data(), buf.size(), tmp);
        for (std::size_t i = 0; i < count; ++i) {
            c.adjncy[pos + i] = buf[i].cv;
            c.adjwgt[pos + i] = buf[i].w;
        }
        pos += count;
        c.xadj[cv + 1] = static_cast<I>(pos);
        c.vwgt[cv] = static_cast<W>(groups.weight(v));
        rep[cv] = rep_of[v];
    }
    c.adjncy.resize(pos);
    c.adjwgt.resize(pos);
    c.adjncy.shrink_to_fit();
    c.adjwgt.shrink_to_fit();
    return c;
}

// The grouped levels over `base`. Passes that pair many vertices run as
// explicit contractions of a current graph that is not kept; passes that pair
// few run on groups over the current graph (delta.h); when those get costly
// (a pass walks a good share of the current graph's entries) the groups are
// contracted into a new current graph. Every merge is logged by the base
// vertices that represent its two groups, which is all going back needs.
template <class G, class I, class W>
void coarsen_grouped(const G& base, Hierarchy<I, W>& h, u64 target, bool start_explicit) {
    CompactGraph<I, W> current;
    bool at_base = true;  // the current graph is the base itself
    PodArray<I> rep;      // representative in the base of each current vertex
    u64 alive = base.n;
    auto log_pass = [&](u64 before) {
        h.level_runs.add(h.merged_y.size() - before);
    };
    auto rep_of = [&](u64 v) { return at_base ? static_cast<I>(v) : rep[v]; };
    // A pass on the current graph in explicit form: -1 when it forms no
    // pair, else 1 when it pairs a large share of the vertices, 0 otherwise.
    auto explicit_pass = [&](const auto& c) -> int {
        CoarsenScratch scratch;
        Matching<I> m;
        match(c, m, scratch);
        if (m.coarse_n >= c.n) return -1;
        const u64 before = h.merged_y.size();
        for (u64 k = 0; k < m.coarse_n; ++k) {
            if (m.members[2 * k + 1] == Matching<I>::kNone) continue;
            h.merged_x.push_back(rep_of(m.members[2 * k]));
            h.merged_y.push_back(rep_of(m.members[2 * k + 1]));
            h.merged_w.push_back(static_cast<W>(m.pair_w[k]));
        }
        log_pass(before);
        alive = m.coarse_n;
        PodArray<I> next_rep(m.coarse_n);
        for (u64 k = 0; k < m.coarse_n; ++k) next_rep[k] = rep_of(m.members[2 * k]);
        CompactGraph<I, W> next = contract<I, W>(c, m);
        current = std::move(next);
        rep = std::move(next_rep);
        at_base = false;
        return m.pairs() * coarsen_tuning().big_share >= c.n ? 1 : 0;
    };
    // The coarsest graph, from the current one and its groups.
    const auto finish = [&](const auto& c, const Groups<I, W>& groups) {
        PodArray<I> identity;
        if (at_base) {
            identity.resize(c.n);
            for (u64 v = 0; v < c.n; ++v) identity[v] = static_cast<I>(v);
        }
        h.coarsest = contract_groups(c, groups, at_base ? identity : rep, h.coarsest_rep);
    };
    bool explicit_mode = start_explicit;
    bool ended_explicit = false;
    while (alive > target) {
        if (explicit_mode) {
            const int outcome = at_base ? explicit_pass(base) : explicit_pass(current.view());
            ended_explicit = true;
            if (outcome < 0) break;
            explicit_mode = outcome > 0;
            continue;
        }
        ended_explicit = false;
        // Groups over the current graph until a pass forms no pair, few
        // enough vertices remain, or a pass gets costly.
        const auto run_delta = [&](const auto& c) -> int {  // 0 done, 1 rebase
            Groups<I, W> groups;
            groups.init(c);
            DeltaCoarsener<std::decay_t<decltype(c)>, I, W> delta(c, groups);
            PodArray<I> ys;
            PodArray<i64> ws;
            const u64 entries = c.entries();
            u64 passes = 0;
            while (alive > target) {
                const u64 before = h.merged_y.size();
                ys.clear();
                ws.clear();
                if (!delta.pass(ys, ws)) {
                    finish(c, groups);
                    return 0;
                }
                for (u64 i = 0; i < ys.size(); ++i) {
                    h.merged_x.push_back(rep_of(groups.group(ys[i])));
                    h.merged_y.push_back(rep_of(ys[i]));
                    h.merged_w.push_back(static_cast<W>(ws[i]));
                }
                log_pass(before);
                alive -= ys.size();
                // The first pass walks every candidate; later ones walk what
                // changed, unless the groups' entries have grown a lot.
                const u64 share = coarsen_tuning().rebase_share;
                if (++passes > 1 && share != 0 && delta.last_work() * share > entries + 64 && alive > target) {
                    PodArray<I> next_rep;
                    PodArray<I> identity;
                    if (at_base) {
                        identity.resize(c.n);
                        for (u64 v = 0; v < c.n; ++v) identity[v] = static_cast<I>(v);
                    }
                    CompactGraph<I, W> next = contract_groups(c, groups, at_base ? identity : rep, next_rep);
                    current = std::move(next);
                    rep = std::move(next_rep);
                    at_base = false;
                    return 1;
                }
            }
            finish(c, groups);
            return 0;
        };
        const int outcome = at_base ? run_delta(base) : run_delta(current.view());
        if (outcome == 0) break;
        explicit_mode = true;
    }
    h.grouped = h.level_runs.total_levels != 0;
    if (h.grouped && ended_explicit) {
        // The last pass ran explicitly: its graph is the coarsest.
        h.coarsest = std::move(current);
        h.coarsest_rep = std::move(rep);
    }
}

// Coarsens until at most `target` vertices remain or a pass forms no pair.
// Grouped levels need a symmetric graph (a group's entries are also the
// entries that name it) whose lists are those of a coarse graph (strictly
// ascending, no self loops, so that the heaviest entry is simply the
// heaviest neighbour): any coarse level, or the input when `canonical`. An
// asymmetric graph keeps every level explicit.
template <class I, class W>
Hierarchy<I, W> coarsen_hierarchy(const InputView& in, u64 target, bool symmetric, bool canonical) {
    Hierarchy<I, W> h;
    CoarsenScratch scratch;
    u64 n = in.n;
    while (n > target) {
        Matching<I> m;
        if (h.levels.empty()) {
            match(in, m, scratch);
        } else {
            match(h.base(), m, scratch);
        }
        if (m.coarse_n >= n) break;
        // This pass is redone by the grouped levels.
        const CoarsenTuning& tuning = coarsen_tuning();
        if (symmetric && (canonical || !h.levels.empty()) && m.pairs() * tuning.stall_share < n) {
            const bool big = m.pairs() * tuning.big_share >= n;
            m = Matching<I>{};
            if (h.levels.empty()) {
                coarsen_grouped(in, h, target, big);
            } else {
                coarsen_grouped(h.base(), h, target, big);
            }
            return h;
        }
        Level<I, W> level;
        level.graph = h.levels.empty() ? contract<I, W>(in, m) : contract<I, W>(h.base(), m);
        level.cmap = std::move(m.cmap);
        n = level.graph.n;
        h.levels.push_back(std::move(level));
    }
    return h;
}

// The groups of the coarsest grouped level over `base`, made by redoing the
// logged merges.
template <class G, class I, class W>
void replay_merges(const G& base, const Hierarchy<I, W>& h, Groups<I, W>& groups) {
    groups.init(base);
    Ticker tick;
    for (u64 i = 0; i < h.merged_y.size(); ++i) {
        groups.merge(h.merged_x[i], h.merged_y[i]);
        tick(4);
    }
}

// The graph of the current grouped level, vertices numbered by rank of their
// representative; `rank` receives that number for every alive representative.
template <class G, class I, class W>
Graph grouped_graph(const G& base, const Groups<I, W>& groups, PodArray<I>& rank) {
    const u64 nb = base.n;
    rank.resize(nb);
    u64 n = 0;
    for (u64 v = 0; v < nb; ++v) {
        if (groups.alive(v)) rank[v] = static_cast<I>(n++);
    }
    Graph g;
    g.n = n;
    g.xadj.reserve(n + 1);
    g.xadj.push_back(0);
    g.vwgt.reserve(n);
    std::vector<std::pair<u64, i64>> list;
    PodArray<u64> slot(nb, ~u64(0));
    for (u64 v = 0; v < nb; ++v) {
        if (!groups.alive(v)) continue;
        list.clear();
        GroupTopology<G, I, W>{base, groups}.for_each_entry(v, [&](u64 x, i64 w) {
            if (slot[x] == ~u64(0)) {
                slot[x] = list.size();
                list.push_back({x, 0});
            }
            list[slot[x]].second += w;
        });
        for (const auto& e : list) slot[e.first] = ~u64(0);
        std::sort(list.begin(), list.end());
        for (const auto& [x, w] : list) {
            g.adjncy.push_back(rank[x]);
            g.adjwgt.push_back(w);
        }
        g.xadj.push_back(g.adjncy.size());
        g.vwgt.push_back(groups.weight(v));
    }
    return g;
}

}  // namespace dravik
