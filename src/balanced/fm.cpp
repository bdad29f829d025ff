#include "balanced/fm.h"

#include <algorithm>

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

// The connections of the vertices a search has looked at: per vertex, its
// connection to every part it has entries into (a table of at most its
// degree entries, in a pool the search fills and empties). A move of u
// updates its neighbours' tables in place, so a neighbour's best move is
// read from its few entries instead of walking its entries again and
// reading each neighbour's part.
//
// Invariant while a search runs: every table equals the connections
// recomputed from the graph and the current parts (each move updates the
// tables of the mover's neighbours, and only moves change parts).
class Tables {
    static constexpr u64 kNoEntry = ~u64(0);

public:
    void resize(u32 n) { slot_.assign(n, kNone); }
    bool has(u32 v) const { return slot_[v] != kNone; }

    // v's table, made from its entries if it has none.
    u32 table(const WorkGraph& g, const Parts& p, RatingMap& conn, u32 v) {
        if (slot_[v] != kNone) return slot_[v];
        connect(g, p, conn, v);
        const u32 t = static_cast<u32>(start_.size());
        start_.push_back(part_.size());
        count_.push_back(static_cast<u32>(conn.keys().size()));
        // Room for every part v's entries could lead into.
        const u64 room = std::max<u64>(g.degree(v), 1);
        room_.push_back(static_cast<u32>(room));
        for (u32 q : conn.keys()) {
            part_.push_back(q);
            weight_.push_back(conn.get(q));
        }
        for (u64 i = conn.keys().size(); i < room; ++i) {
            part_.push_back(kNone);
            weight_.push_back(0);
        }
        conn.clear();
        slot_[v] = t;
        owners_.push_back(v);
        return t;
    }

    // Adds w to table t's connection to part q. A part not in the table
    // takes an entry whose connection has fallen to 0, or a free one: the
    // parts with a connection other than 0 are parts of distinct
    // neighbours, at most the degree, and the decrease of a move is always
    // applied before its increase.
    void add(u32 t, u32 q, i64 w) {
        const u64 s = start_[t];
        const u32 c = count_[t];
        u64 spare = kNoEntry;
        for (u64 i = s; i < s + c; ++i) {
            if (part_[i] == q) {
                weight_[i] += w;
                return;
            }
            if (weight_[i] == 0 && spare == kNoEntry) spare = i;
        }
        if (w == 0) return;
        if (spare == kNoEntry) {
            if (c == room_[t]) return;  // not reached, see above
            spare = s + c;
            count_[t] = c + 1;
        }
        part_[spare] = q;
        weight_[spare] = w;
    }

    // The best move of v (table t) as moves.h weighs it.
    Move best(const WorkGraph& g, const Parts& p, u32 v, u32 t) const {
        const u64 s = start_[t];
        const u32 c = count_[t];
        const u32 own = p.of[v];
        i64 internal = 0;
        for (u64 i = s; i < s + c; ++i) {
            if (part_[i] == own) internal = weight_[i];
        }
        const i64 w = g.vwgt[v];
        Move best;
        i64 best_weight = 0;
        for (u64 i = s; i < s + c; ++i) {
            const u32 q = part_[i];
            // A part whose connection fell to 0 is no longer a neighbour's.
            if (q == own || weight_[i] == 0 || p.weight[q] + w > p.limit[q]) continue;
            const i64 gain = weight_[i] - internal;
            if (best.to == kNone || gain > best.gain ||
                (gain == best.gain && (p.weight[q] < best_weight || (p.weight[q] == best_weight && q < best.to)))) {
                best = Move{q, gain};
                best_weight = p.weight[q];
            }
        }
        return best;
    }

    void clear() {
        for (u32 v : owners_) slot_[v] = kNone;
        owners_.clear();
        start_.clear();
        count_.clear();
        room_.clear();
        part_.clear();
        weight_.clear();
    }

private:
    PodArray<u32> slot_;    // per vertex: its table, or kNone
    PodArray<u32> owners_;  // the vertices with a table
    PodArray<u64> start_;   // per table: its first entry in the pool
    PodArray<u32> count_;   // per table: entries in use
    PodArray<u32> room_;    // per table: entries it has room for
    PodArray<u32> part_;    // the pool: part of each entry
    PodArray<i64> weight_;  // and the connection to it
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
    Tables tables;
    tables.resize(n);
    PodArray<Step> log;
    PodArray<u32> seeds;
    const bool unit = g.unit_edges();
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
        const u64 budget = std::max<u64>(s.budget * (g.entries() + n), s.min_budget);
        for (u32 seed : seeds) {
            if (work > budget) break;
            if (locked[seed] == stamp) continue;
            const u32 first_table = tables.table(g, p, conn, seed);
            const Move first = tables.best(g, p, seed, first_table);
            work += g.degree(seed) + 1;
            tick(g.degree(seed) + 16);
            if (first.to == kNone) {
                tables.clear();
                continue;
            }
            heap.push_or_update(seed, first.gain);
            i64 current = 0, best = 0;
            u64 best_length = 0;
            u32 fruitless = 0;
            while (!heap.empty()) {
                const u32 u = heap.top();
                const i64 key = heap.top_key();
                heap.pop();
                const Move m = tables.best(g, p, u, tables.table(g, p, conn, u));
                work += 4;
                tick(4);
                if (m.to == kNone) continue;
                if (m.gain < key) {
                    // A part it would go to filled up since it was queued.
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
                work += g.degree(u) + 1;
                tick(g.degree(u) + 16);
                for (u64 e = g.begin(u), t = g.end(u); e < t; ++e) {
                    const u32 v = g.adjncy[e];
                    if (g.degree(v) > s.max_degree) continue;
                    const i64 w = unit ? 1 : g.adjwgt[e];
                    if (tables.has(v)) {
                        const u32 tv = tables.table(g, p, conn, v);
                        tables.add(tv, from, -w);
                        tables.add(tv, m.to, w);
                        if (locked[v] == stamp) continue;
                    } else {
                        if (locked[v] == stamp) continue;
                        work += g.degree(v) + 1;
                        tick(g.degree(v) + 16);
                    }
                    const Move mv = tables.best(g, p, v, tables.table(g, p, conn, v));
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
            tables.clear();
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
