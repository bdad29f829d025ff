// The incremental engine behind every refinement call. It makes exactly the
// moves of the plain full-scan algorithm (each step: the largest positive
// gain over unmoved vertices, then lowest vertex id, then lowest target part,
// among targets with a non-zero connection that stay within the weight limit
// after the move) without scanning:
//
// * connection tables are kept only for vertices that touch another part
//   (every vertex with a neighbour in another part has one; a vertex without
//   one has all neighbours in its own part and so no candidate move). A table
//   lists the parts the vertex is connected to, sparse: a header slot (the
//   number of other parts with a positive connection, and a bound from above
//   on those connections, so that a vertex with no move of positive gain is
//   passed over without a scan), then its own part, then the others;
// * a max-heap holds candidate moves ordered like the scan; entries are
//   pushed whenever a gain may have changed and checked against the current
//   state when they reach the top, so stale ones are skipped;
// * a candidate that does not fit its target waits in that part's list
//   (lightest first) until a vertex leaves the part.
//
// The graph is seen through a topology (see CsrTopology and the grouped one
// of the coarsening hierarchy), which names the vertices present at the
// current level and enumerates, for each vertex, its own entries (which make
// its table) and the entries that name it (whose tables change when it
// moves); on a symmetric graph the two are the same.
// Because the state lives on from call to call, one refiner can serve many
// levels that differ by a few split vertices: each level then costs what
// changed, not the graph.
#pragma once

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "cancel.h"
#include "graph/compact.h"
#include "refine/sums.h"

namespace dravik {

i64 max_part_weight(i64 total, u64 nparts);

template <class P>
struct RefineMove {
    i64 gain;
    P v;
    P to;
    // Max-heap order: gain desc, then vertex asc, then target asc.
    bool operator<(const RefineMove& o) const {
        if (gain != o.gain) return gain < o.gain;
        if (v != o.v) return v > o.v;
        return to > o.to;
    }
};

template <class P>
struct RefineWaiting {
    i64 weight;
    P v;
    i64 gain;
    bool operator<(const RefineWaiting& o) const {  // min-heap by weight, then vertex
        if (weight != o.weight) return weight > o.weight;
        return v > o.v;
    }
};

template <class P>
struct RefineSlot {
    P part;
    i64 conn;
};

template <class Topo, class P>
class Refiner {
public:
    using Slot = RefineSlot<P>;
    using Move = RefineMove<P>;
    using Waiting = RefineWaiting<P>;
    static constexpr u64 kNoTable = std::numeric_limits<u64>::max();
    static constexpr u32 kNoIndex = std::numeric_limits<u32>::max();
    static constexpr u64 kFirstSlots = 6;

    // `part` has one entry per id of the topology; entries of absent ids are
    // ignored. Every present vertex's part must be below nparts.
    Refiner(const Topo& topo, P* part, u64 nparts) : t_(topo), part_(part), nparts_(nparts) {}

    // Sets up part weights, the limit and the tables of the vertices that
    // touch another part. `candidates` lists the ids that may do so (all
    // present vertices when null); the others must have every neighbour in
    // their own part.
    template <class Ids>
    void start(const Ids* candidates);
    void start() { start<std::vector<u64>>(nullptr); }

    // The same on a topology whose current graph is at hand as `coarse`
    // (vertex i of it is the topology's vertex ids[i]): tables are made from
    // its lists, not from the topology's entries (a grouped level's graph
    // has far fewer entries than its groups' members).
    template <class G, class Id>
    void start_coarse(const G& coarse, const Id* ids);

    // One refinement call of at most max_passes passes.
    void refine(u64 max_passes);

    // The topology has just split vertex y off vertex x (y joins the graph in
    // x's part); part weights and the limit stay, only x and y change.
    void split(u64 x, u64 y);

    // The same when y's connections are known: towards each other part
    // (`count` sums of weight and entries), `out` the weight of all its
    // entries, `w` the weight between x and y.
    void split_known(u64 x, u64 y, const SumSlot* other, u64 count, i64 out, i64 w);

    bool has_table(u64 v) const { return tix_[v] != kNoIndex; }
    u64 present_count() const { return n_present_; }
    void add_present(u64 count) { n_present_ += count; }

private:
    const Topo& t_;
    P* part_;
    const u64 nparts_;
    u64 n_present_ = 0;
    std::vector<i64> pw_;
    i64 maxw_ = 0;
    // Tables live in pool_; a vertex with one has an index into dir_ (only a
    // few vertices have one, so the per-vertex cost is that index).
    struct TableRef {
        u64 start;
        u32 count;  // slots in use, header included
        u32 cap;
    };
    PodArray<u32> tix_;
    std::vector<TableRef> dir_;
    PodArray<Slot> pool_;
    PodArray<unsigned char> moved_;
    std::vector<u64> moved_list_;
    std::vector<Move> heap_;
    std::vector<std::vector<Waiting>> waiting_;
    std::vector<u64> slot_of_;  // scratch: part -> slot while a table is built
    std::vector<Slot> parts_touched_;
    const std::vector<u64> no_candidates_;

    TableRef& ref(u64 v) { return dir_[tix_[v]]; }
    const TableRef& ref(u64 v) const { return dir_[tix_[v]]; }
    Slot* table(u64 v) { return pool_.data() + ref(v).start; }
    const Slot* table(u64 v) const { return pool_.data() + ref(v).start; }
    u64 npos(u64 v) const { return static_cast<u64>(table(v)[0].part); }

    i64 conn(u64 v, u64 k) const {
        const Slot* s = table(v);
        if (k == part_[v]) return s[1].conn;
        for (u64 i = 2, c = ref(v).count; i < c; ++i) {
            if (s[i].part == k) return s[i].conn;
        }
        return 0;
    }
    i64 internal(u64 v) const { return table(v)[1].conn; }

    // Adds w to v's connection towards part k (v has a table with room).
    void add_conn(u64 v, u64 k, i64 w) {
        if (w == 0) return;
        Slot* s = table(v);
        if (k == part_[v]) {
            s[1].conn += w;
            return;
        }
        u64 i = 2;
        const u64 count = ref(v).count;
        while (i < count && s[i].part != k) ++i;
        const i64 before = i < count ? s[i].conn : 0;
        const i64 after = before + w;
        if (i == count) {
            if (count == ref(v).cap) grow(v), s = table(v);
            s[ref(v).count++] = {static_cast<P>(k), after};
        } else if (after == 0) {
            s[i] = s[--ref(v).count];
        } else {
            s[i].conn = after;
        }
        s[0].part = static_cast<P>(npos(v) + static_cast<u64>(after > 0) - static_cast<u64>(before > 0));
        if (after > s[0].conn) s[0].conn = after;
    }

    // Recounts the header: positive connections to other parts, and their
    // greatest value as the bound.
    void recount_positive(u64 v) {
        Slot* s = table(v);
        u64 cnt = 0;
        i64 top = std::numeric_limits<i64>::min();
        for (u64 i = 2, c = ref(v).count; i < c; ++i) {
            cnt += s[i].conn > 0;
            top = std::max(top, s[i].conn);
        }
        s[0] = {static_cast<P>(cnt), top};
    }

    // After v changed part: its own part's slot goes to the front.
    void own_slot_first(u64 v, u64 old_part) {
        Slot* s = table(v);
        const u64 k = part_[v];
        const u64 count = ref(v).count;
        u64 i = 2;
        while (i < count && s[i].part != k) ++i;
        const Slot old = s[1];
        if (i < count) {
            s[1] = s[i];
            if (old.conn != 0) {
                s[i] = {static_cast<P>(old_part), old.conn};
            } else {
                s[i] = s[--ref(v).count];
            }
        } else {
            s[1] = {static_cast<P>(k), 0};
            if (old.conn != 0) {
                if (count == ref(v).cap) grow(v), s = table(v);
                s[ref(v).count++] = {static_cast<P>(old_part), old.conn};
            }
        }
    }

    // A table with room for a few parts (it grows when v touches more; v
    // never touches more than one per entry, nor more than nparts).
    void allocate_table(u64 v) {
        const u64 cap = std::min<u64>({t_.entry_bound(v), nparts_ - 1, kFirstSlots}) + 2;
        if (cap > std::numeric_limits<u32>::max()) throw std::bad_alloc();
        if (tix_[v] == kNoIndex) {
            if (dir_.size() >= kNoIndex) throw std::bad_alloc();
            tix_[v] = static_cast<u32>(dir_.size());
            dir_.push_back({});
        }
        const u64 start = pool_.size();
        pool_.resize(start + cap);
        ref(v) = {start, 2, static_cast<u32>(cap)};
        pool_[start] = {0, std::numeric_limits<i64>::min()};
        pool_[start + 1] = {static_cast<P>(part_[v]), 0};
    }

    void grow(u64 v) {
        TableRef& r = ref(v);
        const u64 cap = std::min<u64>(2 * u64(r.cap), nparts_ + 1);
        const u64 at = pool_.size();
        pool_.resize(at + cap);
        std::copy(pool_.data() + r.start, pool_.data() + r.start + r.count, pool_.data() + at);
        r.start = at;
        r.cap = static_cast<u32>(cap);
    }

    // Builds v's table from the (part, weight) pairs that each(add) hands to
    // add: own part first, then the others with a connection other than 0.
    template <class Each>
    void fill_table(u64 v, Each each) {
        if (tix_[v] == kNoIndex) allocate_table(v);
        Slot* s = table(v);
        const u64 own = part_[v];
        s[1] = {static_cast<P>(own), 0};
        slot_of_[own] = 1;
        u64 c = 2;
        each([&](u64 k, i64 w) {
            if (slot_of_[k] == kNoTable) {
                if (c == ref(v).cap) {
                    ref(v).count = static_cast<u32>(c);
                    grow(v);
                    s = table(v);
                }
                slot_of_[k] = c;
                s[c++] = {static_cast<P>(k), 0};
            }
            s[slot_of_[k]].conn += w;
        });
        slot_of_[own] = kNoTable;
        u64 kept = 2;
        for (u64 i = 2; i < c; ++i) {
            slot_of_[s[i].part] = kNoTable;
            if (s[i].conn != 0) s[kept++] = s[i];
        }
        ref(v).count = static_cast<u32>(kept);
        recount_positive(v);
    }

    // Builds v's table from its entries and the current parts.
    void build_table(u64 v) {
        fill_table(v, [&](auto add) { t_.for_each_entry(v, [&](u64 x, i64 w) { add(part_[x], w); }); });
    }

    bool touches_other_part(u64 v) const {
        const u64 p = part_[v];
        bool other = false;
        t_.for_each_entry_until(v, [&](u64 x) {
            other = part_[x] != p;
            return other;
        });
        return other;
    }

    void push_candidate(u64 v, u64 k, i64 c, i64 internal) {
        if (k == part_[v] || c == 0) return;
        const i64 gain = c - internal;
        if (gain > 0) {
            heap_.push_back({gain, static_cast<P>(v), static_cast<P>(k)});
            std::push_heap(heap_.begin(), heap_.end());
        }
    }

    void push_all(u64 v) {
        if (tix_[v] == kNoIndex || moved_[v] || npos(v) == 0) return;
        Slot* s = table(v);
        const i64 inner = s[1].conn;
        // No connection to another part beats the internal weight: no move
        // of positive gain (the bound may be stale from above, never below).
        if (s[0].conn <= inner) return;
        i64 top = std::numeric_limits<i64>::min();
        for (u64 i = 2, c = ref(v).count; i < c; ++i) {
            push_candidate(v, s[i].part, s[i].conn, inner);
            top = std::max(top, s[i].conn);
        }
        s[0].conn = top;
    }

    bool fits(u64 v, u64 k) const { return pw_[k] + t_.weight(v) <= maxw_; }

    bool valid(const Move& m) const {
        const u64 v = m.v;
        if (moved_[v] || tix_[v] == kNoIndex || npos(v) == 0 || m.to == part_[v]) return false;
        const i64 c = conn(v, m.to);
        return c != 0 && c - internal(v) == m.gain;
    }

    void release_waiting(u64 k) {
        std::vector<Waiting>& w = waiting_[k];
        while (!w.empty() && pw_[k] + w.front().weight <= maxw_) {
            heap_.push_back({w.front().gain, w.front().v, static_cast<P>(k)});
            std::push_heap(heap_.begin(), heap_.end());
            std::pop_heap(w.begin(), w.end());
            w.pop_back();
        }
    }

    bool select(Move& best) {
        while (!heap_.empty()) {
            std::pop_heap(heap_.begin(), heap_.end());
            const Move m = heap_.back();
            heap_.pop_back();
            if (!valid(m)) continue;
            if (fits(m.v, m.to)) {
                best = m;
                return true;
            }
            std::vector<Waiting>& w = waiting_[m.to];
            w.push_back({t_.weight(m.v), m.v, m.gain});
            std::push_heap(w.begin(), w.end());
        }
        return false;
    }

    // x's entry of weight w names a vertex that went from part `from` to `to`.
    void touch(u64 x, u64 from, u64 to, i64 w) {
        if (w == 0) return;
        const u64 before = npos(x);
        const u64 px = part_[x];
        add_conn(x, from, -w);
        add_conn(x, to, w);
        if (moved_[x] || npos(x) == 0) return;
        if (px == from || px == to || before == 0) {
            push_all(x);
        } else {
            const i64 inner = internal(x);
            push_candidate(x, from, conn(x, from), inner);
            push_candidate(x, to, conn(x, to), inner);
        }
    }

    void apply(const Move& m) {
        const u64 u = m.v;
        const u64 from = part_[u];
        const u64 to = m.to;
        // Vertices that had every neighbour in `from` get their table now,
        // before u leaves, so that the updates below apply to all of them.
        t_.for_each_reverse(u, [&](u64 x, i64) {
            if (tix_[x] == kNoIndex) build_table(x);
        });
        const i64 w = t_.weight(u);
        pw_[from] -= w;
        pw_[to] += w;
        part_[u] = static_cast<P>(to);
        own_slot_first(u, from);
        moved_[u] = 1;
        if constexpr (requires { t_.moved(u, from, to); }) t_.moved(u, from, to);
        t_.for_each_reverse(u, [&](u64 x, i64 ew) { touch(x, from, to, ew); });
        recount_positive(u);
        // The part that got lighter may now take waiting candidates: the
        // giving part, or the receiving one when the vertex weighs less than
        // zero.
        release_waiting(w < 0 ? to : from);
    }
};

template <class Topo, class P>
template <class Ids>
void Refiner<Topo, P>::start(const Ids* candidates) {
    try {
        pw_.assign(nparts_, 0);
        waiting_.assign(nparts_, {});
        slot_of_.assign(nparts_, kNoTable);
    } catch (const std::bad_alloc&) {
        // A table no longer than the id range is refused because memory ran
        // out, which the caller reports as such; a longer one because the
        // part count is absurd.
        if (nparts_ <= t_.size()) throw;
        throw InternalFailure("part count " + std::to_string(nparts_) + " is too large for a part weight table");
    } catch (const std::length_error&) {
        throw InternalFailure("part count " + std::to_string(nparts_) + " is too large for a part weight table");
    }
    const u64 size = t_.size();
    i64 total = 0;
    n_present_ = 0;
    Ticker tick;
    for (u64 v = 0; v < size; ++v) {
        if (!t_.present(v)) continue;
        const u64 p = part_[v];
        if (p >= nparts_) fail_index("part weights", p, nparts_);
        pw_[p] += t_.weight(v);
        total += t_.weight(v);
        ++n_present_;
    }
    tick(n_present_);
    maxw_ = max_part_weight(total, nparts_);
    tix_.assign(size, kNoIndex);
    dir_.clear();
    moved_.assign(size, 0);
    pool_.clear();
    heap_.clear();
    moved_list_.clear();
    auto consider = [&](u64 v) {
        tick(t_.entry_bound(v) + 1);
        if (!touches_other_part(v)) return;
        build_table(v);
        push_all(v);
    };
    if (candidates == nullptr) {
        for (u64 v = 0; v < size; ++v) {
            if (t_.present(v)) consider(v);
        }
    } else {
        for (const auto v : *candidates) consider(static_cast<u64>(v));
    }
}

template <class Topo, class P>
template <class G, class Id>
void Refiner<Topo, P>::start_coarse(const G& coarse, const Id* ids) {
    start<std::vector<u64>>(&no_candidates_);
    Ticker tick;
    for (u64 i = 0; i < coarse.n; ++i) {
        const u64 v = ids[i];
        const u64 p = part_[v];
        bool other = false;
        for (u64 e = coarse.begin(i), t = coarse.end(i); e < t && !other; ++e) other = part_[ids[coarse.adjncy[e]]] != p;
        tick(coarse.degree(i) + 1);
        if (!other) continue;
        fill_table(v, [&](auto add) {
            for (u64 e = coarse.begin(i), t = coarse.end(i); e < t; ++e) {
                add(part_[ids[coarse.adjncy[e]]], static_cast<i64>(coarse.ew(e)));
            }
        });
        push_all(v);
    }
}

template <class Topo, class P>
void Refiner<Topo, P>::refine(u64 max_passes) {
    for (u64 pass = 0; pass < max_passes; ++pass) {
        // Vertices moved in the previous pass (of this call or the one
        // before) may move again.
        for (const u64 v : moved_list_) moved_[v] = 0;
        for (const u64 v : moved_list_) push_all(v);
        moved_list_.clear();
        Move m{};
        Ticker tick;
        while (moved_list_.size() < n_present_ && select(m)) {
            tick(t_.entry_bound(m.v) + 16);
            apply(m);
            moved_list_.push_back(m.v);
        }
        if (moved_list_.empty()) break;
    }
}

template <class Topo, class P>
void Refiner<Topo, P>::split(u64 x, u64 y) {
    part_[y] = part_[x];
    moved_[y] = 0;
    tix_[y] = kNoIndex;
    ++n_present_;
    if (tix_[x] == kNoIndex) return;  // x had every neighbour in its part: so do both now
    // Walk the side with fewer entries: its table is built, the other side's
    // is the joint one minus what the walked side contributed.
    u64 small = y, big = x;
    if (t_.entry_bound(x) < t_.entry_bound(y)) {
        small = x;
        big = y;
        tix_[y] = tix_[x];
        tix_[x] = kNoIndex;
    }
    const u64 p = part_[x];
    i64 internal = 0;
    bool other = false;
    parts_touched_.clear();
    t_.for_each_entry(small, [&](u64 z, i64 w) {
        if (z == big) {
            internal += w;
            return;
        }
        const u64 q = part_[z];
        other = other || q != p;
        if (slot_of_[q] == kNoTable) {
            slot_of_[q] = parts_touched_.size();
            parts_touched_.push_back({static_cast<P>(q), 0});
        }
        parts_touched_[slot_of_[q]].conn += w;
    });
    // The walked side needs a table only if it has a neighbour in another
    // part (even when those connections add up to 0: its members may not).
    if (other) allocate_table(small);
    for (const Slot& d : parts_touched_) {
        slot_of_[d.part] = kNoTable;
        if (other) add_conn(small, d.part, d.conn);
        add_conn(big, d.part, -d.conn);
    }
    if (other) add_conn(small, p, internal);
    add_conn(big, p, internal);
    push_all(x);
    push_all(y);
}

template <class Topo, class P>
void Refiner<Topo, P>::split_known(u64 x, u64 y, const SumSlot* other, u64 count, i64 out, i64 w) {
    part_[y] = part_[x];
    moved_[y] = 0;
    tix_[y] = kNoIndex;
    ++n_present_;
    if (tix_[x] == kNoIndex) return;  // x had every neighbour in its part: so do both now
    const u64 p = part_[x];
    bool touches = false;
    i64 leaving = 0;
    for (u64 i = 0; i < count; ++i) {
        touches = touches || other[i].count != 0;
        leaving += other[i].w;
    }
    // y's entries into its own part, x's included: all of its entries but
    // those into other parts. x keeps the joint connection less y's, and
    // gains the entries between the two.
    const i64 inner_y = out - leaving;
    if (touches) allocate_table(y);
    for (u64 i = 0; i < count; ++i) {
        if (touches) add_conn(y, other[i].part, other[i].w);
        add_conn(x, other[i].part, -other[i].w);
    }
    if (touches) add_conn(y, p, inner_y);
    add_conn(x, p, 2 * w - inner_y);
    push_all(x);
    push_all(y);
}

// The entries seen from the vertex they name: for each vertex x, the vertices
// whose entries name x and those entries' weights.
struct Transposed {
    PodArray<u64> start;  // n + 1 offsets
    PodArray<u64> from;
    PodArray<i64> weight;
};

template <class G>
Transposed transpose(const G& g) {
    Transposed r;
    const u64 n = g.n;
    r.start.assign(n + 1, 0);
    for (u64 v = 0; v < n; ++v) {
        for (u64 e = g.begin(v), t = g.end(v); e < t; ++e) ++r.start[static_cast<u64>(g.adjncy[e]) + 1];
    }
    for (u64 x = 0; x < n; ++x) r.start[x + 1] += r.start[x];
    r.from.resize(r.start[n]);
    r.weight.resize(r.start[n]);
    PodArray<u64> fill(n);
    for (u64 x = 0; x < n; ++x) fill[x] = r.start[x];
    for (u64 v = 0; v < n; ++v) {
        for (u64 e = g.begin(v), t = g.end(v); e < t; ++e) {
            const u64 slot = fill[static_cast<u64>(g.adjncy[e])]++;
            r.from[slot] = v;
            r.weight[slot] = static_cast<i64>(g.ew(e));
        }
    }
    return r;
}

// The plain CSR graph as a refinement topology. Self loops are entries like
// any other: they count as internal weight. `rev` is null when the graph is
// symmetric, else its transposed entries.
template <class G>
struct CsrTopology {
    const G& g;
    const Transposed* rev = nullptr;
    u64 size() const { return g.n; }
    bool present(u64) const { return true; }
    i64 weight(u64 v) const { return static_cast<i64>(g.vw(v)); }
    u64 entry_bound(u64 v) const { return g.degree(v); }
    template <class F>
    void for_each_entry(u64 v, F&& f) const {
        const u64 s = g.begin(v), t = g.end(v);
        if (g.adjwgt != nullptr) {
            for (u64 e = s; e < t; ++e) f(static_cast<u64>(g.adjncy[e]), static_cast<i64>(g.adjwgt[e]));
        } else {
            for (u64 e = s; e < t; ++e) f(static_cast<u64>(g.adjncy[e]), i64(1));
        }
    }
    // Calls f(neighbour) until it returns true.
    template <class F>
    void for_each_entry_until(u64 v, F&& f) const {
        for (u64 e = g.begin(v), t = g.end(v); e < t; ++e) {
            if (f(static_cast<u64>(g.adjncy[e]))) return;
        }
    }
    template <class F>
    void for_each_reverse(u64 v, F&& f) const {
        if (rev == nullptr) return for_each_entry(v, f);
        for (u64 i = rev->start[v], t = rev->start[v + 1]; i < t; ++i) f(rev->from[i], rev->weight[i]);
    }
};

}  // namespace dravik
