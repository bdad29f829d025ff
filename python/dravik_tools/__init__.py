"""dravik_tools: the companion of the dravik module.

Converters from SciPy sparse matrices, NetworkX graphs, edge lists and graph
files to the arrays of `dravik.Graph`; `check`, which tests a graph against
dravik's input contract; `report`, which says how even a result came out;
and `partition_arrays`, a worker-friendly partition call. Installed with
dravik; needs NumPy (SciPy and NetworkX only for their converters). The
module `dravik` itself is unchanged: it has exactly `Graph` and `partition`.

    import dravik
    from dravik_tools import check, from_networkx, report

    arrays, nodes = from_networkx(G, weight="weight")
    check(*arrays).raise_on_error()
    cut, part = dravik.partition(arrays.graph(), 8)
    print(report(part, 8, cut, arrays.vwgt))
"""

from ._core import CsrArrays, GraphBatch, GraphError, Outcome, partition_arrays, partition_batch
from .check import CheckResult, Problem, check
from .convert import (
    GraphFileWarning,
    from_edges,
    from_labelled_edges,
    from_networkx,
    from_scipy,
    label_parts,
    read_edge_list,
    read_graph,
)
from .report import PartitionReport, balance_limit, part_weights, report

__all__ = [
    "CheckResult",
    "CsrArrays",
    "GraphBatch",
    "GraphError",
    "GraphFileWarning",
    "Outcome",
    "PartitionReport",
    "Problem",
    "balance_limit",
    "check",
    "from_edges",
    "from_labelled_edges",
    "from_networkx",
    "from_scipy",
    "label_parts",
    "part_weights",
    "partition_arrays",
    "partition_batch",
    "read_edge_list",
    "read_graph",
    "report",
]
