/*
 * Refines a k-way part vector in place on a plain graph by viewing it as a CSR topology and
 * running the move engine for at most max_passes passes.
 */
#include "refine/fm_refine.h"

#include "graph/symmetry.h"
#include "graph/transpose.h"
#include "graph/view.h"
#include "refine/move_engine.h"
#include "refine/topology.h"

namespace dravik {

void fm_refine(const Graph& g, std::vector<u64>& part, u64 nparts, u64 max_passes) {
    // Leaves `part` untouched when no pass is asked for, there are fewer than two parts, or the
    // graph is empty.
    if (max_passes == 0 || nparts < 2 || g.n == 0) return;
    if (part.size() < g.n) fail_index("part", g.n - 1, part.size());
    const InputView v = view_of(g);
    Transposed<> transposed;
    const bool symmetric = is_symmetric(g);
    // A symmetric graph's own entries already name each vertex, so transposed entries are built
    // only otherwise.
    if (!symmetric) transposed = transpose(v);
    const CsrTopology<InputView> topo{v, symmetric ? nullptr : &transposed};
    MoveEngine<CsrTopology<InputView>, u64> engine;
    // A null list makes the engine check every vertex for a neighbour in another part.
    start_engine(engine, topo, part.data(), nparts, static_cast<const std::vector<u64>*>(nullptr));
    refine_passes(engine, max_passes);
}

}  // namespace dravik
