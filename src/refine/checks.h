// Heavy checks of refinement (base/heavy.h): each recomputes from the
// topology and the current parts what a fast structure of move_engine.h,
// split.h or subtree_sums.h claims, and returns the text of the first
// mismatch (empty when there is none). The invariants they check are the
// ones move_engine.h states: T (tables), W (part weights), M (moved flags), Q
// (the queue).
#pragma once

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/heavy.h"
#include "base/types.h"
#include "coarsen/groups.h"
#include "refine/balance.h"
#include "refine/tables.h"

namespace dravik {

// A mismatch found after `step`, or nothing.
inline std::string after(const std::string& step, std::string mismatch) {
    return mismatch.empty() ? mismatch : "after " + step + ": " + mismatch;
}

// T for vertex v: a table exactly when needed (at least when v touches
// another part), its slots equal to v's connections, its head right.
template <class R>
std::string table_mismatch(const R& r, u64 v) {
    if (!r.topo->present(v)) return {};
    const u64 own = r.part[v];
    std::map<u64, i64> conn;
    bool other = false;
    r.topo->for_each_entry(v, [&](u64 x, i64 w) {
        conn[r.part[x]] += w;
        other = other || r.part[x] != own;
    });
    const std::string who = "table of vertex " + show(v) + " (part " + show(own) + ")";
    if (!has_table(r.tables, v)) return other ? who + ": missing, but the vertex touches another part" : "";
    const auto* s = r.tables.rows.slots(v);
    const u64 count = r.tables.rows.row(v).count;
    if (count == 0 || s[0].part != own) return who + ": slot 0 is not the own part";
    if (s[0].conn != conn[own]) {
        return who + ": internal weight " + show(s[0].conn) + ", recomputed " + show(conn[own]);
    }
    std::set<u64> seen;
    u64 positive = 0;
    i64 top = std::numeric_limits<i64>::min();
    for (const auto& [k, c] : conn) {
        if (k == own || c == 0) continue;
        positive += c > 0;
        top = std::max(top, c);
    }
    for (u64 i = 1; i < count; ++i) {
        const u64 k = s[i].part;
        if (k == own || !seen.insert(k).second) return who + ": part " + show(k) + " listed twice";
        const auto it = conn.find(k);
        const i64 want = it == conn.end() ? 0 : it->second;
        if (s[i].conn != want || want == 0) {
            return who + ": connection to part " + show(k) + " is " + show(s[i].conn) + ", recomputed " + show(want);
        }
    }
    for (const auto& [k, c] : conn) {
        if (k != own && c != 0 && !seen.count(k)) {
            return who + ": connection to part " + show(k) + " is missing, recomputed " + show(c);
        }
    }
    const auto& head = r.tables.rows.row(v).head;
    if (head.positive != positive) {
        return who + ": " + show(head.positive) + " positive connections counted, recomputed " + show(positive);
    }
    if (positive != 0 && head.bound < top) {
        return who + ": bound " + show(head.bound) + " below the connection " + show(top);
    }
    return {};
}

// T for every present vertex.
template <class R>
std::string all_tables_mismatch(const R& r) {
    for (u64 v = 0; v < r.topo->size(); ++v) {
        if (std::string e = table_mismatch(r, v); !e.empty()) return e;
    }
    return {};
}

// T for v and for every vertex whose entries name v: what a move of v
// changes.
template <class R>
std::string around_mismatch(const R& r, u64 v) {
    if (std::string e = table_mismatch(r, v); !e.empty()) return e;
    std::string found;
    r.topo->for_each_transposed(v, [&](u64 x, i64) {
        if (found.empty()) found = table_mismatch(r, x);
    });
    return found;
}

// The cost of around_mismatch.
template <class R>
u64 around_cost(const R& r, u64 v) {
    u64 cost = r.topo->entry_bound(v);
    r.topo->for_each_transposed(v, [&](u64 x, i64) { cost += r.topo->entry_bound(x); });
    return cost;
}

// W: the part weights of the present vertices, the count of present
// vertices, and the limit.
template <class R>
std::string weights_mismatch(const R& r) {
    std::vector<i64> weight(r.nparts, 0);
    i64 total = 0;
    u64 present = 0;
    for (u64 v = 0; v < r.topo->size(); ++v) {
        if (!r.topo->present(v)) continue;
        weight[r.part[v]] += r.topo->weight(v);
        total += r.topo->weight(v);
        ++present;
    }
    if (present != r.present) return "present vertices " + show(r.present) + ", recounted " + show(present);
    for (u64 k = 0; k < r.nparts; ++k) {
        if (weight[k] != r.part_weight[k]) {
            return "weight of part " + show(k) + " is " + show(r.part_weight[k]) + ", recomputed " + show(weight[k]);
        }
    }
    if (r.limit != max_part_weight(total, r.nparts)) return "weight limit " + show(r.limit) + " is stale";
    return {};
}

// M: the moved flags are set exactly for the vertices in moved_list, each
// listed once.
template <class R>
std::string moved_mismatch(const R& r) {
    const u64 size = r.topo->size();
    std::vector<unsigned char> listed(size, 0);
    for (const u64 v : r.moved_list) {
        if (v >= size) return "the moved list names vertex " + show(v) + " of " + show(size);
        if (listed[v]) return "vertex " + show(v) + " is listed twice as moved";
        listed[v] = 1;
        if (!r.moved[v]) return "vertex " + show(v) + " is listed as moved, but its flag is clear";
    }
    for (u64 v = 0; v < size; ++v) {
        if (r.moved[v] && !listed[v]) {
            return "vertex " + show(v) + " is flagged as moved, but did not move in this pass (or the last of the call before)";
        }
    }
    return {};
}

// Q: every move of positive gain by an unmoved vertex that passes the
// boundary test is in the heap, or waiting for a part it does not fit with
// its current weight and gain (the tables are taken as right: T is checked
// on its own).
template <class R>
std::string queue_mismatch(const R& r) {
    std::set<std::tuple<i64, u64, u64>> heap;
    for (const auto& m : r.queue.heap) heap.insert({m.gain, static_cast<u64>(m.v), static_cast<u64>(m.to)});
    std::set<std::tuple<u64, u64, i64, i64>> waiting;  // part, vertex, weight, gain
    for (u64 k = 0; k < r.queue.waiting.size(); ++k) {
        for (const auto& w : r.queue.waiting[k]) waiting.insert({k, static_cast<u64>(w.v), w.weight, w.gain});
    }
    for (u64 v = 0; v < r.topo->size(); ++v) {
        if (!r.topo->present(v) || r.moved[v] || !has_table(r.tables, v)) continue;
        if (r.tables.rows.row(v).head.positive == 0) continue;
        const auto* s = r.tables.rows.slots(v);
        for (u64 i = 1; i < r.tables.rows.row(v).count; ++i) {
            const i64 gain = s[i].conn - s[0].conn;
            const u64 k = s[i].part;
            if (gain <= 0 || heap.count({gain, v, k})) continue;
            const i64 weight = r.topo->weight(v);
            const bool fits = r.part_weight[k] + weight <= r.limit;
            if (waiting.count({k, v, weight, gain}) && !fits) continue;
            return "the move of vertex " + show(v) + " to part " + show(k) + " (gain " + show(gain) +
                   ") is neither in the heap nor waiting with its weight and gain";
        }
    }
    return {};
}

// The sums of y's subtree, which split_from_sums reads: after the merge of
// x and y is undone, y's group is that subtree, still in x's part `own`.
template <class S>
std::string sums_mismatch(const S& s, u64 y, u64 own) {
    const auto& b = *s.base;
    const auto& groups = *s.groups;
    i64 out = 0;
    std::map<u64, std::pair<i64, i64>> other;
    for_each_member(groups, y, [&](u64 m) {
        for (u64 e = b.begin(m), t = b.end(m); e < t; ++e) {
            const u64 g = groups.group[static_cast<u64>(b.adjncy[e])];
            if (g == y) continue;
            const i64 w = static_cast<i64>(b.ew(e));
            out += w;
            const u64 q = s.part[g];
            if (q != own) {
                other[q].first += w;
                other[q].second += 1;
            }
        }
    });
    const std::string who = "subtree sums of " + show(y);
    if (static_cast<i64>(s.out[y]) != out) return who + ": out " + show(static_cast<i64>(s.out[y])) + ", recomputed " + show(out);
    const u64 count = s.other.count(y);
    const auto* row = count != 0 ? s.other.slots(y) : nullptr;
    u64 listed = 0;
    for (u64 i = 0; i < count; ++i) {
        const auto it = other.find(row[i].part);
        const std::pair<i64, i64> want = it == other.end() ? std::pair<i64, i64>{0, 0} : it->second;
        if (row[i].w != want.first || row[i].count != want.second) {
            return who + ": towards part " + show(row[i].part) + " " + show(row[i].w) + " in " + show(row[i].count) +
                   " entries, recomputed " + show(want.first) + " in " + show(want.second);
        }
        ++listed;
    }
    if (listed != other.size()) return who + ": " + show(other.size() - listed) + " parts missing";
    return {};
}

}  // namespace dravik
