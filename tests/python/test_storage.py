"""A Graph keeps its arrays in 32 bits while every value fits and in 64
otherwise; nothing a caller can observe may depend on which. Values at the
edge of 32 bits keep their exact value in every message, and the same graph
stored both ways gives the same results."""

import random
import sys

import pytest

from dravik import Graph, partition
from _support import internal_failure, random_graph_arrays

U32 = 2**32 - 1


@pytest.mark.parametrize("bad", [U32, U32 + 1, 2**40, 2**64 - 1])
def test_an_id_out_of_range_keeps_its_value_in_the_message(bad):
    g = Graph(3, [0, 2, 4, 6], [1, 2, 0, bad, 0, 1])
    for call in (lambda: partition(g, 2), lambda: g.edge_cut([0, 1, 0])):
        err = internal_failure(call)
        assert str(bad) in str(err), str(err)


@pytest.mark.parametrize("offset", [U32, U32 + 1, 2**40])
def test_offsets_at_the_edge_of_32_bits(offset):
    # A range that ends past adjncy fails with its own position, however
    # large.
    g = Graph(2, [0, 1, offset], [1, 0])
    err = internal_failure(lambda: g.edge_cut([0, 1]))
    assert str(len([1, 0])) in str(err)
    # Empty ranges far out are fine and read nothing.
    assert Graph(2, [offset, offset, offset], []).edge_cut([0, 1]) == 0
    assert partition(Graph(3, [offset] * 4, []), 2) == (0, [0, 1, 1])


@pytest.mark.parametrize("weights", [
    [-1, -1], [2**31 - 1, 2**31 - 1], [2**31, 2**31], [-(2**31), -(2**31)], [-(2**31) - 1, -(2**31) - 1],
    [2**62, 2**62], [-(2**63), -(2**63)],
])
def test_weights_at_the_edges_are_summed_exactly(weights):
    g = Graph(2, [0, 1, 2], [1, 0], adjwgt=weights)
    assert g.edge_cut([0, 1]) == sum(weights) // 2 if sum(weights) >= 0 else -((-sum(weights)) // 2)


def widened(n, xadj, adjncy, adjwgt, vwgt):
    """The same graph with one more adjacency entry past every range: it is
    never read, but its value forces 64-bit storage."""
    return (n, xadj, adjncy + [U32 + 1], None if adjwgt is None else adjwgt + [0], vwgt)


@pytest.mark.parametrize("seed", range(40))
def test_the_same_graph_stored_narrow_and_wide_gives_the_same_results(seed):
    rng = random.Random(seed)
    n, xadj, adjncy, adjwgt, vwgt = random_graph_arrays(seed)
    if rng.random() < 0.3 and adjwgt is not None:
        # Weights that need 64 bits of storage, or sums that need 64 bits.
        adjwgt = [w * rng.choice([1, 2**20, -(2**25)]) for w in adjwgt]
    narrow = Graph(n, xadj, adjncy, adjwgt, vwgt)
    wide = Graph(*widened(n, xadj, adjncy, adjwgt, vwgt))
    assert sys.getsizeof(wide) > sys.getsizeof(narrow)
    probe = [rng.randrange(4) for _ in range(n)]
    assert narrow.edge_cut(probe) == wide.edge_cut(probe), f"seed {seed}"
    for k in (2, 3, 7, n // 2):
        assert partition(narrow, k) == partition(wide, k), f"seed {seed}, k {k}"


def test_numpy_arrays_of_every_width_give_the_same_graph(np):
    n, xadj, adjncy, adjwgt, vwgt = random_graph_arrays(3)
    adjwgt = [abs(w) for w in adjwgt] if adjwgt else [1] * len(adjncy)
    expected = partition(Graph(n, xadj, adjncy, adjwgt, vwgt), 4)
    for ids in (np.int32, np.uint32, np.int64, np.uint64, ">i4", "<u8"):
        for weights in (np.int32, np.int64, np.uint32, ">i8"):
            g = Graph(n, np.array(xadj, dtype=ids), np.array(adjncy, dtype=ids),
                      np.array(adjwgt, dtype=weights), None if vwgt is None else np.array(vwgt, dtype=weights))
            assert partition(g, 4) == expected, (ids, weights)
    # int32 arrays are kept at their width, no 64-bit copy on the way.
    g32 = Graph(n, np.array(xadj, dtype=np.int32), np.array(adjncy, dtype=np.int32))
    g64 = Graph(n, np.array(xadj, dtype=np.int64), np.array(adjncy, dtype=np.int64))
    assert sys.getsizeof(g32) == sys.getsizeof(g64) < sys.getsizeof(Graph(*widened(n, xadj, adjncy, None, None)))


def test_negative_values_in_32_bit_buffers_keep_their_messages(np):
    for dtype in (np.int32, np.int64):
        with pytest.raises(OverflowError) as info:
            Graph(2, [0, 1, 2], np.array([1, -1], dtype=dtype))
        assert info.value.__notes__ == ["while processing 'adjncy'"]
