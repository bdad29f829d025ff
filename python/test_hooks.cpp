// Test hooks of the extension module, built only with DRAVIK_TEST_HOOKS
// (the builds of the tests and the fuzzer, never a wheel): plain C functions
// that a test reaches through ctypes, outside the module's Python surface,
// to learn which paths of the core its calls took and to force the
// thresholds that choose them (coarsen/tuning.h) so that small graphs take
// every path.
#include <cstdint>

#include "base/trace.h"
#include "coarsen/tuning.h"

#define DRAVIK_TEST_HOOK extern "C" __attribute__((visibility("default")))

DRAVIK_TEST_HOOK unsigned dravik_test_path_count() { return static_cast<unsigned>(dravik::Path::count); }

DRAVIK_TEST_HOOK const char* dravik_test_path_name(unsigned i) {
    return i < static_cast<unsigned>(dravik::Path::count) ? dravik::kPathNames[i] : "";
}

// The calling thread's path counts since the last take, one per path.
DRAVIK_TEST_HOOK void dravik_test_take_paths(std::uint64_t* out) { dravik::take_path_counts(out); }

// Sets the nine thresholds in their order in CoarsenTuning, or puts the
// defaults back when `values` is null. Process-wide: call it between calls.
DRAVIK_TEST_HOOK void dravik_test_set_tuning(const std::uint64_t* values) {
    dravik::CoarsenTuning t;
    if (values != nullptr) {
        t.stall_share = values[0];
        t.big_share = values[1];
        t.big_pairs = values[2];
        t.hub_entries = values[3];
        t.sorted_hub_entries = values[4];
        t.direct_gather_entries = values[5];
        t.radix_entries = values[6];
        t.rebase_share = values[7];
        t.sums_walk_factor = values[8];
    }
    dravik::coarsen_tuning() = t;
}
