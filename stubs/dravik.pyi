# Type stubs for the dravik extension module. Installed beside the module
# (dravik.*.so) so that type checkers read the real signatures instead of Any.

from collections.abc import Iterator
from typing import Protocol, SupportsIndex, final, type_check_only

__all__ = ["Graph", "partition"]

# What the module accepts for xadj, adjncy, adjwgt, vwgt and part: an object
# that passes the sequence test (it has __getitem__) and is iterated for
# integers or objects with __index__. Lists, tuples, ranges, bytes,
# array.array, memoryview and NumPy integer arrays fit; str does not (its
# items are str), nor do sets, generators or iterators (no __getitem__).
# Float items fit no SupportsIndex and are refused at run time too.
@type_check_only
class _IntSequence(Protocol):
    def __getitem__(self, index: int, /) -> SupportsIndex: ...
    def __iter__(self) -> Iterator[SupportsIndex]: ...

@final
class Graph:
    """A graph in Compressed Sparse Row (CSR) format, ready for partitioning."""

    # Raised when the core meets an inconsistent graph or a weight sum
    # beyond 64 bits; a BaseException, so `except Exception` lets it pass.
    class InternalError(BaseException): ...

    def __new__(
        cls,
        n: SupportsIndex,
        xadj: _IntSequence,
        adjncy: _IntSequence,
        adjwgt: _IntSequence | None = None,
        vwgt: _IntSequence | None = None,
    ) -> Graph: ...
    @property
    def n(self) -> int: ...
    def edge_cut(self, part: _IntSequence) -> int:
        """Total weight of edges crossing the given partition assignment."""

def partition(graph: Graph, nparts: SupportsIndex) -> tuple[int, list[int]]:
    """partition(graph, nparts) -> (edge_cut, part)

    Partitions `graph` into `nparts` parts. `part[u]` is the 0-based part
    ID assigned to vertex `u`.
    """
