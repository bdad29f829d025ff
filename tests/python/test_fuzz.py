"""A short, fixed run of the fuzzer (tests/python/fuzz_dravik.py) in the
suite, with a few slowly shrinking graphs among its cases; CI runs it for
longer under AddressSanitizer and UBSan with the heavy checks, a quarter of
its time on such graphs."""

import pytest

import fuzz_dravik


@pytest.mark.parametrize("seed", [1, 2])
def test_fuzz_cases(seed):
    try:
        count = fuzz_dravik.fuzz(seed, seconds=600, max_cases=1500, family_share=0.02)
    except fuzz_dravik.Failure as failure:
        pytest.fail(str(failure), pytrace=False)
    assert count == 1500
