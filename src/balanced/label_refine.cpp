#include "balanced/label_refine.h"

#include "balanced/moves.h"
#include "balanced/random.h"
#include "base/cancel.h"

namespace dravik::balanced {

i64 label_refine(const WorkGraph& g, Parts& p, int rounds, u64 seed) {
    const u32 n = g.n;
    if (n == 0 || p.k < 2 || rounds <= 0) return 0;
    PodArray<u32> order;
    degree_bucket_order(g, seed, order);
    // Which vertices a round visits, by their place in the order (read in
    // sequence): at first those that may border another part, later those
    // next to a move of the round before.
    PodArray<u32> place(n);
    PodArray<unsigned char> due(n);
    for (u64 i = 0; i < n; ++i) {
        place[order[i]] = static_cast<u32>(i);
        due[i] = may_border(p, order[i]) ? 0 : 255;
    }
    RatingMap conn;
    conn.resize(p.k);
    Ticker tick;
    i64 total = 0;
    rounds = rounds < 250 ? rounds : 250;
    for (int round = 0; round < rounds; ++round) {
        u64 moved = 0;
        for (u64 i = 0; i < n; ++i) {
            if (due[i] != round) continue;
            const u32 u = order[i];
            tick(g.degree(u) + 1);
            connect(g, p, conn, u);
            const u32 own = p.of[u];
            if (conn.keys().size() == 0 || (conn.keys().size() == 1 && conn.keys()[0] == own)) {
                conn.clear();
                continue;
            }
            const Move m = pick_move(g, p, conn, u);
            conn.clear();
            if (m.to == kNone) continue;
            const i64 w = g.vwgt[u];
            if (m.gain < 0 || (m.gain == 0 && p.weight[m.to] + w >= p.weight[own])) continue;
            move_vertex(g, p, u, m.to);
            total += m.gain;
            ++moved;
            for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) due[place[g.adjncy[e]]] = static_cast<unsigned char>(round + 1);
        }
        if (moved == 0) break;
    }
    return total;
}

}  // namespace dravik::balanced
