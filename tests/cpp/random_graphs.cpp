/*
 * Builds seeded random CSR graphs for the differential tests and shrinks failing ones.
 * random_graph draws a vertex count, weight kinds and flags, takes an edge list from family_edges,
 * and stores each edge from both ends unless a one-sided draw drops the back entry. It then sorts
 * or shuffles each row and packs the rows into CSR. break_symmetry copies a graph while dropping
 * or reweighting entries, and shrink keeps trying without_vertex, without_entry and dropping the
 * weight arrays, keeping each candidate for which `fails` still holds. Every random choice comes
 * from the Rng passed in, so one seed gives one graph.
 */
#include "random_graphs.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace dravik_test {

namespace {

using u64 = std::uint64_t;
using i64 = std::int64_t;

struct Edge {
    u64 u, v;
    i64 w;
};

// random_graph casts rng.range(0, 3) to this type, so the four enumerators must keep this order.
enum class Weights { none, positive, wide, signed_small };

// none is always 1, positive is 1..9, and wide reaches 10^12, so sums over many entries get large.
// signed_small is -3..5, so it also yields zero and negative weights.
i64 draw_weight(Rng& rng, Weights kind) {
    switch (kind) {
        case Weights::none: return 1;
        case Weights::positive: return rng.range(1, 9);
        case Weights::wide: return rng.range(1, 1'000'000'000'000);
        case Weights::signed_small: return rng.range(-3, 5);
    }
    // Reached only if kind holds a value outside the four enumerators.
    return 1;
}

// Returns unweighted pairs, which may include self loops and repeats. A graph with fewer than 2
// vertices gets none. rng.range(0, 13) picks among 14 values: cases 8 and 9 share one family, so
// it comes up twice as often, and 13 falls to the default with no edges.
std::vector<std::pair<u64, u64>> family_edges(Rng& rng, u64 n) {
    std::vector<std::pair<u64, u64>> e;
    if (n < 2) return e;
    switch (rng.range(0, 13)) {
        case 0: {  // sparse random
            // Up to 3n pairs with both ends drawn independently, so loops and repeated pairs
            // occur.
            const u64 m = static_cast<u64>(rng.range(0, static_cast<i64>(3 * n)));
            for (u64 i = 0; i < m; ++i) e.push_back({rng.next() % n, rng.next() % n});
            break;
        }
        case 1:  // path
            for (u64 i = 0; i + 1 < n; ++i) e.push_back({i, i + 1});
            break;
        case 2: {  // star around a random centre
            const u64 c = rng.next() % n;
            for (u64 i = 0; i < n; ++i)
                if (i != c) e.push_back({c, i});
            break;
        }
        case 3: {  // grid
            // The width w is the smallest with w*w >= n. For n = 10, w = 4, and i = 3 gets no edge
            // to 4 because (3+1) % 4 == 0, which ends the row.
            u64 w = 1;
            while (w * w < n) ++w;
            for (u64 i = 0; i < n; ++i) {
                if ((i + 1) % w != 0 && i + 1 < n) e.push_back({i, i + 1});
                if (i + w < n) e.push_back({i, i + w});
            }
            break;
        }
        case 4:  // random tree
            // Each vertex joins a random earlier one, which gives a connected tree with n-1 edges.
            for (u64 i = 1; i < n; ++i) e.push_back({i, rng.next() % i});
            break;
        case 5: {  // dense clusters joined by a few edges
            // Vertices with the same residue mod k join with chance 60%, and others with 2%. k = 1
            // makes one dense cluster.
            const u64 k = static_cast<u64>(rng.range(1, 5));
            for (u64 a = 0; a < n; ++a)
                for (u64 b = a + 1; b < n; ++b)
                    if (a % k == b % k ? rng.chance(60) : rng.chance(2)) e.push_back({a, b});
            break;
        }
        case 6: {  // dense random
            for (u64 a = 0; a < n; ++a)
                for (u64 b = a + 1; b < n; ++b)
                    if (rng.chance(30)) e.push_back({a, b});
            break;
        }
        case 7: {  // several components of paths and cycles
            u64 start = 0;
            while (start < n) {
                // The component length is capped by the vertices left. A cycle closes only when
                // len > 2, because for len 2 the closing pair would repeat the path edge.
                const u64 len = std::min<u64>(n - start, static_cast<u64>(rng.range(1, 12)));
                for (u64 i = 0; i + 1 < len; ++i) e.push_back({start + i, start + i + 1});
                if (len > 2 && rng.chance(50)) e.push_back({start, start + len - 1});
                start += len;
            }
            break;
        }
        case 8:
        case 9: {  // a small dense core with pendant vertices: stalls into a star
            // Each vertex outside the core hangs off a random core vertex. In 5% of cases it also
            // links to a random non-core vertex, which may be itself.
            const u64 core = std::min<u64>(n, static_cast<u64>(rng.range(1, 6)));
            for (u64 a = 0; a < core; ++a)
                for (u64 b = a + 1; b < core; ++b)
                    if (rng.chance(70)) e.push_back({a, b});
            for (u64 v = core; v < n; ++v) {
                e.push_back({v, rng.next() % core});
                if (rng.chance(5)) e.push_back({v, core + rng.next() % (n - core)});
            }
            break;
        }
        case 10: {  // preferential attachment: a few hubs, many late vertices
            // Each vertex adds up to `per` edges, and j < v limits vertex 1 to one. `ends` lists
            // both ends of every edge so far, so drawing from it favours vertices with many edges.
            // When it is empty, or with 30% chance, the end is uniform among lower ids.
            const u64 per = static_cast<u64>(rng.range(1, 3));
            std::vector<u64> ends;
            for (u64 v = 1; v < n; ++v) {
                for (u64 j = 0; j < per && j < v; ++j) {
                    const u64 t = ends.empty() || rng.chance(30) ? rng.next() % v : ends[rng.next() % ends.size()];
                    e.push_back({v, t});
                    ends.push_back(t);
                    ends.push_back(v);
                }
            }
            break;
        }
        case 11: {  // several hubs, each with its leaves; some leaves also know
                    // another hub or a leaf: passes merge a few pairs but it is
                    // never a single star
            const u64 hubs = std::min<u64>(n, static_cast<u64>(rng.range(2, 6)));
            for (u64 a = 0; a + 1 < hubs; ++a) e.push_back({a, a + 1});
            for (u64 v = hubs; v < n; ++v) {
                e.push_back({v, rng.next() % hubs});
                if (rng.chance(15)) e.push_back({v, rng.next() % hubs});
                if (rng.chance(8)) e.push_back({v, hubs + rng.next() % (n - hubs)});
            }
            break;
        }
        case 12: {  // mostly isolated vertices, with a little structure
            // At most n/4 random pairs, so a graph with n < 4 gets none here.
            const u64 k = static_cast<u64>(rng.range(0, static_cast<i64>(n / 4)));
            for (u64 i = 0; i < k; ++i) e.push_back({rng.next() % n, rng.next() % n});
            break;
        }
        default:  // no edges at all
            break;
    }
    return e;
}

}  // namespace

Csr random_graph(Rng& rng, u64 max_n) {
    // n is drawn from 0..max_n inclusive, so graphs with no vertices are produced too. Edge and
    // vertex weight kinds are drawn independently.
    const u64 n = static_cast<u64>(rng.range(0, static_cast<i64>(max_n)));
    const Weights ew = static_cast<Weights>(rng.range(0, 3));
    const Weights vw = static_cast<Weights>(rng.range(0, 3));
    const bool self_loops = rng.chance(15);
    const bool repeats = rng.chance(15);
    const bool one_sided = rng.chance(10);
    std::vector<std::vector<std::pair<u64, i64>>> adj(n);
    for (const auto& [a, b] : family_edges(rng, n)) {
        // A loop is pushed only to its own row (a != b below), so it is a single entry.
        if (a == b && !self_loops) continue;
        const i64 w = draw_weight(rng, ew);
        // When repeats are on, 20% of edges are stored twice with the same weight.
        const int copies = repeats && rng.chance(20) ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            // Each copy drops its mirror on its own draw, which leaves an entry whose reverse is
            // missing.
            const bool drop_back = one_sided && rng.chance(20);
            adj[a].push_back({b, w});
            if (a != b && !drop_back) adj[b].push_back({a, w});
        }
    }
    // Extra loops go on about a tenth of the vertices, each with its own weight.
    if (self_loops)
        for (u64 u = 0; u < n; ++u)
            if (rng.chance(10)) adj[u].push_back({u, draw_weight(rng, ew)});
    // Storage order: sorted by neighbour or shuffled, both occur in practice.
    const bool shuffle = rng.chance(40);
    Csr g;
    g.n = n;
    g.xadj.assign(n + 1, 0);
    for (u64 u = 0; u < n; ++u) {
        auto& list = adj[u];
        if (shuffle) {
            // A Fisher–Yates shuffle driven by the Rng. The other branch is a stable sort, which
            // keeps repeated neighbours in insertion order.
            for (u64 i = list.size(); i > 1; --i) std::swap(list[i - 1], list[rng.next() % i]);
        } else {
            std::stable_sort(list.begin(), list.end(), [](auto& x, auto& y) { return x.first < y.first; });
        }
        for (const auto& [v, w] : list) {
            g.adjncy.push_back(v);
            g.adjwgt.push_back(w);
        }
        // A running total: xadj[0] is already 0 from assign, and each row end is the number of
        // entries stored so far.
        g.xadj[u + 1] = g.adjncy.size();
    }
    // With unit edge weights, 70% of graphs drop adjwgt, so both explicit ones and absent weights
    // get tested.
    if (ew == Weights::none && rng.chance(70)) g.adjwgt.clear();
    // Vertex weights are present for any kind but none, and for 30% of none graphs, where they are
    // all 1. For signed_small each vertex draws positive with 70% chance, so zeros and negatives
    // are mixed in sparsely.
    if (vw != Weights::none || rng.chance(30)) {
        for (u64 u = 0; u < n; ++u) g.vwgt.push_back(draw_weight(rng, vw == Weights::signed_small && rng.chance(70) ? Weights::positive : vw));
    }
    return g;
}

Csr break_symmetry(const Csr& g, Rng& rng, Asymmetry kind) {
    // One way: the lower end of each edge keeps it, or (in a tenth of the
    // graphs) the higher end, where every entry names a lower vertex and no
    // pass pairs anything.
    const bool from_lower = rng.chance(90);
    Csr r;
    r.n = g.n;
    r.vwgt = g.vwgt;
    r.xadj.assign(1, 0);
    // The result carries weights if the input did, or when unequal_mirrors may change them,
    // because a changed weight needs explicit storage.
    const bool weighted = !g.adjwgt.empty() || kind == Asymmetry::unequal_mirrors;
    for (u64 u = 0; u < g.n; ++u) {
        for (u64 e = g.xadj[u]; e < g.xadj[u + 1]; ++e) {
            const u64 v = g.adjncy[e];
            // Absent weights read as 1.
            i64 w = g.adjwgt.empty() ? 1 : g.adjwgt[e];
            // Self loops are never dropped by missing_mirrors or one_way, since they have no
            // separate mirror.
            if (kind == Asymmetry::missing_mirrors && u != v && rng.chance(25)) continue;
            if (kind == Asymmetry::one_way && u != v && (u < v) != from_lower) continue;
            // A quarter of the entries are shifted by -2..3 independently of their mirror. The
            // shift may be 0, and the result may be zero or negative.
            if (kind == Asymmetry::unequal_mirrors && rng.chance(25)) w += rng.range(-2, 3);
            r.adjncy.push_back(v);
            if (weighted) r.adjwgt.push_back(w);
        }
        r.xadj.push_back(r.adjncy.size());
    }
    return r;
}

// Prints all five arrays on one line for failure messages. An absent array prints as [].
std::string describe(const Csr& g) {
    std::ostringstream out;
    auto list = [&](const auto& v) {
        out << '[';
        for (std::size_t i = 0; i < v.size(); ++i) out << (i ? ", " : "") << v[i];
        out << ']';
    };
    out << "n=" << g.n << " xadj=";
    list(g.xadj);
    out << " adjncy=";
    list(g.adjncy);
    out << " adjwgt=";
    list(g.adjwgt);
    out << " vwgt=";
    list(g.vwgt);
    return out.str();
}

namespace {

// Drops vertex x, its row and every entry naming it. Ids above x move down by one so the ids stay
// dense. Entry weights and the other vertices' weights are kept.
Csr without_vertex(const Csr& g, u64 x) {
    Csr r;
    r.n = g.n - 1;
    r.xadj.assign(1, 0);
    for (u64 u = 0; u < g.n; ++u) {
        if (u == x) continue;
        for (u64 e = g.xadj[u]; e < g.xadj[u + 1]; ++e) {
            const u64 v = g.adjncy[e];
            if (v == x) continue;
            r.adjncy.push_back(v > x ? v - 1 : v);
            if (!g.adjwgt.empty()) r.adjwgt.push_back(g.adjwgt[e]);
        }
        r.xadj.push_back(r.adjncy.size());
        if (!g.vwgt.empty()) r.vwgt.push_back(g.vwgt[u]);
    }
    return r;
}

// Erases entry e. Every offset past e drops by one, so the row holding e shrinks by one entry and
// later rows shift. xadj[0] stays 0.
Csr without_entry(const Csr& g, u64 e) {
    Csr r = g;
    r.adjncy.erase(r.adjncy.begin() + static_cast<std::ptrdiff_t>(e));
    if (!r.adjwgt.empty()) r.adjwgt.erase(r.adjwgt.begin() + static_cast<std::ptrdiff_t>(e));
    for (u64 u = 1; u <= r.n; ++u)
        if (r.xadj[u] > e) --r.xadj[u];
    return r;
}

}  // namespace

// Works in rounds until a round keeps nothing or 4000 vertex and entry trials are spent; dropping
// a weight array is not charged. Vertices and entries are tried from the highest index down, so a
// removal never renumbers the ones still to be tried.
Csr shrink(Csr g, const std::function<bool(const Csr&)>& fails) {
    bool progress = true;
    int budget = 4000;
    while (progress && budget > 0) {
        progress = false;
        for (u64 x = g.n; x-- > 0 && budget > 0;) {
            --budget;
            Csr c = without_vertex(g, x);
            if (fails(c)) {
                g = std::move(c);
                progress = true;
            }
        }
        for (u64 e = g.adjncy.size(); e-- > 0 && budget > 0;) {
            --budget;
            Csr c = without_entry(g, e);
            if (fails(c)) {
                g = std::move(c);
                progress = true;
            }
        }
        // Dropping adjwgt turns every entry into weight 1, and dropping vwgt does the same for
        // vertices.
        if (!g.adjwgt.empty()) {
            Csr c = g;
            c.adjwgt.clear();
            if (fails(c)) g = std::move(c), progress = true;
        }
        if (!g.vwgt.empty()) {
            Csr c = g;
            c.vwgt.clear();
            if (fails(c)) g = std::move(c), progress = true;
        }
    }
    return g;
}

}  // namespace dravik_test
