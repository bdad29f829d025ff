# Type stub of the balanced engine's extension module, the compiled half of
# dravik_tools.balanced_partition (which checks and converts the arguments
# first: int64 arrays, a part count of at least 1, the exact limit).

import numpy as np
import numpy.typing as npt

def partition(
    n: int,
    xadj: npt.NDArray[np.int64],
    adjncy: npt.NDArray[np.int64],
    adjwgt: npt.NDArray[np.int64] | None,
    vwgt: npt.NDArray[np.int64] | None,
    nparts: int,
    limit: int,
    vouched: bool,
    /,
) -> tuple[int, list[int], int] | str:
    """partition(n, xadj, adjncy, adjwgt, vwgt, nparts, limit, vouched)

    The balanced engine; called by dravik_tools.balanced_partition.
    """
