// Test hooks of the extension module, built only with DRAVIK_TEST_HOOKS
// (the builds of the tests and the fuzzer, never a wheel): plain C functions
// that a test reaches through ctypes, outside the module's Python surface,
// to learn which paths of the core its calls took and to force the
// thresholds that choose them (coarsen/tuning.h) so that small graphs take
// every path.
#include "test_hooks.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "base/trace.h"

#define DRAVIK_TEST_HOOK extern "C" __attribute__((visibility("default")))

namespace dravik::py {

namespace {

// The thresholds the module's calls use: set between calls by the hooks
// below, read once at the start of every call.
std::mutex tuning_lock;
CoarsenTuning hooked;

}  // namespace

CoarsenTuning hooked_tuning() {
    const std::lock_guard<std::mutex> hold(tuning_lock);
    return hooked;
}

}  // namespace dravik::py

DRAVIK_TEST_HOOK unsigned dravik_test_path_count() { return static_cast<unsigned>(dravik::Path::count); }

DRAVIK_TEST_HOOK const char* dravik_test_path_name(unsigned i) {
    return i < static_cast<unsigned>(dravik::Path::count) ? dravik::kPathNames[i] : "";
}

// The calling thread's path counts since the last take, one per path.
DRAVIK_TEST_HOOK void dravik_test_take_paths(std::uint64_t* out) { dravik::take_path_counts(out); }

// The names of the thresholds, for the fuzzer to check its own table
// against: "" past the last.
DRAVIK_TEST_HOOK const char* dravik_test_tuning_name(unsigned i) {
    return i < std::size(dravik::kTuningFields) ? dravik::kTuningFields[i].name : "";
}

// Sets the threshold called `name` for the calls that follow; -1 for a name
// that is none. A null name puts every default back.
DRAVIK_TEST_HOOK int dravik_test_set_tuning(const char* name, std::uint64_t value) {
    const std::lock_guard<std::mutex> hold(dravik::py::tuning_lock);
    if (name == nullptr) {
        dravik::py::hooked = dravik::CoarsenTuning{};
        return 0;
    }
    for (const dravik::TuningField& f : dravik::kTuningFields) {
        if (std::strcmp(f.name, name) == 0) {
            dravik::py::hooked.*f.field = value;
            return 0;
        }
    }
    return -1;
}
