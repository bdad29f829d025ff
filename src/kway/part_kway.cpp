#include "kway/part_kway.h"

#include <limits>
#include <type_traits>

#include "graph/edge_cut.h"
#include "graph/symmetry.h"
#include "graph/validate.h"
#include "kway/multilevel.h"
#include "partition/initial_partition.h"

namespace dravik {

namespace {

// A copy of the arrays in 64 bits, for an input stored in 32-bit ids whose
// coarse levels need 64-bit ones (more than 4 billion vertices or entries).
struct WideCopy {
    std::vector<u64> xadj, adjncy;
    std::vector<i64> adjwgt, vwgt;
    Csr<u64, i64> csr;
};

template <class I0, class W0>
void copy_wide(const Csr<I0, W0>& g, WideCopy& out) {
    out.xadj.assign(g.xadj, g.xadj + g.xadj_length);
    out.adjncy.assign(g.adjncy, g.adjncy + g.adjncy_length);
    if (g.adjwgt != nullptr) out.adjwgt.assign(g.adjwgt, g.adjwgt + g.adjwgt_length);
    if (g.vwgt != nullptr) out.vwgt.assign(g.vwgt, g.vwgt + g.vwgt_length);
    out.csr.n = g.n;
    out.csr.xadj = out.xadj.data();
    out.csr.xadj_length = out.xadj.size();
    out.csr.adjncy = out.adjncy.data();
    out.csr.adjncy_length = out.adjncy.size();
    if (g.adjwgt != nullptr) {
        out.csr.adjwgt = out.adjwgt.data();
        out.csr.adjwgt_length = out.adjwgt.size();
    }
    if (g.vwgt != nullptr) {
        out.csr.vwgt = out.vwgt.data();
        out.csr.vwgt_length = out.vwgt.size();
    }
}

// The parts as an IdArray: 32-bit ids when the input's are.
template <class P>
IdArray as_ids(PodArray<P> part) {
    IdArray out;
    if constexpr (std::is_same_v<P, u32>) {
        out.narrow = std::move(part);
    } else {
        out.wide = true;
        out.values = std::move(part);
    }
    return out;
}

template <class I0, class W0>
std::pair<i64, IdArray> kway(const Csr<I0, W0>& g, u64 nparts, u64 passes, const CoarsenTuning& tuning) {
    const u64 n = g.n;
    if (n == 0) return {0, IdArray{}};
    if (nparts < 2 || nparts >= n) {
        // Everything in part 0, or vertex v in part v (in 32 bits when n
        // leaves room).
        IdArray part;
        if (n - 1 > std::numeric_limits<u32>::max()) widen(part);
        reserve(part, n);
        for (u64 v = 0; v < n; ++v) append(part, nparts < 2 ? u64(0) : v);
        if (nparts < 2) return {0, std::move(part)};
        const i64 cut = part.wide ? edge_cut_of<true>(g, std::span<const u64>(part.values.data(), n))
                                  : edge_cut_of<true>(g, std::span<const u32>(part.narrow.data(), n));
        return {cut, std::move(part)};
    }
    const Validation checked = validate(g);
    const View<I0, W0> in = g.view();
    if (in.entries() == 0) {
        // A graph without entries: no pass forms a pair and no move has a
        // neighbour in another part, so the initial partition is the result
        // (every growth run of it cuts 0) and the cut is 0.
        std::vector<u64> part(n);
        partition_without_entries(g.vwgt, 0, n, nparts, 0, part.data());
        IdArray out;
        reserve(out, n);
        for (u64 v = 0; v < n; ++v) append(out, part[v]);
        return {0, std::move(out)};
    }
    const bool symmetric = is_symmetric(in, checked.sorted);
    const bool canonical = checked.canonical;
    const CoarseWidths widths = coarse_widths(n, g.adjncy_length, checked.bounds);
    const auto done = [](auto result) { return std::pair<i64, IdArray>{result.first, as_ids(std::move(result.second))}; };
    if constexpr (std::is_same_v<I0, u64>) {
        return done(run_multilevel<u64, i64>(g, nparts, passes, symmetric, canonical, tuning));
    } else {
        if (!widths.ids32) {
            WideCopy wide;
            copy_wide(g, wide);
            return done(run_multilevel<u64, i64>(wide.csr, nparts, passes, symmetric, canonical, tuning));
        }
        if constexpr (std::is_same_v<W0, i32>) {
            if (widths.weights32) return done(run_multilevel<u32, i32>(g, nparts, passes, symmetric, canonical, tuning));
        }
        return done(run_multilevel<u32, i64>(g, nparts, passes, symmetric, canonical, tuning));
    }
}

}  // namespace

std::pair<i64, IdArray> part_kway(const StoredGraph& g, u64 nparts, const CoarsenTuning& tuning) {
    return with_csr(g, [&](const auto& c) { return kway(c, nparts, 10, tuning); });
}

std::pair<i64, std::vector<u64>> part_kway(const Graph& g, u64 nparts, const CoarsenTuning& tuning) {
    return part_kway_with_passes(g, nparts, 10, tuning);
}

std::pair<i64, std::vector<u64>> part_kway_with_passes(const Graph& g, u64 nparts, u64 passes,
                                                       const CoarsenTuning& tuning) {
    // The driver runs on the narrowest storage, as the module's graphs are.
    const StoredGraph stored = stored_of(g);
    auto [cut, part] = with_csr(stored, [&](const auto& c) { return kway(c, nparts, passes, tuning); });
    std::vector<u64> out(part.size());
    for (u64 v = 0; v < out.size(); ++v) out[v] = part.get(v);
    return {cut, std::move(out)};
}

}  // namespace dravik
