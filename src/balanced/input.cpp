#include "balanced/input.h"

#include <algorithm>
#include <limits>

#include "base/cancel.h"
#include "base/failure.h"

namespace dravik::balanced {

namespace {

constexpr i64 kMax = std::numeric_limits<i64>::max();

struct Entry {
    u32 v;
    i64 w;
};

// Sorts one list by neighbour: insertion sort while it stays cheap (most
// lists arrive sorted or nearly so), std::sort otherwise.
void sort_list(Entry* a, u64 count) {
    const auto less = [](const Entry& x, const Entry& y) { return x.v < y.v; };
    if (count > 32) {
        std::sort(a, a + count, less);
        return;
    }
    for (u64 i = 1; i < count; ++i) {
        const Entry x = a[i];
        u64 j = i;
        while (j > 0 && x.v < a[j - 1].v) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = x;
    }
}

// Each symmetric edge u - v (u < v) consumes, in v's ascending list, the
// first entry not consumed yet: going through u in ascending order consumes
// v's entries towards lower vertices in their own order. So the lists are
// symmetric exactly when every such entry is (u, same weight) and, when u's
// own turn comes, its entries towards lower vertices are all consumed.
bool symmetric(const WorkGraph& g) {
    PodArray<u64> cursor(g.n);
    for (u32 u = 0; u < g.n; ++u) cursor[u] = g.begin(u);
    const bool unit = g.unit_edges();
    Ticker tick;
    for (u32 u = 0; u < g.n; ++u) {
        const u64 end = g.end(u);
        u64 e = cursor[u];
        tick(end - e + 1);
        if (e < end && g.adjncy[e] < u) return false;
        for (; e < end; ++e) {
            const u32 v = g.adjncy[e];
            const u64 c = cursor[v];
            if (c >= g.end(v) || g.adjncy[c] != u) return false;
            if (!unit && g.adjwgt[c] != g.adjwgt[e]) return false;
            cursor[v] = c + 1;
        }
    }
    return true;
}

}  // namespace

Acceptance accept_input(const InputArrays& in, bool vouched) {
    Acceptance out;
    const auto refuse = [&](const char* why) {
        out.refusal = why;
        out.graph = WorkGraph();
        return std::move(out);
    };
    if (in.n > kMaxVertices) throw InternalFailure("the balanced engine handles at most 4294967294 vertices");
    const u64 n = in.n;
    const u64 m = in.adjncy_length;
    if (in.xadj_length != n + 1) return refuse("xadj length");
    if (in.adjwgt != nullptr && in.adjwgt_length != m) return refuse("adjwgt length");
    if (in.vwgt != nullptr && in.vwgt_length != n) return refuse("vwgt length");
    WorkGraph& g = out.graph;
    g.n = static_cast<u32>(n);
    g.vwgt.resize(n);
    i64 total = 0, heaviest = 0;
    for (u64 u = 0; u < n; ++u) {
        const i64 w = in.vwgt == nullptr ? 1 : in.vwgt[u];
        if (w < 0) return refuse("negative vertex weight");
        if (w > kMax - total) return refuse("vertex weights overflow");
        total += w;
        heaviest = std::max(heaviest, w);
        g.vwgt[u] = w;
    }
    g.total_weight = total;
    g.max_vertex_weight = heaviest;

    // Weights are copied when given, or when repeated entries may have to
    // be added up (an unweighted edge listed twice counts twice in a cut);
    // weights that all come out as 1 are then dropped: the unit case is the
    // common one and reads fewer bytes.
    const bool weighted = in.adjwgt != nullptr;
    const bool keep_weights = weighted || vouched;
    g.xadj.resize(n + 1);
    g.adjncy.reserve(m);
    if (keep_weights) g.adjwgt.reserve(m);
    PodArray<Entry> list;
    i64 edge_total = 0;
    u64 previous = 0, kept = 0;
    if (in.xadj[0] != 0) return refuse("xadj start");
    g.xadj[0] = 0;
    Ticker tick;
    for (u64 u = 0; u < n; ++u) {
        const i64 next = in.xadj[u + 1];
        if (next < 0 || static_cast<u64>(next) < previous) return refuse("xadj decreases");
        const u64 s = previous, t = static_cast<u64>(next);
        if (t > m) return refuse("xadj end");
        tick(t - s + 1);
        list.resize(t - s);
        u64 count = 0;
        bool ascending = true;
        u32 last = 0;
        for (u64 e = s; e < t; ++e) {
            const i64 v = in.adjncy[e];
            if (v < 0 || static_cast<u64>(v) >= n) return refuse("neighbour id");
            i64 w = 1;
            if (weighted) {
                w = in.adjwgt[e];
                if (w < 0) return refuse("negative edge weight");
                if (w > kMax - edge_total) return refuse("edge weights overflow");
                edge_total += w;
            }
            if (static_cast<u64>(v) == u) continue;
            const u32 v32 = static_cast<u32>(v);
            if (count > 0 && v32 <= last) ascending = false;
            last = v32;
            list[count++] = Entry{v32, w};
        }
        if (!ascending) sort_list(list.data(), count);
        for (u64 i = 0; i < count; ++i) {
            if (kept > g.xadj[u] && g.adjncy[kept - 1] == list[i].v) {
                if (!vouched) return refuse("repeated neighbour");
                g.adjwgt[kept - 1] += list[i].w;
                continue;
            }
            g.adjncy.push_back(list[i].v);
            if (keep_weights) g.adjwgt.push_back(list[i].w);
            ++kept;
        }
        g.xadj[u + 1] = kept;
        previous = t;
    }
    if (previous != m) return refuse("xadj end");
    if (keep_weights && std::all_of(g.adjwgt.begin(), g.adjwgt.end(), [](i64 w) { return w == 1; })) {
        g.adjwgt.release();
    }
    g.adjncy.shrink_to_fit();
    g.adjwgt.shrink_to_fit();
    if (!vouched && !symmetric(g)) return refuse("asymmetric");
    return out;
}

}  // namespace dravik::balanced
