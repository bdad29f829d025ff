// The way down: the coarsening hierarchy of one call (docs/design.md, "The
// road of one call"). Its plain form is the coarsening loop: heavy-edge
// matching and contraction, level after level, until at most `target`
// vertices remain or a pass forms no pair, every level a graph. Here:
//
//   * explicit levels (a CompactGraph and a cmap each) while passes shrink
//     the graph a lot;
//   * once a pass makes fewer than n / stall_share pairs, grouped levels
//     over the last explicit graph (the base): every later level is kept as
//     the merges that made it (groups.h). Within them, passes that still
//     pair many vertices run as explicit contractions of a current graph
//     that is not kept (for as long as each shrinks that graph by a 64th:
//     explicit_shrink_share), the others as grouped passes over the
//     candidates (grouped_pass.h); when those get costly, the groups are
//     contracted into a new current graph (rebase). Every merge is logged by
//     the base vertices that represent its two groups, with the weight
//     between them both ways, which is all the way back (kway/uncoarsen.h)
//     needs. A base that is not symmetric keeps its transposed entries, and
//     so does every current graph made from it.
//
// The levels, their coarse numbering and their graphs are those of the
// plain loop (arguments (a) and (b) of docs/design.md; the way of building
// is chosen by coarsen/tuning.h and never changes a result).
#pragma once

#include <vector>

#include "base/heavy.h"
#include "base/pod_array.h"
#include "base/trace.h"
#include "coarsen/checks.h"
#include "coarsen/contraction.h"
#include "coarsen/group_contraction.h"
#include "coarsen/grouped_pass.h"
#include "coarsen/groups.h"
#include "coarsen/level_runs.h"
#include "coarsen/matching.h"
#include "coarsen/transient_level.h"
#include "coarsen/tuning.h"
#include "graph/transpose.h"

namespace dravik {

template <class I, class W>
struct Level {
    CompactGraph<I, W> graph;
    PodArray<I> cmap;  // finer vertex -> vertex of this level
    // A transient level (the first, transient_level.h): graph.n is set but
    // its arrays are empty until the way back builds them again.
    bool transient = false;
};

template <class I, class W>
struct Hierarchy {
    std::vector<Level<I, W>> levels;  // explicit levels, finest first
    // Levels after the last explicit one, kept as merges over its graph, or
    // over the input itself when no explicit level was built (the base):
    // merge i joined group merged_y[i] into group merged_x[i] (named by
    // their representatives in the base, merged_x[i] < merged_y[i]), and
    // the entries between the two groups, both ways, weighed merged_w[i];
    // level_runs cuts the log into levels. `mirrored`: the base is
    // symmetric.
    bool grouped = false;
    bool mirrored = true;
    PodArray<I> merged_x, merged_y;
    PodArray<W> merged_w;
    LevelRuns level_runs;
    // The graph of the coarsest grouped level, and for each of its vertices
    // the base vertex that represents it (ascending).
    CompactGraph<I, W> coarsest;
    PodArray<I> coarsest_rep;
};

template <class I, class W>
bool base_is_input(const Hierarchy<I, W>& h) {
    return h.levels.empty();
}
template <class I, class W>
View<I, W> base_of(const Hierarchy<I, W>& h) {
    return h.levels.back().graph.view();
}

// The grouped levels while they are built: the current graph the passes run
// on (the base itself until the first explicit pass or rebase), its
// transposed entries when the base is not symmetric (then neither is any
// current graph; without weights, which the passes never read), and for
// each of its vertices the base vertex that represents it.
template <class I, class W>
struct GroupedBuild {
    CompactGraph<I, W> current;
    bool mirrored = true;
    Transposed<I, W> current_transposed;
    bool at_base = true;
    PodArray<I> rep;
    u64 alive = 0;
    PodArray<unsigned char> matched;  // scratch of the explicit passes
    // The explicit passes' storage, kept from one to the next (a pass of a
    // slowly shrinking graph would otherwise fault in fresh pages for a
    // whole graph): the matching, and the graph before the current one,
    // which the next pass fills. Released when grouped passes start.
    Matching<I> matching;
    CompactGraph<I, W> spare;
    CoarsenTuning tuning;

    u64 rep_of(u64 v) const { return at_base ? v : static_cast<u64>(rep[v]); }
};

enum class ExplicitPass {
    none_paired,  // the hierarchy ends here
    paired_many,  // at least n / big_share pairs and big_pairs, and the graph shrank enough: the next pass is explicit too
    paired_few,   // the next passes are grouped
};

// One pass on the current graph `c` in explicit form: matched, logged, and
// contracted into the new current graph.
template <class C, class I, class W>
ExplicitPass explicit_pass(const C& c, Hierarchy<I, W>& h, GroupedBuild<I, W>& b) {
    Matching<I>& m = b.matching;
    match(c, m, b.matched, true);
    if (m.coarse_n >= c.n) return ExplicitPass::none_paired;
    const u64 before = h.merged_y.size();
    for (u64 k = 0; k < m.coarse_n; ++k) {
        const u64 y = m.members[2 * k + 1];
        if (y == Matching<I>::kNone) continue;
        const u64 x = m.members[2 * k];
        h.merged_x.push_back(static_cast<I>(b.rep_of(x)));
        h.merged_y.push_back(static_cast<I>(b.rep_of(y)));
        // The entries back from y into x: on a symmetric graph the mirror
        // of x's chosen entry; otherwise y's (at most one: the current
        // graph's lists are those of a coarse graph).
        i64 back = m.pair_w[k];
        if (!b.mirrored) {
            back = 0;
            for (u64 e = c.begin(y), t = c.end(y); e < t; ++e) {
                if (static_cast<u64>(c.adjncy[e]) == x) back += static_cast<i64>(c.ew(e));
            }
        }
        h.merged_w.push_back(static_cast<W>(m.pair_w[k] + back));
    }
    add_level(h.level_runs, h.merged_y.size() - before);
    count_path(Path::explicit_pass);
    count_path(Path::grouped_level);
    const bool many = m.pairs() * b.tuning.big_share >= c.n && m.pairs() >= b.tuning.big_pairs;
    b.alive = m.coarse_n;
    PodArray<I> next_rep(m.coarse_n);
    for (u64 k = 0; k < m.coarse_n; ++k) next_rep[k] = static_cast<I>(b.rep_of(m.members[2 * k]));
    const u64 size = c.n + c.entries();
    contract_matching_into<I, W>(c, m, b.tuning, b.spare, false);
    const u64 coarse_size = b.spare.n + b.spare.view().entries();
    const u64 share = b.tuning.explicit_shrink_share;
    const bool shrank = share == 0 || (size - coarse_size) * share >= size;
    const ExplicitPass outcome = many && shrank ? ExplicitPass::paired_many : ExplicitPass::paired_few;
    if (many && !shrank) count_path(Path::explicit_stopped);
    std::swap(b.current, b.spare);  // `c` may have been the old current graph: not read after this
    b.rep = std::move(next_rep);
    b.at_base = false;
    return outcome;
}

enum class GroupedRun {
    finished,  // at most target vertices left, or no pair formed: the coarsest graph is made
    rebased,   // the groups became a new current graph
};

// Grouped passes over the current graph `c` (transposed entries `ct`, null
// when it is symmetric) until a pass forms no pair, at most `target`
// vertices remain, or a pass gets costly.
template <class C, class I, class W>
GroupedRun grouped_passes(const C& c, const C* ct, Hierarchy<I, W>& h, GroupedBuild<I, W>& b, u64 target) {
    Groups<I, W> groups;
    init_groups(groups, c, ct);
    GroupedPass<C, I, W> pass;
    init_grouped_pass(pass, c, ct, groups, b.tuning);
    PodArray<I> ys;
    PodArray<i64> ws;
    const u64 entries = c.entries();
    const I* rep_of = b.at_base ? nullptr : b.rep.data();
    for (u64 passes = 1; b.alive > target; ++passes) {
        const u64 before = h.merged_y.size();
        ys.clear();
        ws.clear();
        if (!run_grouped_pass(pass, ys, ws)) break;
        for (u64 i = 0; i < ys.size(); ++i) {
            h.merged_x.push_back(static_cast<I>(b.rep_of(groups.group[ys[i]])));
            h.merged_y.push_back(static_cast<I>(b.rep_of(ys[i])));
            h.merged_w.push_back(static_cast<W>(ws[i]));
        }
        add_level(h.level_runs, h.merged_y.size() - before);
        count_path(Path::grouped_pass);
        count_path(Path::grouped_level);
        b.alive -= ys.size();
        // The first pass walks every candidate; later ones walk what changed,
        // unless the groups' entries have grown a lot (64 spare, so that a
        // tiny graph is never contracted for a few entries).
        const u64 share = b.tuning.rebase_share;
        if (passes > 1 && share != 0 && pass.work * share > entries + 64 && b.alive > target) {
            PodArray<I> next_rep;
            CompactGraph<I, W> next = contract_groups(c, groups, rep_of, next_rep, b.tuning);
            b.current = std::move(next);  // `c` may have been the old current graph: not read after this
            b.rep = std::move(next_rep);
            b.at_base = false;
            count_path(Path::rebase);
            return GroupedRun::rebased;
        }
    }
    h.coarsest = contract_groups(c, groups, rep_of, h.coarsest_rep, b.tuning);
    return GroupedRun::finished;
}

// The grouped levels over `base`, starting with an explicit pass when
// `start_explicit` (the pass that stalled still paired many vertices).
template <class G, class I, class W>
void coarsen_grouped(const G& base, bool mirrored, Hierarchy<I, W>& h, u64 target, bool start_explicit,
                     const CoarsenTuning& tuning) {
    GroupedBuild<I, W> b;
    b.tuning = tuning;
    b.mirrored = mirrored;
    h.mirrored = mirrored;
    // The base's transposed entries, while the passes run on the base. The
    // passes read only who names whom, never the weights.
    Transposed<typename G::Id, typename G::Weight> base_transposed;
    if (!mirrored) {
        base_transposed = transpose<typename G::Id, typename G::Weight>(base, false);
        count_path(Path::transposed_base);
    }
    const G base_transposed_view = base_transposed.view();
    const G* bt = mirrored ? nullptr : &base_transposed_view;
    // A step that made a new current graph: its transposed entries, made
    // after the old ones (and the base's, which are read only at the base)
    // are let go.
    const auto transpose_current = [&] {
        if (mirrored) return;
        base_transposed = {};
        b.current_transposed = {};
        b.current_transposed = transpose<I, W>(b.current.view(), false);
    };
    b.alive = base.n;
    bool explicit_next = start_explicit;
    bool last_was_explicit = false;
    // The graph a step leaves (and its representatives) against the merges
    // logged so far, redone over the base.
    const auto check = [&](const char* step, const auto& graph, const PodArray<I>& rep, bool current) {
        const View<I, W> ct = b.current_transposed.view();
        const View<I, W>* transposed = current && !mirrored ? &ct : nullptr;
        const u64 last_level = h.level_runs.runs.empty() ? 0 : h.level_runs.runs.back().merges;
        DRAVIK_HEAVY_CHECK(HeavyKind::current, base.entries() + base.n + h.merged_y.size(),
                           after_level(step, h.levels.size() + h.level_runs.total_levels,
                                       current_mismatch(base, graph, transposed, rep, h.merged_x, h.merged_y,
                                                        h.merged_w, h.merged_y.size() - last_level)));
    };
    while (b.alive > target) {
        if (explicit_next) {
            const ExplicitPass outcome = b.at_base ? explicit_pass(base, h, b) : explicit_pass(b.current.view(), h, b);
            last_was_explicit = true;
            if (outcome == ExplicitPass::none_paired) break;
            transpose_current();
            check("the explicit pass", b.current.view(), b.rep, true);
            explicit_next = outcome == ExplicitPass::paired_many;
            continue;
        }
        last_was_explicit = false;
        b.matching = Matching<I>{};
        b.spare = CompactGraph<I, W>{};
        b.current.adjncy.shrink_to_fit();
        b.current.adjwgt.shrink_to_fit();
        GroupedRun outcome;
        if (b.at_base) {
            outcome = grouped_passes(base, bt, h, b, target);
        } else {
            // The current graph is replaced by a rebase, whose transposed
            // entries are made after: the views are copies.
            const View<I, W> current = b.current.view();
            const View<I, W> current_transposed = b.current_transposed.view();
            outcome = grouped_passes(current, mirrored ? nullptr : &current_transposed, h, b, target);
        }
        if (outcome == GroupedRun::finished) break;
        transpose_current();
        check("the rebase", b.current.view(), b.rep, true);
        explicit_next = true;
    }
    h.grouped = h.level_runs.total_levels != 0;
    if (h.grouped && last_was_explicit) {
        // The last pass ran explicitly: its graph is the coarsest.
        h.coarsest = std::move(b.current);
        h.coarsest.adjncy.shrink_to_fit();
        h.coarsest.adjwgt.shrink_to_fit();
        h.coarsest_rep = std::move(b.rep);
    }
    if (h.grouped) check("contracting the coarsest level", h.coarsest.view(), h.coarsest_rep, false);
}

// The first two levels over the input `in` with the first transient, when
// the second pass (matched on the first level's lists as they are made)
// neither stalls nor forms no pair; false, with nothing kept, when it does:
// the first level is then built as usual, and its pass redone on it.
template <class I, class W, class G>
bool transient_levels(const G& in, Matching<I>& first, Hierarchy<I, W>& h, PodArray<unsigned char>& matched,
                      const CoarsenTuning& tuning) {
    const u64 n1 = first.coarse_n;
    Matching<I> second;
    match_transient<I, W>(in, first, second, matched, tuning);
    if (second.coarse_n >= n1 || second.pairs() * tuning.stall_share < n1) return false;
    Level<I, W> level2;
    level2.graph = contract_twice<I, W>(in, first, second, tuning);
    level2.cmap = std::move(second.cmap);
    Level<I, W> level1;
    level1.graph.n = n1;
    level1.cmap = std::move(first.cmap);
    level1.transient = true;
    h.levels.push_back(std::move(level1));
    h.levels.push_back(std::move(level2));
    count_path(Path::transient_level);
    count_path(Path::explicit_level);
    return true;
}

// Coarsens until at most `target` vertices remain or a pass forms no pair.
// Grouped levels need a graph whose lists are those of a coarse graph
// (strictly ascending, no self loops, so that the heaviest entry is simply
// the heaviest neighbour): any coarse level, or the input when `canonical`.
// On a graph that is not symmetric they keep its transposed entries (the
// entries that name a group are then not its own).
template <class I, class W, class G>
Hierarchy<I, W> coarsen_hierarchy(const G& in, u64 target, bool symmetric, bool canonical,
                                  const CoarsenTuning& tuning) {
    Hierarchy<I, W> h;
    PodArray<unsigned char> matched;
    u64 n = in.n;
    while (n > target) {
        Matching<I> m;
        if (h.levels.empty()) {
            match(in, m, matched, false);
        } else {
            match(base_of(h), m, matched, false);
        }
        if (m.coarse_n >= n) break;
        if ((canonical || !h.levels.empty()) && m.pairs() * tuning.stall_share < n) {
            // The grouped levels redo this pass.
            const bool big = m.pairs() * tuning.big_share >= n && m.pairs() >= tuning.big_pairs;
            m = Matching<I>{};
            matched.release();
            if (h.levels.empty()) {
                coarsen_grouped(in, symmetric, h, target, big, tuning);
            } else {
                coarsen_grouped(base_of(h), symmetric, h, target, big, tuning);
            }
            return h;
        }
        if (h.levels.empty() && in.entries() >= tuning.transient_entries && m.coarse_n > target &&
            transient_levels(in, m, h, matched, tuning)) {
            n = h.levels.back().graph.n;
            continue;
        }
        Level<I, W> level;
        level.graph = h.levels.empty() ? contract_matching<I, W>(in, m, tuning)
                                      : contract_matching<I, W>(base_of(h), m, tuning);
        level.cmap = std::move(m.cmap);
        n = level.graph.n;
        h.levels.push_back(std::move(level));
        count_path(Path::explicit_level);
    }
    return h;
}

// The groups of the coarsest grouped level over `base` (with its transposed
// entries when it is not symmetric), made by redoing the logged merges:
// where the way back (kway/uncoarsen.h) starts.
template <class G, class I, class W>
void replay_merges(const G& base, const G* transposed, const Hierarchy<I, W>& h, Groups<I, W>& groups) {
    init_groups(groups, base, transposed);
    Ticker tick;
    for (u64 i = 0; i < h.merged_y.size(); ++i) {
        merge_groups(groups, h.merged_x[i], h.merged_y[i]);
        tick(4);  // a merge touches a few words per member, a handful on average
    }
}

}  // namespace dravik
