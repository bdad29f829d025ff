#include "balanced/fm.h"

#include "balanced/move_heap.h"
#include "balanced/moves.h"
#include "balanced/random.h"
#include "base/cancel.h"

namespace dravik::balanced {

namespace {

struct Step {
    u32 u;
    u32 from;
};

}  // namespace

i64 fm_refine(const WorkGraph& g, Parts& p, const FmSettings& s) {
    const u32 n = g.n;
    if (n == 0 || p.k < 2) return 0;
    MoveHeap heap;
    heap.resize(n);
    PodArray<u32> locked(n, 0);
    RatingMap conn;
    conn.resize(p.k);
    PodArray<Step> log;
    PodArray<u32> seeds;
    Ticker tick;
    i64 total = 0;
    i64 cut = -1;
    for (int round = 0; round < s.rounds; ++round) {
        const u32 stamp = u32(round + 1);
        seeds.clear();
        for (u32 u = 0; u < n; ++u) {
            if (may_border(p, u) && g.degree(u) <= s.max_degree && on_boundary(g, p, u)) seeds.push_back(u);
        }
        tick(n + seeds.size() * 8);
        if (seeds.empty()) break;
        Stream stream(mix64(s.seed + 0xf3 * u64(stamp)));
        shuffle(seeds.data(), seeds.size(), stream);
        i64 round_gain = 0;
        u64 work = 0;
        const u64 budget = s.budget * (g.entries() + n);
        for (u32 seed : seeds) {
            if (work > budget) break;
            if (locked[seed] == stamp) continue;
            const Move first = best_move(g, p, conn, seed);
            work += g.degree(seed) + 1;
            tick(g.degree(seed) + 16);
            if (first.to == kNone) continue;
            heap.push_or_update(seed, first.gain);
            i64 current = 0, best = 0;
            u64 best_length = 0;
            u32 fruitless = 0;
            while (!heap.empty()) {
                const u32 u = heap.top();
                const i64 key = heap.top_key();
                heap.pop();
                const Move m = best_move(g, p, conn, u);
                work += g.degree(u) + 1;
                tick(g.degree(u) + 16);
                if (m.to == kNone) continue;
                if (m.gain < key) {
                    // Its gain fell since it was queued (a part filled up).
                    heap.push_or_update(u, m.gain);
                    continue;
                }
                const u32 from = p.of[u];
                log.push_back(Step{u, from});
                move_vertex(g, p, u, m.to);
                locked[u] = stamp;
                current += m.gain;
                if (current > best) {
                    best = current;
                    best_length = log.size();
                    fruitless = 0;
                } else if (++fruitless >= s.patience) {
                    break;
                }
                const bool unit = g.unit_edges();
                for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) {
                    const u32 v = g.adjncy[e];
                    if (locked[v] == stamp || g.degree(v) > s.max_degree) continue;
                    if (heap.contains(v)) {
                        // The key of a queued vertex only has to bound its
                        // gain from above (the pop recomputes it): u's move
                        // raised v's gains by at most 2w (u left v's part),
                        // w (u went between two other parts), or lowered
                        // them by w (u joined v's part).
                        const i64 w = unit ? 1 : g.adjwgt[e];
                        const u32 r = p.of[v];
                        heap.push_or_update(v, heap.key(v) + (r == from ? 2 * w : r == m.to ? -w : w));
                        continue;
                    }
                    const Move mv = best_move(g, p, conn, v);
                    work += g.degree(v) + 1;
                    tick(g.degree(v) + 16);
                    if (mv.to == kNone) {
                        heap.remove(v);
                    } else {
                        heap.push_or_update(v, mv.gain);
                    }
                }
            }
            while (log.size() > best_length) {
                const Step st = log.back();
                log.resize(log.size() - 1);
                move_vertex(g, p, st.u, st.from);
                // Taken back: free for the round's later searches, which
                // start from other seeds and may find it a better move.
                locked[st.u] = 0;
            }
            log.clear();
            heap.clear();
            round_gain += best;
        }
        total += round_gain;
        if (cut < 0) cut = cut_of(g, p.of) + round_gain;
        if (round_gain == 0 || round_gain * s.min_improvement < cut) break;
        cut -= round_gain;
    }
    return total;
}

}  // namespace dravik::balanced
